// A fixture base for tests that work in a fresh folder of their own below the test
// executable's data folder, known by its Linux path and its suite path.
// (The platform's own tests; other tests, and a folder without a fixture: scratch_folder.h.)
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "child_process.h"
#include "kernel/paths_internal.h"

namespace pftest {

class FolderTest : public ::testing::Test {
 protected:
  // Makes the folder "<stem><n>" (n counts the folders made in this process).
  void MakeFolder(const std::string& stem) {
    static int n = 0;
    linux_ = TestDataFolder() + "/" + stem + std::to_string(++n);
    ASSERT_EQ(mkdir(linux_.c_str(), 0700), 0);
    suite_ = pf::ToSuitePath(linux_);
  }
  std::string S(const std::string& rel) const { return suite_ + "\\" + rel; }  // suite path
  std::string L(const std::string& rel) const { return linux_ + "/" + rel; }   // Linux path

  std::string linux_, suite_;
};

}  // namespace pftest
