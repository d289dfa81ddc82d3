// links: platform
// Converts arbitrary bytes as Shift-JIS and as UTF-8 into exactly the room the size query
// asks for and back again, and walks them with the DBCS character functions: conversions
// are stable on their own output, and CharNextA/CharPrevA agree on every character start.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "windows.h"

namespace {

void Check(bool ok) {
  if (!ok) abort();
}

std::u16string Decode(UINT cp, DWORD flags, const std::string& in) {
  if (in.empty()) return {};
  int n = MultiByteToWideChar(cp, flags, in.data(), static_cast<int>(in.size()), nullptr, 0);
  if (n == 0) {
    Check(flags & MB_ERR_INVALID_CHARS);
    return {};
  }
  std::u16string out(static_cast<size_t>(n), 0);
  Check(MultiByteToWideChar(cp, flags, in.data(), static_cast<int>(in.size()), out.data(), n) == n);
  if (n > 1)  // one short of the room needed fails cleanly
    Check(MultiByteToWideChar(cp, flags, in.data(), static_cast<int>(in.size()), out.data(),
                              n - 1) == 0 &&
          GetLastError() == ERROR_INSUFFICIENT_BUFFER);
  return out;
}

std::string Encode(UINT cp, const std::u16string& in) {
  if (in.empty()) return {};
  int n = WideCharToMultiByte(cp, 0, in.data(), static_cast<int>(in.size()), nullptr, 0, nullptr,
                              nullptr);
  Check(n > 0);
  std::string out(static_cast<size_t>(n), 0);
  Check(WideCharToMultiByte(cp, 0, in.data(), static_cast<int>(in.size()), out.data(), n, nullptr,
                            nullptr) == n);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 16) return 0;
  std::string in(reinterpret_cast<const char*>(data), size);
  for (UINT cp : {932u, static_cast<UINT>(CP_UTF8)}) {
    std::u16string lax = Decode(cp, 0, in);
    std::u16string strict = Decode(cp, MB_ERR_INVALID_CHARS, in);
    if (!strict.empty()) Check(strict == lax);
    // What a conversion writes converts back to the same text.
    std::string again = Encode(cp, lax);
    Check(Encode(cp, Decode(cp, 0, again)) == again);
  }
  // Walking: forward starts and backward starts agree on the NUL-terminated text.
  std::string text(in.c_str());
  std::vector<const char*> starts;
  for (const char* p = text.c_str(); *p; p = CharNextA(p)) starts.push_back(p);
  const char* q = text.c_str() + text.size();
  for (size_t i = starts.size(); i-- > 0;) {
    q = CharPrevA(text.c_str(), q);
    Check(q == starts[i]);
  }
  Check(lstrcmpiA(text.c_str(), text.c_str()) == 0);
  std::string upper = text;
  CharUpperBuffA(upper.data(), static_cast<DWORD>(upper.size()));
  Check(lstrcmpiA(upper.c_str(), text.c_str()) == 0);
  return 0;
}
