// The album shelf program in processes of its own: a second start brings the first forward
// and ends; the close-all command ends the program with status 0 after writing its state.
#include <windows.h>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "child_process.h"
#include "message_pump.h"
#include "shelf.h"

namespace {

constexpr char kKey[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\albumapp.EXE";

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

TEST(ShelfProcess, ASecondStartEndsAndCloseAllEndsTheFirstWithStatusZero) {
  const std::string linux = pftest::TestDataFolder() + "/processinstall";
  mkdir(linux.c_str(), 0700);
  char suite[MAX_PATH] = "";
  PfFromLinuxPath(linux.c_str(), suite, sizeof suite);
  HKEY key = nullptr;
  ASSERT_EQ(
      RegCreateKeyExA(HKEY_LOCAL_MACHINE, kKey, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
      0);
  RegSetValueExA(key, "Path", 0, REG_SZ, reinterpret_cast<const BYTE*>(suite),
                 static_cast<DWORD>(strlen(suite) + 1));
  RegCloseKey(key);
  const std::string ini = std::string(suite) + "\\albumwindow.INI";
  // The delivered SYS folder (master ini, album designs) as an installation has it.
  char self[MAX_PATH] = "";
  GetModuleFileNameA(nullptr, self, sizeof self);
  const std::string bin = std::string(self).substr(0, std::string(self).rfind('\\') + 1);
  const std::string sys = std::string(suite) + "\\SYS\\";
  CreateDirectoryA(sys.c_str(), nullptr);
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA((bin + "SYS\\*").c_str(), &found);
  ASSERT_NE(search, INVALID_HANDLE_VALUE);
  do {
    if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
      CopyFileA((bin + "SYS\\" + found.cFileName).c_str(), (sys + found.cFileName).c_str(), FALSE);
  } while (FindNextFileA(search, &found));
  FindClose(search);

  Process first("");
  ASSERT_TRUE(first.started);
  HWND window = nullptr;
  ASSERT_TRUE(pftest::PumpMessagesUntil(
      [&] { return (window = FindWindowA(SHELF_CLASS, nullptr)) != nullptr; }, 20000));
  Process second("");
  ASSERT_TRUE(second.started);
  EXPECT_EQ(second.Wait(20000), 0u);
  EXPECT_EQ(FindWindowA(SHELF_CLASS, nullptr), window);

  // Frames of two other processes: close-all reaches both.
  Process overview("", "albumapp"), album("", "albumapp2");
  auto frames = [] {
    int n = 0;
    for (HWND f = nullptr; (f = FindWindowExA(nullptr, f, "kqImageOverViewSDI", nullptr));) ++n;
    return n;
  };
  ASSERT_TRUE(pftest::PumpMessagesUntil([&] { return frames() == 2; }, 20000)) << frames();

  ASSERT_TRUE(PostMessageA(window, WM_COMMAND, IDC_SHELF_CLOSEALL, 0));
  EXPECT_EQ(first.Wait(20000), 0u);
  EXPECT_EQ(overview.Wait(20000), 0u);
  EXPECT_EQ(album.Wait(20000), 0u);
  EXPECT_EQ(FindWindowA(SHELF_CLASS, nullptr), nullptr);
  char value[MAX_PATH] = "";
  GetPrivateProfileStringA("LAUNCHER", "FolderCount", "", value, sizeof value, ini.c_str());
  EXPECT_STREQ(value, "1");
  GetPrivateProfileStringA("LAUNCHER", "Resource", "", value, sizeof value, ini.c_str());
  EXPECT_NE(value[0], 0);
}

}  // namespace
