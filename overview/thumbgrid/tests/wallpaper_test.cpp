// The wallpaper dialog through the modal hook: the preview's place for several screens, the
// placement read from and written to the desktop registry values, the collage against
// Pillow's composition of the same thumbnails, and a wallpaper file that cannot be written.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <tuple>
#include <string>
#include <vector>

#include "command_support.h"
#include "item_model.h"
#include "../../../tests/support/python_oracle.h"

namespace wallpaper_test {  // one unity batch may hold several test files

namespace {

// The program's wallpaper file name (string 2 of the running program).
const PF_STRING_ENTRY kProgramStrings[] = {{2, "WALLTEST.BMP"}};
// The path helpers below spell the same name out as a literal, so the table entry and both helpers
// must change together.
PF_STRING_TABLE(kProgramStrings);

constexpr char kDesktopKey[] = "Control Panel\\Desktop";
using Values = std::map<std::string, std::string>;

// Replaces the whole key instead of adding to it. Values left by an earlier row or test would
// otherwise survive, and the checks for absent values would see them.
void SetDesktop(const Values& values) {
  RegDeleteKeyA(HKEY_CURRENT_USER, kDesktopKey);
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, kDesktopKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                            &key, nullptr),
            ERROR_SUCCESS);
  // The size includes the terminating zero, as REG_SZ data should.
  for (const auto& [name, value] : values)
    RegSetValueExA(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                   static_cast<DWORD>(value.size() + 1));
  RegCloseKey(key);
}

// The value as text, or nullopt when it is absent.
std::optional<std::string> Desktop(const char* name) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, kDesktopKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
    return std::nullopt;
  char text[300] = {};
  // One byte less than the zeroed buffer is offered, so the text ends in a zero even when the
  // stored data has none.
  DWORD size = sizeof text - 1, type = 0;
  const LONG r = RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(text), &size);
  RegCloseKey(key);
  // A value too long for the buffer fails the query too and therefore also counts as absent.
  if (r != ERROR_SUCCESS) return std::nullopt;
  return std::string(text);
}

std::string WallpaperSuitePath() {
  char folder[MAX_PATH] = {};
  GetWindowsDirectoryA(folder, sizeof folder);
  return std::string(folder) + "\\WALLTEST.BMP";
}

std::string LinuxPath(const std::string& suitePath) {
  char linux[1024] = {};
  PfToLinuxPath(suitePath.c_str(), linux, sizeof linux);
  return linux;
}

// Only the folder goes through the path conversion; the file name is appended afterwards with a
// forward slash.
std::string LinuxWallpaperPath() {
  char folder[MAX_PATH] = {};
  GetWindowsDirectoryA(folder, sizeof folder);
  return LinuxPath(folder) + "/WALLTEST.BMP";
}

// Hook state: the wallpaper dialog is driven by `drive`; any other dialog (an error box) is
// recorded by its caption and answered with OK.
struct Driver {
  std::function<void(HWND)> drive;
  std::vector<std::string> boxes;
};

// The control with id 300, the monitor picture, tells the wallpaper dialog from an error box. An
// error box opens while `drive` is still inside its click on OK, so this function is entered a
// second time then. It must answer the box itself, or the click would never return.
void CALLBACK Hook(HWND window, int kind, void* user) {
  auto* d = static_cast<Driver*>(user);
  if (kind == PF_MODAL_DIALOG && GetDlgItem(window, 300)) {
    d->drive(window);
    return;
  }
  char caption[300] = {};
  GetWindowTextA(window, caption, sizeof caption);
  d->boxes.push_back(caption);
  SendDlgItemMessageA(window, IDOK, BM_CLICK, 0, 0);
}

// The hook is installed just for the life of the modal dialog and removed before returning,
// because `driver` is a local of the calling test. The result is the id of the button that closed
// the dialog.
INT_PTR RunWallpaper(HWND control, int templateId, WallpaperSettings* s, Driver* driver) {
  PfSetModalHook(Hook, driver);
  const INT_PTR result =
      DialogBoxParamA(LiveControl(control)->resourceInstance, MAKEINTRESOURCEA(templateId), control,
                      kqImageOverView_WallpaperDlg, reinterpret_cast<LPARAM>(s));
  PfSetModalHook(nullptr, nullptr);
  return result;
}

// Image kind 1 asks for the real picture (radio 291) and 0 for the collage (radio 290).
// `fullDialog` has to match the template: 1 goes with 10022, and a caller using 10033 must clear
// it.
WallpaperSettings Settings(HWND control, int imageKind = 1) {
  WallpaperSettings s{};
  s.size = WALLPAPERSETTINGS_SIZE;
  s.control = control;
  s.imageKind = imageKind;
  s.fullDialog = 1;
  return s;
}

// The message is sent, not posted, so the dialog has handled the click when this returns and a
// test can look at the result on its next line.
void Click(HWND dialog, int id) { SendDlgItemMessageA(dialog, id, BM_CLICK, 0, 0); }
// The rebuild timer's turn, without waiting for it.
void Rebuild(HWND dialog) { SendMessageA(dialog, WM_TIMER, 1, 0); }

// The free area of the monitor picture is 153 x 113 at (17, 18), which the 4:3 screen fills. For
// 2048 x 1024 the height becomes 153 / 2 = 76, moved down by 19 to top 37. For 768 x 1024 the
// width becomes 113 * 3 / 4 = 84, moved right by 35 to left 52.
TEST(WallpaperDialog, PreviewFollowsTheScreenShape) {
  struct Row {
    int width, height;
    RECT place;  // left, top, right, bottom in the monitor picture
  } rows[] = {
      {1024, 768, {17, 18, 170, 131}},
      {2048, 1024, {17, 37, 17 + 153, 37 + 76}},
      {768, 1024, {52, 18, 52 + 84, 18 + 113}},
  };
  ovtest::ItemModel model(2);
  for (const Row& row : rows) {
    SCOPED_TRACE(std::to_string(row.width) + " x " + std::to_string(row.height));
    ASSERT_TRUE(PfSetScreen(row.width, row.height, 24, FALSE));
    RECT seen{};
    COLORREF casePixel = 0, screenPixel = 0;
    Driver driver;
    driver.drive = [&](HWND dialog) {
      HWND monitor = GetDlgItem(dialog, 300);
      // The preview is a child of the monitor picture and carries the same id, 300, so it is
      // looked up in two steps.
      HWND preview = GetDlgItem(monitor, 300);
      char name[64] = {};
      GetClassNameA(preview, name, sizeof name);
      EXPECT_STREQ(name, OVPREVIEW_CLASS);
      GetWindowRect(preview, &seen);
      // Two points are the two corners of the rectangle, turned from screen coordinates into those
      // of the monitor picture.
      MapWindowPoints(nullptr, monitor, reinterpret_cast<POINT*>(&seen), 2);
      // The monitor picture: its case, and its screen area where the preview leaves it free.
      HDC dc = GetDC(monitor);
      casePixel = GetPixel(dc, 10, 10);
      screenPixel = GetPixel(dc, 20, 20);
      ReleaseDC(monitor, dc);
      EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dialog, IDOK)));  // a preview picture was made
      Click(dialog, IDCANCEL);
    };
    WallpaperSettings s = Settings(model.window());
    EXPECT_EQ(RunWallpaper(model.window(), 10022, &s, &driver), IDCANCEL);
    EXPECT_EQ(seen.left, row.place.left);
    EXPECT_EQ(seen.top, row.place.top);
    EXPECT_EQ(seen.right, row.place.right);
    EXPECT_EQ(seen.bottom, row.place.bottom);
    EXPECT_EQ(casePixel, RGB(0xE8, 0xE4, 0xDC));
    // The point (20, 20) shows the bare screen colour when the preview starts below it. In this
    // table that is checked for the 2048 x 1024 row, whose preview starts at 37.
    if (row.place.top > 20) {
      EXPECT_EQ(screenPixel, RGB(0x00, 0x80, 0x80));
    }
  }
  // Puts back 1024 x 768, the size on which the expected origins of a later test depend.
  PfSetScreen(1024, 768, 24, FALSE);
}

// Each row fills the registry, opens the dialog, notes which placement radio is checked and
// cancels. Radio 256 stands for tiled, 258 for stretched and 260 for a free position. The simple
// dialog is expected to show 257 for the same origin values that check 260 in the full one. Text
// that is no number, or is too long, counts as 0 without spoiling the other values.
TEST(WallpaperDialog, OpensWithThePlacementOfTheRegistry) {
  struct Row {
    const char* name;
    Values values;
    int templateId;
    int checked;
    int x, y;
  } rows[] = {
      {"stretched by style", {{"TileWallpaper", "0"}, {"WallpaperStyle", "2"}}, 10022, 258, 0, 0},
      {"tiled", {{"TileWallpaper", "1"}}, 10022, 256, 0, 0},
      {"placed",
       {{"TileWallpaper", "0"}, {"WallpaperOriginX", "100"}, {"WallpaperOriginY", "50"}},
       10022,
       260,
       100,
       50},
      {"placed, simple dialog",
       {{"TileWallpaper", "0"}, {"WallpaperOriginX", "100"}, {"WallpaperOriginY", "50"}},
       10033,
       257,
       100,
       50},
      {"not numbers read 0",
       {{"TileWallpaper", "zwei"}, {"WallpaperOriginX", "x9"}},
       10022,
       257,
       0,
       0},
      {"an overlong value reads 0",
       {{"TileWallpaper", "1"}, {"WallpaperOriginX", std::string(40, '7')}},
       10022,
       256,
       0,
       0},
  };
  ovtest::ItemModel model(2);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    SetDesktop(row.values);
    std::vector<int> checked;
    bool placedEnabled = false;
    std::string x, y;
    Driver driver;
    driver.drive = [&](HWND dialog) {
      // All checked radios are collected, not just the first, so the comparison below also proves
      // that exactly one is checked. An id the template does not have is skipped.
      for (int id = 256; id <= 260; ++id)
        if (GetDlgItem(dialog, id) && IsDlgButtonChecked(dialog, id) == BST_CHECKED)
          checked.push_back(id);
      // The position fields are looked for because the simple template need not have them; they
      // are compared for 10022 alone.
      if (HWND edit = GetDlgItem(dialog, 262)) {
        placedEnabled = IsWindowEnabled(edit);
        char text[16] = {};
        GetDlgItemTextA(dialog, 262, text, sizeof text);
        x = text;
        GetDlgItemTextA(dialog, 264, text, sizeof text);
        y = text;
      }
      Click(dialog, IDCANCEL);
    };
    WallpaperSettings s = Settings(model.window());
    s.fullDialog = row.templateId == 10022;
    EXPECT_EQ(RunWallpaper(model.window(), row.templateId, &s, &driver), IDCANCEL);
    EXPECT_EQ(checked, std::vector<int>{row.checked});
    if (row.templateId == 10022) {
      EXPECT_EQ(x, std::to_string(row.x));
      EXPECT_EQ(y, std::to_string(row.y));
      EXPECT_EQ(placedEnabled, row.checked == 260);
    }
  }
}

// OK with a collage of one cell of 300 x 200 (the album's thumbnail size) after a click on
// `radio`, on a registry holding `before`.
TEST(WallpaperDialog, OkWritesTheDesktopValuesOfThePlacement) {
  // An empty string in `after` means present but empty, unlike "-". The right bottom origin is the
  // screen less the cell: 1024 - 300 = 724 and 768 - 200 = 568. Stretching depends on what was
  // there before: with a WallpaperStyle value it is written as style 2 and tile 0, without one as
  // tile 2, and no style value is created.
  struct Row {
    const char* name;
    Values before;
    int radio;
    Values after;  // "-" = absent
  } rows[] = {
      {"right bottom",
       {{"TileWallpaper", "0"}},
       259,
       {{"TileWallpaper", "0"},
        {"WallpaperOriginX", "724"},
        {"WallpaperOriginY", "568"},
        {"WallpaperStyle", "-"}}},
      {"tiled with a style value",
       {{"TileWallpaper", "0"}, {"WallpaperStyle", "2"}},
       256,
       {{"TileWallpaper", "1"},
        {"WallpaperStyle", "0"},
        {"WallpaperOriginX", ""},
        {"WallpaperOriginY", ""}}},
      {"stretched with a style value",
       {{"TileWallpaper", "1"}, {"WallpaperStyle", "0"}},
       258,
       {{"TileWallpaper", "0"}, {"WallpaperStyle", "2"}}},
      {"stretched without a style value",
       {{"TileWallpaper", "1"}},
       258,
       {{"TileWallpaper", "2"}, {"WallpaperStyle", "-"}}},
      {"placed",
       {{"TileWallpaper", "1"}},
       260,
       {{"TileWallpaper", "0"}, {"WallpaperOriginX", "100"}, {"WallpaperOriginY", "50"}}},
  };
  ovtest::ItemModel model(3);
  HWND control = model.window();
  cmdtest::Recorder recorder(control);
  // Answers the thumbnail size in place of the control, which fixes the collage cell at 300 x 200
  // and so the origins expected above.
  recorder.Handle(OVM_GETTHUMBSIZE, [](WPARAM, LPARAM l) {
    auto* size = reinterpret_cast<INT*>(l);
    size[0] = 300;
    size[1] = 200;
    return LRESULT{1};
  });
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    SetDesktop(row.before);
    Driver driver;
    driver.drive = [&](HWND dialog) {
      // The order matters: first the collage is chosen, then the placement and its position, then
      // the rebuild timer's turn makes the picture from these settings, and only then is OK
      // pressed.
      Click(dialog, 290);
      Click(dialog, row.radio);
      if (row.radio == 260) {
        SetDlgItemTextA(dialog, 262, "100");
        SetDlgItemTextA(dialog, 264, "50");
      }
      Rebuild(dialog);
      Click(dialog, IDOK);
    };
    WallpaperSettings s = Settings(control);
    EXPECT_EQ(RunWallpaper(control, 10022, &s, &driver), IDOK);
    EXPECT_TRUE(driver.boxes.empty());
    for (const auto& [name, value] : row.after) {
      SCOPED_TRACE(name);
      // The fallback text "(absent)" keeps a missing value from passing as the empty origins that
      // the tiled row expects.
      if (value == "-")
        EXPECT_FALSE(Desktop(name.c_str()).has_value());
      else
        EXPECT_EQ(Desktop(name.c_str()).value_or("(absent)"), value);
    }
    EXPECT_EQ(Desktop("Wallpaper").value_or(""), WallpaperSuitePath());
    // The settings belong to the test and outlive the dialog, so after OK they must hold no
    // pointer to a temporary file or picture.
    EXPECT_EQ(s.collageFile, nullptr);
    EXPECT_EQ(s.imageFile, nullptr);
    EXPECT_EQ(s.previewHeader, nullptr);
  }
  // The overload with an error code does not throw when the file is not there.
  std::error_code ignored;
  std::filesystem::remove(LinuxWallpaperPath(), ignored);
}

// Compares the wallpaper file with Pillow's composition of the thumbnails: 2 x 2 cells of
// tw x th on the background, items in the given cell order, each centred (cut when larger).
constexpr char kCollageCheck[] = R"(
import numpy as np
from PIL import Image
def answer(data):
    path, head, sizes, blob = data.split(b'\n', 3)
    tw, th, b, g, r, *order = map(int, head.split())
    pics, at = [], 0
    for size in sizes.split():
        w, h = map(int, size.split(b'x'))
        pixels = np.frombuffer(blob[at:at + w * h * 3], np.uint8).reshape(h, w, 3)[:, :, ::-1]
        pics.append(Image.fromarray(np.ascontiguousarray(pixels), 'RGB'))
        at += w * h * 3
    got = Image.open(path.decode())
    if got.size != (2 * tw, 2 * th):
        return f'size {got.size}'.encode()
    want = Image.new('RGB', (2 * tw, 2 * th), (r, g, b))
    for cell, k in enumerate(order):
        p = pics[k]
        w, h = p.size
        cw, ch = min(w, tw), min(h, th)
        p = p.crop(((w - cw) // 2, (h - ch) // 2, (w - cw) // 2 + cw, (h - ch) // 2 + ch))
        want.paste(p, ((cell % 2) * tw + (tw - cw) // 2, (cell // 2) * th + (th - ch) // 2))
    return b'ok' if got.convert('RGB').tobytes() == want.tobytes() else b'differs'
)";

// Turns a DIB into tightly packed rows from the top, three bytes a pixel, which is the form the
// Python check reads. It needs 24 or 32 bits a pixel; the fourth byte of a 32-bit pixel is
// dropped.
std::string TopDownBgr(const BITMAPINFOHEADER* h, const BYTE* bits) {
  const int w = h->biWidth, ht = std::abs(h->biHeight), bpp = h->biBitCount / 8;
  // DIB rows are padded to a multiple of 4 bytes: 5 pixels of 24 bits take (120 + 31) / 32 * 4 =
  // 16 bytes, of which 15 are pixels.
  const int stride = (w * h->biBitCount + 31) / 32 * 4;
  std::string out;
  for (int y = 0; y < ht; ++y) {
    // A positive height means the bottom row is stored first, so output row 0 is then read from
    // stored row ht - 1.
    const BYTE* row = bits + static_cast<size_t>(h->biHeight > 0 ? ht - 1 - y : y) * stride;
    for (int x = 0; x < w; ++x) out.append(reinterpret_cast<const char*>(row + bpp * x), 3);
  }
  return out;
}

// Runs the menu command instead of opening the dialog directly, so the way from the selection to
// the finished file is covered. Three pictures on a 2 x 2 grid leave one cell over, and the two
// passes check the filling order by rows and by columns.
TEST(WallpaperDialog, CollageOfThreeSelectedThumbnailsIsPillowsComposition) {
  for (bool byColumns : {false, true}) {
    SCOPED_TRACE(byColumns ? "column-major" : "row-major");
    ovtest::ItemModel model(6, 6);
    HWND control = model.window();
    // The style is set on the live window, so the control learns of the new order through its
    // style messages, before anything is selected.
    if (byColumns)
      SetWindowLongA(control, GWL_STYLE, GetWindowLongA(control, GWL_STYLE) | OVS_COLUMNMAJOR);
    const int selected[] = {1, 3, 4};
    for (int i : selected) kqSendMsg(control, OVM_SELECTITEM, i, MAKELONG(1, 0));
    SetDesktop({{"TileWallpaper", "1"}});
    Driver driver;
    driver.drive = [&](HWND dialog) {
      Click(dialog, 290);
      Rebuild(dialog);
      Click(dialog, IDOK);
    };
    PfSetModalHook(Hook, &driver);
    cmdtest::Command(control, IDM_WALLPAPER);
    PfSetModalHook(nullptr, nullptr);
    EXPECT_TRUE(driver.boxes.empty());
    ASSERT_EQ(Desktop("Wallpaper").value_or(""), WallpaperSuitePath());

    INT size[2] = {};
    kqSendMsg(control, OVM_GETTHUMBSIZE, 0, reinterpret_cast<LPARAM>(size));
    OverviewColors colours{OVERVIEWCOLORS_SIZE, 0, 0, 0, 0, 0};
    kqSendMsg(control, OVM_GETCOLORS, 0, reinterpret_cast<LPARAM>(&colours));
    const COLORREF back = colours.imageAreaColor;
    // The colour goes out as blue, green, red, the order in which the script unpacks it. The last
    // four numbers name the picture in each cell, counted along the rows: by rows 0 1 2, by
    // columns 0 2 1, since picture 1 then lies below picture 0. The fourth cell starts over with
    // picture 0.
    std::string head = std::to_string(size[0]) + " " + std::to_string(size[1]) + " " +
                       std::to_string(GetBValue(back)) + " " + std::to_string(GetGValue(back)) +
                       " " + std::to_string(GetRValue(back)) +
                       (byColumns ? " 0 2 1 0" : " 0 1 2 0");  // columns run down
    std::string sizes, blob;
    for (int i : selected) {
      // The thumbnail has to be loaded before its header and bits are read below.
      ASSERT_EQ(LOWORD(kqSendMsg(control, OVM_LOADITEMTHUMB, i, 0)), 1);
      const OverviewItem* item = model.control()->items[i];
      sizes += std::to_string(item->thumb->biWidth) + "x" +
               std::to_string(std::abs(item->thumb->biHeight)) + " ";
      // Sizes and pixels are appended in the same order; the script finds each picture by adding
      // up the sizes before it.
      blob += TopDownBgr(item->thumb, item->thumbBitsPtr);
    }
    std::vector<std::optional<std::string>> answers;
    // The script splits at the first three newlines only, so bytes of value 10 within the pixels
    // do no harm.
    if (!suitetest::PythonTable(kCollageCheck,
                                {LinuxWallpaperPath() + "\n" + head + "\n" + sizes + "\n" + blob},
                                &answers))
      GTEST_SKIP() << "Pillow not available";
    // A script that raised gives no answer, which is told apart here from a picture that differs.
    EXPECT_EQ(answers[0].value_or("raised"), "ok");
  }
}

// OK must fail as a whole: one error box, the dialog still open with its picture and temporary
// file, and the desktop values as they were. Cancel then has to remove the temporary file.
TEST(WallpaperDialog, UnwritableWallpaperKeepsTheDialogAndItsTemporaries) {
  ovtest::ItemModel model(2);
  HWND control = model.window();
  SetDesktop({{"TileWallpaper", "1"}, {"Wallpaper", "before"}});
  // The wallpaper's name is taken by a folder that is not empty: no file can replace it (as
  // for a read-only Windows folder, which root would still write).
  const std::string blocked = LinuxWallpaperPath();
  // A file of that name left by an earlier test would keep the folder from being created.
  std::filesystem::remove(blocked);
  std::filesystem::create_directories(blocked + "/inside");
  std::string temporary;
  bool openAfterOk = false, temporaryKept = false;
  Driver driver;
  driver.drive = [&](HWND dialog) {
    Click(dialog, 290);
    Rebuild(dialog);
    // The dialog keeps the pointer to its settings in the window's user data; this is the same
    // structure the test passed in.
    auto* s = reinterpret_cast<WallpaperSettings*>(GetWindowLongPtrA(dialog, GWLP_USERDATA));
    ASSERT_NE(s->collageFile, nullptr);
    // The name is copied because it is needed again after the dialog has closed and given up its
    // temporaries.
    temporary = s->collageFile;
    Click(dialog, IDOK);
    // Looked at between the failed OK and Cancel, the only moment at which the kept state can be
    // seen.
    openAfterOk = IsWindow(dialog) && s->previewHeader != nullptr;
    temporaryKept = std::filesystem::exists(LinuxPath(temporary));
    // Since the failed OK leaves the dialog open, this click is what ends the modal loop.
    Click(dialog, IDCANCEL);
  };
  WallpaperSettings s = Settings(control);
  EXPECT_EQ(RunWallpaper(control, 10022, &s, &driver), IDCANCEL);
  // The folder is removed before the checks, as a failing ASSERT would leave the test early and
  // block the name for later ones.
  std::filesystem::remove_all(blocked);
  EXPECT_TRUE(openAfterOk);
  EXPECT_TRUE(temporaryKept);
  ASSERT_EQ(driver.boxes.size(), 1u);
  EXPECT_EQ(driver.boxes[0], "書き込みエラー: " + WallpaperSuitePath());
  EXPECT_EQ(Desktop("Wallpaper").value_or(""), "before");
  EXPECT_EQ(Desktop("TileWallpaper").value_or(""), "1");
  ASSERT_FALSE(temporary.empty());
  EXPECT_FALSE(std::filesystem::exists(LinuxPath(temporary)));  // gone with the dialog
}

// The file of item 0 is deleted before the dialog opens, and the real picture is asked for. The
// dialog must then disable radio 291, check the collage instead and write that choice back as
// image kind 0.
TEST(WallpaperDialog, RealPictureIsUnavailableForAMissingFile) {
  ovtest::ItemModel model(2);
  HWND control = model.window();
  DeleteFileA(model.control()->items[0]->path);
  bool realEnabled = true;
  int kindChecked = 0;
  Driver driver;
  driver.drive = [&](HWND dialog) {
    realEnabled = IsWindowEnabled(GetDlgItem(dialog, 291));
    kindChecked = IsDlgButtonChecked(dialog, 290) == BST_CHECKED ? 290 : 291;
    Click(dialog, IDCANCEL);
  };
  WallpaperSettings s = Settings(control, 1);
  RunWallpaper(control, 10022, &s, &driver);
  EXPECT_FALSE(realEnabled);
  EXPECT_EQ(kindChecked, 290);
  EXPECT_EQ(s.imageKind, 0);
}

}  // namespace

namespace {

// The picture of a bitmap file: width, height, bit count; zeros when it cannot be read.
std::tuple<int, int, int> BitmapSize(const std::string& suitePath) {
  // Reads the picture back through the library's own reader, so a test can compare the wallpaper's
  // size and depth in one step.
  HANDLE handle = CreateFileA(suitePath.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return {0, 0, 0};
  MemFile* file = kqAllocFileMem(MEMFILE_HANDLE, handle, 0);
  DibImage picture{};
  DIB_ReadFile(nullptr, file, IMGTYPE_BITMAP, 0, 0, nullptr, nullptr, &picture.header,
               &picture.bits);
  // Freeing the memory file does not close the handle it was made from, so the handle is closed
  // separately afterwards.
  kqFreeFileMem(file);
  CloseHandle(handle);
  if (!picture.header) return {0, 0, 0};
  // The numbers are copied out before the header they come from is freed.
  std::tuple<int, int, int> size{picture.header->biWidth, std::abs(picture.header->biHeight),
                                 picture.header->biBitCount};
  DIB_Free(picture.header, picture.bits);
  return size;
}

// Radio 291 must already be checked, as image kind 1 was asked for and the file exists. The
// wallpaper must then have the picture's own width and height at 24 bits, not those of a thumbnail
// or of the screen.
TEST(WallpaperDialog, RealPictureBecomesTheWallpaperAtItsOwnSize) {
  ovtest::ItemModel model(2);
  SetDesktop({{"TileWallpaper", "0"}});
  Driver driver;
  driver.drive = [&](HWND dialog) {
    EXPECT_EQ(IsDlgButtonChecked(dialog, 291), BST_CHECKED);
    Click(dialog, 256);
    Rebuild(dialog);
    Click(dialog, IDOK);
  };
  WallpaperSettings s = Settings(model.window(), 1);
  EXPECT_EQ(RunWallpaper(model.window(), 10022, &s, &driver), IDOK);
  EXPECT_EQ(BitmapSize(WallpaperSuitePath()),
            std::make_tuple(ovtest::kPictureWidth, ovtest::kPictureHeight, 24));
  EXPECT_EQ(Desktop("TileWallpaper").value_or(""), "1");
  std::error_code ignored;
  std::filesystem::remove(LinuxWallpaperPath(), ignored);
}

// An album whose thumbnail size is 0 x 0 gives cells of 1 x 1 instead of a division by zero.
TEST(WallpaperDialog, ZeroThumbnailSizeCountsAsOnePixel) {
  ovtest::ItemModel model(3);
  HWND control = model.window();
  cmdtest::Recorder recorder(control);
  recorder.Handle(OVM_GETTHUMBSIZE, [](WPARAM, LPARAM l) {
    reinterpret_cast<INT*>(l)[0] = reinterpret_cast<INT*>(l)[1] = 0;
    return LRESULT{1};
  });
  // Two selected items make a collage of two cells, so its width also shows that each cell counts
  // as one pixel.
  kqSendMsg(control, OVM_SELECTITEM, 0, MAKELONG(1, 0));
  kqSendMsg(control, OVM_SELECTITEM, 2, MAKELONG(1, 0));
  SetDesktop({{"TileWallpaper", "1"}});
  Driver driver;
  driver.drive = [&](HWND dialog) {
    Click(dialog, 290);
    Rebuild(dialog);
    Click(dialog, IDOK);
  };
  WallpaperSettings s = Settings(control, 0);
  EXPECT_EQ(RunWallpaper(control, 10022, &s, &driver), IDOK);
  // Two items on a 4:3 screen: one row of two cells.
  EXPECT_EQ(BitmapSize(WallpaperSuitePath()), std::make_tuple(2, 1, 24));
  std::error_code ignored;
  std::filesystem::remove(LinuxWallpaperPath(), ignored);
}

// The desktop refuses the picture when it cannot keep its copy: OK then reports the failure and
// the dialog stays open with its temporary file.
TEST(WallpaperDialog, RefusedDesktopUpdateIsReportedAndKeepsTheDialog) {
  // Unlike the test with the blocked wallpaper name, the obstacle here is in the data folder,
  // where the desktop puts its copy under a name made of the process id and a serial number.
  ovtest::ItemModel model(2);
  HWND control = model.window();
  SetDesktop({{"TileWallpaper", "1"}});
  char data[1024] = {};
  ASSERT_GT(PfGetDataFolder(data, sizeof data), 0u);
  std::vector<std::string> blocked;
  // Earlier tests in this process may already have used up some serial numbers, so a whole range
  // is blocked and not just the first. It must reach beyond the next number in use.
  for (int serial = 1; serial <= 200; ++serial) {
    blocked.push_back(std::string(data) + "/wallpaper-" + std::to_string(getpid()) + "-" +
                      std::to_string(serial) + ".bmp");
    std::filesystem::remove(blocked.back());  // a picture kept by an earlier test
    // The inner folder makes each one non-empty, so that no file can take its place.
    std::filesystem::create_directories(blocked.back() + "/inside");
  }
  bool open = false, kept = false;
  std::string temporary;
  Driver driver;
  driver.drive = [&](HWND dialog) {
    Click(dialog, 290);
    Rebuild(dialog);
    auto* s = reinterpret_cast<WallpaperSettings*>(GetWindowLongPtrA(dialog, GWLP_USERDATA));
    ASSERT_NE(s->collageFile, nullptr);
    temporary = s->collageFile;
    Click(dialog, IDOK);
    // Both facts are recorded before Cancel, which closes the dialog.
    open = IsWindow(dialog) != FALSE;
    kept = std::filesystem::exists(LinuxPath(temporary));
    Click(dialog, IDCANCEL);
  };
  WallpaperSettings s = Settings(control);
  EXPECT_EQ(RunWallpaper(control, 10022, &s, &driver), IDCANCEL);
  // The blocked names are freed before the checks, so that later tests can set a wallpaper again.
  for (const std::string& folder : blocked) std::filesystem::remove_all(folder);
  std::error_code ignored;
  std::filesystem::remove(LinuxWallpaperPath(), ignored);
  EXPECT_TRUE(open);
  EXPECT_TRUE(kept);
  EXPECT_EQ(driver.boxes.size(), 1u);
}

}  // namespace

}  // namespace wallpaper_test
