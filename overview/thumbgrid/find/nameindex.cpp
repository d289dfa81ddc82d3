// The name index (OVM_BUILDLOOKUP, OVM_LOOKUPNAME, OVM_GETLOOKUPRESULT, OVM_RESETLOOKUP): the
// items' folders, file names or paths in sorted order for exact look-ups, kept valid while
// items are inserted, deleted, moved and renamed.
#include <string.h>

#include <algorithm>
#include <new>
#include <string>
#include <vector>

#include "dispatch.h"
#include "find.h"

namespace {

struct NameIndex {
  int key = 0;  // LOOKUPKEY_*
  bool noCase = false;
  std::vector<int> entries;  // item indices in key order
  int firstMatch = 0, matchCount = 0;
};

NameIndex* IndexOf(const OverviewControl* c) { return static_cast<NameIndex*>(c->find.lookup); }

bool IsLeadByte(unsigned char b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }

// One byte of a key in its compared form: an ASCII letter folded to upper case (noCase), the
// trail byte of a Shift-JIS character as it is. `trail` carries the state along the key.
unsigned char FoldByte(char ch, bool noCase, bool& trail) {
  unsigned char b = static_cast<unsigned char>(ch);
  const bool isTrail = trail;
  trail = !isTrail && IsLeadByte(b);
  if (noCase && !isTrail && b >= 'a' && b <= 'z') b = static_cast<unsigned char>(b - 32);
  return b;
}

// The item's key text; a null data() when the item has none.
std::string_view KeyOf(const OverviewItem* item, int key) {
  if (!item || !item->path || item->pathLength < 2) return {};
  const size_t length = item->pathLength - 1;
  const size_t nameOffset = std::min<size_t>(item->nameOffset, length);
  switch (key) {
    case LOOKUPKEY_FOLDER:
      return nameOffset ? std::string_view(item->path, nameOffset) : std::string_view();
    case LOOKUPKEY_FILENAME:
      return std::string_view(item->path + nameOffset, length - nameOffset);
    default:
      return std::string_view(item->path, length);
  }
}

std::string_view EntryKey(const OverviewControl* c, const NameIndex& index, int entry) {
  return KeyOf(c->items[index.entries[entry]], index.key);
}

// A text against an entry's key; an item without key is smaller than any text.
int CompareText(std::string_view text, std::string_view key, bool noCase) {
  if (!key.data()) return text.data() ? 1 : 0;
  if (!text.data()) return -1;
  return CompareKeys(text, key, noCase);
}

// The first entry whose key is not below the text, and the number of entries equal to it.
std::pair<int, int> EqualRange(const OverviewControl* c, const NameIndex& index,
                               std::string_view text) {
  const int n = static_cast<int>(index.entries.size());
  int lo = 0, hi = n;
  while (lo < hi) {
    const int mid = lo + (hi - lo) / 2;
    if (CompareText(text, EntryKey(c, index, mid), index.noCase) > 0)
      lo = mid + 1;
    else
      hi = mid;
  }
  int end = lo;
  while (end < n && CompareText(text, EntryKey(c, index, end), index.noCase) == 0) ++end;
  return {lo, end - lo};
}

void Renumber(OverviewControl* c, const NameIndex& index, size_t from) {
  for (size_t e = from; e < index.entries.size(); ++e)
    c->items[index.entries[e]]->lookupPos = static_cast<INT>(e);
}

void DropIndex(OverviewControl* c) {
  NameIndex* index = IndexOf(c);
  if (!index) return;
  for (int item : index->entries)
    if (item < c->itemCount && c->items[item]) c->items[item]->lookupPos = -1;
  delete index;
  c->find.lookup = nullptr;
}

// Takes the entry of slot `item` out of the index (when it has one).
void RemoveEntry(OverviewControl* c, NameIndex& index, int item) {
  OverviewItem* record = c->items[item];
  const int pos = record ? record->lookupPos : -1;
  if (pos < 0 || pos >= static_cast<int>(index.entries.size()) || index.entries[pos] != item)
    return;
  index.entries.erase(index.entries.begin() + pos);
  record->lookupPos = -1;
  Renumber(c, index, pos);
}

LRESULT ResetLookup(OverviewControl* c, HWND, UINT, WPARAM, LPARAM) {
  DropIndex(c);
  return 1;
}

LRESULT BuildLookup(OverviewControl* c, HWND, UINT, WPARAM wParam, LPARAM) {
  DropIndex(c);
  const int key = LOWORD(wParam), caseMode = HIWORD(wParam);
  if (key < LOOKUPKEY_FOLDER || key > LOOKUPKEY_PATH || caseMode > 1) return 0;
  auto* index = new (std::nothrow) NameIndex;
  if (!index) return 0;
  index->key = key;
  index->noCase = caseMode == 1;
  // The keys are gathered once, in their compared (folded) form and in one buffer, so the sort
  // compares plain bytes without visiting the records.
  struct Keyed {
    size_t offset, length;
    int item;
  };
  std::vector<Keyed> keyed;
  std::string folded;
  try {
    keyed.reserve(static_cast<size_t>(c->itemCount));
    for (int i = 0; i < c->itemCount; ++i) {
      OverviewItem* item = c->items[i];
      if (!item) continue;
      item->lookupPos = -1;
      const std::string_view k = KeyOf(item, key);
      if (!k.data()) continue;
      keyed.push_back({folded.size(), k.size(), i});
      bool trail = false;
      for (char ch : k) folded += static_cast<char>(FoldByte(ch, index->noCase, trail));
    }
    const char* text = folded.data();
    // Stable: items with equal keys stay in index order.
    std::stable_sort(keyed.begin(), keyed.end(), [text](const Keyed& a, const Keyed& b) {
      const int r = memcmp(text + a.offset, text + b.offset, std::min(a.length, b.length));
      return r < 0 || (r == 0 && a.length < b.length);
    });
    index->entries.resize(keyed.size());
  } catch (const std::bad_alloc&) {
    delete index;
    return 0;
  }
  for (size_t e = 0; e < keyed.size(); ++e) index->entries[e] = keyed[e].item;
  c->find.lookup = index;
  Renumber(c, *index, 0);
  return 1;
}

LRESULT LookupName(OverviewControl* c, HWND, UINT, WPARAM wParam, LPARAM lParam) {
  NameIndex* index = IndexOf(c);
  if (!index) return 0;
  index->firstMatch = index->matchCount = 0;
  const int length = static_cast<int>(wParam);
  const char* text = reinterpret_cast<const char*>(lParam);
  if (length <= 0 || !text) return 0;
  const auto [first, count] =
      EqualRange(c, *index, std::string_view(text, strnlen(text, static_cast<size_t>(length))));
  index->firstMatch = first;
  index->matchCount = count;
  return count;
}

LRESULT GetLookupResult(OverviewControl* c, HWND, UINT, WPARAM wParam, LPARAM lParam) {
  NameIndex* index = IndexOf(c);
  auto* out = reinterpret_cast<INT*>(lParam);
  const int maximum = static_cast<int>(wParam);
  if (!index || !out || maximum < 1) return 0;
  const int n = std::min(maximum, index->matchCount);
  for (int k = 0; k < n; ++k) out[k] = index->entries[index->firstMatch + k];
  return n;
}

const OvRegister kNameindexHandlers{{OVM_BUILDLOOKUP, &BuildLookup},
                           {OVM_LOOKUPNAME, &LookupName},
                           {OVM_GETLOOKUPRESULT, &GetLookupResult},
                           {OVM_RESETLOOKUP, &ResetLookup}};

}  // namespace

int CompareKeys(std::string_view a, std::string_view b, bool noCase) {
  const size_t n = std::min(a.size(), b.size());
  bool trailA = false, trailB = false;
  for (size_t i = 0; i < n; ++i) {
    const unsigned char x = FoldByte(a[i], noCase, trailA), y = FoldByte(b[i], noCase, trailB);
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

void LookupSlotsMoved(OverviewControl* c, int first, int end) {
  NameIndex* index = IndexOf(c);
  if (!index) return;
  for (int i = std::max(first, 0); i < end && i < c->itemCount; ++i) {
    const OverviewItem* item = c->items[i];
    if (item && item->lookupPos >= 0 && item->lookupPos < static_cast<int>(index->entries.size()))
      index->entries[item->lookupPos] = i;
  }
}

void LookupRemoveRun(OverviewControl* c, int first, int count) {
  NameIndex* index = IndexOf(c);
  if (!index) return;
  const int end = std::min(first + count, c->itemCount.load());
  size_t kept = 0;
  for (size_t e = 0; e < index->entries.size(); ++e) {
    const int item = index->entries[e];
    if (item >= first && item < end) {
      if (c->items[item]) c->items[item]->lookupPos = -1;
      continue;
    }
    index->entries[kept++] = item;
  }
  index->entries.resize(kept);
  Renumber(c, *index, 0);
}

void LookupReplaceItem(OverviewControl* c, int index) {
  NameIndex* names = IndexOf(c);
  if (!names || index < 0 || index >= c->itemCount || !c->items[index]) return;
  RemoveEntry(c, *names, index);
  const std::string_view key = KeyOf(c->items[index], names->key);
  if (!key.data()) return;
  // An index that already counts every item is out of step with the table: it goes.
  if (names->entries.size() >= static_cast<size_t>(c->itemCount)) return DropIndex(c);
  const int place = EqualRange(c, *names, key).first;
  try {
    names->entries.insert(names->entries.begin() + place, index);
  } catch (const std::bad_alloc&) {
    return DropIndex(c);
  }
  Renumber(c, *names, place);
}

void DropNameIndex(OverviewControl* c) { DropIndex(c); }
