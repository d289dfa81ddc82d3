// hidestarter, the watermark viewer's starter: hands its command line to a running watermark
// viewer or runs a viewer of its own. It links only the layer and loads every library of the
// suite by name.
#pragma once

#include <windows.h>

namespace starter {

// The waits of the starter (the tests shorten them with the layer's test time scale).
struct Timings {
  DWORD mutexWaitMs;       // for the starters' mutex; afterwards it goes on regardless
  DWORD retrySleepMs;      // between attempts to create the hand-over mapping
  int mappingAttempts;     // attempts in all
  UINT handOverTimeoutMs;  // for each message to the running viewer
};
inline constexpr Timings kTimings = {60000, 1000, 60, 60000};

// Exit codes: a hand-over done, or the end of the message loop (WM_QUIT's wParam, 0);
// a library or function missing; the hand-over not delivered; the own viewer not started.
enum ExitCode { kExitDone = 0, kExitMissingLibrary = 1, kExitNotDelivered = 2, kExitNoViewer = 3 };

}  // namespace starter

// The program's entry (named by PF_WINMAIN in main.cpp).
int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int showCommand);
