// Mnemonics: the "&x" marks in the texts of menu items and dialog controls.
#pragma once

#include "windows.h"

namespace pf {

// Mnemonics compare as bytes with ASCII letters upper-cased.
inline unsigned char MnemonicKey(unsigned char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<unsigned char>(c - 'a' + 'A') : c;
}

// The mnemonic of `text` as a MnemonicKey: the byte after its first single '&' ("&&" is a
// literal '&'; the trail byte of a double-byte character is never one); 0 when it has none.
inline unsigned char MnemonicOf(const char* text) {
  for (size_t i = 0; text[i]; ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (IsDBCSLeadByte(c) && text[i + 1]) {
      ++i;
      continue;
    }
    if (c == '&') {
      if (text[i + 1] == '&') {
        ++i;
        continue;
      }
      return MnemonicKey(static_cast<unsigned char>(text[i + 1]));
    }
  }
  return 0;
}

}  // namespace pf
