// Test seams of the format router's loader, for tests only: a slot's library may be renamed
// to a stub library, so that the loading rules are tested without shadowing a real codec.
#pragma once

#include <windows.h>

PF_BEGIN_DECLS
// Gives the slot of `type` the library name `name` (null: its own name again) and forgets
// the slot's module and the flags that belong to it (AVI or QuickTime), as at start.
PF_API void FormatRouterTest_SetLibraryName(int type, LPCSTR name);
// The loader's flags: bit 0 AVI initialised, bit 1 QuickTime initialised, bit 2 QuickTime
// ready.
PF_API int FormatRouterTest_GetFlags(void);
PF_END_DECLS
