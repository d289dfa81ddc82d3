// Geometry, scrolling and selection of the overview control: the functions the other parts of
// the library call directly (the messages are the interface for everyone else).
#pragma once

#include <stddef.h>

#include <atomic>
#include <vector>

#include "grid.h"
#include "paint.h"
#include "thumbgrid.h"

// Notifications and messages of the windows the control talks to (viewers, slide show) and
// of the input method, by number.
#define IVN_NAVIGATE 0x7100
#define IVN_PRINTBEGIN 0x7101
#define IVN_PRINTEND 0x7102
#define IVN_INITFILEPARAM 0x7103
#define SSN_NEEDSLIDE 0x7000
#define SSN_CLOSED 0x7001
#define SSM_SHOWSLIDE 0x7001
#define SSM_SETVALUE 0x7005
#define IMN_OPENSTATUSWINDOW 0x0002
#define IMC_CLOSESTATUSWINDOW 0x0021

namespace thumbgrid {

// The view origin, the view state valid flag and the cells per line in force change on the
// control's thread while handlers that workers reach read them: they are read there and written
// as relaxed atomics.
inline INT LoadShared(const INT& v) {
  return std::atomic_ref<INT>(const_cast<INT&>(v)).load(std::memory_order_relaxed);
}
inline void StoreShared(INT& v, INT value) {
  std::atomic_ref<INT>(v).store(value, std::memory_order_relaxed);
}
inline POINT Origin(const OverviewControl* c) {
  return POINT{LoadShared(c->originX), LoadShared(c->originY)};
}
inline void SetOrigin(OverviewControl* c, LONG x, LONG y) {
  StoreShared(c->originX, x);
  StoreShared(c->originY, y);
}
inline bool ViewStateValid(const OverviewControl* c) { return LoadShared(c->viewStateValid) != 0; }
inline INT CellsPerLine(const OverviewControl* c) { return LoadShared(c->cellsPerLineInForce); }
inline void SetCellsPerLine(OverviewControl* c, INT n) { StoreShared(c->cellsPerLineInForce, n); }
inline void SetViewStateValid(OverviewControl* c, bool valid) {
  StoreShared(c->viewStateValid, valid ? 1 : 0);
}

// The layout that redraws on workers read (GridOf and the view rectangle: the cell metrics, the
// gaps, the frame's image rectangle and the margins) changes on the control's thread too: it is
// written there through these stores and read through these loads, field by field. A worker that
// reads during a change may mix old and new fields: its redraw then invalidates a rectangle of
// neither layout, which the change's own repaint covers.
inline void StoreShared(RECT& r, const RECT& value) {
  StoreShared(r.left, value.left);
  StoreShared(r.top, value.top);
  StoreShared(r.right, value.right);
  StoreShared(r.bottom, value.bottom);
}
inline RECT LoadShared(const RECT& r) {
  return RECT{LoadShared(r.left), LoadShared(r.top), LoadShared(r.right), LoadShared(r.bottom)};
}
inline void StoreShared(WORD& v, WORD value) {
  std::atomic_ref<WORD>(v).store(value, std::memory_order_relaxed);
}
inline WORD LoadShared(const WORD& v) {
  return std::atomic_ref<WORD>(const_cast<WORD&>(v)).load(std::memory_order_relaxed);
}
inline void StoreShared(CellMetrics& m, const CellMetrics& value) {
  StoreShared(m.cellWidth, value.cellWidth);
  StoreShared(m.cellHeight, value.cellHeight);
  StoreShared(m.frameWidth, value.frameWidth);
  StoreShared(m.frameHeight, value.frameHeight);
  StoreShared(m.labelGapAbove, value.labelGapAbove);
  StoreShared(m.labelGapBelow, value.labelGapBelow);
  StoreShared(m.labelWidth, value.labelWidth);
  StoreShared(m.labelHeight, value.labelHeight);
  for (int i = 0; i < 4; ++i) StoreShared(m.infoValues[i], value.infoValues[i]);
}
inline CellMetrics LoadShared(const CellMetrics& m) {
  CellMetrics out;
  out.cellWidth = LoadShared(m.cellWidth);
  out.cellHeight = LoadShared(m.cellHeight);
  out.frameWidth = LoadShared(m.frameWidth);
  out.frameHeight = LoadShared(m.frameHeight);
  out.labelGapAbove = LoadShared(m.labelGapAbove);
  out.labelGapBelow = LoadShared(m.labelGapBelow);
  out.labelWidth = LoadShared(m.labelWidth);
  out.labelHeight = LoadShared(m.labelHeight);
  for (int i = 0; i < 4; ++i) out.infoValues[i] = LoadShared(m.infoValues[i]);
  return out;
}
inline void SetGaps(OverviewControl* c, INT x, INT y) {
  StoreShared(c->gapX, x);
  StoreShared(c->gapY, y);
}

// The info values of CellMetrics.
enum { kInfoGap, kInfoTop, kInfoWidth, kInfoHeight };

// Grows the tooltip map (the record's tooltip items) to hold `entries`; its capacity only
// grows. False (and an empty map) when the memory cannot be had.
bool GrowTooltipMap(OverviewControl* c, int entries);

// A snapshot of the record's layout: cell metrics, gaps, cells per line, order, item count.
OvGrid GridOf(const OverviewControl* c);

// The view rectangle: the client area less the margins (client coordinates), and the same
// rectangle in view coordinates.
RECT ViewRectClient(const OverviewControl* c, HWND window);
RECT ViewRectInView(const OverviewControl* c, HWND window);
POINT ClientToView(const OverviewControl* c, POINT p);
POINT ViewToClient(const OverviewControl* c, POINT p);
RECT RectToClient(const OverviewControl* c, const RECT& r);
// On the control's thread: sends OVM_SHOWSCROLLBARS (0) when the view state is not valid, so
// that the origin is clamped to the current layout. Other threads take the origin as it is.
void EnsureViewState(const OverviewControl* c, HWND window);

// OVM_RECALCLAYOUT and OVM_UPDATEITEMSPERLINE; each clears the view state valid flag when its
// value changes.
int RecalcLayout(OverviewControl* c);
int UpdateItemsPerLine(OverviewControl* c, HWND window);
// While the demonstration lock is on: the frame's part right of and below the image area.
POINT DemoLockExtra(const OverviewControl* c);
// The indices of the items touching the view rectangle, ascending, into `list`.
std::vector<int>* ItemsTouchingView(OverviewControl* c, HWND window, std::vector<int>* list);

int InfoLineRect(const OverviewControl* c, const RECT& area, InfoLine* line);
int ThumbCellsTouching(OverviewControl* c, const RECT& passed, RECT* range);
int ThumbCellsInside(OverviewControl* c, const RECT& passed, RECT* range);

// The frame name's marker of the built-in frame picture.
inline const LPSTR kBuiltInPicture = reinterpret_cast<LPSTR>(-1);
// The built-in frame picture's size and image rectangle by layout kind and small frames.
struct BuiltInFrame {
  INT size[2];
  RECT image;
};
inline BuiltInFrame BuiltInFrameGeometry(int kind, bool small) {
  static const BuiltInFrame kFrames[4] = {{{96, 120}, {3, 15, 93, 105}},
                                          {{120, 96}, {15, 3, 105, 93}},
                                          {{78, 98}, {3, 13, 75, 85}},
                                          {{98, 78}, {13, 3, 85, 75}}};
  return kFrames[(kind & 1) + (small ? 2 : 0)];
}
// Frees a palette-display copy of the frame or back picture unless the pictures are shared,
// and clears it.
void ReleasePaletteCopy(OverviewControl* c, DibImage* copy);

// WM_NOTIFY with an OverviewNotify to the owner of the control's album window.
void NotifyOwner(HWND window, UINT code);

LRESULT ShowScrollBars(OverviewControl* c, HWND window, int mode);
LRESULT ScrollToItem(OverviewControl* c, HWND window, int index, int flags, bool force);

// A text that never overflows its block: appends stop at the limit, on a character boundary
// (a double-byte character is never split).
class TipText {
 public:
  void Append(const char* text);
  void AppendNumber(long value);
  // Lowers the limit (bytes without the terminator) below the block's 319.
  void Limit(size_t bytes) { limit_ = bytes < kBlock - 1 ? bytes : kBlock - 1; }
  const char* c_str() const { return buffer_; }
  size_t size() const { return length_; }

 private:
  static constexpr size_t kBlock = 320;
  char buffer_[kBlock] = {};
  size_t length_ = 0;
  size_t limit_ = kBlock - 1;
};

// The tooltip text of an item by the low word of the tooltip content.
void BuildItemTip(const OverviewItem& item, DWORD content, bool linkedView, TipText* text);
// prefix + text into an 80-byte tooltip buffer: at most 79 bytes, the 80th stays 0.
void CopyTip(const char* prefix, const char* text, char* out80);

// The item a slide show shows as slide k, or -1 when the show ends.
struct SlideRange {
  int first, last;  // -1 = first / last item, -2 = the selection
  bool playOnce;
};
int SlideIndex(const SlideRange& range, unsigned k, int count, const int* selection, int selCount);

}  // namespace thumbgrid
