// The toolbar window `kqImageOV_Toolbar`. It owns a toolbar common control with the fifteen
// command buttons and a tool-tip window; attached to an overview control it forwards button
// presses to the control and takes the buttons' state from the control's command state.
#include "toolbar.h"

#include <new>

#include "appcore.h"
#include "core.h"
#include "platform/commctrl.h"
#include "thumbgrid.h"

namespace {

struct ToolbarState {
  HWND tips = nullptr;
  HWND bar = nullptr;
  HWND control = nullptr;
};

// A button: its command (0 = separator) and its picture, the strip encoded in the number:
// below 100 strip A, 100-999 strip B (number - 100), 1000 and above strip C (number - 1000).
struct ToolButton {
  int command;
  int picture;
};

constexpr ToolButton kButtons[] = {
    {IDM_SELECTALL, 1016},
    {IDM_DELETEFILES, 1008},
    {IDM_COPYFILES, 1},
    {IDM_PASTE, 2},
    {IDM_REFRESH, 1034},
    {IDM_PROPERTIES, 10},
    {0, 0},
    {IDM_FIND, 1005},
    {IDM_FINDNEXT, 1006},
    {IDM_FINDPREV, 1007},
    {0, 0},
    {IDM_SORTBYNAME, 104},
    {IDM_SORTBYSIZE, 105},
    {IDM_SORTBYDATE, 106},
    {IDM_SORTBYTYPE, 107},
};
constexpr int kButtonCount = sizeof kButtons / sizeof kButtons[0];
constexpr int kToolbarId = 3;
constexpr int kStandardPictures = 15;
// The appcore strips A, B and C (kqImage_CreateMappedBitmap numbers).
constexpr int kStrips[3] = {0, 4, 1000};

ToolbarState* State(HWND window) {
  return reinterpret_cast<ToolbarState*>(GetWindowLongPtrA(window, 0));
}

// Adds one appcore strip to the toolbar; the index of its first picture, or -1.
int AddStrip(HWND bar, int strip) {
  int pictures = 0;
  HBITMAP bitmap = kqImage_CreateMappedBitmap(strip, 0, nullptr, 0, &pictures);
  if (!bitmap) return -1;
  TBADDBITMAP add{nullptr, reinterpret_cast<UINT_PTR>(bitmap)};
  const auto first = static_cast<int>(SendMessageA(bar, TB_ADDBITMAP, static_cast<WPARAM>(pictures),
                                                   reinterpret_cast<LPARAM>(&add)));
  DeleteObject(bitmap);  // the toolbar keeps a copy of the pictures
  return first;
}

int PictureIndex(int picture, const int firsts[3]) {
  if (picture >= 1000) return firsts[2] + picture - 1000;
  if (picture >= 100) return firsts[1] + picture - 100;
  return firsts[0] + picture;
}

void AddButtons(HWND bar, const int firsts[3]) {
  TBBUTTON buttons[kButtonCount]{};
  for (int i = 0; i < kButtonCount; ++i) {
    TBBUTTON& b = buttons[i];
    b.idCommand = kButtons[i].command;
    b.fsState = TBSTATE_ENABLED;
    b.fsStyle = kButtons[i].command ? TBSTYLE_BUTTON : TBSTYLE_SEP;
    b.iBitmap = kButtons[i].command ? PictureIndex(kButtons[i].picture, firsts) : 0;
  }
  SendMessageA(bar, TB_ADDBUTTONS, kButtonCount, reinterpret_cast<LPARAM>(buttons));
}

// The tool tips of the buttons: the toolbar is the tool window, each tool the button's
// rectangle, its text the string of the command id in this library.
HWND CreateTips(HWND window, HWND bar) {
  HWND tips =
      CreateWindowExA(0, TOOLTIPS_CLASSA, nullptr, TTS_ALWAYSTIP, CW_USEDEFAULT, CW_USEDEFAULT,
                      CW_USEDEFAULT, CW_USEDEFAULT, window, nullptr, ThumbgridModule(), nullptr);
  if (!tips) return nullptr;
  for (int i = 0; i < kButtonCount; ++i) {
    if (!kButtons[i].command) continue;
    TOOLINFOA tool{};
    tool.cbSize = sizeof tool;
    tool.uFlags = TTF_SUBCLASS;
    tool.hwnd = bar;
    tool.uId = static_cast<UINT_PTR>(kButtons[i].command);
    SendMessageA(bar, TB_GETITEMRECT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&tool.rect));
    tool.hinst = ThumbgridModule();
    tool.lpszText = MAKEINTRESOURCEA(kButtons[i].command);
    SendMessageA(tips, TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&tool));
  }
  SendMessageA(bar, TB_SETTOOLTIPS, reinterpret_cast<WPARAM>(tips), 0);
  return tips;
}

// Builds the parts in order; a part that cannot be made leaves the ones after it out.
void Create(HWND window, ToolbarState* s) {
  s->bar = CreateToolbarEx(window, WS_CHILD | WS_VISIBLE | TBSTYLE_TOOLTIPS, kToolbarId,
                           kStandardPictures, HINST_COMMCTRL, IDB_STD_SMALL_COLOR, nullptr, 0, 0, 0,
                           0, 0, sizeof(TBBUTTON));
  if (!s->bar) return;
  int firsts[3];
  for (int i = 0; i < 3; ++i)
    if ((firsts[i] = AddStrip(s->bar, kStrips[i])) < 0) return;
  AddButtons(s->bar, firsts);
  s->tips = CreateTips(window, s->bar);
}

void UpdateButtons(const ToolbarState* s) {
  if (!s->bar) return;
  for (const ToolButton& b : kButtons) {
    if (!b.command) continue;
    const LRESULT answer =
        s->control && IsWindow(s->control)
            ? kqSendMsg(s->control, OVM_QUERYCOMMAND, static_cast<WPARAM>(b.command), 0)
            : 0;
    if (answer >= 0)
      SendMessageA(s->bar, TB_ENABLEBUTTON, static_cast<WPARAM>(b.command), answer != 0);
  }
}

LRESULT Attach(HWND window, ToolbarState* s, HWND control) {
  if (!control || !IsWindow(control) ||
      SendMessageA(control, RegisteredMessageId(RM_ISWINDOW), 0, 0) != IPIWND_OVERVIEW)
    return 0;
  s->control = control;
  if (OverviewControl* c = LiveControl(control)) c->toolbar = window;
  UpdateButtons(s);
  return 1;
}

}  // namespace

PF_EXTERN_C PF_API LRESULT CALLBACK kqImageOV_Toolbar(HWND window, UINT message, WPARAM wParam,
                                                      LPARAM lParam) {
  ToolbarState* s = State(window);
  switch (message) {
    case WM_CREATE:
      if (!s && (s = new (std::nothrow) ToolbarState)) {
        SetWindowLongPtrA(window, 0, reinterpret_cast<LONG_PTR>(s));
        Create(window, s);
      }
      return 0;
    case WM_DESTROY:
      if (s) {
        if (s->tips) DestroyWindow(s->tips);
        if (OverviewControl* c = s->control ? LiveControl(s->control) : nullptr)
          if (c->toolbar == window) c->toolbar = nullptr;
        SetWindowLongPtrA(window, 0, 0);
        delete s;
      }
      return 0;
    case OVTB_SETCONTROL:
      return s ? Attach(window, s, reinterpret_cast<HWND>(wParam)) : 0;
    case OVTB_UPDATEBUTTONS:
      if (s) UpdateButtons(s);
      return 1;
    case WM_COMMAND:
      if (!s || !s->control || !IsWindow(s->control)) return 0;
      UpdateButtons(s);
      return kqSendMsg(s->control, WM_COMMAND, wParam, lParam);
    case WM_SIZE:
      if (s && s->bar) SendMessageA(s->bar, WM_SIZE, wParam, lParam);
      return 0;
    default:
      return DefWindowProcA(window, message, wParam, lParam);
  }
}

void RegisterToolbarClass(HINSTANCE module) {
  WNDCLASSA wc{};
  wc.style = CS_GLOBALCLASS;
  wc.lpfnWndProc = kqImageOV_Toolbar;
  wc.cbWndExtra = sizeof(LONG_PTR);
  wc.hInstance = module;
  wc.hIcon = LoadIconA(module, OVERVIEW_CLASS);
  wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  wc.lpszClassName = OVTOOLBAR_CLASS;
  RegisterClassA(&wc);
}

void UnregisterToolbarClass(HINSTANCE module) { UnregisterClassA(OVTOOLBAR_CLASS, module); }
