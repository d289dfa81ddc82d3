// The exported album file functions: the format test, the header with its blocks and
// pictures, the layout, the item and extension records, single stored images with progress,
// the item count and one item's stored image. Every length found in a file is checked against
// the bytes left before anything is allocated.
#include <string.h>

#include <mutex>
#include <vector>

#include "album.h"
#include "uikit.h"

namespace {

constexpr BYTE kMagic[6] = {'A', 'L', 'B', 'H', 'D', 'R'};
const LPSTR kBuiltIn = reinterpret_cast<LPSTR>(-1);

bool Position(MemFile* file, DWORD* position) { return kqGetFilePosMem(file, position) == 1; }

// Seeks to a 64-bit position: false beyond 32 bits or when the seek fails.
bool SeekTo(MemFile* file, uint64_t position) {
  return position <= 0xFFFFFFFF && kqSetFilePosMem(file, static_cast<DWORD>(position)) == 1;
}

// 1 all read, 0 short, -1 failure (the memory file's convention).
int ReadExact(MemFile* file, void* buffer, DWORD count) {
  if (count == 0) return 1;
  DWORD read = 0;
  return kqReadFileMem(file, buffer, count, &read, nullptr);
}

// A write that is short or fails is a file error.
int WriteExact(MemFile* file, const void* buffer, uint64_t count) {
  if (count == 0) return 1;
  if (count > 0xFFFFFFFF) return -1;
  DWORD written = 0;
  return kqWriteFileMem(file, buffer, static_cast<DWORD>(count), &written, nullptr) == 1 ? 1 : -1;
}

// Reads (load) or skips `length` bytes into a new block: 1, 0 when the length does not fit in
// the bytes left or memory runs out, -1 on a file error. Texts get their terminator forced.
int ReadPart(MemFile* file, bool load, uint64_t length, bool text, void* out) {
  *static_cast<BYTE**>(out) = nullptr;
  if (length == 0) return 1;
  if (length > AlbumBytesLeft(file) || length > kAlbumMaxBlock) return 0;
  if (!load) {
    DWORD position = 0;
    if (!Position(file, &position)) return -1;
    return SeekTo(file, position + length) ? 1 : -1;
  }
  BYTE* block = nullptr;
  if (!kqAlloc(nullptr, static_cast<int>(length), &block)) return 0;
  int answer = ReadExact(file, block, static_cast<DWORD>(length));
  if (answer != 1) {
    kqFree(block);
    return answer;
  }
  if (text) block[length - 1] = 0;
  *static_cast<BYTE**>(out) = block;
  return 1;
}

// The format parameters of a picture or item image: the GIF colour laid behind transparent
// pixels when reading, the transparent index when writing.
const FileParam* PrepareParam(int type, FileParam* param, LONG behind, int transparentIndex) {
  if (type != IMGTYPE_GIF || !DIB_InitFileParam(type, param)) return nullptr;
  param->gif.transparentColor = behind;
  param->gif.transparentIndex = static_cast<SHORT>(transparentIndex);
  return param;
}

// Reads or skips one of the header's pictures, leaving the position at its end.
int ReadPicture(MemFile* file, bool load, DWORD p0, DWORD type, DWORD offset, DWORD size,
                COLORREF behind, DibImage* out) {
  if (size == 0) return 1;
  uint64_t start = static_cast<uint64_t>(p0) + offset;
  uint64_t end = start + size;
  DWORD high = 0;
  DWORD low = kqGetFileSizeMem(file, &high);
  if (low != 0xFFFFFFFF && end > (static_cast<uint64_t>(high) << 32 | low)) return 0;
  if (!SeekTo(file, start)) return -1;
  if (load) {
    FileParam param;
    const FileParam* p = PrepareParam(static_cast<int>(type), &param, behind, -1);
    int answer = DIB_ReadFile(nullptr, file, static_cast<int>(type), 0, 0, nullptr,
                              const_cast<FileParam*>(p), &out->header, &out->bits);
    if (answer < 1) return answer;
  }
  return SeekTo(file, end) ? 1 : -1;
}

// The byte count of a BMP file of the picture (0 without one).
uint64_t PlannedBmpSize(const DibImage& picture) {
  if (!picture.header) return 0;
  int count = 0, entry = 0;
  DIB_GetColorTable(picture.header, &count, &entry);
  int64_t rows = picture.header->biHeight < 0 ? -static_cast<int64_t>(picture.header->biHeight)
                                              : picture.header->biHeight;
  return static_cast<uint64_t>(DIB_GetLineLength(picture.header, 0)) * rows +
         static_cast<uint64_t>(count) * entry + 54;
}

uint64_t TextsOf(const OverviewItem& r) {
  uint64_t sum = uint64_t{r.userDataSize} + r.titleLength + r.pathLength + r.photographerLength +
                 r.placeLength + r.memoLength + r.linkLength;
  for (WORD length : r.keywordLengths) sum += length;
  if (r.extSize) sum += ITEMIMAGEEXT_SIZE + (r.ext ? r.ext->dataSize : 0);
  return sum;
}

DWORD MaskSize(const ItemAlphaBlock& alpha) {
  return alpha.alphaDib ? static_cast<DWORD>(DIB_GetAllocLength(alpha.alphaDib, 0)) : 0;
}

// Writes one picture at its planned offset and returns the difference of its real size.
int WritePicture(MemFile* file, DWORD p0, DWORD type, DWORD offset, DWORD* size,
                 const DibImage& picture, BYTE hasTransparent, BYTE index, int64_t* change) {
  *change = 0;
  if (*size == 0) return 1;
  if (!picture.header) return 0;
  uint64_t start = static_cast<uint64_t>(p0) + offset;
  if (!SeekTo(file, start)) return -1;
  FileParam param;
  const FileParam* p =
      PrepareParam(static_cast<int>(type), &param, -1, hasTransparent ? index : -1);
  if (DIB_WriteFile(nullptr, file, static_cast<int>(type), 0, nullptr, p, picture.header,
                    picture.bits) < 1)
    return -1;
  DWORD end = 0;
  if (!Position(file, &end) || end < start) return -1;
  *change = static_cast<int64_t>(end - start) - *size;
  *size = static_cast<DWORD>(end - start);
  return 1;
}

// Adds a change to a header offset: false when the result leaves 32 bits.
bool Move(DWORD* field, int64_t change) {
  int64_t moved = static_cast<int64_t>(*field) + change;
  if (moved < 0 || moved > 0xFFFFFFFF) return false;
  *field = static_cast<DWORD>(moved);
  return true;
}

// Reads an item's image extension (any of its forms) and its data block.
int ReadImageExt(MemFile* file, bool load, OverviewItem* r) {
  DWORD length = r->extSize;
  if (length == 0) return 1;
  if (length < ITEMIMAGEEXT_SIZE) return 0;  // lengths 1-15 were never a readable form
  ItemImageExt ext{};
  if (length <= 32) {
    BYTE raw[32];
    int answer = ReadExact(file, raw, length);
    if (answer != 1) return answer;
    ext.kind = raw[0] | raw[1] << 8 | raw[2] << 16 | static_cast<DWORD>(raw[3]) << 24;
    ext.hotX = static_cast<WORD>(raw[4] | raw[5] << 8);
    ext.hotY = static_cast<WORD>(raw[6] | raw[7] << 8);
    ext.dataSize = raw[8] | raw[9] << 8 | raw[10] << 16 | static_cast<DWORD>(raw[11]) << 24;
  } else {
    ext.kind = r->imageType;
    ext.dataSize = length;
  }
  r->extSize = ITEMIMAGEEXT_SIZE;
  if (!load) return ReadPart(file, false, ext.dataSize, false, &ext.data);
  if (!kqAlloc(nullptr, sizeof(ItemImageExt), &r->ext)) return 0;
  *r->ext = ext;
  return ReadPart(file, true, ext.dataSize, false, &r->ext->data);
}

// The variable parts of an item record after its 192 bytes.
int ReadItemParts(MemFile* file, bool load, DWORD folderLength, DWORD nameLength, OverviewItem* r) {
  int answer = ReadPart(file, load, r->userDataSize, false, &r->userData);
  if (answer == 1) answer = ReadPart(file, load, r->titleLength, true, &r->title);
  if (answer != 1) return answer;
  if (folderLength || nameLength) {
    // Folder and file name joined: the name overwrites the folder's terminator.
    DWORD nameAt = folderLength ? folderLength - 1 : 0;
    uint64_t joined = uint64_t{nameAt} + (nameLength ? nameLength : 1);
    uint64_t stored = uint64_t{folderLength} + nameLength;
    if (stored > AlbumBytesLeft(file) || stored > kAlbumMaxBlock) return 0;
    r->pathLength = static_cast<DWORD>(joined);
    r->nameOffset = nameAt;
    if (!load) return ReadPart(file, false, stored, false, &r->path);
    if (!kqAlloc(nullptr, static_cast<int>(joined), &r->path)) return 0;
    answer = ReadExact(file, r->path, folderLength);
    if (answer == 1) answer = ReadExact(file, r->path + nameAt, nameLength);
    if (answer != 1) return answer;
    r->path[joined - 1] = 0;
    r->name = r->path + nameAt;
    return 1;
  }
  if (r->pathLength ? r->nameOffset >= r->pathLength : r->nameOffset != 0) return 0;
  answer = ReadPart(file, load, r->pathLength, true, &r->path);
  if (answer != 1) return answer;
  if (r->path) r->name = r->path + r->nameOffset;
  answer = ReadPart(file, load, r->photographerLength, true, &r->photographer);
  if (answer == 1) answer = ReadPart(file, load, r->placeLength, true, &r->place);
  if (answer == 1) answer = ReadPart(file, load, r->memoLength, true, &r->memo);
  for (int k = 0; k < 5 && answer == 1; ++k)
    answer = ReadPart(file, load, r->keywordLengths[k], true, &r->keywords[k]);
  if (answer == 1) answer = ReadImageExt(file, load, r);
  if (answer == 1) answer = ReadPart(file, load, r->linkLength, true, &r->linkPath);
  return answer;
}

int WriteText(MemFile* file, const void* text, uint64_t length) {
  if (length == 0) return 1;
  return text ? WriteExact(file, text, length) : 0;
}

void SendProgress(HWND window, int op, int state, int current, int total) {
  ProgressState progress{state, current, total};
  SendMessageA(window, RegisterWindowMessageA("IPI_Progress"), op,
               reinterpret_cast<LPARAM>(&progress));
}

// Progress around one image call: one step per call (the counter's low 16 bits are the step).
template <typename Call>
int WithProgress(HWND window, int op, WORD steps, DWORD* counter, Call call) {
  if (!window || !counter) return call();
  int current = LOWORD(*counter);
  *counter += 1;
  if (current == 0) SendProgress(window, op, PROGRESS_BEGIN, 0, steps);
  int step = current + 1 < steps ? current + 1 : steps;
  int answer = call();
  if (answer < 1) step = steps;
  if (step < steps)
    SendProgress(window, op, PROGRESS_STEP, step, steps);
  else
    SendProgress(window, op, PROGRESS_END, step, steps);
  return answer;
}

// The stored-image places of an album already walked, so that reading every item's image
// reads the header's blocks and walks the records once. Keyed by the file, its size, the
// album's position and its header.
struct WalkedAlbum {
  MemFile* file = nullptr;
  DWORD fileSize = 0;
  DWORD start = 0;
  BYTE header[ALBUMFILEHEADER_SIZE] = {};
  // What the item images need of the header read without loading.
  DWORD itemCount = 0, itemImageType = 0, itemImageBase = 0;
  COLORREF cellColor = 0;
  std::vector<DWORD> offsets;
};

std::mutex& WalkLock() {
  static std::mutex lock;
  return lock;
}
WalkedAlbum& Walked() {
  static WalkedAlbum walked;
  return walked;
}

// Walks `count` item records from the file's position into `offsets`: 1, or the failing
// result. The records up to the first stored image are read with one call and walked in
// memory; only a walk that accepts every record there stands (a record accepted in the copy
// is accepted in the file, whose bytes left are at least as many). Anything else is walked
// again in the file itself, so damaged albums are judged as before.
int WalkOffsets(MemFile* file, DWORD p0, DWORD itemImageBase, DWORD count,
                std::vector<DWORD>* offsets) {
  DWORD here = 0;
  if (!Position(file, &here)) return -1;
  OverviewItem record{};
  const uint64_t end = uint64_t{p0} + itemImageBase;
  if (kqGetFileTypeMem(file) == MEMFILE_HANDLE && end > here && end - here <= kAlbumMaxBlock &&
      end - here <= AlbumBytesLeft(file)) {
    std::vector<BYTE> bytes(static_cast<size_t>(end - here));
    DWORD read = 0;
    if (kqReadFileMem(file, bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr) == 1) {
      BYTE* block = bytes.data();
      MemFile* copy = kqAllocFileMem(MEMFILE_BUFFER, &block, static_cast<DWORD>(bytes.size()));
      bool whole = copy != nullptr;
      for (DWORD k = 0; whole && k < count; ++k) {
        whole = kqImageOV_ReadItemHeader(copy, 0, &record) == 1;
        if (whole) offsets->push_back(record.storedOffset);
      }
      kqFreeFileMem(copy);
      if (whole) return 1;
      offsets->clear();
    }
    if (!SeekTo(file, here)) return -1;
  }
  for (DWORD k = 0; k < count; ++k) {
    int answer = kqImageOV_ReadItemHeader(file, 0, &record);
    if (answer < 1) return answer;
    offsets->push_back(record.storedOffset);
  }
  return 1;
}

// Where item n's stored image lies and how it is read.
struct ItemPlace {
  DWORD itemImageType = 0, itemImageBase = 0, offset = 0;
  COLORREF cellColor = 0;
};

// The place of item n's stored image for an album at p0 whose header bytes are `raw`: 1 with
// the header's item image fields and the offset, 0 when n is not an item index or the header
// is refused, -1 on a file error. The header's blocks are read (without loading) and the
// records walked only when the album is not the one walked last.
int LocateItemImage(MemFile* file, DWORD p0, const BYTE* raw, int n, ItemPlace* place) {
  DWORD fileSize = kqGetFileSizeMem(file, nullptr);
  std::lock_guard<std::mutex> guard(WalkLock());
  WalkedAlbum& w = Walked();
  if (w.file != file || w.fileSize != fileSize || w.start != p0 ||
      memcmp(w.header, raw, sizeof w.header) != 0) {
    w.file = nullptr;
    w.offsets.clear();
    AlbumFileHeader h{};
    int answer = 1;
    if (kqSetFilePosMem(file, p0) == 1) answer = kqImageOV_ReadFileHeader(file, 0, &h);
    if (answer > 0 && (n < 0 || static_cast<DWORD>(n) >= h.itemCount)) answer = 0;
    if (answer > 0) answer = WalkOffsets(file, p0, h.itemImageBase, h.itemCount, &w.offsets);
    if (answer < 1) {
      w.offsets.clear();
      return answer;
    }
    w.file = file;
    w.fileSize = fileSize;
    w.start = p0;
    memcpy(w.header, raw, sizeof w.header);
    w.itemCount = h.itemCount;
    w.itemImageType = h.itemImageType;
    w.itemImageBase = h.itemImageBase;
    w.cellColor = h.cellColor;
  }
  if (n < 0 || static_cast<DWORD>(n) >= w.itemCount) return 0;
  place->itemImageType = w.itemImageType;
  place->itemImageBase = w.itemImageBase;
  place->cellColor = w.cellColor;
  place->offset = w.offsets[static_cast<size_t>(n)];
  return 1;
}

}  // namespace

PF_EXTERN_C PF_API int kqImageOV_CheckFormat(MemFile* file) {
  DWORD p0 = 0;
  if (!file || !Position(file, &p0)) return -1;
  BYTE raw[8];
  int answer = ReadExact(file, raw, 8);
  kqSetFilePosMem(file, p0);
  if (answer != 1) {
    // Six bytes of magic with a short version are no album either.
    return answer;
  }
  if (memcmp(raw, kMagic, 6) != 0) return 0;
  WORD version = static_cast<WORD>(raw[6] | raw[7] << 8);
  return version ? version : ALBVER_ALF;
}

PF_EXTERN_C PF_API int kqImageOV_ReadFileHeader(MemFile* file, int load, AlbumFileHeader* h) {
  if (!file) return -1;
  if (!h) return 0;
  DWORD p0 = 0;
  if (!Position(file, &p0)) return -1;
  BYTE raw[ALBUMFILEHEADER_SIZE];
  int answer = ReadExact(file, raw, sizeof raw);
  if (answer != 1) return answer;
  if (memcmp(raw, kMagic, 6) != 0) return 0;
  DecodeAlbumHeader(raw, h);
  // Every record takes at least 44 bytes: a count beyond that cannot be real.
  if (h->itemCount > AlbumBytesLeft(file) / 44) return 0;
  bool loading = load != 0;
  bool builtIn = h->frameName == kBuiltIn;
  LPSTR frameName = nullptr;
  answer = ReadPart(file, loading, h->userDataSize, false, &h->userData);
  if (answer == 1) answer = ReadPart(file, loading, h->memoSize, false, &h->memo);
  if (answer == 1) answer = ReadPart(file, loading, h->backNameSize, true, &h->backName);
  if (answer == 1) answer = ReadPart(file, loading && !builtIn, h->frameNameSize, true, &frameName);
  if (!builtIn) h->frameName = frameName;
  if (answer == 1)
    answer = ReadPart(file, loading, uint64_t{h->colorTableCount} * 4, false, &h->colorTable);
  if (answer == 1) answer = ReadPart(file, loading, h->folderSize, true, &h->folder);
  if (answer == 1)
    answer = ReadPicture(file, loading, p0, h->picture1Type, h->picture1Offset, h->picture1Size,
                         h->backColor, &h->picture1);
  if (answer == 1)
    answer = ReadPicture(file, loading, p0, h->picture2Type, h->picture2Offset, h->picture2Size,
                         h->cellColor, &h->picture2);
  if (answer < 1) FreeAlbumHeader(h);
  return answer;
}

PF_EXTERN_C PF_API DWORD kqImageOV_GetFileSize(AlbumFileHeader* h) {
  if (!h) return 0;
  h->picture1Type = h->picture2Type = IMGTYPE_BITMAP;
  uint64_t blocks = uint64_t{h->userDataSize} + h->memoSize + h->backNameSize + h->frameNameSize +
                    uint64_t{h->colorTableCount} * 4 + h->folderSize;
  uint64_t picture1 = ALBUMFILEHEADER_SIZE + blocks;
  uint64_t size1 = PlannedBmpSize(h->picture1);
  uint64_t picture2 = picture1 + size1;
  uint64_t size2 = PlannedBmpSize(h->picture2);
  uint64_t records = picture2 + size2;
  uint64_t extensions = records;
  uint64_t images = 0;
  for (DWORD k = 0; h->items && k < h->itemCount; ++k)
    if (OverviewItem* item = h->items[k]) extensions += ALBUMITEMRECORD_SIZE + TextsOf(*item);
  uint64_t base = extensions;
  for (DWORD k = 0; h->items && k < h->itemCount; ++k)
    if (OverviewItem* item = h->items[k]) {
      item->alpha.storedSize = MaskSize(item->alpha);
      base += ALBUMITEMEXRECORD_SIZE + item->alpha.storedSize;
      images += item->storedSize;
    }
  // An album's offsets are 32 bits: a larger album is refused before anything is written.
  if (base + images > 0xFFFFFFFF) return 0;
  h->picture1Offset = static_cast<DWORD>(picture1);
  h->picture1Size = static_cast<DWORD>(size1);
  h->picture2Offset = static_cast<DWORD>(picture2);
  h->picture2Size = static_cast<DWORD>(size2);
  h->firstItemOffset = static_cast<DWORD>(records);
  h->firstExOffset = static_cast<DWORD>(extensions);
  h->itemImageBase = static_cast<DWORD>(base);
  return static_cast<DWORD>(base + images);
}

PF_EXTERN_C PF_API int kqImageOV_WriteFileHeader(MemFile* file, AlbumFileHeader* h) {
  if (!file) return -1;
  if (!h) return 0;
  DWORD p0 = 0;
  if (!Position(file, &p0)) return -1;
  memcpy(h->magic, kMagic, 6);
  if (h->emptySlots > h->itemCount) return 0;
  BYTE raw[ALBUMFILEHEADER_SIZE];
  EncodeWrittenHeader(*h, raw);
  int answer = WriteExact(file, raw, sizeof raw);
  if (answer == 1) answer = WriteText(file, h->userData, h->userDataSize);
  if (answer == 1) answer = WriteText(file, h->memo, h->memoSize);
  if (answer == 1) answer = WriteText(file, h->backName, h->backNameSize);
  if (answer == 1 && h->frameNameSize)
    answer = h->frameName == kBuiltIn ? 0 : WriteText(file, h->frameName, h->frameNameSize);
  if (answer == 1) answer = WriteText(file, h->colorTable, uint64_t{h->colorTableCount} * 4);
  if (answer == 1) answer = WriteText(file, h->folder, h->folderSize);
  if (answer != 1) return answer;
  const AlbumFileHeader before = *h;
  int64_t change = 0;
  answer = WritePicture(file, p0, h->picture1Type, h->picture1Offset, &h->picture1Size, h->picture1,
                        h->transparent[0], h->transparent[1], &change);
  if (answer != 1) return answer;
  if (!Move(&h->picture2Offset, change) || !Move(&h->itemImageBase, change) ||
      !Move(&h->firstItemOffset, change) || !Move(&h->firstExOffset, change))
    return 0;
  answer = WritePicture(file, p0, h->picture2Type, h->picture2Offset, &h->picture2Size, h->picture2,
                        h->transparent[2], h->transparent[3], &change);
  if (answer != 1) return answer;
  if (!Move(&h->itemImageBase, change) || !Move(&h->firstItemOffset, change) ||
      !Move(&h->firstExOffset, change))
    return 0;
  if (h->picture1Size != before.picture1Size || h->picture2Size != before.picture2Size ||
      h->picture2Offset != before.picture2Offset || h->itemImageBase != before.itemImageBase ||
      h->firstItemOffset != before.firstItemOffset || h->firstExOffset != before.firstExOffset) {
    DWORD end = 0;
    if (!Position(file, &end) || !SeekTo(file, p0)) return -1;
    EncodeWrittenHeader(*h, raw);
    answer = WriteExact(file, raw, sizeof raw);
    if (answer != 1) return answer;
    if (!SeekTo(file, end)) return -1;
  }
  return 1;
}

PF_EXTERN_C PF_API int kqImageOV_ReadItemHeader(MemFile* file, int load, OverviewItem* r) {
  if (!file) return -1;
  if (!r) return 0;
  ClearAlbumItemRecord(r);
  BYTE raw[ALBUMITEMRECORD_SIZE];
  int answer = ReadExact(file, raw, 4);
  if (answer != 1) return answer;
  DWORD size = raw[0] | raw[1] << 8 | raw[2] << 16 | static_cast<DWORD>(raw[3]) << 24;
  if (!IsAlbumRecordSize(size)) return 0;
  DWORD kept = size < ALBUMITEMRECORD_SIZE ? size : ALBUMITEMRECORD_SIZE;
  answer = ReadExact(file, raw + 4, kept - 4);
  BYTE* beyond = nullptr;
  if (answer == 1) answer = ReadPart(file, false, size - kept, false, &beyond);
  if (answer != 1) return answer;
  DWORD folderLength = 0, nameLength = 0;
  DecodeAlbumItemRecord(size, raw, r, &folderLength, &nameLength);
  answer = ReadItemParts(file, load != 0, folderLength, nameLength, r);
  if (answer < 1) FreeAlbumItemRecord(r);
  return answer;
}

PF_EXTERN_C PF_API int kqImageOV_WriteItemHeader(MemFile* file, const OverviewItem* r) {
  if (!file) return -1;
  if (!r) return 0;
  BYTE raw[ALBUMITEMRECORD_SIZE];
  EncodeAlbumItemRecord(*r, raw);
  int answer = WriteExact(file, raw, sizeof raw);
  if (answer == 1) answer = WriteText(file, r->userData, r->userDataSize);
  if (answer == 1) answer = WriteText(file, r->title, r->titleLength);
  if (answer == 1) answer = WriteText(file, r->path, r->pathLength);
  if (answer == 1) answer = WriteText(file, r->photographer, r->photographerLength);
  if (answer == 1) answer = WriteText(file, r->place, r->placeLength);
  if (answer == 1) answer = WriteText(file, r->memo, r->memoLength);
  for (int k = 0; k < 5 && answer == 1; ++k)
    answer = WriteText(file, r->keywords[k], r->keywordLengths[k]);
  if (answer == 1 && r->extSize) {
    if (!r->ext) return 0;
    BYTE ext[ITEMIMAGEEXT_SIZE] = {};
    const ItemImageExt& e = *r->ext;
    for (int b = 0; b < 4; ++b) {
      ext[b] = static_cast<BYTE>(e.kind >> (8 * b));
      ext[8 + b] = static_cast<BYTE>(e.dataSize >> (8 * b));
    }
    ext[4] = static_cast<BYTE>(e.hotX);
    ext[5] = static_cast<BYTE>(e.hotX >> 8);
    ext[6] = static_cast<BYTE>(e.hotY);
    ext[7] = static_cast<BYTE>(e.hotY >> 8);
    answer = WriteExact(file, ext, sizeof ext);
    if (answer == 1) answer = WriteText(file, e.data, e.dataSize);
  }
  if (answer == 1) answer = WriteText(file, r->linkPath, r->linkLength);
  return answer;
}

PF_EXTERN_C PF_API int kqImageOV_ReadItemHeaderEx(MemFile* file, int load, AlbumItemExRecord* r) {
  if (!file) return -1;
  if (!r) return 0;
  *r = AlbumItemExRecord{};
  BYTE raw[ALBUMITEMEXRECORD_SIZE];
  int answer = ReadExact(file, raw, 4);
  if (answer != 1) return answer;
  DWORD total = raw[0] | raw[1] << 8 | raw[2] << 16 | static_cast<DWORD>(raw[3]) << 24;
  if (total < 24) return 0;  // totals of 20 to 23 never made a readable record
  DWORD count = total < ALBUMITEMEXRECORD_SIZE ? total - 4 : 52;
  answer = ReadExact(file, raw + 4, count);
  if (answer != 1) return answer;
  DecodeAlbumExRecord(raw + 4, count, r);
  if (r->readParamCount > 3) r->readParamCount = 3;
  if (total < ALBUMITEMEXRECORD_SIZE) {
    r->alpha.storedSize = 0;  // older records carry no mask
  } else {
    BYTE* beyond = nullptr;
    if (r->recordSize > ALBUMITEMEXRECORD_SIZE)
      answer = ReadPart(file, false, r->recordSize - ALBUMITEMEXRECORD_SIZE, false, &beyond);
    if (answer == 1)
      answer = ReadPart(file, load != 0, r->alpha.storedSize, false, &r->alpha.alphaDib);
    if (answer == 1 && r->alpha.alphaDib &&
        !IsPackedDibOfSize(r->alpha.alphaDib, r->alpha.storedSize)) {
      kqFree(r->alpha.alphaDib);
      answer = 0;
    }
    if (answer != 1) {
      *r = AlbumItemExRecord{};
      return answer;
    }
  }
  r->recordSize = ALBUMITEMEXRECORD_SIZE;
  r->totalSize = ALBUMITEMEXRECORD_SIZE + r->alpha.storedSize;
  return 1;
}

PF_EXTERN_C PF_API int kqImageOV_WriteItemHeaderEx(MemFile* file, AlbumItemExRecord* r) {
  if (!file) return -1;
  if (!r) return 0;
  DWORD mask = MaskSize(r->alpha);
  r->totalSize = ALBUMITEMEXRECORD_SIZE + mask;
  r->recordSize = ALBUMITEMEXRECORD_SIZE;
  r->alpha.size = ITEMALPHABLOCK_SIZE;
  r->alpha.storedSize = mask;
  BYTE raw[ALBUMITEMEXRECORD_SIZE];
  EncodeAlbumExRecord(*r, raw);
  int answer = WriteExact(file, raw, sizeof raw);
  if (answer == 1) answer = WriteText(file, r->alpha.alphaDib, mask);
  return answer;
}

PF_EXTERN_C PF_API int kqImageOV_Read(HWND window, WORD steps, DWORD* counter, MemFile* file,
                                      int type, int flags, DWORD position,
                                      BITMAPINFOHEADER** header, BYTE** bits) {
  if (!file) return -1;
  return WithProgress(window, PROGRESS_OP_READ, steps, counter, [&] {
    if (!SeekTo(file, position)) return -1;
    return DIB_ReadFile(nullptr, file, type, 0, flags, nullptr, nullptr, header, bits);
  });
}

PF_EXTERN_C PF_API int kqImageOV_Write(HWND window, WORD steps, DWORD* counter, MemFile* file,
                                       int type, int bitCount, DWORD position,
                                       const BITMAPINFOHEADER* header, const BYTE* bits) {
  if (!file) return -1;
  return WithProgress(window, PROGRESS_OP_WRITE, steps, counter, [&] {
    if (!SeekTo(file, position)) return -1;
    return DIB_WriteFile(nullptr, file, type, bitCount, nullptr, nullptr, header, bits);
  });
}

PF_EXTERN_C PF_API int kqImageOV_GetItemCount(MemFile* file) {
  DWORD p0 = 0;
  if (!file || !Position(file, &p0)) return -1;
  int answer = kqImageOV_CheckFormat(file);
  AlbumFileHeader h{};
  if (answer > 0) answer = kqImageOV_ReadFileHeader(file, 0, &h);
  kqSetFilePosMem(file, p0);
  return answer > 0 ? static_cast<int>(h.itemCount) : answer;
}

PF_EXTERN_C PF_API int kqImageOV_ReadItemImage(HWND window, MemFile* file, int index, int flags,
                                               DibResolution* resolution, BITMAPINFOHEADER** header,
                                               BYTE** bits) {
  DWORD p0 = 0;
  if (!file || !Position(file, &p0)) return -1;
  // The header's bytes (a short file or another magic is no album), then its blocks and the
  // records as the format test and the header read would take them.
  BYTE raw[ALBUMFILEHEADER_SIZE];
  int answer = ReadExact(file, raw, sizeof raw);
  if (answer > 0 && memcmp(raw, kMagic, 6) != 0) answer = 0;
  ItemPlace place;
  if (answer > 0) answer = LocateItemImage(file, p0, raw, index, &place);
  if (answer > 0) {
    FileParam param;
    const FileParam* p =
        PrepareParam(static_cast<int>(place.itemImageType), &param, place.cellColor, -1);
    answer = SeekTo(file, uint64_t{p0} + place.itemImageBase + place.offset)
                 ? DIB_ReadFile(window, file, static_cast<int>(place.itemImageType), 0, flags,
                                resolution, const_cast<FileParam*>(p), header, bits)
                 : -1;
  }
  kqSetFilePosMem(file, p0);
  return answer;
}
