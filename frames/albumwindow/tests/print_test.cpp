// Printing from an album frame as a person does: ファイル → 印刷 on the focused picture, the print
// dialog's 最大 and OK. The page goes to the PDF printer (a PDF in the documents folder) and, with
// a private CUPS server's queue chosen in the printer setup, to that queue; each page is read
// back with poppler (pdfinfo, pdftoppm).
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <optional>
#include <string>

#include "bmp_file.h"
#include "frame_internal.h"
#include "frame_support.h"
#include "scratch_folder.h"
#include "message_pump.h"
#include "platform/commdlg.h"
#include "private_cups.h"
#include "scoped_env.h"
#include "wait_until.h"

namespace print_test {  // one unity batch may hold several test files

namespace {

constexpr char kAppPaths[] =
    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\albumapp.EXE";
constexpr UINT kPrintCommand = 1040;                   // ファイル → 印刷(&P)...
constexpr int kPrintWidth = 256, kPrintLargest = 263;  // the print dialog's width and 最大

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

using pftest::ScopedEnv;

// The print dialog answered as a person would: once the preview shows the picture (its width
// field holds the picture's size) 最大, then OK when the fields follow.
struct PrintAnswer {
  std::string printer;  // chosen in the printer setup (its button 1026) when not empty
  bool ready = false, largest = false, chosen = false;
  int dialogs = 0;
  static void CALLBACK Hook(HWND dialog, int kind, void* user) {
    auto* self = static_cast<PrintAnswer*>(user);
    // (The print's progress dialog runs by itself.)
    if (kind != PF_MODAL_COMMONDIALOG) return;
    if (PfGetCommonDialogKind(dialog) == PF_COMMONDLG_PRINTSETUP) {
      const LRESULT at = SendDlgItemMessageA(dialog, cmb4, CB_FINDSTRINGEXACT, WPARAM(-1),
                                             reinterpret_cast<LPARAM>(self->printer.c_str()));
      self->chosen = at >= 0;
      SendDlgItemMessageA(dialog, cmb4, CB_SETCURSEL, WPARAM(at), 0);
      SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(cmb4, CBN_SELCHANGE),
                   reinterpret_cast<LPARAM>(GetDlgItem(dialog, cmb4)));
      SendDlgItemMessageA(dialog, IDOK, BM_CLICK, 0, 0);
      return;
    }
    if (PfGetCommonDialogKind(dialog) != PF_COMMONDLG_PAGESETUP) return;
    ++self->dialogs;
    if (!self->printer.empty()) SendDlgItemMessageA(dialog, psh3, BM_CLICK, 0, 0);
    auto width = [&] {
      char text[32] = "";
      GetDlgItemTextA(dialog, kPrintWidth, text, sizeof text);
      return std::string(text);
    };
    // (The width follows the printer's resolution.)
    self->ready = pftest::PumpMessagesUntil(
        [&] { return IsWindowEnabled(GetDlgItem(dialog, IDOK)) && !width().empty(); }, 5000);
    const std::string before = width();
    SendDlgItemMessageA(dialog, kPrintLargest, BM_CLICK, 0, 0);
    self->largest =
        pftest::PumpMessagesUntil([&] { return width() != before && !width().empty(); }, 5000);
    SendDlgItemMessageA(dialog, IDOK, BM_CLICK, 0, 0);
  }
};

// One page of A4 whose point a quarter down the middle is the picture's red (the picture fills
// the width between the margins from the top margin down).
void ExpectRedA4Page(const std::string& pdf) {
  const std::string info = Shell("pdfinfo '" + pdf + "' 2>&1");
  EXPECT_NE(info.find("Pages:           1"), std::string::npos) << info;
  EXPECT_NE(info.find("(A4)"), std::string::npos) << info;
  const std::string ppm = Shell("pdftoppm -r 10 -singlefile '" + pdf + "' 2>/dev/null");
  int w = 0, h = 0, max = 0, used = 0;
  ASSERT_EQ(sscanf(ppm.c_str(), "P6 %d %d %d%n", &w, &h, &max, &used), 3) << ppm.size();
  const size_t at = static_cast<size_t>(used + 1) + (static_cast<size_t>(h / 4) * w + w / 2) * 3;
  ASSERT_LT(at + 2, ppm.size());
  EXPECT_NEAR(static_cast<unsigned char>(ppm[at]), 0xD0, 12);
  EXPECT_NEAR(static_cast<unsigned char>(ppm[at + 1]), 0x20, 12);
  EXPECT_NEAR(static_cast<unsigned char>(ppm[at + 2]), 0x10, 12);
}

class FramePrint : public ::testing::Test {
 protected:
  pftest::ScratchFolder folder{"albumwindow"};
  std::string install = folder.S("");
  std::optional<ScopedEnv> config;

  // The last frame's end posts WM_QUIT, which would end the print dialog's loop: what earlier
  // cases left in the queue goes first, and what this case leaves goes at its end.
  static void DropQueued() {
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
    }
  }
  void SetUp() override {
    DropQueued();
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, kAppPaths, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                              &key, nullptr),
              ERROR_SUCCESS);
    RegSetValueExA(key, "Path", 0, REG_SZ, reinterpret_cast<const BYTE*>(install.c_str()),
                   DWORD(install.size() + 1));
    RegCloseKey(key);
    CreateDirectoryA((install + "SYS").c_str(), nullptr);
    frametest::WriteText(install + "SYS\\" FRAME_INI_NAME, "[OVCTLENV]\nSplash=\n");
    // The PDF printer writes into the desktop's documents folder: the test's own.
    ASSERT_EQ(mkdir(folder.L("config").c_str(), 0700), 0);
    ASSERT_EQ(mkdir(folder.L("documents").c_str(), 0700), 0);
    std::ofstream(folder.L("config/user-dirs.dirs"))
        << "XDG_DOCUMENTS_DIR=\"" << folder.LinuxRoot() << "/documents\"\n";
    config.emplace("XDG_CONFIG_HOME", folder.L("config"));
    testbmp::WriteBmp24(folder.L("red.bmp"), 60, 40, [](int, int) { return 0xD02010u; });
  }
  void TearDown() override {
    DropQueued();
    PfSetModalHook(nullptr, nullptr);
    config.reset();
  }

  // A new album frame holding the red picture as its focused item, printed from its File menu.
  void PrintFromANewFrame(PrintAnswer* answer) {
    HWND frame = CreateWindowExA(WS_EX_ACCEPTFILES, FRAME_CLASS, " - Pictavo", WS_OVERLAPPEDWINDOW,
                                 0, 0, 600, 500, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(frame, nullptr);
    HWND control = reinterpret_cast<HWND>(SendMessageA(frame, SDM_GETCONTROL, 0, 0));
    ASSERT_NE(control, nullptr);
    kqSendMsg(control, OVM_SETERRORMODE, 1, 0);
    std::string picture = folder.S("red.bmp");
    LPSTR names[] = {picture.data()};
    ASSERT_EQ(kqSendMsg(control, OVM_ADDFILES, MAKELONG(1, 0), reinterpret_cast<LPARAM>(names)), 1);
    ASSERT_EQ(kqSendMsg(control, OVM_GETITEMCOUNT, 0, 0), 1);
    kqSendMsg(control, OVM_SETFOCUSITEM, 0, MAKELONG(1, 0));
    // The command is the File menu's 印刷 item.
    HMENU file = GetSubMenu(GetMenu(frame), 0);
    ASSERT_NE(file, nullptr);
    EXPECT_NE(GetMenuState(file, kPrintCommand, MF_BYCOMMAND), static_cast<UINT>(-1));
    PfSetModalHook(PrintAnswer::Hook, answer);
    SendMessageA(frame, WM_COMMAND, kPrintCommand, 0);
    PfSetModalHook(nullptr, nullptr);
    EXPECT_EQ(answer->dialogs, 1);
    EXPECT_TRUE(answer->ready);
    EXPECT_TRUE(answer->largest);
    SendMessageA(frame, OVM_SETMODIFIED, 0, 0);
    DestroyWindow(frame);
    EXPECT_EQ(albumwindow::State().frameCount, 0);
  }
};

TEST_F(FramePrint, FilePrintWritesTheFocusedPictureToThePdfPrinter) {
  PrintAnswer answer;
  PrintFromANewFrame(&answer);
  const std::string documents = folder.L("documents");
  const std::string pdfs = Shell("cd '" + documents + "' && ls -1 *.pdf 2>/dev/null");
  ASSERT_EQ(pdfs, "red.bmp.pdf\n") << Shell("ls -laR '" + folder.LinuxRoot() + "'");
  ExpectRedA4Page(documents + "/red.bmp.pdf");
}

TEST_F(FramePrint, FilePrintReachesTheQueueOfACupsServer) {
  pftest::PrivateCups cups;
  ASSERT_EQ(cups.Start(), "");
  ScopedEnv server("CUPS_SERVER", cups.socket);
  PrintAnswer answer;
  answer.printer = "testq";  // the dialog keeps the printer of an earlier print: chosen
  PrintFromANewFrame(&answer);
  EXPECT_TRUE(answer.chosen);
  ASSERT_TRUE(pftest::WaitUntil(
      [&] {
        return Shell("pdfinfo '" + cups.Job() + "' 2>/dev/null").find("Pages:") !=
               std::string::npos;
      },
      "the queue's whole job"));
  ExpectRedA4Page(cups.Job());
  // Nothing went to the PDF printer.
  EXPECT_EQ(Shell("ls '" + folder.L("documents") + "'"), "");
}

}  // namespace

}  // namespace print_test
