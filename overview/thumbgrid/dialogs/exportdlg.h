// Helpers shared by the export, size, filter, slide-show and screen-saver dialogs.
#pragma once

#include <windows.h>

// Passes WM_MOUSEWHEEL and "MSWHEEL_ROLLMSG" on to the focused child (true when `message`
// was one of them).
bool ForwardDialogWheel(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// True when an export prefix stays inside its folder: no "\", "/", ":" and no "..", the
// text walked double-byte aware so that trail bytes never count.
bool ExportPrefixAllowed(LPCSTR prefix);
