// The in-process server of the COM tests (libpftestserver.so): class ids and the dual
// interface of its calculator class. Its context-menu handler appends each command it runs to
// the file named by $PFTEST_MENU_LOG ("<offset> <file>|<file>..." in Shift-JIS).
#pragma once

#include "windows.h"

// {8F7C1E20-5B3A-4C61-9D2E-0A1B2C3D4E01} and the others of the family.
inline constexpr CLSID kClsidTestCalc = {
    0x8F7C1E20, 0x5B3A, 0x4C61, {0x9D, 0x2E, 0x0A, 0x1B, 0x2C, 0x3D, 0x4E, 0x01}};
inline constexpr IID kIidTestCalc = {
    0x8F7C1E20, 0x5B3A, 0x4C61, {0x9D, 0x2E, 0x0A, 0x1B, 0x2C, 0x3D, 0x4E, 0x02}};
inline constexpr GUID kLibidTest = {
    0x8F7C1E20, 0x5B3A, 0x4C61, {0x9D, 0x2E, 0x0A, 0x1B, 0x2C, 0x3D, 0x4E, 0x03}};
inline constexpr CLSID kClsidTestMenu = {
    0x8F7C1E20, 0x5B3A, 0x4C61, {0x9D, 0x2E, 0x0A, 0x1B, 0x2C, 0x3D, 0x4E, 0x04}};

// Dispatch ids: Add 1, Name 2, Item 3, Describe 4, Bytes 5, Twice 6.
struct IPfTestCalc : public IDispatch {
  // a + b + c; c optional (default 10).
  virtual HRESULT STDMETHODCALLTYPE Add(LONG a, LONG b, LONG c, LONG* sum) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Name(BSTR* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_Name(BSTR value) = 0;
  // Item(i): the VARIANT last put at i (VT_EMPTY when none); S_FALSE for i outside 0..3.
  virtual HRESULT STDMETHODCALLTYPE get_Item(LONG index, VARIANT* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_Item(LONG index, VARIANT value) = 0;
  // "<flag>|<text>|<vt of extra>"; text optional (default "dflt"), extra optional.
  virtual HRESULT STDMETHODCALLTYPE Describe(VARIANT_BOOL flag, BSTR text, VARIANT extra,
                                             BSTR* out) = 0;
  // count bytes 0, 1, 2, ... as a SAFEARRAY of VT_UI1.
  virtual HRESULT STDMETHODCALLTYPE Bytes(LONG count, SAFEARRAY** out) = 0;
  // *value *= 2 through a by-reference argument.
  virtual HRESULT STDMETHODCALLTYPE Twice(LONG* value) = 0;
};
