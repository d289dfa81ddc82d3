// Helpers shared by the watermark dialogs: the folders they remember in the process's ini file.
#pragma once

#include <string>

namespace stegodlg {

// The ini file's text at section/key (at most 260 bytes), empty without an ini file.
std::string IniText(const char* section, const char* key);

// Writes the folder of `path` (its full path cut before the file-name part, with the
// separator) to IVCTLENV `key` when the process has an ini file.
void RememberFolder(const char* key, const char* path);

}  // namespace stegodlg
