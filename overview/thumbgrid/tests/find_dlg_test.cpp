// The find dialog's condition rules: what counts as empty, when two conditions are the same
// search, and how reversed ranges are put in order.
#include <gtest/gtest.h>

#include "find_dlg.h"

namespace find_dlg_test {  // one unity batch may hold several test files

namespace {

// Every field but the size starts at zero, which stands for no criterion, so a test sets only the
// fields it is about.
FindCondition Condition() {
  FindCondition c{};
  c.size = FINDCONDITION_SIZE;
  return c;
}

TEST(FindCondition, EmptyMeansNoCriterionAndEqualMeansEveryField) {
  FindCondition a = Condition();
  a.flags = FINDFLAG_CASE | FINDFLAG_KEYWORDOR;  // flags alone are no criterion
  EXPECT_TRUE(FindConditionEmpty(a));
  char title[] = "旅行", same[] = "旅行", other[] = "旅行2", empty[] = "";
  struct Case {
    const char* what;
    void (*set)(FindCondition*);
  };
  // Each entry sets a single field, so a field that the emptiness test or the comparison left out
  // would fail under its own name. The lambdas capture nothing, which lets them convert to the
  // plain function pointer in Case.
  const Case criteria[] = {
      {"image type", [](FindCondition* c) { c->imageType = 3; }},
      {"container type", [](FindCondition* c) { c->containerType = 5; }},
      {"highest number", [](FindCondition* c) { c->maxNumber = 1; }},
      {"colour depth", [](FindCondition* c) { c->colorDepth = 8; }},
      {"to day", [](FindCondition* c) { c->toDay = 1; }},
      {"from year", [](FindCondition* c) { c->fromYear = 2005; }},
      {"link", [](FindCondition* c) { c->linkKey = const_cast<LPSTR>("x"); }},
      {"keyword 5", [](FindCondition* c) { c->keywordKeys[4] = const_cast<LPSTR>("x"); }},
  };
  for (const Case& k : criteria) {
    SCOPED_TRACE(k.what);
    FindCondition c = a;
    k.set(&c);
    EXPECT_FALSE(FindConditionEmpty(c));
    EXPECT_FALSE(FindConditionsEqual(a, c));
    EXPECT_TRUE(FindConditionsEqual(c, c));
  }
  // Texts compare by content, not by address; absent and empty texts differ.
  FindCondition b = a;
  // The two arrays hold the same bytes at different addresses, so comparing pointers would fail
  // the next check.
  a.titleKey = title;
  b.titleKey = same;
  EXPECT_TRUE(FindConditionsEqual(a, b));
  b.flags &= ~FINDFLAG_CASE;  // only the case flag changed
  EXPECT_FALSE(FindConditionsEqual(a, b));
  // With the flags equal again, the title is the only difference. The first text is a prefix of
  // the other, so the comparison must reach the end of both.
  b.flags = a.flags;
  b.titleKey = other;
  EXPECT_FALSE(FindConditionsEqual(a, b));
  b.titleKey = empty;
  EXPECT_FALSE(FindConditionsEqual(a, b));
  b.titleKey = nullptr;
  EXPECT_FALSE(FindConditionsEqual(a, b));
}

TEST(FindCondition, ReversedRangesAreSwapped) {
  struct Dates {
    int fromYear, fromMonth, fromDay, toYear, toMonth, toDay;
  };
  struct Case {
    const char* what;
    Dates in, out;
  };
  // A zero is a part left open. In the third case month 5 is after month 3, so the days travel
  // with their months: 5/2 to 3/9 becomes 3/9 to 5/2, where sorting each part alone would give 3/2
  // to 5/9. In the fourth only one side has a year, so the years stay where they are and just
  // months and days change sides.
  const Case cases[] = {
      {"March 2005 to 2004: swapped whole", {2005, 3, 0, 2004, 0, 0}, {2004, 0, 0, 2005, 3, 0}},
      {"years in order decide", {2004, 12, 31, 2005, 1, 1}, {2004, 12, 31, 2005, 1, 1}},
      {"same year: months and days", {2005, 5, 2, 2005, 3, 9}, {2005, 3, 9, 2005, 5, 2}},
      {"one year: months decide", {0, 5, 2, 2005, 3, 9}, {0, 3, 9, 2005, 5, 2}},
      {"days alone", {0, 0, 20, 0, 0, 10}, {0, 0, 10, 0, 0, 20}},
      {"one day open: nothing", {2005, 0, 20, 2005, 0, 0}, {2005, 0, 20, 2005, 0, 0}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    FindCondition c = Condition();
    c.fromYear = static_cast<WORD>(k.in.fromYear);
    c.fromMonth = static_cast<signed char>(k.in.fromMonth);
    c.fromDay = static_cast<signed char>(k.in.fromDay);
    c.toYear = static_cast<WORD>(k.in.toYear);
    c.toMonth = static_cast<signed char>(k.in.toMonth);
    c.toDay = static_cast<signed char>(k.in.toDay);
    NormaliseFindCondition(&c);
    EXPECT_EQ(c.fromYear, k.out.fromYear);
    EXPECT_EQ(c.fromMonth, k.out.fromMonth);
    EXPECT_EQ(c.fromDay, k.out.fromDay);
    EXPECT_EQ(c.toYear, k.out.toYear);
    EXPECT_EQ(c.toMonth, k.out.toMonth);
    EXPECT_EQ(c.toDay, k.out.toDay);
  }
  FindCondition c = Condition();
  c.minNumber = 5;
  c.maxNumber = 2;
  NormaliseFindCondition(&c);
  EXPECT_EQ(c.minNumber, 2);
  EXPECT_EQ(c.maxNumber, 5);
  // A plain comparison would see 5 > 0 and turn the open range into 0 to 5.
  c.minNumber = 5;
  c.maxNumber = 0;  // no upper bound: kept
  NormaliseFindCondition(&c);
  EXPECT_EQ(c.minNumber, 5);
  EXPECT_EQ(c.maxNumber, 0);
}

}  // namespace

}  // namespace find_dlg_test
