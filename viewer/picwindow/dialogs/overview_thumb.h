// A one-item thumbnail in a dialog: an overview control (class kqImageOverView of
// `thumbgrid`) driven through its documented messages and records.
#pragma once

#include <windows.h>

#include <string>

// Messages of the overview control used here.
#define OVM_SETDESIGN 0x6E02
#define OVM_GETDESIGN 0x6E03
#define OVN_CONTEXTMENU 0x6E05
#define OVM_SETLABELCONTENT 0x6E21
#define OVM_SETITEMCOUNT 0x6E60
#define OVM_ENABLEESCAPE 0x6E63
#define OVM_UPDATEITEM 0x6E69
#define OVM_SETPALETTE 0x6EF0
#define OVM_SETMAXITEMS 0x6F4A

#define OVERVIEWDESIGN_SIZE 620
#define OVERVIEWITEMINFO_SIZE 112

#define ITEMMASK_PATH 0x04
#define ITEMMASK_IMAGEREF 0x08
#define ITEMMASK_DIB 0x10
#define ITEMMASK_FILEINFO 0x40

// The overview control's look (620 bytes).
struct OverviewDesign {
  DWORD size;
  DWORD viewFlags;
  INT cellsPerLine;
  INT framePictureKind;  // 0 file, 1 built-in, 2 none
  char framePicture[260];
  INT frameWidth, frameHeight;
  RECT frameImage;
  INT thumbWidth, thumbHeight;
  INT gapX, gapY;
  RECT margins;
  DWORD imageAreaColor, cellColor, attachedColor, selectionColor, selectionWidth;
  char backPicture[260];
  INT extra;
  DWORD backColor;
};
static_assert(sizeof(OverviewDesign) == OVERVIEWDESIGN_SIZE, "OverviewDesign is 620 bytes");

// A caller's description of one item (size tag 112).
struct OverviewItemInfo {
  DWORD size;
  DWORD mask;
  DWORD typeCheck;
  LPCSTR title;
  LPCSTR path;
  INT imageType;
  INT imageIndex;
  BY_HANDLE_FILE_INFORMATION fileInfo;
  const BITMAPINFOHEADER* dibHeader;
  const BYTE* dibBits;
  DWORD dibIsPicture;
  DWORD readParamCount;
  INT readParams[3];
  INT hiddenFlags;
};

namespace thumb {

// Prepares the thumbnail: the view control's palette, no Esc polling, a design of one cell
// that fills the window (view flags as given, no frame picture, gaps and margins 0, button
// face cells), one slot and at most one item.
void Prepare(HWND thumbnail, HWND view, DWORD viewFlags);
// Item 0 from a picture in memory (dibIsPicture as given).
void ShowDib(HWND thumbnail, const BITMAPINFOHEADER* header, const BYTE* bits, DWORD isPicture);
// Item 0 from a file (path, image reference and zero file information).
void ShowFile(HWND thumbnail, const std::string& path);

}  // namespace thumb
