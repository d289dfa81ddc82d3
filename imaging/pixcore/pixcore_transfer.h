// The image core's pixel transfers (set bits, blit, cut, fill), alpha channel and
// transparent colour, and colour counting and palette sorting.
#pragma once

#include <windows.h>

PF_BEGIN_DECLS
// Pixel transfer.
int DIB_SetBits(const BITMAPINFOHEADER* header, BYTE* bits, int flags, int firstRow, int lines,
                const BYTE* source);
int DIB_BitBlt(const BITMAPINFOHEADER* dstHeader, BYTE* dstBits, int dstX, int dstY, int width,
               int height, const BITMAPINFOHEADER* srcHeader, const BYTE* srcBits, int srcX,
               int srcY, int skipTransparent, int unused);
// The source pair is read-only and the result comes back through the two out-pointers, in the same
// header and bits form that DIB_Alloc uses.
int DIB_Cut(const BITMAPINFOHEADER* header, const BYTE* bits, int x, int y, int width, int height,
            BITMAPINFOHEADER** outHeader, BYTE** outBits);
int DIB_FillColor(COLORREF colour, int index, const BITMAPINFOHEADER* header, BYTE* bits);

// Alpha channel and transparent colour.
int DIB_GetAlphaChannelIndex(const BITMAPINFOHEADER* header);
int DIB_SetAlphaChannel(BITMAPINFOHEADER* header, BYTE* bits, int alpha);
int DIB_ResetAlphaChannel(BITMAPINFOHEADER* header, BYTE* bits);
int DIB_GetAlphaChannel(const BITMAPINFOHEADER* srcHeader, const BYTE* srcBits,
                        BITMAPINFOHEADER* maskHeader, BYTE* maskBits);
int DIB_SetTransparentColor(COLORREF colour, BITMAPINFOHEADER* header, BYTE* bits);
COLORREF DIB_GetTransparentColor(const BITMAPINFOHEADER* header, const BYTE* bits);
int DIB_OverlapTransparentColor(const BITMAPINFOHEADER* srcHeader, const BYTE* srcBits,
                                BITMAPINFOHEADER* dstHeader, BYTE* dstBits, int mode);

// Colour counting and palette sorting.
int DIB_CountColorIndex(const BITMAPINFOHEADER* header, const BYTE* bits, const RECT* rect,
                        int flag, int limit, int* counts);
int DIB_CountColorRGB(const BITMAPINFOHEADER* header, const BYTE* bits, const RECT* rect, int flag,
                      int maximum, RGBQUAD* colours, int* counts);
int DIB_SortColorTable(int mode, int count, int* keys, RGBQUAD* colours, int* order);
PF_END_DECLS
