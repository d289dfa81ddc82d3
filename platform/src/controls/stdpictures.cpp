// The fifteen standard small toolbar pictures (IDB_STD_SMALL_COLOR, STD_CUT .. STD_PRINT),
// the project's own drawings: 16 x 16 each on a light-grey (0xC0C0C0) ground, drawn once with
// the layer's GDI and kept as pixels.
#include <mutex>

#include "controls/controls_internal.h"

namespace pf {
namespace ctl {
namespace {

constexpr COLORREF kBlack = RGB(0, 0, 0), kWhite = RGB(255, 255, 255),
                   kGreyDark = RGB(128, 128, 128), kNavy = RGB(0, 0, 128),
                   kYellow = RGB(255, 255, 0), kOlive = RGB(128, 128, 0), kRed = RGB(255, 0, 0),
                   kBlue = RGB(0, 0, 255), kTeal = RGB(0, 128, 128);

// Drawing helpers on one picture whose top-left corner is (ox, 0).
struct Pen {
  HDC dc;
  int ox;
  // Rectangle leaves out the right and bottom coordinates, so Box(1, 1, 15, 15) covers pixels 1 to
  // 14 both ways. Brush and pen are taken out of the DC before deletion, as GDI objects must not
  // be deleted while selected.
  void Box(int l, int t, int r, int b, COLORREF fill, COLORREF edge) const {
    HBRUSH br = CreateSolidBrush(fill);
    HPEN pen = CreatePen(PS_SOLID, 1, edge);
    HGDIOBJ ob = SelectObject(dc, br), op = SelectObject(dc, pen);
    Rectangle(dc, ox + l, t, ox + r, b);
    SelectObject(dc, ob);
    SelectObject(dc, op);
    DeleteObject(br);
    DeleteObject(pen);
  }
  void Line(int x0, int y0, int x1, int y1, COLORREF c) const {
    HPEN pen = CreatePen(PS_SOLID, 1, c);
    HGDIOBJ op = SelectObject(dc, pen);
    MoveToEx(dc, ox + x0, y0, nullptr);
    LineTo(dc, ox + x1, y1);
    // LineTo stops short of its end point. Setting that pixel makes both ends inclusive, which the
    // coordinates in Draw count on.
    SetPixelV(dc, ox + x1, y1, c);
    SelectObject(dc, op);
    DeleteObject(pen);
  }
  void Ring(int l, int t, int r, int b, COLORREF c) const {
    HPEN pen = CreatePen(PS_SOLID, 1, c);
    // The null brush leaves the inside as it is, so a page drawn earlier shows through the lens.
    // It is a stock object and needs no deletion.
    HGDIOBJ op = SelectObject(dc, pen), ob = SelectObject(dc, GetStockObject(NULL_BRUSH));
    Ellipse(dc, ox + l, t, ox + r, b);
    SelectObject(dc, op);
    SelectObject(dc, ob);
    DeleteObject(pen);
  }
  // A page with text lines.
  void Page(int l, int t, int r, int b) const {
    Box(l, t, r, b, kWhite, kBlack);
    // Lines go on every second row and keep clear of the border: Page(1, 1, 10, 12) has them at
    // rows 4, 6 and 8, from column 3 to column 7.
    for (int y = t + 3; y < b - 2; y += 2) Line(l + 2, y, r - 3, y, kGreyDark);
  }
  void Arrow(bool left) const {  // a curved arrow for undo / redo
    // The redo arrow is the undo arrow mirrored within the 16 columns: x becomes c + s * x, so
    // column 3 stays 3 for undo and turns into 12 for redo.
    int s = left ? 1 : -1, c = left ? 0 : 15;
    Line(c + s * 3, 6, c + s * 11, 6, kNavy);
    Line(c + s * 11, 6, c + s * 13, 8, kNavy);
    Line(c + s * 13, 8, c + s * 13, 11, kNavy);
    Line(c + s * 3, 6, c + s * 6, 3, kNavy);
    Line(c + s * 3, 6, c + s * 6, 9, kNavy);
  }
  void Lens(int x, int y) const {  // a magnifier with its handle
    Ring(x, y, x + 7, y + 7, kBlack);
    Line(x + 6, y + 6, x + 9, y + 9, kBlack);
    // A second stroke one pixel to the right makes the handle thicker.
    Line(x + 7, y + 6, x + 10, y + 9, kBlack);
  }
};

// Shapes are painted in order and later ones cover earlier ones, so the order of calls within a
// case matters. An index without a case draws nothing and leaves the plain ground.
void Draw(const Pen& p, int index) {
  switch (index) {
    case STD_CUT:  // scissors
      p.Ring(2, 9, 7, 14, kNavy);
      p.Ring(9, 9, 14, 14, kNavy);
      p.Line(5, 9, 10, 1, kBlack);
      p.Line(10, 9, 5, 1, kBlack);
      break;
    case STD_COPY:
      p.Page(1, 1, 10, 12);
      // Drawn second so that it hides the lower right corner of the first page, as if lying on
      // top.
      p.Page(6, 4, 15, 15);
      break;
    case STD_PASTE:  // a clipboard with a page
      p.Box(1, 2, 12, 15, kOlive, kBlack);
      p.Box(4, 1, 9, 4, kGreyDark, kBlack);
      p.Page(7, 6, 15, 15);
      break;
    case STD_UNDO:
      p.Arrow(true);
      break;
    case STD_REDOW:
      p.Arrow(false);
      break;
    case STD_DELETE:  // a red cross
      // The second pass, shifted by one column, makes the strokes of the cross two pixels wide.
      for (int d = 0; d < 2; ++d) {
        p.Line(3 + d, 3, 12 + d, 12, kRed);
        p.Line(12 + d, 3, 3 + d, 12, kRed);
      }
      break;
    case STD_FILENEW:  // a page with a folded corner
      p.Box(3, 1, 13, 15, kWhite, kBlack);
      p.Line(9, 1, 12, 4, kBlack);
      p.Line(9, 1, 9, 4, kBlack);
      p.Line(9, 4, 12, 4, kBlack);
      break;
    case STD_FILEOPEN:  // a yellow folder
      p.Box(1, 4, 14, 14, kYellow, kBlack);
      p.Box(1, 2, 6, 5, kYellow, kBlack);
      p.Line(2, 8, 13, 8, kOlive);
      break;
    case STD_FILESAVE:  // a floppy disk
      p.Box(1, 1, 15, 15, kNavy, kBlack);
      p.Box(4, 1, 12, 7, kWhite, kBlack);
      p.Box(5, 10, 11, 15, kGreyDark, kBlack);
      break;
    case STD_PRINTPRE:
      p.Page(1, 1, 11, 15);
      p.Lens(6, 5);
      break;
    case STD_PROPERTIES:  // a page with a teal title band
      p.Page(2, 1, 14, 15);
      p.Box(2, 1, 14, 4, kTeal, kBlack);
      break;
    case STD_HELP: {  // a blue question mark
      p.Ring(4, 1, 12, 8, kBlue);
      // A box in the ground colour wipes out the lower left quarter of the ring, which leaves the
      // open hook of the question mark.
      p.Box(4, 4, 8, 8, RGB(192, 192, 192), RGB(192, 192, 192));
      p.Line(8, 8, 8, 10, kBlue);
      p.Line(7, 13, 8, 13, kBlue);
      break;
    }
    case STD_FIND:
      p.Lens(2, 2);
      break;
    case STD_REPLACE:
      p.Lens(1, 1);
      p.Line(9, 12, 15, 12, kRed);
      p.Line(15, 12, 12, 9, kRed);
      p.Line(15, 12, 12, 15, kRed);
      break;
    case STD_PRINT:  // a printer with its page
      p.Box(1, 7, 15, 13, kGreyDark, kBlack);
      p.Page(4, 1, 12, 8);
      p.Line(3, 10, 5, 10, kYellow);
      break;
    default:
      break;
  }
}

}  // namespace

// Returns one strip of 32-bit pixels, 16 rows high, with the pictures side by side: picture 2
// takes columns 32 to 47 of each row. The strip is made on the first call; call_once makes other
// threads wait until it is complete. The reference stays valid between calls because the vector is
// static and is not changed afterwards.
const std::vector<uint32_t>& StandardPictures() {
  static std::vector<uint32_t> px;
  static std::once_flag once;
  std::call_once(once, [] {
    const int w = 16 * kStandardPictures, h = 16;
    BITMAPINFO bi = TopDownInfo(w, h);
    void* bits = nullptr;
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bmp = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!dc || !bmp || !bits) {
      // If GDI cannot provide the bitmap, the strip is plain ground of the same size, so callers
      // can index it in the same way.
      px.assign(static_cast<size_t>(w) * h, 0xC0C0C0);
    } else {
      HGDIOBJ old = SelectObject(dc, bmp);
      RECT all{0, 0, w, h};
      HBRUSH ground = CreateSolidBrush(RGB(192, 192, 192));
      FillRect(dc, &all, ground);
      DeleteObject(ground);
      for (int i = 0; i < kStandardPictures; ++i) Draw(Pen{dc, 16 * i}, i);
      // GDI may hold back drawing calls in a batch; they must be carried out before the bitmap's
      // memory is read directly.
      GdiFlush();
      const auto* p = static_cast<const uint32_t*>(bits);
      // The pixels belong to the bitmap and vanish when it is deleted below, hence the copy.
      px.assign(p, p + static_cast<size_t>(w) * h);
      // GDI drawing gives the top byte no dependable value. Clearing it leaves pure colour values,
      // in the same form as the 0xC0C0C0 of the fallback.
      for (auto& v : px) v &= 0x00FFFFFF;
      // DeleteObject fails on a bitmap that is still selected into a DC, so the old one goes back
      // in first.
      SelectObject(dc, old);
    }
    // Shared by both branches: after a partial failure one of the two may exist without the other,
    // so they are tested separately.
    if (bmp) DeleteObject(bmp);
    if (dc) DeleteDC(dc);
  });
  return px;
}

}  // namespace ctl
}  // namespace pf
