// Ini files: the private-profile family, the win.ini forms and the parser behind them.
#include <dirent.h>
#include <dlfcn.h>
#include <stdarg.h>
#include <fcntl.h>
#include <ftw.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"
#include "kernel/file_io.h"
#include "kernel/ini_parser.h"
#include "kernel/paths_internal.h"
#include "kernel/profile_internal.h"
#include "scoped_env.h"
#include "wait_until.h"
#include "windows.h"

namespace profile_test {  // one unity batch may hold several test files

using namespace std::string_literals;

namespace {

// Removes a file or a folder with everything in it.
void RemoveTree(const std::string& path) {
  nftw(
      path.c_str(),
      [](const char* name, const struct stat*, int, struct FTW*) { return remove(name); }, 16,
      FTW_DEPTH | FTW_PHYS);
}

// A fresh folder per test (a new one each time a case runs), removed afterwards: its Linux
// path and the suite's name for a file in it.
class Profile : public ::testing::Test {
 protected:
  void SetUp() override {
    static int made = 0;
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir_ = pftest::TestDataFolder() + "/ini-" + info->name() + "-" + std::to_string(++made);
    ASSERT_EQ(mkdir(dir_.c_str(), 0700), 0);
    file_ = Suite("test.ini");
  }
  void TearDown() override { RemoveTree(dir_); }
  std::string Suite(const std::string& name) const { return pf::ToSuitePath(dir_) + "\\" + name; }
  std::string LinuxPath(const std::string& name) const { return dir_ + "/" + name; }
  void WriteRaw(const std::string& bytes, const std::string& name = "test.ini") const {
    std::ofstream out(LinuxPath(name), std::ios::binary | std::ios::trunc);
    out << bytes;
  }
  std::string ReadRaw(const std::string& name = "test.ini") const {
    std::ifstream in(LinuxPath(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  std::string Get(const char* section, const char* key, const char* def = "<default>") const {
    char buf[512];
    GetPrivateProfileStringA(section, key, def, buf, sizeof buf, file_.c_str());
    return buf;
  }
  // A double-NUL list as a vector.
  static std::vector<std::string> List(const char* buf) {
    std::vector<std::string> out;
    for (const char* p = buf; *p; p += strlen(p) + 1) out.emplace_back(p);
    return out;
  }
  std::string dir_;
  std::string file_;
};

TEST_F(Profile, SpacesCaseQuotesAndComments) {
  WriteRaw(
      "; leading comment\r\n"
      "  [ Settings ]  trailing text\r\n"
      "  Name  =   Value with spaces   \r\n"
      "Quoted=\"  kept inside  \"\r\n"
      "Single='x'\r\n"
      "Mismatched=\"x'\r\n"
      "OneQuote=\"\r\n"
      "Empty=\r\n"
      "Equals=a=b\r\n"
      "NoEquals\r\n"
      ";Commented=1\r\n"
      "\tTabbed\t=\tt\t\r\n"
      "Name=second one is ignored\r\n"
      "[other]\r\n"
      "Name=other section\r\n");
  struct {
    const char* section;
    const char* key;
    const char* want;
  } cases[] = {
      {"Settings", "Name", "Value with spaces"},
      {"SETTINGS", "name", "Value with spaces"},
      {" settings ", " NAME ", "Value with spaces"},
      {"Settings", "Quoted", "  kept inside  "},
      {"Settings", "Single", "x"},
      {"Settings", "Mismatched", "\"x'"},
      {"Settings", "OneQuote", "\""},
      {"Settings", "Empty", ""},
      {"Settings", "Equals", "a=b"},
      {"Settings", "NoEquals", ""},
      {"Settings", "Tabbed", "t"},
      {"Settings", ";Commented", "<default>"},
      {"Settings", "Commented", "<default>"},
      {"Other", "NAME", "other section"},
  };
  for (auto& c : cases) EXPECT_EQ(Get(c.section, c.key), c.want) << c.section << "/" << c.key;
}

TEST_F(Profile, MissingFileSectionAndKeyGiveTheDefault) {
  char buf[64];
  struct {
    const char* file;
    const char* section;
    const char* key;
    const char* def;
    const char* want;
  } cases[] = {
      {"missing.ini", "s", "k", "dflt", "dflt"},
      {"test.ini", "nosuch", "k", "dflt  \t ", "dflt"},  // trailing blanks trimmed
      {"test.ini", "s", "nosuch", "  lead", "  lead"},
      {"test.ini", "s", "nosuch", nullptr, ""},
  };
  WriteRaw("[s]\nk=v\n");
  for (auto& c : cases) {
    memset(buf, 'X', sizeof buf);
    SetLastError(0);
    DWORD n =
        GetPrivateProfileStringA(c.section, c.key, c.def, buf, sizeof buf, Suite(c.file).c_str());
    EXPECT_STREQ(buf, c.want) << c.file << " " << c.section << " " << c.key;
    EXPECT_EQ(n, strlen(c.want));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_FILE_NOT_FOUND);
  }
  EXPECT_EQ(GetPrivateProfileStringA("s", "k", "d", buf, sizeof buf, file_.c_str()), 1u);
  EXPECT_STREQ(buf, "v");
  // A missing file or section has no names to list.
  memset(buf, 'X', sizeof buf);
  EXPECT_EQ(GetPrivateProfileStringA(nullptr, nullptr, "d", buf, sizeof buf,
                                     Suite("missing.ini").c_str()),
            0u);
  EXPECT_EQ(buf[0], '\0');
  EXPECT_EQ(GetPrivateProfileStringA("nosuch", nullptr, "d", buf, sizeof buf, file_.c_str()), 0u);
  EXPECT_EQ(buf[0], '\0');
  // Reading never creates the file.
  struct stat st;
  EXPECT_NE(stat(LinuxPath("missing.ini").c_str(), &st), 0);
}

TEST_F(Profile, WriteCreatesFileAndSectionAndKeepsOtherLines) {
  ASSERT_TRUE(WritePrivateProfileStringA("App", "Key", "1", file_.c_str()));
  EXPECT_EQ(ReadRaw(), "[App]\r\nKey=1\r\n");
  ASSERT_TRUE(WritePrivateProfileStringA("app", "KEY", "2", file_.c_str()));
  EXPECT_EQ(ReadRaw(), "[App]\r\nKey=2\r\n");  // the file's spelling of the key stays

  WriteRaw(
      "; header comment\n"
      "[A]\n"
      "x=1 ; not a comment here\n"
      "; comment in A\n"
      "junk line\n"
      "\n"
      "[B]\n"
      "y=2\n");
  ASSERT_TRUE(WritePrivateProfileStringA("A", "z", "3", file_.c_str()));
  ASSERT_TRUE(WritePrivateProfileStringA("B", "y", "22", file_.c_str()));
  ASSERT_TRUE(WritePrivateProfileStringA("C", "w", "4", file_.c_str()));
  EXPECT_EQ(ReadRaw(),
            "; header comment\n"
            "[A]\n"
            "x=1 ; not a comment here\n"
            "; comment in A\n"
            "junk line\n"
            "z=3\n"
            "\n"
            "[B]\n"
            "y=22\n"
            "\n"
            "[C]\n"
            "w=4\n");
  EXPECT_EQ(Get("A", "x"), "1 ; not a comment here");
  EXPECT_EQ(Get("A", "junk line"), "");
}

TEST_F(Profile, DeleteKeyAndSection) {
  WriteRaw("[A]\r\nx=1\r\ny=2\r\nX=dup\r\n\r\n[B]\r\nz=3\r\n; b comment\r\n[a]\r\nq=4\r\n");
  ASSERT_TRUE(WritePrivateProfileStringA("a", "X", nullptr, file_.c_str()));
  EXPECT_EQ(ReadRaw(), "[A]\r\ny=2\r\n\r\n[B]\r\nz=3\r\n; b comment\r\n[a]\r\nq=4\r\n");
  EXPECT_EQ(Get("A", "x"), "<default>");
  // Deleting what is not there leaves the file alone and succeeds.
  EXPECT_TRUE(WritePrivateProfileStringA("A", "nosuch", nullptr, file_.c_str()));
  EXPECT_TRUE(WritePrivateProfileStringA("nosuch", nullptr, nullptr, file_.c_str()));
  EXPECT_TRUE(WritePrivateProfileStringA("s", "k", nullptr, Suite("missing.ini").c_str()));
  struct stat st;
  EXPECT_NE(stat(LinuxPath("missing.ini").c_str(), &st), 0);
  // A null key removes the section with all its lines, in every copy of its header.
  ASSERT_TRUE(WritePrivateProfileStringA("A", nullptr, nullptr, file_.c_str()));
  EXPECT_EQ(ReadRaw(), "[B]\r\nz=3\r\n; b comment\r\n");
  ASSERT_TRUE(WritePrivateProfileSectionA("b", nullptr, file_.c_str()));
  EXPECT_EQ(ReadRaw(), "");
}

TEST_F(Profile, SectionAndKeyListings) {
  WriteRaw("[One]\na=1\n;c=2\nB = 2\nA=dup\n[two]\n[ONE]\nlate=1\n[Three]\nz\n");
  char buf[256];
  DWORD n = GetPrivateProfileSectionNamesA(buf, sizeof buf, file_.c_str());
  EXPECT_EQ(List(buf), (std::vector<std::string>{"One", "two", "Three"}));
  EXPECT_EQ(n, 14u);  // "One\0two\0Three\0"
  n = GetPrivateProfileStringA(nullptr, "ignored", "d", buf, sizeof buf, file_.c_str());
  EXPECT_EQ(n, 14u);
  n = GetPrivateProfileStringA("one", nullptr, "d", buf, sizeof buf, file_.c_str());
  EXPECT_EQ(List(buf), (std::vector<std::string>{"a", "B"}));
  EXPECT_EQ(n, 4u);
  n = GetPrivateProfileSectionA("ONE", buf, sizeof buf, file_.c_str());
  EXPECT_EQ(List(buf), (std::vector<std::string>{"a=1", "B=2", "A=dup"}));
  EXPECT_EQ(n, 14u);
  n = GetPrivateProfileSectionA("three", buf, sizeof buf, file_.c_str());
  EXPECT_EQ(List(buf), (std::vector<std::string>{"z"}));
  n = GetPrivateProfileSectionA("two", buf, sizeof buf, file_.c_str());
  EXPECT_EQ(n, 0u);
  EXPECT_EQ(buf[0], '\0');
}

TEST_F(Profile, BufferTruncation) {
  WriteRaw("[S]\nk=abcdef\n[T1]\n[T2]\n");
  struct {
    const char* section;
    const char* key;
    DWORD size;
    DWORD ret;
    bool cut;
    const char* bytes;
    size_t nbytes;
  } cases[] = {
      // A value: NUL-terminated, size - 1 when cut.
      {"S", "k", 7, 6, false, "abcdef", 7},
      {"S", "k", 6, 5, true, "abcde", 6},
      {"S", "k", 2, 1, true, "a", 2},
      {"S", "k", 1, 0, true, "", 1},
      // A list ("S\0T1\0T2\0" and one more NUL): two NULs and size - 2 when cut.
      {nullptr, nullptr, 10, 8, false, "S\0T1\0T2\0", 9},
      {nullptr, nullptr, 9, 8, false, "S\0T1\0T2\0", 9},
      {nullptr, nullptr, 8, 6, true, "S\0T1\0T\0", 8},
      {nullptr, nullptr, 7, 5, true, "S\0T1\0\0", 7},
      {nullptr, nullptr, 3, 1, true, "S\0", 3},
      {nullptr, nullptr, 2, 0, true, "\0", 2},
      {nullptr, nullptr, 1, 0, true, "", 1},
      {"S", nullptr, 3, 2, false, "k\0", 3},
      {"S", nullptr, 2, 0, true, "\0", 2},
  };
  for (auto& c : cases) {
    char buf[32];
    memset(buf, 'X', sizeof buf);
    SetLastError(0);
    DWORD n = GetPrivateProfileStringA(c.section, c.key, "", buf, c.size, file_.c_str());
    std::string where =
        std::string(c.section ? c.section : "(null)") + " size " + std::to_string(c.size);
    EXPECT_EQ(n, c.ret) << where;
    EXPECT_EQ(std::string(buf, c.nbytes), std::string(c.bytes, c.nbytes)) << where;
    EXPECT_EQ(buf[c.nbytes], 'X') << where;  // nothing written past the result
    EXPECT_EQ(GetLastError(), c.cut ? (DWORD)ERROR_MORE_DATA : (DWORD)ERROR_SUCCESS) << where;
  }
  // A section's entries follow the list rule.
  char buf[8];
  EXPECT_EQ(GetPrivateProfileSectionA("S", buf, 6, file_.c_str()), 4u);
  EXPECT_EQ(std::string(buf, 6), std::string("k=ab\0\0", 6));
  // The default follows the string rule.
  EXPECT_EQ(GetPrivateProfileStringA("S", "none", "defaults", buf, 5, file_.c_str()), 4u);
  EXPECT_STREQ(buf, "defa");
}

TEST_F(Profile, Integers) {
  WriteRaw(
      "[N]\ndec=42\nneg=-7\nplus=+5\nhex=0x1F\nHEX=0XfF\ntail=12abc\nwords=abc\n"
      "empty=\nquoted=\"33\"\nspaced=  8  \nbig=4294967297\n");
  struct {
    const char* key;
    UINT want;
  } cases[] = {
      {"dec", 42},   {"neg", (UINT)-7}, {"plus", 5},   {"hex", 31},     {"tail", 12}, {"words", 0},
      {"empty", 99}, {"quoted", 33},    {"spaced", 8}, {"missing", 99}, {"big", 1},
  };
  for (auto& c : cases)
    EXPECT_EQ(GetPrivateProfileIntA("n", c.key, 99, file_.c_str()), c.want) << c.key;
  EXPECT_EQ(GetPrivateProfileIntA("N", "x", -1, Suite("missing.ini").c_str()), (UINT)-1);
}

TEST_F(Profile, StructChecksum) {
  unsigned char bytes[9] = {0x78, 0x56, 0x34, 0x12, 0, 0xFF, 0x5C, 0x5B, 1};
  ASSERT_TRUE(WritePrivateProfileStructA("Pos", "Rec", bytes, sizeof bytes, file_.c_str()));
  // Independent check: hex of the bytes, then their sum modulo 256.
  unsigned sum = 0;
  std::ostringstream want;
  for (unsigned char b : bytes) {
    char h[3];
    snprintf(h, sizeof h, "%02X", b);
    want << h;
    sum += b;
  }
  char h[3];
  snprintf(h, sizeof h, "%02X", sum & 0xFF);
  want << h;
  EXPECT_EQ(Get("Pos", "Rec"), want.str());

  unsigned char back[9] = {};
  ASSERT_TRUE(GetPrivateProfileStructA("pos", "rec", back, sizeof back, file_.c_str()));
  EXPECT_EQ(memcmp(back, bytes, sizeof bytes), 0);

  // A wrong size, a changed byte, a changed checksum, a bad hex digit all fail and leave
  // the buffer alone.
  unsigned char small[8];
  EXPECT_FALSE(GetPrivateProfileStructA("Pos", "Rec", small, sizeof small, file_.c_str()));
  std::string good = want.str();
  std::string corrupt[] = {good, good, good};
  corrupt[0][0] = corrupt[0][0] == '7' ? '8' : '7';          // data changed
  corrupt[1].back() = corrupt[1].back() == '0' ? '1' : '0';  // checksum changed
  corrupt[2][3] = 'G';                                       // not hex
  for (auto& c : corrupt) {
    ASSERT_TRUE(WritePrivateProfileStringA("Pos", "Rec", c.c_str(), file_.c_str()));
    memset(back, 0xAA, sizeof back);
    SetLastError(0);
    EXPECT_FALSE(GetPrivateProfileStructA("Pos", "Rec", back, sizeof back, file_.c_str())) << c;
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_DATA);
    EXPECT_EQ(back[0], 0xAA);
  }
  // Lower-case hex reads too; a missing key fails; a null structure deletes the key.
  std::string lower = good;
  for (auto& ch : lower) ch = static_cast<char>(tolower(static_cast<unsigned char>(ch)));
  ASSERT_TRUE(WritePrivateProfileStringA("Pos", "Rec", lower.c_str(), file_.c_str()));
  EXPECT_TRUE(GetPrivateProfileStructA("Pos", "Rec", back, sizeof back, file_.c_str()));
  EXPECT_FALSE(GetPrivateProfileStructA("Pos", "None", back, sizeof back, file_.c_str()));
  ASSERT_TRUE(WritePrivateProfileStructA("Pos", "Rec", nullptr, 0, file_.c_str()));
  EXPECT_EQ(Get("Pos", "Rec"), "<default>");
  // Zero bytes: only the checksum "00".
  ASSERT_TRUE(WritePrivateProfileStructA("Pos", "Zero", bytes, 0, file_.c_str()));
  EXPECT_EQ(Get("Pos", "Zero"), "00");
  EXPECT_TRUE(GetPrivateProfileStructA("Pos", "Zero", back, 0, file_.c_str()));
}

TEST_F(Profile, ShiftJisNamesWithAsciiTrailBytes) {
  // 表 = 95 5C, ソ = 83 5C (trail '\'), ー = 81 5B (trail '['), ゾ = 83 5D (trail ']').
  const char* section = "\x83\x5C\x83\x74\x83\x67\x81\x5B\x83\x5D";  // ソフトーゾ
  const char* key = "\x95\x5C\x8E\xA6";                              // 表示
  const char* value = "\x83\x5C\x81\x5B\x83\x5D\x5C";                // ソーゾ and a real '\'
  ASSERT_TRUE(WritePrivateProfileStringA(section, key, value, file_.c_str()));
  EXPECT_EQ(ReadRaw(), std::string("[") + section + "]\r\n" + key + "=" + value + "\r\n");
  EXPECT_EQ(Get(section, key), value);
  // A key that starts with a lead byte whose trail is '[' is not a section header.
  const char* key2 = "\x81\x5B\x83\x5C";  // ーソ
  ASSERT_TRUE(WritePrivateProfileStringA(section, key2, "2", file_.c_str()));
  EXPECT_EQ(Get(section, key2), "2");
  char buf[128];
  GetPrivateProfileSectionNamesA(buf, sizeof buf, file_.c_str());
  EXPECT_EQ(List(buf), std::vector<std::string>{section});
  GetPrivateProfileStringA(section, nullptr, "", buf, sizeof buf, file_.c_str());
  EXPECT_EQ(List(buf), (std::vector<std::string>{key, key2}));
  // Case folding never touches a trail byte: 83 61 (ヂ) and 83 41 (ア) differ only in a
  // trail byte that looks like 'a' / 'A'.
  ASSERT_TRUE(WritePrivateProfileStringA("K", "\x83\x61", "lower", file_.c_str()));
  EXPECT_EQ(Get("K", "\x83\x41"), "<default>");
  EXPECT_EQ(Get("k", "\x83\x61"), "lower");
  // ASCII letters around double-byte characters still fold.
  ASSERT_TRUE(WritePrivateProfileStringA("K",
                                         "ab\x95\x5C"
                                         "cd",
                                         "mixed", file_.c_str()));
  EXPECT_EQ(Get("K",
                "AB\x95\x5C"
                "CD"),
            "mixed");
}

TEST_F(Profile, WriteSectionReplacesItsLines) {
  WriteRaw("[A]\nold=1\n; about A\nold2=2\n\n[B]\nb=1\n");
  ASSERT_TRUE(WritePrivateProfileSectionA("a", "new=1\0 spaced = 2 \0\0", file_.c_str()));
  EXPECT_EQ(ReadRaw(), "[A]\nnew=1\n spaced = 2 \n\n[B]\nb=1\n");
  EXPECT_EQ(Get("A", "spaced"), "2");
  EXPECT_EQ(Get("A", "old"), "<default>");
  ASSERT_TRUE(WritePrivateProfileSectionA("C", "c=3\0\0", file_.c_str()));
  EXPECT_EQ(Get("C", "c"), "3");
  ASSERT_TRUE(WritePrivateProfileSectionA("A", "\0", file_.c_str()));
  char buf[64];
  EXPECT_EQ(GetPrivateProfileSectionA("A", buf, sizeof buf, file_.c_str()), 0u);
  GetPrivateProfileSectionNamesA(buf, sizeof buf, file_.c_str());
  EXPECT_EQ(List(buf), (std::vector<std::string>{"A", "B", "C"}));
}

TEST_F(Profile, RefusesWritesThatWouldChangeTheFileStructure) {
  WriteRaw("[A]\nk=1\n");
  struct {
    const char* section;
    const char* key;
    const char* value;
  } cases[] = {
      {"A]x", "k", "v"}, {"A\r\n[B", "k", "v"},  {"A", "k=2", "v"}, {"A", ";k", "v"},
      {"A", "[k", "v"},  {"A", "k", "v\r\n[B]"}, {"A", "k\n", "v"},
  };
  for (auto& c : cases) {
    SetLastError(0);
    EXPECT_FALSE(WritePrivateProfileStringA(c.section, c.key, c.value, file_.c_str())) << c.key;
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PARAMETER);
  }
  EXPECT_FALSE(WritePrivateProfileSectionA("A", "x=1\0[B]\0\0", file_.c_str()));
  EXPECT_FALSE(WritePrivateProfileStringA(nullptr, "k", "v", file_.c_str()));
  EXPECT_TRUE(WritePrivateProfileStringA(nullptr, nullptr, nullptr, file_.c_str()));  // flush
  EXPECT_EQ(ReadRaw(), "[A]\nk=1\n");
  // A folder that does not exist is not created.
  EXPECT_FALSE(WritePrivateProfileStringA("A", "k", "v", Suite("nodir\\x.ini").c_str()));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_PATH_NOT_FOUND);
}

// The files a case makes in the shared Windows folder, removed (win.ini: put back as it was)
// when the case ends.
class WindowsFolderFiles {
 public:
  explicit WindowsFolderFiles(std::string folder) : folder_(std::move(folder)) {
    std::ifstream in(folder_ + "/win.ini", std::ios::binary);
    hadWinIni_ = in.good();
    winIni_.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  ~WindowsFolderFiles() {
    for (const char* name : {"bare.ini", "\xE8\xA1\xA8.ini", "win.ini"})
      unlink((folder_ + "/" + name).c_str());
    if (hadWinIni_) std::ofstream(folder_ + "/win.ini", std::ios::binary) << winIni_;
  }

 private:
  std::string folder_;
  bool hadWinIni_ = false;
  std::string winIni_;
};

TEST_F(Profile, WindowsFolderAndWinIni) {
  std::string windows = pftest::TestDataFolder() + "/Windows";
  WindowsFolderFiles restore(windows);
  ASSERT_TRUE(WritePrivateProfileStringA("Sec", "k", "plain", "bare.ini"));
  EXPECT_EQ(GetPrivateProfileIntA("Sec", "n", 5, "bare.ini"), 5u);
  std::ifstream in(windows + "/bare.ini");
  EXPECT_TRUE(in.good());
  // The name matches case-insensitively when the file exists under another spelling.
  char buf[32];
  GetPrivateProfileStringA("sec", "K", "", buf, sizeof buf, "BARE.INI");
  EXPECT_STREQ(buf, "plain");
  // A Shift-JIS file name whose trail byte is '\' is still a bare name.
  ASSERT_TRUE(WritePrivateProfileStringA("S", "k", "v", "\x95\x5C.ini"));  // 表.ini
  std::ifstream in2(windows + "/\xE8\xA1\xA8.ini");
  EXPECT_TRUE(in2.good());

  ASSERT_TRUE(WriteProfileStringA("Desktop", "Wallpaper", "C:\\pic.bmp"));
  EXPECT_TRUE(std::ifstream(windows + "/win.ini").good());
  GetProfileStringA("desktop", "wallpaper", "", buf, sizeof buf);
  EXPECT_STREQ(buf, "C:\\pic.bmp");
  ASSERT_TRUE(WriteProfileStringA("Desktop", "TileWallpaper", "1"));
  EXPECT_EQ(GetProfileIntA("Desktop", "TileWallpaper", 0), 1u);
  GetPrivateProfileStringA("Desktop", "TileWallpaper", "", buf, sizeof buf, nullptr);
  EXPECT_STREQ(buf, "1");
  ASSERT_TRUE(WriteProfileSectionA("Ports", "COM1:=9600\0\0"));
  EXPECT_EQ(GetProfileSectionA("ports", buf, sizeof buf), 11u);
  EXPECT_STREQ(buf, "COM1:=9600");
}

TEST_F(Profile, WritesLeaveNoTemporaryFiles) {
  for (int i = 0; i < 20; ++i)
    ASSERT_TRUE(
        WritePrivateProfileStringA("S", ("k" + std::to_string(i)).c_str(), "v", file_.c_str()));
  chmod(LinuxPath("test.ini").c_str(), 0640);
  ASSERT_TRUE(WritePrivateProfileStringA("S", "k0", "changed", file_.c_str()));
  struct stat st;
  ASSERT_EQ(stat(LinuxPath("test.ini").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);  // the file keeps its mode
  std::vector<std::string> names;
  if (DIR* d = opendir(dir_.c_str())) {
    while (dirent* e = readdir(d))
      if (e->d_name[0] != '.' || (strcmp(e->d_name, ".") && strcmp(e->d_name, "..")))
        names.push_back(e->d_name);
    closedir(d);
  }
  EXPECT_EQ(names, std::vector<std::string>{"test.ini"});
}

// An ini the suite keeps in its data folder is the user's alone; one elsewhere (a design file
// in a folder shared with others) is made as the user's other files are: 0666 minus the umask.
TEST_F(Profile, NewFilesInTheDataFolderAreTheUsersOwnAndOthersAsTheUmaskSays) {
  std::string outside = pftest::TempPattern("shared-XXXXXX");
  ASSERT_TRUE(mkdtemp(outside.data()));
  const struct {
    bool inData;
    mode_t mask, mode;
  } cases[] = {{true, 022, 0600},
               {true, 077, 0600},
               {false, 022, 0644},
               {false, 002, 0664},
               {false, 077, 0600}};
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.inData ? "data folder" : "elsewhere") + ", umask " +
                 std::to_string(c.mask));
    const std::string name = "new" + std::to_string(++n) + ".ini";
    const std::string linux = c.inData ? LinuxPath(name) : outside + "/" + name;
    const std::string suite = c.inData ? Suite(name) : pf::ToSuitePath(outside) + "\\" + name;
    const mode_t old = umask(c.mask);
    const bool written = WritePrivateProfileStringA("S", "k", "v", suite.c_str());
    umask(old);
    ASSERT_TRUE(written);
    struct stat st;
    ASSERT_EQ(stat(linux.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, c.mode);
  }
  RemoveTree(outside);
}

// A FIFO (whose other end nobody opens) or a folder in the file's place reads as a missing
// file, at once. The call runs on a thread so that a reader stuck in open() fails the test
// instead of hanging it.
TEST_F(Profile, FifosAndFoldersReadAsMissingFiles) {
  ASSERT_EQ(mkfifo(LinuxPath("pipe.ini").c_str(), 0600), 0);
  ASSERT_EQ(mkdir(LinuxPath("folder.ini").c_str(), 0700), 0);
  struct Call {
    std::string file;
    char buf[32] = "";
    DWORD error = 0;
  };
  for (const char* name : {"pipe.ini", "folder.ini"}) {
    Call call{Suite(name)};
    auto run = [](LPVOID p) -> DWORD {
      auto* c = static_cast<Call*>(p);
      GetPrivateProfileStringA("s", "k", "dflt", c->buf, sizeof c->buf, c->file.c_str());
      c->error = GetLastError();
      return 0;
    };
    HANDLE t = CreateThread(nullptr, 0, run, &call, 0, nullptr);
    ASSERT_NE(t, nullptr);
    DWORD waited = WaitForSingleObject(t, 30000);
    if (waited == WAIT_TIMEOUT) {  // open the other end so that the stuck reader goes on
      int fd = open(LinuxPath(name).c_str(), O_WRONLY | O_NONBLOCK);
      if (fd >= 0) close(fd);
      WaitForSingleObject(t, INFINITE);
    }
    CloseHandle(t);
    EXPECT_EQ(waited, (DWORD)WAIT_OBJECT_0) << name;
    EXPECT_STREQ(call.buf, "dflt") << name;
    EXPECT_EQ(call.error, (DWORD)ERROR_FILE_NOT_FOUND) << name;
  }
}

// Files with a byte-order mark are read as Shift-JIS and written back in their own encoding.
// 画像 is E7 94 BB E5 83 8F in UTF-8, 753B 50CF in UTF-16 and 89 E6 91 9C in Shift-JIS; 表 is
// E8 A1 A8, 8868 and 95 5C.
TEST_F(Profile, ByteOrderMarks) {
  const std::string image = "\x89\xE6\x91\x9C", table = "\x95\x5C";
  WriteRaw("\xEF\xBB\xBF[s]\r\nk=\xE7\x94\xBB\xE5\x83\x8F\r\n");
  EXPECT_EQ(Get("s", "k"), image);
  ASSERT_TRUE(WritePrivateProfileStringA("s", "n", table.c_str(), file_.c_str()));
  EXPECT_EQ(ReadRaw(), "\xEF\xBB\xBF[s]\r\nk=\xE7\x94\xBB\xE5\x83\x8F\r\nn=\xE8\xA1\xA8\r\n");

  auto utf16 = [](std::u16string_view text) {
    std::string out = "\xFF\xFE";
    for (char16_t c : text) {
      out.push_back(static_cast<char>(c & 0xFF));
      out.push_back(static_cast<char>(c >> 8));
    }
    return out;
  };
  // As Python writes it: open(p, 'w', encoding='utf-16').write('[s]\nk=画像\n').
  WriteRaw("\xFF\xFE[\0s\0]\0\n\0k\0=\0\x3B\x75\xCF\x50\n\0"s);
  EXPECT_EQ(Get("s", "k"), image);
  char names[16] = {};
  EXPECT_EQ(GetPrivateProfileSectionNamesA(names, sizeof names, file_.c_str()), 2u);
  EXPECT_STREQ(names, "s");
  ASSERT_TRUE(WritePrivateProfileStringA("s", "n", table.c_str(), file_.c_str()));
  EXPECT_EQ(ReadRaw(), utf16(u"[s]\nk=\u753B\u50CF\nn=\u8868\n"));
  EXPECT_EQ(Get("s", "n"), table);
}

TEST_F(Profile, ThreadsWritingTheSameFileLoseNothing) {
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([this, t] {
      for (int i = 0; i < 25; ++i) {
        std::string key = "t" + std::to_string(t) + "_" + std::to_string(i);
        WritePrivateProfileStringA("S", key.c_str(), key.c_str(), file_.c_str());
      }
    });
  for (auto& th : threads) th.join();
  for (int t = 0; t < 4; ++t)
    for (int i = 0; i < 25; ++i) {
      std::string key = "t" + std::to_string(t) + "_" + std::to_string(i);
      EXPECT_EQ(Get("S", key.c_str()), key);
    }
}

}  // namespace

// Writes args[2] keys named args[1]<n> into section Shared of args[0]. With args[3] "stall" its
// renames are slow (a few milliseconds each, as on a slow disk) now and then.
PF_CHILD(profile_writer) {
  if (args.size() > 3 && args.at(3) == "stall")
    pf::SetReplaceHook([](pf::ReplaceStage stage) {
      static unsigned n = 0;
      if (stage == pf::ReplaceStage::kBeforeRename && ++n % 3 == 0) usleep((n % 7 + 2) * 1000);
    });
  int count = std::stoi(args.at(2));
  for (int i = 0; i < count; ++i) {
    std::string key = args.at(1) + std::to_string(i);
    if (!WritePrivateProfileStringA("Shared", key.c_str(), key.c_str(), args.at(0).c_str())) {
      fprintf(stderr, "writing %s failed with error %lu\n", key.c_str(),
              static_cast<unsigned long>(GetLastError()));
      return 1;
    }
  }
  return 0;
}

namespace {

// Two programs write keys into one file, with one data folder or each with its own (two users
// of a shared design file, a container beside the host): no key is lost.
TEST_F(Profile, TwoProcessesWritingTheSameFileLoseNothing) {
  const int count = 150;
  for (const bool ownData : {false, true}) {
    SCOPED_TRACE(ownData ? "data folders of their own" : "one data folder");
    const std::string other = dir_ + "/otherdata";
    ASSERT_EQ(mkdir(other.c_str(), 0700), 0);
    std::optional<pftest::ScopedEnv> data;
    if (ownData) data.emplace("IMAGESUITE_DATA", other);
    pftest::ChildProcess child =
        pftest::ChildProcess::Start("profile_writer", {file_, "child", std::to_string(count)});
    data.reset();
    for (int i = 0; i < count; ++i) {
      std::string key = "parent" + std::to_string(i);
      ASSERT_TRUE(WritePrivateProfileStringA("Shared", key.c_str(), key.c_str(), file_.c_str()));
    }
    ASSERT_EQ(child.Wait(), 0);
    for (const char* who : {"parent", "child"})
      for (int i = 0; i < count; ++i) {
        std::string key = who + std::to_string(i);
        EXPECT_EQ(Get("Shared", key.c_str()), key);
      }
    ASSERT_EQ(unlink(LinuxPath("test.ini").c_str()), 0);
    RemoveTree(other);
  }
}

// A default ini copied into place (CopyFileA failing if one is there, as a first start does)
// while a key is written into it: the write either comes after the copy and keeps its
// defaults, or makes the file first and the copy is refused, or is refused itself; never are
// both told success with the defaults gone.
TEST_F(Profile, ADefaultCopiedInWhileAKeyIsWrittenIsNeverLost) {
  const std::string defaults = Suite("default.ini");
  {
    std::string body = "[Default]\r\n";
    for (int i = 0; i < 200; ++i) body += "d" + std::to_string(i) + "=1\r\n";
    std::ofstream(LinuxPath("default.ini")) << body;
  }
  for (int round = 0; round < 1500; ++round) {
    unlink(LinuxPath("test.ini").c_str());
    std::atomic<bool> go{false};
    BOOL copied = FALSE, wrote = FALSE;
    std::thread copier([&] {
      while (!go) {
      }
      copied = CopyFileA(defaults.c_str(), file_.c_str(), TRUE);
    });
    go = true;
    wrote = WritePrivateProfileStringA("S", "k", "v", file_.c_str());
    copier.join();
    if (!(copied && wrote)) continue;
    ASSERT_EQ(Get("Default", "d199"), "1") << "round " << round << ": " << ReadRaw().substr(0, 60);
    ASSERT_EQ(Get("S", "k"), "v") << "round " << round;
  }
}

// Whether the child has ended (it stays waitable).
bool Ended(const pftest::ChildProcess& child) {
  siginfo_t info{};
  return waitid(P_PID, static_cast<id_t>(child.pid()), &info, WEXITED | WNOHANG | WNOWAIT) != 0 ||
         info.si_pid != 0;
}

// Puts back the bytes it gets, having written a key into another file (the editor may call the
// profile functions); `context` is that file's name.
BOOL CALLBACK PutBack(LPCVOID data, DWORD size, BOOL, LPCVOID* result, DWORD* resultSize,
                      LPVOID context) {
  static int round = 0;
  if (!WritePrivateProfileStringA("Parent", "round", std::to_string(++round).c_str(),
                                  static_cast<const std::string*>(context)->c_str()))
    return FALSE;
  *result = data;
  *resultSize = size;
  return TRUE;
}

// A read-modify-replace of the file by other means (its bytes read and put back whole) loses
// none of the keys that another process writes meanwhile.
TEST_F(Profile, AWholeFileEditLosesNoWriteOfAnotherProcess) {
  const int count = 40;
  ASSERT_TRUE(WritePrivateProfileStringA("Shared", "first", "1", file_.c_str()));
  pftest::ChildProcess child =
      pftest::ChildProcess::Start("profile_writer", {file_, "child", std::to_string(count)});
  const std::string other = Suite("other.ini");
  int edits = 0;
  do {
    ASSERT_TRUE(PfEditProfileFile(file_.c_str(), PutBack, const_cast<std::string*>(&other)));
    ++edits;
  } while (!Ended(child));
  ASSERT_EQ(child.Wait(), 0);
  for (int i = 0; i < count; ++i) {
    std::string key = "child" + std::to_string(i);
    EXPECT_EQ(Get("Shared", key.c_str()), key) << "after " << edits << " edits";
  }
  EXPECT_EQ(Get("Shared", "first"), "1");
}

// An editor that gives up leaves the file as it was and its error stands; a missing file is
// given as none and made.
TEST_F(Profile, AWholeFileEditThatGivesUpWritesNothing) {
  WriteRaw("[S]\r\nk=1\r\n");
  auto refuse = [](LPCVOID, DWORD, BOOL, LPCVOID*, DWORD*, LPVOID) -> BOOL {
    SetLastError(ERROR_DISK_FULL);
    return FALSE;
  };
  EXPECT_FALSE(PfEditProfileFile(file_.c_str(), refuse, nullptr));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_DISK_FULL));
  EXPECT_EQ(ReadRaw(), "[S]\r\nk=1\r\n");
  static const char kNew[] = "[N]\r\nv=2\r\n";
  auto make = [](LPCVOID, DWORD size, BOOL exists, LPCVOID* result, DWORD* resultSize,
                 LPVOID) -> BOOL {
    if (exists || size) return FALSE;
    *result = kNew;
    *resultSize = DWORD(sizeof kNew - 1);
    return TRUE;
  };
  const std::string fresh = Suite("fresh.ini");
  EXPECT_TRUE(PfEditProfileFile(fresh.c_str(), make, nullptr));
  EXPECT_EQ(ReadRaw("fresh.ini"), kNew);
}

}  // namespace

// Set in a child whose file system has no unnamed files (as some network and older file
// systems): an open with O_TMPFILE is refused, so its new files have names from their creation.
std::atomic<bool> g_noUnnamedFiles{false};

}  // namespace profile_test

extern "C" int open(const char* path, int flags, ...) {
  using Open = int (*)(const char*, int, ...);
  static const Open real = reinterpret_cast<Open>(dlsym(RTLD_NEXT, "open"));
  mode_t mode = 0;
  if (flags & (O_CREAT | O_TMPFILE)) {
    va_list list;
    va_start(list, flags);
    mode = static_cast<mode_t>(va_arg(list, int));
    va_end(list);
  }
  if ((flags & O_TMPFILE) == O_TMPFILE && profile_test::g_noUnnamedFiles) {
    errno = EOPNOTSUPP;
    return -1;
  }
  return real(path, flags, mode);
}

namespace profile_test {

// Writes key "late" into section S of args[0]; with args[1] "stop" the process stops itself
// while it holds the replacement's hold on the file, just before its rename (once); with
// args[2] "named" its file system has no unnamed files.
PF_CHILD(profile_stalled_writer) {
  g_noUnnamedFiles = args.size() > 2 && args[2] == "named";
  if (args.at(1) == "stop")
    pf::SetReplaceHook([](pf::ReplaceStage stage) {
      if (stage != pf::ReplaceStage::kBeforeRename) return;
      pf::SetReplaceHook(nullptr);
      raise(SIGSTOP);
    });
  return WritePrivateProfileStringA("S", "late", "child", args.at(0).c_str()) ? 0 : 1;
}

// Sweeps the folder args[0] (suite form) of the temporaries nobody keeps, over and over, until
// the file args[2] (Linux) is there; args[1] (Linux) is made once it has begun.
PF_CHILD(profile_temp_sweeper) {
  for (bool first = true; access(args.at(2).c_str(), F_OK) != 0; first = false) {
    PfRemoveStaleTemporaries(args.at(0).c_str(), "THV");
    if (first) std::ofstream(args.at(1)) << "sweeping";
  }
  return 0;
}

namespace {

// Runs `work` on a thread of its own and waits (bounded) for it to end; a work that hangs
// fails the case, and `release` (ending what it waits for) lets its thread be joined.
template <class Work, class Release>
bool EndsOnItsOwn(Work work, Release release, const char* what, long long limitMs = 60000) {
  std::atomic<bool> done{false};
  std::thread thread([&] {
    work();
    done = true;
  });
  const bool ended = pftest::WaitUntil([&] { return done.load(); }, what, limitMs);
  if (!ended) release();
  thread.join();
  return ended;
}

// A process stopped (or killed) while it holds the file for its rename keeps no other
// process from writing: every write of this process, key by key, whole file and from two
// threads at once, succeeds while the other is stopped, and reads go on meanwhile. The
// stopped writer, let go on, finds its write broken off, writes again and keeps every key;
// also where its file system has no unnamed files (its new file is named from the start).
TEST_F(Profile, AWriterStoppedInTheMiddleOfItsWriteDelaysNoOtherWriter) {
  const struct {
    bool killed;
    const char* files;
  } cases[] = {{false, "unnamed"}, {true, "unnamed"}, {false, "named"}};
  for (const auto& [killed, files] : cases) {
    SCOPED_TRACE(std::string(killed ? "killed, " : "stopped, ") + files);
    ASSERT_TRUE(WritePrivateProfileStringA("S", "k", "before", file_.c_str()));
    pftest::ChildProcess child =
        pftest::ChildProcess::Start("profile_stalled_writer", {file_, "stop", files});
    ASSERT_TRUE(pftest::WaitUntil([&] { return child.Stopped(); }, "the writer's stop"));
    if (killed) {
      child.Kill();
      EXPECT_EQ(child.Wait(), 128 + SIGKILL);
    }
    const int count = 10;
    std::atomic<int> failed{0};
    const std::string other = Suite("other.ini");
    EXPECT_TRUE(EndsOnItsOwn(
        [&] {
          std::thread second([&] {
            for (int i = 0; i < count; ++i) {
              std::string key = "t" + std::to_string(i);
              if (!WritePrivateProfileStringA("T", key.c_str(), key.c_str(), file_.c_str()))
                ++failed;
            }
          });
          for (int i = 0; i < count; ++i) {
            std::string key = "p" + std::to_string(i);
            if (!WritePrivateProfileStringA("P", key.c_str(), key.c_str(), file_.c_str())) ++failed;
          }
          if (!PfEditProfileFile(file_.c_str(), PutBack, const_cast<std::string*>(&other)))
            ++failed;
          second.join();
        },
        [&] { child.Kill(); }, "the writes"));
    EXPECT_EQ(failed.load(), 0);
    EXPECT_EQ(Get("S", "k"), "before");
    if (!killed) {
      EXPECT_TRUE(child.Stopped());  // all of it happened while the other was stopped
      kill(child.pid(), SIGCONT);
      EXPECT_EQ(child.Wait(), 0);
      EXPECT_EQ(Get("S", "late"), "child");
    }
    for (int i = 0; i < count; ++i) {
      EXPECT_EQ(Get("P", ("p" + std::to_string(i)).c_str()), "p" + std::to_string(i));
      EXPECT_EQ(Get("T", ("t" + std::to_string(i)).c_str()), "t" + std::to_string(i));
    }
    // No temporary is left beside the file once the folder is swept (as a program's start
    // does): the killed writer's, named just before its rename, no one keeps any more.
    PfRemoveStaleTemporaries(Suite("").c_str(), nullptr);
    DIR* d = opendir(dir_.c_str());
    ASSERT_NE(d, nullptr);
    std::set<std::string> names;
    while (dirent* e = readdir(d)) names.insert(e->d_name);
    closedir(d);
    EXPECT_EQ(names, (std::set<std::string>{".", "..", "test.ini", "other.ini"}));
    ASSERT_EQ(unlink(LinuxPath("test.ini").c_str()), 0);
  }
}

// Several processes write the same file while each in turn is stopped at whatever it does (a
// few times each) and let go on again: no write fails, no key is lost, and a write of this
// process ends while the other is stopped.
TEST_F(Profile, WritersOfSeveralProcessesStoppedAtRandomLoseNoKey) {
  const int count = 30, children = 3, stopsEach = 4;
  std::vector<pftest::ChildProcess> writers;
  for (int c = 0; c < children; ++c)
    writers.push_back(pftest::ChildProcess::Start(
        "profile_writer", {file_, "c" + std::to_string(c) + "-", std::to_string(count)}));
  int mine = 0, failed = 0, stops = 0;
  for (int round = 0; round < stopsEach; ++round)
    for (auto& w : writers) {
      if (Ended(w) || kill(w.pid(), SIGSTOP) != 0) continue;
      if (!pftest::WaitUntil([&] { return w.Stopped() || Ended(w); }, "a writer's stop")) break;
      stops += w.Stopped();
      std::string key = "p" + std::to_string(mine++);
      bool wrote = false;
      EXPECT_TRUE(EndsOnItsOwn(
          [&] {
            wrote = WritePrivateProfileStringA("Shared", key.c_str(), key.c_str(), file_.c_str());
          },
          [&] { kill(w.pid(), SIGCONT); }, "a write while another writer is stopped"));
      failed += !wrote;
      kill(w.pid(), SIGCONT);
    }
  for (auto& w : writers) EXPECT_EQ(w.Wait(), 0);
  EXPECT_EQ(failed, 0);
  EXPECT_GT(stops, 0);
  for (int c = 0; c < children; ++c)
    for (int i = 0; i < count; ++i) {
      std::string key = "c" + std::to_string(c) + "-" + std::to_string(i);
      EXPECT_EQ(Get("Shared", key.c_str()), key);
    }
  for (int i = 0; i < mine; ++i) {
    std::string key = "p" + std::to_string(i);
    EXPECT_EQ(Get("Shared", key.c_str()), key);
  }
}

// Writers of which some hold the file for milliseconds at a time (slow renames) keep the
// others waiting, never breaking in: no write fails and no key is lost.
TEST_F(Profile, WritersWithSlowRenamesLoseNoKey) {
  const int count = 40, children = 5;
  std::vector<pftest::ChildProcess> writers;
  for (int c = 0; c < children; ++c)
    writers.push_back(pftest::ChildProcess::Start(
        "profile_writer",
        {file_, "c" + std::to_string(c) + "-", std::to_string(count), c % 2 ? "stall" : "-"}));
  for (auto& w : writers) EXPECT_EQ(w.Wait(), 0);
  for (int c = 0; c < children; ++c)
    for (int i = 0; i < count; ++i) {
      std::string key = "c" + std::to_string(c) + "-" + std::to_string(i);
      EXPECT_EQ(Get("Shared", key.c_str()), key);
    }
}

// A name this process keeps (GetTempFileNameA: a scratch ini of its own) stays kept through
// every profile write that puts a new file at it, also at the moment of the rename: another
// process sweeping the folder all the while never takes it, and no key written is lost (the
// sweep took it within the first few writes when the new file was kept only after its rename).
TEST_F(Profile, AKeptScratchIniIsNeverSweptWhileItIsWritten) {
  char scratch[MAX_PATH] = "";
  ASSERT_NE(GetTempFileNameA(Suite("").c_str(), "THV", 0, scratch), 0u);
  auto sweeper = pftest::ChildProcess::Start(
      "profile_temp_sweeper", {Suite(""), LinuxPath("sweeping"), LinuxPath("enough")});
  ASSERT_TRUE(pftest::WaitUntil([&] { return access(LinuxPath("sweeping").c_str(), F_OK) == 0; },
                                "the sweep"));
  const int count = 300;
  int lost = -1;
  for (int i = 0; i < count && lost < 0; ++i) {
    const std::string key = "k" + std::to_string(i);
    ASSERT_TRUE(WritePrivateProfileStringA("S", key.c_str(), key.c_str(), scratch));
    char first[16] = "";
    GetPrivateProfileStringA("S", "k0", "-", first, sizeof first, scratch);
    if (strcmp(first, "k0") != 0) lost = i;
  }
  std::ofstream(LinuxPath("enough")) << "done";
  EXPECT_EQ(sweeper.Wait(), 0);
  EXPECT_EQ(lost, -1) << "the scratch was swept at write " << lost;
  EXPECT_TRUE(DeleteFileA(scratch));
}

}  // namespace

namespace {

// Sets how soon a parsed copy serves without a look at the file's bytes, for one case.
class SettleTime {
 public:
  explicit SettleTime(int64_t ns) : old_(pf::ini::SetSettleTime(ns)) {}
  ~SettleTime() { pf::ini::SetSettleTime(old_); }

 private:
  int64_t old_;
};

// The file is opened once for many reads while it does not change.
TEST_F(Profile, AnUnchangedFileIsReadOnce) {
  WriteRaw("[Design]\r\nA=1\r\nB=2\r\n[Other]\r\nC=3\r\n");
  SettleTime now(0);
  const int watch = inotify_init1(IN_NONBLOCK);
  ASSERT_GE(watch, 0);
  // With the closes watched too, the opens are not merged into one event.
  ASSERT_GE(inotify_add_watch(watch, dir_.c_str(), IN_OPEN | IN_CLOSE), 0);
  char buf[64];
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(GetPrivateProfileIntA("design", "b", 0, file_.c_str()), 2u);
    EXPECT_EQ(Get("Other", "C"), "3");
    EXPECT_EQ(GetPrivateProfileSectionNamesA(buf, sizeof buf, file_.c_str()), 13u);
  }
  int opens = 0;
  alignas(inotify_event) char events[4096];
  for (ssize_t n; (n = read(watch, events, sizeof events)) > 0;)
    for (char* p = events; p < events + n;) {
      const auto* e = reinterpret_cast<const inotify_event*>(p);
      opens += (e->mask & IN_OPEN) && e->len && std::string(e->name) == "test.ini";
      p += sizeof(inotify_event) + e->len;
    }
  close(watch);
  EXPECT_EQ(opens, 1);
}

// Changes that the file's size and times cannot show (rewritten in place at once, to the same
// size) and replacements by other means are all read.
TEST_F(Profile, EveryChangeOfTheFileIsRead) {
  for (int i = 0; i < 20; ++i) {
    WriteRaw("[s]\r\nk=" + std::to_string(i % 10) + "\r\n");
    EXPECT_EQ(Get("s", "k"), std::to_string(i % 10)) << i;
  }
  for (int i = 0; i < 20; ++i) {
    const std::string bytes = "[s]\r\nk=" + std::to_string(i % 10) + "\r\n";
    ASSERT_TRUE(PfReplaceFileContents(file_.c_str(), bytes.data(), DWORD(bytes.size()), FALSE));
    EXPECT_EQ(Get("s", "k"), std::to_string(i % 10)) << i;
  }
  // Written by the functions, then in place, then removed.
  ASSERT_TRUE(WritePrivateProfileStringA("s", "k", "x", file_.c_str()));
  WriteRaw("[s]\r\nk=y\r\n");
  EXPECT_EQ(Get("s", "k"), "y");
  unlink(LinuxPath("test.ini").c_str());
  EXPECT_EQ(Get("s", "k"), "<default>");
}

// Long lists: each name once, in the spelling and the place of its first appearance, without
// regard to ASCII case (checked against a list made here).
TEST_F(Profile, LongListsKeepTheFirstSpellingOfEachName) {
  std::string text = "[Keys]\r\n", sections;
  std::vector<std::string> keys, names;
  std::set<std::string> foldedKeys, foldedNames;
  auto firstTime = [](std::set<std::string>& folded, std::string name) {
    for (auto& c : name) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    return folded.insert(name).second;
  };
  for (int i = 0; i < 3000; ++i) {
    // Every third name repeats an earlier one, in another case.
    std::string key = "Key" + std::to_string(i % 3 == 2 ? i / 2 : i);
    if (i % 3 == 2) std::transform(key.begin(), key.end(), key.begin(), ::toupper);
    text += key + "=" + std::to_string(i) + "\r\n";
    if (firstTime(foldedKeys, key)) keys.push_back(key);
    std::string name = i % 3 == 2 ? "PART" + std::to_string(i / 2) : "Part" + std::to_string(i);
    sections += "[" + name + "]\r\n";
    if (firstTime(foldedNames, name)) names.push_back(name);
  }
  WriteRaw(text + sections);
  names.insert(names.begin(), "Keys");
  std::vector<char> buf(64 * 1024);
  GetPrivateProfileStringA("keys", nullptr, "", buf.data(), DWORD(buf.size()), file_.c_str());
  EXPECT_EQ(List(buf.data()), keys);
  GetPrivateProfileSectionNamesA(buf.data(), DWORD(buf.size()), file_.c_str());
  EXPECT_EQ(List(buf.data()), names);
}

// Readers on several threads while another thread writes: each read sees a whole write.
TEST_F(Profile, ThreadsReadingWhileAnotherWritesSeeWholeWrites) {
  ASSERT_TRUE(WritePrivateProfileStringA("S", "n", "0", file_.c_str()));
  std::atomic<bool> done{false};
  std::atomic<int> bad{0};
  std::vector<std::thread> readers;
  for (int t = 0; t < 3; ++t)
    readers.emplace_back([&] {
      char n[16], copy[16];
      while (!done) {
        // `copy` is written after `n`, and read before it: it is never the larger.
        GetPrivateProfileStringA("S", "copy", "0", copy, sizeof copy, file_.c_str());
        GetPrivateProfileStringA("S", "n", "", n, sizeof n, file_.c_str());
        if (std::atoi(copy) > std::atoi(n)) ++bad;
      }
    });
  for (int i = 1; i <= 50; ++i) {
    WritePrivateProfileStringA("S", "n", std::to_string(i).c_str(), file_.c_str());
    WritePrivateProfileStringA("S", "copy", std::to_string(i).c_str(), file_.c_str());
  }
  done = true;
  for (auto& r : readers) r.join();
  EXPECT_EQ(bad, 0);
  EXPECT_EQ(Get("S", "n"), "50");
}

TEST(IniParser, RoundTripKeepsBytes) {
  using namespace std::string_view_literals;
  std::string_view inputs[] = {
      ""sv,
      "\n"sv,
      "[a]"sv,
      "[a]\r\nk=v"sv,
      "x\0y\n[s\0]\n"sv,
      "\r\n\r\n;c\r\n"sv,
      "[a\nb=c\r\r\n"sv,
  };
  for (std::string_view in : inputs) {
    std::string bytes(in);
    pf::ini::Document doc = pf::ini::Parse(bytes);
    std::string out = pf::ini::Serialize(doc);
    // Serialising adds a terminator to an unterminated last line and nothing else.
    pf::ini::Document again = pf::ini::Parse(out);
    EXPECT_EQ(pf::ini::Serialize(again), out);
    ASSERT_EQ(again.lines.size(), doc.lines.size());
    for (size_t i = 0; i < doc.lines.size(); ++i) EXPECT_EQ(again.lines[i].text, doc.lines[i].text);
  }
}

}  // namespace

}  // namespace profile_test
