// Images in shareable global memory: the second allocator of the image core (moveable,
// shareable blocks kept locked, with a Retry/Cancel box when memory runs out) and the image
// forms built on it, among them the single block of the clipboard's DIB format.
#include "pixcore.h"
#include "pixcore_internal.h"

#include <cstring>

using namespace pixcore;

namespace {

constexpr UINT kRetryCancel = 0x0005;  // MB_RETRYCANCEL
constexpr UINT kIconWarning = 0x0030;  // MB_ICONWARNING
constexpr UINT kTaskModal = 0x2000;    // MB_TASKMODAL
constexpr int kRetry = 4;              // IDRETRY

// The box is asked at most this many times for one allocation: without a user (no display,
// no automation hook) it answers its default, Retry, and a lasting shortage must not turn
// into an endless loop.
constexpr int kMaxRetries = 3;

// Asks the user whether to try the allocation again.
bool AskRetry(HWND owner) {
  return MessageBoxA(owner, "記憶域の割り振りに失敗しました。", nullptr,
                     kIconWarning | kRetryCancel | kTaskModal) == kRetry;
}

// Layout of a new global image: the chosen bit count, row length, rows and table bytes.
struct GlobalLayout {
  BITMAPINFOHEADER normal;
  int bits = 0;
  int64_t row = 0, rows = 0, table = 0;
};

// The global forms know ATLEAST8, EXPAND4 and FORCE24 (FORCE32 has no effect) and accept a
// template without planes (rows of 0 bytes). Negative widths, bit counts the image core does
// not store and images above DIBALLOC_MAXBYTES are refused.
bool Plan(const BITMAPINFOHEADER* tmpl, int flags, GlobalLayout* out) {
  if (!DIB_GetHeader(tmpl, &out->normal)) return false;
  const BITMAPINFOHEADER& h = out->normal;
  out->bits = AdjustBitCount(h.biBitCount, flags & ~DIBALLOC_FORCE32);
  if (h.biWidth < 0 || !pixview::KnownDepth(out->bits)) return false;
  out->row = RowBytes(out->bits, h.biWidth, h.biPlanes, (flags & DIBALLOC_BYTEROWS) != 0);
  out->rows = h.biHeight < 0 ? -static_cast<int64_t>(h.biHeight) : h.biHeight;
  out->table = TableBytes(out->bits);
  if (out->row > DIBALLOC_MAXBYTES) return false;
  return 40 + out->table + out->rows * out->row <= DIBALLOC_MAXBYTES;
}

void WriteHeader(const GlobalLayout& plan, BYTE* block) {
  BITMAPINFOHEADER h = plan.normal;
  h.biBitCount = static_cast<WORD>(plan.bits);
  auto* out = reinterpret_cast<BITMAPINFOHEADER*>(block);
  out->biSize = sizeof(BITMAPINFOHEADER);
  DIB_SetHeader(&h, out);  // keeps the template's biClrUsed and biClrImportant
}

}  // namespace

PF_EXTERN_C PF_API int kqGlobalAlloc(HWND owner, int size, LPVOID ppv) try {
  if (ppv == nullptr) return 0;
  void** out = static_cast<void**>(ppv);
  *out = nullptr;
  if (size == 0) return 1;
  if (size < 0) return 0;  // not a size: no memory to retry for
  for (int asked = 0;; ++asked) {
    if (HGLOBAL h =
            GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT | GMEM_DDESHARE, static_cast<SIZE_T>(size))) {
      if (void* p = GlobalLock(h)) {
        *out = p;
        return 1;
      }
      GlobalFree(h);
    }
    if (asked == kMaxRetries || !AskRetry(owner)) return 0;
  }
}
PF_BOUNDARY(0)

PF_EXTERN_C PF_API int kqGlobalFree(LPVOID p) try {
  if (p == nullptr) return 0;
  HGLOBAL h = GlobalHandle(p);
  if (h == nullptr) return 1;  // not the start of a global block: nothing is released
  GlobalUnlock(h);
  return GlobalFree(h) == nullptr ? 0 : 1;
}
PF_BOUNDARY(0)

PF_EXTERN_C PF_API int DIB_GlobalAlloc(const BITMAPINFOHEADER* tmpl, int flags,
                                       BITMAPINFOHEADER** header, BYTE** bits) try {
  if (header) *header = nullptr;
  if (bits) *bits = nullptr;
  GlobalLayout plan;
  if (!Plan(tmpl, flags, &plan)) return 0;
  if (header == nullptr && bits == nullptr) return 1;
  const int64_t rowBytes = plan.rows * plan.row;
  if (header != nullptr) {
    const int64_t total = 40 + plan.table + (bits != nullptr ? rowBytes : 0);
    BYTE* block = nullptr;
    if (!kqGlobalAlloc(nullptr, static_cast<int>(total), &block)) return 0;
    WriteHeader(plan, block);
    *header = reinterpret_cast<BITMAPINFOHEADER*>(block);
    if (bits != nullptr) *bits = block + 40 + plan.table;
    return 1;
  }
  BYTE* block = nullptr;
  if (!kqGlobalAlloc(nullptr, static_cast<int>(rowBytes), &block)) return 0;
  *bits = block;
  return 1;
}
PF_BOUNDARY(0)

PF_EXTERN_C PF_API void DIB_GlobalFree(BITMAPINFOHEADER* header, BYTE* bits) try {
  if (header == nullptr) {
    kqGlobalFree(bits);
    return;
  }
  if (bits != nullptr) {
    // The header's block tells whether the bits live inside it.
    SIZE_T blockSize = 0;
    if (HGLOBAL h = GlobalHandle(header)) blockSize = GlobalSize(h);
    auto* start = reinterpret_cast<BYTE*>(header);
    const bool inside = blockSize != 0 && bits >= start && bits <= start + blockSize;
    if (!inside) kqGlobalFree(bits);
  }
  kqGlobalFree(header);
}
PF_BOUNDARY_VOID

PF_EXTERN_C PF_API int DIB_GlobalAllocClip(const BITMAPINFOHEADER* tmpl, int flags,
                                           BITMAPINFOHEADER** header, BYTE** bits) try {
  GlobalLayout plan;
  if (!Plan(tmpl, flags, &plan)) return 0;
  const int64_t size =
      (header != nullptr ? 40 + plan.table : 0) + (bits != nullptr ? plan.rows * plan.row : 0);
  BYTE* block = nullptr;
  if (!kqGlobalAlloc(nullptr, static_cast<int>(size), &block)) return 0;
  if (header != nullptr) {
    if (block != nullptr) WriteHeader(plan, block);
    *header = reinterpret_cast<BITMAPINFOHEADER*>(block);
    if (bits != nullptr) *bits = block != nullptr ? block + 40 + plan.table : nullptr;
  } else if (bits != nullptr) {
    *bits = block;
  }
  return 1;
}
PF_BOUNDARY(0)

PF_EXTERN_C PF_API void DIB_GlobalFreeClip(BITMAPINFOHEADER* header, BYTE* bits) try {
  kqGlobalFree(header != nullptr ? static_cast<void*>(header) : static_cast<void*>(bits));
}
PF_BOUNDARY_VOID
