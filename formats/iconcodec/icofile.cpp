// ICO and CUR files: counting, reading one image raw or as pictures, the image record, and
// writing a set of images as one file.
#include <algorithm>

#include "icon_internal.h"

namespace iconcodec {

// Counts, reads and writes ICO and CUR files. In memory an image is one block of header, colour
// table, colour rows and mask rows, and its stored height covers both sets of rows. Reading goes
// from the file header through a directory entry to a block whose declared size is checked, and
// DecodeImage can then turn that into separate pictures. Writing sends the whole directory first,
// with offsets worked out in advance, then the images in the same order. Progress messages go to a
// window if one is given.
bool Progress::Begin(HWND window, WPARAM operation) {
  // Read even without a window, because ICO_WriteResourceEx takes its step size from the range.
  range_ = DIB_GetProgressRange();
  if (window == nullptr) return true;
  message_ = RegisterWindowMessageA(IPD_PROGRESS_NAME);
  // Without a registered message number nothing can be reported, and the callers treat this as a
  // failure and return -1.
  if (message_ == 0) return false;
  window_ = window;
  operation_ = operation;
  Send(range_, 0);
  return true;
}

void Progress::Send(int total, int step) const {
  // The total goes in the high word and the step in the low one, so 3 and 1 give 0x00030001.
  // SendMessageA returns after the window has handled the message, so a slow handler holds up the
  // file work.
  if (window_)
    SendMessageA(window_, message_, operation_, LPARAM(DWORD(total) << 16 | DWORD(step & 0xFFFF)));
}

int SetCheckedImage(BYTE* block, int64_t size, IconImage* icon) {
  if (block == nullptr || size < 40) return 0;
  BITMAPINFOHEADER h;
  // The size test above makes sure that 40 bytes are there to copy.
  std::memcpy(&h, block, sizeof h);
  // The height counts colour and mask rows together, so it must be even. The bytes that the header
  // calls for must fit in the block, since ICO_SetIconImage computes its pointers without knowing
  // the size. Extra bytes at the end are accepted.
  if (h.biSize != 40 || h.biPlanes != 1 || h.biWidth < 1 || h.biHeight < 2 || (h.biHeight & 1) ||
      !ValidBitCount(h.biBitCount) || ImageBytes(&h, h.biHeight / 2) > size)
    return 0;
  return ICO_SetIconImage(block, icon);
}

// Pixels per metre (unsigned) as 16.16 dots per inch, truncated; false when the dots per inch
// do not fit the fixed-point range.
bool DotsPerInch(LONG ppm, LONG* dpi) {
  // 3780 pixels per metre are 96.012 dots per inch, stored as 6292242. Read as unsigned, a
  // negative value becomes huge and fails the test below.
  const double value = double(DWORD(ppm)) * 0.0254 * 65536.0;
  // Tested before the cast, because converting a double that does not fit a LONG is undefined.
  if (!(value < 2147483648.0)) return false;
  *dpi = LONG(value);
  return true;
}

// A header without pixels per metre, or with more than a 16.16 value holds, leaves the
// resolution untouched.
void FillResolution(const BITMAPINFOHEADER* h, DibResolution* resolution) {
  if (resolution == nullptr || h->biXPelsPerMeter == 0 || h->biYPelsPerMeter == 0) return;
  LONG x, y;
  // Both values are worked out before either is stored, so the resolution is not left half
  // updated.
  if (!DotsPerInch(h->biXPelsPerMeter, &x) || !DotsPerInch(h->biYPelsPerMeter, &y)) return;
  resolution->x = x;
  resolution->y = y;
}

// The two words are a hot spot for cursors alone. In an icon's directory entry the same bytes hold
// planes and bit count, so they are dropped and zeros stored.
void FillParam(IconFileParam* param, int kind, int x, int y) {
  if (param == nullptr) return;
  *param = kind == ICONKIND_CURSOR ? IconFileParam{ICONKIND_CURSOR, WORD(x), WORD(y), 0}
                                   : IconFileParam{ICONKIND_ICON, 0, 0, 0};
}

bool ReadTable(const BITMAPINFOHEADER* h, RGBQUAD (&table)[256]) {
  // Zeroed first, so that a pixel index past the end of a short table reads as black.
  std::memset(table, 0, sizeof table);
  int count = 0, entry = 0;
  const BYTE* t = DIB_GetColorTable(h, &count, &entry);
  // Entries may be 3 or more bytes long; the first three are taken as blue, green and red, and t
  // advances by the real entry size.
  if (t == nullptr || entry < 3) return false;
  for (int i = 0; i < std::min(count, 256); ++i, t += entry)
    table[i] = RGBQUAD{t[0], t[1], t[2], 0};
  return true;
}

// Returns the icon's bit count on success, 0 when a conversion fails and -1 when memory runs out.
// The picture outputs are set just on success, but the resolution may be filled before a
// conversion fails.
int DecodeImage(const IconImage& icon, int colorFlags, int maskFlags, DibResolution* resolution,
                BITMAPINFOHEADER** colorHeader, BYTE** colorBits, BITMAPINFOHEADER** maskHeader,
                BYTE** maskBits) {
  BITMAPINFOHEADER t = *icon.header;
  t.biSize = 40;
  t.biHeight = icon.header->biHeight / 2;
  BITMAPINFOHEADER m = t;
  m.biBitCount = 1;
  BITMAPINFOHEADER* ch = nullptr;
  BYTE *cb = nullptr, *mb = nullptr;
  BITMAPINFOHEADER* mh = nullptr;
  if (!DIB_Alloc(&t, colorFlags, &ch, &cb)) return -1;
  // Without maskHeader just the mask's rows are allocated, and they are copied below as raw 1-bit
  // data instead of being converted.
  if (!DIB_Alloc(&m, maskHeader ? maskFlags : 0, maskHeader ? &mh : nullptr, &mb)) {
    DIB_Free(ch, cb);
    return -1;
  }
  FillResolution(icon.header, resolution);
  // The converter needs the height of one image. The icon's header keeps this halved value
  // afterwards, so the icon must not be used as a whole again; ICO_ReadDIB frees it right after
  // the call.
  icon.header->biHeight = t.biHeight;
  int result = icon.header->biBitCount;
  if (DIB_ConvertBuff(icon.header, icon.colorBits, ch, cb) <= 0) {
    result = 0;
  } else if (maskHeader) {
    // Gives the bare mask rows a 1-bit header with a black and white table, so set bits come out
    // white.
    struct {
      BITMAPINFOHEADER h;
      RGBQUAD table[2];
    } bw{m, {{0, 0, 0, 0}, {255, 255, 255, 0}}};
    if (DIB_ConvertBuff(&bw.h, icon.maskBits, mh, mb) <= 0) result = 0;
  } else {
    std::memcpy(mb, icon.maskBits, size_t(MaskRowBytes(t.biWidth) * t.biHeight));
  }
  if (result <= 0) {
    DIB_Free(ch, cb);
    DIB_Free(mh, mb);
    return result;
  }
  *colorHeader = ch;
  *colorBits = cb;
  if (maskHeader) *maskHeader = mh;
  *maskBits = mb;
  return result;
}

namespace {

// The 6-byte file header: the count, 0 when it is not an ICO/CUR header, -1; `kind` receives
// the kind. The position is after the header on success, else put back.
int ReadFileHeader(FileReader* file, DWORD start, int* kind) {
  BYTE b[6];
  int r = ReadBytes(file, b, 6);
  // The three words are 0, the kind (1 or 2) and a count that must not be 0.
  if (r == 1 && PfReadLE16(b) == 0 && (PfReadLE16(b + 2) == 1 || PfReadLE16(b + 2) == 2) &&
      PfReadLE16(b + 4) != 0) {
    if (kind) *kind = PfReadLE16(b + 2);
    return PfReadLE16(b + 4);
  }
  file->SetPos(start);
  return r < 0 ? -1 : 0;
}

}  // namespace

// Returns the image's size in bytes, 0 for unusable data and a negative value on a file error. The
// position is not put back on every failure, so the callers do that.
int ReadIconRaw(FileReader* file, DWORD start, int image, IconFileParam* param, IconImage* icon) {
  int kind = 0;
  int count = ReadFileHeader(file, start, &kind);
  if (count <= 0) return count;
  image = std::max(image, 0);
  if (count < image + 1) return 0;
  // Directory entries of 16 bytes follow the 6-byte header, so image 2 has its entry at 38.
  // Offsets count from start, which need not be the beginning of the file.
  if (SeekTo(file, start, 6 + 16 * uint64_t(image)) < 0) return -1;
  BYTE e[16];
  int r = ReadBytes(file, e, 16);
  if (r != 1) return r;
  const DWORD size = PfReadLE32(e + 8);
  // The size comes from the file, so it is limited before it is used for an allocation.
  if (e[3] != 0 || size < 1 || size > ICON_MAXIMAGEBYTES) return 0;
  FillParam(param, kind, PfReadLE16(e + 4), PfReadLE16(e + 6));
  if (SeekTo(file, start, PfReadLE32(e + 12)) < 0) return -1;
  Block block;
  if (!block.Alloc(size)) return -1;
  r = ReadBytes(file, block.get(), size);
  if (r != 1) return r;
  // On failure the block is freed by its own destructor, so icon must not be used after a result
  // of 0.
  if (!SetCheckedImage(block.get(), size, icon)) return 0;
  // From here the caller owns the memory and frees it through icon->header, which is the start of
  // the block.
  block.release();
  return int(size);
}

int IconCount(FileReader* file) {
  DWORD start;
  if (file->file() == nullptr || !file->GetPos(&start)) return -1;
  int count = ReadFileHeader(file, start, nullptr);
  // The position is put back on success too, so counting does not disturb a later read.
  file->SetPos(start);
  return count;
}

namespace {

// The colour count byte of a directory entry.
BYTE ColourCount(const BITMAPINFOHEADER* h) {
  int bits = h->biPlanes * h->biBitCount;
  // 4 bits give 16. From 8 bits on the count does not fit in a byte, and 0 is stored.
  return bits < 8 ? BYTE(1 << bits) : 0;
}

bool Writable(const BITMAPINFOHEADER* h) {
  int height = h->biHeight / 2;
  // Width and height each go into one byte of the directory entry, hence the limit of 255. The
  // height tested is that of one image, half the stored one.
  return h->biWidth >= 16 && h->biWidth <= 255 && height >= 16 && height <= 255 &&
         ValidBitCount(h->biBitCount);
}

}  // namespace
}  // namespace iconcodec

using namespace iconcodec;

PF_EXTERN_C PF_API int ICO_GetImageCount(MemFile* file) try {
  FileReader reader(file);
  return IconCount(&reader);
}
PF_BOUNDARY(-1)

PF_EXTERN_C PF_API int ICO_SetIconImage(void* block, IconImage* icon) {
  if (block == nullptr || icon == nullptr) return 0;
  auto* h = static_cast<BITMAPINFOHEADER*>(block);
  icon->header = h;
  if (!ValidBitCount(h->biBitCount)) return 0;
  // Nothing is copied or allocated: the pointers lead into the caller's block and are valid as
  // long as it is. The stored height must be the doubled one, because half of it places the mask
  // after the colour rows.
  icon->colorBits = static_cast<BYTE*>(block) + h->biSize + TableBytes(h->biBitCount);
  icon->maskBits =
      icon->colorBits + ColourRowBytes(h->biWidth, h->biBitCount, h->biPlanes) * (h->biHeight / 2);
  return 1;
}

PF_EXTERN_C PF_API int ICO_ReadICO(HWND window, MemFile* file, int image, IconImage* icon) try {
  DWORD start;
  if (file == nullptr || icon == nullptr) return -1;
  FileReader reader(file);
  if (!reader.GetPos(&start)) return -1;
  Progress progress;
  if (!progress.Begin(window, PROGRESS_OP_READ)) return -1;
  int r = ReadIconRaw(&reader, start, image, nullptr, icon);
  // A failed read leaves the file where the call found it; a successful one leaves it after the
  // image data.
  if (r <= 0) reader.SetPos(start);
  progress.End();
  return r;
}
PF_BOUNDARY(-1)

PF_EXTERN_C PF_API int ICO_ReadDIB(HWND window, MemFile* file, int image, int colorFlags,
                                   int maskFlags, DibResolution* resolution, IconFileParam* param,
                                   BITMAPINFOHEADER** colorHeader, BYTE** colorBits,
                                   BITMAPINFOHEADER** maskHeader, BYTE** maskBits) try {
  // Cleared before any check, so the caller finds null pointers after every failure.
  if (colorHeader) *colorHeader = nullptr;
  if (colorBits) *colorBits = nullptr;
  if (maskHeader) *maskHeader = nullptr;
  if (maskBits) *maskBits = nullptr;
  DWORD start;
  if (file == nullptr || !colorHeader || !colorBits || !maskHeader || !maskBits) return -1;
  FileReader reader(file);
  if (!reader.GetPos(&start)) return -1;
  Progress progress;
  if (!progress.Begin(window, PROGRESS_OP_READ)) return -1;
  IconImage icon{};
  int r = ReadIconRaw(&reader, start, image, param, &icon);
  if (r > 0) {
    r = DecodeImage(icon, colorFlags, maskFlags, resolution, colorHeader, colorBits, maskHeader,
                    maskBits);
    // Frees the whole raw block, as the header is its start. The decoded pictures have memory of
    // their own.
    kqFree(icon.header);
  }
  if (r <= 0) reader.SetPos(start);
  progress.End();
  return r;
}
PF_BOUNDARY(-1)

PF_EXTERN_C PF_API int ICO_AllocIconImage(HWND window, const BITMAPINFOHEADER* tmpl,
                                          IconImage* icon) {
  if (tmpl == nullptr || icon == nullptr || !ValidBitCount(tmpl->biBitCount) || tmpl->biWidth < 1 ||
      tmpl->biHeight < 1)
    return 0;
  // The template's height is that of one image, not doubled; ICO_CreateICOFromDIB doubles the
  // stored height once it has filled the icon.
  const int64_t colour = ColourRowBytes(tmpl->biWidth, tmpl->biBitCount, tmpl->biPlanes);
  const int64_t size = ImageBytes(tmpl, tmpl->biHeight);
  Block block;
  if (!block.Alloc(size)) return -1;
  // Just the header is copied. Filling the colour table and the rows is left to the caller.
  std::memcpy(block.get(), tmpl, 40);
  icon->header = reinterpret_cast<BITMAPINFOHEADER*>(block.get());
  icon->colorBits = block.get() + 40 + TableBytes(tmpl->biBitCount);
  icon->maskBits = icon->colorBits + colour * tmpl->biHeight;
  block.release();
  return int(size);
}

PF_EXTERN_C PF_API int ICO_WriteResourceEx(HWND window, MemFile* file, int hotSpotCount,
                                           const IconFileParam* hotSpots, const IconSet* set,
                                           IconWriteCallback callback, void* callbackData) try {
  if (set == nullptr || file == nullptr) return 0;
  DWORD start;
  if (!kqGetFilePosMem(file, &start)) return -1;
  Progress progress;
  if (!progress.Begin(window, PROGRESS_OP_WRITE)) return -1;
  const int count = int(set->count);
  const int range = progress.Range();
  // Spreads the images over at most about range messages. With 10 images and range 3, a message
  // follows every 3 images and total is 3 + 1 = 4; with fewer images than range, each image has
  // its own step.
  int perStep = range > 0 ? count / range : 0, total = count;
  if (perStep == 0) {
    perStep = 1;
  } else {
    total = count / perStep + (perStep * (count / perStep) < count ? 1 : 0);
  }
  const int kind =
      hotSpots && hotSpots[0].kind == ICONKIND_CURSOR ? ICONKIND_CURSOR : ICONKIND_ICON;
  // A callback that returns 0 stops the writing, and the result is then 2. It is asked before the
  // header, before each entry and before each image.
  auto goOn = [&] { return callback == nullptr || callback(callbackData) != 0; };
  auto run = [&]() -> int {
    if (!goOn()) return 2;
    BYTE head[6];
    PutU16(PutU16(PutU16(head, 0), kind), count);
    int r = WriteBytes(file, head, 6);
    if (r != 1) return r;
    // The first image follows the header and all entries: with 2 images that is 6 + 32 = 38.
    DWORD offset = 6 + 16 * DWORD(count);
    for (int i = 0; i < count; ++i) {
      const BITMAPINFOHEADER* h = set->images[i].header;
      if (h == nullptr) return 0;
      if (!goOn()) return 2;
      // All headers are checked in this first loop, so the second one can use them untested. By
      // then the file header and earlier entries are already written, so a refusal leaves them in
      // the file.
      if (!Writable(h)) return 0;
      const DWORD size = DWORD(ImageBytes(h, h->biHeight / 2));
      BYTE e[16] = {BYTE(h->biWidth), BYTE(h->biHeight / 2)};
      if (kind == ICONKIND_CURSOR) {
        // Images beyond the given hot spots get 0, 0.
        const bool has = i < hotSpotCount && hotSpots;
        PutU16(e + 4, has ? hotSpots[i].hotSpotX : 0);
        PutU16(e + 6, has ? hotSpots[i].hotSpotY : 0);
      } else {
        e[2] = ColourCount(h);
        PutU16(e + 4, h->biPlanes);
        PutU16(e + 6, h->biBitCount);
      }
      PutU32(PutU32(e + 8, size), offset);
      // The second loop must write exactly size bytes per image in the same order, or the later
      // offsets point to the wrong place.
      offset += size;
      if ((r = WriteBytes(file, e, 16)) != 1) return r;
    }
    int written = 0, step = 0;
    for (int i = 0; i < count; ++i) {
      if (!goOn()) return 2;
      const IconImage& icon = set->images[i];
      BITMAPINFOHEADER* h = icon.header;
      const int64_t rows = h->biHeight / 2;
      const DWORD colour = DWORD(ColourRowBytes(h->biWidth, h->biBitCount, h->biPlanes) * rows);
      const DWORD mask = DWORD(MaskRowBytes(h->biWidth) * rows);
      const DWORD sizeImage = h->biSizeImage;
      // The written header counts colour and mask rows together. The caller's value is put back
      // before the result is tested, so it returns after a failed write too.
      h->biSizeImage = colour + mask;
      h->biClrUsed = h->biBitCount <= 8 ? 1u << h->biBitCount : 0;
      r = WriteBytes(file, h, DWORD(40 + TableBytes(h->biBitCount)));
      if (r == 1) r = WriteBytes(file, icon.colorBits, colour);
      if (r == 1) r = WriteBytes(file, icon.maskBits, mask);
      h->biSizeImage = sizeImage;
      if (r != 1) return r;
      if (++written % perStep == 0) progress.Send(total, ++step);
    }
    return 1;
  };
  int r = run();
  // Sent after a stop or an error as well, so the window sees the end of the operation in each
  // case.
  progress.Send(total, total);
  return r;
}
PF_BOUNDARY(-1)

PF_EXTERN_C PF_API int ICO_WriteResource(HWND window, MemFile* file, int hotSpotCount,
                                         const IconFileParam* hotSpots, const IconSet* set) {
  // Without a callback nothing can stop the writing, so the result 2 does not occur here.
  return ICO_WriteResourceEx(window, file, hotSpotCount, hotSpots, set, nullptr, nullptr);
}
