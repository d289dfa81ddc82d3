// The image type table: names, filters and extensions of every type code, the fixed type
// lists, the save lists, splitting extension lists, file-type keys and the combo-box and
// list-box helpers.
#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

#include "appcore.h"
#include "appcore_internal.h"
#include "basekit.h"
#include "uikit.h"

namespace {

// Texts of one type by selector: 0, 1, 2, 3, 17, 18, 19.
struct TypeTexts {
  int type;
  const char* text[7];
};

// The seven texts of a row stand in the order SelectorSlot counts, so a new row must keep it. An
// extension doesn't identify a type: 42 and 43 share .ani, and 7 and 8 share .pcd.
const TypeTexts kTypes[] = {
    {1,
     {"ﾋﾞｯﾄﾏｯﾌﾟ", "ﾋﾞｯﾄﾏｯﾌﾟ(*.BMP)", ".bmp", "*.BMP", "ﾋﾞｯﾄﾏｯﾌﾟ(*.BMP;*.DIB)", ".bmp;.dib",
      "*.BMP;*.DIB"}},
    {2, {"IOCA", "IOCA(*.IMG)", ".img", "*.IMG", "IOCA(*.IMG)", ".img", "*.IMG"}},
    {3,
     {"JPEG", "JPEG(*.JPG)", ".jpg", "*.JPG", "JPEG(*.JPG;*.JPEG;*.JPE;*.JFIF)",
      ".jpg;.jpeg;.jpe;.jfif", "*.JPG;*.JPEG;*.JPE;*.JFIF"}},
    {4, {"TIFF", "TIFF(*.TIF)", ".tif", "*.TIF", "TIFF(*.TIF)", ".tif", "*.TIF"}},
    {5, {"GIF", "GIF(*.GIF)", ".gif", "*.GIF", "GIF(*.GIF)", ".gif", "*.GIF"}},
    {6, {"PNG", "PNG(*.PNG)", ".png", "*.PNG", "PNG(*.PNG)", ".png", "*.PNG"}},
    {7, {"ﾌｫﾄCD", "ﾌｫﾄCD(*.PCD)", ".pcd", "*.PCD", "ﾌｫﾄCD(*.PCD)", ".pcd", "*.PCD"}},
    {8,
     {"ﾌｫﾄCDｵｰﾊﾞｰﾋﾞｭｰ", "ﾌｫﾄCDｵｰﾊﾞｰﾋﾞｭｰ(OVERVIEW.PCD)", ".pcd", "OVERVIEW.PCD",
      "ﾌｫﾄCDｵｰﾊﾞｰﾋﾞｭｰ(OVERVIEW.PCD)", ".pcd", "OVERVIEW.PCD"}},
    {40, {"ｱｲｺﾝ", "ｱｲｺﾝ(*.ICO)", ".ico", "*.ICO", "ｱｲｺﾝ(*.ICO)", ".ico", "*.ICO"}},
    {41, {"ｶｰｿﾙ", "ｶｰｿﾙ(*.CUR)", ".cur", "*.CUR", "ｶｰｿﾙ(*.CUR)", ".cur", "*.CUR"}},
    {42,
     {"ｱﾆﾒｰｼｮﾝｱｲｺﾝ", "ｱﾆﾒｰｼｮﾝｱｲｺﾝ(*.ANI)", ".ani", "*.ANI", "ｱﾆﾒｰｼｮﾝｱｲｺﾝ(*.ANI)", ".ani", "*.ANI"}},
    {43,
     {"ｱﾆﾒｰｼｮﾝｶｰｿﾙ", "ｱﾆﾒｰｼｮﾝｶｰｿﾙ(*.ANI)", ".ani", "*.ANI", "ｱﾆﾒｰｼｮﾝｶｰｿﾙ(*.ANI)", ".ani", "*.ANI"}},
    {44,
     {"ｱｲｺﾝﾗｲﾌﾞﾗﾘｰ", "ｱｲｺﾝﾗｲﾌﾞﾗﾘｰ(*.ICL)", ".icl", "*.ICL", "ｱｲｺﾝﾗｲﾌﾞﾗﾘｰ(*.ICL)", ".icl", "*.ICL"}},
    {90, {"ﾊﾟﾚｯﾄ", "ﾊﾟﾚｯﾄ(*.PAL)", ".pal", "*.PAL", "ﾊﾟﾚｯﾄ(*.PAL)", ".pal", "*.PAL"}},
    {100, {"AVI", "AVI(*.AVI)", ".avi", "*.AVI", "AVI(*.AVI)", ".avi", "*.AVI"}},
    {101,
     {"MOV", "QuickTimeﾑｰﾋﾞｰ(*.MOV)", ".mov", "*.MOV", "QuickTimeﾑｰﾋﾞｰ(*.MOV)", ".mov", "*.MOV"}},
    {102, {"PCT", "PICT(*.PCT)", ".pct", "*.PCT", "PICT(*.PCT)", ".pct", "*.PCT"}},
    {103, {"PSD", "PhotoShop(*.PSD)", ".psd", "*.PSD", "PhotoShop(*.PSD)", ".psd", "*.PSD"}},
    {110,
     {"MPEG", "MPEG(*.MPG)", ".mpg", "*.MPG", "MPEG(*.MPG;*.MPEG;*.MPV;*.M1V)",
      ".mpg;.mpeg;.mpv;.m1v", "*.MPG;*.MPEG;*.MPV;*.M1V"}},
    {200,
     {"EXE", "実行ﾌｧｲﾙ(*.EXE)", ".exe", "*.EXE", "実行ﾌｧｲﾙ(*.EXE;*.SCR)", ".exe;.scr",
      "*.EXE;*.SCR"}},
    {201,
     {"DLL", "ﾀﾞｲﾅﾐｯｸﾘﾝｸﾗｲﾌﾞﾗﾘｰ(*.DLL)", ".dll", "*.DLL", "ﾀﾞｲﾅﾐｯｸﾘﾝｸﾗｲﾌﾞﾗﾘｰ(*.DLL;*.OCX)",
      ".dll;.ocx", "*.DLL;*.OCX"}},
    {300, {"ｴﾚﾒﾝﾄ", "ｴﾚﾒﾝﾄ(*.ELM)", ".elm", "*.ELM", "ｴﾚﾒﾝﾄ(*.ELM)", ".elm", "*.ELM"}},
    {900,
     {"ｱﾙﾊﾞﾑ", "ｱﾙﾊﾞﾑ(*.ALF)", ".alf", "*.ALF", "ｱﾙﾊﾞﾑ(*.ALF;*.IAL;*.MAL;*.UAL;*.UML)",
      ".alf;.ial;.mal;.ual;.uml", "*.ALF;*.IAL;*.MAL;*.UAL;*.UML"}},
    {901, {"ｱﾙﾊﾞﾑ", "ｱﾙﾊﾞﾑ(*.IAL)", ".ial", "*.IAL", "ｱﾙﾊﾞﾑ(*.IAL)", ".ial", "*.IAL"}},
    {902, {"ｱﾙﾊﾞﾑ", "ｱﾙﾊﾞﾑ(*.MAL)", ".mal", "*.MAL", "ｱﾙﾊﾞﾑ(*.MAL)", ".mal", "*.MAL"}},
    {1901, {"ｱﾙﾊﾞﾑ", "ｱﾙﾊﾞﾑ(*.UAL)", ".ual", "*.UAL", "ｱﾙﾊﾞﾑ(*.UAL)", ".ual", "*.UAL"}},
    {1902, {"ｱﾙﾊﾞﾑ", "ｱﾙﾊﾞﾑ(*.UML)", ".uml", "*.UML", "ｱﾙﾊﾞﾑ(*.UML)", ".uml", "*.UML"}},
};

// Stops at the first row with this code. A code without a row, such as 45, gives null, which
// callers must allow for.
const TypeTexts* Find(int type) {
  for (const TypeTexts& t : kTypes)
    if (t.type == type) return &t;
  return nullptr;
}

// Maps a selector to its column in TypeTexts::text. A selector outside the six cases falls back to
// column 0, the short name, so 0 and 4 give the same text and the index stays within the seven
// columns.
int SelectorSlot(int selector) {
  switch (selector) {
    case IMGTYPE_NAME_FILTER:
      return 1;
    case IMGTYPE_NAME_EXT:
      return 2;
    case IMGTYPE_NAME_WILDCARD:
      return 3;
    case IMGTYPE_NAME_FILTERALL:
      return 4;
    case IMGTYPE_NAME_EXTALL:
      return 5;
    case IMGTYPE_NAME_WILDCARDALL:
      return 6;
    default:
      return 0;
  }
}

// ContainerName assigns this result straight to a std::string, which must not be given null, so
// the types it asks for have to keep their rows in kTypes.
const char* ShortName(int type) {
  const TypeTexts* t = Find(type);
  return t ? t->text[0] : nullptr;
}

// The name of an icon or cursor taken from a file of the source type: "<what>(<source>)".
std::string ContainerName(const char* what, int source) {
  std::string inner;
  if (source >= 1 && source <= 8) {
    inner = ShortName(source);
  } else if (source == 0 || source == IMGTYPE_ICON) {
    // With no source, or a plain icon file as the source, the bare word is returned without
    // brackets.
    return what;
  } else if (source == IMGTYPE_DLL || source == IMGTYPE_EXE || source == IMGTYPE_QUICKTIME ||
             source == IMGTYPE_PHOTOSHOP || source == IMGTYPE_PICT || source == IMGTYPE_AVI ||
             source == IMGTYPE_MPEG) {
    inner = ShortName(source);
  } else if (source == IMGTYPE_ANIICON || source == IMGTYPE_ANICURSOR) {
    inner = "ｱﾆﾒｰｼｮﾝｶｰｿﾙ";
  } else if (source == IMGTYPE_ICONLIB) {
    inner = "ｱｲｺﾝﾗｲﾌﾞﾗﾘｰ";
  } else {
    inner = "ｱﾙﾊﾞﾑ";
  }
  return std::string(what) + "(" + inner + ")";
}

// The animated types and the icon library: the kind asked for (40-43) decides.
std::string AnimatedName(int type, int source, int kind) {
  // An explicit kind wins over the type: kind 42 names type 43 as an icon. With a kind outside 40
  // to 43, such as 7, the type itself decides.
  bool cursorKind = kind == 41 || kind == 43;
  bool iconKind = kind == 40 || kind == 42;
  if (type == IMGTYPE_ICONLIB) return ContainerName(cursorKind ? "ｶｰｿﾙ" : "ｱｲｺﾝ", 44);
  bool cursor = cursorKind || (!iconKind && type == IMGTYPE_ANICURSOR);
  // From an executable or DLL the animated word stands outside the brackets and the file type
  // inside. From other sources the plain word stands outside, so type 42, source 5, kind 7 gives
  // "ｱｲｺﾝ(ｱﾆﾒｰｼｮﾝｶｰｿﾙ)".
  if (source == IMGTYPE_DLL || source == IMGTYPE_EXE)
    return ContainerName(cursor ? "ｱﾆﾒｰｼｮﾝｶｰｿﾙ" : "ｱﾆﾒｰｼｮﾝｱｲｺﾝ", source);
  return ContainerName(cursor ? "ｶｰｿﾙ" : "ｱｲｺﾝ", IMGTYPE_ANICURSOR);
}

// Composed names live as long as the process; one copy of each.
LPCSTR Keep(const std::string& text) {
  static std::mutex lock;
  // A map leaves its nodes in place as it grows, so pointers handed out earlier stay valid; a
  // container that moves its strings would break them.
  static std::map<std::string, std::string> kept;
  std::lock_guard<std::mutex> guard(lock);
  return kept.emplace(text, text).first->second.c_str();
}

// The exported list functions pass the lengths 17, 19 and 6 as literals, so a change to one of
// these arrays must be matched there. kContainersFirst holds the 17 types of kOpenable in another
// order, with 200 and 201 added.
const int kOpenable[] = {1, 3, 5, 6, 4, 7, 8, 40, 41, 43, 44, 101, 100, 110, 103, 102, 900};
const int kContainersFirst[] = {200, 201, 44, 40,  41,  43,  1,   3,   5,  6,
                                4,   7,   8,  101, 100, 110, 103, 102, 900};
const int kRaster[] = {1, 3, 5, 6, 4, 7};

// A count of 0 asks for the length and copies nothing. A negative count, or one above the length,
// means the whole list, so with -1 a buffer needs room for length ints. For 17 entries, 20 copies
// and returns 17, and 3 copies the first 3.
int CopyList(const int* list, int length, int count, int* buffer) {
  if (count == 0) return length;
  int n = count < 0 || count > length ? length : count;
  if (buffer != nullptr) std::memcpy(buffer, list, sizeof(int) * size_t(n));
  return n;
}

// The combo-box and list-box helpers: the messages of each kind of box.
struct BoxMessages {
  UINT add, setData, getData, count, setCurSel;
};
constexpr BoxMessages kCombo{CB_ADDSTRING, CB_SETITEMDATA, CB_GETITEMDATA, CB_GETCOUNT,
                             CB_SETCURSEL};
constexpr BoxMessages kList{LB_ADDSTRING, LB_SETITEMDATA, LB_GETITEMDATA, LB_GETCOUNT,
                            LB_SETCURSEL};

// Type 0 is the entry for all formats and has no row in the table, so its text is given here and
// the selector is ignored. An unknown type returns -1 before a message is sent, leaving the box
// unchanged.
int AddType(const BoxMessages& m, HWND window, int type, int selector) {
  LPCSTR text = type == 0 ? "すべての形式" : kqImage_GetImageTypeName(type, selector);
  if (text == nullptr) return -1;
  int index = int(SendMessageA(window, m.add, 0, LPARAM(text)));
  // The type code is stored as item data, so FindType and the index queries work however the box
  // orders its texts.
  if (index >= 0) SendMessageA(window, m.setData, WPARAM(index), LPARAM(type));
  return index;
}

// Returns the index of the first entry with this type. An error from the count message is
// negative, so the loop doesn't run and the result is -1.
int FindType(const BoxMessages& m, HWND window, int type) {
  int count = int(SendMessageA(window, m.count, 0, 0));
  for (int i = 0; i < count; ++i)
    if (int(SendMessageA(window, m.getData, WPARAM(i), 0)) == type) return i;
  return -1;
}

int SelectType(const BoxMessages& m, HWND window, int type) {
  int i = FindType(m, window, type);
  if (i < 0) return -1;
  int r = int(SendMessageA(window, m.setCurSel, WPARAM(i), 0));
  return r < 0 ? r : i;
}

}  // namespace

// The result points into the static table, so callers must not free it.
PF_EXTERN_C PF_API LPCSTR kqImage_GetImageTypeName(int type, int selector) {
  const TypeTexts* t = Find(type);
  return t ? t->text[SelectorSlot(selector)] : nullptr;
}

PF_EXTERN_C PF_API LPCSTR kqImage_GetImageTypeNameEx(int type, int sourceType, int kind,
                                                     int selector) try {
  // Only the short name depends on the source; type 40 with selector 2 is ".ico" whatever file it
  // came from.
  if (selector != 0) return kqImage_GetImageTypeName(type, selector);
  switch (type) {
    case IMGTYPE_ICON:
      return Keep(ContainerName("ｱｲｺﾝ", sourceType));
    case IMGTYPE_CURSOR:
      return Keep(ContainerName("ｶｰｿﾙ", sourceType));
    case IMGTYPE_ANIICON:
    case IMGTYPE_ANICURSOR:
    case IMGTYPE_ICONLIB:
      return Keep(AnimatedName(type, sourceType, kind));
    default:
      return ShortName(type);
  }
}
PF_BOUNDARY(nullptr)

PF_EXTERN_C PF_API int kqImage_GetImageTypeList(int count, int* buffer) {
  return CopyList(kOpenable, 17, count, buffer);
}

// Flags other than 0 and IMGTYPELIST_RASTER give the list that starts with 200 and 201.
PF_EXTERN_C PF_API int kqImage_GetImageTypeListEx(int flags, int count, int* buffer) {
  if (flags == 0) return CopyList(kOpenable, 17, count, buffer);
  if (flags == IMGTYPELIST_RASTER) return CopyList(kRaster, 6, count, buffer);
  return CopyList(kContainersFirst, 19, count, buffer);
}

PF_EXTERN_C PF_API HMODULE kqImage_LoadLibrary(int type) {
  return type == IMGTYPE_ALBUM ? appcore::LoadThumbgrid() : DIB_LoadLibrary(type);
}

// Walks the fixed list for the bit depth and keeps the types that pass the icon flags, have a
// loadable codec and are wanted. Capacity 0 counts without writing; otherwise the walk stops once
// capacity types are found. Results follow the fixed list, not the wanted one: wanted {6, 1} gives
// 1, 6.
PF_EXTERN_C PF_API int kqImage_GetSaveImageTypeList(int wantedCount, const int* wanted, DWORD flags,
                                                    int bitCount, int capacity, int* out) {
  // kTrue, for 24 bits, leaves out 5 (GIF), which holds at most 256 colours; kFew, for 1 and 4
  // bits, leaves out 3 (JPEG).
  static const int kAny[] = {1, 3, 5, 6, 4, 40, 41}, kFew[] = {1, 5, 6, 4, 40, 41},
                   kTrue[] = {1, 3, 6, 4, 40, 41};
  if (wantedCount > 0 && wanted == nullptr) return 0;
  const int* list;
  int length;
  switch (bitCount) {
    case 0:
    case 8:
      list = kAny, length = 7;
      break;
    case 1:
    case 4:
      list = kFew, length = 6;
      break;
    case 24:
      list = kTrue, length = 6;
      break;
    default:
      return 0;
  }
  bool writing = capacity != 0;
  if (!writing) capacity = length;
  int found = 0;
  for (int i = 0; i < length && found < capacity; ++i) {
    int type = list[i];
    bool icon = type == IMGTYPE_ICON || type == IMGTYPE_CURSOR;
    // Icons and cursors need SAVETYPE_ICONS, and SAVETYPE_ICONSONLY drops the other types. The
    // second flag alone therefore leaves nothing, while both together leave 40 and 41.
    if (icon ? !(flags & SAVETYPE_ICONS) : (flags & SAVETYPE_ICONSONLY) != 0) continue;
    if (kqImage_LoadLibrary(type) == nullptr) continue;
    if (wantedCount > 0 && std::find(wanted, wanted + wantedCount, type) == wanted + wantedCount)
      continue;
    if (writing && out != nullptr) out[found] = type;
    ++found;
  }
  return found;
}

// Splits a type's extension text at the semicolons into separately allocated strings, which the
// caller gives back through kqImage_FreeExpandImageType. Type 110 with all set gives four, ".mpg"
// to ".m1v"; with all 0 it gives ".mpg" alone. Once out is known not to be null it is emptied, so
// a failed call leaves count 0 and texts null.
PF_EXTERN_C PF_API int kqImage_ExpandImageType(int type, int all, ExpandedImageType* out) {
  if (out == nullptr) return 0;
  out->count = 0;
  out->texts = nullptr;
  LPCSTR text = kqImage_GetImageTypeName(type, all ? IMGTYPE_NAME_EXTALL : IMGTYPE_NAME_EXT);
  if (text == nullptr) return 0;
  char work[256];
  std::strncpy(work, text, sizeof work - 1);
  work[sizeof work - 1] = 0;
  char* pieces[128];
  int count = 0;
  // Semicolons are overwritten with terminators, so the pieces point into work. An empty piece
  // ends the split.
  for (char* p = work; count < 128;) {
    char* semi = kqStrChr(p, ';');
    if (semi) *semi = 0;
    if (*p == 0) break;
    pieces[count++] = p;
    if (!semi) break;
    p = semi + 1;
  }
  LPSTR* texts = nullptr;
  if (count > 0 && !kqAlloc(nullptr, int(sizeof(LPSTR)) * count, &texts)) return 0;
  for (int i = 0; i < count; ++i) {
    size_t n = std::strlen(pieces[i]) + 1;
    if (!kqAlloc(nullptr, int(n), &texts[i])) {
      for (int j = 0; j < i; ++j) kqFree(texts[j]);
      kqFree(texts);
      return 0;
    }
    std::memcpy(texts[i], pieces[i], n);
  }
  out->count = count;
  out->texts = texts;
  return 1;
}

PF_EXTERN_C PF_API int kqImage_FreeExpandImageType(ExpandedImageType* expanded) {
  if (expanded == nullptr) return 0;
  for (int i = 0; i < expanded->count; ++i) kqFree(expanded->texts[i]);
  kqFree(expanded->texts);
  expanded->count = 0;
  expanded->texts = nullptr;
  return 1;
}

// Reads, then writes, the default value of a key under HKEY_CLASSES_ROOT; a null oldValue or
// newValue skips that half. Reading first gives the caller the value from before the write.
// oldSize goes in as the buffer size in bytes and comes back as the bytes read.
PF_EXTERN_C PF_API int kqImage_RegFileType(LPCSTR key, LPCSTR newValue, LPSTR oldValue,
                                           DWORD* oldSize) {
  if (key == nullptr) return 0;
  int result = 1;
  if (oldValue != nullptr) {
    HKEY k = nullptr;
    DWORD type = REG_SZ;
    bool read = RegOpenKeyExA(HKEY_CLASSES_ROOT, key, 0, KEY_READ, &k) == ERROR_SUCCESS;
    if (read) {
      read = RegQueryValueExA(k, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(oldValue),
                              oldSize) == ERROR_SUCCESS;
      RegCloseKey(k);
    }
    // A failed read gives an empty string and size 0. Its result of 0 stands only if no write
    // follows.
    if (!read) {
      oldValue[0] = 0;
      if (oldSize) *oldSize = 0;
      result = 0;
    }
  }
  if (newValue != nullptr) {
    HKEY k = nullptr;
    if (RegCreateKeyExA(HKEY_CLASSES_ROOT, key, 0, const_cast<LPSTR>(""), REG_OPTION_NON_VOLATILE,
                        KEY_ALL_ACCESS, nullptr, &k, nullptr) != ERROR_SUCCESS)
      return 0;
    RegSetValueExA(k, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(newValue),
                   DWORD(std::strlen(newValue) + 1));
    RegCloseKey(k);
    result = 1;
  }
  return result;
}

PF_EXTERN_C PF_API int kqImage_AddImageTypeComboBox(HWND window, int type, int selector) {
  return AddType(kCombo, window, type, selector);
}
PF_EXTERN_C PF_API int kqImage_AddImageTypeListBox(HWND window, int type, int selector) {
  return AddType(kList, window, type, selector);
}
PF_EXTERN_C PF_API int kqImage_GetImageTypeComboBox(HWND window, int index) {
  return int(SendMessageA(window, CB_GETITEMDATA, WPARAM(index), 0));
}
PF_EXTERN_C PF_API int kqImage_GetImageTypeListBox(HWND window, int index) {
  return int(SendMessageA(window, LB_GETITEMDATA, WPARAM(index), 0));
}
PF_EXTERN_C PF_API int kqImage_SetCurSelImageTypeComboBox(HWND window, int type) {
  return SelectType(kCombo, window, type);
}
PF_EXTERN_C PF_API int kqImage_SetCurSelImageTypeListBox(HWND window, int type) {
  return SelectType(kList, window, type);
}
PF_EXTERN_C PF_API int kqImage_SetSelImageTypeListBox(HWND window, int type, BOOL select) {
  int i = FindType(kList, window, type);
  if (i < 0) return -1;
  // LB_SETSEL works on multiple-selection list boxes and takes the flag in wParam and the index in
  // lParam, unlike the messages above, which carry the index in wParam.
  int r = int(SendMessageA(window, LB_SETSEL, WPARAM(select), LPARAM(i)));
  return r < 0 ? r : i;
}
