// links: platformx11 platform
// What other programs offer on the X selections and in drops, as the clipboard and the drop
// target read it: the first byte picks the reader (0 uri-list, 1 UTF-8 text, 2 PNG, 3 BMP).
// Paths are absolute without zero bytes and within the count bound; text comes back as it
// went in (line ends aside); pictures decode within the bounds into consistent DIBs that
// survive a trip through PNG.
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "../platform/src/display/transfer.h"

namespace {

void Check(bool ok, const char* what) {
  if (!ok) {
    fprintf(stderr, "selection_import_fuzz: %s\n", what);
    abort();
  }
}

// A packed 24-bit DIB as the readers make it: the header agrees with the bytes.
void CheckDib(const std::vector<uint8_t>& dib) {
  Check(dib.size() >= sizeof(BITMAPINFOHEADER), "short DIB");
  BITMAPINFOHEADER h;
  memcpy(&h, dib.data(), sizeof h);
  Check(h.biWidth > 0 && h.biHeight > 0 && h.biWidth <= pfx::kMaxImageSide &&
            h.biHeight <= pfx::kMaxImageSide &&
            int64_t(h.biWidth) * h.biHeight <= pfx::kMaxImagePixels,
        "picture bounds");
  size_t stride = (size_t(h.biWidth) * 3 + 3) & ~size_t(3);
  Check(h.biBitCount == 24 && dib.size() == sizeof h + stride * size_t(h.biHeight), "DIB size");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1 << 20)) return 0;
  std::string_view in(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (data[0] % 4) {
    case 0: {
      std::vector<std::string> paths;
      pfx::PathsFromUriList(in, &paths);
      Check(paths.size() <= pfx::kMaxFiles, "too many paths");
      for (const std::string& p : paths)
        Check(!p.empty() && p[0] == '/' && p.find('\0') == std::string::npos, "path form");
      break;
    }
    case 1: {
      std::string sjis, back;
      if (!pfx::SjisFromUtf8(in, &sjis)) break;
      Check(sjis.find('\0') == std::string::npos, "zero in text");
      Check(pfx::Utf8FromSjis(sjis, &back), "text back");
      std::string want;
      std::string_view cut = in.substr(0, std::min(in.find('\0'), in.size()));
      for (size_t i = 0; i < cut.size(); ++i)
        if (!(cut[i] == '\r' && i + 1 < cut.size() && cut[i + 1] == '\n')) want.push_back(cut[i]);
      Check(back == want, "text round trip");
      break;
    }
    default: {
      std::vector<uint8_t> dib, png, again;
      bool ok = data[0] % 4 == 2 ? pfx::DibFromPng(in, &dib) : pfx::DibFromBmp(in, &dib);
      if (!ok) break;
      CheckDib(dib);
      Check(pfx::PngFromDib(dib.data(), dib.size(), &png), "to PNG");
      Check(pfx::DibFromPng(std::string_view(reinterpret_cast<const char*>(png.data()), png.size()),
                            &again) &&
                again == dib,
            "PNG round trip");
      break;
    }
  }
  return 0;
}
