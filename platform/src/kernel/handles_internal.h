// The kernel-object handle table behind every HANDLE of the layer (handles.cpp), and the errors
// and timeouts the kernel functions share. Not part of the layer's public interface.
#pragma once

#include <memory>
#include <string>

#include "platform/types.h"

namespace pf {

// Every object behind a HANDLE (files, events, mutexes, semaphores, threads, mappings, find
// searches...) derives from KernelObject. Handle values are multiples of 4 and never reused
// within a process, so a stale handle is always detected.
struct KernelObject {
  virtual ~KernelObject() = default;
  // Called when the last handle to the object is closed; the object may still be
  // referenced by code that holds a shared_ptr.
  virtual void OnLastClose() {}
  // The Linux file descriptor behind the object (an open file), -1 when there is none. File
  // mappings of a file handle map this descriptor.
  virtual int PosixFd() const { return -1; }
  // Open handles to the object; kept by the handle table under its lock.
  size_t handleCount = 0;
  // The object's key in the named table (empty: unnamed); its entry goes with the last handle.
  std::string namedKey;
};

HANDLE NewHandle(std::shared_ptr<KernelObject> obj);
std::shared_ptr<KernelObject> LookupHandle(HANDLE h);
template <class T>
std::shared_ptr<T> Lookup(HANDLE h) {
  return std::dynamic_pointer_cast<T>(LookupHandle(h));
}
// Removes the handle; false (and ERROR_INVALID_HANDLE) when it is not open.
bool CloseHandleEntry(HANDLE h);
// Number of open kernel handles (tests).
size_t OpenHandleCount();
// Open handles to one object (read under the handle table's lock).
size_t HandleCountOf(const KernelObject& obj);

// Sets the calling thread's last error from an errno value; returns the error code.
DWORD SetErrorFromErrno(int err);
// A timeout in milliseconds under the tests' time scale (PfSetTimeScale); INFINITE and 0 stay.
DWORD ScaledMilliseconds(DWORD ms);
DWORD ErrnoToError(int err);

}  // namespace pf
