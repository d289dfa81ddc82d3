// Writes the album design of a design set with the suite's album writer: an album without
// items in the control's default look with the set's back colour.
//
//   shelfskin_design <album path> <#rrggbb>   (Linux path)
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "thumbgrid.h"

int main(int argc, char** argv) {
  if (argc != 3 || argv[2][0] != '#') {
    std::fprintf(stderr, "usage: %s <album> <#rrggbb>\n", argv[0]);
    return 2;
  }
  char album[4096] = {};
  if (!PfFromLinuxPath(argv[1], album, sizeof album)) return 1;
  const unsigned long rgb = std::strtoul(argv[2] + 1, nullptr, 16);
  HWND owner = CreateWindowExA(0, "STATIC", "", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
  HWND control = CreateWindowExA(0, OVERVIEW_CLASS, "", WS_CHILD, 0, 0, 640, 480, owner, nullptr,
                                 nullptr, nullptr);
  if (control == nullptr) return 1;
  const COLORREF back = RGB((rgb >> 16) & 255, (rgb >> 8) & 255, rgb & 255);
  const bool ok = kqSendMsg(control, OVM_NEWALBUM, 0, 0) &&
                  (kqSendMsg(control, OVM_SETBACKCOLOR, 0, static_cast<LPARAM>(back)), true) &&
                  kqSendMsg(control, OVM_SAVEALBUM, 0, reinterpret_cast<LPARAM>(album));
  DestroyWindow(owner);
  return ok ? 0 : 1;
}
