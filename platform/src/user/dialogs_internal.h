// The dialog machinery shared by dialogs.cpp, msgbox.cpp and the common dialogs' frame
// (commdlg/frame.cpp). Not part of the layer's public interface.
#pragma once

#include "windows.h"

namespace pf {
namespace dlg {

// A dialog from a template (modal: not shown, EndDialog ends the loop instead of hiding).
HWND CreateIndirect(HINSTANCE inst, const PF_DLGTEMPLATE* t, HWND parent, DLGPROC proc,
                    LPARAM param, bool modal);
// The owner of a modal dialog or message box whose caller gave `parent`: the top-level
// window of `parent` (null: none).
HWND ModalOwner(HWND parent);
// Runs the modal loop of `dlg` (created modal) with `owner` disabled, handing it to the
// automation hook as `kind`. Without a hook it ends at once: a dialog as if Esc was pressed,
// a message box with `defaultAnswer`. Destroys the dialog; returns the EndDialog value.
INT_PTR RunModal(HWND dlg, HWND owner, int kind, int defaultAnswer);

}  // namespace dlg
}  // namespace pf
