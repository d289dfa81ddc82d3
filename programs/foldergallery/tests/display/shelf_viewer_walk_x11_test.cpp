// Two walks of a person through the built programs on an X server of the test's own with
// openbox, each in a fresh HOME after `./build.sh run`'s set-up (suitesetup), driven with xdotool
// clicks, keys and typing only and checked in xwd screenshots read with Pillow/numpy and in the
// files the programs write:
//   A. the album shelf: its "アルバムを開く" button with the new-album cell chosen opens an
//      album frame on a new album; 編集 → ｲﾒｰｼﾞﾌｧｲﾙのｻﾑﾈｲﾙ追加 opens the file pick list, the
//      folder of 24 pictures is chosen in its tree, Home then Shift+End selects every file, OK
//      adds them; ﾌｧｲﾙ → 名前を付けて保存 with a typed name; the saved album holds the 24 pictures;
//      the frame's title, and the ファイル menu's recent entry, name it where it is (the user's
//      data folder); the shelf lists it, a double click opens it again with all its pictures;
//      the album cut to half its length, opened by the album program and handed over by a
//      second start, gives the read-error box each time and opens read-only;
//   B. the watermark viewer started through hidestarter on a picture: 電子透かし →
//      透かし情報の埋め込み hides a small text file under a password, ﾌｧｲﾙ → 名前を付けて保存
//      writes the picture as PNG; opened again, 透かし情報の抽出 refuses a wrong password (nothing
//      written) and with the right one saves the file, byte for byte the original, into a folder;
//   C. a picture the user may not read handed to the running watermark viewer: one box, the
//      active window, answered by Return; no frame is left for it and the next picture comes.
// With SUITE_SHOTS_DIR set, the screenshots of each step are copied there as PNG files.
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "child_process.h"
#include "program.h"
#include "walk_shell.h"
#include "xvfb.h"

namespace shelf_viewer_walk_x11_test {  // one unity batch may hold several test files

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
using walktest::SuitePath;
using walktest::Utf8;

using programtest::BinaryFolder;
using programtest::Program;

constexpr long long kStepMs = 60000;  // the limit of every wait

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) lines.push_back(line);
  return lines;
}
// The visible X windows whose class is `cls`, in the server's order.
std::vector<std::string> WindowsOfClass(const std::string& cls) {
  return Lines(
      Output("xdotool search --onlyvisible --class " + Quoted("^" + cls + "$") + " 2>/dev/null"));
}
std::string WindowOfClass(const std::string& cls) {
  std::vector<std::string> all = WindowsOfClass(cls);
  return all.empty() ? "" : all.front();
}
std::string WindowNamed(const std::string& name) {
  std::vector<std::string> all = Lines(
      Output("xdotool search --onlyvisible --name " + Quoted("^" + name + "$") + " 2>/dev/null"));
  return all.empty() ? "" : all.front();
}

// The names of the visible windows, one a line, for a failure's report.
std::string VisibleWindows() {
  return Output(
      "for w in $(xdotool search --onlyvisible --name . 2>/dev/null); do "
      "xdotool getwindowname $w; done");
}

// A top-level window named `name` that is none of `known` (a dialog, or a message box with its
// dialog's caption), "" when there is none yet.
std::string NewWindowNamed(const std::string& name, const std::vector<std::string>& known = {}) {
  for (const std::string& w : Lines(Output("xdotool search --onlyvisible --name " +
                                           Quoted("^" + name + "$") + " 2>/dev/null"))) {
    bool seen = false;
    for (const std::string& k : known) seen |= k == w;
    if (!seen) return w;
  }
  return "";
}

// Activates the window and types the text (UTF-8) on the keyboard.
void Type(const std::string& window, const std::string& text) {
  ASSERT_EQ(
      system(
          ("xdotool windowactivate --sync " + window + " type --delay 60 " + Quoted(text)).c_str()),
      0)
      << text;
}

// A visible window whose title is exactly `title` (which may hold a pattern's characters, as a
// path does), "" when there is none yet.
std::string WindowTitled(const std::string& title) {
  for (const std::string& w : Lines(Output("xdotool search --onlyvisible --name . 2>/dev/null")))
    if (NameOf(w) == title) return w;
  return "";
}

// A value of the album frames' ini file in the user's data folder (read as Python reads it).
std::string FramesIniValue(const std::string& userData, const std::string& section,
                           const std::string& key) {
  std::string value = Output(
      "/usr/bin/python3 -c 'import configparser, sys\n"
      "c = configparser.ConfigParser(interpolation=None, strict=False)\n"
      "c.read(sys.argv[1], encoding=\"cp932\")\n"
      "print(c[sys.argv[2]].get(sys.argv[3], \"\"))' " +
      Quoted(userData + "/albumwindow.INI") + " " + Quoted(section) + " " + Quoted(key) + " 2>&1");
  while (!value.empty() && value.back() == '\n') value.pop_back();
  return value;
}

// Waits for a dialog (class #32770) named `name` and returns it ("" after the limit).
std::string AwaitDialog(const std::string& name, const char* what) {
  std::string dialog;
  pftest::WaitUntil([&] { return !(dialog = WindowNamed(name)).empty(); }, what, kStepMs);
  return dialog;
}

// A program's error output holds no sanitizer's or runtime's report.
void ExpectQuiet(const std::string& path) {
  std::string text;
  std::ifstream in(path);
  std::stringstream all;
  all << in.rdbuf();
  text = all.str();
  EXPECT_EQ(text.find("ERROR"), std::string::npos) << path << ":\n" << text;
  EXPECT_EQ(text.find("runtime error"), std::string::npos) << path << ":\n" << text;
}

bool FileBytes(const std::string& path, std::string* bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::stringstream s;
  s << in.rdbuf();
  *bytes = s.str();
  return true;
}

// A fresh HOME for one walk; the variables the walk changes are put back afterwards.
class WalkHome {
 public:
  explicit WalkHome(const std::string& name) : home_(pftest::TestDataFolder() + "/" + name) {
    for (const char* v :
         {"HOME", "IMAGESUITE_DATA", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "PYTHONUTF8"}) {
      const char* value = getenv(v);
      saved_[v] = value ? std::optional<std::string>(value) : std::nullopt;
    }
    mkdir(home_.c_str(), 0700);
    setenv("HOME", home_.c_str(), 1);
    unsetenv("IMAGESUITE_DATA");
    unsetenv("XDG_DATA_HOME");
    unsetenv("XDG_CONFIG_HOME");
    setenv("PYTHONUTF8", "1", 1);  // the checkers' paths and output in UTF-8 whatever the locale
    shots_ = home_ + "/../" + name + "_checks";
    mkdir(shots_.c_str(), 0700);
  }
  ~WalkHome() {
    for (auto& [name, value] : saved_)
      if (value)
        setenv(name.c_str(), value->c_str(), 1);
      else
        unsetenv(name.c_str());
  }
  const std::string& home() const { return home_; }
  std::string userData() const { return home_ + "/.local/share/imagesuite"; }

  // A screenshot of the whole screen, or of one window, as xwd dumps it ("" when none could be
  // taken).
  std::string Shot(const std::string& name, const std::string& window = "") {
    const std::string path = shots_ + "/" + name + ".xwd";
    return walktest::Dump(window, path) ? path : "";
  }
  // Keeps a screenshot of the screen for a person to look at (SUITE_SHOTS_DIR).
  void Keep(const std::string& name) {
    const char* dir = getenv("SUITE_SHOTS_DIR");
    if (dir && *dir) walktest::KeepAsPng(Shot(name), name);
  }
  // A check of walk_checks.py (or of a script beside it, as gallery_cells.py), answered by the
  // walk's one checker process.
  std::string Python(const std::string& script, const std::string& args) {
    return checker_.Run((script == "walk_checks.py" ? "" : script + " ") + args);
  }

 private:
  std::string home_, shots_;
  walktest::Checker checker_{std::string(SOURCE_FOLDER) + "/walk_checks.py"};
  std::map<std::string, std::optional<std::string>> saved_;
};

// Twenty-four flat colours around the colour circle, each apart from its neighbours by more
// than the checkers' tolerance.
std::vector<std::string> ShelfColours() {
  std::vector<std::string> colours;
  for (int i = 0; i < 24; ++i) {
    const int h = i * 360 / 24, sector = h / 60, f = (h % 60) * 255 / 60;
    int r = 0, g = 0, b = 0;
    switch (sector) {
      case 0:
        r = 255, g = f;
        break;
      case 1:
        r = 255 - f, g = 255;
        break;
      case 2:
        g = 255, b = f;
        break;
      case 3:
        g = 255 - f, b = 255;
        break;
      case 4:
        r = f, b = 255;
        break;
      default:
        r = 255, b = 255 - f;
        break;
    }
    char hex[8];
    snprintf(hex, sizeof hex, "%02X%02X%02X", r * 3 / 4 + 32, g * 3 / 4 + 32, b * 3 / 4 + 32);
    colours.push_back(hex);
  }
  return colours;
}

std::string ShelfPicture(size_t i) {
  char name[16];
  snprintf(name, sizeof name, "s%02zu.png", i + 1);
  return name;
}

TEST(ShelfAndWatermarkWalkOnX11, NewAlbumFilledFromTheFilePickListKeepsEveryPicture) {
  auto& x = pftest::Xvfb::Get();
  ASSERT_TRUE(x.ok());
  ASSERT_TRUE(x.StartManager());
  // The album program started by the shelf is the shelf's child: once the shelf has ended
  // first it becomes the test's.
  ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
  WalkHome walk("shelf");
  const std::string folder = walk.home() + "/shelfpics";
  ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
  const std::vector<std::string> colours = ShelfColours();
  for (size_t i = 0; i < colours.size(); ++i)
    ASSERT_EQ(system(("convert -size 160x120 xc:#" + colours[i] +
                      " -stroke black -strokewidth 3 -draw 'line 0,0 159,119' -type truecolor " +
                      Quoted(folder + "/" + ShelfPicture(i)))
                         .c_str()),
              0);
  ASSERT_EQ(system(Quoted(BinaryFolder() + "/suitesetup").c_str()), 0);
  std::string report;

  // The shelf, started from the home folder as from a person's desktop.
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  ASSERT_EQ(chdir(walk.home().c_str()), 0);
  Program shelf(BinaryFolder() + "/albumshelf", {}, walk.home() + "/../shelf.err");
  ASSERT_EQ(chdir(cwd), 0);
  std::string shelfWindow;
  ASSERT_TRUE(
      pftest::WaitUntil([&] { return !(shelfWindow = WindowOfClass("kqAlbumShelf")).empty(); },
                        "the shelf's window", kStepMs));
  // The panel's "アルバムを開く" button in its new-album face (button 2, its face in the design
  // set's own colour, in button 1's place while no album is chosen): the list holds only the
  // new-album cell, which has the focus, and the button opens a new album.
  int bx = 0, by = 0;
  ASSERT_TRUE(pftest::WaitUntil(
      [&] {
        walk.Keep("A01_shelf");
        report = walk.Python("walk_checks.py", "button " + Quoted(walk.Shot("panel")) + " 2");
        return Passed(report) && sscanf(report.c_str(), "%d %d", &bx, &by) == 2;
      },
      "the open-album button", kStepMs))
      << report;
  Click(bx, by, 1);
  std::string frame;
  ASSERT_TRUE(
      pftest::WaitUntil([&] { return !(frame = WindowOfClass("kqImageOverViewSDI")).empty(); },
                        "the album frame of the new album", kStepMs));
  walk.Keep("A02_new_album");

  // 編集 → ｲﾒｰｼﾞﾌｧｲﾙのｻﾑﾈｲﾙ追加: the file pick list.
  Keys(frame, "alt+e a");
  std::string pick;
  ASSERT_TRUE(pftest::WaitUntil(
      [&] {
        for (const std::string& w : WindowsOfClass("#32770"))
          if (NameOf(w) == Utf8(u8"ｻﾑﾈｲﾙの登録")) return !(pick = w).empty();
        return false;
      },
      "the file pick dialog", kStepMs));
  // The folder in the tree: the desktop's first entry is the home folder; its sub-folder chosen
  // by typing its name.
  Keys(pick, "Home Right Right Right");
  Type(pick, "shelfpics");
  ASSERT_TRUE(pftest::WaitUntil(
      [&] {
        report = walk.Python("walk_checks.py", "spot " + Quoted(walk.Shot("pick", pick)) + " " +
                                                   colours[0] + " 300 200");
        return Passed(report);
      },
      "the folder's thumbnails in the list", kStepMs))
      << report;
  walk.Keep("A03_file_pick");
  // Into the list: Home, then Shift+End selects every file; Enter is OK.
  Keys(pick, "Tab Home shift+End");
  // The selection reaches the last file, shown once the list has read the whole folder.
  ASSERT_TRUE(pftest::WaitUntil(
      [&] {
        report = walk.Python("walk_checks.py", "spot " + Quoted(walk.Shot("pick_end", pick)) + " " +
                                                   colours.back() + " 300 200");
        if (Passed(report)) return true;
        system(
            ("xdotool windowactivate --sync " + pick + " key --clearmodifiers shift+End").c_str());
        return false;
      },
      "the last file selected in the list", kStepMs))
      << report;
  walk.Keep("A04_all_selected");
  Keys(pick, "Return");
  ASSERT_TRUE(
      pftest::WaitUntil([&] { return Gone(pick); }, "the file pick dialog closed", kStepMs));

  // The last picture's thumbnail shows once every file has become an item.
  EXPECT_TRUE(pftest::WaitUntil(
      [&] {
        system(
            ("xdotool windowactivate --sync " + frame + " key --clearmodifiers ctrl+End").c_str());
        report = walk.Python("walk_checks.py", "spot " + Quoted(walk.Shot("added", frame)) + " " +
                                                   colours.back() + " 300 200");
        return Passed(report);
      },
      "the last picture's thumbnail", kStepMs))
      << report;
  walk.Keep("A05_added");

  // ﾌｧｲﾙ → 名前を付けて保存 (上書き保存 is greyed while the album has no file).
  Keys(frame, "alt+f a");
  std::string save;
  ASSERT_TRUE(pftest::WaitUntil(
      [&] {
        for (const std::string& w : WindowsOfClass("#32770"))
          if (w != frame) return !(save = w).empty();
        return false;
      },
      "the save dialog", kStepMs))
      << (walk.Keep("fail_A06_no_save_dialog"), VisibleWindows());
  walk.Keep("A06_save_dialog");
  const std::string albumName = "pick" + std::to_string(getpid());
  Type(save, albumName);
  Keys(save, "Return");
  std::string album;
  ASSERT_TRUE(pftest::WaitUntil(
      [&] {
        album = Output("find " + Quoted(walk.home()) + " -name " + Quoted(albumName + ".alf") +
                       " 2>/dev/null");
        if (album.empty()) return false;
        album = album.substr(0, album.find('\n'));
        return true;
      },
      "the saved album file", kStepMs));
  // The name alone was typed: the dialog opened at the ALBUM folder of the user's data folder,
  // where the album went, and the frame's title names it there.
  EXPECT_EQ(album, walk.userData() + "/ALBUM/" + albumName + ".alf");
  EXPECT_TRUE(
      pftest::WaitUntil([&] { return NameOf(frame).find(SuitePath(album)) != std::string::npos; },
                        "the saved album's whole path in the frame's title", kStepMs))
      << NameOf(frame);
  EXPECT_EQ(NameOf(frame).find("\\bin\\"), std::string::npos) << NameOf(frame);
  walk.Keep("A06b_saved_title");
  std::string expected;
  for (size_t i = 0; i < colours.size(); ++i)
    expected += " " + Quoted(SuitePath(folder + "/" + ShelfPicture(i)));
  EXPECT_TRUE(pftest::WaitUntil(
      [&] {
        return Passed(report = walk.Python("walk_checks.py", "album " + Quoted(album) + expected));
      },
      "the album with the 24 pictures", kStepMs))
      << report;
  Keys(frame, "alt+F4");
  ASSERT_TRUE(pftest::WaitUntil([&] { return Gone(frame); }, "the album frame closed", kStepMs));

  // The shelf lists the album with its first picture's colour; a double click opens it again.
  ASSERT_EQ(system(("xdotool windowactivate --sync " + shelfWindow).c_str()), 0);
  int ax = 0, ay = 0, aw = 0, ah = 0;
  ASSERT_TRUE(pftest::WaitUntil(
      [&] {
        report = walk.Python("walk_checks.py", "spot " + Quoted(walk.Shot("shelf_album")) + " " +
                                                   colours[0] + " 400 160");
        return Passed(report) && sscanf(report.c_str(), "%d %d %d %d", &ax, &ay, &aw, &ah) == 4;
      },
      "the album's cell on the shelf", kStepMs))
      << report;
  walk.Keep("A07_shelf_lists_album");
  Click(ax, ay, 2);
  ASSERT_TRUE(
      pftest::WaitUntil([&] { return !(frame = WindowOfClass("kqImageOverViewSDI")).empty(); },
                        "the album frame opened again", kStepMs));
  EXPECT_TRUE(
      pftest::WaitUntil([&] { return NameOf(frame).find(SuitePath(album)) != std::string::npos; },
                        "the album's whole path in the frame's title", kStepMs))
      << NameOf(frame);
  // The ファイル menu's first recent entry is the album where it is (the menu lists the ini's
  // entries).
  EXPECT_EQ(FramesIniValue(walk.userData(), "OVCTLENV", "FileList0"), SuitePath(album));
  // While its thumbnails are read the frame's control is busy and dispatches the keys it is
  // sent untranslated, so a menu's key typed then opens nothing: the person waits for the
  // status bar's idle text first.
  EXPECT_TRUE(pftest::WaitUntil(
      [&] {
        return Passed(report = walk.Python("walk_checks.py",
                                           "idle " + Quoted(walk.Shot("reopened_idle", frame))));
      },
      "the reopened album frame idle", kStepMs))
      << report;
  Keys(frame, "alt+f");
  EXPECT_TRUE(pftest::WaitUntil([&] { return !WindowOfClass("#32768").empty(); }, "the file menu",
                                kStepMs));
  walk.Keep("A07b_file_menu_recent");
  Keys(frame, "Escape");
  EXPECT_TRUE(pftest::WaitUntil([&] { return WindowOfClass("#32768").empty(); },
                                "the file menu closed", kStepMs));
  // Every picture as a thumbnail of the album frame, each once.
  EXPECT_TRUE(pftest::WaitUntil(
      [&] {
        std::string args = Quoted(walk.Shot("reopened", frame)) + " 72 54";
        for (const std::string& c : colours) args += " " + c;
        return Passed(report = walk.Python("gallery_cells.py", args));
      },
      "the 24 thumbnails of the reopened album", kStepMs))
      << report;
  walk.Keep("A08_reopened");
  EXPECT_TRUE(pftest::WaitUntil(
      [&] {
        system(
            ("xdotool windowactivate --sync " + frame + " key --clearmodifiers ctrl+End").c_str());
        report = walk.Python("walk_checks.py", "spot " + Quoted(walk.Shot("reopened_end", frame)) +
                                                   " " + colours.back() + " 300 200");
        return Passed(report);
      },
      "the last picture's thumbnail in the reopened album", kStepMs))
      << report;
  walk.Keep("A09_reopened_last");
  Keys(frame, "alt+F4");
  ASSERT_TRUE(pftest::WaitUntil([&] { return Gone(frame); }, "the album frame closed", kStepMs));
  // Nothing was lost by opening and closing it.
  EXPECT_TRUE(Passed(report = walk.Python("walk_checks.py", "album " + Quoted(album) + expected)))
      << report;
  Keys(shelfWindow, "alt+F4");
  EXPECT_EQ(shelf.Wait(kStepMs), 0);
  ExpectQuiet(walk.home() + "/../shelf.err");

  // The album cut to half its length, opened by the album program: the read-error box says so,
  // and the album opens read-only; another cut copy handed over by a second start to the
  // running program does the same.
  ASSERT_TRUE(pftest::WaitUntil([&] { return WindowOfClass("kqImageOverViewSDI").empty(); },
                                "no album frame left", kStepMs));
  std::string whole;
  ASSERT_TRUE(FileBytes(album, &whole));
  const std::string cut = walk.home() + "/cut.alf", cut2 = walk.home() + "/cut2.alf";
  for (const std::string& c : {cut, cut2})
    std::ofstream(c, std::ios::binary) << whole.substr(0, whole.size() / 2);
  const std::string program = BinaryFolder() + "/albumapp2";
  // The box for the file, the active window, answered by Return; then the file's frame, titled
  // read-only.
  auto damaged = [&](const std::string& path, const std::string& step) {
    std::string box;
    ASSERT_TRUE(pftest::WaitUntil(
        [&] { return !(box = WindowTitled(Utf8(u8"読み込みエラー: ") + SuitePath(path))).empty(); },
        "the read-error box of the cut album", kStepMs))
        << (walk.Keep("fail_" + step + "_no_box"), VisibleWindows());
    EXPECT_TRUE(pftest::WaitUntil([&] { return ActiveWindow() == box; }, "the box active", kStepMs))
        << NameOf(ActiveWindow());
    walk.Keep(step + "_cut_album_box");
    ASSERT_EQ(system("xdotool key --clearmodifiers Return"), 0);
    ASSERT_TRUE(pftest::WaitUntil([&] { return Gone(box); }, "the box answered", kStepMs));
    ASSERT_TRUE(pftest::WaitUntil(
        [&] {
          for (const std::string& w : WindowsOfClass("kqImageOverViewSDI"))
            if (NameOf(w).find(SuitePath(path) + Utf8(u8" (読み込み専用)")) != std::string::npos)
              return true;
          return false;
        },
        "the cut album's frame, read-only", kStepMs))
        << VisibleWindows();
    walk.Keep(step + "_cut_album_read_only");
  };
  Program albums(program, {SuitePath(cut)}, walk.home() + "/../cut1.err");
  damaged(cut, "A10");
  if (HasFatalFailure()) return;
  Program handOver(program, {SuitePath(cut2)}, walk.home() + "/../cut2.err");
  damaged(cut2, "A11");
  if (HasFatalFailure()) return;
  EXPECT_EQ(handOver.Wait(kStepMs), 0);
  EXPECT_EQ(WindowsOfClass("kqImageOverViewSDI").size(), 2u) << VisibleWindows();
  // Each frame closed; the question whether to give up what the read changed (the album is
  // marked modified once its thumbnails are made again) is answered はい with Return (the Alt of
  // the manager's Alt+F4 is up by then).
  for (const std::string& path : {cut, cut2}) {
    const std::string readOnly = SuitePath(path) + Utf8(u8" (読み込み専用)");
    std::string frame;
    for (const std::string& w : WindowsOfClass("kqImageOverViewSDI"))
      if (NameOf(w).rfind(readOnly, 0) == 0) frame = w;
    ASSERT_FALSE(frame.empty()) << VisibleWindows();
    Keys(frame, "alt+F4");
    ASSERT_TRUE(pftest::WaitUntil(
        [&] {
          if (Gone(frame)) return true;
          const std::string question = WindowTitled(readOnly);
          if (!question.empty()) {
            walk.Keep("A12_close_question");
            Keys(question, "Return");
          }
          return false;
        },
        "the damaged album's frame closed", kStepMs))
        << VisibleWindows();
  }
  EXPECT_EQ(albums.Wait(kStepMs), 0);
  ExpectQuiet(walk.home() + "/../cut1.err");
  ExpectQuiet(walk.home() + "/../cut2.err");
}

// The files of a folder, one name a line, sorted.
std::string FolderListing(const std::string& folder) {
  return Output("ls -A " + Quoted(folder) + " 2>/dev/null");
}

TEST(ShelfAndWatermarkWalkOnX11, FileHiddenUnderAPasswordComesBackByteForByte) {
  auto& x = pftest::Xvfb::Get();
  ASSERT_TRUE(x.ok());
  ASSERT_TRUE(x.StartManager());
  WalkHome walk("mark");
  const std::string picture = walk.home() + "/scene.png";
  const std::string secret = walk.home() + "/note.txt";
  const std::string marked = walk.home() + "/marked.png";
  const std::string out = walk.home() + "/extracted";
  ASSERT_EQ(mkdir(out.c_str(), 0700), 0);
  // A busy picture (room for hidden data everywhere) and a small text file.
  ASSERT_EQ(system(("convert -seed 7 -size 320x240 plasma:fractal -type truecolor PNG24:" +
                    Quoted(picture))
                       .c_str()),
            0);
  const std::string text = "watermark walk " + std::to_string(getpid()) + "\nsecond line\n";
  std::ofstream(secret, std::ios::binary) << text;
  ASSERT_EQ(system(Quoted(BinaryFolder() + "/suitesetup").c_str()), 0);
  const std::string password = "Kagi7pass";
  std::string report;

  // 1. The picture in the watermark viewer, started as a person does through hidestarter.
  std::string viewer;
  {
    Program starter(BinaryFolder() + "/hidestarter", {picture}, walk.home() + "/../mark1.err");
    ASSERT_TRUE(pftest::WaitUntil(
        [&] { return !(viewer = WindowOfClass("kqImageWaterMarkViewSDI")).empty(); },
        "the watermark viewer", kStepMs));
    ASSERT_TRUE(
        pftest::WaitUntil([&] { return NameOf(viewer).find("scene.png") != std::string::npos; },
                          "the viewer's title", kStepMs))
        << NameOf(viewer);
    walk.Keep("B01_viewer");

    // 2. 電子透かし → 透かし情報の埋め込み: the password twice, the file added as an item.
    Keys(viewer, "alt+s e");
    const std::string embed = AwaitDialog(Utf8(u8"透かしﾃﾞｰﾀの埋め込み"), "the embed dialog");
    ASSERT_FALSE(embed.empty()) << VisibleWindows();
    walk.Keep("B02_embed_dialog");
    Keys(embed, "Tab");
    Type(embed, password);
    Keys(embed, "Tab");
    Type(embed, password);
    Keys(embed, "alt+a");
    const std::string source = AwaitDialog(Utf8(u8"ﾃﾞｰﾀの追加"), "the data source dialog");
    ASSERT_FALSE(source.empty()) << VisibleWindows();
    walk.Keep("B03_data_source");
    Keys(source, "Return");  // ﾌｧｲﾙ
    const std::string item = AwaitDialog(Utf8(u8"ﾌｧｲﾙの追加"), "the file item dialog");
    ASSERT_FALSE(item.empty()) << VisibleWindows();
    Keys(item, "space");  // ﾌｧｲﾙ選択...
    const std::string open = AwaitDialog(Utf8(u8"ﾌｧｲﾙの選択"), "the file open dialog");
    ASSERT_FALSE(open.empty()) << VisibleWindows();
    walk.Keep("B04_choose_file");
    Type(open, SuitePath(secret));
    Keys(open, "Return");
    ASSERT_TRUE(pftest::WaitUntil([&] { return Gone(open); }, "the open dialog closed", kStepMs))
        << (walk.Keep("fail_B04_open_dialog_stays"), VisibleWindows());
    walk.Keep("B05_file_item");
    Keys(item, "Tab Return");  // from the name field: the default button, OK
    ASSERT_TRUE(
        pftest::WaitUntil([&] { return Gone(item); }, "the file item dialog closed", kStepMs))
        << (walk.Keep("fail_B05_item_stays"), VisibleWindows());
    walk.Keep("B06_embed_filled");
    Keys(embed, "alt+o");
    // The confirmation of the items to embed (OK), then the report.
    std::string confirm;
    ASSERT_TRUE(pftest::WaitUntil(
        [&] {
          return !(confirm = NewWindowNamed(Utf8(u8"透かしﾃﾞｰﾀの埋め込み"), {embed})).empty();
        },
        "the embed confirmation", kStepMs))
        << (walk.Keep("fail_B06_no_confirmation"), VisibleWindows());
    walk.Keep("B07_confirm");
    Keys(confirm, "Return");
    const std::string result = AwaitDialog(Utf8(u8"埋め込み結果のﾚﾎﾟｰﾄ"), "the embed report");
    ASSERT_FALSE(result.empty()) << (walk.Keep("fail_B07_no_report"), VisibleWindows());
    walk.Keep("B08_report");
    Keys(result, "Return");
    ASSERT_TRUE(pftest::WaitUntil([&] { return Gone(result) && Gone(embed); },
                                  "the embed dialogs closed", kStepMs));

    // 3. ﾌｧｲﾙ → 名前を付けて保存 under a new name (PNG, the type list's choice).
    Keys(viewer, "alt+f a");
    std::string save;
    ASSERT_TRUE(pftest::WaitUntil(
        [&] {
          for (const std::string& w : WindowsOfClass("#32770"))
            if (w != viewer) return !(save = w).empty();
          return false;
        },
        "the save dialog", kStepMs))
        << VisibleWindows();
    walk.Keep("B09_save_dialog");
    Type(save, SuitePath(marked));
    Keys(save, "Return");
    // The PNG options (the type list's choice) with their defaults; the title then names the
    // new file.
    const std::string options = AwaitDialog(Utf8(u8"PNG保存ｵﾌﾟｼｮﾝ"), "the PNG options");
    ASSERT_FALSE(options.empty()) << (walk.Keep("fail_B09_no_options"), VisibleWindows());
    walk.Keep("B10_png_options");
    Keys(options, "Return");
    ASSERT_TRUE(pftest::WaitUntil(
        [&] {
          struct stat st {};
          return stat(marked.c_str(), &st) == 0 && st.st_size > 0 &&
                 NameOf(viewer).find("marked.png") != std::string::npos;
        },
        "the saved picture", kStepMs))
        << (walk.Keep("fail_B10_not_saved"), VisibleWindows());
    walk.Keep("B11_saved");
    // A PNG file of the picture's size whose pixels carry the hidden data (some differ).
    EXPECT_TRUE(Passed(report = Checked("/usr/bin/python3 -c 'import sys\n"
                                        "from PIL import Image, ImageChops\n"
                                        "a, b = Image.open(sys.argv[1]), Image.open(sys.argv[2])\n"
                                        "print(b.format, b.size, b.mode)\n"
                                        "assert b.format == \"PNG\" and b.size == a.size\n"
                                        "assert ImageChops.difference(a.convert(\"RGB\"), "
                                        "b.convert(\"RGB\")).getbbox() is not None' " +
                                        Quoted(picture) + " " + Quoted(marked))))
        << report;
    Keys(viewer, "alt+F4");
    ASSERT_TRUE(pftest::WaitUntil([&] { return Gone(viewer); }, "the viewer closed", kStepMs))
        << (walk.Keep("fail_B10_viewer_stays"), VisibleWindows());
    EXPECT_EQ(starter.Wait(kStepMs), 0);
  }

  // 4. The saved picture opened again: a wrong password is refused and nothing is written.
  Program starter(BinaryFolder() + "/hidestarter", {marked}, walk.home() + "/../mark2.err");
  ASSERT_TRUE(pftest::WaitUntil(
      [&] {
        viewer = WindowOfClass("kqImageWaterMarkViewSDI");
        return !viewer.empty() && NameOf(viewer).find("marked.png") != std::string::npos;
      },
      "the watermark viewer on the saved picture", kStepMs))
      << VisibleWindows();
  walk.Keep("B12_reopened");
  Keys(viewer, "alt+s d");
  std::string ask = AwaitDialog(Utf8(u8"ﾊﾟｽﾜｰﾄﾞの入力"), "the password dialog");
  ASSERT_FALSE(ask.empty()) << (walk.Keep("fail_B11_no_password_dialog"), VisibleWindows());
  Type(ask, "wrong" + password);
  Keys(ask, "Return");
  const std::string refusal = AwaitDialog(Utf8(u8"ﾊﾟｽﾜｰﾄﾞｴﾗｰ"), "the wrong password refused");
  ASSERT_FALSE(refusal.empty()) << (walk.Keep("fail_B12_no_refusal"), VisibleWindows());
  walk.Keep("B13_wrong_password");
  Keys(refusal, "Return");
  ASSERT_TRUE(pftest::WaitUntil([&] { return Gone(refusal); }, "the refusal closed", kStepMs));
  EXPECT_FALSE(Gone(ask));  // the password dialog stays for another try
  Keys(ask, "Escape");
  ASSERT_TRUE(pftest::WaitUntil([&] { return Gone(ask); }, "the password dialog closed", kStepMs));
  EXPECT_EQ(FolderListing(out), "");

  // 5. 透かし情報の抽出 with the right password, saved into the folder.
  Keys(viewer, "alt+s d");
  ask = AwaitDialog(Utf8(u8"ﾊﾟｽﾜｰﾄﾞの入力"), "the password dialog again");
  ASSERT_FALSE(ask.empty()) << VisibleWindows();
  Type(ask, password);
  Keys(ask, "Return");
  const std::string extract = AwaitDialog(Utf8(u8"透かしﾃﾞｰﾀの抽出"), "the extract dialog");
  ASSERT_FALSE(extract.empty()) << (walk.Keep("fail_B13_no_extract_dialog"), VisibleWindows());
  walk.Keep("B14_extract_dialog");
  // ファイルに保存する, then the folder typed in the field after the action buttons.
  Keys(extract, "alt+s Tab Home shift+End BackSpace");
  Type(extract, SuitePath(out));
  walk.Keep("B15_extract_filled");
  Keys(extract, "alt+o");
  // The question whether to save the chosen item into that folder, answered はい.
  std::string question;
  ASSERT_TRUE(pftest::WaitUntil(
      [&] { return !(question = NewWindowNamed(Utf8(u8"透かしﾃﾞｰﾀの抽出"), {extract})).empty(); },
      "the question before saving", kStepMs))
      << (walk.Keep("fail_B15_no_question"), VisibleWindows());
  walk.Keep("B16_question");
  Keys(question, "Return");
  ASSERT_TRUE(pftest::WaitUntil([&] { return Gone(question) && Gone(extract); },
                                "the extract dialog closed", kStepMs))
      << (walk.Keep("fail_B15_extract_stays"), VisibleWindows());
  EXPECT_EQ(FolderListing(out), "note.txt\n");
  std::string bytes;
  ASSERT_TRUE(pftest::WaitUntil(
      [&] { return FileBytes(out + "/note.txt", &bytes) && bytes.size() >= text.size(); },
      "the extracted file written", kStepMs));
  EXPECT_EQ(bytes, text);
  EXPECT_EQ(Output("cmp " + Quoted(secret) + " " + Quoted(out + "/note.txt") + " && echo same"),
            "same\n");
  walk.Keep("B17_extracted");
  Keys(viewer, "alt+F4");
  ASSERT_TRUE(pftest::WaitUntil([&] { return Gone(viewer); }, "the viewer closed", kStepMs))
      << VisibleWindows();
  EXPECT_EQ(starter.Wait(kStepMs), 0);
  ExpectQuiet(walk.home() + "/../mark1.err");
  ExpectQuiet(walk.home() + "/../mark2.err");
}

// A picture the user may not read, handed to the running watermark viewer through hidestarter
// (the programs run without the power to pass over file permissions, as a person's do): the
// retry box, the active window, so that the keys answer it; Escape gives up and the read-error
// box follows, active too, and Return closes it; no empty frame is left, and the viewer takes
// the next picture at once.
TEST(ShelfAndWatermarkWalkOnX11, AnUnreadablePictureHandedOverGivesBoxesThatTakeTheKeys) {
  auto& x = pftest::Xvfb::Get();
  ASSERT_TRUE(x.ok());
  ASSERT_TRUE(x.StartManager());
  if (system("command -v setpriv >/dev/null") != 0) GTEST_SKIP() << "setpriv needed";
  WalkHome walk("locked");
  const std::string picture = walk.home() + "/scene.png";
  const std::string second = walk.home() + "/second.png";
  const std::string locked = walk.home() + "/locked.png";
  for (const std::string& p : {picture, second, locked})
    ASSERT_EQ(system(("convert -size 160x120 xc:#3CA064 PNG24:" + Quoted(p)).c_str()), 0);
  ASSERT_EQ(chmod(locked.c_str(), 0), 0);
  ASSERT_EQ(system(Quoted(BinaryFolder() + "/suitesetup").c_str()), 0);
  // A root run keeps the right to read every file: the starters (and the viewer) go without.
  const std::vector<std::string> asUser = {"--bounding-set=-dac_override,-dac_read_search",
                                           "--inh-caps=-dac_override,-dac_read_search",
                                           BinaryFolder() + "/hidestarter"};
  auto starter = [&](const std::string& file, const std::string& errors) {
    std::vector<std::string> args = asUser;
    args.push_back(file);
    return std::make_unique<Program>("/usr/bin/setpriv", args, walk.home() + "/../" + errors);
  };
  auto viewers = [] { return WindowsOfClass("kqImageWaterMarkViewSDI"); };
  auto boxes = [] {
    return Lines(Output("xdotool search --onlyvisible --name " + Quoted(Utf8(u8"読み込みエラー")) +
                        " 2>/dev/null"));
  };

  auto running = starter(picture, "locked1.err");
  std::string viewer;
  ASSERT_TRUE(pftest::WaitUntil(
      [&] {
        viewer = WindowOfClass("kqImageWaterMarkViewSDI");
        return !viewer.empty() && NameOf(viewer).find("scene.png") != std::string::npos;
      },
      "the watermark viewer", kStepMs))
      << VisibleWindows();

  auto handOver = starter(locked, "locked2.err");
  // The next box, active; answered with `key` after its screenshot.
  auto answerBox = [&](const char* what, const char* shot, const char* key) {
    std::string box;
    ASSERT_TRUE(pftest::WaitUntil(
        [&] {
          const std::vector<std::string> all = boxes();
          return !all.empty() && !(box = all.front()).empty();
        },
        what, kStepMs))
        << VisibleWindows();
    ASSERT_TRUE(pftest::WaitUntil(
        [&] {
          std::string active = Output("xdotool getactivewindow 2>/dev/null");
          while (!active.empty() && active.back() == '\n') active.pop_back();
          return active == box;
        },
        "the box active", 15000))
        << NameOf(ActiveWindow());
    walk.Keep(shot);
    ASSERT_EQ(system((std::string("xdotool key --clearmodifiers ") + key).c_str()), 0);
    ASSERT_TRUE(pftest::WaitUntil([&] { return Gone(box); }, "the box answered", kStepMs));
  };
  answerBox("the retry box", "C01_unreadable_picture_retry_box", "Escape");
  answerBox("the read-error box", "C01b_unreadable_picture_read_error_box", "Return");
  EXPECT_EQ(handOver->Wait(kStepMs), 0);

  // The next picture comes at once in a frame of its own: no box came back meanwhile, and the
  // frame made for the unreadable one is gone.
  auto next = starter(second, "locked3.err");
  ASSERT_TRUE(pftest::WaitUntil(
      [&] {
        for (const std::string& v : viewers())
          if (NameOf(v).find("second.png") != std::string::npos) return true;
        return false;
      },
      "the next picture's frame", kStepMs))
      << VisibleWindows();
  EXPECT_EQ(next->Wait(kStepMs), 0);
  EXPECT_TRUE(boxes().empty()) << VisibleWindows();
  EXPECT_EQ(viewers().size(), 2u) << VisibleWindows();
  walk.Keep("C02_next_picture");
  for (const std::string& v : viewers()) Keys(v, "alt+F4");
  ASSERT_TRUE(pftest::WaitUntil([&] { return viewers().empty(); }, "the viewers closed", kStepMs))
      << VisibleWindows();
  EXPECT_EQ(running->Wait(kStepMs), 0);
  chmod(locked.c_str(), 0600);
  for (const char* errors : {"locked1.err", "locked2.err", "locked3.err"})
    ExpectQuiet(walk.home() + "/../" + errors);
}

}  // namespace

}  // namespace shelf_viewer_walk_x11_test
