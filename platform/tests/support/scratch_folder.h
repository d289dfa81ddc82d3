// A fresh folder of a test's own below the test executable's data folder, known by its Linux
// path and its suite path, and removed with everything in it when the object goes. It needs
// only the platform's public path conversions, so the tests of every library can use it (the
// platform's own fixture base in test_folder.h keeps its folders for the process's life).
//
//   pftest::ScratchFolder folder("save");
//   folder.Write("old.bmp", bytes);                       // through its Linux path
//   ASSERT_EQ(SaveAs(view, folder.S("old.bmp")), 1);      // through its suite path
//   EXPECT_EQ(folder.Names(), std::vector<std::string>{"old.bmp"});
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

#include "child_process.h"
#include "suite_paths.h"

namespace pftest {

class ScratchFolder {
 public:
  // Makes the folder "<stem>XXXXXX" (mkdtemp's unique ending) in the test data folder.
  explicit ScratchFolder(const std::string& stem = "scratch") {
    std::string pattern = TestDataFolder() + "/" + stem + "XXXXXX";
    if (mkdtemp(pattern.data())) {
      linux_ = pattern;
      suite_ = SuitePath(linux_);
    }
    if (suite_.empty()) ADD_FAILURE() << "no scratch folder " << pattern;
  }
  ~ScratchFolder() {
    std::error_code error;
    if (!linux_.empty()) std::filesystem::remove_all(linux_, error);
    if (error) ADD_FAILURE() << "cannot remove " << linux_ << ": " << error.message();
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  // The folder's own Linux and suite paths (no separator at the end).
  const std::string& LinuxRoot() const { return linux_; }
  const std::string& SuiteRoot() const { return suite_; }
  // The Linux path of a name below the folder (of the folder itself, ending in '/', for "").
  std::string L(const std::string& rel) const { return linux_ + "/" + rel; }
  // The suite path of a name below the folder, '/' in it standing for '\' (of the folder
  // itself, ending in '\', for "").
  std::string S(const std::string& rel) const {
    std::string path = suite_ + "\\" + rel;
    std::replace(path.begin() + static_cast<std::ptrdiff_t>(suite_.size()), path.end(), '/',
                 '\\');
    return path;
  }

  // The names the folder holds, sorted (hidden ones too).
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    std::error_code error;
    for (std::filesystem::directory_iterator e(linux_, error), end; !error && e != end;
         e.increment(error))
      names.push_back(e->path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  int Count() const { return static_cast<int>(Names().size()); }
  bool Has(const std::string& rel) const {
    std::error_code error;
    return std::filesystem::exists(std::filesystem::symlink_status(L(rel), error));
  }
  std::string Read(const std::string& rel) const {
    std::ifstream in(L(rel), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  void Write(const std::string& rel, const std::string& bytes) const {
    std::ofstream(L(rel), std::ios::binary) << bytes;
  }
  // Makes a folder below this one; false when it cannot.
  bool MakeFolder(const std::string& rel) const {
    std::error_code error;
    return std::filesystem::create_directory(L(rel), error);
  }

 private:
  std::string linux_, suite_;
};

}  // namespace pftest
