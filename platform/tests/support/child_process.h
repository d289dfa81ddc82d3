// Test files (*_test.cpp) keep everything after their includes in a namespace named after the
// file (`namespace albumdoc_test {` in albumdoc_test.cpp) and undefine the macros they define
// there at their end: test files share unity batches. The build checks it (cmake/
// test_files.py); "Notes for developers" in docs/developing.md has the rest.
//
// Tests that need a second process re-run their own executable with --pf-child=NAME; the
// shared test main then runs the function registered under NAME and exits with its result.
//
//   PF_CHILD(hold_mutex) { ... return 0; }                         // in the test file
//   ChildProcess c = ChildProcess::Start("hold_mutex", {"arg"});  // in a test
//   EXPECT_EQ(c.Wait(), 0);
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace pftest {

using ChildFunction = int (*)(const std::vector<std::string>& args);
bool RegisterChild(const char* name, ChildFunction fn);

class ChildProcess {
 public:
  static ChildProcess Start(const std::string& name, const std::vector<std::string>& args = {});
  ChildProcess(ChildProcess&& other) noexcept : pid_(other.pid_) { other.pid_ = -1; }
  ~ChildProcess();
  int Wait();   // exit status, or 128 + signal
  void Kill();  // SIGKILL: the child dies without any clean-up
  // Whether the child stands stopped now (it stays so for Wait and the next look).
  bool Stopped() const;
  pid_t pid() const { return pid_; }

 private:
  explicit ChildProcess(pid_t pid) : pid_(pid) {}
  pid_t pid_;
};

// A fresh, private data folder for the layer ($IMAGESUITE_DATA) for the whole test
// executable; children inherit it.
const std::string& TestDataFolder();

// The test executable's folder for temporary files, removed at its end: the test main makes it
// at start and names it in $TMPDIR and $TEST_TMPDIR, so that what the tests and the programs
// they start write "in the temporary folder" (mkstemp patterns, GoogleTest's TempDir, Python's
// tempfile, ImageMagick, the shell's mktemp) stays inside it. Children inherit it.
const std::string& TestTempFolder();

// A mkstemp/mkdtemp pattern in TestTempFolder(): `name` ends in "XXXXXX".
inline std::string TempPattern(const std::string& name) { return TestTempFolder() + "/" + name; }

}  // namespace pftest

#define PF_CHILD(name)                                                                          \
  static int pf_child_##name(const std::vector<std::string>& args);                             \
  static const bool pf_child_registered_##name = pftest::RegisterChild(#name, pf_child_##name); \
  static int pf_child_##name([[maybe_unused]] const std::vector<std::string>& args)
