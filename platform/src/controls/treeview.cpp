// The tree view ("SysTreeView32"): items with a text, pictures, a parameter and children,
// expanded and collapsed, one selected (the caret), lines and buttons by style (read at each
// paint, so styles set after creation count). An HTREEITEM is a handle of the layer's handle
// table: once its item is deleted every message refuses it, so a caller that keeps a stale
// handle gets FALSE or null instead of freed memory.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "controls/controls_internal.h"
#include "kernel/codepage_internal.h"
#include "kernel/handles_internal.h"

namespace pf {
namespace ctl {
namespace {

// Owned jointly by its parent's `kids` and the handle table. The pointers in the other direction
// (parent, caret, rows) are raw and have to be dropped or rebuilt when an item is deleted.
struct Node : KernelObject {
  HWND tree = nullptr;
  HTREEITEM handle = nullptr;
  Node* parent = nullptr;
  // kids[k]->index == k must hold after each insertion and removal; Renumber restores it, and
  // Sibling and DeleteTree rely on it.
  size_t index = 0;  // among the parent's kids
  std::vector<std::shared_ptr<Node>> kids;
  std::string text;
  bool textCallback = false;
  int image = 0, selImage = 0;
  int children = 0;  // cChildren: 0, 1 or I_CHILDRENCALLBACK; kids count as well
  UINT state = 0;
  LPARAM param = 0;
  int depth = -1;  // -1 for the invisible root
  int row = -1;    // index among the visible rows when `rowsOf` is the tree's generation
  // Starts at 0 while the tree's generation starts at 1, so a new item counts as having no row
  // until Rebuild reaches it.
  unsigned rowsOf = 0;
};

// The root is a node without a handle: it is the parent of the top-level items, is not a row
// itself and cannot be named by a caller.
struct TreeView {
  Node root;
  // Raw: DeleteTree clears it when the item goes.
  Node* caret = nullptr;
  size_t count = 0;
  std::vector<Node*> rows;  // the visible rows, top to bottom (rebuilt when `dirty`)
  bool dirty = true;
  unsigned generation = 1;  // of `rows`
  int top = 0;              // first row in the window
  bool scrollDirty = true;
  HIMAGELIST images = nullptr;
  HFONT font = nullptr;
  // 0 means not measured yet. Mutable because RowHeight fills it through a const tree.
  mutable int fontHeight = 0;  // of `font`, measured when first needed
  bool focus = false;
  // SetScrollInfo may show or hide the bar, which resizes the client area and sends WM_SIZE, which
  // calls UpdateScroll again; this flag stops the recursion.
  bool updatingScroll = false;
  std::string typed;  // type-ahead: the characters typed so far
  DWORD typedAt = 0;  // and when the last one came
};

constexpr int kIndent = 19;
constexpr int kButton = 9;
constexpr int kTextMargin = 2;

HTREEITEM H(const Node* n) { return n ? n->handle : nullptr; }

// The live item of this tree behind `h`; null (ERROR_INVALID_HANDLE) for a deleted or foreign
// one.
Node* Find(HWND hwnd, HTREEITEM h) {
  auto n = Lookup<Node>(reinterpret_cast<HANDLE>(h));
  // The pointer returned is good until the next notification, because the parent may delete items
  // while it handles one. Callers that notify keep the HTREEITEM and look it up again.
  if (!n || n->tree != hwnd) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return n.get();  // the tree holds it
}

// Walks the expanded part of the tree with an explicit stack. Kids are pushed in reverse so that
// they pop in display order: A (expanded, with A1 and A2) and B give the rows A, A1, A2, B.
void Rebuild(TreeView* tv) {
  if (!tv->dirty) return;
  tv->rows.clear();
  // Raising the generation makes every stored row number stale at once, so hidden items need no
  // visit.
  ++tv->generation;
  std::vector<Node*> stack;
  for (auto it = tv->root.kids.rbegin(); it != tv->root.kids.rend(); ++it)
    stack.push_back(it->get());
  while (!stack.empty()) {
    Node* n = stack.back();
    stack.pop_back();
    n->row = static_cast<int>(tv->rows.size());
    n->rowsOf = tv->generation;
    tv->rows.push_back(n);
    if (n->state & TVIS_EXPANDED)
      for (auto it = n->kids.rbegin(); it != n->kids.rend(); ++it) stack.push_back(it->get());
  }
  tv->dirty = false;
}
int RowOf(TreeView* tv, const Node* n) {
  Rebuild(tv);
  // -1 for null and for an item under a collapsed ancestor, which the last rebuild did not stamp.
  return n && n->rowsOf == tv->generation ? n->row : -1;
}

// Fills the callback fields of `n` that `mask` asks for through TVN_GETDISPINFOA.
void AskParent(HWND hwnd, Node* n, UINT mask, TVITEMA* out, char* buf, int cch) {
  NMTVDISPINFOA di{};
  di.item.mask = mask;
  di.item.hItem = n->handle;
  di.item.state = n->state;
  di.item.lParam = n->param;
  di.item.pszText = buf;
  di.item.cchTextMax = cch;
  // A parent that ignores the notification leaves an empty text; cChildren starts at 0 for the
  // same reason.
  if (buf && cch > 0) buf[0] = 0;
  SendNotify(hwnd, TVN_GETDISPINFOA, &di);
  *out = di.item;
}

// A callback text is not cached: each call sends a notification, so the parent's code runs inside
// it.
std::string TextOf(HWND hwnd, Node* n) {
  if (!n->textCallback) return n->text;
  char buf[MAX_PATH + 1] = {};
  TVITEMA it{};
  AskParent(hwnd, n, TVIF_TEXT, &it, buf, MAX_PATH);
  // The parent may point pszText at storage of its own instead of filling `buf`, so the answer is
  // read through the pointer, and for at most MAX_PATH bytes.
  if (!it.pszText) return std::string();
  std::string s(it.pszText, strnlen(it.pszText, MAX_PATH));
  return s.substr(0, SjisCutLength(s, s.size()));
}

// Real kids win over what cChildren says. I_CHILDRENCALLBACK is negative and must be told apart
// before the > 0 test, which would take it for "none".
bool HasChildren(HWND hwnd, Node* n) {
  if (!n->kids.empty()) return true;
  if (n->children != I_CHILDRENCALLBACK) return n->children > 0;
  TVITEMA it{};
  AskParent(hwnd, n, TVIF_CHILDREN, &it, nullptr, 0);
  return it.cChildren > 0;
}

TVITEMA Describe(const Node* n) {
  TVITEMA it{};
  // No item is described by all zeros, so a notification shows a null hItem when there is no old
  // or new selection.
  if (!n) return it;
  it.mask = TVIF_HANDLE | TVIF_STATE | TVIF_PARAM;
  it.hItem = n->handle;
  it.state = n->state;
  it.lParam = n->param;
  return it;
}

// The size of the pictures (0 x 0 without an image list).
SIZE IconSize(const TreeView* tv) {
  int cx = 0, cy = 0;
  // A failed call counts as no pictures rather than leaving a half-set size.
  if (tv->images && !ImageList_GetIconSize(tv->images, &cx, &cy)) cx = cy = 0;
  return {cx, cy};
}
// The taller of text and picture with a little air: a font of 13 and pictures of 16 give max(15,
// 17) = 17.
int RowHeight(HWND hwnd, const TreeView* tv) {
  if (!tv->fontHeight) tv->fontHeight = FontHeight(hwnd, tv->font);
  return std::max(tv->fontHeight + 2, static_cast<int>(IconSize(tv).cy) + 1);
}
RECT Client(HWND hwnd) {
  RECT rc;
  GetClientRect(hwnd, &rc);
  return rc;
}
int PageRows(HWND hwnd, const TreeView* tv) {
  // Whole rows only, and at least one even in a tiny window, so that paging and scrolling can
  // still advance.
  return std::max(1, static_cast<int>(Client(hwnd).bottom) / RowHeight(hwnd, tv));
}

// Horizontal places of a row: the indent column of its button, its picture and its text.
struct Layout {
  int level;  // indent columns before the item
  RECT row, button, icon, text;
};
// Computes a row's rectangles in client coordinates. They make sense for an item with a row; a
// hidden one has row -1, so callers take `n` from `rows` or check RowOf first. At depth 1 with
// TVS_LINESATROOT the level is 2, the item starts at x = 38 and its button spans 25 to 34.
Layout Place(HWND hwnd, TreeView* tv, Node* n, HDC measure = nullptr) {
  Layout l{};
  int h = RowHeight(hwnd, tv), y = (RowOf(tv, n) - tv->top) * h;
  l.level = n->depth + ((Style(hwnd) & TVS_LINESATROOT) ? 1 : 0);
  int x = l.level * kIndent;
  l.row = {0, y, Client(hwnd).right, y + h};
  int bx = x - kIndent / 2;
  l.button = {bx - kButton / 2, y + (h - kButton) / 2, bx + kButton / 2 + 1,
              y + (h - kButton) / 2 + kButton};
  int iw = IconSize(tv).cx;
  // Without pictures this rectangle is empty, so the text begins at x and no point hits the icon.
  l.icon = {x, y, x + (iw ? iw + 2 : 0), y + h};
  std::string s = TextOf(hwnd, n);
  SIZE sz{};
  HDC hdc = measure ? measure : GetDC(hwnd);
  // A DC passed in by the painter already has the tree's font selected; one fetched here needs it,
  // or the measured width would not match the drawn text.
  HGDIOBJ old = (!measure && tv->font) ? SelectObject(hdc, tv->font) : nullptr;
  GetTextExtentPoint32A(hdc, s.c_str(), static_cast<int>(s.size()), &sz);
  if (old) SelectObject(hdc, old);
  if (!measure) ReleaseDC(hwnd, hdc);
  l.text = {l.icon.right, y, l.icon.right + sz.cx + 2 * kTextMargin, y + h};
  return l;
}

void UpdateScroll(HWND hwnd, TreeView* tv) {
  if (tv->updatingScroll) return;
  tv->updatingScroll = true;
  Rebuild(tv);
  int n = static_cast<int>(tv->rows.size()), page = PageRows(hwnd, tv);
  // The last row may not rise above the bottom of the window while there are rows to fill it: 30
  // rows with 10 to a page limit `top` to 20.
  tv->top = std::clamp(tv->top, 0, std::max(0, n - page));
  SCROLLINFO si{
      sizeof si, SIF_RANGE | SIF_PAGE | SIF_POS, 0, n - 1, static_cast<UINT>(page), tv->top, 0};
  SetScrollInfo(hwnd, SB_VERT, &si, TRUE);
  tv->scrollDirty = false;
  tv->updatingScroll = false;
}

// The rows changed: they and the scroll bar are brought up to date at the next paint or
// scroll, so that filling a tree stays linear.
void Changed(HWND hwnd, TreeView* tv) {
  tv->dirty = tv->scrollDirty = true;
  InvalidateRect(hwnd, nullptr, TRUE);
}

// Expands or collapses `n`. `ask`: the parent is told (TVN_ITEMEXPANDINGA may refuse, then
// TVN_ITEMEXPANDEDA). A collapse that hides the caret moves it to `n`.
void Select(HWND hwnd, TreeView* tv, Node* n, UINT action);
bool Expand(HWND hwnd, TreeView* tv, Node* n, UINT code, bool ask) {
  bool open = (n->state & TVIS_EXPANDED) != 0;
  bool want = code == TVE_TOGGLE ? !open : code == TVE_EXPAND;
  if (code != TVE_EXPAND && code != TVE_COLLAPSE && code != TVE_TOGGLE) return false;
  // Already in the wanted state: a success, and the parent is not told.
  if (want == open) return true;
  if (want && !HasChildren(hwnd, n)) return false;
  // The shared pointer keeps the memory valid through the notices; whether the item is still in
  // the tree is a separate question, which Find answers below.
  auto keep = Lookup<Node>(reinterpret_cast<HANDLE>(n->handle));  // alive through the notices
  NMTREEVIEWA nm{};
  nm.action = want ? TVE_EXPAND : TVE_COLLAPSE;
  nm.itemNew = Describe(n);
  if (ask && SendNotify(hwnd, TVN_ITEMEXPANDINGA, &nm)) return false;
  if (!Find(hwnd, n->handle)) return false;  // deleted by the parent meanwhile
  if (want)
    n->state |= TVIS_EXPANDED | TVIS_EXPANDEDONCE;
  else
    n->state &= ~TVIS_EXPANDED;
  // The rows are marked stale before the caret moves, because Select scrolls and needs the new row
  // numbers.
  Changed(hwnd, tv);
  // The walk starts at the caret's parent, so collapsing the caret item itself leaves the
  // selection alone.
  if (!want && tv->caret)
    for (Node* p = tv->caret->parent; p; p = p->parent)
      if (p == n) {
        Select(hwnd, tv, n, TVC_UNKNOWN);
        break;
      }
  if (ask) {
    // Described again so that the parent sees the state with the new TVIS_EXPANDED bit.
    nm.itemNew = Describe(n);
    SendNotify(hwnd, TVN_ITEMEXPANDEDA, &nm);
  }
  return true;
}

// Opens every ancestor of `n` (asking as TVM_EXPAND does); true when one was opened.
bool OpenAncestors(HWND hwnd, TreeView* tv, Node* n) {
  bool opened = false;
  std::vector<HTREEITEM> chain;  // handles: the parent may delete items while asked
  // Collected from the nearest ancestor up and then walked backwards, so the outermost opens
  // first.
  for (Node* p = n->parent; p && p != &tv->root; p = p->parent) chain.push_back(p->handle);
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    Node* p = Find(hwnd, *it);
    if (p && !(p->state & TVIS_EXPANDED)) {
      Expand(hwnd, tv, p, TVE_EXPAND, !(p->state & TVIS_EXPANDEDONCE));
      opened = true;
    }
  }
  return opened;
}

// Scrolls `n` into the window; true when it scrolled.
bool ScrollTo(HWND hwnd, TreeView* tv, Node* n) {
  // Scrolls as little as possible: a row above the window becomes the first one, a row below it
  // the last. With 5 rows to a page and `top` 0, row 7 gives `top` 3.
  int r = RowOf(tv, n), page = PageRows(hwnd, tv), old = tv->top;
  if (r < 0) return false;
  if (r < tv->top) tv->top = r;
  if (r >= tv->top + page) tv->top = r - page + 1;
  UpdateScroll(hwnd, tv);
  // Compared after UpdateScroll, which may have limited the new value back to the old one.
  if (tv->top == old) return false;
  InvalidateRect(hwnd, nullptr, TRUE);
  return true;
}

// Moves the caret: asks the parent, swaps the selected bits, opens the ancestors, scrolls, then
// reports. `action` goes to the parent unchanged to say what caused the move. A null `n` clears
// the selection.
void Select(HWND hwnd, TreeView* tv, Node* n, UINT action) {
  if (n == tv->caret) return;
  NMTREEVIEWA nm{};
  nm.action = action;
  nm.itemOld = Describe(tv->caret);
  nm.itemNew = Describe(n);
  // Saved now, because after the notification `n` may point to a deleted item.
  HTREEITEM h = H(n);
  if (SendNotify(hwnd, TVN_SELCHANGINGA, &nm)) return;
  if (h && !(n = Find(hwnd, h))) return;  // deleted by the parent meanwhile
  // The caret is read again here rather than remembered: if the parent deleted it while asked,
  // DeleteTree has already set it to null.
  if (tv->caret) tv->caret->state &= ~TVIS_SELECTED;
  tv->caret = n;
  if (n) {
    n->state |= TVIS_SELECTED;
    OpenAncestors(hwnd, tv, n);
    n = Find(hwnd, h);  // the parent may have deleted it while asked
    if (n) ScrollTo(hwnd, tv, n);
  }
  InvalidateRect(hwnd, nullptr, TRUE);
  // The old item was described while still selected, so its copy of the state is corrected by
  // hand.
  nm.itemOld.state &= ~TVIS_SELECTED;
  nm.itemNew = Describe(n);
  SendNotify(hwnd, TVN_SELCHANGEDA, &nm);
}

// The sibling `step` places after (before, when negative) `n`, or null.
Node* Sibling(const Node* n, int step) {
  const auto& sib = n->parent->kids;
  // Signed, so that one step before index 0 gives -1 and null instead of wrapping round. `n` must
  // not be the root, which has no parent.
  long i = static_cast<long>(n->index) + step;
  return (i >= 0 && i < static_cast<long>(sib.size())) ? sib[static_cast<size_t>(i)].get()
                                                       : nullptr;
}
// Brings the kids' indexes up to date from `from` on.
void Renumber(std::vector<std::shared_ptr<Node>>& kids, size_t from) {
  // Entries before `from` are untouched, so appending at the end costs a single step.
  for (size_t k = from; k < kids.size(); ++k) kids[k]->index = k;
}

void SetDepth(Node* n, int depth) {
  n->depth = depth;
  for (auto& k : n->kids) SetDepth(k.get(), depth + 1);
}

void Assign(Node* n, const TVITEMA& it) {
  if (it.mask & TVIF_TEXT) {
    // The callback marker is a special pointer value and must not be read as a string. A null text
    // becomes an empty one.
    n->textCallback = it.pszText == LPSTR_TEXTCALLBACKA;
    n->text = (it.pszText && !n->textCallback) ? it.pszText : "";
  }
  if (it.mask & TVIF_IMAGE) n->image = it.iImage;
  if (it.mask & TVIF_SELECTEDIMAGE) n->selImage = it.iSelectedImage;
  if (it.mask & TVIF_CHILDREN) n->children = it.cChildren;
  if (it.mask & TVIF_PARAM) n->param = it.lParam;
  // Bits outside stateMask keep their value. TVIS_SELECTED cannot be switched on here, because
  // Select alone gives it to the caret item.
  if (it.mask & TVIF_STATE)
    n->state = (n->state & ~it.stateMask) | (it.state & it.stateMask & ~TVIS_SELECTED);
}

// Nothing is linked into the tree until the position is known, so an unknown parent or a wrong
// hInsertAfter returns null and leaves the tree as it was.
HTREEITEM Insert(HWND hwnd, TreeView* tv, const TVINSERTSTRUCTA* ins) {
  if (!ins) return nullptr;
  Node* parent = (!ins->hParent || ins->hParent == TVI_ROOT) ? &tv->root : Find(hwnd, ins->hParent);
  if (!parent) return nullptr;
  auto node = std::make_shared<Node>();
  node->tree = hwnd;
  node->parent = parent;
  Assign(node.get(), ins->item);
  auto& kids = parent->kids;
  size_t at = kids.size();
  HTREEITEM after = ins->hInsertAfter;
  if (after == TVI_FIRST) {
    at = 0;
  } else if (after == TVI_SORT) {
    // A linear scan that expects the siblings to be in order already. Because of <= an equal text
    // goes after the existing ones: "b" into a, b, c lands at index 2.
    at = 0;
    while (at < kids.size() &&
           lstrcmpiA(TextOf(hwnd, kids[at].get()).c_str(), TextOf(hwnd, node.get()).c_str()) <= 0)
      ++at;
  } else if (after && after != TVI_LAST) {
    Node* a = Find(hwnd, after);
    // The item to follow has to be a direct child of the same parent.
    if (!a || a->parent != parent) return nullptr;
    at = a->index + 1;
  }
  node->handle = reinterpret_cast<HTREEITEM>(NewHandle(node));
  SetDepth(node.get(), parent->depth + 1);
  kids.insert(kids.begin() + static_cast<long>(at), node);
  Renumber(kids, at);
  ++tv->count;
  // Under a collapsed parent the list of rows stays the same, so filling a closed branch costs no
  // rebuild.
  if (parent == &tv->root || (parent->state & TVIS_EXPANDED))
    Changed(hwnd, tv);
  else if (RowOf(tv, parent) >= 0 && parent->kids.size() == 1)
    InvalidateRect(hwnd, nullptr, TRUE);  // its button appears
  return node->handle;
}

// Deletes `n` and its subtree (children first), telling the parent of each (TVN_DELETEITEMA).
void DeleteTree(HWND hwnd, TreeView* tv, std::shared_ptr<Node> n) {
  while (!n->kids.empty()) DeleteTree(hwnd, tv, n->kids.back());
  // `n` is a shared pointer passed by value, so the item outlives its own removal from the
  // siblings further down.
  NMTREEVIEWA nm{};
  nm.itemOld = Describe(n.get());
  SendNotify(hwnd, TVN_DELETEITEMA, &nm);
  // Closing the handle settles who removes the item: if the parent deleted it from within the
  // notification, the nested call has done the rest, and going on would unlink and count it twice.
  if (!CloseHandleEntry(reinterpret_cast<HANDLE>(n->handle))) return;  // deleted meanwhile
  while (!n->kids.empty()) DeleteTree(hwnd, tv, n->kids.back());       // added meanwhile
  if (tv->caret == n.get()) tv->caret = nullptr;
  auto& siblings = n->parent->kids;
  // The index is current here because each insertion or removal made during the notices renumbered
  // the siblings.
  siblings.erase(siblings.begin() + static_cast<long>(n->index));
  Renumber(siblings, n->index);
  n->tree = nullptr;
  n->parent = nullptr;
  --tv->count;
  // `rows` may still hold a raw pointer to this item, so it must be rebuilt before anyone reads it
  // again.
  tv->dirty = true;
}

void Delete(HWND hwnd, TreeView* tv, Node* n) {
  bool caretInside = false;
  // Climbs from the caret to the root, so it catches both the caret item itself and a caret deeper
  // in the subtree.
  for (Node* p = tv->caret; p; p = p->parent) caretInside |= p == n;
  Node* next = nullptr;
  if (caretInside) {  // the selection moves to the next sibling, the previous or the parent
    next = Sibling(n, 1);
    if (!next) next = Sibling(n, -1);
    if (!next && n->parent != &tv->root) next = n->parent;
  }
  // Kept as a handle, since the parent may delete this item too while it hears of the deletions.
  HTREEITEM nextHandle = H(next);
  DeleteTree(hwnd, tv, Lookup<Node>(reinterpret_cast<HANDLE>(n->handle)));
  if (caretInside) {
    // A caret still set here was chosen by the parent during the notices. It is dropped, so that
    // Select starts from no selection and reports an empty old item.
    if (tv->caret) tv->caret->state &= ~TVIS_SELECTED;
    tv->caret = nullptr;
    if (Node* m = nextHandle ? Find(hwnd, nextHandle) : nullptr) Select(hwnd, tv, m, TVC_UNKNOWN);
  }
  Changed(hwnd, tv);
}

void DeleteAll(HWND hwnd, TreeView* tv) {
  while (!tv->root.kids.empty()) DeleteTree(hwnd, tv, tv->root.kids.back());
  // No selection notices are sent when the whole tree is emptied. Taking the last item each time
  // means no sibling has to be renumbered.
  tv->caret = nullptr;
  tv->top = 0;
  Changed(hwnd, tv);
}

LRESULT GetNext(HWND hwnd, TreeView* tv, WPARAM flag, HTREEITEM h) {
  if (flag == TVGN_ROOT)
    return reinterpret_cast<LRESULT>(tv->root.kids.empty() ? nullptr : H(tv->root.kids[0].get()));
  if (flag == TVGN_CARET) return reinterpret_cast<LRESULT>(H(tv->caret));
  if (flag == TVGN_FIRSTVISIBLE) {
    Rebuild(tv);
    return reinterpret_cast<LRESULT>(tv->top < static_cast<int>(tv->rows.size())
                                         ? H(tv->rows[static_cast<size_t>(tv->top)])
                                         : nullptr);
  }
  // Only TVGN_CHILD accepts null or TVI_ROOT, meaning the top level. Other flags need a live item,
  // which keeps the root away from Sibling.
  Node* n = (flag == TVGN_CHILD && (!h || h == TVI_ROOT)) ? &tv->root : Find(hwnd, h);
  if (!n) return 0;
  Node* r = nullptr;
  switch (flag) {
    case TVGN_CHILD:
      r = n->kids.empty() ? nullptr : n->kids[0].get();
      break;
    case TVGN_NEXT:
      r = Sibling(n, 1);
      break;
    case TVGN_PREVIOUS:
      r = Sibling(n, -1);
      break;
    case TVGN_PARENT:
      r = n->parent == &tv->root ? nullptr : n->parent;
      break;
    case TVGN_NEXTVISIBLE:
    case TVGN_PREVIOUSVISIBLE: {
      int row = RowOf(tv, n), to = row + (flag == TVGN_NEXTVISIBLE ? 1 : -1);
      // An item hidden under a collapsed ancestor has row -1 and so no visible neighbours.
      if (row >= 0 && to >= 0 && to < static_cast<int>(tv->rows.size()))
        r = tv->rows[static_cast<size_t>(to)];
      break;
    }
    default:
      break;
  }
  return reinterpret_cast<LRESULT>(H(r));
}

BOOL GetItem(HWND hwnd, TVITEMA* it) {
  Node* n = it ? Find(hwnd, it->hItem) : nullptr;
  if (!n) return FALSE;
  if (it->mask & TVIF_TEXT) {
    // Asking for a text without a buffer fails the whole request before any field is written.
    if (!it->pszText || it->cchTextMax <= 0) return FALSE;
    CopyText(TextOf(hwnd, n), static_cast<WPARAM>(it->cchTextMax),
             reinterpret_cast<LPARAM>(it->pszText));
  }
  if (it->mask & TVIF_IMAGE) it->iImage = n->image;
  if (it->mask & TVIF_SELECTEDIMAGE) it->iSelectedImage = n->selImage;
  if (it->mask & TVIF_PARAM) it->lParam = n->param;
  // A callback item reports the callback marker itself, and the parent is not asked; otherwise
  // existing kids give 1 and a childless item gives its stored value.
  if (it->mask & TVIF_CHILDREN)
    it->cChildren = n->children == I_CHILDRENCALLBACK ? I_CHILDRENCALLBACK
                                                      : (n->kids.empty() ? n->children : 1);
  if (it->mask & TVIF_STATE) it->state = n->state & it->stateMask;
  return TRUE;
}

int HitTest(HWND hwnd, TreeView* tv, TVHITTESTINFO* ht, Node** out) {
  RECT rc = Client(hwnd);
  POINT pt = ht->pt;
  ht->flags = 0;
  ht->hItem = nullptr;
  *out = nullptr;
  if (pt.y < 0) ht->flags |= TVHT_ABOVE;
  if (pt.y >= rc.bottom) ht->flags |= TVHT_BELOW;
  if (pt.x < 0) ht->flags |= TVHT_TOLEFT;
  if (pt.x >= rc.right) ht->flags |= TVHT_TORIGHT;
  // Outside the client area the flags may combine, such as above and to the left, and no item is
  // reported.
  if (ht->flags) return 0;
  Rebuild(tv);
  // With `top` 10 and rows 17 high, y = 40 falls in row 10 + 2 = 12.
  int r = tv->top + pt.y / RowHeight(hwnd, tv);
  if (r >= static_cast<int>(tv->rows.size())) {
    ht->flags = TVHT_NOWHERE;
    return 0;
  }
  Node* n = tv->rows[static_cast<size_t>(r)];
  Layout l = Place(hwnd, tv, n);
  RECT button = l.button;
  // The hit area is 2 pixels larger than the drawn button on each side: 13 by 13 for a button of
  // 9.
  InflateRect(&button, 2, 2);
  if (PtInRect(&l.icon, pt))
    ht->flags = TVHT_ONITEMICON;
  else if (PtInRect(&l.text, pt))
    ht->flags = TVHT_ONITEMLABEL;
  else if ((Style(hwnd) & TVS_HASBUTTONS) && l.level > 0 && PtInRect(&button, pt))
    ht->flags = TVHT_ONITEMBUTTON;
  else if (pt.x < l.icon.left)
    ht->flags = TVHT_ONITEMINDENT;
  else
    ht->flags = TVHT_ONITEMRIGHT;
  ht->hItem = n->handle;
  *out = n;
  return 1;
}

void DrawButton(HDC hdc, const RECT& b, bool open) {
  FillRect(hdc, &b, GetSysColorBrush(COLOR_WINDOW));
  FrameRect(hdc, &b, GetSysColorBrush(COLOR_3DSHADOW));
  int cx = (b.left + b.right) / 2, cy = (b.top + b.bottom) / 2;
  RECT h{b.left + 2, cy, b.right - 2, cy + 1};
  FillRect(hdc, &h, GetSysColorBrush(COLOR_WINDOWTEXT));
  // The horizontal bar alone is the minus of an open item; the vertical one makes it the plus of a
  // closed item.
  if (!open) {
    RECT v{cx, b.top + 2, cx + 1, b.bottom - 2};
    FillRect(hdc, &v, GetSysColorBrush(COLOR_WINDOWTEXT));
  }
}

void PaintRow(HWND hwnd, TreeView* tv, HDC hdc, Node* n) {
  DWORD style = Style(hwnd);
  Layout l = Place(hwnd, tv, n, hdc);
  int mid = (l.row.top + l.row.bottom) / 2;
  bool rootLines = (style & TVS_LINESATROOT) != 0;
  if (style & TVS_HASLINES) {
    HBRUSH line = GetSysColorBrush(COLOR_3DSHADOW);
    // The column of each ancestor level: a line down when that ancestor has a later sibling.
    int x = l.icon.left - kIndent / 2;
    if (n->depth > 0 || rootLines) {
      // The item's own line stops at its middle when no sibling follows, and starts there for the
      // very first top-level item, which has nothing above to join.
      bool last = Sibling(n, 1) == nullptr;
      bool first = n->parent == &tv->root && Sibling(n, -1) == nullptr;
      RECT v{x, first ? mid : l.row.top, x + 1, last ? mid + 1 : l.row.bottom};
      FillRect(hdc, &v, line);
      RECT hz{x, mid, l.icon.left, mid + 1};
      FillRect(hdc, &hz, line);
    }
    Node* a = n->parent;
    // Column level - 1 is the item's own, so its parent's is level - 2, and so on outwards: an
    // item at level 3 looks at its parent for column 1 and its grandparent for column 0.
    for (int c = l.level - 2; c >= 0 && a && a != &tv->root; --c, a = a->parent) {
      int ax = c * kIndent + kIndent / 2;
      if (Sibling(a, 1)) {
        RECT v{ax, l.row.top, ax + 1, l.row.bottom};
        FillRect(hdc, &v, line);
      }
    }
  }
  if ((style & TVS_HASBUTTONS) && (n->depth > 0 || rootLines) && HasChildren(hwnd, n))
    DrawButton(hdc, l.button, (n->state & TVIS_EXPANDED) != 0);
  // Without the focus the selection is hidden unless TVS_SHOWSELALWAYS is set, and then it is
  // drawn in the face colour instead of the highlight. The picture ignores this and follows the
  // selected bit.
  bool sel = (n->state & TVIS_SELECTED) && (tv->focus || (style & TVS_SHOWSELALWAYS));
  if (tv->images)
    ImageList_Draw(tv->images, (n->state & TVIS_SELECTED) ? n->selImage : n->image, hdc,
                   l.icon.left, l.row.top + (l.row.bottom - l.row.top - IconSize(tv).cy) / 2,
                   ILD_NORMAL);
  if (sel) FillRect(hdc, &l.text, GetSysColorBrush(tv->focus ? COLOR_HIGHLIGHT : COLOR_3DFACE));
  SetTextColor(hdc, GetSysColor(!IsWindowEnabled(hwnd) ? COLOR_GRAYTEXT
                                : (sel && tv->focus)   ? COLOR_HIGHLIGHTTEXT
                                                       : COLOR_WINDOWTEXT));
  std::string s = TextOf(hwnd, n);
  RECT t = l.text;
  t.left += kTextMargin;
  DrawTextA(hdc, s.c_str(), static_cast<int>(s.size()), &t,
            DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_NOCLIP);
  if (tv->focus && tv->caret == n) DrawFocusRect(hdc, &l.text);
}

void Paint(HWND hwnd, TreeView* tv) {
  // Done before BeginPaint because a bar that appears or vanishes changes the client area to be
  // painted.
  if (tv->scrollDirty) UpdateScroll(hwnd, tv);  // may show or hide the bar first
  PAINTSTRUCT ps;
  HDC hdc = BeginPaint(hwnd, &ps);
  if (!hdc) {
    EndPaint(hwnd, &ps);
    return;
  }
  FillRect(hdc, &ps.rcPaint, GetSysColorBrush(COLOR_WINDOW));
  HGDIOBJ oldFont = tv->font ? SelectObject(hdc, tv->font) : nullptr;
  SetBkMode(hdc, TRANSPARENT);
  Rebuild(tv);
  int h = RowHeight(hwnd, tv);
  // Only rows touching the update rectangle are drawn. With rows 17 high and `top` 10, pixels 34
  // to 68 give rows 12 to 13; the bottom edge is exclusive, hence the - 1 below.
  int first = tv->top + static_cast<int>(ps.rcPaint.top) / h;
  int last = tv->top + std::max(0, static_cast<int>(ps.rcPaint.bottom) - 1) / h;
  for (int r = first; r <= last && r < static_cast<int>(tv->rows.size()); ++r)
    PaintRow(hwnd, tv, hdc, tv->rows[static_cast<size_t>(r)]);
  if (oldFont) SelectObject(hdc, oldFont);
  EndPaint(hwnd, &ps);
}

// Moves by row compute a target in `to` and share the clamped Select at the end; keys that expand,
// collapse or go to a parent or child return from their own case.
void Key(HWND hwnd, TreeView* tv, WPARAM vk) {
  Rebuild(tv);
  int n = static_cast<int>(tv->rows.size());
  if (n == 0) return;
  Node* cur = tv->caret;
  int row = cur ? RowOf(tv, cur) : -1, to = -1;
  int page = PageRows(hwnd, tv);
  switch (vk) {
    case VK_UP:
      to = row - 1;
      break;
    case VK_DOWN:
      to = row + 1;
      break;
    case VK_PRIOR:
      // A page less one row, so one row stays in common: from row 7 with 5 to a page the target is
      // 3.
      to = row - page + 1;
      break;
    case VK_NEXT:
      to = row + page - 1;
      break;
    case VK_HOME:
      to = 0;
      break;
    case VK_END:
      to = n - 1;
      break;
    case VK_LEFT:
      // Left closes an open item first; on a closed one it falls through and climbs to the parent,
      // as Backspace does.
      if (cur && (cur->state & TVIS_EXPANDED)) {
        Expand(hwnd, tv, cur, TVE_COLLAPSE, true);
        return;
      }
      [[fallthrough]];
    case VK_BACK:
      if (cur && cur->parent != &tv->root) Select(hwnd, tv, cur->parent, TVC_BYKEYBOARD);
      return;
    case VK_RIGHT:
      // Right opens a closed item first and steps to the first child only when it is already open.
      if (cur && !(cur->state & TVIS_EXPANDED)) {
        Expand(hwnd, tv, cur, TVE_EXPAND, true);
        return;
      }
      if (cur && !cur->kids.empty()) Select(hwnd, tv, cur->kids[0].get(), TVC_BYKEYBOARD);
      return;
    case VK_ADD:
    case VK_SUBTRACT:
      if (cur) Expand(hwnd, tv, cur, vk == VK_ADD ? TVE_EXPAND : TVE_COLLAPSE, true);
      return;
    case VK_MULTIPLY: {
      if (!cur) return;
      std::vector<HTREEITEM> todo{cur->handle};  // handles: the parent may delete items
      while (!todo.empty()) {
        Node* m = Find(hwnd, todo.back());
        todo.pop_back();
        if (!m) continue;
        Expand(hwnd, tv, m, TVE_EXPAND, true);
        for (auto& k : m->kids) todo.push_back(k->handle);
      }
      return;
    }
    default:
      return;
  }
  // With no caret, any of the row keys selects the first row.
  if (!cur) to = 0;
  Select(hwnd, tv, tv->rows[static_cast<size_t>(std::clamp(to, 0, n - 1))], TVC_BYKEYBOARD);
}

// Type-ahead: characters typed within a moment of each other make a prefix; the caret moves to
// the next visible item (after the caret for the first character, from it for the following
// ones, wrapping round) whose text starts with it, letters compared without case. The same
// character typed again steps through the items that start with it.
constexpr DWORD kTypeAheadPause = 1000;

void TypeAhead(HWND hwnd, TreeView* tv, char c) {
  Rebuild(tv);
  int n = static_cast<int>(tv->rows.size());
  if (n == 0) return;
  DWORD now = GetTickCount();
  // Unsigned subtraction gives the right interval even when the tick count wraps past zero.
  if (tv->typed.empty() || now - tv->typedAt > kTypeAheadPause) tv->typed.clear();
  tv->typedAt = now;
  auto upper = [](char x) { return (x >= 'a' && x <= 'z') ? static_cast<char>(x - 'a' + 'A') : x; };
  // True when what was typed so far is one character repeated: after "a", another "a" searches for
  // "a" again from the next row, not for "aa".
  bool repeat = !tv->typed.empty() && std::all_of(tv->typed.begin(), tv->typed.end(),
                                                  [&](char t) { return upper(t) == upper(c); });
  tv->typed.push_back(c);
  const std::string want = pf::SjisFoldCase(repeat ? std::string(1, c) : tv->typed);
  int row = tv->caret ? RowOf(tv, tv->caret) : -1;
  // A longer prefix starts at the caret itself, so an item that still matches stays selected.
  int start = (tv->typed.size() == 1 || repeat) ? row + 1 : std::max(row, 0);
  for (int k = 0; k < n; ++k) {
    // Wraps past the last row: with 5 rows and the caret on row 4, the search starts at 5, which
    // is row 0.
    Node* m = tv->rows[static_cast<size_t>(((start + k) % n + n) % n)];
    std::string text = pf::SjisFoldCase(TextOf(hwnd, m));
    if (text.compare(0, want.size(), want) == 0) {
      if (m != tv->caret) Select(hwnd, tv, m, TVC_BYKEYBOARD);
      return;
    }
  }
  MessageBeep(0);
}

void Mouse(HWND hwnd, TreeView* tv, POINT pt, bool dbl) {
  SetFocus(hwnd);
  TVHITTESTINFO ht{};
  ht.pt = pt;
  Node* n = nullptr;
  HitTest(hwnd, tv, &ht, &n);
  if (!n) return;
  // A click on the button expands or collapses without selecting the item.
  if (ht.flags & TVHT_ONITEMBUTTON) {
    Expand(hwnd, tv, n, TVE_TOGGLE, true);
  } else if (ht.flags & (TVHT_ONITEMICON | TVHT_ONITEMLABEL)) {
    // Select notifies the parent, so a double click looks the item up again before toggling it.
    HTREEITEM h = n->handle;
    Select(hwnd, tv, n, TVC_BYMOUSE);
    if (dbl && (n = Find(hwnd, h)) != nullptr) Expand(hwnd, tv, n, TVE_TOGGLE, true);
  }
}

void Scroll(HWND hwnd, TreeView* tv, WPARAM wp) {
  SCROLLINFO si{sizeof si, SIF_ALL, 0, 0, 0, 0, 0};
  GetScrollInfo(hwnd, SB_VERT, &si);
  int old = tv->top, page = std::max(1, static_cast<int>(si.nPage));
  switch (LOWORD(wp)) {
    case SB_LINEUP:
      --tv->top;
      break;
    case SB_LINEDOWN:
      ++tv->top;
      break;
    case SB_PAGEUP:
      tv->top -= page;
      break;
    case SB_PAGEDOWN:
      tv->top += page;
      break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION:
      // The full-width position from the scroll bar; the one packed in wParam has just 16 bits.
      tv->top = si.nTrackPos;
      break;
    case SB_TOP:
      tv->top = 0;
      break;
    case SB_BOTTOM:
      // Further than `top` may go; UpdateScroll brings it back to the last full page.
      tv->top = si.nMax;
      break;
    default:
      return;
  }
  UpdateScroll(hwnd, tv);
  // Compared after the limit is applied, so scrolling against either end repaints nothing.
  if (tv->top != old) InvalidateRect(hwnd, nullptr, TRUE);
}

LRESULT CALLBACK TreeViewProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  TreeView* tv = Record<TreeView>(hwnd);
  LRESULT lifetime = 0;
  if (RecordLifetime(hwnd, msg, wp, lp, tv, &lifetime)) return lifetime;
  switch (msg) {
    case WM_DESTROY:
      // The items go while the window still exists, so that the parent can be sent TVN_DELETEITEMA
      // for them.
      DeleteAll(hwnd, tv);
      return 0;
    case WM_NOTIFYFORMAT:
      return kNotifyFormat;
    case WM_GETDLGCODE:
      // Without DLGC_WANTCHARS a dialog would keep typed letters for its own use and type-ahead
      // would not see them.
      return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_SETFONT:
      tv->font = reinterpret_cast<HFONT>(wp);
      // Cleared before UpdateScroll, which needs the row height of the new font.
      tv->fontHeight = 0;
      UpdateScroll(hwnd, tv);
      if (LOWORD(lp)) InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case WM_GETFONT:
      return reinterpret_cast<LRESULT>(tv->font);
    case WM_SIZE:  // the first row shown may move: every row is painted again
      UpdateScroll(hwnd, tv);
      InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case WM_STYLECHANGED:
      InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case TVM_INSERTITEMA:
      return reinterpret_cast<LRESULT>(Insert(hwnd, tv, reinterpret_cast<TVINSERTSTRUCTA*>(lp)));
    case TVM_DELETEITEM: {
      HTREEITEM h = reinterpret_cast<HTREEITEM>(lp);
      if (!h || h == TVI_ROOT) {
        DeleteAll(hwnd, tv);
        return TRUE;
      }
      Node* n = Find(hwnd, h);
      if (!n) return FALSE;
      Delete(hwnd, tv, n);
      return TRUE;
    }
    case TVM_EXPAND: {
      Node* n = Find(hwnd, reinterpret_cast<HTREEITEM>(lp));
      if (!n) return FALSE;
      // The mask keeps the two action bits and drops further flags. The parent is asked until the
      // item has been expanded once.
      return Expand(hwnd, tv, n, static_cast<UINT>(wp) & TVE_TOGGLE,
                    !(n->state & TVIS_EXPANDEDONCE));
    }
    case TVM_SELECTITEM: {
      if (wp != TVGN_CARET) return FALSE;
      HTREEITEM h = reinterpret_cast<HTREEITEM>(lp);
      Node* n = h ? Find(hwnd, h) : nullptr;
      if (h && !n) return FALSE;
      Select(hwnd, tv, n, TVC_UNKNOWN);
      // FALSE when the parent refused the change or the caret ended up elsewhere.
      return tv->caret == n;
    }
    case TVM_GETNEXTITEM:
      return GetNext(hwnd, tv, wp, reinterpret_cast<HTREEITEM>(lp));
    case TVM_GETITEMA:
      return GetItem(hwnd, reinterpret_cast<TVITEMA*>(lp));
    case TVM_SETITEMA: {
      auto* it = reinterpret_cast<TVITEMA*>(lp);
      Node* n = it ? Find(hwnd, it->hItem) : nullptr;
      if (!n) return FALSE;
      UINT oldState = n->state;
      Assign(n, *it);
      // Only a change of the expanded bit alters the list of rows; the rest needs just a repaint.
      if ((oldState ^ n->state) & TVIS_EXPANDED)
        Changed(hwnd, tv);
      else
        InvalidateRect(hwnd, nullptr, TRUE);
      return TRUE;
    }
    case TVM_GETCOUNT:
      return static_cast<LRESULT>(tv->count);
    case TVM_SETIMAGELIST: {
      if (wp != TVSIL_NORMAL) return 0;
      HIMAGELIST old = tv->images;
      tv->images = reinterpret_cast<HIMAGELIST>(lp);
      Changed(hwnd, tv);
      return reinterpret_cast<LRESULT>(old);
    }
    case TVM_GETIMAGELIST:
      return wp == TVSIL_NORMAL ? reinterpret_cast<LRESULT>(tv->images) : 0;
    case TVM_ENSUREVISIBLE: {
      Node* n = Find(hwnd, reinterpret_cast<HTREEITEM>(lp));
      if (!n) return FALSE;
      HTREEITEM h = n->handle;
      bool opened = OpenAncestors(hwnd, tv, n);
      n = Find(hwnd, h);  // the parent may have deleted it while asked
      bool scrolled = n && ScrollTo(hwnd, tv, n);
      // TRUE only when the tree scrolled without having to open an ancestor.
      return scrolled && !opened;
    }
    case TVM_GETITEMRECT: {
      auto* r = reinterpret_cast<RECT*>(lp);
      if (!r) return FALSE;
      HTREEITEM h;
      // On input the first bytes of the caller's RECT hold the item's handle. It is copied out
      // bytewise, since a 64-bit handle spans two fields, and before the rectangle is overwritten.
      memcpy(&h, r, sizeof h);
      Node* n = Find(hwnd, h);
      if (!n || RowOf(tv, n) < 0) return FALSE;
      Layout l = Place(hwnd, tv, n);
      *r = wp ? l.text : l.row;
      return TRUE;
    }
    case TVM_HITTEST: {
      auto* ht = reinterpret_cast<TVHITTESTINFO*>(lp);
      Node* n = nullptr;
      if (ht) HitTest(hwnd, tv, ht, &n);
      return reinterpret_cast<LRESULT>(H(n));
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      Mouse(hwnd, tv, {GET_X_LPARAM(lp), GET_Y_LPARAM(lp)}, msg == WM_LBUTTONDBLCLK);
      return 0;
    case WM_KEYDOWN:
      Key(hwnd, tv, wp);
      return 0;
    case WM_CHAR:
      // Control characters, the space and DEL do not take part in type-ahead.
      if (wp > 0x20 && wp != 0x7F) TypeAhead(hwnd, tv, static_cast<char>(wp & 0xFF));
      return 0;
    case WM_VSCROLL:
      Scroll(hwnd, tv, wp);
      return 0;
    case WM_MOUSEWHEEL:
      // One line scroll for each step, with the sign giving the direction: -3 scrolls up three
      // rows.
      for (int k = WheelLines(wp); k != 0; k += k < 0 ? 1 : -1)
        Scroll(hwnd, tv, k < 0 ? SB_LINEUP : SB_LINEDOWN);
      return 0;
    default:
      return PaintedControlDefault(hwnd, msg, wp, lp, &tv->focus, [tv](HWND h) { Paint(h, tv); });
  }
}

}  // namespace

void RegisterTreeViewClass() { RegisterControlClass(WC_TREEVIEWA, TreeViewProc); }

}  // namespace ctl
}  // namespace pf
