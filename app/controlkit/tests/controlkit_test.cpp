// controlkit, loaded by name as the application core loads it: a dialog naming `kqListBox`
// opens and its list answers the list-box messages with owner-drawn rows; a
// `kqImageProgress` task runs once on the calling thread and answers 2 while it runs.
#include <gtest/gtest.h>

#include <string>

#include "../controlkit.h"
#include "windows.h"

namespace controlkit_test {  // one unity batch may hold several test files

namespace {

class ControlKit : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { lib_ = LoadLibraryA("controlkit"); }
  void SetUp() override { ASSERT_NE(lib_, nullptr); }
  static HMODULE lib_;
};
HMODULE ControlKit::lib_ = nullptr;

// ---- kqListBox in a dialog ------------------------------------------------------------------
const PF_DLGITEM kItems[] = {
    {KQLISTBOX_CLASS,
     LBS_OWNERDRAWFIXED | LBS_EXTENDEDSEL | LBS_NOTIFY | WS_VSCROLL | WS_BORDER | WS_TABSTOP |
         WS_VISIBLE,
     0, 7, 7, 120, 60, 256, nullptr},
    {"BUTTON", BS_DEFPUSHBUTTON | WS_TABSTOP | WS_VISIBLE, 0, 7, 70, 50, 14, IDOK, "OK"},
};
const PF_DLGTEMPLATE kDialog = PF_DIALOG_TEMPLATE(DS_MODALFRAME | WS_POPUP | WS_CAPTION, 134, 90,
                                                  "一覧", 9, "ＭＳ Ｐゴシック", kItems);

int g_drawn = 0;
LRESULT g_selCount = 0;
std::string g_text;

INT_PTR CALLBACK ListDialog(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_INITDIALOG:
      for (const char* s : {"一", "二", "三"})
        SendDlgItemMessageA(dlg, 256, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
      return TRUE;
    case WM_DRAWITEM:
      if (reinterpret_cast<DRAWITEMSTRUCT*>(lp)->CtlID == 256) ++g_drawn;
      return TRUE;
    case WM_COMMAND:
      if (LOWORD(wp) == IDOK) EndDialog(dlg, IDOK);
      return TRUE;
    default:
      return FALSE;
  }
}

void CALLBACK Answer(HWND dlg, int kind, void*) {
  if (kind != PF_MODAL_DIALOG) return;
  HWND list = GetDlgItem(dlg, 256);
  char cls[32] = {};
  GetClassNameA(list, cls, sizeof cls);
  if (std::string(cls) != KQLISTBOX_CLASS) return;
  SendMessageA(list, LB_SETSEL, TRUE, -1);
  g_selCount = SendMessageA(list, LB_GETSELCOUNT, 0, 0);
  char buf[16] = {};
  SendMessageA(list, LB_GETTEXT, 1, reinterpret_cast<LPARAM>(buf));
  g_text = buf;
  UpdateWindow(list);
  SendDlgItemMessageA(dlg, IDOK, BM_CLICK, 0, 0);
}

TEST_F(ControlKit, DialogNamingKqListBoxOpens) {
  g_drawn = 0;
  PfSetModalHook(Answer, nullptr);
  INT_PTR r = DialogBoxIndirectParamA(nullptr, &kDialog, nullptr, ListDialog, 0);
  PfSetModalHook(nullptr, nullptr);
  EXPECT_EQ(r, IDOK);
  EXPECT_EQ(g_selCount, 3);
  EXPECT_EQ(g_text, "二");
  EXPECT_GE(g_drawn, 3);
}

// ---- kqImageProgress ------------------------------------------------------------------------
HWND g_progress = nullptr;
LRESULT g_stateInside = -1;
bool g_otherHandled = false;

LRESULT CALLBACK OtherProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_APP) g_otherHandled = true;
  return DefWindowProcA(h, m, w, l);
}

int CALLBACK Read(HWND hwnd, UINT msg, void* first, void* second) {
  g_stateInside = SendMessageA(g_progress, PRGM_GETSTATE, 0, 0);
  *static_cast<int*>(first) = static_cast<int>(msg);
  *static_cast<HWND*>(second) = hwnd;
  return g_otherHandled ? -1 : 42;
}

TEST_F(ControlKit, ProgressTaskRunsOnceAndAnswersTwoMeanwhile) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = OtherProc;
  wc.lpszClassName = "ControlKitOther";
  RegisterClassA(&wc);
  HWND other = CreateWindowExA(0, wc.lpszClassName, "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                               nullptr, nullptr);
  HWND parent = CreateWindowExA(0, wc.lpszClassName, "", WS_POPUP | WS_VISIBLE, 0, 0, 200, 50,
                                nullptr, nullptr, nullptr, nullptr);
  g_progress = CreateWindowExA(WS_EX_TRANSPARENT, KQIMAGEPROGRESS_CLASS, "", WS_CHILD | WS_VISIBLE,
                               0, 0, 100, 20, parent, nullptr, nullptr, nullptr);
  ASSERT_NE(g_progress, nullptr);
  EXPECT_EQ(SendMessageA(g_progress, PRGM_GETSTATE, 0, 0), 0);
  SendMessageA(g_progress, PRGM_SETCOLOR, RGB(0, 128, 255), 0);
  EXPECT_EQ(SendMessageA(g_progress, PRGM_SETCOLOR, RGB(255, 0, 0), 0), RGB(0, 128, 255));

  PostMessageA(other, WM_APP, 0, 0);  // must stay queued while the task runs
  int msgSeen = 0;
  HWND windowSeen = nullptr;
  ViewReadTask task{0, Read, other, 0x7123, &msgSeen, &windowSeen, 0};
  EXPECT_EQ(SendMessageA(g_progress, PRGM_RUNTASK, reinterpret_cast<WPARAM>(&task), 0), 42);
  EXPECT_EQ(task.result, 42);
  EXPECT_EQ(g_stateInside, PRGM_STATE_RUNNING);
  EXPECT_EQ(msgSeen, 0x7123);
  EXPECT_EQ(windowSeen, other);
  EXPECT_EQ(SendMessageA(g_progress, PRGM_GETSTATE, 0, 0), 0);
  EXPECT_EQ(SendMessageA(g_progress, PRGM_RUNTASK, 0, 0), 0);

  EXPECT_EQ(SendMessageA(g_progress, PRGM_SETBUSY, 1, 0), 0);
  EXPECT_EQ(SendMessageA(g_progress, PRGM_GETSTATE, 0, 0), PRGM_STATE_BUSY);
  HGLOBAL shot = PfCaptureWindow(g_progress, TRUE);  // busy: the bar in its colour
  ASSERT_NE(shot, nullptr);
  auto* bytes = static_cast<BYTE*>(GlobalLock(shot));
  auto* head = reinterpret_cast<BITMAPINFOHEADER*>(bytes);
  const BYTE* px = bytes + head->biSize + 3 * 5;  // a pixel of the bottom row
  EXPECT_EQ(RGB(px[2], px[1], px[0]), RGB(255, 0, 0));
  GlobalUnlock(shot);
  GlobalFree(shot);
  DestroyWindow(parent);
  DestroyWindow(other);
}

// While busy with a range the bar covers the part of the position in it, from the left: none at
// the start, a quarter at 1 of 4, the whole at the end; without a range, the whole width.
TEST_F(ControlKit, ProgressBarCoversThePartDone) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = OtherProc;
  wc.lpszClassName = "ControlKitParent";
  RegisterClassA(&wc);
  HWND parent = CreateWindowExA(0, wc.lpszClassName, "", WS_POPUP | WS_VISIBLE, 0, 0, 200, 50,
                                nullptr, nullptr, nullptr, nullptr);
  HWND bar = CreateWindowExA(WS_EX_TRANSPARENT, KQIMAGEPROGRESS_CLASS, "", WS_CHILD | WS_VISIBLE, 0,
                             0, 100, 20, parent, nullptr, nullptr, nullptr);
  ASSERT_NE(bar, nullptr);
  const COLORREF colour = RGB(255, 0, 0);
  SendMessageA(bar, PRGM_SETCOLOR, colour, 0);
  // How many pixels of the bottom row, from the left, are in the bar's colour.
  auto covered = [&] {
    HGLOBAL shot = PfCaptureWindow(bar, TRUE);
    if (!shot) return -1;
    auto* bytes = static_cast<BYTE*>(GlobalLock(shot));
    auto* head = reinterpret_cast<BITMAPINFOHEADER*>(bytes);
    const BYTE* row = bytes + head->biSize;
    int n = 0;
    while (n < head->biWidth && RGB(row[3 * n + 2], row[3 * n + 1], row[3 * n]) == colour) ++n;
    GlobalUnlock(shot);
    GlobalFree(shot);
    return n;
  };
  EXPECT_EQ(SendMessageA(bar, PBM_SETRANGE32, 0, 4), 0);
  EXPECT_EQ(covered(), 0);  // not busy
  SendMessageA(bar, PRGM_SETBUSY, 1, 0);
  const struct {
    int position, pixels;
  } cases[] = {{0, 0}, {1, 25}, {3, 75}, {4, 100}, {9, 100}, {-2, 0}};
  for (const auto& t : cases) {
    SCOPED_TRACE(t.position);
    SendMessageA(bar, PBM_SETPOS, WPARAM(t.position), 0);
    EXPECT_EQ(SendMessageA(bar, PBM_GETPOS, 0, 0), t.position);
    EXPECT_EQ(covered(), t.pixels);
  }
  PBRANGE range{};
  EXPECT_EQ(SendMessageA(bar, PBM_GETRANGE, FALSE, reinterpret_cast<LPARAM>(&range)), 4);
  EXPECT_EQ(range.iLow, 0);
  EXPECT_EQ(range.iHigh, 4);
  SendMessageA(bar, PBM_SETRANGE32, 0, 0);  // no range: the whole width while busy
  EXPECT_EQ(covered(), 100);
  SendMessageA(bar, PRGM_SETBUSY, 0, 0);
  EXPECT_EQ(covered(), 0);
  DestroyWindow(parent);
}

}  // namespace

}  // namespace controlkit_test
