// The frames headless: the first frame's bootstrap of a fresh install, the instance limit, the
// API messages' edge cases, closing a modified album, the hand-over of FRAMECMD_NEWWINDOW, dropped
// files, the recent files, the menu pictures, window arrangement, and the layout numbers.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "frame_internal.h"
#include "frame_support.h"
#include "scratch_folder.h"
#include "message_pump.h"
#include "uikit.h"
#include "wait_until.h"

namespace frame_test {  // one unity batch may hold several test files

namespace {

using frametest::answers;
using frametest::boxes;

// The registry key that tells the frames where they are installed. SetUp writes the scratch
// folder's path into its "Path" value, so the first frame prepares its folders and its ini there.
constexpr char kAppPaths[] =
    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\albumapp.EXE";

bool Exists(const std::string& path) {
  return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// A missing key and a key with an empty value both come back as "". The buffer holds 599
// characters and the terminator, so a longer value is cut.
std::string IniValue(const std::string& ini, const char* section, const char* key) {
  char value[600] = {};
  GetPrivateProfileStringA(section, key, "", value, sizeof value, ini.c_str());
  return value;
}

// Messages a frame's control received, recorded in front of the control's own procedure.
struct ControlSpy {
  static inline std::vector<std::pair<UINT, WPARAM>> calls;
  static inline std::vector<std::vector<std::string>> lists;
  static inline WNDPROC previous = nullptr;
  // OVM_NEWALBUM is noted and still passed on, so the control really empties itself. The two add
  // messages stop here with the answer 1, which lets tests use names such as a.alf that exist
  // nowhere.
  static LRESULT CALLBACK Proc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    if (m == OVM_NEWALBUM) calls.emplace_back(m, wp);
    if (m == OVM_ADDFILES || m == OVM_ADDFILESASYNC) {
      calls.emplace_back(m, wp);
      auto** names = reinterpret_cast<char**>(lp);
      // The low word of wParam is the number of names, the high word holds the options. The names
      // are copied into strings because they are compared after the sender's list may be gone.
      lists.emplace_back(names, names + LOWORD(wp));
      return 1;
    }
    return previous(w, m, wp, lp);
  }
  // The records and `previous` are static, so one control is watched at a time. A second control
  // attached while the first is still subclassed would send the first one's messages to the wrong
  // procedure. Old records are dropped so that a test counts just its own calls.
  static void Attach(HWND control) {
    calls.clear();
    lists.clear();
    previous = kqImageOV_Subclass(control, Proc);
  }
};

class Frames : public ::testing::Test {
 protected:
  // Must stay declared before `install`, whose initializer calls it: members are initialized in
  // the order of their declaration.
  pftest::ScratchFolder folder{"albumwindow"};
  // The scratch folder as a suite path ending in a backslash; names are appended to it directly.
  std::string install = folder.S("");
  // Frames for TearDown to destroy. Frames made by a message or command instead of NewFrame have
  // to be pushed by the test itself.
  std::vector<HWND> frames;

  // Makes the scratch folder the installation, before any frame exists. The SYS folder has to be
  // there for MasterIni and CopyAlbumDesigns, which write into it and do not create it. The modal
  // hook presses the buttons of message boxes, since nobody is there to do it.
  void SetUp() override {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, kAppPaths, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                              &key, nullptr),
              ERROR_SUCCESS);
    // A REG_SZ value is stored with its terminator, hence size + 1.
    RegSetValueExA(key, "Path", 0, REG_SZ, reinterpret_cast<const BYTE*>(install.c_str()),
                   DWORD(install.size() + 1));
    RegCloseKey(key);
    CreateDirectoryA((install + "SYS").c_str(), nullptr);
    boxes.clear();
    answers.clear();
    PfSetModalHook(frametest::AnswerModal, nullptr);
  }
  // Frames are destroyed directly, not closed, so a modified album raises no question here.
  // IsWindow passes over those a test has already destroyed. The count has to be back at 0, or the
  // next test's frame would be a second frame and would skip the first frame's preparation of
  // folders and ini. The screen is reset because some tests change it.
  void TearDown() override {
    for (HWND w : frames)
      if (IsWindow(w)) DestroyWindow(w);
    PfSetModalHook(nullptr, nullptr);
    EXPECT_EQ(albumwindow::State().frameCount, 0);
    PfSetScreen(1024, 768, 24, FALSE);
  }
  // Writes the delivered settings from which the first frame makes the working ini. Call it before
  // the first NewFrame; afterwards the working ini already exists.
  void MasterIni(const std::string& text) {
    frametest::WriteText(install + "SYS\\" FRAME_INI_NAME, text);
  }
  // Gives null when the frame refuses its creation, as at the instance limit. A refused frame is
  // not put on the list, so TearDown has nothing to destroy for it.
  HWND NewFrame(DWORD style = WS_OVERLAPPEDWINDOW) {
    HWND w = CreateWindowExA(WS_EX_ACCEPTFILES, FRAME_CLASS, " - Pictavo", style, 0, 0, 600, 500,
                             nullptr, nullptr, nullptr, nullptr);
    if (w) frames.push_back(w);
    return w;
  }
  static HWND ControlOf(HWND frame) {
    return reinterpret_cast<HWND>(SendMessageA(frame, SDM_GETCONTROL, 0, 0));
  }
  // The working ini lies in the install folder itself; the master has the same file name but lies
  // in SYS.
  std::string Ini() const { return install + FRAME_INI_NAME; }
};

// A set value of the master (DupCheck=3) has to arrive in the working ini, in the live design and
// in the frame's own data, while an empty one (Splash=) is filled with its default path.
TEST_F(Frames, FirstFrameOfAFreshInstallPreparesFoldersAndIni) {
  MasterIni("[GLOBALPARAMS]\nDupCheck=3\n[OVCTLENV]\nSplash=\n");
  HWND first = NewFrame();
  ASSERT_NE(first, nullptr);
  for (const char* sub : {"SYS", "ALBUM", "PLUG", "IMAGE", "ITEMIMAGE", "DESIGN"})
    EXPECT_TRUE(Exists(install + sub)) << sub;
  ASSERT_TRUE(Exists(Ini()));
  EXPECT_EQ(IniValue(Ini(), "GLOBALPARAMS", "DupCheck"), "3");
  EXPECT_EQ(IniValue(Ini(), "OVCTLENV", "InstallPath"), install);
  EXPECT_EQ(IniValue(Ini(), "OVCTLENV", "HelpPath"), install + "HELP\\");
  EXPECT_EQ(IniValue(Ini(), "OVCTLENV", "OpenFileName"), install + "ALBUM\\");
  EXPECT_EQ(IniValue(Ini(), "OVCTLENV", "AddItemPath"), install + "IMAGE\\");
  EXPECT_EQ(IniValue(Ini(), "OVCTLENV", "Splash"), install + "SYS\\splashkit");
  EXPECT_EQ(albumwindow::State().design.DupCheck, 3u);
  EXPECT_EQ(albumwindow::WindowData(first)->dupOption, 3u);

  // A second frame changes nothing of that.
  WritePrivateProfileStringA("OVCTLENV", "InstallPath", "elsewhere", Ini().c_str());
  ASSERT_NE(NewFrame(), nullptr);
  // The marker "elsewhere" survives only if the second frame does not run the first frame's
  // preparation; a repeated run would put the install path back.
  EXPECT_EQ(IniValue(Ini(), "OVCTLENV", "InstallPath"), "elsewhere");
  // With no array given, the answer is the number of frames alone.
  EXPECT_EQ(SendMessageA(first, SDM_ENUMWINDOWS, 0, 0), 2);
}

// An install folder (it holds the layer) keeps its writable parts in the user's data folder:
// the dialogs' folders are given where they really are, also over a path written before.
TEST_F(Frames, DialogFoldersOfAnInstallAreWhereTheFilesReallyAre) {
  // The file's presence is what turns the scratch folder into an install; its contents do not
  // matter to the test.
  frametest::WriteText(install + "libplatform.so", "the layer");
  char data[1024] = {}, dataSuite[1024] = {};
  // The data folder comes as a Linux path and is turned into a suite path, because the ini values
  // it is compared with are suite paths.
  ASSERT_GT(PfGetDataFolder(data, sizeof data), 0u);
  ASSERT_GT(PfFromLinuxPath(data, dataSuite, sizeof dataSuite), 0u);
  const std::string user = std::string(dataSuite) + "\\";
  // A path from an earlier run, still naming the install folder. The first frame has to exchange
  // the folder and keep the file name: install + ALBUM\old.alf becomes user + ALBUM\old.alf.
  WritePrivateProfileStringA("OVCTLENV", "OpenFileName", (install + "ALBUM\\old.alf").c_str(),
                             Ini().c_str());

  ASSERT_NE(NewFrame(), nullptr);
  EXPECT_EQ(IniValue(Ini(), "OVCTLENV", "OpenFileName"), user + "ALBUM\\old.alf");
  EXPECT_EQ(IniValue(Ini(), "OVCTLENV", "SaveFilePath"), user + "ALBUM\\");
  EXPECT_EQ(IniValue(Ini(), "OVCTLENV", "AddItemPath"), user + "IMAGE\\");
  EXPECT_EQ(IniValue(Ini(), "OVCTLENV", "InstallPath"), install);

  // The writable parts of an install lie in the user's data folder, outside the scratch folder, so
  // the test clears them itself. The frames go first, then the ini and the folders. libplatform.so
  // goes last, as it is what makes the folder an install.
  for (HWND w : frames) DestroyWindow(w);
  DeleteFileA(Ini().c_str());
  for (const char* sub : {"ALBUM", "IMAGE", "ITEMIMAGE", "DESIGN"})
    RemoveDirectoryA((install + sub).c_str());
  DeleteFileA((install + "libplatform.so").c_str());
}

// With a limit of 2 the third frame has to fail in both ways of making one: by CreateWindowExA and
// by SDM_NEWWINDOW sent to a running frame. Each refusal shows one box.
TEST_F(Frames, MaxInstanceRefusesAFrameThatThenDoesNotCount) {
  MasterIni("[GLOBALPARAMS]\nMaxInstance=2\n");
  HWND a = NewFrame(), b = NewFrame();
  ASSERT_TRUE(a && b);
  EXPECT_EQ(NewFrame(), nullptr);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, "ウィンドウ作成エラー");
  EXPECT_NE(boxes[0].text.find("最大 2 個"), std::string::npos) << boxes[0].text;
  // The refused frame must leave the count as it was; if it stayed counted, destroying b would not
  // make room for c.
  EXPECT_EQ(albumwindow::State().frameCount, 2);
  EXPECT_EQ(SendMessageA(a, SDM_NEWWINDOW, 0, 0), 0);
  EXPECT_EQ(boxes.size(), 2u);
  DestroyWindow(b);
  // The lParam works out to 0. The frame is made by the message, so the test has to push it for
  // TearDown.
  HWND c = reinterpret_cast<HWND>(SendMessageA(a, SDM_NEWWINDOW, 1, FRAME_ALBUM_STYLE & 0));
  ASSERT_NE(c, nullptr);
  frames.push_back(c);
  EXPECT_EQ(SendMessageA(a, SDM_GETLASTWINDOW, 0, 0), reinterpret_cast<LRESULT>(c));
  EXPECT_EQ(albumwindow::State().frameCount, 2);
}

// Sends the query messages with buffers, sizes and indexes at or past their limits. The statements
// build on one frame and on process-wide settings, so what is changed is put back before the end.
TEST_F(Frames, ApiMessagesAtTheirEdges) {
  MasterIni("");
  HWND f = NewFrame();
  ASSERT_NE(f, nullptr);
  char buffer[64];
  // Filled with 'x' so that a terminator written by the frame can be told from a byte that was
  // zero before.
  memset(buffer, 'x', sizeof buffer);
  // A size of 1 has room for the terminator alone: the answer is 0 characters, and the buffer is
  // still made an empty string.
  EXPECT_EQ(SendMessageA(f, SDM_GETTITLE, 1, reinterpret_cast<LPARAM>(buffer)), 0);
  EXPECT_EQ(buffer[0], '\0');
  // Without a buffer the answer is the size needed, terminator included.
  EXPECT_EQ(SendMessageA(f, SDM_GETTITLE, 0, 0), LRESULT(strlen("名称未設定") + 1));
  // A cut never ends inside a double-byte character.
  EXPECT_EQ(SendMessageA(f, SDM_GETTITLE, 4, reinterpret_cast<LPARAM>(buffer)), 2);
  // Of the 4 bytes one is the terminator, which leaves 3. Two double-byte characters would need 4,
  // so just the first is copied and the answer is its 2 bytes.
  EXPECT_EQ(std::string(buffer), "名");
  // wParam is the slot, lParam the size wanted. Slot 10 is refused and slot 3 is granted. Asking
  // slot 3 for 50 bytes after 100 gives the same address again, and a size of 0 is answered with
  // 0.
  EXPECT_EQ(SendMessageA(f, OVM_GETBUFFER, 10, 100), 0);
  LRESULT slot = SendMessageA(f, OVM_GETBUFFER, 3, 100);
  EXPECT_NE(slot, 0);
  EXPECT_EQ(SendMessageA(f, OVM_GETBUFFER, 3, 50), slot);
  EXPECT_EQ(SendMessageA(f, OVM_GETBUFFER, 3, 0), 0);
  FrameFolderNames names{};
  // The caller states the size of its structure first. 100 is refused, the minimum size is
  // accepted.
  names.size = 100;
  EXPECT_EQ(SendMessageA(f, SDM_GETFOLDERNAMES, 0, reinterpret_cast<LPARAM>(&names)), 0);
  names.size = FRAMEFOLDERNAMES_MINSIZE;
  EXPECT_EQ(SendMessageA(f, SDM_GETFOLDERNAMES, 0, reinterpret_cast<LPARAM>(&names)), 1);
  EXPECT_STREQ(names.names[5], "DESIGN");
  FrameDesign copy{};
  copy.size = 1;
  EXPECT_EQ(SendMessageA(f, SDM_GETDESIGN, 0, reinterpret_cast<LPARAM>(&copy)), 0);
  // A refusal also sets the size field to 0, so the caller must set it again before the next try,
  // as the following lines do.
  EXPECT_EQ(copy.size, 0u);
  copy.size = FRAMEDESIGN_SIZE;
  EXPECT_EQ(SendMessageA(f, SDM_GETDESIGN, 0, reinterpret_cast<LPARAM>(&copy)), 1);
  // Compares addresses, not texts: the copy's iniFile points at the very string the live design
  // uses, so it is not the caller's to free or change.
  EXPECT_EQ(copy.iniFile, albumwindow::State().design.iniFile);
  // An install path of 260 characters cannot be held with its backslash: refused like an empty
  // one.
  HKEY key = nullptr;
  // A key of the test's own, so that the path SetUp stored for the frames stays as it is.
  RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\AlbumWindowTest", 0, nullptr, 0, KEY_ALL_ACCESS,
                  nullptr, &key, nullptr);
  // 3 characters of "C:\" and 257 of 'p' make 260.
  const std::string longPath = "C:\\" + std::string(257, 'p');
  RegSetValueExA(key, "Path", 0, REG_SZ, reinterpret_cast<const BYTE*>(longPath.c_str()),
                 DWORD(longPath.size() + 1));
  RegCloseKey(key);
  // The program's own folder stands in, wherever the program was started from (here another
  // folder than the program's), as it does for an empty value.
  char self[1024] = {}, ownFolder[FRAME_PATH_SIZE] = {}, current[FRAME_PATH_SIZE] = {};
  // readlink writes no terminator. The array starts zeroed and its last byte is kept out of the
  // call, so the result ends in a zero at any length.
  ASSERT_GT(readlink("/proc/self/exe", self, sizeof self - 1), 0);
  *strrchr(self, '/') = '\0';
  ASSERT_GT(PfFromLinuxPath(self, ownFolder, sizeof ownFolder), 0u);
  char temp[MAX_PATH] = {};
  GetTempPathA(sizeof temp, temp);
  GetCurrentDirectoryA(sizeof current, current);
  // With another current folder, an answer taken from the current folder instead of the program's
  // would show up as a wrong path.
  ASSERT_TRUE(SetCurrentDirectoryA(temp));
  char path[FRAME_PATH_SIZE] = {};
  const LRESULT tooLong =
      SendMessageA(f, SDM_GETINSTALLPATH, reinterpret_cast<WPARAM>("SOFTWARE\\AlbumWindowTest"),
                   reinterpret_cast<LPARAM>(path));
  // Copied at once, because the next query writes into the same buffer.
  const std::string fromTooLong = path;
  RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\AlbumWindowTest", 0, nullptr, 0, KEY_ALL_ACCESS,
                  nullptr, &key, nullptr);
  RegSetValueExA(key, "Path", 0, REG_SZ, reinterpret_cast<const BYTE*>(""), 1);
  RegCloseKey(key);
  const LRESULT empty =
      SendMessageA(f, SDM_GETINSTALLPATH, reinterpret_cast<WPARAM>("SOFTWARE\\AlbumWindowTest"),
                   reinterpret_cast<LPARAM>(path));
  // The current folder and the key are put back before the results are compared; both outlive the
  // test otherwise.
  SetCurrentDirectoryA(current);
  RegDeleteKeyA(HKEY_LOCAL_MACHINE, "SOFTWARE\\AlbumWindowTest");
  // The answer 0 says that the registry gave no usable path. The buffer is filled all the same,
  // with the program's folder and a closing backslash.
  EXPECT_EQ(tooLong, 0);
  EXPECT_EQ(fromTooLong, std::string(ownFolder) + "\\");
  EXPECT_EQ(empty, 0);
  EXPECT_EQ(std::string(path), std::string(ownFolder) + "\\");
  EXPECT_EQ(SendMessageA(f, SDM_SETINITFILENAME, 0, reinterpret_cast<LPARAM>("other")), 1);
  // "other" has 5 characters, and the size needed counts the terminator too.
  EXPECT_EQ(SendMessageA(f, SDM_GETINITFILENAME, 0, 0), 6);
  // The name is kept beyond this frame; the hand-over tests create their mapping under the default
  // name and would not be found under another.
  SendMessageA(f, SDM_SETINITFILENAME, 0, reinterpret_cast<LPARAM>(FRAME_INITFILE_DEFAULT));
}

TEST_F(Frames, SetDesignCopiesTheStoredPartAndWritesTheIni) {
  MasterIni("");
  HWND f = NewFrame();
  ASSERT_NE(f, nullptr);
  FrameDesign d{};
  d.size = FRAMEDESIGN_SIZE;
  ASSERT_EQ(SendMessageA(f, SDM_GETDESIGN, 0, reinterpret_cast<LPARAM>(&d)), 1);
  d.MaxInstance = 7;
  d.design.cellsPerLine = 3;
  // A wrong nested size is sent on purpose: the live design has to keep its own 620.
  d.design.size = 0;
  d.iniFile = nullptr;  // the run-time tail is never taken from a caller's copy
  EXPECT_EQ(SendMessageA(f, SDM_SETDESIGN, 1, reinterpret_cast<LPARAM>(&d)), 1);
  const FrameDesign& live = albumwindow::State().design;
  EXPECT_EQ(live.MaxInstance, 7);
  EXPECT_EQ(live.design.size, 620u);
  EXPECT_NE(live.iniFile, nullptr);
  // Read back from the file, not from memory: the change has to be on disk when the message
  // returns. The field cellsPerLine is stored under the key LineCount.
  EXPECT_EQ(IniValue(Ini(), "GLOBALPARAMS", "MaxInstance"), "7");
  EXPECT_EQ(IniValue(Ini(), "DESIGN", "LineCount"), "3");
  // A structure of another size is refused as a whole.
  d.size = 2600;
  EXPECT_EQ(SendMessageA(f, SDM_SETDESIGN, 1, reinterpret_cast<LPARAM>(&d)), 0);
  // An ini that cannot be written (its folder does not exist): the design is applied, but the
  // answer is 0 with the reason, and nothing is made.
  FrameDesign& live_ = albumwindow::State().design;
  // The live design's pointer is led to a path in a folder that does not exist. `unwritable` has
  // to live until the pointer is put back, and that happens right after the message, before any
  // check and before another frame could use it.
  char* const kept = live_.iniFile;
  char folder[MAX_PATH];
  GetTempPathA(sizeof folder, folder);
  const std::string missing = std::string(folder) + "frame-missing";
  std::string unwritable = missing + "\\albumwindow.INI";
  live_.iniFile = unwritable.data();
  d.size = FRAMEDESIGN_SIZE;
  d.MaxInstance = 9;
  const LRESULT answer = SendMessageA(f, SDM_SETDESIGN, 1, reinterpret_cast<LPARAM>(&d));
  // Fetched before any other call can replace the error code.
  const DWORD error = GetLastError();
  live_.iniFile = kept;
  EXPECT_EQ(answer, 0);
  EXPECT_EQ(error, DWORD(ERROR_PATH_NOT_FOUND));
  // The failed write undoes nothing in memory: the live value is 9, while the real ini still says
  // 7 from the first call.
  EXPECT_EQ(live_.MaxInstance, 9);
  EXPECT_EQ(GetFileAttributesA(missing.c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(IniValue(Ini(), "GLOBALPARAMS", "MaxInstance"), "7");
}

// The answer No has to leave the frame standing, Yes has to destroy it. The queued answers are
// pressed by the modal hook while WM_CLOSE is being handled, so the result can be checked as soon
// as the send returns.
TEST_F(Frames, ClosingAModifiedAlbumAlwaysAsks) {
  MasterIni("");
  HWND f = NewFrame();
  ASSERT_NE(f, nullptr);
  kqSendMsg(ControlOf(f), OVM_SETMODIFIED, 1, 1);  // lParam 1: also an empty album
  answers = {IDNO};
  SendMessageA(f, WM_CLOSE, 0, 0);
  ASSERT_TRUE(IsWindow(f));
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "編集中のデータは破棄されます。\nよろしいですか？");
  answers = {IDYES};
  SendMessageA(f, WM_CLOSE, 0, 0);
  EXPECT_FALSE(IsWindow(f));
}

// After No the control must not have been told anything; after Yes it gets exactly one
// OVM_NEWALBUM. The spy, put in front of the control before the command, makes the difference
// visible.
TEST_F(Frames, EmptyingAModifiedAlbumAlwaysAsks) {
  MasterIni("");
  HWND f = NewFrame();
  ASSERT_NE(f, nullptr);
  HWND control = ControlOf(f);
  ControlSpy::Attach(control);
  kqSendMsg(control, OVM_SETMODIFIED, 1, 1);
  answers = {IDNO};
  SendMessageA(f, WM_COMMAND, FRAMECMD_EMPTYALBUM, 0);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_TRUE(ControlSpy::calls.empty());
  answers = {IDYES};
  SendMessageA(f, WM_COMMAND, FRAMECMD_EMPTYALBUM, 0);
  EXPECT_EQ(boxes.size(), 2u);
  ASSERT_EQ(ControlSpy::calls.size(), 1u);
  EXPECT_EQ(ControlSpy::calls[0].first, UINT(OVM_NEWALBUM));
}

TEST_F(Frames, NewWindowCommandTakesTheHandedOverListAndClearsIt) {
  MasterIni("[GLOBALPARAMS]\nDupCheck=0x1234\n");
  HWND f = NewFrame();
  ASSERT_NE(f, nullptr);
  // Names are parted by spaces, and a name that holds a space stands in quotes: the text gives
  // a.alf and b b.alf.
  const std::string text = "a.alf \"b b.alf\"";
  // The list is handed over in named shared memory. The command finds it by this name, so the
  // mapping must exist, filled, before the command is sent.
  HANDLE mapping = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                      DWORD(text.size() + 1), FRAME_INITFILE_DEFAULT);
  ASSERT_NE(mapping, nullptr);
  char* view = static_cast<char*>(MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, 0));
  memcpy(view, text.c_str(), text.size() + 1);
  // The new frame's control is watched from its first message on.
  static HWND created = nullptr;
  // Static because the hook is a lambda without captures, the kind that converts to a plain
  // function pointer. It is cleared here as it keeps its value when the test is run again in one
  // process.
  created = nullptr;
  // A WH_CALLWNDPROC hook runs before a sent message reaches its window. That is early enough to
  // put the spy on the new control before the list is added, which happens inside the command
  // itself.
  HHOOK hook = SetWindowsHookExA(
      WH_CALLWNDPROC,
      [](int code, WPARAM w, LPARAM l) -> LRESULT {
        auto* c = reinterpret_cast<CWPSTRUCT*>(l);
        HWND control = GetDlgItem(c->hwnd, 2);
        // Picks the second frame: a top-level window in the frame list that already has its
        // control (child id 2), while two frames are counted.
        if (created == nullptr && GetParent(c->hwnd) == nullptr && control &&
            albumwindow::InFrameList(c->hwnd) && c->hwnd != GetForegroundWindow() &&
            albumwindow::State().frameCount == 2) {
          // Set before attaching, so that a message sent during Attach, which comes through this
          // hook too, does not attach a second time.
          created = c->hwnd;
          ControlSpy::Attach(control);
        }
        return CallNextHookEx(nullptr, code, w, l);
      },
      nullptr, GetCurrentThreadId());
  SendMessageA(f, WM_COMMAND, FRAMECMD_NEWWINDOW, 0);
  UnhookWindowsHookEx(hook);
  ASSERT_NE(created, nullptr);
  frames.push_back(created);
  ASSERT_EQ(ControlSpy::calls.size(), 1u);
  EXPECT_EQ(ControlSpy::calls[0].first, UINT(OVM_ADDFILES));
  // Low word: 2 names. High word: the low byte of DupCheck plus 0x100, so 0x1234 gives 0x34 +
  // 0x100 = 0x134, and the whole is 0x01340002.
  EXPECT_EQ(ControlSpy::calls[0].second, WPARAM(2 | (((0x1234 & 0xFF) + 0x100) << 16)));
  EXPECT_EQ(ControlSpy::lists[0], (std::vector<std::string>{"a.alf", "b b.alf"}));
  // The text is overwritten with zeros once it is taken, so the next new window does not open the
  // same files again.
  EXPECT_EQ(std::string(view, text.size() + 1), std::string(text.size() + 1, '\0'));

  // A text without its end inside the view is left alone and hands nothing over.
  memset(view, 'x', text.size() + 1);
  // A view covers whole pages, and the bytes after the 16 asked for are zero. Filling just those
  // 16 would leave a terminator right behind them, so the whole region is filled, by the size
  // VirtualQuery gives.
  size_t viewSize = 0;
  MEMORY_BASIC_INFORMATION info{};
  ASSERT_EQ(VirtualQuery(view, &info, sizeof info), sizeof info);
  viewSize = info.RegionSize;
  memset(view, 'x', viewSize);
  FileNameList list{};
  EXPECT_FALSE(albumwindow::ReadHandOver(FRAME_INITFILE_DEFAULT, &list));
  EXPECT_EQ(list.count, 0);
  // A refused text is not cleared either.
  EXPECT_EQ(view[0], 'x');
  UnmapViewOfFile(view);
  CloseHandle(mapping);
}

// An album cut short on its way in by hand-over (a second start of the program hands the file
// to the running one) is read as when opened: the read-error box, all items, read-only.
TEST_F(Frames, ACutAlbumHandedOverSaysSoAndOpensReadOnly) {
  HWND f = NewFrame();
  ASSERT_NE(f, nullptr);
  HWND control = ControlOf(f);
  // An album of two pictures with their stored thumbnails, saved, then cut to half its length
  // (the item records whole, the stored thumbnails cut).
  std::string bmp(54 + 8 * 8 * 3, '\0');
  // A 24-bit BMP of 8 x 8: 54 bytes of headers (14 + 40) and 192 of pixels, 246 in all. A row is
  // 24 bytes, a multiple of 4, so it needs no padding. planesBits sets two 16-bit fields in one
  // copy: 1 plane in the low half, 24 bits per pixel in the high half.
  const uint32_t fileSize = uint32_t(bmp.size()), offset = 54, infoSize = 40, width = 8, height = 8,
                 planesBits = 1 | (24 << 16);
  bmp[0] = 'B', bmp[1] = 'M';
  memcpy(&bmp[2], &fileSize, 4);
  memcpy(&bmp[10], &offset, 4);
  memcpy(&bmp[14], &infoSize, 4);
  memcpy(&bmp[18], &width, 4);
  memcpy(&bmp[22], &height, 4);
  memcpy(&bmp[26], &planesBits, 4);
  // Differing bytes give the picture some content; the product simply wraps in a char.
  for (size_t k = 54; k < bmp.size(); ++k) bmp[k] = char(k * 7);
  std::vector<std::string> pictures{folder.S("one.bmp"), folder.S("two.bmp")};
  for (const std::string& p : pictures) frametest::WriteText(p, bmp);
  std::vector<const char*> list{pictures[0].c_str(), pictures[1].c_str()};
  ASSERT_EQ(SendMessageA(control, OVM_ADDFILES, 2, reinterpret_cast<LPARAM>(list.data())), 1);
  ASSERT_EQ(SendMessageA(control, OVM_GETITEMCOUNT, 0, 0), 2);
  const std::string album = folder.S("cut.alb");
  ASSERT_EQ(SendMessageA(control, OVM_SAVEALBUM, 0, reinterpret_cast<LPARAM>(album.c_str())), 1);
  SendMessageA(control, OVM_NEWALBUM, 0, 0);
  // stat and truncate are Linux calls and need the Linux path of the same file.
  const std::string linuxAlbum = folder.L("cut.alb");
  struct stat st {};
  ASSERT_EQ(stat(linuxAlbum.c_str(), &st), 0);
  ASSERT_EQ(truncate(linuxAlbum.c_str(), st.st_size / 2), 0);

  // Quoted, so that a space in the scratch folder's path would not split the name.
  const std::string text = "\"" + album + "\"";
  HANDLE mapping = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                      DWORD(text.size() + 1), FRAME_INITFILE_DEFAULT);
  ASSERT_NE(mapping, nullptr);
  char* view = static_cast<char*>(MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, 0));
  memcpy(view, text.c_str(), text.size() + 1);
  // Only boxes shown by the hand-over are to be counted.
  boxes.clear();
  SendMessageA(f, WM_COMMAND, FRAMECMD_NEWWINDOW, 0);
  UnmapViewOfFile(view);
  CloseHandle(mapping);
  // The command does not return the new frame, so it is looked for among the top-level windows of
  // the frame class: the one that is not f.
  HWND second = nullptr;
  for (HWND w = FindWindowExA(nullptr, nullptr, FRAME_CLASS, nullptr); w;
       w = FindWindowExA(nullptr, w, FRAME_CLASS, nullptr))
    if (w != f) second = w;
  ASSERT_NE(second, nullptr);
  frames.push_back(second);
  HWND opened = ControlOf(second);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].text.find("ファイルの読み込みができませんでした。"), std::string::npos)
      << boxes[0].text;
  // Both items are there although their stored thumbnails were cut off; the item records lie in
  // the half that was kept.
  EXPECT_EQ(SendMessageA(opened, OVM_GETITEMCOUNT, 0, 0), 2);
  EXPECT_NE(GetWindowLongA(opened, GWL_STYLE) & OVS_READONLY, 0);
}

TEST_F(Frames, DroppedPathsAreTakenWholeAndOverLongOnesLeftOut) {
  MasterIni("[GLOBALPARAMS]\nDupCheck=17\n");
  HWND f = NewFrame();
  ASSERT_NE(f, nullptr);
  ControlSpy::Attach(ControlOf(f));
  const std::string shortPath = install + "写真.jpg";
  // 300 characters in the file name alone, more than MAX_PATH allows for a whole path. The frame
  // has to leave it out, not pass it on cut.
  const std::string longPath = install + std::string(300, 'n') + ".jpg";
  // The list format of DROPFILES: each name ends with a zero, and one more zero ends the list.
  std::string names = shortPath + '\0' + longPath + '\0' + '\0';
  HGLOBAL drop = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(DROPFILES) + names.size());
  auto* df = static_cast<DROPFILES*>(GlobalLock(drop));
  // The offset of the names from the start of the structure. The zeroed memory leaves fWide at 0,
  // which marks them as ANSI names.
  df->pFiles = sizeof(DROPFILES);
  memcpy(reinterpret_cast<char*>(df) + sizeof(DROPFILES), names.data(), names.size());
  GlobalUnlock(drop);
  SendMessageA(f, WM_DROPFILES, reinterpret_cast<WPARAM>(drop), 0);
  ASSERT_EQ(ControlSpy::calls.size(), 1u);
  EXPECT_EQ(ControlSpy::calls[0].first, UINT(OVM_ADDFILESASYNC));
  // The count is 1, as the long path is gone, and the high word is DupCheck (17) without the 0x100
  // that the hand-over adds.
  EXPECT_EQ(ControlSpy::calls[0].second, WPARAM(1 | (17 << 16)));
  EXPECT_EQ(ControlSpy::lists[0], std::vector<std::string>{shortPath});
}

TEST_F(Frames, ElevenRecentFilesShowTen) {
  MasterIni("");
  HWND f = NewFrame();
  ASSERT_NE(f, nullptr);
  // Writes FileList0 to FileList10, eleven entries, straight into the ini. The frame reads them
  // when its File menu is about to open, so no new frame is needed.
  for (int i = 0; i <= 10; ++i)
    WritePrivateProfileStringA("OVCTLENV", ("FileList" + std::to_string(i)).c_str(),
                               ("C:\\a" + std::to_string(i) + ".alf").c_str(), Ini().c_str());
  HMENU file = GetSubMenu(GetMenu(f), 0);
  ASSERT_NE(file, nullptr);
  SendMessageA(f, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(file), 0);
  EXPECT_NE(GetMenuState(file, 80, MF_BYCOMMAND), UINT(-1));
  for (int id = 81; id <= 90; ++id) EXPECT_NE(GetMenuState(file, id, MF_BYCOMMAND), UINT(-1)) << id;
  // Entry i has the id 81 + i, which makes 90 the tenth. FileList10 would be 91 and must not
  // appear.
  EXPECT_EQ(GetMenuState(file, 91, MF_BYCOMMAND), UINT(-1));
  char text[300] = {};
  GetMenuStringA(file, 90, text, sizeof text, MF_BYCOMMAND);
  // The number shown is one more than the index: id 90 is FileList9, shown as 10.
  EXPECT_STREQ(text, "&10 C:\\a9.alf");

  WritePrivateProfileStringA("OVCTLENV", "FileList0", "", Ini().c_str());
  SendMessageA(f, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(file), 0);
  // An empty FileList0 means no list at all: 80 and the entries go, although FileList1 and the
  // others are still in the ini.
  EXPECT_EQ(GetMenuState(file, 80, MF_BYCOMMAND), UINT(-1));
  EXPECT_EQ(GetMenuState(file, 81, MF_BYCOMMAND), UINT(-1));
}

// The pictures beside the menu's commands: rows both hosts share (find, print from the second
// image list) and the album frame's own (save, not the gallery's save as).
TEST_F(Frames, MenuCommandsCarryTheirPictures) {
  MasterIni("");
  HWND f = NewFrame();
  ASSERT_NE(f, nullptr);
  struct Row {
    UINT command;
    int picture;
    bool secondList;
  };
  const Row rows[] = {
      {.command = IDM_SAVEALBUM, .picture = 2, .secondList = false},
      {.command = IDM_FIND, .picture = 5, .secondList = false},
      {.command = FRAMECMD_NEWWINDOW, .picture = 0, .secondList = false},
      {.command = IDM_PRINT, .picture = 14, .secondList = true},
  };
  // Each list is learned from the first row that uses it; later rows of the same kind have to name
  // the same list. At the end the two must differ, or the secondList flag would have proved
  // nothing.
  HIMAGELIST lists[2] = {};
  for (const Row& row : rows) {
    MENUITEMINFOA info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_DATA;
    // FALSE looks the item up by command id, submenus included, so the menu bar's handle is
    // enough. The item's data points to the record used for drawing it.
    ASSERT_TRUE(GetMenuItemInfoA(GetMenu(f), row.command, FALSE, &info)) << row.command;
    const auto* record = reinterpret_cast<const MenuOwnerDraw*>(info.dwItemData);
    ASSERT_NE(record, nullptr) << row.command;
    EXPECT_EQ(record->imageIndex, row.picture) << row.command;
    HIMAGELIST& list = lists[row.secondList ? 1 : 0];
    if (list == nullptr) list = record->imageList;
    EXPECT_EQ(record->imageList, list) << row.command;
  }
  EXPECT_NE(lists[0], lists[1]);
}

TEST_F(Frames, TilingThreeFramesOneAboveTheOther) {
  MasterIni("");
  // The maximized size is 8 more than the screen in both directions, so this screen gives 1024 x
  // 740. The two checks below guard that, since the expected numbers rest on it.
  PfSetScreen(1024 - 8, 740 - 8, 24, FALSE);
  ASSERT_EQ(GetSystemMetrics(SM_CXMAXIMIZED), 1024);
  ASSERT_EQ(GetSystemMetrics(SM_CYMAXIMIZED), 740);
  HWND a = NewFrame(), b = NewFrame(), c = NewFrame();
  ASSERT_TRUE(a && b && c);
  // Fixes the z-order from the bottom up: a, b, c. The command goes to b, the middle one, and
  // still has to arrange all three.
  SetWindowPos(a, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  SetWindowPos(c, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  SendMessageA(b, WM_COMMAND, FRAMECMD_TILEVERT, 0);
  // 740 / 3 is 246, with 2 pixels left over. The lowest frame in the z-order gets the lowest
  // place: a at 492, b at 246, c at 0.
  int y = 492;
  for (HWND w : {a, b, c}) {
    RECT r;
    GetWindowRect(w, &r);
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.top, y);
    EXPECT_EQ(r.right - r.left, 1024);
    EXPECT_EQ(r.bottom - r.top, 246);
    y -= 246;
  }

  // Cascading: from the bottom of the z-order, each next one below the previous, offset by a
  // caption and a frame; the first ends on top.
  SetWindowPos(a, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  SetWindowPos(c, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  SendMessageA(b, WM_COMMAND, FRAMECMD_CASCADE, 0);
  const int step = GetSystemMetrics(SM_CYCAPTION) + GetSystemMetrics(SM_CXFRAME);
  int at = 0;
  for (HWND w : {a, b, c}) {
    RECT r;
    GetWindowRect(w, &r);
    EXPECT_EQ(r.left, at);
    EXPECT_EQ(r.top, at);
    EXPECT_EQ(r.right - r.left, 716);
    EXPECT_EQ(r.bottom - r.top, 592);
    at += step;
  }
  HWND order[3] = {};
  ASSERT_EQ(SendMessageA(a, SDM_ENUMWINDOWS, 1, reinterpret_cast<LPARAM>(order)), 3);
  // c was on top before the command. The list begins with the topmost frame, so a in front shows
  // that cascading turned the order round.
  EXPECT_EQ(order[0], a);
  EXPECT_EQ(order[2], c);
}

// The delivered album designs, copied into the test's SYS folder.
void CopyAlbumDesigns(const std::string& install) {
  char exe[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, exe, sizeof exe);
  std::string bin = exe;
  // Keeps the closing backslash. Should none be found, rfind + 1 is 0 and the folder is empty.
  bin = bin.substr(0, bin.rfind('\\') + 1);
  // A failed ASSERT_TRUE returns from this helper, not from the test that called it; that is also
  // why the helper returns void. Call it before the album frame is made, which loads its design
  // from SYS.
  for (const char* name : {FRAME_ALBUMDESIGN_T, FRAME_ALBUMDESIGN_Y})
    ASSERT_TRUE(
        CopyFileA((bin + "SYS\\" + name).c_str(), (install + "SYS\\" + name).c_str(), FALSE))
        << name;
}

// Asks for the control by message because ControlOf is a protected member of the fixture. The
// array starts at zero, so an unanswered query gives 0 x 0.
SIZE PictureSize(HWND frame) {
  INT size[2] = {};
  kqSendMsg(reinterpret_cast<HWND>(SendMessageA(frame, SDM_GETCONTROL, 0, 0)),
            OVM_ALBUM_GETPICTURESIZE, 0, reinterpret_cast<LPARAM>(size));
  return {size[0], size[1]};
}

TEST_F(Frames, AlbumFramesFitTheirDesignToTheScreen) {
  MasterIni("");
  CopyAlbumDesigns(install);
  // On a large screen the upright design (T) is shown at 100 %.
  HWND a = NewFrame(WS_OVERLAPPEDWINDOW | FRAME_ALBUM_STYLE);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(PictureSize(a).cx, 480);
  EXPECT_EQ(SendMessageA(albumwindow::WindowData(a)->toolbar, TB_BUTTONCOUNT, 0, 0), 37);
  DestroyWindow(a);

  // On a 640-pixel screen the wide design (Y, AlbumForm=1) is zoomed below 100 % so that the
  // frame fits the maximized area, and the toolbar has 26 entries.
  PfSetScreen(640, 480, 24, FALSE);
  // The form is read from the ini when an album frame is created, so it is written before b.
  WritePrivateProfileStringA("OVALB", "AlbumForm", "1", Ini().c_str());
  HWND b = NewFrame(WS_OVERLAPPEDWINDOW | FRAME_ALBUM_STYLE);
  ASSERT_NE(b, nullptr);
  const SIZE picture = PictureSize(b);
  EXPECT_GT(picture.cx, 0);
  EXPECT_LT(picture.cx, 900);
  RECT r;
  GetWindowRect(b, &r);
  EXPECT_LE(r.right - r.left, GetSystemMetrics(SM_CXMAXIMIZED));
  EXPECT_LE(r.bottom - r.top, GetSystemMetrics(SM_CYMAXIMIZED));
  EXPECT_EQ(SendMessageA(albumwindow::WindowData(b)->toolbar, TB_BUTTONCOUNT, 0, 0), 26);
  // The album menu: the page view's command is there, the thumbnail-size command is not.
  EXPECT_NE(GetMenuState(GetMenu(b), 1027, MF_BYCOMMAND), UINT(-1));
  EXPECT_EQ(GetMenuState(GetMenu(b), 1014, MF_BYCOMMAND), UINT(-1));
}

// An album cut short, opened as the album programs open the album of their command line (the
// add-files message with its albums opened), in an overview frame and in an album frame (whose
// control is the album page, the album held by the view behind it): the read-error box, and
// the title says read-only, not modified.
// `count` small BMP pictures p0.bmp, p1.bmp ... in `folder` (suite paths).
std::vector<std::string> WritePictures(pftest::ScratchFolder& folder, int count) {
  std::string bmp(54 + 8 * 8 * 3, '\0');
  const uint32_t fileSize = uint32_t(bmp.size()), offset = 54, infoSize = 40, width = 8, height = 8,
                 planesBits = 1 | (24 << 16);
  bmp[0] = 'B', bmp[1] = 'M';
  memcpy(&bmp[2], &fileSize, 4);
  memcpy(&bmp[10], &offset, 4);
  memcpy(&bmp[14], &infoSize, 4);
  memcpy(&bmp[18], &width, 4);
  memcpy(&bmp[22], &height, 4);
  memcpy(&bmp[26], &planesBits, 4);
  for (size_t k = 54; k < bmp.size(); ++k) bmp[k] = char(k * 5);
  std::vector<std::string> pictures;
  for (int i = 0; i < count; ++i) {
    // The suite path is kept in the result, in the order p0, p1 and so on, which is also the order
    // in which the pictures are added.
    pictures.push_back(folder.S(("p" + std::to_string(i) + ".bmp").c_str()));
    frametest::WriteText(pictures.back(), bmp);
  }
  return pictures;
}

// The names as an add's list takes them (pointing into `paths`).
std::vector<const char*> Names(const std::vector<std::string>& paths) {
  std::vector<const char*> names;
  // The loop takes references: c_str() of a copy would point at freed text as soon as the loop
  // moved on.
  for (const std::string& p : paths) names.push_back(p.c_str());
  return names;
}

// The control's answer to an add of `names`.
LRESULT AddFiles(HWND control, const std::vector<const char*>& names) {
  // The count fills the low word of wParam and the options in the high word stay 0.
  return SendMessageA(control, OVM_ADDFILES, names.size(), reinterpret_cast<LPARAM>(names.data()));
}

TEST_F(Frames, ACutAlbumOpenedInEitherFrameIsTitledReadOnly) {
  MasterIni("");
  CopyAlbumDesigns(install);
  const std::vector<std::string> pictures = WritePictures(folder, 6);
  std::vector<const char*> list = Names(pictures);
  const std::string album = folder.S("cut.alb");
  {
    // The maker frame is destroyed before the file is cut, so no frame still holds the album when
    // it is opened below.
    HWND maker = NewFrame();
    ASSERT_NE(maker, nullptr);
    HWND control = ControlOf(maker);
    ASSERT_EQ(AddFiles(control, list), 1);
    ASSERT_EQ(SendMessageA(control, OVM_SAVEALBUM, 0, reinterpret_cast<LPARAM>(album.c_str())), 1);
    DestroyWindow(maker);
  }
  const std::string linuxAlbum = folder.L("cut.alb");
  struct stat st {};
  ASSERT_EQ(stat(linuxAlbum.c_str(), &st), 0);
  ASSERT_EQ(truncate(linuxAlbum.c_str(), st.st_size / 2), 0);

  for (DWORD style : {DWORD(WS_OVERLAPPEDWINDOW), DWORD(WS_OVERLAPPEDWINDOW | FRAME_ALBUM_STYLE)}) {
    SCOPED_TRACE(style);
    boxes.clear();
    HWND f = NewFrame(style);
    ASSERT_NE(f, nullptr);
    HWND control = ControlOf(f);
    const char* names[] = {album.c_str()};
    // One name, with 0x1FF in the high word: the 0x100 that a hand-over also sets, and 0xFF in the
    // low byte.
    SendMessageA(control, OVM_ADDFILES, 1 | (WPARAM(0x1FF) << 16), reinterpret_cast<LPARAM>(names));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].text.find("ファイルの読み込みができませんでした。"), std::string::npos)
        << boxes[0].text;
    // An album page names the view that holds its album; an overview control answers 0 and is then
    // the holder itself. The read-only style sits on the holder.
    HWND view = reinterpret_cast<HWND>(kqSendMsg(control, OVM_GETLINKEDVIEW, 0, 0));
    EXPECT_NE(GetWindowLongA(view ? view : control, GWL_STYLE) & OVS_READONLY, 0);
    char title[512] = {};
    GetWindowTextA(f, title, sizeof title);
    EXPECT_NE(std::string(title).find(album + " (読み込み専用)"), std::string::npos) << title;
    // Gone before the next pass, so the second style starts without another frame around.
    DestroyWindow(f);
  }
}

// The page part of an album frame's status bar follows the spread shown, whichever key turned
// it.
TEST_F(Frames, AlbumFramePagePartFollowsTheSpreadShown) {
  MasterIni("");
  CopyAlbumDesigns(install);
  const std::vector<std::string> pictures = WritePictures(folder, 40);
  std::vector<const char*> list = Names(pictures);
  HWND f = NewFrame(WS_OVERLAPPEDWINDOW | FRAME_ALBUM_STYLE);
  ASSERT_NE(f, nullptr);
  HWND page = ControlOf(f);
  ASSERT_EQ(AddFiles(page, list), 1);
  // OVM_ADDFILES answers before its work is over. Messages have to be pumped until the control is
  // no longer busy, or the spread count would be read too early.
  ASSERT_TRUE(pftest::WaitUntil(
      [&] {
        pftest::Pump();
        return kqSendMsg(page, OVM_GETBUSY, 0, 0) == 0;
      },
      "the add's end"));
  const int spreads = int(kqSendMsg(page, OVM_ALBUM_GETSPREADCOUNT, 0, 0));
  // The steps below go as far as spread 2, which needs three spreads.
  ASSERT_GE(spreads, 3);
  HWND bar = albumwindow::WindowData(f)->statusBar;
  auto shown = [&] {
    char text[64] = {};
    // Parts count from 0, so 3 is the fourth one, which an overview frame's status bar does not
    // have.
    SendMessageA(bar, SB_GETTEXTA, 3, reinterpret_cast<LPARAM>(text));
    return std::string(text);
  };
  EXPECT_EQ(shown(), "Page 1");
  const struct {
    UINT key;
    int spread;
  } steps[] = {{VK_NEXT, 1}, {VK_NEXT, 2}, {VK_PRIOR, 1}, {VK_END, spreads - 1}, {VK_HOME, 0}};
  // Spreads count from 0 and pages shown from 1: after two VK_NEXT the spread is 2 and the bar
  // says Page 3. The spread is checked first, to tell a key that did not turn the page from a bar
  // that did not follow.
  for (const auto& step : steps) {
    SCOPED_TRACE(step.key);
    SendMessageA(page, WM_KEYDOWN, step.key, 0);
    ASSERT_EQ(kqSendMsg(page, OVM_ALBUM_GETSPREAD, 0, 0), step.spread);
    EXPECT_EQ(shown(), "Page " + std::to_string(step.spread + 1));
  }
}

// What the frame's progress window was told: its position and range after each message.
struct ProgressSpy {
  struct Told {
    // `high` is the upper end of the range; 0 means that there are no steps to show.
    int position, high;
    bool busy;
  };
  static inline std::vector<Told> told;
  static inline WNDPROC previous = nullptr;
  static LRESULT CALLBACK Proc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    // The message is carried out first, so that the values read next are those it led to. The
    // queries go straight to the previous procedure and are therefore not recorded themselves.
    const LRESULT result = CallWindowProcA(previous, w, m, wp, lp);
    if (m == PBM_SETPOS || m == PBM_SETRANGE32 || m == PRGM_SETBUSY)
      told.push_back({int(CallWindowProcA(previous, w, PBM_GETPOS, 0, 0)),
                      int(CallWindowProcA(previous, w, PBM_GETRANGE, FALSE, 0)),
                      (CallWindowProcA(previous, w, PRGM_GETSTATE, 0, 0) & 1) != 0});  // busy
    return result;
  }
};

// An add's progress bar starts empty and grows with the pictures added; after the add the
// window is back to a whole bar for a busy control without steps.
TEST_F(Frames, AnAddsProgressBarStartsEmptyAndFillsStepByStep) {
  MasterIni("");
  const std::vector<std::string> pictures = WritePictures(folder, 5);
  std::vector<const char*> list = Names(pictures);
  HWND f = NewFrame();
  ASSERT_NE(f, nullptr);
  HWND progress = albumwindow::WindowData(f)->progressWindow;
  ASSERT_NE(progress, nullptr);
  ProgressSpy::told.clear();
  ProgressSpy::previous = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrA(progress, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&ProgressSpy::Proc)));
  HWND control = ControlOf(f);
  ASSERT_EQ(AddFiles(control, list), 1);
  ASSERT_TRUE(pftest::WaitUntil(
      [&] {
        pftest::Pump();
        // The control can be idle before the progress window has been set back, so the wait also
        // asks for a last state without a range.
        return kqSendMsg(control, OVM_GETBUSY, 0, 0) == 0 && !ProgressSpy::told.empty() &&
               ProgressSpy::told.back().high == 0;
      },
      "the add's end"));
  // Put back while the window still exists; the frame is destroyed later, in TearDown, and should
  // not add records then.
  SetWindowLongPtrA(progress, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(ProgressSpy::previous));
  const auto& told = ProgressSpy::told;
  // The first state with a range: nothing done yet, of the five pictures.
  auto first = std::find_if(told.begin(), told.end(), [](const auto& t) { return t.high > 0; });
  ASSERT_NE(first, told.end());
  EXPECT_EQ(first->position, 0);
  EXPECT_EQ(first->high, 5);
  EXPECT_TRUE(first->busy);
  // Then the part done grows, one picture at a time, up to the last one's step.
  std::string sequence;
  // The whole course as position/range pairs, for the failure messages.
  for (const auto& t : told)
    sequence += " " + std::to_string(t.position) + "/" + std::to_string(t.high);
  int done = 0;
  // Covers the states from the first range to its removal. The position may stand still, as not
  // each message moves it, but may not fall back or skip a picture.
  for (auto t = first; t != told.end() && t->high > 0; ++t) {
    EXPECT_EQ(t->high, 5) << sequence;
    EXPECT_GE(t->position, done) << sequence;
    EXPECT_LE(t->position, done + 1) << sequence;
    done = t->position;
  }
  // With five pictures the last step shown is 4: the bar starts at 0 for the first picture, and
  // after the fifth the range is removed instead of reaching 5/5.
  EXPECT_EQ(done, 4) << sequence;
  EXPECT_EQ(told.back().position, 0);
  EXPECT_FALSE(told.back().busy);
  EXPECT_EQ(kqSendMsg(control, OVM_GETITEMCOUNT, 0, 0), 5);
}

// A top-level window of another process that takes 1.5 s to answer IPI_IsWindow.
PF_CHILD(slow_window) {
  WNDCLASSA wc{};
  // A lambda without captures cannot reach `args`, so the name of the event to set travels as the
  // window's title. The event is set before the sleep: the parent learns that the question came in
  // even though it did not wait for the answer.
  wc.lpfnWndProc = [](HWND w, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
    if (m == RegisterWindowMessageA("IPI_IsWindow")) {
      char name[64];
      GetWindowTextA(w, name, sizeof name);
      SetEvent(OpenEventA(EVENT_MODIFY_STATE, FALSE, name));
      Sleep(1500);
      return IPIWND_ALBUMFRAME;
    }
    return DefWindowProcA(w, m, wp, lp);
  };
  wc.lpszClassName = "AlbumWindowSlowProbe";
  RegisterClassA(&wc);
  // The question comes from the parent process, so it has to be let through for this window class.
  PfAllowCrossProcessMessage(nullptr, wc.lpszClassName, RegisterWindowMessageA("IPI_IsWindow"));
  HWND w = CreateWindowExA(0, wc.lpszClassName, args[2].c_str(), WS_OVERLAPPED | WS_VISIBLE, 0, 0,
                           50, 50, nullptr, nullptr, nullptr, nullptr);
  SetWindowPos(w, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  // Both processes create the events by name; whoever comes second gets the existing one. They are
  // manual-reset and stay set, so a late wait still sees them.
  HANDLE ready = CreateEventA(nullptr, TRUE, FALSE, args[0].c_str());
  HANDLE done = CreateEventA(nullptr, TRUE, FALSE, args[1].c_str());
  // Set after the window is made and raised, so the parent does not walk the z-order too early.
  SetEvent(ready);
  for (;;) {
    // Waits for `done` and for messages together: without the pump the window could not answer at
    // all. `done` ends the child with 0, and 20 seconds with neither end it with 3, so a lost
    // parent leaves no process behind.
    DWORD r = MsgWaitForMultipleObjects(1, &done, FALSE, 20000, QS_ALLINPUT);
    if (r != WAIT_OBJECT_0 + 1) return r == WAIT_OBJECT_0 ? 0 : 3;
    pftest::Pump();
  }
}

TEST_F(Frames, ZOrderWalkPassesOverAWindowThatDoesNotAnswer) {
  MasterIni("");
  HWND f = NewFrame();
  ASSERT_NE(f, nullptr);
  // The process id keeps test runs going on at the same time from sharing events.
  const std::string ready = "albumwindow-ready-" + std::to_string(GetCurrentProcessId());
  const std::string done = "albumwindow-done-" + std::to_string(GetCurrentProcessId());
  HANDLE readyEvent = CreateEventA(nullptr, TRUE, FALSE, ready.c_str());
  const std::string asked = "albumwindow-asked-" + std::to_string(GetCurrentProcessId());
  HANDLE doneEvent = CreateEventA(nullptr, TRUE, FALSE, done.c_str());
  HANDLE askedEvent = CreateEventA(nullptr, TRUE, FALSE, asked.c_str());
  pftest::ChildProcess child = pftest::ChildProcess::Start("slow_window", {ready, done, asked});
  ASSERT_EQ(WaitForSingleObject(readyEvent, 20000), WAIT_OBJECT_0);
  // The frame below the other process's window: the walk meets that window first.
  SetWindowPos(f, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  ASSERT_TRUE(pftest::WaitUntil([] { return FindWindowA("AlbumWindowSlowProbe", nullptr); },
                                "the other process's window"));
  HWND list[4] = {};
  // The other window would call itself an album frame after 1.5 s. A count of 1 shows that the
  // walk gave up on it earlier and still went on to f below.
  EXPECT_EQ(SendMessageA(f, SDM_ENUMWINDOWS, 1, reinterpret_cast<LPARAM>(list)), 1);
  EXPECT_EQ(list[0], f);
  // Proves that the window was asked and passed over, not missed. A wait of 0 is enough, as the
  // event was set before the walk ended.
  EXPECT_EQ(WaitForSingleObject(askedEvent, 0), WAIT_OBJECT_0);
  SetEvent(doneEvent);
  EXPECT_EQ(child.Wait(), 0);
  CloseHandle(readyEvent);
  CloseHandle(doneEvent);
  CloseHandle(askedEvent);
}

TEST(FrameLayout, StatusPartsToolbarsAndZoom) {
  using albumwindow::StatusParts;
  // Right edges of the parts. The last one is the width less 18: 600 - 18 = 582. An album frame
  // has one more part at the end, 63 wide (519 to 582), which moves the others left by 63: 401 to
  // 338, 499 to 436, 582 to 519.
  EXPECT_EQ(StatusParts(600, 18, false), (std::vector<int>{401, 499, 582}));
  EXPECT_EQ(StatusParts(600, 18, true), (std::vector<int>{338, 436, 519, 582}));
  EXPECT_EQ(StatusParts(100, 18, false), (std::vector<int>{-1, 0, 82}));
  // Here the last edge would be 10 - 18 = -8; edges that fall below zero like this come out as -1.
  EXPECT_EQ(StatusParts(10, 18, true), (std::vector<int>{-1, -1, -1, -1}));
  EXPECT_EQ(albumwindow::AlbumButtons(1024).size(), 37u);
  EXPECT_EQ(albumwindow::AlbumButtons(800).size(), 33u);
  std::vector<albumwindow::ToolButton> small = albumwindow::AlbumButtons(640);
  EXPECT_EQ(small.size(), 26u);
  // The narrow toolbar has none of the buttons 21 to 27 and no 43.
  for (const auto& b : small) {
    EXPECT_TRUE(b.id < 21 || b.id > 27) << b.id;
    EXPECT_NE(b.id, 43);
  }
  // The zoom is a 16.16 fixed-point number, 0x10000 being 100 %. A frame of 700 x 560 fits into
  // 1032 x 776 as it is, so nothing is scaled.
  EXPECT_EQ(albumwindow::AlbumZoom({700, 560}, {680, 480}, 1032, 776), 0x10000);
  // The frame is 20 wider and 80 higher than its picture, and that part does not shrink. Width
  // allows (1032 - 20) / 1600 = 0.63, height (776 - 80) / 1220 = 0.57, so height decides.
  const LONG zoom = albumwindow::AlbumZoom({1620, 1300}, {1600, 1220}, 1032, 776);
  EXPECT_LT(zoom, 0x10000);
  EXPECT_GT(zoom, 0);
  // Scaled by that zoom, the picture and the bars fit the maximized area.
  EXPECT_LE(1220 * double(zoom) / 65536 + 80, 776);
}

}  // namespace

namespace {

TEST(FrameResources, MenusIconsPicturesAndTexts) {
  HINSTANCE module = albumwindow::Module();
  ASSERT_NE(module, nullptr);
  for (LPCSTR menu : {FRAME_MENU_OVERVIEW, FRAME_MENU_ALBUM}) {
    HMENU m = LoadMenuA(module, menu);
    ASSERT_NE(m, nullptr) << menu;
    EXPECT_EQ(GetMenuItemCount(m), 6);  // File, Edit, View, Search, Window (4), Help
    // A loaded menu that belongs to no window has to be destroyed by its loader. The icons below
    // are shared ones, which LoadIcon's caller does not destroy.
    DestroyMenu(m);
  }
  EXPECT_NE(LoadIconA(module, FRAME_ICON_OVERVIEW), nullptr);
  EXPECT_NE(LoadIconA(module, FRAME_ICON_ALBUM), nullptr);
  for (int id : {1000, 1001}) {
    HBITMAP b = LoadBitmapA(module, MAKEINTRESOURCEA(id));
    ASSERT_NE(b, nullptr) << id;
    BITMAP info{};
    GetObjectA(b, sizeof info, &info);
    EXPECT_EQ(info.bmWidth, 64);
    DeleteObject(b);
  }
  char text[256];
  // LoadStringA answers the number of characters copied, 0 when there is no such text.
  EXPECT_GT(LoadStringA(module, 5100, text, sizeof text), 0);
  EXPECT_STREQ(text, "ｱﾙﾊﾞﾑの読み込み中...");
  EXPECT_GT(LoadStringA(module, 101, text, sizeof text), 0);
  EXPECT_STREQ(text, " - Pictavoｱﾙﾊﾞﾑ");
}

}  // namespace

// The delivered help documents hold a topic for every context id the programs open: the
// index's 7 (frames) and 8 (folder gallery), and the controls of the file pick dialogs
// (1801-1820) and of the print dialog (1901-1921) in the process's help topic.
TEST(FrameResources, HelpDocumentsHoldEveryContextTheProgramsOpen) {
  char exe[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, exe, sizeof exe);
  std::string bin = exe;
  bin = bin.substr(0, bin.rfind('\\') + 1);
  // A file that cannot be opened gives an empty text, so the searches below fail and name the id
  // they missed.
  auto read = [&](const char* name) {
    std::string text;
    HANDLE f = CreateFileA((bin + "HELP\\" + name).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                           OPEN_EXISTING, 0, nullptr);
    char buffer[4096];
    DWORD n = 0;
    while (f != INVALID_HANDLE_VALUE && ReadFile(f, buffer, sizeof buffer, &n, nullptr) && n)
      text.append(buffer, n);
    if (f != INVALID_HANDLE_VALUE) CloseHandle(f);
    return text;
  };
  const std::string index = read("VISTRA.html"), topic = read("albumwindow.html");
  for (int id : {7, 8})
    EXPECT_NE(index.find("id=\"" + std::to_string(id) + "\""), std::string::npos) << id;
  // Both ends belong to the ranges. The closing quote is part of the text searched for, so a
  // longer id that begins with the same digits does not count as a match.
  for (const auto& [first, last] : {std::pair{1801, 1820}, std::pair{1901, 1921}})
    for (int id = first; id <= last; ++id)
      EXPECT_NE(topic.find("id=\"" + std::to_string(id) + "\""), std::string::npos) << id;
}

}  // namespace frame_test
