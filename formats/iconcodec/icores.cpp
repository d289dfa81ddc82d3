// Icons, cursors and bitmaps in program resources: the n-th resource of a type, icon and
// cursor groups, their images and bitmap resources.
#include <cstdlib>
#include <cstring>

#include "icon_internal.h"

namespace iconcodec {

// Only a text name is a strdup copy; a numeric one is an integer held in a pointer and must not
// reach free.
ResourceName::~ResourceName() {
  if (text) std::free(const_cast<char*>(name));
}

// The callback ends the enumeration by returning FALSE, which makes EnumResourceNamesA itself
// report failure, so the result comes from search.found instead.
int GetResourceNameByIndex(HMODULE module, LPCSTR type, int n, ResourceName* out) {
  struct Search {
    int left;
    ResourceName* out;
    bool found;
  } search{n < 0 ? 0 : n, out, false};
  EnumResourceNamesA(
      module, type,
      [](HMODULE, LPCSTR, LPSTR name, LONG_PTR param) -> BOOL {
        auto* s = reinterpret_cast<Search*>(param);
        // Counts down the names to skip: with n = 2 the calls see 2, 1 and 0, and the third name
        // is taken.
        if (s->left-- > 0) return TRUE;
        if (IS_INTRESOURCE(name)) {
          s->out->name = name;
        } else {
          // The enumeration's string is valid only during the callback, so a text name has to be
          // copied to outlive it.
          s->out->name = strdup(name);
          s->out->text = s->out->name != nullptr;
          if (!s->out->text) return FALSE;
        }
        s->found = true;
        return FALSE;
      },
      reinterpret_cast<LONG_PTR>(&search));
  return search.found ? 1 : 0;
}

// On success *data points into the module's own memory: it is not freed and holds only while the
// module stays loaded. On failure neither output is written.
int LockedResource(HMODULE module, LPCSTR name, LPCSTR type, const BYTE** data, DWORD* size) {
  HRSRC found = FindResourceA(module, name, type);
  HGLOBAL loaded = found ? LoadResource(module, found) : nullptr;
  const void* p = loaded ? LockResource(loaded) : nullptr;
  if (p == nullptr) return -1;
  *data = static_cast<const BYTE*>(p);
  *size = SizeofResource(module, found);
  return 1;
}

int ResourceByIndex(HMODULE module, int type, int n, const BYTE** data, DWORD* size) {
  ResourceName name;
  // The Win32 resource calls take a null module as the running program itself, so it is refused
  // here.
  if (module == nullptr || !GetResourceNameByIndex(module, MAKEINTRESOURCEA(type), n, &name))
    return 0;
  return LockedResource(module, name.name, MAKEINTRESOURCEA(type), data, size);
}

}  // namespace iconcodec

using namespace iconcodec;

namespace {

// Group g of the group type: 1 with its bytes (header checked, at least the header long), 0
// when there is no such group or it is not a group, -1 when it cannot be found or locked.
int FindGroup(HMODULE module, int groupType, int g, const BYTE** data, DWORD* size) {
  int r = ResourceByIndex(module, groupType, g, data, size);
  if (r != 1) return r;
  const BYTE* p = *data;
  // The size test comes first because the two words after it are read from those 6 bytes.
  return *size >= 6 && PfReadLE16(p) == 0 && (PfReadLE16(p + 2) == 1 || PfReadLE16(p + 2) == 2) ? 1
                                                                                                : 0;
}

// Image m of group g copied into a new checked record: the block's size, 0 or -1. Cursors
// give their hot spot from the 4 bytes in front of the image.
int ReadGroupImage(HMODULE module, int groupType, int g, int m, IconFileParam* param,
                   IconImage* icon) {
  const BYTE* group;
  DWORD groupSize;
  int r = FindGroup(module, groupType, g, &group, &groupSize);
  if (r != 1) return r;
  // Entries are 14 bytes after a 6-byte header, so m = 2 needs 48 bytes. A negative m is refused,
  // whereas a negative g selects the first group.
  if (m < 0 || m >= PfReadLE16(group + 4) || 6 + 14 * (int64_t(m) + 1) > groupSize) return 0;
  // The last word of an entry is the ID of the image's own resource; for m = 1 it lies at offset
  // 32.
  const int id = PfReadLE16(group + 6 + 14 * m + 12);
  const bool cursor = groupType == 12;
  const BYTE* data;
  DWORD size;
  r = LockedResource(module, MAKEINTRESOURCEA(id), MAKEINTRESOURCEA(cursor ? 1 : 3), &data, &size);
  if (r != 1) return r;
  const int prefix = cursor ? 4 : 0;
  // Guarantees a whole 40-byte header and keeps the unsigned size - prefix below from wrapping; a
  // cursor needs at least 44 bytes.
  if (size < DWORD(prefix + 40)) return 0;
  Block block;
  if (!block.Alloc(int64_t(size) - prefix)) return -1;
  std::memcpy(block.get(), data + prefix, size - prefix);
  if (!SetCheckedImage(block.get(), size - prefix, icon)) return 0;
  FillParam(param, PfReadLE16(group + 2), cursor ? PfReadLE16(data) : 0,
            cursor ? PfReadLE16(data + 2) : 0);
  // The record's pointers lie in this block, so ownership passes to the caller; on the earlier
  // returns Block frees it.
  block.release();
  return int(size) - prefix;
}

}  // namespace

PF_EXTERN_C PF_API int ICO_GetResourceCount(HMODULE module, int type) try {
  int count = 0;
  // The callback never stops the enumeration, so FALSE means that the type has no resources or the
  // call failed; both give -1.
  const BOOL ok = EnumResourceNamesA(
      module, MAKEINTRESOURCEA(type),
      [](HMODULE, LPCSTR, LPSTR, LONG_PTR param) -> BOOL {
        ++*reinterpret_cast<int*>(param);
        return TRUE;
      },
      reinterpret_cast<LONG_PTR>(&count));
  return ok ? count : -1;
}
PF_BOUNDARY(-1)

PF_EXTERN_C PF_API int ICO_GetResImageCount(HMODULE module, int groupType, int group) try {
  const BYTE* data;
  DWORD size;
  int r = FindGroup(module, groupType, group, &data, &size);
  return r == 1 ? PfReadLE16(data + 4) : r;
}
PF_BOUNDARY(-1)

PF_EXTERN_C PF_API int ICO_ReadResDIB(HWND window, HMODULE module, int groupType, int group,
                                      int image, int colorFlags, int maskFlags,
                                      DibResolution* resolution, IconFileParam* param,
                                      BITMAPINFOHEADER** colorHeader, BYTE** colorBits,
                                      BITMAPINFOHEADER** maskHeader, BYTE** maskBits) try {
  // This return and the next one come before the outputs are cleared, so they leave them as the
  // caller set them.
  if (groupType != 12 && groupType != 14) return 0;
  Progress progress;
  if (!progress.Begin(window, PROGRESS_OP_READ)) return -1;
  if (colorHeader) *colorHeader = nullptr;
  if (colorBits) *colorBits = nullptr;
  if (maskHeader) *maskHeader = nullptr;
  if (maskBits) *maskBits = nullptr;
  int r = 0;
  IconImage icon{};
  // r stays 0 when an output pointer is null; otherwise it holds the raw size or error, and
  // decoding replaces a size with the bit count.
  if (colorHeader && colorBits && maskHeader && maskBits &&
      (r = ReadGroupImage(module, groupType, group, image, param, &icon)) > 0) {
    r = DecodeImage(icon, colorFlags, maskFlags, resolution, colorHeader, colorBits, maskHeader,
                    maskBits);
    // The raw record is only an intermediate, freed whether or not decoding succeeded; its other
    // pointers lie in the same block.
    kqFree(icon.header);
  }
  progress.End();
  return r;
}
PF_BOUNDARY(-1)

PF_EXTERN_C PF_API int ICO_ReadResICO(HWND window, HMODULE module, int groupType, int group,
                                      int image, IconImage* icon) try {
  if (groupType != 12 && groupType != 14) return 0;
  Progress progress;
  if (!progress.Begin(window, PROGRESS_OP_READ)) return -1;
  int r = icon ? ReadGroupImage(module, groupType, group, image, nullptr, icon) : 0;
  progress.End();
  return r;
}
PF_BOUNDARY(-1)

PF_EXTERN_C PF_API int RES_GetImageCount(HMODULE module) { return ICO_GetResourceCount(module, 2); }

PF_EXTERN_C PF_API int RES_ReadDIB(HWND window, HMODULE module, int index, int flags,
                                   DibResolution* resolution, const ResourceSizeFilter* filter,
                                   BITMAPINFOHEADER** header, BYTE** bits) try {
  Progress progress;
  if (!progress.Begin(window, PROGRESS_OP_READ)) return -1;
  if (header) *header = nullptr;
  if (bits) *bits = nullptr;
  // A lambda, so that every early return still passes through progress.End() below.
  auto read = [&]() -> int {
    const BYTE* data;
    DWORD size;
    int r = header && bits ? ResourceByIndex(module, 2, index, &data, &size) : 0;
    if (r != 1) return r;
    // 12 bytes is the smallest bitmap header; its leading size field must also fit the resource
    // before the header is used.
    if (size < 12 || PfReadLE32(data) < 12 || PfReadLE32(data) > size) return 0;
    auto* bh = reinterpret_cast<const BITMAPINFOHEADER*>(data);
    BITMAPINFOHEADER t;
    int count = 0, entry = 0;
    if (!DIB_GetHeader(bh, &t) || t.biWidth < 1 || t.biHeight < 1) return 0;
    DIB_GetColorTable(bh, &count, &entry);
    const int64_t table = int64_t(count) * entry;
    const int64_t rows = int64_t(DIB_GetLineLength(bh, 0)) * t.biHeight;
    // Header, table and rows must all lie in the resource: 40 bytes, 16 entries of 4 and 32 rows
    // of 16 need 616.
    if (rows == 0 || PfReadLE32(data) + table + rows > size) return 0;
    if (filter && filter->flags) {
      const int h = t.biHeight, tol = filter->tolerance;
      // Inclusive on both sides: tolerance 2 around 16 accepts heights 14 to 18. One matching flag
      // is enough, and a miss returns 0 like an absent bitmap.
      auto near = [&](int target) { return h >= target - tol && h <= target + tol; };
      if (!((filter->flags & 1 && near(16)) || (filter->flags & 2 && near(24)) ||
            (filter->flags & 4 && near(filter->height))))
        return 0;
    }
    // The 12-byte header has no resolution fields. This runs before the compression test, so a
    // refused bitmap may still have set the resolution.
    if (PfReadLE32(data) >= 40) FillResolution(bh, resolution);
    if (t.biCompression != 0) return 0;
    BITMAPINFOHEADER* oh;
    BYTE* ob;
    // The new image stays in locals until conversion succeeds, so the caller's outputs remain null
    // on failure.
    if (!DIB_Alloc(&t, flags, &oh, &ob)) return -1;
    if (DIB_ConvertBuff(bh, data + PfReadLE32(data) + table, oh, ob) <= 0) {
      DIB_Free(oh, ob);
      return 0;
    }
    *header = oh;
    *bits = ob;
    return t.biBitCount;
  };
  int r = read();
  progress.End();
  return r;
}
PF_BOUNDARY(-1)
