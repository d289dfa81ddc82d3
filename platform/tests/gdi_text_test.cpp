// Fonts and text: the built-in font's fixed metrics, DrawTextA layout (word breaks on
// Shift-JIS text, alignment, ellipses, prefixes) compared with TextOutA of the expected lines,
// and FreeType rendering where a font is installed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "gdi_support.h"
#include "windows.h"

namespace gdi_text_test {  // one unity batch may hold several test files

using pftest::Canvas;

namespace {

class BuiltinFont : public ::testing::Test {
 protected:
  void SetUp() override {
    PfUseBuiltinFont(TRUE);
    font_ = CreateFontA(-16, 0, 0, 0, FW_NORMAL, 0, 0, 0, SHIFTJIS_CHARSET, 0, 0, 0, 0,
                        "ＭＳ Ｐゴシック");
  }
  void TearDown() override {
    DeleteObject(font_);
    PfUseBuiltinFont(FALSE);
  }
  // A canvas with the font selected, black text on white, transparent background.
  std::unique_ptr<Canvas> Make(int w, int h) {
    auto c = std::make_unique<Canvas>(w, h);
    SelectObject(c->dc, font_);
    SetBkMode(c->dc, TRANSPARENT);
    return c;
  }
  HFONT font_ = nullptr;
};

TEST_F(BuiltinFont, MetricsAndExtentsAreFixed) {
  auto c = Make(4, 4);
  TEXTMETRICA tm{};
  ASSERT_TRUE(GetTextMetricsA(c->dc, &tm));
  EXPECT_EQ(tm.tmHeight, 16);
  EXPECT_EQ(tm.tmAscent, 13);
  EXPECT_EQ(tm.tmDescent, 3);
  EXPECT_EQ(tm.tmAveCharWidth, 8);
  EXPECT_EQ(tm.tmMaxCharWidth, 16);
  EXPECT_EQ(tm.tmCharSet, SHIFTJIS_CHARSET);
  struct {
    const char* text;
    int width;
  } cases[] = {{"", 0}, {"ab", 16}, {"あい", 32}, {"aあ", 24}, {"ｱｲｳ", 24}, {"a b", 24}};
  for (auto& k : cases) {
    SIZE sz{};
    ASSERT_TRUE(GetTextExtentPoint32A(c->dc, k.text, int(strlen(k.text)), &sz));
    EXPECT_EQ(sz.cx, k.width) << k.text;
    EXPECT_EQ(sz.cy, 16);
  }
  int fit = 0, dx[6] = {};
  SIZE sz;
  ASSERT_TRUE(GetTextExtentExPointA(c->dc, "aあb", 4, 20, &fit, dx, &sz));
  EXPECT_EQ(fit, 1);  // "aあ" is 24 wide
  EXPECT_EQ(dx[0], 8);
  EXPECT_EQ(dx[1], 24);
  EXPECT_EQ(dx[2], 24);  // both bytes of the double-byte character
  EXPECT_EQ(dx[3], 32);
  char face[LF_FACESIZE];
  EXPECT_GT(GetTextFaceA(c->dc, sizeof face, face), 0);
  EXPECT_STREQ(face, "ＭＳ Ｐゴシック");
  EXPECT_FALSE(PfFontIsScalable(font_));
}

TEST_F(BuiltinFont, TextOutPaintsOnlyInsideItsExtent) {
  auto c = Make(40, 20);
  SetBkMode(c->dc, OPAQUE);
  SetBkColor(c->dc, RGB(0, 255, 0));
  SetTextColor(c->dc, RGB(255, 0, 0));
  TextOutA(c->dc, 3, 2, "aあ", 3);
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 40; ++x) {
      bool in = x >= 3 && x < 27 && y >= 2 && y < 18;
      COLORREF p = c->At(x, y);
      if (!in)
        EXPECT_EQ(p, RGB(255, 255, 255)) << x << "," << y;
      else
        EXPECT_TRUE(p == RGB(0, 255, 0) || p == RGB(255, 0, 0)) << x << "," << y;
    }
  EXPECT_GT(c->Count(RGB(255, 0, 0)), 10);
  // Alignment: right and bottom move the text to the left of and above the point.
  auto d = Make(40, 20), e = Make(40, 20);
  SetTextAlign(d->dc, TA_RIGHT | TA_BOTTOM);
  TextOutA(d->dc, 27, 18, "aあ", 3);
  TextOutA(e->dc, 3, 2, "aあ", 3);
  EXPECT_EQ(d->Snapshot(), e->Snapshot());
}

// Draws each expected line with TextOutA, one line height apart.
void DrawLines(HDC dc, const std::vector<std::string>& lines, int lineHeight, int x0 = 0,
               int y0 = 0) {
  int y = y0;
  for (auto& l : lines) {
    TextOutA(dc, x0, y, l.data(), int(l.size()));
    y += lineHeight;
  }
}

TEST_F(BuiltinFont, WordBreakNeverSplitsADoubleByteCharacter) {
  struct Case {
    const char* text;
    int width;
    std::vector<std::string> lines;
  } cases[] = {
      {"あいうえお", 40, {"あい", "うえ", "お"}},
      {"あいうえお", 24, {"あ", "い", "う", "え", "お"}},  // one and a half characters wide
      {"abあいう", 40, {"abあ", "いう"}},
      {"ab cd", 24, {"ab", "cd"}},
      {"画像ファイル を開く", 50, {"画像フ", "ァイル", "を開く"}},
      {"一行目\r\n二行", 200, {"一行目", "二行"}},
  };
  for (auto& k : cases) {
    auto got = Make(220, 120), want = Make(220, 120);
    RECT r{0, 0, k.width, 120};
    int h = DrawTextA(got->dc, k.text, -1, &r, DT_WORDBREAK | DT_NOPREFIX);
    EXPECT_EQ(h, 16 * int(k.lines.size())) << k.text;
    HRGN clip = CreateRectRgn(0, 0, k.width, 120);
    SelectClipRgn(want->dc, clip);
    DeleteObject(clip);
    DrawLines(want->dc, k.lines, 16);
    EXPECT_EQ(got->Snapshot(), want->Snapshot()) << k.text << " in " << k.width;
    RECT calc{0, 0, k.width, 0};
    DrawTextA(got->dc, k.text, -1, &calc, DT_WORDBREAK | DT_CALCRECT | DT_NOPREFIX);
    EXPECT_EQ(calc.bottom, 16 * int(k.lines.size())) << k.text;
  }
}

TEST_F(BuiltinFont, SingleLineAlignment) {
  auto got = Make(40, 30), want = Make(40, 30);
  RECT r{0, 0, 40, 30};
  EXPECT_EQ(DrawTextA(got->dc, "ab", 2, &r, DT_SINGLELINE | DT_CENTER | DT_VCENTER), 7 + 16);
  TextOutA(want->dc, 12, 7, "ab", 2);
  EXPECT_EQ(got->Snapshot(), want->Snapshot());
  auto right = Make(40, 30), rwant = Make(40, 30);
  DrawTextA(right->dc, "ab", 2, &r, DT_SINGLELINE | DT_RIGHT | DT_BOTTOM);
  TextOutA(rwant->dc, 24, 14, "ab", 2);
  EXPECT_EQ(right->Snapshot(), rwant->Snapshot());
  RECT calc{5, 5, 6, 6};
  EXPECT_EQ(DrawTextA(got->dc, "aあ", -1, &calc, DT_SINGLELINE | DT_CALCRECT), 16);
  EXPECT_EQ(calc.right, 5 + 24);
  EXPECT_EQ(calc.bottom, 5 + 16);
}

TEST_F(BuiltinFont, EndEllipsisAndPrefixes) {
  auto got = Make(60, 20), want = Make(60, 20);
  RECT r{0, 0, 40, 20};
  DrawTextA(got->dc, "abcdefgh", -1, &r, DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOPREFIX);
  TextOutA(want->dc, 0, 0, "ab...", 5);
  EXPECT_EQ(got->Snapshot(), want->Snapshot());
  // "&F" underlines F; "&&" is one ampersand; DT_NOPREFIX keeps them as they are.
  RECT calc{0, 0, 100, 0};
  DrawTextA(got->dc, "&File", -1, &calc, DT_SINGLELINE | DT_CALCRECT);
  EXPECT_EQ(calc.right, 32);
  calc = RECT{0, 0, 100, 0};
  DrawTextA(got->dc, "&File", -1, &calc, DT_SINGLELINE | DT_CALCRECT | DT_NOPREFIX);
  EXPECT_EQ(calc.right, 40);
  calc = RECT{0, 0, 100, 0};
  DrawTextA(got->dc, "a&&b", -1, &calc, DT_SINGLELINE | DT_CALCRECT);
  EXPECT_EQ(calc.right, 24);
  auto p = Make(60, 20), q = Make(60, 20);
  RECT big{0, 0, 60, 20};
  DrawTextA(p->dc, "&File", -1, &big, DT_SINGLELINE);
  TextOutA(q->dc, 0, 0, "File", 4);
  int extra = 0;
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 60; ++x)
      if (p->At(x, y) != q->At(x, y)) {
        ++extra;
        EXPECT_EQ(y, 14);  // one row under the baseline
        EXPECT_LT(x, 8);   // under the F only
      }
  EXPECT_GT(extra, 0);
}

TEST(FreeTypeFont, JapaneseFaceRendersWhenInstalled) {
  PfUseBuiltinFont(FALSE);
  HFONT f = CreateFontA(-16, 0, 0, 0, FW_NORMAL, 0, 0, 0, SHIFTJIS_CHARSET, 0, 0, 0, 0,
                        "ＭＳ Ｐゴシック");
  if (!PfFontIsScalable(f)) {
    DeleteObject(f);
    GTEST_SKIP() << "no scalable font installed";
  }
  Canvas c(200, 100);
  SelectObject(c.dc, f);
  SetBkMode(c.dc, TRANSPARENT);
  TEXTMETRICA tm{};
  ASSERT_TRUE(GetTextMetricsA(c.dc, &tm));
  EXPECT_GE(tm.tmHeight, 16);
  SIZE a{}, b{};
  GetTextExtentPoint32A(c.dc, "a", 1, &a);
  GetTextExtentPoint32A(c.dc, "あ", 2, &b);
  EXPECT_GT(a.cx, 0);
  EXPECT_GE(b.cx, a.cx);
  TextOutA(c.dc, 0, 0, "画像", 4);
  EXPECT_GT(c.Count(RGB(0, 0, 0)), 20);
  // Word breaks on a proportional font: the greedy layout of whole characters.
  const char* text = "アルバムの画像を表示します";
  int limit = 3 * b.cx + b.cx / 2;
  std::vector<std::string> lines(1);
  int w = 0;
  for (size_t i = 0; i < strlen(text); i += 2) {
    SIZE s{};
    GetTextExtentPoint32A(c.dc, text + i, 2, &s);
    if (w + s.cx > limit && !lines.back().empty()) {
      lines.emplace_back();
      w = 0;
    }
    lines.back().append(text + i, 2);
    w += s.cx;
  }
  Canvas got(200, 100), want(200, 100);
  for (Canvas* k : {&got, &want}) {
    SelectObject(k->dc, f);
    SetBkMode(k->dc, TRANSPARENT);
  }
  RECT r{0, 0, limit, 100};
  DrawTextA(got.dc, text, -1, &r, DT_WORDBREAK);
  IntersectClipRect(want.dc, 0, 0, limit, 100);
  DrawLines(want.dc, lines, tm.tmHeight);
  EXPECT_EQ(got.Snapshot(), want.Snapshot());
  // With the IPA fonts installed, "ＭＳ ゴシック" is the fixed-pitch face and "ＭＳ Ｐゴシック" the
  // proportional one.
  if (std::system("fc-list 2>/dev/null | grep -q 'IPAGothic' && fc-list 2>/dev/null | grep -q "
                  "'IPAPGothic'") == 0) {
    HFONT fixed = CreateFontA(-16, 0, 0, 0, FW_NORMAL, 0, 0, 0, SHIFTJIS_CHARSET, 0, 0, 0, 0,
                              "ＭＳ ゴシック");
    SIZE i1{}, w1{}, i2{}, w2{};
    SelectObject(c.dc, fixed);
    GetTextExtentPoint32A(c.dc, "i", 1, &i1);
    GetTextExtentPoint32A(c.dc, "W", 1, &w1);
    SelectObject(c.dc, f);
    GetTextExtentPoint32A(c.dc, "i", 1, &i2);
    GetTextExtentPoint32A(c.dc, "W", 1, &w2);
    EXPECT_EQ(i1.cx, w1.cx);
    EXPECT_LT(i2.cx, w2.cx);
    SelectObject(c.dc, GetStockObject(SYSTEM_FONT));
    DeleteObject(fixed);
  }
  SelectObject(c.dc, GetStockObject(SYSTEM_FONT));
  SelectObject(got.dc, GetStockObject(SYSTEM_FONT));
  SelectObject(want.dc, GetStockObject(SYSTEM_FONT));
  DeleteObject(f);
}

}  // namespace

// Every printable character's ink starts at or right of its pen, so that no glyph covers the
// one before it (a '.' before a capital J stays visible in "IMG_0009.JPG").
TEST(FreeTypeFont, NoGlyphReachesLeftOfItsPen) {
  PfUseBuiltinFont(FALSE);
  for (int height : {-12, -16}) {
    HFONT f = CreateFontA(height, 0, 0, 0, FW_NORMAL, 0, 0, 0, SHIFTJIS_CHARSET, 0, 0, 0, 0,
                          "ＭＳ Ｐゴシック");
    if (!PfFontIsScalable(f)) {
      DeleteObject(f);
      GTEST_SKIP() << "no scalable font installed";
    }
    Canvas c(60, 40);
    SelectObject(c.dc, f);
    SetBkMode(c.dc, TRANSPARENT);
    for (char ch = '!'; ch <= '~'; ++ch) {
      c.Fill(RGB(255, 255, 255));
      TextOutA(c.dc, 20, 4, &ch, 1);
      for (int y = 0; y < c.h; ++y)
        for (int x = 0; x < c.w; ++x)
          if ((c.bits[y * c.w + x] & 0xFFFFFF) != 0xFFFFFF) {
            EXPECT_GE(x, 20) << "'" << ch << "' at height " << height;
          }
    }
    // The dot of a camera file's name is still there before the J.
    c.Fill(RGB(255, 255, 255));
    TextOutA(c.dc, 2, 4, "9.JPG", 5);
    auto withDot = c.Snapshot();
    c.Fill(RGB(255, 255, 255));
    TextOutA(c.dc, 2, 4, "9", 1);
    SIZE nine{}, dot{};
    GetTextExtentPoint32A(c.dc, "9", 1, &nine);
    GetTextExtentPoint32A(c.dc, ".", 1, &dot);
    TextOutA(c.dc, 2 + nine.cx + dot.cx, 4, "JPG", 3);
    EXPECT_NE(withDot, c.Snapshot()) << "height " << height;
    DeleteObject(f);
  }
}

}  // namespace gdi_text_test
