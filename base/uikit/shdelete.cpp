// Deleting files through the shell's delete operation (SHFileOperationA, FO_DELETE): the
// names are put into the double-zero list the operation takes.
#include "uikit.h"

#include <cstring>

PF_EXTERN_C PF_API int kqSHDeleteFile(HWND window, int count, LPCVOID names, WORD flags) {
  if (names == nullptr || count < -1) return 0;
  char* list = nullptr;
  if (count > 0) {
    auto* array = static_cast<LPCSTR const*>(names);
    long long total = 0;
    for (int i = 0; i < count; ++i)
      total += array[i] ? static_cast<long long>(std::strlen(array[i])) + 1 : 1;
    if (total < 1) total = 1;
    if (total + 1 > 0x7FFFFFFF) return 0;
    if (!kqAlloc(nullptr, static_cast<int>(total) + 1, &list)) return 0;
    char* o = list;
    for (int i = 0; i < count; ++i) {
      size_t n = array[i] ? std::strlen(array[i]) : 0;
      if (n) std::memcpy(o, array[i], n);
      o += n + 1;
    }
  } else if (count == -1) {
    size_t n = std::strlen(static_cast<LPCSTR>(names));
    if (n + 2 > 0x7FFFFFFF) return 0;
    if (!kqAlloc(nullptr, static_cast<int>(n) + 2, &list)) return 0;
    std::memcpy(list, names, n);
  }
  SHFILEOPSTRUCTA op;
  std::memset(&op, 0, sizeof op);
  op.hwnd = window;
  op.wFunc = FO_DELETE;
  op.pFrom = list != nullptr ? list : static_cast<LPCSTR>(names);
  op.pTo = nullptr;
  op.fFlags = flags;
  op.lpszProgressTitle = "ファイルの削除中...";
  int status = SHFileOperationA(&op);
  kqFree(list);
  // A failed operation is a failure, not only an aborted one.
  return (status == 0 && !op.fAnyOperationsAborted) ? 1 : 0;
}
