// The three design sets: ALBRES_IsEnable's names and screen rules, and every picture id and
// layout string the panel reads.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "shelfskin.h"

namespace shelfskins_test {  // one unity batch may hold several test files

namespace {

// Holds one design set loaded for a scope. A failed load leaves module null, so each test asserts
// it before use; function and resource pointers taken from the module are good only while this
// object lives.
struct Library {
  explicit Library(const char* name) : module(LoadLibraryA(name)) {}
  ~Library() {
    if (module) FreeLibrary(module);
  }
  HMODULE module;
};

// Two sets load by their bare names through the library search. The third is given a full path in
// the PLUG folder beside the platform module: with that module in C:\X, the result is
// C:\X\PLUG\shelfskinalt.dll.
std::string ModuleName(const char* set) {
  if (std::strcmp(set, "shelfskinalt") != 0) return set;
  char self[MAX_PATH];
  // GetModuleHandleA finds only a module already in the process and loads nothing.
  GetModuleFileNameA(GetModuleHandleA("platform"), self, sizeof self);
  *std::strrchr(self, '\\') = 0;
  return std::string(self) + "\\PLUG\\shelfskinalt.dll";
}

TEST(ShelfSkins, IsEnableAnswersTheNameAndTheScreenRule) {
  struct Case {
    const char* set;
    const char* name;
    // The last size is tall enough but narrower than 1024, so it shows that both limits must hold
    // for a large set and that missing one is enough for the small set.
    bool vga, xga, portrait;  // 640 x 480, 1024 x 768, 800 x 1024
  } cases[] = {{"shelfskinlarge", "メイド", false, true, false},
               {"shelfskinsmall", "メイド", true, false, true},
               {"shelfskinalt", "フェアリー", false, true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.set);
    Library library(ModuleName(c.set).c_str());
    ASSERT_NE(library.module, nullptr);
    auto enable =
        reinterpret_cast<ALBRES_ISENABLE_PROC>(GetProcAddress(library.module, "ALBRES_IsEnable"));
    ASSERT_NE(enable, nullptr);
    char name[ALBRES_NAME_SIZE];
    // With no zero in the buffer beforehand, the string comparison passes only if the library
    // copies the terminator too.
    std::memset(name, 'x', sizeof name);
    EXPECT_EQ(!!enable(640, 480, name), c.vga);
    EXPECT_STREQ(name, c.name);
    // The count proves Shift-JIS, at two bytes a character: five characters and the zero make 11,
    // three make 7. In UTF-8 they would take 16 and 10.
    EXPECT_EQ(std::strlen(name) + 1, std::strcmp(c.set, "shelfskinalt") == 0 ? 11u : 7u);
    EXPECT_EQ(!!enable(1024, 768, name), c.xga);
    EXPECT_EQ(!!enable(800, 1024, name), c.portrait);
  }
}

TEST(ShelfSkins, EverySetHoldsEveryPictureAndItsDesignSize) {
  const int pictures[] = {
      0x1010, 0x1000, 0x1020, 0x1210, 0x1200, 0x1220, 16,    1,     2,     3,     4,     5,
      0x405,  6,      0x406,  7,      0x407,  8,      0x408, 41,    42,    0x101, 0x102, 0x103,
      0x104,  0x105,  0x505,  0x106,  0x506,  0x107,  0x507, 0x108, 0x508, 0x129, 0x12A, 0x810,
      0x801,  0x802,  0x803,  0x804,  0x805,  0x806,  0x807, 0x808, 0x829, 0x82A};
  struct Case {
    const char* set;
    const char* size;
  } cases[] = {{"shelfskinlarge", "0,0,800,370"},
               {"shelfskinsmall", "0,0,512,237"},
               {"shelfskinalt", "0,0,800,395"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.set);
    Library library(ModuleName(c.set).c_str());
    ASSERT_NE(library.module, nullptr);
    for (int id : pictures) {
      HRSRC resource = FindResourceA(library.module, MAKEINTRESOURCEA(id), RT_RCDATA);
      ASSERT_NE(resource, nullptr) << std::hex << id;
      const char* bytes =
          static_cast<const char*>(LockResource(LoadResource(library.module, resource)));
      // Resource data has no closing zero, so exactly six bytes are taken.
      EXPECT_EQ(std::string(bytes, 6), "GIF89a") << std::hex << id;
    }
    for (const char* name : {"OVERVIEWDESIGN", "SAMPLEIMAGE", "SPLASHIMAGE"})
      EXPECT_NE(FindResourceA(library.module, name, RT_RCDATA), nullptr) << name;
    HRSRC design = FindResourceA(library.module, "OVERVIEWDESIGN", RT_RCDATA);
    EXPECT_EQ(std::string(
                  static_cast<const char*>(LockResource(LoadResource(library.module, design))), 6),
              "ALBHDR");
    char text[64];
    // String 16 and picture 16 share a number without clashing, since resources are looked up by
    // type as well.
    ASSERT_GT(LoadStringA(library.module, 16, text, sizeof text), 0);
    EXPECT_STREQ(text, c.size);
  }
  Library large("shelfskinlarge");
  char text[64];
  const struct {
    UINT id;
    const char* text;
  } rows[] = {{1, "160,40,592,88"},
              {0x4029, "684,20,780,48"},
              {0x101, "160,40"},
              {0x801, "38,26"},
              {0x1001, "492,-24"}};
  for (const auto& row : rows) {
    LoadStringA(large.module, row.id, text, sizeof text);
    EXPECT_STREQ(text, row.text) << std::hex << row.id;
  }
}

}  // namespace

}  // namespace shelfskins_test
