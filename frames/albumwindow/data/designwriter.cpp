// Writes the album frame's two album designs with the suite's album writer: each is an album
// without items whose back picture is the page picture the script drew.
//
//   albumwindow_designs <sys folder> <back picture T> <back picture Y>   (Linux paths)
#include <windows.h>

#include <cstdio>
#include <string>

#include "albumwindow.h"

namespace {

std::string Suite(const char* linuxPath) {
  char buffer[4096] = {};
  return PfFromLinuxPath(linuxPath, buffer, sizeof buffer) ? buffer : "";
}

// Whether the row of `perRow` cells that the album frame's page lays over the design ends
// inside its page picture (the frame opens a design with one page of two lines per spread).
bool RowFits(const std::string& album, int perRow) {
  HWND page = CreateWindowExA(0, ALBUM_CLASS, "", WS_POPUP, 0, 0, 640, 480, nullptr, nullptr,
                              nullptr, nullptr);
  if (page == nullptr) return false;
  INT size[2] = {0, 0};
  RECT last{};
  const bool fits =
      kqSendMsg(page, OVM_ALBUM_OPEN, 0x20001, reinterpret_cast<LPARAM>(album.c_str())) &&
      kqSendMsg(page, OVM_ALBUM_GETPICTURESIZE, 0, reinterpret_cast<LPARAM>(size)) &&
      kqSendMsg(page, OVM_ALBUM_GETCOLUMNS, 0, 0) == perRow &&
      kqSendMsg(page, OVM_GETCELLRECT, WPARAM(perRow - 1), reinterpret_cast<LPARAM>(&last)) >= 0 &&
      last.right <= size[0];
  DestroyWindow(page);
  return fits;
}

// The design: an album without items whose back picture is the page picture, with as many
// cells in a row (at most the control's six) as the page picture holds.
bool WriteDesign(const std::string& picture, const std::string& album) {
  HWND control = CreateWindowExA(
      0, OVERVIEW_CLASS, "", WS_CHILD, 0, 0, 640, 480,
      CreateWindowExA(0, "STATIC", "", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr), nullptr,
      nullptr, nullptr);
  if (control == nullptr) return false;
  bool ok = kqSendMsg(control, OVM_NEWALBUM, 0, 0) &&
            kqSendMsg(control, OVM_SETBACKPICTURE, 0, reinterpret_cast<LPARAM>(picture.c_str()));
  bool saved = false;
  for (int perRow = 6; ok && perRow >= 1 && !saved; --perRow) {
    ok = kqSendMsg(control, OVM_SETITEMSPERLINEH, WPARAM(perRow), 0) &&
         kqSendMsg(control, OVM_SAVEALBUM, 0, reinterpret_cast<LPARAM>(album.c_str()));
    saved = ok && (perRow == 1 || RowFits(album, perRow));
  }
  DestroyWindow(GetParent(control));
  return ok && saved;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s <sys folder> <back T> <back Y>\n", argv[0]);
    return 2;
  }
  const std::string sys = Suite(argv[1]) + "\\";
  if (!WriteDesign(Suite(argv[2]), sys + FRAME_ALBUMDESIGN_T) ||
      !WriteDesign(Suite(argv[3]), sys + FRAME_ALBUMDESIGN_Y)) {
    std::fprintf(stderr, "%s: the album designs could not be written\n", argv[0]);
    return 1;
  }
  return 0;
}
