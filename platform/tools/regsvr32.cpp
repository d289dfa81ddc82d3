// regsvr32 [-u] [-s] MODULE: loads an in-process server and calls its DllRegisterServer (with
// -u its DllUnregisterServer). MODULE is a suite name ("hidecom"), a suite path or a Linux
// path (absolute, or relative to the current folder). Exit status: 0 done, 1 bad arguments, 3 the
// module does not load, 4 it lacks the entry point, 5 the entry point failed. -s prints nothing.
#include <windows.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

int main(int argc, char** argv) {
  bool unregister = false, silent = false;
  const char* name = nullptr;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "-u") || !std::strcmp(argv[i], "/u"))
      unregister = true;
    else if (!std::strcmp(argv[i], "-s") || !std::strcmp(argv[i], "/s"))
      silent = true;
    else if (!name)
      name = argv[i];
    else
      name = nullptr, argc = 0;  // a second module: refused below
  }
  if (!name) {
    std::fprintf(stderr, "usage: regsvr32 [-u] [-s] MODULE\n");
    return 1;
  }
  std::string module(name);
  if (module.find('/') != std::string::npos) {  // a Linux path, relative to the current folder
    std::string linux = module;
    if (linux[0] != '/') {
      char here[4096];
      if (!getcwd(here, sizeof here)) return 3;
      linux = std::string(here) + "/" + linux;
    }
    char suite[MAX_PATH * 4];
    DWORD n = PfFromLinuxPath(linux.c_str(), suite, sizeof suite);
    if (n == 0 || n >= sizeof suite) return 3;
    module.assign(suite, n);
  }
  const char* entry = unregister ? "DllUnregisterServer" : "DllRegisterServer";
  HRESULT hr = CoInitialize(nullptr);
  HMODULE h = LoadLibraryA(module.c_str());
  int status = 0;
  if (!h) {
    status = 3;
    if (!silent) std::fprintf(stderr, "regsvr32: %s: cannot load the module\n", name);
  } else if (auto fn = reinterpret_cast<LPFNREGISTERSERVER>(GetProcAddress(h, entry)); !fn) {
    status = 4;
    if (!silent) std::fprintf(stderr, "regsvr32: %s: no %s\n", name, entry);
  } else if (HRESULT r = fn(); FAILED(r)) {
    status = 5;
    if (!silent) std::fprintf(stderr, "regsvr32: %s: %s failed (0x%08X)\n", name, entry, r);
  } else if (!silent) {
    std::printf("regsvr32: %s: %s succeeded\n", name, entry);
  }
  if (h) FreeLibrary(h);
  if (SUCCEEDED(hr)) CoUninitialize();
  return status;
}
