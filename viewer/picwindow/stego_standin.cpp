// STAND-IN for the watermark container's dialogs until they are built in this library: the
// embed and extract dialogs answer "cancelled".
#include "picwindow_stego.h"

PF_EXTERN_C PF_API int kqStego_ExtractUI(HWND, LPCSTR, BITMAPINFOHEADER*, BYTE*, int, int, int,
                                         int) {
  return 0;
}

PF_EXTERN_C PF_API int kqStego_EmbedUI(HWND, BITMAPINFOHEADER**, BYTE**, DWORD, LPCSTR, int, BYTE**,
                                       DWORD*) {
  return 0;
}
