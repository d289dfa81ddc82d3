// The album file commands' steps after their dialogs, shared with their checks.
#pragma once

#include "thumbgrid.h"

// Opens (OVM_OPENALBUM) or saves (OVM_SAVEALBUM) the chosen album; only when that succeeded
// the chosen file's folder goes to the folder key (OpenFileName, SaveFilePath) and the path
// into the recent list. False when the album message failed.
bool OpenChosenAlbum(HWND control, LPCSTR path);
bool SaveChosenAlbum(HWND control, LPCSTR path);

// Records a path in the recent list FileList0-9 of the process ini file: nothing when the list
// holds it already (compared without regard to case), else the first empty slot, else slot 0.
void RecordRecentAlbum(LPCSTR path);
