// The built shelf on an X server of the test's own with openbox, started as a person would
// after `./build.sh run` (the App Paths entries of suitesetup, a fresh HOME): the album list
// below the button panel is painted as the window appears, and the window closed by the manager
// ends the program with status 0.
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "child_process.h"
#include "program.h"
#include "xvfb.h"

namespace {

using programtest::BinaryFolder;
using programtest::Program;

std::string Output(const std::string& command) {
  std::string text;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) text.append(buffer, n);
    pclose(p);
  }
  return text;
}

TEST(AlbumShelfOnX11, PaintsItsListAsItAppearsAndEndsWhenClosed) {
  auto& x = pftest::Xvfb::Get();
  ASSERT_TRUE(x.ok());
  ASSERT_TRUE(x.StartManager());
  const std::string home = pftest::TestDataFolder() + "/home";
  ASSERT_EQ(mkdir(home.c_str(), 0700), 0);
  setenv("HOME", home.c_str(), 1);
  ASSERT_EQ(system(("'" + BinaryFolder() + "/suitesetup'").c_str()), 0);

  Program shelf(BinaryFolder() + "/albumshelf", {});
  std::string window;
  ASSERT_TRUE(pftest::WaitUntil(
      [&] {
        window = Output("xdotool search --onlyvisible --class '^kqAlbumShelf$' 2>/dev/null");
        return !window.empty();
      },
      "the shelf's window", 20000));
  window.pop_back();  // the line's end

  // The window's lowest quarter is the album list: painted in one colour, never the X
  // server's black of a window nobody drew.
  const std::string check =
      "xwd -silent -id " + window +
      " | convert xwd:- ppm:- | /usr/bin/python3 -c 'import sys, io\n"
      "from PIL import Image\n"
      "im = Image.open(io.BytesIO(sys.stdin.buffer.read())).convert(\"RGB\")\n"
      "w, h = im.size\n"
      "box = im.crop((w // 4, h * 3 // 4, w * 3 // 4, h - 8))\n"
      "colours = box.getcolors(1 << 20)\n"
      "print(\"painted\" if len(colours) == 1 and colours[0][1] != (0, 0, 0) else colours[:4])'";
  std::string report;
  EXPECT_TRUE(pftest::WaitUntil(
      [&] { return (report = Output(check)).find("painted") != std::string::npos; },
      "the album list painted", 10000))
      << report;

  ASSERT_EQ(
      system(("xdotool windowactivate --sync " + window + " key --clearmodifiers alt+F4").c_str()),
      0);
  EXPECT_EQ(shelf.Wait(), 0);
}

}  // namespace
