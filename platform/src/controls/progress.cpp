// The progress bar ("msctls_progress32"): a range (0..100), a position kept inside it and a
// step (10); drawn as a sunken box filled in the highlight colour up to the position (from
// the bottom with PBS_VERTICAL).
#include <algorithm>

#include "controls/controls_internal.h"

namespace pf {
namespace ctl {
namespace {

struct Progress : CommonState {
  // MoveTo is the only writer of pos, which keeps it inside low..high. The step is not checked and
  // may be negative, so PBM_STEPIT can also run backwards.
  int low = 0, high = 100, pos = 0, step = 10;
};

// Each limit keeps only its low 16 bits: a range of 0..100000 answers 34464 as its high word.
// PBM_GETRANGE gives the full values.
LRESULT PackedRange(const Progress* p) {
  return MAKELONG(static_cast<WORD>(p->low), static_cast<WORD>(p->high));
}

// Sets the position (clamped) and answers the previous one.
LRESULT MoveTo(HWND hwnd, Progress* p, long long pos) {
  int old = p->pos;
  // std::clamp needs its bounds in order, so a reversed range such as 50..10 pins the position at
  // 50.
  p->pos = static_cast<int>(std::clamp<long long>(pos, p->low, std::max(p->low, p->high)));
  if (p->pos != old) InvalidateRect(hwnd, nullptr, TRUE);
  return old;
}

LRESULT SetRange(HWND hwnd, Progress* p, int low, int high) {
  LRESULT old = PackedRange(p);
  p->low = low;
  p->high = high;
  MoveTo(hwnd, p, p->pos);
  // Needed even when the position stays put, since 50 fills half of 0..100 but a quarter of
  // 0..200.
  InvalidateRect(hwnd, nullptr, TRUE);
  return old;
}

void Paint(HWND hwnd, Progress* p) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hwnd, &ps);
  if (dc) {
    RECT rc;
    GetClientRect(hwnd, &rc);
    FillRect(dc, &rc, GetSysColorBrush(COLOR_BTNFACE));
    DrawEdge(dc, &rc, BDR_SUNKENOUTER, BF_RECT | BF_ADJUST);
    long long span = static_cast<long long>(p->high) - p->low;
    if (span > 0) {
      bool vertical = (Style(hwnd) & PBS_VERTICAL) != 0;
      long long length = vertical ? rc.bottom - rc.top : rc.right - rc.left;
      // Multiplied before dividing, and in 64 bits: 200 pixels at 25 of 0..100 give 200 * 25 / 100
      // = 50. The span check above keeps an empty range from dividing by zero.
      int filled = static_cast<int>(length * (p->pos - p->low) / span);
      RECT bar = rc;
      if (vertical)
        bar.top = rc.bottom - filled;
      else
        bar.right = rc.left + filled;
      FillRect(dc, &bar, GetSysColorBrush(COLOR_HIGHLIGHT));
    }
  }
  EndPaint(hwnd, &ps);
}

LRESULT CALLBACK ProgressProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  Progress* p = Record<Progress>(hwnd);
  LRESULT lifetime = 0;
  if (RecordLifetime(hwnd, msg, wp, lp, p, &lifetime)) return lifetime;
  LRESULT result = 0;
  if (p && CommonMessage(hwnd, *p, msg, wp, lp, &result)) return result;
  switch (msg) {
    case PBM_SETRANGE:
      // The casts to short keep the sign, so a packed -10 does not become 65526.
      return SetRange(hwnd, p, static_cast<short>(LOWORD(lp)), static_cast<short>(HIWORD(lp)));
    case PBM_SETRANGE32:
      return SetRange(hwnd, p, static_cast<int>(wp), static_cast<int>(lp));
    case PBM_GETRANGE:
      if (auto* r = reinterpret_cast<PBRANGE*>(lp)) *r = PBRANGE{p->low, p->high};
      return wp ? p->low : p->high;
    case PBM_SETPOS:
      return MoveTo(hwnd, p, static_cast<int>(wp));
    case PBM_DELTAPOS:
      return MoveTo(hwnd, p, static_cast<long long>(p->pos) + static_cast<int>(wp));
    case PBM_SETSTEP: {
      int old = p->step;
      p->step = static_cast<int>(wp);
      return old;
    }
    case PBM_STEPIT: {  // past the end it starts again from the beginning
      long long span = static_cast<long long>(p->high) - p->low;
      long long next = static_cast<long long>(p->pos) + p->step;
      // With 0..100 and step 10, 95 goes to 105 and wraps to 5, while exactly 100 is still shown.
      // Adding span before the second % brings a negative remainder back into range.
      if (span > 0 && (next > p->high || next < p->low))
        next = p->low + ((next - p->low) % span + span) % span;
      return MoveTo(hwnd, p, next);
    }
    case PBM_GETPOS:
      return p->pos;
    case WM_PAINT:
      Paint(hwnd, p);
      return 0;
    case WM_ERASEBKGND:
      return 1;
    default:
      return DefWindowProcA(hwnd, msg, wp, lp);
  }
}

}  // namespace

void RegisterProgressClass() {
  RegisterCommonClass(PROGRESS_CLASSA, ProgressProc, CS_HREDRAW | CS_VREDRAW);
}

}  // namespace ctl
}  // namespace pf
