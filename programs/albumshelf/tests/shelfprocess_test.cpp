// The album shelf program in processes of its own: a second start brings the first forward
// and ends; the close-all command reaches the frames of every process and ends the program
// with status 0 after writing its state.
#include <windows.h>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "child_process.h"
#include "message_pump.h"
#include "shelf.h"
#include "shelf_test_support.h"

namespace shelfprocess_test {  // one unity batch may hold several test files

namespace {

LRESULT CALLBACK FakeFrameProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_COMMAND && LOWORD(wParam) == FRAMECMD_CLOSEALL) PostQuitMessage(42);
  return DefWindowProcA(window, message, wParam, lParam);
}

// Two windows of the frames' class; ends with 42 at the first FRAMECMD_CLOSEALL.
PF_CHILD(shelf_fake_frames) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = FakeFrameProc;
  wc.lpszClassName = FRAME_CLASS;
  RegisterClassA(&wc);
  for (int i = 0; i < 2; ++i)
    CreateWindowExA(0, FRAME_CLASS, "frame", WS_OVERLAPPEDWINDOW | WS_VISIBLE | 0x8000, 0, 0, 200,
                    100, nullptr, nullptr, nullptr, nullptr);
  MSG msg;
  while (GetMessageA(&msg, nullptr, 0, 0) > 0) DispatchMessageA(&msg);
  return static_cast<int>(msg.wParam);
}

// A running album program's frame (overview frames): the first FRAMECMD_NEWWINDOW it gets ends it
// with 1 when the hand-over mapping names the album args[0] in quotes, 2 when it names anything
// else (an empty text), 3 when there is no mapping.
constexpr UINT kGetInitFileName = 0x6FE1, kGetLastWindow = 0x6FDC;  // the frames' SDM_ questions

LRESULT CALLBACK FakeAlbumFrameProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == kGetInitFileName || message == kGetLastWindow) return 0;  // the default name
  if (message == WM_COMMAND && LOWORD(wParam) == 11) {
    const auto* album =
        reinterpret_cast<const std::string*>(GetWindowLongPtrA(window, GWLP_USERDATA));
    HANDLE mapping = OpenFileMappingA(FILE_MAP_WRITE, FALSE, "kqOverViewInitFile");
    int status = 3;
    if (mapping) {
      auto* text = static_cast<char*>(MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, 0));
      status = text && std::string(text) == "\"" + *album + "\"" ? 1 : 2;
      if (text) {
        text[0] = 0;  // taken, as the frames take it
        UnmapViewOfFile(text);
      }
      CloseHandle(mapping);
    }
    PostQuitMessage(status);
    return 0;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

PF_CHILD(fake_album_program) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = FakeAlbumFrameProc;
  wc.lpszClassName = FRAME_CLASS;
  RegisterClassA(&wc);
  PfAllowCrossProcessMessage(nullptr, FRAME_CLASS, kGetInitFileName);
  PfAllowCrossProcessMessage(nullptr, FRAME_CLASS, kGetLastWindow);
  HWND frame = CreateWindowExA(0, FRAME_CLASS, "frame", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200,
                               100, nullptr, nullptr, nullptr, nullptr);
  SetWindowLongPtrA(frame, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&args.at(0)));
  MSG msg;
  while (GetMessageA(&msg, nullptr, 0, 0) > 0) DispatchMessageA(&msg);
  return static_cast<int>(msg.wParam);
}

struct Process {
  explicit Process(const std::string& commandLine, const char* name = "albumshelf") {
    char self[MAX_PATH] = "";
    GetModuleFileNameA(nullptr, self, sizeof self);
    std::string program = self;
    program = program.substr(0, program.rfind('\\') + 1) + name;
    std::string line = std::string(name) + " " + commandLine;
    STARTUPINFOA startup{sizeof startup};
    started = CreateProcessA(program.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                             nullptr, &startup, &info);
  }
  ~Process() {
    if (!started) return;
    if (WaitForSingleObject(info.hProcess, 0) == WAIT_TIMEOUT) TerminateProcess(info.hProcess, 9);
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
  }
  DWORD Wait(DWORD ms) {
    DWORD code = 259;
    if (WaitForSingleObject(info.hProcess, ms) == WAIT_OBJECT_0)
      GetExitCodeProcess(info.hProcess, &code);
    return code;
  }
  BOOL started = FALSE;
  PROCESS_INFORMATION info{};
};

using shelftest::MakeInstall;

TEST(ShelfProcess, ASecondStartEndsAndCloseAllEndsTheFirstWithStatusZero) {
  const std::string suite = MakeInstall("processinstall");
  const std::string ini = std::string(suite) + "\\albumwindow.INI";

  Process first("");
  ASSERT_TRUE(first.started);
  HWND window = nullptr;
  ASSERT_TRUE(pftest::PumpMessagesUntil(
      [&] { return (window = FindWindowA(SHELF_CLASS, nullptr)) != nullptr; }, 20000));
  Process second("");
  ASSERT_TRUE(second.started);
  EXPECT_EQ(second.Wait(20000), 0u);
  EXPECT_EQ(FindWindowA(SHELF_CLASS, nullptr), window);

  // Two processes with two frames each: close-all reaches every process.
  pftest::ChildProcess a = pftest::ChildProcess::Start("shelf_fake_frames");
  pftest::ChildProcess b = pftest::ChildProcess::Start("shelf_fake_frames");
  auto frames = [] {
    int n = 0;
    for (HWND f = nullptr; (f = FindWindowExA(nullptr, f, FRAME_CLASS, nullptr));) ++n;
    return n;
  };
  ASSERT_TRUE(pftest::PumpMessagesUntil([&] { return frames() == 4; }, 20000)) << frames();

  ASSERT_TRUE(PostMessageA(window, WM_COMMAND, IDC_SHELF_CLOSEALL, 0));
  EXPECT_EQ(first.Wait(20000), 0u);
  EXPECT_TRUE(pftest::PumpMessagesUntil([&] { return frames() == 0; }, 20000)) << frames();
  if (frames() != 0) a.Kill(), b.Kill();
  EXPECT_EQ(a.Wait(), 42);
  EXPECT_EQ(b.Wait(), 42);
  EXPECT_EQ(FindWindowA(SHELF_CLASS, nullptr), nullptr);
  char value[MAX_PATH] = "";
  GetPrivateProfileStringA("LAUNCHER", "FolderCount", "", value, sizeof value, ini.c_str());
  EXPECT_STREQ(value, "1");
  GetPrivateProfileStringA("LAUNCHER", "Resource", "", value, sizeof value, ini.c_str());
  EXPECT_NE(value[0], 0);
}

TEST(ShelfProcess, AlbumAppPreviewSwitchEndsWhenItsAlbumCannotBeShown) {
  const std::string install = MakeInstall("previewinstall");
  char temp[MAX_PATH] = "", ini[MAX_PATH] = "";
  GetTempPathA(sizeof temp, temp);
  GetTempFileNameA(temp, "THV", 0, ini);
  const std::string missing = std::string(temp) + "no such album.alf";
  WritePrivateProfileStringA("OVCTLSCR", "ScreenSaverFile", missing.c_str(), ini);
  HWND preview = CreateWindowExA(0, "STATIC", "", WS_POPUP | WS_VISIBLE, 0, 0, 152, 111, nullptr,
                                 nullptr, nullptr, nullptr);
  Process app("/kq " + std::to_string(reinterpret_cast<UINT_PTR>(preview)) + " \"" + ini + "\"",
              "albumapp");
  ASSERT_TRUE(app.started);
  EXPECT_EQ(app.Wait(20000), 0u);
  DestroyWindow(preview);
  DeleteFileA(ini);
  // The preview opens no frame, so it leaves no frame state in the install folder.
  EXPECT_EQ(GetFileAttributesA((install + "\\albumwindow.INI").c_str()), INVALID_FILE_ATTRIBUTES);
}

// A start that hands its album over while an earlier start's hand-over is still being taken
// (the running copy shows the box of an album it could not read whole, the earlier start waits
// in its send) waits until the hand-over name is free, instead of handing over the earlier
// start's text, already taken: the running copy would open an empty window.
TEST(ShelfProcess, AlbumAppHandOverWaitsForAnEarlierOneBeingTaken) {
  MakeInstall("handoverinstall");
  const std::string album = "C:\\albums\\second.alf";
  pftest::ChildProcess running = pftest::ChildProcess::Start("fake_album_program", {album});
  ASSERT_TRUE(pftest::PumpMessagesUntil([] { return FindWindowA(FRAME_CLASS, nullptr) != nullptr; },
                                        20000));
  // The earlier hand-over: the name held, its text taken.
  HANDLE earlier = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 64,
                                      "kqOverViewInitFile");
  ASSERT_NE(earlier, nullptr);
  Process second("\"" + album + "\"", "albumapp");
  ASSERT_TRUE(second.started);
  pftest::PumpMessagesUntil([] { return false; }, 1500);  // the second start meanwhile
  CloseHandle(earlier);
  EXPECT_EQ(running.Wait(), 1) << "2: the running copy was handed the earlier start's text";
  EXPECT_EQ(second.Wait(20000), 0u);
}

}  // namespace

}  // namespace shelfprocess_test
