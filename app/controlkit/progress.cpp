// `kqImageProgress`: a bar in the given colour while busy or while a task runs (the part of
// the position in the range when a range is set, else the whole width); the button face
// otherwise.
#include "controlkit.h"

#include <algorithm>

namespace {

// One per window: allocated in WM_NCCREATE, kept in the window's extra bytes and deleted in
// WM_NCDESTROY.
struct State {
  COLORREF colour = GetSysColor(COLOR_HIGHLIGHT);
  int bits = 0;                         // PRGM_STATE_*
  int low = 0, high = 0, position = 0;  // no range while high <= low
};

State* StateOf(HWND hwnd) { return reinterpret_cast<State*>(GetWindowLongPtrA(hwnd, 0)); }

// Paints at once instead of waiting for the message loop, because no messages are dispatched while
// a task's callback runs.
void Redraw(HWND hwnd) {
  InvalidateRect(hwnd, nullptr, TRUE);
  UpdateWindow(hwnd);
}

void Paint(HWND hwnd, const State* s) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hwnd, &ps);
  if (dc) {
    RECT rc;
    GetClientRect(hwnd, &rc);
    RECT bar = rc;
    if (!s->bits) {
      bar.right = bar.left;
    } else if (s->high > s->low) {
      // Clamping keeps the bar inside the window, and the 64-bit type keeps the product with the
      // width from overflowing. With range 0 to 4 and width 100, position 1 gives 25 pixels and
      // position 9 counts as 4, giving 100.
      const long long done = std::clamp(s->position, s->low, s->high) - s->low;
      bar.right = bar.left + static_cast<LONG>(done * (rc.right - rc.left) / (s->high - s->low));
    }
    if (bar.right > bar.left) {
      HBRUSH br = CreateSolidBrush(s->colour);
      FillRect(dc, &bar, br);
      DeleteObject(br);
    }
    RECT rest = rc;
    rest.left = bar.right;
    if (rest.right > rest.left) FillRect(dc, &rest, GetSysColorBrush(COLOR_BTNFACE));
  }
  EndPaint(hwnd, &ps);
}

LRESULT CALLBACK ProgressProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  State* s = StateOf(hwnd);
  // Messages can arrive before WM_NCCREATE or after WM_NCDESTROY, when there is no state to use.
  if (!s && msg != WM_NCCREATE) return DefWindowProcA(hwnd, msg, wp, lp);
  switch (msg) {
    case WM_NCCREATE:
      SetWindowLongPtrA(hwnd, 0, reinterpret_cast<LONG_PTR>(new State));
      return DefWindowProcA(hwnd, msg, wp, lp);
    case WM_NCDESTROY:
      SetWindowLongPtrA(hwnd, 0, 0);
      delete s;
      return DefWindowProcA(hwnd, msg, wp, lp);
    case PRGM_SETBUSY: {
      int old = s->bits & PRGM_STATE_BUSY;
      s->bits = wp ? (s->bits | PRGM_STATE_BUSY) : (s->bits & ~PRGM_STATE_BUSY);
      Redraw(hwnd);
      return old;
    }
    case PRGM_SETCOLOR: {
      COLORREF old = s->colour;
      s->colour = static_cast<COLORREF>(wp);
      Redraw(hwnd);
      return static_cast<LRESULT>(old);
    }
    case PRGM_RUNTASK: {
      auto* task = reinterpret_cast<ViewReadTask*>(wp);
      if (!task || !task->callback) return 0;
      // Set and drawn before the callback starts, so the bar shows during the task and
      // PRGM_GETSTATE sent from inside the callback reports it.
      s->bits |= PRGM_STATE_RUNNING;
      Redraw(hwnd);
      int answer = task->callback(task->window, task->message, task->first, task->second);
      task->result = answer;
      // The state is fetched again because WM_NCDESTROY deletes it; the old pointer would dangle.
      // The busy bit is left as it is, so a busy window keeps its bar after the task.
      if ((s = StateOf(hwnd)) != nullptr) {  // the callback may have destroyed the window
        s->bits &= ~PRGM_STATE_RUNNING;
        Redraw(hwnd);
      }
      return answer;
    }
    case PRGM_GETSTATE:
      return s->bits;
    case PBM_SETRANGE32: {
      // Only the low 16 bits of each limit fit in this answer: 0 to 4 gives 0x00040000.
      // PBM_GETRANGE hands back the full values.
      const LRESULT old = MAKELONG(s->low, s->high);
      s->low = static_cast<int>(wp);
      s->high = static_cast<int>(lp);
      Redraw(hwnd);
      return old;
    }
    case PBM_SETPOS: {
      const int old = s->position;
      s->position = static_cast<int>(wp);
      if (old != s->position) Redraw(hwnd);
      return old;
    }
    case PBM_GETPOS:
      return s->position;
    case PBM_GETRANGE: {
      if (auto* range = reinterpret_cast<PBRANGE*>(lp)) *range = {s->low, s->high};
      return wp ? s->low : s->high;
    }
    case WM_PAINT:
      Paint(hwnd, s);
      return 0;
    // Paint fills the whole client area with bar and button face, so erasing first would only add
    // flicker.
    case WM_ERASEBKGND:
      return 1;
    default:
      return DefWindowProcA(hwnd, msg, wp, lp);
  }
}

struct Registration {
  Registration() {
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    // The bar's width follows the client width, so a resize has to repaint the whole window.
    wc.style = CS_GLOBALCLASS | CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = ProgressProc;
    // Room for the State pointer that StateOf reads at offset 0.
    wc.cbWndExtra = sizeof(void*);
    wc.lpszClassName = KQIMAGEPROGRESS_CLASS;
    RegisterClassExA(&wc);
  }
  ~Registration() { UnregisterClassA(KQIMAGEPROGRESS_CLASS, nullptr); }
} g_registration;

}  // namespace
