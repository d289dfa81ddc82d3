// A case that needs a file system of its own (a full one, a read-only one) runs itself again
// inside `unshare -rm` (a user and mount namespace of its own), with a tmpfs of the given mount
// options on a folder of a scratch folder; the run inside finds that folder's Linux path in
// `variable`. The outer run fails when the inner one failed or skipped, and skips where user
// namespaces are not allowed.
//
//   const char* inner = getenv("ALBUMDOC_FULL_FOLDER");
//   if (!inner) return pftest::RunAgainOnTinyTmpfs("ALBUMDOC_FULL_FOLDER", "size=8k");
//   ... the case, in `inner` ...
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "scratch_folder.h"

namespace pftest {

// `environment`: more NAME=value words for the inner run.
inline void RunAgainOnTinyTmpfs(const std::string& variable, const std::string& mountOptions,
                                const std::string& environment = "") {
  ScratchFolder folder("tmpfs");
  const std::string mountPoint = folder.L("tiny");
  ASSERT_TRUE(std::filesystem::create_directory(mountPoint));
  if (system("unshare -rm true >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "no user and mount namespaces here";
  char self[1024] = {};
  ASSERT_GT(readlink("/proc/self/exe", self, sizeof self - 1), 0);
  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  const std::string cmd =
      "unshare -rm sh -c 'mount -t tmpfs -o " + mountOptions + " tmpfs \"$0\" && " + variable +
      "=\"$0\" " + environment + " exec \"$1\" --gtest_filter=" + test->test_suite_name() + "." +
      test->name() + "' '" + mountPoint + "' '" + self + "' >'" + folder.L("log") + "' 2>&1";
  const int status = system(cmd.c_str());
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << folder.Read("log");
  EXPECT_EQ(folder.Read("log").find("[  SKIPPED ]"), std::string::npos) << folder.Read("log");
}

}  // namespace pftest
