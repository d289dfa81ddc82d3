// A fake of the tone, filter and effect libraries: each entry records its call and
// answers what the test asked for.
#include <cstring>

#include "pixops.h"

namespace {
char g_entry[32];
int g_type = -1, g_result = 1;
int g_strength = -1;
double g_scale = -1;
bool g_sameHeader = false;
}  // namespace

// Entry name, type or mode, canvas strength and scale of the last call; whether the canvas
// destination header was the source header.
PF_EXTERN_C PF_API void EffectStub_Last(char* entry, int* type, int* strength, double* scale,
                                        int* sameHeader) {
  std::strcpy(entry, g_entry);
  *type = g_type;
  *strength = g_strength;
  *scale = g_scale;
  *sameHeader = g_sameHeader;
  g_entry[0] = 0;
  g_type = g_strength = -1;
  g_scale = -1;
}
PF_EXTERN_C PF_API void EffectStub_SetResult(int result) { g_result = result; }

PF_EXTERN_C PF_API int DIB_MonoTone(HWND, int type, BITMAPINFOHEADER*, BYTE*) {
  std::strcpy(g_entry, "DIB_MonoTone");
  g_type = type;
  return g_result;
}
PF_EXTERN_C PF_API int DIB_ArtColor(HWND, int type, BITMAPINFOHEADER*, BYTE*) {
  std::strcpy(g_entry, "DIB_ArtColor");
  g_type = type;
  return g_result;
}
PF_EXTERN_C PF_API int DIB_Emboss(HWND, int mode, const void* block, const BITMAPINFOHEADER*,
                                  const BYTE*, BYTE* dst) {
  std::strcpy(g_entry, block == nullptr ? "DIB_Emboss" : "DIB_Emboss+block");
  g_type = mode;
  dst[0] = 0x5A;  // marks the new picture
  return g_result;
}
PF_EXTERN_C PF_API int DIB_Canvas(HWND, int type, const CanvasParams* params,
                                  const BITMAPINFOHEADER* header, const BYTE*,
                                  const BITMAPINFOHEADER* dstHeader, BYTE* dst) {
  std::strcpy(g_entry, "DIB_Canvas");
  g_type = type;
  g_strength = params->strength;
  g_scale = params->scale;
  g_sameHeader = header == dstHeader;
  dst[0] = 0x5A;
  return g_result;
}
