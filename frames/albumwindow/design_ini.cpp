// The frame design record over the ini file: its reader and writer (sections GLOBALPARAMS and
// DESIGN), the save options reader and the system parameters for plug-ins.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "appcore.h"
#include "formatrouter.h"
#include "frame_text.h"
#include "layout_limits.h"
#include "uikit.h"

#include "frame_internal.h"

namespace albumwindow {
namespace {

constexpr char kGlobal[] = "GLOBALPARAMS";
constexpr char kDesign[] = "DESIGN";
constexpr char kInstallToken[] = "[OVAPP_INSTALLPATH]";
constexpr char kSysToken[] = "[OVAPP_SYSPATH]";

int ReadInt(LPCSTR section, LPCSTR key, int fallback, LPCSTR ini) {
  return static_cast<int>(GetPrivateProfileIntA(section, key, fallback, ini));
}

// A text value; one longer than `maxChars` is refused (read as missing), never cut.
std::string ReadText(LPCSTR section, LPCSTR key, LPCSTR fallback, size_t maxChars, LPCSTR ini) {
  std::string value(4096, '\0');
  DWORD n =
      GetPrivateProfileStringA(section, key, fallback, value.data(), DWORD(value.size()), ini);
  value.resize(n);
  return value.size() <= maxChars ? value : std::string(fallback);
}

// The full list of image types for the album type (at most 30).
int FullTypeList(int albumType, int* types) {
  int flag = albumType == IMGTYPE_ALBUM_IAL ? 1 : 0;
  int n = kqImage_GetImageTypeListEx(flag, FRAME_TYPES_MAX, types);
  return n < 0 ? 0 : (n > FRAME_TYPES_MAX ? FRAME_TYPES_MAX : n);
}

bool Contains(const int* list, int count, int value) {
  for (int i = 0; i < count; ++i)
    if (list[i] == value) return true;
  return false;
}

// `value` with a leading token replaced by `folder` (one backslash after the token dropped).
std::string ReplaceToken(const std::string& value, std::string_view token,
                         const std::string& folder) {
  if (value.compare(0, token.size(), token) != 0) return value;
  size_t rest = token.size();
  if (rest < value.size() && value[rest] == '\\') ++rest;
  return folder + value.substr(rest);
}

// ImagePath, ItemImagePath, DesignPath: empty gives install + `name`, the token the install
// folder; always with a trailing backslash. A result the field cannot hold falls back to the
// default, and that failing, to an empty field.
void ReadFolder(LPCSTR key, LPCSTR name, const std::string& install, LPCSTR ini, LPSTR field) {
  std::string value = ReadText(kGlobal, key, "", 260, ini);
  std::string fallback = WithBackslash(install + name);
  value = value.empty() ? fallback : WithBackslash(ReplaceToken(value, kInstallToken, install));
  if (!CopyWhole(field, FRAME_PATH_SIZE, value) && !CopyWhole(field, FRAME_PATH_SIZE, fallback))
    field[0] = '\0';
}

// szItemBkImg, szBkImg: the token becomes the SYS folder; a result that does not fit leaves
// the field empty.
void ReadPicture(LPCSTR key, const std::string& sysFolder, LPCSTR ini, LPSTR field) {
  std::string value = ReplaceToken(ReadText(kDesign, key, "", 259, ini), kSysToken, sysFolder);
  if (!CopyWhole(field, MAX_PATH, value)) field[0] = '\0';
}

struct IntKey {
  const char* key;
  size_t offset;  // in FrameDesign
  int fallback;
};

#define FD(field) offsetof(FrameDesign, field)
const IntKey kGlobalInts[] = {
    {"ImageCount", FD(ImageCount), 0}, {"DblClkCmd", FD(DblClkCmd), 1024},
    {"HintType", FD(HintType), 65536}, {"FooterType", FD(FooterType), 65536},
    {"FileMode", FD(FileMode), 0},     {"Filter", FD(Filter), 0},
    {"MaxDIB", FD(MaxDIB), 1000},      {"MoviePos", FD(MoviePos), 196608},
};

// The DESIGN keys in their order, with the defaults (the two system colours are filled in).
const IntKey kDesignInts[] = {
    {"ItemStyle", FD(design.viewFlags), 155664},
    {"LineCount", FD(design.cellsPerLine), 6},
    {"DefImage", FD(design.frameKind), 1},
    {"ItemSize.cx", FD(design.frameWidth), 78},
    {"ItemSize.cy", FD(design.frameHeight), 98},
    {"ItemFgndRect.left", FD(design.frameImageRect.left), 3},
    {"ItemFgndRect.top", FD(design.frameImageRect.top), 13},
    {"ItemFgndRect.right", FD(design.frameImageRect.right), 75},
    {"ItemFgndRect.bottom", FD(design.frameImageRect.bottom), 85},
    {"ItemImageSize.cx", FD(design.thumbWidth), 72},
    {"ItemImageSize.cy", FD(design.thumbHeight), 72},
    {"ItemMargin.cx", FD(design.gapX), 0},
    {"ItemMargin.cy", FD(design.gapY), 4},
    {"BackMargin.left", FD(design.margins.left), 4},
    {"BackMargin.top", FD(design.margins.top), 4},
    {"BackMargin.right", FD(design.margins.right), 4},
    {"BackMargin.bottom", FD(design.margins.bottom), 4},
    {"ItemFgndColor", FD(design.imageAreaColor), 16777215},
    {"ItemBkgndColor", FD(design.cellColor), -1},     // COLOR_BTNFACE
    {"ProgressColor", FD(design.attachedColor), -2},  // COLOR_HIGHLIGHT
    {"SelectColor", FD(design.selFrameColor), 8388863},
    {"SelectLineWidth", FD(design.selFrameWidth), 2},
    {"BkImgBlt", FD(design.designExtra), 0},
    {"BackColor", FD(design.backColor), 16777215},
};
#undef FD

// Sizes, gaps, margins and the image rectangle: the values the control lays its grid out with.
bool LayoutKey(const char* key) {
  for (const char* prefix :
       {"ItemSize.", "ItemFgndRect.", "ItemImageSize.", "ItemMargin.", "BackMargin."})
    if (strncmp(key, prefix, strlen(prefix)) == 0) return true;
  return false;
}

int& IntAt(FrameDesign* design, size_t offset) {
  return *reinterpret_cast<int*>(reinterpret_cast<BYTE*>(design) + offset);
}
int IntAt(const FrameDesign* design, size_t offset) {
  return *reinterpret_cast<const int*>(reinterpret_cast<const BYTE*>(design) + offset);
}

int DesignDefault(const IntKey& k) {
  if (k.fallback == -1) return static_cast<int>(GetSysColor(COLOR_BTNFACE));
  if (k.fallback == -2) return static_cast<int>(GetSysColor(COLOR_HIGHLIGHT));
  return k.fallback;
}

}  // namespace

int ReadDesign(HWND frame, FrameDesign* design, LPCSTR ini) {
  if (frame == nullptr || design == nullptr || ini == nullptr) return 0;
  FrameFolderNames names{};
  names.size = sizeof names;
  kqSendMessage(frame, SDM_GETFOLDERNAMES, 0, reinterpret_cast<LPARAM>(&names));
  design->size = FRAMEDESIGN_SIZE;
  design->Style = DWORD(ReadInt(kGlobal, "Style", 262, ini));
  design->DupCheck = DWORD(ReadInt(kGlobal, "DupCheck", 17, ini));
  design->MaxInstance = ReadInt(kGlobal, "MaxInstance", 0, ini);

  // Offered types: the full list without the excluded ones (a stored 42 means 43).
  int excludedCount = ReadInt(kGlobal, "ExcImageTypeCount", 0, ini);
  excludedCount =
      excludedCount < 0 ? 0 : (excludedCount > FRAME_TYPES_MAX ? FRAME_TYPES_MAX : excludedCount);
  int excluded[FRAME_TYPES_MAX];
  for (int i = 0; i < excludedCount; ++i) {
    char key[32];
    std::snprintf(key, sizeof key, "ExcImageType%d", i);
    int type = ReadInt(kGlobal, key, 0, ini);
    excluded[i] = type == IMGTYPE_ANIICON ? IMGTYPE_ANICURSOR : type;
  }
  int full[FRAME_TYPES_MAX];
  int fullCount = FullTypeList(design->albumType, full);
  design->typeCount = 0;
  for (int i = 0; i < fullCount; ++i)
    if (!Contains(excluded, excludedCount, full[i])) design->types[design->typeCount++] = full[i];

  for (const IntKey& k : kGlobalInts)
    IntAt(design, k.offset) = ReadInt(kGlobal, k.key, k.fallback, ini);
  design->UIMode = ReadInt(kGlobal, "UIMode", design->hostKind <= 1 ? 4096 : 0, ini);
  design->saveOptions.size = SAVEOPTIONS_SIZE;
  kqImageOV_GetSaveOptIniFile(&design->saveOptions, ini);

  std::string install = WithBackslash(design->installFolder ? design->installFolder : "");
  std::string sys = install + "SYS\\";
  if (!CopyWhole(design->sysFolder, FRAME_PATH_SIZE, sys)) design->sysFolder[0] = '\0';
  if (!CopyWhole(design->plugFolder, FRAME_PATH_SIZE, install + "PLUG\\"))
    design->plugFolder[0] = '\0';
  ReadFolder("ImagePath", "IMAGE", install, ini, design->ImagePath);
  ReadFolder("ItemImagePath", "ITEMIMAGE", install, ini, design->ItemImagePath);
  ReadFolder("DesignPath", "DESIGN", install, ini, design->DesignPath);
  std::string splash = ReadText(kGlobal, "SplashFile", names.names[7], 260, ini);
  CopyWhole(design->SplashFile, FRAME_PATH_SIZE, splash);

  design->design.size = OVERVIEWDESIGN_SIZE;
  for (const IntKey& k : kDesignInts) {
    int value = ReadInt(kDesign, k.key, DesignDefault(k), ini);
    // A layout value past the control's bound (a damaged or hand-edited file) reads as missing.
    if (LayoutKey(k.key) && !thumbgrid::LayoutOffsetFits(value)) value = DesignDefault(k);
    IntAt(design, k.offset) = value;
  }
  ReadPicture("szItemBkImg", design->sysFolder, ini, design->design.frameFile);
  ReadPicture("szBkImg", design->sysFolder, ini, design->design.backPictureFile);
  return 1;
}

namespace {

// ---- the file's text, edited in memory as the profile functions edit it ----
// Its lines (split at LF, a CR before it dropped with any stray ones), the line end of its
// first line (CRLF for a new file) that every line is written back with, and its encoding:
// Shift-JIS as is, or UTF-8 / UTF-16LE after a byte-order mark, held here as Shift-JIS and
// written back in the file's own form (what has no Shift-JIS form becomes '?').
struct IniText {
  enum Encoding { kAnsi, kUtf8, kUtf16 };
  std::vector<std::string> lines;
  std::string eol = "\r\n";
  Encoding encoding = kAnsi;
};

constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16Mark = "\xFF\xFE";

std::u16string Wide(std::string_view text, UINT codePage) {
  if (text.empty()) return {};
  const int n = MultiByteToWideChar(codePage, 0, text.data(), int(text.size()), nullptr, 0);
  std::u16string wide(size_t(n > 0 ? n : 0), u'\0');
  if (n > 0)
    MultiByteToWideChar(codePage, 0, text.data(), int(text.size()),
                        reinterpret_cast<LPWSTR>(wide.data()), n);
  return wide;
}

std::string Narrow(std::u16string_view wide, UINT codePage) {
  if (wide.empty()) return {};
  const auto* in = reinterpret_cast<LPCWSTR>(wide.data());
  const int n =
      WideCharToMultiByte(codePage, 0, in, int(wide.size()), nullptr, 0, nullptr, nullptr);
  std::string text(size_t(n > 0 ? n : 0), '\0');
  if (n > 0)
    WideCharToMultiByte(codePage, 0, in, int(wide.size()), text.data(), n, nullptr, nullptr);
  return text;
}

IniText ParseIni(std::string_view bytes) {
  IniText ini;
  std::string text;
  if (bytes.starts_with(kUtf8Mark)) {
    ini.encoding = IniText::kUtf8;
    text = Narrow(Wide(bytes.substr(kUtf8Mark.size()), CP_UTF8), 932);
    bytes = text;
  } else if (bytes.starts_with(kUtf16Mark)) {
    ini.encoding = IniText::kUtf16;
    std::u16string wide;
    for (size_t i = kUtf16Mark.size(); i + 1 < bytes.size(); i += 2)
      wide.push_back(char16_t(BYTE(bytes[i]) | BYTE(bytes[i + 1]) << 8));
    text = Narrow(wide, 932);
    bytes = text;
  }
  const size_t first = bytes.find('\n');
  if (first != std::string_view::npos)
    ini.eol = first > 0 && bytes[first - 1] == '\r' ? "\r\n" : "\n";
  for (size_t pos = 0; pos < bytes.size();) {
    const size_t newline = bytes.find('\n', pos);
    const size_t end = newline == std::string_view::npos ? bytes.size() : newline;
    size_t stop = end;
    while (stop > pos && bytes[stop - 1] == '\r') --stop;
    ini.lines.emplace_back(bytes.substr(pos, stop - pos));
    if (newline == std::string_view::npos) break;
    pos = newline + 1;
  }
  return ini;
}

std::string SerializeIni(const IniText& ini) {
  size_t total = 0;
  for (const std::string& line : ini.lines) total += line.size() + ini.eol.size();
  std::string text;
  text.reserve(total);
  for (const std::string& line : ini.lines) text.append(line).append(ini.eol);
  if (ini.encoding == IniText::kAnsi) return text;
  const std::u16string wide = Wide(text, 932);
  if (ini.encoding == IniText::kUtf8) return std::string(kUtf8Mark) + Narrow(wide, CP_UTF8);
  std::string bytes(kUtf16Mark);
  bytes.reserve(bytes.size() + wide.size() * 2);
  for (char16_t c : wide) bytes.append({char(c & 0xFF), char(c >> 8)});
  return bytes;
}

// What a line says: only the bytes before a NUL, without the blanks around them.
std::string_view Meaning(std::string_view line) {
  line = line.substr(0, line.find('\0'));
  const size_t begin = line.find_first_not_of(" \t");
  if (begin == std::string_view::npos) return {};
  return line.substr(begin, line.find_last_not_of(" \t") - begin + 1);
}

bool IsHeader(std::string_view line) { return Meaning(line).starts_with('['); }

// Whether the line is the header of `section` (ASCII): the name runs to the first ']' outside
// double-byte characters or to the end, blanks around it left out, compared without case.
bool IsHeaderOf(std::string_view line, std::string_view section) {
  std::string_view name = Meaning(line);
  if (!name.starts_with('[')) return false;
  name.remove_prefix(1);
  for (size_t i = 0; i < name.size(); ++i) {
    if (IsDBCSLeadByte(BYTE(name[i])) && i + 1 < name.size()) {
      ++i;
    } else if (name[i] == ']') {
      name = name.substr(0, i);
      break;
    }
  }
  name = Meaning(name);
  const auto fold = [](char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; };
  return std::equal(name.begin(), name.end(), section.begin(), section.end(),
                    [&](char a, char b) { return fold(a) == fold(b); });
}

// The lines of the first section of that name become `entries`; the blank lines that end it
// stay. A missing section is added at the end, after a blank line.
void ReplaceSection(IniText& ini, std::string_view section,
                    const std::vector<std::string>& entries) {
  std::vector<std::string>& lines = ini.lines;
  size_t header = 0;
  while (header < lines.size() && !IsHeaderOf(lines[header], section)) ++header;
  if (header == lines.size()) {
    if (!lines.empty() && !Meaning(lines.back()).empty()) lines.emplace_back();
    lines.push_back("[" + std::string(section) + "]");
    lines.insert(lines.end(), entries.begin(), entries.end());
    return;
  }
  size_t end = header + 1;
  while (end < lines.size() && !IsHeader(lines[end])) ++end;
  while (end > header + 1 && Meaning(lines[end - 1]).empty()) --end;
  const auto at = [&](size_t i) { return lines.begin() + std::ptrdiff_t(i); };
  lines.erase(at(header + 1), at(end));
  lines.insert(at(header + 1), entries.begin(), entries.end());
}

// ---- the record's keys ----
// The two sections' lines of the record in the stored order; false (ERROR_INVALID_PARAMETER) for
// a text value with a line break, which the file could not hold.
struct DesignLines {
  std::vector<std::string> global, look;
};

std::string Line(std::string_view key, long value) {
  return std::string(key) + "=" + std::to_string(value);
}

bool AddText(std::vector<std::string>& lines, std::string_view key, const char* value) {
  if (std::strpbrk(value, "\r\n") != nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  lines.push_back(std::string(key) + "=" + value);
  return true;
}

bool MakeDesignLines(const FrameDesign* design, DesignLines* out) {
  std::vector<std::string>& global = out->global;
  global.push_back(Line("Style", long(int(design->Style))));
  global.push_back(Line("DupCheck", long(int(design->DupCheck))));
  global.push_back(Line("MaxInstance", design->MaxInstance));
  int full[FRAME_TYPES_MAX];
  const int fullCount = FullTypeList(design->albumType, full);
  const int offered = design->typeCount < 0 ? 0 : std::min(design->typeCount, FRAME_TYPES_MAX);
  std::vector<int> excluded;
  for (int i = 0; i < fullCount; ++i)
    if (!Contains(design->types, offered, full[i])) excluded.push_back(full[i]);
  global.push_back(Line("ExcImageTypeCount", long(excluded.size())));
  for (size_t i = 0; i < excluded.size(); ++i)
    global.push_back(Line("ExcImageType" + std::to_string(i), excluded[i]));
  for (const IntKey& k : kGlobalInts) global.push_back(Line(k.key, IntAt(design, k.offset)));
  global.push_back(Line("UIMode", design->UIMode));
  const SaveOptions& s = design->saveOptions;
  global.push_back(Line("Bmp_Format", s.bmpFormat));
  global.push_back(Line("Bmp_Comp", s.bmpCompression));
  global.push_back(Line("Jpeg_Quality", s.jpegQuality));
  global.push_back(Line("Jpeg_Smoothing", s.jpegSmoothing));
  global.push_back(Line("Jpeg_OptEncode", s.jpegOptimize));
  global.push_back(Line("Jpeg_Progressive", s.jpegProgressive));
  global.push_back(Line("Png_Interlace", s.pngInterlace & 0xFF));
  if (!AddText(global, "ImagePath", design->ImagePath) ||
      !AddText(global, "ItemImagePath", design->ItemImagePath) ||
      !AddText(global, "OVSysPath", design->sysFolder) ||
      !AddText(global, "DesignPath", design->DesignPath) ||
      !AddText(global, "SplashFile", design->SplashFile))
    return false;

  std::vector<std::string>& look = out->look;
  for (const IntKey& k : kDesignInts) look.push_back(Line(k.key, IntAt(design, k.offset)));
  return AddText(look, "szItemBkImg", design->design.frameFile) &&
         AddText(look, "szBkImg", design->design.backPictureFile);
}

// One edit of the ini for WriteDesign: the file's bytes with the record's two sections put in.
struct DesignEdit {
  const DesignLines* lines;
  std::string bytes;  // the edited file
};

BOOL CALLBACK EditDesign(LPCVOID data, DWORD size, BOOL, LPCVOID* result, DWORD* resultSize,
                         LPVOID context) {
  auto* edit = static_cast<DesignEdit*>(context);
  try {
    IniText ini = ParseIni(std::string_view(static_cast<const char*>(data), size));
    ReplaceSection(ini, kGlobal, edit->lines->global);
    ReplaceSection(ini, kDesign, edit->lines->look);
    edit->bytes = SerializeIni(ini);
  } catch (const std::bad_alloc&) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
  *result = edit->bytes.data();
  *resultSize = DWORD(edit->bytes.size());
  return TRUE;
}

// The file an ini name stands for: a name without a folder lies in the Windows folder, as for
// the profile functions.
std::string IniFilePath(LPCSTR ini) {
  for (const char* p = ini; *p; ++p) {
    if (IsDBCSLeadByte(static_cast<BYTE>(*p)) && p[1]) {
      ++p;
      continue;
    }
    if (*p == '\\' || *p == '/' || *p == ':') return ini;
  }
  char windows[MAX_PATH] = {};
  const UINT n = GetWindowsDirectoryA(windows, sizeof windows);
  return n > 0 && n < sizeof windows ? std::string(windows) + "\\" + ini : std::string(ini);
}

}  // namespace

// The keys are put into the file's text in memory, each section as a whole (the GLOBALPARAMS
// and DESIGN lines of the file replaced, every other line kept as the profile functions keep
// it), and the result replaces the file in one atomic step: a save cut short leaves the old
// file or the new one whole. The replacement happens only if no other thread or process wrote
// the file since it was read (else the keys are put into the newer file again), so that no key
// written meanwhile is reverted. 1 written; 0 when a step fails (the last error tells why; a
// full disk is ERROR_DISK_FULL, a text value with a line break ERROR_INVALID_PARAMETER).
int WriteDesign(HWND frame, const FrameDesign* design, LPCSTR ini) {
  if (design == nullptr || ini == nullptr) return 0;
  if (frame != nullptr) {
    HWND control = reinterpret_cast<HWND>(kqSendMessage(frame, SDM_GETCONTROL, 0, 0));
    HWND view =
        control ? reinterpret_cast<HWND>(kqSendMsg(control, OVM_GETLINKEDVIEW, 0, 0)) : nullptr;
    if (view != nullptr)
      kqSendMsg(view, OVM_SETSAVEOPTIONS, 1, reinterpret_cast<LPARAM>(&design->saveOptions));
  }
  DesignLines lines;
  try {
    if (!MakeDesignLines(design, &lines)) return 0;
  } catch (const std::bad_alloc&) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return 0;
  }
  DesignEdit edit{&lines, {}};
  const std::string path = IniFilePath(ini);
  if (!PfEditProfileFile(path.c_str(), EditDesign, &edit)) return 0;
  SetLastError(ERROR_SUCCESS);
  return 1;
}

}  // namespace albumwindow

using namespace albumwindow;

PF_EXTERN_C PF_API int kqImageOV_GetSaveOptIniFile(SaveOptions* options, LPCSTR ini) {
  if (options == nullptr || ini == nullptr) return 0;
  if (options->size > sizeof(DWORD))
    std::memset(reinterpret_cast<BYTE*>(options) + sizeof(DWORD), 0,
                std::min<size_t>(options->size, sizeof *options) - sizeof(DWORD));
  options->bmpFormat = WORD(ReadInt(kGlobal, "Bmp_Format", 1, ini));
  options->bmpCompression = WORD(ReadInt(kGlobal, "Bmp_Comp", 0, ini));
  options->jpegQuality = BYTE(ReadInt(kGlobal, "Jpeg_Quality", 75, ini));
  options->jpegSmoothing = BYTE(ReadInt(kGlobal, "Jpeg_Smoothing", 0, ini));
  options->jpegOptimize = BYTE(ReadInt(kGlobal, "Jpeg_OptEncode", 0, ini));
  options->jpegProgressive = BYTE(ReadInt(kGlobal, "Jpeg_Progressive", 1, ini));
  options->pngInterlace = BYTE(ReadInt(kGlobal, "Png_Interlace", 1, ini));
  return 1;
}

PF_EXTERN_C PF_API int kqPlug_GetSystemParameters(HWND frame, int type, UINT size, LPSTR buffer) {
  if (buffer != nullptr && size > 0) buffer[0] = '\0';
  auto* design =
      reinterpret_cast<const FrameDesign*>(kqSendMessage(frame, SDM_GETDESIGNDATA, 0, 0));
  if (design == nullptr) return 0;
  LPCSTR text = nullptr;
  switch (type) {
    case 1:
      text = design->installFolder;
      break;
    case 2:
      text = design->plugFolder;
      break;
    case 3:
      text = design->iniFile;
      break;
    case 4:
      text = IPI_GetHelpTopic();
      break;
    default:
      break;
  }
  if (text == nullptr || text[0] == '\0') return 0;
  size_t length = std::strlen(text);
  if (buffer != nullptr) {
    if (size < length + 1) return 0;
    std::memcpy(buffer, text, length + 1);
  }
  return int(length + 1);
}
