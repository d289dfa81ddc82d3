// Adding thumbnails: scanner input (through stand-ins of the scanner library and the save
// dialog defined here, found by name as the real ones would be) and pasting files.
#include <gtest/gtest.h>
#include <stdio.h>

#include <deque>
#include <functional>
#include <filesystem>
#include <string>
#include <vector>

#include "command_support.h"
#include "export.h"
#include "item_model.h"
#include "message_pump.h"
#include "modal_support.h"

// The save dialog of the picture dialogs is the album commands' stand-in (cmd_album_test.cpp);
// the scanner test answers it through this.
extern std::function<int(ImageFileDialogRequest*)> g_saveDialog;

namespace add_test {  // one unity batch may hold several test files

namespace {

namespace fs = std::filesystem;

// The scanner's pages of the running test, and the path the save dialog answers ("" cancels).
std::deque<HGLOBAL> g_pages;
std::string g_savePath;
int g_saveDialogs = 0;

// A packed DIB of `bits` bits (8: a grey table) in a movable block; `cut` bytes short.
HGLOBAL PackedBlock(int width, int height, int bits, size_t cut = 0) {
  const int colors = bits <= 8 ? 1 << bits : 0;
  const size_t stride = (static_cast<size_t>(width) * bits + 31) / 32 * 4;
  const size_t size = 40 + 4 * colors + stride * height;
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size - cut);
  auto* h = static_cast<BITMAPINFOHEADER*>(GlobalLock(block));
  BITMAPINFOHEADER header{40, width, height, 1, static_cast<WORD>(bits)};
  memcpy(h, &header, std::min<size_t>(40, size - cut));
  GlobalUnlock(block);
  return block;
}

}  // namespace

// Stand-ins of the outside libraries, bound by name.
extern "C" __attribute__((visibility("default"))) HGLOBAL ScanKit_Acquire(HWND, DWORD,
                                                                          HWND* window) {
  if (window) *window = nullptr;
  if (g_pages.empty()) return nullptr;
  HGLOBAL page = g_pages.front();
  g_pages.pop_front();
  return page;
}

namespace {

TEST(AddThumbnails, ScanBlockIsCheckedAgainstItsSize) {
  struct Case {
    int width, height, bits;
    size_t cut;
    bool good;
  } cases[] = {
      {3, 2, 8, 0, true},  {3, 2, 8, 1, false}, {3, 2, 24, 0, true},    {3, 2, 24, 1, false},
      {5, 5, 1, 0, true},  {5, 5, 1, 1, false}, {3, 2, 8, 1000, false},  // shorter than the table
      {3, 2, 7, 0, false},                                               // no such depth
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bits * 1000 + static_cast<int>(c.cut));
    HGLOBAL block = PackedBlock(c.width, c.height, c.bits, c.cut);
    const void* dib = GlobalLock(block);
    std::vector<BYTE> info;
    const BYTE* bits = ScanBlockBits(dib, GlobalSize(block), &info);
    EXPECT_EQ(bits != nullptr, c.good);
    if (bits) {
      EXPECT_EQ(reinterpret_cast<const BITMAPINFOHEADER*>(info.data())->biWidth, c.width);
      EXPECT_EQ(info.size(), 40u + 4 * (c.bits <= 8 ? 1u << c.bits : 0));
    }
    GlobalUnlock(block);
    GlobalFree(block);
  }
  // A header whose size passes the block, and a block of two bytes.
  BITMAPINFOHEADER big{124, 1, 1, 1, 8};
  std::vector<BYTE> out;
  EXPECT_EQ(ScanBlockBits(&big, 40, &out), nullptr);
  EXPECT_EQ(ScanBlockBits(&big, 2, &out), nullptr);
  // A row too long to lay out, with the tallest height: no line length, so no bits.
  BITMAPINFOHEADER wide{40, 0x24000003, INT32_MIN, 1, 24};
  EXPECT_EQ(ScanBlockBits(&wide, sizeof wide, &out), nullptr);
}

TEST(AddThumbnails, ScannerPagesAreSavedAndAddedShortBlocksSkipped) {
  ovtest::ItemModel model(0);
  HWND w = model.window();
  cmdtest::Recorder recorder(w);
  recorder.Handle(OVM_GETIMAGETYPES, [](WPARAM, LPARAM l) {
    int* types = reinterpret_cast<int*>(l);
    types[0] = IMGTYPE_BITMAP;
    types[1] = IMGTYPE_JPEG;
    return LRESULT{2};
  });
  std::vector<std::string> added;
  recorder.Handle(OVM_ADDFILES, [&](WPARAM wp, LPARAM lp) {
    for (int i = 0; i < LOWORD(wp); ++i) added.push_back(reinterpret_cast<LPSTR*>(lp)[i]);
    return LRESULT{1};
  });
  char folder[MAX_PATH], path[MAX_PATH];
  GetTempPathA(sizeof folder, folder);
  GetTempFileNameA(folder, "OVS", 0, path);
  g_savePath = path;
  g_saveDialogs = 0;
  g_saveDialog = [](ImageFileDialogRequest* request) {
    ++g_saveDialogs;
    lstrcpynA(request->file, g_savePath.c_str(), static_cast<int>(request->fileSize));
    for (int i = 0; i < request->typeCount; ++i)
      if (request->types[i] == IMGTYPE_BITMAP) request->filterIndex = i + 1;
    return 1;
  };
  g_pages = {PackedBlock(6, 4, 8), PackedBlock(6, 4, 24, 3), PackedBlock(5, 3, 24)};
  cmdtest::Command(w, IDM_TWAININPUT);
  // Two whole pages asked for a name and added; the short one skipped without a dialog.
  EXPECT_EQ(g_saveDialogs, 2);
  ASSERT_EQ(added.size(), 2u);
  EXPECT_EQ(added[0], g_savePath);
  char unix[MAX_PATH];
  ASSERT_TRUE(PfToLinuxPath(path, unix, sizeof unix));
  FILE* p = popen(("identify -format '%w %h' '" + std::string(unix) + "'").c_str(), "r");
  char size[64] = {};
  fgets(size, sizeof size, p);
  pclose(p);
  EXPECT_STREQ(size, "5 3");
  g_saveDialog = nullptr;
  g_savePath.clear();
  DeleteFileA(path);
}

// A dropped-file list of `names` on the clipboard.
void PutFilesOnClipboard(HWND owner, const std::vector<std::string>& names) {
  std::string list;
  for (const std::string& name : names) list += name + '\0';
  list += '\0';
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(DROPFILES) + list.size());
  auto* drop = static_cast<DROPFILES*>(GlobalLock(block));
  drop->pFiles = sizeof(DROPFILES);
  memcpy(drop + 1, list.data(), list.size());
  GlobalUnlock(block);
  ASSERT_TRUE(OpenClipboard(owner));
  EmptyClipboard();
  SetClipboardData(CF_HDROP, block);
  CloseClipboard();
}

TEST(AddThumbnails, PasteIntoAFolderViewRenamesCopiesFromThatFolder) {
  ovtest::ItemModel model(0);
  HWND w = model.window();
  OverviewControl* c = model.control();
  char temp[MAX_PATH], viewed[MAX_PATH], other[MAX_PATH];
  GetTempPathA(sizeof temp, temp);
  for (char* folder : {viewed, other}) {
    GetTempFileNameA(temp, "OVP", 0, folder);
    DeleteFileA(folder);
    CreateDirectoryA(folder, nullptr);
  }
  auto write = [](const std::string& path) {
    HANDLE f = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD n = 0;
    WriteFile(f, "x", 1, &n, nullptr);
    CloseHandle(f);
  };
  const std::string inViewed = std::string(viewed) + "\\a.bmp";
  const std::string inOther = std::string(other) + "\\b.bmp";
  write(inViewed);
  write(inOther);
  c->styleCopy |= OVS_FOLDER;
  c->workers.folder = ovtest::CopyText(viewed);
  auto count = [&] {
    char unix[MAX_PATH];
    PfToLinuxPath(viewed, unix, sizeof unix);
    return std::distance(fs::directory_iterator(unix), fs::directory_iterator{});
  };
  PutFilesOnClipboard(w, {inViewed});
  cmdtest::Command(w, IDM_PASTE);
  EXPECT_EQ(count(), 2);  // a.bmp and its renamed copy
  // The paste lists the folder again; the control refuses commands while that listing is busy.
  EXPECT_TRUE(pftest::PumpMessagesUntil([&] {
    return kqSendMsg(w, OVM_GETITEMCOUNT, 0, 0) == 2 && !kqSendMsg(w, OVM_GETBUSY, 0, 0) &&
           !c->workerThread;
  }));
  PutFilesOnClipboard(w, {inOther});
  cmdtest::Command(w, IDM_PASTE);
  EXPECT_EQ(count(), 3);
  EXPECT_NE(GetFileAttributesA((std::string(viewed) + "\\b.bmp").c_str()), INVALID_FILE_ATTRIBUTES);
  for (char* folder : {viewed, other}) {
    char unix[MAX_PATH];
    PfToLinuxPath(folder, unix, sizeof unix);
    fs::remove_all(unix);
  }
}

TEST(AddThumbnails, PasteIntoAnEmptyAlbumAddsAtTheEndWithoutAsking) {
  ovtest::ItemModel model(0);
  HWND w = model.window();
  cmdtest::Recorder recorder(w);
  std::vector<std::string> added;
  recorder.Handle(OVM_ADDFILESASYNC, [&](WPARAM wp, LPARAM lp) {
    for (int i = 0; i < LOWORD(wp); ++i) added.push_back(reinterpret_cast<LPSTR*>(lp)[i]);
    return LRESULT{1};
  });
  PutFilesOnClipboard(w, {"C:\\p\\one.jpg", "C:\\p\\two.jpg"});
  pftest::TakeModalRecords();
  cmdtest::Command(w, IDM_PASTE);
  EXPECT_EQ(added, (std::vector<std::string>{"C:\\p\\one.jpg", "C:\\p\\two.jpg"}));
  ASSERT_EQ(recorder.Of(OVM_SETINSERTPOS).size(), 1u);
  EXPECT_EQ(static_cast<int>(recorder.Of(OVM_SETINSERTPOS)[0].wParam), -1);
  EXPECT_EQ(PfGetModalRecords(nullptr, 0), 0);
  EXPECT_EQ(model.control()->pendingDrops, nullptr);
}

}  // namespace

}  // namespace add_test
