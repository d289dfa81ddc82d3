// The three calls a memory file makes on an internet handle. They are looked up by name in
// the process (the platform's internet functions) when first needed; while the process has
// none, every call fails cleanly with ERROR_CALL_NOT_IMPLEMENTED. Tests may install their own.
#pragma once

#include <windows.h>

typedef struct InternetSeam {
  BOOL (*readFile)(HINTERNET file, LPVOID buffer, DWORD count, LPDWORD read);
  BOOL (*writeFile)(HINTERNET file, LPCVOID buffer, DWORD count, LPDWORD written);
  DWORD (*setFilePointer)
  (HINTERNET file, LONG distance, PLONG distanceHigh, DWORD method, DWORD_PTR context);
} InternetSeam;

PF_BEGIN_DECLS
// Replaces the seam (null restores the lookup by name). For tests.
void BASEKIT_SetInternetSeam(const InternetSeam* seam);
PF_END_DECLS
