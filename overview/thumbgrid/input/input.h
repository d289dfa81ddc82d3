// Input of the overview control: menus, hooks, drag state, mouse, keys and dropped files. The
// functions here are the ones other parts of the library call directly.
//
// The record's mouse and drag fields, by meaning (the paint handler reads the first two):
//   mouse.buttonDown      the button-down point in view coordinates
//   mouse.lastMouse       the last mouse point in client coordinates
//   mouse.timers[0]       the running timer (1 drag scrolling, 2 rubber-band scrolling), 0 none
//   mouse.timers[1]       the drop target window
//   mouse.lastHitItem     the item pressed on, -1 none
//   dragValues[0], [1]    the button-down point in client coordinates
//   dragValues[2], [3]    the last mouse point in view coordinates
//   dragValues[4]         the interval of the running timer in milliseconds
//   dragValues[5]         the drop index, -1 none
//   dragFlags             the MK_* keys of the press
//   dragFlagBytes[0], [1] click pending, moved
//   dragStep              the interval of the drag-scrolling timer (100 from creation)
//   mouseValues[0], [1]   the drop point (client coordinates of the file-accepting window)
//   mouseValues[2]        the drop point lies outside that window's client area
//   mouseValues[3]        scrolling (set by the wheel, cleared when a scroll ends)
//   dragCommands[0], [1]  the last drag command, the last context command
//   dragData[0], [1]      the prepared dropped-file list (HGLOBAL), the file-accepting window
#pragma once

#include "thumbgrid.h"

namespace ovinput {

enum { kTimerDragScroll = 1, kTimerBandScroll = 2 };

inline HWND DropTarget(const OverviewControl* c) {
  return reinterpret_cast<HWND>(c->mouse.timers[1]);
}
inline void SetDropTarget(OverviewControl* c, HWND target) {
  c->mouse.timers[1] = reinterpret_cast<UINT_PTR>(target);
}
inline UINT_PTR RunningTimer(const OverviewControl* c) { return c->mouse.timers[0]; }
// The interval of the running timer (0 when none runs).
inline int RunningTimerInterval(const OverviewControl* c) {
  return c->mouse.timers[0] ? c->dragValues[4] : 0;
}
inline HGLOBAL DragData(const OverviewControl* c) { return static_cast<HGLOBAL>(c->dragData[0]); }
inline HWND AcceptingWindow(const OverviewControl* c) { return static_cast<HWND>(c->dragData[1]); }

// An overview control (IPI_IsWindow answers 256); a window of this process.
bool IsOverview(HWND window);
bool SameProcess(HWND window);
// The control's answer to OVN_QUERYDRAG, sent to itself.
LRESULT QueryDrag(HWND window);
// The cursor `id` (10001-10016) of the control, set as the current cursor.
void SetControlCursor(HWND window, int id);

// Starts (or re-times) the control's timer `id`; stops the other one first.
void StartInputTimer(OverviewControl* c, HWND window, UINT_PTR id, int interval);
// Stops the running timer.
void StopInputTimer(OverviewControl* c, HWND window);
// Frees the prepared dropped-file list and forgets the file-accepting window.
void FreeDragData(OverviewControl* c);

// True when two folders name the same folder: both are made full paths and normalised
// (kqModifyFolder) and then compared whole, case-insensitively and double-byte aware. A
// trailing separator does not count.
bool SameFolder(LPCSTR a, LPCSTR b);
// The folder part of a path (its full path without the file name) equals `folder`.
bool FileLiesInFolder(LPCSTR path, LPCSTR folder);

// Releases the process-wide input state (menu picture lists, hooks) when the last control
// goes.
void ReleaseInputProcessState();

}  // namespace ovinput
