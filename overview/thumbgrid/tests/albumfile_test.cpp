// The album file functions against an independent generator and parser (golden_albums.py):
// every record size and extension form read as packed, the writer's bytes parsed back, write
// and read round trips, damaged albums, and the stored images read through the item index.
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "album_dump.h"
#include "album.h"
#include "item_model.h"

namespace albumfile_test {  // one unity batch may hold several test files

namespace {

using albumtest::DumpBytes;
using albumtest::GoldenAlbums;
using albumtest::Mismatches;

// An in-memory file that grows as it is written. The member order matters: block must be set to
// null before its address goes to kqAllocFileMem, since a later initializer would overwrite
// whatever the call stored there. The file object and the block are released separately, the file
// first.
struct Memory {
  BYTE* block = nullptr;
  MemFile* file = kqAllocFileMem(MEMFILE_GLOBAL, &block, 0);
  ~Memory() {
    kqFreeFileMem(file);
    kqFree(block);
  }
  std::string Bytes() const {
    // The length comes from the file and not from a terminator, because album data contains zero
    // bytes.
    return std::string(reinterpret_cast<const char*>(block), kqGetFileSizeMem(file, nullptr));
  }
};

// A file over existing bytes. The string owns the storage and block points into it, so bytes must
// not be resized or reassigned while file is in use, and the destructor releases just the file
// object.
struct Buffer {
  std::string bytes;
  BYTE* block;
  MemFile* file;
  explicit Buffer(std::string b) : bytes(std::move(b)) {
    block = reinterpret_cast<BYTE*>(bytes.data());
    file = kqAllocFileMem(MEMFILE_BUFFER, &block, static_cast<DWORD>(bytes.size()));
  }
  ~Buffer() { kqFreeFileMem(file); }
};

// Reads one pixel with y counted from the top. Rows are taken as stored bottom-up, so biHeight
// must be positive: in a picture 5 rows high, y 0 is stored row 4. Handles palette images up to 8
// bits and direct colour of 24 or 32 bits.
COLORREF PixelAt(const DibImage& dib, int x, int y) {
  const BITMAPINFOHEADER* h = dib.header;
  int stride = DIB_GetLineLength(h, 0);
  const BYTE* row = dib.bits + static_cast<size_t>(h->biHeight - 1 - y) * stride;
  int bpp = h->biBitCount;
  if (bpp <= 8) {
    int bit = x * bpp;
    // The leftmost pixel sits in the high bits of a byte. At 4 bits, x 2 starts at bit 8 and
    // shifts byte 1 right by 4, while x 3 starts at bit 12 and shifts by 0; the mask then drops
    // the neighbour's bits.
    return DIB_GetIndexColor(h, (row[bit / 8] >> (8 - bpp - bit % 8)) & ((1 << bpp) - 1));
  }
  int bytes = h->biBitCount / 8;
  // Direct colour is stored blue, green, red, so the bytes are picked in reverse for RGB.
  return RGB(row[x * bytes + 2], row[x * bytes + 1], row[x * bytes]);
}

TEST(AlbumFile, GoldenAlbumsReadAsTheGeneratorPackedThem) {
  auto albums = GoldenAlbums();
  if (albums.empty()) GTEST_SKIP() << "python3 not available";
  // Each entry pairs the album's bytes with the text expected from dumping them; an empty answer
  // from Mismatches means the two agree.
  for (const auto& [name, album] : albums) {
    std::string dump = DumpBytes(album.first);
    EXPECT_EQ(Mismatches(album.second, dump), "") << name << "\n" << dump;
  }
}

TEST(AlbumFile, GifBackPictureTakesTheBackColourBehindItsTransparentIndex) {
  auto albums = GoldenAlbums();
  if (albums.empty()) GTEST_SKIP() << "python3 not available";
  Buffer in(albums["pictures"].first);
  AlbumFileHeader h{};
  ASSERT_EQ(kqImageOV_ReadFileHeader(in.file, 1, &h), 1);
  ASSERT_TRUE(h.picture1.header);
  // An opaque pixel keeps its own colour; the one at 1,1 is transparent and must come out filled.
  EXPECT_EQ(PixelAt(h.picture1, 0, 0), RGB(255, 0, 0));
  EXPECT_EQ(PixelAt(h.picture1, 1, 1), RGB(0, 255, 0));  // the header's back colour
  EXPECT_EQ(h.frameName, reinterpret_cast<LPSTR>(-1));
  DWORD position = 0;
  kqGetFilePosMem(in.file, &position);
  EXPECT_EQ(position, h.firstItemOffset);  // the first record starts where the call stopped
  DIB_Free(h.picture1.header, h.picture1.bits);
  DIB_Free(h.picture2.header, h.picture2.bits);
  // What the header call allocated is the caller's to release. frameName is left out because it
  // holds the marker -1 and not a pointer.
  kqFree(h.userData), kqFree(h.memo), kqFree(h.backName);
}

TEST(AlbumFile, DamagedAlbumsEndInAClearResult) {
  auto albums = GoldenAlbums();
  if (albums.empty()) GTEST_SKIP() << "python3 not available";
  for (const auto& [name, album] : albums) {
    const std::string& bytes = album.first;
    // Tries every proper prefix. Below the size of the header the dump must be exactly the
    // refusal; longer prefixes have no fixed text, so there the check is that reading comes to an
    // end.
    for (size_t cut = 0; cut < bytes.size(); ++cut) {
      std::string dump = DumpBytes(bytes.substr(0, cut));
      if (cut < ALBUMFILEHEADER_SIZE) {
        EXPECT_EQ(dump, "header 0\n") << name << " cut " << cut;
      }
    }
    // Starts behind the six signature bytes, so that the damaged album is not turned away by its
    // signature alone. Steps of 2 with 4-byte values overlap (6 to 9, then 8 to 11), which reaches
    // fields at either alignment.
    for (size_t at = 6; at + 4 <= ALBUMFILEHEADER_SIZE; at += 2)
      for (DWORD value : {0u, 0xFFFFFFFFu, 0x80000000u, 0x7FFFFFFFu}) {
        std::string damaged = bytes;
        memcpy(&damaged[at], &value, 4);
        // The result is dropped on purpose: a changed field may still give a readable album, and
        // the test asks just that the call returns.
        DumpBytes(damaged);
      }
  }
}

TEST(AlbumFile, RecordsTheFormatDoesNotKnowAreRefused) {
  // Unknown record size, extension lengths 1-15 and extension totals 20-23.
  std::string bytes(192, '\0');
  OverviewItem r{};
  // Leftover values in the record let the comparison below show that a refused read clears it
  // instead of leaving old pointers and lengths behind.
  r.tag = 77;
  memset(&r.fileInfo, 0x5A, sizeof r.fileInfo);
  for (DWORD size : {0u, 43u, 100u, 191u}) {
    memcpy(&bytes[0], &size, 4);
    Buffer in(bytes);
    EXPECT_EQ(kqImageOV_ReadItemHeader(in.file, 1, &r), 0) << size;
    OverviewItem zero{};
    // Compares from the start of the record through flip; fields after flip are not part of this
    // check.
    EXPECT_EQ(memcmp(&r, &zero, offsetof(OverviewItem, flip) + sizeof r.flip), 0);
  }
  for (DWORD ext : {1u, 8u, 15u}) {
    // The 64 bytes behind the record are more than the largest length tried, 15, so the refusal
    // cannot come from running out of data.
    std::string full(192 + 64, '\0');
    DWORD size = 192;
    memcpy(&full[0], &size, 4);
    memcpy(&full[168], &ext, 4);
    Buffer in(full);
    EXPECT_EQ(kqImageOV_ReadItemHeader(in.file, 1, &r), 0) << ext;
  }
  for (DWORD total : {0u, 20u, 23u}) {
    std::string ex(56, '\0');
    memcpy(&ex[0], &total, 4);
    Buffer in(ex);
    AlbumItemExRecord record{};
    EXPECT_EQ(kqImageOV_ReadItemHeaderEx(in.file, 1, &record), 0) << total;
  }
  // A mask whose header asks for more rows than its byte count holds.
  std::string ex(56 + 48, '\0');
  // The sizes agree with each other: 56 fixed bytes plus 48 mask bytes make 104. The mask's own
  // header contradicts them, since 64 rows of 64 bytes need 4096 bytes and only 8 remain after its
  // 40-byte header.
  DWORD total = 56 + 48, size = 56, count = 48;
  memcpy(&ex[0], &total, 4);
  memcpy(&ex[28], &size, 4);
  memcpy(&ex[48], &count, 4);
  BITMAPINFOHEADER mask{40, 64, 64, 1, 8};
  memcpy(&ex[56], &mask, 40);
  Buffer in(ex);
  AlbumItemExRecord tooShort{};
  EXPECT_EQ(kqImageOV_ReadItemHeaderEx(in.file, 1, &tooShort), 0);
  // A refused mask leaves no block behind for the caller to free.
  EXPECT_EQ(tooShort.alpha.alphaDib, nullptr);
}

TEST(AlbumFile, FormatTestAndItemCountKeepThePosition) {
  // Five bytes, one fewer than the signature, so the test meets the end of the file while reading
  // it.
  Buffer shortFile("ALBHD");
  EXPECT_EQ(kqImageOV_CheckFormat(shortFile.file), 0);
  // Preset to a value other than 0, so the check below fails if the position is not filled in.
  DWORD position = 9;
  kqGetFilePosMem(shortFile.file, &position);
  EXPECT_EQ(position, 0u);
  Buffer notAlbum(std::string(400, 'x'));
  EXPECT_EQ(kqImageOV_CheckFormat(notAlbum.file), 0);
  EXPECT_EQ(kqImageOV_GetItemCount(notAlbum.file), 0);
  auto albums = GoldenAlbums();
  if (albums.empty()) GTEST_SKIP() << "python3 not available";
  Buffer v0(albums["v0_empty"].first);
  EXPECT_EQ(kqImageOV_CheckFormat(v0.file), ALBVER_ALF);
  Buffer old(albums["old_records"].first);
  EXPECT_EQ(kqImageOV_GetItemCount(old.file), 10);
  kqGetFilePosMem(old.file, &position);
  EXPECT_EQ(position, 0u);
}

// An album built in memory: three items (texts, keywords, an icon extension, a mask), a back
// picture, and stored images of the given sizes.
struct BuiltAlbum {
  // The header and the items point into this object's own members, so it must not be copied or
  // moved, and its records must not go to the functions that free albums read from a file.
  AlbumFileHeader h{};
  OverviewItem items[3]{};
  OverviewItem* table[4]{};
  ItemImageExt ext{40, 1, 2, 5, nullptr};
  BYTE extData[5] = {1, 2, 3, 4, 5};
  DibImage picture = ovtest::MakeTestPicture(7, 5, 1);
  BITMAPINFOHEADER* mask = nullptr;
  std::vector<std::string> images;
  // The lengths given below count the terminator: "Title" is 6 and the first path 14. In that path
  // the name starts at offset 8, at "A.JPG".
  char texts[8][32] = {"Title", "C:\\PICS\\A.JPG", "Photographer", "Kyoto", "memo", "K1",
                       "K5",    "C:\\LINK\\B.JPG"};

  BuiltAlbum() {
    BITMAPINFOHEADER t{40, 8, 8, 1, 8};
    BYTE* bits = nullptr;
    DIB_Alloc(&t, 0, &mask, &bits);
    kqFree(bits);  // a packed mask: header, table and rows in one block
    DIB_Free(mask, nullptr);
    mask = nullptr;
    int length = DIB_GetAllocLength(&t, 0);
    kqAlloc(nullptr, length, &mask);
    // Gives the colour table and rows a known non-zero content. It has to come before the header
    // is copied in, or it would overwrite it.
    memset(mask, 0x33, length);
    *mask = t;
    mask->biClrUsed = 0;
    ext.data = extData;
    memcpy(h.magic, "ALBHDR", 6);
    h.version = ALBVER_ALF;
    h.itemImageType = IMGTYPE_BITMAP;
    h.margins = RECT{1, 2, 3, 4};
    h.thumbWidth = h.thumbHeight = 90;
    h.frameWidth = h.frameHeight = 100;
    h.cellsPerLineRow = 4;
    h.cellsPerLineCol = 2;
    h.userData = reinterpret_cast<BYTE*>(texts[4]);
    h.userDataSize = 5;
    h.backName = texts[0];
    h.backNameSize = 6;
    h.frameName = reinterpret_cast<LPSTR>(-1);
    // Shares the block held by picture, which the destructor frees; the header must not free it as
    // well.
    h.picture1 = picture;
    h.picture1Size = 1;
    h.driveCount = 26;
    h.driveTypes[2] = 3;
    h.itemCount = 3;
    h.items = table;
    for (int k = 0; k < 3; ++k) {
      OverviewItem& r = items[k];
      r.tag = ALBUMITEMRECORD_SIZE;
      r.title = texts[0];
      // The middle item has no title, which covers a zero length with a null pointer between two
      // items that have text.
      r.titleLength = k == 1 ? 0 : 6;
      if (k == 1) r.title = nullptr;
      r.path = texts[1];
      r.pathLength = 14;
      r.nameOffset = 8;
      r.name = r.path + 8;
      r.imageType = IMGTYPE_JPEG;
      // Widths 640, 641 and 642, like the parameter counts 0, 1 and 2, differ per item so that
      // swapped records show up.
      r.imageWidth = 640 + k;
      r.imageHeight = 480;
      r.rotation = 90;
      r.flip = 1;
      r.readParamCount = k;
      r.readParams[0] = 7;
      r.backColor = -1;
      r.hiddenFlags = k;
      table[k] = &r;
    }
    items[0].photographer = texts[2], items[0].photographerLength = 13;
    items[0].place = texts[3], items[0].placeLength = 6;
    items[0].memo = texts[4], items[0].memoLength = 5;
    // Slots 0 and 4 are filled and those between stay empty, so a keyword that moved to another
    // slot would be noticed.
    items[0].keywords[0] = texts[5], items[0].keywordLengths[0] = 3;
    items[0].keywords[4] = texts[6], items[0].keywordLengths[4] = 3;
    items[2].ext = &ext, items[2].extSize = ITEMIMAGEEXT_SIZE;
    items[2].linkPath = texts[7], items[2].linkLength = 14;
    items[1].alpha.alphaDib = mask;
    for (int k = 0; k < 3; ++k) {
      Memory image;
      // Widths 4, 5 and 6 tell which item's image was read back.
      DibImage p = ovtest::MakeTestPicture(4 + k, 3, k);
      DIB_WriteFile(nullptr, image.file, IMGTYPE_BITMAP, 0, nullptr, nullptr, p.header, p.bits);
      DIB_Free(p.header, p.bits);
      // Item 1 stores no image, so its size becomes 0.
      images.push_back(k == 1 ? std::string() : image.Bytes());
      items[k].storedSize = static_cast<DWORD>(images[k].size());
    }
  }
  ~BuiltAlbum() {
    DIB_Free(picture.header, picture.bits);
    kqFree(mask);
  }

  // Writes the pieces in their stored order; images packed in item order.
  std::string Write(DWORD shrinkPicture = 0) {
    Memory out;
    EXPECT_GT(kqImageOV_GetFileSize(&h), 0u);
    // A plan that was too small: the picture and everything behind it planned earlier.
    for (DWORD* field : {&h.picture1Size, &h.picture2Offset, &h.firstItemOffset, &h.firstExOffset,
                         &h.itemImageBase})
      *field -= shrinkPicture;
    // Needs the sizes and offsets planned by kqImageOV_GetFileSize above, so the order of the two
    // calls matters.
    EXPECT_EQ(kqImageOV_WriteFileHeader(out.file, &h), 1);
    DWORD offset = 0;
    for (OverviewItem& r : items) {
      // Offsets count from the start of the image area. As item 1 has size 0, items 1 and 2 get
      // the same offset: 0, size of image 0, size of image 0.
      r.storedOffset = offset;
      offset += r.storedSize;
      EXPECT_EQ(kqImageOV_WriteItemHeader(out.file, &r), 1);
    }
    // A second loop, because all item records come before the first extension record in the file,
    // and readers rely on that order.
    for (OverviewItem& r : items) {
      AlbumItemExRecord ex{};
      ex.readParamCount = r.readParamCount;
      memcpy(ex.readParams, r.readParams, sizeof ex.readParams);
      ex.backColor = r.backColor;
      ex.itemValue = r.hiddenFlags;
      ex.alpha = r.alpha;
      EXPECT_EQ(kqImageOV_WriteItemHeaderEx(out.file, &ex), 1);
    }
    for (const std::string& image : images) {
      DWORD written = 0;
      if (!image.empty()) kqWriteFileMem(out.file, image.data(), image.size(), &written, nullptr);
    }
    return out.Bytes();
  }
};

TEST(AlbumFile, WriterBytesParseInTheGeneratorAndRoundTrip) {
  BuiltAlbum album;
  std::string bytes = album.Write();
  std::string parsed = albumtest::PythonParse(bytes);
  if (parsed.empty()) GTEST_SKIP() << "python3 not available";
  std::string dump = DumpBytes(bytes);
  EXPECT_EQ(Mismatches(parsed, dump), "") << parsed << "\n---\n" << dump;
  // Makes sure the item without an image really reached the file with size 0, so that the
  // comparison above covered it.
  EXPECT_NE(parsed.find("stored=0,"), std::string::npos);
  // Header slots hold 0 (the frame picture's -1 aside); reserved bytes are 0.
  for (int at : {56, 64, 72, 96, 176, 204, 208, 212, 216, 256})
    EXPECT_EQ(bytes.substr(at, 4), std::string(4, '\0')) << at;
  EXPECT_EQ(bytes.substr(104, 4), std::string(4, '\xFF'));
  EXPECT_EQ(bytes.substr(276, 24), std::string(24, '\0'));

  // Read everything back into a second album and write it again: the same bytes.
  Buffer in(bytes);
  BuiltAlbum again;
  AlbumFileHeader h{};
  ASSERT_EQ(kqImageOV_ReadFileHeader(in.file, 1, &h), 1);
  OverviewItem read[3]{};
  OverviewItem* table[3] = {&read[0], &read[1], &read[2]};
  // No seeking happens here: each call continues where the previous one stopped, so header, item
  // records and extension records must be read in this order.
  for (OverviewItem& r : read) ASSERT_EQ(kqImageOV_ReadItemHeader(in.file, 1, &r), 1);
  for (OverviewItem& r : read) {
    AlbumItemExRecord ex{};
    ASSERT_EQ(kqImageOV_ReadItemHeaderEx(in.file, 1, &ex), 1);
    r.readParamCount = ex.readParamCount;
    memcpy(r.readParams, ex.readParams, sizeof ex.readParams);
    r.backColor = ex.backColor;
    r.hiddenFlags = ex.itemValue;
    r.alpha = ex.alpha;
  }
  Memory out;
  // The table has to be in place before sizing, which plans the offsets from the items.
  h.items = table;
  h.picture1Size = 1;
  ASSERT_GT(kqImageOV_GetFileSize(&h), 0u);
  ASSERT_EQ(kqImageOV_WriteFileHeader(out.file, &h), 1);
  for (OverviewItem& r : read) ASSERT_EQ(kqImageOV_WriteItemHeader(out.file, &r), 1);
  for (OverviewItem& r : read) {
    AlbumItemExRecord ex{};
    ex.readParamCount = r.readParamCount;
    memcpy(ex.readParams, r.readParams, sizeof ex.readParams);
    ex.backColor = r.backColor;
    ex.itemValue = r.hiddenFlags;
    ex.alpha = r.alpha;
    ASSERT_EQ(kqImageOV_WriteItemHeaderEx(out.file, &ex), 1);
  }
  DWORD base = h.itemImageBase;
  // The second album gets no images, so the comparison ends where the image area begins. Stored
  // offsets and sizes still have to match, being part of the item records.
  EXPECT_EQ(out.Bytes(), bytes.substr(0, base));
  for (OverviewItem& r : read) {
    kqFree(r.alpha.alphaDib);
    // The mask was freed by hand, so the pointer is cleared before the record goes to
    // FreeAlbumItemRecord.
    r.alpha.alphaDib = nullptr;
    FreeAlbumItemRecord(&r);
  }
  FreeAlbumHeader(&h);
}

TEST(AlbumFile, HeaderIsRewrittenWhenAPictureGrew) {
  BuiltAlbum album;
  // The planned picture size is 40 bytes too small and the offsets behind it 40 too low. The
  // parsed album can be right only if the header on file ends up with the real values.
  std::string bytes = album.Write(/*shrinkPicture=*/40);
  std::string parsed = albumtest::PythonParse(bytes);
  if (parsed.empty()) GTEST_SKIP() << "python3 not available";
  std::string dump = DumpBytes(bytes);
  EXPECT_EQ(Mismatches(parsed, dump), "") << parsed << "\n---\n" << dump;
  EXPECT_EQ(dump.find("unreadable"), std::string::npos) << dump;
}

TEST(AlbumFile, EmptySlotsBeyondTheCountAreNotWritten) {
  BuiltAlbum album;
  // Four empty slots against three items; the header call must answer 0.
  album.h.emptySlots = 4;
  Memory out;
  EXPECT_EQ(kqImageOV_WriteFileHeader(out.file, &album.h), 0);
}

TEST(AlbumFile, StoredImagesReadThroughTheItemIndex) {
  BuiltAlbum album;
  Buffer in(album.Write());
  // Out of order and with a repeat, so that a read cannot depend on the one before it; the
  // position must be back at 0 after each.
  for (int n : {2, 0, 1, 2}) {
    BITMAPINFOHEADER* header = nullptr;
    BYTE* bits = nullptr;
    int answer = kqImageOV_ReadItemImage(nullptr, in.file, n, 0, nullptr, &header, &bits);
    DWORD position = 1;
    kqGetFilePosMem(in.file, &position);
    EXPECT_EQ(position, 0u);
    if (n == 1) {  // nothing stored: the next item's image lies at the same offset
      EXPECT_GT(answer, 0);
      // Width 6 is item 2's image, 4 + 2, reached through item 1's equal offset.
      EXPECT_EQ(header->biWidth, 6);
    } else {
      ASSERT_GT(answer, 0) << n;
      EXPECT_EQ(header->biWidth, 4 + n);
    }
    DIB_Free(header, bits);
  }
  BITMAPINFOHEADER* header = nullptr;
  BYTE* bits = nullptr;
  // With three items the valid indexes are 0 to 2; 3 and -1 are the nearest ones outside on each
  // side.
  EXPECT_EQ(kqImageOV_ReadItemImage(nullptr, in.file, 3, 0, nullptr, &header, &bits), 0);
  EXPECT_EQ(kqImageOV_ReadItemImage(nullptr, in.file, -1, 0, nullptr, &header, &bits), 0);
}

}  // namespace

}  // namespace albumfile_test
