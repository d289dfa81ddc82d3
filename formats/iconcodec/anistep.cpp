// Animated icon and cursor files: the step count, the images of a step's frame and reading
// one image of a step. Every reader puts the position back.
#include "ani_walk.h"

using namespace iconcodec;

namespace {

// Runs a step walk from the position and puts the position back.
template <class Frame>
int FileStepWalk(MemFile* memory, int step, Frame&& frame, bool countAtEnd = false) {
  DWORD start;
  if (memory == nullptr) return -1;
  FileReader file(memory);
  if (!file.GetPos(&start)) return -1;
  StepTable table(step);
  // The end of the chunks is reached only when no frame ended the walk: that means 0 for the image
  // readers, and for the counting caller the count the table kept.
  int r = StepWalk(&file, &table, frame,
                   [&](const StepTable& t) { return countAtEnd ? t.StepImages() : 0; });
  // Done for failed walks too, before the result is returned.
  file.SetPos(start);
  return r;
}

}  // namespace

PF_EXTERN_C PF_API int ANI_GetStepCount(MemFile* memory) try {
  DWORD start;
  if (memory == nullptr) return -1;
  FileReader reader(memory);
  FileReader* file = &reader;
  if (!file->GetPos(&start)) return -1;
  // The first "anih" decides the result and ends the walk, so the frames are not visited. A header
  // without the icon flag, without frames or with too many steps gives 0.
  int r = WalkAcon(file, [&](DWORD list, const riff::RiffChunkHeader& c, int64_t) -> int {
    if (list != 0 || c.id != kAnih) return kGoOn;
    AniHeader h;
    int got = ReadAniHeader(file, c, &h);
    if (got != 1) return got;
    const DWORD steps = AniStepCount(h);
    return (h.flags & ANIFLAG_ICON) && h.frames != 0 && steps <= kMaxAniCount ? int(steps) : 0;
  });
  file->SetPos(start);
  return r == kEnd ? 0 : r;
}
PF_BOUNDARY(-1)

PF_EXTERN_C PF_API int ANI_GetStepImageCount(MemFile* file, int step) try {
  return FileStepWalk(
      file, step,
      [](FileReader* f, StepTable& t, DWORD i) {
        // Runs for each icon chunk met after the header, whichever frame the step shows, so a
        // frame with a bad directory ends the walk with its own result. SetCount ignores the
        // frames other than the asked one.
        int count = IconCount(f);
        if (count < 1) return count;
        t.SetCount(i, count);
        return kGoOn;
      },
      true);
}
PF_BOUNDARY(-1)

PF_EXTERN_C PF_API int ANI_ReadDIB(HWND window, MemFile* file, int step, int image, int colorFlags,
                                   DibResolution* resolution, IconFileParam* param,
                                   BITMAPINFOHEADER** colorHeader, BYTE** colorBits,
                                   BYTE** maskBits) try {
  // Cleared ahead of the check below, so the outputs that were given are null on an early return.
  if (colorHeader) *colorHeader = nullptr;
  if (colorBits) *colorBits = nullptr;
  if (maskBits) *maskBits = nullptr;
  if (!colorHeader || !colorBits || !maskBits) return -1;
  Progress progress;
  if (!progress.Begin(window, PROGRESS_OP_READ)) return -1;
  int r = FileStepWalk(file, step, [&](FileReader* f, StepTable& t, DWORD i) {
    // With a sequence of 0, 1, 2, 1, step 3 shows frame 1, the second icon chunk. A step past the
    // last one was clamped to the last by the table.
    if (t.Frame() != i) return kGoOn;
    DWORD at;
    if (!f->GetPos(&at)) return -1;
    IconImage icon{};
    // The frame's start is passed along because the image offsets in its directory count from
    // there.
    int got = ReadIconRaw(f, at, image, param, &icon);
    if (got <= 0) return got;
    got = DecodeImage(icon, colorFlags, 0, resolution, colorHeader, colorBits, nullptr, maskBits);
    // The raw image is only an intermediate here and is freed whether or not the decoding
    // succeeded.
    kqFree(icon.header);
    return got;
  });
  progress.End();
  return r;
}
PF_BOUNDARY(-1)

PF_EXTERN_C PF_API int ANI_ReadICO(HWND window, MemFile* file, int step, int image,
                                   IconImage* icon) try {
  if (icon == nullptr) return -1;
  *icon = IconImage{};
  Progress progress;
  if (!progress.Begin(window, PROGRESS_OP_READ)) return -1;
  int r = FileStepWalk(file, step, [&](FileReader* f, StepTable& t, DWORD i) {
    if (t.Frame() != i) return kGoOn;
    DWORD at;
    if (!f->GetPos(&at)) return -1;
    // On success the raw image stays with the caller, who frees its header block; on failure the
    // record is emptied again.
    int got = ReadIconRaw(f, at, image, nullptr, icon);
    if (got <= 0) *icon = IconImage{};
    return got;
  });
  progress.End();
  return r;
}
PF_BOUNDARY(-1)
