// The class object every in-process server hands out from DllGetClassObject. It lives in the
// layer, which is never unloaded, so a server's class object keeps a valid vtable whichever
// server module is unloaded first.
#include <atomic>
#include <new>

#include "platform/classobject.h"

namespace {

class ClassFactory final : public IClassFactory {
 public:
  ClassFactory(PfCreateObjectProc create, std::atomic<LONG>& objects)
      : create_(create), objects_(objects) {
    ++objects_;
  }
  ~ClassFactory() { --objects_; }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    if (ppv == nullptr) return E_POINTER;
    *ppv = nullptr;
    if (riid != IID_IUnknown && riid != IID_IClassFactory) return E_NOINTERFACE;
    *ppv = static_cast<IClassFactory*>(this);
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }
  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override {
    if (ppv == nullptr) return E_POINTER;
    *ppv = nullptr;
    return create_(outer, riid, ppv);
  }
  HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override {
    lock ? ++objects_ : --objects_;
    return S_OK;
  }

 private:
  PfCreateObjectProc create_;
  std::atomic<LONG>& objects_;
  std::atomic<ULONG> refs_{1};
};

}  // namespace

HRESULT pf::GetClassObject(PfCreateObjectProc create, std::atomic<LONG>& objects, REFIID riid,
                           void** ppv) {
  if (ppv == nullptr) return E_POINTER;
  *ppv = nullptr;
  if (create == nullptr) return E_INVALIDARG;
  auto* factory = new (std::nothrow) ClassFactory(create, objects);
  if (factory == nullptr) return E_OUTOFMEMORY;
  const HRESULT hr = factory->QueryInterface(riid, ppv);
  factory->Release();  // a refused interface leaves no class object behind
  return hr;
}
