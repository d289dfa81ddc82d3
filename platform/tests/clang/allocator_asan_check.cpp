// The allocator as the libFuzzer flavour builds it: clang with AddressSanitizer and the
// definitions the build gives that flavour. The test flavour (GCC) compiles memory.cpp with
// this file under clang and runs the result as a test: every block must be the sanitizer's
// own (none from the small pools, which it cannot see), and a zero-filled block that takes
// the place of a freed one must not touch memory the sanitizer guards.
#include <sanitizer/allocator_interface.h>
#include <sanitizer/asan_interface.h>

#include <cstdio>
#include <initializer_list>

#include "platform/memory.h"

// memory.cpp's one outside need.
PF_EXTERN_C PF_API void SetLastError(DWORD) {}

namespace {

int failures = 0;

void Check(bool ok, const char* what, SIZE_T bytes) {
  if (ok) return;
  std::fprintf(stderr, "allocator under AddressSanitizer: %s (%zu bytes)\n", what,
               static_cast<size_t>(bytes));
  ++failures;
}

}  // namespace

int main() {
  const SIZE_T sizes[] = {1, 12, 16, 100, 1000, 1024, 4000};
  for (SIZE_T bytes : sizes) {
    for (UINT flags : {UINT(GMEM_FIXED), UINT(GPTR), UINT(GHND)}) {
      // Twice in a row: the second block may take the first one's place.
      for (int round = 0; round < 2; ++round) {
        HGLOBAL h = GlobalAlloc(flags, bytes);
        auto* p = static_cast<unsigned char*>(GlobalLock(h));
        Check(p != nullptr, "no block", bytes);
        if (!p) continue;
        Check(__sanitizer_get_ownership(p) != 0, "a block the sanitizer does not own", bytes);
        Check(__asan_address_is_poisoned(p + bytes) != 0, "the end of a block is open", bytes);
        if (flags & GMEM_ZEROINIT)
          for (SIZE_T i = 0; i < bytes; ++i)
            if (p[i]) {
              Check(false, "a zero-filled block that is not zero", bytes);
              break;
            }
        for (SIZE_T i = 0; i < bytes; ++i) p[i] = 0xA5;
        GlobalUnlock(h);
        GlobalFree(h);
        Check(__asan_address_is_poisoned(p) != 0, "a freed block stays open", bytes);
      }
    }
  }
  if (failures == 0) std::puts("allocator under AddressSanitizer: every block the sanitizer's");
  return failures == 0 ? 0 : 1;
}
