// Helpers the shelf's tests share: the album program's install folder as App Paths names it,
// and the design set's resources read as the shelf reads them.
#pragma once

#include <sys/stat.h>
#include <windows.h>

#include <string>

#include "basekit.h"
#include "child_process.h"

namespace shelftest {

constexpr char kAlbumAppKey[] =
    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\albumapp.EXE";

// A folder `name` of the test's data folder made the album program's install folder by App
// Paths (albumshelf finds it there too); its suite path, without a separator at the end.
inline std::string MakeInstall(const std::string& name) {
  const std::string linux = pftest::TestDataFolder() + "/" + name;
  mkdir(linux.c_str(), 0700);
  char suite[MAX_PATH] = "";
  PfFromLinuxPath(linux.c_str(), suite, sizeof suite);
  HKEY key = nullptr;
  EXPECT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, kAlbumAppKey, 0, nullptr, 0, KEY_WRITE, nullptr,
                            &key, nullptr),
            0);
  RegSetValueExA(key, "Path", 0, REG_SZ, reinterpret_cast<const BYTE*>(suite),
                 static_cast<DWORD>(strlen(suite) + 1));
  RegCloseKey(key);
  return suite;
}

// The RCDATA resource `id` of a design-set library, or "" without it.
inline std::string Resource(HMODULE module, int id) {
  HRSRC r = FindResourceA(module, MAKEINTRESOURCEA(id), RT_RCDATA);
  if (!r) return "";
  return std::string(static_cast<const char*>(LockResource(LoadResource(module, r))),
                     SizeofResource(module, r));
}

// The point a design set's string `id` holds ("x,y"; bit 0x200 of the id is not part of it).
inline POINT Point(HMODULE module, int id) {
  char text[64] = "";
  LoadStringA(module, static_cast<UINT>(id) & ~0x200u, text, sizeof text);
  int v[2] = {};
  kqCharToLong(text, 2, v);
  return POINT{v[0], v[1]};
}

}  // namespace shelftest
