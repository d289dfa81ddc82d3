// The designed button panel (class kqAlbumShelfMenu): a background, nine buttons with their
// faces and a balloon title, all pictures and layout strings of a design-set library.
#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "basekit.h"
#include "formatrouter.h"
#include "palettekit.h"
#include "pixops.h"
#include "shelf.h"
#include "uikit.h"

namespace {

// Draws a skinned button panel and turns mouse input into commands for its owner. PSM_SETDESIGNSET
// stores a library path and reads the rectangles and points; the pictures follow when Prepare
// builds the composition buffer. Input handlers change hoverId, pressedId and titleShown and ask
// for a repaint, and Compose then redraws the buffer if that state differs from what it last drew.
// Per-window state hangs off the window's extra data, while the tip delay is shared by the
// process. Compose can draw nothing until Prepare has made the buffer.
constexpr int kRectCount = 51;
constexpr int kPictureCount = 46;
constexpr int kTipTimer = 1;
constexpr int kDefaultTipDelay = 300;

// Face ids are sums: +0x100 is the highlighted face and +0x400 the off face, so button 5 has 5,
// 0x105, 0x405 and 0x505. +0x800 is the title text, 0x1000, 0x1010 and 0x1020 are balloons, and
// +0x200 on a balloon gives its mask. LoadPictures sorts a copy, so the order here is free.
constexpr int kPictureIds[kPictureCount] = {
    0x1010, 0x1000, 0x1020, 0x1210, 0x1200, 0x1220, 16,    1,     2,     3,     4,     5,
    0x405,  6,      0x406,  7,      0x407,  8,      0x408, 41,    42,    0x101, 0x102, 0x103,
    0x104,  0x105,  0x505,  0x106,  0x506,  0x107,  0x507, 0x108, 0x508, 0x129, 0x12A, 0x810,
    0x801,  0x802,  0x803,  0x804,  0x805,  0x806,  0x807, 0x808, 0x829, 0x82A};
constexpr int kRectIds[kRectCount] = {
    16,     1,      2,      3,      4,      5,      0x405,  6,      0x406,  7,      0x407,
    8,      0x408,  41,     42,     0x101,  0x102,  0x103,  0x104,  0x105,  0x505,  0x106,
    0x506,  0x107,  0x507,  0x108,  0x508,  0x129,  0x12A,  0x1010, 0x1001, 0x1002, 0x1003,
    0x1004, 0x1005, 0x1006, 0x1007, 0x1008, 0x1029, 0x102A, 0x810,  0x801,  0x802,  0x803,
    0x804,  0x805,  0x806,  0x807,  0x808,  0x829,  0x82A};
// Hit-test order: the buttons, then the background as the catch-all.
constexpr int kHitOrder[] = {1, 3, 4, 5, 6, 7, 8, 41, 42, 16};
// Id 2 is missing here and in the hit order because it is no button of its own: FaceOf shows it in
// place of 1 for album type 1.
constexpr int kDrawOrder[] = {1, 3, 4, 5, 6, 7, 8, 41, 42};

// Used for one timer start only: MouseMove puts the default back right after SetTimer.
int g_tipDelay = kDefaultTipDelay;

// WM_CREATE sets just the cursors and drawnHover, so the other fields have to start as zero. The
// drawn fields are a snapshot of the state at the last composition; a new field that changes the
// look needs a drawn twin, or SameAsDrawn will suppress its redraw.
struct ShelfPanelData {
  int albumType;
  HMODULE library;
  int bits;
  HPALETTE palette;
  int paletteMode;
  DibImage buffer;  // the composition, design size: 8 bits in palette mode, else 24
  int designWidth, designHeight;
  int rectCount;
  int rectIds[kRectCount];
  RECT rects[kRectCount];
  POINT points[kRectCount];
  int pictureCount;
  int pictureIds[kPictureCount];
  DibImage pictures[kPictureCount];
  char libraryPath[264];
  int active;
  int hoverId;
  int pressedId;
  WORD titleShown;
  WORD noSelection;
  int drawnHover, drawnPressed, drawnType;
  WORD drawnTitle, drawnNoSelection;
  int drawnOver;
  HCURSOR arrowCursor, handCursor;
};

// Null until WM_CREATE has stored the pointer and again after Destroy. The window class must
// reserve extra bytes for one pointer.
ShelfPanelData* Data(HWND window) {
  return reinterpret_cast<ShelfPanelData*>(GetWindowLongPtrA(window, 0));
}

// The header marks ownership. Clearing the struct makes a second call harmless.
void FreeImage(DibImage& image) {
  if (image.header) DIB_Free(image.header, image.bits);
  image = DibImage{};
}

// Walks all slots, since failed reads leave gaps. The zero count makes Find miss and lets
// LoadPictures read again.
void FreePictures(ShelfPanelData* d) {
  for (DibImage& picture : d->pictures) FreeImage(picture);
  d->pictureCount = 0;
}

void ReleaseLibrary(ShelfPanelData* d) {
  if (d->library) FreeLibrary(d->library);
  d->library = nullptr;
}

// Loads on demand, so the library may be released after each batch of reads and comes back at the
// next one.
bool EnsureLibrary(ShelfPanelData* d) {
  if (!d->library && d->libraryPath[0]) d->library = LoadLibraryA(d->libraryPath);
  return d->library != nullptr;
}

// A picture of the library: the RCDATA resource read through a memory file, 24 bits.
bool ReadPicture(ShelfPanelData* d, int id, DibImage* out) {
  *out = DibImage{};
  if (!EnsureLibrary(d)) return false;
  HRSRC resource = FindResourceA(d->library, MAKEINTRESOURCEA(id), RT_RCDATA);
  if (!resource) return false;
  // Resource memory belongs to the module and is not freed here, but it is valid only while the
  // library stays loaded.
  void* bytes = LockResource(LoadResource(d->library, resource));
  const DWORD size = SizeofResource(d->library, resource);
  MemFile* file = bytes ? kqAllocFileMem(MEMFILE_BUFFER, &bytes, size) : nullptr;
  if (!file) return false;
  const int type = DIB_GetImageType(file, nullptr);
  // Finding the type may have moved the file position, and decoding has to begin at the first
  // byte.
  kqSetFilePosMem(file, 0);
  const bool ok = type > 0 && DIB_ReadFile(nullptr, file, type, 0, DIBALLOC_FORCE24, nullptr,
                                           nullptr, &out->header, &out->bits) > 0;
  kqFreeFileMem(file);
  if (!ok) *out = DibImage{};
  return ok;
}

// Parses a string resource into count numbers. The library must already be loaded. On false the
// values are left unset, so callers use them only after true; numbers the parser does not write
// come out as 0.
bool ReadNumbers(ShelfPanelData* d, UINT id, int count, int* values) {
  char text[256];
  if (LoadStringA(d->library, id, text, sizeof text) <= 0) return false;
  std::fill(values, values + count, 0);
  kqCharToLong(text, count, values);
  return true;
}

// Rectangle of an id: its hit-area string (id + 0x4000), else its plain string.
bool ReadRect(ShelfPanelData* d, int id, RECT* out) {
  *out = RECT{};
  if (!EnsureLibrary(d)) return false;
  // Drops the mask bit 0x200 and the hit-area bit 0x4000, so mask 0x1210 shares the strings of
  // balloon 0x1010. Id 1 is looked up as string 0x4001 first, then as string 1.
  const UINT plain = static_cast<UINT>(id) & ~0x4200u;
  int v[4];
  if (ReadNumbers(d, plain + 0x4000, 4, v) || ReadNumbers(d, plain, 4, v))
    *out = RECT{v[0], v[1], v[2], v[3]};
  // True means the library could be loaded; an id without strings still succeeds, with an empty
  // rectangle.
  return true;
}

// The point is the first two numbers of the plain string, that is its left and top. The hit-area
// string is not consulted, so a hit area can differ from where the picture is drawn.
bool ReadPoint(ShelfPanelData* d, int id, POINT* out) {
  *out = POINT{};
  if (!EnsureLibrary(d)) return false;
  int v[2];
  if (ReadNumbers(d, static_cast<UINT>(id) & ~0x200u, 2, v)) *out = POINT{v[0], v[1]};
  return true;
}

// Binary search, so the ids must be ascending. A count of 0 gives -1, which is how an unloaded
// table answers.
int Find(const int* ids, int count, int id) {
  const int* end = ids + count;
  const int* at = std::lower_bound(ids, end, id);
  return at != end && *at == id ? static_cast<int>(at - ids) : -1;
}

// Uses the table once LoadRects has filled it and reads the library directly before that. An id
// outside the table returns false and leaves the output untouched.
bool GetRect(ShelfPanelData* d, int id, RECT* out) {
  if (!d->rectCount) return ReadRect(d, id, out);
  const int at = Find(d->rectIds, d->rectCount, id & ~0x200);
  if (at < 0) return false;
  *out = d->rects[at];
  return true;
}

bool GetPoint(ShelfPanelData* d, int id, POINT* out) {
  if (!d->rectCount) return ReadPoint(d, id, out);
  const int at = Find(d->rectIds, d->rectCount, id & ~0x200);
  if (at < 0) return false;
  *out = d->points[at];
  return true;
}

const DibImage* GetPicture(ShelfPanelData* d, int id) {
  const int at = Find(d->pictureIds, d->pictureCount, id);
  return at >= 0 && d->pictures[at].header ? &d->pictures[at] : nullptr;
}

// Reads through ReadRect and ReadPoint, not through the table getters, and sets rectCount last so
// that the table counts as loaded only when it is complete.
void LoadRects(ShelfPanelData* d) {
  std::copy(kRectIds, kRectIds + kRectCount, d->rectIds);
  std::sort(d->rectIds, d->rectIds + kRectCount);
  for (int i = 0; i < kRectCount; ++i) {
    ReadRect(d, d->rectIds[i], &d->rects[i]);
    ReadPoint(d, d->rectIds[i], &d->points[i]);
  }
  d->rectCount = kRectCount;
}

// A picture as read, replaced by its 8-bit copy in the display's 216 colours (the colour cube
// with error diffusion, white first as in the shared palette); dropped when that fails.
void ReduceTo216(DibImage& picture) {
  BITMAPINFOHEADER shape{};
  DibImage reduced{};
  RGBQUAD table[256] = {};
  bool ok = DIB_GetHeader(picture.header, &shape) != 0;
  if (ok) {
    shape.biHeight = std::abs(shape.biHeight);  // bottom-up, as the buffer
    shape.biBitCount = 8;
    shape.biCompression = BI_RGB;
    // Zero lets the sizes follow from the new format; zero used colours means the full 256-entry
    // table for 8 bits.
    shape.biSizeImage = shape.biClrUsed = shape.biClrImportant = 0;
    ok = DIB_Alloc(&shape, 0, &reduced.header, &reduced.bits) > 0;
  }
  ok = ok && DIB_Quantizer(picture.header, picture.bits, QUANTIZE_CUBE_FS, 216, 8, table,
                           reduced.bits) > 0;
  int count = 0, entrySize = 0;
  BYTE* colours = ok ? DIB_GetColorTable(reduced.header, &count, &entrySize) : nullptr;
  // The quantizer's table has four-byte entries, so it is copied only into a colour table of the
  // same entry size and no further than the shorter of the two.
  if (colours && entrySize == 4) std::memcpy(colours, table, std::min(count, 256) * 4u);
  FreeImage(picture);
  if (colours && entrySize == 4)
    picture = reduced;
  else
    FreeImage(reduced);
}

// Does nothing while a set is loaded. paletteMode must be settled first, because it decides
// whether pictures stay at 24 bits or are reduced to 8. A picture that fails keeps a null header
// and is skipped when drawing.
void LoadPictures(ShelfPanelData* d) {
  if (d->pictureCount) return;
  std::copy(kPictureIds, kPictureIds + kPictureCount, d->pictureIds);
  std::sort(d->pictureIds, d->pictureIds + kPictureCount);
  for (int i = 0; i < kPictureCount; ++i) {
    ReadPicture(d, d->pictureIds[i], &d->pictures[i]);
    if (d->paletteMode && d->pictures[i].header) ReduceTo216(d->pictures[i]);
  }
  d->pictureCount = kPictureCount;
}

// ---- Composition -----------------------------------------------------------------------------

int Stride(const BITMAPINFOHEADER* h) { return (h->biWidth * h->biBitCount + 31) / 32 * 4; }

// Turns a row counted from the top into its memory address. A positive height means bottom-up
// storage: with height 100, row 0 lies at index 99. Stride rounds to four bytes, so 5 pixels of 24
// bits take 16 bytes, not 15.
BYTE* Row(const DibImage& image, int y) {
  const BITMAPINFOHEADER* h = image.header;
  const int height = std::abs(h->biHeight);
  return image.bits + static_cast<size_t>(h->biHeight > 0 ? height - 1 - y : y) * Stride(h);
}

// Copies a 24-bit picture to (x, y) of the buffer, clipped; with a mask of the same size only
// where the mask is not black.
void Blit(const DibImage& target, const DibImage& picture, int x, int y, const DibImage* mask) {
  const int tw = target.header->biWidth, th = std::abs(target.header->biHeight);
  const int pw = picture.header->biWidth, ph = std::abs(picture.header->biHeight);
  // Starting at -y skips the rows above the target: at y = -3 the first row copied is 3, which
  // lands on target row 0. Columns are clipped the same way.
  for (int row = std::max(0, -y); row < ph && y + row < th; ++row) {
    const BYTE* from = Row(picture, row);
    const BYTE* keep = mask ? Row(*mask, row) : nullptr;
    BYTE* to = Row(target, y + row);
    for (int col = std::max(0, -x); col < pw && x + col < tw; ++col) {
      // Pixels beyond a smaller mask count as black and keep the target; the size check has to
      // come before the mask bytes are read.
      if (keep && (col >= mask->header->biWidth || row >= std::abs(mask->header->biHeight) ||
                   !(keep[col * 3] | keep[col * 3 + 1] | keep[col * 3 + 2])))
        continue;
      std::memcpy(to + (x + col) * 3, from + col * 3, 3);
    }
  }
}

bool MouseOver(HWND window, ShelfPanelData* d, int id);

// The first match wins, so overlapping areas go to the earlier id in kHitOrder. Right and bottom
// edges are inside, unlike with PtInRect: an area from 10 to 20 still hits at 20. Returns 0
// outside all areas.
int HitTest(ShelfPanelData* d, POINT p) {
  for (int id : kHitOrder) {
    RECT r;
    if (GetRect(d, id, &r) && p.x >= r.left && p.x <= r.right && p.y >= r.top && p.y <= r.bottom)
      return id;
  }
  return 0;
}

// Asks for the live cursor position, which may be newer than the message being handled.
bool MouseOver(HWND window, ShelfPanelData* d, int id) {
  POINT p;
  GetCursorPos(&p);
  ScreenToClient(window, &p);
  return HitTest(d, p) == id;
}

void RefreshSelection(HWND window, ShelfPanelData* d) {
  d->noSelection = kqSendOwner(window, PSM_GETSELALBUM, 0, 0) == 0;
}

// While a button is held, hoverId is ignored and what counts is whether the cursor is still over
// that button. noSelection is compared as stored, so RefreshSelection should run first where the
// owner's selection may have changed.
bool SameAsDrawn(HWND window, ShelfPanelData* d) {
  if (d->albumType != d->drawnType || d->titleShown != d->drawnTitle ||
      d->noSelection != d->drawnNoSelection)
    return false;
  if (!d->pressedId) return d->hoverId == d->drawnHover && d->drawnPressed == 0;
  return d->pressedId == d->drawnPressed && MouseOver(window, d, d->pressedId) == !!d->drawnOver;
}

// A picture at its point of the buffer; with a mask only where the mask is not black. In palette
// mode the 8-bit pictures are copied by index, with rows counted from the buffer's bottom.
void DrawPicture(ShelfPanelData* d, int id, POINT at, const DibImage* mask = nullptr) {
  const DibImage* picture = GetPicture(d, id);
  if (!picture) return;
  if (!d->paletteMode) {
    Blit(d->buffer, *picture, at.x, at.y, mask);
    return;
  }
  // Converts the top position into one counted from the bottom: a picture 40 high at y = 10 in a
  // buffer 300 high starts at row 250.
  const int row =
      std::abs(d->buffer.header->biHeight) - std::abs(picture->header->biHeight) - at.y;
  const DWORD black = 0;  // blue, green, red of the mask's colours that keep the buffer
  DIB_MaskBitBlt(at.x, row, 0, 0, d->buffer.header, d->buffer.bits, picture->header,
                 picture->bits, mask ? 1 : 0, mask ? &black : nullptr,
                 mask ? mask->header : nullptr, mask ? mask->bits : nullptr);
}

// The face of a button for the current state.
int FaceOf(ShelfPanelData* d, int button, int current, bool heldOver) {
  // Album type 1 swaps button 1 to face 2, so its highlighted face becomes 0x102.
  int face = button == 1 && d->albumType == 1 ? 2 : button;
  // A button loses its highlight while it is held with the cursor over it, which gives the pressed
  // look; dragging off brings the highlight back.
  if (button == current && !(button == d->pressedId && heldOver)) face += 0x100;
  // Buttons 5 and 6 need a selected album. 7 sets type 0 and 8 sets type 1, so the off face goes
  // to the one whose type is not in force. This changes the picture only.
  const bool off = ((button == 5 || button == 6) && d->noSelection) ||
                   (button == 7 && d->albumType == 1) || (button == 8 && d->albumType == 0);
  if (off) face += 0x400;
  return face;
}

// Brings the buffer up to the current state and returns true even when nothing had to be redrawn;
// false means there is no buffer. The selection is refreshed before the comparison because it
// takes part in it.
bool Compose(HWND window, ShelfPanelData* d) {
  if (!d->buffer.header) return false;
  RefreshSelection(window, d);
  if (SameAsDrawn(window, d)) return true;
  const bool heldOver = d->pressedId && MouseOver(window, d, d->pressedId);
  DrawPicture(d, 16, POINT{0, 0});
  const int current = d->pressedId ? d->pressedId : d->hoverId;
  // Nine buttons plus one possible repeat; adding to kDrawOrder means enlarging this array.
  int order[10];
  int count = 0;
  for (int id : kDrawOrder) order[count++] = id;
  // 41 and 42 are drawn once more at the end when highlighted, so that the neighbour drawn later
  // cannot cover them: for 41 the order ends 41, 42, 41.
  if ((current == 41 || current == 42) && !(current == d->pressedId && heldOver))
    order[count++] = current;
  for (int i = 0; i < count; ++i) {
    const int face = FaceOf(d, order[i], current, heldOver);
    POINT at;
    if (GetPoint(d, face, &at)) DrawPicture(d, face, at);
  }
  if (current && d->titleShown) {
    // The high digit picks the balloon: 1 to 8 give 0x1000, the background 16 (0x10) gives 0x1010,
    // and 41 and 42 (0x29, 0x2A) give 0x1020.
    const int title = (current & 0xF0) + 0x1000;
    POINT at, offset;
    const DibImage* mask = GetPicture(d, title + 0x200);
    // Each id has its own balloon position, though several share a picture. Without a mask neither
    // balloon nor text is drawn. The text's point is relative to the balloon's corner.
    if (GetPoint(d, current + 0x1000, &at) && mask) {
      DrawPicture(d, title, at, mask);
      if (GetPoint(d, current + 0x800, &offset))
        DrawPicture(d, current + 0x800, POINT{at.x + offset.x, at.y + offset.y});
    }
  }
  d->drawnHover = d->hoverId;
  d->drawnPressed = d->pressedId;
  d->drawnType = d->albumType;
  d->drawnTitle = d->titleShown;
  d->drawnNoSelection = d->noSelection;
  d->drawnOver = heldOver;
  return true;
}

void FreeBuffers(ShelfPanelData* d) { FreeImage(d->buffer); }

// Makes buffer and pictures fit the depth of the given DC, or of the screen when there is none. It
// returns early if both the depth and the buffer still stand.
void Prepare(HWND window, ShelfPanelData* d, HDC dc) {
  HDC screen = dc ? nullptr : GetDC(nullptr);
  int depth = GetDeviceCaps(dc ? dc : screen, BITSPIXEL);
  if (screen) ReleaseDC(nullptr, screen);
  // Depths above 8 share one 24-bit form, so going from 16 to 32 bits rebuilds nothing.
  if (depth > 8) depth = 24;
  if (depth != d->bits) {
    FreeBuffers(d);
    FreePictures(d);
  }
  if (depth == d->bits && d->buffer.header) return;
  d->bits = depth;
  d->paletteMode = depth <= 8;
  if (!d->libraryPath[0] || d->designWidth <= 0 || d->designHeight <= 0) return;
  LoadPictures(d);
  // The decoded pictures no longer need the module.
  ReleaseLibrary(d);
  // Palette mode composes palette indices in an 8-bit DIB whose colour table is the palette's;
  // otherwise the composition is a 24-bit DIB.
  BITMAPINFOHEADER shape{};
  shape.biSize = sizeof shape;
  shape.biWidth = d->designWidth;
  shape.biHeight = d->designHeight;
  shape.biPlanes = 1;
  shape.biBitCount = d->paletteMode ? 8 : 24;
  if (DIB_Alloc(&shape, 0, &d->buffer.header, &d->buffer.bits) <= 0) d->buffer = DibImage{};
  int count = 0, entrySize = 0;
  BYTE* table = d->buffer.header && d->paletteMode
                    ? DIB_GetColorTable(d->buffer.header, &count, &entrySize)
                    : nullptr;
  if (table) {
    std::memset(table, 0, static_cast<size_t>(count) * entrySize);
    if (d->palette) GDI_GetPaletteEntries(d->palette, 0, count, entrySize, table);
  }
  // No hoverId is -1, so with no button held the next Compose must draw into the new buffer.
  d->drawnHover = -1;
}

void Repaint(HWND window) { InvalidateRect(window, nullptr, FALSE); }

// Drops everything of the old design before the new path is stored, then reads only the layout.
// Returns whether the background has a usable size; pictures wait for Prepare.
LRESULT SetDesignSet(HWND window, ShelfPanelData* d, LPCSTR path) {
  if (!path) return 0;
  FreeBuffers(d);
  FreePictures(d);
  ReleaseLibrary(d);
  // Without this a library that fails to load would leave the old design's rectangles in use.
  d->rectCount = 0;
  d->designWidth = d->designHeight = 0;
  lstrcpynA(d->libraryPath, path, sizeof d->libraryPath);
  if (EnsureLibrary(d)) LoadRects(d);
  RECT r;
  // Id 16 spans the whole panel: 0, 0, 640, 480 gives a design size of 640 by 480. If the library
  // did not load, the rectangle is empty and the size becomes 0.
  GetRect(d, 16, &r);
  d->designWidth = r.right - r.left;
  d->designHeight = r.bottom - r.top;
  ReleaseLibrary(d);
  Repaint(window);
  return d->designWidth > 0 && d->designHeight > 0;
}

void Paint(HWND window, ShelfPanelData* d) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(window, &ps);
  Prepare(window, d, dc);
  Compose(window, d);
  if (d->buffer.header) {
    HPALETTE old = nullptr;
    if (d->paletteMode && d->palette) {
      // The palette has to be selected and realized before the pixels go out, and the old one is
      // put back before EndPaint.
      old = SelectPalette(dc, d->palette, FALSE);
      RealizePalette(dc);
    }
    SetDIBitsToDevice(dc, 0, 0, d->designWidth, d->designHeight, 0, 0, 0, d->designHeight,
                      d->buffer.bits, reinterpret_cast<BITMAPINFO*>(d->buffer.header),
                      DIB_RGB_COLORS);
    if (old) SelectPalette(dc, old, FALSE);
  }
  EndPaint(window, &ps);
}

bool IsButton(int id) { return id != 0 && id != 16; }

void Release(HWND window, ShelfPanelData* d) {
  const int pressed = d->pressedId;
  ReleaseCapture();
  POINT p{};
  GetCursorPos(&p);
  ScreenToClient(window, &p);
  // Cleared before any command is sent, so that a repaint during the command shows the button
  // released.
  d->pressedId = 0;
  // A command goes out only if the cursor is still over the button that was pressed; letting go
  // elsewhere cancels.
  if (HitTest(d, p) != pressed || !pressed) {
    Repaint(window);
    return;
  }
  switch (pressed) {
    case 1:
      kqSendOwner(window, WM_COMMAND, IDC_SHELF_OPEN, 0);
      break;
    case 3:
      kqSendOwner(window, WM_COMMAND, IDC_SHELF_ADDFILES, 0);
      break;
    case 4:
      kqSendOwner(window, WM_COMMAND, IDC_SHELF_ADDCAMERA, 0);
      break;
    case 5:
      kqSendOwner(window, WM_COMMAND, IDC_SHELF_SLIDESHOW, 0);
      break;
    case 6:
      kqSendOwner(window, WM_COMMAND, IDC_SHELF_SCREENSAVER, 0);
      break;
    case 7:
      // The album type is the panel's own state, so 7 and 8 send the message to this window and
      // not to its owner.
      SendMessageA(window, PSM_SETALBUMTYPE, 0, 0);
      break;
    case 8:
      SendMessageA(window, PSM_SETALBUMTYPE, 1, 0);
      break;
    case 41:
      kqSendOwner(window, WM_COMMAND, IDC_SHELF_SETTINGS, 0);
      break;
    case 42:
      kqSendOwner(window, WM_COMMAND, IDC_SHELF_CLOSEALL, 0);
      break;
  }
  Repaint(window);
}

// Tracks the hover id even during a hold, but hides the title and starts the tip timer only when
// no button is held.
void MouseMove(HWND window, ShelfPanelData* d, LPARAM lParam) {
  if (!d->active) {
    SetCursor(d->arrowCursor);
    return;
  }
  const int hit = HitTest(d, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
  if (hit != d->hoverId) {
    d->hoverId = hit;
    if (!d->pressedId) {
      d->titleShown = 0;
      Repaint(window);
    }
  }
  // Moving on or off the held button changes its face; Compose skips the drawing when nothing
  // changed.
  if (d->pressedId) Repaint(window);
  SetCursor(d->pressedId || IsButton(d->hoverId) ? d->handCursor : d->arrowCursor);
  if (!d->pressedId) {
    // Setting the same timer id again restarts it, so the title appears once the mouse has rested
    // for the whole delay.
    SetTimer(window, kTipTimer, static_cast<UINT>(g_tipDelay), nullptr);
    g_tipDelay = kDefaultTipDelay;
  }
}

// A press during a hold cancels that hold. Only a left press takes the capture; a right or middle
// press otherwise just updates the hover id.
void ButtonDown(HWND window, ShelfPanelData* d, UINT message, LPARAM lParam) {
  if (GetCapture() == window) {
    ReleaseCapture();
    d->pressedId = 0;
  } else if (message == WM_LBUTTONDOWN) {
    SetCapture(window);
  }
  const int hit = HitTest(d, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
  d->hoverId = hit;
  if (GetCapture() == window) {
    // The background can be hovered but not pressed, so it is stored as 0.
    d->pressedId = hit == 16 ? 0 : hit;
    d->titleShown = 1;
  }
  Repaint(window);
  UpdateWindow(window);
}

// Shows the title after a rest, and also notices that the mouse has left, as no move message
// arrives then. The timer repeats by nature, so it is killed first.
void TipTimer(HWND window, ShelfPanelData* d) {
  KillTimer(window, kTipTimer);
  POINT p;
  GetCursorPos(&p);
  ScreenToClient(window, &p);
  RECT client;
  GetClientRect(window, &client);
  if (d->active && PtInRect(&client, p)) {
    const int hit = HitTest(d, p);
    // A gap between the areas counts as background.
    d->hoverId = hit ? hit : 16;
    d->titleShown = 1;
  } else {
    d->hoverId = 0;
  }
  if (!SameAsDrawn(window, d)) Repaint(window);
}

void Destroy(HWND window, ShelfPanelData* d) {
  KillTimer(window, kTipTimer);
  FreeBuffers(d);
  FreePictures(d);
  ReleaseLibrary(d);
  kqFree(d);
  // Later messages find no data and go to the default procedure. The palette is not deleted, as it
  // came from outside.
  SetWindowLongPtrA(window, 0, 0);
}

}  // namespace

ShelfProcess g_shelf;

void ShelfSetTipDelay(int milliseconds) { g_tipDelay = milliseconds; }

// The pointer leads into the window's data, so its contents change when the design set or depth
// changes and it dies with the window.
const DibImage* ShelfPanelBuffer(HWND panel) {
  ShelfPanelData* d = Data(panel);
  return d && d->buffer.header ? &d->buffer : nullptr;
}

LRESULT CALLBACK ShelfPanelProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  ShelfPanelData* d = Data(window);
  if (message == WM_CREATE) {
    if (!kqAlloc(window, sizeof(ShelfPanelData), &d) || !d) return -1;
    d->arrowCursor = LoadCursorA(nullptr, IDC_ARROW);
    d->handCursor = LoadCursorA(g_shelf.instance, MAKEINTRESOURCEA(IDC_SHELF_HAND));
    if (!d->handCursor) d->handCursor = d->arrowCursor;
    d->drawnHover = -1;
    SetWindowLongPtrA(window, 0, reinterpret_cast<LONG_PTR>(d));
    return 0;
  }
  if (!d) return DefWindowProcA(window, message, wParam, lParam);
  switch (message) {
    case WM_DESTROY:
      Destroy(window, d);
      return 0;
    case WM_PAINT:
      Paint(window, d);
      return 0;
    // Nothing is erased, which avoids flicker before the buffer is copied over.
    case WM_ERASEBKGND:
      return 0;
    case PSM_SETDESIGNSET:
      return SetDesignSet(window, d, reinterpret_cast<LPCSTR>(lParam));
    case PSM_GETDESIGNSET: {
      if (!d->libraryPath[0]) return 0;
      if (lParam) lstrcpynA(reinterpret_cast<LPSTR>(lParam), d->libraryPath, MAX_PATH + 1);
      // The length includes the terminator, and a null lParam asks for the length alone. A buffer
      // passed in needs MAX_PATH + 1 bytes.
      return lstrlenA(d->libraryPath) + 1;
    }
    case PSM_SETALBUMTYPE: {
      const int type = LOWORD(wParam) ? 1 : 0;
      if (type != d->albumType) {
        d->albumType = type;
        Repaint(window);
      }
      return 1;
    }
    case PSM_GETALBUMTYPE:
      return d->albumType;
    case PSM_GETDESIGNSIZE: {
      SIZE* size = reinterpret_cast<SIZE*>(lParam);
      if (!size) return 0;
      *size = SIZE{d->designWidth, d->designHeight};
      return 1;
    }
    case PSM_SETPALETTE: {
      // The caller gets the former palette back and stays responsible for both.
      HPALETTE old = d->palette;
      d->palette = reinterpret_cast<HPALETTE>(lParam);
      return reinterpret_cast<LRESULT>(old);
    }
    case PSM_UPDATESTATE:
      if (!d->buffer.header) return 0;
      RefreshSelection(window, d);
      if (!SameAsDrawn(window, d)) Repaint(window);
      return 1;
    // Copies the struct but not the pixels, which remain the panel's and must not be freed by the
    // caller. LoadDesignPicture, by contrast, decodes a new picture that the caller has to free.
    case PSM_GETPICTURE: {
      const DibImage* picture = GetPicture(d, static_cast<int>(wParam));
      if (!picture || !lParam) return 0;
      *reinterpret_cast<DibImage*>(lParam) = *picture;
      return 1;
    }
    case PSM_GETPOINT:
      return lParam && GetPoint(d, static_cast<int>(wParam), reinterpret_cast<POINT*>(lParam));
    case PSM_GETRECT:
      return lParam && GetRect(d, static_cast<int>(wParam), reinterpret_cast<RECT*>(lParam));
    case PSM_PREPARE:
      Prepare(window, d, reinterpret_cast<HDC>(wParam ? wParam : lParam));
      return 1;
    case PSM_LOADPICTURES:
      LoadPictures(d);
      return 1;
    case PSM_LOADRECTS:
      LoadRects(d);
      return 1;
    case LoadDesignPicture:
      return lParam &&
             ReadPicture(d, static_cast<int>(wParam), reinterpret_cast<DibImage*>(lParam));
    case LoadDesignRect:
      return lParam && ReadRect(d, static_cast<int>(wParam), reinterpret_cast<RECT*>(lParam));
    case LoadDesignPoint:
      return lParam && ReadPoint(d, static_cast<int>(wParam), reinterpret_cast<POINT*>(lParam));
    case PSM_COMPOSE:
      return Compose(window, d);
    case WM_MOUSEMOVE:
      DefWindowProcA(window, message, wParam, lParam);
      MouseMove(window, d, lParam);
      return 0;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
      ButtonDown(window, d, message, lParam);
      return 0;
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
    case WM_MBUTTONUP:
      if (GetCapture() == window) Release(window, d);
      return 0;
    case WM_KEYDOWN:
      // Escape drops the hold without sending a command.
      if (wParam == VK_ESCAPE && GetCapture() == window) {
        ReleaseCapture();
        d->pressedId = 0;
        Repaint(window);
      }
      return 0;
    case WM_TIMER:
      if (wParam == kTipTimer) TipTimer(window, d);
      return 0;
    case WM_ACTIVATE:
      d->active = LOWORD(wParam) == WA_ACTIVE || LOWORD(wParam) == WA_CLICKACTIVE;
      d->hoverId = 0;
      Repaint(window);
      return 0;
    case WM_QUERYNEWPALETTE:
      if (d->palette) Repaint(window);
      return 0;
    case WM_PALETTECHANGED:
      // Skips the change this window caused itself, since repainting for it would realize the
      // palette again and could go on without end.
      if (d->palette && d->bits <= 8 && reinterpret_cast<HWND>(wParam) != window) Repaint(window);
      return 0;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}
