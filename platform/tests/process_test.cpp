// CreateProcessA, WinExec, GetExitCodeProcess, TerminateProcess and waits on process handles.
// The command-line table is checked by a child of this executable that writes the argv it
// got; the expected argv are the platform's examples of its splitting rules.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "child_process.h"
#include "kernel/codepage_internal.h"
#include "test_folder.h"
#include "windows.h"

namespace process_test {  // one unity batch may hold several test files

namespace fs = std::filesystem;

namespace {

std::string Self() { return fs::read_symlink("/proc/self/exe").string(); }

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Writes its arguments, each followed by a NUL, to $PF_ARGV_FILE.
PF_CHILD(write_argv) {
  std::ofstream out(getenv("PF_ARGV_FILE"), std::ios::binary);
  for (const auto& a : args) out << a << '\0';
  return 0;
}
PF_CHILD(exit_with) { return std::stoi(args.at(0)); }
PF_CHILD(sleep_long) {
  sleep(30);
  return 0;
}

// The platform's examples of its splitting rules: a line and its arguments.
struct CommandLineCase {
  const char* line;
  std::vector<std::string> argv;
};
const CommandLineCase kCommandLines[] = {
    {R"("a b c" d e)", {"a b c", "d", "e"}},
    {R"("ab\"c" "\\" d)", {"ab\"c", "\\", "d"}},
    {R"(a\\\b d"e f"g h)", {"a\\\\\\b", "de fg", "h"}},
    {R"(a\\\"b c d)", {"a\\\"b", "c", "d"}},
    {R"(a\\\\"b c" d e)", {"a\\\\b c", "d", "e"}},
    {R"(a"b"" c d)", {"ab\" c d"}},
    {"  tab\there  \"\" end", {"tab", "here", "", "end"}},
    {R"(C:\Program Files\x "C:\dir\\" "日本 語")",
     {"C:\\Program", "Files\\x", "C:\\dir\\", "日本 語"}},
};

// The arguments PfSplitArgumentsA gives for a text.
std::vector<std::string> SplitArguments(const std::string& text) {
  int count = -1;
  const DWORD size = PfSplitArgumentsA(text.c_str(), DWORD(text.size()), nullptr, 0, &count);
  std::string joined(size, '\x7f');
  EXPECT_EQ(PfSplitArgumentsA(text.c_str(), DWORD(text.size()), joined.data(), size, nullptr),
            size);
  std::vector<std::string> out;
  for (size_t at = 0; int(out.size()) < count; at = joined.find('\0', at) + 1)
    out.emplace_back(joined.c_str() + at);
  EXPECT_EQ(joined.back(), '\0');
  return out;
}

class Process : public pftest::FolderTest {
 protected:
  void SetUp() override {
    MakeFolder("process");
    self_ = pf::ToSuitePath(Self());
  }
  // Starts this executable with the command-line text after the program; waits for its end.
  DWORD RunSelf(const std::string& rest, HANDLE* keep = nullptr) {
    std::string line = "x " + rest;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessA(self_.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        nullptr, &pi))
      return 1000 + GetLastError();
    EXPECT_EQ(WaitForSingleObject(pi.hProcess, 20000), WAIT_OBJECT_0);
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeProcess(pi.hProcess, &code));
    CloseHandle(pi.hThread);
    if (keep)
      *keep = pi.hProcess;
    else
      CloseHandle(pi.hProcess);
    return code;
  }
  std::string self_;
};

TEST_F(Process, CommandLineRulesTable) {
  const std::string file = L("argv");
  setenv("PF_ARGV_FILE", file.c_str(), 1);
  for (const auto& c : kCommandLines) {
    SCOPED_TRACE(c.line);
    std::string utf8;
    ASSERT_TRUE(pf::SjisToUtf8(std::string("--pf-child=write_argv ") + c.line, utf8));
    ASSERT_EQ(RunSelf(std::string("--pf-child=write_argv ") + c.line), 0u);
    std::vector<std::string> got;
    std::string all = ReadFile(file);
    for (size_t at = 0; at < all.size();) {
      size_t end = all.find('\0', at);
      got.push_back(pf::Utf8ToSjisLossy(all.substr(at, end - at)));
      at = end + 1;
    }
    EXPECT_EQ(got, c.argv);
  }
  unsetenv("PF_ARGV_FILE");
}

// The splitter of command lines and file-name lists follows the same rules as the program
// start, for every token (the table's lines are all arguments here); in Shift-JIS text a trail
// byte 0x5C ("表" is 0x95 0x5C) is no backslash; a text is read to its NUL or its length.
TEST(SplitArguments, SameRulesAsTheProgramStart) {
  for (const auto& c : kCommandLines) EXPECT_EQ(SplitArguments(c.line), c.argv) << c.line;
  EXPECT_EQ(SplitArguments("\"C:\\表\" \"表\\\"x\""),
            (std::vector<std::string>{"C:\\表", "表\"x"}));
  EXPECT_EQ(SplitArguments(std::string("a b\0c", 5)), (std::vector<std::string>{"a", "b"}));
  int count = -1;
  EXPECT_EQ(PfSplitArgumentsA("a b", 1, nullptr, 0, &count), 3u);
  EXPECT_EQ(count, 1);
  char small[2] = {'x', 'y'};
  EXPECT_EQ(PfSplitArgumentsA("ab", 2, small, sizeof small, nullptr), 4u);
  EXPECT_EQ(small[0], 'x');  // nothing written when it does not fit
  EXPECT_EQ(SplitArguments("  \t "), std::vector<std::string>{});
}

TEST_F(Process, ExitCodesWaitsAndTermination) {
  EXPECT_EQ(RunSelf("--pf-child=exit_with 7"), 7u);
  std::string line = "x --pf-child=sleep_long";
  PROCESS_INFORMATION pi{};
  ASSERT_TRUE(CreateProcessA(self_.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                             nullptr, nullptr, &pi));
  EXPECT_GT(pi.dwProcessId, 0u);
  DWORD code = 0;
  EXPECT_TRUE(GetExitCodeProcess(pi.hProcess, &code));
  EXPECT_EQ(code, static_cast<DWORD>(STILL_ACTIVE));
  EXPECT_EQ(WaitForSingleObject(pi.hProcess, 0), static_cast<DWORD>(WAIT_TIMEOUT));
  HANDLE both[2] = {pi.hProcess, pi.hThread};
  EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 20), static_cast<DWORD>(WAIT_TIMEOUT));
  EXPECT_TRUE(TerminateProcess(pi.hProcess, 42));
  EXPECT_EQ(WaitForMultipleObjects(2, both, TRUE, 20000), WAIT_OBJECT_0);
  EXPECT_TRUE(GetExitCodeProcess(pi.hProcess, &code));
  EXPECT_EQ(code, 42u);
  EXPECT_FALSE(TerminateProcess(pi.hProcess, 1));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  EXPECT_FALSE(GetExitCodeProcess(pi.hProcess, &code));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

// The program is the first token only: an unquoted path with blanks is not completed by
// trying longer prefixes of the line.
TEST_F(Process, UnquotedPathsWithBlanksAreNotCompleted) {
  fs::create_directories(L("dir with blank"));
  const std::string marker = L("started");
  {
    std::ofstream s(L("dir with blank/prog"));
    s << "#!/bin/sh\ntouch '" << marker << "'\n";
  }
  chmod(L("dir with blank/prog").c_str(), 0755);
  std::string line = S("dir with blank\\prog.exe") + " arg";
  PROCESS_INFORMATION pi{};
  EXPECT_FALSE(CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                              nullptr, &pi));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(WinExec(line.c_str(), SW_SHOWNORMAL), static_cast<UINT>(ERROR_FILE_NOT_FOUND));
  EXPECT_NE(access(marker.c_str(), F_OK), 0);
  // Quoted, the path starts its program (".exe" may be left off on disk).
  std::string quoted = "\"" + S("dir with blank\\prog.exe") + "\" arg";
  EXPECT_GT(WinExec(quoted.c_str(), SW_SHOWNORMAL), 31u);
  for (int i = 0; i < 2000 && access(marker.c_str(), F_OK) != 0; ++i) usleep(5000);
  EXPECT_EQ(access(marker.c_str(), F_OK), 0);
}

// A copy of a suite program in another folder still finds the suite's libraries.
TEST_F(Process, CopyElsewhereFindsTheLibraries) {
  const std::string copy = L("saver.scr");
  if (link(Self().c_str(), copy.c_str()) != 0) fs::copy_file(Self(), copy);
  std::string line = "saver.scr --pf-child=exit_with 3";
  PROCESS_INFORMATION pi{};
  ASSERT_TRUE(CreateProcessA(S("saver.scr").c_str(), line.data(), nullptr, nullptr, FALSE, 0,
                             nullptr, nullptr, nullptr, &pi));
  ASSERT_EQ(WaitForSingleObject(pi.hProcess, 20000), WAIT_OBJECT_0);
  DWORD code = 0;
  EXPECT_TRUE(GetExitCodeProcess(pi.hProcess, &code));
  EXPECT_EQ(code, 3u);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
}

}  // namespace

}  // namespace process_test
