// The hand-over from the starter: the file names it writes into the named mapping
// "kqImageViewInitFile" as one command-line text. The text comes from any process of the user,
// so it is read only within the view, split into names that are only ever opened as pictures,
// and zeroed once read.
#include <string.h>

#include "dialogrecords.h"
#include "handover.h"
#include "picwindow_frames.h"

namespace frame {

namespace {

// The text's names by the picture dialogs' command-line splitting (kqImage_GetFileName; the
// dialogs sit above the viewer and are reached as a sibling). No names without them.
std::vector<std::string> SplitFileNames(const char* text, size_t length) {
  using SplitProc = int (*)(int, LPCSTR, LPCSTR, FileNameList*);
  using FreeProc = void (*)(FileNameList*);
  static const auto split =
      reinterpret_cast<SplitProc>(PfFindSiblingProc("picdialogs", "kqImage_GetFileName"));
  static const auto release =
      reinterpret_cast<FreeProc>(PfFindSiblingProc("picdialogs", "kqImage_FreeFileName"));
  std::vector<std::string> names;
  if (split == nullptr || release == nullptr) return names;
  const std::string copy(text, length);  // terminated for the library
  FileNameList list{};
  if (split(GETFILENAME_COMMANDLINE, nullptr, copy.c_str(), &list))
    for (int i = 0; i < list.count; ++i)
      if (list.names[i] != nullptr) names.emplace_back(list.names[i]);
  release(&list);
  return names;
}

}  // namespace

std::vector<std::string> TakeHandOver(char* view, size_t size) {
  if (view == nullptr || size == 0) return {};
  const size_t length = strnlen(view, size);
  std::vector<std::string> names = SplitFileNames(view, length);
  memset(view, 0, length);
  return names;
}

std::vector<std::string> ReadHandOverMapping() {
  HANDLE mapping = OpenFileMappingA(FILE_MAP_ALL_ACCESS, FALSE, "kqImageViewInitFile");
  if (mapping == nullptr) return {};
  std::vector<std::string> names;
  if (void* view = MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, 0)) {
    MEMORY_BASIC_INFORMATION info{};
    const size_t size = VirtualQuery(view, &info, sizeof info) == sizeof info ? info.RegionSize : 0;
    names = TakeHandOver(static_cast<char*>(view), size);
    FlushViewOfFile(view, 0);
    UnmapViewOfFile(view);
  }
  CloseHandle(mapping);
  return names;
}

}  // namespace frame
