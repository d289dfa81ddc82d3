// The layout of a picture on the printable area: clipping at the margins at the same scale,
// pictures outside or of no size refused, and the part cut out of a source.
#include <gtest/gtest.h>

#include "dib_images.h"
#include "pixops.h"
#include "print_internal.h"

namespace printlayout_test {  // one unity batch may hold several test files

namespace {

using dibtest::Dib;

// One row of the table: the inputs of a layout call and what it must give back. `ok` is the
// expected return value; `clipped` and `visible` are compared only when it is 1, so refused rows
// leave them empty.
struct Geometry {
  const char* name;
  RECT area;
  POINT pos;
  SIZE image, print;
  int ok;
  POINT clipped;
  SIZE visible;
};

TEST(PrintLayout, GeometryTable) {
  // The right and bottom edges of `area` are exclusive: a print at x 999 still shows one column,
  // one at 1000 is refused, and so is one that ends exactly on the left margin. In "left" the
  // print spans 0 to 400 and the area starts at 100, so it begins at 100 with 300 left. In "above
  // 0" the area starts at -50, yet the cut is at 0: -20 + 100 leaves 80 and -30 + 100 leaves 70.
  // In "huge" position plus width does not fit in 32 bits.
  const Geometry cases[] = {
      {"inside", {0, 0, 1000, 1000}, {100, 50}, {200, 100}, {400, 200}, 1, {100, 50}, {400, 200}},
      // Past the right margin: clipped there, the rest keeps its place.
      {"right", {0, 0, 1000, 1000}, {800, 100}, {200, 100}, {400, 200}, 1, {800, 100}, {200, 200}},
      {"left", {100, 0, 1000, 1000}, {0, 0}, {200, 100}, {400, 200}, 1, {100, 0}, {300, 200}},
      {"above 0", {-50, -50, 1000, 1000}, {-20, -30}, {10, 10}, {100, 100}, 1, {0, 0}, {80, 70}},
      {"touching right", {0, 0, 1000, 1000}, {999, 0}, {10, 10}, {10, 10}, 1, {999, 0}, {1, 10}},
      {"outside right", {0, 0, 1000, 1000}, {1000, 0}, {10, 10}, {10, 10}, 0, {}, {}},
      {"outside left", {100, 0, 1000, 1000}, {0, 0}, {10, 10}, {99, 10}, 0, {}, {}},
      {"ends at left", {100, 0, 1000, 1000}, {0, 0}, {10, 10}, {100, 10}, 0, {}, {}},
      {"outside below", {0, 0, 1000, 1000}, {0, 1000}, {10, 10}, {10, 10}, 0, {}, {}},
      {"outside above", {0, 100, 1000, 1000}, {0, 0}, {10, 10}, {10, 50}, 0, {}, {}},
      {"print width 0", {0, 0, 1000, 1000}, {0, 0}, {10, 10}, {0, 10}, 0, {}, {}},
      {"print height 0", {0, 0, 1000, 1000}, {0, 0}, {10, 10}, {10, 0}, 0, {}, {}},
      {"negative width", {0, 0, 1000, 1000}, {0, 0}, {10, 10}, {-10, 10}, 0, {}, {}},
      {"image width 0", {0, 0, 1000, 1000}, {0, 0}, {0, 10}, {10, 10}, 0, {}, {}},
      {"huge", {0, 0, 1000, 1000}, {0x7FFFFF00, 0}, {10, 10}, {0x7FFFFFFF, 10}, 0, {}, {}},
  };
  for (const Geometry& c : cases) {
    SCOPED_TRACE(c.name);
    // Starting from -1 shows that the call wrote the results, since several rows expect a 0.
    POINT clipped{-1, -1};
    SIZE visible{-1, -1};
    // Only the position and the visible size are asked for. No source is passed either, so the
    // geometry has to work without a picture.
    PrintLayoutOut out{&clipped, nullptr, nullptr, &visible, nullptr, nullptr};
    EXPECT_EQ(
        PrintLayout(nullptr, TRUE, 0, &c.area, &c.pos, &c.image, &c.print, nullptr, nullptr, &out),
        c.ok);
    if (!c.ok) continue;
    EXPECT_EQ(clipped.x, c.clipped.x);
    EXPECT_EQ(clipped.y, c.clipped.y);
    EXPECT_EQ(visible.cx, c.visible.cx);
    EXPECT_EQ(visible.cy, c.visible.cy);
  }
}

// Every pixel of `part` equals the source's pixel at (x0 + x, y0 + y).
void ExpectPart(const Dib& source, BITMAPINFOHEADER* header, BYTE* bits, int x0, int y0) {
  // The 1 x 1 image is only there to construct a Dib; it is freed so that the header and bits
  // under test can take its place and be read through Colour.
  Dib part(1, 1, 24);
  DIB_Free(part.header, part.bits);
  part.header = header;
  part.bits = bits;
  for (int y = 0; y < part.H(); ++y)
    for (int x = 0; x < part.W(); ++x)
      ASSERT_EQ(part.Colour(x, y), source.Colour(x0 + x, y0 + y)) << x << "," << y;
  // The header and bits are only borrowed, as the callers free them after the comparison, so the
  // Dib lets go of them here.
  part.header = nullptr;
  part.bits = nullptr;
}

// The print would span 800 to 1200 and the area ends at 1000, so 200 of its 400 columns show. At
// scale 2 those are the first 100 source columns, while the height stays whole.
TEST(PrintLayout, PastTheRightMarginCutsTheVisiblePartAtTheSameScale) {
  Dib source(200, 100, 24);
  dibtest::PaintRamps(source);
  const RECT area{0, 0, 1000, 1000};
  const POINT pos{800, 100};
  const SIZE image{200, 100}, print{400, 200};  // scale 2
  POINT clipped{};
  SIZE visible{};
  BITMAPINFOHEADER *ph = nullptr, *ch = nullptr;
  BYTE *pb = nullptr, *cb = nullptr;
  PrintLayoutOut out{&clipped, &ph, &pb, &visible, &ch, &cb};
  ASSERT_EQ(
      PrintLayout(nullptr, FALSE, 0, &area, &pos, &image, &print, source.header, source.bits, &out),
      1);
  ASSERT_TRUE(ph && ch);
  EXPECT_EQ(ph->biWidth, 200);
  EXPECT_EQ(ph->biHeight, 200);
  EXPECT_EQ(ch->biWidth, 100);  // the left half
  EXPECT_EQ(ch->biHeight, 100);
  ExpectPart(source, ch, cb, 0, 0);
  DIB_Free(ph, pb);
  DIB_Free(ch, cb);
}

// The source is red in columns 0 to 99 and blue from 100 on, and the margin cuts exactly at that
// edge. A trace of blue in the print would mean that pixels beyond the cut were used.
TEST(PrintLayout, ThePrintImageShowsOnlyTheVisiblePart) {
  Dib source(200, 100, 24);
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 200; ++x) source.SetRGB(x, y, x < 100 ? 255 : 0, 0, x < 100 ? 0 : 255);
  const RECT area{0, 0, 1000, 1000};
  const POINT pos{800, 100};
  const SIZE image{200, 100}, print{400, 200};
  // Both qualities are tried because a smoothing filter could blend the hidden blue into the last
  // visible column.
  for (const BOOL highQuality : {FALSE, TRUE}) {
    BITMAPINFOHEADER* ph = nullptr;
    BYTE* pb = nullptr;
    PrintLayoutOut out{nullptr, &ph, &pb, nullptr, nullptr, nullptr};
    ASSERT_EQ(PrintLayout(nullptr, highQuality, 0, &area, &pos, &image, &print, source.header,
                          source.bits, &out),
              1);
    // The swap gives the returned image to `printed` and leaves the 1 x 1 image in `ph` and `pb`,
    // which is what DIB_Free then releases.
    Dib printed(1, 1, 24);
    std::swap(printed.header, ph);
    std::swap(printed.bits, pb);
    DIB_Free(ph, pb);
    for (int y = 0; y < printed.H(); ++y)
      for (int x = 0; x < printed.W(); ++x) ASSERT_EQ(printed.Colour(x, y), 0xFF0000u);
  }
}

TEST(PrintLayout, ClippedAtTheTopLeftCutsFromThePictureOffset) {
  Dib source(64, 48, 8);  // converted to 24 bits on the way
  // Red rises and green falls with the index, so no two entries share a colour and a wrong palette
  // lookup shows up.
  for (int i = 0; i < 256; ++i) source.Table()[i] = dibtest::Quad(i, 255 - i, i / 2);
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 64; ++x) source.SetIndex(x, y, (x * 3 + y * 5) & 255);
  // At scale 1 the margins hide 10 columns and 20 rows, so 64 x 48 leaves 54 x 28, starting at
  // source pixel (10, 20).
  const RECT area{10, 20, 1000, 1000};
  const POINT pos{0, 0};
  const SIZE image{64, 48}, print{64, 48};
  BITMAPINFOHEADER* ch = nullptr;
  BYTE* cb = nullptr;
  PrintLayoutOut out{nullptr, nullptr, nullptr, nullptr, &ch, &cb};
  ASSERT_EQ(
      PrintLayout(nullptr, FALSE, 0, &area, &pos, &image, &print, source.header, source.bits, &out),
      1);
  ASSERT_TRUE(ch);
  EXPECT_EQ(ch->biBitCount, 24);
  EXPECT_EQ(ch->biWidth, 54);
  EXPECT_EQ(ch->biHeight, 28);
  ExpectPart(source, ch, cb, 10, 20);
  DIB_Free(ch, cb);
}

// The picture lies wholly inside the area and is halved from 40 x 30 to 20 x 15, so filter and
// resampling both run before the source is compared with its saved copy.
TEST(PrintLayout, FilterGreyAppliesToACopyOnly) {
  Dib source(40, 30, 24);
  dibtest::PaintRamps(source);
  Dib before(40, 30, 24);
  memcpy(before.bits, source.bits, static_cast<size_t>(source.Stride()) * 30);
  const RECT area{0, 0, 100, 100};
  const POINT pos{0, 0};
  const SIZE image{40, 30}, print{20, 15};
  BITMAPINFOHEADER* ph = nullptr;
  BYTE* pb = nullptr;
  PrintLayoutOut out{nullptr, &ph, &pb, nullptr, nullptr, nullptr};
  ASSERT_EQ(PrintLayout(nullptr, TRUE, EFFECT_GRAY, &area, &pos, &image, &print, source.header,
                        source.bits, &out),
            1);
  Dib printed(1, 1, 24);
  std::swap(printed.header, ph);
  std::swap(printed.bits, pb);
  DIB_Free(ph, pb);
  ASSERT_EQ(printed.W(), 20);
  for (int y = 0; y < 15; ++y)
    for (int x = 0; x < 20; ++x) {
      // Grey means that red and blue both equal green.
      const uint32_t c = printed.Colour(x, y);
      ASSERT_EQ(c >> 16, (c >> 8) & 255);
      ASSERT_EQ(c & 255, (c >> 8) & 255);
    }
  EXPECT_EQ(memcmp(before.bits, source.bits, static_cast<size_t>(source.Stride()) * 30), 0);
}

}  // namespace

}  // namespace printlayout_test
