// albumshelf: the album shelf program. The application object runs the shelf's start-up,
// initialises OLE, wraps the main window for file drags and runs the one message loop; the quit
// message ends it after the main window and its children are destroyed, then the application
// core is released.
#include <windows.h>

#include "appframe.h"
#include "platform/program_entry.h"
#include "shelf.h"

namespace {

HWND StartShelf(HINSTANCE instance, HINSTANCE, LPSTR commandLine, int showCommand) {
  return ShelfStart(instance, commandLine, showCommand);
}

appframe::OverViewApp g_app(StartShelf);

int WINAPI ShelfMain(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int showCommand) {
  return g_app.Run(instance, previous, commandLine, showCommand);
}

}  // namespace

PF_WINMAIN(ShelfMain)
