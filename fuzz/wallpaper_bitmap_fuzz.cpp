// links: platform
// Desktop pictures: any bytes as a bitmap file either fail with ERROR_INVALID_DATA or give a
// picture of the size its header states, which composes onto a small screen in every layout.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "../platform/src/sysparams/sysparams_internal.h"
#include "temp_folder.h"

namespace {
// The file the bytes go through, removed when the run ends.
struct TempFile {
  std::string path;
  TempFile() {
    std::string pattern = fuzztemp::Pattern("wallpaper-fuzz-XXXXXX");
    char* tmpl = pattern.data();
    int fd = mkstemp(tmpl);
    if (fd >= 0) close(fd);
    path = tmpl;
  }
  ~TempFile() { unlink(path.c_str()); }
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const TempFile file;
  const std::string& path = file.path;
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return 0;
  if (size) fwrite(data, 1, size, f);
  fclose(f);
  pf::sys::Pixels pic;
  DWORD error = 0;
  if (!pf::sys::ReadBitmapFile(path, pic, error)) {
    if (error != ERROR_INVALID_DATA) abort();
    return 0;
  }
  if (pic.px.size() != size_t(pic.width) * pic.height) abort();
  for (auto mode : {pf::sys::Layout::kCentre, pf::sys::Layout::kTile, pf::sys::Layout::kStretch,
                    pf::sys::Layout::kPlace}) {
    pf::sys::Layout l;
    l.mode = mode;
    l.x = -3;
    l.y = 5;
    if (pf::sys::Compose(pic, l, 17, 13, 0).px.size() != 17u * 13) abort();
  }
  return 0;
}
