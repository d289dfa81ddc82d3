// The effect table against a stub library that records its calls, and the picture handling.
#include <gtest/gtest.h>

#include <cmath>

#include "pixops_internal.h"
#include "pixops_support.h"

namespace effect_test {  // one unity batch may hold several test files

using pixopstest::Pic;

namespace {

// Checks which library entry and arguments DIB_EffectFilter chooses for a code, and what becomes
// of the caller's picture. The fixture points the three library slots at a stub, whose two
// exported functions report the last call and set the result that effects return. A test runs an
// effect on a picture and then reads the record back. The last test uses no fixture and runs the
// real libraries.
typedef void (*LastProc)(char*, int*, int*, double*, int*);
typedef void (*SetResultProc)(int);

// The library names outlast a single test, so TearDown must put the real ones back;
// RealLibrariesAnswer runs without this fixture and relies on that.
class EffectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int slot = 0; slot < 3; ++slot) pixops::PixopsSetEffectLibrary(slot, "pixops_effectstub");
    // Loading by the same name yields the module that the library under test uses, so both sides
    // see the same record.
    HMODULE stub = LoadLibraryA("pixops_effectstub");
    // A fatal failure in SetUp makes GoogleTest skip the test body, so the null function pointers
    // are not called there.
    ASSERT_NE(stub, nullptr);
    last_ = reinterpret_cast<LastProc>(GetProcAddress(stub, "EffectStub_Last"));
    setResult_ = reinterpret_cast<SetResultProc>(GetProcAddress(stub, "EffectStub_SetResult"));
    // The canvas test sets the result to 0 partway, and the stub is not unloaded here, so each
    // test starts by setting success again.
    setResult_(1);
  }
  void TearDown() override {
    for (int slot = 0; slot < 3; ++slot) pixops::PixopsSetEffectLibrary(slot, nullptr);
  }
  LastProc last_ = nullptr;
  SetResultProc setResult_ = nullptr;
};

TEST_F(EffectTest, TableOfCodes) {
  struct Row {
    int code;
    const char* entry;  // "" when nothing is called
    int type;
    bool newPicture;
  };
  std::vector<Row> rows = {{12, "DIB_Emboss", 0, true},
                           {13, "DIB_Emboss", 3, true},
                           {14, "DIB_Emboss", 4, true},
                           {15, "DIB_Emboss", 5, true},
                           {20, "DIB_ArtColor", 0, false},
                           {21, "DIB_ArtColor", 1, false},
                           {22, "DIB_ArtColor", 2, false},
                           {25, "DIB_Canvas", 0, true},
                           {26, "DIB_Canvas", 0, true},
                           {0, "", -1, false},
                           {11, "", -1, false},
                           {27, "", -1, false}};
  // Codes 1 to 10 share one entry and differ only in the type, which is the code less one: code 10
  // expects type 9.
  for (int code = 1; code <= 10; ++code) rows.push_back({code, "DIB_MonoTone", code - 1, false});
  // Gaps between the effect groups must call nothing. These rows follow rows that did make a call,
  // so an empty entry is seen only if the record does not linger.
  for (int code : {16, 17, 18, 19, 23, 24}) rows.push_back({code, "", -1, false});
  for (const Row& r : rows) {
    SCOPED_TRACE(r.code);
    // Starting at 24 bits matters: a conversion to true colour would change the header pointer too
    // and spoil the check on newPicture.
    Pic p(8, 4, 24);
    // Kept for comparing addresses only; the picture may have been freed by the time it is used.
    BITMAPINFOHEADER* before = p.h;
    EXPECT_EQ(DIB_EffectFilter(r.code, &p.h, &p.b), r.entry[0] ? 1 : 0);
    char entry[32];
    int type, strength, same;
    double scale;
    last_(entry, &type, &strength, &scale, &same);
    EXPECT_STREQ(entry, r.entry);
    EXPECT_EQ(type, r.type);
    EXPECT_EQ(p.h != before, r.newPicture);
    if (r.newPicture) {
      EXPECT_EQ(p.b[0], 0x5A);
    }
    // Both canvas codes reach the same entry with the same type, so the strength is what tells
    // them apart.
    if (r.code == 25 || r.code == 26) {
      EXPECT_EQ(strength, r.code == 25 ? 2 : 10);
      EXPECT_EQ(same, 1);
    }
  }
}

TEST_F(EffectTest, CanvasScaleAndPictureHandling) {
  char entry[32];
  int type, strength, same;
  double scale;
  {
    Pic p(200, 200, 24);
    ASSERT_EQ(DIB_EffectFilter(EFFECT_CANVAS_FINE, &p.h, &p.b), 1);
    last_(entry, &type, &strength, &scale, &same);
    EXPECT_EQ(scale, 0.0);
  }
  {
    Pic p(1024, 768, 24);
    ASSERT_EQ(DIB_EffectFilter(EFFECT_CANVAS_COARSE, &p.h, &p.b), 1);
    last_(entry, &type, &strength, &scale, &same);
    EXPECT_DOUBLE_EQ(scale, 0.1 * std::sqrt(12.0));
  }
  // A failing effect: result 0, the new picture discarded, the caller's 24-bit one kept.
  setResult_(0);
  // Starting at 8 bits shows that the conversion to 24 bits survives a failing effect. The colour
  // is read through the palette first, so that it can be compared with the converted pixel.
  Pic p(8, 4, 8);
  pixopstest::Randomise(p, 1);
  const uint32_t colour = p.Colour(2, 3);
  EXPECT_EQ(DIB_EffectFilter(EFFECT_EMBOSS, &p.h, &p.b), 0);
  EXPECT_EQ(p.Depth(), 24);
  EXPECT_EQ(p.Colour(2, 3), colour);
  EXPECT_EQ(DIB_EffectFilter(EFFECT_SEPIA, &p.h, &p.b), 0);
  // Through the application core (above this library, loaded as a sibling): the leading value
  // is ignored.
  setResult_(1);
  using FilterProc = int (*)(int, int, BITMAPINFOHEADER**, BYTE**);
  const auto filter = reinterpret_cast<FilterProc>(PfFindSiblingProc("appcore", "kqImage_Filter"));
  ASSERT_NE(filter, nullptr);
  EXPECT_EQ(filter(1234, EFFECT_NEGATIVE, &p.h, &p.b), 1);
  last_(entry, &type, &strength, &scale, &same);
  EXPECT_STREQ(entry, "DIB_ArtColor");
  EXPECT_EQ(type, 1);
}

TEST_F(EffectTest, MissingLibraryAndNonTrueColourPictures) {
  // Slot 2 serves the canvas effects. The result is 0, yet the picture is already 24-bit, so the
  // conversion does not depend on the library being found.
  pixops::PixopsSetEffectLibrary(2, "pixops_no_such_library");
  Pic p(8, 4, 4);
  pixopstest::Randomise(p, 2);
  EXPECT_EQ(DIB_EffectFilter(EFFECT_CANVAS_FINE, &p.h, &p.b), 0);
  EXPECT_EQ(p.Depth(), 24);
  Pic q(8, 4, 8);
  // Even a code without an effect converts the picture before 0 is returned.
  EXPECT_EQ(DIB_EffectFilter(11, &q.h, &q.b), 0);
  EXPECT_EQ(q.Depth(), 24);
  BITMAPINFOHEADER* none = nullptr;
  EXPECT_EQ(DIB_EffectFilter(1, &none, &q.b), 0);
  EXPECT_EQ(DIB_EffectFilter(1, nullptr, nullptr), 0);
}

TEST(EffectLibraries, RealLibrariesAnswer) {
  // The real tone, filter and effect libraries under their own names.
  for (int code : {EFFECT_SEPIA, EFFECT_NEGATIVE, EFFECT_EMBOSS_GOLD, EFFECT_CANVAS_FINE}) {
    Pic p(32, 24, 24);
    pixopstest::Randomise(p, code);
    EXPECT_EQ(DIB_EffectFilter(code, &p.h, &p.b), 1) << code;
  }
}

}  // namespace

}  // namespace effect_test
