// The server's parts that need no object: the PATH entry of the install folder, percent-
// decoding and file URLs.
#include <gtest/gtest.h>
#include <strings.h>

#include <string>

#include "process.h"
#include "url.h"

namespace hidecom_parts_test {  // one unity batch may hold several test files

namespace {

std::string Path() {
  char text[4096] = {};
  GetEnvironmentVariableA("PATH", text, sizeof text);
  return text;
}

TEST(InstallFolder, IsAppendedToPathUnlessAlreadyThere) {
  const struct {
    const char* before;
    const char* after;
  } cases[] = {
      {"", ";C:\\Inst"},
      {"C:\\bin", "C:\\bin;C:\\Inst"},
      {"C:\\bin;", "C:\\bin;C:\\Inst"},
      {"C:\\bin;c:\\inst", "C:\\bin;c:\\inst"},  // present, another letter case
      {"C:\\inst;C:\\bin", "C:\\inst;C:\\bin"},  // present, first
      {"C:\\Inst\\sub;C:\\Inst", "C:\\Inst\\sub;C:\\Inst;C:\\Inst"},  // the first match decides
      {"C:\\Install;D:\\x", "C:\\Install;D:\\x;C:\\Inst"},
  };
  for (const auto& c : cases) {
    SetEnvironmentVariableA("PATH", *c.before ? c.before : nullptr);
    hidesetup::AppendToPath("C:\\Inst");
    EXPECT_EQ(Path(), c.after) << c.before;
    // A second object changes nothing more, unless an earlier entry starts with the folder's
    // text (the first match decides, so the folder goes on being appended).
    hidesetup::AppendToPath("C:\\Inst");
    if (strncasecmp(c.before, "C:\\Inst", 7) != 0 || c.before[7] == ';' || c.before[7] == '\0') {
      EXPECT_EQ(Path(), c.after) << c.before;
    }
  }
}

TEST(InstallFolder, IsTheModulesFolderWithoutAnAppPathsEntry) {
  char folder[hidesetup::kPathBytes];
  hidesetup::InstallFolder(PfModuleFromAddress(reinterpret_cast<const void*>(&hidesetup::Prepare)),
                           folder);
  char module[MAX_PATH];
  GetModuleFileNameA(PfModuleFromAddress(reinterpret_cast<const void*>(&hidesetup::Prepare)),
                     module, sizeof module);
  *strrchr(module, '\\') = '\0';
  EXPECT_STREQ(folder, module);
}

TEST(PercentDecode, EscapesLeadBytesAndShortBuffers) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"a%20b", "a b"},   {"%41%4a%4A", "AJJ"}, {"%4g%", "%4g%"},
      {"100%", "100%"},   {"a+b", "a+b"},       {"\x82%41", "\x82%41"},  // trail kept
      {"x\x82", "x\x82"},  // a final lead byte ends with the text
  };
  for (const auto& c : cases) {
    char out[64];
    const size_t n = hideurl::PercentDecode(c.in, out, sizeof out);
    EXPECT_EQ(n, strlen(c.out)) << c.in;
    EXPECT_STREQ(out, c.out) << c.in;
    EXPECT_EQ(hideurl::PercentDecode(c.in, nullptr, 0), n);
  }
  char small[4] = {'#', '#', '#', '#'};
  EXPECT_EQ(hideurl::PercentDecode("abcdef", small, 3), 6u);
  EXPECT_STREQ(small, "ab");
  EXPECT_EQ(small[3], '#');
}

TEST(FileUrl, LocalPathsOnly) {
  const struct {
    const char* url;
    hideurl::FileUrl kind;
    const char* path;
  } cases[] = {
      {"file:///C:/x/a%20b.bmp", hideurl::FileUrl::kPath, "C:/x/a b.bmp"},
      {"FILE:///c|/x.bmp", hideurl::FileUrl::kPath, "c:/x.bmp"},
      {"file:///pics/x.png", hideurl::FileUrl::kPath, "/pics/x.png"},
      {"file://localhost/pics/x.png", hideurl::FileUrl::kPath, "/pics/x.png"},
      {"file:/pics/x.png", hideurl::FileUrl::kPath, "/pics/x.png"},
      {"file://server/share/x.png", hideurl::FileUrl::kRefused, ""},
      {"file:x.png", hideurl::FileUrl::kRefused, ""},
      {"http://example.com/x.png", hideurl::FileUrl::kNotFile, ""},
  };
  for (const auto& c : cases) {
    std::string path;
    EXPECT_EQ(hideurl::FileUrlPath(c.url, &path), c.kind) << c.url;
    EXPECT_EQ(path, c.path) << c.url;
  }
}

}  // namespace

}  // namespace hidecom_parts_test
