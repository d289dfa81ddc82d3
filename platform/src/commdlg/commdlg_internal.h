// Shared machinery of the common dialogs: the frame (running a dialog as a common dialog,
// its hook child, the thread's extended error), the folder browser's use of it, and the
// printer table. Not part of the layer's public interface.
#pragma once

#include <string>
#include <vector>

#include "commctrl.h"
#include "commdlg.h"
#include "print/print_internal.h"
#include "windows.h"

namespace pf::cdlg {

// The calling thread's CommDlgExtendedError value.
void SetError(DWORD code);

// True when `size` is one of the accepted version tags of a record: its 32-bit size or
// this build's sizeof (else the error is set to CDERR_STRUCTSIZE).
bool CheckSize(DWORD size, DWORD size32, size_t native);

// Creates the frame `t` (modal), runs it as a common dialog of `kind` (the automation hook
// sees PF_MODAL_COMMONDIALOG) and returns the EndDialog value; -1 when it cannot be
// created. `proc` gets `param` with WM_INITDIALOG; `instance` is the module whose resources the
// frame's controls name (a caller's template).
INT_PTR RunFrame(const PF_DLGTEMPLATE& t, HWND owner, int kind, DLGPROC proc, LPARAM param,
                 HINSTANCE instance = nullptr);

// A dialog's state, kept in a window property so that the caller's hooks keep the dialog's
// DWLP_USER for themselves.
void Attach(HWND dlg, void* state);
template <class T>
T* Attached(HWND dlg) {
  return static_cast<T*>(GetPropA(dlg, "PfCommonDialog"));
}

// The template of a hook dialog: the module's named template, or the caller's in-memory
// one (`byHandle`); null (CDERR_FINDRESFAILURE / CDERR_NOTEMPLATE set) when missing.
const PF_DLGTEMPLATE* HookTemplate(HINSTANCE inst, LPCSTR name, const void* handle, bool byHandle);

// The hook dialog: a child of `frame` from `t` (an empty child when null) whose procedure
// is the caller's hook (may be null); WM_INITDIALOG gets `param`. Null when it cannot be made.
HWND CreateHookChild(HWND frame, HINSTANCE inst, const PF_DLGTEMPLATE* t, LPOFNHOOKPROC hook,
                     LPARAM param);

// Sends WM_NOTIFY `code` from the frame to the hook dialog and returns its DWLP_MSGRESULT.
LRESULT NotifyHook(HWND hookDlg, HWND frame, NMHDR* hdr, UINT code);

// Copies `s` with a NUL into `buf` of `size` bytes; returns the size needed (length + 1).
// Nothing is copied when it does not fit.
LRESULT CopyOut(const std::string& s, WPARAM size, LPARAM buf);

// A control's text.
std::string ItemText(HWND dlg, int id);

// Byte offset of the last component of a Shift-JIS path (after its last separator).
size_t NameOffset(const std::string& path);

// Moves every child of `dlg` (but `except`) by (dx, dy) pixels.
void ShiftChildren(HWND dlg, HWND except, int dx, int dy);

// The dialogs' small pictures (16 x 16, drawn by the layer): an image list the caller
// destroys, indexed by these.
enum { kFolderPicture, kFilePicture, kDrivePicture, kScreenPicture, kPictureCount };
HIMAGELIST SmallPictures();

// ---- printers (the print area's table) ----------------------------------------------------
using print::FindPaper;
using print::FindPrinter;
using print::Paper;
using print::Printer;
using print::Printers;

// The printer setup dialog of page setup: printer, paper, source, orientation. TRUE when
// OK changed `dm` (and `printer`).
bool PrintSetup(HWND owner, std::string& printer, DEVMODEA& dm);

}  // namespace pf::cdlg
