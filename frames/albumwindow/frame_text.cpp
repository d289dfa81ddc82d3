// Text helpers of the frame library.
#include "frame_text.h"

#include <cstring>

namespace albumwindow {

// Walks from the start by whole characters, since a trail byte cannot be told from its value
// alone. With "a" plus one double-byte character, a limit of 2 gives 1.
size_t CutLength(std::string_view text, size_t maxBytes) {
  size_t i = 0;
  while (i < text.size()) {
    size_t step = IsDBCSLeadByte(static_cast<BYTE>(text[i])) && i + 1 < text.size() ? 2 : 1;
    if (i + step > maxBytes) break;
    i += step;
  }
  return i;
}

bool EndsWithBackslash(std::string_view text) {
  size_t n = text.size();
  // The cut lands on n - 1 only when the last byte starts a character. For the bytes 0x95 0x5C it
  // gives 0, so that 0x5C is no backslash.
  return n > 0 && CutLength(text, n - 1) == n - 1 && text[n - 1] == '\\';
}

std::string WithBackslash(std::string_view text) {
  std::string result(text);
  if (!EndsWithBackslash(result)) result += '\\';
  return result;
}

bool CopyWhole(LPSTR field, size_t size, std::string_view text) {
  if (text.size() >= size) return false;
  std::memcpy(field, text.data(), text.size());
  field[text.size()] = '\0';
  return true;
}

void CopyCut(LPSTR field, size_t size, std::string_view text) {
  // Without this, size - 1 would wrap to a huge limit.
  if (size == 0) return;
  size_t n = CutLength(text, size - 1);
  std::memcpy(field, text.data(), n);
  field[n] = '\0';
}

std::string LoadText(HINSTANCE module, UINT id) {
  char buffer[512];
  int n = LoadStringA(module, id, buffer, sizeof buffer);
  return std::string(buffer, n > 0 ? size_t(n) : 0);
}

}  // namespace albumwindow
