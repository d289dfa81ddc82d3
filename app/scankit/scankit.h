// scankit: the scanner library the overview control's scanner commands call, over SANE.
// Whether a scanner is present, source selection and acquisition: each acquisition hands back
// one scanned page as a movable global memory block holding a packed DIB (header, colour table,
// bits), and 0 when the batch has ended (a flatbed source after its page, a document feeder
// when it runs out of paper) or no scanner can be used.
#pragma once

#include <windows.h>

PF_BEGIN_DECLS
// The scanner-present query (the library's first function): 1 when SANE lists a device, else 0.
// It never waits for SANE (menus ask it as they open): the first call starts the discovery on a
// thread of its own and answers 1 until it has ended (a scanner is offered while the search
// runs); the answer is then kept, and brought up to date by ScanKit_SelectSource and
// ScanKit_Acquire.
int ScanKit_IsAvailable(void);
// Source selection for the owner window: the first device SANE lists becomes the source of the
// following acquisitions. 1 when a source was chosen, 0 when there is none.
int ScanKit_SelectSource(HWND owner);
// The next page of the current batch from the chosen source (the first device when none was
// chosen): a GMEM_MOVEABLE block with a packed DIB of 1 bit (line art), 8 bits with a grey
// table, or 24 bits; 0 when the batch ended, on any scanner error, and without a device.
// `flags` is reserved (0). `window` (may be null) receives the scanner's own window: the
// library shows none, so it is always null.
HGLOBAL ScanKit_Acquire(HWND owner, DWORD flags, HWND* window);
PF_END_DECLS
