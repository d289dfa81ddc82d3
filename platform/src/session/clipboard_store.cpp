// The session's clipboard: the formats the last process that closed its clipboard after a change
// put on it, as one file of the session folder replaced whole, and a sequence number in the
// registry that tells the other processes to read it again.
#include <fcntl.h>
#include <unistd.h>

#include <cstring>

#include "kernel/file_io.h"
#include "session/session_internal.h"

namespace pf {
namespace session {
namespace {

constexpr char kMagic[4] = {'P', 'F', 'C', 'B'};

void Put32(std::string& out, uint32_t v) { out.append(reinterpret_cast<const char*>(&v), 4); }
uint32_t Get32(std::string_view in, size_t at) {
  uint32_t v;
  memcpy(&v, in.data() + at, 4);
  return v;
}

std::string Path() { return Folder() + "/clipboard"; }

}  // namespace

std::string SerializeClipboard(const ClipboardSnapshot& snap) {
  std::string out(kMagic, 4);
  Put32(out, snap.owner);
  Put32(out, static_cast<uint32_t>(snap.formats.size()));
  for (auto& [format, bytes] : snap.formats) {
    Put32(out, format);
    Put32(out, static_cast<uint32_t>(bytes.size()));
    out += bytes;
  }
  return out;
}

bool ParseClipboard(std::string_view in, ClipboardSnapshot* out) {
  *out = ClipboardSnapshot{};
  if (in.size() < 12 || memcmp(in.data(), kMagic, 4) != 0 || in.size() > kMaxClipboard)
    return false;
  out->owner = Get32(in, 4);
  uint32_t count = Get32(in, 8);
  if (count > kMaxClipboardFormats) return false;
  size_t at = 12;
  for (uint32_t i = 0; i < count; i++) {
    if (in.size() - at < 8) return false;
    uint32_t format = Get32(in, at), size = Get32(in, at + 4);
    at += 8;
    if (format == 0 || size > in.size() - at) return false;
    out->formats.emplace_back(format, std::string(in.substr(at, size)));
    at += size;
  }
  return at == in.size();
}

uint64_t PublishClipboard(const ClipboardSnapshot& snap) {
  if (!Joined()) return 0;
  std::string bytes = SerializeClipboard(snap);
  if (bytes.size() > kMaxClipboard) return 0;
  if (ReplaceFileContents(Path(), bytes, FileKind::kSuite) != ERROR_SUCCESS) return 0;
  return BumpClipboardSequence();
}

bool ReadClipboard(ClipboardSnapshot* out) {
  int fd = open(Path().c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return false;
  std::string bytes;
  char buf[65536];
  ssize_t n;
  while ((n = read(fd, buf, sizeof buf)) > 0 && bytes.size() <= kMaxClipboard)
    bytes.append(buf, static_cast<size_t>(n));
  close(fd);
  return n == 0 && ParseClipboard(bytes, out);
}

}  // namespace session
}  // namespace pf
