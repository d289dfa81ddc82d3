// Environment variables, the command line, the version and the machine's identity.
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "child_process.h"
#include "windows.h"

namespace environment_test {  // one unity batch may hold several test files

namespace {

// Output of a command of this machine (an independent reference), trailing newline removed.
std::string Output(const std::string& command) {
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    // A failing command, such as one the shell cannot find, gives an empty string rather than
    // partial output. Callers take empty as "no reference" and skip or fall back.
    if (pclose(p) != 0) out.clear();
  }
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

TEST(Environment, ShiftJisOnTheSuiteSideUtf8InTheProcess) {
  const char* value = "C:\\日本語\\表";  // Shift-JIS at run time; 表 ends in 0x5C
  ASSERT_TRUE(SetEnvironmentVariableA("PF_ENV_SJIS", value));
  // The trail byte 0x5C of 表 must be converted together with its lead byte; taken alone it would
  // leave a stray backslash in the UTF-8 value.
  EXPECT_STREQ(getenv("PF_ENV_SJIS"), "C:\\\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\\\xE8\xA1\xA8");
  char buf[64];
  // The length counts Shift-JIS bytes without the terminator: 3 for the drive, 6 for 日本語, 1 for
  // the backslash and 2 for 表, 12 in all.
  EXPECT_EQ(GetEnvironmentVariableA("PF_ENV_SJIS", buf, sizeof buf), strlen(value));
  EXPECT_STREQ(buf, value);
  setenv("PF_ENV_UTF8", "\xE3\x81\x82", 1);  // "あ" set by a Linux program
  EXPECT_EQ(GetEnvironmentVariableA("PF_ENV_UTF8", buf, sizeof buf), 2u);
  EXPECT_STREQ(buf, "あ");
}

TEST(Environment, SizeRules) {
  ASSERT_TRUE(SetEnvironmentVariableA("PF_ENV_SIZE", "12345"));
  char buf[16];
  // The result changes meaning with the size. "12345" needs 6 bytes, so sizes 0 and 5 return 6 and
  // leave the buffer alone, while 6 and 16 copy and return the length 5.
  struct {
    DWORD size;
    DWORD result;
    bool copied;
  } cases[] = {{0, 6, false}, {5, 6, false}, {6, 5, true}, {16, 5, true}};
  for (auto& c : cases) {
    strcpy(buf, "old");
    EXPECT_EQ(GetEnvironmentVariableA("PF_ENV_SIZE", buf, c.size), c.result) << c.size;
    EXPECT_STREQ(buf, c.copied ? "12345" : "old") << c.size;
  }
  EXPECT_EQ(GetEnvironmentVariableA("PF_ENV_SIZE", nullptr, 0), 6u);

  SetLastError(0);
  EXPECT_EQ(GetEnvironmentVariableA("PF_ENV_NOT_SET", buf, sizeof buf), 0u);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_ENVVAR_NOT_FOUND);
  ASSERT_TRUE(SetEnvironmentVariableA("PF_ENV_EMPTY", ""));
  // A return of 0 fits both an empty and a missing variable, so the last error must tell them
  // apart. The odd starting value shows that the call resets it.
  SetLastError(1234);
  strcpy(buf, "old");
  EXPECT_EQ(GetEnvironmentVariableA("PF_ENV_EMPTY", buf, sizeof buf), 0u);
  EXPECT_EQ(GetLastError(), (DWORD)NO_ERROR);  // empty, not missing
  EXPECT_STREQ(buf, "");
}

TEST(Environment, NamesIgnoreCaseAndValuesCanBeRemoved) {
  setenv("PfMixedCase", "x", 1);
  char buf[16];
  EXPECT_EQ(GetEnvironmentVariableA("PFMIXEDCASE", buf, sizeof buf), 1u);
  EXPECT_STREQ(buf, "x");
  ASSERT_TRUE(SetEnvironmentVariableA("pfmixedcase", "y"));  // replaces the existing one
  EXPECT_STREQ(getenv("PfMixedCase"), "y");
  // Linux names are case-sensitive, so a set that ignored the existing spelling would have left a
  // second variable here.
  EXPECT_EQ(getenv("pfmixedcase"), nullptr);
  ASSERT_TRUE(SetEnvironmentVariableA("PFMIXEDCASE", nullptr));
  EXPECT_EQ(getenv("PfMixedCase"), nullptr);
  SetLastError(0);
  EXPECT_FALSE(SetEnvironmentVariableA("PFMIXEDCASE", nullptr));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_ENVVAR_NOT_FOUND);
  // The two calls report a bad name differently: setting calls it an invalid parameter, reading
  // just finds no such variable.
  for (const char* bad : {"", "A=B"}) {
    SetLastError(0);
    EXPECT_FALSE(SetEnvironmentVariableA(bad, "v")) << bad;
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PARAMETER) << bad;
    char buf2[8];
    EXPECT_EQ(GetEnvironmentVariableA(bad, buf2, sizeof buf2), 0u) << bad;
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_ENVVAR_NOT_FOUND) << bad;
  }
  EXPECT_FALSE(SetEnvironmentVariableA(nullptr, "v"));
}

TEST(Environment, ExpandReferences) {
  ASSERT_TRUE(SetEnvironmentVariableA("PF_X_A", "alpha"));
  ASSERT_TRUE(SetEnvironmentVariableA("PF_X_J", "ソ"));  // 0x83 0x5C
  // The result is not checked, because removing a variable that is not set returns FALSE.
  SetEnvironmentVariableA("PF_X_UNSET", nullptr);
  // A pair of percent signs that names no variable is kept with both signs, and the search goes on
  // after the second. In "50% of %PF_X_A%" that uses up the sign before PF_X_A, so the last one
  // stands alone and nothing is expanded.
  struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"%PF_X_A%\\x", "alpha\\x"},
      {"a%pf_x_a%b%PF_X_A%c", "aalphabalphac"},
      {"%PF_X_UNSET%", "%PF_X_UNSET%"},
      {"%PF_X_UNSET%%PF_X_A%", "%PF_X_UNSET%alpha"},
      {"100%", "100%"},
      {"%%", "%%"},
      {"50% of %PF_X_A%", "50% of %PF_X_A%"},  // the first '%' opens " of "
      {"ソ\\%PF_X_J%", "ソ\\ソ"},
      {"", ""},
  };
  for (auto& c : cases) {
    char buf[128];
    DWORD n = ExpandEnvironmentStringsA(c.in, buf, sizeof buf);
    // Unlike GetEnvironmentVariableA, the count includes the terminator on success too: "alpha\x"
    // gives 8.
    EXPECT_EQ(n, strlen(c.out) + 1) << c.in;
    EXPECT_STREQ(buf, c.out) << c.in;
  }
  char small[4] = "old";
  EXPECT_EQ(ExpandEnvironmentStringsA("%PF_X_A%", small, sizeof small), 6u);
  EXPECT_STREQ(small, "old");
  EXPECT_EQ(ExpandEnvironmentStringsA("%PF_X_A%", nullptr, 0), 6u);
}

PF_CHILD(write_command_line) {
  // The temporary stream is closed at the end of this statement, so the file is complete before
  // the child exits.
  std::ofstream(args.at(0), std::ios::binary) << GetCommandLineA();
  // This compares addresses, not text: the child fails if two calls return different strings.
  return GetCommandLineA() == GetCommandLineA() ? 0 : 1;
}

TEST(Environment, CommandLineFollowsThePlatformsQuoting) {
  std::string out = pftest::TestDataFolder() + "/cmdline.txt";
  // The child takes the first argument as its output path. The others cover the quoting cases:
  // spaces, a tab, an empty argument, a quote, and backslashes at the end or before a quote, which
  // count differently there than elsewhere.
  std::vector<std::string> args = {out,        "plain",    "two words",       "q\"x", "", "tail\\",
                                   "sp ace\\", "a\\\\\"b", "/tmp/linux path", "\t"};
  auto child = pftest::ChildProcess::Start("write_command_line", args);
  ASSERT_EQ(child.Wait(), 0);
  std::ifstream in(out, std::ios::binary);
  std::string line((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());

  // Python's implementation of the same rules is the reference.
  char exe[4096];
  // readlink writes no terminator, so one byte is kept free for it.
  ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  ASSERT_GT(n, 0);
  exe[n] = '\0';
  std::string script =
      "import subprocess,sys; sys.stdout.write(subprocess.list2cmdline(sys.argv[1:]))";
  // The program path and the child option come first because they are part of the child's command
  // line too.
  std::string command =
      "/usr/bin/python3 -c '" + script + "' '" + exe + "' '--pf-child=write_command_line'";
  for (auto& a : args) {
    std::string quoted = "'";
    // Inside single quotes the shell takes everything literally except an apostrophe, which has to
    // close the quotes, appear escaped and open them again.
    for (char c : a) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    command += " " + quoted + "'";
  }
  std::string expected = Output(command);
  if (expected.empty()) GTEST_SKIP() << "python3 is not available";
  EXPECT_EQ(line, expected);
}

TEST(Environment, CommandLineOfThisProcess) {
  LPSTR line = GetCommandLineA();
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(GetCommandLineA(), line);  // one string for the whole process
  char exe[4096];
  ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  ASSERT_GT(n, 0);
  EXPECT_NE(strstr(line, "platform_test"), nullptr) << line;
}

TEST(Environment, VersionIsWindowsXp) {
  DWORD v = GetVersion();
  // The high word 0x0A28 is build 2600; in the low word 0x0105 the low byte is major version 5 and
  // the high byte minor version 1.
  EXPECT_EQ(v, 0x0A280105u);
  EXPECT_EQ(LOBYTE(LOWORD(v)), 5);
  EXPECT_EQ(HIBYTE(LOWORD(v)), 1);
  EXPECT_EQ(HIWORD(v), 2600);
  EXPECT_EQ(v & 0x80000000u, 0u);  // not the Windows 9x family

  OSVERSIONINFOA vi;
  // The fill makes a field that the call leaves unwritten show up as a wrong value.
  memset(&vi, 0xCC, sizeof vi);
  vi.dwOSVersionInfoSize = sizeof vi;
  ASSERT_TRUE(GetVersionExA(&vi));
  EXPECT_EQ(vi.dwMajorVersion, 5u);
  EXPECT_EQ(vi.dwMinorVersion, 1u);
  EXPECT_EQ(vi.dwBuildNumber, 2600u);
  EXPECT_EQ(vi.dwPlatformId, (DWORD)VER_PLATFORM_WIN32_NT);
  EXPECT_STREQ(vi.szCSDVersion, "Service Pack 3");

  OSVERSIONINFOEXA ex;
  memset(&ex, 0xCC, sizeof ex);
  ex.dwOSVersionInfoSize = sizeof ex;
  // The longer structure begins with the fields of the shorter one, and the size field tells the
  // call which of them it was given.
  ASSERT_TRUE(GetVersionExA(reinterpret_cast<LPOSVERSIONINFOA>(&ex)));
  EXPECT_EQ(ex.wServicePackMajor, 3);
  EXPECT_EQ(ex.wServicePackMinor, 0);
  EXPECT_EQ(ex.wProductType, VER_NT_WORKSTATION);
  EXPECT_EQ(ex.dwBuildNumber, 2600u);

  // Only the exact sizes of the two structures, 148 and 156 bytes, are accepted; 147 falls just
  // short and 152 lies between them.
  for (DWORD size : {0u, 100u, 147u, 152u, 200u}) {
    vi.dwOSVersionInfoSize = size;
    SetLastError(0);
    EXPECT_FALSE(GetVersionExA(&vi)) << size;
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INSUFFICIENT_BUFFER) << size;
  }
}

TEST(Environment, ComputerName) {
  std::string host = Output("hostname");
  if (host.empty()) {
    char h[256] = {};
    gethostname(h, sizeof h - 1);
    host = h;
  }
  // The expected name ends at the first dot and after at most 15 characters, so
  // "build-server-number7.example.org" would become "BUILD-SERVER-NU".
  std::string expected = host.substr(0, host.find('.')).substr(0, MAX_COMPUTERNAME_LENGTH);
  for (auto& c : expected) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
  char buf[MAX_COMPUTERNAME_LENGTH + 1];
  DWORD size = sizeof buf;
  ASSERT_TRUE(GetComputerNameA(buf, &size));
  EXPECT_EQ(std::string(buf), expected);
  // On success the size leaves out the terminator; on failure, below, it is the size needed with
  // the terminator.
  EXPECT_EQ(size, expected.size());
  char tiny[1];
  size = sizeof tiny;
  SetLastError(0);
  EXPECT_FALSE(GetComputerNameA(tiny, &size));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_BUFFER_OVERFLOW);
  EXPECT_EQ(size, expected.size() + 1);
}

TEST(Environment, UserName) {
  std::string expected = Output("id -un");
  char buf[UNLEN + 1];
  DWORD size = sizeof buf;
  ASSERT_TRUE(GetUserNameA(buf, &size));
  // Without a reference only the name goes unchecked; the size rules below still apply.
  if (!expected.empty()) {
    EXPECT_EQ(std::string(buf), expected);
  }
  EXPECT_EQ(size, strlen(buf) + 1);  // counts the terminator
  DWORD small = 1;
  SetLastError(0);
  EXPECT_FALSE(GetUserNameA(buf, &small));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INSUFFICIENT_BUFFER);
  // The failed call must have left the name from the first call in the buffer, since its length is
  // measured again here.
  EXPECT_EQ(small, strlen(buf) + 1);
}

TEST(Environment, SystemInfo) {
  SYSTEM_INFO si;
  memset(&si, 0xCC, sizeof si);
  GetSystemInfo(&si);
  EXPECT_EQ(si.dwPageSize, static_cast<DWORD>(getpagesize()));
  // Addresses are handed out in steps of 64 KiB, whatever the page size.
  EXPECT_EQ(si.dwAllocationGranularity, 65536u);
  std::string cpus = Output("getconf _NPROCESSORS_ONLN");
  if (!cpus.empty()) {
    EXPECT_EQ(si.dwNumberOfProcessors, std::stoul(cpus));
  }
  EXPECT_GE(si.dwNumberOfProcessors, 1u);
  EXPECT_NE(si.dwActiveProcessorMask, 0u);
  EXPECT_LT(si.lpMinimumApplicationAddress, si.lpMaximumApplicationAddress);
#if defined(__x86_64__)
  EXPECT_EQ(si.wProcessorArchitecture, PROCESSOR_ARCHITECTURE_AMD64);
#endif
}

TEST(Environment, JapaneseLocale) {
  // The sublanguage sits above the ten bits of the primary language: (1 << 10) | 0x11 is 0x0411.
  EXPECT_EQ(MAKELANGID(LANG_JAPANESE, SUBLANG_DEFAULT), 0x0411);
  EXPECT_EQ(GetUserDefaultLCID(), 0x0411u);
  EXPECT_EQ(GetSystemDefaultLCID(), 0x0411u);
  EXPECT_EQ(GetUserDefaultLangID(), 0x0411);
  EXPECT_EQ(GetSystemDefaultLangID(), 0x0411);
  EXPECT_EQ(PRIMARYLANGID(GetUserDefaultLangID()), LANG_JAPANESE);
}

}  // namespace

}  // namespace environment_test
