// The overview frame's window procedure (also every message the album frame does not take):
// layout, closing and destruction, progress, dropped files, status help, the control's
// notifications, style changes and the File and Window popups.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "appcore.h"
#include "basekit.h"
#include "frame_text.h"
#include "uikit.h"

#include "frame_internal.h"

namespace albumwindow {
namespace {

bool IsAlbum(HWND frame) { return (GetWindowLongA(frame, GWL_STYLE) & FRAME_ALBUM_STYLE) != 0; }

void SetStatusText(const FrameWindowData* data, int part, LPCSTR text, UINT flags = 0) {
  if (data->statusBar)
    SendMessageA(data->statusBar, SB_SETTEXTA, WPARAM(part) | flags,
                 reinterpret_cast<LPARAM>(text));
}

// The bars place themselves when they get WM_SIZE and are measured afterwards; the control then
// fills the height left between them.
void Layout(HWND frame, FrameWindowData* data, WPARAM wParam, LPARAM lParam) {
  const bool album = IsAlbum(frame);
  int top = 0;
  if (data->toolbar) {
    SendMessageA(data->toolbar, WM_SIZE, wParam, lParam);
    RECT r;
    GetWindowRect(data->toolbar, &r);
    top = r.bottom - r.top;
  }
  RECT client;
  GetClientRect(frame, &client);
  int bottom = client.bottom;
  if (data->statusBar) {
    RECT part{};
    // Measures the height of the last bounded part, index 3 in an album frame and 2 otherwise. It
    // scales all the part widths, with 18 used when the bar gives no rectangle.
    const int h =
        SendMessageA(data->statusBar, SB_GETRECT, album ? 3 : 2, reinterpret_cast<LPARAM>(&part))
            ? part.bottom - part.top
            : 18;
    std::vector<int> edges = StatusParts(client.right, h, album);
    SendMessageA(data->statusBar, WM_SIZE, wParam, lParam);
    SendMessageA(data->statusBar, SB_SETPARTS, edges.size(),
                 reinterpret_cast<LPARAM>(edges.data()));
    // The rectangle is read again here because SB_SETPARTS has just moved the edges; the progress
    // window must cover the new part 2.
    if (data->progressWindow &&
        SendMessageA(data->statusBar, SB_GETRECT, 2, reinterpret_cast<LPARAM>(&part)))
      MoveWindow(data->progressWindow, part.left, part.top, part.right - part.left,
                 part.bottom - part.top, TRUE);
    if (album && data->control) SendMessageA(frame, SDM_SETSTATUS, 8u << 24, 0);
    RECT sr;
    GetWindowRect(data->statusBar, &sr);
    bottom -= sr.bottom - sr.top;
  }
  // The height stops at 0 when the bars are taller than the client area.
  if (data->control)
    MoveWindow(data->control, 0, top, client.right, bottom > top ? bottom - top : 0, TRUE);
}

// Each check can keep the frame open. The question about unsaved changes comes last, so the user
// is not asked when a busy control or a remaining viewer stops the closing anyway. A frame without
// a control is destroyed at once.
void Close(HWND frame, FrameWindowData* data) {
  HWND control = data ? data->control : nullptr;
  if (control != nullptr) {
    if (kqSendMsg(control, OVM_GETBUSY, 0, 0)) return;
    if (kqSendMsg(control, OVM_CLOSEVIEWERS, 0, 0) > 0) return;
    if (!ConfirmDiscard(frame, control)) return;
  }
  DestroyWindow(frame);
}

// The window's place into the ini; false (the error as the last error) when it could not be
// written.
bool SavePlacement(HWND frame) {
  const FrameDesign& d = State().design;
  if (d.iniFile == nullptr) return true;
  WINDOWPLACEMENT wp{};
  wp.length = sizeof wp;
  if (!GetWindowPlacement(frame, &wp)) return false;
  // The normal rectangle is stored, so a minimized or maximized frame keeps the place it would be
  // restored to; the show state goes into its own key.
  const RECT& r = wp.rcNormalPosition;
  const long values[] = {r.left, r.top, r.right - r.left, r.bottom - r.top, long(wp.showCmd)};
  const char* keys[] = {"SDIPos.x", "SDIPos.y", "SDIPos.cx", "SDIPos.cy", "SDIShowCmd"};
  std::string lines;
  for (int i = 0; i < 5; ++i) {
    // The section call takes a run of NUL-terminated "key=value" strings closed by one more NUL,
    // for example "SDIPos.x=10", NUL, "SDIPos.y=20", NUL and so on. The NULs are added as single
    // characters because appending an empty literal would add nothing.
    lines += std::string(keys[i]) + "=" + std::to_string(values[i]);
    lines += '\0';
  }
  lines += '\0';
  return WritePrivateProfileSectionA(IsAlbum(frame) ? "OVALBPOS" : "OVSDIPOS", lines.c_str(),
                                     d.iniFile) != FALSE;
}

// The frame leaves the list first, so a count of 0 means that this was the last one. Only then is
// the message loop ended and are the resources shared by all frames released. The frame's own data
// is freed afterwards in either case.
void Destroy(HWND frame, FrameWindowData* data) {
  ProcessState& s = State();
  RemoveFrame(frame);
  if (s.frameCount == 0) {
    PostQuitMessage(0);
    FrameDesign& d = s.design;
    if (d.PlugInMenu_Release) d.PlugInMenu_Release(&d.plugInHost);
    for (HIMAGELIST* list : {&s.menuImages, &s.menuImages2}) {
      if (*list) ImageList_Destroy(*list);
      *list = nullptr;
    }
    if (s.palette) {
      IPI_ReleasePalette();
      s.palette = nullptr;
    }
  }
  if (data == nullptr) return;
  // The window still exists during WM_DESTROY, so its placement can still be read here, and the
  // style still tells which ini section it belongs to.
  SavePlacement(frame);
  if (HMENU menu = GetMenu(frame)) kqDeleteMenuOwnerDraw(menu);
  kqFree(data->titleSuffix);
  for (void* buffer : data->buffers) kqFree(buffer);
  kqFree(data);
  // Clears the slot because messages such as WM_NCDESTROY still arrive after this one; WindowData
  // then gives null instead of the freed record.
  SetWindowLongPtrA(frame, 0, 0);
}

// The progress window over part 2 shows the work's steps: empty when the work begins, the
// part done at each step (the whole bar for a step of a work whose total is not known); between
// works it is back to a whole bar while the control is busy without steps (printing).
void ShowSteps(HWND progressWindow, int current, int total) {
  SendMessageA(progressWindow, PBM_SETRANGE32, 0, LPARAM(total));
  SendMessageA(progressWindow, PBM_SETPOS, WPARAM(current), 0);
}

void Progress(HWND frame, FrameWindowData* data, WPARAM wParam, const ProgressState* p) {
  // The high word names the sender, and reports from anything but the frame's own control are
  // ignored.
  if (HIWORD(wParam) != kControlId || p == nullptr) return;
  data->progressState = p->state;
  if (p->state == 0) {
    // Works can nest. Only the outermost start sets the bar, the status text and the toolbar;
    // inner starts merely raise the depth.
    if (++data->progressDepth == 1) {
      data->progressKind = LOWORD(wParam);
      // An unknown total becomes 1, so position 0 shows an empty bar; a range of 0 to 0 would show
      // a whole one.
      if (data->progressWindow) ShowSteps(data->progressWindow, 0, p->total > 0 ? p->total : 1);
      ShowStatus(frame, 5000 + data->progressKind);
      SetStatusText(data, 2, "");
      SendMessageA(frame, SDM_UPDATETOOLBAR, 0, 0);
    }
    return;
  }
  // The test keeps an end without a matching start from taking the depth below zero.
  if (p->state == 2 && data->progressDepth > 0) --data->progressDepth;
  data->progressCurrent = p->current;
  data->progressTotal = p->total;
  if (data->progressWindow) {
    // Only the end of the outermost work puts the bar back to its resting state; the end of an
    // inner one still shows its own last step.
    if (p->state == 2 && data->progressDepth == 0)
      ShowSteps(data->progressWindow, 0, 0);
    else
      ShowSteps(data->progressWindow, p->current, p->total);
  } else if (data->statusBar) {
    // Without a progress window the steps are painted straight into part 2 of the status bar, and
    // the last report passes the invalidate flag.
    RECT part{};
    SendMessageA(data->statusBar, SB_GETRECT, 2, reinterpret_cast<LPARAM>(&part));
    kqDrawProgress(data->statusBar, &part, p->current, p->total, 0xFF0000,
                   p->state == 2 ? KQPROGRESS_INVALIDATE : 0);
  }
  if (p->state == 2) {
    // ControlNotify updates the toolbar only while the total is 0, so the total has to be cleared
    // before normal updates can resume.
    data->progressCurrent = data->progressTotal = 0;
    if (data->progressDepth == 0) {
      ShowStatus(frame, data->helpCommand + 2000);
      SendMessageA(frame, SDM_UPDATETOOLBAR, 0, 0);
    }
  }
}

void DropFiles(HWND frame, FrameWindowData* data, HDROP drop) {
  HWND view = LinkedView(data->control);
  // A read-only view takes no files, but the drop handle must still be released.
  if (view == nullptr || (GetWindowLongA(view, GWL_STYLE) & OVS_READONLY)) {
    DragFinish(drop);
    return;
  }
  // Every path at its full length; one the suite's paths cannot hold is left out.
  std::vector<std::string> paths;
  const UINT count = DragQueryFileA(drop, 0xFFFFFFFF, nullptr, 0);
  for (UINT i = 0; i < count; ++i) {
    // The returned length leaves out the NUL, so the buffer needs one byte more and a path of
    // exactly MAX_PATH bytes is already too long.
    UINT length = DragQueryFileA(drop, i, nullptr, 0);
    if (length == 0 || length >= MAX_PATH) continue;
    std::string path(length + 1, '\0');
    // A second length that differs from the first means the path was not copied as expected, so it
    // is left out.
    if (DragQueryFileA(drop, i, path.data(), length + 1) != length) continue;
    path.resize(length);
    paths.push_back(std::move(path));
  }
  // The paths are copies by now, so the drop handle can go before the files are added.
  DragFinish(drop);
  SetForegroundWindow(frame);
  UpdateWindow(frame);
  if (!paths.empty()) {
    std::vector<LPSTR> list;
    for (std::string& p : paths) list.push_back(p.data());
    // The low word carries the number of files and the high word the duplicate option: 3 files
    // with option 0x12 give 0x00120003.
    kqSendMsg(data->control, OVM_ADDFILESASYNC,
              WPARAM(list.size()) | (WPARAM(LOWORD(data->dupOption)) << 16),
              reinterpret_cast<LPARAM>(list.data()));
  }
  SendMessageA(frame, SDM_UPDATETOOLBAR, 0, 0);
}

// The status help of a menu item or tool.
int HelpId(int id) {
  const int count = State().frameCount;
  // The window items are numbered right after their separator, one per frame, and share a single
  // help text, as do the ten recent files below. Any other command has its help at its own id plus
  // 2000.
  if (id > FRAMECMD_WINDOWSEP && id <= FRAMECMD_WINDOWSEP + count) return 2091;
  if (id > FRAMECMD_RECENTSEP && id <= FRAMECMD_RECENTSEP + 10) return 2080;
  if (id == FRAMECMD_RECENTSEP || id == FRAMECMD_WINDOWSEP) return 2000;
  return id + 2000;
}

void MenuSelect(HWND frame, FrameWindowData* data, WPARAM wParam, LPARAM lParam) {
  const UINT flags = HIWORD(wParam);
  // Flags of 0xFFFF with a null menu handle mean that the menu was closed, so the help for the
  // current command comes back.
  if (flags == 0xFFFF && lParam == 0) return ShowStatus(frame, data->helpCommand + 2000);
  if (flags & MF_SYSMENU) return;
  if (flags & MF_POPUP) return ShowStatus(frame, data->helpCommand + 2000);
  ShowStatus(frame, HelpId(LOWORD(wParam)));
}

LRESULT ControlNotify(HWND frame, FrameWindowData* data, const NMHDR* hdr) {
  const auto* n = reinterpret_cast<const OverviewNotify*>(hdr);
  switch (hdr->code) {
    case OVN_FINDDONE:
      // Marks the find result as shown, which lets the next change notification take the branch
      // that preserves a status text once.
      data->findShown = 1;
      ShowStatus(frame, data->helpCommand + 2000);
      return 0;
    case OVN_COUNTCHANGED:
    case OVN_BUSYCHANGED:
    case OVN_SELCHANGED: {
      const bool folderReads = hdr->code == OVN_COUNTCHANGED && data->control &&
                               kqSendMsg(data->control, OVM_GETWORKERTHREAD, 2, 0) != 0;
      // After a find, the first change only clears the mark and sets the status text through the
      // other branch; the one after it refreshes normally. While a folder is still being read,
      // count changes refresh at once and leave the mark set.
      if (!data->findShown || folderReads) {
        SendMessageA(frame, SDM_SETSTATUS, 6u << 24, 0);
        // A running work with a known total skips this, so the toolbar is not refreshed for every
        // item it handles.
        if (data->progressTotal == 0) SendMessageA(frame, SDM_UPDATETOOLBAR, 0, 0);
      } else {
        data->findShown = 0;
        SendMessageA(frame, SDM_SETSTATUS, WPARAM(LOWORD(data->helpCommand + 2000)), 0);
      }
      return 0;
    }
    case OVN_STATECHANGED:
      // The control may notify before its handle is in the record, so the sender is taken as the
      // control.
      if (data->control == nullptr) data->control = hdr->hwndFrom;
      RefreshTitle(frame, data);
      if (data->progressState == 2) ShowStatus(frame, data->helpCommand + 2000);
      return 0;
    case OVN_MENUCOMMAND:
      // A nonzero first value is left unhandled. Otherwise the id field holds the command, which
      // the frame runs as if it came from its menu, and 1 reports it as done.
      if (n->data[0] != 0) return 0;
      SendMessageA(frame, WM_COMMAND, WPARAM(LOWORD(hdr->idFrom)), 0);
      return 1;
    case OVN_COMMAND:
      SendMessageA(frame, SDM_UPDATETOOLBAR, 0, 0);
      return 0;
    default:
      return 0;
  }
}

LRESULT Notify(HWND frame, FrameWindowData* data, const NMHDR* hdr) {
  // The null test matters because a notification without a sender would otherwise match a frame
  // that has no tooltips.
  if (hdr->hwndFrom == data->tooltips && data->tooltips != nullptr) {
    if (hdr->code == TTN_SHOW) ShowStatus(frame, HelpId(int(hdr->idFrom)));
    if (hdr->code == TTN_POP) ShowStatus(frame, data->helpCommand + 2000);
    return 0;
  }
  // After a command of the control or of its album page (the id field holds the command) and
  // after a new album, an album frame's page part follows the spread shown.
  if ((hdr->code == OVN_COMMAND || hdr->code == OVN_STATECHANGED) && data->control &&
      (GetWindowLongA(frame, GWL_STYLE) & FRAME_ALBUM_STYLE))
    SendMessageA(frame, SDM_SETSTATUS, 8u << 24, 0);
  if (hdr->idFrom == UINT_PTR(kControlId)) return ControlNotify(frame, data, hdr);
  return 0;
}

void StyleChanged(const FrameWindowData* data, WPARAM which, const STYLESTRUCT* ss) {
  if (data->control == nullptr) return;
  if (which == WPARAM(GWL_STYLE)) {
    LONG style = GetWindowLongA(data->control, GWL_STYLE);
    // The control keeps its own window bits and takes over the low word except 0x8000, which only
    // selects the album frame. Frame style 0x14CF8041 and control style 0x50000020 give
    // 0x50000041.
    SetWindowLongA(data->control, GWL_STYLE,
                   LONG((DWORD(style) & 0xFFFF0000u) | (ss->styleNew & 0x7FFF)));
  } else if (which == WPARAM(GWL_EXSTYLE)) {
    LONG ex = GetWindowLongA(data->control, GWL_EXSTYLE);
    // Accepting dropped files is the one extended bit passed on; the others stay as the control
    // has them.
    ex = (ex & ~LONG(WS_EX_ACCEPTFILES)) | LONG(ss->styleNew & WS_EX_ACCEPTFILES);
    SetWindowLongA(data->control, GWL_EXSTYLE, ex);
  }
}

// Sets the numbered items first+1 ... of a popup to `texts`, with the separator `first` before
// them; items from first + 1 + count on are removed.
void NumberedItems(HMENU popup, int first, const std::vector<std::string>& texts, int checked) {
  // The numbers run without gaps, so the first missing item ends the removal. Going from five
  // texts to three deletes first + 4 and first + 5 and stops at first + 6.
  for (int id = first + 1 + int(texts.size()); id <= first + 99; ++id)
    if (!DeleteMenu(popup, UINT(id), MF_BYCOMMAND)) break;
  if (texts.empty()) {
    DeleteMenu(popup, UINT(first), MF_BYCOMMAND);
    return;
  }
  // The separator must be in place before the items are appended, or it would end up below them.
  if (GetMenuState(popup, UINT(first), MF_BYCOMMAND) == UINT(-1))
    AppendMenuA(popup, MF_SEPARATOR, UINT_PTR(first), nullptr);
  for (size_t i = 0; i < texts.size(); ++i) {
    const UINT id = UINT(first + 1 + int(i));
    // A checked index of -1 matches no item, which leaves the whole list unchecked.
    const UINT flags = MF_STRING | (int(i) == checked ? MF_CHECKED : MF_UNCHECKED);
    // An item already there is changed in place and keeps its position; a missing one is added at
    // the end.
    if (GetMenuState(popup, id, MF_BYCOMMAND) == UINT(-1))
      AppendMenuA(popup, flags, id, texts[i].c_str());
    else
      ModifyMenuA(popup, id, MF_BYCOMMAND | flags, id, texts[i].c_str());
  }
}

std::string Numbered(size_t index, const std::string& text, size_t maxChars) {
  // The ampersand makes the first digit the access key, so the tenth item, "&10 ", shares the key
  // 1 with the first.
  std::string item = "&" + std::to_string(index + 1) + " " + text;
  // The limit counts bytes and includes the number in front; the cut never splits a double-byte
  // character.
  item.resize(CutLength(item, maxChars));
  return item;
}

void RecentFiles(HMENU popup) {
  const FrameDesign& d = State().design;
  std::vector<std::string> texts;
  for (int i = 0; i < 10 && d.iniFile; ++i) {
    char key[32], value[270] = {};
    std::snprintf(key, sizeof key, "FileList%d", i);
    GetPrivateProfileStringA("OVCTLENV", key, "", value, sizeof value, d.iniFile);
    // The first empty key ends the list, so entries stored after a gap are not shown. Without an
    // ini file the list stays empty and NumberedItems clears the old items.
    if (value[0] == '\0') break;
    texts.push_back(Numbered(texts.size(), value, 300));
  }
  NumberedItems(popup, FRAMECMD_RECENTSEP, texts, -1);
}

void WindowList(HWND frame, HMENU popup) {
  std::vector<std::string> texts;
  int checked = -1;
  // Order 1 without skip flags lists the frames by z-order, minimized and locked ones included.
  for (HWND w : EnumFrames(1)) {
    char title[270] = {};
    GetWindowTextA(w, title, sizeof title);
    if (w == frame) checked = int(texts.size());
    texts.push_back(Numbered(texts.size(), title, 269));
  }
  NumberedItems(popup, FRAMECMD_WINDOWSEP, texts, checked);
}

void InitMenuPopup(HWND frame, const FrameWindowData* data, HMENU popup, int index) {
  // The lists are rebuilt before the items are counted, so the query below reaches the new items
  // as well.
  if (index == data->fileMenuIndex) RecentFiles(popup);
  if (index == data->windowMenuIndex) WindowList(frame, popup);
  const int count = GetMenuItemCount(popup);
  for (int i = 0; i < count; ++i) {
    UINT id = GetMenuItemID(popup, i);
    // Separators without an id give 0 and submenus give -1; neither is a command whose state could
    // be asked for.
    if (id != 0 && id != UINT(-1))
      SendMessageA(frame, OVM_QUERYCOMMAND, id, reinterpret_cast<LPARAM>(popup));
  }
}

}  // namespace

// Works from the right edge leftwards and inserts each edge in front, so the result is ascending
// as SB_SETPARTS expects. Width 800 and height 20 give 580, 688, 780 for an overview frame and
// 510, 618, 710, 780 for an album frame.
std::vector<int> StatusParts(int width, int h, bool album) {
  std::vector<int> p;
  double last = width - h;
  if (album) {
    p.push_back(int(last));
    last = std::trunc(last - 3.5 * h);
  }
  p.insert(p.begin(), int(last));
  last = std::trunc(last - 4.6 * h);
  p.insert(p.begin(), int(last));
  last = std::trunc(last - 5.4 * h);
  p.insert(p.begin(), int(last));
  // In a narrow window, edges that fall left of the border become -1: width 100 and height 20 give
  // -1, -1, 80.
  for (size_t i = 0; i < p.size(); ++i)
    if (i == 1 ? p[i] < -1 : p[i] < 0) p[i] = -1;
  return p;
}

bool ConfirmDiscard(HWND frame, HWND control) {
  // Nothing is asked when the album has no changes.
  if (!AlbumModified(control)) return true;
  HINSTANCE grid = reinterpret_cast<HINSTANCE>(kqSendMsg(control, OVM_GETRESOURCEINSTANCE, 0, 0));
  std::string text = grid ? LoadText(grid, 10004) : std::string();
  // The text comes from the control's resource module first; GridText steps in when there is no
  // module or no such string.
  if (text.empty()) text = GridText(10004);
  HWND owner = reinterpret_cast<HWND>(kqSendMsg(control, OVM_GETALBUMWINDOW, 0, 0));
  // Any answer other than Yes, a closed box included, keeps the album.
  return kqMessageBox(owner, text.c_str(), FrameTitle(frame).c_str(), MB_YESNO | MB_ICONEXCLAMATION,
                      nullptr, nullptr) == IDYES;
}

LRESULT OverviewFrameProc(HWND frame, UINT message, WPARAM wParam, LPARAM lParam) {
  const ProcessState& s = State();
  // Null until the record is attached and again after Destroy, so the cases below test it before
  // use.
  FrameWindowData* data = WindowData(frame);
  switch (message) {
    case WM_CREATE:
      return CreateFrame(frame, reinterpret_cast<const CREATESTRUCTA*>(lParam), false);
    case WM_DESTROY:
      Destroy(frame, data);
      return 0;
    case WM_SIZE:
      if (data) Layout(frame, data, wParam, lParam);
      return 0;
    case WM_ACTIVATE:
      if (data && (LOWORD(wParam) == WA_ACTIVE || LOWORD(wParam) == WA_CLICKACTIVE)) {
        // Activation hands the focus on to the control, so that keys reach it and not the frame.
        if (data->control) SetFocus(data->control);
        SendMessageA(frame, SDM_UPDATETOOLBAR, 0, 0);
      }
      return 0;
    case WM_CLOSE:
      Close(frame, data);
      return 0;
    case WM_SETTINGCHANGE:
      if (wParam == SPI_SETWHEELSCROLLLINES) {
        kqGetWheelScrollLines(0);
        return 0;
      }
      break;
    case WM_ACTIVATEAPP:
      return 0;
    case WM_MEASUREITEM:
    case WM_DRAWITEM:
      // An id of 0 marks a menu item; owner-drawn controls go to the default procedure.
      if (wParam == 0) return kqDrawMenuItem(frame, message, lParam);
      break;
    case WM_MOUSEWHEEL:
    case WM_QUERYNEWPALETTE:
      return data && data->control ? SendMessageA(data->control, message, wParam, lParam) : 0;
    case WM_PALETTECHANGED:
      // A palette change caused by this frame itself is not passed on, since answering it could
      // set off the same message again without end.
      if (data && data->control && reinterpret_cast<HWND>(wParam) != frame)
        SendMessageA(data->control, message, wParam, lParam);
      return 0;
    case WM_DROPFILES:
      if (data)
        DropFiles(frame, data, reinterpret_cast<HDROP>(wParam));
      else
        DragFinish(reinterpret_cast<HDROP>(wParam));
      return 0;
    case WM_MENUSELECT:
      if (data) MenuSelect(frame, data, wParam, lParam);
      return 0;
    case WM_NOTIFY:
      return data ? Notify(frame, data, reinterpret_cast<const NMHDR*>(lParam)) : 0;
    case WM_STYLECHANGED:
      if (data) StyleChanged(data, wParam, reinterpret_cast<const STYLESTRUCT*>(lParam));
      return 0;
    case WM_COMMAND:
      return data ? CommandHandler(frame, message, wParam, lParam) : 0;
    case WM_INITMENUPOPUP:
      // A nonzero high word means the system menu, which is left to the default procedure.
      if (HIWORD(lParam)) break;
      if (data) InitMenuPopup(frame, data, reinterpret_cast<HMENU>(wParam), LOWORD(lParam));
      return 0;
    default:
      // A registered message id is 0 until it has been registered, so WM_NULL would match it in
      // the comparisons below.
      if (message == 0) break;
      // EnumFrames looks for this answer to tell frames from other top-level windows.
      if (message == s.msgIsWindow) return IPIWND_ALBUMFRAME;
      if (message == s.msgWheel || message == s.msgMoveFiles || message == s.msgGetOLECode)
        return data && data->control ? SendMessageA(data->control, message, wParam, lParam) : 0;
      if (message == s.msgChangeFile) {
        // Every frame of the process hears of the changed file, whichever one received the
        // message. Frames returns a copy, so a frame that closes meanwhile does not upset the
        // loop.
        for (HWND f : Frames())
          if (FrameWindowData* other = WindowData(f); other && other->control)
            SendMessageA(other->control, message, wParam, lParam);
        return 0;
      }
      if (message == s.msgProgress) {
        if (data) Progress(frame, data, wParam, reinterpret_cast<const ProgressState*>(lParam));
        return 0;
      }
      break;
  }
  return DefWindowProcA(frame, message, wParam, lParam);
}

}  // namespace albumwindow
