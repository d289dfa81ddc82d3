// links: albumwindow thumbgrid appcore uikit basekit
// Opening the menus of the folder gallery and of an album frame: for each item of the menu bar,
// the time from the bar's menu loop being asked for (WM_SYSCOMMAND SC_KEYMENU with the item's
// mnemonic, as Alt+letter asks for it) until the popup has been made, laid out, painted (its
// owner-drawn items through the owner) and presented, which is when the loop hands it to the
// automation hook: WM_INITMENU and the owner's WM_INITMENUPOPUP handling (the command state of
// every item, the open-with item's program) included. The popup is then dismissed (not timed).
//
// The gallery runs in this process on a folder of twelve pictures, its first item focused (so
// that the file menu names the program that opens it); the album frame holds the same twelve
// pictures. With DISPLAY set the windows are on that X server, else headless. Install and data
// folders are a temporary folder of the run's own, removed at the end.
#include <benchmark/benchmark.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <windows.h>

#include "albumwindow.h"
#include "appcore.h"
#include "gallery.h"
#include "overview_bench.h"

namespace {

namespace fs = std::filesystem;
using overviewbench::Now;
using overviewbench::PumpUntil;
using overviewbench::Record;

double g_shown = 0;  // when the last popup reached the hook

void CALLBACK Hook(HWND hwnd, int kind, void*);

struct Run {
  std::string pictures;            // Linux folder of the pictures
  std::vector<std::string> names;  // their suite paths
  bool ran = false;
};
Run* g_run = nullptr;

std::string Suite(const std::string& linuxPath) {
  char buffer[MAX_PATH] = {};
  return PfFromLinuxPath(linuxPath.c_str(), buffer, sizeof buffer) ? buffer : "";
}

// A 24-bit BMP of w x h in one colour.
void WriteBmp(const std::string& path, int w, int h, unsigned colour) {
  const int stride = (w * 3 + 3) & ~3;
  std::string bytes(54 + size_t(stride) * h, '\0');
  auto put32 = [&](size_t at, unsigned v) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = char(v >> (8 * i));
  };
  bytes[0] = 'B';
  bytes[1] = 'M';
  put32(2, unsigned(bytes.size()));
  put32(10, 54);
  put32(14, 40);
  put32(18, unsigned(w));
  put32(22, unsigned(h));
  put32(26, 1 | (24 << 16));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      char* p = &bytes[54 + size_t(y) * stride + size_t(x) * 3];
      p[0] = char(colour);
      p[1] = char(colour >> 8);
      p[2] = char(colour >> 16);
    }
  std::ofstream(path, std::ios::binary) << bytes;
}

char Mnemonic(HMENU bar, int index) {
  char text[128] = {};
  GetMenuStringA(bar, UINT(index), text, sizeof text, MF_BYPOSITION);
  const char* amp = strchr(text, '&');
  return amp && amp[1] ? char(tolower(static_cast<unsigned char>(amp[1]))) : 0;
}

// One benchmark per item of the window's bar.
void RegisterMenus(HWND window, const std::string& who) {
  HMENU bar = GetMenu(window);
  for (int i = 0, n = bar ? GetMenuItemCount(bar) : 0; i < n; ++i) {
    char text[128] = {};
    GetMenuStringA(bar, UINT(i), text, sizeof text, MF_BYPOSITION);
    const char key = Mnemonic(bar, i);
    benchmark::RegisterBenchmark(("BM_OpenMenu/" + who + "/" + std::to_string(i)).c_str(),
                                 [window, key, i](benchmark::State& state) {
                                   for (auto _ : state) {
                                     g_shown = 0;
                                     const double start = Now();
                                     SendMessageA(window, WM_SYSCOMMAND, SC_KEYMENU, LPARAM(key));
                                     if (g_shown == 0) {
                                       state.SkipWithError("the menu did not open");
                                       break;
                                     }
                                     state.SetIterationTime(g_shown - start);
                                   }
                                   state.SetLabel("menu " + std::to_string(i));
                                 })
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    (void)text;
  }
}

// The album frame with the pictures; null when it cannot be made.
HWND AlbumFrame(const Run& run) {
  LoadLibraryA("albumwindow");  // registers the frame class
  HWND frame = CreateWindowExA(WS_EX_ACCEPTFILES, FRAME_CLASS, " - Pictavo", WS_OVERLAPPEDWINDOW,
                               40, 40, 640, 520, nullptr, nullptr, nullptr, nullptr);
  if (!frame) return nullptr;
  ShowWindow(frame, SW_SHOW);
  HWND control = reinterpret_cast<HWND>(SendMessageA(frame, SDM_GETCONTROL, 0, 0));
  std::vector<std::string> names = run.names;
  std::vector<LPSTR> list;
  for (auto& n : names) list.push_back(n.data());
  kqSendMsg(control, OVM_ADDFILES, MAKELONG(list.size(), 0), reinterpret_cast<LPARAM>(list.data()));
  PumpUntil([&] { return kqSendMsg(control, OVM_GETITEMCOUNT, 0, 0) == LRESULT(list.size()); });
  kqSendMsg(control, OVM_SETFOCUSITEM, 0, 0);
  UpdateWindow(frame);
  return frame;
}

// Inside the browse dialog, once the gallery is up: the benchmarks.
void Measure(HWND window) {
  FolderGalleryData* data = gallery::State().record;
  if (!data || !data->frame.control) return;
  HWND control = data->frame.control;
  if (!PumpUntil([&] {
        return !Record(control)->workerThread &&
               kqSendMsg(control, OVM_GETITEMCOUNT, 0, 0) == LRESULT(g_run->names.size());
      }))
    return;
  kqSendMsg(control, OVM_SETFOCUSITEM, 0, 0);
  UpdateWindow(window);
  HWND frame = AlbumFrame(*g_run);
  if (!frame) return;
  // The first opens of each menu start what is found once (the open-with item's program):
  // let that end before timing.
  for (HWND w : {window, frame})
    for (int i = 0, n = GetMenuItemCount(GetMenu(w)); i < n; ++i)
      SendMessageA(w, WM_SYSCOMMAND, SC_KEYMENU, LPARAM(Mnemonic(GetMenu(w), i)));
  const double settled = Now() + 1.0;
  PumpUntil([&] { return Now() > settled; });
  RegisterMenus(window, "gallery");
  RegisterMenus(frame, "album");
  benchmark::RunSpecifiedBenchmarks();
  g_run->ran = true;
  DestroyWindow(frame);
}

void CALLBACK Hook(HWND hwnd, int kind, void*) {
  if (kind == PF_MODAL_POPUPMENU) {
    g_shown = Now();
    // The bar's loop hands over the window that has the bar: its open popup is dismissed.
    for (HWND w = FindWindowExA(nullptr, nullptr, "#32768", nullptr); w;
         w = FindWindowExA(nullptr, w, "#32768", nullptr))
      if (IsWindowVisible(w) && PfChooseMenuItem(w, 0)) return;
    PfChooseMenuItem(hwnd, 0);
  } else if (kind == PF_MODAL_COMMONDIALOG && g_run && !g_run->ran) {
    Measure(hwnd);
    PostMessageA(hwnd, WM_CLOSE, 0, 0);
  } else if (kind == PF_MODAL_MESSAGEBOX) {
    PostMessageA(hwnd, WM_COMMAND, GetDlgItem(hwnd, IDNO) ? IDNO : IDCANCEL, 0);
  } else if (kind == PF_MODAL_DIALOG) {
    PostMessageA(hwnd, WM_COMMAND, IDCANCEL, 0);
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  char pattern[] = "/tmp/menus_bench-XXXXXX";
  if (!mkdtemp(pattern)) return 1;
  const std::string temp = pattern;
  std::error_code e;
  const fs::path install = temp + "/install";
  fs::create_directories(install / "SYS", e);
  char self[PATH_MAX] = {};
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return 1;
  const fs::path bin = fs::path(std::string(self, size_t(n))).parent_path();
  fs::copy_file(bin / "SYS" / "foldergallery.INI", install / "SYS" / "foldergallery.INI", e);
  std::ofstream(install / "SYS" / FRAME_INI_NAME);
  setenv("IMAGESUITE_DATA", (temp + "/data").c_str(), 1);
  if (chdir(install.c_str()) != 0) return 1;
  HKEY key = nullptr;
  const std::string suiteInstall = Suite(install.string()) + "\\";
  RegCreateKeyExA(HKEY_LOCAL_MACHINE,
                  "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\albumapp.EXE", 0,
                  nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
  RegSetValueExA(key, "Path", 0, REG_SZ, reinterpret_cast<const BYTE*>(suiteInstall.c_str()),
                 DWORD(suiteInstall.size() + 1));
  RegCloseKey(key);

  Run run;
  run.pictures = temp + "/pictures";
  fs::create_directories(run.pictures, e);
  for (int i = 0; i < 12; ++i) {
    const std::string path = run.pictures + "/p" + std::to_string(i) + ".bmp";
    WriteBmp(path, 64 + i, 48, 0x203040u * unsigned(i + 1));
    run.names.push_back(Suite(path));
  }
  g_run = &run;
  PfSetModalHook(Hook, nullptr);
  std::string line = "\"" + Suite(run.pictures) + "\"";
  HWND hidden = gallery::StartUp(GetModuleHandleA(nullptr), nullptr, line.data(), SW_SHOW);
  const bool closed = hidden && PumpUntil([&] { return !IsWindow(hidden); });
  PfSetModalHook(nullptr, nullptr);
  g_run = nullptr;
  IPI_Exit();
  benchmark::Shutdown();
  fs::remove_all(temp, e);
  return closed && run.ran ? 0 : 1;
}
