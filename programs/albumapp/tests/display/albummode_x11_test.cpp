// The album frame (albumapp2) as a person meets it: an album of six pictures made in an overview
// control opens with all its pictures drawn on the page (their colours counted on the screen), its
// title names the album without the modified mark, and it closes without the discard question.
// Moved and closed, the frame comes back where it was at the next start, whose new window's
// title is that of an unnamed album. A new, empty album frame filled through its menu and the file
// pick list draws the pictures on its page while its menu bar answers a click; one deleted, one
// moved by a drag and the album saved, its file and the album opened again hold the others in
// their new order.
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "program.h"
#include "scratch_folder.h"
#include "thumbgrid.h"
#include "walk_shell.h"
#include "xvfb.h"

namespace albummode_x11_test {  // one unity batch may hold several test files

namespace {

using programtest::BinaryFolder;
using programtest::Program;
using walktest::FirstVisible;
using walktest::Gone;
using walktest::Keys;
using walktest::NameOf;
using walktest::Output;
using walktest::Passed;
using walktest::Quoted;
using walktest::SuitePath;
using walktest::Utf8;

struct Colour {
  int r, g, b;
};
const Colour kColours[] = {{230, 20, 20},  {20, 160, 40},  {30, 40, 230},
                           {250, 160, 20}, {140, 20, 150}, {20, 220, 220}};

// The name of the JPEG picture of the colour kColours[i].
std::string PictureName(size_t i) { return "picture" + std::to_string(i + 1) + ".jpg"; }

// JPEG pictures of one colour each (written by ImageMagick) of the first `count` colours, in the
// folder (its Linux path), `size` (as "240x180") pixels large.
void WritePictures(const std::string& folder, size_t count, const std::string& size) {
  for (size_t i = 0; i < count; ++i) {
    const Colour& c = kColours[i];
    char colour[64];
    snprintf(colour, sizeof colour, "rgb(%d,%d,%d)", c.r, c.g, c.b);
    ASSERT_EQ(system(("convert -size " + size + " xc:'" + std::string(colour) + "' " +
                      Quoted(folder + "/" + PictureName(i)))
                         .c_str()),
              0);
  }
}

// Six JPEG pictures of one colour each, added to an overview control and saved as an album.
void MakeAlbum(const pftest::ScratchFolder& folder, const std::string& album) {
  WritePictures(folder.LinuxRoot(), std::size(kColours), "240x180");
  if (::testing::Test::HasFatalFailure()) return;
  std::vector<std::string> names;
  for (size_t i = 0; i < std::size(kColours); ++i) names.push_back(folder.S(PictureName(i)));
  HWND owner = CreateWindowExA(0, "STATIC", "", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
  HWND control = CreateWindowExA(0, OVERVIEW_CLASS, "", WS_CHILD, 0, 0, 300, 200, owner, nullptr,
                                 nullptr, nullptr);
  ASSERT_NE(control, nullptr);
  ASSERT_TRUE(kqSendMsg(control, OVM_NEWALBUM, 0, 0));
  std::vector<char*> list;
  for (std::string& n : names) list.push_back(n.data());
  kqSendMsg(control, OVM_ADDFILES, list.size(), reinterpret_cast<LPARAM>(list.data()));
  ASSERT_EQ(kqSendMsg(control, OVM_GETITEMCOUNT, 0, 0), 6);
  ASSERT_TRUE(kqSendMsg(control, OVM_SAVEALBUM, 0, reinterpret_cast<LPARAM>(album.c_str())));
  DestroyWindow(owner);
}

// The window's position on the screen ({-1, -1} when it cannot be had).
std::pair<int, int> Position(const std::string& window) {
  int x = -1, y = -1;
  const std::string out = Output("xdotool getwindowgeometry " + window + " 2>/dev/null");
  const size_t at = out.find("Position:");
  if (at == std::string::npos || sscanf(out.c_str() + at, "Position: %d,%d", &x, &y) != 2)
    return {-1, -1};
  return {x, y};
}

// The value of a key of a section of an ini file ("" when missing).
std::string IniValue(const std::string& file, const std::string& section, const std::string& key) {
  std::ifstream in(file);
  std::string line, current;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty() && line[0] == '[')
      current = line.substr(1, line.find(']') - 1);
    else if (current == section && line.rfind(key + "=", 0) == 0)
      return line.substr(key.size() + 1);
  }
  return "";
}

std::string Errors(const std::string& file) { return Output("cat " + Quoted(file)); }

// The visible X windows of the class, in the server's order.
std::vector<std::string> WindowsOfClass(const std::string& cls) {
  std::vector<std::string> ids;
  std::istringstream lines(
      Output("xdotool search --onlyvisible --class " + Quoted("^" + cls + "$") + " 2>/dev/null"));
  for (std::string id; std::getline(lines, id);)
    if (!id.empty()) ids.push_back(id);
  return ids;
}

// The visible dialog (X class "#32770") titled `title` (UTF-8), "" while there is none.
std::string DialogTitled(const std::string& title) {
  for (const std::string& w : WindowsOfClass("#32770"))
    if (NameOf(w) == title) return w;
  return "";
}

// The dialog titled `title` that keys sent to `window` open ("" when none came within a
// minute; the wait's failure names `what`).
std::string OpenedDialog(const std::string& window, const std::string& keys,
                         const std::string& title, const char* what) {
  Keys(window, keys);
  std::string dialog;
  pftest::WaitUntil([&] { return !(dialog = DialogTitled(title)).empty(); }, what, 60000);
  return dialog;
}

// An open popup menu's window, "" while none is open.
std::string OpenMenu() {
  const std::vector<std::string> menus = WindowsOfClass("#32768");
  return menus.empty() ? "" : menus.front();
}

// Keeps a screenshot of the whole screen, for a person to look at, in SUITE_SHOTS_DIR when set.
void Keep(const std::string& name) {
  const char* dir = getenv("SUITE_SHOTS_DIR");
  if (!dir || !*dir) return;
  mkdir(dir, 0755);
  system(("xwd -silent -root | convert xwd:- " + Quoted(std::string(dir) + "/" + name + ".png"))
             .c_str());
}

// The report of a check of the walks' checker (walk_checks.py), ending with "status N": one
// checker process answers them all (started at the first, ended with the test program).
std::string WalkCheck(const std::string& args) {
  static walktest::Checker checker(WALK_CHECKS);
  return checker.Run(args);
}

// The colour as the walks' checker names it (RRGGBB).
std::string Hex(const Colour& c) {
  char hex[8];
  snprintf(hex, sizeof hex, "%02X%02X%02X", c.r, c.g, c.b);
  return hex;
}

// For each colour, the number of the window's pixels within 24 levels of it (each channel
// nearer than 24), counted by the walks' checker in a dump of the window.
std::vector<int> ColourCounts(const std::string& window) {
  std::string colours;
  for (const Colour& c : kColours) colours += " " + Hex(c);
  const std::string dump = pftest::TestDataFolder() + "/counts.xwd";
  std::vector<int> counts;
  if (!walktest::Dump(window, dump)) return counts;
  std::istringstream lines(WalkCheck("counts " + Quoted(dump) + " 0 100000 23" + colours));
  unlink(dump.c_str());
  for (size_t i = 0; i < std::size(kColours); ++i)
    if (int n; lines >> n) counts.push_back(n);
  return counts;
}

// The number of the window's pixels in the row `y` and the five rows either side that are in the
// colour of a selected menu bar item (000080, each channel nearer than 24), counted by the walks'
// checker in a dump of the window.
int SelectedBarPixels(const std::string& window, int y) {
  const std::string dump = pftest::TestDataFolder() + "/bar.xwd";
  int n = -1;
  if (!walktest::Dump(window, dump)) return n;
  const std::string report = WalkCheck("counts " + Quoted(dump) + " " + std::to_string(y - 5) +
                                       " " + std::to_string(y + 6) + " 23 000080");
  unlink(dump.c_str());
  return Passed(report) && sscanf(report.c_str(), "%d", &n) == 1 ? n : -1;
}

// A point deep inside the largest block of the colour (some 90 x 68 pixels, a picture on the page)
// in a screenshot, {-1, -1} when there is none.
std::pair<int, int> PictureAt(const std::string& shot, const Colour& c) {
  int x = -1, y = -1;
  const std::string report = WalkCheck("spot " + Quoted(shot) + " " + Hex(c) + " 3000 200");
  if (!Passed(report) || sscanf(report.c_str(), "%d %d", &x, &y) != 2) return {-1, -1};
  return {x, y};
}

// Types the text (UTF-8) on the keyboard into the window.
void Type(const std::string& window, const std::string& text) {
  ASSERT_EQ(
      system(
          ("xdotool windowactivate --sync " + window + " type --delay 60 " + Quoted(text)).c_str()),
      0)
      << text;
}

// Clicks button 1 at a point of the window (its own coordinates).
void ClickIn(const std::string& window, int x, int y) {
  ASSERT_EQ(system(("xdotool windowactivate --sync " + window + " mousemove --window " + window +
                    " --sync " + std::to_string(x) + " " + std::to_string(y) + " click 1")
                       .c_str()),
            0);
}

TEST(AlbumModeOnX11, ShowsThePicturesAndComesBackWhereItWas) {
  pftest::ScratchFolder folder("albummode");
  const std::string album = folder.S("six.alf");
  MakeAlbum(folder, album);
  if (HasFatalFailure()) return;
  auto& x = pftest::Xvfb::Get();
  ASSERT_TRUE(x.ok());
  ASSERT_TRUE(x.StartManager());
  const std::string home = folder.L("home");
  ASSERT_TRUE(programtest::FreshHome(home));
  const std::string ini = home + "/.local/share/imagesuite/albumwindow.INI";

  // The album in album mode: every picture drawn on the page, the title the album's own.
  std::string frame;
  {
    Program albums(BinaryFolder() + "/albumapp2", {album}, folder.L("first.err"));
    ASSERT_TRUE(pftest::WaitUntil(
        [&] { return !(frame = FirstVisible("--class '^kqImageOverViewSDI$'")).empty(); },
        "the album frame", 60000))
        << Errors(folder.L("first.err"));
    // A picture on the page is some 90 x 68 pixels; all six lie on the page's first spread.
    std::vector<int> counts;
    ASSERT_TRUE(pftest::WaitUntil(
        [&] {
          counts = ColourCounts(frame);
          int shown = 0;
          for (int n : counts) shown += n > 3000;
          return counts.size() == std::size(kColours) && shown == int(std::size(kColours));
        },
        "the album's pictures on the page", 60000))
        << ::testing::PrintToString(counts);
    const std::string title = album + " - albumapp";
    ASSERT_TRUE(
        pftest::WaitUntil([&] { return NameOf(frame) == title; }, "the album's title", 60000))
        << NameOf(frame);
    // Moved, then closed from the File menu: nothing was changed, so nothing is asked.
    ASSERT_EQ(system(("xdotool windowmove --sync " + frame + " 310 140").c_str()), 0);
    ASSERT_TRUE(pftest::WaitUntil([&] { return Position(frame) == std::make_pair(310, 140); },
                                  "the frame moved", 60000));
    EXPECT_EQ(NameOf(frame), title);
    Keys(frame, "alt+f x");
    EXPECT_EQ(albums.Wait(60000), 0) << Errors(folder.L("first.err"));
  }
  EXPECT_EQ(IniValue(ini, "OVALBPOS", "SDIPos.x"), "310");
  EXPECT_EQ(IniValue(ini, "OVALBPOS", "SDIPos.y"), "140");

  // The next start: a new album frame where the last one was, titled as an unnamed album.
  Program again(BinaryFolder() + "/albumapp2", {}, folder.L("again.err"));
  ASSERT_TRUE(pftest::WaitUntil(
      [&] { return !(frame = FirstVisible("--class '^kqImageOverViewSDI$'")).empty(); },
      "the new album frame", 60000))
      << Errors(folder.L("again.err"));
  EXPECT_TRUE(pftest::WaitUntil([&] { return NameOf(frame) == Utf8(u8"名称未設定 - albumapp"); },
                                "the unnamed title", 60000))
      << NameOf(frame);
  EXPECT_EQ(Position(frame), std::make_pair(310, 140));
  Keys(frame, "alt+f x");
  EXPECT_EQ(again.Wait(60000), 0) << Errors(folder.L("again.err"));
}

// A new, empty album frame as a new user fills it: 編集 → ｲﾒｰｼﾞﾌｧｲﾙのｻﾑﾈｲﾙ追加, four pictures
// picked in the file pick list, OK. The pictures land on the page on the screen while the add's
// worker and the page's painting both run: a click on the menu bar opens a menu while the add
// goes on, and all four pictures are drawn. One is then deleted (選択ｻﾑﾈｲﾙの削除, the thumbnail
// only), the first dragged to the end, and the album saved under a name (名前を付けて保存); its
// file lists the other three, the moved one last, and opened again it shows them in that order
// and not the deleted one.
TEST(AlbumModeOnX11, PicturesAddedToTheShownPageAreDrawnWhileTheMenusAnswer) {
  constexpr long long kStepMs = 60000;  // the limit of every wait
  constexpr size_t kAdded = 4, kDeleted = 1;
  pftest::ScratchFolder folder("albumadd");
  auto& x = pftest::Xvfb::Get();
  ASSERT_TRUE(x.ok());
  ASSERT_TRUE(x.StartManager());
  const std::string home = folder.L("home");
  ASSERT_TRUE(programtest::FreshHome(home));
  const std::string userData = home + "/.local/share/imagesuite";
  // The pictures in a folder of the home folder, which the pick list's tree shows first; large
  // enough that reading them keeps the add's worker busy for a while.
  const std::string pictures = home + "/addpics";
  ASSERT_EQ(mkdir(pictures.c_str(), 0700), 0);
  WritePictures(pictures, kAdded, "800x600");
  if (HasFatalFailure()) return;
  const std::string shot = folder.L("shot.xwd");
  std::string report;
  // The window's status bar shows a short text (the idle "ﾚﾃﾞｨ", no running work's): keys sent
  // now are translated. The text ends where 12 columns without black follow (the album frame's
  // item count lies in the bar's left half too).
  auto idle = [&](const std::string& window) {
    if (pftest::WaitUntil(
            [&] {
              return walktest::Dump(window, shot) &&
                     Passed(report = WalkCheck("idle " + Quoted(shot) + " 12"));
            },
            "the window idle", kStepMs))
      return true;
    Keep("fail_not_idle");
    return false;
  };
  // How many pixels of each colour the window shows, for a failure's report.
  std::vector<int> counts;
  // Every colour of `shown` is drawn as a picture (some 90 x 68 pixels) and none of `gone` is.
  auto pageShows = [&](const std::string& frame, const std::vector<size_t>& shown,
                       const std::vector<size_t>& gone) {
    counts = ColourCounts(frame);
    if (counts.size() != std::size(kColours)) return false;
    for (size_t i : shown)
      if (counts[i] < 3000) return false;
    for (size_t i : gone)
      if (counts[i] > 50) return false;
    return true;
  };
  std::vector<size_t> all, kept;
  for (size_t i = 0; i < kAdded; ++i) {
    all.push_back(i);
    if (i != kDeleted) kept.push_back(i);
  }

  Program albums(BinaryFolder() + "/albumapp2", {}, folder.L("add.err"));
  std::string frame;
  ASSERT_TRUE(pftest::WaitUntil(
      [&] { return !(frame = FirstVisible("--class '^kqImageOverViewSDI$'")).empty(); },
      "the album frame", kStepMs))
      << Errors(folder.L("add.err"));
  // An empty album's idle status is its long hint (drag and drop from the explorer), shown once
  // the frame is made; with no picture the control has no work to run.
  ASSERT_TRUE(pftest::WaitUntil(
      [&] {
        return walktest::Dump(frame, shot) &&
               (report = WalkCheck("idle " + Quoted(shot))).find("status text ") == 0;
      },
      "the new album's status text", kStepMs))
      << report;
  Keep("add1_new_album");

  // 編集 → ｲﾒｰｼﾞﾌｧｲﾙのｻﾑﾈｲﾙ追加: the file pick list. Its tree's first entry under the desktop is
  // the home folder; the pictures' folder is chosen by typing its name.
  const std::string pick =
      OpenedDialog(frame, "alt+e a", Utf8(u8"ｻﾑﾈｲﾙの登録"), "the file pick list");
  ASSERT_FALSE(pick.empty()) << Errors(folder.L("add.err"));
  Keys(pick, "Home Right Right Right");
  Type(pick, "addpics");
  // Every picture shown in the list, which is idle: then Home and Shift+End in the list select
  // them all, and Return is OK.
  ASSERT_TRUE(pftest::WaitUntil(
      [&] {
        counts = ColourCounts(pick);
        if (counts.size() != std::size(kColours)) return false;
        for (size_t i = 0; i < kAdded; ++i)
          if (counts[i] < 100) return false;
        return true;
      },
      "the pictures in the pick list", kStepMs))
      << ::testing::PrintToString(counts);
  ASSERT_TRUE(idle(pick)) << report;
  Keep("add2_pick_list");
  Keys(pick, "Tab Home shift+End");
  Keys(pick, "Return");
  ASSERT_TRUE(pftest::WaitUntil([&] { return Gone(pick); }, "the pick list closed", kStepMs));

  // At once, while the pictures are being added: a click on the menu bar (the layer draws it
  // below the caption; 編集 lies some 70 to 120 pixels from the frame's left at its font, and
  // any item of the bar opens its menu) opens a popup menu, closed again by Escape.
  const int barY = GetSystemMetrics(SM_CYFRAME) + GetSystemMetrics(SM_CYCAPTION) +
                   GetSystemMetrics(SM_CYMENU) / 2;
  ClickIn(frame, 95, barY);
  int status = 0;
  bool ended = false;
  ASSERT_TRUE(
      pftest::WaitUntil([&] { return !OpenMenu().empty() || (ended = albums.Ended(&status)); },
                        "a menu open", kStepMs))
      << Errors(folder.L("add.err"));
  ASSERT_FALSE(ended) << "albumapp2 ended (" << status << "): " << Errors(folder.L("add.err"));
  Keep("add3_menu_during_add");
  // How far the add had come (shown in the log, never asserted: it depends on the machine).
  counts = ColourCounts(frame);
  int drawn = 0;
  for (size_t i = 0; i < kAdded && i < counts.size(); ++i) drawn += counts[i] >= 3000;
  printf("[add] %d of %zu pictures drawn when the menu was open\n", drawn, kAdded);
  fflush(stdout);
  ASSERT_EQ(system("xdotool key --clearmodifiers Escape"), 0);
  ASSERT_TRUE(pftest::WaitUntil([&] { return OpenMenu().empty(); }, "the menu closed", kStepMs));
  ASSERT_TRUE(pftest::WaitUntil([&] { return pageShows(frame, all, {}); },
                                "the four pictures on the page", kStepMs))
      << ::testing::PrintToString(counts) << Errors(folder.L("add.err"));
  ASSERT_TRUE(idle(frame)) << report;
  Keep("add4_added");
  // The popup closed by Escape leaves its bar item selected, as the bar's keyboard mode; a
  // second Escape (now that no add runs, which Escape would stop) leaves the bar.
  int selected = -1;
  ASSERT_TRUE(pftest::WaitUntil(
      [&] {
        if ((selected = SelectedBarPixels(frame, barY)) > 50)
          system(
              ("xdotool windowactivate --sync " + frame + " key --clearmodifiers Escape").c_str());
        return selected == 0;
      },
      "the menu bar left", kStepMs))
      << selected;

  // The second picture selected by a click on it, then 編集 → 選択ｻﾑﾈｲﾙの削除; the question's
  // default button deletes the thumbnail only.
  ASSERT_TRUE(walktest::Dump(frame, shot));
  const std::pair<int, int> doomed = PictureAt(shot, kColours[kDeleted]);
  ASSERT_NE(doomed.first, -1);
  ClickIn(frame, doomed.first, doomed.second);
  ASSERT_TRUE(idle(frame)) << report;
  const std::string confirm =
      OpenedDialog(frame, "alt+e d", Utf8(u8"サムネイル削除の確認"), "the delete question");
  ASSERT_FALSE(confirm.empty()) << Errors(folder.L("add.err"));
  Keep("add5_delete_question");
  Keys(confirm, "Return");
  ASSERT_TRUE(pftest::WaitUntil([&] { return pageShows(frame, kept, {kDeleted}); },
                                "the three pictures left on the page", kStepMs))
      << ::testing::PrintToString(counts);
  struct stat file {};
  EXPECT_EQ(stat((pictures + "/" + PictureName(kDeleted)).c_str(), &file), 0)
      << "the deleted thumbnail's picture file";
  ASSERT_TRUE(idle(frame)) << report;
  Keep("add6_deleted");

  // The first picture dragged past the last one and dropped there: the drop menu's ここに移動
  // (its key M) moves it to the end, after the others.
  // True when the pictures of `order` lie on the page's first row in that order, left to right.
  auto inOrder = [&](const std::string& frame, const std::vector<size_t>& order) {
    if (!walktest::Dump(frame, shot)) return false;
    std::pair<int, int> previous{-1, -1};
    for (size_t i : order) {
      const std::pair<int, int> at = PictureAt(shot, kColours[i]);
      if (at.first <= previous.first ||
          (previous.first >= 0 && abs(at.second - previous.second) > 8))
        return false;
      previous = at;
    }
    return true;
  };
  ASSERT_TRUE(inOrder(frame, kept));
  const std::pair<int, int> from = PictureAt(shot, kColours[kept[0]]),
                            next = PictureAt(shot, kColours[kept[1]]),
                            last = PictureAt(shot, kColours[kept.back()]);
  const int slot = next.first - from.first;  // from one picture's place to the next's
  ASSERT_GT(slot, 0);
  const std::string at = "mousemove --window " + frame + " --sync ";
  ASSERT_EQ(
      system(("xdotool windowactivate --sync " + frame + " " + at + std::to_string(from.first) +
              " " + std::to_string(from.second) + " mousedown 1 " + at +
              std::to_string(from.first + 8) + " " + std::to_string(from.second) + " " + at +
              std::to_string(from.first + slot / 2) + " " + std::to_string(from.second) + " " + at +
              std::to_string(last.first + slot) + " " + std::to_string(last.second) + " mouseup 1")
                 .c_str()),
      0);
  ASSERT_TRUE(pftest::WaitUntil([&] { return !OpenMenu().empty(); }, "the drop menu", kStepMs))
      << Errors(folder.L("add.err"));
  Keep("add7_drop_menu");
  ASSERT_EQ(system("xdotool key --clearmodifiers m"), 0);
  ASSERT_TRUE(
      pftest::WaitUntil([&] { return OpenMenu().empty(); }, "the drop menu closed", kStepMs));
  std::vector<size_t> moved(kept.begin() + 1, kept.end());
  moved.push_back(kept[0]);
  ASSERT_TRUE(pftest::WaitUntil([&] { return inOrder(frame, moved); },
                                "the first picture moved to the end", kStepMs));
  ASSERT_TRUE(idle(frame)) << report;
  Keep("add8_moved");

  // ﾌｧｲﾙ → 名前を付けて保存 with a typed name: the album goes to the ALBUM folder of the user's
  // data folder, where the dialog opens, and the frame's title names it.
  const std::string save =
      OpenedDialog(frame, "alt+f a", Utf8(u8"アルバムの保存"), "the save dialog");
  ASSERT_FALSE(save.empty()) << Errors(folder.L("add.err"));
  Type(save, "four");
  Keys(save, "Return");
  const std::string album = userData + "/ALBUM/four.alf";
  ASSERT_TRUE(pftest::WaitUntil([&] { return NameOf(frame) == SuitePath(album) + " - albumapp"; },
                                "the saved album's title", kStepMs))
      << NameOf(frame);
  std::string paths;
  for (size_t i : kept) paths += " " + Quoted(SuitePath(pictures + "/" + PictureName(i)));
  EXPECT_TRUE(Passed(report = WalkCheck("album " + Quoted(album) + paths))) << report;
  EXPECT_NE(report.find("first " + PictureName(moved[0]) + "\n"), std::string::npos) << report;
  ASSERT_TRUE(idle(frame)) << report;
  Keys(frame, "alt+f x");
  EXPECT_EQ(albums.Wait(kStepMs), 0) << Errors(folder.L("add.err"));

  // Opened again: the three pictures, not the deleted one.
  Program again(BinaryFolder() + "/albumapp2", {SuitePath(album)}, folder.L("reopen.err"));
  ASSERT_TRUE(pftest::WaitUntil(
      [&] { return !(frame = FirstVisible("--class '^kqImageOverViewSDI$'")).empty(); },
      "the reopened album frame", kStepMs))
      << Errors(folder.L("reopen.err"));
  EXPECT_TRUE(pftest::WaitUntil([&] { return pageShows(frame, kept, {kDeleted}); },
                                "the three pictures of the reopened album", kStepMs))
      << ::testing::PrintToString(counts);
  ASSERT_TRUE(idle(frame)) << report;
  EXPECT_TRUE(inOrder(frame, moved));
  Keep("add9_reopened");
  Keys(frame, "alt+f x");
  EXPECT_EQ(again.Wait(kStepMs), 0) << Errors(folder.L("reopen.err"));
}

}  // namespace

}  // namespace albummode_x11_test
