// The built shelf on an X server of the test's own with openbox, started as a person would
// after `./build.sh run` (the App Paths entries of suitesetup, a fresh HOME): the album list
// below the button panel is painted as the window appears, and the window closed by the manager
// ends the program with status 0.
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/stat.h>

#include <memory>
#include <string>
#include <vector>

#include "child_process.h"
#include "program.h"
#include "walk_shell.h"
#include "xvfb.h"

namespace albumshelf_x11_test {  // one unity batch may hold several test files

namespace {

using walktest::Output;

using programtest::BinaryFolder;
using programtest::Program;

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

// The manager is asked to close a window as its close button does (_NET_CLOSE_WINDOW).
void AskManagerToClose(Display* d, unsigned long window) {
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = window;
  e.xclient.message_type = XInternAtom(d, "_NET_CLOSE_WINDOW", False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = CurrentTime;
  e.xclient.data.l[1] = 2;  // from a pager or tool
  XSendEvent(d, DefaultRootWindow(d), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
  XFlush(d);
}

// Shelves started side by side, round after round, while other processes keep the cores busy:
// in each round one start keeps its window (or a few, when they looked for one another at the
// same moment) and the others hand over to it; every start ends with status 0, the windows
// when the manager closes them. The starts race on the display and on the session: none may
// fall in the display backend.
TEST(AlbumShelfOnX11, StartedManyTimesSideBySideUnderLoadEveryStartEndsWell) {
  auto& x = pftest::Xvfb::Get();
  ASSERT_TRUE(x.ok());
  ASSERT_TRUE(x.StartManager());
  const char* oldHome = getenv("HOME");
  const std::string savedHome = oldHome ? oldHome : "";
  const std::string home = pftest::TestDataFolder() + "/home_side_by_side";
  ASSERT_EQ(mkdir(home.c_str(), 0700), 0);
  setenv("HOME", home.c_str(), 1);
  ASSERT_EQ(system(("'" + BinaryFolder() + "/suitesetup'").c_str()), 0);

  std::vector<std::unique_ptr<Program>> load;
  for (int i = 0; i < 2; ++i)
    load.push_back(std::make_unique<Program>(
        "/bin/sh", std::vector<std::string>{"-c", "while :; do :; done"}));

  const int kRounds = 2, kSideBySide = 4;
  for (int round = 0; round < kRounds; ++round) {
    std::vector<std::unique_ptr<Program>> shelves;
    for (int i = 0; i < kSideBySide; ++i)
      shelves.push_back(
          std::make_unique<Program>(BinaryFolder() + "/albumshelf", std::vector<std::string>{}));
    std::vector<int> status(kSideBySide, -1);
    int ended = 0;
    // Each shelf window found is closed by the manager until every start has ended.
    const bool allEnded = pftest::WaitUntil(
        [&] {
          for (int i = 0; i < kSideBySide; ++i)
            if (status[i] < 0 && shelves[i]->Ended(&status[i])) ++ended;
          if (ended == kSideBySide) return true;
          const std::string found =
              Output("xdotool search --onlyvisible --class '^kqAlbumShelf$' 2>/dev/null");
          size_t start = 0;
          for (size_t end; (end = found.find('\n', start)) != std::string::npos; start = end + 1)
            AskManagerToClose(x.connection(), std::stoul(found.substr(start, end - start)));
          return false;
        },
        "the shelves' ends", 60000);
    EXPECT_TRUE(allEnded) << "round " << round;
    for (int i = 0; i < kSideBySide; ++i)
      EXPECT_EQ(status[i], 0) << "round " << round << ", start " << i;
    if (!allEnded) break;
  }
  load.clear();
  if (oldHome)
    setenv("HOME", savedHome.c_str(), 1);
  else
    unsetenv("HOME");
}

}  // namespace

}  // namespace albumshelf_x11_test
