// Path mapping, the data folder and the Shift-JIS tables behind them.
#include <gtest/gtest.h>
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "child_process.h"
#include "kernel/codepage_internal.h"
#include "kernel/paths_internal.h"
#include "kernel/process_internal.h"
#include "windows.h"

namespace paths_test {  // one unity batch may hold several test files

namespace {

std::string Linux(const char* suitePath) {
  std::string out;
  EXPECT_TRUE(pf::ToLinuxPath(suitePath, out)) << suitePath;
  return out;
}

TEST(Paths, DriveLettersAndSeparators) {
  struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"C:\\", "/"},
      {"c:\\tmp\\a.bmp", "/tmp/a.bmp"},
      {"C:/tmp//x/./y/../z", "/tmp/x/z"},
      {"\\usr\\share", "/usr/share"},
      {"C:\\..\\..\\etc", "/etc"},
  };
  for (auto& c : cases) EXPECT_EQ(Linux(c.in), c.out) << c.in;
}

TEST(Paths, DriveTableAndUnknownDrives) {
  std::string out;
  SetLastError(0);
  EXPECT_FALSE(pf::ToLinuxPath("Q:\\x", out));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_PATH_NOT_FOUND);
  ASSERT_TRUE(PfSetDrive('q', "/srv/qdrive/"));
  EXPECT_EQ(Linux("Q:\\x\\y"), "/srv/qdrive/x/y");
  EXPECT_EQ(pf::ToSuitePath("/srv/qdrive/x/y"), "Q:\\x\\y");
  EXPECT_EQ(pf::ToSuitePath("/usr/bin"), "C:\\usr\\bin");
  PfSetDrive('q', nullptr);
  EXPECT_FALSE(pf::ToLinuxPath("Q:\\x", out));
  EXPECT_FALSE(pf::ToLinuxPath("\\\\server\\share\\x", out));
}

TEST(Paths, RelativeToCurrentFolder) {
  char cwd[4096];
  ASSERT_TRUE(getcwd(cwd, sizeof cwd));
  EXPECT_EQ(Linux("sub\\file.txt"), std::string(cwd) + "/sub/file.txt");
}

TEST(Paths, ShiftJisNamesWithBackslashTrailByte) {
  // "表" is 0x95 0x5C and "ソ" is 0x83 0x5C in Shift-JIS: the trail byte is not a separator.
  const char* name = "C:\\tmp\\\x95\x5C\\\x83\x5C.txt";
  EXPECT_EQ(Linux(name), "/tmp/\xE8\xA1\xA8/\xE3\x82\xBD.txt");
  EXPECT_EQ(pf::ToSuitePath("/tmp/\xE8\xA1\xA8/\xE3\x82\xBD.txt"), name);
}

TEST(Paths, CaseInsensitiveResolution) {
  std::string base = pftest::TestDataFolder() + "/CaseDir";
  mkdir(base.c_str(), 0700);
  mkdir((base + "/Sub").c_str(), 0700);
  std::ofstream(base + "/Sub/Picture.BMP") << "x";
  std::string suite = pf::ToSuitePath(base);
  std::string out;
  ASSERT_TRUE(pf::ResolvePath((suite + "\\SUB\\picture.bmp").c_str(), out));
  EXPECT_EQ(out, base + "/Sub/Picture.BMP");
  // A name that does not exist keeps its spelling below the resolved folders.
  ASSERT_TRUE(pf::ResolvePath((suite + "\\sub\\New.txt").c_str(), out));
  EXPECT_EQ(out, base + "/Sub/New.txt");
}

// A crowded folder's names are listed once and followed after: every change by this process
// or another (made, deleted, renamed, the folder itself put elsewhere and another made at its
// path) shows in the next look-up without case, as a listing would.
TEST(Paths, CaseInsensitiveResolutionFollowsACrowdedFolder) {
  for (int others : {3, 600}) {
    SCOPED_TRACE(std::to_string(others) + " other files");
    const std::string base = pftest::TestDataFolder() + "/Crowd" + std::to_string(others);
    ASSERT_EQ(mkdir(base.c_str(), 0700), 0);
    for (int i = 0; i < others; ++i) std::ofstream(base + "/other" + std::to_string(i)) << "x";
    const std::string suite = pf::ToSuitePath(base);
    auto resolved = [&](const char* name) {
      std::string out;
      EXPECT_TRUE(pf::ResolvePath((suite + "\\" + name).c_str(), out));
      return out.substr(base.size() + 1);
    };
    EXPECT_EQ(resolved("NEW.TXT"), "NEW.TXT");
    std::ofstream(base + "/New.txt") << "x";
    EXPECT_EQ(resolved("NEW.TXT"), "New.txt");
    // By another process.
    const std::string move = "mv '" + base + "/New.txt' '" + base + "/Moved.txt'";
    ASSERT_EQ(system(move.c_str()), 0);
    EXPECT_EQ(resolved("NEW.TXT"), "NEW.TXT");
    EXPECT_EQ(resolved("moved.TXT"), "Moved.txt");
    ASSERT_EQ(unlink((base + "/Moved.txt").c_str()), 0);
    EXPECT_EQ(resolved("moved.TXT"), "moved.TXT");
    EXPECT_EQ(resolved("OTHER1"), "other1");
    // The folder goes elsewhere; another one takes its path.
    ASSERT_EQ(rename(base.c_str(), (base + "-gone").c_str()), 0);
    ASSERT_EQ(mkdir(base.c_str(), 0700), 0);
    std::ofstream(base + "/Fresh.txt") << "x";
    EXPECT_EQ(resolved("OTHER1"), "OTHER1");
    EXPECT_EQ(resolved("fresh.TXT"), "Fresh.txt");
  }
}

TEST(Paths, DataFolderFollowsEnvironment) {
  char buf[4096];
  ASSERT_GT(PfGetDataFolder(buf, sizeof buf), 0u);
  EXPECT_EQ(std::string(buf), pftest::TestDataFolder());
  struct stat st;
  EXPECT_EQ(stat(pf::DataSubfolder("Windows/System").c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
}

// The install folder's writable parts are the user's: the same names below the data folder.
// Every install folder counts: the binaries' folder, and any other that holds the layer (an
// installation whose App Paths entries the build's programs follow, or the reverse). A folder
// without the layer keeps everything. Everything else stays where it is.
TEST(Paths, InstallFoldersWritablePartsAreTheUsers) {
  ASSERT_FALSE(pf::LayerFolder().empty());
  const std::string data = pftest::TestDataFolder();
  const std::string other = data + "/other install", plain = data + "/no install";
  ASSERT_EQ(mkdir(other.c_str(), 0700), 0);
  ASSERT_EQ(mkdir(plain.c_str(), 0700), 0);
  Dl_info info{};
  ASSERT_TRUE(dladdr(reinterpret_cast<void*>(&PfGetDataFolder), &info) && info.dli_fname);
  const std::string file = info.dli_fname, layer = file.substr(file.rfind('/') + 1);
  std::ofstream(other + "/" + layer) << "the layer";
  const struct {
    const char* below;  // the suite path below the install folder
    const char* user;   // the Linux path below the data folder; null: stays in the install
  } cases[] = {
      {"ALBUM\\My album.alf", "ALBUM/My album.alf"},
      {"album\\sub\\x.alf", "album/sub/x.alf"},
      {"ALBUM", "ALBUM"},
      {"IMAGE\\a.jpg", "IMAGE/a.jpg"},
      {"ItemImage\\0001.bmp", "ItemImage/0001.bmp"},
      {"DESIGN\\d.alf", "DESIGN/d.alf"},
      {"foldergallery.INI", "foldergallery.INI"},
      {"SYS\\albumwindow.ini", "SYS/albumwindow.ini"},
      {"SYS\\splashkit", nullptr},
      {"SYS\\designT.alf", nullptr},
      {"SYS", nullptr},
      {"SYS\\deeper\\x.INI", nullptr},
      {"HELP\\VISTRA.html", nullptr},
      {"PLUG\\viewerextras.dll", nullptr},
      {"libplatform.so", nullptr},
      {"ALBUMS\\x.alf", nullptr},
      {".INI", nullptr},
  };
  for (const std::string& folder : {pf::LayerFolder(), other, plain}) {
    SCOPED_TRACE(folder);
    const bool isInstall = folder != plain;
    const std::string install = pf::ToSuitePath(folder);
    for (const auto& c : cases) {
      std::string out;
      ASSERT_TRUE(pf::ToLinuxPath((install + "\\" + c.below).c_str(), out)) << c.below;
      std::string below = c.below;
      for (char& ch : below)
        if (ch == '\\') ch = '/';
      EXPECT_EQ(out, c.user && isInstall ? data + "/" + c.user : folder + "/" + below) << c.below;
    }
    // Through the file functions: a file made in the install's ALBUM is in the user's.
    const std::string album = install + "\\ALBUM";
    ASSERT_TRUE(CreateDirectoryA(album.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS);
    HANDLE h = CreateFileA((album + "\\probe.alf").c_str(), GENERIC_WRITE, 0, nullptr,
                           CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    CloseHandle(h);
    struct stat st;
    EXPECT_EQ(stat((data + "/ALBUM/probe.alf").c_str(), &st) == 0, isInstall);
    EXPECT_NE(stat((folder + "/ALBUM/probe.alf").c_str(), &st) == 0, isInstall);
    WIN32_FIND_DATAA found;
    HANDLE find = FindFirstFileA((album + "\\*.alf").c_str(), &found);
    ASSERT_NE(find, INVALID_HANDLE_VALUE);
    EXPECT_STREQ(found.cFileName, "probe.alf");
    FindClose(find);
    EXPECT_TRUE(DeleteFileA((album + "\\probe.alf").c_str()));
    EXPECT_TRUE(RemoveDirectoryA(album.c_str()));
  }
  unlink((other + "/" + layer).c_str());
  rmdir(other.c_str());
  rmdir(plain.c_str());
}

TEST(ShiftJis, TablesAgreeWithTheCodePageCodes) {
  std::string out;
  ASSERT_TRUE(pf::SjisToUtf8("\x82\xA0\x88\x9F\xB1", out));  // あ 亜 ｱ
  EXPECT_EQ(out, "\xE3\x81\x82\xE4\xBA\x9C\xEF\xBD\xB1");
  ASSERT_TRUE(pf::Utf8ToSjis(out, out));
  EXPECT_EQ(out, "\x82\xA0\x88\x9F\xB1");
  // Duplicates: NEC row 13 and IBM extensions write back to the platform's choice.
  ASSERT_TRUE(pf::Utf8ToSjis("\xE2\x88\xB5", out));  // ∵ -> 0x81E6
  EXPECT_EQ(out, "\x81\xE6");
  ASSERT_TRUE(pf::Utf8ToSjis("\xE2\x85\xB0", out));  // ⅰ -> 0xFA40
  EXPECT_EQ(out, "\xFA\x40");
  ASSERT_TRUE(pf::Utf8ToSjis("\xE7\xBA\x8A", out));  // 纊 -> 0xFA5C
  EXPECT_EQ(out, "\xFA\x5C");
  EXPECT_FALSE(pf::SjisToUtf8("\x82", out));                  // a lone lead byte
  EXPECT_EQ(pf::SjisFoldCase("ab\x83\x61z"), "AB\x83\x61Z");  // trail 'a' untouched
}

}  // namespace

}  // namespace paths_test
