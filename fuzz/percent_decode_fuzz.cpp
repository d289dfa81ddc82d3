// links: hidecom netkit picwindow appcore jpegcodec picsource pixcore basekit uikit platform
// Percent-decodes arbitrary text into buffers of every small size and as a file URL: the
// measured length is the length written, nothing is written past the buffer, the output ends
// with its zero and decoding stops at the text's zero (a final lead byte included).
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "url.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 0x4000) return 0;
  const std::string text(reinterpret_cast<const char*>(data), size);  // its own zero ends it
  const size_t measured = hideurl::PercentDecode(text.c_str(), nullptr, 0);
  if (measured > strlen(text.c_str())) abort();
  for (size_t room : {size_t{0}, size_t{1}, size_t{2}, size_t{3}, measured, measured + 1}) {
    std::vector<char> out(room + 8, '\x7e');
    if (hideurl::PercentDecode(text.c_str(), out.data(), room) != measured) abort();
    for (size_t i = room; i < out.size(); ++i)
      if (out[i] != '\x7e') abort();
    if (room > 0 && out[measured < room ? measured : room - 1] != '\0') abort();
  }
  std::string path;
  if (hideurl::FileUrlPath(text.c_str(), &path) == hideurl::FileUrl::kPath &&
      path.size() > measured)
    abort();
  return 0;
}
