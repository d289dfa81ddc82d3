#include "filter_support.h"

namespace conventions_test {  // one unity batch may hold several test files

using filtertest::Image;

namespace {

TEST(Conventions, PaletteIndicesPastTheTableReadBlack) {
  // Entries 2.. hold colours, but biClrUsed says the table has two.
  Image im(3, 1, 8), dst(3, 1, 24);
  for (int i = 0; i < 256; ++i) std::memset(im.entry(i), 200, 3);
  im.header()->biClrUsed = 2;
  std::memset(im.entry(1), 90, 3);
  im.bits()[0] = 1, im.bits()[1] = 7, im.bits()[2] = 255;
  ASSERT_EQ(DIB_RankFilter(0, 9, im.header(), im.bits(), dst.header(), dst.bits()), 1);
  EXPECT_EQ(dst.At(0, 0)[0], 90);
  EXPECT_EQ(dst.At(2, 0)[0], 0);
  ASSERT_EQ(DIB_HistEqualize(0, im.header(), im.bits(), 0, dst.header(), dst.bits()), 1);
  EXPECT_EQ(dst.At(2, 0)[1], 0);
  // A 1-bit picture whose entry 0 is white reads clear bits as white.
  Image mono(9, 1, 1), out(9, 1, 24);
  std::memset(mono.entry(0), 255, 3);
  mono.bits()[0] = 0x7F;
  mono.bits()[1] = 0x80;
  ASSERT_EQ(DIB_RankFilter(0, 1, mono.header(), mono.bits(), out.header(), out.bits()), 1);
  EXPECT_EQ(out.Pixels().substr(0, 9), std::string(6, '\0') + std::string(3, '\0'));
  ASSERT_EQ(DIB_RankFilter(0, 9, mono.header(), mono.bits(), out.header(), out.bits()), 1);
  EXPECT_EQ(out.At(0, 0)[0], 255);
  EXPECT_EQ(out.At(1, 0)[0], 255);
  EXPECT_EQ(out.At(4, 0)[0], 0);
}

TEST(Conventions, LookUpsKeepToAShortTable) {
  // In place on an 8-bit picture whose table has three entries: the mapping changes those
  // three and nothing behind them.
  Image im(4, 1, 8);
  im.header()->biClrUsed = 3;
  for (int i = 0; i < 3; ++i) std::memset(im.entry(i), 50 + 50 * i, 3);
  for (int i = 3; i < 256; ++i) std::memset(im.entry(i), 0xEE, 4);
  im.bits()[0] = 0, im.bits()[1] = 1, im.bits()[2] = 2, im.bits()[3] = 9;
  ASSERT_EQ(DIB_Linear(0, im.header(), im.bits(), nullptr, nullptr, im.header(), nullptr), 1);
  EXPECT_EQ(im.entry(1)[0], 170);  // index 9 reads black: 0 .. 150 -> 0 .. 255
  EXPECT_EQ(im.entry(2)[2], 255);
  for (int i = 3; i < 256; ++i) EXPECT_EQ(im.entry(i)[1], 0xEE) << i;
  MomentRecord mean{40, 3, 100, 100, 100, 0}, dev{40, 3, 40, 40, 40, 0};
  ASSERT_EQ(DIB_GrayNormal(0, im.header(), im.bits(), &mean, &dev, im.header(), nullptr), 1);
  for (int i = 3; i < 256; ++i) EXPECT_EQ(im.entry(i)[1], 0xEE) << i;
}

TEST(Conventions, DestinationPaddingIsNotWritten) {
  Image im = filtertest::Random(1, 3, 24, 1), dst(1, 3, 24);
  std::memset(dst.bits(), 0xAB, dst.block.size() - 40);
  ASSERT_EQ(DIB_MedianFilter(0, im.header(), im.bits(), dst.header(), dst.bits()), 1);
  for (int y = 0; y < 3; ++y) EXPECT_EQ(dst.bits()[y * dst.stride + 3], 0xAB);
}

}  // namespace

}  // namespace conventions_test
