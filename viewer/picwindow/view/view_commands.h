// The commands of the view control that run the viewer's dialogs (view_command_dialogs.cpp),
// called by its command handler (view_commands.cpp).
#pragma once

#include <string>

#include "picwindow_view.h"

// IVCMD_PROPERTIES: shows the modeless properties dialog, creating it when none is open.
void ViewShowProperties(ViewControlState* s, HWND hwnd);
// IVCMD_PRINT: the print dialog with the shown picture (and selection) of the control.
void ViewPrint(ViewControlState* s, HWND hwnd);
// IVCMD_OPTIONS: the options dialog; its choices are applied and written to the ini file.
void ViewRunOptions(ViewControlState* s, HWND hwnd);
// IVCMD_RESIZE: the resize dialog, then the resize as an undoable edit.
void ViewResize(ViewControlState* s, HWND hwnd);
// An edit that replaces the picture: the stored one becomes the undo state, the new one is
// handed over (IVM_SETDIB, a copy is taken) and the picture is marked modified.
void ViewReplacePicture(ViewControlState* s, HWND hwnd, DibImage* picture);
// The check of a JPEG saved with hidden data: the file (a memory file, read from its start)
// decoded as the save reads it back, at 32 bits, holds exactly `length` bytes of `payload`
// (taken out with the password when passwordMode is 1). False also when it cannot be read.
bool ViewJpegHoldsWatermark(HWND hwnd, MemFile* file, const BYTE* payload, size_t length,
                            int passwordMode, const std::string& password);
