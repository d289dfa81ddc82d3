// The order of two items by one sort key: the sort dialog and the quick sorts compare with it.
#include <string.h>

#include <optional>
#include <string_view>

#include "appcore.h"
#include "thumbgrid.h"

namespace {

using Text = std::optional<std::string_view>;  // nullopt: the item has no such text

Text Whole(LPCSTR text) { return text ? Text(text) : std::nullopt; }

// A Shift-JIS lead byte with its trail byte still in the text.
bool Lead(std::string_view s, size_t i) {
  const BYTE b = static_cast<BYTE>(s[i]);
  return ((b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC)) && i + 1 < s.size();
}

// The position of the `nth` (from 1) `ch` in `s`, never inside a double-byte character.
size_t FindSingle(std::string_view s, char ch, int nth) {
  for (size_t i = 0; i < s.size(); i += Lead(s, i) ? 2 : 1)
    if (s[i] == ch && --nth == 0) return i;
  return std::string_view::npos;
}

// The folder part of the path: everything before the file name.
Text FolderPart(const OverviewItem* item) {
  if (!item->path) return std::nullopt;
  const std::string_view path(item->path);
  return path.substr(0, item->nameOffset < path.size() ? item->nameOffset : path.size());
}

// "\\server\share" of a network path, "X:" of a drive path, else the whole path.
Text DrivePart(const OverviewItem* item) {
  if (!item->path) return std::nullopt;
  const std::string_view path(item->path);
  const size_t end =
      path.starts_with("\\\\") ? FindSingle(path, '\\', 4) : FindSingle(path, ':', 1);
  if (end == std::string_view::npos) return path;
  return path.substr(0, path[end] == ':' ? end + 1 : end);
}

// The text after the last "." of the file name; none without a dot.
Text Extension(const OverviewItem* item) {
  if (!item->name) return std::nullopt;
  const std::string_view name(item->name);
  size_t dot = std::string_view::npos;
  for (size_t i = 0; i < name.size(); i += Lead(name, i) ? 2 : 1)
    if (name[i] == '.') dot = i;
  if (dot == std::string_view::npos) return std::nullopt;
  return name.substr(dot + 1);
}

Text TypeExtension(int type) { return Whole(kqImage_GetImageTypeName(type, IMGTYPE_NAME_EXT)); }

// The key's text of an item, and whether it compares without regard to case.
Text KeyText(const OverviewItem* item, int key, bool* folded) {
  *folded = true;
  if (!item) return std::nullopt;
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
int CompareTexts(std::string_view a, std::string_view b, bool folded) {
  const size_t n = a.size() < b.size() ? a.size() : b.size();
  for (size_t i = 0; i < n; ++i) {
    BYTE x = static_cast<BYTE>(a[i]), y = static_cast<BYTE>(b[i]);
    if (folded && x == y && Lead(a, i) && Lead(b, i)) {
      if (a[i + 1] != b[i + 1])
        return static_cast<BYTE>(a[i + 1]) < static_cast<BYTE>(b[i + 1]) ? -1 : 1;
      ++i;
      continue;
    }
    if (folded) x = Folded(x), y = Folded(y);
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() < b.size() ? -1 : a.size() > b.size();
}

template <class T>
int Order(T a, T b) {
  return a < b ? -1 : a > b;
}

// A file time as local milliseconds: what year to millisecond compares.
ULONGLONG LocalMilliseconds(const FILETIME& time) {
  FILETIME local{};
  FileTimeToLocalFileTime(&time, &local);
  return (static_cast<ULONGLONG>(local.dwHighDateTime) << 32 | local.dwLowDateTime) / 10000;
}

// The number a numeric key compares by (an absent item has zero values).
ULONGLONG KeyNumber(const OverviewItem* item, int key) {
  if (!item) return 0;
  switch (key) {
    case SORTKEY_CREATED:
      return LocalMilliseconds(item->fileInfo.ftCreationTime);
    case SORTKEY_MODIFIED:
      return LocalMilliseconds(item->fileInfo.ftLastWriteTime);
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

}  // namespace

PF_EXTERN_C PF_API int CompareItemsBySortKey(HWND, int key, const OverviewItem* a,
                                             const OverviewItem* b) try {
  if (!IsTextKey(key)) return Order(KeyNumber(a, key), KeyNumber(b, key));
  bool folded = false;
  const Text x = KeyText(a, key, &folded), y = KeyText(b, key, &folded);
  if (!x || !y) return Order(x.has_value(), y.has_value());
  return CompareTexts(*x, *y, folded);
}
PF_BOUNDARY(0)
