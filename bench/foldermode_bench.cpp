// links: thumbgrid uikit
// Folder mode of an overview control: a folder read by the folder thread, and its thumbnails
// made by the builder.
//
//   foldermode_bench run ov-folder-fill <folder>  a folder of JPEGs listed with deferred reads,
//                                                 then every thumbnail (90 x 90) made by the
//                                                 builder at pacing 0: the seconds until the last
//   foldermode_bench run ov-folder-list <folder>  the folder thread's listing with each file's
//                                                 image count (production pacing, no builder
//                                                 work counted): the seconds until it ends
//   foldermode_bench digest <op> <folder>         the listed items, one a line: name, image
//                                                 index, whether a thumbnail is stored
#include <stdio.h>
#include <string.h>

#include <string>

#include <windows.h>

#include "folder.h"
#include "overview_bench.h"

namespace {

using overviewbench::Built;
using overviewbench::Now;
using overviewbench::PumpUntil;
using overviewbench::Record;

int Run(bool digest, const std::string& op, const char* folder) {
  const bool fill = op == "ov-folder-fill";
  if (!fill && op != "ov-folder-list") return 2;
  char suite[MAX_PATH];
  if (!PfFromLinuxPath(folder, suite, sizeof suite)) return 1;
  SetWorkerPacing(fill ? 0 : 1);
  HWND window = CreateWindowExA(0, OVERVIEW_CLASS, "", WS_POPUP | OVS_FOLDER, 0, 0, 1024, 768,
                                nullptr, nullptr, nullptr, nullptr);
  const INT box[2] = {90, 90};
  if (!window || !kqSendMsg(window, OVM_SETTHUMBSIZE, 0, reinterpret_cast<LPARAM>(box))) return 1;
  Record(window)->errorMode = 1;  // no boxes
  const double t0 = Now();
  bool ok = kqImageOverView_BrowseFolder(window, 0, suite, 0) == 1 &&
            PumpUntil([&] { return !Record(window)->workerThread; });
  if (ok && fill) ok = PumpUntil([&] { return Built(window); });
  const double seconds = Now() - t0;
  if (!ok) return 1;
  if (digest) {
    const OverviewControl* c = Record(window);
    for (int i = 0; i < c->itemCount; ++i)
      printf("%s %d %u\n", c->items[i]->name, c->items[i]->imageIndex,
             static_cast<unsigned>(c->items[i]->storedSize > 0));
  } else {
    printf("seconds %.6f\n", seconds);
  }
  DestroyWindow(window);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && (strcmp(argv[1], "run") == 0 || strcmp(argv[1], "digest") == 0))
    return Run(strcmp(argv[1], "digest") == 0, argv[2], argv[3]);
  fprintf(stderr, "usage: %s run|digest ov-folder-fill|ov-folder-list <folder>\n", argv[0]);
  return 2;
}
