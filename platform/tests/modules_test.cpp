// Modules by the suite's name forms, reference counts, exports, file names, attach and
// detach, and the resources a module registers.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"
#include "kernel/paths_internal.h"
#include "windows.h"

namespace modules_test {  // one unity batch may hold several test files

namespace {

// Resources of the main program (the test executable).
const PF_STRING_ENTRY kMainStrings[] = {{5, "main program"}};
// Registers the strings for the executable, which is what a null module handle stands for in the
// resource calls.
PF_STRING_TABLE(kMainStrings);
const unsigned char kMainBytes[] = {9, 8, 7};
// Uses id 7, which the test module has too with other bytes, so a lookup in the wrong module shows
// up as a different size and first byte.
const PF_RESOURCE_ENTRY kMainResources[] = {{RT_RCDATA, MAKEINTRESOURCE(7), kMainBytes, 3}};
PF_RESOURCE_TABLE(kMainResources);

std::string BinFolder() {
  char buf[PATH_MAX];
  // readlink does not add a terminator, so the string is built from the returned length. A failure
  // gives an empty path.
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  std::string exe(buf, n > 0 ? static_cast<size_t>(n) : 0);
  return exe.substr(0, exe.rfind('/'));
}

// The library is expected beside the test executable. The module name pftestmodule corresponds to
// the file libpftestmodule.so.
std::string ModulePath() { return BinFolder() + "/libpftestmodule.so"; }

bool LoadedInProcess(const std::string& path) {
  // RTLD_NOLOAD returns a handle only if the library is already loaded, but still adds a
  // reference. The dlclose gives it back; otherwise this check would itself keep the module
  // loaded.
  void* h = dlopen(path.c_str(), RTLD_LAZY | RTLD_NOLOAD);
  if (h) dlclose(h);
  return h != nullptr;
}

std::string Env(const char* name) {
  char buf[64] = {};
  DWORD n = GetEnvironmentVariableA(name, buf, sizeof buf);
  // An unset variable gives 0, and a value too long for the buffer gives the size needed; both
  // become an empty string, just like an empty value.
  return n && n < sizeof buf ? std::string(buf) : std::string();
}

template <class F>
F Proc(HMODULE h, const char* name) {
  // A name that is not found gives a null pointer of the function type, so check the result where
  // the export may be missing.
  return reinterpret_cast<F>(GetProcAddress(h, name));
}

// A copy of the test module under another name in a fresh folder of its own.
std::string CopyModule(const std::string& name) {
  // For "pfrefuse" this makes mod-pfrefuse/libpfrefuse.so. The caller gets the folder, not the
  // file. Both streams close on return, so the copy is complete when it is loaded.
  std::string folder = pftest::TestDataFolder() + "/mod-" + name;
  mkdir(folder.c_str(), 0700);
  std::string target = folder + "/lib" + name + ".so";
  std::ifstream in(ModulePath(), std::ios::binary);
  std::ofstream out(target, std::ios::binary);
  out << in.rdbuf();
  return folder;
}

class CurrentFolder {
 public:
  // Changes the folder of the whole process until the object goes out of scope. If the old folder
  // could not be read, saved_ is left empty and the destructor does not try to go back.
  explicit CurrentFolder(const std::string& folder) {
    if (!getcwd(saved_, sizeof saved_)) saved_[0] = '\0';
    ok_ = chdir(folder.c_str()) == 0;
  }
  ~CurrentFolder() {
    // ADD_FAILURE records the problem and carries on; the ASSERT macros return from the function,
    // which does not work in a destructor.
    if (saved_[0] && chdir(saved_) != 0) ADD_FAILURE() << "cannot restore the current folder";
  }
  bool ok() const { return ok_; }

 private:
  char saved_[PATH_MAX];
  bool ok_;
};

TEST(Modules, EveryNameFormLoadsTheSameModuleWithReferenceCounts) {
  // The counts below hold only if no earlier test has left the module loaded.
  ASSERT_FALSE(LoadedInProcess(ModulePath()));
  SetLastError(0);
  EXPECT_EQ(GetModuleHandleA("pftestmodule"), nullptr);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_MOD_NOT_FOUND);
  // Removed first, so that the "1" read after the last free can come only from this unload.
  SetEnvironmentVariableA("PFTESTMODULE_DETACHED", nullptr);

  // A full path in the suite's form may name the module as pftestmodule.dll although the file on
  // disk is libpftestmodule.so.
  std::string full = pf::ToSuitePath(BinFolder()) + "\\pftestmodule.dll";
  const char* names[] = {"pftestmodule", "PFTESTMODULE.DLL", "pftestmodule.dll", full.c_str(),
                         "PfTestModule"};
  std::vector<HMODULE> handles;
  for (const char* name : names) {
    HMODULE h = LoadLibraryA(name);
    ASSERT_NE(h, nullptr) << name;
    handles.push_back(h);
  }
  HMODULE h = handles[0];
  for (HMODULE other : handles) EXPECT_EQ(other, h);
  EXPECT_EQ(GetModuleHandleA("PFTESTMODULE.dll"), h);
  EXPECT_EQ(GetModuleHandleA(full.c_str()), h);
  EXPECT_NE(h, GetModuleHandleA(nullptr));
  EXPECT_TRUE(LoadedInProcess(ModulePath()));

  // The attach ran once, and DllMain got the handle that LoadLibraryA returned.
  auto attachCount = Proc<int (*)()>(h, "PfTestModuleAttachCount");
  ASSERT_NE(attachCount, nullptr);
  // Five successful loads, one attach: later loads only raise the reference count.
  EXPECT_EQ(attachCount(), 1);
  EXPECT_EQ(Proc<HINSTANCE (*)()>(h, "PfTestModuleInstance")(), h);
  // Its DllMain could already read its strings and its file name.
  EXPECT_STREQ(Proc<const char* (*)()>(h, "PfTestModuleAttachText")(), "Test module");
  char path[MAX_PATH];
  ASSERT_GT(GetModuleFileNameA(h, path, sizeof path), 0u);
  // The module stored this path while attaching, so its file name was already available during the
  // load and has not changed since.
  EXPECT_STREQ(Proc<const char* (*)()>(h, "PfTestModuleAttachPath")(), path);
  EXPECT_TRUE(DisableThreadLibraryCalls(h));

  // Five loads need five frees; the last one unloads the library and runs its detach.
  for (size_t i = 0; i + 1 < handles.size(); ++i) EXPECT_TRUE(FreeLibrary(h));
  EXPECT_TRUE(LoadedInProcess(ModulePath()));
  EXPECT_EQ(Env("PFTESTMODULE_DETACHED"), "");
  // The fifth free. The four before it left the library loaded and the detach variable unset; this
  // one does both the unload and the detach.
  EXPECT_TRUE(FreeLibrary(h));
  EXPECT_FALSE(LoadedInProcess(ModulePath()));
  EXPECT_EQ(Env("PFTESTMODULE_DETACHED"), "1");

  // The handle is stale now.
  SetLastError(0);
  // A freed handle has to be recognised as stale and refused by these calls without touching the
  // unloaded library.
  EXPECT_FALSE(FreeLibrary(h));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_HANDLE);
  EXPECT_EQ(GetProcAddress(h, "PfTestModuleAdd"), nullptr);
  char buf[MAX_PATH];
  EXPECT_EQ(GetModuleFileNameA(h, buf, sizeof buf), 0u);
  EXPECT_EQ(GetModuleHandleA("pftestmodule"), nullptr);

  // Loading again gives a fresh attach (and a new handle).
  HMODULE again = LoadLibraryA("pftestmodule");
  ASSERT_NE(again, nullptr);
  // A new handle value keeps the old one stale; reusing it would make a leftover handle seem valid
  // again. The attach count of 1 shows that the counter started afresh.
  EXPECT_NE(again, h);
  EXPECT_EQ(Proc<int (*)()>(again, "PfTestModuleAttachCount")(), 1);
  EXPECT_TRUE(FreeLibrary(again));
}

TEST(Modules, GetProcAddressFindsOnlyTheModulesOwnExports) {
  HMODULE h = LoadLibraryA("pftestmodule");
  ASSERT_NE(h, nullptr);
  auto add = Proc<int (*)(int, int)>(h, "PfTestModuleAdd");
  ASSERT_NE(add, nullptr);
  EXPECT_EQ(add(2, 40), 42);
  struct {
    // A name that does not exist, one the module merely uses, and a real export in the wrong case.
    // Unlike module names, function names are compared with regard to case.
    const char* name;
  } missing[] = {{"NoSuchFunction"}, {"GlobalAlloc"}, {"pftestmoduleadd"}};
  for (auto& m : missing) {
    SetLastError(0);
    // A plain dlsym on a library handle also searches the library's dependencies, so the lookup
    // has to make sure the symbol belongs to the module itself.
    EXPECT_EQ(GetProcAddress(h, m.name), nullptr) << m.name;  // GlobalAlloc is only imported
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_PROC_NOT_FOUND) << m.name;
  }
  SetLastError(0);
  // An ordinal arrives as a small number in place of a pointer, so it must be told apart from a
  // name before it is read as text.
  EXPECT_EQ(GetProcAddress(h, MAKEINTRESOURCE(1)), nullptr);  // no ordinals
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_PROC_NOT_FOUND);
  EXPECT_TRUE(FreeLibrary(h));

  // The platform library is loaded at start: found by name, never unloaded by FreeLibrary.
  HMODULE platform = GetModuleHandleA("PLATFORM.DLL");
  ASSERT_NE(platform, nullptr);
  auto version = Proc<DWORD (*)()>(platform, "GetVersion");
  ASSERT_NE(version, nullptr);
  EXPECT_EQ(version(), GetVersion());
  // Reports success, yet the handle stays valid and is found again on the next line.
  EXPECT_TRUE(FreeLibrary(platform));
  EXPECT_EQ(GetModuleHandleA("platform"), platform);
}

TEST(Modules, ModuleFileNames) {
  char buf[MAX_PATH];
  char exe[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  ASSERT_GT(n, 0);
  // readlink leaves the text unterminated; the buffer was passed one byte short to leave room for
  // this.
  exe[n] = '\0';
  DWORD len = GetModuleFileNameA(nullptr, buf, sizeof buf);
  EXPECT_EQ(std::string(buf), pf::ToSuitePath(exe));
  EXPECT_EQ(len, strlen(buf));
  EXPECT_EQ(buf[1], ':');

  HMODULE h = LoadLibraryA("pftestmodule");
  ASSERT_NE(h, nullptr);
  len = GetModuleFileNameA(h, buf, sizeof buf);
  ASSERT_GT(len, 0u);
  char linuxPath[PATH_MAX];
  // Converting the answer back and comparing it with realpath shows that the name leads to the
  // real file, with links resolved.
  ASSERT_GT(PfToLinuxPath(buf, linuxPath, sizeof linuxPath), 0u);
  char real[PATH_MAX];
  ASSERT_TRUE(realpath(ModulePath().c_str(), real));
  EXPECT_STREQ(linuxPath, real);
  // The reported name is that of the file on disk, with its lib prefix and .so ending, whichever
  // form was used to load it.
  EXPECT_NE(strstr(buf, "\\libpftestmodule.so"), nullptr) << buf;

  // A short buffer: truncated, terminated, nSize returned.
  char small[10];
  SetLastError(0);
  // With 10 bytes the result is 9 characters and a terminator. The return value 10 equals the
  // buffer size, which is how a caller notices the cut; a complete name returns its length without
  // the terminator.
  EXPECT_EQ(GetModuleFileNameA(h, small, sizeof small), sizeof small);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(strlen(small), sizeof small - 1);
  EXPECT_EQ(std::string(buf, 9), small);
  EXPECT_TRUE(FreeLibrary(h));
}

TEST(Modules, TheCurrentFolderIsNeverSearched) {
  std::string folder = CopyModule("pfcwdonly");
  {
    // The copy now lies in the current folder, so a search that included that folder would find
    // it. The inner block restores the old folder before the rest of the test.
    CurrentFolder cwd(folder);
    ASSERT_TRUE(cwd.ok());
    // Covers bare names, names relative to the current folder with either slash, the file's own
    // name, and a path with a drive letter but no root.
    for (const char* name : {"pfcwdonly", "pfcwdonly.dll", "PFCWDONLY.DLL", ".\\pfcwdonly.dll",
                             "./libpfcwdonly.so", "libpfcwdonly.so", "C:pfcwdonly.dll"}) {
      SetLastError(0);
      EXPECT_EQ(LoadLibraryA(name), nullptr) << name;
      EXPECT_EQ(GetLastError(), (DWORD)ERROR_MOD_NOT_FOUND) << name;
    }
    // The file itself is a loadable module: by its full path it loads.
    std::string full = pf::ToSuitePath(folder) + "\\pfcwdonly.dll";
    HMODULE h = LoadLibraryA(full.c_str());
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(Proc<int (*)(int, int)>(h, "PfTestModuleAdd")(1, 1), 2);
    // ...as does the exact .so file named by a full path.
    std::string exact = pf::ToSuitePath(folder) + "\\LIBPFCWDONLY.SO";
    // Another name for a file already loaded gives the same handle and a second reference, hence
    // the two frees that follow.
    EXPECT_EQ(LoadLibraryA(exact.c_str()), h);
    EXPECT_TRUE(FreeLibrary(h));
    EXPECT_TRUE(FreeLibrary(h));
  }
  EXPECT_FALSE(LoadedInProcess(folder + "/libpfcwdonly.so"));

  // In a full path the file name compares without regard to case.
  std::string mixed = CopyModule("PfMixedCase");
  // The file is libPfMixedCase.so, so the match has to ignore case on a file system that may not.
  HMODULE h = LoadLibraryA((pf::ToSuitePath(mixed) + "\\PFMIXEDCASE.DLL").c_str());
  ASSERT_NE(h, nullptr);
  EXPECT_TRUE(FreeLibrary(h));
}

TEST(Modules, SearchListFromEnvironmentAndFromTheLayer) {
  std::string envFolder = CopyModule("pfenvsearch");
  // The layer's list only grows: a name of its own for each run of this test.
  static int run = 0;
  // With gtest's repeat option, a second pass in the same process uses pfaddedsearch1 and still
  // starts with a name that cannot be found.
  std::string added = "pfaddedsearch" + std::to_string(run++);
  std::string addedFolder = CopyModule(added);
  EXPECT_EQ(LoadLibraryA("pfenvsearch"), nullptr);
  // Relative entries (and empty ones) are never used.
  std::string list = "relative/dir::" + envFolder + "/";
  ASSERT_TRUE(SetEnvironmentVariableA("IMAGESUITE_MODULE_PATH", list.c_str()));
  HMODULE h = LoadLibraryA("PFENVSEARCH.DLL");
  EXPECT_NE(h, nullptr);
  EXPECT_TRUE(FreeLibrary(h));
  // The module was freed just before, so the failed load that follows shows that the list is read
  // again on a later load.
  SetEnvironmentVariableA("IMAGESUITE_MODULE_PATH", nullptr);
  EXPECT_EQ(LoadLibraryA("pfenvsearch"), nullptr);

  EXPECT_EQ(LoadLibraryA(added.c_str()), nullptr);
  EXPECT_FALSE(PfAddModuleSearchFolder("relative/folder"));
  // Takes a Linux path, unlike LoadLibraryA, which is given the suite's form. The relative folder
  // before it was refused.
  ASSERT_TRUE(PfAddModuleSearchFolder(addedFolder.c_str()));
  h = LoadLibraryA(added.c_str());
  EXPECT_NE(h, nullptr);
  EXPECT_TRUE(FreeLibrary(h));
}

TEST(Modules, DataFileLoadsNeverRunCodeFromAUsersFolder) {
  std::string folder = CopyModule("pfdatafile");
  std::string full = pf::ToSuitePath(folder) + "\\pfdatafile.dll";
  SetLastError(0);
  // Loading a shared library runs its start-up code, so a request to read it as data is refused
  // for a file in such a folder. The check after it confirms that nothing was mapped.
  EXPECT_EQ(LoadLibraryExA(full.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE), nullptr);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_BAD_EXE_FORMAT);
  EXPECT_FALSE(LoadedInProcess(folder + "/libpfdatafile.so"));
  // A module of the binaries' folder is read as data by loading it.
  HMODULE h = LoadLibraryExA("pftestmodule", nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(h, nullptr);
  EXPECT_NE(FindResourceA(h, MAKEINTRESOURCE(7), RT_RCDATA), nullptr);
  EXPECT_TRUE(FreeLibrary(h));
  // Files that are no modules at all.
  std::ofstream(folder + "/notamodule.dll") << "MZ not a module";
  std::string bogus = pf::ToSuitePath(folder) + "\\notamodule.dll";
  EXPECT_EQ(LoadLibraryA(bogus.c_str()), nullptr);
  EXPECT_EQ(LoadLibraryA("no_such_module_anywhere"), nullptr);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_MOD_NOT_FOUND);
  EXPECT_EQ(LoadLibraryA(""), nullptr);
  EXPECT_EQ(LoadLibraryA(nullptr), nullptr);
}

TEST(Modules, AttachThatRefusesFailsTheLoad) {
  std::string folder = CopyModule("pfrefuse");
  std::string full = pf::ToSuitePath(folder) + "\\pfrefuse.dll";
  // The module's attach fails while this variable is set. The copy has a name of its own, so the
  // refusal is tested on a fresh load.
  ASSERT_TRUE(SetEnvironmentVariableA("PFTESTMODULE_REFUSE", "1"));
  SetLastError(0);
  EXPECT_EQ(LoadLibraryA(full.c_str()), nullptr);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_DLL_INIT_FAILED);
  SetEnvironmentVariableA("PFTESTMODULE_REFUSE", nullptr);
  // A refused attach must also undo the load. The same path then loads normally once the variable
  // is gone, so the failure leaves nothing behind.
  EXPECT_FALSE(LoadedInProcess(folder + "/libpfrefuse.so"));
  HMODULE h = LoadLibraryA(full.c_str());
  ASSERT_NE(h, nullptr);
  EXPECT_TRUE(FreeLibrary(h));
}

TEST(Modules, ThreadsLoadAndFreeConcurrently) {
  std::vector<std::thread> threads;
  // One element for each thread, so the counters need no lock; the vector is not resized while the
  // threads run.
  std::vector<int> failures(4, 0);
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t, &failures] {
      for (int i = 0; i < 25; ++i) {
        HMODULE h = LoadLibraryA("pftestmodule");
        // The export must be found between a thread's own load and free, even while other threads
        // drop their references. After 100 balanced pairs the count is back at zero, so the module
        // is no longer found.
        if (!h || !GetProcAddress(h, "PfTestModuleAdd") || !FreeLibrary(h)) ++failures[t];
      }
    });
  }
  for (auto& th : threads) th.join();
  for (int f : failures) EXPECT_EQ(f, 0);
  EXPECT_EQ(GetModuleHandleA("pftestmodule"), nullptr);
}

// ---- resources ------------------------------------------------------------------------

TEST(Resources, FoundByIdNameAndNumberString) {
  HMODULE h = LoadLibraryA("pftestmodule");
  ASSERT_NE(h, nullptr);
  struct {
    LPCSTR name;
    LPCSTR type;
    DWORD size;
    unsigned char first;
  } cases[] = {
      {MAKEINTRESOURCE(7), RT_RCDATA, 5, 1}, {"#7", RT_RCDATA, 5, 1},
      {MAKEINTRESOURCE(7), "#10", 5, 1},     {"OVERVIEWDESIGN", RT_RCDATA, 6, 'd'},
      {"overviewDesign", RT_RCDATA, 6, 'd'}, {"LOGO", "png", 3, 1},
      {MAKEINTRESOURCE(3), RT_RCDATA, 2, 1},
  };
  for (auto& c : cases) {
    HRSRC r = FindResourceA(h, c.name, c.type);
    ASSERT_NE(r, nullptr);
    // The size and first byte identify the resource, so a hit on the wrong entry is noticed. "#7"
    // and "#10" are the text forms of id 7 and of the type number of RT_RCDATA.
    EXPECT_EQ(SizeofResource(h, r), c.size);
    HGLOBAL g = LoadResource(h, r);
    ASSERT_NE(g, nullptr);
    auto* bytes = static_cast<const unsigned char*>(LockResource(g));
    EXPECT_EQ(bytes[0], c.first);
  }
  HRSRC a = FindResourceA(h, MAKEINTRESOURCE(7), RT_RCDATA);
  // This call takes the type before the name, the reverse of FindResourceA. The language given
  // does not change the result.
  EXPECT_EQ(FindResourceExA(h, RT_RCDATA, "#7", 0x0411), a);  // same handle each time
  EXPECT_EQ(memcmp(LockResource(LoadResource(h, a)), "\1\2\3\4\5", 5), 0);
  // FALSE is the success answer of FreeResource.
  EXPECT_FALSE(FreeResource(LoadResource(h, a)));

  SetLastError(0);
  EXPECT_EQ(FindResourceA(h, MAKEINTRESOURCE(8), RT_RCDATA), nullptr);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_RESOURCE_NAME_NOT_FOUND);
  // The error tells the two cases apart: above, the type exists without that id; here, the module
  // has no resource of that type.
  EXPECT_EQ(FindResourceA(h, MAKEINTRESOURCE(7), RT_BITMAP), nullptr);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_RESOURCE_TYPE_NOT_FOUND);

  // The main program has resources of its own under the same id.
  HRSRC m = FindResourceA(nullptr, MAKEINTRESOURCE(7), RT_RCDATA);
  ASSERT_NE(m, nullptr);
  EXPECT_NE(m, a);
  EXPECT_EQ(SizeofResource(nullptr, m), 3u);
  EXPECT_EQ(static_cast<const unsigned char*>(LockResource(LoadResource(nullptr, m)))[0], 9);

  // Unloading the module makes its resource handles stale.
  EXPECT_TRUE(FreeLibrary(h));
  SetLastError(0);
  // The resource handle depends on its module: once that is unloaded, both handles are refused.
  EXPECT_EQ(SizeofResource(h, a), 0u);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_HANDLE);
  EXPECT_EQ(LoadResource(h, a), nullptr);
  EXPECT_EQ(FindResourceA(h, MAKEINTRESOURCE(7), RT_RCDATA), nullptr);
}

TEST(Resources, LoadStringCopiesAndTruncates) {
  HMODULE h = LoadLibraryA("pftestmodule");
  ASSERT_NE(h, nullptr);
  const char* full = "個のｱｲﾃﾑが検索されました";  // Shift-JIS at run time
  struct {
    int size;
    int length;
  } cases[] = {
      {256, static_cast<int>(strlen(full))},
      {1, 0},
      {2, 0},  // the first character takes two bytes
      {3, 2},
      {4, 2},  // never half of "の"
      {5, 4},
      {6, 5},  // a one-byte kana
  };
  // The size includes the terminator and the length counts bytes. The text begins with two
  // characters of two bytes each, then kana of one byte. Size 4 leaves room for 3 bytes, so only
  // the first character fits and the length is 2; size 6 leaves 5, which takes 2 + 2 + 1.
  for (auto& c : cases) {
    char buf[256];
    // Filled with X so that the strlen check passes only if the call writes the terminator itself.
    memset(buf, 'X', sizeof buf);
    EXPECT_EQ(LoadStringA(h, 104, buf, c.size), c.length) << c.size;
    EXPECT_EQ(strlen(buf), static_cast<size_t>(c.length)) << c.size;
    EXPECT_EQ(memcmp(buf, full, c.length), 0) << c.size;
  }
  // Size 0: a read-only pointer to the text itself.
  LPCSTR text = nullptr;
  // With size 0 the buffer argument is taken as the address of a pointer, hence the cast. The full
  // length is returned and nothing is copied.
  EXPECT_EQ(LoadStringA(h, 104, reinterpret_cast<LPSTR>(&text), 0), static_cast<int>(strlen(full)));
  ASSERT_NE(text, nullptr);
  EXPECT_STREQ(text, full);

  char buf[64];
  EXPECT_EQ(LoadStringA(h, 1, buf, sizeof buf), 11);
  EXPECT_STREQ(buf, "Test module");
  EXPECT_EQ(LoadStringA(h, 5, buf, sizeof buf), 32);  // ids are 16 bits
  // Only the low 16 bits count: 0x20001 becomes 1, the 11 characters of "Test module".
  EXPECT_EQ(LoadStringA(h, 0x20001, buf, sizeof buf), 11);
  for (UINT missing : {2u, 300u}) {  // absent, and empty
    // The old text shows that a failed load empties the buffer instead of leaving it alone.
    strcpy(buf, "old");
    SetLastError(0);
    EXPECT_EQ(LoadStringA(h, missing, buf, sizeof buf), 0);
    EXPECT_STREQ(buf, "");
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_RESOURCE_NAME_NOT_FOUND);
  }
  // hInstance NULL is the main program.
  EXPECT_EQ(LoadStringA(nullptr, 5, buf, sizeof buf), 12);
  EXPECT_STREQ(buf, "main program");
  // String 104 belongs to the test module; the main program's table does not fall back on it.
  EXPECT_EQ(LoadStringA(nullptr, 104, buf, sizeof buf), 0);
  EXPECT_TRUE(FreeLibrary(h));
  SetLastError(0);
  EXPECT_EQ(LoadStringA(h, 1, buf, sizeof buf), 0);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_HANDLE);
}

BOOL CALLBACK Collect(HMODULE, LPCSTR, LPSTR name, LONG_PTR lParam) {
  auto* out = reinterpret_cast<std::vector<std::string>*>(lParam);
  // The name may be a number packed into the pointer, so this is tested before it is read as text.
  // Id 7 is noted as "#7".
  out->push_back(IS_INTRESOURCE(name) ? "#" + std::to_string(reinterpret_cast<uintptr_t>(name))
                                      : std::string(name));
  // Stops the enumeration at ten names; the four expected here stay below that, so the call runs
  // to its end and returns TRUE.
  return out->size() < 10;
}

BOOL CALLBACK StopAtOnce(HMODULE, LPCSTR, LPSTR, LONG_PTR) { return FALSE; }

TEST(Resources, EnumerationOrder) {
  HMODULE h = LoadLibraryA("pftestmodule");
  ASSERT_NE(h, nullptr);
  std::vector<std::string> names;
  EXPECT_TRUE(EnumResourceNamesA(h, RT_RCDATA, Collect, reinterpret_cast<LONG_PTR>(&names)));
  // Named resources come first, sorted without regard to case, followed by the numbered ones in
  // rising order.
  EXPECT_EQ(names, (std::vector<std::string>{"alpha", "OVERVIEWDESIGN", "#3", "#7"}));
  EXPECT_FALSE(EnumResourceNamesA(h, RT_RCDATA, StopAtOnce, 0));
  // A callback that stops makes the call return FALSE, as a failure does; the error code tells the
  // two apart.
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_RESOURCE_ENUM_USER_STOP);
  EXPECT_FALSE(EnumResourceNamesA(h, RT_GROUP_ICON, Collect, reinterpret_cast<LONG_PTR>(&names)));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_RESOURCE_TYPE_NOT_FOUND);
  EXPECT_TRUE(FreeLibrary(h));
}

}  // namespace

}  // namespace modules_test
