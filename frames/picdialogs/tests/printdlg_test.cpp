// The print dialog: its measures between the sample page, millimetres and printer pixels,
// and the dialog driven through the modal hook up to a printed page.
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <fstream>
#include <string>

#include "child_process.h"
#include "dib_images.h"
#include "formatrouter.h"
#include "message_pump.h"
#include "modal_support.h"
#include "picwindow.h"
#include "print_internal.h"
#include "printdlg_internal.h"

namespace printdlg_test {  // one unity batch may hold several test files

namespace {

// The paper size is in inches: hundredths of a millimetre divided by 2540, so A4 is about 8.268 x
// 11.693 inches.
constexpr double kA4W = 21000 / 2540.0, kA4H = 29700 / 2540.0;

// A 600 x 400 picture on an A4 sample page of `sample` pixels' width at `dpi`.
PrintGeometry A4(int sample, int dpi) {
  // The integer divisions cut the margin box down to whole sample pixels. For a 300 pixel sample
  // the height is 424, and the box is 271 x 395 where 190 mm would really be 271.4 pixels. The
  // printable millimetres are therefore given separately and not derived from the box. The shown
  // size and the place are left for each test to set.
  PrintGeometry g;
  g.paperW = kA4W;
  g.paperH = kA4H;
  g.sampleW = sample;
  g.sampleH = static_cast<int>(sample * kA4H / kA4W + 0.5);
  g.dpiX = g.dpiY = dpi;
  g.imageW = 600;
  g.imageH = 400;
  g.marginW = g.sampleW * 190 / 210;
  g.marginH = g.sampleH * 277 / 297;
  g.printableMmW = 190;
  g.printableMmH = 277;
  return g;
}

TEST(PrintMeasures, PixelSizeIsOneInchAtSixHundredDpi) {
  // At 2100 pixels for 210 mm a sample pixel is exactly 0.1 mm, so one inch is 254 of them. At 300
  // pixels an inch is about 36.3, and a plain conversion back from 36 would give about 595 printer
  // pixels instead of 600.
  for (const int sample : {2100, 300}) {
    SCOPED_TRACE(sample);
    PrintGeometry g = A4(sample, 600);
    SIZE shown;
    ASSERT_TRUE(PixelSizePreview(g, &shown));
    // The preview's size is fed back as the shown size, so both measurements below start from a
    // value that is already rounded to sample pixels.
    g.shownW = shown.cx;
    g.shownH = shown.cy;
    PrintPixels px;
    PrintMeasure mm;
    ASSERT_TRUE(MeasurePixels(g, &px));
    ASSERT_TRUE(MeasureMillimetres(g, &mm));
    EXPECT_EQ(px.width, 600);  // the picture's own size whatever the sample's rounding
    EXPECT_EQ(px.height, 400);
    if (sample == 2100) {
      EXPECT_EQ(shown.cx, 254);  // 254 sample pixels to the inch
    }
    EXPECT_DOUBLE_EQ(mm.width, 25.4);
  }
}

// A preview that keeps the ratio shows the pixel-size box's sides rounded apart, fitted to the
// picture: that shown size still measures as the picture's own pixels.
TEST(PrintMeasures, KeptRatioAtPixelSizeMeasuresThePicturesPixels) {
  const struct {
    // Small samples and odd ratios make the rounding coarse. In the first case 400 x 300 at 600
    // dpi is about 13.95 x 10.48 sample pixels.
    int sample, dpi, w, h;
  } cases[] = {{173, 600, 400, 300},
               {173, 600, 300, 400},
               {173, 300, 640, 480},
               {120, 600, 1000, 90},
               {300, 360, 333, 250}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.w << " x " << c.h << " at " << c.dpi << " dpi on " << c.sample);
    PrintGeometry g = A4(c.sample, c.dpi);
    g.imageW = c.w;
    g.imageH = c.h;
    g.keepAspect = true;
    SIZE box;
    ASSERT_TRUE(PixelSizePreview(g, &box));
    // The shown size can differ from the box: a 14 x 10 box holds a 4:3 picture only as 13 x 10.
    // The measurement has to recognise this fitted size as well as the box itself.
    const SIZE shown = FitPicture(box, c.w, c.h);
    g.shownW = shown.cx;
    g.shownH = shown.cy;
    PrintPixels px;
    PrintMeasure mm;
    ASSERT_TRUE(MeasurePixels(g, &px));
    ASSERT_TRUE(MeasureMillimetres(g, &mm));
    EXPECT_EQ(px.width, c.w);
    EXPECT_EQ(px.height, c.h);
    // The millimetres must follow from the picture's pixels and not from the rounded sample: 400
    // pixels at 600 dpi are 16.933 mm.
    EXPECT_DOUBLE_EQ(mm.width, 25.4 * c.w / c.dpi);
    EXPECT_DOUBLE_EQ(mm.height, 25.4 * c.h / c.dpi);
  }
  // The fit keeps the box's limiting side and the picture's ratio on the other.
  EXPECT_EQ(FitPicture({14, 10}, 400, 300).cx, 13);
  // The free side is rounded to nearest: 10 * 400 / 300 = 13.33 becomes 13, and 14 * 300 / 400 =
  // 10.5 becomes 11 in the next box. An empty box side gives an empty picture.
  EXPECT_EQ(FitPicture({14, 10}, 400, 300).cy, 10);
  EXPECT_EQ(FitPicture({14, 12}, 400, 300).cx, 14);
  EXPECT_EQ(FitPicture({14, 12}, 400, 300).cy, 11);
  EXPECT_EQ(FitPicture({0, 12}, 400, 300).cx, 0);
}

TEST(PrintMeasures, FillingTheMarginsGivesThePrintableWidth) {
  PrintGeometry g = A4(300, 600);
  // The margin box is 271 sample pixels wide, which converts to only 189.7 mm by the paper's
  // scale. A picture that fills the box must still report the full 190 mm, so the exact equality
  // below fails if the printable width is ignored.
  g.shownW = g.marginW;
  g.shownH = g.marginW * 2 / 3;
  PrintMeasure mm;
  ASSERT_TRUE(MeasureMillimetres(g, &mm));
  EXPECT_DOUBLE_EQ(mm.width, 190.0);
  EXPECT_LT(mm.height, 277.0);
}

TEST(PrintMeasures, AnotherPrinterKeepsThePrinterPixels) {
  PrintGeometry g = A4(2100, 600);
  g.shownW = 400;
  g.shownH = 300;
  // With 254 sample pixels to the inch, 127 is half an inch and 254 a whole one, which gives 300
  // and 600 printer pixels at 600 dpi.
  g.x = 127;
  g.y = 254;
  PrintPixels before;
  ASSERT_TRUE(MeasurePixels(g, &before));
  EXPECT_EQ(before.x, 300);
  EXPECT_EQ(before.y, 600);
  for (const int dpi : {300, 360, 1200}) {
    SCOPED_TRACE(dpi);
    // Only the resolution differs from the first geometry. The pixel counts are what is kept, so
    // the size on paper changes: 600 pixels are one inch at 600 dpi but two at 300.
    PrintGeometry other = A4(2100, dpi);
    POINT place;
    SIZE shown;
    ASSERT_TRUE(PlaceFromPixels(other, before, &place, &shown));
    other.x = place.x;
    other.y = place.y;
    other.shownW = shown.cx;
    other.shownH = shown.cy;
    PrintPixels after;
    ASSERT_TRUE(MeasurePixels(other, &after));
    // Within what one sample pixel is worth in printer pixels.
    const int slack = dpi / 254 + 1;
    EXPECT_NEAR(after.width, before.width, slack);
    EXPECT_NEAR(after.height, before.height, slack);
    EXPECT_NEAR(after.x, before.x, slack);
    EXPECT_NEAR(after.y, before.y, slack);
  }
}

TEST(PrintMeasures, ZeroSizesFailTheMeasurement) {
  const struct {
    const char* name;
    // Each function takes one field of an otherwise valid geometry to zero, so a failure names the
    // single divisor or size that was not checked.
    void (*spoil)(PrintGeometry&);
  } cases[] = {
      {"paper width", [](PrintGeometry& g) { g.paperW = 0; }},
      {"paper height", [](PrintGeometry& g) { g.paperH = 0; }},
      {"sample width", [](PrintGeometry& g) { g.sampleW = 0; }},
      {"sample height", [](PrintGeometry& g) { g.sampleH = 0; }},
      {"resolution x", [](PrintGeometry& g) { g.dpiX = 0; }},
      {"resolution y", [](PrintGeometry& g) { g.dpiY = 0; }},
      {"picture", [](PrintGeometry& g) { g.imageW = 0; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PrintGeometry g = A4(300, 600);
    // A shown size above zero keeps the spoiled field the only reason for the measurements to
    // fail.
    g.shownW = 40;
    g.shownH = 30;
    c.spoil(g);
    SIZE shown;
    PrintPixels px;
    PrintMeasure mm;
    POINT place;
    EXPECT_FALSE(PixelSizePreview(g, &shown));
    EXPECT_FALSE(MeasurePixels(g, &px));
    EXPECT_FALSE(MeasureMillimetres(g, &mm));
    EXPECT_FALSE(PlaceFromPixels(g, px, &place, &shown));
  }
}

TEST(PrintMeasures, PrintAreaOfTenMillimetreMarginsOnA4) {
  // Margins and paper are in hundredths of a millimetre and the results are cut, not rounded: the
  // bottom edge is (29700 - 1000) * 600 / 2540 = 6779.5, giving 6779.
  const RECT a = PrintAreaOf(600, 600, {21000, 29700}, {1000, 1000, 1000, 1000}, 0, 0);
  EXPECT_EQ(a.left, 236);
  EXPECT_EQ(a.top, 236);
  EXPECT_EQ(a.right, 4724);
  EXPECT_EQ(a.bottom, 6779);
  // The last two arguments are subtracted, moving the origin from the paper's corner: 1000 * 300 /
  // 2540 = 118 less 10 is 108, and 236 less 20 is 216.
  const RECT b = PrintAreaOf(300, 300, {21000, 29700}, {1000, 2000, 1000, 1000}, 10, 20);
  EXPECT_EQ(b.left, 108);
  EXPECT_EQ(b.top, 216);
}

using pftest::DlgItemText;

// Collects what the command writes to its standard output. Bytes are appended by count, so binary
// output with zero bytes, such as the rendered page further down, comes through whole. The exit
// status is dropped: callers judge the text, and a pipe that cannot be opened gives an empty
// string.
std::string Shell(const std::string& command) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (!p) return out;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
  pclose(p);
  return out;
}

// What the modal hook reads from the dialog while it is open. The hook is a lambda without
// captures, so it reaches this only through its user pointer, and the checks run after the dialog
// has closed.
struct DialogRun {
  std::string pixelWidth, millimetres, afterTurn;
  int angle = -1;
  bool ready = false;
};

TEST(PrintDialog, LargestSizeOnA4PrintsOnePage) {
  static int n = 0;
  const std::string folder = pftest::TestDataFolder() + "/printdlg" + std::to_string(++n);
  ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
  ASSERT_EQ(mkdir((folder + "/config").c_str(), 0700), 0);
  // The documents folder is redirected through a private configuration folder, so the PDF lands
  // where the test looks for it. The folder must exist before the dialog runs.
  std::ofstream(folder + "/config/user-dirs.dirs") << "XDG_DOCUMENTS_DIR=\"" << folder << "\"\n";
  const char* old = getenv("XDG_CONFIG_HOME");
  // The old value is copied because the setenv below may invalidate the pointer from getenv.
  // Afterwards that pointer serves only to tell whether the variable was set.
  const std::string oldConfig = old ? old : "";
  setenv("XDG_CONFIG_HOME", (folder + "/config").c_str(), 1);

  dibtest::Dib source(600, 400, 24);
  dibtest::PaintRamps(source);
  PrintRequest r{};
  r.size = PRINTREQUEST_SIZE;
  r.flags = PRINTREQ_KEEPASPECT | PRINTREQ_HIGHQUALITY;
  r.margins = {1000, 1000, 1000, 1000};
  r.copies = 1;
  r.fileName = const_cast<LPSTR>("dialog.bmp");
  r.sourceHeader = source.header;
  r.sourceBits = source.bits;
  r.sourceBitCount = 24;
  DialogRun run;
  PfSetModalHook(
      [](HWND dialog, int kind, void* user) {
        if (kind != PF_MODAL_COMMONDIALOG) return;  // the progress dialog runs by itself
        auto* run = static_cast<DialogRun*>(user);
        // The picture's size appears some time after the dialog opens, so messages are pumped
        // until OK is enabled and the width field holds the picture's own 600 pixels.
        run->ready = pftest::PumpMessagesUntil(
            [&] {
              return IsWindowEnabled(GetDlgItem(dialog, IDOK)) &&
                     DlgItemText(dialog, IDC_PRINT_WIDTH) == "600";
            });
        run->pixelWidth = DlgItemText(dialog, IDC_PRINT_WIDTH);
        SendDlgItemMessageA(dialog, IDC_PRINT_WIDTHUNIT, CB_SETCURSEL, 1, 0);
        // CB_SETCURSEL sends no CBN_SELCHANGE to the parent, so the notification is sent by hand
        // to make the dialog convert its field to millimetres.
        SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDC_PRINT_WIDTHUNIT, CBN_SELCHANGE), 0);
        run->millimetres = DlgItemText(dialog, IDC_PRINT_WIDTH);
        SendDlgItemMessageA(dialog, IDC_PRINT_WIDTHUNIT, CB_SETCURSEL, 0, 0);
        SendDlgItemMessageA(dialog, IDC_PRINT_TURNRIGHT, BM_CLICK, 0, 0);
        SendDlgItemMessageA(dialog, IDC_PRINT_LARGEST, BM_CLICK, 0, 0);
        // The condition is never true, so this simply handles messages for 200 ms and lets the
        // turn and the new size take effect before the field is read.
        pftest::PumpMessagesUntil([] { return false; }, 200);
        run->afterTurn = DlgItemText(dialog, IDC_PRINT_WIDTH);
        SendDlgItemMessageA(dialog, IDOK, BM_CLICK, 0, 0);
      },
      &run);
  const int result = kqImage_PrintDlg(&r);
  // The hook is removed before any check, as its user pointer refers to a local of this test.
  PfSetModalHook(nullptr, nullptr);
  if (old)
    setenv("XDG_CONFIG_HOME", oldConfig.c_str(), 1);
  else
    unsetenv("XDG_CONFIG_HOME");
  GlobalFree(r.devMode);
  GlobalFree(r.devNames);
  EXPECT_TRUE(run.ready);
  EXPECT_EQ(run.pixelWidth, "600");
  // 600 pixels at 600 dpi are one inch. atof reads the leading number and ignores the unit behind
  // it.
  EXPECT_NEAR(atof(run.millimetres.c_str()), 25.4, 0.5) << run.millimetres;
  EXPECT_EQ(result, 1);
  EXPECT_TRUE(r.angle == 90 || r.angle == 270) << r.angle;  // one turn
  const std::string info = Shell("pdfinfo '" + folder + "/dialog.bmp.pdf' 2>&1");
  EXPECT_NE(info.find("Pages:           1"), std::string::npos) << info;
  EXPECT_NE(info.find("(A4)"), std::string::npos) << info;
}

// With the selection ticked only the selected part is printed: the left, red half of a
// red and blue picture, handed back as the print image.
TEST(PrintDialog, SelectionPrintsOnlyThatPart) {
  dibtest::Dib source(600, 400, 24);
  for (int y = 0; y < 400; ++y)
    for (int x = 0; x < 600; ++x) source.SetRGB(x, y, x < 300 ? 255 : 0, 0, x < 300 ? 0 : 255);
  // The left half is 300 x 400 and so upright, while the whole picture is wider than high. Shape
  // and colour can therefore both show whether the selection was used.
  RECT selection{0, 0, 300, 400};
  PrintRequest r{};
  r.size = PRINTREQUEST_SIZE;
  r.flags = PRINTREQ_KEEPASPECT | PRINTREQ_SELECTION | PRINTREQ_RETURNIMAGE;
  r.margins = {1000, 1000, 1000, 1000};
  r.copies = 1;
  r.fileName = const_cast<LPSTR>("selection.bmp");
  r.sourceHeader = source.header;
  r.sourceBits = source.bits;
  r.sourceBitCount = 24;
  r.selection = &selection;
  bool ready = false;
  PfSetModalHook(
      [](HWND dialog, int kind, void* user) {
        if (kind != PF_MODAL_COMMONDIALOG) return;
        *static_cast<bool*>(user) = pftest::PumpMessagesUntil(
            [&] {
              // The first width depends on the selection and the printer, so any number other than
              // zero counts as ready here.
              const std::string w = DlgItemText(dialog, IDC_PRINT_WIDTH);
              return IsWindowEnabled(GetDlgItem(dialog, IDOK)) && w != "" && w != "0";
            });
        EXPECT_EQ(IsDlgButtonChecked(dialog, IDC_PRINT_SELECTION), BST_CHECKED);
        SendDlgItemMessageA(dialog, IDC_PRINT_LARGEST, BM_CLICK, 0, 0);
        SendDlgItemMessageA(dialog, IDOK, BM_CLICK, 0, 0);
      },
      &ready);
  const int result = kqImage_PrintDlg(&r);
  PfSetModalHook(nullptr, nullptr);
  GlobalFree(r.devMode);
  GlobalFree(r.devNames);
  EXPECT_TRUE(ready);
  ASSERT_EQ(result, 1);
  ASSERT_NE(r.printHeader, nullptr);
  EXPECT_EQ(r.sourceHeader, source.header);  // the caller's source fields restored
  dibtest::Dib printed(1, 1, 24);
  // The swap hands the returned image to the local picture, and leaves that one's 1 x 1
  // placeholder in the request, where DIB_Free releases it. Freeing the request's pointers without
  // the swap would destroy the image before it is examined.
  std::swap(printed.header, r.printHeader);
  std::swap(printed.bits, r.printBits);
  DIB_Free(r.printHeader, r.printBits);
  DeleteDC(r.printerDC);
  EXPECT_LT(printed.W(), printed.H());  // 300 x 400, upright
  int blue = 0;
  for (int y = 0; y < printed.H(); y += 3)
    for (int x = 0; x < printed.W(); x += 3) blue += (printed.Colour(x, y) & 0xFF) > 64;
  EXPECT_EQ(blue, 0);
}

}  // namespace

// A 400 x 300 picture read from its file is printed by default at its own size: the dialog
// shows 400 x 300 pixels at the margins' corner, the preview a 4:3 mark, and the PDF printer's
// page holds a 400 x 300 image in a 4:3 place at that corner.
TEST(PrintDialog, PictureFromAFileKeepsItsPixelSize) {
  static int n = 0;
  const std::string folder = pftest::TestDataFolder() + "/printfile" + std::to_string(++n);
  ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
  ASSERT_EQ(mkdir((folder + "/config").c_str(), 0700), 0);
  std::ofstream(folder + "/config/user-dirs.dirs") << "XDG_DOCUMENTS_DIR=\"" << folder << "\"\n";
  const char* old = getenv("XDG_CONFIG_HOME");
  const std::string oldConfig = old ? old : "";
  setenv("XDG_CONFIG_HOME", (folder + "/config").c_str(), 1);

  const struct {
    const char* name;
    int type;
    // The options end up directly before the quoted file name. "PNG24:" joins with it into one
    // shell word that forces the format, while the JPEG options end in a space and leave the
    // format to the extension. The densities differ, even between the axes, because none of them
    // may change the printed size.
    const char* options;
  } cases[] = {
      {"plain.png", IMGTYPE_PNG, "-type truecolor PNG24:"},
      {"dpi72.png", IMGTYPE_PNG, "-units PixelsPerInch -density 72 -type truecolor PNG24:"},
      {"dpi96.jpg", IMGTYPE_JPEG, "-units PixelsPerInch -density 96 -type truecolor "},
      {"dpi300x150.jpg", IMGTYPE_JPEG, "-units PixelsPerInch -density 300x150 "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = folder + "/" + c.name;
    ASSERT_EQ(
        system(("convert -size 400x300 xc:'#3CA064' " + std::string(c.options) + "'" + file + "'")
                   .c_str()),
        0);
    char suitePath[MAX_PATH];
    ASSERT_TRUE(PfFromLinuxPath(file.c_str(), suitePath, sizeof suitePath));
    // No source header or bits are set, so the picture has to come from the named file with the
    // given type.
    PrintRequest r{};
    r.size = PRINTREQUEST_SIZE;
    r.flags = PRINTREQ_KEEPASPECT | PRINTREQ_HIGHQUALITY;
    r.margins = {1000, 1000, 1000, 1000};
    r.copies = 1;
    r.fileName = suitePath;
    r.imageType = c.type;
    struct Seen {
      bool ready = false;
      std::string width, height, again, millimetres, left, top;
      RECT preview{};
    } seen;
    PfSetModalHook(
        [](HWND dialog, int kind, void* user) {
          if (kind != PF_MODAL_COMMONDIALOG) return;
          auto* seen = static_cast<Seen*>(user);
          seen->ready = pftest::PumpMessagesUntil(
              [&] {
                const std::string w = DlgItemText(dialog, IDC_PRINT_WIDTH);
                return IsWindowEnabled(GetDlgItem(dialog, IDOK)) && w != "" && w != "0";
              });
          seen->width = DlgItemText(dialog, IDC_PRINT_WIDTH);
          seen->height = DlgItemText(dialog, IDC_PRINT_HEIGHT);
          seen->left = DlgItemText(dialog, IDC_PRINT_LEFT);
          seen->top = DlgItemText(dialog, IDC_PRINT_TOP);
          // The picture's mark lies two levels below the sample page, and both levels carry the
          // same control ID. If one is missing the rectangle stays empty and the area check after
          // the dialog fails.
          HWND preview = GetDlgItem(GetDlgItem(GetDlgItem(dialog, rct1), IDC_PRINT_PREVIEW),
                                    IDC_PRINT_PREVIEW);
          if (preview) GetClientRect(preview, &seen->preview);
          // ﾋﾟｸｾﾙ等倍 lays the same preview out again: nothing moves or grows.
          SendDlgItemMessageA(dialog, IDC_PRINT_PIXELSIZE, BM_CLICK, 0, 0);
          seen->again =
              DlgItemText(dialog, IDC_PRINT_WIDTH) + " x " + DlgItemText(dialog, IDC_PRINT_HEIGHT);
          // Width and height have separate unit boxes, so both must be switched for the pair to
          // read in millimetres.
          for (const int unit : {IDC_PRINT_WIDTHUNIT, IDC_PRINT_HEIGHTUNIT}) {
            SendDlgItemMessageA(dialog, unit, CB_SETCURSEL, 1, 0);
            SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(unit, CBN_SELCHANGE), 0);
          }
          seen->millimetres =
              DlgItemText(dialog, IDC_PRINT_WIDTH) + " x " + DlgItemText(dialog, IDC_PRINT_HEIGHT);
          SendDlgItemMessageA(dialog, IDOK, BM_CLICK, 0, 0);
        },
        &seen);
    const int result = kqImage_PrintDlg(&r);
    PfSetModalHook(nullptr, nullptr);
    GlobalFree(r.devMode);
    GlobalFree(r.devNames);
    EXPECT_TRUE(seen.ready);
    EXPECT_EQ(seen.width, "400");
    EXPECT_EQ(seen.height, "300");
    // The first layout puts the picture into the margins' top-left corner.
    EXPECT_EQ(seen.left, "0.000mm");
    EXPECT_EQ(seen.top, "0.000mm");
    EXPECT_EQ(seen.again, "400 x 300");
    EXPECT_EQ(seen.millimetres, "16.933 x 12.700");  // 400 x 300 at 600 dpi
    // The picture shows in the preview's client area as a small 4:3 mark.
    const long pw = seen.preview.right, ph = seen.preview.bottom;
    EXPECT_GE(pw * ph, 20) << pw << " x " << ph;
    // The mark is only a few pixels wide, so whole pixels distort its ratio: 13 x 10 gives 1.30.
    // The lower bound of 1 avoids a division by zero, since the failed area check above does not
    // stop the test.
    EXPECT_NEAR(static_cast<double>(pw) / std::max(1L, ph), 4.0 / 3, 0.15) << pw << " x " << ph;
    ASSERT_EQ(result, 1);
    const std::string pdf = file + ".pdf";
    // The page's one image holds the picture's own 400 x 300 pixels.
    const std::string images = Shell("pdfimages -list '" + pdf + "' 2>&1");
    // The list starts with heading lines, so the first row is found by its page number in a four
    // character column. The newline in the match does no harm, as %d skips white space.
    const size_t row = images.find("\n   1 ");
    ASSERT_NE(row, std::string::npos) << images;
    int page = 0, num = 0, width = 0, height = 0;
    char type[16] = "";
    ASSERT_EQ(sscanf(images.c_str() + row, "%d %d %15s %d %d", &page, &num, type, &width, &height),
              5)
        << images;
    EXPECT_EQ(width, 400) << images;
    EXPECT_EQ(height, 300) << images;
    // Images are numbered from 0, so a row with page 1 and number 1 would be a second image.
    EXPECT_EQ(images.find("\n   1     1 "), std::string::npos) << images;  // one image only
    // Its place on the page, rendered at 150 dpi: 2/3 x 1/2 inch, 100 x 75 pixels.
    const std::string ppm = Shell("pdftoppm -r 150 -singlefile '" + pdf + "' 2>/dev/null");
    int pageW = 0, pageH = 0, maxValue = 0, header = 0;
    // %n stores how many characters the header took and does not count towards the result of 3.
    // Exactly one white space byte follows the maximum value, hence the pixels start at header +
    // 1.
    ASSERT_EQ(sscanf(ppm.c_str(), "P6 %d %d %d%n", &pageW, &pageH, &maxValue, &header), 3);
    // Checked before the pixels are indexed: the loop below relies on three bytes for each pixel
    // of the stated size.
    ASSERT_EQ(ppm.size(), static_cast<size_t>(header + 1) + size_t(pageW) * pageH * 3);
    const auto* px = reinterpret_cast<const unsigned char*>(ppm.data()) + header + 1;
    // The box starts inside out, so a page without a matching pixel leaves right below left, which
    // the assertion after the loop reports.
    int left = pageW, right = -1, top = pageH, bottom = -1;
    for (int y = 0; y < pageH; ++y)
      for (int x = 0; x < pageW; ++x) {
        const unsigned char* p = px + (size_t(y) * pageW + x) * 3;
        // The fill colour #3CA064, with room for JPEG loss and the renderer's rounding.
        if (abs(p[0] - 0x3C) > 24 || abs(p[1] - 0xA0) > 24 || abs(p[2] - 0x64) > 24) continue;
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
      }
    ASSERT_GE(right, left) << "no picture on the page";
    // 400 pixels at 600 dpi are 2/3 inch, so 100 pixels at 150 dpi; 300 are half an inch, so 75.
    EXPECT_NEAR(right - left + 1, 100, 1);
    EXPECT_NEAR(bottom - top + 1, 75, 1);
    // At the margins' corner: 10 mm from the page's edges, 59 pixels at 150 dpi.
    EXPECT_NEAR(left, 59, 1);
    EXPECT_NEAR(top, 59, 1);
  }
  if (old)
    setenv("XDG_CONFIG_HOME", oldConfig.c_str(), 1);
  else
    unsetenv("XDG_CONFIG_HOME");
}

}  // namespace printdlg_test
