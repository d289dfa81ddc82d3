// VARIANTs: initialisation, clearing, copies and conversions between the types built here.
#include <cctype>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

#include "com/com_internal.h"

namespace {

// Clears, copies and converts VARIANT values, refusing type codes it does not handle.
// VariantChangeTypeEx drives a conversion: ViewOf strips a reference, Convert picks the route, and
// the result is built in a separate VARIANT that replaces the destination on success. Numbers and
// text meet in the Number struct, which NumberOf or ParseNumber fills and NumberTo or TextOfNumber
// reads. Objects are converted through their default value, which leads back into
// VariantChangeTypeEx at most once. Ownership of strings, arrays and object references is settled
// in VariantClear and VariantCopy.
bool IsScalar(VARTYPE t) {
  switch (t) {
    case VT_EMPTY:
    case VT_NULL:
    case VT_I1:
    case VT_I2:
    case VT_I4:
    case VT_I8:
    case VT_UI1:
    case VT_UI2:
    case VT_UI4:
    case VT_UI8:
    case VT_INT:
    case VT_UINT:
    case VT_R4:
    case VT_R8:
    case VT_BOOL:
    case VT_ERROR:
    case VT_BSTR:
    case VT_UNKNOWN:
    case VT_DISPATCH:
      return true;
    default:
      return false;
  }
}

// A type a variant may hold here.
bool IsValidType(VARTYPE vt) {
  VARTYPE base = vt & VT_TYPEMASK;
  if (vt & ~(VT_TYPEMASK | VT_BYREF | VT_ARRAY)) return false;
  if (vt & VT_ARRAY) return pf::com::ElementSize(base) != 0;
  // `base > VT_NULL` shuts out references to VT_EMPTY and VT_NULL, whose codes are 0 and 1 and
  // which have no value to point at. VT_VARIANT is allowed by reference but not on its own.
  if (vt & VT_BYREF) return base == VT_VARIANT || (IsScalar(base) && base > VT_NULL);
  return IsScalar(base);
}

// A non-owning view of the value a variant holds, VT_BYREF dereferenced; false when the
// reference is null or points at another reference.
bool ViewOf(const VARIANT* src, VARIANT* view) {
  VariantInit(view);
  // The bits are copied without taking ownership, so a view must not be cleared and is good only
  // as long as its source.
  if (!(src->vt & VT_BYREF)) {
    *view = *src;
    return true;
  }
  if (!src->byref) return false;
  VARTYPE base = src->vt & ~VT_BYREF;
  if (base == VT_VARIANT) {
    if (src->pvarVal->vt & VT_BYREF) return false;
    *view = *src->pvarVal;
    return true;
  }
  view->vt = base;
  // For a referenced array the bytes copied are the SAFEARRAY pointer itself; for a scalar, as
  // many as the type takes. The value members of the union share one start, so writing at llVal
  // fills the right one.
  size_t size = (base & VT_ARRAY) ? sizeof(SAFEARRAY*) : pf::com::ElementSize(base);
  std::memcpy(&view->llVal, src->byref, size);
  return true;
}

// ---- numbers ----

struct Number {
  // Tells which of s, u and r holds the value. Keeping integers out of the double preserves those
  // beyond 2^53 exactly.
  enum Kind { kSigned, kUnsigned, kReal } kind = kSigned;
  LONGLONG s = 0;
  ULONGLONG u = 0;
  double r = 0;
};

bool IsNumeric(VARTYPE t) {
  return t == VT_EMPTY || t == VT_BOOL ||
         (IsScalar(t) && t != VT_NULL && t != VT_ERROR && t != VT_BSTR && t != VT_UNKNOWN &&
          t != VT_DISPATCH);
}

Number NumberOf(const VARIANT& v) {
  Number n;
  switch (v.vt) {
    case VT_I1:
      n.s = static_cast<signed char>(v.cVal);
      break;
    case VT_I2:
      n.s = v.iVal;
      break;
    case VT_BOOL:
      // VARIANT_TRUE is -1, so true becomes the number -1, not 1.
      n.s = v.boolVal;
      break;
    case VT_I4:
      n.s = v.lVal;
      break;
    case VT_INT:
      n.s = v.intVal;
      break;
    case VT_I8:
      n.s = v.llVal;
      break;
    case VT_UI1:
      n.kind = Number::kUnsigned, n.u = v.bVal;
      break;
    case VT_UI2:
      n.kind = Number::kUnsigned, n.u = v.uiVal;
      break;
    case VT_UI4:
      n.kind = Number::kUnsigned, n.u = v.ulVal;
      break;
    case VT_UINT:
      n.kind = Number::kUnsigned, n.u = v.uintVal;
      break;
    case VT_UI8:
      n.kind = Number::kUnsigned, n.u = v.ullVal;
      break;
    case VT_R4:
      n.kind = Number::kReal, n.r = v.fltVal;
      break;
    case VT_R8:
      n.kind = Number::kReal, n.r = v.dblVal;
      break;
    default:
      break;  // VT_EMPTY: 0
  }
  return n;
}

// The value as a signed 64-bit or unsigned 64-bit integer; reals round half to even.
HRESULT IntegerOf(Number n, bool* negative, ULONGLONG* magnitude) {
  if (n.kind == Number::kReal) {
    // Rounds before the range test, in the current rounding mode, which by default takes 2.5 to 2
    // and 3.5 to 4.
    double r = std::nearbyint(n.r);
    // Accepts -2^63 up to, but not including, 2^64. The test is negated so that NaN, for which
    // both comparisons are false, is refused as well.
    if (!(r >= -9223372036854775808.0 && r < 18446744073709551616.0)) return DISP_E_OVERFLOW;
    // -0.4 has been rounded to -0.0, which is not below 0, so it becomes an unsigned 0 and still
    // fits the unsigned types.
    if (r < 0) {
      n.kind = Number::kSigned, n.s = static_cast<LONGLONG>(r);
    } else {
      n.kind = Number::kUnsigned, n.u = static_cast<ULONGLONG>(r);
    }
  }
  if (n.kind == Number::kSigned && n.s < 0) {
    *negative = true;
    *magnitude = 0 - static_cast<ULONGLONG>(n.s);
  } else {
    *negative = false;
    *magnitude = n.kind == Number::kSigned ? static_cast<ULONGLONG>(n.s) : n.u;
  }
  return S_OK;
}

// Stores the value in T, or returns DISP_E_OVERFLOW and leaves `*out` alone. Sign and magnitude
// arrive apart, so the full signed and unsigned 64-bit ranges can both be checked.
template <class T>
HRESULT Fit(bool negative, ULONGLONG magnitude, T* out) {
  using Limits = std::numeric_limits<T>;
  if (negative) {
    // The magnitude of T's lowest value, computed without overflow: for a 16-bit T, -(-32768 + 1)
    // + 1 = 32768, so -32768 fits and -32769 does not. An unsigned T takes no negative value.
    if (!Limits::is_signed ||
        magnitude > static_cast<ULONGLONG>(-(static_cast<LONGLONG>(Limits::min()) + 1)) + 1)
      return DISP_E_OVERFLOW;
    *out = static_cast<T>(0 - magnitude);
  } else {
    if (magnitude > static_cast<ULONGLONG>(Limits::max())) return DISP_E_OVERFLOW;
    *out = static_cast<T>(magnitude);
  }
  return S_OK;
}

double RealOf(const Number& n) {
  return n.kind == Number::kReal     ? n.r
         : n.kind == Number::kSigned ? static_cast<double>(n.s)
                                     : static_cast<double>(n.u);
}

HRESULT NumberTo(const Number& n, VARTYPE vt, VARIANT* out) {
  // Set before the value is known to fit. VariantChangeTypeEx discards `out` on failure, and the
  // numeric types own nothing that needs freeing.
  out->vt = vt;
  if (vt == VT_R8) return out->dblVal = RealOf(n), S_OK;
  if (vt == VT_R4) {
    double r = RealOf(n);
    // A finite double such as 1e39 is too large for a FLOAT; infinities and NaN are passed on.
    if (std::isfinite(r) && std::fabs(r) > FLT_MAX) return DISP_E_OVERFLOW;
    return out->fltVal = static_cast<FLOAT>(r), S_OK;
  }
  if (vt == VT_BOOL) {
    // Tested without rounding, so 0.4 is true although it would become 0 as an integer.
    bool zero =
        n.kind == Number::kReal ? n.r == 0 : (n.kind == Number::kSigned ? n.s == 0 : n.u == 0);
    return out->boolVal = zero ? VARIANT_FALSE : VARIANT_TRUE, S_OK;
  }
  bool neg = false;
  ULONGLONG mag = 0;
  if (HRESULT hr = IntegerOf(n, &neg, &mag); hr != S_OK) return hr;
  switch (vt) {
    case VT_I1: {
      // Goes through a signed char because the signedness of plain char depends on the compiler,
      // and Fit takes its limits from the type.
      signed char c = 0;
      HRESULT hr = Fit(neg, mag, &c);
      out->cVal = static_cast<CHAR>(c);
      return hr;
    }
    case VT_I2:
      return Fit(neg, mag, &out->iVal);
    case VT_I4:
      return Fit(neg, mag, &out->lVal);
    case VT_INT:
      return Fit(neg, mag, &out->intVal);
    case VT_I8:
      return Fit(neg, mag, &out->llVal);
    case VT_UI1:
      return Fit(neg, mag, &out->bVal);
    case VT_UI2:
      return Fit(neg, mag, &out->uiVal);
    case VT_UI4:
      return Fit(neg, mag, &out->ulVal);
    case VT_UINT:
      return Fit(neg, mag, &out->uintVal);
    case VT_UI8:
      return Fit(neg, mag, &out->ullVal);
    default:
      return DISP_E_TYPEMISMATCH;
  }
}

// ---- text ----

// The ASCII text of a BSTR without surrounding blanks; false for other characters or a NUL.
bool AsciiOf(BSTR b, std::string* text) {
  UINT n = SysStringLen(b);
  UINT first = 0, last = n;
  auto blank = [](OLECHAR c) { return c == ' ' || c == '\t'; };
  while (first < last && blank(b[first])) ++first;
  while (last > first && blank(b[last - 1])) --last;
  text->clear();
  for (UINT i = first; i < last; ++i) {
    if (b[i] == 0 || b[i] > 0x7E) return false;
    text->push_back(static_cast<char>(b[i]));
  }
  return true;
}

// [+-]digits[.digits][(e|E)[+-]digits] with at least one digit before the exponent.
HRESULT ParseNumber(BSTR b, Number* n) {
  std::string t;
  if (!AsciiOf(b, &t) || t.empty()) return DISP_E_TYPEMISMATCH;
  size_t i = (t[0] == '+' || t[0] == '-') ? 1 : 0;
  size_t digits = 0;
  // Stays true for plain digits with an optional sign, which are first read as integers to keep
  // them exact.
  bool integral = true;
  for (; i < t.size() && std::isdigit(static_cast<unsigned char>(t[i])); ++i) ++digits;
  if (i < t.size() && t[i] == '.') {
    integral = false;
    for (++i; i < t.size() && std::isdigit(static_cast<unsigned char>(t[i])); ++i) ++digits;
  }
  // One digit on either side of the point is enough: "5." and ".5" pass, "." and "-" do not.
  if (digits == 0) return DISP_E_TYPEMISMATCH;
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    integral = false;
    size_t j = i + 1;
    if (j < t.size() && (t[j] == '+' || t[j] == '-')) ++j;
    size_t start = j;
    while (j < t.size() && std::isdigit(static_cast<unsigned char>(t[j]))) ++j;
    // Refused here because from_chars would read "1e" as 1 and stop before the e.
    if (j == start) return DISP_E_TYPEMISMATCH;
    i = j;
  }
  if (i != t.size()) return DISP_E_TYPEMISMATCH;
  // from_chars accepts a leading minus for a double but not a plus, so the plus is skipped.
  const char* begin = t.data() + (t[0] == '+' ? 1 : 0);
  const char* end = t.data() + t.size();
  if (integral) {
    bool negative = *begin == '-';
    ULONGLONG mag = 0;
    auto r = std::from_chars(begin + (negative ? 1 : 0), end, mag);
    if (r.ec == std::errc()) {
      if (!negative) {
        n->kind = Number::kUnsigned, n->u = mag;
        return S_OK;
      }
      if (mag <= 9223372036854775808ull) {
        n->kind = Number::kSigned, n->s = static_cast<LONGLONG>(0 - mag);
        return S_OK;
      }
    }
  }
  // Reached by text with a point or exponent and by integers outside the 64-bit ranges:
  // "18446744073709551616" becomes the real 2^64.
  double value = 0;
  auto r = std::from_chars(begin, end, value);
  if (r.ec == std::errc::result_out_of_range) return DISP_E_OVERFLOW;
  if (r.ec != std::errc()) return DISP_E_TYPEMISMATCH;
  n->kind = Number::kReal, n->r = value;
  return S_OK;
}

HRESULT TextOfNumber(const Number& n, VARTYPE from, std::string* text) {
  char buf[40];
  // The precision follows the source type, so a FLOAT 0.1 prints as "0.1" and not as
  // "0.100000001490116".
  if (n.kind == Number::kReal)
    std::snprintf(buf, sizeof buf, from == VT_R4 ? "%.7G" : "%.15G", n.r);
  else if (n.kind == Number::kSigned)
    std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(n.s));
  else
    std::snprintf(buf, sizeof buf, "%llu", static_cast<unsigned long long>(n.u));
  text->assign(buf);
  return S_OK;
}

HRESULT ToText(const VARIANT& v, USHORT flags, VARIANT* out) {
  std::string text;
  // Without VARIANT_ALPHABOOL a boolean is printed as its number, -1 or 0. VT_EMPTY matches no
  // branch here and yields an empty string.
  if (v.vt == VT_BOOL && (flags & VARIANT_ALPHABOOL))
    text = v.boolVal ? "True" : "False";
  else if (IsNumeric(v.vt) && v.vt != VT_EMPTY)
    TextOfNumber(NumberOf(v), v.vt, &text);
  else if (v.vt != VT_EMPTY)
    return DISP_E_TYPEMISMATCH;
  std::u16string wide(text.begin(), text.end());
  BSTR b = SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
  if (!b) return E_OUTOFMEMORY;
  out->vt = VT_BSTR;
  out->bstrVal = b;
  return S_OK;
}

HRESULT FromText(BSTR b, VARTYPE vt, VARIANT* out) {
  // The two words are matched in lower case. Other text goes on to the number parser, so "-1" and
  // "2" are true and "0" is false.
  if (vt == VT_BOOL) {
    std::string t;
    if (AsciiOf(b, &t)) {
      for (char& c : t) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      if (t == "true" || t == "false") {
        out->vt = VT_BOOL;
        out->boolVal = t == "true" ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
      }
    }
  }
  Number n;
  if (HRESULT hr = ParseNumber(b, &n); hr != S_OK) return hr;
  return NumberTo(n, vt, out);
}

// ---- objects ----

HRESULT ObjectTo(const VARIANT& v, USHORT flags, LCID lcid, VARTYPE vt, VARIANT* out);

HRESULT ValueOfObject(IDispatch* object, USHORT flags, LCID lcid, VARTYPE vt, VARIANT* out) {
  if ((flags & VARIANT_NOVALUEPROP) || !object) return DISP_E_TYPEMISMATCH;
  DISPPARAMS none = {nullptr, nullptr, 0, 0};
  VARIANT value;
  VariantInit(&value);
  if (FAILED(object->Invoke(DISPID_VALUE, GUID_NULL, lcid, DISPATCH_PROPERTYGET, &none, &value,
                            nullptr, nullptr))) {
    VariantClear(&value);
    return DISP_E_TYPEMISMATCH;
  }
  // One level only: an object whose value is an object converts no further.
  HRESULT hr = VariantChangeTypeEx(out, &value, lcid, flags | VARIANT_NOVALUEPROP, vt);
  VariantClear(&value);
  return hr;
}

HRESULT ObjectTo(const VARIANT& v, USHORT flags, LCID lcid, VARTYPE vt, VARIANT* out) {
  IUnknown* unknown = v.punkVal;  // punkVal and pdispVal share their place
  if (vt == VT_UNKNOWN || vt == VT_DISPATCH) {
    // The type and a null pointer are set first, so `out` can be cleared even if the interface is
    // missing.
    out->vt = vt;
    out->punkVal = nullptr;
    if (!unknown) return S_OK;
    return SUCCEEDED(unknown->QueryInterface(vt == VT_UNKNOWN ? IID_IUnknown : IID_IDispatch,
                                             reinterpret_cast<void**>(&out->punkVal)))
               ? S_OK
               : DISP_E_TYPEMISMATCH;
  }
  if (v.vt == VT_DISPATCH) return ValueOfObject(v.pdispVal, flags, lcid, vt, out);
  // A VT_UNKNOWN must first be asked for IDispatch; the reference this gives is dropped once the
  // value has been converted.
  IDispatch* object = nullptr;
  if (!unknown || (flags & VARIANT_NOVALUEPROP) ||
      FAILED(unknown->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&object))))
    return DISP_E_TYPEMISMATCH;
  HRESULT hr = ValueOfObject(object, flags, lcid, vt, out);
  object->Release();
  return hr;
}

bool IsValidTarget(VARTYPE vt) {
  if (vt & VT_ARRAY) return IsValidType(vt);
  return IsScalar(vt);
}

bool IsLongish(VARTYPE t) { return t == VT_I4 || t == VT_UI4 || t == VT_INT || t == VT_UINT; }

// The conversion of a dereferenced value into an empty `out`.
HRESULT Convert(const VARIANT& v, USHORT flags, LCID lcid, VARTYPE vt, VARIANT* out) {
  // The order of these tests matters. Equal types come first, so VT_NULL to VT_NULL or an array to
  // the same array type is a plain copy, before the lines below refuse those types.
  if (v.vt == vt) return VariantCopy(out, &v);
  if ((vt & VT_ARRAY) || (v.vt & VT_ARRAY)) return DISP_E_TYPEMISMATCH;
  if (v.vt == VT_DISPATCH || v.vt == VT_UNKNOWN) return ObjectTo(v, flags, lcid, vt, out);
  if (v.vt == VT_NULL || vt == VT_EMPTY || vt == VT_NULL || vt == VT_UNKNOWN || vt == VT_DISPATCH)
    return DISP_E_TYPEMISMATCH;
  if (vt == VT_ERROR) {
    if (!IsLongish(v.vt)) return DISP_E_TYPEMISMATCH;
    out->vt = VT_ERROR;
    out->scode = v.lVal;  // the four bytes as they are
    return S_OK;
  }
  // The bits are carried over, not the number: 0x80004005 stays the same value in VT_UI4 and reads
  // as a negative one in VT_I4.
  if (v.vt == VT_ERROR) {
    if (!IsLongish(vt)) return DISP_E_TYPEMISMATCH;
    out->vt = vt;
    out->lVal = v.scode;
    return S_OK;
  }
  if (vt == VT_BSTR) return ToText(v, flags, out);
  if (v.vt == VT_BSTR) return FromText(v.bstrVal, vt, out);
  return NumberTo(NumberOf(v), vt, out);
}

}  // namespace

PF_EXTERN_C PF_API void VariantInit(VARIANTARG* pvarg) {
  if (pvarg) std::memset(pvarg, 0, sizeof(VARIANT));
}

PF_EXTERN_C PF_API HRESULT VariantClear(VARIANTARG* pvarg) {
  if (!pvarg) return E_INVALIDARG;
  VARTYPE vt = pvarg->vt;
  if (!IsValidType(vt)) return DISP_E_BADVARTYPE;
  // A reference does not own its target, so the pointer is dropped and nothing is freed.
  if (!(vt & VT_BYREF)) {
    if (vt & VT_ARRAY) {
      if (HRESULT hr = SafeArrayDestroy(pvarg->parray); hr != S_OK) return hr;
    } else if (vt == VT_BSTR) {
      SysFreeString(pvarg->bstrVal);
    } else if ((vt == VT_UNKNOWN || vt == VT_DISPATCH) && pvarg->punkVal) {
      pvarg->punkVal->Release();
    }
  }
  VariantInit(pvarg);
  return S_OK;
}

PF_EXTERN_C PF_API HRESULT VariantCopy(VARIANTARG* pvargDest, const VARIANTARG* pvargSrc) {
  if (!pvargDest || !pvargSrc) return E_INVALIDARG;
  if (!IsValidType(pvargSrc->vt)) return DISP_E_BADVARTYPE;
  if (pvargDest == pvargSrc) return S_OK;
  // The destination's old value is released first, so it must be an initialised variant. If a
  // later allocation fails, it is left VT_EMPTY.
  if (HRESULT hr = VariantClear(pvargDest); hr != S_OK) return hr;
  VARIANT copy = *pvargSrc;
  VARTYPE vt = copy.vt;
  if (!(vt & VT_BYREF)) {
    if (vt & VT_ARRAY) {
      if (HRESULT hr = SafeArrayCopy(pvargSrc->parray, &copy.parray); hr != S_OK) return hr;
    } else if (vt == VT_BSTR && copy.bstrVal) {
      // Copied by bytes, not characters, so embedded nulls and an odd byte count survive.
      copy.bstrVal = SysAllocStringByteLen(reinterpret_cast<LPCSTR>(pvargSrc->bstrVal),
                                           SysStringByteLen(pvargSrc->bstrVal));
      if (!copy.bstrVal) return E_OUTOFMEMORY;
    } else if ((vt == VT_UNKNOWN || vt == VT_DISPATCH) && copy.punkVal) {
      copy.punkVal->AddRef();
    }
  }
  *pvargDest = copy;
  return S_OK;
}

PF_EXTERN_C PF_API HRESULT VariantChangeTypeEx(VARIANTARG* pvargDest, const VARIANTARG* pvarSrc,
                                               LCID lcid, USHORT wFlags, VARTYPE vt) try {
  if (!pvargDest || !pvarSrc) return E_INVALIDARG;
  if (!IsValidType(pvarSrc->vt) || !IsValidTarget(vt)) return DISP_E_BADVARTYPE;
  VARIANT view, out;
  if (!ViewOf(pvarSrc, &view)) return E_INVALIDARG;
  VariantInit(&out);
  // The result goes to `out` because `pvargDest` may be the same variant as `pvarSrc`, and the
  // view still borrows from it. As a borrower, `view` is not cleared.
  HRESULT hr = Convert(view, wFlags, lcid, vt, &out);
  if (hr != S_OK) {
    VariantClear(&out);
    return hr;
  }
  // Reached only with a finished result, so a failed conversion leaves the destination as it was.
  // If the destination is also the source, its old value is no longer needed.
  if ((hr = VariantClear(pvargDest)) != S_OK) {
    VariantClear(&out);
    return hr;
  }
  *pvargDest = out;
  // The plain assignment moved ownership to the destination, so `out` must not be cleared.
  return S_OK;
}
PF_BOUNDARY_STATUS(E_OUTOFMEMORY, E_UNEXPECTED)

PF_EXTERN_C PF_API HRESULT VariantChangeType(VARIANTARG* pvargDest, const VARIANTARG* pvarSrc,
                                             USHORT wFlags, VARTYPE vt) {
  // The locale matters to objects, which receive it through Invoke; the number and text
  // conversions here do not use it.
  return VariantChangeTypeEx(pvargDest, pvarSrc, 0, wFlags, vt);
}
