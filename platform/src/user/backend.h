// The window core's table of calls into a display backend. Headless (the default) there is
// none: GetBackend() answers null and the core keeps everything in its own tables. With a
// display (DISPLAY set, IMAGESUITE_DISPLAY not "none") the first call loads the backend's
// own library, which fills the table once; a library that fails to load or to connect leaves
// the layer headless (logged). Entries may be null. The core calls them without its window
// lock held, on any thread; top-level windows only unless stated.
#pragma once

#include <string>

#include "platform/types.h"

namespace pf {
namespace win {

// Whether the process may show windows: a display backend is loaded, or running without a
// display was chosen (IMAGESUITE_DISPLAY=none). Otherwise false with the reason in `why`
// (DISPLAY not set, or the display cannot be opened).
bool DisplayUsable(std::string* why);

struct Backend {
  // A top-level window was created, shown, hidden, moved, sized, restacked (`swpFlags` without
  // SWP_NOZORDER), restyled, retitled, given an icon, minimised, maximised or restored: the
  // backend brings its window in line with the core's state.
  void (*window_changed)(HWND top, UINT swpFlags);
  // A top-level window is being destroyed (still valid).
  void (*window_destroyed)(HWND top);
  // After each dispatched message, on the dispatching thread: presents what was drawn since,
  // and applies what the display asked of this thread's windows meanwhile.
  void (*flush)();
  void (*set_foreground)(HWND top);                // SetForegroundWindow
  void (*set_capture)(HWND hwnd);                  // SetCapture (null: ReleaseCapture)
  void (*clip_cursor)(const RECT* screen);         // ClipCursor (null: free)
  void (*warp_cursor)(int x, int y);               // SetCursorPos
  void (*set_cursor)(HCURSOR cursor, BOOL shown);  // SetCursor / ShowCursor
  void (*beep)();                                  // MessageBeep
  // The caret was drawn in `hwnd` (any window) with its bottom left at `client`: where the
  // input method shows what is being composed.
  void (*caret_moved)(HWND hwnd, POINT client);
  // SC_MOVE / SC_SIZE (`sc` with the hit-test edge in its low bits) at `start` (screen):
  // true when the display's window manager runs the move, false to run the layer's own loop.
  bool (*move_size)(HWND top, WPARAM sc, POINT start);
  // The work area (screen minus panels), false when the display does not say.
  bool (*work_area)(RECT* area);
  // Clipboard and drag and drop with other programs:
  void (*clipboard_owned)();   // the process's clipboard got new data: take the selection
  bool (*clipboard_import)();  // another program owns it: read its offer into the clipboard
  // DoDragDrop left the suite's windows: drags `uri_list` to other programs until the button
  // is released (the DROPEFFECT of the drop) or the pointer is back over one of the suite's
  // windows with the button held (kDragBack).
  DWORD (*drag_outside)(const char* uri_list, DWORD allowed_effects);
  // The screen saver and the desktop picture (src/display/desktop.cpp):
  // suspends (or resumes) the server's screen saver and power saving while this process lives.
  bool (*suspend_screensaver)(bool suspend);
  // The root window's background becomes `pixels` (0x00RRGGBB rows, `width` x `height`), kept
  // after the process ends, named by _XROOTPMAP_ID and ESETROOT_PMAP_ID.
  bool (*set_root_background)(const uint32_t* pixels, int width, int height);
};
constexpr DWORD kDragBack = 0xFFFFFFFFu;

// The loaded backend, or null (headless). Loads it on first call.
const Backend* GetBackend();

}  // namespace win
}  // namespace pf

// The backend library's entry point: fills `table` and answers true when it connected.
extern "C" bool PfDisplayBackendInit(pf::win::Backend* table);
