// Shift-JIS text helpers: byte classes, half-width to full-width, number formatting and
// parsing, hexadecimal text, frame edge colours, a DBCS-aware character search and text
// splitting into pieces that point into the caller's text.
#include "basekit.h"
#include "text_internal.h"

#include <uikit.h>

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace basekit {

// The bytes 0xA1 to 0xDF between the two ranges are single-byte katakana and marks, so they must
// not be taken as the start of a pair.
bool IsLead(BYTE b) { return (b >= 0x81 && b <= 0x9F) || b >= 0xE0; }

// Needs i below len. A lead byte counts as a pair only if its second byte lies inside the text and
// is not a terminator, so stepping by the result never passes len.
size_t CharLen(const char* text, size_t i, size_t len) {
  if (i + 1 < len && IsLead(static_cast<BYTE>(text[i])) && text[i + 1] != '\0') return 2;
  return 1;
}

// Gives the longest prefix of at most limit bytes that does not split a character. It walks from
// the start because a byte alone does not tell whether it is a trail byte. For "a表" (61 95 5C) and
// a limit of 2 the result is 1.
size_t CutAtCharBoundary(const char* text, size_t len, size_t limit) {
  if (limit >= len) return len;
  size_t i = 0;
  while (i < limit) {
    // The length is measured against the full text, not the limit. Otherwise a pair straddling the
    // limit would look like a single byte and its lead byte would be kept.
    size_t n = CharLen(text, i, len);
    if (i + n > limit) break;
    i += n;
  }
  return i;
}

// Makes room for one more entry; table is the address of the array pointer. No capacity is stored:
// it follows from count, so the array must start empty and grow by one entry at a time, with a
// call before each.
bool RoomForOne(void* table, int count, int entryBytes) {
  // The array is full at 0, 16, 32, 64 and so on, where count has a single bit set. With 17
  // entries there is room up to 32, so nothing is allocated.
  if (count != 0 && (count < 16 || (count & (count - 1)) != 0)) return true;
  const int limit = INT_MAX / entryBytes;
  if (count >= limit) return false;
  // Doubling stops at limit, which keeps the byte size passed on within an int.
  const int entries = count == 0 ? 16 : count > limit / 2 ? limit : 2 * count;
  return kqRealloc(nullptr, entries * entryBytes, table) != 0;
}

}  // namespace basekit

using basekit::CharLen;
using basekit::IsLead;

namespace {

// A number's text is refused beyond this length (the work block of the formatter).
constexpr size_t kMaxNumberText = 199;
// Widths of a number field beyond this are refused.
constexpr int kMaxFieldWidth = 4096;

// A negative length means that the text ends at its terminator. Any other length is taken as
// given, without looking for a terminator before it.
size_t Length(const char* text, int length) {
  return length < 0 ? std::strlen(text) : static_cast<size_t>(length);
}

// Places one number text into its field as modes 1 to 3 describe. False for a mode outside
// 1 to 3 (nothing written) or a width beyond the cap.
void PlaceField(const std::string& text, int mode, int width, std::string& out) {
  if (width < 0) width = 0;
  if (mode == 1 || mode == 2) {
    std::string field(static_cast<size_t>(width), mode == 1 ? ' ' : '0');
    // Text that is too long keeps its right end, so 12345 in a field of 3 becomes 345. With a
    // width of 0 this leaves nothing at all in modes 1 and 2.
    if (text.size() >= field.size()) {
      field = text.substr(text.size() - field.size());
    } else {
      field.replace(field.size() - text.size(), text.size(), text);
    }
    out += field;
  } else if (mode == 3) {
    out.append(static_cast<size_t>(width), ' ');
    out += text;
  }
}

// Half-width katakana 0xA6-0xDD to the second byte of their full-width form after 0x83
// (0xB0, the prolonged sound mark, is a symbol: 0).
const BYTE kKana[] = {0x92, 0x40, 0x42, 0x44, 0x46, 0x48, 0x83, 0x85, 0x87, 0x62, 0x00, 0x41,
                      0x43, 0x45, 0x47, 0x49, 0x4A, 0x4C, 0x4E, 0x50, 0x52, 0x54, 0x56, 0x58,
                      0x5A, 0x5C, 0x5E, 0x60, 0x63, 0x65, 0x67, 0x69, 0x6A, 0x6B, 0x6C, 0x6D,
                      0x6E, 0x71, 0x74, 0x77, 0x7A, 0x7D, 0x7E, 0x80, 0x81, 0x82, 0x84, 0x86,
                      0x88, 0x89, 0x8A, 0x8B, 0x8C, 0x8D, 0x8F, 0x93};

// Gives the second byte of the symbol that follows 0x81. A result of 0 means that the byte is no
// symbol, and the caller then tries digits, letters and katakana.
BYTE SymbolSecond(BYTE c) {
  switch (c) {
    case ' ':
      return 0x40;
    case 0xA4:
      return 0x41;
    case 0xA1:
      return 0x42;
    case ',':
      return 0x43;
    case '.':
      return 0x44;
    case 0xA5:
      return 0x45;
    case ':':
      return 0x46;
    case ';':
      return 0x47;
    case '?':
      return 0x48;
    case '!':
      return 0x49;
    // This case and the next serve a mark that is the first byte of the source. Any later mark is
    // joined to the kana before it or dropped before this lookup.
    case 0xDE:
      return 0x4A;
    case 0xDF:
      return 0x4B;
    case '`':
      return 0x4D;
    case '^':
      return 0x4F;
    case '~':
      return 0x50;
    case '_':
      return 0x51;
    // Converting the prolonged sound mark here means that its 0 entry in kKana is never written
    // out.
    case 0xB0:
      return 0x5B;
    case '/':
      return 0x5E;
    case '|':
      return 0x62;
    case '\'':
      return 0x66;
    case '"':
      return 0x68;
    case '(':
      return 0x69;
    case ')':
      return 0x6A;
    case '[':
      return 0x6D;
    case ']':
      return 0x6E;
    case '{':
      return 0x6F;
    case '}':
      return 0x70;
    case 0xA2:
      return 0x75;
    case 0xA3:
      return 0x76;
    case '+':
      return 0x7B;
    case '-':
      return 0x7C;
    case '=':
      return 0x81;
    case '<':
      return 0x83;
    case '>':
      return 0x84;
    case '\\':
      return 0x8F;
    case '$':
      return 0x90;
    case '%':
      return 0x93;
    case '#':
      return 0x94;
    case '&':
      return 0x95;
    case '*':
      return 0x96;
    case '@':
      return 0x97;
    default:
      return 0;
  }
}

// These are the kana whose voiced form exists as one full-width character. For all but 0xB3 that
// form directly follows the plain one in the 0x83 row, and the semi-voiced form comes one place
// later.
bool TakesVoicedMark(BYTE c) {
  return c == 0xB3 || (c >= 0xB6 && c <= 0xC4) || (c >= 0xCA && c <= 0xCE);
}
bool TakesSemiVoicedMark(BYTE c) { return c >= 0xCA && c <= 0xCE; }

// The decimal text of a double with `decimals` digits after the point, rounding the exact
// binary value half away from zero. Sets `zero` when every digit is 0. Empty when the text
// would pass the cap.
std::string FixedText(double value, int decimals, bool& negative, bool& zero) {
  // signbit also reports -0.0 as negative, which a comparison with zero would miss. The digits are
  // made from the magnitude, so rounding up always means away from zero.
  negative = std::signbit(value);
  double mag = negative ? -value : value;
  zero = false;
  // Integer digits beyond the cap are refused before anything is printed.
  if (!(mag < 1e190) || decimals > static_cast<int>(kMaxNumberText)) return std::string();
  // glibc prints the exact binary value; 1100 fraction digits hold every double exactly.
  char buf[1400];
  // Below 1e190 there are at most 190 integer digits, so with the point, 1100 decimals and the
  // terminator the text needs no more than 1292 bytes.
  std::snprintf(buf, sizeof buf, "%.1100f", mag);
  std::string s = buf;
  size_t point = s.find('.');
  // The digits are joined without the point so that a carry can run from the decimals into the
  // integer part. intLen remembers where the point belongs.
  std::string digits = s.substr(0, point) + s.substr(point + 1, static_cast<size_t>(decimals));
  size_t intLen = point;
  // Since the printed digits are exact, the first dropped digit alone decides: 5 or more means at
  // least half. 0.125 with two places goes up to 0.13, while 2.675 is stored slightly lower and
  // stays at 2.67.
  bool up = s[point + 1 + static_cast<size_t>(decimals)] >= '5';
  if (up) {
    size_t i = digits.size();
    while (i > 0) {
      --i;
      if (digits[i] == '9') {
        digits[i] = '0';
      } else {
        ++digits[i];
        break;
      }
      // Reached only when every digit was a 9. For 9.9996 with three places, 9999 turns into 0000,
      // and the new leading 1 gives 10000 with two integer digits, hence 10.000.
      if (i == 0) {
        digits.insert(digits.begin(), '1');
        ++intLen;
      }
    }
  }
  zero = digits.find_first_not_of('0') == std::string::npos;
  std::string intPart = digits.substr(0, intLen);
  size_t nz = intPart.find_first_not_of('0');
  intPart = nz == std::string::npos ? std::string("0") : intPart.substr(nz);
  // The point is written even with no decimals, so 12 becomes "12.". Callers that want it gone
  // must remove it themselves.
  return intPart + "." + digits.substr(intLen);
}

}  // namespace

PF_EXTERN_C PF_API int kqCheckDBCS(LPCSTR text, int index) try {
  if (index < 0) return -1;
  if (text == nullptr) return 0;
  int i = 0;
  // Characters have to be counted from the start, since many byte values can be a lead or a trail
  // byte. For 82 A0 41 and index 1 the walk jumps from 0 to 2, past the index, which shows that
  // the index is on a trail byte.
  while (i < index) {
    if (text[i] == '\0') return 0;  // past the terminator: nothing double-byte here
    i += (IsLead(static_cast<BYTE>(text[i])) && text[i + 1] != '\0') ? 2 : 1;
  }
  if (i > index) return 2;
  BYTE c = static_cast<BYTE>(text[i]);
  return (IsLead(c) && text[i + 1] != '\0') ? 1 : 0;
}
PF_BOUNDARY(-1)

PF_EXTERN_C PF_API int kqSBCStoDBCS(LPCSTR source, int count, LPSTR output) try {
  if (output == nullptr) return 0;
  if (source == nullptr || count <= 0) {
    output[0] = '\0';
    return 0;
  }
  const auto* src = reinterpret_cast<const BYTE*>(source);
  auto* out = reinterpret_cast<BYTE*>(output);
  // The output needs room for twice count plus a terminator. It grows faster than the source is
  // read, so the two must not overlap.
  size_t n = static_cast<size_t>(count);
  size_t o = 0;
  int prevKana = -1;  // the previous character when it was a single-byte kana
  for (size_t i = 0; i < n;) {
    BYTE c = src[i];
    if (IsLead(c) && i + 1 < n && src[i + 1] != 0) {
      out[o++] = c;
      out[o++] = src[i + 1];
      i += 2;
      prevKana = -1;
      continue;
    }
    ++i;
    // Line ends stay single bytes. A zero inside the count is copied as well, so the returned
    // length, not the first terminator, tells where the output ends.
    if (c == '\r' || c == '\n' || c == 0) {
      out[o++] = c;
      prevKana = -1;
      continue;
    }
    // i has already moved on, so i > 1 means that the mark is not the first byte. It writes
    // nothing of its own: it alters the kana just written or disappears.
    if ((c == 0xDE || c == 0xDF) && i > 1) {
      if (prevKana >= 0) {
        BYTE p = static_cast<BYTE>(prevKana);
        if (c == 0xDE && TakesVoicedMark(p)) {
          // 0xB6 was written as 83 4A, and the mark raises the last byte to 4B. 0xB3 is the
          // exception: the code after its plain form 83 45 is a small kana, and its voiced form is
          // 83 94.
          out[o - 1] = p == 0xB3 ? 0x94 : static_cast<BYTE>(kKana[p - 0xA6] + 1);
        } else if (c == 0xDF && TakesSemiVoicedMark(p)) {
          out[o - 1] = static_cast<BYTE>(kKana[p - 0xA6] + 2);
        }
      }
      // Forgetting the kana makes a second mark in a row vanish instead of altering the same
      // character again.
      prevKana = -1;
      continue;
    }
    prevKana = -1;
    BYTE sym = SymbolSecond(c);
    if (sym != 0) {
      out[o++] = 0x81;
      out[o++] = sym;
    } else if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z')) {
      out[o++] = 0x82;
      // Digits and capitals lie 0x1F above their ASCII codes, so A (0x41) becomes 0x60. Small
      // letters need 0x20, because their row begins at 0x81, beyond 0x7F, which is no valid trail
      // byte.
      out[o++] = static_cast<BYTE>(c + 0x1F);
    } else if (c >= 'a' && c <= 'z') {
      out[o++] = 0x82;
      out[o++] = static_cast<BYTE>(c + 0x20);
    } else if (c >= 0xA6 && c <= 0xDD) {
      out[o++] = 0x83;
      out[o++] = kKana[c - 0xA6];
      prevKana = c;
    } else {
      // Whatever is left, such as a tab, another control byte or a lead byte without its partner,
      // becomes a full-width space.
      out[o++] = 0x81;
      out[o++] = 0x40;
    }
  }
  out[o] = 0;
  return static_cast<int>(o);
}
PF_BOUNDARY(0)

PF_EXTERN_C PF_API int kqLongToChar(int count, const int* values, int mode, int width,
                                    LPSTR output) try {
  if (output == nullptr) return 0;
  output[0] = '\0';
  if (count > 0 && values == nullptr) return 0;
  if (width > kMaxFieldWidth) return 0;
  std::string out;
  for (int i = 0; i < count; ++i) {
    // The longest value, -2147483648, takes 11 characters and a terminator.
    char num[16];
    std::snprintf(num, sizeof num, "%d", values[i]);
    PlaceField(num, mode, width, out);
  }
  // The text is complete before it is copied, and its size is not checked against the output. In
  // modes 1 and 2 the caller needs count times width bytes plus one; in mode 3 the length also
  // depends on the numbers.
  std::memcpy(output, out.c_str(), out.size() + 1);
  return 1;
}
PF_BOUNDARY(0)

PF_EXTERN_C PF_API int kqDoubleToChar(int count, double* values, int mode, int width, int decimals,
                                      LPSTR output) try {
  if (output == nullptr) return 0;
  output[0] = '\0';
  if (count > 0 && values == nullptr) return 0;
  if (width > kMaxFieldWidth) return 0;
  const bool trim = decimals < 0;
  const int places = decimals < 0 ? -decimals : decimals;
  std::string out;
  for (int i = 0; i < count; ++i) {
    // This changes the caller's array, not a copy: tiny values are zero afterwards.
    if (std::fabs(values[i]) < 1e-20) values[i] = 0.0;
    bool negative = false, zero = false;
    std::string text = FixedText(values[i], places, negative, zero);
    // If every printed digit is 0, the caller's value becomes zero as well. The second call also
    // resets the sign, so that -0.004 with two places reads 0.00 and not -0.00.
    if (!text.empty() && zero) {
      values[i] = 0.0;
      text = FixedText(0.0, places, negative, zero);
    }
    // An empty text stands for a magnitude of 1e190 or more, an infinity, a NaN or too many
    // decimals. One bad value empties the whole output, though values set to zero before it stay
    // changed.
    if (text.empty() || text.size() + 1 > kMaxNumberText) {
      output[0] = '\0';
      return 0;  // the number does not fit the formatter's work block
    }
    if (negative) text.insert(text.begin(), '-');
    if (trim) {
      // Trimming implies at least one decimal, so the point is always in the text and stops the
      // removal. 100.00 loses its decimals and then the point, but not the zeros of the integer
      // part.
      size_t keep = text.size();
      while (keep > 0 && text[keep - 1] == '0') --keep;
      if (keep > 0 && text[keep - 1] == '.') --keep;
      size_t removed = text.size() - keep;
      text.resize(keep);
      // Blanks replace what was removed, so the decimal points of a column stay in line when the
      // field is set to the right.
      if (mode == 1 || mode == 2) text.append(removed, ' ');
    }
    PlaceField(text, mode, width, out);
  }
  std::memcpy(output, out.c_str(), out.size() + 1);
  return 1;
}
PF_BOUNDARY(0)

namespace {

bool IsSeparator(char c) { return c == ' ' || c == ','; }

// Each entry uses one slot, even if convert finds no number in it and yields 0. After the
// conversion the whole entry is skipped, however little of it was read, so "12abc" cannot produce
// a second value.
template <typename T, typename Convert>
int ParseList(LPCSTR text, int maximum, T* results, Convert convert) {
  if (text == nullptr || results == nullptr) return 0;
  int stored = 0;
  const char* p = text;
  while (stored < maximum) {
    while (IsSeparator(*p)) ++p;
    if (*p == '\0') break;
    results[stored++] = convert(p);
    while (*p != '\0' && !IsSeparator(*p)) ++p;
  }
  return stored;
}

}  // namespace

PF_EXTERN_C PF_API int kqCharToLong(LPCSTR text, int maximum, int* results) try {
  return ParseList(text, maximum, results, [](const char* p) {
    // The wider type catches values outside the int range, which are then held at INT_MAX or
    // INT_MIN instead of wrapping.
    long long v = std::strtoll(p, nullptr, 10);
    if (v > INT_MAX) v = INT_MAX;
    if (v < INT_MIN) v = INT_MIN;
    return static_cast<int>(v);
  });
}
PF_BOUNDARY(0)

PF_EXTERN_C PF_API int kqCharToDouble(LPCSTR text, int maximum, double* results) try {
  // strtod takes its decimal point from the current C locale, so the same text can give another
  // value after a locale change.
  return ParseList(text, maximum, results, [](const char* p) { return std::strtod(p, nullptr); });
}
PF_BOUNDARY(0)

PF_EXTERN_C PF_API LONG kqHexCharToLong(LPCSTR text) try {
  if (text == nullptr) return 0;
  size_t len = std::strlen(text);
  // Only one suffix letter is dropped, which lets "0x10L" read as 16.
  if (len > 0 && (text[len - 1] == 'l' || text[len - 1] == 'L')) --len;
  auto isHexLetter = [](char c) { return (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); };
  auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
  // Finds the first letter that marks the text as hexadecimal. If there is none, first stays at
  // len and the text is read as decimal.
  size_t first = len;
  for (size_t i = 0; i < len; ++i) {
    if (isHexLetter(text[i]) || text[i] == 'x' || text[i] == 'X') {
      first = i;
      break;
    }
  }
  // Before the first hexadecimal mark: digits and a leading minus only.
  bool negative = false;
  for (size_t i = 0; i < first; ++i) {
    if (i == 0 && text[i] == '-') {
      negative = true;
      continue;
    }
    if (!isDigit(text[i])) return 0;
  }
  if (first == len) {
    std::string dec(text, len);
    long long v = std::strtoll(dec.c_str(), nullptr, 10);
    // The cast keeps the low 32 bits, so a decimal number between 2147483648 and 4294967295 comes
    // out negative.
    return static_cast<LONG>(static_cast<uint32_t>(v));
  }
  // Without an x the digits before the first letter count too, so "1A" is 26. Each x moves the
  // start behind itself, so "0X0x7f" reads only 7f.
  size_t start = negative ? 1 : 0;
  for (size_t i = first; i < len; ++i) {
    char c = text[i];
    if (c == 'x' || c == 'X') {
      start = i + 1;
    } else if (!isDigit(c) && !isHexLetter(c)) {
      return 0;
    }
  }
  uint32_t sum = 0;
  for (size_t i = start; i < len; ++i) {
    char c = text[i];
    // Setting bit 0x20 turns a capital into its small letter, so F and f both give 15. Other
    // characters were refused by the checks above.
    uint32_t d =
        isDigit(c) ? static_cast<uint32_t>(c - '0') : static_cast<uint32_t>((c | 0x20) - 'a' + 10);
    // Unsigned arithmetic wraps, so digits beyond eight push the oldest ones out: 1FFFFFFFF leaves
    // FFFFFFFF, which is -1 as a LONG.
    sum = sum * 16u + d;
  }
  if (negative) sum = 0u - sum;
  return static_cast<LONG>(sum);
}
PF_BOUNDARY(0)

PF_EXTERN_C PF_API int kqLongToHexChar(LONG value, LPSTR output, int bytes) try {
  if (output == nullptr) return 0;
  output[0] = '\0';
  // The cap limits the output to 131 bytes: the prefix, 128 digits and the terminator. The size of
  // the caller's buffer is not known here.
  if (bytes < 0 || bytes > 64) return 0;
  char digits[16];
  std::snprintf(digits, sizeof digits, "%x", static_cast<unsigned>(value));
  if (bytes == 0) {
    std::memcpy(output, digits, std::strlen(digits) + 1);
    return 1;
  }
  size_t field = static_cast<size_t>(bytes) * 2;
  size_t n = std::strlen(digits);
  if (n > field) return 0;  // the field cannot hold the value
  // For 255 and two bytes the field has four digits and ff fills two of them, which gives 0x00ff.
  std::string s = "0x" + std::string(field - n, '0') + digits;
  std::memcpy(output, s.c_str(), s.size() + 1);
  return 1;
}
PF_BOUNDARY(0)

PF_EXTERN_C PF_API int kqQueryShadowthickness(COLORREF colour, int mode, COLORREF* a,
                                              COLORREF* b) try {
  COLORREF light = 0, dark = 0;
  // Black gets white as its light edge, since adding 140 to each channel would only give a grey.
  // The dark edge stays black. The top byte of the colour is ignored.
  if ((colour & 0xFFFFFF) == 0) {
    light = 0xFFFFFF;
  } else {
    // Works on one channel at a time, so that clamping one cannot spill into its neighbour: 200
    // gives 255 and 60, and 100 gives 240 and 0.
    for (int shift = 0; shift < 24; shift += 8) {
      int c = static_cast<int>((colour >> shift) & 0xFF);
      int l = c + 140 > 255 ? 255 : c + 140;
      int d = c - 140 < 0 ? 0 : c - 140;
      light |= static_cast<COLORREF>(l) << shift;
      dark |= static_cast<COLORREF>(d) << shift;
    }
  }
  if (mode == 0) {
    if (a) *a = light;
    if (b) *b = dark;
  } else if (mode == 1) {
    if (a) *a = dark;
    if (b) *b = light;
  } else {
    if (a) *a = dark;
  }
  return 1;
}
PF_BOUNDARY(0)

PF_EXTERN_C PF_API LPSTR kqStrChr(LPCSTR text, int ch) try {
  if (text == nullptr) return nullptr;
  // CharNextA steps over both bytes of a pair, so a trail byte is never compared. The loop ends at
  // the terminator, so searching for 0 gives null, unlike strchr.
  for (const char* p = text; *p != '\0'; p = CharNextA(p)) {
    // The byte is compared as a signed value. A half-width kana such as 0xB1 is found only if ch
    // is -79, as a signed char would pass it, and not 177.
    if (static_cast<int>(static_cast<signed char>(*p)) == ch) return const_cast<LPSTR>(p);
  }
  return nullptr;
}
PF_BOUNDARY(nullptr)

// ---- text splitting ---------------------------------------------------------------------

namespace {

// Adds a piece that points into the caller's text without copying it. The count rises only after
// both allocations succeed, so the list stays fit for kqText_Free at any point.
bool Append(TextList* list, const char* start, size_t length) {
  if (!basekit::RoomForOne(&list->pieces, list->count, sizeof(TextPiece*))) return false;
  TextPiece* piece = nullptr;
  if (!kqAlloc(nullptr, sizeof(TextPiece), &piece)) return false;
  piece->text = start;
  piece->length = static_cast<int>(length);
  list->pieces[list->count++] = piece;
  return true;
}

// The bounds test comes before the comparison, so nothing beyond len is read. An empty marker
// never matches.
bool Matches(const char* text, size_t i, size_t len, const char* what, size_t n) {
  return n != 0 && i + n <= len && std::memcmp(text + i, what, n) == 0;
}

// Releases the pieces collected so far, so a failed split leaves the caller an empty list and
// nothing to free.
int Failed(TextList* list) {
  kqText_Free(list);
  return 0;
}

}  // namespace

PF_EXTERN_C PF_API int kqText_Split(LPCSTR text, int length, int count, LPCSTR* delimiters,
                                    TextList* list) try {
  if (list == nullptr) return 0;
  // The old content is overwritten, not released, so a list that is still in use must go through
  // kqText_Free first. Clearing before the other checks means that a refused call also leaves an
  // empty list.
  std::memset(list, 0, sizeof *list);
  if (text == nullptr || count < 0 || (count > 0 && delimiters == nullptr)) return 0;
  for (int d = 0; d < count; ++d) {
    // An empty delimiter matches everywhere without advancing: refused.
    if (delimiters[d] == nullptr || delimiters[d][0] == '\0') return 0;
  }
  size_t len = Length(text, length);
  size_t start = 0, i = 0;
  while (i < len) {
    bool hit = false;
    // The first delimiter that matches wins, so a longer one must stand before its own beginning
    // in the array.
    for (int d = 0; d < count; ++d) {
      size_t n = std::strlen(delimiters[d]);
      if (Matches(text, i, len, delimiters[d], n)) {
        if (!Append(list, text + start, i - start)) return Failed(list);
        i += n;
        start = i;
        hit = true;
        break;
      }
    }
    // Moving by whole characters keeps a trail byte from being taken for a delimiter: the 0x5C
    // inside 表 does not match a backslash.
    if (!hit) i += CharLen(text, i, len);
  }
  // The rest is added only if it is not empty, so "a,b," gives two pieces, while "a,,b" keeps the
  // empty one in the middle.
  if (start < len && !Append(list, text + start, len - start)) return Failed(list);
  return 1;
}
PF_BOUNDARY(0)

PF_EXTERN_C PF_API int kqText_Line(LPCSTR text, int length, TextList* list) try {
  // The pair must come first. If \r were tried before it, "a\r\nb" would gain an empty line
  // between a and b.
  static LPCSTR const kLineEnds[] = {"\r\n", "\r", "\n"};
  return kqText_Split(text, length, 3, const_cast<LPCSTR*>(kLineEnds), list);
}
PF_BOUNDARY(0)

PF_EXTERN_C PF_API int kqText_Split2(LPCSTR text, int length, LPCSTR open, LPCSTR close,
                                     TextList* list) try {
  if (list == nullptr) return 0;
  std::memset(list, 0, sizeof *list);
  if (text == nullptr) return 0;
  size_t len = Length(text, length);
  // A null or empty marker has length 0, which switches off its part of the scan below.
  size_t on = open ? std::strlen(open) : 0;
  size_t cn = close ? std::strlen(close) : 0;
  const bool wordClose = cn == 2 && close[0] == '?' && close[1] == '=';
  auto closesAt = [&](size_t i) {
    if (!Matches(text, i, len, close, cn)) return false;
    // In "=?x?B?=abc?=" the ?= at index 5 follows ?B, so its question mark ends the encoding field
    // and its equals sign is content. Only the later ?= closes the word. Other closing markers are
    // not treated this way.
    if (wordClose && i >= 2 && text[i - 2] == '?' &&
        (text[i - 1] == 'Q' || text[i - 1] == 'B' || text[i - 1] == 'q' || text[i - 1] == 'b'))
      return false;
    return true;
  };
  size_t start = 0, i = 0;
  bool inUnit = false;
  while (i < len) {
    if (on != 0 && !inUnit && Matches(text, i, len, open, on)) {
      // Text before the marker becomes a piece of its own, but two units side by side have no
      // empty piece between them.
      if (i > start && !Append(list, text + start, i - start)) return Failed(list);
      start = i;
      i += on;
      // Without a closing marker no unit can end, so the scan stays outside one and the next
      // opening marker splits again.
      inUnit = cn != 0;
      continue;
    }
    // When an opening marker is in use, a closing one outside a unit is ordinary text. The closing
    // marker stays part of its piece, which is why i moves on before the piece is added.
    if (cn != 0 && (inUnit || on == 0) && closesAt(i)) {
      i += cn;
      if (!Append(list, text + start, i - start)) return Failed(list);
      start = i;
      inUnit = false;
      continue;
    }
    i += CharLen(text, i, len);
  }
  // A unit that never closes ends here as the last piece, together with all the text after its
  // opening marker.
  if (start < len && !Append(list, text + start, len - start)) return Failed(list);
  return 1;
}
PF_BOUNDARY(0)

PF_EXTERN_C PF_API int kqText_Trim(TextList* list) try {
  if (list == nullptr) return 0;
  for (int k = 0; k < list->count; ++k) {
    TextPiece* p = list->pieces[k];
    while (p->length > 0 && (p->text[0] == ' ' || p->text[0] == '\t')) {
      // Trimming moves the pointer and shortens the length; the caller's text is not changed. A
      // piece of blanks alone stays in the list with length 0.
      ++p->text;
      --p->length;
    }
    // Going back byte by byte cannot cut a character in half, because a Shift-JIS trail byte is
    // never as low as a blank or a tab.
    while (p->length > 0 && (p->text[p->length - 1] == ' ' || p->text[p->length - 1] == '\t'))
      --p->length;
  }
  return 1;
}
PF_BOUNDARY(0)

PF_EXTERN_C PF_API int kqText_Free(TextList* list) try {
  if (list == nullptr) return 1;
  if (list->pieces != nullptr) {
    // Each piece is a block of its own and must be freed before the array that holds its address.
    // The text they point into belongs to the caller and is left alone.
    for (int k = 0; k < list->count; ++k) kqFree(list->pieces[k]);
    kqFree(list->pieces);
  }
  // With the record cleared, freeing it a second time does nothing.
  std::memset(list, 0, sizeof *list);
  return 1;
}
PF_BOUNDARY(0)

PF_EXTERN_C PF_API int kqIsAscii(LPCSTR text, int length) try {
  if (text == nullptr) return 1;
  // With a given length, a zero byte does not end the check. Single-byte katakana have the high
  // bit set too, so they count as not ASCII.
  size_t len = Length(text, length);
  for (size_t i = 0; i < len; ++i)
    if (static_cast<BYTE>(text[i]) & 0x80) return 0;
  return 1;
}
PF_BOUNDARY(0)
