// Selection and orientation: clamping and clearing the selection, the marching frame drawn
// into the screen picture and taken back, angles brought into range, the selection carried
// through a turn, the rectangle mapping against numpy's turned and flipped masks, and the
// command states.
#include <gtest/gtest.h>

#include <random>
#include <sstream>

#include "python_oracle.h"
#include "view_support.h"

namespace view_select_test {  // one unity batch may hold several test files

namespace {

using dibtest::Dib;
using viewtest::Host;

// Nothing selected and everything selected both come back as the full picture; the message's
// answer tells them apart: 0 for none, 1 for a part, 2 for the whole.
RECT Selection(const Host& host, LRESULT* kind = nullptr) {
  RECT r{};
  LRESULT k = host.Send(IVM_GETSELECTION, 0, reinterpret_cast<LPARAM>(&r));
  if (kind) *kind = k;
  return r;
}

bool Same(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

TEST(ViewSelect, SelectionIsClampedOrCleared) {
  Host host(300, 200);
  Dib dib(200, 100, 24);
  host.Show(dib);
  // One control takes the cases in turn, so the empty second rectangle has to clear the selection
  // left by the first. In the third, right 400 is cut to the width 200 and bottom 300 to the
  // height 100.
  const struct {
    RECT given, stored;
    LRESULT kind;
  } cases[] = {
      {{-10, -10, 20, 20}, {0, 0, 20, 20}, 1},
      {{50, 40, 50, 90}, {0, 0, 200, 100}, 0},  // empty: no selection, the whole picture
      {{150, 50, 400, 300}, {150, 50, 200, 100}, 1},
      {{0, 0, 200, 100}, {0, 0, 200, 100}, 2},
  };
  for (const auto& c : cases) {
    host.Send(IVM_SETSELECTION, 0, reinterpret_cast<LPARAM>(&c.given));
    LRESULT kind = 0;
    EXPECT_TRUE(Same(Selection(host, &kind), c.stored)) << c.given.left << "," << c.given.top;
    EXPECT_EQ(kind, c.kind) << c.given.left << "," << c.given.top;
  }
  RECT same{0, 0, 200, 100};
  EXPECT_EQ(host.Send(IVM_SETSELECTION, 0, reinterpret_cast<LPARAM>(&same)), 1);
}

TEST(ViewSelect, NoPictureNoSelection) {
  Host host(300, 200);
  RECT r{1, 1, 5, 5};
  EXPECT_EQ(host.Send(IVM_SETSELECTION, 0, reinterpret_cast<LPARAM>(&r)), 0);
  EXPECT_EQ(host.Send(IVM_GETSELECTION), 0);
}

// State 1 is enabled, 0 disabled, and -1 is answered for ids such as 0 and 61 that get neither.
// Command 2 needs a picture, command 1 does not.
TEST(ViewSelect, CommandStatesFollowPictureSelectionAndList) {
  Host host(300, 200);
  EXPECT_EQ(host.Send(IVM_GETCOMMANDSTATE, 2), 0);
  EXPECT_EQ(host.Send(IVM_GETCOMMANDSTATE, 1), 1);
  Dib dib(200, 100, 24);
  host.Show(dib);
  host.Send(IVM_RENDER);
  RECT all{0, 0, 200, 100};
  host.Send(IVM_SETSELECTION, 0, reinterpret_cast<LPARAM>(&all));
  const struct {
    int id;
    LRESULT state;
  } cases[] = {{1, 1},  {2, 1},  {18, 0},  {22, 1},  {23, 1}, {56, 0},  {24, 1},
               {25, 1}, {35, 1}, {50, 0},  {51, 0},  {52, 0}, {54, 0},  {55, 0},
               {58, 0}, {4, -1}, {36, -1}, {59, -1}, {0, -1}, {61, -1}, {19, 0}};
  for (const auto& c : cases) EXPECT_EQ(host.Send(IVM_GETCOMMANDSTATE, c.id), c.state) << c.id;
  RECT part{10, 10, 50, 50};
  host.Send(IVM_SETSELECTION, 0, reinterpret_cast<LPARAM>(&part));
  EXPECT_EQ(host.Send(IVM_GETCOMMANDSTATE, 56), 1);
  host.Send(IVM_SETMIRROR, 1);
  EXPECT_EQ(host.Send(IVM_GETCOMMANDSTATE, 18), 1);
  host.Send(IVM_SETITEMCOUNT, 3);  // position 0 of 3: back disabled, forward enabled
  EXPECT_EQ(host.Send(IVM_GETCOMMANDSTATE, 24), 0);
  EXPECT_EQ(host.Send(IVM_GETCOMMANDSTATE, 25), 1);

  HMENU menu = CreatePopupMenu();
  AppendMenuA(menu, MF_STRING, 56, "crop");
  AppendMenuA(menu, MF_STRING, 22, "none");
  // The whole picture is selected again because the part above had enabled 56. Given a menu in
  // lParam, the query also sets the item with that id, so 56 must come out grey and 22 not.
  host.Send(IVM_SETSELECTION, 0, reinterpret_cast<LPARAM>(&all));
  host.Send(IVM_GETCOMMANDSTATE, 56, reinterpret_cast<LPARAM>(menu));
  host.Send(IVM_GETCOMMANDSTATE, 22, reinterpret_cast<LPARAM>(menu));
  EXPECT_TRUE(GetMenuState(menu, 56, MF_BYCOMMAND) & MF_GRAYED);
  EXPECT_FALSE(GetMenuState(menu, 22, MF_BYCOMMAND) & MF_GRAYED);
  DestroyMenu(menu);
}

TEST(ViewSelect, AnglesAreBroughtIntoRange) {
  Host host(300, 200);
  Dib dib(200, 100, 24);
  host.Show(dib);
  // Angles wrap by full turns and drop to a multiple of 90: 450 - 360 is 90, -450 + 720 is 270,
  // and 89 falls to 0. Negative ones travel through the unsigned WPARAM, so the control has to
  // read them back as signed.
  const int cases[][2] = {{450, 90}, {-90, 270}, {89, 0}, {180, 180}, {-450, 270}};
  for (const auto& c : cases) {
    host.Send(IVM_SETROTATION, static_cast<WPARAM>(c[0]));
    EXPECT_EQ(host.Send(IVM_GETROTATION), c[1]) << c[0];
  }
}

TEST(ViewSelect, TurningCarriesTheSelection) {
  Host host(400, 400);
  Dib dib(200, 100, 24);
  host.Show(dib);
  RECT sel{10, 20, 30, 40};
  host.Send(IVM_SETSELECTION, 0, reinterpret_cast<LPARAM>(&sel));
  // The turn is counter-clockwise: the new x is the old y, and the new y is the width less the old
  // x. So left is 20, right 40, top 200 - 30 = 170 and bottom 200 - 10 = 190.
  host.Send(IVM_SETROTATION, 90);
  EXPECT_TRUE(Same(Selection(host), RECT{20, 170, 40, 190}));
  host.Send(IVM_RENDER);
  EXPECT_EQ(host.State()->pictureSize.cx, 100);
  EXPECT_EQ(host.State()->pictureSize.cy, 200);
  EXPECT_EQ(host.Send(IVM_GETMODIFIED), 1);

  // Mirror and angle to map from, then those to map to. Undoing the 90 gives {10, 20, 30, 40},
  // mirroring gives {170, 20, 190, 40}, and the half turn gives {10, 60, 30, 80}.
  int args[4] = {0, 90, 1, 180};
  RECT r{20, 170, 40, 190};
  ASSERT_EQ(
      host.Send(IVM_TRANSFORMRECT, reinterpret_cast<WPARAM>(args), reinterpret_cast<LPARAM>(&r)),
      1);
  EXPECT_TRUE(Same(r, RECT{10, 60, 30, 80})) << r.left << "," << r.top;
  EXPECT_EQ(host.Send(IVM_TRANSFORMRECT, 0, reinterpret_cast<LPARAM>(&r)), 0);
}

// The mirror comes before the turn: {10, 20, 30, 40} flips to {170, 20, 190, 40} and then turns to
// {20, 10, 40, 30}. Turning first would give {60, 170, 80, 190}.
TEST(ViewSelect, MirrorAndTurnMapping) {
  RECT r{10, 20, 30, 40};
  ViewTransformRect({200, 100}, 0, 0, 0, 1, 90, &r);
  EXPECT_TRUE(Same(r, RECT{20, 10, 40, 30})) << r.left << "," << r.top;
}

// Random rectangles of random pictures mapped from one orientation to another equal the
// bounding box of the marked region turned (counter-clockwise) and flipped by numpy.
TEST(ViewSelect, MappingMatchesNumpyOrientations) {
  std::mt19937 random(33);
  std::vector<std::string> inputs;
  struct Case {
    int w, h, builtAngle, fromMirror, fromAngle, toMirror, toAngle;
  };
  std::vector<Case> cases;
  for (int i = 0; i < 300; ++i) {
    Case c{int(random() % 40 + 2), int(random() % 40 + 2), int(random() % 4) * 90,
           int(random() % 4),      int(random() % 4) * 90, int(random() % 4),
           int(random() % 4) * 90};
    cases.push_back(c);
    // The region lies inside the picture and is never empty, or numpy's min would raise: with w 10
    // and x0 7, x1 falls in 8 to 10.
    int x0 = int(random() % c.w), y0 = int(random() % c.h);
    int x1 = x0 + 1 + int(random() % (c.w - x0)), y1 = y0 + 1 + int(random() % (c.h - y0));
    std::ostringstream in;
    in << c.w << " " << c.h << " " << x0 << " " << y0 << " " << x1 << " " << y1 << " "
       << c.fromMirror << " " << c.fromAngle << " " << c.toMirror << " " << c.toAngle;
    inputs.push_back(in.str());
  }
  // Mirror bit 1 flips left to right, bit 2 top to bottom. The maxima get 1 added because a RECT's
  // right and bottom lie just outside the region.
  const std::string code =
      "import numpy as np\n"
      "def orient(m, mirror, angle):\n"
      "    if mirror & 1: m = np.fliplr(m)\n"
      "    if mirror & 2: m = np.flipud(m)\n"
      "    return np.rot90(m, angle // 90)\n"
      "def box(m):\n"
      "    ys, xs = np.nonzero(m)\n"
      "    return [xs.min(), ys.min(), xs.max() + 1, ys.max() + 1]\n"
      "def answer(data):\n"
      "    w, h, x0, y0, x1, y1, fm, fa, tm, ta = map(int, data.split())\n"
      "    m = np.zeros((h, w), bool)\n"
      "    m[y0:y1, x0:x1] = True\n"
      "    a = box(orient(m, fm, fa)); b = box(orient(m, tm, ta))\n"
      "    return ' '.join(map(str, a + b)).encode()\n";
  std::vector<std::optional<std::string>> answers;
  if (!suitetest::PythonTable(code, inputs, &answers)) {
    GTEST_SKIP() << "python3/numpy missing";
  }
  for (size_t i = 0; i < cases.size(); ++i) {
    ASSERT_TRUE(answers[i].has_value()) << inputs[i];
    const Case& c = cases[i];
    std::istringstream out(*answers[i]);
    RECT from, to;
    out >> from.left >> from.top >> from.right >> from.bottom >> to.left >> to.top >> to.right >>
        to.bottom;
    // The size of the picture as built at builtAngle.
    SIZE built = c.builtAngle % 180 ? SIZE{c.h, c.w} : SIZE{c.w, c.h};
    RECT r = from;
    // The mapping has to swap the built size back after a quarter turn: a 30 by 20 picture built
    // at 90 is passed as 20 by 30. The expected rectangle does not depend on builtAngle, so numpy
    // is not given it.
    ViewTransformRect(built, c.builtAngle, c.fromMirror, c.fromAngle, c.toMirror, c.toAngle, &r);
    EXPECT_TRUE(Same(r, to)) << inputs[i] << " built " << c.builtAngle << " -> " << r.left << ","
                             << r.top << "," << r.right << "," << r.bottom;
  }
}

TEST(ViewSelect, FrameIsDrawnAndTakenBackWithoutATrace) {
  for (bool palette : {false, true}) {
    if (palette) {
      ASSERT_TRUE(PfSetScreen(1024, 768, 8, TRUE));
    }
    {
      Host host(300, 200);
      Dib dib(120, 90, 24);
      dibtest::PaintRamps(dib);
      host.Show(dib);
      host.SetZoom(0x18000, 0x18000);
      ASSERT_EQ(host.Send(IVM_RENDER), 1);
      const DibImage& screen = host.State()->screen;
      ASSERT_NE(screen.header, nullptr);
      // The allocation's length less the distance from header to pixels: the header and colour
      // table are left out of the comparison.
      size_t bytes = DIB_GetAllocLength(screen.header, 0) -
                     (DIB_GetBitsPtr(screen.header) - reinterpret_cast<BYTE*>(screen.header));
      std::vector<BYTE> before(screen.bits, screen.bits + bytes);
      RECT sel{7, 5, 50, 61};
      host.Send(IVM_SETSELECTION, 0, reinterpret_cast<LPARAM>(&sel));
      EXPECT_NE(std::vector<BYTE>(screen.bits, screen.bits + bytes), before) << palette;
      // The frame moves on before it is hidden, so hiding has to take it back as it now stands.
      // The answer says whether it was hidden already: 0, then 1, and the second call must leave
      // the pixels alone.
      host.Send(IVM_ANIMATESELFRAME, 0);
      EXPECT_EQ(host.Send(IVM_HIDESELFRAME), 0);
      EXPECT_EQ(host.Send(IVM_HIDESELFRAME), 1);
      EXPECT_EQ(std::vector<BYTE>(screen.bits, screen.bits + bytes), before) << palette;
    }
    // The inner block has ended, so the control is gone before the screen returns to 24 bits for
    // later tests.
    if (palette) PfSetScreen(1024, 768, 24, FALSE);
  }
}

}  // namespace

}  // namespace view_select_test
