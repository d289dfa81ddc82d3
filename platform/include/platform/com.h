// COM basics: the IUnknown family of interfaces, GUID helpers, per-thread initialisation,
// in-process object creation and the task allocator.
//
// Interfaces are C++ structs of pure virtual functions in the platform's method order and
// without a virtual destructor, so that their vtables have the COM layout (first QueryInterface,
// AddRef, Release, then the interface's own methods). Objects are released, never deleted,
// through an interface pointer.
//
// CoCreateInstance knows the classes the layer itself provides (CLSID_ShellLink of shell.h)
// and the in-process servers registered under HKEY_CLASSES_ROOT\CLSID\{...}\InprocServer32
// (the module's path, loaded with LoadLibraryA; DllGetClassObject gives the class object). A
// server module stays loaded until CoFreeUnusedLibraries finds its DllCanUnloadNow answering
// S_OK. The ThreadingModel value is recorded by registration but not enforced: objects are
// always created and called on the caller's thread (no marshalling).
//
// Where the code is (src/com/): com.cpp initialisation and the task allocator; classes.cpp
// class ids, ProgIDs and server activation; registrar.cpp the registration scripts.
#pragma once

#include <cstring>

#include "platform/types.h"

typedef WCHAR OLECHAR;
typedef OLECHAR* LPOLESTR;
typedef const OLECHAR* LPCOLESTR;
typedef LONG SCODE;

typedef IID* LPIID;
typedef CLSID* LPCLSID;
typedef GUID* LPGUID;
typedef const GUID& REFGUID;
typedef const IID& REFIID;
typedef const CLSID& REFCLSID;

inline BOOL IsEqualGUID(REFGUID a, REFGUID b) { return std::memcmp(&a, &b, sizeof(GUID)) == 0; }
#define IsEqualIID(a, b) IsEqualGUID(a, b)
#define IsEqualCLSID(a, b) IsEqualGUID(a, b)
inline bool operator==(REFGUID a, REFGUID b) { return IsEqualGUID(a, b) != 0; }
inline bool operator!=(REFGUID a, REFGUID b) { return !(a == b); }

// ---- results -------------------------------------------------------------------------------
#ifndef FACILITY_WIN32
#define FACILITY_ITF 4
#define FACILITY_WIN32 7
#endif
#ifndef HRESULT_FROM_WIN32
#define HRESULT_FROM_WIN32(x) \
  ((HRESULT)(x) <= 0          \
       ? (HRESULT)(x)         \
       : (HRESULT)((((DWORD)(x)) & 0x0000FFFF) | (FACILITY_WIN32 << 16) | 0x80000000u))
#endif
#define HRESULT_CODE(hr) ((hr)&0xFFFF)
#define HRESULT_FACILITY(hr) (((hr) >> 16) & 0x1FFF)
#define CO_E_NOTINITIALIZED ((HRESULT)0x800401F0L)
#define REGDB_E_CLASSNOTREG ((HRESULT)0x80040154L)
#define CLASS_E_NOAGGREGATION ((HRESULT)0x80040110L)
#define RPC_E_CHANGED_MODE ((HRESULT)0x80010106L)
#define CLASS_E_CLASSNOTAVAILABLE ((HRESULT)0x80040111L)
#define REGDB_E_READREGDB ((HRESULT)0x80040150L)
#define REGDB_E_WRITEREGDB ((HRESULT)0x80040151L)
#define REGDB_E_KEYMISSING ((HRESULT)0x80040152L)
#define CO_E_CLASSSTRING ((HRESULT)0x800401F3L)
#define CO_E_DLLNOTFOUND ((HRESULT)0x800401F8L)
#define CO_E_ERRORINDLL ((HRESULT)0x800401F9L)
#define SELFREG_E_TYPELIB ((HRESULT)0x80040200L)
#define SELFREG_E_CLASS ((HRESULT)0x80040201L)
#define MAKE_HRESULT(sev, fac, code) \
  ((HRESULT)(((unsigned long)(sev) << 31) | ((unsigned long)(fac) << 16) | ((unsigned long)(code))))
#define SEVERITY_SUCCESS 0
#define SEVERITY_ERROR 1

// ---- contexts, initialisation, storage modes ----------------------------------------------
#define CLSCTX_INPROC_SERVER 0x1
#define CLSCTX_INPROC_HANDLER 0x2
#define CLSCTX_LOCAL_SERVER 0x4
#define CLSCTX_REMOTE_SERVER 0x10
#define CLSCTX_INPROC (CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER)
#define CLSCTX_SERVER (CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER)
#define CLSCTX_ALL \
  (CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER)

#define COINIT_MULTITHREADED 0x0
#define COINIT_APARTMENTTHREADED 0x2
#define COINIT_DISABLE_OLE1DDE 0x4
#define COINIT_SPEED_OVER_MEMORY 0x8

#define MEMCTX_TASK 1

#define STGM_READ 0x00000000L
#define STGM_WRITE 0x00000001L
#define STGM_READWRITE 0x00000002L
#define STGM_SHARE_DENY_NONE 0x00000040L
#define STGM_SHARE_DENY_READ 0x00000030L
#define STGM_SHARE_DENY_WRITE 0x00000020L
#define STGM_SHARE_EXCLUSIVE 0x00000010L
#define STGM_CREATE 0x00001000L

// ---- interfaces ----------------------------------------------------------------------------
struct IUnknown {
  virtual HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppvObject) = 0;
  virtual ULONG STDMETHODCALLTYPE AddRef() = 0;
  virtual ULONG STDMETHODCALLTYPE Release() = 0;
};
typedef IUnknown* LPUNKNOWN;

struct IClassFactory : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* pUnkOuter, REFIID riid,
                                                   void** ppvObject) = 0;
  virtual HRESULT STDMETHODCALLTYPE LockServer(BOOL fLock) = 0;
};
typedef IClassFactory* LPCLASSFACTORY;

struct IMalloc : public IUnknown {
  virtual void* STDMETHODCALLTYPE Alloc(SIZE_T cb) = 0;
  virtual void* STDMETHODCALLTYPE Realloc(void* pv, SIZE_T cb) = 0;
  virtual void STDMETHODCALLTYPE Free(void* pv) = 0;
  virtual SIZE_T STDMETHODCALLTYPE GetSize(void* pv) = 0;
  virtual int STDMETHODCALLTYPE DidAlloc(void* pv) = 0;
  virtual void STDMETHODCALLTYPE HeapMinimize() = 0;
};
typedef IMalloc* LPMALLOC;

struct IPersist : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE GetClassID(CLSID* pClassID) = 0;
};
typedef IPersist* LPPERSIST;

struct IPersistFile : public IPersist {
  virtual HRESULT STDMETHODCALLTYPE IsDirty() = 0;
  virtual HRESULT STDMETHODCALLTYPE Load(LPCOLESTR pszFileName, DWORD dwMode) = 0;
  virtual HRESULT STDMETHODCALLTYPE Save(LPCOLESTR pszFileName, BOOL fRemember) = 0;
  virtual HRESULT STDMETHODCALLTYPE SaveCompleted(LPCOLESTR pszFileName) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetCurFile(LPOLESTR* ppszFileName) = 0;
};
typedef IPersistFile* LPPERSISTFILE;

PF_BEGIN_DECLS
// {00000000-0000-0000-C000-000000000046} and the other well-known interface identifiers.
PF_API extern const IID IID_IUnknown;
PF_API extern const IID IID_IClassFactory;
PF_API extern const IID IID_IMalloc;
PF_API extern const IID IID_IPersist;
PF_API extern const IID IID_IPersistFile;
PF_API extern const GUID GUID_NULL;

// Initialises COM for the calling thread: S_OK the first time, S_FALSE when the thread is
// already initialised (each success needs its CoUninitialize), RPC_E_CHANGED_MODE when it is
// initialised for the other apartment kind (not counted). E_INVALIDARG for a non-null
// reserved pointer. CoInitialize is the apartment-threaded form.
PF_API HRESULT CoInitialize(LPVOID pvReserved);
PF_API HRESULT CoInitializeEx(LPVOID pvReserved, DWORD dwCoInit);
// Ends one successful initialisation of the calling thread (nothing when there is none).
PF_API void CoUninitialize(void);
// Creates an object of a class the layer provides (CLSID_ShellLink) or of a registered
// in-process server (CoGetClassObject, then the factory's CreateInstance with the outer object)
// and asks it for riid. CO_E_NOTINITIALIZED when the calling thread has not initialised COM,
// CLASS_E_NOAGGREGATION with an outer object for the layer's classes or an outer object and an
// riid other than IID_IUnknown, REGDB_E_CLASSNOTREG when the context lacks
// CLSCTX_INPROC_SERVER or the class is unknown, the errors of CoGetClassObject, E_NOINTERFACE
// when the object lacks riid (*ppv is null on any failure).
PF_API HRESULT CoCreateInstance(REFCLSID rclsid, LPUNKNOWN pUnkOuter, DWORD dwClsContext,
                                REFIID riid, LPVOID* ppv);
// The task allocator (thread-safe; usable without initialisation). Alloc(0) gives a valid
// block; Realloc(NULL, n) allocates, Realloc(p, 0) frees and returns NULL; Free(NULL) and
// blocks not from this allocator are ignored.
PF_API LPVOID CoTaskMemAlloc(SIZE_T cb);
PF_API LPVOID CoTaskMemRealloc(LPVOID pv, SIZE_T cb);
PF_API void CoTaskMemFree(LPVOID pv);
// The one task allocator object (dwMemContext must be MEMCTX_TASK, else E_INVALIDARG). Its
// GetSize gives the requested size ((SIZE_T)-1 for NULL or a foreign block), DidAlloc 1 for
// its own blocks, 0 for others, -1 for NULL. AddRef/Release do nothing to the static object.
PF_API HRESULT CoGetMalloc(DWORD dwMemContext, LPMALLOC* ppMalloc);

// ---- class ids, ProgIDs and in-process servers ----
// The two exports of an in-process server.
typedef HRESULT (*LPFNGETCLASSOBJECT)(REFCLSID rclsid, REFIID riid, LPVOID* ppv);
typedef HRESULT (*LPFNCANUNLOADNOW)(void);
typedef HRESULT (*LPFNREGISTERSERVER)(void);  // DllRegisterServer, DllUnregisterServer

// "{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}" (hex digits of either case) to a GUID; a text that is
// no such form is looked up as a ProgID. CO_E_CLASSSTRING when it is neither (*pclsid zeroed).
PF_API HRESULT CLSIDFromString(LPCOLESTR lpsz, LPCLSID pclsid);
// The braced upper-case form and its zero (39 characters); 0 when cchMax is below 39.
PF_API int StringFromGUID2(REFGUID rguid, LPOLESTR lpsz, int cchMax);
// The braced form in a task-allocated string (CoTaskMemFree).
PF_API HRESULT StringFromCLSID(REFCLSID rclsid, LPOLESTR* lplpsz);
// HKCR\<ProgID>\CLSID, following HKCR\<ProgID>\CurVer first when present (one step).
// REGDB_E_CLASSNOTREG / CO_E_CLASSSTRING when there is no such entry or it is no class id.
PF_API HRESULT CLSIDFromProgID(LPCOLESTR lpszProgID, LPCLSID lpclsid);
// HKCR\CLSID\{...}\ProgID in a task-allocated string; REGDB_E_CLASSNOTREG without one.
PF_API HRESULT ProgIDFromCLSID(REFCLSID clsid, LPOLESTR* lplpszProgID);
// The class object of a registered in-process server: its InprocServer32 module is loaded once
// (kept until CoFreeUnusedLibraries) and its DllGetClassObject asked for riid. The layer's own
// classes have no class object. REGDB_E_CLASSNOTREG when the class or its InprocServer32
// value is missing or the context lacks CLSCTX_INPROC_SERVER, CO_E_DLLNOTFOUND when the
// module does not load, CO_E_ERRORINDLL when it has no DllGetClassObject, CO_E_NOTINITIALIZED
// without CoInitialize(Ex) on the thread; else the server's answer.
PF_API HRESULT CoGetClassObject(REFCLSID rclsid, DWORD dwClsContext, LPVOID pvReserved, REFIID riid,
                                LPVOID* ppv);
// Unloads each server module loaded by CoGetClassObject whose DllCanUnloadNow answers S_OK.
PF_API void CoFreeUnusedLibraries(void);

// ---- registrar (the layer's own) ----
// Runs a registration script on the registry: registers (fRegister) or removes its keys.
// The script is the registrar's text form:
//     HKCR { NoRemove CLSID { ForceRemove {...} = s 'text' { InprocServer32 = s '%MODULE%'
//            { val ThreadingModel = s 'both' } } } }
// Roots HKCR / HKEY_CLASSES_ROOT, HKCU / HKEY_CURRENT_USER, HKLM / HKEY_LOCAL_MACHINE; a key
// name is a word or 'quoted' ('' for a quote), optionally "= s 'value'" (its default value,
// REG_SZ) or "= d 'number'" (REG_DWORD), followed by "{ ... }" for its subkeys and values
// ("val name = s|d 'value'"). "%NAME%" in any name or value is replaced from replacements
// (pairs of name and value, ended by a null name; "%%" is "%"); an unknown %NAME% fails.
// Registration creates every key and value, first deleting a ForceRemove key with its tree.
// Removal deletes, with its tree, every key of the script that is not marked NoRemove (a
// NoRemove key is only walked into), and every value it names. E_INVALIDARG with a syntax
// error (nothing written), REGDB_E_WRITEREGDB when the registry refuses a write.
typedef struct PfRegistrarReplacement {
  const char* name;  // without the percent signs
  const char* value;
} PfRegistrarReplacement;
PF_API HRESULT PfRegistrarRunScript(LPCSTR script, const PfRegistrarReplacement* replacements,
                                    BOOL fRegister);
// The script of the module's resource "REGISTRY" nResId (its text, not necessarily zero-ended)
// run with %MODULE% = the module's GetModuleFileNameA path.
PF_API HRESULT PfUpdateRegistryFromResource(HMODULE hModule, UINT nResId, BOOL fRegister);
PF_END_DECLS
