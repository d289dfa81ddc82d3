// The folder browse dialog: the shell's folder browser started at a given folder, refusing the
// roots of drives that do not exist.
#pragma once

#include <windows.h>

PF_BEGIN_DECLS
// Lets the user pick a folder. path (MAX_PATH characters) receives it: 1 when chosen; 0 and ""
// when cancelled; 0 when path is null or the shell allocator is missing. initialFolder may be
// null (the browser's own start).
int kqFolderBrowse(HWND owner, LPCSTR title, LPCSTR initialFolder, LPSTR path);
PF_END_DECLS
