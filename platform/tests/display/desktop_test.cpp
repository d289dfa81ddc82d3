// The desktop under Xvfb: the root window shows the composed desktop picture (xwd against the
// kept picture, through ImageMagick) and names it in _XROOTPMAP_ID (xprop); another client
// sees the screen saver suspended while a process holds it off and back once it is killed.
#include <gtest/gtest.h>
#include <X11/extensions/scrnsaver.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "child_process.h"
#include "test_folder.h"
#include "wait_until.h"
#include "windows.h"
#include "xvfb.h"

namespace desktop_test {  // one unity batch may hold several test files

namespace {

std::string Output(const std::string& cmd) {
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  char buf[4096];
  size_t n;
  while (p && (n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  if (p) pclose(p);
  return out;
}

int SaverState() {
  XScreenSaverInfo info{};
  Display* d = pftest::Xvfb::Get().connection();
  return XScreenSaverQueryInfo(d, DefaultRootWindow(d), &info) ? info.state : -1;
}

PF_CHILD(desktop_saver_off) {
  if (!SystemParametersInfoA(SPI_SETSCREENSAVEACTIVE, FALSE, nullptr, 0)) return 1;
  std::ofstream(args[0]) << "off";
  for (;;) pause();
}

class X11Desktop : public pftest::FolderTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(pftest::Xvfb::Get().ok());
    MakeFolder("x11desktop");
  }
};

TEST_F(X11Desktop, RootWindowShowsTheComposedPicture) {
  std::string pic = L("pic.bmp");
  Output("convert -size 300x200 gradient:red-blue -type TrueColor 'BMP3:" + pic + "'");
  const char* cases[][4] = {
      {"1", "0", "", ""}, {"0", "0", "", ""}, {"0", "2", "", ""}, {"0", "0", "724", "568"}};
  for (auto& c : cases) {
    HKEY key;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Control Panel\\Desktop", 0, nullptr, 0, KEY_WRITE,
                              nullptr, &key, nullptr),
              ERROR_SUCCESS);
    const char* names[] = {"TileWallpaper", "WallpaperStyle", "WallpaperOriginX",
                           "WallpaperOriginY"};
    for (int i = 0; i < 4; ++i)
      RegSetValueExA(key, names[i], 0, REG_SZ, reinterpret_cast<const BYTE*>(c[i]),
                     DWORD(strlen(c[i]) + 1));
    RegCloseKey(key);
    std::string suite = S("pic.bmp");
    ASSERT_TRUE(SystemParametersInfoA(SPI_SETDESKWALLPAPER, 0, suite.data(), 0));
    std::string kept = Output("ls " + pftest::TestDataFolder() + "/wallpaper-*.bmp");
    ASSERT_FALSE(kept.empty());
    kept.pop_back();
    Output("xwd -root -silent -display " + pftest::Xvfb::Get().name() + " | convert xwd:- '" +
           L("root.ppm") + "'");
    EXPECT_EQ(Output("compare -metric AE '" + L("root.ppm") + "' '" + kept + "' null: 2>&1"), "0")
        << c[0] << c[1] << c[2];
  }
  EXPECT_NE(Output("xprop -display " + pftest::Xvfb::Get().name() + " -root _XROOTPMAP_ID")
                .find("pixmap id #"),
            std::string::npos);
  RegDeleteKeyA(HKEY_CURRENT_USER, "Control Panel\\Desktop");
}

// With a saver that starts after a second without input: it stays off while the child holds
// it suspended, and starts once the child is killed.
TEST_F(X11Desktop, ScreenSaverSuspensionEndsWithTheProcess) {
  Display* d = pftest::Xvfb::Get().connection();
  XSetScreenSaver(d, 1, 1, DontPreferBlanking, AllowExposures);
  XForceScreenSaver(d, ScreenSaverReset);
  XSync(d, False);
  pftest::ChildProcess child = pftest::ChildProcess::Start("desktop_saver_off", {L("off")});
  ASSERT_TRUE(
      pftest::WaitUntil([&] { return access(L("off").c_str(), F_OK) == 0; }, "the child's switch"));
  XForceScreenSaver(d, ScreenSaverReset);
  XSync(d, False);
  usleep(2500 * 1000);  // more than the saver's second
  EXPECT_EQ(SaverState(), ScreenSaverOff);
  BOOL on = TRUE;
  SystemParametersInfoA(SPI_GETSCREENSAVEACTIVE, 0, &on, 0);
  EXPECT_FALSE(on);
  child.Kill();
  child.Wait();
  EXPECT_TRUE(
      pftest::WaitUntil([] { return SaverState() == ScreenSaverOn; }, "the saver back", 10000));
  SystemParametersInfoA(SPI_GETSCREENSAVEACTIVE, 0, &on, 0);
  EXPECT_TRUE(on);
  XForceScreenSaver(d, ScreenSaverReset);
  XSetScreenSaver(d, -1, -1, DefaultBlanking, DefaultExposures);
  XSync(d, False);
}

}  // namespace

}  // namespace desktop_test
