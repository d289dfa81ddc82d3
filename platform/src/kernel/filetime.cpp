// File times: FILETIME <-> SYSTEMTIME, local time, the clock (which a test may fix), the
// FAT date and time, and the times of files on disk.
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>

#include <atomic>
#include <cstring>

#include "kernel/files_internal.h"

namespace pf {
namespace {

constexpr uint64_t kTicksPerSecond = 10000000ULL;
constexpr uint64_t kTicksPerDay = 86400ULL * kTicksPerSecond;

// Read through NowTicks, so one store here moves every function in this file that asks for the
// current time, the local offset included. PfSetFixedTime masks off the top bit, which keeps a
// fixed time from being mistaken for the -1 marker.
std::atomic<int64_t> g_fixedNow{-1};  // FILETIME ticks, -1 = the real clock

// Days since 1970-01-01 of a proleptic Gregorian date.
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  // Counts years from March, so January and February belong to the year before and a leap day
  // falls at the very end of its year.
  y -= m <= 2;
  // Division truncates toward zero, so a negative year is shifted by 399 first to land in the
  // right 400-year era.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // An era has 146097 days, and 719468 moves day 0 to 1970-01-01. That date itself gives y = 1969,
  // era 4, yoe 369, doy 306, doe 135080, and 584388 + 135080 - 719468 = 0.
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

// The inverse of DaysFromCivil, undoing its steps in reverse: era, year of era, day of year, then
// month and day.
void CivilFromDays(int64_t z, int64_t& y, unsigned& m, unsigned& d) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  // The corrections take out leap days before dividing by 365. Day 1460 is the last day of year 3:
  // (1460 - 1) / 365 = 3, where a plain division would give 4.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  y = static_cast<int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  // mp counts from March = 0, so 10 and 11 are January and February, and the next line gives those
  // two the following calendar year.
  m = mp < 10 ? mp + 3 : mp - 9;
  y += m <= 2;
}

// Works out to -134774. FILETIME days count from 1601 and the civil functions from 1970, so this
// is added or subtracted between them.
const int64_t kDays1601 = DaysFromCivil(1601, 1, 1);

bool IsLeap(unsigned y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// m must be 1 to 12, since it indexes the table directly. SystemTimeToFileTime tests the month
// before it calls this.
unsigned DaysInMonth(unsigned y, unsigned m) {
  static const unsigned days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && IsLeap(y) ? 29 : days[m - 1];
}

uint64_t NowTicks() {
  int64_t fixed = g_fixedNow.load();
  if (fixed >= 0) return static_cast<uint64_t>(fixed);
  struct timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  return Ticks(TimespecToFileTime(ts));
}

// The local zone's offset from UTC now (seconds east), as the platform's conversions use it.
int64_t LocalOffsetTicks() {
  // Takes the offset in force now, not the one at the time being converted: a winter time
  // converted in summer gets the summer offset. The result is in ticks, so nine hours east is
  // 324000000000.
  time_t now = static_cast<time_t>((static_cast<int64_t>(NowTicks()) - kEpochDelta) /
                                   static_cast<int64_t>(kTicksPerSecond));
  struct tm tm;
  if (!localtime_r(&now, &tm)) return 0;
  return static_cast<int64_t>(tm.tm_gmtoff) * static_cast<int64_t>(kTicksPerSecond);
}

}  // namespace

FILETIME TimespecToFileTime(const struct timespec& ts) {
  // Anything finer than 100 ns is dropped: 250 ns counts as 2 ticks.
  int64_t ticks = static_cast<int64_t>(ts.tv_sec) * static_cast<int64_t>(kTicksPerSecond) +
                  ts.tv_nsec / 100 + kEpochDelta;
  return ToFileTime(ticks < 0 ? 0 : static_cast<uint64_t>(ticks));
}

struct timespec FileTimeToTimespec(const FILETIME& ft) {
  // Masking the top bit keeps the signed value from going negative before the epoch is subtracted.
  // The result is negative only for times before 1970.
  int64_t ticks = static_cast<int64_t>(Ticks(ft) & 0x7FFFFFFFFFFFFFFFULL) - kEpochDelta;
  int64_t sec = ticks / static_cast<int64_t>(kTicksPerSecond);
  int64_t rem = ticks % static_cast<int64_t>(kTicksPerSecond);
  // Division truncates toward zero, but tv_nsec must not be negative. One tick before 1970 gives
  // sec 0 and rem -1, which becomes sec -1 and 999999900 ns.
  if (rem < 0) {
    rem += kTicksPerSecond;
    --sec;
  }
  struct timespec ts;
  ts.tv_sec = static_cast<time_t>(sec);
  ts.tv_nsec = static_cast<long>(rem * 100);
  return ts;
}

void StatTimes(int dirfd, const char* path, const struct stat& st, FILETIME* creation,
               FILETIME* access, FILETIME* write) {
  if (access) *access = TimespecToFileTime(st.st_atim);
  if (write) *write = TimespecToFileTime(st.st_mtim);
  if (creation) {
    struct statx sx;
    // With no path, dirfd itself is the file asked about, and statx accepts that only with
    // AT_EMPTY_PATH.
    int flags = (path && *path) ? 0 : AT_EMPTY_PATH;
    // statx can succeed on a file system that keeps no birth time, leaving the bit clear in
    // stx_mask, so both are tested. Otherwise the write time stands in.
    if (statx(dirfd, path ? path : "", flags, STATX_BTIME, &sx) == 0 &&
        (sx.stx_mask & STATX_BTIME)) {
      struct timespec ts;
      ts.tv_sec = sx.stx_btime.tv_sec;
      ts.tv_nsec = sx.stx_btime.tv_nsec;
      *creation = TimespecToFileTime(ts);
    } else {
      *creation = TimespecToFileTime(st.st_mtim);
    }
  }
}

DWORD AttributesOf(const std::string& name, const struct stat& st) {
  DWORD a = 0;
  if (S_ISDIR(st.st_mode)) {
    a |= FILE_ATTRIBUTE_DIRECTORY;
  } else {
    a |= FILE_ATTRIBUTE_ARCHIVE;
    // Read-only means no write bit for owner, group or others: 0444 is, 0464 is not. A folder does
    // not get this attribute, whatever its mode.
    if ((st.st_mode & 0222) == 0) a |= FILE_ATTRIBUTE_READONLY;
  }
  if (!name.empty() && name[0] == '.' && name != "." && name != "..") a |= FILE_ATTRIBUTE_HIDDEN;
  return a;
}

// A path ending in a slash gives an empty string.
std::string BaseName(const std::string& linuxPath) {
  size_t slash = linuxPath.rfind('/');
  return slash == std::string::npos ? linuxPath : linuxPath.substr(slash + 1);
}

}  // namespace pf

using namespace pf;

PF_EXTERN_C PF_API BOOL FileTimeToSystemTime(const FILETIME* lpFileTime,
                                             LPSYSTEMTIME lpSystemTime) try {
  if (!lpFileTime || !lpSystemTime) return Fail(ERROR_INVALID_PARAMETER);
  uint64_t t = Ticks(*lpFileTime);
  // Ticks with the top bit set are refused, which also keeps the conversions to signed days below
  // in range.
  if (t > 0x7FFFFFFFFFFFFFFFULL) return Fail(ERROR_INVALID_PARAMETER);
  int64_t days = static_cast<int64_t>(t / kTicksPerDay);
  uint64_t rem = t % kTicksPerDay;
  int64_t y;
  unsigned m, d;
  CivilFromDays(days + kDays1601, y, m, d);
  lpSystemTime->wYear = static_cast<WORD>(y);
  lpSystemTime->wMonth = static_cast<WORD>(m);
  lpSystemTime->wDay = static_cast<WORD>(d);
  // SYSTEMTIME counts Sunday as 0, so day 0 must give 1.
  lpSystemTime->wDayOfWeek = static_cast<WORD>((days + 1) % 7);  // 1601-01-01 was a Monday
  lpSystemTime->wHour = static_cast<WORD>(rem / (3600 * kTicksPerSecond));
  lpSystemTime->wMinute = static_cast<WORD>(rem / (60 * kTicksPerSecond) % 60);
  lpSystemTime->wSecond = static_cast<WORD>(rem / kTicksPerSecond % 60);
  // A millisecond is 10000 ticks; the remainder below it is lost, so a round trip through
  // SYSTEMTIME rounds down.
  lpSystemTime->wMilliseconds = static_cast<WORD>(rem / 10000 % 1000);
  return TRUE;
}
PF_BOUNDARY(FALSE)

PF_EXTERN_C PF_API BOOL SystemTimeToFileTime(const SYSTEMTIME* lpSystemTime,
                                             LPFILETIME lpFileTime) try {
  if (!lpSystemTime || !lpFileTime) return Fail(ERROR_INVALID_PARAMETER);
  const SYSTEMTIME& s = *lpSystemTime;
  // The month is tested before DaysInMonth uses it. wDayOfWeek is ignored. The year limit keeps
  // the result below 2^63 ticks, so FileTimeToSystemTime accepts whatever is produced here.
  if (s.wYear < 1601 || s.wYear > 30827 || s.wMonth < 1 || s.wMonth > 12 || s.wDay < 1 ||
      s.wDay > DaysInMonth(s.wYear, s.wMonth) || s.wHour > 23 || s.wMinute > 59 || s.wSecond > 59 ||
      s.wMilliseconds > 999)
    return Fail(ERROR_INVALID_PARAMETER);
  // For 1970-01-01 this is 0 + 134774 days, and times kTicksPerDay it equals kEpochDelta.
  int64_t days = DaysFromCivil(s.wYear, s.wMonth, s.wDay) - kDays1601;
  uint64_t t = static_cast<uint64_t>(days) * kTicksPerDay +
               (s.wHour * 3600ULL + s.wMinute * 60ULL + s.wSecond) * kTicksPerSecond +
               s.wMilliseconds * 10000ULL;
  *lpFileTime = ToFileTime(t);
  return TRUE;
}
PF_BOUNDARY(FALSE)

PF_EXTERN_C PF_API BOOL FileTimeToLocalFileTime(const FILETIME* lpFileTime,
                                                LPFILETIME lpLocalFileTime) try {
  if (!lpFileTime || !lpLocalFileTime) return Fail(ERROR_INVALID_PARAMETER);
  // A result before 1601, such as tick 0 in a zone west of UTC, becomes 0 instead of wrapping to a
  // huge time.
  int64_t t = static_cast<int64_t>(Ticks(*lpFileTime)) + LocalOffsetTicks();
  *lpLocalFileTime = ToFileTime(static_cast<uint64_t>(t < 0 ? 0 : t));
  return TRUE;
}
PF_BOUNDARY(FALSE)

PF_EXTERN_C PF_API BOOL LocalFileTimeToFileTime(const FILETIME* lpLocalFileTime,
                                                LPFILETIME lpFileTime) try {
  if (!lpLocalFileTime || !lpFileTime) return Fail(ERROR_INVALID_PARAMETER);
  // Subtracts the same current offset that FileTimeToLocalFileTime adds, so the two undo each
  // other while that offset holds and neither clamps.
  int64_t t = static_cast<int64_t>(Ticks(*lpLocalFileTime)) - LocalOffsetTicks();
  *lpFileTime = ToFileTime(static_cast<uint64_t>(t < 0 ? 0 : t));
  return TRUE;
}
PF_BOUNDARY(FALSE)

PF_EXTERN_C PF_API void GetSystemTimeAsFileTime(LPFILETIME lpSystemTimeAsFileTime) try {
  if (lpSystemTimeAsFileTime) *lpSystemTimeAsFileTime = ToFileTime(NowTicks());
}
PF_BOUNDARY_VOID

PF_EXTERN_C PF_API void GetSystemTime(LPSYSTEMTIME lpSystemTime) try {
  if (!lpSystemTime) return;
  FILETIME ft = ToFileTime(NowTicks());
  FileTimeToSystemTime(&ft, lpSystemTime);
}
PF_BOUNDARY_VOID

PF_EXTERN_C PF_API void GetLocalTime(LPSYSTEMTIME lpSystemTime) try {
  if (!lpSystemTime) return;
  FILETIME utc = ToFileTime(NowTicks()), local;
  FileTimeToLocalFileTime(&utc, &local);
  FileTimeToSystemTime(&local, lpSystemTime);
}
PF_BOUNDARY_VOID

PF_EXTERN_C PF_API LONG CompareFileTime(const FILETIME* lpFileTime1,
                                        const FILETIME* lpFileTime2) try {
  // A null argument gives the same answer as equal times.
  if (!lpFileTime1 || !lpFileTime2) return 0;
  uint64_t a = Ticks(*lpFileTime1), b = Ticks(*lpFileTime2);
  return a < b ? -1 : (a > b ? 1 : 0);
}
PF_BOUNDARY(0)

PF_EXTERN_C PF_API BOOL FileTimeToDosDateTime(const FILETIME* lpFileTime, LPWORD lpFatDate,
                                              LPWORD lpFatTime) try {
  SYSTEMTIME st;
  // A null lpFileTime is caught inside FileTimeToSystemTime.
  if (!lpFatDate || !lpFatTime || !FileTimeToSystemTime(lpFileTime, &st))
    return Fail(ERROR_INVALID_PARAMETER);
  // The year has seven bits counted from 1980, hence the limit of 2107. 2024-03-15 packs as 44 <<
  // 9 | 3 << 5 | 15 = 0x586F. Seconds are stored halved, so 13 comes back as 12.
  if (st.wYear < 1980 || st.wYear > 2107) return Fail(ERROR_INVALID_PARAMETER);
  *lpFatDate = static_cast<WORD>(((st.wYear - 1980) << 9) | (st.wMonth << 5) | st.wDay);
  *lpFatTime = static_cast<WORD>((st.wHour << 11) | (st.wMinute << 5) | (st.wSecond / 2));
  return TRUE;
}
PF_BOUNDARY(FALSE)

PF_EXTERN_C PF_API BOOL DosDateTimeToFileTime(WORD wFatDate, WORD wFatTime,
                                              LPFILETIME lpFileTime) try {
  SYSTEMTIME st{};
  st.wYear = static_cast<WORD>(1980 + (wFatDate >> 9));
  st.wMonth = static_cast<WORD>((wFatDate >> 5) & 0x0F);
  st.wDay = static_cast<WORD>(wFatDate & 0x1F);
  st.wHour = static_cast<WORD>(wFatTime >> 11);
  st.wMinute = static_cast<WORD>((wFatTime >> 5) & 0x3F);
  st.wSecond = static_cast<WORD>((wFatTime & 0x1F) * 2);
  // The bit fields can hold impossible values, such as month 0, day 0 or 62 seconds;
  // SystemTimeToFileTime refuses them, and a null lpFileTime too.
  return SystemTimeToFileTime(&st, lpFileTime);
}
PF_BOUNDARY(FALSE)

PF_EXTERN_C PF_API void PfSetFixedTime(const FILETIME* lpNow) try {
  g_fixedNow.store(lpNow ? static_cast<int64_t>(Ticks(*lpNow) & 0x7FFFFFFFFFFFFFFFULL) : -1);
}
PF_BOUNDARY_VOID
