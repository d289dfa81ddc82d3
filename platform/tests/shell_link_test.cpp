// Shell links: files written here read by liblnk's lnkinfo, the example file of the Shell Link
// Binary File Format documentation, save/load round trips, the object's rules and bad files.
#include <gtest/gtest.h>
#include <dirent.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "child_process.h"
#include "kernel/codepage_internal.h"
#include "shell/shell_internal.h"
#include "test_folder.h"
#include "windows.h"

namespace shell_link_test {  // one unity batch may hold several test files

namespace {

// Exposes the UTF-8 bytes of a u8 literal as a char string. Such literals name files on the Linux
// side and the text expected from lnkinfo, while plain literals go to the shell calls as
// Shift-JIS, so the two kinds must not be swapped.
const char* U8(const char8_t* s) { return reinterpret_cast<const char*>(s); }

// Widens a Shift-JIS name for the IPersistFile calls, which take UTF-16. When c_str() is taken
// from the returned temporary, the pointer is valid only until the end of that statement.
std::u16string W(const std::string& sjis) { return pf::shell::SjisToUtf16(sjis); }

// The complete example link of the format's documentation (a link to C:\test\a.txt with a
// relative path, a working directory and distributed link tracking data).
const uint8_t kDocumentationExample[] = {
    0x4C, 0x00, 0x00, 0x00, 0x01, 0x14, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0xC0, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x46, 0x9B, 0x00, 0x08, 0x00, 0x20, 0x00, 0x00, 0x00, 0xD0, 0xE9, 0xEE, 0xF2,
    0x15, 0x15, 0xC9, 0x01, 0xD0, 0xE9, 0xEE, 0xF2, 0x15, 0x15, 0xC9, 0x01, 0xD0, 0xE9, 0xEE, 0xF2,
    0x15, 0x15, 0xC9, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xBD, 0x00, 0x14, 0x00,
    0x1F, 0x50, 0xE0, 0x4F, 0xD0, 0x20, 0xEA, 0x3A, 0x69, 0x10, 0xA2, 0xD8, 0x08, 0x00, 0x2B, 0x30,
    0x30, 0x9D, 0x19, 0x00, 0x2F, 0x43, 0x3A, 0x5C, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46, 0x00, 0x31, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x2C, 0x39, 0x69, 0xA3, 0x10, 0x00, 0x74, 0x65, 0x73, 0x74, 0x00, 0x00, 0x32,
    0x00, 0x07, 0x00, 0x04, 0x00, 0xEF, 0xBE, 0x2C, 0x39, 0x65, 0xA3, 0x2C, 0x39, 0x69, 0xA3, 0x26,
    0x00, 0x00, 0x00, 0x03, 0x1E, 0x00, 0x00, 0x00, 0x00, 0xF5, 0x1E, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x74, 0x00, 0x65, 0x00, 0x73, 0x00, 0x74, 0x00, 0x00, 0x00, 0x14,
    0x00, 0x48, 0x00, 0x32, 0x00, 0x00, 0x00, 0x00, 0x00, 0x2C, 0x39, 0x69, 0xA3, 0x20, 0x00, 0x61,
    0x2E, 0x74, 0x78, 0x74, 0x00, 0x34, 0x00, 0x07, 0x00, 0x04, 0x00, 0xEF, 0xBE, 0x2C, 0x39, 0x69,
    0xA3, 0x2C, 0x39, 0x69, 0xA3, 0x26, 0x00, 0x00, 0x00, 0x2D, 0x6E, 0x00, 0x00, 0x00, 0x00, 0x96,
    0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x61, 0x00, 0x2E, 0x00, 0x74,
    0x00, 0x78, 0x00, 0x74, 0x00, 0x00, 0x00, 0x14, 0x00, 0x00, 0x00, 0x3C, 0x00, 0x00, 0x00, 0x1C,
    0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x1C, 0x00, 0x00, 0x00, 0x2D, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x3B, 0x00, 0x00, 0x00, 0x11, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 0x81,
    0x8A, 0x7A, 0x30, 0x10, 0x00, 0x00, 0x00, 0x00, 0x43, 0x3A, 0x5C, 0x74, 0x65, 0x73, 0x74, 0x5C,
    0x61, 0x2E, 0x74, 0x78, 0x74, 0x00, 0x00, 0x07, 0x00, 0x2E, 0x00, 0x5C, 0x00, 0x61, 0x00, 0x2E,
    0x00, 0x74, 0x00, 0x78, 0x00, 0x74, 0x00, 0x07, 0x00, 0x43, 0x00, 0x3A, 0x00, 0x5C, 0x00, 0x74,
    0x00, 0x65, 0x00, 0x73, 0x00, 0x74, 0x00, 0x60, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0xA0, 0x58,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x63, 0x68, 0x72, 0x69, 0x73, 0x2D, 0x78, 0x70, 0x73,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x40, 0x78, 0xC7, 0x94, 0x47, 0xFA, 0xC7, 0x46, 0xB3,
    0x56, 0x5C, 0x2D, 0xC6, 0xB6, 0xD1, 0x15, 0xEC, 0x46, 0xCD, 0x7B, 0x22, 0x7F, 0xDD, 0x11, 0x94,
    0x99, 0x00, 0x13, 0x72, 0x16, 0x87, 0x4A, 0x40, 0x78, 0xC7, 0x94, 0x47, 0xFA, 0xC7, 0x46, 0xB3,
    0x56, 0x5C, 0x2D, 0xC6, 0xB6, 0xD1, 0x15, 0xEC, 0x46, 0xCD, 0x7B, 0x22, 0x7F, 0xDD, 0x11, 0x94,
    0x99, 0x00, 0x13, 0x72, 0x16, 0x87, 0x4A, 0x00, 0x00, 0x00, 0x00};
// The truncation test accepts a file cut exactly here, and the patch table overwrites this block's
// size field, so the offset must match the array above.
constexpr size_t kExampleTrackerBlock = 0x167;  // where the extra data starts
// The tracker block fills the space between the two offsets: 0x1C7 - 0x167 = 0x60 bytes.
constexpr size_t kExampleTerminal = 0x1C7;      // where the terminal block starts

// Runs a program with arguments (no shell) and returns what it printed; "" when it fails.
std::string Run(const std::vector<std::string>& args) {
  // The child's standard output is redirected into the pipe; standard error is left as it is, so a
  // tool's error messages do not end up in the result.
  int fds[2];
  if (pipe(fds) != 0) return "";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  std::vector<char*> argv;
  // argv needs writable char pointers, so it points into this copy. The copy must stay alive and
  // unchanged until posix_spawnp has returned.
  std::vector<std::string> copy = args;
  for (auto& a : copy) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent has to close its write end before reading. While it stays open, read() would not
  // report end of file and the loop below would hang after the child exits.
  close(fds[1]);
  std::string out;
  char buf[4096];
  ssize_t n;
  // Output is drained before waitpid. Waiting first could deadlock, because a child that fills the
  // pipe blocks in its write and does not exit.
  while (rc == 0 && (n = read(fds[0], buf, sizeof buf)) > 0)
    out.append(buf, static_cast<size_t>(n));
  close(fds[0]);
  int status = 0;
  if (rc == 0) waitpid(pid, &status, 0);
  // A program that cannot be started, is killed by a signal or exits with a nonzero status gives
  // "", even if it had already printed something.
  return rc == 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0 ? out : "";
}

// Passes when the version option prints something and exits with 0. The lnkinfo tests skip
// themselves otherwise, so a machine without the tool does not report failures.
bool HaveLnkinfo() { return !Run({"lnkinfo", "-V"}).empty(); }

// lnkinfo's "key : value" lines in order (keys and values trimmed).
std::vector<std::pair<std::string, std::string>> Lnkinfo(const std::string& linuxPath, bool cp932) {
  std::vector<std::string> args = {"lnkinfo"};
  if (cp932) args.insert(args.end(), {"-c", "windows-932"});
  args.push_back(linuxPath);
  std::string out = Run(args);
  std::vector<std::pair<std::string, std::string>> fields;
  size_t pos = 0;
  // Also drops a trailing carriage return. A string of blanks becomes "", which is how blank lines
  // are recognised below.
  auto trim = [](std::string s) {
    size_t b = s.find_first_not_of(" \t"), e = s.find_last_not_of(" \t\r");
    return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
  };
  while (pos < out.size()) {
    size_t end = out.find('\n', pos);
    // The last line may lack a newline; it then ends at the end of the output, and pos moves past
    // the size and stops the loop.
    if (end == std::string::npos) end = out.size();
    std::string line = out.substr(pos, end - pos);
    pos = end + 1;
    // The split is at the first colon, so values may contain colons: "Icon location :
    // C:\icons\app.ico" gives the key "Icon location" and the value "C:\icons\app.ico". A line
    // without a colon is stored as a key with an empty value.
    size_t colon = line.find(':');
    if (colon == std::string::npos) {
      if (!trim(line).empty()) fields.emplace_back(trim(line), "");
    } else {
      fields.emplace_back(trim(line.substr(0, colon)), trim(line.substr(colon + 1)));
    }
  }
  return fields;
}

// Returns the values of a repeated key in output order. The item checks depend on that order,
// since the last entries belong to the end of the target path.
std::vector<std::string> Values(const std::vector<std::pair<std::string, std::string>>& fields,
                                const std::string& key) {
  std::vector<std::string> out;
  for (const auto& [k, v] : fields)
    if (k == key) out.push_back(v);
  return out;
}
// Returns the first value. "<missing>" keeps an absent key apart from a key that was printed with
// an empty value, and the URL test needs both cases.
std::string Value(const std::vector<std::pair<std::string, std::string>>& fields,
                  const std::string& key) {
  auto v = Values(fields, key);
  return v.empty() ? "<missing>" : v.front();
}

// Gives each test a folder of its own, COM, and one fresh link object seen through two interfaces.
// S() builds the Windows path of a name in that folder and L() the Linux path of the same file, so
// a test can go through the shell API and check the result on disk.
class ShellLinkTest : public pftest::FolderTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(MakeFolder("links"));
    ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
    // Counted before the object is created, so that TearDown can compare with this baseline rather
    // than assume that no other links are alive.
    before_ = pf::shell::LiveShellLinks();
    link_ = NewLink(&file_);
  }
  // Both pointers hold a reference to the same object, so file_ goes first and the release of
  // link_ must then bring the count to 0. A test that leaks a reference, or a second link object,
  // fails here and not only in its own checks. COM is shut down last, after the objects are gone.
  void TearDown() override {
    if (file_) file_->Release();
    if (link_) {
      EXPECT_EQ(link_->Release(), 0u);
    }
    EXPECT_EQ(pf::shell::LiveShellLinks(), before_);
    CoUninitialize();
  }
  // Returns two references to one new object, one per interface, and the caller must release both.
  // EXPECT is used because gtest's ASSERT macros need a function that returns void.
  static IShellLinkA* NewLink(IPersistFile** file) {
    IShellLinkA* link = nullptr;
    EXPECT_EQ(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                               reinterpret_cast<void**>(&link)),
              S_OK);
    EXPECT_EQ(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(file)), S_OK);
    return link;
  }
  // Binary mode keeps the bytes exact for comparisons. A file that cannot be opened reads as "".
  static std::string Read(const std::string& linuxPath) {
    std::ifstream in(linuxPath, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // Replaces any existing content. The temporary stream is destroyed at the end of the statement,
  // so the bytes are flushed and the file closed before the caller's next step.
  static void Write(const std::string& linuxPath, std::string_view bytes) {
    std::ofstream(linuxPath, std::ios::binary).write(bytes.data(), bytes.size());
  }
  // The buffer starts as "junk" so that a getter which leaves it untouched shows up. A link
  // without a path target must write "" as well as return S_FALSE.
  static std::string GetPath(IShellLinkA* link, HRESULT* hr = nullptr) {
    char buf[MAX_PATH] = "junk";
    HRESULT r = link->GetPath(buf, sizeof buf, nullptr, 0);
    if (hr) *hr = r;
    return buf;
  }
  // Lists the names in the order readdir gives them, which is unspecified, so a caller must sort
  // before comparing. A folder that cannot be opened gives an empty list.
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    DIR* d = opendir(linux_.c_str());
    while (dirent* e = d ? readdir(d) : nullptr)
      if (strcmp(e->d_name, ".") && strcmp(e->d_name, "..")) names.push_back(e->d_name);
    if (d) closedir(d);
    return names;
  }

  int before_ = 0;
  IShellLinkA* link_ = nullptr;
  IPersistFile* file_ = nullptr;
};

TEST_F(ShellLinkTest, LnkinfoReadsAPathLinkWithShiftJisNames) {
  if (!HaveLnkinfo()) GTEST_SKIP() << "lnkinfo (liblnk-utils) is not installed";
  // The folder and file are made under their UTF-8 names on the Linux side, while the link gets
  // the same path in Shift-JIS. The two must lead to the same file, or the size checked below
  // would not be found.
  ASSERT_EQ(mkdir(L(U8(u8"表示")).c_str(), 0700), 0);
  Write(L(U8(u8"表示/画像.bmp")), "0123456789");
  const std::string target = S("表示\\画像.bmp");
  ASSERT_EQ(link_->SetPath(target.c_str()), S_OK);
  ASSERT_EQ(link_->SetDescription("画像の説明"), S_OK);
  ASSERT_EQ(link_->SetWorkingDirectory(suite_.c_str()), S_OK);
  ASSERT_EQ(link_->SetArguments("/view \"x\""), S_OK);
  ASSERT_EQ(link_->SetIconLocation("C:\\icons\\app.ico", 2), S_OK);
  // The caller's way: the ANSI name widened into a buffer of 261 characters.
  const std::string name = S("ショートカット.lnk");
  // 261 is MAX_PATH + 1. The length of -1 makes the conversion include the terminating NUL, which
  // Save needs to find the end of the name.
  WCHAR wide[261];
  ASSERT_GT(MultiByteToWideChar(CP_ACP, 0, name.c_str(), -1, wide, 261), 0);
  ASSERT_EQ(file_->Save(wide, TRUE), S_OK);

  const std::string lnk = L(U8(u8"ショートカット.lnk"));
  const std::string utf8Target = pf::SjisToUtf8Lossy(target);
  // Run with and without the code page option. The fields checked in both rounds must read
  // correctly without it, which shows that the link carries them in Unicode; the ANSI names are
  // checked only when the option is given.
  for (bool cp932 : {true, false}) {
    auto info = Lnkinfo(lnk, cp932);
    ASSERT_FALSE(info.empty()) << "lnkinfo could not read the link";
    EXPECT_EQ(Value(info, "Local path"), utf8Target) << cp932;  // Unicode form preferred
    EXPECT_EQ(Value(info, "Description"), U8(u8"画像の説明"));
    EXPECT_EQ(Value(info, "Working directory"), pf::SjisToUtf8Lossy(suite_));
    EXPECT_EQ(Value(info, "Command line arguments"), "/view \"x\"");
    EXPECT_EQ(Value(info, "Icon location"), "C:\\icons\\app.ico");
    EXPECT_EQ(Value(info, "Icon index"), "2");
    // The ten digits written to the target above. The size is taken from the real file, not from
    // anything passed to the link.
    EXPECT_EQ(Value(info, "File size"), "10 bytes");
    EXPECT_EQ(Value(info, "Drive type"), "Fixed (3)");
    EXPECT_EQ(Value(info, "Shell folder name"), "My Computer");
    // The first three characters of the folder's Windows path are the drive root, in the form
    // "C:\".
    EXPECT_EQ(Value(info, "Volume name"), suite_.substr(0, 3));
    auto longNames = Values(info, "Long name");
    ASSERT_GE(longNames.size(), 2u);
    // The test folder's own path adds long names in front, and their number depends on where it
    // lies, so the checks count from the end: the directory, then the file.
    EXPECT_EQ(longNames[longNames.size() - 2], U8(u8"表示"));
    EXPECT_EQ(longNames.back(), U8(u8"画像.bmp"));
    auto kinds = Values(info, "Class type indicator");
    // The root and the volume items have a class type but no long name, hence the 2. A path with
    // three components below the drive would give 3 long names and 5 class types.
    ASSERT_EQ(kinds.size(), longNames.size() + 2);
    EXPECT_EQ(kinds[0], "0x1f (Root folder)");
    EXPECT_EQ(kinds[1], "0x2f (Volume)");
    EXPECT_EQ(kinds[kinds.size() - 2], "0x31 (File entry: Directory)");
    EXPECT_EQ(kinds.back(), "0x32 (File entry: File)");
    if (cp932) {  // the primary (ANSI) names are Shift-JIS
      auto names = Values(info, "Name");
      ASSERT_FALSE(names.empty());
      EXPECT_EQ(names.back(), U8(u8"画像.bmp"));
    }
  }
}

TEST_F(ShellLinkTest, LnkinfoReadsAUrlLink) {
  if (!HaveLnkinfo()) GTEST_SKIP() << "lnkinfo (liblnk-utils) is not installed";
  const std::string url = "http://example.com/画像?a=1&b=2";
  ASSERT_EQ(link_->SetPath(url.c_str()), S_OK);
  ASSERT_EQ(file_->Save(W(S("url.lnk")).c_str(), TRUE), S_OK);
  auto info = Lnkinfo(L("url.lnk"), false);
  ASSERT_FALSE(info.empty());
  EXPECT_EQ(Value(info, "Environment variables location"), U8(u8"http://example.com/画像?a=1&b=2"));
  // lnkinfo prints this as a line without a value, so "" means the line is there. If the block
  // were absent the result would be "<missing>".
  EXPECT_EQ(Value(info, "Contains an environment variables block"), "");
  // A URL is stored in the environment variables block alone. Neither a local path nor an ID list
  // may be written for it, as it names no file-system object.
  EXPECT_EQ(Value(info, "Local path"), "<missing>");
  EXPECT_TRUE(Values(info, "Link target identifier").empty());
  EXPECT_EQ(GetPath(link_), url);
}

TEST_F(ShellLinkTest, DocumentationExampleLoads) {
  Write(L("example.lnk"), std::string_view(reinterpret_cast<const char*>(kDocumentationExample),
                                           sizeof kDocumentationExample));
  const std::u16string name = W(S("example.lnk"));
  ASSERT_EQ(file_->Load(name.c_str(), STGM_READ), S_OK);
  WIN32_FIND_DATAA fd;
  char path[MAX_PATH];
  // The test creates no such file, so the attributes and times expected here are the ones recorded
  // in the link itself.
  EXPECT_EQ(link_->GetPath(path, sizeof path, &fd, SLGP_UNCPRIORITY), S_OK);
  EXPECT_STREQ(path, "C:\\test\\a.txt");
  EXPECT_EQ(fd.dwFileAttributes, static_cast<DWORD>(FILE_ATTRIBUTE_ARCHIVE));
  EXPECT_EQ(fd.ftLastWriteTime.dwLowDateTime, 0xF2EEE9D0u);
  EXPECT_EQ(fd.ftLastWriteTime.dwHighDateTime, 0x01C91515u);
  EXPECT_STREQ(fd.cFileName, "a.txt");
  char dir[MAX_PATH];
  EXPECT_EQ(link_->GetWorkingDirectory(dir, sizeof dir), S_OK);
  EXPECT_STREQ(dir, "C:\\test");
  int show = 0;
  EXPECT_EQ(link_->GetShowCmd(&show), S_OK);
  EXPECT_EQ(show, SW_SHOWNORMAL);
  // Loading replaces the object's state and leaves it clean, and the loaded name becomes the
  // current file.
  EXPECT_EQ(file_->IsDirty(), S_FALSE);
  LPOLESTR cur = nullptr;
  EXPECT_EQ(file_->GetCurFile(&cur), S_OK);
  EXPECT_EQ(std::u16string(cur), name);
  // The returned name belongs to the caller and is freed with CoTaskMemFree, as is the ID list
  // below.
  CoTaskMemFree(cur);
  LPITEMIDLIST pidl = nullptr;
  ASSERT_EQ(link_->GetIDList(&pidl), S_OK);
  char fromList[MAX_PATH];
  EXPECT_TRUE(SHGetPathFromIDListA(pidl, fromList));
  EXPECT_STREQ(fromList, "C:\\test\\a.txt");
  CoTaskMemFree(pidl);

  // Without the ID list the LinkInfo's local base path gives the same target.
  pf::shell::LinkData data;
  ASSERT_TRUE(
      pf::shell::ParseLink(std::string_view(reinterpret_cast<const char*>(kDocumentationExample),
                                            sizeof kDocumentationExample),
                           data));
  EXPECT_EQ(data.relativePath, u".\\a.txt");
  // With the ID list emptied, LinkTargetPath has to fall back to the local base path, which the
  // checks through the COM object above do not isolate.
  data.idList.clear();
  EXPECT_EQ(pf::shell::LinkTargetPath(data), "C:\\test\\a.txt");
}

// Works on bytes in memory, so it needs neither the folder nor COM. One LinkData is reused
// throughout, and for the damaged inputs only the return value is checked, not what a failed parse
// leaves in it.
TEST(ShellLinkParse, TruncatedAndCorruptedFiles) {
  const std::string example(reinterpret_cast<const char*>(kDocumentationExample),
                            sizeof kDocumentationExample);
  pf::shell::LinkData data;
  // Tries each proper prefix of the example, from 0 bytes to one byte short. A cut at 0x1C7 ends
  // right after the tracker block and is accepted; at 0x1C8 a single byte of the terminal block
  // remains, and the file is refused.
  for (size_t n = 0; n < example.size(); ++n) {
    bool ok = pf::shell::ParseLink(example.substr(0, n), data);
    // A file may end right after a block (the terminal block missing); nowhere else.
    EXPECT_EQ(ok, n == kExampleTrackerBlock || n == kExampleTerminal) << n;
  }
  // Each entry overwrites little-endian bytes at a file offset and damages one field. FF 7F at
  // 0x4C makes the ID list 0x7FFF = 32767 bytes long, far past the end of the file. An item of
  // size 1 is impossible because the size counts its own two bytes, and an extra block of size 5
  // cannot hold its 8-byte header of size and signature.
  struct Patch {
    const char* what;
    size_t at;
    std::vector<uint8_t> bytes;
  } patches[] = {
      {"header size", 0x00, {0x4D}},
      {"class identifier", 0x04, {0x02}},
      {"ID list size past the end", 0x4C, {0xFF, 0x7F}},
      {"ID list without terminator", 0x4C, {0x30, 0x00}},
      {"item of size 1", 0x4E, {0x01, 0x00}},
      {"LinkInfo size past the end", 0x10B, {0xFF, 0xFF, 0x00, 0x00}},
      {"LinkInfo header size", 0x10F, {0x20}},
      {"VolumeID offset past LinkInfo", 0x117, {0x3C}},
      {"VolumeID size past LinkInfo", 0x127, {0x40}},
      {"local base path offset inside the header", 0x11B, {0x04}},
      {"string count past the end", 0x147, {0xFF, 0x7F}},
      {"extra block smaller than its header", 0x167, {0x05}},
      {"extra block past the end", 0x167, {0x00, 0x10}},
      {"environment block of a wrong size", 0x16B, {0x01, 0x00, 0x00, 0xA0}},
  };
  for (const auto& p : patches) {
    // Each patch starts from a fresh copy, so a refusal is due to that one change and not to an
    // earlier one.
    std::string bad = example;
    for (size_t i = 0; i < p.bytes.size(); ++i) bad[p.at + i] = static_cast<char>(p.bytes[i]);
    EXPECT_FALSE(pf::shell::ParseLink(bad, data)) << p.what;
  }
  // The example's local base path without its NUL (and nothing after it) is refused too.
  std::string unterminated = example;
  // LinkInfo starts at 0x10B, so a size of 0x3A ends it at 0x145. The NUL lies just outside, and
  // the parser must not look for it beyond the structure.
  unterminated[0x10B] = 0x3A;  // LinkInfo ends right before the path's NUL
  EXPECT_FALSE(pf::shell::ParseLink(unterminated, data));
  // One byte above the limit. The size has to be refused however the content looks.
  EXPECT_FALSE(pf::shell::ParseLink(std::string(pf::shell::kMaxLinkFile + 1, '\0'), data));
}

TEST_F(ShellLinkTest, LoadFailuresKeepTheObject) {
  ASSERT_EQ(link_->SetPath("http://keep.example/"), S_OK);
  // The first 256 bytes stop inside the ID list, before LinkInfo at 0x10B, so parsing fails
  // partway through.
  std::string bad(reinterpret_cast<const char*>(kDocumentationExample), 0x100);
  Write(L("bad.lnk"), bad);
  EXPECT_EQ(file_->Load(W(S("bad.lnk")).c_str(), STGM_READ), E_FAIL);
  EXPECT_EQ(file_->Load(W(S("missing.lnk")).c_str(), STGM_READ),
            HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(file_->Load(nullptr, STGM_READ), E_INVALIDARG);
  Write(L("big.lnk"), std::string(pf::shell::kMaxLinkFile + 1, 'x'));
  EXPECT_EQ(file_->Load(W(S("big.lnk")).c_str(), STGM_READ), E_FAIL);
  // After the failed loads the earlier target must still be there. This requires a file to be read
  // and parsed completely before any of the object's fields change.
  EXPECT_EQ(GetPath(link_), "http://keep.example/");
  // Still dirty from SetPath: a failed load must not mark the unsaved change as stored.
  EXPECT_EQ(file_->IsDirty(), S_OK);
}

TEST_F(ShellLinkTest, SaveAndLoadGiveTheSameFields) {
  Write(L("target.jpg"), std::string(1234, 'j'));
  const std::string target = S("target.jpg");
  ASSERT_EQ(link_->SetPath(target.c_str()), S_OK);
  ASSERT_EQ(link_->SetDescription("説明 with ASCII"), S_OK);
  ASSERT_EQ(link_->SetWorkingDirectory("C:\\作業"), S_OK);
  ASSERT_EQ(link_->SetArguments("-a -b"), S_OK);
  ASSERT_EQ(link_->SetIconLocation("C:\\アイコン.ico", -5), S_OK);
  ASSERT_EQ(link_->SetHotkey(0x0641), S_OK);
  ASSERT_EQ(link_->SetShowCmd(3), S_OK);
  // TRUE makes one.lnk the current file of link_, which the later Save with a null name relies on.
  ASSERT_EQ(file_->Save(W(S("one.lnk")).c_str(), TRUE), S_OK);

  IPersistFile* file2 = nullptr;
  IShellLinkA* link2 = NewLink(&file2);
  ASSERT_EQ(file2->Load(W(S("one.lnk")).c_str(), STGM_READ), S_OK);
  WIN32_FIND_DATAA a, b;
  char pa[MAX_PATH], pb[MAX_PATH];
  EXPECT_EQ(link_->GetPath(pa, sizeof pa, &a, 0), S_OK);
  EXPECT_EQ(link2->GetPath(pb, sizeof pb, &b, 0), S_OK);
  EXPECT_STREQ(pa, target.c_str());
  EXPECT_STREQ(pb, target.c_str());
  EXPECT_EQ(b.nFileSizeLow, 1234u);
  // Compares the whole structures, including the bytes after the NUL in the name fields. As a and
  // b start uninitialised, GetPath must fill them completely and in the same way for a set link
  // and a loaded one.
  EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0);
  // Takes a pointer to one of the string getters that share a signature, so that one loop can
  // compare the description, the working directory and the arguments. The buffer starts empty, and
  // the result code is not checked here.
  auto text = [](IShellLinkA* l, HRESULT (STDMETHODCALLTYPE IShellLinkA::*get)(LPSTR, int)) {
    char buf[MAX_PATH] = "";
    (l->*get)(buf, sizeof buf);
    return std::string(buf);
  };
  for (auto get : {&IShellLinkA::GetDescription, &IShellLinkA::GetWorkingDirectory,
                   &IShellLinkA::GetArguments})
    EXPECT_EQ(text(link_, get), text(link2, get));
  EXPECT_EQ(text(link2, &IShellLinkA::GetDescription), "説明 with ASCII");
  char icon[MAX_PATH];
  int index = 0;
  EXPECT_EQ(link2->GetIconLocation(icon, sizeof icon, &index), S_OK);
  EXPECT_STREQ(icon, "C:\\アイコン.ico");
  // A negative icon index must keep its sign through the file.
  EXPECT_EQ(index, -5);
  WORD hotkey = 0;
  int show = 0;
  link2->GetHotkey(&hotkey);
  link2->GetShowCmd(&show);
  EXPECT_EQ(hotkey, 0x0641);
  EXPECT_EQ(show, 3);
  // Saving what was loaded writes the same bytes.
  ASSERT_EQ(file2->Save(W(S("two.lnk")).c_str(), FALSE), S_OK);
  EXPECT_EQ(Read(L("one.lnk")), Read(L("two.lnk")));
  pf::shell::LinkData parsed;
  ASSERT_TRUE(pf::shell::ParseLink(Read(L("one.lnk")), parsed));
  pf::shell::LinkData again;
  // Parsing, serialising and parsing again must give an equal LinkData, which checks the two
  // functions without the COM object in between.
  ASSERT_TRUE(pf::shell::ParseLink(pf::shell::SerializeLink(parsed), again));
  EXPECT_TRUE(parsed == again);
  file2->Release();
  EXPECT_EQ(link2->Release(), 0u);

  // A URL target and a virtual folder target survive the trip too.
  ASSERT_EQ(link_->SetPath("ftp://example.org/ファイル"), S_OK);
  // A null name means the current file, so this overwrites one.lnk, set by the first Save of
  // link_.
  ASSERT_EQ(file_->Save(nullptr, TRUE), S_OK);  // to the current file
  link2 = NewLink(&file2);
  ASSERT_EQ(file2->Load(W(S("one.lnk")).c_str(), STGM_READ), S_OK);
  EXPECT_EQ(GetPath(link2), "ftp://example.org/ファイル");
  // Starts as a non-null value to prove that GetIDList clears the output when there is no list. A
  // caller may then free the pointer whatever the result was.
  LPITEMIDLIST none = reinterpret_cast<LPITEMIDLIST>(1);
  EXPECT_EQ(link2->GetIDList(&none), S_FALSE);
  EXPECT_EQ(none, nullptr);
  // The recycle bin has an ID list but no file-system path, so GetPath gives "" with S_FALSE while
  // the list itself must survive saving and loading byte for byte.
  pf::shell::Bytes bin = pf::shell::VirtualFolderIdList(pf::shell::kRecycleBin);
  ASSERT_EQ(link2->SetIDList(reinterpret_cast<LPCITEMIDLIST>(bin.data())), S_OK);
  HRESULT hr;
  EXPECT_EQ(GetPath(link2, &hr), "");
  EXPECT_EQ(hr, S_FALSE);
  // link2 got its current file from Load, not from Save, and a null name must work for that too.
  // link_ then loads the result, which replaces its URL target.
  ASSERT_EQ(file2->Save(nullptr, TRUE), S_OK);
  ASSERT_EQ(file_->Load(W(S("one.lnk")).c_str(), STGM_READ), S_OK);
  LPITEMIDLIST pidl = nullptr;
  ASSERT_EQ(link_->GetIDList(&pidl), S_OK);
  EXPECT_EQ(std::memcmp(pidl, bin.data(), bin.size()), 0);
  CoTaskMemFree(pidl);
  file2->Release();
  link2->Release();
}

TEST_F(ShellLinkTest, SetPathRules) {
  char cwd[MAX_PATH];
  ASSERT_GT(GetCurrentDirectoryA(sizeof cwd, cwd), 0u);
  // The relative case is resolved against the current directory. This setting belongs to the whole
  // process, so it is put back at the end; the loop uses EXPECT so that a failed case does not
  // skip that step.
  ASSERT_TRUE(SetCurrentDirectoryA(suite_.c_str()));
  const std::string url259 = "http://example.com/" + std::string(259 - 19, 'u');
  // The cases run in order on one object, so the refused 260-character URL must leave the path of
  // the case before it. File-system paths are made absolute and normalised: "c:\lower\..\Case.TXT"
  // becomes "C:\Case.TXT", with the case of the name kept. URLs, server shares and names with
  // invalid characters are stored as given, without an ID list.
  struct Case {
    std::string in;
    HRESULT hr;
    std::string path;  // GetPath afterwards
    bool idList;       // a file-system target
  } cases[] = {
      {url259, S_OK, url259, false},
      {url259 + "u", E_INVALIDARG, url259, false},  // unchanged
      {"rel\\x.txt", S_OK, S("rel\\x.txt"), true},
      {"c:\\lower\\..\\Case.TXT", S_OK, "C:\\Case.TXT", true},
      {"mailto:someone@example.com", S_OK, "mailto:someone@example.com", false},
      {"\\\\server\\share\\file", S_OK, "\\\\server\\share\\file", false},
      {"C:\\a|b", S_OK, "C:\\a|b", false},
      {"C:\\表示\\画像.bmp", S_OK, "C:\\表示\\画像.bmp", true},
      {"", S_OK, "", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(link_->SetPath(c.in.c_str()), c.hr) << c.in;
    EXPECT_EQ(GetPath(link_), c.path) << c.in;
    LPITEMIDLIST pidl = nullptr;
    EXPECT_EQ(link_->GetIDList(&pidl), c.idList ? S_OK : S_FALSE) << c.in;
    // Freeing a null pointer does nothing, so cases without an ID list need no branch.
    CoTaskMemFree(pidl);
  }
  EXPECT_EQ(link_->SetPath(nullptr), E_INVALIDARG);
  ASSERT_TRUE(SetCurrentDirectoryA(cwd));
}

TEST_F(ShellLinkTest, GettersBoundsAndArguments) {
  HRESULT hr;
  EXPECT_EQ(GetPath(link_, &hr), "");
  EXPECT_EQ(hr, S_FALSE);  // no target yet
  ASSERT_EQ(link_->SetPath("C:\\abcdef"), S_OK);
  // Four bytes hold three characters and the NUL, so "C:\abcdef" is cut to "C:\". Truncation
  // counts as success, and a caller cannot tell it from the result code.
  char small[4] = "xxx";
  EXPECT_EQ(link_->GetPath(small, sizeof small, nullptr, 0), S_OK);
  EXPECT_STREQ(small, "C:\\");
  // A buffer of one byte has room for just the NUL. That is still valid, while a size of 0 is
  // refused below because not even the NUL fits.
  char one[1] = {'x'};
  EXPECT_EQ(link_->GetPath(one, 1, nullptr, 0), S_OK);
  EXPECT_EQ(one[0], '\0');
  EXPECT_EQ(link_->GetPath(small, 0, nullptr, 0), E_INVALIDARG);
  EXPECT_EQ(link_->GetPath(nullptr, 10, nullptr, 0), E_INVALIDARG);
  ASSERT_EQ(link_->SetDescription("0123456789"), S_OK);
  EXPECT_EQ(link_->GetDescription(small, sizeof small), S_OK);
  EXPECT_STREQ(small, "012");
  EXPECT_EQ(link_->SetDescription(nullptr), S_OK);  // clears
  EXPECT_EQ(link_->GetDescription(small, sizeof small), S_OK);
  EXPECT_STREQ(small, "");
  EXPECT_EQ(link_->GetArguments(nullptr, 5), E_INVALIDARG);
  EXPECT_EQ(link_->GetHotkey(nullptr), E_INVALIDARG);
  EXPECT_EQ(link_->GetShowCmd(nullptr), E_INVALIDARG);
  EXPECT_EQ(link_->GetIconLocation(small, sizeof small, nullptr), E_INVALIDARG);
  EXPECT_EQ(link_->GetIDList(nullptr), E_INVALIDARG);
  EXPECT_EQ(link_->SetIDList(nullptr), E_INVALIDARG);
  // The first item claims a size of 1, less than its own two-byte size field. Accepting it would
  // break any walk along the list.
  const uint8_t badList[] = {1, 0, 0, 0};
  EXPECT_EQ(link_->SetIDList(reinterpret_cast<LPCITEMIDLIST>(badList)), E_INVALIDARG);
  EXPECT_EQ(link_->SetRelativePath("C:\\x", 0), E_NOTIMPL);
  // The file format counts a string's characters in 16 bits, at most 65535, so 70000 must be
  // refused when set and not cut when saved.
  std::string tooLong(70000, 'a');
  EXPECT_EQ(link_->SetArguments(tooLong.c_str()), E_INVALIDARG);
  int show = 0;
  EXPECT_EQ(link_->GetShowCmd(&show), S_OK);
  EXPECT_EQ(show, SW_SHOWNORMAL);  // the default
}

TEST_F(ShellLinkTest, IdListsInAndOut) {
  Write(L("f.bin"), "abc");
  ASSERT_EQ(link_->SetPath(S("f.bin").c_str()), S_OK);
  LPITEMIDLIST pidl = nullptr;
  ASSERT_EQ(link_->GetIDList(&pidl), S_OK);
  IMalloc* m = nullptr;
  ASSERT_EQ(SHGetMalloc(&m), S_OK);
  // The list must come from the shell's allocator, because callers free it through IMalloc, as
  // done below.
  EXPECT_EQ(m->DidAlloc(pidl), 1);
  char path[MAX_PATH];
  ASSERT_TRUE(SHGetPathFromIDListA(pidl, path));
  EXPECT_EQ(path, S("f.bin"));

  IPersistFile* file2 = nullptr;
  IShellLinkA* link2 = NewLink(&file2);
  ASSERT_EQ(link2->SetIDList(pidl), S_OK);
  // Freed before link2 is used again, so SetIDList must have copied the list and not kept the
  // pointer.
  m->Free(pidl);
  WIN32_FIND_DATAA fd;
  EXPECT_EQ(link2->GetPath(path, sizeof path, &fd, 0), S_OK);
  EXPECT_EQ(path, S("f.bin"));
  EXPECT_EQ(fd.nFileSizeLow, 3u);  // the details come from the file
  EXPECT_STREQ(fd.cFileName, "f.bin");
  ASSERT_EQ(file2->Save(W(S("f.lnk")).c_str(), TRUE), S_OK);
  pf::shell::LinkData data;
  ASSERT_TRUE(pf::shell::ParseLink(Read(L("f.lnk")), data));
  // link2 was given only an ID list, yet saving must also derive the local base path from it, so
  // that readers which ignore the ID list still find the target.
  EXPECT_TRUE(data.hasLocalPath);
  EXPECT_EQ(data.localBasePath, W(S("f.bin")));
  file2->Release();
  link2->Release();
}

TEST_F(ShellLinkTest, PersistenceState) {
  EXPECT_EQ(file_->IsDirty(), S_FALSE);
  LPOLESTR cur = nullptr;
  // Without a current file the call returns S_FALSE and the default file pattern. That string is
  // allocated as well, so it is freed here like a real name.
  EXPECT_EQ(file_->GetCurFile(&cur), S_FALSE);
  EXPECT_EQ(std::u16string(cur), u"*.lnk");
  CoTaskMemFree(cur);
  EXPECT_EQ(file_->Save(nullptr, TRUE), E_INVALIDARG);  // no current file
  ASSERT_EQ(link_->SetDescription("d"), S_OK);
  EXPECT_EQ(file_->IsDirty(), S_OK);
  ASSERT_EQ(file_->Save(W(S("copy.lnk")).c_str(), FALSE), S_OK);
  EXPECT_EQ(file_->IsDirty(), S_OK);  // a copy leaves the object dirty
  EXPECT_EQ(file_->GetCurFile(&cur), S_FALSE);
  CoTaskMemFree(cur);
  // An existing file is replaced whole and keeps its mode.
  Write(L("main.lnk"), std::string(5000, 'z'));
  // 0640 is set explicitly so that the check below does not depend on the umask. The 5000 bytes of
  // old content are there to show up if the file were overwritten in place without being cut.
  ASSERT_EQ(chmod(L("main.lnk").c_str(), 0640), 0);
  ASSERT_EQ(file_->Save(W(S("main.lnk")).c_str(), TRUE), S_OK);
  EXPECT_EQ(file_->IsDirty(), S_FALSE);
  // Both files come from the same state, so they must be identical whether the target was new or
  // already existed.
  EXPECT_EQ(Read(L("main.lnk")), Read(L("copy.lnk")));
  struct stat st;
  ASSERT_EQ(stat(L("main.lnk").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(file_->GetCurFile(&cur), S_OK);
  EXPECT_EQ(std::u16string(cur), W(S("main.lnk")));
  CoTaskMemFree(cur);
  EXPECT_EQ(file_->SaveCompleted(nullptr), S_OK);
  EXPECT_EQ(file_->GetCurFile(nullptr), E_POINTER);
  // A missing folder fails with the file system's error and leaves no temporary file.
  EXPECT_EQ(file_->Save(W(S("no\\such.lnk")).c_str(), TRUE),
            HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND));
  // A trailing backslash leaves no file name, so the save fails on the name itself and does not
  // touch main.lnk.
  EXPECT_EQ(file_->Save(W(S("main.lnk\\")).c_str(), TRUE), HRESULT_FROM_WIN32(ERROR_INVALID_NAME));
  // A name without a Shift-JIS form is refused rather than written under another name.
  const std::u16string foreign = W(S("caf")) + u"\u00e9.lnk";
  // The é has no Shift-JIS form. Saving and loading must agree on the refusal, or one could reach
  // a file that the other cannot name.
  EXPECT_EQ(file_->Save(foreign.c_str(), TRUE), HRESULT_FROM_WIN32(ERROR_INVALID_NAME));
  EXPECT_EQ(file_->Load(foreign.c_str(), STGM_READ), HRESULT_FROM_WIN32(ERROR_INVALID_NAME));
  auto names = Names();
  std::sort(names.begin(), names.end());
  // Just the two successful saves are left. The failed ones must leave behind neither a partial
  // link nor a temporary file.
  EXPECT_EQ(names, (std::vector<std::string>{"copy.lnk", "main.lnk"}));
}

TEST_F(ShellLinkTest, ResolveLooksForPathTargetsOnly) {
  Write(L("here.txt"), "x");
  ASSERT_EQ(link_->SetPath(S("here.txt").c_str()), S_OK);
  EXPECT_EQ(link_->Resolve(nullptr, SLR_NO_UI), S_OK);
  ASSERT_EQ(unlink(L("here.txt").c_str()), 0);
  // A missing target gives S_FALSE, which SUCCEEDED() still accepts, so a caller has to compare
  // with S_OK to notice it.
  EXPECT_EQ(link_->Resolve(nullptr, SLR_NO_UI), S_FALSE);
  ASSERT_EQ(link_->SetPath("https://example.com/"), S_OK);
  // A URL has no file to look for, so resolving it reports success without checking that the
  // address exists.
  EXPECT_EQ(link_->Resolve(nullptr, SLR_NO_UI), S_OK);
}

}  // namespace

}  // namespace shell_link_test
