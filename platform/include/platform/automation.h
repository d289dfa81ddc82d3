// The layer's test automation hook (no counterpart on the original platform): modal loops
// (dialogs, message boxes, popup menus) hand their window to a hook so that tests can drive
// them; without a hook and without a display they end at once with their default answer and
// are recorded.
//
// Where the code is (src/user/): automation.cpp the hook and the records; menus.cpp the
// popup-menu calls.
#pragma once

#include "platform/types.h"

#define PF_MODAL_DIALOG 1        // DialogBoxParamA / DialogBoxIndirectParamA
#define PF_MODAL_MESSAGEBOX 2    // MessageBoxA / MessageBoxIndirectA
#define PF_MODAL_POPUPMENU 3     // TrackPopupMenu(Ex), the menu bar and the system menu
#define PF_MODAL_COMMONDIALOG 4  // common dialogs
#define PF_MODAL_DRAGDROP 5      // DoDragDrop (the loop's own hidden window)

PF_BEGIN_DECLS
// Called on the modal's own thread once the modal is up (its loop running), with the
// modal's window (the dialog / message box window, the popup menu's window, or for the menu
// bar the window that has it) and kind.
typedef void(CALLBACK* PfModalHook)(HWND hwnd, int kind, void* user);
PF_API void PfSetModalHook(PfModalHook hook, void* user);  // null removes it
// What happened to modals that ran with no hook and no display: they ended at once with
// their default answer. Tests read (and clear) the record.
typedef struct {
  int kind;
  LONG_PTR result;
  char title[128];
} PfModalRecord;
PF_API int PfGetModalRecords(PfModalRecord* records, int max);  // returns count, clears
// Popup menus under the hook: choose an item by command id (0 = dismiss without a choice).
PF_API BOOL PfChooseMenuItem(HWND hwndMenuWindow, UINT id);
PF_API HMENU PfGetMenuOfWindow(HWND hwndMenuWindow);
PF_END_DECLS
