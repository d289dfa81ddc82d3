// Image type detection: by the extension of a name, by the magic numbers at a memory file's
// position, and by contents with the picture's date.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>

#include "extension_table.h"
#include "formatrouter_internal.h"

namespace {

using extension_table::CompareNoCase;
using extension_table::ExtensionType;

// ---- by name --------------------------------------------------------------------------------

// Sorted once and for all by the extension compared without case; ".PCD" comes twice and a
// look-up lands on the first (7): the overview (8) is told by the file's name.
constexpr ExtensionType kExtensions[] = {
    {".ANI", 43},  {".AVI", 100}, {".BMP", 1},   {".CUR", 41},  {".DIB", 1},    {".DLL", 201},
    {".EXE", 200}, {".GIF", 5},   {".ICL", 44},  {".ICO", 40},  {".JFIF", 3},   {".JPE", 3},
    {".JPEG", 3},  {".JPG", 3},   {".M1V", 110}, {".MOV", 101}, {".MPEG", 110}, {".MPG", 110},
    {".MPV", 110}, {".OCX", 201}, {".PCD", 7},   {".PCD", 8},   {".PCT", 102},  {".PNG", 6},
    {".PSD", 103}, {".SCR", 200}, {".TIF", 4}};

static_assert(extension_table::SortedWithoutCase(kExtensions),
              "the extension table is kept sorted");

// ---- by magic numbers -----------------------------------------------------------------------

constexpr uint64_t kUnknownEnd = UINT64_MAX;

// Reads at offsets from the position the memory file had when the probe began. A move past
// the data's end counts as a short read and never grows a memory file.
class Probe {
 public:
  explicit Probe(MemFile* file) : file_(file) {
    ok_ = kqGetFilePosMem(file, &start_) != 0;
    DWORD high = 0;
    SetLastError(0);
    DWORD low = kqGetFileSizeMem(file, &high);
    if (low == 0xFFFFFFFFu && GetLastError() != 0)
      end_ = kUnknownEnd;
    else
      end_ = (uint64_t(high) << 32) | low;
  }
  ~Probe() {
    if (ok_) kqSetFilePosMem(file_, start_);
  }
  bool ok() const { return ok_; }
  // Moves to start + offset: 1, 0 when that lies past the data's end, -1 when it fails.
  int Seek(uint64_t offset) {
    uint64_t target = start_ + offset;
    if (end_ != kUnknownEnd && target > end_) return 0;
    if (target > 0xFFFFFFFEu) return 0;
    return kqSetFilePosMem(file_, DWORD(target)) ? 1 : -1;
  }
  // Reads n bytes at the current position: 1 all, 0 fewer, -1 failure; *got the count.
  int Read(void* buffer, DWORD n, DWORD* got = nullptr) {
    DWORD count = 0;
    int r = kqReadFileMem(file_, buffer, n, &count, nullptr);
    if (got) *got = count;
    return r;
  }
  // Seek, then read exactly n bytes: 1, 0 short or past the end, -1 failure.
  int ReadAt(uint64_t offset, void* buffer, DWORD n) {
    int r = Seek(offset);
    return r == 1 ? Read(buffer, n) : r;
  }
  // Skips n bytes forward from the current position: 1, 0 past the end, -1 failure.
  int Skip(DWORD n) {
    DWORD pos = 0;
    if (!kqGetFilePosMem(file_, &pos)) return -1;
    return Seek(uint64_t(pos) + n - start_);
  }

 private:
  MemFile* file_;
  DWORD start_ = 0;
  uint64_t end_ = 0;
  bool ok_ = false;
};

bool Is(const BYTE* bytes, const char* text) {
  return std::memcmp(bytes, text, std::strlen(text)) == 0;
}

int TwoByteFormat(const BYTE b[2]) {
  static const struct {
    char text[3];
    int format;
  } kTable[] = {{"BM", FMT_BMP},           {"BA", FMT_BMP_ARRAY},   {"IC", FMT_OS2_ICON},
                {"CI", FMT_OS2_COLORICON}, {"PT", FMT_OS2_POINTER}, {"CP", FMT_OS2_COLORPOINTER},
                {"P1", FMT_PBM_ASCII},     {"P2", FMT_PGM_ASCII},   {"P3", FMT_PPM_ASCII},
                {"P4", FMT_PBM_RAW},       {"P5", FMT_PGM_RAW},     {"P6", FMT_PPM_RAW}};
  for (const auto& e : kTable)
    if (Is(b, e.text)) return e.format;
  return FMT_NONE;
}

// Each test answers a format, FMT_NONE when it decides "nothing", -1 for a failure, or
// kGoOn when it does not decide.
constexpr int kGoOn = -2;

int RiffForm(Probe& p) {
  BYTE form[4];
  int r = p.ReadAt(8, form, 4);
  if (r < 0) return -1;
  if (r == 0) return FMT_NONE;
  if (Is(form, "PAL ")) return FMT_RIFF_PAL;
  if (Is(form, "AVI ")) return FMT_RIFF_AVI;
  return kGoOn;
}

int PhotoCd(Probe& p, const BYTE* head) {
  if (Is(head, "PCD_OPA")) return FMT_PCD_OVERVIEW;
  BYTE sig[4];
  int r = p.ReadAt(2048, sig, 4);
  if (r < 0) return -1;
  return r == 1 && Is(sig, "PCD_") ? FMT_PCD : kGoOn;
}

int Ioca(Probe& p) {
  if (p.Seek(0) != 1) return kGoOn;
  int counter = 0;
  for (int record = 0; record < 3; ++record) {
    BYTE code[2];
    if (p.Read(code, 2) != 1) return kGoOn;
    BYTE length = code[1];
    if (code[0] == 0x70) {
      if (p.Skip(length) != 1) return kGoOn;
      counter = 1;
    } else if (code[0] == 0x91) {
      BYTE ff;
      if (p.Read(&ff, 1) != 1 || ff != 0xFF) return kGoOn;
      if (length > 1 && p.Skip(length - 1u) != 1) return kGoOn;
      ++counter;
    } else if (code[0] == 0x94) {
      BYTE skip[9];
      if (p.Read(skip, 9) != 1) return kGoOn;
      ++counter;
    }
    if (counter == 3) return FMT_IOCA;
  }
  return kGoOn;
}

int Jpeg(Probe& p) {
  BYTE head[4];
  if (p.ReadAt(0, head, 4) != 1 || head[0] != 0xFF || head[1] != 0xD8 || head[2] != 0xFF)
    return kGoOn;
  if ((head[3] & 0xF0) != 0xE0 && (head[3] & 0xF0) != 0xF0) return FMT_JPEG;
  BYTE length[2], id[5];
  if (p.Read(length, 2) != 1 || p.Read(id, 5) != 1) return FMT_JPEG;
  if (std::memcmp(id, "JFIF", 5) == 0) return FMT_JPEG_JFIF;
  if (std::memcmp(id, "JFXX", 5) == 0) {
    BYTE code;
    if (p.Read(&code, 1) != 1) return FMT_JPEG;
    switch (code) {
      case 0x10:
        return FMT_JPEG_JFXX_JPEG;
      case 0x11:
        return FMT_JPEG_JFXX_PALETTE;
      case 0x13:
        return FMT_JPEG_JFXX_RGB;
      default:
        return FMT_JPEG;
    }
  }
  if (Is(id, "Exif")) return FMT_JPEG_EXIF;
  return FMT_JPEG_APP;
}

int QuickTime(Probe& p) {
  BYTE atom[4];
  int r = p.ReadAt(4, atom, 4);
  if (r < 0) return -1;
  if (r == 0) return FMT_NONE;
  for (const char* t : {"moov", "mdat", "free", "skip", "pnot"})
    if (Is(atom, t)) return FMT_QUICKTIME;
  return kGoOn;
}

int IconOrCursor(Probe& p) {
  BYTE h[6];
  if (p.ReadAt(0, h, 6) != 1 || h[0] != 0 || h[1] != 0 || h[3] != 0) return kGoOn;
  return h[2] == 1 ? FMT_ICO : h[2] == 2 ? FMT_CUR : kGoOn;
}

// "MZ" with "NE" at the offset stored at 0x3C. Data cut short is no match; only a failing
// memory file gives -1.
int IconLibrary(Probe& p) {
  BYTE mz[2], at[2], ne[2];
  int r = p.ReadAt(0, mz, 2);
  if (r != 1) return r < 0 ? -1 : kGoOn;
  if (!Is(mz, "MZ")) return kGoOn;
  r = p.ReadAt(0x3C, at, 2);
  if (r != 1) return r < 0 ? -1 : kGoOn;
  r = p.ReadAt(at[0] | at[1] << 8, ne, 2);
  if (r != 1) return r < 0 ? -1 : kGoOn;
  return Is(ne, "NE") ? FMT_ICL : kGoOn;
}

int Format(Probe& p) {
  BYTE head[10];
  DWORD n = 0;
  int r = p.Read(head, 2, &n);
  if (r < 0) return -1;
  if (n < 2) return FMT_NONE;
  if (int f = TwoByteFormat(head)) return f;
  if (p.Seek(0) != 1) return -1;
  if (p.Read(head, 10, &n) < 0) return -1;
  int f = kGoOn;
  if (n >= 6 && Is(head, "GIF"))
    return Is(head + 3, "87a") ? FMT_GIF87A : Is(head + 3, "89a") ? FMT_GIF89A : FMT_GIF;
  if (n >= 4 && (std::memcmp(head, "MM\0\x2A", 4) == 0 || std::memcmp(head, "II\x2A\0", 4) == 0))
    return head[0] == 'M' ? FMT_TIFF_MM : FMT_TIFF_II;
  if (n >= 4 && Is(head, "RIFF") && (f = RiffForm(p)) != kGoOn) return f;
  if (n >= 8 && std::memcmp(head, "\x89PNG\r\n\x1A\n", 8) == 0) return FMT_PNG;
  if (n >= 7 && (f = PhotoCd(p, head)) != kGoOn) return f;
  if (n < 1) return FMT_NONE;
  if ((f = Ioca(p)) != kGoOn) return f;
  if ((f = Jpeg(p)) != kGoOn) return f;
  if ((f = QuickTime(p)) != kGoOn) return f;
  if (n >= 4 && std::memcmp(head, "\0\0\x01", 3) == 0 &&
      (head[3] == 0xB3 || head[3] == 0xBA || head[3] == 0xE0))
    return FMT_MPEG;
  if (n >= 6 && std::memcmp(head, "8BPS\0\x01", 6) == 0) return FMT_PSD;
  if ((f = IconOrCursor(p)) != kGoOn) return f;
  if ((f = IconLibrary(p)) != kGoOn) return f;
  return FMT_NONE;
}

int TypeOfFormat(int format) {
  switch (format) {
    case FMT_NONE:
      return 0;
    case FMT_BMP:
    case FMT_BMP_ARRAY:
    case FMT_OS2_ICON:
    case FMT_OS2_COLORICON:
    case FMT_OS2_POINTER:
    case FMT_OS2_COLORPOINTER:
      return IMGTYPE_BITMAP;
    case FMT_GIF:
    case FMT_GIF87A:
    case FMT_GIF89A:
      return IMGTYPE_GIF;
    case FMT_TIFF_MM:
    case FMT_TIFF_II:
      return IMGTYPE_TIFF;
    case FMT_RIFF_PAL:
      return IMGTYPE_PALETTE;
    case FMT_RIFF_AVI:
      return IMGTYPE_AVI;
    case FMT_PNG:
      return IMGTYPE_PNG;
    case FMT_PCD_OVERVIEW:
      return IMGTYPE_PHOTOCD_OVERVIEW;
    case FMT_PCD:
      return IMGTYPE_PHOTOCD;
    case FMT_IOCA:
      return IMGTYPE_IOCA;
    case FMT_QUICKTIME:
      return IMGTYPE_QUICKTIME;
    case FMT_MPEG:
      return IMGTYPE_MPEG;
    case FMT_PSD:
      return IMGTYPE_PHOTOSHOP;
    case FMT_ICO:
      return IMGTYPE_ICON;
    case FMT_CUR:
      return IMGTYPE_CURSOR;
    case FMT_ICL:
      return IMGTYPE_ICONLIB;
    default:
      if ((format & ~0xFF) == 0x20000) return IMGTYPE_JPEG;  // every JPEG code
      return -1;                                             // the portable bitmaps and -1
  }
}

// The picture's date: the Exif date of a JPEG (day of week 0xFFFF marks it), otherwise the
// file's last-write time in local time.
void PictureDate(MemFile* file, int format, SYSTEMTIME* date) {
  if (format == FMT_JPEG_EXIF) {
    HMODULE jpeg = DIB_LoadLibrary(IMGTYPE_JPEG);
    auto get =
        reinterpret_cast<ExifGetDateProc>(jpeg ? GetProcAddress(jpeg, "kqExifGetDate") : nullptr);
    if (get != nullptr) get(0, file, date);
    date->wDayOfWeek = 0xFFFF;
    return;
  }
  BY_HANDLE_FILE_INFORMATION info;
  kqGetFileInformationByHandleMem(file, &info);
  FILETIME local;
  FileTimeToLocalFileTime(&info.ftLastWriteTime, &local);
  FileTimeToSystemTime(&local, date);
}

}  // namespace

PF_EXTERN_C PF_API int DIB_GetFileType(LPCSTR path) try {
  if (path == nullptr) return 0;
  const ExtensionType* it = extension_table::Find(kExtensions, path);
  if (it == nullptr) return 0;
  if (it->type != IMGTYPE_PHOTOCD) return it->type;
  LPSTR name = nullptr;
  kqGetFullPathName(path, nullptr, 0, nullptr, &name);
  return name && CompareNoCase(name, "OVERVIEW.PCD") == 0 ? IMGTYPE_PHOTOCD_OVERVIEW
                                                          : IMGTYPE_PHOTOCD;
}
PF_BOUNDARY(0)

PF_EXTERN_C PF_API int DIB_GetFileFormat(MemFile* file) try {
  Probe p(file);
  return p.ok() ? Format(p) : -1;
}
PF_BOUNDARY(-1)

PF_EXTERN_C PF_API int DIB_GetImageType(MemFile* file, SYSTEMTIME* date) try {
  Probe p(file);
  if (!p.ok()) return -1;
  BYTE head[8];
  int r = p.Read(head, 8);
  if (r != 1) return r;
  for (const char* element : {"IMGELM*0", "IMGELM*1", "IMGELMW*"})
    if (std::memcmp(head, element, 8) == 0) return IMGTYPE_ELEMENT;
  if (p.Seek(0) != 1) return -1;
  if ((r = p.Read(head, 2)) != 1) return r;
  if (head[0] == 0x83 && head[1] == 0x09) return IMGTYPE_PALETTE;
  if (p.Seek(0) != 1) return -1;
  int format = DIB_GetFileFormat(file);
  int type = TypeOfFormat(format);
  if (date != nullptr && format != FMT_NONE && format != -1) {
    PictureDate(file, format, date);
  }
  return type;
}
PF_BOUNDARY(-1)
