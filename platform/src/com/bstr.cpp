// BSTR strings: a 4-byte byte length, the text, a zero character.
#include <cstdlib>
#include <cstring>

#include "com/com_internal.h"

namespace {

constexpr size_t kPrefix = sizeof(DWORD);
constexpr UINT kMaxBytes = 0xFFFFFFFFu - 16;  // the byte length must fit its 32-bit prefix

DWORD* PrefixOf(BSTR b) { return reinterpret_cast<DWORD*>(reinterpret_cast<BYTE*>(b) - kPrefix); }

// A block for `bytes` bytes of text, zero-filled past what `src` gives.
BSTR Allocate(const void* src, UINT bytes) {
  if (bytes > kMaxBytes) return nullptr;
  auto* block = static_cast<BYTE*>(std::malloc(kPrefix + bytes + sizeof(OLECHAR) + 1));
  if (!block) return nullptr;
  DWORD length = bytes;
  std::memcpy(block, &length, kPrefix);
  if (src)
    std::memcpy(block + kPrefix, src, bytes);
  else
    std::memset(block + kPrefix, 0, bytes);
  std::memset(block + kPrefix + bytes, 0, sizeof(OLECHAR) + 1);
  return reinterpret_cast<BSTR>(block + kPrefix);
}

UINT TextLength(const OLECHAR* psz) {
  UINT n = 0;
  while (psz[n]) ++n;
  return n;
}

}  // namespace

PF_EXTERN_C PF_API BSTR SysAllocStringLen(const OLECHAR* pch, UINT ui) {
  if (ui > kMaxBytes / sizeof(OLECHAR)) return nullptr;
  return Allocate(pch, ui * sizeof(OLECHAR));
}

PF_EXTERN_C PF_API BSTR SysAllocString(const OLECHAR* psz) {
  return psz ? SysAllocStringLen(psz, TextLength(psz)) : nullptr;
}

PF_EXTERN_C PF_API BSTR SysAllocStringByteLen(LPCSTR psz, UINT len) { return Allocate(psz, len); }

PF_EXTERN_C PF_API void SysFreeString(BSTR bstrString) {
  if (bstrString) std::free(PrefixOf(bstrString));
}

PF_EXTERN_C PF_API INT SysReAllocStringLen(BSTR* pbstr, const OLECHAR* psz, UINT len) {
  if (!pbstr) return FALSE;
  BSTR fresh = SysAllocStringLen(psz, len);  // psz may point into *pbstr: copy before freeing
  if (!fresh) return FALSE;
  SysFreeString(*pbstr);
  *pbstr = fresh;
  return TRUE;
}

PF_EXTERN_C PF_API INT SysReAllocString(BSTR* pbstr, const OLECHAR* psz) {
  return SysReAllocStringLen(pbstr, psz, psz ? TextLength(psz) : 0);
}

PF_EXTERN_C PF_API UINT SysStringByteLen(BSTR bstr) { return bstr ? *PrefixOf(bstr) : 0; }

PF_EXTERN_C PF_API UINT SysStringLen(BSTR pbstr) {
  return SysStringByteLen(pbstr) / sizeof(OLECHAR);
}
