// The date-time picker ("SysDateTimePick32"): a date shown in its format, the field with the
// focus edited by digits and Up/Down, Left/Right moving between fields; with DTS_SHOWNONE a
// check box that leaves it without a date; with DTS_APPCANPARSE, F2 opens an edit whose text
// the parent reads (DTN_USERSTRINGA); F4, Alt+Down or the button drops a month calendar (a popup
// of this file) in which a click on a day picks it. Every change by the user is told to the
// parent with DTN_DATETIMECHANGE; DTM_SETSYSTEMTIME tells nothing.
#include <algorithm>
#include <string>
#include <vector>

#include "controls/controls_internal.h"

namespace pf {
namespace ctl {
namespace {

// A token of the format: a field (`kind` one of d M y H h m s t, `len` its letters) or a
// literal text (`kind` 0).
struct Token {
  char kind = 0;
  int len = 0;
  std::string text;
};

// WM_NCCREATE allocates this record and WM_NCDESTROY deletes it. The date, the focused field and
// the digits being typed live here, so the message handlers share them through the pointer kept
// with the window.
struct Picker {
  SYSTEMTIME st{};
  // `st` keeps its value while this is true, so checking the box again brings back the same date.
  // The text is then still drawn, in grey, but WM_GETTEXT gives an empty string.
  bool none = false;          // DTS_SHOWNONE unchecked
  std::string format;         // empty: the style's default
  std::vector<Token> tokens;  // parsed format
  int field = -1;             // the token with the focus
  // UserSet leaves this alone so that a second digit can extend the first. Whatever moves the
  // focus or sets the value another way has to clear it, or the next digit would join an old
  // number.
  std::string typed;          // digits typed into it so far
  HFONT font = nullptr;
  bool focus = false;
  HWND calendar = nullptr;  // the dropped month calendar
  HWND edit = nullptr;      // DTS_APPCANPARSE text entry
  WNDPROC editProc = nullptr;
};

constexpr char kCalendarClass[] = "PfDateTimeCalendar";
constexpr int kCheckBox = 13;
const char* const kWeekdays[] = {"日", "月", "火", "水", "木", "金", "土"};

bool Leap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }
// `m` indexes the table as m - 1, so it must be 1 to 12 before the call.
int DaysIn(int y, int m) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && Leap(y) ? 29 : kDays[m - 1];
}
// Sakamoto's method: January and February count as months of the year before, so a leap day falls
// at the end of the counted year. For 29 February 2024, y becomes 2023 and the sum is 2023 + 505 -
// 20 + 5 + 3 + 29 = 2545, which leaves 4, a Thursday.
int Weekday(int y, int m, int d) {  // 0 = Sunday
  static const int t[] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
  if (m < 3) --y;
  return (y + y / 4 - y / 100 + y / 400 + t[m - 1] + d) % 7;
}
// The order of the tests matters: the month is checked before DaysIn uses it as an index.
// wDayOfWeek is not looked at, since Normalise computes it anew.
bool ValidTime(const SYSTEMTIME& s) {
  return s.wYear >= 1601 && s.wYear <= 9999 && s.wMonth >= 1 && s.wMonth <= 12 && s.wDay >= 1 &&
         s.wDay <= DaysIn(s.wYear, s.wMonth) && s.wHour < 24 && s.wMinute < 60 && s.wSecond < 60 &&
         s.wMilliseconds < 1000;
}
// Brings the day back into its month and makes the weekday agree with the date. Callers that
// change just the month or the year depend on it: 31 January moved to February 2024 becomes the
// 29th.
void Normalise(SYSTEMTIME& s) {
  s.wDay = static_cast<WORD>(std::min<int>(s.wDay, DaysIn(s.wYear, s.wMonth)));
  s.wDayOfWeek = static_cast<WORD>(Weekday(s.wYear, s.wMonth, s.wDay));
}

// strchr also finds the terminating zero of its string, so a zero byte has to be excluded
// separately.
bool IsField(char c) { return std::strchr("dMyHhmst", c) != nullptr && c != 0; }

// Splits a format: runs of a field letter are fields, quoted text ('' is a quote) and any
// other character are literals. Shift-JIS characters are kept whole.
std::vector<Token> Parse(const std::string& f) {
  std::vector<Token> out;
  // Joins neighbouring literal characters into one token. A new token starts only at the beginning
  // or after a field, so "yyyy/MM/dd" gives five tokens: year, slash, month, slash, day.
  auto literal = [&](const std::string& s) {
    if (out.empty() || out.back().kind) out.push_back({});
    out.back().text += s;
  };
  for (size_t i = 0; i < f.size();) {
    char c = f[i];
    if (c == '\'') {
      size_t j = i + 1;
      std::string s;
      while (j < f.size()) {
        if (f[j] == '\'') {
          // Inside quotes a doubled quote stands for one quote character and does not end the
          // text.
          if (j + 1 < f.size() && f[j + 1] == '\'') {
            s += '\'';
            j += 2;
            continue;
          }
          break;
        }
        // Steps by whole characters, because the second byte of a Shift-JIS character can have the
        // value of an ASCII letter and would otherwise be read as a field.
        size_t n = NextChar(f, j);
        s.append(f, j, n - j);
        j = n;
      }
      // An empty pair of quotes outside quoted text also means one quote character. The loop above
      // stopped at once in that case and left `s` empty.
      if (i + 1 < f.size() && f[i + 1] == '\'' && s.empty()) s.push_back('\'');
      literal(s);
      // Skips the closing quote. When the quote is never closed, `j` is already the end of the
      // format and the minimum keeps `i` from passing it.
      i = std::min(j + 1, f.size());
    } else if (IsField(c)) {
      size_t j = i;
      while (j < f.size() && f[j] == c) ++j;
      out.push_back({c, static_cast<int>(j - i), {}});
      i = j;
    } else {
      size_t n = NextChar(f, i);
      literal(f.substr(i, n - i));
      i = n;
    }
  }
  return out;
}

std::string DefaultFormat(DWORD style) {
  return (style & DTS_LONGDATEFORMAT) ? "yyyy'年'M'月'd'日'" : "yyyy/MM/dd";
}

std::string Num(int v, int width) {
  char buf[16];
  snprintf(buf, sizeof buf, "%0*d", width, v);
  return buf;
}

// The letter count selects the form: for a Sunday the 5th, "d" gives 5, "dd" gives 05, "ddd" the
// one-character weekday and "dddd" the full weekday. Painting, hit testing and WM_GETTEXT all use
// this text, so they agree with each other.
std::string FieldText(const Token& p, const SYSTEMTIME& s) {
  int n = p.len;
  switch (p.kind) {
    case 'd':
      if (n >= 3) return std::string(kWeekdays[s.wDayOfWeek % 7]) + (n >= 4 ? "曜日" : "");
      return Num(s.wDay, n >= 2 ? 2 : 1);
    case 'M':
      return n >= 3 ? Num(s.wMonth, 1) + "月" : Num(s.wMonth, n >= 2 ? 2 : 1);
    case 'y':
      if (n >= 3) return Num(s.wYear, 1);
      // Two letters give the last two digits of the year and one letter the last digit: 2024 is
      // shown as 24 or as 4.
      return n == 2 ? Num(s.wYear % 100, 2) : Num(s.wYear % 10, 1);
    case 'H':
      return Num(s.wHour, n >= 2 ? 2 : 1);
    case 'h':
      // The twelve-hour clock has no hour 0: hours 0 and 12 both show as 12, and 13 shows as 1.
      return Num(s.wHour % 12 == 0 ? 12 : s.wHour % 12, n >= 2 ? 2 : 1);
    case 'm':
      return Num(s.wMinute, n >= 2 ? 2 : 1);
    case 's':
      return Num(s.wSecond, n >= 2 ? 2 : 1);
    case 't':
      return s.wHour < 12 ? "午前" : "午後";
    default:
      return p.text;
  }
}

std::string Text(const Picker* dp) {
  std::string s;
  for (const auto& p : dp->tokens) s += FieldText(p, dp->st);
  return s;
}

// A field the user edits (the weekday follows the date).
bool Editable(const Token& p) { return p.kind && !(p.kind == 'd' && p.len >= 3); }

// Keeps the caller's string as given, even when empty, since WM_STYLECHANGED uses the emptiness to
// tell that the default format is in use. The old field index means nothing for the new tokens, so
// the focus goes to the first editable field, or to -1 when there is none.
void SetFormat(HWND hwnd, Picker* dp, const std::string& f) {
  dp->format = f;
  dp->tokens = Parse(f.empty() ? DefaultFormat(Style(hwnd)) : f);
  dp->field = -1;
  for (size_t i = 0; i < dp->tokens.size() && dp->field < 0; ++i)
    if (Editable(dp->tokens[i])) dp->field = static_cast<int>(i);
  dp->typed.clear();
  InvalidateRect(hwnd, nullptr, TRUE);
}

void NotifyChange(HWND hwnd, const Picker* dp) {
  // The structure starts zeroed, so a parent told GDT_NONE gets a zero date and not the one the
  // picker still remembers.
  NMDATETIMECHANGE nm{};
  nm.dwFlags = dp->none ? GDT_NONE : GDT_VALID;
  if (!dp->none) nm.st = dp->st;
  SendNotify(hwnd, DTN_DATETIMECHANGE, &nm);
}

// The user's new date: shown and told to the parent when it differs.
void UserSet(HWND hwnd, Picker* dp, SYSTEMTIME s, bool none) {
  Normalise(s);
  if (!ValidTime(s)) return;
  // Comparing the raw bytes works because SYSTEMTIME is eight WORDs without padding. The weekday
  // is among them, which is why `s` is normalised before this line. A change of `none` alone also
  // counts as a difference.
  bool same = none == dp->none && memcmp(&s, &dp->st, sizeof s) == 0;
  dp->st = s;
  dp->none = none;
  InvalidateRect(hwnd, nullptr, TRUE);
  if (!same) NotifyChange(hwnd, dp);
}

// Steps the focused field by `delta`, wrapping round inside its range.
void Step(HWND hwnd, Picker* dp, int delta) {
  // Without a date there is nothing to step, so the arrow keys do nothing while the box is
  // unchecked.
  if (dp->field < 0 || dp->none) return;
  SYSTEMTIME s = dp->st;
  // The remainder of a negative number is negative in C++, so the span is added and the remainder
  // taken again. For January minus one, wrap(0, 1, 12) computes -1, then 11, and returns 12;
  // wrap(13, 1, 12) returns 1.
  auto wrap = [](int v, int lo, int hi) {
    return lo + ((v - lo) % (hi - lo + 1) + (hi - lo + 1)) % (hi - lo + 1);
  };
  switch (dp->tokens[static_cast<size_t>(dp->field)].kind) {
    case 'd':
      s.wDay = static_cast<WORD>(wrap(s.wDay + delta, 1, DaysIn(s.wYear, s.wMonth)));
      break;
    case 'M':
      // The year stays the same when the month wraps, as each field is stepped on its own. A day
      // too large for the new month is cut down by Normalise in UserSet.
      s.wMonth = static_cast<WORD>(wrap(s.wMonth + delta, 1, 12));
      break;
    case 'y':
      // The year stops at its limits and does not wrap round.
      s.wYear = static_cast<WORD>(std::clamp(s.wYear + delta, 1601, 9999));
      break;
    case 'H':
    case 'h':
      s.wHour = static_cast<WORD>(wrap(s.wHour + delta, 0, 23));
      break;
    case 'm':
      s.wMinute = static_cast<WORD>(wrap(s.wMinute + delta, 0, 59));
      break;
    case 's':
      s.wSecond = static_cast<WORD>(wrap(s.wSecond + delta, 0, 59));
      break;
    case 't':
      // There are just two halves of the day, so Up and Down do the same here: 9 becomes 21 and 21
      // becomes 9.
      s.wHour = static_cast<WORD>((s.wHour + 12) % 24);
      break;
    default:
      return;
  }
  dp->typed.clear();
  UserSet(hwnd, dp, s, false);
}

// A digit typed into the focused field: the digits typed so far make its value once it is
// valid (a year once it has four digits); a full field starts again with the next digit.
void Digit(HWND hwnd, Picker* dp, char c) {
  if (dp->field < 0 || dp->none) return;
  const Token& p = dp->tokens[static_cast<size_t>(dp->field)];
  // The year takes four digits even when the format shows fewer of them.
  int maxDigits = p.kind == 'y' ? 4 : 2;
  if (static_cast<int>(dp->typed.size()) >= maxDigits) dp->typed.clear();
  // Each valid prefix is applied at once. Typing 3 and then 1 into the day of a 31-day month sets
  // day 3, then day 31, and the parent is told of both. An invalid prefix stays in `typed` without
  // changing the date, so 0 followed by 5 still gives 5.
  dp->typed += c;
  int v = atoi(dp->typed.c_str());
  SYSTEMTIME s = dp->st;
  bool ok = true;
  switch (p.kind) {
    case 'd':
      ok = v >= 1 && v <= DaysIn(s.wYear, s.wMonth);
      s.wDay = static_cast<WORD>(v);
      break;
    case 'M':
      ok = v >= 1 && v <= 12;
      s.wMonth = static_cast<WORD>(v);
      break;
    case 'y':
      // Shorter input would be a wrong year for the moment, so the date stays as it is until the
      // fourth digit.
      ok = dp->typed.size() == 4 && v >= 1601;
      s.wYear = static_cast<WORD>(v);
      break;
    case 'H':
      ok = v < 24;
      s.wHour = static_cast<WORD>(v);
      break;
    case 'h':
      ok = v >= 1 && v <= 12;
      // The typed hour stays in the half of the day already set. With 15:00 stored, 1 gives 13 and
      // 12 gives 12; with 09:00 stored, 12 gives 0.
      s.wHour = static_cast<WORD>(v % 12 + (s.wHour >= 12 ? 12 : 0));
      break;
    case 'm':
      ok = v < 60;
      s.wMinute = static_cast<WORD>(v);
      break;
    case 's':
      ok = v < 60;
      s.wSecond = static_cast<WORD>(v);
      break;
    default:
      ok = false;
  }
  if (ok) UserSet(hwnd, dp, s, false);
}

void MoveField(HWND hwnd, Picker* dp, int dir) {
  // Looks from the focused token in the given direction for the next editable one, passing over
  // literals and weekdays. At either end nothing is found and the focus stays where it is, with no
  // wrapping.
  int n = static_cast<int>(dp->tokens.size());
  for (int i = dp->field + dir; i >= 0 && i < n; i += dir)
    if (Editable(dp->tokens[static_cast<size_t>(i)])) {
      dp->field = i;
      dp->typed.clear();
      InvalidateRect(hwnd, nullptr, TRUE);
      return;
    }
}

// Places of the parts: the check box (DTS_SHOWNONE), the text and the drop button.
struct Layout {
  RECT check, text, button;
};
Layout Place(HWND hwnd) {
  RECT rc;
  GetClientRect(hwnd, &rc);
  Layout l{};
  int bw = GetSystemMetrics(SM_CXVSCROLL);
  l.button = {rc.right - bw, rc.top, rc.right, rc.bottom};
  // Without DTS_SHOWNONE the check box has no width, so the text can be placed from `check.right`
  // in both cases: at x = 4 without the box and at x = 17 with it.
  l.check = {rc.left + 2, rc.top, rc.left + 2, rc.bottom};
  if (Style(hwnd) & DTS_SHOWNONE) {
    int y = (rc.bottom - kCheckBox) / 2;
    l.check = {rc.left + 2, y, rc.left + 2 + kCheckBox, y + kCheckBox};
  }
  l.text = {l.check.right + 2, rc.top, l.button.left, rc.bottom};
  return l;
}

// The rectangles of the tokens on `hdc` (the font selected).
std::vector<RECT> TokenRects(HDC hdc, const Picker* dp, const RECT& text) {
  // Gives one rectangle per token in the same order, so an index into the result is also an index
  // into `tokens`. Paint and Click both rely on that, and both must select the same font first, or
  // clicks would land on other fields than the ones drawn.
  std::vector<RECT> out;
  int x = text.left;
  for (const auto& p : dp->tokens) {
    std::string s = FieldText(p, dp->st);
    SIZE sz{};
    GetTextExtentPoint32A(hdc, s.c_str(), static_cast<int>(s.size()), &sz);
    out.push_back({x, text.top, x + sz.cx, text.bottom});
    x += sz.cx;
  }
  return out;
}

void Paint(HWND hwnd, Picker* dp) {
  PAINTSTRUCT ps;
  HDC hdc = BeginPaint(hwnd, &ps);
  if (!hdc) {
    EndPaint(hwnd, &ps);
    return;
  }
  RECT rc;
  GetClientRect(hwnd, &rc);
  bool enabled = IsWindowEnabled(hwnd) != FALSE;
  FillRect(hdc, &rc, GetSysColorBrush(enabled ? COLOR_WINDOW : COLOR_3DFACE));
  Layout l = Place(hwnd);
  if (Style(hwnd) & DTS_SHOWNONE)
    DrawFrameControl(
        hdc, &l.check, DFC_BUTTON,
        DFCS_BUTTONCHECK | (dp->none ? 0 : DFCS_CHECKED) | (enabled ? 0 : DFCS_INACTIVE));
  DrawFrameControl(
      hdc, &l.button, DFC_SCROLL,
      DFCS_SCROLLCOMBOBOX | (enabled ? 0 : DFCS_INACTIVE) | (dp->calendar ? DFCS_PUSHED : 0));
  HGDIOBJ oldFont = dp->font ? SelectObject(hdc, dp->font) : nullptr;
  SetBkMode(hdc, TRANSPARENT);
  std::vector<RECT> rects = TokenRects(hdc, dp, l.text);
  bool grey = !enabled || dp->none;
  for (size_t i = 0; i < dp->tokens.size(); ++i) {
    // The highlight needs the keyboard focus and a date, since the field cannot be edited without
    // either.
    bool hot = dp->focus && !dp->none && static_cast<int>(i) == dp->field;
    if (hot) FillRect(hdc, &rects[i], GetSysColorBrush(COLOR_HIGHLIGHT));
    SetTextColor(hdc, GetSysColor(grey  ? COLOR_GRAYTEXT
                                  : hot ? COLOR_HIGHLIGHTTEXT
                                        : COLOR_WINDOWTEXT));
    std::string s = FieldText(dp->tokens[i], dp->st);
    DrawTextA(hdc, s.c_str(), static_cast<int>(s.size()), &rects[i],
              DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_NOCLIP);
  }
  if (oldFont) SelectObject(hdc, oldFont);
  EndPaint(hwnd, &ps);
}

// ---- the dropped month calendar ------------------------------------------------------------
// Its record is the picker's window: it shows the month of `shown` and picks into the picker.
struct Calendar {
  HWND picker = nullptr;
  // A working copy of the picker's date. Browsing changes only this copy, and the picker's own
  // date stays as it was until Pick.
  SYSTEMTIME shown{};
};

constexpr int kCellW = 24, kCellH = 18, kCalHeader = 22;
// The seven rows are the weekday names and six weeks. Six are needed when a long month starts late
// in the week: 31 days from a Saturday take 6 + 31 = 37 cells, more than five weeks hold.
SIZE CalendarSize() { return {7 * kCellW + 4, kCalHeader + 7 * kCellH + 4}; }

void CloseCalendar(HWND hwnd, Picker* dp) {
  if (!dp->calendar) return;
  HWND cal = dp->calendar;
  // Cleared before the calls below, which send messages that can lead back here, for instance
  // through a loss of focus. The second call then returns at the top and DTN_CLOSEUP is sent once.
  dp->calendar = nullptr;
  if (GetCapture() == cal) ReleaseCapture();
  // The calendar's WM_NCDESTROY deletes its Calendar record, so a caller must not touch its
  // `Calendar*` after this function.
  DestroyWindow(cal);
  InvalidateRect(hwnd, nullptr, TRUE);
  SendNotify(hwnd, DTN_CLOSEUP);
}

void DropCalendar(HWND hwnd, Picker* dp) {
  if (dp->calendar || dp->none) return;
  // Sent before the date is copied below, so a date the parent sets while handling it is the one
  // the calendar opens with.
  SendNotify(hwnd, DTN_DROPDOWN);
  RECT wr;
  GetWindowRect(hwnd, &wr);
  SIZE sz = CalendarSize();
  int x = (Style(hwnd) & DTS_RIGHTALIGN) ? wr.right - sz.cx : wr.left;
  // The window takes over this record: it is passed as the creation parameter, stored in
  // WM_NCCREATE and deleted in WM_NCDESTROY.
  auto* cal = new Calendar{hwnd, dp->st};
  dp->calendar =
      CreateWindowExA(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, kCalendarClass, "", WS_POPUP | WS_BORDER, x,
                      wr.bottom, sz.cx, sz.cy, hwnd, nullptr, nullptr, cal);
  if (!dp->calendar) return;
  // Shown without activation, so the keyboard focus stays with the picker, whose Key passes the
  // keys on to CalendarKey. Taking the focus would make the picker close the calendar in
  // WM_KILLFOCUS.
  ShowWindow(dp->calendar, SW_SHOWNA);
  // The capture brings clicks outside the popup to CalendarProc, which closes the calendar on
  // them.
  SetCapture(dp->calendar);
  InvalidateRect(hwnd, nullptr, TRUE);
}

// The day under a point of the calendar's client area (0 when none).
int DayAt(const Calendar* c, POINT pt) {
  // Points left of the grid are refused here because integer division rounds toward zero: x = 1
  // would give (1 - 2) / 24 = 0 and count as the first column.
  if (pt.y < kCalHeader + kCellH || pt.x < 2) return 0;
  int col = (pt.x - 2) / kCellW, row = (pt.y - kCalHeader - kCellH) / kCellH;
  if (col > 6 || row > 5) return 0;
  int first = Weekday(c->shown.wYear, c->shown.wMonth, 1);
  // Undoes the cell placement of PaintCalendar. February 2024 starts on a Thursday, so `first` is
  // 4: the point (100, 45) is column 4, row 0, and gives 0 + 4 - 4 + 1 = day 1. Cells before the
  // first or after the last day fall outside the range and give 0.
  int d = row * 7 + col - first + 1;
  return d >= 1 && d <= DaysIn(c->shown.wYear, c->shown.wMonth) ? d : 0;
}

void ShiftMonth(SYSTEMTIME& s, int delta) {
  // Counts months from year 0, so the year carries by itself. January 2024 back by one is 2024 *
  // 12 + 0 - 1 = 24287, which divides into year 2023 and remainder 11, December. A result outside
  // 1601 to 9999 leaves the date unchanged.
  int m = s.wYear * 12 + (s.wMonth - 1) + delta;
  if (m / 12 < 1601 || m / 12 > 9999) return;
  s.wYear = static_cast<WORD>(m / 12);
  s.wMonth = static_cast<WORD>(m % 12 + 1);
  Normalise(s);
}

void PaintCalendar(HWND hwnd, Calendar* c) {
  PAINTSTRUCT ps;
  HDC hdc = BeginPaint(hwnd, &ps);
  if (!hdc) {
    EndPaint(hwnd, &ps);
    return;
  }
  RECT rc;
  GetClientRect(hwnd, &rc);
  FillRect(hdc, &rc, GetSysColorBrush(COLOR_WINDOW));
  RECT head{0, 0, rc.right, kCalHeader};
  FillRect(hdc, &head, GetSysColorBrush(COLOR_3DFACE));
  SetBkMode(hdc, TRANSPARENT);
  SetTextColor(hdc, GetSysColor(COLOR_BTNTEXT));
  char title[32];
  snprintf(title, sizeof title, "%d年%d月", c->shown.wYear, c->shown.wMonth);
  DrawTextA(hdc, title, -1, &head, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
  RECT prev{2, 2, 2 + kCalHeader - 4, kCalHeader - 2},
      next{rc.right - kCalHeader + 2, 2, rc.right - 2, kCalHeader - 2};
  DrawFrameControl(hdc, &prev, DFC_SCROLL, DFCS_SCROLLLEFT);
  DrawFrameControl(hdc, &next, DFC_SCROLL, DFCS_SCROLLRIGHT);
  SetTextColor(hdc, GetSysColor(COLOR_WINDOWTEXT));
  for (int col = 0; col < 7; ++col) {
    RECT r{2 + col * kCellW, kCalHeader, 2 + (col + 1) * kCellW, kCalHeader + kCellH};
    DrawTextA(hdc, kWeekdays[col], -1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
  }
  int first = Weekday(c->shown.wYear, c->shown.wMonth, 1);
  for (int d = 1; d <= DaysIn(c->shown.wYear, c->shown.wMonth); ++d) {
    // The cell number counts from the Sunday of the first week. For 29 February 2024 it is 4 + 29
    // - 1 = 32, so column 4, row 4. The rectangle adds one more row for the weekday names.
    int cell = first + d - 1, col = cell % 7, row = cell / 7;
    RECT r{2 + col * kCellW, kCalHeader + (row + 1) * kCellH, 2 + (col + 1) * kCellW,
           kCalHeader + (row + 2) * kCellH};
    bool sel = d == c->shown.wDay;
    if (sel) FillRect(hdc, &r, GetSysColorBrush(COLOR_HIGHLIGHT));
    SetTextColor(hdc, GetSysColor(sel ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
    std::string s = Num(d, 1);
    DrawTextA(hdc, s.c_str(), -1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
  }
  EndPaint(hwnd, &ps);
}

// Picks `shown` into the picker and closes the calendar.
void Pick(Calendar* c) {
  HWND picker = c->picker;
  Picker* dp = Record<Picker>(picker);
  if (!dp) return;
  // Starts from the picker's value so that its time of day survives; only year, month and day come
  // from the calendar.
  SYSTEMTIME s = dp->st;
  s.wYear = c->shown.wYear;
  s.wMonth = c->shown.wMonth;
  s.wDay = c->shown.wDay;
  // Closing deletes `c`, so everything needed from it has been copied by now. The parent sees
  // DTN_CLOSEUP first and DTN_DATETIMECHANGE after it.
  CloseCalendar(picker, dp);
  UserSet(picker, dp, s, false);
}

// Keys of the picker while the calendar is down: arrows move the day, Page Up/Down the month,
// Enter picks, Esc and F4 close.
void CalendarKey(HWND hwnd, Calendar* c, WPARAM vk) {
  FILETIME ft;
  auto addDays = [&](int days) {
    SYSTEMTIME s = c->shown;
    SystemTimeToFileTime(&s, &ft);
    ULARGE_INTEGER u{{ft.dwLowDateTime, ft.dwHighDateTime}};
    // FILETIME counts units of 100 nanoseconds, and 86400 seconds of 10,000,000 units make the day
    // used here. A negative product converted to unsigned wraps, so the addition subtracts.
    // Working on the time count carries over month and year ends and lets the conversion back
    // supply the weekday.
    u.QuadPart += static_cast<ULONGLONG>(static_cast<LONGLONG>(days) * 864000000000LL);
    ft = {u.LowPart, u.HighPart};
    // When the conversion fails or the year leaves the range, the shown date stays as it was.
    if (FileTimeToSystemTime(&ft, &s) && s.wYear >= 1601 && s.wYear <= 9999) c->shown = s;
  };
  switch (vk) {
    case VK_LEFT:
      addDays(-1);
      break;
    case VK_RIGHT:
      addDays(1);
      break;
    case VK_UP:
      addDays(-7);
      break;
    case VK_DOWN:
      addDays(7);
      break;
    case VK_PRIOR:
    case VK_NEXT:
      ShiftMonth(c->shown, vk == VK_PRIOR ? -1 : 1);
      break;
    case VK_RETURN:
      Pick(c);
      // Returns without the repaint at the end: Pick has destroyed the window and its record.
      // Closing with Esc or F4 returns for the same reason.
      return;
    case VK_ESCAPE:
    case VK_F4:
      if (Picker* dp = Record<Picker>(c->picker)) CloseCalendar(c->picker, dp);
      return;
    default:
      return;
  }
  InvalidateRect(hwnd, nullptr, TRUE);
}

LRESULT CALLBACK CalendarProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  Calendar* c = Record<Calendar>(hwnd);
  if (msg == WM_NCCREATE) {
    SetRecord(hwnd, static_cast<Calendar*>(reinterpret_cast<CREATESTRUCTA*>(lp)->lpCreateParams));
    return DefWindowProcA(hwnd, msg, wp, lp);
  }
  if (!c) return DefWindowProcA(hwnd, msg, wp, lp);
  switch (msg) {
    case WM_NCDESTROY:
      SetRecord<Calendar>(hwnd, nullptr);
      delete c;
      return DefWindowProcA(hwnd, msg, wp, lp);
    case WM_KEYDOWN:
      CalendarKey(hwnd, c, wp);
      return 0;
    case WM_LBUTTONDOWN: {
      POINT pt{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
      RECT rc;
      GetClientRect(hwnd, &rc);
      // With the capture held, coordinates can lie outside the client area and be negative. The
      // click is used up by closing, so pressing the picker's drop button again closes the
      // calendar and does not reopen it.
      if (!PtInRect(&rc, pt)) {  // a click elsewhere closes it
        if (Picker* dp = Record<Picker>(c->picker)) CloseCalendar(c->picker, dp);
        return 0;
      }
      if (pt.y < kCalHeader) {
        if (pt.x < kCalHeader) ShiftMonth(c->shown, -1);
        if (pt.x >= rc.right - kCalHeader) ShiftMonth(c->shown, 1);
        InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
      }
      if (int d = DayAt(c, pt)) {
        // Pick reads the day from `shown`, so it is stored first. Afterwards `c` and the window
        // are gone and the handler just returns.
        c->shown.wDay = static_cast<WORD>(d);
        Pick(c);
      }
      return 0;
    }
    case WM_CAPTURECHANGED:
      return 0;
    case WM_PAINT:
      PaintCalendar(hwnd, c);
      return 0;
    case WM_ERASEBKGND:
      // PaintCalendar fills the whole client area itself, so erasing beforehand would only add
      // flicker.
      return 1;
    default:
      return DefWindowProcA(hwnd, msg, wp, lp);
  }
}

// ---- text entry (DTS_APPCANPARSE) ----------------------------------------------------------
void EndEdit(HWND hwnd, Picker* dp, bool take);

LRESULT CALLBACK EditProc(HWND edit, UINT msg, WPARAM wp, LPARAM lp) {
  HWND picker = GetParent(edit);
  Picker* dp = Record<Picker>(picker);
  WNDPROC base = dp ? dp->editProc : DefWindowProcA;
  // Holds only while the entry is open. EndEdit clears `dp->edit` before it moves the focus and
  // destroys the window, so the messages caused by that go straight to the base procedure and do
  // not end the entry twice.
  if (dp && dp->edit == edit) {
    // Asks a dialog for all keys; otherwise it would use Enter and Esc for its own buttons.
    if (msg == WM_GETDLGCODE) return DLGC_WANTALLKEYS | CallWindowProcA(base, edit, msg, wp, lp);
    if (msg == WM_KEYDOWN && (wp == VK_RETURN || wp == VK_ESCAPE)) {
      EndEdit(picker, dp, wp == VK_RETURN);
      return 0;
    }
    if (msg == WM_CHAR && (wp == '\r' || wp == 0x1B)) return 0;
    if (msg == WM_KILLFOCUS) {
      // The base procedure runs first, since EndEdit destroys this window. Leaving the edit takes
      // the text just as Enter does.
      LRESULT r = CallWindowProcA(base, edit, msg, wp, lp);
      EndEdit(picker, dp, true);
      return r;
    }
  }
  return CallWindowProcA(base, edit, msg, wp, lp);
}

void BeginEdit(HWND hwnd, Picker* dp) {
  if (dp->edit) return;
  Layout l = Place(hwnd);
  std::string text = Text(dp);
  dp->edit = CreateWindowExA(0, "EDIT", text.c_str(), WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL,
                             l.text.left, l.text.top, l.text.right - l.text.left,
                             l.text.bottom - l.text.top, hwnd, nullptr, nullptr, nullptr);
  if (!dp->edit) return;
  SendMessageA(dp->edit, WM_SETFONT, reinterpret_cast<WPARAM>(dp->font), 0);
  // The original procedure is kept because EditProc hands on to it whatever it does not handle
  // itself.
  dp->editProc = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrA(dp->edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(EditProc)));
  // Taking the focus sends the picker WM_KILLFOCUS, which drops half-typed digits and closes an
  // open calendar.
  SetFocus(dp->edit);
  SendMessageA(dp->edit, EM_SETSEL, 0, -1);
}

// The typed text goes to the parent (DTN_USERSTRINGA), whose answer becomes the date.
void EndEdit(HWND hwnd, Picker* dp, bool take) {
  HWND edit = dp->edit;
  if (!edit) return;
  dp->edit = nullptr;
  // One byte more than the length makes room for the terminator that GetWindowTextA writes; the
  // resize below cuts it off again. The text has to be read before the window is destroyed.
  std::string typed(static_cast<size_t>(GetWindowTextLengthA(edit)) + 1, '\0');
  typed.resize(
      static_cast<size_t>(GetWindowTextA(edit, typed.data(), static_cast<int>(typed.size()))));
  if (GetFocus() == edit) SetFocus(hwnd);
  DestroyWindow(edit);
  if (!take) return;
  NMDATETIMESTRINGA nm{};
  nm.pszUserString = typed.c_str();
  nm.st = dp->st;
  // The answer starts out as the present state. A parent that ignores the message leaves it
  // untouched, and UserSet then finds no difference and sends no change.
  nm.dwFlags = dp->none ? GDT_NONE : GDT_VALID;
  SendNotify(hwnd, DTN_USERSTRINGA, &nm);
  if (nm.dwFlags == GDT_VALID)
    UserSet(hwnd, dp, nm.st, false);
  else if (nm.dwFlags == GDT_NONE && (Style(hwnd) & DTS_SHOWNONE))
    UserSet(hwnd, dp, dp->st, true);
}

void Click(HWND hwnd, Picker* dp, POINT pt) {
  // Moving the focus here also ends an open text entry, through the WM_KILLFOCUS handling of
  // EditProc.
  SetFocus(hwnd);
  Layout l = Place(hwnd);
  // The whole strip left of the text works as the check box, not just its 13-pixel square.
  if ((Style(hwnd) & DTS_SHOWNONE) && pt.x < l.text.left) {
    UserSet(hwnd, dp, dp->st, !dp->none);
    return;
  }
  if (PtInRect(&l.button, pt)) {
    if (dp->calendar)
      CloseCalendar(hwnd, dp);
    else
      DropCalendar(hwnd, dp);
    return;
  }
  HDC hdc = GetDC(hwnd);
  HGDIOBJ old = dp->font ? SelectObject(hdc, dp->font) : nullptr;
  std::vector<RECT> rects = TokenRects(hdc, dp, l.text);
  if (old) SelectObject(hdc, old);
  ReleaseDC(hwnd, hdc);
  for (size_t i = 0; i < rects.size(); ++i)
    if (Editable(dp->tokens[i]) && pt.x >= rects[i].left && pt.x < rects[i].right) {
      dp->field = static_cast<int>(i);
      dp->typed.clear();
      InvalidateRect(hwnd, nullptr, TRUE);
    }
}

void Key(HWND hwnd, Picker* dp, WPARAM vk) {
  // While the calendar is down it gets all keys, so the arrows move its day and do not step a
  // field. `c` may be deleted by the call and is not used after it.
  if (dp->calendar) {
    if (auto* c = Record<Calendar>(dp->calendar)) CalendarKey(dp->calendar, c, vk);
    return;
  }
  switch (vk) {
    case VK_LEFT:
    case VK_RIGHT:
      MoveField(hwnd, dp, vk == VK_LEFT ? -1 : 1);
      break;
    case VK_UP:
    case VK_DOWN:
      Step(hwnd, dp, vk == VK_UP ? 1 : -1);
      break;
    case VK_HOME:
    case VK_END:
      // Puts the focus just outside the list so that MoveField's search begins with the first
      // token for Home and the last for End.
      dp->field = vk == VK_HOME ? -1 : static_cast<int>(dp->tokens.size());
      MoveField(hwnd, dp, vk == VK_HOME ? 1 : -1);
      break;
    case VK_SPACE:
      if (Style(hwnd) & DTS_SHOWNONE) UserSet(hwnd, dp, dp->st, !dp->none);
      break;
    case VK_F4:
      DropCalendar(hwnd, dp);
      break;
    case VK_F2:
      if (Style(hwnd) & DTS_APPCANPARSE) BeginEdit(hwnd, dp);
      break;
    default:
      break;
  }
}

LRESULT CALLBACK PickerProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  Picker* dp = Record<Picker>(hwnd);
  if (!dp && msg != WM_NCCREATE) return DefWindowProcA(hwnd, msg, wp, lp);
  switch (msg) {
    case WM_NCCREATE:
      dp = new Picker;
      SetRecord(hwnd, dp);
      GetLocalTime(&dp->st);
      dp->st.wMilliseconds = 0;
      return DefWindowProcA(hwnd, msg, wp, lp);
    case WM_CREATE:
      SetFormat(hwnd, dp, std::string());
      return 0;
    case WM_DESTROY:
      // Destroyed directly and not through CloseCalendar, so the parent gets no DTN_CLOSEUP from a
      // picker that is going away. It happens while the picker's record still exists, since the
      // calendar refers back to the picker.
      if (dp->calendar) DestroyWindow(dp->calendar), dp->calendar = nullptr;
      return 0;
    case WM_NCDESTROY:
      SetRecord<Picker>(hwnd, nullptr);
      delete dp;
      return DefWindowProcA(hwnd, msg, wp, lp);
    case WM_NOTIFYFORMAT:
      return kNotifyFormat;
    case WM_GETDLGCODE:
      return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_SETFONT:
      dp->font = reinterpret_cast<HFONT>(wp);
      if (LOWORD(lp)) InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case WM_GETFONT:
      return reinterpret_cast<LRESULT>(dp->font);
    case WM_GETTEXT:
      return CopyText(dp->none ? std::string() : Text(dp), wp, lp);
    case WM_GETTEXTLENGTH:
      return dp->none ? 0 : static_cast<LRESULT>(Text(dp).size());
    case WM_STYLECHANGED:
      // The default format depends on DTS_LONGDATEFORMAT, so it is rebuilt when the style changes.
      // A format set by the application stays.
      if (dp->format.empty()) SetFormat(hwnd, dp, std::string());
      return 0;
    case DTM_GETSYSTEMTIME: {
      auto* s = reinterpret_cast<SYSTEMTIME*>(lp);
      if (!s) return GDT_ERROR;
      // The caller's structure is left untouched when there is no date.
      if (dp->none) return GDT_NONE;
      *s = dp->st;
      return GDT_VALID;
    }
    case DTM_SETSYSTEMTIME: {
      if (wp == GDT_NONE) {
        // A picker without the check box must have a date, so clearing it is refused.
        if (!(Style(hwnd) & DTS_SHOWNONE)) return FALSE;
        dp->none = true;
      } else {
        const auto* s = reinterpret_cast<const SYSTEMTIME*>(lp);
        // Checked before Normalise, so a date such as 30 February is refused here and not cut down
        // to the end of the month. A wrong weekday is accepted and corrected.
        if (wp != GDT_VALID || !s || !ValidTime(*s)) return FALSE;
        dp->st = *s;
        Normalise(dp->st);
        dp->none = false;
      }
      dp->typed.clear();
      InvalidateRect(hwnd, nullptr, TRUE);
      return TRUE;
    }
    case DTM_SETFORMATA:
      SetFormat(hwnd, dp, TextArg(lp));
      return TRUE;
    case WM_LBUTTONDOWN:
      Click(hwnd, dp, {GET_X_LPARAM(lp), GET_Y_LPARAM(lp)});
      return 0;
    case WM_KEYDOWN:
      Key(hwnd, dp, wp);
      return 0;
    case WM_SYSKEYDOWN:
      // System keys come with Alt held, so this is Alt+Down. The others go to the default
      // procedure, which keeps combinations such as Alt+F4 working.
      if (wp == VK_DOWN) {
        DropCalendar(hwnd, dp);
        return 0;
      }
      return DefWindowProcA(hwnd, msg, wp, lp);
    case WM_CHAR:
      if (wp >= '0' && wp <= '9' && !dp->calendar) Digit(hwnd, dp, static_cast<char>(wp));
      return 0;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      dp->focus = msg == WM_SETFOCUS;
      // A number typed halfway is dropped when the focus changes, so the first digit after coming
      // back starts a new one.
      dp->typed.clear();
      if (msg == WM_KILLFOCUS) CloseCalendar(hwnd, dp);
      InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    default:
      return PaintedControlDefault(hwnd, msg, wp, lp, nullptr, [dp](HWND h) { Paint(h, dp); });
  }
}

}  // namespace

void RegisterDateTimeClass() {
  RegisterControlClass(DATETIMEPICK_CLASSA, PickerProc);
  WNDCLASSEXA wc{};
  wc.cbSize = sizeof wc;
  wc.style = CS_GLOBALCLASS;
  wc.lpfnWndProc = CalendarProc;
  // Reserves the window bytes in which the calendar's record pointer is kept. DropCalendar can
  // create its popup only after this class is registered.
  wc.cbWndExtra = kRecordBytes;
  wc.lpszClassName = kCalendarClass;
  RegisterClassExA(&wc);
}

}  // namespace ctl
}  // namespace pf
