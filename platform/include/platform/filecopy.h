// Copying a range of one open file into another without passing the bytes through the caller
// (the kernel's copy_file_range where the file systems allow it).
//
// Where the code is (src/kernel/): files.cpp.
#pragma once

#include "platform/types.h"

PF_BEGIN_DECLS

// Layer only: copies `size` bytes of `from`, starting at `offset` (its file pointer does not
// move), to `to` at its file pointer, which moves past them; `from` needs read access, `to`
// write access. *copied receives the bytes copied: fewer than `size` only when `from` ends
// first. Byte-range locks of other opens are honoured as by ReadFile and WriteFile; a failure
// sets the last error (*copied then says how much was copied before it).
// The pages copied by the kernel are started for the disk before the call returns (it does
// not wait for them), so that a flush after a large copy finds most of them written.
PF_API BOOL PfCopyFileBytes(HANDLE from, ULONGLONG offset, DWORD size, HANDLE to, LPDWORD copied);

PF_END_DECLS
