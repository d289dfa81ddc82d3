// Input method: the default input-method window of a thread and the status-window commands
// sent to it.
//
// There is no real input method here (typed text comes from the display backend, see
// message.h). What the suite relies on is the default input-method window, to which a
// full-screen window sends WM_IME_CONTROL with IMC_CLOSESTATUSWINDOW so that no status window
// stands over it. Each thread has one such window, of class "IME", made on the thread's first
// ImmGetDefaultIMEWnd; it is a message-only window here (the original platform makes it a
// hidden top-level window), so it does not appear in window enumerations or on the display.
// It keeps whether its status window is open: open at first, closed by IMC_CLOSESTATUSWINDOW,
// opened by IMC_OPENSTATUSWINDOW; both answer 0, other commands answer 0 and change nothing.
//
// Where the code is: src/imm/imm.cpp.
#pragma once

#include "platform/types.h"

// WM_IME_NOTIFY commands (wParam).
#ifndef IMN_CLOSESTATUSWINDOW
#define IMN_CLOSESTATUSWINDOW 0x0001
#endif
#ifndef IMN_OPENSTATUSWINDOW
#define IMN_OPENSTATUSWINDOW 0x0002
#endif

// WM_IME_CONTROL commands (wParam), sent to an input-method window.
#ifndef IMC_CLOSESTATUSWINDOW
#define IMC_CLOSESTATUSWINDOW 0x0021
#endif
#ifndef IMC_OPENSTATUSWINDOW
#define IMC_OPENSTATUSWINDOW 0x0022
#endif

PF_BEGIN_DECLS
// The default input-method window of the thread that owns hWnd, made when that thread asks
// first. Null for an invalid window, and when another thread asks before the owning thread
// has one (the original platform makes it with the thread's first window).
PF_API HWND ImmGetDefaultIMEWnd(HWND hWnd);

// Tests: whether the status window of the input-method window hImeWnd is open (FALSE as well
// for a window that is not an input-method window).
PF_API BOOL PfImeStatusWindowOpen(HWND hImeWnd);
PF_END_DECLS
