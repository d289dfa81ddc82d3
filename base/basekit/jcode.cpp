// Shift-JIS to and from ISO-2022-JP (JIS) and EUC-JP, and taking one character off a text.
#include "basekit.h"
#include "codings_internal.h"
#include "text_internal.h"

#include <uikit.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <string>

namespace basekit {

// Each lead byte covers two JIS rows: trail bytes below 0x9F belong to the odd row, the others to
// the even one. For example, 0x83 0x41 becomes 0x25 0x22, and 0x82 0xA0 becomes 0x24 0x22.
void SjisToJis(unsigned char& a, unsigned char& b) {
  const bool adjust = b < 0x9F;
  // Shift-JIS lead bytes jump from 0x9F to 0xE0. The second offset closes that gap, so that the
  // rows run on from 0x5E to 0x5F.
  const int rowOffset = a < 0xA0 ? 0x70 : 0xB0;
  // The trail byte 0x7F is unused in Shift-JIS, so trail bytes above it are shifted by one more:
  // 0x7E gives 0x5F and 0x80 gives 0x60.
  const int cellOffset = adjust ? (b > 0x7F ? 0x20 : 0x1F) : 0x7E;
  a = static_cast<unsigned char>(((a - rowOffset) << 1) - (adjust ? 1 : 0));
  b = static_cast<unsigned char>(b - cellOffset);
}

void JisToSjis(unsigned char& a, unsigned char& b) {
  const int rowOffset = a < 0x5F ? 0x70 : 0xB0;
  // The row's parity chooses the cell offset, so this must be read before a is overwritten below.
  // For 0x25 0x22 the row is odd, and the result is 0x83 0x41.
  const int cellOffset = (a & 1) ? (b > 0x5F ? 0x20 : 0x1F) : 0x7E;
  a = static_cast<unsigned char>(((a + 1) >> 1) + rowOffset);
  b = static_cast<unsigned char>(b + cellOffset);
}

int JisClass(unsigned char c) {
  if (c < 0x80) return 0;
  // The lead-byte test follows the system's ANSI code page. Every byte from 0x80 up that is no
  // lead byte there counts as katakana.
  return IsDBCSLeadByte(c) ? 1 : 2;
}

int JisEscapeMode(const unsigned char* p) {
  if (p[0] != 0x1B) return -1;
  if (p[1] == '(' && p[2] == 'B') return 0;
  if (p[1] == '$' && (p[2] == 'B' || p[2] == '@')) return 1;
  if (p[1] == '(' && p[2] == 'I') return 2;
  if (p[1] == '(' && p[2] == 'J') return 3;
  return -1;
}

// Each escape is exactly three bytes long; EncodeJis relies on this when it copies and counts
// them.
const char* JisEscape(int mode) {
  switch (mode) {
    case 1:
      return "\x1B$B";
    case 2:
      return "\x1B(I";
    default:
      return "\x1B(B";
  }
}

}  // namespace basekit

using basekit::JisClass;
using basekit::JisEscape;
using basekit::JisEscapeMode;

namespace {

// The working state of one coder call. The caller's pointer and lengths are written back by End,
// so the loops can stop at any character boundary and leave a consistent position.
struct Step {
  const unsigned char* src;
  size_t left;
  unsigned char* dst;
  size_t room;  // text bytes available (the terminator's byte excluded)
  size_t cap;
  size_t out = 0;
};

// A length of -1 means a zero-terminated source. On a refused argument nothing of the caller's is
// changed.
bool Begin(LPCSTR* source, int* sourceLength, LPSTR dest, int* destLength, Step& s) {
  if (source == nullptr || *source == nullptr || sourceLength == nullptr || dest == nullptr ||
      destLength == nullptr || *sourceLength < -1)
    return false;
  s.src = reinterpret_cast<const unsigned char*>(*source);
  s.left = *sourceLength < 0 ? std::strlen(*source) : static_cast<size_t>(*sourceLength);
  s.dst = reinterpret_cast<unsigned char*>(dest);
  // A destination length of zero or less gives no room at all: nothing is written, not even a
  // terminator.
  s.cap = *destLength > 0 ? static_cast<size_t>(*destLength) : 0;
  s.room = s.cap > 0 ? s.cap - 1 : 0;
  return true;
}

void End(LPCSTR* source, int* sourceLength, int* destLength, const Step& s) {
  // The output stays within room, which is one less than cap, so the terminator fits whenever cap
  // is not zero. The source length stored below is the count still unread, which lets a further
  // call go on from there.
  if (s.out < s.cap) s.dst[s.out] = 0;
  *source = reinterpret_cast<LPCSTR>(s.src);
  *sourceLength = static_cast<int>(s.left);
  *destLength = static_cast<int>(s.out);
}

void Take(Step& s, size_t n) {
  s.src += n;
  s.left -= n;
}

// A full destination is no failure: the loop stops before the character that does not fit, and the
// result is still 1. The caller sees the rest in the source length and calls again with the same
// mode.
int EncodeJis(LPCSTR* source, int* sourceLength, LPSTR dest, int* destLength, int* mode, int* ascii,
              bool close = true) {
  Step s;
  if (mode == nullptr || !Begin(source, sourceLength, dest, destLength, s)) return 0;
  if (*mode < 0 || *mode > 2) *mode = 0;
  while (s.left > 0) {
    unsigned char c = s.src[0];
    int cls = JisClass(c);
    if (cls == 1 && s.left < 2) {
      Take(s, 1);  // a lead byte without its trail byte: dropped
      continue;
    }
    if (cls != *mode) {
      // Stopping here leaves the mode unchanged, so the next call writes the escape. If the escape
      // fits but its character does not, the mode is already stored and the escape is not
      // repeated.
      if (s.out + 3 > s.room) break;
      std::memcpy(s.dst + s.out, JisEscape(cls), 3);
      s.out += 3;
      *mode = cls;
      // The flag is cleared here but not set, so a caller must set it to 1 before the first step,
      // as kqEncode_JIS does.
      if (cls != 0 && ascii) *ascii = 0;
    }
    if (cls == 1) {
      if (s.out + 2 > s.room) break;
      unsigned char a = c, b = s.src[1];
      basekit::SjisToJis(a, b);
      s.dst[s.out++] = a;
      s.dst[s.out++] = b;
      Take(s, 2);
    } else {
      if (s.out + 1 > s.room) break;
      // Katakana travel in seven bits: 0xB1 is written as 0x31, and DecodeJis puts the top bit
      // back.
      s.dst[s.out++] = cls == 2 ? static_cast<unsigned char>(c & 0x7F) : c;
      Take(s, 1);
    }
  }
  // Without room for the closing escape the mode stays non-zero, and a later call with no input
  // left writes it. The pair 0x82 0xA0 alone takes 8 bytes: escape, 0x24 0x22, escape; with the
  // terminator, the destination needs 9.
  if (close && s.left == 0 && *mode != 0 && s.out + 3 <= s.room) {
    std::memcpy(s.dst + s.out, JisEscape(0), 3);
    s.out += 3;
    *mode = 0;
  }
  End(source, sourceLength, destLength, s);
  return 1;
}

int DecodeJis(LPCSTR* source, int* sourceLength, LPSTR dest, int* destLength, int* mode) {
  Step s;
  if (mode == nullptr || !Begin(source, sourceLength, dest, destLength, s)) return 0;
  if (*mode < 0 || *mode > 3) *mode = 0;
  while (s.left > 0) {
    int m;
    // Escapes are looked for before every character, in double-byte mode too, and several in a row
    // are taken without output. JisEscapeMode reads three bytes, hence the length test first.
    while (s.left >= 3 && (m = JisEscapeMode(s.src)) >= 0) {
      *mode = m;
      Take(s, 3);
    }
    // The text may end with an escape, and then there is no character left to decode.
    if (s.left == 0) break;
    if (*mode == 1) {
      if (s.left < 2) {
        Take(s, 1);  // half a pair at the end: dropped
        continue;
      }
      if (s.out + 2 > s.room) break;
      unsigned char a = s.src[0], b = s.src[1];
      basekit::JisToSjis(a, b);
      s.dst[s.out++] = a;
      s.dst[s.out++] = b;
      Take(s, 2);
    } else {
      if (s.out + 1 > s.room) break;
      // Modes 0 and 3 both copy the byte unchanged; mode 2 restores the top bit of katakana.
      s.dst[s.out++] = *mode == 2 ? static_cast<unsigned char>(s.src[0] | 0x80) : s.src[0];
      Take(s, 1);
    }
  }
  End(source, sourceLength, destLength, s);
  return 1;
}

int EncodeEuc(LPCSTR* source, int* sourceLength, LPSTR dest, int* destLength, int* ascii) {
  Step s;
  if (!Begin(source, sourceLength, dest, destLength, s)) return 0;
  while (s.left > 0) {
    unsigned char c = s.src[0];
    int cls = JisClass(c);
    if (cls == 0) {
      if (s.out + 1 > s.room) break;
      s.dst[s.out++] = c;
      Take(s, 1);
      continue;
    }
    if (cls == 1 && s.left < 2) {
      Take(s, 1);  // a lead byte without its trail byte: dropped
      continue;
    }
    // Both remaining classes write two bytes: a converted pair, or the 0x8E prefix with a katakana
    // byte.
    if (s.out + 2 > s.room) break;
    if (cls == 1) {
      unsigned char a = c, b = s.src[1];
      basekit::SjisToJis(a, b);
      // EUC is the JIS pair with both top bits set: 0x82 0xA0 becomes 0x24 0x22 and then 0xA4
      // 0xA2.
      s.dst[s.out++] = static_cast<unsigned char>(a | 0x80);
      s.dst[s.out++] = static_cast<unsigned char>(b | 0x80);
      Take(s, 2);
    } else {
      s.dst[s.out++] = 0x8E;
      // The katakana byte already has its top bit set, so it follows the prefix as it is: 0xB1
      // becomes 0x8E 0xB1.
      s.dst[s.out++] = c;
      Take(s, 1);
    }
    if (ascii) *ascii = 0;
  }
  End(source, sourceLength, destLength, s);
  return 1;
}

int DecodeEuc(LPCSTR* source, int* sourceLength, LPSTR dest, int* destLength) {
  Step s;
  if (!Begin(source, sourceLength, dest, destLength, s)) return 0;
  while (s.left > 0) {
    unsigned char c = s.src[0];
    if (c < 0x80) {
      if (s.out + 1 > s.room) break;
      s.dst[s.out++] = c;
      Take(s, 1);
      continue;
    }
    if (s.left < 2) {
      Take(s, 1);  // half a pair at the end: dropped
      continue;
    }
    // The prefix must be tested before the general pair, since it turns two input bytes into one
    // output byte and has no JIS row.
    if (c == 0x8E) {
      if (s.out + 1 > s.room) break;
      s.dst[s.out++] = static_cast<unsigned char>(s.src[1] | 0x80);
      Take(s, 2);
      continue;
    }
    if (s.out + 2 > s.room) break;
    // Stripping the top bits gives the JIS pair again: 0xA4 0xA2 becomes 0x24 0x22 and then 0x82
    // 0xA0.
    unsigned char a = static_cast<unsigned char>(c & 0x7F),
                  b = static_cast<unsigned char>(s.src[1] & 0x7F);
    basekit::JisToSjis(a, b);
    s.dst[s.out++] = a;
    s.dst[s.out++] = b;
    Take(s, 2);
  }
  End(source, sourceLength, destLength, s);
  return 1;
}

// Memory-file form over the whole rest of the input: a buffer of `factor` bytes per input
// byte and 8 more (escapes and the terminator).
template <typename StepFn>
int FileForm(MemFile* in, MemFile* out, size_t factor, StepFn step) {
  // The shared form adds one byte for the terminator to this bound, which makes the 8 extra bytes.
  // The product is formed in 64 bits, so that an oversized input is refused there rather than
  // wrapping.
  return basekit::FileForm(in, out, step, [factor](const std::string& input) {
    return static_cast<int64_t>(input.size()) * static_cast<int64_t>(factor) + 7;
  });
}

// The walk has to start at the beginning, because a trail byte can have a lead byte's value: 0x82
// 0x82 is one whole pair, while a third 0x82 after it stands alone.
bool LoneLeadAtEnd(const std::string& s) {
  size_t i = 0;
  while (i < s.size()) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (JisClass(c) == 1) {
      if (i + 1 >= s.size()) return true;
      i += 2;
    } else {
      ++i;
    }
  }
  return false;
}

}  // namespace

PF_EXTERN_C PF_API int kqEncode2_JIS(LPCSTR* source, int* sourceLength, LPSTR dest, int* destLength,
                                     int* mode, int* ascii) try {
  return EncodeJis(source, sourceLength, dest, destLength, mode, ascii);
}
PF_BOUNDARY(0)

PF_EXTERN_C PF_API int kqDecode2_JIS(LPCSTR* source, int* sourceLength, LPSTR dest, int* destLength,
                                     int* mode) try {
  return DecodeJis(source, sourceLength, dest, destLength, mode);
}
PF_BOUNDARY(0)

PF_EXTERN_C PF_API LPSTR kqEncode_JIS(LPCSTR text, int length, int* ascii) try {
  if (ascii) *ascii = 1;
  // The mode lives outside the step, so it carries over when OneCall enlarges the block and calls
  // again. The loop ends when the mode is back at 0, that is, when the closing escape has been
  // written.
  int mode = 0;
  return basekit::OneCall(
      text, length,
      [&](LPCSTR* s, int* sl, LPSTR d, int* dl) { return EncodeJis(s, sl, d, dl, &mode, ascii); },
      [&] { return mode == 0; });
}
PF_BOUNDARY(nullptr)

PF_EXTERN_C PF_API LPSTR kqDecode_JIS(LPCSTR text, int length) try {
  int mode = 0;
  return basekit::OneCall(
      text, length,
      [&](LPCSTR* s, int* sl, LPSTR d, int* dl) { return DecodeJis(s, sl, d, dl, &mode); },
      [] { return true; });
}
PF_BOUNDARY(nullptr)

PF_EXTERN_C PF_API int kqEncodeFile_JIS(MemFile* in, MemFile* out, int* ascii) try {
  if (ascii) *ascii = 1;
  if (in == nullptr || out == nullptr) return 0;
  std::string input;
  int r = basekit::ReadRest(in, input);
  if (r != 1) return r;
  if (input.empty()) return 1;
  // A lead byte without its trail byte at the end: what comes before it is written, without
  // the closing escape, and the result is 0.
  const bool cut = LoneLeadAtEnd(input);
  const size_t n = cut ? input.size() - 1 : input.size();
  if (input.size() * 4 + 8 > static_cast<size_t>(INT_MAX)) return -1;
  // The worst case is a change of class at every byte, an escape and one byte, so 4 bytes of
  // output for each of input. The 8 extra bytes hold the closing escape and the terminator, so the
  // encoder does not run out of room.
  std::string output(input.size() * 4 + 8, '\0');
  LPCSTR src = input.data();
  int left = static_cast<int>(n);
  int room = static_cast<int>(output.size());
  int mode = 0;
  EncodeJis(&src, &left, output.data(), &room, &mode, ascii, !cut);
  output.resize(static_cast<size_t>(room));
  int w = basekit::WriteAll(out, output);
  if (w != 1) return w;
  return cut ? 0 : 1;
}
PF_BOUNDARY(-1)

PF_EXTERN_C PF_API int kqDecodeFile_JIS(MemFile* in, MemFile* out) try {
  if (in == nullptr || out == nullptr) return 0;
  std::string input;
  int r = basekit::ReadRest(in, input);
  if (r != 1) return r;
  if (input.empty()) return 1;
  // The file form reads two bytes after every ESC: anything but a known escape is an error,
  // and only the text before it is decoded and written (result 0).
  size_t bad = input.size();
  for (size_t i = 0; i < input.size(); ++i) {
    if (input[i] != 0x1B) continue;
    if (i + 2 >= input.size() ||
        JisEscapeMode(reinterpret_cast<const unsigned char*>(input.data()) + i) < 0) {
      bad = i;
      break;
    }
    // Together with the loop's own increment this steps over the whole three-byte escape.
    i += 2;
  }
  if (bad + 8 > static_cast<size_t>(INT_MAX)) return -1;
  // Decoding does not lengthen the text: escapes vanish and other bytes map one to one. The extra
  // bytes leave room for the terminator.
  std::string output(bad + 8, '\0');
  LPCSTR src = input.data();
  int left = static_cast<int>(bad);
  int room = static_cast<int>(output.size());
  int mode = 0;
  int ok = DecodeJis(&src, &left, output.data(), &room, &mode);
  output.resize(static_cast<size_t>(room));
  int w = basekit::WriteAll(out, output);
  if (w != 1) return w;
  return bad == input.size() ? ok : 0;
}
PF_BOUNDARY(-1)

PF_EXTERN_C PF_API int kqEncode2_EUC(LPCSTR* source, int* sourceLength, LPSTR dest, int* destLength,
                                     int* ascii) try {
  return EncodeEuc(source, sourceLength, dest, destLength, ascii);
}
PF_BOUNDARY(0)

PF_EXTERN_C PF_API int kqDecode2_EUC(LPCSTR* source, int* sourceLength, LPSTR dest,
                                     int* destLength) try {
  return DecodeEuc(source, sourceLength, dest, destLength);
}
PF_BOUNDARY(0)

PF_EXTERN_C PF_API LPSTR kqEncode_EUC(LPCSTR text, int length, int* ascii) try {
  if (ascii) *ascii = 1;
  return basekit::OneCall(
      text, length,
      [&](LPCSTR* s, int* sl, LPSTR d, int* dl) { return EncodeEuc(s, sl, d, dl, ascii); },
      [] { return true; });
}
PF_BOUNDARY(nullptr)

PF_EXTERN_C PF_API LPSTR kqDecode_EUC(LPCSTR text, int length) try {
  return basekit::OneCall(text, length, DecodeEuc);
}
PF_BOUNDARY(nullptr)

PF_EXTERN_C PF_API int kqEncodeFile_EUC(MemFile* in, MemFile* out, int* ascii) try {
  if (ascii) *ascii = 1;
  // Two bytes per input byte are enough, as a single katakana byte gains its prefix and a pair
  // stays a pair.
  return FileForm(in, out, 2, [&](LPCSTR* s, int* sl, LPSTR d, int* dl) {
    return EncodeEuc(s, sl, d, dl, ascii);
  });
}
PF_BOUNDARY(0)

PF_EXTERN_C PF_API int kqDecodeFile_EUC(MemFile* in, MemFile* out) try {
  return FileForm(in, out, 1, DecodeEuc);
}
PF_BOUNDARY(0)

namespace {

// Copies one unit of `unit` bytes (fewer when the text ends first: result 0).
int TakeUnit(LPCSTR* source, int* sourceLength, LPSTR dest, int* unitLength, size_t unit,
             size_t left) {
  int result = 1;
  // A cut unit is still copied and the source still moves past it, so after a result of 0 the
  // caller finds the fragment's size in unitLength. No terminator is written.
  if (unit > left) {
    unit = left;
    result = 0;
  }
  std::memcpy(dest, *source, unit);
  *source += unit;
  *sourceLength = static_cast<int>(left - unit);
  *unitLength = static_cast<int>(unit);
  return result;
}

bool BeginUnit(LPCSTR* source, int* sourceLength, LPSTR dest, int* unitLength, size_t& left) {
  if (source == nullptr || *source == nullptr || sourceLength == nullptr || dest == nullptr ||
      unitLength == nullptr || *sourceLength < -1)
    return false;
  *unitLength = 0;
  left = *sourceLength < 0 ? std::strlen(*source) : static_cast<size_t>(*sourceLength);
  // An empty text is refused like a bad argument, but with the unit length set to 0, so a loop
  // over the text ends here.
  return left > 0;
}

}  // namespace

PF_EXTERN_C PF_API int kqGetChar_SJIS(LPCSTR* source, int* sourceLength, LPSTR dest,
                                      int* unitLength) try {
  size_t left = 0;
  if (!BeginUnit(source, sourceLength, dest, unitLength, left)) return 0;
  unsigned char c = static_cast<unsigned char>((*source)[0]);
  size_t unit = basekit::IsLead(c) ? 2 : 1;
  // A lead byte before the terminator is a byte of its own.
  if (unit == 2 && *sourceLength < 0 && left < 2) unit = 1;
  if (unit == 2 && left >= 2 && (*source)[1] == '\0') unit = 1;
  return TakeUnit(source, sourceLength, dest, unitLength, unit, left);
}
PF_BOUNDARY(0)

PF_EXTERN_C PF_API int kqGetChar_EUC(LPCSTR* source, int* sourceLength, LPSTR dest,
                                     int* unitLength) try {
  size_t left = 0;
  if (!BeginUnit(source, sourceLength, dest, unitLength, left)) return 0;
  unsigned char c = static_cast<unsigned char>((*source)[0]);
  // The katakana prefix 0x8E is also at least 0x80, so it is taken together with the byte after
  // it.
  return TakeUnit(source, sourceLength, dest, unitLength, c >= 0x80 ? 2 : 1, left);
}
PF_BOUNDARY(0)

PF_EXTERN_C PF_API int kqGetChar_JIS(LPCSTR* source, int* sourceLength, LPSTR dest, int* unitLength,
                                     int* mode) try {
  size_t left = 0;
  if (mode == nullptr || !BeginUnit(source, sourceLength, dest, unitLength, left)) return 0;
  // An escape is handed out as a unit of its own, three bytes long, so dest must have room for
  // three. The mode it sets decides the size of the units that follow, so the caller must keep it
  // between calls.
  if (left >= 3) {
    int m = JisEscapeMode(reinterpret_cast<const unsigned char*>(*source));
    if (m >= 0) {
      *mode = m;
      return TakeUnit(source, sourceLength, dest, unitLength, 3, left);
    }
  }
  // Bytes that form no known escape are taken as ordinary text of the current mode.
  return TakeUnit(source, sourceLength, dest, unitLength, *mode == 1 ? 2 : 1, left);
}
PF_BOUNDARY(0)
