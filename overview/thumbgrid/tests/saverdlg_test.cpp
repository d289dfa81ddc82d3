// The screen-saver dialog with a real preview program (tests/support/previewhost, copied to a
// folder whose name has a blank): the arguments it receives, its child window under the
// preview, the temporary ini read back by Python's configparser, the stop on deactivation, the
// installed copy compared with the program, and a Windows folder that refuses the copy.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "appcore.h"
#include "command_support.h"
#include "item_model.h"
#include "message_pump.h"
#include "platform/mci.h"
#include "python_oracle.h"
#include "saverdlg.h"

namespace saverdlg_test {  // one unity batch may hold several test files

namespace {

namespace fs = std::filesystem;

// The screen saver's name: string 1 of the running program.
const PF_STRING_ENTRY kProgramStrings[] = {{1, "Album Saver"}};
// The tests expect this name in the dialog titles, in the text of the message box and in the file
// name that Fixture::Installed builds, so a change here must be made there too.
PF_STRING_TABLE(kProgramStrings);

const HMODULE g_controls = LoadLibraryA("controlkit");

// Lets a test drive a modal dialog with a lambda. The command that opens the dialog is sent
// synchronously, so presses and readings made while it is open have to happen in here.
struct Hook {
  std::function<void(HWND, int)> answer;
  static void CALLBACK Call(HWND window, int kind, void* self) {
    static_cast<Hook*>(self)->answer(window, kind);
  }
  explicit Hook(std::function<void(HWND, int)> a) : answer(std::move(a)) {
    // The platform keeps the address of this object, so a Hook must stay where it was built and
    // outlive the dialogs it answers.
    PfSetModalHook(&Hook::Call, this);
  }
  // Clears the hook instead of putting an earlier one back, so two Hooks must not overlap.
  ~Hook() { PfSetModalHook(nullptr, nullptr); }
};

// Gives an empty string when the path cannot be converted.
std::string Unix(const std::string& path) {
  char unix[MAX_PATH];
  return PfToLinuxPath(path.c_str(), unix, sizeof unix) ? unix : "";
}

// A file that does not exist reads as an empty string. Calls relies on this while the preview
// program has not written its log yet.
std::string ReadAll(const std::string& unixPath) {
  std::ifstream in(unixPath, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Empty parts in the middle are kept, but a separator at the end adds none: "a,,b" gives three
// parts, "a," gives one and an empty line gives none.
std::vector<std::string> Split(const std::string& line, char separator) {
  std::vector<std::string> parts;
  std::stringstream in(line);
  for (std::string part; std::getline(in, part, separator);) parts.push_back(part);
  return parts;
}

// The host program copied to "<temp>\saver host\preview host", its log, two ini files and an
// album path; the control answers the program and the album path as a host would.
struct Fixture {
  // Prepares what the dialog will read before a test opens it: the program to copy, the log path
  // in the environment, both ini files and the two host answers.
  Fixture()
      : model(3, 10, true, IMGTYPE_JPEG, WS_OVERLAPPEDWINDOW | WS_VISIBLE), rec(model.window()) {
    char temp[MAX_PATH], self[MAX_PATH];
    GetTempPathA(sizeof temp, temp);
    folder = std::string(temp) + "saver host";
    CreateDirectoryA(folder.c_str(), nullptr);
    GetModuleFileNameA(nullptr, self, sizeof self);
    *strrchr(self, '\\') = 0;
    program = folder + "\\preview host";
    // The host program is expected beside the test executable. FALSE lets the copy replace one
    // left by an earlier run.
    EXPECT_TRUE(CopyFileA((std::string(self) + "\\previewhost").c_str(), program.c_str(), FALSE));
    log = Unix(folder) + "/calls.log";
    // The preview program inherits the environment, so the log path must be set before the dialog
    // starts it.
    setenv("PREVIEWHOST_LOG", log.c_str(), 1);
    unsetenv("PREVIEWHOST_MODE");
    appIni = folder + "\\app.ini";
    ownIni = folder + "\\own.ini";
    // The ini file name is shared by the whole process; it is remembered here for the destructor
    // to put back.
    if (LPCSTR old = IPI_GetIniFile()) savedIni = old;
    IPI_SetIniFile(appIni.c_str());
    // Each entry ends with its own NUL, and the literal's closing NUL adds the second one that
    // marks the end of the section.
    WritePrivateProfileSectionA("OVCTLSLIDESHOW", "ShowTime=3000\0SoundType=0\0", appIni.c_str());
    kqSendMsg(window(), OVM_SETINIFILE, 1, reinterpret_cast<LPARAM>(ownIni.c_str()));
    album = folder + "\\holiday album.ial";
    rec.Handle(OVM_GETAPPMODULEPATH, [this](WPARAM, LPARAM l) {
      // A null buffer asks for the length alone.
      if (l) strcpy(reinterpret_cast<LPSTR>(l), program.c_str());
      return static_cast<LRESULT>(program.size());
    });
    rec.Handle(OVM_GETALBUMPATH, [this](WPARAM, LPARAM l) {
      if (l) strcpy(reinterpret_cast<LPSTR>(l), album.c_str());
      // This length counts the terminating NUL; the answer for the program path above does not.
      return static_cast<LRESULT>(album.size() + 1);
    });
    PfSetTestCdDrive(PF_CD_NONE, 0, nullptr);
    // Returns the scale in force before, which the destructor sets again.
    scale = PfSetTimeScale(10);
  }
  // Undoes the process-wide settings and removes the files, including the copy a test may have
  // left in the Windows folder. The body runs before the members are destroyed, so the control's
  // window still exists here.
  ~Fixture() {
    PfSetTimeScale(scale);
    PfSetTestCdDrive(PF_CD_KERNEL, 0, nullptr);
    IPI_SetIniFile(savedIni.c_str());
    unsetenv("PREVIEWHOST_LOG");
    fs::remove_all(Unix(folder));
    DeleteFileA(Installed().c_str());
  }
  HWND window() const { return model.window(); }
  static std::string Installed() {
    char windows[MAX_PATH];
    GetWindowsDirectoryA(windows, sizeof windows);
    return std::string(windows) + "\\Album Saver.SCR";
  }
  // One entry per start of the preview program, split at tabs: its own path, "/kq", the preview
  // window's handle in decimal and the temporary ini. The log is read afresh on each call, so a
  // test can poll it for a new start.
  std::vector<std::vector<std::string>> Calls() const {
    std::vector<std::vector<std::string>> calls;
    for (const std::string& line : Split(ReadAll(log), '\n')) calls.push_back(Split(line, '\t'));
    return calls;
  }
  // A missing key or file gives "-", which the tests use to show that nothing was saved.
  std::string Key(const std::string& ini, LPCSTR section, LPCSTR key) const {
    char value[MAX_PATH] = {};
    GetPrivateProfileStringA(section, key, "-", value, sizeof value, ini.c_str());
    return value;
  }
  // Must stay declared before rec, whose constructor takes this model's window.
  ovtest::ItemModel model;
  cmdtest::Recorder rec;
  std::string folder, program, log, appIni, ownIni, album, savedIni;
  DWORD scale = 1;
};

// The id 300 occurs twice: on a child of the dialog and on the preview window inside that child.
HWND PreviewOf(HWND dialog) { return GetDlgItem(GetDlgItem(dialog, 300), 300); }
// Null until the preview program, a separate process, has made its window, so callers pump
// messages until it appears or goes.
HWND ChildOf(HWND dialog) { return GetWindow(PreviewOf(dialog), GW_CHILD); }
constexpr int kAlbumEditId = 256;
// The hook also sees message and error boxes; the preview check box, 301, tells the saver's dialog
// from them.
bool IsSaver(HWND window) { return GetDlgItem(window, 301) != nullptr; }

// The temporary ini's keys as configparser reads them.
std::string IniKeys(const std::string& unixPath, const std::string& keys) {
  std::vector<std::optional<std::string>> answers;
  // Each key is written "section.key" and a missing one gives "-". Setting optionxform to str
  // stops configparser from lowering the key names, so their case is checked as well.
  const std::string code =
      "import configparser\n"
      "def answer(data):\n"
      "  path, keys = data.decode().split('|')\n"
      "  p = configparser.ConfigParser()\n"
      "  p.optionxform = str\n"
      "  p.read(path, encoding='cp932')\n"
      "  return ' '.join(p.get(*k.split('.'), fallback='-') for k in keys.split()).encode()\n";
  // The text returned here matches no expected value, so a test without Python fails with a
  // readable reason.
  if (!suitetest::PythonTable(code, {unixPath + "|" + keys}, &answers) || !answers[0])
    return "python3 missing";
  return *answers[0];
}

TEST(ScreenSaverFiles, NamesAndQuoting) {
  // The name is the last path component with its extension replaced: the dot in "C:\a.b\x" belongs
  // to a folder and does not count. In CP932 the second byte of 表 is 0x5C, the backslash, so a
  // search byte by byte would split that name.
  const std::pair<const char*, const char*> names[] = {
      {"C:\\prog\\albumapp", "albumapp.SCR"},
      {"C:\\prog\\ALBUM.EXE", "ALBUM.SCR"},
      {"C:\\a.b\\x", "x.SCR"},
      {"abc", "abc.SCR"},
      {"C:\\d\\表.exe", "表.SCR"},
      {"C:\\d\\ポ", "ポ.SCR"},
      {"C:\\my dir\\preview host", "preview host.SCR"}};
  for (const auto& [program, saver] : names) EXPECT_EQ(ScreenSaverFileName(program), saver);
  EXPECT_EQ(QuoteCommandArgument("C:\\a b\\c"), "\"C:\\a b\\c\"");
  // A backslash before the closing quote is doubled, or it would escape that quote.
  EXPECT_EQ(QuoteCommandArgument("C:\\a b\\"), "\"C:\\a b\\\\\"");
  EXPECT_EQ(QuoteCommandArgument("x\"y"), "\"x\\\"y\"");
}

TEST(ScreenSaverFiles, TemporaryIniTakesTheNextFreeNumberAndLeavesNoTmp) {
  char temp[MAX_PATH];
  GetTempPathA(sizeof temp, temp);
  const std::string folder = std::string(temp) + "ini clash";
  CreateDirectoryA(folder.c_str(), nullptr);
  const fs::path unix = Unix(folder);
  // Every number's .INI exists but one: whatever number the platform offers, that one is taken.
  // The names are links to a few empty files (ext4 gives a file at most 65,000 names): the
  // 65,534 names are made and removed in a third of the time that as many files of their own
  // take.
  fs::path seed;
  for (unsigned n = 1; n <= 0xFFFF; ++n) {
    if (n == 0x2345) continue;
    // A new seed is made at 1, 30001 and 60001, so each file carries at most 30,000 links and its
    // own name, well below the limit.
    if (n % 30000 == 1) {
      seed = unix / ("seed" + std::to_string(n));
      std::ofstream{seed};
    }
    char name[16];
    // Upper-case hexadecimal without leading zeros: 10 gives THVA.INI and 65535 gives THVFFFF.INI.
    snprintf(name, sizeof name, "THV%X.INI", n);
    std::error_code error;
    fs::create_hard_link(seed, unix / name, error);
    ASSERT_FALSE(error) << name << ": " << error.message();
  }
  char ini[264] = {};
  ASSERT_TRUE(MakeScreenSaverIni(folder.c_str(), ini));
  // With a single number free, the result is known exactly, whatever number the search starts
  // from.
  EXPECT_EQ(fs::path(Unix(ini)).filename(), "THV2345.INI");
  EXPECT_EQ(fs::file_size(Unix(ini)), 0u);
  size_t tmp = 0;
  for (const auto& entry : fs::directory_iterator(unix)) tmp += entry.path().extension() == ".tmp";
  EXPECT_EQ(tmp, 0u);
  fs::remove_all(unix);
}

TEST(ScreenSaverDialog, PreviewRunsAsAChildAndStopsBehindAnotherWindow) {
  Fixture f;
  HWND other = CreateWindowExA(0, "Static", "", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 100, 100,
                               nullptr, nullptr, nullptr, nullptr);
  std::string preview, tempIni, title;
  bool childGone = false, restarted = false;
  // Runs while the dialog is open and must end by pressing Cancel, or the command below would not
  // return. What it sees goes into locals that are checked afterwards.
  Hook hook([&](HWND dialog, int) {
    if (!IsSaver(dialog)) return;
    char text[128] = {};
    GetWindowTextA(dialog, text, sizeof text);
    title = text;
    EXPECT_TRUE(pftest::PumpMessagesUntil([&] { return ChildOf(dialog) != nullptr; }));
    preview = std::to_string(reinterpret_cast<UINT_PTR>(PreviewOf(dialog)));
    const auto calls = f.Calls();
    // The ini has to be read now, since it is deleted when the dialog closes.
    if (calls.size() == 1 && calls[0].size() == 4) {
      tempIni = calls[0][3];
      EXPECT_EQ(IniKeys(Unix(tempIni),
                        "OVCTLSCR.ScreenSaverFile OVCTLSLIDESHOW.SlideCtl OVCTLSLIDESHOW.ShowTime"),
                f.album + " 3 3000");
    }
    // Another window in front: the preview ends.
    SetActiveWindow(other);
    childGone = pftest::PumpMessagesUntil([&] { return ChildOf(dialog) == nullptr; });
    // Coming back to the front starts the preview again, which gives the second line in the log.
    SetActiveWindow(dialog);
    restarted = pftest::PumpMessagesUntil([&] { return ChildOf(dialog) != nullptr; });
    SendDlgItemMessageA(dialog, 301, BM_CLICK, 0, 0);  // preview off
    EXPECT_TRUE(pftest::PumpMessagesUntil([&] { return ChildOf(dialog) == nullptr; }));
    SendDlgItemMessageA(dialog, IDCANCEL, BM_CLICK, 0, 0);
  });
  kqSendMsg(f.window(), WM_COMMAND, IDM_SCREENSAVER, 0);
  DestroyWindow(other);
  EXPECT_EQ(title, "ｽｸﾘｰﾝｾｰﾊﾞｰ(Album Saver)の作成");
  const auto calls = f.Calls();
  // Stops the test here if a start is missing, because the lines below index both calls.
  ASSERT_GE(calls.size(), 2u);
  char temp[MAX_PATH];
  GetTempPathA(sizeof temp, temp);
  // Paths compare by the files they name (a folder may be reached through two drives).
  ASSERT_EQ(calls[0].size(), 4u);
  EXPECT_EQ(Unix(calls[0][0]), Unix(std::string(temp) + "preview host.SCR"));
  EXPECT_EQ(calls[0][1], "/kq");
  EXPECT_EQ(calls[0][2], preview);
  EXPECT_EQ(calls[0][3], tempIni);
  // The restart passes the same arguments, so the same temporary ini serves both runs.
  EXPECT_EQ(calls[1], calls[0]);
  EXPECT_TRUE(childGone);
  EXPECT_TRUE(restarted);
  // Cancel keeps "preview off"; the temporary ini, its .tmp and the temporary copy are gone.
  EXPECT_EQ(f.Key(f.appIni, "OVCTLSCR", "ScreenSaverPrvOn"), "0");
  EXPECT_FALSE(fs::exists(Unix(tempIni)));
  EXPECT_FALSE(fs::exists(Unix(tempIni.substr(0, tempIni.size() - 4) + ".tmp")));
  EXPECT_FALSE(fs::exists(Unix(std::string(temp) + "preview host.SCR")));
  EXPECT_EQ(f.Key(f.ownIni, "OVCTLSCR", "ScreenSaverFile"), "-");  // nothing saved
}

TEST(ScreenSaverDialog, CreationCopiesTheProgramThenAnnouncesItAndSaves) {
  Fixture f;
  // With the preview off no host program starts, so the log stays empty.
  WritePrivateProfileStringA("OVCTLSCR", "ScreenSaverPrvOn", "0", f.appIni.c_str());
  // Written to the application's ini alone; finding it in the own ini later shows that creation
  // carries it over.
  WritePrivateProfileStringA("OVCTLENV", "SoundPgm", "C:\\snd\\player", f.appIni.c_str());
  std::vector<std::string> boxes;
  Hook hook([&](HWND dialog, int kind) {
    if (kind == PF_MODAL_MESSAGEBOX) {
      char text[512] = {};
      GetDlgItemTextA(dialog, 0xFFFF, text, sizeof text);
      boxes.push_back(text);
      SendDlgItemMessageA(dialog, IDOK, BM_CLICK, 0, 0);
      return;
    }
    EXPECT_FALSE(IsDlgButtonChecked(dialog, 301));
    SendDlgItemMessageA(dialog, IDOK, BM_CLICK, 0, 0);
  });
  kqSendMsg(f.window(), WM_COMMAND, IDM_SCREENSAVER, 0);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0],
            "ｽｸﾘｰﾝｾｰﾊﾞｰを登録するには、ｺﾝﾄﾛｰﾙﾊﾟﾈﾙの画面のﾌﾟﾛﾊﾟﾃｨで\n\"Album Saver\"をｽｸﾘｰﾝｾｰﾊﾞｰ"
            "として選択して下さい。");
  // cmp exits with 0 when both files are equal byte for byte; the quotes keep the blanks in the
  // paths together.
  EXPECT_EQ(
      system(("cmp -s '" + Unix(f.program) + "' '" + Unix(Fixture::Installed()) + "'").c_str()), 0);
  EXPECT_EQ(f.Key(f.ownIni, "OVCTLSCR", "ScreenSaverFile"), f.album);
  EXPECT_EQ(f.Key(f.ownIni, "OVCTLENV", "SoundPgm"), "C:\\snd\\player");
  EXPECT_EQ(f.Key(f.ownIni, "OVCTLSLIDESHOW", "SlideCtl"), "3");
  EXPECT_TRUE(f.Calls().empty() || f.Calls()[0].empty());  // no preview was started
}

TEST(ScreenSaverDialog, ReadOnlyWindowsFolderGivesTheErrorAndNoSettings) {
  Fixture f;
  WritePrivateProfileStringA("OVCTLSCR", "ScreenSaverPrvOn", "0", f.appIni.c_str());
  char windows[MAX_PATH];
  GetWindowsDirectoryA(windows, sizeof windows);
  CreateDirectoryA(windows, nullptr);
  // A folder in the screen saver's place makes the copy fail for root too, who may write into
  // a read-only folder.
  CreateDirectoryA(Fixture::Installed().c_str(), nullptr);
  const std::string unixWindows = Unix(windows);
  const auto mode = fs::status(unixWindows).permissions();
  // Replaces the whole mode, so the owner loses the right to write; the old mode is kept for the
  // restore below.
  fs::permissions(unixWindows, fs::perms::owner_read | fs::perms::owner_exec);
  int errors = 0, announcements = 0;
  bool stayed = false;
  Hook hook([&](HWND dialog, int kind) {
    if (kind == PF_MODAL_MESSAGEBOX) {
      ++announcements;
      SendDlgItemMessageA(dialog, IDOK, BM_CLICK, 0, 0);
      return;
    }
    // Neither a message box nor the saver's dialog, so this is the error. It opens while the OK
    // press below is still being handled, and the hook is entered a second time for it.
    if (!IsSaver(dialog)) {
      ++errors;
      SendDlgItemMessageA(dialog, IDOK, BM_CLICK, 0, 0);
      return;
    }
    SendDlgItemMessageA(dialog, IDOK, BM_CLICK, 0, 0);
    // The OK press has returned and the error is already closed, so a visible dialog means that
    // the failed copy did not end it.
    stayed = IsWindowVisible(dialog);
    SendDlgItemMessageA(dialog, IDCANCEL, BM_CLICK, 0, 0);
  });
  kqSendMsg(f.window(), WM_COMMAND, IDM_SCREENSAVER, 0);
  // Must come before the removal, which needs write permission in the Windows folder.
  fs::permissions(unixWindows, mode);
  RemoveDirectoryA(Fixture::Installed().c_str());
  EXPECT_EQ(errors, 1);
  EXPECT_EQ(announcements, 0);
  EXPECT_TRUE(stayed);
  EXPECT_EQ(f.Key(f.ownIni, "OVCTLSCR", "ScreenSaverFile"), "-");
  EXPECT_EQ(f.Key(f.ownIni, "OVCTLSLIDESHOW", "SlideCtl"), "-");
}

// The pattern "hos[t]" in the last check matches "host" but not its own text, so pgrep does not
// find the shell that runs it.
TEST(ScreenSaverDialog, HostThatNeverMakesItsChildIsTerminatedAtTheNextRefresh) {
  Fixture f;
  // Set after the Fixture, whose constructor clears the mode.
  setenv("PREVIEWHOST_MODE", "hang", 1);
  size_t started = 0;
  Hook hook([&](HWND dialog, int) {
    if (!IsSaver(dialog)) return;
    // This host makes no child window, so the wait watches the log instead of ChildOf.
    EXPECT_TRUE(
        pftest::PumpMessagesUntil([&] { return f.Calls().size() >= 1 && !f.Calls()[0].empty(); }));
    // A change restarts the preview: the hanging program is terminated and a new one started.
    SendDlgItemMessageA(dialog, kSlideFilterOn, BM_CLICK, 0, 0);
    EXPECT_TRUE(pftest::PumpMessagesUntil([&] { return f.Calls().size() >= 2; }));
    started = f.Calls().size();
    SendDlgItemMessageA(dialog, IDCANCEL, BM_CLICK, 0, 0);
  });
  kqSendMsg(f.window(), WM_COMMAND, IDM_SCREENSAVER, 0);
  unsetenv("PREVIEWHOST_MODE");
  EXPECT_GE(started, 2u);
  // No host is left running: every recorded program ended (terminated and reaped).
  EXPECT_TRUE(pftest::PumpMessagesUntil(
      [] { return system("pgrep -f 'preview hos[t].SCR' >/dev/null") != 0; }));
}

TEST(ScreenSaverDialog, SettingsFormSavesToTheOwnIniOnly) {
  Fixture f;
  // With this style bit the same command opens the settings form, which reads and writes the
  // control's own ini.
  SetWindowLongA(f.window(), GWL_STYLE, GetWindowLongA(f.window(), GWL_STYLE) | 0x1000);
  WritePrivateProfileStringA("OVCTLSCR", "ScreenSaverFile", "C:\\albums\\own.ial",
                             f.ownIni.c_str());
  WritePrivateProfileStringA("OVCTLSCR", "ScreenSaverPrvOn", "0", f.ownIni.c_str());
  WritePrivateProfileSectionA("OVCTLSLIDESHOW", "ShowTime=5000\0SoundType=0\0", f.ownIni.c_str());
  // Kept as raw bytes, so the comparison at the end notices even a rewrite that leaves the values
  // alike.
  const std::string appBefore = ReadAll(Unix(f.appIni));
  std::string title, album;
  int time = 0;
  Hook hook([&](HWND dialog, int) {
    char text[128] = {};
    GetWindowTextA(dialog, text, sizeof text);
    title = text;
    GetDlgItemTextA(dialog, kAlbumEditId, text, sizeof text);
    album = text;
    HWND bar = GetDlgItem(dialog, kSlideTimeBar);
    // One step of the bar is 100 in ShowTime: 5000 shows as 50, and position 70 is saved as 7000.
    time = static_cast<int>(SendMessageA(bar, TBM_GETPOS, 0, 0));
    SendMessageA(bar, TBM_SETPOS, TRUE, 70);
    // TBM_SETPOS does not notify the parent, so the end of a drag is sent by hand.
    SendMessageA(dialog, WM_HSCROLL, TB_ENDTRACK, reinterpret_cast<LPARAM>(bar));
    SendDlgItemMessageA(dialog, IDOK, BM_CLICK, 0, 0);
  });
  kqSendMsg(f.window(), WM_COMMAND, IDM_SCREENSAVER, 0);
  MSG quit;
  // Taking the message out also keeps it from ending the message loop of a later test.
  EXPECT_TRUE(PeekMessageA(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));  // the saver's loop ends
  EXPECT_EQ(title, "Album Saverの設定");
  EXPECT_EQ(album, "C:\\albums\\own.ial");
  EXPECT_EQ(time, 50);
  EXPECT_EQ(f.Key(f.ownIni, "OVCTLSLIDESHOW", "ShowTime"), "7000");
  EXPECT_EQ(f.Key(f.ownIni, "OVCTLSLIDESHOW", "SlideCtl"), "3");
  EXPECT_EQ(f.Key(f.ownIni, "OVCTLSCR", "ScreenSaverPrvOn"), "0");
  EXPECT_EQ(ReadAll(Unix(f.appIni)), appBefore);
}

}  // namespace

}  // namespace saverdlg_test
