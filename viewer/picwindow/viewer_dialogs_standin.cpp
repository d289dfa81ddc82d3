// STAND-IN for the viewer dialogs (resize, drop, version, options, properties) that the view
// control's commands run, until their own definitions are linked into this library: weak
// definitions, replaced by the dialogs' strong ones. The modal dialogs end at once as
// cancelled (the version dialog as closed) and no properties dialog is made.
#include "viewer_dialogs.h"

__attribute__((weak)) ResizeParam* ViewResizeParam() {
  static ResizeParam param{RESIZEPARAM_SIZE, 0, 0, 0, 0, 1, 1, 0, 0, 0};
  return &param;
}

// The dialogs end at once, as cancelled.
__attribute__((weak)) INT_PTR CALLBACK ViewResizeDialogProc(HWND dialog, UINT message, WPARAM,
                                                            LPARAM) {
  if (message == WM_INITDIALOG) EndDialog(dialog, IDCANCEL);
  return FALSE;
}
__attribute__((weak)) INT_PTR CALLBACK ViewOptionsDialogProc(HWND dialog, UINT message, WPARAM,
                                                             LPARAM) {
  if (message == WM_INITDIALOG) EndDialog(dialog, IDCANCEL);
  return FALSE;
}
__attribute__((weak)) INT_PTR CALLBACK ViewPropertiesDialogProc(HWND, UINT, WPARAM, LPARAM) {
  return FALSE;
}

__attribute__((weak)) DropChoiceParam* ViewDropParam() {
  static DropChoiceParam param{DROPCHOICEPARAM_SIZE, nullptr, 0, nullptr};
  return &param;
}
__attribute__((weak)) INT_PTR CALLBACK ViewDropDialogProc(HWND dialog, UINT message, WPARAM,
                                                          LPARAM) {
  if (message == WM_INITDIALOG) EndDialog(dialog, IDCANCEL);
  return FALSE;
}
__attribute__((weak)) INT_PTR CALLBACK ViewVersionDialogProc(HWND dialog, UINT message, WPARAM,
                                                             LPARAM) {
  if (message == WM_INITDIALOG) EndDialog(dialog, IDOK);
  return FALSE;
}
