// InternetCanonicalizeUrlA: escapes, decoding and dot segments of a URL.
#include <cctype>
#include <cstring>
#include <string>

#include "platform/wininet.h"

namespace {

// Canonicalizes a URL in passes over the text after the scheme's colon: decoding escapes,
// resolving dot segments in the path, then escaping unsafe bytes. Flags choose the passes, and the
// scheme is copied unchanged. Decoding comes first, so dots and slashes it produces are seen by
// the segment pass. The helpers share no state.
bool IsUnsafe(unsigned char c) {
  return c <= 0x20 || c >= 0x7F || std::strchr("\"<>\\^`{|}", c) != nullptr;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

std::string Decode(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    // An escape needs two more characters, so a "%4" at the end is copied as it is. "%41" gives 4
    // * 16 + 1 = 65, an "A".
    int high = i + 2 < text.size() && text[i] == '%' ? HexValue(text[i + 1]) : -1;
    int low = high >= 0 ? HexValue(text[i + 2]) : -1;
    if (low >= 0) {
      out += static_cast<char>(high * 16 + low);
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

// "%" is not among the unsafe characters, so escapes already present are not escaped again. A
// space becomes "%20".
std::string Encode(const std::string& text) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    if (IsUnsafe(c)) {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

// The path's "." and ".." segments resolved (RFC 3986, 5.2.4).
std::string RemoveDotSegments(std::string in) {
  std::string out;
  while (!in.empty()) {
    if (in.rfind("../", 0) == 0) {
      in.erase(0, 3);
    } else if (in.rfind("./", 0) == 0) {
      in.erase(0, 2);
    } else if (in.rfind("/./", 0) == 0) {
      in.erase(0, 2);
    } else if (in == "/.") {
      in = "/";
    } else if (in.rfind("/../", 0) == 0 || in == "/..") {
      in = in.size() == 3 ? "/" : in.substr(3);
      // Drops the last segment written. For "/a/b/../c", out goes from "/a/b" to "/a", and the
      // remaining "/c" makes "/a/c".
      size_t cut = out.rfind('/');
      out.erase(cut == std::string::npos ? 0 : cut);
    } else if (in == "." || in == "..") {
      in.clear();
    } else {
      // Searching from 1 skips the leading slash, so a segment moves together with it.
      size_t next = in.find('/', 1);
      out += in.substr(0, next);
      in.erase(0, next == std::string::npos ? in.size() : next);
    }
  }
  return out;
}

// "//authority/path?query#fragment": the path's dot segments removed; other texts unchanged.
std::string Normalise(const std::string& rest) {
  if (rest.rfind("//", 0) != 0) return rest;
  size_t pathStart = rest.find_first_of("/?#", 2);
  // Without a path there is nothing to resolve, and a "?" or "#" that comes first starts no path.
  if (pathStart == std::string::npos || rest[pathStart] != '/') return rest;
  size_t pathEnd = rest.find_first_of("?#", pathStart);
  if (pathEnd == std::string::npos) pathEnd = rest.size();
  return rest.substr(0, pathStart) +
         RemoveDotSegments(rest.substr(pathStart, pathEnd - pathStart)) + rest.substr(pathEnd);
}

// The length of "scheme" before its ":", 0 when the text has none.
size_t SchemeLength(const char* url) {
  if (!std::isalpha(static_cast<unsigned char>(url[0]))) return 0;
  size_t n = 1;
  while (std::isalnum(static_cast<unsigned char>(url[n])) || url[n] == '+' || url[n] == '-' ||
         url[n] == '.')
    ++n;
  return url[n] == ':' ? n : 0;
}

}  // namespace

PF_EXTERN_C PF_API BOOL InternetCanonicalizeUrlA(LPCSTR lpszUrl, LPSTR lpszBuffer,
                                                 LPDWORD lpdwBufferLength, DWORD dwFlags) try {
  if (lpszUrl == nullptr || lpdwBufferLength == nullptr ||
      (lpszBuffer == nullptr && *lpdwBufferLength != 0)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  size_t scheme = SchemeLength(lpszUrl);
  if (scheme == 0) {
    SetLastError(ERROR_INTERNET_INVALID_URL);
    return FALSE;
  }
  std::string rest(lpszUrl + scheme + 1);
  if (dwFlags & ICU_DECODE) rest = Decode(rest);
  if (!(dwFlags & ICU_NO_META)) rest = Normalise(rest);
  // ICU_DECODE also turns encoding off, so decoded characters stay decoded.
  if (!(dwFlags & (ICU_DECODE | ICU_NO_ENCODE))) rest = Encode(rest);
  std::string result = std::string(lpszUrl, scheme + 1) + rest;
  // A failure reports the size with the terminator, a success the length without it: "http:a"
  // needs 7 and returns 6. A null buffer of length 0 ends here, which serves as a size query.
  if (result.size() + 1 > *lpdwBufferLength) {
    *lpdwBufferLength = static_cast<DWORD>(result.size() + 1);
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  std::memcpy(lpszBuffer, result.c_str(), result.size() + 1);
  *lpdwBufferLength = static_cast<DWORD>(result.size());
  return TRUE;
}
PF_BOUNDARY(FALSE)
