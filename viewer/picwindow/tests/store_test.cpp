// The picture store on its own: the stored bytes read by Python's zlib, the bounded reader,
// the exchange of the two stores, the worker's lifetime and the files' protection against
// another process's sweep of "THV*.TMP".
#include <gtest/gtest.h>
#include <windows.h>
#include <zlib.h>

#include <cstring>
#include <string>
#include <vector>

#include "child_process.h"
#include "dib_images.h"
#include "picwindow_store.h"
#include "picwindow_view.h"
#include "python_oracle.h"
#include "uikit.h"

namespace store_test {  // one unity batch may hold several test files

namespace {

// The packed DIB of a picture made by DIB_Alloc (header, table and rows in one block).
std::string Packed(const BITMAPINFOHEADER* h) {
  return std::string(reinterpret_cast<const char*>(h), size_t(DIB_GetAllocLength(h, 0)));
}

// Leaves the file position behind the bytes read. It neither takes the store's mutex nor waits for
// the worker, so call it only when no save is still writing.
std::string FileBytes(MemFile* file) {
  const DWORD size = kqGetFileSizeMem(file, nullptr);
  std::string out(size, '\0');
  DWORD got = 0;
  kqSetFilePosMem(file, 0);
  if (size != 0) kqReadFileMem(file, out.data(), size, &got, nullptr);
  out.resize(got);
  return out;
}

std::string Deflate(const std::string& data) {
  uLongf size = compressBound(uLong(data.size()));
  std::string out(size, '\0');
  compress2(reinterpret_cast<Bytef*>(out.data()), &size,
            reinterpret_cast<const Bytef*>(data.data()), uLong(data.size()), 1);
  out.resize(size);
  return out;
}

bool Reads(const std::string& stream) {
  BITMAPINFOHEADER* h = nullptr;
  BYTE* b = nullptr;
  const bool ok = picstore::ReadPackedBytes(reinterpret_cast<const BYTE*>(stream.data()),
                                            stream.size(), &h, &b);
  // A header must come back exactly when the reader reports success, so a rejected stream may not
  // leave a half-built picture with the caller.
  EXPECT_EQ(ok, h != nullptr);
  DIB_Free(h, b);
  return ok;
}

// A record with the two store files, as a control's creation makes them.
struct Store {
  ViewControlState state;
  Store() {
    EXPECT_TRUE(state.storeFiles[0].Create() && state.storeFiles[1].Create());
    // currentStore and undoStore only point at files that storeFiles owns. Save and Load use
    // currentStore, and Swap changes which file that is.
    state.currentStore = state.storeFiles[0].file;
    state.undoStore = state.storeFiles[1].file;
    state.mutexName = "KQPICWINDOW1234";
    // Created unowned. The name is fixed, so two Stores alive at once would share one mutex; each
    // test here keeps one at a time.
    state.mutex = CreateMutexA(nullptr, FALSE, state.mutexName.c_str());
  }
  ~Store() { CloseHandle(state.mutex); }
  std::string Load() {
    BITMAPINFOHEADER* h = nullptr;
    BYTE* b = nullptr;
    if (!picstore::Load(state, &h, &b)) return {};
    std::string out = Packed(h);
    DIB_Free(h, b);
    return out;
  }
};

TEST(PictureStore, StoredFileInflatesInPythonToThePackedDib) {
  Store store;
  std::vector<std::string> streams, packed;
  for (int depth : {1, 4, 8, 16, 24, 32}) {
    dibtest::Dib d(37, 23, depth);
    const size_t rows = size_t(d.Stride()) * d.H();
    // The loop runs over the whole stride, so the padding behind the 37 pixels is filled and
    // compared too: at 24 bits a row is 111 bytes of pixels and one of padding.
    for (size_t i = 0; i < rows; ++i) d.bits[i] = BYTE(i * 7 + depth);
    if (depth <= 8)
      for (int i = 0; i < (1 << depth); ++i) d.Table()[i] = dibtest::Quad(i, 255 - i, i / 2);
    ASSERT_EQ(picstore::Save(store.state, d.header, d.bits), 1) << depth;
    packed.push_back(Packed(d.header));
    EXPECT_EQ(store.Load(), packed.back()) << depth;
    streams.push_back(FileBytes(store.state.currentStore));
  }
  std::vector<std::optional<std::string>> answers;
  if (!suitetest::PythonTable("import zlib\ndef answer(data): return zlib.decompress(data)",
                              streams, &answers))
    GTEST_SKIP() << "python3 not available";
  // An answer Python could not give is an empty optional, which compares unequal to the picture
  // and fails the check without being dereferenced.
  for (size_t i = 0; i < packed.size(); ++i) EXPECT_EQ(answers[i], packed[i]) << i;
}

TEST(PictureStore, ReaderTakesOnlyStreamsThatMatchTheirHeader) {
  dibtest::Dib d(16, 9, 8);
  const std::string good = Packed(d.header);
  // The unchanged picture has to pass first, or the rejections below would prove nothing.
  ASSERT_TRUE(Reads(Deflate(good)));

  // Changes the header in a copy and compresses it again, so the zlib data stays sound and only
  // the header can be the reason for a rejection.
  auto withHeader = [&](auto change) {
    std::string s = good;
    change(reinterpret_cast<BITMAPINFOHEADER*>(s.data()));
    return Deflate(s);
  };
  const std::string stream = Deflate(good);
  // A row is 16 bytes here, so dropping 16 removes exactly the last one, and a height of 10 asks
  // for 16 bytes more than the stream holds. Both directions count: too few bytes fail, and so do
  // three extra ones behind the rows.
  const struct {
    const char* what;
    std::string stream;
  } bad[] = {
      {"empty", ""},
      {"cut in the rows", stream.substr(0, stream.size() / 2)},
      {"cut in the header", Deflate(good.substr(0, 20))},
      {"one row short", Deflate(good.substr(0, good.size() - 16))},
      {"bytes past the rows", Deflate(good + "xyz")},
      {"not zlib", std::string(64, 'A')},
      {"taller than its rows", withHeader([](BITMAPINFOHEADER* h) { h->biHeight = 10; })},
      {"claims 1 GiB", withHeader([](BITMAPINFOHEADER* h) { h->biWidth = h->biHeight = 16000; })},
      {"core header", withHeader([](BITMAPINFOHEADER* h) { h->biSize = 12; })},
      {"run-length rows", withHeader([](BITMAPINFOHEADER* h) { h->biCompression = BI_RLE8; })},
      {"top-down", withHeader([](BITMAPINFOHEADER* h) { h->biHeight = -9; })},
      {"depth 7", withHeader([](BITMAPINFOHEADER* h) { h->biBitCount = 7; })},
  };
  for (const auto& c : bad) EXPECT_FALSE(Reads(c.stream)) << c.what;
}

TEST(PictureStore, SwapExchangesTheWholeStores) {
  Store store;
  dibtest::Dib a(20, 10, 24), b(11, 7, 8);
  a.Fill(200, 10, 10);
  ASSERT_EQ(picstore::Save(store.state, a.header, a.bits), 1);
  EXPECT_EQ(store.state.currentStore, store.state.storeFiles[0].file);
  // No wait comes between Save and Swap, so the first picture must still end up in file 0 after
  // currentStore has moved to file 1. The two pictures differ in size and depth, so a mix-up would
  // show in the Load checks.
  picstore::Swap(store.state);
  EXPECT_EQ(store.state.currentStore, store.state.storeFiles[1].file);
  ASSERT_EQ(picstore::Save(store.state, b.header, b.bits), 1);
  EXPECT_EQ(store.Load(), Packed(b.header));
  picstore::Swap(store.state);
  EXPECT_EQ(store.Load(), Packed(a.header));
  picstore::Swap(store.state);
  EXPECT_EQ(store.Load(), Packed(b.header));
}

TEST(PictureStore, EditsInQuickSuccessionAndCloseWhileTheThreadRuns) {
  dibtest::Dib big(1500, 1000, 24);
  dibtest::PaintRamps(big);
  {
    Store store;
    for (int i = 0; i < 4; ++i) {
      // Alters the caller's own pixels right after the previous Save returned. Each save thus
      // holds a different picture, and the Load after the loop must give the last one, with all
      // four changes.
      big.SetRGB(i, 0, i, i, i);
      ASSERT_EQ(picstore::Save(store.state, big.header, big.bits), 1);
    }
    EXPECT_EQ(store.Load(), Packed(big.header));
    ASSERT_EQ(picstore::Save(store.state, big.header, big.bits), 1);
  }  // closed while the last thread may still compress
  Store store;
  EXPECT_EQ(picstore::Save(store.state, nullptr, big.bits), 0);
  EXPECT_EQ(store.Load(), "");  // nothing stored yet: no picture
}

// Deletes every "THV*.TMP" of the temp folder that it can, as a frame of another process
// does at its start; prints how many it deleted.
PF_CHILD(sweep_stores) {
  char folder[MAX_PATH], pattern[MAX_PATH + 16];
  GetTempPathA(MAX_PATH, folder);
  snprintf(pattern, sizeof pattern, "%sTHV*.TMP", folder);
  WIN32_FIND_DATAA found;
  HANDLE find = FindFirstFileA(pattern, &found);
  int seen = 0;
  if (find != INVALID_HANDLE_VALUE) {
    do {
      char path[2 * MAX_PATH];
      snprintf(path, sizeof path, "%s%s", folder, found.cFileName);
      // Counts only refusals caused by another process's open handle; a file that was deleted, or
      // that failed for another reason, adds nothing. The error code is read straight after the
      // failed call, before anything else can replace it.
      if (!DeleteFileA(path) && GetLastError() == ERROR_SHARING_VIOLATION) ++seen;
    } while (FindNextFileA(find, &found));
    FindClose(find);
  }
  // The exit code carries the answer: 0 when two or more files were refused. It asks for at least
  // two because stores held by further processes may match the pattern as well.
  return seen >= 2 ? 0 : 1;
}

TEST(PictureStore, AnotherProcessSweepCannotDeleteLiveStores) {
  Store store;
  dibtest::Dib d(8, 8, 24);
  ASSERT_EQ(picstore::Save(store.state, d.header, d.bits), 1);
  // Lets the worker finish first, so the sweep meets files that are protected by their open
  // handles alone and not by a write in progress.
  store.state.store.Wait();
  EXPECT_EQ(pftest::ChildProcess::Start("sweep_stores").Wait(), 0);
  EXPECT_NE(GetFileAttributesA(store.state.storeFiles[0].name.c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_NE(GetFileAttributesA(store.state.storeFiles[1].name.c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(store.Load(), Packed(d.header));
}

}  // namespace

}  // namespace store_test
