// The toolbar window `kqImageOV_Toolbar`: a row of command buttons with tool tips in front of an
// overview control, enabled by the control's OVM_QUERYCOMMAND answers.
#pragma once

#include <windows.h>

// Registers and unregisters the class with the library's module (the library's attach and
// detach).
void RegisterToolbarClass(HINSTANCE module);
void UnregisterToolbarClass(HINSTANCE module);
