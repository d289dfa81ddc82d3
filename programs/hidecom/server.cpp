// The server's entry points, class objects, module count and member conventions.
#include "server.h"

#include <string.h>

#include <new>

#include "platform/classobject.h"

#include "contents.h"
#include "stegano.h"

namespace hidecom {

namespace {

// Answers COM's requests for class objects, counts what is alive so that the server reports itself
// unloadable at zero, and converts between automation types and plain C++ data. Objects built on
// Dual raise the count in their constructor and lower it in their destructor, and
// pf::GetClassObject is handed the same counter. Text passes through the ANSI code page in both
// directions, and new byte arrays are made as one-dimensional SAFEARRAYs.
std::atomic<LONG> g_objects{0};

}  // namespace

void ObjectCreated() { ++g_objects; }
void ObjectDestroyed() { --g_objects; }

Text ToAnsi(BSTR text, std::string* out) {
  out->clear();
  const UINT length = SysStringLen(text);
  if (length == 0) return Text::kNone;
  for (UINT i = 0; i < length; ++i)
    if (text[i] == 0) return Text::kBad;
  // A double-byte code page needs at most two bytes for a UTF-16 unit, so one call is enough. The
  // length is passed explicitly, so n counts no terminator.
  out->resize(2 * static_cast<size_t>(length) + 2);
  BOOL lossy = FALSE;
  const int n = WideCharToMultiByte(CP_ACP, 0, text, static_cast<int>(length), out->data(),
                                    static_cast<int>(out->size()), nullptr, &lossy);
  if (n <= 0 || lossy) {
    out->clear();
    return Text::kBad;
  }
  out->resize(static_cast<size_t>(n));
  return Text::kText;
}

BSTR FromAnsi(const char* text) {
  if (text == nullptr || *text == '\0') return SysAllocStringLen(nullptr, 0);
  const int n = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
  if (n <= 0) return SysAllocStringLen(nullptr, 0);
  // n counts the terminating zero, and SysAllocStringLen adds room for one itself: "AB" gives n =
  // 3 and a BSTR of length 2, into which all 3 characters fit.
  BSTR out = SysAllocStringLen(nullptr, static_cast<UINT>(n - 1));
  if (out != nullptr) MultiByteToWideChar(CP_ACP, 0, text, -1, out, n);
  return out;
}

bool ByteArray(const VARIANT& v, const BYTE** data, ULONG* count) {
  if ((v.vt & VT_ARRAY) == 0 || (v.vt & VT_UI1) == 0) return false;
  SAFEARRAY* array =
      (v.vt & VT_BYREF) != 0 ? (v.pparray != nullptr ? *v.pparray : nullptr) : v.parray;
  if (array == nullptr || array->cDims == 0) return false;
  // rgsabound holds the dimensions in reverse order: the first dimension is the last entry.
  *count = array->rgsabound[array->cDims - 1].cElements;
  *data = static_cast<const BYTE*>(array->pvData);
  // An empty array is accepted, so data may be null when count is 0.
  return *count == 0 || *data != nullptr;
}

bool Missing(const VARIANT& v) {
  return v.vt == VT_EMPTY || v.vt == VT_NULL ||
         (v.vt == VT_ERROR && v.scode == DISP_E_PARAMNOTFOUND);
}

SAFEARRAY* NewByteArray(const void* data, size_t count) {
  if (count > 0xFFFFFFFFu) return nullptr;
  SAFEARRAY* array = SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(count));
  // Null data is allowed: get_BitmapInfo and ReadEMBFile create the array at its full size first
  // and fill it in place.
  if (array != nullptr && count > 0 && data != nullptr) memcpy(array->pvData, data, count);
  return array;
}

bool ByteVariant(const void* data, size_t count, VARIANT* out) {
  SAFEARRAY* array = NewByteArray(data, count);
  if (array == nullptr) return false;
  out->vt = VT_ARRAY | VT_UI1;
  out->parray = array;
  return true;
}

}  // namespace hidecom

using namespace hidecom;

PF_EXTERN_C PF_API HRESULT DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv) try {
  if (ppv == nullptr) return E_POINTER;
  *ppv = nullptr;
  if (rclsid == CLSID_Stegano)
    return pf::GetClassObject(&CreateObject<Stegano>, g_objects, riid, ppv);
  if (rclsid == CLSID_SteganoContents)
    return pf::GetClassObject(&CreateObject<Contents>, g_objects, riid, ppv);
  return CLASS_E_CLASSNOTAVAILABLE;
}
PF_BOUNDARY(E_UNEXPECTED)

PF_EXTERN_C PF_API HRESULT DllCanUnloadNow(void) { return g_objects == 0 ? S_OK : S_FALSE; }
