// Type-library registration: the TypeLib and Interface entries of a member-table library.
#include <cstdio>
#include <string>

#include "com/com_internal.h"

// Writes and removes the registry entries by which COM finds a member-table library and marshals
// its interfaces. Registration checks the table, writes the library's version key and its subkeys
// under TypeLib, then one Interface entry per table interface that points back to the library by
// id and version. Unregistration rebuilds the same key names from the table, so it must be given
// the id, version and interface list that were registered. Apart from the registry, the two entry
// points share no state.
PF_EXTERN_C PF_API const CLSID CLSID_PSOAInterface = {
    0x00020424, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

namespace {

// Both numbers are written in hexadecimal, as type-library keys expect: major 1, minor 10 gives
// "1.a". Registering and unregistering both name the key through here.
std::string VersionText(const PfDispTypeLib* lib) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%x.%x", lib->wMajorVerNum, lib->wMinorVerNum);
  return buf;
}

bool SetDefault(const std::string& key, const std::string& value) {
  return RegSetValueA(HKEY_CLASSES_ROOT, key.c_str(), REG_SZ, value.c_str(),
                      static_cast<DWORD>(value.size())) == ERROR_SUCCESS;
}

bool SetNamed(const std::string& key, const char* name, const std::string& value) {
  HKEY k = nullptr;
  if (RegCreateKeyA(HKEY_CLASSES_ROOT, key.c_str(), &k) != ERROR_SUCCESS) return false;
  // The size of a REG_SZ value counts the terminating null, hence the + 1.
  LONG r = RegSetValueExA(k, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                          static_cast<DWORD>(value.size() + 1));
  RegCloseKey(k);
  return r == ERROR_SUCCESS;
}

// Deletes the key when nothing is left in it.
void PruneIfEmpty(const std::string& path) {
  HKEY k = nullptr;
  if (RegOpenKeyExA(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_ALL_ACCESS, &k) != ERROR_SUCCESS)
    return;
  DWORD keys = 0, values = 0;
  // A failed query counts as not empty, so the key is kept.
  bool empty = RegQueryInfoKeyA(k, nullptr, nullptr, nullptr, &keys, nullptr, nullptr, &values,
                                nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS &&
               keys == 0 && values == 0;
  RegCloseKey(k);
  if (empty) RegDeleteKeyA(HKEY_CLASSES_ROOT, path.c_str());
}

bool IsValid(const PfDispTypeLib* lib) {
  if (!lib || !lib->libid || (lib->cInterfaces && !lib->interfaces)) return false;
  for (UINT i = 0; i < lib->cInterfaces; ++i)
    if (!lib->interfaces[i] || !lib->interfaces[i]->iid || !lib->interfaces[i]->name) return false;
  return true;
}

}  // namespace

PF_EXTERN_C PF_API HRESULT PfRegisterDispTypeLib(const PfDispTypeLib* lib, LPCSTR modulePath) try {
  if (!IsValid(lib) || !modulePath || !*modulePath) return E_INVALIDARG;
  std::string libid = pf::com::GuidText(*lib->libid);
  std::string version = VersionText(lib);
  std::string path(modulePath);
  size_t slash = std::string::npos;  // the last backslash, stepping by characters
  // CharNextA steps over double-byte characters, whose second byte can equal a backslash. In
  // C:\app\lib.dll the last one is at index 6, and the folder becomes C:\app.
  for (const char* p = path.c_str(); *p; p = CharNextA(p))
    if (*p == '\\') slash = static_cast<size_t>(p - path.c_str());
  std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash);
  char lcid[16];
  std::snprintf(lcid, sizeof lcid, "%x", static_cast<unsigned>(lib->lcid));
  std::string key = "TypeLib\\" + libid + "\\" + version;
  // The && chain stops at the first failed write, and `ok` then keeps the interface loop from
  // starting.
  bool ok = SetDefault(key, lib->help   ? lib->help
                            : lib->name ? lib->name
                                        : "") &&
            SetDefault(key + "\\FLAGS", "0") && SetDefault(key + "\\" + lcid + "\\win32", path) &&
            SetDefault(key + "\\HELPDIR", folder);
  // This marshaler works from a registered type library, so the interface entries below also carry
  // the library's id and version.
  std::string marshaler = pf::com::GuidText(CLSID_PSOAInterface);
  for (UINT i = 0; ok && i < lib->cInterfaces; ++i) {
    const PfDispInterface* itf = lib->interfaces[i];
    std::string ikey = "Interface\\" + pf::com::GuidText(*itf->iid);
    ok = SetDefault(ikey, itf->name) && SetDefault(ikey + "\\ProxyStubClsid", marshaler) &&
         SetDefault(ikey + "\\ProxyStubClsid32", marshaler) &&
         SetDefault(ikey + "\\TypeLib", libid) && SetNamed(ikey + "\\TypeLib", "Version", version);
  }
  return ok ? S_OK : TYPE_E_REGISTRYACCESS;
}
PF_BOUNDARY_STATUS(E_OUTOFMEMORY, E_UNEXPECTED)

PF_EXTERN_C PF_API HRESULT PfUnRegisterDispTypeLib(const PfDispTypeLib* lib) try {
  if (!IsValid(lib)) return E_INVALIDARG;
  std::string libid = pf::com::GuidText(*lib->libid);
  RegDeleteTreeA(HKEY_CLASSES_ROOT, ("TypeLib\\" + libid + "\\" + VersionText(lib)).c_str());
  // From the inside out: the id key can be empty only after its version key is gone, and TypeLib
  // only after the id key.
  PruneIfEmpty("TypeLib\\" + libid);
  PruneIfEmpty("TypeLib");
  for (UINT i = 0; i < lib->cInterfaces; ++i)
    RegDeleteTreeA(HKEY_CLASSES_ROOT,
                   ("Interface\\" + pf::com::GuidText(*lib->interfaces[i]->iid)).c_str());
  PruneIfEmpty("Interface");
  return S_OK;
}
PF_BOUNDARY_STATUS(E_OUTOFMEMORY, E_UNEXPECTED)
