// links: picdialogs appcore picsource formatrouter pixgeometry pixcore basekit uikit
// The printing stage (PrintImage, what the print dialog's OK runs) printing a picture fitted to
// an A4 page of the "PDF" printer at 600 dpi inside 10 mm margins: the worker reads the file,
// lays the picture out, zooms it row by row onto the printer, and EndDoc writes the PDF into the
// documents folder.
//
//   printstage_bench                                 the Google Benchmark of the stage from a
//                                                    picture in memory
//   printstage_bench run print-stage-pdf <file> [<folder>]
//                                                    prints "seconds <value>" of one whole print
//                                                    of the file (for bench/compare); the PDF
//                                                    goes to <folder> (default: the file's
//                                                    folder) as "<file name>.pdf"
#include <benchmark/benchmark.h>
#include <sys/stat.h>

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <string>

#include "bench_images.h"
#include "picsource.h"
#include "pixcore.h"
#include "print_internal.h"

namespace {

// A4 at 600 dpi: 4961 x 7016 printer pixels; 10 mm margins are 236 of them.
constexpr int kMargin = 600 * 1000 / 2540;
constexpr RECT kPrintArea{kMargin, kMargin, 4961 - kMargin, 7016 - kMargin};

double Now() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec + t.tv_nsec / 1e9;
}

// The PDF file printer writes into the documents folder that XDG_CONFIG_HOME's user-dirs.dirs
// names; the tests' own configuration folder is made inside `folder`.
bool UseDocumentsFolder(const std::string& folder) {
  const std::string config = folder + "/.print-config";
  mkdir(config.c_str(), 0700);
  std::ofstream(config + "/user-dirs.dirs") << "XDG_DOCUMENTS_DIR=\"" << folder << "\"\n";
  return setenv("XDG_CONFIG_HOME", config.c_str(), 1) == 0;
}

// Printer settings of the "PDF" printer on A4 portrait.
HGLOBAL A4Settings() {
  HGLOBAL block = GlobalAlloc(GHND, sizeof(DEVMODEA));
  auto* mode = static_cast<DEVMODEA*>(GlobalLock(block));
  std::strcpy(reinterpret_cast<char*>(mode->dmDeviceName), "PDF");
  mode->dmSize = sizeof(DEVMODEA);
  mode->dmFields = DM_PAPERSIZE | DM_ORIENTATION;
  mode->dmPaperSize = DMPAPER_A4;
  mode->dmOrientation = DMORIENT_PORTRAIT;
  GlobalUnlock(block);
  return block;
}

// A request printing a picture of w x h as large as fits between the margins, at the top left.
PrintRequest FittedRequest(int w, int h, HGLOBAL settings) {
  PrintRequest r{};
  r.size = PRINTREQUEST_SIZE;
  r.devMode = settings;
  r.flags = PRINTREQ_KEEPASPECT | PRINTREQ_HIGHQUALITY;
  r.copies = 1;
  r.printArea = kPrintArea;
  r.printPos = {kPrintArea.left, kPrintArea.top};
  r.imageSize = {w, h};
  const int areaW = kPrintArea.right - kPrintArea.left, areaH = kPrintArea.bottom - kPrintArea.top;
  if (static_cast<long long>(w) * areaH >= static_cast<long long>(h) * areaW)
    r.printSize = {areaW, static_cast<LONG>((static_cast<long long>(h) * areaW + w / 2) / w)};
  else
    r.printSize = {static_cast<LONG>((static_cast<long long>(w) * areaH + h / 2) / h), areaH};
  return r;
}

void BM_PrintStageFromMemory(benchmark::State& state) {
  static bench::Dib* picture = bench::NewPicture(4928, 3279, bench::PaintPhoto);
  char folder[] = "/tmp/printstage_bench_XXXXXX";
  if (!mkdtemp(folder) || !UseDocumentsFolder(folder)) {
    state.SkipWithError("no folder");
    return;
  }
  HGLOBAL settings = A4Settings();
  for (auto _ : state) {
    PrintRequest r = FittedRequest(picture->W(), picture->H(), settings);
    r.fileName = const_cast<LPSTR>("memory.bmp");
    r.sourceHeader = picture->header;
    r.sourceBits = picture->bits;
    if (PrintImage(&r) != 1) state.SkipWithError("the print failed");
    state.PauseTiming();
    std::remove((std::string(folder) + "/memory.bmp.pdf").c_str());
    state.ResumeTiming();
  }
  GlobalFree(settings);
  std::system(("rm -rf '" + std::string(folder) + "'").c_str());
}
BENCHMARK(BM_PrintStageFromMemory)->Unit(benchmark::kMillisecond)->Iterations(2);

// One print of the file, read by the stage's worker as the dialog leaves it to do.
int RunPrintFile(const char* linuxPath, const char* outFolder) {
  std::string folder = outFolder ? outFolder : linuxPath;
  if (!outFolder) folder = folder.substr(0, folder.find_last_of('/'));
  char path[MAX_PATH];
  if (!PfFromLinuxPath(linuxPath, path, sizeof path) || !UseDocumentsFolder(folder)) return 1;
  std::string name = linuxPath;
  name = name.substr(name.find_last_of('/') + 1);
  const std::string pdf = folder + "/" + name + ".pdf";
  std::remove(pdf.c_str());  // the printer would pick another name
  // The picture's size, as the dialog knows it before OK (read once outside the timed part).
  const int type = kqImage_GetFileType(path, nullptr, 0, nullptr);
  void* source = nullptr;
  int container = 0, error = 0;
  if (type <= 0 || kqImage_ReadOpen(path, type, &container, &source, &error) <= 0) return 1;
  if (!container) container = type;
  BITMAPINFOHEADER* header = nullptr;
  BYTE* bits = nullptr;
  int count = 0;
  const int got = kqImage_ReadFileEx(nullptr, type, container, source, 0, &count, nullptr,
                                     DIBALLOC_FORCE24, nullptr, nullptr, 0, &header, &bits);
  kqImage_Close(source, container);
  if (got <= 0 || !header) return 1;
  const int w = header->biWidth, h = std::abs(header->biHeight);
  DIB_Free(header, bits);
  HGLOBAL settings = A4Settings();
  PrintRequest r = FittedRequest(w, h, settings);
  r.fileName = path;
  r.imageType = type;
  const double start = Now();
  const int result = PrintImage(&r);
  const double seconds = Now() - start;
  GlobalFree(settings);
  struct stat st;
  if (result != 1 || stat(pdf.c_str(), &st) != 0) {
    std::fprintf(stderr, "the print failed\n");
    return 1;
  }
  std::fprintf(stderr, "printed %d x %d at (%d, %d) into %s (%lld bytes)\n",
               static_cast<int>(r.printSize.cx), static_cast<int>(r.printSize.cy),
               static_cast<int>(r.clippedPos.x), static_cast<int>(r.clippedPos.y), pdf.c_str(),
               static_cast<long long>(st.st_size));
  std::printf("seconds %.6f\n", seconds);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  unsetenv("DISPLAY");  // the progress dialog stays headless
  // Headless, a modal dialog runs only under a hook: this one leaves the progress dialog to run.
  PfSetModalHook([](HWND, int, void*) {}, nullptr);
  if (argc >= 4 && std::strcmp(argv[1], "run") == 0 && std::strcmp(argv[2], "print-stage-pdf") == 0)
    return RunPrintFile(argv[3], argc >= 5 ? argv[4] : nullptr);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
