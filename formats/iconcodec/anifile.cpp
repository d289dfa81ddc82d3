// Animated icon and cursor files as a whole: taking a file apart and writing one from frames
// of icon images.
#include <vector>

#include "ani_walk.h"

using namespace iconcodec;

namespace {

// What ANI_Read gathers, freed unless handed out.
struct Gathered {
  AniInfo info{};
  DWORD frameCount = 0;
  AniFrame* frames = nullptr;
  // ANI_Read empties info and frames once the caller has them, so this frees only what was not
  // handed over. frameCount stays set then, and the test of frames keeps the loop off the null
  // array.
  ~Gathered() {
    kqFree(info.title);
    kqFree(info.author);
    kqFree(info.rates);
    kqFree(info.sequence);
    for (DWORD i = 0; frames && i < frameCount; ++i) kqFree(frames[i].data);
    kqFree(frames);
  }
};

// A block of the chunk's size (plus a zero the text readers may rely on) filled with at most
// `size` bytes of its data: 1, 0 or -1.
int ReadChunkBlock(FileReader* file, const riff::RiffChunkHeader& c, DWORD size, int extra,
                   void* out) {
  Block block;
  if (!block.Alloc(int64_t(size) + extra)) return -1;
  int r = riff::ReadChunkDataPart(file, &c, block.get(), size);
  if (r == 1) {
    // A repeated chunk replaces the block of the earlier one. The old block is freed only after a
    // full read, so a failed read leaves the output as it was.
    kqFree(*static_cast<void**>(out));
    *static_cast<BYTE**>(out) = block.release();
  }
  return r;
}

// Bytes from the position to the end of the file.
int64_t BytesLeft(FileReader* file) {
  DWORD at, size = file->Size();
  // A failed query counts as nothing left, which makes the callers refuse any chunk with data.
  if (!file->GetPos(&at) || size == 0xFFFFFFFF) return 0;
  return int64_t(size) - at;
}

// 6 + the sizes of the frame's images with their entries, or 0 when an image is missing or
// not writable.
int64_t FrameBytes(const AniWriteFrame& f) {
  if (f.count == 0 || f.images == nullptr) return 0;
  int64_t total = 6;
  for (DWORD i = 0; i < f.count; ++i) {
    const BITMAPINFOHEADER* h = f.images[i].header;
    if (h == nullptr) return 0;
    // An icon image's header height covers the color rows and the mask rows together: 64 stands
    // for an image 32 rows high.
    const int height = h->biHeight / 2;
    if (h->biWidth < 16 || h->biWidth > 255 || height < 16 || height > 255 ||
        !ValidBitCount(h->biBitCount))
      return 0;
    // Each image costs a 16-byte directory entry besides its own bytes; the 6 at the start is the
    // directory header.
    total += 16 + ImageBytes(h, height);
  }
  return total;
}

int WriteHeader(MemFile* file, DWORD id, DWORD size) {
  riff::RiffChunkHeader c{id, size};
  return riff::WriteChunkHeader(file, &c);
}

int WriteData(MemFile* file, DWORD id, DWORD size, const void* data) {
  riff::RiffChunkHeader c{id, size};
  return riff::WriteChunk(file, &c, data);
}

}  // namespace

PF_EXTERN_C PF_API int ANI_Read(HWND window, MemFile* memory, AniInfo* info,
                                AniFrame** frames) try {
  if (memory == nullptr || info == nullptr || frames == nullptr) return 0;
  *info = AniInfo{};
  *frames = nullptr;
  FileReader reader(memory);
  FileReader* file = &reader;
  DWORD start;
  if (!file->GetPos(&start)) return -1;
  Progress progress;
  if (!progress.Begin(window, PROGRESS_OP_READ)) return -1;
  Gathered g;
  DWORD steps = 0, icons = 0;
  bool header = false;
  // The visitor depends on chunk order: "anih" sets the step count and makes the frame array, and
  // the later chunks are sized or indexed by them. An answer of 0 or -1 ends the walk, and g then
  // frees what was gathered.
  int r = WalkAcon(file, [&](DWORD list, const riff::RiffChunkHeader& c, int64_t left) -> int {
    int got;
    if (list == 0 && c.id == kAnih) {
      if ((got = ReadAniHeader(file, c, &g.info.header)) != 1) return got;
      const AniHeader& h = g.info.header;
      steps = AniStepCount(h);
      if (!(h.flags & ANIFLAG_ICON) || h.frames == 0 || h.frames > kMaxAniCount ||
          steps > kMaxAniCount)
        return 0;
      // A second "anih" starts the frames over, so the blocks of the first array go before the
      // array itself.
      for (DWORD i = 0; g.frames && i < g.frameCount; ++i) kqFree(g.frames[i].data);
      kqFree(g.frames);
      g.frames = nullptr;
      g.frameCount = 0;
      if (!kqAlloc(nullptr, int(h.frames * sizeof(AniFrame)), &g.frames)) return -1;
      g.frameCount = h.frames;
      header = true;
    } else if (list == 0 && (c.id == kRate || c.id == kSeq)) {
      // The block's size comes from the header's steps and not from the chunk, so a rate or
      // sequence chunk ahead of "anih" is refused.
      if (!header || steps == 0) return 0;
      const bool rate = c.id == kRate;
      got = ReadChunkBlock(file, c, steps * 4, 0, rate ? &g.info.rates : &g.info.sequence);
      if (got != 1) return got;
      (rate ? g.info.rateCount : g.info.sequenceCount) = steps;
    } else if (list == kFram && c.id == kIcon) {
      // The index advances for skipped chunks too. Icon chunks ahead of the header or beyond its
      // frame count are passed over without an error.
      const DWORD i = icons++;
      if (!header || i >= g.frameCount) return kGoOn;
      // Checked before the block is made, so that a false size in the file cannot cause a huge
      // allocation.
      if (c.size > BytesLeft(file)) return 0;
      if ((got = ReadChunkBlock(file, c, c.size, 0, &g.frames[i].data)) != 1) return got;
      g.frames[i].size = c.size;
    } else if (list == kInfo && (c.id == kInam || c.id == kIart)) {
      // (A size beyond the file's own bytes cannot be read: refused before its block is made.)
      if (c.size > left || c.size > BytesLeft(file)) return 0;
      got = ReadChunkBlock(file, c, c.size, 1, c.id == kInam ? &g.info.title : &g.info.author);
      if (got != 1) return got;
    }
    return kGoOn;
  });
  file->SetPos(start);
  // A walk that reached the end answers with the number of icon chunks met; with none the result
  // is 0 and nothing is handed out.
  if (r == kEnd) r = int(icons);
  if (r > 0) {
    *info = g.info;
    *frames = g.frames;
    // The blocks now belong to the caller; without this reset the destructor of g would free them
    // as well.
    g.info = AniInfo{};
    g.frames = nullptr;
  }
  progress.End();
  return r;
}
PF_BOUNDARY(-1)

PF_EXTERN_C PF_API int ANI_Write(HWND window, MemFile* file, const AniWriteInfo* info, int count,
                                 const AniWriteFrame* frames) try {
  if (file == nullptr) return 0;
  if (count < 0 || (count > 0 && frames == nullptr)) return 0;
  for (int k = 0; k < count; ++k)
    if (frames[k].count == 0 || frames[k].images == nullptr) return 0;
  DWORD start;
  if (!kqGetFilePosMem(file, &start)) return -1;
  Progress progress;
  if (!progress.Begin(window, PROGRESS_OP_WRITE)) return -1;
  std::vector<int64_t> sizes(count);
  // The list's size counts its 4-byte type and, for each frame, an 8-byte chunk header and the
  // padded data.
  int64_t listSize = count > 0 ? 4 : 0;
  for (int k = 0; k < count; ++k) {
    sizes[k] = FrameBytes(frames[k]);
    if (sizes[k] > 0) listSize += 8 + Padded(DWORD(sizes[k]));
  }
  // 48 is the "ACON" type (4) and the "anih" chunk (8 + 36); the further 8 is the header of the
  // frame list. A listSize of 1012 gives 1068. The RIFF header's own 8 bytes are not counted.
  int64_t form = listSize + 48 + (count > 0 ? 8 : 0);
  const auto textLength = [](const char* s) -> DWORD {
    // The length includes the closing zero, and 0 means that no chunk is written for a null or
    // empty text.
    return s && *s ? DWORD(std::strlen(s) + 1) : 0;
  };
  const DWORD titleLength = info ? textLength(info->title) : 0;
  const DWORD authorLength = info ? textLength(info->author) : 0;
  int64_t infoSize =
      (titleLength ? 8 + Padded(titleLength) : 0) + (authorLength ? 8 + Padded(authorLength) : 0);
  if (titleLength || authorLength) {
    // The 4 is the "INFO" type. A title "Cat" alone takes 8 + 4 bytes, so infoSize is 16 and the
    // form grows by 24 with the list header.
    infoSize += 4;
    form += infoSize + 8;
  }
  const DWORD steps = info ? info->steps : 0;
  if (steps) {
    if (info->rates) form += 8 + 4 * int64_t(steps);
    if (info->sequence) form += 8 + 4 * int64_t(steps);
  }
  BYTE head[36];
  // Fields in file order: header size, frames, steps, four zeros, display rate, flags. Without
  // info there is one step for each frame.
  BYTE* p = PutU32(PutU32(PutU32(head, 36), DWORD(count)), info ? steps : DWORD(count));
  p = PutU32(PutU32(PutU32(PutU32(p, 0), 0), 0), 0);
  p = PutU32(p, info && info->displayRate > 0 ? info->displayRate : 10);
  // The sequence flag makes AniStepCount take the steps field; without it the frame count is used.
  PutU32(p, ANIFLAG_ICON | (info && info->sequence ? ANIFLAG_SEQUENCE : 0));

  // The sizes above must match what is written here, as the headers go out first and are not
  // patched later. The lambda lets any failure return early and still reach progress.End().
  auto run = [&]() -> int {
    int r;
    if ((r = WriteHeader(file, riff::FourCC("RIFF"), DWORD(form))) != 1) return r;
    if ((r = riff::WriteFourCC(file, kAcon)) != 1) return r;
    if (titleLength || authorLength) {
      if ((r = WriteHeader(file, kList, DWORD(infoSize))) != 1) return r;
      if ((r = riff::WriteFourCC(file, kInfo)) != 1) return r;
      if (titleLength && (r = WriteData(file, kInam, titleLength, info->title)) != 1) return r;
      if (authorLength && (r = WriteData(file, kIart, authorLength, info->author)) != 1) return r;
    }
    // "anih" goes ahead of the rates, the sequence and the frames because ANI_Read needs it first.
    if ((r = WriteData(file, kAnih, 36, head)) != 1) return r;
    if (steps && info->rates && (r = WriteData(file, kRate, 4 * steps, info->rates)) != 1) return r;
    if (steps && info->sequence && (r = WriteData(file, kSeq, 4 * steps, info->sequence)) != 1)
      return r;
    if (count == 0) return 1;
    if ((r = WriteHeader(file, kList, DWORD(listSize))) != 1) return r;
    if ((r = riff::WriteFourCC(file, kFram)) != 1) return r;
    for (int k = 0; k < count; ++k) {
      // The declared size is already even, so the padding counts as chunk data: a frame of 1001
      // bytes is declared as 1002.
      const DWORD declared = DWORD(Padded(DWORD(sizes[k])));
      if ((r = WriteHeader(file, kIcon, declared)) != 1) return r;
      DWORD before, after;
      if (!kqGetFilePosMem(file, &before)) return -1;
      const IconSet set{frames[k].count, frames[k].images};
      r = ICO_WriteResource(nullptr, file, int(frames[k].count), frames[k].hotSpots, &set);
      if (r != 1) return r;
      if (!kqGetFilePosMem(file, &after)) return -1;
      static const BYTE zeros[2] = {};
      // Fills up to the declared size, so that the next chunk header starts where a reader will
      // look for it. The comparison comes first because the unsigned difference would wrap if more
      // had been written.
      if (after - before < declared &&
          (r = WriteBytes(file, zeros, declared - (after - before))) != 1)
        return r;
    }
    return 1;
  };
  int r = run();
  progress.End();
  return r;
}
PF_BOUNDARY(-1)
