// The viewer frames' commands: closing and arranging the frames of their kind, stepping
// through them, the window menu, the new frame of the starter's hand-over, the filter combo,
// plug-in commands and help; every other command goes on to the view control.
#include <string.h>

#include <commctrl.h>

#include "basekit.h"
#include "handover.h"
#include "picwindow_frames.h"

namespace frame {
namespace {

constexpr int kComboId = 100;

void Status(HWND frame, int id) { SendMessageA(frame, IVM_UPDATESTATUS, id, 0); }

void Arrange(HWND frame, FrameData* data, int command) {
  std::vector<HWND> list = FramesOfOwnKind(frame, data, VIEWLIST_BOTTOMUP, true);
  if (list.empty()) return;
  for (HWND w : list) ShowRestored(w);
  const int W = GetSystemMetrics(SM_CXMAXIMIZED), H = GetSystemMetrics(SM_CYMAXIMIZED);
  const int n = (int)list.size();
  for (int i = 0; i < n; ++i) {
    if (command == 36) {
      const int x = i * (GetSystemMetrics(SM_CYCAPTION) + GetSystemMetrics(SM_CXFRAME));
      const int y = i * (GetSystemMetrics(SM_CYCAPTION) + GetSystemMetrics(SM_CYFRAME));
      SetWindowPos(list[i], i == 0 ? HWND_TOP : list[i - 1], x, y, W * 70 / 100, H * 80 / 100,
                   SWP_NOACTIVATE);
    } else if (command == 37) {
      const int h = H / n;
      SetWindowPos(list[i], nullptr, 0, (n - 1 - i) * h, W, h, SWP_NOZORDER | SWP_NOACTIVATE);
    } else {
      const int w = W / n;
      SetWindowPos(list[i], nullptr, (n - 1 - i) * w, 0, w, H, SWP_NOZORDER | SWP_NOACTIVATE);
    }
  }
}

void BringUp(HWND window) {
  ShowRestored(window);
  SetForegroundWindow(window);
}

// One step through the frames of the own kind (bottom-up z-order, minimised included):
// forward to the next frame, or backward to the previous one after sending this frame to the
// bottom.
void Step(HWND frame, FrameData* data, bool forward) {
  std::vector<HWND> list = FramesOfOwnKind(frame, data, VIEWLIST_BOTTOMUP, false);
  const int n = (int)list.size();
  int p = 0;
  while (p < n && list[p] != frame) ++p;
  if (p == n) return;
  HWND target = forward ? list[(p + 1) % n] : list[(p + n - 1) % n];
  if (!forward && target != frame)
    SetWindowPos(frame, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  BringUp(target);
}

void NewWindowFromHandOver(HWND frame) {
  std::vector<std::string> names = ReadHandOverMapping();
  HWND created = (HWND)SendMessageA(frame, IVM_NEWVIEWER, 0, 0);
  if (created == nullptr) return;
  ShowWindow(created, SW_SHOWNORMAL);
  SetForegroundWindow(created);
  // The starter that sent the command goes on at once: a read error's box below must not
  // hold it until someone answers the box.
  if (InSendMessage()) ReplyMessage(0);
  if (names.empty()) return;
  ViewImageInfo info{};
  info.size = VIEWIMAGEINFO_SIZE;
  info.fileName = names.front().data();
  SendMessageA(created, IVM_OPENIMAGE, 0, (LPARAM)&info);
  // A picture that cannot be read leaves no empty frame behind its error box.
  HWND view = (HWND)SendMessageA(created, IVM_GETVIEWWND, 0, 0);
  SIZE size{};
  if (view) SendMessageA(view, IVM_GETIMAGESIZE, (WPARAM)&size, 0);  // reads it when not yet read
  if (view && (size.cx <= 0 || size.cy <= 0) && IsWindow(created)) DestroyWindow(created);
}

void Help(HWND frame) {
  char path[MAX_PATH + 32] = {};
  kqImageView_GetSystemParameters(VIEWPARAM_INSTALLPATH, MAX_PATH + 1, path);
  kqModifyFolder(path, 1);
  std::string file = std::string(path) + "HELP\\" + "HIDEHELP.HLP";
  WinHelpA(frame, file.c_str(), HELP_CONTEXT, 7);
}

void FilterCombo(HWND frame, FrameData* data, int code) {
  if (!data->view || !data->combo) return;
  if (code == CBN_SELENDOK) {
    const int row = (int)SendMessageA(data->combo, CB_GETCURSEL, 0, 0);
    if (row < 0) return;
    data->filterRow = row;
    PostMessageA(data->view, IVM_SETFILTER,
                 (WPARAM)SendMessageA(data->combo, CB_GETITEMDATA, row, 0), 0);
  } else if (code == CBN_SELENDCANCEL) {
    SendMessageA(data->combo, CB_SETCURSEL, data->filterRow, 0);
    InvalidateRect(frame, nullptr, TRUE);
    SetFocus(data->view);
  }
}

LRESULT Forward(FrameData* data, WPARAM wParam, LPARAM lParam) {
  return data->view ? SendMessageA(data->view, WM_COMMAND, wParam, lParam) : 0;
}

}  // namespace

LRESULT FrameCommand(HWND frame, FrameData* data, WPARAM wParam, LPARAM lParam) {
  const int id = LOWORD(wParam);
  FrameGlobals& g = Globals();
  if (id == 71 && WatermarkClass(frame)) {
    Help(frame);
    return 0;
  }
  if (id >= 10000 && (UINT)(id - 10000) < g.host.count)
    return g.plugExecute ? g.plugExecute(&g.host, frame, id) : 0;
  if (id >= IVCMD_WINDOWFIRST && id < IVCMD_WINDOWFIRST + (int)g.frames.size()) {
    std::vector<HWND> list = FramesOfOwnKind(frame, data, VIEWLIST_TOPDOWN, false);
    if (id - IVCMD_WINDOWFIRST < (int)list.size()) BringUp(list[id - IVCMD_WINDOWFIRST]);
    return 0;
  }
  switch (id) {
    case IVCMD_CLOSE:
      SendMessageA(frame, WM_CLOSE, 0, 0);
      return 0;
    case IVCMD_CLOSEALL:
      for (HWND w : FramesOfOwnKind(frame, data, VIEWLIST_TOPDOWN, false))
        SendMessageA(w, WM_CLOSE, 0, 0);
      return 0;
    case IVCMD_TOOL_HAND:
    case IVCMD_TOOL_ZOOM:
    case IVCMD_TOOL_SELECT:
      Forward(data, wParam, lParam);
      data->tool = (int)SendMessageA(data->view, IVM_GETTOOL, 0, 0);
      data->statusId = 0;
      Status(frame, 2000);
      return 0;
    case IVCMD_TOOL_ZOOMIN:
    case IVCMD_TOOL_ZOOMOUT:
      Forward(data, wParam, lParam);
      data->statusId = id;
      Status(frame, 2000 + id);
      return 0;
    case IVCMD_NAV_UP:
    case IVCMD_NAV_DOWN:
    case IVCMD_NAV_PAGEUP:
    case IVCMD_NAV_PAGEDOWN:
    case IVCMD_NAV_HOME:
    case IVCMD_NAV_END:
    case IVCMD_NAV_LEFT:
    case IVCMD_NAV_RIGHT:
      data->statusId = 0;
      Status(frame, 2000 + id);
      Forward(data, wParam, lParam);
      return 0;
    case IVCMD_CASCADE:
    case IVCMD_STACK:
    case IVCMD_SIDEBYSIDE:
      Arrange(frame, data, id);
      return 0;
    case IVCMD_MINIMIZEALL:
      for (HWND w : FramesOfOwnKind(frame, data, VIEWLIST_BOTTOMUP, true))
        ShowWindow(w, SW_MINIMIZE);
      return 0;
    case IVCMD_RESTOREALL:
      for (HWND w : FramesOfOwnKind(frame, data, VIEWLIST_BOTTOMUP, false)) ShowRestored(w);
      return 0;
    case IVCMD_NEXTWINDOW:
    case IVCMD_PREVWINDOW:
      Step(frame, data, id == 41);
      return 0;
    case IVCMD_NEWWINDOW:
      NewWindowFromHandOver(frame);
      return 0;
    case kComboId:
      FilterCombo(frame, data, HIWORD(wParam));
      return 0;
  }
  // Copy, print and every other command: the help text while the control works on it.
  data->statusId = id;
  Status(frame, 2000 + id);
  Forward(data, wParam, lParam);
  if (Data(frame) == data) {
    data->statusId = 0;
    Status(frame, 2000);
  }
  return 0;
}

}  // namespace frame
