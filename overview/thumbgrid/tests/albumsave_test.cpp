// Album saves against the control's other threads and against failures: saves in place while
// a threaded add inserts and stores items write whole albums (every record's stored image is
// its own picture's), a save that fails leaves the file on disk byte for byte as it was, a
// control holds an album file only while it shows that album, and a refused save says why
// (the album rewritten behind the control, another program holding it, a name too long).
#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "album.h"
#include "child_process.h"
#include "core.h"
#include "item_model.h"
#include "message_pump.h"
#include "scratch_folder.h"
#include "thumbgrid.h"
#include "wait_until.h"

namespace albumsave_test {  // one unity batch may hold several test files

namespace {

LRESULT Send(HWND w, UINT m, WPARAM a = 0, LPARAM b = 0) { return kqSendMsg(w, m, a, b); }
LRESULT SendPath(HWND w, UINT m, const std::string& path, WPARAM a = 0) {
  return kqSendMsg(w, m, a, reinterpret_cast<LPARAM>(path.c_str()));
}

struct Control {
  HWND window;
  explicit Control(DWORD style = WS_OVERLAPPEDWINDOW)
      : window(CreateWindowExA(0, OVERVIEW_CLASS, "", style, 0, 0, 400, 300, nullptr, nullptr,
                               nullptr, nullptr)) {
    Send(window, OVM_SETERRORMODE, 1);
  }
  ~Control() { DestroyWindow(window); }
  Control(const Control&) = delete;
  Control& operator=(const Control&) = delete;
  OverviewControl* c() const { return LiveControl(window); }
  int Count() const { return static_cast<int>(Send(window, OVM_GETITEMCOUNT)); }
};

// A picture of its own for each added file: one colour (far from the others') over a width
// of its own, so that a thumbnail shows by its colour and its proportions which picture it is.
DibImage AddedPicture(int j) {
  BITMAPINFOHEADER t{};
  t.biSize = 40;
  t.biWidth = 800 + 40 * j;
  t.biHeight = 450;
  t.biPlanes = 1;
  t.biBitCount = 24;
  DibImage dib{};
  if (DIB_Alloc(&t, 0, &dib.header, &dib.bits) <= 0) return DibImage{};
  const BYTE colour[3] = {static_cast<BYTE>(255 - j * 71 % 256), static_cast<BYTE>(j * 53 + 128),
                          static_cast<BYTE>(j * 97)};
  const int stride = (t.biWidth * 3 + 3) & ~3;
  for (int y = 0; y < t.biHeight; ++y)
    for (int x = 0; x < t.biWidth; ++x)
      memcpy(dib.bits + static_cast<size_t>(y) * stride + 3 * x, colour, 3);
  return dib;
}

bool WriteJpeg(const std::string& path, const DibImage& picture) {
  HANDLE file = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  MemFile* mf = kqAllocFileMem(MEMFILE_HANDLE, file, 0);
  const int written = mf ? DIB_WriteFile(nullptr, mf, IMGTYPE_JPEG, 24, nullptr, nullptr,
                                         picture.header, picture.bits)
                         : 0;
  kqFreeFileMem(mf);
  CloseHandle(file);
  return written > 0;
}

// The pixel (blue, green, red) of a 24- or 32-bit picture at (x, y), y counted from the top.
const BYTE* PixelAt(const DibImage& p, int x, int y) {
  const int bpp = p.header->biBitCount;
  const int height = abs(p.header->biHeight);
  const int stride = ((p.header->biWidth * bpp + 31) / 32) * 4;
  const int row = p.header->biHeight > 0 ? height - 1 - y : y;
  return p.bits + static_cast<size_t>(row) * stride + static_cast<size_t>(x) * (bpp / 8);
}

// How far a thumbnail is from the picture it should show: the mean difference per channel of
// 16 x 16 points taken at the same places of both, or -1 when the thumbnail is unusable or its
// proportions are not the picture's (beyond the rounding of one pixel).
double Distance(const DibImage& thumb, const DibImage& picture) {
  if (!thumb.header || (thumb.header->biBitCount != 24 && thumb.header->biBitCount != 32))
    return -1;
  const long tw = thumb.header->biWidth, th = abs(thumb.header->biHeight);
  const long pw = picture.header->biWidth, ph = abs(picture.header->biHeight);
  if (tw <= 0 || th <= 0 || labs(tw * ph - th * pw) > std::max(pw, ph)) return -1;
  double sum = 0;
  constexpr int kPoints = 16;
  for (int v = 0; v < kPoints; ++v)
    for (int u = 0; u < kPoints; ++u) {
      const BYTE* a = PixelAt(thumb, static_cast<int>((2 * u + 1) * tw / (2 * kPoints)),
                              static_cast<int>((2 * v + 1) * th / (2 * kPoints)));
      const BYTE* b = PixelAt(picture, static_cast<int>((2 * u + 1) * pw / (2 * kPoints)),
                              static_cast<int>((2 * v + 1) * ph / (2 * kPoints)));
      for (int k = 0; k < 3; ++k) sum += abs(a[k] - b[k]);
    }
  return sum / (kPoints * kPoints * 3);
}

// One item record of a saved album: its file and its stored image's place.
struct Record {
  std::string path;
  DWORD offset = 0, size = 0;
};

// A save in place of the modified album `folder`/album.alb whose stored images cannot all be
// read back: it answers 0 with ERROR_INVALID_DATA, leaves the file byte for byte `before` and no
// temporary, and the album stays modified.
void ExpectSaveRefusedAsInvalidData(HWND w, const pftest::ScratchFolder& folder,
                                    const std::string& before) {
  Send(w, OVM_SETMODIFIED, 1);
  SetLastError(ERROR_SUCCESS);
  EXPECT_EQ(SendPath(w, OVM_SAVEALBUM, folder.S("album.alb")), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_DATA));
  EXPECT_TRUE(folder.Read("album.alb") == before);
  EXPECT_EQ(folder.Names(), std::vector<std::string>{"album.alb"});  // no temporary left
  EXPECT_EQ(Send(w, OVM_GETMODIFIED), 1);
}

// The item records of album bytes and the item-image base; false when they cannot be read.
bool ReadRecords(const std::string& bytes, std::vector<Record>* records, DWORD* base) {
  BYTE* block = reinterpret_cast<BYTE*>(const_cast<char*>(bytes.data()));
  MemFile* file = kqAllocFileMem(MEMFILE_BUFFER, &block, static_cast<DWORD>(bytes.size()));
  if (!file) return false;
  AlbumFileHeader h{};
  bool ok = kqImageOV_ReadFileHeader(file, 1, &h) >= 1;
  *base = h.itemImageBase;
  for (DWORD k = 0; ok && k < h.itemCount; ++k) {
    OverviewItem r{};
    ok = kqImageOV_ReadItemHeader(file, 1, &r) >= 1;
    if (ok) records->push_back({r.path ? r.path : "", r.storedOffset, r.storedSize});
    FreeAlbumItemRecord(&r);
  }
  if (ok) FreeAlbumHeader(&h);
  kqFreeFileMem(file);
  return ok;
}

// What is wrong with album bytes saved while files were added at `insertAt` of the `model`'s
// items: every record names the file its slot shows and its stored image is that file's
// thumbnail (`thumbs`, by file), in item order, and the album ends with the last one. Only the
// item being added at that moment may have no image yet. Empty when the album is whole.
std::string AlbumProblems(const std::string& bytes, const ovtest::ItemModel& model, int insertAt,
                          const std::vector<std::string>& added,
                          const std::map<std::string, std::string>& thumbs) {
  std::vector<Record> records;
  DWORD base = 0;
  if (!ReadRecords(bytes, &records, &base)) return "the records cannot be read";
  const int extra = static_cast<int>(records.size()) - model.count();
  if (extra < 0 || extra > static_cast<int>(added.size()))
    return "an album of " + std::to_string(records.size()) + " items";
  DWORD expected = 0;
  int empty = 0;
  for (int k = 0; k < static_cast<int>(records.size()); ++k) {
    const Record& r = records[k];
    const bool isAdded = k >= insertAt && k < insertAt + extra;
    const std::string& file =
        isAdded ? added[k - insertAt] : model.file(model.PictureOf(k < insertAt ? k : k - extra));
    const std::string where = "item " + std::to_string(k) + ": ";
    if (r.offset != expected) return where + "its image is not where the one before ends";
    if (r.size == 0 && isAdded && ++empty == 1 && (r.path.empty() || r.path == file)) continue;
    if (r.path != file) return where + "the file " + r.path + " in the place of " + file;
    const auto thumb = thumbs.find(file);
    if (thumb == thumbs.end()) return where + "no thumbnail known for " + file;
    if (uint64_t{base} + r.offset + r.size > bytes.size() ||
        bytes.compare(base + r.offset, r.size, thumb->second) != 0)
      return where + "its stored image is not its picture's thumbnail";
    expected += r.size;
  }
  if (bytes.size() != uint64_t{base} + expected) return "bytes after the last stored image";
  return "";
}

// The stored thumbnail of an item as the control keeps it (its stream or its album file).
std::string StoredBytes(const OverviewControl* c, const OverviewItem* item) {
  MemFile* from = item->storedInAlbum ? c->albumFile : c->streamFile;
  const DWORD at =
      (item->storedInAlbum ? static_cast<DWORD>(c->albumValue) : 0) + item->storedOffset;
  std::string bytes(item->storedSize, '\0');
  DWORD read = 0;
  if (!from || kqSetFilePosMem(from, at) != 1 ||
      kqReadFileMem(from, bytes.data(), item->storedSize, &read, nullptr) != 1 ||
      read != item->storedSize)
    return "";
  return bytes;
}

// Saves in place, one after another with no pause, while a threaded add inserts eleven
// pictures in the middle of an album of stored thumbnails (the add command's way: the insert
// position, then the threaded add), and once more after the add has ended. Every save that
// answers 1 has written a whole album; every save that answers 0 has left the file as it was;
// the last album, opened again, shows every item's own picture.
TEST(AlbumSave, SavesWhileAThreadedAddInsertsWriteWholeAlbums) {
  pftest::ScratchFolder folder("albsave");
  constexpr int kItems = 400, kAdded = 11, kInsertAt = kItems / 2;
  std::vector<std::string> added;
  std::vector<DibImage> addedPictures;
  for (int j = 0; j < kAdded; ++j) {
    addedPictures.push_back(AddedPicture(j));
    added.push_back(folder.S("add" + std::to_string(j) + ".jpg"));
    ASSERT_TRUE(WriteJpeg(added.back(), addedPictures.back())) << j;
  }
  std::vector<LPSTR> list;
  for (const std::string& path : added) list.push_back(const_cast<LPSTR>(path.c_str()));

  ovtest::ItemModel model(kItems, 10);
  HWND w = model.window();
  Send(w, OVM_SETERRORMODE, 1);
  const std::string album = folder.S("album.alb");
  ASSERT_EQ(SendPath(w, OVM_SAVEALBUM, album), 1);

  // The thumbnail each file's item stores: the model's from its album, the added files' as a
  // plain add on this thread stores them.
  std::map<std::string, std::string> thumbs;
  for (int k = 0; k < 10; ++k)
    thumbs[model.file(k)] = StoredBytes(model.control(), model.control()->items[k]);
  {
    Control plain;
    ASSERT_EQ(Send(plain.window, OVM_ADDFILES, kAdded, reinterpret_cast<LPARAM>(list.data())), 1);
    ASSERT_EQ(plain.Count(), kAdded);
    for (int k = 0; k < kAdded; ++k) {
      const OverviewItem* item = plain.c()->items[k];
      ASSERT_TRUE(item && item->path && item->storedSize) << k;
      thumbs[item->path] = StoredBytes(plain.c(), item);
    }
  }
  for (const auto& [file, bytes] : thumbs) ASSERT_FALSE(bytes.empty()) << file;
  ASSERT_EQ(AlbumProblems(folder.Read("album.alb"), model, kInsertAt, added, thumbs), "");

  ASSERT_EQ(Send(w, OVM_SETINSERTPOS, kInsertAt), 1);
  ASSERT_EQ(Send(w, OVM_ADDFILESASYNC, kAdded, reinterpret_cast<LPARAM>(list.data())), 1);
  std::string last = folder.Read("album.alb");
  int saves = 0, failed = 0;
  std::vector<std::string> problems;
  // One save after each round of the queue's messages (the add's redraw requests among them),
  // until a save that began after the add's end has succeeded.
  bool finished = false;
  const long long limit = pftest::MonotonicMs() + 120000;
  while (!finished && pftest::MonotonicMs() < limit) {
    pftest::Pump();
    const bool addEnded = model.control()->workerThread.load() == nullptr;
    const LRESULT saved = SendPath(w, OVM_SAVEALBUM, album);
    const std::string now = folder.Read("album.alb");
    ++saves;
    if (saved == 1) {
      const std::string why = AlbumProblems(now, model, kInsertAt, added, thumbs);
      if (!why.empty()) problems.push_back("save " + std::to_string(saves) + ": " + why);
    } else {
      ++failed;
      if (now != last)
        problems.push_back("save " + std::to_string(saves) + " failed and changed the file");
    }
    last = now;
    finished = addEnded && saved == 1;
  }
  ASSERT_TRUE(finished) << saves << " saves, " << failed << " failed";
  EXPECT_EQ(problems, std::vector<std::string>{}) << saves << " saves, " << failed << " failed";
  EXPECT_EQ(model.control()->itemCount, kItems + kAdded);

  // The album opened again: every item's thumbnail reads and shows its own picture.
  Control reader;
  ASSERT_EQ(SendPath(reader.window, OVM_OPENALBUM, album), 1);
  ASSERT_EQ(reader.Count(), kItems + kAdded);
  std::map<std::string, DibImage> pictures;
  for (int k = 0; k < 10; ++k) pictures[model.file(k)] = ovtest::MakeTestPicture(400, 300, k);
  for (int j = 0; j < kAdded; ++j) pictures[added[j]] = addedPictures[j];
  int wrong = 0;
  for (int k = 0; k < kItems + kAdded; ++k) {
    const OverviewItem* item = reader.c()->items[k];
    ASSERT_TRUE(item && item->path) << k;
    Send(reader.window, OVM_LOADITEMTHUMB, k);
    const DibImage thumb{item->thumb, item->thumbBitsPtr};
    const double distance = Distance(thumb, pictures.at(item->path));
    if (distance < 0 || distance > 16) {
      ADD_FAILURE() << "item " << k << " (" << item->path << "): distance " << distance;
      if (++wrong == 5) break;
    }
    Send(reader.window, OVM_FREEITEMTHUMB, k);
  }
  for (auto& [file, picture] : pictures) DIB_Free(picture.header, picture.bits);
}

// Records of several megabytes (item data of 60,000 bytes each) reach the file in several
// blocks: the saved album reopens with every item's data, and both the saving control and a
// reader find each stored image where the records put it.
TEST(AlbumSave, RecordsOfSeveralBlocksSaveAndReopenWhole) {
  pftest::ScratchFolder folder("albsave");
  constexpr int kItems = 40;
  constexpr WPARAM kData = 60000;
  ovtest::ItemModel model(kItems, 4);
  HWND w = model.window();
  Send(w, OVM_SETERRORMODE, 1);
  auto pattern = [](int k) {
    std::vector<BYTE> bytes(kData);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = BYTE(i * 7 + k * 13);
    return bytes;
  };
  for (int k = 0; k < kItems; ++k) {
    ASSERT_EQ(Send(w, OVM_SETITEMDATASIZE, k, kData), 1);
    ASSERT_EQ(Send(w, OVM_WRITEITEMDATA, k, reinterpret_cast<LPARAM>(pattern(k).data())),
              LRESULT(kData));
  }
  ASSERT_EQ(SendPath(w, OVM_SAVEALBUM, folder.S("big.alb")), 1);
  ASSERT_GT(folder.Read("big.alb").size(), 2u << 20);
  HWND reader = CreateWindowExA(0, OVERVIEW_CLASS, "", WS_OVERLAPPEDWINDOW, 0, 0, 400, 300, nullptr,
                                nullptr, nullptr, nullptr);
  Send(reader, OVM_SETERRORMODE, 1);
  ASSERT_EQ(SendPath(reader, OVM_OPENALBUM, folder.S("big.alb")), 1);
  ASSERT_EQ(Send(reader, OVM_GETITEMCOUNT), kItems);
  for (int k = 0; k < kItems; ++k) {
    std::vector<BYTE> data(kData);
    EXPECT_EQ(Send(reader, OVM_READITEMDATA, k, reinterpret_cast<LPARAM>(data.data())),
              LRESULT(kData));
    EXPECT_TRUE(data == pattern(k)) << k;
    for (HWND view : {w, reader}) {
      Send(view, OVM_FREEITEMTHUMB, k);
      EXPECT_EQ(LOWORD(Send(view, OVM_LOADITEMTHUMB, k)), 1) << k;
    }
  }
  DestroyWindow(reader);
}

// A save that fails at its last step, when the records and every image but the last are
// written, leaves the album at its name byte for byte the one saved before and no temporary;
// the control keeps its album, its items' places and the modified flag.
TEST(AlbumSave, ASaveThatFailsAfterWritingLeavesTheFileAsItWas) {
  pftest::ScratchFolder folder("albsave");
  ovtest::ItemModel model(6, 3);
  HWND w = model.window();
  Send(w, OVM_SETERRORMODE, 1);
  const std::string album = folder.S("album.alb");
  ASSERT_EQ(SendPath(w, OVM_SAVEALBUM, album), 1);
  const std::string before = folder.Read("album.alb");
  OverviewControl* c = model.control();
  std::vector<std::pair<DWORD, DWORD>> places;
  for (int k = 0; k < 6; ++k)
    places.push_back({c->items[k]->storedOffset, c->items[k]->storedSize});
  const MemFile* held = c->albumFile;
  // The last item's stored image lies beyond the album's end: it cannot be read.
  c->items[5]->storedOffset = DWORD(before.size());
  ExpectSaveRefusedAsInvalidData(w, folder, before);
  EXPECT_EQ(c->albumFile, held);
  c->items[5]->storedOffset = places[5].first;
  for (int k = 0; k < 6; ++k) {
    EXPECT_EQ(c->items[k]->storedOffset, places[k].first) << k;
    EXPECT_EQ(c->items[k]->storedSize, places[k].second) << k;
  }
  // The control still saves its album whole.
  EXPECT_EQ(Send(w, OVM_SAVEALBUM), 1);
  EXPECT_TRUE(folder.Read("album.alb") == before);
}

// A save whose extension records would not read back as written (a reader keeps three read
// parameters; it refuses a mask that is no picture) fails before anything reaches the album:
// the album at its name stays byte for byte the one saved before, with no temporary beside
// it, and the control keeps the modified flag. Mended, the item saves, and every item's
// extension record reads back in another control.
TEST(AlbumSave, ExtensionRecordsThatDoNotReadBackFailTheSave) {
  pftest::ScratchFolder folder("albsave");
  ovtest::ItemModel model(6, 3);
  HWND w = model.window();
  Send(w, OVM_SETERRORMODE, 1);
  OverviewControl* c = model.control();
  for (int k = 0; k < 6; ++k) {
    c->items[k]->readParamCount = 2;
    c->items[k]->readParams[0] = 10 + k;
    c->items[k]->readParams[1] = 20 + k;
  }
  const std::string album = folder.S("album.alb");
  ASSERT_EQ(SendPath(w, OVM_SAVEALBUM, album), 1);
  const std::string before = folder.Read("album.alb");
  // A mask of no rows: its header alone is written, which no reader takes for a picture.
  auto rowlessMask = [] {
    BYTE* block = nullptr;
    if (!kqAlloc(nullptr, sizeof(BITMAPINFOHEADER), &block)) return static_cast<BYTE*>(nullptr);
    BITMAPINFOHEADER* h = reinterpret_cast<BITMAPINFOHEADER*>(block);
    *h = BITMAPINFOHEADER{};
    h->biSize = sizeof(BITMAPINFOHEADER);
    h->biWidth = 8;
    h->biPlanes = 1;
    h->biBitCount = 24;
    return block;
  };
  const struct {
    const char* name;
    DWORD readParamCount;
    bool rowlessMask;
  } damages[] = {
      {"four read parameters", 4, false},
      {"a mask of no rows", 2, true},
  };
  OverviewItem* third = c->items[2];
  for (const auto& d : damages) {
    SCOPED_TRACE(d.name);
    third->readParamCount = d.readParamCount;
    if (d.rowlessMask) {
      third->alpha.alphaDib = reinterpret_cast<BITMAPINFOHEADER*>(rowlessMask());
      ASSERT_NE(third->alpha.alphaDib, nullptr);
    }
    ExpectSaveRefusedAsInvalidData(w, folder, before);
    third->readParamCount = 2;
    kqFree(third->alpha.alphaDib);
    third->alpha.alphaDib = nullptr;
  }
  third->readParams[0] = 77;
  ASSERT_EQ(Send(w, OVM_SAVEALBUM), 1);
  Control reader;
  ASSERT_EQ(SendPath(reader.window, OVM_OPENALBUM, album), 1);
  ASSERT_EQ(reader.Count(), 6);
  for (int k = 0; k < 6; ++k) {
    const OverviewItem* item = reader.c()->items[k];
    EXPECT_EQ(item->readParamCount, 2u) << k;
    EXPECT_EQ(item->readParams[0], k == 2 ? 77 : 10 + k) << k;
    EXPECT_EQ(item->readParams[1], 20 + k) << k;
  }
}

// Whether another control can open `album` and save it in place: no other holder keeps it.
bool AnotherCanSave(const std::string& album) {
  Control other;
  return SendPath(other.window, OVM_OPENALBUM, album) == 1 &&
         Send(other.window, OVM_SAVEALBUM) == 1;
}

// A folder view that saves its items as an album keeps showing its folder: it writes the
// album whole but does not take it, so no other program is kept from saving it.
TEST(AlbumSave, AFolderViewSavedAsAnAlbumDoesNotHoldIt) {
  pftest::ScratchFolder folder("albsave");
  ovtest::ItemModel view(5, 5, true, IMGTYPE_JPEG, WS_OVERLAPPEDWINDOW | OVS_FOLDER);
  HWND w = view.window();
  Send(w, OVM_SETERRORMODE, 1);
  const std::string album = folder.S("album.alb");
  Send(w, OVM_SETMODIFIED, 1);
  ASSERT_EQ(SendPath(w, OVM_SAVEALBUM, album), 1);
  EXPECT_EQ(Send(w, OVM_GETALBUMPATH), 0);
  EXPECT_EQ(view.control()->albumFile, nullptr);
  EXPECT_EQ(Send(w, OVM_GETMODIFIED), 0);
  EXPECT_TRUE(AnotherCanSave(album));
  // The view still shows its thumbnails, from its own stream.
  for (int k = 0; k < 5; ++k) {
    EXPECT_FALSE(view.control()->items[k]->storedInAlbum) << k;
    Send(w, OVM_FREEITEMTHUMB, k);
    EXPECT_EQ(LOWORD(Send(w, OVM_LOADITEMTHUMB, k)), 1) << k;
  }
  // And the album holds every item.
  Control reader;
  ASSERT_EQ(SendPath(reader.window, OVM_OPENALBUM, album), 1);
  EXPECT_EQ(reader.Count(), 5);
}

// A folder view that shows an album and is then told to list a folder lets the album go.
TEST(AlbumSave, AFolderViewThatListsAFolderLetsItsAlbumGo) {
  pftest::ScratchFolder folder("albsave");
  const std::string album = folder.S("album.alb");
  {
    ovtest::ItemModel model(4, 4);
    Send(model.window(), OVM_SETERRORMODE, 1);
    ASSERT_EQ(SendPath(model.window(), OVM_SAVEALBUM, album), 1);
  }
  ASSERT_TRUE(folder.MakeFolder("pictures"));
  const DibImage picture = ovtest::MakeTestPicture(64, 48, 1);
  const bool written = WriteJpeg(folder.S("pictures\\a.jpg"), picture);
  DIB_Free(picture.header, picture.bits);
  ASSERT_TRUE(written);
  Control view(WS_OVERLAPPEDWINDOW | OVS_FOLDER);
  ASSERT_EQ(SendPath(view.window, OVM_OPENALBUM, album), 1);
  EXPECT_EQ(view.Count(), 4);
  EXPECT_FALSE(AnotherCanSave(album));  // shown, it is held
  const std::string pictures = folder.S("pictures");
  ASSERT_EQ(kqImageOverView_BrowseFolder(view.window, 0, pictures.c_str(), 0), 1);
  ASSERT_TRUE(pftest::PumpMessagesUntil([&] { return !view.c()->workerThread; }));
  EXPECT_EQ(view.Count(), 1);
  EXPECT_EQ(Send(view.window, OVM_GETALBUMPATH), 0);
  EXPECT_EQ(view.c()->albumFile, nullptr);
  EXPECT_TRUE(AnotherCanSave(album));
  EXPECT_TRUE(folder.Has("album.alb"));
}

// What a message box said: its caption, then the texts of its children; answered with Cancel
// where there is one (the retry question), else OK.
struct Boxes {
  std::vector<std::string> seen;
  static void CALLBACK Hook(HWND box, int, void* user) {
    char part[1024];
    GetWindowTextA(box, part, sizeof part);
    std::string text = part;
    for (HWND child = GetWindow(box, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
      GetWindowTextA(child, part, sizeof part);
      text += std::string("|") + part;
    }
    static_cast<Boxes*>(user)->seen.push_back(text);
    SendDlgItemMessageA(box, GetDlgItem(box, IDCANCEL) ? IDCANCEL : IDOK, BM_CLICK, 0, 0);
  }
};

// The boxes a save of `window` shows (under `saveAs`, or in place when empty).
std::vector<std::string> SaveBoxes(HWND window, const std::string& saveAs) {
  Boxes boxes;
  Send(window, OVM_SETERRORMODE, 0);
  PfSetModalHook(Boxes::Hook, &boxes);
  const LRESULT saved =
      saveAs.empty() ? Send(window, OVM_SAVEALBUM) : SendPath(window, OVM_SAVEALBUM, saveAs);
  PfSetModalHook(nullptr, nullptr);
  Send(window, OVM_SETERRORMODE, 1);
  EXPECT_EQ(saved, 0);
  return boxes.seen;
}

// An album another program rewrote in place behind the control (`cp other.alb album.alb`) has
// lost the stored images the control's items have there: neither a save in place nor one under
// another name writes anything, and the box says that the file was changed since it was
// opened. One renamed over it instead (`mv`) left the control's file whole: saved under another
// name it is written, only the save in place is refused, with the same reason.
TEST(AlbumSave, AnAlbumRewrittenBehindTheControlIsNotSavedAndTheBoxSaysWhy) {
  const std::string kReason =
      "|ファイルの保存ができませんでした。\n"
      "ファイルは開かれた後に他のアプリケーションで変更されています。";
  const struct {
    const char* name;
    bool inPlace;  // cp (the file rewritten) or mv (another file renamed over it)
    bool saveAs;
    bool saved;
  } cases[] = {
      {"cp, save in place", true, false, false},
      {"cp, save as", true, true, false},
      {"mv, save in place", false, false, false},
      {"mv, save as", false, true, true},
  };
  for (const auto& t : cases) {
    SCOPED_TRACE(t.name);
    pftest::ScratchFolder folder("albsave");
    ovtest::ItemModel model(3, 3);
    Send(model.window(), OVM_SETERRORMODE, 1);
    const std::string album = folder.S("album.alb"), saveAs = folder.S("saved.alb");
    ASSERT_EQ(SendPath(model.window(), OVM_SAVEALBUM, album), 1);
    {
      ovtest::ItemModel other(5, 2);
      Send(other.window(), OVM_SETERRORMODE, 1);
      ASSERT_EQ(SendPath(other.window(), OVM_SAVEALBUM, folder.S("other.alb")), 1);
    }
    const std::string others = folder.Read("other.alb");
    if (t.inPlace)
      folder.Write("album.alb", others);  // truncated and written: the same file
    else
      ASSERT_EQ(rename(folder.L("other.alb").c_str(), folder.L("album.alb").c_str()), 0);

    Send(model.window(), OVM_SETMODIFIED, 1);
    SetLastError(ERROR_SUCCESS);
    const LRESULT quiet = t.saveAs ? SendPath(model.window(), OVM_SAVEALBUM, saveAs)
                                   : Send(model.window(), OVM_SAVEALBUM);
    EXPECT_EQ(quiet, t.saved ? 1 : 0);
    EXPECT_TRUE(folder.Read("album.alb") == others);
    if (t.saved) {
      Control reader;
      ASSERT_EQ(SendPath(reader.window, OVM_OPENALBUM, saveAs), 1);
      EXPECT_EQ(reader.Count(), 3);
      continue;
    }
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_INVALID));
    EXPECT_FALSE(folder.Has("saved.alb"));
    EXPECT_EQ(Send(model.window(), OVM_GETMODIFIED), 1);
    const std::vector<std::string> seen = SaveBoxes(model.window(), t.saveAs ? saveAs : "");
    ASSERT_EQ(seen.size(), 1u) << ::testing::PrintToString(seen);
    EXPECT_EQ(seen[0].rfind("ファイル保存エラー: " + (t.saveAs ? saveAs : album) + "|", 0), 0u)
        << seen[0];
    EXPECT_NE(seen[0].find(kReason), std::string::npos) << seen[0];
    EXPECT_TRUE(folder.Read("album.alb") == others);
    EXPECT_FALSE(folder.Has("saved.alb"));
  }
}

// A second program that holds the album open (no delete sharing) until told to let go; with a
// title, the control it opened the album in is shown as a top-level window of that title.
PF_CHILD(album_holder) {
  const std::string album = args.at(0), title = args.at(1), ready = args.at(2), go = args.at(3);
  Control holder;
  if (SendPath(holder.window, OVM_OPENALBUM, album) != 1) return 2;
  if (!title.empty()) {
    SetWindowTextA(holder.window, title.c_str());
    ShowWindow(holder.window, SW_SHOWNA);
  }
  FILE* f = fopen(ready.c_str(), "w");
  if (!f) return 3;
  fclose(f);
  const bool told = pftest::WaitUntil(
      [&] {
        pftest::Pump();
        return access(go.c_str(), F_OK) == 0;
      },
      "the go");
  return told ? 0 : 4;
}

// Two programs with one album: the save is refused, and both the retry question and the box
// of the failed save name the program that holds the album, by its window's title or, without
// a window, by its program's name.
TEST(AlbumSave, ASaveRefusedBecauseAnotherProgramHoldsTheAlbumNamesIt) {
  const struct {
    const char* name;
    std::string title, named;
  } cases[] = {
      {"a window", "二冊目のアルバム - Pictavoｱﾙﾊﾞﾑ", "二冊目のアルバム - Pictavoｱﾙﾊﾞﾑ"},
      {"no window", "", "thumbgrid_test"},
  };
  for (const auto& t : cases) {
    SCOPED_TRACE(t.name);
    pftest::ScratchFolder folder("albsave");
    ovtest::ItemModel model(4, 2);
    Send(model.window(), OVM_SETERRORMODE, 1);
    const std::string album = folder.S("album.alb");
    ASSERT_EQ(SendPath(model.window(), OVM_SAVEALBUM, album), 1);
    const std::string saved = folder.Read("album.alb");
    auto holder = pftest::ChildProcess::Start("album_holder",
                                              {album, t.title, folder.L("ready"), folder.L("go")});
    ASSERT_TRUE(pftest::WaitUntil([&] { return folder.Has("ready"); }, "the holder"));

    Send(model.window(), OVM_SETMODIFIED, 1);
    const std::vector<std::string> seen = SaveBoxes(model.window(), "");
    ASSERT_EQ(seen.size(), 2u) << ::testing::PrintToString(seen);
    const std::string holderLine = "使用中のアプリケーション: " + t.named;
    EXPECT_EQ(seen[0].rfind("書き込みエラー: " + album + "|", 0), 0u) << seen[0];
    EXPECT_NE(seen[0].find("ファイルが他のアプリケーションで使用中です。"), std::string::npos)
        << seen[0];
    EXPECT_NE(seen[0].find(holderLine), std::string::npos) << seen[0];
    EXPECT_EQ(seen[1].rfind("ファイル保存エラー: " + album + "|", 0), 0u) << seen[1];
    const std::string failed = "|ファイルの保存ができませんでした。\n" +
                               std::string("ファイルが他のアプリケーションで使用中です。\n") +
                               holderLine;
    EXPECT_NE(seen[1].find(failed), std::string::npos) << seen[1];
    EXPECT_TRUE(folder.Read("album.alb") == saved);
    folder.Write("go", "");
    EXPECT_EQ(holder.Wait(), 0);
    // Let go, the album saves.
    EXPECT_EQ(Send(model.window(), OVM_SAVEALBUM), 1);
  }
}

// A name too long for the box's title is named whole in its text.
TEST(AlbumSave, TheBoxOfANameTooLongNamesItInItsText) {
  pftest::ScratchFolder folder("albsave");
  ovtest::ItemModel model(2, 2);
  Send(model.window(), OVM_SETERRORMODE, 1);
  const std::string longName = folder.S(std::string(MAX_PATH, 'n') + "長い名前.alb");
  Send(model.window(), OVM_SETMODIFIED, 1);
  const std::vector<std::string> seen = SaveBoxes(model.window(), longName);
  ASSERT_EQ(seen.size(), 1u) << ::testing::PrintToString(seen);
  const size_t text = seen[0].find('|');
  ASSERT_NE(text, std::string::npos);
  EXPECT_NE(seen[0].find("ファイル名の長さが制限を超えています。", text), std::string::npos)
      << seen[0];
  EXPECT_NE(seen[0].find(longName, text), std::string::npos) << seen[0];
}

}  // namespace

}  // namespace albumsave_test
