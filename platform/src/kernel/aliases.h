// Shift-JIS aliases of Linux names without a Shift-JIS form (aliases.cpp). Not part of the
// layer's public interface.
#pragma once

#include <map>
#include <string>
#include <string_view>

namespace pf {

// True when the UTF-8 name converts to Shift-JIS as it is.
bool HasSjisForm(std::string_view utf8);
// The aliases of the folder's names that need one (UTF-8 name -> Shift-JIS alias).
std::map<std::string, std::string> FolderAliases(const std::string& folder);
// The Shift-JIS form of a name of the folder: its conversion, else its alias.
std::string SjisName(const std::string& folder, const std::string& name);
// The name of the folder whose alias is `utf8Alias` (compared without case), or empty.
std::string NameOfAlias(const std::string& folder, std::string_view utf8Alias);
// linuxPath from byte `from` on (components separated by '/') in Shift-JIS, each component
// without a Shift-JIS form as its alias.
std::string SjisPath(std::string_view linuxPath, size_t from);

}  // namespace pf
