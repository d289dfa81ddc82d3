// The in-process server of the COM tests: a calculator class with a dual interface served from
// a member table (aggregatable), a context-menu handler, class factories, the module count and
// self-registration through a registrar script and the type-library entries.
#include "test_server.h"

#include <atomic>
#include <cstdio>

#include "platform/classobject.h"
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Stored by DllMain at process attach. Both registration exports pass it on to find the REGISTRY
// resource with the script, and DllRegisterServer also uses it to get the file name for the
// type-library entries.
HINSTANCE g_module = nullptr;
std::atomic<LONG> g_objects{0};  // objects and factories alive, and server locks

BOOL WINAPI DllMain(HINSTANCE hinst, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) g_module = hinst;
  return TRUE;
}
PF_DLLMAIN(DllMain)

// ---- the member table ----
const PfDispParam kAddParams[] = {
    {"a", VT_I4, PARAMFLAG_FIN, 0, nullptr},
    {"b", VT_I4, PARAMFLAG_FIN, 0, nullptr},
    {"c", VT_I4, PARAMFLAG_FIN | PARAMFLAG_FOPT | PARAMFLAG_FHASDEFAULT, 10, nullptr},
    {"sum", VT_I4, PARAMFLAG_FOUT | PARAMFLAG_FRETVAL, 0, nullptr}};
const PfDispParam kNameGet[] = {{"pVal", VT_BSTR, PARAMFLAG_FOUT | PARAMFLAG_FRETVAL, 0, nullptr}};
const PfDispParam kNamePut[] = {{nullptr, VT_BSTR, PARAMFLAG_FIN, 0, nullptr}};
// The index comes before the value in the get and put tables alike, matching the parameter order
// of get_Item and put_Item that the thunks call.
const PfDispParam kItemGet[] = {
    {"Index", VT_I4, PARAMFLAG_FIN, 0, nullptr},
    {"pVal", VT_VARIANT, PARAMFLAG_FOUT | PARAMFLAG_FRETVAL, 0, nullptr}};
const PfDispParam kItemPut[] = {{"Index", VT_I4, PARAMFLAG_FIN, 0, nullptr},
                                {nullptr, VT_VARIANT, PARAMFLAG_FIN, 0, nullptr}};
// A call without text gets "dflt" from this table. extra is optional but has no default, so
// Describe must recognise a missing one by its VT_ERROR type and DISP_E_PARAMNOTFOUND code.
const PfDispParam kDescribeParams[] = {
    {"flag", VT_BOOL, PARAMFLAG_FIN, 0, nullptr},
    {"text", VT_BSTR, PARAMFLAG_FIN | PARAMFLAG_FOPT | PARAMFLAG_FHASDEFAULT, 0, "dflt"},
    {"extra", VT_VARIANT, PARAMFLAG_FIN | PARAMFLAG_FOPT, 0, nullptr},
    {"out", VT_BSTR, PARAMFLAG_FOUT | PARAMFLAG_FRETVAL, 0, nullptr}};
const PfDispParam kBytesParams[] = {
    {"count", VT_I4, PARAMFLAG_FIN, 0, nullptr},
    {"out", VT_ARRAY | VT_UI1, PARAMFLAG_FOUT | PARAMFLAG_FRETVAL, 0, nullptr}};
// In and out but not a return value: the caller's own LONG is passed by address and changed in
// place.
const PfDispParam kTwiceParams[] = {{"value", VT_I4, PARAMFLAG_FIN | PARAMFLAG_FOUT, 0, nullptr}};

// Two rows with the same name and id are the get and put of one property, told apart by the invoke
// kind. The number after the kind is the length of the parameter array, return value included (4
// for Add), so it must change together with that array.
const PfDispMember kCalcMembers[] = {
    {"Add", 1, INVOKE_FUNC, 4, kAddParams, "足し算。", pf::DispThunk<&IPfTestCalc::Add>},
    {"Name", 2, INVOKE_PROPERTYGET, 1, kNameGet, "名前", pf::DispThunk<&IPfTestCalc::get_Name>},
    {"Name", 2, INVOKE_PROPERTYPUT, 1, kNamePut, "名前", pf::DispThunk<&IPfTestCalc::put_Name>},
    {"Item", 3, INVOKE_PROPERTYGET, 2, kItemGet, "item", pf::DispThunk<&IPfTestCalc::get_Item>},
    {"Item", 3, INVOKE_PROPERTYPUT, 2, kItemPut, "item", pf::DispThunk<&IPfTestCalc::put_Item>},
    {"Describe", 4, INVOKE_FUNC, 4, kDescribeParams, "describe",
     pf::DispThunk<&IPfTestCalc::Describe>},
    {"Bytes", 5, INVOKE_FUNC, 2, kBytesParams, "bytes", pf::DispThunk<&IPfTestCalc::Bytes>},
    {"Twice", 6, INVOKE_FUNC, 1, kTwiceParams, "twice", pf::DispThunk<&IPfTestCalc::Twice>},
};
// The member count is computed, so a row added to kCalcMembers is picked up here. At present it is
// 8 rows for 6 dispatch ids.
const PfDispInterface kCalcInterface = {"IPfTestCalc", &kIidTestCalc, "IPfTestCalc Interface",
                                        sizeof kCalcMembers / sizeof kCalcMembers[0], kCalcMembers};
const PfDispInterface* const kInterfaces[] = {&kCalcInterface};
// kLibidTest must stay equal to the TypeLib value in kScript (both end in 4E03), or the class
// entry would name a library that DllRegisterServer does not register.
const PfDispTypeLib kLibrary = {"PfTestLib", &kLibidTest,     1, 0,
                                0x409,       "PfTestLib 1.0", 1, kInterfaces};

// ---- the calculator ----
class Calc final : public IPfTestCalc {
 public:
  // Without an outer object the calculator is its own controller, through inner_. An outer object
  // is stored without AddRef: it holds a reference on inner_, and a reference back would be a
  // cycle that keeps both alive.
  explicit Calc(IUnknown* outer) : outer_(outer ? outer : &inner_) {
    inner_.self = this;
    ++g_objects;
    // VariantCopy clears its destination first, so the slots must be valid empty VARIANTs before
    // the first put_Item.
    for (auto& v : items_) VariantInit(&v);
  }
  ~Calc() {
    for (auto& v : items_) VariantClear(&v);
    SysFreeString(name_);
    --g_objects;
  }
  IUnknown* Inner() { return &inner_; }

  // The three public IUnknown methods go to outer_. When aggregated, a caller holding IPfTestCalc
  // thus reaches the outer object's interfaces and its reference count; standing alone, the calls
  // end in inner_.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    return outer_->QueryInterface(riid, ppv);
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return outer_->AddRef(); }
  ULONG STDMETHODCALLTYPE Release() override { return outer_->Release(); }

  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* pctinfo) override {
    if (!pctinfo) return E_POINTER;
    *pctinfo = 1;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT i, LCID, ITypeInfo** pp) override {
    if (i != 0) return DISP_E_BADINDEX;
    return PfCreateDispTypeInfo(&kCalcInterface, pp);
  }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR* names, UINT n, LCID,
                                          DISPID* ids) override {
    ITypeInfo* ti = nullptr;
    // The type info is created from the static table for each call and released before returning,
    // so the object keeps no reference to it.
    HRESULT hr = PfCreateDispTypeInfo(&kCalcInterface, &ti);
    if (FAILED(hr)) return hr;
    hr = ti->GetIDsOfNames(names, n, ids);
    ti->Release();
    return hr;
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* dp,
                                   VARIANT* result, EXCEPINFO* ei, UINT* argErr) override {
    ITypeInfo* ti = nullptr;
    HRESULT hr = PfCreateDispTypeInfo(&kCalcInterface, &ti);
    if (FAILED(hr)) return hr;
    // The thunks in kCalcMembers are made from IPfTestCalc member pointers, so the instance has to
    // be handed over as exactly that interface pointer.
    hr = ti->Invoke(static_cast<IPfTestCalc*>(this), id, flags, dp, result, ei, argErr);
    ti->Release();
    return hr;
  }

  // A late-bound call may leave out c, and the table then supplies 10: Add(1, 2) gives 13. A
  // direct C++ call has to pass all three.
  HRESULT STDMETHODCALLTYPE Add(LONG a, LONG b, LONG c, LONG* sum) override {
    *sum = a + b + c;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Name(BSTR* value) override {
    *value = SysAllocStringLen(name_, SysStringLen(name_));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Name(BSTR value) override {
    // The explicit length keeps characters after an embedded NUL. The old string in name_ is
    // replaced, so the destructor has just one string to free.
    return SysReAllocStringLen(&name_, value, SysStringLen(value)) ? S_OK : E_OUTOFMEMORY;
  }
  HRESULT STDMETHODCALLTYPE get_Item(LONG index, VARIANT* value) override {
    VariantInit(value);
    // S_FALSE is a success code, so FAILED() does not catch a bad index; on this path the caller
    // gets an empty VARIANT.
    if (index < 0 || index > 3) return S_FALSE;
    return VariantCopy(value, &items_[index]);
  }
  HRESULT STDMETHODCALLTYPE put_Item(LONG index, VARIANT value) override {
    if (index < 0 || index > 3) return S_FALSE;
    return VariantCopy(&items_[index], &value);
  }
  HRESULT STDMETHODCALLTYPE Describe(VARIANT_BOOL flag, BSTR text, VARIANT extra,
                                     BSTR* out) override {
    // VARIANT_TRUE is -1. Any other nonzero value, such as 1, shows as "?", which reveals a caller
    // or conversion that did not normalise the flag.
    std::u16string s = flag == VARIANT_TRUE ? u"T|" : flag ? u"?|" : u"F|";
    s.append(text ? text : u"", SysStringLen(text));
    // The type is written as two decimal digits: VT_I4 (3) becomes "03". With a true flag and both
    // optional arguments left out the result is "T|dflt|10:missing", since VT_ERROR is 10.
    s += u"|" + std::u16string(1, u'0' + extra.vt / 10) + std::u16string(1, u'0' + extra.vt % 10);
    if (extra.vt == VT_ERROR) s += extra.scode == DISP_E_PARAMNOTFOUND ? u":missing" : u":error";
    *out = SysAllocStringLen(s.data(), static_cast<UINT>(s.size()));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Bytes(LONG count, SAFEARRAY** out) override {
    *out = nullptr;
    // A negative count succeeds with S_FALSE and a null array, while 0 goes on to create an empty
    // array.
    if (count < 0) return S_FALSE;
    *out = SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(count));
    if (!*out) return E_OUTOFMEMORY;
    // The cast keeps the low 8 bits, so the pattern starts again after 255: element 256 is 0.
    for (LONG i = 0; i < count; ++i) static_cast<BYTE*>((*out)->pvData)[i] = static_cast<BYTE>(i);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Twice(LONG* value) override {
    *value *= 2;
    return S_OK;
  }

 private:
  // The non-delegating IUnknown (the one an outer object holds).
  struct InnerUnknown final : IUnknown {
    Calc* self = nullptr;
    // Starts at 1 for the creator; CreateCalcObject gives that reference up once its
    // QueryInterface is done.
    std::atomic<ULONG> refs{1};
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
      if (!ppv) return E_POINTER;
      // IUnknown must yield this inner object and count here, because an outer object controls the
      // calculator's lifetime through it. The other interfaces are counted through self, which
      // forwards to the outer object when there is one.
      if (riid == IID_IUnknown) {
        *ppv = static_cast<IUnknown*>(this);
        AddRef();
      } else if (riid == IID_IDispatch || riid == kIidTestCalc) {
        *ppv = static_cast<IPfTestCalc*>(self);
        self->AddRef();
      } else {
        *ppv = nullptr;
        return E_NOINTERFACE;
      }
      return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
    ULONG STDMETHODCALLTYPE Release() override {
      ULONG n = --refs;
      // Deleting self also destroys this object, a member of it, so the result is returned from
      // the local n and no member is touched afterwards.
      if (n == 0) delete self;
      return n;
    }
  };
  InnerUnknown inner_;
  IUnknown* outer_;
  BSTR name_ = nullptr;
  VARIANT items_[4];
};

// ---- the context-menu handler ----
class Menu final : public IShellExtInit, public IContextMenu {
 public:
  Menu() { ++g_objects; }
  ~Menu() {
    if (data_) data_->Release();
    --g_objects;
  }
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    // Both bases derive from IUnknown, so one must be picked. Answering IUnknown with the
    // IShellExtInit pointer each time keeps the object's identity the same for every caller.
    if (riid == IID_IUnknown || riid == IID_IShellExtInit)
      *ppv = static_cast<IShellExtInit*>(this);
    else if (riid == IID_IContextMenu)
      *ppv = static_cast<IContextMenu*>(this);
    else
      return *ppv = nullptr, E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override {
    ULONG n = --refs_;
    if (n == 0) delete this;
    return n;
  }
  HRESULT STDMETHODCALLTYPE Initialize(LPCITEMIDLIST, IDataObject* data, HKEY) override {
    if (data_) data_->Release();
    // A null data object is accepted and leaves data_ null; ReadFiles then reports no files and
    // the menu gets no items.
    if ((data_ = data)) data_->AddRef();
    return S_OK;
  }
  // "PfTest: <n> file(s)", a separator, "第二" at first + 0, 1, 2 (nothing with
  // CMF_DEFAULTONLY).
  HRESULT STDMETHODCALLTYPE QueryContextMenu(HMENU menu, UINT index, UINT first, UINT,
                                             UINT flags) override {
    // S_OK carries a count of 0 in its low word, which tells the shell that no command ids were
    // used.
    if ((flags & CMF_DEFAULTONLY) || !ReadFiles()) return S_OK;
    char text[64];
    std::snprintf(text, sizeof text, "PfTest: %zu file(s)", files_.size());
    InsertMenuA(menu, index, MF_BYPOSITION | MF_STRING, first, text);
    InsertMenuA(menu, index + 1, MF_BYPOSITION | MF_SEPARATOR, first + 1, nullptr);
    InsertMenuA(menu, index + 2, MF_BYPOSITION | MF_STRING, first + 2, "第二");
    // The code part is the highest offset used plus one: offsets 0, 1 and 2 give 3. The separator
    // takes an id too.
    return MAKE_HRESULT(SEVERITY_SUCCESS, 0, 3);
  }
  HRESULT STDMETHODCALLTYPE InvokeCommand(CMINVOKECOMMANDINFO* info) override {
    // A verb is either a small integer, the command's offset from first, or a pointer to a name.
    // Names are refused here.
    if (!info || !IS_INTRESOURCE(info->lpVerb)) return E_INVALIDARG;
    UINT offset = LOWORD(reinterpret_cast<ULONG_PTR>(info->lpVerb));
    // Offset 1 is the separator, which cannot be run.
    if (offset != 0 && offset != 2) return E_INVALIDARG;
    const char* log = std::getenv("PFTEST_MENU_LOG");
    if (FILE* f = log ? std::fopen(log, "a") : nullptr) {
      std::fprintf(f, "%u ", offset);
      // These are the files read by the last QueryContextMenu; the data object is not asked again.
      // Two files chosen with the first item give "0 a|b".
      for (size_t i = 0; i < files_.size(); ++i)
        std::fprintf(f, "%s%s", i ? "|" : "", files_[i].c_str());
      std::fprintf(f, "\n");
      std::fclose(f);
    }
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetCommandString(UINT_PTR cmd, UINT type, UINT*, CHAR* name,
                                             UINT cch) override {
    if (cmd != 0 || !name) return E_INVALIDARG;
    if (type == GCS_HELPTEXTA) {
      // The size includes the terminator, so a buffer that would cut the text is refused before
      // the copy.
      if (cch < sizeof "ヘルプA") return E_INVALIDARG;
      std::strcpy(name, "ヘルプA");
      return S_OK;
    }
    if (type == GCS_HELPTEXTW) {
      static const char16_t kText[] = u"ヘルプW";
      // For the wide form cch counts 16-bit characters, not bytes: the text needs 5 of them, and
      // memcpy moves 10 bytes.
      if (cch < sizeof kText / sizeof kText[0]) return E_INVALIDARG;
      std::memcpy(name, kText, sizeof kText);
      return S_OK;
    }
    return E_INVALIDARG;
  }

 private:
  bool ReadFiles() {
    // Cleared before the early return, so a failed read cannot leave the files of an earlier
    // selection behind.
    files_.clear();
    FORMATETC fe = {CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    STGMEDIUM medium = {};
    if (!data_ || FAILED(data_->GetData(&fe, &medium))) return false;
    auto drop = reinterpret_cast<HDROP>(medium.hGlobal);
    // The index 0xFFFFFFFF asks for the number of files instead of a name.
    UINT n = DragQueryFileA(drop, 0xFFFFFFFF, nullptr, 0);
    for (UINT i = 0; i < n; ++i) {
      char path[MAX_PATH];
      DragQueryFileA(drop, i, path, sizeof path);
      files_.push_back(path);
    }
    // The medium may be freed only now, as the names were being copied out of its memory up to
    // this point.
    ReleaseStgMedium(&medium);
    return !files_.empty();
  }

  std::atomic<ULONG> refs_{1};
  IDataObject* data_ = nullptr;
  std::vector<std::string> files_;
};

HRESULT CreateCalcObject(IUnknown* outer, REFIID riid, void** ppv) {
  // An aggregating caller must ask for IUnknown, the one interface that gives it the inner object.
  if (outer && riid != IID_IUnknown) return CLASS_E_NOAGGREGATION;
  IUnknown* object = (new Calc(outer))->Inner();
  HRESULT hr = object->QueryInterface(riid, ppv);
  // Drops the creator's reference. After a successful query the caller's reference remains (2 goes
  // to 1); after a failed one the count reaches 0 and the object is deleted.
  object->Release();
  return hr;
}

HRESULT CreateMenuObject(IUnknown* outer, REFIID riid, void** ppv) {
  if (outer) return CLASS_E_NOAGGREGATION;
  IUnknown* object = static_cast<IShellExtInit*>(new Menu);
  HRESULT hr = object->QueryInterface(riid, ppv);
  object->Release();
  return hr;
}

// A registrar script in ATL's syntax. NoRemove keeps the shared CLSID key when unregistering, and
// ForceRemove clears an old key before writing it again. The class id must match kClsidTestCalc;
// the menu class has no entries here.
const char kScript[] = R"(HKCR
{
  PfTest.Calc.1 = s 'PfTest Calc'
  {
    CLSID = s '{8F7C1E20-5B3A-4C61-9D2E-0A1B2C3D4E01}'
  }
  PfTest.Calc = s 'PfTest Calc'
  {
    CurVer = s 'PfTest.Calc.1'
  }
  NoRemove CLSID
  {
    ForceRemove {8F7C1E20-5B3A-4C61-9D2E-0A1B2C3D4E01} = s 'PfTest Calc'
    {
      ProgID = s 'PfTest.Calc.1'
      VersionIndependentProgID = s 'PfTest.Calc'
      ForceRemove 'Programmable'
      InprocServer32 = s '%MODULE%'
      {
        val ThreadingModel = s 'both'
      }
      'TypeLib' = s '{8F7C1E20-5B3A-4C61-9D2E-0A1B2C3D4E03}'
    }
  }
}
)";
// The size leaves out the terminating NUL, so the resource holds just the script's text.
const PF_RESOURCE_ENTRY kResources[] = {
    {"REGISTRY", MAKEINTRESOURCE(101), kScript, sizeof kScript - 1}};
PF_RESOURCE_TABLE(kResources);

}  // namespace

PF_EXTERN_C PF_API HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid, LPVOID* ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (clsid != kClsidTestCalc && clsid != kClsidTestMenu) return CLASS_E_CLASSNOTAVAILABLE;
  // One factory implementation serves both classes and differs only in the creation function. It
  // is given g_objects, so DllCanUnloadNow can see factories and server locks too.
  return pf::GetClassObject(clsid == kClsidTestCalc ? &CreateCalcObject : &CreateMenuObject,
                            g_objects, riid, ppv);
}

PF_EXTERN_C PF_API HRESULT DllCanUnloadNow(void) { return g_objects == 0 ? S_OK : S_FALSE; }

PF_EXTERN_C PF_API HRESULT DllRegisterServer(void) {
  char path[MAX_PATH];
  GetModuleFileNameA(g_module, path, sizeof path);
  HRESULT hr = PfUpdateRegistryFromResource(g_module, 101, TRUE);
  // The type library is registered only after the script has succeeded, and the first failure is
  // what the caller gets.
  return FAILED(hr) ? hr : PfRegisterDispTypeLib(&kLibrary, path);
}

PF_EXTERN_C PF_API HRESULT DllUnregisterServer(void) {
  HRESULT hr = PfUpdateRegistryFromResource(g_module, 101, FALSE);
  return FAILED(hr) ? hr : PfUnRegisterDispTypeLib(&kLibrary);
}
