// links: picwindow platform
// Extraction names from item names a picture chose: whatever the names, each extraction name
// is a bare file name (no separator outside a double-byte character, not "." or "..", at most
// 255 UTF-8 bytes) that differs without regard to case from every name before it.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

#include "picwindow_stego.h"
#include "uikit.h"

namespace {

void Check(bool ok, const char* what) {
  if (!ok) {
    fprintf(stderr, "stego_names_fuzz: %s\n", what);
    abort();
  }
}

std::string Folded(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = char(c + 32);
  return s;
}

bool Bare(const char* name) {
  if (!*name || strcmp(name, ".") == 0 || strcmp(name, "..") == 0) return false;
  for (const char* p = name; *p; p = CharNextA(p))
    if (*p == '\\' || *p == '/' || *p == ':' || (unsigned char)*p < 0x20) return false;
  WCHAR wide[512];
  const int n = MultiByteToWideChar(932, 0, name, -1, wide, 512);
  char utf8[2048];
  return n > 0 &&
         WideCharToMultiByte(CP_UTF8, 0, wide, n, utf8, sizeof utf8, nullptr, nullptr) <= 256;
}

}  // namespace

// Items: each byte 0x00 ends a name; the byte after it picks the item's type.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  static const DWORD kTypes[] = {STEGO_ITEM_FILE, STEGO_ITEM_TEXT, STEGO_ITEM_SHORTCUT,
                                 STEGO_ITEM_MAIL, IMGTYPE_JPEG,    0x7777};
  StegoFileHeader list{};
  size_t at = 0;
  while (at < size && list.count < 64) {
    const size_t end = std::find(data + at, data + size, 0) - data;
    StegoFileInfo info{};
    info.type = end + 1 < size ? kTypes[data[end + 1] % 6] : STEGO_ITEM_FILE;
    if (end > at && kqAlloc(nullptr, int(end - at + 1), &info.name))
      memcpy(info.name, data + at, end - at);
    kqStego_AddFileInfo1(-1, &info, &list);
    at = end + 2;
  }
  std::set<std::string> given;
  for (int i = 0; i < list.count; ++i) {
    LPSTR name = nullptr;
    Check(kqStego_GetFileName(i, &list, nullptr, &name) == 1 && name, "named");
    Check(Bare(name), "bare");
    Check(given.insert(Folded(name)).second, "unique");
    kqFree(name);
  }
  kqStego_FreeFileHeader(&list);
  return 0;
}
