// The shell's file operation (SHFileOperationA).
//
// Only FO_DELETE is carried out here. The names of pFrom (a list of Shift-JIS names, each
// ended by a zero, the list ended by a second zero; absolute or relative, '\' or '/',
// wildcards in the last component) are deleted: files and links (a link to a folder is
// removed as a link, never followed), folders with their contents. With FOF_FILESONLY a
// wildcard matches files only. With FOF_ALLOWUNDO the items go to the recycle bin, which is
// the freedesktop.org Trash ($XDG_DATA_HOME/Trash, read at each call, or $topdir/.Trash/$uid
// or $topdir/.Trash-$uid for items on another device); an item no trash can take is deleted
// for good only after a second confirmation. Without FOF_ALLOWUNDO items are deleted for good.
//
// The user is asked once (a message box through MessageBoxA, so the automation hook sees it)
// unless FOF_NOCONFIRMATION; "No" deletes nothing, sets fAnyOperationsAborted and returns 0.
// A name that does not exist or cannot be deleted stops the operation with an error box
// (unless FOF_NOERRORUI) and returns the platform's error code. No progress window is shown
// (lpszProgressTitle, FOF_SILENT and FOF_SIMPLEPROGRESS have no effect); hNameMappings is
// always null.
//
// FO_MOVE, FO_COPY and FO_RENAME are not implemented: they return ERROR_CALL_NOT_IMPLEMENTED
// and do nothing.
#pragma once

#include "platform/types.h"

#define FO_MOVE 0x0001
#define FO_COPY 0x0002
#define FO_DELETE 0x0003
#define FO_RENAME 0x0004

#define FOF_MULTIDESTFILES 0x0001
#define FOF_CONFIRMMOUSE 0x0002
#define FOF_SILENT 0x0004
#define FOF_RENAMEONCOLLISION 0x0008
#define FOF_NOCONFIRMATION 0x0010
#define FOF_WANTMAPPINGHANDLE 0x0020
#define FOF_ALLOWUNDO 0x0040
#define FOF_FILESONLY 0x0080
#define FOF_SIMPLEPROGRESS 0x0100
#define FOF_NOCONFIRMMKDIR 0x0200
#define FOF_NOERRORUI 0x0400

typedef WORD FILEOP_FLAGS;

typedef struct _SHFILEOPSTRUCTA {
  HWND hwnd;
  UINT wFunc;
  LPCSTR pFrom;
  LPCSTR pTo;
  FILEOP_FLAGS fFlags;
  BOOL fAnyOperationsAborted;
  LPVOID hNameMappings;
  LPCSTR lpszProgressTitle;
} SHFILEOPSTRUCTA, *LPSHFILEOPSTRUCTA;
typedef SHFILEOPSTRUCTA SHFILEOPSTRUCT;
typedef LPSHFILEOPSTRUCTA LPSHFILEOPSTRUCT;
#if defined(__cplusplus) && defined(__LP64__)
static_assert(sizeof(SHFILEOPSTRUCTA) == 56, "SHFILEOPSTRUCTA");
#endif

PF_BEGIN_DECLS
// Runs the operation (FO_DELETE only, see above). 0 when done or when the user answered
// "No" (then fAnyOperationsAborted is TRUE); else an error code (ERROR_INVALID_PARAMETER for a
// null or empty list, ERROR_FILE_NOT_FOUND for a missing name, ...).
PF_API int SHFileOperationA(LPSHFILEOPSTRUCTA lpFileOp);
PF_END_DECLS

#define SHFileOperation SHFileOperationA
