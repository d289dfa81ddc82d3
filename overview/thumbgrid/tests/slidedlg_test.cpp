// The slide-show settings dialog through its command on the platform's test CD drive: the
// track rows and their selection, the CD message, the end conditions and the saved section
// read back by Python's configparser.
#include <gtest/gtest.h>
#include <stdio.h>

#include <functional>
#include <string>
#include <vector>

#include "appcore.h"
#include "basekit.h"
#include "platform/commdlg.h"
#include "item_model.h"
#include "message_pump.h"
#include "platform/mci.h"
#include "python_oracle.h"
#include "slidedlg.h"

namespace slidedlg_test {  // one unity batch may hold several test files

namespace {

// A modal command does not return until its dialog closes, so a test hands over its clicks and
// checks as a callback that runs while the window is open. The hook is registered with this
// object's address, so the object must stay in place until its destructor clears the registration.
// Clearing sets null and brings back no earlier hook, so two Hooks must not overlap.
struct Hook {
  std::function<void(HWND)> answer;
  // Static because the platform takes a plain function pointer; the object comes back through the
  // last argument.
  static void CALLBACK Call(HWND window, int, void* self) {
    static_cast<Hook*>(self)->answer(window);
  }
  explicit Hook(std::function<void(HWND)> a) : answer(std::move(a)) {
    PfSetModalHook(&Hook::Call, this);
  }
  ~Hook() { PfSetModalHook(nullptr, nullptr); }
};

const HMODULE g_controls = LoadLibraryA("controlkit");

// A process ini of the test's own with the given slide-show section, restored at the end.
struct ProcessIni {
  // The section is a run of key=value strings, each closed by a null, with one more null at the
  // end. The tests' literals write the null after the last pair themselves, and the compiler's own
  // terminator supplies the closing one. The old path is copied into a string before the setter
  // runs, so restoring it does not depend on the returned pointer staying valid.
  explicit ProcessIni(const char* section) {
    char folder[MAX_PATH];
    GetTempPathA(sizeof folder, folder);
    // With 0 as its number the call picks an unused name and creates the file, so each instance
    // has an ini of its own.
    GetTempFileNameA(folder, "OVS", 0, path);
    if (LPCSTR old = IPI_GetIniFile()) saved = old;
    IPI_SetIniFile(path);
    WritePrivateProfileSectionA("OVCTLSLIDESHOW", section, path);
  }
  ~ProcessIni() {
    IPI_SetIniFile(saved.c_str());
    DeleteFileA(path);
  }
  // Python opens the file through the host's file system, so it needs the translated path.
  std::string Unix() const {
    char unix[MAX_PATH];
    return PfToLinuxPath(path, unix, sizeof unix) ? unix : "";
  }
  char path[MAX_PATH];
  std::string saved;
};

bool Checked(HWND dialog, int id) { return IsDlgButtonChecked(dialog, id) == BST_CHECKED; }
// BM_CLICK is sent, not posted: the dialog has handled the click when this returns, and the next
// line can check the result.
void Click(HWND dialog, int id) { SendDlgItemMessageA(dialog, id, BM_CLICK, 0, 0); }
// The suite's message box (a dialog) and the id of its text.
constexpr int kBoxText = 256;
// Any window without the track list counts as a box, which includes the open-file dialog in the
// wave file test.
bool IsBox(HWND window) { return !GetDlgItem(window, kSlideTracks); }

// The buffer starts zeroed, so an index the list refuses gives an empty string.
std::string Row(HWND list, int i) {
  char text[96] = {};
  SendMessageA(list, LB_GETTEXT, i, reinterpret_cast<LPARAM>(text));
  return text;
}

// The key values of the saved section, as configparser reads the file.
std::string SavedKeys(const ProcessIni& ini, const std::string& keys) {
  std::vector<std::optional<std::string>> answers;
  // Path and keys travel as one string split at '|', and the keys are separated by spaces. The
  // answer holds the values in the order asked, with '-' for a key that is not there: "ShowTime
  // AudioCDTrackCount SoundType" may give "100 3 1".
  const std::string code =
      "import configparser\n"
      "def answer(data):\n"
      "  path, keys = data.decode().split('|')\n"
      "  p = configparser.ConfigParser()\n"
      "  p.read(path, encoding='cp932')\n"
      "  s = p['OVCTLSLIDESHOW']\n"
      "  return ' '.join(s.get(k, '-') for k in keys.split()).encode()\n";
  // Without an answer the text returned matches no expected value, so the caller's comparison
  // fails and shows the reason.
  if (!suitetest::PythonTable(code, {ini.Unix() + "|" + keys}, &answers) || !answers[0])
    return "python3 missing";
  return *answers[0];
}

TEST(SlideShowDialog, TrackRowsFollowTheDiscAndTheSectionIsSaved) {
  // Track lengths in frames, 75 to the second.
  const DWORD lengths[12] = {13500, 20000, 7575, 4500, 9000, 11111,
                             12000, 15000, 300,  75,   6000, 22222};
  PfSetTestCdDrive(PF_CD_DISC, 12, lengths);
  // Saved track 20 lies beyond the 12 rows, so rows 0 and 3 are the ones expected to be selected.
  // The count read back after saving is still expected to be 3.
  ProcessIni ini(
      "SoundType=1\0SlideCtl=1\0AudioCDTrackCount=3\0AudioCDTrackNo0=0\0AudioCDTrackNo1=3\0"
      "AudioCDTrackNo2=20\0");
  ovtest::ItemModel model(3);
  HWND w = model.window();
  std::vector<std::string> rows;
  std::vector<int> selected;
  int boxes = 0;
  // Two passes over the same ini: OK with the time bar at its minimum must save 100, and at its
  // maximum 10000. The second pass opens the dialog on what the first one saved.
  for (int end : {0, 1}) {
    Hook hook([&](HWND dialog) {
      if (IsBox(dialog)) {
        ++boxes;
        return Click(dialog, IDOK);
      }
      HWND list = GetDlgItem(dialog, kSlideTracks);
      // The rows appear while messages are pumped, so the list is read after all 12 have arrived.
      EXPECT_TRUE(
          pftest::PumpMessagesUntil([&] { return SendMessageA(list, LB_GETCOUNT, 0, 0) == 12; }));
      rows.clear();
      selected.clear();
      for (int i = 0; i < 12; ++i) {
        rows.push_back(Row(list, i));
        // LB_GETSEL answers -1 on an error, which a plain truth test would take for selected.
        if (SendMessageA(list, LB_GETSEL, i, 0) > 0) selected.push_back(i);
      }
      EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dialog, kSlideAllTracks)));
      HWND bar = GetDlgItem(dialog, kSlideTimeBar);
      SendMessageA(bar, TBM_SETPOS, TRUE,
                   end ? SendMessageA(bar, TBM_GETRANGEMAX, 0, 0)
                       : SendMessageA(bar, TBM_GETRANGEMIN, 0, 0));
      Click(dialog, IDOK);
    });
    EXPECT_EQ(kqSendMsg(w, WM_COMMAND, IDM_SLIDESHOWSETTINGS, 0), 0);
    ASSERT_EQ(rows.size(), 12u);
    for (int i = 0; i < 12; ++i) {
      // Minutes, seconds and frames: 11111 frames are 148 seconds and 11 frames, so row 6 reads
      // "Track 06 (02:28:11)".
      char expected[64];
      const DWORD f = lengths[i];
      snprintf(expected, sizeof expected, "Track %02d (%02lu:%02lu:%02lu)", i + 1,
               static_cast<unsigned long>(f / 75 / 60), static_cast<unsigned long>(f / 75 % 60),
               static_cast<unsigned long>(f % 75));
      EXPECT_EQ(rows[i], expected);
    }
    EXPECT_EQ(selected, (std::vector<int>{0, 3}));
    EXPECT_EQ(SavedKeys(ini, "ShowTime AudioCDTrackCount SoundType"),
              std::string(end ? "10000" : "100") + " 3 1");
  }
  EXPECT_EQ(boxes, 0);
  // The test drive outlives the test, so it is set back for the tests that follow.
  PfSetTestCdDrive(PF_CD_KERNEL, 0, nullptr);
}

TEST(SlideShowDialog, ADiscChangeRefillsTheRowsAndAnUnchangedDiscKeepsThem) {
  const DWORD twelve[12] = {750, 750, 750, 750, 750, 750, 750, 750, 750, 750, 750, 750};
  const DWORD five[5] = {1500, 3000, 4500, 6000, 7500};
  PfSetTestCdDrive(PF_CD_DISC, 12, twelve);
  // The saved selection names row 3, the row the hook deselects. A refill that applied it again
  // would make keptSelection 1.
  ProcessIni ini("SoundType=1\0SlideCtl=1\0AudioCDTrackCount=1\0AudioCDTrackNo0=3\0");
  ovtest::ItemModel model(3);
  const DWORD scale = PfSetTimeScale(20);
  // Start values that differ from the expected ones, so a hook that never ran fails the test.
  int keptSelection = -1, rowsAfterChange = 0;
  std::string lastRow;
  Hook hook([&](HWND dialog) {
    HWND list = GetDlgItem(dialog, kSlideTracks);
    EXPECT_TRUE(
        pftest::PumpMessagesUntil([&] { return SendMessageA(list, LB_GETCOUNT, 0, 0) == 12; }));
    // A row the user deselected stays so while the disc is the same (no refill).
    SendMessageA(list, LB_SETSEL, FALSE, 3);
    const DWORD start = GetTickCount();
    // Pumps for about 300 ticks to give the disc watch time to run; the unsigned difference stays
    // right when the tick count wraps.
    pftest::PumpMessagesUntil([&] { return GetTickCount() - start > 300; });
    keptSelection = static_cast<int>(SendMessageA(list, LB_GETSEL, 3, 0));
    PfSetTestCdDrive(PF_CD_DISC, 5, five);
    EXPECT_TRUE(
        pftest::PumpMessagesUntil([&] { return SendMessageA(list, LB_GETCOUNT, 0, 0) == 5; }));
    rowsAfterChange = static_cast<int>(SendMessageA(list, LB_GETCOUNT, 0, 0));
    lastRow = Row(list, 4);
    Click(dialog, IDCANCEL);
  });
  kqSendMsg(model.window(), WM_COMMAND, IDM_SLIDESHOWSETTINGS, 0);
  PfSetTimeScale(scale);
  EXPECT_EQ(keptSelection, 0);
  EXPECT_EQ(rowsAfterChange, 5);
  // 7500 frames are 100 seconds, hence 01:40:00.
  EXPECT_EQ(lastRow, "Track 05 (01:40:00)");
  PfSetTestCdDrive(PF_CD_KERNEL, 0, nullptr);
}

TEST(SlideShowDialog, CdMessageOnceAndTheEndConditionsFollowTheSound) {
  PfSetTestCdDrive(PF_CD_NO_DISC, 0, nullptr);
  ProcessIni ini("SoundType=1\0SlideCtl=0\0SlideType=0\0");
  ovtest::ItemModel model(3);
  HWND w = model.window();
  std::vector<std::string> boxTexts;
  const DWORD scale = PfSetTimeScale(50);
  // The same hook answers the CD message and the settings dialog. Every box text is collected, so
  // a repeated message would show as a second entry.
  Hook hook([&](HWND dialog) {
    if (IsBox(dialog)) {
      char text[256] = {};
      GetDlgItemTextA(dialog, kBoxText, text, sizeof text);
      boxTexts.push_back(text);
      return Click(dialog, IDOK);
    }
    // A few ticks of the watch: one message only.
    const DWORD start = GetTickCount();
    pftest::PumpMessagesUntil([&] { return GetTickCount() - start > 200; });
    EXPECT_TRUE(Checked(dialog, 281));
    // Ticking the presentation moves the end condition to the pictures.
    Click(dialog, 250);
    EXPECT_TRUE(Checked(dialog, 280));
    EXPECT_FALSE(Checked(dialog, 281));
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dialog, 281)));
    Click(dialog, 250);
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dialog, 281)));
    // "BGMの再生終了時" with no music turns the music on as the radios show (WAVE here).
    Click(dialog, kSlideWave);
    Click(dialog, kSlideSoundOn);
    EXPECT_FALSE(Checked(dialog, kSlideSoundOn));
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dialog, kSlideWave)));
    Click(dialog, 281);
    EXPECT_TRUE(Checked(dialog, kSlideSoundOn));
    // The WAVE radio keeps its choice while it is disabled, so turning the music on again enables
    // the file buttons and not the track list.
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dialog, kSlideAddFile)));
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dialog, kSlideTracks)));
    // Unticking the music while it ends the show switches to the pictures.
    Click(dialog, kSlideSoundOn);
    EXPECT_TRUE(Checked(dialog, 280));
    Click(dialog, IDOK);
  });
  kqSendMsg(w, WM_COMMAND, IDM_SLIDESHOWSETTINGS, 0);
  PfSetTimeScale(scale);
  ASSERT_EQ(boxTexts.size(), 1u);
  EXPECT_EQ(
      boxTexts[0],
      "音楽用CDがセットされていません。\n演奏リストを表示するには、音楽用CDをセットして下さい。");
  // SlideCtl=0 opened with 281 checked; ending on 280 saves 1. The music was unticked last, so
  // SoundType becomes 0.
  EXPECT_EQ(SavedKeys(ini, "SlideCtl SoundType"), "1 0");
  PfSetTestCdDrive(PF_CD_KERNEL, 0, nullptr);
}

TEST(SlideShowDialog, StartStaysDisabledForSelectedPicturesWithoutASelection) {
  PfSetTestCdDrive(PF_CD_NONE, 0, nullptr);
  ProcessIni ini("SoundType=0\0SlideCtl=1\0ItemFrom=-2\0");
  ovtest::ItemModel model(3, 10, true, IMGTYPE_JPEG, WS_OVERLAPPEDWINDOW | WS_VISIBLE);
  HWND w = model.window();
  bool startEnabled = true;
  Hook hook([&](HWND dialog) {
    // ItemFrom=-2 opens with 257 checked, the choice of the selected pictures, and this control
    // has no selection. Switching to 256 must enable the start button again.
    EXPECT_TRUE(Checked(dialog, 257));
    Click(dialog, 10);
    startEnabled = IsWindowVisible(dialog) && IsWindowEnabled(GetDlgItem(dialog, 10));
    Click(dialog, 256);
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dialog, 10)));
    Click(dialog, IDCANCEL);
  });
  kqSendMsg(w, WM_COMMAND, IDM_SLIDESHOWSETTINGS, 0);
  EXPECT_FALSE(startEnabled);
  EXPECT_EQ(SavedKeys(ini, "ItemFrom"), "-2");  // Cancel saves nothing
  PfSetTestCdDrive(PF_CD_KERNEL, 0, nullptr);
}

TEST(SlideShowDialog, WaveFilesAreInsertedBeforeTheSelectedRowAndRemoved) {
  PfSetTestCdDrive(PF_CD_NONE, 0, nullptr);
  ProcessIni ini("SoundType=2\0SlideCtl=1\0");
  char temp[MAX_PATH];
  GetTempPathA(sizeof temp, temp);
  const std::string a = std::string(temp) + "first.WAV", b = std::string(temp) + "second.WAV";
  // Empty files are enough, as the test looks at their names and never at their contents.
  for (const std::string& path : {a, b}) {
    HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    CloseHandle(h);
  }
  ovtest::ItemModel model(3);
  std::vector<std::string> toChoose = {a, b};
  std::vector<std::string> rows;
  bool removeEnabledOnEmptyRow = true;
  // Runs nested: clicking the add button opens the file dialog inside that click, and the hook is
  // called again for the new window. Each such call takes the next path from toChoose, first a,
  // then b.
  Hook hook([&](HWND window) {
    if (IsBox(window)) {
      // The open-file dialog: the next file typed and opened.
      SetDlgItemTextA(window, edt1, toChoose.front().c_str());
      toChoose.erase(toChoose.begin());
      return Click(window, IDOK);
    }
    HWND files = GetDlgItem(window, kSlideFiles);
    EXPECT_EQ(SendMessageA(files, LB_GETCOUNT, 0, 0), 1);  // the empty row
    Click(window, kSlideAddFile);                          // nothing selected: at the end
    // LB_SETCURSEL does not notify the parent, so the LBN_SELCHANGE a user's click would cause is
    // sent by hand after each selection.
    SendMessageA(files, LB_SETCURSEL, 0, 0);
    SendMessageA(window, WM_COMMAND, MAKEWPARAM(kSlideFiles, LBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(files));
    Click(window, kSlideAddFile);  // before the selected first row
    for (int i = 0; i < SendMessageA(files, LB_GETCOUNT, 0, 0); ++i) rows.push_back(Row(files, i));
    // Row 2 is the empty row, which stays last behind b and a; it cannot be removed.
    SendMessageA(files, LB_SETCURSEL, 2, 0);
    SendMessageA(window, WM_COMMAND, MAKEWPARAM(kSlideFiles, LBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(files));
    removeEnabledOnEmptyRow = IsWindowEnabled(GetDlgItem(window, kSlideRemoveFile));
    SendMessageA(files, LB_SETCURSEL, 1, 0);
    SendMessageA(window, WM_COMMAND, MAKEWPARAM(kSlideFiles, LBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(files));
    Click(window, kSlideRemoveFile);  // the first file chosen
    Click(window, IDOK);
  });
  kqSendMsg(model.window(), WM_COMMAND, IDM_SLIDESHOWSETTINGS, 0);
  EXPECT_EQ(rows, (std::vector<std::string>{b, a, ""}));
  EXPECT_FALSE(removeEnabledOnEmptyRow);
  // After a is removed b moves up to SoundFile0, and the empty row is not counted.
  EXPECT_EQ(SavedKeys(ini, "SoundFileCount SoundFile0"), "1 " + b);
  char folder[MAX_PATH] = {};
  GetPrivateProfileStringA("OVCTLENV", "WavePath", "", folder, sizeof folder, ini.path);
  std::string expected = temp;
  // The expected folder goes through the same helper, which edits the buffer in place. The
  // string's stored size is not updated, so the comparison uses C strings.
  kqModifyFolder(expected.data(), 0);
  EXPECT_STREQ(folder, expected.c_str());
  DeleteFileA(a.c_str());
  DeleteFileA(b.c_str());
  PfSetTestCdDrive(PF_CD_KERNEL, 0, nullptr);
}

}  // namespace

}  // namespace slidedlg_test
