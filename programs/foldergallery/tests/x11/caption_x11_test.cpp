// The built gallery on an X server of the test's own with openbox, started as a person would
// (the App Paths entries of suitesetup, a fresh HOME): a drag on the gallery's caption moves the
// window and a drag on its bottom-right corner sizes it, the window manager doing the move and
// the size; the window closed by the manager ends the program with status 0.
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/stat.h>

#include <cstdlib>
#include <map>
#include <string>

#include "child_process.h"
#include "program.h"
#include "walk_shell.h"
#include "xvfb.h"

namespace caption_x11_test {  // one unity batch may hold several test files

namespace {

using walktest::Output;
using walktest::Quoted;

using programtest::BinaryFolder;
using programtest::Program;

// X, Y, WIDTH and HEIGHT of the X window as xdotool reports them.
std::map<std::string, int> Geometry(unsigned long window) {
  std::map<std::string, int> values;
  const std::string text =
      Output("xdotool getwindowgeometry --shell " + std::to_string(window) + " 2>/dev/null");
  for (size_t at = 0; at < text.size();) {
    const size_t end = text.find('\n', at), eq = text.find('=', at);
    if (eq != std::string::npos && eq < end)
      values[text.substr(at, eq - at)] = std::atoi(text.substr(eq + 1, end - eq - 1).c_str());
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return values;
}

std::string Move(int x, int y) {
  return " mousemove " + std::to_string(x) + " " + std::to_string(y);
}

TEST(FolderGalleryCaptionOnX11, DraggingTheCaptionMovesAndTheCornerSizesTheWindow) {
  auto& x = pftest::Xvfb::Get();
  ASSERT_TRUE(x.ok());
  ASSERT_TRUE(x.StartManager());
  const std::string home = pftest::TestDataFolder() + "/home";
  const std::string folder = home + "/caption drag";
  ASSERT_EQ(mkdir(home.c_str(), 0700), 0);
  ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
  setenv("HOME", home.c_str(), 1);
  ASSERT_EQ(system(Quoted(BinaryFolder() + "/suitesetup").c_str()), 0);

  Program gallery(BinaryFolder() + "/foldergallery", {folder});
  unsigned long window = 0;
  ASSERT_TRUE(pftest::WaitUntil(
      [&] {
        const std::string ids = Output("xdotool search --name 'caption drag' 2>/dev/null");
        window = ids.empty() ? 0 : std::stoul(ids);
        return window != 0 && Geometry(window).count("X");
      },
      "the gallery's window named after the folder", 20000));
  // A known place first (the gallery keeps its last place in its ini file), with room on the
  // screen (1280 x 1024) for both drags.
  const std::string id = std::to_string(window);
  Output("xdotool windowactivate --sync " + id + " windowmove " + id + " 60 60 windowsize " + id +
         " 600 450 2>/dev/null");
  std::map<std::string, int> before;
  ASSERT_TRUE(pftest::WaitUntil(
      [&] {
        before = Geometry(window);
        return before["X"] == 60 && before["Y"] == 60 && before["WIDTH"] == 600 &&
               before["HEIGHT"] == 450;
      },
      "the window at its test place", 20000))
      << before["X"] << "," << before["Y"] << " " << before["WIDTH"] << "x" << before["HEIGHT"];

  // Pressed on the caption (the layer draws the frame: a sizing border of 4, then the caption),
  // dragged by (80, 50) and released.
  const int cx = before["X"] + 150, cy = before["Y"] + 12;
  Output("xdotool" + Move(cx, cy) + " mousedown 1 sleep 0.3" + Move(cx + 70, cy + 40) +
         " sleep 0.3" + Move(cx + 80, cy + 50) + " sleep 0.3 mouseup 1");
  std::map<std::string, int> after;
  EXPECT_TRUE(pftest::WaitUntil(
      [&] {
        after = Geometry(window);
        return after["X"] == before["X"] + 80 && after["Y"] == before["Y"] + 50;
      },
      "the window moved by the drag", 20000))
      << after["X"] << "," << after["Y"] << " from " << before["X"] << "," << before["Y"];
  EXPECT_EQ(after["WIDTH"], before["WIDTH"]);
  EXPECT_EQ(after["HEIGHT"], before["HEIGHT"]);

  // Pressed inside the bottom-right corner, dragged by (60, 40): the window grows by that much
  // (the size starts from the corner's last pixel, one or two pixels from the press).
  before = after;
  const int rx = before["X"] + before["WIDTH"] - 2, ry = before["Y"] + before["HEIGHT"] - 2;
  Output("xdotool" + Move(rx, ry) + " mousedown 1 sleep 0.3" + Move(rx + 50, ry + 30) +
         " sleep 0.3" + Move(rx + 60, ry + 40) + " sleep 0.3 mouseup 1");
  EXPECT_TRUE(pftest::WaitUntil(
      [&] {
        after = Geometry(window);
        return std::abs(after["WIDTH"] - before["WIDTH"] - 60) <= 2 &&
               std::abs(after["HEIGHT"] - before["HEIGHT"] - 40) <= 2;
      },
      "the window sized by the corner drag", 20000))
      << after["WIDTH"] << "x" << after["HEIGHT"] << " from " << before["WIDTH"] << "x"
      << before["HEIGHT"];
  EXPECT_EQ(after["X"], before["X"]);
  EXPECT_EQ(after["Y"], before["Y"]);

  ASSERT_EQ(system(("xdotool windowactivate --sync " + std::to_string(window) +
                    " key --clearmodifiers alt+F4")
                       .c_str()),
            0);
  EXPECT_EQ(gallery.Wait(), 0);
}

}  // namespace

}  // namespace caption_x11_test
