// Weak stand-ins, for this test program only, of the view core's functions the store
// messages call that are not built yet on this branch; the core's own definitions replace
// them once they exist.
#include <windows.h>

#include "picwindow.h"
#include "pixgeometry.h"
#include "view.h"

__attribute__((weak)) int SplitAlphaChannel(const BITMAPINFOHEADER* header, const BYTE*,
                                            BITMAPINFOHEADER** header24, BYTE** bits24,
                                            BITMAPINFOHEADER** maskHeader, BYTE** maskBits) {
  for (auto** h : {header24, maskHeader})
    if (h) *h = nullptr;
  for (auto** b : {bits24, maskBits})
    if (b) *b = nullptr;
  return header != nullptr;
}

__attribute__((weak)) bool ViewZoomPicture(HWND, const ViewControlState&, const DibImage& source,
                                           SIZE target, DibImage* out) {
  *out = DibImage{};
  return false;
}
