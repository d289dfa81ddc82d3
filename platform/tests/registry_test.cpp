// The registry: keys, values, enumeration, deletion, the file shared between processes.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"
#include "wait_until.h"
#include "kernel/file_io.h"
#include "kernel/profile_internal.h"
#include "kernel/registry_store.h"
#include "windows.h"

namespace registry_test {  // one unity batch may hold several test files

namespace {

// The tests look at this file directly: they parse its bytes, swap its content and check its
// permission bits, so it must be the same path the registry calls use.
std::string RegistryFile() { return pftest::TestDataFolder() + "/registry.txt"; }

// Each test works below HKCU\Software\PfTest\<test name>, created fresh.
class Registry : public ::testing::Test {
 protected:
  // Starts from an empty key. The delete comes first because keys of an earlier run stay in the
  // file, and its result is ignored because the key is absent on a first run. The disposition
  // check then proves that the delete really took the old key away.
  void SetUp() override {
    base_ = std::string("Software\\PfTest\\") +
            ::testing::UnitTest::GetInstance()->current_test_info()->name();
    RegDeleteTreeA(HKEY_CURRENT_USER, base_.c_str());
    DWORD disp = 0;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, base_.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &key_, &disp),
              ERROR_SUCCESS);
    EXPECT_EQ(disp, (DWORD)REG_CREATED_NEW_KEY);
  }
  // Closes the handle only. The keys stay in the registry after the test, so the delete in SetUp
  // is what keeps runs apart. The handle is still null here when creating the key failed.
  void TearDown() override {
    if (key_) RegCloseKey(key_);
  }
  // Turns every failure into the text "<missing>": an absent value, a refused right, a deleted key
  // or data over 256 bytes look alike to the caller. The size counts the closing NUL, so "value"
  // comes back as 6 and gives 5 characters; a size of 0 gives an empty string.
  std::string QueryString(HKEY k, const char* name) {
    char buf[256] = {};
    DWORD size = sizeof buf, type = 0;
    if (RegQueryValueExA(k, name, nullptr, &type, reinterpret_cast<BYTE*>(buf), &size) !=
        ERROR_SUCCESS)
      return "<missing>";
    return std::string(buf, size ? size - 1 : 0);
  }
  // Counts the index up until the first result other than success. An error such as a deleted key
  // therefore ends the list just as the end of the sub-keys does, and tests that care about the
  // difference call RegEnumKeyA themselves.
  std::vector<std::string> SubKeys(HKEY k) {
    std::vector<std::string> out;
    char name[300];
    for (DWORD i = 0; RegEnumKeyA(k, i, name, sizeof name) == ERROR_SUCCESS; ++i)
      out.push_back(name);
    return out;
  }
  // The path below HKCU, without the root. The two-process tests hand it to their children, which
  // open the key for themselves because a handle means nothing in another process.
  std::string base_;
  HKEY key_ = nullptr;
};

TEST(RegistryKeys, PredefinedValues) {
  // The constant is a negative 32-bit number widened with its sign, so in 64 bits the handle is
  // 0xFFFFFFFF80000000. The following checks compare the low 32 bits alone.
  EXPECT_EQ(reinterpret_cast<uintptr_t>(HKEY_CLASSES_ROOT),
            static_cast<uintptr_t>(INT64_C(-2147483648)));
  EXPECT_EQ(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(HKEY_CURRENT_USER)), 0x80000001u);
  EXPECT_EQ(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(HKEY_LOCAL_MACHINE)), 0x80000002u);
  EXPECT_EQ(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(HKEY_USERS)), 0x80000003u);
  EXPECT_EQ(RegCloseKey(HKEY_CURRENT_USER), ERROR_SUCCESS);  // nothing happens
  EXPECT_EQ(RegFlushKey(HKEY_LOCAL_MACHINE), ERROR_SUCCESS);
  // A number that is neither a predefined root nor a handle some call gave out. Open, close and
  // set must each recognise that and answer with an error.
  HKEY bogus = reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x1234));
  HKEY out;
  EXPECT_EQ(RegOpenKeyExA(bogus, "x", 0, KEY_READ, &out), ERROR_INVALID_HANDLE);
  EXPECT_EQ(RegCloseKey(bogus), ERROR_INVALID_HANDLE);
  EXPECT_EQ(RegSetValueExA(bogus, "v", 0, REG_SZ, (const BYTE*)"a", 2), ERROR_INVALID_HANDLE);
}

TEST_F(Registry, CreateOpenQueryEnumDelete) {
  // Create a small tree and check each step with its result code.
  HKEY a, b, again;
  DWORD disp;
  // One call creates both levels, Alpha and Beta. The disposition speaks of the last one.
  ASSERT_EQ(RegCreateKeyExA(key_, "Alpha\\Beta", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &b, &disp),
            ERROR_SUCCESS);
  EXPECT_EQ(disp, (DWORD)REG_CREATED_NEW_KEY);
  // Other letter case and a trailing backslash still name the same key, so this opens Beta and
  // creates nothing.
  ASSERT_EQ(
      RegCreateKeyExA(key_, "ALPHA\\beta\\", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &again, &disp),
      ERROR_SUCCESS);
  EXPECT_EQ(disp, (DWORD)REG_OPENED_EXISTING_KEY);
  EXPECT_NE(again, b);  // a new handle to the same key
  ASSERT_EQ(RegOpenKeyExA(key_, "alpha", 0, KEY_ALL_ACCESS, &a), ERROR_SUCCESS);
  ASSERT_EQ(RegCreateKeyA(key_, "Gamma", &again), ERROR_SUCCESS);
  RegCloseKey(again);

  // The calls run while the array is being filled, and a braced list is evaluated from first to
  // last. Order matters here: deleting Alpha is refused because Beta still exists at that moment.
  // The loop below merely compares results that are already stored.
  struct {
    const char* op;
    LONG got;
    LONG want;
  } steps[] = {
      {"set sz", RegSetValueExA(b, "Name", 0, REG_SZ, (const BYTE*)"value", 6), ERROR_SUCCESS},
      {"open missing", RegOpenKeyExA(key_, "Alpha\\Nope", 0, KEY_READ, &again),
       ERROR_FILE_NOT_FOUND},
      {"open leading backslash", RegOpenKeyExA(key_, "\\Alpha", 0, KEY_READ, &again),
       ERROR_BAD_PATHNAME},
      {"query missing value", RegQueryValueExA(b, "Nope", nullptr, nullptr, nullptr, nullptr),
       ERROR_FILE_NOT_FOUND},
      {"delete missing value", RegDeleteValueA(b, "Nope"), ERROR_FILE_NOT_FOUND},
      {"delete key with sub-keys", RegDeleteKeyA(key_, "Alpha"), ERROR_ACCESS_DENIED},
      {"delete missing key", RegDeleteKeyA(key_, "Nope"), ERROR_FILE_NOT_FOUND},
      {"delete null sub-key", RegDeleteKeyA(key_, nullptr), ERROR_INVALID_PARAMETER},
  };
  for (auto& s : steps) EXPECT_EQ(s.got, s.want) << s.op;
  // A recognisable non-null value, so that the check after the failed open proves the call itself
  // wrote null to the output.
  HKEY untouched = reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x99));
  again = untouched;
  EXPECT_EQ(RegOpenKeyExA(key_, "Missing", 0, KEY_READ, &again), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(again, nullptr);

  // The value was set on Beta, so asking its parent Alpha finds nothing. The next line finds it
  // under another letter case.
  EXPECT_EQ(QueryString(a, "name"), "<missing>");
  EXPECT_EQ(QueryString(b, "NAME"), "value");
  EXPECT_EQ(SubKeys(key_), (std::vector<std::string>{"Alpha", "Gamma"}));
  EXPECT_EQ(SubKeys(a), std::vector<std::string>{"Beta"});

  EXPECT_EQ(RegDeleteValueA(b, "name"), ERROR_SUCCESS);
  EXPECT_EQ(QueryString(b, "Name"), "<missing>");
  // Deletes Beta by its path from key_ while the handle b is still open on it. An open handle does
  // not hold up the deletion.
  EXPECT_EQ(RegDeleteKeyA(key_, "alpha\\BETA"), ERROR_SUCCESS);
  EXPECT_EQ(SubKeys(a), std::vector<std::string>{});
  // The handle to the deleted key is still valid as a handle but its key is gone.
  EXPECT_EQ(RegSetValueExA(b, "x", 0, REG_SZ, (const BYTE*)"", 1), ERROR_KEY_DELETED);
  EXPECT_EQ(RegQueryValueExA(b, "x", nullptr, nullptr, nullptr, nullptr), ERROR_KEY_DELETED);
  // Closing works although the key is gone, since the handle itself is still registered. The
  // second close fails because the first one gave the handle up.
  EXPECT_EQ(RegCloseKey(b), ERROR_SUCCESS);
  EXPECT_EQ(RegCloseKey(b), ERROR_INVALID_HANDLE);
  EXPECT_EQ(RegDeleteKeyA(key_, "Alpha"), ERROR_SUCCESS);
  EXPECT_EQ(RegCloseKey(a), ERROR_SUCCESS);
}

TEST_F(Registry, QueryValueSizeRules) {
  ASSERT_EQ(RegSetValueExA(key_, "Str", 0, REG_SZ, (const BYTE*)"hello", 6), ERROR_SUCCESS);
  // A string stored without its NUL still comes back NUL-terminated, one byte longer.
  ASSERT_EQ(RegSetValueExA(key_, "NoNul", 0, REG_EXPAND_SZ, (const BYTE*)"%TEMP%", 6),
            ERROR_SUCCESS);
  DWORD dw = 0x11223344;
  ASSERT_EQ(RegSetValueExA(key_, "Num", 0, REG_DWORD, (const BYTE*)&dw, 4), ERROR_SUCCESS);

  // The sizes a query must report. "hello" was stored with its NUL and stays at 6, "%TEMP%" was
  // stored as 6 bytes without one and reads as 7, and the number has no terminator and stays at 4.
  struct {
    const char* name;
    DWORD type;
    DWORD size;
  } cases[] = {{"Str", REG_SZ, 6}, {"NoNul", REG_EXPAND_SZ, 7}, {"Num", REG_DWORD, 4}};
  for (auto& c : cases) {
    DWORD type = 0, size = 0;
    // Null buffer: the size only.
    EXPECT_EQ(RegQueryValueExA(key_, c.name, nullptr, &type, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(size, c.size) << c.name;
    EXPECT_EQ(type, c.type) << c.name;
    // One byte short: ERROR_MORE_DATA, the size needed, the buffer untouched.
    BYTE buf[16];
    // None of the three values begins with 0xEE, so a call that copied even part of the data
    // before failing would change buf[0].
    memset(buf, 0xEE, sizeof buf);
    size = c.size - 1;
    type = 0;
    EXPECT_EQ(RegQueryValueExA(key_, c.name, nullptr, &type, buf, &size), ERROR_MORE_DATA);
    EXPECT_EQ(size, c.size);
    EXPECT_EQ(type, c.type);
    EXPECT_EQ(buf[0], 0xEE);
    // Large enough: the data and its size.
    size = sizeof buf;
    EXPECT_EQ(RegQueryValueExA(key_, c.name, nullptr, nullptr, buf, &size), ERROR_SUCCESS);
    EXPECT_EQ(size, c.size);
  }
  char s[16];
  DWORD size = sizeof s;
  RegQueryValueExA(key_, "NoNul", nullptr, nullptr, (BYTE*)s, &size);
  EXPECT_STREQ(s, "%TEMP%");
  DWORD back = 0;
  size = sizeof back;
  RegQueryValueExA(key_, "Num", nullptr, nullptr, (BYTE*)&back, &size);
  EXPECT_EQ(back, 0x11223344u);
  // A data buffer without a size is refused; neither buffer nor size only tests existence.
  EXPECT_EQ(RegQueryValueExA(key_, "Num", nullptr, nullptr, (BYTE*)&back, nullptr),
            ERROR_INVALID_PARAMETER);
  EXPECT_EQ(RegQueryValueExA(key_, "Num", nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
  // Four bytes are announced but the pointer is null, so the call must report an error and store
  // nothing under this name.
  EXPECT_EQ(RegSetValueExA(key_, "Bad", 0, REG_BINARY, nullptr, 4), ERROR_NOACCESS);
}

TEST_F(Registry, BinaryAndMultiStringValuesSurviveTheFile) {
  std::string all;
  // Each byte value once, among them NUL, newline, quote and percent sign, which the text file has
  // to carry without confusing its own syntax.
  for (int i = 0; i < 256; ++i) all.push_back(static_cast<char>(i));
  ASSERT_EQ(RegSetValueExA(key_, "Bin", 0, REG_BINARY, (const BYTE*)all.data(), 256),
            ERROR_SUCCESS);
  // The array's own closing NUL follows the one written out, which gives the double NUL that ends
  // a REG_MULTI_SZ. The size is 4 + 10 + 3 + 1 = 18 bytes.
  const char multi[] = "one\0two words\0\x95\x5C\0";  // the last string is 表
  ASSERT_EQ(RegSetValueExA(key_, "Multi", 0, REG_MULTI_SZ, (const BYTE*)multi, sizeof multi),
            ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueExA(key_, "Empty", 0, REG_BINARY, (const BYTE*)"", 0), ERROR_SUCCESS);
  // The value names carry odd bytes too.
  const char odd[] = "a \"quoted\" %20 name\\with\tbits";
  ASSERT_EQ(RegSetValueExA(key_, odd, 0, REG_DWORD, (const BYTE*)"\1\0\0\0", 4), ERROR_SUCCESS);

  // Parse the file on its own, as another process would.
  std::ifstream in(RegistryFile(), std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The file holds printable ASCII and newlines and nothing else, so each other byte in a name or
  // in data must have been written as an escape.
  for (unsigned char c : bytes) ASSERT_TRUE(c == '\n' || (c >= 0x20 && c < 0x7F)) << int(c);
  pf::reg::Store store;
  ASSERT_TRUE(pf::reg::ParseStore(bytes, store));
  // Writing the parsed tree again must give the same bytes. That shows the parser dropped nothing
  // and that order and escaping are the same on each write.
  EXPECT_EQ(pf::reg::SerializeStore(store), bytes);
  const pf::reg::Key* k = &store.roots[pf::reg::kCurrentUser];
  // The children are looked up by upper-case names. The last one is this test's own name, which
  // SetUp made part of the path, so renaming the test means changing this string too.
  for (const char* name : {"SOFTWARE", "PFTEST", "BINARYANDMULTISTRINGVALUESSURVIVETHEFILE"}) {
    auto it = k->children.find(name);
    ASSERT_NE(it, k->children.end()) << name;
    k = it->second.get();
  }
  // Values keep the order in which they were set: Bin, Multi, Empty, then the one with the odd
  // name. The indexes below rely on that.
  ASSERT_EQ(k->values.size(), 4u);
  EXPECT_EQ(k->values[0].data, all);
  EXPECT_EQ(k->values[1].data, std::string(multi, sizeof multi));
  EXPECT_EQ(k->values[1].type, (DWORD)REG_MULTI_SZ);
  EXPECT_EQ(k->values[2].data, "");
  EXPECT_EQ(k->values[3].name, odd);

  BYTE buf[300];
  DWORD size = sizeof buf, type;
  ASSERT_EQ(RegQueryValueExA(key_, "bin", nullptr, &type, buf, &size), ERROR_SUCCESS);
  EXPECT_EQ(size, 256u);
  EXPECT_EQ(std::string((char*)buf, size), all);
  // The size is input and output at once. The query before left 256 in it, so the capacity has to
  // be set again before each call.
  size = sizeof buf;
  ASSERT_EQ(RegQueryValueExA(key_, "Empty", nullptr, &type, buf, &size), ERROR_SUCCESS);
  EXPECT_EQ(size, 0u);
}

TEST_F(Registry, EnumerationOrderAndLimits) {
  // Created out of order on purpose: the enumeration below must give them sorted by name, not in
  // the order of creation.
  for (const char* name : {"zeta", "Alpha", "mid", "BETA"}) {
    HKEY k;
    ASSERT_EQ(RegCreateKeyA(key_, name, &k), ERROR_SUCCESS);
    RegCloseKey(k);
  }
  EXPECT_EQ(SubKeys(key_), (std::vector<std::string>{"Alpha", "BETA", "mid", "zeta"}));
  char name[8];
  DWORD cch = 5;  // "Alpha" needs 6
  EXPECT_EQ(RegEnumKeyExA(key_, 0, name, &cch, nullptr, nullptr, nullptr, nullptr),
            ERROR_MORE_DATA);
  cch = 6;
  FILETIME ft = {};
  char cls[4] = "x";
  DWORD ccls = sizeof cls;
  EXPECT_EQ(RegEnumKeyExA(key_, 0, name, &cch, nullptr, cls, &ccls, &ft), ERROR_SUCCESS);
  // On input the count is the room including the NUL, on output the length without it: 6 goes in
  // and 5 comes out for "Alpha".
  EXPECT_EQ(cch, 5u);
  EXPECT_STREQ(name, "Alpha");
  // No class was given when the key was created, so the class reads as an empty string of length 0
  // and the "x" put there before is overwritten.
  EXPECT_EQ(ccls, 0u);
  EXPECT_STREQ(cls, "");
  EXPECT_NE(ft.dwHighDateTime, 0u);
  // The four sub-keys have the indexes 0 to 3, so 4 is past the end. Index 1 is "BETA", which
  // needs 5 bytes with its NUL and is offered 4.
  EXPECT_EQ(RegEnumKeyA(key_, 4, name, sizeof name), ERROR_NO_MORE_ITEMS);
  EXPECT_EQ(RegEnumKeyA(key_, 1, name, 4), ERROR_MORE_DATA);

  // Values enumerate in the order first set; setting again keeps the place.
  DWORD one = 1;
  for (const char* v : {"second", "First", "third"})
    ASSERT_EQ(RegSetValueExA(key_, v, 0, REG_DWORD, (const BYTE*)&one, 4), ERROR_SUCCESS);
  // Setting "FIRST" replaces the type and the data of "First" but keeps its place and its first
  // spelling. The list below therefore shows First:1:5, type REG_SZ with 4 letters and a NUL.
  ASSERT_EQ(RegSetValueExA(key_, "FIRST", 0, REG_SZ, (const BYTE*)"text", 5), ERROR_SUCCESS);
  std::vector<std::string> names;
  for (DWORD i = 0;; ++i) {
    char vn[32];
    // All of these are set afresh in each round because the call writes the name's length over the
    // capacity in cvn.
    DWORD cvn = sizeof vn, type, size = 0;
    LONG e = RegEnumValueA(key_, i, vn, &cvn, nullptr, &type, nullptr, &size);
    if (e == ERROR_NO_MORE_ITEMS) break;
    ASSERT_EQ(e, ERROR_SUCCESS);
    EXPECT_EQ(cvn, strlen(vn));
    names.push_back(std::string(vn) + ":" + std::to_string(type) + ":" + std::to_string(size));
  }
  EXPECT_EQ(names, (std::vector<std::string>{"second:4:4", "First:1:5", "third:4:4"}));
  char vn[3];
  DWORD cvn = sizeof vn, size = 2;
  BYTE data[8];
  EXPECT_EQ(RegEnumValueA(key_, 0, vn, &cvn, nullptr, nullptr, data, &size),
            ERROR_MORE_DATA);  // name
  char vn2[16];
  // The name "First" now fits, and it is the data that does not: 2 bytes are offered for 5.
  cvn = sizeof vn2;
  size = 2;
  EXPECT_EQ(RegEnumValueA(key_, 1, vn2, &cvn, nullptr, nullptr, data, &size), ERROR_MORE_DATA);
  EXPECT_EQ(size, 5u);  // the size the data needs

  DWORD subKeys, maxSub, values, maxName, maxData, sd;
  ASSERT_EQ(RegQueryInfoKeyA(key_, nullptr, nullptr, nullptr, &subKeys, &maxSub, nullptr, &values,
                             &maxName, &maxData, &sd, nullptr),
            ERROR_SUCCESS);
  EXPECT_EQ(subKeys, 4u);
  // The longest names are counted without their NUL, "Alpha" with 5 and "second" with 6, while the
  // longest data is counted in stored bytes, 5 for "text" with its NUL.
  EXPECT_EQ(maxSub, 5u);
  EXPECT_EQ(values, 3u);
  EXPECT_EQ(maxName, 6u);
  EXPECT_EQ(maxData, 5u);
  EXPECT_EQ(sd, 0u);
}

TEST_F(Registry, DefaultValuesAndTheShortForms) {
  // RegSetValueA creates the sub-key and takes the length from the string.
  ASSERT_EQ(RegSetValueA(key_, "Sub\\Deeper", REG_SZ, "default text", 3), ERROR_SUCCESS);
  char buf[32];
  LONG size = sizeof buf;
  ASSERT_EQ(RegQueryValueA(key_, "sub\\deeper", buf, &size), ERROR_SUCCESS);
  EXPECT_STREQ(buf, "default text");
  // Twelve characters and the NUL. Had the length 3 passed to RegSetValueA counted, the text would
  // have been cut short.
  EXPECT_EQ(size, 13);
  // The default value is the value with an empty name.
  EXPECT_EQ(QueryString(key_, "<none>"), "<missing>");
  HKEY deeper;
  ASSERT_EQ(RegOpenKeyA(key_, "Sub\\Deeper", &deeper), ERROR_SUCCESS);
  EXPECT_EQ(QueryString(deeper, ""), "default text");
  EXPECT_EQ(QueryString(deeper, nullptr), "default text");
  RegCloseKey(deeper);
  // A key without a default value reads as "" through RegQueryValueA.
  size = sizeof buf;
  ASSERT_EQ(RegQueryValueA(key_, "Sub", buf, &size), ERROR_SUCCESS);
  // The size is 1 for the NUL alone. This differs from RegQueryValueExA, which reports an absent
  // value as not found.
  EXPECT_EQ(size, 1);
  EXPECT_STREQ(buf, "");
  size = 0;
  EXPECT_EQ(RegQueryValueA(key_, "Sub\\Deeper", nullptr, &size), ERROR_SUCCESS);
  EXPECT_EQ(size, 13);
  size = 4;
  EXPECT_EQ(RegQueryValueA(key_, "Sub\\Deeper", buf, &size), ERROR_MORE_DATA);
  EXPECT_EQ(size, 13);
  EXPECT_EQ(RegQueryValueA(key_, "Nope", buf, &size), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegSetValueA(key_, "Sub", REG_DWORD, "x", 1), ERROR_INVALID_PARAMETER);
  // RegOpenKeyA / RegCreateKeyA with no sub-key give the same handle back.
  HKEY same;
  ASSERT_EQ(RegOpenKeyA(key_, "", &same), ERROR_SUCCESS);
  // No second handle was opened, so closing this one would close key_ as well. That is why the
  // test leaves it alone.
  EXPECT_EQ(same, key_);
  ASSERT_EQ(RegCreateKeyA(HKEY_CURRENT_USER, nullptr, &same), ERROR_SUCCESS);
  EXPECT_EQ(same, HKEY_CURRENT_USER);
  ASSERT_EQ(RegSetValueExA(key_, nullptr, 0, REG_SZ, (const BYTE*)"top", 4), ERROR_SUCCESS);
  EXPECT_EQ(QueryString(key_, ""), "top");
  EXPECT_EQ(RegDeleteValueA(key_, ""), ERROR_SUCCESS);
}

TEST_F(Registry, ShiftJisNamesAreOneComponentEach) {
  // ソフト (83 5C ...) and 表示 (95 5C ...): their trail byte 0x5C is not a separator.
  const char* path = "\x83\x5C\x83\x74\x83\x67\\\x95\x5C\x8E\xA6";
  HKEY k;
  ASSERT_EQ(RegCreateKeyA(key_, path, &k), ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueExA(k, "\x83\x5C", 0, REG_SZ, (const BYTE*)"\x95\x5C", 3), ERROR_SUCCESS);
  RegCloseKey(k);
  // The first component must come back whole. Splitting at each 0x5C byte would have cut it after
  // its first byte and made keys with broken names.
  EXPECT_EQ(SubKeys(key_), std::vector<std::string>{"\x83\x5C\x83\x74\x83\x67"});
  HKEY soft;
  ASSERT_EQ(RegOpenKeyA(key_, "\x83\x5C\x83\x74\x83\x67", &soft), ERROR_SUCCESS);
  EXPECT_EQ(SubKeys(soft), std::vector<std::string>{"\x95\x5C\x8E\xA6"});
  RegCloseKey(soft);
  ASSERT_EQ(RegOpenKeyExA(key_, path, 0, KEY_READ, &k), ERROR_SUCCESS);
  EXPECT_EQ(QueryString(k, "\x83\x5C"), "\x95\x5C");
  RegCloseKey(k);
  // Folding stays out of double-byte characters: 83 61 (ヂ) is not 83 41 (ア).
  ASSERT_EQ(RegCreateKeyA(key_, "\x83\x61", &k), ERROR_SUCCESS);
  RegCloseKey(k);
  EXPECT_EQ(RegOpenKeyA(key_, "\x83\x41", &k), ERROR_FILE_NOT_FOUND);
}

TEST_F(Registry, RecursiveDelete) {
  const char* keys[] = {"Tree\\A\\A1", "Tree\\A\\A2\\Deep", "Tree\\B", "Keep"};
  for (const char* p : keys) {
    HKEY k;
    ASSERT_EQ(RegCreateKeyA(key_, p, &k), ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExA(k, "v", 0, REG_SZ, (const BYTE*)"x", 2), ERROR_SUCCESS);
    RegCloseKey(k);
  }
  HKEY a;
  // A handle into the tree, taken before the deletion, to see below what becomes of it.
  ASSERT_EQ(RegOpenKeyA(key_, "Tree\\A", &a), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteKeyA(key_, "Tree"), ERROR_ACCESS_DENIED);
  EXPECT_EQ(RegDeleteTreeA(key_, "tree"), ERROR_SUCCESS);
  EXPECT_EQ(SubKeys(key_), std::vector<std::string>{"Keep"});
  // The key of this handle is already deleted, yet the null buffer is what gets reported:
  // arguments are checked before the key is. With a proper buffer the next call reports the
  // deletion.
  EXPECT_EQ(RegEnumKeyA(a, 0, nullptr, 0), ERROR_INVALID_PARAMETER);
  char name[8];
  EXPECT_EQ(RegEnumKeyA(a, 0, name, sizeof name), ERROR_KEY_DELETED);
  RegCloseKey(a);
  EXPECT_EQ(RegDeleteTreeA(key_, "Tree"), ERROR_FILE_NOT_FOUND);
  // No sub-key: everything below the key and its values go, the key stays.
  EXPECT_EQ(RegDeleteTreeA(key_, nullptr), ERROR_SUCCESS);
  // Starts at 9 so that the zeros below can only come from the call.
  DWORD subKeys = 9, values = 9;
  ASSERT_EQ(RegQueryInfoKeyA(key_, nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr, &values,
                             nullptr, nullptr, nullptr, nullptr),
            ERROR_SUCCESS);
  EXPECT_EQ(subKeys, 0u);
  EXPECT_EQ(values, 0u);
}

TEST_F(Registry, AccessRightsOfHandles) {
  HKEY ro, sub;
  // Rights belong to the handle, not to the key: the same key stays writable through key_ while
  // this handle refuses to set, delete and create.
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, base_.c_str(), 0, KEY_READ, &ro), ERROR_SUCCESS);
  EXPECT_EQ(RegSetValueExA(ro, "v", 0, REG_SZ, (const BYTE*)"x", 2), ERROR_ACCESS_DENIED);
  EXPECT_EQ(RegDeleteValueA(ro, "v"), ERROR_ACCESS_DENIED);
  EXPECT_EQ(RegCreateKeyExA(ro, "New", 0, nullptr, 0, KEY_READ, nullptr, &sub, nullptr),
            ERROR_ACCESS_DENIED);
  char name[8];
  // Reading is allowed and finds no sub-key, which also shows that the refused creation of "New"
  // left nothing behind.
  EXPECT_EQ(RegEnumKeyA(ro, 0, name, sizeof name), ERROR_NO_MORE_ITEMS);
  RegCloseKey(ro);
  HKEY wo;
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, base_.c_str(), 0, KEY_SET_VALUE, &wo), ERROR_SUCCESS);
  EXPECT_EQ(RegSetValueExA(wo, "v", 0, REG_SZ, (const BYTE*)"x", 2), ERROR_SUCCESS);
  // Asking merely whether the value exists already needs the right to query, which a handle opened
  // for setting values lacks.
  EXPECT_EQ(RegQueryValueExA(wo, "v", nullptr, nullptr, nullptr, nullptr), ERROR_ACCESS_DENIED);
  RegCloseKey(wo);
}

TEST_F(Registry, ClassesRootIsAViewOfMachineClasses) {
  HKEY ext;
  ASSERT_EQ(RegCreateKeyA(HKEY_CLASSES_ROOT, ".pftest", &ext), ERROR_SUCCESS);
  // The length of 0 is ignored for strings, as the full text read back below shows.
  ASSERT_EQ(RegSetValueA(ext, nullptr, REG_SZ, "PfTest.Image", 0), ERROR_SUCCESS);
  RegCloseKey(ext);
  char buf[32];
  LONG size = sizeof buf;
  ASSERT_EQ(RegQueryValueA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Classes\\.PFTEST", buf, &size),
            ERROR_SUCCESS);
  EXPECT_STREQ(buf, "PfTest.Image");
  // This key lies outside base_, where the delete in SetUp does not reach, so the test removes it
  // itself.
  EXPECT_EQ(RegDeleteKeyA(HKEY_CLASSES_ROOT, ".pftest"), ERROR_SUCCESS);
}

TEST_F(Registry, ThreadsWritingTogetherLoseNothing) {
  // Four threads write 20 differently named values each through one shared handle. If two of them
  // changed the same old state and one result replaced the other, the count below would be less
  // than 80.
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([this, t] {
      for (int i = 0; i < 20; ++i) {
        std::string name = "t" + std::to_string(t) + "_" + std::to_string(i);
        RegSetValueExA(key_, name.c_str(), 0, REG_SZ, (const BYTE*)name.c_str(),
                       static_cast<DWORD>(name.size() + 1));
      }
    });
  for (auto& th : threads) th.join();
  DWORD values = 0;
  RegQueryInfoKeyA(key_, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, nullptr,
                   nullptr, nullptr, nullptr);
  EXPECT_EQ(values, 80u);
}

TEST_F(Registry, ForeignFileIsNeitherReadNorOverwritten) {
  // Keeps the real content, which holds this test's key and whatever other tests left, to put it
  // back before the test ends.
  std::string saved;
  {
    std::ifstream in(RegistryFile(), std::ios::binary);
    saved.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  const std::string junk = "not a registry file\n";
  {
    std::ofstream out(RegistryFile(), std::ios::binary | std::ios::trunc);
    out << junk;
  }
  HKEY k;
  // Reading treats the unknown content as an empty registry, so the key is simply not found.
  // Writing has to fail with ERROR_BADDB instead, because saving would replace a file that is not
  // the registry's.
  EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, base_.c_str(), 0, KEY_READ, &k), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegCreateKeyA(HKEY_CURRENT_USER, "Software\\New", &k), ERROR_BADDB);
  EXPECT_EQ(RegSetValueExA(HKEY_CURRENT_USER, "v", 0, REG_SZ, (const BYTE*)"x", 2), ERROR_BADDB);
  {
    std::ifstream in(RegistryFile(), std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()),
              junk);
  }
  {
    std::ofstream out(RegistryFile(), std::ios::binary | std::ios::trunc);
    out << saved;
  }
  EXPECT_EQ(QueryString(key_, "none"), "<missing>");
  // This write goes before the look at the folder and the permission bits, so that both are
  // checked after the registry has saved its file. It also shows that key_ works again without
  // being reopened.
  EXPECT_EQ(RegSetValueExA(key_, "v", 0, REG_SZ, (const BYTE*)"x", 2), ERROR_SUCCESS);
  // No temporary files stay behind, and the file is the user's alone.
  std::vector<std::string> leftovers;
  if (DIR* d = opendir(pftest::TestDataFolder().c_str())) {
    while (dirent* e = readdir(d))
      if (strstr(e->d_name, "registry.txt") && strcmp(e->d_name, "registry.txt"))
        leftovers.push_back(e->d_name);
    closedir(d);
  }
  EXPECT_EQ(leftovers, std::vector<std::string>{});
  struct stat st;
  ASSERT_EQ(stat(RegistryFile().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// A FIFO in the file's place (its other end opened by nobody) reads as no file, at once. The
// call runs on a thread so that a reader stuck in open() fails the test instead of hanging it.
TEST_F(Registry, FifoInTheFilesPlaceReadsAsNoFile) {
  std::string saved;
  {
    std::ifstream in(RegistryFile(), std::ios::binary);
    saved.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // The name must be free first, since mkfifo fails on a path that exists.
  ASSERT_EQ(unlink(RegistryFile().c_str()), 0);
  ASSERT_EQ(mkfifo(RegistryFile().c_str(), 0600), 0);
  // A value other than the expected result, so a thread that never stored its answer cannot pass
  // for success.
  LONG result = -1;
  // A lambda without captures, because it has to convert to the plain function pointer
  // CreateThread takes. The result therefore travels through the pointer argument.
  auto run = [](LPVOID p) -> DWORD {
    HKEY k;
    *static_cast<LONG*>(p) = RegOpenKeyExA(HKEY_CURRENT_USER, "Software", 0, KEY_READ, &k);
    return 0;
  };
  HANDLE t = CreateThread(nullptr, 0, run, &result, 0, nullptr);
  ASSERT_NE(t, nullptr);
  DWORD waited = WaitForSingleObject(t, 30000);
  if (waited == WAIT_TIMEOUT) {  // open the other end so that the stuck reader goes on
    // O_NONBLOCK keeps this open from waiting in its turn: without a reader it fails at once. Once
    // a reader has been joined and the descriptor is closed again, that reader sees the end of the
    // file.
    int fd = open(RegistryFile().c_str(), O_WRONLY | O_NONBLOCK);
    if (fd >= 0) close(fd);
    // The thread writes to a local variable of this test, so the test must not return while it
    // still runs.
    WaitForSingleObject(t, INFINITE);
  }
  CloseHandle(t);
  // The FIFO has to go before the content is written back, since opening it for writing would wait
  // for a reader. The checks stand after the restoring, so a failure still leaves the later tests
  // their registry.
  unlink(RegistryFile().c_str());
  std::ofstream(RegistryFile(), std::ios::binary) << saved;
  // A newly created file takes its mode from the process's umask, so the owner-only mode is set by
  // hand.
  chmod(RegistryFile().c_str(), 0600);
  EXPECT_EQ(waited, (DWORD)WAIT_OBJECT_0);
  EXPECT_EQ(result, ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegSetValueExA(key_, "v", 0, REG_SZ, (const BYTE*)"x", 2), ERROR_SUCCESS);
}

}  // namespace

// Children for the two-process tests. args[0] is the key path below HKCU.
PF_CHILD(registry_reader) {
  // Each step that fails returns its own exit code, from 10 to 16, so the status the parent
  // receives tells which one it was.
  HKEY k;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, args.at(0).c_str(), 0, KEY_ALL_ACCESS, &k) != ERROR_SUCCESS)
    return 10;
  char buf[64];
  DWORD size = sizeof buf, type = 0;
  if (RegQueryValueExA(k, "FromParent", nullptr, &type, (BYTE*)buf, &size) != ERROR_SUCCESS)
    return 11;
  if (type != REG_SZ || std::string(buf) != "parent wrote this") return 12;
  BYTE bin[4];
  size = sizeof bin;
  if (RegQueryValueExA(k, "Bin", nullptr, &type, bin, &size) != ERROR_SUCCESS || size != 4 ||
      type != REG_BINARY || bin[0] != 0 || bin[3] != 0xFF)
    return 13;
  // Answer: a value, a new sub-key, and the deletion of a key the parent made.
  DWORD n = 77;
  if (RegSetValueExA(k, "FromChild", 0, REG_DWORD, (const BYTE*)&n, 4) != ERROR_SUCCESS) return 14;
  HKEY sub;
  if (RegCreateKeyA(k, "ChildKey", &sub) != ERROR_SUCCESS) return 15;
  RegCloseKey(sub);
  if (RegDeleteKeyA(k, "DeleteMe") != ERROR_SUCCESS) return 16;
  RegCloseKey(k);
  return 0;
}

PF_CHILD(registry_writer) {
  HKEY k;
  // The parent has already made this key in SetUp, so the call opens it. The names written below
  // begin with "child" and cannot collide with the parent's.
  if (RegCreateKeyA(HKEY_CURRENT_USER, args.at(0).c_str(), &k) != ERROR_SUCCESS) return 10;
  for (int i = 0; i < 30; ++i) {
    std::string name = "child" + std::to_string(i);
    if (RegSetValueExA(k, name.c_str(), 0, REG_SZ, (const BYTE*)name.c_str(),
                       static_cast<DWORD>(name.size() + 1)) != ERROR_SUCCESS)
      return 11;
  }
  RegCloseKey(k);
  return 0;
}

// Sets the value "late" of the key args[0], stopping itself once while it holds the
// replacement's hold on the file, just before its rename.
PF_CHILD(registry_stalled_writer) {
  pf::SetReplaceHook([](pf::ReplaceStage stage) {
    if (stage != pf::ReplaceStage::kBeforeRename) return;
    // The hook is removed before the stop, so that a second attempt at the same write, after the
    // process is let go on, runs through without stopping again.
    pf::SetReplaceHook(nullptr);
    // SIGSTOP cannot be caught or ignored. The process stays inside RegSetValueExA until the
    // parent sends SIGCONT.
    raise(SIGSTOP);
  });
  HKEY k;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, args.at(0).c_str(), 0, KEY_ALL_ACCESS, &k) != ERROR_SUCCESS)
    return 10;
  const LONG e = RegSetValueExA(k, "late", 0, REG_SZ, (const BYTE*)"child", 6);
  RegCloseKey(k);
  return e == ERROR_SUCCESS ? 0 : 11;
}

namespace {

TEST_F(Registry, SecondProcessSeesWritesBothWays) {
  ASSERT_EQ(RegSetValueExA(key_, "FromParent", 0, REG_SZ, (const BYTE*)"parent wrote this", 18),
            ERROR_SUCCESS);
  const BYTE bin[4] = {0, 1, 0x80, 0xFF};
  ASSERT_EQ(RegSetValueExA(key_, "Bin", 0, REG_BINARY, bin, 4), ERROR_SUCCESS);
  HKEY del;
  ASSERT_EQ(RegCreateKeyA(key_, "DeleteMe", &del), ERROR_SUCCESS);
  RegCloseKey(del);
  // The parent has read everything (its tree is current) before the child changes the file.
  EXPECT_EQ(SubKeys(key_), std::vector<std::string>{"DeleteMe"});

  auto child = pftest::ChildProcess::Start("registry_reader", {base_});
  ASSERT_EQ(child.Wait(), 0);

  DWORD n = 0, size = sizeof n, type = 0;
  ASSERT_EQ(RegQueryValueExA(key_, "FromChild", nullptr, &type, (BYTE*)&n, &size), ERROR_SUCCESS);
  EXPECT_EQ(type, (DWORD)REG_DWORD);
  EXPECT_EQ(n, 77u);
  // Through the handle opened before the child ran, the parent sees both the new key and the
  // deletion, so it must have noticed that the file changed since its own last read.
  EXPECT_EQ(SubKeys(key_), std::vector<std::string>{"ChildKey"});
}

TEST_F(Registry, TwoProcessesWritingTogetherLoseNothing) {
  // The child starts writing while the loop below runs, with nothing to order the two. Each save
  // must therefore build on the other process's latest one.
  auto child = pftest::ChildProcess::Start("registry_writer", {base_});
  for (int i = 0; i < 30; ++i) {
    std::string name = "parent" + std::to_string(i);
    ASSERT_EQ(RegSetValueExA(key_, name.c_str(), 0, REG_SZ, (const BYTE*)name.c_str(),
                             static_cast<DWORD>(name.size() + 1)),
              ERROR_SUCCESS);
  }
  // The child has to be finished before the values are read, or some of its 30 could still be to
  // come.
  ASSERT_EQ(child.Wait(), 0);
  for (const char* who : {"parent", "child"})
    for (int i = 0; i < 30; ++i) {
      std::string name = who + std::to_string(i);
      EXPECT_EQ(QueryString(key_, name.c_str()), name);
    }
}

// A process stopped in the middle of its registry write keeps no other process from writing:
// this one's writes succeed while the other stands stopped, and the other, let go on, writes
// its value again over the newer file, so that both are kept.
TEST_F(Registry, AWriterStoppedInTheMiddleOfItsWriteDelaysNoOtherWriter) {
  auto child = pftest::ChildProcess::Start("registry_stalled_writer", {base_});
  // Writing begins only once the child really stands stopped in the middle of its save; otherwise
  // the test could pass without the two ever meeting.
  ASSERT_TRUE(pftest::WaitUntil([&] { return child.Stopped(); }, "the writer's stop"));
  std::atomic<int> written{0};
  // The writes run on a thread of their own, so that if they do get stuck behind the stopped
  // child, the wait below runs out instead of the whole test hanging.
  std::thread writes([&] {
    for (int i = 0; i < 5; ++i) {
      const std::string name = "parent" + std::to_string(i);
      if (RegSetValueExA(key_, name.c_str(), 0, REG_SZ, (const BYTE*)name.c_str(),
                         static_cast<DWORD>(name.size() + 1)) == ERROR_SUCCESS)
        ++written;
    }
  });
  const bool ended = pftest::WaitUntil([&] { return written.load() == 5; }, "the writes");
  // The child must go on before the join. If the writes were waiting for it, joining first would
  // leave both processes waiting for good.
  kill(child.pid(), SIGCONT);
  writes.join();
  // Checked after the join, because leaving the test with a thread still joinable would end the
  // whole program.
  EXPECT_TRUE(ended);
  ASSERT_EQ(child.Wait(), 0);
  // The child's value was begun on an older state of the file. Finding it together with the
  // parent's five shows that neither save replaced the other.
  EXPECT_EQ(QueryString(key_, "late"), "child");
  for (int i = 0; i < 5; ++i) {
    const std::string name = "parent" + std::to_string(i);
    EXPECT_EQ(QueryString(key_, name.c_str()), name);
  }
}

TEST(RegistryStore, ParserSkipsDamagedLines) {
  std::string file =
      "IMAGESUITE-REGISTRY 1\n"
      "V \"orphan\" 1 \"x\"\n"  // a value before any key
      "K \"HKEY_CURRENT_USER\\A\\B\" 0000000000000001\n"
      "V \"ok\" 4 \"%01%00%00%00\"\n"
      "V \"bad escape\" 1 \"%G1\"\n"
      "V \"short\" 1 \"%4\"\n"
      "V \"unterminated 1 \"x\"\n"
      "V \"badtype\" x \"\"\n"
      "K \"HKEY_NOWHERE\\C\" 0000000000000001\n"
      "V \"lost\" 1 \"\"\n"                                 // belongs to the skipped key
      "K \"HKEY_CURRENT_USER\\A\\\\D\" 0000000000000001\n"  // empty name
      "K \"HKEY_CURRENT_USER\\a\" zz\n"
      "garbage\n";
  pf::reg::Store store;
  // Damage to single lines does not fail the parse; each bad line is dropped and reading goes on
  // with the next.
  ASSERT_TRUE(pf::reg::ParseStore(file, store));
  auto& hkcu = store.roots[pf::reg::kCurrentUser];
  // Only the path A\B is left. The unknown root, the path with an empty component and the line
  // whose number is "zz" have added no key.
  ASSERT_EQ(hkcu.children.size(), 1u);
  auto& a = *hkcu.children.at("A");
  ASSERT_EQ(a.children.size(), 1u);
  auto& b = *a.children.at("B");
  // Of the values under B just "ok" remains. An escape needs two hex digits after the percent
  // sign, so "%G1" and "%4" are refused, as are the open quote and the type that is no number.
  ASSERT_EQ(b.values.size(), 1u);
  EXPECT_EQ(b.values[0].name, "ok");
  // The length is given because a string built from the literal alone would end at its first NUL
  // and hold one byte.
  EXPECT_EQ(b.values[0].data, std::string("\1\0\0\0", 4));
  // Another number in the header line refuses the whole text, while a text with nothing in it is
  // accepted.
  EXPECT_FALSE(pf::reg::ParseStore("IMAGESUITE-REGISTRY 2\n", store));
  EXPECT_TRUE(pf::reg::ParseStore("", store));
}

}  // namespace

}  // namespace registry_test
