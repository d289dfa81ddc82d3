// Layer only: who holds a file. Not part of windows.h: include it where it is asked.
#pragma once

#include "platform/types.h"

#ifndef ERROR_NOT_FOUND
#define ERROR_NOT_FOUND 1168L
#endif

// The name of another program whose open of the file at `path` keeps it from being deleted or
// replaced (an open without FILE_SHARE_DELETE): the title of its first top-level window that
// has one, else its program name; cut to fit `size` bytes at a character boundary. FALSE with
// ERROR_NOT_FOUND when none can be told: no other program holds the file so, or the holder's
// opens cannot be seen (another user's program), or the holder is the calling process itself.
PF_BEGIN_DECLS
PF_API BOOL PfGetFileHolderName(LPCSTR path, LPSTR name, DWORD size);
PF_END_DECLS
