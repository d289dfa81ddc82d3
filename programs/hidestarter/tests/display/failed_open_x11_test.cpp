// The watermark viewer that hidestarter starts, on an X server of the test's own with openbox,
// driven as a person does: a picture shown, then ﾌｧｲﾙ → 開く with a file that cannot be read
// (a JPEG cut short, a PNG whose data fails its checksum, an empty .jpg). The read-error box
// comes for each and goes with Enter; then the view shows no picture at all and the title names
// the failed file with no depth, never the picture shown before.
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/stat.h>

#include <string>

#include "child_process.h"
#include "program.h"
#include "walk_shell.h"
#include "xvfb.h"

namespace failed_open_x11_test {  // one unity batch may hold several test files

namespace {

using programtest::BinaryFolder;
using programtest::Program;
using walktest::DialogOtherThan;
using walktest::Gone;
using walktest::Keys;
using walktest::NameOf;
using walktest::Output;
using walktest::Quoted;
using walktest::SuitePath;
using walktest::Utf8;

constexpr long long kStepMs = 60000;  // only a hang waits this long
// The good picture's colour, found nowhere else on the screen.
constexpr char kColour[] = "#C81EC8";

// The first visible window of the X class `cls` ("" while there is none).
std::string WindowOfClass(const std::string& cls) {
  std::string ids =
      Output("xdotool search --onlyvisible --class " + Quoted("^" + cls + "$") + " 2>/dev/null");
  return ids.substr(0, ids.find('\n'));
}

// How many pixels of the window show the good picture's colour (-1 when no screenshot was
// taken, as while the manager still fits its frame to the window).
long PicturePixels(const std::string& window) {
  const std::string count =
      Output("xwd -silent -id " + window + " 2>/dev/null | convert xwd:- -fill black +opaque '" +
             kColour + "' -fill white -opaque '" + kColour +
             "' -format '%[fx:int(mean*w*h+0.5)]' info: 2>/dev/null");
  return count.empty() ? -1 : std::stol(count);
}

// ﾌｧｲﾙ → 開く, and the file's name typed into the open dialog, as a person does (the dialog
// opens in the folder of the file the viewer names, the test's folder).
void OpenThroughTheMenu(const std::string& viewer, const std::string& name) {
  Keys(viewer, "alt+f Down Return");
  std::string dialog;
  ASSERT_TRUE(pftest::WaitUntil([&] { return !(dialog = DialogOtherThan("")).empty(); },
                                "the open dialog", kStepMs));
  ASSERT_EQ(
      system(
          ("xdotool windowactivate --sync " + dialog + " type --delay 60 " + Quoted(name)).c_str()),
      0);
  Keys(dialog, "Return");
  ASSERT_TRUE(pftest::WaitUntil([&] { return Gone(dialog); }, "the open dialog closed", kStepMs));
}

TEST(FailedOpenOnX11, TheViewerShowsNoPictureAndItsTitleNamesTheFailedFile) {
  auto& x = pftest::Xvfb::Get();
  ASSERT_TRUE(x.ok());
  ASSERT_TRUE(x.StartManager());
  const std::string folder = pftest::TestDataFolder() + "/failedopen";
  ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
  const std::string good = folder + "/good.png";
  // The good picture in one colour; a JPEG of noise cut in half; a PNG whose first data
  // chunk's checksum is wrong; an empty file named as a JPEG.
  const std::string made = walktest::Checked(
      "/usr/bin/python3 -c 'import sys, os, zlib\n"
      "from PIL import Image\n"
      "d = sys.argv[1]\n"
      "Image.new(\"RGB\", (200, 150), (0xC8, 0x1E, 0xC8)).save(d + \"/good.png\")\n"
      "noise = Image.frombytes(\"RGB\", (320, 240), os.urandom(320 * 240 * 3))\n"
      "noise.save(d + \"/whole.jpg\", quality=90)\n"
      "data = open(d + \"/whole.jpg\", \"rb\").read()\n"
      "open(d + \"/truncated.jpg\", \"wb\").write(data[:len(data) // 2])\n"
      "os.remove(d + \"/whole.jpg\")\n"
      "noise.save(d + \"/crc.png\")\n"
      "png = bytearray(open(d + \"/crc.png\", \"rb\").read())\n"
      "at = png.index(b\"IDAT\")\n"
      "size = int.from_bytes(png[at - 4:at], \"big\")\n"
      "png[at + 4 + size] ^= 0xFF\n"
      "open(d + \"/badcrc.png\", \"wb\").write(png)\n"
      "os.remove(d + \"/crc.png\")\n"
      "open(d + \"/empty.jpg\", \"wb\").close()' " +
      Quoted(folder));
  ASSERT_TRUE(walktest::Passed(made)) << made;
  ASSERT_EQ(system(Quoted(BinaryFolder() + "/suitesetup").c_str()), 0);

  Program starter(BinaryFolder() + "/hidestarter", {good});
  std::string viewer;
  ASSERT_TRUE(pftest::WaitUntil(
      [&] {
        viewer = WindowOfClass("kqImageWaterMarkViewSDI");
        return !viewer.empty() && NameOf(viewer).find("good.png") != std::string::npos;
      },
      "the viewer of the good picture", kStepMs));

  for (const char* bad : {"truncated.jpg", "badcrc.png", "empty.jpg"}) {
    SCOPED_TRACE(bad);
    // The good picture on the screen first (the viewer starts with it).
    if (bad != std::string("truncated.jpg")) OpenThroughTheMenu(viewer, "good.png");
    ASSERT_TRUE(pftest::WaitUntil(
        [&] {
          return NameOf(viewer).find("good.png(24" + Utf8(u8"ﾋﾞｯﾄ")) != std::string::npos &&
                 PicturePixels(viewer) > 20000;
        },
        "the good picture shown", kStepMs))
        << NameOf(viewer) << ": " << PicturePixels(viewer) << " pixels of the picture";
    const std::string path = folder + "/" + bad;
    OpenThroughTheMenu(viewer, bad);
    // The read-error box, named after the file, dismissed with Enter (its OK button).
    std::string box;
    ASSERT_TRUE(pftest::WaitUntil(
        [&] {
          box = DialogOtherThan("");
          return !box.empty() && NameOf(box) == Utf8(u8"読み込みエラー: ") + SuitePath(path);
        },
        "the read-error box", kStepMs))
        << (box.empty() ? "no box" : NameOf(box));
    Keys(box, "Return");
    ASSERT_TRUE(pftest::WaitUntil([&] { return Gone(box); }, "the box closed", kStepMs));
    // The title names the failed file, with no depth, and nothing of the picture is shown.
    std::string title;
    long pixels = -1;
    EXPECT_TRUE(pftest::WaitUntil(
        [&] {
          title = NameOf(viewer);
          pixels = PicturePixels(viewer);
          return title.rfind(SuitePath(path) + "(0" + Utf8(u8"ﾋﾞｯﾄ") + ")", 0) == 0 && pixels == 0;
        },
        "the viewer without a picture", kStepMs))
        << title << ": " << pixels << " pixels of the picture";
    EXPECT_EQ(title.find("good.png"), std::string::npos) << title;
  }
  Keys(viewer, "alt+F4");
  EXPECT_EQ(starter.Wait(kStepMs), 0);
}

}  // namespace

}  // namespace failed_open_x11_test
