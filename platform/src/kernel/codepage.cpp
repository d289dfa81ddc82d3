// Code pages (Shift-JIS and UTF-8 to and from UTF-16), DBCS-aware character walking, ASCII
// case folding, the lstr* family and the wsprintf formatter.
#include <algorithm>
#include <cstring>
#include <string>

#include "kernel/codepage_internal.h"
#include "platform/codepage.h"

namespace {

// Serves Win32 text calls on the caller's own buffers and keeps no state between calls. The
// converters sort the code page with Classify, check arguments and flags, convert into a temporary
// string and then either report its size or copy it. Walking, folding, comparing and formatting
// share the lead-byte test, so the second byte of a double-byte character is not mistaken for a
// letter or a '%'. wvsprintfA parses one directive at a time, builds its text and passes it
// through Pad into a Sink, which bounds the output.
enum class Cp { kSjis, kUtf8, kNone };

// The symbolic ANSI, OEM and thread code pages all mean Shift-JIS, in line with GetACP and
// GetOEMCP. An unknown number gives kNone, and the caller decides whether that is an error.
Cp Classify(UINT codePage) {
  switch (codePage) {
    case CP_ACP:
    case CP_OEMCP:
    case CP_THREAD_ACP:
    case 932:
      return Cp::kSjis;
    case CP_UTF8:
      return Cp::kUtf8;
    default:
      return Cp::kNone;
  }
}

inline bool Lead(unsigned char c) { return pf::IsSjisLead(c); }

// Plain ASCII arithmetic, 'A' (0x41) to 'a' (0x61), independent of the locale; bytes from 0x80 up
// come back unchanged.
inline unsigned char Lower(unsigned char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + 32) : c;
}
inline unsigned char Upper(unsigned char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<unsigned char>(c - 32) : c;
}

// Folds `n` bytes in place, skipping the trail byte of every double-byte character.
void FoldBuffer(char* s, size_t n, bool upper) {
  // Runs over all n bytes and does not stop at a NUL, as the CharUpperBuffA and CharLowerBuffA
  // calls need.
  for (size_t i = 0; i < n; ++i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    // A trail byte may look like a letter: in 0x83 0x41 the 0x41 is not an 'A', and lowering it to
    // 0x61 would make another character. A lead byte at the end or before a NUL has no trail byte
    // and is passed on as a single byte.
    if (Lead(c) && i + 1 < n && s[i + 1] != 0) {
      ++i;
      continue;
    }
    s[i] = static_cast<char>(upper ? Upper(c) : Lower(c));
  }
}

// Lets a check set the error and return in one statement; 0 is the failure value of both
// converters.
int Fail(DWORD error) {
  SetLastError(error);
  return 0;
}

}  // namespace

PF_EXTERN_C PF_API int MultiByteToWideChar(UINT CodePage, DWORD dwFlags, LPCSTR lpMultiByteStr,
                                           int cbMultiByte, LPWSTR lpWideCharStr,
                                           int cchWideChar) try {
  Cp cp = Classify(CodePage);
  if (cp == Cp::kNone) return Fail(ERROR_INVALID_PARAMETER);
  // A length of -1 means NUL-terminated, and other negative lengths are refused. Source and target
  // must not start at the same address, because the output would overwrite input.
  if (!lpMultiByteStr || cbMultiByte == 0 || cbMultiByte < -1 || cchWideChar < 0 ||
      (cchWideChar > 0 && !lpWideCharStr) ||
      (lpWideCharStr &&
       static_cast<const void*>(lpWideCharStr) == static_cast<const void*>(lpMultiByteStr)))
    return Fail(ERROR_INVALID_PARAMETER);
  // UTF-8 accepts just the strict flag. Shift-JIS also accepts the composition and glyph flags,
  // but not precomposed and composite together. Of the accepted flags only the strict one changes
  // the conversion below.
  if (cp == Cp::kUtf8
          ? (dwFlags & ~static_cast<DWORD>(MB_ERR_INVALID_CHARS)) != 0
          : ((dwFlags & ~static_cast<DWORD>(MB_PRECOMPOSED | MB_COMPOSITE | MB_USEGLYPHCHARS |
                                            MB_ERR_INVALID_CHARS)) != 0 ||
             (dwFlags & (MB_PRECOMPOSED | MB_COMPOSITE)) == (MB_PRECOMPOSED | MB_COMPOSITE)))
    return Fail(ERROR_INVALID_FLAGS);

  // With -1 the terminator is part of the input, so it is converted and counted: "AB" gives 3 with
  // -1 but 2, without a terminator, when the length is 2.
  size_t len = cbMultiByte == -1 ? strlen(lpMultiByteStr) + 1 : static_cast<size_t>(cbMultiByte);
  std::string_view in(lpMultiByteStr, len);
  std::u16string out;
  bool strict = (dwFlags & MB_ERR_INVALID_CHARS) != 0;
  bool ok = cp == Cp::kSjis ? pf::SjisDecode(in, out, strict) : pf::Utf8Decode(in, out, strict);
  // A failed decode ends the call in strict mode; otherwise the lenient result in out is used.
  if (!ok && strict) return Fail(ERROR_NO_UNICODE_TRANSLATION);
  if (out.size() > 0x7FFFFFFF) return Fail(ERROR_ARITHMETIC_OVERFLOW);
  // A target size of 0 asks for the needed size in UTF-16 units, so this must come before the
  // buffer check.
  if (cchWideChar == 0) return static_cast<int>(out.size());
  // Tested before the copy, so a buffer that is too small is left untouched.
  if (out.size() > static_cast<size_t>(cchWideChar)) return Fail(ERROR_INSUFFICIENT_BUFFER);
  memcpy(lpWideCharStr, out.data(), out.size() * sizeof(WCHAR));
  return static_cast<int>(out.size());
}
PF_BOUNDARY(0)

PF_EXTERN_C PF_API int WideCharToMultiByte(UINT CodePage, DWORD dwFlags, LPCWSTR lpWideCharStr,
                                           int cchWideChar, LPSTR lpMultiByteStr, int cbMultiByte,
                                           LPCSTR lpDefaultChar, LPBOOL lpUsedDefaultChar) try {
  Cp cp = Classify(CodePage);
  if (cp == Cp::kNone) return Fail(ERROR_INVALID_PARAMETER);
  if (!lpWideCharStr || cchWideChar == 0 || cchWideChar < -1 || cbMultiByte < 0 ||
      (cbMultiByte > 0 && !lpMultiByteStr) ||
      (lpMultiByteStr &&
       static_cast<const void*>(lpWideCharStr) == static_cast<const void*>(lpMultiByteStr)))
    return Fail(ERROR_INVALID_PARAMETER);
  if (cp == Cp::kUtf8) {
    if ((dwFlags & ~static_cast<DWORD>(WC_ERR_INVALID_CHARS)) != 0)
      return Fail(ERROR_INVALID_FLAGS);
    // The default character belongs to the Shift-JIS path; with UTF-8 both pointers must be null.
    if (lpDefaultChar || lpUsedDefaultChar) return Fail(ERROR_INVALID_PARAMETER);
  } else if ((dwFlags & ~static_cast<DWORD>(WC_COMPOSITECHECK | WC_DISCARDNS | WC_SEPCHARS |
                                            WC_DEFAULTCHAR | WC_NO_BEST_FIT_CHARS)) != 0) {
    return Fail(ERROR_INVALID_FLAGS);
  }

  size_t len;
  if (cchWideChar == -1) {
    len = 0;
    while (lpWideCharStr[len]) ++len;
    // Counts the terminator, so the converted string is terminated as well.
    ++len;
  } else {
    len = static_cast<size_t>(cchWideChar);
  }
  std::u16string_view in(lpWideCharStr, len);
  std::string out;
  if (cp == Cp::kUtf8) {
    bool strict = (dwFlags & WC_ERR_INVALID_CHARS) != 0;
    if (!pf::Utf8Encode(in, out, strict) && strict) return Fail(ERROR_NO_UNICODE_TRANSLATION);
  } else {
    // The default character: the caller's (one character, one or two bytes) or '?'.
    std::string def = "?";
    if (lpDefaultChar && *lpDefaultChar) {
      unsigned char c = static_cast<unsigned char>(lpDefaultChar[0]);
      // Takes two bytes if the first is a lead byte with something after it; further characters in
      // the caller's string are ignored.
      def.assign(lpDefaultChar, Lead(c) && lpDefaultChar[1] ? 2 : 1);
    }
    // The encoder returns false when it had to put in the default. This first pass can insert a
    // single byte, so its output is final unless something was replaced and the default has two
    // bytes.
    bool used = !pf::SjisEncode(in, out, false, def[0]);
    if (used && def.size() == 2) {
      // Again character by character, so that the two-byte default can be substituted.
      out.clear();
      std::string piece;
      for (char16_t u : in) {
        // Strict mode makes the encoder fail on a unit without a Shift-JIS form, which shows where
        // the default belongs: 'A' followed by such a unit gives 'A' and then both bytes of the
        // default.
        if (pf::SjisEncode(std::u16string_view(&u, 1), piece, true, '?'))
          out += piece;
        else
          out += def;
      }
    }
    // Reported for a size query too, since this precedes the size checks.
    if (lpUsedDefaultChar) *lpUsedDefaultChar = used ? TRUE : FALSE;
  }
  if (out.size() > 0x7FFFFFFF) return Fail(ERROR_ARITHMETIC_OVERFLOW);
  if (cbMultiByte == 0) return static_cast<int>(out.size());
  if (out.size() > static_cast<size_t>(cbMultiByte)) return Fail(ERROR_INSUFFICIENT_BUFFER);
  memcpy(lpMultiByteStr, out.data(), out.size());
  return static_cast<int>(out.size());
}
PF_BOUNDARY(0)

PF_EXTERN_C PF_API UINT GetACP(void) { return 932; }
PF_EXTERN_C PF_API UINT GetOEMCP(void) { return 932; }

PF_EXTERN_C PF_API BOOL GetCPInfo(UINT CodePage, LPCPINFO lpCPInfo) try {
  Cp cp = Classify(CodePage);
  if (cp == Cp::kNone || !lpCPInfo) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Clears the lead-byte list as well: UTF-8 leaves it empty, and for Shift-JIS the zeros after
  // the copied bytes end it.
  memset(lpCPInfo, 0, sizeof *lpCPInfo);
  if (cp == Cp::kUtf8) {
    lpCPInfo->MaxCharSize = 4;
    lpCPInfo->DefaultChar[0] = '?';
    return TRUE;
  }
  static const BYTE kLeads[] = {0x81, 0x9F, 0xE0, 0xFC};
  lpCPInfo->MaxCharSize = 2;
  lpCPInfo->DefaultChar[0] = '?';
  memcpy(lpCPInfo->LeadByte, kLeads, sizeof kLeads);
  return TRUE;
}
PF_BOUNDARY(FALSE)

PF_EXTERN_C PF_API BOOL IsValidCodePage(UINT CodePage) try {
  // Tests the numbers directly, without Classify, so CP_ACP and the other symbolic values are not
  // valid here although the converters accept them.
  return CodePage == 932 || CodePage == CP_UTF8;
}
PF_BOUNDARY(FALSE)

PF_EXTERN_C PF_API BOOL IsDBCSLeadByte(BYTE TestChar) { return Lead(TestChar) ? TRUE : FALSE; }

PF_EXTERN_C PF_API BOOL IsDBCSLeadByteEx(UINT CodePage, BYTE TestChar) try {
  Cp cp = Classify(CodePage);
  if (cp == Cp::kNone) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // For UTF-8 the answer is FALSE without an error; an unknown code page also gives FALSE but sets
  // one.
  return cp == Cp::kSjis && Lead(TestChar) ? TRUE : FALSE;
}
PF_BOUNDARY(FALSE)

PF_EXTERN_C PF_API LPSTR CharNextA(LPCSTR lpsz) try {
  // At the terminator the same pointer comes back, so a loop has to test for the NUL itself.
  if (!lpsz || !*lpsz) return const_cast<LPSTR>(lpsz);
  // The test of the second byte keeps a lead byte just before the NUL from carrying the pointer
  // past the end.
  if (Lead(static_cast<unsigned char>(lpsz[0])) && lpsz[1]) return const_cast<LPSTR>(lpsz + 2);
  return const_cast<LPSTR>(lpsz + 1);
}
PF_BOUNDARY(nullptr)

PF_EXTERN_C PF_API LPSTR CharPrevA(LPCSTR lpszStart, LPCSTR lpszCurrent) try {
  if (!lpszStart || !lpszCurrent || lpszCurrent <= lpszStart) return const_cast<LPSTR>(lpszStart);
  // Walk forward from the start: only that way is a trail byte told from a character.
  LPCSTR p = lpszStart;
  // For the bytes 0x83 0x41 0x42 with lpszCurrent at 0x42, the first step is 2 and reaches it, so
  // the start is returned and not the 0x41. The cost grows with the distance from the start.
  for (;;) {
    LPCSTR next = p + ((Lead(static_cast<unsigned char>(*p)) && p + 1 < lpszCurrent) ? 2 : 1);
    if (next >= lpszCurrent) return const_cast<LPSTR>(p);
    p = next;
  }
}
PF_BOUNDARY(nullptr)

PF_EXTERN_C PF_API LPSTR CharNextExA(WORD CodePage, LPCSTR lpCurrentChar, DWORD dwFlags) try {
  if (Classify(CodePage) == Cp::kUtf8) {
    // Not a DBCS code page: every byte is a character, as the original treats it.
    if (!lpCurrentChar || !*lpCurrentChar) return const_cast<LPSTR>(lpCurrentChar);
    return const_cast<LPSTR>(lpCurrentChar + 1);
  }
  // Code pages unknown to Classify come here too and are walked as Shift-JIS, without an error.
  return CharNextA(lpCurrentChar);
}
PF_BOUNDARY(nullptr)

PF_EXTERN_C PF_API LPSTR CharPrevExA(WORD CodePage, LPCSTR lpStart, LPCSTR lpCurrentChar,
                                     DWORD dwFlags) try {
  if (Classify(CodePage) == Cp::kUtf8) {
    if (!lpStart || !lpCurrentChar || lpCurrentChar <= lpStart) return const_cast<LPSTR>(lpStart);
    // With single-byte steps no walk from the start is needed.
    return const_cast<LPSTR>(lpCurrentChar - 1);
  }
  return CharPrevA(lpStart, lpCurrentChar);
}
PF_BOUNDARY(nullptr)

namespace {
LPSTR FoldString(LPSTR lpsz, bool upper) {
  uintptr_t v = reinterpret_cast<uintptr_t>(lpsz);
  // An address below 0x10000 is taken as a character, as the Win32 calls define it. Upper-casing
  // 0x61 returns 0x41, 0x8361 comes back unchanged, and a null pointer comes back as null.
  if ((v >> 16) == 0) {
    // One character in the low word (a single byte; a double-byte value is left as is).
    unsigned char c = static_cast<unsigned char>(v & 0xFF);
    if ((v & 0xFF00) == 0) c = upper ? Upper(c) : Lower(c);
    return reinterpret_cast<LPSTR>((v & 0xFF00) | c);
  }
  FoldBuffer(lpsz, strlen(lpsz), upper);
  return lpsz;
}
}  // namespace

PF_EXTERN_C PF_API LPSTR CharUpperA(LPSTR lpsz) { return FoldString(lpsz, true); }
PF_EXTERN_C PF_API LPSTR CharLowerA(LPSTR lpsz) { return FoldString(lpsz, false); }

PF_EXTERN_C PF_API DWORD CharUpperBuffA(LPSTR lpsz, DWORD cchLength) try {
  if (!lpsz) return 0;
  FoldBuffer(lpsz, cchLength, true);
  return cchLength;
}
PF_BOUNDARY(0)

PF_EXTERN_C PF_API DWORD CharLowerBuffA(LPSTR lpsz, DWORD cchLength) try {
  if (!lpsz) return 0;
  FoldBuffer(lpsz, cchLength, false);
  return cchLength;
}
PF_BOUNDARY(0)

PF_EXTERN_C PF_API BOOL IsCharAlphaA(CHAR ch) try {
  unsigned char c = static_cast<unsigned char>(ch);
  // Unsigned, so that the half-width katakana from 0xA6 to 0xDF can be compared; they count as
  // letters.
  return ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= 0xA6 && c <= 0xDF)) ? TRUE
                                                                                        : FALSE;
}
PF_BOUNDARY(FALSE)
PF_EXTERN_C PF_API BOOL IsCharAlphaNumericA(CHAR ch) try {
  return (IsCharAlphaA(ch) || (ch >= '0' && ch <= '9')) ? TRUE : FALSE;
}
PF_BOUNDARY(FALSE)
PF_EXTERN_C PF_API BOOL IsCharUpperA(CHAR ch) { return (ch >= 'A' && ch <= 'Z') ? TRUE : FALSE; }
PF_EXTERN_C PF_API BOOL IsCharLowerA(CHAR ch) { return (ch >= 'a' && ch <= 'z') ? TRUE : FALSE; }

PF_EXTERN_C PF_API int lstrlenA(LPCSTR lpString) try {
  // Counts bytes, so a double-byte character adds 2; null counts as empty.
  return lpString ? static_cast<int>(strlen(lpString)) : 0;
}
PF_BOUNDARY(0)

PF_EXTERN_C PF_API LPSTR lstrcpyA(LPSTR lpString1, LPCSTR lpString2) try {
  if (!lpString1 || !lpString2) return nullptr;
  // memmove allows the two strings to overlap. The target's size is not known here, so the caller
  // must provide room for the text and its NUL.
  memmove(lpString1, lpString2, strlen(lpString2) + 1);
  return lpString1;
}
PF_BOUNDARY(nullptr)

PF_EXTERN_C PF_API LPSTR lstrcpynA(LPSTR lpString1, LPCSTR lpString2, int iMaxLength) try {
  // A null source is accepted when there is room for at most the NUL, because the copy loop then
  // reads nothing from it.
  if (!lpString1 || (!lpString2 && iMaxLength > 1)) return nullptr;
  if (iMaxLength <= 0) return lpString1;
  int i = 0;
  // The limit includes the NUL: with 4, "abcdef" becomes "abc".
  for (; i < iMaxLength - 1 && lpString2[i]; ++i) lpString1[i] = lpString2[i];
  lpString1[i] = 0;
  return lpString1;
}
PF_BOUNDARY(nullptr)

PF_EXTERN_C PF_API LPSTR lstrcatA(LPSTR lpString1, LPCSTR lpString2) try {
  if (!lpString1 || !lpString2) return nullptr;
  // Both lengths are taken before a byte moves, so appending a string to itself copies the old
  // text once.
  memmove(lpString1 + strlen(lpString1), lpString2, strlen(lpString2) + 1);
  return lpString1;
}
PF_BOUNDARY(nullptr)

namespace {
// Compares two strings character by character. `caseless` folds ASCII letters; otherwise
// the case of the first letter pair that differs only in case decides, lower case first.
int Compare(LPCSTR a, LPCSTR b, bool caseless) {
  // Null sorts before a string, and two nulls are equal.
  if (!a || !b) return a == b ? 0 : (a ? 1 : -1);
  const unsigned char* p = reinterpret_cast<const unsigned char*>(a);
  const unsigned char* q = reinterpret_cast<const unsigned char*>(b);
  int caseTie = 0;
  for (;;) {
    unsigned char x = *p, y = *q;
    if (Lead(x) && p[1] && Lead(y) && q[1]) {
      // Two double-byte characters: by value, no folding.
      unsigned v = x * 256u + p[1], w = y * 256u + q[1];
      if (v != w) return v < w ? -1 : 1;
      p += 2;
      q += 2;
      continue;
    }
    unsigned char fx = Lower(x), fy = Lower(y);
    if (Lead(x) && p[1]) fx = x;  // a double-byte character against a single byte
    if (Lead(y) && q[1]) fy = y;
    // A difference that remains after folding decides at once and outweighs case: "aC" comes after
    // "Ab" because 'c' is above 'b'.
    if (fx != fy) return fx < fy ? -1 : 1;
    // The folded bytes are equal here, so a NUL in one string means that both end. "ab" against
    // "Ab" gets here with caseTie -1.
    if (x == 0) return caseless ? 0 : caseTie;
    // Remembers the first pair that differs in case and lets later ones pass.
    if (!caseless && caseTie == 0 && x != y) caseTie = (x > y) ? -1 : 1;  // 'a' (0x61) first
    ++p;
    ++q;
  }
}
}  // namespace

PF_EXTERN_C PF_API int lstrcmpA(LPCSTR lpString1, LPCSTR lpString2) try {
  return Compare(lpString1, lpString2, false);
}
PF_BOUNDARY(0)

PF_EXTERN_C PF_API int lstrcmpiA(LPCSTR lpString1, LPCSTR lpString2) try {
  return Compare(lpString1, lpString2, true);
}
PF_BOUNDARY(0)

// ---- wsprintf ---------------------------------------------------------------------------

namespace {

constexpr size_t kMaxOutput = 1024;  // bytes, the NUL included

// Appends to the caller's buffer up to the limit. len counts the bytes written without the NUL,
// and once full is set, later calls add nothing.
struct Sink {
  char* out;
  size_t len = 0;
  bool full = false;
  void Put(const char* s, size_t n) {
    for (size_t i = 0; i < n && !full; ++i) {
      // Keeps one byte for the terminator, so len stops at 1023. full is set by the first byte
      // that does not fit, not by the last one that does.
      if (len + 1 >= kMaxOutput) {
        full = true;
        break;
      }
      out[len++] = s[i];
    }
  }
  void Repeat(char c, size_t n) {
    for (size_t i = 0; i < n && !full; ++i) Put(&c, 1);
  }
};

void Pad(Sink& sink, const char* body, size_t bodyLen, const char* prefix, size_t width, bool left,
         bool zero) {
  size_t prefixLen = strlen(prefix);
  size_t total = bodyLen + prefixLen;
  // A width below the text's length adds no padding and cuts nothing.
  size_t pad = width > total ? width - total : 0;
  // For body "42", prefix "-" and width 6, the three forms are "-42   ", "-00042" and "   -42".
  // Zeros go between sign and digits, and left alignment wins over them.
  if (left) {
    sink.Put(prefix, prefixLen);
    sink.Put(body, bodyLen);
    sink.Repeat(' ', pad);
  } else if (zero) {
    sink.Put(prefix, prefixLen);
    sink.Repeat('0', pad);
    sink.Put(body, bodyLen);
  } else {
    sink.Repeat(' ', pad);
    sink.Put(prefix, prefixLen);
    sink.Put(body, bodyLen);
  }
}

}  // namespace

PF_EXTERN_C PF_API int wvsprintfA(LPSTR lpOutput, LPCSTR lpFmt, va_list arglist) try {
  if (!lpOutput || !lpFmt) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  va_list ap;
  // Arguments are read from a copy, so the caller's own list is not advanced.
  va_copy(ap, arglist);
  Sink sink{lpOutput};
  const char* f = lpFmt;
  while (*f && !sink.full) {
    if (*f != '%') {
      // Copy a double-byte character whole so that a '%' trail byte is not a directive.
      size_t n = (Lead(static_cast<unsigned char>(*f)) && f[1]) ? 2 : 1;
      // Sink works byte by byte and could keep a lead byte without its trail byte. At len 1022 the
      // pair and the NUL would need 1025 bytes, so formatting stops before the pair.
      if (n == 2 && sink.len + 2 >= kMaxOutput) break;
      sink.Put(f, n);
      f += n;
      continue;
    }
    ++f;
    if (*f == '%') {
      sink.Put("%", 1);
      ++f;
      continue;
    }
    bool left = false, zero = false, alt = false;
    // Flags may come in any order and repeat. A leading 0 is taken here, so "%05d" sets zero and
    // leaves 5 as the width.
    for (;; ++f) {
      if (*f == '-')
        left = true;
      else if (*f == '0')
        zero = true;
      else if (*f == '#')
        alt = true;
      else
        break;
    }
    // Capped at 4096 while the digits are read, so a long number cannot overflow; that is still
    // more than the output can hold.
    size_t width = 0;
    while (*f >= '0' && *f <= '9') width = std::min<size_t>(width * 10 + (*f++ - '0'), 4096);
    bool hasPrecision = false;
    size_t precision = 0;
    if (*f == '.') {
      // Set by the dot alone, so "%.d" has precision 0, which differs from having none.
      hasPrecision = true;
      ++f;
      while (*f >= '0' && *f <= '9')
        precision = std::min<size_t>(precision * 10 + (*f++ - '0'), 4096);
    }
    bool wide = false, narrow = false;
    if (*f == 'l') {
      wide = true;
      ++f;
    } else if (*f == 'h') {
      narrow = true;
      ++f;
    }
    char type = *f;
    // A format that ends inside a directive prints nothing for it.
    if (!type) break;
    ++f;
    char buf[64];
    switch (type) {
      case 'd':
      case 'i':
      case 'u':
      case 'x':
      case 'X': {
        // 'l' is 32 bits here, as on the platform; 'h' reads an int as every vararg is.
        uint32_t raw = static_cast<uint32_t>(va_arg(ap, int));
        // Keeps the low 16 bits, with their sign for 'd' and 'i': 0x1FFFF prints as -1 with "%hd"
        // and as 65535 with "%hu".
        if (narrow)
          raw = (type == 'd' || type == 'i') ? static_cast<uint32_t>(static_cast<int16_t>(raw))
                                             : (raw & 0xFFFF);
        bool negative = false;
        uint32_t mag = raw;
        if ((type == 'd' || type == 'i') && static_cast<int32_t>(raw) < 0) {
          negative = true;
          // Unsigned subtraction also works for the lowest value: 0x80000000 gives 2147483648,
          // which a signed negation could not hold.
          mag = 0u - raw;
        }
        const char* digits = type == 'X' ? "0123456789ABCDEF" : "0123456789abcdef";
        unsigned base = (type == 'x' || type == 'X') ? 16 : 10;
        char tmp[16];
        size_t n = 0;
        // Produces digits from the last to the first, so 42 is stored as "24" and turned round
        // when copied to buf. The loop runs at least once, which gives 0 its digit.
        do {
          tmp[n++] = digits[mag % base];
          mag /= base;
        } while (mag);
        // As in C, a zero value with precision 0 has no digits.
        if (hasPrecision && precision == 0 && raw == 0) n = 0;
        size_t len = 0;
        // The cap of 32 keeps the digits within buf. "%.5d" of 42 has 2 digits, so 3 zeros go in
        // front.
        size_t want = hasPrecision ? std::min<size_t>(precision, 32) : 0;
        for (size_t k = n; k < want; ++k) buf[len++] = '0';
        while (n) buf[len++] = tmp[--n];
        const char* prefix = negative ? "-" : "";
        if (alt && base == 16 && raw != 0) prefix = type == 'X' ? "0X" : "0x";
        // A precision switches zero padding off: "%08.3d" of 42 gives five blanks and "042".
        Pad(sink, buf, len, prefix, width, left, zero && !hasPrecision);
        break;
      }
      case 'c':
      case 'C': {
        int v = va_arg(ap, int);
        // 'c' is wide with 'l' and 'C' is wide unless 'h' is given; 's' and 'S' follow the same
        // rule.
        bool isWide = type == 'C' ? !narrow : wide;
        size_t len = 1;
        if (isWide) {
          char16_t w = static_cast<char16_t>(v);
          std::string s;
          pf::SjisEncode(std::u16string_view(&w, 1), s, false, '?');
          len = std::min<size_t>(s.size(), 2);
          memcpy(buf, s.data(), len);
        } else {
          buf[0] = static_cast<char>(v);
        }
        // A NUL would end the output early, so it adds no byte, but the width is still filled.
        if (len == 1 && buf[0] == 0) len = 0;
        Pad(sink, buf, len, "", width, left, zero);
        break;
      }
      case 's':
      case 'S': {
        bool isWide = type == 'S' ? !narrow : wide;
        // Declared outside the branch because s may point into it until Pad has copied the text.
        std::string converted;
        const char* s;
        if (isWide) {
          const char16_t* w = va_arg(ap, const char16_t*);
          if (w) {
            std::u16string_view wv(w);
            if (hasPrecision && wv.size() > precision) wv = wv.substr(0, precision);
            pf::SjisEncode(wv, converted, false, '?');
            s = converted.c_str();
          } else {
            s = "(null)";
          }
        } else {
          s = va_arg(ap, const char*);
          if (!s) s = "(null)";
        }
        size_t len = hasPrecision ? strnlen(s, precision) : strlen(s);
        Pad(sink, s, len, "", width, left, zero);
        break;
      }
      // No argument is taken from the list, so the directives that follow still get their own.
      default:
        // An unknown directive prints its letter.
        sink.Put(&type, 1);
        break;
    }
  }
  va_end(ap);
  // len is at most 1023, so the terminator fits within the limit, even after a cut.
  lpOutput[sink.len] = 0;
  return static_cast<int>(sink.len);
}
PF_BOUNDARY(0)

PF_EXTERN_C PF_API int wsprintfA(LPSTR lpOutput, LPCSTR lpFmt, ...) try {
  va_list ap;
  va_start(ap, lpFmt);
  // The list is left as it was started, because wvsprintfA reads from its own copy.
  int n = wvsprintfA(lpOutput, lpFmt, ap);
  va_end(ap);
  return n;
}
PF_BOUNDARY(0)
