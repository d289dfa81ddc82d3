// Stand-ins for the common dialogs' functions that the viewer frames bind by name: the real
// functions of `picdialogs` are used once that library is present.
#include "picdialogs_standin.h"

#include <windows.h>

#include <commdlg.h>

#include "appcore.h"
#include "frame.h"
#include "picdialogs.h"  // kqImage_GetFileName, kqImage_FreeFileName: called through their types

namespace frame {
namespace {

using GetFileNameProc = decltype(&kqImage_GetFileName);
using FreeFileNameProc = decltype(&kqImage_FreeFileName);

}  // namespace

// Uses the library only when both functions are found, since a list filled by one must be given
// back through the other; otherwise SplitCommandLine does the splitting.
std::vector<std::string> SplitFileNames(const char* text, size_t length) {
  auto get = (GetFileNameProc)PfFindSiblingProc("picdialogs", "kqImage_GetFileName");
  auto release = (FreeFileNameProc)PfFindSiblingProc("picdialogs", "kqImage_FreeFileName");
  if (get == nullptr || release == nullptr) return SplitCommandLine(text, length);
  const std::string copy(text, length);  // terminated for the library
  FileNameList list{};
  std::vector<std::string> names;
  if (get(2, nullptr, copy.c_str(), &list))
    for (int i = 0; i < list.count; ++i)
      if (list.names[i] != nullptr) names.emplace_back(list.names[i]);
  // Runs even when the split failed, and only after the names were copied into strings of their
  // own.
  release(&list);
  return names;
}

// Returns false and leaves *path untouched when the dialog is cancelled or fails. The static name
// and filter index carry over, so the next call opens with the last choice.
bool ChooseImageFile(HWND owner, std::string* path) {
  static DWORD filterIndex = 0;
  static char name[261] = {};
  int types[30];
  const int count = kqImage_GetImageTypeListEx(IMGTYPELIST_RASTER, 30, types);
  std::string filter;
  for (int i = 0; i < count; ++i) {
    LPCSTR label = kqImage_GetImageTypeName(types[i], IMGTYPE_NAME_FILTER);
    LPCSTR patterns = kqImage_GetImageTypeName(types[i], IMGTYPE_NAME_WILDCARDALL);
    if (label == nullptr || patterns == nullptr) continue;
    // The dialog reads label and pattern pairs, each string ended by its own null; one type gives
    // label\0patterns\0, and the extra null after the loop ends the list.
    filter.append(label).append(1, '\0').append(patterns).append(1, '\0');
  }
  filter.append(1, '\0');
  char title[261] = {};
  OPENFILENAMEA ofn{};
  ofn.lStructSize = sizeof ofn;
  ofn.hwndOwner = owner;
  ofn.lpstrFilter = filter.c_str();
  // The index counts from 1; the initial 0 selects the first pair.
  ofn.nFilterIndex = filterIndex;
  ofn.lpstrFile = name;
  ofn.nMaxFile = sizeof name;
  ofn.lpstrFileTitle = title;
  ofn.nMaxFileTitle = sizeof title;
  ofn.Flags = 0x8180C;
  if (!GetOpenFileNameA(&ofn)) return false;
  filterIndex = ofn.nFilterIndex;
  *path = name;
  return true;
}

}  // namespace frame
