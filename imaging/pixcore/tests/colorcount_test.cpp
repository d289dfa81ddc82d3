// Counting palette indices and distinct colours, and sorting a colour table.
#include <gtest/gtest.h>

#include <map>
#include <tuple>
#include <vector>

#include "pixcore.h"
#include "pixcore_transfer.h"
#include "dib_images.h"
#include "uikit.h"

namespace colorcount_test {  // one unity batch may hold several test files

using dibtest::Dib;
using dibtest::Quad;

namespace {

// Checks the two colour counters and the table sort against small images and arrays whose answers
// can be worked out by hand. The counters return how many different indices or colours occur and
// can also fill per-entry counts; a limit lets them stop early, and each reports passing it
// differently. The sort writes an order array and, with 0x10 added to the mode, rearranges the
// keys and colours themselves.
TEST(CountColorIndex, OneIndexAndRectangles) {
  Dib img(7, 5, 4);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 7; ++x) img.SetIndex(x, y, 3);
  // Starting from 99 shows that the function clears the counts itself: entry 0 is unused and must
  // read 0.
  std::vector<int> counts(16, 99);
  EXPECT_EQ(DIB_CountColorIndex(img.header, img.bits, nullptr, 0, 256, counts.data()), 1);
  EXPECT_EQ(counts[3], 35);
  EXPECT_EQ(counts[0], 0);
  const int handles = kqGetMemoryHandleCount();
  // The counts may be null, and the handle count shows that no memory is left allocated
  // afterwards.
  EXPECT_EQ(DIB_CountColorIndex(img.header, img.bits, nullptr, 0, 256, nullptr), 1);
  EXPECT_EQ(kqGetMemoryHandleCount(), handles);
  // Stored row r, column x carries index (r * 7 + x) % 16 in an 8-bit image.
  Dib e(7, 5, 8);
  // Seven pixels take a stored row of 8 bytes. The indices run from 0 to 34, each used once, so a
  // count of indices is also a count of pixels.
  for (int r = 0; r < 5; ++r)
    for (int x = 0; x < 7; ++x) e.bits[r * 8 + x] = static_cast<BYTE>(r * 7 + x);
  RECT rc{2, 3, 4, 1};  // columns 2..4, stored rows 1..3
  std::vector<int> c(256, 0);
  // All four edges are inclusive and top may exceed bottom: 3 columns by 3 rows give 9.
  EXPECT_EQ(DIB_CountColorIndex(e.header, e.bits, &rc, 0, 256, c.data()), 9);
  EXPECT_EQ(c[1 * 7 + 2], 1);
  EXPECT_EQ(c[0 * 7 + 2], 0);
  // Excluding: rows 1..3 skipped whole, columns 2..4 skipped in rows 0 and 4.
  EXPECT_EQ(DIB_CountColorIndex(e.header, e.bits, &rc, 1, 256, c.data()), 8);
  EXPECT_EQ(c[0], 1);
  EXPECT_EQ(c[2], 0);
  EXPECT_EQ(c[8], 0);
  // The walk stops after the row in which the count passes the limit.
  EXPECT_EQ(DIB_CountColorIndex(e.header, e.bits, nullptr, 0, 3, c.data()), 7);
  Dib one(9, 2, 1);
  // Pixel 8 is the first one in the second byte of the row.
  one.SetIndex(8, 1, 1);
  EXPECT_EQ(DIB_CountColorIndex(one.header, one.bits, nullptr, 0, 9, c.data()), 2);
  EXPECT_EQ(c[1], 1);
  Dib rgb(2, 2, 24);
  EXPECT_EQ(DIB_CountColorIndex(rgb.header, rgb.bits, nullptr, 0, 9, c.data()), 0);
}

TEST(CountColorRGB, ThreeHundredColours) {
  Dib img(30, 10, 24);
  std::map<std::tuple<int, int, int>, int> want;  // (blue, green, red) -> count
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 30; ++x) {
      // The 300 pixels give k from 0 to 299. Two values of k with the same green differ by at most
      // 2, so their blues differ and no colour repeats.
      const int k = (y * 30 + x) % 300;
      const int r = (k * 7) & 255, g = k / 3, b = (k * 13) % 251;
      img.SetRGB(x, y, r, g, b);
      ++want[{b, g, r}];
    }
  ASSERT_EQ(want.size(), 300u);
  std::vector<RGBQUAD> list(300);
  std::vector<int> counts(300);
  // Passing the limit yields limit + 1, here 257, whereas a limit of 300 is just enough.
  EXPECT_EQ(DIB_CountColorRGB(img.header, img.bits, nullptr, 0, 256, list.data(), counts.data()),
            257);
  EXPECT_EQ(DIB_CountColorRGB(img.header, img.bits, nullptr, 0, 300, list.data(), counts.data()),
            300);
  int i = 0;
  // The map's tuple order is blue, green, red, the order in which the list must come back.
  for (const auto& [key, n] : want) {
    EXPECT_EQ(list[static_cast<size_t>(i)].rgbBlue, std::get<0>(key));
    EXPECT_EQ(list[static_cast<size_t>(i)].rgbGreen, std::get<1>(key));
    EXPECT_EQ(list[static_cast<size_t>(i)].rgbRed, std::get<2>(key));
    EXPECT_EQ(list[static_cast<size_t>(i)].rgbReserved, 0);
    EXPECT_EQ(counts[static_cast<size_t>(i)], n);
    ++i;
  }
  // The counts are optional but the colour list is not: without it the result is 0.
  EXPECT_EQ(DIB_CountColorRGB(img.header, img.bits, nullptr, 0, 300, list.data(), nullptr), 300);
  EXPECT_EQ(DIB_CountColorRGB(img.header, img.bits, nullptr, 0, 300, nullptr, nullptr), 0);
}

TEST(SortColorTable, KeysAndColours) {
  int keys[3] = {5, 9, 5};
  RGBQUAD cols[3] = {Quad(1, 0, 0), Quad(2, 0, 0), Quad(3, 0, 0)};
  int order[3];
  // Mode 1 sorts by descending key, and equal keys keep their order: 9 comes first, then the two
  // fives from entries 0 and 2. Without 0x10 the keys stay where they are.
  ASSERT_EQ(DIB_SortColorTable(1, 3, keys, cols, order), 1);
  EXPECT_EQ(std::vector<int>(order, order + 3), (std::vector<int>{1, 0, 2}));
  EXPECT_EQ(keys[0], 5);
  ASSERT_EQ(DIB_SortColorTable(0x11, 3, keys, cols, order), 1);
  EXPECT_EQ(std::vector<int>(keys, keys + 3), (std::vector<int>{9, 5, 5}));
  EXPECT_EQ(std::vector<int>(order, order + 3), (std::vector<int>{1, 0, 2}));
  EXPECT_EQ(cols[0].rgbRed, 2);
  EXPECT_EQ(cols[1].rgbRed, 1);

  int k2[4] = {0, 4, -1, 7};
  RGBQUAD c2[4] = {Quad(0, 0, 0), Quad(4, 0, 0), Quad(1, 0, 0), Quad(7, 0, 0)};
  int o2[4];
  // Mode 2 puts positive keys in ascending order and leaves 0 and -1 at the end. Here order[i] is
  // the new place of old entry i: key 0 moves to place 2 and key 4 to place 0.
  ASSERT_EQ(DIB_SortColorTable(0x12, 4, k2, c2, o2), 1);
  EXPECT_EQ(std::vector<int>(k2, k2 + 4), (std::vector<int>{4, 7, 0, -1}));
  EXPECT_EQ(std::vector<int>(o2, o2 + 4), (std::vector<int>{2, 0, 3, 1}));
  EXPECT_EQ(c2[0].rgbRed, 4);

  // By colour: blue first, then green, then red; descending reverses.
  int k3[4] = {0, 0, 0, 0};
  RGBQUAD c3[4] = {Quad(0, 0, 9), Quad(5, 1, 0), Quad(9, 0, 0), Quad(0, 2, 0)};
  int o3[4];
  // In this mode the order array lists old entries in sorted sequence, unlike the 0x12 call.
  // Entries 2, 1 and 3 have blue 0 and greens 0, 1 and 2; entry 0 has blue 9 and comes last.
  ASSERT_EQ(DIB_SortColorTable(3, 4, k3, c3, o3), 1);
  EXPECT_EQ(std::vector<int>(o3, o3 + 4), (std::vector<int>{2, 1, 3, 0}));
  ASSERT_EQ(DIB_SortColorTable(4, 4, k3, c3, o3), 1);
  EXPECT_EQ(std::vector<int>(o3, o3 + 4), (std::vector<int>{0, 3, 1, 2}));
  // Mode 5 is refused and mode 0 is accepted, while a key sort needs its key array.
  EXPECT_EQ(DIB_SortColorTable(5, 4, k3, c3, o3), 0);
  EXPECT_EQ(DIB_SortColorTable(0, 4, k3, c3, o3), 1);
  EXPECT_EQ(DIB_SortColorTable(1, 4, nullptr, c3, o3), 0);
}

}  // namespace

}  // namespace colorcount_test
