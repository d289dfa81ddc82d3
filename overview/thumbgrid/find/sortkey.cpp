// The order of two items by one sort key: the sort dialog and the quick sorts compare with it.
#include <string.h>

#include <stdint.h>

#include <algorithm>
#include <numeric>
#include <string>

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

// A text key as bytes that compare in plain byte order as CompareTexts compares the text:
// with `folded` the ASCII letters outside double-byte characters lowered, the double-byte
// characters as they are.
std::string ByteKey(Text text, bool folded) {
  std::string key;
  for (size_t i = 0; text.Has(i); ++i) {
    if (folded && text.Lead(i)) {
      key += text.bytes[i++];
      key += text.bytes[i];
    } else {
      key += static_cast<char>(folded ? Folded(static_cast<BYTE>(text.bytes[i])) : text.bytes[i]);
    }
  }
  return key;
}

// One item's key: a number, or a text that may be absent (absent texts come first).
struct ItemKey {
  ULONGLONG number = 0;
  bool present = false;
  std::string text;
};

}  // namespace

std::vector<int> SortOrderByKey(OverviewItem* const* items, int count, int key, bool ascending) {
  std::vector<ItemKey> keys(static_cast<size_t>(count));
  const bool textKey = IsTextKey(key);
  for (int i = 0; i < count; ++i) {
    ItemKey& k = keys[static_cast<size_t>(i)];
    if (!textKey) {
      k.present = true;
      k.number = KeyNumber(items[i], key);
      continue;
    }
    bool folded = false;
    const Text text = KeyText(items[i], key, &folded);
    k.present = text.bytes != nullptr;
    if (k.present) k.text = ByteKey(text, folded);
  }
  std::vector<int> order(static_cast<size_t>(count));
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
    const ItemKey &x = keys[static_cast<size_t>(a)], &y = keys[static_cast<size_t>(b)];
    if (!textKey) return ascending ? x.number < y.number : y.number < x.number;
    if (x.present != y.present) return ascending ? y.present : x.present;
    return ascending ? x.text < y.text : y.text < x.text;
  });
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
