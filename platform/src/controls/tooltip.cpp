// The tooltip control ("tooltips_class32"). Tools are windows (TTF_IDISHWND) or rectangles of
// windows; the control learns where the mouse is from the tool windows it subclasses
// (TTF_SUBCLASS). Resting on a tool for the initial delay shows the tip, a topmost popup near
// the cursor; leaving the tool (checked on a short timer, as the layer has no mouse-leave
// message), a click, the pop delay or TTM_POP hides it; a tip shown for a tool that is changed
// (TTM_SETTOOLINFOA, TTM_NEWTOOLRECTA) under the resting mouse takes the tool's text again.
// TTN_GETDISPINFOA, TTN_SHOW and TTN_POP go to the tool's window with the tool's id.
#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "controls/controls_internal.h"
#include "kernel/codepage_internal.h"

namespace pf {
namespace ctl {
namespace {

enum Timer : UINT_PTR { kShowTimer = 1, kPopTimer = 2, kLeaveTimer = 3, kRefreshTimer = 4 };
constexpr UINT kLeavePoll = 50;  // ms between checks that the mouse is still on the tool
constexpr size_t kTipBuffer = 80;

enum class TextKind { kString, kCallback, kResource };

struct Tool {
  UINT flags = 0;
  HWND hwnd = nullptr;
  UINT_PTR id = 0;
  RECT rect{};
  HINSTANCE hinst = nullptr;
  TextKind kind = TextKind::kString;
  std::string text;
  UINT_PTR resId = 0;
  LPARAM lParam = 0;

  HWND Window() const { return (flags & TTF_IDISHWND) ? reinterpret_cast<HWND>(id) : hwnd; }
};

struct Tip : CommonState {
  std::vector<Tool> tools;
  std::map<std::pair<HWND, UINT_PTR>, size_t> index;  // (window, id) -> first such tool
  bool active = true;
  UINT initial = 0, autopop = 0, reshow = 0;
  int current = -1;  // the tool under the mouse
  bool shown = false;
  bool clicked = false;  // no tip until the mouse leaves the clicked tool
  std::string text;
};

// ---- subclassed tool windows ----------------------------------------------------------------
struct Subclass {
  WNDPROC old = nullptr;
  std::map<HWND, int> tips;  // each tip with the number of its tools there
};
std::mutex g_subLock;
std::map<HWND, Subclass> g_subs;

void Relay(HWND tip, HWND from, UINT msg, LPARAM lp);

LRESULT CALLBACK ToolWindowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  WNDPROC old = nullptr;
  std::vector<HWND> tips;
  {
    std::lock_guard<std::mutex> g(g_subLock);
    auto it = g_subs.find(hwnd);
    if (it == g_subs.end()) return DefWindowProcA(hwnd, msg, wp, lp);
    old = it->second.old;
    for (const auto& [tip, count] : it->second.tips) tips.push_back(tip);
    if (msg == WM_NCDESTROY) {
      SetWindowLongPtrA(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(old));
      g_subs.erase(it);
    }
  }
  if ((msg >= WM_MOUSEFIRST && msg <= WM_MOUSELAST && msg != WM_MOUSEWHEEL)) {
    for (HWND t : tips)
      if (IsWindow(t)) Relay(t, hwnd, msg, lp);
  }
  return CallWindowProcA(old, hwnd, msg, wp, lp);
}

void Watch(HWND tip, HWND window) {
  if (!IsWindow(window)) return;
  std::lock_guard<std::mutex> g(g_subLock);
  auto it = g_subs.find(window);
  if (it == g_subs.end()) {
    Subclass s;
    s.old = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&ToolWindowProc)));
    it = g_subs.emplace(window, s).first;
  }
  ++it->second.tips[tip];
}

void Unwatch(HWND tip, HWND window) {
  std::lock_guard<std::mutex> g(g_subLock);
  auto it = g_subs.find(window);
  if (it == g_subs.end()) return;
  auto& tips = it->second.tips;
  auto at = tips.find(tip);
  if (at != tips.end() && --at->second <= 0) tips.erase(at);
  // The subclass stays while a later subclasser may have chained on to it; with no tips left
  // it only passes messages on.
}

// ---- tools ----------------------------------------------------------------------------------
// The record of TTM_*TOOL* messages: null (ERROR_INVALID_PARAMETER) for an unknown size tag.
const TTTOOLINFOA* Info(LPARAM lp) {
  auto* ti = reinterpret_cast<const TTTOOLINFOA*>(lp);
  if (ti && (ti->cbSize == TTTOOLINFOA_V1_TAG || ti->cbSize == sizeof(TTTOOLINFOA))) return ti;
  SetLastError(ERROR_INVALID_PARAMETER);
  return nullptr;
}

void SetText(Tool& t, const TTTOOLINFOA& ti) {
  t.text.clear();
  t.resId = 0;
  if (ti.lpszText == LPSTR_TEXTCALLBACKA) {
    t.kind = TextKind::kCallback;
  } else if (ti.hinst && IS_INTRESOURCE(ti.lpszText) && ti.lpszText) {
    t.kind = TextKind::kResource;
    t.resId = reinterpret_cast<UINT_PTR>(ti.lpszText);
  } else {
    t.kind = TextKind::kString;
    if (ti.lpszText && !IS_INTRESOURCE(ti.lpszText)) t.text = ti.lpszText;
  }
}

int FindTool(const Tip& t, const TTTOOLINFOA& ti) {
  auto it = t.index.find({ti.hwnd, ti.uId});
  return it == t.index.end() ? -1 : static_cast<int>(it->second);
}

// Removes tool i and keeps the index up to date: the tools after it move down one place, and
// when it was the first tool of its (window, id) the next such tool takes its entry. The last
// tool (the overview control takes its tools away from the end) goes without touching the
// other entries.
void RemoveTool(Tip& t, size_t i) {
  const std::pair key{t.tools[i].hwnd, t.tools[i].id};
  t.tools.erase(t.tools.begin() + static_cast<std::ptrdiff_t>(i));
  if (i < t.tools.size())
    for (auto& entry : t.index)
      if (entry.second > i) --entry.second;
  auto it = t.index.find(key);
  if (it == t.index.end() || it->second != i) return;
  size_t next = i;
  while (next < t.tools.size() && std::pair{t.tools[next].hwnd, t.tools[next].id} != key) ++next;
  if (next < t.tools.size())
    it->second = next;
  else
    t.index.erase(it);
}

// The tool of `from` under `pt` (client coordinates of `from`), -1 when none.
int HitTool(const Tip& t, HWND from, POINT pt) {
  for (size_t i = 0; i < t.tools.size(); ++i) {
    const Tool& tool = t.tools[i];
    if (tool.flags & TTF_IDISHWND) {
      if (tool.Window() == from) return static_cast<int>(i);
    } else if (tool.hwnd == from && PtInRect(&tool.rect, pt)) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

// Whether the cursor is still on tool `i`.
bool CursorOnTool(const Tip& t, int i) {
  if (i < 0 || i >= static_cast<int>(t.tools.size())) return false;
  const Tool& tool = t.tools[static_cast<size_t>(i)];
  POINT pt;
  if (!GetCursorPos(&pt)) return false;
  HWND under = WindowFromPoint(pt);
  HWND window = tool.Window();
  if (under != window && !IsChild(window, under)) return false;
  if (tool.flags & TTF_IDISHWND) return true;
  ScreenToClient(window, &pt);
  return PtInRect(&tool.rect, pt) != FALSE;
}

// The tip's text: the tool's, or its owner's answer to TTN_GETDISPINFOA. A text left in the
// request's own buffer is read no further than that buffer, and a character is never split.
std::string ToolText(HWND hwnd, const Tool& tool) {
  auto load = [](HINSTANCE hinst, UINT_PTR id) {
    char buf[1024];
    int n = LoadStringA(hinst, static_cast<UINT>(id), buf, sizeof buf);
    return std::string(buf, n > 0 ? static_cast<size_t>(n) : 0);
  };
  if (tool.kind == TextKind::kString) return tool.text;
  if (tool.kind == TextKind::kResource) return load(tool.hinst, tool.resId);
  NMTTDISPINFOA di{};
  di.lpszText = di.szText;
  di.uFlags = tool.flags;
  di.lParam = tool.lParam;
  SendNotifyTo(tool.hwnd, hwnd, tool.id, TTN_GETDISPINFOA, &di.hdr);
  std::string text;
  if (di.hinst && di.lpszText && IS_INTRESOURCE(di.lpszText)) {
    text = load(di.hinst, reinterpret_cast<UINT_PTR>(di.lpszText));
  } else if (di.lpszText == di.szText) {
    text.assign(di.szText, strnlen(di.szText, kTipBuffer));
  } else if (di.lpszText && di.lpszText != LPSTR_TEXTCALLBACKA && !IS_INTRESOURCE(di.lpszText)) {
    text = di.lpszText;
  }
  text.resize(SjisCutLength(text, text.size()));
  return text;
}

Tip* TipOf(HWND hwnd) { return Record<Tip>(hwnd); }

void Pop(HWND hwnd, Tip* t) {
  KillTimer(hwnd, kShowTimer);
  KillTimer(hwnd, kPopTimer);
  if (!t->shown) return;
  t->shown = false;
  ShowWindow(hwnd, SW_HIDE);
  if (t->current >= 0 && t->current < static_cast<int>(t->tools.size())) {
    const Tool& tool = t->tools[static_cast<size_t>(t->current)];
    NMHDR hdr{};
    SendNotifyTo(tool.hwnd, hwnd, tool.id, TTN_POP, &hdr);
  }
}

// Forgets the tool under the mouse.
void Leave(HWND hwnd, Tip* t) {
  Pop(hwnd, t);
  KillTimer(hwnd, kLeaveTimer);
  t->current = -1;
  t->clicked = false;
}

bool MayShow(HWND hwnd, const Tip* t, const Tool& tool) {
  if (!t->active) return false;
  if (Style(hwnd) & TTS_ALWAYSTIP) return true;
  HWND active = GetActiveWindow();
  return active && active == GetAncestor(tool.Window(), GA_ROOT);
}

void Show(HWND hwnd, Tip* t) {
  if (t->current < 0 || t->current >= static_cast<int>(t->tools.size())) return;
  Tool tool = t->tools[static_cast<size_t>(t->current)];
  if (!MayShow(hwnd, t, tool)) return;
  t->text = ToolText(hwnd, tool);
  if (t->text.empty() || !TipOf(hwnd)) return;
  RECT rc{0, 0, 0, 0};
  if (HDC dc = GetDC(hwnd)) {
    HGDIOBJ old = SelectObject(dc, t->DrawFont());
    DrawTextA(dc, t->text.c_str(), static_cast<int>(t->text.size()), &rc,
              DT_SINGLELINE | DT_NOPREFIX | DT_CALCRECT);
    SelectObject(dc, old);
    ReleaseDC(hwnd, dc);
  }
  POINT pt{0, 0};
  GetCursorPos(&pt);
  SetWindowPos(hwnd, HWND_TOPMOST, pt.x, pt.y + 20, rc.right + 8, rc.bottom + 4, SWP_NOACTIVATE);
  NMHDR hdr{};
  SendNotifyTo(tool.hwnd, hwnd, tool.id, TTN_SHOW, &hdr);
  SetWindowPos(hwnd, HWND_TOPMOST, 0, 0, 0, 0,
               SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_SHOWWINDOW);
  t->shown = true;
  InvalidateRect(hwnd, nullptr, TRUE);
  UpdateWindow(hwnd);
  SetTimer(hwnd, kPopTimer, t->autopop, nullptr);
}

void Relay(HWND hwnd, HWND from, UINT msg, LPARAM lp) {
  Tip* t = TipOf(hwnd);
  if (!t || !t->active) return;
  if (msg != WM_MOUSEMOVE) {  // a click hides the tip until the mouse leaves the tool
    Pop(hwnd, t);
    t->clicked = true;
    return;
  }
  POINT pt{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
  int hit = HitTool(*t, from, pt);
  if (hit == t->current) return;
  bool wasShown = t->shown;
  Leave(hwnd, t);
  if (hit < 0) return;
  t->current = hit;
  SetTimer(hwnd, kShowTimer, wasShown ? t->reshow : t->initial, nullptr);
  SetTimer(hwnd, kLeaveTimer, kLeavePoll, nullptr);
}

// The tool under the mouse was changed (its text, its place: a window that scrolled under a
// resting mouse). Off the mouse now, it is left; a shown tip takes the tool's text again, on a
// timer of its own so that the tool's window is not asked while it is still changing its tools.
void Changed(HWND hwnd, Tip* t) {
  if (!CursorOnTool(*t, t->current)) {
    Leave(hwnd, t);
    return;
  }
  if (t->shown) SetTimer(hwnd, kRefreshTimer, 0, nullptr);
}

void SetDelays(Tip* t, WPARAM which, LPARAM lp) {
  int ms = static_cast<short>(LOWORD(lp));
  UINT base = ms < 0 ? GetDoubleClickTime() : static_cast<UINT>(ms);
  switch (which) {
    case TTDT_AUTOMATIC:
      t->initial = base;
      t->autopop = base * 10;
      t->reshow = base / 5;
      break;
    case TTDT_INITIAL:
      t->initial = base;
      break;
    case TTDT_AUTOPOP:
      t->autopop = ms < 0 ? base * 10 : base;
      break;
    case TTDT_RESHOW:
      t->reshow = ms < 0 ? base / 5 : base;
      break;
    default:
      break;
  }
}

void Paint(HWND hwnd, Tip* t) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hwnd, &ps);
  if (dc) {
    RECT rc;
    GetClientRect(hwnd, &rc);
    FillRect(dc, &rc, GetSysColorBrush(COLOR_INFOBK));
    FrameRect(dc, &rc, GetSysColorBrush(COLOR_WINDOWFRAME));
    HGDIOBJ old = SelectObject(dc, t->DrawFont());
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(COLOR_INFOTEXT));
    RECT text{4, 2, rc.right - 4, rc.bottom - 2};
    DrawTextA(dc, t->text.c_str(), static_cast<int>(t->text.size()), &text,
              DT_SINGLELINE | DT_NOPREFIX);
    SelectObject(dc, old);
  }
  EndPaint(hwnd, &ps);
}

LRESULT CALLBACK TooltipProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  Tip* t = TipOf(hwnd);
  if (!t && msg != WM_NCCREATE) return DefWindowProcA(hwnd, msg, wp, lp);
  LRESULT result = 0;
  if (t && CommonMessage(hwnd, *t, msg, wp, lp, &result)) return result;
  switch (msg) {
    case WM_NCCREATE: {
      auto* tip = new Tip;
      SetDelays(tip, TTDT_AUTOMATIC, -1);
      SetRecord(hwnd, tip);
      // Always a topmost popup without a frame, whatever style the creator gave.
      SetWindowLongA(hwnd, GWL_STYLE, static_cast<LONG>(WS_POPUP | (Style(hwnd) & 0xFFFF)));
      SetWindowLongA(hwnd, GWL_EXSTYLE,
                     GetWindowLongA(hwnd, GWL_EXSTYLE) | WS_EX_TOPMOST | WS_EX_TOOLWINDOW);
      return DefWindowProcA(hwnd, msg, wp, lp);
    }
    case WM_DESTROY:
      for (auto& tool : t->tools)
        if (tool.flags & TTF_SUBCLASS) Unwatch(hwnd, tool.Window());
      KillTimer(hwnd, kShowTimer);
      KillTimer(hwnd, kPopTimer);
      KillTimer(hwnd, kLeaveTimer);
      KillTimer(hwnd, kRefreshTimer);
      return 0;
    case WM_NCDESTROY:
      SetRecord<Tip>(hwnd, nullptr);
      delete t;
      return DefWindowProcA(hwnd, msg, wp, lp);
    case WM_NCHITTEST:
      return HTTRANSPARENT;
    case WM_MOUSEACTIVATE:
      return MA_NOACTIVATE;
    case WM_TIMER:
      if (wp == kShowTimer) {
        KillTimer(hwnd, kShowTimer);
        if (!t->clicked && CursorOnTool(*t, t->current)) Show(hwnd, t);
      } else if (wp == kPopTimer) {
        Pop(hwnd, t);
      } else if (wp == kRefreshTimer) {
        KillTimer(hwnd, kRefreshTimer);
        if (t->shown && CursorOnTool(*t, t->current)) {
          t->text.clear();
          Show(hwnd, t);
          if (t->text.empty()) Pop(hwnd, t);  // no text now, or no tip here any more
        }
      } else if (wp == kLeaveTimer && !CursorOnTool(*t, t->current)) {
        Leave(hwnd, t);
      }
      return 0;
    case WM_PAINT:
      Paint(hwnd, t);
      return 0;
    case WM_ERASEBKGND:
      return 1;
    case TTM_ACTIVATE:
      t->active = wp != 0;
      if (!t->active) Leave(hwnd, t);
      return 0;
    case TTM_SETDELAYTIME:
      SetDelays(t, wp, lp);
      return 0;
    case TTM_ADDTOOLA: {
      const TTTOOLINFOA* ti = Info(lp);
      if (!ti) return FALSE;
      Tool tool;
      tool.flags = ti->uFlags;
      tool.hwnd = ti->hwnd;
      tool.id = ti->uId;
      tool.rect = ti->rect;
      tool.hinst = ti->hinst;
      tool.lParam = ti->lParam;
      SetText(tool, *ti);
      t->index.emplace(std::pair{tool.hwnd, tool.id}, t->tools.size());
      t->tools.push_back(tool);
      if (tool.flags & TTF_SUBCLASS) Watch(hwnd, tool.Window());
      return TRUE;
    }
    case TTM_DELTOOLA: {
      const TTTOOLINFOA* ti = Info(lp);
      int i = ti ? FindTool(*t, *ti) : -1;
      if (i < 0) return 0;
      if (i == t->current) Leave(hwnd, t);
      if (t->current > i) --t->current;
      Tool gone = t->tools[static_cast<size_t>(i)];
      RemoveTool(*t, static_cast<size_t>(i));
      if (gone.flags & TTF_SUBCLASS) Unwatch(hwnd, gone.Window());
      return 0;
    }
    case TTM_SETTOOLINFOA: {
      const TTTOOLINFOA* ti = Info(lp);
      int i = ti ? FindTool(*t, *ti) : -1;
      if (i < 0) return 0;
      Tool& tool = t->tools[static_cast<size_t>(i)];
      bool watched = (tool.flags & TTF_SUBCLASS) != 0;
      HWND window = tool.Window();
      tool.flags = ti->uFlags;
      tool.rect = ti->rect;
      tool.hinst = ti->hinst;
      tool.lParam = ti->lParam;
      SetText(tool, *ti);
      if (watched && (!(tool.flags & TTF_SUBCLASS) || tool.Window() != window))
        Unwatch(hwnd, window);
      if ((tool.flags & TTF_SUBCLASS) && (!watched || tool.Window() != window))
        Watch(hwnd, tool.Window());
      if (i == t->current) Changed(hwnd, t);
      return 0;
    }
    case TTM_NEWTOOLRECTA: {
      const TTTOOLINFOA* ti = Info(lp);
      int i = ti ? FindTool(*t, *ti) : -1;
      if (i >= 0) t->tools[static_cast<size_t>(i)].rect = ti->rect;
      if (i >= 0 && i == t->current) Changed(hwnd, t);
      return 0;
    }
    case TTM_GETTOOLCOUNT:
      return static_cast<LRESULT>(t->tools.size());
    case TTM_ENUMTOOLSA: {
      auto* ti = reinterpret_cast<TTTOOLINFOA*>(lp);
      if (!Info(lp) || wp >= t->tools.size()) return FALSE;
      const Tool& tool = t->tools[wp];
      ti->uFlags = tool.flags;
      ti->hwnd = tool.hwnd;
      ti->uId = tool.id;
      ti->rect = tool.rect;
      ti->hinst = tool.hinst;
      ti->lParam = tool.lParam;
      if (tool.kind == TextKind::kCallback) {
        ti->lpszText = LPSTR_TEXTCALLBACKA;
      } else if (tool.kind == TextKind::kResource) {
        ti->lpszText = MAKEINTRESOURCEA(tool.resId);
      } else if (ti->lpszText && !IS_INTRESOURCE(ti->lpszText)) {  // the tip's buffer size
        CopyText(tool.text, kTipBuffer, reinterpret_cast<LPARAM>(ti->lpszText));
      }
      return TRUE;
    }
    case TTM_POP:
      Pop(hwnd, t);
      return 0;
    default:
      return DefWindowProcA(hwnd, msg, wp, lp);
  }
}

}  // namespace

void RegisterTooltipClass() { RegisterCommonClass(TOOLTIPS_CLASSA, TooltipProc, CS_SAVEBITS); }

}  // namespace ctl
}  // namespace pf
