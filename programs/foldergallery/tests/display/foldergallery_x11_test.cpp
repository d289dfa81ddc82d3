// The built gallery on an X server of the test's own with openbox, started as a person would
// after `./build.sh run` (the App Paths entries of suitesetup, a fresh HOME), on a drive of the
// test's own (D:): a folder of twelve pictures shows each as a thumbnail of its fitted size,
// checked in xwd screenshots read with numpy; a folder made after the tree was shown appears
// in it after 最新の情報に更新 and is chosen with the keys; there a picture whose full path is
// longer than the suite's paths is named in one box and gets no cell, while the folder's other
// picture takes the first cell; the window closed by the manager ends the program with status 0
// and the state it keeps names the folder shown last.
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "child_process.h"
#include "program.h"
#include "walk_shell.h"
#include "xvfb.h"

namespace foldergallery_x11_test {  // one unity batch may hold several test files

namespace {

using walktest::Gone;
using walktest::Keys;
using walktest::Output;
using walktest::Passed;
using walktest::Quoted;
using walktest::Utf8;

using programtest::BinaryFolder;
using programtest::Program;

// The pictures' folder, named in UTF-8 as the file system holds it.
const std::string kFolderName = Utf8(u8"My Pictures 表");

// Twelve flat colours, apart by more than the checker's tolerance in some channel and far from
// the window's own greys, blues and selection colours.
const std::vector<std::string> kColours = {"C84B32", "3CA064", "5064C8", "DCC83C",
                                           "46B4BE", "B450AA", "F08C28", "8C78DC",
                                           "8C5A1E", "F0A0B4", "96AA3C", "64788C"};

// A picture of 400 x 300 in the colour, crossed by a black diagonal.
void MakePicture(const std::string& path, const std::string& colour) {
  ASSERT_EQ(system(("convert -size 400x300 xc:#" + colour +
                    " -stroke black -strokewidth 3 -draw 'line 0,0 399,299' -type truecolor " +
                    Quoted(path))
                       .c_str()),
            0)
      << path;
}

// The pictures: JPEG, PNG, BMP and GIF in turn, each its colour; the fifth named in kana.
void MakePictures(const std::string& folder) {
  const char* kinds[] = {"jpg", "png", "bmp", "gif"};
  for (size_t i = 0; i < kColours.size(); ++i) {
    std::string name = i == 4 ? Utf8(u8"かな") : "p" + std::to_string(i + 1);
    MakePicture(folder + "/" + name + "." + kinds[i % 4], kColours[i]);
  }
}

// The top left cell's corner among the blocks that gallery_cells.py reported ("C: WxH at X,Y").
std::pair<int, int> FirstCell(const std::string& report) {
  std::pair<int, int> first{1 << 30, 1 << 30};  // (y, x)
  for (size_t at = report.find(" at "); at != std::string::npos; at = report.find(" at ", at + 1)) {
    int x = 0, y = 0;
    if (sscanf(report.c_str() + at, " at %d,%d", &x, &y) == 2) first = std::min(first, {y, x});
  }
  return first;
}

// The X window whose name holds `title` (0 when there is none yet).
unsigned long WindowNamed(const std::string& title) {
  std::string ids = Output("xdotool search --name " + Quoted(title) + " 2>/dev/null");
  return ids.empty() ? 0 : std::stoul(ids);
}

TEST(FolderGalleryOnX11, ShowsTheFoldersPicturesAsFittedThumbnailsAndKeepsTheFolder) {
  auto& x = pftest::Xvfb::Get();
  ASSERT_TRUE(x.ok());
  ASSERT_TRUE(x.StartManager());
  const std::string home = pftest::TestDataFolder() + "/home";
  const std::string disk = pftest::TestDataFolder() + "/disk";
  const std::string folder = disk + "/" + kFolderName;
  ASSERT_EQ(mkdir(home.c_str(), 0700), 0);
  ASSERT_EQ(mkdir(disk.c_str(), 0700), 0);
  ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
  setenv("HOME", home.c_str(), 1);
  setenv("IMAGESUITE_DRIVES", ("D=" + disk).c_str(), 1);
  MakePictures(folder);
  ASSERT_EQ(system(Quoted(BinaryFolder() + "/suitesetup").c_str()), 0);

  Program gallery(BinaryFolder() + "/foldergallery", {"D:\\" + kFolderName});
  unsigned long window = 0;
  ASSERT_TRUE(pftest::WaitUntil([&] { return (window = WindowNamed(kFolderName)) != 0; },
                                "the gallery's window named after the folder", 20000));

  // Every colour once, as a block of 400 x 300 fitted into 72 x 72.
  const std::string shot = pftest::TestDataFolder() + "/gallery.xwd";
  std::string command = "xwd -silent -root -out " + Quoted(shot) + " && /usr/bin/python3 " +
                        Quoted(std::string(SOURCE_FOLDER) + "/gallery_cells.py") + " " +
                        Quoted(shot) + " 72 54";
  for (const std::string& c : kColours) command += " " + c;
  command += " 2>&1";
  std::string report;
  EXPECT_TRUE(pftest::WaitUntil(
      [&] {
        report = Output(command + "; echo status $?");
        return report.find("status 0") != std::string::npos;
      },
      "twelve thumbnails", 20000))
      << report;
  const std::pair<int, int> firstCell = FirstCell(report);

  // A folder made now, after the tree was shown, sorted after the pictures' folder: it holds a
  // picture whose name (250 characters) makes its full path longer than 260 bytes, and one
  // more picture named after it. The tree shows it after 最新の情報に更新 (表示 menu, R): the
  // tree's last row, chosen with End once the tree has the focus.
  const std::string later = Utf8(u8"zz 後から作ったフォルダ");
  const std::string longName = std::string(246, 'A') + ".png";
  const std::string longColour = "B450AA", otherColour = "46B4BE";
  ASSERT_EQ(mkdir((disk + "/" + later).c_str(), 0700), 0);
  MakePicture(disk + "/" + later + "/" + longName, longColour);
  MakePicture(disk + "/" + later + "/b.png", otherColour);
  const std::string id = std::to_string(window);
  Keys(id, "alt+v r");
  int height = 0;
  ASSERT_EQ(sscanf(Output("xdotool getwindowgeometry --shell " + id + " | grep HEIGHT").c_str(),
                   "HEIGHT=%d", &height),
            1);
  // A click on the tree below its rows gives it the focus without choosing a row.
  const std::string toLastRow = "xdotool mousemove --window " + id + " 100 " +
                                std::to_string(height - 60) + " click 1 key --clearmodifiers End";
  ASSERT_TRUE(pftest::WaitUntil(
      [&] {
        if (system(toLastRow.c_str()) != 0) return false;
        return Output("xdotool getwindowname " + id).find(later) != std::string::npos;
      },
      "the folder made later chosen in the tree", 60000))
      << Output("xdotool getwindowname " + id);

  // The picture with the long path: one box naming it (the suite's name of its path in the
  // title), then the other picture in the first cell: no cell before it.
  const std::string boxTitle = Utf8(u8"読み込みエラー: ") + "D:\\" + later + "\\" + longName;
  std::string box;
  ASSERT_TRUE(pftest::WaitUntil(
      [&] {
        const std::string ids = Output("xdotool search --onlyvisible --name " +
                                       Quoted(Utf8(u8"^読み込みエラー")) + " 2>/dev/null");
        box = ids.substr(0, ids.find('\n'));
        return !box.empty();
      },
      "the box naming the picture with the long path", 60000));
  EXPECT_EQ(walktest::NameOf(box), boxTitle);
  Keys(box, "Return");
  ASSERT_TRUE(pftest::WaitUntil([&] { return Gone(box); }, "the box answered", 60000));
  EXPECT_TRUE(pftest::WaitUntil(
      [&] {
        report = Output("xwd -silent -root -out " + Quoted(shot) + " && " + "/usr/bin/python3 " +
                        Quoted(std::string(SOURCE_FOLDER) + "/gallery_cells.py") + " " +
                        Quoted(shot) + " 72 54 " + otherColour + " 2>&1; echo status $?");
        const std::pair<int, int> cell = FirstCell(report);
        return report.find("status 0") != std::string::npos &&
               std::abs(cell.first - firstCell.first) <= 1 &&
               std::abs(cell.second - firstCell.second) <= 1;
      },
      "the other picture in the first cell", 60000))
      << report << "first cell " << firstCell.second << "," << firstCell.first;
  EXPECT_TRUE(Passed(
      report = walktest::Checked("/usr/bin/python3 " +
                                 Quoted(std::string(SOURCE_FOLDER) + "/gallery_cells.py") + " " +
                                 Quoted(shot) + " 72 54 " + longColour + " | grep ': 0 blocks'")))
      << report;

  // Closed through the manager (its close button's keys), the program ends well and keeps
  // the folder it showed last.
  ASSERT_EQ(system(("xdotool windowactivate --sync " + std::to_string(window) +
                    " key --clearmodifiers alt+F4")
                       .c_str()),
            0);
  EXPECT_EQ(gallery.Wait(), 0);
  std::string kept = Output(
      "/usr/bin/python3 -c 'import configparser, sys\n"
      "c = configparser.ConfigParser(interpolation=None)\n"
      "c.read(sys.argv[1], encoding=\"cp932\")\n"
      "print(c[\"OVCTLENV\"][\"BrowseFolder\"])' " +
      Quoted(pftest::TestDataFolder() + "/foldergallery.INI"));  // the user's, not the binaries
  EXPECT_NE(kept.find(later), std::string::npos) << kept;
}

}  // namespace

}  // namespace foldergallery_x11_test
