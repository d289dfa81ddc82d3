// A module for the module-loading tests: exports one function and counts its attaches.
#include "windows.h"

static int g_attached = 0;
__attribute__((constructor)) static void Attach() { ++g_attached; }

extern "C" PF_API int PfTestModuleAttachCount() { return g_attached; }
extern "C" PF_API int PfTestModuleAdd(int a, int b) { return a + b; }
