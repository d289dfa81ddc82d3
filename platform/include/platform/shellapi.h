// The shell's file operation (SHFileOperationA) and the start of documents and programs.
//
// FO_DELETE: the names of pFrom (a list of Shift-JIS names, each ended by a zero, the list
// ended by a second zero; absolute or relative, '\' or '/', wildcards in the last component)
// are deleted: files and links (a link to a folder is removed as a link, never followed),
// folders with their contents. With FOF_FILESONLY a wildcard matches files only. With
// FOF_ALLOWUNDO the items go to the recycle bin, which is the freedesktop.org Trash
// ($XDG_DATA_HOME/Trash, read at each call, or $topdir/.Trash/$uid or $topdir/.Trash-$uid for
// items on another device); an item no trash can take is deleted for good only after a second
// confirmation. Without FOF_ALLOWUNDO items are deleted for good. The user is asked once (a
// message box through MessageBoxA, so the automation hook sees it) unless FOF_NOCONFIRMATION;
// "No" deletes nothing, sets fAnyOperationsAborted and returns 0.
//
// FO_COPY and FO_MOVE: the items of pFrom go into pTo when it is a folder; one named item to
// a name that is no folder takes that name; several items to a missing folder make it (asked
// first unless FOF_NOCONFIRMMKDIR or FOF_NOCONFIRMATION). FOF_MULTIDESTFILES pairs each name
// of pFrom with the name of pTo at its place. Copies keep modes and access and write times;
// links are copied as links. A taken name: FOF_RENAMEONCOLLISION gives the item the first
// free "name (2).ext", "name (3).ext" ...; else folders merge; else the item replaces the old
// one with FOF_NOCONFIRMATION or after "Yes" to the question (MessageBoxA, Yes/No/Cancel: No
// skips the item, Cancel ends the operation; both set fAnyOperationsAborted). A move renames
// (RENAME_NOREPLACE unless replacing); across file systems it copies, flushes, compares and
// only then deletes the source (a failure keeps the source). FOF_ALLOWUNDO means nothing here.
// FO_RENAME: the first name of pFrom takes the first name of pTo (a bare name stays in the
// item's folder); a taken name is replaced only as above. Nothing is ever replaced silently.
//
// Long operations (at least 50 items or 32 MiB, deletes too) show a progress window (a
// "#32770" window: the current name unless FOF_SIMPLEPROGRESS, whose caption is then
// lpszProgressTitle, a progress bar and Cancel) unless FOF_SILENT; it is handed to the
// automation hook as PF_MODAL_DIALOG. Cancel ends the operation between items or 8 MiB
// chunks (no partial file stays) with fAnyOperationsAborted. A name that does not exist or
// cannot be handled stops the operation with an error box (unless FOF_NOERRORUI) and returns
// the platform's error code. hNameMappings is always null.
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
// Runs the operation (see above). 0 when done or when the user answered "No" or cancelled
// (then fAnyOperationsAborted is TRUE); else an error code (ERROR_INVALID_PARAMETER for a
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
// ---- documents and programs (src/shell/execute.cpp) -------------------------------------
// ShellExecuteA: a suite program ("X.EXE" or "X" in the binaries' or module folders, or a
// file lying there) starts directly with lpParameters split by the command-line rules of
// process.h. Any other target goes to `xdg-open` as one argument, started as an argument
// vector and left running: an http(s)/ftp/mailto URL as written, a document or folder as its
// Linux path. "open" (or no verb) never runs a file: one that would run (execute permission,
// an ELF or "#!" start, a desktop entry, a program or script extension) answers
// SE_ERR_ACCESSDENIED. "explore" opens only an existing folder (else SE_ERR_PNF). "find" opens
// the desktop's file search in a folder: lpFile when it names one, else lpDirectory, else the
// home folder (SE_ERR_PNF when it is no folder); the first search tool found on PATH
// (catfish, gnome-search-tool, mate-search-tool, kfind), else the folder through `xdg-open`
// (the file manager, whose window searches) when an application for folders is installed;
// with neither a message box (owned by hwnd) says that no file search program was found and
// the answer is SE_ERR_NOASSOC. Unknown verbs answer SE_ERR_NOASSOC. Above 32 on
// success.
#define SE_ERR_FNF 2
#define SE_ERR_PNF 3
#define SE_ERR_ACCESSDENIED 5
#define SE_ERR_OOM 8
#define SE_ERR_DLLNOTFOUND 32
#define SE_ERR_SHARE 26
#define SE_ERR_ASSOCINCOMPLETE 27
#define SE_ERR_DDETIMEOUT 28
#define SE_ERR_DDEFAIL 29
#define SE_ERR_DDEBUSY 30
#define SE_ERR_NOASSOC 31

PF_BEGIN_DECLS
PF_API HINSTANCE ShellExecuteA(HWND hwnd, LPCSTR lpOperation, LPCSTR lpFile, LPCSTR lpParameters,
                               LPCSTR lpDirectory, INT nShowCmd);
// The program that opens the document: a suite program itself, else the Exec program of the
// desktop entry `xdg-mime query default <type>` names (the type from `xdg-mime query
// filetype`), in the suite's path form. Above 32 on success; SE_ERR_FNF / SE_ERR_PNF for a
// missing document, SE_ERR_NOASSOC when no application is registered.
PF_API HINSTANCE FindExecutableA(LPCSTR lpFile, LPCSTR lpDirectory, LPSTR lpResult);
// The icon of the document's application: the layer's application icon (*lpIcon set to 0).
PF_API HICON ExtractAssociatedIconA(HINSTANCE hInst, LPSTR pszIconPath, WORD* piIcon);
// The open-with chooser: a modal dialog listing the applications registered for the file's
// type (desktop entries naming its type); the chosen one starts with the file's Linux path as
// one argument. FALSE when the file is missing, nothing is registered or the user cancels.
PF_API BOOL PfOpenWithChooser(HWND hwnd, LPCSTR lpFile);
// Layer only: whether content would run as a program or script if opened: a name (may be
// null) ending in a program, script, package or shortcut extension of either platform (no
// case), or bytes starting with "\x7F" "ELF", "MZ" or "#!". ShellExecuteA's "open" refuses such
// files.
PF_API BOOL PfWouldRun(LPCSTR name, LPCVOID head, DWORD length);
PF_END_DECLS

#define ShellExecute ShellExecuteA
#define FindExecutable FindExecutableA
#define ExtractAssociatedIcon ExtractAssociatedIconA
