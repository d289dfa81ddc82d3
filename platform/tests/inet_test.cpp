// Internet functions against loopback servers (python3 http.server, pyftpdlib) on 127.0.0.1.
#include <wininet.h>

#include <fstream>
#include <string>
#include <vector>

#include "inet/inet_internal.h"
#include "loopback_server.h"
#include "test_folder.h"

namespace inet_test {  // one unity batch may hold several test files

namespace {

using pf::inet::Limits;

// Lowers the download limits for one test.
class ScopedLimits {
 public:
  // The current limits are saved in the initialiser, before the body replaces them.
  explicit ScopedLimits(Limits limits) : saved_(pf::inet::GetLimits()) {
    pf::inet::SetLimits(limits);
  }
  // Runs on every way out of the scope, including the early return of a failed ASSERT, so later
  // tests get the former limits back.
  ~ScopedLimits() { pf::inet::SetLimits(saved_); }

 private:
  Limits saved_;
};

// i * 7 alone would repeat every 256 bytes. Adding i / 251 shifts the pattern: byte 0 is 0, but
// byte 256 is (1792 + 1) & 0xFF = 1. Data read from a wrong offset is therefore likely to show.
std::string Pattern(size_t n) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
  return s;
}

// Stops at a read that fails or one that gives no bytes and does not tell them apart, so callers
// compare the result with what they expect. Only `got` bytes are appended, since a read may fill
// less than the chunk.
std::string ReadAll(HINTERNET h, DWORD chunk) {
  std::string out;
  std::vector<char> buffer(chunk);
  DWORD got = 0;
  while (InternetReadFile(h, buffer.data(), chunk, &got) && got > 0) out.append(buffer.data(), got);
  return out;
}

class InternetTest : public pftest::FolderTest {
 protected:
  void SetUp() override {
    MakeFolder("inet");
    body_ = Pattern(5000);
    // The temporary stream closes at the end of this statement, so the file is complete before a
    // test starts its server.
    std::ofstream(L("body.bin"), std::ios::binary) << body_;
    session_ = InternetOpenA("inet_test", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0);
    ASSERT_NE(session_, nullptr);
  }
  void TearDown() override { EXPECT_TRUE(InternetCloseHandle(session_)); }

  // Reads the URL whole, in odd chunks, then checks seeking back and from the end.
  void ExpectBody(const std::string& url) {
    HINTERNET h = InternetOpenUrlA(session_, url.c_str(), nullptr, 0, 0xC0000000u, 0);
    ASSERT_NE(h, nullptr) << url << " error " << GetLastError();
    // 777 does not divide 5000, so the last read is a short one.
    EXPECT_EQ(ReadAll(h, 777), body_);
    EXPECT_EQ(InternetSetFilePointer(h, 0, nullptr, FILE_END, 0), body_.size());
    // Counts from the end, where the seek before left the position: 5000 - 10 = 4990. The reads of
    // 4 that follow must then cross the end of the body.
    EXPECT_EQ(InternetSetFilePointer(h, -10, nullptr, FILE_CURRENT, 0), body_.size() - 10);
    EXPECT_EQ(ReadAll(h, 4), body_.substr(body_.size() - 10));
    EXPECT_EQ(InternetSetFilePointer(h, 1000, nullptr, FILE_BEGIN, 0), 1000u);
    EXPECT_EQ(ReadAll(h, 4096).substr(0, 3), body_.substr(1000, 3));
    // A position before the start is refused with its own error.
    EXPECT_EQ(InternetSetFilePointer(h, -1, nullptr, FILE_BEGIN, 0), INVALID_SET_FILE_POINTER);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NEGATIVE_SEEK));
    EXPECT_TRUE(InternetCloseHandle(h));
    DWORD got = 1;
    char c;
    EXPECT_FALSE(InternetReadFile(h, &c, 1, &got));  // a closed handle is refused
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  }

  std::string body_;
  HINTERNET session_ = nullptr;
};

TEST_F(InternetTest, HttpAndFtpBodiesReadAndSeekInMemoryAndInATemporaryFile) {
  // Both servers outlive the loop, so the two memory limits are tried against the same ones.
  suitetest::LoopbackServer http("http", linux_), ftp("ftp", linux_);
  if (!http.Started() || !ftp.Started()) GTEST_SKIP() << "python3 cannot serve";
  // The second limit of 1000 bytes is less than the 5000-byte body, so the body cannot be held in
  // memory whole. Reading and seeking must give the same results either way.
  for (uint64_t memory : {uint64_t{PF_INTERNET_MEMORY_LIMIT}, uint64_t{1000}}) {
    SCOPED_TRACE(memory);
    // Starts from the limits in force and changes one field, so the size and time limits stay as
    // they were.
    Limits limits = pf::inet::GetLimits();
    limits.memoryBytes = memory;
    ScopedLimits scoped(limits);
    ExpectBody(http.Url("/body.bin"));
    ExpectBody(http.Url("/to/body.bin"));  // a redirect within http
    ExpectBody(ftp.Url("/body.bin"));
  }
}

TEST_F(InternetTest, RefusedUrlsSetTheirErrors) {
  suitetest::LoopbackServer http("http", linux_), https("https", linux_);
  if (!http.Started() || !https.Started()) GTEST_SKIP() << "python3 cannot serve";
  // Time limits of a second only where the time-out is the answer: a busy machine may take
  // longer than that over any of the others.
  Limits sized = pf::inet::GetLimits();
  // Below the 5000 bytes of body.bin, so that download is refused for its size.
  sized.sizeBytes = 4000;
  Limits timed = sized;
  timed.stallSeconds = 1;
  timed.totalSeconds = 1;
  const struct {
    std::string url;
    DWORD error;
    // Points at the locals above, which must outlive the table.
    const Limits* limits;
  } cases[] = {
      {https.Url("/body.bin"), ERROR_INTERNET_INVALID_CA, &sized},  // self-signed
      {http.Url("/to-file"), ERROR_HTTP_REDIRECT_FAILED, &sized},
      {http.Url("/loop"), ERROR_HTTP_REDIRECT_FAILED, &sized},
      {http.Url("/missing.bin"), ERROR_FILE_NOT_FOUND, &sized},
      {http.Url("/body.bin"), ERROR_FILE_TOO_LARGE, &sized},
      {http.Url("/stall"), ERROR_INTERNET_TIMEOUT, &timed},
      {http.Url("/a\r\nHost: x"), ERROR_INTERNET_INVALID_URL, &sized},
      {"file:///etc/hostname", ERROR_INTERNET_UNRECOGNIZED_SCHEME, &sized},
      {"gopher://127.0.0.1/", ERROR_INTERNET_UNRECOGNIZED_SCHEME, &sized},
      {"http://127.0.0.1:1/", ERROR_INTERNET_CANNOT_CONNECT, &sized},
  };
  for (const auto& c : cases) {
    ScopedLimits scoped(*c.limits);
    // Cleared so that a code left by the previous case cannot pass for this one's.
    SetLastError(0);
    EXPECT_EQ(InternetOpenUrlA(session_, c.url.c_str(), nullptr, 0, 0, 0), nullptr) << c.url;
    EXPECT_EQ(GetLastError(), c.error) << c.url;
  }
}

TEST_F(InternetTest, HandlesAreCheckedAndClosedOnce) {
  EXPECT_EQ(InternetOpenUrlA(nullptr, "http://127.0.0.1/", nullptr, 0, 0, 0), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  // 7 is not an access type the call accepts, so no session is made.
  EXPECT_EQ(InternetOpenA("x", 7, nullptr, nullptr, 0), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  HINTERNET other = InternetOpenA("x", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
  ASSERT_NE(other, nullptr);
  // A session handle is valid but has no body to seek in, so the seek fails and the handle can
  // still be closed.
  EXPECT_EQ(InternetSetFilePointer(other, 0, nullptr, FILE_BEGIN, 0), INVALID_SET_FILE_POINTER);
  EXPECT_TRUE(InternetCloseHandle(other));
  EXPECT_FALSE(InternetCloseHandle(other));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  HANDLE event = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  EXPECT_FALSE(InternetCloseHandle(event));  // not an internet handle
  // Closing the event still succeeds, so the refused InternetCloseHandle left it open.
  EXPECT_TRUE(CloseHandle(event));
}

TEST(InternetCanonicalizeUrl, EscapesDecodesAndRemovesDotSegments) {
  // Dot segments go from the path only: those after ? or # stay, and ICU_NO_META keeps them all.
  // Existing escapes are kept unless ICU_DECODE is given; then %41 becomes A, but %4g is not
  // hexadecimal and stays. The byte 0x83 is escaped, while 0x65 is a plain e.
  const struct {
    const char* url;
    DWORD flags;
    const char* expected;
  } cases[] = {
      // RFC 3986's dot-segment examples.
      {"http://h/a/b/c/./../../g", 0, "http://h/a/g"},
      {"http://a/mid/content=5/../6", 0, "http://a/mid/6"},
      {"http://a/b/c/../../../g", 0, "http://a/g"},
      {"http://a/b/./g/.?x=/../y#/./z", 0, "http://a/b/g/?x=/../y#/./z"},
      {"http://a/b/../c", ICU_NO_META, "http://a/b/../c"},
      {"http://h/My Pictures/a\"b<>.gif", 0, "http://h/My%20Pictures/a%22b%3C%3E.gif"},
      {"http://h/My Pictures/a.gif", ICU_NO_ENCODE, "http://h/My Pictures/a.gif"},
      {"http://h/a%2Fb%3Fc%23d%25", 0, "http://h/a%2Fb%3Fc%23d%25"},  // escapes stay
      {"http://h/a%2Fb%3Fc%4g%41", ICU_DECODE, "http://h/a/b?c%4gA"},
      {"http://h/\x83\x65.gif", 0, "http://h/%83e.gif"},
      {"FTP://h/x", 0, "FTP://h/x"},
      {"mailto:a b", 0, "mailto:a%20b"},
  };
  for (const auto& c : cases) {
    char buffer[256];
    DWORD length = sizeof buffer;
    ASSERT_TRUE(InternetCanonicalizeUrlA(c.url, buffer, &length, c.flags)) << c.url;
    EXPECT_STREQ(buffer, c.expected) << c.url;
    // On success the length leaves out the terminator.
    EXPECT_EQ(length, std::strlen(c.expected));
  }
  char small[8];
  DWORD length = sizeof small;
  EXPECT_FALSE(InternetCanonicalizeUrlA("http://a/b c", small, &length, 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  // On failure the length is the room needed, terminator included: 14 characters and 1.
  EXPECT_EQ(length, 15u);  // "http://a/b%20c" and its terminator
  // The failed call left 15 in it, so the true size is put back.
  length = sizeof small;
  for (const char* bad : {"", "//a/b", "1http://a", "no scheme"}) {
    EXPECT_FALSE(InternetCanonicalizeUrlA(bad, small, &length, 0)) << bad;
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INTERNET_INVALID_URL));
  }
}

}  // namespace

}  // namespace inet_test
