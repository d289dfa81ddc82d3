// The calendar routines: typed dates, month lengths, moving dates by days and months.
#include "dates.h"

#include <algorithm>
#include <climits>
#include <cstdint>

#include "basekit.h"

namespace {

bool IsLeap(int64_t year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

int64_t DaysOfMonth(int64_t year, int month) {
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeap(year) ? 29 : kDays[month - 1];
}

// A typed number as atol reads it (spaces, a sign, digits), saturating at the 32-bit range.
long ReadNumber(const char* text) {
  while (*text == ' ' || (*text >= '\t' && *text <= '\r')) ++text;
  const bool negative = *text == '-';
  if (*text == '-' || *text == '+') ++text;
  int64_t value = 0;
  for (; *text >= '0' && *text <= '9'; ++text)
    value = std::min<int64_t>(value * 10 + (*text - '0'), int64_t{INT_MAX} + 1);
  return static_cast<long>(negative ? -value : std::min<int64_t>(value, INT_MAX));
}

WORD& Field(SYSTEMTIME* date, int position) {
  return position == 0 ? date->wYear : position == 1 ? date->wMonth : date->wDay;
}

// Two or one typed digits take the nearest century or decade that is not in the future.
int CompleteYear(int year, int reference) {
  if (year > reference) return reference;
  if (year >= 100) return year < 1000 ? year + 1000 : year;
  if (year >= 10) return year + 2000 <= reference ? year + 2000 : year + 1900;
  const int decade = year + reference / 10 * 10;
  return decade > reference ? decade - 10 : decade;
}

// Day number of a proleptic Gregorian date, 0 on 0000-03-01 (months 1-12).
int64_t DayNumber(int64_t year, int64_t month, int64_t day) {
  year -= month <= 2;
  const int64_t era = (year >= 0 ? year : year - 399) / 400;
  const int64_t yoe = year - era * 400;
  const int64_t doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  return era * 146097 + yoe * 365 + yoe / 4 - yoe / 100 + doy;
}

void SetDayNumber(SYSTEMTIME* date, int64_t days) {
  const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const int64_t doe = days - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  const int64_t month = mp < 10 ? mp + 3 : mp - 9;
  date->wYear = static_cast<WORD>(yoe + era * 400 + (month <= 2));
  date->wMonth = static_cast<WORD>(month);
  date->wDay = static_cast<WORD>(doy - (153 * mp + 2) / 5 + 1);
}

}  // namespace

PF_EXTERN_C PF_API int DaysInMonth(int year, int month) {
  if (month == 0) return IsLeap(year) ? 366 : 365;
  return month < 0 || month > 12 ? 0 : static_cast<int>(DaysOfMonth(year, month));
}

PF_EXTERN_C PF_API int kqGetDateFromText(LPSTR text, int useToday, SYSTEMTIME* date) {
  if (!text || !date) return 0;
  if (useToday) GetLocalTime(date);
  // Years are completed against the record's year as it stands now: today's with useToday,
  // else the year of the date being edited.
  const int reference = date->wYear;
  int position = 0;
  for (LPSTR slash; position < 3 && (slash = kqStrChr(text, '/')); ++position) {
    *slash = '\0';
    const long value = ReadNumber(text);
    if (value > 0) Field(date, position) = static_cast<WORD>(std::min(value, 0xFFFFL));
    text = slash + 1;
  }
  if (position < 3) {
    const long value = ReadNumber(text);
    if (value != 0) Field(date, position) = static_cast<WORD>(std::clamp(value, 0L, 0xFFFFL));
  }
  date->wYear = static_cast<WORD>(CompleteYear(date->wYear, reference));
  date->wMonth = std::min<WORD>(date->wMonth, 12);
  date->wDay =
      static_cast<WORD>(std::min(date->wDay, WORD(DaysInMonth(date->wYear, date->wMonth))));
  return 1;
}

PF_EXTERN_C PF_API int AddDaysToDate(SYSTEMTIME* date, int days) {
  if (!date) return 0;
  date->wMonth = std::min<WORD>(date->wMonth, 12);
  if (days == 0) return 1;
  // Day of the year counted from January (a month of 0 as January), a day of 0 as the day
  // before the 1st.
  const int64_t first = DayNumber(date->wYear, std::max<int>(date->wMonth, 1), 1);
  const int64_t day = std::min<int64_t>(date->wDay, DaysInMonth(date->wYear, date->wMonth));
  const int64_t lowest = DayNumber(0, 1, 1), highest = DayNumber(0xFFFF, 12, 31);
  SetDayNumber(date, std::clamp(first + day - 1 + days, lowest, highest));
  return 1;
}

PF_EXTERN_C PF_API int AddMonthsToDate(SYSTEMTIME* date, int months) {
  if (!date) return 0;
  date->wMonth = std::min<WORD>(date->wMonth, 12);
  if (months == 0) return 1;
  const int64_t total = std::clamp(int64_t{date->wYear} * 12 + date->wMonth - 1 + months,
                                   int64_t{0}, int64_t{0xFFFF} * 12 + 11);
  int64_t year = total / 12;
  int month = static_cast<int>(total % 12) + 1;
  if (date->wDay > DaysOfMonth(year, month)) {
    if (months > 0) {
      date->wDay = static_cast<WORD>(DaysOfMonth(year, month));
    } else {
      date->wDay = 1;
      if (++month > 12) month = 1, ++year;
    }
  }
  date->wYear = static_cast<WORD>(year);
  date->wMonth = static_cast<WORD>(month);
  return 1;
}
