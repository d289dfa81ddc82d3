// GIF files: image counts, reading one frame, composing frames on the logical screen and
// writing single and animated files.
#include <algorithm>
#include <memory>
#include <vector>

#include "gif_internal.h"
#include "page_places.h"
#include "pixview.h"

namespace gifcodec {
namespace {

// Reads blocks up to the next image block, gathering the control fields before it.
int FindFrame(HWND window, FileReader* file, int flags, int alpha, LONG transparentColor,
              GifScreenInfo* screen, int* application, GifControlInfo* control, GifFrameInfo* frame,
              DibImage* image) {
  // The control fields start afresh for each frame, so a delay or transparent index of one frame
  // does not carry over to the next.
  GifControlInfo c{-1, transparentColor, 0, 0, 0};
  for (;;) {
    GifBlockInfo b;
    GIF_InitBlock(0, &b);
    // c goes in with what earlier blocks of this walk left in it, so a control block takes effect
    // on the image block that follows it.
    int r = ReadBlock(window, file, screen, flags, alpha, &c, &b, image);
    // 2 is the trailer or the end of the data, 0 and -1 are failures; the control fields gathered
    // so far are handed out all the same.
    if (r != 1) {
      GIF_FreeBlock(&b);
      if (control) *control = c;
      return r;
    }
    switch (b.kind) {
      case GIFBLOCK_CONTROL:
        c = b.control;
        // The assignment above replaced the caller's colour with the block's, so a colour the
        // caller gave is put back.
        if (transparentColor != -1) c.transparentColor = transparentColor;
        break;
      case GIFBLOCK_APPLICATION:
        // With several application blocks before the image, the last one's value stays.
        if (application) *application = b.application;
        break;
      case GIFBLOCK_IMAGE:
        if (control) *control = c;
        if (frame) *frame = b.frame;
        return 1;
      // Comments and plain texts own allocated text, which is released here; the kinds handled
      // above hold plain numbers only.
      default:
        GIF_FreeBlock(&b);
        break;
    }
  }
}

// GIF_ReadFirstImage, GIF_ReadNextImage and GIF_GetImageCount over a reader.
int ReadFirst(HWND window, FileReader* file, int flags, int alpha, LONG transparentColor,
              GifScreenInfo* screen, int* application, GifControlInfo* control, GifFrameInfo* frame,
              DibImage* image) {
  GIF_InitImage(image);
  // The record is zeroed on creation, so the copy handed out below has defined contents even when
  // the header cannot be read.
  auto s = std::make_unique<GifScreenInfo>();
  int r = file->file() ? ReadHeader(file, s.get()) : 0;
  if (r == 1)
    r = FindFrame(window, file, flags, alpha, transparentColor, s.get(), application, control,
                  frame, image);
  if (screen) *screen = *s;
  // A stream without an image block ends in 2, which becomes 0 here. ReadNext passes the 2 on, so
  // its callers can tell the end of the frames from a failure.
  return r == 2 ? 0 : r;
}

int ReadNext(HWND window, FileReader* file, int flags, int alpha, LONG transparentColor,
             GifScreenInfo* screen, GifControlInfo* control, GifFrameInfo* frame, DibImage* image) {
  // The screen must be the one ReadFirst filled for this stream, and the reader must stand just
  // after a frame.
  GIF_InitImage(image);
  return FindFrame(window, file, flags, alpha, transparentColor, screen, nullptr, control, frame,
                   image);
}

// The count of frames from the reader's position, which it is put back to.
int ImageCount(FileReader* file) {
  DWORD start;
  if (file->GetPos(&start) != 1) return -1;
  GifScreenInfo s;
  int r = ReadFirst(nullptr, file, 0, 0, -1, &s, nullptr, nullptr, nullptr, nullptr);
  int count = 0;
  // No picture is asked for, so the image data is skipped rather than decoded. With three frames r
  // is 1, 1, 1 and then 2, which gives 3; a negative result discards the count, while 0 or 2 keeps
  // it.
  while (r == 1) {
    ++count;
    r = ReadNext(nullptr, file, 0, 0, -1, &s, nullptr, nullptr, nullptr);
  }
  file->SetPos(start);
  return r < 0 ? r : count;
}

// Where the frames of a disk file end, as a walk from the first frame that passes over them
// finds them: ends[i] is the position after frame i, tails[i] a hash of the bytes before it;
// with the hash of the file's first bytes and the application value before the first frame.
struct GifPlace {
  uint64_t header = 0;
  int application = 0;
  // ends and tails grow and shrink together, and entry i is present only when all entries before
  // it are.
  std::vector<DWORD> ends;
  std::vector<uint64_t> tails;
};
// Frames from this number on can still be read, but the walk to them starts at the last place
// kept.
constexpr size_t kMostPlaces = size_t{1} << 18;  // pages kept per file
constexpr DWORD kHeaderBytes = 256, kTailBytes = 16;

adapt::PlaceCache<GifPlace>& Places() {
  static adapt::PlaceCache<GifPlace> places;
  return places;
}

uint64_t TailHash(FileReader* file, DWORD end) {
  // The positions are unsigned, so an end below 16 must not be subtracted from: end 10 hashes
  // bytes 0 to 9, end 100 hashes bytes 84 to 99.
  const DWORD from = end >= kTailBytes ? end - kTailBytes : 0;
  return adapt::HashAt(file, from, end - from);
}

// Takes the end of frame `frame`, just passed over, when every frame before it is known. A
// frame known to end elsewhere, or after other bytes, tells that the file changed: it and the
// frames after it are forgotten and it is taken as found.
void Remember(FileReader* file, int frame, int application, GifPlace* place) {
  DWORD end = 0;
  // A frame number above the known count would leave a gap in the list, so it is ignored; one
  // equal to the count is appended below.
  if (place == nullptr || size_t(frame) > place->ends.size() || size_t(frame) >= kMostPlaces ||
      file->GetPos(&end) != 1)
    return;
  const uint64_t tail = TailHash(file, end);
  // Hashing reads bytes before the end, so the reader is put back for the next frame.
  file->SetPos(end);
  const size_t n = size_t(frame);
  if (n < place->ends.size()) {
    if (place->ends[n] == end && place->tails[n] == tail &&
        (n > 0 || place->application == application))
      return;
    // Cutting at n drops this frame and all later ones before it is appended again: with five
    // known and frame 2 found elsewhere, two stay and the list ends up with three.
    place->ends.resize(n);
    place->tails.resize(n);
  }
  // The application value is gathered only on the way to the first frame, so it is stored with
  // frame 0 alone.
  if (frame == 0) place->application = application;
  place->ends.push_back(end);
  place->tails.push_back(tail);
}

// Where the walk to frame `image` may start: the header read again and the reader put after
// the last known frame before the image, when the file's first bytes and those before that
// place are as they were; the frame to read on from (0: from the header, the reader at
// `start`). A place of other bytes is replaced by an empty one; the frames a walk from the
// header passes are checked against those known (Remember).
int Resume(FileReader* file, DWORD start, int image, GifScreenInfo* screen, int* application,
           std::unique_ptr<GifPlace>* place) {
  const uint64_t header = adapt::HashAt(file, start, kHeaderBytes);
  file->SetPos(start);
  // Nothing is known yet or the first bytes differ, so the walk starts at the header and fills a
  // new place.
  if (!*place || (*place)->header != header) {
    *place = std::make_unique<GifPlace>();
    (*place)->header = header;
    return 0;
  }
  const GifPlace& p = **place;
  // A negative image counts as 0. With three frames known, image 5 resumes at frame 3 from
  // ends[2], and image 1 resumes at frame 1 from ends[0].
  const size_t from = std::min(size_t(std::max(image, 0)), p.ends.size());
  if (from == 0) {
    file->SetPos(start);
    return 0;
  }
  if (p.tails[from - 1] != TailHash(file, p.ends[from - 1])) {  // the file changed
    **place = GifPlace();
    (*place)->header = header;
    file->SetPos(start);
    return 0;
  }
  file->SetPos(start);
  // Later frames may use the global colour table, so the header has to be decoded into the screen
  // before the jump past the frames. If either step fails the walk falls back to the start.
  if (ReadHeader(file, screen) != 1 || file->SetPos(p.ends[from - 1]) != 1) {
    file->SetPos(start);
    return 0;
  }
  *application = p.application;
  return int(from);
}

// The table bits of a frame: local, else the global table's, else the grey ramp's 8.
int FrameBits(const GifScreenInfo& s, const GifFrameInfo& f) {
  return f.colors ? f.bits : s.colors ? s.bits : 8;
}

// A logical screen with a zero side takes the frame's extent.
void FitScreen(GifScreenInfo* s, const GifFrameInfo& f) {
  // Each side is settled by itself: width 0 with a frame at left 10 and 50 wide becomes 60, while
  // a height already given stays.
  if (s->width == 0) s->width = f.left + f.width;
  if (s->height == 0) s->height = f.top + f.height;
}

// The writers' bit count: the wanted bits when set, at most the picture's.
int BitsToWrite(int wanted, const BITMAPINFOHEADER* header) {
  // An 8-bit picture with 4 wanted is written with 4 bits; a 4-bit picture with 8 wanted stays at
  // 4.
  return wanted > 0 && wanted < header->biBitCount ? wanted : header->biBitCount;
}

// Index 0 and colour 0 (black) are both valid values, so "none" has to be set as -1 after the
// zeroing.
GifFrameParam DefaultFrame() {
  GifFrameParam f{};
  f.transparentIndex = -1;
  f.transparentColor = -1;
  return f;
}

GifFileParam DefaultFile() {
  GifFileParam p{};
  p.backgroundIndex = -1;
  p.backgroundColor = -1;
  p.application = 256;
  p.transparentIndex = -1;
  p.transparentColor = -1;
  return p;
}

// The static_assert in gifcodec.h ties the two sizes together; a field added to one struct must be
// added to the other in the same place. The result points into p, so p must outlive it.
const GifFrameParam& FrameOf(const GifFileParam& p) {
  return *reinterpret_cast<const GifFrameParam*>(&p.left);
}

// Adds one frame to an animated file (operation 1 of GIF_WriteDIBEx).
int AddFrame(HWND window, MemFile* file, const GifFrameParam* settings, GifScreenInfo* state,
             const BITMAPINFOHEADER* header, const BYTE* bits) {
  // The callers have checked that the header and pixels are present and the depth is at most 8
  // bits.
  const GifFrameParam fp = settings ? *settings : DefaultFrame();
  const int written = BitsToWrite(fp.bitCount, header);
  BYTE table[256 * 4];
  const int count =
      GIF_GetColorTable(written, header, fp.transparentIndex, fp.transparentColor, table);
  // 0 means that no table of this depth could be taken from the picture; nothing has been written
  // yet.
  if (count == 0) return 0;
  GifFrameInfo f{fp.left, fp.top, fp.width, fp.height, fp.interlace, fp.localSort, 0, 0};
  // The frame gets its own table when asked for, or when the global one has another size or other
  // colours. Without a global table state->colors is 0 and never equals count, so each frame then
  // carries its own. The sizes are tested first so that the comparison covers entries both tables
  // have.
  if (fp.localColors > 0 || state->colors != count ||
      !DIB_CompareColorTable(count, 4, state->table, 4, table)) {
    f.bits = written;
    f.colors = count;
  }
  GifControlInfo c{fp.transparentIndex, fp.transparentColor, fp.delay, fp.userInput, fp.disposal};
  DibImage image{const_cast<BITMAPINFOHEADER*>(header), const_cast<BYTE*>(bits)};
  return GIF_Write89aImage(window, file, state, &c, &f, &image);
}

// Starts an animated file with its first frame (operation 0 of GIF_WriteDIBEx).
int StartFile(HWND window, MemFile* file, const GifFileParam& p, const GifFrameParam* first,
              GifScreenInfo* state, const BITMAPINFOHEADER* header, const BYTE* bits) {
  const int written = BitsToWrite(first->bitCount, header);
  // Checked before the header goes out, so a picture with too large a pixel value leaves the file
  // untouched.
  if (!Fits(header, bits, written)) return 0;
  auto s = std::make_unique<GifScreenInfo>();
  s->version = 1;
  // A zero screen side stands for the first picture's size.
  s->width = p.screenWidth ? p.screenWidth : header->biWidth;
  s->height = p.screenHeight ? p.screenHeight : header->biHeight;
  s->sort = p.globalSort;
  s->backgroundIndex = p.backgroundIndex;
  s->backgroundColor = p.backgroundColor;
  s->aspect = p.aspect;
  s->colorResolution = written;
  // Without global colours, bits and colors stay 0, which makes AddFrame write local tables.
  if (p.globalColors > 0) {
    s->bits = written;
    s->colors = GIF_GetColorTable(written, header, p.backgroundIndex, p.backgroundColor, s->table);
  }
  const int application = p.application;
  int r = GIF_Write89aHeader(window, file, s.get(), &application);
  if (r == 1) r = AddFrame(window, file, first, s.get(), header, bits);
  // The caller's state is filled only once header and first frame are written; later frames
  // compare their tables with the one stored in it.
  if (r == 1) *state = *s;
  return r;
}

}  // namespace
}  // namespace gifcodec

using namespace gifcodec;

PF_EXTERN_C PF_API int GIF_ReadFirstImage(HWND window, MemFile* file, int flags, int alpha,
                                          LONG transparentColor, GifScreenInfo* screen,
                                          int* application, GifControlInfo* control,
                                          GifFrameInfo* frame, DibImage* image) try {
  // Cleared ahead of the reader, so an exception from the reader's construction does not leave old
  // pointers in the image.
  GIF_InitImage(image);
  FileReader reader(file);
  return ReadFirst(window, &reader, flags, alpha, transparentColor, screen, application, control,
                   frame, image);
}
// The function body is a try block whose handler comes from this macro, so an exception such as a
// failed allocation ends here and not in the caller.
PF_BOUNDARY(-1)

PF_EXTERN_C PF_API int GIF_ReadNextImage(HWND window, MemFile* file, int flags, int alpha,
                                         LONG transparentColor, GifScreenInfo* screen,
                                         GifControlInfo* control, GifFrameInfo* frame,
                                         DibImage* image) try {
  GIF_InitImage(image);
  FileReader reader(file);
  return ReadNext(window, &reader, flags, alpha, transparentColor, screen, control, frame, image);
}
PF_BOUNDARY(-1)

PF_EXTERN_C PF_API int GIF_GetImageCount(MemFile* file) try {
  // A null file is an error here, whereas ReadFirst would answer 0 for it.
  if (file == nullptr) return -1;
  FileReader reader(file);
  return ImageCount(&reader);
}
PF_BOUNDARY(-1)

PF_EXTERN_C PF_API int GIF_CreateDIB(const GifScreenInfo* screen, int bitCount, const BYTE* table,
                                     BITMAPINFOHEADER** header, BYTE** bits) {
  // The outputs are cleared before the arguments are checked, so each failure leaves them null.
  if (header) *header = nullptr;
  if (bits) *bits = nullptr;
  if (screen == nullptr || header == nullptr || bits == nullptr) return 0;
  if (bitCount == 0) bitCount = screen->colorResolution;
  // Table depths are rounded up to those a DIB can have: 2 and 3 become 4, 5 to 7 become 8. Depths
  // above 8 pass unchanged.
  if (bitCount > 0 && bitCount <= 8) bitCount = bitCount == 1 ? 1 : bitCount <= 4 ? 4 : 8;
  BITMAPINFOHEADER tmpl{};
  tmpl.biSize = sizeof tmpl;
  tmpl.biWidth = screen->width;
  tmpl.biHeight = screen->height;
  tmpl.biPlanes = 1;
  tmpl.biBitCount = WORD(bitCount);
  if (!DIB_Alloc(&tmpl, 0, header, bits)) return 0;
  int count = 0;
  BYTE* own = DIB_GetColorTable(*header, &count, nullptr);
  // The copy takes as many entries as the new picture has, so a table passed in must hold at least
  // that many.
  if (own && count > 0) std::memcpy(own, table ? table : screen->table, size_t(count) * 4);
  LONG colour = screen->backgroundColor;
  const int index = screen->backgroundIndex;
  // An explicit background colour wins; otherwise the index is looked up in the screen's own
  // table, even when another table was passed. With neither, nothing is filled.
  if (colour == -1 && index >= 0) colour = EntryColour(screen->table + 4 * index);
  if (colour != -1 && !DIB_FillColor(colour, index, *header, *bits)) {
    DIB_Free(*header, *bits);
    *header = nullptr;
    *bits = nullptr;
    return 0;
  }
  return 1;
}

// Paints the whole frame picture with its top left corner at the frame's place on the screen;
// GIF_CutDIB copies the other way.
PF_EXTERN_C PF_API int GIF_BitBlt(const GifFrameInfo* frame, const BITMAPINFOHEADER* frameHeader,
                                  const BYTE* frameBits, const BITMAPINFOHEADER* screenHeader,
                                  BYTE* screenBits) {
  if (frame == nullptr) return 0;
  return DIB_BitBlt(screenHeader, screenBits, frame->left, frame->top, frame->width, frame->height,
                    frameHeader, frameBits, 0, 0, 1, 0);
}

PF_EXTERN_C PF_API int GIF_CutDIB(const GifFrameInfo* frame, const BITMAPINFOHEADER* screenHeader,
                                  const BYTE* screenBits, int bitCount, BITMAPINFOHEADER** header,
                                  BYTE** bits) {
  if (header) *header = nullptr;
  if (bits) *bits = nullptr;
  if (frame == nullptr || screenHeader == nullptr || header == nullptr || bits == nullptr) return 0;
  BITMAPINFOHEADER tmpl{};
  tmpl.biSize = sizeof tmpl;
  tmpl.biWidth = frame->width;
  tmpl.biHeight = frame->height;
  tmpl.biPlanes = 1;
  tmpl.biBitCount = WORD(bitCount);
  // Working on local pointers keeps the caller's outputs null until the copy has succeeded.
  BITMAPINFOHEADER* h = nullptr;
  BYTE* b = nullptr;
  if (!DIB_Alloc(&tmpl, 0, &h, &b)) return 0;
  int count = 0, screenCount = 0;
  BYTE* own = DIB_GetColorTable(h, &count, nullptr);
  const BYTE* source = DIB_GetColorTable(screenHeader, &screenCount, nullptr);
  // The two depths may differ: a 4-bit cut from an 8-bit screen takes the first 16 of 256 entries.
  if (own && source) std::memcpy(own, source, size_t(std::min(count, screenCount)) * 4);
  // The frame's place is the source position here and the new picture is filled from 0, 0.
  if (!DIB_BitBlt(h, b, 0, 0, frame->width, frame->height, screenHeader, screenBits, frame->left,
                  frame->top, 0, 0)) {
    DIB_Free(h, b);
    return 0;
  }
  *header = h;
  *bits = b;
  return 1;
}

PF_EXTERN_C PF_API int GIF_ReadDIB(HWND window, MemFile* file, int image, int flags,
                                   DibResolution* resolution, GifFileParam* param,
                                   BITMAPINFOHEADER** header, BYTE** bits) try {
  (void)resolution;
  if (header) *header = nullptr;
  if (bits) *bits = nullptr;
  if (file == nullptr) return -1;
  FileReader reader(file);
  DWORD start;
  if (reader.GetPos(&start) != 1) return -1;
  const bool place = param && param->placeFlag;
  // Placing needs the transparent entry marked so that the composing below can find it, so the
  // mark is forced on; it is taken off again at the end unless the caller asked for it.
  const int alpha = place ? 1 : param ? param->alphaFlag : 0;
  // param is both input and output: this colour is overwritten with the frame's on success, so a
  // param used again passes on the colour of the earlier frame.
  const LONG colour = param ? param->transparentColor : -1;
  auto s = std::make_unique<GifScreenInfo>();
  int application = 0;
  GifControlInfo c{};
  GifFrameInfo f{};
  DibImage picture{};
  int r = 0;
  const adapt::FileStamp stamp = adapt::StampOf(file, start);
  // The place is moved out of the cache, so this call alone owns it while Resume and Remember
  // change it.
  std::unique_ptr<GifPlace> kept = Places().Take(stamp);
  const int first = stamp.valid ? Resume(&reader, start, image, s.get(), &application, &kept) : 0;
  // Frames before the wanted one get no target, so their data is skipped. With frames 0 to 2 known
  // and image 5, the loop skips 3 and 4 and decodes 5. A negative image never matches, so the walk
  // runs to the end and the result is 0.
  for (int i = first;; ++i) {
    DibImage* target = i == image ? &picture : nullptr;
    r = i == 0 ? ReadFirst(window, &reader, flags, alpha, colour, s.get(), &application, &c, &f,
                           target)
               : ReadNext(window, &reader, flags, alpha, colour, s.get(), &c, &f, target);
    // Only skipped frames are recorded. Reading image 3 leaves the ends of 0 to 2 known, and a
    // later call for image 4 starts by skipping 3.
    if (r == 1 && target == nullptr) Remember(&reader, i, application, kept.get());
    if (r != 1 || i == image) break;
  }
  // After an error the place is not given back, so a later call does not resume from it.
  if (r >= 0) Places().Keep(stamp, std::move(kept));
  if (r == 1 && place) {
    FitScreen(s.get(), f);
    const BITMAPINFOHEADER* h = picture.header;
    // A frame that already covers the screen exactly needs no second picture.
    if (!(s->width == f.width && s->height == f.height && f.left == 0 && f.top == 0 &&
          h->biWidth == f.width && h->biHeight == f.height)) {
      DibImage screen{};
      const int bitCount = h->biBitCount;
      // The screen picture takes the frame's own table, so the pixel indices mean the same colours
      // in both.
      r = GIF_CreateDIB(s.get(), bitCount,
                        bitCount <= 8 ? DIB_GetColorTable(h, nullptr, nullptr) : nullptr,
                        &screen.header, &screen.bits);
      if (r == 1) {
        // The screen is made transparent before the frame is painted, so that the area outside the
        // frame ends up transparent; done after the blit it would wipe out the frame.
        const int marked = bitCount < 24 ? DIB_GetAlphaChannelIndex(screen.header) : -1;
        if (marked >= 0)
          DIB_FillColor(-1, marked, screen.header, screen.bits);
        else if (bitCount == 32)
          DIB_SetAlphaChannel(screen.header, screen.bits, DIBALPHA_TRANSPARENT);
        r = GIF_BitBlt(&f, picture.header, picture.bits, screen.header, screen.bits);
      }
      GIF_FreeImage(&picture);
      // The screen replaces the frame even when composing failed, so the common cleanup below
      // frees whichever picture exists.
      picture = screen;
      // A 0 from these steps would read as a missing frame, so it is turned into an error.
      if (r != 1) r = -1;
    }
  }
  if (r == 1 && place && !param->alphaFlag) DIB_ResetAlphaChannel(picture.header, picture.bits);
  if (r != 1) {
    GIF_FreeImage(&picture);
    reader.SetPos(start);
    // The end of the stream before the wanted frame is reported as 0. Only failures restore the
    // position; on success the file stays behind the frame.
    return r == 2 ? 0 : r;
  }
  const int result = FrameBits(*s, f);
  if (param) {
    // With placeFlag a zero screen side has already been replaced by the frame's extent, and that
    // value is reported.
    param->screenWidth = SHORT(s->width);
    param->screenHeight = SHORT(s->height);
    param->colorResolution = SHORT(s->colorResolution);
    param->globalSort = SHORT(s->sort);
    param->globalBits = SHORT(s->bits);
    param->globalColors = SHORT(s->colors);
    param->backgroundIndex = SHORT(s->backgroundIndex);
    param->backgroundColor = s->backgroundColor;
    param->aspect = BYTE(s->aspect);
    // When the walk resumed past frame 0 this value comes from the kept place, since ReadFirst did
    // not run.
    param->application = SHORT(application);
    param->left = SHORT(f.left);
    param->top = SHORT(f.top);
    param->width = SHORT(f.width);
    param->height = SHORT(f.height);
    param->interlace = SHORT(f.interlace);
    param->localSort = SHORT(f.sort);
    param->localBits = SHORT(f.bits);
    param->localColors = SHORT(f.colors);
    param->delay = SHORT(c.delay);
    param->userInput = SHORT(c.userInput);
    param->disposal = SHORT(c.disposal);
    param->transparentIndex = SHORT(c.transparentIndex);
    param->transparentColor = c.transparentColor;
    param->bitCount = WORD(result);
  }
  *header = picture.header;
  *bits = picture.bits;
  return result;
}
PF_BOUNDARY(-1)

PF_EXTERN_C PF_API int GIF_ReadOverlappedImage(HWND window, MemFile* file, int image, int bitCount,
                                               LONG background, GifControlInfo* control,
                                               BITMAPINFOHEADER** header, BYTE** bits) try {
  (void)window;
  if (header) *header = nullptr;
  if (bits) *bits = nullptr;
  // Unusable outputs or depths are tested before the file, so they give 0 even when the file is
  // null.
  if (header == nullptr || bits == nullptr || (bitCount != 24 && bitCount != 32)) return 0;
  if (file == nullptr) return -1;
  FileReader reader(file);
  const int count = ImageCount(&reader);
  if (count < 1) return count;
  // An image outside the range means the last frame: with five frames both -1 and 9 give 4.
  // ImageCount has put the reader back, so the loop starts at the header again.
  const int last = image >= 0 && image < count ? image : count - 1;
  auto s = std::make_unique<GifScreenInfo>();
  DibImage screen{};
  GifControlInfo c{};
  int largest = 0, r = 1;
  // Each frame is decoded and painted over the ones before it, with transparent entries marked by
  // the alpha argument 1.
  for (int i = 0; i <= last && r == 1; ++i) {
    GifFrameInfo f{};
    DibImage picture{};
    r = i == 0 ? ReadFirst(nullptr, &reader, 0, 1, -1, s.get(), nullptr, &c, &f, &picture)
               : ReadNext(nullptr, &reader, 0, 1, -1, s.get(), &c, &f, &picture);
    if (r != 1) break;
    largest = std::max(largest, FrameBits(*s, f));
    // The screen can be made only after the first frame, because a zero side takes its size from
    // it. The caller's background is stored first, as GIF_CreateDIB prefers a colour over the
    // index.
    if (i == 0) {
      FitScreen(s.get(), f);
      if (background != -1) s->backgroundColor = background;
      r = GIF_CreateDIB(s.get(), bitCount, DIB_GetColorTable(picture.header, nullptr, nullptr),
                        &screen.header, &screen.bits);
    }
    if (r == 1) r = GIF_BitBlt(&f, picture.header, picture.bits, screen.header, screen.bits);
    // A failed creation or blit must not look like "no frame"; -1 also ends the loop after this
    // frame is freed.
    if (r == 0) r = -1;
    GIF_FreeImage(&picture);
  }
  if (r != 1) {
    GIF_FreeImage(&screen);
    return r == 2 ? 0 : r;
  }
  // These are the control fields of the last frame painted.
  if (control) *control = c;
  *header = screen.header;
  *bits = screen.bits;
  return largest;
}
PF_BOUNDARY(-1)

PF_EXTERN_C PF_API int GIF_WriteDIB(HWND window, MemFile* file, const DibResolution* resolution,
                                    const GifFileParam* param, const BITMAPINFOHEADER* header,
                                    const BYTE* bits) try {
  (void)resolution;
  const pixview::InfoHeader normal(header);
  // From here on header is the pointer held by normal, so normal has to live until the writing is
  // done.
  header = normal.get();
  if (header == nullptr || bits == nullptr || header->biBitCount > 8) return 0;
  DWORD start;
  if (file == nullptr || kqGetFilePosMem(file, &start) != 1) return -1;
  GifFileParam p{};
  if (param) {
    p = *param;
  } else {
    p.backgroundIndex = -1;
    p.backgroundColor = -1;
    p.transparentIndex = -1;
    p.transparentColor = -1;
  }
  auto s = std::make_unique<GifScreenInfo>();
  s->width = p.screenWidth;
  s->height = p.screenHeight;
  s->backgroundIndex = p.backgroundIndex;
  s->backgroundColor = p.backgroundColor;
  s->aspect = p.aspect;
  const int written = BitsToWrite(p.bitCount, header);
  s->bits = s->colorResolution = written;
  s->colors = GIF_GetColorTable(written, header, -1, -1, s->table);
  // The file gets one global table and no local one, so a sort flag meant for either applies to
  // it.
  s->sort = p.globalSort || p.localSort;
  GifControlInfo c{p.transparentIndex, p.transparentColor, p.delay, p.userInput, p.disposal};
  GifFrameInfo f{p.left, p.top, p.width, p.height, p.interlace, 0, 0, 0};
  DibImage image{const_cast<BITMAPINFOHEADER*>(header), const_cast<BYTE*>(bits)};
  int r = GIF_Write87a(window, file, s.get(), &c, &f, &image);
  // A failed write puts the position back to where the file began.
  if (r < 1) kqSetFilePosMem(file, start);
  return r;
}
PF_BOUNDARY(-1)

PF_EXTERN_C PF_API int GIF_WriteDIBEx(HWND window, MemFile* file, int operation,
                                      const GifFileParam* param, const GifFrameParam* frame,
                                      GifScreenInfo* state, const BITMAPINFOHEADER* header,
                                      const BYTE* bits) try {
  DWORD start;
  if (file == nullptr || kqGetFilePosMem(file, &start) != 1) return -1;
  const pixview::InfoHeader normal(header);
  header = normal.get();
  int r = 0;
  switch (operation) {
    case 0:
      if (state && header && bits && header->biBitCount <= 8) {
        // Clearing first means that a failed start leaves zeros rather than the state of an
        // earlier file.
        std::memset(state, 0, sizeof *state);
        const GifFileParam p = param ? *param : DefaultFile();
        r = StartFile(window, file, p, &FrameOf(p), state, header, bits);
      }
      break;
    case 1:
      // The state must come from a successful operation 0, as its global table decides whether
      // this frame needs its own.
      if (state && header && bits && header->biBitCount <= 8)
        r = AddFrame(window, file, frame, state, header, bits);
      break;
    case 2:
      r = GIF_Write89aTerminator(window, file);
      break;
    default:
      return 0;
  }
  // Each step restores only its own start, so after a refused frame the position is again at the
  // end of the last good step.
  if (r < 1) kqSetFilePosMem(file, start);
  return r;
}
PF_BOUNDARY(-1)

PF_EXTERN_C PF_API int GIF_WriteDIBMulti(HWND window, MemFile* file, const GifFileParam* param,
                                         int count, const GifFrameParam* const* frames,
                                         const BITMAPINFOHEADER* const* headers,
                                         const BYTE* const* bits) try {
  if (headers == nullptr || bits == nullptr || count < 1) return 0;
  DWORD start;
  if (file == nullptr || kqGetFilePosMem(file, &start) != 1) return -1;
  GifFileParam p = DefaultFile();
  // The delay of 50, half a second, holds only without param; a given param replaces all the
  // defaults, this one included.
  p.delay = 50;
  if (param) p = *param;
  // Every frame starts out with the settings inside p, so p must not move or go away while the
  // vector is used.
  std::vector<const GifFrameParam*> settings(size_t(count), &FrameOf(p));
  // The normalised headers are kept for the whole call because own points to them.
  std::vector<std::unique_ptr<pixview::InfoHeader>> normal(static_cast<size_t>(count));
  std::vector<const BITMAPINFOHEADER*> own(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    normal[size_t(i)] = std::make_unique<pixview::InfoHeader>(headers[i]);
    own[size_t(i)] = normal[size_t(i)]->get();
  }
  headers = own.data();
  // All frames are checked before the first byte is written, so one bad picture at the end refuses
  // the whole file instead of leaving half an animation.
  for (int i = 0; i < count; ++i) {
    if (frames && frames[i]) settings[size_t(i)] = frames[i];
    const BITMAPINFOHEADER* h = headers[i];
    if (h == nullptr || bits[i] == nullptr || h->biBitCount > 8 ||
        !Fits(h, bits[i], BitsToWrite(settings[size_t(i)]->bitCount, h)))
      return 0;
  }
  auto state = std::make_unique<GifScreenInfo>();
  // The first frame's settings may come from frames[0], while the screen and global fields come
  // from p.
  int r = StartFile(window, file, p, settings[0], state.get(), headers[0], bits[0]);
  for (int i = 1; i < count && r == 1; ++i)
    r = AddFrame(window, file, settings[size_t(i)], state.get(), headers[i], bits[i]);
  if (r == 1) r = GIF_Write89aTerminator(window, file);
  // Unlike the stepwise writer, a failure at any frame goes back to the start of the whole file.
  if (r < 1) kqSetFilePosMem(file, start);
  return r;
}
PF_BOUNDARY(-1)
