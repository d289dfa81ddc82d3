// The resampling filter table: fourteen named reconstruction filters and windows, their
// lookup by name, and windowed filters.
//
// The table is built once per process on first use (FindDspFilter, DIB_CreateDspFilter) and
// then stays until the process ends, so no caller depends on which library created it or
// when. DIB_CreateDspFilter and DIB_DestroyDspFilter only count their calls.
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "geometry_internal.h"
#include "uikit.h"

namespace {

// The shortened pi of the filter functions.
constexpr double kPi = 3.14159265359;
constexpr double kTwoPi = 6.28318530718;

// The interval is half open so that samples one apart never count twice: at a distance of exactly
// 0.5 from two samples, only the one at -0.5 has weight.
double BoxFilter(double x, void*) { return (x >= -0.5 && x < 0.5) ? 1.0 : 0.0; }

double TriangleFilter(double x, void*) {
  if (x < -1.0) return 0.0;
  if (x < 0.0) return 1.0 + x;
  if (x < 1.0) return 1.0 - x;
  return 0.0;
}

// The pieces join at 0.5 on both sides, where each gives 0.5.
double QuadraticFilter(double x, void*) {
  if (x < -1.5) return 0.0;
  if (x < -0.5) return 0.5 * (x + 1.5) * (x + 1.5);
  if (x < 0.5) return 0.75 - x * x;
  if (x < 1.5) return 0.5 * (x - 1.5) * (x - 1.5);
  return 0.0;
}

// The value is 4/6 at 0 and 1/6 at -1 and 1, so weights at whole steps sum to 1 but the centre
// sample is blended with its neighbours.
double CubicBSplineFilter(double x, void*) {
  if (x < -2.0) return 0.0;
  if (x < -1.0) {
    const double t = 2.0 + x;
    return t * t * t / 6.0;
  }
  if (x < 0.0) return (4.0 + x * x * (-6.0 - 3.0 * x)) / 6.0;
  if (x < 1.0) return (4.0 + x * x * (-6.0 + 3.0 * x)) / 6.0;
  if (x < 2.0) {
    const double t = 2.0 - x;
    return t * t * t / 6.0;
  }
  return 0.0;
}

// It is 1 at 0 and 0 at the other whole steps, so samples pass through unchanged. Between 1 and 2
// it dips below zero, for example -0.0625 at 1.5.
double CatmullRomFilter(double x, void*) {
  if (x < -2.0) return 0.0;
  if (x < -1.0) return 0.5 * (4.0 + x * (8.0 + x * (5.0 + x)));
  if (x < 0.0) return 0.5 * (2.0 + x * x * (-5.0 - 3.0 * x));
  if (x < 1.0) return 0.5 * (2.0 + x * x * (-5.0 + 3.0 * x));
  if (x < 2.0) return 0.5 * (4.0 + x * (-8.0 + x * (5.0 - x)));
  return 0.0;
}

// The data pointer must lead to filled MitchellCoeffs. The negative branches flip the signs of the
// odd powers, which keeps the curve symmetric.
double MitchellFilter(double x, void* data) {
  const MitchellCoeffs* m = static_cast<const MitchellCoeffs*>(data);
  if (x < -2.0) return 0.0;
  if (x < -1.0) return m->q0 - x * (m->q1 - x * (m->q2 - x * m->q3));
  if (x < 0.0) return m->p0 + x * x * (m->p2 - x * m->p3);
  if (x < 1.0) return m->p0 + x * x * (m->p2 + x * m->p3);
  if (x < 2.0) return m->q0 + x * (m->q1 + x * (m->q2 + x * m->q3));
  return 0.0;
}

// The factor is the square root of 2 / pi, which makes the area 1. Nothing cuts the curve off: at
// the support of 1.25 it is still about 0.035, so the caller has to stop there.
double GaussianFilter(double x, void*) {
  return std::exp(-2.0 * x * x) * std::sqrt(0.6366197723675394);
}

double SincFilter(double x, void*) {
  if (x == 0.0) return 1.0;
  return std::sin(kPi * x) / (kPi * x);
}

// Near 0, j1(t) is close to t / 2, so the quotient tends to pi / 4, the value returned for 0 to
// avoid 0 / 0.
double BesselFilter(double x, void*) {
  if (x == 0.0) return 0.7853981633975;
  return ::j1(kPi * x) / (2.0 * x);
}

// This falls from 1 at 0 to 0 at -1 and 1, then rises again, so x must already be scaled to that
// interval.
double HanningWindow(double x, void*) { return 0.5 + 0.5 * std::cos(kPi * x); }

double HammingWindow(double x, void*) { return 0.54 + 0.46 * std::cos(kPi * x); }

double BlackmanWindow(double x, void*) {
  return 0.42 + 0.5 * std::cos(kPi * x) + 0.08 * std::cos(kTwoPi * x);
}

// Needs x within -1 to 1, as the square root gives NaN beyond. At 0 the two Bessel values cancel
// to 1.
double KaiserWindow(double x, void* data) {
  const KaiserParams* k = static_cast<const KaiserParams*>(data);
  return k->i0a * BesselI0(k->a * std::sqrt(1.0 - x * x));
}

// With b and c both 1/3 the curve is 8/9 at 0 and 1/18 at -1 and 1, which sum to 1.
void MitchellSetup(MitchellCoeffs* m, double b, double c) {
  m->p0 = (6.0 - 2.0 * b) / 6.0;
  m->p2 = (-18.0 + 12.0 * b + 6.0 * c) / 6.0;
  m->p3 = (12.0 - 9.0 * b - 6.0 * c) / 6.0;
  m->q0 = (8.0 * b + 24.0 * c) / 6.0;
  m->q1 = (-12.0 * b - 48.0 * c) / 6.0;
  m->q2 = (6.0 * b + 30.0 * c) / 6.0;
  m->q3 = (-b - 6.0 * c) / 6.0;
}

void MitchellInit(void* data) {
  MitchellSetup(static_cast<MitchellCoeffs*>(data), 0.3333333333333333, 0.3333333333333333);
}

// The reciprocal is stored so that each window evaluation computes one Bessel series, not two.
void KaiserSetup(KaiserParams* k, double a) {
  k->a = a;
  k->i0a = 1.0 / BesselI0(a);
}

void KaiserInit(void* data) { KaiserSetup(static_cast<KaiserParams*>(data), 6.5); }

// Dividing by the filter's support maps its range onto the window's -1 to 1: for sinc with support
// 4, x = 2 reads the window at 0.5.
double WindowedFilter(double x, void* data) {
  const DspFilterPair* pair = static_cast<const DspFilterPair*>(data);
  const DspFilter* f = pair->filter;
  const DspFilter* w = pair->window;
  return f->function(x, f->clientData) * w->function(x / f->support, w->clientData);
}

// Two entries point at the coefficients held beside them, so a copied table would still refer to
// the original's.
struct FilterTable {
  DspFilter entries[ZOOMFILTER_COUNT];
  MitchellCoeffs mitchell;
  KaiserParams kaiser;
};

FilterTable g_table;
std::once_flag g_tableOnce;
std::atomic<int> g_createCount{0};

void BuildTable() {
  struct Row {
    const char* name;
    DspFilterFunction function;
    double support;
    BYTE windowme, cardinal, unitrange;
  };
  // Row order is the ZOOMFILTER_ numbering: other code indexes the entries by those constants, so
  // a moved row changes which filter they select.
  static const Row kRows[ZOOMFILTER_COUNT] = {
      {"point", BoxFilter, 0.0, 0, 1, 1},          {"box", BoxFilter, 0.5, 0, 1, 1},
      {"triangle", TriangleFilter, 1.0, 0, 1, 1},  {"quadratic", QuadraticFilter, 1.5, 0, 0, 1},
      {"cubic", CubicBSplineFilter, 2.0, 0, 0, 1}, {"catrom", CatmullRomFilter, 2.0, 0, 1, 0},
      {"mitchell", MitchellFilter, 2.0, 0, 0, 0},  {"gaussian", GaussianFilter, 1.25, 0, 0, 1},
      {"sinc", SincFilter, 4.0, 1, 1, 0},          {"bessel", BesselFilter, 3.2383, 1, 0, 0},
      {"hanning", HanningWindow, 1.0, 0, 1, 1},    {"hamming", HammingWindow, 1.0, 0, 1, 1},
      {"blackman", BlackmanWindow, 1.0, 0, 1, 1},  {"kaiser", KaiserWindow, 1.0, 0, 1, 1},
  };
  for (int i = 0; i < ZOOMFILTER_COUNT; ++i) {
    DspFilter& e = g_table.entries[i];
    e.name = kRows[i].name;
    e.function = kRows[i].function;
    e.support = kRows[i].support;
    e.blur = 1.0;
    e.windowme = kRows[i].windowme;
    e.cardinal = kRows[i].cardinal;
    e.unitrange = kRows[i].unitrange;
    e.init = nullptr;
    e.clientData = nullptr;
  }
  MitchellInit(&g_table.mitchell);
  g_table.entries[ZOOMFILTER_MITCHELL].init = MitchellInit;
  g_table.entries[ZOOMFILTER_MITCHELL].clientData = &g_table.mitchell;
  KaiserInit(&g_table.kaiser);
  g_table.entries[ZOOMFILTER_KAISER].init = KaiserInit;
  g_table.entries[ZOOMFILTER_KAISER].clientData = &g_table.kaiser;
}

// Threads arriving during the first call wait until the table is complete.
const FilterTable& Table() {
  std::call_once(g_tableOnce, BuildTable);
  return g_table;
}

}  // namespace

namespace pixgeometry {
const DspFilter* PointFilter() { return &Table().entries[ZOOMFILTER_POINT]; }
}  // namespace pixgeometry

// Sums the series whose k-th term is (x * x / 4)^k / (k!)^2, each term made from the one before,
// until a term is 1e-7 or less. For x = 2 the terms are 1, 1, 1/4, 1/36 and so on, reaching about
// 2.2796.
double BesselI0(double x) {
  const double y = x * x / 4.0;
  double sum = 1.0;
  double t = y;
  for (int i = 2; t > 1e-7; ++i) {
    sum += t;
    t = t * y / (static_cast<double>(i) * i);
  }
  return sum;
}

int DIB_CreateDspFilter(void) {
  Table();
  g_createCount.fetch_add(1, std::memory_order_relaxed);
  return 1;
}

void DIB_DestroyDspFilter(void) {
  // The table stays for the rest of the process; only the count of creations goes down.
  int n = g_createCount.load(std::memory_order_relaxed);
  // A failed exchange reloads n, so the zero test is repeated on the fresh value and the count
  // never goes negative.
  while (n > 0 && !g_createCount.compare_exchange_weak(n, n - 1, std::memory_order_relaxed)) {
  }
}

// The match is exact, including case. The result points into the shared table and must not be
// freed.
const DspFilter* FindDspFilter(const char* name) {
  if (name == nullptr) return nullptr;
  const FilterTable& table = Table();
  for (const DspFilter& e : table.entries) {
    if (std::strcmp(e.name, name) == 0) return &e;
  }
  return nullptr;
}

// The caller owns the result and releases it with FreeWindowedDspFilter. The source filter is kept
// by pointer, not copied, so it must outlive the result.
DspFilter* CreateWindowedDspFilter(const DspFilter* filter, const char* windowName) {
  const DspFilter* window = FindDspFilter(windowName);
  if (filter == nullptr || window == nullptr) return nullptr;
  constexpr int kNameBytes = 50;
  DspFilter* entry = nullptr;
  char* name = nullptr;
  DspFilterPair* pair = nullptr;
  // Allocation stops at the first failure, and the pointers not yet reached are still null when
  // passed to kqFree.
  if (!kqAlloc(nullptr, sizeof(DspFilter), &entry) || !kqAlloc(nullptr, kNameBytes, &name) ||
      !kqAlloc(nullptr, sizeof(DspFilterPair), &pair)) {
    kqFree(pair);
    kqFree(name);
    kqFree(entry);
    return nullptr;
  }
  *entry = *filter;
  // Names that do not fit in 50 bytes with the terminator are cut short.
  std::snprintf(name, kNameBytes, "%s*%s", filter->name != nullptr ? filter->name : "",
                window->name);
  entry->name = name;
  entry->function = WindowedFilter;
  entry->init = nullptr;
  pair->filter = filter;
  pair->window = window;
  entry->clientData = pair;
  return entry;
}

// Takes only filters made by CreateWindowedDspFilter; a table entry's name is a string literal and
// not from kqAlloc. The filter itself goes last because the other two pointers are read from it.
void FreeWindowedDspFilter(DspFilter* filter) {
  if (filter == nullptr) return;
  kqFree(const_cast<char*>(filter->name));
  kqFree(filter->clientData);
  kqFree(filter);
}
