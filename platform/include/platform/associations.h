// The desktop's associations asked without waiting, for windows that label a menu item with
// the program that opens a document as the menu opens. Include this header explicitly
// (windows.h does not). Where the code is: src/shell/execute.cpp.
#pragma once

#include "platform/types.h"

#ifndef ERROR_IO_PENDING
#define ERROR_IO_PENDING 997L
#endif

PF_BEGIN_DECLS
// The program FindExecutableA names for the document, in the same form, without ever waiting
// for a helper program. The answers are found on a thread of the layer's own and kept, one
// for every document with the same extension (without an extension: for the path); they are
// found again once a mimeapps.list, defaults.list or mimeinfo.cache of the XDG config and data
// folders, an applications folder or a variable naming them has changed (a few stats per
// call). TRUE with the program in lpResult (MAX_PATH); FALSE with ERROR_IO_PENDING while the
// answer is being found (asked again later it is there), ERROR_NO_ASSOCIATION when no program
// opens the document, ERROR_FILE_NOT_FOUND when the document is missing.
PF_API BOOL PfFindExecutableNoWait(LPCSTR lpFile, LPSTR lpResult);
// As PfFindExecutableNoWait, and the name a person knows the program by in lpName (nNameSize
// bytes; may be 0): the Japanese name of the program's desktop entry, else its name, in
// Shift-JIS; "" when the program has no entry or its names have no Shift-JIS form, or when the
// name does not fit (never cut).
PF_API BOOL PfFindProgramNoWait(LPCSTR lpFile, LPSTR lpResult, LPSTR lpName, DWORD nNameSize);
PF_END_DECLS
