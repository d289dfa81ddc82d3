// links: thumbgrid picsource appcore pixops formatrouter palettekit pixcore basekit uikit platform
// Reads arbitrary bytes as the control's ini file and loads the slide-show settings from it,
// whole and settings only: the counts stay within their bounds, every track position is one of
// a CD's, and the record is freed clean.
#include <cstdint>
#include <cstdlib>

#include "thumbgrid.h"

namespace {

struct Control {
  HWND window = CreateWindowExA(0, OVERVIEW_CLASS, "", WS_OVERLAPPEDWINDOW, 0, 0, 200, 150, nullptr,
                                nullptr, nullptr, nullptr);
  char ini[MAX_PATH] = {};
  Control() {
    char folder[MAX_PATH];
    GetTempPathA(sizeof folder, folder);
    GetTempFileNameA(folder, "OVF", 0, ini);
    kqSendMsg(window, OVM_SETERRORMODE, 1, 0);
    kqSendMsg(window, OVM_SETINIFILE, 1, reinterpret_cast<LPARAM>(ini));
  }
  ~Control() {
    DestroyWindow(window);
    DeleteFileA(ini);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Control control;
  HANDLE f = CreateFileA(control.ini, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (f == INVALID_HANDLE_VALUE) return 0;
  DWORD written = 0;
  WriteFile(f, data, DWORD(size), &written, nullptr);
  CloseHandle(f);
  for (WPARAM form : {WPARAM{1}, WPARAM(MAKEWPARAM(1, 1))}) {
    SlideShowSettings s{};
    s.size = SLIDESHOWSETTINGS_SIZE;
    if (kqSendMsg(control.window, OVM_LOADSLIDESHOW, form, reinterpret_cast<LPARAM>(&s)) != 1)
      abort();
    if (s.trackCount < 0 || s.trackCount > 99 || s.soundFileCount < 0 || s.soundFileCount > 1000 ||
        s.keyNum < 0 || s.keyNum > 4)
      abort();
    for (int i = 0; s.tracks && i < s.trackCount; ++i)
      if (s.tracks[i] < 0 || s.tracks[i] > 98) abort();
    kqSendMsg(control.window, OVM_FREESLIDESHOW, 0, reinterpret_cast<LPARAM>(&s));
  }
  return 0;
}
