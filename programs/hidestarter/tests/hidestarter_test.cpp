// hidestarter in real processes: the built program (A, the running viewer, and starters that
// hand over to it) and the starter's WinMain in children of this test with the waits shortened
// by the layer's test time scale. Drive C: is the test's data folder, so "the root" is the
// test's.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "child_process.h"
#include "platform/program_entry.h"  // PF_EXIT_NODISPLAY
#include "program.h"
#include "starter.h"
#include "wait_until.h"

namespace hidestarter_test {  // one unity batch may hold several test files

namespace {

using programtest::BinaryFolder;
using programtest::Program;

constexpr char kFrameClass[] = "kqImageWaterMarkViewSDI";
constexpr char kAppPathsKey[] =
    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\hidestarter.EXE";
constexpr DWORD kTestTimeScale = 1000;  // 60 s of waiting in 60 ms

const char* U8(const char8_t* s) { return reinterpret_cast<const char*>(s); }

Program Starter(const std::vector<std::string>& args, const std::string& errorFile = "") {
  return Program(BinaryFolder() + "/hidestarter", args, errorFile);
}

// The starter's WinMain with the waits shortened.
PF_CHILD(quick_starter) {
  PfSetTimeScale(kTestTimeScale);
  std::string text = args.empty() ? "" : args[0];
  return WinMain(GetModuleHandleA(nullptr), nullptr, text.data(), SW_SHOWNORMAL);
}

// A window of the viewer's class that never answers: its thread does not look at its queue
// until the event args[1] is set.
PF_CHILD(hung_viewer) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = DefWindowProcA;
  wc.lpszClassName = kFrameClass;
  RegisterClassA(&wc);
  if (!CreateWindowExA(0, kFrameClass, "hung", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr,
                       nullptr, nullptr, nullptr))
    return 1;
  SetEvent(OpenEventA(EVENT_MODIFY_STATE, FALSE, args[0].c_str()));
  WaitForSingleObject(OpenEventA(SYNCHRONIZE, FALSE, args[1].c_str()), 60000);
  return 0;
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

std::string Title(HWND w) {
  char text[512] = {};
  GetWindowTextA(w, text, sizeof text);
  return text;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

bool Exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

class HideStarter : public ::testing::Test {
 protected:
  // The test's data folder as drive C: (for this process and the programs it starts), a fresh
  // folder of pictures in it: root_ in Linux form, suite_ as the programs see it.
  void SetUp() override {
    static int n = 0;
    drive_ = pftest::TestDataFolder();
    setenv("IMAGESUITE_DRIVES", ("C=" + drive_).c_str(), 1);
    ASSERT_TRUE(PfSetDrive('C', drive_.c_str()));
    const std::string name = "pictures" + std::to_string(++n);
    root_ = drive_ + "/" + name;
    suite_ = "C:\\" + name;
    ASSERT_EQ(mkdir(root_.c_str(), 0700), 0);
    ASSERT_EQ(mkdir((root_ + "/dir with blanks").c_str(), 0700), 0);
    const std::string command =
        "/usr/bin/python3 -c 'import sys; from PIL import Image\n"
        "for i, p in enumerate(sys.argv[1:]): Image.new(\"RGB\", (16, 12), (40 * i, 90, "
        "0)).save(p)'"
        " '" +
        root_ + "/file1.bmp' '" + root_ + "/other.png' '" + root_ + "/dir with blanks/" +
        U8(u8"表示.png") + "' '" + root_ + "/dir with blanks/say \"hi\" 2.png'";
    ASSERT_EQ(system(command.c_str()), 0);
    RegDeleteKeyA(HKEY_LOCAL_MACHINE, kAppPathsKey);
  }
  void TearDown() override {
    for (HWND w : Frames()) PostMessageA(w, WM_CLOSE, 0, 0);
    RegDeleteKeyA(HKEY_LOCAL_MACHINE, kAppPathsKey);
  }

  void SetInstallPath(const char* value) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, kAppPathsKey, 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegSetValueExA(key, "Path", 0, REG_SZ, reinterpret_cast<const BYTE*>(value),
                   static_cast<DWORD>(strlen(value) + 1));
    RegCloseKey(key);
  }

  // The first frame not among `before` whose title names `name`, once it exists.
  HWND WaitForNewFrame(const std::vector<HWND>& before, const std::string& name) {
    HWND found = nullptr;
    pftest::WaitUntil(
        [&] {
          for (HWND w : Frames())
            if (std::find(before.begin(), before.end(), w) == before.end() &&
                Title(w).find(name) != std::string::npos)
              found = w;
          return found != nullptr;
        },
        "a new viewer frame");
    return found;
  }

  // Starts the running viewer A with file1.bmp.
  void StartViewer() {
    viewer_ = std::make_unique<Program>(BinaryFolder() + "/hidestarter",
                                        std::vector<std::string>{root_ + "/file1.bmp"});
    ASSERT_NE(WaitForNewFrame({}, "file1.bmp"), nullptr);
  }

  std::string drive_, root_, suite_;
  std::unique_ptr<Program> viewer_;
};

TEST_F(HideStarter, HandsItsCommandLineToTheRunningViewer) {
  StartViewer();
  const struct {
    const char* what;
    std::vector<std::string> args;
    const char* title;  // of the new frame, "" for an empty frame
  } cases[] = {
      {"quoted", {suite_ + U8(u8"\\dir with blanks\\表示.png")}, "表示.png"},
      {"unquoted: the whole text names the file",
       {suite_ + "\\dir", "with", U8(u8"blanks\\表示.png")},
       "表示.png"},
      {"quotes and blanks in the name",
       {suite_ + "\\dir with blanks\\say \"hi\" 2.png"},
       "say \"hi\" 2.png"},
      {"several names: only the first", {root_ + "/other.png", root_ + "/file1.bmp"}, "other.png"},
      {"no names: an empty frame", {}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<HWND> before = Frames();
    Program b = Starter(c.args);
    EXPECT_EQ(b.Wait(), starter::kExitDone);
    HWND created = WaitForNewFrame(before, c.title);
    ASSERT_NE(created, nullptr);
    EXPECT_EQ(Frames().size(), before.size() + 1);  // one frame, only the first name
    EXPECT_TRUE(pftest::WaitUntil([&] { return GetForegroundWindow() == created; },
                                  "the new frame in front"));
    EXPECT_EQ(OpenFileMappingA(FILE_MAP_READ, FALSE, "kqImageViewInitFile"), nullptr);
  }
  HANDLE mutex = CreateMutexA(nullptr, FALSE, "hidestarter1256");
  EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0);
  ReleaseMutex(mutex);
  CloseHandle(mutex);

  for (HWND w : Frames()) PostMessageA(w, WM_CLOSE, 0, 0);
  EXPECT_EQ(viewer_->Wait(), 0);  // the last frame closed ends the message loop
}

// A missing or damaged picture handed over: the starter ends with 0, the viewer shows its read
// error and keeps no empty frame for it; the running viewer goes on.
TEST_F(HideStarter, AnUnreadablePictureHandedOverLeavesNoFrame) {
  StartViewer();
  std::ofstream(root_ + "/damaged.png", std::ios::binary) << "\x89PNG\r\n\x1a\n not a picture";
  for (const char* name : {"damaged.png", "missing.bmp"}) {
    SCOPED_TRACE(name);
    Program b = Starter({root_ + "/" + name});
    EXPECT_EQ(b.Wait(), starter::kExitDone);
    EXPECT_TRUE(pftest::WaitUntil([&] { return Frames().size() == 1; }, "only the first frame"));
  }
  ASSERT_EQ(Frames().size(), 1u);
  EXPECT_NE(Title(Frames()[0]).find("file1.bmp"), std::string::npos);
  for (HWND w : Frames()) PostMessageA(w, WM_CLOSE, 0, 0);
  EXPECT_EQ(viewer_->Wait(), 0);
}

// Without a running viewer, a picture that cannot be read ends the starter after the read
// error with no window left.
TEST_F(HideStarter, AnUnreadablePictureOfItsOwnViewerLeavesNoWindow) {
  const std::string errors = root_ + "/own-stderr.txt";
  Program a(BinaryFolder() + "/hidestarter", {root_ + "/missing.bmp"}, errors);
  EXPECT_EQ(a.Wait(), starter::kExitNoViewer);
  EXPECT_EQ(ReadFile(errors).rfind("hidestarter: cannot read ", 0), 0u) << ReadFile(errors);
  EXPECT_TRUE(Frames().empty());
}

// --help prints the usage on standard output and opens no window.
TEST_F(HideStarter, HelpPrintsTheUsage) {
  std::string out;
  if (FILE* p =
          popen(("'" + BinaryFolder() + "/hidestarter' --help; echo status $?").c_str(), "r")) {
    char buffer[1024];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
    pclose(p);
  }
  EXPECT_EQ(out.rfind("Usage: hidestarter [PICTURE]\n", 0), 0u) << out;
  EXPECT_NE(out.find("status 0\n"), std::string::npos) << out;
  EXPECT_TRUE(Frames().empty());
}

TEST_F(HideStarter, AHandOverThatCannotBeDeliveredEndsWithTwo) {
  StartViewer();
  // Another process still holds the mapping: every attempt finds it.
  HANDLE held = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 16,
                                   "kqImageViewInitFile");
  ASSERT_NE(held, nullptr);
  EXPECT_EQ(pftest::ChildProcess::Start("quick_starter", {suite_ + "\\other.png"}).Wait(),
            starter::kExitNotDelivered);
  CloseHandle(held);
  EXPECT_EQ(Frames().size(), 1u);
  for (HWND w : Frames()) PostMessageA(w, WM_CLOSE, 0, 0);
  EXPECT_EQ(viewer_->Wait(), 0);

  // A viewer that never answers: both with and without names, the time-out ends the wait.
  const std::string ready = "hidestarter-test-ready", done = "hidestarter-test-done";
  HANDLE readyEvent = CreateEventA(nullptr, TRUE, FALSE, ready.c_str());
  HANDLE doneEvent = CreateEventA(nullptr, TRUE, FALSE, done.c_str());
  auto hung = pftest::ChildProcess::Start("hung_viewer", {ready, done});
  ASSERT_EQ(WaitForSingleObject(readyEvent, 30000), WAIT_OBJECT_0);
  for (const std::string& text : {suite_ + "\\other.png", std::string()}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(pftest::ChildProcess::Start("quick_starter", {text}).Wait(),
              starter::kExitNotDelivered);
    EXPECT_EQ(OpenFileMappingA(FILE_MAP_READ, FALSE, "kqImageViewInitFile"), nullptr);
  }
  SetEvent(doneEvent);
  EXPECT_EQ(hung.Wait(), 0);
  CloseHandle(readyEvent);
  CloseHandle(doneEvent);
}

TEST_F(HideStarter, WithoutTheSuitesLibrariesItEndsWithOne) {
  const std::string folder = root_ + "/alone";
  ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
  for (const char* file : {"hidestarter", "libplatform.so"})
    ASSERT_EQ(system(("cp '" + BinaryFolder() + "/" + file + "' '" + folder + "/'").c_str()), 0);
  const std::string errors = root_ + "/stderr.txt";
  Program alone(folder + "/hidestarter", {root_ + "/file1.bmp"}, errors);
  EXPECT_EQ(alone.Wait(), starter::kExitMissingLibrary);
  EXPECT_EQ(ReadFile(errors), "hidestarter: cannot load the library picdialogs\n");
  EXPECT_TRUE(Frames().empty());
}

// Started without a usable display (none named, or one that cannot be opened) and without the
// choice to run headless, the starter says so on stderr and ends at once, opening nothing.
TEST_F(HideStarter, WithoutAUsableDisplayItSaysSoAndEnds) {
  const std::string errors = root_ + "/stderr.txt";
  const char* kept = getenv("DISPLAY");
  const std::string display = kept ? kept : "";
  struct Case {
    const char* display;  // null: not set
    const char* why;
  };
  for (const Case& c : {Case{nullptr, "DISPLAY is not set"}, Case{"", "DISPLAY is not set"},
                        Case{":9713", "cannot open display :9713"}}) {
    SCOPED_TRACE(c.why);
    unsetenv("IMAGESUITE_DISPLAY");
    if (c.display)
      setenv("DISPLAY", c.display, 1);
    else
      unsetenv("DISPLAY");
    Program starter(BinaryFolder() + "/hidestarter", {root_ + "/file1.bmp"}, errors);
    setenv("IMAGESUITE_DISPLAY", "none", 1);
    setenv("DISPLAY", display.c_str(), 1);
    EXPECT_EQ(starter.Wait(), PF_EXIT_NODISPLAY);
    EXPECT_NE(ReadFile(errors).find(std::string("hidestarter: no usable display: ") + c.why),
              std::string::npos)
        << ReadFile(errors);
  }
  EXPECT_TRUE(Frames().empty());
}

// The own viewer's install folder and placement; the frame's size and place from outside.
TEST_F(HideStarter, OwnViewerFromAppPathsAndTheIni) {
  const int maxW = GetSystemMetrics(SM_CXMAXIMIZED), maxH = GetSystemMetrics(SM_CYMAXIMIZED);
  const int defW = static_cast<int>(0.6 * maxW), defH = static_cast<int>(0.6 * maxH);
  ASSERT_EQ(mkdir((root_ + "/inst").c_str(), 0700), 0);
  const struct {
    const char* what;
    const char* path;  // the App Paths value below suite_; null: no key
    std::string ini;   // the OVCTLVIEWERPOS section of <install>hidestarter.INI
    RECT expected;     // left, top, width, height; a left of CW_USEDEFAULT is not compared
  } cases[] = {
      {"no App Paths entry", nullptr, "", {CW_USEDEFAULT, CW_USEDEFAULT, defW, defH}},
      {"an empty Path value", "", "", {CW_USEDEFAULT, CW_USEDEFAULT, defW, defH}},
      {"wider than the screen",
       "\\inst",
       "ViewerPos.x=100\nViewerPos.y=20\nViewerPos.cx=" + std::to_string(maxW + 500) +
           "\nViewerPos.cy=200\n",
       {0, 20, maxW, 200}},
      {"left of the screen",
       "\\inst\\",
       "ViewerPos.x=-50\nViewerPos.y=-10\nViewerPos.cx=300\nViewerPos.cy=200\n",
       {0, 0, 300, 200}},
      {"negative sizes",
       "\\inst",
       "ViewerPos.x=10\nViewerPos.y=10\nViewerPos.cx=-1\nViewerPos.cy=-1\n",
       {10, 10, defW, defH}},
      {"no position",
       "\\inst",
       "ViewerPos.cx=320\nViewerPos.cy=240\n",
       {CW_USEDEFAULT, CW_USEDEFAULT, 320, 240}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    RegDeleteKeyA(HKEY_LOCAL_MACHINE, kAppPathsKey);
    if (c.path != nullptr) SetInstallPath(c.path[0] ? (suite_ + c.path).c_str() : "");
    std::ofstream(root_ + "/inst/hidestarter.INI") << "[OVCTLVIEWERPOS]\n" << c.ini;
    Program a = Starter({root_ + "/file1.bmp"});
    HWND frame = WaitForNewFrame({}, "file1.bmp");
    ASSERT_NE(frame, nullptr);
    RECT r{};
    GetWindowRect(frame, &r);
    if (c.expected.left != CW_USEDEFAULT) {
      EXPECT_EQ(r.left, c.expected.left);
      EXPECT_EQ(r.top, c.expected.top);
    }
    EXPECT_EQ(r.right - r.left, c.expected.right);
    EXPECT_EQ(r.bottom - r.top, c.expected.bottom);
    PostMessageA(frame, WM_CLOSE, 0, 0);
    EXPECT_EQ(a.Wait(), 0);
    for (const char* made : {"Image", "Plug", "Sys", "Help", "hidestarter.INI"})
      EXPECT_FALSE(Exists(drive_ + "/" + made)) << made;  // never at the root
    const bool installed = c.path != nullptr && c.path[0] != '\0';
    for (const char* made : {"Image", "Plug", "Sys", "Help"})
      EXPECT_EQ(Exists(root_ + "/inst/" + made), installed) << made;
    // The frame keeps its place in the process ini file, <install>hidestarter.INI.
    EXPECT_EQ(ReadFile(root_ + "/inst/hidestarter.INI").find("ViewerShowCmd") != std::string::npos,
              installed);
    for (const char* made : {"Image", "Plug", "Sys", "Help"})
      rmdir((root_ + "/inst/" + made).c_str());
  }
}

}  // namespace

}  // namespace hidestarter_test
