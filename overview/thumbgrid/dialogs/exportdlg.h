// Helpers shared by the export, size, filter, slide-show and screen-saver dialogs.
#pragma once

#include <windows.h>

// Passes WM_MOUSEWHEEL and "MSWHEEL_ROLLMSG" on to the focused child (true when `message`
// was one of them).
bool ForwardDialogWheel(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// True when an export prefix stays inside its folder: no "\", "/", ":" and no "..", the
// text walked double-byte aware so that trail bytes never count.
bool ExportPrefixAllowed(LPCSTR prefix);

// Runs `write` (a settings write into `ini`, answering whether it was written) until it
// succeeds or the user gives up in the write-error box (caption "書き込みエラー: " and the
// ini's path, the Windows text of the error, Retry/Cancel, owned by `owner`). True written.
bool WriteSettingsOrTell(HWND owner, LPCSTR ini, bool (*write)(void* context), void* context);

template <class Write>
bool WriteSettingsOrTell(HWND owner, LPCSTR ini, Write write) {
  return WriteSettingsOrTell(
      owner, ini, [](void* w) { return (*static_cast<Write*>(w))(); }, &write);
}
