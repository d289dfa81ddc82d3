// The hand-over from the starter: the file names it writes into the named mapping
// "kqImageViewInitFile" as one command-line text. The text comes from any process of the user,
// so it is read only within the view, split into names that are only ever opened as pictures,
// and zeroed once read.
#include <string.h>

#include "frame.h"
#include "handover.h"
#include "picdialogs_standin.h"

namespace frame {

std::vector<std::string> SplitCommandLine(const char* text, size_t length) {
  std::vector<std::string> names;
  size_t i = 0;
  while (i < length) {
    while (i < length && (text[i] == ' ' || text[i] == '\t')) ++i;
    if (i >= length) break;
    std::string name;
    bool quoted = false;
    while (i < length && (quoted || (text[i] != ' ' && text[i] != '\t'))) {
      if (text[i] == '\\') {
        size_t slashes = 0;
        while (i < length && text[i] == '\\') ++slashes, ++i;
        if (i < length && text[i] == '"') {
          name.append(slashes / 2, '\\');
          if (slashes % 2) {
            name += '"';
            ++i;
          }
        } else {
          name.append(slashes, '\\');
        }
        continue;
      }
      if (text[i] == '"') {
        if (quoted && i + 1 < length && text[i + 1] == '"') {
          name += '"';
          i += 2;
          continue;
        }
        quoted = !quoted;
        ++i;
        continue;
      }
      name += text[i++];
    }
    names.push_back(std::move(name));
  }
  return names;
}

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
