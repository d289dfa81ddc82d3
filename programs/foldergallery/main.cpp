// foldergallery's program entry: the application object runs the gallery's start-up and the
// message loop.
#include "appframe.h"
#include "gallery.h"
#include "platform/program_entry.h"

namespace {
appframe::OverViewApp g_app(gallery::StartUp);

int WINAPI GalleryMain(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int show) {
  return g_app.Run(instance, previous, commandLine, show);
}
}  // namespace

PF_WINMAIN(GalleryMain)
