// A print job from the print dialog to a CUPS queue: the dialog, driven through the modal hook
// (最大ｻｲｽﾞ, 印刷), prints on the default printer of a private cupsd, and the queue's file is one
// A4 page showing the picture at its place (poppler against ImageMagick's Mitchell resize).
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <string>

#include "child_process.h"
#include "dib_images.h"
#include "message_pump.h"
#include "modal_support.h"
#include "print_internal.h"
#include "private_cups.h"
#include "wait_until.h"

namespace printdlg_cups_test {  // one unity batch may hold several test files

namespace {

using pftest::DlgItemText;

void WritePpm(const dibtest::Dib& d, const std::string& path) {
  std::ofstream out(path, std::ios::binary);
  out << "P6\n" << d.W() << " " << d.H() << "\n255\n";
  for (int y = 0; y < d.H(); ++y)
    for (int x = 0; x < d.W(); ++x) {
      const uint32_t c = d.Colour(x, y);
      out.put(static_cast<char>(c >> 16)).put(static_cast<char>(c >> 8)).put(static_cast<char>(c));
    }
}

// The CUPS server named for the test, and the one before it again afterwards.
class ServerFor {
 public:
  explicit ServerFor(const std::string& socket) {
    const char* old = getenv("CUPS_SERVER");
    had_ = old != nullptr;
    if (old) old_ = old;
    setenv("CUPS_SERVER", socket.c_str(), 1);
  }
  ~ServerFor() {
    if (had_)
      setenv("CUPS_SERVER", old_.c_str(), 1);
    else
      unsetenv("CUPS_SERVER");
  }

 private:
  bool had_ = false;
  std::string old_;
};

TEST(PrintDialogCups, LargestSizeArrivesInTheQueueAsOneA4Page) {
  pftest::PrivateCups cups;
  ASSERT_EQ(cups.Start(), "");
  ServerFor server(cups.socket);

  // Where the queue's printer pixels start on the paper.
  HDC probe = CreateDCA("WINSPOOL", "testq", nullptr, nullptr);
  ASSERT_NE(probe, nullptr);
  const int offsetX = GetDeviceCaps(probe, PHYSICALOFFSETX);
  const int offsetY = GetDeviceCaps(probe, PHYSICALOFFSETY);
  const int dpi = GetDeviceCaps(probe, LOGPIXELSX);
  DeleteDC(probe);
  ASSERT_EQ(dpi, 300);

  // Larger than the page's printable width at 300 dpi: the print is a filtered reduction.
  dibtest::Dib source(2400, 1600, 24);
  for (int y = 0; y < source.H(); ++y)
    for (int x = 0; x < source.W(); ++x)
      source.SetRGB(x, y, x * 255 / (source.W() - 1), y * 255 / (source.H() - 1),
                    static_cast<int>(128 + 100 * std::sin(x / 41.0) * std::cos(y / 53.0)));
  PrintRequest r{};
  r.size = PRINTREQUEST_SIZE;
  r.flags = PRINTREQ_KEEPASPECT | PRINTREQ_HIGHQUALITY;
  r.margins = {1000, 1000, 1000, 1000};
  r.copies = 1;
  r.fileName = const_cast<LPSTR>("C:\\pictures\\queued picture.bmp");
  r.sourceHeader = source.header;
  r.sourceBits = source.bits;
  r.sourceBitCount = 24;
  struct Run {
    bool ready = false;
    std::string printer, before, after;
  } run;
  PfSetModalHook(
      [](HWND dialog, int kind, void* user) {
        if (kind != PF_MODAL_COMMONDIALOG) return;  // the progress dialog runs by itself
        auto* run = static_cast<Run*>(user);
        run->ready = pftest::PumpMessagesUntil(
            [&] {
              const std::string w = DlgItemText(dialog, IDC_PRINT_WIDTH);
              return IsWindowEnabled(GetDlgItem(dialog, IDOK)) && w != "" && w != "0";
            },
            30000);
        run->printer = DlgItemText(dialog, IDC_PRINT_PRINTERNAME);
        run->before = DlgItemText(dialog, IDC_PRINT_WIDTH);
        SendDlgItemMessageA(dialog, IDC_PRINT_LARGEST, BM_CLICK, 0, 0);
        pftest::PumpMessagesUntil([] { return false; }, 200);
        run->after = DlgItemText(dialog, IDC_PRINT_WIDTH);
        SendDlgItemMessageA(dialog, IDOK, BM_CLICK, 0, 0);
      },
      &run);
  const int result = kqImage_PrintDlg(&r);
  PfSetModalHook(nullptr, nullptr);
  ASSERT_TRUE(r.devMode);
  auto* mode = static_cast<DEVMODEA*>(GlobalLock(r.devMode));
  const std::string device = reinterpret_cast<const char*>(mode->dmDeviceName);
  GlobalUnlock(r.devMode);
  GlobalFree(r.devMode);
  GlobalFree(r.devNames);
  EXPECT_TRUE(run.ready);
  EXPECT_NE(run.printer.find("testq"), std::string::npos) << run.printer;
  EXPECT_EQ(device, "testq");
  EXPECT_NE(run.before, run.after);
  ASSERT_EQ(result, 1);

  // The largest size fills the sample page's margin box; the part inside the print area is
  // printed (clipped at the area's edge at the same scale).
  const int W = r.printSize.cx, H = r.printSize.cy;
  EXPECT_GT(W, 2000);
  EXPECT_NEAR(W * 2.0 / 3.0, H, W / 100.0);
  const int w = static_cast<int>(std::min<long>(r.printPos.x + W, r.printArea.right) -
                                 r.clippedPos.x);
  const int h = static_cast<int>(std::min<long>(r.printPos.y + H, r.printArea.bottom) -
                                 r.clippedPos.y);
  const int cropX = r.clippedPos.x - r.printPos.x, cropY = r.clippedPos.y - r.printPos.y;
  ASSERT_GT(w, W / 2);
  ASSERT_GT(h, H / 2);

  std::string info;
  ASSERT_TRUE(pftest::WaitUntil(
      [&] {
        info = pftest::CupsShell("pdfinfo '" + cups.Job() + "' 2>/dev/null");
        return info.find("Pages:") != std::string::npos;
      },
      "the queue's whole job", 60000));
  EXPECT_NE(info.find("Pages:           1\n"), std::string::npos) << info;
  EXPECT_NE(info.find("(A4)"), std::string::npos) << info;
  EXPECT_NE(info.find("Title:           C:\\pictures\\queued picture.bmp"), std::string::npos)
      << info;

  // The page at 300 dpi, cut at the picture's place on the paper, against ImageMagick (through
  // an uncompressed TIFF: pdftocairo's PNG writer takes many times longer to compress the page
  // than to render it).
  const std::string folder = pftest::TestDataFolder();
  int status = -1;
  pftest::CupsShell(
      "pdftocairo -tiff -singlefile -r 300 -x " + std::to_string(r.clippedPos.x + offsetX) +
          " -y " + std::to_string(r.clippedPos.y + offsetY) + " -W " + std::to_string(w) + " -H " +
          std::to_string(h) + " '" + cups.Job() + "' '" + folder + "/page' && tifftopnm '" +
          folder + "/page.tif' > '" + folder + "/page.ppm' 2>/dev/null",
      &status);
  ASSERT_EQ(status, 0);
  WritePpm(source, folder + "/source.ppm");
  // The picture's part that lies inside the area, resized to the visible size.
  const double sx = static_cast<double>(source.W()) / W, sy = static_cast<double>(source.H()) / H;
  const int pw = static_cast<int>(w * sx), ph = static_cast<int>(h * sy);
  const int ox = static_cast<int>(cropX * sx), oy = static_cast<int>(cropY * sy);
  pftest::CupsShell("convert '" + folder + "/source.ppm' -crop " + std::to_string(pw) + "x" +
                    std::to_string(ph) + "+" + std::to_string(ox) + "+" + std::to_string(oy) +
                    " +repage -filter Mitchell -resize '" + std::to_string(w) + "x" +
                    std::to_string(h) + "!' '" + folder + "/expected.ppm'");
  const std::string psnr = pftest::CupsShell("compare -metric PSNR '" + folder + "/page.ppm' '" +
                                             folder + "/expected.ppm' null: 2>&1");
  // (The picture is clipped at the area's right edge here, where the filtered part and
  // ImageMagick's differ most: a little below the 35 dB of an unclipped print.)
  EXPECT_GE(atof(psnr.c_str()), 33.0) << psnr;
}

}  // namespace

}  // namespace printdlg_cups_test
