// PF_WINMAIN's main: WinMain's arguments and exit status.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/program_entry.h"
#include "windows.h"

namespace program_entry_test {  // one unity batch may hold several test files

namespace {

struct Seen {
  HINSTANCE instance, previous;
  std::string text;
  int show;
} gSeen;

int WINAPI RecordingWinMain(HINSTANCE instance, HINSTANCE previous, LPSTR text, int show) {
  gSeen = {instance, previous, text, show};
  return 42;
}

const char* U8(const char8_t* s) { return reinterpret_cast<const char*>(s); }

TEST(ProgramEntry, WinMainGetsTheQuotedShiftJisTextAndGivesTheExitStatus) {
  char path[MAX_PATH], tmp[MAX_PATH];
  ASSERT_GT(PfFromLinuxPath(U8(u8"/tmp/x y/表.png"), path, sizeof path), 0u);
  ASSERT_GT(PfFromLinuxPath("/tmp", tmp, sizeof tmp), 0u);
  const struct {
    std::vector<const char*> args;
    std::string text;
  } cases[] = {
      {{}, ""},
      {{"plain", "two words", ""}, "plain \"two words\" \"\""},
      // "表" is 0x95 0x5C: its trail byte is no backslash to double or escape.
      {{U8(u8"a 表"), U8(u8"表\""), U8(u8"表 示\\")}, "\"a 表\" 表\\\" \"表 示\\\\\""},
      {{U8(u8"/tmp/x y/表.png"), "C:\\dir\\"}, "\"" + std::string(path) + "\" C:\\dir\\"},
      // A switch stays a switch; a one-part path is a path when it exists.
      {{"/kq", "/PASTEFILES", "/tmp"}, "/kq /PASTEFILES " + std::string(tmp)},
  };
  for (const auto& c : cases) {
    std::vector<char*> argv = {const_cast<char*>("/opt/suite/program")};
    for (const char* a : c.args) argv.push_back(const_cast<char*>(a));
    gSeen = {};
    EXPECT_EQ(PfRunWinMain(static_cast<int>(argv.size()), argv.data(), RecordingWinMain), 42);
    EXPECT_EQ(gSeen.text, c.text);
    EXPECT_EQ(gSeen.instance, GetModuleHandleA(nullptr));
    EXPECT_EQ(gSeen.previous, nullptr);
    EXPECT_EQ(gSeen.show, SW_SHOWNORMAL);
  }
  EXPECT_EQ(std::string(path).rfind("C:\\", 0), 0u) << path;
}

}  // namespace

}  // namespace program_entry_test
