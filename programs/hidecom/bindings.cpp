// Binding StegoBindings by name.
#include "bindings.h"

#include <string.h>

namespace hidebind {

void Bind(StegoBindings* b) {
  const char* loaded = nullptr;
  HMODULE module = nullptr;
  auto slot = [&](const char* library, const char* function, void* out) {
    // The handle is kept between slots, so neighbouring entries of the same library share one
    // LoadLibraryA call. A failed load is remembered as null and not tried again until the library
    // name changes.
    if (loaded == nullptr || strcmp(loaded, library) != 0) {
      loaded = library;
      module = LoadLibraryA(library);
    }
    FARPROC proc = module != nullptr ? GetProcAddress(module, function) : nullptr;
    memcpy(out, &proc, sizeof proc);
  };
#define HIDE_BIND_ONE(library, function) slot(#library, #function, &b->function);
  HIDE_BINDINGS(HIDE_BIND_ONE)
#undef HIDE_BIND_ONE
}

}  // namespace hidebind
