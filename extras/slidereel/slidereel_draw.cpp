// Loading a slide (read, fit to the screen, effect, palette), painting it, the drawing thread
// that wipes a new slide in, and the caption box.
#include <math.h>
#include <string.h>

#include <algorithm>

#include "appcore.h"
#include "basekit.h"
#include "formatrouter.h"
#include "palettekit.h"
#include "picsource.h"
#include "pixcore.h"
#include "pixgeometry.h"
#include "pixops.h"
#include "slidereel_internal.h"
#include "uikit.h"

namespace slidereel {
namespace {

// Owns a header and its bits, which are freed together; copying is barred because two owners would
// free them twice. Take swaps, so what this one held is freed when the other goes out of scope.
struct Dib {
  BITMAPINFOHEADER* header = nullptr;
  BYTE* bits = nullptr;
  Dib() = default;
  Dib(const Dib&) = delete;
  Dib& operator=(const Dib&) = delete;
  ~Dib() { DIB_Free(header, bits); }
  void Take(Dib& other) {
    std::swap(header, other.header);
    std::swap(bits, other.bits);
  }
};

// A new DIB of the size and bit count with a zeroed colour table.
bool AllocDib(int width, int height, int bitCount, Dib* out) {
  // The positive height makes a bottom-up DIB, so callers pass the absolute height of a source
  // that may be top-down.
  BITMAPINFOHEADER t{};
  t.biSize = sizeof t;
  t.biWidth = width;
  t.biHeight = height;
  t.biPlanes = 1;
  t.biBitCount = static_cast<WORD>(bitCount);
  return DIB_Alloc(&t, 0, &out->header, &out->bits) != 0;
}

// The Photo CD resolution step for the screen: how many edge lengths of the pack are not
// above the smaller side, at least 1.
int PhotoCdStep() {
  // On a 1024 x 768 screen the smaller side is 768, which 128, 256 and 512 do not exceed: step 3.
  static const int kEdges[] = {128, 256, 512, 1024, 2048, 4096};
  const int m = std::min(GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
  const int n = static_cast<int>(
      std::count_if(std::begin(kEdges), std::end(kEdges), [m](int edge) { return edge <= m; }));
  return std::max(n, 1);
}

enum class Read { kDone, kSkip, kAbort };

// Reads the slide's picture as a 24-bit DIB, asking Abort/Retry/Ignore when the file cannot
// be opened.
Read ReadPicture(SlideShowWindowData* d, int type, int readType, Dib* out) {
  void* source = nullptr;
  int containerType = 0;
  for (;;) {
    int error = 0;
    containerType = 0;
    if (kqImage_ReadOpen(d->fileName, readType, &containerType, &source, &error) > 0) break;
    // A failure without an error code, a screen saver, a preview and an empty file name skip the
    // slide without a box.
    if (!error || ScreenSaver(d) || Preview(d) || !d->fileName[0]) return Read::kSkip;
    const std::string caption = LoadText(10000) + d->fileName;
    ShowCursor(TRUE);
    const int answer =
        kqErrorMessageBox(d->window, static_cast<DWORD>(error), caption.c_str(),
                          MB_ABORTRETRYIGNORE | MB_ICONSTOP | MB_DEFBUTTON2, nullptr);
    ShowCursor(FALSE);
    if (answer == IDABORT) return Read::kAbort;
    if (answer != IDRETRY) return Read::kSkip;
  }
  if (!containerType) containerType = readType;
  FileParam param{};
  FileParam* paramPtr = nullptr;
  int step = 0;
  if (type == IMGTYPE_PHOTOCD) {
    step = PhotoCdStep();
    param.pcd = {step, 4, {0, 0}};
    paramPtr = &param;
  }
  // Copies, because the reader gets pointers to them and the slide's own parameters must stay as
  // they are.
  int count = d->readParamCount;
  int params[3];
  memcpy(params, d->readParams, sizeof params);
  int got = 0;
  for (;;) {
    got = kqImage_ReadFileEx(nullptr, type, containerType, source, d->imageIndex, &count, params,
                             DIBALLOC_FORCE24, nullptr, paramPtr, 0, &out->header, &out->bits);
    // A Photo CD that fails at one resolution is read again from the start of the file at the next
    // lower one, for example 3, 2, 1; other types get one try.
    if (got > 0 || type != IMGTYPE_PHOTOCD || step <= 1) break;
    kqSetFilePosMem(static_cast<MemFile*>(source), 0);
    param.pcd.resolution = --step;
  }
  kqImage_Close(source, containerType);
  return got > 0 && out->header ? Read::kDone : Read::kSkip;
}

// The factor that fits the picture to the screen (and, in the preview, to the preview's share
// of it).
double FitScale(const SlideShowWindowData* d, int width, int height) {
  // A 2048 x 1536 picture on a 1024 x 768 screen gives 0.5. A preview of 128 x 96 multiplies that
  // by 0.125, to 0.0625; a picture smaller than the screen gets the 0.125 alone and so keeps its
  // size relative to the screen.
  const double sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
  double s = 1.0;
  if (width > sw || height > sh) s = std::min(sw / width, sh / height);
  if (Preview(d)) {
    RECT c;
    GetClientRect(d->window, &c);
    s *= std::min(c.right / sw, c.bottom / sh);
  }
  return s;
}

// Makes the read picture the slide: fitted, filtered and, on palette displays, reduced.
bool PrepareSlide(SlideShowWindowData* d, Dib* pic) {
  // Fitting comes first, so the effect filter and the quantizer handle only the pixels that are
  // left, and the filter still gets 24-bit colour. On false the slide in `d` keeps its former DIB.
  const int width = pic->header->biWidth, height = std::abs(pic->header->biHeight);
  const double s = FitScale(d, width, height);
  if (s < 1.0) {
    Dib small;
    const int w = static_cast<int>(width * s), h = static_cast<int>(height * s);
    if (w < 1 || h < 1 || !AllocDib(w, h, 24, &small) ||
        !DIB_ZoomFilter(nullptr, ZOOMFILTER_MODE_MITCHELL, pic->header, pic->bits, small.header,
                        small.bits))
      return false;
    pic->Take(small);
  }
  if (d->effectFilter) kqImage_Filter(0, d->effectFilter, &pic->header, &pic->bits);
  HDC screen = GetDC(nullptr);
  const bool paletteDisplay = GetDeviceCaps(screen, BITSPIXEL) <= 8;
  ReleaseDC(nullptr, screen);
  if (!paletteDisplay) {
    if (d->palette) DeleteObject(d->palette);
    d->palette = nullptr;
    return true;
  }
  Dib reduced;
  if (!AllocDib(pic->header->biWidth, std::abs(pic->header->biHeight), 8, &reduced)) return false;
  int entries = 0, entrySize = 0;
  BYTE* table = DIB_GetColorTable(reduced.header, &entries, &entrySize);
  const bool cube = Preview(d);
  // 236 colours leave room in a 256-colour palette for the 20 that Windows reserves. A preview
  // asks for 216 only, yet the palette below still takes 236 entries from the table, which began
  // zeroed.
  if (!DIB_Quantizer(pic->header, pic->bits, cube ? QUANTIZE_CUBE_FS : QUANTIZE_OPTIMAL_FS,
                     cube ? 216 : 236, 8, table, reduced.bits))
    return false;
  pic->Take(reduced);
  if (!d->palette)
    d->palette = GDI_CreatePalette(8, 236, 4, table);
  else
    GDI_SetPaletteEntries(d->palette, 0, 236, 4, table, 1);
  return true;
}

// The slide's place in the window: centred (integer halves).
POINT SlideOrigin(const SlideShowWindowData* d, const RECT& client) {
  return {(client.right - d->header->biWidth) / 2,
          (client.bottom - std::abs(d->header->biHeight)) / 2};
}

// Draws the caption box and text when the slide has a caption.
void DrawCaption(const SlideShowWindowData* d, HDC dc, const RECT& client) {
  const Caption& c = d->caption;
  if (c.text.empty()) return;
  RECT picture{};
  if (d->header) {
    const POINT o = SlideOrigin(d, client);
    picture = {o.x, o.y, o.x + d->header->biWidth, o.y + std::abs(d->header->biHeight)};
  }
  // The matching RestoreDC puts back the former font, pen and brush, so none of the caption's
  // objects stays selected in the DC.
  const int saved = SaveDC(dc);
  if (c.font) SelectObject(dc, c.font);
  RECT text{0, 0, 0, 0};
  DrawTextA(dc, c.text.c_str(), static_cast<int>(c.text.size()), &text,
            DT_CALCRECT | DT_VCENTER | DT_CENTER);
  // DT_CALCRECT only measured the text. With inner margins of 8 and 4, a text of 200 x 16 gets a
  // box of 216 x 24.
  const int w = text.right - text.left + 2 * c.innerX, h = text.bottom - text.top + 2 * c.innerY;
  const POINT at = PlaceCaption(c, client, picture, w, h);
  SetTextColor(dc, c.textColor);
  SelectObject(dc, c.brush ? static_cast<HGDIOBJ>(c.brush) : GetStockObject(NULL_BRUSH));
  SelectObject(dc, c.pen ? static_cast<HGDIOBJ>(c.pen) : GetStockObject(NULL_PEN));
  Rectangle(dc, at.x, at.y, at.x + w, at.y + h);
  SetBkMode(dc, TRANSPARENT);
  RECT box{at.x + c.innerX, at.y + c.innerY, at.x + w - c.innerX, at.y + h - c.innerY};
  DrawTextA(dc, c.text.c_str(), static_cast<int>(c.text.size()), &box, DT_VCENTER);
  RestoreDC(dc, saved);
}

void RealizeSlidePalette(const SlideShowWindowData* d, HDC dc) {
  if (!d->palette) return;
  SelectPalette(dc, d->palette, FALSE);
  RealizePalette(dc);
}

// Draws picture rows [top, top + rows) (counted from the picture's top) at y + top.
void DrawRows(const SlideShowWindowData* d, HDC dc, POINT at, int top, int rows) {
  // SetDIBitsToDevice counts the source row from the lower edge, hence the subtraction: height
  // 600, top 12 and 6 rows give 582.
  const int height = std::abs(d->header->biHeight);
  SetDIBitsToDevice(dc, at.x, at.y + top, d->header->biWidth, rows, 0, height - top - rows, 0,
                    height, d->bits, reinterpret_cast<const BITMAPINFO*>(d->header),
                    DIB_RGB_COLORS);
}

// One wipe: bands of about a hundredth of the window height, then the caption.
unsigned WINAPI DrawThread(void* arg) {
  auto* d = static_cast<SlideShowWindowData*>(arg);
  if (!d->header || d->shown) return 0;
  RECT client;
  GetClientRect(d->window, &client);
  const POINT at = SlideOrigin(d, client);
  bool completed = false, anyBand = false;
  HDC dc = GetDC(d->window);
  if (d->showType == 0) {
    RealizeSlidePalette(d, dc);
    // A client height of 768 gives lround(7.68) = 8 rows; a preview 112 high gives 1, raised to 3.
    const int band = std::max(3, static_cast<int>(lround(client.bottom * 6 / 600.0)));
    const int height = std::abs(d->header->biHeight);
    for (int top = 0; top < height && d->stopDrawing == kDraw; top += band) {
      const int rows = std::min(band, height - top);
      DrawRows(d, dc, at, top, rows);
      // What this thread draws reaches the screen when the window's own thread paints: the
      // band is handed to it as an update that erases nothing.
      const RECT drawn{at.x, at.y + top, at.x + d->header->biWidth, at.y + top + rows};
      InvalidateRect(d->window, &drawn, FALSE);
      anyBand = true;
      Sleep(d->bandDelay);
    }
    if (d->stopDrawing == kDraw) {
      DrawCaption(d, dc, client);
      completed = true;
    }
  }
  ReleaseDC(d->window, dc);
  // When closing, the thread leaves without touching the counter, the timer or the window again.
  if (d->stopDrawing == kClosing) return 0;
  const int direction = d->direction;
  if (!Presentation(d)) {
    // From counter 5, going back gives 3 if a band was drawn and 2 if none was; going forward
    // keeps 5 or gives 4. Neither goes below 0.
    int counter = d->counter;
    if (direction == kBack) {
      if (!anyBand) --counter;
      counter = counter <= 1 ? 0 : counter - 2;
    } else if (direction == kForward && !anyBand) {
      counter = std::max(0, counter - 1);
    }
    d->counter = counter;
  }
  // Must come before the invalidation below: Paint draws the whole slide only when `shown` is set.
  d->shown = 1;
  // The finished slide (with its caption) is painted whole by the window's thread.
  if (anyBand) InvalidateRect(d->window, nullptr, FALSE);
  // The slide stays for showTime only after a full wipe with no direction given; otherwise the
  // timer fires as soon as it can. A presentation gets no timer here.
  if (!Presentation(d))
    SetTimer(d->window, kNextSlideTimer, completed && direction == kNone ? d->showTime : 0,
             nullptr);
  d->direction = kNone;
  return 0;
}

// The handle stays in `d` until JoinDrawThread closes it. Paint calls this only when
// DrawThreadRuns is false, so two wipes do not run at once.
void StartDrawThread(SlideShowWindowData* d) {
  d->drawThread = reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, DrawThread, d, 0, nullptr));
  if (d->drawThread) SetThreadPriority(d->drawThread, THREAD_PRIORITY_HIGHEST);
}

}  // namespace

// The drawing thread must have ended first, since it reads the header, bits and palette without a
// lock.
void FreeSlide(SlideShowWindowData* d) {
  DIB_Free(d->header, d->bits);
  d->header = nullptr;
  d->bits = nullptr;
  if (d->palette) DeleteObject(d->palette);
  d->palette = nullptr;
}

// More than a query: if the thread has ended, its handle is closed here too.
bool DrawThreadRuns(SlideShowWindowData* d) { return !JoinDrawThread(d, 0); }

// True when no thread is left, false on a timeout or a failed wait. Messages sent by other threads
// are served meanwhile: the drawing thread works on this thread's window, and a plain wait could
// leave each waiting for the other.
bool JoinDrawThread(SlideShowWindowData* d, DWORD milliseconds) {
  if (!d->drawThread) return true;
  const DWORD start = GetTickCount();
  for (;;) {
    DWORD left = milliseconds;
    if (milliseconds != INFINITE) {
      // The time left is worked out anew after each message, so messages cannot lengthen the wait.
      // The unsigned difference stays right when the tick count wraps.
      const DWORD spent = GetTickCount() - start;
      left = spent >= milliseconds ? 0 : milliseconds - spent;
    }
    const DWORD r = MsgWaitForMultipleObjects(1, &d->drawThread, FALSE, left, QS_SENDMESSAGE);
    if (r == WAIT_OBJECT_0) break;
    if (r != WAIT_OBJECT_0 + 1) return false;
    MSG msg;
    // The peek itself delivers the sent messages; PM_NOREMOVE leaves posted ones in the queue.
    PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
  }
  CloseHandle(d->drawThread);
  d->drawThread = nullptr;
  return true;
}

// Waits for the wipe first, because the DIB replaced below is the one the drawing thread reads.
void LoadSlide(SlideShowWindowData* d) {
  JoinDrawThread(d, INFINITE);
  if (SoundEnded(d)) {
    EndShow(d);
    return;
  }
  const int type = d->imageType;
  const int readType = d->readType ? d->readType : type;
  if (type != 0) {
    Dib pic;
    const Read read = ReadPicture(d, type, readType, &pic);
    if (read == Read::kAbort) {
      EndShow(d);
      return;
    }
    if (read == Read::kDone && PrepareSlide(d, &pic)) {
      DIB_Free(d->header, d->bits);
      d->header = pic.header;
      d->bits = pic.bits;
      // `d` owns the DIB now; without clearing these, the destructor of `pic` would free it.
      pic.header = nullptr;
      pic.bits = nullptr;
    }
  }
  // With `shown` at 0, the WM_PAINT that UpdateWindow sends makes Paint start the wipe.
  d->shown = 0;
  InvalidateRect(d->window, nullptr, TRUE);
  UpdateWindow(d->window);
}

void Paint(SlideShowWindowData* d) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(d->window, &ps);
  if (SoundEnded(d)) {
    EndPaint(d->window, &ps);
    EndShow(d);
    return;
  }
  // While a wipe runs, a paint only validates the region and leaves the drawing to the thread.
  // With no picture there is nothing to wipe, so the slide counts as shown and the timer is set to
  // fire at once.
  if (!d->shown) {
    if (!DrawThreadRuns(d)) {
      if (d->header) {
        StartDrawThread(d);
      } else {
        d->shown = 1;
        SetTimer(d->window, kNextSlideTimer, 0, nullptr);
      }
    }
  } else {
    RECT client;
    GetClientRect(d->window, &client);
    if (!d->header) {
      FillRect(dc, &client, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    } else {
      RealizeSlidePalette(d, dc);
      DrawRows(d, dc, SlideOrigin(d, client), 0, std::abs(d->header->biHeight));
      DrawCaption(d, dc, client);
    }
  }
  EndPaint(d->window, &ps);
}

// Flag 1 centres across and 2 puts the box right, else left; 4 centres down and 8 puts it at the
// bottom, else the top. Areas 0 and 1 lie inside the window or the picture, the others around the
// picture. For a 1024 x 768 window, area 0, outer margins 10, flags 9 and a 200 x 30 box, x is 10
// + (1004 - 200) / 2 = 412 and y is 758 - 30 = 728.
POINT PlaceCaption(const Caption& c, const RECT& client, const RECT& picture, int w, int h) {
  const int f = LOWORD(c.layout);
  const int area = HIWORD(c.layout);
  int x, y;
  if (!c.layoutOn) {
    x = LOWORD(c.layout);
    y = HIWORD(c.layout);
  } else if (area == 0 || area == 1) {
    const RECT& base = area == 0 ? client : picture;
    const RECT r{base.left + c.outerX, base.top + c.outerY, base.right - c.outerX,
                 base.bottom - c.outerY};
    x = f & 1 ? r.left + (r.right - r.left - w) / 2 : f & 2 ? r.right - w : r.left;
    y = f & 4 ? r.top + (r.bottom - r.top - h) / 2 : f & 8 ? r.bottom - h : r.top;
  } else {
    // The picture grown by the outer margins; a box set against its edge keeps that distance. A
    // picture from (112, 84) to (912, 684) with margins of 10 gives (102, 74) to (922, 694).
    const RECT o{picture.left - c.outerX, picture.top - c.outerY, picture.right + c.outerX,
                 picture.bottom + c.outerY};
    const int centreX = o.left + (o.right - o.left - w) / 2;
    const int centreY = o.top + (o.bottom - o.top - h) / 2;
    if (area == 2) {
      if (f & 8) {
        y = o.bottom;
        x = f & 2 ? o.right - w : o.left;
      } else if (f & 4) {
        y = centreY;
        x = f & 2 ? o.right : o.left - w;
      } else {
        y = o.top - h;
        x = f & 2 ? o.right - w : o.left;
      }
      // Comes last because flag 1 overrides the x of each branch above; together with flag 4 it
      // centres the box on the picture.
      if (f & 1) x = centreX;
    } else if (area == 3) {
      // Here left or right is decided first, so flags 2 and 8 put the box beside the picture at
      // its foot, where area 2 puts it below at the right.
      if (f & 2) {
        x = o.right;
        y = f & 8 ? o.bottom - h : o.top;
      } else if (f & 1) {
        x = centreX;
        y = f & 8 ? o.bottom : o.top - h;
      } else {
        x = o.left - w;
        y = f & 8 ? o.bottom - h : o.top;
      }
      if (f & 4) y = centreY;
    } else {
      // Without a centring flag the box goes off a corner: flags 2 and 8 start it at (922, 694) in
      // the example above.
      x = f & 1 ? centreX : f & 2 ? o.right : o.left - w;
      y = f & 4 ? centreY : f & 8 ? o.bottom : o.top - h;
    }
  }
  const int cw = client.right - client.left, ch = client.bottom - client.top;
  // A box past the right edge is moved back: x 922 with width 200 in a 1024-wide window becomes
  // 824. One wider than the window starts at 0.
  if (x + w > cw) x = std::max(0, cw - w);
  if (y + h > ch) y = std::max(0, ch - h);
  return {x, y};
}

}  // namespace slidereel
