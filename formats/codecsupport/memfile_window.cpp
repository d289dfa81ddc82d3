// A memory file seen from the position it had when a reader's call began.
#include "memfile_window.h"

namespace adapt {

// Presents a memory file as offsets from where it stood at construction, with seeks bounded by the
// end measured then. A size of 0xFFFFFFFF counts as unknown only if the last error was set too,
// and an end before the start is raised to it so Remaining cannot underflow.
MemFileWindow::MemFileWindow(MemFile* file) : file_(file) {
  ok_ = kqGetFilePosMem(file, &start_) != 0;
  DWORD high = 0;
  SetLastError(0);
  DWORD low = kqGetFileSizeMem(file, &high);
  bool unknown = low == 0xFFFFFFFFu && GetLastError() != 0;
  end_ = unknown ? UINT64_MAX : (uint64_t(high) << 32 | low);
  if (end_ < start_) end_ = start_;
}

int MemFileWindow::Seek(uint64_t offset) {
  uint64_t target = uint64_t(start_) + offset;
  // 0xFFFFFFFF is excluded even when the end is unknown.
  if (target > end_ || target > 0xFFFFFFFEu) return 0;
  return kqSetFilePosMem(file_, DWORD(target)) ? 1 : -1;
}

int MemFileWindow::Read(void* buffer, DWORD n, DWORD* got) {
  DWORD count = 0;
  int r = kqReadFileMem(file_, buffer, n, &count, nullptr);
  if (got) *got = count;
  return r;
}

int MemFileWindow::ReadAt(uint64_t offset, void* buffer, DWORD n, DWORD* got) {
  if (got) *got = 0;
  int r = Seek(offset);
  return r == 1 ? Read(buffer, n, got) : r;
}

int64_t MemFileWindow::Tell() {
  DWORD pos = 0;
  return kqGetFilePosMem(file_, &pos) ? int64_t(pos) - start_ : -1;
}

}  // namespace adapt
