// The view control's commands on a shown picture: crop and undo (twice redoes), turns and
// mirrors with their undo, the overlay applied as an undoable edit, the zoom commands and
// the navigation notifications.
#include <gtest/gtest.h>

#include <vector>

#include "view_support.h"

namespace {

void CALLBACK AnswerYes(HWND window, int kind, void*) {
  if (kind == PF_MODAL_MESSAGEBOX || kind == PF_MODAL_DIALOG)
    SendDlgItemMessageA(window, IDYES, BM_CLICK, 0, 0);  // the question boxes
}

SIZE StoredSize(const viewtest::Host& host) {
  DibImage d{};
  if (!host.Send(IVM_GETDIB, 0, reinterpret_cast<LPARAM>(&d))) return {};
  SIZE size{d.header->biWidth, d.header->biHeight};
  ViewFreeDib(&d);
  return size;
}

TEST(ViewCommands, CropIsUndoneAndASecondUndoRedoesIt) {
  viewtest::Host host(300, 200);
  dibtest::Dib d(40, 30, 24);
  dibtest::PaintRamps(d);
  host.Show(d);
  host.Send(IVM_RENDER);
  RECT selection{5, 4, 25, 19};
  host.Send(IVM_SETSELECTION, 0, reinterpret_cast<LPARAM>(&selection));
  PfSetModalHook(AnswerYes, nullptr);
  host.Send(WM_COMMAND, IDM_CROP);
  PfSetModalHook(nullptr, nullptr);
  EXPECT_EQ(StoredSize(host).cx, 20);
  EXPECT_EQ(StoredSize(host).cy, 15);
  EXPECT_EQ(host.Send(IVM_GETMODIFIED), 1);
  host.Send(WM_COMMAND, IDM_UNDO);
  EXPECT_EQ(StoredSize(host).cx, 40);
  host.Send(WM_COMMAND, IDM_UNDO);
  EXPECT_EQ(StoredSize(host).cx, 20);
  EXPECT_EQ(host.State()->undoAvailable, 1);
  host.Send(IVM_RENDER);
  EXPECT_EQ(host.State()->pictureSize.cx, 20);
}

TEST(ViewCommands, TurnsAndMirrorsSetTheOrientationAndUndoRestoresIt) {
  viewtest::Host host(300, 200);
  dibtest::Dib d(40, 30, 24);
  host.Show(d);
  host.Send(IVM_RENDER);
  ViewControlState* s = host.State();
  host.Send(WM_COMMAND, IDM_ROTATELEFT);
  EXPECT_EQ(s->angle, 90);
  host.Send(WM_COMMAND, IDM_MIRRORHORZ);  // turned by 90: the other bit
  EXPECT_EQ(s->mirror, 2);
  host.Send(WM_COMMAND, IDM_UNDO);
  EXPECT_EQ(s->mirror, 0);
  EXPECT_EQ(s->angle, 90);
  host.Send(WM_COMMAND, IDM_ROTATERIGHT);
  host.Send(WM_COMMAND, IDM_ROTATERIGHT);
  EXPECT_EQ(s->angle, 270);
  host.Send(WM_COMMAND, IDM_MIRRORVERT);
  EXPECT_EQ(s->mirror, 1);
  host.Send(WM_COMMAND, IDM_RESETORIENTATION);
  EXPECT_EQ(s->angle, 0);
  EXPECT_EQ(s->mirror, 0);
  host.Send(WM_COMMAND, IDM_UNDO);
  EXPECT_EQ(s->angle, 270);
  EXPECT_EQ(s->mirror, 1);
}

TEST(ViewCommands, AppliedOverlayIsAnUndoableEdit) {
  viewtest::Host host(300, 200);
  dibtest::Dib d(16, 12, 24);
  d.Fill(1, 2, 3);
  host.Show(d);
  host.Send(IVM_RENDER);
  ASSERT_EQ(host.Send(IVM_BEGINOVERLAY), 1);
  auto* overlay = reinterpret_cast<DibImage*>(host.Send(IVM_GETOVERLAY));
  ASSERT_NE(overlay, nullptr);
  std::fill(overlay->bits, overlay->bits + 3 * 16 * 12, BYTE(200));
  host.Send(IVM_OVERLAYCHANGED, 1);
  ASSERT_EQ(host.Send(IVM_ENDOVERLAY, 1), 1);
  DibImage after{};
  ASSERT_EQ(host.Send(IVM_GETDIB, 0, reinterpret_cast<LPARAM>(&after)), 1);
  EXPECT_EQ(after.bits[0], 200);
  ViewFreeDib(&after);
  EXPECT_EQ(host.Send(IVM_GETMODIFIED), 1);
  EXPECT_EQ(host.State()->overlayFile.file, nullptr);
  host.Send(WM_COMMAND, IDM_UNDO);
  DibImage before{};
  ASSERT_EQ(host.Send(IVM_GETDIB, 0, reinterpret_cast<LPARAM>(&before)), 1);
  EXPECT_EQ(before.bits[0], 3);
  ViewFreeDib(&before);
}

TEST(ViewCommands, ZoomCommandsSetTheFactorAndLeaveAnEqualOneAlone) {
  viewtest::Host host(300, 200);
  dibtest::Dib d(400, 300, 24);
  host.Show(d);
  host.Send(IVM_RENDER);
  const POINT scroll = host.Scroll();
  host.Send(WM_COMMAND, IDM_ZOOM1);
  EXPECT_EQ(host.State()->zoom.x, 0x10000);
  EXPECT_EQ(host.Scroll().x, scroll.x);
  host.Send(WM_COMMAND, IDM_ZOOM2);
  EXPECT_EQ(host.State()->zoom.x, 0x20000);
  EXPECT_EQ(host.State()->zoom.y, 0x20000);
  host.Send(WM_COMMAND, IDM_ZOOMEIGHTH);
  EXPECT_EQ(host.State()->zoom.x, 0x2000);
}

std::vector<NMHDR> g_notes;
LRESULT CALLBACK Recorder(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NOTIFY) g_notes.push_back(*reinterpret_cast<NMHDR*>(lParam));
  return DefWindowProcA(hwnd, message, wParam, lParam);
}

TEST(ViewCommands, NavigationCommandsNotifyTheOwnerWithTheirKeys) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = Recorder;
  wc.lpszClassName = "ViewCommandsRecorder";
  RegisterClassA(&wc);
  HWND owner = CreateWindowExA(0, wc.lpszClassName, "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                               nullptr, nullptr);
  viewtest::Host host(300, 200);
  host.Send(IVM_SETNOTIFY, 77, reinterpret_cast<LPARAM>(owner));
  g_notes.clear();
  for (int command = IDM_NAV_UP; command <= IDM_NAV_RIGHT; ++command)
    host.Send(WM_COMMAND, WPARAM(command));
  const UINT keys[] = {VK_UP, VK_DOWN, VK_PRIOR, VK_NEXT, VK_HOME, VK_END, VK_LEFT, VK_RIGHT};
  ASSERT_EQ(g_notes.size(), 8u);
  for (size_t i = 0; i < 8; ++i) {
    EXPECT_EQ(g_notes[i].idFrom, keys[i]);
    EXPECT_EQ(g_notes[i].code, UINT(IVN_NAVIGATE));
    EXPECT_EQ(g_notes[i].hwndFrom, host.view);
  }
  DestroyWindow(owner);
}

}  // namespace

namespace {

// Edits, undo and the control's destruction while the store thread still compresses: the
// thread is joined before anything it writes goes (run under ASan here and under TSan with
// the tsan preset).
TEST(ViewCommands, EditsUndoAndDestructionWhileTheStoreThreadRuns) {
  dibtest::Dib big(800, 600, 24);
  dibtest::PaintRamps(big);
  for (int round = 0; round < 3; ++round) {
    viewtest::Host host(200, 150);
    host.Show(big);
    for (int edit = 0; edit < 3; ++edit) {
      int state[3] = {0, 0, 1};
      host.Send(IVM_SETUNDOSTATE, 0, reinterpret_cast<LPARAM>(state));
      DibImage pair{big.header, big.bits};
      ASSERT_EQ(host.Send(IVM_SETDIB, 0, reinterpret_cast<LPARAM>(&pair)), 1);
    }
    if (round == 1) host.Send(WM_COMMAND, IDM_UNDO);
    if (round == 2) {
      DibImage copy{};
      ASSERT_EQ(host.Send(IVM_GETDIB, 0, reinterpret_cast<LPARAM>(&copy)), 1);
      EXPECT_EQ(copy.header->biWidth, 800);
      ViewFreeDib(&copy);
    }
  }  // each control is destroyed with its last store thread possibly still running
}

}  // namespace
