// The grid window: random sequences of grid messages in both orders against a plain 2-D model
// (with failed allocations injected), examples worked by hand, the deletion commands with
// image files, and the size and insert dialogs driven through the modal hook.
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "command_support.h"
#include "core.h"
#include "input.h"
#include "modal_support.h"
#include "suite_paths.h"
#include "thumbgrid.h"
#include "uikit.h"
#include "uikit_testing.h"

namespace gridwindow_test {  // one unity batch may hold several test files

namespace fs = std::filesystem;

namespace {

LRESULT Msg(HWND window, UINT msg, WPARAM w = 0, LPARAM l = 0) {
  return kqSendMsg(window, msg, w, l);
}

// A grid window of its own class; column-major with `columnMajor`.
class Grid {
 public:
  explicit Grid(bool columnMajor = false, HWND parent = nullptr) {
    window_ = CreateWindowExA(0, METRICS_CLASS, "",
                              (parent ? WS_CHILD : WS_OVERLAPPEDWINDOW) | (columnMajor ? 0x1 : 0),
                              0, 0, 800, 600, parent, nullptr, nullptr, nullptr);
  }
  ~Grid() { DestroyWindow(window_); }
  Grid(const Grid&) = delete;
  Grid& operator=(const Grid&) = delete;
  HWND window() const { return window_; }
  OverviewControl* c() const { return LiveControl(window_); }

  int Rows() const { return Size().first; }
  int Columns() const { return Size().second; }
  std::pair<int, int> Size() const {
    INT r = -1, c = -1;
    Msg(window_, OVM_GRID_GETSIZE, reinterpret_cast<WPARAM>(&r), reinterpret_cast<LPARAM>(&c));
    return {r, c};
  }
  int Index(int column, int row) const {
    CellPos p{column, row};
    return static_cast<int>(Msg(window_, OVM_CELLTOINDEX, 0, reinterpret_cast<LPARAM>(&p)));
  }
  // The title of a cell ("" for an empty one).
  std::string At(int column, int row) const {
    const auto* item = reinterpret_cast<const OverviewItem*>(
        Msg(window_, OVM_GETITEMRECORD, static_cast<WPARAM>(Index(column, row))));
    return item && item->title ? item->title : "";
  }
  void Set(int column, int row, const std::string& title, const char* path = nullptr) {
    OverviewItemInfo info{};
    info.size = OVERVIEWITEMINFO_SIZE;
    info.mask = ITEMMASK_TEXT | (path ? ITEMMASK_PATH : 0);
    info.title = const_cast<LPSTR>(title.c_str());
    info.path = const_cast<LPSTR>(path);
    // Without a picture the update answers 0; the texts are set all the same.
    Msg(window_, OVM_UPDATEITEM, static_cast<WPARAM>(Index(column, row)),
        reinterpret_cast<LPARAM>(&info));
  }
  // Makes a rows x columns grid whose cells hold "r,c" titles.
  void Fill(int rows, int columns) {
    ASSERT_TRUE(Msg(window_, OVM_GRID_SETSIZE, rows, columns));
    for (int r = 0; r < rows; ++r)
      for (int c = 0; c < columns; ++c) Set(c, r, std::to_string(r) + "," + std::to_string(c));
  }
  // Row r as "a|b|c".
  std::string Row(int r) const {
    std::string s;
    for (int c = 0; c < Columns(); ++c) s += (c ? "|" : "") + At(c, r);
    return s;
  }
  std::string Column(int c) const {
    std::string s;
    for (int r = 0; r < Rows(); ++r) s += (r ? "|" : "") + At(c, r);
    return s;
  }

 private:
  HWND window_;
};

// ---- The model ------------------------------------------------------------------------------

// Lines of cells in layout order: in row-major order a line is a row, else a column. An empty
// grid keeps its cells per line (at least 1).
struct Model {
  bool columnMajor = false;
  int perLine = 1;
  std::vector<std::vector<std::string>> lines;

  int Rows() const { return columnMajor ? perLine : static_cast<int>(lines.size()); }
  int Columns() const { return columnMajor ? static_cast<int>(lines.size()) : perLine; }
  std::string& At(int column, int row) {
    return columnMajor ? lines[column][row] : lines[row][column];
  }
  bool IsLine(bool rows) const { return rows != columnMajor; }
  int Count(bool rows) const { return rows ? Rows() : Columns(); }

  bool Insert(bool rows, int position, int count) {
    const int n = Count(rows);
    if (position < 0) position = n;
    if (position > n || count <= 0) return false;
    if (IsLine(rows)) {
      lines.insert(lines.begin() + position, count, std::vector<std::string>(perLine));
    } else {
      for (auto& line : lines) line.insert(line.begin() + position, count, "");
      perLine += count;
    }
    return true;
  }
  bool Delete(bool rows, int first, int count) {
    if (first < 0) {
      lines.clear();
      return true;
    }
    const int n = Count(rows);
    if (first >= n || count <= 0) return false;
    count = std::min(count, n - first);
    if (IsLine(rows)) {
      lines.erase(lines.begin() + first, lines.begin() + first + count);
    } else {
      for (auto& line : lines) line.erase(line.begin() + first, line.begin() + first + count);
      perLine -= count;
      if (perLine == 0) perLine = 1, lines.clear();
    }
    return true;
  }
  bool Cells() const { return !lines.empty() && perLine > 0; }
  bool Swap(bool rows, int a, int b) {
    const int n = Count(rows);
    if (a < 0 || a >= n || !Cells()) return false;
    if (b < 0 || b >= n) b = n - 1;
    for (int i = 0; i < Count(!rows); ++i)
      std::swap(rows ? At(i, a) : At(a, i), rows ? At(i, b) : At(b, i));
    return true;
  }
  bool Move(bool rows, int from, int to) {
    const int n = Count(rows);
    if (from < 0 || from >= n || !Cells()) return false;
    if (to < 0 || to >= n) to = n - 1;
    const int step = from < to ? 1 : -1;
    for (int k = from; k != to; k += step) Swap(rows, k, k + step);
    return true;
  }
  bool Copy(bool rows, int from, int to) {
    const int n = Count(rows);
    if (from < 0 || from >= n || !Cells()) return false;
    if (to < 0 || to >= n) to = n;
    Insert(rows, to, 1);
    if (from >= to) ++from;
    for (int i = 0; i < Count(!rows); ++i)
      (rows ? At(i, to) : At(to, i)) = rows ? At(i, from) : At(from, i);
    return true;
  }
};

Model Read(const Grid& g, bool columnMajor) {
  Model m;
  m.columnMajor = columnMajor;
  const auto [rows, columns] = g.Size();
  m.perLine = columnMajor ? rows : columns;
  const int lines = columnMajor ? columns : rows;
  for (int l = 0; l < lines; ++l) {
    std::vector<std::string> line;
    for (int i = 0; i < m.perLine; ++i) line.push_back(columnMajor ? g.At(l, i) : g.At(i, l));
    m.lines.push_back(line);
  }
  return m;
}

bool Same(const Model& a, const Model& b) { return a.perLine == b.perLine && a.lines == b.lines; }

// The fault hook: the n-th growth of the watched control's item table (or the n-th new item
// record) is refused.
std::atomic<OverviewControl*> g_watched{nullptr};
std::atomic<int> g_failAt{0};

int FaultHook(int op, int size) {
  OverviewControl* c = g_watched.load();
  if (!c || g_failAt <= 0) return 0;
  const bool growth = op == UIKIT_FAULT_REALLOC &&
                      size == static_cast<int>((c->itemCount + 1) * sizeof(OverviewItem*));
  const bool record = op == UIKIT_FAULT_ALLOC && size == static_cast<int>(sizeof(OverviewItem));
  if (!growth && !record) return 0;
  return --g_failAt == 0;
}

class FaultScope {
 public:
  explicit FaultScope(OverviewControl* c) {
    g_watched = c;
    UIKIT_SetAllocFaultHook(FaultHook);
  }
  ~FaultScope() {
    UIKIT_SetAllocFaultHook(nullptr);
    g_watched = nullptr;
    g_failAt = 0;
  }
};

// One random step on both the grid and the model. With an injected failure the grid must
// answer 0 and equal the model after some number of completed lines.
void Step(std::mt19937& rng, Grid& g, Model& m, std::string& log) {
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  const bool rows = pick(0, 1) == 1;
  const int n = m.Count(rows);
  const int op = pick(0, 9);
  const int a = pick(-1, n + 1), b = pick(-1, n + 1), count = pick(0, 3);
  const bool inject = op < 4 && pick(0, 3) == 0;
  g_failAt = inject ? pick(1, 12) : 0;
  char line[96];
  snprintf(line, sizeof line, "op %d rows %d a %d b %d count %d fail %d\n", op, rows, a, b, count,
           g_failAt.load());
  log += line;
  const Model before = m;
  LRESULT got = 0;
  bool want = false;
  const UINT insert = rows ? OVM_GRID_INSERTROWS : OVM_GRID_INSERTCOLUMNS;
  switch (op) {
    case 0:
    case 1:
      got = Msg(g.window(), insert, static_cast<WPARAM>(a), count);
      want = m.Insert(rows, a, count);
      break;
    case 2:
    case 3:
      got =
          Msg(g.window(), rows ? OVM_GRID_COPYROW : OVM_GRID_COPYCOLUMN, static_cast<WPARAM>(a), b);
      want = m.Copy(rows, a, b);
      break;
    case 4:
    case 5: {
      const int first = a == -1 && pick(0, 3) ? 0 : a;  // deleting everything now and then
      got = Msg(g.window(), rows ? OVM_GRID_DELETEROWS : OVM_GRID_DELETECOLUMNS,
                static_cast<WPARAM>(first), count);
      want = m.Delete(rows, first, count);
      break;
    }
    case 6:
      got =
          Msg(g.window(), rows ? OVM_GRID_MOVEROW : OVM_GRID_MOVECOLUMN, static_cast<WPARAM>(a), b);
      want = m.Move(rows, a, b);
      break;
    case 7:
      got = Msg(g.window(), rows ? OVM_GRID_SWAPROWS : OVM_GRID_SWAPCOLUMNS, static_cast<WPARAM>(a),
                b);
      want = m.Swap(rows, a, b);
      break;
    default: {
      const int r = pick(-1, 6), c = pick(-1, 6);
      got = Msg(g.window(), OVM_GRID_SETSIZE, static_cast<WPARAM>(r), c);
      if (r < 0 || c < 0) break;
      want = true;
      const int targets[2] = {r ? r : m.Rows(), c ? c : m.Columns()};
      for (bool kindRows : {m.columnMajor ? false : true, m.columnMajor ? true : false}) {
        const int now = m.Count(kindRows), wanted = targets[kindRows ? 0 : 1];
        if (wanted > now) m.Insert(kindRows, -1, wanted - now);
        if (wanted < now) m.Delete(kindRows, wanted, now - wanted);
      }
      break;
    }
  }
  const bool failed = inject && g_failAt.load() == 0;
  g_failAt = 0;
  const Model actual = Read(g, m.columnMajor);
  if (!failed) {
    ASSERT_EQ(got != 0, want) << log;
    ASSERT_TRUE(Same(actual, m)) << log;
    return;
  }
  // A failed insertion or copy: 0, and the grid as after some completed lines.
  ASSERT_EQ(got, 0) << log;
  bool matched = false;
  for (int done = 0; done <= (op < 2 ? count : 0) && !matched; ++done) {
    Model partial = before;
    if (done) partial.Insert(rows, a, done);
    matched = Same(actual, partial);
  }
  ASSERT_TRUE(matched) << log;
  m = actual;
}

void Property(bool columnMajor, unsigned seed) {
  Grid g(columnMajor);
  ASSERT_TRUE(g.c());
  g.Fill(3, 4);
  Model m = Read(g, columnMajor);
  ASSERT_EQ(m.Rows(), 3);
  ASSERT_EQ(m.Columns(), 4);
  std::mt19937 rng(seed);
  std::string log;
  FaultScope faults(g.c());
  for (int step = 0; step < 300; ++step) {
    Step(rng, g, m, log);
    if (::testing::Test::HasFatalFailure()) return;
    if (m.Rows() * m.Columns() > 80) {  // keep the grid small: shrink it
      g_failAt = 0;
      Msg(g.window(), OVM_GRID_SETSIZE, 4, 4);
      m = Read(g, columnMajor);
    }
    // Give new empty cells an identity now and then.
    if (step % 7 == 0 && m.Rows() > 0 && m.Columns() > 0) {
      const int r = step % m.Rows(), c = (step / 7) % m.Columns();
      g.Set(c, r, "n" + std::to_string(step));
      m.At(c, r) = "n" + std::to_string(step);
    }
  }
}

TEST(GridWindow, RandomSequencesMatchTheModelInBothOrders) {
  for (unsigned seed : {1u, 2u, 3u}) {
    Property(false, seed);
    Property(true, seed + 100);
  }
}

TEST(GridWindow, WorkedExamples) {
  Grid g;
  ASSERT_TRUE(g.c());
  EXPECT_EQ(Msg(g.window(), OVM_GETMODE), OVMODE_GRIDALBUM);
  EXPECT_EQ(Msg(g.window(), RegisteredMessageId(RM_ISWINDOW)), 256);
  EXPECT_EQ(GetWindowLongA(g.window(), GWL_STYLE) & 0x2, 0);
  SetWindowLongA(g.window(), GWL_STYLE, GetWindowLongA(g.window(), GWL_STYLE) | 0x2);
  EXPECT_EQ(GetWindowLongA(g.window(), GWL_STYLE) & 0x2, 0);
  INT limits[2] = {};
  Msg(g.window(), OVM_GRID_GETMAXSIZE, reinterpret_cast<WPARAM>(&limits[0]),
      reinterpret_cast<LPARAM>(&limits[1]));
  EXPECT_EQ(limits[0], 100);
  EXPECT_EQ(limits[1], 100);

  g.Fill(3, 4);
  EXPECT_EQ(Msg(g.window(), OVM_GRID_SETSIZE, 0, 0), 1);
  EXPECT_EQ(Msg(g.window(), OVM_GRID_SETSIZE, static_cast<WPARAM>(-1), 5), 0);
  EXPECT_EQ(g.Size(), std::make_pair(3, 4));
  EXPECT_TRUE(Msg(g.window(), OVM_GRID_INSERTROWS, static_cast<WPARAM>(-1), 2));
  EXPECT_EQ(g.Size(), std::make_pair(5, 4));
  for (int i = 12; i < 20; ++i) EXPECT_EQ(Msg(g.window(), OVM_GETITEMRECORD, i) != 0, true);
  EXPECT_EQ(g.Row(3), "|||");
  EXPECT_EQ(Msg(g.window(), OVM_GRID_INSERTROWS, 6, 1), 0);
  EXPECT_EQ(Msg(g.window(), OVM_GRID_INSERTROWS, 0, 0), 0);

  Grid small;
  small.Fill(2, 3);
  EXPECT_TRUE(Msg(small.window(), OVM_GRID_INSERTCOLUMNS, 1, 1));
  EXPECT_EQ(small.Row(0), "0,0||0,1|0,2");
  EXPECT_EQ(small.Row(1), "1,0||1,1|1,2");

  Grid four;
  four.Fill(4, 2);
  EXPECT_TRUE(Msg(four.window(), OVM_GRID_MOVEROW, 0, 99));
  EXPECT_EQ(four.Column(0), "1,0|2,0|3,0|0,0");
  OverviewItemInfo reset{OVERVIEWITEMINFO_SIZE, ITEMMASK_RESET};
  Msg(four.window(), OVM_UPDATEITEM, four.Index(1, 2), reinterpret_cast<LPARAM>(&reset));
  EXPECT_TRUE(Msg(four.window(), OVM_GRID_COPYROW, 2, 0));
  EXPECT_EQ(four.Row(0), "3,0|");
  EXPECT_EQ(four.Row(3), "3,0|");

  // The selection unit: the same unit keeps the selection, another one clears it.
  Msg(four.window(), OVM_SELECTITEM, 0, 1);
  EXPECT_EQ(Msg(four.window(), OVM_GRID_SETSELUNIT, 0), 0);
  EXPECT_EQ(four.c()->selection.count, 1);
  EXPECT_EQ(Msg(four.window(), OVM_GRID_SETSELUNIT, 1), 0);
  EXPECT_EQ(four.c()->selection.count, 0);
  EXPECT_EQ(Msg(four.window(), OVM_GRID_GETSELUNIT), 1);
  // Whole rows selected: inserting columns reselects them with their new cells.
  Msg(four.window(), OVM_SELECTITEM, 2, 1);
  EXPECT_EQ(four.c()->selection.count, 2);
  EXPECT_TRUE(Msg(four.window(), OVM_GRID_INSERTCOLUMNS, static_cast<WPARAM>(-1), 1));
  EXPECT_EQ(four.c()->selection.count, 3);

  // A deletion count past the last line deletes the lines that exist.
  EXPECT_TRUE(Msg(four.window(), OVM_GRID_DELETEROWS, 3, 10));
  EXPECT_EQ(four.Size(), std::make_pair(3, 3));
}

// The query of the grid's own commands.
TEST(GridWindow, CommandStates) {
  Grid g;
  const LRESULT empty[] = {Msg(g.window(), OVM_QUERYCOMMAND, IDM_GRID_SELECTROWS),
                           Msg(g.window(), OVM_QUERYCOMMAND, IDM_GRID_SETSIZE),
                           Msg(g.window(), OVM_QUERYCOMMAND, IDM_GRID_INSERTROWS)};
  EXPECT_EQ(empty[0], 1);
  EXPECT_EQ(empty[1], 1);
  EXPECT_EQ(empty[2], 0);
  g.Fill(2, 2);
  EXPECT_EQ(Msg(g.window(), OVM_QUERYCOMMAND, IDM_GRID_INSERTCOLUMNS), 1);
  SetWindowLongA(g.window(), GWL_STYLE, GetWindowLongA(g.window(), GWL_STYLE) | OVS_READONLY);
  EXPECT_EQ(Msg(g.window(), OVM_QUERYCOMMAND, IDM_GRID_SETSIZE), 0);
  EXPECT_EQ(Msg(g.window(), OVM_QUERYCOMMAND, IDM_GRID_SELECTCELLS), 1);
}

// The grid's own commands tell the owner with OVN_COMMAND; the selection-unit commands set the
// unit.
TEST(GridWindow, CommandsNotifyTheOwner) {
  cmdtest::Host host;
  Grid g(false, host.window());
  g.Fill(2, 2);
  Msg(g.window(), WM_COMMAND, IDM_GRID_SELECTCOLUMNS, 0);
  EXPECT_EQ(Msg(g.window(), OVM_GRID_GETSELUNIT), 2);
  EXPECT_EQ(host.Count(OVN_COMMAND), 1);
  Msg(g.window(), WM_COMMAND, IDM_GRID_SELECTCELLS, 0);
  EXPECT_EQ(Msg(g.window(), OVM_GRID_GETSELUNIT), 0);
  EXPECT_EQ(host.Count(OVN_COMMAND), 2);
}

// ---- Deletion with files ----------------------------------------------------------------------

// A private trash and a folder of image files, one of them in a folder nobody can change.
class Files {
 public:
  Files() {
    root_ = fs::temp_directory_path() / ("gridfiles" + std::to_string(getpid()));
    fs::create_directories(root_ / "xdg");
    fs::create_directories(root_ / "pics");
    fs::create_directories(root_ / "locked");
    if (const char* old = getenv("XDG_DATA_HOME")) oldXdg_ = old, hadXdg_ = true;
    setenv("XDG_DATA_HOME", (root_ / "xdg").c_str(), 1);
  }
  ~Files() {
    Unlock();
    if (hadXdg_)
      setenv("XDG_DATA_HOME", oldXdg_.c_str(), 1);
    else
      unsetenv("XDG_DATA_HOME");
    fs::remove_all(root_);
  }
  std::string Make(const std::string& folder, const std::string& name) {
    const fs::path p = root_ / folder / name;
    FILE* f = fopen(p.c_str(), "wb");
    fputs("BM", f);
    fclose(f);
    return SuitePath(p);
  }
  // The folder "locked" made immutable (a read-only folder holds even for root).
  bool Lock() {
    locked_ = system(("chattr +i '" + (root_ / "locked").string() + "' 2>/dev/null").c_str()) == 0;
    return locked_;
  }
  void Unlock() {
    if (locked_) system(("chattr -i '" + (root_ / "locked").string() + "'").c_str());
    locked_ = false;
  }
  bool Exists(const std::string& folder, const std::string& name) const {
    return fs::exists(root_ / folder / name);
  }
  int Trashed() const {
    const fs::path files = root_ / "xdg" / "Trash" / "files";
    if (!fs::exists(files)) return 0;
    return static_cast<int>(std::distance(fs::directory_iterator(files), {}));
  }

 private:
  fs::path root_;
  std::string oldXdg_;
  bool hadXdg_ = false, locked_ = false;
};

// Answers every modal: the first dialog through `drive` when one is set, a box with a Yes
// button with IDYES, any other dialog with `dialogAnswer`.
class Answers {
 public:
  explicit Answers(int dialogAnswer) : answer_(dialogAnswer) {
    PfSetModalHook(
        [](HWND window, int kind, void* user) {
          auto* self = static_cast<Answers*>(user);
          char title[128] = {};
          GetWindowTextA(window, title, sizeof title);
          self->titles.push_back(title);
          if (kind == PF_MODAL_DIALOG && self->drive) {
            auto drive = std::move(self->drive);
            self->drive = nullptr;
            drive(window);
          } else if (kind == PF_MODAL_MESSAGEBOX || GetDlgItem(window, IDYES)) {
            EndDialog(window, IDYES);
          } else {
            EndDialog(window, self->answer_);
          }
        },
        this);
  }
  ~Answers() { PfSetModalHook(nullptr, nullptr); }
  std::vector<std::string> titles;
  std::function<void(HWND)> drive;

 private:
  int answer_;
};

TEST(GridWindow, CellDeletionWithFilesEmptiesEveryGoneFile) {
  Files files;
  Grid g;
  g.Fill(2, 3);
  // Cell 0 holds a deletable file, cell 1 one that cannot go (the shell stops there), cell 2 a
  // file that is gone already: every cell whose file is gone is emptied, also after the
  // survivor; cell 4 keeps its file.
  const std::string a = files.Make("pics", "a.bmp"), b = files.Make("locked", "b.bmp"),
                    d = files.Make("pics", "d.bmp");
  const std::string c = files.Make("pics", "c.bmp");
  ASSERT_TRUE(DeleteFileA(c.c_str()));
  g.Set(0, 0, "A", a.c_str());
  g.Set(1, 0, "B", b.c_str());
  g.Set(2, 0, "C", c.c_str());
  g.Set(1, 1, "D", d.c_str());
  if (!files.Lock()) GTEST_SKIP() << "chattr is not available";
  for (int index : {0, 2, 1}) Msg(g.window(), OVM_SELECTITEM, index, 1);
  {
    Answers answers(11);
    Msg(g.window(), WM_COMMAND, IDM_DELETE, 0);
  }
  files.Unlock();
  EXPECT_FALSE(files.Exists("pics", "a.bmp"));
  EXPECT_TRUE(files.Exists("locked", "b.bmp"));
  EXPECT_TRUE(files.Exists("pics", "d.bmp"));
  EXPECT_EQ(files.Trashed(), 1);
  EXPECT_EQ(g.Size(), std::make_pair(2, 3));
  EXPECT_EQ(g.Row(0), "|B|");
  EXPECT_EQ(g.Row(1), "1,0|D|1,2");
}

TEST(GridWindow, LineDeletionWithFilesKeepsALineWithASurvivingFile) {
  Files files;
  Grid g;
  g.Fill(3, 2);
  const std::string a = files.Make("pics", "a.bmp"), b = files.Make("locked", "b.bmp"),
                    c = files.Make("pics", "c.bmp");
  g.Set(0, 0, "A", a.c_str());
  g.Set(0, 2, "C", c.c_str());
  g.Set(1, 2, "B", b.c_str());
  if (!files.Lock()) GTEST_SKIP() << "chattr is not available";
  Msg(g.window(), OVM_GRID_SETSELUNIT, 1);
  Msg(g.window(), OVM_SELECTITEM, 0, 1);
  Msg(g.window(), OVM_SELECTITEM, 4, 1);
  {
    Answers answers(11);
    Msg(g.window(), WM_COMMAND, IDM_DELETE, 0);
    ASSERT_FALSE(answers.titles.empty());
    EXPECT_EQ(answers.titles[0], "行削除の確認");
  }
  files.Unlock();
  EXPECT_EQ(files.Trashed(), 2);
  // Row 0 lost every file and went; row 2 keeps B, its other cell emptied.
  EXPECT_EQ(g.Size(), std::make_pair(2, 2));
  EXPECT_EQ(g.Row(0), "1,0|1,1");
  EXPECT_EQ(g.Row(1), "|B");
}

TEST(GridWindow, LineDeletionOfThumbnailsOnly) {
  Grid g;
  g.Fill(4, 2);
  Msg(g.window(), OVM_GRID_SETSELUNIT, 1);
  Msg(g.window(), OVM_SELECTITEM, 2, 1);
  Msg(g.window(), OVM_SELECTITEM, 6, 1);
  {
    Answers answers(10);
    Msg(g.window(), WM_COMMAND, IDM_DELETE, 0);
  }
  EXPECT_EQ(g.Size(), std::make_pair(2, 2));
  EXPECT_EQ(g.Row(0), "0,0|0,1");
  EXPECT_EQ(g.Row(1), "2,0|2,1");
  // Every item selected: one OVM_DELETEITEMS(-1, 0) empties the grid.
  Msg(g.window(), OVM_SELECTALL, 1);
  {
    Answers answers(10);
    Msg(g.window(), WM_COMMAND, IDM_DELETE, 0);
  }
  EXPECT_EQ(Msg(g.window(), OVM_GETITEMCOUNT), 0);
}

// ---- Size and insert dialogs -------------------------------------------------------------------

using pftest::DlgItemText;

TEST(GridWindow, SizeDialog) {
  Grid g;
  g.Fill(4, 5);
  {
    Answers answers(IDOK);
    answers.drive = [](HWND d) {
      EXPECT_EQ(DlgItemText(d, 256), "4");
      EXPECT_EQ(DlgItemText(d, 257), "5");
      EXPECT_FALSE(IsWindowEnabled(GetDlgItem(d, IDOK)));
      SetDlgItemTextA(d, 257, "0");
      EXPECT_FALSE(IsWindowEnabled(GetDlgItem(d, IDOK)));
      SetDlgItemTextA(d, 256, "150");
      EXPECT_TRUE(IsWindowEnabled(GetDlgItem(d, IDOK)));
      SendMessageA(d, WM_COMMAND, IDOK, 0);
    };
    Msg(g.window(), WM_COMMAND, IDM_GRID_SETSIZE, 0);
  }
  EXPECT_EQ(g.Size(), std::make_pair(100, 5));
  // Shrinking asks first; yes deletes the rows at the end.
  {
    Answers answers(IDOK);
    answers.drive = [](HWND d) {
      SetDlgItemTextA(d, 256, "2");
      SendMessageA(d, WM_COMMAND, IDOK, 0);
    };
    Msg(g.window(), WM_COMMAND, IDM_GRID_SETROWS, 0);
    ASSERT_EQ(answers.titles.size(), 2u);
    EXPECT_EQ(answers.titles[0], "行数の変更");
    EXPECT_EQ(answers.titles[1], "行列数変更の確認");
  }
  EXPECT_EQ(g.Size(), std::make_pair(2, 5));
  EXPECT_EQ(g.Row(1), "1,0|1,1|1,2|1,3|1,4");
}

TEST(GridWindow, InsertDialog) {
  Grid g;
  g.Fill(95, 2);
  // With the focus in row 3 the position shows 4; 10 rows into 95 inserts 5 before row 3.
  Msg(g.window(), OVM_SETFOCUSITEM, g.Index(0, 3), 0);
  {
    Answers answers(IDOK);
    answers.drive = [](HWND d) {
      EXPECT_EQ(DlgItemText(d, 256), "1");
      EXPECT_EQ(DlgItemText(d, 272), "4");
      EXPECT_NE(IsDlgButtonChecked(d, 270), BST_CHECKED);
      SetDlgItemTextA(d, 256, "10");
      SendMessageA(d, WM_COMMAND, IDOK, 0);
    };
    Msg(g.window(), WM_COMMAND, IDM_GRID_INSERTROWS, 0);
  }
  EXPECT_EQ(g.Size(), std::make_pair(100, 2));
  EXPECT_EQ(g.Row(3), "|");
  EXPECT_EQ(g.Row(8), "3,0|3,1");
  // The last count of rows (5) is kept; columns keep their own; without a focus item the
  // dialog inserts after the last line.
  Msg(g.window(), OVM_SETFOCUSITEM, static_cast<WPARAM>(-1), 0);
  {
    Answers answers(IDOK);
    answers.drive = [](HWND d) {
      EXPECT_EQ(DlgItemText(d, 256), "1");
      EXPECT_EQ(IsDlgButtonChecked(d, 270), BST_CHECKED);
      EXPECT_FALSE(IsWindowEnabled(GetDlgItem(d, 272)));
      EXPECT_EQ(DlgItemText(d, 272), "1");
      SendMessageA(d, WM_COMMAND, IDOK, 0);
    };
    Msg(g.window(), WM_COMMAND, IDM_GRID_INSERTCOLUMNS, 0);
  }
  EXPECT_EQ(g.Size(), std::make_pair(100, 3));
  EXPECT_EQ(g.At(2, 0), "");
  {
    Answers answers(IDCANCEL);
    answers.drive = [](HWND d) {
      EXPECT_EQ(DlgItemText(d, 256), "5");
      SendMessageA(d, WM_COMMAND, IDCANCEL, 0);
    };
    Msg(g.window(), WM_COMMAND, IDM_GRID_INSERTROWS, 0);
  }
  // The kept count is the process's: one row inserted into a grid with room puts back the 1
  // the case found.
  Grid room;
  room.Fill(1, 1);
  {
    Answers answers(IDOK);
    answers.drive = [](HWND d) {
      SetDlgItemTextA(d, 256, "1");
      SendMessageA(d, WM_COMMAND, IDOK, 0);
    };
    Msg(room.window(), WM_COMMAND, IDM_GRID_INSERTROWS, 0);
  }
  EXPECT_EQ(room.Size(), std::make_pair(2, 1));
}

// ---- Drag transfers ----------------------------------------------------------------------------

// Items with paths (a transfer passes cells without a path over): cell {c, r} of a grid made by
// Filled gets "r,c" and the path "C:\\g\\r_c.bmp".
void Paths(Grid& g) {
  for (int r = 0; r < g.Rows(); ++r)
    for (int c = 0; c < g.Columns(); ++c) {
      const std::string name = std::to_string(r) + "," + std::to_string(c);
      const std::string path = "C:\\g\\" + std::to_string(r) + "_" + std::to_string(c) + ".bmp";
      g.Set(c, r, name, path.c_str());
    }
}

void Empty(HWND window, int index) {
  OverviewItemInfo reset{OVERVIEWITEMINFO_SIZE, ITEMMASK_RESET};
  Msg(window, OVM_UPDATEITEM, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&reset));
}

// Drops the grid's selection on `target` at `position` and runs the drag menu command.
void Drop(Grid& g, HWND target, int position, UINT id) {
  ovinput::SetDropTarget(g.c(), target);
  g.c()->dragValues[5] = position;
  Msg(g.window(), WM_COMMAND, id, 0);
}

void SelectRows(Grid& g, std::initializer_list<int> rows, int unit = 1) {
  Msg(g.window(), OVM_GRID_SETSELUNIT, unit);
  for (int r : rows) Msg(g.window(), OVM_SELECTITEM, unit == 2 ? g.Index(r, 0) : g.Index(0, r), 1);
}

std::vector<int> SelectedRowsOf(const Grid& g) {
  std::vector<int> rows(16);
  rows.resize(static_cast<size_t>(
      Msg(g.window(), OVM_GETSELROWS, rows.size(), reinterpret_cast<LPARAM>(rows.data()))));
  return rows;
}

std::string Titles(HWND control) {
  std::string s;
  for (int i = 0; i < Msg(control, OVM_GETITEMCOUNT); ++i) {
    const auto* item = reinterpret_cast<const OverviewItem*>(Msg(control, OVM_GETITEMRECORD, i));
    s += (i ? "|" : "") + std::string(item && item->title ? item->title : "");
  }
  return s;
}

// The transfers read the items' pictures from paths that do not exist: the read-error boxes
// end at once (no hook) and their records are dropped after each check.
class GridTransfers : public ::testing::Test {
 protected:
  void TearDown() override {
    PfModalRecord records[16];
    while (PfGetModalRecords(records, 16) > 0) {
    }
  }
};

TEST_F(GridTransfers, LineMovesWithinTheGrid) {
  struct Case {
    std::initializer_list<int> rows;
    int onto;
    const char* order;
    std::vector<int> selected;
  };
  const Case cases[] = {{{1, 4}, 2, "0,2,1,4,3,5", {2, 3}}, {{0, 1}, 3, "2,3,0,1,4,5", {2, 3}}};
  for (const Case& k : cases) {
    Grid g;
    g.Fill(6, 2);
    SelectRows(g, k.rows);
    Drop(g, g.window(), g.Index(1, k.onto), IDM_MOVEHERE);
    std::string order;
    for (int r = 0; r < 6; ++r) order += (r ? "," : "") + g.At(0, r).substr(0, 1);
    EXPECT_EQ(order, k.order);
    EXPECT_EQ(SelectedRowsOf(g), k.selected);
  }
  // Whole columns moved to the end go behind the last column.
  Grid g;
  g.Fill(2, 4);
  SelectRows(g, {0, 1}, 2);
  Drop(g, g.window(), 3, IDM_MOVETOEND);
  EXPECT_EQ(g.Row(0), "0,2|0,3|0,0|0,1");
}

TEST_F(GridTransfers, RowIntoAnOrdinaryControl) {
  Grid g;
  g.Fill(3, 5);
  Paths(g);
  Empty(g.window(), g.Index(1, 1));
  Empty(g.window(), g.Index(3, 1));
  HWND plain = CreateWindowExA(0, OVERVIEW_CLASS, "", WS_OVERLAPPEDWINDOW, 0, 0, 600, 400, nullptr,
                               nullptr, nullptr, nullptr);
  Msg(plain, OVM_SETDUPCHECK, 0);
  for (int i = 0; i < 2; ++i) Msg(plain, OVM_INSERTITEM, static_cast<WPARAM>(-1), 0);
  SelectRows(g, {1});
  EXPECT_EQ(Msg(g.window(), OVM_QUERYCOMMAND, IDM_MOVEHERE), 0);  // no drop target yet
  ovinput::SetDropTarget(g.c(), plain);
  g.c()->dragValues[5] = 1;
  EXPECT_EQ(Msg(g.window(), OVM_QUERYCOMMAND, IDM_MOVEHERE), 1);
  EXPECT_EQ(Msg(g.window(), OVM_QUERYCOMMAND, IDM_MOVETONEXTSPREAD), 0);
  Drop(g, plain, 1, IDM_MOVEHERE);
  EXPECT_EQ(Titles(plain), "|1,0|1,2|1,4|");
  EXPECT_EQ(g.Size(), std::make_pair(2, 5));
  EXPECT_EQ(g.Row(1), "2,0|2,1|2,2|2,3|2,4");
  // The next-spread commands need an album page target.
  Drop(g, plain, 1, IDM_COPYTONEXTSPREAD);
  EXPECT_EQ(Msg(plain, OVM_GETITEMCOUNT), 5);
  DestroyWindow(plain);
}

TEST_F(GridTransfers, CellsIntoAFullGridMoveNothing) {
  Grid g, full;
  g.Fill(2, 2);
  Paths(g);
  full.Fill(2, 2);
  Paths(full);
  Msg(full.window(), OVM_SETDUPCHECK, 0);  // the same names: only the full grid stops the move
  Msg(g.window(), OVM_SELECTITEM, 0, 1);
  Drop(g, full.window(), -1, IDM_MOVETOEND);
  EXPECT_EQ(g.Row(0), "0,0|0,1");
  Drop(g, full.window(), 4, IDM_MOVEHERE);
  EXPECT_EQ(g.Row(0), "0,0|0,1");
  EXPECT_EQ(full.Row(0), "0,0|0,1");
}

TEST_F(GridTransfers, DuplicateNamesStayInACellMoveAndGoWithTheirLine) {
  Grid g;
  g.Fill(2, 2);
  Paths(g);
  HWND plain = CreateWindowExA(0, OVERVIEW_CLASS, "", WS_OVERLAPPEDWINDOW, 0, 0, 600, 400, nullptr,
                               nullptr, nullptr, nullptr);
  Msg(plain, OVM_SETDUPCHECK, DUPCHECK_NAME);
  Msg(plain, OVM_INSERTITEM, static_cast<WPARAM>(-1), 0);
  OverviewItemInfo info{OVERVIEWITEMINFO_SIZE, ITEMMASK_TEXT | ITEMMASK_PATH};
  info.title = const_cast<LPSTR>("held");
  info.path = const_cast<LPSTR>("D:\\other\\0_0.bmp");
  Msg(plain, OVM_UPDATEITEM, 0, reinterpret_cast<LPARAM>(&info));
  Msg(g.window(), OVM_SELECTITEM, 0, 1);
  Msg(g.window(), OVM_SELECTITEM, 1, 1);
  Drop(g, plain, -1, IDM_MOVETOEND);
  EXPECT_EQ(Titles(plain), "held|0,1");
  EXPECT_EQ(g.Row(0), "0,0|");
  // Row 0 as a line: its duplicate goes with the line.
  SelectRows(g, {0});
  Drop(g, plain, -1, IDM_MOVETOEND);
  EXPECT_EQ(Titles(plain), "held|0,1");
  EXPECT_EQ(g.Size(), std::make_pair(1, 2));
  EXPECT_EQ(g.Row(0), "1,0|1,1");
  DestroyWindow(plain);
}

TEST_F(GridTransfers, CellCopyAsksAboutOccupiedCells) {
  Grid g, target;
  g.Fill(1, 2);
  Paths(g);
  target.Fill(2, 4);
  Paths(target);
  for (int i : {4, 5}) Empty(target.window(), i);
  Msg(g.window(), OVM_SELECTITEM, 0, 1);
  Msg(g.window(), OVM_SELECTITEM, 1, 1);
  {
    Answers answers(12);  // "いいえ(&N)" for every occupied cell
    Drop(g, target.window(), 1, IDM_COPYHERE);
    EXPECT_EQ(answers.titles.size(), 3u);
  }
  EXPECT_EQ(target.Row(1), "0,0|0,1|1,2|1,3");
  EXPECT_EQ(g.Row(0), "0,0|0,1");
}

TEST_F(GridTransfers, LineCopiesWithinTheGrid) {
  Grid g;
  g.Fill(5, 2);
  Paths(g);
  SelectRows(g, {2, 3});
  Drop(g, g.window(), g.Index(0, 1), IDM_COPYHERE);
  EXPECT_EQ(g.Rows(), 7);
  std::string order;
  for (int r = 0; r < 7; ++r) order += (r ? "," : "") + g.At(1, r).substr(0, 1);
  EXPECT_EQ(order, "0,2,3,1,2,3,4");
}

// A line whose occupied cells do not all fit the target grid's lines stays; a line whose extra
// cells are empty moves.
TEST_F(GridTransfers, LinesLongerThanTheTargetGridsStay) {
  Grid g, narrow;
  g.Fill(2, 3);
  Paths(g);
  Empty(g.window(), g.Index(2, 1));
  narrow.Fill(1, 2);
  SelectRows(g, {0, 1});
  Drop(g, narrow.window(), -1, IDM_MOVETOEND);
  EXPECT_EQ(g.Size(), std::make_pair(1, 3));
  EXPECT_EQ(g.Row(0), "0,0|0,1|0,2");
  EXPECT_EQ(narrow.Size(), std::make_pair(2, 2));
  EXPECT_EQ(narrow.Row(1), "1,0|1,1");
}

TEST_F(GridTransfers, EnableRules) {
  Grid g, other;
  g.Fill(2, 2);
  other.Fill(2, 2);
  struct Case {
    bool self;
    int unit, position;
    UINT id;
    LRESULT enabled;
  };
  const Case cases[] = {
      {true, 0, 4, IDM_MOVEHERE, 1},         {true, 0, 5, IDM_MOVEHERE, 0},
      {true, 0, 4, IDM_COPYHERE, 0},         {true, 1, 4, IDM_COPYHERE, 1},
      {true, 0, 0, IDM_COPYTOEND, 0},        {true, 2, 0, IDM_COPYTOEND, 1},
      {true, 0, 0, IDM_MOVETONEXTSPREAD, 0}, {false, 0, 3, IDM_MOVEHERE, 1},
      {false, 0, 4, IDM_MOVEHERE, 0},        {false, 1, 4, IDM_MOVEHERE, 1},
      {false, 0, 0, IDM_MOVETOEND, 0},       {false, 1, 0, IDM_COPYTOEND, 1},
      {false, 0, -1, IDM_COPYHERE, 0},
  };
  for (const Case& k : cases) {
    Msg(g.window(), OVM_GRID_SETSELUNIT, k.unit);
    Msg(g.window(), OVM_SELECTITEM, 0, 1);
    ovinput::SetDropTarget(g.c(), k.self ? g.window() : other.window());
    g.c()->dragValues[5] = k.position;
    EXPECT_EQ(Msg(g.window(), OVM_QUERYCOMMAND, k.id), k.enabled)
        << k.self << " unit " << k.unit << " at " << k.position << " id " << k.id;
  }
  // A read-only grid moves nothing out.
  SetWindowLongA(g.window(), GWL_STYLE, GetWindowLongA(g.window(), GWL_STYLE) | OVS_READONLY);
  g.c()->dragValues[5] = 1;
  EXPECT_EQ(Msg(g.window(), OVM_QUERYCOMMAND, IDM_MOVEHERE), 0);
  EXPECT_EQ(Msg(g.window(), OVM_QUERYCOMMAND, IDM_COPYHERE), 1);
}

// Cells moved within the grid and copies into a control that is not a grid are the overview
// control's own transfers.
TEST_F(GridTransfers, CellMovesWithinAndCopiesOutAreTheControls) {
  Grid g;
  g.Fill(2, 2);
  Paths(g);
  Msg(g.window(), OVM_SELECTITEM, 0, 1);
  Drop(g, g.window(), 2, IDM_MOVEHERE);
  EXPECT_EQ(g.Row(0), "0,1|1,0");
  EXPECT_EQ(g.Row(1), "0,0|1,1");
  HWND plain = CreateWindowExA(0, OVERVIEW_CLASS, "", WS_OVERLAPPEDWINDOW, 0, 0, 600, 400, nullptr,
                               nullptr, nullptr, nullptr);
  Msg(plain, OVM_SETDUPCHECK, 0);
  Msg(g.window(), OVM_SELECTALL, 0);
  Msg(g.window(), OVM_SELECTITEM, 3, 1);
  Drop(g, plain, -1, IDM_COPYTOEND);
  EXPECT_EQ(Titles(plain), "1,1");
  DestroyWindow(plain);
}

}  // namespace

}  // namespace gridwindow_test
