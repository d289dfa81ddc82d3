// The file-list hand-over through a named mapping: the writer before FRAMECMD_NEWWINDOW, the reader
// of commands 11, 40 and 41.
#include <cstring>

#include "picdialogs.h"

#include "frame_internal.h"

namespace albumwindow {
namespace {

using GetFileNameProc = decltype(&kqImage_GetFileName);
using FreeFileNameProc = decltype(&kqImage_FreeFileName);

// A function of picdialogs, bound by name.
FARPROC DialogsFunction(LPCSTR name) {
  HMODULE dialogs = GetModuleHandleA("picdialogs");
  // The loaded library is not released here, so the function addresses taken from it stay valid.
  if (dialogs == nullptr) dialogs = LoadLibraryA("picdialogs");
  return dialogs ? GetProcAddress(dialogs, name) : nullptr;
}

}  // namespace

// On success the caller owns the mapping handle and must keep it open until the reader has opened
// the name, because the named object disappears with its last handle.
bool WriteHandOver(LPCSTR name, const std::string& text, HANDLE* mapping) {
  *mapping = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                DWORD(text.size() + 1), name);
  if (*mapping == nullptr) return false;
  // Creation also succeeds for a name already in use, so the last error must be read straight
  // away; a hand-over still in place is not overwritten.
  if (GetLastError() == ERROR_ALREADY_EXISTS) {
    CloseHandle(*mapping);
    *mapping = nullptr;
    return false;
  }
  void* view = MapViewOfFile(*mapping, FILE_MAP_WRITE, 0, 0, 0);
  if (view == nullptr) {
    CloseHandle(*mapping);
    *mapping = nullptr;
    return false;
  }
  // The NUL goes along because the reader accepts only text that is terminated inside the view.
  std::memcpy(view, text.c_str(), text.size() + 1);
  FlushViewOfFile(view, 0);
  UnmapViewOfFile(view);
  return true;
}

void FreeFileNames(FileNameList* list) {
  if (auto release = reinterpret_cast<FreeFileNameProc>(DialogsFunction("kqImage_FreeFileName")))
    release(list);
}

bool ReadHandOver(LPCSTR name, FileNameList* list) {
  *list = FileNameList{};
  HANDLE mapping = OpenFileMappingA(FILE_MAP_ALL_ACCESS, TRUE, name);
  if (mapping == nullptr) return false;
  auto* view = static_cast<char*>(MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, 0));
  bool done = false;
  if (view != nullptr) {
    // The text counts only when it ends inside the view.
    MEMORY_BASIC_INFORMATION info{};
    // The region size serves as the limit for the NUL search; if the query fails it is 0 and the
    // text is refused.
    size_t size = VirtualQuery(view, &info, sizeof info) == sizeof info ? info.RegionSize : 0;
    const void* end = size ? std::memchr(view, '\0', size) : nullptr;
    auto split = reinterpret_cast<GetFileNameProc>(DialogsFunction("kqImage_GetFileName"));
    if (end != nullptr && split != nullptr)
      done = split(GETFILENAME_COMMANDLINE, nullptr, view, list) != 0;
    // The text is wiped even when splitting it failed, so a later reader of the same mapping finds
    // an empty string.
    if (end != nullptr) {
      std::memset(view, 0, size_t(static_cast<const char*>(end) - view));
      FlushViewOfFile(view, 0);
    }
    UnmapViewOfFile(view);
  }
  CloseHandle(mapping);
  return done;
}

}  // namespace albumwindow
