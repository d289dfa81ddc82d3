// The find dialog's pages: file information, photo information, keywords, link, and the date
// page of a folder view. Each edits the dialog's working condition in place.
#include <stdio.h>
#include <string.h>

#include <algorithm>

#include "appcore.h"
#include "commands.h"
#include "dates.h"
#include "find_dlg.h"
#include "propsheet.h"
#include "uikit.h"

namespace {

// These ids match DATE_ITEMS. The range tests in DateCommand and the CheckRadioButton calls rely
// on the ids of each radio set being consecutive.
constexpr int kAllFiles = 256, kPeriod = 257, kDates = 258, kMonths = 259, kDays = 260;
constexpr int kFromDate = 270, kToDate = 271, kMonthCount = 272, kDayCount = 273, kDateKind = 280;

// The block is null until WM_INITDIALOG has stored it and after WM_DESTROY has cleared it, so
// callers must test it.
FindDialogPage* BlockOf(HWND page) {
  return reinterpret_cast<FindDialogPage*>(GetWindowLongPtrA(page, DWLP_USER));
}

void Changed(HWND page) { kqSendOwner(page, OVDLG_UPDATEBUTTONS, 0, 0); }

// The condition text a combo of the page edits, with the bytes it keeps.
LPSTR* TextKey(FindCondition* c, int kind, int id, size_t* limit) {
  *limit = kind == kFindFilePage || kind == kFindLinkPage ? 260 : 256;
  switch (kind) {
    case kFindFilePage:
      return id == 256 ? &c->fileNameKey : id == 257 ? &c->folderKey : nullptr;
    case kFindPhotoPage:
      return id == 270   ? &c->placeKey
             : id == 271 ? &c->photographerKey
             : id == 272 ? &c->memoKey
                         : nullptr;
    case kFindKeywordPage:
      return id >= 256 && id <= 260 ? &c->keywordKeys[id - 256] : nullptr;
    case kFindLinkPage:
      return id == 256 ? &c->linkKey : nullptr;
  }
  return nullptr;
}

// Zero or less is shown as an empty field, which is how an open year, month, day or number looks
// to the user.
void SetNumber(HWND page, int id, int value) {
  char text[16] = "";
  if (value >= 1) snprintf(text, sizeof text, "%d", value);
  SetDlgItemTextA(page, id, text);
}

// Clamping keeps the result inside the narrower type the caller stores it in: 0xFFFF fits a WORD,
// and 99 fits the signed char of a month or day. A text of 70000 read with the limit 0xFFFF gives
// 65535.
int ReadNumber(HWND page, int id, int highest) {
  char text[32] = "";
  GetDlgItemTextA(page, id, text, sizeof text);
  return static_cast<int>(std::clamp<long long>(ParseDecimal(text), 0, highest));
}

SYSTEMTIME Today() {
  SYSTEMTIME today{};
  GetLocalTime(&today);
  return today;
}

SYSTEMTIME DaysBefore(SYSTEMTIME day, int days) {
  AddDaysToDate(&day, -days);
  return day;
}

// ---- File page --------------------------------------------------------------------------------

const struct {
  const char* text;
  int depth;
} kDepths[] = {{"すべての色数", 0},   {"1ﾋﾞｯﾄ(白黒)", 1},      {"4ﾋﾞｯﾄ(16色)", 4},
               {"8ビット(256色)", 8}, {"16ﾋﾞｯﾄ(65536色)", 16}, {"24ﾋﾞｯﾄ(16777216色)", 24}};

// Rebuilds the type list from what the control currently offers: an entry for type 0 first, then
// the reported types. It runs on the first refresh and again on OVDLG_RELOADTYPES.
void ReloadTypes(HWND page, FindDialogPage* b) {
  HWND combo = GetDlgItem(page, 260);
  SendMessageA(combo, CB_RESETCONTENT, 0, 0);
  const LRESULT n =
      kqSendMsg(b->control, OVM_GETIMAGETYPES, 20, reinterpret_cast<LPARAM>(b->types));
  // The count comes from a message, so it is held to the 20 entries asked for; a negative answer
  // leaves just the type 0 entry.
  b->typeCount = static_cast<int>(std::clamp<LRESULT>(n, 0, 20));
  kqImage_AddImageTypeComboBox(combo, 0, IMGTYPE_NAME_SHORT);
  for (int i = 0; i < b->typeCount; ++i)
    kqImage_AddImageTypeComboBox(combo, b->types[i], IMGTYPE_NAME_SHORT);
  // The chosen type may be missing from the new list. The condition then falls back to type 0, and
  // the owner is told because the search has changed without the user touching the combo.
  if (kqImage_SetCurSelImageTypeComboBox(combo, b->condition->containerType) < 0) {
    b->condition->containerType = 0;
    kqImage_SetCurSelImageTypeComboBox(combo, 0);
    Changed(page);
  }
}

void RefreshFilePage(HWND page, FindDialogPage* b, bool first) {
  FindCondition* c = b->condition;
  HWND depth = GetDlgItem(page, 263);
  // The lists are filled only once; later refreshes just move the selections to the condition's
  // values.
  if (first) {
    ReloadTypes(page, b);
    for (const auto& d : kDepths) {
      const LRESULT i = SendMessageA(depth, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(d.text));
      SendMessageA(depth, CB_SETITEMDATA, static_cast<WPARAM>(i), d.depth);
    }
  }
  kqImage_SetCurSelImageTypeComboBox(GetDlgItem(page, 260), c->containerType);
  SetNumber(page, 261, c->minNumber);
  SetNumber(page, 262, c->maxNumber);
  for (int i = 0; i < 6; ++i)
    if (SendMessageA(depth, CB_GETITEMDATA, static_cast<WPARAM>(i), 0) == c->colorDepth)
      SendMessageA(depth, CB_SETCURSEL, static_cast<WPARAM>(i), 0);
}

void BrowseFolder(HWND page, FindDialogPage* b) {
  using Browse = int (*)(HWND, LPCSTR, LPCSTR, LPSTR);
  auto browse = reinterpret_cast<Browse>(PfFindSiblingProc("folderpicker", "kqFolderBrowse"));
  char folder[MAX_PATH + 1] = {};
  const char* start = b->condition->folderKey ? b->condition->folderKey : "";
  if (!browse || browse(page, "ﾌｫﾙﾀﾞを選択して下さい。", start, folder) != 1) return;
  if (ReplaceFindKey(&b->condition->folderKey, folder, 260))
    ShowFindKey(GetDlgItem(page, 257), b->condition->folderKey);
}

void FileCommand(HWND page, FindDialogPage* b, int id, int code) {
  FindCondition* c = b->condition;
  HWND from = GetDlgItem(page, id);
  if (id == 258) {
    BrowseFolder(page, b);
  } else if (id == 260 && code == CBN_SELCHANGE) {
    const LRESULT i = SendMessageA(from, CB_GETCURSEL, 0, 0);
    c->containerType =
        static_cast<WORD>(i < 0 ? 0 : kqImage_GetImageTypeComboBox(from, static_cast<int>(i)));
  } else if ((id == 261 || id == 262) && code == EN_CHANGE) {
    (id == 261 ? c->minNumber : c->maxNumber) = static_cast<WORD>(ReadNumber(page, id, 0xFFFF));
  } else if (id == 263 && code == CBN_SELCHANGE) {
    const LRESULT i = SendMessageA(from, CB_GETCURSEL, 0, 0);
    c->colorDepth = static_cast<WORD>(
        i < 0 ? 0 : SendMessageA(from, CB_GETITEMDATA, static_cast<WPARAM>(i), 0));
  } else {
    return;
  }
  Changed(page);
}

// ---- Photo page -------------------------------------------------------------------------------

// The picker shows a date of the condition (open month or day as the first), or no date.
void ShowPickerDate(HWND picker, int year, int month, int day, const SYSTEMTIME* fallback) {
  // A year above 0 counts as a date. With year 2003, month 5 and day 0 the picker shows 1 May
  // 2003. Without a year the picker is unticked, and a fallback only decides which date appears
  // when the user ticks it.
  SYSTEMTIME shown = fallback ? *fallback : SYSTEMTIME{};
  DWORD flags = GDT_NONE;
  if (year > 0) {
    shown = SYSTEMTIME{};
    shown.wYear = static_cast<WORD>(year);
    shown.wMonth = static_cast<WORD>(month > 0 ? month : 1);
    shown.wDay = static_cast<WORD>(day > 0 ? day : 1);
    flags = GDT_VALID;
  } else if (fallback) {
    // The fallback has to be set as a valid date first, because the GDT_NONE that follows carries
    // no date of its own.
    SendMessageA(picker, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&shown));
  }
  SendMessageA(picker, DTM_SETSYSTEMTIME, flags,
               flags == GDT_VALID ? reinterpret_cast<LPARAM>(&shown) : 0);
}

void RefreshPhotoPage(HWND page, FindDialogPage* b, bool first) {
  FindCondition* c = b->condition;
  if (b->pickers) {
    // On the first refresh an empty condition prepares the pickers with the last 90 days, yet
    // leaves both unticked, so no date enters the condition.
    const SYSTEMTIME today = Today(), before = DaysBefore(today, 90);
    ShowPickerDate(GetDlgItem(page, 256), c->fromYear, c->fromMonth, c->fromDay,
                   first ? &before : nullptr);
    ShowPickerDate(GetDlgItem(page, 259), c->toYear, c->toMonth, c->toDay,
                   first ? &today : nullptr);
    return;
  }
  const int values[] = {c->fromYear, c->fromMonth, c->fromDay, c->toYear, c->toMonth, c->toDay};
  for (int i = 0; i < 6; ++i) SetNumber(page, 256 + i, values[i]);
}

// Zeros make that end of the range open. The casts narrow without a check, so callers keep month
// and day within a signed char.
void StoreDate(FindCondition* c, bool to, int year, int month, int day) {
  (to ? c->toYear : c->fromYear) = static_cast<WORD>(year);
  (to ? c->toMonth : c->fromMonth) = static_cast<signed char>(month);
  (to ? c->toDay : c->fromDay) = static_cast<signed char>(day);
}

void PhotoCommand(HWND page, FindDialogPage* b, int id, int code) {
  if (b->pickers || id < 256 || id > 261) return;
  // A field that can take no more passes the focus on, so a whole date can be typed without the
  // Tab key.
  if (code == EN_MAXTEXT) {
    SetFocus(GetNextDlgTabItem(page, GetDlgItem(page, id), FALSE));
    return;
  }
  if (code != EN_CHANGE) return;
  const bool to = id >= 259;
  const int base = to ? 259 : 256;
  // One edited field rewrites its whole half of the range. A change in 260 has base 259 and reads
  // year, month and day from 259, 260 and 261.
  StoreDate(b->condition, to, ReadNumber(page, base, 9999), ReadNumber(page, base + 1, 99),
            ReadNumber(page, base + 2, 99));
  Changed(page);
}

void PhotoNotify(HWND page, FindDialogPage* b, const NMHDR* note) {
  if (note->code != DTN_DATETIMECHANGE || (note->idFrom != 256 && note->idFrom != 259)) return;
  const auto* change = reinterpret_cast<const NMDATETIMECHANGE*>(note);
  const bool valid = change->dwFlags == GDT_VALID;
  // An unticked picker stores zeros, which opens that end of the range.
  StoreDate(b->condition, note->idFrom == 259, valid ? change->st.wYear : 0,
            valid ? change->st.wMonth : 0, valid ? change->st.wDay : 0);
  Changed(page);
}

// ---- Keyword page -----------------------------------------------------------------------------

void Relabel(HWND page) {
  const bool numbered = IsDlgButtonChecked(page, 270) == BST_CHECKED;
  for (int i = 0; i < 5; ++i) {
    char label[24] = "ｷｰﾜｰﾄﾞ   :";
    if (numbered) snprintf(label, sizeof label, "ｷｰﾜｰﾄﾞ %d :", i + 1);
    SetDlgItemTextA(page, 400 + i, label);
  }
}

void RefreshKeywordPage(HWND page, FindDialogPage* b) {
  const DWORD flags = b->condition->flags;
  CheckDlgButton(page, 270, flags & FINDFLAG_KEYWORDBYNUMBER ? BST_CHECKED : BST_UNCHECKED);
  Relabel(page);
  CheckRadioButton(page, 271, 272, flags & FINDFLAG_KEYWORDOR ? 272 : 271);
}

void SetFlag(FindCondition* c, DWORD flag, bool on) {
  c->flags = on ? c->flags | flag : c->flags & ~flag;
}

void KeywordCommand(HWND page, FindDialogPage* b, int id) {
  if (id == 270) {
    SetFlag(b->condition, FINDFLAG_KEYWORDBYNUMBER, IsDlgButtonChecked(page, 270) == BST_CHECKED);
    Relabel(page);
  } else if (id == 271 || id == 272) {
    SetFlag(b->condition, FINDFLAG_KEYWORDOR, IsDlgButtonChecked(page, 272) == BST_CHECKED);
  } else {
    return;
  }
  Changed(page);
}

// ---- Link page --------------------------------------------------------------------------------

void BrowseLink(HWND page, FindDialogPage* b) {
  auto instance = reinterpret_cast<HINSTANCE>(kqSendMsg(b->control, OVM_GETRESOURCEINSTANCE, 0, 0));
  char file[MAX_PATH + 1] = {};
  if (!PickLinkFile(page, instance, b->condition->linkKey, file)) return;
  if (ReplaceFindKey(&b->condition->linkKey, file, 260)) {
    ShowFindKey(GetDlgItem(page, 256), b->condition->linkKey);
    Changed(page);
  }
}

// ---- Date page --------------------------------------------------------------------------------

bool Checked(HWND page, int id) { return IsDlgButtonChecked(page, id) == BST_CHECKED; }

void ShowDateField(HWND page, FindDialogPage* b, int id, int year, int month, int day) {
  HWND field = GetDlgItem(page, id);
  SYSTEMTIME& kept = id == kFromDate ? b->from : b->to;
  if (b->pickers) {
    ShowPickerDate(field, year, month, day, nullptr);
    kept = SYSTEMTIME{};
    // The picker is read back so that the block holds the date as the control accepted it; without
    // a year the store stays all zero, which FieldDate takes as no date.
    if (year > 0) SendMessageA(field, DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&kept));
    return;
  }
  char text[40] = "";
  if (year || month || day) snprintf(text, sizeof text, "%d/%d/%d", year, month, day);
  SetWindowTextA(field, text);
}

// A date of 258's two fields: the picker's kept value, or the edit's text read as a date.
bool FieldDate(HWND page, FindDialogPage* b, int id, SYSTEMTIME* date) {
  if (b->pickers) {
    *date = id == kFromDate ? b->from : b->to;
    return date->wYear != 0;
  }
  char text[16] = "";
  GetDlgItemTextA(page, id, text, sizeof text);
  *date = Today();
  return kqGetDateFromText(text, 1, date) != 0;
}

// The date fields follow the radios: only the checked kind of period is open.
void EnablePeriod(HWND page) {
  const bool period = Checked(page, kPeriod);
  EnableWindow(GetDlgItem(page, kDateKind), period);
  // A spin button has the id of its edit plus 100, so each count is opened and closed together
  // with its spin.
  const struct {
    int radio, fields[2];
  } groups[] = {{kDates, {kFromDate, kToDate}},
                {kMonths, {kMonthCount, kMonthCount + 100}},
                {kDays, {kDayCount, kDayCount + 100}}};
  for (const auto& g : groups)
    for (int id : g.fields) EnableWindow(GetDlgItem(page, id), period && Checked(page, g.radio));
}

// The condition's dates from the radios: none, two dates, or back from today.
void ApplyPeriod(HWND page, FindDialogPage* b) {
  FindCondition* c = b->condition;
  const bool period = Checked(page, kPeriod);
  EnablePeriod(page);
  // Both ends are cleared first, so each case below only has to store the ends it really has and
  // no date of an earlier choice survives.
  StoreDate(c, false, 0, 0, 0);
  StoreDate(c, true, 0, 0, 0);
  if (period) {
    SYSTEMTIME from{}, to = Today();
    bool hasFrom = true, hasTo = true;
    if (Checked(page, kDates)) {
      hasFrom = FieldDate(page, b, kFromDate, &from);
      hasTo = FieldDate(page, b, kToDate, &to);
    } else if (Checked(page, kMonths)) {
      from = to;
      AddMonthsToDate(&from, -ReadNumber(page, kMonthCount, 999));
    } else if (Checked(page, kDays)) {
      // Counting back ends today: on 31 March a count of 30 gives 1 March to 31 March, and a count
      // of 0 gives today alone.
      from = DaysBefore(to, ReadNumber(page, kDayCount, 999));
    } else {
      hasFrom = hasTo = false;
    }
    if (hasFrom) StoreDate(c, false, from.wYear, from.wMonth, from.wDay);
    if (hasTo) StoreDate(c, true, to.wYear, to.wMonth, to.wDay);
  }
  Changed(page);
}

// Only the first refresh fills the list and sets the counts. Later ones rewrite the date fields
// when the condition has dates, and go back to all files only when a reset meets a condition
// without dates.
void RefreshDatePage(HWND page, FindDialogPage* b, bool first, bool reset) {
  FindCondition* c = b->condition;
  HWND kind = GetDlgItem(page, kDateKind);
  if (first) {
    const struct {
      const char* text;
      DWORD flag;
    } kinds[] = {{"更新されたﾌｧｲﾙ", FINDFLAG_WRITTEN}, {"作成されたﾌｧｲﾙ", FINDFLAG_CREATED}};
    for (const auto& k : kinds) {
      const LRESULT i = SendMessageA(kind, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(k.text));
      SendMessageA(kind, CB_SETITEMDATA, static_cast<WPARAM>(i), static_cast<LPARAM>(k.flag));
    }
    SetDlgItemTextA(page, kMonthCount, "1");
    SetDlgItemTextA(page, kDayCount, "1");
  }
  // One of the two kinds has to be set for the combo to show a choice; written files are the
  // default, and this goes straight into the condition.
  if (!(c->flags & (FINDFLAG_WRITTEN | FINDFLAG_CREATED))) c->flags |= FINDFLAG_WRITTEN;
  // The index relies on the order in which the kinds were added, written first; the combo has no
  // sort style.
  SendMessageA(kind, CB_SETCURSEL, c->flags & FINDFLAG_WRITTEN ? 0 : 1, 0);
  const bool dates =
      c->fromYear || c->toYear || c->fromMonth || c->toMonth || c->fromDay || c->toDay;
  if (dates) {
    ShowDateField(page, b, kFromDate, c->fromYear, c->fromMonth, c->fromDay);
    ShowDateField(page, b, kToDate, c->toYear, c->toMonth, c->toDay);
  } else if (first) {
    // With no dates in the condition the fields suggest the last 90 days, for example 1 April to
    // 30 June. They are not stored until the user turns the period on.
    const SYSTEMTIME today = Today(), before = DaysBefore(today, 90);
    ShowDateField(page, b, kFromDate, before.wYear, before.wMonth, before.wDay);
    ShowDateField(page, b, kToDate, today.wYear, today.wMonth, today.wDay);
  }
  if (first) {
    CheckRadioButton(page, kAllFiles, kPeriod, kAllFiles);
    CheckRadioButton(page, kDates, kDays, kDates);
  } else if (reset && !dates) {
    CheckRadioButton(page, kAllFiles, kPeriod, kAllFiles);
  }
  EnablePeriod(page);
}

void DateCommand(HWND page, FindDialogPage* b, int id, int code) {
  if (id >= kDates && id <= kDays && code == BN_CLICKED) {
    CheckRadioButton(page, kDates, kDays, id);
    CheckRadioButton(page, kAllFiles, kPeriod, kPeriod);
  } else if ((id == kAllFiles || id == kPeriod) && code == BN_CLICKED) {
    CheckRadioButton(page, kAllFiles, kPeriod, id);
  } else if (id == kDateKind && code == CBN_SELCHANGE) {
    const LRESULT i = SendMessageA(GetDlgItem(page, id), CB_GETCURSEL, 0, 0);
    if (i < 0) return;
    // The two kinds exclude each other, so both bits are cleared before the chosen row's flag goes
    // in. The dates do not change, hence the return before ApplyPeriod.
    SetFlag(b->condition, FINDFLAG_WRITTEN | FINDFLAG_CREATED, false);
    SetFlag(b->condition, static_cast<DWORD>(SendDlgItemMessageA(page, id, CB_GETITEMDATA, i, 0)),
            true);
    Changed(page);
    return;
  } else if (!(id >= kFromDate && id <= kDayCount && code == EN_CHANGE && Checked(page, kPeriod))) {
    return;
  }
  ApplyPeriod(page, b);
}

void DateNotify(HWND page, FindDialogPage* b, NMHDR* note) {
  if (note->idFrom != kFromDate && note->idFrom != kToDate) return;
  SYSTEMTIME& kept = note->idFrom == kFromDate ? b->from : b->to;
  if (note->code == DTN_USERSTRING) {
    auto* typed = reinterpret_cast<NMDATETIMESTRINGA*>(note);
    char text[64] = "";
    lstrcpynA(text, typed->pszUserString ? typed->pszUserString : "", sizeof text);
    typed->st = Today();
    typed->dwFlags = kqGetDateFromText(text, 1, &typed->st) ? GDT_VALID : GDT_NONE;
  } else if (note->code == DTN_DATETIMECHANGE) {
    const auto* change = reinterpret_cast<const NMDATETIMECHANGE*>(note);
    // The picked date is kept even while another choice is checked, so it is ready when the user
    // turns to the two dates.
    kept = change->dwFlags == GDT_VALID ? change->st : SYSTEMTIME{};
    if (Checked(page, kPeriod) && Checked(page, kDates)) ApplyPeriod(page, b);
  }
}

// ---- Common -----------------------------------------------------------------------------------

void Refresh(HWND page, FindDialogPage* b, bool first, bool reset) {
  for (int id = 256; id <= 272; ++id) {
    size_t limit;
    LPSTR* key = TextKey(b->condition, b->kind, id, &limit);
    if (!key) continue;
    HWND combo = GetDlgItem(page, id);
    if (first) SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(""));
    ShowFindKey(combo, *key);
  }
  switch (b->kind) {
    case kFindFilePage:
      RefreshFilePage(page, b, first);
      break;
    case kFindPhotoPage:
      RefreshPhotoPage(page, b, first);
      break;
    case kFindKeywordPage:
      RefreshKeywordPage(page, b);
      break;
    case kFindDatePage:
      RefreshDatePage(page, b, first, reset);
      break;
  }
}

void SetLimits(HWND page, const FindDialogPage* b) {
  for (int id = 256; id <= 272; ++id) {
    size_t limit;
    if (TextKey(b->condition, b->kind, id, &limit))
      SendDlgItemMessageA(page, id, CB_LIMITTEXT, b->kind == kFindLinkPage ? 260 : 256, 0);
  }
  auto limit = [page](int id, int n) { SendDlgItemMessageA(page, id, EM_LIMITTEXT, n, 0); };
  if (b->kind == kFindFilePage) {
    limit(261, 3);
    limit(262, 3);
  } else if (b->kind == kFindPhotoPage && !b->pickers) {
    // Positions 0 and 3 are years and take four digits; the months and days take two. The limits
    // also time the jump to the next field in PhotoCommand.
    for (int i = 0; i < 6; ++i) limit(256 + i, i % 3 ? 2 : 4);
  } else if (b->kind == kFindPhotoPage) {
    for (int id : {256, 259})
      SendDlgItemMessageA(page, id, DTM_SETFORMATA, 0,
                          reinterpret_cast<LPARAM>("yyy'年'M'月'd'日'"));
  } else if (b->kind == kFindDatePage) {
    limit(kMonthCount, 3);
    limit(kDayCount, 3);
    for (int id : {kMonthCount, kDayCount}) {
      HWND spin = GetDlgItem(page, id + 100);
      SendMessageA(spin, UDM_SETBUDDY, reinterpret_cast<WPARAM>(GetDlgItem(page, id)), 0);
      // UDM_SETRANGE takes the highest value in the low word and the lowest in the high word, so
      // this is 0 to 999.
      SendMessageA(spin, UDM_SETRANGE, 0, MAKELONG(999, 0));
    }
    if (b->pickers) {
      for (int id : {kFromDate, kToDate})
        SendDlgItemMessageA(page, id, DTM_SETFORMATA, 0, reinterpret_cast<LPARAM>("yy'/ 'M'/ 'd"));
    } else {
      limit(kFromDate, 10);
      limit(kToDate, 10);
    }
  }
}

void Command(HWND page, FindDialogPage* b, int id, int code) {
  size_t limit;
  // Text combos are handled here for every page kind and never reach the page's own handler,
  // whatever the notification.
  if (LPSTR* key = TextKey(b->condition, b->kind, id, &limit)) {
    if (code == 0 || code == CBN_SELCHANGE || code == CBN_EDITCHANGE) {
      // At CBN_SELCHANGE the edit part still shows the old text, so ComboText is told which case
      // this is.
      ReplaceFindKey(key, ComboText(GetDlgItem(page, id), code == CBN_SELCHANGE), limit);
      Changed(page);
    }
    return;
  }
  switch (b->kind) {
    case kFindFilePage:
      FileCommand(page, b, id, code);
      break;
    case kFindPhotoPage:
      PhotoCommand(page, b, id, code);
      break;
    case kFindKeywordPage:
      KeywordCommand(page, b, id);
      break;
    case kFindLinkPage:
      if (id == 257) BrowseLink(page, b);
      break;
    case kFindDatePage:
      DateCommand(page, b, id, code);
      break;
  }
}

}  // namespace

// The key is either a buffer from kqAlloc or, for an empty text, null. The new copy is made before
// the old one is freed, so a failed allocation returns false with the key unchanged. A
// three-letter text takes four bytes with its terminator.
bool ReplaceFindKey(LPSTR* key, const std::string& text, size_t limit) {
  const std::string kept = CutOnCharBoundary(text, limit);
  LPSTR copy = nullptr;
  if (!kept.empty() && !kqAlloc(nullptr, static_cast<int>(kept.size()) + 1, &copy)) return false;
  if (copy) memcpy(copy, kept.c_str(), kept.size() + 1);
  kqFree(*key);
  *key = copy;
  return true;
}

void ShowFindKey(HWND combo, LPCSTR key) {
  const char* text = key ? key : "";
  SetWindowTextA(combo, text);
  // CB_FINDSTRING compares beginnings: the text is added only if no row starts with it, so photo
  // is not added beside photo2003. An empty text is never added here.
  if (*text && SendMessageA(combo, CB_FINDSTRING, static_cast<WPARAM>(-1),
                            reinterpret_cast<LPARAM>(text)) == CB_ERR)
    SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
}

// The kind in the block decides which handlers run, so one procedure serves all the pages. The
// first filling goes through the same OVDLG_REFRESH as later ones, with 1 in wParam to mark it.
INT_PTR CALLBACK FindPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    auto* b = reinterpret_cast<FindDialogPage*>(lParam);
    if (!b) {
      DestroyWindow(page);
      return FALSE;
    }
    // Stored before OVDLG_REFRESH is sent, because that message finds the block through BlockOf.
    SetWindowLongPtrA(page, DWLP_USER, lParam);
    SetLimits(page, b);
    SendMessageA(page, OVDLG_REFRESH, 1, 0);
    *b->focus = GetDlgItem(page, 256);
    // The first field is left in the block for the owner, and FALSE keeps the dialog manager from
    // moving the focus itself.
    return FALSE;
  }
  if (message == WM_HELP) return kqImageOverView_FindDlg(page, message, wParam, lParam);
  FindDialogPage* b = BlockOf(page);
  if (!b) return FALSE;
  switch (message) {
    case OVDLG_REFRESH:
      // Filling the fields sends change notifications back to this procedure. They are ignored
      // while busy is set; otherwise a half-filled page would be read back into the condition and
      // reported as a user's change.
      b->busy = 1;
      Refresh(page, b, wParam == 1, lParam == 1);
      b->busy = 0;
      return TRUE;
    case OVDLG_RELOADTYPES:
      if (b->kind == kFindFilePage) ReloadTypes(page, b);
      return TRUE;
    case WM_COMMAND:
      if (!b->busy) Command(page, b, LOWORD(wParam), HIWORD(wParam));
      return TRUE;
    case WM_NOTIFY: {
      auto* note = reinterpret_cast<NMHDR*>(lParam);
      if (b->busy || !note) return TRUE;
      if (b->kind == kFindPhotoPage) PhotoNotify(page, b, note);
      if (b->kind == kFindDatePage) DateNotify(page, b, note);
      return TRUE;
    }
    case WM_DESTROY:
      SetWindowLongPtrA(page, DWLP_USER, 0);
      return TRUE;
  }
  return FALSE;
}
