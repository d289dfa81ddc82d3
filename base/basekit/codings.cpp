// URL escaping, BASE64 and Quoted-Printable, each as a one-call form, a stepwise form over a
// caller's buffer, a memory-file form and a length function.
#include "basekit.h"
#include "codings_internal.h"
#include "text_internal.h"

#include <uikit.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <string>

namespace basekit {

// Yields the bytes between the file's current position and its end: size 10 at position 4 gives 6.
// The position is set again after the size query, so a read that follows starts where the count
// does. A size that needs the high DWORD, or a position past the end, fails and leaves count
// untouched.
bool RestLength(MemFile* file, DWORD& count) {
  DWORD position = 0;
  if (!kqGetFilePosMem(file, &position)) return false;
  DWORD high = 0;
  DWORD size = kqGetFileSizeMem(file, &high);
  if (size == 0xFFFFFFFFu || high != 0 || size < position) return false;
  if (!kqSetFilePosMem(file, position)) return false;
  count = size - position;
  return true;
}

// Returns 1 on success, including when nothing is left to read, 0 for a null file and -1 for a
// failed length or read. Callers that need data must test for 1, because -1 also counts as true.
int ReadRest(MemFile* file, std::string& out) {
  out.clear();
  if (file == nullptr) return 0;
  DWORD count = 0;
  if (!RestLength(file, count)) return -1;
  if (count > static_cast<DWORD>(INT_MAX)) return -1;
  out.resize(count);
  if (count == 0) return 1;
  DWORD got = 0;
  int r = kqReadFileMem(file, out.data(), count, &got, nullptr);
  if (r < 0) return -1;
  // The read may deliver fewer bytes than asked for, so the string is cut to what arrived.
  out.resize(got);
  return 1;
}

// Empty input succeeds without touching the file; otherwise the result of kqWriteFileMem is passed
// through unchanged.
int WriteAll(MemFile* file, const std::string& bytes) {
  if (bytes.empty()) return 1;
  DWORD put = 0;
  int r = kqWriteFileMem(file, bytes.data(), static_cast<DWORD>(bytes.size()), &put, nullptr);
  return r;
}

// Copies by size, so zero bytes inside the string survive, and adds a terminator. The block comes
// from kqAlloc and passes to the caller; null means the text was too long or the allocation
// failed.
char* NewText(const std::string& text) {
  // One more byte is needed for the terminator, and the sum has to fit an int.
  if (text.size() >= static_cast<size_t>(INT_MAX)) return nullptr;
  char* out = nullptr;
  if (!kqAlloc(nullptr, static_cast<int>(text.size()) + 1, &out)) return nullptr;
  std::memcpy(out, text.data(), text.size());
  out[text.size()] = '\0';
  return out;
}

// Here len is the length of the whole text, not what remains after i. Folding covers ASCII letters
// alone, whatever the locale. An empty pattern never matches, so decoders can pass an absent
// prefix or suffix without a special case.
bool StartsWithNoCase(const char* text, size_t i, size_t len, const char* what, size_t n) {
  if (n == 0 || i + n > len) return false;
  for (size_t k = 0; k < n; ++k) {
    unsigned char a = static_cast<unsigned char>(text[i + k]);
    unsigned char b = static_cast<unsigned char>(what[k]);
    if (a >= 'A' && a <= 'Z') a = static_cast<unsigned char>(a + 32);
    if (b >= 'A' && b <= 'Z') b = static_cast<unsigned char>(b + 32);
    if (a != b) return false;
  }
  return true;
}

// Gives 0 to 63 for alphabet characters, 64 for the padding sign and -1 for the rest. Padding has
// its own value so that a group can contain it without being taken for invalid input.
int Base64Value(unsigned char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  if (c == '=') return 64;
  return -1;
}

// Packs one to three bytes into 24 bits and writes exactly four characters, with "=" for the
// missing bytes. The single byte "M" (0x4D) gives the indexes 19 and 16, hence "TQ==".
void Base64Group(const unsigned char* in, size_t n, char* out) {
  static const char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  unsigned v = static_cast<unsigned>(in[0]) << 16;
  if (n > 1) v |= static_cast<unsigned>(in[1]) << 8;
  if (n > 2) v |= in[2];
  out[0] = kAlphabet[(v >> 18) & 63];
  out[1] = kAlphabet[(v >> 12) & 63];
  out[2] = n > 1 ? kAlphabet[(v >> 6) & 63] : '=';
  out[3] = n > 2 ? kAlphabet[v & 63] : '=';
}

// Turns n symbol values from Base64Value into at most three bytes and returns how many. A byte is
// produced when both symbols that carry its bits are present and not padding: 19, 16, 64, 64 gives
// (19 << 2) | (16 >> 4) = 77, the one byte "M". A lone symbol gives nothing. The casts drop the
// high bits that belong to the preceding byte.
size_t Base64Ungroup(const int* v, size_t n, unsigned char* out) {
  size_t k = 0;
  if (n > 1 && v[0] != 64 && v[1] != 64)
    out[k++] = static_cast<unsigned char>((v[0] << 2) | (v[1] >> 4));
  if (n > 2 && v[1] != 64 && v[2] != 64)
    out[k++] = static_cast<unsigned char>((v[1] << 4) | (v[2] >> 2));
  if (n > 3 && v[2] != 64 && v[3] != 64) out[k++] = static_cast<unsigned char>((v[2] << 6) | v[3]);
  return k;
}

}  // namespace basekit

using basekit::Base64Group;
using basekit::Base64Value;
using basekit::kHexDigits;
using basekit::StartsWithNoCase;

namespace {

// ---- stepwise plumbing --------------------------------------------------------------------

struct Step {
  // Working copy of the caller's cursor: src and left move together, cap is the full size of dst
  // including room for a terminator, and out counts the bytes written. BeginStep fills it and
  // EndStep writes it back.
  const char* src;
  size_t left;
  char* dst;
  size_t cap;
  size_t out = 0;
};

// Checks the caller's pointers and loads them into s without changing them, so a failed call
// leaves the caller's cursor as it was. With allowTerminated a length of -1 means zero-terminated
// text; the BASE64 and Quoted-Printable encoders refuse it because their input may contain zero
// bytes. Other negative lengths fail.
bool BeginStep(LPCSTR* source, int* sourceLength, LPSTR dest, int* destLength, Step& s,
               bool allowTerminated) {
  if (source == nullptr || *source == nullptr || sourceLength == nullptr || dest == nullptr ||
      destLength == nullptr)
    return false;
  if (*sourceLength < 0) {
    if (!allowTerminated || *sourceLength != -1) return false;
    s.left = std::strlen(*source);
  } else {
    s.left = static_cast<size_t>(*sourceLength);
  }
  s.src = *source;
  s.dst = dest;
  // A zero or negative capacity becomes 0, which lets the unsigned room checks in the steps hold.
  s.cap = *destLength > 0 ? static_cast<size_t>(*destLength) : 0;
  return true;
}

// Reports progress through the caller's own variables: *source and *sourceLength describe what is
// still unread, and *destLength changes from capacity to bytes written, without the terminator. A
// caller that loops must therefore set *destLength to the capacity again before the next call. The
// decoders of BASE64 and Quoted-Printable pass text as false, since their output may be binary.
void EndStep(LPCSTR* source, int* sourceLength, int* destLength, const Step& s, bool text) {
  if (text && s.out < s.cap) s.dst[s.out] = '\0';
  *source = s.src;
  *sourceLength = static_cast<int>(s.left);
  *destLength = static_cast<int>(s.out);
}

size_t Len(LPCSTR s) { return s ? std::strlen(s) : 0; }

// Room for text in a text output: the capacity less the terminator.
size_t TextRoom(const Step& s) { return s.cap > 0 ? s.cap - 1 : 0; }

// ---- URL ----------------------------------------------------------------------------------

bool IsAlnum(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// Keeps ASCII letters and digits, turns a space into "+" and escapes other bytes: "a b!" becomes
// "a+b%21". Running out of room is not an error: the result is still 1, and the caller sees from
// *sourceLength that input remains.
int EncodeUrl(LPCSTR* source, int* sourceLength, LPSTR dest, int* destLength) {
  Step s;
  if (!BeginStep(source, sourceLength, dest, destLength, s, true)) return 0;
  const size_t room = TextRoom(s);
  while (s.left > 0) {
    unsigned char c = static_cast<unsigned char>(*s.src);
    // The full size of the unit is checked before writing, so an escape is never split between two
    // output buffers.
    size_t need = (IsAlnum(c) || c == ' ') ? 1 : 3;
    if (s.out + need > room) break;
    if (IsAlnum(c)) {
      s.dst[s.out++] = static_cast<char>(c);
    } else if (c == ' ') {
      s.dst[s.out++] = '+';
    } else {
      s.dst[s.out++] = '%';
      s.dst[s.out++] = kHexDigits[c >> 4];
      s.dst[s.out++] = kHexDigits[c & 15];
    }
    ++s.src;
    --s.left;
  }
  EndStep(source, sourceLength, destLength, s, true);
  return 1;
}

// Reads "x" and up to two characters as a hexadecimal number (missing ones count as 0).
BYTE HexPair(const char* p, size_t available) {
  char text[4] = {'x', '0', '0', '\0'};
  if (available > 0) text[1] = p[0];
  if (available > 1) text[2] = p[1];
  return static_cast<BYTE>(kqHexCharToLong(text) & 0xFF);
}

// Each round writes one byte and consumes one to three, so a single free position is enough to go
// on and the output is never longer than the input. The plus flag decides whether "+" stands for a
// space.
int DecodeUrl(LPCSTR* source, int* sourceLength, LPSTR dest, int* destLength, bool plus) {
  Step s;
  if (!BeginStep(source, sourceLength, dest, destLength, s, true)) return 0;
  const size_t room = TextRoom(s);
  while (s.left > 0 && s.out < room) {
    char c = *s.src;
    if (c == '%') {
      // An escape cut off by the end of the input uses the digits it has: a final "%4" is read as
      // 40 hexadecimal. A caller that feeds text in pieces should therefore not cut inside an
      // escape.
      size_t avail = s.left - 1 < 2 ? s.left - 1 : 2;
      s.dst[s.out++] = static_cast<char>(HexPair(s.src + 1, avail));
      s.src += 1 + avail;
      s.left -= 1 + avail;
      continue;
    }
    s.dst[s.out++] = (plus && c == '+') ? ' ' : c;
    ++s.src;
    --s.left;
  }
  EndStep(source, sourceLength, destLength, s, true);
  return 1;
}

// A one-call encoder whose exact output length is known in advance: one block, one pass
// (linear in the input). Null for a failed length (negative or no room for the terminator).
template <typename StepFn>
LPSTR EncodeOneCall(LPCSTR data, int length, int total, StepFn step) {
  // INT_MAX is refused because adding the terminator would overflow the int.
  if (total < 0 || total == INT_MAX) return nullptr;
  char* out = nullptr;
  if (!kqAlloc(nullptr, total + 1, &out)) return nullptr;
  LPCSTR src = data;
  int left = length;
  // The steps hold back one position for the terminator, so the room passed in must be total + 1
  // for total characters to fit.
  int room = total + 1;
  // Input left over means that the computed length and the encoder disagree. The block is then
  // released rather than returned with cut-off text.
  if (!step(&src, &left, out, &room) || left != 0) {
    kqFree(out);
    return nullptr;
  }
  // After the step, room holds the count written, which is at most total, so this index lies
  // inside the block.
  out[room] = '\0';
  return out;
}

// ---- BASE64 -------------------------------------------------------------------------------

// Payload bytes per BASE64 line, or 0 when the room is below 4.
int64_t Base64Payload(LPCSTR prefix, LPCSTR suffix, int lineLength) {
  int64_t room = static_cast<int64_t>(lineLength) - static_cast<int64_t>(Len(prefix)) -
                 static_cast<int64_t>(Len(suffix));
  if (room < 4) return 0;
  return room / 4 * 3;
}

// Must agree with the line layout of EncodeBase64Step, where each line costs prefix, suffix and CR
// LF besides its text. For 100 bytes at payload 57 without a frame: one full line of 2 + 76 = 78,
// then 43 bytes as 2 + 60 = 62, total 140. The payload must not be 0.
int64_t Base64Length(LPCSTR prefix, LPCSTR suffix, int64_t payload, int64_t n) {
  if (n <= 0) return 0;
  int64_t frame = static_cast<int64_t>(Len(prefix) + Len(suffix)) + 2;
  int64_t full = n / payload, rest = n % payload;
  int64_t total = full * (frame + payload / 3 * 4);
  if (rest > 0) total += frame + (rest + 2) / 3 * 4;
  return total;
}

// Writes whole lines, each with prefix, groups, suffix and CR LF. A piece of input shorter than
// the payload ends its line early and may be padded, so a caller that feeds data in pieces should
// keep them at multiples of the payload until the last one.
int EncodeBase64Step(LPCSTR prefix, LPCSTR suffix, int lineLength, LPCSTR* source,
                     int* sourceLength, LPSTR dest, int* destLength) {
  Step s;
  if (!BeginStep(source, sourceLength, dest, destLength, s, false)) return 0;
  const int64_t payload = Base64Payload(prefix, suffix, lineLength);
  if (payload == 0) return 0;
  const size_t lp = Len(prefix), ls = Len(suffix);
  const size_t room = TextRoom(s);
  while (s.left > 0) {
    size_t n = s.left < static_cast<size_t>(payload) ? s.left : static_cast<size_t>(payload);
    size_t line = lp + (n + 2) / 3 * 4 + ls + 2;
    // A line is written completely or not at all. If not even one fits, the call returns 1 with
    // nothing consumed, so a looping caller must watch for progress.
    if (s.out + line > room) break;
    // memcpy must not be given a null pointer even for zero bytes, hence the empty string.
    std::memcpy(s.dst + s.out, prefix ? prefix : "", lp);
    s.out += lp;
    const auto* in = reinterpret_cast<const unsigned char*>(s.src);
    for (size_t i = 0; i < n; i += 3) {
      Base64Group(in + i, n - i < 3 ? n - i : 3, s.dst + s.out);
      s.out += 4;
    }
    std::memcpy(s.dst + s.out, suffix ? suffix : "", ls);
    s.out += ls;
    s.dst[s.out++] = '\r';
    s.dst[s.out++] = '\n';
    s.src += n;
    s.left -= n;
  }
  EndStep(source, sourceLength, destLength, s, true);
  return 1;
}

// Decodes BASE64 lines. caseSensitive: prefix and suffix compared byte for byte (file form).
int DecodeBase64Step(LPCSTR prefix, LPCSTR suffix, LPCSTR* source, int* sourceLength, LPSTR dest,
                     int* destLength, bool caseSensitive) {
  Step s;
  if (!BeginStep(source, sourceLength, dest, destLength, s, true)) return 0;
  const size_t lp = Len(prefix), ls = Len(suffix);
  // With the suffix "?=" of a header's encoded word, the same two characters can also appear
  // directly after the encoding letter, as in "?B?=". The flag turns on the check below that tells
  // the two apart.
  const bool wordSuffix = ls == 2 && suffix[0] == '?' && suffix[1] == '=';
  auto startsWith = [&](const char* at, size_t avail, const char* what, size_t n) {
    if (n == 0 || n > avail) return false;
    return caseSensitive ? std::memcmp(at, what, n) == 0 : StartsWithNoCase(at, 0, avail, what, n);
  };
  const char* const begin = s.src;
  // Each call begins as if at a line start, so a prefix is looked for in the first bytes it is
  // given.
  bool lineStart = true;
  int result = 1;
  while (s.left > 0) {
    char c = *s.src;
    if (c == '\r' || c == '\n') {
      ++s.src;
      --s.left;
      lineStart = true;
      continue;
    }
    if (lineStart) {
      // Room for the whole line is checked before its first byte is consumed, so a full buffer
      // normally stops the call at a line start, where the next call can recognise the prefix
      // again. The estimate rounds up and counts padding as data: 76 characters ask for 57 bytes,
      // and "TQ==" asks for 3 though it yields 1.
      size_t line = 0;
      while (line < s.left && s.src[line] != '\r' && s.src[line] != '\n') ++line;
      int64_t chars = static_cast<int64_t>(line) - static_cast<int64_t>(lp + ls);
      if (chars < 0) chars = 0;
      if (static_cast<int64_t>(s.out) + (chars + 3) / 4 * 3 > static_cast<int64_t>(s.cap)) break;
      if (startsWith(s.src, s.left, prefix, lp)) {
        s.src += lp;
        s.left -= lp;
      }
      lineStart = false;
      // Goes back to the loop head because after the prefix the input may be at its end, at a line
      // break or at the suffix.
      continue;
    }
    if (startsWith(s.src, s.left, suffix, ls)) {
      // Looks back two characters, guarded by the distance from the start of this call's input so
      // that nothing before the buffer is read. When "?=" follows "?B" or "?Q" it is not skipped
      // as a suffix; the group reader then meets the "?" and ends the call with 0.
      size_t at = static_cast<size_t>(s.src - begin);
      bool inWord = wordSuffix && at >= 2 && s.src[-2] == '?' &&
                    (s.src[-1] == 'B' || s.src[-1] == 'b' || s.src[-1] == 'Q' || s.src[-1] == 'q');
      if (!inWord) {
        s.src += ls;
        s.left -= ls;
        continue;
      }
    }
    // One group of up to four characters within the line.
    int v[4] = {0, 0, 0, 0};
    // Collects up to four symbols, padding included, and stops early at a line break, the suffix
    // or an invalid character. Groups do not continue across lines; a short one still gives the
    // bytes it fully holds, so "TQ" decodes to "M".
    size_t n = 0;
    while (n < 4 && n < s.left) {
      char d = s.src[n];
      if (d == '\r' || d == '\n') break;
      if (n > 0 && startsWith(s.src + n, s.left - n, suffix, ls)) break;
      v[n] = Base64Value(static_cast<unsigned char>(d));
      if (v[n] < 0) break;
      ++n;
    }
    // Separates a stop at an invalid character from a normal short group at the end of the line,
    // the suffix or the input. For "TWE*" the first three symbols still give "Ma", the result
    // becomes 0 and *source is left pointing at the "*".
    if (n < 4 && n < s.left && Base64Value(static_cast<unsigned char>(s.src[n])) < 0 &&
        s.src[n] != '\r' && s.src[n] != '\n' && !startsWith(s.src + n, s.left - n, suffix, ls)) {
      // An invalid character: decode the group's valid start, then stop.
      result = 0;
    }
    // Line breaks were handled above, so an empty group means the very first character is
    // unusable; it stays unconsumed.
    if (n == 0) {
      result = 0;
      break;
    }
    unsigned char bytes[3];
    size_t k = basekit::Base64Ungroup(v, n, bytes);
    // The group is left in the source when its bytes do not fit, so no decoded data is lost.
    if (s.out + k > s.cap) break;
    std::memcpy(s.dst + s.out, bytes, k);
    s.out += k;
    s.src += n;
    s.left -= n;
    if (result == 0) break;
  }
  EndStep(source, sourceLength, destLength, s, false);
  return result;
}

// ---- Quoted-Printable ---------------------------------------------------------------------

bool NeedsEscape(unsigned char c) { return c < 0x21 || c > 0x7E || c == '='; }

// One encoded line: the payload and whether it ends in a hard line break. Consumes input.
struct QpLine {
  std::string payload;
  bool hard = false;
};

// Builds the next Quoted-Printable line from d[i..n) with `room` positions (room >= 4).
// A space or tab directly before a line break is escaped, so transports that strip trailing
// blanks cannot change the text.
size_t NextQpLine(const unsigned char* d, size_t i, size_t n, size_t room, QpLine& line) {
  line.payload.clear();
  line.hard = false;
  while (i < n) {
    unsigned char c = d[i];
    if (c == '\r' || c == '\n') {
      i += (c == '\r' && i + 1 < n && d[i + 1] == '\n') ? 2 : 1;
      line.hard = true;
      return i;
    }
    // Looks one byte ahead: if a break follows, this character closes a hard line, needs no "="
    // after it and may use the last position. With room 4, "abcd" before a CR LF fits on one line,
    // while "abcde" without a break is split into "abc=" and "de=".
    size_t breakLen = 0;
    if (i + 1 < n && d[i + 1] == '\r')
      breakLen = (i + 2 < n && d[i + 2] == '\n') ? 2 : 1;
    else if (i + 1 < n && d[i + 1] == '\n')
      breakLen = 1;
    const bool last = breakLen > 0;
    const size_t cur = line.payload.size();
    // Blanks inside a line are copied as they are. One that stands before a break falls through to
    // NeedsEscape, which is true for it, and a space becomes "=20".
    if ((c == ' ' || c == '\t') && !last) {
      if (cur + 1 > room - 1) return i;  // the last position is the soft break's
      line.payload += static_cast<char>(c);
      ++i;
      continue;
    }
    const size_t need = NeedsEscape(c) ? 3 : 1;
    const size_t limit = last ? room : room - 1;
    // A three-character escape is not divided between lines. Since room is at least 4, the first
    // unit of an empty line always fits, so each call consumes input and the loops in QpLength and
    // EncodeQpStep come to an end.
    if (cur + need > limit) return i;  // starts the next line
    if (need == 3) {
      line.payload += '=';
      line.payload += kHexDigits[c >> 4];
      line.payload += kHexDigits[c & 15];
    } else {
      line.payload += static_cast<char>(c);
    }
    ++i;
    // The break belongs to the line just finished and is consumed with it; otherwise the next call
    // would see it as an additional empty line.
    if (last) {
      i += breakLen;
      line.hard = true;
      return i;
    }
  }
  return i;
}

// Size of one line as EncodeQpStep writes it: prefix, payload, suffix, the "=" of a soft break and
// CR LF. A change to that layout has to be made here too, or computed lengths no longer match the
// output.
size_t QpLineBytes(size_t lp, size_t ls, const QpLine& line) {
  return lp + line.payload.size() + ls + (line.hard ? 0 : 1) + 2;
}

// May be negative when the frame is longer than the line, so callers compare it with kMinQpRoom
// before converting it to size_t.
int64_t QpRoom(LPCSTR prefix, LPCSTR suffix, int lineLength) {
  return static_cast<int64_t>(lineLength) - static_cast<int64_t>(Len(prefix)) -
         static_cast<int64_t>(Len(suffix));
}

// The minimum room for Quoted-Printable lines: one escape and the soft line break.
constexpr int64_t kMinQpRoom = 4;

// Runs the same line builder as the encoder and adds up the sizes without storing text, which
// makes the result exact. Returns -1 if the line is too narrow and 0 for empty input.
int64_t QpLength(LPCSTR prefix, LPCSTR suffix, int lineLength, const unsigned char* d, size_t n) {
  const int64_t room = QpRoom(prefix, suffix, lineLength);
  if (room < kMinQpRoom) return -1;
  const size_t lp = Len(prefix), ls = Len(suffix);
  int64_t total = 0;
  QpLine line;
  for (size_t i = 0; i < n;) {
    i = NextQpLine(d, i, n, static_cast<size_t>(room), line);
    total += static_cast<int64_t>(QpLineBytes(lp, ls, line));
  }
  return total;
}

int EncodeQpStep(LPCSTR prefix, LPCSTR suffix, int lineLength, LPCSTR* source, int* sourceLength,
                 LPSTR dest, int* destLength) {
  Step s;
  if (!BeginStep(source, sourceLength, dest, destLength, s, false)) return 0;
  const int64_t room = QpRoom(prefix, suffix, lineLength);
  if (room < kMinQpRoom) return 0;
  const size_t lp = Len(prefix), ls = Len(suffix);
  const size_t textRoom = TextRoom(s);
  const auto* d = reinterpret_cast<const unsigned char*>(s.src);
  size_t i = 0;
  const size_t n = s.left;
  QpLine line;
  while (i < n) {
    // The line is built before its size is known, and i moves on only after it has been written. A
    // line that does not fit is simply built again by the next call.
    size_t next = NextQpLine(d, i, n, static_cast<size_t>(room), line);
    size_t bytes = QpLineBytes(lp, ls, line);
    if (s.out + bytes > textRoom) break;
    std::memcpy(s.dst + s.out, prefix ? prefix : "", lp);
    s.out += lp;
    std::memcpy(s.dst + s.out, line.payload.data(), line.payload.size());
    s.out += line.payload.size();
    std::memcpy(s.dst + s.out, suffix ? suffix : "", ls);
    s.out += ls;
    // The soft break follows the suffix, which is the order DecodeQpStep undoes: it cuts the line
    // at the "=" and then looks for the suffix before it.
    if (!line.hard) s.dst[s.out++] = '=';
    s.dst[s.out++] = '\r';
    s.dst[s.out++] = '\n';
    i = next;
  }
  s.src += i;
  s.left -= i;
  EndStep(source, sourceLength, destLength, s, true);
  return 1;
}

// Decodes Quoted-Printable lines. With a prefix (an encoded word of a header) "_" stands for
// a space, as in header words; in bodies (no prefix) it is an ordinary character.
int DecodeQpStep(LPCSTR prefix, LPCSTR suffix, LPCSTR* source, int* sourceLength, LPSTR dest,
                 int* destLength) {
  Step s;
  if (!BeginStep(source, sourceLength, dest, destLength, s, true)) return 0;
  const size_t lp = Len(prefix), ls = Len(suffix);
  const bool underscore = lp > 0;
  std::string out;
  while (s.left > 0) {
    const char* p = s.src;
    size_t left = s.left;
    // Soft line breaks at the start.
    if (p[0] == '=' && left > 1 && (p[1] == '\r' || p[1] == '\n')) {
      size_t k = (p[1] == '\r' && left > 2 && p[2] == '\n') ? 3 : 2;
      s.src += k;
      s.left -= k;
      continue;
    }
    // The line: up to an "=" before a line end (soft), or through its run of CR and LF.
    size_t end = 0;
    bool soft = false;
    // For a soft break the scan stops before the "=", which the next round removes. As a leading
    // soft break has already been taken off, end is at least 1 and the loop always advances.
    while (end < left) {
      if (p[end] == '=' && end + 1 < left && (p[end + 1] == '\r' || p[end + 1] == '\n')) {
        soft = true;
        break;
      }
      if (p[end] == '\r' || p[end] == '\n') {
        while (end < left && (p[end] == '\r' || p[end] == '\n')) ++end;
        break;
      }
      ++end;
    }
    size_t a = 0, b = end;
    if (StartsWithNoCase(p, 0, b, prefix ? prefix : "", lp)) a = lp;
    bool hard = false;
    // A final CR LF is set aside so that a suffix directly before it can be found, and is put back
    // after decoding. Other line ends stay in the text as they are.
    if (!soft && b - a >= 2 && p[b - 2] == '\r' && p[b - 1] == '\n') {
      b -= 2;
      hard = true;
    }
    // The comparison of lengths comes first because b - ls is unsigned and would wrap on a line
    // shorter than the suffix.
    if (ls > 0 && b - a >= ls && StartsWithNoCase(p, b - ls, b, suffix, ls)) b -= ls;
    out.clear();
    for (size_t k = a; k < b; ++k) {
      char c = p[k];
      if (c == '=') {
        // Counts within the stripped line, so an escape cannot take digits from the suffix or the
        // line end. An "=" with nothing after it is dropped; with one character after it, that
        // character is copied by the next round, so "=4" stays "=4".
        size_t avail = b - k - 1;
        if (avail >= 2) {
          out += static_cast<char>(HexPair(p + k + 1, 2));
          k += 2;
        } else if (avail == 1) {
          out += '=';  // a broken escape is kept as written
        }
        continue;
      }
      out += (underscore && c == '_') ? ' ' : c;
    }
    if (hard) out += "\r\n";
    // The decoded line is stored whole or left in the source for the next call.
    if (s.out + out.size() > s.cap) break;
    std::memcpy(s.dst + s.out, out.data(), out.size());
    s.out += out.size();
    s.src += end;
    s.left -= end;
  }
  EndStep(source, sourceLength, destLength, s, false);
  return 1;
}

}  // namespace

// ---- exports: URL -----------------------------------------------------------------------

PF_EXTERN_C PF_API int kqEncode2_URL(LPCSTR* source, int* sourceLength, LPSTR dest,
                                     int* destLength) try {
  // The exports are function try blocks whose handlers come from PF_BOUNDARY, given the same value
  // that the function uses for failure.
  return EncodeUrl(source, sourceLength, dest, destLength);
}
PF_BOUNDARY(0)

PF_EXTERN_C PF_API int kqDecode2_URL(LPCSTR* source, int* sourceLength, LPSTR dest,
                                     int* destLength) try {
  return DecodeUrl(source, sourceLength, dest, destLength, true);
}
PF_BOUNDARY(0)

PF_EXTERN_C PF_API int kqDecode2_FileName(LPCSTR* source, int* sourceLength, LPSTR dest,
                                          int* destLength) try {
  // Differs from kqDecode2_URL in one point: "+" remains a plus sign, as it is an ordinary
  // character in a file name.
  return DecodeUrl(source, sourceLength, dest, destLength, false);
}
PF_BOUNDARY(0)

PF_EXTERN_C PF_API LPSTR kqEncode_URL(LPCSTR text, int length) try {
  return basekit::OneCall(text, length, EncodeUrl);
}
PF_BOUNDARY(nullptr)

PF_EXTERN_C PF_API LPSTR kqDecode_URL(LPCSTR text, int length) try {
  return basekit::OneCall(text, length, [](LPCSTR* s, int* sl, LPSTR d, int* dl) {
    // The lambda fixes the plus flag so that DecodeUrl has the four-parameter form of a step.
    return DecodeUrl(s, sl, d, dl, true);
  });
}
PF_BOUNDARY(nullptr)

PF_EXTERN_C PF_API LPSTR kqDecode_FileName(LPCSTR text, int length) try {
  return basekit::OneCall(text, length, [](LPCSTR* s, int* sl, LPSTR d, int* dl) {
    return DecodeUrl(s, sl, d, dl, false);
  });
}
PF_BOUNDARY(nullptr)

// ---- exports: BASE64 --------------------------------------------------------------------

PF_EXTERN_C PF_API int kqEncode2_BASE64(LPCSTR prefix, LPCSTR suffix, int lineLength,
                                        LPCSTR* source, int* sourceLength, LPSTR dest,
                                        int* destLength) try {
  return EncodeBase64Step(prefix, suffix, lineLength, source, sourceLength, dest, destLength);
}
PF_BOUNDARY(0)

PF_EXTERN_C PF_API int kqDecode2_BASE64(LPCSTR prefix, LPCSTR suffix, LPCSTR* source,
                                        int* sourceLength, LPSTR dest, int* destLength) try {
  return DecodeBase64Step(prefix, suffix, source, sourceLength, dest, destLength, false);
}
PF_BOUNDARY(0)

PF_EXTERN_C PF_API int kqGetLength2_BASE64(LPCSTR prefix, LPCSTR suffix, int lineLength,
                                           LPCSTR data, int length) try {
  (void)data;
  // The line width is checked before the empty case, so an unusable prefix, suffix or line length
  // gives -1 even without data. The data pointer is ignored because the BASE64 length depends on
  // the byte count alone.
  if (length < 0) return -1;
  int64_t payload = Base64Payload(prefix, suffix, lineLength);
  if (payload == 0) return -1;
  if (length == 0) return 0;
  int64_t total = Base64Length(prefix, suffix, payload, length);
  return total > INT_MAX ? -1 : static_cast<int>(total);
}
PF_BOUNDARY(-1)

PF_EXTERN_C PF_API LPSTR kqEncode_BASE64(LPCSTR prefix, LPCSTR suffix, int lineLength, LPCSTR data,
                                         int length) try {
  if (data == nullptr || length < 0) return nullptr;
  // A length of -1 makes EncodeOneCall return null. Empty data gives a total of 0 and thus an
  // allocated empty string, not null.
  return EncodeOneCall(data, length, kqGetLength2_BASE64(prefix, suffix, lineLength, data, length),
                       [&](LPCSTR* s, int* sl, LPSTR d, int* dl) {
                         return EncodeBase64Step(prefix, suffix, lineLength, s, sl, d, dl);
                       });
}
PF_BOUNDARY(nullptr)

namespace {

// A bound for decoded bytes that lets every line's room check pass in one step.
int64_t DecodeBound(size_t n) { return static_cast<int64_t>(n) * 2 + 16; }

// Decodes the complete text into one block, which the caller owns on success. Null is returned
// when the step fails or leaves input over. No terminator is written, so the caller must go by
// *decodedLength, which is cleared first and stays 0 on failure. A length of -1 means
// zero-terminated text.
template <typename StepFn>
LPSTR DecodeOneCall(LPCSTR text, int length, int* decodedLength, StepFn step) {
  if (decodedLength != nullptr) *decodedLength = 0;
  if (text == nullptr || decodedLength == nullptr || length < -1) return nullptr;
  size_t n = length < 0 ? std::strlen(text) : static_cast<size_t>(length);
  int64_t cap = DecodeBound(n);
  // The bound is about twice the input, so text of more than roughly half of INT_MAX is refused
  // before allocation.
  if (cap > INT_MAX) return nullptr;
  char* out = nullptr;
  if (!kqAlloc(nullptr, static_cast<int>(cap), &out)) return nullptr;
  LPCSTR src = text;
  int left = static_cast<int>(n);
  int room = static_cast<int>(cap);
  if (!step(&src, &left, out, &room) || left != 0) {
    kqFree(out);
    return nullptr;
  }
  *decodedLength = room;
  return out;
}

}  // namespace

PF_EXTERN_C PF_API LPSTR kqDecode_BASE64(LPCSTR prefix, LPCSTR suffix, LPCSTR text, int length,
                                         int* decodedLength) try {
  // Prefix and suffix are compared without regard to case here, unlike in kqDecodeFile_BASE64.
  return DecodeOneCall(text, length, decodedLength, [&](LPCSTR* s, int* sl, LPSTR d, int* dl) {
    return DecodeBase64Step(prefix, suffix, s, sl, d, dl, false);
  });
}
PF_BOUNDARY(nullptr)

PF_EXTERN_C PF_API int kqEncodeFile_BASE64(LPCSTR prefix, LPCSTR suffix, int lineLength,
                                           MemFile* in, MemFile* out) try {
  if (in == nullptr || out == nullptr) return 0;
  const int64_t payload = Base64Payload(prefix, suffix, lineLength);
  // Must come before the size lambda below, which divides by payload.
  if (payload == 0) return 0;
  const size_t frame = Len(prefix) + Len(suffix);
  return basekit::FileForm(
      in, out,
      [&](LPCSTR* s, int* sl, LPSTR d, int* dl) {
        return EncodeBase64Step(prefix, suffix, lineLength, s, sl, d, dl);
      },
      [&](const std::string& input) -> int64_t {
        // An upper bound that counts the last line as full, plus 1 for the position the step keeps
        // for its terminator. For 100 bytes at payload 57 without a frame it gives 2 * 78 + 1 =
        // 157, where 140 characters are written.
        int64_t lines = (static_cast<int64_t>(input.size()) + payload - 1) / payload;
        return lines * (static_cast<int64_t>(frame) + 2 + payload / 3 * 4) + 1;
      });
}
PF_BOUNDARY(0)

PF_EXTERN_C PF_API int kqDecodeFile_BASE64(LPCSTR prefix, LPCSTR suffix, MemFile* in,
                                           MemFile* out) try {
  return basekit::FileForm(
      in, out,
      [&](LPCSTR* s, int* sl, LPSTR d, int* dl) {
        // The final true selects the byte-for-byte comparison of prefix and suffix.
        return DecodeBase64Step(prefix, suffix, s, sl, d, dl, true);
      },
      [](const std::string& input) { return DecodeBound(input.size()); });
}
PF_BOUNDARY(0)

PF_EXTERN_C PF_API int kqGetLength_BASE64(LPCSTR prefix, LPCSTR suffix, int lineLength,
                                          MemFile* in) try {
  if (in == nullptr) return -1;
  int64_t payload = Base64Payload(prefix, suffix, lineLength);
  if (payload == 0) return -1;
  // Measures from the current position to the end and sets the position again afterwards. The
  // contents are not read, since the byte count is enough.
  DWORD position = 0;
  if (!kqGetFilePosMem(in, &position)) return -1;
  DWORD size = kqGetFileSizeMem(in, nullptr);
  kqSetFilePosMem(in, position);
  if (size == 0xFFFFFFFFu) return -1;
  // An empty file, or a position at or beyond the end, gives 0; this also keeps the subtraction
  // below from wrapping.
  if (size < 1 || size <= position) return static_cast<int>(size < 1 ? size : 0);
  int64_t total = Base64Length(prefix, suffix, payload, static_cast<int64_t>(size - position));
  return total > INT_MAX ? -1 : static_cast<int>(total);
}
PF_BOUNDARY(-1)

// ---- exports: Quoted-Printable ----------------------------------------------------------

PF_EXTERN_C PF_API int kqEncode2_QuotedPrintable(LPCSTR prefix, LPCSTR suffix, int lineLength,
                                                 LPCSTR* source, int* sourceLength, LPSTR dest,
                                                 int* destLength) try {
  return EncodeQpStep(prefix, suffix, lineLength, source, sourceLength, dest, destLength);
}
PF_BOUNDARY(0)

PF_EXTERN_C PF_API int kqDecode2_QuotedPrintable(LPCSTR prefix, LPCSTR suffix, LPCSTR* source,
                                                 int* sourceLength, LPSTR dest,
                                                 int* destLength) try {
  return DecodeQpStep(prefix, suffix, source, sourceLength, dest, destLength);
}
PF_BOUNDARY(0)

PF_EXTERN_C PF_API int kqGetLength2_QuotedPrintable(LPCSTR prefix, LPCSTR suffix, int lineLength,
                                                    LPCSTR data, int length) try {
  // Unlike the BASE64 length, this one depends on the bytes themselves, so data is required even
  // when the length is 0. The -1 of QpLength for too narrow a line passes through the return
  // below.
  if (data == nullptr || length < 0) return -1;
  int64_t total = QpLength(prefix, suffix, lineLength, reinterpret_cast<const unsigned char*>(data),
                           static_cast<size_t>(length));
  return total > INT_MAX ? -1 : static_cast<int>(total);
}
PF_BOUNDARY(-1)

PF_EXTERN_C PF_API LPSTR kqEncode_QuotedPrintable(LPCSTR prefix, LPCSTR suffix, int lineLength,
                                                  LPCSTR data, int length) try {
  if (data == nullptr || length < 0) return nullptr;
  return EncodeOneCall(data, length,
                       kqGetLength2_QuotedPrintable(prefix, suffix, lineLength, data, length),
                       [&](LPCSTR* s, int* sl, LPSTR d, int* dl) {
                         return EncodeQpStep(prefix, suffix, lineLength, s, sl, d, dl);
                       });
}
PF_BOUNDARY(nullptr)

PF_EXTERN_C PF_API LPSTR kqDecode_QuotedPrintable(LPCSTR prefix, LPCSTR suffix, LPCSTR text,
                                                  int length, int* decodedLength) try {
  return DecodeOneCall(text, length, decodedLength, [&](LPCSTR* s, int* sl, LPSTR d, int* dl) {
    return DecodeQpStep(prefix, suffix, s, sl, d, dl);
  });
}
PF_BOUNDARY(nullptr)

PF_EXTERN_C PF_API int kqEncodeFile_QuotedPrintable(LPCSTR prefix, LPCSTR suffix, int lineLength,
                                                    MemFile* in, MemFile* out) try {
  if (in == nullptr || out == nullptr) return 0;
  // Checked up front because the -1 of QpLength would turn into a capacity of 0 once the lambda
  // below adds 1.
  if (QpRoom(prefix, suffix, lineLength) < kMinQpRoom) return 0;
  return basekit::FileForm(
      in, out,
      [&](LPCSTR* s, int* sl, LPSTR d, int* dl) {
        return EncodeQpStep(prefix, suffix, lineLength, s, sl, d, dl);
      },
      [&](const std::string& input) -> int64_t {
        // Exact length plus the terminator position that the step holds back. The input is
        // therefore walked twice, once to measure and once to encode.
        return QpLength(prefix, suffix, lineLength,
                        reinterpret_cast<const unsigned char*>(input.data()), input.size()) +
               1;
      });
}
PF_BOUNDARY(0)

PF_EXTERN_C PF_API int kqDecodeFile_QuotedPrintable(LPCSTR prefix, LPCSTR suffix, MemFile* in,
                                                    MemFile* out) try {
  return basekit::FileForm(
      in, out,
      [&](LPCSTR* s, int* sl, LPSTR d, int* dl) {
        return DecodeQpStep(prefix, suffix, s, sl, d, dl);
      },
      [](const std::string& input) { return DecodeBound(input.size()); });
}
PF_BOUNDARY(0)

PF_EXTERN_C PF_API int kqGetLength_QuotedPrintable(LPCSTR prefix, LPCSTR suffix, int lineLength,
                                                   MemFile* in) try {
  if (in == nullptr) return -1;
  if (QpRoom(prefix, suffix, lineLength) < kMinQpRoom) return -1;
  DWORD position = 0;
  if (!kqGetFilePosMem(in, &position)) return -1;
  std::string input;
  // The contents must be read because escapes and line breaks decide the length. The position is
  // put back before the result is tested, so a failed read restores it as well.
  int r = basekit::ReadRest(in, input);
  kqSetFilePosMem(in, position);
  // An empty rest also reads as 1 and goes on to a length of 0.
  if (r != 1) return -1;
  int64_t total = QpLength(prefix, suffix, lineLength,
                           reinterpret_cast<const unsigned char*>(input.data()), input.size());
  return total > INT_MAX ? -1 : static_cast<int>(total);
}
PF_BOUNDARY(-1)
