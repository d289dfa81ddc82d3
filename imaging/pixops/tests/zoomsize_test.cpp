// Fitting a picture size into a box.
#include <gtest/gtest.h>

#include "pixops.h"

namespace zoomsize_test {  // one unity batch may hold several test files

namespace {

struct FitCase {
  LONG boxW, boxH;
  UINT flags;
  LONG w, h;
  int result;
  LONG outW, outH;
};

class ZoomSizeTest : public ::testing::TestWithParam<FitCase> {};

TEST_P(ZoomSizeTest, Fits) {
  const FitCase& c = GetParam();
  const SIZE box{c.boxW, c.boxH};
  SIZE size{c.w, c.h};
  EXPECT_EQ(DIB_GetZoomSize(&box, c.flags, &size), c.result);
  EXPECT_EQ(size.cx, c.outW);
  EXPECT_EQ(size.cy, c.outH);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ZoomSizeTest,
    ::testing::Values(
        // A wide picture fits by width: 400 x 200 into 100 x 100 gives 100 x 50.
        FitCase{100, 100, 0, 400, 200, 1, 100, 50},
        // A tall picture fits by height.
        FitCase{100, 100, 0, 200, 400, 1, 50, 100},
        // Flag 1 keeps a picture that fits; without it the picture is enlarged.
        FitCase{1000, 1000, ZOOMFIT_NOENLARGE, 400, 200, 2, 400, 200},
        FitCase{1000, 1000, 0, 400, 200, 1, 1000, 500},
        // Flag 1 does not keep a picture larger than the box in one direction.
        FitCase{300, 300, ZOOMFIT_NOENLARGE, 400, 200, 1, 300, 150},
        // The fitted side already has the box's value: 2, the other side untouched.
        FitCase{100, 100, 0, 100, 30, 2, 100, 30}, FitCase{100, 50, 0, 30, 50, 2, 30, 50},
        // The other side is rounded (trunc(x + 0.5)) and kept at least 1.
        FitCase{100, 100, 0, 300, 1, 1, 100, 1}, FitCase{100, 100, 0, 3, 2, 1, 100, 67},
        // Equal ratios fit by width.
        FitCase{100, 50, 0, 200, 100, 1, 100, 50},
        // Refused: zero and negative sides; nothing changes.
        FitCase{0, 100, 0, 400, 200, 0, 400, 200}, FitCase{100, 100, 0, 0, 200, 0, 0, 200},
        FitCase{100, -100, 0, 400, 200, 0, 400, 200},
        // Large sizes do not overflow: the product is worked out in double.
        FitCase{2000000000, 1, 0, 2000000000, 2000000000, 1, 1, 1},
        FitCase{2000000000, 2000000000, 0, 2000000000, 1999999999, 2, 2000000000, 1999999999}));

TEST(ZoomSize, NullPointersAreRefused) {
  SIZE box{10, 10}, size{20, 20};
  EXPECT_EQ(DIB_GetZoomSize(nullptr, 0, &size), 0);
  EXPECT_EQ(DIB_GetZoomSize(&box, 0, nullptr), 0);
  EXPECT_EQ(size.cx, 20);
}

}  // namespace

}  // namespace zoomsize_test
