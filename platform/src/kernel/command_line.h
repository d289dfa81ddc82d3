// The quoting of command-line arguments that GetCommandLineA and the GUI program entry share.
#pragma once

#include <string>
#include <string_view>

namespace pf {

// One Shift-JIS argument in the platform's quoting (the inverse of its argument splitting):
// quoted when empty or holding a space or tab; a quote becomes \" with the backslashes before
// it doubled; inside quotes, trailing backslashes are doubled before the closing quote. A trail
// byte 0x5C of a double-byte character is no backslash.
std::string QuoteArgument(std::string_view arg);

}  // namespace pf
