// The export, thumbnail size and filter dialogs as a person uses them through their commands:
// the files the export writes read back by ImageMagick's identify, the size and the filters
// that reach the control.
#include <gtest/gtest.h>
#include <stdio.h>

#include <filesystem>
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "appcore.h"
#include "basekit.h"
#include "export.h"
#include "exportdlg.h"
#include "item_model.h"
#include "modal_support.h"

namespace exportdlg_test {  // one unity batch may hold several test files

namespace {

namespace fs = std::filesystem;

// Answers every modal of the test with one function (window, kind).
struct Hook {
  // Can be entered again while it still runs: clicking OK in the export dialog opens message
  // boxes, and these reach the same function before the click returns.
  std::function<void(HWND, int)> answer;
  static void CALLBACK Call(HWND window, int kind, void* self) {
    static_cast<Hook*>(self)->answer(window, kind);
  }
  // The hook keeps a pointer to this object, so a Hook must stay where it was built for as long as
  // modals can open; leaving its scope unregisters it.
  explicit Hook(std::function<void(HWND, int)> a) : answer(std::move(a)) {
    PfSetModalHook(&Hook::Call, this);
  }
  ~Hook() { PfSetModalHook(nullptr, nullptr); }
};

// The export dialog; every other modal is a message box (kqMessageBox is a dialog too).
bool IsExport(HWND window) { return GetDlgItem(window, 264) != nullptr; }

// The list-box class of the dialogs, loaded as the application core loads it.
const HMODULE g_controls = LoadLibraryA("controlkit");

// Cuts a title longer than 127 bytes, and returns an empty string when the window has no text.
std::string Title(HWND window) {
  char text[128] = {};
  GetWindowTextA(window, text, sizeof text);
  return text;
}

using pftest::DlgItemText;

// BM_CLICK is sent, not posted, so the dialog has handled the command, with the boxes it opened,
// when this returns.
void Click(HWND dialog, int id) { SendDlgItemMessageA(dialog, id, BM_CLICK, 0, 0); }

// CB_SETCURSEL does not notify the parent, so CBN_SELCHANGE is sent by hand; without it the dialog
// would not react to the new entry.
void Choose(HWND dialog, int combo, int entry) {
  SendDlgItemMessageA(dialog, combo, CB_SETCURSEL, entry, 0);
  SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(combo, CBN_SELCHANGE),
               reinterpret_cast<LPARAM>(GetDlgItem(dialog, combo)));
}

// The path goes into single quotes and must not contain one itself. A missing or unreadable file
// gives an empty string, because the error text is discarded, so the caller's comparison fails.
std::string Identify(const std::string& unix) {
  std::string out;
  if (FILE* p = popen(("identify -format '%m' '" + unix + "' 2>/dev/null").c_str(), "r")) {
    char buffer[256];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
    pclose(p);
  }
  return out;
}

// A folder that does not exist yet, in the platform's form, removed at the end.
struct NewFolder {
  // GetTempFileNameA creates the file it names. Deleting it frees the name, and "\\sub" is then
  // put below it, so neither the folder nor its parent exists and a writer has to make two levels.
  NewFolder() {
    char temp[MAX_PATH];
    GetTempPathA(sizeof temp, temp);
    GetTempFileNameA(temp, "OVE", 0, name);
    DeleteFileA(name);
    strcat(name, "\\sub");
  }
  // Removes the parent, since the name ends in "\\sub"; a folder that was never made is no error
  // for remove_all.
  ~NewFolder() {
    char unix[MAX_PATH];
    if (PfToLinuxPath(name, unix, sizeof unix)) fs::remove_all(fs::path(unix).parent_path());
  }
  // Works before the folder exists; a path that cannot be converted gives an empty string.
  std::string Unix(const std::string& file) const {
    char unix[MAX_PATH];
    return PfToLinuxPath((std::string(name) + "\\" + file).c_str(), unix, sizeof unix) ? unix : "";
  }
  char name[MAX_PATH];
};

// Each message adds its item to the selection and leaves the earlier ones selected: three indexes
// give three exported files.
void Select(HWND window, std::initializer_list<int> items) {
  for (int index : items) SendMessageA(window, OVM_SELECTITEM, index, MAKELONG(1, 0));
}

TEST(ExportDialog, FirstUseDefaultsThenWritesNumberedFilesIntoANewFolder) {
  ovtest::ItemModel model(10);
  HWND w = model.window();
  Select(w, {2, 5, 7});
  NewFolder folder;
  // The record as a process starts with it, and an application ini without "SaveItemPath"
  // (other checks of this program used both already).
  *ExportSettings() = {THUMBEXPORTSETTINGS_SIZE, nullptr, "", "", 0, 1, 0, 4, IMGTYPE_BITMAP};
  char ini[MAX_PATH], tempFolder[MAX_PATH];
  GetTempPathA(sizeof tempFolder, tempFolder);
  GetTempFileNameA(tempFolder, "OVI", 0, ini);
  // Kept as a copy so that the program's own ini can be set again after the export.
  const std::string savedIni = IPI_GetIniFile() ? IPI_GetIniFile() : "";
  IPI_SetIniFile(ini);
  std::vector<std::string> boxes;
  bool checkedDefaults = false;
  Hook hook([&](HWND window, int) {
    if (!IsExport(window)) {
      // The title is stored before the click, so a size of 1 means that this is the first box.
      boxes.push_back(Title(window));
      Click(window, boxes.size() == 1 ? IDNO : IDYES);  // no animation; create the folder
      return;
    }
    // These values hold only for the untouched dialog; the lines further down overwrite the
    // fields.
    if (!checkedDefaults) {
      checkedDefaults = true;
      char temp[MAX_PATH];
      GetTempPathA(sizeof temp, temp);
      // The expected path goes through kqModifyFolder as well, so that it is compared in the form
      // the dialog shows.
      kqModifyFolder(temp, 0);
      EXPECT_EQ(DlgItemText(window, 256), temp);
      EXPECT_EQ(DlgItemText(window, 261), "1");
      EXPECT_EQ(DlgItemText(window, 264), "4");
      EXPECT_EQ(SendDlgItemMessageA(window, 262, CB_GETCURSEL, 0, 0), 0);
      // The entry's position is not compared with the type directly; it is translated back to an
      // image type first.
      EXPECT_EQ(kqImage_GetImageTypeComboBox(
                    GetDlgItem(window, 258),
                    static_cast<int>(SendDlgItemMessageA(window, 258, CB_GETCURSEL, 0, 0))),
                IMGTYPE_BITMAP);
      EXPECT_EQ(GetFocus(), GetDlgItem(window, 257));
      // "左詰め" disables the digit count, "右詰め(桁数固定)" enables it again.
      Choose(window, 262, 1);
      EXPECT_FALSE(IsWindowEnabled(GetDlgItem(window, 264)));
      Choose(window, 262, 0);
      EXPECT_TRUE(IsWindowEnabled(GetDlgItem(window, 264)));
    }
    SetDlgItemTextA(window, 256, folder.name);
    SetDlgItemTextA(window, 257, "img");
    Choose(window, 260, 1);  // selection order
    Click(window, IDOK);
  });
  // The command returns only after the dialog has closed, so the hook has filled its captured
  // locals by then.
  EXPECT_EQ(kqSendMsg(w, WM_COMMAND, IDM_EXPORTTHUMBS, 0), 0);
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[1], "ｻﾑﾈｲﾙの保存");
  for (const char* name : {"img0001.bmp", "img0002.bmp", "img0003.bmp"}) {
    SCOPED_TRACE(name);
    // Only three letters are compared, so a longer format name that starts with BMP passes too.
    EXPECT_EQ(Identify(folder.Unix(name)).substr(0, 3), "BMP");
  }
  // The second export starts with what the first chose.
  IPI_SetIniFile(savedIni.c_str());
  DeleteFileA(ini);
  const ThumbExportSettings* s = ExportSettings();
  EXPECT_STREQ(s->prefix, "img");
  EXPECT_EQ(s->serialKind, 1);
}

TEST(ExportDialog, NumberingAndAlignmentAsChosen) {
  ovtest::ItemModel model(10);
  HWND w = model.window();
  Select(w, {2, 4, 7});
  NewFolder folder;
  // Unix() wants a file name, so a dummy "x" is appended and cut off again to get the folder
  // itself.
  const fs::path dir = fs::path(folder.Unix("x")).parent_path();
  struct Case {
    int kind;   // the numbering (list 260): 1 counts the pictures, 0 takes the item's place
    int align;  // the alignment (list 262): 0 four digits, 1 as long as the number is
    std::vector<std::string> names;
  };
  // Items 2, 4 and 7 count from zero and the start number is 1. Numbering by place gives 2+1=3,
  // 4+1=5 and 7+1=8; counting the pictures gives 1, 2 and 3 whatever their places are.
  const Case cases[] = {
      {.kind = 1, .align = 0, .names = {"img0001.bmp", "img0002.bmp", "img0003.bmp"}},
      {.kind = 0, .align = 0, .names = {"img0003.bmp", "img0005.bmp", "img0008.bmp"}},
      {.kind = 1, .align = 1, .names = {"img1.bmp", "img2.bmp", "img3.bmp"}},
      {.kind = 0, .align = 1, .names = {"img3.bmp", "img5.bmp", "img8.bmp"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.names[0]);
    // Emptied for each case, so that files of the case before are not counted. It is made in
    // advance because the hook answers No to every box, and a No to the question about a missing
    // folder would stop the export.
    fs::remove_all(dir);
    fs::create_directories(dir);
    Hook hook([&](HWND window, int) {
      if (!IsExport(window)) return Click(window, IDNO);
      SetDlgItemTextA(window, 256, folder.name);
      SetDlgItemTextA(window, 257, "img");
      // Set each time because the dialog starts with the values of the export before. The digit
      // count in field 264 is left as shown, and the first two cases need it to be 4.
      SetDlgItemTextA(window, 261, "1");
      Choose(window, 260, c.kind);
      Choose(window, 262, c.align);
      Click(window, IDOK);
    });
    kqSendMsg(w, WM_COMMAND, IDM_EXPORTTHUMBS, 0);
    std::vector<std::string> written;
    for (const auto& entry : fs::directory_iterator(dir))
      written.push_back(entry.path().filename());
    // A directory iterator has no fixed order. Comparing the whole sorted list also catches a file
    // too many.
    std::sort(written.begin(), written.end());
    EXPECT_EQ(written, c.names);
  }
}

TEST(ExportDialog, PrefixLeavingTheFolderIsRefusedWithTheDialogOpen) {
  // Two dots are refused anywhere, even in "x..y" where they are no path step, while single dots
  // as in "a.b" or ".x" pass.
  for (const char* bad : {"..\\x", "a\\b", "a/b", "c:x", "..", "x..y"})
    EXPECT_FALSE(ExportPrefixAllowed(bad)) << bad;
  // "ポ" is 0x83 0x7C and "表" 0x95 0x5C: their trail bytes are no separators.
  for (const char* good : {"", "img", "a.b", "ポ表", ".x"})
    EXPECT_TRUE(ExportPrefixAllowed(good)) << good;

  ovtest::ItemModel model(4);
  HWND w = model.window();
  Select(w, {0, 1});
  NewFolder folder;
  int tries = 0;
  std::vector<bool> focusOnPrefix;
  Hook hook([&](HWND window, int) {
    if (!IsExport(window)) return Click(window, IDNO);
    SetDlgItemTextA(window, 256, folder.name);
    // Both prefixes are tried in the same open dialog, which also shows that it can be used again
    // after a refusal.
    for (const char* prefix : {"..\\out", "sub/out"}) {
      ++tries;
      SetDlgItemTextA(window, 257, prefix);
      Click(window, IDOK);
      // An accepted prefix would close the dialog; the list then stays shorter than two entries
      // and the final comparison fails.
      if (!IsWindowVisible(window)) break;
      focusOnPrefix.push_back(GetFocus() == GetDlgItem(window, 257));
      // The folder was not made for a refused prefix.
      EXPECT_EQ(kqFileExist(folder.name), 0);
    }
    // Ends the modal loop; otherwise the command that opened the dialog would not return.
    Click(window, IDCANCEL);
  });
  kqSendMsg(w, WM_COMMAND, IDM_EXPORTTHUMBS, 0);
  EXPECT_EQ(focusOnPrefix, (std::vector<bool>{true, true}));
}

TEST(ExportDialog, FolderNotCreatedKeepsTheDialogWithTheFocusOnTheFolder) {
  ovtest::ItemModel model(4);
  HWND w = model.window();
  Select(w, {0, 1});
  NewFolder folder;
  int box = 0;
  bool stayed = false;
  Hook hook([&](HWND window, int) {
    if (!IsExport(window)) {
      ++box;
      return Click(window, IDNO);
    }
    SetDlgItemTextA(window, 256, folder.name);
    Click(window, IDOK);
    // Read after the click has returned, when both boxes have been answered and the focus has
    // settled.
    stayed = IsWindowVisible(window) && GetFocus() == GetDlgItem(window, 256);
    Click(window, IDCANCEL);
  });
  kqSendMsg(w, WM_COMMAND, IDM_EXPORTTHUMBS, 0);
  EXPECT_TRUE(stayed);
  // The animation question comes first and the one about the missing folder second, so two boxes
  // show that the folder was really asked for.
  EXPECT_EQ(box, 2);
  EXPECT_EQ(kqFileExist(folder.name), 0);
}

TEST(ThumbSizeDialog, WidthAloneGivesASquareAndTheHeightFollowsItsOwnField) {
  ovtest::ItemModel model(4, 10, true, IMGTYPE_JPEG, WS_OVERLAPPEDWINDOW);
  HWND w = model.window();
  Select(w, {1});
  // The thumbnail has to be loaded first, as its header is read directly from the item below.
  ASSERT_EQ(LOWORD(SendMessageA(w, OVM_LOADITEMTHUMB, 1, 0)), 1);
  const BITMAPINFOHEADER* thumb = model.control()->items[1]->thumb;
  const int larger = std::max<int>(thumb->biWidth, thumb->biHeight);
  INT sizes[2] = {};
  std::vector<std::pair<int, int>> seen;
  auto proc =
      reinterpret_cast<DLGPROC>(PfFindSiblingProc("thumbgrid", "kqImageOverView_ThumbSizeDlg"));
  ASSERT_TRUE(proc);
  // Width and height start at 0 and are filled in by the dialog on OK, so the values checked at
  // the end come from there.
  struct {
    DWORD size;
    HWND control;
    INT width, height;
  } request{16, w, 0, 0};
  Hook hook([&](HWND window, int) {
    seen.emplace_back(atoi(DlgItemText(window, 256).c_str()),
                      atoi(DlgItemText(window, 257).c_str()));
    // Changing an edit field's text notifies the dialog during the call, so the height can be read
    // back at once: 120 gives 120 x 120.
    SetDlgItemTextA(window, 256, "120");
    seen.emplace_back(atoi(DlgItemText(window, 256).c_str()),
                      atoi(DlgItemText(window, 257).c_str()));
    // The height does not act on the width: 80 leaves 120 x 80.
    SetDlgItemTextA(window, 257, "80");
    seen.emplace_back(atoi(DlgItemText(window, 256).c_str()),
                      atoi(DlgItemText(window, 257).c_str()));
    SetDlgItemTextA(window, 257, "0");
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(window, IDOK)));
    SetDlgItemTextA(window, 257, "80");
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(window, IDOK)));
    Click(window, 10);  // the control's own size
    // Only sizes[0] is compared later, as the button puts this one value into both fields.
    kqSendMsg(w, OVM_GETTHUMBSIZE, 0, reinterpret_cast<LPARAM>(sizes));
    seen.emplace_back(atoi(DlgItemText(window, 256).c_str()),
                      atoi(DlgItemText(window, 257).c_str()));
    // The width goes first because it can carry the height with it; the other order could end as
    // 120 x 120.
    SetDlgItemTextA(window, 256, "120");
    SetDlgItemTextA(window, 257, "80");
    Click(window, IDOK);
  });
  EXPECT_EQ(DialogBoxParamA(model.control()->resourceInstance, MAKEINTRESOURCEA(10021), w, proc,
                            reinterpret_cast<LPARAM>(&request)),
            IDOK);
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_EQ(seen[0], std::make_pair(larger, larger));
  EXPECT_EQ(seen[1], std::make_pair(120, 120));
  EXPECT_EQ(seen[2], std::make_pair(120, 80));
  EXPECT_EQ(seen[3], std::make_pair(sizes[0], sizes[0]));
  EXPECT_EQ(request.width, 120);
  EXPECT_EQ(request.height, 80);
}

TEST(FilterDialog, CodesReachTheSelectedItemsAndTheControl) {
  ovtest::ItemModel model(5);
  HWND w = model.window();
  Select(w, {1, 3});
  SendMessageA(w, OVM_SETFILTER, 0, 0);
  std::string defaultShown;
  // Starts at a value other than the expected 4, so a hook that never ran fails the test.
  int previewFilterWithDefault = 99;
  Hook hook([&](HWND window, int) {
    HWND combo = GetDlgItem(window, 258);
    char text[64] = {};
    SendMessageA(combo, CB_GETLBTEXT, SendMessageA(combo, CB_GETCURSEL, 0, 0),
                 reinterpret_cast<LPARAM>(text));
    defaultShown = text;
    EXPECT_EQ(SendDlgItemMessageA(window, 256, LB_GETCOUNT, 0, 0), 21);
    EXPECT_EQ(SendMessageA(combo, CB_GETCOUNT, 0, 0), 20);
    // Default filter "ｾﾋﾟｱ" (code 4, combo entry 4), list entry "(ﾃﾞﾌｫﾙﾄﾌｨﾙﾀｰ)" previews it.
    Choose(window, 258, 4);
    // LB_SETCURSEL sends no notification either, so LBN_SELCHANGE follows by hand to update the
    // preview.
    SendDlgItemMessageA(window, 256, LB_SETCURSEL, 0, 0);
    SendMessageA(window, WM_COMMAND, MAKEWPARAM(256, LBN_SELCHANGE), 0);
    // The preview's item gets the code of the chosen default, 4, while the dialog is still open.
    previewFilterWithDefault =
        static_cast<int>(kqSendMsg(GetDlgItem(window, 300), OVM_GETITEMFILTER, 0, 0));
    // Item filter "ｴﾝﾎﾞｽｺﾞｰﾙﾄﾞ" (code 13, list entry 16).
    SendDlgItemMessageA(window, 256, LB_SETCURSEL, 16, 0);
    SendMessageA(window, WM_COMMAND, MAKEWPARAM(256, LBN_SELCHANGE), 0);
    Click(window, IDOK);
  });
  kqSendMsg(w, WM_COMMAND, IDM_FILTER, 0);
  EXPECT_EQ(defaultShown, "(ﾌｨﾙﾀｰなし)");
  EXPECT_EQ(previewFilterWithDefault, 4);
  EXPECT_EQ(kqSendMsg(w, OVM_GETFILTER, 0, 0), 4);
  for (int i : {1, 3}) EXPECT_EQ(kqSendMsg(w, OVM_GETITEMFILTER, i, 0), 13) << i;
  // The control's filter is 4 by now, yet unselected items answer 0: the default is not written
  // into them.
  for (int i : {0, 2, 4}) EXPECT_EQ(kqSendMsg(w, OVM_GETITEMFILTER, i, 0), 0) << i;
}

}  // namespace

}  // namespace exportdlg_test
