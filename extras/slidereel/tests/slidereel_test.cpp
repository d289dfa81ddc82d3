// The slide-show window driven headlessly by a fake owner: the slides it asks for under keys,
// pause and presentation style, the end with the music, the sound program's command line, the
// CD check, the screen saver's mouse rule, the caption placement, the fitted picture against
// vips and the palette display's colour count.
#include <commctrl.h>
#include <gtest/gtest.h>
#include <imm.h>
#include <math.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "bmp_file.h"
#include "message_pump.h"
#include "python_oracle.h"
#include "slide_owner.h"
#include "slidereel.h"
#include "slidereel_internal.h"
#include "suite_paths.h"
#include "child_process.h"

namespace slidereel_test {  // one unity batch may hold several test files

namespace {

using slidereel::SlideShowWindowData;

std::string ReadAll(const std::string& path) {
  // A file that does not exist yet gives an empty string and no error, so a test can poll for a
  // file that another process is still to write. Binary mode keeps the bytes exactly as written.
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

using slidetest::Data;
using slidetest::g_owner;
using slidetest::Owner;
using slidetest::OwnerProc;

// Text of a box: its caption and the texts of its children.
std::string BoxText(HWND box) {
  // The parts come out as caption|child|child, children in window order, so a test can look for a
  // caption or a message without knowing which control holds it. A text longer than 1023 bytes is
  // cut to the buffer.
  std::string all;
  char text[1024];
  GetWindowTextA(box, text, sizeof text);
  all += text;
  for (HWND c = GetWindow(box, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
    GetWindowTextA(c, text, sizeof text);
    all += "|";
    all += text;
  }
  return all;
}

// One entry per box that came up, in order, so its size is also the number of boxes. SetUp clears
// both lists because they outlive the single test.
std::vector<std::string> g_boxTexts;
std::vector<int> g_boxAnswers;
// Modal hook: plays the user for dialogs and message boxes and ignores the other kinds. The text
// is read before the click, because the click may end the box. Answers are used up from the front:
// {IDRETRY, IDABORT} presses Retry in the first box and Abort in the second. With the list empty
// the answer is Cancel.
void CALLBACK AnswerBoxes(HWND box, int kind, void*) {
  if (kind != PF_MODAL_DIALOG && kind != PF_MODAL_MESSAGEBOX) return;
  g_boxTexts.push_back(BoxText(box));
  int id = IDCANCEL;
  if (!g_boxAnswers.empty()) {
    id = g_boxAnswers.front();
    g_boxAnswers.erase(g_boxAnswers.begin());
  }
  SendDlgItemMessageA(box, id, BM_CLICK, 0, 0);
}

// Gives each test a scratch folder, a fake owner window and at most one current show. The owner's
// window procedure finds its record through the global g_owner, which points into this fixture, so
// the pointer must be cleared before the fixture goes.
class SlideShowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the XXXXXX in place, so it needs a writable buffer. folder points into
    // folderPattern, and root_ takes a copy before that string ends.
    std::string folderPattern = pftest::TempPattern("slidereel_XXXXXX");
    char* folder = folderPattern.data();
    ASSERT_TRUE(mkdtemp(folder));
    root_ = folder;
    ASSERT_TRUE(LoadLibraryA("slidereel"));
    WNDCLASSA wc{};
    wc.lpfnWndProc = OwnerProc;
    wc.lpszClassName = "SlideOwnerTest";
    // The result is not checked: from the second test in the same process on, the class exists
    // already and the call fails, while the earlier registration with the same procedure goes on
    // serving.
    RegisterClassA(&wc);
    owner_.window = CreateWindowExA(0, "SlideOwnerTest", "", WS_OVERLAPPED, 0, 0, 100, 100, nullptr,
                                    nullptr, nullptr, nullptr);
    // Must be set before Start, because the show asks for slide 0 while kqImageSlideShow is still
    // running. Without a record the owner would answer nothing and no window would come up.
    g_owner = &owner_;
    g_boxTexts.clear();
    g_boxAnswers.clear();
  }
  void TearDown() override {
    // The show goes first, while its owner window and g_owner still exist, so that its closing
    // notification finds a receiver.
    if (show_ && IsWindow(show_)) DestroyWindow(show_);
    DestroyWindow(owner_.window);
    g_owner = nullptr;
    // The hook, the time scale and the CD drive are settings of the whole process. They are put
    // back here so that the next test starts from the usual ones.
    PfSetModalHook(nullptr, nullptr);
    PfSetTimeScale(1);
    PfSetTestCdDrive(PF_CD_KERNEL, 0, nullptr);
    MSG msg;
    // The filter takes only WM_QUIT. One left in this thread's queue would reach the message loop
    // of the next test.
    while (PeekMessageA(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
    }
    system(("rm -rf '" + root_ + "'").c_str());
  }

  // A solid picture file; its suite path.
  std::string Solid(const std::string& name, int w, int h, DWORD rgb) {
    // The colour is 0xRRGGBB, so 0xFF0000 is red. The owner needs the path in the suite's form,
    // while the file itself is written through the Linux path.
    testbmp::WriteBmp24(root_ + "/" + name, w, h, [rgb](int, int) { return rgb; });
    return SuitePath(root_ + "/" + name);
  }

  HWND Start(DWORD style, int showTime, LPCSTR program = nullptr, SlideSound* sound = nullptr,
             HWND parent = nullptr) {
    // show_ is replaced without closing an earlier show, so a test that starts a second one
    // destroys the first itself. A refused start leaves null here, which TearDown skips.
    show_ = kqImageSlideShow(owner_.window, 10, style, parent, 0, showTime, program, sound);
    return show_;
  }
  // Pumps until the window lives no more.
  bool PumpUntilClosed() {
    return pftest::PumpMessagesUntil([&] { return !IsWindow(show_); });
  }
  // Pumps until the current slide is wiped in completely.
  bool PumpUntilShown() {
    // The data pointer is fetched anew on each turn, because the window can go while messages are
    // pumped; it is then null and the condition stays false. The check on the drawing thread keeps
    // the wait from ending in the middle of a wipe.
    return pftest::PumpMessagesUntil([&] {
      SlideShowWindowData* d = Data(show_);
      return d && d->shown && d->header && !slidereel::DrawThreadRuns(d);
    });
  }
  // Pumps until a wipe runs and has drawn its first band (the picture's top row at the
  // window's centre column is no longer black).
  bool PumpUntilWiping() {
    // The slide is centred, so its top row is half the spare height: 600 rows in a client 768 high
    // start at (768 - 600) / 2 = 84. The height may be negative in a top-down bitmap, hence abs.
    // The test works only for pictures whose top row is not black at the centre, which is why the
    // slides used with it are plain bright colours.
    return pftest::PumpMessagesUntil([&] {
      SlideShowWindowData* d = Data(show_);
      if (!d || !d->drawThread || !d->header) return false;
      RECT c;
      GetClientRect(show_, &c);
      const int top = (c.bottom - std::abs(d->header->biHeight)) / 2;
      HDC dc = GetDC(show_);
      const COLORREF px = GetPixel(dc, c.right / 2, top);
      ReleaseDC(show_, dc);
      return px != 0 && px != CLR_INVALID;
    });
  }
  // Sent, not posted: the window has handled the key when this returns, so a test can check the
  // effect on the next line, and no keyboard focus is needed.
  void Key(WPARAM vk) { SendMessageA(show_, WM_KEYDOWN, vk, 0); }

  std::string root_;
  Owner owner_;
  HWND show_ = nullptr;
};

TEST_F(SlideShowTest, KeysDuringAWipeAskForTheNeighbouringSlides) {
  owner_.pictures = {Solid("a.bmp", 400, 600, 0xFF0000), Solid("b.bmp", 400, 600, 0x00FF00),
                     Solid("c.bmp", 400, 600, 0x0000FF)};
  // The show time of 600000 ms keeps the timer out of the way, so every number asked for after
  // slide 0 comes from a key.
  ASSERT_TRUE(Start(0, 600000));
  EXPECT_EQ(owner_.asked, std::vector<int>({0}));
  ASSERT_TRUE(PumpUntilShown());
  Key(VK_RIGHT);  // after a completed wipe: the next slide at once
  ASSERT_TRUE(pftest::PumpMessagesUntil([&] { return owner_.asked.size() == 2; }));
  // Waiting for the first band makes sure that the next key falls inside the wipe and not before
  // it.
  ASSERT_TRUE(PumpUntilWiping());
  Key(VK_RIGHT);  // during the wipe of slide 1: slide 2
  ASSERT_TRUE(pftest::PumpMessagesUntil([&] { return owner_.asked.size() == 3; }));
  ASSERT_TRUE(PumpUntilWiping());
  Key(VK_LEFT);  // during the wipe of slide 2: slide 1
  ASSERT_TRUE(pftest::PumpMessagesUntil([&] { return owner_.asked.size() == 4; }));
  ASSERT_TRUE(PumpUntilShown());
  Key(VK_LEFT);  // after the wipe of slide 1: slide 0
  ASSERT_TRUE(pftest::PumpMessagesUntil([&] { return owner_.asked.size() == 5; }));
  EXPECT_EQ(owner_.asked, std::vector<int>({0, 1, 2, 1, 0}));
  ASSERT_TRUE(PumpUntilWiping());
  HANDLE wipe = nullptr;
  // The test needs a handle of its own, because the show's data cannot be read once the window is
  // gone. The duplicate keeps the thread object available for the wait below.
  ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), Data(show_)->drawThread, GetCurrentProcess(),
                              &wipe, 0, FALSE, DUPLICATE_SAME_ACCESS));
  Key(VK_ESCAPE);  // Escape during a wipe ends the show at once, its thread joined
  EXPECT_FALSE(IsWindow(show_));
  // A timeout of 0 does not wait, so this passes only if the thread had already ended when the
  // Escape message returned.
  EXPECT_EQ(WaitForSingleObject(wipe, 0), WAIT_OBJECT_0);
  CloseHandle(wipe);
  EXPECT_EQ(owner_.closed, 1);
}

TEST_F(SlideShowTest, PresentationStyleMovesOnlyByKeysAndNotBeforeTheFirstSlide) {
  owner_.pictures = {Solid("a.bmp", 200, 100, 0xFF0000), Solid("b.bmp", 200, 100, 0x00FF00)};
  // With a show time of 10 ms a running timer would add numbers to the list while messages are
  // pumped. The exact list at the end therefore shows that the keys alone move the show.
  ASSERT_TRUE(Start(SLIDESTYLE_PRESENTATION, 10));
  ASSERT_TRUE(PumpUntilShown());
  Key(VK_LEFT);
  Key(VK_UP);
  Key(VK_RETURN);
  ASSERT_TRUE(PumpUntilShown());
  Key(VK_LEFT);
  ASSERT_TRUE(PumpUntilShown());
  // The three keys pressed on slide 0 add one request only, for slide 1, and the last Left goes
  // back to 0. A step before the first slide would stand in the list as -1.
  EXPECT_EQ(owner_.asked, std::vector<int>({0, 1, 0}));
}

TEST_F(SlideShowTest, PauseHoldsTheSlideUntilAnotherKey) {
  // At this scale a show time of 200 ms takes 200 / 20 = 10 real milliseconds, so the 100 ms
  // waited below cover ten of them.
  PfSetTimeScale(20);
  owner_.pictures = {Solid("a.bmp", 100, 100, 0xFF0000)};
  ASSERT_TRUE(Start(0, 200));
  ASSERT_TRUE(PumpUntilShown());
  Key(VK_PAUSE);
  // Counted after the pause, because the short show time may have brought further slides by then.
  const size_t asked = owner_.asked.size();
  // Ten show times pass: no slide is asked for.
  const DWORD end = GetTickCount() + 100;
  pftest::PumpMessagesUntil([&] { return GetTickCount() >= end; });
  EXPECT_EQ(owner_.asked.size(), asked);
  Key(VK_SHIFT);
  EXPECT_TRUE(pftest::PumpMessagesUntil([&] { return owner_.asked.size() > asked; }));
}

TEST_F(SlideShowTest, OwnerAnsweringZeroEndsTheShow) {
  owner_.pictures = {Solid("a.bmp", 100, 100, 0xFF0000)};
  // The owner notes a number before it checks the limit, so the refused request for slide 2 is in
  // the list too. One picture is enough, as the owner starts again from the first.
  owner_.limit = 2;
  PfSetTimeScale(50);
  ASSERT_TRUE(Start(0, 100));
  EXPECT_TRUE(PumpUntilClosed());
  EXPECT_EQ(owner_.asked, std::vector<int>({0, 1, 2}));
  EXPECT_EQ(owner_.closed, 1);
  owner_.limit = 0;
  EXPECT_FALSE(Start(0, 100));  // an unanswered first slide: no window
}

// A sound program that records its arguments (one per line) and then exits or stays.
std::string WriteRecorder(const std::string& folder, bool stays) {
  // Each argument goes on a line of its own, so one split at a blank would show up as two lines.
  // The exec lets sleep take the shell's place, so the process that was started is the one that
  // stays and can be ended, with no child left behind.
  const std::string path = folder + "/rec.exe";
  // The temporary stream closes at the end of this statement. Linux refuses to run a file that is
  // still open for writing.
  std::ofstream(path)
      << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$RECORD_TO\"\n"
      << (stays ? "exec sleep 60\n" : "exec sleep 0.2\n");
  chmod(path.c_str(), 0700);
  return path;
}

TEST_F(SlideShowTest, TheShowEndsWithTheMusicAndPassesFilePathsWhole) {
  const std::string folder = root_ + "/with blank \xe8\xa1\xa8";  // "表" in UTF-8
  ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
  WriteRecorder(folder, false);
  // Set before the show starts, because the sound program inherits the environment at its launch.
  setenv("RECORD_TO", (root_ + "/args.txt").c_str(), 1);
  // In Shift-JIS the second byte of 表 is 5C, the code of the backslash. A path taken apart byte by
  // byte would break at this folder, and the blank would split an unquoted one.
  const std::string program = SuitePath(root_) + "\\with blank 表\\rec.exe";
  std::string song1 = SuitePath(root_) + "\\with blank 表\\my song.wav";
  // By the Windows command-line rules a backslash before a closing quote escapes that quote, so a
  // path ending in one is the hard case for quoting.
  std::string song2 = "C:\\music\\end\\";  // a trailing backslash stays
  char* files[] = {song1.data(), song2.data()};
  SlideSound sound{0, SLIDESOUND_FILES, 2, files};
  owner_.pictures = {Solid("a.bmp", 100, 100, 0xFF0000)};
  // The slide would stay for ten minutes, so the show can close in time only because the program
  // exits after its 0.2 seconds.
  ASSERT_TRUE(Start(0, 600000, program.c_str(), &sound));
  EXPECT_TRUE(PumpUntilClosed());
  EXPECT_EQ(owner_.closed, 1);
  const std::string utf8Folder = SuitePath(root_) + "\\with blank \xe8\xa1\xa8";
  EXPECT_EQ(ReadAll(root_ + "/args.txt"),
            "/FILE\n" + utf8Folder + "\\my song.wav\nC:\\music\\end\\\n");
  unsetenv("RECORD_TO");
}

TEST_F(SlideShowTest, CdTracksAreCheckedAndPassedInOrder) {
  const DWORD lengths[] = {750, 750, 750, 750, 750};
  // A disc of five tracks, so the tracks 2 and 5 below both exist on it.
  PfSetTestCdDrive(PF_CD_DISC, 5, lengths);
  WriteRecorder(root_, true);
  setenv("RECORD_TO", (root_ + "/args.txt").c_str(), 1);
  const std::string program = SuitePath(root_) + "\\rec.exe";
  INT tracks[] = {2, 5};
  // The first field is 1 here and gives /REPEAT on the command line. The file test passes 0 and
  // gets no such argument.
  SlideSound sound{1, SLIDESOUND_CDAUDIO, 2, tracks};
  owner_.pictures = {Solid("a.bmp", 100, 100, 0xFF0000)};
  ASSERT_TRUE(Start(0, 600000, program.c_str(), &sound));
  EXPECT_TRUE(pftest::WaitUntil([&] { return ReadAll(root_ + "/args.txt").size() >= 13; },
                                "the recorded arguments"));
  EXPECT_EQ(ReadAll(root_ + "/args.txt"), "/CD\n/REPEAT\n2\n5\n");
  SlideShowWindowData* d = Data(show_);
  EXPECT_EQ(d->commandLine, "\"" + program + "\" /CD /REPEAT 2 5");
  HANDLE process = nullptr;
  // Duplicated so that the process can still be waited for after the show and its data are gone.
  ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), d->soundProcess, GetCurrentProcess(), &process,
                              0, FALSE, DUPLICATE_SAME_ACCESS));
  DestroyWindow(show_);  // ends the repeating program
  // The recorder would sleep for 60 seconds by itself, so its end within 10 shows that destroying
  // the window stopped it.
  EXPECT_EQ(WaitForSingleObject(process, 10000), WAIT_OBJECT_0);
  CloseHandle(process);
  EXPECT_TRUE(g_boxTexts.empty());
  unsetenv("RECORD_TO");
}

TEST_F(SlideShowTest, NoDiscAsksWithRetryAndTheScreenSaverRunsSilently) {
  PfSetTestCdDrive(PF_CD_NO_DISC, 0, nullptr);
  // The five seconds shrink to 5000 / 100 = 50 real milliseconds.
  PfSetTimeScale(100);  // Retry waits five seconds
  PfSetModalHook(AnswerBoxes, nullptr);
  INT tracks[] = {1};
  SlideSound sound{0, SLIDESOUND_CDAUDIO, 1, tracks};
  owner_.pictures = {Solid("a.bmp", 100, 100, 0xFF0000)};
  // Retry checks the drive again and, still without a disc, brings up the second box; Abort there
  // gives up the start. No slide has been asked for by then, so the CD check comes before the
  // first request.
  g_boxAnswers = {IDRETRY, IDABORT};
  EXPECT_FALSE(Start(0, 600000, "C:\\none\\soundapp.EXE", &sound));
  ASSERT_EQ(g_boxTexts.size(), 2u);
  EXPECT_NE(g_boxTexts[0].find("音楽用CDがセットされていません。"), std::string::npos);
  EXPECT_NE(g_boxTexts[0].find("CD再生エラー"), std::string::npos);
  EXPECT_TRUE(owner_.asked.empty());
  g_boxTexts.clear();
  // Ignore lets the show run without music: one box, and a window.
  g_boxAnswers = {IDIGNORE};
  EXPECT_TRUE(Start(0, 600000, "C:\\none\\soundapp.EXE", &sound));
  EXPECT_EQ(g_boxTexts.size(), 1u);
  DestroyWindow(show_);
  g_boxTexts.clear();
  // The same missing disc in the screen saver style brings up no box, and the show runs without a
  // sound process.
  ASSERT_TRUE(Start(SLIDESTYLE_SCREENSAVER, 600000, "C:\\none\\soundapp.EXE", &sound));
  EXPECT_TRUE(g_boxTexts.empty());
  EXPECT_FALSE(Data(show_)->soundProcess);
}

TEST_F(SlideShowTest, ScreenSaverIgnoresTheFirstMousePositionAndClosesOnTheNextMove) {
  owner_.pictures = {Solid("a.bmp", 100, 100, 0xFF0000)};
  ASSERT_TRUE(Start(SLIDESTYLE_SCREENSAVER, 600000));
  // The first position is only remembered, and the second message repeats it, so neither counts as
  // a movement. One pixel to the side does.
  SendMessageA(show_, WM_MOUSEMOVE, 0, MAKELPARAM(10, 10));
  SendMessageA(show_, WM_MOUSEMOVE, 0, MAKELPARAM(10, 10));
  EXPECT_TRUE(IsWindowVisible(show_));
  SendMessageA(show_, WM_MOUSEMOVE, 0, MAKELPARAM(11, 10));
  // The window is out of sight as soon as the message returns; its end may need further messages,
  // hence the pumping below.
  EXPECT_FALSE(IsWindowVisible(show_));
  EXPECT_TRUE(PumpUntilClosed());
  EXPECT_EQ(owner_.closed, 1);
}

TEST_F(SlideShowTest, PhotoCdIsReadAtTheScreensStepAndLowerWhenThatFails) {
  // ImageMagick's pack holds the Base/16, Base/4 and Base (768 x 512) images.
  ASSERT_EQ(
      system(("convert -size 768x512 gradient:red-blue 'PCD:" + root_ + "/pack.pcd'").c_str()), 0);
  owner_.pictures = {SuitePath(root_ + "/pack.pcd")};
  owner_.imageType = 7;
  PfSetTimeScale(50);
  // The expected 768 x 512 on a larger screen also shows that a small picture keeps its size and
  // is not enlarged.
  ASSERT_TRUE(Start(0, 600000));  // 1024 x 768: step 3, the Base image
  ASSERT_TRUE(PumpUntilShown());
  EXPECT_EQ(Data(show_)->header->biWidth, 768);
  EXPECT_EQ(Data(show_)->header->biHeight, 512);
  DestroyWindow(show_);
  // Cut inside the Base image (it starts at sector 96): step 3 fails, step 2 (Base/4) is read.
  ASSERT_EQ(truncate((root_ + "/pack.pcd").c_str(), 96 * 2048 + 4096), 0);
  // Only 4096 bytes of the Base image are left in the file, far too few for 768 x 512 pixels, so
  // the show must fall back to the half-sized image.
  ASSERT_TRUE(Start(0, 600000));
  ASSERT_TRUE(PumpUntilShown());
  EXPECT_EQ(Data(show_)->header->biWidth, 384);
  EXPECT_EQ(Data(show_)->header->biHeight, 256);
}

TEST(SlideCaption, PlacementFollowsTheLayoutRules) {
  // Client 1000 x 800; picture 400 x 300 centred at (300, 250)-(700, 550); box 100 x 40;
  // outer margins 10, 20 (O = (290, 230)-(710, 570)).
  const RECT client{0, 0, 1000, 800}, picture{300, 250, 700, 550};
  // As the numbers show, flag 1 centres across, 2 goes right, 4 centres down and 8 goes to the
  // bottom; centring wins when both are set. For area 0 the frame is the window: flag 2 gives x =
  // 1000 - 100 - 10 = 890, flag 8 gives y = 800 - 40 - 20 = 740. Area 1 lies inside the picture,
  // so flags 10 give (700 - 100 - 10, 550 - 40 - 20) = (590, 490). Areas 2, 3 and 7 lie outside O.
  struct Case {
    int on, area, flags;
    POINT want;
  } cases[] = {
      {1, 0, 0, {10, 20}},         {1, 0, 2, {890, 20}},
      {1, 0, 1, {450, 20}},        {1, 0, 4, {10, 380}},
      {1, 0, 8, {10, 740}},        {1, 0, 15, {450, 380}},
      {1, 1, 5, {450, 380}},       {1, 1, 10, {590, 490}},
      {1, 1, 0, {310, 270}},       {1, 2, 0, {290, 190}},
      {1, 2, 2, {610, 190}},       {1, 2, 8, {290, 570}},
      {1, 2, 10, {610, 570}},      {1, 2, 4, {190, 380}},
      {1, 2, 6, {710, 380}},       {1, 2, 9, {450, 570}},
      {1, 2, 1, {450, 190}},       {1, 3, 0, {190, 230}},
      {1, 3, 8, {190, 530}},       {1, 3, 2, {710, 230}},
      {1, 3, 10, {710, 530}},      {1, 3, 1, {450, 190}},
      {1, 3, 9, {450, 570}},       {1, 3, 4, {190, 380}},
      {1, 3, 6, {710, 380}},       {1, 7, 0, {190, 190}},
      {1, 7, 2, {710, 190}},       {1, 7, 5, {450, 380}},
      {1, 7, 8, {190, 570}},       {1, 7, 1, {450, 190}},
      {0, 0, 0, {0, 0}},           {0, 300, 123, {123, 300}},
      {0, 2000, 1500, {900, 760}},  // beyond the window: moved back inside
  };
  for (const Case& c : cases) {
    slidereel::Caption caption;
    caption.layoutOn = c.on;
    // The flags are the low word and the area the high word. With the layout off the same words
    // are plain coordinates: area 300 with flags 123 gives the point (123, 300).
    caption.layout = MAKELONG(c.flags, c.area);
    caption.outerX = 10;
    caption.outerY = 20;
    const POINT at = slidereel::PlaceCaption(caption, client, picture, 100, 40);
    EXPECT_EQ(at.x, c.want.x) << "on " << c.on << " area " << c.area << " flags " << c.flags;
    EXPECT_EQ(at.y, c.want.y) << "on " << c.on << " area " << c.area << " flags " << c.flags;
  }
  // A box wider than the window stays at 0.
  slidereel::Caption wide;
  // Moving this box back to the far edges would give 1000 - 1200 = -200 and 800 - 900 = -100. The
  // top left corner takes precedence, so both become 0.
  wide.layoutOn = 1;
  const POINT at = slidereel::PlaceCaption(wide, client, picture, 1200, 900);
  EXPECT_EQ(at.x, 0);
  EXPECT_EQ(at.y, 0);
}

TEST(SlideSoundRecord, CopiesAreDeepAndFreedWhole) {
  INT tracks[] = {3, 1, 4};
  SlideSound cd{1, SLIDESOUND_CDAUDIO, 3, tracks}, copy{};
  ASSERT_EQ(kqImageSlideSoundCopy(&cd, &copy), 1);
  EXPECT_EQ(copy.flags, 1u);
  ASSERT_NE(copy.items, static_cast<void*>(tracks));
  EXPECT_EQ(static_cast<INT*>(copy.items)[2], 4);
  // Freeing also clears the pointer and the count, so the same record can take the next copy.
  EXPECT_EQ(kqImageSlideSoundFree(&copy), 1);
  EXPECT_EQ(copy.items, nullptr);
  EXPECT_EQ(copy.count, 0);

  char a[] = "C:\\a.wav", b[] = "C:\\b c.mp3";
  char* paths[] = {a, b};
  SlideSound files{0, SLIDESOUND_FILES, 2, paths};
  ASSERT_EQ(kqImageSlideSoundCopy(&files, &copy), 1);
  // For files both levels must be new: the array of pointers and each string it points to.
  auto* copied = static_cast<char**>(copy.items);
  EXPECT_STREQ(copied[1], "C:\\b c.mp3");
  EXPECT_NE(copied[1], b);
  EXPECT_EQ(kqImageSlideSoundFree(&copy), 1);

  // For an unknown type the layout of the items is not known, so the copy keeps the type but takes
  // neither the count of 5 nor the pointer.
  SlideSound other{0, 7, 5, paths};
  ASSERT_EQ(kqImageSlideSoundCopy(&other, &copy), 1);
  EXPECT_EQ(copy.type, 7);
  EXPECT_EQ(copy.count, 0);
  EXPECT_EQ(copy.items, nullptr);

  EXPECT_EQ(kqImageSlideSoundCopy(nullptr, &copy), 0);
  // The record still held type 7 from the copy before, so the 0 shows that a null source clears
  // the destination.
  EXPECT_EQ(copy.type, 0);
  EXPECT_EQ(kqImageSlideSoundCopy(&cd, nullptr), 0);
  EXPECT_EQ(kqImageSlideSoundFree(nullptr), 0);
}

// A smooth picture of w x h.
DWORD Smooth(int x, int y, int w, int h) {
  // Sine and cosine stay within -1 and 1, so each channel stays within 0 and 255 and needs no
  // clamping. At x = y = 0 the channels are 234, 255 and 127, which gives 0xEAFF7F.
  const double u = double(x) / w, v = double(y) / h;
  const int r = int(127.5 + 127.5 * sin(6.0 * u + 1.0));
  const int g = int(127.5 + 127.5 * cos(5.0 * v));
  const int b = int(127.5 + 127.5 * sin(4.0 * (u + v)));
  return DWORD(r << 16 | g << 8 | b);
}

TEST_F(SlideShowTest, ALargePictureIsFittedAsVipsResizesIt) {
  PfSetTimeScale(50);
  testbmp::WriteBmp24(root_ + "/big.bmp", 4000, 3000,
                      [](int x, int y) { return Smooth(x, y, 4000, 3000); });
  owner_.pictures = {SuitePath(root_ + "/big.bmp")};
  ASSERT_TRUE(Start(0, 600000));
  ASSERT_TRUE(PumpUntilShown());
  SlideShowWindowData* d = Data(show_);
  // The width sets the scale: 1024 / 4000 = 0.256, and 3000 * 0.256 = 768 fills the height as
  // well. The same factor is given to vips below.
  ASSERT_EQ(d->header->biWidth, 1024);
  ASSERT_EQ(d->header->biHeight, 768);
  HGLOBAL shot = PfCaptureWindow(show_, TRUE);
  ASSERT_TRUE(shot);
  ASSERT_TRUE(PfWriteDibFile(SuitePath(root_ + "/shot.bmp").c_str(), shot));
  GlobalFree(shot);
  ASSERT_EQ(system(("vips resize '" + root_ + "/big.bmp' '" + root_ +
                    "/vips.png' 0.256 --kernel mitchell 2>/dev/null")
                       .c_str()),
            0);
  std::vector<std::optional<std::string>> answers;
  // The script returns the peak signal-to-noise ratio in decibels, 10 * log10(255² / mse). The
  // lower bound on the error avoids a division by zero for equal pictures.
  ASSERT_TRUE(suitetest::PythonTable(
      "from PIL import Image\nimport numpy as np\n"
      "def answer(d):\n"
      "  a, b = d.decode().split('|')\n"
      "  x = np.asarray(Image.open(a).convert('RGB'), float)\n"
      "  y = np.asarray(Image.open(b).convert('RGB'), float)\n"
      "  # The bordered window's client area is 2 pixels smaller: the centred slide overlaps it.\n"
      "  oy, ox = (y.shape[0] - x.shape[0]) // 2, (y.shape[1] - x.shape[1]) // 2\n"
      "  y = y[oy:oy + x.shape[0], ox:ox + x.shape[1]]\n"
      "  mse = ((x - y) ** 2).mean()\n"
      "  return str(10 * np.log10(255 * 255 / max(mse, 1e-9))).encode()\n",
      {root_ + "/shot.bmp|" + root_ + "/vips.png"}, &answers));
  ASSERT_TRUE(answers[0]);
  // 35 dB is a mean squared error of about 20.6, a typical difference of 4.5 levels out of 255.
  // That leaves room for rounding but not for a shifted or coarsely scaled picture.
  EXPECT_GE(atof(answers[0]->c_str()), 35.0) << *answers[0];
}

// Distinct colours of the slide's part of the captured client area.
size_t CapturedColours(HWND window) {
  const BITMAPINFOHEADER* slide = Data(window)->header;
  RECT c;
  GetClientRect(window, &c);
  // Same centring as the show uses. The slide must fit into the client area, or the loops below
  // would read outside the captured rows.
  const int left = (c.right - slide->biWidth) / 2, top = (c.bottom - slide->biHeight) / 2;
  HGLOBAL shot = PfCaptureWindow(window, TRUE);
  auto* h = static_cast<BITMAPINFOHEADER*>(GlobalLock(shot));
  // A 24-bit bitmap has no colour table, so the pixels follow the header directly.
  const BYTE* bits = reinterpret_cast<const BYTE*>(h) + h->biSize;
  // Rows are padded to a multiple of four bytes: 1022 pixels take 3066 bytes and a stride of 3068.
  const int stride = (h->biWidth * 3 + 3) & ~3;
  std::set<DWORD> colours;
  for (int y = top; y < top + slide->biHeight; ++y)
    for (int x = left; x < left + slide->biWidth; ++x) {
      // Rows are stored from the bottom up, so the top row y = 0 is the last one in memory.
      const BYTE* p = bits + static_cast<size_t>(h->biHeight - 1 - y) * stride + x * 3;
      colours.insert(p[0] | p[1] << 8 | p[2] << 16);
    }
  GlobalUnlock(shot);
  GlobalFree(shot);
  return colours.size();
}

TEST_F(SlideShowTest, APaletteDisplayShowsAtMost236ColoursAnd216InThePreview) {
  // Windows keeps 20 of the 256 palette entries for its system colours, which leaves the 236 of
  // the first check.
  ASSERT_TRUE(PfSetScreen(1024, 768, 8, TRUE));
  PfSetTimeScale(50);
  testbmp::WriteBmp24(root_ + "/c.bmp", 320, 240,
                      [](int x, int y) { return Smooth(x, y, 320, 240); });
  owner_.pictures = {SuitePath(root_ + "/c.bmp")};
  ASSERT_TRUE(Start(0, 600000));
  ASSERT_TRUE(PumpUntilShown());
  const size_t full = CapturedColours(show_);
  EXPECT_LE(full, 236u);
  // The lower bound makes the check mean something: a blank or badly reduced slide would pass the
  // upper one too.
  EXPECT_GT(full, 100u);
  DestroyWindow(show_);
  HWND parent = CreateWindowExA(0, "SlideOwnerTest", "", WS_OVERLAPPED | WS_VISIBLE, 0, 0, 400, 300,
                                nullptr, nullptr, nullptr, nullptr);
  ASSERT_TRUE(Start(SLIDESTYLE_PREVIEW, 600000, nullptr, nullptr, parent));
  ASSERT_TRUE(PumpUntilShown());
  EXPECT_LE(CapturedColours(show_), 216u);
  DestroyWindow(parent);
  // The screen mode holds for the whole process and TearDown does not reset it, so it is put back
  // here.
  PfSetScreen(1024, 768, 24, FALSE);
}

// Outside the preview style the show closes the input method's status window when it gets the
// input context and when the input method opens its status window; the preview leaves it.
TEST_F(SlideShowTest, TheInputMethodsStatusWindowIsClosedOutsideThePreview) {
  owner_.pictures = {Solid("a.bmp", 40, 30, 0x00FF00)};
  HWND parent = CreateWindowExA(0, "SlideOwnerTest", "", WS_OVERLAPPED | WS_VISIBLE, 0, 0, 400, 300,
                                nullptr, nullptr, nullptr, nullptr);
  const struct {
    DWORD style;
    bool closes;
  } cases[] = {{0, true},
               {SLIDESTYLE_SCREENSAVER, true},
               {SLIDESTYLE_PRESENTATION, true},
               {SLIDESTYLE_PREVIEW, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.style);
    ASSERT_TRUE(Start(c.style, 600000, nullptr, nullptr, parent));
    HWND ime = ImmGetDefaultIMEWnd(show_);
    ASSERT_TRUE(ime);
    // Each row is one message and whether the status window must be closed after it. The last two
    // rows are notifications that leave it open in all styles.
    const struct {
      UINT msg;
      WPARAM wParam;
      LPARAM lParam;
      bool closes;
    } messages[] = {{WM_IME_SETCONTEXT, TRUE, LPARAM(0xC000000F) /* ISC_SHOWUIALL */, c.closes},
                    {WM_IME_NOTIFY, IMN_OPENSTATUSWINDOW, 0, c.closes},
                    {WM_IME_NOTIFY, IMN_CLOSESTATUSWINDOW, 0, false},
                    {WM_IME_NOTIFY, 0x0008 /* IMN_SETOPENSTATUS */, 0, false}};
    for (const auto& m : messages) {
      // Opened again before each message, so that a window closed by the row before cannot pass
      // for the effect of this one.
      SendMessageA(ime, WM_IME_CONTROL, IMC_OPENSTATUSWINDOW, 0);
      SendMessageA(show_, m.msg, m.wParam, m.lParam);
      EXPECT_EQ(PfImeStatusWindowOpen(ime), !m.closes) << std::hex << m.msg << " " << m.wParam;
    }
    EXPECT_TRUE(IsWindow(show_));  // none of them ends a screen saver
    DestroyWindow(show_);
    MSG msg;
    // Several shows run within this one test, so a leftover WM_QUIT is removed after each and not
    // only in TearDown.
    while (PeekMessageA(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
    }
  }
  // The parent outlives all the shows, so its input method window can still be reached here and
  // the test does not leave the status window closed.
  SendMessageA(ImmGetDefaultIMEWnd(parent), WM_IME_CONTROL, IMC_OPENSTATUSWINDOW, 0);
  DestroyWindow(parent);
}

}  // namespace

}  // namespace slidereel_test
