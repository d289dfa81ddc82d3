// Class ids and ProgIDs, and the in-process servers registered under HKEY_CLASSES_ROOT\CLSID.
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

#include "com/com_internal.h"

namespace pf::com {

// Resolves class ids and ProgIDs through HKEY_CLASSES_ROOT and obtains class objects from the DLLs
// registered there. Exported functions take UTF-16 text, convert it to ANSI for the registry and
// return strings in task-allocator memory. CoGetClassObject looks up a class's InprocServer32
// path, loads that module on first use and keeps it in a table keyed by path;
// CoFreeUnusedLibraries later drops the modules that report themselves unused. Both hold
// g_serverLock while they use the table, and the calling thread must have initialised COM before
// it asks for a class object.
std::string GuidText(const GUID& g) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                static_cast<unsigned>(g.Data1), g.Data2, g.Data3, g.Data4[0], g.Data4[1],
                g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
  return buf;
}

// Walks the text against kShape, so braces and dashes must stand exactly in place, and gathers two
// hex digits per byte. The result is written only after the whole text has matched; on false *g is
// untouched.
bool ParseGuid(const std::string& t, GUID* g) {
  static const char kShape[] = "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}";
  if (t.size() != sizeof kShape - 1) return false;
  unsigned char bytes[16];
  int n = 0, half = 0;
  for (size_t i = 0; i < t.size(); ++i) {
    if (kShape[i] != 'X') {
      if (t[i] != kShape[i]) return false;
      continue;
    }
    char c = t[i];
    int v = c >= '0' && c <= '9'   ? c - '0'
            : c >= 'a' && c <= 'f' ? c - 'a' + 10
            : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                   : -1;
    if (v < 0) return false;
    // The first digit of a pair is the high half: "4F" stores 0x40, then ORs in 0x0F.
    if (half == 0)
      bytes[n] = static_cast<unsigned char>(v << 4), half = 1;
    else
      bytes[n++] |= static_cast<unsigned char>(v), half = 0;
  }
  // The text gives the first three fields as numbers, highest digit first, so they are built by
  // shifts whatever the byte order of the machine: "0000010B" becomes bytes 00 00 01 0B and Data1
  // 0x10B. Data4 is plain bytes in text order.
  g->Data1 = (DWORD(bytes[0]) << 24) | (DWORD(bytes[1]) << 16) | (DWORD(bytes[2]) << 8) | bytes[3];
  g->Data2 = static_cast<WORD>((bytes[4] << 8) | bytes[5]);
  g->Data3 = static_cast<WORD>((bytes[6] << 8) | bytes[7]);
  std::memcpy(g->Data4, bytes + 8, 8);
  return true;
}

std::u16string WideFromAnsi(const std::string& text) {
  if (text.empty()) return {};
  // A first call without a buffer measures. Since the length is passed explicitly, no terminating
  // zero is counted or written.
  int n = MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::u16string wide(n > 0 ? n : 0, u'\0');
  if (n > 0)
    MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), wide.data(), n);
  return wide;
}

std::string AnsiFromWide(const OLECHAR* text, size_t length) {
  if (!text || length == 0) return {};
  int n =
      WideCharToMultiByte(CP_ACP, 0, text, static_cast<int>(length), nullptr, 0, nullptr, nullptr);
  std::string ansi(n > 0 ? n : 0, '\0');
  if (n > 0)
    WideCharToMultiByte(CP_ACP, 0, text, static_cast<int>(length), ansi.data(), n, nullptr,
                        nullptr);
  return ansi;
}

// Null text gives an empty BSTR, so a null result means that allocation failed.
BSTR BstrFromAnsi(const char* text) {
  std::u16string wide = WideFromAnsi(text ? text : "");
  return SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
}

bool ReadClassesValue(const std::string& subKey, std::string* value) {
  char buf[1024];
  LONG size = sizeof buf;
  // The size includes the terminating zero, so 1 means an empty string. A value too long for the
  // buffer fails the query and counts as missing.
  if (RegQueryValueA(HKEY_CLASSES_ROOT, subKey.c_str(), buf, &size) != ERROR_SUCCESS || size <= 1)
    return false;
  value->assign(buf, std::strlen(buf));
  return true;
}

}  // namespace pf::com

namespace {

std::string AnsiOf(LPCOLESTR text) {
  size_t n = 0;
  while (text[n]) ++n;
  return pf::com::AnsiFromWide(text, n);
}

// The caller owns the copy and frees it with CoTaskMemFree. On failure *out is left alone, which
// is why callers null it first.
HRESULT TaskCopy(const std::string& ansi, LPOLESTR* out) {
  std::u16string wide = pf::com::WideFromAnsi(ansi);
  auto* p = static_cast<LPOLESTR>(CoTaskMemAlloc((wide.size() + 1) * sizeof(OLECHAR)));
  if (!p) return E_OUTOFMEMORY;
  std::memcpy(p, wide.c_str(), (wide.size() + 1) * sizeof(OLECHAR));
  *out = p;
  return S_OK;
}

// A loaded server module and its two entry points.
struct Server {
  HMODULE module;
  LPFNGETCLASSOBJECT getClassObject;
  // Null when the module does not export it; such a module stays loaded.
  LPFNCANUNLOADNOW canUnloadNow;
};
// Held across the server's DllGetClassObject so that CoFreeUnusedLibraries on another thread
// cannot unload it meanwhile (recursive: a server may create objects of its own classes).
std::recursive_mutex g_serverLock;
std::map<std::string, Server>& Servers() {
  // Never deleted, so the table remains usable while static destructors run.
  static auto* servers = new std::map<std::string, Server>;
  return *servers;
}

}  // namespace

// Returns the characters written including the zero, 39 for the 38-character text, or 0 when the
// buffer is missing or smaller than that.
PF_EXTERN_C PF_API int StringFromGUID2(REFGUID rguid, LPOLESTR lpsz, int cchMax) {
  std::string text = pf::com::GuidText(rguid);
  if (!lpsz || cchMax < static_cast<int>(text.size()) + 1) return 0;
  for (size_t i = 0; i <= text.size(); ++i) lpsz[i] = static_cast<OLECHAR>(text.c_str()[i]);
  return static_cast<int>(text.size()) + 1;
}

PF_EXTERN_C PF_API HRESULT StringFromCLSID(REFCLSID rclsid, LPOLESTR* lplpsz) try {
  if (!lplpsz) return E_INVALIDARG;
  *lplpsz = nullptr;
  return TaskCopy(pf::com::GuidText(rclsid), lplpsz);
}
PF_BOUNDARY_STATUS(E_OUTOFMEMORY, E_UNEXPECTED)

PF_EXTERN_C PF_API HRESULT CLSIDFromProgID(LPCOLESTR lpszProgID, LPCLSID lpclsid) try {
  if (!lpszProgID || !lpclsid) return E_INVALIDARG;
  *lpclsid = GUID_NULL;
  std::string progId = AnsiOf(lpszProgID), current, text;
  if (progId.empty()) return CO_E_CLASSSTRING;
  // A version-independent ProgID names its current version here; the redirection is followed once,
  // not in a chain.
  if (pf::com::ReadClassesValue(progId + "\\CurVer", &current)) progId = current;
  if (!pf::com::ReadClassesValue(progId + "\\CLSID", &text)) return REGDB_E_CLASSNOTREG;
  return pf::com::ParseGuid(text, lpclsid) ? S_OK : CO_E_CLASSSTRING;
}
PF_BOUNDARY_STATUS(E_OUTOFMEMORY, E_UNEXPECTED)

PF_EXTERN_C PF_API HRESULT CLSIDFromString(LPCOLESTR lpsz, LPCLSID pclsid) try {
  if (!pclsid) return E_INVALIDARG;
  *pclsid = GUID_NULL;
  if (!lpsz) return S_OK;  // the null class id
  if (lpsz[0] == u'{') return pf::com::ParseGuid(AnsiOf(lpsz), pclsid) ? S_OK : CO_E_CLASSSTRING;
  // Text without an opening brace is tried as a ProgID; whatever the lookup's failure, the caller
  // sees CO_E_CLASSSTRING.
  return SUCCEEDED(CLSIDFromProgID(lpsz, pclsid)) ? S_OK : CO_E_CLASSSTRING;
}
PF_BOUNDARY_STATUS(E_OUTOFMEMORY, E_UNEXPECTED)

PF_EXTERN_C PF_API HRESULT ProgIDFromCLSID(REFCLSID clsid, LPOLESTR* lplpszProgID) try {
  if (!lplpszProgID) return E_INVALIDARG;
  *lplpszProgID = nullptr;
  std::string progId;
  if (!pf::com::ReadClassesValue("CLSID\\" + pf::com::GuidText(clsid) + "\\ProgID", &progId))
    return REGDB_E_CLASSNOTREG;
  return TaskCopy(progId, lplpszProgID);
}
PF_BOUNDARY_STATUS(E_OUTOFMEMORY, E_UNEXPECTED)

PF_EXTERN_C PF_API HRESULT CoGetClassObject(REFCLSID rclsid, DWORD dwClsContext, LPVOID pvReserved,
                                            REFIID riid, LPVOID* ppv) try {
  if (!ppv) return E_INVALIDARG;
  *ppv = nullptr;
  if (!pf::com::IsComInitialized()) return CO_E_NOTINITIALIZED;
  if (!(dwClsContext & CLSCTX_INPROC_SERVER)) return REGDB_E_CLASSNOTREG;
  std::string path;
  if (!pf::com::ReadClassesValue("CLSID\\" + pf::com::GuidText(rclsid) + "\\InprocServer32", &path))
    return REGDB_E_CLASSNOTREG;
  std::lock_guard<std::recursive_mutex> g(g_serverLock);
  auto it = Servers().find(path);
  if (it == Servers().end()) {
    HMODULE module = LoadLibraryA(path.c_str());
    if (!module) return CO_E_DLLNOTFOUND;
    auto get = reinterpret_cast<LPFNGETCLASSOBJECT>(GetProcAddress(module, "DllGetClassObject"));
    if (!get) {
      // The module has not entered the table yet, so nothing else would release this load.
      FreeLibrary(module);
      return CO_E_ERRORINDLL;
    }
    auto can = reinterpret_cast<LPFNCANUNLOADNOW>(GetProcAddress(module, "DllCanUnloadNow"));
    // The key is the path as the registry spells it; another spelling of the same file gets its
    // own entry and its own load reference.
    it = Servers().emplace(path, Server{module, get, can}).first;
  }
  HRESULT hr = it->second.getClassObject(rclsid, riid, ppv);
  if (FAILED(hr)) *ppv = nullptr;
  return hr;
}
PF_BOUNDARY_STATUS(E_OUTOFMEMORY, E_UNEXPECTED)

PF_EXTERN_C PF_API void CoFreeUnusedLibraries(void) try {
  std::lock_guard<std::recursive_mutex> g(g_serverLock);
  for (auto it = Servers().begin(); it != Servers().end();) {
    if (it->second.canUnloadNow && it->second.canUnloadNow() == S_OK) {
      FreeLibrary(it->second.module);
      // erase returns the following entry, so the loop advances itself only when it keeps one.
      it = Servers().erase(it);
    } else {
      ++it;
    }
  }
}
PF_BOUNDARY_VOID
