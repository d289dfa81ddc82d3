// Shift-JIS (CP932), UTF-8 and UTF-16 conversions of the layer's own code (sjis.cpp), under the
// public code-page functions (codepage.cpp). Not part of the layer's public interface.
#pragma once

#include <string>
#include <string_view>

namespace pf {

// Shift-JIS (CP932) <-> UTF-8. Invalid input fails (returns false) in the strict forms.
bool SjisToUtf8(std::string_view sjis, std::string& out);
bool Utf8ToSjis(std::string_view utf8, std::string& out);
std::string SjisToUtf8Lossy(std::string_view sjis);  // '?' for what cannot be converted
std::string Utf8ToSjisLossy(std::string_view utf8);
bool IsSjisLead(unsigned char c);
// The length of the longest prefix of `s` of at most maxBytes bytes that does not end inside a
// double-byte character; a lead byte without its trail at the end of `s` is left out too.
size_t SjisCutLength(std::string_view s, size_t maxBytes);
// ASCII-only case fold of a Shift-JIS string, never touching a trail byte.
std::string SjisFoldCase(std::string_view s);
// The value of a hexadecimal digit (either case), -1 for any other character.
inline int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// ---- UTF-16 level --------------------------------------------------------------------------
// Each returns false when the input held something that could not be converted; the strict
// forms stop there, the others substitute (U+30FB / U+FFFD / defaultChar) and go on.
bool SjisDecode(std::string_view in, std::u16string& out, bool strict);
bool SjisEncode(std::u16string_view in, std::string& out, bool strict, char defaultChar);
bool Utf8Decode(std::string_view in, std::u16string& out, bool strict);
bool Utf8Encode(std::u16string_view in, std::string& out, bool strict);

}  // namespace pf
