// Libraries that only some calls need (FFmpeg, libcurl, cairo, CUPS) are opened with dlopen by
// their SONAME the first time such a call runs, so that a process that never makes one does not
// load them and their own dependencies at start.
//
// A user declares the functions it calls as pointers of the library's own types under the
// library's own names, inside its namespace (PF_LAZY_POINTER), and binds them once:
//
//   #define PF_CURL_FUNCTIONS(X) X(curl_easy_init) X(curl_easy_perform)
//   namespace pf::inet {
//   PF_CURL_FUNCTIONS(PF_LAZY_POINTER)
//   bool CurlLoaded() {
//     static const bool loaded = [] {
//       lazy::Library lib("internet functions", {"libcurl.so.4"});
//       return PF_CURL_FUNCTIONS(PF_LAZY_BIND) lib.Complete();
//     }();
//     return loaded;
//   }
//
// Code in that namespace keeps calling curl_easy_init(...): ordinary lookup finds the pointer
// before the header's declaration, and a variable found that way turns off argument-dependent
// lookup, so the call can reach nothing else (code outside the namespace that names both is
// ambiguous and does not compile). A call is only made after CurlLoaded() answered true. A
// library or function that is missing makes the binding fail with a line on standard error
// naming it (once per process); the library stays open for the process's life otherwise.
//
// The file is header-only because the movie codecs compile the FFmpeg user into themselves.
#pragma once

#include <dlfcn.h>

#include <cstdio>
#include <cstring>
#include <initializer_list>

#define PF_LAZY_POINTER(name) decltype(&::name) name = nullptr;
#define PF_LAZY_BIND(name) lib.Bind(name, #name)&&

namespace pf::lazy {

class Library {
 public:
  // `what`: the functions that need the library, for the message when it is missing.
  Library(const char* what, std::initializer_list<const char*> sonames) : what_(what) {
    for (const char* soname : sonames) {
      if (count_ == kMaxHandles) break;
      void* handle = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
      if (!handle) {
        const char* why = dlerror();
        std::fprintf(stderr, "platform: %s unavailable: %s\n", what_, why ? why : soname);
        failed_ = true;
        return;
      }
      handles_[count_++] = handle;
    }
  }
  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;

  // Looks up `name` in the libraries (in their order) into `slot`; false when it is missing.
  template <typename Fn>
  bool Bind(Fn& slot, const char* name) {
    if (failed_) return false;
    for (int i = 0; i < count_; ++i) {
      if (void* found = dlsym(handles_[i], name)) {
        static_assert(sizeof slot == sizeof found);
        std::memcpy(&slot, &found, sizeof found);
        return true;
      }
    }
    std::fprintf(stderr, "platform: %s unavailable: %s is missing from %s\n", what_, name,
                 count_ > 0 ? "the library" : "no library");
    failed_ = true;
    return false;
  }

  // True when every library opened (the end of a PF_LAZY_BIND chain).
  bool Complete() const { return !failed_; }

 private:
  static constexpr int kMaxHandles = 4;
  const char* what_;
  void* handles_[kMaxHandles] = {};
  int count_ = 0;
  bool failed_ = false;
};

}  // namespace pf::lazy
