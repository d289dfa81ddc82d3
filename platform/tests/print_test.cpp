// Printing: the file printer's PDF road checked with poppler (pdfinfo, pdfimages, pdftocairo)
// and qpdf, documents that end without EndDoc, the settings records, and CUPS through a
// private cupsd with a queue of its own.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"
#include "commdlg.h"
#include "print/print_internal.h"
#include "private_cups.h"
#include "scoped_env.h"
#include "test_folder.h"
#include "wait_until.h"
#include "windows.h"

namespace print_test {  // one unity batch may hold several test files

namespace {

// Standard output of a shell command; `status` gets its exit status.
std::string Shell(const std::string& cmd, int* status = nullptr) {
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  int st = pclose(p);
  if (status) *status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return out;
}

bool Exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

size_t Entries(const std::string& folder) {
  return std::stoul(Shell("ls -A '" + folder + "' | wc -l"));
}

// A test picture: 24-bit colours that differ in every row and column.
struct Picture {
  int w, h;
  uint8_t Red(int x, int) const { return uint8_t(x * 255 / (w - 1)); }
  uint8_t Green(int, int y) const { return uint8_t(y * 255 / (h - 1)); }
  uint8_t Blue(int x, int y) const { return uint8_t((x * 7 + y * 13) & 0xFF); }
};

// Draws `pic` at (x, y) one row at a time as the print road does (a one-row bottom-up DIB).
void PrintRows(HDC hdc, const Picture& pic, int x, int y) {
  BITMAPINFO bmi{};
  bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  bmi.bmiHeader.biWidth = pic.w;
  bmi.bmiHeader.biHeight = 1;
  bmi.bmiHeader.biPlanes = 1;
  bmi.bmiHeader.biBitCount = 24;
  std::vector<uint8_t> row((pic.w * 3 + 3) & ~3);
  for (int j = 0; j < pic.h; ++j) {
    for (int i = 0; i < pic.w; ++i) {
      row[i * 3] = pic.Blue(i, j);
      row[i * 3 + 1] = pic.Green(i, j);
      row[i * 3 + 2] = pic.Red(i, j);
    }
    ASSERT_EQ(
        SetDIBitsToDevice(hdc, x, y + j, pic.w, 1, 0, 0, 0, 1, row.data(), &bmi, DIB_RGB_COLORS),
        1);
  }
}

// The default printer's settings from page setup, with `paper` chosen.
struct Settings {
  HGLOBAL mode = nullptr, names = nullptr;
  std::string device;
  ~Settings() {
    GlobalFree(mode);
    GlobalFree(names);
  }
};
void DefaultSettings(Settings& s, short paper) {
  PAGESETUPDLGA psd{};
  psd.lStructSize = sizeof psd;
  psd.Flags = PSD_RETURNDEFAULT;
  ASSERT_TRUE(PageSetupDlgA(&psd));
  s.mode = psd.hDevMode;
  s.names = psd.hDevNames;
  auto* dm = static_cast<DEVMODEA*>(GlobalLock(s.mode));
  dm->dmPaperSize = paper;
  s.device = reinterpret_cast<char*>(dm->dmDeviceName);
  GlobalUnlock(s.mode);
}

class Print : public pftest::FolderTest {
 protected:
  void SetUp() override { MakeFolder("print"); }
};

TEST_F(Print, PictureRowsBecomeOneImageAtDeviceResolution) {
  Settings s;
  DefaultSettings(s, DMPAPER_A4);
  ASSERT_EQ(s.device, "PDF");
  auto* dm = static_cast<DEVMODEA*>(GlobalLock(s.mode));
  HDC hdc = CreateDCA("WINSPOOL", s.device.c_str(), nullptr, dm);
  GlobalUnlock(s.mode);
  ASSERT_NE(hdc, nullptr);
  EXPECT_EQ(GetDeviceCaps(hdc, LOGPIXELSX), 600);
  EXPECT_EQ(GetDeviceCaps(hdc, LOGPIXELSY), 600);
  EXPECT_EQ(GetDeviceCaps(hdc, PHYSICALWIDTH), 4961);
  EXPECT_EQ(GetDeviceCaps(hdc, PHYSICALHEIGHT), 7016);
  EXPECT_EQ(GetDeviceCaps(hdc, HORZRES), 4961);
  EXPECT_EQ(GetDeviceCaps(hdc, VERTRES), 7016);
  EXPECT_EQ(GetDeviceCaps(hdc, PHYSICALOFFSETX), 0);
  EXPECT_EQ(GetDeviceCaps(hdc, HORZSIZE), 210);
  EXPECT_EQ(GetDeviceCaps(hdc, VERTSIZE), 297);
  EXPECT_EQ(GetDeviceCaps(hdc, BITSPIXEL), 24);
  EXPECT_EQ(GetDeviceCaps(hdc, TECHNOLOGY), DT_RASPRINTER);
  EXPECT_EQ(GetDeviceCaps(hdc, RASTERCAPS),
            RC_STRETCHDIB | RC_DIBTODEV | RC_BITBLT | RC_STRETCHBLT);

  // 10 mm margins: the print area's corner, as the print dialog computes it.
  const int pos = 600 * 1000 / 2540 - GetDeviceCaps(hdc, PHYSICALOFFSETX);
  std::string out = S("picture.pdf");
  DOCINFOA di{sizeof di, "C:\\pictures\\test.bmp", out.c_str(), nullptr, 0};
  ASSERT_GT(StartDocA(hdc, &di), 0);
  ASSERT_GT(StartPage(hdc), 0);
  Picture pic{600, 400};
  PrintRows(hdc, pic, pos, pos);
  EXPECT_FALSE(Rectangle(hdc, 0, 0, 10, 10));  // nothing else is printed
  ASSERT_GT(EndPage(hdc), 0);
  ASSERT_GT(EndDoc(hdc), 0);
  EXPECT_TRUE(DeleteDC(hdc));
  EXPECT_EQ(Entries(linux_), 1u);  // no temporary file left

  std::string pdf = L("picture.pdf");
  std::string info = Shell("pdfinfo '" + pdf + "'");
  EXPECT_NE(info.find("Pages:           1"), std::string::npos) << info;
  double w = 0, h = 0;
  size_t at = info.find("Page size:");
  ASSERT_NE(at, std::string::npos) << info;
  ASSERT_EQ(sscanf(info.c_str() + at, "Page size: %lf x %lf pts", &w, &h), 2);
  EXPECT_NEAR(w, 595.28, 0.005);
  EXPECT_NEAR(h, 841.89, 0.005);
  EXPECT_NE(info.find("C:\\pictures\\test.bmp"), std::string::npos) << info;
  int st = -1;
  Shell("qpdf --check '" + pdf + "' >/dev/null 2>&1", &st);
  EXPECT_EQ(st, 0);
  // page num type width height color comp bpc enc interp object ID x-ppi y-ppi ...
  std::string images = Shell("pdfimages -list '" + pdf + "' | tail -n +3");
  EXPECT_EQ(std::count(images.begin(), images.end(), '\n'), 1) << images;
  EXPECT_NE(images.find(" 600   400  rgb     3   8  image  no "), std::string::npos) << images;
  EXPECT_NE(images.find("   600   600 "), std::string::npos) << images;  // ppi: one inch wide

  // The rendered page holds the picture at the print position, pixel for pixel.
  // (pdftocairo: poppler's Splash renderer of pdftoppm smooths pictures drawn at 1:1.)
  std::string bytes =
      Shell("pdftocairo -png -singlefile -r 600 -x " + std::to_string(pos) + " -y " +
            std::to_string(pos) + " -W 600 -H 400 '" + pdf + "' - | pngtopnm");
  const std::string header = "P6\n600 400\n255\n";
  ASSERT_EQ(bytes.compare(0, header.size(), header), 0);
  ASSERT_EQ(bytes.size(), header.size() + 600u * 400 * 3);
  const uint8_t* px = reinterpret_cast<const uint8_t*>(bytes.data() + header.size());
  int bad = 0;
  for (int y = 1; y < 399; ++y)
    for (int x = 1; x < 599; ++x) {
      const uint8_t* p = px + (size_t(y) * 600 + x) * 3;
      bad += std::abs(p[0] - pic.Red(x, y)) > 2 || std::abs(p[1] - pic.Green(x, y)) > 2 ||
             std::abs(p[2] - pic.Blue(x, y)) > 2;
    }
  EXPECT_EQ(bad, 0);
}

TEST_F(Print, PagesTakeTheirPaperAndLongRowRunsSplitIntoBands) {
  Settings s;
  DefaultSettings(s, DMPAPER_LETTER);
  auto* dm = static_cast<DEVMODEA*>(GlobalLock(s.mode));
  HDC hdc = CreateDCA("WINSPOOL", s.device.c_str(), nullptr, dm);
  GlobalUnlock(s.mode);
  ASSERT_NE(hdc, nullptr);
  EXPECT_EQ(GetDeviceCaps(hdc, PHYSICALWIDTH), 5100);
  std::string out = S("letter.pdf");
  DOCINFOA di{sizeof di, "letter", out.c_str(), nullptr, 0};
  ASSERT_GT(StartDocA(hdc, &di), 0);
  ASSERT_GT(StartPage(hdc), 0);
  PrintRows(hdc, Picture{2500, 1000}, 100, 100);  // 10 MB of rows: two bands
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  RECT r{100, 1200, 400, 1300};
  EXPECT_TRUE(FillRect(hdc, &r, red));
  DeleteObject(red);
  EXPECT_TRUE(PatBlt(hdc, 500, 1200, 100, 100, BLACKNESS));
  ASSERT_GT(EndPage(hdc), 0);
  // The second page is landscape.
  auto* mode = static_cast<DEVMODEA*>(GlobalLock(s.mode));
  mode->dmOrientation = DMORIENT_LANDSCAPE;
  EXPECT_EQ(ResetDCA(hdc, mode), hdc);
  GlobalUnlock(s.mode);
  EXPECT_EQ(GetDeviceCaps(hdc, PHYSICALWIDTH), 6600);
  ASSERT_GT(StartPage(hdc), 0);
  ASSERT_GT(EndPage(hdc), 0);
  ASSERT_GT(EndDoc(hdc), 0);
  DeleteDC(hdc);

  std::string pdf = L("letter.pdf");
  std::string info = Shell("pdfinfo -f 1 -l 2 '" + pdf + "'");
  EXPECT_NE(info.find("Page    1 size:  612 x 792 pts"), std::string::npos) << info;
  EXPECT_NE(info.find("Page    2 size:  792 x 612 pts"), std::string::npos) << info;
  std::string images = Shell("pdfimages -list '" + pdf + "' | tail -n +3 | awk '{print $4, $5}'");
  EXPECT_EQ(images, "2500 838\n2500 162\n");
  std::string ppm = Shell("pdftocairo -png -singlefile -r 600 -x 150 -y 1250 -W 1 -H 1 '" + pdf +
                          "' - | pngtopnm | tail -c 3 | od -An -tu1");
  EXPECT_EQ(ppm, " 255   0   0\n");
}

// The file printer names each document in the documents folder and says where it went: a
// line on stderr and a desktop notification through notify-send when $PATH has one (here a
// stand-in that records its arguments); without one the document is written all the same.
TEST_F(Print, FilePrinterWritesUniqueNamesInTheDocumentsFolderAndSaysWhere) {
  struct Case {
    const char* name;
    bool notifier;
  } cases[] = {{"notify", true}, {"silent", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string root = L(c.name), docs = root + "/docs", bin = root + "/bin",
                      said = root + "/said";
    for (const std::string& f : {root, docs, bin, said}) ASSERT_EQ(mkdir(f.c_str(), 0700), 0);
    std::ofstream(root + "/user-dirs.dirs") << "XDG_DOCUMENTS_DIR=\"" << docs << "\"\n";
    if (c.notifier) {
      const std::string script = bin + "/notify-send";
      std::ofstream(script)
          << "#!/bin/sh\nf=$(mktemp '" << said
          << "/r.XXXXXX') && printf '%s\\n' \"$@\" > \"$f\" && mv \"$f\" \"$f.said\"\n";
      ASSERT_EQ(chmod(script.c_str(), 0700), 0);
    }
    const char* path = getenv("PATH");
    {
      // Without the stand-in $PATH holds only the empty folder: no notify-send of the machine's.
      pftest::ScopedEnv config("XDG_CONFIG_HOME", root),
          searched("PATH", c.notifier && path ? bin + ":" + path : bin);
      testing::internal::CaptureStderr();
      for (int i = 0; i < 2; ++i) {
        HDC hdc = CreateDCA("WINSPOOL", "PDF", nullptr, nullptr);
        DOCINFOA di{sizeof di, "C:\\pictures\\photo.jpg", nullptr, nullptr, 0};
        EXPECT_GT(StartDocA(hdc, &di), 0);
        EXPECT_GT(StartPage(hdc), 0);
        EXPECT_GT(EndPage(hdc), 0);
        EXPECT_GT(EndDoc(hdc), 0);
        DeleteDC(hdc);
      }
    }
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(Shell("ls '" + docs + "'"), "photo.jpg (2).pdf\nphoto.jpg.pdf\n");
    const std::string first = docs + "/photo.jpg.pdf", second = docs + "/photo.jpg (2).pdf";
    EXPECT_NE(err.find(first + "\n"), std::string::npos) << err;
    EXPECT_NE(err.find(second + "\n"), std::string::npos) << err;
    if (!c.notifier) continue;
    // notify-send is not waited for: its two records come in their own time.
    ASSERT_TRUE(
        pftest::WaitUntil([&] { return Shell("ls '" + said + "' | grep -c 'said$'") == "2\n"; },
                          "the two notifications"));
    std::string paths = Shell("cat '" + said + "'/*.said | sed -n 'n;p' | LC_ALL=C sort");
    EXPECT_EQ(paths, second + "\n" + first + "\n");
    EXPECT_EQ(Shell("cat '" + said + "'/*.said | sed -n 'p;n' | sort -u"),
              reinterpret_cast<const char*>(u8"PDFに印刷しました\n"));
  }
}

PF_CHILD(print_and_wait) {
  HDC hdc = CreateDCA("WINSPOOL", "PDF", nullptr, nullptr);
  DOCINFOA di{sizeof di, "killed", args[0].c_str(), nullptr, 0};
  if (!hdc || StartDocA(hdc, &di) <= 0 || StartPage(hdc) <= 0) return 1;
  PatBlt(hdc, 0, 0, 100, 100, BLACKNESS);
  std::ofstream(args[1]) << "started";
  for (;;) pause();
}

TEST_F(Print, DocumentsWithoutEndDocLeaveNothing) {
  std::string out = S("lost.pdf");
  DOCINFOA di{sizeof di, "lost", out.c_str(), nullptr, 0};
  // The DC is deleted: later calls meet a stale handle.
  HDC hdc = CreateDCA("WINSPOOL", "PDF", nullptr, nullptr);
  ASSERT_GT(StartDocA(hdc, &di), 0);
  ASSERT_GT(StartPage(hdc), 0);
  PrintRows(hdc, Picture{64, 8}, 0, 0);
  EXPECT_TRUE(DeleteDC(hdc));
  SetLastError(0);
  EXPECT_EQ(EndDoc(hdc), SP_ERROR);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
  EXPECT_FALSE(PatBlt(hdc, 0, 0, 1, 1, BLACKNESS));
  // Aborted.
  hdc = CreateDCA("WINSPOOL", "PDF", nullptr, nullptr);
  ASSERT_GT(StartDocA(hdc, &di), 0);
  EXPECT_GT(AbortDoc(hdc), 0);
  EXPECT_EQ(EndDoc(hdc), SP_ERROR);
  DeleteDC(hdc);
  // The thread that started it ends.
  hdc = CreateDCA("WINSPOOL", "PDF", nullptr, nullptr);
  std::thread([&] { ASSERT_GT(StartDocA(hdc, &di), 0); }).join();
  EXPECT_EQ(EndDoc(hdc), SP_ERROR);
  DeleteDC(hdc);
  // The process is killed.
  pftest::ChildProcess child = pftest::ChildProcess::Start("print_and_wait", {out, L("started")});
  ASSERT_TRUE(pftest::WaitUntil([&] { return Exists(L("started")); }, "the child's document"));
  child.Kill();
  child.Wait();
  EXPECT_EQ(Shell("ls -A '" + linux_ + "'"), "started\n");
}

// A document printed to a file that is there goes through the one replacement: a file that an
// open holds without sharing delete is refused with ERROR_SHARING_VIOLATION and stays as it
// was; one held sharing delete is replaced; a name that is a symbolic link stays one and the
// file it names is replaced. No temporary is left beside it.
TEST_F(Print, DocumentsPrintedOverAFileKeepTheRulesOfMoveFileEx) {
  const struct {
    const char* folder;
    DWORD share;  // of the open that holds the old file (0: none holds it)
    bool link;
    bool replaced;
  } cases[] = {
      {"held", FILE_SHARE_READ | FILE_SHARE_WRITE, false, false},
      {"sharing", FILE_SHARE_READ | FILE_SHARE_DELETE, false, true},
      {"linked", 0, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.folder);
    const std::string folder = c.folder;
    ASSERT_EQ(mkdir(L(folder).c_str(), 0700), 0);
    std::ofstream(L(folder + "/old.pdf")) << "old";
    if (c.link) {
      ASSERT_EQ(symlink("old.pdf", L(folder + "/out.pdf").c_str()), 0);
    }
    const std::string out = S(folder + (c.link ? "\\out.pdf" : "\\old.pdf"));
    HANDLE held = INVALID_HANDLE_VALUE;
    if (c.share) {
      held = CreateFileA(S(folder + "\\old.pdf").c_str(), GENERIC_READ, c.share, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
      ASSERT_NE(held, INVALID_HANDLE_VALUE);
    }
    HDC hdc = CreateDCA("WINSPOOL", "PDF", nullptr, nullptr);
    DOCINFOA di{sizeof di, "over", out.c_str(), nullptr, 0};
    ASSERT_GT(StartDocA(hdc, &di), 0);
    ASSERT_GT(StartPage(hdc), 0);
    PrintRows(hdc, Picture{16, 4}, 0, 0);
    ASSERT_GT(EndPage(hdc), 0);
    SetLastError(0);
    const int ended = EndDoc(hdc);
    const DWORD error = GetLastError();
    DeleteDC(hdc);
    if (held != INVALID_HANDLE_VALUE) CloseHandle(held);
    std::ifstream in(L(folder + "/old.pdf"), std::ios::binary);
    const std::string now{std::istreambuf_iterator<char>(in), {}};
    if (c.replaced) {
      EXPECT_GT(ended, 0);
      EXPECT_EQ(now.compare(0, 5, "%PDF-"), 0);
    } else {
      EXPECT_EQ(ended, SP_ERROR);
      EXPECT_EQ(error, DWORD(ERROR_SHARING_VIOLATION));
      EXPECT_EQ(now, "old");
    }
    struct stat st;
    EXPECT_EQ(c.link, lstat(L(folder + "/out.pdf").c_str(), &st) == 0 && S_ISLNK(st.st_mode));
    EXPECT_EQ(Shell("ls -A '" + L(folder) + "'"), c.link ? "old.pdf\nout.pdf\n" : "old.pdf\n");
  }
}

TEST(PrintSettings, UnreachablePrintersAndBadRecordsFallBackOrFail) {
  SetLastError(0);
  EXPECT_EQ(CreateDCA("WINSPOOL", "no such printer", nullptr, nullptr), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PRINTER_NAME));
  HDC ic = CreateICA("WINSPOOL", "PDF", nullptr, nullptr);
  ASSERT_NE(ic, nullptr);
  EXPECT_EQ(GetDeviceCaps(ic, LOGPIXELSX), 600);
  DOCINFOA di{sizeof di, "x", nullptr, nullptr, 0};
  EXPECT_EQ(StartDocA(ic, &di), SP_ERROR);
  DeleteDC(ic);

  using pf::print::ReadSettings;
  auto block = [](const void* bytes, size_t size) {
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, size);
    memcpy(GlobalLock(h), bytes, size);
    GlobalUnlock(h);
    return h;
  };
  DEVMODEA good{};
  pf::print::DefaultDevMode(pf::print::Printers().front(), good);
  good.dmPaperSize = DMPAPER_A5;
  DEVMODEA dm;
  HGLOBAL h = block(&good, sizeof good);
  EXPECT_EQ(ReadSettings(h, nullptr, dm).name, "PDF");
  EXPECT_EQ(dm.dmPaperSize, DMPAPER_A5);
  GlobalFree(h);
  struct Case {
    const char* what;
    DEVMODEA mode;
    size_t size;
  };
  DEVMODEA extra = good, big = good, gone = good, unterminated = good;
  extra.dmDriverExtra = 8;
  big.dmSize = sizeof(DEVMODEA) + 4;
  strcpy(reinterpret_cast<char*>(gone.dmDeviceName), "gone");
  memset(unterminated.dmDeviceName, 'A', CCHDEVICENAME);
  const Case cases[] = {{"extra past the block", extra, sizeof good},
                        {"dmSize past the block", big, sizeof good},
                        {"short block", good, 40},
                        {"printer gone", gone, sizeof good},
                        {"name unterminated", unterminated, sizeof good}};
  for (const Case& c : cases) {
    h = block(&c.mode, c.size);
    EXPECT_EQ(ReadSettings(h, nullptr, dm).name, "PDF") << c.what;
    EXPECT_EQ(dm.dmPaperSize, DMPAPER_A4) << c.what;
    GlobalFree(h);
  }
  // DEVNAMES: offsets outside the block or strings without their end.
  const char names[] = "\x08\x00\x11\x00\x15\x00\x01\x00winspool\0PDF\0FILE:";
  const std::pair<const char*, size_t> badNames[] = {
      {"\x08\x00\x40\x00\x15\x00\x01\x00winspool\0PDF\0FILE:", sizeof names},
      {names, sizeof names - 1},
      {names, 6}};
  h = block(names, sizeof names);
  HGLOBAL m = block(&good, sizeof good);
  EXPECT_EQ(ReadSettings(m, h, dm).name, "PDF");
  EXPECT_EQ(dm.dmPaperSize, DMPAPER_A5);
  GlobalFree(h);
  for (auto [bytes, size] : badNames) {
    h = block(bytes, size);
    ReadSettings(m, h, dm);
    EXPECT_EQ(dm.dmPaperSize, DMPAPER_A4) << size;
    GlobalFree(h);
  }
  GlobalFree(m);
}

TEST(PrintCups, PrivateServerQueuesAreListedAndTakeOurPdf) {
  pftest::PrivateCups cups;
  std::string why = cups.Start();
  ASSERT_EQ(why, "");
  const std::string none = getenv("CUPS_SERVER");
  setenv("CUPS_SERVER", cups.socket.c_str(), 1);
  EXPECT_NE(Shell("lpstat -p testq").find("printer testq"), std::string::npos);
  pf::print::RefreshPrinters();
  const auto& table = pf::print::Printers();
  ASSERT_EQ(table.size(), 2u);
  const pf::print::Printer& q = table.front();  // the server's default comes first
  EXPECT_EQ(q.name, "testq");
  EXPECT_EQ(q.description, "Test queue");
  EXPECT_EQ(q.dpi, 300);
  EXPECT_EQ(q.defaultPaper, DMPAPER_A4);
  EXPECT_TRUE(table.back().file);
  ASSERT_EQ(q.papers.size(), 2u);
  const pf::print::Paper* a4 = pf::print::FindPaper(q, DMPAPER_A4);
  const pf::print::Paper* letter = pf::print::FindPaper(q, DMPAPER_LETTER);
  ASSERT_TRUE(a4 && letter);
  EXPECT_NEAR(a4->width, 21000, 10);  // 595 x 842 pt
  EXPECT_NEAR(a4->height, 29700, 10);
  EXPECT_NEAR(a4->margin.left, 500, 2);      // 14.17 pt
  EXPECT_NEAR(a4->margin.bottom, 1000, 2);   // 28.35 pt
  EXPECT_NEAR(a4->margin.right, 494, 2);     // 595 - 581 pt
  EXPECT_NEAR(a4->margin.top, 1002, 2);      // 842 - 813.6 pt
  EXPECT_NEAR(letter->margin.left, 635, 2);  // 18 pt

  HDC hdc = CreateDCA("WINSPOOL", "testq", nullptr, nullptr);
  ASSERT_NE(hdc, nullptr);
  EXPECT_EQ(GetDeviceCaps(hdc, LOGPIXELSX), 300);
  EXPECT_EQ(GetDeviceCaps(hdc, PHYSICALOFFSETX), 59);
  EXPECT_EQ(GetDeviceCaps(hdc, PHYSICALOFFSETY), 118);
  EXPECT_NEAR(GetDeviceCaps(hdc, HORZRES), 2480 - 59 - 58, 1);
  DOCINFOA di{sizeof di, "queued picture", nullptr, nullptr, 0};
  ASSERT_GT(StartDocA(hdc, &di), 0);
  ASSERT_GT(StartPage(hdc), 0);
  PrintRows(hdc, Picture{300, 200}, 0, 0);
  ASSERT_GT(EndPage(hdc), 0);
  ASSERT_GT(EndDoc(hdc), 0);
  DeleteDC(hdc);
  ASSERT_TRUE(pftest::WaitUntil([&] { return Exists(cups.Job()); }, "the queue's file"));
  std::string info;
  ASSERT_TRUE(pftest::WaitUntil(
      [&] {
        info = Shell("pdfinfo '" + cups.Job() + "' 2>/dev/null");
        return info.find("Pages:") != std::string::npos;
      },
      "the whole job"));
  EXPECT_NE(info.find("Title:           queued picture"), std::string::npos) << info;
  EXPECT_NE(info.find("Producer:        cairo"), std::string::npos) << info;
  EXPECT_EQ(Shell("pdfimages -list '" + cups.Job() + "' | tail -n +3 | awk '{print $4, $5}'"),
            "300 200\n");

  // Without a server only the file printer is left, and the queue cannot be reached.
  setenv("CUPS_SERVER", none.c_str(), 1);
  pf::print::RefreshPrinters();
  ASSERT_EQ(pf::print::Printers().size(), 1u);
  EXPECT_TRUE(pf::print::Printers().front().file);
  SetLastError(0);
  EXPECT_EQ(CreateDCA("WINSPOOL", "testq", nullptr, nullptr), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PRINTER_NAME));
}

}  // namespace

}  // namespace print_test
