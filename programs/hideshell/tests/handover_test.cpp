// The extension's command across processes, as the desktop runs it: a shell process (a child of
// this test running `shellmenu --invoke` with the extract dialog answered by the modal hook) and
// a running watermark viewer (the built hidestarter). With the open action the picture item
// travels through scratchrun and a second hidestarter into a new frame of the running viewer,
// and a text item goes to the desktop's "open" (a recording stand-in of xdg-open); with the
// save action the items are written as they were embedded.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "child_process.h"
#include "dispscript.h"
#include "modal_support.h"
#include "program.h"
#include "python_oracle.h"
#include "shellmenu.h"
#include "wait_until.h"

namespace handover_test {  // one unity batch may hold several test files

namespace {

using programtest::BinaryFolder;
using programtest::Program;

constexpr char kClass[] = "{58D3F1B6-0A2E-4C97-A41D-92E7B6C3F805}";
constexpr char kFrameClass[] = "kqImageWaterMarkViewSDI";
// The extract dialog: its action buttons (open, save, save and open) and its folder edit.
constexpr int kActionOpen = 270, kActionSave = 271, kFolderEdit = 280;
// The viewer's commands (picwindow.h).
constexpr WPARAM kSelectAll = 21, kCopy = 23;

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::vector<HWND> Frames() {
  std::vector<HWND> frames;
  EnumWindows(
      [](HWND w, LPARAM found) -> BOOL {
        char name[64] = {};
        GetClassNameA(w, name, sizeof name);
        if (strcmp(name, kFrameClass) == 0)
          reinterpret_cast<std::vector<HWND>*>(found)->push_back(w);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&frames));
  return frames;
}

// The first frame not among `before` whose title names `name`, once it exists (a generous limit:
// a hand-over starts three sanitised processes one after the other).
HWND WaitForNewFrame(const std::vector<HWND>& before, const std::string& name) {
  HWND found = nullptr;
  pftest::WaitUntil(
      [&] {
        for (HWND w : Frames())
          if (std::find(before.begin(), before.end(), w) == before.end() &&
              pftest::WindowText(w).find(name) != std::string::npos)
            found = w;
        return found != nullptr;
      },
      "a new viewer frame", 60000);
  return found;
}

DWORD ProcessOf(HWND w) {
  DWORD process = 0;
  GetWindowThreadProcessId(w, &process);
  return process;
}

// Answers the extract dialog with an action (and for saving a folder) and OK; every other
// modal with Yes, else Cancel or OK. Counts both kinds.
struct ExtractAnswer {
  int action = kActionOpen;
  std::string folder;
  int dialogs = 0, others = 0;
  static void CALLBACK Call(HWND window, int kind, void* self) {
    auto* a = static_cast<ExtractAnswer*>(self);
    if (kind != PF_MODAL_MESSAGEBOX && GetDlgItem(window, kActionOpen) && a->dialogs++ == 0) {
      SendDlgItemMessageA(window, a->action, BM_CLICK, 0, 0);
      if (!a->folder.empty()) SetDlgItemTextA(window, kFolderEdit, a->folder.c_str());
      SendDlgItemMessageA(window, IDOK, BM_CLICK, 0, 0);
      return;
    }
    ++a->others;
    const int id = GetDlgItem(window, IDYES)      ? IDYES
                   : GetDlgItem(window, IDCANCEL) ? IDCANCEL
                                                  : IDOK;
    SendDlgItemMessageA(window, id, BM_CLICK, 0, 0);
  }
};

// The shell process: `shellmenu --invoke <class> 1 <picture>` with the extract dialog answered.
// args: "open" or "save", the target folder (suite form, for saving), the picture (suite form).
// Exit status: shellmenu's status + 10 × extract dialogs seen + 100 × other modals seen.
PF_CHILD(shell_invoke) {
  ExtractAnswer answer;
  answer.action = args[0] == "save" ? kActionSave : kActionOpen;
  answer.folder = args[1];
  PfSetModalHook(&ExtractAnswer::Call, &answer);
  std::vector<std::string> words = {"shellmenu", "--invoke", kClass, "1", args[2]};
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  const int status = ShellMenuRun(static_cast<int>(words.size()), argv.data(), stdout);
  PfSetModalHook(nullptr, nullptr);
  return status + 10 * answer.dialogs + 100 * answer.others;
}

class HandOver : public ::testing::Test {
 protected:
  // A cover picture, the picture and text items, the marked picture hidecom wrote, the
  // registered extension and a recording desktop opener on PATH.
  static void SetUpTestSuite() {
    dir_ = pftest::TestDataFolder() + "/handover";
    ASSERT_EQ(system(("mkdir -p '" + dir_ + "/bin' '" + dir_ + "/saved'").c_str()), 0);
    ASSERT_EQ(system(("/usr/bin/python3 -c 'import sys; from PIL import Image\n"
                      "Image.new(\"RGB\", (256, 192), (30, 160, 90)).save(sys.argv[1])\n"
                      "item = Image.new(\"RGB\", (40, 30))\n"
                      "item.putdata([(x * 6, y * 8, (x * y) % 256) for y in range(30) "
                      "for x in range(40)])\n"
                      "item.save(sys.argv[2])' '" +
                      dir_ + "/in.bmp' '" + dir_ + "/item.png'")
                         .c_str()),
              0);
    std::ofstream(dir_ + "/bin/xdg-open")
        << "#!/bin/sh\nprintf '%s' \"$1\" > '" << dir_ << "/opened.tmp' && mv '" << dir_
        << "/opened.tmp' '" << dir_ << "/opened'\n";
    ASSERT_EQ(chmod((dir_ + "/bin/xdg-open").c_str(), 0755), 0);
    const char* path = getenv("PATH");
    setenv("PATH", (dir_ + "/bin:" + (path ? path : "/usr/bin:/bin")).c_str(), 1);

    char suite[MAX_PATH];
    ASSERT_GT(PfFromLinuxPath(dir_.c_str(), suite, sizeof suite), 0u);
    suite_ = suite;
    ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
    HMODULE server = LoadLibraryA("hidecom");
    ASSERT_NE(server, nullptr);
    ASSERT_EQ(reinterpret_cast<HRESULT (*)()>(GetProcAddress(server, "DllRegisterServer"))(), S_OK);
    std::string script =
        "s = create \"hidecom.Stegano\"\n"
        "ok = s.ReadImageFile(\"%D\\in.bmp\")\n"
        "assert ok == -1\n"
        "c = s.EmbedContents\n"
        "i = c.AddItem(0, \"%D\\item.png\", \"\", \"shown.png\")\n"
        "i = c.AddItem(1, \"a text to read\", \"\", \"note.txt\")\n"
        "ok = s.Embed(0, 0)\n"
        "assert ok == -1\n"
        "ok = s.WriteImageFile(\"%D\\marked.bmp\")\n"
        "assert ok == -1\n";
    for (size_t at; (at = script.find("%D")) != std::string::npos;) script.replace(at, 2, suite);
    {
      dispscript::Host host;
      ASSERT_EQ(host.Run(script), "");
    }
    ASSERT_EQ(Shell("--register " + std::string(kClass) + " hideshell watermark"), 0);
  }
  static void TearDownTestSuite() {
    Shell("--unregister " + std::string(kClass) + " watermark");
    CoUninitialize();
  }
  void TearDown() override {
    for (HWND w : Frames()) PostMessageA(w, WM_CLOSE, 0, 0);
  }

  // The shellmenu tool's status for the arguments.
  static int Shell(const std::string& arguments) {
    const int code = system((BinaryFolder() + "/shellmenu " + arguments + " > /dev/null").c_str());
    return WIFEXITED(code) ? WEXITSTATUS(code) : -1;
  }

  // The clipboard's CF_DIB as a bitmap file.
  static std::string ClipboardBitmapFile() {
    std::string dib;
    if (!OpenClipboard(nullptr)) return dib;
    if (HGLOBAL memory = GetClipboardData(CF_DIB)) {
      const auto* block = static_cast<const char*>(GlobalLock(memory));
      dib.assign(block, GlobalSize(memory));
      GlobalUnlock(memory);
    }
    CloseClipboard();
    if (dib.size() < 40) return "";
    const auto* header = reinterpret_cast<const BITMAPINFOHEADER*>(dib.data());
    const uint32_t table = header->biBitCount <= 8 ? 4u << header->biBitCount : 0;
    std::string file = "BM";
    for (uint32_t value : {uint32_t(14 + dib.size()), 0u, 14u + 40u + table})
      for (int i = 0; i < 4; ++i) file += char(value >> (8 * i));
    return file + dib;
  }

  static std::string dir_, suite_;
};
std::string HandOver::dir_, HandOver::suite_;

TEST_F(HandOver, OpenSendsThePictureToTheRunningViewersNewFrame) {
  Program viewer(BinaryFolder() + "/hidestarter", {dir_ + "/in.bmp"});
  HWND running = WaitForNewFrame({}, "in.bmp");
  ASSERT_NE(running, nullptr);
  const std::vector<HWND> before = Frames();
  remove((dir_ + "/opened").c_str());

  EXPECT_EQ(
      pftest::ChildProcess::Start("shell_invoke", {"open", "", suite_ + "\\marked.bmp"}).Wait(),
      10);  // shellmenu done, the extract dialog once, no other box

  // The picture: one new frame, in the running viewer's process, titled with the item's name.
  HWND shown = WaitForNewFrame(before, "shown.png");
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(ProcessOf(shown), ProcessOf(running));
  // The title names the file the item was written to (the file name, then the bit count in
  // brackets): it holds the embedded bytes.
  const std::string title = pftest::WindowText(shown);
  const size_t end = title.find("\\shown.png(");
  ASSERT_NE(end, std::string::npos) << title;
  char written[4096] = {};
  ASSERT_TRUE(PfToLinuxPath(title.substr(0, end + 10).c_str(), written, sizeof written)) << title;
  EXPECT_EQ(ReadAll(written), ReadAll(dir_ + "/item.png"));
  EXPECT_EQ(Frames().size(), before.size() + 1);
  // What it shows, copied to the session's clipboard, decodes equal to the embedded file.
  SendMessageA(shown, WM_COMMAND, kSelectAll, 0);
  SendMessageA(shown, WM_COMMAND, kCopy, 0);
  std::vector<std::optional<std::string>> answers;
  if (!suitetest::PythonTable("import io\nfrom PIL import Image\n"
                              "def answer(data):\n"
                              "  im = Image.open(io.BytesIO(data))\n"
                              "  return (str(im.size) + ' ').encode() + "
                              "im.convert('RGB').tobytes()\n",
                              {ReadAll(dir_ + "/item.png"), ClipboardBitmapFile()}, &answers))
    GTEST_SKIP() << "python3 with Pillow not available";
  ASSERT_TRUE(answers[0].has_value());
  EXPECT_EQ(answers[0]->substr(0, 9), "(40, 30) ");
  EXPECT_EQ(answers[1], answers[0]);

  // The text item: the desktop's "open" got a file holding the text.
  ASSERT_TRUE(pftest::WaitUntil([] { return access((dir_ + "/opened").c_str(), F_OK) == 0; },
                                "the desktop opener's record", 60000));
  const std::string opened = ReadAll(dir_ + "/opened");
  EXPECT_EQ(opened.substr(opened.rfind('/') + 1), "note.txt");
  EXPECT_EQ(ReadAll(opened), "a text to read");

  for (HWND w : Frames()) PostMessageA(w, WM_CLOSE, 0, 0);
  EXPECT_EQ(viewer.Wait(60000), 0);
}

TEST_F(HandOver, SaveWritesTheItemsAsEmbedded) {
  const std::vector<HWND> before = Frames();
  EXPECT_EQ(pftest::ChildProcess::Start("shell_invoke",
                                        {"save", suite_ + "\\saved", suite_ + "\\marked.bmp"})
                .Wait(),
            110);  // shellmenu done, the extract dialog once, the folder confirmed
  EXPECT_EQ(ReadAll(dir_ + "/saved/shown.png"), ReadAll(dir_ + "/item.png"));
  EXPECT_EQ(ReadAll(dir_ + "/saved/note.txt"), "a text to read");
  EXPECT_EQ(Frames(), before);
}

}  // namespace

}  // namespace handover_test
