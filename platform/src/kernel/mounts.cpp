// Removable media: the mount table's entries under /media/<user>/ and /run/media/<user>/.
#include <fcntl.h>
#include <pwd.h>
#include <unistd.h>

#include <mutex>
#include <string>

#include "kernel/paths_internal.h"
#include "platform/layer.h"

namespace pf {
namespace {

constexpr size_t kMaxTable = 1 << 20;  // bytes of the mount table read
constexpr size_t kMaxMedia = 23;       // letters D: to Z: at most

std::mutex& TableLock() {
  static std::mutex m;
  return m;
}
std::string& TablePath() {
  static std::string path = "/proc/self/mounts";
  return path;
}

std::string UserName() {
  if (const char* u = getenv("USER"); u && *u) return u;
  if (const passwd* pw = getpwuid(getuid())) return pw->pw_name;
  return {};
}

// A mount-table field with its octal escapes ("\040" for a space) decoded; false when an
// escape is malformed, or when the field holds a zero byte or an escape decodes to one.
bool Unescape(std::string_view field, std::string& out) {
  out.clear();
  for (size_t i = 0; i < field.size(); ++i) {
    if (field[i] == '\0') return false;
    if (field[i] != '\\') {
      out += field[i];
      continue;
    }
    if (i + 3 >= field.size()) return false;
    int v = 0;
    for (int k = 1; k <= 3; ++k) {
      char c = field[i + k];
      if (c < '0' || c > '7') return false;
      v = v * 8 + (c - '0');
    }
    if (v == 0 || v > 255) return false;
    out += static_cast<char>(v);
    i += 3;
  }
  return true;
}

}  // namespace

std::vector<Medium> ParseMounts(std::string_view table, std::string_view user) {
  std::vector<Medium> media;
  if (user.empty() || user.find('/') != std::string_view::npos) return media;
  const std::string prefixes[] = {"/media/" + std::string(user) + "/",
                                  "/run/media/" + std::string(user) + "/"};
  size_t pos = 0;
  while (pos < table.size() && media.size() < kMaxMedia) {
    size_t end = table.find('\n', pos);
    if (end == std::string_view::npos) end = table.size();
    std::string_view line = table.substr(pos, end - pos);
    pos = end + 1;
    // device, mount point, type: the first three fields separated by spaces or tabs.
    std::string_view fields[3];
    size_t n = 0, i = 0;
    while (n < 3 && i < line.size()) {
      while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
      size_t start = i;
      while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
      if (i > start) fields[n++] = line.substr(start, i - start);
    }
    Medium m;
    if (n < 3 || !Unescape(fields[1], m.folder)) continue;
    bool under = false;
    for (const std::string& p : prefixes)
      if (m.folder.size() > p.size() && m.folder.compare(0, p.size(), p) == 0 &&
          m.folder.find('/', p.size()) == std::string::npos)
        under = true;
    if (!under || m.folder.find("/..") != std::string::npos) continue;
    m.cdrom = fields[2] == "iso9660" || fields[2] == "udf";
    bool seen = false;
    for (const Medium& o : media) seen = seen || o.folder == m.folder;
    if (!seen) media.push_back(std::move(m));
  }
  return media;
}

std::vector<Medium> MountedMedia() {
  std::string path;
  {
    std::lock_guard<std::mutex> g(TableLock());
    path = TablePath();
  }
  std::string text;
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  char buf[16384];
  ssize_t got;
  while (text.size() < kMaxTable && (got = read(fd, buf, sizeof buf)) > 0)
    text.append(buf, static_cast<size_t>(got));
  close(fd);
  if (text.size() > kMaxTable) text.resize(kMaxTable);
  return ParseMounts(text, UserName());
}

}  // namespace pf

PF_EXTERN_C PF_API void PfSetMountTable(const char* path) try {
  std::lock_guard<std::mutex> g(pf::TableLock());
  pf::TablePath() = path && *path ? path : "/proc/self/mounts";
}
PF_BOUNDARY_VOID
