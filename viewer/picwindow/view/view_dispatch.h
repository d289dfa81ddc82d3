// Message handlers of the view control, registered by the file that implements them:
//
//   static const IvRegister kHandlers{{IVM_SETTOOL, &SetTool}, {WM_MOUSEMOVE, &MouseMove}};
//
// The window procedure of both view classes looks a message up here once the record exists
// (WM_CREATE is the procedure's own). kqImageWaterMarkView first asks the table of
// IvRegisterWaterMark, whose handlers may pass a message on with IvCommonMessage. A message
// of 0x7100-0x72FF without a handler sounds the alarm and answers 0; any other goes to
// DefWindowProc. Registering one message twice in a table stops the library at load.
//
// The same tables carry the internal steps IVX_* that one part of the control asks of
// another; they are called with IvCall and never reach the window procedure.
#pragma once

#include <initializer_list>
#include <utility>

#include "picwindow_view.h"

using IvHandler = LRESULT (*)(ViewControlState*, HWND, UINT, WPARAM, LPARAM);

struct IvRegister {
  IvRegister(std::initializer_list<std::pair<UINT, IvHandler>> handlers);
};
struct IvRegisterWaterMark {
  IvRegisterWaterMark(std::initializer_list<std::pair<UINT, IvHandler>> handlers);
};

// The handler of a message in the common table, or null.
IvHandler IvFindHandler(UINT message);

// The common handling of a message (the common table, the alarm for the private range,
// DefWindowProc), for handlers of the watermark class that pass a message on.
LRESULT IvCommonMessage(ViewControlState* state, HWND hwnd, UINT message, WPARAM wParam,
                        LPARAM lParam);

// Internal steps (range 0x7F00-0x7FFF, never sent as window messages).
#define IVX_FIRST 0x7F00
#define IVX_LAST 0x7FFF
// Paste the shown overlay into a picture being built: wParam DibImage* in/out (the picture
// may be replaced). Answer 1 when pasted.
#define IVX_PASTEOVERLAY 0x7F00
// The automatic embedding that ends every build: wParam DibImage* in/out (may be replaced).
#define IVX_AUTOEMBED 0x7F01

// The frames' registered wheel message: wParam the wheel delta.
#define IVX_WHEELROLL 0x7F02
// Frees the items prepared by the create-data command (at destruction).
#define IVX_FREEPREPARED 0x7F03

// Waits until no store worker runs (before a store is read or the stores are swapped).
#define IVX_WAITSTORE 0x7F04

// Calls the registered handler of an internal step; 0 when none is registered.
LRESULT IvCall(ViewControlState* state, HWND hwnd, UINT step, WPARAM wParam, LPARAM lParam);
