// The one export of the album shelf's design-set libraries (shelfskinlarge, shelfskinsmall,
// shelfskinalt): copies the set's display name (Shift-JIS, at most 64 bytes with its zero) into
// `name` and answers whether the set suits a screen of width x height pixels.
#pragma once

#include <windows.h>

#define ALBRES_NAME_SIZE 64

typedef BOOL (*ALBRES_ISENABLE_PROC)(int width, int height, char* name);

PF_BEGIN_DECLS
PF_API BOOL ALBRES_IsEnable(int width, int height, char* name);
PF_END_DECLS
