// links: platform
// Dropped-file blocks from other code: any bytes as a global memory block read without harm
// through DragQueryFileA/W and DragQueryPoint, and every name copied stays within its buffer,
// ends with a zero and is cut at a character boundary.
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

void Check(bool ok, const char* what) {
  if (!ok) {
    fprintf(stderr, "drop_files_fuzz: %s\n", what);
    abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1 << 16)) return 0;
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, size);
  if (block == nullptr) return 0;
  if (size) memcpy(GlobalLock(block), data, size);
  GlobalUnlock(block);
  HDROP drop = reinterpret_cast<HDROP>(block);
  UINT count = DragQueryFileA(drop, 0xFFFFFFFFu, nullptr, 0);
  Check(count <= size, "more files than bytes");
  POINT pt;
  DragQueryPoint(drop, &pt);
  for (UINT i = 0; i < count && i < 64; ++i) {
    UINT len = DragQueryFileA(drop, i, nullptr, 0);
    std::string whole(len + 1, '\x7F');
    Check(DragQueryFileA(drop, i, whole.data(), len + 1) == len && whole[len] == '\0',
          "whole name");
    for (UINT cch : {1u, 2u, 3u, len / 2 + 1}) {
      std::string cut(cch + 1, '\x7F');
      UINT n = DragQueryFileA(drop, i, cut.data(), cch);
      Check(n < cch && cut[n] == '\0' && cut[cch] == '\x7F', "cut name overruns");
      Check(memcmp(cut.data(), whole.data(), n) == 0, "cut name differs");
      // A cut never ends on a lone lead byte.
      size_t at = 0;
      while (at < n) at += IsDBCSLeadByte(BYTE(cut[at])) && at + 1 < len ? 2 : 1;
      Check(at == n, "cut inside a character");
    }
    UINT wlen = DragQueryFileW(drop, i, nullptr, 0);
    std::u16string wide(wlen + 2, u'\x7F');
    Check(DragQueryFileW(drop, i, wide.data(), wlen + 1) == wlen && wide[wlen] == 0 &&
              wide[wlen + 1] == u'\x7F',
          "wide name");
  }
  Check(DragQueryFileA(drop, count, nullptr, 0) == 0, "a name past the end");
  DragFinish(drop);
  return 0;
}
