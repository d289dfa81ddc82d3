// Conversions between the forms the X selections carry and the clipboard's formats.
#include "display/transfer.h"

#include <png.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "gdi/dib_format.h"
#include "kernel/codepage_internal.h"
#include "windows.h"

namespace pfx {
namespace {

// True when `s`, lowercased, equals `lowerWord`. The second argument is compared as it stands, so
// it must already be lowercase; ThisMachine folds the host name for that reason.
bool Lower(std::string_view s, std::string_view lowerWord) {
  if (s.size() != lowerWord.size()) return false;
  for (size_t i = 0; i < s.size(); ++i)
    if (tolower(static_cast<unsigned char>(s[i])) != lowerWord[i]) return false;
  return true;
}

// Gives -1 for anything but a hex digit, which PathOfUri takes as a broken escape.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool ThisMachine(std::string_view host) {
  if (host.empty() || Lower(host, "localhost")) return true;
  // Zero-filled and one byte held back, so the name stays terminated even when gethostname cuts it
  // short.
  char name[256] = {};
  if (gethostname(name, sizeof name - 1) != 0) return false;
  std::string own(name);
  for (char& c : own) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  return Lower(host, own);
}

// One line of a list: the local path of a file URI, or false.
bool PathOfUri(std::string_view uri, std::string* path) {
  // Some programs list plain absolute paths (raw UTF-8) instead of URIs: taken as they are.
  if (!uri.empty() && uri[0] == '/') {
    // Paths later travel as C strings (DropFilesFromPaths uses c_str), so an embedded NUL would
    // silently name a different, shorter path.
    if (uri.find('\0') != std::string_view::npos) return false;
    path->assign(uri);
    return true;
  }
  if (uri.size() < 5 || !Lower(uri.substr(0, 5), "file:")) return false;
  std::string_view rest = uri.substr(5);
  if (rest.substr(0, 2) == "//") {
    rest.remove_prefix(2);
    size_t slash = rest.find('/');
    if (slash == std::string_view::npos || !ThisMachine(rest.substr(0, slash))) return false;
    rest.remove_prefix(slash);
  }
  if (rest.empty() || rest[0] != '/') return false;
  path->clear();
  // Escapes are decoded; other bytes (raw UTF-8, as some programs send it) pass as they are.
  for (size_t i = 0; i < rest.size(); ++i) {
    char c = rest[i];
    if (c == '%') {
      // Both digits must lie inside the string: "%20" gives 2 * 16 + 0 = 32, a space, while a
      // trailing "%2" or a "%zz" refuses the whole URI.
      int hi = i + 2 < rest.size() ? HexValue(rest[i + 1]) : -1;
      int lo = hi >= 0 ? HexValue(rest[i + 2]) : -1;
      if (lo < 0) return false;
      c = static_cast<char>(hi * 16 + lo);
      i += 2;
    }
    // Checked after decoding, so %00 is refused as well as a raw NUL.
    if (c == '\0') return false;
    path->push_back(c);
  }
  return true;
}

// A packed DIB drawn into a 24-bit bottom-up one (the GDI reads every form it knows).
bool Normalise(const void* dib, size_t size, std::vector<uint8_t>* out) {
  pf::gdi::DibFormat f;
  if (!pf::gdi::ReadDib(dib, size, DIB_RGB_COLORS, pf::gdi::DibPart::kPacked, f)) return false;
  // The limits come before the size arithmetic and the allocation, as the dimensions come from
  // another program's data. The product is taken in 64 bits so that it cannot wrap.
  if (f.width <= 0 || f.height <= 0 || f.width > kMaxImageSide || f.height > kMaxImageSide ||
      int64_t(f.width) * f.height > kMaxImagePixels)
    return false;
  BITMAPINFOHEADER h{};
  h.biSize = sizeof h;
  h.biWidth = f.width;
  // A positive height makes the section bottom-up, the order PngFromDib counts on.
  h.biHeight = f.height;
  h.biPlanes = 1;
  h.biBitCount = 24;
  h.biCompression = BI_RGB;
  size_t bytes = size_t(pf::gdi::DibStride(f.width, 24)) * size_t(f.height);
  h.biSizeImage = static_cast<DWORD>(bytes);
  void* bits = nullptr;
  HBITMAP section = CreateDIBSection(nullptr, reinterpret_cast<BITMAPINFO*>(&h), DIB_RGB_COLORS,
                                     &bits, nullptr, 0);
  HDC dc = CreateCompatibleDC(nullptr);
  bool ok = section && dc && bits;
  if (ok) {
    HGDIOBJ old = SelectObject(dc, section);
    // The source goes in with its own header, so the GDI deals with its depth, colour table and
    // row order. Zero lines drawn counts as failure.
    ok = SetDIBitsToDevice(dc, 0, 0, f.width, f.height, 0, 0, 0, f.height, f.bits,
                           static_cast<const BITMAPINFO*>(dib), DIB_RGB_COLORS) != 0;
    // Drawing may still be batched; the flush makes the pixels final before `bits` is read
    // directly.
    GdiFlush();
    // The section must leave the DC before it is deleted below, since a selected bitmap cannot be
    // deleted.
    SelectObject(dc, old);
  }
  if (ok) {
    out->resize(sizeof h + bytes);
    memcpy(out->data(), &h, sizeof h);
    memcpy(out->data() + sizeof h, bits, bytes);
  }
  if (dc) DeleteDC(dc);
  if (section) DeleteObject(section);
  return ok;
}

}  // namespace

// Cuts at the first NUL, then turns each bare LF into CR LF as CF_TEXT expects: "a\nb" becomes
// "a\r\nb", and an existing CR LF stays as it is. On failure `sjis` is untouched, and
// ClipboardImport beeps.
bool SjisFromUtf8(std::string_view utf8, std::string* sjis) {
  utf8 = utf8.substr(0, std::min(utf8.find('\0'), utf8.size()));
  std::string crlf;
  crlf.reserve(utf8.size());
  for (size_t i = 0; i < utf8.size(); ++i) {
    if (utf8[i] == '\n' && (i == 0 || utf8[i - 1] != '\r')) crlf.push_back('\r');
    crlf.push_back(utf8[i]);
  }
  std::string out;
  // The size limit applies to the converted text, so the added CRs count towards it.
  if (!pf::Utf8ToSjis(crlf, out) || out.size() > kMaxTextBytes) return false;
  *sjis = std::move(out);
  return true;
}

// The reverse of SjisFromUtf8: cuts at the first NUL and drops a CR only when an LF follows, so a
// lone CR survives. The result is true even for empty text, which is then still offered as text.
bool Utf8FromSjis(std::string_view sjis, std::string* utf8) {
  sjis = sjis.substr(0, std::min(sjis.find('\0'), sjis.size()));
  std::string text = pf::SjisToUtf8Lossy(sjis), out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i)
    if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) out.push_back(text[i]);
  *utf8 = std::move(out);
  return true;
}

// Lines that are empty, comments (#) or not local paths are skipped without failing the list;
// false means that no path was left. Reading stops at kMaxFiles paths.
bool PathsFromUriList(std::string_view list, std::vector<std::string>* paths) {
  paths->clear();
  size_t at = 0;
  while (at < list.size() && paths->size() < kMaxFiles) {
    size_t end = list.find('\n', at);
    if (end == std::string_view::npos) end = list.size();
    std::string_view line = list.substr(at, end - at);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // After an unterminated last line this is one past the size, and the loop test ends before
    // `substr` could see it.
    at = end + 1;
    std::string path;
    if (!line.empty() && line[0] != '#' && PathOfUri(line, &path)) paths->push_back(path);
  }
  return !paths->empty();
}

// Builds a CF_HDROP block: the DROPFILES header, each name with its NUL, then one more NUL, so A
// and B give "A\0B\0\0". The caller owns the block until SetClipboardData accepts it.
HGLOBAL DropFilesFromPaths(const std::vector<std::string>& paths, POINT pt) {
  std::string names;
  for (const std::string& p : paths) {
    char buf[MAX_PATH * 2];
    DWORD n = PfFromLinuxPath(p.c_str(), buf, sizeof buf);
    // A path that does not convert or does not fit is left out, and the others still go through.
    if (n == 0 || n >= sizeof buf) continue;
    names.append(buf, n);
    names.push_back('\0');
  }
  if (names.empty()) return nullptr;
  names.push_back('\0');
  // Zero-filling leaves fWide at 0, which marks the names as single-byte text.
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(DROPFILES) + names.size());
  auto* df = static_cast<DROPFILES*>(GlobalLock(block));
  if (!df) {
    GlobalFree(block);
    return nullptr;
  }
  df->pFiles = sizeof(DROPFILES);
  df->pt = pt;
  memcpy(reinterpret_cast<char*>(df) + sizeof(DROPFILES), names.data(), names.size());
  GlobalUnlock(block);
  return block;
}

bool DibFromPng(std::string_view png, std::vector<uint8_t>* dib) {
  if (png.size() > kMaxTransferBytes) return false;
  png_image img{};
  img.version = PNG_IMAGE_VERSION;
  // Only the header is read here, so the dimensions can be checked before memory is taken for the
  // pixels.
  if (!png_image_begin_read_from_memory(&img, png.data(), png.size())) return false;
  if (img.width == 0 || img.height == 0 || img.width > unsigned(kMaxImageSide) ||
      img.height > unsigned(kMaxImageSide) || int64_t(img.width) * img.height > kMaxImagePixels) {
    png_image_free(&img);
    return false;
  }
  img.format = PNG_FORMAT_BGR;
  int w = static_cast<int>(img.width), h = static_cast<int>(img.height);
  // DIB rows are padded to four bytes: 5 pixels of 3 bytes take 15, stored as 16.
  size_t stride = size_t(pf::gdi::DibStride(w, 24));
  BITMAPINFOHEADER bih{};
  bih.biSize = sizeof bih;
  bih.biWidth = w;
  bih.biHeight = h;
  bih.biPlanes = 1;
  bih.biBitCount = 24;
  bih.biCompression = BI_RGB;
  bih.biSizeImage = static_cast<DWORD>(stride * size_t(h));
  dib->assign(sizeof bih + bih.biSizeImage, 0);
  memcpy(dib->data(), &bih, sizeof bih);
  // The 24-bit result has no alpha, so transparent pixels are blended onto white.
  png_color white{255, 255, 255};
  // A negative stride: the bottom row first, as a DIB keeps them.
  if (!png_image_finish_read(&img, &white, dib->data() + sizeof bih,
                             -static_cast<png_int_32>(stride), nullptr)) {
    png_image_free(&img);
    return false;
  }
  return true;
}

// Checks the 14-byte file header, closes any gap between the colour table and the pixels to get a
// packed DIB, and has Normalise turn that into 24 bits.
bool DibFromBmp(std::string_view bmp, std::vector<uint8_t>* dib) {
  if (bmp.size() < 14 + sizeof(BITMAPINFOHEADER) || bmp.size() > kMaxTransferBytes ||
      bmp[0] != 'B' || bmp[1] != 'M')
    return false;
  uint32_t offBits;
  memcpy(&offBits, bmp.data() + 10, 4);
  pf::gdi::DibFormat f;
  // Only the header and colour table are parsed here, because in a file the pixels sit wherever
  // `offBits` says.
  if (!pf::gdi::ReadDib(bmp.data() + 14, bmp.size() - 14, DIB_RGB_COLORS, pf::gdi::DibPart::kInfo,
                        f))
    return false;
  // The pixels must start after the header data and end within the file; this bounds the copies
  // below.
  if (offBits < 14 + f.infoSize || offBits > bmp.size() ||
      f.imageSize > int64_t(bmp.size() - offBits))
    return false;
  std::vector<uint8_t> packed(f.infoSize + size_t(f.imageSize));
  memcpy(packed.data(), bmp.data() + 14, f.infoSize);
  // With an `infoSize` of 40 and pixels at file offset 70, they move to offset 40 of `packed`.
  memcpy(packed.data() + f.infoSize, bmp.data() + offBits, size_t(f.imageSize));
  return Normalise(packed.data(), packed.size(), dib);
}

// Reply calls this with the offer's lock held and keeps the result, so an image is encoded once
// per offer.
bool PngFromDib(const void* dib, size_t size, std::vector<uint8_t>* png) {
  std::vector<uint8_t> flat;
  if (!Normalise(dib, size, &flat)) return false;
  BITMAPINFOHEADER bih;
  memcpy(&bih, flat.data(), sizeof bih);
  size_t stride = size_t(pf::gdi::DibStride(bih.biWidth, 24));
  png_image img{};
  img.version = PNG_IMAGE_VERSION;
  img.width = static_cast<png_uint_32>(bih.biWidth);
  img.height = static_cast<png_uint_32>(bih.biHeight);
  img.format = PNG_FORMAT_BGR;
  // A negative stride: the bottom row first.
  const uint8_t* top = flat.data() + sizeof bih;
  png_alloc_size_t bytes = 0;
  auto stride32 = -static_cast<png_int_32>(stride);
  // With no buffer the call only reports the size needed; the second call writes, and the final
  // resize trims to what was written.
  if (!png_image_write_to_memory(&img, nullptr, &bytes, 0, top, stride32, nullptr)) return false;
  png->resize(bytes);
  if (!png_image_write_to_memory(&img, png->data(), &bytes, 0, top, stride32, nullptr))
    return false;
  png->resize(bytes);
  return true;
}

// Unlike PngFromDib this keeps the DIB's own depth and colour table, and only puts a file header
// in front.
bool BmpFromDib(const void* dib, size_t size, std::vector<uint8_t>* bmp) {
  pf::gdi::DibFormat f;
  if (!pf::gdi::ReadDib(dib, size, DIB_RGB_COLORS, pf::gdi::DibPart::kPacked, f)) return false;
  size_t body = f.infoSize + size_t(f.imageSize);
  if (body > kMaxTransferBytes) return false;
  // A 2 x 2 image of 24 bits has a 40-byte header and two 8-byte rows: `body` is 56, `total` 70
  // and `off` 54.
  uint32_t total = static_cast<uint32_t>(14 + body), off = static_cast<uint32_t>(14 + f.infoSize);
  bmp->assign(14, 0);
  (*bmp)[0] = 'B';
  (*bmp)[1] = 'M';
  memcpy(bmp->data() + 2, &total, 4);
  memcpy(bmp->data() + 10, &off, 4);
  const auto* p = static_cast<const uint8_t*>(dib);
  // Copies `body` bytes rather than `size`, as a clipboard block may be larger than the DIB in it.
  bmp->insert(bmp->end(), p, p + body);
  return true;
}

}  // namespace pfx
