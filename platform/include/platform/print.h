// Printing: documents on printer device contexts.
//
// A printer DC comes from CreateDCA("WINSPOOL", device, NULL, devmode) (gdi.h; the devmode
// is a DEVMODEA of commdlg.h, null or unusable for the printer's defaults). Its pages are
// PDF pages of the paper's size and orientation whose device units are printer pixels;
// SetDIBitsToDevice and StretchDIBits put pictures in losslessly at the printer's resolution
// (consecutive rows of one picture join into one image per band), PatBlt and FillRect fill
// with solid colours, and other drawing fails with ERROR_CALL_NOT_IMPLEMENTED. EndDoc sends
// the document to its CUPS queue, or writes it to DOCINFOA's lpszOutput, or for the built-in
// file printer "PDF" to the documents folder as "<document name>.pdf" (" (2)" and so on
// when taken); files are written through a temporary file renamed into place. A document
// whose DC is deleted, or whose thread or process ends, before EndDoc is discarded.
//
// Where the code is (src/print/): printers.cpp the printer table, its settings records and
// CUPS; printdc.cpp the printer DCs, documents and pages.
#pragma once

#include "platform/types.h"

#define SP_ERROR (-1)
#define SP_APPABORT (-2)
#define SP_USERABORT (-3)
#define SP_OUTOFDISK (-4)

typedef struct _DOCINFOA {
  int cbSize;
  LPCSTR lpszDocName;   // the job's title (Shift-JIS)
  LPCSTR lpszOutput;    // a file to write the document to, or null
  LPCSTR lpszDatatype;  // ignored
  DWORD fwType;         // ignored
} DOCINFOA, *LPDOCINFOA;
typedef DOCINFOA DOCINFO;
typedef LPDOCINFOA LPDOCINFO;

PF_BEGIN_DECLS
// Starts a document on a printer DC: the job id (> 0), or SP_ERROR (a DC that is not a
// printer's or already holds a document: ERROR_INVALID_PARAMETER; an information context:
// ERROR_INVALID_HANDLE; cairo, which writes the PDF, missing (libcairo.so.2, opened with the
// first document): ERROR_MOD_NOT_FOUND).
PF_API int StartDocA(HDC hdc, const DOCINFOA* lpdi);
// Starts a page (> 0), or SP_ERROR outside a document or inside a page.
PF_API int StartPage(HDC hdc);
// Ends the page (> 0), or SP_ERROR when none is open.
PF_API int EndPage(HDC hdc);
// Ends the document and delivers it (> 0); SP_ERROR with the error when it cannot be
// written or sent (nothing is left behind then).
PF_API int EndDoc(HDC hdc);
// Discards the document (> 0), or SP_ERROR without one.
PF_API int AbortDoc(HDC hdc);
PF_END_DECLS

#define StartDoc StartDocA
