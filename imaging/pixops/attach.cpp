// Process attach and detach: the colour-space and resampling tables the image libraries read.
#include "colorspace.h"
#include "pixgeometry.h"
#include "pixops.h"

namespace {

// The owners build their tables on first use; attach and detach only count a user each.
BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) {
    DIB_CreateYCbCrLut();
    DIB_CreateYIQLut();
    DIB_CreateDspFilter();
  } else if (reason == DLL_PROCESS_DETACH) {
    DIB_DestroyYCbCrLut();
    DIB_DestroyYIQLut();
    DIB_DestroyDspFilter();
  }
  return TRUE;
}

}  // namespace

PF_DLLMAIN(DllMain)
