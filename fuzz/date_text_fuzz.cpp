// links: thumbgrid basekit platform
// Reads arbitrary bytes as a typed date, with and without today's date as the default: the
// result is always 1 and the date a calendar date (month 0-12, day within the month).
#include <cstdint>
#include <cstdlib>
#include <string>

#include "dates.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  for (int useToday = 0; useToday < 2; ++useToday) {
    std::string text(reinterpret_cast<const char*>(data), size);
    SYSTEMTIME date{};
    if (kqGetDateFromText(text.data(), useToday, &date) != 1) abort();
    if (date.wMonth > 12 || date.wDay > DaysInMonth(date.wYear, date.wMonth)) abort();
    AddDaysToDate(&date, int(size) - 100);
    AddMonthsToDate(&date, 50 - int(size));
  }
  return 0;
}
