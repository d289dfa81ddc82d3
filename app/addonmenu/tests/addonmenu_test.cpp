// The plug-in menu host over the fixture plug-ins, copied into a plug-in folder as a person
// installs them: "A_three.dll" (3 commands, the first with a picture), "b_two.dll" (2) and
// "a_none.dll" (no PLGMENU_ functions), a folder "d.dll" and a text file.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "addonmenu.h"
#include "child_process.h"
#include "suite_paths.h"
#include "uikit.h"

namespace addonmenu_test {  // one unity batch may hold several test files

namespace {

// A macro defined outside the source gives the folder of the built fixture libraries.
const std::string kFixtures = ADDONMENU_FIXTURES;

// Copies in binary mode, so the library's bytes arrive unchanged.
void Copy(const std::string& from, const std::string& to) {
  std::ifstream in(from, std::ios::binary);
  std::ofstream out(to, std::ios::binary);
  out << in.rdbuf();
}

// Tells whether a library is still loaded by looking for its path in the process's memory map,
// independently of the module functions under test.
bool Mapped(const std::string& linuxPath) {
  std::ifstream maps("/proc/self/maps");
  std::stringstream all;
  all << maps.rdbuf();
  return all.str().find(linuxPath) != std::string::npos;
}

// The item's text, from its owner-draw record when it has one.
std::string ItemText(HMENU menu, int position) {
  MENUITEMINFOA info{};
  info.cbSize = sizeof info;
  info.fMask = MIIM_FTYPE | MIIM_DATA;
  GetMenuItemInfoA(menu, position, TRUE, &info);
  // For an owner-drawn item the text is read from the record its item data points to.
  if (info.fType & MFT_OWNERDRAW) return reinterpret_cast<MenuOwnerDraw*>(info.dwItemData)->text;
  char text[300] = "";
  GetMenuStringA(menu, position, text, sizeof text, MF_BYPOSITION);
  return text;
}

// False also when the item does not exist, as GetMenuItemInfoA then fails.
bool OwnerDrawn(HMENU menu, int position) {
  MENUITEMINFOA info{};
  info.cbSize = sizeof info;
  info.fMask = MIIM_FTYPE;
  return GetMenuItemInfoA(menu, position, TRUE, &info) && (info.fType & MFT_OWNERDRAW);
}

// The calls a fixture plug-in has recorded, or an empty text when it lacks the export. The pointer
// belongs to the library, so a test that compares before and after copies it into a string.
const char* LogOf(HMODULE module) {
  auto log = reinterpret_cast<const char* (*)()>(GetProcAddress(module, "Fixture_Log"));
  return log ? log() : "";
}

// Builds the plug-in folder once for the suite and fills a new host table for each case. Because
// the libraries outlive the table, their logs would carry over between cases; the pointers in
// clear_ empty them.
class PlugInHost : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder_ = pftest::TestDataFolder() + "/PLUG";
    mkdir(folder_.c_str(), 0700);
    // Created ahead of A_three.dll although it comes later in the table, so creation order and
    // table order differ.
    Copy(kFixtures + "/libaddonmenu_plugin2.so", folder_ + "/b_two.dll");  // made first
    Copy(kFixtures + "/libaddonmenu_plugin3.so", folder_ + "/A_three.dll");
    Copy(kFixtures + "/libaddonmenu_plugin0.so", folder_ + "/a_none.dll");
    mkdir((folder_ + "/d.dll").c_str(), 0700);
    std::ofstream(folder_ + "/readme.txt") << "not a plug-in";
  }
  void SetUp() override {
    ASSERT_EQ(PlugInMenu_Initialize(&host_, PLGHOST_ALBUMFRAME, 1400, SuitePath(folder_).c_str(),
                                    PLUGINMENU_FIRSTID),
              1);
    // 3 commands of A_three.dll and 2 of b_two.dll; the library without functions, the folder and
    // the text file add none.
    ASSERT_EQ(host_.count, 5u);
    // Taken now: a case may release the host itself.
    for (UINT i = 0; i < host_.count; ++i)
      if (auto proc = reinterpret_cast<void (*)()>(
              GetProcAddress(host_.entries[i].module, "Fixture_ClearLog")))
        clear_.push_back(proc);
  }
  // The libraries stay mapped after their release: each case starts with empty logs.
  void TearDown() override {
    // Also runs after a case that released the host itself, which the cleared record allows.
    PlugInMenu_Release(&host_);
    for (auto proc : clear_) proc();
  }

  static std::string folder_;
  PlugInMenuHost host_{};
  std::vector<void (*)()> clear_;
};
std::string PlugInHost::folder_;

// Entries 0 to 2 belong to A_three.dll and 3 and 4 to b_two.dll. Ids run on across the libraries
// while proc starts again at 0, so entry 4 has id 10004 and proc 1.
TEST_F(PlugInHost, NumbersTheCommandsInFileSystemOrder) {
  const PlugInMenuEntry* e = host_.entries;
  for (UINT i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(e[i].commandId, 10000 + i);
    EXPECT_EQ(e[i].category, 0);
    EXPECT_EQ(e[i].proc, i < 3 ? static_cast<int>(i) : static_cast<int>(i) - 3);
    EXPECT_EQ(e[i].module, i < 3 ? e[0].module : e[3].module);
    EXPECT_EQ(e[i].imageList != nullptr, i == 0);
  }
  EXPECT_NE(e[0].module, e[3].module);
  char path[MAX_PATH] = "";
  GetModuleFileNameA(e[0].module, path, sizeof path);
  EXPECT_NE(std::string(path).find("A_three.dll"), std::string::npos) << path;
  // One call in the log: the category count is asked once per library, with the host's kind 0 and
  // number 1400.
  EXPECT_STREQ(LogOf(e[0].module), "categories 0 1400 -1 -1;");
  // The library without the functions was unloaded again; the plug-ins stay.
  EXPECT_FALSE(Mapped(folder_ + "/a_none.dll"));
  EXPECT_TRUE(Mapped(folder_ + "/A_three.dll"));
}

// Checks the popup form: table order, letters, the default title and an empty category.
TEST_F(PlugInHost, PopupGetsAcceleratorsAndIsInsertedEvenEmpty) {
  HMENU bar = CreateMenu();
  AppendMenuA(bar, MF_STRING, 1, "ﾌｧｲﾙ(&F)");
  EXPECT_EQ(PlugInMenu_AppendMenu(&host_, 0, bar, 1, PLUGINMENU_POPUP, nullptr, 0), 1);
  ASSERT_EQ(GetMenuItemCount(bar), 2);
  EXPECT_EQ(ItemText(bar, 1), "ﾌﾟﾗｸﾞｲﾝ(&P)");
  HMENU popup = GetSubMenu(bar, 1);
  // "(&A)" goes before the dots. The command without a text takes no letter, and "開く(&O)" keeps
  // its own but counts as the third item, so "xy" gets "(&D)" and not "(&C)".
  const std::vector<std::string> texts = {"明るさ・ｺﾝﾄﾗｽﾄ(&A)...", "ab(&B)", "開く(&O)", "xy(&D)"};
  const UINT ids[] = {10000, 10001, 10003, 10004};  // 10002 has no text
  ASSERT_EQ(GetMenuItemCount(popup), 4);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(ItemText(popup, i), texts[i]);
    EXPECT_EQ(GetMenuItemID(popup, i), ids[i]);
    EXPECT_EQ(OwnerDrawn(popup, i), i == 0);  // the one with a picture
  }
  // No entry has category 1, yet an empty popup is inserted and counts as 1. At position 0 it
  // moves the earlier items along.
  EXPECT_EQ(PlugInMenu_AppendMenu(&host_, 1, bar, 0, PLUGINMENU_POPUP, "空", 0), 1);
  EXPECT_EQ(ItemText(bar, 0), "空");
  EXPECT_EQ(GetMenuItemCount(GetSubMenu(bar, 0)), 0);
  // Comes before DestroyMenu because the owner-draw records are reached through the menu's items.
  kqDeleteMenuOwnerDraw(bar);
  DestroyMenu(bar);
}

// All four go in at position 1, so the last command, "xy", ends up directly after "first". Without
// a popup no letters are added: "ab" stays as it is.
TEST_F(PlugInHost, PlainItemsGoInOneBeforeTheOther) {
  HMENU menu = CreatePopupMenu();
  AppendMenuA(menu, MF_STRING, 1, "first");
  AppendMenuA(menu, MF_STRING, 2, "last");
  EXPECT_EQ(PlugInMenu_AppendMenu(&host_, 0, menu, 1, 0, nullptr, 1), 4);
  const std::vector<std::string> texts = {"first", "xy", "開く(&O)", "ab", "明るさ・ｺﾝﾄﾗｽﾄ...",
                                          "last"};
  ASSERT_EQ(GetMenuItemCount(menu), 6);
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(ItemText(menu, i), texts[i]);
    EXPECT_EQ(OwnerDrawn(menu, i), i > 0 && i < 5);  // ownerDrawAlways
  }
  // Unlike the popup form, an empty category adds nothing here, and the result is the number of
  // items.
  EXPECT_EQ(PlugInMenu_AppendMenu(&host_, 1, menu, 0, 0, nullptr, 0), 0);
  kqDeleteMenuOwnerDraw(menu);
  DestroyMenu(menu);
}

// Entry 3 is the first of b_two.dll, so ids 10003 and 10004 must reach that library as its
// commands 0 and 1.
TEST_F(PlugInHost, CallsGoToTheOwnerOfTheId) {
  HMODULE two = host_.entries[3].module;
  char text[16];
  memset(text, 'x', sizeof text);
  EXPECT_EQ(PlugInMenu_LoadString(&host_, 10004, text, sizeof text), 8);
  EXPECT_STREQ(text, "status 1");
  memset(text, 'x', sizeof text);
  // 9999 lies just below the first id: the result is 0, but all 16 bytes must have been zeroed.
  EXPECT_EQ(PlugInMenu_LoadString(&host_, 9999, text, sizeof text), 0);
  EXPECT_EQ(std::string(text, sizeof text), std::string(sizeof text, '\0'));
  EXPECT_EQ(PlugInMenu_IsEnabled(&host_, nullptr, 10003, 7), 7);
  EXPECT_EQ(PlugInMenu_Execute(&host_, nullptr, 10004 + 0x10000), 101);  // low 16 bits
  // One past the last id, 10004.
  EXPECT_EQ(PlugInMenu_Execute(&host_, nullptr, 10005), 0);
  EXPECT_EQ(PlugInMenu_IsEnabled(&host_, nullptr, 9999, 7), 0);
  // The calls with unknown ids left no trace in the log; only the two that matched an entry
  // reached the plug-in.
  EXPECT_STREQ(LogOf(two), "categories 0 1400 -1 -1;enabled 0 1400 0 0;execute 0 1400 0 1;");
}

TEST_F(PlugInHost, ReleaseDestroysEachListAndReleasesEachLibraryOnce) {
  // The handles are taken first because the release clears the table. They stay usable afterwards,
  // as the libraries remain loaded.
  HMODULE three = host_.entries[0].module, two = host_.entries[3].module;
  const std::string before3 = LogOf(three), before2 = LogOf(two);
  EXPECT_EQ(PlugInMenu_Release(&host_), 1);
  EXPECT_EQ(host_.count, 0u);
  EXPECT_EQ(host_.entries, nullptr);
  // One "destroy" for the single picture list, then one "release" despite three entries; the order
  // is part of the check.
  EXPECT_EQ(LogOf(three), before3 + "destroy;release 0 1400 -1 -1;");
  EXPECT_EQ(LogOf(two), before2 + "release 0 1400 -1 -1;");
  EXPECT_TRUE(Mapped(folder_ + "/A_three.dll"));
  EXPECT_EQ(PlugInMenu_Release(nullptr), 0);
}

// An empty folder is a success with count 0, and the kind is stored all the same.
TEST(PlugInHostEmpty, AFolderWithoutPlugInsGivesAnEmptyTable) {
  const std::string empty = pftest::TestDataFolder() + "/noplug";
  mkdir(empty.c_str(), 0700);
  PlugInMenuHost host{};
  EXPECT_EQ(PlugInMenu_Initialize(&host, PLGHOST_VIEWER, 1000, SuitePath(empty).c_str(), 10000), 1);
  EXPECT_EQ(host.count, 0u);
  EXPECT_EQ(host.kind, PLGHOST_VIEWER);
  HMENU menu = CreatePopupMenu();
  // With an empty table even the popup form returns 0 and leaves the menu untouched.
  EXPECT_EQ(PlugInMenu_AppendMenu(&host, 0, menu, 0, PLUGINMENU_POPUP, nullptr, 0), 0);
  EXPECT_EQ(GetMenuItemCount(menu), 0);
  DestroyMenu(menu);
  EXPECT_EQ(PlugInMenu_Initialize(&host, 0, 0, nullptr, 10000), 0);
  EXPECT_EQ(PlugInMenu_Initialize(nullptr, 0, 0, "C:\\", 10000), 0);
  EXPECT_EQ(PlugInMenu_Release(&host), 1);
}

}  // namespace

}  // namespace addonmenu_test
