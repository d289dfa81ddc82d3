// The JPEG and PNG save options driven through the modal hook: typing into the quality edit,
// moving the track bar, choosing the sampling, the defaults button, OK and Cancel.
#include <gtest/gtest.h>
#include <string.h>

#include <functional>
#include <string>

#include <commctrl.h>

#include "formatrouter.h"
#include "modal_support.h"
#include "picdialogs.h"

namespace saveoptions_test {  // one unity batch may hold several test files

namespace {

using Answer = std::function<void(HWND dialog)>;

// What the hook needs during one call, reached through its `user` pointer.
struct Run {
  Answer answer;
  int opened = 0;
};

// Called by the modal hook once a dialog is up. The answer works the controls and ends with OK or
// Cancel, which lets kqImage_GetFileParam return.
void CALLBACK RunAnswer(HWND dialog, int kind, void* user) {
  auto* run = static_cast<Run*>(user);
  ++run->opened;
  EXPECT_EQ(kind, PF_MODAL_DIALOG);
  run->answer(dialog);
}

// kqImage_GetFileParam with `answer` driving the dialog; `opened` counts the dialogs shown.
int GetFileParam(int type, BOOL initDefaults, FileParam* param, Answer answer,
                 int* opened = nullptr, HWND owner = nullptr) {
  // `run` lives on this stack frame, so the hook pointing at it is removed before the function
  // returns.
  Run run{std::move(answer)};
  PfSetModalHook(RunAnswer, &run);
  const int result = kqImage_GetFileParam(owner, type, initDefaults, param);
  PfSetModalHook(nullptr, nullptr);
  if (opened) *opened = run.opened;
  return result;
}

using pftest::DlgItemText;

LRESULT TrackPos(HWND dialog) {
  return SendDlgItemMessageA(dialog, IDC_SAVEOPTIONS_TRACK, TBM_GETPOS, 0, 0);
}

// BM_CLICK acts like a user's click: a check box toggles and the dialog is notified.
void Press(HWND dialog, int id) { SendDlgItemMessageA(dialog, id, BM_CLICK, 0, 0); }

// Replaces the quality edit's text by typing `text` over the whole of it.
void TypeQuality(HWND dialog, const char* text) {
  // With the whole text selected, the first character replaces it and the others follow. The edit
  // changes after each one, so typing "150" takes the dialog through 1 and 15 before the value
  // that is out of range.
  HWND edit = GetDlgItem(dialog, IDC_SAVEOPTIONS_QUALITY);
  SetFocus(edit);
  SendMessageA(edit, EM_SETSEL, 0, -1);
  for (const char* c = text; *c; ++c) SendMessageA(edit, WM_CHAR, static_cast<BYTE>(*c), 0);
}

// The messages go straight to `window`, so it need not have the focus.
void Key(HWND window, WPARAM key) {
  SendMessageA(window, WM_KEYDOWN, key, 0);
  SendMessageA(window, WM_KEYUP, key, 0);
}

// Sets every byte, padding included, so that whole records can be compared with memcmp.
FileParam Filled(BYTE byte) {
  FileParam p;
  memset(&p, byte, sizeof p);
  return p;
}

// Starts from zeroed bytes and the JPEG defaults, then replaces the three values that the dialog
// edits.
FileParam Jpeg(BYTE quality, BYTE sampling, BYTE progressive) {
  FileParam p = Filled(0);
  DIB_InitFileParam(IMGTYPE_JPEG, &p);
  p.jpeg.quality = quality;
  p.jpeg.sampling = sampling;
  p.jpeg.progressive = progressive;
  return p;
}

// The record starts at 30, which no case expects, so a dialog that ignored the typing would fail.
// The clamped number must show at once in the edit and on the track bar, and OK must store it.
TEST(SaveOptions, TypedQualityIsClampedAndMovesTheTrackBar) {
  const struct {
    const char* typed;
    const char* shown;
    int quality;
  } cases[] = {
      {"150", "100", 100}, {"-5", "0", 0}, {"42", "42", 42}, {"100", "100", 100}, {"0", "0", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    FileParam p = Jpeg(30, 0, 0);
    const int result = GetFileParam(IMGTYPE_JPEG, FALSE, &p, [&](HWND dialog) {
      TypeQuality(dialog, c.typed);
      EXPECT_EQ(DlgItemText(dialog, IDC_SAVEOPTIONS_QUALITY), c.shown);
      EXPECT_EQ(TrackPos(dialog), c.quality);
      Press(dialog, IDOK);
    });
    EXPECT_EQ(result, 1);
    EXPECT_EQ(p.jpeg.quality, c.quality);
  }
}

// Each step builds on the one before: 50, a page to 60, the ends 100 and 0, a drag to 33 and one
// step up to 34, which OK stores.
TEST(SaveOptions, TrackBarSetsTheQualityAndTheEdit) {
  FileParam p = Jpeg(50, 0, 0);
  const int result = GetFileParam(IMGTYPE_JPEG, FALSE, &p, [](HWND dialog) {
    HWND track = GetDlgItem(dialog, IDC_SAVEOPTIONS_TRACK);
    EXPECT_EQ(TrackPos(dialog), 50);
    Key(track, VK_NEXT);  // one page of 10
    EXPECT_EQ(DlgItemText(dialog, IDC_SAVEOPTIONS_QUALITY), "60");
    Key(track, VK_END);
    EXPECT_EQ(DlgItemText(dialog, IDC_SAVEOPTIONS_QUALITY), "100");
    Key(track, VK_HOME);
    EXPECT_EQ(DlgItemText(dialog, IDC_SAVEOPTIONS_QUALITY), "0");
    // A dragged thumb reports its place in the message.
    SendMessageA(dialog, WM_HSCROLL, MAKEWPARAM(TB_THUMBTRACK, 33),
                 reinterpret_cast<LPARAM>(track));
    // The message was sent without moving the thumb itself, so 33 can only have come from its high
    // word.
    EXPECT_EQ(DlgItemText(dialog, IDC_SAVEOPTIONS_QUALITY), "33");
    // The up-down steps from the edit's number and the track bar follows the edit.
    Key(GetDlgItem(dialog, IDC_SAVEOPTIONS_QUALITY), VK_UP);
    EXPECT_EQ(DlgItemText(dialog, IDC_SAVEOPTIONS_QUALITY), "34");
    EXPECT_EQ(TrackPos(dialog), 34);
    Press(dialog, IDOK);
  });
  EXPECT_EQ(result, 1);
  EXPECT_EQ(p.jpeg.quality, 34);
}

// The record holds a quality of 200, beyond the range. OK stores the 100 that was shown, even
// though the quality was never edited.
TEST(SaveOptions, ShowsTheRecordAndTakesSamplingAndProgressive) {
  FileParam p = Jpeg(200, 1, 1);
  const int result = GetFileParam(IMGTYPE_JPEG, FALSE, &p, [](HWND dialog) {
    char title[64] = "";
    GetWindowTextA(dialog, title, sizeof title);
    EXPECT_STREQ(title, "JPEG保存ｵﾌﾟｼｮﾝ");
    EXPECT_EQ(DlgItemText(dialog, IDC_SAVEOPTIONS_QUALITY), "100");  // above 100 shown as 100
    EXPECT_EQ(TrackPos(dialog), 100);
    EXPECT_EQ(GetFocus(), GetDlgItem(dialog, IDC_SAVEOPTIONS_QUALITY));
    HWND combo = GetDlgItem(dialog, IDC_SAVEOPTIONS_SAMPLING);
    ASSERT_EQ(SendMessageA(combo, CB_GETCOUNT, 0, 0), 3);
    EXPECT_EQ(SendMessageA(combo, CB_GETCURSEL, 0, 0), 1);
    char entry[64] = "";
    SendMessageA(combo, CB_GETLBTEXT, 2, reinterpret_cast<LPARAM>(entry));
    EXPECT_STREQ(entry, "4:4:4(ﾌｧｲﾙｻｲｽﾞ大、劣化小)");
    EXPECT_EQ(IsDlgButtonChecked(dialog, IDC_SAVEOPTIONS_PROGRESSIVE), BST_CHECKED);
    // CB_SETCURSEL does not notify the parent, so the CBN_SELCHANGE that a user's choice would
    // cause is sent by hand.
    SendMessageA(combo, CB_SETCURSEL, 2, 0);
    SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDC_SAVEOPTIONS_SAMPLING, CBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(combo));
    // The box was checked from the record, so one click clears it and 0 is stored.
    Press(dialog, IDC_SAVEOPTIONS_PROGRESSIVE);
    Press(dialog, IDOK);
  });
  EXPECT_EQ(result, 1);
  EXPECT_EQ(p.jpeg.quality, 100);
  EXPECT_EQ(p.jpeg.sampling, 2);
  EXPECT_EQ(p.jpeg.progressive, 0);
}

TEST(SaveOptions, DefaultsButtonRefillsWithoutClosing) {
  // All three values differ from the defaults checked below (75, entry 0, progressive on), so each
  // control has to be refilled.
  FileParam p = Jpeg(20, 2, 0);
  const int result = GetFileParam(IMGTYPE_JPEG, FALSE, &p, [](HWND dialog) {
    Press(dialog, IDC_SAVEOPTIONS_DEFAULTS);
    EXPECT_TRUE(IsWindow(dialog) && IsWindowVisible(dialog));
    EXPECT_EQ(DlgItemText(dialog, IDC_SAVEOPTIONS_QUALITY), "75");
    EXPECT_EQ(TrackPos(dialog), 75);
    EXPECT_EQ(SendDlgItemMessageA(dialog, IDC_SAVEOPTIONS_SAMPLING, CB_GETCURSEL, 0, 0), 0);
    EXPECT_EQ(IsDlgButtonChecked(dialog, IDC_SAVEOPTIONS_PROGRESSIVE), BST_CHECKED);
    Press(dialog, IDOK);
  });
  EXPECT_EQ(result, 1);
  // Both records were zeroed before DIB_InitFileParam, so bytes it may leave alone match as well
  // and the whole record can be compared.
  FileParam defaults = Filled(0);
  DIB_InitFileParam(IMGTYPE_JPEG, &defaults);
  EXPECT_EQ(memcmp(&p, &defaults, sizeof p), 0);
}

TEST(SaveOptions, CancelLeavesTheRecordByteForByte) {
  for (int type : {IMGTYPE_JPEG, IMGTYPE_PNG}) {
    SCOPED_TRACE(type);
    // 0x5A is 90, which as a sampling lies outside the three entries of the combo. Such a value
    // must not be corrected in the caller's record when the dialog is cancelled.
    FileParam p = Filled(0x5A);
    const FileParam before = p;
    const int result = GetFileParam(type, FALSE, &p, [type](HWND dialog) {
      // Controls are changed first, so the comparison shows that edits stay in the dialog until
      // OK.
      if (type == IMGTYPE_JPEG) {
        TypeQuality(dialog, "12");
        Press(dialog, IDC_SAVEOPTIONS_DEFAULTS);
        Press(dialog, IDC_SAVEOPTIONS_PROGRESSIVE);
      } else {
        Press(dialog, IDC_SAVEOPTIONS_INTERLACE);
      }
      Press(dialog, IDCANCEL);
    });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(memcmp(&p, &before, sizeof p), 0);
  }
}

// The record is zeroed but defaults are asked for, so the box must open checked; one click then
// clears it and OK stores 0. The dialog must also belong to the window passed in.
TEST(SaveOptions, PngInterlaceWithAnOwner) {
  HWND owner = CreateWindowExA(0, "STATIC", "", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr,
                               nullptr, nullptr, nullptr);
  ASSERT_TRUE(owner);
  FileParam p = Filled(0);
  const int result = GetFileParam(
      IMGTYPE_PNG, TRUE, &p,
      [owner](HWND dialog) {
        EXPECT_EQ(GetWindow(dialog, GW_OWNER), owner);
        char title[64] = "";
        GetWindowTextA(dialog, title, sizeof title);
        EXPECT_STREQ(title, "PNG保存ｵﾌﾟｼｮﾝ");
        EXPECT_EQ(IsDlgButtonChecked(dialog, IDC_SAVEOPTIONS_INTERLACE), BST_CHECKED);  // default
        Press(dialog, IDC_SAVEOPTIONS_INTERLACE);
        Press(dialog, IDOK);
      },
      nullptr, owner);
  EXPECT_EQ(result, 1);
  EXPECT_EQ(p.png.interlace, 0);
  DestroyWindow(owner);
}

TEST(SaveOptions, DefaultsAskedFirstAreShown) {
  // 0x77 is 119, which would be shown as 100 if the record were used as it stands; 75 shows that
  // the defaults were filled in first.
  FileParam p = Filled(0x77);
  const int result = GetFileParam(IMGTYPE_JPEG, TRUE, &p, [](HWND dialog) {
    EXPECT_EQ(DlgItemText(dialog, IDC_SAVEOPTIONS_QUALITY), "75");
    Press(dialog, IDOK);
  });
  EXPECT_EQ(result, 1);
  EXPECT_EQ(p.jpeg.quality, 75);
  EXPECT_EQ(p.jpeg.progressive, 1);
}

// A bitmap has no options dialog, so the call succeeds at once: without `initDefaults` the record
// stays as it was, with it the bitmap defaults are written. A null record gives 0, the same result
// as Cancel.
TEST(SaveOptions, OtherTypesAndNullRecordOpenNoDialog) {
  int opened = 0;
  FileParam p = Filled(0x33);
  const FileParam before = p;
  EXPECT_EQ(GetFileParam(
                IMGTYPE_BITMAP, FALSE, &p, [](HWND) {}, &opened),
            1);
  EXPECT_EQ(memcmp(&p, &before, sizeof p), 0);
  EXPECT_EQ(GetFileParam(
                IMGTYPE_BITMAP, TRUE, &p, [](HWND) {}, &opened),
            1);
  EXPECT_EQ(p.bmp.format, 1);
  EXPECT_EQ(p.bmp.compress, 0);
  EXPECT_EQ(GetFileParam(
                IMGTYPE_JPEG, TRUE, nullptr, [](HWND) {}, &opened),
            0);
  EXPECT_EQ(opened, 0);
}

}  // namespace

}  // namespace saveoptions_test
