// Shell extensions: the interfaces a context-menu handler serves (IShellExtInit, IContextMenu)
// and the records and flags of their calls.
//
// The layer's desktop has no shell that loads handlers. The tool `shellmenu` (platform/tools)
// does what the shell does for the files it is given: each class named under
// HKEY_CLASSES_ROOT\*\shellex\ContextMenuHandlers\<name> (the key's default value, or the
// name itself when that is a class id) is created in process, initialised with a data object
// holding the files as CF_HDROP (a DROPFILES list in global memory, shellapi.h) and asked for
// its entries with QueryContextMenu; `shellmenu --help` says the rest.
#pragma once

#include "platform/com.h"
#include "platform/ole.h"
#include "platform/shell.h"
#include "platform/types.h"

// QueryContextMenu flags.
#define CMF_NORMAL 0x00000000
#define CMF_DEFAULTONLY 0x00000001
#define CMF_VERBSONLY 0x00000002
#define CMF_EXPLORE 0x00000004
#define CMF_NOVERBS 0x00000008
#define CMF_CANRENAME 0x00000010
#define CMF_NODEFAULT 0x00000020
#define CMF_INCLUDESTATIC 0x00000040
#define CMF_EXTENDEDVERBS 0x00000100
#define CMF_RESERVED 0xffff0000

// GetCommandString request types.
#define GCS_VERBA 0x00000000
#define GCS_HELPTEXTA 0x00000001
#define GCS_VALIDATEA 0x00000002
#define GCS_VERBW 0x00000004
#define GCS_HELPTEXTW 0x00000005
#define GCS_VALIDATEW 0x00000006
#define GCS_UNICODE 0x00000004
#define GCS_VERB GCS_VERBA
#define GCS_HELPTEXT GCS_HELPTEXTA
#define GCS_VALIDATE GCS_VALIDATEA

// CMINVOKECOMMANDINFO fMask bits.
#define CMIC_MASK_HOTKEY 0x00000020
#define CMIC_MASK_ICON 0x00000010
#define CMIC_MASK_FLAG_NO_UI 0x00000400
#define CMIC_MASK_NO_CONSOLE 0x00008000
#define CMIC_MASK_ASYNCOK 0x00100000

typedef struct _CMINVOKECOMMANDINFO {
  DWORD cbSize;
  DWORD fMask;
  HWND hwnd;
  LPCSTR lpVerb;  // a verb, or MAKEINTRESOURCE(command offset): high bits zero
  LPCSTR lpParameters;
  LPCSTR lpDirectory;
  int nShow;
  DWORD dwHotKey;
  HANDLE hIcon;
} CMINVOKECOMMANDINFO, *LPCMINVOKECOMMANDINFO;
typedef const CMINVOKECOMMANDINFO* PCCMINVOKECOMMANDINFO;

#if defined(__cplusplus) && defined(__LP64__)
static_assert(sizeof(CMINVOKECOMMANDINFO) == 56, "CMINVOKECOMMANDINFO");
#endif

struct IShellExtInit : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Initialize(LPCITEMIDLIST pidlFolder, IDataObject* pdtobj,
                                               HKEY hkeyProgID) = 0;
};
typedef IShellExtInit* LPSHELLEXTINIT;

struct IContextMenu : public IUnknown {
  // A success code whose code part is the number of command ids used (the largest offset
  // used + 1), as MAKE_HRESULT(SEVERITY_SUCCESS, 0, n).
  virtual HRESULT STDMETHODCALLTYPE QueryContextMenu(HMENU hmenu, UINT indexMenu, UINT idCmdFirst,
                                                     UINT idCmdLast, UINT uFlags) = 0;
  virtual HRESULT STDMETHODCALLTYPE InvokeCommand(CMINVOKECOMMANDINFO* pici) = 0;
  // pszName is a CHAR or (GCS_UNICODE) WCHAR buffer of cchMax characters.
  virtual HRESULT STDMETHODCALLTYPE GetCommandString(UINT_PTR idCmd, UINT uType, UINT* pReserved,
                                                     CHAR* pszName, UINT cchMax) = 0;
};
typedef IContextMenu* LPCONTEXTMENU;

PF_BEGIN_DECLS
PF_API extern const IID IID_IShellExtInit;  // {000214E8-0000-0000-C000-000000000046}
PF_API extern const IID IID_IContextMenu;   // {000214E4-0000-0000-C000-000000000046}
PF_END_DECLS
