// The hidden-data container of JPEG files. The frame (magic, u32 length, HipBuffer, CRC-32 of
// the HipBuffer), bytes least significant bit first, lies in the magnitude LSBs of the AC
// coefficients with |c| >= 2, taken component by component, block row by block row, block by
// block, zig-zag positions 1-63. Writing keeps that set (2 and 3 stay at least 2), so the
// reader finds the same carriers. libjpeg reports errors through error_exit, which jumps back
// to the setjmp of the C-style frame that drives it (no object with a destructor lives there).
#include "jpegstego.h"

#include <zlib.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

// The platform declares INT32 already; libjpeg-turbo's own API does not use it.
#define XMD_H
#include <jpeglib.h>
#include <jerror.h>
#include <jpegint.h>

#include "jpegcodec.h"
#include "pixcore.h"
#include "pixhide.h"
#include "platform/byteorder.h"
#include "uikit.h"

namespace jpegstego {

namespace {

constexpr BYTE kMagic[4] = {'P', 'X', 'H', 'F'};
constexpr size_t kFrameFields = 12;  // magic, length, CRC-32
constexpr long kMaxLibraryMemory = 512L << 20;
// Bytes given to the reader at a time until the magic is settled.
constexpr size_t kStep = 16 * 1024;

// Natural-order index of zig-zag position k.
constexpr int kZigZag[64] = {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,
                             12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,
                             35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
                             58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

struct ErrorManager {
  jpeg_error_mgr pub;
  jmp_buf jump;
};

void ErrorExit(j_common_ptr cinfo) {
  longjmp(reinterpret_cast<ErrorManager*>(cinfo->err)->jump, 1);
}
void Quiet(j_common_ptr) {}

void InitErrors(ErrorManager* err) {
  jpeg_std_error(&err->pub);
  err->pub.error_exit = ErrorExit;
  err->pub.output_message = Quiet;
}

// The carriers of the frame in order; `rows` limits the block rows of each component that
// may be visited (the ones decoded so far).
class Carriers {
 public:
  Carriers(j_common_ptr cinfo, jpeg_component_info* comps, int count, jvirt_barray_ptr* arrays)
      : cinfo_(cinfo), comps_(comps), count_(count), arrays_(arrays) {}

  // Calls f(JCOEF&) for each carrier until f answers false; false when stopped early.
  template <typename F>
  bool Visit(const int* rows, F f) const {
    for (int ci = 0; ci < count_; ++ci) {
      const jpeg_component_info& comp = comps_[ci];
      for (JDIMENSION r = 0; r < static_cast<JDIMENSION>(rows[ci]); ++r) {
        JBLOCKARRAY row = (*cinfo_->mem->access_virt_barray)(cinfo_, arrays_[ci], r, 1, TRUE);
        for (JDIMENSION b = 0; b < comp.width_in_blocks; ++b)
          for (int k = 1; k < 64; ++k) {
            JCOEF& c = row[0][b][kZigZag[k]];
            if ((c >= 2 || c <= -2) && !f(c)) return false;
          }
      }
    }
    return true;
  }

  void AllRows(int* rows) const {
    for (int ci = 0; ci < count_; ++ci) rows[ci] = static_cast<int>(comps_[ci].height_in_blocks);
  }

  // The number of carriers in the whole picture.
  uint64_t Count() const {
    int rows[MAX_COMPONENTS];
    AllRows(rows);
    uint64_t count = 0;
    Visit(rows, [&](JCOEF&) { return ++count, true; });
    return count;
  }

 private:
  j_common_ptr cinfo_;
  jpeg_component_info* comps_;
  int count_;
  jvirt_barray_ptr* arrays_;
};

// Reads `n` frame bytes from the carriers after the first `skip` bytes; false when they run out.
bool ReadFrameBytes(const Carriers& carriers, const int* rows, size_t skip, BYTE* out, size_t n) {
  memset(out, 0, n);
  const size_t first = skip * 8, end = (skip + n) * 8;
  size_t bit = 0;
  carriers.Visit(rows, [&](JCOEF& c) {
    if (bit >= first) {
      const size_t at = bit - first;
      out[at / 8] |= static_cast<BYTE>(((c < 0 ? -c : c) & 1) << (at % 8));
    }
    return ++bit < end;
  });
  return bit >= end;
}

// The whole file is in memory; `limit` is how much of it the library may see so far.
struct SuspendingSource {
  jpeg_source_mgr pub;
  const BYTE* data;
  size_t size, limit;
};

const JOCTET kEndMarker[2] = {0xFF, JPEG_EOI};

void Nothing(j_decompress_ptr) {}

boolean Fill(j_decompress_ptr cinfo) {
  auto* s = reinterpret_cast<SuspendingSource*>(cinfo->src);
  if (s->limit < s->size) return FALSE;  // suspend: the caller gives more
  WARNMS(cinfo, JWRN_JPEG_EOF);
  s->pub.next_input_byte = kEndMarker;
  s->pub.bytes_in_buffer = 2;
  return TRUE;
}

void Skip(j_decompress_ptr cinfo, long count) {
  auto* s = reinterpret_cast<SuspendingSource*>(cinfo->src);
  if (count <= 0) return;
  if (s->pub.next_input_byte < s->data || s->pub.next_input_byte > s->data + s->size) {
    s->pub.bytes_in_buffer = 0;  // past the end already
    return;
  }
  const size_t at = static_cast<size_t>(s->pub.next_input_byte - s->data);
  const size_t to = at + static_cast<size_t>(count) < s->size ? at + count : s->size;
  if (to > s->limit) s->limit = to;
  s->pub.next_input_byte = s->data + to;
  s->pub.bytes_in_buffer = s->limit - to;
}

// Shows `more` further bytes to the library; false when everything is shown already.
bool Extend(SuspendingSource* s, size_t more) {
  if (s->limit >= s->size) return false;
  s->limit = s->size - s->limit > more ? s->limit + more : s->size;
  if (s->pub.next_input_byte >= s->data && s->pub.next_input_byte <= s->data + s->size)
    s->pub.bytes_in_buffer = s->limit - static_cast<size_t>(s->pub.next_input_byte - s->data);
  return true;
}

struct ReadState {
  jpeg_decompress_struct cinfo;
  ErrorManager err;
  SuspendingSource src;
  std::vector<BYTE> stream;
};

// Finds the frame: 1 with the HipBuffer in s->stream, 0 without a frame.
int FindFrame(ReadState* s) {
  jpeg_decompress_struct* d = &s->cinfo;
  if (setjmp(s->err.jump)) {
    jpeg_destroy_decompress(d);
    return 0;
  }
  jpeg_create_decompress(d);
  d->mem->max_memory_to_use = kMaxLibraryMemory;
  s->src.pub.init_source = Nothing;
  s->src.pub.fill_input_buffer = Fill;
  s->src.pub.skip_input_data = Skip;
  s->src.pub.resync_to_restart = jpeg_resync_to_restart;
  s->src.pub.term_source = Nothing;
  s->src.pub.next_input_byte = s->src.data;
  s->src.pub.bytes_in_buffer = s->src.limit;
  d->src = &s->src.pub;
  int header;
  while ((header = jpeg_read_header(d, TRUE)) == JPEG_SUSPENDED)
    if (!Extend(&s->src, kStep)) break;
  int result = 0;
  if (header == JPEG_HEADER_OK && !d->progressive_mode) {
    // Entropy-decode only as far as needed to settle the magic.
    jvirt_barray_ptr* arrays;
    bool settled = false;
    int rows[MAX_COMPONENTS] = {};
    while ((arrays = jpeg_read_coefficients(d)) == nullptr) {
      if (!settled && d->coef != nullptr && d->coef->coef_arrays != nullptr) {
        const Carriers carriers(reinterpret_cast<j_common_ptr>(d), d->comp_info, d->num_components,
                                d->coef->coef_arrays);
        if (d->input_scan_number > 1) {
          rows[0] = static_cast<int>(d->comp_info[0].height_in_blocks);
        } else {
          const long decoded = static_cast<long>(d->input_iMCU_row) * d->comp_info[0].v_samp_factor;
          rows[0] = static_cast<int>(decoded < d->comp_info[0].height_in_blocks
                                         ? decoded
                                         : d->comp_info[0].height_in_blocks);
        }
        BYTE head[4];
        if (ReadFrameBytes(carriers, rows, 0, head, 4)) {
          if (memcmp(head, kMagic, 4) != 0) break;
          settled = true;
        }
      }
      if (!Extend(&s->src, settled ? s->src.size : kStep)) break;
    }
    if (arrays != nullptr) {
      const Carriers carriers(reinterpret_cast<j_common_ptr>(d), d->comp_info, d->num_components,
                              arrays);
      carriers.AllRows(rows);
      BYTE head[8];
      if (ReadFrameBytes(carriers, rows, 0, head, 8) && memcmp(head, kMagic, 4) == 0) {
        const uint64_t count = carriers.Count();
        const uint32_t length = PfReadLE32(head + 4);
        if (length != 0 && length + kFrameFields <= count / 8) {
          s->stream.resize(length + 4);
          if (ReadFrameBytes(carriers, rows, 8, s->stream.data(), length + 4) &&
              crc32(0, s->stream.data(), length) == PfReadLE32(s->stream.data() + length)) {
            s->stream.resize(length);
            result = 1;
          }
        }
      }
    }
  }
  jpeg_destroy_decompress(d);
  return result;
}

}  // namespace

namespace {

// The bytes [start, start + size) of a memory file whose block holds them, else null.
const BYTE* InBlock(const MemFile* file, DWORD start, DWORD size) {
  if (file->kind != MEMFILE_GLOBAL && file->kind != MEMFILE_BUFFER) return nullptr;
  const BYTE* block = file->source != nullptr ? *static_cast<BYTE* const*>(file->source) : nullptr;
  if (block == nullptr || start > file->size || size > file->size - start) return nullptr;
  return block + start;
}

}  // namespace

int RestoreFromFile(MemFile* file, DWORD start, BITMAPINFOHEADER* header, BYTE* bits,
                    const BYTE* known, DWORD knownSize) {
  DWORD end = 0;
  if (kqGetFilePosMem(file, &end) != 1 || end <= start) return -1;
  // The file's bytes again, unless the caller has them all or the memory file holds them in
  // its block; otherwise in a global block, which for a large file is a fresh mapping with huge
  // pages that the read fills without clearing first.
  const DWORD size = end - start;
  std::unique_ptr<BYTE, decltype(&GlobalFree)> data(nullptr, &GlobalFree);
  const BYTE* bytes = known;
  if (bytes == nullptr || knownSize != size) bytes = InBlock(file, start, size);
  if (bytes == nullptr) {
    data.reset(static_cast<BYTE*>(GlobalAlloc(GMEM_FIXED, size)));
    if (!data) return -1;
    DWORD got = 0;
    const bool read = kqSetFilePosMem(file, start) == 1 &&
                      kqReadFileMem(file, data.get(), size, &got, nullptr) == 1;
    kqSetFilePosMem(file, end);
    if (!read) return -1;
    bytes = data.get();
  }
  auto* s = new ReadState{};
  s->src.data = bytes;
  s->src.size = size;
  s->src.limit = size < kStep ? size : kStep;
  InitErrors(&s->err);
  s->cinfo.err = &s->err.pub;
  int result = FindFrame(s);
  if (result == 1)
    result = DIB_SetHipBuffer(nullptr, static_cast<DWORD>(s->stream.size()), s->stream.data(),
                              header, bits);
  delete s;
  return result;
}

struct CountState {
  jpeg_decompress_struct d;
  ErrorManager err;
};

int64_t CarrierBits(const BYTE* data, size_t size) {
  auto* s = new CountState{};
  InitErrors(&s->err);
  s->d.err = &s->err.pub;
  int64_t result = -1;
  if (setjmp(s->err.jump) == 0) {
    jpeg_create_decompress(&s->d);
    s->d.mem->max_memory_to_use = kMaxLibraryMemory;
    jpeg_mem_src(&s->d, data, static_cast<unsigned long>(size));
    if (jpeg_read_header(&s->d, TRUE) == JPEG_HEADER_OK) {
      jvirt_barray_ptr* arrays = jpeg_read_coefficients(&s->d);
      const Carriers carriers(reinterpret_cast<j_common_ptr>(&s->d), s->d.comp_info,
                              s->d.num_components, arrays);
      result = static_cast<int64_t>(carriers.Count());
    }
  }
  jpeg_destroy_decompress(&s->d);
  delete s;
  return result;
}

namespace {

struct WriteState {
  jpeg_decompress_struct d;
  jpeg_compress_struct c;
  ErrorManager err;
  JpegFileParam param;
  std::vector<BYTE> frame;
  unsigned char* out = nullptr;
  unsigned long outSize = 0;
};

// Re-encodes the plain file's coefficients with the frame in them: 1, 0 when the frame does
// not fit, -1 on failure (s->out is then freed).
int Transcode(WriteState* s, const BYTE* plain, size_t size) {
  if (setjmp(s->err.jump)) {
    jpeg_destroy_compress(&s->c);
    jpeg_destroy_decompress(&s->d);
    free(s->out);
    s->out = nullptr;
    return -1;
  }
  jpeg_create_decompress(&s->d);
  jpeg_create_compress(&s->c);
  jpeg_mem_src(&s->d, plain, static_cast<unsigned long>(size));
  jpeg_read_header(&s->d, TRUE);
  jvirt_barray_ptr* arrays = jpeg_read_coefficients(&s->d);
  const Carriers carriers(reinterpret_cast<j_common_ptr>(&s->d), s->d.comp_info,
                          s->d.num_components, arrays);
  int rows[MAX_COMPONENTS];
  carriers.AllRows(rows);
  if (s->frame.size() * 8 > carriers.Count()) {
    jpeg_destroy_compress(&s->c);
    jpeg_destroy_decompress(&s->d);
    return 0;
  }
  size_t bit = 0;
  const size_t bits = s->frame.size() * 8;
  carriers.Visit(rows, [&](JCOEF& c) {
    const int v = (s->frame[bit / 8] >> (bit % 8)) & 1;
    const JCOEF magnitude = static_cast<JCOEF>(((c < 0 ? -c : c) & ~1) | v);
    c = c < 0 ? static_cast<JCOEF>(-magnitude) : magnitude;
    return ++bit < bits;
  });
  jpeg_copy_critical_parameters(&s->d, &s->c);
  s->c.optimize_coding = s->param.optimize != 0;
  s->c.arith_code = s->param.libOptions[2] != 0;
  s->c.restart_interval =
      static_cast<unsigned>(s->param.libOptions[0] > 65535 ? 65535 : s->param.libOptions[0]);
  if (s->d.saw_JFIF_marker) {
    s->c.density_unit = s->d.density_unit;
    s->c.X_density = s->d.X_density;
    s->c.Y_density = s->d.Y_density;
  }
  jpeg_mem_dest(&s->c, &s->out, &s->outSize);
  jpeg_write_coefficients(&s->c, arrays);
  jpeg_finish_compress(&s->c);
  jpeg_destroy_compress(&s->c);
  jpeg_finish_decompress(&s->d);
  jpeg_destroy_decompress(&s->d);
  return 1;
}

void PutLe32(std::vector<BYTE>& v, uint32_t x) {
  for (int i = 0; i < 4; ++i) v.push_back(static_cast<BYTE>(x >> (8 * i)));
}

}  // namespace

}  // namespace jpegstego

using namespace jpegstego;

PF_EXTERN_C PF_API int JPEG_StegoWriteDIB(HWND window, MemFile* file,
                                          const DibResolution* resolution, const FileParam* param,
                                          const BITMAPINFOHEADER* header, const BYTE* bits,
                                          WORD method, DWORD auxLength, DWORD payloadLength,
                                          const BYTE* payload, WORD passwordMode,
                                          DWORD passwordLength, const BYTE* password, WORD cipher,
                                          LPCSTR name) try {
  if (file == nullptr || header == nullptr || bits == nullptr) return -1;
  DWORD hipSize = 0;
  BYTE* hip = nullptr;
  if (kqImgCreateHipBuffer(method, auxLength, payloadLength, payload, passwordMode, passwordLength,
                           password, cipher, name, &hipSize, &hip) != 1)
    return -1;
  auto* s = new WriteState{};
  s->frame.assign(kMagic, kMagic + 4);
  PutLe32(s->frame, hipSize);
  s->frame.insert(s->frame.end(), hip, hip + hipSize);
  PutLe32(s->frame, static_cast<uint32_t>(crc32(0, hip, hipSize)));
  kqFree(hip);

  // The picture encoded as the plain writer does, sequential, with the accurate DCT.
  FileParam plainParam = {};
  if (param != nullptr)
    plainParam = *param;
  else
    plainParam.jpeg.quality = 75;
  plainParam.jpeg.progressive = 0;
  plainParam.jpeg.libOptions[1] = 0;
  s->param = plainParam.jpeg;
  void* block = nullptr;
  MemFile* plain = kqAllocFileMem(MEMFILE_GLOBAL, &block, 0);
  int result = -1;
  if (plain != nullptr &&
      JPEG_WriteDIB(window, plain, resolution, &plainParam, header, bits) == 1) {
    InitErrors(&s->err);
    s->d.err = &s->err.pub;
    s->c.err = &s->err.pub;
    result = Transcode(s, static_cast<const BYTE*>(block), kqGetFileSizeMem(plain, nullptr));
  }
  if (plain != nullptr) kqFreeFileMem(plain);
  kqFree(block);
  if (result == 1) {
    // Written only when the reader restores the whole stream from the result.
    void* view = s->out;
    MemFile* check = kqAllocFileMem(MEMFILE_BUFFER, &view, static_cast<DWORD>(s->outSize));
    BITMAPINFOHEADER* h = nullptr;
    BYTE* b = nullptr;
    int restored = 0;
    result = -1;
    if (check != nullptr &&
        jpegcodec::ReadPicture(check, DIBALLOC_FORCE24, nullptr, &h, &b, &restored) == 1)
      result = restored == 1 ? 1 : 0;
    if (h != nullptr) DIB_Free(h, b);
    if (check != nullptr) kqFreeFileMem(check);
    if (result == 1 &&
        kqWriteFileMem(file, s->out, static_cast<DWORD>(s->outSize), nullptr, nullptr) != 1)
      result = -1;
  }
  free(s->out);
  delete s;
  return result;
}
PF_BOUNDARY(-1)
