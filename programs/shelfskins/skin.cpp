// A design set of the album shelf: a resource library (pictures, layout strings, the album
// list's design) whose one function tells its display name and whether it suits a screen.
#include <windows.h>

#include <cstring>

#include "shelfskin.h"

PF_EXTERN_C PF_API BOOL ALBRES_IsEnable(int width, int height, char* name) {
  static const char kName[] = SHELFSKIN_NAME;
  if (name != nullptr) std::memcpy(name, kName, sizeof kName);
#if SHELFSKIN_FOR_LARGE
  return width >= 1024 && height >= 768;
#else
  return width < 1024 || height < 768;
#endif
}
