// The view control's commands on a shown picture: crop and undo (twice redoes), turns and
// mirrors with their undo, the overlay applied as an undoable edit, the zoom commands, the
// navigation notifications and printing through the common dialogs to the PDF printer.
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "appcore.h"
#include "bmp_file.h"
#include "child_process.h"
#include "message_pump.h"
#include "picwindow_dialogs.h"
#include "view_support.h"

namespace view_commands_test {  // one unity batch may hold several test files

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
  host.Send(WM_COMMAND, IVCMD_CROP);
  PfSetModalHook(nullptr, nullptr);
  EXPECT_EQ(StoredSize(host).cx, 20);
  EXPECT_EQ(StoredSize(host).cy, 15);
  EXPECT_EQ(host.Send(IVM_GETMODIFIED), 1);
  host.Send(WM_COMMAND, IVCMD_UNDO);
  EXPECT_EQ(StoredSize(host).cx, 40);
  host.Send(WM_COMMAND, IVCMD_UNDO);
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
  host.Send(WM_COMMAND, IVCMD_ROTATELEFT);
  EXPECT_EQ(s->angle, 90);
  host.Send(WM_COMMAND, IVCMD_MIRRORHORZ);  // turned by 90: the other bit
  EXPECT_EQ(s->mirror, 2);
  host.Send(WM_COMMAND, IVCMD_UNDO);
  EXPECT_EQ(s->mirror, 0);
  EXPECT_EQ(s->angle, 90);
  host.Send(WM_COMMAND, IVCMD_ROTATERIGHT);
  host.Send(WM_COMMAND, IVCMD_ROTATERIGHT);
  EXPECT_EQ(s->angle, 270);
  host.Send(WM_COMMAND, IVCMD_MIRRORVERT);
  EXPECT_EQ(s->mirror, 1);
  host.Send(WM_COMMAND, IVCMD_RESETORIENTATION);
  EXPECT_EQ(s->angle, 0);
  EXPECT_EQ(s->mirror, 0);
  host.Send(WM_COMMAND, IVCMD_UNDO);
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
  host.Send(WM_COMMAND, IVCMD_UNDO);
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
  host.Send(WM_COMMAND, IVCMD_ZOOM1);
  EXPECT_EQ(host.State()->zoom.x, 0x10000);
  EXPECT_EQ(host.Scroll().x, scroll.x);
  host.Send(WM_COMMAND, IVCMD_ZOOM2);
  EXPECT_EQ(host.State()->zoom.x, 0x20000);
  EXPECT_EQ(host.State()->zoom.y, 0x20000);
  host.Send(WM_COMMAND, IVCMD_ZOOMEIGHTH);
  EXPECT_EQ(host.State()->zoom.x, 0x2000);
}

// The part of the control that shows the picture, laid out.
SIZE VisibleSize(const viewtest::Host& host) {
  POINT any{};
  host.Send(IVM_CLIENTTOZOOMED, 1, reinterpret_cast<LPARAM>(&any));  // lays the control out
  return host.State()->visible;
}

// The picture point at the middle of the part that shows the picture.
POINT CentrePoint(const viewtest::Host& host) {
  const SIZE visible = VisibleSize(host);
  const POINT origin = host.State()->origin;
  POINT p{origin.x + visible.cx / 2, origin.y + visible.cy / 2};
  host.Send(IVM_CLIENTTOIMAGE, 1, reinterpret_cast<LPARAM>(&p));
  return p;
}

TEST(ViewCommands, ZoomCommandsKeepThePointAtTheCentre) {
  // A 500 x 400 picture in a 100 x 75 control, the point (246, 196) at the centre at 1:1;
  // then every zoom step in and out from 1:1 and back, and steps between the other factors:
  // each keeps the centre's picture point, to the rounding of a zoomed pixel. A picture
  // smaller than the view (1/8) is centred instead.
  viewtest::Host host(100, 75);
  dibtest::Dib d(500, 400, 24);
  host.Show(d);
  host.Send(IVM_RENDER);
  const SIZE start = VisibleSize(host);
  POINT scroll{246 - start.cx / 2, 196 - start.cy / 2};
  host.Send(IVM_SETSCROLLPOS, 0, reinterpret_cast<LPARAM>(&scroll));
  POINT centre = CentrePoint(host);
  ASSERT_NEAR(centre.x, 246, 1);
  ASSERT_NEAR(centre.y, 196, 1);
  const struct {
    int command;
    double factor;
  } steps[] = {{IVCMD_ZOOM2, 2},          {IVCMD_ZOOM1, 1},          {IVCMD_ZOOM3, 3},
               {IVCMD_ZOOM1, 1},          {IVCMD_ZOOM4, 4},          {IVCMD_ZOOM1, 1},
               {IVCMD_ZOOMHALF, 0.5},     {IVCMD_ZOOM1, 1},          {IVCMD_ZOOMQUARTER, 0.25},
               {IVCMD_ZOOM1, 1},          {IVCMD_ZOOMEIGHTH, 0.125}, {IVCMD_ZOOM1, 1},
               {IVCMD_ZOOM2, 2},          {IVCMD_ZOOM4, 4},          {IVCMD_ZOOMHALF, 0.5},
               {IVCMD_ZOOMEIGHTH, 0.125}, {IVCMD_ZOOM3, 3},          {IVCMD_ZOOMQUARTER, 0.25},
               {IVCMD_ZOOM2, 2}};
  double factor = 1;
  for (const auto& step : steps) {
    SCOPED_TRACE(testing::Message() << factor << " to " << step.factor);
    host.Send(WM_COMMAND, WPARAM(step.command));
    ASSERT_EQ(host.State()->zoom.x, LONG(step.factor * 0x10000));
    const SIZE visible = VisibleSize(host);
    const POINT at = CentrePoint(host);
    const double tolerance = 1 / std::min(factor, step.factor) + 1;
    EXPECT_NEAR(at.x, 500 * step.factor < visible.cx ? 250 : centre.x, tolerance);
    EXPECT_NEAR(at.y, 400 * step.factor < visible.cy ? 200 : centre.y, tolerance);
    centre = at;
    factor = step.factor;
  }
}

// Answers the resize dialog with a width (the aspect kept) and a method.
struct ResizeAnswer {
  int width, method;
};
void CALLBACK AnswerResize(HWND window, int kind, void* user) {
  if (kind != PF_MODAL_DIALOG) return;
  const auto* answer = static_cast<ResizeAnswer*>(user);
  SetDlgItemTextA(window, 258, std::to_string(answer->width).c_str());
  SendDlgItemMessageA(window, 261, CB_SETCURSEL, WPARAM(answer->method), 0);
  SendMessageA(window, WM_COMMAND, MAKEWPARAM(261, CBN_SELCHANGE), LPARAM(GetDlgItem(window, 261)));
  SendDlgItemMessageA(window, IDOK, BM_CLICK, 0, 0);
}

TEST(ViewCommands, ResizeKeepsTransparentPartsTransparentAndOpaquePartsOpaque) {
  // A 40 x 30 picture whose left half is transparent: enlarged with either method and
  // reduced (filtered), the left half stays transparent and the right half opaque, as the
  // colours stay theirs.
  const ResizeParam kept = *ViewResizeParam();
  const ResizeAnswer answers[] = {{80, 0}, {80, 1}, {20, 0}, {20, 1}};
  for (const ResizeAnswer& answer : answers) {
    SCOPED_TRACE(testing::Message() << answer.width << " method " << answer.method);
    viewtest::Host host(300, 200);
    dibtest::Dib d(40, 30, 32);
    for (int y = 0; y < 30; ++y) {
      for (int x = 0; x < 40; ++x) {
        BYTE* p = d.Row(y) + 4 * x;
        p[0] = 40, p[1] = 80, p[2] = 160;
        p[3] = x < 20 ? DIBALPHA_TRANSPARENT : 0;
      }
    }
    host.Show(d);
    host.Send(IVM_RENDER);
    ViewResizeParam()->keepAspect = 1;
    PfSetModalHook(AnswerResize, const_cast<ResizeAnswer*>(&answer));
    host.Send(WM_COMMAND, IVCMD_RESIZE);
    PfSetModalHook(nullptr, nullptr);
    DibImage after{};
    ASSERT_EQ(host.Send(IVM_GETDIB, 0, reinterpret_cast<LPARAM>(&after)), 1);
    const int w = after.header->biWidth, h = after.header->biHeight;
    ASSERT_EQ(w, answer.width);
    ASSERT_EQ(after.header->biBitCount, 32);
    int wrong = 0;
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        if (std::abs(2 * x + 1 - w) <= 4) continue;  // the edge between the halves
        const BYTE* p = after.bits + (int64_t(y) * w + x) * 4;
        const BYTE alpha = x < w / 2 ? DIBALPHA_TRANSPARENT : 0;
        if (p[3] != alpha || (x >= w / 2 && (p[0] != 40 || p[1] != 80 || p[2] != 160))) ++wrong;
      }
    }
    EXPECT_EQ(wrong, 0);
    ViewFreeDib(&after);
  }
  *ViewResizeParam() = kept;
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
  for (int command = IVCMD_NAV_UP; command <= IVCMD_NAV_RIGHT; ++command)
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
    if (round == 1) host.Send(WM_COMMAND, IVCMD_UNDO);
    if (round == 2) {
      DibImage copy{};
      ASSERT_EQ(host.Send(IVM_GETDIB, 0, reinterpret_cast<LPARAM>(&copy)), 1);
      EXPECT_EQ(copy.header->biWidth, 800);
      ViewFreeDib(&copy);
    }
  }  // each control is destroyed with its last store thread possibly still running
}

std::string Shell(const std::string& command) {
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
    pclose(p);
  }
  return out;
}

// The print dialog's controls (template 259 of the common dialogs).
constexpr int kPrintWidth = 256, kPrintLargest = 263;

struct PrintRun {
  std::string width;
  bool ready = false;
  bool largest = false;
};

class ViewPrint : public ::testing::Test {
 protected:
  void MakeFolder(const std::string& stem) {
    static int n = 0;
    linux_ = pftest::TestDataFolder() + "/" + stem + std::to_string(++n);
    ASSERT_EQ(mkdir(linux_.c_str(), 0700), 0);
  }
  // A file of the test's folder (the layer takes Linux paths as names too).
  std::string L(const std::string& name) const { return linux_ + "/" + name; }
  std::string linux_;
};

// Print of a picture opened from a file: the dialog's preview shows it at its pixel size and
// 印刷 writes one A4 page to the PDF printer whose middle is the picture's colour; a second print
// starts from the settings the first left.
TEST_F(ViewPrint, FilePictureGoesToThePdfPrinterTwice) {
  MakeFolder("viewprint");
  ASSERT_EQ(mkdir(L("config").c_str(), 0700), 0);
  std::ofstream(L("config/user-dirs.dirs")) << "XDG_DOCUMENTS_DIR=\"" << linux_ << "\"\n";
  const char* old = getenv("XDG_CONFIG_HOME");
  const std::string oldConfig = old ? old : "";
  setenv("XDG_CONFIG_HOME", L("config").c_str(), 1);
  testbmp::WriteBmp24(L("red.bmp"), 60, 40, [](int, int) { return 0xD02010u; });
  // The print remembers its folder in the ini: one of the case's own, whatever ini an earlier
  // case left set (one that cannot be written brings the write-error box).
  ASSERT_EQ(IPI_SetIniFile(L("viewprint.ini").c_str()), 1);

  viewtest::Host host(300, 200);
  host.Open(L("red.bmp"));
  PrintRun runs[2];
  for (PrintRun& run : runs) {
    PfSetModalHook(
        [](HWND dialog, int kind, void* user) {
          if (kind != PF_MODAL_COMMONDIALOG) return;
          auto* run = static_cast<PrintRun*>(user);
          run->ready = pftest::PumpMessagesUntil(
              [&] {
                char text[32] = "";
                GetDlgItemTextA(dialog, kPrintWidth, text, sizeof text);
                run->width = text;
                return IsWindowEnabled(GetDlgItem(dialog, IDOK)) && run->width == "60";
              });
          SendDlgItemMessageA(dialog, kPrintLargest, BM_CLICK, 0, 0);
          // The fields follow the preview once it has its new size.
          run->largest = pftest::PumpMessagesUntil(
              [&] {
                char text[32] = "";
                GetDlgItemTextA(dialog, kPrintWidth, text, sizeof text);
                return std::string(text) != "60" && text[0] != '\0';
              });
          SendDlgItemMessageA(dialog, IDOK, BM_CLICK, 0, 0);
        },
        &run);
    viewtest::g_notified.clear();
    host.Send(WM_COMMAND, IVCMD_PRINT);
    PfSetModalHook(nullptr, nullptr);
    EXPECT_TRUE(run.ready) << run.width;
    EXPECT_TRUE(run.largest);
    ASSERT_GE(viewtest::g_notified.size(), 2u);
    EXPECT_EQ(viewtest::g_notified.front(), static_cast<UINT>(IVN_PRINTBEGIN));
    EXPECT_EQ(viewtest::g_notified.back(), static_cast<UINT>(IVN_PRINTEND));
  }
  if (old)
    setenv("XDG_CONFIG_HOME", oldConfig.c_str(), 1);
  else
    unsetenv("XDG_CONFIG_HOME");
  IPI_SetIniFile("");  // none: a null path would leave the case's ini set
  for (const char* name : {"red.bmp.pdf", "red.bmp (2).pdf"}) {
    SCOPED_TRACE(name);
    const std::string pdf = L(name);
    const std::string info = Shell("pdfinfo '" + pdf + "' 2>&1");
    EXPECT_NE(info.find("Pages:           1"), std::string::npos) << info;
    EXPECT_NE(info.find("(A4)"), std::string::npos) << info;
    // The page at 10 dpi as a PPM: the picture fills the width between the 10 mm margins from
    // the top margin down (190 x 127 mm), so a quarter down the page is the picture's red.
    const std::string ppm = Shell("pdftoppm -r 10 -singlefile '" + pdf + "' 2>/dev/null");
    int w = 0, h = 0, max = 0, used = 0;
    ASSERT_EQ(sscanf(ppm.c_str(), "P6 %d %d %d%n", &w, &h, &max, &used), 3) << ppm.size();
    const size_t at = static_cast<size_t>(used + 1) + (static_cast<size_t>(h / 4) * w + w / 2) * 3;
    ASSERT_LT(at + 2, ppm.size());
    EXPECT_NEAR(static_cast<unsigned char>(ppm[at]), 0xD0, 12);
    EXPECT_NEAR(static_cast<unsigned char>(ppm[at + 1]), 0x20, 12);
    EXPECT_NEAR(static_cast<unsigned char>(ppm[at + 2]), 0x10, 12);
  }
}

}  // namespace

}  // namespace view_commands_test
