// COM basics: the IUnknown family of interfaces, GUID helpers, per-thread initialisation,
// in-process object creation and the task allocator.
//
// Interfaces are C++ structs of pure virtual functions in the platform's method order and
// without a virtual destructor, so that their vtables have the COM layout (first QueryInterface,
// AddRef, Release, then the interface's own methods). Objects are released, never deleted,
// through an interface pointer.
//
// CoCreateInstance knows the classes the layer itself provides (CLSID_ShellLink of shell.h).
// Classes of in-process servers registered in the registry are not looked up yet: that comes
// with the automation work; until then every other class answers REGDB_E_CLASSNOTREG.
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
// Creates an object of a class the layer provides (CLSID_ShellLink) and asks it for riid.
// CO_E_NOTINITIALIZED when the calling thread has not initialised COM, CLASS_E_NOAGGREGATION
// with an outer object, REGDB_E_CLASSNOTREG when the context lacks CLSCTX_INPROC_SERVER or the
// class is unknown, E_NOINTERFACE when the object lacks riid (*ppv is null on any failure).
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
PF_END_DECLS
