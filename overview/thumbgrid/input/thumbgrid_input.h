// Input of the overview control: the mouse and drag state kept in the record, the drag between
// two controls of the process, the control's menus and the thread hooks that offer keyboard
// messages to the modeless dialogs.
#pragma once

#include <windows.h>

// Mouse and drag state.
typedef struct MouseState {
  POINT buttonDown;
  POINT lastMouse;
  UINT_PTR timers[2];
  INT lastHitItem;  // -1 = none
} MouseState;

// The drag between two controls of the process (OVM_GETDRAGINFO of the dragging control).
typedef struct DragInfo {
  HWND source;   // the dragging control
  HWND target;   // the window under the cursor (the control itself until the cursor leaves it)
  INT position;  // the drop position: an item index in the target, or -1
  INT x, y;      // where the button went down (client coordinates of the source)
  INT keys;      // the MK_* keys of that press
  INT command;   // the drag menu's default command
} DragInfo;

#define IDM_CANCEL 65535  // the Cancel item of the drop menus; reads as -1
PF_BEGIN_DECLS
// Menus of the control: loaded owner-drawn with the process's two picture lists, released,
// and tracked for a control (the chosen command, -1 for Cancel, 0 for none).
HMENU kqImageOV_LoadMenu(HWND control, HINSTANCE instance, LPCSTR name);
LRESULT kqImageOV_SetMenuOwnerDraw(HWND control, HMENU menu);
BOOL kqImageOV_DestroyMenu(HMENU menu);
int kqImageOV_TrackPopupMenu(HMENU menu, int x, int y, HWND control);
// Thread hooks that offer keyboard messages to the modeless dialogs of every control.
int kqImageOV_SetHook(int install);
int kqImageOV_IsDialogMessage(MSG* msg);
PF_END_DECLS
