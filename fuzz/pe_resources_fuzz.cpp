// links: platform
// Program and library files from anywhere: any bytes, written to a file, loaded as a data
// module; every type, name and language enumerated, every resource found and read whole,
// then the file's resources rewritten through a resource update. Nothing may read outside
// the file, loop or allocate without bound.
#include <unistd.h>
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include "temp_folder.h"

namespace {

void Check(bool ok, const char* what) {
  if (!ok) {
    fprintf(stderr, "pe_resources_fuzz: %s\n", what);
    abort();
  }
}

unsigned g_sum;

BOOL CALLBACK OnLanguage(HMODULE h, LPCSTR type, LPCSTR name, WORD lang, LONG_PTR) {
  // A text the code page lacks (or one like "#5") may name nothing when given back.
  HRSRC r = FindResourceExA(h, type, name, lang);
  if (!r) return TRUE;
  const auto* bytes = static_cast<const unsigned char*>(LockResource(LoadResource(h, r)));
  DWORD size = SizeofResource(h, r);
  Check(bytes != nullptr || size == 0, "a found resource has no bytes");
  for (DWORD i = 0; i < size; ++i) g_sum += bytes[i];
  return TRUE;
}

BOOL CALLBACK OnName(HMODULE h, LPCSTR type, LPSTR name, LONG_PTR p) {
  EnumResourceLanguagesA(h, type, name, OnLanguage, p);
  return TRUE;
}

BOOL CALLBACK OnType(HMODULE h, LPSTR type, LONG_PTR p) {
  EnumResourceNamesA(h, type, OnName, p);
  return TRUE;
}

// The input's file, in a folder of its own removed at exit.
const std::string& File() {
  static std::string pattern = fuzztemp::Pattern("pe_resources_fuzz_XXXXXX");
  static char* folder = pattern.data();
  static const std::string path = [] {
    Check(mkdtemp(folder) != nullptr, "no temporary folder");
    atexit([] {
      unlink((std::string(folder) + "/input.dll").c_str());
      rmdir(folder);
    });
    return std::string(folder) + "/input.dll";
  }();
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1 << 20)) return 0;
  FILE* f = fopen(File().c_str(), "wb");
  Check(f != nullptr, "cannot write the input");
  if (size) fwrite(data, 1, size, f);
  fclose(f);
  std::string suite = "C:" + File();  // the Linux root is drive C:
  if (HMODULE h = LoadLibraryExA(suite.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE)) {
    EnumResourceTypesA(h, OnType, 0);
    FindResourceA(h, MAKEINTRESOURCE(1), RT_GROUP_ICON);
    Check(FreeLibrary(h), "a data module does not free");
  }
  if (HANDLE u = BeginUpdateResourceA(suite.c_str(), FALSE)) {
    static const char kData[] = "fuzz";
    Check(UpdateResourceA(u, RT_RCDATA, "FUZZ", 0x411, const_cast<char*>(kData), 4),
          "an update is refused");
    EndUpdateResourceA(u, FALSE);
  }
  return 0;
}
