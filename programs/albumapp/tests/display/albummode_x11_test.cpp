// The album frame (albumapp2) as a person meets it: an album of six pictures made in an overview
// control opens with all its pictures drawn on the page (their colours counted on the screen), its
// title names the album without the modified mark, and it closes without the discard question.
// Moved and closed, the frame comes back where it was at the next start, whose new window's
// title is that of an unnamed album.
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
using walktest::Keys;
using walktest::NameOf;
using walktest::Output;
using walktest::Quoted;
using walktest::SuitePath;
using walktest::Utf8;

struct Colour {
  int r, g, b;
};
const Colour kColours[] = {{230, 20, 20},  {20, 160, 40},  {30, 40, 230},
                           {250, 160, 20}, {140, 20, 150}, {20, 220, 220}};

// Six JPEG pictures of one colour each (written by ImageMagick), added to an overview control
// and saved as an album.
void MakeAlbum(const pftest::ScratchFolder& folder, const std::string& album) {
  std::vector<std::string> names;
  for (size_t i = 0; i < std::size(kColours); ++i) {
    const Colour& c = kColours[i];
    const std::string file = "picture" + std::to_string(i + 1) + ".jpg";
    char colour[64];
    snprintf(colour, sizeof colour, "rgb(%d,%d,%d)", c.r, c.g, c.b);
    ASSERT_EQ(
        system(("convert -size 240x180 xc:'" + std::string(colour) + "' " + Quoted(folder.L(file)))
                   .c_str()),
        0);
    names.push_back(folder.S(file));
  }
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

// For each colour, the number of the window's pixels within 24 levels of it.
std::vector<int> ColourCounts(const std::string& window) {
  std::string colours;
  for (const Colour& c : kColours)
    colours +=
        "(" + std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b) + "),";
  const std::string out =
      Output("xwd -silent -id " + window +
             " | convert xwd:- ppm:- | /usr/bin/python3 -c 'import sys, io\n"
             "from PIL import Image\n"
             "im = Image.open(io.BytesIO(sys.stdin.buffer.read())).convert(\"RGB\")\n"
             "px = list(im.getdata())\n"
             "for c in [" +
             colours +
             "]:\n"
             "    print(sum(1 for p in px if max(abs(p[0] - c[0]), abs(p[1] - c[1]), "
             "abs(p[2] - c[2])) < 24))' 2>&1");
  std::vector<int> counts;
  std::istringstream lines(out);
  for (int n; lines >> n;) counts.push_back(n);
  return counts;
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

}  // namespace

}  // namespace albummode_x11_test
