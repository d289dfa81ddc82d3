// SHFileOperationA's FO_COPY, FO_MOVE and FO_RENAME: contents checked with cmp, modes and
// times with stat(1); collisions, the replace question, links, merging, moves to another file
// system, the progress window's Cancel.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "child_process.h"
#include "message_boxes.h"
#include "wait_until.h"
#include "windows.h"

namespace shell_transfer_test {  // one unity batch may hold several test files

namespace fs = std::filesystem;

namespace {

// An empty result means the path could not be converted. The returned length is used for the
// string, so it must not count a terminator.
std::string Suite(const fs::path& linux) {
  char buf[4096];
  DWORD n = PfFromLinuxPath(linux.c_str(), buf, sizeof buf);
  return n ? std::string(buf, n) : std::string();
}
// Replaces what was there. The stream is closed before the function returns, so the data is
// visible to the other programs started later.
void Write(const fs::path& p, const std::string& bytes) {
  std::ofstream(p, std::ios::binary) << bytes;
}
// lstat doesn't follow links, so a dangling link counts as existing and a copied link is seen as
// itself.
bool Exists(const fs::path& p) {
  struct stat st;
  return lstat(p.c_str(), &st) == 0;
}
// Collects standard output up to its end. The exit status is dropped, and a command that cannot be
// started gives an empty string.
std::string Run(const std::string& command) {
  std::string out;
  if (FILE* f = popen(command.c_str(), "r")) {
    char buf[512];
    while (size_t n = fread(buf, 1, sizeof buf, f)) out.append(buf, n);
    pclose(f);
  }
  return out;
}
// Single quotes keep blanks and brackets, as in "a.b (2).jpg", away from the shell. A path must
// not contain a single quote itself.
std::string Q(const fs::path& p) { return "'" + p.string() + "'"; }
// Same bytes, by cmp(1).
bool Same(const fs::path& a, const fs::path& b) {
  // A missing or unreadable file also makes cmp return non-zero, so it counts as different.
  return std::system(("cmp -s " + Q(a) + " " + Q(b)).c_str()) == 0;
}
// Mode, write time (ns) and type by stat(1), without following links.
std::string StatOf(const fs::path& p) { return Run("stat -c '%a %.9Y %F' " + Q(p)); }

class Transfer : public ::testing::Test {
 protected:
  void SetUp() override {
    char data[4096];
    ASSERT_GT(PfGetDataFolder(data, sizeof data), 0u);
    std::string tmpl = std::string(data) + "/transfer-XXXXXX";
    // mkdtemp replaces the X characters in place, hence the writable data() pointer; the string
    // then holds the name that was created.
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    root_ = tmpl;
    src_ = root_ / "src";
    dst_ = root_ / "dst";
    fs::create_directories(src_);
    fs::create_directories(dst_);
    // Both lists are globals shared by all tests: the boxes shown so far and the answers still to
    // be given. Leftovers from an earlier test would spoil the counts checked here.
    g_boxes.clear();
    g_answers.clear();
    PfSetModalHook(AnswerBox, nullptr);
  }
  void TearDown() override {
    // The hook is taken out first, so nothing answers boxes once the test is over. The error_code
    // form of remove_all keeps a failed clean-up from throwing.
    PfSetModalHook(nullptr, nullptr);
    std::error_code ec;
    fs::remove_all(root_, ec);
  }
  // Builds the double-terminated form the API reads: each path ends in a NUL and one more closes
  // the list, so two paths become A, NUL, B, NUL, NUL. A path that fails to convert would be empty
  // and end the list early.
  static std::string List(const std::vector<fs::path>& paths) {
    std::string list;
    for (const auto& p : paths) list += Suite(p) + std::string(1, '\0');
    return list + '\0';
  }
  int Op(UINT func, const std::vector<fs::path>& from, const std::vector<fs::path>& to, WORD flags,
         BOOL* aborted = nullptr) {
    // Named strings, because the structure keeps only pointers into them and they must live until
    // the call returns.
    const std::string f = List(from), t = List(to);
    SHFILEOPSTRUCTA op{};
    op.wFunc = func;
    op.pFrom = f.c_str();
    op.pTo = t.c_str();
    op.fFlags = flags;
    // Neither TRUE nor FALSE, so a call that forgets to write the field is noticed where a test
    // expects FALSE.
    op.fAnyOperationsAborted = 77;
    int r = SHFileOperationA(&op);
    // Has to be read separately from the result: an operation the user declined still returns 0,
    // and only this flag tells it from a finished one.
    if (aborted) *aborted = op.fAnyOperationsAborted;
    return r;
  }
  fs::path root_, src_, dst_;
};

TEST_F(Transfer, CopyKeepsBytesModesTimesAndLinks) {
  Write(src_ / "a.jpg", std::string(300000, 'x') + "end");
  chmod((src_ / "a.jpg").c_str(), 0640);
  // Access time first, then write time. The odd nanoseconds show whether the copy keeps the full
  // precision, as StatOf prints all nine digits.
  const struct timespec old[2] = {{1000000000, 5}, {1100000000, 123456789}};
  utimensat(AT_FDCWD, (src_ / "a.jpg").c_str(), old, 0);
  fs::create_directories(src_ / "tree" / "sub");
  Write(src_ / "tree" / "sub" / "b.txt", "bee");
  symlink("sub/b.txt", (src_ / "tree" / "link").c_str());
  symlink("/nonexistent", (src_ / "tree" / "dangling").c_str());
  // Set last, after the folder has been filled. A mode other than the usual default shows that
  // folder modes are copied too.
  chmod((src_ / "tree" / "sub").c_str(), 0750);

  BOOL aborted = 5;
  ASSERT_EQ(Op(FO_COPY, {src_ / "a.jpg", src_ / "tree"}, {dst_}, 0, &aborted), 0);
  EXPECT_FALSE(aborted);
  EXPECT_TRUE(Same(src_ / "a.jpg", dst_ / "a.jpg"));
  EXPECT_EQ(StatOf(dst_ / "a.jpg"), StatOf(src_ / "a.jpg"));
  EXPECT_TRUE(Same(src_ / "tree/sub/b.txt", dst_ / "tree/sub/b.txt"));
  // This includes the folder's write time, which changes when b.txt is created inside it. The copy
  // therefore has to set the folder's time after its contents.
  EXPECT_EQ(StatOf(dst_ / "tree/sub"), StatOf(src_ / "tree/sub"));
  // The link text must arrive unchanged, neither resolved nor made absolute; following the
  // dangling link would make the copy fail.
  EXPECT_EQ(fs::read_symlink(dst_ / "tree/link"), "sub/b.txt");
  EXPECT_EQ(fs::read_symlink(dst_ / "tree/dangling"), "/nonexistent");
  EXPECT_TRUE(Exists(src_ / "a.jpg"));
  EXPECT_TRUE(g_boxes.empty());

  // One item to a name that is not there: the copy takes that name (folders made first).
  ASSERT_EQ(Op(FO_COPY, {src_ / "a.jpg"}, {dst_ / "new" / "c.jpg"}, FOF_NOCONFIRMMKDIR), 0);
  EXPECT_TRUE(Same(src_ / "a.jpg", dst_ / "new/c.jpg"));
  // A link given as the item is copied as the link.
  ASSERT_EQ(Op(FO_COPY, {src_ / "tree/link"}, {dst_ / "l2"}, 0), 0);
  EXPECT_EQ(fs::read_symlink(dst_ / "l2"), "sub/b.txt");
}

TEST_F(Transfer, CollisionsTakeNumberedNames) {
  Write(src_ / "a.b.jpg", "1");
  Write(dst_ / "a.b.jpg", "old");
  fs::create_directories(src_ / "F");
  fs::create_directories(dst_ / "F");
  Write(src_ / ".hidden", "h");
  Write(dst_ / ".hidden", "old");
  // Two rounds show the counting: the first takes (2), the second finds it in use and takes (3).
  // The number goes before the last extension only, and at the end for a folder and for a name
  // whose only dot is the first character.
  for (int round = 0; round < 2; ++round)
    ASSERT_EQ(Op(FO_COPY, {src_ / "a.b.jpg", src_ / "F", src_ / ".hidden"}, {dst_},
                 FOF_RENAMEONCOLLISION),
              0);
  for (const char* name :
       {"a.b (2).jpg", "a.b (3).jpg", "F (2)", "F (3)", ".hidden (2)", ".hidden (3)"})
    EXPECT_TRUE(Exists(dst_ / name)) << name;
  EXPECT_TRUE(Same(src_ / "a.b.jpg", dst_ / "a.b (3).jpg"));
  // The file that was there first must stay untouched, whatever numbered names appear next to it.
  std::ifstream old(dst_ / "a.b.jpg");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(old), {}), "old");
  // A copy onto itself gets a numbered name too.
  ASSERT_EQ(Op(FO_COPY, {src_ / "a.b.jpg"}, {src_}, FOF_RENAMEONCOLLISION), 0);
  EXPECT_TRUE(Exists(src_ / "a.b (2).jpg"));
  EXPECT_TRUE(g_boxes.empty());
}

TEST_F(Transfer, ReplaceOnlyAfterTheQuestion) {
  struct Case {
    UINT func;
    WORD flags;
    std::vector<int> answers;
    bool replaced, aborted, asked;
  };
  // With a single item, No and Cancel end alike: nothing is replaced and the operation counts as
  // aborted. With FOF_NOCONFIRMATION the answers are empty because no box may appear.
  const Case cases[] = {
      {FO_COPY, 0, {IDNO}, false, true, true},
      {FO_COPY, 0, {IDYES}, true, false, true},
      {FO_COPY, 0, {IDCANCEL}, false, true, true},
      {FO_MOVE, 0, {IDNO}, false, true, true},
      {FO_MOVE, 0, {IDYES}, true, false, true},
      {FO_RENAME, 0, {IDNO}, false, true, true},
      {FO_RENAME, 0, {IDYES}, true, false, true},
      {FO_COPY, FOF_NOCONFIRMATION, {}, true, false, false},
      {FO_RENAME, FOF_NOCONFIRMATION, {}, true, false, false},
      {FO_MOVE, FOF_NOCONFIRMATION, {}, true, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.func << " flags " << c.flags);
    // Copy and move: src/o.txt ("new") onto dst/o.txt ("old"); rename: n.txt to o.txt.
    const bool rename = c.func == FO_RENAME;
    const fs::path from = rename ? src_ / "n.txt" : src_ / "o.txt";
    // A rename stays within one folder and needs the full target name, while copy and move are
    // given the destination folder and keep the item's name.
    const fs::path to = rename ? src_ / "o.txt" : dst_ / "o.txt";
    Write(from, "new");
    Write(to, "old");
    g_boxes.clear();
    g_answers.assign(c.answers.begin(), c.answers.end());
    BOOL aborted = 7;
    ASSERT_EQ(Op(c.func, {from}, {rename ? to : dst_}, c.flags, &aborted), 0);
    std::ifstream in(to);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), c.replaced ? "new" : "old");
    EXPECT_EQ(aborted != 0, c.aborted);
    EXPECT_EQ(g_boxes.size(), c.asked ? 1u : 0u);
    // The source disappears only when a move or rename really replaced the target. A copy, or any
    // refusal, leaves it.
    EXPECT_EQ(Exists(from), !(c.replaced && c.func != FO_COPY));
    // Both folders are rebuilt so that the next case doesn't find files of this one.
    fs::remove_all(src_);
    fs::remove_all(dst_);
    fs::create_directories(src_);
    fs::create_directories(dst_);
  }
}

// Copy, move and rename over a file keep the rules of MoveFileExA, after the question as
// before: a file that an open (of another process or of this one) holds without sharing
// delete is refused with ERROR_SHARING_VIOLATION and stays as it was, the source too; one held
// sharing delete is replaced. No temporary is left in either folder.
TEST_F(Transfer, ReplacingAFileHeldWithoutSharingDeleteIsRefused) {
  const struct {
    const char* name;
    bool elsewhere;  // held by another process
    DWORD share;
    bool replaced;
  } holders[] = {
      {"another process", true, FILE_SHARE_READ | FILE_SHARE_WRITE, false},
      {"this process", false, FILE_SHARE_READ, false},
      {"another process sharing delete", true, FILE_SHARE_READ | FILE_SHARE_DELETE, true},
  };
  for (const auto& h : holders) {
    for (UINT func : {UINT(FO_COPY), UINT(FO_MOVE), UINT(FO_RENAME)}) {
      SCOPED_TRACE(testing::Message() << h.name << ", function " << func);
      const bool rename = func == FO_RENAME;
      const fs::path from = rename ? src_ / "n.txt" : src_ / "o.txt";
      const fs::path to = rename ? src_ / "o.txt" : dst_ / "o.txt";
      Write(from, "new");
      Write(to, "old");
      // Used as an optional: it holds one child when another process keeps the file open and stays
      // empty otherwise.
      std::vector<pftest::ChildProcess> children;
      HANDLE held = INVALID_HANDLE_VALUE;
      if (h.elsewhere) {
        children.push_back(pftest::ChildProcess::Start(
            "hold_file", {Suite(to), std::to_string(GENERIC_READ), std::to_string(h.share),
                          (root_ / "ready").string()}));
        // The child creates this file to report that it is ready; starting the operation sooner
        // could find the target not yet held.
        ASSERT_TRUE(pftest::WaitUntil([&] { return Exists(root_ / "ready"); }, "the holder"));
      } else {
        held = CreateFileA(Suite(to).c_str(), GENERIC_READ, h.share, nullptr, OPEN_EXISTING, 0,
                           nullptr);
        ASSERT_NE(held, INVALID_HANDLE_VALUE);
      }
      g_boxes.clear();
      g_answers = {IDYES};
      const int result = Op(func, {from}, {rename ? to : dst_}, FOF_NOERRORUI);
      // The holder is let go only after the operation has returned, so the target was held for its
      // whole duration.
      for (auto& child : children) {
        child.Kill();
        child.Wait();
      }
      if (held != INVALID_HANDLE_VALUE) CloseHandle(held);
      // Exactly one box: the user is asked about replacing even if the held file then causes a
      // refusal, and FOF_NOERRORUI keeps an error box from adding to the count.
      EXPECT_EQ(g_boxes.size(), 1u);  // the question, before the refusal
      std::ifstream in(to);
      EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), h.replaced ? "new" : "old");
      if (h.replaced) {
        EXPECT_EQ(result, 0);
      } else {
        EXPECT_EQ(result, ERROR_SHARING_VIOLATION);
      }
      EXPECT_EQ(Exists(from), !h.replaced || func == FO_COPY);
      // The names of both folders are compared as a whole, so a leftover temporary fails the test
      // under any name. A refused copy must leave o.txt twice, a successful move only once.
      std::vector<std::string> names;
      for (const fs::path& folder : {src_, dst_})
        for (const auto& entry : fs::directory_iterator(folder))
          names.push_back(entry.path().filename().string());
      std::sort(names.begin(), names.end());
      std::vector<std::string> want = {"o.txt"};
      if (Exists(from) && from != to) want.push_back(from.filename().string());
      std::sort(want.begin(), want.end());
      EXPECT_EQ(names, want);
      fs::remove_all(src_);
      fs::remove_all(dst_);
      // Otherwise the next wait would be satisfied by this round's file before its own child holds
      // anything.
      fs::remove(root_ / "ready");
      fs::create_directories(src_);
      fs::create_directories(dst_);
    }
  }
  // A link moved over a held file is refused too, and both stay.
  symlink("o.txt", (src_ / "l.txt").c_str());
  Write(dst_ / "l.txt", "old");
  HANDLE held = CreateFileA(Suite(dst_ / "l.txt").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                            OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  EXPECT_EQ(Op(FO_MOVE, {src_ / "l.txt"}, {dst_}, FOF_NOCONFIRMATION | FOF_NOERRORUI),
            ERROR_SHARING_VIOLATION);
  CloseHandle(held);
  EXPECT_EQ(fs::read_symlink(src_ / "l.txt"), "o.txt");
  std::ifstream in(dst_ / "l.txt");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "old");
}

// The target folder F already exists, yet no question is expected: the contents don't clash, so
// the folders are merged and "keep" survives beside the moved files.
TEST_F(Transfer, FoldersMergeAndMoveAndRename) {
  fs::create_directories(src_ / "F" / "in");
  Write(src_ / "F" / "in" / "x", "x");
  Write(src_ / "F" / "y", "y");
  fs::create_directories(dst_ / "F");
  Write(dst_ / "F" / "keep", "k");
  ASSERT_EQ(Op(FO_MOVE, {src_ / "F"}, {dst_}, 0), 0);
  EXPECT_TRUE(Exists(dst_ / "F/in/x"));
  EXPECT_TRUE(Exists(dst_ / "F/y"));
  EXPECT_TRUE(Exists(dst_ / "F/keep"));
  EXPECT_FALSE(Exists(src_ / "F"));
  // A name without a folder stays in the item's folder; a case-only change is no collision.
  const std::string from = List({dst_ / "F"});
  // The literal "G\0" ends in two NULs, its written one and the implicit one, which closes the
  // list. Op isn't used because it would turn the target into a full path.
  SHFILEOPSTRUCTA op{nullptr, FO_RENAME, from.c_str(), "G\0", 0, FALSE, nullptr, nullptr};
  ASSERT_EQ(SHFileOperationA(&op), 0);
  EXPECT_TRUE(Exists(dst_ / "G/keep"));
  // If names are compared without case, y and Y look like the same file, so the rename must not
  // treat its own source as a collision. Exists is case-sensitive and sees the new spelling.
  ASSERT_EQ(Op(FO_RENAME, {dst_ / "G/y"}, {dst_ / "G/Y"}, 0), 0);
  EXPECT_TRUE(Exists(dst_ / "G/Y"));
  EXPECT_TRUE(g_boxes.empty());
  // Into itself: refused, nothing changes.
  EXPECT_NE(Op(FO_COPY, {dst_ / "G"}, {dst_ / "G" / "in"}, FOF_NOERRORUI), 0);
  // Not even an empty folder may be left. A copy into its own subtree would keep meeting what it
  // has just made.
  EXPECT_FALSE(Exists(dst_ / "G/in/G"));
  // A missing source names the error.
  EXPECT_EQ(Op(FO_COPY, {src_ / "none"}, {dst_}, FOF_NOERRORUI), ERROR_FILE_NOT_FOUND);
}

TEST_F(Transfer, WildcardsFilesOnlyAndMultipleDestinations) {
  Write(src_ / "a.jpg", "a");
  Write(src_ / "b.JPG", "b");
  Write(src_ / "c.png", "c");
  fs::create_directories(src_ / "d.jpg");
  // The pattern ignores case, so b.JPG matches as well. The folder d.jpg matches by name and is
  // left out only because of FOF_FILESONLY.
  ASSERT_EQ(Op(FO_COPY, {src_ / "*.jpg"}, {dst_ / "out"}, FOF_FILESONLY | FOF_NOCONFIRMMKDIR), 0);
  EXPECT_TRUE(Exists(dst_ / "out/a.jpg"));
  EXPECT_TRUE(Exists(dst_ / "out/b.JPG"));
  EXPECT_FALSE(Exists(dst_ / "out/c.png"));
  EXPECT_FALSE(Exists(dst_ / "out/d.jpg"));
  ASSERT_EQ(Op(FO_COPY, {src_ / "a.jpg", src_ / "c.png"}, {dst_ / "1.jpg", dst_ / "2.png"},
               FOF_MULTIDESTFILES),
            0);
  // With FOF_MULTIDESTFILES, sources and targets are paired by position, so each file gets its own
  // new name.
  EXPECT_TRUE(Same(src_ / "a.jpg", dst_ / "1.jpg"));
  EXPECT_TRUE(Same(src_ / "c.png", dst_ / "2.png"));
  // A folder to make is asked for; "No" makes nothing.
  g_answers = {IDNO};
  // Two sources cannot share one file name, so the missing "asked" has to be a folder to create.
  // One question covers both items, and the count can be 1 because the earlier calls showed no
  // box.
  BOOL aborted = FALSE;
  ASSERT_EQ(Op(FO_COPY, {src_ / "a.jpg", src_ / "c.png"}, {dst_ / "asked"}, 0, &aborted), 0);
  EXPECT_TRUE(aborted);
  EXPECT_EQ(g_boxes.size(), 1u);
  EXPECT_FALSE(Exists(dst_ / "asked"));
}

// A move to another file system copies, flushes, compares and only then deletes the source.
TEST_F(Transfer, MoveToAnotherFileSystem) {
  // Different device numbers prove that a plain rename cannot work between the two places, which
  // forces the copying path. Without such a second place the test is skipped.
  struct stat shm, here;
  if (stat("/dev/shm", &shm) != 0 || stat(root_.c_str(), &here) != 0 || shm.st_dev == here.st_dev ||
      access("/dev/shm", W_OK) != 0)
    GTEST_SKIP() << "/dev/shm is not another writable file system";
  char tmpl[] = "/dev/shm/pf-transfer-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const fs::path other = tmpl;
  fs::create_directories(src_ / "T");
  Write(src_ / "T" / "big", std::string(3 << 20, 'q'));
  symlink("big", (src_ / "T" / "ln").c_str());
  // A twin of the big file outside the moved tree, since the source is gone by the time the
  // contents are compared. Its stat text is taken beforehand for the same reason.
  Write(root_ / "ref", std::string(3 << 20, 'q'));
  const std::string before = StatOf(src_ / "T" / "big");
  EXPECT_EQ(Op(FO_MOVE, {src_ / "T"}, {other}, 0), 0);
  EXPECT_FALSE(Exists(src_ / "T"));
  EXPECT_TRUE(Same(root_ / "ref", other / "T/big"));
  EXPECT_EQ(StatOf(other / "T/big"), before);
  EXPECT_EQ(fs::read_symlink(other / "T/ln"), "big");
  // A failing copy keeps the source: a read-only destination folder.
  fs::create_directories(other / "ro");
  chmod((other / "ro").c_str(), 0500);
  Write(src_ / "keep", "k");
  // Root may write despite mode 0500, and then the copy would succeed. The check runs only where
  // the mode really blocks writing.
  if (access((other / "ro").c_str(), W_OK) != 0) {
    EXPECT_NE(Op(FO_MOVE, {src_ / "keep"}, {other / "ro"}, FOF_NOERRORUI), 0);
    EXPECT_TRUE(Exists(src_ / "keep"));
    EXPECT_FALSE(Exists(other / "ro/keep"));
  }
  // Write permission has to be back before the tree is removed. The folder lies outside root_, so
  // TearDown would not delete it.
  chmod((other / "ro").c_str(), 0700);
  fs::remove_all(other);
}

// Cancel in the progress window ends the operation; no partial file stays.
TEST_F(Transfer, ProgressWindowCancel) {
  for (int i = 0; i < 80; ++i) Write(src_ / ("f" + std::to_string(i)), std::string(100, 'z'));
  // Static because the hook is a plain function pointer: a lambda with captures wouldn't convert
  // to one, but statics can be used without capturing.
  static int windows = 0;
  static std::string caption;
  windows = 0;
  PfSetModalHook(
      [](HWND dlg, int kind, void*) {
        // Other kinds of modal window reach the same hook and are neither counted nor clicked.
        if (kind != PF_MODAL_DIALOG) return;
        ++windows;
        char text[128] = "";
        GetWindowTextA(dlg, text, sizeof text);
        caption = text;
        // SendDlgItemMessageA returns only after the click has been handled, so Cancel is already
        // registered when the hook ends.
        SendDlgItemMessageA(dlg, IDCANCEL, BM_CLICK, 0, 0);
      },
      nullptr);
  BOOL aborted = FALSE;
  ASSERT_EQ(Op(FO_COPY, {src_ / "*"}, {dst_}, FOF_SIMPLEPROGRESS, &aborted), 0);
  EXPECT_TRUE(aborted);
  EXPECT_EQ(windows, 1);
  // How many files were copied before the click took effect is left open; it must merely be fewer
  // than all 80.
  EXPECT_LT(std::distance(fs::directory_iterator(dst_), {}), 80);
  // Silent: no window, everything copied.
  BOOL silentAborted = TRUE;
  // FOF_NOCONFIRMATION is needed because the cancelled run may have left some of these files in
  // the folder, and replacing them would raise a question.
  ASSERT_EQ(Op(FO_COPY, {src_ / "*"}, {dst_}, FOF_SILENT | FOF_NOCONFIRMATION, &silentAborted), 0);
  EXPECT_FALSE(silentAborted);
  // The count is still that of the first run, so the silent copy opened no progress window.
  EXPECT_EQ(windows, 1);
  EXPECT_EQ(std::distance(fs::directory_iterator(dst_), {}), 80);
  // Deletes show it too.
  BOOL deleteAborted = FALSE;
  SHFILEOPSTRUCTA del{};
  const std::string list = List({dst_ / "*"});
  del.wFunc = FO_DELETE;
  del.pFrom = list.c_str();
  del.fFlags = FOF_NOCONFIRMATION;
  ASSERT_EQ(SHFileOperationA(&del), 0);
  // The hook is still installed and cancels this operation as well. All 80 files have to remain,
  // so the cancel must take effect before the first deletion.
  deleteAborted = del.fAnyOperationsAborted;
  EXPECT_TRUE(deleteAborted);
  EXPECT_EQ(windows, 2);
  EXPECT_EQ(std::distance(fs::directory_iterator(dst_), {}), 80);
}

}  // namespace

}  // namespace shell_transfer_test
