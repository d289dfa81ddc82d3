// links: platform
// VariantChangeType over variants made of any bytes: a source type and flags from the first two
// bytes, the value (or a text, or a byte array) from the rest, converted to every type, also
// through references and in place. A failure leaves the destination as it was; a success has
// the asked type; integers (and Booleans, as true or false) come back equal through their text.
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

void Check(bool ok, const char* what) {
  if (!ok) {
    fprintf(stderr, "variant_change_type_fuzz: %s\n", what);
    abort();
  }
}

const VARTYPE kTypes[] = {VT_EMPTY,
                          VT_NULL,
                          VT_I1,
                          VT_I2,
                          VT_I4,
                          VT_I8,
                          VT_UI1,
                          VT_UI2,
                          VT_UI4,
                          VT_UI8,
                          VT_INT,
                          VT_UINT,
                          VT_R4,
                          VT_R8,
                          VT_BOOL,
                          VT_ERROR,
                          VT_BSTR,
                          VT_DISPATCH,
                          VT_UNKNOWN,
                          VT_CY,
                          VT_DATE,
                          VT_VARIANT,
                          VT_ARRAY | VT_UI1,
                          VT_ARRAY | VT_BSTR,
                          VT_BYREF | VT_I4,
                          0x0FFF};

// The size of an integer or Boolean value; 0 for other types.
size_t IntegralSize(VARTYPE vt) {
  switch (vt) {
    case VT_I1:
    case VT_UI1:
      return 1;
    case VT_I2:
    case VT_UI2:
    case VT_BOOL:
      return 2;
    case VT_I4:
    case VT_UI4:
    case VT_INT:
    case VT_UINT:
      return 4;
    case VT_I8:
    case VT_UI8:
      return 8;
    default:
      return 0;
  }
}

// The source: scalars take the value bytes, a text takes them as UTF-16, an array as bytes.
void Make(VARTYPE vt, const uint8_t* data, size_t size, VARIANT* v) {
  VariantInit(v);
  if (vt == VT_BSTR) {
    v->vt = VT_BSTR;
    v->bstrVal = SysAllocStringByteLen(reinterpret_cast<const char*>(data),
                                       static_cast<UINT>(size & ~size_t{1}));
  } else if (vt == (VT_ARRAY | VT_UI1)) {
    v->vt = vt;
    v->parray = SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(size));
    if (v->parray && size) memcpy(v->parray->pvData, data, size);
  } else if (vt == VT_DISPATCH || vt == VT_UNKNOWN) {
    v->vt = vt;  // a null object
  } else {
    v->vt = vt;
    memcpy(&v->llVal, data, size < 8 ? size : 8);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2 || size > 4096) return 0;
  VARTYPE from = kTypes[data[0] % (sizeof kTypes / sizeof kTypes[0])];
  USHORT flags = data[1] & (VARIANT_NOVALUEPROP | VARIANT_ALPHABOOL);
  if (from == VT_VARIANT || from == (VT_ARRAY | VT_BSTR) || from == (VT_BYREF | VT_I4))
    from = VT_BSTR;
  VARIANT src;
  Make(from, data + 2, size - 2, &src);
  VARIANT ref;  // the same value through a reference
  VariantInit(&ref);
  ref.vt = VT_BYREF | VT_VARIANT;
  ref.pvarVal = &src;
  for (VARTYPE to : kTypes) {
    for (VARIANT* in : {&src, &ref}) {
      VARIANT dst;
      VariantInit(&dst);
      dst.vt = VT_I2;
      dst.iVal = 0x1234;
      HRESULT hr = VariantChangeType(&dst, in, flags, to);
      if (FAILED(hr)) {
        Check(dst.vt == VT_I2 && dst.iVal == 0x1234, "a failure changed the destination");
        continue;
      }
      Check(dst.vt == to, "the result has another type");
      if (size_t bytes = IntegralSize(to)) {
        VARIANT text, back;
        VariantInit(&text);
        VariantInit(&back);
        Check(VariantChangeType(&text, &dst, 0, VT_BSTR) == S_OK, "no text of an integer");
        Check(VariantChangeType(&back, &text, 0, to) == S_OK, "its text does not convert back");
        bool same = to == VT_BOOL ? (back.boolVal != 0) == (dst.boolVal != 0)
                                  : memcmp(&back.llVal, &dst.llVal, bytes) == 0;
        Check(same, "an integer changed through its text");
        VariantClear(&text);
        VariantClear(&back);
      }
      VariantClear(&dst);
    }
  }
  // In place: the source's own storage is the destination.
  VARIANT copy;
  VariantInit(&copy);
  if (VariantCopy(&copy, &src) == S_OK)
    VariantChangeType(&copy, &copy, flags, kTypes[data[1] % (sizeof kTypes / sizeof kTypes[0])]);
  VariantClear(&copy);
  VariantClear(&src);
  return 0;
}
