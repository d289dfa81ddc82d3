// Percent-decoding and file URLs of the automation server.
#include "url.h"

#include <windows.h>

#include <string.h>
#include <strings.h>

namespace hideurl {

namespace {

// Turns percent-encoded text into bytes and a "file:" URL into a local path. FileUrlPath calls
// PercentDecode twice, first to measure and then to fill a string of that length, and looks for
// the host and the drive letter only in the decoded text, so an escaped slash or colon counts like
// a plain one.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool IsDriveLetter(const char* p) {
  return ((p[0] >= 'A' && p[0] <= 'Z') || (p[0] >= 'a' && p[0] <= 'z')) &&
         (p[1] == ':' || p[1] == '|');
}

}  // namespace

size_t PercentDecode(const char* text, char* out, size_t size) {
  size_t n = 0;
  auto put = [&](char c) {
    if (out != nullptr && n + 1 < size) out[n] = c;
    ++n;
  };
  for (const char* p = text; *p != '\0'; ++p) {
    int high, low;
    // The digits are tested left to right, so p[2] is read only after p[1] proved to be a digit,
    // and the terminating zero is never passed.
    if (*p == '%' && (high = HexDigit(p[1])) >= 0 && (low = HexDigit(p[2])) >= 0) {
      put(static_cast<char>(high << 4 | low));
      p += 2;
    } else if (IsDBCSLeadByte(static_cast<BYTE>(*p)) && p[1] != '\0') {
      put(*p);
      put(*++p);
    } else {
      put(*p);
    }
  }
  // With a size of 4 and six decoded bytes, three are stored, the zero goes to out[3] and n is
  // still 6.
  if (out != nullptr && size > 0) out[n < size ? n : size - 1] = '\0';
  return n;
}

FileUrl FileUrlPath(const char* url, std::string* path) {
  if (url == nullptr || strncasecmp(url, "file:", 5) != 0) return FileUrl::kNotFile;
  std::string decoded(PercentDecode(url + 5, nullptr, 0), '\0');
  PercentDecode(url + 5, decoded.data(), decoded.size() + 1);
  const char* p = decoded.c_str();
  if (p[0] == '/' && p[1] == '/') {
    const char* host = p + 2;
    const char* end = strchr(host, '/');
    const size_t length = end != nullptr ? static_cast<size_t>(end - host) : strlen(host);
    if (length != 0 && !(length == 9 && strncasecmp(host, "localhost", 9) == 0))
      return FileUrl::kRefused;
    p = host + length;
  }
  if (*p != '/') return FileUrl::kRefused;
  *path = IsDriveLetter(p + 1) ? std::string(p + 1) : std::string(p);
  if (IsDriveLetter(path->c_str())) (*path)[1] = ':';
  return FileUrl::kPath;
}

}  // namespace hideurl
