// A person's walk through the built programs on an X server of the test's own with openbox,
// after `./build.sh run`'s set-up (suitesetup's App Paths entries) in a fresh HOME, driven with
// xdotool clicks, keys and typing and checked in xwd screenshots read with Pillow/numpy:
//   1. the folder gallery on a folder of twelve pictures; a double click on the JPEG's
//      thumbnail opens a viewer whose picture at 100 % equals djpeg's decode of the file; the
//      PNG moved away after the gallery listed it shows the retry box (Return retries, and
//      reads it once it is back), and Escape there gives up with the read-error box after it,
//      leaving no viewer frame;
//   2. File > save as album, a name typed in the save dialog, Enter: the album in the install's
//      ALBUM folder (the user's copy of it in HOME), read by a reader of the album file layout,
//      holds the twelve pictures; the gallery closed ends with status 0;
//   3. the album shelf lists the album with its first picture's colour; a double click opens it
//      in an album frame showing the twelve colours; the panel's close-all button ends both the
//      album program and the shelf with status 0;
//   4. the gallery's and the shelf's ini files keep the folder and the album, and nothing was
//      written in the fixture outside the suite's folders in HOME.
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "child_process.h"
#include "program.h"
#include "walk_shell.h"
#include "xvfb.h"

namespace walk_x11_test {  // one unity batch may hold several test files

namespace {

using walktest::ActiveWindow;
using walktest::Checked;
using walktest::Click;
using walktest::Gone;
using walktest::NameOf;
using walktest::Output;
using walktest::Passed;
using walktest::Quoted;
using walktest::SuitePath;
using walktest::Utf8;

using programtest::BinaryFolder;
using programtest::Program;

// The pictures' folder, named in UTF-8 as the file system holds it.
const std::string kFolderName = Utf8(u8"My Pictures 表");

// Twelve flat colours, apart by more than the checkers' tolerance in some channel and far from
// the windows' own greys, blues and selection colours.
const std::vector<std::string> kColours = {"C84B32", "3CA064", "5064C8", "DCC83C",
                                           "46B4BE", "B450AA", "F08C28", "8C78DC",
                                           "8C5A1E", "F0A0B4", "96AA3C", "64788C"};

std::string PictureName(size_t i) {
  const char* kinds[] = {"jpg", "png", "bmp", "gif"};
  return (i == 4 ? Utf8(u8"かな") : "p" + std::to_string(i + 1)) + "." + kinds[i % 4];
}

// The pictures: JPEG, PNG, BMP and GIF in turn, 400 x 300, each its colour crossed by a black
// diagonal; the fifth named in kana.
void MakePictures(const std::string& folder) {
  for (size_t i = 0; i < kColours.size(); ++i) {
    const std::string path = folder + "/" + PictureName(i);
    ASSERT_EQ(system(("convert -size 400x300 xc:#" + kColours[i] +
                      " -stroke black -strokewidth 3 -draw 'line 0,0 399,299' -type truecolor " +
                      Quoted(path))
                         .c_str()),
              0)
        << path;
  }
}

// The first visible X window whose class is `cls` ("" when there is none yet).
std::string WindowOfClass(const std::string& cls) {
  std::string ids =
      Output("xdotool search --onlyvisible --class " + Quoted("^" + cls + "$") + " 2>/dev/null");
  return ids.substr(0, ids.find('\n'));
}

// A visible dialog or message box titled `title` that is none of `known` ("" while there is
// none).
std::string BoxTitled(const std::string& title, const std::vector<std::string>& known = {}) {
  std::istringstream ids(Output("xdotool search --onlyvisible --class '^#32770$' 2>/dev/null"));
  for (std::string id; std::getline(ids, id);)
    if (!id.empty() && std::find(known.begin(), known.end(), id) == known.end() &&
        NameOf(id) == title)
      return id;
  return "";
}

// What a program wrote to its error output (shown when it ends with another status than 0).
std::string ErrorsOf(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Activates the window and sends it keys as typed on the keyboard.
void Keys(const std::string& window, const std::string& keys) {
  ASSERT_EQ(
      system(("xdotool windowactivate --sync " + window + " key --clearmodifiers " + keys).c_str()),
      0)
      << keys;
}

class Walk {
 public:
  Walk()
      : checks_(pftest::TestDataFolder() + "/checks"),
        checker_(std::string(SOURCE_FOLDER) + "/walk_checks.py") {
    mkdir(checks_.c_str(), 0700);
  }

  // A screenshot of the whole screen, or of one window, as xwd dumps it (a failed shot leaves
  // no file: the checker then fails and is asked again).
  std::string Shot(const std::string& name, const std::string& window = "") {
    const std::string path = checks_ + "/" + name + ".xwd";
    walktest::Dump(window, path);
    return path;
  }

  // A screenshot of the screen kept for a person to look at (SUITE_SHOTS_DIR), under its step's
  // name.
  void Keep(const std::string& name) {
    const char* dir = getenv("SUITE_SHOTS_DIR");
    if (dir && *dir) walktest::KeepAsPng(Shot(name), name);
  }

  // A check of walk_checks.py (or of a script beside it, as gallery_cells.py), answered by the
  // walk's one checker process.
  std::string Python(const std::string& script, const std::string& args) {
    return checker_.Run((script == "walk_checks.py" ? "" : script + " ") + args);
  }

  // Where the colour's largest block lies on the screen: a point inside it and its size.
  bool Spot(const std::string& colour, int minPixels, int maxSide, int* x, int* y, int* w, int* h,
            std::string* report) {
    *report =
        Python("walk_checks.py", "spot " + Quoted(Shot("spot")) + " " + colour + " " +
                                     std::to_string(minPixels) + " " + std::to_string(maxSide));
    return Passed(*report) && sscanf(report->c_str(), "%d %d %d %d", x, y, w, h) == 4;
  }

  const std::string& checks() const { return checks_; }

 private:
  std::string checks_;
  walktest::Checker checker_;
};

// The variables a test changes, put back when it ends.
class SavedEnvironment {
 public:
  SavedEnvironment() {
    for (const char* v : {"HOME", "IMAGESUITE_DATA", "IMAGESUITE_DRIVES", "XDG_DATA_HOME",
                          "XDG_CONFIG_HOME", "PYTHONUTF8", "PATH"}) {
      const char* value = getenv(v);
      saved_.push_back({v, value != nullptr, value ? value : ""});
    }
  }
  ~SavedEnvironment() {
    for (const Saved& s : saved_)
      if (s.set)
        setenv(s.name.c_str(), s.value.c_str(), 1);
      else
        unsetenv(s.name.c_str());
  }

 private:
  struct Saved {
    std::string name;
    bool set;
    std::string value;
  };
  std::vector<Saved> saved_;
};

TEST(GalleryToShelfWalkOnX11, ViewerAlbumShelfAndAlbumFrameAsAPersonUsesThem) {
  auto& x = pftest::Xvfb::Get();
  ASSERT_TRUE(x.ok());
  ASSERT_TRUE(x.StartManager());
  // The album program started by the shelf is the shelf's child: once the shelf has ended
  // first it becomes the test's, whose wait then reads its status.
  ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);

  // A fresh HOME; the programs keep their data where they keep it for a person (the layer's
  // folders under HOME), not in the test's data folder. The pictures lie on a drive of the
  // test's own, D:, whose root holds forty folders before theirs: the gallery's tree shows
  // what the test made there (C:, the machine's root, stays closed), taller than the window at
  // its normal size and shorter than the maximised one.
  SavedEnvironment environment;
  const std::string root = pftest::TestDataFolder();
  const std::string home = root + "/home";
  const std::string disk = root + "/disk";
  const std::string folder = disk + "/" + kFolderName;
  const size_t kFillers = 40;
  ASSERT_EQ(mkdir(home.c_str(), 0700), 0);
  ASSERT_EQ(mkdir(disk.c_str(), 0700), 0);
  for (size_t i = 0; i < kFillers; ++i) {
    char name[8];
    snprintf(name, sizeof name, "%02zu", i);  // before the pictures' folder in any order
    ASSERT_EQ(mkdir((disk + "/" + name).c_str(), 0700), 0);
  }
  ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
  setenv("IMAGESUITE_DRIVES", ("D=" + disk).c_str(), 1);
  const auto OnDisk = [&](const std::string& path) {  // a path under `disk` as the suite names it
    std::string s = "D:" + path.substr(disk.size());
    std::replace(s.begin(), s.end(), '/', '\\');
    return s;
  };
  setenv("HOME", home.c_str(), 1);
  unsetenv("IMAGESUITE_DATA");
  unsetenv("XDG_DATA_HOME");
  unsetenv("XDG_CONFIG_HOME");
  setenv("PYTHONUTF8", "1", 1);  // the checkers' paths and output in UTF-8 whatever the locale
  MakePictures(folder);
  ASSERT_EQ(system(Quoted(BinaryFolder() + "/suitesetup").c_str()), 0);
  Walk walk;
  const std::string treeBefore = walk.checks() + "/before.txt";
  ASSERT_TRUE(
      Passed(walk.Python("walk_checks.py", "tree " + Quoted(root) + " > " + Quoted(treeBefore))));

  // The album this walk saves, in the install's ALBUM folder: the binaries' folder is the
  // install folder, whose writable parts are the user's, in the data folder under HOME.
  const std::string userData = home + "/.local/share/imagesuite";
  const std::string albumName = "walk" + std::to_string(getpid());
  const std::string album = userData + "/ALBUM/" + albumName + ".alf";

  // 1. The gallery with every picture as a thumbnail; the JPEG's opened by a double click.
  Program gallery(BinaryFolder() + "/foldergallery", {folder}, walk.checks() + "/gallery.err");
  std::string galleryWindow;
  ASSERT_TRUE(pftest::WaitUntil(
      [&] {
        std::string ids = Output("xdotool search --name " + Quoted(kFolderName) + " 2>/dev/null");
        galleryWindow = ids.substr(0, ids.find('\n'));
        return !galleryWindow.empty();
      },
      "the gallery's window named after the folder", 60000));
  std::string report;
  ASSERT_TRUE(pftest::WaitUntil(
      [&] {
        std::string args = "'" + walk.Shot("gallery") + "' 72 54";
        for (const std::string& c : kColours) args += " " + c;
        return Passed(report = walk.Python("gallery_cells.py", args));
      },
      "twelve thumbnails", 60000))
      << report;
  const std::string cells = report;
  int jx = 0, jy = 0, jw = 0, jh = 0;
  ASSERT_EQ(sscanf(report.substr(report.find(kColours[0] + ":")).c_str(), "%*[^:]: %dx%d at %d,%d",
                   &jw, &jh, &jx, &jy),
            4)
      << report;
  Click(jx + jw / 4, jy + jh * 3 / 4, 2);
  std::string viewerWindow;
  ASSERT_TRUE(
      pftest::WaitUntil([&] { return !(viewerWindow = WindowOfClass("kqImageViewSDI")).empty(); },
                        "the viewer opened by the double click", 60000));
  const std::string jpeg = folder + "/" + PictureName(0);
  EXPECT_TRUE(pftest::WaitUntil(
      [&] {
        return Passed(report = walk.Python("walk_checks.py",
                                           "viewer " + Quoted(walk.Shot("viewer", viewerWindow)) +
                                               " " + Quoted(jpeg) + " " + kColours[0]));
      },
      "the viewer's picture equal to djpeg's decode", 60000))
      << report;
  Keys(viewerWindow, "alt+F4");
  ASSERT_TRUE(pftest::WaitUntil([&] { return Gone(viewerWindow); }, "the viewer closed", 60000));

  // 1b. The PNG moved away after the gallery listed it, then double-clicked: the retry box (in
  // front, with the keys); Return (retry) while it is still away shows the box again; put back,
  // Return reads it into its viewer. Moved away again: Escape gives up, the read-error box
  // follows, Return closes it and no viewer frame is left.
  int px = 0, py = 0, pw = 0, ph = 0;
  ASSERT_EQ(sscanf(cells.substr(cells.find(kColours[1] + ":")).c_str(), "%*[^:]: %dx%d at %d,%d",
                   &pw, &ph, &px, &py),
            4)
      << cells;
  const std::string png = folder + "/" + PictureName(1), away = png + ".away";
  const std::string errorTitle = Utf8(u8"読み込みエラー: ") + OnDisk(png);
  std::vector<std::string> boxes;
  // The next box titled for the PNG, in front; kept under `step` for a person to look at.
  auto nextBox = [&](const std::string& step) {
    std::string box;
    EXPECT_TRUE(pftest::WaitUntil([&] { return !(box = BoxTitled(errorTitle, boxes)).empty(); },
                                  step.c_str(), 60000));
    if (box.empty()) return box;
    boxes.push_back(box);
    EXPECT_TRUE(pftest::WaitUntil([&] { return ActiveWindow() == box; }, "the box active", 60000))
        << NameOf(ActiveWindow());
    walk.Keep(step);
    return box;
  };
  auto answer = [&](const std::string& box, const char* key) {
    ASSERT_EQ(system((std::string("xdotool key --clearmodifiers ") + key).c_str()), 0);
    ASSERT_TRUE(pftest::WaitUntil([&] { return Gone(box); }, "the box answered", 60000));
  };
  ASSERT_EQ(rename(png.c_str(), away.c_str()), 0);
  Click(px + pw / 4, py + ph * 3 / 4, 2);
  std::string box = nextBox("01b_retry_box");
  ASSERT_FALSE(box.empty());
  answer(box, "Return");
  box = nextBox("01c_retry_box_again");
  ASSERT_FALSE(box.empty());
  ASSERT_EQ(rename(away.c_str(), png.c_str()), 0);
  answer(box, "Return");
  ASSERT_TRUE(
      pftest::WaitUntil([&] { return !(viewerWindow = WindowOfClass("kqImageViewSDI")).empty(); },
                        "the PNG's viewer after the retry", 60000));
  EXPECT_TRUE(pftest::WaitUntil(
      [&] { return NameOf(viewerWindow).find(PictureName(1)) != std::string::npos; },
      "the PNG viewer's title", 60000))
      << NameOf(viewerWindow);
  EXPECT_TRUE(BoxTitled(errorTitle, boxes).empty());
  walk.Keep("01d_viewer_after_retry");
  Keys(viewerWindow, "alt+F4");
  ASSERT_TRUE(pftest::WaitUntil([&] { return Gone(viewerWindow); }, "the viewer closed", 60000));
  ASSERT_EQ(rename(png.c_str(), away.c_str()), 0);
  Click(px + pw / 4, py + ph * 3 / 4, 2);
  box = nextBox("01e_retry_box_cancelled");
  ASSERT_FALSE(box.empty());
  answer(box, "Escape");
  box = nextBox("01f_read_error_box");
  ASSERT_EQ(rename(away.c_str(), png.c_str()), 0);
  ASSERT_FALSE(box.empty());
  answer(box, "Return");
  EXPECT_TRUE(pftest::WaitUntil([&] { return WindowOfClass("kqImageViewSDI").empty(); },
                                "no viewer frame left", 60000));
  EXPECT_TRUE(BoxTitled(errorTitle, boxes).empty());

  // The gallery maximised with its caption's maximise box: the folder tree, taller now, shows
  // every row from the first, and every row is painted again: exactly one row is painted as
  // selected (C0C0C0 without the focus, navy with it), the chosen folder's, the last of D:'s
  // folders, never also where it was before. The same box (now the restore box) gives the
  // window its size back.
  const auto geometry = [&] {
    int x = 0, y = 0, w = 0, h = 0;
    const std::string g = Output("xdotool getwindowgeometry --shell " + galleryWindow);
    sscanf(g.c_str(), "WINDOW=%*d X=%d Y=%d WIDTH=%d HEIGHT=%d", &x, &y, &w, &h);
    return std::vector<int>{x, y, w, h};
  };
  // The middle of the caption's three boxes, 34 pixels left of the window's right edge.
  const auto clickMaximiseBox = [&](int width) {
    ASSERT_EQ(system(("xdotool mousemove --window " + galleryWindow + " " +
                      std::to_string(width - 34) + " 13 click 1")
                         .c_str()),
              0);
  };
  // The tree's strip in the window (left of its scroll bar), below the menu and toolbar,
  // above the status bar.
  const auto treeCheck = [&](const std::string& shot, int height) {
    return walk.Python("walk_checks.py", "selected " + Quoted(shot) + " 4 80 190 " +
                                             std::to_string(height - 40) + " " +
                                             std::to_string(kFillers + 1));
  };
  const std::vector<int> before = geometry();
  walk.Keep("gallery_normal_size");
  clickMaximiseBox(before[2]);
  std::vector<int> big;
  ASSERT_TRUE(pftest::WaitUntil([&] { return (big = geometry())[3] > before[3] + 100; },
                                "the gallery maximised", 60000));
  EXPECT_TRUE(pftest::WaitUntil(
      [&] { return Passed(report = treeCheck(walk.Shot("maximised", galleryWindow), big[3])); },
      "one selected row in the maximised tree, the chosen folder's", 60000))
      << report;
  walk.Keep("gallery_maximised");
  clickMaximiseBox(big[2]);
  ASSERT_TRUE(pftest::WaitUntil([&] { return geometry()[3] == before[3]; },
                                "the gallery at its size again", 60000));

  // 2. File > save as album (the menu's second item; its items are drawn by the program, so
  // the arrow keys choose it); the name typed in the save dialog, then Enter.
  Keys(galleryWindow, "alt+f");
  ASSERT_TRUE(
      pftest::WaitUntil([&] { return !WindowOfClass("#32768").empty(); }, "the file menu", 60000));
  ASSERT_EQ(system("xdotool key --clearmodifiers Down Return"), 0);
  std::string saveDialog;
  ASSERT_TRUE(pftest::WaitUntil(
      [&] {
        std::string ids = Output("xdotool search --onlyvisible --name " +
                                 Quoted(Utf8(u8"アルバムの保存")) + " 2>/dev/null");
        saveDialog = ids.substr(0, ids.find('\n'));
        return !saveDialog.empty();
      },
      "the save dialog", 60000));
  ASSERT_EQ(system(("xdotool windowactivate --sync " + saveDialog + " type --delay 60 " + albumName)
                       .c_str()),
            0);
  Keys(saveDialog, "Return");
  std::string expected;
  for (size_t i = 0; i < kColours.size(); ++i)
    expected += " " + Quoted(OnDisk(folder + "/" + PictureName(i)));
  EXPECT_TRUE(pftest::WaitUntil(
      [&] {
        return Passed(report = walk.Python("walk_checks.py", "album " + Quoted(album) + expected));
      },
      "the album with the twelve pictures", 60000))
      << report;
  // The first item's picture gives the album's colour on the shelf.
  std::string firstColour = kColours[0];
  for (size_t i = 0; i < kColours.size(); ++i)
    if (report.find("first " + PictureName(i) + "\n") != std::string::npos)
      firstColour = kColours[i];
  Keys(galleryWindow, "alt+F4");
  EXPECT_EQ(gallery.Wait(60000), 0) << ErrorsOf(walk.checks() + "/gallery.err");

  // 3. The shelf lists the album; a double click opens it in an album frame.
  Program shelf(BinaryFolder() + "/albumshelf", {}, walk.checks() + "/shelf.err");
  std::string shelfWindow;
  ASSERT_TRUE(
      pftest::WaitUntil([&] { return !(shelfWindow = WindowOfClass("kqAlbumShelf")).empty(); },
                        "the shelf's window", 60000));
  int ax = 0, ay = 0, aw = 0, ah = 0;
  // (A thumbnail's block: the panel's larger faces may come near some of the colours.)
  ASSERT_TRUE(pftest::WaitUntil(
      [&] { return walk.Spot(firstColour, 400, 160, &ax, &ay, &aw, &ah, &report); },
      "the album's cell in its first picture's colour", 60000))
      << report;
  Click(ax, ay, 2);
  std::string frameWindow;
  ASSERT_TRUE(pftest::WaitUntil(
      [&] { return !(frameWindow = WindowOfClass("kqImageOverViewSDI")).empty(); },
      "the album frame", 60000));
  EXPECT_TRUE(pftest::WaitUntil(
      [&] {
        std::string args = Quoted(walk.Shot("frame", frameWindow)) + " 72 54";
        for (const std::string& c : kColours) args += " " + c;
        return Passed(report = walk.Python("gallery_cells.py", args));
      },
      "the album frame's twelve thumbnails", 60000))
      << report;
  // A frame does nothing with a close while its control is busy (a thumbnail job runs): the
  // person waits for the status bar's idle text before closing everything.
  EXPECT_TRUE(pftest::WaitUntil(
      [&] {
        return Passed(report = walk.Python("walk_checks.py",
                                           "idle " + Quoted(walk.Shot("frame", frameWindow))));
      },
      "the album frame idle", 60000))
      << report;
  const pid_t albumProgram = std::stoi("0" + Output("xdotool getwindowpid " + frameWindow));
  ASSERT_GT(albumProgram, 0);

  // The panel's close-all button (its face in the design set's own colour), with the shelf in
  // front.
  ASSERT_EQ(system(("xdotool windowactivate --sync " + shelfWindow).c_str()), 0);
  int bx = 0, by = 0;
  ASSERT_TRUE(pftest::WaitUntil(
      [&] {
        report = walk.Python("walk_checks.py", "button " + Quoted(walk.Shot("panel")) + " 42");
        return Passed(report) && sscanf(report.c_str(), "%d %d", &bx, &by) == 2;
      },
      "the close-all button", 60000))
      << report;
  Click(bx, by, 1);
  EXPECT_EQ(shelf.Wait(60000), 0) << ErrorsOf(walk.checks() + "/shelf.err");
  // The album program ends too; when it outlived the shelf it is the test's to wait for.
  int albumStatus = 0;
  bool statusRead = false;
  EXPECT_TRUE(pftest::WaitUntil(
      [&] {
        int raw = 0;
        const pid_t got = waitpid(albumProgram, &raw, WNOHANG);
        if (got == albumProgram) {
          albumStatus = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
          return statusRead = true;
        }
        return got < 0 && kill(albumProgram, 0) != 0;  // ended and reaped by the shelf
      },
      "the album program's end", 60000))
      << (walk.Keep("album_program_left"), Output("xwininfo -root -tree | grep -v 'has no name'"));
  EXPECT_EQ(albumStatus, 0);
  printf("album program %s\n", statusRead ? ("ended with " + std::to_string(albumStatus)).c_str()
                                          : "ended before the shelf (its status is the shelf's)");
  // The album program writes to the shelf's error output: no sanitizer's or runtime's report.
  std::ifstream errors(walk.checks() + "/shelf.err");
  std::stringstream shelfErrors;
  shelfErrors << errors.rdbuf();
  EXPECT_EQ(shelfErrors.str().find("ERROR"), std::string::npos) << shelfErrors.str();
  EXPECT_EQ(shelfErrors.str().find("runtime error"), std::string::npos) << shelfErrors.str();
  // Nor a message the ending programs still sent each other, reported as refused.
  EXPECT_EQ(shelfErrors.str().find("refused"), std::string::npos) << shelfErrors.str();

  // 4. The folder and the album are kept; nothing written outside the suite's folders in HOME
  // (the layer's data with its temporary folder), the desktop session's folder and the
  // test's own checks.
  EXPECT_TRUE(Passed(
      report = Checked("/usr/bin/python3 -c 'import configparser, sys\n"
                       "def read(path):\n"
                       "    c = configparser.ConfigParser(interpolation=None, strict=False)\n"
                       "    c.read(path, encoding=\"cp932\")\n"
                       "    return c\n"
                       "print(read(sys.argv[1])[\"OVCTLENV\"][\"BrowseFolder\"])\n"
                       "print(read(sys.argv[2])[\"LAUNCHER\"][\"SelectFile\"])' " +
                       Quoted(userData + "/foldergallery.INI") + " " +
                       Quoted(userData + "/albumwindow.INI"))))
      << report;
  EXPECT_NE(report.find(kFolderName), std::string::npos) << report;
  EXPECT_NE(report.find(albumName + ".alf"), std::string::npos) << report;
  const std::string treeAfter = walk.checks() + "/after.txt";
  ASSERT_TRUE(
      Passed(walk.Python("walk_checks.py", "tree " + Quoted(root) + " > " + Quoted(treeAfter))));
  EXPECT_TRUE(
      Passed(report = walk.Python("walk_checks.py",
                                  "changes " + Quoted(treeBefore) + " " + Quoted(treeAfter) + " " +
                                      Quoted(home + "/.local/share/imagesuite") + " " +
                                      Quoted(root + "/session") + " " + Quoted(walk.checks()))))
      << report;
}

// A program of the install started from HOME, as from a person's desktop.
std::unique_ptr<Program> StartFromHome(const std::string& home, const std::string& path,
                                       const std::vector<std::string>& args,
                                       const std::string& errors) {
  char cwd[4096];
  if (!getcwd(cwd, sizeof cwd) || chdir(home.c_str()) != 0) ADD_FAILURE() << home;
  auto program = std::make_unique<Program>(path, args, errors);
  if (chdir(cwd) != 0) ADD_FAILURE() << cwd;
  return program;
}

// Installed as `./build.sh install` installs (the build's install rules into
// ~/.local/lib/imagesuite of a fresh HOME, then the installed suitesetup --replace), each
// program started from the install folder saves something: the gallery its settings at its end,
// the album program an album by 名前を付けて保存, the watermark viewer (through hidestarter) a
// picture. What they write lies in ~/.local/share/imagesuite (the picture where the person put
// it), and nothing in the install folder changes.
TEST(GalleryToShelfWalkOnX11, InstalledProgramsWriteInTheUsersDataFolderOnly) {
  auto& x = pftest::Xvfb::Get();
  ASSERT_TRUE(x.ok());
  ASSERT_TRUE(x.StartManager());
  SavedEnvironment environment;
  const std::string root = pftest::TestDataFolder();
  const std::string home = root + "/installhome";
  const std::string lib = home + "/.local/lib/imagesuite";
  const std::string data = home + "/.local/share/imagesuite";
  const std::string pictures = home + "/pics";
  ASSERT_EQ(system(("mkdir -p " + Quoted(lib) + " " + Quoted(pictures)).c_str()), 0);
  setenv("HOME", home.c_str(), 1);
  unsetenv("IMAGESUITE_DATA");
  unsetenv("XDG_DATA_HOME");
  unsetenv("XDG_CONFIG_HOME");
  setenv("PYTHONUTF8", "1", 1);
  for (const char* name : {"a.png", "b.jpg"})
    ASSERT_EQ(system(("convert -size 160x120 xc:#" + kColours[1] + " -type truecolor " +
                      Quoted(pictures + "/" + name))
                         .c_str()),
              0);
  std::string report;
  ASSERT_TRUE(Passed(report = Checked("cmake --install " + Quoted(BUILD_FOLDER) + " --prefix " +
                                      Quoted(lib) + " >/dev/null")))
      << report;
  ASSERT_TRUE(Passed(report = Checked(Quoted(lib + "/suitesetup") + " --replace"))) << report;
  Walk walk;
  const std::string libBefore = walk.checks() + "/install_before.txt";
  const std::string homeBefore = walk.checks() + "/installhome_before.txt";
  ASSERT_TRUE(
      Passed(walk.Python("walk_checks.py", "tree " + Quoted(lib) + " > " + Quoted(libBefore))));
  ASSERT_TRUE(
      Passed(walk.Python("walk_checks.py", "tree " + Quoted(home) + " > " + Quoted(homeBefore))));

  // 1. The gallery on the pictures' folder, closed: its settings keep the folder.
  {
    auto gallery = StartFromHome(home, lib + "/foldergallery", {pictures}, root + "/igallery.err");
    std::string window;
    ASSERT_TRUE(pftest::WaitUntil(
        [&] {
          std::string ids = Output("xdotool search --onlyvisible --name 'pics]' 2>/dev/null");
          return !(window = ids.substr(0, ids.find('\n'))).empty();
        },
        "the installed gallery's window", 60000));
    walk.Keep("I01_installed_gallery");
    Keys(window, "alt+F4");
    EXPECT_EQ(gallery->Wait(60000), 0) << ErrorsOf(root + "/igallery.err");
  }
  EXPECT_TRUE(
      Passed(report = Checked("/usr/bin/python3 -c 'import configparser, sys\n"
                              "c = configparser.ConfigParser(interpolation=None, strict=False)\n"
                              "c.read(sys.argv[1], encoding=\"cp932\")\n"
                              "print(c[\"OVCTLENV\"][\"BrowseFolder\"])' " +
                              Quoted(data + "/foldergallery.INI"))))
      << report;
  EXPECT_NE(report.find("pics"), std::string::npos) << report;

  // 2. The album program on the two pictures (a list file, as the shelf hands files over), the
  // album saved by 名前を付けて保存 under a typed name: in the data folder's ALBUM folder.
  const std::string list = root + "/install_list_file";
  {
    std::ofstream out(list, std::ios::binary);
    for (const char* name : {"a.png", "b.jpg"}) out << SuitePath(pictures + "/" + name) << '\0';
    out << '\0';
  }
  const std::string albumName = "installed" + std::to_string(getpid());
  {
    auto albums = StartFromHome(home, lib + "/albumapp", {"/PASTEFILES", SuitePath(list)},
                                root + "/ialbum.err");
    std::string frame;
    ASSERT_TRUE(
        pftest::WaitUntil([&] { return !(frame = WindowOfClass("kqImageOverViewSDI")).empty(); },
                          "the installed album program's frame", 60000));
    ASSERT_TRUE(pftest::WaitUntil(
        [&] {
          int sx, sy, sw, sh;
          return walk.Spot(kColours[1], 300, 200, &sx, &sy, &sw, &sh, &report);
        },
        "the pictures in the album", 60000))
        << report;
    Keys(frame, "alt+f a");
    std::string save;
    ASSERT_TRUE(
        pftest::WaitUntil([&] { return !(save = walktest::DialogOtherThan(frame)).empty(); },
                          "the album's save dialog", 60000));
    walk.Keep("I02_installed_album_save_dialog");
    ASSERT_EQ(
        system(("xdotool windowactivate --sync " + save + " type --delay 60 " + albumName).c_str()),
        0);
    Keys(save, "Return");
    EXPECT_TRUE(pftest::WaitUntil(
        [&] {
          struct stat st {};
          return stat((data + "/ALBUM/" + albumName + ".alf").c_str(), &st) == 0 && st.st_size > 0;
        },
        "the album in the data folder", 60000))
        << Output("find " + Quoted(home) + " -name " + Quoted(albumName + ".alf"));
    // The frame's title names the album where it is, not in the install folder.
    const std::string albumPath = SuitePath(data + "/ALBUM/" + albumName + ".alf");
    EXPECT_TRUE(
        pftest::WaitUntil([&] { return NameOf(frame).find(albumPath) != std::string::npos; },
                          "the album's path in the frame's title", 60000))
        << NameOf(frame);
    walk.Keep("I03_installed_album_saved");
    Keys(frame, "alt+F4");
    EXPECT_EQ(albums->Wait(60000), 0) << ErrorsOf(root + "/ialbum.err");
  }

  // 3. The watermark viewer through the installed hidestarter: the picture saved as PNG under a
  // typed name, in the folder the save dialog offers.
  std::string saved;
  {
    auto starter =
        StartFromHome(home, lib + "/hidestarter", {pictures + "/a.png"}, root + "/istarter.err");
    std::string viewer;
    ASSERT_TRUE(pftest::WaitUntil(
        [&] {
          viewer = WindowOfClass("kqImageWaterMarkViewSDI");
          return !viewer.empty() && NameOf(viewer).find("a.png") != std::string::npos;
        },
        "the installed watermark viewer", 60000));
    // 名前を付けて保存 asks first whether to save a picture without new hidden data: Return, はい
    // (the Alt of the menu's keys is up by then).
    Keys(viewer, "alt+f a");
    std::string question, save;
    ASSERT_TRUE(
        pftest::WaitUntil([&] { return !(question = walktest::DialogOtherThan(viewer)).empty(); },
                          "the question before saving", 60000));
    walk.Keep("I04a_installed_picture_question");
    Keys(question, "Return");
    ASSERT_TRUE(pftest::WaitUntil(
        [&] {
          std::string ids = Output("xdotool search --onlyvisible --name " +
                                   Quoted(Utf8(u8"名前を付けて保存")) + " 2>/dev/null");
          return !(save = ids.substr(0, ids.find('\n'))).empty();
        },
        "the picture's save dialog", 60000));
    walk.Keep("I04_installed_picture_save_dialog");
    const std::string name = "saved" + std::to_string(getpid()) + ".png";
    ASSERT_EQ(
        system(("xdotool windowactivate --sync " + save + " type --delay 60 " + name).c_str()), 0);
    walk.Keep("I04b_installed_picture_name_typed");
    Keys(save, "Return");
    std::string options;
    ASSERT_TRUE(pftest::WaitUntil(
        [&] {
          std::string ids = Output("xdotool search --onlyvisible --name " +
                                   Quoted(Utf8(u8"PNG保存ｵﾌﾟｼｮﾝ")) + " 2>/dev/null");
          return !(options = ids.substr(0, ids.find('\n'))).empty();
        },
        "the PNG options", 60000));
    Keys(options, "Return");
    ASSERT_TRUE(pftest::WaitUntil(
        [&] {
          saved = Output("find " + Quoted(home) + " -name " + Quoted(name) + " 2>/dev/null");
          saved = saved.substr(0, saved.find('\n'));
          struct stat st {};
          return !saved.empty() && stat(saved.c_str(), &st) == 0 && st.st_size > 0 &&
                 NameOf(viewer).find(name) != std::string::npos;
        },
        "the saved picture", 60000));
    walk.Keep("I05_installed_picture_saved");
    printf("picture saved as %s\n", saved.c_str());
    EXPECT_EQ(saved.rfind(lib + "/", 0), std::string::npos) << saved;
    Keys(viewer, "alt+F4");
    EXPECT_EQ(starter->Wait(60000), 0) << ErrorsOf(root + "/istarter.err");
  }

  // Nothing new or changed in the install folder; in HOME only the data folder and the saved
  // picture.
  const std::string libAfter = walk.checks() + "/install_after.txt";
  const std::string homeAfter = walk.checks() + "/installhome_after.txt";
  ASSERT_TRUE(
      Passed(walk.Python("walk_checks.py", "tree " + Quoted(lib) + " > " + Quoted(libAfter))));
  ASSERT_TRUE(
      Passed(walk.Python("walk_checks.py", "tree " + Quoted(home) + " > " + Quoted(homeAfter))));
  EXPECT_TRUE(Passed(report = walk.Python("walk_checks.py",
                                          "changes " + Quoted(libBefore) + " " + Quoted(libAfter))))
      << report;
  EXPECT_TRUE(
      Passed(report = walk.Python("walk_checks.py", "changes " + Quoted(homeBefore) + " " +
                                                        Quoted(homeAfter) + " " + Quoted(data) +
                                                        " " + Quoted(saved))))
      << report;
}

// Puts back the X server's plain root window after a case set a wallpaper on it (the cases of
// this executable share the server): the background pixmap and the client that keeps it go.
class PlainRootAtEnd {
 public:
  ~PlainRootAtEnd() {
    Display* d = XOpenDisplay(nullptr);
    if (!d) return;
    Window root = DefaultRootWindow(d);
    Atom kept = XInternAtom(d, "ESETROOT_PMAP_ID", False);
    Atom type;
    int format;
    unsigned long items, after;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(d, root, kept, 0, 1, False, XA_PIXMAP, &type, &format, &items, &after,
                           &data) == Success &&
        type == XA_PIXMAP && format == 32 && items == 1 && data)
      XKillClient(d, *reinterpret_cast<Pixmap*>(data));
    if (data) XFree(data);
    XDeleteProperty(d, root, kept);
    XDeleteProperty(d, root, XInternAtom(d, "_XROOTPMAP_ID", False));
    XSetWindowBackground(d, root, BlackPixel(d, DefaultScreen(d)));
    XClearWindow(d, root);
    XCloseDisplay(d);
  }
};

// A second person, who never ran the set-up (no App Paths entries in that person's registry),
// starts from HOME the programs another person installed:
//   1. the gallery keeps its files in that person's data folder, with the programs' folder as
//      its install folder (nothing made in HOME); 検索 > ファイルの検索 opens the desktop's
//      search (a recording search tool on PATH) in the gallery's folder;
//   2. the album program's 表示 > デスクトップの壁紙にする, 拡大, OK writes the program's
//      wallpaper file into the Windows folder and makes it the desktop's;
//   3. its 表示 > スクリーンセーバーの作成, after the album is saved, opens the dialog named after
//      the program, whose preview (the copied program's slide show) fills the monitor picture.
TEST(GalleryToShelfWalkOnX11, ASecondPersonRunsTheInstalledProgramsWithoutSetUp) {
  auto& x = pftest::Xvfb::Get();
  ASSERT_TRUE(x.ok());
  ASSERT_TRUE(x.StartManager());
  SavedEnvironment environment;
  const std::string root = pftest::TestDataFolder();
  const std::string lib = root + "/owner/.local/lib/imagesuite";
  const std::string home = root + "/second";
  const std::string data = home + "/.local/share/imagesuite";
  const std::string pictures = home + "/pics";
  const std::string tools = root + "/secondtools";
  ASSERT_EQ(
      system(("mkdir -p " + Quoted(lib) + " " + Quoted(pictures) + " " + Quoted(tools)).c_str()),
      0);
  setenv("HOME", home.c_str(), 1);
  unsetenv("IMAGESUITE_DATA");
  unsetenv("XDG_DATA_HOME");
  unsetenv("XDG_CONFIG_HOME");
  setenv("PYTHONUTF8", "1", 1);
  for (const char* name : {"a.png", "b.jpg"})
    ASSERT_EQ(system(("convert -size 160x120 xc:#" + kColours[2] + " -type truecolor " +
                      Quoted(pictures + "/" + name))
                         .c_str()),
              0);
  std::string report;
  ASSERT_TRUE(Passed(report = Checked("cmake --install " + Quoted(BUILD_FOLDER) + " --prefix " +
                                      Quoted(lib) + " >/dev/null")))
      << report;
  // The desktop's search tool: records where it was asked to search.
  const std::string searched = root + "/second_searched.txt";
  {
    std::ofstream tool(tools + "/catfish");
    tool << "#!/bin/sh\nprintf '%s\\n' \"$@\" > " << Quoted(searched + ".tmp") << " && mv "
         << Quoted(searched + ".tmp") << " " << Quoted(searched) << "\n";
  }
  ASSERT_EQ(chmod((tools + "/catfish").c_str(), 0755), 0);
  setenv("PATH", (tools + ":" + (getenv("PATH") ? getenv("PATH") : "/usr/bin:/bin")).c_str(), 1);
  Walk walk;

  // 1. The gallery; its file search.
  {
    auto gallery = StartFromHome(home, lib + "/foldergallery", {pictures}, root + "/sgallery.err");
    std::string window;
    ASSERT_TRUE(pftest::WaitUntil(
        [&] {
          std::string ids = Output("xdotool search --onlyvisible --name 'pics]' 2>/dev/null");
          return !(window = ids.substr(0, ids.find('\n'))).empty();
        },
        "the gallery's window", 60000));
    // Commands wait while the folder is read: the thumbnails first.
    ASSERT_TRUE(pftest::WaitUntil(
        [&] {
          int sx, sy, sw, sh;
          return walk.Spot(kColours[2], 300, 200, &sx, &sy, &sw, &sh, &report);
        },
        "the pictures in the gallery", 60000))
        << report;
    Keys(window, "alt+s s");
    EXPECT_TRUE(pftest::WaitUntil(
        [&] {
          struct stat st {};
          return stat(searched.c_str(), &st) == 0;
        },
        "the desktop's search", 60000));
    walk.Keep("S01_second_person_gallery_find_files");
    Keys(window, "alt+F4");
    EXPECT_EQ(gallery->Wait(60000), 0) << ErrorsOf(root + "/sgallery.err");
  }
  EXPECT_EQ(Output("cat " + Quoted(searched) + " 2>/dev/null"), "--path=" + pictures + "\n");
  for (const char* made : {"ALBUM", "DESIGN", "IMAGE", "ITEMIMAGE", "PLUG", "SYS",
                           "foldergallery.INI", "albumwindow.INI"}) {
    struct stat st {};
    EXPECT_NE(stat((home + "/" + made).c_str(), &st), 0) << made << " made in HOME";
  }
  EXPECT_TRUE(
      Passed(report = Checked("/usr/bin/python3 -c 'import configparser, sys\n"
                              "c = configparser.ConfigParser(interpolation=None, strict=False)\n"
                              "c.read(sys.argv[1], encoding=\"cp932\")\n"
                              "print(c[\"OVCTLENV\"][\"InstallPath\"])' " +
                              Quoted(data + "/foldergallery.INI"))))
      << report;
  EXPECT_EQ(report.rfind(SuitePath(lib) + "\\\n", 0), 0u) << report;

  // 2. and 3. The album program on the two pictures.
  const std::string list = root + "/second_list_file";
  {
    std::ofstream out(list, std::ios::binary);
    for (const char* name : {"a.png", "b.jpg"}) out << SuitePath(pictures + "/" + name) << '\0';
    out << '\0';
  }
  auto albums = StartFromHome(home, lib + "/albumapp", {"/PASTEFILES", SuitePath(list)},
                              root + "/salbum.err");
  std::string frame;
  ASSERT_TRUE(
      pftest::WaitUntil([&] { return !(frame = WindowOfClass("kqImageOverViewSDI")).empty(); },
                        "the album program's frame", 60000));
  ASSERT_TRUE(pftest::WaitUntil(
      [&] {
        int sx, sy, sw, sh;
        return walk.Spot(kColours[2], 300, 200, &sx, &sy, &sw, &sh, &report);
      },
      "the pictures in the album", 60000))
      << report;
  Keys(frame, "alt+v a");
  std::string dialog;
  ASSERT_TRUE(
      pftest::WaitUntil([&] { return !(dialog = walktest::DialogOtherThan(frame)).empty(); },
                        "the wallpaper dialog", 60000));
  Keys(dialog, "alt+s");
  walk.Keep("S02_second_person_wallpaper_dialog");
  PlainRootAtEnd plainRoot;
  // OK; when the dialog is still there a while later (a key that a loaded desktop gave to
  // another window), the person presses it again.
  Keys(dialog, "Return");
  long long again = pftest::MonotonicMs() + 20000;
  const std::string wallpaper = data + "/Windows/Pictavo.BMP";
  EXPECT_TRUE(pftest::WaitUntil(
      [&] {
        struct stat st {};
        if (!Gone(dialog) && pftest::MonotonicMs() > again) {
          system(("xdotool windowactivate --sync " + dialog + " key Return 2>/dev/null").c_str());
          again = pftest::MonotonicMs() + 20000;
        }
        return Gone(dialog) && stat(wallpaper.c_str(), &st) == 0 && st.st_size > 0;
      },
      "the wallpaper file"))
      << Output("ls -la " + Quoted(data + "/Windows") + " 2>&1");
  // The desktop shows it stretched: the screen's corner, outside every window, in its colour.
  EXPECT_TRUE(pftest::WaitUntil(
      [&] {
        report = Output("convert " + Quoted(walk.Shot("desktop")) +
                        " -crop 1x1+1275+1019 -depth 8 txt:- 2>/dev/null");
        return report.find("#" + kColours[2]) != std::string::npos;
      },
      "the wallpaper on the desktop", 60000))
      << report;
  walk.Keep("S03_second_person_wallpaper_set");
  // The album was never saved: the question first, はい, the album saved under a typed name;
  // then the dialog, whose preview plays the album in the monitor.
  Keys(frame, "alt+v c");
  std::string question;
  ASSERT_TRUE(
      pftest::WaitUntil([&] { return !(question = walktest::DialogOtherThan(frame)).empty(); },
                        "the question before the screen saver", 60000));
  Keys(question, "Return");
  std::string save;
  ASSERT_TRUE(pftest::WaitUntil(
      [&] {
        std::string ids = Output("xdotool search --onlyvisible --name " +
                                 Quoted(Utf8(u8"^アルバムの保存$")) + " 2>/dev/null");
        return !(save = ids.substr(0, ids.find('\n'))).empty();
      },
      "the album's save dialog", 60000));
  const std::string albumName = "saver" + std::to_string(getpid());
  ASSERT_EQ(
      system(("xdotool windowactivate --sync " + save + " type --delay 60 " + albumName).c_str()),
      0);
  Keys(save, "Return");
  std::string saver;
  EXPECT_TRUE(pftest::WaitUntil(
      [&] {
        std::string ids =
            Output("xdotool search --onlyvisible --name " +
                   Quoted(Utf8(u8"^ｽｸﾘｰﾝｾｰﾊﾞｰ\\(Pictavo\\)の作成$")) + " 2>/dev/null");
        return !(saver = ids.substr(0, ids.find('\n'))).empty();
      },
      "the screen saver dialog", 60000));
  // The preview: the copied album program's slide show, as large as the monitor's screen.
  std::string preview;
  EXPECT_TRUE(pftest::WaitUntil(
      [&] {
        std::string ids = Output("xdotool search --onlyvisible --class '^kqImageSlideShow$'");
        preview = ids.substr(0, ids.find('\n'));
        int w = 0, h = 0;
        return !preview.empty() &&
               sscanf(Output("xdotool getwindowgeometry " + preview + " | grep Geometry").c_str(),
                      " Geometry: %dx%d", &w, &h) == 2 &&
               w > 100 && h > 80;
      },
      "the preview in the monitor", 60000))
      << Output("xdotool search --class '^kqImageSlideShow$' getwindowgeometry %@");
  walk.Keep("S04_second_person_screen_saver_dialog");
  if (!saver.empty()) {
    Keys(saver, "Escape");
    EXPECT_TRUE(pftest::WaitUntil([&] { return Gone(saver); }, "the dialog closed", 60000));
  }
  Keys(frame, "alt+F4");
  EXPECT_EQ(albums->Wait(60000), 0) << ErrorsOf(root + "/salbum.err");
}

// The tree's check on shots kept beside it (the maximised tree's strip): it passes on the
// chosen folder's row alone, and fails where a second row is painted as selected or where the
// one selected row is another folder's.
TEST(GalleryToShelfWalkChecks, TreeCheckFindsExactlyTheChosenRowSelected) {
  const std::string fixtures = std::string(SOURCE_FOLDER) + "/fixtures/";
  const struct {
    const char* shot;
    bool passes;
  } cases[] = {{"tree_one_selected.png", true},
               {"tree_two_selected.png", false},
               {"tree_other_row_selected.png", false}};
  walktest::Checker checker(std::string(SOURCE_FOLDER) + "/walk_checks.py");
  for (const auto& c : cases) {
    const std::string report =
        checker.Run("selected " + Quoted(fixtures + c.shot) + " 4 20 190 840 41");
    EXPECT_EQ(Passed(report), c.passes) << c.shot << "\n" << report;
  }
}

}  // namespace

}  // namespace walk_x11_test
