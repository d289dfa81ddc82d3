// The printing stage: a picture printed through the PDF file printer (checked with poppler
// and ImageMagick), Cancel during the zoom, and print to file as PNG (checked with Pillow and
// pngcheck), with the old file kept when the write fails.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "basekit.h"
#include "child_process.h"
#include "cryptkit.h"
#include "dib_images.h"
#include "formatrouter.h"
#include "message_pump.h"
#include "pixops.h"
#include "print_internal.h"
#include "uikit.h"

namespace printimage_test {  // one unity batch may hold several test files

namespace {

using dibtest::Dib;

std::string Shell(const std::string& command, int* status = nullptr) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (!p) return out;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
  const int st = pclose(p);
  if (status) *status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return out;
}

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

bool Exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

std::string Suite(const std::string& linuxPath) {
  char path[MAX_PATH];
  return PfFromLinuxPath(linuxPath.c_str(), path, sizeof path) ? path : "";
}

// A fresh folder of the test that the PDF file printer writes its documents into (the
// documents folder named through XDG_CONFIG_HOME's user-dirs.dirs).
class PrintStage : public ::testing::Test {
 protected:
  void SetUp() override {
    static int n = 0;
    folder_ = pftest::TestDataFolder() + "/print" + std::to_string(++n);
    ASSERT_EQ(mkdir(folder_.c_str(), 0700), 0);
    ASSERT_EQ(mkdir((folder_ + "/config").c_str(), 0700), 0);
    std::ofstream(folder_ + "/config/user-dirs.dirs")
        << "XDG_DOCUMENTS_DIR=\"" << folder_ << "\"\n";
    const char* old = getenv("XDG_CONFIG_HOME");
    hadConfig_ = old != nullptr;
    if (old) oldConfig_ = old;
    setenv("XDG_CONFIG_HOME", (folder_ + "/config").c_str(), 1);
  }
  void TearDown() override {
    if (hadConfig_)
      setenv("XDG_CONFIG_HOME", oldConfig_.c_str(), 1);
    else
      unsetenv("XDG_CONFIG_HOME");
    PfSetModalHook(nullptr, nullptr);
  }

  // A request for the default printer (the PDF file printer) on A4 with 10 mm margins.
  void Prepare(PrintRequest& r, const Dib& source, DWORD flags) {
    PAGESETUPDLGA psd{};
    psd.lStructSize = sizeof psd;
    psd.Flags = PSD_RETURNDEFAULT;
    ASSERT_TRUE(PageSetupDlgA(&psd));
    auto* mode = static_cast<DEVMODEA*>(GlobalLock(psd.hDevMode));
    mode->dmPaperSize = DMPAPER_A4;
    ASSERT_STREQ(reinterpret_cast<char*>(mode->dmDeviceName), "PDF");
    GlobalUnlock(psd.hDevMode);
    mode_ = psd.hDevMode;
    GlobalFree(psd.hDevNames);
    r = PrintRequest{};
    r.size = PRINTREQUEST_SIZE;
    r.devMode = mode_;
    r.flags = flags;
    r.copies = 1;
    r.fileName = const_cast<LPSTR>("C:\\pictures\\print test.bmp");
    r.sourceHeader = source.header;
    r.sourceBits = source.bits;
    r.printArea = {kMargin, kMargin, 4961 - kMargin, 7016 - kMargin};
    r.imageSize = {source.W(), source.H()};
  }
  ~PrintStage() override { GlobalFree(mode_); }

  // Runs the stage, answering each modal through `answer` (the progress dialog left to run
  // unless it says otherwise).
  int Run(PrintRequest& r, std::function<void(HWND, int)> answer = nullptr) {
    answer_ = std::move(answer);
    PfSetModalHook(
        [](HWND window, int kind, void* user) {
          auto* self = static_cast<PrintStage*>(user);
          if (self->answer_) self->answer_(window, kind);
        },
        this);
    const int result = PrintImage(&r);
    PfSetModalHook(nullptr, nullptr);
    return result;
  }

  static constexpr int kMargin = 600 * 1000 / 2540;  // 10 mm at 600 dpi
  std::string folder_;
  HGLOBAL mode_ = nullptr;
  std::function<void(HWND, int)> answer_;

 private:
  bool hadConfig_ = false;
  std::string oldConfig_;
};

// A smooth colourful picture with a little grain.
void Paint(const Dib& d) {
  for (int y = 0; y < d.H(); ++y)
    for (int x = 0; x < d.W(); ++x)
      d.SetRGB(x, y, x * 255 / (d.W() - 1), y * 255 / (d.H() - 1),
               static_cast<int>(128 + 100 * std::sin(x / 23.0) * std::cos(y / 31.0)));
}

void WritePpm(const Dib& d, const std::string& path) {
  std::ofstream out(path, std::ios::binary);
  out << "P6\n" << d.W() << " " << d.H() << "\n255\n";
  for (int y = 0; y < d.H(); ++y)
    for (int x = 0; x < d.W(); ++x) {
      const uint32_t c = d.Colour(x, y);
      out.put(static_cast<char>(c >> 16)).put(static_cast<char>(c >> 8)).put(static_cast<char>(c));
    }
}

// The page region (x, y, w, h) rendered 1:1 at 600 dpi as a PPM file (through an uncompressed
// TIFF beside it: pdftocairo's PNG writer takes many times longer to compress a large region
// than to render it).
void RenderRegion(const std::string& pdf, int x, int y, int w, int h, const std::string& ppm) {
  int status = -1;
  Shell("pdftocairo -tiff -singlefile -r 600 -x " + std::to_string(x) + " -y " + std::to_string(y) +
            " -W " + std::to_string(w) + " -H " + std::to_string(h) + " '" + pdf + "' '" + ppm +
            ".render' && tifftopnm '" + ppm + ".render.tif' > '" + ppm + "' 2>/dev/null",
        &status);
  ASSERT_EQ(status, 0);
}

double Psnr(const std::string& a, const std::string& b) {
  const std::string out = Shell("compare -metric PSNR '" + a + "' '" + b + "' null: 2>&1");
  return atof(out.c_str());
}

TEST_F(PrintStage, FittedPictureLandsAtItsPlaceOnOneA4Page) {
  Dib source(1200, 800, 24);
  Paint(source);
  PrintRequest r;
  Prepare(r, source, PRINTREQ_HIGHQUALITY);
  r.printPos = {kMargin + 100, kMargin + 50};
  r.printSize = {900, 600};  // filtered resampling
  ASSERT_EQ(Run(r), 1);
  EXPECT_EQ(r.printerDC, nullptr);
  const std::string pdf = folder_ + "/print test.bmp.pdf";
  ASSERT_TRUE(Exists(pdf));
  const std::string info = Shell("pdfinfo '" + pdf + "'");
  EXPECT_NE(info.find("Pages:           1"), std::string::npos) << info;
  EXPECT_NE(info.find("x 841.89 pts (A4)"), std::string::npos) << info;
  EXPECT_EQ(r.clippedPos.x, kMargin + 100);
  EXPECT_EQ(r.clippedPos.y, kMargin + 50);
  RenderRegion(pdf, r.clippedPos.x, r.clippedPos.y, 900, 600, folder_ + "/page.ppm");
  WritePpm(source, folder_ + "/source.ppm");
  Shell("convert '" + folder_ + "/source.ppm' -filter Mitchell -resize '900x600!' '" + folder_ +
        "/expected.ppm'");
  EXPECT_GE(Psnr(folder_ + "/page.ppm", folder_ + "/expected.ppm"), 35.0);
}

TEST_F(PrintStage, PixelSizeKeepsThePicturesOwnPixelsAndClipsAtTheMargin) {
  Dib source(300, 200, 24);
  dibtest::PaintRamps(source);
  PrintRequest r;
  Prepare(r, source, 0);
  const int right = 4961 - kMargin;
  r.printPos = {right - 200, kMargin};  // a third past the right margin
  r.printSize = {300, 200};
  ASSERT_EQ(Run(r), 1);
  const std::string pdf = folder_ + "/print test.bmp.pdf";
  RenderRegion(pdf, right - 200, kMargin, 200, 200, folder_ + "/page.ppm");
  const std::string page = Slurp(folder_ + "/page.ppm");
  const std::string header = "P6\n200 200\n255\n";
  ASSERT_EQ(page.compare(0, header.size(), header), 0);
  ASSERT_EQ(page.size(), header.size() + 200u * 200 * 3);
  const auto* px = reinterpret_cast<const unsigned char*>(page.data() + header.size());
  int bad = 0;
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 200; ++x) {
      const uint32_t c = source.Colour(x, y);
      const unsigned char* p = px + (y * 200 + x) * 3;
      bad += p[0] != (c >> 16) || p[1] != ((c >> 8) & 255) || p[2] != (c & 255);
    }
  EXPECT_EQ(bad, 0);
}

TEST_F(PrintStage, CancelDuringTheZoomAbortsTheDocument) {
  Dib source(2000, 1500, 24);
  Paint(source);
  PrintRequest r;
  Prepare(r, source, PRINTREQ_HIGHQUALITY);
  r.printPos = {kMargin, kMargin};
  r.printSize = {4000, 3000};
  bool zooming = false;
  const int result = Run(r, [&](HWND dialog, int kind) {
    ASSERT_EQ(kind, PF_MODAL_DIALOG);
    zooming = pftest::PumpMessagesUntil([&] {
      char title[128] = "";
      GetWindowTextA(dialog, title, sizeof title);
      return strcmp(title, "ﾌﾟﾘﾝﾀｰ出力中 .  .  .") == 0;
    });
    SendMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
  });
  EXPECT_TRUE(zooming);
  EXPECT_EQ(result, 0);
  EXPECT_FALSE(Exists(folder_ + "/print test.bmp.pdf"));
  EXPECT_EQ(Shell("ls -A '" + folder_ + "' | grep -v config"), "");
}

// The print image handed back, with the printer DC, from each kind of source: a DIB, a
// zlib-packed DIB in a memory file, and a BMP file read by the worker; turned on the way.
TEST_F(PrintStage, ReturnImageFromEverySource) {
  Dib source(60, 40, 24);
  dibtest::PaintRamps(source);
  const size_t bitsSize = static_cast<size_t>(source.Stride()) * source.H();
  std::string packed(reinterpret_cast<const char*>(source.header), 40);
  packed.append(reinterpret_cast<const char*>(source.bits), bitsSize);
  BYTE* data = reinterpret_cast<BYTE*>(packed.data());
  MemFile* plain = kqAllocFileMem(MEMFILE_BUFFER, &data, static_cast<DWORD>(packed.size()));
  BYTE* zipped = nullptr;
  MemFile* stream = kqAllocFileMem(MEMFILE_GLOBAL, &zipped, 0);
  ASSERT_EQ(ZLIB_Compress(nullptr, plain, stream, 6), 1);
  kqFreeFileMem(plain);
  std::string bmp = "BM";
  const uint32_t fileSize = static_cast<uint32_t>(14 + packed.size()), offset = 54;
  bmp.append(reinterpret_cast<const char*>(&fileSize), 4).append(4, '\0');
  bmp.append(reinterpret_cast<const char*>(&offset), 4).append(packed);
  std::ofstream(folder_ + "/source.bmp", std::ios::binary) << bmp;
  const std::string bmpPath = Suite(folder_ + "/source.bmp");

  for (int kind = 0; kind < 3; ++kind) {
    SCOPED_TRACE(kind);
    PrintRequest r;
    Prepare(r, source, PRINTREQ_RETURNIMAGE);
    if (kind == 1) {
      r.sourceKind = 1;
      r.sourceHeader = stream;
      r.sourceBits = nullptr;
    } else if (kind == 2) {
      r.sourceHeader = r.sourceBits = nullptr;
      r.fileName = const_cast<LPSTR>(bmpPath.c_str());
      r.imageType = IMGTYPE_BITMAP;
    }
    r.angle = 90;
    r.printPos = {kMargin, kMargin};
    r.printSize = {40, 60};  // turned, at its own size
    ASSERT_EQ(Run(r), 1);
    ASSERT_NE(r.printHeader, nullptr);
    ASSERT_NE(r.printerDC, nullptr);
    Dib printed(1, 1, 24);
    std::swap(printed.header, r.printHeader);
    std::swap(printed.bits, r.printBits);
    DIB_Free(r.printHeader, r.printBits);
    DeleteDC(r.printerDC);
    ASSERT_EQ(printed.W(), 40);
    ASSERT_EQ(printed.H(), 60);
    // A quarter turn: every column of the source is a row of the print, in one direction
    // or the other.
    const bool anticlockwise = printed.Colour(0, 0) == source.Colour(59, 0);
    int bad = 0;
    for (int y = 0; y < 60; ++y)
      for (int x = 0; x < 40; ++x)
        bad += printed.Colour(x, y) !=
               (anticlockwise ? source.Colour(59 - y, x) : source.Colour(y, 39 - x));
    EXPECT_EQ(bad, 0);
  }
  kqFreeFileMem(stream);
  kqFree(zipped);
  EXPECT_FALSE(Exists(folder_ + "/print test.bmp.pdf"));
}

// Answers the save dialog with `name` and the type entry whose text holds "PNG", the
// overwrite question with Yes and the write error with Cancel.
struct SaveAnswer {
  std::string name;
  std::string offered;  // the type entry selected when the dialog opened
  int errors = 0;
  void operator()(HWND window, int kind) {
    if (GetDlgItem(window, IDRETRY)) {  // the write error (a dialog of kqErrorMessageBox)
      ++errors;
      SendDlgItemMessageA(window, IDCANCEL, BM_CLICK, 0, 0);
      return;
    }
    if (kind == PF_MODAL_MESSAGEBOX) {  // replace the file?
      SendDlgItemMessageA(window, IDYES, BM_CLICK, 0, 0);
      return;
    }
    if (kind != PF_MODAL_COMMONDIALOG) return;
    HWND combo = GetDlgItem(window, cmb1);
    char text[256] = "";
    SendMessageA(combo, CB_GETLBTEXT, SendMessageA(combo, CB_GETCURSEL, 0, 0),
                 reinterpret_cast<LPARAM>(text));
    offered = text;
    const int count = static_cast<int>(SendMessageA(combo, CB_GETCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
      SendMessageA(combo, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(text));
      if (strstr(text, "PNG")) {
        SendMessageA(combo, CB_SETCURSEL, i, 0);
        SendMessageA(window, WM_COMMAND, MAKEWPARAM(cmb1, CBN_SELCHANGE),
                     reinterpret_cast<LPARAM>(combo));
      }
    }
    SetDlgItemTextA(window, edt1, name.c_str());
    SendDlgItemMessageA(window, IDOK, BM_CLICK, 0, 0);
  }
};

TEST_F(PrintStage, PrintToFileWritesTheFilteredPrintImageAsPng) {
  Dib source(400, 300, 24);
  dibtest::PaintRamps(source);
  PrintRequest r;
  Prepare(r, source, PRINTREQ_TOFILE | PRINTREQ_HIGHQUALITY);
  r.filter = EFFECT_GRAY;
  r.printPos = {4961 - kMargin - 250, kMargin};  // clipped to 250 x 150
  r.printSize = {500, 150};
  snprintf(r.fileFolder, sizeof r.fileFolder, "%s", Suite(folder_).c_str());
  SaveAnswer save{Suite(folder_ + "/out.png")};
  ASSERT_EQ(Run(r, std::ref(save)), 1);
  EXPECT_EQ(save.errors, 0);
  EXPECT_EQ(r.printHeader, nullptr);  // freed after writing
  EXPECT_EQ(r.printerDC, nullptr);
  EXPECT_STREQ(r.fileFolder, Suite(folder_).c_str());
  const std::string png = folder_ + "/out.png";
  int status = -1;
  Shell("pngcheck -q '" + png + "'", &status);
  EXPECT_EQ(status, 0);
  const std::string pillow = Shell(
      "/usr/bin/python3 -c \"import sys; from PIL import Image; im = "
      "Image.open(sys.argv[1]).convert("
      "'RGB'); print(im.size[0], im.size[1], sum(1 for r, g, b in im.getdata() if not r == g == "
      "b))\" '" +
      png + "'");
  EXPECT_EQ(pillow, "250 150 0\n");
  EXPECT_FALSE(Exists(folder_ + "/print test.bmp.pdf"));  // nothing printed

  // The next print to file offers PNG first.
  Prepare(r, source, PRINTREQ_TOFILE);
  r.printPos = {kMargin, kMargin};
  r.printSize = {40, 30};
  SaveAnswer again{Suite(folder_ + "/again.png")};
  ASSERT_EQ(Run(r, std::ref(again)), 1);
  EXPECT_NE(again.offered.find("PNG"), std::string::npos) << again.offered;
}

TEST_F(PrintStage, AFailedWriteKeepsTheOldFile) {
  const std::string png = folder_ + "/kept.png";
  const std::string old(5000, 'x');
  std::ofstream(png, std::ios::binary) << old;
  Dib source(600, 400, 24);
  dibtest::PaintRamps(source);
  PrintRequest r;
  Prepare(r, source, PRINTREQ_TOFILE);
  r.printPos = {kMargin, kMargin};
  r.printSize = {600, 400};
  SaveAnswer save{Suite(png)};
  // Writes beyond 4 KiB fail (EFBIG) while the stage runs.
  struct rlimit was;
  getrlimit(RLIMIT_FSIZE, &was);
  signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = was;
  small.rlim_cur = 4096;
  setrlimit(RLIMIT_FSIZE, &small);
  const int result = Run(r, std::ref(save));
  setrlimit(RLIMIT_FSIZE, &was);
  signal(SIGXFSZ, SIG_DFL);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(save.errors, 1);
  EXPECT_EQ(Slurp(png), old);
  EXPECT_EQ(Shell("ls -A '" + folder_ + "' | grep -v config"), "kept.png\n");
}

}  // namespace

}  // namespace printimage_test
