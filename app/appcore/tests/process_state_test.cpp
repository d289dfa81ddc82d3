// The process state: mutex name, start and end counts, texts, install paths, modeless
// dialogs and the shared palette.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <windows.h>

#include "appcore.h"
#include "formatrouter_testing.h"

namespace process_state_test {  // one unity batch may hold several test files

namespace {

// Runs first in this process: the name does not exist before something builds it.
TEST(ProcessMutex, NamedByTheProcessId) {
  EXPECT_EQ(IPI_OpenMutex(0), nullptr);
  EXPECT_EQ(IPI_GetMutexName(1), nullptr);
  EXPECT_EQ(IPI_OpenMutex(0), nullptr);  // still not built
  HANDLE created = IPI_CreateMutex(0);
  ASSERT_NE(created, nullptr);
  char expected[40];
  std::snprintf(expected, sizeof expected, "IMG_IPD%lx",
                static_cast<unsigned long>(GetCurrentProcessId()));
  EXPECT_STREQ(IPI_GetMutexName(0), expected);
  HANDLE opened = IPI_OpenMutex(0);
  ASSERT_NE(opened, nullptr);
  EXPECT_EQ(IPI_WaitForSingleObject(opened), WAIT_OBJECT_0);  // the same mutex, not owned
  ReleaseMutex(opened);
  EXPECT_EQ(IPI_WaitForSingleObject(nullptr), 0u);
  EXPECT_EQ(IPI_CreateMutex(1), nullptr);
  CloseHandle(opened);
  CloseHandle(created);
}

TEST(ProcessState, StartsAndEndsAreCounted) {
  FormatRouterTest_SetLibraryName(IMGTYPE_AVI, "routerstub");
  LONG uses = PfGetAVIFileUseCount();
  ASSERT_NE(DIB_LoadLibrary(IMGTYPE_AVI), nullptr);
  ASSERT_EQ(PfGetAVIFileUseCount(), uses + 1);
  // The overview libraries load; the window libraries do not exist yet: the result says
  // so, the state is kept all the same.
  EXPECT_EQ(IPI_Initialize(IPI_INIT_OVERVIEW), 1);
  IPI_Initialize(IPI_INIT_ALL);
  IPI_EnterCriticalSection();
  IPI_LeaveCriticalSection();
  IPI_Exit();
  EXPECT_EQ(PfGetAVIFileUseCount(), uses + 1);  // one user left: nothing ended
  IPI_EnterCriticalSection();
  IPI_LeaveCriticalSection();
  IPI_Exit();
  EXPECT_EQ(PfGetAVIFileUseCount(), uses);  // the last end ends the AVI service
  IPI_Exit();                               // never below 0
  IPI_EnterCriticalSection();               // not ready: does nothing
  IPI_LeaveCriticalSection();
  FormatRouterTest_SetLibraryName(IMGTYPE_AVI, nullptr);
}

// Starts and ends from many threads at once keep the count: the last end ends the services.
TEST(ProcessState, ConcurrentStartsAndEnds) {
  FormatRouterTest_SetLibraryName(IMGTYPE_AVI, "routerstub");
  LONG uses = PfGetAVIFileUseCount();
  ASSERT_NE(DIB_LoadLibrary(IMGTYPE_AVI), nullptr);
  IPI_Initialize(IPI_INIT_ALL);  // held while the threads run
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([] {
      for (int i = 0; i < 50; ++i) {
        IPI_Initialize(IPI_INIT_ALL);
        IPI_EnterCriticalSection();
        IPI_LeaveCriticalSection();
        IPI_Exit();
      }
    });
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(PfGetAVIFileUseCount(), uses + 1);
  IPI_Exit();
  EXPECT_EQ(PfGetAVIFileUseCount(), uses);
  FormatRouterTest_SetLibraryName(IMGTYPE_AVI, nullptr);
}

TEST(ProcessState, Texts) {
  EXPECT_EQ(IPI_GetIniFile(), nullptr);
  EXPECT_EQ(IPI_SetIniFile(""), 1);
  EXPECT_EQ(IPI_GetIniFile(), nullptr);
  EXPECT_EQ(IPI_SetIniFile("C:\\X\\a.ini"), 1);
  EXPECT_STREQ(IPI_GetIniFile(), "C:\\X\\a.ini");
  EXPECT_EQ(IPI_SetIniFile(nullptr), 0);
  EXPECT_EQ(IPI_SetIniFile(std::string(264, 'a').c_str()), 0);  // too long: refused
  EXPECT_EQ(IPI_SetIniFile(std::string(263, 'b').c_str()), 1);
  EXPECT_EQ(std::strlen(IPI_GetIniFile()), 263u);
  EXPECT_EQ(IPI_GetHelpTopic(), nullptr);
  EXPECT_EQ(IPI_SetHelpTopic("ﾍﾙﾌﾟ"), 1);
  EXPECT_STREQ(IPI_GetHelpTopic(), "ﾍﾙﾌﾟ");
  EXPECT_EQ(IPI_SetHelpTopic(std::string(300, 'c').c_str()), 0);
  EXPECT_STREQ(IPI_GetHelpTopic(), "ﾍﾙﾌﾟ");
  HWND w = reinterpret_cast<HWND>(0x1234);
  EXPECT_EQ(IPI_SetMainWindow(w), w);
  EXPECT_EQ(IPI_GetMainWindow(), w);
  IPI_SetMainWindow(nullptr);
}

std::string RegistryText(LPCSTR exe, LPCSTR value) {
  std::string key = std::string("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\") + exe;
  char buf[512] = {};
  DWORD size = sizeof buf, type = 0;
  HKEY k;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS) return "-";
  RegQueryValueExA(k, value, nullptr, &type, reinterpret_cast<BYTE*>(buf), &size);
  RegCloseKey(k);
  return buf;
}

TEST(InstallPath, RegisterAndRead) {
  EXPECT_EQ(IPI_RegInstallPath("x.exe", "C:\\Program\\X\\"), 0);
  EXPECT_EQ(RegistryText("x.exe", "Path"), "C:\\Program\\X");
  EXPECT_EQ(RegistryText("x.exe", nullptr), "C:\\Program\\X\\x.exe");
  EXPECT_EQ(IPI_RegInstallPath(nullptr, "C:\\"), ERROR_INVALID_PARAMETER);
  char out[260];
  EXPECT_EQ(IPI_GetInstallPath("x.exe", sizeof out, out), 13);
  EXPECT_STREQ(out, "C:\\Program\\X\\");
  EXPECT_EQ(IPI_GetInstallPath("x.exe", 0, out), 0);
  EXPECT_EQ(IPI_GetInstallPath(nullptr, 10, out), 0);
}

TEST(InstallPath, FallsBackToTheCurrentFolder) {
  char current[MAX_PATH];
  DWORD n = GetCurrentDirectoryA(sizeof current, current);
  ASSERT_GT(n, 0u);
  std::string expected(current, n);
  if (expected.back() != '\\') expected += '\\';
  char out[MAX_PATH + 2];
  EXPECT_EQ(IPI_GetInstallPath("nothere.exe", sizeof out, out), int(expected.size()));
  EXPECT_EQ(out, expected);
  // A "Path" that leaves no room for the backslash falls back; so does one that fits exactly
  // only with the backslash added.
  std::string folder = "C:\\" + std::string(expected.size() + 10, 'F');
  ASSERT_EQ(IPI_RegInstallPath("long.exe", folder.c_str()), 0);
  EXPECT_EQ(IPI_GetInstallPath("long.exe", int(folder.size() + 1), out), int(expected.size()));
  EXPECT_EQ(out, expected);
  EXPECT_EQ(IPI_GetInstallPath("long.exe", int(folder.size() + 2), out), int(folder.size() + 1));
  EXPECT_EQ(out, folder + "\\");
  // Neither fits: 0 and an empty text.
  EXPECT_EQ(IPI_GetInstallPath("nothere.exe", 3, out), 0);
  EXPECT_STREQ(out, "");
}

TEST(ModelessDialogs, ListedTwiceDeletedOnce) {
  HWND a = reinterpret_cast<HWND>(0x10), b = reinterpret_cast<HWND>(0x20);
  EXPECT_EQ(IPI_AddModelessDialog(nullptr), 0);
  EXPECT_EQ(IPI_AddModelessDialog(a), 1);
  EXPECT_EQ(IPI_AddModelessDialog(b), 2);
  EXPECT_EQ(IPI_AddModelessDialog(a), 3);
  EXPECT_EQ(IPI_DeleteModelessDialog(a), 2);
  EXPECT_EQ(IPI_DeleteModelessDialog(reinterpret_cast<HWND>(0x30)), 2);
  EXPECT_EQ(IPI_IsDialogMessage(nullptr), FALSE);
  EXPECT_EQ(IPI_DeleteModelessDialog(b), 1);
  EXPECT_EQ(IPI_DeleteModelessDialog(a), 0);
  EXPECT_EQ(IPI_DeleteModelessDialog(a), 0);
}

TEST(SharedPalette, CountedAndCube) {
  HPALETTE p = IPI_GetPalette();
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(IPI_GetPalette(), p);
  PALETTEENTRY e[256];
  ASSERT_EQ(GetPaletteEntries(p, 0, 256, e), 256u);
  auto rgb = [](const PALETTEENTRY& x) { return RGB(x.peRed, x.peGreen, x.peBlue); };
  EXPECT_EQ(rgb(e[0]), RGB(255, 255, 255));
  EXPECT_EQ(rgb(e[1]), RGB(255, 255, 204));
  EXPECT_EQ(rgb(e[36]), RGB(204, 255, 255));
  EXPECT_EQ(rgb(e[215]), RGB(0, 0, 0));
  EXPECT_EQ(rgb(e[216]), RGB(0, 0, 0));
  EXPECT_EQ(IPI_ReleasePalette(), 1);
  EXPECT_EQ(IPI_ReleasePalette(), 0);
  EXPECT_EQ(IPI_ReleasePalette(), 0);
  EXPECT_EQ(GetObjectType(p), 0u);  // deleted
}

}  // namespace

}  // namespace process_state_test
