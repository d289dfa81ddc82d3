// The image operations of pixops under the application core's names.
#include "appcore.h"
#include "pixops.h"

// Forwards everything unchanged, so the rules for the output pair are those of DIB_Operation.
PF_EXTERN_C PF_API int kqImage_Operation(int operation, LONG parameter,
                                         const BITMAPINFOHEADER* header, const BYTE* bits,
                                         BITMAPINFOHEADER** outHeader, BYTE** outBits) {
  return DIB_Operation(operation, parameter, header, bits, outHeader, outBits);
}

// Drops value and hands over the caller's own pointers, so DIB_EffectFilter works directly on that
// header and bits pair.
PF_EXTERN_C PF_API int kqImage_Filter(int value, int effect, BITMAPINFOHEADER** header,
                                      BYTE** bits) {
  (void)value;
  return DIB_EffectFilter(effect, header, bits);
}
