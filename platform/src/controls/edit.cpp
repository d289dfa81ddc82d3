// The EDIT class: single- and multi-line text with a selection (byte offsets, never inside a
// Shift-JIS character), a length limit, read-only and password modes, one level of undo, and
// the EN_* notifications. WM_CUT, WM_COPY, WM_PASTE and WM_CLEAR (also as Ctrl+X/C/V,
// Shift+Delete, Ctrl+Insert and Shift+Insert) move CF_TEXT through the clipboard; a password
// edit gives nothing to it. Caret movement, deletion and typed double-byte characters (two
// WM_CHAR messages: lead byte, then trail byte) step over whole characters. The focused edit
// draws its caret (a one-pixel inverted bar) and scrolls its text sideways to keep the caret
// in view, a quarter of its width at a time. A multi-line edit also scrolls by lines: the
// caret's line is kept in view, EM_LINESCROLL, EM_SCROLL, WM_VSCROLL and the wheel move the
// first visible line, and a WS_VSCROLL edit shows its lines on its bar.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "controls/controls_internal.h"
#include "user/winsys.h"

namespace pf {
namespace ctl {
namespace {

constexpr size_t kDefaultLimit = 32767;  // the platform's default for typed text

struct Edit {
  std::string text;
  size_t anchor = 0;  // selection: anchor .. caret
  size_t caret = 0;
  size_t limit = kDefaultLimit;
  bool modified = false;
  bool focus = false;
  char passwordChar = 0;
  char pendingLead = 0;  // the lead byte of a double-byte character being typed
  std::string undoText;
  size_t undoCaret = 0;
  bool canUndo = false;
  HFONT font = nullptr;
  WORD leftMargin = 1, rightMargin = 1;
  bool tracking = false;
  int scrollX = 0;     // pixels of the text scrolled out on the left
  size_t topLine = 0;  // the first visible line of a multi-line edit
};

size_t SelStart(const Edit* e) { return std::min(e->anchor, e->caret); }
size_t SelEnd(const Edit* e) { return std::max(e->anchor, e->caret); }

void ScrollToCaret(HWND hwnd, Edit* e);
size_t VisibleLines(HWND hwnd, const Edit* e);
long SetTopLine(HWND hwnd, Edit* e, long long line);

// Keeps the window core's copy of the text in step (GetWindowTextA from other threads).
void SyncText(HWND hwnd, Edit* e) {
  DefWindowProcA(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(e->text.c_str()));
}

void Changed(HWND hwnd, Edit* e) {
  SyncText(hwnd, e);
  ScrollToCaret(hwnd, e);
  InvalidateRect(hwnd, nullptr, TRUE);
  NotifyParent(hwnd, EN_UPDATE);
  NotifyParent(hwnd, EN_CHANGE);
}

// Replaces the selection with `in` (as typed or by EM_REPLACESEL): the limit cuts what is
// inserted (EN_MAXTEXT when something was cut).
void ReplaceSel(HWND hwnd, Edit* e, std::string in, bool undoable) {
  size_t s = SelStart(e), t = SelEnd(e);
  if (!(Style(hwnd) & ES_MULTILINE)) {
    size_t nl = in.find_first_of("\r\n");
    if (nl != std::string::npos) in.resize(nl);  // a single line ends at the first break
  }
  size_t room = e->limit > e->text.size() - (t - s) ? e->limit - (e->text.size() - (t - s)) : 0;
  bool cut = false;
  if (in.size() > room) {
    in.resize(CharBoundary(in, room));
    cut = true;
  }
  if (in.empty() && s == t) {
    if (cut) NotifyParent(hwnd, EN_MAXTEXT);
    return;
  }
  if (undoable) {
    e->undoText = e->text;
    e->undoCaret = e->caret;
    e->canUndo = true;
  }
  e->text.replace(s, t - s, in);
  e->anchor = e->caret = s + in.size();
  e->modified = true;
  Changed(hwnd, e);
  if (cut) NotifyParent(hwnd, EN_MAXTEXT);
}

// WM_COPY: the selection to the clipboard as CF_TEXT (nothing from a password edit).
void CopySel(HWND hwnd, Edit* e) {
  size_t s = SelStart(e), t = SelEnd(e);
  if (s == t || e->passwordChar || !OpenClipboard(hwnd)) return;
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, t - s + 1);
  if (auto* p = static_cast<char*>(GlobalLock(block))) {
    memcpy(p, e->text.data() + s, t - s);
    p[t - s] = '\0';
    GlobalUnlock(block);
    EmptyClipboard();
    if (SetClipboardData(CF_TEXT, block)) block = nullptr;
  }
  GlobalFree(block);
  CloseClipboard();
}

// WM_PASTE: the clipboard's CF_TEXT replaces the selection (the limit holds).
void Paste(HWND hwnd, Edit* e) {
  if ((Style(hwnd) & ES_READONLY) || !OpenClipboard(hwnd)) return;
  std::string in;
  HGLOBAL block = GetClipboardData(CF_TEXT);
  if (const auto* p = static_cast<const char*>(GlobalLock(block))) {
    in.assign(p, strnlen(p, GlobalSize(block)));
    GlobalUnlock(block);
  }
  CloseClipboard();
  if (!in.empty()) ReplaceSel(hwnd, e, in, true);
}

// WM_CLEAR, and WM_CUT after the copy: the selection goes (not in read-only edits).
void ClearSel(HWND hwnd, Edit* e) {
  if (!(Style(hwnd) & ES_READONLY) && SelStart(e) != SelEnd(e))
    ReplaceSel(hwnd, e, std::string(), true);
}

void SetSel(HWND hwnd, Edit* e, LONG_PTR start, LONG_PTR end) {
  size_t n = e->text.size();
  if (start < 0) {  // -1: no selection, caret stays
    e->anchor = e->caret;
  } else {
    size_t a = static_cast<size_t>(start), c = end < 0 ? n : static_cast<size_t>(end);
    e->anchor = CharBoundary(e->text, std::min(a, n));
    e->caret = CharBoundary(e->text, std::min(c, n));
  }
  ScrollToCaret(hwnd, e);
  InvalidateRect(hwnd, nullptr, FALSE);
}

// Lines of a multi-line edit: the start offsets (lines end at "\r\n" or "\n").
std::vector<size_t> LineStarts(const std::string& t) {
  std::vector<size_t> starts{0};
  for (size_t i = 0; i < t.size(); ++i) {
    if (t[i] == '\n') starts.push_back(i + 1);
  }
  return starts;
}
size_t LineEnd(const std::string& t, size_t start) {
  size_t nl = t.find('\n', start);
  if (nl == std::string::npos) return t.size();
  return (nl > start && t[nl - 1] == '\r') ? nl - 1 : nl;
}
size_t LineOf(const std::string& t, size_t pos) {
  auto starts = LineStarts(t);
  size_t line = 0;
  while (line + 1 < starts.size() && starts[line + 1] <= pos) ++line;
  return line;
}
// The start of the line that holds offset `pos`.
size_t LineStartOf(const std::string& t, size_t pos) {
  size_t nl = pos == 0 ? std::string::npos : t.rfind('\n', pos - 1);
  return nl == std::string::npos ? 0 : nl + 1;
}

void MoveCaret(HWND hwnd, Edit* e, size_t pos, bool extend) {
  e->caret = CharBoundary(e->text, pos);
  if (!extend) e->anchor = e->caret;
  ScrollToCaret(hwnd, e);
  InvalidateRect(hwnd, nullptr, FALSE);
}

void KeyDown(HWND hwnd, Edit* e, WPARAM vk) {
  bool shift = GetKeyState(VK_SHIFT) < 0;
  bool ctrl = GetKeyState(VK_CONTROL) < 0;
  bool multi = (Style(hwnd) & ES_MULTILINE) != 0;
  const std::string& t = e->text;
  switch (vk) {
    case VK_LEFT:
      if (!shift && e->anchor != e->caret)
        MoveCaret(hwnd, e, SelStart(e), false);
      else {
        size_t p = PrevChar(t, e->caret);
        if (p > 0 && t[p] == '\n' && t[p - 1] == '\r') --p;
        MoveCaret(hwnd, e, p, shift);
      }
      break;
    case VK_RIGHT:
      if (!shift && e->anchor != e->caret)
        MoveCaret(hwnd, e, SelEnd(e), false);
      else {
        size_t p = NextChar(t, e->caret);
        if (p < t.size() && t[p - 1] == '\r' && t[p] == '\n') ++p;
        MoveCaret(hwnd, e, p, shift);
      }
      break;
    case VK_HOME:
      if (multi && !ctrl)
        MoveCaret(hwnd, e, LineStartOf(t, e->caret), shift);
      else
        MoveCaret(hwnd, e, 0, shift);
      break;
    case VK_END:
      if (multi && !ctrl)
        MoveCaret(hwnd, e, LineEnd(t, LineStartOf(t, e->caret)), shift);
      else
        MoveCaret(hwnd, e, t.size(), shift);
      break;
    case VK_UP:
    case VK_DOWN: {
      if (!multi) {
        KeyDown(hwnd, e, vk == VK_UP ? VK_LEFT : VK_RIGHT);
        break;
      }
      auto starts = LineStarts(t);
      size_t line = LineOf(t, e->caret);
      size_t col = e->caret - starts[line];
      if (vk == VK_UP && line == 0) break;
      if (vk == VK_DOWN && line + 1 >= starts.size()) break;
      size_t nl = vk == VK_UP ? line - 1 : line + 1;
      size_t end = LineEnd(t, starts[nl]);
      MoveCaret(hwnd, e, std::min(starts[nl] + col, end), shift);
      break;
    }
    case VK_PRIOR:
    case VK_NEXT: {
      if (!multi) break;
      // A page of lines: the view and the caret move together.
      auto starts = LineStarts(t);
      size_t line = LineOf(t, e->caret), page = VisibleLines(hwnd, e);
      size_t col = e->caret - starts[line];
      size_t nl = vk == VK_PRIOR ? (line > page ? line - page : 0)
                                 : std::min(line + page, starts.size() - 1);
      long long top =
          static_cast<long long>(e->topLine) +
          (vk == VK_PRIOR ? -static_cast<long long>(page) : static_cast<long long>(page));
      SetTopLine(hwnd, e, top);
      MoveCaret(hwnd, e, std::min(starts[nl] + col, LineEnd(t, starts[nl])), shift);
      break;
    }
    case VK_INSERT:
      if (ctrl) SendMessageA(hwnd, WM_COPY, 0, 0);
      if (shift && !ctrl) SendMessageA(hwnd, WM_PASTE, 0, 0);
      break;
    case VK_DELETE:
      if (shift && !ctrl) {
        SendMessageA(hwnd, WM_CUT, 0, 0);
        break;
      }
      if (Style(hwnd) & ES_READONLY) break;
      if (e->anchor == e->caret) {
        size_t p = NextChar(t, e->caret);
        if (p < t.size() && t[p - 1] == '\r' && t[p] == '\n') ++p;
        e->anchor = p;
      }
      ReplaceSel(hwnd, e, std::string(), true);
      break;
    default:
      break;
  }
}

void Char(HWND hwnd, Edit* e, WPARAM wp) {
  DWORD style = Style(hwnd);
  unsigned char c = static_cast<unsigned char>(wp & 0xFF);
  if (e->pendingLead) {
    std::string dbcs{e->pendingLead, static_cast<char>(c)};
    e->pendingLead = 0;
    if (!(style & (ES_READONLY | ES_NUMBER))) ReplaceSel(hwnd, e, dbcs, true);
    return;
  }
  // Ctrl+C, Ctrl+V and Ctrl+X arrive as their control characters.
  if (c == 0x03 || c == 0x16 || c == 0x18) {
    SendMessageA(hwnd, c == 0x03 ? WM_COPY : c == 0x16 ? WM_PASTE : WM_CUT, 0, 0);
    return;
  }
  if (style & ES_READONLY) return;
  if (c == VK_BACK) {
    if (e->anchor == e->caret) {
      size_t p = PrevChar(e->text, e->caret);
      if (p > 0 && e->text[p] == '\n' && e->text[p - 1] == '\r') --p;
      e->anchor = p;
    }
    ReplaceSel(hwnd, e, std::string(), true);
    return;
  }
  if (c == '\r' || c == '\n') {
    if (style & ES_MULTILINE) ReplaceSel(hwnd, e, "\r\n", true);
    return;
  }
  if (c == '\t') {
    if (style & ES_MULTILINE) ReplaceSel(hwnd, e, "\t", true);
    return;
  }
  if (c < 0x20 || c == 0x7F) return;
  if (IsDBCSLeadByte(c)) {
    e->pendingLead = static_cast<char>(c);
    return;
  }
  if ((style & ES_NUMBER) && !(c >= '0' && c <= '9')) {
    MessageBeep(0);
    return;
  }
  if (style & ES_UPPERCASE) c = static_cast<unsigned char>(toupper(c));
  if (style & ES_LOWERCASE) c = static_cast<unsigned char>(tolower(c));
  ReplaceSel(hwnd, e, std::string(1, static_cast<char>(c)), true);
}

std::string Shown(HWND hwnd, const Edit* e, const std::string& s) {
  if (!e->passwordChar || (Style(hwnd) & ES_MULTILINE)) return s;
  size_t chars = 0;
  for (size_t i = 0; i < s.size(); i = NextChar(s, i)) ++chars;
  return std::string(chars, e->passwordChar);
}

// Width in pixels of the shown text between offsets `start` and `end` of one line.
int TextWidth(HWND hwnd, const Edit* e, HDC hdc, size_t start, size_t end) {
  std::string part = Shown(hwnd, e, e->text.substr(start, end - start));
  SIZE sz{0, 0};
  GetTextExtentPoint32A(hdc, part.c_str(), static_cast<int>(part.size()), &sz);
  return sz.cx;
}

// The line around offset `pos`: its start and end.
void LineAround(HWND hwnd, const Edit* e, size_t pos, size_t* start, size_t* end) {
  bool multi = (Style(hwnd) & ES_MULTILINE) != 0;
  *start = multi ? LineStartOf(e->text, pos) : 0;
  *end = multi ? LineEnd(e->text, *start) : e->text.size();
}

// A DC of the edit with its font selected, released at the end of the scope.
class EditDC {
 public:
  EditDC(HWND hwnd, const Edit* e) : hwnd_(hwnd), dc_(GetDC(hwnd)) {
    if (dc_ && e->font) old_ = SelectObject(dc_, e->font);
  }
  ~EditDC() {
    if (!dc_) return;
    if (old_) SelectObject(dc_, old_);
    ReleaseDC(hwnd_, dc_);
  }
  HDC get() const { return dc_; }

 private:
  HWND hwnd_;
  HDC dc_;
  HGDIOBJ old_ = nullptr;
};

// Width of the text area (the client area inside the margins).
int TextAreaWidth(HWND hwnd, const Edit* e) {
  RECT rc;
  GetClientRect(hwnd, &rc);
  return std::max(1, static_cast<int>(rc.right - rc.left) - e->leftMargin - e->rightMargin);
}

// Whole lines the client area shows (at least one).
size_t VisibleLines(HWND hwnd, const Edit* e) {
  RECT rc;
  GetClientRect(hwnd, &rc);
  int lh = FontHeight(hwnd, e->font);
  return static_cast<size_t>(std::max(1, static_cast<int>(rc.bottom - rc.top) / std::max(1, lh)));
}

// The vertical bar of a WS_VSCROLL multi-line edit: its lines, a page of the visible ones.
void UpdateBar(HWND hwnd, const Edit* e) {
  if (!(Style(hwnd) & ES_MULTILINE) || !(Style(hwnd) & WS_VSCROLL)) return;
  SCROLLINFO si{sizeof si,
                SIF_RANGE | SIF_PAGE | SIF_POS | SIF_DISABLENOSCROLL,
                0,
                static_cast<int>(LineStarts(e->text).size()) - 1,
                static_cast<UINT>(VisibleLines(hwnd, e)),
                static_cast<int>(e->topLine),
                0};
  SetScrollInfo(hwnd, SB_VERT, &si, TRUE);
}

// Makes `line` (clamped to the text's lines) the first visible one; the number of lines moved.
long SetTopLine(HWND hwnd, Edit* e, long long line) {
  long long last = static_cast<long long>(LineStarts(e->text).size()) - 1;
  size_t top = static_cast<size_t>(std::clamp<long long>(line, 0, std::max(0LL, last)));
  long moved = static_cast<long>(top) - static_cast<long>(e->topLine);
  if (moved) {
    e->topLine = top;
    InvalidateRect(hwnd, nullptr, TRUE);
  }
  UpdateBar(hwnd, e);
  return moved;
}

// Scrolls sideways so that the caret is in view: a quarter of the width beyond it when it
// left the view, never further than the line's end needs. A multi-line edit also scrolls by
// lines until the caret's line shows.
void ScrollToCaret(HWND hwnd, Edit* e) {
  if (Style(hwnd) & ES_MULTILINE) {
    size_t line = LineOf(e->text, e->caret), shown = VisibleLines(hwnd, e);
    size_t top = std::min(e->topLine, LineStarts(e->text).size() - 1);
    if (line < top) top = line;
    if (line >= top + shown) top = line - shown + 1;
    SetTopLine(hwnd, e, static_cast<long long>(top));
  }
  EditDC dc(hwnd, e);
  if (!dc.get()) return;
  size_t a, b;
  LineAround(hwnd, e, e->caret, &a, &b);
  int x = TextWidth(hwnd, e, dc.get(), a, e->caret);
  int lineWidth = TextWidth(hwnd, e, dc.get(), a, b);
  int w = TextAreaWidth(hwnd, e);
  int old = e->scrollX;
  if (x < e->scrollX)
    e->scrollX = std::max(0, x - w / 4);
  else if (x >= e->scrollX + w)
    e->scrollX = x - w + 1 + w / 4;
  e->scrollX = std::max(0, std::min(e->scrollX, lineWidth + 1 - w));
  if (e->scrollX != old) InvalidateRect(hwnd, nullptr, TRUE);
}

// Text offset nearest to x (client coordinates) on the line from `start` to `end` (clicks).
size_t OffsetFromX(HWND hwnd, Edit* e, size_t start, size_t end, int x) {
  EditDC dc(hwnd, e);
  if (!dc.get()) return end;
  x += e->scrollX - e->leftMargin;
  size_t best = start;
  for (size_t i = start; i < end;) {
    size_t n = NextChar(e->text, i);
    int left = TextWidth(hwnd, e, dc.get(), start, i),
        right = TextWidth(hwnd, e, dc.get(), start, n);
    if (x < (left + right + 1) / 2) break;  // nearer to this character's left edge
    best = n;
    i = n;
  }
  return best;
}

// The offset under a client point: the line under it (multi-line), then the character edge
// nearest to it.
size_t OffsetAt(HWND hwnd, Edit* e, int x, int y) {
  size_t a = 0, b = e->text.size();
  if (Style(hwnd) & ES_MULTILINE) {
    auto starts = LineStarts(e->text);
    int lh = std::max(1, FontHeight(hwnd, e->font));
    long long row = static_cast<long long>(e->topLine) + (y < 0 ? -1 - (-y - 1) / lh : y / lh);
    size_t line = static_cast<size_t>(
        std::clamp<long long>(row, 0, static_cast<long long>(starts.size()) - 1));
    a = starts[line];
    b = LineEnd(e->text, a);
  }
  return OffsetFromX(hwnd, e, a, b, x);
}

void Paint(HWND hwnd, Edit* e) {
  PAINTSTRUCT ps;
  HDC hdc = BeginPaint(hwnd, &ps);
  if (!hdc) {
    EndPaint(hwnd, &ps);
    return;
  }
  DWORD style = Style(hwnd);
  bool enabled = IsWindowEnabled(hwnd) != FALSE;
  RECT rc;
  GetClientRect(hwnd, &rc);
  UINT ctl = (!enabled || (style & ES_READONLY)) ? WM_CTLCOLORSTATIC : WM_CTLCOLOREDIT;
  HBRUSH br = ControlBrush(hwnd, hdc, ctl, -1);
  FillRect(hdc, &rc, br);
  HGDIOBJ oldFont = e->font ? SelectObject(hdc, e->font) : nullptr;
  if (!enabled) SetTextColor(hdc, GetSysColor(COLOR_GRAYTEXT));
  TEXTMETRICA tm{};
  GetTextMetricsA(hdc, &tm);
  int lineHeight = tm.tmHeight > 0 ? tm.tmHeight : 16;
  auto starts = (style & ES_MULTILINE) ? LineStarts(e->text) : std::vector<size_t>{0};
  IntersectClipRect(hdc, rc.left + e->leftMargin, rc.top, rc.right - e->rightMargin, rc.bottom);
  size_t s0 = SelStart(e), s1 = SelEnd(e);
  bool showSel = (e->focus || (style & ES_NOHIDESEL)) && s0 != s1;
  for (size_t i = std::min(e->topLine, starts.size() - 1); i < starts.size(); ++i) {
    size_t a = starts[i];
    size_t b = (style & ES_MULTILINE) ? LineEnd(e->text, a) : e->text.size();
    int y = rc.top + static_cast<int>(i - std::min(e->topLine, starts.size() - 1)) * lineHeight;
    if (y > rc.bottom) break;
    std::string line = Shown(hwnd, e, e->text.substr(a, b - a));
    int x = rc.left + e->leftMargin - e->scrollX;
    SetBkMode(hdc, TRANSPARENT);
    TextOutA(hdc, x, y, line.c_str(), static_cast<int>(line.size()));
    if (showSel && s1 > a && s0 < b) {
      size_t ha = std::max(s0, a), hb = std::min(s1, b);
      std::string pre = Shown(hwnd, e, e->text.substr(a, ha - a));
      std::string sel = Shown(hwnd, e, e->text.substr(ha, hb - ha));
      SIZE p{0, 0}, q{0, 0};
      GetTextExtentPoint32A(hdc, pre.c_str(), static_cast<int>(pre.size()), &p);
      GetTextExtentPoint32A(hdc, sel.c_str(), static_cast<int>(sel.size()), &q);
      RECT hr{x + p.cx, y, x + p.cx + q.cx, y + lineHeight};
      FillRect(hdc, &hr, GetSysColorBrush(COLOR_HIGHLIGHT));
      COLORREF oc = SetTextColor(hdc, GetSysColor(COLOR_HIGHLIGHTTEXT));
      TextOutA(hdc, hr.left, y, sel.c_str(), static_cast<int>(sel.size()));
      SetTextColor(hdc, oc);
    }
    if (e->focus && e->caret >= a && e->caret <= b) {
      int cx = x + TextWidth(hwnd, e, hdc, a, e->caret);
      PatBlt(hdc, cx, y, 1, lineHeight, DSTINVERT);
      pf::win::NoteCaret(hwnd, POINT{cx, y + lineHeight});
    }
  }
  if (oldFont) SelectObject(hdc, oldFont);
  EndPaint(hwnd, &ps);
}

LRESULT CALLBACK EditProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  Edit* e = Record<Edit>(hwnd);
  if (!e && msg != WM_NCCREATE) return DefWindowProcA(hwnd, msg, wp, lp);
  switch (msg) {
    case WM_NCCREATE: {
      e = new Edit;
      SetRecord(hwnd, e);
      auto* cs = reinterpret_cast<CREATESTRUCTA*>(lp);
      if (cs && (static_cast<DWORD>(cs->style) & ES_PASSWORD)) e->passwordChar = '*';
      if (cs && cs->lpszName && !IS_INTRESOURCE(cs->lpszName)) e->text = cs->lpszName;
      return DefWindowProcA(hwnd, msg, wp, lp);
    }
    case WM_NCDESTROY:
      SetRecord<Edit>(hwnd, nullptr);
      delete e;
      return DefWindowProcA(hwnd, msg, wp, lp);
    case WM_GETDLGCODE: {
      LRESULT code = DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
      const MSG* m = reinterpret_cast<const MSG*>(lp);
      if ((Style(hwnd) & ES_MULTILINE) && m && m->message == WM_KEYDOWN && m->wParam == VK_RETURN &&
          (Style(hwnd) & ES_WANTRETURN))
        code |= DLGC_WANTALLKEYS;
      return code;
    }
    case WM_SETTEXT: {
      std::string t = TextArg(lp);
      if (!(Style(hwnd) & ES_MULTILINE)) {
        size_t nl = t.find_first_of("\r\n");
        if (nl != std::string::npos) t.resize(nl);
      }
      e->text = t;
      e->anchor = e->caret = 0;
      e->modified = false;
      e->canUndo = false;
      Changed(hwnd, e);
      return TRUE;
    }
    case WM_GETTEXT:
      return CopyText(e->text, wp, lp);
    case WM_GETTEXTLENGTH:
      return static_cast<LRESULT>(e->text.size());
    case EM_GETSEL: {
      DWORD s = static_cast<DWORD>(SelStart(e)), t = static_cast<DWORD>(SelEnd(e));
      if (wp) *reinterpret_cast<DWORD*>(wp) = s;
      if (lp) *reinterpret_cast<DWORD*>(lp) = t;
      return (s > 0xFFFF || t > 0xFFFF) ? -1 : MAKELONG(s, t);
    }
    case EM_SETSEL:
      SetSel(hwnd, e, static_cast<LONG_PTR>(static_cast<int>(wp)),
             static_cast<LONG_PTR>(static_cast<int>(lp)));
      return 0;
    case EM_REPLACESEL:
      ReplaceSel(hwnd, e, TextArg(lp), wp != 0);
      return 0;
    case EM_LIMITTEXT:
      e->limit = wp ? static_cast<size_t>(wp) : 0x7FFFFFFE;
      return 0;
    case EM_GETLIMITTEXT:
      return static_cast<LRESULT>(e->limit);
    case EM_GETMODIFY:
      return e->modified;
    case EM_SETMODIFY:
      e->modified = wp != 0;
      return 0;
    case EM_SETREADONLY: {
      LONG st = GetWindowLongA(hwnd, GWL_STYLE);
      SetWindowLongA(hwnd, GWL_STYLE, wp ? (st | ES_READONLY) : (st & ~ES_READONLY));
      InvalidateRect(hwnd, nullptr, TRUE);
      return TRUE;
    }
    case EM_SETPASSWORDCHAR:
      e->passwordChar = static_cast<char>(wp);
      InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case EM_GETPASSWORDCHAR:
      return static_cast<unsigned char>(e->passwordChar);
    case EM_CANUNDO:
      return e->canUndo;
    case EM_UNDO:
      if (!e->canUndo) return FALSE;
      std::swap(e->text, e->undoText);
      e->anchor = e->caret = std::min(e->undoCaret, e->text.size());
      e->modified = true;
      Changed(hwnd, e);
      return TRUE;
    case EM_EMPTYUNDOBUFFER:
      e->canUndo = false;
      e->undoText.clear();
      return 0;
    case EM_GETLINECOUNT:
      return (Style(hwnd) & ES_MULTILINE) ? static_cast<LRESULT>(LineStarts(e->text).size()) : 1;
    case EM_LINEINDEX: {
      auto starts = LineStarts(e->text);
      size_t line = static_cast<int>(wp) < 0 ? LineOf(e->text, e->caret) : wp;
      if (!(Style(hwnd) & ES_MULTILINE)) starts = {0};
      return line < starts.size() ? static_cast<LRESULT>(starts[line]) : -1;
    }
    case EM_LINEFROMCHAR: {
      if (!(Style(hwnd) & ES_MULTILINE)) return 0;
      size_t pos = static_cast<int>(wp) < 0 ? e->caret : std::min<size_t>(wp, e->text.size());
      return static_cast<LRESULT>(LineOf(e->text, pos));
    }
    case EM_LINELENGTH: {
      if (!(Style(hwnd) & ES_MULTILINE)) return static_cast<LRESULT>(e->text.size());
      size_t pos = static_cast<int>(wp) < 0 ? e->caret : std::min<size_t>(wp, e->text.size());
      size_t start = LineStartOf(e->text, pos);
      return static_cast<LRESULT>(LineEnd(e->text, start) - start);
    }
    case EM_GETLINE: {
      auto starts = LineStarts(e->text);
      if (!(Style(hwnd) & ES_MULTILINE)) starts = {0};
      if (wp >= starts.size() || !lp) return 0;
      size_t a = starts[wp];
      size_t b = (Style(hwnd) & ES_MULTILINE) ? LineEnd(e->text, a) : e->text.size();
      WORD cap = *reinterpret_cast<WORD*>(lp);  // the first word gives the buffer size
      size_t n = std::min<size_t>(b - a, cap);
      memcpy(reinterpret_cast<char*>(lp), e->text.data() + a, n);  // not terminated
      return static_cast<LRESULT>(n);
    }
    case EM_SETMARGINS:
      if (wp & 1) e->leftMargin = LOWORD(lp);   // EC_LEFTMARGIN
      if (wp & 2) e->rightMargin = HIWORD(lp);  // EC_RIGHTMARGIN
      InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case EM_GETMARGINS:
      return MAKELONG(e->leftMargin, e->rightMargin);
    case EM_GETRECT:
      if (lp) {
        GetClientRect(hwnd, reinterpret_cast<RECT*>(lp));
        reinterpret_cast<RECT*>(lp)->left += e->leftMargin;
        reinterpret_cast<RECT*>(lp)->right -= e->rightMargin;
      }
      return 0;
    case EM_SCROLLCARET:
      ScrollToCaret(hwnd, e);
      return TRUE;
    case EM_GETFIRSTVISIBLELINE:
      return (Style(hwnd) & ES_MULTILINE) ? static_cast<LRESULT>(e->topLine) : 0;
    case EM_LINESCROLL: {
      if (!(Style(hwnd) & ES_MULTILINE)) return FALSE;
      if (int chars = static_cast<int>(wp)) {
        EditDC dc(hwnd, e);
        TEXTMETRICA tm{};
        if (dc.get()) GetTextMetricsA(dc.get(), &tm);
        e->scrollX =
            std::max(0, e->scrollX + chars * std::max(1, static_cast<int>(tm.tmAveCharWidth)));
        InvalidateRect(hwnd, nullptr, TRUE);
      }
      SetTopLine(hwnd, e, static_cast<long long>(e->topLine) + static_cast<int>(lp));
      return TRUE;
    }
    case EM_SCROLL:
    case WM_VSCROLL: {
      if (!(Style(hwnd) & ES_MULTILINE)) return msg == EM_SCROLL ? FALSE : 0;
      long long top = static_cast<long long>(e->topLine);
      long long page = static_cast<long long>(VisibleLines(hwnd, e));
      switch (LOWORD(wp)) {
        case SB_LINEUP:
          top -= 1;
          break;
        case SB_LINEDOWN:
          top += 1;
          break;
        case SB_PAGEUP:
          top -= page;
          break;
        case SB_PAGEDOWN:
          top += page;
          break;
        case SB_TOP:
          if (msg == WM_VSCROLL) top = 0;
          break;
        case SB_BOTTOM:
          if (msg == WM_VSCROLL) top = static_cast<long long>(LineStarts(e->text).size()) - page;
          break;
        case SB_THUMBTRACK:
        case SB_THUMBPOSITION:
          if (msg == WM_VSCROLL) top = HIWORD(wp);
          break;
        default:
          return msg == EM_SCROLL ? FALSE : 0;
      }
      long moved = SetTopLine(hwnd, e, top);
      if (msg == WM_VSCROLL) {
        NotifyParent(hwnd, EN_VSCROLL);
        return 0;
      }
      return MAKELONG(static_cast<WORD>(static_cast<short>(moved)), TRUE);
    }
    case WM_MOUSEWHEEL:
      if (!(Style(hwnd) & ES_MULTILINE)) return DefWindowProcA(hwnd, msg, wp, lp);
      // Three lines a notch, as the desktop's default.
      SetTopLine(hwnd, e,
                 static_cast<long long>(e->topLine) - GET_WHEEL_DELTA_WPARAM(wp) * 3 / WHEEL_DELTA);
      return 0;
    case EM_SETTABSTOPS:
      return TRUE;
    case WM_SETFONT:
      e->font = reinterpret_cast<HFONT>(wp);
      ScrollToCaret(hwnd, e);
      if (lp) InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case WM_GETFONT:
      return reinterpret_cast<LRESULT>(e->font);
    case WM_SETFOCUS:
      e->focus = true;
      InvalidateRect(hwnd, nullptr, FALSE);
      NotifyParent(hwnd, EN_SETFOCUS);
      return 0;
    case WM_KILLFOCUS:
      e->focus = false;
      e->pendingLead = 0;
      InvalidateRect(hwnd, nullptr, FALSE);
      NotifyParent(hwnd, EN_KILLFOCUS);
      return 0;
    case WM_COPY:
      CopySel(hwnd, e);
      return 0;
    case WM_CUT:
      if (e->passwordChar) return 0;
      CopySel(hwnd, e);
      ClearSel(hwnd, e);
      return 0;
    case WM_CLEAR:
      ClearSel(hwnd, e);
      return 0;
    case WM_PASTE:
      Paste(hwnd, e);
      return 0;
    case WM_KEYDOWN:
      KeyDown(hwnd, e, wp);
      return 0;
    case WM_CHAR:
      Char(hwnd, e, wp);
      return 0;
    case WM_LBUTTONDOWN: {
      SetFocus(hwnd);
      SetCapture(hwnd);
      e->tracking = true;
      MoveCaret(hwnd, e, OffsetAt(hwnd, e, GET_X_LPARAM(lp), GET_Y_LPARAM(lp)),
                GetKeyState(VK_SHIFT) < 0);
      return 0;
    }
    case WM_MOUSEMOVE:  // dragging extends the selection (and scrolls at the edges)
      if (e->tracking)
        MoveCaret(hwnd, e, OffsetAt(hwnd, e, GET_X_LPARAM(lp), GET_Y_LPARAM(lp)), true);
      return 0;
    case WM_LBUTTONUP:
      if (e->tracking) {
        e->tracking = false;
        ReleaseCapture();
      }
      return 0;
    case WM_SIZE:
      ScrollToCaret(hwnd, e);
      return 0;
    default:
      return PaintedControlDefault(hwnd, msg, wp, lp, nullptr, [e](HWND h) { Paint(h, e); });
  }
}

}  // namespace

void RegisterEditClass() { RegisterControlClass("EDIT", EditProc); }

}  // namespace ctl
}  // namespace pf
