// STAND-IN for the watermark container's dialogs until they are built in this library: the
// embed dialog answers "cancelled".
#include "picwindow_stego.h"

PF_EXTERN_C PF_API int kqStego_EmbedUI(HWND, BITMAPINFOHEADER**, BYTE**, DWORD, LPCSTR, int, BYTE**,
                                       DWORD*) {
  return 0;
}
