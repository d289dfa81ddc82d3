// The server's module state and the object plumbing both classes share: the module's object
// count, the aggregatable dual-interface base and the member conventions (strings, byte
// arrays, Booleans).
#pragma once

#include <atomic>
#include <string>

#include "hidecom.h"

namespace hidecom {

// The module's object count (objects and class objects alive).
void ObjectCreated();
void ObjectDestroyed();

// The member tables of both interfaces (typelib.cpp).
extern const PfDispInterface kSteganoInterface;
extern const PfDispInterface kContentsInterface;
// The type information of an interface of the library (which it names: scripts find the
// library's enumerations through it).
HRESULT LibraryTypeInfo(const IID& iid, ITypeInfo** info);

// An object of `Interface` that can stand alone or live inside an aggregate: its IUnknown and
// IDispatch members go to the controlling unknown, and the inner unknown (returned when it is
// created) owns the count. `Derived` is destroyed when the count reaches 0.
template <class Interface, class Derived>
class Dual : public Interface {
 public:
  Dual(IUnknown* outer, const PfDispInterface* table, const IID& iid)
      : inner_(this), outer_(outer != nullptr ? outer : &inner_), iid_(iid) {
    LibraryTypeInfo(*table->iid, &typeInfo_);
    ObjectCreated();
  }
  virtual ~Dual() {
    if (typeInfo_ != nullptr) typeInfo_->Release();
    ObjectDestroyed();
  }
  Dual(const Dual&) = delete;
  Dual& operator=(const Dual&) = delete;

  IUnknown* Inner() { return &inner_; }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    return outer_->QueryInterface(riid, ppv);
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return outer_->AddRef(); }
  ULONG STDMETHODCALLTYPE Release() override { return outer_->Release(); }

  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
    if (count == nullptr) return E_POINTER;
    *count = 1;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, LCID, ITypeInfo** info) override {
    if (info == nullptr) return E_POINTER;
    *info = nullptr;
    if (index != 0) return DISP_E_BADINDEX;
    if (typeInfo_ == nullptr) return E_OUTOFMEMORY;
    typeInfo_->AddRef();
    *info = typeInfo_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID,
                                          DISPID* ids) override {
    return typeInfo_ != nullptr ? typeInfo_->GetIDsOfNames(names, count, ids) : E_OUTOFMEMORY;
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params,
                                   VARIANT* result, EXCEPINFO* exception, UINT* argErr) override {
    if (typeInfo_ == nullptr) return E_OUTOFMEMORY;
    return typeInfo_->Invoke(static_cast<Interface*>(this), id, flags, params, result, exception,
                             argErr);
  }

 private:
  struct InnerUnknown : IUnknown {
    explicit InnerUnknown(Dual* owner) : owner(owner) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
      if (ppv == nullptr) return E_POINTER;
      *ppv = nullptr;
      if (riid == IID_IUnknown)
        *ppv = static_cast<IUnknown*>(this);
      else if (riid == IID_IDispatch || riid == owner->iid_)
        *ppv = static_cast<Interface*>(owner);
      else
        return E_NOINTERFACE;
      static_cast<IUnknown*>(*ppv)->AddRef();
      return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++count; }
    ULONG STDMETHODCALLTYPE Release() override {
      const ULONG left = --count;
      if (left == 0) delete static_cast<Derived*>(owner);
      return left;
    }
    Dual* owner;
    std::atomic<ULONG> count{0};
  };

  InnerUnknown inner_;
  IUnknown* outer_;
  const IID& iid_;
  ITypeInfo* typeInfo_ = nullptr;
};

// Creates an object of `Derived` (constructed from the outer unknown) and asks its inner
// unknown for riid: an aggregate must ask for IID_IUnknown (CLASS_E_NOAGGREGATION otherwise).
template <class Derived>
HRESULT CreateObject(IUnknown* outer, REFIID riid, void** ppv) {
  if (ppv == nullptr) return E_POINTER;
  *ppv = nullptr;
  if (outer != nullptr && riid != IID_IUnknown) return CLASS_E_NOAGGREGATION;
  Derived* object = new (std::nothrow) Derived(outer);
  if (object == nullptr) return E_OUTOFMEMORY;
  IUnknown* inner = object->Inner();
  inner->AddRef();
  const HRESULT hr = inner->QueryInterface(riid, ppv);
  inner->Release();
  return hr;
}

// ---- member conventions ----
enum class Text { kNone, kText, kBad };
// A BSTR as Shift-JIS: kNone for null or empty, kBad when a character has no Shift-JIS form
// or the text holds a zero character (nothing converts silently into another text).
Text ToAnsi(BSTR text, std::string* out);
// A new BSTR of the Shift-JIS text (empty for null); null when out of memory.
BSTR FromAnsi(const char* text);
// A byte array: a VARIANT whose type has VT_ARRAY and an element type that shares a bit with
// VT_UI1, holding an array; the bytes of its first dimension's elements (VT_BYREF
// dereferenced).
bool ByteArray(const VARIANT& v, const BYTE** data, ULONG* count);
// An argument left out: VT_EMPTY, VT_NULL or VT_ERROR (DISP_E_PARAMNOTFOUND).
bool Missing(const VARIANT& v);
// A new one-dimensional VT_UI1 array of the bytes (lower bound 0); null when out of memory.
SAFEARRAY* NewByteArray(const void* data, size_t count);
// The same as a VARIANT of VT_ARRAY | VT_UI1; false when out of memory.
bool ByteVariant(const void* data, size_t count, VARIANT* out);
inline VARIANT_BOOL Bool(bool value) { return value ? VARIANT_TRUE : VARIANT_FALSE; }

}  // namespace hidecom
