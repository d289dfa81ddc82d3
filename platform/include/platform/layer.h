// Functions of the platform layer itself (no counterpart on the original platform): the
// drive table, the per-user data folder and path conversion at the Linux edge.
//
// Where the code is (src/kernel/): paths.cpp drives, folders and path conversion; sibling.cpp
// the sibling-library lookup.
#pragma once

#include "platform/types.h"

PF_BEGIN_DECLS
// Maps drive letter `letter` to the Linux folder `linuxFolder` (UTF-8); null removes the
// mapping. C: is "/" unless mapped. Also read at start from $IMAGESUITE_DRIVES
// ("D=/mnt/d;E=/srv/e"); an entry may give the drive's type: "E:cdrom=/srv/e" (also
// "removable" and "ramdisk"). Mapping a letter again makes it a fixed drive.
PF_API BOOL PfSetDrive(char letter, const char* linuxFolder);
// The type GetDriveTypeA reports for a mapped letter (or C:): DRIVE_FIXED, DRIVE_REMOVABLE,
// DRIVE_CDROM or DRIVE_RAMDISK. FALSE for an unmapped letter or another type.
PF_API BOOL PfSetDriveType(char letter, UINT type);
// The layer's per-user data folder as a Linux path (UTF-8): $IMAGESUITE_DATA, else
// $XDG_DATA_HOME/imagesuite, else ~/.local/share/imagesuite. Returns the length copied.
PF_API DWORD PfGetDataFolder(char* buffer, DWORD size);
// A path of the suite (Shift-JIS, drive letter) to an absolute Linux path (UTF-8), with the
// case-insensitive resolution of existing components. Returns the length, 0 on failure.
PF_API DWORD PfToLinuxPath(LPCSTR suitePath, char* buffer, DWORD size);
// A Linux path (UTF-8, e.g. from the command line) to the suite's form (Shift-JIS, C:\...);
// an existing name without a Shift-JIS form is given as its alias. A name that does not exist
// and has no Shift-JIS form has no form in the suite: 0 with ERROR_INVALID_NAME.
PF_API DWORD PfFromLinuxPath(const char* linuxPath, LPSTR buffer, DWORD size);
// Removable media are the mount table's entries directly under /media/$USER/ or
// /run/media/$USER/ (mount points octal-escaped as the kernel writes them; odd lines skipped).
// The table is /proc/self/mounts, or the file given here (tests; null restores it).
PF_API void PfSetMountTable(const char* path);
// Forgets cached folders and drive tables so that a changed environment takes effect.
PF_API void PfResetEnvironmentCache(void);
// Tests only: runs Sleep, timed waits (WaitFor*, MsgWaitFor*, SendMessageTimeoutA) and window
// timers `factor` times faster (a wait of n ms lasts n / factor ms, at least 1); 1 is real
// time. GetTickCount is not scaled. Returns the previous factor.
PF_API DWORD PfSetTimeScale(DWORD factor);
PF_END_DECLS

PF_BEGIN_DECLS
// The upward call of a link cycle between two of the suite's libraries (pixcore ->
// colorquant, pixgeometry -> pixops, ...): finds `symbol` among the libraries already loaded,
// else loads lib<library>.so from the binaries' folder (never a search path) and looks there.
// Null when neither has it. Loaded libraries stay loaded for the life of the process.
PF_API void* PfFindSiblingProc(const char* library, const char* symbol);
PF_END_DECLS
