// The screen saver a person makes from the album program, run where it is made: the album
// frame's 表示 > ｽｸﾘｰﾝｾｰﾊﾞｰの作成 with the keyboard writes the copy of the program into the
// data folder's Windows folder; started from there as a desktop's screen saver starts it (no
// library path of the suite's), `/c` opens its settings dialog and `/s` plays the album full
// screen until a key ends it.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "album_files.h"
#include "program.h"
#include "scratch_folder.h"
#include "thumbgrid.h"
#include "walk_shell.h"
#include "xvfb.h"

namespace screensaver_x11_test {  // one unity batch may hold several test files

namespace {

using programtest::BinaryFolder;
using programtest::Program;
using walktest::DialogOtherThan;
using walktest::FirstVisible;
using walktest::Gone;
using walktest::Keys;
using walktest::Output;
using walktest::Quoted;
using walktest::SuitePath;
using walktest::Utf8;

std::string Errors(const std::string& file) { return Output("cat " + Quoted(file)); }

// The names of the visible windows, for a failure's report.
std::string Shown() {
  return Output(
      "for w in $(xdotool search --onlyvisible --name . 2>/dev/null); do "
      "xdotool getwindowname $w; done");
}

TEST(ScreenSaverOnX11, TheMadeCopyRunsWhereItIsMade) {
  pftest::ScratchFolder folder("saver");
  const std::string album = folder.LinuxRoot() + "/holiday.alf";
  testalbum::WriteOneColourAlbum(folder.S("holiday.alf"), 3, RGB(20, 140, 220), 64, 48);
  if (HasFatalFailure()) return;
  auto& x = pftest::Xvfb::Get();
  ASSERT_TRUE(x.ok());
  ASSERT_TRUE(x.StartManager());
  const std::string home = folder.LinuxRoot() + "/home";
  ASSERT_TRUE(programtest::FreshHome(home));
  const std::string saver = home + "/.local/share/imagesuite/Windows/Pictavo.SCR";

  // The album frame's 表示 > ｽｸﾘｰﾝｾｰﾊﾞｰの作成, its button, then OK to the note.
  Program albums(BinaryFolder() + "/albumapp", {SuitePath(album)}, folder.LinuxRoot() + "/app.err");
  std::string frame;
  ASSERT_TRUE(pftest::WaitUntil(
      [&] { return !(frame = FirstVisible("--class '^kqImageOverViewSDI$'")).empty(); },
      "the album frame", 60000))
      << Errors(folder.LinuxRoot() + "/app.err");
  // The album's thumbnails painted: the frame has read the album and takes commands.
  const std::string painted =
      "xwd -silent -id " + frame +
      " | convert xwd:- ppm:- | /usr/bin/python3 -c 'import sys, io\n"
      "from PIL import Image\n"
      "im = Image.open(io.BytesIO(sys.stdin.buffer.read())).convert(\"RGB\")\n"
      "print(sum(1 for p in im.getdata() if max(abs(p[0] - 20), abs(p[1] - 140), "
      "abs(p[2] - 220)) < 24))'";
  ASSERT_TRUE(pftest::WaitUntil([&] { return atoi(Output(painted).c_str()) > 500; },
                                "the album's thumbnails", 60000))
      << Output(painted);
  Keys(frame, "alt+v c");
  std::string dialog;
  ASSERT_TRUE(pftest::WaitUntil(
      [&] {
        return !(dialog =
                     FirstVisible("--name " + Quoted(Utf8(u8"^ｽｸﾘｰﾝｾｰﾊﾞｰ\\(Pictavo\\)の作成$"))))
                    .empty();
      },
      "the screen saver dialog", 60000))
      << Shown();
  Keys(dialog, "Return");
  std::string note;
  ASSERT_TRUE(pftest::WaitUntil([&] { return !(note = DialogOtherThan(dialog)).empty(); },
                                "the note that the screen saver is made", 60000));
  Keys(note, "Return");
  ASSERT_TRUE(pftest::WaitUntil([&] { return Gone(dialog); }, "the dialog closed", 60000));
  struct stat st {};
  ASSERT_EQ(stat(saver.c_str(), &st), 0);
  EXPECT_TRUE(st.st_mode & S_IXUSR);
  Keys(frame, "alt+F4");
  EXPECT_EQ(albums.Wait(60000), 0) << Errors(folder.LinuxRoot() + "/app.err");

  // Its settings: the dialog named after it, ended by Escape.
  {
    Program settings(saver, {"/c"}, folder.LinuxRoot() + "/c.err");
    std::string window;
    ASSERT_TRUE(pftest::WaitUntil(
        [&] {
          return !(window = FirstVisible("--name " + Quoted(Utf8(u8"^Pictavoの設定$")))).empty();
        },
        "the screen saver's settings", 60000))
        << Errors(folder.LinuxRoot() + "/c.err");
    Keys(window, "Escape");
    EXPECT_EQ(settings.Wait(60000), 0) << Errors(folder.LinuxRoot() + "/c.err");
  }
  // The screen saver itself: the album's show over the whole screen, ended by a key.
  Program show(saver, {"/s"}, folder.LinuxRoot() + "/s.err");
  std::string window;
  int w = 0, h = 0;
  ASSERT_TRUE(pftest::WaitUntil(
      [&] {
        window = FirstVisible("--class '^kqImageSlideShow$'");
        return !window.empty() &&
               sscanf(Output("xdotool getwindowgeometry " + window + " | grep Geometry").c_str(),
                      " Geometry: %dx%d", &w, &h) == 2 &&
               w >= 1280 && h >= 1024;  // the server's screen
      },
      "the full-screen show", 60000))
      << Errors(folder.LinuxRoot() + "/s.err") << w << " x " << h;
  int status = -1;
  EXPECT_FALSE(show.Ended(&status));
  Keys(window, "space");
  EXPECT_EQ(show.Wait(60000), 0) << Errors(folder.LinuxRoot() + "/s.err");
}

}  // namespace

}  // namespace screensaver_x11_test
