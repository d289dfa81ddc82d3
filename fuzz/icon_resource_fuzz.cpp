// links: platform
// Treats the input as an icon picture as an RT_ICON resource (or an .ico file) holds it
// (header with doubled height, colour table, colour bits, AND mask): making icons of it at its
// own size, stretched and at the system size, drawing them and reading them back must stay
// within the bytes given. The same bytes as an icon directory (RT_GROUP_ICON) are searched for
// the best entry, with as many bytes as its count says (the call has no size of its own).
#include <cstdint>
#include <cstring>
#include <vector>

#include <windows.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (data == nullptr) return 0;
  // An exact-size copy, so that a read past the end is caught.
  std::vector<BYTE> bytes(data, data + size);
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP target = CreateBitmap(64, 64, 1, 32, nullptr);
  HGDIOBJ old = SelectObject(dc, target);
  const int sizes[][2] = {{0, 0}, {16, 16}, {48, 20}};
  for (const auto& s : sizes) {
    HICON icon =
        CreateIconFromResourceEx(bytes.data(), DWORD(size), TRUE, 0x00030000, s[0], s[1], 0);
    if (icon == nullptr) continue;
    DrawIconEx(dc, 0, 0, icon, 0, 0, 0, nullptr, DI_NORMAL);
    ICONINFO ii;
    if (GetIconInfo(icon, &ii)) {
      if (ii.hbmMask) DeleteObject(ii.hbmMask);
      if (ii.hbmColor) DeleteObject(ii.hbmColor);
    }
    DestroyIcon(icon);
  }
  if (HICON icon = CreateIconFromResource(bytes.data(), DWORD(size), TRUE, 0x00030000))
    DestroyIcon(icon);
  SelectObject(dc, old);
  DeleteObject(target);
  DeleteDC(dc);

  if (size >= 6) {
    size_t reach = 6 + size_t(data[4] | data[5] << 8) * 14;
    std::vector<BYTE> dir(data, data + size);
    if (dir.size() < reach) dir.resize(reach, 0);
    LookupIconIdFromDirectoryEx(dir.data(), TRUE, 32, 32, 0);
    LookupIconIdFromDirectoryEx(dir.data(), TRUE, 16, 16, LR_MONOCHROME);
  }
  return 0;
}
