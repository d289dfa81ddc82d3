// Shell item-ID lists, special folders and shell links (shortcut files).
//
// Item-ID lists have one encoding, in memory and inside link files, the one the original shell
// wrote: the desktop is the empty list; a file-system path "X:\a\b" is a My Computer root item,
// a drive item "X:\" and one file-entry item per component (folder 0x31 / file 0x32, size,
// modification FAT date and time in UTC, attributes, the Shift-JIS name, then the 0xBEEF0004
// extension block version 3 with the UTF-16 long name). Size, times and attributes come from
// the file when it exists, zero otherwise. Virtual folders (Internet, Control Panel, Printers,
// Recycle Bin, My Computer, Network) are a single root item with their class identifier.
//
// Special folders (SHGetSpecialFolderLocation), in the suite's path form (drive letter):
//   CSIDL_DESKTOP (the empty list, whose path is the desktop directory) and
//   CSIDL_DESKTOPDIRECTORY      XDG desktop dir ($XDG_CONFIG_HOME/user-dirs.dirs, else
//                               ~/.config/user-dirs.dirs), else ~/Desktop
//   CSIDL_PERSONAL              XDG documents dir, else $HOME
//   CSIDL_MYPICTURES            XDG pictures dir, else ~/Pictures
//   CSIDL_PROFILE               $HOME
//   CSIDL_WINDOWS, CSIDL_SYSTEM GetWindowsDirectoryA, GetSystemDirectoryA
//   CSIDL_FONTS                 "Fonts" in the Windows folder
//   CSIDL_APPDATA               <data folder>/Profile/Application Data
//   CSIDL_LOCAL_APPDATA         <data folder>/Profile/Local Settings/Application Data
//   CSIDL_COMMON_APPDATA        <data folder>/All Users/Application Data
//   CSIDL_TEMPLATES, CSIDL_STARTMENU, CSIDL_PROGRAMS (Start Menu/Programs), CSIDL_STARTUP
//   (Start Menu/Programs/Startup), CSIDL_RECENT, CSIDL_SENDTO, CSIDL_FAVORITES, CSIDL_COOKIES,
//   CSIDL_HISTORY, CSIDL_INTERNET_CACHE (Temporary Internet Files), CSIDL_NETHOOD,
//   CSIDL_PRINTHOOD             the folder of that name in <data folder>/Profile
//   CSIDL_INTERNET, CSIDL_CONTROLS, CSIDL_PRINTERS, CSIDL_BITBUCKET, CSIDL_DRIVES,
//   CSIDL_NETWORK               virtual: the root item of the folder's class, no path
// The folders under the layer's data folder are created on demand; the XDG folders are not
// created. Any other identifier gives E_INVALIDARG. The CSIDL_FLAG_* bits are ignored.
//
// Shell links (CLSID_ShellLink: IShellLinkA and IPersistFile on one object) are read and
// written in the Shell Link Binary File Format (".lnk"). A path target is written as an ID list
// plus a LinkInfo (local base path, ANSI and Unicode); a URL or any other text that is no file
// path as an EnvironmentVariableDataBlock. Strings are written as UTF-16. IPersistFile on the
// link: Load reads at most 1 MiB and checks every size, count and offset (E_FAIL for a malformed
// file, which leaves the object as it was; the open's error as HRESULT_FROM_WIN32); the storage
// mode is not used. Save writes the whole file to a new file beside the name and renames it over
// the name (HRESULT_FROM_WIN32 of the failing call); a null name saves to the current file
// (E_INVALIDARG when there is none); fRemember makes the name the current file and clears the
// dirty state, FALSE saves a copy. Names are UTF-16, converted to Shift-JIS suite paths.
// GetCurFile gives a task-allocated copy of the current file, or "*.lnk" and S_FALSE.
#pragma once

#include "platform/com.h"
#include "platform/files.h"
#include "platform/types.h"

// ---- item-ID lists -------------------------------------------------------------------------
#pragma pack(push, 1)
typedef struct _SHITEMID {
  USHORT cb;  // size of the item including cb itself; 0 ends the list
  BYTE abID[1];
} SHITEMID, *LPSHITEMID;
typedef const SHITEMID* LPCSHITEMID;
typedef struct _ITEMIDLIST {
  SHITEMID mkid;
} ITEMIDLIST, *LPITEMIDLIST;
typedef const ITEMIDLIST* LPCITEMIDLIST;
#pragma pack(pop)
static_assert(sizeof(SHITEMID) == 3 && sizeof(ITEMIDLIST) == 3, "packed item-ID records");
typedef ITEMIDLIST* PIDLIST_ABSOLUTE;
typedef const ITEMIDLIST* PCIDLIST_ABSOLUTE;

// ---- special folders ----------------------------------------------------------------------
#define CSIDL_DESKTOP 0x0000
#define CSIDL_INTERNET 0x0001
#define CSIDL_PROGRAMS 0x0002
#define CSIDL_CONTROLS 0x0003
#define CSIDL_PRINTERS 0x0004
#define CSIDL_PERSONAL 0x0005
#define CSIDL_MYDOCUMENTS CSIDL_PERSONAL
#define CSIDL_FAVORITES 0x0006
#define CSIDL_STARTUP 0x0007
#define CSIDL_RECENT 0x0008
#define CSIDL_SENDTO 0x0009
#define CSIDL_BITBUCKET 0x000A
#define CSIDL_STARTMENU 0x000B
#define CSIDL_MYMUSIC 0x000D
#define CSIDL_MYVIDEO 0x000E
#define CSIDL_DESKTOPDIRECTORY 0x0010
#define CSIDL_DRIVES 0x0011
#define CSIDL_NETWORK 0x0012
#define CSIDL_NETHOOD 0x0013
#define CSIDL_FONTS 0x0014
#define CSIDL_TEMPLATES 0x0015
#define CSIDL_COMMON_STARTMENU 0x0016
#define CSIDL_COMMON_PROGRAMS 0x0017
#define CSIDL_COMMON_STARTUP 0x0018
#define CSIDL_COMMON_DESKTOPDIRECTORY 0x0019
#define CSIDL_APPDATA 0x001A
#define CSIDL_PRINTHOOD 0x001B
#define CSIDL_LOCAL_APPDATA 0x001C
#define CSIDL_ALTSTARTUP 0x001D
#define CSIDL_COMMON_ALTSTARTUP 0x001E
#define CSIDL_COMMON_FAVORITES 0x001F
#define CSIDL_INTERNET_CACHE 0x0020
#define CSIDL_COOKIES 0x0021
#define CSIDL_HISTORY 0x0022
#define CSIDL_COMMON_APPDATA 0x0023
#define CSIDL_WINDOWS 0x0024
#define CSIDL_SYSTEM 0x0025
#define CSIDL_PROGRAM_FILES 0x0026
#define CSIDL_MYPICTURES 0x0027
#define CSIDL_PROFILE 0x0028
#define CSIDL_FLAG_DONT_VERIFY 0x4000
#define CSIDL_FLAG_CREATE 0x8000
#define CSIDL_FLAG_MASK 0xFF00

// ---- shell links ---------------------------------------------------------------------------
#define SLGP_SHORTPATH 0x0001
#define SLGP_UNCPRIORITY 0x0002
#define SLGP_RAWPATH 0x0004

#define SLR_NO_UI 0x0001
#define SLR_ANY_MATCH 0x0002
#define SLR_UPDATE 0x0004
#define SLR_NOUPDATE 0x0008
#define SLR_NOSEARCH 0x0010
#define SLR_NOTRACK 0x0020
#define SLR_NOLINKINFO 0x0040

// The link object's interface (ANSI). Strings are Shift-JIS; Get* copy at most cch - 1 bytes
// and a NUL (E_INVALIDARG for a null buffer or cch <= 0).
struct IShellLinkA : public IUnknown {
  // The target as set or loaded (loaded: the ID list's path when it decodes, else the
  // LinkInfo's local base path and suffix, else the environment block's text). S_FALSE and an
  // empty text when there is none. pfd gets the header's attributes, times, size and the
  // target's last component. The SLGP_* flags change nothing here.
  virtual HRESULT STDMETHODCALLTYPE GetPath(LPSTR pszFile, int cch, WIN32_FIND_DATAA* pfd,
                                            DWORD fFlags) = 0;
  // A copy of the ID list from the task allocator (S_FALSE and NULL when there is none).
  virtual HRESULT STDMETHODCALLTYPE GetIDList(LPITEMIDLIST* ppidl) = 0;
  // Sets the target from a list (a path list also sets the LinkInfo and the file's details).
  virtual HRESULT STDMETHODCALLTYPE SetIDList(LPCITEMIDLIST pidl) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetDescription(LPSTR pszName, int cch) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetDescription(LPCSTR pszName) = 0;  // NULL clears
  virtual HRESULT STDMETHODCALLTYPE GetWorkingDirectory(LPSTR pszDir, int cch) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetWorkingDirectory(LPCSTR pszDir) = 0;  // NULL clears
  virtual HRESULT STDMETHODCALLTYPE GetArguments(LPSTR pszArgs, int cch) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetArguments(LPCSTR pszArgs) = 0;  // NULL clears
  virtual HRESULT STDMETHODCALLTYPE GetHotkey(WORD* pwHotkey) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetHotkey(WORD wHotkey) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetShowCmd(int* piShowCmd) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetShowCmd(int iShowCmd) = 0;  // SW_SHOWNORMAL at start
  virtual HRESULT STDMETHODCALLTYPE GetIconLocation(LPSTR pszIconPath, int cch, int* piIcon) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetIconLocation(LPCSTR pszIconPath, int iIcon) = 0;
  // Not implemented here: E_NOTIMPL (a relative path read from a file is kept and written).
  virtual HRESULT STDMETHODCALLTYPE SetRelativePath(LPCSTR pszPathRel, DWORD dwReserved) = 0;
  // Searches nothing and shows no UI: S_OK when the target is no path or exists, S_FALSE when
  // the path target is missing.
  virtual HRESULT STDMETHODCALLTYPE Resolve(HWND hwnd, DWORD fFlags) = 0;
  // NULL or more than 259 bytes: E_INVALIDARG. Text with "://", a UNC name or any other text
  // that is no drive or relative path is kept as text (written as an environment block); a
  // file path is made absolute (GetFullPathNameA) and becomes an ID list and LinkInfo.
  virtual HRESULT STDMETHODCALLTYPE SetPath(LPCSTR pszFile) = 0;
};
typedef IShellLinkA* LPSHELLLINKA;
#define IShellLink IShellLinkA
#define LPSHELLLINK LPSHELLLINKA

PF_BEGIN_DECLS
PF_API extern const IID IID_IShellLinkA;    // {000214EE-0000-0000-C000-000000000046}
PF_API extern const CLSID CLSID_ShellLink;  // {00021401-0000-0000-C000-000000000046}
#define IID_IShellLink IID_IShellLinkA

// The task allocator (CoGetMalloc(MEMCTX_TASK)); works without COM initialisation.
PF_API HRESULT SHGetMalloc(LPMALLOC* ppMalloc);
// The ID list of a special folder (table above), from the task allocator; *ppidl NULL and
// E_INVALIDARG for an unknown identifier, E_FAIL when a folder's path cannot be formed. The
// window is not used.
PF_API HRESULT SHGetSpecialFolderLocation(HWND hwndOwner, int nFolder, LPITEMIDLIST* ppidl);
// The suite path of a file-system ID list into pszPath (MAX_PATH bytes): drive and long names
// in Shift-JIS (the item's primary name when its long name has no Shift-JIS form); the empty
// list gives the desktop directory. FALSE and "" for virtual folders, lists it does not
// understand, malformed lists and paths of MAX_PATH bytes or more.
PF_API BOOL SHGetPathFromIDListA(LPCITEMIDLIST pidl, LPSTR pszPath);
#define SHGetPathFromIDList SHGetPathFromIDListA
PF_END_DECLS

// ---- the folder browser (src/shell/browse_folder.cpp) --------------------------------------
// A modal "#32770" dialog (PF_MODAL_COMMONDIALOG, PF_COMMONDLG_BROWSEFOLDER): the folder tree
// 14145, the caller's text 14146, the status text 14147 (BIF_STATUSTEXT), OK and Cancel. The
// tree holds the desktop (the desktop directory), the home folder and "マイ コンピュータ" (a
// virtual folder) with the drive table's letters; folders are filled when expanded, sorted
// without regard to case, with pictures in the tree's normal image list. A folder without a
// path (a virtual one) disables OK with BIF_RETURNONLYFSDIRS. The callback gets
// BFFM_INITIALIZED, then BFFM_SELCHANGED for each selection (lParam the item's list); the
// dialog answers BFFM_SETSELECTIONA (wParam TRUE: a path, FALSE: an item list),
// BFFM_ENABLEOK (lParam) and BFFM_SETSTATUSTEXTA. The dialog's procedure may be replaced and
// its controls other than the tree hidden or destroyed; a later WM_INITDIALOG passed to it
// rebuilds the tree and calls BFFM_INITIALIZED again.
#define BIF_RETURNONLYFSDIRS 0x00000001
#define BIF_DONTGOBELOWDOMAIN 0x00000002
#define BIF_STATUSTEXT 0x00000004
#define BIF_RETURNFSANCESTORS 0x00000008
#define BIF_EDITBOX 0x00000010
#define BIF_VALIDATE 0x00000020
#define BIF_NEWDIALOGSTYLE 0x00000040
#define BIF_BROWSEFORCOMPUTER 0x00001000
#define BIF_BROWSEFORPRINTER 0x00002000
#define BIF_BROWSEINCLUDEFILES 0x00004000

#define BFFM_INITIALIZED 1
#define BFFM_SELCHANGED 2
#define BFFM_VALIDATEFAILEDA 3
#define BFFM_SETSTATUSTEXTA (WM_USER + 100)
#define BFFM_ENABLEOK (WM_USER + 101)
#define BFFM_SETSELECTIONA (WM_USER + 102)
#define BFFM_SETSTATUSTEXT BFFM_SETSTATUSTEXTA
#define BFFM_SETSELECTION BFFM_SETSELECTIONA

typedef int(CALLBACK* BFFCALLBACK)(HWND hwnd, UINT uMsg, LPARAM lParam, LPARAM lpData);
typedef struct _browseinfoA {
  HWND hwndOwner;
  LPCITEMIDLIST pidlRoot;  // null: the desktop; a folder's list: that folder alone
  LPSTR pszDisplayName;    // MAX_PATH bytes: the chosen item's name
  LPCSTR lpszTitle;
  UINT ulFlags;
  BFFCALLBACK lpfn;
  LPARAM lParam;
  int iImage;  // the chosen item's picture in the tree's image list
} BROWSEINFOA, *PBROWSEINFOA, *LPBROWSEINFOA;
typedef BROWSEINFOA BROWSEINFO;
typedef LPBROWSEINFOA LPBROWSEINFO;

PF_BEGIN_DECLS
// The chosen folder's item list from the task allocator (the caller frees it), null when
// cancelled.
PF_API LPITEMIDLIST SHBrowseForFolderA(LPBROWSEINFOA lpbi);
#define SHBrowseForFolder SHBrowseForFolderA
PF_END_DECLS
