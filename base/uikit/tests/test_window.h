// Shared by the uikit tests: registering a window class of the test's own.
#pragma once

#include <windows.h>

#include <cstring>

// Registers a class with the given procedure and nothing else set (a second registration of
// the same name fails harmlessly).
inline void RegisterTestClass(LPCSTR name, WNDPROC proc) {
  WNDCLASSA wc;
  std::memset(&wc, 0, sizeof wc);
  wc.lpfnWndProc = proc;
  wc.lpszClassName = name;
  RegisterClassA(&wc);
}
