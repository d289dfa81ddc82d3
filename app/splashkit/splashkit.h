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
// The programs' two splash functions (ordinals 2 and 3 of the outside library), both showing
// the picture the same way and returning at once:
// - ordinal 2: the picture of `file`; minimumMs first (callers pass 1000: no click or key
//   closes it before), then showMs (2000: the time it stays);
// - ordinal 3: the RCDATA resource `name` of the library at `library` (loaded for the read
//   and released again); showMs (callers pass 2000) the time it stays, minimumMs (500) the
//   time before a click or key closes it.
int kqImageSplashImage(HWND frame, LPCSTR file, int minimumMs, int showMs);
int kqImageSplashResource(HWND frame, LPCSTR library, LPCSTR name, int showMs, int minimumMs);
PF_END_DECLS
