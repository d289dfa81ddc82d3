// The picture store: temporary files, the level-1 deflate of a packed DIB, its bounded
// inflate, and the store thread.
#include "picwindow_store.h"

#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "appcore.h"
#include "picwindow_view.h"
#include "uikit.h"

namespace picstore {
namespace {

constexpr DWORD kBlock = 256 * 1024;
// Deflate never expands more than this (a run of one byte costs at least one bit per 258
// bytes, so at most 1032 bytes out per byte in), which bounds what a stream can claim.
constexpr uint64_t kMaxRatio = 1032;

bool WriteAll(MemFile* file, const BYTE* data, DWORD size) {
  DWORD written = 0;
  return size == 0 || (kqWriteFileMem(file, data, size, &written, nullptr) == 1 && written == size);
}

// Bytes of the header and colour table, and of the rows, of a picture with a 40-byte header.
bool Layout(const BITMAPINFOHEADER* h, size_t* headBytes, size_t* rowBytes) {
  pixview::View v;
  if (h == nullptr || h->biSize != sizeof(BITMAPINFOHEADER) || !v.Open(h, nullptr)) return false;
  if (h->biCompression != BI_RGB && h->biCompression != BI_BITFIELDS) return false;
  const auto* start = reinterpret_cast<const BYTE*>(h);
  *headBytes = size_t(DIB_GetBitsPtr(h) - start);
  *rowBytes = size_t(v.stride) * size_t(v.height);
  const int total = DIB_GetAllocLength(h, 0);
  return total > 0 && size_t(total) == *headBytes + *rowBytes;
}

// Reads compressed input block by block from a memory file.
class Source {
 public:
  explicit Source(MemFile* file) : file_(file), buffer_(kBlock) {}
  // Hands the next block to the stream; false at the end or on a failed read.
  bool Refill(z_stream& zs) {
    DWORD got = 0;
    if (kqReadFileMem(file_, buffer_.data(), kBlock, &got, nullptr) < 0 || got == 0) return false;
    zs.next_in = buffer_.data();
    zs.avail_in = got;
    return true;
  }

 private:
  MemFile* file_;
  std::vector<BYTE> buffer_;
};

// Inflates exactly `size` bytes into `out`. False when the stream ends early or is damaged.
bool InflateInto(z_stream& zs, Source& src, BYTE* out, size_t size) {
  zs.next_out = out;
  zs.avail_out = uInt(size);
  while (zs.avail_out != 0) {
    if (zs.avail_in == 0 && !src.Refill(zs)) return false;
    const int z = inflate(&zs, Z_NO_FLUSH);
    if (z == Z_STREAM_END) return zs.avail_out == 0;
    if (z != Z_OK) return false;
  }
  return true;
}

// After all the picture's bytes: the stream must end there, with nothing more to give.
bool AtStreamEnd(z_stream& zs, Source& src) {
  BYTE extra = 0;
  for (;;) {
    zs.next_out = &extra;
    zs.avail_out = 1;
    const int z = inflate(&zs, Z_NO_FLUSH);
    if (zs.avail_out == 0) return false;
    if (z == Z_STREAM_END) return true;
    if (z != Z_OK && z != Z_BUF_ERROR) return false;
    if (zs.avail_in == 0 && !src.Refill(zs)) return false;
  }
}

void StoreThread(StoreState* store, std::string mutexName, MemFile* target,
                 BITMAPINFOHEADER* header, BYTE* bits) {
  HANDLE mutex = OpenMutexA(SYNCHRONIZE, FALSE, mutexName.c_str());
  const DWORD wait = mutex ? IPI_WaitForSingleObject(mutex) : WAIT_FAILED;
  WritePacked(target, header, bits, &store->stop);
  if (wait == WAIT_OBJECT_0 || wait == WAIT_ABANDONED) ReleaseMutex(mutex);
  if (mutex) CloseHandle(mutex);
  DIB_Free(header, bits);
  {
    std::lock_guard<std::mutex> guard(store->lock);
    store->running = false;
  }
  store->idle.notify_all();
}

}  // namespace

bool WritePacked(MemFile* file, const BITMAPINFOHEADER* header, const BYTE* bits,
                 const std::atomic<bool>* stop) {
  size_t headBytes = 0, rowBytes = 0;
  if (file == nullptr || bits == nullptr || !Layout(header, &headBytes, &rowBytes)) return false;
  if (kqSetFilePosMem(file, 0) != 1 || !kqSetEndOfFileMem(file)) return false;

  z_stream zs{};
  if (deflateInit(&zs, 1) != Z_OK) return false;
  std::vector<BYTE> out(kBlock);
  const struct {
    const BYTE* data;
    size_t size;
  } parts[2] = {{reinterpret_cast<const BYTE*>(header), headBytes}, {bits, rowBytes}};
  bool ok = true;
  for (int p = 0; p < 2 && ok; ++p) {
    size_t done = 0;
    const bool last = p == 1;
    do {
      if (stop != nullptr && stop->load(std::memory_order_relaxed)) {
        ok = false;
        break;
      }
      const size_t take = std::min<size_t>(parts[p].size - done, kBlock);
      zs.next_in = const_cast<BYTE*>(parts[p].data + done);
      zs.avail_in = uInt(take);
      done += take;
      const int flush = last && done == parts[p].size ? Z_FINISH : Z_NO_FLUSH;
      int z;
      do {
        zs.next_out = out.data();
        zs.avail_out = kBlock;
        z = deflate(&zs, flush);
        ok = z != Z_STREAM_ERROR && WriteAll(file, out.data(), DWORD(kBlock - zs.avail_out));
      } while (ok && zs.avail_out == 0);
    } while (ok && done < parts[p].size);
  }
  deflateEnd(&zs);
  return ok && kqSetEndOfFileMem(file);
}

bool ReadPacked(MemFile* file, BITMAPINFOHEADER** header, BYTE** bits) {
  *header = nullptr;
  *bits = nullptr;
  const DWORD compressed = kqGetFileSizeMem(file, nullptr);
  if (compressed == 0xFFFFFFFF || kqSetFilePosMem(file, 0) != 1) return false;

  z_stream zs{};
  if (inflateInit(&zs) != Z_OK) return false;
  Source src(file);
  BITMAPINFOHEADER head{};
  size_t headBytes = 0, rowBytes = 0;
  BYTE* block = nullptr;
  bool ok = InflateInto(zs, src, reinterpret_cast<BYTE*>(&head), sizeof head) &&
            Layout(&head, &headBytes, &rowBytes) &&
            uint64_t(headBytes + rowBytes) <= uint64_t(compressed) * kMaxRatio &&
            kqAlloc(nullptr, int(headBytes + rowBytes), &block);
  if (ok) {
    std::memcpy(block, &head, sizeof head);
    ok = InflateInto(zs, src, block + sizeof head, headBytes + rowBytes - sizeof head) &&
         AtStreamEnd(zs, src);
  }
  inflateEnd(&zs);
  if (!ok) {
    kqFree(block);
    return false;
  }
  *header = reinterpret_cast<BITMAPINFOHEADER*>(block);
  *bits = block + headBytes;
  return true;
}

bool ReadPackedBytes(const BYTE* data, size_t size, BITMAPINFOHEADER** header, BYTE** bits) {
  *header = nullptr;
  *bits = nullptr;
  if (size > 0x7FFFFFFF) return false;
  const BYTE* source = data;
  MemFile* file = kqAllocFileMem(MEMFILE_BUFFER, &source, DWORD(size));
  if (file == nullptr) return false;
  const bool ok = ReadPacked(file, header, bits);
  kqFreeFileMem(file);
  return ok;
}

int Save(ViewControlState& s, const BITMAPINFOHEADER* header, const BYTE* bits) {
  if (header == nullptr || bits == nullptr) return 0;
  s.storeOwed = 0;  // what is saved now replaces what the store was owed
  BITMAPINFOHEADER tmpl{};
  BITMAPINFOHEADER* copy = nullptr;
  BYTE* copyBits = nullptr;
  if (!DIB_GetHeader(header, &tmpl) || !DIB_Alloc(&tmpl, 0, &copy, &copyBits)) return 0;
  size_t headBytes = 0, rowBytes = 0, copyHead = 0, copyRows = 0;
  if (Layout(header, &headBytes, &rowBytes) && Layout(copy, &copyHead, &copyRows) &&
      headBytes == copyHead && rowBytes == copyRows) {
    // Same layout (the usual case, and the only one for 16 bits): a plain copy.
    std::memcpy(reinterpret_cast<BYTE*>(copy) + sizeof tmpl,
                reinterpret_cast<const BYTE*>(header) + sizeof tmpl, headBytes - sizeof tmpl);
    std::memcpy(copyBits, bits, rowBytes);
  } else if (DIB_ConvertBuff(header, bits, copy, copyBits) <= 0) {
    DIB_Free(copy, copyBits);
    return 0;
  }
  StoreState& store = s.store;
  store.Wait();
  if (s.currentStore == nullptr) {
    DIB_Free(copy, copyBits);
    return 0;
  }
  {
    std::lock_guard<std::mutex> guard(store.lock);
    store.running = true;
  }
  store.stop.store(false);
  try {
    store.worker = std::thread(StoreThread, &store, s.mutexName, s.currentStore, copy, copyBits);
  } catch (...) {
    {
      std::lock_guard<std::mutex> guard(store.lock);
      store.running = false;
    }
    DIB_Free(copy, copyBits);
    return 0;
  }
  return 1;
}

bool Load(ViewControlState& s, BITMAPINFOHEADER** header, BYTE** bits) {
  s.store.Wait();
  *header = nullptr;
  *bits = nullptr;
  return s.currentStore != nullptr && ReadPacked(s.currentStore, header, bits);
}

void Swap(ViewControlState& s) {
  s.store.Wait();
  std::swap(s.currentStore, s.undoStore);
}

}  // namespace picstore
