// Folder mode and the workers: listings by the folder thread (a burst of requests lists only
// the newest folder), refreshes after changes on disk, the builder filling deferred items,
// the long-command worker's refusal during a folder read, the stop that joins both threads,
// and the cell filling that leaves protected cells alone. Every sleep of the workers is
// scaled to 0 here.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "core.h"
#include "dispatch.h"
#include "folder.h"
#include "icon_support.h"
#include "item_model.h"
#include "message_pump.h"
#include "platform/automation.h"
#include "readahead.h"
#include "thumbgrid.h"
#include "wait_until.h"

namespace folder_test {  // one unity batch may hold several test files

namespace {

LRESULT Send(HWND w, UINT msg, WPARAM wp = 0, LPARAM lp = 0) { return kqSendMsg(w, msg, wp, lp); }

// Answers OVM_GETIMAGECOUNT with `multiCount` for the open file of `multiSize` bytes.
std::atomic<int> g_multiCount{3};
std::atomic<DWORD> g_multiSize{0};
WNDPROC g_controlProc = nullptr;
LRESULT CALLBACK CountingProc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == OVM_GETIMAGECOUNT && lp &&
      kqGetFileSizeMem(reinterpret_cast<MemFile*>(lp), nullptr) == g_multiSize)
    return g_multiCount;
  return CallWindowProcA(g_controlProc, w, msg, wp, lp);
}

DWORD SizeOf(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data);
  return data.nFileSizeLow;
}

class FolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetWorkerPacing(0);
    char temp[MAX_PATH];
    GetTempPathA(sizeof temp, temp);
    static int n = 0;
    root_ = std::string(temp) + "ovfolder" + std::to_string(GetCurrentProcessId()) + "_" +
            std::to_string(++n);
    CreateDirectoryA(root_.c_str(), nullptr);
  }
  void TearDown() override {
    for (HWND w : windows_)
      if (IsWindow(w)) DestroyWindow(w);
    for (auto it = files_.rbegin(); it != files_.rend(); ++it)
      if (!DeleteFileA(it->c_str())) RemoveDirectoryA(it->c_str());
    RemoveDirectoryA(root_.c_str());
    SetWorkerPacing(1);
  }

  std::string Folder(const std::string& name) {
    const std::string path = root_ + "\\" + name;
    CreateDirectoryA(path.c_str(), nullptr);
    files_.push_back(path);
    return path;
  }
  std::string Picture(const std::string& folder, const std::string& name, int seed = 0,
                      int type = IMGTYPE_JPEG) {
    const std::string path = folder + "\\" + name;
    DibImage picture = ovtest::MakeTestPicture(64 + seed, 48, seed);
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    MemFile* mf = kqAllocFileMem(MEMFILE_HANDLE, file, 0);
    DIB_WriteFile(nullptr, mf, type, 24, nullptr, nullptr, picture.header, picture.bits);
    kqFreeFileMem(mf);
    CloseHandle(file);
    DIB_Free(picture.header, picture.bits);
    if (std::find(files_.begin(), files_.end(), path) == files_.end()) files_.push_back(path);
    return path;
  }
  HWND Control(DWORD style = OVS_FOLDER) {
    HWND w = CreateWindowExA(0, OVERVIEW_CLASS, "", WS_POPUP | style, 0, 0, 640, 480, nullptr,
                             nullptr, nullptr, nullptr);
    windows_.push_back(w);
    return w;
  }
  static std::vector<std::string> Paths(HWND w) {
    std::vector<std::string> paths;
    OverviewControl* c = LiveControl(w);
    for (int i = 0; i < c->itemCount; ++i)
      paths.push_back(c->items[i] && c->items[i]->path ? c->items[i]->path : "");
    return paths;
  }
  // The folder thread has ended and was joined.
  static bool FolderIdle(HWND w) {
    return pftest::PumpMessagesUntil([&] { return !LiveControl(w)->workerThread; });
  }
  // Every item whose file exists has its thumbnail stored by the builder.
  static bool AllBuilt(HWND w) {
    return pftest::PumpMessagesUntil([&] {
      ControlLock lock(w, OVMUTEX_IMAGE);
      OverviewControl* c = LiveControl(w);
      for (int i = 0; i < c->itemCount; ++i)
        if (kqFileExist(c->items[i]->path) && c->items[i]->storedSize == 0) return false;
      return true;
    });
  }

  std::string root_;
  std::vector<std::string> files_;
  std::vector<HWND> windows_;
};

TEST_F(FolderTest, ABurstOfBrowseCallsListsOnlyTheNewestFolder) {
  const std::string a = Folder("a"), b = Folder("b"), c = Folder("c");
  for (int i = 0; i < 40; ++i) Picture(a, "a" + std::to_string(i) + ".jpg", i % 10);
  Picture(b, "b0.jpg");
  const std::string c0 = Picture(c, "c0.jpg", 1), c1 = Picture(c, "c1.jpg", 2);
  HWND w = Control();
  EXPECT_EQ(kqImageOverView_BrowseFolder(w, 0, a.c_str(), 0), 1);
  EXPECT_EQ(kqImageOverView_BrowseFolder(w, 0, b.c_str(), 0), 1);
  EXPECT_EQ(kqImageOverView_BrowseFolder(w, 0, c.c_str(), 0), 1);
  // While a read runs, a threaded add is refused: the two share the thread slot.
  LPSTR add[] = {const_cast<LPSTR>(c0.c_str())};
  EXPECT_EQ(StartLongCommandThread(w, OVM_ADDFILESASYNC, 1, reinterpret_cast<LPARAM>(add)), 0);
  ASSERT_TRUE(FolderIdle(w));
  std::vector<std::string> paths = Paths(w);
  std::sort(paths.begin(), paths.end());
  EXPECT_EQ(paths, (std::vector<std::string>{c0, c1}));
  char folder[MAX_PATH] = "";
  EXPECT_EQ(Send(w, OVM_GETFOLDERPATH, 0, reinterpret_cast<LPARAM>(folder)),
            static_cast<LRESULT>(c.size() + 1));
  EXPECT_EQ(folder, c);
  EXPECT_TRUE(AllBuilt(w));
  EXPECT_EQ(Send(w, OVM_STOPWORKERS, 0), 1);
  EXPECT_EQ(LiveControl(w)->workerThread, nullptr);
  EXPECT_EQ(LiveControl(w)->builderThread, nullptr);
}

TEST_F(FolderTest, AStopDuringAReadJoinsBothWorkersAndDropsThePendingRequest) {
  const std::string a = Folder("s");
  for (int i = 0; i < 30; ++i) Picture(a, "s" + std::to_string(i) + ".jpg", i % 10);
  HWND w = Control();
  ASSERT_EQ(kqImageOverView_BrowseFolder(w, 0, a.c_str(), 0), 1);
  ASSERT_EQ(kqImageOverView_BrowseFolder(w, 0, a.c_str(), 0), 1);  // waits as pending
  EXPECT_EQ(Send(w, OVM_STOPWORKERS, 0), 1);
  OverviewControl* c = LiveControl(w);
  EXPECT_EQ(c->workerThread, nullptr);
  EXPECT_EQ(c->builderThread, nullptr);
  EXPECT_FALSE(FolderStateOf(c).pending.has_value());
  pftest::Pump();  // the read's last post finds nothing to join or start
  EXPECT_EQ(c->workerThread, nullptr);
  EXPECT_EQ(kqImageOverView_BrowseFolder(w, 0, a.c_str(), 0), 0);  // no workers after a stop
}

TEST_F(FolderTest, BrowsingNeedsFolderModeAndAnEmptyListingForgetsTheFolder) {
  HWND plain = Control(0);
  EXPECT_EQ(kqImageOverView_BrowseFolder(plain, 0, root_.c_str(), 0), 0);
  EXPECT_EQ(LiveControl(plain)->workerThread, nullptr);
  EXPECT_EQ(LiveControl(plain)->builderThread, nullptr);  // no builder outside folder mode
  EXPECT_EQ(Send(plain, OVM_ADDFOLDER, 0, reinterpret_cast<LPARAM>(root_.c_str())), 0);

  HWND w = Control();
  EXPECT_NE(LiveControl(w)->builderThread, nullptr);
  EXPECT_EQ(Send(w, OVM_GETFOLDERPATH), 0);
  EXPECT_EQ(Send(w, OVM_ADDFOLDER, 1, 0), 0);  // nothing to append to
  Picture(root_, "x.jpg");
  files_.push_back(root_ + "\\x.jpg");
  EXPECT_EQ(Send(w, OVM_ADDFOLDER, 0, reinterpret_cast<LPARAM>(root_.c_str())), 1);
  EXPECT_EQ(LiveControl(w)->itemCount, 1);
  EXPECT_EQ(Send(w, OVM_ADDFOLDER, 0, reinterpret_cast<LPARAM>("")), 1);
  EXPECT_EQ(LiveControl(w)->itemCount, 0);
  EXPECT_EQ(Send(w, OVM_GETFOLDERPATH), 0);

  EXPECT_EQ(Send(w, OVM_GETFOLDERPATTERN), 0);
  EXPECT_EQ(Send(w, OVM_SETFOLDERPATTERN, 0, reinterpret_cast<LPARAM>("*.png")), 1);
  char pattern[16] = "";
  EXPECT_EQ(Send(w, OVM_GETFOLDERPATTERN, 0, reinterpret_cast<LPARAM>(pattern)), 6);
  EXPECT_STREQ(pattern, "*.png");
  EXPECT_EQ(Send(w, OVM_ADDFOLDER, 0, reinterpret_cast<LPARAM>(root_.c_str())), 1);
  EXPECT_EQ(LiveControl(w)->itemCount, 0);  // the wild card leaves the JPEG out
}

TEST_F(FolderTest, ARefreshDropsRemovedFilesAndRereadsChangedOnes) {
  const std::string d = Folder("d");
  const std::string keep = Picture(d, "keep.jpg", 1), change = Picture(d, "change.jpg", 2),
                    gone = Picture(d, "gone.jpg", 3);
  HWND w = Control();
  ASSERT_EQ(Send(w, OVM_ADDFOLDER, 0, reinterpret_cast<LPARAM>(d.c_str())), 1);
  ASSERT_TRUE(AllBuilt(w));
  OverviewControl* c = LiveControl(w);
  ASSERT_EQ(c->itemCount, 3);
  DeleteFileA(gone.c_str());
  Picture(d, "change.jpg", 9);  // another size
  FILETIME later{0x12345678, 0x01D00000};
  HANDLE h = CreateFileA(change.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  SetFileTime(h, nullptr, nullptr, &later);
  CloseHandle(h);
  const bool lookup = FindHandler(OVM_BUILDLOOKUP) != nullptr;
  const std::string added = Picture(d, "added.jpg", 4);
  Send(w, OVM_STOPWORKERS, 1);
  const LRESULT result = Send(w, OVM_READFOLDERITEMS, 0, 0);
  EXPECT_EQ(result, lookup ? 1 : 0);  // the final append needs the name index
  std::vector<std::string> paths = Paths(w);
  std::vector<std::string> expected{change, keep};
  if (lookup) expected.push_back(added);
  std::sort(paths.begin(), paths.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(paths, expected);
  for (int i = 0; i < c->itemCount; ++i) {
    const OverviewItem* item = c->items[i];
    if (item->path == keep) {  // unchanged: kept as it was
      EXPECT_NE(item->storedSize, 0u);
    }
    if (item->path == change) {  // refreshed for the builder
      EXPECT_EQ(CompareFileTime(&item->fileInfo.ftLastWriteTime, &later), 0);
    }
  }
  Send(w, OVM_STOPWORKERS, 2);
  EXPECT_TRUE(AllBuilt(w));
}

TEST_F(FolderTest, ImagesPerFileOfOneRelistsAFolderWithAThreeImageFile) {
  const std::string d = Folder("m");
  const std::string one = Picture(d, "one.jpg", 1);
  const std::string multi = Picture(d, "multi.jpg", 7);
  g_multiSize = SizeOf(multi);
  ASSERT_NE(SizeOf(one), g_multiSize);
  HWND w = Control();
  g_controlProc = kqImageOV_Subclass(w, &CountingProc);
  ASSERT_EQ(Send(w, OVM_ADDFOLDER, 0, reinterpret_cast<LPARAM>(d.c_str())), 1);
  EXPECT_EQ(LiveControl(w)->itemCount, 4);  // all three images of the multi-image file
  Send(w, OVM_SETIMAGESPERFILE, 1);
  Send(w, OVM_READFOLDERITEMS, 0, 0);
  EXPECT_EQ(LiveControl(w)->itemCount, 2);  // listed afresh with one image per file
  // Every file with one image: the images-per-file change keeps the items.
  g_multiCount = 1;
  Send(w, OVM_ADDFOLDER, 0, reinterpret_cast<LPARAM>(d.c_str()));
  Send(w, OVM_SETIMAGESPERFILE, 0);
  const OverviewItem* first = LiveControl(w)->items[0];
  Send(w, OVM_READFOLDERITEMS, 0, 0);
  ASSERT_GE(LiveControl(w)->itemCount, 1);
  EXPECT_EQ(LiveControl(w)->items[0], first);
  g_multiCount = 3;
}

TEST_F(FolderTest, ARefreshWithoutATypeDeletesExactlyItsItems) {
  const std::string d = Folder("t");
  const std::string png = Picture(d, "p.png", 1, IMGTYPE_PNG);
  Picture(d, "j.jpg", 2);
  HWND w = Control();
  ASSERT_EQ(Send(w, OVM_ADDFOLDER, 0, reinterpret_cast<LPARAM>(d.c_str())), 1);
  ASSERT_EQ(LiveControl(w)->itemCount, 2);
  INT onlyPng[] = {IMGTYPE_PNG};
  Send(w, OVM_READFOLDERITEMS, 1, reinterpret_cast<LPARAM>(onlyPng));
  EXPECT_EQ(Paths(w), std::vector<std::string>{png});
}

// A picture whose full path is longer than an item can hold gets no item (neither a blank one
// nor one with a cut path); the listing names the first such picture in one box at its end,
// and says nothing in quiet mode.
TEST_F(FolderTest, PicturesWithPathsTooLongForAnItemAreLeftOutAndNamedInOneBox) {
  const std::string d = Folder("long");
  const std::string shorter = Picture(d, "b.jpg", 1);
  Picture(d, std::string(246, 'a') + ".jpg", 2);
  Picture(d, std::string(246, 'c') + ".jpg", 3);
  ASSERT_GT(d.size() + 1 + 250, static_cast<size_t>(MAX_PATH));
  HWND w = Control();
  PfModalRecord records[4];
  PfGetModalRecords(records, 4);
  ASSERT_EQ(Send(w, OVM_ADDFOLDER, 0, reinterpret_cast<LPARAM>(d.c_str())), 1);
  EXPECT_EQ(Paths(w), std::vector<std::string>{shorter});
  ASSERT_EQ(PfGetModalRecords(records, 4), 1);
  EXPECT_EQ(std::string(records[0].title).rfind("読み込みエラー: " + d + "\\", 0), 0u)
      << records[0].title;
  // Appending leaves them out again (one box), as it passes over the picture already shown.
  ASSERT_EQ(Send(w, OVM_ADDFOLDER, 1, reinterpret_cast<LPARAM>(d.c_str())), 1);
  EXPECT_EQ(Paths(w), std::vector<std::string>{shorter});
  EXPECT_EQ(PfGetModalRecords(records, 4), 1);
  Send(w, OVM_SETERRORMODE, 1);
  ASSERT_EQ(Send(w, OVM_ADDFOLDER, 0, reinterpret_cast<LPARAM>(d.c_str())), 1);
  EXPECT_EQ(Paths(w), std::vector<std::string>{shorter});
  EXPECT_EQ(PfGetModalRecords(nullptr, 0), 0);
}

TEST_F(FolderTest, TheBuilderLeavesAMissingFileWaiting) {
  const std::string d = Folder("b");
  Picture(d, "a.jpg", 1);
  HWND w = Control();
  ASSERT_EQ(Send(w, OVM_ADDFOLDER, 0, reinterpret_cast<LPARAM>(d.c_str())), 1);
  OverviewItemInfo info{};
  info.size = OVERVIEWITEMINFO_SIZE;
  info.mask = ITEMMASK_RESET | ITEMMASK_IMAGEREF;
  info.imageType = IMGTYPE_JPEG;
  ASSERT_TRUE(Send(w, OVM_INSERTITEM, 1, reinterpret_cast<LPARAM>(&info)));
  const std::string missing = d + "\\missing.jpg";
  info.mask = ITEMMASK_PATH | ITEMMASK_IMAGEREF | ITEMMASK_DEFERRED;
  info.path = const_cast<LPSTR>(missing.c_str());
  Send(w, OVM_UPDATEITEM, 1, reinterpret_cast<LPARAM>(&info));
  ASSERT_TRUE(AllBuilt(w));
  ASSERT_TRUE(pftest::PumpMessagesUntil([&] { return LiveControl(w)->workers.builderIdle == 1; }));
  const OverviewItem* item = LiveControl(w)->items[1];
  EXPECT_EQ(item->storedSize, 0u);
  EXPECT_EQ(item->needsRead, 1);
}

TEST_F(FolderTest, TheLongCommandWorkerSendsTheAddAndEnds) {
  HWND w = Control(0);
  const std::string d = Folder("l");
  const std::string a = Picture(d, "a.jpg");
  std::atomic<int> adds{0};
  static std::atomic<int>* s_adds;
  s_adds = &adds;
  static WNDPROC s_old;
  s_old = kqImageOV_Subclass(w, [](HWND h, UINT msg, WPARAM wp, LPARAM lp) -> LRESULT {
    if (msg == OVM_ADDFILES) {
      auto** paths = reinterpret_cast<LPSTR*>(lp);
      if (LOWORD(wp) == 1 && HIWORD(wp) == 0x0102 && paths && paths[0]) ++*s_adds;
      return 1;
    }
    return CallWindowProcA(s_old, h, msg, wp, lp);
  });
  LPSTR list[] = {const_cast<LPSTR>(""), const_cast<LPSTR>(a.c_str())};
  EXPECT_EQ(StartLongCommandThread(w, OVM_ADDFILESASYNC, MAKELONG(2, 0x0102),
                                   reinterpret_cast<LPARAM>(list)),
            1);
  EXPECT_TRUE(FolderIdle(w));
  EXPECT_EQ(adds, 1);  // the empty path was not copied
  EXPECT_EQ(StartLongCommandThread(w, OVM_ADDFILESEXASYNC, 0, 0), 0);
}

// An add on the long-command worker inserts where the control's insert position was when it
// started, though the control's thread sets the next position while the add runs (a second
// drop does); the new position waits for the next add.
TEST_F(FolderTest, ALongCommandAddKeepsThePositionItStartedWith) {
  HWND w = Control(0);
  const std::string d = Folder("p");
  for (int i = 0; i < 4; ++i) {
    std::string name = Picture(d, std::to_string(i) + ".jpg", i);
    LPSTR one[] = {name.data()};
    ASSERT_EQ(Send(w, OVM_ADDFILES, 1, reinterpret_cast<LPARAM>(one)), 1);
  }
  std::string added = Picture(d, "new.jpg", 9);
  static std::atomic<int> s_stage;  // 1: the worker's add arrived; 2: the next position is set
  s_stage = 0;
  static WNDPROC s_old;
  s_old = kqImageOV_Subclass(w, [](HWND h, UINT msg, WPARAM wp, LPARAM lp) -> LRESULT {
    if (msg == OVM_ADDFILES && s_stage == 0) {
      s_stage = 1;
      while (s_stage != 2) std::this_thread::yield();
    }
    return CallWindowProcA(s_old, h, msg, wp, lp);
  });
  Send(w, OVM_SETINSERTPOS, 1);
  LPSTR list[] = {added.data()};
  ASSERT_EQ(StartLongCommandThread(w, OVM_ADDFILESASYNC, 1, reinterpret_cast<LPARAM>(list)), 1);
  ASSERT_TRUE(pftest::WaitUntil([] { return s_stage == 1; }, "the worker's add"));
  Send(w, OVM_SETINSERTPOS, 3);
  s_stage = 2;
  ASSERT_TRUE(FolderIdle(w));
  EXPECT_EQ(Send(w, OVM_GETADDRESULT), 1);
  const std::vector<std::string> paths = Paths(w);
  ASSERT_EQ(paths.size(), 5u);
  EXPECT_NE(paths[1].find("new.jpg"), std::string::npos) << paths[1];
  EXPECT_EQ(LiveControl(w)->insertPos, 3);
}

// A person selects everything listed so far while the folder thread ends its listing: the
// thread reads the selection under the control's mutexes. The thread waits at its end-of-list
// progress report, the selection changes, and the thread goes on; the wait and the go-ahead
// are relaxed atomics, which order nothing, so that only the control's own locking orders
// the selection's change before the thread's read (ThreadSanitizer reports it otherwise).
TEST_F(FolderTest, TheFolderThreadReadsTheSelectionAPersonChangesUnderTheControlsLocks) {
  const std::string d = Folder("s");
  for (int i = 0; i < 3; ++i) Picture(d, std::to_string(i) + ".jpg", i);
  HWND w = Control();
  static std::atomic<int> s_stage;  // 1: the thread reports the list's end; 2: selected
  s_stage.store(0, std::memory_order_relaxed);
  static WNDPROC s_old;
  s_old = kqImageOV_Subclass(w, [](HWND h, UINT msg, WPARAM wp, LPARAM lp) -> LRESULT {
    const LRESULT result = CallWindowProcA(s_old, h, msg, wp, lp);
    if (msg == RegisteredMessageId(RM_PROGRESS) && wp == PROGRESS_OP_ADDTHUMBS &&
        reinterpret_cast<const ProgressState*>(lp)->state == PROGRESS_END &&
        s_stage.load(std::memory_order_relaxed) == 0) {
      s_stage.store(1, std::memory_order_relaxed);
      while (s_stage.load(std::memory_order_relaxed) != 2) std::this_thread::yield();
    }
    return result;
  });
  ASSERT_EQ(kqImageOverView_BrowseFolder(w, 0, d.c_str(), 0), 1);
  ASSERT_TRUE(
      pftest::PumpMessagesUntil([] { return s_stage.load(std::memory_order_relaxed) == 1; }));
  Send(w, OVM_SELECTALL);
  s_stage.store(2, std::memory_order_relaxed);
  ASSERT_TRUE(FolderIdle(w));
  EXPECT_EQ(Paths(w).size(), 3u);
  int* selected = nullptr;
  EXPECT_GE(Send(w, OVM_GETSELCOUNT, 0, reinterpret_cast<LPARAM>(&selected)), 1);
}

// An icon library in a listed folder gives one item per icon image, group by group, up to the
// images-per-file setting, each with its group and image as read parameters.
TEST_F(FolderTest, AnIconLibraryIsListedImageByImage) {
  using namespace icontest;
  auto group = [](int a, int b) {
    return Group(1, {{ImageData(16, 16, 4, a), a}, {ImageData(16, 16, 4, b), b}});
  };
  std::vector<NeResource> images;
  for (int i = 1; i <= 6; ++i) images.push_back({0x8000 + i, ImageData(16, 16, 4, i)});
  const std::string library =
      NeFile({{0x800E, {{0x8001, group(1, 2)}, {0x8002, group(3, 4)}, {0x8003, group(5, 6)}}},
              {0x8003, images}});
  const std::string d = Folder("icons"), path = d + "\\icons.icl";
  files_.push_back(path);
  HANDLE f = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  DWORD written = 0;
  WriteFile(f, library.data(), static_cast<DWORD>(library.size()), &written, nullptr);
  CloseHandle(f);
  HWND w = Control();
  Send(w, OVM_SETERRORMODE, 1);
  Send(w, OVM_SETIMAGESPERFILE, 5);
  ASSERT_EQ(kqImageOverView_BrowseFolder(w, 0, d.c_str(), 0), 1);
  ASSERT_TRUE(FolderIdle(w));
  OverviewControl* c = LiveControl(w);
  ASSERT_EQ(c->itemCount, 5);
  const int expected[5][2] = {{0, 0}, {0, 1}, {1, 0}, {1, 1}, {2, 0}};
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    const OverviewItem* item = c->items[i];
    EXPECT_EQ(item->imageType, IMGTYPE_ICON);
    EXPECT_EQ(item->imageIndex, i);
    EXPECT_EQ(item->readParamCount, 2u);
    EXPECT_EQ(item->readParams[0], expected[i][0]);
    EXPECT_EQ(item->readParams[1], expected[i][1]);
  }
}

// A rebuild asked on the control's thread while the folder thread makes thumbnails is refused
// and marked; the listing's end performs it.
TEST_F(FolderTest, ARebuildRefusedDuringAListingRunsAtItsEnd) {
  const std::string d = Folder("f");
  Picture(d, "a.jpg", 1);
  HWND w = Control();
  OverviewControl* c = LiveControl(w);
  {
    // The folder thread's thumbnail operation, as the control sees it.
    const HANDLE fake = reinterpret_cast<HANDLE>(1);
    c->workerThread = fake;
    c->thumbJobFlag = 1;
    EXPECT_EQ(Send(w, OVM_REBUILDTHUMBNAILS, static_cast<WPARAM>(-1)), 0);
    EXPECT_EQ(c->workers.rebuildPending, 1);
    c->workerThread = nullptr;
    c->thumbJobFlag = 0;
  }
  ASSERT_EQ(kqImageOverView_BrowseFolder(w, 0, d.c_str(), 0), 1);
  ASSERT_TRUE(FolderIdle(w));
  EXPECT_EQ(c->workers.rebuildPending, 0);  // performed (and so cleared) at the end
  EXPECT_EQ(Send(w, OVM_REBUILDTHUMBNAILS, static_cast<WPARAM>(-1)), 1);
}

// A converted copy on the long-command worker works from the worker's own copy of the request
// (name part, sizes, paths), which the caller may change or free at once.
TEST_F(FolderTest, AConvertedCopyOnTheWorkerKeepsItsOwnRequest) {
  const std::string d = Folder("f"), out = Folder("out");
  const std::string a = Picture(d, "a.jpg", 1);
  HWND w = Control(0);
  Send(w, OVM_SETERRORMODE, 1);
  {
    std::string path = a, part = "c_";
    LPSTR list[] = {path.data()};
    INT size[2] = {10, 5};
    AddConvertRequest request{0, 1, part.data(), IMGTYPE_PNG, 0, 2, size, 1, list};
    EXPECT_EQ(StartLongCommandThread(w, OVM_ADDFILESNOWASYNC, reinterpret_cast<WPARAM>(out.c_str()),
                                     reinterpret_cast<LPARAM>(&request)),
              1);
    path.assign(path.size(), 'x');
    part = "z_";
    size[0] = size[1] = 0;
  }
  EXPECT_TRUE(FolderIdle(w));
  const std::string copy = out + "\\c_a.png";
  files_.push_back(copy);
  EXPECT_EQ(Paths(w), std::vector<std::string>{copy});
  // The PNG's header chunk: width and height, big-endian, at bytes 16 and 20.
  BYTE png[24] = {};
  HANDLE file = CreateFileA(copy.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  DWORD got = 0;
  EXPECT_TRUE(ReadFile(file, png, sizeof png, &got, nullptr));
  CloseHandle(file);
  EXPECT_EQ(std::vector<BYTE>(png + 16, png + 24), (std::vector<BYTE>{0, 0, 0, 10, 0, 0, 0, 5}));
}

// Cells 2, 5 and 7 selected, cell 5 holds a picture and is protected: the three images of one
// file go to 2 and 7, and the last finds no cell left.
TEST_F(FolderTest, FillingSelectedCellsPassesOverEveryProtectedCell) {
  const std::string d = Folder("f");
  const std::string multi = Picture(d, "multi.jpg", 7), old = Picture(d, "old.jpg", 2);
  g_multiSize = SizeOf(multi);
  HWND w = Control(0);
  g_controlProc = kqImageOV_Subclass(w, &CountingProc);
  OverviewItemInfo info{};
  info.size = OVERVIEWITEMINFO_SIZE;
  info.mask = ITEMMASK_RESET;
  for (int i = 0; i < 8; ++i)
    ASSERT_TRUE(Send(w, OVM_INSERTITEM, i, reinterpret_cast<LPARAM>(&info)));
  info.mask = ITEMMASK_PATH | ITEMMASK_IMAGEREF;
  info.imageType = IMGTYPE_JPEG;
  info.path = const_cast<LPSTR>(old.c_str());
  Send(w, OVM_SETITEM, 5, reinterpret_cast<LPARAM>(&info));
  for (int cell : {2, 5, 7}) Send(w, OVM_SELECTITEM, cell, MAKELONG(1, 0));
  LPSTR paths[] = {const_cast<LPSTR>(multi.c_str())};
  EXPECT_EQ(Send(w, OVM_FILLSELECTEDCELLS, MAKELONG(1, 0x1), reinterpret_cast<LPARAM>(paths)), 1);
  const std::vector<std::string> after = Paths(w);
  EXPECT_EQ(after[2], multi);
  EXPECT_EQ(after[5], old);
  EXPECT_EQ(after[7], multi);
  EXPECT_EQ(LiveControl(w)->items[2]->imageIndex, 0);
  EXPECT_EQ(LiveControl(w)->items[7]->imageIndex, 1);
}

// The builder's OVM_REDRAWITEM repaints as the control's window receives them.
std::vector<WPARAM> g_redrawn;
WNDPROC g_windowProc = nullptr;
LRESULT CALLBACK RedrawLog(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == OVM_REDRAWITEM) g_redrawn.push_back(wp);
  return CallWindowProcA(g_windowProc, w, msg, wp, lp);
}

// What an item holds once its picture is read: the stored thumbnail's bytes and the fields
// the read fills.
std::string Made(HWND w, int index) {
  ControlLock lock(w, OVMUTEX_IMAGE);
  const OverviewControl* c = LiveControl(w);
  const OverviewItem* item = c->items[index];
  std::string bytes(item->storedSize, '\0');
  DWORD got = 0;
  if (kqSetFilePosMem(c->streamFile, item->storedOffset) != 1 ||
      kqReadFileMem(c->streamFile, bytes.data(), item->storedSize, &got, nullptr) != 1)
    return "unreadable";
  char fields[256];
  snprintf(fields, sizeof fields, "|%d %d %ld x %ld %d %d %d %d-%d-%d %d %d %d %u %d",
           item->needsRead, item->imageType, static_cast<long>(item->imageWidth),
           static_cast<long>(item->imageHeight), item->thumbBits, item->hiddenFlags,
           item->storedInAlbum, item->shotYear, item->shotMonth, item->shotDay, item->readParams[0],
           item->readParams[1], item->readParams[2], static_cast<unsigned>(item->extSize),
           item->alpha.alphaDib != nullptr);
  return bytes + fields;
}

// Many items of a folder read ahead on several helper threads: every stored thumbnail and item
// field is what the one-by-one build on the control's thread makes, and the builder repaints
// each item once. (The order of the repaints is the builder's passes': an item the listing has
// inserted but not yet marked for reading when a pass goes by is made in the next pass.)
TEST_F(FolderTest, ThumbnailsReadOnSeveralThreadsAreThoseMadeOneByOne) {
  SetThumbReadThreads(4);
  const std::string d = Folder("many");
  const int types[] = {IMGTYPE_JPEG, IMGTYPE_JPEG, IMGTYPE_PNG, IMGTYPE_BITMAP, IMGTYPE_JPEG};
  std::vector<std::pair<std::string, int>> files;
  for (int i = 0; i < 60; ++i) {
    const int type = types[i % 5];
    const char* extension = type == IMGTYPE_PNG ? ".png" : type == IMGTYPE_BITMAP ? ".bmp" : ".jpg";
    char name[32];
    snprintf(name, sizeof name, "p%02d%s", i, extension);
    files.push_back({Picture(d, name, i, type), type});
  }
  HWND w = Control();
  g_redrawn.clear();
  g_windowProc = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrA(w, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&RedrawLog)));
  ASSERT_EQ(kqImageOverView_BrowseFolder(w, 0, d.c_str(), 0), 1);
  ASSERT_TRUE(FolderIdle(w));
  ASSERT_TRUE(AllBuilt(w));
  const int count = LiveControl(w)->itemCount;
  ASSERT_EQ(count, 60);
  ASSERT_TRUE(pftest::PumpMessagesUntil([&] { return g_redrawn.size() >= size_t(count); }));
  EXPECT_EQ(Send(w, OVM_STOPWORKERS, 0), 1);
  std::vector<WPARAM> each(count);
  for (int i = 0; i < count; ++i) each[i] = i;
  std::vector<WPARAM> redrawn = g_redrawn;
  std::sort(redrawn.begin(), redrawn.end());
  EXPECT_EQ(redrawn, each);

  // The same files as deferred items of a folder-mode control whose builder was stopped, each
  // made by OVM_BUILDITEMTHUMB on the control's thread (the refresh after the change may have
  // sent it already: 0, stored).
  HWND one = Control();
  ASSERT_EQ(Send(one, OVM_STOPWORKERS, 0), 1);
  for (const std::string& path : Paths(w)) {
    const int type = std::find_if(files.begin(), files.end(), [&](const auto& f) {
                       return f.first == path;
                     })->second;
    const int at = LiveControl(one)->itemCount;
    OverviewItemInfo info{};
    info.size = OVERVIEWITEMINFO_SIZE;
    info.mask = ITEMMASK_RESET | ITEMMASK_IMAGEREF;
    info.imageType = type;
    ASSERT_TRUE(Send(one, OVM_INSERTITEM, at, reinterpret_cast<LPARAM>(&info)));
    info.mask = ITEMMASK_PATH | ITEMMASK_IMAGEREF | ITEMMASK_DEFERRED;
    info.path = const_cast<LPSTR>(path.c_str());
    Send(one, OVM_UPDATEITEM, at, reinterpret_cast<LPARAM>(&info));
    ASSERT_GE(Send(one, OVM_BUILDITEMTHUMB, at, 0), 0);
  }
  for (int i = 0; i < count; ++i) {
    EXPECT_EQ(Made(w, i), Made(one, i)) << Paths(w)[i];
    EXPECT_GT(LiveControl(w)->items[i]->storedSize, 0u);
  }
  SetWindowLongPtrA(w, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(g_windowProc));
  SetThumbReadThreads(0);
}

}  // namespace

}  // namespace folder_test
