// IDispatch from a declarative member table: the type information over the table, and its
// GetIDsOfNames and Invoke.
#include <atomic>
#include <cstring>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include "com/com_internal.h"
#include "platform/typelib.h"

// Builds an ITypeInfo over a table of members and answers name lookups and calls from that table.
// InterfaceTypeInfo finds or creates one DispTypeInfo per pair of table and library; the map does
// not count as a reference, so Release takes the entry out when the count reaches 0, under the
// same mutex as the lookup. Invoke picks a member by id and kind, lays the caller's reversed
// arguments out in declaration order, converts them and calls the member's function with the
// array. GetFuncDesc hands out blocks that must come back through ReleaseFuncDesc.
PF_EXTERN_C PF_API const IID IID_IDispatch = {
    0x00020400, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
PF_EXTERN_C PF_API const IID IID_ITypeInfo = {
    0x00020401, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
PF_EXTERN_C PF_API const IID IID_ITypeLib = {
    0x00020402, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

namespace {

// Compares ASCII letters without case. A given character above 0x7F never matches, and a given
// name that is too short fails at its terminator, so the loop does not read past it.
bool SameName(const OLECHAR* given, const char* name) {
  if (!given || !name) return false;
  auto lower = [](unsigned c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; };
  for (; *name; ++given, ++name)
    if (*given > 0x7F || lower(*given) != lower(static_cast<unsigned char>(*name))) return false;
  return *given == 0;
}

bool IsRetval(const PfDispParam& p) { return (p.flags & PARAMFLAG_FRETVAL) != 0; }
bool IsOut(const PfDispParam& p) { return (p.flags & PARAMFLAG_FOUT) != 0; }

// A left-out argument: none given, or the "missing" marker.
bool IsMissing(const VARIANT* arg) {
  return !arg || (arg->vt == VT_ERROR && arg->scode == DISP_E_PARAMNOTFOUND);
}

// The value of an optional parameter the caller left out.
HRESULT DefaultOf(const PfDispParam& p, VARIANT* out) {
  VariantInit(out);
  // Only a VARIANT parameter can show the member that the argument was left out; a typed one just
  // reads as its zero.
  if (!(p.flags & PARAMFLAG_FHASDEFAULT)) {
    if (p.vt == VT_VARIANT)
      out->vt = VT_ERROR, out->scode = DISP_E_PARAMNOTFOUND;
    else
      out->vt = p.vt;  // the type's zero: 0, FALSE, a null BSTR or pointer
    return S_OK;
  }
  if (p.vt == VT_BSTR) {
    out->vt = VT_BSTR;
    // Allocates a new string, so whoever calls DefaultOf must clear `out`; Invoke marks the slot
    // as owned for this.
    out->bstrVal = pf::com::BstrFromAnsi(p.defaultText ? p.defaultText : "");
    return out->bstrVal ? S_OK : E_OUTOFMEMORY;
  }
  if (p.vt == VT_BOOL) {
    out->vt = VT_BOOL;
    // VARIANT_TRUE is -1, so a default of 1 has to be mapped and cannot be stored as it is.
    out->boolVal = p.defaultInt ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  }
  VARIANT value;
  VariantInit(&value);
  value.vt = VT_I4;
  value.lVal = p.defaultInt;
  // The default is held as an integer and converted to the declared type: 5 for a VT_R8 parameter
  // becomes 5.0. For VT_VARIANT it stays a VT_I4.
  return p.vt == VT_VARIANT ? (*out = value, S_OK) : VariantChangeType(out, &value, 0, p.vt);
}

// The arguments of one call, in declaration order; owned ones are cleared at the end.
struct CallArgs {
  std::vector<VARIANT> values;
  // Set to 1 for slots whose value was made for this call. The others are shallow copies of the
  // caller's arguments, and clearing them would free the caller's strings and references.
  std::vector<char> owned;
  explicit CallArgs(size_t n) : values(n), owned(n, 0) {
    for (auto& v : values) VariantInit(&v);
  }
  ~CallArgs() {
    for (size_t i = 0; i < values.size(); ++i)
      if (owned[i]) VariantClear(&values[i]);
  }
};

// Places one given in-argument for parameter p into `slot`.
HRESULT PlaceIn(const PfDispParam& p, const VARIANT& arg, VARIANT* slot, char* owned) {
  if (p.vt == VT_VARIANT) {
    // The argument itself, a reference seen through (the value it points at, not copied).
    if (!(arg.vt & VT_BYREF)) {
      *slot = arg;
    } else if (arg.vt == (VT_BYREF | VT_VARIANT)) {
      if (!arg.pvarVal) return DISP_E_TYPEMISMATCH;
      *slot = *arg.pvarVal;
    } else {
      // A typed reference such as VT_BYREF | VT_I4 becomes a plain VT_I4 slot with 4 bytes copied
      // from the address. For an array reference just the SAFEARRAY pointer is copied.
      VARTYPE base = arg.vt & ~VT_BYREF;
      size_t size = (base & VT_ARRAY) ? sizeof(SAFEARRAY*) : pf::com::ElementSize(base);
      if (!arg.byref || size == 0) return DISP_E_TYPEMISMATCH;
      VariantInit(slot);
      slot->vt = base;
      // The union's members share one address, so llVal serves as the target for each size up to
      // 8. VT_VARIANT, the one larger element, was handled above.
      std::memcpy(&slot->llVal, arg.byref, size);
    }
    return S_OK;
  }
  if (arg.vt == p.vt) {
    *slot = arg;  // no copy: the caller's value lives through the call
    return S_OK;
  }
  // The conversion makes a new value, which is why success marks the slot as owned: a VT_I4 of 7
  // given for a VT_BSTR parameter yields a string that CallArgs later frees.
  HRESULT hr = VariantChangeType(slot, &arg, 0, p.vt);
  if (hr == E_INVALIDARG || hr == DISP_E_BADVARTYPE) hr = DISP_E_TYPEMISMATCH;
  *owned = hr == S_OK;
  return hr;
}

class DispTypeInfo;
// One object per table, and per table and library for the type information of a library.
using InfoKey = std::pair<const PfDispInterface*, ITypeLib*>;
// Guards the map and the step of a reference count to 0, so that a lookup cannot return an object
// that is about to be deleted.
std::mutex g_infoLock;
std::map<InfoKey, DispTypeInfo*>& Infos() {
  // The map is allocated once and never destroyed, so an object released during static destruction
  // can still erase its entry.
  static auto* infos = new std::map<InfoKey, DispTypeInfo*>;
  return *infos;
}

// A FUNCDESC together with all it points to. Callers see the base part; the vectors keep the data
// behind its pointers alive until the block is deleted.
struct FuncDescBlock : FUNCDESC {
  std::vector<ELEMDESC> elems;
  std::vector<TYPEDESC> pointees;
  std::vector<PARAMDESCEX> defaults;
  ~FuncDescBlock() {
    for (auto& d : defaults) VariantClear(&d.varDefaultValue);
  }
  // vt as a type description (arrays as VT_SAFEARRAY of the element type; out-parameters as
  // VT_PTR to it). The pools are reserved so that the pointers stay valid.
  void Describe(VARTYPE vt, bool pointer, TYPEDESC* td) {
    // An out-parameter of VT_ARRAY | VT_I4 takes two pool entries: VT_PTR goes in td, VT_SAFEARRAY
    // in the first entry and VT_I4 in the second. A plain VT_I4 takes none.
    if (pointer) {
      td->vt = VT_PTR;
      pointees.push_back({});
      td->lptdesc = &pointees.back();
      td = td->lptdesc;
    }
    if (vt & VT_ARRAY) {
      td->vt = VT_SAFEARRAY;
      pointees.push_back({});
      td->lptdesc = &pointees.back();
      td->lptdesc->vt = vt & ~VT_ARRAY;
    } else {
      td->vt = vt;
    }
  }
};

// Starts with one reference, which belongs to the creator. The table is not copied and must
// outlive the object. The counted reference to the library also keeps its address from being
// reused while it is part of the map key.
class DispTypeInfo final : public ITypeInfo {
 public:
  // lib: the library the table belongs to (a reference is kept), or null; index: its place.
  DispTypeInfo(const PfDispInterface* table, ITypeLib* lib, UINT index)
      : t_(table), lib_(lib), index_(index) {
    if (lib_) lib_->AddRef();
  }
  ~DispTypeInfo() {
    if (lib_) lib_->Release();
  }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_ITypeInfo) {
      *ppv = static_cast<ITypeInfo*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override {
    ULONG n;
    {
      std::lock_guard<std::mutex> g(g_infoLock);  // the cache hands out no object at 0
      n = --refs_;
      // Erased before the lock is dropped, so a later lookup makes a new object instead of
      // reviving this one.
      if (n == 0) Infos().erase({t_, lib_});
    }
    // The mutex is not recursive: if releasing the library came back into this code with the lock
    // held, the thread would block on itself.
    if (n == 0) delete this;  // (outside the lock: it releases the library)
    return n;
  }

  // The caller owns the structure and gives it back through ReleaseTypeAttr, which deletes it.
  HRESULT STDMETHODCALLTYPE GetTypeAttr(TYPEATTR** ppTypeAttr) override {
    if (!ppTypeAttr) return E_INVALIDARG;
    auto* a = new (std::nothrow) TYPEATTR{};
    if (!(*ppTypeAttr = a)) return E_OUTOFMEMORY;
    a->guid = t_->iid ? *t_->iid : GUID_NULL;
    a->memidConstructor = MEMBERID_NIL;
    a->memidDestructor = MEMBERID_NIL;
    a->cbSizeInstance = sizeof(void*);
    a->typekind = TKIND_DISPATCH;
    a->cFuncs = static_cast<WORD>(t_->cMembers);
    a->cImplTypes = 1;  // IDispatch
    // Three slots of IUnknown and four of IDispatch.
    a->cbSizeVft = 7 * sizeof(void*);
    a->cbAlignment = sizeof(void*);
    a->wTypeFlags = TYPEFLAG_FDUAL | TYPEFLAG_FOLEAUTOMATION | TYPEFLAG_FDISPATCHABLE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeComp(ITypeComp** ppTComp) override { return E_NOTIMPL; }

  HRESULT STDMETHODCALLTYPE GetFuncDesc(UINT index, FUNCDESC** ppFuncDesc) override try {
    if (!ppFuncDesc) return E_INVALIDARG;
    *ppFuncDesc = nullptr;
    if (index >= t_->cMembers) return TYPE_E_ELEMENTNOTFOUND;
    const PfDispMember& m = t_->members[index];
    // Value-initialised, so FUNCDESC fields not set below stay zero and cParamsOpt can be counted
    // up from 0.
    auto* b = new FuncDescBlock{};
    // Describe takes at most two entries per parameter. A member with 3 parameters reserves 8, so
    // the pool never reallocates.
    b->pointees.reserve(2 * m.cParams + 2);
    b->defaults.reserve(m.cParams);
    b->elemdescFunc.tdesc.vt = VT_VOID;
    for (WORD i = 0; i < m.cParams; ++i) {
      const PfDispParam& p = m.params[i];
      // Callers do not see the return value as a parameter: its type replaces VT_VOID as the
      // function's result, and it is left out of elems and cParams.
      if (IsRetval(p)) {
        b->Describe(p.vt, false, &b->elemdescFunc.tdesc);
        continue;
      }
      ELEMDESC e{};
      b->Describe(p.vt, IsOut(p), &e.tdesc);
      e.paramdesc.wParamFlags = p.flags;
      if (p.flags & PARAMFLAG_FHASDEFAULT) {
        b->defaults.push_back({sizeof(PARAMDESCEX), {}});
        DefaultOf(p, &b->defaults.back().varDefaultValue);
        e.paramdesc.pparamdescex = &b->defaults.back();
      }
      if (p.flags & PARAMFLAG_FOPT) ++b->cParamsOpt;
      b->elems.push_back(e);
    }
    b->memid = m.dispid;
    // Taken after the loop because elems is not reserved and may move while it grows.
    b->lprgelemdescParam = b->elems.empty() ? nullptr : b->elems.data();
    b->funckind = FUNC_DISPATCH;
    b->invkind = static_cast<INVOKEKIND>(m.invkind);
    b->callconv = CC_STDCALL;
    b->cParams = static_cast<SHORT>(b->elems.size());
    *ppFuncDesc = b;
    return S_OK;
  } catch (...) {
    return E_OUTOFMEMORY;
  }
  HRESULT STDMETHODCALLTYPE GetVarDesc(UINT index, VARDESC** ppVarDesc) override {
    return E_NOTIMPL;
  }

  HRESULT STDMETHODCALLTYPE GetNames(MEMBERID memid, BSTR* rgBstrNames, UINT cMaxNames,
                                     UINT* pcNames) override {
    if (!rgBstrNames || !pcNames) return E_INVALIDARG;
    *pcNames = 0;
    // When several members share an id, as a property's get and put can, the first in the table is
    // used.
    const PfDispMember* m = Find(memid, 0);
    if (!m) return TYPE_E_ELEMENTNOTFOUND;
    std::vector<const char*> names{m->name};
    for (WORD i = 0; i < m->cParams && m->params[i].name && !IsRetval(m->params[i]); ++i)
      names.push_back(m->params[i].name);
    UINT n = 0;
    for (; n < names.size() && n < cMaxNames; ++n) {
      // On failure the strings made so far are freed, so the caller has none to release.
      if (!(rgBstrNames[n] = pf::com::BstrFromAnsi(names[n]))) {
        while (n > 0) SysFreeString(rgBstrNames[--n]);
        return E_OUTOFMEMORY;
      }
    }
    *pcNames = n;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetRefTypeOfImplType(UINT index, HREFTYPE* pRefType) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE GetImplTypeFlags(UINT index, INT* pImplTypeFlags) override {
    return E_NOTIMPL;
  }

  // The first name is the member, the rest are its parameters. A parameter's id is its index in
  // the table, the same number Invoke accepts in rgdispidNamedArgs.
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(LPOLESTR* rgszNames, UINT cNames,
                                          MEMBERID* pMemId) override {
    if (!rgszNames || !pMemId || cNames == 0) return E_INVALIDARG;
    for (UINT i = 0; i < cNames; ++i) pMemId[i] = DISPID_UNKNOWN;
    const PfDispMember* m = nullptr;
    for (UINT i = 0; i < t_->cMembers && !m; ++i)
      if (SameName(rgszNames[0], t_->members[i].name)) m = &t_->members[i];
    if (!m) return DISP_E_UNKNOWNNAME;
    pMemId[0] = m->dispid;
    HRESULT hr = S_OK;
    for (UINT i = 1; i < cNames; ++i) {
      for (WORD k = 0; k < m->cParams; ++k)
        if (SameName(rgszNames[i], m->params[k].name)) pMemId[i] = k;
      // The search goes on after an unknown name, so the caller finds DISPID_UNKNOWN at each name
      // that failed and usable ids at the others.
      if (pMemId[i] == DISPID_UNKNOWN) hr = DISP_E_UNKNOWNNAME;
    }
    return hr;
  }

  // Maps arguments to parameters, fills one slot per parameter, then calls the member; an error in
  // the first two steps returns before the member runs. The member only borrows the slots:
  // converted strings and references are cleared when args goes out of scope, so it must copy or
  // AddRef what it keeps.
  HRESULT STDMETHODCALLTYPE Invoke(PVOID pvInstance, MEMBERID memid, WORD wFlags, DISPPARAMS* dp,
                                   VARIANT* pVarResult, EXCEPINFO* pExcepInfo,
                                   UINT* puArgErr) override try {
    if (!pvInstance || !dp || (dp->cArgs && !dp->rgvarg) || dp->cNamedArgs > dp->cArgs ||
        (dp->cNamedArgs && !dp->rgdispidNamedArgs))
      return E_INVALIDARG;
    // wFlags chooses between members with the same id, such as a get and a put; 0 accepts the
    // first one with that id.
    const PfDispMember* m = Find(memid, wFlags);
    if (!m || !m->call) return DISP_E_MEMBERNOTFOUND;
    auto argError = [&](UINT k, HRESULT hr) {
      // The index reported is a position in rgvarg, not a parameter number.
      if (puArgErr) *puArgErr = k;
      return hr;
    };

    // Which argument of rgvarg each parameter gets (-1: none).
    std::vector<int> from(m->cParams, -1);
    UINT declared = 0;  // parameters a caller can give
    for (WORD i = 0; i < m->cParams; ++i)
      if (!IsRetval(m->params[i])) ++declared;
    UINT positional = dp->cArgs - dp->cNamedArgs;
    if (positional > declared) return DISP_E_BADPARAMCOUNT;
    // rgvarg runs from last to first, with the named arguments in front. With cArgs 3 and one
    // named, from[0] is 2 and from[1] is 1, while entry 0 is the named one. Counting from the
    // first parameter relies on the return value being declared last.
    for (UINT k = 0; k < positional; ++k) from[k] = static_cast<int>(dp->cArgs - 1 - k);
    for (UINT k = 0; k < dp->cNamedArgs; ++k) {
      DISPID id = dp->rgdispidNamedArgs[k];
      // For a put with the parameters index and value, declared is 2 and the id becomes 1.
      if (id == DISPID_PROPERTYPUT && (m->invkind & INVOKE_PROPERTYPUT) && declared > 0)
        id = static_cast<DISPID>(declared - 1);  // the value of a put: its last parameter
      // This also refuses a parameter that was already given, by position or by an earlier name.
      if (id < 0 || static_cast<UINT>(id) >= declared || from[id] != -1)
        return argError(k, DISP_E_PARAMNOTFOUND);
      from[id] = static_cast<int>(k);
    }

    CallArgs args(m->cParams);
    VARIANT result;
    VariantInit(&result);
    for (WORD i = 0; i < m->cParams; ++i) {
      const PfDispParam& p = m->params[i];
      VARIANT& slot = args.values[i];
      const VARIANT* arg = from[i] >= 0 ? &dp->rgvarg[from[i]] : nullptr;
      if (IsRetval(p)) {
        // The member writes its return value through the slot straight into result, so the type is
        // set beforehand. For VT_VARIANT the slot points at the whole structure, which lets the
        // member set the type as well.
        result.vt = p.vt == VT_VARIANT ? static_cast<VARTYPE>(VT_EMPTY) : p.vt;
        slot.vt = VT_BYREF | p.vt;
        slot.byref = p.vt == VT_VARIANT ? static_cast<void*>(&result) : &result.llVal;
      } else if (IsOut(p)) {
        if (!arg) return DISP_E_PARAMNOTOPTIONAL;
        // Out-parameters are not converted. The reference must have exactly the declared type,
        // because the member writes through it into the caller's own variable.
        if (arg->vt != (VT_BYREF | p.vt) || !arg->byref)
          return argError(from[i], DISP_E_TYPEMISMATCH);
        slot = *arg;
      } else if (IsMissing(arg) || (arg->vt == VT_EMPTY && (p.flags & PARAMFLAG_FOPT))) {
        // An argument that is absent has no position in rgvarg, so puArgErr is set only when the
        // caller passed the missing marker.
        if (!(p.flags & PARAMFLAG_FOPT))
          return arg ? argError(from[i], DISP_E_PARAMNOTOPTIONAL) : DISP_E_PARAMNOTOPTIONAL;
        if (HRESULT hr = DefaultOf(p, &slot); hr != S_OK) return hr;
        args.owned[i] = 1;
      } else if (HRESULT hr = PlaceIn(p, *arg, &slot, &args.owned[i]); hr != S_OK) {
        return argError(from[i], hr);
      }
    }
    HRESULT hr = m->call(pvInstance, args.values.data());
    // The plain assignment hands ownership to the caller, so result must not be cleared after it.
    // On failure, or when no result is wanted, whatever the member wrote is released here.
    if (FAILED(hr) || !pVarResult)
      VariantClear(&result);
    else
      *pVarResult = result;
    return hr;
  } catch (...) {
    // Any exception, also one thrown by the member's function, ends here and does not cross the
    // COM boundary.
    return E_OUTOFMEMORY;
  }

  HRESULT STDMETHODCALLTYPE GetDocumentation(MEMBERID memid, BSTR* pBstrName, BSTR* pBstrDocString,
                                             DWORD* pdwHelpContext, BSTR* pBstrHelpFile) override {
    const char* name = t_->name;
    const char* help = t_->help;
    // MEMBERID_NIL asks about the interface itself, which the table's own name and help answer.
    if (memid != MEMBERID_NIL) {
      const PfDispMember* m = Find(memid, 0);
      if (!m) return TYPE_E_ELEMENTNOTFOUND;
      name = m->name, help = m->help;
    }
    if (pdwHelpContext) *pdwHelpContext = 0;
    if (pBstrHelpFile) *pBstrHelpFile = nullptr;
    BSTR n = pBstrName ? pf::com::BstrFromAnsi(name ? name : "") : nullptr;
    BSTR d = pBstrDocString ? pf::com::BstrFromAnsi(help ? help : "") : nullptr;
    // Both strings are made before either output is written, so a failure leaves the caller
    // nothing to free.
    if ((pBstrName && !n) || (pBstrDocString && !d)) {
      SysFreeString(n);
      SysFreeString(d);
      return E_OUTOFMEMORY;
    }
    if (pBstrName) *pBstrName = n;
    if (pBstrDocString) *pBstrDocString = d;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetDllEntry(MEMBERID memid, INVOKEKIND invKind, BSTR* pBstrDllName,
                                        BSTR* pBstrName, WORD* pwOrdinal) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE GetRefTypeInfo(HREFTYPE hRefType, ITypeInfo** ppTInfo) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE AddressOfMember(MEMBERID memid, INVOKEKIND invKind,
                                            PVOID* ppv) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* pUnkOuter, REFIID riid,
                                           PVOID* ppvObj) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE GetMops(MEMBERID memid, BSTR* pBstrMops) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetContainingTypeLib(ITypeLib** ppTLib, UINT* pIndex) override {
    if (!ppTLib) return E_INVALIDARG;
    *ppTLib = lib_;
    if (!lib_) return E_NOTIMPL;
    lib_->AddRef();
    if (pIndex) *pIndex = index_;
    return S_OK;
  }
  void STDMETHODCALLTYPE ReleaseTypeAttr(TYPEATTR* pTypeAttr) override { delete pTypeAttr; }
  void STDMETHODCALLTYPE ReleaseFuncDesc(FUNCDESC* pFuncDesc) override {
    // FUNCDESC has no virtual destructor, so deleting through the base would skip the pools and
    // the default values. Only pointers from GetFuncDesc may come here.
    delete static_cast<FuncDescBlock*>(pFuncDesc);
  }
  void STDMETHODCALLTYPE ReleaseVarDesc(VARDESC* pVarDesc) override {}

 private:
  // The member with the id whose kind is among `kinds` (0: any kind).
  const PfDispMember* Find(MEMBERID memid, WORD kinds) const {
    for (UINT i = 0; i < t_->cMembers; ++i) {
      const PfDispMember& m = t_->members[i];
      if (m.dispid == memid && (kinds == 0 || (m.invkind & kinds))) return &m;
    }
    return nullptr;
  }

  const PfDispInterface* t_;
  ITypeLib* lib_;
  UINT index_;
  std::atomic<ULONG> refs_{1};
};

}  // namespace

// Returns the live object for this table and library with a new reference, or makes one. index
// counts only at creation: a later call that finds the object keeps the first index.
HRESULT pf::com::InterfaceTypeInfo(const PfDispInterface* iface, ITypeLib* lib, UINT index,
                                   ITypeInfo** ppTInfo) {
  if (!ppTInfo) return E_POINTER;
  *ppTInfo = nullptr;
  if (!iface || (iface->cMembers && !iface->members)) return E_INVALIDARG;
  std::lock_guard<std::mutex> g(g_infoLock);
  auto& infos = Infos();
  auto it = infos.find({iface, lib});
  if (it != infos.end()) {
    // Done under the lock, since a last Release on another thread could otherwise delete the
    // object between find and AddRef.
    it->second->AddRef();
    *ppTInfo = it->second;
    return S_OK;
  }
  auto* info = new DispTypeInfo(iface, lib, index);
  // The map stores a bare pointer; the one reference from construction goes to the caller.
  infos[{iface, lib}] = info;
  *ppTInfo = info;
  return S_OK;
}

PF_EXTERN_C PF_API HRESULT PfCreateDispTypeInfo(const PfDispInterface* iface,
                                                ITypeInfo** ppTInfo) try {
  return pf::com::InterfaceTypeInfo(iface, nullptr, 0, ppTInfo);
}
PF_BOUNDARY_STATUS(E_OUTOFMEMORY, E_UNEXPECTED)
