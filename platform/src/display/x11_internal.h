// Private header of the X11 display backend (libplatformx11.so). One connection per process,
// opened with Xlib's thread support; one thread of the backend reads every event and hands it
// on: first to the filters, then to wait_event's waiters, then to the backend's own handling
// (windows, input). Top-level windows of the layer are X windows of the same rectangle;
// child windows stay in their top-level window's pixels.
//
// Threads that reach Xlib: the event thread (events, filters, keys, focus, selections, drags)
// and every thread that owns windows (making and destroying X windows, properties, presenting,
// the pointer and cursors, the clipboard, the bell). Xlib's thread support covers their
// requests. It does not cover the input method: XFilterEvent calls the input method's filter
// with an input context that another thread may be destroying or changing, and a reply of an
// input method server may be read by either thread. So the input method (its contexts, their
// focus and spot, the filter and the key lookup) is used on the event thread alone; other
// threads hand their part to it with on_event_thread.
#pragma once

#include "platform/types.h"  // before Xlib, whose macros (None, Bool, Status) it must not see

#include <X11/Xlib.h>

#include <functional>
#include <vector>

namespace pf {
namespace win {
struct Backend;
}
}  // namespace pf

namespace pfx {

Display* display();
// The X window of a top-level window (0 when it has none); the layer's window of an X window
// (null when it is not ours).
Window xwindow_of(HWND top);
HWND hwnd_of(Window w);
Atom atom(const char* name);  // interned once, cached
// The server time of the last event with one (for selection requests and focus changes).
Time last_event_time();
// Up to `count` 32-bit items of a window's property of that type (longs, as Xlib hands them
// out); empty when it is absent or of another type or format.
std::vector<long> get_longs(Window w, Atom prop, Atom type, long count);
// Filters see every event, on the event thread, before the backend's own handling; true
// consumes it. Added once, never removed.
void add_event_filter(bool (*filter)(XEvent&));
// Waits up to `timeout_ms` for an event that `match` accepts (called on the event thread),
// copied to `out`; other events are handled meanwhile, and so are messages sent to the
// calling thread. False on time-out.
bool wait_event(bool (*match)(XEvent&, void*), void* ctx, XEvent* out, int timeout_ms);
// Runs `task` on the event thread, after the events that reached the display before it (also
// when called there); nothing waits for it. While the process ends it may never run.
void on_event_thread(std::function<void()> task);

// ---- between the backend's own files ----------------------------------------------------------
// Events for windows, input and focus (event thread).
void handle_window_event(XEvent& ev);
void handle_input_event(XEvent& ev);
// Set-up once connected: the window entries of the backend table; the input method.
void init_windows(pf::win::Backend* table);
void init_input();
void init_desktop(pf::win::Backend* table);  // the screen saver and the root background
// The input method's context of a new X window (none without an input method) is made on the
// event thread and given to the window's entry with set_ic (false when the window is gone or
// has one: the context is not taken); a context is destroyed there too. ic_of and focus_ic are
// for the event thread.
void request_ic(Window w);
bool set_ic(Window w, XIC ic);
void destroy_ic(XIC ic);
XIC ic_of(Window w);
void focus_ic(XIC ic, bool focus);
// The caret was drawn in `hwnd` at `client` (its bottom left): the spot of the input context of
// its top-level X window (when the input method composes over the spot). The spot last noted
// for an X window (window coordinates); false when none was.
void caret_moved(HWND hwnd, POINT client);
bool ic_spot(Window w, XPoint* spot);
// A button pressed or released on one of the layer's X windows (event thread): the window that
// holds the buttons takes the capture's grab when the capture window is not on the screen.
void note_button(const XButtonEvent& b);
// Grabs the pointer again as the layer's capture and ClipCursor ask (after another grab).
void regrab();
// Shows `c` (0: the default) over every top-level window.
void define_cursor(Cursor c);
// Presents with MIT-SHM when the server has it (true) or with XPutImage; answers whether
// MIT-SHM is used from now on (false when unavailable).
bool use_shm(bool on);
// Presents the part `r` (window coordinates) of a top-level window's pixels now.
void present(HWND top, const RECT& r);
// The time base of the layer's input: a server time turned into the layer's milliseconds.
unsigned long layer_time(Time t);

}  // namespace pfx
