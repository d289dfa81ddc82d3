// A member-table library as an ITypeLib: its interfaces (the shared type information of
// dispatch.cpp), its enumerations, whose constants scripts read by name, and its classes.
#include <atomic>
#include <mutex>
#include <new>
#include <unordered_map>

#include "com/com_internal.h"
#include "platform/typelib.h"

namespace {

// Presents caller-supplied tables of interfaces, enumerations and classes as a COM type library.
// PfCreateDispTypeLib checks the tables and returns one shared DispTypeLib per table address,
// found through a map guarded by g_libLock. The library numbers its types with interfaces first,
// then enumerations, then classes, and makes new type information for the last two on request.
// Those objects hold a reference on the library, so it lives at least as long as they do. The
// tables are pointed to, not copied, and must outlive the library.
constexpr MEMBERID kFirstConstant = 0x40000000;

// Ignores case for ASCII letters; a character above 0x7F in `given` fails the match. A `given`
// shorter than `name` stops at its own terminator, which differs from the next letter, so nothing
// is read past it. "Red" matches "RED" but not "Redo".
bool SameName(const OLECHAR* given, const char* name) {
  if (!given || !name) return false;
  auto lower = [](unsigned c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; };
  for (; *name; ++given, ++name)
    if (*given > 0x7F || lower(*given) != lower(static_cast<unsigned char>(*name))) return false;
  return *given == 0;
}

// Gives new BSTRs of `name` and `help` to the pointers that are not null.
HRESULT Describe(const char* name, const char* help, BSTR* pName, BSTR* pDoc, DWORD* pContext,
                 BSTR* pHelpFile) {
  // These two are set before the allocations, so they are defined even when the call fails.
  if (pContext) *pContext = 0;
  if (pHelpFile) *pHelpFile = nullptr;
  BSTR n = pName ? pf::com::BstrFromAnsi(name ? name : "") : nullptr;
  BSTR d = pDoc ? pf::com::BstrFromAnsi(help ? help : "") : nullptr;
  // The strings are handed out together or not at all: when one allocation fails the other string
  // is freed, and the caller's two string pointers stay untouched. SysFreeString accepts null.
  if ((pName && !n) || (pDoc && !d)) {
    SysFreeString(n);
    SysFreeString(d);
    return E_OUTOFMEMORY;
  }
  if (pName) *pName = n;
  if (pDoc) *pDoc = d;
  return S_OK;
}

// A VARDESC and the constant it points to, in one allocation. GetVarDesc aims lpvarValue at
// `value` inside the block, so a single delete frees both. ReleaseVarDesc must cast back to this
// type before deleting, since that is what was allocated.
struct VarDescBlock : VARDESC {
  VARIANT value;
};

// What the type information of an enumeration and of a class share: the reference count, the
// library that holds them and their index there, and what neither has (functions, name
// binding, entry points, instances).
class LibraryTypeInfo : public ITypeInfo {
 public:
  // The reference taken here and dropped in the destructor keeps the library alive while the type
  // information exists. Dropping it enters DispTypeLib::Release, which locks g_libLock, so a type
  // information must not be released by code that already holds that lock: std::mutex is not
  // recursive.
  LibraryTypeInfo(ITypeLib* lib, UINT index) : lib_(lib), index_(index) { lib_->AddRef(); }
  virtual ~LibraryTypeInfo() { lib_->Release(); }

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
    // The count is kept in a local because the object may be gone by the time it is returned.
    ULONG n = --refs_;
    if (n == 0) delete this;
    return n;
  }

  HRESULT STDMETHODCALLTYPE GetTypeComp(ITypeComp**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetFuncDesc(UINT, FUNCDESC** ppFuncDesc) override {
    if (ppFuncDesc) *ppFuncDesc = nullptr;
    return TYPE_E_ELEMENTNOTFOUND;
  }
  HRESULT STDMETHODCALLTYPE Invoke(PVOID, MEMBERID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*,
                                   UINT*) override {
    return DISP_E_MEMBERNOTFOUND;
  }
  HRESULT STDMETHODCALLTYPE GetDllEntry(MEMBERID, INVOKEKIND, BSTR*, BSTR*, WORD*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE AddressOfMember(MEMBERID, INVOKEKIND, PVOID*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown*, REFIID, PVOID*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetMops(MEMBERID, BSTR*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetContainingTypeLib(ITypeLib** ppTLib, UINT* pIndex) override {
    if (!ppTLib) return E_INVALIDARG;
    lib_->AddRef();
    *ppTLib = lib_;
    if (pIndex) *pIndex = index_;
    return S_OK;
  }
  // Pairs with the `new` in GetTypeAttr of the derived classes; the two must keep using the same
  // allocator.
  void STDMETHODCALLTYPE ReleaseTypeAttr(TYPEATTR* pTypeAttr) override { delete pTypeAttr; }
  // Nothing to free, since GetFuncDesc hands out no descriptor.
  void STDMETHODCALLTYPE ReleaseFuncDesc(FUNCDESC*) override {}

 protected:
  ITypeLib* lib_;
  UINT index_;

 private:
  // Starts at 1, the creator's reference, which GetTypeInfo passes on to its caller.
  std::atomic<ULONG> refs_{1};
};

// The type information of one enumeration: constants only.
class EnumTypeInfo final : public LibraryTypeInfo {
 public:
  EnumTypeInfo(const PfDispEnum* e, ITypeLib* lib, UINT index)
      : LibraryTypeInfo(lib, index), e_(e) {}

  HRESULT STDMETHODCALLTYPE GetTypeAttr(TYPEATTR** ppTypeAttr) override {
    if (!ppTypeAttr) return E_INVALIDARG;
    // A plain `new` would throw through the COM call; with nothrow a failure becomes a null
    // pointer and E_OUTOFMEMORY.
    auto* a = new (std::nothrow) TYPEATTR{};
    if (!(*ppTypeAttr = a)) return E_OUTOFMEMORY;
    a->guid = GUID_NULL;
    a->memidConstructor = MEMBERID_NIL;
    a->memidDestructor = MEMBERID_NIL;
    a->cbSizeInstance = sizeof(INT);
    a->typekind = TKIND_ENUM;
    a->cVars = static_cast<WORD>(e_->cConstants);
    a->cbAlignment = sizeof(INT);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetVarDesc(UINT index, VARDESC** ppVarDesc) override {
    if (!ppVarDesc) return E_INVALIDARG;
    *ppVarDesc = nullptr;
    if (index >= e_->cConstants) return TYPE_E_ELEMENTNOTFOUND;
    auto* b = new (std::nothrow) VarDescBlock{};
    if (!b) return E_OUTOFMEMORY;
    VariantInit(&b->value);
    b->value.vt = VT_I4;
    b->value.lVal = e_->constants[index].value;
    // A constant's id is its index offset by 0x40000000, so index 2 gives 0x40000002. Find undoes
    // this, and GetIDsOfNames must produce the same ids.
    b->memid = kFirstConstant + static_cast<MEMBERID>(index);
    b->lpvarValue = &b->value;
    b->elemdescVar.tdesc.vt = VT_INT;
    b->varkind = VAR_CONST;
    *ppVarDesc = b;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetNames(MEMBERID memid, BSTR* rgBstrNames, UINT cMaxNames,
                                     UINT* pcNames) override {
    if (!rgBstrNames || !pcNames) return E_INVALIDARG;
    *pcNames = 0;
    const PfDispConstant* c = Find(memid);
    if (!c) return TYPE_E_ELEMENTNOTFOUND;
    // No room for a name is not an error: success is returned with zero names reported.
    if (cMaxNames == 0) return S_OK;
    if (!(rgBstrNames[0] = pf::com::BstrFromAnsi(c->name))) return E_OUTOFMEMORY;
    *pcNames = 1;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetRefTypeOfImplType(UINT, HREFTYPE*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetImplTypeFlags(UINT, INT*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(LPOLESTR* rgszNames, UINT cNames,
                                          MEMBERID* pMemId) override {
    if (!rgszNames || !pMemId || cNames == 0) return E_INVALIDARG;
    // Names after the first would be parameter names, which a constant cannot have, so their ids
    // stay unknown.
    for (UINT i = 0; i < cNames; ++i) pMemId[i] = DISPID_UNKNOWN;
    for (UINT i = 0; i < e_->cConstants; ++i) {
      // The first match wins if two names differ only in case. When more names follow, the
      // constant's id is still filled in although the call reports an unknown name.
      if (SameName(rgszNames[0], e_->constants[i].name)) {
        pMemId[0] = kFirstConstant + static_cast<MEMBERID>(i);
        return cNames == 1 ? S_OK : DISP_E_UNKNOWNNAME;  // constants have no parameters
      }
    }
    return DISP_E_UNKNOWNNAME;
  }
  HRESULT STDMETHODCALLTYPE GetDocumentation(MEMBERID memid, BSTR* pBstrName, BSTR* pBstrDocString,
                                             DWORD* pdwHelpContext, BSTR* pBstrHelpFile) override {
    if (memid == MEMBERID_NIL)
      return Describe(e_->name, e_->help, pBstrName, pBstrDocString, pdwHelpContext, pBstrHelpFile);
    const PfDispConstant* c = Find(memid);
    if (!c) return TYPE_E_ELEMENTNOTFOUND;
    return Describe(c->name, c->help, pBstrName, pBstrDocString, pdwHelpContext, pBstrHelpFile);
  }
  HRESULT STDMETHODCALLTYPE GetRefTypeInfo(HREFTYPE, ITypeInfo**) override { return E_NOTIMPL; }
  void STDMETHODCALLTYPE ReleaseVarDesc(VARDESC* pVarDesc) override {
    delete static_cast<VarDescBlock*>(pVarDesc);
  }

 private:
  const PfDispConstant* Find(MEMBERID memid) const {
    // MEMBERID is signed, so negative ids such as MEMBERID_NIL fail here too and the subtraction
    // cannot go below 0. Id 0x40000002 gives index 2, which is valid if the enumeration has at
    // least three constants.
    if (memid < kFirstConstant) return nullptr;
    const auto i = static_cast<ULONG>(memid - kFirstConstant);
    return i < e_->cConstants ? &e_->constants[i] : nullptr;
  }

  const PfDispEnum* e_;
};

// The type information of one class: its id and flags, and its interfaces (the library's own
// type information of each, the first the default); no members of its own.
class ClassTypeInfo final : public LibraryTypeInfo {
 public:
  ClassTypeInfo(const PfDispClass* c, const PfDispTypeLib* table, ITypeLib* lib, UINT index)
      : LibraryTypeInfo(lib, index), c_(c), t_(table) {}

  HRESULT STDMETHODCALLTYPE GetTypeAttr(TYPEATTR** ppTypeAttr) override {
    if (!ppTypeAttr) return E_INVALIDARG;
    auto* a = new (std::nothrow) TYPEATTR{};
    if (!(*ppTypeAttr = a)) return E_OUTOFMEMORY;
    a->guid = *c_->clsid;
    a->lcid = t_->lcid;
    a->memidConstructor = MEMBERID_NIL;
    a->memidDestructor = MEMBERID_NIL;
    a->cbSizeInstance = sizeof(void*);
    a->typekind = TKIND_COCLASS;
    a->cImplTypes = static_cast<WORD>(c_->cInterfaces);
    a->cbAlignment = sizeof(void*);
    a->wTypeFlags = c_->wTypeFlags;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetVarDesc(UINT, VARDESC** ppVarDesc) override {
    if (ppVarDesc) *ppVarDesc = nullptr;
    return TYPE_E_ELEMENTNOTFOUND;
  }
  HRESULT STDMETHODCALLTYPE GetNames(MEMBERID, BSTR* rgBstrNames, UINT, UINT* pcNames) override {
    if (!rgBstrNames || !pcNames) return E_INVALIDARG;
    *pcNames = 0;
    return TYPE_E_ELEMENTNOTFOUND;
  }
  // The reference of an implemented interface is its index among the library's types.
  HRESULT STDMETHODCALLTYPE GetRefTypeOfImplType(UINT index, HREFTYPE* pRefType) override {
    if (!pRefType) return E_INVALIDARG;
    if (index >= c_->cInterfaces) return TYPE_E_ELEMENTNOTFOUND;
    *pRefType = LibraryIndex(c_->interfaces[index]);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetImplTypeFlags(UINT index, INT* pImplTypeFlags) override {
    if (!pImplTypeFlags) return E_INVALIDARG;
    if (index >= c_->cInterfaces) return TYPE_E_ELEMENTNOTFOUND;
    *pImplTypeFlags = index == 0 ? IMPLTYPEFLAG_FDEFAULT : 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(LPOLESTR* rgszNames, UINT cNames,
                                          MEMBERID* pMemId) override {
    if (!rgszNames || !pMemId || cNames == 0) return E_INVALIDARG;
    for (UINT i = 0; i < cNames; ++i) pMemId[i] = DISPID_UNKNOWN;
    return DISP_E_UNKNOWNNAME;
  }
  HRESULT STDMETHODCALLTYPE GetDocumentation(MEMBERID memid, BSTR* pBstrName, BSTR* pBstrDocString,
                                             DWORD* pdwHelpContext, BSTR* pBstrHelpFile) override {
    if (memid != MEMBERID_NIL) return TYPE_E_ELEMENTNOTFOUND;
    return Describe(c_->name, c_->help, pBstrName, pBstrDocString, pdwHelpContext, pBstrHelpFile);
  }
  HRESULT STDMETHODCALLTYPE GetRefTypeInfo(HREFTYPE hRefType, ITypeInfo** ppTInfo) override {
    if (!ppTInfo) return E_INVALIDARG;
    *ppTInfo = nullptr;
    // The reference must belong to one of this class's interfaces; another valid index of the
    // library is refused. Because a reference is itself a library index, it can go straight to
    // GetTypeInfo: an interface third in the table has reference 2 and is fetched with
    // GetTypeInfo(2).
    for (UINT i = 0; i < c_->cInterfaces; ++i)
      if (LibraryIndex(c_->interfaces[i]) == hRefType) return lib_->GetTypeInfo(hRefType, ppTInfo);
    return TYPE_E_ELEMENTNOTFOUND;
  }
  void STDMETHODCALLTYPE ReleaseVarDesc(VARDESC*) override {}

 private:
  // (Every interface of a class is one of the table's: PfCreateDispTypeLib checks it.)
  HREFTYPE LibraryIndex(const PfDispInterface* itf) const {
    // Matches by address, not by interface id, so a class must list the very pointers that the
    // table lists. An interface that stands twice in the table gives its first index.
    UINT i = 0;
    while (i < t_->cInterfaces && t_->interfaces[i] != itf) ++i;
    return i;
  }

  const PfDispClass* c_;
  const PfDispTypeLib* t_;
};

class DispTypeLib;
// Held while the map is read or changed and while a library's count is lowered.
std::mutex g_libLock;
// Live libraries by table address; callers must hold g_libLock. The map owns no reference, and an
// entry is removed by the Release that reaches 0. The map is allocated once and not destroyed, so
// a library released during process exit can still find it.
std::unordered_map<const PfDispTypeLib*, DispTypeLib*>& Libraries() {
  static auto* libs = new std::unordered_map<const PfDispTypeLib*, DispTypeLib*>;
  return *libs;
}

class DispTypeLib final : public ITypeLib {
 public:
  DispTypeLib(const PfDispTypeLib* table, UINT cEnums, const PfDispEnum* enums, UINT cClasses,
              const PfDispClass* classes)
      : t_(table), cEnums_(cEnums), enums_(enums), cClasses_(cClasses), classes_(classes) {}

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_ITypeLib) {
      *ppv = static_cast<ITypeLib*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override {
    std::lock_guard<std::mutex> g(g_libLock);  // the cache hands out no object at 0
    // The count drops and the entry is erased under one lock. Otherwise PfCreateDispTypeLib could
    // find the object between the two steps and return it just before the delete.
    ULONG n = --refs_;
    if (n == 0) {
      Libraries().erase(t_);
      delete this;
    }
    return n;
  }

  // Types by index: the interfaces, the enumerations, the classes.
  UINT STDMETHODCALLTYPE GetTypeInfoCount() override {
    // With 2 interfaces, 3 enumerations and 1 class there are 6 types: indexes 0 and 1, then 2 to
    // 4, then 5.
    return t_->cInterfaces + cEnums_ + cClasses_;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, ITypeInfo** ppTInfo) override try {
    if (!ppTInfo) return E_INVALIDARG;
    *ppTInfo = nullptr;
    if (index >= GetTypeInfoCount()) return TYPE_E_ELEMENTNOTFOUND;
    if (index < t_->cInterfaces)
      return pf::com::InterfaceTypeInfo(t_->interfaces[index], this, index, ppTInfo);
    // With the same counts, index 3 is enumeration 3 - 2 = 1 and index 5 is class 5 - 5 = 0. A new
    // object starts with one reference, which becomes the caller's.
    if (index < FirstClass())
      *ppTInfo = new EnumTypeInfo(&enums_[index - t_->cInterfaces], this, index);
    else
      *ppTInfo = new ClassTypeInfo(&classes_[index - FirstClass()], t_, this, index);
    return S_OK;
  } catch (...) {
    return E_OUTOFMEMORY;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfoType(UINT index, TYPEKIND* pTKind) override {
    if (!pTKind) return E_INVALIDARG;
    if (index >= GetTypeInfoCount()) return TYPE_E_ELEMENTNOTFOUND;
    *pTKind = index < t_->cInterfaces ? TKIND_DISPATCH
              : index < FirstClass()  ? TKIND_ENUM
                                      : TKIND_COCLASS;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfoOfGuid(REFGUID guid, ITypeInfo** ppTinfo) override {
    if (!ppTinfo) return E_INVALIDARG;
    *ppTinfo = nullptr;
    // Enumerations are passed over, because their type attributes carry GUID_NULL and offer no id
    // to match.
    for (UINT i = 0; i < t_->cInterfaces; ++i)
      if (*t_->interfaces[i]->iid == guid) return GetTypeInfo(i, ppTinfo);
    for (UINT i = 0; i < cClasses_; ++i)
      if (*classes_[i].clsid == guid) return GetTypeInfo(FirstClass() + i, ppTinfo);
    return TYPE_E_ELEMENTNOTFOUND;
  }
  HRESULT STDMETHODCALLTYPE GetLibAttr(TLIBATTR** ppTLibAttr) override {
    if (!ppTLibAttr) return E_INVALIDARG;
    auto* a = new (std::nothrow) TLIBATTR{};
    if (!(*ppTLibAttr = a)) return E_OUTOFMEMORY;
    a->guid = *t_->libid;
    a->lcid = t_->lcid;
    a->syskind = SYS_WIN32;
    a->wMajorVerNum = t_->wMajorVerNum;
    a->wMinorVerNum = t_->wMinorVerNum;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeComp(ITypeComp**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetDocumentation(INT index, BSTR* pBstrName, BSTR* pBstrDocString,
                                             DWORD* pdwHelpContext, BSTR* pBstrHelpFile) override {
    if (index == -1)
      return Describe(t_->name, t_->help, pBstrName, pBstrDocString, pdwHelpContext, pBstrHelpFile);
    if (index < 0 || static_cast<UINT>(index) >= GetTypeInfoCount()) return TYPE_E_ELEMENTNOTFOUND;
    const UINT i = static_cast<UINT>(index);
    const char *name, *help;
    // Splits the index as GetTypeInfo and GetTypeInfoType do; the three must change together.
    if (i < t_->cInterfaces) {
      name = t_->interfaces[i]->name;
      help = t_->interfaces[i]->help;
    } else if (i < FirstClass()) {
      name = enums_[i - t_->cInterfaces].name;
      help = enums_[i - t_->cInterfaces].help;
    } else {
      name = classes_[i - FirstClass()].name;
      help = classes_[i - FirstClass()].help;
    }
    return Describe(name, help, pBstrName, pBstrDocString, pdwHelpContext, pBstrHelpFile);
  }
  HRESULT STDMETHODCALLTYPE IsName(LPOLESTR, ULONG, BOOL*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE FindName(LPOLESTR, ULONG, ITypeInfo**, MEMBERID*, USHORT*) override {
    return E_NOTIMPL;
  }
  void STDMETHODCALLTYPE ReleaseTLibAttr(TLIBATTR* pTLibAttr) override { delete pTLibAttr; }

 private:
  UINT FirstClass() const { return t_->cInterfaces + cEnums_; }

  const PfDispTypeLib* t_;
  UINT cEnums_;
  const PfDispEnum* enums_;
  UINT cClasses_;
  const PfDispClass* classes_;
  std::atomic<ULONG> refs_{1};
};

// Checks what the objects later read without testing: the ids, the array pointers behind non-zero
// counts, and that a class's interfaces belong to the table. A null array with a count of 0
// passes.
bool IsValid(const PfDispTypeLib* lib, UINT cEnums, const PfDispEnum* enums, UINT cClasses,
             const PfDispClass* classes) {
  if (!lib || !lib->libid || (lib->cInterfaces && !lib->interfaces) || (cEnums && !enums))
    return false;
  for (UINT i = 0; i < lib->cInterfaces; ++i) {
    const PfDispInterface* itf = lib->interfaces[i];
    if (!itf || !itf->iid || (itf->cMembers && !itf->members)) return false;
  }
  for (UINT i = 0; i < cEnums; ++i)
    if (enums[i].cConstants && !enums[i].constants) return false;
  if (cClasses && !classes) return false;
  for (UINT i = 0; i < cClasses; ++i) {
    const PfDispClass& c = classes[i];
    if (!c.clsid || (c.cInterfaces && !c.interfaces)) return false;
    for (UINT k = 0; k < c.cInterfaces; ++k) {
      // A search by address, as in LibraryIndex, which relies on this one having succeeded.
      UINT at = 0;
      while (at < lib->cInterfaces && lib->interfaces[at] != c.interfaces[k]) ++at;
      if (at == lib->cInterfaces) return false;  // not one of the library's
    }
  }
  return true;
}

}  // namespace

PF_EXTERN_C PF_API HRESULT PfCreateDispTypeLib(const PfDispTypeLib* lib, UINT cEnums,
                                               const PfDispEnum* enums, UINT cClasses,
                                               const PfDispClass* classes, ITypeLib** ppTLib) try {
  if (!ppTLib) return E_POINTER;
  *ppTLib = nullptr;
  if (!IsValid(lib, cEnums, enums, cClasses, classes)) return E_INVALIDARG;
  // Held from the lookup to the insertion, so two threads asking for the same table cannot create
  // two objects.
  std::lock_guard<std::mutex> g(g_libLock);
  auto& libs = Libraries();
  auto it = libs.find(lib);
  if (it != libs.end()) {
    // The count cannot be 0 here, since Release lowers it and erases the entry under the same
    // lock. The shared object keeps the enumerations and classes of the call that created it;
    // those passed now have only been validated.
    it->second->AddRef();
    *ppTLib = it->second;
    return S_OK;
  }
  auto* object = new DispTypeLib(lib, cEnums, enums, cClasses, classes);
  // The entry takes no reference. The initial one belongs to the caller, so the library goes away
  // when its last user releases it.
  libs[lib] = object;
  *ppTLib = object;
  return S_OK;
}
PF_BOUNDARY_STATUS(E_OUTOFMEMORY, E_UNEXPECTED)
