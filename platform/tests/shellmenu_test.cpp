// The shellmenu tool: handler registration, the menu entries with their help texts, commands,
// run as a separate process over the test server's context-menu handler.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "test_folder.h"
#include "test_server.h"
#include "windows.h"

namespace shellmenu_test {  // one unity batch may hold several test files

namespace {

// In C++20 a u8 literal is made of char8_t, which std::string does not take, so the bytes are
// reinterpreted unchanged as UTF-8 char.
std::string U8(const char8_t* s) { return reinterpret_cast<const char*>(s); }

// Quotes one argument for the shell that popen starts; the text must hold no single quote itself,
// since none is escaped.
std::string Quote(const std::string& s) { return "'" + s + "'"; }

class ShellMenu : public pftest::FolderTest {
 protected:
  void SetUp() override {
    MakeFolder("menu");
    char buf[4096];
    // readlink adds no terminator, so the string is built from the returned length, and a failure
    // (-1) gives an empty one. The tool is then looked for beside the test executable.
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    std::string exe(buf, n > 0 ? n : 0);
    tool_ = exe.substr(0, exe.rfind('/')) + "/shellmenu";
    log_ = L("log.txt");
    // Set before any Run, because the tool inherits the environment as it starts; Log() reads the
    // same file back.
    setenv("PFTEST_MENU_LOG", log_.c_str(), 1);
    for (const std::string& name : {std::string("a.jpg"), U8(u8"写真.jpg")})
      std::ofstream(L(name)) << "x";
    id_ = "{8F7C1E20-5B3A-4C61-9D2E-0A1B2C3D4E04}";
  }
  // Runs the tool; its standard output in *out.
  int Run(const std::string& args, std::string* out = nullptr) {
    FILE* p = popen((tool_ + " " + args + " 2>/dev/null").c_str(), "r");
    std::string text;
    char buf[512];
    size_t n;
    while (p && (n = fread(buf, 1, sizeof buf, p)) > 0) text.append(buf, n);
    int status = p ? pclose(p) : -1;
    if (out) *out = text;
    // A failed popen leaves status at -1, which WIFEXITED rejects, so that case and death by a
    // signal both return -1, distinct from the exit codes 0, 1 and 2 tested below.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  std::string Log() {
    std::ifstream f(log_);
    return std::string(std::istreambuf_iterator<char>(f), {});
  }
  std::string Suite(const std::string& name) {
    char buf[1024];
    DWORD n = PfFromLinuxPath(L(name).c_str(), buf, sizeof buf);
    return std::string(buf, n);
  }
  // The order matters: the log lines expected below name a.jpg first.
  std::string Files() { return Quote(L("a.jpg")) + " " + Quote(L(U8(u8"写真.jpg"))); }

  std::string tool_, log_, id_;
};

TEST_F(ShellMenu, ListsInvokesAndRegisters) {
  ASSERT_EQ(Run("--register " + id_ + " pftestserver PfTestMenu"), 0);
  char value[256];
  LONG size = sizeof value;
  ASSERT_EQ(RegQueryValueA(HKEY_CLASSES_ROOT, "*\\shellex\\ContextMenuHandlers\\PfTestMenu", value,
                           &size),
            ERROR_SUCCESS);
  EXPECT_EQ(std::string(value), id_);
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_CLASSES_ROOT, ("CLSID\\" + id_ + "\\InprocServer32").c_str(), 0,
                          KEY_READ, &key),
            ERROR_SUCCESS);
  // The sizes are in-out parameters, so this call gets a fresh one instead of the length left in
  // `size`.
  DWORD type = 0, bytes = sizeof value;
  ASSERT_EQ(RegQueryValueExA(key, "ThreadingModel", nullptr, &type, reinterpret_cast<BYTE*>(value),
                             &bytes),
            ERROR_SUCCESS);
  EXPECT_EQ(std::string(value), "Apartment");
  RegCloseKey(key);

  std::string out;
  ASSERT_EQ(Run("--list --first 100 " + Files(), &out), 0);
  // Three entries at offsets 0 to 2 give the result 3. The offsets stay relative to the handler's
  // first id, so --first 100 does not show in them.
  EXPECT_EQ(out, id_ + "\tresult\t0x00000003\n" + id_ + "\t0\tstring\tPfTest: 2 file(s)\t" +
                     U8(u8"ヘルプA\tヘルプW\n") + id_ + "\t1\tseparator\n" + id_ + "\t2\tstring\t" +
                     U8(u8"第二") + "\t\t\n");
  ASSERT_EQ(Run(Quote(L("a.jpg")) + " --flags 1", &out), 0);  // CMF_DEFAULTONLY: nothing
  EXPECT_EQ(out, id_ + "\tresult\t0x00000000\n");

  ASSERT_EQ(Run("--invoke " + id_ + " 2 " + Files()), 0);
  EXPECT_EQ(Log(), "2 " + Suite("a.jpg") + "|" + Suite(U8(u8"写真.jpg")) + "\n");
  EXPECT_EQ(Run("--invoke " + id_ + " 1 " + Files()), 1);  // the handler refuses a separator
  EXPECT_EQ(Run("--invoke " + id_ + " 5 " + Files()), 1);  // no such entry: not invoked
  EXPECT_EQ(Run("--flags 1 --invoke " + id_ + " 0 " + Files()), 1);
  // The log still holds only the line from entry 2, so none of the three refused calls added one.
  EXPECT_EQ(Log(), "2 " + Suite("a.jpg") + "|" + Suite(U8(u8"写真.jpg")) + "\n");
  // An unregistered handler, a missing file and an unknown option exit with 2, whereas a refused
  // entry above exits with 1.
  EXPECT_EQ(Run("--invoke {00000000-0000-0000-0000-000000000001} 0 " + Files()), 2);
  EXPECT_EQ(Run("--invoke " + id_ + " 0"), 2);  // no file
  EXPECT_EQ(Run("--bogus"), 2);

  ASSERT_EQ(Run("--unregister " + id_ + " PfTestMenu"), 0);
  // Even the parent key "*" must be gone, not just the handler's own key below it.
  EXPECT_NE(RegOpenKeyExA(HKEY_CLASSES_ROOT, "*", 0, KEY_READ, &key), ERROR_SUCCESS);
  EXPECT_NE(RegOpenKeyExA(HKEY_CLASSES_ROOT, ("CLSID\\" + id_).c_str(), 0, KEY_READ, &key),
            ERROR_SUCCESS);
  // With no handler registered, listing still succeeds and prints nothing.
  ASSERT_EQ(Run("--list " + Files(), &out), 0);
  EXPECT_EQ(out, "");
}

}  // namespace

}  // namespace shellmenu_test
