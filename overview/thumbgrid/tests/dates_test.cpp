// The calendar routines against vectors worked by hand and against Python's datetime.
#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "dates.h"
#include "python_oracle.h"

namespace dates_test {  // one unity batch may hold several test files

namespace {

// Only the date fields are set; the time and the weekday stay zero. Nothing is checked here, so a
// row may ask for month 14 or day 40 and hand that impossible date to the routine under test.
SYSTEMTIME Date(int y, int m, int d) {
  SYSTEMTIME t{};
  t.wYear = WORD(y), t.wMonth = WORD(m), t.wDay = WORD(d);
  return t;
}

// Prints the raw fields without padding, so expected texts read "2005-2-28", and a day 40 left in
// the record would show up as 40.
std::string Text(const SYSTEMTIME& t) {
  return std::to_string(t.wYear) + "-" + std::to_string(t.wMonth) + "-" + std::to_string(t.wDay);
}

// "Now" fixed at 15 June 2006, 12:00 UTC (2006 in every time zone), for one test.
struct FixedNow {
  // Noon keeps the date at 15 June for zones less than twelve hours from UTC. The destructor also
  // runs when an ASSERT leaves the test early.
  FixedNow() {
    SYSTEMTIME now = Date(2006, 6, 15);
    now.wHour = 12;
    FILETIME at;
    SystemTimeToFileTime(&now, &at);
    PfSetFixedTime(&at);
  }
  ~FixedNow() { PfSetFixedTime(nullptr); }
};

// The typed text is copied first because the parser writes into it, and a string literal must not
// be written to. The record comes by value, so each row starts from its own; the default one is
// all zero.
std::string Read(const char* typed, int useToday, SYSTEMTIME start = {}) {
  std::string buffer = typed;
  EXPECT_EQ(kqGetDateFromText(buffer.data(), useToday, &start), 1) << typed;
  return Text(start);
}

// Month 0 asks for the length of the whole year, and any other month outside 1 to 12 gives 0. 1900
// and 2100 are divisible by 100 but not by 400, so their February has 28 days.
TEST(Dates, MonthAndYearLengths) {
  struct {
    int year, month, days;
  } cases[] = {{2000, 2, 29}, {1900, 2, 28}, {2004, 0, 366}, {2005, 0, 365}, {2005, 13, 0},
               {2005, -1, 0}, {2005, 4, 30}, {2005, 12, 31}, {2400, 2, 29},  {2100, 2, 28}};
  for (const auto& c : cases) EXPECT_EQ(DaysInMonth(c.year, c.month), c.days) << c.year << c.month;
}

// A short year replaces the last digits of 2006; if the result lies later than 2006, the digit
// before them drops by one. Leading zeros do not count: "07" is 7, 2007 is too late, so 1997; "10"
// gives 2010, then 1910. A full year beyond 2006 becomes 2006. Missing parts come from today, and
// too large months and days are cut to the last valid one.
TEST(Dates, TypedTextsAgainstTheReferenceYear) {
  FixedNow now;
  struct {
    const char* typed;
    const char* date;
  } cases[] = {
      {"05", "2005-6-15"},
      {"07", "1997-6-15"},
      {"9", "1999-6-15"},
      {"10", "1910-6-15"},
      {"99", "1999-6-15"},
      {"203", "1203-6-15"},
      {"2010", "2006-6-15"},
      {"2005/2/31", "2005-2-28"},
      {"2005/14/1", "2005-12-1"},
      {"2005//3", "2005-6-3"},
      {"3/5", "2003-5-15"},
      {"2004/2/30", "2004-2-29"},
      {"", "2006-6-15"},
      {"2005/3/4/9", "2005-3-4"},
      {" 2001 / 2 / 3", "2001-2-3"},
      // typed numbers of any length saturate
      {"99999999999999999999/3/4", "2006-3-4"},
      {"2005/99999999999999999999/1", "2005-12-1"},
      {"2005/3/99999999999999999999", "2005-3-31"},
  };
  for (const auto& c : cases) EXPECT_EQ(Read(c.typed, 1), c.date) << c.typed;
}

// Without today's date the record's own year is the reference: "now" lies in another decade
// and century, so a completion against today's year shows.
TEST(Dates, TypedYearsAreCompletedAgainstTheRecordsYear) {
  // The rows that tell the two references apart are those with a record of the 1990s: "03" gives
  // 1993 against 1998 but would give 2003 against today, and 2005 is cut to 1999 rather than kept.
  FixedNow now;
  struct {
    const char* typed;
    SYSTEMTIME record;
    const char* date;
  } cases[] = {
      {"05", Date(2006, 1, 2), "2005-1-2"},       {"07", Date(2006, 1, 2), "1997-1-2"},
      {"9", Date(2006, 1, 2), "1999-1-2"},        {"10", Date(2006, 1, 2), "1910-1-2"},
      {"99", Date(2006, 1, 2), "1999-1-2"},       {"203", Date(2006, 1, 2), "1203-1-2"},
      {"2010", Date(2006, 1, 2), "2006-1-2"},     {"3/5", Date(2006, 1, 2), "2003-5-2"},
      {"03/5/4", Date(1998, 7, 8), "1993-5-4"},   {"12/5/4", Date(1998, 7, 8), "1912-5-4"},
      {"97/5/4", Date(1998, 7, 8), "1997-5-4"},   {"8", Date(1998, 7, 8), "1998-7-8"},
      {"2005/3/4", Date(1999, 1, 2), "1999-3-4"}, {"1850/3/4", Date(1999, 1, 2), "1850-3-4"},
  };
  for (const auto& c : cases) EXPECT_EQ(Read(c.typed, 0, c.record), c.date) << c.typed;
}

TEST(Dates, TheTextIsCutAtEachSlashReadAndTheTimeIsKept) {
  FixedNow now;
  char text[] = "2005/3/4";
  SYSTEMTIME t = Date(1999, 1, 2);
  t.wHour = 7, t.wMinute = 8, t.wSecond = 9, t.wMilliseconds = 10, t.wDayOfWeek = 3;
  ASSERT_EQ(kqGetDateFromText(text, 0, &t), 1);
  // All nine bytes are compared, so both slashes, at offsets 4 and 6, must have become
  // terminators. The literal is split because "\03" would be read as a single octal character, and
  // the length is given because the string would otherwise end at the first zero.
  EXPECT_EQ(std::string(text, sizeof text), std::string("2005\0"
                                                        "3\0"
                                                        "4\0",
                                                        9));
  // The weekday stays at 3 although 4 March 2005 was a Friday: it is not worked out again for the
  // new date.
  EXPECT_EQ(t.wHour + t.wMinute + t.wSecond + t.wMilliseconds + t.wDayOfWeek, 7 + 8 + 9 + 10 + 3);
  EXPECT_EQ(kqGetDateFromText(nullptr, 1, &t), 0);
  EXPECT_EQ(kqGetDateFromText(text, 1, nullptr), 0);
}

// Going forward, a day the target month lacks becomes that month's last day; going back, it
// becomes the first of the following month. So 31 January plus one month is 28 February, but 31
// March minus one month is 1 March. A move by 0 days still cuts month 14 to 12, yet leaves day 40
// alone.
TEST(Dates, MovingByDaysAndMonths) {
  struct {
    SYSTEMTIME from;
    int days, months;
    const char* date;
  } cases[] = {
      {Date(2006, 1, 1), -1, 0, "2005-12-31"},   {Date(2006, 1, 1), -365, 0, "2005-1-1"},
      {Date(2006, 1, 1), -366, 0, "2004-12-31"}, {Date(2005, 12, 31), 1, 0, "2006-1-1"},
      {Date(2006, 2, 15), -90, 0, "2005-11-17"}, {Date(2006, 14, 40), 0, 0, "2006-12-40"},
      {Date(2006, 2, 31), 1, 0, "2006-3-1"},     {Date(2006, 3, 31), 0, -1, "2006-3-1"},
      {Date(2006, 1, 31), 0, 1, "2006-2-28"},    {Date(2004, 2, 29), 0, -12, "2003-3-1"},
      {Date(2006, 1, 15), 0, -1, "2005-12-15"},  {Date(2006, 14, 31), 0, 2, "2007-2-28"},
      {Date(2006, 12, 15), 0, 1, "2007-1-15"},   {Date(2006, 14, 5), 0, 0, "2006-12-5"},
  };
  for (const auto& c : cases) {
    SYSTEMTIME t = c.from;
    // A row with months moves by months; all others, including those with both offsets 0, move by
    // days.
    EXPECT_EQ(c.months ? AddMonthsToDate(&t, c.months) : AddDaysToDate(&t, c.days), 1);
    EXPECT_EQ(Text(t), c.date) << Text(c.from) << " " << c.days << " " << c.months;
  }
  EXPECT_EQ(AddDaysToDate(nullptr, 1), 0);
  EXPECT_EQ(AddMonthsToDate(nullptr, 1), 0);
}

// Ten thousand random dates and offsets, days against datetime and months against a model of
// the month-end rule built on Python's calendar.
TEST(Dates, RandomMovesAgreeWithPython) {
  // The fixed seed gives the same dates on every run, so a failure can be repeated.
  std::mt19937 random(34);
  std::ostringstream in, expected;
  std::string ours;
  for (int i = 0; i < 10000; ++i) {
    // Years run from 2100 to 7899 and 730000 days are just under 1999 years, so results stay
    // inside the years 1 to 9999 that datetime accepts.
    const int year = 2100 + int(random() % 5800), month = 1 + int(random() % 12);
    const int day = 1 + int(random() % DaysInMonth(year, month));
    const bool byDays = i % 2 == 0;
    const int n = byDays ? int(random() % 1460001) - 730000 : int(random() % 2001) - 1000;
    // Skipped before anything is written, so the questions and our answers keep the same number of
    // lines in the same order.
    if (n == 0) continue;
    SYSTEMTIME t = Date(year, month, day);
    byDays ? AddDaysToDate(&t, n) : AddMonthsToDate(&t, n);
    in << (byDays ? "d " : "m ") << year << " " << month << " " << day << " " << n << "\n";
    ours += Text(t) + "\n";
  }
  std::vector<std::optional<std::string>> answers;
  if (!suitetest::PythonTable(R"(
import calendar, datetime
def move(kind, y, m, d, n):
  if kind == 'd':
    t = datetime.date(y, m, d) + datetime.timedelta(days=n)
    return t.year, t.month, t.day
  y, m = divmod(y * 12 + m - 1 + n, 12)
  m += 1
  last = calendar.monthrange(y, m)[1]
  if d > last:
    if n > 0: d = last
    else: d, m = 1, m + 1
  return y, m, d
def answer(data):
  out = []
  for line in data.decode().split('\n')[:-1]:
    k, *v = line.split()
    out.append('%d-%d-%d' % move(k, *map(int, v)))
  return ('\n'.join(out) + '\n').encode()
)",
                              {in.str()}, &answers))
    GTEST_SKIP() << "python3 not available";
  ASSERT_TRUE(answers[0].has_value());
  EXPECT_EQ(*answers[0], ours);
}

}  // namespace

}  // namespace dates_test
