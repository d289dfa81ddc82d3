// Shift-JIS (code page 932) tables, built once from glibc's CP932 converter, and the
// conversions between Shift-JIS, UTF-16 and UTF-8 that the rest of the layer uses.
#include <iconv.h>

#include <array>
#include <cstring>
#include <mutex>
#include <vector>

#include "kernel/codepage_internal.h"

namespace pf {
namespace {

// Converts text between Shift-JIS, UTF-16 and UTF-8. The first conversion that needs Shift-JIS
// builds a forward and a reverse table once; later ones only read them. Conversions between
// Shift-JIS and UTF-8 go through UTF-16: the strict ones stop at the first bad character, the
// lossy ones put a substitute in its place. Cutting and case folding need no tables, just the lead
// byte test, which keeps the second byte of a pair from being taken for a character of its own.
struct Cp932Tables {
  // Shift-JIS -> UTF-16: single bytes, then lead*256+trail. 0 = no character (except NUL).
  std::array<char16_t, 256> single{};
  // Indexed by the pair read as one number: bytes 0x82 0xA0 are entry 0x82A0, which holds U+3042.
  std::vector<char16_t> dbcs = std::vector<char16_t>(65536, 0);
  // UTF-16 -> Shift-JIS code (one or two bytes); 0xFFFF = none.
  std::vector<uint16_t> reverse = std::vector<uint16_t>(65536, 0xFFFF);
};

// True only when the whole input was used and gave exactly one UTF-16 unit.
bool IconvOne(iconv_t cd, const char* in, size_t inLen, char16_t& out) {
  char buf[8];
  char* inp = const_cast<char*>(in);
  char* outp = buf;
  size_t il = inLen, ol = sizeof buf;
  // Resets the converter, so an earlier failed conversion cannot affect this one.
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  if (iconv(cd, &inp, &il, &outp, &ol) == static_cast<size_t>(-1) || il != 0) return false;
  if (sizeof buf - ol != 2) return false;  // outside the BMP: not in CP932
  // The target is UTF-16LE, so the low byte comes first whatever the host's byte order.
  out = static_cast<char16_t>(static_cast<unsigned char>(buf[0]) |
                              (static_cast<unsigned char>(buf[1]) << 8));
  return true;
}

// Of several Shift-JIS codes for one character, the platform writes the lowest, except that
// the NEC-selected IBM extensions (leads 0xED, 0xEE) give way to any other code.
bool Preferred(uint16_t candidate, uint16_t current) {
  if (current == 0xFFFF) return true;
  auto nec = [](uint16_t c) { return (c >> 8) == 0xED || (c >> 8) == 0xEE; };
  // A code outside leads 0xED and 0xEE wins even when it is higher: 0xFA5C replaces 0xED40.
  // Otherwise the lower code is kept.
  if (nec(candidate) != nec(current)) return !nec(candidate);
  return candidate < current;
}

// Threads that arrive during the build wait in call_once, so none sees half-filled tables. Without
// a converter just the ASCII range is filled, and other characters count as unmappable.
const Cp932Tables& Tables() {
  static Cp932Tables* tables = nullptr;
  static std::once_flag once;
  std::call_once(once, [] {
    auto* t = new Cp932Tables;
    iconv_t cd = iconv_open("UTF-16LE", "CP932");
    for (int b = 0; b < 256; ++b) {
      char c = static_cast<char>(b);
      char16_t u;
      // ASCII maps to itself without asking the converter, so 0x5C stays a backslash. Lead bytes
      // keep 0, meaning no character on their own.
      if (b < 0x80) {
        t->single[b] = static_cast<char16_t>(b);
      } else if (!IsSjisLead(static_cast<unsigned char>(b)) && cd != (iconv_t)-1 &&
                 IconvOne(cd, &c, 1, u)) {
        t->single[b] = u;
      }
    }
    if (cd != (iconv_t)-1) {
      for (int lead = 0x81; lead <= 0xFC; ++lead) {
        if (!IsSjisLead(static_cast<unsigned char>(lead))) continue;
        for (int trail = 0x40; trail <= 0xFC; ++trail) {
          if (trail == 0x7F) continue;
          char in[2] = {static_cast<char>(lead), static_cast<char>(trail)};
          char16_t u;
          if (IconvOne(cd, in, 2, u)) t->dbcs[lead * 256 + trail] = u;
        }
      }
      iconv_close(cd);
    }
    // Byte 0 is let in by name because its value 0 means no character everywhere else in the
    // table.
    for (int b = 0; b < 256; ++b)
      if ((b == 0 || t->single[b] != 0) && t->reverse[t->single[b]] == 0xFFFF)
        t->reverse[t->single[b]] = static_cast<uint16_t>(b);
    // Runs after the single bytes, so that they hold their slots before a pair can claim them.
    for (int code = 0x8100; code < 0x10000; ++code) {
      char16_t u = t->dbcs[code];
      if (u == 0) continue;
      uint16_t& slot = t->reverse[u];
      if (slot != 0xFFFF && slot < 0x100) continue;  // a single byte always wins
      if (Preferred(static_cast<uint16_t>(code), slot)) slot = static_cast<uint16_t>(code);
    }
    tables = t;
  });
  return *tables;
}

}  // namespace

// The gap from 0xA0 to 0xDF is left out because the half-width katakana there are single bytes.
bool IsSjisLead(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }

// The longest prefix within maxBytes that splits no pair. It walks from the start, since a byte's
// role depends on those before it: one ASCII byte and two pairs with maxBytes 4 give 3. A lone
// lead byte at the end is left off too.
size_t SjisCutLength(std::string_view s, size_t maxBytes) {
  size_t n = 0;
  while (n < s.size()) {
    size_t step = IsSjisLead(static_cast<unsigned char>(s[n])) ? 2 : 1;
    if (n + step > maxBytes || n + step > s.size()) break;
    n += step;
  }
  return n;
}

// Returns false if anything was invalid, even when not strict and out is complete with
// substitutes. A strict failure leaves in out what was decoded before it.
bool SjisDecode(std::string_view in, std::u16string& out, bool strict) {
  const auto& t = Tables();
  out.clear();
  out.reserve(in.size());
  bool ok = true;
  for (size_t i = 0; i < in.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(in[i]);
    if (c < 0x80) {
      out.push_back(c);
      continue;
    }
    // A lead byte at the very end has no partner and drops to the single table, where its 0 makes
    // it invalid.
    if (IsSjisLead(c) && i + 1 < in.size()) {
      unsigned char d = static_cast<unsigned char>(in[i + 1]);
      char16_t u = t.dbcs[c * 256 + d];
      if (u != 0) {
        out.push_back(u);
        ++i;
        continue;
      }
      // An invalid pair: the platform gives the default character for the lead byte alone
      // when the trail is not a trail byte, else for the pair.
      ok = false;
      if (strict) return false;
      out.push_back(u'\u30FB');
      // 0x81 0x20 gives the substitute and then the space, because 0x20 cannot be a trail byte; a
      // possible trail byte is swallowed with its lead.
      if (d >= 0x40 && d != 0x7F && d <= 0xFC) ++i;
      continue;
    }
    char16_t u = t.single[c];
    if (u == 0) {
      ok = false;
      if (strict) return false;
      out.push_back(u'\u30FB');
      continue;
    }
    out.push_back(u);
  }
  return ok;
}

// Works unit by unit, so a surrogate pair, which has no Shift-JIS code, gives defaultChar twice.
// The result is false then, too.
bool SjisEncode(std::u16string_view in, std::string& out, bool strict, char defaultChar) {
  const auto& t = Tables();
  out.clear();
  out.reserve(in.size() * 2);
  bool ok = true;
  for (char16_t u : in) {
    uint16_t code = t.reverse[u];
    if (code == 0xFFFF) {
      ok = false;
      if (strict) return false;
      out.push_back(defaultChar);
    } else if (code < 0x100) {
      out.push_back(static_cast<char>(code));
    } else {
      out.push_back(static_cast<char>(code >> 8));
      out.push_back(static_cast<char>(code & 0xFF));
    }
  }
  return ok;
}

bool Utf8Decode(std::string_view in, std::u16string& out, bool strict) {
  out.clear();
  out.reserve(in.size());
  bool ok = true;
  size_t i = 0;
  while (i < in.size()) {
    unsigned char c = static_cast<unsigned char>(in[i]);
    uint32_t cp;
    size_t n;
    if (c < 0x80) {
      cp = c;
      n = 1;
    } else if ((c & 0xE0) == 0xC0) {
      cp = c & 0x1F;
      n = 2;
    } else if ((c & 0xF0) == 0xE0) {
      cp = c & 0x0F;
      n = 3;
    } else if ((c & 0xF8) == 0xF0) {
      cp = c & 0x07;
      n = 4;
    } else {
      // Such a byte cannot start a sequence; the length 0 marks it bad below.
      cp = 0xFFFD;
      n = 0;
    }
    bool good = n != 0 && i + n <= in.size();
    for (size_t k = 1; good && k < n; ++k) {
      unsigned char d = static_cast<unsigned char>(in[i + k]);
      if ((d & 0xC0) != 0x80)
        good = false;
      else
        cp = (cp << 6) | (d & 0x3F);
    }
    if (good) {
      // The smallest code point allowed for each length, indexed by n. It refuses overlong forms:
      // 0xC0 0x80 decodes to 0, below the 0x80 that two bytes require.
      static const uint32_t minimum[5] = {0, 0, 0x80, 0x800, 0x10000};
      if (cp < minimum[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) good = false;
    }
    if (!good) {
      ok = false;
      if (strict) return false;
      out.push_back(u'\uFFFD');
      // Steps one byte, not n, so a valid character right after a broken sequence is kept: 0xE3
      // 0x81 0x41 gives two U+FFFD and then A.
      ++i;
      continue;
    }
    if (cp >= 0x10000) {
      // Splits into surrogates: U+1F600 leaves 0xF600, whose upper bits give 0xD83D and lower ten
      // bits 0xDE00.
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
    i += n;
  }
  return ok;
}

bool Utf8Encode(std::u16string_view in, std::string& out, bool strict) {
  out.clear();
  // Three bytes per unit always suffice: a surrogate pair takes four bytes for its two units.
  out.reserve(in.size() * 3);
  bool ok = true;
  for (size_t i = 0; i < in.size(); ++i) {
    uint32_t cp = in[i];
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < in.size() && in[i + 1] >= 0xDC00 &&
        in[i + 1] <= 0xDFFF) {
      // The reverse of the split in Utf8Decode: 0xD83D 0xDE00 gives 0x1F600. The extra step skips
      // the second half.
      cp = 0x10000 + ((cp - 0xD800) << 10) + (in[i + 1] - 0xDC00);
      ++i;
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      // A surrogate without its partner has no UTF-8 form; when not strict it is written as
      // U+FFFD.
      ok = false;
      if (strict) return false;
      cp = 0xFFFD;
    }
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }
  return ok;
}

// If the input is not valid Shift-JIS, out is left untouched, because the second step does not
// run.
bool SjisToUtf8(std::string_view sjis, std::string& out) {
  std::u16string w;
  return SjisDecode(sjis, w, true) && Utf8Encode(w, out, true);
}

bool Utf8ToSjis(std::string_view utf8, std::string& out) {
  std::u16string w;
  return Utf8Decode(utf8, w, true) && SjisEncode(w, out, true, '?');
}

std::string SjisToUtf8Lossy(std::string_view sjis) {
  std::u16string w;
  std::string out;
  // The result is ignored on purpose: w is complete either way, with U+30FB where the input was
  // invalid.
  SjisDecode(sjis, w, false);
  Utf8Encode(w, out, false);
  return out;
}

std::string Utf8ToSjisLossy(std::string_view utf8) {
  std::u16string w;
  std::string out;
  Utf8Decode(utf8, w, false);
  // Characters without a Shift-JIS code come out as a question mark.
  SjisEncode(w, out, false, '?');
  return out;
}

// Raises ASCII letters to upper case and keeps the length. Pairs are skipped whole, since a trail
// byte may look like a letter: in 0x83 0x61, changing 0x61 to 0x41 would make another character.
std::string SjisFoldCase(std::string_view s) {
  std::string out(s);
  for (size_t i = 0; i < out.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(out[i]);
    if (IsSjisLead(c) && i + 1 < out.size()) {
      ++i;
      continue;
    }
    if (c >= 'a' && c <= 'z') out[i] = static_cast<char>(c - 32);
  }
  return out;
}

}  // namespace pf
