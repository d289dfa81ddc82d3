// Types, counts and reading of the image source's containers.
#include <algorithm>
#include <cstring>
#include <functional>
#include <iterator>
#include <type_traits>

#include "extension_table.h"
#include "iconcodec.h"
#include "mpegcodec.h"
#include "picsource_internal.h"
#include "quicktimecodec.h"
#include "riffcodec.h"

namespace {

using extension_table::CompareNoCase;
using extension_table::ExtensionType;

// The router's extensions and the album extensions, sorted by the extension compared without
// case; ".PCD" comes twice and a look-up lands on the first (7).
constexpr ExtensionType kExtensions[] = {
    {".ALF", 900}, {".ANI", 43},   {".AVI", 100}, {".BMP", 1},   {".CUR", 41},  {".DIB", 1},
    {".DLL", 201}, {".EXE", 200},  {".GIF", 5},   {".IAL", 900}, {".ICL", 44},  {".ICO", 40},
    {".JFIF", 3},  {".JPE", 3},    {".JPEG", 3},  {".JPG", 3},   {".M1V", 110}, {".MAL", 900},
    {".MOV", 101}, {".MPEG", 110}, {".MPG", 110}, {".MPV", 110}, {".OCX", 201}, {".PCD", 7},
    {".PCD", 8},   {".PCT", 102},  {".PNG", 6},   {".PSD", 103}, {".SCR", 200}, {".TIF", 4},
    {".UAL", 900}, {".UML", 900}};
// The count is checked so that a row added or dropped by accident stops the build. The five album
// rows are those of type 900; all the others, the second ".PCD" included, belong to the router.
static_assert(std::size(kExtensions) == 32, "27 router extensions and 5 album extensions");

// The look-up relies on this order, so a new extension must go in at its sorted place and not at
// the end.
static_assert(extension_table::SortedWithoutCase(kExtensions),
              "the extension table is kept sorted");

// The table's type of the name's extension, 0 when it is not in the table.
int TableType(const char* name) {
  const ExtensionType* e = extension_table::Find(kExtensions, name);
  return e ? e->type : 0;
}

// Resource kinds of icon libraries and programs.
constexpr int kGroupCursor = 12, kGroupIcon = 14, kAniCursor = 21, kAniIcon = 22;

// In content mode kqImage_GetFileType keeps the extension's type for the types listed here. For
// any other type it starts again from 0, which sends the file through the album check and
// DIB_GetImageType.
bool IsTrusted(int type) {
  switch (type) {
    case IMGTYPE_ICON:
    case IMGTYPE_CURSOR:
    case IMGTYPE_ANICURSOR:
    case IMGTYPE_EXE:
    case IMGTYPE_DLL:
    case IMGTYPE_ICONLIB:
    case IMGTYPE_JPEG:
    case IMGTYPE_PICT:
      return true;
    default:
      return false;
  }
}

// IMGTYPE_ALBUM is what the content check reports, while the other four name particular album
// kinds. All five are counted and read through the same entries of the album library.
bool IsAlbum(int type) {
  return type == IMGTYPE_ALBUM || type == IMGTYPE_ALBUM_IAL || type == IMGTYPE_ALBUM_MAL ||
         type == IMGTYPE_ALBUM_UAL || type == IMGTYPE_ALBUM_UML;
}

// Sharing for writing lets a file be opened while another program still has it open for writing.
// The caller closes the result with kqImage_CloseHandle.
MemFile* OpenForReading(const char* name) {
  return kqImage_CreateFile(name, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// Gives the time in local time, not UTC. When the file information can't be had, `date` is left as
// the caller set it and no failure is reported.
void LastWriteTime(MemFile* file, SYSTEMTIME* date) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!kqGetFileInformationByHandleMem(file, &info)) return;
  FILETIME local;
  FileTimeToLocalFileTime(&info.ftLastWriteTime, &local);
  FileTimeToSystemTime(&local, date);
}

// ---- entries found by name --------------------------------------------------------------------

template <typename F>
F Entry(HMODULE module, const char* name) {
  // A null module gives a null entry, so callers need only test the entry and not the library
  // before it.
  return module ? reinterpret_cast<F>(GetProcAddress(module, name)) : nullptr;
}

template <typename F>
F IconEntry(const char* name) {
  return Entry<F>(DIB_LoadLibrary(IMGTYPE_ICON), name);
}

using Header = BITMAPINFOHEADER;
// Every entry is called through a pointer of its own declared type.
using CountProc = decltype(&ANI_GetStepCount);
using StepCountProc = decltype(&ANI_GetStepImageCount);
using FileResCountProc = decltype(&ICL_GetResourceCount);
using FileResImagesProc = decltype(&ICL_GetResImageCount);
using ModuleResCountProc = decltype(&ICO_GetResourceCount);
using ModuleResImagesProc = decltype(&ICO_GetResImageCount);
using ModuleStepCountProc = decltype(&ANI_GetResStepCount);
using ModuleStepImagesProc = decltype(&ANI_GetResStepImageCount);
using IcoReadProc = decltype(&ICO_ReadDIB);
using AniReadProc = decltype(&ANI_ReadDIB);
using IclReadProc = decltype(&ICL_ReadResDIB);
using IcoResReadProc = decltype(&ICO_ReadResDIB);
using AniResReadProc = decltype(&ANI_ReadResDIB);
using OverlapProc = decltype(&ICO_OverlapBitsTrue);
// GetProcAddress's result is cast without any check, so a pointer type that no longer matched its
// codec's declaration would go unnoticed until the call. These asserts turn such a difference into
// a build error.
static_assert(std::is_same_v<AviStreamCountProc, decltype(&AVI_GetVideoStreamCount)>);
static_assert(std::is_same_v<AviStreamLengthProc, decltype(&AVI_GetVideoStreamLength)>);
static_assert(std::is_same_v<AviReadProc, decltype(&AVI_ReadDIB)>);
static_assert(std::is_same_v<MpegLengthProc, decltype(&MPEG_GetVideoLength)>);
static_assert(std::is_same_v<MpegReadProc, decltype(&MPEG_ReadDIB)>);
static_assert(std::is_same_v<QtMovieLengthProc, decltype(&QT_GetMovieLength)>);
static_assert(std::is_same_v<QtReadProc, decltype(&QT_ReadDIB)>);
// The album library lies above this one: its entries, as it declares them.
using AlbumCheckProc = int (*)(MemFile* file);
using AlbumCountProc = int (*)(MemFile* file);
using AlbumReadProc = int (*)(HWND window, MemFile* file, int index, int flags,
                              DibResolution* resolution, Header** header, BYTE** bits);

// An icon image read as colour and mask, composed over the background into the outs; the
// read's images are freed. The read's result stays; a refused composition gives 0.
struct IconImage {
  // These four are filled in by the codec's read entry and stay null until then. Compose frees
  // them.
  Header* colorHeader = nullptr;
  BYTE* colorBits = nullptr;
  Header* maskHeader = nullptr;  // null when the mask came as bare rows
  BYTE* maskBits = nullptr;

  // A read result of 0 or less is handed back as it is, with nothing composed. Otherwise the
  // caller gets the read's own positive result and not that of the composition.
  int Compose(int read, COLORREF background, Header** header, BYTE** bits) {
    if (read <= 0) return read;
    auto overlap = IconEntry<OverlapProc>("ICO_OverlapBitsTrue");
    int composed =
        overlap ? overlap(background, colorHeader, colorBits, maskBits, 1, header, bits) : 0;
    // The source images go whether or not the composition worked, since the composed picture is
    // returned through `header` and `bits`.
    DIB_Free(colorHeader, colorBits);
    DIB_Free(maskHeader, maskBits);
    if (composed > 0) return read;
    *header = nullptr;
    *bits = nullptr;
    return 0;
  }
};

// Where a walk over a container's images landed.
struct Found {
  // For groups, `a` is the group and `b` the image in it. For animated resources in a module, `a`
  // is the resource, `b` the step and `c` the image of that step.
  int a = 0, b = 0, c = 0;
};

// Walks groups g (count by `groups`) and their images i (count by `images`(g)) to image n.
template <typename Groups, typename Images>
bool Walk2(int n, Groups groups, Images images, Found* at) {
  // With group counts 3, 0 and 2, image 4 is passed over in group 0 (seen becomes 3), group 1 is
  // skipped, and 4 < 3 + 2 lands in group 2 at image 1. A negative count is treated as an empty
  // group, so it can't move `seen` backwards. When n lies past the last image the result is false
  // and `at` is unchanged.
  int seen = 0;
  int g = groups();
  for (int r = 0; r < g; ++r) {
    int count = images(r);
    if (count > 0 && n < seen + count) {
      *at = {r, n - seen, 0};
      return true;
    }
    if (count > 0) seen += count;
  }
  return false;
}

// `*depth` says how many entries of `positions` are filled in. When enough are, the caller uses
// them in place of n and skips the walk, without comparing them with the container's counts.
bool HintAtLeast(const int* depth, const int* positions, int wanted) {
  return depth != nullptr && positions != nullptr && *depth >= wanted;
}

// Writes the place found back to the caller, who can pass the same depth and positions to reach
// the image again without a walk. `positions` must have room for `count` entries. With no
// positions array the depth becomes 0, meaning no hint.
void StoreHint(int* depth, int* positions, int count, const Found& at) {
  if (depth == nullptr) return;
  if (positions == nullptr) {
    *depth = 0;
    return;
  }
  *depth = count;
  positions[0] = at.a;
  positions[1] = at.b;
  if (count == 3) positions[2] = at.c;
}

// The frame of a movie: the middle (or `fallback`), or the hinted percentage (16.16 fixed
// point) of its length, within the first and last frame.
int MovieFrame(int length, int fallback, bool hinted, int position) {
  // For 30 frames, 50 << 16 gives 50 / 100 * 30 = frame 15, and 100 << 16 gives 30, which is
  // clamped to 29. The length must be at least 1 or the clamp's bounds would cross; ReadMovie
  // returns before this for shorter ones. The fallback is not clamped.
  if (!hinted) return fallback;
  double frame = static_cast<double>(position) / 65536.0 / 100.0 * length;
  return static_cast<int>(std::clamp(frame, 0.0, static_cast<double>(length - 1)));
}

// `t` is the kind of container and selects the codec entries, while `type` is the kind of image
// wanted from it. That matters for icon libraries and programs, which can hold both icons and
// cursors.
int ReadIcons(int type, int t, void* source, int n, int* depth, int* positions, int flags,
              DibResolution* resolution, COLORREF background, Header** header, BYTE** bits) {
  IconImage image;
  IconFileParam param{};
  MemFile* file = static_cast<MemFile*>(source);
  // Both casts are of the same pointer, and `t` decides which one is valid: a module for programs
  // and libraries, a memory file for the other containers.
  HMODULE module = static_cast<HMODULE>(source);
  if (source == nullptr) return -1;
  Found at;
  switch (t) {
    case IMGTYPE_ICON:
    case IMGTYPE_CURSOR: {
      // A single icon file needs no walk, because n goes straight to the reader. Depth 0 tells the
      // caller that no position was stored.
      if (depth) *depth = 0;
      auto read = IconEntry<IcoReadProc>("ICO_ReadDIB");
      if (read == nullptr) return -1;
      int r = read(nullptr, file, n, flags, 0, resolution, &param, &image.colorHeader,
                   &image.colorBits, &image.maskHeader, &image.maskBits);
      return image.Compose(r, background, header, bits);
    }
    case IMGTYPE_ANIICON:
    case IMGTYPE_ANICURSOR: {
      auto steps = IconEntry<CountProc>("ANI_GetStepCount");
      auto images = IconEntry<StepCountProc>("ANI_GetStepImageCount");
      auto read = IconEntry<AniReadProc>("ANI_ReadDIB");
      if (!steps || !images || !read) return -1;
      // The hint has to be tested before StoreHint overwrites it. If it is used, n plays no part
      // in the choice of image.
      if (HintAtLeast(depth, positions, 2)) {
        at = {positions[0], positions[1], 0};
      } else if (!Walk2(
                     n, [&] { return steps(file); }, [&](int s) { return images(file, s); }, &at)) {
        return -1;
      }
      // The place is stored before the read, so it reaches the caller even when the read then
      // fails.
      StoreHint(depth, positions, 2, at);
      int r = read(nullptr, file, at.a, at.b, flags, resolution, &param, &image.colorHeader,
                   &image.colorBits, &image.maskBits);
      return image.Compose(r, background, header, bits);
    }
    case IMGTYPE_ICONLIB: {
      // Only a request for cursors looks at the cursor groups; any other type is served from the
      // icon groups.
      int kind = type == IMGTYPE_CURSOR ? kGroupCursor : kGroupIcon;
      auto groups = IconEntry<FileResCountProc>("ICL_GetResourceCount");
      auto images = IconEntry<FileResImagesProc>("ICL_GetResImageCount");
      auto read = IconEntry<IclReadProc>("ICL_ReadResDIB");
      // A missing entry or an image number out of range gives 0 here, whereas the animated file
      // case above gives -1.
      if (!groups || !images || !read) return 0;
      if (HintAtLeast(depth, positions, 2)) {
        at = {positions[0], positions[1], 0};
      } else if (!Walk2(
                     n, [&] { return groups(file, kind); },
                     [&](int g) { return images(file, kind, g); }, &at)) {
        return 0;
      }
      StoreHint(depth, positions, 2, at);
      int r = read(nullptr, file, kind, at.a, at.b, flags, resolution, &param, &image.colorHeader,
                   &image.colorBits, &image.maskBits);
      return image.Compose(r, background, header, bits);
    }
    default:  // programs and libraries
      break;
  }
  // Animated images in a module lie three levels deep (resource, step, image), so Walk2 does not
  // fit and the walk is written out below.
  if (type == IMGTYPE_ANIICON || type == IMGTYPE_ANICURSOR) {
    int kind = type == IMGTYPE_ANIICON ? kAniIcon : kAniCursor;
    auto resources = IconEntry<ModuleResCountProc>("ICO_GetResourceCount");
    auto steps = IconEntry<ModuleStepCountProc>("ANI_GetResStepCount");
    auto images = IconEntry<ModuleStepImagesProc>("ANI_GetResStepImageCount");
    auto read = IconEntry<AniResReadProc>("ANI_ReadResDIB");
    if (!resources || !steps || !images || !read) return 0;
    if (HintAtLeast(depth, positions, 3)) {
      at = {positions[0], positions[1], positions[2]};
    } else {
      bool found = false;
      int seen = 0, count = resources(module, kind);
      for (int r = 0; r < count && !found; ++r) {
        int stepCount = steps(module, kind, r);
        for (int s = 0; s < stepCount && !found; ++s) {
          // Negative counts become 0 so that `seen` never falls. With one resource whose two steps
          // hold 1 and 3 images, image 2 passes step 0 (seen becomes 1) and 2 < 1 + 3 places it at
          // resource 0, step 1, image 1.
          int c = std::max(images(module, kind, r, s), 0);
          if (n < seen + c) {
            at = {r, s, n - seen};
            found = true;
          }
          seen += c;
        }
      }
      if (!found) return 0;
    }
    StoreHint(depth, positions, 3, at);
    int r = read(nullptr, module, kind, at.a, at.b, at.c, flags, resolution, &param,
                 &image.colorHeader, &image.colorBits, &image.maskBits);
    return image.Compose(r, background, header, bits);
  }
  // What is left is a still icon or cursor in a program or library, found like one in an icon
  // library but through the entries that take a module.
  int kind = type == IMGTYPE_CURSOR ? kGroupCursor : kGroupIcon;
  auto groups = IconEntry<ModuleResCountProc>("ICO_GetResourceCount");
  auto images = IconEntry<ModuleResImagesProc>("ICO_GetResImageCount");
  auto read = IconEntry<IcoResReadProc>("ICO_ReadResDIB");
  if (!groups || !images || !read) return 0;
  if (HintAtLeast(depth, positions, 2)) {
    at = {positions[0], positions[1], 0};
  } else if (!Walk2(
                 n, [&] { return groups(module, kind); },
                 [&](int g) { return images(module, kind, g); }, &at)) {
    return 0;
  }
  StoreHint(depth, positions, 2, at);
  int r = read(nullptr, module, kind, at.a, at.b, flags, 0, resolution, &param, &image.colorHeader,
               &image.colorBits, &image.maskHeader, &image.maskBits);
  return image.Compose(r, background, header, bits);
}

int ReadMovie(int t, void* source, int n, int* depth, int* positions, int flags,
              DibResolution* resolution, FileParam* param, Header** header, BYTE** bits) {
  // This must be worked out before the next line clears the depth. Movies never store a position,
  // so a caller has to set the depth again for every hinted read.
  bool hinted = depth != nullptr && positions != nullptr && *depth >= 1;
  if (depth) *depth = 0;
  HMODULE library = DIB_LoadLibrary(t);
  // Each library's own entries over its own movie: the stream argument is n for AVI, 1 for
  // MPEG, 0 for the QuickTime library.
  std::function<int()> length;
  // Both functions stay empty when the library or either entry is missing, which the test after
  // the branches relies on. They let the choice of frame be written once for all three libraries.
  std::function<int(int)> read;
  if (t == IMGTYPE_AVI) {
    auto count = Entry<AviStreamLengthProc>(library, "AVI_GetVideoStreamLength");
    auto frame = Entry<AviReadProc>(library, "AVI_ReadDIB");
    auto movie = static_cast<PAVIFILE>(source);
    if (count && frame) {
      length = [=] { return count(movie, n, 0); };
      read = [=](int f) {
        return frame(nullptr, movie, n, 0, f, flags, resolution, param, header, bits);
      };
    }
  } else if (t == IMGTYPE_MPEG) {
    auto count = Entry<MpegLengthProc>(library, "MPEG_GetVideoLength");
    auto frame = Entry<MpegReadProc>(library, "MPEG_ReadDIB");
    auto movie = static_cast<MemFile*>(source);
    if (count && frame) {
      length = [=] { return count(movie, 1, 0); };
      read = [=](int f) {
        return frame(nullptr, movie, 1, 0, f, flags, resolution, param, header, bits);
      };
    }
  } else {
    auto count = Entry<QtMovieLengthProc>(library, "QT_GetMovieLength");
    auto frame = Entry<QtReadProc>(library, "QT_ReadDIB");
    auto movie = static_cast<QtMovie*>(source);
    if (count && frame) {
      length = [=] { return count(movie, 0, 0); };
      read = [=](int f) {
        return frame(nullptr, movie, 0, 0, f, flags, resolution, param, header, bits);
      };
    }
  }
  if (!length || !read) return -1;
  int frames = length();
  // An empty movie or an error code from the library is returned as it came, which also keeps
  // MovieFrame's clamp valid.
  if (frames <= 0) return frames;
  // MPEG never goes beyond frame 10: a movie of 30 frames gives min(15, 10) = 10, and one of 12
  // gives 6.
  int fallback = t == IMGTYPE_MPEG ? std::min(frames / 2, 10) : frames / 2;
  // PICT and Photoshop files come through the movie library too, but for them a percentage is
  // ignored and the middle frame is read.
  bool useHint = hinted && (t != IMGTYPE_PICT && t != IMGTYPE_PHOTOSHOP);
  return read(MovieFrame(frames, fallback, useHint, hinted ? positions[0] : 0));
}

int ReadPlain(int t, MemFile* file, int n, int flags, DibResolution* resolution, FileParam* param,
              COLORREF background, Header** header, BYTE** bits) {
  // Declared outside the branch because `param` may point to it until DIB_ReadFile returns.
  FileParam gifDefaults;
  if (t == IMGTYPE_GIF) {
    if (param == nullptr) {
      DIB_InitFileParam(IMGTYPE_GIF, &gifDefaults);
      param = &gifDefaults;
    }
    // The background replaces whatever transparent colour was set. When the caller passed a
    // structure it is written there, and so remains after the call.
    param->gif.transparentColor = static_cast<LONG>(background);
  }
  // The same memory file can be read several times or have been examined before, so its position
  // is not known here and reading starts again from the beginning.
  kqSetFilePosMem(file, 0);
  return DIB_ReadFile(nullptr, file, t, n, flags, resolution, param, header, bits);
}

}  // namespace

// Works in two stages: the extension proposes a type, and the file is opened only if the mode or
// the wanted date calls for it. Returns 0 for an unknown type and -1 when the file can't be
// opened, apart from the sharing case below.
PF_EXTERN_C PF_API int kqImage_GetFileType(LPCSTR name, MemFile* file, int mode,
                                           SYSTEMTIME* date) try {
  if (name == nullptr) return 0;
  int table = TableType(name);
  int result = 0;
  if (table != 0) {
    if (mode == FILETYPE_MODE_CONTENT) {
      result = IsTrusted(table) ? table : 0;
    } else if (table != IMGTYPE_PHOTOCD) {
      result = table;
    } else {
      LPSTR part = nullptr;
      kqGetFullPathName(name, nullptr, 0, nullptr, &part);
      // This name settles the type without opening anything. For other names with this extension
      // an open file is examined, and one is opened just for that only in extension mode.
      if (part != nullptr && CompareNoCase(part, "OVERVIEW.PCD") == 0) {
        result = IMGTYPE_PHOTOCD_OVERVIEW;
      } else if (file != nullptr) {
        result = DIB_GetImageType(file, nullptr);
      } else if (mode == FILETYPE_MODE_EXTENSION) {
        MemFile* opened = OpenForReading(name);
        if (opened == nullptr) return -1;
        result = DIB_GetImageType(opened, nullptr);
        kqImage_CloseHandle(opened);
      } else {
        result = IMGTYPE_PHOTOCD;
      }
    }
  }
  if (result < 0) return result;
  // Outside content mode the name's answer is enough unless a date is wanted for a known type.
  // Content mode always goes on to the file, so there a missing file gives -1 even if its
  // extension is known.
  if (mode != FILETYPE_MODE_CONTENT && (date == nullptr || result == 0)) return result;
  MemFile* opened = nullptr;
  if (file == nullptr) {
    opened = OpenForReading(name);
    // A file locked by another program whose extension is not in the table counts as unknown, not
    // as an error.
    if (opened == nullptr) return table == 0 && GetLastError() == ERROR_SHARING_VIOLATION ? 0 : -1;
    file = opened;
  }
  // Only content mode gets here with 0, since the other modes have returned above. The album check
  // comes first, and DIB_GetImageType is asked only if that finds no album.
  if (result == 0) {
    HMODULE album = picsource::LoadAlbumLibrary();
    auto check = Entry<AlbumCheckProc>(album, "kqImageOV_CheckFormat");
    if (check != nullptr && check(file) > 0) {
      result = IMGTYPE_ALBUM;
    } else {
      result = DIB_GetImageType(file, nullptr);
      // These three are accepted on the strength of the extension alone. Contents that look like
      // one of them under another name are reported as unknown.
      if (result == IMGTYPE_ICON || result == IMGTYPE_CURSOR || result == IMGTYPE_ANICURSOR)
        result = 0;
    }
  }
  if (result > 0 && date != nullptr) {
    // For a JPEG the date comes from DIB_GetImageType, whose answer also replaces the type. Every
    // other type gets the file's last write time.
    if (result == IMGTYPE_JPEG)
      result = DIB_GetImageType(file, date);
    else
      LastWriteTime(file, date);
  }
  // Only a file opened here is closed; one passed in stays open for the caller.
  if (opened) kqImage_CloseHandle(opened);
  return result;
}
// The function body is a try block, so this macro has to supply its handler. The value is the same
// -1 that the function returns for failures.
PF_BOUNDARY(-1)

PF_EXTERN_C PF_API int kqImage_GetCount(void* source, int type, int containerType) try {
  // A container type of 0 means that the source is itself a file of `type`. ReadFileInternal and
  // ReadFileEx choose in the same way, so counts and reads agree on the container.
  int t = containerType != 0 ? containerType : type;
  MemFile* file = static_cast<MemFile*>(source);
  HMODULE module = static_cast<HMODULE>(source);
  // The images of groups of a kind: file groups (icon libraries) or module groups.
  auto sum = [](int groups, auto images) {
    // A group whose count is negative adds nothing: counts of 2, -1 and 3 give 5.
    int total = 0;
    for (int g = 0; g < groups; ++g) total += std::max(images(g), 0);
    return total;
  };
  switch (t) {
    case IMGTYPE_ICONLIB: {
      if (source == nullptr) return -1;
      if (type != IMGTYPE_ICON && type != IMGTYPE_ICONLIB && type != IMGTYPE_CURSOR) return 0;
      int kind = type == IMGTYPE_CURSOR ? kGroupCursor : kGroupIcon;
      auto groups = IconEntry<FileResCountProc>("ICL_GetResourceCount");
      auto images = IconEntry<FileResImagesProc>("ICL_GetResImageCount");
      if (!groups || !images) return 0;
      return sum(groups(file, kind), [&](int g) { return images(file, kind, g); });
    }
    case IMGTYPE_AVI: {
      HMODULE library = DIB_LoadLibrary(IMGTYPE_AVI);
      // No library gives -1, but a library without the entry gives 0.
      if (library == nullptr) return -1;
      auto count = Entry<AviStreamCountProc>(library, "AVI_GetVideoStreamCount");
      return count ? count(static_cast<PAVIFILE>(source)) : 0;
    }
    case IMGTYPE_QUICKTIME:
    case IMGTYPE_PICT:
    case IMGTYPE_PHOTOSHOP:
      return source ? 1 : 0;
    case IMGTYPE_MPEG:
      return source ? 1 : -1;
    case IMGTYPE_EXE:
    case IMGTYPE_DLL: {
      if (source == nullptr) return 0;
      if (type != IMGTYPE_ICON && type != IMGTYPE_CURSOR) return 0;
      int kind = type == IMGTYPE_CURSOR ? kGroupCursor : kGroupIcon;
      auto groups = IconEntry<ModuleResCountProc>("ICO_GetResourceCount");
      auto images = IconEntry<ModuleResImagesProc>("ICO_GetResImageCount");
      if (!groups || !images) return 0;
      return sum(groups(module, kind), [&](int g) { return images(module, kind, g); });
    }
    default:
      break;
  }
  if (IsAlbum(t)) {
    HMODULE album = picsource::LoadAlbumLibrary();
    if (album == nullptr) return -1;
    auto count = Entry<AlbumCountProc>(album, "kqImageOV_GetItemCount");
    return count ? count(file) : 0;
  }
  // `t` is a local copy, so anything written through this pointer does not reach the caller.
  return DIB_GetImageCount(file, &t);
}
PF_BOUNDARY(-1)

PF_EXTERN_C PF_API int kqImage_ReadFileInternal(HWND window, int type, int containerType,
                                                void* source, int n, int* depth, int* positions,
                                                int flags, DibResolution* resolution,
                                                FileParam* param, COLORREF background,
                                                BITMAPINFOHEADER** header, BYTE** bits) try {
  // Checked before the outs are cleared. From there on they are null unless a reader fills them
  // in.
  if (header == nullptr || bits == nullptr) return 0;
  *header = nullptr;
  *bits = nullptr;
  int t = containerType != 0 ? containerType : type;
  switch (t) {
    case IMGTYPE_ICON:
    case IMGTYPE_CURSOR:
    case IMGTYPE_ANIICON:
    case IMGTYPE_ANICURSOR:
    case IMGTYPE_ICONLIB:
    case IMGTYPE_EXE:
    case IMGTYPE_DLL:
      return ReadIcons(type, t, source, n, depth, positions, flags, resolution, background, header,
                       bits);
    case IMGTYPE_AVI:
    case IMGTYPE_QUICKTIME:
    case IMGTYPE_PICT:
    case IMGTYPE_PHOTOSHOP:
    case IMGTYPE_MPEG:
      return ReadMovie(t, source, n, depth, positions, flags, resolution, param, header, bits);
    default:
      break;
  }
  // The remaining types have no positions to remember, so a caller's old hint is cleared.
  if (depth) *depth = 0;
  if (IsAlbum(t)) {
    auto read = Entry<AlbumReadProc>(picsource::LoadAlbumLibrary(), "kqImageOV_ReadItemImage");
    return read ? read(nullptr, static_cast<MemFile*>(source), n, flags, resolution, header, bits)
                : -1;
  }
  return ReadPlain(t, static_cast<MemFile*>(source), n, flags, resolution, param, background,
                   header, bits);
}
PF_BOUNDARY(-1)

PF_EXTERN_C PF_API int kqImage_ReadFileEx(HWND window, int type, int containerType, void* source,
                                          int n, int* depth, int* positions, int flags,
                                          DibResolution* resolution, FileParam* param,
                                          COLORREF background, BITMAPINFOHEADER** header,
                                          BYTE** bits) try {
  // Tested here as well as in the inner function so that a call that can't deliver a picture does
  // not wait for the mutex first.
  if (header == nullptr || bits == nullptr) return 0;
  int t = containerType != 0 ? containerType : type;
  // Held until the read has returned. kqImage_ReadFileInternal does not take the mutex itself, so
  // code that calls it directly for a GIF or a movie runs without it.
  picsource::ProcessMutex mutex(t == IMGTYPE_GIF || picsource::IsMovie(t));
  return kqImage_ReadFileInternal(window, type, containerType, source, n, depth, positions, flags,
                                  resolution, param, background, header, bits);
}
PF_BOUNDARY(-1)

PF_EXTERN_C PF_API int kqImage_ReadFile(HWND window, int type, int containerType, void* source,
                                        int n, int flags, DibResolution* resolution,
                                        FileParam* param, COLORREF background,
                                        BITMAPINFOHEADER** header, BYTE** bits) {
  // Without a depth or positions, icons are found by walking to n and movies give their middle or
  // fallback frame.
  return kqImage_ReadFileEx(window, type, containerType, source, n, nullptr, nullptr, flags,
                            resolution, param, background, header, bits);
}
