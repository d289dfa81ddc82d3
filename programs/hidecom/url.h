// The URLs that IE_ReadImageFromCache takes: percent-decoding and the local path of a "file:"
// URL.
#pragma once

#include <stddef.h>

#include <string>

namespace hideurl {

// Decodes percent escapes: "%" and two hexadecimal digits become that byte; any other "%" and
// every other byte are copied, a Shift-JIS lead byte together with its trail byte (a lead byte
// at the end of the text is copied alone). Writes at most `size` bytes including the
// terminating zero into `out` (nothing when `out` is null) and returns the decoded length
// without the zero (the length the whole text decodes to, also when `out` is short).
size_t PercentDecode(const char* text, char* out, size_t size);

enum class FileUrl { kNotFile, kRefused, kPath };
// For a URL beginning with "file:" (any case): its decoded local path. "file:///C:/x" gives
// "C:/x", "file:///pics/x" and "file://localhost/pics/x" give "/pics/x", "file:/pics/x" gives
// "/pics/x"; any other host is refused.
FileUrl FileUrlPath(const char* url, std::string* path);

}  // namespace hideurl
