// links: thumbgrid uikit
// The wallpaper dialog's pictures on a 1024 x 768 screen, for bench/compare.
//
//   wallpaper_bench run ov-wallpaper-collage <folder>  the folder's pictures listed and their
//                                                      256 x 256 thumbnails stored (untimed),
//                                                      then the dialog's collage of all of them
//                                                      made and written as a BMP file
//   wallpaper_bench run ov-wallpaper-real <folder>     the folder's one JPEG (its thumbnail
//                                                      stored, untimed) as the dialog's real
//                                                      picture: read, its temporary BMP written
//                                                      and scaled to the preview (also as
//                                                      ov-wallpaper-real-ref)
// Both print "seconds <s>": from the dialog's start until its preview is shown.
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

struct Timing {
  double start = 0, shown = 0;
  bool previewMade = false;
};

void CALLBACK Shown(HWND dialog, int kind, void* user) {
  auto* t = static_cast<Timing*>(user);
  if (kind != PF_MODAL_DIALOG) return;
  t->shown = Now();
  t->previewMade = IsWindowEnabled(GetDlgItem(dialog, IDOK));
  SendDlgItemMessageA(dialog, IDCANCEL, BM_CLICK, 0, 0);
}

int Run(const std::string& op, const char* folder) {
  const bool collage = op == "ov-wallpaper-collage";
  if (!collage && op != "ov-wallpaper-real" && op != "ov-wallpaper-real-ref") return 2;
  char suite[MAX_PATH];
  if (!PfFromLinuxPath(folder, suite, sizeof suite)) return 1;
  PfSetScreen(1024, 768, 24, FALSE);
  SetWorkerPacing(0);
  HWND window = CreateWindowExA(0, OVERVIEW_CLASS, "", WS_POPUP | OVS_FOLDER, 0, 0, 1024, 768,
                                nullptr, nullptr, nullptr, nullptr);
  const INT box[2] = {256, 256};
  if (!window || !kqSendMsg(window, OVM_SETTHUMBSIZE, 0, reinterpret_cast<LPARAM>(box))) return 1;
  Record(window)->errorMode = 1;  // no boxes
  if (kqImageOverView_BrowseFolder(window, 0, suite, 0) != 1 ||
      !PumpUntil([&] { return !Record(window)->workerThread; }))
    return 1;
  // The builder stores every thumbnail before the clock starts (the collage is made of them),
  // so that no other thread works while the dialog is timed.
  if (!PumpUntil([&] { return Built(window); })) return 1;
  kqSendMsg(window, OVM_SELECTALL, MAKELONG(1, 0), 0);
  WallpaperSettings s{};
  s.size = WALLPAPERSETTINGS_SIZE;
  s.control = window;
  s.imageKind = collage ? 0 : 1;
  s.fullDialog = 1;
  Timing t;
  PfSetModalHook(Shown, &t);
  t.start = Now();
  DialogBoxParamA(Record(window)->resourceInstance, MAKEINTRESOURCEA(10022), window,
                  kqImageOverView_WallpaperDlg, reinterpret_cast<LPARAM>(&s));
  PfSetModalHook(nullptr, nullptr);
  DestroyWindow(window);
  if (!t.previewMade) return 1;
  printf("seconds %.6f\n", t.shown - t.start);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && strcmp(argv[1], "run") == 0) return Run(argv[2], argv[3]);
  fprintf(stderr, "usage: %s run ov-wallpaper-collage|ov-wallpaper-real <folder>\n", argv[0]);
  return 2;
}
