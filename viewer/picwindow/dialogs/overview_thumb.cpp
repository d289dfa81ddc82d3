// The one-item thumbnail of the properties, version and options dialogs.
#include "overview_thumb.h"

#include "picwindow.h"

namespace thumb {

// Drives an overview control as a single picture frame, purely through messages. Prepare has to
// run first, since it gives the control its one slot; ShowDib or ShowFile then fills item 0 and
// may be repeated to replace the picture.
void Prepare(HWND thumbnail, HWND view, DWORD viewFlags) {
  if (HPALETTE palette = (HPALETTE)SendMessageA(view, IVM_GETPALETTE, 0, 0))
    SendMessageA(thumbnail, OVM_SETPALETTE, 0, (LPARAM)palette);
  SendMessageA(thumbnail, OVM_ENABLEESCAPE, 0, 0);
  OverviewDesign design{};
  design.size = OVERVIEWDESIGN_SIZE;
  // Fetching the current design first keeps the fields not set below; the size is then set again
  // in case the reply changed it.
  SendMessageA(thumbnail, OVM_GETDESIGN, 0, (LPARAM)&design);
  RECT client{};
  GetClientRect(thumbnail, &client);
  design.size = OVERVIEWDESIGN_SIZE;
  design.viewFlags = viewFlags;
  design.frameKind = 2;
  design.frameFile[0] = 0;
  design.frameWidth = design.thumbWidth = client.right;
  design.frameHeight = design.thumbHeight = client.bottom;
  design.frameImageRect = RECT{0, 0, client.right, client.bottom};
  design.gapX = design.gapY = 0;
  design.margins = RECT{};
  design.cellColor = GetSysColor(COLOR_BTNFACE);
  design.backPictureFile[0] = 0;
  SendMessageA(thumbnail, OVM_SETDESIGN, 0, (LPARAM)&design);
  SendMessageA(thumbnail, OVM_SETITEMCOUNT, 1, 0);
  SendMessageA(thumbnail, OVM_SETMAXITEMS, 1, 0);
}

void ShowDib(HWND thumbnail, const BITMAPINFOHEADER* header, const BYTE* bits, DWORD isPicture) {
  OverviewItemInfo info{};
  info.size = OVERVIEWITEMINFO_SIZE;
  // The mask names the fields that count; the rest of the record stays zero.
  info.mask = ITEMMASK_DIB;
  info.dibHeader = const_cast<BITMAPINFOHEADER*>(header);
  info.dibBits = const_cast<BYTE*>(bits);
  info.dibIsPicture = isPicture;
  SendMessageA(thumbnail, OVM_UPDATEITEM, 0, (LPARAM)&info);
}

void ShowFile(HWND thumbnail, const std::string& path) {
  OverviewItemInfo info{};
  info.size = OVERVIEWITEMINFO_SIZE;
  info.mask = ITEMMASK_PATH | ITEMMASK_IMAGEREF | ITEMMASK_FILEINFO;
  // SendMessageA returns only after the control has handled the message, so the path's buffer is
  // valid throughout.
  info.path = const_cast<LPSTR>(path.c_str());
  SendMessageA(thumbnail, OVM_UPDATEITEM, 0, (LPARAM)&info);
}

}  // namespace thumb
