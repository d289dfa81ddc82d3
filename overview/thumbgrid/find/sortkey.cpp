// The order of two items by one sort key: the sort dialog and the quick sorts compare with it.
#include <string.h>

#include <stdint.h>

#include <algorithm>
#include <numeric>
#include <string>
#include <vector>

#include "appcore.h"
#include "sortkey.h"

namespace {

// A key text: `size` bytes at most, ending at its NUL before; `bytes` null = no such text.
// Texts are compared where they lie, without measuring them first.
struct Text {
  LPCSTR bytes = nullptr;
  size_t size = SIZE_MAX;
  bool Has(size_t i) const { return i < size && bytes[i]; }
  // A Shift-JIS lead byte with its trail byte still in the text.
  bool Lead(size_t i) const {
    const BYTE b = static_cast<BYTE>(bytes[i]);
    return ((b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC)) && Has(i + 1);
  }
  // The position of the `nth` (from 1) `ch`, never inside a double-byte character; SIZE_MAX
  // when there is none.
  size_t Find(char ch, int nth) const {
    for (size_t i = 0; Has(i); i += Lead(i) ? 2 : 1)
      if (bytes[i] == ch && --nth == 0) return i;
    return SIZE_MAX;
  }
};

Text Whole(LPCSTR text) { return Text{text}; }

// The folder part of the path: everything before the file name.
Text FolderPart(const OverviewItem* item) {
  return Text{item->path, item->path ? strnlen(item->path, item->nameOffset) : 0};
}

// "\\server\share" of a network path, "X:" of a drive path, else the whole path.
Text DrivePart(const OverviewItem* item) {
  const Text path{item->path};
  if (!path.bytes) return path;
  const bool network = path.bytes[0] == '\\' && path.bytes[1] == '\\';
  const size_t end = network ? path.Find('\\', 4) : path.Find(':', 1);
  if (end == SIZE_MAX) return path;
  return Text{path.bytes, network ? end : end + 1};
}

// The text after the last "." of the file name; none without a dot.
Text Extension(const OverviewItem* item) {
  const Text name{item->name};
  if (!name.bytes) return name;
  size_t dot = SIZE_MAX;
  for (size_t i = 0; name.Has(i); i += name.Lead(i) ? 2 : 1)
    if (name.bytes[i] == '.') dot = i;
  return Text{dot == SIZE_MAX ? nullptr : name.bytes + dot + 1};
}

Text TypeExtension(int type) { return Whole(kqImage_GetImageTypeName(type, IMGTYPE_NAME_EXT)); }

// The key's text of an item, and whether it compares without regard to case.
Text KeyText(const OverviewItem* item, int key, bool* folded) {
  *folded = true;
  if (!item) return Text{};
  switch (key) {
    case SORTKEY_PATHNAME:
      return Whole(item->path);
    case SORTKEY_PATH:
      return FolderPart(item);
    case SORTKEY_NAME:
      return Whole(item->name);
    case SORTKEY_EXT:
      return Extension(item);
    case SORTKEY_DRIVE:
      return DrivePart(item);
    case SORTKEY_FORMAT:
      return TypeExtension(item->imageType);
    case SORTKEY_FILETYPE:
      return TypeExtension(item->containerType ? item->containerType : item->imageType);
    case SORTKEY_LINK:
      return Whole(item->linkPath);
  }
  *folded = false;
  switch (key) {
    case SORTKEY_PHOTOGRAPHER:
      return Whole(item->photographer);
    case SORTKEY_PLACE:
      return Whole(item->place);
    case SORTKEY_TITLE:
      return Whole(item->title);
  }
  return Whole(item->keywords[key - SORTKEY_KEYWORD1]);
}

bool IsTextKey(int key) {
  return (key >= SORTKEY_PATHNAME && key <= SORTKEY_DRIVE) || key == SORTKEY_FORMAT ||
         key == SORTKEY_FILETYPE || key == SORTKEY_PHOTOGRAPHER || key == SORTKEY_PLACE ||
         key == SORTKEY_TITLE || key == SORTKEY_LINK ||
         (key >= SORTKEY_KEYWORD1 && key <= SORTKEY_KEYWORD5);
}

BYTE Folded(BYTE b) { return b >= 'A' && b <= 'Z' ? b + ('a' - 'A') : b; }

// Byte order; with `folded` ASCII letters outside double-byte characters count as lower case.
// Both texts walk their characters in step while they are equal, so a lead byte meets a lead.
int CompareTexts(Text a, Text b, bool folded) {
  for (size_t i = 0;; ++i) {
    const bool endA = !a.Has(i), endB = !b.Has(i);
    if (endA || endB) return endA == endB ? 0 : endA ? -1 : 1;
    BYTE x = static_cast<BYTE>(a.bytes[i]), y = static_cast<BYTE>(b.bytes[i]);
    if (folded && x == y && a.Lead(i) && b.Lead(i)) {
      ++i;
      x = static_cast<BYTE>(a.bytes[i]);
      y = static_cast<BYTE>(b.bytes[i]);
    } else if (folded) {
      x = Folded(x);
      y = Folded(y);
    }
    if (x != y) return x < y ? -1 : 1;
  }
}

template <class T>
int Order(T a, T b) {
  return a < b ? -1 : a > b;
}

// A file time in milliseconds: what year to millisecond of the local time compares. Local time
// is the file time shifted by the one offset of the zone (whole seconds), so the order of the
// milliseconds is the order of the local times.
ULONGLONG Milliseconds(const FILETIME& time) {
  return (static_cast<ULONGLONG>(time.dwHighDateTime) << 32 | time.dwLowDateTime) / 10000;
}

// The number a numeric key compares by (an absent item has zero values).
ULONGLONG KeyNumber(const OverviewItem* item, int key) {
  if (!item) return 0;
  switch (key) {
    case SORTKEY_CREATED:
      return Milliseconds(item->fileInfo.ftCreationTime);
    case SORTKEY_MODIFIED:
      return Milliseconds(item->fileInfo.ftLastWriteTime);
    case SORTKEY_SIZE:
      return item->fileInfo.nFileSizeLow;
    case SORTKEY_AREA:
      return static_cast<DWORD>(static_cast<DWORD>(item->imageWidth) *
                                static_cast<DWORD>(item->imageHeight));
    case SORTKEY_HEIGHT:
      return static_cast<DWORD>(item->imageHeight);
    case SORTKEY_WIDTH:
      return static_cast<DWORD>(item->imageWidth);
    case SORTKEY_BITS:
      return item->thumbBits;
    case SORTKEY_IMAGENUMBER:
      return item->imageIndex;
    case SORTKEY_SHOTDATE:
      return static_cast<ULONGLONG>(item->shotYear) << 16 | item->shotMonth << 8 | item->shotDay;
  }
  return 0;
}

// Appends a text key as bytes that compare in plain byte order as CompareTexts compares the
// text: with `folded` the ASCII letters outside double-byte characters lowered, the
// double-byte characters as they are.
void AppendByteKey(Text text, bool folded, std::vector<char>* out) {
  for (size_t i = 0; text.Has(i); ++i) {
    if (folded && text.Lead(i)) {
      out->push_back(text.bytes[i++]);
      out->push_back(text.bytes[i]);
    } else {
      out->push_back(
          static_cast<char>(folded ? Folded(static_cast<BYTE>(text.bytes[i])) : text.bytes[i]));
    }
  }
}

// One item's key in the sort: a number, or a text (absent texts come first) whose first eight
// bytes, high byte first and zeros after its end, decide most comparisons alone. A key byte is
// never 0, so the zeros order a shorter text before a longer one with the same start.
struct SortEntry {
  ULONGLONG number;  // the number, or the text's first bytes
  uint32_t offset, length;
  int index;
  bool present;
};

uint64_t Prefix(const char* bytes, size_t length) {
  uint64_t v = 0;
  for (size_t i = 0; i < 8; ++i) v = v << 8 | (i < length ? static_cast<BYTE>(bytes[i]) : 0u);
  return v;
}

}  // namespace

std::vector<int> SortOrderByKey(OverviewItem* const* items, int count, int key, bool ascending) {
  std::vector<SortEntry> entries(static_cast<size_t>(count));
  std::vector<char> texts;
  const bool textKey = IsTextKey(key);
  for (int i = 0; i < count; ++i) {
    // The records and their texts lie apart in memory: ask for the ones a few items ahead.
    if (i + 16 < count) __builtin_prefetch(items[i + 16]);
    if (textKey && i + 8 < count && items[i + 8])
      __builtin_prefetch(key == SORTKEY_NAME || key == SORTKEY_EXT ? items[i + 8]->name
                                                                   : items[i + 8]->path);
    SortEntry& e = entries[static_cast<size_t>(i)];
    e = SortEntry{0, 0, 0, i, true};
    if (!textKey) {
      e.number = KeyNumber(items[i], key);
      continue;
    }
    bool folded = false;
    const Text text = KeyText(items[i], key, &folded);
    e.present = text.bytes != nullptr;
    if (!e.present) continue;
    const size_t at = texts.size();
    AppendByteKey(text, folded, &texts);
    e.offset = static_cast<uint32_t>(at);
    e.length = static_cast<uint32_t>(texts.size() - at);
  }
  if (textKey)
    for (SortEntry& e : entries)
      if (e.present) e.number = Prefix(texts.data() + e.offset, e.length);
  // The order of the keys alone (-1, 0, 1), ascending.
  const char* base = texts.data();
  auto order3 = [&](const SortEntry& x, const SortEntry& y) {
    if (x.present != y.present) return x.present ? 1 : -1;
    if (x.number != y.number) return x.number < y.number ? -1 : 1;
    if (!textKey || (x.length <= 8 && y.length <= 8)) return 0;
    const uint32_t n = std::min(x.length, y.length);
    const int r = n > 8 ? memcmp(base + x.offset + 8, base + y.offset + 8, n - 8) : 0;
    if (r != 0) return r < 0 ? -1 : 1;
    return x.length == y.length ? 0 : x.length < y.length ? -1 : 1;
  };
  // Equal keys keep their order (a stable sort): the index breaks the tie in both directions.
  std::sort(entries.begin(), entries.end(), [&](const SortEntry& x, const SortEntry& y) {
    const int r = ascending ? order3(x, y) : order3(y, x);
    return r != 0 ? r < 0 : x.index < y.index;
  });
  std::vector<int> order(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i)
    order[static_cast<size_t>(i)] = entries[static_cast<size_t>(i)].index;
  return order;
}

PF_EXTERN_C PF_API int CompareItemsBySortKey(HWND, int key, const OverviewItem* a,
                                             const OverviewItem* b) try {
  if (!IsTextKey(key)) return Order(KeyNumber(a, key), KeyNumber(b, key));
  bool folded = false;
  const Text x = KeyText(a, key, &folded), y = KeyText(b, key, &folded);
  if (!x.bytes || !y.bytes) return Order(x.bytes != nullptr, y.bytes != nullptr);
  return CompareTexts(x, y, folded);
}
PF_BOUNDARY(0)
