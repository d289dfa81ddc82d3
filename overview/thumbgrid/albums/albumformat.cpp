// The album file's records as bytes: header, item record (every older size) and extension
// record, read and written field by field, little-endian.
#include <stddef.h>
#include <string.h>

#include "album.h"
#include "platform/byteorder.h"
#include "uikit.h"

namespace {

// Reading a stored value as signed keeps negatives: bytes FF FF FF FF give -1 here, and FF FF give
// -1 from I16 instead of 65535.
INT I32(const BYTE* p) { return static_cast<INT>(PfReadLE32(p)); }  // a signed field
SHORT I16(const BYTE* p) { return static_cast<SHORT>(PfReadLE16(p)); }

// Low byte first whatever the machine's own order: 0x12345678 is stored as 78 56 34 12. A signed
// argument converts to DWORD bit for bit, so I32 gets it back unchanged.
void Put32(BYTE* p, DWORD v) {
  p[0] = static_cast<BYTE>(v);
  p[1] = static_cast<BYTE>(v >> 8);
  p[2] = static_cast<BYTE>(v >> 16);
  p[3] = static_cast<BYTE>(v >> 24);
}
void Put16(BYTE* p, WORD v) {
  p[0] = static_cast<BYTE>(v);
  p[1] = static_cast<BYTE>(v >> 8);
}

FILETIME Time(const BYTE* p) { return FILETIME{PfReadLE32(p), PfReadLE32(p + 4)}; }
void PutTime(BYTE* p, const FILETIME& t) {
  Put32(p, t.dwLowDateTime);
  Put32(p + 4, t.dwHighDateTime);
}

// Takes 52 bytes: four of attributes, three 8-byte times and six more 32-bit fields. In the item
// record they fill offsets 116 to 167, right up to extSize at 168.
void DecodeFileInfo(const BYTE* p, BY_HANDLE_FILE_INFORMATION* f) {
  f->dwFileAttributes = PfReadLE32(p);
  f->ftCreationTime = Time(p + 4);
  f->ftLastAccessTime = Time(p + 12);
  f->ftLastWriteTime = Time(p + 20);
  f->dwVolumeSerialNumber = PfReadLE32(p + 28);
  f->nFileSizeHigh = PfReadLE32(p + 32);
  f->nFileSizeLow = PfReadLE32(p + 36);
  f->nNumberOfLinks = PfReadLE32(p + 40);
  f->nFileIndexHigh = PfReadLE32(p + 44);
  f->nFileIndexLow = PfReadLE32(p + 48);
}

// Must mirror DecodeFileInfo offset for offset; moving a field in one alone breaks the round trip.
void EncodeFileInfo(const BY_HANDLE_FILE_INFORMATION& f, BYTE* p) {
  Put32(p, f.dwFileAttributes);
  PutTime(p + 4, f.ftCreationTime);
  PutTime(p + 12, f.ftLastAccessTime);
  PutTime(p + 20, f.ftLastWriteTime);
  Put32(p + 28, f.dwVolumeSerialNumber);
  Put32(p + 32, f.nFileSizeHigh);
  Put32(p + 36, f.nFileSizeLow);
  Put32(p + 40, f.nNumberOfLinks);
  Put32(p + 44, f.nFileIndexHigh);
  Put32(p + 48, f.nFileIndexLow);
}

void DecodeRect(const BYTE* p, RECT* r) { *r = RECT{I32(p), I32(p + 4), I32(p + 8), I32(p + 12)}; }
void EncodeRect(const RECT& r, BYTE* p) {
  Put32(p, r.left);
  Put32(p + 4, r.top);
  Put32(p + 8, r.right);
  Put32(p + 12, r.bottom);
}

// The record fields of the 192-byte form from a full 192-byte image of it.
void DecodeFull(const BYTE* p, OverviewItem* r) {
  // The tag becomes the current size whatever size was read, because EncodeAlbumItemRecord writes
  // the tag as it stands and always produces the full form.
  r->tag = ALBUMITEMRECORD_SIZE;
  r->userDataSize = PfReadLE32(p + 4);
  r->titleLength = PfReadLE32(p + 12);
  r->pathLength = PfReadLE32(p + 20);
  r->nameOffset = PfReadLE32(p + 28);
  r->imageType = PfReadLE16(p + 36);
  r->containerType = PfReadLE16(p + 38);
  r->imageIndex = PfReadLE16(p + 40);
  r->thumbBits = PfReadLE16(p + 42);
  r->storedOffset = PfReadLE32(p + 44);
  r->storedSize = PfReadLE32(p + 48);
  r->imageWidth = I32(p + 52);
  r->imageHeight = I32(p + 56);
  r->photographerLength = PfReadLE16(p + 60);
  r->placeLength = PfReadLE16(p + 62);
  r->memoLength = PfReadLE16(p + 64);
  // Five words at offsets 66 to 74. Bytes 76 to 107 are not read, and the encoder leaves them
  // zero.
  for (int k = 0; k < 5; ++k) r->keywordLengths[k] = PfReadLE16(p + 66 + 2 * k);
  r->shotYear = PfReadLE16(p + 108);
  r->shotMonth = p[110];
  r->shotDay = p[111];
  r->shotHour = p[112];
  r->shotMinute = p[113];
  r->shotSecond = p[114];
  r->shotHundredths = p[115];
  DecodeFileInfo(p + 116, &r->fileInfo);
  r->extSize = PfReadLE32(p + 168);
  r->linkLength = PfReadLE32(p + 176);
  r->filter = I32(p + 184);
  r->rotation = I16(p + 188);
  r->flip = I16(p + 190);
}

}  // namespace

// Reads up to byte 275 of `p`, so the buffer must hold a whole header. The values come out as
// stored, with magic and version left for the caller to judge. The header is reset first without
// freeing anything, so one that owns memory has to go through FreeAlbumHeader before it is decoded
// into again.
void DecodeAlbumHeader(const BYTE* p, AlbumFileHeader* h) {
  *h = AlbumFileHeader{};
  memcpy(h->magic, p, 6);
  h->version = PfReadLE16(p + 6);
  h->picture1Type = PfReadLE32(p + 8);
  h->picture2Type = PfReadLE32(p + 12);
  h->picture1Offset = PfReadLE32(p + 16);
  h->picture1Size = PfReadLE32(p + 20);
  h->picture2Offset = PfReadLE32(p + 24);
  h->picture2Size = PfReadLE32(p + 28);
  h->itemImageBase = PfReadLE32(p + 32);
  h->emptySlots = PfReadLE32(p + 36);
  h->itemImageType = PfReadLE32(p + 40);
  h->style = PfReadLE32(p + 44);
  h->viewFlags = PfReadLE32(p + 48);
  h->userDataSize = PfReadLE32(p + 52);
  h->memoSize = PfReadLE32(p + 60);
  h->backNameSize = PfReadLE32(p + 68);
  DecodeRect(p + 76, &h->margins);
  h->itemCount = PfReadLE32(p + 92);
  h->frameNameSize = PfReadLE32(p + 100);
  // Only the marker -1 is taken from this slot; any other stored value is ignored and the pointer
  // keeps its initial value. The marker is not memory and must not be followed or freed.
  if (I32(p + 104) == -1) h->frameName = reinterpret_cast<LPSTR>(-1);
  h->layoutKind = PfReadLE32(p + 108);
  h->thumbWidth = I32(p + 112);
  h->thumbHeight = I32(p + 116);
  h->frameWidth = I32(p + 120);
  h->frameHeight = I32(p + 124);
  DecodeRect(p + 128, &h->frameImageRect);
  h->gapX = I32(p + 144);
  h->gapY = I32(p + 148);
  h->pictureSourceX = I32(p + 152);
  h->pictureSourceY = I32(p + 156);
  h->cellsPerLineRow = I32(p + 160);
  h->cellsPerLineCol = I32(p + 164);
  h->focusItem = I32(p + 168);
  h->colorTableCount = PfReadLE32(p + 172);
  h->imageAreaColor = PfReadLE32(p + 180);
  h->cellColor = PfReadLE32(p + 184);
  h->backColor = PfReadLE32(p + 188);
  h->attachedColor = PfReadLE32(p + 192);
  h->selFrameColor = PfReadLE32(p + 196);
  h->selFrameWidth = PfReadLE32(p + 200);
  h->designExtra = I32(p + 220);
  h->driveCount = PfReadLE16(p + 224);
  memcpy(h->driveTypes, p + 226, 26);
  h->optionFlags = PfReadLE16(p + 252);
  h->folderSize = PfReadLE16(p + 254);
  h->filter = PfReadLE32(p + 260);
  h->firstItemOffset = PfReadLE32(p + 264);
  h->firstExOffset = PfReadLE32(p + 268);
  memcpy(h->transparent, p + 272, 4);
}

// Zeroing first gives the bytes no field covers, such as 56 to 59, a fixed value, so equal headers
// give equal bytes. The offsets must stay in step with DecodeAlbumHeader.
void EncodeAlbumHeader(const AlbumFileHeader& h, BYTE* p) {
  memset(p, 0, ALBUMFILEHEADER_SIZE);
  memcpy(p, h.magic, 6);
  Put16(p + 6, h.version);
  Put32(p + 8, h.picture1Type);
  Put32(p + 12, h.picture2Type);
  Put32(p + 16, h.picture1Offset);
  Put32(p + 20, h.picture1Size);
  Put32(p + 24, h.picture2Offset);
  Put32(p + 28, h.picture2Size);
  Put32(p + 32, h.itemImageBase);
  Put32(p + 36, h.emptySlots);
  Put32(p + 40, h.itemImageType);
  Put32(p + 44, h.style);
  Put32(p + 48, h.viewFlags);
  Put32(p + 52, h.userDataSize);
  Put32(p + 60, h.memoSize);
  Put32(p + 68, h.backNameSize);
  EncodeRect(h.margins, p + 76);
  Put32(p + 92, h.itemCount);
  Put32(p + 100, h.frameNameSize);
  // A real pointer leaves zero here, since an address means nothing in a file; only the marker is
  // carried over.
  if (h.frameName == reinterpret_cast<LPSTR>(-1)) Put32(p + 104, 0xFFFFFFFF);
  Put32(p + 108, h.layoutKind);
  Put32(p + 112, h.thumbWidth);
  Put32(p + 116, h.thumbHeight);
  Put32(p + 120, h.frameWidth);
  Put32(p + 124, h.frameHeight);
  EncodeRect(h.frameImageRect, p + 128);
  Put32(p + 144, h.gapX);
  Put32(p + 148, h.gapY);
  Put32(p + 152, h.pictureSourceX);
  Put32(p + 156, h.pictureSourceY);
  Put32(p + 160, h.cellsPerLineRow);
  Put32(p + 164, h.cellsPerLineCol);
  Put32(p + 168, h.focusItem);
  Put32(p + 172, h.colorTableCount);
  Put32(p + 180, h.imageAreaColor);
  Put32(p + 184, h.cellColor);
  Put32(p + 188, h.backColor);
  Put32(p + 192, h.attachedColor);
  Put32(p + 196, h.selFrameColor);
  Put32(p + 200, h.selFrameWidth);
  Put32(p + 220, h.designExtra);
  Put16(p + 224, h.driveCount);
  memcpy(p + 226, h.driveTypes, 26);
  Put16(p + 252, h.optionFlags);
  Put16(p + 254, h.folderSize);
  Put32(p + 260, h.filter);
  Put32(p + 264, h.firstItemOffset);
  Put32(p + 268, h.firstExOffset);
  memcpy(p + 272, h.transparent, 4);
}

// Empty slots are left out of the stored count: 10 items with 3 empty slots are written as 7 and
// 0. The change is made on a copy, so the header in use keeps its slots. The copy shares the
// original's pointers and must not be freed.
void EncodeWrittenHeader(const AlbumFileHeader& header, BYTE* raw) {
  AlbumFileHeader copy = header;
  copy.itemCount -= copy.emptySlots;
  copy.emptySlots = 0;
  EncodeAlbumHeader(copy, raw);
}

// Any size from the full form up is accepted, since DecodeAlbumItemRecord reads only the leading
// part of a longer record. Below that only the listed sizes pass: 188 does, 190 does not.
bool IsAlbumRecordSize(DWORD size) {
  switch (size) {
    case 44:
    case 52:
    case 60:
    case 112:
    case 168:
    case 176:
    case 184:
    case 188:
      return true;
    default:
      return size >= ALBUMITEMRECORD_SIZE;
  }
}

// Rearranges each older layout into one full-size image, so that DecodeFull alone knows the
// fields. `raw` starts with the four tag bytes, which are skipped, and must hold `size` bytes or
// the full form, whichever is less. The size should have passed IsAlbumRecordSize first. The two
// lengths are set only for sizes 44 and 52, which store folder and name separately.
void DecodeAlbumItemRecord(DWORD size, const BYTE* raw, OverviewItem* item, DWORD* folderLength,
                           DWORD* nameLength) {
  *folderLength = *nameLength = 0;
  // Starting from zeros makes every field that an older size lacks decode as 0.
  BYTE full[ALBUMITEMRECORD_SIZE] = {};
  const BYTE* in = raw + 4;
  if (size == 44 || size == 52) {
    bool titled = size == 52;
    Put32(full + 4, PfReadLE32(in));
    if (titled) Put32(full + 12, PfReadLE32(in + 8));
    // The title takes 8 bytes in the 52-byte form, so the rest starts at raw offset 20 instead of
    // 12; either way exactly 32 bytes remain.
    const BYTE* rest = in + (titled ? 16 : 8);
    *folderLength = PfReadLE32(rest);
    *nameLength = PfReadLE32(rest + 8);
    // Type and index stand four bytes apart here and only their low words are taken, so
    // containerType and thumbBits stay 0.
    Put16(full + 36, PfReadLE16(rest + 16));
    Put16(full + 40, PfReadLE16(rest + 20));
    Put32(full + 44, PfReadLE32(rest + 24));
    Put32(full + 48, PfReadLE32(rest + 28));
  } else if (size == 60 || size == 112 || size == 168) {
    // These sizes already have the full form's offsets, but the copy is made in pieces:
    // containerType, thumbBits and the image width and height (52 to 59) are passed over and stay
    // 0. Only the 168-byte form also supplies offsets 60 to 167.
    memcpy(full + 4, in, 32);
    Put16(full + 36, PfReadLE16(in + 32));
    Put16(full + 40, PfReadLE16(in + 36));
    memcpy(full + 44, in + 40, 8);
    if (size == 168) memcpy(full + 60, in + 56, 108);
  } else {
    // A shorter record simply ends early: 176 bytes stop before linkLength, 184 before the filter,
    // 188 before rotation and flip. Of a longer one, the bytes past the full form are dropped.
    DWORD count = size < ALBUMITEMRECORD_SIZE ? size : ALBUMITEMRECORD_SIZE;
    memcpy(full + 4, in, count - 4);
  }
  // Pointers in the record part are zeroed, not freed, so an item that still owns its strings must
  // be released with FreeAlbumItemRecord beforehand.
  ClearAlbumItemRecord(item);
  DecodeFull(full, item);
}

// Always writes the full form, with zeros in the gaps between fields. The tag is copied from the
// item, so it must already hold the full size, as it does after a decode.
void EncodeAlbumItemRecord(const OverviewItem& r, BYTE* p) {
  memset(p, 0, ALBUMITEMRECORD_SIZE);
  Put32(p, r.tag);
  Put32(p + 4, r.userDataSize);
  Put32(p + 12, r.titleLength);
  Put32(p + 20, r.pathLength);
  Put32(p + 28, r.nameOffset);
  Put16(p + 36, r.imageType);
  Put16(p + 38, r.containerType);
  Put16(p + 40, r.imageIndex);
  Put16(p + 42, r.thumbBits);
  Put32(p + 44, r.storedOffset);
  Put32(p + 48, r.storedSize);
  Put32(p + 52, r.imageWidth);
  Put32(p + 56, r.imageHeight);
  Put16(p + 60, r.photographerLength);
  Put16(p + 62, r.placeLength);
  Put16(p + 64, r.memoLength);
  for (int k = 0; k < 5; ++k) Put16(p + 66 + 2 * k, r.keywordLengths[k]);
  Put16(p + 108, r.shotYear);
  p[110] = r.shotMonth;
  p[111] = r.shotDay;
  p[112] = r.shotHour;
  p[113] = r.shotMinute;
  p[114] = r.shotSecond;
  p[115] = r.shotHundredths;
  EncodeFileInfo(r.fileInfo, p + 116);
  Put32(p + 168, r.extSize);
  Put32(p + 176, r.linkLength);
  Put32(p + 184, r.filter);
  Put16(p + 188, r.rotation);
  Put16(p + 190, r.flip);
}

// `in` points just past the record's leading size field and `count` is the number of bytes there.
// A short record leaves its later fields 0: with 28 bytes everything up to recordSize is read and
// the alpha block stays zero. totalSize is not set here, yet EncodeAlbumExRecord writes it, so the
// caller has to supply it.
void DecodeAlbumExRecord(const BYTE* in, DWORD count, AlbumItemExRecord* r) {
  BYTE full[ALBUMITEMEXRECORD_SIZE] = {};
  memcpy(full + 4, in, count < 52 ? count : 52);
  const BYTE* p = full;
  *r = AlbumItemExRecord{};
  r->readParamCount = PfReadLE32(p + 4);
  for (int k = 0; k < 3; ++k) r->readParams[k] = I32(p + 8 + 4 * k);
  r->backColor = I32(p + 20);
  r->itemValue = I32(p + 24);
  r->recordSize = PfReadLE32(p + 28);
  ItemAlphaBlock& a = r->alpha;
  a.size = PfReadLE32(p + 32);
  a.screenWidth = I16(p + 36);
  a.screenHeight = I16(p + 38);
  a.left = I16(p + 40);
  a.top = I16(p + 42);
  a.width = I16(p + 44);
  a.height = I16(p + 46);
  a.storedSize = PfReadLE32(p + 48);
}

void EncodeAlbumExRecord(const AlbumItemExRecord& r, BYTE* p) {
  memset(p, 0, ALBUMITEMEXRECORD_SIZE);
  Put32(p, r.totalSize);
  Put32(p + 4, r.readParamCount);
  for (int k = 0; k < 3; ++k) Put32(p + 8 + 4 * k, r.readParams[k]);
  Put32(p + 20, r.backColor);
  Put32(p + 24, r.itemValue);
  Put32(p + 28, r.recordSize);
  const ItemAlphaBlock& a = r.alpha;
  Put32(p + 32, a.size);
  // Screen size, position and extent get 16 bits each and are read back signed, so they must lie
  // between -32768 and 32767.
  Put16(p + 36, a.screenWidth);
  Put16(p + 38, a.screenHeight);
  Put16(p + 40, a.left);
  Put16(p + 42, a.top);
  Put16(p + 44, a.width);
  Put16(p + 46, a.height);
  Put32(p + 48, a.storedSize);
}

// Fields declared after flip keep their values. A new record field must therefore be declared
// before flip to be cleared, and must be one for which zero bytes are a valid empty state.
void ClearAlbumItemRecord(OverviewItem* item) {
  // The record part is the leading run of fields, tag to flip.
  memset(item, 0, offsetof(OverviewItem, flip) + sizeof item->flip);
}

void FreeAlbumItemRecord(OverviewItem* r) {
  kqFree(r->userData);
  kqFree(r->title);
  kqFree(r->path);
  kqFree(r->photographer);
  kqFree(r->place);
  kqFree(r->memo);
  for (LPSTR keyword : r->keywords) kqFree(keyword);
  // The data is reached through ext, so it has to go before ext itself.
  if (r->ext) kqFree(r->ext->data);
  kqFree(r->ext);
  kqFree(r->linkPath);
  ClearAlbumItemRecord(r);
}

// Frees what the header points to and resets those pointers, but leaves sizes, counts and the
// other plain fields as they were. A frameName of -1 is neither freed nor reset, so encoding the
// header afterwards still writes the marker.
void FreeAlbumHeader(AlbumFileHeader* h) {
  kqFree(h->userData);
  kqFree(h->memo);
  kqFree(h->backName);
  if (h->frameName != reinterpret_cast<LPSTR>(-1)) kqFree(h->frameName);
  kqFree(h->colorTable);
  kqFree(h->folder);
  DIB_Free(h->picture1.header, h->picture1.bits);
  DIB_Free(h->picture2.header, h->picture2.bits);
  h->userData = h->memo = nullptr;
  h->backName = h->folder = nullptr;
  if (h->frameName != reinterpret_cast<LPSTR>(-1)) h->frameName = nullptr;
  h->colorTable = nullptr;
  h->picture1 = h->picture2 = DibImage{};
}

// An unknown size or position gives the largest value, so a length compared with the result is not
// refused for that reason alone. A position at or past the end gives 0 instead of wrapping round.
uint64_t AlbumBytesLeft(MemFile* file) {
  DWORD position = 0;
  DWORD high = 0;
  DWORD low = kqGetFileSizeMem(file, &high);
  if (low == 0xFFFFFFFF || !kqGetFilePosMem(file, &position)) return UINT64_MAX;
  // Widened before the shift, because shifting a 32-bit value by 32 is undefined.
  uint64_t size = static_cast<uint64_t>(high) << 32 | low;
  return size > position ? size - position : 0;
}

// The size test comes first, since biSize may be read only when the block holds a whole header.
// Other header kinds fail the exact biSize match. A negative height passes, as it marks a top-down
// bitmap, while a zero or negative width does not.
bool IsPackedDibOfSize(const BITMAPINFOHEADER* dib, DWORD size) {
  if (size < sizeof(BITMAPINFOHEADER) || dib->biSize != sizeof(BITMAPINFOHEADER)) return false;
  if (dib->biWidth <= 0 || dib->biHeight == 0) return false;
  int need = DIB_GetAllocLength(dib, 0);
  // A computed length of zero would fit any block, so it is refused before the comparison; a need
  // of 1064 bytes fails against a size of 1000.
  return need > 0 && static_cast<DWORD>(need) <= size;
}
