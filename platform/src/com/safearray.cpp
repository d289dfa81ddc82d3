// SAFEARRAYs: the descriptor (its element type in the 16 bytes before it) and one data block.
#include <cstdlib>
#include <cstring>

#include "com/com_internal.h"

namespace {

// Creates, copies, locks and frees SAFEARRAYs. A new array gets its descriptor from
// AllocateDescriptor, has its fields filled and then receives its data from AllocateData;
// SafeArrayCopy takes the same path. Feature flags, not the stored element type, decide how
// elements are released or duplicated. Blocks come zeroed, so an array that is only partly filled
// can still be destroyed. Locks taken by SafeArrayAccessData make SafeArrayDestroy refuse the
// array until they are given back.
constexpr size_t kPrefix = 16;  // keeps the descriptor 16-byte aligned; the VARTYPE at its end

// Points at the two bytes just before the descriptor, so it may be used only on a descriptor that
// has the prefix.
VARTYPE* TypeSlot(SAFEARRAY* psa) {
  return reinterpret_cast<VARTYPE*>(reinterpret_cast<BYTE*>(psa) - sizeof(VARTYPE));
}

// SAFEARRAY already contains one bound, so 3 dimensions add two more. cDims must be at least 1, as
// 0 would wrap around.
size_t DescriptorSize(UINT cDims) {
  return sizeof(SAFEARRAY) + (cDims - 1) * sizeof(SAFEARRAYBOUND);
}

// Element count of all dimensions; false when it overflows.
bool ElementCount(const SAFEARRAY* psa, size_t* count) {
  // Bounds of 3 and 4 elements give 12. On overflow *count is left untouched.
  size_t n = 1;
  for (UINT d = 0; d < psa->cDims; ++d)
    if (__builtin_mul_overflow(n, static_cast<size_t>(psa->rgsabound[d].cElements), &n))
      return false;
  *count = n;
  return true;
}

// The flag tells ClearElements and SafeArrayCopy what an element owns; 0 means plain bytes.
USHORT OwnedFeature(VARTYPE vt) {
  switch (vt) {
    case VT_BSTR:
      return FADF_BSTR;
    case VT_UNKNOWN:
      return FADF_UNKNOWN;
    case VT_DISPATCH:
      return FADF_DISPATCH;
    case VT_VARIANT:
      return FADF_VARIANT;
    default:
      return 0;
  }
}

// Releases what the elements own; they are left zeroed.
void ClearElements(SAFEARRAY* psa, size_t count) {
  if (!psa->pvData) return;
  if (psa->fFeatures & FADF_BSTR) {
    auto* p = static_cast<BSTR*>(psa->pvData);
    for (size_t i = 0; i < count; ++i) SysFreeString(p[i]), p[i] = nullptr;
  } else if (psa->fFeatures & (FADF_UNKNOWN | FADF_DISPATCH)) {
    // IDispatch derives from IUnknown, so one loop serves both kinds.
    auto* p = static_cast<IUnknown**>(psa->pvData);
    for (size_t i = 0; i < count; ++i)
      if (p[i]) p[i]->Release(), p[i] = nullptr;
  } else if (psa->fFeatures & FADF_VARIANT) {
    auto* p = static_cast<VARIANT*>(psa->pvData);
    for (size_t i = 0; i < count; ++i) VariantClear(&p[i]);
  }
}

SAFEARRAY* AllocateDescriptor(UINT cDims) {
  auto* block = static_cast<BYTE*>(std::calloc(1, kPrefix + DescriptorSize(cDims)));
  // The pointer lies 16 bytes into the block, so only FreeDescriptor, which steps back by the same
  // amount, may free it.
  return block ? reinterpret_cast<SAFEARRAY*>(block + kPrefix) : nullptr;
}

void FreeDescriptor(SAFEARRAY* psa) { std::free(reinterpret_cast<BYTE*>(psa) - kPrefix); }

// Gives a descriptor (already filled) its zeroed data block; frees it on failure.
SAFEARRAY* AllocateData(SAFEARRAY* psa) {
  size_t count = 0, bytes = 0;
  // An empty array still gets one byte, so that a null pvData here means failure only. After a
  // failure psa is gone and the caller must not use it.
  if (!ElementCount(psa, &count) || __builtin_mul_overflow(count, psa->cbElements, &bytes) ||
      !(psa->pvData = std::calloc(bytes ? bytes : 1, 1))) {
    FreeDescriptor(psa);
    return nullptr;
  }
  return psa;
}

}  // namespace

namespace pf::com {

// Bytes taken by one value of the type. 0 marks a type without a size here, which SafeArrayCreate
// and the argument placing in Invoke both refuse.
UINT ElementSize(VARTYPE vt) {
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
    case VT_R4:
    case VT_ERROR:
      return 4;
    case VT_I8:
    case VT_UI8:
    case VT_R8:
      return 8;
    case VT_BSTR:
    case VT_UNKNOWN:
    case VT_DISPATCH:
      return sizeof(void*);
    case VT_VARIANT:
      return sizeof(VARIANT);
    default:
      return 0;
  }
}

}  // namespace pf::com

PF_EXTERN_C PF_API SAFEARRAY* SafeArrayCreate(VARTYPE vt, UINT cDims, SAFEARRAYBOUND* rgsabound) {
  UINT size = pf::com::ElementSize(vt);
  // The upper limit comes from the descriptor, which keeps cDims in a USHORT.
  if (!size || cDims == 0 || cDims > 0xFFFF || !rgsabound) return nullptr;
  SAFEARRAY* psa = AllocateDescriptor(cDims);
  if (!psa) return nullptr;
  psa->cDims = static_cast<USHORT>(cDims);
  psa->fFeatures = FADF_HAVEVARTYPE | OwnedFeature(vt);
  psa->cbElements = size;
  // Bounds are stored in reverse: of two, the caller's entry 0 lands in entry 1.
  // SafeArrayGetLBound and SafeArrayGetUBound undo this.
  for (UINT d = 0; d < cDims; ++d) psa->rgsabound[cDims - 1 - d] = rgsabound[d];
  *TypeSlot(psa) = vt;
  return AllocateData(psa);
}

PF_EXTERN_C PF_API SAFEARRAY* SafeArrayCreateVector(VARTYPE vt, LONG lLbound, ULONG cElements) {
  SAFEARRAYBOUND bound = {cElements, lLbound};
  return SafeArrayCreate(vt, 1, &bound);
}

PF_EXTERN_C PF_API HRESULT SafeArrayDestroy(SAFEARRAY* psa) {
  if (!psa) return S_OK;
  if (psa->cLocks > 0) return DISP_E_ARRAYISLOCKED;
  size_t count = 0;
  // Elements are released first, while pvData is still valid, and also for arrays whose memory is
  // not freed below.
  if (ElementCount(psa, &count)) ClearElements(psa, count);
  // Arrays on the stack or inside a structure own neither their descriptor nor their data.
  if (psa->fFeatures & (FADF_AUTO | FADF_STATIC | FADF_EMBEDDED)) return S_OK;
  std::free(psa->pvData);
  FreeDescriptor(psa);
  return S_OK;
}

PF_EXTERN_C PF_API HRESULT SafeArrayAccessData(SAFEARRAY* psa, void** ppvData) {
  if (!psa || !ppvData) return E_INVALIDARG;
  // One more lock would wrap the count to 0 and make a locked array look free to destroy.
  if (psa->cLocks == 0xFFFFFFFFu) return E_UNEXPECTED;
  ++psa->cLocks;
  *ppvData = psa->pvData;
  return S_OK;
}

PF_EXTERN_C PF_API HRESULT SafeArrayUnaccessData(SAFEARRAY* psa) {
  if (!psa) return E_INVALIDARG;
  // Going below 0 would wrap the count to its maximum and leave the array locked.
  if (psa->cLocks == 0) return E_UNEXPECTED;
  --psa->cLocks;
  return S_OK;
}

PF_EXTERN_C PF_API UINT SafeArrayGetDim(SAFEARRAY* psa) { return psa ? psa->cDims : 0; }

PF_EXTERN_C PF_API UINT SafeArrayGetElemsize(SAFEARRAY* psa) { return psa ? psa->cbElements : 0; }

PF_EXTERN_C PF_API HRESULT SafeArrayGetLBound(SAFEARRAY* psa, UINT nDim, LONG* plLbound) {
  if (!psa || !plLbound) return E_INVALIDARG;
  // Dimensions count from 1 in the order given to SafeArrayCreate: of two, nDim 1 reads stored
  // entry 1 and nDim 2 reads entry 0.
  if (nDim < 1 || nDim > psa->cDims) return DISP_E_BADINDEX;
  *plLbound = psa->rgsabound[psa->cDims - nDim].lLbound;
  return S_OK;
}

PF_EXTERN_C PF_API HRESULT SafeArrayGetUBound(SAFEARRAY* psa, UINT nDim, LONG* plUbound) {
  if (!psa || !plUbound) return E_INVALIDARG;
  if (nDim < 1 || nDim > psa->cDims) return DISP_E_BADINDEX;
  // A lower bound of -2 with 5 elements gives 2, and an empty dimension ends one below its lower
  // bound. The sum is made in 64 bits because LONG plus ULONG would turn a negative bound into a
  // large unsigned number.
  const SAFEARRAYBOUND& b = psa->rgsabound[psa->cDims - nDim];
  *plUbound = static_cast<LONG>(static_cast<LONGLONG>(b.lLbound) + b.cElements - 1);
  return S_OK;
}

PF_EXTERN_C PF_API HRESULT SafeArrayGetVartype(SAFEARRAY* psa, VARTYPE* pvt) {
  if (!psa || !pvt) return E_INVALIDARG;
  // The slot before the descriptor may be read only when this flag is set. Otherwise the type
  // follows from the ownership flags, and an array with none of them is reported as an error.
  if (psa->fFeatures & FADF_HAVEVARTYPE) {
    *pvt = *TypeSlot(psa);
    return S_OK;
  }
  static const struct {
    USHORT feature;
    VARTYPE vt;
  } kOwned[] = {{FADF_BSTR, VT_BSTR},
                {FADF_UNKNOWN, VT_UNKNOWN},
                {FADF_DISPATCH, VT_DISPATCH},
                {FADF_VARIANT, VT_VARIANT}};
  for (const auto& o : kOwned)
    if (psa->fFeatures & o.feature) {
      *pvt = o.vt;
      return S_OK;
    }
  return E_INVALIDARG;
}

PF_EXTERN_C PF_API HRESULT SafeArrayCopy(SAFEARRAY* psa, SAFEARRAY** ppsaOut) {
  if (!ppsaOut) return E_INVALIDARG;
  *ppsaOut = nullptr;
  // A null array copies to null with success.
  if (!psa) return S_OK;
  size_t count = 0;
  if (psa->cDims == 0 || !ElementCount(psa, &count)) return E_INVALIDARG;
  SAFEARRAY* copy = AllocateDescriptor(psa->cDims);
  if (!copy) return E_OUTOFMEMORY;
  std::memcpy(copy, psa, DescriptorSize(psa->cDims));
  // The flags for stack, static and embedded storage would make SafeArrayDestroy return before
  // freeing the copy.
  copy->fFeatures &= ~(FADF_AUTO | FADF_STATIC | FADF_EMBEDDED | FADF_FIXEDSIZE);
  // A copied lock count would keep the new array from being destroyed.
  copy->cLocks = 0;
  copy->pvData = nullptr;
  VARTYPE vt = 0;
  // The type lies before the descriptor, so the memcpy above did not bring it along.
  if (SafeArrayGetVartype(psa, &vt) == S_OK) *TypeSlot(copy) = vt;
  // AllocateData has already freed the descriptor when it fails.
  if (!AllocateData(copy)) return E_OUTOFMEMORY;
  if (!psa->pvData) return *ppsaOut = copy, S_OK;
  HRESULT hr = S_OK;
  if (psa->fFeatures & FADF_BSTR) {
    auto* from = static_cast<BSTR*>(psa->pvData);
    auto* to = static_cast<BSTR*>(copy->pvData);
    // Copying by byte length keeps zeros inside a string and odd lengths; null strings stay null.
    for (size_t i = 0; i < count && hr == S_OK; ++i)
      if (from[i] && !(to[i] = SysAllocStringByteLen(reinterpret_cast<LPCSTR>(from[i]),
                                                     SysStringByteLen(from[i]))))
        hr = E_OUTOFMEMORY;
  } else if (psa->fFeatures & (FADF_UNKNOWN | FADF_DISPATCH)) {
    auto* from = static_cast<IUnknown**>(psa->pvData);
    auto* to = static_cast<IUnknown**>(copy->pvData);
    for (size_t i = 0; i < count; ++i)
      if ((to[i] = from[i])) to[i]->AddRef();
  } else if (psa->fFeatures & FADF_VARIANT) {
    auto* from = static_cast<VARIANT*>(psa->pvData);
    auto* to = static_cast<VARIANT*>(copy->pvData);
    for (size_t i = 0; i < count && hr == S_OK; ++i) hr = VariantCopy(&to[i], &from[i]);
  } else {
    // AllocateData has already checked this product for overflow.
    std::memcpy(copy->pvData, psa->pvData, count * psa->cbElements);
  }
  if (hr != S_OK) {
    // Elements not reached are still zero, so this releases just what was duplicated.
    SafeArrayDestroy(copy);
    return hr;
  }
  *ppsaOut = copy;
  return S_OK;
}
