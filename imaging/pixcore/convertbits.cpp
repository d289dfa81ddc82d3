// The line converter: converts batches of rows from one image's format into another's and
// maps colours onto a destination palette, through a sorted copy of the palette and a cache
// of nearest colours that lives from prepare to release.
#include "pixcore.h"
#include "pixcore_internal.h"

#include <colorspace.h>
#include <uikit.h>

#include <cstring>

namespace {

// Colours are ordered by their stored bytes: blue, then green, then red.
inline uint32_t Key(const BYTE* c) {
  return (static_cast<uint32_t>(c[0]) << 16) | (static_cast<uint32_t>(c[1]) << 8) | c[2];
}

struct Matcher {
  const ConvertBitsParam* p;
  NearestColorCache* cache;
  const BYTE* dstTable;
  int dstSize;

  int16_t pb[256], pg[256], pr[256];  // the palette's blue, green and red planes

  const BYTE* DstEntry(int i) const { return dstTable + i * dstSize; }

  void LoadPlanes() {
    const int n = p->dstColors < 256 ? p->dstColors : 256;
    for (int i = 0; i < 256; ++i) {
      // Entries past the palette sit far outside the colour cube.
      pb[i] = static_cast<int16_t>(i < n ? DstEntry(i)[0] : 4096);
      pg[i] = static_cast<int16_t>(i < n ? DstEntry(i)[1] : 4096);
      pr[i] = static_cast<int16_t>(i < n ? DstEntry(i)[2] : 4096);
    }
  }

  int Nearest(const BYTE* c) {
    // Exact colours by binary search in the sorted palette.
    const uint32_t key = Key(c);
    int lo = 0, hi = cache->count - 1;
    while (lo <= hi) {
      int mid = (lo + hi) / 2;
      uint32_t k = Key(DstEntry(cache->sorted[mid]));
      if (k == key) return cache->sorted[mid];
      if (k < key)
        lo = mid + 1;
      else
        hi = mid - 1;
    }
    // Colours met before.
    lo = 0;
    hi = cache->remembered - 1;
    while (lo <= hi) {
      int mid = (lo + hi) / 2;
      uint32_t k = Key(cache->colours[mid]);
      if (k == key) return cache->indices[mid];
      if (k < key)
        lo = mid + 1;
      else
        hi = mid - 1;
    }
    const int insertAt = lo;
    // The nearest entry; the first of equal distances wins (so an exact colour, distance 0,
    // is the first entry of that colour). The distances to all 256 plane entries are taken
    // in one pass (entries beyond the palette are far away and never chosen), then the
    // first entry at the smallest distance is picked.
    int32_t dist[256];
    const int16_t cb = c[0], cg = c[1], cr = c[2];
    for (int i = 0; i < 256; ++i) {
      const int16_t db = static_cast<int16_t>(cb - pb[i]);
      const int16_t dg = static_cast<int16_t>(cg - pg[i]);
      const int16_t dr = static_cast<int16_t>(cr - pr[i]);
      dist[i] = int32_t{dr} * dr + int32_t{dg} * dg + int32_t{db} * db;
    }
    int32_t best = 0x30000;
    for (int i = 0; i < 256; ++i) best = dist[i] < best ? dist[i] : best;
    int index = 0;
    while (index < 255 && dist[index] != best) ++index;
    if (cache->remembered < NEARESTCACHE_MAX) {
      int n = cache->remembered;
      std::memmove(cache->colours[insertAt + 1], cache->colours[insertAt],
                   static_cast<size_t>(n - insertAt) * 3);
      std::memmove(&cache->indices[insertAt + 1], &cache->indices[insertAt],
                   static_cast<size_t>(n - insertAt) * sizeof(WORD));
      std::memcpy(cache->colours[insertAt], c, 3);
      cache->indices[insertAt] = static_cast<WORD>(index);
      cache->remembered = static_cast<WORD>(n + 1);
    }
    return index;
  }
};

bool HasRule(int sb, int db) {
  const bool palette = sb == 1 || sb == 4 || sb == 8;
  switch (db) {
    case 24:
    case 8:
    case 4:
      return palette || sb == 24;
    case 1:
      return palette || sb == 24;
    default:
      return false;
  }
}

int Lines(ConvertBitsParam* p, int rows, const BYTE* src, BYTE* dst) {
  const int sb = p->srcBits;
  const int db = p->dstBits;
  if (sb == 24 && db == 24) {
    if (rows > 0 && src != dst)
      std::memmove(dst, src, static_cast<size_t>(rows) * static_cast<size_t>(p->srcRowBytes));
    return 1;
  }
  if (rows <= 0 || !HasRule(sb, db)) return 0;
  if ((db == 4 || db == 8) && p->cache == nullptr) return 0;

  const BYTE* srcTable = static_cast<const BYTE*>(p->srcColorTable);
  if (srcTable == nullptr) srcTable = DIB_GetColorTable(p->srcHeader, nullptr, nullptr);
  const int srcSize = p->srcEntrySize;
  const int32_t* F = DIB_GetYCbCrLut()->rgbToYcc;
  const BYTE* dstTable = p->dstTable;
  const int dstSize = p->dstEntrySize;
  // For 1-bit destinations: which index is light.
  const int light = (db == 1 && dstTable != nullptr && dstTable[0] != 0) ? 0 : 1;
  auto threshold = [&](const BYTE* c) {
    int y = (F[c[2]] + F[256 + c[1]] + F[512 + c[0]]) >> 16;
    return y > 127 ? light : 1 - light;
  };
  Matcher match{p, p->cache, dstTable, dstSize, {}, {}, {}};
  if (db == 4 || db == 8) match.LoadPlanes();

  for (int r = 0; r < rows; ++r) {
    const BYTE* s = src + static_cast<int64_t>(r) * p->srcRowBytes;
    BYTE* d = dst + static_cast<int64_t>(r) * p->dstRowBytes;
    for (int x = 0; x < p->width; ++x) {
      const BYTE* c;
      int si = -1;
      if (sb == 24) {
        c = s + 3 * x;
      } else {
        si = pixview::Index(s, x, sb);
        c = srcTable + si * srcSize;
      }
      switch (db) {
        case 24:
          d[3 * x] = c[0];
          d[3 * x + 1] = c[1];
          d[3 * x + 2] = c[2];
          break;
        case 8:
        case 4: {
          int v;
          if (si >= 0 && si < p->dstColors && std::memcmp(c, dstTable + si * dstSize, 3) == 0)
            v = si;
          else
            v = match.Nearest(c);
          pixview::PutIndex(d, x, db, v);
          break;
        }
        default: {  // 1
          int v;
          if (sb == 1) {
            v = std::memcmp(c, dstTable + si * dstSize, 3) == 0 ? si : 1 - si;
          } else if (si >= 0 && si <= 1 && std::memcmp(c, dstTable + si * dstSize, 3) == 0) {
            v = si;
          } else {
            v = threshold(c);
          }
          pixview::PutIndex(d, x, 1, v);
          break;
        }
      }
    }
  }
  return 1;
}

int Prepare(ConvertBitsParam* p) {
  BITMAPINFOHEADER s, d;
  if (!DIB_GetHeader(p->srcHeader, &s) || !DIB_GetHeader(p->dstHeader, &d)) return 0;
  p->srcBits = s.biBitCount;
  p->dstBits = d.biBitCount;
  p->srcRowBytes = static_cast<int>(pixcore::RowBytes(s.biBitCount, s.biWidth, s.biPlanes, false));
  p->dstRowBytes = static_cast<int>(pixcore::RowBytes(d.biBitCount, d.biWidth, d.biPlanes, false));
  p->width = s.biWidth;
  DIB_GetColorTable(p->srcHeader, &p->srcColors, &p->srcEntrySize);
  p->dstTable = DIB_GetColorTable(p->dstHeader, &p->dstColors, &p->dstEntrySize);
  if (p->srcBits == 16 || p->dstBits == 16) return 0;
  p->cache = nullptr;
  if (p->dstBits <= 8 && p->dstColors > 0) {
    NearestColorCache* c = nullptr;
    if (!kqAlloc(nullptr, sizeof(NearestColorCache), &c)) return 0;
    const int n = p->dstColors < 256 ? p->dstColors : 256;
    c->count = static_cast<WORD>(n);
    for (int i = 0; i < n; ++i) c->sorted[i] = static_cast<WORD>(i);
    const BYTE* t = p->dstTable;
    const int size = p->dstEntrySize;
    // Bubble passes; a run of equal colours keeps the lowest index of that colour.
    bool changed = true;
    while (changed) {
      changed = false;
      for (int i = 0; i + 1 < n; ++i) {
        uint32_t a = Key(t + c->sorted[i] * size);
        uint32_t b = Key(t + c->sorted[i + 1] * size);
        if (a > b) {
          WORD w = c->sorted[i];
          c->sorted[i] = c->sorted[i + 1];
          c->sorted[i + 1] = w;
          changed = true;
        } else if (a == b && c->sorted[i + 1] != c->sorted[i]) {
          c->sorted[i + 1] = c->sorted[i];
          changed = true;
        }
      }
    }
    p->cache = c;
  }
  return 1;
}

}  // namespace

PF_EXTERN_C PF_API int DIB_ConvertBits(int phase, ConvertBitsParam* param, int rows,
                                       const BYTE* src, BYTE* dst) {
  if (param == nullptr) return 0;
  switch (phase) {
    case CONVERTBITS_PREPARE:
      return Prepare(param);
    case CONVERTBITS_LINES:
      if (src == nullptr || dst == nullptr) return 0;
      return Lines(param, rows, src, dst);
    case CONVERTBITS_RELEASE:
      kqFree(param->cache);
      param->cache = nullptr;
      return 1;
    default:
      return 0;
  }
}
