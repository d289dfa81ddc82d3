// Automation types: BSTR layout, VARIANT clearing, copying and conversions, SAFEARRAYs.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "python_oracle.h"
#include "windows.h"

namespace oleauto_test {  // one unity batch may hold several test files

namespace {

// A variant that clears itself.
struct Var : VARIANT {
  // VariantClear reads vt, so it must be valid from the start and still be so at the end of the
  // scope. Tests that store a bad type or a borrowed reference set vt back to VT_EMPTY for this
  // reason.
  Var() { VariantInit(this); }
  ~Var() { VariantClear(this); }
};

BSTR Bstr(const char16_t* s) { return SysAllocString(s); }

// The length comes from SysStringLen, not from a terminator, so zeros inside the text are kept. A
// null BSTR has length 0 and gives an empty string.
std::u16string Text(BSTR b) { return std::u16string(b ? b : u"", SysStringLen(b)); }

TEST(Bstr, LengthPrefixTextAndTerminator) {
  BSTR b = SysAllocStringLen(u"ab\0cd", 5);
  ASSERT_NE(b, nullptr);
  DWORD prefix = 0;
  // The length in bytes, without the terminator, is stored in the four bytes before the text: 5
  // characters of 2 bytes give 10.
  std::memcpy(&prefix, reinterpret_cast<BYTE*>(b) - 4, 4);
  EXPECT_EQ(prefix, 10u);
  EXPECT_EQ(SysStringLen(b), 5u);
  EXPECT_EQ(SysStringByteLen(b), 10u);
  EXPECT_EQ(b[2], 0);  // a zero inside is kept
  EXPECT_EQ(b[5], 0);  // and one ends it
  // Reallocating from the string's own text copies before freeing.
  ASSERT_TRUE(SysReAllocStringLen(&b, b + 3, 2));
  EXPECT_EQ(Text(b), u"cd");
  SysFreeString(b);

  // A byte string may have an odd length. Three bytes hold one whole character, so SysStringLen
  // rounds 3 / 2 down to 1 while the byte length stays 3.
  BSTR odd = SysAllocStringByteLen("xyz", 3);
  EXPECT_EQ(SysStringByteLen(odd), 3u);
  EXPECT_EQ(SysStringLen(odd), 1u);
  // Compares five bytes: the three of the text and the two-byte terminator after them.
  EXPECT_EQ(std::memcmp(odd, "xyz\0\0", 5), 0);
  SysFreeString(odd);

  // Null is a valid empty BSTR: it comes from a null source, has length 0 and may be freed.
  EXPECT_EQ(SysAllocString(nullptr), nullptr);
  EXPECT_EQ(SysStringLen(nullptr), 0u);
  SysFreeString(nullptr);
  // A null source with a length reserves that many characters, here expected to be zero.
  BSTR zeroed = SysAllocStringLen(nullptr, 3);
  EXPECT_EQ(Text(zeroed), std::u16string(3, u'\0'));
  SysFreeString(zeroed);
  // Twice 0x80000000 is 2^32, which wraps to 0 in 32 bits. The call must refuse the length before
  // it reads from the one-character source.
  EXPECT_EQ(SysAllocStringLen(u"", 0x80000000u), nullptr);  // the byte length overflows
}

TEST(Variant, ClearAndCopyOwnTheirValues) {
  // 24 bytes is the size with 64-bit pointers.
  static_assert(sizeof(VARIANT) == 24);
  Var s, copy;
  s.vt = VT_BSTR;
  s.bstrVal = Bstr(u"text");
  ASSERT_EQ(VariantCopy(&copy, &s), S_OK);
  // The copy has its own string. With a shared pointer, the two destructors would free the same
  // text twice.
  EXPECT_NE(copy.bstrVal, s.bstrVal);
  EXPECT_EQ(Text(copy.bstrVal), u"text");

  Var arr;
  arr.vt = VT_ARRAY | VT_UI1;
  arr.parray = SafeArrayCreateVector(VT_UI1, 0, 3);
  ASSERT_EQ(VariantCopy(&copy, &arr), S_OK);  // clears the BSTR first
  EXPECT_NE(copy.parray, arr.parray);
  EXPECT_EQ(copy.parray->rgsabound[0].cElements, 3u);

  void* data = nullptr;
  // Accessing the data locks the array. A locked array can't be cleared and the variant keeps its
  // type; the unlock below lets the destructor free it.
  ASSERT_EQ(SafeArrayAccessData(arr.parray, &data), S_OK);
  EXPECT_EQ(VariantClear(&arr), DISP_E_ARRAYISLOCKED);
  EXPECT_EQ(arr.vt, VT_ARRAY | VT_UI1);
  ASSERT_EQ(SafeArrayUnaccessData(arr.parray), S_OK);

  Var bad;
  bad.vt = 0x0FFF;
  EXPECT_EQ(VariantClear(&bad), DISP_E_BADVARTYPE);
  EXPECT_EQ(VariantCopy(&copy, &bad), DISP_E_BADVARTYPE);
  // Makes the variant valid again before its destructor clears it.
  bad.vt = VT_EMPTY;

  LONG target = 7;
  Var ref;
  // A VT_BYREF variant doesn't own what it points to, so clearing it leaves the local variable
  // alone.
  ref.vt = VT_BYREF | VT_I4;
  ref.plVal = &target;
  ASSERT_EQ(VariantCopy(&copy, &ref), S_OK);  // a reference copies the pointer
  EXPECT_EQ(copy.plVal, &target);
}

// One row of the table: make builds a new source, vt and flags go to VariantChangeType, and hr is
// the expected result. A null text on a successful row skips the comparison as text.
struct Conversion {
  const char* name;
  // A plain function pointer, so the lambdas in the table can't capture anything.
  VARIANT (*make)();
  VARTYPE vt;
  USHORT flags;
  HRESULT hr;
  const char16_t* text;  // the result converted to VT_BSTR, for successes
};

VARIANT I4(LONG v) {
  VARIANT x;
  VariantInit(&x);
  x.vt = VT_I4;
  x.lVal = v;
  return x;
}
// Returns a bare VARIANT, not a Var, so no destructor frees the string on the way out and the
// caller becomes its owner.
VARIANT Str(const char16_t* s) {
  VARIANT x;
  VariantInit(&x);
  x.vt = VT_BSTR;
  x.bstrVal = SysAllocString(s);
  return x;
}

TEST(Variant, ChangeTypeTable) {
  // Static, so that a lambda without captures can take its address.
  static LONG referenced = -12;
  const Conversion cases[] = {
      {"I4 to BSTR", [] { return I4(-42); }, VT_BSTR, 0, S_OK, u"-42"},
      {"BSTR to I4", [] { return Str(u" 17 "); }, VT_I4, 0, S_OK, u"17"},
      {"BSTR 3 to I2", [] { return Str(u"3"); }, VT_I2, 0, S_OK, u"3"},
      {"BSTR not a number", [] { return Str(u"x3"); }, VT_I4, 0, DISP_E_TYPEMISMATCH, nullptr},
      {"BSTR empty", [] { return Str(u""); }, VT_I4, 0, DISP_E_TYPEMISMATCH, nullptr},
      {"BSTR with NUL",
       [] {
         VARIANT v;
         VariantInit(&v);
         v.vt = VT_BSTR;
         // The escape \000 uses up its three octal digits, so the text is '1', NUL, '2'. Parsing
         // that stopped at the NUL would return 1 instead of the expected mismatch.
         v.bstrVal = SysAllocStringLen(u"1\0002", 3);
         return v;
       },
       VT_I4, 0, DISP_E_TYPEMISMATCH, nullptr},
      {"BSTR overflow", [] { return Str(u"4294967296"); }, VT_I4, 0, DISP_E_OVERFLOW, nullptr},
      {"BSTR true", [] { return Str(u"True"); }, VT_BOOL, 0, S_OK, u"-1"},
      {"BSTR FALSE", [] { return Str(u"FALSE"); }, VT_BOOL, VARIANT_ALPHABOOL, S_OK, u"False"},
      {"BSTR real", [] { return Str(u"1.5e3"); }, VT_R8, 0, S_OK, u"1500"},
      {"BOOL alpha",
       [] {
         VARIANT v;
         VariantInit(&v);
         v.vt = VT_BOOL;
         v.boolVal = VARIANT_TRUE;
         return v;
       },
       VT_BSTR, VARIANT_ALPHABOOL, S_OK, u"True"},
      {"I4 to BOOL", [] { return I4(5); }, VT_BOOL, 0, S_OK, u"-1"},
      {"I4 to UI1 overflow", [] { return I4(256); }, VT_UI1, 0, DISP_E_OVERFLOW, nullptr},
      {"I4 to UI4 negative", [] { return I4(-1); }, VT_UI4, 0, DISP_E_OVERFLOW, nullptr},
      {"R8 to R4 overflow",
       [] {
         VARIANT v;
         VariantInit(&v);
         v.vt = VT_R8;
         v.dblVal = 1e300;
         return v;
       },
       VT_R4, 0, DISP_E_OVERFLOW, nullptr},
      {"EMPTY to BSTR",
       [] {
         VARIANT v;
         VariantInit(&v);
         return v;
       },
       VT_BSTR, 0, S_OK, u""},
      {"EMPTY to I4",
       [] {
         VARIANT v;
         VariantInit(&v);
         return v;
       },
       VT_I4, 0, S_OK, u"0"},
      {"NULL to I4",
       [] {
         VARIANT v;
         VariantInit(&v);
         // VT_NULL has no integer value, unlike VT_EMPTY in the row above, which converts to 0.
         v.vt = VT_NULL;
         return v;
       },
       VT_I4, 0, DISP_E_TYPEMISMATCH, nullptr},
      {"I4 to ERROR", [] { return I4(0x80020004); }, VT_ERROR, 0, S_OK, nullptr},
      {"ERROR to BSTR",
       [] {
         VARIANT v;
         VariantInit(&v);
         // An error code has no text form, although the same value 5 converts to VT_I4 in the next
         // row.
         v.vt = VT_ERROR;
         v.scode = 5;
         return v;
       },
       VT_BSTR, 0, DISP_E_TYPEMISMATCH, nullptr},
      {"ERROR to I4",
       [] {
         VARIANT v;
         VariantInit(&v);
         v.vt = VT_ERROR;
         v.scode = 5;
         return v;
       },
       VT_I4, 0, S_OK, u"5"},
      {"BYREF I4",
       [] {
         VARIANT v;
         VariantInit(&v);
         v.vt = VT_BYREF | VT_I4;
         v.plVal = &referenced;
         return v;
       },
       VT_BSTR, 0, S_OK, u"-12"},
      {"BYREF null",
       [] {
         VARIANT v;
         VariantInit(&v);
         v.vt = VT_BYREF | VT_I4;
         return v;
       },
       VT_BSTR, 0, E_INVALIDARG, nullptr},
      {"to CY", [] { return I4(1); }, VT_CY, 0, DISP_E_BADVARTYPE, nullptr},
      {"array to I4",
       [] {
         VARIANT v;
         VariantInit(&v);
         v.vt = VT_ARRAY | VT_UI1;
         // The array passes to src in the loop below, and its destructor frees it.
         v.parray = SafeArrayCreateVector(VT_UI1, 0, 2);
         return v;
       },
       VT_I4, 0, DISP_E_TYPEMISMATCH, nullptr},
      {"I4 to DISPATCH", [] { return I4(1); }, VT_DISPATCH, 0, DISP_E_TYPEMISMATCH, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Var src, dst;
    // Copies the fields into the base part, which hands any string or array to src. src is still
    // empty, so nothing is lost by overwriting it.
    static_cast<VARIANT&>(src) = c.make();
    // A known value in the destination lets the failing rows show that it was not touched.
    dst.vt = VT_I2;
    dst.iVal = 99;
    EXPECT_EQ(VariantChangeType(&dst, &src, c.flags, c.vt), c.hr);
    if (c.hr != S_OK) {
      EXPECT_EQ(dst.vt, VT_I2);  // a failure leaves the destination as it was
      EXPECT_EQ(dst.iVal, 99);
      continue;
    }
    EXPECT_EQ(dst.vt, c.vt);
    // The conversion to VT_ERROR succeeds but can't be turned into text, so its row ends here.
    if (!c.text) continue;
    Var text;
    // The same flags are used again because they shape the text: "FALSE" with VARIANT_ALPHABOOL
    // becomes VARIANT_FALSE and then "False", while "True" without it ends as "-1".
    ASSERT_EQ(VariantChangeType(&text, &dst, c.flags, VT_BSTR), S_OK);
    EXPECT_EQ(Text(text.bstrVal), std::u16string(c.text));
  }
}

TEST(Variant, ChangeTypeInPlaceAndThroughReferences) {
  Var v;
  v.vt = VT_BSTR;
  v.bstrVal = Bstr(u"123");
  // Source and destination are the same variant, so the number has to be read from the text before
  // the text is freed.
  ASSERT_EQ(VariantChangeType(&v, &v, 0, VT_I4), S_OK);  // the text is freed (ASan)
  EXPECT_EQ(v.vt, VT_I4);
  EXPECT_EQ(v.lVal, 123);

  Var inner;
  inner.vt = VT_BSTR;
  inner.bstrVal = Bstr(u"2.5");
  Var ref;
  // The reference leads to a whole variant, so the conversion has to follow the pointer and then
  // use the type found there.
  ref.vt = VT_BYREF | VT_VARIANT;
  ref.pvarVal = &inner;
  Var out;
  ASSERT_EQ(VariantChangeType(&out, &ref, 0, VT_I4), S_OK);
  EXPECT_EQ(out.lVal, 2);        // half to even
  EXPECT_EQ(inner.vt, VT_BSTR);  // the referenced value is untouched
  // ref only borrows inner, whose own destructor frees the string.
  ref.vt = VT_EMPTY;
}

// Reals and decimal texts to integers: rounding half to even and the range of each type,
// against Python's round() and the types' limits.
TEST(Variant, RealsRoundHalfToEvenWithinRange) {
  // Many of these sit at a limit. 255.5 rounds to 256 and overflows VT_UI1, while 254.5 rounds to
  // 254 and fits. 2147483647.5 rounds to 2147483648, too large for VT_I4 but not for VT_UI4, and
  // -2147483648.5 rounds to the lowest VT_I4.
  const char16_t* texts[] = {u"2.5",          u"3.5",          u"-2.5",          u"-0.5",
                             u"0.49999",      u"255.5",        u"254.5",         u"-128.5",
                             u"32767.4",      u"2147483647.5", u"-2147483648.5", u"1e10",
                             u"4294967295.4", u"1.5E1",        u"-1e-300"};
  const VARTYPE types[] = {VT_I1, VT_UI1, VT_I2, VT_UI2, VT_I4, VT_UI4, VT_I8};
  // Must stay in the order of types: the inputs are built from these names, but the checks go
  // through types.
  const char* names[] = {"i1", "u1", "i2", "u2", "i4", "u4", "i8"};
  // One input for each text and type, such as "u1 255.5", 15 * 7 = 105 in all. The types vary
  // fastest, and the checking loop counts k in the same order. The texts are ASCII, so narrowing
  // each character loses nothing.
  std::vector<std::string> inputs;
  for (const char16_t* t : texts)
    for (const char* n : names)
      inputs.push_back(std::string(n) + " " +
                       std::string(t, t + std::char_traits<char16_t>::length(t)));
  std::vector<std::optional<std::string>> answers;
  // The script splits each input at the space and answers with the rounded number in decimal, or
  // with "overflow" when it is outside the type's limits.
  if (!suitetest::PythonTable(R"(
limits = {'i1': (-128, 127), 'u1': (0, 255), 'i2': (-32768, 32767), 'u2': (0, 65535),
          'i4': (-2**31, 2**31 - 1), 'u4': (0, 2**32 - 1), 'i8': (-2**63, 2**63 - 1)}
def answer(data):
  kind, text = data.decode().split(' ')
  v = round(float(text))
  lo, hi = limits[kind]
  return (str(v) if lo <= v <= hi else 'overflow').encode()
)",
                              inputs, &answers))
    GTEST_SKIP() << "python3 not available";
  size_t k = 0;
  for (const char16_t* t : texts)
    for (VARTYPE vt : types) {
      SCOPED_TRACE(inputs[k]);
      ASSERT_TRUE(answers[k].has_value());
      Var src, dst, text;
      src.vt = VT_BSTR;
      src.bstrVal = Bstr(t);
      HRESULT hr = VariantChangeType(&dst, &src, 0, vt);
      if (*answers[k] == "overflow") {
        EXPECT_EQ(hr, DISP_E_OVERFLOW);
      } else {
        ASSERT_EQ(hr, S_OK);
        // Comparing as text lets one check serve all seven integer types, whichever field holds
        // the value.
        ASSERT_EQ(VariantChangeType(&text, &dst, 0, VT_BSTR), S_OK);
        EXPECT_EQ(Text(text.bstrVal), std::u16string(answers[k]->begin(), answers[k]->end()));
      }
      ++k;
    }
}

// An object whose value property is 42.
struct ValueObject final : IDispatch {
  // Starts at 1 for the test's own reference. Release only counts and does not delete, because the
  // object is on the stack and the test reads refs afterwards.
  ULONG refs = 1;
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    // The comma expression clears *ppv and then returns the error. For the two accepted
    // interfaces, one pointer is enough, since IDispatch derives from IUnknown.
    if (riid != IID_IUnknown && riid != IID_IDispatch) return *ppv = nullptr, E_NOINTERFACE;
    *ppv = this;
    ++refs;
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
  ULONG STDMETHODCALLTYPE Release() override { return --refs; }
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS*,
                                   VARIANT* result, EXCEPINFO*, UINT*) override {
    // Only reading the default property is answered; it is the call by which a conversion obtains
    // an object's value.
    if (id != DISPID_VALUE || !(flags & DISPATCH_PROPERTYGET)) return DISP_E_MEMBERNOTFOUND;
    result->vt = VT_I4;
    result->lVal = 42;
    return S_OK;
  }
};

TEST(Variant, ObjectsConvertThroughTheirValueAndInterfaces) {
  ValueObject object;
  Var v, out;
  v.vt = VT_DISPATCH;
  v.pdispVal = &object;
  object.AddRef();  // the variant's reference
  // The value is fetched through Invoke as a VT_I4 of 42 and then converted to text.
  ASSERT_EQ(VariantChangeType(&out, &v, 0, VT_BSTR), S_OK);
  EXPECT_EQ(Text(out.bstrVal), u"42");
  // The flag forbids asking the object for its value, which leaves no way to a number.
  EXPECT_EQ(VariantChangeType(&out, &v, VARIANT_NOVALUEPROP, VT_I4), DISP_E_TYPEMISMATCH);
  // An interface target is reached through QueryInterface, which adds a reference. The count of 3
  // below is the test's, v's and out's.
  ASSERT_EQ(VariantChangeType(&out, &v, 0, VT_UNKNOWN), S_OK);
  EXPECT_EQ(out.punkVal, static_cast<IUnknown*>(&object));
  EXPECT_EQ(object.refs, 3u);
  // Clearing by hand lets the count be checked while the object still exists. Both variants are
  // then empty, so their destructors release nothing more.
  VariantClear(&out);
  VariantClear(&v);
  EXPECT_EQ(object.refs, 1u);
}

TEST(SafeArray, BoundsLocksTypesAndCopies) {
  // Each bound is a count and then a lower limit: {2, -1} covers -1 to 0 and {3, 5} covers 5 to 7,
  // six elements in all.
  SAFEARRAYBOUND bounds[2] = {{2, -1}, {3, 5}};
  SAFEARRAY* psa = SafeArrayCreate(VT_BSTR, 2, bounds);
  ASSERT_NE(psa, nullptr);
  EXPECT_EQ(SafeArrayGetDim(psa), 2u);
  EXPECT_EQ(SafeArrayGetElemsize(psa), sizeof(BSTR));
  LONG lo = 0, hi = 0;
  ASSERT_EQ(SafeArrayGetLBound(psa, 1, &lo), S_OK);
  ASSERT_EQ(SafeArrayGetUBound(psa, 1, &hi), S_OK);
  EXPECT_EQ(lo, -1);
  EXPECT_EQ(hi, 0);
  ASSERT_EQ(SafeArrayGetLBound(psa, 2, &lo), S_OK);
  ASSERT_EQ(SafeArrayGetUBound(psa, 2, &hi), S_OK);
  EXPECT_EQ(lo, 5);
  EXPECT_EQ(hi, 7);
  // Dimensions are numbered from 1, so both 3 and 0 are out of range for this array.
  EXPECT_EQ(SafeArrayGetLBound(psa, 3, &lo), DISP_E_BADINDEX);
  EXPECT_EQ(SafeArrayGetLBound(psa, 0, &lo), DISP_E_BADINDEX);
  VARTYPE vt = 0;
  ASSERT_EQ(SafeArrayGetVartype(psa, &vt), S_OK);
  EXPECT_EQ(vt, VT_BSTR);

  void* data = nullptr;
  ASSERT_EQ(SafeArrayAccessData(psa, &data), S_OK);
  // Locks are counted, so two accesses need two matching releases before the array can be
  // destroyed.
  ASSERT_EQ(SafeArrayAccessData(psa, &data), S_OK);
  EXPECT_EQ(psa->cLocks, 2u);
  // The string is stored without a copy and so belongs to the array from here on. Index 4 is
  // within the 2 * 3 elements.
  static_cast<BSTR*>(data)[4] = Bstr(u"four");
  // The refused call must leave the array whole, since it is still used below.
  EXPECT_EQ(SafeArrayDestroy(psa), DISP_E_ARRAYISLOCKED);
  ASSERT_EQ(SafeArrayUnaccessData(psa), S_OK);
  ASSERT_EQ(SafeArrayUnaccessData(psa), S_OK);
  // One release too many is reported instead of taking the count below zero.
  EXPECT_EQ(SafeArrayUnaccessData(psa), E_UNEXPECTED);

  SAFEARRAY* copy = nullptr;
  ASSERT_EQ(SafeArrayCopy(psa, &copy), S_OK);
  // Both pointers are read while the two arrays exist; they must differ because each array frees
  // its own strings.
  BSTR original = static_cast<BSTR*>(psa->pvData)[4];
  BSTR copied = static_cast<BSTR*>(copy->pvData)[4];
  EXPECT_NE(copied, original);
  EXPECT_EQ(Text(copied), u"four");
  ASSERT_EQ(SafeArrayGetVartype(copy, &vt), S_OK);
  EXPECT_EQ(vt, VT_BSTR);
  EXPECT_EQ(SafeArrayDestroy(psa), S_OK);  // frees the strings too (ASan: no leak)
  EXPECT_EQ(SafeArrayDestroy(copy), S_OK);

  SAFEARRAY* bytes = SafeArrayCreateVector(VT_UI1, 0, 0);  // empty vectors exist
  ASSERT_NE(bytes, nullptr);
  // The upper bound is the lower bound plus the count minus 1, so an empty vector from 0 ends at
  // -1.
  EXPECT_EQ(SafeArrayGetUBound(bytes, 1, &hi), S_OK);
  EXPECT_EQ(hi, -1);
  EXPECT_EQ(SafeArrayDestroy(bytes), S_OK);
  // An element type that isn't supported and a count of zero dimensions both give null.
  EXPECT_EQ(SafeArrayCreate(VT_CY, 1, bounds), nullptr);
  EXPECT_EQ(SafeArrayCreate(VT_UI1, 0, bounds), nullptr);
  EXPECT_EQ(SafeArrayDestroy(nullptr), S_OK);

  // A descriptor on the stack owns neither itself nor its data.
  BYTE raw[4] = {1, 2, 3, 4};
  // One dimension, one byte per element, no locks, and a bound of 4 elements from 0. The flags say
  // nothing of an element type, so asking for it fails below.
  SAFEARRAY fixed = {1, FADF_STATIC, 1, 0, raw, {{4, 0}}};
  EXPECT_EQ(SafeArrayGetVartype(&fixed, &vt), E_INVALIDARG);
  // The copy needs only the element size and the bounds, 4 * 1 bytes. It has its own memory and
  // must be destroyed separately.
  ASSERT_EQ(SafeArrayCopy(&fixed, &copy), S_OK);
  EXPECT_EQ(std::memcmp(copy->pvData, raw, 4), 0);
  EXPECT_EQ(SafeArrayDestroy(copy), S_OK);
  EXPECT_EQ(SafeArrayDestroy(&fixed), S_OK);
}

}  // namespace

}  // namespace oleauto_test
