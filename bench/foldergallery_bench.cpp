// links: albumwindow thumbgrid appcore uikit basekit
// The folder gallery on a folder of pictures: the whole program (hidden start window, browse
// dialog rebuilt into the gallery, its overview control with the delivered design) started in
// this process on an empty folder beside the pictures' folder; then the pictures' folder is
// chosen in the gallery's folder tree the way a click chooses it (the tree's selection moves,
// the dialog reports the change to the gallery, which browses the folder).
//
//   foldergallery_bench run gallery-folder-1000 <folder>
//   foldergallery_bench run gallery-folder-1000-2 <folder>
//   foldergallery_bench run gallery-folder-1000-mt <folder>
//       the seconds from the choice until the folder is listed and every thumbnail is built,
//       the pictures read by one helper thread, by two, and by one per processor (as the
//       program does)
//   foldergallery_bench run gallery-first-screen <folder>
//       the seconds from the choice until every cell visible in the gallery's default window
//       has its thumbnail and is painted
//   foldergallery_bench run gallery-start-screen <folder>
//       the same first screenful with the pictures' folder as the start folder, timed from the
//       exec of the program: this program executes itself again (`started <clock> <folder>`),
//       so that loading its libraries and the whole start count
//   foldergallery_bench digest <folder>
//       after the whole folder: one line per item, its name and a hash of its stored thumbnail
//
// The gallery keeps its production pacing. Its install folder and the suite's data folder are
// a temporary folder of the run's own (with the delivered SYS\foldergallery.INI: 72 x 72
// thumbnails, a 600 x 500 window), removed at the end.
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include <windows.h>

#include "appcore.h"
#include "gallery.h"
#include "overview_bench.h"
#include "readahead.h"

namespace {

namespace fs = std::filesystem;
using overviewbench::Built;
using overviewbench::Now;
using overviewbench::PumpUntil;
using overviewbench::Record;

enum class Mode { kAll, kFirstScreen, kStartScreen, kDigest };

struct Job {
  Mode mode;
  std::string name;   // the pictures' folder's name in the tree
  std::string start;  // the start folder (suite path)
  double since = 0;   // kStartScreen: the clock's reading at the exec
  double seconds = -1;
  bool ok = false;
};
Job* g_job = nullptr;

// The item of the tree's selected folder's sibling called `name`, or null.
HTREEITEM Sibling(HWND tree, const std::string& name) {
  auto next = [tree](UINT code, HTREEITEM item) {
    return reinterpret_cast<HTREEITEM>(
        SendMessageA(tree, TVM_GETNEXTITEM, code, reinterpret_cast<LPARAM>(item)));
  };
  HTREEITEM parent = next(TVGN_PARENT, next(TVGN_CARET, nullptr));
  for (HTREEITEM it = next(TVGN_CHILD, parent); it; it = next(TVGN_NEXT, it)) {
    char text[MAX_PATH] = {};
    TVITEMA item{};
    item.mask = TVIF_TEXT | TVIF_HANDLE;
    item.hItem = it;
    item.pszText = text;
    item.cchTextMax = sizeof text;
    SendMessageA(tree, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item));
    if (lstrcmpiA(text, name.c_str()) == 0) return it;
  }
  return nullptr;
}

bool Listed(HWND control) { return !Record(control)->workerThread; }

// The builder repaints each cell it made with OVM_REDRAWITEM, sent to the control's thread: a
// subclass there notes the items, so that the clock's polls take none of the control's locks
// (a poll that waited for the image mutex would hold up the control's thread, which the
// folder thread and the builder send to).
WNDPROC g_controlProc = nullptr;
std::vector<char> g_redrawn;
int g_redrawnCount = 0;

LRESULT CALLBACK Observer(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == OVM_REDRAWITEM) {
    const size_t index = wParam;
    if (index >= g_redrawn.size()) g_redrawn.resize(index + 1024, 0);
    if (!g_redrawn[index]) {
      g_redrawn[index] = 1;
      ++g_redrawnCount;
    }
  }
  return CallWindowProcA(g_controlProc, window, message, wParam, lParam);
}

bool Redrawn(int index) { return size_t(index) < g_redrawn.size() && g_redrawn[index]; }

// Every item is listed and made: the builder has repainted as many cells as there are items
// (checked once under the image mutex when that count is reached).
bool AllBuilt(HWND control) {
  return Listed(control) && g_redrawnCount >= Record(control)->itemCount && Built(control);
}

// Every cell visible in the control has its thumbnail: the listing has ended or filled the
// view (its last item is out of sight), and the builder has repainted each visible cell. The
// visible cells are one run from the top of the view.
bool FirstScreen(HWND control) {
  const int count = Record(control)->itemCount;
  if (count == 0) return false;
  if (!Listed(control) && kqSendMsg(control, OVM_ISITEMVISIBLE, count - 1, 0)) return false;
  bool seen = false;
  for (int i = 0; i < count; ++i) {
    if (!kqSendMsg(control, OVM_ISITEMVISIBLE, i, 0)) {
      if (seen) break;
      continue;
    }
    seen = true;
    if (!Redrawn(i)) return false;
  }
  return seen;
}

// How many items have their thumbnail stored.
int Stored(HWND control) {
  ControlLock lock(control, OVMUTEX_IMAGE);
  const OverviewControl* c = Record(control);
  int n = 0;
  for (int i = 0; i < c->itemCount; ++i) n += c->items[i]->storedSize != 0;
  return n;
}

// FNV-1a of the stored thumbnail of each item.
void Digest(HWND control) {
  ControlLock lock(control, OVMUTEX_IMAGE);
  const OverviewControl* c = Record(control);
  DWORD position = 0;
  if (!c->streamFile || kqGetFilePosMem(c->streamFile, &position) != 1) return;
  std::vector<BYTE> bytes;
  for (int i = 0; i < c->itemCount; ++i) {
    const OverviewItem* item = c->items[i];
    unsigned long long h = 14695981039346656037ull;
    bytes.resize(item->storedSize);
    DWORD got = 0;
    if (item->storedSize > 0 && kqSetFilePosMem(c->streamFile, item->storedOffset) == 1 &&
        kqReadFileMem(c->streamFile, bytes.data(), item->storedSize, &got, nullptr) == 1)
      for (BYTE b : bytes) h = (h ^ b) * 1099511628211ull;
    printf("%s %u %016llx\n", item->name, static_cast<unsigned>(item->storedSize), h);
  }
  kqSetFilePosMem(c->streamFile, position);
}

// Inside the browse dialog, once the gallery is up: the measurement.
void Measure(HWND dialog) {
  Job& job = *g_job;
  FolderGalleryData* data = gallery::State().record;
  if (!data || !data->frame.control) return;
  HWND control = data->frame.control;
  const bool fromStart = job.mode == Mode::kStartScreen;
  HTREEITEM target = nullptr;
  if (!fromStart) {
    // The first paint selects the start folder (empty): wait until it is listed and the
    // builder, past its start delay, has found nothing to do, as when a person looks at the
    // window before choosing a folder.
    InvalidateRect(dialog, nullptr, TRUE);
    UpdateWindow(dialog);
    if (!PumpUntil([&] {
          return lstrcmpiA(data->folder, job.start.c_str()) == 0 && Listed(control) &&
                 Record(control)->itemCount == 0 && Record(control)->workers.builderIdle != 0;
        }))
      return;
    target = Sibling(data->tree, job.name);
    if (!target) {
      fprintf(stderr, "no tree item %s beside the start folder\n", job.name.c_str());
      return;
    }
  }
  g_controlProc = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrA(control, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&Observer)));
  // From the start the builder is still in its start delay here: a thumbnail stored already
  // would never be seen redrawn.
  if (fromStart && Stored(control) != 0) {
    fprintf(stderr, "thumbnails stored before the gallery's dialog ran\n");
    SetWindowLongPtrA(control, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(g_controlProc));
    return;
  }
  const double t0 = fromStart ? job.since : Now();
  if (target)
    SendMessageA(data->tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(target));
  bool ok;
  if (job.mode == Mode::kFirstScreen || fromStart) {
    ok = PumpUntil([&] { return FirstScreen(control); });
    UpdateWindow(control);
  } else {
    double listed = -1;
    ok = PumpUntil([&] {
      if (listed < 0 && Listed(control)) listed = Now() - t0;
      return AllBuilt(control);
    });
    fprintf(stderr, "listed after %.3f s\n", listed);
  }
  job.seconds = Now() - t0;
  if (job.mode == Mode::kFirstScreen || fromStart) {
    int visible = 0;
    for (int i = 0; i < Record(control)->itemCount; ++i)
      visible += kqSendMsg(control, OVM_ISITEMVISIBLE, i, 0) != 0;
    fprintf(stderr, "visible cells %d, listed %d\n", visible, Record(control)->itemCount.load());
  }
  SetWindowLongPtrA(control, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(g_controlProc));
  job.ok = ok && Record(control)->itemCount > 0;
  if (job.ok && job.mode == Mode::kDigest) Digest(control);
}

void CALLBACK Inside(HWND dialog, int kind, void*) {
  if (kind != PF_MODAL_COMMONDIALOG || !g_job) return;
  Measure(dialog);
  PostMessageA(dialog, WM_CLOSE, 0, 0);
}

// A fresh folder for the run: the suite's data folder and the gallery's install folder.
bool PrepareRun(std::string* temp) {
  char pattern[] = "/tmp/foldergallery_bench-XXXXXX";
  if (!mkdtemp(pattern)) return false;
  *temp = pattern;
  std::error_code e;
  const fs::path install = *temp + "/install";
  fs::create_directories(install / "SYS", e);
  char self[PATH_MAX] = {};
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return false;
  const fs::path ini =
      fs::path(std::string(self, size_t(n))).parent_path() / "SYS" / "foldergallery.INI";
  fs::copy_file(ini, install / "SYS" / "foldergallery.INI", e);
  if (e) {
    fprintf(stderr, "cannot copy %s\n", ini.c_str());
    return false;
  }
  setenv("IMAGESUITE_DATA", (*temp + "/data").c_str(), 1);
  return chdir(install.c_str()) == 0;
}

int Run(Mode mode, const char* folder, double since = 0) {
  const fs::path pictures = fs::absolute(folder).lexically_normal();
  const bool fromStart = mode == Mode::kStartScreen;
  const fs::path start = fromStart ? pictures : pictures.parent_path() / "gallery-start";
  std::error_code e;
  if (!fromStart) fs::create_directories(start, e);
  if (!fs::is_directory(pictures) || !fs::is_directory(start) ||
      (!fromStart && !fs::is_empty(start)))
    return 1;
  std::string temp;
  if (!PrepareRun(&temp)) return 1;
  char suite[MAX_PATH];
  if (!PfFromLinuxPath(start.c_str(), suite, sizeof suite)) return 1;
  Job job{mode, pictures.filename().string(), suite, since};
  g_job = &job;
  PfSetModalHook(Inside, nullptr);
  std::string line = std::string("\"") + suite + "\"";
  HWND hidden = gallery::StartUp(GetModuleHandleA(nullptr), nullptr, line.data(), SW_SHOW);
  const bool closed = hidden && PumpUntil([&] { return !IsWindow(hidden); });
  PfSetModalHook(nullptr, nullptr);
  g_job = nullptr;
  IPI_Exit();
  fs::remove_all(temp, e);
  if (!closed || !job.ok) return 1;
  if (mode != Mode::kDigest) printf("seconds %.6f\n", job.seconds);
  return 0;
}

// The start timed from the exec: this program executed again with the clock's reading (the
// clock is the system's monotonic one, the same in the new program).
int ExecAgain(const char* folder) {
  char since[32];
  snprintf(since, sizeof since, "%.9f", Now());
  char self[] = "/proc/self/exe", started[] = "started";
  char* args[] = {self, started, since, const_cast<char*>(folder), nullptr};
  execv(self, args);
  perror("execv");
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && strcmp(argv[1], "run") == 0) {
    const std::string op = argv[2];
    if (op == "gallery-folder-1000" || op == "gallery-folder-1000-2" ||
        op == "gallery-folder-1000-mt") {
      SetThumbReadThreads(op == "gallery-folder-1000" ? 1 : op == "gallery-folder-1000-2" ? 2 : 0);
      return Run(Mode::kAll, argv[3]);
    }
    if (op == "gallery-first-screen") return Run(Mode::kFirstScreen, argv[3]);
    if (op == "gallery-start-screen") return ExecAgain(argv[3]);
  }
  if (argc == 4 && strcmp(argv[1], "started") == 0)
    return Run(Mode::kStartScreen, argv[3], strtod(argv[2], nullptr));
  if (argc == 3 && strcmp(argv[1], "digest") == 0) return Run(Mode::kDigest, argv[2]);
  fprintf(stderr,
          "usage: %s run gallery-folder-1000|gallery-folder-1000-2|gallery-folder-1000-mt|"
          "gallery-first-screen|gallery-start-screen "
          "<folder>\n       %s digest <folder>\n",
          argv[0], argv[0]);
  return 2;
}
