// The GUI program entry. A program defines its WinMain and names it once:
//
//     int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR commandLine, int showCommand);
//     PF_WINMAIN(WinMain)
//
// PF_WINMAIN defines main, which calls WinMain with the main program's module handle, 0, the
// command-line text after the program's own token and SW_SHOWNORMAL, and returns WinMain's
// result as the exit status. The text is the arguments in Shift-JIS, joined by blanks and
// quoted as GetCommandLineA quotes them (an argument with blanks arrives in double quotes); an
// argument that is an absolute Linux path arrives as the suite's path (C:\... or a mapped
// drive, a name without a Shift-JIS form under its alias).
//
// A program started without a usable display (DISPLAY not set, or its server cannot be
// opened) says so on stderr and ends at once with PF_EXIT_NODISPLAY, WinMain never called;
// IMAGESUITE_DISPLAY=none chooses running without a display (tests, tools).
//
// Where the code is: src/kernel/program_entry.cpp.
#pragma once

#include "platform/types.h"

typedef int(WINAPI* PF_WINMAIN_PROC)(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPSTR lpCmdLine,
                                     int nShowCmd);

#define PF_EXIT_NODISPLAY 4

PF_BEGIN_DECLS
// main's work for PF_WINMAIN; 1 without calling winMain when the text cannot be built.
PF_API int PfRunWinMain(int argc, char** argv, PF_WINMAIN_PROC winMain);
PF_END_DECLS

#define PF_WINMAIN(winMain) \
  int main(int argc, char** argv) { return PfRunWinMain(argc, argv, winMain); }
