// The process set-up that a Stegano object and a shell-extension object perform when they are
// constructed: the install folder, the PATH entry, the application core, the ini and help files.
// Compiled into hidecom and hideshell alike.
#pragma once

#include <windows.h>

namespace hidesetup {

constexpr int kPathBytes = 261;

struct Folders {
  char install[kPathBytes];  // without a trailing '\' unless given so
  char ini[kPathBytes];      // empty when it did not fit
};

// The install folder: the `Path` value of hidestarter's App Paths key, or, when the key or a
// non-empty value is missing, the folder of `self` (the server's own module). Never the current
// directory: that is the folder of whatever script or program created the object, which would
// then join PATH and receive hidestarter.INI; the binaries' folder has its ini files in the
// user's data folder.
void InstallFolder(HMODULE self, char* folder);
// Appends `folder` to the process's PATH unless the first case-blind occurrence of it is
// followed by ";" or the end of the text.
void AppendToPath(const char* folder);
// All steps: install folder, PATH, IPI_Initialize(IPI_INIT_OVERVIEW), the ini file
// "hidestarter.INI" and the help file "HELP\HIDEHELP.HLP" in the install folder (each step
// skipped when its path does not fit 261 bytes).
void Prepare(HMODULE self, Folders* out);

}  // namespace hidesetup
