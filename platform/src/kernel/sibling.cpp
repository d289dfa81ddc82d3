// Upward calls between the suite's own libraries, resolved by name at run time.
#include <dlfcn.h>

#include <string>

#include "platform/layer.h"

PF_EXTERN_C PF_API void* PfFindSiblingProc(const char* library, const char* symbol) try {
  if (!library || !symbol) return nullptr;
  if (void* p = dlsym(RTLD_DEFAULT, symbol)) return p;
  // The suite keeps its libraries side by side with the platform library.
  Dl_info info;
  if (dladdr(reinterpret_cast<void*>(&PfFindSiblingProc), &info) == 0 || !info.dli_fname)
    return nullptr;
  std::string self = info.dli_fname;
  size_t slash = self.rfind('/');
  std::string folder = slash == std::string::npos ? "." : self.substr(0, slash);
  std::string path = folder + "/lib" + library + ".so";
  void* lib = dlopen(path.c_str(), RTLD_NOW | RTLD_GLOBAL);
  return lib ? dlsym(lib, symbol) : nullptr;
}
PF_BOUNDARY(nullptr)
