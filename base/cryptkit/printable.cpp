// Printable encoding: bytes to the base64 alphabet of RFC 1421 and back, without line breaks.
#include <cstdint>

#include "cryptkit.h"

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

enum : int8_t { kSkip = -1, kPad = -2 };

// Value of each text byte: 0..63 for the alphabet, kPad for "=", kSkip for everything else
// (blanks and line breaks, other controls and punctuation, every byte from 0x80 up).
struct DecodeTable {
  int8_t v[256];
  constexpr DecodeTable() : v{} {
    for (int i = 0; i < 256; ++i) v[i] = kSkip;
    for (int i = 0; i < 64; ++i) v[static_cast<uint8_t>(kAlphabet[i])] = int8_t(i);
    v[static_cast<uint8_t>('=')] = kPad;
  }
};
constexpr DecodeTable kDecode;

// Runs the four-state decoder over the text; writes to out when it is not null. Returns the
// number of bytes produced.
DWORD Decode(const uint8_t* text, DWORD length, BYTE* out) {
  DWORD written = 0;
  int state = 0;
  unsigned kept = 0;
  for (DWORD i = 0; i < length; ++i) {
    const int v = kDecode.v[text[i]];
    if (v == kSkip) continue;
    if (v == kPad) {
      // "=" after the group's first character still gives that character's kept bits.
      if (state == 1) {
        if (out) out[written] = BYTE(kept);
        ++written;
      }
      state = 0;
      continue;
    }
    switch (state) {
      case 0:
        kept = unsigned(v) << 2;
        state = 1;
        break;
      case 1:
        if (out) out[written] = BYTE(kept | (unsigned(v) >> 4));
        ++written;
        kept = (unsigned(v) & 15) << 4;
        state = 2;
        break;
      case 2:
        if (out) out[written] = BYTE(kept | (unsigned(v) >> 2));
        ++written;
        kept = (unsigned(v) & 3) << 6;
        state = 3;
        break;
      default:
        if (out) out[written] = BYTE(kept | unsigned(v));
        ++written;
        state = 0;
        break;
    }
  }
  return written;
}

}  // namespace

PF_EXTERN_C PF_API DWORD PEM_PrintableEncode(const void* data, DWORD length, int no_padding,
                                             LPSTR out) {
  if (data == nullptr || length == 0) return 0;
  const uint64_t n = length;
  const uint64_t chars = (n % 3 == 0) ? 4 * n / 3 : (8 * n + 5) / 6;
  const uint64_t pad = (n % 3 == 0 || no_padding) ? 0 : 4 - chars % 4;
  if (chars + pad > 0xFFFFFFFFu) return 0;  // the count would not fit the result
  if (out == nullptr) return DWORD(chars + pad);

  const auto* p = static_cast<const uint8_t*>(data);
  uint64_t k = 0;
  for (uint64_t i = 0; i < n; i += 3) {
    const unsigned b0 = p[i];
    const unsigned b1 = i + 1 < n ? p[i + 1] : 0;
    const unsigned b2 = i + 2 < n ? p[i + 2] : 0;
    const unsigned sextet[4] = {b0 >> 2, ((b0 & 3) << 4) | (b1 >> 4), ((b1 & 15) << 2) | (b2 >> 6),
                                b2 & 63};
    for (int s = 0; s < 4 && k < chars; ++s) out[k++] = kAlphabet[sextet[s]];
  }
  for (uint64_t i = 0; i < pad; ++i) out[k++] = '=';
  return DWORD(k);
}

PF_EXTERN_C PF_API DWORD PEM_PrintableDecode(LPCSTR text, DWORD length, BYTE* out) {
  if (text == nullptr || length == 0) return 0;
  const auto* t = reinterpret_cast<const uint8_t*>(text);
  if (out == nullptr) {
    // The estimate callers size their buffers by: with L the bytes that are not "=", L - L / 4. An
    // "=" right after a group's first character writes a byte the estimate does not count, so the
    // answer is never below the bytes a decode of the same text really writes.
    DWORD not_pad = 0;
    for (DWORD i = 0; i < length; ++i)
      if (t[i] != '=') ++not_pad;
    const DWORD estimate = not_pad - not_pad / 4;
    const DWORD exact = Decode(t, length, nullptr);
    return exact > estimate ? exact : estimate;
  }
  return Decode(t, length, out);
}
