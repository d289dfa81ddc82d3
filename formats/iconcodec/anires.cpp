// Animated icons and cursors stored as resources (types 21 and 22): the step readers over the
// resource's bytes, which are never read past.
#include <algorithm>

#include "ani_walk.h"

using namespace iconcodec;

namespace {

// The animated resource r of the type as a read-only memory file, for the life of the object.
class AniResource {
 public:
  // 1, 0 when there is none or it is not an "ACON" form, -1 when it cannot be loaded.
  int Open(HMODULE module, int type, int index) {
    int r = ResourceByIndex(module, type == 22 ? 22 : 21, index, &data_, &size_);
    if (r != 1) return r;
    if (size_ < 12 || std::memcmp(data_, "RIFF", 4) != 0 || std::memcmp(data_ + 8, "ACON", 4) != 0)
      return 0;
    bytes_ = const_cast<BYTE*>(data_);
    file_ = kqAllocFileMem(MEMFILE_BUFFER, &bytes_, size_);
    return file_ ? 1 : -1;
  }
  ~AniResource() { kqFreeFileMem(file_); }
  MemFile* file() const { return file_; }

 private:
  const BYTE* data_ = nullptr;
  BYTE* bytes_ = nullptr;
  DWORD size_ = 0;
  MemFile* file_ = nullptr;
};

// Image m (clamped to the frame's count) of the frame at the position, copied into a checked
// record: the entry's byte size, 0 or -1. The directory entry and the image's start must lie
// within the bytes left; the copy takes what is there.
int ReadFrameImage(FileReader* f, int m, IconFileParam* param, IconImage* icon) {
  DWORD at;
  if (!f->GetPos(&at)) return -1;
  const int64_t left = int64_t(f->Size()) - at;
  BYTE head[6];
  int r = ReadBytes(f, head, 6);
  if (r != 1) return r;
  const int count = PfReadLE16(head + 4);
  if (PfReadLE16(head) != 0 || (PfReadLE16(head + 2) != 1 && PfReadLE16(head + 2) != 2) ||
      count == 0)
    return 0;
  m = std::clamp(m, 0, count - 1);
  if (6 + 16 * (int64_t(m) + 1) > left) return 0;
  BYTE e[16];
  if (SeekTo(f, at, 6 + 16 * uint64_t(m)) < 0) return -1;
  if ((r = ReadBytes(f, e, 16)) != 1) return r;
  FillParam(param, PfReadLE16(head + 2), PfReadLE16(e + 4), PfReadLE16(e + 6));
  const DWORD size = PfReadLE32(e + 8), offset = PfReadLE32(e + 12);
  if (offset >= left || size < 1 || size > ICON_MAXIMAGEBYTES) return 0;
  const DWORD copied = DWORD(std::min<int64_t>(size, left - offset));
  Block block;
  if (!block.Alloc(size)) return -1;
  if (SeekTo(f, at, offset) < 0) return -1;
  if ((r = ReadBytes(f, block.get(), copied)) != 1) return r;
  if (!SetCheckedImage(block.get(), copied, icon)) return 0;
  block.release();
  return int(size);
}

// Reads image m of the step's frame of the resource into a record: its size, 0 or -1.
int ReadStepImage(HMODULE module, int type, int index, int step, int m, IconFileParam* param,
                  IconImage* icon) {
  AniResource res;
  int r = res.Open(module, type, index);
  if (r != 1) return r;
  StepTable table(step);
  FileReader file(res.file());
  return StepWalk(
      &file, &table,
      [&](FileReader* f, StepTable& t, DWORD i) {
        return t.Frame() == i ? ReadFrameImage(f, m, param, icon) : kGoOn;
      },
      [](const StepTable&) { return 0; });
}

}  // namespace

PF_EXTERN_C PF_API int ANI_GetResStepCount(HMODULE module, int type, int index) try {
  AniResource res;
  int r = res.Open(module, type, index);
  return r == 1 ? ANI_GetStepCount(res.file()) : r;
}
PF_BOUNDARY(-1)

PF_EXTERN_C PF_API int ANI_GetResStepImageCount(HMODULE module, int type, int index, int step) try {
  AniResource res;
  int r = res.Open(module, type, index);
  return r == 1 ? ANI_GetStepImageCount(res.file(), step) : r;
}
PF_BOUNDARY(-1)

PF_EXTERN_C PF_API int ANI_ReadResICO(HWND window, HMODULE module, int type, int index, int step,
                                      int image, IconFileParam* param, IconImage* icon) try {
  if (icon == nullptr) return 0;
  *icon = IconImage{};
  Progress progress;
  if (!progress.Begin(window, PROGRESS_OP_READ)) return -1;
  int r = ReadStepImage(module, type, index, step, image, param, icon);
  if (r <= 0) *icon = IconImage{};
  progress.End();
  return r;
}
PF_BOUNDARY(-1)

PF_EXTERN_C PF_API int ANI_ReadResDIB(HWND window, HMODULE module, int type, int index, int step,
                                      int image, int colorFlags, DibResolution* resolution,
                                      IconFileParam* param, BITMAPINFOHEADER** colorHeader,
                                      BYTE** colorBits, BYTE** maskBits) try {
  if (colorHeader) *colorHeader = nullptr;
  if (colorBits) *colorBits = nullptr;
  if (maskBits) *maskBits = nullptr;
  if (!colorHeader || !colorBits || !maskBits) return 0;
  Progress progress;
  if (!progress.Begin(window, PROGRESS_OP_READ)) return -1;
  IconImage icon{};
  int r = ReadStepImage(module, type, index, step, image, param, &icon);
  if (r > 0) {
    r = DecodeImage(icon, colorFlags, 0, resolution, colorHeader, colorBits, nullptr, maskBits);
    kqFree(icon.header);
  }
  progress.End();
  return r;
}
PF_BOUNDARY(-1)
