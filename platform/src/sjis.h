// UTF-16 level of the code-page conversions (internal).
#pragma once

#include <string>
#include <string_view>

namespace pf {
// Each returns false when the input held something that could not be converted; the strict
// forms stop there, the others substitute (U+30FB / U+FFFD / defaultChar) and go on.
bool SjisDecode(std::string_view in, std::u16string& out, bool strict);
bool SjisEncode(std::u16string_view in, std::string& out, bool strict, char defaultChar);
bool Utf8Decode(std::string_view in, std::u16string& out, bool strict);
bool Utf8Encode(std::u16string_view in, std::string& out, bool strict);
}  // namespace pf
