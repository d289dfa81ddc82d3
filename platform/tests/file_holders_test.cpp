// PfGetFileHolderName: the program that keeps a file from being deleted is named by its
// top-level window's title, else by its program name; one that shares deleting, and the
// calling process itself, are not holders.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "child_process.h"
#include "message_pump.h"
#include "platform/file_holders.h"
#include "test_folder.h"
#include "wait_until.h"
#include "windows.h"

namespace file_holders_test {  // one unity batch may hold several test files

namespace {

// Holds a file open (suite path, share mode) and, with a title, shows a top-level window of
// that title; writes the marker file once both are there, then answers its messages until the
// stop file exists.
PF_CHILD(hold_for_holder_name) {
  const std::string path = args.at(0), title = args.at(2), ready = args.at(3), stop = args.at(4);
  HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, static_cast<DWORD>(std::stoul(args.at(1))),
                         nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return 1;
  if (!title.empty()) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.lpszClassName = "HolderNameWindow";
    RegisterClassA(&wc);
    if (!CreateWindowExA(0, wc.lpszClassName, title.c_str(), WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0,
                         100, 80, nullptr, nullptr, nullptr, nullptr))
      return 2;
  }
  std::ofstream(ready) << "open";
  const bool stopped = pftest::WaitUntil(
      [&] {
        pftest::Pump();
        return access(stop.c_str(), F_OK) == 0;
      },
      "the stop");
  CloseHandle(h);
  return stopped ? 0 : 3;
}

class FileHolders : public pftest::FolderTest {
 protected:
  void SetUp() override { MakeFolder("holders"); }
};

TEST_F(FileHolders, TheProgramThatDeniesDeletingIsNamed) {
  const struct {
    const char* name;
    DWORD share;
    std::string title;
    bool named;
    std::string expected;
  } cases[] = {
      {"denies deleting, a window", FILE_SHARE_READ, "写真の整理 - Pictavo", true,
       "写真の整理 - Pictavo"},
      {"denies deleting, no window", FILE_SHARE_READ | FILE_SHARE_WRITE, "", true, "platform_test"},
      {"shares deleting", FILE_SHARE_READ | FILE_SHARE_DELETE, "共有するだけ", false, ""},
  };
  int round = 0;
  for (const auto& t : cases) {
    SCOPED_TRACE(t.name);
    const std::string n = std::to_string(++round);
    std::ofstream(L("held" + n + ".alb")) << "album";
    const std::string held = S("held" + n + ".alb");
    auto child = pftest::ChildProcess::Start(
        "hold_for_holder_name",
        {held, std::to_string(t.share), t.title, L("ready" + n), L("stop" + n)});
    struct stat st;
    ASSERT_TRUE(
        pftest::WaitUntil([&] { return stat(L("ready" + n).c_str(), &st) == 0; }, "the holder"));
    // The caller's own open does not make it a holder.
    HANDLE own =
        CreateFileA(held.c_str(), GENERIC_READ, t.share, nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_NE(own, INVALID_HANDLE_VALUE);
    char name[64] = "unchanged";
    SetLastError(ERROR_SUCCESS);
    EXPECT_EQ(PfGetFileHolderName(held.c_str(), name, sizeof name), t.named ? TRUE : FALSE);
    if (t.named) {
      EXPECT_EQ(std::string(name), t.expected);
    } else {
      EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_FOUND));
      EXPECT_EQ(std::string(name), "");
    }
    // A name longer than the buffer is cut at a character boundary.
    if (!t.title.empty() && t.named) {
      char cut[8];
      ASSERT_TRUE(PfGetFileHolderName(held.c_str(), cut, sizeof cut));
      EXPECT_EQ(std::string(cut), t.expected.substr(0, 6));  // three double-byte characters
    }
    CloseHandle(own);
    std::ofstream(L("stop" + n)) << "stop";
    EXPECT_EQ(child.Wait(), 0);
  }
  // Nobody holds a file no process has open; a missing file fails as a missing file.
  std::ofstream(L("free.alb")) << "album";
  EXPECT_FALSE(PfGetFileHolderName(S("free.alb").c_str(), nullptr, 0));
  char name[64];
  EXPECT_FALSE(PfGetFileHolderName(S("free.alb").c_str(), name, sizeof name));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_FOUND));
  EXPECT_FALSE(PfGetFileHolderName(S("missing.alb").c_str(), name, sizeof name));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

}  // namespace

}  // namespace file_holders_test
