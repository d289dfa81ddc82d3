// The viewer frames: kinds, the frame list and its enumeration, the next frame's place, the
// system parameters, arranging, titles and status texts, the filter combo, plug-in commands,
// the hand-over from the starter (command 59), closing and the saved position.
#include <gtest/gtest.h>
#include <string.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include <commctrl.h>

#include "appcore.h"
#include "child_process.h"
#include "handover.h"
#include "message_pump.h"
#include "picwindow.h"
#include "picwindow_frames.h"
#include "python_oracle.h"
#include "windows.h"

namespace frame_test {  // one unity batch may hold several test files

namespace {

// Control id 1 of each frame is its status bar, and the part index travels in wParam. SB_GETTEXTA
// carries no buffer size, so a part's text must fit into 300 bytes; the zeroed buffer gives ""
// when nothing is written.
std::string StatusPart(HWND frame, int part) {
  char text[300] = {};
  SendMessageA(GetDlgItem(frame, 1), SB_GETTEXTA, part, (LPARAM)text);
  return text;
}

// Longer titles are cut at 599 bytes, since GetWindowTextA keeps the last one for the terminator.
std::string Title(HWND frame) {
  char text[600] = {};
  GetWindowTextA(frame, text, sizeof text);
  return text;
}

// Frames made by a test, destroyed at its end.
struct Frames {
  std::vector<HWND> list;
  // Takes the result of a creating call and hands it back, so the call can stand inside it. A
  // failed creation marks the test as failed but lets it go on; the null stays in the list and is
  // skipped at the end.
  HWND Add(HWND frame) {
    EXPECT_NE(frame, nullptr);
    list.push_back(frame);
    return frame;
  }
  // Several tests close or destroy their frames themselves, so each handle is asked for its window
  // first.
  ~Frames() {
    for (HWND w : list)
      if (IsWindow(w)) DestroyWindow(w);
  }
};

HWND gOwner = nullptr;
HWND Owner() { return gOwner; }

// Every test has an owner window of its own for its frames.
class ViewerFrames : public ::testing::Test {
 protected:
  // The lists and places under test are taken per owner, so a fresh owner keeps frames of other
  // owners out of the counts. The owner itself is never shown.
  void SetUp() override {
    gOwner =
        CreateWindowExA(0, "STATIC", "owner", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  }
  // Runs after the test's body, when its local Frames object has already destroyed the frames.
  void TearDown() override {
    DestroyWindow(gOwner);
    gOwner = nullptr;
  }
};

// Answers of a view control for the frame's questions, put in front of a frame's control
// (its other messages still reach the control).
struct ViewAnswers {
  // Fixed point with 16 fraction bits: 0x10000 is a factor of 1, 0x18000 is 1.5.
  LRESULT zoom = 0x10000;
  LRESULT bits = 0;  // IVM_GETIMAGESIZE: 0 = no picture
  LRESULT tool = IVTOOL_HAND;
  // An empty rectangle stands for no selection and makes IVM_GETSELECTION answer 0.
  RECT selection{};
  // While this is empty, IVM_GETIMAGEINFO answers 0 but still fills in the two positions below.
  std::string name;
  // Counted from 0, shown from 1: the title writes No=2 for 1 and no number for 0.
  int imageIndex = 0;
  int listPosition = 0;
  std::vector<WPARAM> filters;  // IVM_SETFILTER codes received
  std::vector<int> commands;    // WM_COMMAND ids received
  LRESULT enabled = 1;          // IVM_GETCOMMANDSTATE
  WNDPROC original = nullptr;
};
// A window procedure gets no pointer of its own, so the answers are reached through this global.
// Only one AnsweredView may therefore exist at a time.
ViewAnswers* gAnswers = nullptr;

// Answers the questions from gAnswers, records the commands and filter codes, and leaves
// everything else to the control's former procedure. gAnswers must be set for as long as a window
// uses it.
LRESULT CALLBACK AnsweringView(HWND view, UINT message, WPARAM wParam, LPARAM lParam) {
  ViewAnswers& a = *gAnswers;
  switch (message) {
    case IVM_GETZOOM:  // both factors through lParam, as the control answers
      if (!lParam) return 0;
      reinterpret_cast<LONG*>(lParam)[0] = a.zoom;
      reinterpret_cast<LONG*>(lParam)[1] = a.zoom;
      return 1;
    case IVM_GETIMAGESIZE:
      return a.bits;
    case IVM_GETTOOL:
      return a.tool;
    case IVM_GETCOMMANDSTATE:
      return a.enabled;
    // Swallowed after recording, so the real control never carries the command out and a test sees
    // just what the frame sent on.
    case WM_COMMAND:
      a.commands.push_back(LOWORD(wParam));
      return 0;
    case IVM_GETSELECTION:
      if (lParam) *(RECT*)lParam = a.selection;
      return !IsRectEmpty(&a.selection);
    case IVM_SETFILTER:
      a.filters.push_back(wParam);
      return 1;
    // Asked in two steps: without a record or a name buffer the answer is the size needed with the
    // terminator, 14 for the 13 characters of C:\pics\a.gif. With a buffer, the low word of wParam
    // is its size including the terminator.
    case IVM_GETIMAGEINFO: {
      auto* info = (ViewImageInfo*)lParam;
      if (info != nullptr) {
        // Written before the name is looked at, so a test may set a position alone; the multi
        // viewer test does so.
        info->imageIndex = a.imageIndex;
        info->listPosition = a.listPosition;
      }
      if (a.name.empty()) return 0;
      if (info == nullptr || info->fileName == nullptr) return (LRESULT)a.name.size() + 1;
      const size_t n = std::min<size_t>(LOWORD(wParam) - 1, a.name.size());
      memcpy(info->fileName, a.name.data(), n);
      info->fileName[n] = 0;
      return (LRESULT)n + 1;
    }
  }
  // Goes through CallWindowProcA because the value from SetWindowLongPtrA may be a handle to a
  // procedure and not an address that can be called.
  return CallWindowProcA(a.original, view, message, wParam, lParam);
}

// Puts the answers in front of the frame's view control for the life of the object.
struct AnsweredView {
  ViewAnswers answers;
  HWND view;
  explicit AnsweredView(HWND frame) : view((HWND)SendMessageA(frame, IVM_GETVIEWWND, 0, 0)) {
    // Set before the procedure is exchanged, as AnsweringView reads it on each message. The
    // destructor goes the other way round: procedure first, pointer last.
    gAnswers = &answers;
    answers.original = (WNDPROC)SetWindowLongPtrA(view, GWLP_WNDPROC, (LONG_PTR)&AnsweringView);
  }
  // Tests declare this object after their Frames, so it is destroyed first and the control has its
  // own procedure back before its frame goes. The IsWindow question covers a control that went
  // earlier.
  ~AnsweredView() {
    if (IsWindow(view)) SetWindowLongPtrA(view, GWLP_WNDPROC, (LONG_PTR)answers.original);
    gAnswers = nullptr;
  }
};

// Text parameters are read in two ways: a null buffer asks for the size with terminator, a buffer
// gets the text. The values outlive the test's frames, so the last calls set them back for the
// tests that follow.
TEST_F(ViewerFrames, SystemParameters) {
  char buffer[300];
  EXPECT_EQ(kqImageView_SetSystemParameters(VIEWPARAM_INSTALLPATH, 0, "C:\\Install"), 1);
  // C:\Install has 10 characters, and the terminator makes 11.
  EXPECT_EQ(kqImageView_GetSystemParameters(VIEWPARAM_INSTALLPATH, 0, nullptr), 11);
  strcpy(buffer, "xyz");
  // A buffer that is too small gets an empty text, not a shortened one: 5 bytes for the 11 needed
  // overwrite "xyz" with "".
  EXPECT_EQ(kqImageView_GetSystemParameters(VIEWPARAM_INSTALLPATH, 5, buffer), 0);
  EXPECT_STREQ(buffer, "");
  EXPECT_EQ(kqImageView_GetSystemParameters(VIEWPARAM_INSTALLPATH, 11, buffer), 11);
  EXPECT_STREQ(buffer, "C:\\Install");
  // An empty text counts 1, its terminator.
  EXPECT_EQ(kqImageView_GetSystemParameters(VIEWPARAM_PLUGINPATH, sizeof buffer, buffer), 1);
  // 3 names no parameter, so setting and reading it both answer 0.
  EXPECT_EQ(kqImageView_SetSystemParameters(3, 1, "x"), 0);
  EXPECT_EQ(kqImageView_GetSystemParameters(3, sizeof buffer, buffer), 0);
  EXPECT_EQ(kqImageView_SetSystemParameters(VIEWPARAM_SPLASHFILE, 0, nullptr), 0);
  // 260 characters fit; 261 are refused and the old text stays.
  const std::string longest(260, 'a'), tooLong(261, 'b');
  EXPECT_EQ(kqImageView_SetSystemParameters(VIEWPARAM_SPLASHFILE, 0, longest.c_str()), 1);
  EXPECT_EQ(kqImageView_SetSystemParameters(VIEWPARAM_SPLASHFILE, 0, tooLong.c_str()), 0);
  // 261 is the 260 characters of `longest` with the terminator, which shows that the refused text
  // did not replace it.
  EXPECT_EQ(kqImageView_GetSystemParameters(VIEWPARAM_SPLASHFILE, 0, nullptr), 261);
  // This parameter is a number: it is given in the size argument and comes back as the result,
  // with no buffer involved.
  EXPECT_EQ(kqImageView_SetSystemParameters(VIEWPARAM_SPLASHENABLED, 1, nullptr), 1);
  EXPECT_EQ(kqImageView_GetSystemParameters(VIEWPARAM_SPLASHENABLED, 0, nullptr), 1);
  kqImageView_SetSystemParameters(VIEWPARAM_SPLASHENABLED, 0, nullptr);
  kqImageView_SetSystemParameters(VIEWPARAM_SPLASHFILE, 0, "");
  kqImageView_SetSystemParameters(VIEWPARAM_INSTALLPATH, 0, "");
}

// The first three frames get their kind from the function that makes them. The last two come from
// CreateWindowExA without a creation record, and their kind follows from the lowest style bit:
// clear for IPIWND_VIEWER, set for IPIWND_MULTIVIEWER.
TEST_F(ViewerFrames, KindsByCreatorClassAndStyle) {
  Frames f;
  const UINT isWindow = RegisterWindowMessageA("IPI_IsWindow");
  struct {
    HWND frame;
    LRESULT kind;
  } cases[] = {
      {f.Add(kqImageViewer(nullptr, Owner(), 1, "a", 0, 0, 400, 300)), IPIWND_VIEWER},
      {f.Add(kqImageMultiViewer(nullptr, Owner(), 1, "b", 0, 0, 400, 300)), IPIWND_MULTIVIEWER},
      {f.Add(kqImageWaterMarkViewer(nullptr, Owner(), 1, "c", 0, 0, 400, 300)),
       IPIWND_WATERMARKVIEWER},
      {f.Add(CreateWindowExA(0, WATERMARKVIEWSDI_CLASS, "d", WS_OVERLAPPEDWINDOW, 0, 0, 400, 300,
                             nullptr, nullptr, nullptr, nullptr)),
       IPIWND_VIEWER},
      {f.Add(CreateWindowExA(0, WATERMARKVIEWSDI_CLASS, "e", WS_OVERLAPPEDWINDOW | 0x1, 0, 0, 400,
                             300, nullptr, nullptr, nullptr, nullptr)),
       IPIWND_MULTIVIEWER},
  };
  for (const auto& c : cases) {
    // The registered message and IVM_GETKIND must agree on the kind; the title in the output tells
    // which of the five cases failed.
    EXPECT_EQ(SendMessageA(c.frame, isWindow, 0, 0), c.kind) << Title(c.frame);
    EXPECT_EQ(SendMessageA(c.frame, IVM_GETKIND, 0, 0), c.kind);
    HWND view = (HWND)SendMessageA(c.frame, IVM_GETVIEWWND, 0, 0);
    EXPECT_EQ(GetDlgCtrlID(view), 2);
    EXPECT_EQ(GetParent(view), c.frame);
  }
  // The watermark class takes the watermark resources whatever its kind: menu, control, tool.
  HWND bare = cases[3].frame;
  HWND view = (HWND)SendMessageA(bare, IVM_GETVIEWWND, 0, 0);
  // This frame calls itself IPIWND_VIEWER, yet its control is the watermark one: the window class
  // decides the resources, the style only the kind.
  EXPECT_EQ(SendMessageA(view, IVM_GETKIND, 0, 0), CTLKIND_WATERMARK);
  SendMessageA(bare, IVM_UPDATETOOLBAR, 0, 0);  // the first tool is the selection tool
  EXPECT_TRUE(SendMessageA(GetDlgItem(bare, 3), TB_ISBUTTONCHECKED, 20, 0));
  EXPECT_FALSE(SendMessageA(GetDlgItem(bare, 3), TB_ISBUTTONCHECKED, 10, 0));
  EXPECT_EQ(GetMenuItemCount(GetMenu(bare)), 6);
  EXPECT_EQ(GetMenuItemCount(GetMenu(cases[0].frame)), 4);
  EXPECT_EQ(GetMenuItemCount(GetMenu(cases[1].frame)), 3);
  // Only single and watermark viewers have the filter combo.
  EXPECT_NE(GetDlgItem(GetDlgItem(cases[0].frame, 3), 100), nullptr);
  EXPECT_EQ(GetDlgItem(GetDlgItem(cases[1].frame, 3), 100), nullptr);
}

// The owner's three frames differ in kind and one is minimised, so each combination of flags gives
// a count or an order that another one would not.
TEST_F(ViewerFrames, WindowListSelectsByOwnerKindAndState) {
  Frames f;
  HWND a = f.Add(kqImageViewer(nullptr, Owner(), 1, "a", 0, 0, 400, 300));
  HWND b = f.Add(kqImageMultiViewer(nullptr, Owner(), 1, "b", 0, 0, 400, 300));
  HWND c = f.Add(kqImageWaterMarkViewer(nullptr, Owner(), 1, "c", 0, 0, 400, 300));
  // Has no owner, so it must stay out of all the lists below; if it slipped in, the first count
  // would be 4.
  f.Add(kqImageViewer(nullptr, nullptr, 1, "other owner", 0, 0, 400, 300));
  for (HWND w : {a, b, c}) ShowWindow(w, SW_SHOWNORMAL);
  ShowWindow(b, SW_MINIMIZE);
  HWND list[8] = {};
  // Without flags the list takes all kinds and minimised frames too: a, b and c.
  EXPECT_EQ(kqImageViewer_GetWindowList(Owner(), 0, 8, list), 3);
  EXPECT_EQ(list[0], a);
  EXPECT_EQ(list[2], c);
  EXPECT_EQ(kqImageViewer_GetWindowList(Owner(), 0x100, 8, list), 2);  // all kinds, no icons
  EXPECT_EQ(list[0], a);
  EXPECT_EQ(list[1], c);
  // b is counted although it is minimised, because 0x100 is not among the flags.
  EXPECT_EQ(kqImageViewer_GetWindowList(Owner(), VIEWLIST_MULTI | VIEWLIST_WATERMARK, 8, list), 2);
  // A value that is no real handle, so a write into the array would show.
  HWND untouched = (HWND)1;
  EXPECT_EQ(kqImageViewer_GetWindowList(Owner(), 0, 0, &untouched), 3);  // counts only
  EXPECT_EQ(untouched, (HWND)1);
  // Room for two but no array is refused with 0, unlike room for none, which asks for the count.
  EXPECT_EQ(kqImageViewer_GetWindowList(Owner(), 0, 2, nullptr), 0);
  SetForegroundWindow(c);
  SetWindowPos(c, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  // Three frames match but there is room for one, so the answer is the number stored and the
  // topmost frame is the one kept.
  EXPECT_EQ(kqImageViewer_GetWindowList(Owner(), VIEWLIST_TOPDOWN, 1, list), 1);
  EXPECT_EQ(list[0], c);
  EXPECT_EQ(kqImageViewer_GetWindowList(
                Owner(), VIEWLIST_BOTTOMUP | VIEWLIST_SINGLE | VIEWLIST_WATERMARK, 8, list),
            2);
  EXPECT_EQ(list[1], c);
  // IVM_ENUMVIEWERS asks the same list for the frame's owner.
  EXPECT_EQ(SendMessageA(a, IVM_ENUMVIEWERS, 0x00010000, 0), 2);
  // The kind goes into the top byte of wParam. The minimised b is found here.
  EXPECT_EQ(SendMessageA(a, IVM_ENUMVIEWERS, (WPARAM)VIEWKIND_MULTI << 24, (LPARAM)list), 1);
  EXPECT_EQ(list[0], b);
}

// The next frame takes the size of the topmost frame that is not minimised and is moved right and
// down by one step. Without such a frame of the asked kind the answer is 0.
TEST_F(ViewerFrames, NewRectFollowsTheTopmostFrameWithinTheMaximisedArea) {
  Frames f;
  RECT r{};
  HWND a = f.Add(kqImageViewer(nullptr, Owner(), 1, "a", 100, 50, 400, 300));
  ShowWindow(a, SW_SHOWMINIMIZED);
  EXPECT_EQ(kqImageViewer_GetNewRect(Owner(), 0, &r), 0);  // only a minimised frame
  EXPECT_EQ(kqImageViewer_GetNewRect(Owner(), 0, nullptr), 0);
  ShowWindow(a, SW_RESTORE);
  ASSERT_EQ(kqImageViewer_GetNewRect(Owner(), VIEWKIND_SINGLE, &r), 1);
  // The step to the right also uses the caption's height, with the frame's width added. With a
  // caption of 20 and a frame of 4 it is 24, and a left edge of 100 becomes 124.
  const int dx = GetSystemMetrics(SM_CYCAPTION) + GetSystemMetrics(SM_CXFRAME);
  const int dy = GetSystemMetrics(SM_CYCAPTION) + GetSystemMetrics(SM_CYFRAME);
  EXPECT_EQ(r.left, 100 + dx);
  EXPECT_EQ(r.top, 50 + dy);
  EXPECT_EQ(r.right - r.left, 400);
  EXPECT_EQ(r.bottom - r.top, 300);
  EXPECT_EQ(kqImageViewer_GetNewRect(Owner(), VIEWKIND_MULTI, &r), 0);
  // A frame whose right edge lies 10 pixels inside the maximised width.
  const int maxW = GetSystemMetrics(SM_CXMAXIMIZED);
  // The frame now ends at maxW - 10, and a full step to the right would pass the edge. The new
  // place is pushed back to end at maxW with its width kept, so its left edge is maxW - 400.
  MoveWindow(a, maxW - 410, 50, 400, 300, FALSE);
  ASSERT_EQ(kqImageViewer_GetNewRect(Owner(), 0, &r), 1);
  EXPECT_EQ(r.right, maxW);
  EXPECT_EQ(r.right - r.left, 400);
}

// Arranging divides the maximised area among the frames of the kind that got the command. The
// screen is set to a size with remainders, so that the rounding is tested as well.
TEST_F(ViewerFrames, ArrangesFramesOfItsKind) {
  PfSetScreen(1016, 732, 24, FALSE);  // maximised area 1024 x 740
  ASSERT_EQ(GetSystemMetrics(SM_CXMAXIMIZED), 1024);
  ASSERT_EQ(GetSystemMetrics(SM_CYMAXIMIZED), 740);
  Frames f;
  HWND w[3];
  // Each frame is shown in turn and lands on top of the ones before it; the places expected below
  // depend on this order.
  for (int i = 0; i < 3; ++i) {
    w[i] = f.Add(kqImageViewer(nullptr, Owner(), 1, "f", 10 * i, 10 * i, 300, 200));
    ShowWindow(w[i], SW_SHOWNORMAL);
  }
  HWND multi = f.Add(kqImageMultiViewer(nullptr, Owner(), 1, "m", 5, 5, 300, 200));
  ShowWindow(multi, SW_SHOWNORMAL);
  // Bottom-up z-order: w[0] is the bottom-most single viewer.
  auto rect = [](HWND h) {
    RECT r;
    GetWindowRect(h, &r);
    return r;
  };
  SendMessageA(w[0], WM_COMMAND, 37, 0);  // stack
  for (int i = 0; i < 3; ++i) {
    RECT r = rect(w[i]);
    // 740 / 3 gives 246, and the topmost frame comes first: w[2] at 0, w[1] at 246, w[0] at 492.
    // The 2 rows left over stay free.
    EXPECT_EQ(r.top, (2 - i) * 246) << i;
    EXPECT_EQ(r.bottom - r.top, 246);
    EXPECT_EQ(r.right - r.left, 1024);
  }
  EXPECT_EQ(rect(multi).left, 5);         // another kind stays
  SendMessageA(w[0], WM_COMMAND, 38, 0);  // side by side
  for (int i = 0; i < 3; ++i) {
    RECT r = rect(w[i]);
    // 1024 / 3 gives 341, so w[2] starts at 0, w[1] at 341 and w[0] at 682, with one column left
    // over.
    EXPECT_EQ(r.left, (2 - i) * 341) << i;
    EXPECT_EQ(r.right - r.left, 341);
    EXPECT_EQ(r.bottom - r.top, 740);
  }
  SendMessageA(w[0], WM_COMMAND, 36, 0);  // cascade
  const int dx = GetSystemMetrics(SM_CYCAPTION) + GetSystemMetrics(SM_CXFRAME);
  for (int i = 0; i < 3; ++i) {
    RECT r = rect(w[i]);
    // Here the order is the reverse of the two arrangements before: the bottom-most frame w[0]
    // takes the corner. Each is 716 x 592, from 70 and 80 percent cut to whole pixels.
    EXPECT_EQ(r.left, i * dx) << i;
    EXPECT_EQ(r.right - r.left, 1024 * 70 / 100);
    EXPECT_EQ(r.bottom - r.top, 740 * 80 / 100);
  }
  // The first ends on top, the others behind it in turn.
  HWND list[4];
  ASSERT_EQ(kqImageViewer_GetWindowList(Owner(), VIEWLIST_TOPDOWN | VIEWLIST_SINGLE, 4, list), 3);
  EXPECT_EQ(list[0], w[0]);
  EXPECT_EQ(list[1], w[1]);
  EXPECT_EQ(list[2], w[2]);
  // Minimise all, restore all.
  SendMessageA(w[0], WM_COMMAND, 39, 0);
  for (HWND h : w) EXPECT_TRUE(IsIconic(h));
  EXPECT_FALSE(IsIconic(multi));
  SendMessageA(w[0], WM_COMMAND, 40, 0);
  for (HWND h : w) EXPECT_FALSE(IsIconic(h));
  // The screen size belongs to the whole process, so it is set back for later tests.
  PfSetScreen(1024, 768, 24, FALSE);
}

// The step starts at the frame that gets the command, whichever is in front: the first command
// goes to w[1] while w[2] lies on top.
TEST_F(ViewerFrames, StepsForwardAndBackwardThroughItsKind) {
  Frames f;
  HWND w[3];
  for (auto& h : w) {
    h = f.Add(kqImageViewer(nullptr, Owner(), 1, "f", 0, 0, 300, 200));
    ShowWindow(h, SW_SHOWNORMAL);
  }
  // Bottom-up: w[0], w[1], w[2]. Forward from w[1] reaches w[2].
  SendMessageA(w[1], WM_COMMAND, 41, 0);
  EXPECT_EQ(GetForegroundWindow(), w[2]);
  // Backward from w[2] (now bottom-up w[0], w[1], w[2]) reaches w[1] and sends w[2] down.
  SendMessageA(w[2], WM_COMMAND, 42, 0);
  EXPECT_EQ(GetForegroundWindow(), w[1]);
  HWND list[3];
  ASSERT_EQ(kqImageViewer_GetWindowList(Owner(), VIEWLIST_BOTTOMUP, 3, list), 3);
  EXPECT_EQ(list[0], w[2]);
}

// The title is made of the picture's part and the frame's own text behind it. Reading either
// follows one pattern: without a buffer the size with terminator, with a buffer the number of
// bytes copied without it.
TEST_F(ViewerFrames, TitleStatusAndNames) {
  Frames f;
  HWND frame = f.Add(kqImageViewer(nullptr, Owner(), 1, "名前", 0, 0, 600, 400));
  EXPECT_EQ(Title(frame), "未設定名前");
  char buffer[8];
  // The two characters take two bytes each, and the terminator makes 5.
  EXPECT_EQ(SendMessageA(frame, IVM_GETFILENAME, 0, 0), 5);
  EXPECT_EQ(SendMessageA(frame, IVM_SETFILENAME, 0, (LPARAM) "abcdef"), 1);
  // A size of 4 leaves room for 3 characters and the terminator.
  EXPECT_EQ(SendMessageA(frame, IVM_GETFILENAME, 4, (LPARAM)buffer), 3);
  EXPECT_STREQ(buffer, "abc");
  // A double-byte character is never cut in half.
  SendMessageA(frame, IVM_SETFILENAME, 0, (LPARAM) "a名");
  // A size of 3 leaves 2 bytes for text: "a" and the first half of the next character. The half is
  // dropped, so only 1 byte is copied.
  EXPECT_EQ(SendMessageA(frame, IVM_GETFILENAME, 3, (LPARAM)buffer), 1);
  EXPECT_STREQ(buffer, "a");
  SendMessageA(frame, IVM_SETFILENAME, 0, 0);
  EXPECT_EQ(Title(frame), "未設定");

  AnsweredView view(frame);
  view.answers.name = "C:\\pics\\a.gif";
  view.answers.bits = 24;
  view.answers.imageIndex = 1;
  // AnsweringView does not handle this message, so the real control keeps the mark that the title
  // reads.
  SendMessageA(view.view, IVM_SETMODIFIED, 1, 0);
  // Setting the text also rebuilds the title, which picks up the changed answers.
  SendMessageA(frame, IVM_SETFILENAME, 0, (LPARAM) "名前");
  EXPECT_EQ(Title(frame), "C:\\pics\\a.gif(24ﾋﾞｯﾄ,No=2) (更新)名前");
  EXPECT_EQ(SendMessageA(frame, IVM_UPDATETITLE, 300, 0),
            (LRESULT)strlen("C:\\pics\\a.gif(24ﾋﾞｯﾄ,No=2) (更新)") + 1);
  EXPECT_EQ(SendMessageA(frame, IVM_UPDATETITLE, 5, (LPARAM)buffer), 4);
  EXPECT_STREQ(buffer, "C:\\p");
  SendMessageA(view.view, IVM_SETMODIFIED, 0, 0);
  view.answers.imageIndex = 0;  // the first image shows no number
  SendMessageA(frame, IVM_SETFILENAME, 0, 0);
  EXPECT_EQ(Title(frame), "C:\\pics\\a.gif(24ﾋﾞｯﾄ)");

  view.answers.bits = 0;
  // 2000 asks for the idle text, which the frame chooses by state: no picture at first, then, with
  // a picture, the hint for the selection tool.
  EXPECT_EQ(SendMessageA(frame, IVM_UPDATESTATUS, 2000, 0), 1);
  EXPECT_EQ(StatusPart(frame, 0), "ﾃﾞｰﾀが設定されていません");
  EXPECT_EQ(StatusPart(frame, 2), "倍率: 1");
  EXPECT_EQ(StatusPart(frame, 4), "選択: (0,0)");
  view.answers.bits = 8;
  view.answers.tool = IVTOOL_SELECT;
  view.answers.zoom = 0x18000;
  // The status shows the size and not the corners: 110 - 10 = 100 and 70 - 20 = 50.
  view.answers.selection = RECT{10, 20, 110, 70};
  SendMessageA(frame, IVM_UPDATESTATUS, 2000, 0);
  EXPECT_EQ(StatusPart(frame, 0), "ﾏｳｽﾄﾞﾗｯｸﾞで領域を選択できます");
  EXPECT_EQ(StatusPart(frame, 2), "倍率: 1.5");
  EXPECT_EQ(StatusPart(frame, 4), "選択: (100,50)");
  // Help texts are numbered 2000 + command, so this is the one for command 36, cascade.
  EXPECT_EQ(SendMessageA(frame, IVM_UPDATESTATUS, 2036, 0), 1);
  EXPECT_EQ(StatusPart(frame, 0), "ｳｨﾝﾄﾞｳを重ねて表示します");
  EXPECT_EQ(SendMessageA(frame, IVM_UPDATESTATUS, 7777, 0), 0);  // no such text

  // The cursor position goes to part 3 and on to the frame's parent (none here).
  struct {
    NMHDR hdr;
    int x, y;
  } pos{{view.view, 2, IVN_CURSORPOS}, 12, 34};
  SendMessageA(frame, WM_NOTIFY, 2, (LPARAM)&pos);
  EXPECT_EQ(StatusPart(frame, 3), "X=12,Y=34");
  // A tooltip shown for a toolbar button shows the command's help text; hidden, the idle text.
  NMHDR tip{nullptr, 36, TTN_SHOW};
  // The notification comes from the toolbar (id 3), and idFrom holds the button's command, 36.
  SendMessageA(frame, WM_NOTIFY, 3, (LPARAM)&tip);
  EXPECT_EQ(StatusPart(frame, 0), "ｳｨﾝﾄﾞｳを重ねて表示します");
  tip.code = TTN_POP;
  SendMessageA(frame, WM_NOTIFY, 3, (LPARAM)&tip);
  EXPECT_EQ(StatusPart(frame, 0), "ﾏｳｽﾄﾞﾗｯｸﾞで領域を選択できます");
  // While an operation's progress runs, the idle text stays away.
  struct {
    int state, current, total;
  } progress{0, 0, 10};
  const UINT ipi = RegisterWindowMessageA("IPI_Progress");
  // The low word is the operation and the high word the id of the reporting control; 2 is the view
  // control. State 0 begins the operation.
  SendMessageA(frame, ipi, MAKEWPARAM(7, 2), (LPARAM)&progress);
  SendMessageA(frame, IVM_UPDATESTATUS, 2036, 0);
  // The answer is 0 and the help text set just before stays.
  EXPECT_EQ(SendMessageA(frame, IVM_UPDATESTATUS, 2000, 0), 0);
  EXPECT_EQ(StatusPart(frame, 0), "ｳｨﾝﾄﾞｳを重ねて表示します");
  SendMessageA(frame, ipi, MAKEWPARAM(7, 5), (LPARAM)&progress);  // another control: ignored
  // State 2 ends the operation, and the frame puts the idle text back by itself.
  progress.state = 2;
  SendMessageA(frame, ipi, MAKEWPARAM(7, 2), (LPARAM)&progress);
  EXPECT_EQ(StatusPart(frame, 0), "ﾏｳｽﾄﾞﾗｯｸﾞで領域を選択できます");
}

// The position is counted from 0, so 4 is shown as 5. The picture has no name here, and the
// position must be shown all the same.
TEST_F(ViewerFrames, MultiViewerShowsTheListPosition) {
  Frames f;
  HWND frame = f.Add(kqImageMultiViewer(nullptr, Owner(), 1, "m", 0, 0, 600, 400));
  AnsweredView view(frame);
  view.answers.listPosition = 4;
  SendMessageA(frame, IVM_UPDATESTATUS, 2000, 0);
  EXPECT_EQ(StatusPart(frame, 1), "番号: 5");
}

TEST_F(ViewerFrames, PreviewTitleNamesFormatAndAlgorithm) {
  Frames f;
  HWND slot = nullptr;
  // The record carries the address of `slot`, through which the frame can reach the caller's
  // handle.
  ViewerCreateParam param{VIEWERCREATEPARAM_SIZE, nullptr, 0, IPIWND_WATERMARKPREVIEW, &slot};
  slot = f.Add(CreateWindowExA(0, WATERMARKVIEWSDI_CLASS, "", WS_OVERLAPPEDWINDOW, 0, 0, 400, 300,
                               nullptr, nullptr, nullptr, &param));
  // A copy is kept because `slot` is cleared when the frame goes, and the handle is still needed
  // for the calls below.
  HWND frame = slot;
  EXPECT_EQ(GetDlgItem(frame, 3), nullptr);  // no toolbar
  EXPECT_EQ(GetMenu(frame), nullptr);
  EXPECT_EQ(SendMessageA(frame, IVM_UPDATETITLE, 300, 0), 0);  // a buffer is required
  char text[300];
  EXPECT_GT(SendMessageA(frame, IVM_UPDATETITLE, sizeof text, (LPARAM)text), 0);
  // rfind from position 0 can match only at the start, so this asks whether the title begins with
  // these words.
  EXPECT_EQ(std::string(text).rfind("画像形式: [", 0), 0u) << text;
  // Destroyed here and not left to `f`: the frame writes to `slot` when it goes, and `slot` leaves
  // scope before `f` does.
  DestroyWindow(frame);
  EXPECT_EQ(slot, nullptr);
}

TEST_F(ViewerFrames, FilterComboPostsTheCodeAndCancelRestoresTheRow) {
  Frames f;
  HWND frame = f.Add(kqImageViewer(nullptr, Owner(), 1, "f", 0, 0, 600, 400));
  HWND combo = GetDlgItem(GetDlgItem(frame, 3), 100);
  ASSERT_NE(combo, nullptr);
  EXPECT_EQ(SendMessageA(combo, CB_GETCOUNT, 0, 0), 20);
  // Row 11 stands for code 20, so row numbers and filter codes differ and the code must come from
  // the item data. For row 4 used below both are 4.
  EXPECT_EQ(SendMessageA(combo, CB_GETITEMDATA, 11, 0), 20);
  char row[64] = {};
  SendMessageA(combo, CB_GETLBTEXT, 4, (LPARAM)row);
  EXPECT_STREQ(row, "ｾﾋﾟｱ");
  AnsweredView view(frame);
  SendMessageA(combo, CB_SETCURSEL, 4, 0);
  SendMessageA(frame, WM_COMMAND, MAKEWPARAM(100, CBN_SELENDOK), (LPARAM)combo);
  EXPECT_TRUE(view.answers.filters.empty());  // posted, not sent
  pftest::Pump();
  EXPECT_EQ(view.answers.filters, std::vector<WPARAM>{4});
  // Row 7 is chosen but never confirmed, so cancelling returns to row 4, the last one confirmed,
  // and no code is expected for it.
  SendMessageA(combo, CB_SETCURSEL, 7, 0);
  SendMessageA(frame, WM_COMMAND, MAKEWPARAM(100, CBN_SELENDCANCEL), (LPARAM)combo);
  EXPECT_EQ(SendMessageA(combo, CB_GETCURSEL, 0, 0), 4);
}

// Drives the toolbar with real mouse input, so the way from the click through the frame to the
// control is covered. The frame has to be visible for the clicks to hit it.
TEST_F(ViewerFrames, ToolbarClicksReachTheViewControl) {
  Frames f;
  HWND frame = f.Add(kqImageViewer(nullptr, Owner(), 1, "f", 0, 0, 700, 400));
  ShowWindow(frame, SW_SHOWNORMAL);
  UpdateWindow(frame);
  AnsweredView view(frame);
  HWND toolbar = GetDlgItem(frame, 3);
  // IVM_UPDATETOOLBAR asks the control for each command's state, so changing this answer and
  // updating again switches the buttons.
  view.answers.enabled = 0;  // a disabled button sends nothing
  SendMessageA(frame, IVM_UPDATETOOLBAR, 0, 0);
  EXPECT_FALSE(SendMessageA(toolbar, TB_ISBUTTONENABLED, 14, 0));
  view.answers.enabled = 1;
  SendMessageA(frame, IVM_UPDATETOOLBAR, 0, 0);
  const int count = (int)SendMessageA(toolbar, TB_BUTTONCOUNT, 0, 0);
  std::vector<int> clicked;
  for (int i = 0; i < count; ++i) {
    TBBUTTON b{};
    SendMessageA(toolbar, TB_GETBUTTON, i, (LPARAM)&b);
    // Only the four buttons with commands 14 to 17 are clicked.
    if (b.idCommand < 14 || b.idCommand > 17) continue;
    RECT r;
    // The rectangle is in the toolbar's client coordinates, while the mouse is moved in screen
    // coordinates; the button's centre is converted in between.
    SendMessageA(toolbar, TB_GETITEMRECT, i, (LPARAM)&r);
    POINT p{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    ClientToScreen(toolbar, &p);
    PfInjectMouseMove(p.x, p.y, 0);
    PfInjectMouseButton(VK_LBUTTON, TRUE, 0);
    PfInjectMouseButton(VK_LBUTTON, FALSE, 0);
    // Taken after the injection, which relies on the click being handled only once messages are
    // pumped.
    const size_t before = view.answers.commands.size();
    EXPECT_TRUE(
        pftest::PumpMessagesUntil([&] { return view.answers.commands.size() > before; }));
    clicked.push_back(b.idCommand);
  }
  EXPECT_EQ(clicked, (std::vector<int>{14, 15, 16, 17}));
  // Comparing the whole list also shows that each click sent exactly one command.
  EXPECT_EQ(view.answers.commands, clicked);
}

// The menu's tail is rebuilt whenever it opens. Its items are numbered from 151 in z-order from
// the top, so the same id can mean another frame the next time.
TEST_F(ViewerFrames, WindowMenuListsTheFramesOfItsKind) {
  Frames f;
  HWND a = f.Add(kqImageViewer(nullptr, Owner(), 1, "first", 0, 0, 300, 200));
  HWND b = f.Add(kqImageViewer(nullptr, Owner(), 1, "second", 0, 0, 300, 200));
  f.Add(kqImageMultiViewer(nullptr, Owner(), 1, "multi", 0, 0, 300, 200));
  for (HWND w : f.list) ShowWindow(w, SW_SHOWNORMAL);
  SetWindowPos(b, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  HMENU popup = GetSubMenu(GetMenu(a), 3);
  // Sent by hand in place of opening the menu; this is where the frame fills in the list.
  SendMessageA(a, WM_INITMENUPOPUP, (WPARAM)popup, 3);
  const int count = GetMenuItemCount(popup);
  ASSERT_EQ(count, 6 + 3);  // five items and a separator, a separator and two frames
  char text[300];
  GetMenuStringA(popup, 151, text, sizeof text, MF_BYCOMMAND);
  EXPECT_STREQ(text, ("&1 " + Title(b)).c_str());
  GetMenuStringA(popup, 152, text, sizeof text, MF_BYCOMMAND);
  EXPECT_STREQ(text, ("&2 " + Title(a)).c_str());
  // The check mark goes to the frame that owns the menu, not to the topmost one.
  EXPECT_TRUE(GetMenuState(popup, 152, MF_BYCOMMAND) & MF_CHECKED);
  EXPECT_FALSE(GetMenuState(popup, 151, MF_BYCOMMAND) & MF_CHECKED);
  // One frame fewer: the extra item goes; choosing an item brings that frame up.
  DestroyWindow(b);
  SendMessageA(a, WM_INITMENUPOPUP, (WPARAM)popup, 3);
  // 8 and not more: the old entries are taken out before the new ones go in.
  EXPECT_EQ(GetMenuItemCount(popup), 6 + 2);
  ShowWindow(a, SW_MINIMIZE);
  // With b gone, 151 now means a, which is restored from its minimised state and brought to the
  // front.
  SendMessageA(a, WM_COMMAND, 151, 0);
  EXPECT_FALSE(IsIconic(a));
  EXPECT_EQ(GetForegroundWindow(), a);
}

LRESULT gExecuted = 0;
// Returns the id and also records it, so a test can tell a call that was made from one that was
// not.
LRESULT ExecutePlugIn(PlugInMenuHost*, HWND, int id) { return gExecuted = id; }

TEST_F(ViewerFrames, PlugInCommandsAndTheirState) {
  Frames f;
  HWND frame = f.Add(kqImageViewer(nullptr, Owner(), 1, "f", 0, 0, 600, 400));
  HMENU menu = CreatePopupMenu();
  AppendMenuA(menu, MF_STRING, 10000, "plug-in");
  // Without any plug-in entry the answer is 0, and the item in the menu passed along is greyed.
  EXPECT_EQ(SendMessageA(frame, IVM_GETCOMMANDSTATE, 10000, (LPARAM)menu), 0);
  EXPECT_TRUE(GetMenuState(menu, 10000, MF_BYCOMMAND) & MF_GRAYED);
  DestroyMenu(menu);
  frame::FrameGlobals& g = frame::Globals();
  // Entries are numbered from 10000, so a count of 4 makes 10003 the last valid command and 10004
  // the first beyond.
  g.host.count = 4;
  g.plugExecute = ExecutePlugIn;
  EXPECT_EQ(SendMessageA(frame, WM_COMMAND, 10003, 0), 10003);
  gExecuted = 0;
  SendMessageA(frame, WM_COMMAND, 10004, 0);  // beyond the entries: on to the control
  EXPECT_EQ(gExecuted, 0);
  // The globals are shared by all frames, so they are put back for later tests.
  g.host.count = 0;
  g.plugExecute = nullptr;
}

}  // namespace

// Gives the sweep test the id of a process that has already ended.
PF_CHILD(exit_at_once) { return 0; }

namespace {

// Making the first frame clears left-over files from the temporary directory; destroying the last
// one writes its place to the ini file. The order of creating and destroying below decides which
// frame counts as first and last.
TEST_F(ViewerFrames, FirstFrameSweepsStoreFilesAndLastSavesItsPlace) {
  char temp[MAX_PATH];
  GetTempPathA(sizeof temp, temp);
  const std::string stale = std::string(temp) + "THVF00D.TMP";
  HANDLE h = CreateFileA(stale.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  CloseHandle(h);
  // A scratch file of a writer that is gone goes too; one a process that runs keeps (this one,
  // made by GetTempFileNameA) and a file of another program stay.
  auto gone = pftest::ChildProcess::Start("exit_at_once");
  // The writer's process id is part of the name: id 1234 would give .design.ini.1234-1.tmp~.
  const std::string scratch =
      std::string(temp) + ".design.ini." + std::to_string(gone.pid()) + "-1.tmp~";
  // Waits until the child has ended, or the file would still seem to belong to a running process
  // and be kept.
  ASSERT_EQ(gone.Wait(), 0);
  char kept[MAX_PATH];
  ASSERT_NE(GetTempFileNameA(temp, "THV", 0, kept), 0u);
  const std::string running = kept;
  const std::string foreign = std::string(temp) + "THVnotes.tmp";
  for (const std::string& name : {scratch, running, foreign}) {
    h = CreateFileA(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE) << name;
    CloseHandle(h);
  }
  const std::string ini = std::string(temp) + "frame_test_viewer.ini";
  // Removes what an earlier run may have left, so the values read at the end come from this one.
  DeleteFileA(ini.c_str());
  IPI_SetIniFile(ini.c_str());
  HWND first = kqImageViewer(nullptr, Owner(), 1, "f", 30, 40, 500, 350);
  EXPECT_EQ(GetFileAttributesA(stale.c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetFileAttributesA(scratch.c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_NE(GetFileAttributesA(running.c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_NE(GetFileAttributesA(foreign.c_str()), INVALID_FILE_ATTRIBUTES);
  DeleteFileA(running.c_str());
  DeleteFileA(foreign.c_str());
  // Made anew, so that its survival shows that the second frame does not sweep.
  h = CreateFileA(stale.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  CloseHandle(h);
  HWND second = kqImageViewer(nullptr, Owner(), 1, "g", 0, 0, 300, 200);
  EXPECT_NE(GetFileAttributesA(stale.c_str()), INVALID_FILE_ATTRIBUTES);  // not the first
  DeleteFileA(stale.c_str());
  // Destroyed before `first`, which thereby becomes the last frame and saves its own place, not
  // the 300 x 200 of this one.
  DestroyWindow(second);
  ShowWindow(first, SW_SHOWNORMAL);
  kqImageView_SetSystemParameters(VIEWPARAM_RUNNING, 1, nullptr);
  DestroyWindow(first);
  kqImageView_SetSystemParameters(VIEWPARAM_RUNNING, 0, nullptr);
  MSG msg;
  // With VIEWPARAM_RUNNING set, the last frame's end posts WM_QUIT. Taking it out of the queue
  // also keeps it from ending a later test's message loop.
  EXPECT_TRUE(PeekMessageA(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
  IPI_SetIniFile("");  // none: a null path would leave the case's ini set
  char linux[1024];
  ASSERT_GT(PfToLinuxPath(ini.c_str(), linux, sizeof linux), 0u);
  std::vector<std::optional<std::string>> answers;
  // Python's configparser reads the file independently of the library that wrote it; optionxform
  // is set so that the keys keep their capitals.
  ASSERT_TRUE(suitetest::PythonTable(
      "import configparser\n"
      "def answer(path):\n"
      "    c = configparser.ConfigParser()\n"
      "    c.optionxform = str\n"
      "    c.read(path.decode(), encoding='cp932')\n"
      "    s = c['OVCTLVIEWERPOS']\n"
      "    keys = ('ViewerPos.x', 'ViewerPos.y', 'ViewerPos.cx', 'ViewerPos.cy', 'ViewerShowCmd')\n"
      "    return ' '.join(s[k] for k in keys).encode()\n",
      {linux}, &answers));
  // The place and size given when the frame was made, then 1 for SW_SHOWNORMAL.
  EXPECT_EQ(answers[0].value_or("(unreadable)"), "30 40 500 350 1");
  DeleteFileA(ini.c_str());
}

// Writes the hand-over mapping as the starter does: two names, then 64 KiB without a
// terminator when args[1] is "unterminated". Waits for args[0] (an event) before it ends.
PF_CHILD(write_handover) {
  const DWORD size = 0x10000;
  // The mapping has no file behind it and exists only while a handle or view is open, so this
  // process must live until the reader has finished.
  HANDLE m = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, size,
                                "kqImageViewInitFile");
  if (!m) return 2;
  auto* p = static_cast<char*>(MapViewOfFile(m, FILE_MAP_ALL_ACCESS, 0, 0, 0));
  if (!p) return 3;
  // Without a terminator the reader has to stop at the end of the 64 KiB. In the other case the
  // bytes after the names are zero already, as in any new mapping.
  if (args[1] == "unterminated")
    memset(p, 'x', size);
  else
    strcpy(p, "\"C:\\a dir\\first.bmp\" C:\\second.bmp");
  // The parent creates both events before it starts this process, so failing to open one is an
  // error and not a matter of timing.
  HANDLE ready = OpenEventA(EVENT_MODIFY_STATE, FALSE, (args[0] + "-ready").c_str());
  HANDLE done = OpenEventA(SYNCHRONIZE, FALSE, (args[0] + "-done").c_str());
  if (!ready || !done) return 4;
  SetEvent(ready);
  // The limit keeps the child from staying behind when the parent's test stops early.
  if (WaitForSingleObject(done, 20000) != WAIT_OBJECT_0) return 5;
  size_t zeros = 0;
  // All 65536 bytes must be zero.
  for (DWORD i = 0; i < size; ++i) zeros += p[i] == 0;
  return zeros == size ? 0 : 6;  // the reader zeroed what it read
}

// Records the names that reach IVM_OPENIMAGE of watermark view controls made meanwhile, and
// answers their picture as read (16 x 12): the names are no files.
std::vector<std::string> gOpened;
LRESULT CALLBACK OpenSpy(HWND view, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == IVM_OPENIMAGE && lParam) {
    const auto* info = (const ViewImageInfo*)lParam;
    gOpened.push_back(info->fileName ? info->fileName : "(none)");
  }
  // A size is asked for through wParam. The pretended 24-bit picture lets the frame go on as after
  // a successful read.
  if (message == IVM_GETIMAGESIZE && wParam) {
    *(SIZE*)wParam = SIZE{16, 12};
    return 24;
  }
  return kqImageWaterMarkView(view, message, wParam, lParam);
}

// Runs one hand-over with the child as the starter: wait until the mapping is filled, send command
// 59, look at the new frame, then let the child check the mapping and end. The names opened are
// returned through `opened`.
void HandOverRound(const char* mode, std::vector<std::string>* opened) {
  // The process id and the mode keep the events of parallel runs and of the two rounds apart.
  const std::string name = "handover-" + std::to_string(GetCurrentProcessId()) + mode;
  HANDLE ready = CreateEventA(nullptr, TRUE, FALSE, (name + "-ready").c_str());
  HANDLE done = CreateEventA(nullptr, TRUE, FALSE, (name + "-done").c_str());
  pftest::ChildProcess child = pftest::ChildProcess::Start("write_handover", {name, mode});
  ASSERT_EQ(WaitForSingleObject(ready, 20000), WAIT_OBJECT_0);
  Frames f;
  HWND frame = f.Add(kqImageWaterMarkViewer(nullptr, nullptr, 1, "w", 0, 0, 400, 300));
  HWND view = (HWND)SendMessageA(frame, IVM_GETVIEWWND, 0, 0);
  gOpened.clear();
  // Changing the class affects only windows made afterwards: the existing control keeps its
  // procedure, and the new frame's control gets OpenSpy. The class is restored right after the
  // command, which is sent and so has finished by then.
  const LONG_PTR original = (LONG_PTR)SetClassLongPtrA(view, GCLP_WNDPROC, (LONG_PTR)&OpenSpy);
  SendMessageA(frame, WM_COMMAND, 59, 0);
  SetClassLongPtrA(view, GCLP_WNDPROC, original);
  *opened = gOpened;
  HWND created = (HWND)SendMessageA(frame, IVM_GETNEWVIEWER, 0, 0);
  ASSERT_NE(created, nullptr);
  f.Add(created);
  EXPECT_TRUE(IsWindowVisible(created));
  EXPECT_EQ(GetForegroundWindow(), created);
  // Signalled only after the command has read the mapping, since the child counts the zeros as
  // soon as it wakes.
  SetEvent(done);
  EXPECT_EQ(child.Wait(), 0);
  CloseHandle(ready);
  CloseHandle(done);
}

TEST_F(ViewerFrames, NewWindowFromTheHandOverOpensTheFirstNameAndZeroesTheText) {
  std::vector<std::string> opened;
  HandOverRound("names", &opened);
  // Two names were handed over but only the first is opened, without its quotes and with its blank
  // kept.
  EXPECT_EQ(opened, std::vector<std::string>{"C:\\a dir\\first.bmp"});
  HandOverRound("unterminated", &opened);  // read within the view, the 64 KiB zeroed
  // The whole 64 KiB come through as one name, 65536 characters long.
  EXPECT_EQ(opened, std::vector<std::string>{std::string(0x10000, 'x')});
}

// No child holds the mapping here, so command 59 finds nothing to read. The spy shows that no
// picture was asked for.
TEST_F(ViewerFrames, WithoutAHandOverANewEmptyFrameOpens) {
  Frames f;
  HWND frame = f.Add(kqImageWaterMarkViewer(nullptr, nullptr, 1, "w", 0, 0, 400, 300));
  HWND view = (HWND)SendMessageA(frame, IVM_GETVIEWWND, 0, 0);
  gOpened.clear();
  const LONG_PTR original = (LONG_PTR)SetClassLongPtrA(view, GCLP_WNDPROC, (LONG_PTR)&OpenSpy);
  SendMessageA(frame, WM_COMMAND, 59, 0);
  SetClassLongPtrA(view, GCLP_WNDPROC, original);
  HWND created = f.Add((HWND)SendMessageA(frame, IVM_GETNEWVIEWER, 0, 0));
  EXPECT_TRUE(gOpened.empty());
  // The new frame follows the topmost frame of the owner, one caption and frame further.
  RECT a, b;
  GetWindowRect(frame, &a);
  GetWindowRect(created, &b);
  EXPECT_EQ(b.left - a.left, GetSystemMetrics(SM_CXFRAME) + GetSystemMetrics(SM_CYCAPTION));
  EXPECT_EQ(b.right - b.left, a.right - a.left);
  EXPECT_EQ(SendMessageA(created, IVM_GETKIND, 0, 0), IPIWND_VIEWER);  // no creation record
}

// Split by picdialogs' kqImage_GetFileName (command-line mode), which follows the platform's
// command-line rules (PfSplitArgumentsA): blanks separate, quotes group, backslashes before a
// quote halve and may quote it, "" inside quotes is a quote.
TEST_F(ViewerFrames, HandOverTextIsSplitByTheCommandLineRules) {
  const struct {
    const char* text;
    std::vector<std::string> names;
  } cases[] = {
      {"", {}},
      {"  a.bmp   b.jpg ", {"a.bmp", "b.jpg"}},
      {"\"C:\\My Pictures\\x.png\" y", {"C:\\My Pictures\\x.png", "y"}},
      {"a\\\\\"b c\"", {"a\\b c"}},
      {"\"say \"\"hi\"\"\"", {"say \"hi\""}},
      {"\\\"q", {"\"q"}},
      {"C:\\dir\\", {"C:\\dir\\"}},
      {"\"C:\\表\\a b.bmp\" C:\\表", {"C:\\表\\a b.bmp", "C:\\表"}},
  };
  for (const auto& c : cases) {
    std::string text = c.text;
    // The terminator ends the hand-over text. What follows lies inside the size passed on, but
    // must be neither split nor cleared.
    text.push_back('\0');
    text += "after the terminator";
    std::vector<std::string> names = frame::TakeHandOver(text.data(), text.size());
    EXPECT_EQ(names, c.names) << c.text;
    // The first byte that is not zero must be the one after the terminator: index 1 for the empty
    // text, 4 for the three characters of \"q. A lower index means text was left, a higher one
    // that too much was cleared.
    EXPECT_EQ(text.find_first_not_of('\0'), strlen(c.text) + 1) << c.text;  // only the text
  }
}

// The id of the button that AnswerClose presses, to be set before a box can appear.
UINT_PTR gClosingAnswer = IDNO;
int gBoxes = 0;
void CALLBACK AnswerClose(HWND box, int, void*) {  // kqMessageBox is a dialog
  ++gBoxes;
  // Clicking the button ends the box as a user would, so the modal call returns that button's id.
  SendDlgItemMessageA(box, (int)gClosingAnswer, BM_CLICK, 0, 0);
}

// The same frame is closed in two ways, by WM_CLOSE and by command 4, and both must ask. Answering
// No keeps it open for the second try.
TEST_F(ViewerFrames, ClosingAsksOnlyAboutUnsavedEdits) {
  Frames f;
  HWND frame = f.Add(kqImageViewer(nullptr, Owner(), 1, "f", 0, 0, 400, 300));
  HWND view = (HWND)SendMessageA(frame, IVM_GETVIEWWND, 0, 0);
  SendMessageA(view, IVM_SETMODIFIED, 1, 0);
  PfSetModalHook(AnswerClose, nullptr);
  gClosingAnswer = IDNO;
  gBoxes = 0;
  SendMessageA(frame, WM_CLOSE, 0, 0);
  EXPECT_TRUE(IsWindow(frame));
  gClosingAnswer = IDYES;
  SendMessageA(frame, WM_COMMAND, 4, 0);
  EXPECT_FALSE(IsWindow(frame));
  PfSetModalHook(nullptr, nullptr);
  EXPECT_EQ(gBoxes, 2);
  // Without edits nothing is asked.
  HWND plain = f.Add(kqImageViewer(nullptr, Owner(), 1, "g", 0, 0, 400, 300));
  PfSetModalHook(AnswerClose, nullptr);
  SendMessageA(plain, WM_CLOSE, 0, 0);
  PfSetModalHook(nullptr, nullptr);
  EXPECT_FALSE(IsWindow(plain));
  // Still the 2 from before, so the frame without edits showed no box.
  EXPECT_EQ(gBoxes, 2);
}

TEST_F(ViewerFrames, CloseAllClosesEveryFrameOfItsKindExceptThoseThatRefuse) {
  Frames f;
  HWND w[3];
  for (auto& h : w) h = f.Add(kqImageViewer(nullptr, Owner(), 1, "f", 0, 0, 300, 200));
  HWND multi = f.Add(kqImageMultiViewer(nullptr, Owner(), 1, "m", 0, 0, 300, 200));
  // The mark belongs to the view control, not the frame. Only w[1] has it, so it alone asks, gets
  // No and stays.
  SendMessageA((HWND)SendMessageA(w[1], IVM_GETVIEWWND, 0, 0), IVM_SETMODIFIED, 1, 0);
  PfSetModalHook(AnswerClose, nullptr);
  gClosingAnswer = IDNO;
  SendMessageA(w[0], WM_COMMAND, 5, 0);
  PfSetModalHook(nullptr, nullptr);
  EXPECT_FALSE(IsWindow(w[0]));
  EXPECT_TRUE(IsWindow(w[1]));
  EXPECT_FALSE(IsWindow(w[2]));
  EXPECT_TRUE(IsWindow(multi));
}

}  // namespace

namespace {

// The watermark frames' status part 1 shows the badge (icon 1002) centred in the part: a
// chequer of teal (left half) or silver (right half) and white squares of 6 pixels.
TEST_F(ViewerFrames, WatermarkStatusPartShowsTheBadge) {
  Frames f;
  HWND frame = f.Add(kqImageWaterMarkViewer(nullptr, Owner(), 1, "w", 0, 0, 800, 600));
  ShowWindow(frame, SW_SHOW);
  pftest::Pump();
  HWND status = GetDlgItem(frame, 1);
  RECT part{};
  ASSERT_TRUE(SendMessageA(status, SB_GETRECT, 1, (LPARAM)&part));
  // The badge is 100 wide, so a part of 108 leaves 4 pixels on each side.
  ASSERT_EQ(part.right - part.left, 108);
  InvalidateRect(status, nullptr, TRUE);
  UpdateWindow(status);
  HGLOBAL block = PfCaptureWindow(status, TRUE);
  ASSERT_NE(block, nullptr);
  const auto* dib = (const BYTE*)GlobalLock(block);
  const auto* h = (const BITMAPINFOHEADER*)dib;
  // Rows of a 24-bit DIB are padded to a multiple of 4 bytes: 801 pixels need 2403 bytes and take
  // 2404.
  const int stride = (h->biWidth * 3 + 3) & ~3;
  const int left = part.left + (part.right - part.left - 100) / 2;
  const int top = part.top + (part.bottom - part.top - 18) / 2;
  // The DIB's rows run from the bottom up and its bytes from blue to red. The row is therefore
  // counted from the last one, and the three bytes are put together in reverse.
  auto pixel = [&](int x, int y) {  // badge coordinates, top-down, as 0xRRGGBB
    const BYTE* p = dib + h->biSize + (h->biHeight - 1 - (top + y)) * stride + 3 * (left + x);
    return (p[2] << 16) | (p[1] << 8) | p[0];
  };
  // Squares are 6 wide: x 3 is in column 0, 9 in column 1, 62 in column 10 and 68 in column 11.
  // Column plus row even gives the colour, odd gives white. The two 0x808080 spots lie in the top
  // row and the bottom right corner.
  const struct {
    int x, y, colour;
  } spots[] = {{3, 3, 0x008080},  {9, 3, 0xFFFFFF},  {3, 9, 0xFFFFFF},  {62, 3, 0xC0C0C0},
               {68, 3, 0xFFFFFF}, {62, 9, 0xFFFFFF}, {50, 0, 0x808080}, {99, 17, 0x808080}};
  for (const auto& s : spots) EXPECT_EQ(pixel(s.x, s.y), s.colour) << s.x << "," << s.y;
  GlobalUnlock(block);
  GlobalFree(block);
}

}  // namespace

namespace {

// Every command of the frames and their view control has its help text (2000 + command), and
// the view's running work its text (5000 + operation).
TEST_F(ViewerFrames, CommandsAndRunningWorkHaveTheirStatusTexts) {
  Frames f;
  HWND frame = f.Add(kqImageViewer(nullptr, Owner(), 1, "t", 0, 0, 600, 400));
  std::vector<int> ids = {2001, 2002, 2003, 2021, 2022, 2023, 2035,
                          2060, 2070, 5001, 5002, 5013, 5014, 5015};
  for (int id = 2014; id <= 2019; ++id) ids.push_back(id);
  for (int id = 2026; id <= 2032; ++id) ids.push_back(id);
  for (int id = 2043; id <= 2049; ++id) ids.push_back(id);
  for (int id = 2053; id <= 2058; ++id) ids.push_back(id);
  for (int id : ids) {
    EXPECT_EQ(SendMessageA(frame, IVM_UPDATESTATUS, id, 0), 1) << id;
    EXPECT_NE(StatusPart(frame, 0), "") << id;
  }
  // 5013 is operation 13, the embedding of the watermark.
  SendMessageA(frame, IVM_UPDATESTATUS, 5013, 0);
  EXPECT_EQ(StatusPart(frame, 0), "透かし情報の埋め込み中...");
}

// Menu tracking shows the command's help string (2000 + id); a popup or the closed menu the
// idle text; the system menu changes nothing.
TEST_F(ViewerFrames, MenuSelectShowsTheCommandsHelpOrTheIdleText) {
  Frames f;
  HWND frame = f.Add(kqImageViewer(nullptr, Owner(), 1, "m", 0, 0, 600, 400));
  HMENU menu = GetMenu(frame);
  const char* idle = "ﾃﾞｰﾀが設定されていません";  // no picture shown
  const struct {
    WPARAM wParam;
    LPARAM menu;
    const char* text;
  } steps[] = {
      {MAKEWPARAM(IVCMD_CLOSE, MF_MOUSESELECT), (LPARAM)menu, "このｳｨﾝﾄﾞｳを閉じます"},
      {MAKEWPARAM(0, MF_POPUP), (LPARAM)menu, idle},
      {MAKEWPARAM(IVCMD_CASCADE, 0), (LPARAM)menu, "ｳｨﾝﾄﾞｳを重ねて表示します"},
      {MAKEWPARAM(SC_CLOSE, MF_SYSMENU), (LPARAM)menu, "ｳｨﾝﾄﾞｳを重ねて表示します"},
      {MAKEWPARAM(0, 0xFFFF), 0, idle},
  };
  for (const auto& s : steps) {
    SendMessageA(frame, WM_MENUSELECT, s.wParam, s.menu);
    EXPECT_EQ(StatusPart(frame, 0), s.text) << LOWORD(s.wParam) << " " << HIWORD(s.wParam);
  }
}

}  // namespace

namespace {

// Without the progress window class (its library not loaded in this process) the frame draws
// the view's progress as a blue bar in status part 4. Exit codes tell the failing step.
PF_CHILD(progress_without_window) {
  WNDCLASSA known{};
  if (GetClassInfoA(nullptr, "kqImageProgress", &known)) return 10;  // nothing to fall back from
  HWND frame = kqImageViewer(nullptr, nullptr, 1, "p", 0, 0, 800, 600);
  if (!frame) return 2;
  ShowWindow(frame, SW_SHOW);
  pftest::Pump();
  HWND status = GetDlgItem(frame, 1);
  RECT part{};
  if (!SendMessageA(status, SB_GETRECT, 4, (LPARAM)&part)) return 3;
  const UINT progress = RegisterWindowMessageA("IPI_Progress");
  // State, current and total. State 0 begins the operation; state 1 with 50 of 100 then reports it
  // half done.
  int state[3] = {0, 0, 100};
  SendMessageA(frame, progress, MAKEWPARAM(PROGRESS_OP_READ, 2), (LPARAM)state);
  state[0] = 1, state[1] = 50;
  SendMessageA(frame, progress, MAKEWPARAM(PROGRESS_OP_READ, 2), (LPARAM)state);
  HGLOBAL block = PfCaptureWindow(status, TRUE);
  if (!block) return 4;
  const auto* dib = (const BYTE*)GlobalLock(block);
  const auto* h = (const BITMAPINFOHEADER*)dib;
  const int stride = (h->biWidth * 3 + 3) & ~3;
  auto pixel = [&](int x, int y) {
    const BYTE* p = dib + h->biSize + (h->biHeight - 1 - y) * stride + 3 * x;
    return (p[2] << 16) | (p[1] << 8) | p[0];
  };
  // At half progress the bar fills the left half of the part, so the point at a quarter of the
  // width must be blue and the one at three quarters must not.
  const int y = (part.top + part.bottom) / 2, width = part.right - part.left;
  const bool drawn = pixel(part.left + width / 4, y) == 0x0000FF &&
                     pixel(part.left + width * 3 / 4, y) != 0x0000FF;
  GlobalUnlock(block);
  GlobalFree(block);
  DestroyWindow(frame);
  return drawn ? 0 : 5;
}

TEST(ViewerFrameProgress, WithoutTheProgressWindowTheBarIsDrawnInTheStatusBar) {
  const int result = pftest::ChildProcess::Start("progress_without_window", {}).Wait();
  // 10 means the fallback could not be tried, which is neither a pass nor a failure.
  if (result == 10) GTEST_SKIP() << "the progress window class is registered at start";
  EXPECT_EQ(result, 0);
}

}  // namespace

}  // namespace frame_test
