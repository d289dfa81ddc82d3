// The configuration messages and the slide-show settings in their ini section, read back by
// Python's configparser.
#include <gtest/gtest.h>

#include <string.h>

#include <optional>
#include <string>
#include <vector>

#include "appcore.h"
#include "item_model.h"
#include "python_oracle.h"

namespace config_test {  // one unity batch may hold several test files

namespace {

using ovtest::ItemModel;
// Drives the control's configuration messages against a temporary ini file and checks both the
// loaded record and the bytes left on disk. Each test builds a Fixture, which holds the control,
// the ini path and one SlideShowSettings record. Write plants keys, Load turns them into the
// record, and Bytes returns the raw file for comparison. The ini path has to be set before a load
// or save, and a loaded record holds lists and GDI objects until OVM_FREESLIDESHOW.
LPARAM Ptr(const void* p) { return reinterpret_cast<LPARAM>(p); }

// A control with an ini file of its own (the messages' wParam 1).
struct Fixture {
  // Declared before w, which is initialised from it. It is also destroyed after the destructor
  // body has run, so the free message there still reaches a live window.
  ItemModel model{1};
  HWND w = model.window();
  char ini[MAX_PATH] = {};
  // Zeroed because Load frees the record before filling it, the first time included.
  SlideShowSettings s{};
  Fixture() {
    char folder[MAX_PATH];
    GetTempPathA(sizeof folder, folder);
    // A unique number of 0 makes the call create the file, so a test starts with an existing,
    // empty ini.
    GetTempFileNameA(folder, "OVS", 0, ini);
    EXPECT_EQ(kqSendMsg(w, OVM_SETINIFILE, 1, Ptr(ini)), 1);
    // Loads and saves refuse a record whose size differs, so this has to precede the first Load.
    s.size = SLIDESHOWSETTINGS_SIZE;
  }
  ~Fixture() {
    kqSendMsg(w, OVM_FREESLIDESHOW, 0, Ptr(&s));
    DeleteFileA(ini);
  }
  void Write(LPCSTR key, LPCSTR value) {
    WritePrivateProfileStringA("OVCTLSLIDESHOW", key, value, ini);
  }
  // The low word of flags picks the ini file; a high word of 1 asks for the settings-only form.
  // Freeing first lets a test load repeatedly without leaking the previous lists and GDI objects.
  // It relies on the free leaving the size field intact.
  LRESULT Load(WPARAM flags = 1) {
    kqSendMsg(w, OVM_FREESLIDESHOW, 0, Ptr(&s));
    return kqSendMsg(w, OVM_LOADSLIDESHOW, flags, Ptr(&s));
  }
  // Reads the file without the profile functions, so that the bytes are judged independently of
  // the code that wrote them. A file that cannot be opened gives an empty string.
  std::string Bytes() const {
    std::string bytes;
    HANDLE f = CreateFileA(ini, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    char buffer[4096];
    DWORD n = 0;
    // A successful read of 0 bytes marks the end: a 5000-byte file appends 4096, then 904, then
    // stops.
    while (f != INVALID_HANDLE_VALUE && ReadFile(f, buffer, sizeof buffer, &n, nullptr) && n)
      bytes.append(buffer, n);
    if (f != INVALID_HANDLE_VALUE) CloseHandle(f);
    return bytes;
  }
};

// An ini that cannot be written (its folder does not exist): the settings messages that write
// answer 0 with the reason, and nothing is made.
TEST(OverviewConfig, SettingsThatCannotBeWrittenAnswerFailure) {
  Fixture f;
  char folder[MAX_PATH];
  GetTempPathA(sizeof folder, folder);
  const std::string missing = std::string(folder) + "OVS-missing";
  const std::string ini = missing + "\\slide.ini";
  // The path is accepted although its folder is missing; the failure appears only when a message
  // has to write.
  ASSERT_EQ(kqSendMsg(f.w, OVM_SETINIFILE, 1, Ptr(ini.c_str())), 1);
  char first[261] = "a.wav";
  LPSTR files[1] = {first};
  SlideShowSettings s{};
  s.size = SLIDESHOWSETTINGS_SIZE;
  s.showTime = 4000;
  s.soundFileCount = 1, s.soundFiles = files;
  EXPECT_EQ(kqSendMsg(f.w, OVM_SAVESLIDESHOW, 1, Ptr(&s)), 0);
  // Read directly after the save, before another call can replace the thread's last error.
  EXPECT_EQ(GetLastError(), DWORD(ERROR_PATH_NOT_FOUND));
  EXPECT_EQ(kqSendMsg(f.w, OVM_SETSOUNDPROGRAM, 1, Ptr("C:\\play.exe")), 0);
  EXPECT_EQ(GetFileAttributesA(missing.c_str()), INVALID_FILE_ATTRIBUTES);
  // The string ini is destroyed before the fixture, so the control goes back to the fixture's own
  // path first.
  ASSERT_EQ(kqSendMsg(f.w, OVM_SETINIFILE, 1, Ptr(f.ini)), 1);
}

TEST(OverviewConfig, AMissingSectionLoadsTheDefaults) {
  Fixture f;
  ASSERT_EQ(f.Load(), 1);
  const SlideShowSettings& s = f.s;
  EXPECT_EQ(s.size, 168u);
  EXPECT_EQ(s.slideCtl, 1);
  EXPECT_EQ(s.showTime, 2500);
  EXPECT_EQ(s.showTimeFrom, 100);
  EXPECT_EQ(s.showTimeTo, 10000);
  EXPECT_EQ(s.itemFrom, -1);
  EXPECT_EQ(s.itemTo, -1);
  EXPECT_EQ(s.filterOn, 1);
  EXPECT_EQ(s.textType, -1);
  EXPECT_EQ(s.textColor, 0xFFFFFFu);
  EXPECT_EQ(s.textParam, 0x20009u);
  EXPECT_EQ(s.marginX + s.marginY, 20);
  EXPECT_EQ(s.marginTextX + s.marginTextY, 6);
  EXPECT_EQ(s.logFont.lfHeight, 24);
  EXPECT_EQ(s.logFont.lfWidth, 10);
  EXPECT_EQ(s.logFont.lfWeight, 100);
  EXPECT_EQ(s.logFont.lfCharSet, 128);
  EXPECT_EQ(s.logFont.lfOutPrecision, 8);
  EXPECT_STREQ(s.logFont.lfFaceName, "ＭＳ Ｐゴシック");
  // A full load also creates the drawing objects, which the fixture's destructor gives back
  // through OVM_FREESLIDESHOW.
  EXPECT_TRUE(s.font && s.pen && s.brush);
  EXPECT_EQ(s.trackCount + s.soundFileCount, 0);
}

TEST(OverviewConfig, SavedKeysAsConfigparserReadsThem) {
  Fixture f;
  // Neither of these two keys may survive the save below: saving replaces the section instead of
  // merging into it.
  f.Write("TextType", "0");
  f.Write("SoundFile7", "old.wav");
  ASSERT_EQ(f.Load(), 1);
  EXPECT_EQ(f.s.textType, 0);
  kqSendMsg(f.w, OVM_FREESLIDESHOW, 0, Ptr(&f.s));
  int tracks[3] = {4, 0, 11};
  // In cp932 the second byte of 表 is 0x5C, the same as a backslash, so this name catches path code
  // that works byte by byte.
  char first[261] = "C:\\音楽\\表.wav", second[261] = "b.mid";
  LPSTR files[2] = {first, second};
  // This record points at arrays on the stack, so unlike f.s it is never handed to
  // OVM_FREESLIDESHOW.
  SlideShowSettings s{};
  s.size = SLIDESHOWSETTINGS_SIZE;
  s.slideCtl = 3, s.showTime = 4000, s.showType = 0, s.soundType = 1, s.slideType = 0;
  s.trackCount = 3, s.tracks = tracks, s.soundFileCount = 2, s.soundFiles = files;
  s.filterOn = 0, s.showTimeTo = 9000, s.showTimeFrom = 200, s.itemFrom = -2, s.itemTo = 5;
  ASSERT_EQ(kqSendMsg(f.w, OVM_SAVESLIDESHOW, 1, Ptr(&s)), 1);
  std::vector<std::optional<std::string>> answers;
  if (!suitetest::PythonTable(R"(
import configparser
def answer(data):
  p = configparser.ConfigParser(strict=False, interpolation=None)
  p.optionxform = str
  p.read_string(data.decode('cp932'))
  return '\n'.join(k + '=' + v for k, v in p['OVCTLSLIDESHOW'].items()).encode('cp932')
)",
                              {f.Bytes()}, &answers))
    GTEST_SKIP() << "python3 not available";
  ASSERT_TRUE(answers[0].has_value());
  // The script keeps the file's key order and letter case, so this comparison pins both as well as
  // the values.
  EXPECT_EQ(*answers[0],
            "SlideCtl=3\nSlideType=0\nSoundType=1\nSoundFileCount=2\nAudioCDTrackCount=3\n"
            "AudioCDTrackNo0=4\nAudioCDTrackNo1=0\nAudioCDTrackNo2=11\nShowType=0\n"
            "ShowTime=4000\nShowTimeFrom=200\nShowTimeTo=9000\nItemFrom=-2\nItemTo=5\n"
            "FilterOn=0\nSoundFile0=C:\\音楽\\表.wav\nSoundFile1=b.mid");
  ASSERT_EQ(f.Load(), 1);  // the caption keys are gone: their defaults come back
  EXPECT_EQ(f.s.textType, -1);
  ASSERT_EQ(f.s.trackCount, 3);
  EXPECT_EQ(f.s.tracks[2], 11);
  ASSERT_EQ(f.s.soundFileCount, 2);
  EXPECT_STREQ(f.s.soundFiles[0], first);
  EXPECT_EQ(f.s.itemFrom, -2);
  // The settings-only form reads the counts and leaves the lists and GDI objects alone.
  ASSERT_EQ(f.Load(MAKEWPARAM(1, 1)), 1);
  // The count stays 3 while the list is null, so after this form a count alone does not allow
  // indexing the list.
  EXPECT_EQ(f.s.trackCount, 3);
  EXPECT_EQ(f.s.tracks, nullptr);
  EXPECT_EQ(f.s.soundFiles, nullptr);
  EXPECT_EQ(f.s.font, nullptr);
}

TEST(OverviewConfig, PresentationsNeverWaitForTheSound) {
  Fixture f;
  struct {
    const char *slideType, *slideCtl;
    int loaded;
  } cases[] = {{"1", "0", 1}, {"0", "0", 0}, {"1", "3", 3}};
  // A stored SlideCtl of 0 is raised to 1 when SlideType is 1, stays 0 when SlideType is 0, and a
  // stored 3 passes through unchanged.
  for (const auto& c : cases) {
    f.Write("SlideType", c.slideType);
    f.Write("SlideCtl", c.slideCtl);
    ASSERT_EQ(f.Load(), 1);
    EXPECT_EQ(f.s.slideCtl, c.loaded) << c.slideType << c.slideCtl;
  }
}

TEST(OverviewConfig, HandWrittenCountsAreBounded) {
  Fixture f;
  struct {
    const char *tracks, *files;
    int trackCount, fileCount;
  } cases[] = {{"2147483647", "2147483647", 99, 1000}, {"-5", "-5", 0, 0}, {"abc", "3", 0, 3}};
  // Counts are clamped to 0-99 tracks and 0-1000 files, and text that is no number counts as 0.
  // The last case still yields 3 files although no SoundFile keys exist. KeyNum in the ini is
  // ignored.
  for (const auto& c : cases) {
    f.Write("AudioCDTrackCount", c.tracks);
    f.Write("SoundFileCount", c.files);
    f.Write("KeyNum", "9");
    ASSERT_EQ(f.Load(), 1);
    EXPECT_EQ(f.s.trackCount, c.trackCount) << c.tracks;
    EXPECT_EQ(f.s.soundFileCount, c.fileCount) << c.files;
    EXPECT_EQ(f.s.keyNum, 0);
  }
  // Track positions outside 0-98 are dropped.
  f.Write("AudioCDTrackCount", "4");
  f.Write("AudioCDTrackNo0", "5");
  f.Write("AudioCDTrackNo1", "99");
  f.Write("AudioCDTrackNo2", "-1");
  f.Write("AudioCDTrackNo3", "98");
  // The survivors are packed: 5, 99, -1, 98 becomes 5, 98 with a count of 2, so a list index need
  // not match its key number.
  ASSERT_EQ(f.Load(), 1);
  ASSERT_EQ(f.s.trackCount, 2);
  EXPECT_EQ(f.s.tracks[0], 5);
  EXPECT_EQ(f.s.tracks[1], 98);
}

TEST(OverviewConfig, AScreenSaverPreviewShrinksTheCaption) {
  Fixture f;
  const int cx = GetSystemMetrics(SM_CXSCREEN), cy = GetSystemMetrics(SM_CYSCREEN);
  // A quarter of the screen in each direction gives a scale of 1/4.
  HWND preview = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, cx / 4, cy / 4, nullptr, nullptr,
                                 nullptr, nullptr);
  SetWindowLongA(f.w, GWL_STYLE, GetWindowLongA(f.w, GWL_STYLE) | 0x1000);
  EXPECT_EQ(kqSendMsg(f.w, OVM_SETPREVIEWPARENT, 0, Ptr(preview)), 1);
  ASSERT_EQ(f.Load(), 1);
  // The default height 24 becomes 6, and the width 10 becomes 2 because the fraction is cut off.
  // Small text margins drop to 0 the same way.
  EXPECT_EQ(f.s.logFont.lfHeight, 6);
  EXPECT_EQ(f.s.logFont.lfWidth, 2);
  EXPECT_EQ(f.s.marginX, 2);
  EXPECT_EQ(f.s.marginY, 2);
  EXPECT_EQ(f.s.marginTextX, 0);
  EXPECT_EQ(f.s.marginTextY, 0);
  EXPECT_EQ(f.s.penWidth, 1);
  // Detached before the window is destroyed, so the control does not keep a dead handle.
  kqSendMsg(f.w, OVM_SETPREVIEWPARENT, 0, 0);
  DestroyWindow(preview);
}

TEST(OverviewConfig, IniFilesSoundProgramAndSmallMessages) {
  Fixture f;
  // A null buffer asks only for the length, terminator included, so a caller can size its buffer
  // first.
  EXPECT_EQ(kqSendMsg(f.w, OVM_GETINIFILE, 1, 0), LRESULT(strlen(f.ini) + 1));
  char buffer[MAX_PATH] = {};
  EXPECT_EQ(kqSendMsg(f.w, OVM_GETINIFILE, 1, Ptr(buffer)), LRESULT(strlen(f.ini) + 1));
  EXPECT_STREQ(buffer, f.ini);
  EXPECT_EQ(kqSendMsg(f.w, OVM_SETSOUNDPROGRAM, 1, Ptr("C:\\play.exe")), 1);
  // Eleven characters plus the terminator.
  EXPECT_EQ(kqSendMsg(f.w, OVM_GETSOUNDPROGRAM, 1, Ptr(buffer)), 12);
  EXPECT_STREQ(buffer, "C:\\play.exe");
  EXPECT_EQ(kqSendMsg(f.w, OVM_SETSOUNDPROGRAM, 1, 0), 1);
  EXPECT_EQ(kqSendMsg(f.w, OVM_GETSOUNDPROGRAM, 1, Ptr(buffer)), 0);
  // The key remains with an empty value; a deleted key would have returned the default "absent",
  // with length 6.
  EXPECT_EQ(GetPrivateProfileStringA("OVCTLENV", "SoundPgm", "absent", buffer, 32, f.ini), 0u);
  // Records of another size and a null record are refused; freeing twice is harmless.
  SlideShowSettings other{};
  other.size = 164;
  EXPECT_EQ(kqSendMsg(f.w, OVM_LOADSLIDESHOW, 1, Ptr(&other)), 0);
  EXPECT_EQ(kqSendMsg(f.w, OVM_SAVESLIDESHOW, 1, 0), 0);
  EXPECT_EQ(kqSendMsg(f.w, OVM_FREESLIDESHOW, 0, Ptr(&f.s)), 1);
  EXPECT_EQ(kqSendMsg(f.w, OVM_FREESLIDESHOW, 0, Ptr(&f.s)), 1);
  EXPECT_EQ(kqSendMsg(f.w, OVM_SETRESOURCEINSTANCE, 0, 0), 0);
  EXPECT_EQ(kqSendMsg(f.w, OVM_SETSLIDESHOWFLAGS, 1, 0), 1);
  EXPECT_EQ(f.model.control()->slideShowFlags, 1);
  f.model.control()->appInstance = nullptr;
  EXPECT_EQ(kqSendMsg(f.w, OVM_GETAPPMODULEPATH, 0, Ptr(buffer)), 0);
  // The application instance reaches beyond this control, so it is saved here and put back for
  // later tests.
  const HINSTANCE saved = IPI_GetAppInstance();
  EXPECT_EQ(kqSendMsg(f.w, OVM_SETAPPINSTANCE, 0, Ptr(GetModuleHandleA(nullptr))), 1);
  EXPECT_EQ(kqSendMsg(f.w, OVM_GETAPPINSTANCE, 0, 0), Ptr(GetModuleHandleA(nullptr)));
  const LRESULT length = kqSendMsg(f.w, OVM_GETAPPMODULEPATH, 0, Ptr(buffer));
  EXPECT_GT(length, 0);
  EXPECT_EQ(length, LRESULT(strlen(buffer)));  // without the terminator
  IPI_SetAppInstance(saved);
  f.model.control()->appInstance = nullptr;
  // Without its ini file the control's messages do nothing.
  EXPECT_EQ(kqSendMsg(f.w, OVM_SETINIFILE, 1, 0), 1);
  EXPECT_EQ(kqSendMsg(f.w, OVM_GETINIFILE, 1, 0), 0);
  EXPECT_EQ(kqSendMsg(f.w, OVM_LOADSLIDESHOW, 1, Ptr(&f.s)), 0);
}

}  // namespace

}  // namespace config_test
