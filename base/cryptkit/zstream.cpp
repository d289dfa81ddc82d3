// Compressed streams: plain zlib data (RFC 1950 around RFC 1951 deflate data) between memory
// files, moved in 4096-byte pieces.
#include <zlib.h>

#include "cryptkit.h"
#include "stream_internal.h"
#include "uikit.h"

using namespace cryptkit;

namespace {

constexpr DWORD kChunk = 4096;

// Writes the filled part of the output buffer and empties it. A failed or short write loses
// data, so both end the call with -1.
int Drain(MemFile* dst, BYTE* out, z_stream& zs) {
  const DWORD filled = kChunk - zs.avail_out;
  if (filled != 0) {
    DWORD written = 0;
    if (kqWriteFileMem(dst, out, filled, &written, nullptr) != 1 || written != filled) return -1;
  }
  zs.next_out = out;
  zs.avail_out = kChunk;
  return 1;
}

int Pump(MemFile* src, MemFile* dst, BYTE* in, BYTE* out, z_stream& zs, bool compress,
         DWORD allowance) {
  auto step = [&](int flush) { return compress ? deflate(&zs, flush) : inflate(&zs, flush); };
  zs.next_out = out;
  zs.avail_out = kChunk;

  // Input phase: feed the source through without flushing.
  for (;;) {
    if (zs.avail_in == 0) {
      const DWORD want = allowance < kChunk ? allowance : kChunk;
      if (want == 0) break;
      DWORD got = 0;
      if (ReadSome(src, in, want, &got) < 0) return -1;
      allowance -= got;
      if (got == 0) break;
      zs.next_in = in;
      zs.avail_in = got;
    }
    const int z = step(Z_NO_FLUSH);
    if (Drain(dst, out, zs) < 0) return -1;
    if (z != Z_OK) break;
  }

  // Finish phase. Only the end of the zlib stream counts as success: inflate answers a stream
  // that is cut short with Z_BUF_ERROR and no further output, which is a failure, not the end.
  for (;;) {
    const int z = step(Z_FINISH);
    const DWORD produced = kChunk - zs.avail_out;
    if (Drain(dst, out, zs) < 0) return -1;
    if (z == Z_STREAM_END) return 1;
    const bool more = z == Z_OK || (!compress && z == Z_BUF_ERROR);
    if (!more || produced == 0) return 0;
  }
}

int Run(HWND hwnd, MemFile* src, MemFile* dst, bool compress, int level) {
  if (src == nullptr || dst == nullptr) return 0;
  DWORD start = 0;
  if (kqGetFilePosMem(src, &start) != 1) return -1;
  // The most that will be read: the source's whole size.
  const DWORD allowance = SourceSize(src);

  BYTE* in = nullptr;
  BYTE* out = nullptr;
  int result;
  if (!kqAlloc(hwnd, int(kChunk), &in) || !kqAlloc(hwnd, int(kChunk), &out)) {
    result = -1;
  } else {
    z_stream zs{};
    const int init = compress ? deflateInit_(&zs, level, ZLIB_VERSION, int(sizeof zs))
                              : inflateInit_(&zs, ZLIB_VERSION, int(sizeof zs));
    if (init != Z_OK) {
      result = 0;
    } else {
      result = Pump(src, dst, in, out, zs, compress, allowance);
      if (compress)
        deflateEnd(&zs);
      else
        inflateEnd(&zs);
    }
  }
  kqSetFilePosMem(src, start);
  kqFree(in);
  kqFree(out);
  return result;
}

}  // namespace

PF_EXTERN_C PF_API int ZLIB_Compress(HWND hwnd, MemFile* src, MemFile* dst, int level) {
  if (level < 0 || level > 9) level = Z_DEFAULT_COMPRESSION;
  return Run(hwnd, src, dst, true, level);
}

PF_EXTERN_C PF_API int ZLIB_Decompress(HWND hwnd, MemFile* src, MemFile* dst) {
  return Run(hwnd, src, dst, false, 0);
}
