// A newcomer's first session with the folder gallery on an X server of the test's own with
// openbox, in a fresh HOME whose Pictures folder holds four pictures (JPEG, 24-bit PNG, grey PNG,
// TIFF), driven with xdotool and checked in screenshots read with Pillow/numpy:
//   1. the first start (no folder named anywhere) shows the Pictures folder: its name in the
//      title and its four thumbnails;
//   2. a double click on the 24-bit PNG opens a viewer whose title gives 24 bits; the JPEG
//      resized in its viewer (500 typed as its width, the aspect ratio kept) and saved over
//      itself: after the overwrite question the JPEG options dialog is the active window and
//      Return there saves; the file read back is 500 x 375;
//   3. 表示 → ﾌﾟﾛﾊﾟﾃｨ opens the property sheet of the selected picture; ファイル → ﾃﾞｻﾞｲﾝの変更
//      opens the design sheet, where clicks on its page drop a combo box's list and open the
//      colour dialog of a button; in ファイル, whose 印刷 and 環境設定 share the mnemonic P, P
//      P Enter opens the settings dialog;
//   4. ファイル → 印刷, then OK, writes one A4 page to the PDF printer (the documents folder);
//   5. 表示 → ｽﾗｲﾄﾞｼｮｰ shows a whole picture (smaller than the screen: at its own size, centred).
// With SUITE_SHOTS_DIR set, the screenshots of each step are copied there as PNG files.
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "child_process.h"
#include "program.h"
#include "walk_shell.h"
#include "xvfb.h"

namespace first_start_x11_test {  // one unity batch may hold several test files

namespace {

using walktest::ActiveWindow;
using walktest::Checked;
using walktest::Click;
using walktest::Gone;
using walktest::Keys;
using walktest::NameOf;
using walktest::Output;
using walktest::Passed;
using walktest::Quoted;
using walktest::Utf8;

using programtest::BinaryFolder;
using programtest::Program;

// The pictures: flat colours crossed by a black diagonal, 400 x 300.
struct Picture {
  std::string name, colour, options;
};
const std::vector<Picture> kPictures = {
    {"a.jpg", "C84B32", "-type truecolor "},
    {"b.png", "3CA064", "-type truecolor PNG24:"},
    {"c.png", "5A5A5A", "-colorspace gray -depth 8 -define png:color-type=0 "},  // 8-bit grey
    {"d.tif", "5064C8", "-type truecolor "},
};

// The first visible X window whose class is `cls` ("" when there is none yet).
std::string WindowOfClass(const std::string& cls) {
  std::string ids =
      Output("xdotool search --onlyvisible --class " + Quoted("^" + cls + "$") + " 2>/dev/null");
  return ids.substr(0, ids.find('\n'));
}
std::string WindowNamed(const std::string& part) {
  std::string ids = Output("xdotool search --onlyvisible --name " + Quoted(part) + " 2>/dev/null");
  return ids.substr(0, ids.find('\n'));
}

class Shots {
 public:
  Shots() : folder_(pftest::TestDataFolder() + "/shots") { mkdir(folder_.c_str(), 0700); }
  // A screenshot of the screen or one window as xwd dumps it ("" when none could be taken).
  std::string Take(const std::string& name, const std::string& window = "") {
    const std::string path = folder_ + "/" + name + ".xwd";
    return walktest::Dump(window, path) ? path : "";
  }
  // Keeps a screenshot for a person to look at (SUITE_SHOTS_DIR), under its step's name.
  void Keep(const std::string& path, const std::string& name) { walktest::KeepAsPng(path, name); }
  // A check of walk_checks.py (or of a script beside it), answered by one checker process.
  std::string Python(const std::string& script, const std::string& args) {
    return checker_.Run((script == "walk_checks.py" ? "" : script + " ") + args);
  }
  const std::string& Folder() const { return folder_; }

 private:
  std::string folder_;
  walktest::Checker checker_{std::string(SOURCE_FOLDER) + "/walk_checks.py"};
};

TEST(FirstStartOnX11, PicturesFolderViewerPropertiesPrintAndSlideShow) {
  auto& x = pftest::Xvfb::Get();
  ASSERT_TRUE(x.ok());
  ASSERT_TRUE(x.StartManager());
  const std::string root = pftest::TestDataFolder();
  const std::string home = root + "/home";
  const std::string pictures = home + "/Pictures", documents = home + "/Documents";
  for (const std::string& d : {home, pictures, documents, home + "/.config"})
    ASSERT_EQ(mkdir(d.c_str(), 0700), 0) << d;
  std::ofstream(home + "/.config/user-dirs.dirs")
      << "XDG_PICTURES_DIR=\"$HOME/Pictures\"\nXDG_DOCUMENTS_DIR=\"$HOME/Documents\"\n";
  // The test's folder is drive D: of its own, so that the gallery's tree shows what the test
  // made there, whatever the machine's root holds (C: stays closed).
  setenv("IMAGESUITE_DRIVES", ("D=" + root).c_str(), 1);
  setenv("HOME", home.c_str(), 1);
  unsetenv("IMAGESUITE_DATA");
  unsetenv("XDG_DATA_HOME");
  unsetenv("XDG_CONFIG_HOME");
  setenv("PYTHONUTF8", "1", 1);
  for (const Picture& p : kPictures)
    ASSERT_EQ(system(("convert -size 400x300 xc:#" + p.colour +
                      " -stroke black -strokewidth 3 -draw 'line 0,0 399,299' " + p.options +
                      Quoted(pictures + "/" + p.name))
                         .c_str()),
              0)
        << p.name;
  ASSERT_EQ(system(Quoted(BinaryFolder() + "/suitesetup").c_str()), 0);
  // The gallery's ini file is the install's: without it the start is a first start.
  const std::string ini = BinaryFolder() + "/foldergallery.INI";
  const std::string kept = root + "/foldergallery.INI.kept";
  const bool hadIni = rename(ini.c_str(), kept.c_str()) == 0;
  struct RestoreIni {
    std::string ini, kept;
    bool had;
    ~RestoreIni() {
      unlink(ini.c_str());
      if (had) rename(kept.c_str(), ini.c_str());
    }
  } restore{ini, kept, hadIni};
  Shots shots;
  std::string report;

  // 1. The first start shows the Pictures folder.
  Program gallery(BinaryFolder() + "/foldergallery", {}, root + "/gallery.err");
  std::string galleryWindow;
  ASSERT_TRUE(pftest::WaitUntil([&] { return !(galleryWindow = WindowNamed("Pictures]")).empty(); },
                                "the gallery's window named after the Pictures folder", 60000))
      << NameOf(WindowOfClass("#32770"));
  EXPECT_EQ(NameOf(galleryWindow).find(Utf8(u8"無効")), std::string::npos);
  std::vector<std::string> colours;
  // (The grey picture's thumbnail touches the window's own greys: the three colours are found.)
  for (const Picture& p : kPictures)
    if (p.name != "c.png") colours.push_back(p.colour);
  std::string shot;
  ASSERT_TRUE(pftest::WaitUntil(
      [&] {
        std::string args = Quoted(shot = shots.Take("gallery")) + " 72 54";
        for (const std::string& c : colours) args += " " + c;
        return Passed(report = shots.Python("gallery_cells.py", args));
      },
      "the four thumbnails", 60000))
      << report;
  shots.Keep(shot, "01_gallery_first_start");
  int px = 0, py = 0, pw = 0, ph = 0;
  ASSERT_EQ(sscanf(report.substr(report.find(kPictures[1].colour + ":")).c_str(),
                   "%*[^:]: %dx%d at %d,%d", &pw, &ph, &px, &py),
            4)
      << report;

  // 2. The 24-bit PNG in a viewer: its title gives its depth.
  Click(px + pw / 4, py + ph * 3 / 4, 2);
  std::string viewer;
  ASSERT_TRUE(pftest::WaitUntil([&] { return !(viewer = WindowOfClass("kqImageViewSDI")).empty(); },
                                "the viewer", 60000));
  ASSERT_TRUE(pftest::WaitUntil([&] { return NameOf(viewer).find("b.png") != std::string::npos; },
                                "the viewer's title", 60000));
  EXPECT_NE(NameOf(viewer).find(Utf8(u8"(24ﾋﾞｯﾄ")), std::string::npos) << NameOf(viewer);
  shots.Keep(shots.Take("viewer"), "02_viewer_png_24bit");
  Keys(viewer, "alt+F4");
  ASSERT_TRUE(pftest::WaitUntil([&] { return Gone(viewer); }, "the viewer closed", 60000));

  // 2b. The JPEG saved over itself from its viewer: after the overwrite question the JPEG
  // options dialog is the active window, so that Return, pressed where the person is, saves.
  int jx = 0, jy = 0, jw = 0, jh = 0;
  ASSERT_EQ(sscanf(report.substr(report.find(kPictures[0].colour + ":")).c_str(),
                   "%*[^:]: %dx%d at %d,%d", &jw, &jh, &jx, &jy),
            4)
      << report;
  const std::string jpeg = pictures + "/" + kPictures[0].name;
  auto bytesOf = [](const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  };
  const std::string jpegBefore = bytesOf(jpeg);
  Click(jx + jw / 4, jy + jh * 3 / 4, 2);
  ASSERT_TRUE(pftest::WaitUntil([&] { return !(viewer = WindowOfClass("kqImageViewSDI")).empty(); },
                                "the JPEG's viewer", 60000));
  ASSERT_TRUE(pftest::WaitUntil([&] { return NameOf(viewer).find("a.jpg") != std::string::npos; },
                                "the JPEG viewer's title", 60000));
  // 2c. 編集 → ｲﾒｰｼﾞｻｲｽﾞの変更 with the aspect ratio kept: 500 typed into the width field stays
  // there as typed (each digit after the one before) while the height follows, and OK makes the
  // picture 500 x 375, as the saved file shows.
  Keys(viewer, "alt+e g");
  std::string resize;
  ASSERT_TRUE(
      pftest::WaitUntil([&] { return !(resize = WindowNamed(Utf8(u8"画像ｻｲｽﾞの変更"))).empty(); },
                        "the resize dialog", 60000));
  Keys(resize, "Home shift+End BackSpace");
  ASSERT_EQ(system(("xdotool windowactivate --sync " + resize + " type --delay 120 500").c_str()),
            0);
  shots.Keep(shots.Take("resize"), "02c_resize_width_typed");
  Keys(resize, "Return");
  ASSERT_TRUE(pftest::WaitUntil([&] { return Gone(resize); }, "the resize dialog closed", 60000));
  Keys(viewer, "alt+f a");
  std::string saveAs;
  ASSERT_TRUE(
      pftest::WaitUntil([&] { return !(saveAs = WindowNamed(Utf8(u8"名前を付けて保存"))).empty(); },
                        "save as", 60000));
  Keys(saveAs, "Return");  // the picture's own name, which exists
  std::string question;
  ASSERT_TRUE(pftest::WaitUntil(
      [&] {
        const std::string ids =
            Output("xdotool search --onlyvisible --name " + Quoted(Utf8(u8"名前を付けて保存")));
        for (size_t at = 0; at < ids.size();) {
          const size_t end = ids.find('\n', at);
          const std::string id = ids.substr(at, end - at);
          if (!id.empty() && id != saveAs) return !(question = id).empty();
          at = end == std::string::npos ? ids.size() : end + 1;
        }
        return false;
      },
      "the overwrite question", 60000));
  Keys(question, "Return");  // はい
  std::string options;
  ASSERT_TRUE(pftest::WaitUntil([&] { return !(options = WindowNamed("JPEG")).empty(); },
                                "the JPEG options", 60000));
  ASSERT_TRUE(pftest::WaitUntil([&] { return ActiveWindow() == options; },
                                "the JPEG options active", 15000))
      << "active: " << NameOf(ActiveWindow());
  shots.Keep(shots.Take("jpeg_options"), "02b_jpeg_options_after_overwrite_question");
  ASSERT_EQ(system("xdotool key --clearmodifiers Return"), 0);
  EXPECT_TRUE(pftest::WaitUntil([&] { return Gone(options); }, "the JPEG options closed", 15000));
  EXPECT_TRUE(
      pftest::WaitUntil([&] { return bytesOf(jpeg) != jpegBefore; }, "the JPEG saved", 15000));
  EXPECT_TRUE(pftest::WaitUntil(
      [&] {
        report = Checked(
            "/usr/bin/python3 -c 'import sys\nfrom PIL import Image\n"
            "size = Image.open(sys.argv[1]).size\nprint(size)\n"
            "sys.exit(size != (500, 375))' " +
            Quoted(jpeg));
        return Passed(report);
      },
      "the saved JPEG of 500 x 375", 15000))
      << report;
  Keys(viewer, "alt+F4");
  ASSERT_TRUE(pftest::WaitUntil([&] { return Gone(viewer); }, "the JPEG viewer closed", 60000));
  std::ofstream(jpeg, std::ios::binary | std::ios::trunc)
      << jpegBefore;  // as the later steps know it

  // 3. The selected picture's properties (表示 → ﾌﾟﾛﾊﾟﾃｨ).
  Click(px + pw / 4, py + ph * 3 / 4, 1);
  Keys(galleryWindow, "alt+v p");
  std::string sheet;
  ASSERT_TRUE(
      pftest::WaitUntil([&] { return !(sheet = walktest::DialogOtherThan(galleryWindow)).empty(); },
                        "the property sheet", 60000));
  // The thumbnail page's preview shows the picture.
  EXPECT_TRUE(pftest::WaitUntil(
      [&] {
        shot = shots.Take("properties", sheet);
        return Passed(report =
                          shots.Python("walk_checks.py", "spot " + Quoted(shot) + " " +
                                                             kPictures[1].colour + " 300 200"));
      },
      "the picture in the sheet's preview", 60000))
      << report;
  shots.Keep(shots.Take("properties_screen"), "03_properties");
  Keys(sheet, "Escape");
  ASSERT_TRUE(pftest::WaitUntil([&] { return Gone(sheet); }, "the sheet closed", 60000));

  // 3b. ファイル → ﾃﾞｻﾞｲﾝの変更 (the sheet of the design of new albums): the mouse works inside
  // the sheet's pages. Its first page's controls lie where the dialog units put them (the
  // dialog is 330 x 268 units; its tab control's display area starts 6 units in, below the row
  // of tabs): a click on the 台紙 combo box's arrow drops its list, one on 台紙の色 ... opens the
  // colour dialog.
  Keys(galleryWindow, "alt+f d");
  std::string design;
  ASSERT_TRUE(pftest::WaitUntil(
      [&] { return !(design = walktest::DialogOtherThan(galleryWindow)).empty(); },
      "the design sheet", 60000))
      << shots.Take("design_missing");
  shots.Keep(shots.Take("design_screen"), "03a_design_sheet");
  int dx = 0, dy = 0, dw = 0, dh = 0;
  const std::string geometry = Output("xdotool getwindowgeometry --shell " + design);
  ASSERT_EQ(sscanf(geometry.c_str(), "WINDOW=%*d X=%d Y=%d WIDTH=%d HEIGHT=%d", &dx, &dy, &dw, &dh),
            4)
      << geometry;
  // The layer draws the dialog's frame (3 pixels) and caption (19) inside the X window.
  const double ux = (dw - 6) / 330.0, uy = (dh - 6 - 19) / 268.0;
  const int pageX = dx + 3 + int(6 * ux) + 4, pageY = dy + 3 + 19 + int(14 * uy) + 12;
  auto onPage = [&](double ux0, double uy0) {
    Click(pageX + int(ux0 * ux), pageY + int(uy0 * uy), 1);
  };
  onPage(298, 12);  // the combo box (178-304 across) near its arrow
  std::string list;
  EXPECT_TRUE(pftest::WaitUntil([&] { return !(list = WindowOfClass("ComboLBox")).empty(); },
                                "the dropped list of 台紙", 20000));
  shots.Keep(shots.Take("design_combo_screen"), "03b_design_sheet_combo");
  if (!list.empty()) {
    Keys(design, "Escape");
    EXPECT_TRUE(pftest::WaitUntil([&] { return Gone(list); }, "the list closed", 20000));
  }
  onPage(169, 28);  // 台紙の色 ... (134-204 across, 22-34 down)
  std::string colourDialog;
  EXPECT_TRUE(
      pftest::WaitUntil([&] { return !(colourDialog = WindowNamed(Utf8(u8"色の設定"))).empty(); },
                        "the colour dialog", 20000));
  shots.Keep(shots.Take("design_colour_screen"), "03c_design_sheet_colour_dialog");
  if (!colourDialog.empty()) {
    Keys(colourDialog, "Escape");
    EXPECT_TRUE(
        pftest::WaitUntil([&] { return Gone(colourDialog); }, "the colour dialog closed", 20000));
  }
  Keys(design, "Escape");
  ASSERT_TRUE(pftest::WaitUntil([&] { return Gone(design); }, "the design sheet closed", 60000));

  // 3d. ファイル holds two items of the mnemonic P (印刷 and 環境設定): P highlights 印刷
  // without printing, P again 環境設定, and Enter opens the settings dialog.
  Keys(galleryWindow, "alt+f p p Return");
  std::string settings;
  EXPECT_TRUE(
      pftest::WaitUntil([&] { return !(settings = WindowNamed(Utf8(u8"環境設定"))).empty(); },
                        "the settings dialog", 20000));
  shots.Keep(shots.Take("settings_screen"), "03d_settings_by_a_shared_mnemonic");
  if (!settings.empty()) {
    Keys(settings, "Escape");
    EXPECT_TRUE(
        pftest::WaitUntil([&] { return Gone(settings); }, "the settings dialog closed", 20000));
  }

  // 4. ファイル → 印刷 (the menu's fourth item), OK once the preview is ready.
  Keys(galleryWindow, "alt+f Down Down Down Return");
  std::string printDialog;
  ASSERT_TRUE(pftest::WaitUntil(
      [&] { return !(printDialog = walktest::DialogOtherThan(galleryWindow)).empty(); },
      "the print dialog", 60000));
  EXPECT_TRUE(pftest::WaitUntil(
      [&] {
        shot = shots.Take("print", printDialog);
        return Passed(report = shots.Python("walk_checks.py", "spot " + Quoted(shot) + " " +
                                                                  kPictures[1].colour + " 20 400"));
      },
      "the picture in the print preview", 60000))
      << report;
  shots.Keep(shots.Take("print_screen"), "04_print_dialog");
  const std::string pdf = documents + "/b.png.pdf";
  EXPECT_TRUE(pftest::WaitUntil(
      [&] {
        if (!Gone(printDialog))
          system(("xdotool windowactivate --sync " + printDialog + " key Return").c_str());
        report = Output("pdfinfo " + Quoted(pdf) + " 2>&1");
        return report.find("Pages:           1") != std::string::npos;
      },
      "the PDF printer's page", 60000))
      << report;
  EXPECT_NE(report.find("(A4)"), std::string::npos) << report;

  // The job ends after its file is written: its dialogs close and the gallery takes input again
  // (keys typed to a disabled window are lost).
  EXPECT_TRUE(pftest::WaitUntil([&] { return walktest::DialogOtherThan(galleryWindow).empty(); },
                                "the print job's dialogs closed", 60000));

  // 5. The slide show: a whole picture, at its own size (the screen is larger), centred. The
  // person opens the 表示 menu, waits for it and chooses ｽﾗｲﾄﾞｼｮｰ with its key. The show gives
  // each picture its fixed time and then ends by itself, and a loaded machine checks a shot far
  // slower than that: so the screen is taken again and again (plain screen dumps, cheap) from
  // the moment the show has the screen until the gallery is active again, and the shots are
  // checked afterwards. When no show came, or none of its shots held a whole picture, the
  // person chooses it again (a gallery still busy after the print job, a folder refresh say,
  // takes no command).
  const auto chooseSlideShow = [&] {
    Keys(galleryWindow, "alt+v");
    const long long until = pftest::MonotonicMs() + 20000;
    while (pftest::MonotonicMs() < until)
      if (!WindowOfClass("#32768").empty()) return system("xdotool key --clearmodifiers s") == 0;
    return false;
  };
  const auto showHasWholePicture = [&] {
    // The show has the screen once another window than the gallery is active.
    if (!pftest::WaitUntil(
            [&] {
              const std::string active = ActiveWindow();
              return !active.empty() && active != galleryWindow;
            },
            "the slide show active", 20000))
      return false;
    // At most 40 dumps of 5 MB, a fifth of a second apart: every picture's time is seen.
    std::vector<std::string> dumps;
    for (int i = 0; i < 40 && ActiveWindow() != galleryWindow; ++i) {
      dumps.push_back(shots.Folder() + "/slide" + std::to_string(i) + ".xwd");
      if (system(("xwd -silent -root -out " + Quoted(dumps.back())).c_str()) != 0) dumps.pop_back();
      usleep(200000);
    }
    // One check over all of them, reading the dumps themselves: each start of a checker, and
    // each conversion of a dump, costs seconds on a loaded machine.
    bool found = false;
    if (!dumps.empty()) {
      std::string dumpList, colourList;
      for (const std::string& dump : dumps) dumpList += " " + Quoted(dump);
      for (const Picture& p : kPictures)
        if (p.name != "c.png") colourList += (colourList.empty() ? "" : ",") + p.colour;
      report = shots.Python("walk_checks.py", "whole 400 300 " + colourList + dumpList);
      found = Passed(report);
      if (found)
        system(("convert " + Quoted(report.substr(0, report.find(' '))) + " " +
                Quoted(shot = shots.Folder() + "/slide.png"))
                   .c_str());
    }
    for (const std::string& dump : dumps) unlink(dump.c_str());
    return found;
  };
  bool whole = false;
  for (int attempt = 0; attempt < 5 && !whole; ++attempt) {
    // Each try starts from the gallery, active again after the last show.
    EXPECT_TRUE(
        pftest::WaitUntil([&] { return ActiveWindow() == galleryWindow; }, "the gallery active"));
    whole = chooseSlideShow() && showHasWholePicture();
  }
  EXPECT_TRUE(whole) << report;
  if (!whole) shot = shots.Take("slide");
  shots.Keep(shot, whole ? "05_slide_show" : "05_slide_show_failed");
  ASSERT_EQ(system("xdotool key Escape"), 0);
  Keys(galleryWindow, "alt+F4");
  EXPECT_EQ(gallery.Wait(60000), 0) << [&] {
    std::ifstream in(root + "/gallery.err");
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }();
}

// The slide-show check over made-up screen dumps (1280 x 1024, as the test's screen): a
// 400 x 300 picture of one of the colours, crossed by its diagonal, counts only when the whole
// of it is on the screen, and the check names the first dump that has one.
TEST(FirstStartChecks, SlideShowCheckFindsTheFirstDumpWithAWholePicture) {
  const std::string folder = pftest::TestTempFolder();
  const auto dump = [&](const std::string& name, const std::string& colour, int left, int top) {
    const std::string path = folder + "/" + name + ".ppm";
    const std::string corners = std::to_string(left) + "," + std::to_string(top) + " " +
                                std::to_string(left + 399) + "," + std::to_string(top + 299);
    const std::string draw = colour.empty()
                                 ? ""
                                 : " -fill '#" + colour + "' -draw 'rectangle " + corners +
                                       "' -stroke black -draw 'line " + corners + "'";
    EXPECT_EQ(system(("convert -size 1280x1024 xc:white" + draw + " " + Quoted(path)).c_str()), 0);
    return path;
  };
  const std::string blank = dump("blank", "", 0, 0);
  const std::string cut = dump("cut", kPictures[0].colour, 440, 824);  // a third below the screen
  const std::string other = dump("other", "FF00FF", 440, 362);         // not a picture's colour
  const std::string centred = dump("centred", kPictures[3].colour, 440, 362);
  const std::string colours = kPictures[0].colour + "," + kPictures[3].colour;
  const auto check = [&](const std::vector<std::string>& dumps) {
    std::string args = "whole 400 300 " + colours;
    for (const std::string& d : dumps) args += " " + Quoted(d);
    return Shots().Python("walk_checks.py", args);
  };
  std::string report = check({blank, cut, other});
  EXPECT_FALSE(Passed(report)) << report;
  report = check({blank, cut, centred, other});
  EXPECT_TRUE(Passed(report)) << report;
  EXPECT_EQ(report.substr(0, report.find(' ')), centred) << report;
  for (const std::string& d : {blank, cut, other, centred}) unlink(d.c_str());
}

}  // namespace

}  // namespace first_start_x11_test
