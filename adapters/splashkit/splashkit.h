// splashkit: the splash picture of a starting program.
#pragma once

#include <windows.h>

#define SPLASH_CLASS "kqImageSplash"  // the popup's window class

PF_BEGIN_DECLS
// Reads `file` through the format router (its type from its content), shows it centred over
// `frame` in a borderless popup owned by the frame and returns at once: the popup closes itself
// after showMs, or at a click or key once minimumMs have passed, and with its owner. 1 when
// shown; 0 (nothing shown) for a missing or unreadable file or a null frame.
int kqImageSplashFile(HWND frame, LPCSTR file, int showMs, int minimumMs);
PF_END_DECLS
