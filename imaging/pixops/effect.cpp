// The numbered effects, reached in the effect libraries by name.
#include <atomic>
#include <cmath>

#include "pixops_internal.h"

using namespace pixops;

namespace {

// Runs a numbered effect on a picture passed by reference. The code picks a handler and argument
// from a table, the picture is brought to 24 bits, and the handler's entry point is looked up in
// its library at call time. Tone and art-colour effects change the pixels in place, while emboss
// and canvas fill a second picture that replaces the caller's once the effect succeeds.
enum Handler : BYTE { kNone, kTone, kEmboss, kArtColor, kCanvas };
// The values index both kLibraries and g_libraries, so the orders must agree.
enum Slot { kTones, kFilters, kEffects };

const char* const kLibraries[] = {"colortones", "pixfilters", "pixeffects"};
// Null selects the default name in kLibraries. Only the pointer is kept, so a string stored here
// must outlive the lookups that use it.
std::atomic<const char*> g_libraries[3] = {nullptr, nullptr, nullptr};

// Handler and argument (tone type, emboss mode, art-colour type, canvas strength) of codes 1-26.
constexpr struct {
  Handler handler;
  BYTE argument;
} kTable[27] = {
    {kNone, 0},   {kTone, 0},   {kTone, 1},     {kTone, 2},     {kTone, 3},     {kTone, 4},
    {kTone, 5},   {kTone, 6},   {kTone, 7},     {kTone, 8},     {kTone, 9},     {kNone, 0},
    {kEmboss, 0}, {kEmboss, 3}, {kEmboss, 4},   {kEmboss, 5},   {kNone, 0},     {kNone, 0},
    {kNone, 0},   {kNone, 0},   {kArtColor, 0}, {kArtColor, 1}, {kArtColor, 2}, {kNone, 0},
    {kNone, 0},   {kCanvas, 2}, {kCanvas, 10},
};

typedef int (*InPlaceProc)(HWND, int, BITMAPINFOHEADER*, BYTE*);
typedef int (*EmbossProc)(HWND, int, const void*, const BITMAPINFOHEADER*, const BYTE*, BYTE*);
typedef int (*CanvasProc)(HWND, int, const CanvasParams*, const BITMAPINFOHEADER*, const BYTE*,
                          const BITMAPINFOHEADER*, BYTE*);

// The entry point of an effect library; the library stays loaded for the process.
template <typename Proc>
Proc Find(Slot slot, const char* entry) {
  const char* name = g_libraries[slot].load();
  HMODULE module = LoadLibraryA(name != nullptr ? name : kLibraries[slot]);
  return module != nullptr ? reinterpret_cast<Proc>(GetProcAddress(module, entry)) : nullptr;
}

}  // namespace

PF_EXTERN_C PF_API void pixops::PixopsSetEffectLibrary(int slot, const char* name) {
  if (slot >= 0 && slot < 3) g_libraries[slot].store(name);
}

// Gives 1 when the picture is or becomes 24-bit, 0 for refused arguments and -1 when allocation or
// conversion fails. The caller's pair is swapped only after the conversion succeeds.
int pixops::MakeTrueColour(BITMAPINFOHEADER** header, BYTE** bits) {
  BITMAPINFOHEADER h;
  if (header == nullptr || bits == nullptr || *bits == nullptr || !DIB_GetHeader(*header, &h))
    return 0;
  if (h.biBitCount == 24) return 1;
  Pic p;
  if (!p.Alloc(h, h.biWidth, h.biHeight, 24) || !DIB_ConvertBuff(*header, *bits, p.h, p.b))
    return -1;
  Replace(header, bits, p);
  return 1;
}

PF_EXTERN_C PF_API int DIB_EffectFilter(int code, BITMAPINFOHEADER** header, BYTE** bits) try {
  if (header == nullptr || bits == nullptr || *header == nullptr) return 0;
  if (MakeTrueColour(header, bits) != 1) return 0;
  // Keeps the index inside the 27 entries; code 13, for example, yields kEmboss with argument 3.
  if (code < 1 || code > 26) return 0;
  const auto [handler, argument] = kTable[code];
  // Read only now, because MakeTrueColour may have replaced the pair.
  BITMAPINFOHEADER* h = *header;
  BYTE* b = *bits;
  switch (handler) {
    case kTone:
    case kArtColor: {
      const bool tone = handler == kTone;
      auto proc =
          Find<InPlaceProc>(tone ? kTones : kFilters, tone ? "DIB_MonoTone" : "DIB_ArtColor");
      return proc != nullptr && proc(nullptr, argument, h, b) != 0 ? 1 : 0;
    }
    case kEmboss:
    case kCanvas: {
      Pic out;
      BITMAPINFOHEADER n;
      if (!DIB_GetHeader(h, &n) || !out.Alloc(n, n.biWidth, n.biHeight, 24)) return 0;
      int done = 0;
      if (handler == kEmboss) {
        if (auto proc = Find<EmbossProc>(kEffects, "DIB_Emboss"))
          done = proc(nullptr, argument, nullptr, h, b, out.b);
      } else if (auto proc = Find<CanvasProc>(kEffects, "DIB_Canvas")) {
        const int64_t area = int64_t{h->biWidth} * h->biHeight;
        CanvasParams params;
        params.strength = argument;
        // The division is in whole numbers: 640 x 480 is 307200 pixels, 307200 / 65536 gives 4,
        // and the scale is 0.1 * 2 = 0.2.
        params.scale = 0.1 * std::sqrt(static_cast<double>(area / 65536));
        done = area != 0 ? proc(nullptr, 0, &params, h, b, h, out.b) : 0;
      }
      if (done == 0) return 0;
      Replace(header, bits, out);
      return 1;
    }
    default:
      return 0;
  }
}
PF_BOUNDARY(0)
