// Album documents: saving and opening through the control's messages, checked against the
// independent parser; failed saves leave the old album and the modified flag; damaged and
// partial albums leave the control as before or open read-only; version checks; the CD-ROM
// move and the album-folder rebasing.
#include <gtest/gtest.h>

#include <dirent.h>
#include <dlfcn.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "album_dump.h"
#include "child_process.h"
#include "item_model.h"
#include "items.h"
#include "platform/layer.h"
#include "scratch_folder.h"
#include "tiny_tmpfs.h"
#include "wait_until.h"

namespace albumdoc_test {  // one unity batch may hold several test files

// In a run that sets ALBUMDOC_ROOMY_DISK the free-space query tells of room enough, so that a
// save into a full folder meets the full disk at its first write rather than at the check.
extern "C" BOOL GetDiskFreeSpaceExA(LPCSTR folder, PULARGE_INTEGER available, PULARGE_INTEGER total,
                                    PULARGE_INTEGER free) {
  using Fn = BOOL (*)(LPCSTR, PULARGE_INTEGER, PULARGE_INTEGER, PULARGE_INTEGER);
  static const Fn real = reinterpret_cast<Fn>(dlsym(RTLD_NEXT, "GetDiskFreeSpaceExA"));
  const BOOL ok = real(folder, available, total, free);
  if (ok && available && getenv("ALBUMDOC_ROOMY_DISK")) available->QuadPart = 1ull << 40;
  return ok;
}

namespace {

using albumtest::GoldenAlbums;
using albumtest::Mismatches;
using albumtest::PythonParse;
using albumtest::ReadAll;

LRESULT Send(HWND w, UINT m, WPARAM a = 0, LPARAM b = 0) { return kqSendMsg(w, m, a, b); }
LRESULT SendPath(HWND w, UINT m, const std::string& path, WPARAM a = 0) {
  return kqSendMsg(w, m, a, reinterpret_cast<LPARAM>(path.c_str()));
}

struct Control {
  HWND window = CreateWindowExA(0, OVERVIEW_CLASS, "", WS_OVERLAPPEDWINDOW, 0, 0, 400, 300, nullptr,
                                nullptr, nullptr, nullptr);
  Control() { Send(window, OVM_SETERRORMODE, 1); }
  ~Control() { DestroyWindow(window); }
  OverviewControl* c() const { return LiveControl(window); }
  int Count() const { return static_cast<int>(Send(window, OVM_GETITEMCOUNT)); }
  std::string Path() const {
    char path[MAX_PATH] = "";
    Send(window, OVM_GETALBUMPATH, 0, reinterpret_cast<LPARAM>(path));
    return path;
  }
};

TEST(AlbumDocument, SavedAlbumParsesAndOpensWithItsImagesInTheAlbum) {
  pftest::ScratchFolder folder("albdoc");
  ovtest::ItemModel model(3, 3);
  HWND w = model.window();
  Send(w, OVM_SETERRORMODE, 1);
  OverviewItem* empty = model.control()->items[1];
  empty->storedSize = 0;  // nothing stored, nothing to build
  empty->needsRead = 0;
  DWORD s0 = model.control()->items[0]->storedSize, s2 = model.control()->items[2]->storedSize;
  std::string first = folder.S("first.alb");
  ASSERT_EQ(SendPath(w, OVM_SAVEALBUM, first), 1);
  EXPECT_EQ(Send(w, OVM_GETMODIFIED), 0);
  std::string bytes = folder.Read("first.alb");
  std::string parsed = PythonParse(bytes);
  if (parsed.empty()) GTEST_SKIP() << "python3 not available";
  std::string want = "item 0 stored=0," + std::to_string(s0) +
                     "\nitem 1 stored=" + std::to_string(s0) +
                     ",0\nitem 2 stored=" + std::to_string(s0) + "," + std::to_string(s2) +
                     "\nitem 0 title=item\n";
  EXPECT_EQ(Mismatches(want, parsed), "") << parsed;
  EXPECT_EQ(Mismatches(parsed, albumtest::DumpBytes(bytes)), "");
  // The saving control now reads its stored images from the saved album.
  EXPECT_STRCASEEQ(model.control()->albumPath, first.c_str());
  for (int k : {0, 2}) EXPECT_TRUE(model.control()->items[k]->storedInAlbum) << k;
  EXPECT_EQ(kqGetFileSizeMem(model.control()->streamFile, nullptr), 0u);

  Control reader;
  ASSERT_EQ(SendPath(reader.window, OVM_OPENALBUM, first), 1);
  EXPECT_EQ(reader.Count(), 3);
  EXPECT_STRCASEEQ(reader.Path().c_str(), first.c_str());
  for (int k : {0, 2}) {
    Send(reader.window, OVM_LOADITEMTHUMB, k);
    OverviewItem* item = reader.c()->items[k];
    ASSERT_TRUE(item->thumb) << k;
    EXPECT_GT(item->thumb->biWidth, 0);
  }
  // Write, read, write: the same bytes.
  std::string second = folder.S("second.alb"), third = folder.S("third.alb");
  ASSERT_EQ(SendPath(reader.window, OVM_SAVEALBUM, second), 1);
  Control again;
  ASSERT_EQ(SendPath(again.window, OVM_OPENALBUM, second), 1);
  ASSERT_EQ(SendPath(again.window, OVM_SAVEALBUM, third), 1);
  EXPECT_EQ(folder.Read("second.alb"), folder.Read("third.alb"));
  EXPECT_EQ(folder.Count(), 3);  // no temporary file left behind
}

// A worker reads the stored images from the album file while the control's thread opens the
// album again, saves it under another name and toggles the read-only style (each changes the
// control's album file under it).
TEST(AlbumDocument, StoredImagesReadOnAWorkerWhileTheAlbumIsOpenedAgainAndSaved) {
  pftest::ScratchFolder folder("albdoc");
  const std::string path = folder.S("album.alb"), copy = folder.S("copy.alb");
  {
    ovtest::ItemModel model(4, 2);
    Send(model.window(), OVM_SETERRORMODE, 1);
    ASSERT_EQ(SendPath(model.window(), OVM_SAVEALBUM, path), 1);
  }
  Control reader;
  ASSERT_EQ(SendPath(reader.window, OVM_OPENALBUM, path), 1);
  ASSERT_EQ(reader.Count(), 4);
  std::atomic<bool> stop{false};
  std::atomic<int> loads{0};
  std::thread worker([&] {
    while (!stop)
      for (int k = 0; k < 4; ++k) {
        kqSendMsg(reader.window, OVM_FREEITEMTHUMB, k, 0);
        kqSendMsg(reader.window, OVM_LOADITEMTHUMB, k, 0);
        ++loads;
      }
  });
  pftest::WaitUntil([&] { return loads > 0; }, "the worker's first read");
  const LONG style = GetWindowLongA(reader.window, GWL_STYLE) & ~OVS_READONLY;
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(SendPath(reader.window, OVM_OPENALBUM, path), 1);
    EXPECT_EQ(SendPath(reader.window, OVM_SAVEALBUM, copy), 1);
    // The read-only style opens the held file again and swaps it in.
    SetWindowLongA(reader.window, GWL_STYLE, style | OVS_READONLY);
    SetWindowLongA(reader.window, GWL_STYLE, style);
  }
  stop = true;
  worker.join();
  for (int k = 0; k < 4; ++k) {
    Send(reader.window, OVM_FREEITEMTHUMB, k);
    EXPECT_EQ(LOWORD(Send(reader.window, OVM_LOADITEMTHUMB, k)), 1) << k;
  }
}

// A save of an opened album whose items take their stored images from the album file (in
// order, out of order, repeated) and from the control's stream, mixed: every item's image
// lands whole in the new file, in item order.
TEST(AlbumDocument, ImagesFromTheAlbumAndTheStreamMixedInOneSave) {
  pftest::ScratchFolder folder("albdoc");
  ovtest::ItemModel model(4, 4);
  HWND w = model.window();
  Send(w, OVM_SETERRORMODE, 1);
  ASSERT_EQ(SendPath(w, OVM_SAVEALBUM, folder.S("first.alb")), 1);
  OverviewControl* c = model.control();
  const std::string first = folder.Read("first.alb");
  auto image = [&](const std::string& bytes, const OverviewItem* item) {
    return bytes.substr(static_cast<DWORD>(c->albumValue) + item->storedOffset, item->storedSize);
  };
  std::vector<std::string> want;
  for (int k = 0; k < 4; ++k) want.push_back(image(first, c->items[k]));
  ASSERT_NE(want[0], want[3]);
  // Item 1 takes item 3's image through the stream, item 2 repeats item 0's place.
  DWORD end = kqGetFileSizeMem(c->streamFile, nullptr), written = 0;
  ASSERT_EQ(kqSetFilePosMem(c->streamFile, end), 1);
  ASSERT_EQ(kqWriteFileMem(c->streamFile, want[3].data(), static_cast<DWORD>(want[3].size()),
                           &written, nullptr),
            1);
  c->items[1]->storedInAlbum = 0;
  c->items[1]->storedOffset = end;
  c->items[1]->storedSize = static_cast<DWORD>(want[3].size());
  c->items[2]->storedOffset = c->items[0]->storedOffset;
  c->items[2]->storedSize = c->items[0]->storedSize;
  want[1] = want[3];
  want[2] = want[0];
  ASSERT_EQ(SendPath(w, OVM_SAVEALBUM, folder.S("second.alb")), 1);
  const std::string second = folder.Read("second.alb");
  DWORD offset = 0;
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(c->items[k]->storedOffset, offset) << k;
    EXPECT_EQ(image(second, c->items[k]), want[k]) << k;
    offset += c->items[k]->storedSize;
  }
  EXPECT_EQ(second.size(), static_cast<DWORD>(c->albumValue) + offset);
}

// The folder whose save temporary the next procedure changes once the writer has finished
// with it, before it is renamed and read back.
// The items take the places the saved album's records hold as the independent parser reads
// them from the file, also when a save moves them (an item deleted before them), and each
// place holds the image the item had.
TEST(AlbumDocument, SavedItemsTakeThePlacesTheSavedRecordsHold) {
  pftest::ScratchFolder folder("albdoc");
  ovtest::ItemModel model(4, 4);
  HWND w = model.window();
  Send(w, OVM_SETERRORMODE, 1);
  const OverviewControl* c = model.control();
  ASSERT_EQ(SendPath(w, OVM_SAVEALBUM, folder.S("first.alb")), 1);
  const std::string first = folder.Read("first.alb");
  std::vector<std::string> images;
  for (int k = 0; k < 4; ++k)
    images.push_back(first.substr(DWORD(c->albumValue) + c->items[k]->storedOffset,
                                  c->items[k]->storedSize));
  ASSERT_EQ(Send(w, OVM_DELETEITEMS, 1, 1), 1);
  ASSERT_EQ(SendPath(w, OVM_SAVEALBUM, folder.S("second.alb")), 1);
  const std::string second = folder.Read("second.alb");
  const std::string parsed = PythonParse(second);
  if (parsed.empty()) GTEST_SKIP() << "python3 not available";
  ASSERT_EQ(c->itemCount, 3);
  std::string want = "header base=" + std::to_string(DWORD(c->albumValue)) + "\n";
  for (int k = 0; k < 3; ++k) {
    const OverviewItem* item = c->items[k];
    want += "item " + std::to_string(k) + " stored=" + std::to_string(item->storedOffset) + "," +
            std::to_string(item->storedSize) + "\n";
    EXPECT_TRUE(item->storedInAlbum) << k;
    EXPECT_EQ(second.substr(DWORD(c->albumValue) + item->storedOffset, item->storedSize),
              images[k == 0 ? 0 : k + 1])
        << k;
  }
  EXPECT_EQ(Mismatches(want, parsed), "") << parsed;
}

TEST(AlbumDocument, FailedSaveKeepsTheOldAlbumAndTheModifiedFlag) {
  pftest::ScratchFolder folder("albdoc");
  ovtest::ItemModel model(2, 2);
  Send(model.window(), OVM_SETERRORMODE, 1);
  std::string path = folder.S("album.alb");
  ASSERT_EQ(SendPath(model.window(), OVM_SAVEALBUM, path), 1);
  std::string before = folder.Read("album.alb");
  for (bool sameFile : {true, false}) {
    // A stored image that can no longer be read makes the write incomplete.
    OverviewItem* item = model.control()->items[1];
    DWORD offset = item->storedOffset;
    item->storedOffset = 0x40000000;
    Send(model.window(), OVM_SETMODIFIED, 1);
    std::string target = sameFile ? path : folder.S("other.alb");
    EXPECT_EQ(SendPath(model.window(), OVM_SAVEALBUM, target), 0);
    EXPECT_EQ(Send(model.window(), OVM_GETMODIFIED), 1);
    EXPECT_EQ(folder.Read("album.alb"), before);
    EXPECT_EQ(folder.Count(), 1) << sameFile;
    EXPECT_TRUE(model.control()->albumFile);
    EXPECT_STRCASEEQ(model.control()->albumPath, path.c_str());
    item->storedOffset = offset;
  }
  // And the album still reads.
  Control reader;
  ASSERT_EQ(SendPath(reader.window, OVM_OPENALBUM, path), 1);
  EXPECT_EQ(reader.Count(), 2);
}

// Another program replaces the album under its name (here by a rename, as every writer of the
// suite does) and keeps its own album open there. The control still reads its stored images
// from the album it opened and saved, never from the file that now has the name: its saves in
// place write its own album whole.
TEST(AlbumDocument, SavesReadTheAlbumTheControlHoldsNotTheOneNowAtItsName) {
  pftest::ScratchFolder folder("albdoc");
  ovtest::ItemModel model(3, 3);
  Send(model.window(), OVM_SETERRORMODE, 1);
  const std::string album = folder.S("album.alb");
  ASSERT_EQ(SendPath(model.window(), OVM_SAVEALBUM, album), 1);
  const std::string saved = folder.Read("album.alb");

  auto other = std::make_unique<ovtest::ItemModel>(5, 2);
  Send(other->window(), OVM_SETERRORMODE, 1);
  ASSERT_EQ(SendPath(other->window(), OVM_SAVEALBUM, folder.S("other.alb")), 1);
  ASSERT_EQ(rename(folder.L("other.alb").c_str(), folder.L("album.alb").c_str()), 0);
  const std::string others = folder.Read("album.alb");
  HANDLE holder = CreateFileA(album.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(holder, INVALID_HANDLE_VALUE);
  // While the other album is held there (by its control and another open), it is not replaced.
  Send(model.window(), OVM_SETMODIFIED, 1);
  SetLastError(ERROR_SUCCESS);
  EXPECT_EQ(SendPath(model.window(), OVM_SAVEALBUM, album), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  EXPECT_TRUE(folder.Read("album.alb") == others);
  CloseHandle(holder);
  other.reset();
  // Let go, the other album is still not written over by a save in place: the control holds
  // the album it read, and another program's file is at its name.
  SetLastError(ERROR_SUCCESS);
  EXPECT_EQ(Send(model.window(), OVM_SAVEALBUM), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_INVALID));
  EXPECT_TRUE(folder.Read("album.alb") == others);
  // Saved under that name on purpose, it replaces the other album.
  EXPECT_EQ(SendPath(model.window(), OVM_SAVEALBUM, album), 1);

  EXPECT_EQ(folder.Read("album.alb"), saved);
  Control reader;
  ASSERT_EQ(SendPath(reader.window, OVM_OPENALBUM, album), 1);
  ASSERT_EQ(reader.Count(), 3);
  for (int k = 0; k < 3; ++k) {
    Send(reader.window, OVM_LOADITEMTHUMB, k);
    ASSERT_TRUE(reader.c()->items[k]->thumb) << k;
    EXPECT_GT(reader.c()->items[k]->thumb->biWidth, 0) << k;
  }
  EXPECT_EQ(folder.Count(), 1);  // no temporary left behind
}

// A failed save says why in the last error, in quiet mode too.
TEST(AlbumDocument, FailedSavesSetTheLastError) {
  pftest::ScratchFolder folder("albdoc");
  ovtest::ItemModel model(2, 2);
  Send(model.window(), OVM_SETERRORMODE, 1);
  ASSERT_EQ(SendPath(model.window(), OVM_SAVEALBUM, folder.S("album.alb")), 1);
  ASSERT_EQ(mkdir(folder.L("folder.alb").c_str(), 0755), 0);
  const struct {
    const char* name;
    std::string target;
    bool unreadableImage;
    DWORD error;
  } cases[] = {
      {"a stored image that cannot be read", folder.S("album.alb"), true, ERROR_INVALID_DATA},
      {"a missing folder", folder.S("missing\\album.alb"), false, ERROR_PATH_NOT_FOUND},
      {"a name longer than the control holds", folder.S(std::string(MAX_PATH, 'n') + ".alb"), false,
       ERROR_FILENAME_EXCED_RANGE},
  };
  for (const auto& t : cases) {
    SCOPED_TRACE(t.name);
    OverviewItem* item = model.control()->items[1];
    const DWORD offset = item->storedOffset;
    if (t.unreadableImage) item->storedOffset = 0x40000000;
    Send(model.window(), OVM_SETMODIFIED, 1);
    SetLastError(ERROR_SUCCESS);
    EXPECT_EQ(SendPath(model.window(), OVM_SAVEALBUM, t.target), 0);
    EXPECT_EQ(GetLastError(), t.error);
    EXPECT_EQ(Send(model.window(), OVM_GETMODIFIED), 1);
    item->storedOffset = offset;
  }
  EXPECT_EQ(folder.Count(), 2);  // the album and the folder in the way, nothing else
}

// A name the control cannot hold whole is refused where it comes in (open, new, save under
// it) with ERROR_FILENAME_EXCED_RANGE: nothing is read or written under the cut name, and the
// control keeps what it had.
TEST(AlbumDocument, NamesLongerThanTheControlHoldsAreRefused) {
  pftest::ScratchFolder folder("albdoc");
  ovtest::ItemModel model(2, 2);
  Send(model.window(), OVM_SETERRORMODE, 1);
  ASSERT_EQ(SendPath(model.window(), OVM_SAVEALBUM, folder.S("short.alb")), 1);
  const std::string album = folder.Read("short.alb");
  // A deep folder and a name of 282 characters in all; the cut name is an unrelated file.
  std::string deep = folder.S(""), deepLinux = folder.LinuxRoot();
  while (deep.size() < 200) {
    deep += "pictures_of_the_year\\";
    deepLinux += "/pictures_of_the_year";
    ASSERT_EQ(mkdir(deepLinux.c_str(), 0755), 0);
  }
  const std::string stem = std::string(282 - deep.size() - 4, 'h');
  const std::string longName = deep + stem + ".alb";
  ASSERT_EQ(longName.size(), 282u);
  const std::string cut = longName.substr(0, MAX_PATH - 1);
  const std::string longLinux = deepLinux + "/" + stem + ".alb";
  const std::string cutLinux = deepLinux + "/" + cut.substr(deep.size());
  auto put = [](const std::string& path, const std::string& bytes) {
    FILE* f = fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
  };
  put(longLinux, album);
  put(cutLinux, "unrelated");

  const struct {
    const char* name;
    HWND window;
    UINT message;
  } cases[] = {
      {"open", nullptr, OVM_OPENALBUM},
      {"new", nullptr, OVM_NEWALBUM},
      {"save under it", model.window(), OVM_SAVEALBUM},
  };
  for (const auto& t : cases) {
    SCOPED_TRACE(t.name);
    Control fresh;
    HWND window = t.window ? t.window : fresh.window;
    const std::string pathBefore = LiveControl(window)->albumPath;
    const int countBefore = static_cast<int>(Send(window, OVM_GETITEMCOUNT));
    Send(window, OVM_SETMODIFIED, 1);
    SetLastError(ERROR_SUCCESS);
    EXPECT_EQ(SendPath(window, t.message, longName), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILENAME_EXCED_RANGE));
    EXPECT_EQ(LiveControl(window)->albumPath, pathBefore);
    EXPECT_EQ(Send(window, OVM_GETITEMCOUNT), countBefore);
    EXPECT_EQ(ReadAll(longLinux), album);
    EXPECT_EQ(ReadAll(cutLinux), "unrelated");
  }
}

// A save keeps the permission bits of the album it replaces (not the umask's), and a save
// through a symbolic link replaces the album the link names: the link stays a link.
TEST(AlbumDocument, SaveKeepsTheModeAndWritesThroughASymbolicLink) {
  pftest::ScratchFolder folder("albdoc");
  ovtest::ItemModel model(2, 2);
  Send(model.window(), OVM_SETERRORMODE, 1);
  const std::string real = folder.S("real.alb"), link = folder.S("link.alb");
  ASSERT_EQ(SendPath(model.window(), OVM_SAVEALBUM, real), 1);
  ASSERT_EQ(chmod(folder.L("real.alb").c_str(), 0600), 0);
  auto mode = [&](const std::string& name) {
    struct stat st {};
    return lstat((folder.L(name)).c_str(), &st) == 0 ? st.st_mode : 0;
  };
  Send(model.window(), OVM_SETMODIFIED, 1);
  ASSERT_EQ(SendPath(model.window(), OVM_SAVEALBUM, real), 1);
  EXPECT_EQ(mode("real.alb") & 07777, 0600u);
  const std::string saved = folder.Read("real.alb");

  ASSERT_EQ(symlink("real.alb", folder.L("link.alb").c_str()), 0);
  ASSERT_EQ(chmod(folder.L("real.alb").c_str(), 0640), 0);
  Send(model.window(), OVM_SETMODIFIED, 1);
  ASSERT_EQ(SendPath(model.window(), OVM_SAVEALBUM, link), 1);
  EXPECT_TRUE(S_ISLNK(mode("link.alb")));
  EXPECT_EQ(mode("real.alb") & 07777, 0640u);
  EXPECT_EQ(folder.Read("real.alb"), saved);
  EXPECT_EQ(folder.Count(), 2);  // no temporary left beside either
}

// What a message box said: its caption, then the texts of its children.
struct Boxes {
  std::vector<std::string> seen;
  static void CALLBACK Hook(HWND box, int kind, void* user) {
    std::string text;
    char part[1024];
    GetWindowTextA(box, part, sizeof part);
    text = part;
    for (HWND child = GetWindow(box, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
      GetWindowTextA(child, part, sizeof part);
      text += std::string("|") + part;
    }
    static_cast<Boxes*>(user)->seen.push_back(text);
    // Cancel where there is a Cancel button (the retry question), else OK.
    SendDlgItemMessageA(box, GetDlgItem(box, IDCANCEL) ? IDCANCEL : IDOK, BM_CLICK, 0, 0);
    (void)kind;
  }
};

// A save into a folder whose own file system is full says that the disk is full, with that
// file system's free space, however much the suite's drive root has; in quiet mode it fails
// with ERROR_DISK_FULL. The folder is a tiny
// tmpfs mounted in a mount namespace of its own: the case runs itself again inside
// `unshare -rm` (skipped where user namespaces are not allowed).
TEST(AlbumDocument, FullDiskMessageNamesTheFolderOwnFileSystem) {
  const char* inner = getenv("ALBUMDOC_FULL_FOLDER");
  if (!inner) return pftest::RunAgainOnTinyTmpfs("ALBUMDOC_FULL_FOLDER", "size=8k");
  char suite[MAX_PATH] = {};
  ASSERT_TRUE(PfFromLinuxPath(inner, suite, sizeof suite));
  const std::string path = std::string(suite) + "\\album.alb";
  // Sixty items, each with its stored image in the album: far more than the folder's 8 KB.
  ovtest::ItemModel model(60, 3);
  ASSERT_GT(model.control()->items[0]->storedSize * 60, 16u * 1024);
  Boxes boxes;
  PfSetModalHook(Boxes::Hook, &boxes);
  Send(model.window(), OVM_SETMODIFIED, 1);
  const LRESULT saved = SendPath(model.window(), OVM_SAVEALBUM, path);
  PfSetModalHook(nullptr, nullptr);
  EXPECT_EQ(saved, 0);
  // The disk's box, cancelled; then the failed save's own box.
  ASSERT_EQ(boxes.seen.size(), 2u) << ::testing::PrintToString(boxes.seen);
  EXPECT_EQ(boxes.seen[1].rfind("ファイル保存エラー: " + path, 0), 0u) << boxes.seen[1];
  const std::string& box = boxes.seen[0];
  EXPECT_EQ(box.rfind("書き込みエラー: " + path, 0), 0u) << box;
  EXPECT_NE(box.find("ドライブの容量が不足しています。空きスペースを作って下さい。"),
            std::string::npos)
      << box;
  // The free space shown is the tmpfs's (at most 8 KB), not the drive root's.
  const size_t at = box.find("ﾃﾞｨｽｸｽﾍﾟｰｽ: ");
  ASSERT_NE(at, std::string::npos) << box;
  EXPECT_LE(atoi(box.c_str() + at + strlen("ﾃﾞｨｽｸｽﾍﾟｰｽ: ")), 8) << box;
  EXPECT_EQ(Send(model.window(), OVM_GETMODIFIED), 1);

  // In quiet mode no box is shown and the failure says why.
  Send(model.window(), OVM_SETERRORMODE, 1);
  PfSetModalHook(Boxes::Hook, &boxes);
  SetLastError(ERROR_SUCCESS);
  EXPECT_EQ(SendPath(model.window(), OVM_SAVEALBUM, path), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DISK_FULL));
  PfSetModalHook(nullptr, nullptr);
  EXPECT_EQ(boxes.seen.size(), 2u);
  EXPECT_EQ(Send(model.window(), OVM_GETMODIFIED), 1);
}

TEST(AlbumDocument, PartialAlbumOpensReadOnlyAndDamagedOnesChangeNothing) {
  auto albums = GoldenAlbums();
  if (albums.empty()) GTEST_SKIP() << "python3 not available";
  pftest::ScratchFolder folder("albdoc");
  folder.Write("partial.alb", albums["unknown_size"].first);
  Control c;
  ASSERT_EQ(SendPath(c.window, OVM_OPENALBUM, folder.S("partial.alb")), 1);
  EXPECT_EQ(c.Count(), 1);
  EXPECT_TRUE(GetWindowLongA(c.window, GWL_STYLE) & OVS_READONLY);

  folder.Write("whole.alb", albums["old_records"].first);
  Control d;
  const std::string whole = folder.S("whole.alb");
  ASSERT_EQ(SendPath(d.window, OVM_OPENALBUM, whole), 1);
  ASSERT_EQ(d.Count(), 10);
  const std::string& bytes = albums["extensions"].first;
  for (size_t cut = 0; cut < bytes.size(); ++cut) {
    std::string part = bytes.substr(0, cut);
    LRESULT read =
        Send(d.window, OVM_OPENALBUMMEMORY, part.size(), reinterpret_cast<LPARAM>(part.data()));
    if (read == 0) {
      ASSERT_EQ(d.Count(), 10) << cut;
      ASSERT_STRCASEEQ(d.Path().c_str(), whole.c_str()) << cut;
      continue;
    }
    // Read after good records: read-only, never written back.
    EXPECT_TRUE(GetWindowLongA(d.window, GWL_STYLE) & OVS_READONLY) << cut;
    EXPECT_EQ(d.Path(), "");
    SetWindowLongA(d.window, GWL_STYLE, GetWindowLongA(d.window, GWL_STYLE) & ~OVS_READONLY);
    ASSERT_EQ(SendPath(d.window, OVM_OPENALBUM, whole), 1);
  }
  EXPECT_EQ(folder.Read("whole.alb"), albums["old_records"].first);
  EXPECT_EQ(folder.Count(), 2);
}

// An album whose stored images end early (the file cut short, or stored images placed beyond
// its end) opens with every item read, read-only, and says so; the whole album opens writable
// and silently. Files and memory blocks alike.
TEST(AlbumDocument, AlbumWithStoredImagesPastItsEndOpensReadOnlyAndSaysSo) {
  pftest::ScratchFolder folder("albdoc");
  ovtest::ItemModel model(6, 3);
  Send(model.window(), OVM_SETERRORMODE, 1);
  ASSERT_EQ(SendPath(model.window(), OVM_SAVEALBUM, folder.S("album.alb")), 1);
  const std::string bytes = folder.Read("album.alb");
  DWORD base = 0;  // the header's stored-image base (offset 32)
  memcpy(&base, bytes.data() + 32, 4);
  ASSERT_LT(base + 16, bytes.size());
  std::string moved = bytes;  // the base moved past the stored images
  const DWORD late = base + 64;
  memcpy(&moved[32], &late, 4);
  const struct {
    const char* what;
    std::string bytes;
    bool damaged;
  } cases[] = {
      {"whole", bytes, false},
      {"cut in half", bytes.substr(0, base + (bytes.size() - base) / 2), true},
      {"last byte cut", bytes.substr(0, bytes.size() - 1), true},
      {"cut after the records", bytes.substr(0, base), true},
      {"base beyond the stored images", moved, true},
  };
  for (const auto& t : cases) {
    SCOPED_TRACE(t.what);
    folder.Write("case.alb", t.bytes);
    for (bool memory : {false, true}) {
      SCOPED_TRACE(memory ? "memory" : "file");
      Control c;
      Send(c.window, OVM_SETERRORMODE, 0);
      Boxes boxes;
      PfSetModalHook(Boxes::Hook, &boxes);
      const LRESULT read = memory ? Send(c.window, OVM_OPENALBUMMEMORY, t.bytes.size(),
                                         reinterpret_cast<LPARAM>(t.bytes.data()))
                                  : SendPath(c.window, OVM_OPENALBUM, folder.S("case.alb"));
      PfSetModalHook(nullptr, nullptr);
      EXPECT_EQ(read, 1);
      EXPECT_EQ(c.Count(), 6);
      EXPECT_EQ((GetWindowLongA(c.window, GWL_STYLE) & OVS_READONLY) != 0, t.damaged);
      if (t.damaged) {
        ASSERT_EQ(boxes.seen.size(), 1u) << ::testing::PrintToString(boxes.seen);
        EXPECT_NE(boxes.seen[0].find("ファイルの読み込みができませんでした。"), std::string::npos)
            << boxes.seen[0];
      } else {
        EXPECT_EQ(boxes.seen.size(), 0u) << ::testing::PrintToString(boxes.seen);
      }
      Send(c.window, OVM_NEWALBUM, 0, 0);  // lets go of the file
    }
  }
  EXPECT_EQ(folder.Count(), 2);
}

// What a control holds after a read: item count, read-only state and each item's places.
std::string Holding(const Control& c) {
  std::string out = std::to_string(c.Count()) +
                    ((GetWindowLongA(c.window, GWL_STYLE) & OVS_READONLY) ? " ro" : " rw");
  for (int k = 0; k < c.Count(); ++k) {
    const OverviewItem* item = c.c()->items[k];
    out += " " + std::to_string(item->storedOffset) + "," + std::to_string(item->storedSize) + "," +
           (item->title ? item->title : "-");
  }
  return out;
}

TEST(AlbumDocument, FileReadsAgreeWithMemoryReadsOnCutAlbums) {
  // Files are read through a copy of their record area; memory blocks directly. Both must
  // judge the cuts of a saved album alike, and leave a file's position where reading field
  // by field would.
  pftest::ScratchFolder folder("albdoc");
  ovtest::ItemModel model(3, 3);
  Send(model.window(), OVM_SETERRORMODE, 1);
  ASSERT_EQ(SendPath(model.window(), OVM_SAVEALBUM, folder.S("album.alb")), 1);
  const std::string bytes = folder.Read("album.alb");
  DWORD base = 0;  // the header's stored-image base (offset 32)
  memcpy(&base, bytes.data() + 32, 4);
  ASSERT_LT(base, bytes.size());
  Control fromFile, fromMemory;
  const std::string cutPath = folder.S("cut.alb");
  for (size_t cut = 1; cut <= bytes.size(); cut += cut < base + 64 ? 5 : 97) {
    std::string part = bytes.substr(0, cut);
    folder.Write("cut.alb", part);
    for (const Control* c : {&fromFile, &fromMemory})
      SetWindowLongA(c->window, GWL_STYLE, GetWindowLongA(c->window, GWL_STYLE) & ~OVS_READONLY);
    Send(fromFile.window, OVM_DELETEITEMS, static_cast<WPARAM>(-1));
    Send(fromMemory.window, OVM_DELETEITEMS, static_cast<WPARAM>(-1));
    LRESULT file = SendPath(fromFile.window, OVM_OPENALBUM, cutPath, 1);
    LRESULT memory = Send(fromMemory.window, OVM_OPENALBUMMEMORY, part.size(),
                          reinterpret_cast<LPARAM>(part.data()));
    ASSERT_EQ(file, memory) << cut;
    if (file) {
      ASSERT_EQ(Holding(fromFile), Holding(fromMemory)) << cut;
    }
    Send(fromFile.window, OVM_NEWALBUM, 0, 0);  // lets go of the file
  }

  // An album in the middle of a file: read from its position, the position left at its end.
  const std::string framed = "12345" + bytes + "tail";
  folder.Write("framed.bin", framed);
  HANDLE handle = CreateFileA((folder.S("framed.bin")).c_str(), GENERIC_READ, FILE_SHARE_READ,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(handle, INVALID_HANDLE_VALUE);
  MemFile* file = kqAllocFileMem(MEMFILE_HANDLE, handle, 0);
  BYTE* block = reinterpret_cast<BYTE*>(const_cast<char*>(framed.data()));
  MemFile* memory = kqAllocFileMem(MEMFILE_BUFFER, &block, static_cast<DWORD>(framed.size()));
  DWORD at[2] = {};
  for (MemFile* f : {file, memory}) {
    Control c;
    ASSERT_EQ(kqSetFilePosMem(f, 5), 1);
    EXPECT_EQ(Send(c.window, OVM_READALBUM, 1, reinterpret_cast<LPARAM>(f)), 0);
    EXPECT_EQ(c.Count(), 3);
    kqGetFilePosMem(f, &at[f == memory]);
  }
  EXPECT_EQ(at[0], at[1]);
  EXPECT_GT(at[0], 5u + ALBUMFILEHEADER_SIZE);
  kqFreeFileMem(memory);
  kqFreeFileMem(file);
  CloseHandle(handle);
}

TEST(AlbumDocument, VersionsAreCheckedByContentModeAndList) {
  auto albums = GoldenAlbums();
  if (albums.empty()) GTEST_SKIP() << "python3 not available";
  pftest::ScratchFolder folder("albdoc");
  std::string mal = albums["cdrom"].first;
  mal[6] = 0x01, mal[7] = 0x10;  // ALBVER_MAL
  folder.Write("mal.alb", mal);
  folder.Write("alf.alb", albums["cdrom"].first);
  Control c;
  EXPECT_EQ(SendPath(c.window, OVM_OPENALBUM, folder.S("mal.alb")), 0);
  EXPECT_EQ(c.Count(), 0);
  EXPECT_EQ(c.Path(), "");
  EXPECT_EQ(SendPath(c.window, OVM_OPENALBUM, folder.S("mal.alb"), 1), 1);  // no check
  Control readOnly;
  SetWindowLongA(readOnly.window, GWL_STYLE,
                 GetWindowLongA(readOnly.window, GWL_STYLE) | OVS_READONLY);
  EXPECT_EQ(SendPath(readOnly.window, OVM_OPENALBUM, folder.S("mal.alb")), 1);
  Control grid;
  grid.c()->contentMode = OVMODE_GRIDALBUM;
  EXPECT_EQ(SendPath(grid.window, OVM_OPENALBUM, folder.S("alf.alb")), 0);
  EXPECT_EQ(SendPath(grid.window, OVM_OPENALBUM, folder.S("mal.alb")), 1);
  WORD list[] = {7, ALBVER_ALF};
  EXPECT_EQ(Send(grid.window, OVM_SETFILEVERSIONS, 2, reinterpret_cast<LPARAM>(list)), 1);
  EXPECT_EQ(SendPath(grid.window, OVM_OPENALBUM, folder.S("alf.alb")), 1);
  WORD out[4] = {};
  EXPECT_EQ(Send(grid.window, OVM_GETFILEVERSIONS, 4, reinterpret_cast<LPARAM>(out)), 2);
  EXPECT_EQ(out[1], ALBVER_ALF);
  EXPECT_EQ(Send(c.window, OVM_GETFILEVERSIONS, 0, 0), 1);
  EXPECT_EQ(Send(c.window, OVM_GETFILEVERSIONS, 1, reinterpret_cast<LPARAM>(out)), 1);
  EXPECT_EQ(out[0], ALBVER_ALF);
}

TEST(AlbumDocument, CdromDriveMovesAndAlbumFolderRebases) {
  auto albums = GoldenAlbums();
  if (albums.empty()) GTEST_SKIP() << "python3 not available";
  pftest::ScratchFolder disc("albdoc"), data("albdoc");
  ASSERT_TRUE(PfSetDrive('D', data.LinuxRoot().c_str()));
  ASSERT_TRUE(PfSetDrive('K', disc.LinuxRoot().c_str()));
  ASSERT_TRUE(PfSetDriveType('K', DRIVE_CDROM));
  CreateDirectoryA("D:\\X", nullptr);
  CreateDirectoryA("D:\\X\\Y", nullptr);
  data.Write("X/Y/f.alb", albums["folderpaths"].first);
  data.Write("cd.alb", albums["cdrom"].first);
  {
    Control c;  // made after the drives: its drive table knows K: as the CD-ROM drive
    ASSERT_EQ(SendPath(c.window, OVM_OPENALBUM, "D:\\X\\Y\\f.alb"), 1);
    EXPECT_STREQ(c.c()->items[0]->path, "D:\\X\\C\\PIC.JPG");
    EXPECT_STREQ(c.c()->items[0]->name, "PIC.JPG");
    ASSERT_EQ(SendPath(c.window, OVM_OPENALBUM, "D:\\cd.alb"), 1);
    EXPECT_STREQ(c.c()->items[0]->path, "K:\\PHOTO\\A.JPG");
    EXPECT_STREQ(c.c()->items[1]->path, "C:\\OTHER\\B.JPG");
  }
  PfSetDrive('K', nullptr);
  PfSetDrive('D', nullptr);
}

// A BMP file of a 24-bit picture whose header claims width x height, with `data` bytes of rows.
std::string ForgedBmp(int32_t width, int32_t height, size_t data) {
  std::string b(54, '\0');
  auto put32 = [&b](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>(v >> (8 * i));
  };
  b[0] = 'B';
  b[1] = 'M';
  put32(2, static_cast<uint32_t>(54 + data));
  put32(10, 54);
  put32(14, 40);
  put32(18, static_cast<uint32_t>(width));
  put32(22, static_cast<uint32_t>(height));
  b[26] = 1;
  b[28] = 24;
  b.append(data, '\x40');
  return b;
}

// Stored thumbnails whose heads claim more than an album's thumbnail can be, or more pixels
// than their bytes fill, are not read: the cell shows the unreadable state (result 2).
TEST(AlbumDocument, ForgedStoredThumbnailsAreRefused) {
  const struct {
    const char* what;
    int type;
    int32_t width, height;
    size_t data;
    bool read;
  } cases[] = {
      {"8192 x 8192 in 200 bytes", IMGTYPE_BITMAP, 8192, 8192, 200, false},
      {"top-down 4000 x 4000 in 2 KiB", IMGTYPE_BITMAP, 4000, -4000, 2048, false},
      {"a side above the largest thumbnail", IMGTYPE_BITMAP, 12000, 1, 36000, false},
      {"one row short", IMGTYPE_BITMAP, 40, 30, 120 * 29, false},
      {"a whole 40 x 30", IMGTYPE_BITMAP, 40, 30, 120 * 30, true},
      {"JPEG head claiming 8192 x 8192", IMGTYPE_JPEG, 8192, 8192, 0, false},
      {"the JPEG as stored", IMGTYPE_JPEG, 0, 0, 0, true},
  };
  for (const auto& t : cases) {
    SCOPED_TRACE(t.what);
    pftest::ScratchFolder folder("albdoc");
    ovtest::ItemModel model(1, 1);
    OverviewControl* c = model.control();
    Send(model.window(), OVM_SETERRORMODE, 1);
    OverviewItem* item = c->items[0];
    std::string bytes;
    if (t.type == IMGTYPE_BITMAP) {
      bytes = ForgedBmp(t.width, t.height, t.data);
    } else {
      // The model's stored JPEG, its frame header changed when a size is given.
      bytes.resize(item->storedSize);
      DWORD got = 0;
      ASSERT_EQ(kqSetFilePosMem(c->streamFile, item->storedOffset), 1);
      kqReadFileMem(c->streamFile, &bytes[0], item->storedSize, &got, nullptr);
      ASSERT_EQ(got, item->storedSize);
      if (t.width != 0) {
        // The frame header: the first SOF0-SOF3 segment.
        size_t sof = std::string::npos;
        for (size_t at = 2; sof == std::string::npos && at + 9 < bytes.size();) {
          const BYTE m = static_cast<BYTE>(bytes[at + 1]);
          if (m >= 0xC0 && m <= 0xC3) sof = at;
          at += 2 + (static_cast<BYTE>(bytes[at + 2]) << 8 | static_cast<BYTE>(bytes[at + 3]));
        }
        ASSERT_NE(sof, std::string::npos);
        bytes[sof + 5] = static_cast<char>(t.height >> 8);
        bytes[sof + 6] = static_cast<char>(t.height);
        bytes[sof + 7] = static_cast<char>(t.width >> 8);
        bytes[sof + 8] = static_cast<char>(t.width);
      }
    }
    const DWORD at = kqGetFileSizeMem(c->streamFile, nullptr);
    DWORD written = 0;
    ASSERT_EQ(kqSetFilePosMem(c->streamFile, at), 1);
    ASSERT_EQ(kqWriteFileMem(c->streamFile, bytes.data(), static_cast<DWORD>(bytes.size()),
                             &written, nullptr),
              1);
    item->storedOffset = at;
    item->storedSize = static_cast<DWORD>(bytes.size());
    c->storedImageType = t.type;
    const std::string path = folder.S("forged.alb");
    ASSERT_EQ(SendPath(model.window(), OVM_SAVEALBUM, path), 1);

    Control reader;
    ASSERT_EQ(SendPath(reader.window, OVM_OPENALBUM, path), 1);
    ASSERT_EQ(reader.Count(), 1);
    const LRESULT r = Send(reader.window, OVM_LOADITEMTHUMB, 0);
    const OverviewItem* opened = reader.c()->items[0];
    if (t.read) {
      EXPECT_EQ(LOWORD(r), 1);
      ASSERT_NE(opened->thumb, nullptr);
    } else {
      EXPECT_EQ(LOWORD(r), 2);
      EXPECT_EQ(opened->thumb, nullptr);
    }
  }
}

// Partial albums that interrupted saves left beside an album (the save's temporary names,
// beginning like an album, held by no writer) go when an album there is opened; everything
// else stays. A save reads nothing of its folder: they stay through it.
TEST(AlbumDocument, LeftoverSaveTemporariesAreRemoved) {
  pftest::ScratchFolder folder("albdoc");
  ovtest::ItemModel model(2, 2);
  Send(model.window(), OVM_SETERRORMODE, 1);
  const std::string album = folder.S("album.alb");
  ASSERT_EQ(SendPath(model.window(), OVM_SAVEALBUM, album), 1);
  const std::string partial = folder.Read("album.alb").substr(0, 300);
  const struct {
    const char* name;
    std::string bytes;
    bool stays;
  } files[] = {
      {"THV1A2B.tmp", partial, false}, {"THVF.tmp", partial, false},
      {"THV0001.tmp", "", false},      {"THVABCD.tmp", "not an album", true},
      {"THVX123.tmp", partial, true},  {"THV12345.tmp", partial, true},
      {"other.tmp", partial, true},    {"THV1A2B.alb", partial, true},
  };
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round == 0 ? "open" : "save");
    for (const auto& f : files) folder.Write(f.name, f.bytes);
    Control c;
    if (round == 0) {
      ASSERT_EQ(SendPath(c.window, OVM_OPENALBUM, album), 1);
    } else {
      ASSERT_EQ(SendPath(model.window(), OVM_SAVEALBUM, album), 1);
    }
    for (const auto& f : files) {
      const bool there = access((folder.L("") + f.name).c_str(), F_OK) == 0;
      EXPECT_EQ(f.stays || round == 1, there) << f.name;
    }
  }
  // A temporary that its writer still holds stays; once it is let go, it goes.
  folder.Write("THV2222.tmp", partial);
  const std::string held = folder.S("THV2222.tmp");
  HANDLE writer = CreateFileA(held.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(writer, INVALID_HANDLE_VALUE);
  {
    Control c;
    ASSERT_EQ(SendPath(c.window, OVM_OPENALBUM, album), 1);
  }
  EXPECT_EQ(access(folder.L("THV2222.tmp").c_str(), F_OK), 0);
  CloseHandle(writer);
  Control c;
  ASSERT_EQ(SendPath(c.window, OVM_OPENALBUM, album), 1);
  EXPECT_NE(access(folder.L("THV2222.tmp").c_str(), F_OK), 0);
}

// A save killed before its temporary had its first bytes left it empty: cleared like a partial
// album once no writer holds it.
TEST(AlbumDocument, EmptyLeftoverSaveTemporariesAreRemovedWhenNoWriterHoldsThem) {
  pftest::ScratchFolder folder("albdoc");
  const std::string album = folder.S("album.alb");
  {
    ovtest::ItemModel model(2, 2);
    Send(model.window(), OVM_SETERRORMODE, 1);
    ASSERT_EQ(SendPath(model.window(), OVM_SAVEALBUM, album), 1);
  }
  folder.Write("THV1234.tmp", "");
  folder.Write("THV5678.tmp", "");
  HANDLE writer =
      CreateFileA((folder.S("THV5678.tmp")).c_str(), GENERIC_READ | GENERIC_WRITE,
                  FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(writer, INVALID_HANDLE_VALUE);
  Control c;
  ASSERT_EQ(SendPath(c.window, OVM_OPENALBUM, album), 1);
  EXPECT_NE(access(folder.L("THV1234.tmp").c_str(), F_OK), 0);
  EXPECT_EQ(access(folder.L("THV5678.tmp").c_str(), F_OK), 0);
  CloseHandle(writer);
}

// An album whose items follow its folder, saved in one folder and opened from another, with
// Shift-JIS characters whose second byte is 0x5C in the folder names.
TEST(AlbumDocument, FolderRebasingStepsOverSecondBytes) {
  const struct {
    const char* saved[2];  // the album's folder when saved, on E:
    const char* item;
    const char* opened[2];  // the folder it is opened from, on D:
    const char* rebased;
    const char* name;
  } cases[] = {
      {{"A", "表"}, "E:\\A\\B\\p.bmp", {"X", "Y"}, "D:\\X\\B\\p.bmp", "p.bmp"},
      {{"ソ", "表"}, "E:\\ソ\\能\\p.bmp", {"表", "新"}, "D:\\表\\能\\p.bmp", "p.bmp"},
      {{"表", "A"}, "E:\\表\\B\\十.bmp", {"X", "Y"}, "D:\\X\\B\\十.bmp", "十.bmp"},
      {{"A", "B"}, "E:\\A\\C\\p.bmp", {"予", "能"}, "D:\\予\\C\\p.bmp", "p.bmp"},
  };
  pftest::ScratchFolder saving("albdoc"), opening("albdoc");
  ASSERT_TRUE(PfSetDrive('E', saving.LinuxRoot().c_str()));
  ASSERT_TRUE(PfSetDrive('D', opening.LinuxRoot().c_str()));
  auto makeFolders = [](const std::string& drive, const char* const(&names)[2]) {
    const std::string first = drive + "\\" + names[0], second = first + "\\" + names[1];
    CreateDirectoryA(first.c_str(), nullptr);
    CreateDirectoryA(second.c_str(), nullptr);
    return second;
  };
  for (const auto& t : cases) {
    SCOPED_TRACE(t.item);
    const std::string saved = makeFolders("E:", t.saved) + "\\a.alb";
    const std::string opened = makeFolders("D:", t.opened) + "\\a.alb";
    ovtest::ItemModel model(1, 1);
    Send(model.window(), OVM_SETERRORMODE, 1);
    model.control()->readFlags |= ALBFLAG_FOLDERPATHS;
    ASSERT_TRUE(SetItemPath(model.control()->items[0], t.item, strlen(t.item)));
    ASSERT_EQ(SendPath(model.window(), OVM_SAVEALBUM, saved), 1);
    ASSERT_TRUE(CopyFileA(saved.c_str(), opened.c_str(), FALSE));
    Control c;
    ASSERT_EQ(SendPath(c.window, OVM_OPENALBUM, opened), 1);
    ASSERT_EQ(c.Count(), 1);
    EXPECT_STREQ(c.c()->items[0]->path, t.rebased);
    EXPECT_STREQ(c.c()->items[0]->name, t.name);
  }
  PfSetDrive('E', nullptr);
  PfSetDrive('D', nullptr);
}

TEST(AlbumDocument, NewAlbumMemoAndPath) {
  pftest::ScratchFolder folder("albdoc");
  Control c;
  std::string path = folder.S("new.alb");
  EXPECT_EQ(Send(c.window, OVM_GETALBUMPATH), 0);
  ASSERT_EQ(SendPath(c.window, OVM_NEWALBUM, path, 1), 1);
  EXPECT_EQ(Send(c.window, OVM_GETALBUMPATH), static_cast<LRESULT>(path.size() + 1));
  EXPECT_EQ(SendPath(c.window, OVM_NEWALBUM, path), 0);  // must not exist yet
  EXPECT_EQ(Send(c.window, OVM_SETALBUMMEMO, 4, reinterpret_cast<LPARAM>("memo")), 1);
  char memo[8] = {};
  EXPECT_EQ(Send(c.window, OVM_GETALBUMMEMO, 0, reinterpret_cast<LPARAM>(memo)), 4);
  EXPECT_EQ(std::string(memo, 4), "memo");
  EXPECT_EQ(Send(c.window, OVM_SETALBUMMEMO, static_cast<WPARAM>(-1), 0), 0);
  EXPECT_EQ(Send(c.window, OVM_SETALBUMMEMO, 3, 0), 0);
  ASSERT_EQ(Send(c.window, OVM_SAVEALBUM), 1);
  Control d;
  ASSERT_EQ(SendPath(d.window, OVM_OPENALBUM, path), 1);
  EXPECT_EQ(Send(d.window, OVM_GETALBUMMEMO, 0, reinterpret_cast<LPARAM>(memo)), 4);
  // An empty file opens as a new album in its place.
  folder.Write("empty.alb", "");
  EXPECT_EQ(SendPath(d.window, OVM_OPENALBUM, folder.S("empty.alb")), 1);
  EXPECT_EQ(d.Count(), 0);
}

// The full disk met at the save's first write (the records) says so as a full disk met later
// does: the disk's box, or in quiet mode ERROR_DISK_FULL. The folder is a tiny tmpfs in a
// mount namespace of its own (the case runs itself again inside `unshare -rm`; skipped where
// user namespaces are not allowed), and the free-space check is told of room enough.
TEST(AlbumDocument, FullDiskAtTheFirstWriteSaysTheDiskIsFull) {
  const char* inner = getenv("ALBUMDOC_FULL_FOLDER");
  if (!inner)
    return pftest::RunAgainOnTinyTmpfs("ALBUMDOC_FULL_FOLDER", "size=8k", "ALBUMDOC_ROOMY_DISK=1");
  char suite[MAX_PATH] = {};
  ASSERT_TRUE(PfFromLinuxPath(inner, suite, sizeof suite));
  const std::string path = std::string(suite) + "\\album.alb";
  // Sixty items whose records alone are more than the folder's 8 KB.
  ovtest::ItemModel model(60, 3);
  Boxes boxes;
  PfSetModalHook(Boxes::Hook, &boxes);
  Send(model.window(), OVM_SETMODIFIED, 1);
  const LRESULT saved = SendPath(model.window(), OVM_SAVEALBUM, path);
  PfSetModalHook(nullptr, nullptr);
  EXPECT_EQ(saved, 0);
  ASSERT_EQ(boxes.seen.size(), 1u) << ::testing::PrintToString(boxes.seen);
  EXPECT_EQ(boxes.seen[0].rfind("書き込みエラー: " + path, 0), 0u) << boxes.seen[0];
  EXPECT_NE(boxes.seen[0].find("ドライブの容量が不足しています。空きスペースを作って下さい。"),
            std::string::npos)
      << boxes.seen[0];
  EXPECT_EQ(Send(model.window(), OVM_GETMODIFIED), 1);

  Send(model.window(), OVM_SETERRORMODE, 1);
  SetLastError(ERROR_SUCCESS);
  EXPECT_EQ(SendPath(model.window(), OVM_SAVEALBUM, path), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DISK_FULL));
  DIR* d = opendir(inner);
  ASSERT_NE(d, nullptr);
  int names = 0;
  while (dirent* e = readdir(d)) names += strcmp(e->d_name, ".") && strcmp(e->d_name, "..");
  closedir(d);
  EXPECT_EQ(names, 0);  // no album, no temporary
}

// Whether a Linux path names a file.
bool Exists(const std::string& linuxPath) {
  struct stat st;
  return stat(linuxPath.c_str(), &st) == 0;
}

// The stored images at the end of an album file of the control's items (their bytes, in order).
std::string StoredImages(const OverviewControl* c, const std::string& album) {
  size_t total = 0;
  for (int k = 0; k < c->itemCount; ++k) total += c->items[k] ? c->items[k]->storedSize : 0;
  return album.size() < total ? std::string() : album.substr(album.size() - total);
}

// A new album's control that closes deletes its empty file only while the name still names that
// file: an album another program has put at the name meanwhile stays.
TEST(AlbumDocument, ClosingANewAlbumLeavesAnotherProgramsFileAtItsName) {
  pftest::ScratchFolder folder("albdoc");
  {
    Control a;
    ASSERT_EQ(SendPath(a.window, OVM_NEWALBUM, folder.S("new.alb")), 1);
    ASSERT_TRUE(Exists(folder.L("new.alb")));
    folder.Write("other.alb", "another program's album");
    ASSERT_EQ(rename(folder.L("other.alb").c_str(), folder.L("new.alb").c_str()), 0);
  }
  EXPECT_EQ(folder.Read("new.alb"), "another program's album");
  // Its own empty file goes with it.
  {
    Control b;
    ASSERT_EQ(SendPath(b.window, OVM_NEWALBUM, folder.S("empty.alb")), 1);
    ASSERT_TRUE(Exists(folder.L("empty.alb")));
  }
  EXPECT_FALSE(Exists(folder.L("empty.alb")));
  EXPECT_EQ(folder.Count(), 1);
}

// Makes a new album at the name and closes it again (its empty file goes) until the flag file
// exists.
PF_CHILD(new_albums_until_done) {
  const std::string album = args.at(0), done = args.at(1), started = args.at(2);
  Control c;
  for (long made = 0; !Exists(done);) {
    if (SendPath(c.window, OVM_NEWALBUM, album) != 1) continue;
    Send(c.window, OVM_NEWALBUM, 0, 0);  // lets go of the file
    if (++made == 1) fclose(fopen(started.c_str(), "w"));
  }
  return 0;
}

// A program saving at that name (by renaming a whole file over it) meanwhile: every save that
// answers success stays, the new albums' closes never delete it.
TEST(AlbumDocument, NewAlbumsClosingNeverDeleteAnotherProgramsSave) {
  pftest::ScratchFolder folder("albdoc");
  auto other = pftest::ChildProcess::Start(
      "new_albums_until_done", {folder.S("new.alb"), folder.L("done"), folder.L("started")});
  ASSERT_TRUE(pftest::WaitUntil([&] { return Exists(folder.L("started")); }, "the first album"));
  int saved = 0, lost = 0;
  for (int i = 0; i < 1500; ++i) {
    const std::string text = "saved " + std::to_string(i);
    folder.Write("save.tmp", text);
    if (!MoveFileExA(folder.S("save.tmp").c_str(), folder.S("new.alb").c_str(),
                     MOVEFILE_REPLACE_EXISTING)) {
      EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
      continue;
    }
    ++saved;
    if (!Exists(folder.L("new.alb")) || folder.Read("new.alb") != text) ++lost;
    DeleteFileA(folder.S("new.alb").c_str());
  }
  folder.Write("done", "");
  EXPECT_EQ(other.Wait(), 0);
  EXPECT_EQ(lost, 0) << "of " << saved << " saves";
}

// Setting and clearing the read-only style opens again the album file the control holds, never
// another program's file put at its name meanwhile: the control keeps its own file (and stays
// read-only, its name naming another file), and a save writes its own album whole.
TEST(AlbumDocument, ReadOnlyToggleKeepsTheFileTheControlHolds) {
  pftest::ScratchFolder folder("albdoc");
  ovtest::ItemModel model(12, 3);
  HWND w = model.window();
  Send(w, OVM_SETERRORMODE, 1);
  ASSERT_EQ(SendPath(w, OVM_SAVEALBUM, folder.S("album.alb")), 1);
  const std::string own = folder.Read("album.alb");
  {
    ovtest::ItemModel other(2, 2);
    Send(other.window(), OVM_SETERRORMODE, 1);
    ASSERT_EQ(SendPath(other.window(), OVM_SAVEALBUM, folder.S("other.alb")), 1);
  }
  ASSERT_EQ(rename(folder.L("other.alb").c_str(), folder.L("album.alb").c_str()), 0);
  const std::string others = folder.Read("album.alb");
  auto fileIndex = [&] {
    BY_HANDLE_FILE_INFORMATION info{};
    EXPECT_TRUE(GetFileInformationByHandle(kqGetFileHandleMem(model.control()->albumFile), &info));
    return (uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow;
  };
  const uint64_t held = fileIndex();
  SetWindowLongA(w, GWL_STYLE, GetWindowLongA(w, GWL_STYLE) | OVS_READONLY);
  SetWindowLongA(w, GWL_STYLE, GetWindowLongA(w, GWL_STYLE) & ~OVS_READONLY);
  ASSERT_NE(model.control()->albumFile, nullptr);
  EXPECT_EQ(fileIndex(), held);
  EXPECT_TRUE(GetWindowLongA(w, GWL_STYLE) & OVS_READONLY);
  ASSERT_EQ(SendPath(w, OVM_SAVEALBUM, folder.S("copy.alb")), 1);
  const std::string images = StoredImages(model.control(), own);
  ASSERT_FALSE(images.empty());
  EXPECT_TRUE(StoredImages(model.control(), folder.Read("copy.alb")) == images);
  EXPECT_TRUE(folder.Read("album.alb") == others);
}

// Two programs hold one album: neither replaces it in place while the other holds it (the
// other's open does not share deleting), each saves it under another name, nothing is lost.
PF_CHILD(album_second_holder) {
  const std::string album = args.at(0), saveAs = args.at(1), ready = args.at(2), go = args.at(3);
  Control b;
  if (SendPath(b.window, OVM_OPENALBUM, album) != 1) return 2;
  SetLastError(ERROR_SUCCESS);
  Send(b.window, OVM_SETMODIFIED, 1);
  if (Send(b.window, OVM_SAVEALBUM) != 0) return 3;
  if (GetLastError() != ERROR_SHARING_VIOLATION) return 4;
  FILE* f = fopen(ready.c_str(), "w");
  if (!f) return 5;
  fclose(f);
  if (!pftest::WaitUntil([&] { return Exists(go); }, "the first holder's go")) return 6;
  if (SendPath(b.window, OVM_SAVEALBUM, saveAs) != 1) return 7;
  return b.Count() == 12 ? 0 : 8;
}

TEST(AlbumDocument, TwoProgramsWithOneAlbumNeitherReplacesIt) {
  pftest::ScratchFolder folder("albdoc");
  ovtest::ItemModel model(12, 3);
  HWND w = model.window();
  Send(w, OVM_SETERRORMODE, 1);
  const std::string album = folder.S("album.alb");
  ASSERT_EQ(SendPath(w, OVM_SAVEALBUM, album), 1);
  const std::string saved = folder.Read("album.alb");
  auto second = pftest::ChildProcess::Start(
      "album_second_holder", {album, folder.S("second.alb"), folder.L("ready"), folder.L("go")});
  ASSERT_TRUE(pftest::WaitUntil([&] { return Exists(folder.L("ready")); }, "ready"));

  // With the boxes: the write error's retry box (cancelled), then the failed save's own box.
  Send(w, OVM_SETERRORMODE, 0);
  Send(w, OVM_SETMODIFIED, 1);
  Boxes boxes;
  PfSetModalHook(Boxes::Hook, &boxes);
  const LRESULT inPlace = Send(w, OVM_SAVEALBUM);
  PfSetModalHook(nullptr, nullptr);
  Send(w, OVM_SETERRORMODE, 1);
  EXPECT_EQ(inPlace, 0);
  ASSERT_EQ(boxes.seen.size(), 2u) << ::testing::PrintToString(boxes.seen);
  EXPECT_EQ(boxes.seen[0].rfind("書き込みエラー: " + album, 0), 0u) << boxes.seen[0];
  EXPECT_EQ(boxes.seen[1].rfind("ファイル保存エラー: " + album + "|", 0), 0u) << boxes.seen[1];
  EXPECT_NE(boxes.seen[1].find("|ファイルの保存ができませんでした。"), std::string::npos)
      << boxes.seen[1];
  EXPECT_EQ(Send(w, OVM_GETMODIFIED), 1);
  SetLastError(ERROR_SUCCESS);
  EXPECT_EQ(Send(w, OVM_SAVEALBUM), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  EXPECT_TRUE(folder.Read("album.alb") == saved);
  ASSERT_EQ(SendPath(w, OVM_SAVEALBUM, folder.S("first.alb")), 1);
  folder.Write("go", "");
  EXPECT_EQ(second.Wait(), 0);
  EXPECT_TRUE(folder.Read("album.alb") == saved);
  EXPECT_TRUE(folder.Read("first.alb") == saved);
  const std::string images = StoredImages(model.control(), saved);
  ASSERT_FALSE(images.empty());
  EXPECT_TRUE(StoredImages(model.control(), folder.Read("second.alb")) == images);
}

}  // namespace

}  // namespace albumdoc_test
