// Invalid regions and WM_PAINT: the bookkeeping of what needs painting. The update area of a
// window is a list of rectangles in client coordinates; WM_PAINT is generated for a visible
// window whose list is not empty. Device contexts come from the GDI area's PaintProvider,
// which learns where a window is visible from GetVisibleArea.
#include <atomic>

#include "user/winsys.h"

namespace pf {
namespace win {
namespace {

// Atomic so that it can be read without the window lock. Only the pointer is kept, so the provider
// must outlive its use here.
std::atomic<const PaintProvider*> g_provider{nullptr};

bool Inside(const RECT& in, const RECT& out) {
  return in.left >= out.left && in.top >= out.top && in.right <= out.right &&
         in.bottom <= out.bottom;
}
RECT Bounds(const std::vector<RECT>& v) {
  RECT b{0, 0, 0, 0};
  for (auto& r : v) {
    // An empty box is replaced rather than joined, or the result would stretch to (0,0).
    // {10,10,20,20} and {30,5,40,15} give {10,5,40,20}; an empty list gives all zeros.
    if (Empty(b)) {
      b = r;
      continue;
    }
    b.left = std::min(b.left, r.left);
    b.top = std::min(b.top, r.top);
    b.right = std::max(b.right, r.right);
    b.bottom = std::max(b.bottom, r.bottom);
  }
  return b;
}
// a minus b, as up to four rectangles.
void Subtract(const RECT& a, const RECT& b, std::vector<RECT>& out) {
  RECT i = Intersect(a, b);
  if (Empty(i)) {
    out.push_back(a);
    return;
  }
  // The strips above and below take the full width and the side strips only the height of the
  // overlap, so no two pieces overlap. {0,0,100,100} minus {20,30,60,70} leaves {0,0,100,30},
  // {0,70,100,100}, {0,30,20,70} and {60,30,100,70}.
  if (a.top < i.top) out.push_back(RECT{a.left, a.top, a.right, i.top});
  if (i.bottom < a.bottom) out.push_back(RECT{a.left, i.bottom, a.right, a.bottom});
  if (a.left < i.left) out.push_back(RECT{a.left, i.top, i.left, i.bottom});
  if (i.right < a.right) out.push_back(RECT{i.right, i.top, a.right, i.bottom});
}
RECT ClientSize(Window* w) {
  return RECT{0, 0, std::max<LONG>(0, w->client.right - w->client.left),
              std::max<LONG>(0, w->client.bottom - w->client.top)};
}

// Declared ahead because Invalidate and InvalidateChildren call each other to walk down the window
// tree.
void Invalidate(Guard& g, Window* w, const RECT* r, bool erase);

// The part of `inv` (client coordinates of `w`) over each visible child joins that child's update
// area, unless `w` clips its children: what `w` paints there, the child paints again after it.
void InvalidateChildren(Guard& g, Window* w, const RECT& inv, bool erase) {
  if (w->style & WS_CLIPCHILDREN) return;
  for (uint32_t h : w->children) {
    Window* c = Find(ToHwnd(h));
    if (!c || !(c->style & WS_VISIBLE)) continue;
    RECT part = Intersect(inv, c->client);
    if (Empty(part)) continue;
    // Moves the overlap from the parent's client coordinates to the child's: `inv` {0,0,50,50}
    // over a child client {30,40,80,90} overlaps in {30,40,50,50}, which becomes {0,0,20,10}.
    RECT local{part.left - c->client.left, part.top - c->client.top, part.right - c->client.left,
               part.bottom - c->client.top};
    Invalidate(g, c, &local, erase);
  }
}

// A null `r` means the whole client area. Visibility is not tested here: InvalidateRect checks the
// whole chain first, and InvalidateChildren checks each child.
void Invalidate(Guard& g, Window* w, const RECT* r, bool erase) {
  RECT area = ClientSize(w);
  RECT inv = r ? Intersect(*r, area) : area;
  if (Empty(inv)) return;
  AddUpdate(w, inv, erase, g);
  InvalidateChildren(g, w, inv, erase);
}

}  // namespace

void SetPaintProvider(const PaintProvider* provider) { g_provider.store(provider); }

bool GetUpdateRects(HWND hwnd, std::vector<RECT>* rects, bool* erase) {
  Guard g;
  Window* w = Find(hwnd);
  if (!w) return false;
  if (rects) *rects = w->update;
  if (erase) *erase = w->erase;
  return true;
}
const PaintProvider* GetPaintProvider() { return g_provider.load(); }

// Describes the area in screen coordinates as `area`, limited by every rectangle in `keep`, less
// those in `cut`. A hidden window still returns true, with `visible` false and both lists empty;
// false means an unknown window, the desktop or a parent chain that does not resolve.
bool GetVisibleArea(HWND hwnd, bool window, bool clipChildren, bool clipSiblings,
                    VisibleArea* out) {
  Guard g;
  Window* w = Find(hwnd);
  if (!w || w->desktop) return false;
  Window* top = Root(w);
  if (!top) return false;
  out->top = top->handle;
  out->topRect = WindowRectScreen(top);
  out->area = window ? WindowRectScreen(w) : ClientRectScreen(w);
  out->keep.clear();
  out->cut.clear();
  out->visible = IsVisibleChain(w);
  if (!out->visible) return true;
  auto cutVisible = [&](const std::vector<uint32_t>& list, uint32_t until) {
    for (uint32_t h : list) {
      // Stops at the window itself, so only those listed before it are cut. Passing 0 goes through
      // the whole list, since 0 is no window's handle.
      if (h == until) break;
      Window* o = Find(ToHwnd(h));
      if (o && (o->style & WS_VISIBLE)) out->cut.push_back(WindowRectScreen(o));
    }
  };
  // Ancestors clip to their client areas; siblings come before (above) each window.
  for (Window *c = w, *p = Parent(w); p; c = p, p = Parent(p)) {
    out->keep.push_back(ClientRectScreen(p));
    // At each level the window's own style decides whether its siblings are cut; the caller's
    // `clipSiblings` applies only to the window asked about, not to its ancestors.
    if ((c->style & WS_CLIPSIBLINGS) || (c == w && clipSiblings))
      cutVisible(p->children, c->handle);
  }
  out->keep.push_back(out->topRect);
  if ((w->style & WS_CLIPCHILDREN) || clipChildren) cutVisible(w->children, 0);
  return true;
}

void AddUpdate(Window* w, const RECT& r, bool erase, Guard& g) {
  if (Empty(r)) return;
  // An area already covered adds no rectangle, but it can still turn erasing on. Rectangles that
  // only partly overlap are both kept.
  for (auto& u : w->update)
    if (Inside(r, u)) {
      w->erase = w->erase || erase;
      return;
    }
  w->update.erase(std::remove_if(w->update.begin(), w->update.end(),
                                 [&](const RECT& u) { return Inside(u, r); }),
                  w->update.end());
  w->update.push_back(r);
  // The 65th rectangle collapses the list into its bounding box. That may add area nobody
  // invalidated, but loses none.
  if (w->update.size() > 64) w->update = {Bounds(w->update)};  // keep the list short
  w->erase = w->erase || erase;
  if (w->queue) {
    // The handle goes in before Wake, which recomputes the queue's bits from the queue's state.
    w->queue->paint.insert(w->handle);
    g.Wake(w->queue, QS_PAINT);
  }
}

// Emptying an update list has to go through here, so that the queue's paint set and its published
// bits drop the window along with the rectangles.
void ClearUpdate(Window* w) {
  w->update.clear();
  w->erase = false;
  if (w->queue) {
    w->queue->paint.erase(w->handle);
    w->queue->wakeBits.store(QueueBits(*w->queue));
  }
}

}  // namespace win
}  // namespace pf

using namespace pf::win;

PF_EXTERN_C PF_API BOOL InvalidateRect(HWND hWnd, const RECT* lpRect, BOOL bErase) try {
  Guard g;
  // A null window invalidates every visible top-level window in full and with erasing, whatever
  // `lpRect` and `bErase` say.
  if (!hWnd) {
    for (uint32_t h : Sys().topLevel) {
      Window* w = Find(ToHwnd(h));
      if (w && IsVisibleChain(w)) Invalidate(g, w, nullptr, true);
    }
    return TRUE;
  }
  Window* w = FindOrFail(hWnd);
  if (!w) return FALSE;
  // For a hidden window nothing is recorded, yet the call succeeds.
  if (!w->desktop && IsVisibleChain(w)) Invalidate(g, w, lpRect, bErase != FALSE);
  return TRUE;
}
PF_BOUNDARY(FALSE)

PF_EXTERN_C PF_API BOOL ValidateRect(HWND hWnd, const RECT* lpRect) try {
  Guard g;
  Window* w = FindOrFail(hWnd);
  if (!w) return FALSE;
  if (!lpRect) {
    ClearUpdate(w);
    return TRUE;
  }
  std::vector<RECT> rest;
  // Each rectangle may be split into up to four. What remains keeps the erase flag, and children's
  // update areas are not touched.
  for (auto& u : w->update) Subtract(u, *lpRect, rest);
  w->update = std::move(rest);
  if (w->update.empty()) ClearUpdate(w);
  return TRUE;
}
PF_BOUNDARY(FALSE)

PF_EXTERN_C PF_API BOOL GetUpdateRect(HWND hWnd, LPRECT lpRect, BOOL bErase) try {
  bool erase;
  RECT b;
  {
    Guard g;
    Window* w = FindOrFail(hWnd);
    if (!w) return FALSE;
    b = Bounds(w->update);
    erase = bErase && w->erase && !w->update.empty();
    // Cleared under the lock before the message goes out, so a call made from the erase handler
    // does not erase again. The update list itself stays, unlike in BeginPaint.
    if (erase) w->erase = false;
  }
  if (erase) {
    const PaintProvider* p = GetPaintProvider();
    HDC dc = nullptr;
    if (p && p->beginPaint) dc = p->beginPaint(hWnd, &b, 1);
    // Sent after the lock is released, because the window procedure runs arbitrary code. `dc` is
    // null when no provider supplies one, and the message is sent all the same.
    SendMessageA(hWnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
    if (p && p->endPaint) p->endPaint(hWnd, dc);
  }
  if (lpRect) *lpRect = b;
  return Empty(b) ? FALSE : TRUE;
}
PF_BOUNDARY(FALSE)

PF_EXTERN_C PF_API BOOL UpdateWindow(HWND hWnd) try {
  bool paint;
  std::vector<uint32_t> kids;
  {
    Guard g;
    Window* w = FindOrFail(hWnd);
    if (!w) return FALSE;
    paint = !w->update.empty() && IsVisibleChain(w);
    // A copy, since painting may create or destroy children. That is also why each handle is
    // tested again before the recursion below, which runs even when this window had nothing to
    // paint.
    kids = w->children;
  }
  if (paint) SendMessageA(hWnd, WM_PAINT, 0, 0);
  for (uint32_t k : kids)
    if (IsWindow(ToHwnd(k))) UpdateWindow(ToHwnd(k));
  return TRUE;
}
PF_BOUNDARY(FALSE)

PF_EXTERN_C PF_API HDC BeginPaint(HWND hWnd, LPPAINTSTRUCT lpPaint) try {
  if (!lpPaint) return nullptr;
  *lpPaint = PAINTSTRUCT{};
  std::vector<RECT> rects;
  bool erase;
  {
    Guard g;
    Window* w = FindOrFail(hWnd);
    if (!w) return nullptr;
    rects = w->update;
    erase = w->erase;
    // The area is taken and cleared before any painting, so an invalidation that arrives during
    // the paint starts a new update instead of being wiped at the end.
    ClearUpdate(w);
    // Children shown or painted since this area became invalid lie under it too: the paint
    // that starts here covers them, so they paint after it.
    for (const RECT& r : rects) InvalidateChildren(g, w, r, erase);
    if (w->queue) w->queue->wakeBits.store(QueueBits(*w->queue));
  }
  // `rcPaint` is only the bounding box; the provider receives the separate rectangles. With
  // nothing invalid the box is all zeros and the provider gets a count of 0.
  lpPaint->rcPaint = Bounds(rects);
  const PaintProvider* p = GetPaintProvider();
  HDC dc = nullptr;
  if (p && p->beginPaint) dc = p->beginPaint(hWnd, rects.data(), rects.size());
  lpPaint->hdc = dc;
  lpPaint->fErase = TRUE;
  // `fErase` ends up TRUE only when erasing was due and the handler returned 0, which leaves the
  // background to the painting code.
  if (erase)
    lpPaint->fErase =
        SendMessageA(hWnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0) ? FALSE : TRUE;
  else
    lpPaint->fErase = FALSE;
  return dc;
}
PF_BOUNDARY(nullptr)

PF_EXTERN_C PF_API BOOL EndPaint(HWND hWnd, const PAINTSTRUCT* lpPaint) try {
  const PaintProvider* p = GetPaintProvider();
  // Only the device context is handed back here; the update area was already cleared in
  // BeginPaint.
  if (p && p->endPaint && lpPaint) p->endPaint(hWnd, lpPaint->hdc);
  return TRUE;
}
PF_BOUNDARY(FALSE)
