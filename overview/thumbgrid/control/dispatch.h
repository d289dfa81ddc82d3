// Message registration: each source file registers the messages it handles with a file-scope
//
//   static const OvRegister kHandlers{{OVM_X, &HandleX}, {WM_PAINT, &HandlePaint}};
//
// and the dispatcher (kqImageOverView) calls the handler registered for a message. A handler
// gets the control's record, never null: a private message (0x6E00-0x6F7F) to a window
// without a record is answered before any handler runs, and so is every other message except
// WM_CREATE (whose handler gets null and attaches the record). Registering one message twice
// stops the process at load time with a message naming it.
#pragma once

#include <initializer_list>
#include <utility>

#include "thumbgrid.h"

using OvHandler = LRESULT (*)(OverviewControl*, HWND, UINT, WPARAM, LPARAM);

struct OvRegister {
  OvRegister(std::initializer_list<std::pair<UINT, OvHandler>> handlers);
};

// The handler registered for a message, or null.
OvHandler FindHandler(UINT message);
