// The suite's paths and the Linux paths behind them (paths.cpp): the layer's per-user data
// folder and the install folder's writable parts in it, removable media and drive letters
// (mounts.cpp), and the conversion of paths both ways. Not part of the layer's public interface.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/types.h"

namespace pf {

// ---- folders ---------------------------------------------------------------------------
// The layer's per-user data folder (Linux path, no trailing slash): $IMAGESUITE_DATA when
// set, else $XDG_DATA_HOME/imagesuite, else ~/.local/share/imagesuite. Created on demand.
std::string DataFolder();
// Sub-folder of the data folder (created on demand): "Windows", "Windows/System", "Temp"...
std::string DataSubfolder(std::string_view name);
// The writable parts of the install folder (the binaries' folder, where the programs keep
// their albums and settings) live per user in the data folder, under the same relative names:
// the folders ALBUM, IMAGE, ITEMIMAGE and DESIGN, the ini files of SYS and the install
// folder's own ini files (names compared without case). `linuxPath` (absolute, normalised)
// inside one of them becomes the same path in the data folder; any other path is kept. The
// first mapping of a process seeds the user's SYS with the shipped ini files it lacks.
std::string UserDataPath(std::string linuxPath);
// A mounted removable medium: its folder (Linux) and whether it is a disc (iso9660, udf).
struct Medium {
  std::string folder;
  bool cdrom = false;
};
// The media of a mount table (/proc/self/mounts format) mounted under /media/<user>/ or
// /run/media/<user>/, in the table's order; odd lines are skipped.
std::vector<Medium> ParseMounts(std::string_view table, std::string_view user);
// The media of the current mount table (PfSetMountTable).
std::vector<Medium> MountedMedia();
// The removable media with their drive letters: the free letters after the drive table's
// highest (C: at least), in the mount table's order. Re-reads the mount table.
struct MediumDrive {
  char letter;
  Medium medium;
};
std::vector<MediumDrive> RemovableDrives();
// The drive type the drive table gives a letter (PfSetDriveType, $IMAGESUITE_DRIVES); 0 when
// it gives none (a mapped drive is then fixed).
UINT DriveTableType(char letter);

// Forget cached folders and drive tables (tests that change the environment).
void ResetFolderCache();

// ---- paths -------------------------------------------------------------------------------
// Turns a path of the suite (Shift-JIS, drive letter, '\' or '/') into an absolute, lexically
// normalised Linux path (UTF-8). Relative paths are taken from the current folder; a path
// without a drive is on C:, which is the Linux root unless the drive table says otherwise.
// Fails with ERROR_INVALID_NAME / ERROR_INVALID_DRIVE / ERROR_BAD_PATHNAME set.
bool ToLinuxPath(LPCSTR path, std::string& out);
// As ToLinuxPath, then resolves each existing component case-insensitively (ASCII folding)
// when the exact name is missing. The last component may not exist (it keeps its spelling).
bool ResolvePath(LPCSTR path, std::string& out);
// A Linux path (UTF-8) back to the suite's form: drive letter, backslashes, Shift-JIS.
std::string ToSuitePath(std::string_view linuxPath);
// The names ".<name>.<pid>-<n>.tmp~" (replacements' temporaries of `name`) in `folder`
// (Linux), from the folder's names as ResolvePath's look-up without case keeps them: a folder
// of many names costs its listing once, not on every call.
std::vector<std::string> TemporaryNamesOf(const std::string& folder, const std::string& name);
// The components of a Shift-JIS path split at '\\' and '/' (never at a trail byte); empty
// components are kept or dropped.
std::vector<std::string> SplitSjisPath(std::string_view path, bool keepEmpty = true);

}  // namespace pf
