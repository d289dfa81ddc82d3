// Item pictures: reading an item's picture from its source, icon data and alpha blocks.
#include <string.h>

#include <algorithm>

#include "appcore.h"
#include "core.h"
#include "iconcodec.h"
#include "picsource.h"
#include "pixops.h"
#include "uikit.h"

// Types below 100 with a file given are answered from the MemFile. From 100 up the file argument
// is ignored and the path is opened instead, so a null path then gives 0.
PF_EXTERN_C PF_API int kqImageOV_GetFileInformationByHandle(LPCSTR path, int imageType,
                                                            MemFile* file,
                                                            BY_HANDLE_FILE_INFORMATION* info) {
  if (!info) return 0;
  if (imageType < 100 && file) return kqGetFileInformationByHandleMem(file, info) ? 1 : 0;
  if (!path) return 0;
  // Sharing for reading and writing lets the open succeed while another handle has the file open
  // for writing. The handle is closed whether or not the query worked.
  HANDLE handle = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return 0;
  const BOOL got = GetFileInformationByHandle(handle, info);
  CloseHandle(handle);
  return got ? 1 : 0;
}

// Frees the icon data before the record that points to it, then clears the caller's pointer, so
// calling it again does nothing and still returns 1.
PF_EXTERN_C PF_API int kqImageOverView_FreeImageExt(ItemImageExt** ext) {
  if (!ext) return 0;
  if (*ext) {
    kqFree((*ext)->data);
    kqFree(*ext);
    *ext = nullptr;
  }
  return 1;
}

PF_EXTERN_C PF_API int kqImageOverView_FreeAlpha(ItemAlphaBlock* block) {
  if (!block) return 0;
  kqFree(block->alphaDib);
  *block = ItemAlphaBlock{};
  // The reset replaces the whole struct, so the size has to be written after it.
  block->size = ITEMALPHABLOCK_SIZE;
  return 1;
}

// Hands out pointers into the block, which keeps ownership. They go stale once
// kqImageOverView_FreeAlpha or kqImageOverView_OperateAlpha has run on it. Both outputs are null
// when there is no alpha picture.
PF_EXTERN_C PF_API int kqImageOverView_GetAlphaDIB(ItemAlphaBlock* block, BITMAPINFOHEADER** outDib,
                                                   BYTE** outBits) {
  if (outDib) *outDib = nullptr;
  if (outBits) *outBits = nullptr;
  if (!block || !block->alphaDib) return 0;
  if (outDib) *outDib = block->alphaDib;
  if (outBits) *outBits = DIB_GetBitsPtr(block->alphaDib);
  return 1;
}

namespace {

// Replaces the block's alpha picture by the result of one operation on it (kept as one block:
// header, colour table and bits).
void OperateOn(ItemAlphaBlock* block, int operation, LONG parameter) {
  BITMAPINFOHEADER* header = nullptr;
  BYTE* bits = nullptr;
  // On any result other than 1 the old alpha picture stays in place unchanged.
  if (kqImage_Operation(operation, parameter, block->alphaDib, DIB_GetBitsPtr(block->alphaDib),
                        &header, &bits) != 1)
    return;
  // The alpha picture's bits are always found from its header through DIB_GetBitsPtr, so a result
  // with separate bits could not be stored as it is.
  if (bits != DIB_GetBitsPtr(header)) {  // the result's bits apart: join them into one block
    BITMAPINFOHEADER* joined = nullptr;
    BYTE* joinedBits = nullptr;
    if (DIB_Alloc(header, 0, &joined, &joinedBits) <= 0) {
      DIB_Free(header, bits);
      return;
    }
    // The colour table's size is the distance from header to bits less the 40 header bytes: bits
    // starting at byte 1064 give a table of 1024. The header itself stays as DIB_Alloc set it.
    const int table = static_cast<int>(joinedBits - reinterpret_cast<BYTE*>(joined)) - 40;
    memcpy(joined + 1, header + 1, static_cast<size_t>(table));
    // A top-down DIB has a negative height, hence abs for the number of lines.
    memcpy(joinedBits, bits,
           static_cast<size_t>(DIB_GetLineLength(header, 0)) * abs(header->biHeight));
    DIB_Free(header, bits);
    header = joined;
  }
  // The old picture goes only now that its replacement is complete. The block then owns the new
  // one.
  kqFree(block->alphaDib);
  block->alphaDib = header;
}

}  // namespace

// Mirrors first and rotates second, for the picture and for its frame alike. The order must stay
// the same in both halves, or the frame would no longer fit the picture. Without an alpha picture
// the frame is still transformed.
PF_EXTERN_C PF_API int kqImageOverView_OperateAlpha(int mirrorBits, int angle,
                                                    ItemAlphaBlock* block) {
  if (!block) return 0;
  if (block->alphaDib) {
    if (mirrorBits) OperateOn(block, DIBOP_MIRROR, mirrorBits);
    // Full turns are skipped. The angle is passed in units of 1/65536 degree, so 90 becomes
    // 5898240.
    if (angle % 360) OperateOn(block, DIBOP_ROTATE, static_cast<LONG>(angle) * 65536);
  }
  SIZE screen{block->screenWidth, block->screenHeight};
  // Width and height become exclusive right and bottom edges: left 10 and width 20 give right 30.
  // After the transformation the differences turn them back into sizes.
  RECT frame{block->left, block->top, block->left + block->width, block->top + block->height};
  if (mirrorBits) DIB_MirrorRectGIF(mirrorBits, &screen, &frame);
  if (angle % 360)
    DIB_ZoomRectGIF(static_cast<LONG>(angle) * 65536, ZOOMSIZE_NATURAL, nullptr, &screen, &frame);
  block->screenWidth = static_cast<SHORT>(screen.cx);
  block->screenHeight = static_cast<SHORT>(screen.cy);
  block->left = static_cast<SHORT>(frame.left);
  block->top = static_cast<SHORT>(frame.top);
  block->width = static_cast<SHORT>(frame.right - frame.left);
  block->height = static_cast<SHORT>(frame.bottom - frame.top);
  return 1;
}

namespace {

// Where a multi-image container's image lies: up to three numbers (see the read parameters).
struct Place {
  // Number of valid entries in at: 2 for resource or step plus image, 3 for resource, step and
  // image, 0 when nothing is known yet.
  int count = 0;
  int at[3] = {};
};

// Walks (resource, image) pairs until the running number reaches `index`.
template <typename Resources, typename Images>
bool WalkTwo(int index, Resources resources, Images images, Place* place) {
  // With resources of 3, 0 and 2 images, index 4 passes the first (running becomes 3), skips the
  // empty one and ends in resource 2 at image 4 - 3 = 1. An index past the end returns false and
  // leaves the place untouched.
  int running = 0;
  const int n = resources();
  for (int r = 0; r < n; ++r) {
    const int k = images(r);
    if (k > 0 && index < running + k) {
      *place = Place{2, {r, index - running, 0}};
      return true;
    }
    running += std::max(k, 0);
  }
  return false;
}

// The picture laid onto the background through its mask (a plain DIB), the parts freed.
int Compose(COLORREF back, DibImage color, BYTE* maskBits, BITMAPINFOHEADER* maskHeader,
            BITMAPINFOHEADER** outHeader, BYTE** outBits) {
  // Takes over the colour and mask parts and frees them on success and failure alike, so callers
  // must not touch them afterwards. Only the composed DIB is left, and the result is narrowed to 1
  // or -1.
  const int r =
      ICO_OverlapBitsTrue(back, color.header, color.bits, maskBits, 0, outHeader, outBits);
  DIB_Free(color.header, color.bits);
  DIB_Free(maskHeader, maskBits);
  return r > 0 ? 1 : -1;
}

// The extension record of an icon image (icon data read by `read`, which fills an IconImage
// and answers its byte size).
template <typename Read>
void MakeExt(DWORD kind, WORD hotX, WORD hotY, Read read, DWORD* outSize, ItemImageExt** outExt) {
  // Without both outputs the icon data is not even read. On success outSize gets the fixed 16,
  // while the length of the icon data goes into the record.
  if (!outSize || !outExt) return;
  IconImage icon{};
  const int size = read(&icon);
  ItemImageExt* ext = nullptr;
  // A failure here only leaves the record out; the picture already composed still counts as read.
  // On success the record takes over icon.header as its data, to be released by
  // kqImageOverView_FreeImageExt.
  if (size <= 0 || !kqAlloc(nullptr, sizeof(ItemImageExt), &ext)) {
    kqFree(icon.header);
    return;
  }
  *ext = ItemImageExt{kind, hotX, hotY, static_cast<DWORD>(size),
                      reinterpret_cast<BYTE*>(icon.header)};
  *outExt = ext;
  *outSize = 16;
}

// Relies on each cursor type's constant being one above that of the matching icon type.
DWORD KindOf(const IconFileParam& p, DWORD icon) {
  return p.kind == ICONKIND_CURSOR ? icon + 1 : icon;
}

// Copies of this struct still share the caller's outputs and place, because those members are
// pointers. A reader writing through them reaches the caller directly.
struct ReadArgs {
  HWND window;
  // A MemFile, except for the read types IMGTYPE_EXE and IMGTYPE_DLL, where it is a module handle.
  void* file;
  // readType picks the reader, imageType the kind of resource inside a container, and index is the
  // running number over all its images.
  int imageType, readType, index;
  Place* place;  // in: the parameters given (count 0 = walk); out: where the image was
  int flags;
  DibResolution* resolution;
  FileParam* param;
  COLORREF back;
  BITMAPINFOHEADER** header;
  BYTE** bits;
  // These two may be null, in which case no extension record is made; header and bits may not.
  DWORD* extSize;
  ItemImageExt** ext;
};

// Reads one image of an icon file by its index alone, so the place is handed back empty.
int ReadIconFile(const ReadArgs& a) {
  auto* file = static_cast<MemFile*>(a.file);
  // The file is read twice, first as a picture and then as raw icon data. The start position is
  // kept so that the second read begins where the first did.
  DWORD start = 0;
  kqGetFilePosMem(file, &start);
  IconFileParam p{};
  DibImage color{};
  BITMAPINFOHEADER* maskHeader = nullptr;
  BYTE* maskBits = nullptr;
  const int r = ICO_ReadDIB(nullptr, file, a.index, 0, 0, a.resolution, &p, &color.header,
                            &color.bits, &maskHeader, &maskBits);
  if (r <= 0) return r;
  const int composed = Compose(a.back, color, maskBits, maskHeader, a.header, a.bits);
  if (composed > 0)
    MakeExt(
        KindOf(p, IMGTYPE_ICON), p.hotSpotX, p.hotSpotY,
        [&](IconImage* icon) {
          kqSetFilePosMem(file, start);
          return ICO_ReadICO(nullptr, file, a.index, icon);
        },
        a.extSize, a.ext);
  *a.place = Place{};
  return composed;
}

int ReadAnimatedFile(const ReadArgs& a) {
  auto* file = static_cast<MemFile*>(a.file);
  // Two numbers from the caller are used directly, without a walk. Otherwise the running index is
  // resolved to step and image, and 0 is returned if it lies past the last image.
  if (a.place->count < 2 &&
      !WalkTwo(
          a.index, [&] { return ANI_GetStepCount(file); },
          [&](int step) { return ANI_GetStepImageCount(file, step); }, a.place))
    return 0;
  // Cuts a caller's count of 3 down to the two numbers that mean something here.
  a.place->count = 2;
  const int step = a.place->at[0], image = a.place->at[1];
  IconFileParam p{};
  DibImage color{};
  BYTE* maskBits = nullptr;
  const int r = ANI_ReadDIB(nullptr, file, step, image, 0, a.resolution, &p, &color.header,
                            &color.bits, &maskBits);
  if (r <= 0) return r;
  const int composed = Compose(a.back, color, maskBits, nullptr, a.header, a.bits);
  if (composed > 0)
    MakeExt(
        KindOf(p, IMGTYPE_ANIICON), p.hotSpotX, p.hotSpotY,
        [&](IconImage* icon) { return ANI_ReadICO(nullptr, file, step, image, icon); }, a.extSize,
        a.ext);
  return composed;
}

int ReadIconLibrary(const ReadArgs& a) {
  auto* file = static_cast<MemFile*>(a.file);
  // Every image type other than IMGTYPE_CURSOR is looked up as type 14.
  const int type = a.imageType == IMGTYPE_CURSOR ? 12 : 14;
  if (a.place->count < 2 &&
      !WalkTwo(
          a.index, [&] { return ICL_GetResourceCount(file, type); },
          [&](int group) { return ICL_GetResImageCount(file, type, group); }, a.place))
    return 0;
  a.place->count = 2;
  const int group = a.place->at[0], image = a.place->at[1];
  IconFileParam p{};
  DibImage color{};
  BYTE* maskBits = nullptr;
  const int r = ICL_ReadResDIB(nullptr, file, type, group, image, 0, a.resolution, &p,
                               &color.header, &color.bits, &maskBits);
  if (r <= 0) return r;
  const int composed = Compose(a.back, color, maskBits, nullptr, a.header, a.bits);
  if (composed > 0)
    MakeExt(
        KindOf(p, IMGTYPE_ICON), p.hotSpotX, p.hotSpotY,
        [&](IconImage* icon) {
          // Receives the second read's parameters and is dropped; kind and hot spot come from the
          // first read.
          IconFileParam q{};
          return ICL_ReadResICO(nullptr, file, type, group, image, &q, icon);
        },
        a.extSize, a.ext);
  return composed;
}

// Plain icons and cursors need two numbers (group, image), animated ones three (resource, step,
// image), so the two cases are walked and read separately.
int ReadModule(const ReadArgs& a) {
  auto module = static_cast<HMODULE>(a.file);
  const bool animated = a.imageType == IMGTYPE_ANIICON || a.imageType == IMGTYPE_ANICURSOR;
  const int type = a.imageType == IMGTYPE_CURSOR      ? 12
                   : a.imageType == IMGTYPE_ANIICON   ? 22
                   : a.imageType == IMGTYPE_ANICURSOR ? 21
                                                      : 14;
  IconFileParam p{};
  DibImage color{};
  BITMAPINFOHEADER* maskHeader = nullptr;
  BYTE* maskBits = nullptr;
  if (!animated) {
    if (a.place->count < 2 &&
        !WalkTwo(
            a.index, [&] { return ICO_GetResourceCount(module, type); },
            [&](int group) { return ICO_GetResImageCount(module, type, group); }, a.place))
      return 0;
    a.place->count = 2;
    const int group = a.place->at[0], image = a.place->at[1];
    const int r = ICO_ReadResDIB(nullptr, module, type, group, image, 0, 0, a.resolution, &p,
                                 &color.header, &color.bits, &maskHeader, &maskBits);
    if (r <= 0) return r;
    const int composed = Compose(a.back, color, maskBits, maskHeader, a.header, a.bits);
    if (composed > 0)
      MakeExt(
          type == 12 ? IMGTYPE_CURSOR : IMGTYPE_ICON, p.hotSpotX, p.hotSpotY,
          [&](IconImage* icon) {
            return ICO_ReadResICO(nullptr, module, type, group, image, icon);
          },
          a.extSize, a.ext);
    return composed;
  }
  // If resource 0 has steps of 2 and 1 images and resource 1 starts with a step of 2, index 4
  // leaves running at 3 and gives resource 1, step 0, image 1.
  if (a.place->count < 3) {
    // Walks resources, their steps and the steps' images.
    int running = 0;
    bool found = false;
    const int resources = ICO_GetResourceCount(module, type);
    for (int r = 0; r < resources && !found; ++r)
      for (int s = 0, steps = ANI_GetResStepCount(module, type, r); s < steps && !found; ++s) {
        // A negative count is taken as an empty step, so it cannot move the running number
        // backwards.
        const int k = std::max(ANI_GetResStepImageCount(module, type, r, s), 0);
        if (a.index < running + k) *a.place = Place{3, {r, s, a.index - running}}, found = true;
        running += k;
      }
    if (!found) return 0;
  }
  const int res = a.place->at[0], step = a.place->at[1], image = a.place->at[2];
  const int r = ANI_ReadResDIB(nullptr, module, type, res, step, image, 0, a.resolution, &p,
                               &color.header, &color.bits, &maskBits);
  if (r <= 0) return r;
  const int composed = Compose(a.back, color, maskBits, nullptr, a.header, a.bits);
  // Only cursors keep their hot spot; animated icons are recorded with 0, 0.
  const bool cursor = a.imageType == IMGTYPE_ANICURSOR;
  if (composed > 0)
    MakeExt(
        cursor ? IMGTYPE_ANICURSOR : IMGTYPE_ANIICON, cursor ? p.hotSpotX : 0,
        cursor ? p.hotSpotY : 0,
        [&](IconImage* icon) {
          IconFileParam q{};
          return ANI_ReadResICO(nullptr, module, type, res, step, image, &q, icon);
        },
        a.extSize, a.ext);
  return composed;
}

// Chooses by readType, not imageType. The container and icon readers need a file and give -1
// without one; everything else goes to the general kqImage readers.
int ReadPicture(ReadArgs a, bool withPlace) {
  switch (a.readType) {
    case IMGTYPE_ICON:
    case IMGTYPE_CURSOR:
      return a.file ? ReadIconFile(a) : -1;
    case IMGTYPE_ANIICON:
    case IMGTYPE_ANICURSOR:
      return a.file ? ReadAnimatedFile(a) : -1;
    case IMGTYPE_ICONLIB:
      return a.file ? ReadIconLibrary(a) : -1;
    case IMGTYPE_EXE:
    case IMGTYPE_DLL:
      return a.file ? ReadModule(a) : -1;
    default:
      break;
  }
  int type = a.imageType;
  // An unknown type is detected from the contents. The position is put back afterwards so that the
  // reader starts at the beginning of the image.
  if (type == 0 && a.file) {
    auto* file = static_cast<MemFile*>(a.file);
    DWORD start = 0;
    kqGetFilePosMem(file, &start);
    type = DIB_GetImageType(file, nullptr);
    kqSetFilePosMem(file, start);
  }
  if (!withPlace)
    return kqImage_ReadFile(nullptr, type, a.readType == a.imageType ? 0 : a.readType, a.file,
                            a.index, a.flags, a.resolution, a.param, a.back, a.header, a.bits);
  // This variant also passes the place, so the reader can use the numbers given and write back its
  // own.
  return kqImage_ReadFileEx(nullptr, type, a.readType == a.imageType ? 0 : a.readType, a.file,
                            a.index, &a.place->count, a.place->at, a.flags, a.resolution, a.param,
                            a.back, a.header, a.bits);
}

// Clears the outputs before reading, so that a failed read never leaves the caller with stale
// pointers, and brackets the read with two progress messages.
int ReadWithProgress(ReadArgs a, bool withPlace) {
  *a.header = nullptr;
  *a.bits = nullptr;
  if (a.extSize) *a.extSize = 0;
  if (a.ext) *a.ext = nullptr;
  // Read type 0 means reading the image as its own type.
  if (a.readType == 0) a.readType = a.imageType;
  const UINT progress = a.window ? RegisterWindowMessageA(IPD_PROGRESS_NAME) : 0;
  // SendMessage returns only after the window has handled the message, so the start (0x10000) is
  // processed before reading begins. The end (0x10001) is sent after failures too.
  if (a.window) SendMessageA(a.window, progress, 1, 0x10000);
  const int r = ReadPicture(a, withPlace);
  // Whatever a failed reader left behind is released here, so callers have nothing to free when
  // the result is 0 or less.
  if (r <= 0) {
    DIB_Free(*a.header, *a.bits);
    *a.header = nullptr;
    *a.bits = nullptr;
    if (a.ext) kqImageOverView_FreeImageExt(a.ext);
    if (a.extSize) *a.extSize = 0;
  }
  if (a.window) SendMessageA(a.window, progress, 1, 0x10001);
  return r;
}

}  // namespace

// A positive result means success, and the caller then owns the DIB and the extension record.
PF_EXTERN_C PF_API int kqImageOV_ReadImage(HWND window, void* file, int imageType, int readType,
                                           int imageIndex, int readFlags,
                                           DibResolution* readerOption, FileParam* fileParam,
                                           COLORREF backColor, BITMAPINFOHEADER** outHeader,
                                           BYTE** outBits, DWORD* outExtSize,
                                           ItemImageExt** outExt) {
  if (!outHeader || !outBits) return -1;
  // An empty place makes the container readers find the image by its running index.
  Place place;
  return ReadWithProgress(
      {window, file, imageType, readType, imageIndex, &place, readFlags, readerOption, fileParam,
       backColor, outHeader, outBits, outExtSize, outExt},
      false);
}

// Works like kqImageOV_ReadImage but takes and returns the image's place. Passing the returned
// numbers in again spares the walk. The params array needs room for three numbers even when the
// count given is 0, as an animated module image fills all three.
PF_EXTERN_C PF_API int kqImageOV_ReadImageEx(HWND window, void* file, int imageType, int readType,
                                             int imageIndex, INT* paramCount, INT* params,
                                             int readFlags, DibResolution* readerOption,
                                             FileParam* fileParam, COLORREF backColor,
                                             BITMAPINFOHEADER** outHeader, BYTE** outBits,
                                             DWORD* outExtSize, ItemImageExt** outExt) {
  if (!outHeader || !outBits) return -1;
  if (paramCount && !params) *paramCount = 0;
  Place place;
  if (paramCount && params) {
    // Keeps the copy within the three entries of the place: a count of 7 becomes 3, a negative one
    // 0.
    place.count = std::clamp<int>(*paramCount, 0, 3);
    std::copy(params, params + place.count, place.at);
  }
  const int r =
      ReadWithProgress({window, file, imageType, readType, imageIndex, &place, readFlags,
                        readerOption, fileParam, backColor, outHeader, outBits, outExtSize, outExt},
                       true);
  if (paramCount && params) {
    *paramCount = place.count;
    std::copy(place.at, place.at + place.count, params);
  }
  return r;
}

// Builds a new DIB for saving an item as targetType, from its icon data if it has any and from its
// thumbnail otherwise. outTransparent stays -1 unless the GIF branches find a transparent index.
PF_EXTERN_C PF_API int kqImageOV_GetItemImage(OverviewItem* item, int targetType, int,
                                              BITMAPINFOHEADER** outHeader, BYTE** outBits,
                                              INT* outTransparent) {
  if (outTransparent) *outTransparent = -1;
  if (!item || !outHeader || !outBits) return 0;
  *outHeader = nullptr;
  *outBits = nullptr;
  if (item->ext && item->ext->data) {
    IconImage icon{};
    // Icon data that cannot be parsed ends the call with 0; the thumbnail is not tried instead.
    if (!ICO_SetIconImage(item->ext->data, &icon)) return 0;
    const int depth = item->thumbBits ? item->thumbBits : 24;
    if (targetType == IMGTYPE_GIF) {
      // GIF allows at most 8 bits. Depth 1 becomes 4 and 4 becomes 8, anything above 8 drops to 8,
      // and 8 itself stays.
      const int gifDepth = depth == 1 ? 4 : (depth == 4 || depth > 8) ? 8 : depth;
      int transparent = -1;
      const int r = ICO_CreateDIBFromICOEx(nullptr, &icon, gifDepth, 0, 0, 0xFFFFFF, outHeader,
                                           outBits, &transparent);
      if (outTransparent) *outTransparent = transparent;
      return r > 0 ? 1 : 0;
    }
    // JPEG has no palette images, so it gets 24 bits whatever the thumbnail's depth.
    return ICO_CreateDIBFromICO(nullptr, &icon, targetType == IMGTYPE_JPEG ? 24 : depth, 0, 0,
                                0xFFFFFF, outHeader, outBits) > 0
               ? 1
               : 0;
  }
  if (!item->thumb) return 0;
  if (targetType == IMGTYPE_GIF) {
    BITMAPINFOHEADER* alpha = nullptr;
    BYTE* alphaBits = nullptr;
    // The result can be ignored: without an alpha picture both pointers are simply null.
    kqImageOverView_GetAlphaDIB(&item->alpha, &alpha, &alphaBits);
    int transparent = -1;
    const int r = DIB_GetIndexImage(item->thumb, item->thumbBitsPtr, alpha, alphaBits, 8,
                                    static_cast<COLORREF>(-1), outHeader, outBits, &transparent);
    if (outTransparent) *outTransparent = transparent;
    return r > 0 ? 1 : 0;
  }
  // Converting to the thumbnail's own bit count yields a separate DIB for the caller, while the
  // item keeps its thumbnail.
  return DIB_ConvertBitCount1(item->thumb, item->thumbBitsPtr, item->thumb->biBitCount, outHeader,
                              outBits) > 0
             ? 1
             : 0;
}
