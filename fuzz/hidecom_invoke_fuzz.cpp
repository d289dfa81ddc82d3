// links: hidecom netkit picwindow appcore jpegcodec picsource pixcore basekit uikit platform
// Invoke with random DISPPARAMS on both automation objects (Stegano with a small picture set
// through its own puts first): every member, kind and argument list ends in a result, never
// a crash or a read past a block. Members that write files are left out.
#include <cstdint>
#include <cstring>
#include <vector>

#include "hidecom.h"

namespace {

class Input {
 public:
  Input(const uint8_t* data, size_t size) : p_(data), n_(size) {}
  uint8_t Byte() { return at_ < n_ ? p_[at_++] : 0; }
  uint32_t Word() {
    return Byte() | Byte() << 8 | Byte() << 16 | static_cast<uint32_t>(Byte()) << 24;
  }
  std::vector<uint8_t> Bytes(size_t most) {
    size_t k = Byte() % (most + 1);
    std::vector<uint8_t> v;
    while (k-- > 0 && at_ < n_) v.push_back(p_[at_++]);
    return v;
  }
  bool Done() const { return at_ >= n_; }

 private:
  const uint8_t* p_;
  size_t n_, at_ = 0;
};

VARIANT Argument(Input& in) {
  VARIANT v;
  VariantInit(&v);
  switch (in.Byte() % 8) {
    case 0:
      v.vt = VT_I4;
      v.lVal = static_cast<LONG>(in.Word());
      break;
    case 1:
      v.vt = VT_BOOL;
      v.boolVal = in.Byte() & 1 ? VARIANT_TRUE : VARIANT_FALSE;
      break;
    case 2: {
      const std::vector<uint8_t> b = in.Bytes(24);
      v.vt = VT_BSTR;
      v.bstrVal = SysAllocStringLen(nullptr, static_cast<UINT>(b.size() / 2));
      if (v.bstrVal != nullptr && b.size() >= 2) memcpy(v.bstrVal, b.data(), b.size() / 2 * 2);
      break;
    }
    case 3: {
      const std::vector<uint8_t> b = in.Bytes(96);
      v.vt = VT_ARRAY | VT_UI1;
      v.parray = SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(b.size()));
      if (v.parray != nullptr && !b.empty()) memcpy(v.parray->pvData, b.data(), b.size());
      break;
    }
    case 4:
      v.vt = VT_ERROR;
      v.scode = DISP_E_PARAMNOTFOUND;
      break;
    case 5:
      v.vt = VT_R8;
      v.dblVal = static_cast<int32_t>(in.Word()) / 7.0;
      break;
    case 6:
      v.vt = VT_I2;
      v.iVal = static_cast<SHORT>(in.Word());
      break;
    default:
      break;  // VT_EMPTY
  }
  return v;
}

// Members that write files (a random name could land anywhere) or open dialogs.
bool Skipped(bool stegano, DISPID id) {
  if (stegano)
    return id == 7 || id == 11 || id == 12 || id == 14 || id == 15 || id == 16 || id == 19 ||
           id == 20;
  return id == 14 || id == 16;
}

void Drive(IDispatch* object, bool stegano, Input& in) {
  for (int call = 0; call < 6 && !in.Done(); ++call) {
    const DISPID id = static_cast<DISPID>(in.Byte() % 24);
    if (Skipped(stegano, id)) continue;
    const WORD flags = static_cast<WORD>(1 + in.Byte() % 7);
    std::vector<VARIANT> args(in.Byte() % 9);
    for (VARIANT& a : args) a = Argument(in);
    DISPID named = DISPID_PROPERTYPUT;
    const bool put = (flags & DISPATCH_PROPERTYPUT) != 0 && !args.empty();
    DISPPARAMS params = {args.data(), put ? &named : nullptr, static_cast<UINT>(args.size()),
                         put ? 1u : 0u};
    VARIANT result;
    VariantInit(&result);
    UINT argErr = 0;
    object->Invoke(id, GUID_NULL, 0, flags, &params, &result, nullptr, &argErr);
    VariantClear(&result);
    for (VARIANT& a : args) VariantClear(&a);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = SUCCEEDED(CoInitialize(nullptr));
  if (!ready || size > 4096) return 0;
  Input in(data, size);
  for (const CLSID* clsid : {&CLSID_Stegano, &CLSID_SteganoContents}) {
    IClassFactory* factory = nullptr;
    IDispatch* object = nullptr;
    if (FAILED(DllGetClassObject(*clsid, IID_IClassFactory, reinterpret_cast<void**>(&factory))))
      return 0;
    factory->CreateInstance(nullptr, IID_IDispatch, reinterpret_cast<void**>(&object));
    factory->Release();
    if (object == nullptr) return 0;
    Drive(object, clsid == &CLSID_Stegano, in);
    object->Release();
  }
  return 0;
}
