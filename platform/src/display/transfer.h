// What the clipboard and drag and drop exchange with other programs, in the forms the X
// selections carry: text as UTF-8, pictures as PNG or BMP files, files as text/uri-list, and
// the bounds every such input is held to. No X calls: the selection, the drops, the tests and
// the fuzz target share these.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/types.h"

namespace pfx {

constexpr size_t kMaxTransferBytes = size_t(64) << 20;  // one offer read or served
constexpr size_t kMaxTextBytes = size_t(16) << 20;      // text, after conversion
constexpr int kMaxImageSide = 16384;                    // pictures: width and height ...
constexpr int64_t kMaxImagePixels = int64_t(1) << 25;   // ... and pixels
constexpr size_t kMaxFiles = 4096;                      // names of one list
constexpr int kTransferTimeoutMs = 5000;                // a reply or one INCR step

// UTF-8 text to a CF_TEXT body (Shift-JIS, CR LF line ends, up to a zero). False when the
// bytes are not UTF-8, a character has no Shift-JIS form or the text is too long.
bool SjisFromUtf8(std::string_view utf8, std::string* sjis);
// A CF_TEXT body (Shift-JIS up to its first zero) to UTF-8 with LF line ends.
bool Utf8FromSjis(std::string_view sjis, std::string* utf8);

// A text/uri-list (lines, '#' comments) or an x-special/gnome-copied-files body (an action
// line first) to Linux paths: only file URIs of this machine (host empty, "localhost" or its
// name) become paths, percent-decoded, absolute, without zero bytes; at most kMaxFiles. False
// when none does.
bool PathsFromUriList(std::string_view list, std::vector<std::string>* paths);
// A CF_HDROP block of Linux paths (the suite's Shift-JIS paths, names without a Shift-JIS form
// as their aliases) with the drop point `pt`; null when no path converts.
HGLOBAL DropFilesFromPaths(const std::vector<std::string>& paths, POINT pt);

// A packed DIB (a 40-byte header, 24 bits, bottom-up) from PNG or BMP file bytes, decoded
// within the picture bounds (PNG transparency over white). False for anything else.
bool DibFromPng(std::string_view png, std::vector<uint8_t>* dib);
bool DibFromBmp(std::string_view bmp, std::vector<uint8_t>* dib);
// A packed DIB of any form the GDI draws to PNG (RGB) or BMP file bytes.
bool PngFromDib(const void* dib, size_t size, std::vector<uint8_t>* png);
bool BmpFromDib(const void* dib, size_t size, std::vector<uint8_t>* bmp);

}  // namespace pfx
