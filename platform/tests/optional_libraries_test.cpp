// The libraries only some calls need (libcurl, FFmpeg, cairo, CUPS) are opened when such a
// call first runs: a process that made none has none of them mapped, and where one is missing
// each call fails with its failure answer. Both are watched in child processes (the cases
// of this executable load them for themselves); a missing library is a library of the same
// name without the functions, found first through LD_LIBRARY_PATH.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <wininet.h>

#include "support/test_folder.h"
#include "windows.h"

namespace optional_libraries_test {  // one unity batch may hold several test files

namespace {

// Which of the names' libraries the process has mapped, as a bit per name.
int Mapped(const std::vector<std::string>& names) {
  std::ifstream maps("/proc/self/maps");
  std::stringstream all;
  all << maps.rdbuf();
  int bits = 0;
  for (size_t i = 0; i < names.size(); ++i)
    if (all.str().find("/" + names[i]) != std::string::npos) bits |= 1 << i;
  return bits;
}

// args: a junk file's suite path. 0 when each library came with its first call only; else
// the number of the step that went wrong.
PF_CHILD(optional_libraries_loaded_late) {
  // In this order because FFmpeg's own dependencies take cairo in.
  const std::vector<std::string> libs = {"libcurl.so", "libavformat.so", "libcairo.so",
                                         "libcups.so"};
  if (Mapped(libs) != 0) return 10 + Mapped(libs);
  HDC hdc = CreateDCA("WINSPOOL", "PDF", nullptr, nullptr);
  if (!hdc) return 2;
  if (Mapped(libs) != 8) return 20 + Mapped(libs);  // the printer table asked CUPS
  DOCINFOA di{sizeof di, "late", nullptr, nullptr, 0};
  if (StartDocA(hdc, &di) <= 0 || AbortDoc(hdc) <= 0) return 3;
  DeleteDC(hdc);
  if (Mapped(libs) != 12) return 30 + Mapped(libs);
  HINTERNET session = InternetOpenA("t", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0);
  if (!session) return 4;
  InternetCloseHandle(session);
  if (Mapped(libs) != 13) return 40 + Mapped(libs);
  AVIFileInit();
  PAVIFILE file = nullptr;
  if (AVIFileOpenA(&file, args[0].c_str(), OF_READ, nullptr) != AVIERR_BADFORMAT) return 5;
  AVIFileExit();
  if (Mapped(libs) != 15) return 50 + Mapped(libs);
  return 0;
}

// args: a junk file's suite path. 0 when every call failed with its failure answer.
PF_CHILD(optional_libraries_missing) {
  SetLastError(0);
  if (InternetOpenA("t", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0) != nullptr) return 2;
  if (GetLastError() != ERROR_MOD_NOT_FOUND) return 3;
  AVIFileInit();
  PAVIFILE file = nullptr;
  if (AVIFileOpenA(&file, args[0].c_str(), OF_READ, nullptr) != AVIERR_NOCOMPRESSOR) return 4;
  if (file != nullptr) return 5;
  AVIFileExit();
  // Without CUPS there are no queues, but the built-in PDF printer stays.
  SetLastError(0);
  if (CreateDCA("WINSPOOL", "office", nullptr, nullptr) != nullptr) return 6;
  if (GetLastError() != ERROR_INVALID_PRINTER_NAME) return 7;
  HDC hdc = CreateDCA("WINSPOOL", "PDF", nullptr, nullptr);
  if (!hdc) return 8;
  DOCINFOA di{sizeof di, "missing", nullptr, nullptr, 0};
  SetLastError(0);
  if (StartDocA(hdc, &di) != SP_ERROR) return 9;
  if (GetLastError() != ERROR_MOD_NOT_FOUND) return 10;
  DeleteDC(hdc);
  return 0;
}

class OptionalLibraries : public pftest::FolderTest {
 protected:
  void SetUp() override {
    MakeFolder("optlibs");
    std::ofstream(L("junk.avi")) << "not a movie";
  }
};

TEST_F(OptionalLibraries, OpenedWithTheirFirstCall) {
  pftest::ChildProcess child =
      pftest::ChildProcess::Start("optional_libraries_loaded_late", {S("junk.avi")});
  EXPECT_EQ(child.Wait(), 0);
}

TEST_F(OptionalLibraries, MissingOnesGiveEachCallsError) {
  // Stand-ins under the libraries' SONAMEs: a library of the suite's own without their
  // functions.
  char self[4096];
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  ASSERT_GT(n, 0);
  std::string folder(self, static_cast<size_t>(n));
  folder.resize(folder.rfind('/'));
  ASSERT_EQ(mkdir(L("libs").c_str(), 0700), 0);
  for (const char* soname : {"libcurl.so.4", "libcairo.so.2", "libcups.so.2", PF_TEST_AVFORMAT}) {
    std::ifstream from(folder + "/libpftestmodule.so", std::ios::binary);
    ASSERT_TRUE(from.good());
    std::ofstream(L("libs/") + soname, std::ios::binary) << from.rdbuf();
  }
  const char* was = std::getenv("LD_LIBRARY_PATH");
  const std::string saved = was ? was : "";
  setenv("LD_LIBRARY_PATH", L("libs").c_str(), 1);
  pftest::ChildProcess child =
      pftest::ChildProcess::Start("optional_libraries_missing", {S("junk.avi")});
  if (was)
    setenv("LD_LIBRARY_PATH", saved.c_str(), 1);
  else
    unsetenv("LD_LIBRARY_PATH");
  EXPECT_EQ(child.Wait(), 0);
}

}  // namespace

}  // namespace optional_libraries_test
