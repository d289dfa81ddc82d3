// links: albumwindow thumbgrid platform
// The frames' design record from an ini file of any bytes: every text field of the record ends
// inside its field, the offered image types stay within the full list, and the folders end with
// a backslash or are empty.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "albumwindow.h"

namespace {

void Check(bool ok, const char* what) {
  if (!ok) {
    fprintf(stderr, "frame_design_ini_fuzz: %s\n", what);
    abort();
  }
}

bool Ended(const char* field, size_t size) { return memchr(field, 0, size) != nullptr; }

// A window that serves the frames' API for itself (the folder names).
HWND Host() {
  static HWND host = [] {
    WNDCLASSA wc{};
    wc.lpfnWndProc = [](HWND w, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
      if (m >= 0x6FD0 && m <= 0x6FFF && m != SDM_GETWINDOWDATA)
        return kqImageOverViewSDI(w, m, wp, lp);
      return m == SDM_GETWINDOWDATA ? 0 : DefWindowProcA(w, m, wp, lp);
    };
    wc.lpszClassName = "FrameDesignIniFuzzHost";
    RegisterClassA(&wc);
    return CreateWindowExA(0, wc.lpszClassName, "", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr,
                           nullptr);
  }();
  return host;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1 << 16)) return 0;
  char temp[MAX_PATH] = {};
  GetTempPathA(sizeof temp, temp);
  const std::string ini = std::string(temp) + "frame_design_ini_fuzz.INI";
  HANDLE f = CreateFileA(ini.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (f == INVALID_HANDLE_VALUE) return 0;
  DWORD written = 0;
  WriteFile(f, data, DWORD(size), &written, nullptr);
  CloseHandle(f);

  static std::string install = std::string(temp) + "install\\";
  FrameDesign d{};
  d.albumType = 900;
  d.installFolder = install.data();
  Check(albumwindow::ReadDesign(Host(), &d, ini.c_str()) == 1, "the record was not read");
  Check(d.size == FRAMEDESIGN_SIZE && d.design.size == OVERVIEWDESIGN_SIZE, "size tags");
  Check(d.typeCount >= 0 && d.typeCount <= 17, "offered types outside the full list");
  for (const char* field :
       {d.ImagePath, d.ItemImagePath, d.DesignPath, d.sysFolder, d.plugFolder, d.SplashFile}) {
    Check(Ended(field, FRAME_PATH_SIZE), "a path field without its end");
    if (field != d.SplashFile)
      Check(field[0] == 0 || field[strlen(field) - 1] == '\\', "a folder without a backslash");
  }
  Check(Ended(d.design.frameFile, MAX_PATH) && Ended(d.design.backPictureFile, MAX_PATH),
        "a picture name without its end");
  return 0;
}
