// The common dialogs' functions the viewer frames use, bound by name in `picdialogs`; until
// that library is present their stand-ins here do the work.
#pragma once

#include <stddef.h>

#include <windows.h>

#include <string>
#include <vector>

namespace frame {

// kqImage_GetFileName in command-line mode: the file names of text[0, length). The stand-in
// splits by the platform's command-line rules, every token a name.
std::vector<std::string> SplitFileNames(const char* text, size_t length);

// kqImage_GetOpenFileName over the writable image types, with the process-wide filter index
// and name buffer: true and the chosen path when the user chose a file. The stand-in runs
// the platform's open dialog with the types' filters.
bool ChooseImageFile(HWND owner, std::string* path);

}  // namespace frame
