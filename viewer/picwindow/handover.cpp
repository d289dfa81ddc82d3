// The hand-over from the starter: the file names it writes into the named mapping
// "kqImageViewInitFile" as one command-line text. The text comes from any process of the user,
// so it is read only within the view, split into names that are only ever opened as pictures,
// and zeroed once read.
#include <string.h>

#include <algorithm>

#include "frame.h"
#include "handover.h"

namespace frame {

namespace {

// The text's names by the platform's command-line rules (those the picture dialogs' command-line
// splitting follows too).
std::vector<std::string> SplitFileNames(const char* text, size_t length) {
  std::vector<std::string> names;
  const DWORD n = static_cast<DWORD>(std::min<size_t>(length, 0xFFFFFFFEu));
  std::string joined(PfSplitArgumentsA(text, n, nullptr, 0, nullptr), '\0');
  int count = 0;
  if (joined.empty() ||
      PfSplitArgumentsA(text, n, joined.data(), static_cast<DWORD>(joined.size()), &count) == 0)
    return names;
  const char* p = joined.c_str();
  for (int i = 0; i < count; ++i, p += strlen(p) + 1) names.emplace_back(p);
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
