// Find (OVM_FINDSTART ... OVM_FINDRESET): a condition over the items' texts, types, numbers,
// depth and dates, the stepping through matches and the list of all matches.
#include <string.h>

#include <algorithm>
#include <array>
#include <new>
#include <string>
#include <vector>

#include "basekit.h"
#include "dispatch.h"
#include "find.h"
#include "uikit.h"

namespace {

// The condition as given (texts copied) and its matching form (keys compiled), with the list
// of OVM_FINDALL.
struct FindData {
  FindCondition given{};
  FindCondition match{};
  // Tells a FindAll list that came out empty from no list at all; GetFoundItems falls back to the
  // single found position only while this is false.
  bool hasFound = false;
  std::vector<int> found;
};

FindData* DataOf(const OverviewControl* c) { return static_cast<FindData*>(c->find.condition); }

// The text fields of a condition, in record order.
std::array<LPSTR*, 12> Texts(FindCondition& f) {
  // Copying and freeing both walk this list, so a text field missing here would keep the caller's
  // pointer after a record copy and would not be freed with the others.
  return {&f.titleKey,       &f.folderKey,      &f.fileNameKey,    &f.photographerKey,
          &f.placeKey,       &f.memoKey,        &f.keywordKeys[0], &f.keywordKeys[1],
          &f.keywordKeys[2], &f.keywordKeys[3], &f.keywordKeys[4], &f.linkKey};
}

void FreeTexts(FindCondition& f) {
  for (LPSTR* text : Texts(f)) {
    kqFree(*text);
    *text = nullptr;
  }
}

// Copies `source` into `target` with each text copied (compiled when `compile`); false when
// memory ran out (the texts copied so far stay).
bool CopyCondition(const FindCondition& source, FindCondition& target, bool compile) {
  // Texts needs a record it may point into, so the constant source is copied first; only the
  // pointers are duplicated here, not the texts.
  FindCondition from = source;
  target = source;
  const auto sources = Texts(from);
  const auto targets = Texts(target);
  // The record copy above left the source's own pointers in the target. They are nulled before the
  // first allocation, so that after a failure FreeTexts does not free texts belonging to the
  // source.
  for (LPSTR* text : targets) *text = nullptr;
  for (size_t k = 0; k < targets.size(); ++k) {
    const char* given = *sources[k];
    if (!given) continue;
    const int size = static_cast<int>(strlen(given)) + 1;
    if (!kqAlloc(nullptr, size, targets[k])) return false;
    if (compile)
      kqSearchKeyTransWild(given, *targets[k]);
    else
      memcpy(*targets[k], given, static_cast<size_t>(size));
  }
  return true;
}

void ClearCondition(OverviewControl* c) {
  // FindData holds raw text pointers, so both records have to be emptied before the delete; the
  // found list goes with the object.
  if (FindData* data = DataOf(c)) {
    FreeTexts(data->given);
    FreeTexts(data->match);
    delete data;
    c->find.condition = nullptr;
  }
}

// A key against an item text: no key passes, a missing text fails.
bool Contains(const char* text, const char* key, bool withCase) {
  // The key has to be in compiled form, which is why the searches pass the match record and not
  // the given one.
  if (!key) return true;
  return text && kqSearch(text, key, withCase ? 1 : 0) == 1;
}

struct Date {
  int year, month, day;
};

// The bound test: the month counts only when the years are equal (or no year is
// given); the day counts unless a given month already decided.
bool PassesBound(const Date& d, int year, int month, int day, bool lower) {
  // The lower bound rejects smaller values, the upper bound larger ones; equal values pass both.
  auto before = [lower](int a, int b) { return lower ? a < b : a > b; };
  bool decided = false;  // the month test did not end equal
  if (year > 0) {
    if (before(d.year, year)) return false;
    if (d.year != year) decided = true;
  }
  // From 2003/5/10, the date 2003/6/1 passes: the years are equal, 6 is above 5 and decides, and
  // day 1 is not tested. 2004/1/1 passes on its year alone, while 2003/5/9 reaches the day test
  // and fails.
  if (month > 0 && !decided) {
    if (before(d.month, month)) return false;
    if (d.month != month) decided = true;
  }
  // With a day but no month given, the day is tested even when the year has decided: from year
  // 2003 and day 10, the date 2004/1/5 fails.
  if (day > 0 && !(month > 0 && decided) && before(d.day, day)) return false;
  return true;
}

bool PassesDates(const FindCondition& f, const Date& d) {
  return PassesBound(d, f.fromYear, f.fromMonth, f.fromDay, true) &&
         PassesBound(d, f.toYear, f.toMonth, f.toDay, false);
}

// File times are UTC; they are converted to local time first so that the calendar day is the local
// one. After a failed conversion the date is left unset and must not be read.
bool FileDate(const FILETIME& time, Date* date) {
  FILETIME local;
  SYSTEMTIME s;
  if (!FileTimeToLocalFileTime(&time, &local) || !FileTimeToSystemTime(&local, &s)) return false;
  *date = Date{s.wYear, s.wMonth, s.wDay};
  return true;
}

bool DatesMatch(const OverviewControl* c, const OverviewItem* item, const FindCondition& f) {
  // Outside folder mode the items are judged by their shooting date, and the created and written
  // flags play no part.
  if (!(c->styleCopy & OVS_FOLDER))
    return PassesDates(f, Date{item->shotYear, item->shotMonth, item->shotDay});
  // Without a limit the file times are not looked at, so an item whose times cannot be converted
  // still passes.
  if (!f.fromYear && !f.toYear && f.fromMonth <= 0 && f.toMonth <= 0 && f.fromDay <= 0 &&
      f.toDay <= 0)
    return true;
  const bool created = f.flags & FINDFLAG_CREATED, written = f.flags & FINDFLAG_WRITTEN;
  const bool both = !created && !written;
  Date d;
  // With neither flag or with both, one passing date is enough: a file created too early still
  // matches when its last write lies within the bounds.
  if ((created || both) && FileDate(item->fileInfo.ftCreationTime, &d) && PassesDates(f, d))
    return true;
  return (written || both) && FileDate(item->fileInfo.ftLastWriteTime, &d) && PassesDates(f, d);
}

bool KeywordsMatch(const OverviewItem* item, const FindCondition& f) {
  const bool withCase = f.flags & FINDFLAG_CASE, any = f.flags & FINDFLAG_KEYWORDOR;
  bool given = false, anyMatched = false;
  for (int k = 0; k < 5; ++k) {
    const char* key = f.keywordKeys[k];
    if (!key) continue;
    given = true;
    bool matched = false;
    // By number, key 2 is compared with keyword 2 only; otherwise a key may match whichever of the
    // item's five keywords contains it.
    if (f.flags & FINDFLAG_KEYWORDBYNUMBER)
      matched = item->keywords[k] && Contains(item->keywords[k], key, withCase);
    else
      for (int j = 0; j < 5 && !matched; ++j)
        matched = item->keywords[j] && Contains(item->keywords[j], key, withCase);
    if (!matched && !any) return false;
    anyMatched = anyMatched || matched;
  }
  // In the mode where all keys are required, a miss has already returned false, so arriving here
  // means success. In the OR mode one hit is needed: for keys A and B, an item with only A passes
  // here but fails the other mode.
  return !given || !any || anyMatched;
}

// In folder mode a depth test needs the thumbnail's bit count: the thumbnail is loaded without
// read-error boxes, and dropped again when more are loaded than the control keeps.
void LoadDepth(OverviewControl* c, HWND window, int index) {
  const INT quiet = c->errorMode;
  // The control's error mode is borrowed for this one load and put back right after, so other
  // loads keep their setting.
  c->errorMode = 1;
  kqSendMsg(window, OVM_LOADITEMTHUMB, static_cast<WPARAM>(index), 0);
  c->errorMode = quiet;
  if (c->keptCount > c->keepLimit) kqSendMsg(window, OVM_FREEITEMTHUMB, index, 0);
}

bool Matches(OverviewControl* c, HWND window, int index, const FindCondition& f) {
  // The load runs only when a depth is asked for and the item has no stored size, as loading a
  // thumbnail for each item would slow down the other searches.
  if (f.colorDepth && (c->styleCopy & OVS_FOLDER) && c->items[index] &&
      !c->items[index]->storedSize)
    LoadDepth(c, window, index);
  // The record is fetched after the load, because the depth test below reads what the load may
  // have filled in.
  const OverviewItem* item = index < c->itemCount ? c->items[index] : nullptr;
  if (!item) return false;
  // An item without a container type counts as its own container, so a container condition also
  // finds plain image files.
  const WORD container = item->containerType ? item->containerType : item->imageType;
  // Numbers in the condition count from 1 and 0 means no limit: a minimum of 3 accepts an image
  // index of 2 and above.
  const int number = item->imageIndex + 1;
  if ((f.imageType && item->imageType != f.imageType) ||
      (f.containerType && container != f.containerType) || (f.minNumber && number < f.minNumber) ||
      (f.maxNumber && number > f.maxNumber) || (f.colorDepth && item->thumbBits != f.colorDepth))
    return false;
  if (!DatesMatch(c, item, f)) return false;
  const bool withCase = f.flags & FINDFLAG_CASE;
  const std::string folder =
      item->path && item->nameOffset ? std::string(item->path, item->nameOffset) : std::string();
  const char* name =
      item->path ? item->path + std::min<DWORD>(item->nameOffset, item->pathLength) : nullptr;
  // All texts must match. Folder and file name are compared without the case flag; an empty folder
  // part is passed as missing, so a given folder key rejects it.
  return Contains(item->title, f.titleKey, withCase) &&
         Contains(folder.empty() ? nullptr : folder.c_str(), f.folderKey, false) &&
         Contains(name, f.fileNameKey, false) &&
         Contains(item->photographer, f.photographerKey, withCase) &&
         Contains(item->place, f.placeKey, withCase) && Contains(item->memo, f.memoKey, withCase) &&
         KeywordsMatch(item, f) && Contains(item->linkPath, f.linkKey, withCase);
}

void DropFound(OverviewControl* c) {
  if (FindData* data = DataOf(c)) {
    data->hasFound = false;
    // Swapping with an empty vector gives the memory back, which clearing alone would not do.
    std::vector<int>().swap(data->found);
  }
}

LRESULT SetCondition(OverviewControl* c, HWND, UINT, WPARAM, LPARAM lParam) {
  const auto* given = reinterpret_cast<const FindCondition*>(lParam);
  // The size is checked before the old condition is dropped, so a record of the wrong size leaves
  // the current search untouched. A null record clears the condition and counts as success.
  if (given && given->size != FINDCONDITION_SIZE) return 0;
  ClearCondition(c);
  if (!given) return 1;
  auto* data = new (std::nothrow) FindData;
  if (!data) return 0;
  // The control owns the data before the texts are copied, so whatever a failed copy leaves behind
  // is freed by the next ClearCondition.
  c->find.condition = data;
  return CopyCondition(*given, data->given, false) && CopyCondition(*given, data->match, true);
}

LRESULT GetCondition(OverviewControl* c, HWND, UINT, WPARAM, LPARAM lParam) {
  auto* out = reinterpret_cast<FindCondition*>(lParam);
  if (!out || out->size != FINDCONDITION_SIZE) return 0;
  const FindData* data = DataOf(c);
  if (!data) {
    *out = FindCondition{};
    // Clearing also zeroed the size, which is restored so that the caller can pass the record
    // again.
    out->size = FINDCONDITION_SIZE;
    return 0;
  }
  // The caller gets its own copies of the texts as they were given, not the compiled keys, and
  // releases them with OVM_FREEFINDCONDITION.
  return CopyCondition(data->given, *out, false);
}

LRESULT FreeCondition(OverviewControl*, HWND, UINT, WPARAM, LPARAM lParam) {
  auto* record = reinterpret_cast<FindCondition*>(lParam);
  if (!record) return 0;
  // The record itself stays with the caller; its size is zeroed too and must be set again before
  // reuse.
  FreeTexts(*record);
  *record = FindCondition{};
  return 1;
}

LRESULT FindReset(OverviewControl* c, HWND, UINT, WPARAM, LPARAM) {
  ClearCondition(c);
  c->find.foundPosition = -1;
  return 1;
}

LRESULT FindStart(OverviewControl* c, HWND window, UINT, WPARAM wParam, LPARAM lParam) {
  // The search starts next to this position, so -1 makes FindStep begin at the first item going
  // forward and at the last going back. Without a record the stored condition stays in use.
  c->find.foundPosition = static_cast<INT>(wParam);
  if (lParam) SetCondition(c, window, OVM_SETFINDCONDITION, 0, lParam);
  return DataOf(c) ? 1 : 0;
}

// OVM_FINDNEXT and OVM_FINDPREV: every item once, the current one last, wrapping around.
LRESULT FindStep(OverviewControl* c, HWND window, UINT message, WPARAM, LPARAM) {
  FindData* data = DataOf(c);
  if (!data) return -1;
  // Stepping ends the list of an earlier FindAll, so GetFoundItems then answers the one stepped-to
  // item.
  DropFound(c);
  const int count = c->itemCount;
  const bool forward = message == OVM_FINDNEXT;
  int position = c->find.foundPosition;
  // With 5 items and position 3, going forward tests 4, 0, 1, 2, 3 and going back tests 2, 1, 0,
  // 4, 3. A sole match is therefore found again, and a position outside the table restarts at an
  // end.
  for (int tested = 0; tested < count; ++tested) {
    if (forward)
      position = position < 0 || position + 1 >= count ? 0 : position + 1;
    else
      position = position - 1 < 0 || position - 1 >= count ? count - 1 : position - 1;
    if (Matches(c, window, position, data->match)) return c->find.foundPosition = position;
  }
  return c->find.foundPosition = -1;
}

LRESULT FindAll(OverviewControl* c, HWND window, UINT, WPARAM, LPARAM lParam) {
  if (lParam) SetCondition(c, window, OVM_SETFINDCONDITION, 0, lParam);
  c->find.foundPosition = -1;
  FindData* data = DataOf(c);
  if (!data) return 0;
  DropFound(c);
  data->hasFound = true;
  try {
    for (int i = 0; i < c->itemCount; ++i)
      if (Matches(c, window, i, data->match)) {
        // Grows the list by room for 100 more entries at a time, and only when it is full.
        if (data->found.size() == data->found.capacity())
          data->found.reserve(data->found.size() + 100);
        data->found.push_back(i);
      }
  } catch (const std::bad_alloc&) {
    // A partial list is not kept: the count answered is 0, and GetFoundItems agrees with it.
    data->found.clear();
    return 0;
  }
  // A following step continues from the last match of the list.
  if (!data->found.empty()) c->find.foundPosition = data->found.back();
  return static_cast<LRESULT>(data->found.size());
}

LRESULT GetFoundItems(OverviewControl* c, HWND, UINT, WPARAM wParam, LPARAM lParam) {
  const int maximum = static_cast<int>(wParam);
  auto* out = reinterpret_cast<INT*>(lParam);
  const FindData* data = DataOf(c);
  if (data && data->hasFound) {
    const int count = static_cast<int>(data->found.size());
    // A maximum below 1 or a null buffer asks for the count alone. With 7 matches and a maximum of
    // 3, the first three indices are written and 3 is answered.
    if (maximum < 1 || !out) return count;
    const int n = std::min(count, maximum);
    std::copy_n(data->found.begin(), n, out);
    return n;
  }
  const int position = c->find.foundPosition;
  // Items may have been removed since the step, so the position is checked against the present
  // count.
  if (position < 0 || position >= c->itemCount) return 0;
  if (maximum >= 1 && out) out[0] = position;
  return 1;
}

const OvRegister kFindHandlers{{OVM_FINDSTART, &FindStart},
                           {OVM_FINDNEXT, &FindStep},
                           {OVM_FINDPREV, &FindStep},
                           {OVM_FINDALL, &FindAll},
                           {OVM_GETFOUNDITEMS, &GetFoundItems},
                           {OVM_SETFINDCONDITION, &SetCondition},
                           {OVM_GETFINDCONDITION, &GetCondition},
                           {OVM_FREEFINDCONDITION, &FreeCondition},
                           {OVM_FINDRESET, &FindReset}};

}  // namespace

void FreeFindState(OverviewControl* c) {
  ClearCondition(c);
  c->find.foundPosition = -1;
  // Unlike FindReset, the teardown drops the name index as well; this writes to the item records,
  // so it has to run while they still exist.
  DropNameIndex(c);
}
