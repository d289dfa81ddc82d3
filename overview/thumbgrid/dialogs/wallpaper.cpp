// The wallpaper dialog (templates 10022 and 10033): the focus item's picture, or a collage of
// the selected thumbnails, previewed on a monitor picture and made the desktop wallpaper.
#include <math.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "appcore.h"
#include "basekit.h"
#include "commands.h"
#include "core.h"
#include "formatrouter.h"
#include "picsource.h"
#include "pixgeometry.h"
#include "preview.h"
#include "thumbgrid.h"
#include "uikit.h"

namespace {

// Drives the wallpaper dialog around one caller-owned record. The chosen source, the real picture
// or the collage, is written once to a temporary bitmap file, and a reduced copy of it is handed
// to the preview window. Changes in the controls update the record and restart a short timer,
// whose tick rebuilds the preview from whatever is already made. OK reads the temporary file back,
// writes it as the wallpaper file, stores the placement in the registry and then tells the system.
// Temporary files and preview picture belong to the record until OK or the destruction of the
// dialog frees them.
constexpr int kTile = 256, kCenter = 257, kStretch = 258, kAligned = 259, kPosition = 260;
constexpr int kXLabel = 261, kXEdit = 262, kYLabel = 263, kYEdit = 264, kAlignCombo = 270;
constexpr int kXUpDown = 280, kYUpDown = 281, kCollage = 290, kRealPicture = 291;
constexpr int kMonitor = 300;
constexpr UINT_PTR kRebuildTimer = 1;
constexpr UINT kRebuildDelay = 200;
constexpr char kDesktopKey[] = "Control Panel\\Desktop";

// The monitor picture's screen area.
constexpr RECT kScreenArea = {17, 18, 170, 131};

// The mode of each radio 256-260 and the radio of each mode.
constexpr int kModeOfRadio[] = {WALLPAPER_TILE, WALLPAPER_CENTER, WALLPAPER_STRETCH,
                                WALLPAPER_ALIGNED, WALLPAPER_POSITION};
// The inverse of kModeOfRadio, indexed by mode: mode 0 (centre) gives radio 257 and mode 1 (tile)
// gives 256. The two tables must change together.
constexpr int kRadioOfMode[] = {kCenter, kTile, kStretch, kAligned, kPosition};
// Entries of combo 270 and their alignments.
constexpr const char* kAlignTexts[] = {"中央合わせ", "中央下合わせ", "中央右合わせ", "右下合わせ"};
// Bit flags as WriteDesktopValues reads them: 1 centres across, 2 puts right, 4 centres down, 8
// puts at the bottom. So 9 = 1 + 8 is bottom centre and 10 = 2 + 8 is bottom right. The order must
// match kAlignTexts.
constexpr UINT kAlignValues[] = {5, 9, 6, 10};

// Null until WM_INITDIALOG has stored the record, so earlier messages have to be passed over.
WallpaperSettings* RecordOf(HWND dialog) {
  return reinterpret_cast<WallpaperSettings*>(GetWindowLongPtrA(dialog, GWLP_USERDATA));
}

bool ForwardWheel(HWND dialog, UINT message, WPARAM wp, LPARAM lp) {
  static const UINT roll = RegisterWindowMessageA("MSWHEEL_ROLLMSG");
  if (message != WM_MOUSEWHEEL && message != roll) return false;
  HWND focus = GetFocus();
  // Sending to the dialog itself would come straight back here and recurse.
  if (focus && focus != dialog) SendMessageA(focus, message, wp, lp);
  return true;
}

// At least 1, because the sizes are used as divisors.
int ScreenWidth() { return std::max(1, GetSystemMetrics(SM_CXSCREEN)); }
int ScreenHeight() { return std::max(1, GetSystemMetrics(SM_CYSCREEN)); }

// The preview window's place in the monitor picture: the whole screen area when the screen's
// shape is close to the area's, else the screen scaled into it and centred.
RECT PreviewPlace() {
  const double sw = ScreenWidth(), sh = ScreenHeight();
  const double areaW = kScreenArea.right - kScreenArea.left;
  const double areaH = kScreenArea.bottom - kScreenArea.top;
  // The area is 153 x 113, a ratio of about 1.354. A 1024 x 768 screen gives r of about 1.02 and
  // fills the area. A 1920 x 1080 screen gives about 0.76 and is scaled by 153 / 1920: the height
  // becomes 86 and the top (113 - 86) / 2 + 18.5 = 32.
  const double r = (areaW / areaH) / (sw / sh);
  if (r >= 0.8 && r <= 1.25) return kScreenArea;
  const double s = std::min(areaW / sw, areaH / sh);
  const int width = static_cast<int>(sw * s), height = static_cast<int>(sh * s);
  const int left = static_cast<int>((areaW - width) * 0.5 + kScreenArea.left + 0.5);
  const int top = static_cast<int>((areaH - height) * 0.5 + kScreenArea.top + 0.5);
  return {left, top, left + width, top + height};
}

// ---- files and pictures -------------------------------------------------------------------

void DeleteTemporary(LPSTR* name) {
  // The name is also the mark that the file exists, so it goes back to null here and
  // MakeTemporaryFile will make a new file when asked.
  if (*name) DeleteFileA(*name);
  kqFree(*name);
  *name = nullptr;
}

void FreePreviewPicture(WallpaperSettings* s) {
  DIB_Free(s->previewHeader, s->previewBits);
  // Both fields are cleared because BuildPreview takes a null header as the sign to build again,
  // and because the preview window is given the addresses of these fields.
  s->previewHeader = nullptr;
  s->previewBits = nullptr;
}

// A new unique temporary file "THV....tmp" (created empty), its name owned by the caller.
LPSTR MakeTemporaryName(HWND dialog) {
  char folder[MAX_PATH], name[MAX_PATH];
  if (!GetTempPathA(sizeof folder, folder) || !GetTempFileNameA(folder, "THV", 0, name))
    return nullptr;
  LPSTR copy = nullptr;
  if (!kqAlloc(dialog, lstrlenA(name) + 1, &copy)) {
    // GetTempFileNameA has already created the file, so it is removed when its name cannot be
    // kept.
    DeleteFileA(name);
    return nullptr;
  }
  lstrcpyA(copy, name);
  return copy;
}

// Writes the picture as a bitmap file into the memory file.
bool WriteBitmap(HWND window, MemFile* file, const DibImage& picture) {
  FileParam param{};
  DIB_InitFileParam(IMGTYPE_BITMAP, &param);
  return DIB_WriteFile(window, file, IMGTYPE_BITMAP, 0, nullptr, &param, picture.header,
                       picture.bits) > 0;
}

bool WriteBitmapFile(HWND window, LPCSTR path, const DibImage& picture) {
  HANDLE handle = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  MemFile* file = kqAllocFileMem(MEMFILE_HANDLE, handle, 0);
  const bool written = file && WriteBitmap(window, file, picture);
  // The memory file works on the handle, so it is released before the handle is closed.
  if (file) kqFreeFileMem(file);
  CloseHandle(handle);
  return written;
}

DibImage ReadPictureFile(HWND window, LPCSTR path) {
  DibImage picture{};
  HANDLE handle = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return picture;
  if (MemFile* file = kqAllocFileMem(MEMFILE_HANDLE, handle, 0)) {
    // The type is found from the content, not from the name. On any failure the result has a null
    // header, which is what callers test.
    const int type = DIB_GetImageType(file, nullptr);
    if (type <= 0 || DIB_ReadFile(window, file, type, 0, 0, nullptr, nullptr, &picture.header,
                                  &picture.bits) <= 0) {
      DIB_Free(picture.header, picture.bits);
      picture = {};
    }
    kqFreeFileMem(file);
  }
  CloseHandle(handle);
  return picture;
}

// The picture at 24 bits per pixel: itself, or a converted copy in `owned`.
const DibImage* As24Bits(const DibImage& picture, DibImage* owned) {
  // `owned` stays empty when the picture already has 24 bits, so the caller can free `owned` in
  // either case and must not free the returned pointer. Null means that the conversion failed.
  if (picture.header->biBitCount == 24) return &picture;
  if (!DIB_ConvertBitCount1(picture.header, picture.bits, 24, &owned->header, &owned->bits))
    return nullptr;
  return owned;
}

// ---- the real picture ---------------------------------------------------------------------

// The Photo CD resolution for the screen: how many of the image pack's widths fit it, at
// least 1.
int PhotoCdResolution() {
  static const int kWidths[] = {192, 384, 768, 1536, 3072, 6144};
  // The longer screen side decides: for 1920 x 1080 the widths 192, 384, 768 and 1536 fit, giving
  // 4. A side below 192 would give 0 and is raised to 1.
  const int m = std::max(ScreenWidth(), ScreenHeight());
  return std::max<int>(1, static_cast<int>(std::count_if(std::begin(kWidths), std::end(kWidths),
                                                         [m](int w) { return w <= m; })));
}

// Reads the target item's picture with its filter applied.
DibImage ReadItemPicture(HWND dialog, const WallpaperSettings* s) {
  DibImage picture{};
  auto* item = reinterpret_cast<OverviewItem*>(
      kqSendMsg(s->control, OVM_GETITEMRECORD, static_cast<WPARAM>(s->targetItem), 0));
  if (!item || !item->path) return picture;
  const int fileType = item->imageType;
  // An item inside a container is opened by the container's type, while its own type is still
  // needed for decoding.
  const int readType = item->containerType ? item->containerType : fileType;
  FileParam param{};
  FileParam* paramUsed = nullptr;
  int resolution = 0;
  if (fileType == IMGTYPE_PHOTOCD) {
    resolution = PhotoCdResolution();
    DIB_InitFileParam(IMGTYPE_PHOTOCD, &param);
    param.pcd = {resolution, 4, {0, 0}};
    paramUsed = &param;
  }
  void* source = nullptr;
  int opened = 0, error = 0;
  if (kqImage_ReadOpen(item->path, readType, &opened, &source, &error) <= 0 || !source)
    return picture;
  if (!opened) opened = readType;
  SetCursor(LoadCursorA(nullptr, IDC_WAIT));
  // 0xFFFF marks an item without an image number of its own; the first image is read then.
  const int index = item->imageIndex == 0xFFFF ? 0 : item->imageIndex;
  // Only a Photo CD picture gets more than one try: each failure lowers the resolution by one
  // until 1 has been tried. Other types leave after the first attempt.
  for (;;) {
    // Copied afresh for each attempt, so the call works on local values and the item's record
    // stays untouched.
    int count = static_cast<int>(item->readParamCount);
    INT params[3];
    memcpy(params, item->readParams, sizeof params);
    const int read =
        kqImage_ReadFileEx(dialog, fileType, opened == fileType ? 0 : opened, source, index, &count,
                           params, 0, nullptr, paramUsed, 0xFFFFFF, &picture.header, &picture.bits);
    if (read > 0 && picture.header) break;
    DIB_Free(picture.header, picture.bits);
    picture = {};
    if (fileType != IMGTYPE_PHOTOCD || resolution <= 1) break;
    // The failed attempt has moved the read position, so the source is rewound before the next
    // one.
    kqSetFilePosMem(static_cast<MemFile*>(source), 0);
    param.pcd.resolution = --resolution;
  }
  kqImage_Close(source, opened);
  const LRESULT filter =
      kqSendMsg(s->control, OVM_GETITEMFILTER, static_cast<WPARAM>(s->targetItem), 1);
  // Without a picture or without a filter there is nothing to apply. The filter may replace header
  // and bits, hence the addresses.
  if (picture.header && filter > 0)
    kqImage_Filter(0, static_cast<int>(filter), &picture.header, &picture.bits);
  return picture;
}

// ---- the collage --------------------------------------------------------------------------

// Copies a 24-bit picture centred into the cell of tw x th at (left, top) of the 24-bit
// collage; a larger picture is cut to the cell around its centre.
void PlaceInCell(const DibImage& collage, int left, int top, int tw, int th,
                 const DibImage& picture) {
  const BITMAPINFOHEADER* ph = picture.header;
  const int w = ph->biWidth, h = abs(ph->biHeight);
  // A picture of 120 x 60 in a cell of 100 x 80 copies 100 x 60 pixels: dx is left + 0, dy is top
  // + 10, sx is 10 and sy is 0. In each direction either the margin or the cut is zero.
  const int cw = std::min(w, tw), ch = std::min(h, th);
  const int dx = left + (tw - cw) / 2, dy = top + (th - ch) / 2;  // in the collage, from the top
  const int sx = (w - cw) / 2, sy = (h - ch) / 2;                 // in the picture, from the top
  const int collageHeight = collage.header->biHeight;
  const size_t dstStride = DIB_GetLineLength(collage.header, 0);
  const size_t srcStride = DIB_GetLineLength(ph, 0);
  for (int row = 0; row < ch; ++row) {
    // A positive height means the rows are stored bottom first, so row 0 from the top is row h - 1
    // in memory; a negative height means top first.
    const int srcRow = ph->biHeight > 0 ? h - 1 - (sy + row) : sy + row;
    const BYTE* src = picture.bits + srcRow * srcStride + 3 * sx;
    // The collage is made with a positive height, so its rows always count from the bottom. The
    // strides include the padding of each line, while the copy below moves only the pixels, 3
    // bytes each.
    BYTE* dst = collage.bits + (collageHeight - 1 - (dy + row)) * dstStride + 3 * dx;
    memcpy(dst, src, 3 * static_cast<size_t>(cw));
  }
}

// The cell's picture: the item's album picture, else its thumbnail; none leaves the cell as
// it is.
void PlaceItem(HWND control, int index, const DibImage& collage, int left, int top, int tw,
               int th) {
  DibImage album{};
  const LRESULT made =
      kqSendMsg(control, OVM_GETITEMFULLIMAGE, index, reinterpret_cast<LPARAM>(&album));
  if (made == 1)
    kqSendMsg(control, OVM_STOREITEMFULLIMAGE, index, reinterpret_cast<LPARAM>(&album));
  DibImage owned{};
  if (album.header && album.bits) {
    if (const DibImage* p = As24Bits(album, &owned)) PlaceInCell(collage, left, top, tw, th, *p);
  } else if (LOWORD(kqSendMsg(control, OVM_LOADITEMTHUMB, index, 0)) == 1) {
    // Fetched after the load, because the thumbnail pointers are read from the record.
    auto* item = reinterpret_cast<OverviewItem*>(kqSendMsg(control, OVM_GETITEMRECORD, index, 0));
    if (item && item->thumb && item->thumbBitsPtr) {
      // Only a view of the item's own thumbnail, so it is not freed here.
      const DibImage thumb{item->thumb, item->thumbBitsPtr};
      if (const DibImage* p = As24Bits(thumb, &owned)) PlaceInCell(collage, left, top, tw, th, *p);
    }
    OverviewControl* c = LiveControl(control);
    // Dropped only after it has been drawn, and only when the control already keeps more
    // thumbnails than its limit.
    if (c && c->keptCount > c->keepLimit) kqSendMsg(control, OVM_FREEITEMTHUMB, index, 0);
  }
  // Both are freed on every path; `owned` holds something only if a conversion was needed.
  DIB_Free(owned.header, owned.bits);
  DIB_Free(album.header, album.bits);
}

// The collage of the selected items (the target item alone without a selection).
DibImage MakeCollage(const WallpaperSettings* s) {
  HWND control = s->control;
  std::vector<int> items;
  int* selection = nullptr;
  const int selected = static_cast<int>(
      kqSendMsg(control, OVM_GETSELCOUNT, 0, reinterpret_cast<LPARAM>(&selection)));
  // The pointer is only read to copy the indexes, so the loading done later for each cell does not
  // depend on the control's own array.
  if (selected > 0 && selection)
    items.assign(selection, selection + selected);
  else if (s->targetItem >= 0)
    items.push_back(s->targetItem);
  if (items.empty()) return {};
  HWND album = CommandAlbumWindow(control);
  INT thumbSize[2] = {0, 0};
  kqSendMsg(album, OVM_GETTHUMBSIZE, 0, reinterpret_cast<LPARAM>(thumbSize));
  OverviewColors colours{OVERVIEWCOLORS_SIZE, 0, 0, 0, 0, 0};
  kqSendMsg(album, OVM_GETCOLORS, 0, reinterpret_cast<LPARAM>(&colours));
  const int tw = std::max(1, thumbSize[0]), th = std::max(1, thumbSize[1]);
  const int sw = ScreenWidth(), sh = ScreenHeight();
  const int count = static_cast<int>(items.size());
  // First the number of cells that covers the screen, rounded up: 1920 x 1080 with 100 x 100 cells
  // needs 11 rows and 20 columns, 220 cells. With at least that many items, the ones after the
  // 220th are left out.
  int rows = std::max(1, (sh + th - 1) / th), columns = std::max(1, (sw + tw - 1) / tw);
  if (count < rows * columns) {
    // With fewer items the grid takes about the screen's shape. Seven items at 16:9 give sqrt(7 /
    // 1.78) + 0.5 = 2.48, so 2 rows; 7 / 2 gives 3 columns, and the loop raises them to 4 because
    // 6 cells are too few.
    rows = std::max(1, static_cast<int>(sqrt(count / (static_cast<double>(sw) / sh)) + 0.5));
    columns = std::max(1, count / rows);
    while (rows * columns < count) ++columns;
  }
  BITMAPINFOHEADER t{};
  t.biSize = sizeof t;
  t.biWidth = columns * tw;
  t.biHeight = rows * th;
  t.biPlanes = 1;
  t.biBitCount = 24;
  DibImage collage{};
  if (DIB_Alloc(&t, 0, &collage.header, &collage.bits) <= 0) return {};
  const size_t stride = DIB_GetLineLength(collage.header, 0);
  // The whole collage gets the background first, since small pictures leave margins and an item
  // without a picture leaves its cell untouched. A 24-bit pixel is stored blue, green, red.
  const COLORREF back = colours.imageAreaColor;
  for (int y = 0; y < t.biHeight; ++y)
    for (int x = 0; x < t.biWidth; ++x) {
      BYTE* p = collage.bits + y * stride + 3 * x;
      p[0] = GetBValue(back);
      p[1] = GetGValue(back);
      p[2] = GetRValue(back);
    }
  const bool byColumns = GetWindowLongA(control, GWL_STYLE) & OVS_COLUMNMAJOR;
  for (int row = 0; row < rows; ++row)
    for (int column = 0; column < columns; ++column) {
      // The cells are numbered in the order the control shows its items. With 2 rows and 4
      // columns, row 1 and column 2 is cell 6 by rows and cell 5 by columns.
      const int cell = byColumns ? column * rows + row : row * columns + column;
      // The remainder fills spare cells from the start again: with 7 items in 8 cells, cell 7
      // shows item 0.
      PlaceItem(control, items[cell % count], collage, column * tw, row * th, tw, th);
    }
  return collage;
}

// ---- the preview --------------------------------------------------------------------------

// Makes the temporary file of the current kind unless it is made: the picture written there
// is left in `made`. Any failure deletes the file and frees its name.
void MakeTemporaryFile(HWND dialog, WallpaperSettings* s, DibImage* made) {
  LPSTR* name = s->imageKind == 1 ? &s->imageFile : &s->collageFile;
  // The file is made at most once for each kind. `made` then stays empty, which tells
  // MakePreviewPicture to read the file if it needs the full picture.
  if (*name) return;
  FreePreviewPicture(s);
  if (s->imageKind == 1) {
    auto* item = reinterpret_cast<OverviewItem*>(
        kqSendMsg(s->control, OVM_GETITEMRECORD, static_cast<WPARAM>(s->targetItem), 0));
    // The name is made last in this test, so no temporary file is left behind when the item has no
    // path.
    if (!item || !item->path || !(*name = MakeTemporaryName(dialog))) return;
    *made = ReadItemPicture(dialog, s);
  } else {
    OverviewControl* c = LiveControl(s->control);
    if (!c || c->itemCount <= 0 || !(*name = MakeTemporaryName(dialog))) return;
    SetCursor(LoadCursorA(nullptr, IDC_WAIT));
    *made = MakeCollage(s);
  }
  // On success the full picture passes to the caller, which has to free it or hand it on.
  if (made->header && WriteBitmapFile(dialog, *name, *made)) return;
  DIB_Free(made->header, made->bits);
  *made = {};
  DeleteTemporary(name);
}

// The preview picture from the full picture (read from the kind's file when not at hand).
void MakePreviewPicture(HWND dialog, WallpaperSettings* s, DibImage full, double sx, double sy) {
  LPSTR name = s->imageKind == 1 ? s->imageFile : s->collageFile;
  // Happens when the user goes back to a kind whose file is already made: the preview was dropped
  // at the change and is built again from the file. From here on this function owns `full` and
  // frees it below.
  if (!full.header && name) full = ReadPictureFile(dialog, name);
  if (!full.header) return;
  s->previewKind = s->imageKind;
  DibImage owned{};
  const DibImage* source = &full;
  // Pictures of 16 and 32 bits are brought to 24 before scaling; the other depths go to the zoom
  // as they are.
  if (full.header->biBitCount > 24 || full.header->biBitCount == 16)
    source = As24Bits(full, &owned);
  BITMAPINFOHEADER t{};
  DibImage scaled{};
  if (source && DIB_GetHeader(source->header, &t)) {
    // The picture shrinks by the same factor as the screen does in the preview, so their
    // proportions hold: 800 pixels on a 1920 screen with a 153-pixel preview give 63.75, rounded
    // to 64. The lower bound of 1 keeps a tiny picture from vanishing.
    t.biWidth = std::max(1, static_cast<int>(t.biWidth * sx + 0.5));
    t.biHeight = std::max(1, static_cast<int>(abs(t.biHeight) * sy + 0.5));
    t.biBitCount = 24;
    // The header was copied from the source, whose colour counts do not apply to a 24-bit picture.
    t.biClrUsed = t.biClrImportant = 0;
    if (DIB_Alloc(&t, 0, &scaled.header, &scaled.bits) > 0 &&
        !DIB_ZoomFilter(dialog, ZOOMFILTER_MODE_TRIANGLE, source->header, source->bits,
                        scaled.header, scaled.bits)) {
      DIB_Free(scaled.header, scaled.bits);
      scaled = {};
    }
  }
  // `source` may point into either picture, so both can go only after the zoom is finished.
  DIB_Free(owned.header, owned.bits);
  DIB_Free(full.header, full.bits);
  // On a palette display the preview is replaced by a reduced copy; if that copy cannot be made,
  // the 24-bit picture stays.
  if (scaled.header && DisplayBitDepth() <= 8) {
    DibImage reduced = CubeCopy(scaled.header, scaled.bits);
    if (reduced.header) {
      DIB_Free(scaled.header, scaled.bits);
      scaled = reduced;
    }
  }
  // Null when a step failed, which makes BuildPreview disable OK.
  s->previewHeader = scaled.header;
  s->previewBits = scaled.bits;
}

void BuildPreview(HWND dialog, WallpaperSettings* s) {
  ReportProgress(s->control, PROGRESS_OP_CREATEIMAGE, PROGRESS_BEGIN);
  RECT client{};
  GetClientRect(s->previewWindow, &client);
  const double sx = static_cast<double>(client.right) / ScreenWidth();
  const double sy = static_cast<double>(client.bottom) / ScreenHeight();
  DibImage made{};
  MakeTemporaryFile(dialog, s, &made);
  // A change of kind makes the old preview useless even if the new kind's file already exists. A
  // change of mode or position passes this test and only sends the existing picture again.
  if (s->previewHeader && s->previewKind != s->imageKind) FreePreviewPicture(s);
  if (!s->previewHeader)
    MakePreviewPicture(dialog, s, made, sx, sy);
  else
    DIB_Free(made.header, made.bits);
  ReportProgress(s->control, PROGRESS_OP_CREATEIMAGE, PROGRESS_END);
  // OK works from the temporary file, so it is offered only when that file has led to a preview.
  EnableWindow(GetDlgItem(dialog, IDOK), s->previewHeader != nullptr);
  SetCursor(LoadCursorA(nullptr, IDC_ARROW));
  if (!s->previewHeader) {
    InvalidateRect(s->previewWindow, nullptr, TRUE);
    return;
  }
  // The position goes over twice: scaled to preview pixels for drawing, and as entered, because an
  // entered 0 means centred and a small value could be scaled down to 0. With a 153-pixel preview
  // of a 1920 screen, x = 10 becomes 0.
  PreviewPictureParam p{s->control,
                        s->mode,
                        s->alignment,
                        static_cast<INT>(s->x * sx),
                        static_cast<INT>(s->y * sy),
                        s->x,
                        s->y,
                        &s->previewHeader,
                        &s->previewBits,
                        reinterpret_cast<HPALETTE>(kqSendMsg(s->control, OVM_GETPALETTE, 0, 0))};
  // SendMessageA returns only after the window has handled the message, so the parameter may live
  // on the stack. The addresses inside it point into the record and stay valid after the call.
  SendMessageA(s->previewWindow, WM_USER, 0, reinterpret_cast<LPARAM>(&p));
}

// ---- the controls -------------------------------------------------------------------------

void EnableForMode(HWND dialog, const WallpaperSettings* s) {
  const int aligned[] = {kAlignCombo};
  const int placed[] = {kXLabel, kXEdit, kYLabel, kYEdit, kXUpDown, kYUpDown};
  // Each control is looked up first, since the smaller template does not have all of them.
  for (int id : aligned)
    if (HWND w = GetDlgItem(dialog, id)) EnableWindow(w, s->mode == WALLPAPER_ALIGNED);
  for (int id : placed)
    if (HWND w = GetDlgItem(dialog, id)) EnableWindow(w, s->mode == WALLPAPER_POSITION);
}

void CheckMode(HWND dialog, const WallpaperSettings* s) {
  // The smaller template has no radios after stretch.
  const int last = GetDlgItem(dialog, kPosition) ? kPosition : kStretch;
  const bool known = s->mode >= 0 && s->mode < static_cast<int>(std::size(kRadioOfMode));
  // A mode outside the table passes 0, which lies outside the range and leaves every radio
  // unchecked.
  CheckRadioButton(dialog, kTile, last, known ? kRadioOfMode[s->mode] : 0);
}

// Setting the same timer again restarts its delay, so a run of quick changes, such as typing a
// number, leads to one rebuild 200 ms after the last of them.
void StartRebuild(HWND dialog) { SetTimer(dialog, kRebuildTimer, kRebuildDelay, nullptr); }

// A registry value read as decimal text of at most 20 bytes; 0 when absent or not a number.
int ReadDesktopNumber(HKEY key, LPCSTR name, bool* present = nullptr) {
  char text[21] = {};
  // One byte less than the buffer, because a registry string need not be stored with its
  // terminating null; it is added below.
  DWORD type = 0, size = 20;
  const bool read = RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(text),
                                     &size) == ERROR_SUCCESS;
  if (present) *present = read && size > 0;
  if (!read) return 0;
  text[std::min<DWORD>(size, 20)] = 0;
  return static_cast<int>(std::clamp(strtol(text, nullptr, 10), -0x7FFFFFFFL, 0x7FFFFFFFL));
}

void ReadDesktopValues(WallpaperSettings* s) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, kDesktopKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return;
  bool styleThere = false;
  const int style = ReadDesktopNumber(key, "WallpaperStyle", &styleThere);
  s->styleValueExists = styleThere ? 1 : 0;
  s->mode = ReadDesktopNumber(key, "TileWallpaper");
  s->x = ReadDesktopNumber(key, "WallpaperOriginX");
  s->y = ReadDesktopNumber(key, "WallpaperOriginY");
  RegCloseKey(key);
  // The style counts only when the wallpaper is not tiled: a tile value of 0 with style 2 becomes
  // WALLPAPER_STRETCH.
  if (style != 0 && s->mode == WALLPAPER_CENTER) s->mode = style;
  // A centred wallpaper with an origin is a placed one. An aligned wallpaper also comes back this
  // way, since only its computed origin is stored.
  if (s->mode == WALLPAPER_CENTER && (s->x != 0 || s->y != 0)) s->mode = WALLPAPER_POSITION;
}

bool ItemFileExists(HWND control, int index) {
  if (index < 0) return false;
  auto* item = reinterpret_cast<OverviewItem*>(kqSendMsg(control, OVM_GETITEMRECORD, index, 0));
  return item && item->path && kqFileExist(item->path) == 1;
}

void InitDialog(HWND dialog, WallpaperSettings* s) {
  // Setting the edit fields below sends EN_CHANGE, which OnCommand must ignore until the fields
  // are complete.
  s->updating = 1;
  s->styleValueExists = 0;
  // The record outlives the dialog, so pointers from an earlier run are cleared before anything
  // tests them.
  s->collageFile = s->imageFile = nullptr;
  s->previewHeader = nullptr;
  s->previewBits = nullptr;
  s->previewWindow = nullptr;
  s->targetItem = 0;
  kqLayoutWindow(dialog, GetParent(dialog), KQLAYOUT_HCENTER | KQLAYOUT_VCENTER, 0);
  HWND monitor = GetDlgItem(dialog, kMonitor);
  if (HBITMAP picture = LoadBitmapA(ThumbgridModule(), MAKEINTRESOURCEA(kMonitor))) {
    BITMAP bm{};
    GetObjectA(picture, sizeof bm, &bm);
    // The control takes the bitmap's exact size, because the place of the preview window is given
    // in that bitmap's pixels.
    SetWindowPos(monitor, nullptr, 0, 0, bm.bmWidth, bm.bmHeight,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    SendMessageA(monitor, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(picture));
  }
  const RECT place = PreviewPlace();
  // A child of the monitor picture, so its coordinates count from the picture's corner and it
  // moves along with it.
  s->previewWindow =
      CreateWindowExA(0, OVPREVIEW_CLASS, "", WS_CHILD | WS_VISIBLE, place.left, place.top,
                      place.right - place.left, place.bottom - place.top, monitor,
                      reinterpret_cast<HMENU>(kMonitor), ThumbgridModule(), nullptr);
  ReadDesktopValues(s);
  const bool full = GetDlgItem(dialog, kPosition) != nullptr;
  // The smaller form offers only centre, tile and stretch, so any other stored mode falls back to
  // centre.
  if (!full && (s->mode < WALLPAPER_CENTER || s->mode > WALLPAPER_STRETCH))
    s->mode = WALLPAPER_CENTER;
  s->targetItem = static_cast<int>(kqSendMsg(s->control, OVM_GETTARGETITEM, 0, 0));
  // Without a file there is no real picture to show, so its radio is disabled and the collage is
  // forced, whatever the record held from before.
  if (!ItemFileExists(s->control, s->targetItem)) {
    EnableWindow(GetDlgItem(dialog, kRealPicture), FALSE);
    s->imageKind = 0;
  }
  CheckRadioButton(dialog, kCollage, kRealPicture, s->imageKind == 1 ? kRealPicture : kCollage);
  if (HWND upDown = GetDlgItem(dialog, kXUpDown))
    SendMessageA(upDown, UDM_SETRANGE32, 0, ScreenWidth());
  if (HWND upDown = GetDlgItem(dialog, kYUpDown))
    SendMessageA(upDown, UDM_SETRANGE32, 0, ScreenHeight());
  if (GetDlgItem(dialog, kXEdit)) SetDlgItemInt(dialog, kXEdit, s->x, TRUE);
  if (GetDlgItem(dialog, kYEdit)) SetDlgItemInt(dialog, kYEdit, s->y, TRUE);
  // Aligned to the centre is the same as centred, so the simpler mode is shown.
  if (s->mode == WALLPAPER_ALIGNED && s->alignment == 5) s->mode = WALLPAPER_CENTER;
  CheckMode(dialog, s);
  if (HWND combo = GetDlgItem(dialog, kAlignCombo)) {
    for (const char* text : kAlignTexts)
      SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
    // Only the first three values are searched. Anything else, 10 included, becomes 10, so the
    // second search always finds an entry.
    const UINT* at = std::find(kAlignValues, kAlignValues + 3, s->alignment);
    if (at == kAlignValues + 3) s->alignment = 10;
    SendMessageA(combo, CB_SETCURSEL,
                 std::find(kAlignValues, kAlignValues + 4, s->alignment) - kAlignValues, 0);
  }
  EnableForMode(dialog, s);
  s->updating = 0;
  BuildPreview(dialog, s);
  const int last = full ? kPosition : kStretch;
  // The focus goes to the checked radio, and WM_INITDIALOG returns FALSE so that it stays there.
  for (int id = kTile; id <= last; ++id)
    if (IsDlgButtonChecked(dialog, id) == BST_CHECKED) SetFocus(GetDlgItem(dialog, id));
}

// ---- OK -----------------------------------------------------------------------------------

std::string WallpaperPath() {
  char folder[MAX_PATH] = {}, name[MAX_PATH] = {};
  GetWindowsDirectoryA(folder, sizeof folder);
  // The file name comes from string 2 of the program itself, not of this module.
  LoadStringA(GetModuleHandleA(nullptr), 2, name, sizeof name);
  return std::string(folder) + "\\" + name;
}

// Replaces the wallpaper file with the picture as a bitmap file; false with the error set.
bool ReplaceWallpaperFile(HWND dialog, const std::string& path, const DibImage& picture) {
  return WriteFileReplacing(path.c_str(), [&](MemFile* file) {
           return WriteBitmap(dialog, file, picture) ? 1 : 0;
         }) > 0;
}

void SetText(HKEY key, LPCSTR name, const std::string& value) {
  // The length counts the terminating null, as REG_SZ requires.
  RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                 static_cast<DWORD>(value.size() + 1));
}

void WriteDesktopValues(HKEY key, const WallpaperSettings* s, int w, int h) {
  const std::string mode = std::to_string(s->mode);
  if (s->mode >= WALLPAPER_CENTER && s->mode <= WALLPAPER_STRETCH) {
    // Without a WallpaperStyle value the tile value carries the mode itself, 0, 1 or 2. With one,
    // stretch is tile 0 and style 2, tile is 1 and 0, and centre is 0 and 0, which
    // ReadDesktopValues turns back into the same modes.
    if (!s->styleValueExists) {
      SetText(key, "TileWallpaper", mode);
    } else if (s->mode == WALLPAPER_STRETCH) {
      SetText(key, "TileWallpaper", "0");
      SetText(key, "WallpaperStyle", mode);
    } else {
      SetText(key, "TileWallpaper", mode);
      SetText(key, "WallpaperStyle", "0");
    }
    SetText(key, "WallpaperOriginX", "");
    SetText(key, "WallpaperOriginY", "");
  } else if (s->mode == WALLPAPER_ALIGNED || s->mode == WALLPAPER_POSITION) {
    int left = s->x, top = s->y;
    if (s->mode == WALLPAPER_ALIGNED) {
      const int sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
      // The alignment becomes a fixed origin for this screen and picture. An 800 x 600 picture on
      // 1920 x 1080 with alignment 9 gets left (1920 - 800) / 2 = 560 and top 1080 - 600 = 480.
      // Without a bit for a direction the origin is 0.
      left = s->alignment & 1 ? (sw - w) / 2 : s->alignment & 2 ? sw - w : 0;
      top = s->alignment & 4 ? (sh - h) / 2 : s->alignment & 8 ? sh - h : 0;
    }
    SetText(key, "TileWallpaper", "0");
    SetText(key, "WallpaperOriginX", std::to_string(left));
    SetText(key, "WallpaperOriginY", std::to_string(top));
  }
}

// Writes the wallpaper file first; the dialog and its temporary files stay on any failure.
void OnOk(HWND dialog, WallpaperSettings* s) {
  // Reads the full picture from the temporary file, as the one in memory is only the reduced
  // preview.
  DibImage picture = ReadPictureFile(dialog, s->imageKind == 1 ? s->imageFile : s->collageFile);
  if (!picture.header) return;
  const std::string path = WallpaperPath();
  const bool written = ReplaceWallpaperFile(dialog, path, picture);
  // Taken at once, because the calls that follow could change the thread's last error before it is
  // shown.
  const DWORD error = GetLastError();
  // The size is needed after the picture is freed, to compute an aligned origin.
  const int w = picture.header->biWidth, h = abs(picture.header->biHeight);
  DIB_Free(picture.header, picture.bits);
  if (!written) {
    const std::string title = "書き込みエラー: " + path;
    kqErrorMessageBox(dialog, error, title.c_str(), MB_OK | MB_ICONSTOP, nullptr);
    return;
  }
  HKEY key = nullptr;
  if (RegCreateKeyExA(HKEY_CURRENT_USER, kDesktopKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                      nullptr) != ERROR_SUCCESS) {
    EndDialog(dialog, IDOK);
    return;
  }
  // Written before the system is told, because it takes the placement from these values when the
  // wallpaper is set.
  WriteDesktopValues(key, s, w, h);
  SetText(key, "Wallpaper", path);
  RegCloseKey(key);
  if (!SystemParametersInfoA(SPI_SETDESKWALLPAPER, 0, const_cast<char*>(path.c_str()),
                             SPIF_SENDWININICHANGE)) {
    kqErrorMessageBox(dialog, GetLastError(), nullptr, MB_OK | MB_ICONSTOP, nullptr);
    return;
  }
  // Freed names and pictures are set to null, so OnDestroy finds nothing left when EndDialog
  // brings the dialog down.
  DeleteTemporary(&s->collageFile);
  DeleteTemporary(&s->imageFile);
  FreePreviewPicture(s);
  EndDialog(dialog, IDOK);
}

void OnCommand(HWND dialog, WallpaperSettings* s, int id, int code) {
  if (id >= kTile && id <= kPosition) {
    const int mode = kModeOfRadio[id - kTile];
    // Clicking the radio that is already active does not cause a rebuild.
    if (code != BN_CLICKED || mode == s->mode) return;
    s->mode = mode;
    CheckMode(dialog, s);
    EnableForMode(dialog, s);
    StartRebuild(dialog);
  } else if (id == kAlignCombo) {
    const LRESULT at = SendDlgItemMessageA(dialog, kAlignCombo, CB_GETCURSEL, 0, 0);
    if (at < 0 || at >= 4 || kAlignValues[at] == s->alignment) return;
    s->alignment = kAlignValues[at];
    // The choice is stored in any case but rebuilds the preview only while the aligned mode uses
    // it.
    if (s->mode == WALLPAPER_ALIGNED) StartRebuild(dialog);
  } else if ((id == kXEdit || id == kYEdit) && code == EN_CHANGE && !s->updating) {
    // Nine characters at most, so the number fits an int without overflow.
    char text[10] = {};
    GetDlgItemTextA(dialog, id, text, sizeof text);
    const int value = static_cast<int>(strtol(text, nullptr, 10));
    int* field = id == kXEdit ? &s->x : &s->y;
    if (value == *field) return;
    *field = value;
    if (s->mode == WALLPAPER_POSITION) StartRebuild(dialog);
  } else if ((id == kCollage || id == kRealPicture) && code == BN_CLICKED) {
    const int kind = id == kRealPicture ? 1 : 0;
    if (kind == s->imageKind) return;
    s->imageKind = kind;
    StartRebuild(dialog);
  } else if (id == IDOK) {
    OnOk(dialog, s);
  } else if (id == IDCANCEL) {
    EndDialog(dialog, IDCANCEL);
  }
}

void OnDestroy(HWND dialog, WallpaperSettings* s) {
  // Stopped first, so no tick can rebuild the preview while its parts are being freed.
  KillTimer(dialog, kRebuildTimer);
  DeleteTemporary(&s->collageFile);
  DeleteTemporary(&s->imageFile);
  FreePreviewPicture(s);
  // A static control does not delete a bitmap it was given. Setting a null image returns the old
  // one, which is then deleted here.
  if (HWND monitor = GetDlgItem(dialog, kMonitor))
    if (auto old = reinterpret_cast<HBITMAP>(SendMessageA(monitor, STM_SETIMAGE, IMAGE_BITMAP, 0)))
      DeleteObject(old);
}

}  // namespace

PF_EXTERN_C PF_API INT_PTR CALLBACK kqImageOverView_WallpaperDlg(HWND dialog, UINT message,
                                                                 WPARAM wp, LPARAM lp) try {
  if (ForwardWheel(dialog, message, wp, lp)) return TRUE;
  if (message == WM_INITDIALOG) {
    // Stored before InitDialog, whose calls already send messages to this procedure that need the
    // record.
    SetWindowLongPtrA(dialog, GWLP_USERDATA, lp);
    InitDialog(dialog, reinterpret_cast<WallpaperSettings*>(lp));
    return FALSE;
  }
  WallpaperSettings* s = RecordOf(dialog);
  if (!s) return FALSE;
  switch (message) {
    case WM_COMMAND:
      OnCommand(dialog, s, LOWORD(wp), HIWORD(wp));
      return TRUE;
    case WM_TIMER:
      if (wp != kRebuildTimer) return FALSE;
      // Windows timers repeat, so it is stopped here to make each start lead to a single rebuild.
      KillTimer(dialog, kRebuildTimer);
      BuildPreview(dialog, s);
      return TRUE;
    case WM_DESTROY:
      OnDestroy(dialog, s);
      return FALSE;
    default:
      return FALSE;
  }
}
PF_BOUNDARY(FALSE)
