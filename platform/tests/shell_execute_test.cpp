// ShellExecuteA, FindExecutableA, the open-with chooser (WinExec's rundll32 form), WinHelpA and
// F1 -> WM_HELP. `xdg-open` and `xdg-mime` are recording stand-ins on PATH; desktop entries
// come from a fixture $XDG_DATA_HOME.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "message_boxes.h"
#include "message_pump.h"
#include "test_folder.h"
#include "wait_until.h"
#include "windows.h"

namespace shell_execute_test {  // one unity batch may hold several test files

namespace fs = std::filesystem;

namespace {

void WriteFile(const std::string& path, const std::string& text, mode_t mode = 0644) {
  std::ofstream(path, std::ios::binary) << text;
  chmod(path.c_str(), mode);
}

// Each run of a recording stand-in writes its arguments (NUL-separated) to a file of its own
// in $PF_RECORDS named after the program, complete once renamed.
const char kRecorder[] =
    "#!/bin/sh\n"
    "f=\"$PF_RECORDS/$(basename \"$0\").$$\"\n"
    ": > \"$f.tmp\"\n"
    "for a in \"$@\"; do printf '%s\\0' \"$a\" >> \"$f.tmp\"; done\n"
    "mv \"$f.tmp\" \"$f\"\n";
// Only *.png has a type with a default application. Other names are text/plain, for which the
// second query prints nothing, and that is how the tests get a file without an association. The
// final exit 0 hides the status of the failed comparison.
const char kXdgMime[] =
    "#!/bin/sh\n"
    "case \"$1 $2\" in\n"
    "  'query filetype') case \"$3\" in *.png) echo image/png ;; *) echo text/plain ;; esac ;;\n"
    "  'query default') [ \"$3\" = image/png ] && echo viewer.desktop ;;\n"
    "esac\n"
    "exit 0\n";

class Execute : public pftest::FolderTest {
 protected:
  void SetUp() override {
    MakeFolder("execute");
    for (const char* d : {"bin", "records", "xdg/applications", "suite", "docs"})
      fs::create_directories(L(d));
    WriteFile(L("bin/xdg-open"), kRecorder, 0755);
    WriteFile(L("bin/xdg-mime"), kXdgMime, 0755);
    WriteFile(L("bin/viewer"), kRecorder, 0755);
    WriteFile(L("suite/shelfrecorder"), kRecorder, 0755);
    WriteFile(L("xdg/applications/viewer.desktop"),
              "[Desktop Entry]\nType=Application\nName=Viewer\nExec=viewer --open %f\n"
              "MimeType=image/png;image/gif;\n");
    // This entry claims only text/plain, so it must stay out of the chooser for a PNG file and
    // must not count as a default for text files.
    WriteFile(L("xdg/applications/other.desktop"),
              "[Desktop Entry]\nName=Other\nExec=other %u\nMimeType=text/plain;\n");
    Save("PATH", L("bin") + ":" + (getenv("PATH") ? getenv("PATH") : "/usr/bin:/bin"));
    Save("XDG_DATA_HOME", L("xdg"));
    // A folder that SetUp does not create, which keeps the machine's own desktop entries out of
    // the results.
    Save("XDG_DATA_DIRS", L("none"));
    Save("PF_RECORDS", L("records"));
    Save("IMAGESUITE_MODULE_PATH", L("suite"));
    // The boxes and answers are globals shared with AnswerBox, so what an earlier test left has to
    // go before the hook is set.
    g_boxes.clear();
    g_answers.clear();
    PfSetModalHook(AnswerBox, nullptr);
  }
  void TearDown() override {
    PfSetModalHook(nullptr, nullptr);
    for (auto& [name, value, had] : saved_)
      had ? setenv(name.c_str(), value.c_str(), 1) : unsetenv(name.c_str());
  }
  // Notes the old value before overwriting it. The flag tells an unset variable from an empty one,
  // so that TearDown can unset it instead of leaving an empty string.
  void Save(const std::string& name, const std::string& value) {
    const char* old = getenv(name.c_str());
    saved_.push_back({name, old ? old : "", old != nullptr});
    setenv(name.c_str(), value.c_str(), 1);
  }
  // The argument lists the stand-in `program` was run with so far (waits for `count`).
  std::vector<std::vector<std::string>> Records(const std::string& program, size_t count) {
    // One inner list for each run, in directory order, which is arbitrary; callers that expect
    // several runs sort them.
    std::vector<std::vector<std::string>> out;
    // Starts from an empty list at each poll, otherwise the runs seen by an earlier poll would be
    // counted again.
    auto collect = [&] {
      out.clear();
      for (auto& e : fs::directory_iterator(L("records"))) {
        std::string name = e.path().filename().string();
        // The dot belongs to the prefix, so a program whose name merely begins the same does not
        // match. "viewer.123" counts as a run of viewer, while "viewer.123.tmp" is still being
        // written and is passed over.
        if (name.rfind(program + ".", 0) != 0 ||
            (name.size() > 4 && name.substr(name.size() - 4) == ".tmp"))
          continue;
        std::ifstream in(e.path(), std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        std::vector<std::string> args;
        std::string all = s.str();
        // The recorder ends each argument with a NUL, so "a\0b c\0" gives "a" and "b c". An empty
        // argument is kept as an empty string, and an empty file means a run without arguments.
        for (size_t at = 0; at < all.size();) {
          size_t end = all.find('\0', at);
          args.push_back(all.substr(at, end - at));
          at = end + 1;
        }
        out.push_back(args);
      }
      return out.size() >= count;
    };
    // With a count of 0 there is no wait, so the result shows only what has been recorded by now.
    // After a wait, collecting once more can also pick up runs beyond the count, which then fail
    // the caller's comparison.
    if (count > 0) pftest::WaitUntil(collect, program.c_str());
    collect();
    return out;
  }
  // Needed between the cases of one test: a record left from the previous case would satisfy the
  // next wait at once.
  void ClearRecords() {
    for (auto& e : fs::directory_iterator(L("records"))) fs::remove(e.path());
  }

  std::vector<std::tuple<std::string, std::string, bool>> saved_;
};

// ShellExecuteA and FindExecutableA return a number dressed up as a handle: above 32 means
// success, anything else is an error code such as SE_ERR_FNF.
INT_PTR Code(HINSTANCE h) { return reinterpret_cast<INT_PTR>(h); }

TEST_F(Execute, DocumentsFoldersAndUrlsGoToXdgOpenAsOneArgument) {
  WriteFile(L("docs/my picture.png"), "png");
  EXPECT_GT(Code(ShellExecuteA(nullptr, "open", S("docs\\my picture.png").c_str(), nullptr, nullptr,
                               SW_SHOWNORMAL)),
            32);
  // No verb and a relative name: the file is looked up in lpDirectory, and xdg-open must still get
  // the full path.
  EXPECT_GT(Code(ShellExecuteA(nullptr, nullptr, "my picture.png", nullptr, S("docs").c_str(),
                               SW_SHOWNORMAL)),
            32);
  EXPECT_GT(Code(ShellExecuteA(nullptr, "explore", S("docs").c_str(), nullptr, nullptr, 1)), 32);
  // The blank and the query must reach xdg-open unchanged, in one argument.
  EXPECT_GT(Code(ShellExecuteA(nullptr, "open", "https://example.org/a b?c=1", nullptr, nullptr,
                               SW_SHOWNORMAL)),
            32);
  auto records = Records("xdg-open", 4);
  std::vector<std::vector<std::string>> want = {{L("docs/my picture.png")},
                                                {L("docs/my picture.png")},
                                                {L("docs")},
                                                {"https://example.org/a b?c=1"}};
  std::sort(records.begin(), records.end());
  std::sort(want.begin(), want.end());
  EXPECT_EQ(records, want);
}

// "find" opens the desktop's file search in the folder: the first search tool on PATH with
// its own way of naming the folder, else the folder in the file manager (xdg-open).
TEST_F(Execute, FindOpensTheDesktopSearchInTheFolder) {
  fs::create_directories(L("home"));
  fs::create_directories(L("docs/my photos"));
  WriteFile(L("docs/plain.png"), "png");
  // The case with neither file nor directory is expected to search in $HOME.
  Save("HOME", L("home"));
  // Only the stand-ins are on PATH (with what the recorder needs), whatever the machine has.
  for (const char* tool : {"basename", "mv"}) {
    // Links to the real tools, taken from /bin where /usr/bin lacks them.
    const std::string found = "/usr/bin/" + std::string(tool);
    fs::create_symlink(fs::exists(found) ? found : "/bin/" + std::string(tool), L("bin/") + tool);
  }
  // The recorder names /bin/sh by its full path, so it still starts with this short PATH; basename
  // and mv come through the links.
  Save("PATH", L("bin"));
  struct Case {
    std::vector<const char*> tools;  // search tools on PATH
    std::string file, directory;     // ShellExecuteA's lpFile and lpDirectory
    const char* recorder;            // the program started
    std::vector<std::string> args;
  };
  // With catfish and kfind both present catfish is expected to win. A folder given as lpFile
  // serves as well as lpDirectory, blanks in it do not split the argument, and kfind takes the
  // bare path where the others take --path=.
  const Case cases[] = {
      {{"catfish", "kfind"}, "", S("docs"), "catfish", {"--path=" + L("docs")}},
      {{"gnome-search-tool"},
       S("docs\\my photos"),
       "",
       "gnome-search-tool",
       {"--path=" + L("docs/my photos")}},
      {{"mate-search-tool"}, "", "", "mate-search-tool", {"--path=" + L("home")}},
      {{"kfind"}, "", S("docs"), "kfind", {L("docs")}},
      {{}, "", S("docs"), "xdg-open", {L("docs")}},
  };
  // The file manager: an application for folders.
  WriteFile(L("xdg/applications/files.desktop"),
            "[Desktop Entry]\nType=Application\nName=Files\nExec=files %U\n"
            "MimeType=inode/directory;\n");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.recorder);
    ClearRecords();
    // A tool left from an earlier case would be found first: catfish from the first case would
    // otherwise answer the second one too.
    for (const char* tool : {"catfish", "gnome-search-tool", "mate-search-tool", "kfind"})
      fs::remove(L("bin/") + tool);
    for (const char* tool : c.tools) WriteFile(L("bin/") + tool, kRecorder, 0755);
    // Empty strings in the table stand for null arguments.
    EXPECT_GT(
        Code(ShellExecuteA(nullptr, "find", c.file.empty() ? nullptr : c.file.c_str(), nullptr,
                           c.directory.empty() ? nullptr : c.directory.c_str(), SW_SHOWNORMAL)),
        32);
    EXPECT_EQ(Records(c.recorder, 1), (std::vector<std::vector<std::string>>{c.args}));
  }
  // A file or a missing folder is no folder to search in.
  for (const std::string& where : {S("docs\\plain.png"), S("missing")})
    EXPECT_EQ(Code(ShellExecuteA(nullptr, "FIND", nullptr, nullptr, where.c_str(), SW_SHOWNORMAL)),
              SE_ERR_PNF);
  // These refusals are reported through the return code alone, in contrast to a missing search
  // program, which brings up a box.
  EXPECT_TRUE(g_boxes.empty());
}

// Without a search tool, "find" needs a file manager: xdg-open and an application for folders.
// With neither a message box says that no file search program was found, and nothing starts.
TEST_F(Execute, FindWithoutSearchToolOrFileManagerSaysSo) {
  // Both xdg-open and an entry for inode/directory are needed; with either one missing the call
  // must fail.
  const struct {
    bool xdgOpen, folderApplication;
    bool opened;
  } cases[] = {{true, true, true}, {true, false, false}, {false, true, false}};
  // Only the stand-ins are on PATH (with what the recorder needs), whatever the machine has.
  for (const char* tool : {"basename", "mv"}) {
    const std::string found = "/usr/bin/" + std::string(tool);
    fs::create_symlink(fs::exists(found) ? found : "/bin/" + std::string(tool), L("bin/") + tool);
  }
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.xdgOpen) + std::to_string(c.folderApplication));
    ClearRecords();
    g_boxes.clear();
    // Both are removed first and put back as the case asks, so no case depends on the one before
    // it.
    fs::remove(L("bin/xdg-open"));
    fs::remove(L("xdg/applications/files.desktop"));
    if (c.xdgOpen) WriteFile(L("bin/xdg-open"), kRecorder, 0755);
    if (c.folderApplication)
      WriteFile(L("xdg/applications/files.desktop"),
                "[Desktop Entry]\nType=Application\nName=Files\nExec=files %U\n"
                "MimeType=inode/directory;\n");
    // Copied into a string because the pointer from getenv need not survive the setenv that
    // follows.
    const std::string path = getenv("PATH");
    // A recorder started by this call inherits the short PATH, which is why basename and mv were
    // linked into bin. The old value comes back before the checks.
    setenv("PATH", L("bin").c_str(), 1);  // no search tool of the machine's
    const INT_PTR code =
        Code(ShellExecuteA(nullptr, "find", nullptr, nullptr, S("docs").c_str(), SW_SHOWNORMAL));
    setenv("PATH", path.c_str(), 1);
    if (c.opened) {
      EXPECT_GT(code, 32);
      EXPECT_EQ(Records("xdg-open", 1), (std::vector<std::vector<std::string>>{{L("docs")}}));
      EXPECT_TRUE(g_boxes.empty());
    } else {
      EXPECT_EQ(code, SE_ERR_NOASSOC);
      ASSERT_EQ(g_boxes.size(), 1u);
      EXPECT_EQ(g_boxes[0].caption, "ファイルの検索");
      // rfind with position 0 can match only at the start, so this checks the beginning of the
      // text and leaves the rest open.
      EXPECT_EQ(g_boxes[0].text.rfind("ファイルを検索するプログラムが見つかりませんでした。", 0),
                0u)
          << g_boxes[0].text;
      EXPECT_TRUE(Records("xdg-open", 0).empty());
    }
  }
}

TEST_F(Execute, RefusalsAndErrors) {
  WriteFile(L("docs/plain.png"), "png");
  WriteFile(L("docs/tool"), "data", 0755);
  // The literal is split because a hex escape takes as many hex digits as follow: "\x7FELF" would
  // read the E as part of the number.
  WriteFile(L("docs/elf.png"), std::string("\x7F") + "ELF....");
  WriteFile(L("docs/script.txt"), "#!/bin/sh\necho hi\n");
  WriteFile(L("docs/entry.desktop"), "[Desktop Entry]\nExec=x\n");
  WriteFile(L("docs/setup.EXE"), "MZ");
  WriteFile(L("docs/run.bat"), "echo");
  struct Case {
    const char* verb;
    std::string file;
    INT_PTR code;
  };
  // The names from tool to run.bat are refused for different traits: the execute bit, the content
  // behind a harmless extension, or the extension itself. For a document, a missing file in an
  // existing folder is FNF and a missing folder is PNF. "explore" gives PNF for a file or a
  // missing folder, but FNF for an empty name.
  const Case cases[] = {
      {"open", S("docs\\tool"), SE_ERR_ACCESSDENIED},
      {"open", S("docs\\elf.png"), SE_ERR_ACCESSDENIED},
      {nullptr, S("docs\\script.txt"), SE_ERR_ACCESSDENIED},
      {"open", S("docs\\entry.desktop"), SE_ERR_ACCESSDENIED},
      {"open", S("docs\\setup.EXE"), SE_ERR_ACCESSDENIED},
      {"open", S("docs\\run.bat"), SE_ERR_ACCESSDENIED},
      {"open", S("docs\\missing.png"), SE_ERR_FNF},
      {"open", S("nofolder\\missing.png"), SE_ERR_PNF},
      {"explore", S("docs\\plain.png"), SE_ERR_PNF},
      {"explore", S("docs\\gone"), SE_ERR_PNF},
      {"explore", "", SE_ERR_FNF},
      {"find", S("docs\\plain.png"), SE_ERR_PNF},
      {"print", S("docs\\plain.png"), SE_ERR_NOASSOC},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    EXPECT_EQ(Code(ShellExecuteA(nullptr, c.verb, c.file.c_str(), nullptr, nullptr, 1)), c.code);
  }
  EXPECT_TRUE(Records("xdg-open", 0).empty());
}

TEST_F(Execute, SuiteProgramsStartDirectlyWithSplitParameters) {
  // The name differs from the file in case and has an extension the file lacks. The parameters
  // split into three: a, then b c without its quotes, then d"e, where the backslash keeps the
  // quote as a character.
  EXPECT_GT(Code(ShellExecuteA(nullptr, "open", "SHELFRECORDER.EXE", R"(a "b c" d\"e)", nullptr,
                               SW_SHOWNORMAL)),
            32);
  EXPECT_GT(Code(ShellExecuteA(nullptr, nullptr, S("suite\\shelfrecorder").c_str(), nullptr,
                               nullptr, SW_SHOWNORMAL)),
            32);
  // A full path naming the program with ".EXE", as the suite's programs name each other.
  EXPECT_GT(Code(ShellExecuteA(nullptr, "open", S("suite\\shelfrecorder.EXE").c_str(), "full",
                               nullptr, SW_SHOWNORMAL)),
            32);
  // Sorting puts the run without arguments first, since an empty list compares lowest.
  auto records = Records("shelfrecorder", 3);
  std::sort(records.begin(), records.end());
  EXPECT_EQ(records, (std::vector<std::vector<std::string>>{{}, {"a", "b c", "d\"e"}, {"full"}}));
  EXPECT_TRUE(Records("xdg-open", 0).empty());
}

TEST_F(Execute, FindExecutableAgreesWithXdgMime) {
  WriteFile(L("docs/p.png"), "png");
  WriteFile(L("docs/t.txt"), "txt");
  // What the stand-in answers, asked directly; the entry it names runs "viewer".
  std::string id;
  if (FILE* f = popen(("xdg-mime query default image/png"), "r")) {
    char buf[256];
    while (fgets(buf, sizeof buf, f)) id += buf;
    pclose(f);
  }
  ASSERT_EQ(id, "viewer.desktop\n");
  // Filled beforehand, so the comparison after the call shows that the buffer was really written.
  char result[MAX_PATH] = "x";
  EXPECT_GT(Code(FindExecutableA(S("docs\\p.png").c_str(), nullptr, result)), 32);
  // Exec= names just "viewer"; the result is that program as found on PATH, without --open and %f,
  // as a suite path.
  EXPECT_EQ(std::string(result), S("bin\\viewer"));
  // other.desktop lists text/plain, yet the file has no association, because xdg-mime names no
  // default for that type.
  EXPECT_EQ(Code(FindExecutableA(S("docs\\t.txt").c_str(), nullptr, result)), SE_ERR_NOASSOC);
  EXPECT_EQ(Code(FindExecutableA(S("docs\\none.png").c_str(), nullptr, result)), SE_ERR_FNF);
  // A program can be looked up by bare name in the given directory. Its path stays in result for
  // the icon call below.
  EXPECT_GT(Code(FindExecutableA("shelfrecorder", S("suite").c_str(), result)), 32);
  EXPECT_EQ(std::string(result), S("suite\\shelfrecorder"));
  // Starts at 9 so that the 0 expected afterwards must have been written by the call.
  WORD index = 9;
  EXPECT_NE(ExtractAssociatedIconA(nullptr, result, &index), nullptr);
  EXPECT_EQ(index, 0);
}

// "rundll32 shell32.dll,OpenAs_RunDLL <path>": the rest of the line is one path, whatever its
// blanks; the chosen application gets it as one argument.
TEST_F(Execute, OpenWithChooserTakesTheWholePath) {
  WriteFile(L("docs/a b.png"), "png");
  // Replaces the AnswerBox hook from SetUp for the rest of this test; TearDown removes whichever
  // hook is set.
  PfSetModalHook(
      [](HWND dlg, int kind, void*) {
        if (kind != PF_MODAL_DIALOG) return;
        // One row only: viewer.desktop lists image/png and other.desktop does not.
        EXPECT_EQ(SendDlgItemMessageA(dlg, 100, LB_GETCOUNT, 0, 0), 1);
        char name[64] = "";
        SendDlgItemMessageA(dlg, 100, LB_GETTEXT, 0, reinterpret_cast<LPARAM>(name));
        EXPECT_STREQ(name, "Viewer");
        // The driver selects no row itself, so OK has to take the dialog's initial choice.
        SendDlgItemMessageA(dlg, IDOK, BM_CLICK, 0, 0);
      },
      nullptr);
  const std::string line = "RunDll32 shell32.dll,OpenAs_RunDLL " + S("docs\\a b.png");
  // WinExec reports success with a value above 31. The path is not quoted although it holds a
  // blank, and the program name is in mixed case.
  EXPECT_GT(WinExec(line.c_str(), SW_SHOWNORMAL), 31u);
  // The arguments come from "viewer --open %f", with %f replaced by the Linux path as a single
  // argument.
  EXPECT_EQ(Records("viewer", 1),
            (std::vector<std::vector<std::string>>{{"--open", L("docs/a b.png")}}));
  EXPECT_TRUE(Records("xdg-open", 0).empty());
}

TEST_F(Execute, WinHelpOpensTheHtmlDocumentAtTheContext) {
  fs::create_directories(L("HELP"));
  // The calls below ask for help\HIDEHELP.HLP, so the folder and the name must be found regardless
  // of case and .HLP exchanged for the HTML extension.
  WriteFile(L("HELP/HideHelp.Html"), "<html></html>");
  const std::string hlp = S("help\\HIDEHELP.HLP");
  EXPECT_TRUE(WinHelpA(nullptr, hlp.c_str(), HELP_CONTEXT, 7));
  EXPECT_TRUE(WinHelpA(nullptr, hlp.c_str(), HELP_CONTEXTPOPUP, 1234));
  // Opens the document without a context, hence the URL without a fragment.
  EXPECT_TRUE(WinHelpA(nullptr, hlp.c_str(), HELP_FORCEFILE, 0));
  // Quitting help succeeds but opens nothing, so four calls leave three records.
  EXPECT_TRUE(WinHelpA(nullptr, hlp.c_str(), HELP_QUIT, 0));
  auto records = Records("xdg-open", 3);
  std::sort(records.begin(), records.end());
  const std::string url = "file://" + L("HELP/HideHelp.Html");
  // The order is that of strings: "#1234" comes before "#7" because '1' is less than '7'.
  EXPECT_EQ(records, (std::vector<std::vector<std::string>>{{url}, {url + "#1234"}, {url + "#7"}}));
  EXPECT_TRUE(g_boxes.empty());
  // A missing document: a message box and FALSE.
  EXPECT_FALSE(WinHelpA(nullptr, S("help\\NONE.HLP").c_str(), HELP_CONTEXT, 7));
  EXPECT_EQ(g_boxes.size(), 1u);
}

// Without a browser xdg-open fails: a message box says so and where the page is.
TEST_F(Execute, WinHelpSaysWhereThePageIsWhenNothingCanShowIt) {
  fs::create_directories(L("HELP"));
  WriteFile(L("HELP/HideHelp.html"), "<html></html>");
  // Takes the place of the recorder: it starts normally and then reports failure.
  WriteFile(L("bin/xdg-open"), "#!/bin/sh\nexit 3\n", 0755);
  // The start itself succeeds, so the call returns TRUE; the failure shows only when the program
  // exits, and the box then appears while messages are pumped.
  EXPECT_TRUE(WinHelpA(nullptr, S("help\\HIDEHELP.HLP").c_str(), HELP_FINDER, 0));
  EXPECT_TRUE(pftest::PumpMessagesUntil([] { return !g_boxes.empty(); }));
  ASSERT_EQ(g_boxes.size(), 1u);
  EXPECT_NE(g_boxes[0].text.find(L("HELP/HideHelp.html")), std::string::npos) << g_boxes[0].text;
  // No xdg-open at all: the box comes at once.
  fs::remove(L("bin/xdg-open"));
  const std::string path = getenv("PATH");
  setenv("PATH", L("bin").c_str(), 1);
  g_boxes.clear();
  EXPECT_FALSE(WinHelpA(nullptr, S("help\\HIDEHELP.HLP").c_str(), HELP_FINDER, 0));
  setenv("PATH", path.c_str(), 1);
  EXPECT_EQ(g_boxes.size(), 1u);
}

// Window procedure of the parent. It copies the HELPINFO during the message, because the pointer
// need not stay valid afterwards, into the struct whose address the test keeps in GWLP_USERDATA.
// TRUE marks the message as handled.
LRESULT CALLBACK HelpParent(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_HELP) {
    auto* info = reinterpret_cast<HELPINFO*>(lParam);
    auto* seen = reinterpret_cast<HELPINFO*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
    *seen = *info;
    return TRUE;
  }
  return DefWindowProcA(hwnd, msg, wParam, lParam);
}

TEST(Help, F1SendsWmHelpUpToTheParent) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = HelpParent;
  wc.lpszClassName = "PfHelpParent";
  RegisterClassA(&wc);
  HWND top = CreateWindowA("PfHelpParent", "t", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10, 300, 200,
                           nullptr, nullptr, nullptr, nullptr);
  // For a child window the menu argument is the control id, which comes back as iCtrlId.
  HWND button = CreateWindowA("BUTTON", "b", WS_CHILD | WS_VISIBLE, 5, 5, 80, 20, top,
                              reinterpret_cast<HMENU>(1234), nullptr, nullptr);
  // Zeroed, so a non-zero cbSize is the sign that WM_HELP has arrived.
  HELPINFO seen{};
  SetWindowLongPtrA(top, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&seen));
  EXPECT_TRUE(SetWindowContextHelpId(button, 555));
  EXPECT_EQ(GetWindowContextHelpId(button), 555u);
  SetActiveWindow(top);
  // F1 goes to the window with the focus. The button has no handling of its own here, so its
  // WM_HELP must travel up to the parent while still describing the button.
  SetFocus(button);
  // Sets the position that WM_HELP must report in MousePos.
  PfInjectMouseMove(40, 30, 0);
  PfInjectKey(VK_F1, TRUE, 0);
  PfInjectKey(VK_F1, FALSE, 0);
  EXPECT_TRUE(pftest::PumpMessagesUntil([&] { return seen.cbSize != 0; }));
  EXPECT_EQ(seen.cbSize, sizeof(HELPINFO));
  EXPECT_EQ(seen.iContextType, HELPINFO_WINDOW);
  EXPECT_EQ(seen.iCtrlId, 1234);
  EXPECT_EQ(seen.hItemHandle, reinterpret_cast<HANDLE>(button));
  EXPECT_EQ(seen.dwContextId, 555u);
  EXPECT_EQ(seen.MousePos.x, 40);
  EXPECT_EQ(seen.MousePos.y, 30);
  DestroyWindow(top);
}

}  // namespace

}  // namespace shell_execute_test
