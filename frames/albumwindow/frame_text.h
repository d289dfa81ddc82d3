// Text helpers of the frame library: Shift-JIS aware folder ends, bounded joins into fixed
// fields and cuts on character boundaries.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace albumwindow {

// True when the text ends with a backslash that is a character of its own (not the trail byte
// of a double-byte character).
bool EndsWithBackslash(std::string_view text);
// The text with a trailing backslash made sure.
std::string WithBackslash(std::string_view text);
// The number of bytes of `text` that fit into `maxBytes` without splitting a double-byte
// character.
size_t CutLength(std::string_view text, size_t maxBytes);
// Copies into a field of `size` bytes when the text fits whole (with its NUL); false and the
// field unchanged otherwise.
bool CopyWhole(LPSTR field, size_t size, std::string_view text);
// Copies as much of the text as fits into a field of `size` bytes, cut on a character
// boundary, NUL-terminated.
void CopyCut(LPSTR field, size_t size, std::string_view text);
// A string resource of `module` (empty when missing).
std::string LoadText(HINSTANCE module, UINT id);

}  // namespace albumwindow
