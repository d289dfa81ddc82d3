// What the image source's sources share.
#pragma once

#include <string>

#include "picsource.h"

namespace picsource {

// The local path of a "file:" URL (see picsource.h), false when it has none.
bool FileUrlToPath(const char* url, std::string* path);

// The album library by name, loaded on every call (never freed), or null.
HMODULE LoadAlbumLibrary();

// Holds the process mutex of the application core while it lives, when the mutex exists; it
// is released only when the wait obtained it.
class ProcessMutex {
 public:
  explicit ProcessMutex(bool wanted);
  ~ProcessMutex();
  ProcessMutex(const ProcessMutex&) = delete;
  ProcessMutex& operator=(const ProcessMutex&) = delete;

 private:
  HANDLE handle_ = nullptr;
  bool owned_ = false;
};

inline bool IsMovie(int type) { return type >= IMGTYPE_AVI && type <= IMGTYPE_PHOTOSHOP; }

}  // namespace picsource
