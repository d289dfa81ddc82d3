// 16-bit icon libraries (a DOS stub and an NE header): icon and cursor groups of the NE
// resource table, their image counts and single images. Every function puts the position
// back.
#include <algorithm>
#include <climits>

#include "icon_internal.h"

using namespace iconcodec;

namespace {

constexpr int kGoOn = INT_MIN;
constexpr int kEnd = INT_MIN + 1;
// The largest alignment shift taken: lengths of 65535 units then stay below 2^31 bytes.
constexpr int kMaxShift = 15;

struct Library {
  DWORD start = 0;
  DWORD table = 0;  // position of the first type block
  int shift = 0;
};

// Finds the resource table: 1, 0 when the data is not an NE file with resources, -1.
int Locate(FileReader* file, Library* lib) {
  if (!file->GetPos(&lib->start)) return -1;
  const DWORD size = file->Size();
  if (size == 0xFFFFFFFF || size < lib->start || size - lib->start < 128) return 0;
  BYTE dos[64];
  int r = ReadBytes(file, dos, 64);
  if (r != 1) return r;
  if (dos[0] != 'M' || dos[1] != 'Z') return 0;
  const DWORD ne = lib->start + PfReadLE16(dos + 60);
  if (SeekTo(file, ne, 0) < 0) return -1;
  BYTE h[64];
  if ((r = ReadBytes(file, h, 64)) != 1) return r;
  if (h[0] != 'N' || h[1] != 'E' || PfReadLE16(h + 36) == 0) return 0;
  if (SeekTo(file, ne, PfReadLE16(h + 36)) < 0) return -1;
  BYTE s[2];
  if ((r = ReadBytes(file, s, 2)) != 1) return r;
  lib->shift = PfReadLE16(s);
  if (lib->shift > kMaxShift) return 0;
  return file->GetPos(&lib->table) ? 1 : -1;
}

inline bool IsType(int typeId, int type) {
  return (typeId & 0xFF00) == 0x8000 && (typeId & 0xFF) == type;
}

// Walks the type blocks from the table's start: block(type ID, entry count) before a block's
// entries and entry(type ID, 12-byte name entry) for each; the first answer other than kGoOn
// ends the walk. kEnd at the closing type ID, 0 for a short read, -1.
template <class BlockFn, class EntryFn>
int WalkTable(FileReader* file, const Library& lib, BlockFn&& block, EntryFn&& entry) {
  if (!file->SetPos(lib.table)) return -1;
  for (;;) {
    BYTE b[8];
    int r = ReadBytes(file, b, 2);
    if (r != 1) return r;
    const int typeId = PfReadLE16(b);
    if (typeId == 0) return kEnd;
    if ((r = ReadBytes(file, b + 2, 6)) != 1) return r;
    const int count = PfReadLE16(b + 2);
    if ((r = block(typeId, count)) != kGoOn) return r;
    for (int k = 0; k < count; ++k) {
      BYTE e[12];
      if ((r = ReadBytes(file, e, 12)) != 1) return r;
      if ((r = entry(typeId, e)) != kGoOn) return r;
    }
  }
}

inline int GroupType(int type) { return type == 12 ? 12 : 14; }

// Entry g of the group type: 1 with its 12 bytes, 0 when there is none, -1.
int FindGroup(FileReader* file, const Library& lib, int type, int g, BYTE (&found)[12]) {
  g = std::max(g, 0);
  int seen = 0;
  int r = WalkTable(
      file, lib, [](int, int) { return kGoOn; },
      [&](int typeId, const BYTE* e) {
        if (!IsType(typeId, type) || seen++ != g) return kGoOn;
        std::memcpy(found, e, 12);
        return 1;
      });
  return r == kEnd ? 0 : r;
}

// Reads the group header and its first entry at the entry's data: 1, 0 when it is not a
// group header, -1.
int ReadGroupHeader(FileReader* file, const Library& lib, const BYTE* entry, BYTE (&head)[20]) {
  if (SeekTo(file, lib.start, uint64_t(PfReadLE16(entry)) << lib.shift) < 0) return -1;
  int r = ReadBytes(file, head, 20);
  if (r != 1) return r;
  return PfReadLE16(head) == 0 && (PfReadLE16(head + 2) == 1 || PfReadLE16(head + 2) == 2) ? 1 : 0;
}

// The name entry of image m of group g: 1, 0 when there is none, -1.
int FindImage(FileReader* file, const Library& lib, int type, int g, int m, BYTE (&image)[12]) {
  BYTE group[12], head[20];
  int r = FindGroup(file, lib, type, g, group);
  if (r != 1) return r;
  if ((r = ReadGroupHeader(file, lib, group, head)) != 1) return r;
  m = std::clamp(m, 0, std::max(PfReadLE16(head + 4) - 1, 0));
  BYTE e[14];
  std::memcpy(e, head + 6, 14);
  for (int i = 0; i < m; ++i)
    if ((r = ReadBytes(file, e, 14)) != 1) return r;
  const int id = PfReadLE16(e + 12);
  const int imageType = type == 12 ? 1 : 3;
  int k = 0, j = 0;
  r = WalkTable(
      file, lib, [](int, int) { return kGoOn; },
      [&](int typeId, const BYTE* n) {
        if (!IsType(typeId, imageType)) return kGoOn;
        const bool low = (PfReadLE16(n + 6) & 0xFF) == (id & 0xFF);
        if ((low && j == id >> 8) || (id > 255 && id == k + 1)) {
          std::memcpy(image, n, 12);
          return 1;
        }
        j += low;
        ++k;
        return kGoOn;
      });
  return r == kEnd ? 0 : r;
}

// Reads image m of group g into a block starting at the image header: the image's byte size
// (the block is then the caller's), 0 or -1. Cursor images give their hot spot.
int ReadImage(FileReader* file, int type, int g, int m, IconFileParam* param, IconImage* icon) {
  Library lib;
  int r = Locate(file, &lib);
  BYTE entry[12];
  if (r == 1) r = FindImage(file, lib, type, g, m, entry);
  if (r != 1) return r;
  const bool cursor = type == 12;
  const int prefix = cursor ? 4 : 0;
  const int64_t size = (int64_t(PfReadLE16(entry + 2)) << lib.shift) - prefix;
  if (size < 40 || size > ICON_MAXIMAGEBYTES) return 0;
  if (SeekTo(file, lib.start, uint64_t(PfReadLE16(entry)) << lib.shift) < 0) return -1;
  BYTE hot[4] = {};
  if (cursor && (r = ReadBytes(file, hot, 4)) != 1) return r;
  Block block;
  if (!block.Alloc(size)) return -1;
  if ((r = ReadBytes(file, block.get(), DWORD(size))) != 1) return r;
  if (!SetCheckedImage(block.get(), size, icon)) return 0;
  FillParam(param, cursor ? ICONKIND_CURSOR : ICONKIND_ICON, PfReadLE16(hot), PfReadLE16(hot + 2));
  block.release();
  return int(size);
}

// Runs `read` with a reader over the file and puts the position back.
template <class Fn>
int Restoring(MemFile* file, Fn&& read) {
  DWORD start;
  if (file == nullptr) return 0;
  FileReader reader(file);
  if (!reader.GetPos(&start)) return -1;
  int r = read(&reader);
  reader.SetPos(start);
  return r;
}

}  // namespace

PF_EXTERN_C PF_API int ICL_GetResourceCount(MemFile* file, int type) try {
  return Restoring(file, [&](FileReader* in) {
    Library lib;
    int r = Locate(in, &lib);
    if (r != 1) return r;
    r = WalkTable(
        in, lib,
        [&](int typeId, int count) { return IsType(typeId, GroupType(type)) ? count : kGoOn; },
        [](int, const BYTE*) { return kGoOn; });
    return r == kEnd ? 0 : r;
  });
}
PF_BOUNDARY(-1)

PF_EXTERN_C PF_API int ICL_GetResImageCount(MemFile* file, int type, int group) try {
  return Restoring(file, [&](FileReader* in) {
    Library lib;
    BYTE entry[12], head[20];
    int r = Locate(in, &lib);
    if (r == 1) r = FindGroup(in, lib, GroupType(type), group, entry);
    if (r == 1) r = ReadGroupHeader(in, lib, entry, head);
    return r == 1 ? PfReadLE16(head + 4) : r;
  });
}
PF_BOUNDARY(-1)

PF_EXTERN_C PF_API int ICL_ReadResICO(HWND window, MemFile* file, int type, int group, int image,
                                      IconFileParam* param, IconImage* icon) try {
  if (icon == nullptr) return 0;
  Progress progress;
  if (!progress.Begin(window, PROGRESS_OP_READ)) return -1;
  int r = Restoring(file, [&](FileReader* in) {
    return ReadImage(in, GroupType(type), group, image, param, icon);
  });
  progress.End();
  return r;
}
PF_BOUNDARY(-1)

PF_EXTERN_C PF_API int ICL_ReadResDIB(HWND window, MemFile* file, int type, int group, int image,
                                      int colorFlags, DibResolution* resolution,
                                      IconFileParam* param, BITMAPINFOHEADER** colorHeader,
                                      BYTE** colorBits, BYTE** maskBits) try {
  if (colorHeader) *colorHeader = nullptr;
  if (colorBits) *colorBits = nullptr;
  if (maskBits) *maskBits = nullptr;
  if (!colorHeader || !colorBits || !maskBits) return 0;
  Progress progress;
  if (!progress.Begin(window, PROGRESS_OP_READ)) return -1;
  int r = Restoring(file, [&](FileReader* in) {
    IconImage icon{};
    int got = ReadImage(in, GroupType(type), group, image, param, &icon);
    if (got <= 0) return got;
    got = DecodeImage(icon, colorFlags, 0, resolution, colorHeader, colorBits, nullptr, maskBits);
    kqFree(icon.header);
    return got;
  });
  progress.End();
  return r;
}
PF_BOUNDARY(-1)
