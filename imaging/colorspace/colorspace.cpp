// The colour-space tables, built once per process on first use.
#include "colorspace.h"

#include <pixutil.h>

#include <atomic>
#include <mutex>

namespace {

// Fills two sets of integer tables, g_ycc and g_yiq, that reduce colour conversion to look-ups and
// additions. BuildYCbCr and BuildYIQ allocate their vectors, fill them and publish the pointers
// only once every allocation has succeeded. The exported functions go through Ensure, which
// serialises building with one lock for both sets and lets finished sets be read without it. The
// create counters have no effect on the tables' lifetime.
YCbCrLut g_ycc;
YIQLut g_yiq;
std::atomic<bool> g_yccBuilt{false};
std::atomic<bool> g_yiqBuilt{false};
std::mutex g_buildLock;
std::atomic<int> g_yccCreates{0};
std::atomic<int> g_yiqCreates{0};

// An arithmetic progression start, start + step, ... into 256 entries.
void Column(int32_t* t, int32_t start, int32_t step) {
  int32_t v = start;
  for (int i = 0; i < 256; ++i, v += step) t[i] = v;
}

bool BuildYCbCr() {
  int32_t* f = DIB_LvectorOff(0, 2047);
  int32_t* crToR = DIB_LvectorOff(0, 255);
  int32_t* cbToB = DIB_LvectorOff(0, 255);
  int32_t* crToG = DIB_LvectorOff(0, 255);
  int32_t* cbToG = DIB_LvectorOff(0, 255);
  BYTE* clamp = DIB_UCvectorOff(0, 1407);
  if (!f || !crToR || !cbToB || !crToG || !cbToG || !clamp) {
    DIB_FreeLvectorOff(f, 0, 2047);
    DIB_FreeLvectorOff(crToR, 0, 255);
    DIB_FreeLvectorOff(cbToB, 0, 255);
    DIB_FreeLvectorOff(crToG, 0, 255);
    DIB_FreeLvectorOff(cbToG, 0, 255);
    DIB_FreeUCvectorOff(clamp, 0, 1407);
    return false;
  }
  Column(f + 0, 0, 19595);
  Column(f + 256, 0, 38470);
  // Blue's share of Y starts at 32768, half of 1 << 16, so the shifted sum rounds to nearest. The
  // three steps add up to 65536, so a grey of 200 gives exactly 200.
  Column(f + 512, 32768, 7471);
  Column(f + 768, 0, -11059);
  Column(f + 1024, 0, -21709);
  // Serves both blue in Cb and red in Cr. The start is (128 << 16) + 32767, not + 32768: pure blue
  // sums to 8421375 + 255 * 32768 = 16777215, which shifts to 255, while one more would give 256
  // and wrap to 0 in a byte.
  Column(f + 1280, 8421375, 32768);
  Column(f + 1536, 0, -27439);
  Column(f + 1792, 0, -5329);
  for (int i = 0, x = -128; i < 256; ++i, ++x) {
    crToR[i] = (91881 * x + 32768) >> 16;
    cbToB[i] = (116130 * x + 32768) >> 16;
    crToG[i] = -46802 * x;
    cbToG[i] = -22554 * x + 32768;
  }
  for (int i = 0; i < 1408; ++i) {
    BYTE v = 0;
    if (i >= 256 && i < 512)
      v = static_cast<BYTE>(i - 256);
    else if (i >= 512 && i < 896)
      v = 255;
    else if (i >= 1280)
      v = static_cast<BYTE>(i - 1280);
    clamp[i] = v;
  }
  g_ycc.rgbToYcc = f;
  g_ycc.crToR = crToR;
  g_ycc.cbToB = cbToB;
  g_ycc.crToG = crToG;
  g_ycc.cbToG = cbToG;
  // Offset so that a negative sum can index directly: rangeLimit[-20] is clamp[236], which holds
  // 0, and rangeLimit[300] is clamp[556], which holds 255.
  g_ycc.rangeLimit = clamp + 256;
  return true;
}

bool BuildYIQ() {
  int32_t* t[6];
  for (auto& p : t) p = DIB_LvectorOff(0, 767);
  BYTE* clamp = DIB_UCvectorOff(0, 1023);
  bool ok = clamp != nullptr;
  for (auto* p : t) ok = ok && p != nullptr;
  if (!ok) {
    for (auto* p : t) DIB_FreeLvectorOff(p, 0, 767);
    DIB_FreeUCvectorOff(clamp, 0, 1023);
    return false;
  }
  // Forward: R, G, B to Y, I, Q.
  const int32_t forward[3][3] = {{4899, 8192, 3310}, {9617, -3768, -8192}, {1868, -4424, 4882}};
  for (int table = 0; table < 3; ++table)
    for (int c = 0; c < 3; ++c) Column(t[table] + 256 * c, 0, forward[table][c]);
  // Inverse: Y, I, Q to R, G, B. The I and Q rows are centred on 127.5; their coefficients
  // are even, so k * (i - 127.5) = (k / 2) * (2i - 255) exactly.
  for (int c = 0; c < 3; ++c) Column(t[3] + 256 * c, 0, 15907);
  const int32_t halfI[3] = {9649, -2345, -10475};
  const int32_t halfQ[3] = {4899, -5968, 14156};
  for (int c = 0; c < 3; ++c) {
    Column(t[4] + 256 * c, -255 * halfI[c], 2 * halfI[c]);
    Column(t[5] + 256 * c, -255 * halfQ[c], 2 * halfQ[c]);
  }
  for (int i = 0; i < 1024; ++i)
    clamp[i] = i < 256 ? 0 : i < 512 ? static_cast<BYTE>(i - 256) : 255;
  g_yiq.rTable = t[0];
  g_yiq.gTable = t[1];
  g_yiq.bTable = t[2];
  g_yiq.yTable = t[3];
  g_yiq.iTable = t[4];
  g_yiq.qTable = t[5];
  g_yiq.clamp = clamp;
  g_yiq.yOffset = 0;
  g_yiq.iOffset = 128 << 14;
  g_yiq.qOffset = 128 << 14;
  return true;
}

// Builds a set once; a failed build (no memory) is tried again by the next caller.
bool Ensure(std::atomic<bool>& built, bool (*build)()) {
  // Pairs with the release store below: a thread that sees true here also sees the finished
  // tables.
  if (built.load(std::memory_order_acquire)) return true;
  std::lock_guard<std::mutex> lock(g_buildLock);
  // Another thread may have built the set while this one waited; without this second test it would
  // be built twice and the first vectors lost.
  if (built.load(std::memory_order_relaxed)) return true;
  if (!build()) return false;
  built.store(true, std::memory_order_release);
  return true;
}

}  // namespace

PF_EXTERN_C PF_API int DIB_CreateYCbCrLut(void) {
  if (!Ensure(g_yccBuilt, BuildYCbCr)) return 0;
  g_yccCreates.fetch_add(1, std::memory_order_relaxed);
  return 1;
}

PF_EXTERN_C PF_API void DIB_DestroyYCbCrLut(void) {
  // Other threads and libraries may still read the tables: they stay until the process ends.
  int n = g_yccCreates.load(std::memory_order_relaxed);
  // A failed exchange reloads n, so the loop either takes one off or stops at zero; surplus
  // destroys cannot make the count negative.
  while (n > 0 && !g_yccCreates.compare_exchange_weak(n, n - 1)) {
  }
}

PF_EXTERN_C PF_API const YCbCrLut* DIB_GetYCbCrLut(void) {
  Ensure(g_yccBuilt, BuildYCbCr);
  return &g_ycc;
}

PF_EXTERN_C PF_API int DIB_CreateYIQLut(void) {
  if (!Ensure(g_yiqBuilt, BuildYIQ)) return 0;
  g_yiqCreates.fetch_add(1, std::memory_order_relaxed);
  return 1;
}

PF_EXTERN_C PF_API void DIB_DestroyYIQLut(void) {
  int n = g_yiqCreates.load(std::memory_order_relaxed);
  while (n > 0 && !g_yiqCreates.compare_exchange_weak(n, n - 1)) {
  }
}

PF_EXTERN_C PF_API const YIQLut* DIB_GetYIQLut(void) {
  Ensure(g_yiqBuilt, BuildYIQ);
  return &g_yiq;
}
