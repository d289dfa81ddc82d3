// The clipboard, within the process: one clipboard that every thread and window of the process
// shares. It is opened by one thread at a time (OpenClipboard names the window that opens it);
// EmptyClipboard makes that window the owner. Data put with SetClipboardData belongs to the
// clipboard from then on: global memory blocks (CF_TEXT, CF_DIB, CF_HDROP and every format
// other than the GDI ones) are freed with GlobalFree, CF_BITMAP and CF_PALETTE deleted with
// DeleteObject, when they are replaced or the clipboard is emptied. The caller keeps using a
// handle from GetClipboardData only while the clipboard is open and not emptied.
//
// CF_BITMAP and CF_DIB are each made from the other when only one was put (available, counted
// and enumerated after the formats put): a CF_DIB (bottom-up, BI_RGB, the bitmap's depth, the
// colour table of the CF_PALETTE when there is one) from the bitmap, a device-dependent bitmap
// compatible with the screen (through the CF_PALETTE when there is one) from the DIB. A made
// format is kept until the clipboard is emptied. No other format is made from another.
//
// Not built: delayed rendering (a null handle in SetClipboardData fails with
// ERROR_CALL_NOT_IMPLEMENTED), registered formats, clipboard viewers, and other processes.
//
// Where the code is: src/user/clipboard.cpp.
#pragma once

#include "platform/types.h"

#define CF_TEXT 1
#define CF_BITMAP 2
#define CF_DIB 8
#define CF_PALETTE 9
#define CF_HDROP 15

#define ERROR_CLIPBOARD_NOT_OPEN 1418L
#ifndef ERROR_NOT_FOUND
#define ERROR_NOT_FOUND 1168L
#endif

PF_BEGIN_DECLS
// Opens the clipboard for the calling thread, hWndNewOwner (may be null) being the window
// that opened it. FALSE with ERROR_ACCESS_DENIED while another thread has it open; TRUE when
// this thread has it open already (the window is then the one given last).
PF_API BOOL OpenClipboard(HWND hWndNewOwner);
// Closes it; FALSE with ERROR_CLIPBOARD_NOT_OPEN unless this thread has it open.
PF_API BOOL CloseClipboard(void);
// Frees every format and makes the opening window the owner (WM_DESTROYCLIPBOARD is sent to
// the previous owner first). Opened with a null window, the clipboard then has no owner and
// SetClipboardData fails until it is emptied by a window. Needs the clipboard open.
PF_API BOOL EmptyClipboard(void);
// Puts hMem as uFormat (replacing and freeing what that format held): a live global memory
// block, or a bitmap (CF_BITMAP) or palette (CF_PALETTE). Returns hMem; null with
// ERROR_CLIPBOARD_NOT_OPEN, ERROR_INVALID_HANDLE (a stale or wrong handle, format 0) or
// ERROR_ACCESS_DENIED (emptied without an owner).
PF_API HANDLE SetClipboardData(UINT uFormat, HANDLE hMem);
// The format's handle (made from the other picture format when needed); null with
// ERROR_CLIPBOARD_NOT_OPEN, or ERROR_NOT_FOUND when the format is not there.
PF_API HANDLE GetClipboardData(UINT uFormat);
PF_API BOOL IsClipboardFormatAvailable(UINT format);  // the clipboard need not be open
PF_API int CountClipboardFormats(void);
// The format after `format` (0: the first); 0 at the end with NO_ERROR, or with
// ERROR_CLIPBOARD_NOT_OPEN when this thread has not opened the clipboard.
PF_API UINT EnumClipboardFormats(UINT format);
PF_API HWND GetClipboardOwner(void);  // null when there is none or it was destroyed
PF_END_DECLS
