// Find and the name index: a differential run of random item changes whose look-ups are
// compared with a linear scan, the key order, and a table of find conditions.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "find.h"
#include "items.h"
#include "uikit.h"
#include "paint_fixture.h"

namespace find_test {  // one unity batch may hold several test files

namespace {

using ovpainttest::Control;

// Items are set through the item messages; the pictures are left to the builder.
OverviewItemInfo PathInfo(const std::string& path) {
  // The result points into the caller's string, so that string must outlive every use of the info;
  // a temporary passed in here would leave a dangling path.
  OverviewItemInfo info{};
  info.size = OVERVIEWITEMINFO_SIZE;
  info.mask = ITEMMASK_PATH | ITEMMASK_DEFERRED;
  info.path = const_cast<LPSTR>(path.c_str());
  return info;
}

// Position -1 appends, which the tests rely on when they expect items in insertion order. A failed
// assertion leaves only this helper, and the calling test runs on.
void Insert(const Control& control, int position, const std::string& path) {
  OverviewItemInfo info = PathInfo(path);
  ASSERT_NE(control.Send(OVM_INSERTITEM, static_cast<WPARAM>(position), &info), 0);
}

// Rebuilds an item's key from its path without using the index. pathLength counts the closing
// zero, hence the minus one. The folder keeps its trailing backslash: "C:\a\x.jpg" has nameOffset
// 5 and splits into "C:\a\" and "x.jpg". The text starting with byte 1 marks an item that has no
// such key.
std::string Key(const OverviewItem* item, int key) {
  if (!item || !item->path) return "\x01missing";
  std::string path(item->path, item->pathLength - 1);
  if (key == LOOKUPKEY_FOLDER)
    return item->nameOffset ? path.substr(0, item->nameOffset) : "\x01missing";
  if (key == LOOKUPKEY_FILENAME) return path.substr(item->nameOffset);
  return path;
}

// The first message searches and returns the number of hits, the second copies the hits of that
// search, so their order matters. The buffer has at least one element even for no hits. Sorting
// makes the result comparable with Scan, which collects positions in ascending order.
std::vector<int> Lookup(const Control& control, const std::string& text) {
  const int n = static_cast<int>(
      control.Send(OVM_LOOKUPNAME, static_cast<WPARAM>(text.size()), text.c_str()));
  std::vector<int> found(static_cast<size_t>(std::max(n, 1)));
  const int copied =
      static_cast<int>(control.Send(OVM_GETLOOKUPRESULT, static_cast<WPARAM>(n), found.data()));
  found.resize(static_cast<size_t>(copied));
  std::sort(found.begin(), found.end());
  return found;
}

// The reference answer for Lookup. It ignores letter case, so it is comparable only with an index
// built in that mode.
std::vector<int> Scan(const OverviewControl* c, int key, const std::string& text) {
  std::vector<int> found;
  for (int i = 0; i < c->itemCount; ++i) {
    const std::string k = Key(c->items[i], key);
    if (k != "\x01missing" && CompareKeys(k, text, true) == 0) found.push_back(i);
  }
  return found;
}

TEST(NameIndex, KeyOrderFoldsAsciiOnlyAndKeepsTrailBytes) {
  EXPECT_EQ(CompareKeys("abc", "ABC", true), 0);
  EXPECT_LT(CompareKeys("ABC", "abc", false), 0);
  EXPECT_LT(CompareKeys("ab", "abc", true), 0);
  // Folded to upper case: '_' (0x5F) sorts after 'a' as after 'A', as `sort -f` has it.
  EXPECT_GT(CompareKeys("_", "a", true), 0);
  // 0x83 0x61 and 0x83 0x41 are two different Shift-JIS characters: the trail byte stays.
  EXPECT_NE(CompareKeys("\x83\x61", "\x83\x41", true), 0);
  // Folding resumes after a double-byte character: the z behind the pair still equals Z.
  EXPECT_EQ(CompareKeys("\x83\x41z", "\x83\x41Z", true), 0);
}

// Random inserts, deletes of runs, renames and moves with the index built; after each step
// every key's look-up equals a linear scan, and each item's lookupPos names its own entry.
TEST(NameIndex, StaysEqualToALinearScanThroughItemChanges) {
  // The small pools force duplicate keys, and "x.jpg" and "X.JPG" fall together once case is
  // ignored. "C:\a\" and "C:\a.x\" share a prefix but must stay different folders.
  const char* folders[] = {"C:\\a\\", "C:\\A\\b\\", "C:\\a.x\\", "D:\\pics\\"};
  const char* names[] = {"x.jpg", "X.JPG", "y.png", "b", "zz.bmp"};
  // The fixed seed makes a failing step repeatable.
  std::mt19937 random(7);
  auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  auto path = [&] { return std::string(folders[pick(4)]) + names[pick(5)]; };
  for (int key = LOOKUPKEY_FOLDER; key <= LOOKUPKEY_PATH; ++key) {
    SCOPED_TRACE(key);
    Control control;
    control.Send(OVM_SETERRORMODE, 1);
    for (int i = 0; i < 12; ++i) Insert(control, -1, path());
    // The low word selects the key, the high word 1 ignores letter case, as Scan does.
    ASSERT_EQ(control.Send(OVM_BUILDLOOKUP, MAKELONG(key, 1), 0), 1);
    const OverviewControl* c = control.record();
    for (int step = 0; step < 150; ++step) {
      const int count = c->itemCount;
      switch (pick(4)) {
        case 0:
          // pick(count + 1) runs from 0 to count, so inserting behind the last item is covered
          // too.
          Insert(control, count ? pick(count + 1) : 0, path());
          break;
        case 1:
          if (count > 2) control.Send(OVM_DELETEITEMS, pick(count), 1 + pick(3));
          break;
        case 2:
          // pick(0) would take a remainder by zero, so an empty list skips the step.
          if (count) {
            // The new path needs a name of its own because info points into it until the message
            // has returned.
            const std::string renamed = path();
            OverviewItemInfo info = PathInfo(renamed);
            control.Send(OVM_UPDATEITEM, pick(count), &info);
          }
          break;
        default:
          // Both picks can be the same position, so moving an item onto itself is tried as well.
          if (count > 1) control.Send(OVM_MOVEITEM, pick(count), pick(count));
      }
      // The changes above must update the index in place; dropping it would leave nothing to
      // compare.
      ASSERT_NE(c->find.lookup, nullptr);
      for (const char* f : folders)
        for (const char* n : names) {
          const std::string whole = std::string(f) + n;
          // Every possible key is looked up, also those that no item holds at the moment, so an
          // entry left behind by a delete or a rename shows up as a surplus hit.
          const std::string text = key == LOOKUPKEY_FOLDER     ? std::string(f)
                                   : key == LOOKUPKEY_FILENAME ? std::string(n)
                                                               : whole;
          ASSERT_EQ(Lookup(control, text), Scan(c, key, text)) << "step " << step << " " << text;
        }
      for (int i = 0; i < c->itemCount; ++i) {
        // An item without an entry has -1 here, as the check after the reset shows.
        const int pos = c->items[i]->lookupPos;
        ASSERT_GE(pos, 0);
        ASSERT_EQ(Lookup(control, Key(c->items[i], key)).size(),
                  Scan(c, key, Key(c->items[i], key)).size());
      }
    }
    // A look-up of an absent text finds nothing; resetting drops every entry.
    EXPECT_EQ(control.Send(OVM_LOOKUPNAME, 3, "q:\\"), 0);
    EXPECT_EQ(control.Send(OVM_RESETLOOKUP), 1);
    for (int i = 0; i < c->itemCount; ++i) EXPECT_EQ(c->items[i]->lookupPos, -1);
  }
}

TEST(NameIndex, FolderLookupFindsTheFolderAndCaseModeCounts) {
  Control control;
  control.Send(OVM_SETERRORMODE, 1);
  for (const char* p : {"C:\\f\\1.jpg", "C:\\g\\2.jpg", "C:\\f\\3.jpg", "C:\\F\\4.jpg"})
    Insert(control, -1, p);
  ASSERT_EQ(control.Send(OVM_BUILDLOOKUP, MAKELONG(LOOKUPKEY_FOLDER, 1), 0), 1);
  EXPECT_EQ(Lookup(control, "C:\\f\\"), (std::vector<int>{0, 2, 3}));
  // Building again replaces the index without a reset between. With case counting, "C:\F\" at
  // position 3 drops out.
  ASSERT_EQ(control.Send(OVM_BUILDLOOKUP, MAKELONG(LOOKUPKEY_FOLDER, 0), 0), 1);
  EXPECT_EQ(Lookup(control, "C:\\f\\"), (std::vector<int>{0, 2}));
  // Key 4 and case mode 2 are refused. After the refusals the earlier index is gone as well, which
  // the last look-up shows by missing a folder it found before.
  EXPECT_EQ(control.Send(OVM_BUILDLOOKUP, MAKELONG(4, 0), 0), 0);
  EXPECT_EQ(control.Send(OVM_BUILDLOOKUP, MAKELONG(1, 2), 0), 0);
  EXPECT_EQ(control.Send(OVM_LOOKUPNAME, 5, "C:\\f\\"), 0);  // no index now
}

// ---- Find ------------------------------------------------------------------------------------

struct ItemFields {
  const char* path;
  const char* title;
  int year, month, day;
  const char* keywords[5];
  const char* link;
  int imageIndex;
};

// The rows are picked to tell the rules apart: days 10 and 20 of one month lie on both sides of
// 15, one title holds a real star, one item has no title, and "sea" stands in the fifth keyword
// slot of two items.
const ItemFields kItems[] = {
    {"C:\\p\\A.JPG",
     "Concatenate",
     2001,
     3,
     10,
     {"sun", nullptr, nullptr, nullptr, "sea"},
     nullptr,
     0},
    {"C:\\p\\B.jpg", "B.jpg", 2001, 3, 20, {"rain"}, "C:\\l\\x.txt", 0},
    {"C:\\q\\c.png", "a*b", 2000, 12, 31, {}, nullptr, 0},
    {"C:\\q\\d.bmp", nullptr, 1999, 5, 5, {nullptr, nullptr, nullptr, nullptr, "sea"}, nullptr, 2},
};

// Paths go in by message, the other fields straight into the item records. The control must be
// empty beforehand, since row i of the table is taken to be item i.
void Fill(const Control& control) {
  control.Send(OVM_SETERRORMODE, 1);
  for (const ItemFields& f : kItems) Insert(control, -1, f.path);
  OverviewControl* c = control.record();
  for (int i = 0; i < 4; ++i) {
    OverviewItem* item = c->items[i];
    const ItemFields& f = kItems[i];
    if (f.title) SetItemText(&item->title, &item->titleLength, f.title, strlen(f.title));
    // The keyword lengths share this scratch variable and are dropped; title and link keep theirs
    // in the item.
    DWORD length = 0;
    for (int k = 0; k < 5; ++k)
      if (f.keywords[k])
        SetItemText(&item->keywords[k], &length, f.keywords[k], strlen(f.keywords[k]));
    if (f.link) SetItemText(&item->linkPath, &item->linkLength, f.link, strlen(f.link));
    item->shotYear = static_cast<WORD>(f.year);
    item->shotMonth = static_cast<BYTE>(f.month);
    item->shotDay = static_cast<BYTE>(f.day);
    item->imageIndex = static_cast<WORD>(f.imageIndex);
  }
}

// The condition comes by value, so filling in the size leaves the caller's copy alone and the
// tables can omit it. Asking for zero items returns the count, which must agree with what the
// search returned. Four places are enough for the four items of Fill.
std::vector<int> FindAll(const Control& control, FindCondition condition) {
  condition.size = FINDCONDITION_SIZE;
  const int n = static_cast<int>(control.Send(OVM_FINDALL, 0, &condition));
  EXPECT_EQ(control.Send(OVM_GETFOUNDITEMS, 0, 0), n);
  std::vector<int> found(4);
  found.resize(static_cast<size_t>(control.Send(OVM_GETFOUNDITEMS, 4, found.data())));
  return found;
}

TEST(Find, ConditionsMatchByTheirRules) {
  Control control;
  Fill(control);
  struct Case {
    const char* what;
    FindCondition condition;
    std::vector<int> expected;
  };
  auto cond = [](auto&& set) {
    FindCondition f{};
    set(f);
    return f;
  };
  // The key fields are non-const pointers, so the texts are writable arrays that live as long as
  // the table of cases.
  char star[] = "*.JPG", cat[] = "cat", any[] = "a?", litStar[] = "a\\*", litAny[] = "a\\?",
       folder[] = "c:\\\\q", sun[] = "sun", sea[] = "sea", rain[] = "rain", link[] = "x.txt";
  // With year 2000, no month and day 15, the day is tested by itself: 2001/3/10 fails although it
  // is later than 2000, while 2001/3/20 and 2000/12/31 pass. With the month given, the bound is a
  // whole date. "a?" matches inside a text, as the "at" in "Concatenate" and the "a*" in "a*b". By
  // number, "rain" is sought in slot 5 but stands in slot 1, so nothing is found.
  const Case cases[] = {
      {"file names without case", cond([&](auto& f) { f.fileNameKey = star; }), {0, 1}},
      {"title without case", cond([&](auto& f) { f.titleKey = star; }), {1}},
      {"title with case", cond([&](auto& f) { f.titleKey = star, f.flags = FINDFLAG_CASE; }), {}},
      {"inside the text", cond([&](auto& f) { f.titleKey = cat; }), {0}},
      {"? is any one", cond([&](auto& f) { f.titleKey = any; }), {0, 2}},
      {"\\* is a star", cond([&](auto& f) { f.titleKey = litStar; }), {2}},
      {"\\? is a question mark", cond([&](auto& f) { f.titleKey = litAny; }), {}},
      {"folder without case, \\\\ for one \\",
       cond([&](auto& f) { f.folderKey = folder; }),
       {2, 3}},
      {"2000/-/15 day rule", cond([&](auto& f) { f.fromYear = 2000, f.fromDay = 15; }), {1, 2}},
      {"up to 2000/12", cond([&](auto& f) { f.toYear = 2000, f.toMonth = 12; }), {2, 3}},
      {"from 2001/3/15",
       cond([&](auto& f) { f.fromYear = 2001, f.fromMonth = 3, f.fromDay = 15; }),
       {1}},
      {"keywords AND", cond([&](auto& f) { f.keywordKeys[0] = sun, f.keywordKeys[4] = sea; }), {0}},
      {"keywords OR",
       cond([&](auto& f) {
         f.keywordKeys[0] = sun, f.keywordKeys[4] = sea, f.flags = FINDFLAG_KEYWORDOR;
       }),
       {0, 3}},
      {"keyword anywhere", cond([&](auto& f) { f.keywordKeys[4] = rain; }), {1}},
      {"keyword by number",
       cond([&](auto& f) { f.keywordKeys[4] = rain, f.flags = FINDFLAG_KEYWORDBYNUMBER; }),
       {}},
      {"keyword by number OR",
       cond([&](auto& f) {
         // "sea" stands in slot 5 of items 0 and 3, so one keyword in its own slot is enough here.
         f.keywordKeys[0] = sun, f.keywordKeys[4] = sea,
         f.flags = FINDFLAG_KEYWORDBYNUMBER | FINDFLAG_KEYWORDOR;
       }),
       {0, 3}},
      {"link", cond([&](auto& f) { f.linkKey = link; }), {1}},
      {"image numbers", cond([&](auto& f) { f.minNumber = 2, f.maxNumber = 3; }), {3}},
      {"image type", cond([&](auto& f) { f.imageType = IMGTYPE_JPEG; }), {}},
  };
  for (const Case& c : cases) EXPECT_EQ(FindAll(control, c.condition), c.expected) << c.what;
}

TEST(Find, StepsWrapAndTheConditionTravels) {
  Control control;
  Fill(control);
  char title[] = "B.jpg", none[] = "nothing";
  FindCondition f{};
  f.size = FINDCONDITION_SIZE;
  f.titleKey = title;
  EXPECT_EQ(control.Send(OVM_FINDNEXT), -1);  // no condition
  // The search starts behind position 1 and goes round through 2, 3 and 0 before it comes back to
  // the only match.
  ASSERT_EQ(control.Send(OVM_FINDSTART, 1, &f), 1);
  EXPECT_EQ(control.Send(OVM_FINDNEXT), 1);  // the current item, tested last
  EXPECT_EQ(control.Send(OVM_FINDPREV), 1);
  // Without a condition the message keeps the one already set and only moves the position, here to
  // -1, in front of the first item.
  ASSERT_EQ(control.Send(OVM_FINDSTART, static_cast<WPARAM>(-1), 0), 1);
  EXPECT_EQ(control.Send(OVM_FINDPREV), 1);
  // The odd start value proves that the message wrote the position. After a step the found items
  // are just the item stepped to.
  INT one = -5;
  EXPECT_EQ(control.Send(OVM_GETFOUNDITEMS, 1, &one), 1);
  EXPECT_EQ(one, 1);

  FindCondition out{};
  out.size = FINDCONDITION_SIZE;
  ASSERT_EQ(control.Send(OVM_GETFINDCONDITION, 0, &out), 1);
  EXPECT_STREQ(out.titleKey, "B.jpg");
  // The caller gets its own copy of the text and gives it back with OVM_FREEFINDCONDITION.
  EXPECT_NE(out.titleKey, title);
  // An index is built first so that the check below can show that freeing a condition leaves it
  // alone.
  ASSERT_EQ(control.Send(OVM_BUILDLOOKUP, MAKELONG(LOOKUPKEY_PATH, 1), 0), 1);
  EXPECT_EQ(control.Send(OVM_FREEFINDCONDITION, 0, &out), 1);
  EXPECT_EQ(out.size, 0u);
  EXPECT_EQ(out.titleKey, nullptr);
  EXPECT_NE(control.record()->find.lookup, nullptr);  // the index stays
  EXPECT_EQ(control.Send(OVM_FREEFINDCONDITION, 0, 0), 0);

  f.titleKey = none;
  f.size = 75;
  EXPECT_EQ(control.Send(OVM_SETFINDCONDITION, 0, &f), 0);  // refused, the old one stays
  f.size = FINDCONDITION_SIZE;
  ASSERT_EQ(control.Send(OVM_FINDSTART, 2, &f), 1);
  EXPECT_EQ(control.Send(OVM_FINDNEXT), -1);
  EXPECT_EQ(control.Send(OVM_GETFOUNDITEMS, 1, &one), 0);  // the position is -1 now
  EXPECT_EQ(control.Send(OVM_FINDRESET), 1);
  // Freeing set the size to zero, so it must be filled in again before the structure is reused.
  // With no condition to copy, the message returns 0 and leaves the size as it was.
  out.size = FINDCONDITION_SIZE;
  EXPECT_EQ(control.Send(OVM_GETFINDCONDITION, 0, &out), 0);
  EXPECT_EQ(out.size, static_cast<DWORD>(FINDCONDITION_SIZE));
}

// Folder mode: the dates are the file's, by the created and written flags.
TEST(Find, FolderModeTestsTheFileDates) {
  Control control(OVS_FOLDER);
  Fill(control);
  OverviewControl* c = control.record();
  // File times are kept in UTC, so the local time is converted. Noon in the middle of June is far
  // enough from the turn of the year that no time zone changes the year.
  auto stamp = [](int year) {
    SYSTEMTIME s{};
    s.wYear = static_cast<WORD>(year), s.wMonth = 6, s.wDay = 15, s.wHour = 12;
    FILETIME local, utc;
    SystemTimeToFileTime(&s, &local);
    LocalFileTimeToFileTime(&local, &utc);
    return utc;
  };
  for (int i = 0; i < 4; ++i) {
    c->items[i]->fileInfo.ftCreationTime = stamp(2000 + i);
    c->items[i]->fileInfo.ftLastWriteTime = stamp(2010 + i);
  }
  FindCondition f{};
  // Items 0 to 3 were created in 2000 to 2003 and written in 2010 to 2013. Without a flag either
  // date may match: 2002 and 2003 bring in items 2 and 3, 2010 and 2011 items 0 and 1. The
  // shooting years from Fill, 1999 to 2001, all lie outside the range, so testing them by mistake
  // would find nothing.
  f.fromYear = 2002, f.toYear = 2011;
  EXPECT_EQ(FindAll(control, f), (std::vector<int>{0, 1, 2, 3}));
  f.flags = FINDFLAG_CREATED;
  EXPECT_EQ(FindAll(control, f), (std::vector<int>{2, 3}));
  f.flags = FINDFLAG_WRITTEN;
  EXPECT_EQ(FindAll(control, f), (std::vector<int>{0, 1}));
}

}  // namespace

}  // namespace find_test
