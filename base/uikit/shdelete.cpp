// Deleting files the way the shell's delete operation does, directly through the platform's
// file functions (the platform has no shell file operation): named files are deleted, named
// folders removed with their contents, wildcards matched in the last component. Links to
// folders are removed as links, never followed.
#include "uikit.h"

#include <sys/stat.h>

#include <atomic>
#include <cstring>
#include <string>
#include <vector>

namespace {

bool IsLink(const std::string& suitePath) {
  std::vector<char> linux(8192);
  DWORD n = PfToLinuxPath(suitePath.c_str(), linux.data(), static_cast<DWORD>(linux.size()));
  if (n == 0 || n >= linux.size()) return false;
  struct stat st;
  return lstat(linux.data(), &st) == 0 && S_ISLNK(st.st_mode);
}

// Where the last component starts (stepping by characters), 0 when there is no separator.
size_t LastComponent(const std::string& name) {
  size_t last = 0;
  for (const char* p = name.c_str(); *p != '\0'; p = CharNextA(p))
    if (*p == '\\' || *p == '/') last = static_cast<size_t>(p - name.c_str()) + 1;
  return last;
}

bool HasWildcard(const std::string& name) {
  return name.find_first_of("*?", LastComponent(name)) != std::string::npos;
}

std::string FolderOf(const std::string& name) { return name.substr(0, LastComponent(name)); }

bool RemoveTree(const std::string& folder) {
  WIN32_FIND_DATAA fd;
  HANDLE h = FindFirstFileA((folder + "\\*.*").c_str(), &fd);
  bool ok = true;
  if (h != INVALID_HANDLE_VALUE) {
    do {
      if (std::strcmp(fd.cFileName, ".") == 0 || std::strcmp(fd.cFileName, "..") == 0) continue;
      std::string path = folder + "\\" + fd.cFileName;
      if ((fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && !IsLink(path)) {
        ok = RemoveTree(path) && ok;
      } else {
        ok = DeleteFileA(path.c_str()) && ok;
      }
    } while (ok && FindNextFileA(h, &fd));
    FindClose(h);
  }
  return ok && RemoveDirectoryA(folder.c_str());
}

// Deletes what one name of the list names. False when something could not be deleted.
bool DeleteOne(const std::string& name, WORD flags) {
  char full[1024];
  DWORD n = GetFullPathNameA(name.c_str(), sizeof full, full, nullptr);
  if (n == 0 || n >= sizeof full) return false;
  std::string path(full, n);
  const bool wild = HasWildcard(path);
  WIN32_FIND_DATAA fd;
  HANDLE h = FindFirstFileA(path.c_str(), &fd);
  if (h == INVALID_HANDLE_VALUE) return false;
  const std::string folder = FolderOf(path);
  bool ok = true;
  do {
    if (std::strcmp(fd.cFileName, ".") == 0 || std::strcmp(fd.cFileName, "..") == 0) continue;
    std::string entry = folder + fd.cFileName;
    if ((fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && !IsLink(entry)) {
      if (wild && (flags & FOF_FILESONLY)) continue;  // wildcards name files only
      ok = RemoveTree(entry) && ok;
    } else {
      ok = DeleteFileA(entry.c_str()) && ok;
    }
  } while (FindNextFileA(h, &fd));
  FindClose(h);
  return ok;
}

// The platform's file functions in place of the shell: 0 when every name was deleted, else
// the last error. Nothing asks the user, so nothing is ever aborted.
int DirectDelete(HWND, LPCSTR list, WORD flags, BOOL* aborted) {
  *aborted = FALSE;
  DWORD error = 0;
  for (LPCSTR p = list; *p != '\0'; p += std::strlen(p) + 1) {
    if (!DeleteOne(p, flags)) error = GetLastError() != 0 ? GetLastError() : ERROR_ACCESS_DENIED;
  }
  return static_cast<int>(error);
}

std::atomic<UikitShellDeleteSeam> g_seam{nullptr};

}  // namespace

extern "C" void UIKIT_SetShellDeleteSeam(UikitShellDeleteSeam seam) {
  g_seam.store(seam, std::memory_order_release);
}

extern "C" int kqSHDeleteFile(HWND window, int count, LPCVOID names, WORD flags) {
  if (names == nullptr || count < -1) return 0;
  char* list = nullptr;
  if (count > 0) {
    auto* array = static_cast<LPCSTR const*>(names);
    long long total = 0;
    for (int i = 0; i < count; ++i) total += array[i] ? static_cast<long long>(std::strlen(array[i])) + 1 : 1;
    if (total < 1) total = 1;
    if (total + 1 > 0x7FFFFFFF) return 0;
    if (!kqAlloc(nullptr, static_cast<int>(total) + 1, &list)) return 0;
    char* o = list;
    for (int i = 0; i < count; ++i) {
      size_t n = array[i] ? std::strlen(array[i]) : 0;
      if (n) std::memcpy(o, array[i], n);
      o += n + 1;
    }
  } else if (count == -1) {
    size_t n = std::strlen(static_cast<LPCSTR>(names));
    if (n + 2 > 0x7FFFFFFF) return 0;
    if (!kqAlloc(nullptr, static_cast<int>(n) + 2, &list)) return 0;
    std::memcpy(list, names, n);
  }
  LPCSTR ready = list != nullptr ? list : static_cast<LPCSTR>(names);
  UikitShellDeleteSeam seam = g_seam.load(std::memory_order_acquire);
  BOOL aborted = FALSE;
  int status = seam ? seam(window, ready, flags, &aborted) : DirectDelete(window, ready, flags, &aborted);
  kqFree(list);
  // A failed operation is a failure, not only an aborted one.
  return (status == 0 && !aborted) ? 1 : 0;
}
