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

// A line of a section's list as the profile functions take it: "key=value" ended by a NUL (the
// list ends with one more NUL).
void Put(std::string& list, std::string_view key, std::string_view value) {
  list.append(key).append("=").append(value).push_back('\0');
}
void Put(std::string& list, std::string_view key, long value) {
  Put(list, key, std::to_string(value));
}

void PutGlobal(const FrameDesign* design, std::string& global) {
  Put(global, "Style", long(int(design->Style)));
  Put(global, "DupCheck", long(int(design->DupCheck)));
  Put(global, "MaxInstance", design->MaxInstance);
  int full[FRAME_TYPES_MAX];
  const int fullCount = FullTypeList(design->albumType, full);
  const int offered = design->typeCount < 0 ? 0 : std::min(design->typeCount, FRAME_TYPES_MAX);
  std::vector<int> excluded;
  for (int i = 0; i < fullCount; ++i)
    if (!Contains(design->types, offered, full[i])) excluded.push_back(full[i]);
  Put(global, "ExcImageTypeCount", long(excluded.size()));
  for (size_t i = 0; i < excluded.size(); ++i)
    Put(global, "ExcImageType" + std::to_string(i), excluded[i]);
  for (const IntKey& k : kGlobalInts) Put(global, k.key, IntAt(design, k.offset));
  Put(global, "UIMode", design->UIMode);
  const SaveOptions& s = design->saveOptions;
  Put(global, "Bmp_Format", s.bmpFormat);
  Put(global, "Bmp_Comp", s.bmpCompression);
  Put(global, "Jpeg_Quality", s.jpegQuality);
  Put(global, "Jpeg_Smoothing", s.jpegSmoothing);
  Put(global, "Jpeg_OptEncode", s.jpegOptimize);
  Put(global, "Jpeg_Progressive", s.jpegProgressive);
  Put(global, "Png_Interlace", s.pngInterlace & 0xFF);
  Put(global, "ImagePath", design->ImagePath);
  Put(global, "ItemImagePath", design->ItemImagePath);
  Put(global, "OVSysPath", design->sysFolder);
  Put(global, "DesignPath", design->DesignPath);
  Put(global, "SplashFile", design->SplashFile);
  global.push_back('\0');
}

void PutDesign(const FrameDesign* design, std::string& look) {
  for (const IntKey& k : kDesignInts) Put(look, k.key, IntAt(design, k.offset));
  Put(look, "szItemBkImg", design->design.frameFile);
  Put(look, "szBkImg", design->design.backPictureFile);
  look.push_back('\0');
}

}  // namespace

// The record's two sections (GLOBALPARAMS, DESIGN) replace theirs in the file as a whole, in one
// atomic replacement by the platform (PfWriteProfileSections): every other line stays as the
// profile functions keep it, a save cut short leaves the old file or the new one whole, and no
// key another thread or process wrote meanwhile is reverted. 1 written; 0 when a step fails (the
// last error tells why; a full disk is ERROR_DISK_FULL, a text value with a line break
// ERROR_INVALID_PARAMETER, the file then left as it was).
int WriteDesign(HWND frame, const FrameDesign* design, LPCSTR ini) {
  if (design == nullptr || ini == nullptr) return 0;
  if (frame != nullptr) {
    HWND control = reinterpret_cast<HWND>(kqSendMessage(frame, SDM_GETCONTROL, 0, 0));
    HWND view =
        control ? reinterpret_cast<HWND>(kqSendMsg(control, OVM_GETLINKEDVIEW, 0, 0)) : nullptr;
    if (view != nullptr)
      kqSendMsg(view, OVM_SETSAVEOPTIONS, 1, reinterpret_cast<LPARAM>(&design->saveOptions));
  }
  std::string global, look;
  try {
    PutGlobal(design, global);
    PutDesign(design, look);
  } catch (const std::bad_alloc&) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return 0;
  }
  const PFPROFILESECTION sections[] = {{kGlobal, global.c_str()}, {kDesign, look.c_str()}};
  if (!PfWriteProfileSections(ini, sections, 2)) return 0;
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
