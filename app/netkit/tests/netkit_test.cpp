// netkit: entries named by the SHA-1 of their URL (checked against Python's hashlib), reads,
// sizes beyond 32 bits and bad handles.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "../../../tests/support/python_oracle.h"
#include "netkit.h"

namespace netkit_test {  // one unity batch may hold several test files

namespace {

std::string LinuxPath(const std::string& suite) {
  char path[MAX_PATH * 4];
  return PfToLinuxPath(suite.c_str(), path, sizeof path) ? path : "";
}

// Creates the entry's file at the place NET_CachePath names and returns its Linux path, so that
// the test can resize it and unlink it at the end.
std::string Write(const std::string& url, const std::string& content) {
  char path[MAX_PATH];
  EXPECT_EQ(NET_CachePath(url.c_str(), path), 1);
  const std::string linux = LinuxPath(path);
  FILE* f = fopen(linux.c_str(), "wb");
  EXPECT_NE(f, nullptr);
  fwrite(content.data(), 1, content.size(), f);
  fclose(f);
  return linux;
}

TEST(NetCache, EntryNamesAreTheHexDigestOfTheUrl) {
  // A plain URL, the empty one, and one with bytes above 0x7F and an escape: the name must come
  // from the raw bytes, with nothing decoded or converted first.
  const std::vector<std::string> urls = {"http://example.com/a.jpg", "",
                                         "https://x/\x82\xa0%20?q=1"};
  std::vector<std::optional<std::string>> answers;
  // Python works out the expected digests, so the check does not rest on SHA_Hash itself.
  if (!suitetest::PythonTable("import hashlib\n"
                              "def answer(d): return hashlib.sha1(d).hexdigest().encode()",
                              urls, &answers))
    GTEST_SKIP() << "python3 not available";
  for (size_t i = 0; i < urls.size(); ++i) {
    char path[MAX_PATH];
    ASSERT_EQ(NET_CachePath(urls[i].c_str(), path), 1);
    // Hexadecimal digits hold no backslash, so what follows the last one is the whole entry name.
    const std::string name = strrchr(path, '\\') + 1;
    EXPECT_EQ(name, *answers[i]) << urls[i];
  }
}

TEST(NetCache, ReadsAnEntryWhole) {
  const std::string url = "http://example.com/netkit-read.png", content(5000, 'q');
  const std::string linux = Write(url, content + "end");
  INT_PTR h = NET_CacheOpen(url.c_str());
  ASSERT_NE(h, -1);
  EXPECT_EQ(NET_CacheSize(h, nullptr), content.size() + 3);
  std::string got(content.size() + 3, '\0');
  DWORD count = 0;
  EXPECT_EQ(NET_CacheRead(h, got.data(), static_cast<DWORD>(got.size()), &count), 1);
  EXPECT_EQ(count, got.size());
  EXPECT_EQ(got, content + "end");
  // Reading at the end of the file still returns 1; only the count of 0 tells a caller to stop.
  EXPECT_EQ(NET_CacheRead(h, got.data(), 10, &count), 1);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(NET_CacheClose(h), 1);
  unlink(linux.c_str());
}

TEST(NetCache, MissingEntriesAndBadHandles) {
  EXPECT_EQ(NET_CacheOpen("http://example.com/never-cached"), -1);
  EXPECT_EQ(NET_CacheOpen(nullptr), -1);
  // Starts at 7 so that the 0 expected below proves the refused read stored a count.
  DWORD count = 7;
  char byte;
  EXPECT_EQ(NET_CacheRead(-1, &byte, 1, &count), -1);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(NET_CacheSize(-1, nullptr), INVALID_FILE_SIZE);
  EXPECT_EQ(NET_CacheClose(-1), 0);
}

TEST(NetCache, SizesOf4GiBAndMoreNeedTheHighWord) {
  const std::string url = "http://example.com/huge.bmp";
  const std::string linux = Write(url, "");
  // 8 * 2^30 is 2 * 2^32, so the high word must be 2 and the low word 0. The LL suffix is needed
  // because 8 << 30 does not fit an int.
  ASSERT_EQ(truncate(linux.c_str(), 8LL << 30), 0);  // sparse
  INT_PTR h = NET_CacheOpen(url.c_str());
  ASSERT_NE(h, -1);
  EXPECT_EQ(NET_CacheSize(h, nullptr), INVALID_FILE_SIZE);
  DWORD high = 0;
  EXPECT_EQ(NET_CacheSize(h, &high), 0u);
  EXPECT_EQ(high, 2u);
  NET_CacheClose(h);
  unlink(linux.c_str());
}

}  // namespace

}  // namespace netkit_test
