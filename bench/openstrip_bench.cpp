// links: picdialogs thumbgrid uikit
// The open dialog's preview strip: the dialog opened on a folder of pictures, its first eight
// files selected in the list as a person would, and the time from the preview timer's firing
// (the first slot given its file) to every selected slot's thumbnail built and drawn. The
// dialog's thread waits in its queue between polls (the readers send each built slot's redraw
// there), so that it takes no core from the readers.
//
//   openstrip_bench run open-strip <folder>  print "seconds S"; the slot count and the
//                                            thumbnail size go to stderr
#include <stdio.h>
#include <string.h>

#include <vector>

#include <windows.h>

#include "overview_bench.h"
#include "picdialogs.h"
#include "thumbgrid.h"

namespace {

using overviewbench::Now;
using overviewbench::PumpUntil;

constexpr int kSelected = 8;
constexpr double kPatience = 60;  // seconds for the slots to fill before the run fails

HWND PreviewOf(HWND frame) {
  HWND found = nullptr;
  EnumChildWindows(
      frame,
      [](HWND child, LPARAM out) -> BOOL {
        HWND preview = GetDlgItem(child, IDC_IMAGEFILE_PREVIEW);
        if (preview) *reinterpret_cast<HWND*>(out) = preview;
        return preview == nullptr;
      },
      reinterpret_cast<LPARAM>(&found));
  return found;
}

// How many of the first `count` slots have a file (`built`: and a thumbnail), read under the
// item mutex.
int SlotsWith(HWND preview, int count, bool built) {
  auto mutex = reinterpret_cast<HANDLE>(SendMessageA(preview, OVM_OPENMUTEX, OVMUTEX_ITEM, 0));
  const auto* c = reinterpret_cast<const OverviewControl*>(GetWindowLongPtrA(preview, 0));
  int n = 0;
  for (int i = 0; c && i < count && i < c->itemCount; ++i) {
    const OverviewItem* item = c->items[i];
    n += item && item->path && (!built || item->thumb);
  }
  SendMessageA(preview, OVM_CLOSEMUTEX, reinterpret_cast<WPARAM>(mutex), 0);
  return n;
}

struct Run {
  double seconds = -1;
  int slots = 0;
  INT thumb[2] = {0, 0};
};

void CALLBACK Answer(HWND frame, int, void* user) {
  auto* run = static_cast<Run*>(user);
  HWND preview = PreviewOf(frame);
  HWND list = GetDlgItem(frame, lst1);
  if (preview && list) {
    run->slots = static_cast<int>(SendMessageA(preview, OVM_GETITEMCOUNT, 0, 0));
    SendMessageA(preview, OVM_GETTHUMBSIZE, 0, reinterpret_cast<LPARAM>(run->thumb));
    const int wanted = run->slots < kSelected ? run->slots : kSelected;
    for (int row = 0; row < kSelected; ++row) {
      LVITEMA item{};
      item.stateMask = item.state = LVIS_SELECTED;
      SendMessageA(list, LVM_SETITEMSTATE, row, reinterpret_cast<LPARAM>(&item));
    }
    const double deadline = Now() + kPatience;
    PumpUntil([&] { return SlotsWith(preview, wanted, false) != 0 || Now() >= deadline; });
    const double start = Now();
    PumpUntil([&] { return SlotsWith(preview, wanted, true) == wanted || Now() >= deadline; });
    UpdateWindow(preview);
    if (SlotsWith(preview, wanted, true) == wanted) run->seconds = Now() - start;
  }
  SendDlgItemMessageA(frame, IDCANCEL, BM_CLICK, 0, 0);
}

int RunStrip(const char* folder) {
  char suite[MAX_PATH];
  if (!PfFromLinuxPath(folder, suite, sizeof suite)) return 1;
  std::vector<INT> types = {IMGTYPE_JPEG};
  char file[MAX_PATH] = "";
  ImageFileRequest r{};
  r.size = IMAGEFILEREQUEST_SIZE;
  r.typeCount = static_cast<INT>(types.size());
  r.types = types.data();
  r.file = file;
  r.fileSize = sizeof file;
  r.initialFolder = suite;
  r.flags = OFN_ALLOWMULTISELECT;
  r.ownFlags = IMAGEFILE_PREVIEW | IMAGEFILE_PREVIEWON;
  Run run;
  PfSetModalHook(Answer, &run);
  kqImage_GetOpenFileName(&r);
  PfSetModalHook(nullptr, nullptr);
  fprintf(stderr, "slots %d, thumbnail %d x %d\n", run.slots, run.thumb[0], run.thumb[1]);
  if (run.seconds < 0) return 1;
  printf("seconds %.6f\n", run.seconds);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && strcmp(argv[1], "run") == 0 && strcmp(argv[2], "open-strip") == 0)
    return RunStrip(argv[3]);
  fprintf(stderr, "usage: %s run open-strip <folder>\n", argv[0]);
  return 2;
}
