// The screen saver held off by processes of the session, and the desktop picture composed at
// the screen size (checked against ImageMagick's own tiling, centring, sampling and placing),
// refused when unreadable, and handed to a GNOME desktop through a recording gsettings.
#include <gtest/gtest.h>
#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "child_process.h"
#include "test_folder.h"
#include "wait_until.h"
#include "windows.h"

namespace sysparams_desktop_test {  // one unity batch may hold several test files

namespace {

// Collects only standard output, so a command whose answer goes to stderr must redirect it. The
// exit status is dropped, and a failed popen gives an empty string, so callers judge by the text
// alone.
std::string Shell(const std::string& cmd) {
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  char buf[4096];
  size_t n;
  while (p && (n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  if (p) pclose(p);
  return out;
}

BOOL SaverActive() {
  // Starts nonzero, so a query that wrote nothing could not pass the EXPECT_FALSE checks.
  BOOL on = 2;
  EXPECT_TRUE(SystemParametersInfoA(SPI_GETSCREENSAVEACTIVE, 0, &on, 0));
  return on;
}

PF_CHILD(saver_off) {
  if (!SystemParametersInfoA(SPI_SETSCREENSAVEACTIVE, FALSE, nullptr, 0)) return 1;
  // Written only after the switch succeeded, so the file's presence tells the parent that the hold
  // is in place.
  std::ofstream(args[0]) << "off";
  // pause returns after a handled signal, hence the loop: the process keeps its hold until it is
  // killed.
  for (;;) pause();
}

class Desktop : public pftest::FolderTest {
 protected:
  void SetUp() override { MakeFolder("desktop"); }
  // The values live in the registry, not in the fixture, so without this one test's style and
  // origin would carry over to the next.
  void TearDown() override { RegDeleteKeyA(HKEY_CURRENT_USER, "Control Panel\\Desktop"); }
  static void Values(const char* tile, const char* style, const char* x, const char* y) {
    HKEY key;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Control Panel\\Desktop", 0, nullptr, 0, KEY_WRITE,
                              nullptr, &key, nullptr),
              ERROR_SUCCESS);
    // Only the first entry spells out std::pair; the list's element type is deduced from it and
    // the other braces convert to that.
    for (auto [name, value] : {std::pair{"TileWallpaper", tile},
                               {"WallpaperStyle", style},
                               {"WallpaperOriginX", x},
                               {"WallpaperOriginY", y}})
      RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value),
                     DWORD(strlen(value) + 1));
    RegCloseKey(key);
  }
  // A 300 x 200 24-bit bitmap file whose every pixel differs from its neighbours.
  void Picture() {
    // Bitmap rows are padded to a multiple of four bytes: 300 * 3 = 900 already is one, so the
    // stride stays 900 and the file takes 54 + 900 * 200 = 180054 bytes.
    const int w = 300, h = 200, stride = (w * 3 + 3) & ~3;
    std::string f(54 + size_t(stride) * h, '\0');
    // Header fields are little-endian, low byte first; those not set here keep the zeros the
    // string was filled with.
    auto put32 = [&f](size_t at, uint32_t v) {
      for (int i = 0; i < 4; ++i) f[at + i] = char(v >> (8 * i));
    };
    f[0] = 'B', f[1] = 'M';
    put32(2, uint32_t(f.size()));
    put32(10, 54);
    put32(14, 40);
    put32(18, w);
    put32(22, h);
    f[26] = 1, f[28] = 24;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        // A positive height means the bottom row is stored first, so y = 0 goes to the last row,
        // at 54 + 199 * 900 = 179154.
        char* p = f.data() + 54 + size_t(h - 1 - y) * stride + x * 3;
        // Bytes are blue, green, red and wrap at 256. A step right changes blue by 7 and red by 1,
        // a step down changes blue and green by 1, so a shift by one pixel shows in the
        // comparison.
        p[0] = char(x * 7 + y), p[1] = char(y), p[2] = char(x);
      }
    std::ofstream(L("pic.bmp"), std::ios::binary) << f;
  }
  // One path per line, or an empty string when there is no match, so counting newlines counts
  // files.
  static std::string Kept() {
    std::string data = pftest::TestDataFolder();
    return Shell("ls " + data + "/wallpaper-*.bmp 2>/dev/null");
  }
};

TEST_F(Desktop, ScreenSaverIsOffWhileAHoldingProcessLives) {
  EXPECT_TRUE(SaverActive());
  ASSERT_TRUE(SystemParametersInfoA(SPI_SETSCREENSAVEACTIVE, FALSE, nullptr, 0));
  EXPECT_FALSE(SaverActive());
  // Drops this process's own hold, leaving the child started below as the only one.
  ASSERT_TRUE(SystemParametersInfoA(SPI_SETSCREENSAVEACTIVE, TRUE, nullptr, 0));
  EXPECT_TRUE(SaverActive());
  // A process that switched it off and then crashed leaves it on again.
  pftest::ChildProcess child = pftest::ChildProcess::Start("saver_off", {L("off")});
  ASSERT_TRUE(
      pftest::WaitUntil([&] { return access(L("off").c_str(), F_OK) == 0; }, "the child's switch"));
  EXPECT_FALSE(SaverActive());
  child.Kill();
  // Waits for the child's end before asking again, since the state depends on whether it still
  // lives.
  child.Wait();
  EXPECT_TRUE(SaverActive());
}

TEST_F(Desktop, WallpaperIsComposedAsTheRegistrySays) {
  Picture();
  COLORREF bg = GetSysColor(COLOR_DESKTOP);
  // The single quotes keep the shell from parsing the parentheses.
  std::string colour = "'rgb(" + std::to_string(GetRValue(bg)) + "," +
                       std::to_string(GetGValue(bg)) + "," + std::to_string(GetBValue(bg)) + ")'";
  std::string pic = L("pic.bmp");
  // The rows cover tiling, centring (left edge at (1024 - 300) / 2 = 362), stretching without
  // regard to proportions, and an explicit origin. 724 and 568 are 1024 - 300 and 768 - 200, which
  // puts the picture exactly in the bottom right corner.
  struct Case {
    const char *tile, *style, *x, *y;
    std::string magick;  // ImageMagick's picture of the same
  } cases[] = {
      {"1", "0", "", "", "-size 1024x768 tile:" + pic},
      {"0", "0", "", "", pic + " -background " + colour + " -gravity center -extent 1024x768"},
      {"0", "2", "", "", pic + " -sample 1024x768!"},
      {"0", "0", "724", "568",
       "-size 1024x768 xc:" + colour + " " + pic + " -geometry +724+568 -composite"},
  };
  for (const Case& c : cases) {
    Values(c.tile, c.style, c.x, c.y);
    std::string suite = S("pic.bmp");
    ASSERT_TRUE(SystemParametersInfoA(SPI_SETDESKWALLPAPER, 0, suite.data(), SPIF_SENDCHANGE));
    std::string kept = Kept();
    // Each change must leave a single composed file, replacing the previous one; the path below
    // relies on that too.
    ASSERT_EQ(std::count(kept.begin(), kept.end(), '\n'), 1) << kept;
    kept.pop_back();
    Shell("convert " + c.magick + " -type TrueColor 'BMP3:" + L("expected.bmp") + "'");
    // AE counts the differing pixels and compare prints it on stderr, hence the redirect; "0"
    // means identical pictures.
    EXPECT_EQ(Shell("compare -metric AE '" + kept + "' '" + L("expected.bmp") + "' null: 2>&1"),
              "0")
        << c.tile << c.style << c.x;
  }
  char path[MAX_PATH];
  ASSERT_TRUE(SystemParametersInfoA(SPI_GETDESKWALLPAPER, sizeof path, path, 0));
  // The query returns the name that was set, not that of the composed file.
  EXPECT_EQ(std::string(path), S("pic.bmp"));
}

TEST_F(Desktop, UnreadableWallpaperChangesNothing) {
  Picture();
  std::string good = S("pic.bmp");
  ASSERT_TRUE(SystemParametersInfoA(SPI_SETDESKWALLPAPER, 0, good.data(), 0));
  std::string before = Kept();
  // Begins with the right signature, so the refusal must come from the rest of the content.
  std::ofstream(L("bad.bmp")) << "BM not a bitmap at all, not even close to one...............";
  const std::pair<std::string, DWORD> cases[] = {{S("missing.bmp"), ERROR_FILE_NOT_FOUND},
                                                 {S("bad.bmp"), ERROR_INVALID_DATA}};
  // Copying each pair drops the const, which lets data() give a writable pointer.
  for (auto [path, error] : cases) {
    // Cleared so that the previous case's error cannot satisfy the check.
    SetLastError(0);
    EXPECT_FALSE(SystemParametersInfoA(SPI_SETDESKWALLPAPER, 0, path.data(), 0));
    EXPECT_EQ(GetLastError(), error);
  }
  EXPECT_EQ(Kept(), before);
  char path[MAX_PATH];
  ASSERT_TRUE(SystemParametersInfoA(SPI_GETDESKWALLPAPER, sizeof path, path, 0));
  EXPECT_EQ(std::string(path), good);
}

TEST_F(Desktop, GnomeDesktopsGetThePictureThroughGsettings) {
  Picture();
  mkdir(L("bin").c_str(), 0700);
  std::ofstream(L("bin/gsettings")) << "#!/bin/sh\necho \"$@\" >> '" << L("calls") << "'\n";
  chmod(L("bin/gsettings").c_str(), 0755);
  std::string path = getenv("PATH");
  // Put first, so this script is found ahead of an installed gsettings.
  setenv("PATH", (L("bin") + ":" + path).c_str(), 1);
  setenv("XDG_CURRENT_DESKTOP", "ubuntu:GNOME", 1);
  std::string suite = S("pic.bmp");
  bool ok = SystemParametersInfoA(SPI_SETDESKWALLPAPER, 0, suite.data(), 0);
  // The environment is restored before the result is asserted, because a failing ASSERT_TRUE
  // leaves the test at once and later tests would inherit the changed PATH.
  setenv("PATH", path.c_str(), 1);
  unsetenv("XDG_CURRENT_DESKTOP");
  ASSERT_TRUE(ok);
  std::string kept = Kept();
  kept.pop_back();
  std::string schema = "set org.gnome.desktop.background ";
  // The log is read without waiting, so the calls must have finished when SystemParametersInfoA
  // returned. Both URIs name the composed file, not pic.bmp.
  EXPECT_EQ(Shell("cat '" + L("calls") + "'"), schema + "picture-options stretched\n" + schema +
                                                   "picture-uri file://" + kept + "\n" + schema +
                                                   "picture-uri-dark file://" + kept + "\n");
}

}  // namespace

}  // namespace sysparams_desktop_test
