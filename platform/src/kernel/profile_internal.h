// The profile writers' machinery as other parts of the layer use it, and the settings tests
// turn. Not part of the public interface.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "kernel/ini_parser.h"
#include "platform/types.h"

namespace pf::ini {

// How long after its file's last change a parsed copy of a profile file is still checked
// against the file's bytes before it serves (longer than the file systems' timestamp steps;
// tests set 0 to see the copies serve at once). Returns the time it replaces.
int64_t SetSettleTime(int64_t ns);
// A read-modify-replace of the whole file `path` (a Linux path), as the profile writes are,
// kept apart from every other writer of the file by the replacement's hold and, like them,
// never waiting long for a stopped program: `edit` gets the file's bytes (`exists` false and none
// for a missing file) and answers ERROR_SUCCESS with the new contents in *out, ERROR_SUCCESS with
// *out null to leave the file as it is, or an error to give up; it is called again with the newer
// bytes when another writer replaced the file meanwhile. The file is replaced as profile files are
// (atomically, its mode kept; ERROR_ACCESS_DENIED for a read-only file). A replacement that
// succeeds leaves in *written (when given) the status of the file it put in place. Returns
// ERROR_SUCCESS, the edit's error, the replacement's, or ERROR_TIMEOUT when other writers
// changed the file under it 1,000 times over; a file larger than `maxSize` bytes is not read
// (ERROR_NOT_ENOUGH_MEMORY).
DWORD EditFile(
    const std::string& path,
    const std::function<DWORD(std::string_view bytes, bool exists, const std::string** out)>& edit,
    struct stat* written = nullptr, size_t maxSize = kMaxFileSize);

// The lines of a section's list as WritePrivateProfileSectionA takes it (each ended by a NUL, the
// list by one more) appended to `entries`; false, with `entries` left part-filled, for a line
// with a line break or one that would start another section (it would change the file's shape).
bool TakeSectionLines(const char* list, std::vector<std::string>& entries);

}  // namespace pf::ini
