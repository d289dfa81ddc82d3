// The built gallery on an X server of the test's own with openbox, started as a person would
// after `./build.sh run` (the App Paths entries of suitesetup, a fresh HOME): a folder of twelve
// pictures shows each as a thumbnail of its fitted size, checked in xwd screenshots read with
// Pillow; the window closed by the manager ends the program with status 0 and the state it
// keeps names the folder.
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "child_process.h"
#include "program.h"
#include "walk_shell.h"
#include "xvfb.h"

namespace foldergallery_x11_test {  // one unity batch may hold several test files

namespace {

using walktest::Output;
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

// The pictures: JPEG, PNG, BMP and GIF in turn, 400 x 300, each its colour crossed by a black
// diagonal; the fifth named in kana.
void MakePictures(const std::string& folder) {
  const char* kinds[] = {"jpg", "png", "bmp", "gif"};
  for (size_t i = 0; i < kColours.size(); ++i) {
    std::string name = i == 4 ? Utf8(u8"かな") : "p" + std::to_string(i + 1);
    std::string path = folder + "/" + name + "." + kinds[i % 4];
    ASSERT_EQ(system(("convert -size 400x300 xc:#" + kColours[i] +
                      " -stroke black -strokewidth 3 -draw 'line 0,0 399,299' -type truecolor " +
                      Quoted(path))
                         .c_str()),
              0)
        << path;
  }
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
  const std::string folder = home + "/" + kFolderName;
  ASSERT_EQ(mkdir(home.c_str(), 0700), 0);
  ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
  setenv("HOME", home.c_str(), 1);
  MakePictures(folder);
  ASSERT_EQ(system(Quoted(BinaryFolder() + "/suitesetup").c_str()), 0);

  Program gallery(BinaryFolder() + "/foldergallery", {folder});
  unsigned long window = 0;
  ASSERT_TRUE(pftest::WaitUntil([&] { return (window = WindowNamed(kFolderName)) != 0; },
                                "the gallery's window named after the folder", 20000));

  // Every colour once, as a block of 400 x 300 fitted into 72 x 72.
  const std::string shot = pftest::TestDataFolder() + "/gallery.png";
  std::string command =
      "xwd -silent -root | convert xwd:- " + Quoted(shot) + " && /usr/bin/python3 " +
      Quoted(std::string(SOURCE_FOLDER) + "/gallery_cells.py") + " " + Quoted(shot) + " 72 54";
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

  // Closed through the manager (its close button's keys), the program ends well and keeps
  // the folder it showed.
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
  EXPECT_NE(kept.find(kFolderName), std::string::npos) << kept;
}

}  // namespace

}  // namespace foldergallery_x11_test
