// The built hidestarter on an X server of the test's own, with the App Paths entries that
// `./build.sh run` writes (suitesetup): its frame is an X window named after the picture, and
// a second start hands over to it and ends at once.
#include <gtest/gtest.h>
#include <stdio.h>

#include <string>

#include "child_process.h"
#include "program.h"
#include "xvfb.h"

namespace hidestarter_x11_test {  // one unity batch may hold several test files

namespace {

using programtest::BinaryFolder;
using programtest::Program;

// `xwininfo -root -tree`, the X server's window tree with the windows' names.
std::string WindowTree() {
  std::string tree;
  if (FILE* p = popen("xwininfo -root -tree 2>/dev/null", "r")) {
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) tree.append(buffer, n);
    pclose(p);
  }
  return tree;
}

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST(HideStarterOnX11, ShowsItsFrameAndASecondStartHandsOver) {
  ASSERT_TRUE(pftest::Xvfb::Get().ok());
  const std::string folder = pftest::TestDataFolder();
  ASSERT_EQ(system(("/usr/bin/python3 -c 'import sys; from PIL import Image\n"
                    "for p in sys.argv[1:]: Image.new(\"RGB\", (32, 24), (0, 90, 200)).save(p)' '" +
                    folder + "/pic.jpg' '" + folder + "/other.png'")
                       .c_str()),
            0);
  ASSERT_EQ(system(("'" + BinaryFolder() + "/suitesetup'").c_str()), 0);

  Program first(BinaryFolder() + "/hidestarter", {folder + "/pic.jpg"});
  ASSERT_TRUE(pftest::WaitUntil([] { return WindowTree().find("pic.jpg") != std::string::npos; },
                                "the frame of pic.jpg on the X server"));
  Program second(BinaryFolder() + "/hidestarter", {folder + "/other.png"});
  EXPECT_EQ(second.Wait(), 0);
  int status = 0;
  EXPECT_FALSE(first.Ended(&status));
  EXPECT_TRUE(pftest::WaitUntil(
      [] {
        const std::string tree = WindowTree();
        return Count(tree, "pic.jpg") >= 1 && Count(tree, "other.png") >= 1;
      },
      "two frames on the X server"));
  EXPECT_FALSE(first.Ended(&status));
}

}  // namespace

}  // namespace hidestarter_x11_test
