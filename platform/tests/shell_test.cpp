// Item-ID lists and special folders: the byte layout of the lists, decoding them back to
// paths (also malformed and foreign lists), and the special-folder table over a private
// $HOME and XDG configuration.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "child_process.h"
#include "kernel/paths_internal.h"
#include "shell/shell_internal.h"
#include "test_folder.h"
#include "windows.h"

namespace shell_test {  // one unity batch may hold several test files

namespace {

using pf::shell::Bytes;

// Plain literals in these tests hold the ANSI bytes the suite API takes, while names on disk are
// UTF-8, so Linux paths are built from u8 literals. The cast is needed because char8_t pointers
// don't convert to const char*.
const char* U8(const char8_t* s) { return reinterpret_cast<const char*>(s); }

// A fresh folder per test, by Linux path and suite path.
class ShellIdList : public pftest::FolderTest {
 protected:
  void SetUp() override { MakeFolder("idlist"); }
};

// 2008-09-12 20:27:18 UTC: FAT date 0x392C, time 0xA369.
void SetTimes(const std::string& linuxPath) {
  // The seconds are even because FAT time counts in steps of two: 0xA369 splits into 20 hours, 27
  // minutes and 9 steps, which is 18 seconds. An odd second could not be compared exactly. Access
  // and write time get the same value.
  struct timespec ts[2];
  ts[0].tv_sec = ts[1].tv_sec = 1221251238;
  ts[0].tv_nsec = ts[1].tv_nsec = 0;
  ASSERT_EQ(utimensat(AT_FDCWD, linuxPath.c_str(), ts, 0), 0);
}

// Little-endian, put together from single bytes because items may start at odd offsets: the first
// item after root and drive starts at 45. Nothing is range-checked, so the caller must keep at + 1
// inside the list.
unsigned U16(const Bytes& b, size_t at) { return b[at] | (b[at + 1] << 8); }
// Low word first: the words 0x0004 and 0xBEEF read back as 0xBEEF0004.
uint32_t U32(const Bytes& b, size_t at) { return U16(b, at) | (uint32_t(U16(b, at + 2)) << 16); }

// The buffer starts as "junk" so that a failure which leaves it alone shows up as "FALSE:junk";
// callers expect exactly "FALSE:", meaning the call failed and also emptied the buffer. The API
// gets no length, so the list must end in a zero size word.
std::string PathOf(const Bytes& list) {
  char buf[MAX_PATH] = "junk";
  BOOL ok = SHGetPathFromIDListA(reinterpret_cast<LPCITEMIDLIST>(list.data()), buf);
  return ok ? std::string(buf) : std::string("FALSE:") + buf;
}

// Appends a file-entry item the way another writer might: type, ANSI primary name, and an
// extension block of `version` holding `longName` (none when version is 0).
void AddEntry(Bytes& b, uint8_t type, const std::string& primary, const std::u16string& longName,
              int version = 3) {
  // Fixed head of 14 bytes: size word at 0, type at 2, file size at 4, date at 8, time at 10 and
  // attributes at 12. Everything except type and attributes stays zero until the size is patched
  // in at the end.
  Bytes item(14, 0);
  item[2] = type;
  item[12] = 0x10;  // attributes: folder
  for (char c : primary) item.push_back(static_cast<uint8_t>(c));
  item.push_back(0);
  // The extension block must start at an even offset within the item. "PROGRA~1" ends at 14 + 8 +
  // 1 = 23, so one padding byte moves the block to 24.
  if (item.size() % 2) item.push_back(0);
  if (version) {
    // Remembered for two later uses: the block's own size is patched in here, and the offset
    // itself is written as the item's last word.
    size_t ext = item.size();
    auto put16 = [&item](unsigned v) {
      item.push_back(v & 0xFF);
      item.push_back(v >> 8);
    };
    put16(0);
    put16(version);
    put16(0x0004);
    put16(0xBEEF);
    for (int i = 0; i < 5; ++i) put16(0);  // dates, identifier
    // Newer versions insert fields before the name, so its place depends on the version: 20 bytes
    // into the block for version 3, 38 for version 7 and 42 for version 8. A decoder that ignores
    // the version would read zeros as an empty name.
    if (version >= 7)
      for (int i = 0; i < 9; ++i) put16(0);
    put16(0);  // long string size
    if (version >= 8) {
      put16(0);
      put16(0);
    }
    for (char16_t c : longName) put16(c);
    put16(0);
    // The closing word holds the block's offset, so a reader can find the block from the end of
    // the item without measuring the primary name first.
    put16(static_cast<unsigned>(ext));
    // Only the low byte is patched, so a block must stay below 256 bytes. "Program Files" in
    // version 3 takes 20 + 26 + 2 + 2 = 50, which includes the closing offset word.
    item[ext] = static_cast<uint8_t>(item.size() - ext);
  }
  // The size counts its own two bytes and is known only now that all parts are in place.
  item[0] = static_cast<uint8_t>(item.size());
  item[1] = static_cast<uint8_t>(item.size() >> 8);
  b.insert(b.end(), item.begin(), item.end());
}

// Returns an open list without the terminating zero word, so that callers can append items and
// then must append {0, 0} themselves.
Bytes RootAndDrive(char drive = 'C') {
  Bytes b = pf::shell::VirtualFolderIdList(pf::shell::kMyComputer);
  // Drops the terminator of the root list; left in, it would end the walk before the drive item.
  b.resize(b.size() - 2);
  // The drive item is always 25 bytes, with "C:\" at 3 to 5 and zeros after it. Behind the 20-byte
  // root it covers offsets 20 to 44, which is why the tests look for the first file entry at 45.
  Bytes d(25, 0);
  d[0] = 25;
  d[2] = 0x2F;
  d[3] = static_cast<uint8_t>(drive);
  d[4] = ':';
  d[5] = '\\';
  b.insert(b.end(), d.begin(), d.end());
  return b;
}

TEST_F(ShellIdList, LayoutOfAPathList) {
  std::string dirLinux = linux_ + "/" + U8(u8"表示");
  ASSERT_EQ(mkdir(dirLinux.c_str(), 0700), 0);
  std::string fileLinux = dirLinux + "/" + U8(u8"画像.bmp");
  std::ofstream(fileLinux, std::ios::binary) << "12345";
  // Must come after the content is written, since writing would set a new write time. The
  // temporary stream has already closed the file at the end of its statement.
  SetTimes(fileLinux);
  std::string path = suite_ + "\\表示\\画像.bmp";
  Bytes list = pf::shell::IdListFromPath(path);
  ASSERT_FALSE(list.empty());

  // My Computer root item and the drive item.
  const Bytes root = {0x14, 0x00, 0x1F, 0x50, 0xE0, 0x4F, 0xD0, 0x20, 0xEA, 0x3A,
                      0x69, 0x10, 0xA2, 0xD8, 0x08, 0x00, 0x2B, 0x30, 0x30, 0x9D};
  EXPECT_EQ(Bytes(list.begin(), list.begin() + 20), root);
  // Cut out with its exact size, so the indexes below are the item's own offsets.
  Bytes drive(list.begin() + 20, list.begin() + 45);
  EXPECT_EQ(U16(drive, 0), 25u);
  EXPECT_EQ(drive[2], 0x2F);
  EXPECT_EQ(std::string(drive.begin() + 3, drive.begin() + 6), suite_.substr(0, 3));
  for (size_t i = 6; i < 25; ++i) EXPECT_EQ(drive[i], 0) << i;

  // Walk to the last item (the file) and check every field.
  size_t off = 45, last = 0, items = 0;
  // Each size word leads to the next item and a zero word ends the list. Afterwards off stands on
  // the terminator and last on the start of the file's item.
  while (U16(list, off)) {
    last = off;
    off += U16(list, off);
    ++items;
  }
  // The two terminator bytes are the end of the list; nothing may trail them.
  EXPECT_EQ(off + 2, list.size());
  size_t components = 0;
  // Counts the separators after "C:\", one fewer than the folder names there. For a suite path
  // C:\a\b that is 1, so 1 + 1 + 2 = 4 items are expected: a, b and the two names added by this
  // test.
  for (char c : suite_.substr(3)) components += c == '\\';
  EXPECT_EQ(items, components + 1 + 2);
  Bytes item(list.begin() + last, list.begin() + off);
  const std::string name = "画像.bmp";
  EXPECT_EQ(item[2], 0x32);
  EXPECT_EQ(item[3], 0);
  EXPECT_EQ(U32(item, 4), 5u);
  EXPECT_EQ(U16(item, 8), 0x392Cu);
  EXPECT_EQ(U16(item, 10), 0xA369u);
  EXPECT_EQ(U16(item, 12), static_cast<unsigned>(FILE_ATTRIBUTE_ARCHIVE));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&item[14])), name);
  // The name is 8 bytes in the ANSI code page, four for the two kanji and four for ".bmp", so the
  // name ends at 23 and the block starts at 24.
  size_t ext = 14 + name.size() + 1;
  ext += ext % 2;
  // The offset is checked from the back and the block's size from the front, so both ways of
  // finding the block have to agree.
  EXPECT_EQ(U16(item, item.size() - 2), ext);
  EXPECT_EQ(U16(item, ext), item.size() - ext);
  EXPECT_EQ(U16(item, ext + 2), 3u);
  EXPECT_EQ(U32(item, ext + 4), 0xBEEF0004u);
  WIN32_FILE_ATTRIBUTE_DATA info;
  ASSERT_TRUE(GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &info));
  // utimensat cannot set a creation time, so the expected value is read back through the API
  // rather than written as a constant.
  WORD createdDate = 0, createdTime = 0;
  ASSERT_TRUE(FileTimeToDosDateTime(&info.ftCreationTime, &createdDate, &createdTime));
  EXPECT_EQ(U16(item, ext + 8), createdDate);
  EXPECT_EQ(U16(item, ext + 10), createdTime);
  EXPECT_EQ(U16(item, ext + 12), 0x392Cu);  // accessed (set by the test)
  EXPECT_EQ(U16(item, ext + 14), 0xA369u);
  EXPECT_EQ(U16(item, ext + 16), 0x14u);
  EXPECT_EQ(U16(item, ext + 18), 0u);
  const std::u16string wide = u"画像.bmp";
  for (size_t i = 0; i < wide.size(); ++i) EXPECT_EQ(U16(item, ext + 20 + 2 * i), wide[i]);
  EXPECT_EQ(U16(item, ext + 20 + 2 * wide.size()), 0u);
  // Adds up every part so that no unexplained bytes remain: 24 + 20 + 12 for six UTF-16 units + 2
  // for the NUL + 2 for the closing offset = 60.
  EXPECT_EQ(ext + 20 + 2 * wide.size() + 2 + 2, item.size());

  // The folder "表示" (its second byte is 0x5C, not a separator) is one folder item.
  size_t prev = 45;
  while (prev + U16(list, prev) != last) prev += U16(list, prev);
  // 0x31 marks a folder and 0x32 a file. Splitting at the 0x5C byte inside the kanji would have
  // produced two items here.
  EXPECT_EQ(list[prev + 2], 0x31);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&list[prev + 14])), "表示");

  EXPECT_EQ(PathOf(list), path);
}

TEST_F(ShellIdList, MissingComponentsAreZeroedFoldersAndAFile) {
  Bytes list = pf::shell::IdListFromPath(suite_ + "\\nope\\gone.txt");
  ASSERT_FALSE(list.empty());
  size_t off = 45, items = 0;
  std::vector<size_t> starts;
  while (U16(list, off)) {
    starts.push_back(off);
    off += U16(list, off);
    ++items;
  }
  // The last two items belong to the two missing names; those before them are the folders of the
  // suite path.
  size_t nope = starts[starts.size() - 2], gone = starts.back();
  EXPECT_EQ(list[nope + 2], 0x31);
  EXPECT_EQ(list[gone + 2], 0x32);
  // Bytes 4 to 13 are zero for both, so even the missing folder carries no directory attribute.
  // The type byte alone tells folder from file.
  for (size_t at : {nope, gone})
    for (size_t i = 4; i < 14; ++i) EXPECT_EQ(list[at + i], 0) << "size, date, attributes";
  // A special folder's last component is a folder even when it does not exist yet.
  Bytes folder = pf::shell::IdListFromPath(suite_ + "\\later", true);
  size_t f = 45, lastItem = 45;
  while (U16(folder, f)) {
    lastItem = f;
    f += U16(folder, f);
  }
  EXPECT_EQ(folder[lastItem + 2], 0x31);
}

TEST_F(ShellIdList, PathsRoundTrip) {
  const std::string cases[] = {
      "C:\\",
      suite_,
      suite_ + "\\表示\\画像.bmp",
      suite_ + "\\a b\\c.d.e",
      "D:\\only\\on\\another\\drive.txt",
      suite_ + "\\ｶﾀｶﾅ\\x",
  };
  // None of these needs to exist, apart from the suite folder. They cover the bare root,
  // double-byte and half-width kana names, blanks, several dots and a drive other than C.
  for (const auto& path : cases) {
    Bytes list = pf::shell::IdListFromPath(path);
    ASSERT_FALSE(list.empty()) << path;
    EXPECT_EQ(PathOf(list), path);
  }
  // Lower-case drive letters and forward slashes give the canonical form.
  EXPECT_EQ(PathOf(pf::shell::IdListFromPath("c:/x/y")), "C:\\x\\y");
  // What cannot be a path gives no list.
  for (const char* bad : {"", "x", "C:", "\\\\server\\share", "C:\\a\\..\\b", "1:\\a"})
    EXPECT_TRUE(pf::shell::IdListFromPath(bad).empty()) << bad;
}

// A suite name of its own, because GoogleTest refuses to mix TEST with the TEST_F cases of
// ShellIdList. No folder is needed, as the lists are built in memory.
TEST(ShellIdListDecode, ForeignAndMalformedLists) {
  struct Case {
    const char* what;
    Bytes list;
    const char* expected;  // null: FALSE and ""
  };
  std::vector<Case> cases;
  {
    Bytes b = RootAndDrive();
    AddEntry(b, 0x31, "PROGRA~1", u"Program Files");
    AddEntry(b, 0x32, "A.TXT", u"a.txt", 7);
    b.insert(b.end(), {0, 0});
    cases.push_back({"long names win (versions 3 and 7)", b, "C:\\Program Files\\a.txt"});
  }
  {
    // The item holds a lower-case letter, yet the decoded path has to start with "D:\".
    Bytes b = RootAndDrive('d');
    AddEntry(b, 0x32, "CAFE~1.TXT", u"caf\u00e9.txt", 8);
    b.insert(b.end(), {0, 0});
    cases.push_back({"long name without Shift-JIS form: primary name", b, "D:\\CAFE~1.TXT"});
  }
  {
    Bytes b = RootAndDrive();
    AddEntry(b, 0x31, "OLD", u"", 0);
    b.insert(b.end(), {0, 0});
    cases.push_back({"no extension block", b, "C:\\OLD"});
  }
  {
    Bytes b = RootAndDrive();
    b.insert(b.end(), {0, 0});
    cases.push_back({"drive only", b, "C:\\"});
  }
  cases.push_back({"My Computer", pf::shell::VirtualFolderIdList(pf::shell::kMyComputer), nullptr});
  cases.push_back({"Recycle Bin", pf::shell::VirtualFolderIdList(pf::shell::kRecycleBin), nullptr});
  {
    Bytes b = pf::shell::VirtualFolderIdList(pf::shell::kNetwork);
    b.resize(b.size() - 2);
    Bytes d = RootAndDrive();
    // Skips the 20 bytes of the My Computer root and keeps the drive item alone. The item itself
    // is valid; only its parent makes the list wrong.
    b.insert(b.end(), d.begin() + 20, d.end());
    b.insert(b.end(), {0, 0});
    cases.push_back({"drive under another root", b, nullptr});
  }
  {
    Bytes b = RootAndDrive();
    // Byte 4 of the drive item, which starts at 20 behind the root.
    b[20 + 4] = '-';
    b.insert(b.end(), {0, 0});
    cases.push_back({"drive item without colon", b, nullptr});
  }
  {
    Bytes b = RootAndDrive();
    // Both names are "..", so falling back to the primary name cannot rescue the item.
    AddEntry(b, 0x31, "..", u"..");
    b.insert(b.end(), {0, 0});
    cases.push_back({"dot-dot component", b, nullptr});
  }
  {
    Bytes b = RootAndDrive();
    // Accepted as it stands, this single item would turn into two path components.
    AddEntry(b, 0x31, "X", u"a\\b");
    b.insert(b.end(), {0, 0});
    cases.push_back({"separator inside a long name", b, nullptr});
  }
  {
    Bytes b = RootAndDrive();
    AddEntry(b, 0x61, "http", u"x");
    b.insert(b.end(), {0, 0});
    cases.push_back({"unknown item type", b, nullptr});
  }
  {
    Bytes b = RootAndDrive();
    // The item is 14 + 4 + 1 = 19 bytes, padded to 20, so the last two bytes are the NUL and its
    // padding. Once they are overwritten, the next zero byte is the list's terminator, and a
    // search not bounded by the item would yield "NAMEXX".
    AddEntry(b, 0x32, "NAME", u"name", 0);
    b[b.size() - 1] = 'X';  // the NUL and the padding of "NAME": no terminator left
    b[b.size() - 2] = 'X';
    b.insert(b.end(), {0, 0});
    cases.push_back({"unterminated primary name", b, nullptr});
  }
  {
    Bytes b = RootAndDrive();
    // An item cannot be smaller than its own size word. Stepping on by 1 would land on two zero
    // bytes and look like a proper end, so the size has to be refused, not followed.
    b.insert(b.end(), {1, 0, 0, 0});
    cases.push_back({"item of size 1", b, nullptr});
  }
  {
    Bytes b = RootAndDrive();
    AddEntry(b, 0x31, "X", u"x");
    // The item really has 42 bytes; its size now reads 255 while only 44 bytes of list are left
    // from there.
    b[45 + 0] = 0xFF;  // cb points far past the list
    b.insert(b.end(), {0, 0});
    cases.push_back({"item larger than the list", b, nullptr});
  }
  {
    Bytes b = RootAndDrive();
    // Thirty names of 9 bytes with 29 separators after "C:\" give 3 + 270 + 29 = 302 bytes, more
    // than MAX_PATH, which is 260.
    for (int i = 0; i < 30; ++i) AddEntry(b, 0x31, "abcdefghi", u"abcdefghi");
    b.insert(b.end(), {0, 0});
    cases.push_back({"path of MAX_PATH bytes or more", b, nullptr});
  }
  for (const auto& c : cases) {
    // The bounded decoder on an exactly sized buffer (the sanitizer sees any over-read).
    std::string path;
    bool ok = pf::shell::PathFromIdList(c.list.data(), c.list.size(), path);
    if (c.expected) {
      EXPECT_TRUE(ok) << c.what;
      EXPECT_EQ(path, c.expected) << c.what;
      EXPECT_EQ(PathOf(c.list), c.expected) << c.what;
    } else {
      EXPECT_FALSE(ok) << c.what;
      // SHGetPathFromIDListA gets no length and trusts the sizes in the list, so a list that runs
      // past its buffer must not reach it. Those cases are checked through the bounded decoder
      // only.
      if (pf::shell::IdListLength(c.list.data(), c.list.size())) {  // walkable in memory
        EXPECT_EQ(PathOf(c.list), "FALSE:") << c.what;
      }
    }
    // Every truncation of the list is refused or decodes without reading past its end.
    for (size_t n = 0; n < c.list.size(); ++n) {
      // A fresh vector for each length puts the end of the data at the end of the allocation,
      // where an over-read can be noticed. Length 0 is included; the result is ignored because a
      // shorter list may still be valid.
      std::vector<uint8_t> cut(c.list.begin(), c.list.begin() + n);
      pf::shell::PathFromIdList(cut.data(), cut.size(), path);
    }
  }
  // A null list must fail and also empty the buffer, while a null buffer must fail even with a
  // valid list.
  char buf[MAX_PATH] = "junk";
  EXPECT_FALSE(SHGetPathFromIDListA(nullptr, buf));
  EXPECT_STREQ(buf, "");
  Bytes drive = RootAndDrive();
  drive.insert(drive.end(), {0, 0});
  EXPECT_FALSE(SHGetPathFromIDListA(reinterpret_cast<LPCITEMIDLIST>(drive.data()), nullptr));
}

// ---- special folders -------------------------------------------------------------------------

class SpecialFolders : public ::testing::Test {
 protected:
  void SetUp() override {
    // Counts the fixtures in this process, so each test gets a folder name of its own and mkdir
    // doesn't meet one left by an earlier test.
    static int n = 0;
    base_ = pftest::TestDataFolder() + "/special" + std::to_string(++n);
    home_ = base_ + "/home";
    config_ = base_ + "/config";
    ASSERT_EQ(mkdir(base_.c_str(), 0700), 0);
    ASSERT_EQ(mkdir(home_.c_str(), 0700), 0);
    ASSERT_EQ(mkdir(config_.c_str(), 0700), 0);
    // Both values have to be saved before the first setenv below, or TearDown would restore the
    // private folders.
    Save("HOME", oldHome_, hadHome_);
    Save("XDG_CONFIG_HOME", oldConfig_, hadConfig_);
    setenv("HOME", home_.c_str(), 1);
    setenv("XDG_CONFIG_HOME", config_.c_str(), 1);
    PfResetEnvironmentCache();
    ASSERT_EQ(SHGetMalloc(&malloc_), S_OK);
  }
  void TearDown() override {
    Restore("HOME", oldHome_, hadHome_);
    Restore("XDG_CONFIG_HOME", oldConfig_, hadConfig_);
    PfResetEnvironmentCache();
  }
  static void Save(const char* name, std::string& value, bool& had) {
    // The text is copied at once because a later setenv may invalidate getenv's pointer. The flag
    // keeps "not set" apart from "set but empty", which Restore has to treat differently.
    const char* v = getenv(name);
    had = v != nullptr;
    value = v ? v : "";
  }
  static void Restore(const char* name, const std::string& value, bool had) {
    if (had)
      setenv(name, value.c_str(), 1);
    else
      unsetenv(name);
  }
  // The folder's path, "FALSE" for a list without one, "ERROR" when there is no list.
  std::string FolderPath(int csidl, Bytes* bytes = nullptr) {
    // Starts as a non-null dummy so that a failing call has to store null itself to pass the check
    // below.
    LPITEMIDLIST pidl = reinterpret_cast<LPITEMIDLIST>(1);
    HRESULT hr = SHGetSpecialFolderLocation(nullptr, csidl, &pidl);
    if (FAILED(hr)) {
      EXPECT_EQ(pidl, nullptr);
      return "ERROR";
    }
    // The list must come from the shell's allocator, as it is handed back to that allocator's Free
    // further down.
    EXPECT_EQ(malloc_->DidAlloc(pidl), 1);
    // The length includes the terminator, so the desktop's empty list gives 2. The 4096 is only a
    // ceiling for the walk, since the real size of the allocation isn't known here. The bytes are
    // copied out before the list is freed.
    size_t n = pf::shell::IdListLength(reinterpret_cast<const uint8_t*>(pidl), 4096);
    if (bytes)
      bytes->assign(reinterpret_cast<uint8_t*>(pidl), reinterpret_cast<uint8_t*>(pidl) + n);
    char path[MAX_PATH] = "junk";
    BOOL ok = SHGetPathFromIDListA(pidl, path);
    malloc_->Free(pidl);
    if (!ok) {
      EXPECT_STREQ(path, "");
      return "FALSE";
    }
    return path;
  }
  std::string Suite(const std::string& linuxPath) { return pf::ToSuitePath(linuxPath); }

  std::string base_, home_, config_, oldHome_, oldConfig_;
  bool hadHome_ = false, hadConfig_ = false;
  IMalloc* malloc_ = nullptr;
};

TEST_F(SpecialFolders, XdgFoldersAndHome) {
  const std::string docs = base_ + "/docs";
  // Each line tests one rule of the parser: comments are skipped, $HOME is expanded, leading
  // blanks are allowed, a trailing slash is dropped, and a relative value is ignored, so Pictures
  // falls back to the one under home. The file is closed at the end of this statement, before the
  // first lookup.
  std::ofstream(config_ + "/user-dirs.dirs")
      << "# written by xdg-user-dirs-update\n"
      << "XDG_DESKTOP_DIR=\"$HOME/" << U8(u8"デスクトップ") << "\"\n"
      << "  XDG_DOCUMENTS_DIR=\"" << docs << "/\"\n"
      << "XDG_MUSIC_DIR=\"$HOME/Music\"\n"
      << "XDG_PICTURES_DIR=relative/ignored\n";
  const std::string desktop = Suite(home_ + "/" + U8(u8"デスクトップ"));
  struct Case {
    int csidl;
    std::string expected;
  } cases[] = {
      {CSIDL_DESKTOP, desktop},
      {CSIDL_DESKTOPDIRECTORY, desktop},
      {CSIDL_DESKTOPDIRECTORY | CSIDL_FLAG_CREATE, desktop},
      {CSIDL_PERSONAL, Suite(docs)},
      {CSIDL_MYPICTURES, Suite(home_ + "/Pictures")},
      {CSIDL_PROFILE, Suite(home_)},
  };
  for (const auto& c : cases) EXPECT_EQ(FolderPath(c.csidl), c.expected) << c.csidl;
  // The same folder has two forms: CSIDL_DESKTOP gives a list without items that still decodes to
  // the desktop path, while CSIDL_DESKTOPDIRECTORY spells the path out item by item.
  Bytes desktopList;
  FolderPath(CSIDL_DESKTOP, &desktopList);
  EXPECT_EQ(desktopList, (Bytes{0, 0}));  // the desktop is the empty list
  Bytes dirList;
  FolderPath(CSIDL_DESKTOPDIRECTORY, &dirList);
  size_t off = 0, last = 0;
  while (dirList[off] | dirList[off + 1]) {
    last = off;
    off += dirList[off] | (dirList[off + 1] << 8);
  }
  EXPECT_EQ(dirList[last + 2], 0x31);  // a folder item although it does not exist
}

TEST_F(SpecialFolders, FallbacksWithoutUserDirs) {
  EXPECT_EQ(FolderPath(CSIDL_DESKTOP), Suite(home_ + "/Desktop"));
  EXPECT_EQ(FolderPath(CSIDL_DESKTOPDIRECTORY), Suite(home_ + "/Desktop"));
  // Without an entry, the personal folder is home itself, not a subfolder of it.
  EXPECT_EQ(FolderPath(CSIDL_PERSONAL), Suite(home_));
  EXPECT_EQ(FolderPath(CSIDL_MYPICTURES), Suite(home_ + "/Pictures"));
  // The earlier lookups ran with a config folder that has no user-dirs.dirs. Removing the variable
  // switches to the second location, where the file written next must be found without a restart.
  unsetenv("XDG_CONFIG_HOME");  // then ~/.config
  ASSERT_EQ(mkdir((home_ + "/.config").c_str(), 0700), 0);
  std::ofstream(home_ + "/.config/user-dirs.dirs") << "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n";
  EXPECT_EQ(FolderPath(CSIDL_MYPICTURES), Suite(home_ + "/Bilder"));
}

TEST_F(SpecialFolders, LayerFoldersAreCreated) {
  char windows[MAX_PATH], system[MAX_PATH];
  ASSERT_GT(GetWindowsDirectoryA(windows, sizeof windows), 0u);
  ASSERT_GT(GetSystemDirectoryA(system, sizeof system), 0u);
  EXPECT_EQ(FolderPath(CSIDL_WINDOWS), windows);
  EXPECT_EQ(FolderPath(CSIDL_SYSTEM), system);
  EXPECT_EQ(FolderPath(CSIDL_FONTS), std::string(windows) + "\\Fonts");
  const std::string data = Suite(pf::DataFolder());
  struct Case {
    int csidl;
    const char* sub;
  } cases[] = {
      {CSIDL_APPDATA, "Profile\\Application Data"},
      {CSIDL_LOCAL_APPDATA, "Profile\\Local Settings\\Application Data"},
      {CSIDL_COMMON_APPDATA, "All Users\\Application Data"},
      {CSIDL_TEMPLATES, "Profile\\Templates"},
      {CSIDL_STARTMENU, "Profile\\Start Menu"},
      {CSIDL_PROGRAMS, "Profile\\Start Menu\\Programs"},
      {CSIDL_STARTUP, "Profile\\Start Menu\\Programs\\Startup"},
      {CSIDL_RECENT, "Profile\\Recent"},
      {CSIDL_SENDTO, "Profile\\SendTo"},
      {CSIDL_FAVORITES, "Profile\\Favorites"},
      {CSIDL_COOKIES, "Profile\\Cookies"},
      {CSIDL_HISTORY, "Profile\\History"},
      {CSIDL_INTERNET_CACHE, "Profile\\Temporary Internet Files"},
      {CSIDL_NETHOOD, "Profile\\NetHood"},
      {CSIDL_PRINTHOOD, "Profile\\PrintHood"},
  };
  for (const auto& c : cases) {
    std::string path = FolderPath(c.csidl);
    EXPECT_EQ(path, data + "\\" + c.sub) << c.csidl;
    // The lookup alone must have created the folder. The first check is needed because
    // INVALID_FILE_ATTRIBUTES has all bits set and would pass the directory test too.
    DWORD attributes = GetFileAttributesA(path.c_str());
    EXPECT_NE(attributes, INVALID_FILE_ATTRIBUTES) << path;
    EXPECT_TRUE(attributes & FILE_ATTRIBUTE_DIRECTORY) << path;
  }
}

TEST_F(SpecialFolders, VirtualAndUnknownFolders) {
  struct Case {
    int csidl;
    const GUID* clsid;
  } cases[] = {
      {CSIDL_INTERNET, &pf::shell::kInternet}, {CSIDL_CONTROLS, &pf::shell::kControlPanel},
      {CSIDL_PRINTERS, &pf::shell::kPrinters}, {CSIDL_BITBUCKET, &pf::shell::kRecycleBin},
      {CSIDL_DRIVES, &pf::shell::kMyComputer}, {CSIDL_NETWORK, &pf::shell::kNetwork},
  };
  for (const auto& c : cases) {
    Bytes list;
    EXPECT_EQ(FolderPath(c.csidl, &list), "FALSE") << c.csidl;
    // One root item of 20 bytes plus the terminator. The ASSERT guards the fixed offsets read
    // below.
    ASSERT_EQ(list.size(), 22u);
    EXPECT_EQ(list[0], 20);
    EXPECT_EQ(list[2], 0x1F);
    GUID g;
    // The GUID starts at byte 4. Its first three fields are stored little-endian, so E0 4F D0 20
    // reads as 0x20D04FE0, while the last eight bytes are copied in order.
    g.Data1 = U32(list, 4);
    g.Data2 = static_cast<WORD>(U16(list, 8));
    g.Data3 = static_cast<WORD>(U16(list, 10));
    std::memcpy(g.Data4, &list[12], 8);
    EXPECT_TRUE(IsEqualGUID(g, *c.clsid)) << c.csidl;
  }
  // Two known constants that have no entry here, an unassigned number and a negative one all fail;
  // FolderPath checks that each also leaves a null list.
  for (int csidl : {CSIDL_MYVIDEO, CSIDL_PROGRAM_FILES, 0x00FF, -1})
    EXPECT_EQ(FolderPath(csidl), "ERROR");
  EXPECT_EQ(SHGetSpecialFolderLocation(nullptr, CSIDL_PROFILE, nullptr), E_INVALIDARG);
}

}  // namespace

}  // namespace shell_test
