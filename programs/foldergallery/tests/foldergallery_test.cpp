// The folder gallery: its API routing against a recording control, its command rules, the
// splitter's limits and the title, and the whole program opened through its hidden start window
// with the browse dialog answered by the modal hook.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cstring>
#include <fstream>
#include <optional>
#include <functional>
#include <string>
#include <vector>

#include "appcore.h"
#include "child_process.h"
#include "bmp_file.h"
#include "gallery.h"
#include "message_pump.h"
#include "platform/commctrl.h"
#include "platform/commdlg.h"
#include "scoped_env.h"

namespace foldergallery_test {  // one unity batch may hold several test files

namespace {

struct Sent {
  UINT message;
  WPARAM wParam;
};
std::vector<Sent> g_sent;  // what the recording control was sent

bool SentTo(UINT message) {
  for (const Sent& s : g_sent)
    if (s.message == message) return true;
  return false;
}

// The recording control: answers the message number + 1 to what it does not know; it is its
// own linked view, not busy, with three selected items.
LRESULT CALLBACK RecordingControl(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m < 0x6E00 || m > 0x6FFF) return DefWindowProcA(h, m, w, l);
  g_sent.push_back({m, w});
  switch (m) {
    case OVM_GETLINKEDVIEW:
      return reinterpret_cast<LRESULT>(h);
    case OVM_GETBUSY:
    case OVM_GETWORKERTHREAD:
    case OVM_GETALBUMPATH:
    case OVM_GETITEMCOUNT:
      return 0;
    case OVM_GETSELITEMS:
      return 3;
    default:
      return LRESULT(m) + 1;
  }
}

// The fake gallery window: the API range goes to the gallery's handler.
LRESULT CALLBACK GalleryStandIn(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m >= 0x6E00 && m <= 0x6FFF) return gallery::ApiHandler(h, m, w, l);
  return DefWindowProcA(h, m, w, l);
}

class GalleryApiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (auto [name, proc] : {std::pair{"GalleryTestControl", &RecordingControl},
                              std::pair{"GalleryTestWindow", &GalleryStandIn}}) {
      WNDCLASSA wc{};
      wc.lpfnWndProc = proc;
      wc.lpszClassName = name;
      RegisterClassA(&wc);
    }
    window_ = CreateWindowExA(0, "GalleryTestWindow", "", WS_OVERLAPPEDWINDOW, 0, 0, 600, 400,
                              nullptr, nullptr, nullptr, nullptr);
    control_ = CreateWindowExA(0, "GalleryTestControl", "", WS_CHILD, 0, 0, 100, 100, window_,
                               nullptr, nullptr, nullptr);
    status_ = CreateWindowExA(0, STATUSCLASSNAMEA, nullptr, WS_CHILD, 0, 0, 0, 0, window_, nullptr,
                              nullptr, nullptr);
    int parts[3] = {260, 310, 360};
    SendMessageA(status_, SB_SETPARTS, 3, reinterpret_cast<LPARAM>(parts));
    std::memset(&data_, 0, sizeof data_);
    data_.frame.control = control_;
    data_.frame.statusBar = status_;
    gallery::Process& s = gallery::State();
    s.record = &data_;
    s.instance = GetModuleHandleA(nullptr);
    s.design.size = FRAMEDESIGN_SIZE;
    list_[0] = list_[1] = window_;
    s.frameList = list_;
    s.galleryCount = 1;
    g_sent.clear();
  }
  void TearDown() override {
    gallery::Process& s = gallery::State();
    s.record = nullptr;
    s.frameList = nullptr;
    s.galleryCount = 0;
    s.appInstance = nullptr;
    DestroyWindow(window_);
  }
  LRESULT Send(UINT m, WPARAM w = 0, LPARAM l = 0) {
    g_sent.clear();
    return SendMessageA(window_, m, w, l);
  }
  std::string StatusText(int part) {
    char text[256] = {};
    SendMessageA(status_, SB_GETTEXTA, part, reinterpret_cast<LPARAM>(text));
    return text;
  }

  HWND window_ = nullptr, control_ = nullptr, status_ = nullptr;
  FolderGalleryData data_{};
  HWND list_[2] = {};
};

TEST_F(GalleryApiTest, MessagesAreRoutedByTheTable) {
  gallery::Process& s = gallery::State();
  // The gallery's own answers.
  EXPECT_EQ(Send(SDM_GETCONTROL), reinterpret_cast<LRESULT>(control_));
  EXPECT_FALSE(SentTo(SDM_GETCONTROL));
  EXPECT_EQ(Send(SDM_GETWINDOWDATA), reinterpret_cast<LRESULT>(&data_));
  EXPECT_EQ(Send(SDM_GETDESIGNDATA), reinterpret_cast<LRESULT>(&s.design));
  EXPECT_EQ(Send(SDM_ENUMWINDOWS), 1);
  EXPECT_EQ(Send(SDM_UPDATETOOLBAR), 1);
  EXPECT_EQ(Send(SDM_SETMENUIMAGES), 0);  // no menu
  EXPECT_TRUE(g_sent.empty());
  // OVM_ISDIALOGMESSAGE asks the control of each window of the frame list.
  MSG msg{};
  EXPECT_EQ(Send(OVM_ISDIALOGMESSAGE, 5, reinterpret_cast<LPARAM>(&msg)), OVM_ISDIALOGMESSAGE + 1);
  ASSERT_TRUE(SentTo(OVM_ISDIALOGMESSAGE));
  // OVM_SETAPPINSTANCE is kept and goes on to the control.
  auto instance = reinterpret_cast<HINSTANCE>(0x1234);
  EXPECT_EQ(Send(OVM_SETAPPINSTANCE, 0, reinterpret_cast<LPARAM>(instance)),
            OVM_SETAPPINSTANCE + 1);
  EXPECT_EQ(s.appInstance, instance);
  EXPECT_TRUE(SentTo(OVM_SETAPPINSTANCE));
  s.appInstance = nullptr;
  // OVM_QUERYCOMMAND: the gallery's rules for 50; the control's own answer for 30.
  EXPECT_EQ(Send(OVM_QUERYCOMMAND, 50), 1);
  EXPECT_FALSE(SentTo(OVM_QUERYCOMMAND));
  EXPECT_EQ(Send(OVM_QUERYCOMMAND, 30), OVM_QUERYCOMMAND + 1);
  EXPECT_TRUE(SentTo(OVM_QUERYCOMMAND));
  // The other frame messages are albumwindow's: the title comes from the record's control.
  char title[64] = {};
  EXPECT_GT(Send(SDM_GETTITLE, sizeof title, reinterpret_cast<LPARAM>(title)), 0);
  EXPECT_EQ(std::string(title).rfind("名称未設定", 0), 0u);
  EXPECT_TRUE(SentTo(OVM_GETALBUMPATH));
  EXPECT_EQ(Send(SDM_REGISTERMESSAGES), 1);
  // Samples of the control's range reach the control with their answers.
  for (UINT m : {0x6E00u, 0x6E61u, 0x6F00u, 0x6F5Fu, 0x6FCFu}) {
    SCOPED_TRACE(m);
    const LRESULT expected = m == OVM_GETITEMCOUNT ? 0 : LRESULT(m) + 1;
    EXPECT_EQ(Send(m, 7, 9), expected);
    ASSERT_EQ(g_sent.size(), 1u);
    EXPECT_EQ(g_sent[0].message, m);
    EXPECT_EQ(g_sent[0].wParam, 7u);
  }
}

TEST_F(GalleryApiTest, FolderNamesNeedARecordOf108Bytes) {
  FrameFolderNames names{};
  std::memset(&names, 0x5A, sizeof names);
  names.size = 107;
  const FrameFolderNames before = names;
  EXPECT_EQ(Send(SDM_GETFOLDERNAMES, 0, reinterpret_cast<LPARAM>(&names)), 0);
  EXPECT_EQ(std::memcmp(&names, &before, sizeof names), 0);
  EXPECT_EQ(Send(SDM_GETFOLDERNAMES), 0);
  names.size = 108;
  EXPECT_EQ(Send(SDM_GETFOLDERNAMES, 0, reinterpret_cast<LPARAM>(&names)), 1);
  EXPECT_STREQ(names.names[0], "SYS");
  EXPECT_STREQ(names.names[6], "PLUG");
  EXPECT_STREQ(names.names[7], "splashkit");
}

TEST_F(GalleryApiTest, CopyAndMoveNeedsASecondWindow) {
  HMENU menu = CreatePopupMenu();
  AppendMenuA(menu, MF_STRING, 32, "copy");
  // One window with a selection: greyed.
  EXPECT_EQ(Send(OVM_QUERYCOMMAND, 32, reinterpret_cast<LPARAM>(menu)), 0);
  EXPECT_EQ(GetMenuState(menu, 32, MF_BYCOMMAND) & (MF_GRAYED | MF_DISABLED),
            UINT(MF_GRAYED | MF_DISABLED));
  gallery::State().galleryCount = 2;
  EXPECT_EQ(Send(OVM_QUERYCOMMAND, 32, reinterpret_cast<LPARAM>(menu)), 1);
  EXPECT_EQ(GetMenuState(menu, 32, MF_BYCOMMAND) & MF_GRAYED, 0u);
  DestroyMenu(menu);
  // Without a linked view nothing is answered.
  data_.frame.control = nullptr;
  DestroyWindow(control_);
  EXPECT_EQ(Send(OVM_QUERYCOMMAND, 50), 0);
  EXPECT_EQ(Send(SDM_SETSTATUS, 2000), 0);
}

TEST_F(GalleryApiTest, StatusShowsCountsAndReady) {
  EXPECT_EQ(Send(SDM_SETSTATUS, 2000), 1);
  EXPECT_EQ(StatusText(0), "ﾚﾃﾞｨ");
  EXPECT_EQ(StatusText(1), "ｲﾒｰｼﾞ数:    0");
  EXPECT_EQ(StatusText(2), "選択数:    3");
  // Only the text part: the counts stay.
  SendMessageA(status_, SB_SETTEXTA, 1, reinterpret_cast<LPARAM>("x"));
  EXPECT_EQ(Send(SDM_SETSTATUS, 2050 | (1u << 24)), 1);
  EXPECT_EQ(StatusText(0), "ﾌｫﾙﾀﾞの一覧を最新の情報に更新します");
  EXPECT_EQ(StatusText(1), "x");
}

TEST_F(GalleryApiTest, SplitterStopsAtHalfTheMinimumTrackingWidth) {
  const int half = GetSystemMetrics(SM_CXMINTRACK) / 2;
  RECT client{};
  GetClientRect(window_, &client);
  const int width = client.right;
  struct {
    int asked, kept;
  } cases[] = {{-1000, half}, {0, half}, {200, 200}, {width + 50, width - half}};
  for (auto c : cases) EXPECT_EQ(gallery::ClampTreeWidth(c.asked, width), c.kept) << c.asked;
  // A drag far to the left, and one cancelled with Escape.
  data_.treeWidth = 200;
  data_.splitterWidth = 3;
  HWND splitter = CreateWindowExA(0, GALLERY_SEPARATOR_CLASS, nullptr, WS_CHILD | WS_VISIBLE, 200,
                                  0, 3, 300, window_, nullptr, nullptr, &data_);
  if (splitter == nullptr) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = gallery::SeparatorProc;
    wc.cbWndExtra = sizeof(LONG_PTR);
    wc.lpszClassName = GALLERY_SEPARATOR_CLASS;
    RegisterClassA(&wc);
    splitter = CreateWindowExA(0, GALLERY_SEPARATOR_CLASS, nullptr, WS_CHILD | WS_VISIBLE, 200, 0,
                               3, 300, window_, nullptr, nullptr, &data_);
  }
  ASSERT_NE(splitter, nullptr);
  data_.splitter = splitter;
  SendMessageA(splitter, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(1, 10));
  EXPECT_EQ(GetCapture(), splitter);
  SendMessageA(splitter, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(-150, 10));
  SendMessageA(splitter, WM_KEYDOWN, VK_ESCAPE, 0);
  EXPECT_EQ(GetCapture(), nullptr);
  EXPECT_EQ(data_.treeWidth, 200);
  SendMessageA(splitter, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(1, 10));
  SendMessageA(splitter, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(LOWORD(-500), 10));
  SendMessageA(splitter, WM_LBUTTONUP, 0, MAKELPARAM(LOWORD(-500), 10));
  EXPECT_EQ(GetCapture(), nullptr);
  EXPECT_EQ(data_.treeWidth, half);
  RECT r{};
  GetWindowRect(splitter, &r);
  MapWindowPoints(nullptr, window_, reinterpret_cast<POINT*>(&r), 2);
  EXPECT_EQ(r.left, half);
}

TEST_F(GalleryApiTest, AMissingDriveIsAnInvalidFolder) {
  EXPECT_FALSE(gallery::ValidPath("Q:\\"));
  EXPECT_FALSE(gallery::ValidPath(""));
  EXPECT_TRUE(gallery::ValidPath("C:\\"));
  EXPECT_TRUE(gallery::ValidPath("Q:\\pictures"));
  char suffix[] = "Pictavoｴｸｽﾌﾟﾛｰﾗ :";
  data_.frame.titleSuffix = suffix;
  gallery::UpdateTitle(window_, &data_);
  char title[128] = {};
  GetWindowTextA(window_, title, sizeof title);
  EXPECT_STREQ(title, "Pictavoｴｸｽﾌﾟﾛｰﾗ : [無効なﾌｫﾙﾀﾞ]");
  std::strcpy(data_.folder, "C:\\写真");
  gallery::UpdateTitle(window_, &data_);
  GetWindowTextA(window_, title, sizeof title);
  EXPECT_STREQ(title, "Pictavoｴｸｽﾌﾟﾛｰﾗ : [C:\\写真]");
  data_.frame.titleSuffix = nullptr;
}

// ｱﾙﾊﾞﾑﾀﾞﾅ (command 42) starts the album shelf of the install folder without parameters: here a
// stand-in program there (a script that writes its argument count and arguments), found as a
// suite program through the module path of this case alone.
TEST_F(GalleryApiTest, AlbumShelfCommandStartsTheShelfOfTheInstallFolder) {
  static int n = 0;
  const std::string folder = pftest::TestDataFolder() + "/shelfstart" + std::to_string(++n);
  ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
  const std::string started = folder + "/started.txt";
  {
    std::ofstream script(folder + "/albumshelf", std::ios::binary);
    script << "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > '" << started << ".part'\nmv '" << started
           << ".part' '" << started << "'\n";
  }
  ASSERT_EQ(chmod((folder + "/albumshelf").c_str(), 0755), 0);
  char install[MAX_PATH] = {};
  ASSERT_TRUE(PfFromLinuxPath(folder.c_str(), install, sizeof install - 1));
  std::strcat(install, "\\");
  struct ModulePath {  // the case's own folder on the module path, the old value again after
    const char* old = getenv("IMAGESUITE_MODULE_PATH");
    const std::string saved = old ? old : "";
    explicit ModulePath(const std::string& path) {
      setenv("IMAGESUITE_MODULE_PATH", (saved.empty() ? path : saved + ":" + path).c_str(), 1);
    }
    ~ModulePath() {
      old ? setenv("IMAGESUITE_MODULE_PATH", saved.c_str(), 1) : unsetenv("IMAGESUITE_MODULE_PATH");
    }
  } modulePath(folder);
  gallery::Process& s = gallery::State();
  s.design.installFolder = install;
  gallery::CommandHandler(window_, FRAMECMD_ALBUMSHELF, 0);
  s.design.installFolder = nullptr;
  struct stat st {};
  EXPECT_TRUE(pftest::PumpMessagesUntil([&] { return stat(started.c_str(), &st) == 0; }, 30000));
  std::ifstream in(started, std::ios::binary);
  std::string line;
  EXPECT_TRUE(std::getline(in, line));
  EXPECT_EQ(line, "0");  // no arguments
}

TEST(GalleryDesignHost, ChosenPicturesBecomeTheGallerysOwnFilesInSys) {
  FrameDesign d{};
  std::strcpy(d.sysFolder, "C:\\gallery\\SYS\\");
  char back[] = "BRSBKGND.BMP", item[] = "BRSITEMBK.BMP";
  d.backPictureName = back;
  d.itemBackPictureName = item;
  // A loaded design file named its own pictures elsewhere: they are not the targets.
  std::strcpy(d.design.backPictureFile, "C:\\designs\\paper.bmp");
  std::strcpy(d.design.frameFile, "C:\\designs\\frame.bmp");
  gallery::HomePictures(d);
  EXPECT_STREQ(d.design.backPictureFile, "C:\\gallery\\SYS\\BRSBKGND.BMP");
  EXPECT_STREQ(d.design.frameFile, "C:\\gallery\\SYS\\BRSITEMBK.BMP");
  // Without a picture nothing is named.
  FrameDesign none = d;
  none.design.backPictureFile[0] = none.design.frameFile[0] = '\0';
  gallery::HomePictures(none);
  EXPECT_STREQ(none.design.backPictureFile, "");
  EXPECT_STREQ(none.design.frameFile, "");
}

// ---- the first folder ----------------------------------------------------------------------

using pftest::ScopedEnv;

std::string LinuxOf(const std::string& suitePath) {
  char path[1024] = {};
  return PfToLinuxPath(suitePath.c_str(), path, sizeof path) ? path : "";
}

// A home of the test's own: HOME and XDG_CONFIG_HOME point into it while the object lives.
struct TestHome {
  TestHome()
      : root(MakeRoot()),
        home(root + "/home"),
        config(root + "/config"),
        homeEnv("HOME", home),
        configEnv("XDG_CONFIG_HOME", config) {
    mkdir(home.c_str(), 0700);
    mkdir(config.c_str(), 0700);
  }
  static std::string MakeRoot() {
    static int n = 0;
    std::string r = pftest::TestDataFolder() + "/firsthome" + std::to_string(++n);
    mkdir(r.c_str(), 0700);
    return r;
  }
  std::string root, home, config;
  ScopedEnv homeEnv, configEnv;
};

// Without a folder on the command line or in the ini file the gallery opens the user's pictures
// folder (the desktop's user-dirs setting), else "Pictures" in the home, else the home.
TEST(GalleryFirstFolder, ThePicturesFolderThenPicturesInTheHomeThenTheHome) {
  const std::string named = reinterpret_cast<const char*>(u8"写真 2");
  struct Case {
    const char* what;
    bool userDirs;         // user-dirs.dirs names $HOME/<named>
    bool namedExists;      // that folder exists
    bool picturesExists;   // $HOME/Pictures exists
    std::string expected;  // below the home ("" the home itself)
  } cases[] = {
      {"the desktop's pictures folder", true, true, true, "/" + named},
      {"a missing desktop pictures folder", true, false, true, "/Pictures"},
      {"no setting", false, false, true, "/Pictures"},
      {"no pictures folder at all", false, false, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestHome t;
    if (c.userDirs)
      std::ofstream(t.config + "/user-dirs.dirs")
          << "# the desktop's folders\nXDG_PICTURES_DIR=\"$HOME/" << named << "\"\n";
    if (c.namedExists) {
      ASSERT_EQ(mkdir((t.home + "/" + named).c_str(), 0700), 0);
    }
    if (c.picturesExists) {
      ASSERT_EQ(mkdir((t.home + "/Pictures").c_str(), 0700), 0);
    }
    char folder[264] = {};
    ASSERT_TRUE(gallery::FirstFolder("", nullptr, folder, sizeof folder));
    EXPECT_EQ(LinuxOf(folder), t.home + c.expected) << folder;
    // The command line's folder comes first.
    ASSERT_TRUE(gallery::FirstFolder("\"C:\\tmp\"", nullptr, folder, sizeof folder));
    EXPECT_STREQ(folder, "C:\\tmp");
  }
}

// ---- the whole program ---------------------------------------------------------------------

std::function<void(HWND)> g_inside;  // run by the hook inside the browse dialog

void CALLBACK Inside(HWND dialog, int kind, void*) {
  if (kind != PF_MODAL_COMMONDIALOG || !g_inside) return;
  auto run = std::move(g_inside);
  g_inside = nullptr;
  run(dialog);
  PostMessageA(dialog, WM_CLOSE, 0, 0);
}

std::string Ini(const std::string& ini, const char* section, const char* key) {
  char value[MAX_PATH] = {};
  GetPrivateProfileStringA(section, key, "", value, sizeof value, ini.c_str());
  return value;
}

TEST(GalleryProgram, OpensOnTheNamedFolderAndKeepsItsPlaceAtTheEnd) {
  // The install folder and a picture folder of the test's own.
  char temp[MAX_PATH] = {};
  GetTempPathA(sizeof temp, temp);
  const std::string install = std::string(temp) + "gallery" + std::to_string(GetCurrentProcessId());
  const std::string pictures = install + "\\写真 表";
  ASSERT_TRUE(CreateDirectoryA(install.c_str(), nullptr));
  ASSERT_TRUE(CreateDirectoryA(pictures.c_str(), nullptr));
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE,
                            "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\albumapp.EXE",
                            0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  RegSetValueExA(key, "Path", 0, REG_SZ, reinterpret_cast<const BYTE*>(install.c_str()),
                 DWORD(install.size() + 1));
  RegCloseKey(key);

  std::string title, filter;
  HWND control = nullptr;
  g_inside = [&](HWND dialog) {
    FolderGalleryData* data = gallery::State().record;
    ASSERT_NE(data, nullptr);
    control = data->frame.control;
    char name[64] = {};
    GetClassNameA(control, name, sizeof name);
    EXPECT_STREQ(name, "kqImageOverView");
    EXPECT_EQ(GetDlgCtrlID(control), GALLERY_ID_CONTROL);
    EXPECT_EQ(std::string(data->folder), pictures);
    EXPECT_EQ(SendMessageA(data->filterCombo, CB_GETCOUNT, 0, 0), 20);
    EXPECT_EQ(SendMessageA(dialog, SDM_GETCONTROL, 0, 0), reinterpret_cast<LRESULT>(control));
    EXPECT_EQ(SendMessageA(dialog, RegisterWindowMessageA("IPI_IsWindow"), 0, 0),
              LRESULT(IPIWND_ALBUMFRAME));
    EXPECT_EQ(GetMenu(dialog) != nullptr, true);
    // The folder is chosen in the tree as the window paints for the first time.
    InvalidateRect(dialog, nullptr, TRUE);
    UpdateWindow(dialog);
    char text[512] = {};
    GetWindowTextA(dialog, text, sizeof text);
    title = text;
    // The filter combo sets the control's filter.
    SendMessageA(data->filterCombo, CB_SETCURSEL, 4, 0);
    SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(GALLERY_ID_FILTERCOMBO, CBN_SELENDOK),
                 reinterpret_cast<LPARAM>(data->filterCombo));
    // (While the control reads the folder the filter is posted to it.)
    pftest::PumpMessagesUntil([&] { return SendMessageA(control, OVM_GETFILTER, 0, 0) == 4; });
    filter = std::to_string(SendMessageA(control, OVM_GETFILTER, 0, 0));
  };
  PfSetModalHook(Inside, nullptr);
  std::string line = "\"" + pictures + "\"";
  HWND hidden = gallery::StartUp(GetModuleHandleA(nullptr), nullptr, line.data(), SW_SHOW);
  ASSERT_NE(hidden, nullptr);
  bool ended = false;
  EXPECT_TRUE(pftest::PumpMessagesUntil([&] { return !IsWindow(hidden); }));
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) ended = ended || msg.message == WM_QUIT;
  EXPECT_TRUE(ended);
  PfSetModalHook(nullptr, nullptr);
  EXPECT_EQ(title, std::string("Pictavoｴｸｽﾌﾟﾛｰﾗ : [") + pictures + "]");
  EXPECT_EQ(filter, "4");
  EXPECT_FALSE(IsWindow(control));
  EXPECT_EQ(gallery::State().record, nullptr);
  // The ini file in the install folder keeps the folder, the filter and the place.
  const std::string ini = install + "\\foldergallery.INI";
  EXPECT_EQ(Ini(ini, "OVCTLENV", "BrowseFolder"), pictures);
  EXPECT_EQ(Ini(ini, "OVCTLENV", "InstallPath"), install + "\\");
  // The control's environment: the help and album folders of the install folder, the design's
  // image folder for adding and saving items, the splash picture in SYS.
  EXPECT_EQ(Ini(ini, "OVCTLENV", "HelpPath"), install + "\\HELP\\");
  EXPECT_EQ(Ini(ini, "OVCTLENV", "OpenFileName"), install + "\\ALBUM\\");
  EXPECT_EQ(Ini(ini, "OVCTLENV", "SaveFilePath"), install + "\\ALBUM\\");
  EXPECT_FALSE(Ini(ini, "OVCTLENV", "AddItemPath").empty());
  EXPECT_EQ(Ini(ini, "OVCTLENV", "SaveItemPath"), Ini(ini, "OVCTLENV", "AddItemPath"));
  EXPECT_EQ(Ini(ini, "OVCTLENV", "Splash").rfind(install + "\\SYS\\", 0), 0u);
  EXPECT_EQ(Ini(ini, "GLOBALPARAMS", "Filter"), "4");
  EXPECT_EQ(Ini(ini, "OVBRSPOS", "TreeView.cx"), "200");
  for (const char* sub : {"SYS", "ALBUM", "PLUG"})
    EXPECT_NE(GetFileAttributesA((install + "\\" + sub).c_str()), INVALID_FILE_ATTRIBUTES) << sub;
  IPI_Exit();
}

// The first start (no folder on the command line, none in the fresh ini file) shows the user's
// pictures folder in the tree and the title.
TEST(GalleryProgram, TheFirstStartOpensThePicturesFolder) {
  TestHome t;
  ASSERT_EQ(mkdir((t.home + "/Pictures").c_str(), 0700), 0);
  char temp[MAX_PATH] = {};
  GetTempPathA(sizeof temp, temp);
  const std::string install =
      std::string(temp) + "galleryfirst" + std::to_string(GetCurrentProcessId());
  ASSERT_TRUE(CreateDirectoryA(install.c_str(), nullptr));
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE,
                            "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\albumapp.EXE",
                            0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  RegSetValueExA(key, "Path", 0, REG_SZ, reinterpret_cast<const BYTE*>(install.c_str()),
                 DWORD(install.size() + 1));
  RegCloseKey(key);
  std::string title, folder, selected;
  g_inside = [&](HWND dialog) {
    FolderGalleryData* data = gallery::State().record;
    ASSERT_NE(data, nullptr);
    InvalidateRect(dialog, nullptr, TRUE);
    UpdateWindow(dialog);  // the first paint chooses the folder in the tree
    char text[512] = {};
    GetWindowTextA(dialog, text, sizeof text);
    title = text;
    folder = data->folder;
    HWND tree = data->tree;
    TVITEMA item{};
    char name[MAX_PATH] = {};
    item.mask = TVIF_TEXT;
    item.hItem = reinterpret_cast<HTREEITEM>(SendMessageA(tree, TVM_GETNEXTITEM, TVGN_CARET, 0));
    item.pszText = name;
    item.cchTextMax = sizeof name;
    if (item.hItem && SendMessageA(tree, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item)))
      selected = name;
  };
  PfSetModalHook(Inside, nullptr);
  char line[] = "";
  HWND hidden = gallery::StartUp(GetModuleHandleA(nullptr), nullptr, line, SW_SHOW);
  ASSERT_NE(hidden, nullptr);
  EXPECT_TRUE(pftest::PumpMessagesUntil([&] { return !IsWindow(hidden); }));
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
  }
  PfSetModalHook(nullptr, nullptr);
  EXPECT_EQ(LinuxOf(folder), t.home + "/Pictures") << folder;
  EXPECT_EQ(title, "Pictavoｴｸｽﾌﾟﾛｰﾗ : [" + folder + "]");
  EXPECT_EQ(selected, "Pictures");
  IPI_Exit();
}

}  // namespace

}  // namespace foldergallery_test
