// The gallery window's answers to the frames' API messages: twelve of its own, the other
// SDM_* messages through albumwindow's exported handler, everything else to its control.
#include <algorithm>
#include <string>
#include <vector>

#include "appcore.h"
#include "basekit.h"
#include "frame_host.h"
#include "gallery.h"
#include "thumbgrid_commands.h"  // the control's command ids (IDM_*)
#include "uikit.h"
#include "zorder_walk.h"

namespace gallery {
namespace {

FolderGalleryData* Record() { return State().record; }

// Once OVM_SETAPPINSTANCE has stored a module, that one wins over the process's own instance, so
// later string loads change source with it.
HINSTANCE ProcessInstance() {
  Process& s = State();
  return s.appInstance ? s.appInstance : s.instance;
}

// The zeroed buffer makes an absent string come back empty; text beyond 511 bytes is cut.
std::string Text(HINSTANCE instance, UINT id) {
  char buffer[512] = {};
  LoadStringA(instance, id, buffer, sizeof buffer);
  return buffer;
}

using framehost::FolderThreadRuns;

// Returns a copy, so a loop that sends messages keeps valid iterators even if a handler changes
// the stored list meanwhile.
std::vector<HWND> FrameList() {
  Process& s = State();
  return s.frameList ? std::vector<HWND>(s.frameList, s.frameList + s.galleryCount)
                     : std::vector<HWND>{};
}

// Asks the frame rather than this window's record, so it works for each gallery in the list; null
// when the frame names no control.
HWND ViewOf(HWND frame) {
  auto control = reinterpret_cast<HWND>(kqSendMessage(frame, SDM_GETCONTROL, 0, 0));
  return control ? reinterpret_cast<HWND>(kqSendMsg(control, OVM_GETLINKEDVIEW, 0, 0)) : nullptr;
}

// The answer of the gallery's own rules; `passed` when the linked view answered instead.
LRESULT QueryRule(HWND window, HWND view, int id, LPARAM lParam, bool* passed) {
  if (framehost::AlwaysEnabled(id) || id == GALLERYCMD_REBUILDTREE) return 1;
  switch (id) {
    case FRAMECMD_SAVECLOSE:
      // Closing with a save first needs this view itself to qualify, then falls into the test over
      // all frames.
      if (FolderThreadRuns(view) || !framehost::Saveable(view)) return 0;
      [[fallthrough]];
    case FRAMECMD_SAVEALLCLOSE: {
      std::vector<HWND> views;
      for (HWND frame : FrameList()) views.push_back(ViewOf(frame));
      return framehost::AnySaveable(views);
    }
    case FRAMECMD_COPYMOVE:
      // Needs a selection and at least a second gallery.
      return kqSendMsg(view, OVM_GETSELITEMS, 0, 0) != 0 && State().galleryCount > 1;
    default:
      break;
  }
  // Both ends are included: with three galleries, the separator id and the three ids after it
  // answer 1.
  if (id >= FRAMECMD_WINDOWSEP && id <= FRAMECMD_WINDOWSEP + State().galleryCount) return 1;
  if (id >= FRAME_PLUGIN_FIRSTID)
    return framehost::PlugInCommandState(&State().design, window, view, id);
  *passed = true;
  return kqSendMsg(view, OVM_QUERYCOMMAND, WPARAM(id), lParam);
}

LRESULT QueryCommand(HWND window, WPARAM wParam, LPARAM lParam) {
  HWND view = LinkedView(window);
  if (view == nullptr) return 0;
  bool passed = false;
  LRESULT answer = QueryRule(window, view, int(wParam), lParam, &passed);
  // The view's own answer goes back untouched; only answers made by the gallery's rules go through
  // FinishCommandQuery with the busy flag.
  if (passed) return answer;
  FolderGalleryData* data = Record();
  const bool busy =
      data && data->frame.control && kqSendMsg(data->frame.control, OVM_GETBUSY, 0, 0);
  return framehost::FinishCommandQuery(answer, busy, wParam, lParam);
}

// A top-level window's answer to IPI_IsWindow, waiting at most 1000 ms for another process.
LRESULT IsWindowAnswer(HWND window) {
  DWORD_PTR answer = 0;
  if (!SendMessageTimeoutA(window, State().msgIsWindow, 0, 0, SMTO_ABORTIFHUNG, 1000, &answer))
    return 0;
  return LRESULT(answer);
}

// The low word of wParam picks the order (1 or 2 walks the top-level windows, anything else takes
// list order), bits 16-23 skip minimised frames and bits 24-31 skip those with a demo lock. So
// 0x00010002 is order 2 without minimised frames. A null lParam only counts; otherwise the
// caller's array must have room for every match, as no size is passed.
LRESULT EnumWindows(WPARAM wParam, LPARAM lParam) {
  const std::vector<HWND> list = FrameList();
  const int order = LOWORD(wParam);
  std::vector<HWND> candidates;
  if (order == 1 || order == 2) {
    uikit::WalkTopLevelWindows(order == 2, [&](HWND w) {
      // The list lookup comes first so that only known frames are sent the question, which can
      // wait up to a second.
      if (std::find(list.begin(), list.end(), w) != list.end() &&
          IsWindowAnswer(w) == IPIWND_ALBUMFRAME)
        candidates.push_back(w);
      // Ends the walk as soon as every listed frame has been found.
      return candidates.size() < list.size();
    });
  } else {
    candidates = list;
  }
  auto* out = reinterpret_cast<HWND*>(lParam);
  LRESULT count = 0;
  for (HWND w : candidates) {
    if (((wParam >> 16) & 0xFF) && IsIconic(w)) continue;
    if (((wParam >> 24) & 0xFF) && LOWORD(kqSendMessage(w, OVM_GETDEMOLOCK, 0, 0)) != 0) continue;
    if (out) out[count] = w;
    ++count;
  }
  return count;
}

std::string CountText(UINT label, int count) {
  char number[16] = {};
  kqLongToChar(1, &count, 1, 5, number);
  return Text(ProcessInstance(), label) + number;
}

// wParam holds the text id in the low word, a repaint flag in bits 16-23 and a mask of parts in
// bits 24-31, where 0 means all. For example 0x030107D0 is id 2000, repaint now, parts 0 and 1.
// lParam may name the module that part 0's text is loaded from.
LRESULT SetStatus(HWND window, WPARAM wParam, LPARAM lParam) {
  FolderGalleryData* data = Record();
  HWND view = LinkedView(window);
  if (data == nullptr || view == nullptr) return 0;
  HWND bar = data->frame.statusBar;
  HINSTANCE instance = lParam ? reinterpret_cast<HINSTANCE>(lParam) : ProcessInstance();
  UINT mask = (wParam >> 24) & 0xFF;
  if (mask == 0) mask = 0xFF;
  if (mask & 2) {
    std::string text = CountText(102, int(kqSendMsg(view, OVM_GETITEMCOUNT, 0, 0)));
    SendMessageA(bar, SB_SETTEXTA, 1, reinterpret_cast<LPARAM>(text.c_str()));
  }
  // While progressDepth is non-zero, part 2 keeps what it shows.
  if ((mask & 4) && data->frame.progressDepth == 0) {
    std::string text = CountText(103, int(kqSendMsg(view, OVM_GETSELITEMS, 0, 0)));
    SendMessageA(bar, SB_SETTEXTA, 2, reinterpret_cast<LPARAM>(text.c_str()));
  }
  if (mask & 1) {
    const int id = LOWORD(wParam);
    FrameDesign& d = State().design;
    std::string text;
    if (id == 2000 && data->frame.findShown) {
      text =
          std::to_string(kqSendMsg(view, OVM_GETFOUNDITEMS, 0, 0)) + Text(ProcessInstance(), 104);
      if (text.size() > 256) text.resize(256);
    } else if (id >= 12000 && UINT(id - 12000) < d.plugInHost.count) {
      // Ids from 12000 up to the plug-in count are lowered by 2000 before the load: 12003 is asked
      // for as 10003. Without a loader the buffer stays empty.
      char buffer[256] = {};
      if (d.PlugInMenu_LoadString)
        d.PlugInMenu_LoadString(&d.plugInHost, id - 2000, buffer, sizeof buffer);
      text = buffer;
    } else {
      // Id 2000 turns into string 1999 when the view holds items; an empty view and other ids load
      // the id as given.
      bool idle = id == 2000 && kqSendMsg(view, OVM_GETITEMCOUNT, 0, 0) > 0;
      text = Text(instance, UINT(idle ? 1999 : id));
    }
    // An empty text leaves the previous one in part 0.
    if (!text.empty())
      SendMessageA(bar, SB_SETTEXTA, 0 | SBT_NOBORDERS, reinterpret_cast<LPARAM>(text.c_str()));
  }
  // Paints at once instead of waiting for the message loop to deliver WM_PAINT.
  if ((wParam >> 16) & 0xFF) UpdateWindow(bar);
  return 1;
}

LRESULT UpdateToolbar(HWND window) {
  FolderGalleryData* data = Record();
  if (data == nullptr || data->frame.toolbar == nullptr) return 1;
  HWND toolbar = data->frame.toolbar;
  const int count = int(SendMessageA(toolbar, TB_BUTTONCOUNT, 0, 0));
  for (int i = 0; i < count; ++i) {
    TBBUTTON b{};
    if (!SendMessageA(toolbar, TB_GETBUTTON, i, reinterpret_cast<LPARAM>(&b))) continue;
    if (b.fsStyle & TBSTYLE_SEP) continue;
    // Asking the window itself puts buttons under the same rules as QueryCommand. A negative
    // answer leaves the button as it is.
    LRESULT answer = kqSendMessage(window, OVM_QUERYCOMMAND, WPARAM(b.idCommand), 0);
    if (answer >= 0) SendMessageA(toolbar, TB_ENABLEBUTTON, b.idCommand, answer != 0);
  }
  return 1;
}

LRESULT SetMenuImages(HWND window) {
  Process& s = State();
  // The gallery's own pictures: save as, rebuild the folder tree, open the item.
  static const int kFirst[][2] = {{2, IDM_SAVEALBUMAS}, {34, GALLERYCMD_REBUILDTREE}};
  static const int kSecond[][2] = {{7, IDM_OPENITEM}};
  return framehost::SetHostMenuPictures(window, s.menuImages, kFirst, s.menuImages2, kSecond);
}

// Answers 0 while there is no record or no control.
LRESULT ToControl(UINT message, WPARAM wParam, LPARAM lParam) {
  FolderGalleryData* data = Record();
  HWND control = data ? data->frame.control : nullptr;
  return control ? kqSendMsg(control, message, wParam, lParam) : 0;
}

}  // namespace

HWND LinkedView(HWND window) {
  return reinterpret_cast<HWND>(kqSendMessage(window, OVM_GETLINKEDVIEW, 0, 0));
}

LRESULT ApiHandler(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case OVM_ISDIALOGMESSAGE:
      // Offers the message to every gallery's control in list order, stopping at the first
      // non-zero answer.
      for (HWND frame : FrameList()) {
        auto control = reinterpret_cast<HWND>(kqSendMessage(frame, SDM_GETCONTROL, 0, 0));
        LRESULT answer = control ? kqSendMessage(control, message, wParam, lParam) : 0;
        if (answer != 0) return answer;
      }
      return 0;
    case OVM_QUERYCOMMAND:
      return QueryCommand(window, wParam, lParam);
    case OVM_SETAPPINSTANCE: {
      // Stored before the control is looked up, so the instance is kept even when there is no
      // control to forward it to.
      State().appInstance = reinterpret_cast<HINSTANCE>(lParam);
      FolderGalleryData* data = Record();
      return data && data->frame.control
                 ? SendMessageA(data->frame.control, message, wParam, lParam)
                 : 0;
    }
    case SDM_GETCONTROL:
      return Record() ? reinterpret_cast<LRESULT>(Record()->frame.control) : 0;
    case SDM_ENUMWINDOWS:
      return EnumWindows(wParam, lParam);
    case SDM_SETSTATUS:
      return SetStatus(window, wParam, lParam);
    case SDM_UPDATETOOLBAR:
      return UpdateToolbar(window);
    case SDM_SETMENUIMAGES:
      return SetMenuImages(window);
    case SDM_GETWINDOWDATA:
      // Hands out the live record, not a copy; null when there is none.
      return reinterpret_cast<LRESULT>(Record());
    case SDM_GETFOLDERNAMES:
      return framehost::FolderNames(lParam);
    case SDM_GETDESIGNDATA:
      return reinterpret_cast<LRESULT>(&State().design);
    default:
      break;
  }
  // Must stay after the switch: a message in this range that has a case above is answered there
  // and does not reach the shared handler.
  if (message >= 0x6FD0 && message <= 0x6FFF)
    return kqImageOverViewSDI(window, message, wParam, lParam);
  return ToControl(message, wParam, lParam);
}

}  // namespace gallery
