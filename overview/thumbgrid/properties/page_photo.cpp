// The photo, keyword and link pages of the property sheet: the shown item's shooting date,
// photographer, place and memo; its five keywords; its link. Every change goes into the
// item's pending copy.
#include <string.h>

#include <commdlg.h>

#include <string>
#include <utility>
#include <vector>

#include "basekit.h"
#include "core.h"
#include "propsheet.h"
#include "uikit.h"

namespace {

// The three pages share this code, so the kind keeps a procedure from working on the record of
// another page.
PageRecord* PageOf(HWND page, int kind) {
  PageRecord* r = PageRecordOf(page);
  return r && r->kind == kind ? r : nullptr;
}

// Uses r->itemIndex and can return null; the show functions then blank and disable their fields.
OverviewItem* WorkItem(PageRecord* r) {
  return reinterpret_cast<OverviewItem*>(
      kqImageOverView_PropertyMsg(r->page, PPM_GETWORKITEM, static_cast<WPARAM>(r->itemIndex), 0));
}

std::string TextOf(HWND page, int id) {
  HWND control = GetDlgItem(page, id);
  // The reported length can be larger than the text really is, so the string is cut at the NUL
  // afterwards. A missing control gives an empty text.
  std::string text(static_cast<size_t>(GetWindowTextLengthA(control)) + 1, '\0');
  GetWindowTextA(control, text.data(), static_cast<int>(text.size()));
  text.resize(strlen(text.c_str()));
  return text;
}

// True when the page is to show `index` (and records it); the hook may keep the page as it is.
bool BeginShow(PageRecord* r, WPARAM wParam) {
  const int index = static_cast<int>(wParam);
  OverviewItem* item = WorkItem(r);
  // False also means that nothing has to be undone: showing is 0 on both ways out. After true it
  // is 1, and the caller must clear it when its controls are filled.
  if (item && r->itemIndex == index && item->shownIndex == index) return false;
  r->itemIndex = index;
  r->showing = 1;
  if (CallPageHook(r, PPM_SHOWITEM, wParam, 0)) {
    r->showing = 0;
    return false;
  }
  return true;
}

// A text field edit under the pending-copy rule (texts compared byte for byte).
template <class Length>
void TextEdited(PageRecord* r, LPSTR OverviewItem::*field, Length OverviewItem::*length,
                const std::string& text) {
  // The member pointers choose the text and its length field, which ReplaceText updates together;
  // a wrong pairing would compile if the types match.
  RecordEdit(
      r, r->itemIndex, [&](const OverviewItem* item) { return !SameItemText(item->*field, text); },
      [&](OverviewItem* copy) { ReplaceText(&(copy->*field), &(copy->*length), text); });
}

// ---- Photo page ---------------------------------------------------------------------------------

bool HasPicker(HWND page) {
  // Control 10256 is either a date picker or the year's edit field, depending on the template, and
  // only its class name tells which. A missing control leaves the name empty and counts as no
  // picker.
  char name[32] = {};
  GetClassNameA(GetDlgItem(page, 10256), name, sizeof name);
  return strcmp(name, DATETIMEPICK_CLASSA) == 0;
}

// In the order year, month, day, hour, minute, second; ShowDate pairs it with its values by index.
constexpr int kDateEdits[] = {10256, 10257, 10258, 10265, 10266, 10267};

void ShowDate(PageRecord* r, const OverviewItem* item) {
  HWND page = r->page;
  if (HasPicker(page)) {
    // The picker keeps its last date here; ShowPhoto has already disabled it.
    if (!item) return;
    // The 0 in third place is the day of the week, which SYSTEMTIME keeps between month and day;
    // the last 0 is the milliseconds.
    SYSTEMTIME t{item->shotYear,   item->shotMonth,  0, item->shotDay, item->shotHour,
                 item->shotMinute, item->shotSecond, 0};
    SendDlgItemMessageA(page, 10256, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&t));
    return;
  }
  if (!item) {
    for (int id : kDateEdits) ShowText(page, id, "");
    return;
  }
  const int values[] = {item->shotYear, item->shotMonth,  item->shotDay,
                        item->shotHour, item->shotMinute, item->shotSecond};
  // A 0 in the hour, minute or second is a real value only with a full date. 2004-5-1 at midnight
  // shows three zeros for the time, while an item with only a year shows blanks beside it.
  const bool dated = item->shotYear && item->shotMonth && item->shotDay;
  for (int i = 0; i < 6; ++i) {
    char text[16] = "";
    if (values[i] || (i >= 3 && dated)) wsprintfA(text, "%d", values[i]);
    ShowText(page, kDateEdits[i], text);
  }
}

void ShowPhoto(PageRecord* r, WPARAM wParam) {
  if (!BeginShow(r, wParam)) return;
  HWND page = r->page;
  const bool readOnly = r->state->readOnly;
  OverviewItem* item = WorkItem(r);
  const bool has = item != nullptr;
  if (HasPicker(page)) {
    // The picker has no read-only state like the edit fields, so it is disabled on a read-only
    // sheet.
    EnableWindow(GetDlgItem(page, 10256), has && !readOnly);
  } else {
    for (int id : kDateEdits) {
      EnableWindow(GetDlgItem(page, id), has);
      SendDlgItemMessageA(page, id, EM_SETREADONLY, readOnly, 0);
    }
  }
  EnableWindow(GetDlgItem(page, 10262), has);
  SendDlgItemMessageA(page, 10262, EM_SETREADONLY, readOnly, 0);
  EnableWindow(GetDlgItem(page, 10270), has && !readOnly);
  EnableWindow(GetDlgItem(page, 10271), has && !readOnly);
  for (int id = 10400; id <= 10409; ++id) EnableWindow(GetDlgItem(page, id), has);
  ShowEditPair(page, 10260, 11260, readOnly, has, has ? item->place : "");
  ShowEditPair(page, 10261, 11261, readOnly, has, has ? item->photographer : "");
  ShowText(page, 10262, has ? item->memo : "");
  ShowDate(r, item);
  // Ends what BeginShow began; the date fields must be filled before it, so that their change
  // messages arrive while the mark is still set.
  r->showing = 0;
}

// Ties an edit field to the item member behind it, so DateTyped can serve all six fields. The
// setters narrow to the member's type.
struct DateEdit {
  int id;
  int (*get)(const OverviewItem*);
  void (*set)(OverviewItem*, int);
};
const DateEdit kDateFields[] = {
    {10256, [](const OverviewItem* i) { return int{i->shotYear}; },
     [](OverviewItem* i, int v) { i->shotYear = static_cast<WORD>(v); }},
    {10257, [](const OverviewItem* i) { return int{i->shotMonth}; },
     [](OverviewItem* i, int v) { i->shotMonth = static_cast<BYTE>(v); }},
    {10258, [](const OverviewItem* i) { return int{i->shotDay}; },
     [](OverviewItem* i, int v) { i->shotDay = static_cast<BYTE>(v); }},
    {10265, [](const OverviewItem* i) { return int{i->shotHour}; },
     [](OverviewItem* i, int v) { i->shotHour = static_cast<BYTE>(v); }},
    {10266, [](const OverviewItem* i) { return int{i->shotMinute}; },
     [](OverviewItem* i, int v) { i->shotMinute = static_cast<BYTE>(v); }},
    {10267, [](const OverviewItem* i) { return int{i->shotSecond}; },
     [](OverviewItem* i, int v) { i->shotSecond = static_cast<BYTE>(v); }},
};

// A typed date field stores its low 16 (year) or 8 bits, as typed.
void DateTyped(PageRecord* r, const DateEdit& field) {
  const int value = static_cast<int>(ParseDecimal(TextOf(r->page, field.id).c_str()));
  // The value takes a trip through an empty item to find what the member will really hold. For a
  // month of 300 that is 44; comparing with 300 itself would report a difference even when 44 is
  // already stored.
  OverviewItem probe{};
  field.set(&probe, value);
  const int stored = field.get(&probe);
  RecordEdit(
      r, r->itemIndex, [&](const OverviewItem* item) { return field.get(item) != stored; },
      [&](OverviewItem* copy) { field.set(copy, stored); });
}

// hundredths is true only for file times: 987 ms are stored as 98. A change in the picker leaves
// the stored hundredths alone.
void SetShotTime(OverviewItem* item, const SYSTEMTIME& t, bool hundredths) {
  item->shotYear = t.wYear;
  item->shotMonth = static_cast<BYTE>(t.wMonth);
  item->shotDay = static_cast<BYTE>(t.wDay);
  item->shotHour = static_cast<BYTE>(t.wHour);
  item->shotMinute = static_cast<BYTE>(t.wMinute);
  item->shotSecond = static_cast<BYTE>(t.wSecond);
  if (hundredths) item->shotHundredths = static_cast<BYTE>(t.wMilliseconds / 10);
}

// Leaves out the hundredths, which the picker does not change either.
bool SameShotTime(const OverviewItem* item, const SYSTEMTIME& t) {
  return item->shotYear == t.wYear && item->shotMonth == t.wMonth && item->shotDay == t.wDay &&
         item->shotHour == t.wHour && item->shotMinute == t.wMinute &&
         item->shotSecond == t.wSecond;
}

void PickerChanged(PageRecord* r, const NMDATETIMECHANGE* change) {
  // The picker can also report that no date is set; that does not clear the stored one.
  if (change->dwFlags != GDT_VALID) return;
  const SYSTEMTIME t = change->st;
  RecordEdit(
      r, r->itemIndex, [&](const OverviewItem* item) { return !SameShotTime(item, t); },
      [&](OverviewItem* copy) { SetShotTime(copy, t, false); });
}

// "作成日時" and "更新日時": the item's own file time into the pending copy.
void TakeFileTime(PageRecord* r, bool creation) {
  HWND page = r->page;
  OverviewControl* c = LiveControl(r->state->control);
  const int index = r->itemIndex;
  // The index is checked here because the array is read directly and not through WorkItem.
  if (!c || index < 0 || index >= c->itemCount || !PageMayEdit(r)) return;
  // Taken from the control's item and not from the pending copy, so the time is that of the item
  // as it stands in the control.
  const OverviewItem* item = c->items[index];
  FILETIME local{};
  SYSTEMTIME t{};
  FileTimeToLocalFileTime(
      creation ? &item->fileInfo.ftCreationTime : &item->fileInfo.ftLastWriteTime, &local);
  FileTimeToSystemTime(&local, &t);
  auto* copy = reinterpret_cast<OverviewItem*>(
      kqImageOverView_PropertyMsg(page, PPM_MAKEEDITCOPY, static_cast<WPARAM>(index), 0));
  if (!copy) return;
  SetShotTime(copy, t, true);
  // copy is not used after this message; the display below asks WorkItem again.
  kqImageOverView_PropertyMsg(page, PPM_TRIMEDITCOPY, static_cast<WPARAM>(index), 0);
  SendMessageA(r->state->sheet, PPM_CHANGED, 0, 0);
  // The new date is written into the fields by the page itself, so their change messages must not
  // count as typing.
  r->showing = 1;
  ShowDate(r, WorkItem(r));
  r->showing = 0;
}

void PhotoCommand(PageRecord* r, WPARAM wParam) {
  HWND page = r->page;
  const int id = LOWORD(wParam), code = HIWORD(wParam);
  const bool change = code == EN_CHANGE || code == EN_UPDATE || code == 0;
  if (code == CBN_SETFOCUS || code == EN_SETFOCUS) SetPageFocus(r, GetDlgItem(page, id));
  // Only without a picker are these six controls edit fields; with one, 10256 reports through
  // WM_NOTIFY instead.
  if (!HasPicker(page))
    for (const DateEdit& field : kDateFields)
      if (field.id == id) {
        // Typing beyond the field's limit moves the focus on to the next control.
        if (code == EN_MAXTEXT) SendMessageA(page, WM_NEXTDLGCTL, 0, 0);
        if (change && PageMayEdit(r)) DateTyped(r, field);
        return;
      }
  // A pick from the list, typing and the code 0 sent by the program all count; ComboText is told
  // about the first, since the edit part does not hold the new entry yet.
  const bool comboChange = code == CBN_EDITCHANGE || code == CBN_SELCHANGE || code == 0;
  switch (id) {
    case 10260:
      if (comboChange)
        TextEdited(r, &OverviewItem::place, &OverviewItem::placeLength,
                   ComboText(GetDlgItem(page, id), code == CBN_SELCHANGE));
      break;
    case 10261:
      if (comboChange)
        TextEdited(r, &OverviewItem::photographer, &OverviewItem::photographerLength,
                   ComboText(GetDlgItem(page, id), code == CBN_SELCHANGE));
      break;
    case 10262:
      if (change) TextEdited(r, &OverviewItem::memo, &OverviewItem::memoLength, TextOf(page, id));
      break;
    case 10270:
    case 10271:
      // 10270 takes the creation time, 10271 the time of the last write.
      if (code == BN_CLICKED) TakeFileTime(r, id == 10270);
      break;
  }
}

// ---- Keyword page -------------------------------------------------------------------------------

void ShowKeywords(PageRecord* r, WPARAM wParam) {
  if (!BeginShow(r, wParam)) return;
  HWND page = r->page;
  OverviewItem* item = WorkItem(r);
  // Keyword n has its label at 10400 + n and its two controls at 10256 + n and 11256 + n;
  // KeywordCommand counts back from the same base.
  for (int n = 0; n < 5; ++n) {
    EnableWindow(GetDlgItem(page, 10400 + n), item != nullptr);
    ShowEditPair(page, 10256 + n, 11256 + n, r->state->readOnly, item != nullptr,
                 item ? item->keywords[n] : "");
  }
  r->showing = 0;
}

void KeywordCommand(PageRecord* r, WPARAM wParam) {
  HWND page = r->page;
  const int id = LOWORD(wParam), code = HIWORD(wParam);
  if (code == CBN_SETFOCUS || code == EN_SETFOCUS) SetPageFocus(r, GetDlgItem(page, id));
  // Keeps n below within 0 to 4, the range that ShowKeywords fills; 10258 gives keywords[2].
  if (id < 10256 || id > 10260) return;
  if (code != CBN_EDITCHANGE && code != CBN_SELCHANGE && code != 0) return;
  const int n = id - 10256;
  const std::string text = ComboText(GetDlgItem(page, id), code == CBN_SELCHANGE);
  RecordEdit(
      r, r->itemIndex,
      [&](const OverviewItem* item) { return !SameItemText(item->keywords[n], text); },
      [&](OverviewItem* copy) { ReplaceText(&copy->keywords[n], &copy->keywordLengths[n], text); });
}

// ---- Link page ----------------------------------------------------------------------------------

void ShowLink(PageRecord* r, WPARAM wParam) {
  if (!BeginShow(r, wParam)) return;
  HWND page = r->page;
  OverviewItem* item = WorkItem(r);
  const bool has = item != nullptr, readOnly = r->state->readOnly;
  // 10256 is shown for editing and 10258 on a read-only sheet. Both get the text, so the visible
  // one is right in either case.
  ShowWindow(GetDlgItem(page, 10256), readOnly ? SW_HIDE : SW_SHOW);
  EnableWindow(GetDlgItem(page, 10256), has && !readOnly);
  ShowWindow(GetDlgItem(page, 10258), readOnly ? SW_SHOW : SW_HIDE);
  EnableWindow(GetDlgItem(page, 10258), has && readOnly);
  EnableWindow(GetDlgItem(page, 10257), has && !readOnly);
  // This button takes the item's own path as the link, so it needs an item that has one.
  EnableWindow(GetDlgItem(page, 10259), has && !readOnly && item->path);
  EnableWindow(GetDlgItem(page, 10400), has);
  SendDlgItemMessageA(page, 10258, EM_SETREADONLY, TRUE, 0);
  ShowText(page, 10256, has ? item->linkPath : "");
  ShowText(page, 10258, has ? item->linkPath : "");
  r->showing = 0;
}

void PutLink(PageRecord* r, const char* link) {
  HWND page = r->page;
  HWND box = GetDlgItem(page, 10256);
  SetWindowTextA(box, link);
  // Code 0 makes LinkCommand record the text just set, so the box has to be filled first. An empty
  // link is recorded too but not added to the list.
  SendMessageA(page, WM_COMMAND, MAKEWPARAM(10256, 0), reinterpret_cast<LPARAM>(box));
  if (*link && SendMessageA(box, CB_FINDSTRING, static_cast<WPARAM>(-1),
                            reinterpret_cast<LPARAM>(link)) == CB_ERR)
    SendMessageA(box, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(link));
}

void BrowseLink(PageRecord* r) {
  OverviewItem* item = WorkItem(r);
  char file[MAX_PATH + 1] = {};
  // A cancelled dialog leaves the link as it was.
  if (PickLinkFile(r->page, r->state->resourceInstance, item ? item->linkPath : nullptr, file))
    PutLink(r, file);
}

void LinkCommand(PageRecord* r, WPARAM wParam) {
  HWND page = r->page;
  const int id = LOWORD(wParam), code = HIWORD(wParam);
  if (code == CBN_SETFOCUS || code == EN_SETFOCUS) SetPageFocus(r, GetDlgItem(page, id));
  OverviewItem* item = WorkItem(r);
  if (id == 10256 && (code == CBN_EDITCHANGE || code == CBN_SELCHANGE || code == 0)) {
    const std::string link =
        CutOnCharBoundary(ComboText(GetDlgItem(page, id), code == CBN_SELCHANGE), 260);
    RecordEdit(
        r, r->itemIndex,
        [&](const OverviewItem* it) {
          // Case is ignored. The second test tells an empty text from none: clearing the field is
          // a change while linkPath is not null, even if it points to an empty string.
          return lstrcmpiA(link.c_str(), it->linkPath ? it->linkPath : "") != 0 ||
                 (link.empty() != !it->linkPath);
        },
        [&](OverviewItem* copy) { ReplaceText(&copy->linkPath, &copy->linkLength, link); });
  } else if (id == 10259 && code == BN_CLICKED && item) {
    // The path is copied first, because PutLink leads back into this function and edits the item
    // while the text is still in use. The temporary lives until the call returns.
    PutLink(r, item->path ? std::string(item->path).c_str() : "");
  } else if (id == 10257 && code == BN_CLICKED && item) {
    BrowseLink(r);
  }
}

// ---- The three procedures -----------------------------------------------------------------------

struct SubPage {
  int kind;
  std::vector<std::pair<int, int>> limits;  // control, characters
  bool slotMessage;
  void (*show)(PageRecord*, WPARAM);
  void (*command)(PageRecord*, WPARAM);
};

// With a picker in the template, the limit for 10256 has no effect, since Limit passes over
// controls that are neither combo box nor edit field.
const SubPage kPhoto{PROPPAGE_PHOTO,
                     {{10256, 4},
                      {10257, 2},
                      {10258, 2},
                      {10265, 2},
                      {10266, 2},
                      {10267, 2},
                      {10261, 62},
                      {10260, 256}},
                     true,
                     ShowPhoto,
                     PhotoCommand};
const SubPage kKeywords{PROPPAGE_KEYWORDS,
                        {{10256, 256}, {10257, 256}, {10258, 256}, {10259, 256}, {10260, 256}},
                        true,
                        ShowKeywords,
                        KeywordCommand};
const SubPage kLink{PROPPAGE_LINK, {{10256, 260}, {10258, 260}}, false, ShowLink, LinkCommand};

// The same control number can be a combo box or an edit field, and each takes its limit by a
// message of its own, so the class name decides.
void Limit(HWND page, int id, int characters) {
  char name[32] = {};
  HWND control = GetDlgItem(page, id);
  if (!control) return;
  GetClassNameA(control, name, sizeof name);
  const bool combo = lstrcmpiA(name, "COMBOBOX") == 0;
  if (combo || lstrcmpiA(name, "EDIT") == 0)
    SendMessageA(control, combo ? CB_LIMITTEXT : EM_LIMITTEXT, static_cast<WPARAM>(characters), 0);
}

INT_PTR RunSubPage(const SubPage& kind, HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    for (const auto& [id, characters] : kind.limits) Limit(page, id, characters);
    // The format is set before the first PPM_SHOWITEM. Letters in single quotes are shown as they
    // are; the others stand for parts of the date.
    if (kind.kind == PROPPAGE_PHOTO && HasPicker(page))
      SendDlgItemMessageA(page, 10256, DTM_SETFORMATA, 0,
                          reinterpret_cast<LPARAM>("yyy'年'M'月'd'日'H'時'm'分's'秒'"));
    PageRecord* r = MakePageRecord(page, lParam, sizeof(PageRecord));
    if (!r) return FALSE;
    // Needs the record made just above, since PageOf would otherwise find none and the page would
    // stay empty.
    SendMessageA(page, PPM_SHOWITEM, static_cast<WPARAM>(r->state->currentItem), 0);
    FinishPageInit(r, lParam, GetDlgItem(page, 10256), kind.slotMessage);
    return FALSE;
  }
  PageRecord* r = PageOf(page, kind.kind);
  if (!r) return FALSE;
  if (message == PPM_SHOWITEM) {
    kind.show(r, wParam);
    SetWindowLongPtrA(page, DWLP_MSGRESULT, 1);
    return TRUE;
  }
  if (message == WM_COMMAND) {
    GenericPageProc(page, message, wParam, lParam);
    // The command reaches the page only if GenericPageProc left no result.
    if (!GetWindowLongPtrA(page, DWLP_MSGRESULT)) kind.command(r, wParam);
    return TRUE;
  }
  if (message == WM_NOTIFY && kind.kind == PROPPAGE_PHOTO) {
    // On the photo page notifications end here and do not reach GenericPageProc; the hook can take
    // them before the picker is looked at.
    if (CallPageHook(r, message, wParam, lParam)) return TRUE;
    auto* note = reinterpret_cast<NMHDR*>(lParam);
    if (note && note->idFrom == 10256 && note->code == DTN_DATETIMECHANGE && PageMayEdit(r))
      PickerChanged(r, reinterpret_cast<NMDATETIMECHANGE*>(lParam));
    return TRUE;
  }
  return GenericPageProc(page, message, wParam, lParam);
}

}  // namespace

INT_PTR CALLBACK PhotoPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
  return RunSubPage(kPhoto, page, message, wParam, lParam);
}

INT_PTR CALLBACK KeywordPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
  return RunSubPage(kKeywords, page, message, wParam, lParam);
}

INT_PTR CALLBACK LinkPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
  return RunSubPage(kLink, page, message, wParam, lParam);
}

// file must have room for MAX_PATH + 1 bytes. It is emptied at the start and can hold the name of
// the current link even when the result is false, so callers should read it only after true.
bool PickLinkFile(HWND owner, HINSTANCE resources, LPCSTR current, char* file) {
  char filter[512] = {};
  const int length = LoadStringA(resources, 10200, filter, sizeof filter - 1);
  if (length > 0) {
    // The last character of the resource text says what separates its parts. It is read before the
    // loop, which overwrites that place too. "Images|*.jpg|" becomes two strings, each with its
    // NUL, and the zeroed rest of the buffer supplies the extra NUL that ends the list.
    const char separator = filter[length - 1];
    for (int i = 0; i < length; ++i) {
      // The second byte of a two-byte character can equal the separator, so both bytes are passed
      // over.
      if (IsDBCSLeadByte(static_cast<BYTE>(filter[i])) && i + 1 < length) {
        ++i;
        continue;
      }
      if (filter[i] == separator) filter[i] = '\0';
    }
  }
  char title[MAX_PATH + 1] = {}, folder[MAX_PATH + 1] = {};
  file[0] = '\0';
  if (current && *current) {
    LPSTR name = nullptr;
    if (GetFullPathNameA(current, sizeof folder, folder, &name) && name) {
      // The name is copied out before the path is cut at it, which leaves the starting folder in
      // folder. A link without a name part gives neither.
      lstrcpynA(file, name, MAX_PATH + 1);
      *name = '\0';
    } else {
      folder[0] = '\0';
    }
  }
  OPENFILENAMEA ofn{};
  ofn.lStructSize = sizeof ofn;
  ofn.hwndOwner = owner;
  ofn.lpstrFilter = filter;
  ofn.nFilterIndex = 1;
  ofn.lpstrFile = file;
  ofn.nMaxFile = MAX_PATH + 1;
  ofn.lpstrFileTitle = title;
  ofn.nMaxFileTitle = sizeof title;
  ofn.lpstrInitialDir = folder[0] ? folder : nullptr;
  ofn.lpstrTitle = "ﾘﾝｸﾌｧｲﾙの選択";
  ofn.Flags = 0x8180C;
  return GetOpenFileNameA(&ofn) != FALSE;
}
