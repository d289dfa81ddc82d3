// Watermark item records: building, moving, copying, measuring, freeing and naming the items
// of a watermark item list.
#include <string.h>

#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "appcore.h"
#include "basekit.h"
#include "picsource.h"
#include "picwindow_stego.h"
#include "stego_internal.h"
#include "uikit.h"

namespace stego {

const char* FileNamePart(const char* path) {
  const char* afterSlash = nullptr;
  const char* afterColon = nullptr;
  for (const char* p = path; *p; p = CharNextA(p)) {
    if (*p == '\\' || *p == '/') afterSlash = p + 1;
    if (*p == ':') afterColon = p + 1;
  }
  return afterSlash ? afterSlash : afterColon ? afterColon : path;
}

const char* LastDot(const char* name) {
  const char* dot = nullptr;
  for (const char* p = name; *p; p = CharNextA(p))
    if (*p == '.') dot = p;
  return dot;
}

bool ToBlock(const void* bytes, size_t length, void** block) {
  *block = nullptr;
  if (length == 0) return true;
  if (length > 0x7FFFFFFF || !kqAlloc(nullptr, (int)length, block)) return false;
  memcpy(*block, bytes, length);
  return true;
}

int ReadWholeFile(const char* path, void** data, DWORD* length) {
  *data = nullptr;
  *length = 0;
  HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return -1;
  LARGE_INTEGER size{};
  int result = -1;
  DWORD got = 0;
  if (GetFileSizeEx(file, &size) && size.QuadPart >= 0 && size.QuadPart <= 0x7FFFFFFF &&
      kqAlloc(nullptr, (int)size.QuadPart, data) &&
      (size.QuadPart == 0 || kqReadFile(file, *data, (DWORD)size.QuadPart, &got, nullptr) >= 0)) {
    *length = got;
    result = 1;
  } else {
    kqFree(*data);
    *data = nullptr;
  }
  CloseHandle(file);
  return result;
}

}  // namespace stego

namespace {

using stego::FileNamePart;
using stego::LastDot;

constexpr char kNoName[] = "名称未設定";

// A NUL-terminated kqAlloc copy of `text` (null for an empty text); false when out of memory.
bool CopyText(const std::string& text, LPSTR* out) {
  *out = nullptr;
  if (text.empty()) return true;
  if (!kqAlloc(nullptr, (int)text.size() + 1, out)) return false;
  memcpy(*out, text.data(), text.size());
  return true;
}

// The extension an item of `type` is saved with; `fileExtension` for file items.
std::string TypeExtension(DWORD type, const std::string& fileExtension) {
  switch (type) {
    case STEGO_ITEM_FILE:
      return fileExtension;
    case STEGO_ITEM_TEXT:
      return ".txt";
    case STEGO_ITEM_SHORTCUT:
    case STEGO_ITEM_SHORTCUT2:
      return ".lnk";
    case STEGO_ITEM_MAIL:
      return ".eml";
    default: {
      LPCSTR ext = kqImage_GetImageTypeName((int)type, IMGTYPE_NAME_EXT);
      return ext ? ext : "";
    }
  }
}

std::string ExtensionOf(const char* name) {
  const char* dot = LastDot(name);
  return dot ? dot : "";
}

// The name kqStego_SetFileInfo gives an item (empty: none).
std::string ItemName(LPCSTR name, DWORD type, const StegoItemSource* source) {
  const bool fromFile = source && source->fromFile && source->path;
  std::string chosen;
  if (name && *name)
    chosen = FileNamePart(name);
  else if (fromFile)
    chosen = FileNamePart(source->path);
  if (chosen.empty()) return chosen;
  std::string extension = ExtensionOf(chosen.c_str());
  const std::string base = chosen.substr(0, chosen.size() - extension.size());
  if (extension.empty() && fromFile) extension = ExtensionOf(FileNamePart(source->path));
  return base + TypeExtension(type, extension);
}

// ---- Extraction names ----------------------------------------------------------------------

bool IsReserved(unsigned char c) { return c < 0x20 || c == 0x7F || strchr("<>\"|?*", c); }

// The UTF-8 length of one Shift-JIS character of `n` bytes as it converts: a lead byte whose
// next byte is no trail byte gives two characters.
size_t Utf8Length(const char* c, int n) {
  WCHAR wide[4];
  const int w = MultiByteToWideChar(932, 0, c, n, wide, 4);
  if (w <= 0) return 3 * size_t(n);  // not convertible: a replacement character per byte
  size_t length = 0;
  for (int i = 0; i < w; ++i) length += wide[i] < 0x80 ? 1 : wide[i] < 0x800 ? 2 : 3;
  return length;
}

// The longest prefix of `text` whose UTF-8 form has at most `room` bytes, cut between
// characters.
std::string CutToUtf8(const std::string& text, size_t room) {
  size_t used = 0;
  const char* start = text.c_str();
  for (const char* p = start; *p;) {
    const char* next = CharNextA(p);
    used += Utf8Length(p, (int)(next - p));
    if (used > room) return text.substr(0, (size_t)(p - start));
    p = next;
  }
  return text;
}

size_t Utf8Size(const std::string& text) {
  size_t used = 0;
  for (const char* p = text.c_str(); *p;) {
    const char* next = CharNextA(p);
    used += Utf8Length(p, (int)(next - p));
    p = next;
  }
  return used;
}

constexpr size_t kMaxNameUtf8 = 255;

// The item name made safe as a bare file name: its file-name part, reserved and control
// characters as '_', blanks and dots taken off its end; empty for ".", ".." and nothing.
std::string SafeName(const char* name) {
  if (!name) return "";
  const char* start = name;
  for (const char* p = name; *p; p = CharNextA(p))
    if (*p == '\\' || *p == '/' || *p == ':') start = p + 1;
  std::string out;
  for (const char* p = start; *p;) {
    const char* next = CharNextA(p);
    if (next - p == 1 && IsReserved((unsigned char)*p))
      out += '_';
    else
      out.append(p, next);
    p = next;
  }
  // Trail bytes are never blanks or dots, so the end is trimmed byte by byte.
  while (!out.empty() && (out.back() == ' ' || out.back() == '.')) out.pop_back();
  return out;
}

struct Candidate {
  std::string base;
  std::string extension;
};

// The base and extension of an item's extraction name, from the safe form of its name: the
// extension its type gives (a file's own), the base the name without it (the name for no name
// when nothing is left).
Candidate CandidateOf(const StegoFileInfo& item) {
  const std::string safe = SafeName(item.name);
  const std::string own = ExtensionOf(safe.c_str());
  const DWORD type = item.type;
  Candidate c{kNoName, TypeExtension(type, type == STEGO_ITEM_FILE ? own : std::string())};
  if (!safe.empty() && !(type == STEGO_ITEM_FILE && own.size() == safe.size()))
    c.base = safe.substr(0, safe.size() - own.size());
  // Without an extension the base is the whole name: it ends as a safe name does (no blanks
  // or dots at its end), and a name that was all extension or dots is the name for no name.
  if (c.extension.empty()) {
    while (!c.base.empty() && (c.base.back() == ' ' || c.base.back() == '.')) c.base.pop_back();
    if (c.base.empty()) c.base = kNoName;
  }
  return c;
}

// base + suffix + extension, the base cut so that the whole fits kMaxNameUtf8 UTF-8 bytes
// (the extension kept when it fits at all).
std::string Compose(const Candidate& c, const std::string& suffix) {
  const size_t fixed = Utf8Size(suffix) + Utf8Size(c.extension);
  if (fixed > kMaxNameUtf8) return CutToUtf8(c.base + suffix + c.extension, kMaxNameUtf8);
  return CutToUtf8(c.base, kMaxNameUtf8 - fixed) + suffix + c.extension;
}

std::string Folded(std::string s) {
  for (char& ch : s)
    if (ch >= 'A' && ch <= 'Z') ch = (char)(ch + 32);
  return s;
}

// The text with its single-byte letters in lower case, its double-byte characters as they are:
// two candidates equal in this form differ only in the case of letters that take one byte in
// every form of the name, so every name composed from them is equal without regard to case.
std::string FoldedChars(const std::string& s) {
  std::string out;
  out.reserve(s.size());
  for (const char* p = s.c_str(); *p;) {
    const char* next = CharNextA(p);
    if (next - p == 1 && *p >= 'A' && *p <= 'Z')
      out += (char)(*p + 32);
    else
      out.append(p, next);
    p = next;
  }
  return out;
}

}  // namespace

namespace stego {

// The extraction names of items 0 … last: the candidate itself when no earlier candidate is
// equal, else base_k with k the number of equal earlier candidates, raised until the name
// differs from every name given before (all without regard to ASCII case). A candidate equal
// in letters to an earlier one starts behind the number that one was given: every number
// between was already found taken, and taken names stay taken. So each number is tried once
// per candidate form and the whole list costs about one pass.
std::vector<std::string> ExtractionNames(const StegoFileHeader& list, int last) {
  std::vector<std::string> names;
  if (last >= list.count) last = list.count - 1;
  if (last < 0) return names;
  names.reserve((size_t)last + 1);
  std::unordered_map<std::string, int> seen;   // folded candidates and their counts
  std::unordered_set<std::string> given;       // folded final names
  std::unordered_map<std::string, int> taken;  // candidate forms and the number last given
  for (int i = 0; i <= last; ++i) {
    const Candidate c = CandidateOf(list.items[i]);
    const std::string plain = Compose(c, "");
    int k = seen[Folded(plain)]++;
    int& before =
        taken.try_emplace(FoldedChars(c.base) + '\0' + FoldedChars(c.extension), -1).first->second;
    if (before >= k) k = before + 1;
    std::string name = k == 0 ? plain : Compose(c, "_" + std::to_string(k));
    while (given.count(Folded(name))) name = Compose(c, "_" + std::to_string(++k));
    before = k;
    given.insert(Folded(name));
    names.push_back(std::move(name));
  }
  return names;
}

}  // namespace stego

namespace {}  // namespace

PF_EXTERN_C PF_API int kqStego_SetFileInfo(INT level, LPCSTR name, DWORD type, LPCSTR comment,
                                           DWORD userDataLength, const void* userData,
                                           const StegoItemSource* source, StegoFileInfo* out) try {
  if (!out || (userDataLength > 0 && !userData)) return 0;
  *out = StegoFileInfo{};
  const std::string itemName = ItemName(name, type, source);
  if (itemName.size() > STEGO_MAX_TEXT || (comment && strlen(comment) > STEGO_MAX_TEXT)) return 0;
  StegoFileInfo info{};
  info.level = level;
  info.type = type & 0xFFFF;
  int result = -1;
  if (CopyText(itemName, &info.name) && CopyText(comment ? comment : "", &info.comment) &&
      stego::ToBlock(userData, userDataLength, &info.userData)) {
    info.userDataLength = info.userData ? userDataLength : 0;
    result = 1;
    if (source && source->fromFile) {
      if (source->path) result = stego::ReadWholeFile(source->path, &info.data, &info.dataLength);
    } else if (source && source->length > 0 && source->data) {
      if (stego::ToBlock(source->data, source->length, &info.data))
        info.dataLength = source->length;
      else
        result = -1;
    }
  }
  if (result != 1) {
    kqStego_FreeFileInfo(&info);
    return result;
  }
  *out = info;
  return 1;
}
PF_BOUNDARY(-1)

PF_EXTERN_C PF_API int kqStego_AddFileInfo1(INT index, StegoFileInfo* info, StegoFileHeader* list) {
  if (!list || index > list->count) return 0;
  if (index < 0) index = list->count;
  StegoFileInfo* items = list->items;
  if (!kqRealloc(nullptr, (list->count + 1) * (int)sizeof(StegoFileInfo), &items)) return -1;
  memmove(items + index + 1, items + index, (size_t)(list->count - index) * sizeof *items);
  items[index] = info ? *info : StegoFileInfo{};
  if (info) *info = StegoFileInfo{};
  list->items = items;
  ++list->count;
  return 1;
}

PF_EXTERN_C PF_API int kqStego_AddFileInfo(INT index, INT level, LPCSTR name, DWORD type,
                                           LPCSTR comment, DWORD userDataLength,
                                           const void* userData, const StegoItemSource* source,
                                           StegoFileHeader* list) {
  if ((userDataLength > 0 && !userData) || !list || index > list->count) return 0;
  StegoFileInfo info{};
  int result =
      kqStego_SetFileInfo(level, name, type, comment, userDataLength, userData, source, &info);
  if (result == 1) result = kqStego_AddFileInfo1(index, &info, list);
  kqStego_FreeFileInfo(&info);
  return result;
}

PF_EXTERN_C PF_API int kqStego_DeleteFileInfo(INT index, StegoFileHeader* list) {
  if (index < 0) return kqStego_FreeFileHeader(list);
  if (!list || index >= list->count) return 0;
  kqStego_FreeFileInfo(&list->items[index]);
  memmove(list->items + index, list->items + index + 1,
          (size_t)(list->count - index - 1) * sizeof(StegoFileInfo));
  if (--list->count == 0) {
    kqFree(list->items);
    list->items = nullptr;
  }
  return 1;
}

PF_EXTERN_C PF_API int kqStego_CopyFileInfo(const StegoFileInfo* src, StegoFileInfo* dst) {
  if (dst) *dst = StegoFileInfo{};
  if (!src || !dst) return 0;
  const StegoItemSource memory{0, nullptr, src->dataLength, src->data};
  const int result = kqStego_SetFileInfo(src->level, src->name, src->type, src->comment,
                                         src->userDataLength, src->userData, &memory, dst);
  dst->serialisedSize = src->serialisedSize;
  dst->spare = src->spare;
  return result;
}

PF_EXTERN_C PF_API int kqStego_CopyFileHeader(const StegoFileHeader* src, StegoFileHeader* dst) {
  if (dst) *dst = StegoFileHeader{};
  if (!src || !dst) return 0;
  StegoFileHeader copy{};
  if (src->count > 0 && !kqAlloc(nullptr, src->count * (int)sizeof(StegoFileInfo), &copy.items))
    return -1;
  for (int i = 0; i < src->count; ++i) {
    const int result = kqStego_CopyFileInfo(&src->items[i], &copy.items[i]);
    copy.count = i + 1;
    if (result != 1) {
      kqStego_FreeFileHeader(&copy);
      return result;
    }
  }
  *dst = copy;
  return 1;
}

PF_EXTERN_C PF_API int kqStego_AdjustFileHeader(StegoFileHeader* list) {
  if (!list) return 0;
  BYTE* scratch = nullptr;
  const int length = (int)kqStego_AddEmbedData(list, 0, 0, &scratch, nullptr);
  kqFree(scratch);
  return length > 0 ? 1 : length;
}

PF_EXTERN_C PF_API int kqStego_AdjustFileInfo(StegoFileInfo* info) {
  if (!info) return 0;
  StegoFileHeader one{1, info};
  return kqStego_AdjustFileHeader(&one);
}

PF_EXTERN_C PF_API int kqStego_GetEmbedSizeFromFileInfo(const StegoFileInfo* info) {
  return info ? (int)info->serialisedSize + 8 : 0;
}

PF_EXTERN_C PF_API int kqStego_GetEmbedSizeFromFileHeader(const StegoFileHeader* list) {
  if (!list) return 0;
  long long sum = 0;
  for (int i = 0; i < list->count; ++i) {
    const int size = kqStego_GetEmbedSizeFromFileInfo(&list->items[i]);
    if (size <= 0) return size;
    sum += size;
  }
  return sum == 0 ? 8 : (int)sum;
}

PF_EXTERN_C PF_API int kqStego_GetEmbedSize(StegoFileHeader* list) {
  BYTE* scratch = nullptr;
  StegoFileHeader empty{};
  const int length = (int)kqStego_AddEmbedData(list ? list : &empty, 0, 0, &scratch, nullptr);
  kqFree(scratch);
  return length;
}

PF_EXTERN_C PF_API int kqStego_FreeFileInfo(StegoFileInfo* info) {
  if (!info) return 0;
  kqFree(info->name);
  kqFree(info->comment);
  kqFree(info->userData);
  kqFree(info->data);
  *info = StegoFileInfo{};
  return 1;
}

PF_EXTERN_C PF_API int kqStego_FreeFileHeader(StegoFileHeader* list) {
  if (!list) return 0;
  bool all = true;
  for (int i = list->count - 1; i >= 0; --i) all = kqStego_DeleteFileInfo(i, list) == 1 && all;
  kqFree(list->items);
  *list = StegoFileHeader{};
  return all ? 1 : 0;
}

PF_EXTERN_C PF_API int kqStego_GetFileName(INT index, const StegoFileHeader* list, INT* typeOut,
                                           LPSTR* nameOut) try {
  if (typeOut) *typeOut = 0;
  if (nameOut) *nameOut = nullptr;
  if (!list || index < 0 || index >= list->count) return 0;
  const StegoFileInfo& item = list->items[index];
  if (typeOut) {
    *typeOut = (INT)item.type;
    if (item.type == STEGO_ITEM_FILE && item.name) {
      const int image = kqImage_GetFileType(item.name, nullptr, 2, nullptr);
      if (image > 0) *typeOut = image;
    }
  }
  if (!nameOut) return 1;
  return CopyText(stego::ExtractionNames(*list, index).back(), nameOut) ? 1 : -1;
}
PF_BOUNDARY(-1)

PF_EXTERN_C PF_API int kqStego_GetFileNames(const StegoFileHeader* list, LPSTR* namesOut) try {
  if (namesOut) *namesOut = nullptr;
  if (!list || !namesOut || list->count < 0) return 0;
  if (list->count == 0) return 0;
  const std::vector<std::string> names = stego::ExtractionNames(*list, list->count - 1);
  size_t bytes = 0;
  for (const std::string& name : names) bytes += name.size() + 1;
  if (bytes > 0x7FFFFFFF || !kqAlloc(nullptr, (int)bytes, namesOut)) return -1;
  char* at = *namesOut;
  for (const std::string& name : names) {
    memcpy(at, name.c_str(), name.size() + 1);
    at += name.size() + 1;
  }
  return (int)names.size();
}
PF_BOUNDARY(-1)

PF_EXTERN_C PF_API BOOL kqStego_IsExecutableItem(DWORD type, LPCSTR name, DWORD dataLength,
                                                 const void* data) {
  if (type == STEGO_ITEM_SHORTCUT || type == STEGO_ITEM_SHORTCUT2) return TRUE;
  return PfWouldRun(name, data, data ? dataLength : 0);
}
