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

// ---- dropped files (src/shell/dragdrop.cpp) -------------------------------------------------
// A dropped-file list is a global memory block (HDROP): a DROPFILES header, then at pFiles the
// names, each ended by a zero, the list ended by a second zero; ANSI (Shift-JIS) or, with fWide,
// UTF-16. Blocks come from other code, so each call checks the block against GlobalSize: a
// stale handle, a header or offset outside the block, or a list without its final zero within
// the block counts as holding no files.
typedef struct _DROPFILES {
  DWORD pFiles;  // offset of the list from the block's start
  POINT pt;      // drop point: client coordinates of the receiving window
  BOOL fNC;      // the point lies outside the client area
  BOOL fWide;    // the names are UTF-16
} DROPFILES, *LPDROPFILES;
#ifdef __cplusplus
static_assert(sizeof(DROPFILES) == 20, "DROPFILES");
#endif

PF_BEGIN_DECLS
// Sets or clears the window's WS_EX_ACCEPTFILES.
PF_API void DragAcceptFiles(HWND hWnd, BOOL fAccept);
// iFile 0xFFFFFFFF: the number of files. Otherwise file iFile (a wide name converted to
// Shift-JIS): with a null buffer its length in bytes without the zero; else at most cch - 1
// bytes of it, cut at a character boundary, and a zero; the bytes copied. 0 for an index past
// the end or a bad block.
PF_API UINT DragQueryFileA(HDROP hDrop, UINT iFile, LPSTR lpszFile, UINT cch);
// As DragQueryFileA in UTF-16 units (an ANSI name converted from Shift-JIS); a cut never
// splits a surrogate pair.
PF_API UINT DragQueryFileW(HDROP hDrop, UINT iFile, LPWSTR lpszFile, UINT cch);
// The drop point; TRUE when it lies in the client area. FALSE (point untouched) for a bad block.
PF_API BOOL DragQueryPoint(HDROP hDrop, POINT* ppt);
// Frees the block.
PF_API void DragFinish(HDROP hDrop);
PF_END_DECLS
#define DragQueryFile DragQueryFileA
