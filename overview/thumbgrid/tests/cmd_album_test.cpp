// The album file commands and the recent-album list, read back by Python's configparser.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "appcore.h"
#include "cmd_album.h"
#include "command_support.h"
#include "commands.h"
#include "item_model.h"
#include "platform/automation.h"
#include "platform/commdlg.h"
#include "python_oracle.h"

// The picture dialogs' open and save dialogs, until that library is built: the test decides.
std::function<int(ImageFileDialogRequest*)> g_openDialog, g_saveDialog;
extern "C" __attribute__((visibility("default"))) int kqImage_GetOpenFileName(
    ImageFileDialogRequest* request) {
  return g_openDialog ? g_openDialog(request) : 0;
}
extern "C" __attribute__((visibility("default"))) int kqImage_GetSaveFileName(
    ImageFileDialogRequest* request) {
  return g_saveDialog ? g_saveDialog(request) : 0;
}

namespace cmd_album_test {  // one unity batch may hold several test files

namespace {

// A process ini file of its own for one test.
class IniFile {
 public:
  IniFile() {
    char folder[MAX_PATH];
    GetTempPathA(sizeof folder, folder);
    GetTempFileNameA(folder, "OVI", 0, path_);
    if (LPCSTR old = IPI_GetIniFile()) saved_ = old;
    IPI_SetIniFile(path_);
  }
  ~IniFile() {
    IPI_SetIniFile(saved_.c_str());
    DeleteFileA(path_);
  }
  void Write(LPCSTR key, LPCSTR value) {
    WritePrivateProfileStringA("OVCTLENV", key, value, path_);
  }
  // The section as Python's configparser reads the file in cp932: "key=value" lines.
  std::string Section() const {
    std::string bytes;
    HANDLE f =
        CreateFileA(path_, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    char buffer[4096];
    DWORD n = 0;
    while (f != INVALID_HANDLE_VALUE && ReadFile(f, buffer, sizeof buffer, &n, nullptr) && n)
      bytes.append(buffer, n);
    if (f != INVALID_HANDLE_VALUE) CloseHandle(f);
    std::vector<std::optional<std::string>> answers;
    const char* code =
        "import configparser\n"
        "def answer(data):\n"
        "  p = configparser.ConfigParser(interpolation=None)\n"
        "  p.read_string(data.decode('cp932'))\n"
        "  s = p['OVCTLENV'] if p.has_section('OVCTLENV') else {}\n"
        "  return ''.join(f'{k}={v}\\n' for k, v in s.items()).encode('cp932')\n";
    if (!suitetest::PythonTable(code, {bytes}, &answers) || !answers[0]) return "<no python>";
    return *answers[0];
  }

 private:
  char path_[MAX_PATH];
  std::string saved_;
};

TEST(OverviewAlbumCommands, RecentListRules) {
  IniFile ini;
  for (int i = 0; i < 10; ++i)
    ini.Write(("FileList" + std::to_string(i)).c_str(),
              ("C:\\旅行\\アルバム" + std::to_string(i) + ".alf").c_str());
  RecordRecentAlbum("c:\\旅行\\アルバム3.ALF");  // known, in another case: unchanged
  std::string expected;
  for (int i = 0; i < 10; ++i)
    expected +=
        "filelist" + std::to_string(i) + "=C:\\旅行\\アルバム" + std::to_string(i) + ".alf\n";
  ASSERT_EQ(ini.Section(), expected);
  RecordRecentAlbum("D:\\新しい\\表.alf");  // ten full slots: slot 0
  expected.replace(0, expected.find('\n'), "filelist0=D:\\新しい\\表.alf");
  EXPECT_EQ(ini.Section(), expected);
  ini.Write("FileList4", "");
  RecordRecentAlbum("E:\\x.alf");  // the first empty slot
  EXPECT_NE(ini.Section().find("filelist4=E:\\x.alf\n"), std::string::npos);
}

// A failed open or save leaves the folder keys and the recent list alone.
TEST(OverviewAlbumCommands, FailedOpenOrSaveIsNotRemembered) {
  IniFile ini;
  cmdtest::Host host;
  ovtest::ItemModel model(3, 3, true, IMGTYPE_JPEG, WS_CHILD, host.window());
  cmdtest::Recorder rec(model.window());
  rec.Answer(OVM_OPENALBUM, 0);
  rec.Answer(OVM_SAVEALBUM, 0);
  EXPECT_FALSE(OpenChosenAlbum(model.window(), "C:\\写真\\a.alf"));
  EXPECT_FALSE(SaveChosenAlbum(model.window(), "C:\\写真\\b.alf"));
  EXPECT_EQ(ini.Section(), "");
  rec.Answer(OVM_OPENALBUM, 1);
  rec.Answer(OVM_SAVEALBUM, 1);
  EXPECT_TRUE(OpenChosenAlbum(model.window(), "C:\\写真\\a.alf"));
  EXPECT_TRUE(SaveChosenAlbum(model.window(), "C:\\保存\\b.alf"));
  EXPECT_EQ(ini.Section(),
            "openfilename=C:\\写真\\\nfilelist0=C:\\写真\\a.alf\nsavefilepath=C:\\保存\\\n"
            "filelist1=C:\\保存\\b.alf\n");
  ASSERT_EQ(rec.Of(OVM_OPENALBUM).size(), 2u);
  EXPECT_STREQ(reinterpret_cast<LPCSTR>(rec.Of(OVM_OPENALBUM)[1].lParam), "C:\\写真\\a.alf");
}

struct AlbumFixture {
  AlbumFixture() : model(2, 2, true, IMGTYPE_JPEG, WS_CHILD, host.window()), rec(model.window()) {
    rec.Answer(OVM_SETERRORMODE, 0);
    rec.Answer(OVM_OPENALBUM, 1);
    rec.Answer(OVM_SAVEALBUM, 1);
    rec.Answer(OVM_NEWALBUM, 1);
  }
  ~AlbumFixture() {
    g_openDialog = nullptr;
    g_saveDialog = nullptr;
    PfSetModalHook(nullptr, nullptr);
  }
  IniFile ini;
  cmdtest::Host host;
  ovtest::ItemModel model;
  cmdtest::Recorder rec;
};

TEST(OverviewAlbumCommands, OpenTakesTheReadOnlyChoiceAndCarriesTheOptions) {
  AlbumFixture f;
  f.ini.Write("OpenFileName", "C:\\前回\\");
  std::vector<ImageFileDialogRequest> seen;
  std::vector<std::string> folders;
  g_openDialog = [&](ImageFileDialogRequest* r) {
    seen.push_back(*r);
    folders.push_back(r->initialFolder ? r->initialFolder : "");
    lstrcpyA(r->file, "C:\\写真\\旅.alf");
    r->flags = (r->flags & ~OFN_READONLY) | (seen.size() == 1 ? OFN_READONLY : 0);
    r->options = 1;
    return 1;
  };
  f.model.control()->modified = 0;
  cmdtest::Command(f.model.window(), IDM_OPENALBUM);
  EXPECT_TRUE(GetWindowLongA(f.model.window(), GWL_STYLE) & OVS_READONLY);
  cmdtest::Command(f.model.window(), IDM_OPENALBUM);
  EXPECT_FALSE(GetWindowLongA(f.model.window(), GWL_STYLE) & OVS_READONLY);
  const size_t opened = f.rec.Of(OVM_OPENALBUM).size();
  const int commands = f.host.Count(OVN_COMMAND);
  // The option flags are the process's: a cancelled dialog gives back those the case found.
  const DWORD found = seen.empty() ? 5u : seen[0].options;
  g_openDialog = [found](ImageFileDialogRequest* r) {
    r->options = found;
    return 0;
  };
  cmdtest::Command(f.model.window(), IDM_OPENALBUM);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].size, 60u);
  EXPECT_EQ(seen[0].flags, 0x84808u);
  EXPECT_EQ(seen[1].flags, 0x84809u);  // the read-only style offered back
  EXPECT_EQ(seen[0].options, 5u);
  EXPECT_EQ(seen[1].options, 1u);  // the user's choice carries over
  EXPECT_EQ(seen[0].typeCount, 1);
  EXPECT_EQ(seen[0].filterIndex, 1);
  EXPECT_STREQ(seen[0].dialogTitle, "アルバムを開く");
  EXPECT_EQ(folders[0], "C:\\前回");  // no album path: the remembered folder without separator
  EXPECT_EQ(opened, 2u);
  EXPECT_EQ(commands, 2);
}

TEST(OverviewAlbumCommands, SaveAndClearAskOnlyWhenTheyMust) {
  AlbumFixture f;
  OverviewControl* c = f.model.control();
  int saveDialogs = 0;
  g_saveDialog = [&](ImageFileDialogRequest* r) {
    ++saveDialogs;
    EXPECT_EQ(r->flags, 0x8480Eu);
    EXPECT_EQ(r->options, 0u);
    EXPECT_STREQ(r->defaultExtension, "alf");
    lstrcpyA(r->file, "C:\\保存\\新.alf");
    return 1;
  };
  c->contentMode = 900;
  c->albumPath[0] = 0;
  cmdtest::Command(f.model.window(), IDM_SAVEALBUM);  // no path, items: save as
  EXPECT_EQ(saveDialogs, 1);
  ASSERT_EQ(f.rec.Of(OVM_SAVEALBUM).size(), 1u);
  EXPECT_EQ(f.host.Count(OVN_COMMAND), 2);  // the nested save-as and the save
  c->itemCount = 0;
  f.rec.Clear();
  PfSetModalHook([](HWND, int, void*) { ADD_FAILURE() << "asked"; }, nullptr);
  cmdtest::Command(f.model.window(), IDM_SAVEALBUM);  // no path, no items: nothing, no question
  c->modified = 0;
  cmdtest::Command(f.model.window(), IDM_CLEARALBUM);  // unchanged album: no question
  c->itemCount = 2;
  EXPECT_TRUE(f.rec.Of(OVM_SAVEALBUM).empty());
  ASSERT_EQ(f.rec.Of(OVM_NEWALBUM).size(), 1u);
  EXPECT_EQ(f.rec.Of(OVM_NEWALBUM)[0].lParam, 0);
}

}  // namespace

}  // namespace cmd_album_test
