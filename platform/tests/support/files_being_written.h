// The new files this process's replacements are writing in a folder: they have no name there
// until just before their rename (an unnamed file of the folder, "<folder>/#<n> (deleted)" to
// /proc; on a file system without unnamed files, ".<name>.<pid>-<n>.tmp~"), and a test that changes
// one in the middle of a save reaches it through the descriptor that writes it
// ("/proc/self/fd/<n>", which opens the file itself).
#pragma once

#include <dirent.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace pftest {

inline std::vector<std::string> FilesBeingWritten(const std::string& linuxFolder) {
  std::vector<std::string> found;
  const std::string prefix = linuxFolder + "/#";
  DIR* d = opendir("/proc/self/fd");
  if (!d) return found;
  while (const dirent* e = readdir(d)) {
    const std::string link = std::string("/proc/self/fd/") + e->d_name;
    char target[4096];
    const ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
    if (n <= 0) continue;
    const std::string t(target, size_t(n));
    const bool unnamed =
        t.rfind(prefix, 0) == 0 && t.size() > 10 && t.compare(t.size() - 10, 10, " (deleted)") == 0;
    // Where the file system has no unnamed files, the new file has its temporary's name.
    const bool named = t.rfind(linuxFolder + "/.", 0) == 0 && t.size() > 5 &&
                       t.compare(t.size() - 5, 5, ".tmp~") == 0;
    if (unnamed || named) found.push_back(link);
  }
  closedir(d);
  return found;
}

}  // namespace pftest
