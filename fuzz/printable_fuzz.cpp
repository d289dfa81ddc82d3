// links: cryptkit platform
// Decodes arbitrary bytes as printable text into exactly the room the size query asks for,
// then checks that encoding the bytes and decoding them again gives them back.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "cryptkit.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > 0x100000) return 0;
  const char* text = reinterpret_cast<const char*>(data);
  const DWORD need = PEM_PrintableDecode(text, DWORD(size), nullptr);
  // An exactly sized heap block, so that a write past the query is caught.
  BYTE* out = static_cast<BYTE*>(malloc(need ? need : 1));
  const DWORD written = PEM_PrintableDecode(text, DWORD(size), out);
  if (written > need) abort();
  free(out);

  for (int flag = 0; flag < 2; ++flag) {
    const DWORD chars = PEM_PrintableEncode(data, DWORD(size), flag, nullptr);
    std::vector<char> enc(chars);
    if (PEM_PrintableEncode(data, DWORD(size), flag, enc.data()) != chars) abort();
    std::vector<BYTE> dec(PEM_PrintableDecode(enc.data(), chars, nullptr));
    const DWORD n = PEM_PrintableDecode(enc.data(), chars, dec.data());
    if (n != size || memcmp(dec.data(), data, size) != 0) abort();
  }
  return 0;
}
