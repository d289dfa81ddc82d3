// Loading the display backend: libplatformx11.so from the folder of this library, only when
// DISPLAY is set and IMAGESUITE_DISPLAY is not "none". The headless default never opens it.
#include "user/backend.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

namespace pf {
namespace win {
namespace {

bool HeadlessChosen() {
  const char* choice = std::getenv("IMAGESUITE_DISPLAY");
  return choice && std::strcmp(choice, "none") == 0;
}

bool DisplayWanted() {
  const char* display = std::getenv("DISPLAY");
  return display && *display && !HeadlessChosen();
}

// The folder of the library holding this code, with its trailing slash.
std::string OwnFolder() {
  Dl_info info{};
  if (!dladdr(reinterpret_cast<void*>(&GetBackend), &info) || !info.dli_fname) return {};
  std::string path = info.dli_fname;
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

Backend* Load() {
  if (!DisplayWanted()) return nullptr;
  std::string lib = OwnFolder() + "libplatformx11.so";
  void* h = dlopen(lib.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!h) {
    std::fprintf(stderr, "platform: no display backend (%s); running headless\n", dlerror());
    return nullptr;
  }
  auto init = reinterpret_cast<decltype(&PfDisplayBackendInit)>(dlsym(h, "PfDisplayBackendInit"));
  static Backend table{};
  if (!init || !init(&table)) {
    std::fprintf(stderr, "platform: cannot open display %s; running headless\n",
                 std::getenv("DISPLAY"));
    return nullptr;  // the library stays loaded: it may have started nothing that outlives it
  }
  return &table;
}

}  // namespace

const Backend* GetBackend() {
  static Backend* backend = Load();
  return backend;
}

bool DisplayUsable(std::string* why) {
  if (HeadlessChosen()) return true;
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display) {
    *why = "DISPLAY is not set";
    return false;
  }
  if (GetBackend() != nullptr) return true;
  *why = std::string("cannot open display ") + display;
  return false;
}

}  // namespace win
}  // namespace pf
