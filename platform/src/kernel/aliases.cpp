// Aliases of Linux names without a Shift-JIS form. Such a name is shown to the suite as an
// 8.3-style alias that has one: up to two bytes of the leading characters of its stem that
// convert (no blank or dot), '~', five hexadecimal digits of a hash of the whole UTF-8 name,
// and up to three bytes of its extension when the extension converts ("写~3FA2C.jpg"). An
// alias that another name of the folder already has or shows (compared without case) moves
// on to the next hash value, the folder's alias-needing names taken in byte order, so an
// alias stays the same while the folder keeps its names.
#include <dirent.h>

#include <algorithm>
#include <cstdio>
#include <set>
#include <vector>

#include "kernel/aliases.h"
#include "kernel/codepage_internal.h"

namespace pf {
namespace {

constexpr size_t kPrefixBytes = 2;
constexpr size_t kExtensionBytes = 3;
constexpr uint32_t kHashMask = 0xFFFFF;

size_t Utf8CharLength(unsigned char lead) {
  return lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
}

uint32_t Hash(std::string_view s) {
  uint32_t h = 2166136261u;
  for (unsigned char c : s) h = (h ^ c) * 16777619u;
  return (h ^ (h >> 20)) & kHashMask;
}

std::string BaseAlias(const std::string& name, uint32_t bump) {
  const size_t dot = name.rfind('.');
  const bool hasExt = dot != std::string::npos && dot > 0 && dot + 1 < name.size();
  const std::string stem = hasExt ? name.substr(0, dot) : name;
  std::string prefix;
  for (size_t i = 0; i < stem.size();) {
    size_t n = std::min(Utf8CharLength(static_cast<unsigned char>(stem[i])), stem.size() - i);
    std::string one;
    if (stem[i] == ' ' || stem[i] == '.' || !Utf8ToSjis(stem.substr(i, n), one) ||
        prefix.size() + one.size() > kPrefixBytes)
      break;
    prefix += one;
    i += n;
  }
  char hash[8];
  std::snprintf(hash, sizeof hash, "~%05X", (Hash(name) + bump) & kHashMask);
  std::string alias = prefix + hash;
  std::string ext;
  if (hasExt && Utf8ToSjis(name.substr(dot + 1), ext) && ext.find(' ') == std::string::npos)
    alias += "." + ext.substr(0, SjisCutLength(ext, kExtensionBytes));
  return alias;
}

}  // namespace

bool HasSjisForm(std::string_view utf8) {
  std::string out;
  return Utf8ToSjis(utf8, out);
}

std::map<std::string, std::string> FolderAliases(const std::string& folder) {
  std::map<std::string, std::string> aliases;
  DIR* d = opendir(folder.c_str());
  if (!d) return aliases;
  std::set<std::string> taken;
  std::vector<std::string> needing;
  while (dirent* e = readdir(d)) {
    std::string sjis;
    if (Utf8ToSjis(e->d_name, sjis))
      taken.insert(SjisFoldCase(sjis));
    else
      needing.emplace_back(e->d_name);
  }
  closedir(d);
  std::sort(needing.begin(), needing.end());
  for (const auto& name : needing) {
    std::string alias;
    for (uint32_t bump = 0; bump <= kHashMask; ++bump) {
      alias = BaseAlias(name, bump);
      if (taken.insert(SjisFoldCase(alias)).second) break;
    }
    aliases[name] = alias;
  }
  return aliases;
}

std::string SjisName(const std::string& folder, const std::string& name) {
  std::string sjis;
  if (Utf8ToSjis(name, sjis)) return sjis;
  auto aliases = FolderAliases(folder);
  auto it = aliases.find(name);
  return it != aliases.end() ? it->second : Utf8ToSjisLossy(name);
}

std::string NameOfAlias(const std::string& folder, std::string_view utf8Alias) {
  if (utf8Alias.find('~') == std::string_view::npos) return "";
  std::string sjis;
  if (!Utf8ToSjis(utf8Alias, sjis)) return "";
  const std::string want = SjisFoldCase(sjis);
  for (const auto& [name, alias] : FolderAliases(folder))
    if (SjisFoldCase(alias) == want) return name;
  return "";
}

std::string SjisPath(std::string_view linuxPath, size_t from) {
  std::string whole;
  if (Utf8ToSjis(linuxPath.substr(from), whole)) return whole;
  std::string out;
  size_t pos = from;
  while (pos <= linuxPath.size()) {
    size_t slash = linuxPath.find('/', pos);
    if (slash == std::string_view::npos) slash = linuxPath.size();
    const std::string part(linuxPath.substr(pos, slash - pos));
    const std::string folder(pos > 1 ? linuxPath.substr(0, pos - 1) : "/");
    out += part.empty() ? "" : SjisName(folder, part);
    if (slash < linuxPath.size()) out += '/';
    pos = slash + 1;
  }
  return out;
}

}  // namespace pf
