// The album shelf's start-up on an install folder of its own: the App Paths entry, the design
// set, the folders of the ini (damaged counts included), the album list's scan and the state
// written at exit.
#include <windows.h>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "album_files.h"
#include "child_process.h"
#include "message_pump.h"
#include "shelf.h"
#include "shelf_test_support.h"
#include "thumbgrid.h"

namespace shelfstart_test {  // one unity batch may hold several test files

namespace {

// A fresh install folder of the album program; its suite path ends with a backslash.
std::string MakeInstall() {
  // The counter gives each call in this process a folder of its own (install1, install2 and so
  // on), so albums and ini files of an earlier case stay out of a later one. The App Paths entry
  // is overwritten too: the newest folder is the one a following start finds, so the call comes
  // before Start().
  static int n = 0;
  return shelftest::MakeInstall("install" + std::to_string(++n)) + "\\";
}

std::string Ini(const std::string& install, const char* section, const char* key) {
  char value[MAX_PATH] = "";
  GetPrivateProfileStringA(section, key, "<none>", value, sizeof value,
                           (install + "albumwindow.INI").c_str());
  return value;
}

// The request carries the index, the buffer's size and the buffer itself. When the list writes
// nothing the answer is the empty string the buffer began with, so a wrong index shows up as a
// mismatch in the caller's comparison.
std::string ItemPath(HWND list, int index) {
  char path[MAX_PATH + 1] = "";
  ItemTextRequest request{index, sizeof path, path};
  kqSendMsg(list, OVM_GETITEMPATH, 0, reinterpret_cast<LPARAM>(&request));
  return path;
}

// A test prepares its install folder, calls Start() and then talks to the window by messages;
// TearDown closes what is still open. The shelf runs in the test's own process and thread, so sent
// messages are finished when they return, while the list's scan needs the messages to be pumped.
class ShelfStartup : public ::testing::Test {
 protected:
  void TearDown() override {
    // The hook goes first: a script left behind by a failed ASSERT holds references to locals of
    // the test body, which have ended by now, and a dialog opened during the close would run it.
    PfSetModalHook(nullptr, nullptr);
    // Several tests close the window themselves and leave the old handle in window_, hence the
    // IsWindow check.
    if (window_ && IsWindow(window_)) SendMessageA(window_, WM_CLOSE, 0, 0);
    // The message queue belongs to the thread and outlives the window, so whatever the close left
    // there is removed before the next test pumps messages.
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
  }
  HWND Start() {
    // window_ is overwritten without closing the former window. A test that starts repeatedly
    // closes the earlier shelf first, and the check of a second start calls ShelfStart directly,
    // so that its null answer does not replace the handle TearDown needs.
    window_ = ShelfStart(GetModuleHandleA(nullptr), "", SW_SHOW);
    return window_;
  }
  HWND List() { return reinterpret_cast<HWND>(SendMessageA(window_, SDM_GETCONTROL, 0, 0)); }
  HWND window_ = nullptr;
};

// Five files go into ALBUM and two of them count as albums: a.alf and B.ALF, whose ending shows
// that case does not matter. With the new-album cell at index 0 that makes three items.
TEST_F(ShelfStartup, ListsTheAlbumsOfTheFoldersAfterTheNewAlbumCell) {
  const std::string install = MakeInstall();
  CreateDirectoryA((install + "ALBUM").c_str(), nullptr);
  testalbum::WriteOneColourAlbum(install + "ALBUM\\a.alf", 2, RGB(200, 30, 30), 40, 30);
  testalbum::WriteOneColourAlbum(install + "ALBUM\\B.ALF", 1, RGB(30, 200, 30), 40, 30);
  // This one holds a picture like the others; what keeps it out of the list is its name, which has
  // nothing before the ending.
  testalbum::WriteOneColourAlbum(install + "ALBUM\\.alf", 1, RGB(30, 30, 200), 40, 30);
  testalbum::WriteOneColourAlbum(install + "ALBUM\\empty.alf", 0, 0, 40, 30);
  HANDLE junk = CreateFileA((install + "ALBUM\\junk.alf").c_str(), GENERIC_WRITE, 0, nullptr,
                            CREATE_ALWAYS, 0, nullptr);
  DWORD written = 0;
  // 12 is the length of the text without its closing zero. The file has the right ending, so its
  // content has to be looked at to leave it out.
  WriteFile(junk, "not an album", 12, &written, nullptr);
  CloseHandle(junk);

  ASSERT_NE(Start(), nullptr);
  char title[64];
  GetWindowTextA(window_, title, sizeof title);
  EXPECT_STREQ(title, SHELF_TITLE);
  HWND list = List();
  ASSERT_NE(list, nullptr);
  // The layer does not invalidate the children of a WS_CLIPCHILDREN window that is shown:
  // the list's first paint (which starts its first scan) comes with this exposure.
  InvalidateRect(list, nullptr, FALSE);
  // The wait ends at three or more and the exact count is checked afterwards, so a list that took
  // in too many files fails with its real number instead of a timeout.
  ASSERT_TRUE(
      pftest::PumpMessagesUntil([&] { return kqSendMsg(list, OVM_GETITEMCOUNT, 0, 0) >= 3; }, 3000))
      << kqSendMsg(list, OVM_GETITEMCOUNT, 0, 0) << " " << ItemPath(list, 0) << " " << [&] {
           // Evaluated on failure alone. Since the scan starts with the first paint, the sizes and
           // the visibility tell whether the list could have been painted at all.
           RECT r, w;
           GetWindowRect(list, &r);
           GetWindowRect(window_, &w);
           return std::to_string(r.right - r.left) + "x" + std::to_string(r.bottom - r.top) + " " +
                  std::to_string(w.right - w.left) + "x" + std::to_string(w.bottom - w.top) +
                  (IsWindowVisible(list) ? " visible" : " hidden");
         }();
  EXPECT_EQ(kqSendMsg(list, OVM_GETITEMCOUNT, 0, 0), 3);
  std::vector<std::string> names{ItemPath(list, 1), ItemPath(list, 2)};
  // The order of the scan is not part of this check. Sorting compares bytes, so B.ALF (B is 0x42)
  // comes before a.alf (a is 0x61).
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{install + "ALBUM\\B.ALF", install + "ALBUM\\a.alf"}));
  // No ini file was written, so the one folder is the default, ALBUM below the install folder.
  EXPECT_EQ(SendMessageA(window_, PSM_GETFOLDERCOUNT, 0, 0), 1);
  char design[MAX_PATH + 1] = "";
  EXPECT_GT(SendMessageA(window_, PSM_GETDESIGNSET, 0, reinterpret_cast<LPARAM>(design)), 0);
  // Only the new-album cell selected: no album.
  EXPECT_EQ(SendMessageA(window_, PSM_GETSELALBUM, 0, 0), 0);

  // A second start finds the first window and ends.
  EXPECT_EQ(ShelfStart(GetModuleHandleA(nullptr), "", SW_SHOW), nullptr);

  // An album removed outside leaves at the next refresh.
  DeleteFileA((install + "ALBUM\\B.ALF").c_str());
  // The refresh is sent, not posted, so the count can be read right after it: the new-album cell
  // and a.alf remain, 3 - 1 = 2.
  SendMessageA(list, PSM_REFRESH, 0, 0);
  EXPECT_EQ(kqSendMsg(list, OVM_GETITEMCOUNT, 0, 0), 2);
}

// With the App Paths key deleted the shelf has to take the folder of its own executable. Here that
// is the test program's folder, as the shelf runs inside the test process.
TEST_F(ShelfStartup, AFirstStartWithoutAppPathsRegistersItsOwnFolder) {
  RegDeleteKeyA(HKEY_LOCAL_MACHINE, shelftest::kAlbumAppKey);
  char self[MAX_PATH] = "";
  GetModuleFileNameA(nullptr, self, sizeof self);
  const std::string exe = self;
  // Cut before the last backslash: the registered Path has no separator at its end, the same form
  // shelftest::MakeInstall writes.
  const std::string folder = exe.substr(0, exe.rfind('\\'));

  ASSERT_NE(Start(), nullptr);
  HKEY key = nullptr;
  char path[MAX_PATH] = "";
  DWORD size = sizeof path;
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, shelftest::kAlbumAppKey, 0, KEY_READ, &key), 0);
  RegQueryValueExA(key, "Path", nullptr, nullptr, reinterpret_cast<BYTE*>(path), &size);
  RegCloseKey(key);
  EXPECT_STREQ(path, folder.c_str());

  // Closing comes before the clean-up because the shelf writes its ini file at exit. Deleted
  // earlier, the file would be back in the folder of the test binaries, and the key would lead a
  // later start there.
  SendMessageA(window_, WM_CLOSE, 0, 0);
  RegDeleteKeyA(HKEY_LOCAL_MACHINE, shelftest::kAlbumAppKey);
  DeleteFileA((folder + "\\albumwindow.INI").c_str());
}

// Naming itself as the linked view makes the frame count as writable, since its own style lacks
// OVS_READONLY. Taking 1000 off the command keeps it within the 0 to 255 that a POSIX exit status
// carries: 1028 becomes 28, while the whole number would arrive as 4.
LRESULT CALLBACK FakeFrameProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == OVM_GETLINKEDVIEW) return reinterpret_cast<LRESULT>(window);
  if (message == WM_COMMAND && LOWORD(wParam) >= 1000) PostQuitMessage(LOWORD(wParam) - 1000);
  return DefWindowProcA(window, message, wParam, lParam);
}

// An overview frame (writable view) whose title begins with the album path args[0]; ends with
// the frame command it is given, less 1000.
PF_CHILD(shelf_fake_overview_frame) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = FakeFrameProc;
  wc.lpszClassName = FRAME_CLASS;
  RegisterClassA(&wc);
  // The shelf asks this question from another process. It is allowed before the frame is created,
  // so a frame that can be found can also be asked.
  PfAllowCrossProcessMessage(nullptr, FRAME_CLASS, OVM_GETLINKEDVIEW);
  char path[MAX_PATH] = "";
  PfFromLinuxPath(args.at(0).c_str(), path, sizeof path);
  CreateWindowExA(0, FRAME_CLASS, (std::string(path) + " - albumapp").c_str(),
                  WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200, 100, nullptr, nullptr, nullptr,
                  nullptr);
  MSG msg;
  while (GetMessageA(&msg, nullptr, 0, 0) > 0) DispatchMessageA(&msg);
  // The loop ends at WM_QUIT, whose wParam is the value given to PostQuitMessage; that is how the
  // command received becomes the child's exit status.
  return static_cast<int>(msg.wParam);
}

TEST_F(ShelfStartup, AddFilesGoesToTheWritableFrameOfTheAlbumInAnotherProcess) {
  const std::string install = MakeInstall();
  CreateDirectoryA((install + "ALBUM").c_str(), nullptr);
  // The blank in the name matters for the frame's title, "<path> - albumapp": a comparison that
  // cut the title at its first blank would not find this album.
  const std::string album = install + "ALBUM\\with blank.alf";
  testalbum::WriteOneColourAlbum(album, 1, RGB(10, 200, 30), 40, 30);
  char linux[MAX_PATH * 2] = "";
  PfToLinuxPath(album.c_str(), linux, sizeof linux);
  pftest::ChildProcess frame = pftest::ChildProcess::Start("shelf_fake_overview_frame", {linux});
  // The frame must stand before the command is given; without one to find, the shelf would start
  // the album program instead of passing the command on.
  ASSERT_TRUE(pftest::PumpMessagesUntil([] { return FindWindowA(FRAME_CLASS, nullptr) != nullptr; },
                                        20000));
  ASSERT_NE(Start(), nullptr);
  HWND list = List();
  InvalidateRect(list, nullptr, FALSE);
  // Two items are the new-album cell and the one album. The selection below needs the album's item
  // to exist, so it waits for the scan.
  ASSERT_TRUE(pftest::PumpMessagesUntil(
      [&] { return kqSendMsg(list, OVM_GETITEMCOUNT, 0, 0) == 2; }, 5000));
  SendMessageA(list, OVM_SELECTITEM, 1, MAKELONG(1, 0));
  ASSERT_EQ(SendMessageA(window_, PSM_GETALBUMTYPE, 0, 0), 1);  // albumapp: overview frames
  SendMessageA(window_, WM_COMMAND, IDC_SHELF_ADDFILES, 0);
  EXPECT_EQ(frame.Wait(), IDM_ADDIMAGEFILES - 1000);
}

// Frames of an album whose view is read-only (their linked view has OVS_READONLY) answer the
// commands they get with the command less 1000, plus 100.
LRESULT CALLBACK FakeFramesProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // The user data tells the two kinds of frame apart: it holds the read-only view, or null in a
  // writable frame, which then names itself as its view. Command 1006 therefore ends the process
  // with 6 from a writable frame and with 106 from the read-only one.
  auto view = reinterpret_cast<HWND>(GetWindowLongPtrA(window, GWLP_USERDATA));
  if (message == OVM_GETLINKEDVIEW) return reinterpret_cast<LRESULT>(view ? view : window);
  if (message == WM_COMMAND && LOWORD(wParam) >= 1000)
    PostQuitMessage(LOWORD(wParam) - 1000 + (view ? 100 : 0));
  return DefWindowProcA(window, message, wParam, lParam);
}

// Frames of the album args[0] in this process: one whose view is read-only and, unless args[1]
// is "readonly", a writable one above it. Ends with what the first command given makes it.
PF_CHILD(shelf_fake_readonly_frames) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = FakeFramesProc;
  wc.lpszClassName = FRAME_CLASS;
  RegisterClassA(&wc);
  PfAllowCrossProcessMessage(nullptr, FRAME_CLASS, OVM_GETLINKEDVIEW);
  char path[MAX_PATH] = "";
  PfFromLinuxPath(args.at(0).c_str(), path, sizeof path);
  const std::string title = std::string(path) + " - albumapp";
  auto frame = [&] {
    return CreateWindowExA(0, FRAME_CLASS, title.c_str(), WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0,
                           200, 100, nullptr, nullptr, nullptr, nullptr);
  };
  HWND readOnly = frame();
  // A plain STATIC child is enough for the view, because it is the style bit OVS_READONLY that
  // marks it as read-only.
  HWND view = CreateWindowExA(0, "STATIC", "", WS_CHILD | OVS_READONLY, 0, 0, 10, 10, readOnly,
                              nullptr, nullptr, nullptr);
  // Until this is stored the frame would answer as a writable one.
  SetWindowLongPtrA(readOnly, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(view));
  HWND writable = nullptr;
  if (args.at(1) != "readonly") {
    writable = frame();
    // Puts the read-only frame below the writable one whatever order the creation gave them,
    // without moving, resizing or activating it.
    SetWindowPos(readOnly, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  }
  MSG msg;
  while (GetMessageA(&msg, nullptr, 0, 0) > 0) DispatchMessageA(&msg);
  // Destroying the frame takes its child view along. The parent waits for both frames to be gone
  // before its next case.
  DestroyWindow(readOnly);
  if (writable) DestroyWindow(writable);
  return static_cast<int>(msg.wParam);
}

// Each command is tried in two situations: with a writable frame beside the read-only one, where
// the frame gets it, and with the read-only frame alone, where the album program is started with a
// switch. The child's exit status and the file started.txt tell which way the command went.
TEST_F(ShelfStartup, FrameCommandsSkipAFrameWhoseViewIsReadOnly) {
  const std::string install = MakeInstall();
  CreateDirectoryA((install + "ALBUM").c_str(), nullptr);
  const std::string album = install + "ALBUM\\with blank.alf";
  testalbum::WriteOneColourAlbum(album, 1, RGB(10, 200, 30), 40, 30);
  char linux[MAX_PATH * 2] = "", linuxInstall[MAX_PATH * 2] = "";
  PfToLinuxPath(album.c_str(), linux, sizeof linux);
  PfToLinuxPath(install.c_str(), linuxInstall, sizeof linuxInstall);
  // The album program of the install folder: a script that writes its arguments, one a line.
  const std::string started = std::string(linuxInstall) + "/started.txt";
  const std::string program = std::string(linuxInstall) + "/albumapp.EXE";
  {
    std::ofstream script(program, std::ios::binary);
    // The script writes to a .part file and renames it at the end, so the test, which waits for
    // started.txt to appear, finds it complete. One argument a line shows whether the album's
    // path, with its blank, arrived as a single argument.
    script << "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" << started << ".part'\nmv '" << started
           << ".part' '" << started << "'\n";
  }
  // A file written through a stream has no execute permission, and the script is to be started as
  // a program.
  ASSERT_EQ(chmod(program.c_str(), 0755), 0);
  ASSERT_TRUE(PfAddModuleSearchFolder(linuxInstall));

  ASSERT_NE(Start(), nullptr);
  HWND list = List();
  InvalidateRect(list, nullptr, FALSE);
  ASSERT_TRUE(pftest::PumpMessagesUntil(
      [&] { return kqSendMsg(list, OVM_GETITEMCOUNT, 0, 0) == 2; }, 20000));
  SendMessageA(list, OVM_SELECTITEM, 1, MAKELONG(1, 0));
  ASSERT_EQ(SendMessageA(window_, PSM_GETALBUMTYPE, 0, 0), 1);  // albumapp: overview frames

  // A row joins the shelf's command, the command a writable frame gets for it, and the switch the
  // album program gets when no frame can take it.
  const struct {
    UINT command, frameCommand;
    const char* sw;
  } rows[] = {{IDC_SHELF_ADDFILES, 1006, "/CMD_ADDFILES"},
              {IDC_SHELF_ADDCAMERA, 1028, "/CMD_ADDJPEGFILES"},
              {IDC_SHELF_PASTE, 1062, "/CMD_PASTEFILES"}};
  // Waited for after each child: a frame still standing would be found by the next case and could
  // take its command.
  auto noFrames = [] { return FindWindowA(FRAME_CLASS, nullptr) == nullptr; };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.sw);
    // A writable frame above the read-only one: the writable one gets the command (the read-only
    // one, last in Z-order, would be the last match).
    {
      pftest::ChildProcess frames =
          pftest::ChildProcess::Start("shelf_fake_readonly_frames", {linux, "both"});
      // Both frames have to be there first. The read-only one is created first, and with that one
      // alone the shelf would start the program.
      ASSERT_TRUE(pftest::PumpMessagesUntil([] {
        int n = 0;
        for (HWND f = nullptr; (f = FindWindowExA(nullptr, f, FRAME_CLASS, nullptr));) ++n;
        return n == 2;
      }));
      SendMessageA(window_, WM_COMMAND, row.command, 0);
      // 6, 28 and 62 for the three rows; a result above 100 would mean that the read-only frame
      // got the command.
      EXPECT_EQ(frames.Wait(), static_cast<int>(row.frameCommand - 1000));
      ASSERT_TRUE(pftest::PumpMessagesUntil(noFrames));
    }
    // Only the read-only frame: the album program starts with the switch and the album; the
    // frame gets nothing before the command the test posts it afterwards.
    {
      pftest::ChildProcess frames =
          pftest::ChildProcess::Start("shelf_fake_readonly_frames", {linux, "readonly"});
      HWND frame = nullptr;
      ASSERT_TRUE(pftest::PumpMessagesUntil(
          [&] { return (frame = FindWindowA(FRAME_CLASS, nullptr)) != nullptr; }));
      // The file of the row before would end the wait below at once and be read as this row's
      // result.
      unlink(started.c_str());
      SendMessageA(window_, WM_COMMAND, row.command, 0);
      struct stat st {};
      EXPECT_TRUE(
          pftest::PumpMessagesUntil([&] { return stat(started.c_str(), &st) == 0; }, 30000));
      std::ifstream in(started, std::ios::binary);
      std::vector<std::string> got;
      for (std::string arg; std::getline(in, arg);) got.push_back(arg);
      EXPECT_EQ(got, (std::vector<std::string>{row.sw, album}));
      // 1099 gives 99, plus 100 for the read-only view: 199. Had the shelf's command reached the
      // frame earlier, its loop would have ended with that one, for example 106, so this status
      // also proves that the frame got nothing before.
      PostMessageA(frame, WM_COMMAND, 1099, 0);
      EXPECT_EQ(frames.Wait(), 199);
      ASSERT_TRUE(pftest::PumpMessagesUntil(noFrames));
    }
  }
}

// The names of the newest ALB*.tmp file of the temporary folder and its bytes.
std::string NewestList(std::string* name) {
  char temp[MAX_PATH];
  GetTempPathA(sizeof temp, temp);
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA((std::string(temp) + "ALB*.tmp").c_str(), &found);
  FILETIME newest{};
  name->clear();
  if (search != INVALID_HANDLE_VALUE) {
    do {
      // newest starts at zero, so the first file found is taken. Of files with equal times the one
      // found later wins.
      if (CompareFileTime(&found.ftLastWriteTime, &newest) >= 0) {
        newest = found.ftLastWriteTime;
        *name = std::string(temp) + found.cFileName;
      }
    } while (FindNextFileA(search, &found));
    FindClose(search);
  }
  std::string bytes;
  HANDLE file =
      CreateFileA(name->c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  // When no file matched, the name is still empty and cannot be opened, so the caller gets an
  // empty name and no bytes.
  if (file == INVALID_HANDLE_VALUE) return bytes;
  // Read in pieces until a read yields nothing. The bytes are appended by count, which keeps the
  // zeros that separate the paths in the list.
  char chunk[4096];
  DWORD read = 0;
  while (ReadFile(file, chunk, sizeof chunk, &read, nullptr) && read) bytes.append(chunk, read);
  CloseHandle(file);
  return bytes;
}

TEST_F(ShelfStartup, ADropWritesEveryPathAtFullLengthIntoTheListFile) {
  MakeInstall();
  ASSERT_NE(Start(), nullptr);
  // 3 + 300 + 9 = 312 characters, more than MAX_PATH (260), so a path copied through a buffer of
  // that size would come out shortened.
  const std::string longName = "C:\\" + std::string(300, 'x') + "\\deep.jpg";
  // 表 is a character whose second byte in Shift-JIS is 0x5C, the backslash's; code that walks such
  // a path byte by byte could take it for a separator.
  const std::vector<std::string> paths = {"C:\\p 1.jpg", longName, "C:\\表\\p3.png"};
  std::string list;
  // The layout of a drop: a zero after each path and one more after the last. The list file is
  // expected to hold the same bytes, so this string serves as both input and expected result.
  for (const std::string& p : paths) list += p + '\0';
  list += '\0';
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(DROPFILES) + list.size());
  auto* header = static_cast<DROPFILES*>(GlobalLock(block));
  // The paths begin right behind the header. The block was allocated zeroed, so fWide is 0 and the
  // names are read as single-byte strings.
  header->pFiles = sizeof(DROPFILES);
  memcpy(reinterpret_cast<char*>(header) + sizeof(DROPFILES), list.data(), list.size());
  GlobalUnlock(block);
  SendMessageA(window_, WM_COMMAND, IDC_SHELF_DROPNEW, reinterpret_cast<LPARAM>(block));
  std::string name;
  EXPECT_EQ(NewestList(&name), list);
  // NewestList goes by write time over the whole temporary folder, so the file is removed rather
  // than left for a later search.
  DeleteFileA(name.c_str());
}

TEST_F(ShelfStartup, FolderCountsAreReadFromThePresentKeysAndCompactedAtExit) {
  // In the first case Folder0 is empty and Folder2 absent: F1 and F3 remain, and at exit they
  // become Folder0 and Folder1 with a count of 2. A huge count yields just the key that is there,
  // a negative one gives the default folder, and 0 means no folders even though a Folder0 key
  // exists.
  struct Case {
    const char* ini;
    std::vector<std::string> folders;  // relative to the install folder; "" the default
  } cases[] = {
      {"[LAUNCHER]\r\nFolderCount=5\r\nFolder0=\r\nFolder1=F1\r\nFolder3=F3\r\n", {"F1", "F3"}},
      {"[LAUNCHER]\r\nFolderCount=2147483647\r\nFolder0=F0\r\n", {"F0"}},
      {"[LAUNCHER]\r\nFolderCount=-9\r\n", {"ALBUM"}},
      {"[LAUNCHER]\r\nFolderCount=0\r\nFolder0=F0\r\n", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ini);
    const std::string install = MakeInstall();
    std::string ini = c.ini;
    // Puts the install folder before each folder name: "=F1" becomes "=<install>F1". The loop ends
    // because the path now stands between the equals sign and the F, which relies on the suite
    // path not beginning with F itself.
    for (size_t at; (at = ini.find("=F")) != std::string::npos;) ini.replace(at, 1, "=" + install);
    HANDLE file = CreateFileA((install + "albumwindow.INI").c_str(), GENERIC_WRITE, 0, nullptr,
                              CREATE_ALWAYS, 0, nullptr);
    DWORD written = 0;
    WriteFile(file, ini.data(), static_cast<DWORD>(ini.size()), &written, nullptr);
    CloseHandle(file);
    ASSERT_NE(Start(), nullptr);
    std::vector<std::string> folders;
    const int count = static_cast<int>(SendMessageA(window_, PSM_GETFOLDERCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
      char path[MAX_PATH + 1] = "";
      SendMessageA(window_, PSM_GETFOLDER, i, reinterpret_cast<LPARAM>(path));
      // Cuts off the install folder to compare with the short names of the table. substr throws
      // for a path shorter than that prefix, so the folders have to lie below it.
      folders.push_back(std::string(path).substr(install.size()));
    }
    EXPECT_EQ(folders, c.folders);
    // Sent, so the shelf has written its state when this returns and the ini file can be read in
    // the next lines.
    SendMessageA(window_, WM_CLOSE, 0, 0);
    EXPECT_FALSE(IsWindow(window_));
    EXPECT_EQ(Ini(install, "LAUNCHER", "FolderCount"), std::to_string(c.folders.size()));
    // Folder3 is the highest key in the cases, so four keys cover the old ones as well: those past
    // the compacted count must have been removed, not just left out of the count.
    for (size_t i = 0; i < 4; ++i) {
      const std::string key = "Folder" + std::to_string(i);
      EXPECT_EQ(Ini(install, "LAUNCHER", key.c_str()),
                i < c.folders.size() ? install + c.folders[i] : "<none>")
          << key;
    }
    EXPECT_EQ(Ini(install, "OVCTLENV", "InstallPath"), install);
    // The save folder is ALBUM in all four cases, also where ALBUM is not among the listed
    // folders.
    EXPECT_EQ(Ini(install, "OVCTLENV", "SaveFilePath"), install + "ALBUM\\");
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
  }
}

// The modal hook is a plain function, so the test passes it the answer, and gets the texts back,
// through these two globals.
int g_deleteAnswer = IDNO;
std::vector<std::string> g_deleteTexts;  // the texts of the boxes, in order

// Runs while the box is open, inside the test's SendMessage of the delete command. It walks the
// STATIC children and keeps a text that names an album, which leaves out a child such as an icon;
// then it clicks the button whose control id is the answer, IDYES or IDNO.
void CALLBACK AnswerDelete(HWND box, int, void*) {  // kqMessageBox is a dialog
  HWND text = nullptr;
  char line[512] = "";
  while ((text = FindWindowExA(box, text, "STATIC", nullptr)) != nullptr) {
    GetWindowTextA(text, line, sizeof line);
    if (strstr(line, ".alf")) g_deleteTexts.push_back(line);
  }
  SendDlgItemMessageA(box, g_deleteAnswer, BM_CLICK, 0, 0);
}

TEST_F(ShelfStartup, DeleteAsksThenPutsTheSelectedAlbumInTheTrash) {
  const std::string install = MakeInstall();
  CreateDirectoryA((install + "ALBUM").c_str(), nullptr);
  const std::string album = install + "ALBUM\\old.alf";
  testalbum::WriteOneColourAlbum(album, 1, RGB(200, 30, 30), 40, 30);
  const std::string xdg = pftest::TestDataFolder() + "/deletexdg";
  mkdir(xdg.c_str(), 0700);
  // The trash of this test's own data folder, the caller's again at the end.
  struct Xdg {
    const char* old = getenv("XDG_DATA_HOME");
    // Copied before setenv, which may make the pointer from getenv stale. After that, old serves
    // just to tell a variable that was set from one that was not, so the destructor restores
    // either state.
    const std::string saved = old ? old : "";
    explicit Xdg(const std::string& path) {
      setenv("XDG_DATA_HOME", path.c_str(), 1);
      // The layer keeps environment values it has read, so a change made by setenv needs this
      // reset to be seen, here and again in the destructor.
      PfResetEnvironmentCache();
    }
    ~Xdg() {
      old ? setenv("XDG_DATA_HOME", saved.c_str(), 1) : unsetenv("XDG_DATA_HOME");
      PfResetEnvironmentCache();
    }
  } xdgHome(xdg);
  ASSERT_NE(Start(), nullptr);
  HWND list = List();
  InvalidateRect(list, nullptr, FALSE);
  ASSERT_TRUE(pftest::PumpMessagesUntil(
      [&] { return kqSendMsg(list, OVM_GETITEMCOUNT, 0, 0) == 2; }, 5000));
  SendMessageA(list, OVM_SELECTITEM, 1, MAKELONG(1, 0));
  PfSetModalHook(AnswerDelete, nullptr);
  struct stat st {};
  // No comes first: the album must survive it to be there for Yes. The selection made above serves
  // both passes.
  for (int answer : {IDNO, IDYES}) {
    g_deleteAnswer = answer;
    g_deleteTexts.clear();
    SendMessageA(window_, WM_COMMAND, IDC_SHELF_DELETE, 0);
    // Yes to the shelf's question brings the trash's own confirmation.
    ASSERT_EQ(g_deleteTexts.size(), answer == IDYES ? 2u : 1u) << answer;
    EXPECT_EQ(g_deleteTexts[0], "このファイルを削除してもいいですか？\n\n" + album);
    EXPECT_EQ(GetFileAttributesA(album.c_str()) != INVALID_FILE_ATTRIBUTES, answer == IDNO);
  }
  // Trash/files below XDG_DATA_HOME is where the desktop trash keeps its files, so the album was
  // moved there and not erased.
  EXPECT_EQ(stat((xdg + "/Trash/files/old.alf").c_str(), &st), 0);
  EXPECT_EQ(kqSendMsg(list, OVM_GETITEMCOUNT, 0, 0), 1);  // only the new-album cell is left
}

// The settings dialogs under the hook: g_dialogScript runs inside the dialog, then ends it.
std::function<void(HWND)> g_dialogScript;

// Modal windows of other kinds are passed over, and so is a dialog without a script, as calling an
// empty std::function would throw.
void CALLBACK RunDialogScript(HWND dialog, int kind, void*) {
  if (kind == PF_MODAL_DIALOG && g_dialogScript) g_dialogScript(dialog);
}

// LB_GETTEXT is not told the buffer's size, so the lines read this way must fit into MAX_PATH
// characters and the closing zero.
std::vector<std::string> Lines(HWND list) {
  std::vector<std::string> lines;
  const int count = static_cast<int>(SendMessageA(list, LB_GETCOUNT, 0, 0));
  for (int i = 0; i < count; ++i) {
    char text[MAX_PATH + 1] = "";
    SendMessageA(list, LB_GETTEXT, i, reinterpret_cast<LPARAM>(text));
    lines.push_back(text);
  }
  return lines;
}

// LB_SETCURSEL sends no notification to the parent. LBN_SELCHANGE is sent by hand, as a click
// would cause it, so that the dialog updates its buttons for the new line.
void Select(HWND dialog, int list, int line) {
  SendDlgItemMessageA(dialog, list, LB_SETCURSEL, line, 0);
  SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(list, LBN_SELCHANGE),
               reinterpret_cast<LPARAM>(GetDlgItem(dialog, list)));
}

// Replaces the whole ini file, so it belongs between MakeInstall and Start: the shelf reads its
// folders at the start. The text is written as it is, and the callers supply the \r\n.
void WriteIni(const std::string& install, const std::string& text) {
  HANDLE file = CreateFileA((install + "albumwindow.INI").c_str(), GENERIC_WRITE, 0, nullptr,
                            CREATE_ALWAYS, 0, nullptr);
  DWORD written = 0;
  WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
  CloseHandle(file);
}

std::vector<std::string> Folders(HWND window) {
  std::vector<std::string> folders;
  const int count = static_cast<int>(SendMessageA(window, PSM_GETFOLDERCOUNT, 0, 0));
  for (int i = 0; i < count; ++i) {
    char path[MAX_PATH + 1] = "";
    SendMessageA(window, PSM_GETFOLDER, i, reinterpret_cast<LPARAM>(path));
    folders.push_back(path);
  }
  return folders;
}

// The dialog is opened twice on the same shelf. What its list shows (seen) is compared apart from
// the shelf's own folders, which is how a change made in the dialog is told from one that was
// taken over.
TEST_F(ShelfStartup, FolderListDialogEditsTheFoldersAndKeepsThemOnOkOnly) {
  const std::string install = MakeInstall();
  for (const char* name : {"ALBUM", "F1", "F2"})
    CreateDirectoryA((install + name).c_str(), nullptr);
  WriteIni(install, "[LAUNCHER]\r\nFolderCount=2\r\nFolder0=" + install +
                        "F1\r\nFolder1=" + install + "F2\r\n");
  ASSERT_NE(Start(), nullptr);
  PfSetModalHook(RunDialogScript, nullptr);
  constexpr int kList = 256, kRemove = 11, kDefault = 12;
  // Remove and Cancel: nothing changes.
  std::vector<std::string> seen;
  // The script may capture locals by reference because the command below is sent and returns after
  // the dialog has closed.
  g_dialogScript = [&](HWND dialog) {
    EXPECT_EQ(Lines(GetDlgItem(dialog, kList)),
              (std::vector<std::string>{install + "F1", install + "F2", ""}));
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dialog, kRemove)));
    Select(dialog, kList, 2);  // the empty line cannot be removed
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dialog, kRemove)));
    Select(dialog, kList, 0);
    SendDlgItemMessageA(dialog, kRemove, BM_CLICK, 0, 0);
    // Read before the click on Cancel, since the list control goes away with the dialog.
    seen = Lines(GetDlgItem(dialog, kList));
    SendDlgItemMessageA(dialog, IDCANCEL, BM_CLICK, 0, 0);
  };
  SendMessageA(window_, WM_COMMAND, IDC_SHELF_FOLDERS, 0);
  EXPECT_EQ(seen, (std::vector<std::string>{install + "F2", ""}));
  EXPECT_EQ(Folders(window_), (std::vector<std::string>{install + "F1", install + "F2"}));
  // Default (the install folder's ALBUM; SAMPLES is missing) and OK.
  g_dialogScript = [&](HWND dialog) {
    // Default replaces the whole list: F1 and F2 go, and ALBUM is left with the empty line that
    // ends the list.
    SendDlgItemMessageA(dialog, kDefault, BM_CLICK, 0, 0);
    seen = Lines(GetDlgItem(dialog, kList));
    SendDlgItemMessageA(dialog, IDOK, BM_CLICK, 0, 0);
  };
  SendMessageA(window_, WM_COMMAND, IDC_SHELF_FOLDERS, 0);
  EXPECT_EQ(seen, (std::vector<std::string>{install + "ALBUM", ""}));
  EXPECT_EQ(Folders(window_), (std::vector<std::string>{install + "ALBUM"}));
  // Drops the references to this test's locals before they end.
  g_dialogScript = nullptr;
}

TEST_F(ShelfStartup, EnvironmentDialogShowsTheDesignSetAndWritesTheAlbumForm) {
  const std::string install = MakeInstall();
  ASSERT_NE(Start(), nullptr);
  // The set in force, "shelfskin....dll" (no Plug folder here), matches no candidate's path:
  // line 0, the built-in set for the screen, is selected.
  const bool large = GetSystemMetrics(SM_CXSCREEN) >= 1024 && GetSystemMetrics(SM_CYSCREEN) >= 768;
  const std::string design = large ? "shelfskinlarge" : "shelfskinsmall";
  PfSetModalHook(RunDialogScript, nullptr);
  constexpr int kForms = 260, kDesigns = 270;
  struct Seen {
    std::string design;
    LRESULT line = -1, forms = 0, form = -1;
  } seen;
  // The first pass finds form 0, chooses 1 - 0 = 1 and writes it with OK. The second finds 1,
  // chooses 0 and cancels, so the ini file still says 1. The expected form of the second pass thus
  // depends on the first having been saved.
  for (int answer : {IDOK, IDCANCEL}) {
    g_dialogScript = [&](HWND dialog) {
      HWND designs = GetDlgItem(dialog, kDesigns), forms = GetDlgItem(dialog, kForms);
      const LRESULT line = SendMessageA(designs, LB_GETCURSEL, 0, 0);
      auto* path = reinterpret_cast<const char*>(SendMessageA(designs, LB_GETITEMDATA, line, 0));
      seen.line = line;
      // With no line selected LB_GETCURSEL gives -1 and LB_GETITEMDATA answers LB_ERR, which is
      // not null but no address either; the test of line keeps it from being read as a string. The
      // text is copied while the dialog still owns it.
      seen.design = path && line >= 0 ? path : "";
      seen.forms = kqSendMsg(forms, OVM_GETITEMCOUNT, 0, 0);  // upright, on its side
      seen.form = kqSendMsg(forms, OVM_GETFOCUSITEM, 0, 0);
      kqSendMsg(forms, OVM_SETFOCUSITEM, 1 - seen.form, 0);
      SendDlgItemMessageA(dialog, answer, BM_CLICK, 0, 0);
    };
    SendMessageA(window_, WM_COMMAND, IDC_SHELF_SETTINGS, 0);
    EXPECT_EQ(seen.design, design);
    EXPECT_EQ(seen.line, 0);
    EXPECT_EQ(seen.forms, 2);
    EXPECT_EQ(seen.form, answer == IDOK ? 0 : 1) << answer;
    // OK wrote the other form; Cancel kept it.
    EXPECT_EQ(Ini(install, "OVALB", "AlbumForm"), "1") << answer;
  }
  g_dialogScript = nullptr;
}

// The install folder's PLUG as the build delivers it: every design-set file of the binaries'
// plug-in folder, copied.
void CopyDeliveredDesignSets(const std::string& install) {
  char self[MAX_PATH] = "";
  GetModuleFileNameA(nullptr, self, sizeof self);
  *strrchr(self, '\\') = 0;
  const std::string from = std::string(self) + "\\PLUG\\", to = install + "PLUG\\";
  CreateDirectoryA(to.c_str(), nullptr);
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA((from + "*").c_str(), &found);
  // ASSERT_* returns from the function it stands in, which is why this helper returns void. The
  // calling test goes on after such a failure and is reported as failed.
  ASSERT_NE(search, INVALID_HANDLE_VALUE);
  do {
    std::string name = found.cFileName;
    // The names are compared in lower case, so the spelling of the delivered files does not
    // matter. The cast to unsigned char is needed because tolower is undefined for negative
    // values, which bytes above 0x7F can be.
    for (char& c : name) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    if (name.find("shelfskin") != std::string::npos) {
      EXPECT_TRUE(CopyFileA((from + found.cFileName).c_str(), (to + found.cFileName).c_str(), 0));
    }
  } while (FindNextFileA(search, &found));
  FindClose(search);
}

std::string DesignInForce(HWND window) {
  char path[MAX_PATH + 1] = "";
  SendMessageA(window, PSM_GETDESIGNSET, 0, reinterpret_cast<LPARAM>(path));
  return path;
}

// On a large screen the delivered plug-in folder's set is the one in force at the first start;
// the environment dialog lists it beside the built-in set and selects it, and OK without a
// change keeps it, also in the ini file at the end.
TEST_F(ShelfStartup, EnvironmentDialogListsTheDeliveredDesignSetsAndOkKeepsTheOneInForce) {
  if (GetSystemMetrics(SM_CXSCREEN) < 1024 || GetSystemMetrics(SM_CYSCREEN) < 768)
    GTEST_SKIP() << "the plug-in folder's set is for large screens";
  const std::string install = MakeInstall();
  CopyDeliveredDesignSets(install);
  ASSERT_NE(Start(), nullptr);
  // The folder was created as PLUG, while the shelf builds the path with Plug. The comparisons
  // with DesignInForce and the ini value are exact, so this has to be the shelf's own spelling.
  const std::string alt = install + "Plug\\shelfskinalt.dll";
  ASSERT_EQ(DesignInForce(window_), alt);
  PfSetModalHook(RunDialogScript, nullptr);
  constexpr int kDesigns = 270;
  std::vector<std::string> names, paths;
  LRESULT selected = -1;
  g_dialogScript = [&](HWND dialog) {
    HWND designs = GetDlgItem(dialog, kDesigns);
    names = Lines(designs);
    // names and paths run in parallel: the line's text is the name shown, its item data the path
    // of the set.
    for (size_t i = 0; i < names.size(); ++i) {
      auto* path = reinterpret_cast<const char*>(SendMessageA(designs, LB_GETITEMDATA, i, 0));
      paths.push_back(path ? path : "");
    }
    selected = SendMessageA(designs, LB_GETCURSEL, 0, 0);
    SendDlgItemMessageA(dialog, IDOK, BM_CLICK, 0, 0);
  };
  SendMessageA(window_, WM_COMMAND, IDC_SHELF_SETTINGS, 0);
  g_dialogScript = nullptr;
  EXPECT_EQ(names, (std::vector<std::string>{"メイド", "フェアリー"}));
  ASSERT_EQ(paths.size(), 2u);
  // The built-in set comes first and is named without folder or ending; the set from the plug-in
  // folder follows with its full path.
  EXPECT_EQ(paths[0], "shelfskinlarge");
  EXPECT_EQ(lstrcmpiA(paths[1].c_str(), alt.c_str()), 0) << paths[1];
  EXPECT_EQ(selected, 1);
  EXPECT_EQ(DesignInForce(window_), alt);
  SendMessageA(window_, WM_CLOSE, 0, 0);
  EXPECT_EQ(Ini(install, "LAUNCHER", "Resource"), alt);
}

// Command 259 on the selected album: the hidden control answers the album program's path, so
// the screen-saver dialog opens, on the album, with a temporary copy of the album program (a
// stand-in file here) as the screen saver; Cancel ends it and the control closes itself. The
// program file is "albumapp.EXE", or the binary without the ending where that is the file.
TEST_F(ShelfStartup, ScreenSaverButtonOpensTheDialogOnTheAlbumWithTheAlbumProgram) {
  // Both names the album program's file can have are tried, each in a fresh install folder with a
  // shelf of its own.
  for (const char* programFile : {"albumapp.EXE", "albumapp"}) {
    SCOPED_TRACE(programFile);
    const std::string install = MakeInstall();
    CreateDirectoryA((install + "ALBUM").c_str(), nullptr);
    const std::string album = install + "ALBUM\\saver.alf";
    testalbum::WriteOneColourAlbum(album, 2, RGB(10, 120, 230), 40, 30);
    // The content includes the file's name, so a copy left in the temporary folder by the first
    // pass could not be taken for the second's.
    const std::string program = std::string("album program stand-in ") + programFile;
    HANDLE file = CreateFileA((install + programFile).c_str(), GENERIC_WRITE, 0, nullptr,
                              CREATE_ALWAYS, 0, nullptr);
    DWORD written = 0;
    WriteFile(file, program.data(), static_cast<DWORD>(program.size()), &written, nullptr);
    CloseHandle(file);
    ASSERT_NE(Start(), nullptr);
    HWND list = List();
    InvalidateRect(list, nullptr, FALSE);
    ASSERT_TRUE(pftest::PumpMessagesUntil(
        [&] { return kqSendMsg(list, OVM_GETITEMCOUNT, 0, 0) == 2; }, 20000));
    SendMessageA(list, OVM_SELECTITEM, 1, MAKELONG(1, 0));
    char temp[MAX_PATH] = "", name[128] = "";
    GetTempPathA(sizeof temp, temp);
    LoadStringA(GetModuleHandleA(nullptr), 1, name, sizeof name);  // the screen saver's name
    const std::string copy = std::string(temp) + "albumapp.SCR";
    std::string title, shownAlbum, copied;
    PfSetModalHook(RunDialogScript, nullptr);
    g_dialogScript = [&](HWND dialog) {
      // Control 301 marks the screen-saver dialog. Another dialog that comes up under the hook is
      // left alone, and the texts stay empty.
      if (!GetDlgItem(dialog, 301)) return;  // not the screen-saver dialog
      char text[MAX_PATH + 1] = "";
      GetWindowTextA(dialog, text, sizeof text);
      title = text;
      GetDlgItemTextA(dialog, 256, text, sizeof text);
      shownAlbum = text;
      // The copy exists while the dialog is open and is gone after Cancel, so it is read here,
      // inside the script.
      HANDLE in = CreateFileA(copy.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              0, nullptr);
      // 64 bytes hold the longer of the two contents, 35 bytes. If the file cannot be opened, read
      // stays 0 and copied ends up empty, which fails the comparison below.
      char bytes[64] = "";
      DWORD read = 0;
      if (in != INVALID_HANDLE_VALUE) {
        ReadFile(in, bytes, sizeof bytes, &read, nullptr);
        CloseHandle(in);
      }
      copied.assign(bytes, read);
      SendDlgItemMessageA(dialog, IDCANCEL, BM_CLICK, 0, 0);
    };
    SendMessageA(window_, WM_COMMAND, IDC_SHELF_SCREENSAVER, 0);
    g_dialogScript = nullptr;
    PfSetModalHook(nullptr, nullptr);
    EXPECT_EQ(title, std::string("ｽｸﾘｰﾝｾｰﾊﾞｰ(") + name + ")の作成");
    EXPECT_EQ(shownAlbum, album);
    EXPECT_EQ(copied, program);
    EXPECT_EQ(GetFileAttributesA(copy.c_str()), INVALID_FILE_ATTRIBUTES);  // the copy is gone
    // The control may still be there when the command returns, so messages are pumped until the
    // shelf has no child of that class.
    EXPECT_TRUE(pftest::PumpMessagesUntil(
        [&] { return FindWindowExA(window_, nullptr, OVERVIEW_CLASS, nullptr) == nullptr; }));
    // The shelf must be gone before the next pass: a start that finds an earlier window ends and
    // returns null.
    SendMessageA(window_, WM_CLOSE, 0, 0);
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
    // The window is closed already; clearing the handle leaves TearDown nothing to close.
    window_ = nullptr;
  }
}

}  // namespace

}  // namespace shelfstart_test
