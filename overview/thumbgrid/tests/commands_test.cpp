// The command frame: refusals, notifications, the error mode and the quick sorts.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <numeric>
#include <string>
#include <vector>

#include "cmd_rebuild.h"
#include "command_support.h"
#include "commands.h"
#include "item_model.h"
#include "platform/automation.h"
#include "appcore.h"

namespace commands_test {  // one unity batch may hold several test files

namespace {

using cmdtest::Command;

// Most tests here send a command to a real control and then look at two records: the notifications
// its parent received and the private messages the command sent. The members are declared in the
// order they depend on each other: the control needs the host as its parent, and the recorder
// needs the control to subclass.
struct Fixture {
  explicit Fixture(int count = 10)
      : model(count, 10, true, IMGTYPE_JPEG, WS_CHILD | WS_VISIBLE, host.window()),
        rec(model.window()) {
    // Answering here keeps the message from going on to the control's own procedure. A test that
    // cares about the mode replaces this answer with a handler of its own.
    rec.Answer(OVM_SETERRORMODE, 0);
  }
  HWND window() const { return model.window(); }
  OverviewControl* control() const { return model.control(); }
  cmdtest::Host host;
  ovtest::ItemModel model;
  cmdtest::Recorder rec;
};

// Compares a command that runs with those that are refused, ignored or out of range. Only the one
// that runs notifies the host and touches the error mode, which it sets to 0 first and puts back
// afterwards.
TEST(OverviewCommands, FrameRefusesNotifiesAndRestoresTheErrorMode) {
  struct Case {
    const char* what;
    UINT id;
    bool busy, locked;
    int commandNotes, selectAlls;
  };
  const Case cases[] = {
      {"handled", IDM_SELECTALL, false, false, 1, 1},
      {"busy: refused without a note", IDM_SELECTALL, true, false, 0, 0},
      {"command lock: refused without a note", IDM_SELECTALL, false, true, 0, 0},
      {"named but ignored", IDM_REDO, false, false, 0, 0},
      {"frame id", IDM_ALBUM_NEXTSPREAD, false, false, 0, 0},
      {"unnamed in the range", 1045, false, false, 0, 0},
      {"outside the range", 2000, false, false, 0, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    Fixture f;
    f.rec.Answer(OVM_GETBUSY, k.busy);
    // The first call, with 0, is told that the old mode was 7; the restoring call passes a nonzero
    // mode and gets 0. A 7 in the second recorded message thus proves that the returned value was
    // kept and handed back.
    f.rec.Handle(OVM_SETERRORMODE, [](WPARAM w, LPARAM) -> LRESULT { return w ? 0 : 7; });
    // The command lock is not tied to this control, so it is released straight after the message,
    // before an ASSERT below could leave the test with it still set.
    SetCommandLock(k.locked);
    // The 1 in the high word makes the message look like one from an accelerator. The host must
    // still be given the bare id, without that word.
    EXPECT_EQ(SendMessageA(f.window(), WM_COMMAND, MAKELONG(k.id, 1), 0), 0);
    SetCommandLock(false);
    EXPECT_EQ(f.host.Count(OVN_COMMAND), k.commandNotes);
    if (k.commandNotes) {
      EXPECT_EQ(f.host.notes.back().second, k.id);  // the id, not a control id
    }
    EXPECT_EQ(f.rec.Of(OVM_SELECTALL).size(), static_cast<size_t>(k.selectAlls));
    const auto modes = f.rec.Of(OVM_SETERRORMODE);
    if (k.commandNotes) {
      ASSERT_EQ(modes.size(), 2u);
      EXPECT_EQ(modes[0].wParam, 0u);
      EXPECT_EQ(modes[1].wParam, 7u);  // the saved mode back
    } else {
      EXPECT_TRUE(modes.empty());
    }
  }
}

TEST(OverviewCommands, CommandThatDestroysTheControlEndsQuietly) {
  Fixture f;
  // The window is destroyed in the middle of its own command. When the handler returns, the frame
  // has to find the control gone and leave out the notification, so the count stays 0.
  f.rec.Handle(OVM_SELECTALL, [&](WPARAM, LPARAM) -> LRESULT {
    DestroyWindow(f.window());
    return 1;
  });
  Command(f.window(), IDM_SELECTALL);
  EXPECT_EQ(f.host.Count(OVN_COMMAND), 0);
}

TEST(OverviewCommands, OpenItemFamilyAndTheNoPopupLock) {
  // Each command is paired with the wParam it must pass on; IDM_VIEWITEM and IDM_VIEWITEMALT share
  // 0. The recorder answers OVM_OPENITEM, so nothing is opened, and the messages are compared in
  // the order of this table.
  const std::pair<UINT, WPARAM> modes[] = {{IDM_VIEWITEM, 0},   {IDM_VIEWITEMALT, 0},
                                           {IDM_OPENITEM, 1},   {IDM_OPENLINK, 2},
                                           {IDM_VIEWSLIDES, 3}, {IDM_EXTRACTWATERMARK, 4}};
  Fixture f;
  f.rec.Answer(OVM_OPENITEM, 1);
  for (const auto& [id, mode] : modes) Command(f.window(), id);
  const auto sent = f.rec.Of(OVM_OPENITEM);
  ASSERT_EQ(sent.size(), std::size(modes));
  for (size_t i = 0; i < sent.size(); ++i) EXPECT_EQ(sent[i].wParam, modes[i].second);
  f.control()->demoLock.flags = 1;      // active
  f.control()->demoLock.value = 0x100;  // no popup windows
  Command(f.window(), IDM_VIEWITEM);
  Command(f.window(), IDM_FINDNEXT);
  EXPECT_EQ(f.rec.Of(OVM_OPENITEM).size(), std::size(modes));
  // The two commands sent under the lock open and find nothing, yet they do notify the host: 6 + 2
  // = 8. This differs from a busy control, which refuses without a note.
  EXPECT_EQ(f.host.Count(OVN_COMMAND), static_cast<int>(std::size(modes)) + 2);
  EXPECT_EQ(f.host.Count(OVN_FINDDONE), 0);
  f.control()->demoLock = DemoLockState{};
}

// Without a condition the command still counts as handled and sends its own note, but it starts no
// search and reports no finished one.
TEST(OverviewCommands, FindNextWithoutConditionDoesNothing) {
  Fixture f;
  Command(f.window(), IDM_FINDNEXT);
  EXPECT_TRUE(f.rec.Of(OVM_FINDSTART).empty());
  EXPECT_EQ(f.host.Count(OVN_FINDDONE), 0);
  EXPECT_EQ(f.host.Count(OVN_COMMAND), 1);
}

TEST(OverviewCommands, FindNextFocusesTheFoundItem) {
  Fixture f;
  int condition = 1;
  // A condition that is not null is what separates this case from the test above, where the same
  // command does nothing.
  f.control()->find.condition = &condition;
  // The search answers with an item's position, or with a negative number when nothing matches.
  // Here the forward search finds item 6 and the backward one finds nothing.
  f.rec.Answer(OVM_FINDNEXT, 6);
  f.rec.Answer(OVM_FINDPREV, -1);
  Command(f.window(), IDM_FINDNEXT);
  const auto focus = f.rec.Of(OVM_SETFOCUSITEM);
  ASSERT_FALSE(focus.empty());
  EXPECT_EQ(focus.back().wParam, 6u);
  ASSERT_EQ(f.rec.Of(OVM_SCROLLTOITEM).size(), 1u);
  EXPECT_EQ(f.rec.Of(OVM_SCROLLTOITEM)[0].lParam, 0x30);
  EXPECT_EQ(f.host.Count(OVN_FINDDONE), 1);
  Command(f.window(), IDM_FINDPREV);  // nothing found: everything deselected with a note
  const auto all = f.rec.Of(OVM_SELECTALL);
  ASSERT_FALSE(all.empty());
  // The low word 0 deselects and the high word 1 asks for the note. A failed search still reports
  // that it is done, which raises that count to 2.
  EXPECT_EQ(all.back().wParam, static_cast<WPARAM>(MAKELONG(0, 1)));
  EXPECT_EQ(f.host.Count(OVN_FINDDONE), 2);
  // The condition is a local declared after f and is gone before the control is destroyed, so the
  // pointer is cleared here.
  f.control()->find.condition = nullptr;
}

// The quick sort of a folder view: the neighbour-swapping sort is stable, so the
// order equals std::stable_sort with the same comparison, both directions.
TEST(OverviewCommands, QuickSortOfTenThousandItemsEqualsStableSort) {
  Fixture f(10000);
  OverviewControl* c = f.control();
  c->styleCopy |= OVS_FOLDER;
  std::vector<std::string> names(c->itemCount);
  // The fixed seed and the wrapping unsigned arithmetic give the same names in every run, so a
  // failure can be repeated.
  unsigned seed = 12345;
  for (int i = 0; i < c->itemCount; ++i) {
    seed = seed * 1103515245 + 12345;
    // Ten thousand items share at most 4000 numbers, so many names must be equal. Without such
    // ties a sort that is not stable would pass unnoticed.
    std::string name = "Img" + std::to_string((seed >> 8) % 4000) + ".jpg";
    // Some names become upper case. Img12.jpg and IMG12.JPG are equal to lstrcmpiA, so they too
    // must keep their order.
    if (seed & 0x10000) std::transform(name.begin(), name.end(), name.begin(), ::toupper);
    names[i] = name;
    // The item borrows the string's buffer, so neither the vector nor its texts may change while
    // the control sorts.
    c->items[i]->name = names[i].data();
  }
  for (int i : {3, 500, 9999}) SendMessageA(f.window(), OVM_SELECTITEM, i, MAKELONG(1, 0));
  // The pointers are noted before sorting, because positions 3, 500 and 9999 will hold other items
  // afterwards.
  const OverviewItem* viewerItems[3] = {c->items[3], c->items[500], c->items[9999]};
  for (bool ascending : {true, false}) {
    SCOPED_TRACE(ascending ? "ascending" : "descending");
    std::vector<OverviewItem*> expected(c->items, c->items + c->itemCount);
    std::stable_sort(expected.begin(), expected.end(), [](OverviewItem* a, OverviewItem* b) {
      return lstrcmpiA(a->name, b->name) < 0;
    });
    if (!ascending) {
      // The descending order is sorted anew with the comparison turned round. Reversing the
      // ascending result would also reverse equal names, which a stable sort leaves as they were.
      expected.assign(c->items, c->items + c->itemCount);
      std::stable_sort(expected.begin(), expected.end(), [](OverviewItem* a, OverviewItem* b) {
        return lstrcmpiA(a->name, b->name) > 0;
      });
    }
    f.rec.Clear();
    Command(f.window(), IDM_SORTBYNAME);
    EXPECT_EQ(c->quickSortDirections[0], ascending ? 1 : 0);
    ASSERT_TRUE(std::equal(expected.begin(), expected.end(), c->items));
    // Marked modified (a folder view keeps the flag itself at 0).
    ASSERT_FALSE(f.rec.Of(OVM_SETMODIFIED).empty());
    EXPECT_EQ(f.rec.Of(OVM_SETMODIFIED).back().wParam, 1u);
    // The selection follows its items.
    ASSERT_EQ(c->selection.count, 3);
    // The selection stores positions, so each is turned back into the item now standing there. The
    // positions must also be in ascending order after the sort.
    std::vector<const OverviewItem*> selected;
    for (int k = 0; k < 3; ++k) selected.push_back(c->items[c->selection.items[k]]);
    for (const OverviewItem* item : viewerItems)
      EXPECT_NE(std::find(selected.begin(), selected.end(), item), selected.end());
    EXPECT_TRUE(std::is_sorted(c->selection.items, c->selection.items + 3));
  }
  EXPECT_EQ(c->quickSortDirections[2], 0);  // the size sort keeps its own direction
  for (auto& name : names) name.clear();
}

TEST(OverviewCommands, QuickSortOfASortedViewChangesNothing) {
  Fixture f(20);
  OverviewControl* c = f.control();
  // Quick sorts act only in a folder view; here even the stored direction stays as it was, so the
  // first real sort below is still ascending.
  Command(f.window(), IDM_SORTBYSIZE);  // not a folder view: nothing
  EXPECT_EQ(c->quickSortDirections[2], 0);
  c->styleCopy |= OVS_FOLDER;
  // The sizes run from 100 to 119 in the present order, so an ascending sort has nothing to move.
  for (int i = 0; i < c->itemCount; ++i) c->items[i]->fileInfo.nFileSizeLow = 100 + i;
  const std::vector<OverviewItem*> before(c->items, c->items + c->itemCount);
  f.host.notes.clear();
  f.rec.Clear();
  Command(f.window(), IDM_SORTBYSIZE);  // ascending: already in order
  EXPECT_TRUE(std::equal(before.begin(), before.end(), c->items));
  EXPECT_TRUE(f.rec.Of(OVM_SETMODIFIED).empty());
  EXPECT_EQ(f.host.Count(OVN_SELCHANGED), 0);
  Command(f.window(), IDM_SORTBYSIZE);  // descending: reversed
  EXPECT_TRUE(std::equal(before.rbegin(), before.rend(), c->items));
  ASSERT_EQ(f.rec.Of(OVM_SETMODIFIED).size(), 1u);
  EXPECT_EQ(f.rec.Of(OVM_SETMODIFIED)[0].wParam, 1u);
  // Reversing 20 items moves each of them. With an odd count the middle one would keep its place
  // and the number would be one lower.
  EXPECT_EQ(f.rec.Of(OVM_RESETITEMTHUMB).size(), 20u);  // every position changed
  // No selection: cleared with a note, then the sort's own note.
  EXPECT_EQ(f.host.Count(OVN_SELCHANGED), 2);
}

}  // namespace

namespace {

// The texts of the boxes a test answers, and the answers.
struct Boxes {
  std::vector<int> answers;
  std::vector<std::string> texts;
  // Runs for each box that opens: it records the text and then presses the button planned for that
  // box. Answers are matched by order, so the first box gets answers[0]. The user pointer brings
  // the object back, as a plain callback has none.
  static void CALLBACK Hook(HWND box, int, void* user) {
    auto* self = static_cast<Boxes*>(user);
    char text[512] = "";
    GetDlgItemTextA(box, 256, text, sizeof text);
    self->texts.push_back(text);
    const size_t k = self->texts.size() - 1;
    // A box beyond the planned answers is cancelled, so an unexpected one fails the checks on the
    // texts and does not leave the test waiting.
    SendDlgItemMessageA(box, k < self->answers.size() ? self->answers[k] : IDCANCEL, BM_CLICK, 0,
                        0);
  }
};

// Images 0, 1 and 5 of one four-image file: the count is asked once, image 5 is missing.
TEST(OverviewCommands, RebuildAsksTheImageCountOncePerFile) {
  Fixture f(4);
  OverviewControl* c = f.control();
  for (int i = 0; i < 3; ++i) {
    // The item owns its path, so the old one is freed and replaced by a separate copy. The name
    // points into the path and has to be set again; reusing nameOffset fits when both paths have
    // equally long folder parts.
    kqFree(c->items[i]->path);
    c->items[i]->path = ovtest::CopyText(f.model.file(0));
    c->items[i]->name = c->items[i]->path + c->items[i]->nameOffset;
    SendMessageA(f.window(), OVM_SELECTITEM, i, MAKELONG(1, 0));
  }
  c->items[1]->imageIndex = 1;
  c->items[2]->imageIndex = 5;
  f.rec.Answer(OVM_GETFILEIMAGETYPE, IMGTYPE_JPEG);
  // With 4 images the valid indexes are 0 to 3, so items 0 and 1 can be rebuilt and index 5 leads
  // to the second box.
  f.rec.Answer(OVM_GETIMAGECOUNT, 4);
  f.rec.Answer(OVM_REFRESHITEM, 1);
  Boxes boxes{{IDYES, IDIGNORE}};  // only changed files; skip the missing image
  PfSetModalHook(&Boxes::Hook, &boxes);
  Command(f.window(), IDM_REFRESHTHUMBS);
  // The hook is removed as soon as the command returns, since it refers to a local object and
  // would otherwise answer boxes of later tests.
  PfSetModalHook(nullptr, nullptr);
  // The three selected items name the same file, so one question has to serve them all.
  EXPECT_EQ(f.rec.Of(OVM_GETIMAGECOUNT).size(), 1u);
  const auto rebuilt = f.rec.Of(OVM_REFRESHITEM);
  ASSERT_EQ(rebuilt.size(), 2u);
  EXPECT_EQ(rebuilt[0].wParam, 0u);
  EXPECT_EQ(rebuilt[1].wParam, 1u);
  EXPECT_EQ(rebuilt[0].lParam, 0);  // Yes: only items whose file changed
  ASSERT_EQ(boxes.texts.size(), 2u);
  EXPECT_EQ(boxes.texts[1], "イメージ番号のデータがファイルにありません。\nイメージ数 = 4");
}

// Explore hands the shell only an existing folder, as one argument; the ini value is never a
// command line.
TEST(OverviewCommands, ExploreOpensOnlyAnExistingFolder) {
  char temp[MAX_PATH], linux[MAX_PATH];
  GetTempPathA(sizeof temp, temp);
  const std::string root = std::string(temp) + "ovexplore" + std::to_string(GetCurrentProcessId());
  // The folder name has a space, a semicolon and a command substitution. A shell that parsed it
  // would split it or run touch; passed as one argument it arrives unchanged.
  const std::string bin = root + "\\bin", odd = root + "\\a b;$(touch x)";
  CreateDirectoryA(root.c_str(), nullptr);
  CreateDirectoryA(bin.c_str(), nullptr);
  CreateDirectoryA(odd.c_str(), nullptr);
  PfToLinuxPath(root.c_str(), linux, sizeof linux);
  const std::string linuxRoot = linux;
  {
    FILE* script = fopen((linuxRoot + "/bin/xdg-open").c_str(), "w");
    // The script writes each argument on its own line, so a path broken into several arguments
    // would not match the single line expected below.
    fputs("#!/bin/sh\nprintf '%s\\n' \"$@\" >> \"$(dirname \"$0\")/../record\"\n", script);
    fclose(script);
    chmod((linuxRoot + "/bin/xdg-open").c_str(), 0755);
  }
  const std::string oldPath = getenv("PATH") ? getenv("PATH") : "/usr/bin:/bin";
  setenv("PATH", (linuxRoot + "/bin:" + oldPath).c_str(), 1);
  char iniPath[MAX_PATH];
  GetTempFileNameA(temp, "OVX", 0, iniPath);
  const std::string savedIni = IPI_GetIniFile() ? IPI_GetIniFile() : "";
  IPI_SetIniFile(iniPath);
  Fixture f;
  // Only the last value is an existing folder; the first does not exist and the second is a file.
  // The last one ends in a separator, which must be gone from the recorded path.
  for (const std::string& value : {root + "\\missing", std::string(f.model.file(0)), odd + "\\"}) {
    WritePrivateProfileStringA("OVCTLENV", "AddItemPath", value.c_str(), iniPath);
    Command(f.window(), IDM_EXPLORE);
  }
  std::string record;
  // The program runs separately from the command, so its record is awaited for up to 500 times 10
  // ms, about five seconds.
  for (int wait = 0; wait < 500 && record.empty(); ++wait) {
    Sleep(10);
    if (FILE* in = fopen((linuxRoot + "/record").c_str(), "r")) {
      char line[MAX_PATH] = "";
      // Only the first line is read. Had one of the two earlier values been opened, its line would
      // normally come first and fail the comparison.
      if (fgets(line, sizeof line, in)) record = line;
      fclose(in);
    }
  }
  setenv("PATH", oldPath.c_str(), 1);
  IPI_SetIniFile(savedIni.c_str());
  DeleteFileA(iniPath);
  PfToLinuxPath(odd.c_str(), linux, sizeof linux);
  EXPECT_EQ(record, std::string(linux) + "\n");  // the one existing folder, without separator
  // The two values that open nothing still end in a command note, so the host gets three.
  EXPECT_EQ(f.host.Count(OVN_COMMAND), 3);
  std::filesystem::remove_all(linuxRoot);
}

// Find files opens the desktop's file search in the folder Explore would open (a recording
// search tool on PATH stands for the desktop's).
TEST(OverviewCommands, ShellFindSearchesInTheFolderExploreWouldOpen) {
  char temp[MAX_PATH], linux[MAX_PATH];
  GetTempPathA(sizeof temp, temp);
  const std::string root = std::string(temp) + "ovfind" + std::to_string(GetCurrentProcessId());
  // Besides the shell characters the name has Japanese letters, so the path must also survive the
  // conversion to a Linux path unharmed.
  const std::string odd = root + "\\写真 a;$(touch x)";
  CreateDirectoryA(root.c_str(), nullptr);
  CreateDirectoryA((root + "\\bin").c_str(), nullptr);
  CreateDirectoryA(odd.c_str(), nullptr);
  PfToLinuxPath(root.c_str(), linux, sizeof linux);
  const std::string linuxRoot = linux;
  {
    FILE* script = fopen((linuxRoot + "/bin/catfish").c_str(), "w");
    fputs("#!/bin/sh\nprintf '%s\\n' \"$@\" >> \"$(dirname \"$0\")/../record\"\n", script);
    fclose(script);
    chmod((linuxRoot + "/bin/catfish").c_str(), 0755);
  }
  const std::string oldPath = getenv("PATH") ? getenv("PATH") : "/usr/bin:/bin";
  setenv("PATH", (linuxRoot + "/bin:" + oldPath).c_str(), 1);
  char iniPath[MAX_PATH];
  GetTempFileNameA(temp, "OVF", 0, iniPath);
  const std::string savedIni = IPI_GetIniFile() ? IPI_GetIniFile() : "";
  IPI_SetIniFile(iniPath);
  Fixture f;
  WritePrivateProfileStringA("OVCTLENV", "AddItemPath", (odd + "\\").c_str(), iniPath);
  Command(f.window(), IDM_SHELLFIND);
  std::string record;
  for (int wait = 0; wait < 500 && record.empty(); ++wait) {
    Sleep(10);
    if (FILE* in = fopen((linuxRoot + "/record").c_str(), "r")) {
      char line[MAX_PATH] = "";
      if (fgets(line, sizeof line, in)) record = line;
      fclose(in);
    }
  }
  setenv("PATH", oldPath.c_str(), 1);
  IPI_SetIniFile(savedIni.c_str());
  DeleteFileA(iniPath);
  PfToLinuxPath(odd.c_str(), linux, sizeof linux);
  // The folder is joined to its option as a single argument and has lost the trailing separator
  // written to the ini file.
  EXPECT_EQ(record, "--path=" + std::string(linux) + "\n");
  std::filesystem::remove_all(linuxRoot);
}

// The find command keeps one modeless dialog: the second command brings it to the front.
TEST(OverviewCommands, FindTwiceShowsTheFirstDialogAgain) {
  Fixture f;
  OverviewControl* c = f.control();
  int asked = 0;
  // Counts how often the host is asked for a condition and checks that the structure arrives with
  // its size already filled in. The 0 leaves the dialog without a condition from the host.
  f.rec.Handle(OVM_GETFINDCONDITION, [&asked](WPARAM, LPARAM l) -> LRESULT {
    EXPECT_EQ(*reinterpret_cast<DWORD*>(l), 76u);  // the condition's size field, set
    ++asked;
    return 0;
  });
  Command(f.window(), IDM_FIND);
  HWND first = c->broadcast[1];
  ASSERT_NE(first, nullptr);
  // The dialog is hidden first so that its being visible at the end is the work of the second
  // command. The same handle and the count still at 1 show that no new dialog was built.
  ShowWindow(first, SW_HIDE);
  Command(f.window(), IDM_FIND);
  EXPECT_EQ(c->broadcast[1], first);
  EXPECT_EQ(asked, 1);
  EXPECT_TRUE(IsWindowVisible(first));
  DestroyWindow(first);
  EXPECT_EQ(c->broadcast[1], nullptr);  // the dialog told the control it is gone
}

}  // namespace

}  // namespace commands_test
