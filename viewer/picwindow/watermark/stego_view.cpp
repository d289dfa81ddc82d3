// The watermark calls on a view: each takes the view's selection frame out of the picture's
// pixels around the container call (when the view shows that picture) and tells the view's
// frame window of the work with progress messages.
#include <string.h>

#include "picwindow_stego.h"
#include "picwindow_view.h"

namespace {

// Runs `call` between the frame and progress messages of the view (progress kind 0: none).
template <typename Call>
int AroundView(HWND window, const BITMAPINFOHEADER* header, const void* bits, int kind, Call call) {
  HWND view = FindViewControl(window);
  const bool shows = ViewShowsDIB(view, header, bits);
  const bool wasHidden = shows && SendMessageA(view, IVM_HIDESELFRAME, 0, 0) != 0;
  if (view && kind) ViewReportProgress(view, kind, PROGRESS_BEGIN);
  const int result = call();
  if (view && kind) ViewReportProgress(view, kind, PROGRESS_END);
  if (shows && !wasHidden) {
    SendMessageA(view, IVM_SHOWSELFRAME, 0, 0);
    SendMessageA(view, IVM_ANIMATESELFRAME, 1, 0);
  }
  return result;
}

bool IsViewClass(HWND window) {
  char name[64] = {};
  GetClassNameA(window, name, sizeof name);
  return strcmp(name, IMAGEVIEW_CLASS) == 0 || strcmp(name, WATERMARKVIEW_CLASS) == 0;
}

}  // namespace

PF_EXTERN_C PF_API HWND FindViewControl(HWND window) {
  if (!window) return nullptr;
  switch (SendMessageA(window, IVM_GETKIND, 0, 0)) {
    case CTLKIND_SINGLE:
    case CTLKIND_MULTI:
    case CTLKIND_WATERMARK:
    case CTLKIND_WMPREVIEW:
      return window;
    default:
      return nullptr;
  }
}

PF_EXTERN_C PF_API int ViewShowsDIB(HWND window, const BITMAPINFOHEADER*, const void* bits) {
  // A frame answers the view's messages too; only the control itself holds the picture.
  if (!bits || !FindViewControl(window) || !IsViewClass(window)) return 0;
  const ViewControlState* state = ViewGetState(window);
  return state && state->picture.bits == bits ? 1 : 0;
}

PF_EXTERN_C PF_API int GetMaxEmbedSizeInView(HWND window, const BITMAPINFOHEADER* header,
                                             const BYTE* bits, int passwordMode, int* method) {
  return AroundView(window, header, bits, PROGRESS_OP_EMBEDSIZE,
                    [&] { return kqStego_GetMaxEmbedSize(header, bits, passwordMode, method); });
}

PF_EXTERN_C PF_API int EmbedInView(HWND window, BITMAPINFOHEADER** header, BYTE** bits,
                                   const void* data, DWORD length, int passwordMode,
                                   DWORD passwordLength, LPCSTR password, int cipher, int* method) {
  const BITMAPINFOHEADER* h = header ? *header : nullptr;
  const BYTE* b = bits ? *bits : nullptr;
  // An embedding that needs another bit count hands over a new picture and frees this one,
  // which the view still shows.
  if (h && method && ViewShowsDIB(FindViewControl(window), h, b)) {
    const int m = *method;
    const bool colorMap = (m >= 41 && m <= 43) || (m >= 81 && m <= 87);
    if (h->biBitCount != (colorMap ? 8 : 24)) return 0;
  }
  return AroundView(window, h, b, PROGRESS_OP_EMBED, [&] {
    return kqStego_Embed(header, bits, data, length, passwordMode, passwordLength, password, cipher,
                         method, 1);
  });
}

PF_EXTERN_C PF_API int IsEmbeddedExInView(HWND window, const BITMAPINFOHEADER* header,
                                          const BYTE* bits, StegoInfo* info, int* flags) {
  return AroundView(window, header, bits, 0,
                    [&] { return kqStego_IsEmbededEx(header, bits, info, flags); });
}

PF_EXTERN_C PF_API int IsEmbeddedInView(HWND window, const BITMAPINFOHEADER* header,
                                        const BYTE* bits, int* flags) {
  return IsEmbeddedExInView(window, header, bits, nullptr, flags);
}

PF_EXTERN_C PF_API int ExtractInView(HWND window, const BITMAPINFOHEADER* header, const BYTE* bits,
                                     DWORD passwordLength, LPCSTR password, BYTE** payload) {
  return AroundView(window, header, bits, PROGRESS_OP_EXTRACT, [&] {
    return kqStego_Extract(header, bits, passwordLength, password, payload);
  });
}

PF_EXTERN_C PF_API int GetFileHeaderFromDIBInView(HWND window, const BITMAPINFOHEADER* header,
                                                  const BYTE* bits, DWORD passwordLength,
                                                  LPCSTR password, StegoFileHeader* list) {
  return AroundView(window, header, bits, PROGRESS_OP_EXTRACT, [&] {
    return kqStego_GetFileHeaderFromDIB(header, bits, passwordLength, password, list);
  });
}
