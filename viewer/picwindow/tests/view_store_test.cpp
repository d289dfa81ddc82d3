// The view control's store messages and commands on a control: copies of the stored
// picture against numpy, undo swaps, saves read back by Pillow and pngcheck, a save that
// cannot be written leaving the old file, and the clipboard copy read by Pillow.
#include <gtest/gtest.h>
#include <dirent.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <commdlg.h>

#include "appcore.h"
#include "child_process.h"
#include "dib_images.h"
#include "formatrouter.h"
#include "picwindow.h"
#include "picwindow_view.h"
#include "python_oracle.h"
#include "scratch_folder.h"
#include "uikit.h"

namespace view_store_test {  // one unity batch may hold several test files

namespace {

HWND MakeView() {
  return CreateWindowExA(0, IMAGEVIEW_CLASS, "", WS_CHILD, 0, 0, 300, 200, GetDesktopWindow(),
                         nullptr, nullptr, nullptr);
}

// Rows top-down as R, G, B bytes (through the colour table for palette pictures).
std::string Rgb(const BITMAPINFOHEADER* h, const BYTE* bits) {
  // Rows are stored bottom-up, so in a picture 7 high the top row is stored row 6. Pixels and
  // colour table entries both hold blue, green, red, hence p[2] first. Above 8 bits a pixel is
  // taken as depth / 8 bytes, which suits 24 and 32 bits (the fourth byte is dropped) but not 16.
  const int depth = h->biBitCount;
  const int64_t stride = pixview::RowBytes(depth, h->biWidth);
  const BYTE* table = reinterpret_cast<const BYTE*>(h) + 40;
  std::string out;
  for (int y = 0; y < h->biHeight; ++y) {
    const BYTE* row = bits + (h->biHeight - 1 - y) * stride;
    for (int x = 0; x < h->biWidth; ++x) {
      const BYTE* p =
          depth <= 8 ? table + 4 * pixview::Index(row, x, depth) : row + x * (depth / 8);
      out += char(p[2]);
      out += char(p[1]);
      out += char(p[0]);
    }
  }
  return out;
}

std::string Rgb(const DibImage& d) { return Rgb(d.header, d.bits); }

// A control showing `d` as its built picture, with `d` in its current store.
struct ShownView {
  HWND hwnd = MakeView();
  ViewControlState* s = ViewGetState(hwnd);
  // The message fills the current store, and the conversion, to the depth the picture already has,
  // gives the control a built picture of its own. The test keeps d and reads it again later.
  explicit ShownView(const dibtest::Dib& d) {
    EXPECT_EQ(SendMessageA(hwnd, IVM_SAVEUNDO, WPARAM(d.header), LPARAM(d.bits)), 1);
    DIB_ConvertBitCount1(d.header, d.bits, d.Depth(), &s->picture.header, &s->picture.bits);
    s->loadState = kLoadRead;  // as after a read: nothing is read again
  }
  ~ShownView() { DestroyWindow(hwnd); }
  // The pair handed out belongs to the caller, who frees it with ViewFreeDib.
  DibImage GetDib(WPARAM flags) {
    DibImage out{};
    EXPECT_EQ(SendMessageA(hwnd, IVM_GETDIB, flags, LPARAM(&out)), 1) << flags;
    return out;
  }
};

TEST(ViewStore, GetDibCopiesTheStoredPictureAsStoredOrAsShown) {
  dibtest::Dib d(13, 7, 24);
  dibtest::PaintRamps(d);
  ShownView v(d);
  const std::string original = Rgb(d.header, d.bits);

  struct Case {
    int angle, mirror;
  };
  const Case cases[] = {{0, 0}, {90, 0}, {180, 0}, {270, 0}, {0, 1}, {0, 2}, {90, 1}, {270, 3}};
  std::vector<std::string> inputs, got;
  for (const Case& c : cases) {
    // Angle and mirror are written straight into the state and no rebuild is asked for, so
    // GetDib(1) has to turn the stored picture itself. At 13 by 7 pixels a quarter turn also swaps
    // unequal sides.
    v.s->angle = c.angle;
    v.s->mirror = c.mirror;
    DibImage plain = v.GetDib(0);
    EXPECT_EQ(Rgb(plain), original);  // flags 0: the unturned stored picture
    ViewFreeDib(&plain);
    DibImage shown = v.GetDib(1);
    got.push_back(Rgb(shown));
    ViewFreeDib(&shown);
    // The raw pixels follow two numbers; the Python side splits at the first two spaces only, so a
    // pixel byte of 32 does no harm.
    inputs.push_back(std::to_string(c.angle) + " " + std::to_string(c.mirror) + " " + original);
  }
  std::vector<std::optional<std::string>> answers;
  if (!suitetest::PythonTable(
          "import numpy as np\n"
          "def answer(data):\n"
          "  angle, mirror, rest = data.split(b' ', 2)\n"
          "  a = np.frombuffer(rest, np.uint8).reshape(7, 13, 3)\n"
          "  m = int(mirror)\n"
          "  if m & 1: a = np.fliplr(a)\n"
          "  if m & 2: a = np.flipud(a)\n"
          "  return np.ascontiguousarray(np.rot90(a, int(angle) // 90)).tobytes()\n",
          inputs, &answers))
    GTEST_SKIP() << "python3 with numpy not available";
  for (size_t i = 0; i < got.size(); ++i)
    EXPECT_EQ(answers[i], got[i]) << cases[i].angle << " " << cases[i].mirror;
}

TEST(ViewStore, GetDibAnswersZeroWithoutPairOrPictureAndConvertsTo24) {
  HWND view = MakeView();
  DibImage out{};
  EXPECT_EQ(SendMessageA(view, IVM_GETDIB, 0, 0), 0);
  EXPECT_EQ(SendMessageA(view, IVM_GETDIB, 0, LPARAM(&out)), 0);  // nothing stored yet
  EXPECT_EQ(out.header, nullptr);
  EXPECT_EQ(SendMessageA(view, IVM_SAVEUNDO, 0, 0), 0);
  DestroyWindow(view);

  dibtest::Dib d(9, 4, 8);
  // Each index has its own colour, and the indices x * 20 + y differ for every pixel (at most 8 *
  // 20 + 3 = 163), so a wrong index or table entry changes the result.
  for (int i = 0; i < 256; ++i) d.Table()[i] = dibtest::Quad(i, 255 - i, i / 3);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 9; ++x) d.SetIndex(x, y, x * 20 + y);
  ShownView v(d);
  // The wanted depth sits in the upper word: 0x18 is 24.
  DibImage wide = v.GetDib(0x180000);
  EXPECT_EQ(wide.header->biBitCount, 24);
  EXPECT_EQ(Rgb(wide), Rgb(d.header, d.bits));
  ViewFreeDib(&wide);
}

TEST(ViewStore, UndoStateSwapsStoresSoThatASecondUndoRedoes) {
  // The two pictures differ in size as well as colour, so a swap that moved the pixels without the
  // header would show.
  dibtest::Dib before(6, 5, 24), after(4, 3, 24);
  before.Fill(10, 20, 30);
  after.Fill(200, 100, 0);
  ShownView v(before);
  int edit[3] = {90, 1, 1};
  ASSERT_EQ(SendMessageA(v.hwnd, IVM_SETUNDOSTATE, 0, LPARAM(edit)), 1);
  ASSERT_EQ(SendMessageA(v.hwnd, IVM_SAVEUNDO, WPARAM(after.header), LPARAM(after.bits)), 1);
  EXPECT_EQ(v.s->undoAvailable, 1);
  DibImage now = v.GetDib(0);
  EXPECT_EQ(Rgb(now), Rgb(after.header, after.bits));
  ViewFreeDib(&now);
  for (int round = 0; round < 2; ++round) {  // undo, then undo again (redo)
    // The third value is read from the control's own undo state in each round. Round 0 brings back
    // the first picture and round 1 the second, which works only if the stores change places and
    // neither is dropped.
    int state[3] = {0, 0, v.s->undoState[2]};
    ASSERT_EQ(SendMessageA(v.hwnd, IVM_SETUNDOSTATE, 0, LPARAM(state)), 1);
    DibImage got = v.GetDib(0);
    EXPECT_EQ(Rgb(got),
              round == 0 ? Rgb(before.header, before.bits) : Rgb(after.header, after.bits));
    ViewFreeDib(&got);
  }
  EXPECT_EQ(SendMessageA(v.hwnd, IVM_SETUNDOSTATE, 0, 0), 0);
  EXPECT_EQ(SendMessageA(v.hwnd, IVM_CLEARUNDO, 0, 0), 1);
  EXPECT_EQ(v.s->undoAvailable, 0);
}

TEST(ViewStore, CopyRenderOfAnIndexedSelectionKeepsDepthAndTable) {
  dibtest::Dib d(10, 8, 8);
  for (int i = 0; i < 256; ++i) d.Table()[i] = dibtest::Quad(i, i / 2, 255 - i);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 10; ++x) d.SetIndex(x, y, 10 * y + x);
  ShownView v(d);
  // This is 5 wide and 3 high; with index 10 * y + x the copy's first pixel must be 12.
  v.s->selection = {2, 1, 7, 4};
  BITMAPINFOHEADER* h = nullptr;
  BYTE* b = nullptr;
  ASSERT_EQ(SendMessageA(v.hwnd, IVM_COPYRENDER, WPARAM(&h), LPARAM(&b)), 1);
  // A placeholder Dib gives up its own picture and takes the returned pair, so that its accessors
  // can read it and its destructor frees it.
  dibtest::Dib got(1, 1, 8);
  DIB_Free(got.header, got.bits);
  got.header = h;
  got.bits = b;
  ASSERT_EQ(got.W(), 5);
  ASSERT_EQ(got.H(), 3);
  EXPECT_EQ(got.Depth(), 8);
  EXPECT_EQ(std::memcmp(got.Table(), d.Table(), 1024), 0);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) EXPECT_EQ(got.Index(x, y), d.Index(x + 2, y + 1));
  EXPECT_EQ(SendMessageA(v.hwnd, IVM_COPYRENDER, 0, LPARAM(&b)), 0);

  // The lock with the same flags answers the same pair without rebuilding.
  const LRESULT first = SendMessageA(v.hwnd, IVM_LOCKRENDER, 0, 0x10);
  ASSERT_NE(first, 0);
  const auto* locked = reinterpret_cast<const DibImage*>(first);
  EXPECT_EQ(locked->header->biWidth, 5);
  EXPECT_EQ(SendMessageA(v.hwnd, IVM_LOCKRENDER, 0, 0x10), first);
  // The answer points at the pair kept in the control's state, not at a copy, so it must not be
  // used once the call with wParam 1 has released the lock.
  EXPECT_EQ(locked->header, v.s->locked.header);
  EXPECT_EQ(SendMessageA(v.hwnd, IVM_LOCKRENDER, 1, 0), 1);
  EXPECT_EQ(v.s->locked.header, nullptr);
}

// ---- Saving ----------------------------------------------------------------------------------
struct SaveAnswer {
  std::string path;
  int dialogs = 0;
};

// The JPEG and PNG save options that a save asks first (picdialogs' dialogs 270 and 272).
bool IsSaveOptions(HWND window) {
  char title[64] = "";
  GetWindowTextA(window, title, sizeof title);
  // The titles are compared byte for byte, so these literals must be in the same encoding as the
  // window text.
  return strcmp(title, "JPEG保存ｵﾌﾟｼｮﾝ") == 0 || strcmp(title, "PNG保存ｵﾌﾟｼｮﾝ") == 0;
}

// Runs for the modal windows that open during a save. Only the file dialog is counted, so a test
// can tell that it came up exactly once, whatever questions came along.
void CALLBACK AnswerSave(HWND window, int kind, void* user) {
  auto* answer = static_cast<SaveAnswer*>(user);
  if (kind == PF_MODAL_COMMONDIALOG) {
    ++answer->dialogs;
    SetDlgItemTextA(window, edt1, answer->path.c_str());
    SendDlgItemMessageA(window, IDOK, BM_CLICK, 0, 0);
  } else if (IsSaveOptions(window)) {  // accepted as shown
    SendDlgItemMessageA(window, IDOK, BM_CLICK, 0, 0);
  } else {  // the platform's and uikit's question boxes
    SendDlgItemMessageA(window, IDYES, BM_CLICK, 0, 0);  // replace the file
  }
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Saves the control's picture with command 2 into `suitePath` as the control's file type.
int SaveAs(HWND view, const std::string& suitePath) {
  SaveAnswer answer{suitePath};
  // The command returns only when its dialogs are closed, so the hook has to be in place first. It
  // points at the local answer and is removed before that goes away. The count returned says that
  // the dialog was shown, not that the file was written.
  PfSetModalHook(AnswerSave, &answer);
  SendMessageA(view, WM_COMMAND, IVCMD_SAVE, 0);
  PfSetModalHook(nullptr, nullptr);
  return answer.dialogs;
}

TEST(ViewStore, SavedBmpAndPngReadInPillowAsTheShownPicture) {
  pftest::ScratchFolder folder("save");
  dibtest::Dib d(21, 14, 24);
  dibtest::PaintRamps(d);
  ShownView v(d);
  v.s->angle = 90;  // what is saved is the shown picture
  DibImage shown = v.GetDib(1);
  // The turned copy replaces the built picture and now belongs to the control, so it is not freed
  // here. The 21 by 14 picture becomes 14 by 21, the size expected from Pillow.
  ViewFreeDib(&v.s->picture);
  v.s->picture = shown;
  const std::string expected = Rgb(shown);

  std::vector<std::string> inputs;
  for (int type : {IMGTYPE_BITMAP, IMGTYPE_PNG}) {
    v.s->fileType = type;
    const std::string name = type == IMGTYPE_BITMAP ? "saved.bmp" : "saved.png";
    ASSERT_EQ(SaveAs(v.hwnd, folder.S(name)), 1);
    inputs.push_back(folder.L(name));
  }
  std::vector<std::optional<std::string>> answers;
  if (!suitetest::PythonTable(
          "from PIL import Image\n"
          "def answer(path):\n"
          "  im = Image.open(path.decode())\n"
          "  return (str(im.size) + ' ').encode() + im.convert('RGB').tobytes()\n",
          inputs, &answers))
    GTEST_SKIP() << "python3 with Pillow not available";
  for (const auto& a : answers) EXPECT_EQ(a, "(14, 21) " + expected);
  // An optional check; inputs[1] is the PNG because the loop saves the bitmap first.
  if (system("command -v pngcheck >/dev/null") == 0) {
    EXPECT_EQ(system(("pngcheck -q " + inputs[1] + " >/dev/null").c_str()), 0);
  }
}

std::string Output(const std::string& command) {
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
    pclose(p);
  }
  return out;
}

TEST(ViewStore, SavedGifKeepsTheTransparentIndexAndJpegDecodes) {
  if (system("command -v giftext >/dev/null && command -v djpeg >/dev/null") != 0)
    GTEST_SKIP() << "giftext or djpeg not installed";
  pftest::ScratchFolder folder("save");
  // As read: a 32-bit picture whose row 4 is transparent; as shown: that row in the
  // foreground colour.
  dibtest::Dib d(12, 10, 32);
  d.Fill(0, 128, 0);
  for (int x = 0; x < 12; ++x) d.Row(4)[4 * x + 3] = DIBALPHA_TRANSPARENT;
  ShownView v(d);
  v.s->foregroundColor = RGB(255, 0, 255);
  // The store keeps the 32-bit picture with its transparent row; at 24 bits the built picture has
  // no fourth byte, so only the store still marks those pixels.
  ASSERT_GT(DIB_ConvertBitCount(&v.s->picture.header, &v.s->picture.bits, 24), 0);
  for (int x = 0; x < 12; ++x) {
    // Row 4 from the top of 10 is stored row 10 - 1 - 4 = 5. The bytes are blue, green, red, which
    // makes the foreground colour set above.
    BYTE* p = v.s->picture.bits + 5 * pixview::RowBytes(24, 12) + 3 * x;
    p[0] = 255, p[1] = 0, p[2] = 255;
  }
  v.s->fileType = IMGTYPE_GIF;
  ASSERT_EQ(SaveAs(v.hwnd, folder.S("t.gif")), 1);
  const std::string gif = Output("giftext " + folder.L("t.gif") + " 2>&1");
  EXPECT_NE(gif.find("Transparency on"), std::string::npos) << gif;

  v.s->fileType = IMGTYPE_JPEG;
  ASSERT_EQ(SaveAs(v.hwnd, folder.S("t.jpg")), 1);
  const std::string ppm = Output("djpeg -pnm " + folder.L("t.jpg") + " 2>/dev/null");
  // These nine characters are the PPM's type and size lines; if djpeg cannot decode the file, its
  // output is empty and this fails too.
  EXPECT_EQ(ppm.substr(0, 9), "P6\n12 10\n");
}

// A save through a symbolic link writes the file the link names, which keeps its mode; the
// link stays a link.
TEST(ViewStore, ASaveThroughALinkWritesItsTarget) {
  pftest::ScratchFolder folder("save");
  dibtest::Dib d(9, 7, 24);
  dibtest::PaintRamps(d);
  ShownView v(d);
  v.s->fileType = IMGTYPE_BITMAP;
  // The temporary stream is closed at the end of this statement, so the old content is on disk
  // before the mode is set.
  std::ofstream(folder.L("target.bmp"), std::ios::binary) << "old";
  ASSERT_EQ(chmod(folder.L("target.bmp").c_str(), 0600), 0);
  ASSERT_EQ(symlink("target.bmp", folder.L("link.bmp").c_str()), 0);
  ASSERT_EQ(SaveAs(v.hwnd, folder.S("link.bmp")), 1);
  struct stat st {};
  ASSERT_EQ(lstat(folder.L("link.bmp").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  ASSERT_EQ(stat(folder.L("target.bmp").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  const std::string saved = ReadAll(folder.L("target.bmp"));
  // A BMP's 14-byte file header and 40-byte info header make 54, so anything beyond that shows
  // that more than headers was written.
  ASSERT_GT(saved.size(), 54u);
  EXPECT_EQ(saved.substr(0, 2), "BM");
  // Just the two names may remain, so no temporary file was left; they are sorted because a folder
  // lists in no fixed order.
  std::vector<std::string> names = folder.Names();
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"link.bmp", "target.bmp"}));
}

// Saves a picture whose file would exceed the file-size limit over an existing file.
PF_CHILD(save_over_limit) {
  signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails with EFBIG instead of killing
  dibtest::Dib d(200, 200, 24);
  dibtest::PaintRamps(d);  // many colours: the file stays at 24 bits, far above the limit
  ShownView v(d);
  v.s->fileType = IMGTYPE_BITMAP;
  SendMessageA(v.hwnd, IVM_SETSILENT, 1, 0);
  // The pixels need 200 * 200 * 3 = 120000 bytes against a limit of 20000. The limit binds the
  // whole process, and without privilege the hard one cannot be raised again, hence the child
  // process. Exit code 0 says just that the dialog came once; the parent checks the file.
  rlimit limit{20000, 20000};
  setrlimit(RLIMIT_FSIZE, &limit);
  return SaveAs(v.hwnd, args[0]) == 1 ? 0 : 2;
}

TEST(ViewStore, ASaveThatCannotBeWrittenLeavesTheOldFile) {
  pftest::ScratchFolder folder("save");
  const std::string old(5000, 'k');
  std::ofstream(folder.L("old.bmp"), std::ios::binary) << old;
  EXPECT_EQ(pftest::ChildProcess::Start("save_over_limit", {folder.S("old.bmp")}).Wait(), 0);
  EXPECT_EQ(ReadAll(folder.L("old.bmp")), old);
  EXPECT_EQ(folder.Names(), std::vector<std::string>{"old.bmp"});  // no temporary left behind
}

// ---- Copy ------------------------------------------------------------------------------------
std::string ClipboardDib() {
  std::string dib;
  if (!OpenClipboard(nullptr)) return dib;
  // The memory stays the clipboard's: it is copied while locked, before the clipboard is closed,
  // and not freed.
  if (HGLOBAL memory = GetClipboardData(CF_DIB)) {
    const auto* block = static_cast<const char*>(GlobalLock(memory));
    dib.assign(block, GlobalSize(memory));
    GlobalUnlock(memory);
  }
  CloseClipboard();
  return dib;
}

TEST(ViewStore, CopyPutsTheSelectionOnTheClipboardAndNothingWithoutOne) {
  dibtest::Dib d(16, 12, 24);
  dibtest::PaintRamps(d);
  ShownView v(d);
  v.s->displayDepth = 24;

  // Without a selection the clipboard keeps what it had.
  ASSERT_TRUE(OpenClipboard(v.hwnd));
  EmptyClipboard();
  HGLOBAL text = GlobalAlloc(GMEM_MOVEABLE, 3);
  std::memcpy(GlobalLock(text), "ab", 3);
  GlobalUnlock(text);
  // From here the system owns the memory, so the test does not free it.
  SetClipboardData(CF_TEXT, text);
  CloseClipboard();
  // The text still being there afterwards shows that the command did not empty the clipboard.
  SendMessageA(v.hwnd, WM_COMMAND, IVCMD_COPY, 0);
  EXPECT_TRUE(IsClipboardFormatAvailable(CF_TEXT));

  v.s->selection = {3, 2, 11, 9};
  SendMessageA(v.hwnd, WM_COMMAND, IVCMD_COPY, 0);
  const std::string dib = ClipboardDib();
  ASSERT_GE(dib.size(), 40u);
  // A CF_DIB block lacks the 14-byte file header that Pillow needs: BM, the file size, a zero and
  // the pixel offset, each number little-endian. The offset 14 + 40 holds as long as no colour
  // table follows the info header.
  std::string file = "BM";
  for (uint32_t value : {uint32_t(14 + dib.size()), 0u, 14u + 40u})
    for (int i = 0; i < 4; ++i) file += char(value >> (8 * i));
  file += dib;
  std::vector<std::optional<std::string>> answers;
  if (!suitetest::PythonTable(
          "import io\nfrom PIL import Image\n"
          "def answer(data):\n"
          "  im = Image.open(io.BytesIO(data))\n"
          "  return (str(im.size) + ' ').encode() + im.convert('RGB').tobytes()\n",
          {file}, &answers))
    GTEST_SKIP() << "python3 with Pillow not available";
  std::string expected = "(8, 7) ";
  const std::string all = Rgb(d.header, d.bits);
  // The selection is 8 by 7. Its first row starts at byte (2 * 16 + 3) * 3 = 105 of the full
  // picture and gives 8 * 3 = 24 bytes.
  for (int y = 2; y < 9; ++y) expected += all.substr(size_t(y * 16 + 3) * 3, 8 * 3);
  EXPECT_EQ(answers[0], expected);
}

}  // namespace

namespace {

// The save dialog's preselected type (the text of the type combo), then cancelled; every
// question box before it is answered Yes.
std::string g_offered;
void CALLBACK ReadOfferedType(HWND window, int kind, void*) {
  if (kind != PF_MODAL_COMMONDIALOG) {
    SendDlgItemMessageA(window, IDYES, BM_CLICK, 0, 0);
    return;
  }
  char text[256] = {};
  const LRESULT row = SendDlgItemMessageA(window, cmb1, CB_GETCURSEL, 0, 0);
  SendDlgItemMessageA(window, cmb1, CB_GETLBTEXT, WPARAM(row), LPARAM(text));
  g_offered = text;
  SendDlgItemMessageA(window, IDCANCEL, BM_CLICK, 0, 0);
}

TEST(ViewStore, SavingAJpegWithWatermarkItemsOffersPngOrGif) {
  // The picture's depth decides the offer: 24 bits lead to PNG, 8 bits to GIF.
  for (int depth : {24, 8}) {
    dibtest::Dib d(8, 8, depth);
    ShownView v(d);
    v.s->fileType = IMGTYPE_JPEG;
    ASSERT_TRUE(kqAlloc(nullptr, 4, &v.s->payload));
    v.s->payloadLength = 4;
    // Cleared so that the first round's text cannot pass for the second's if no dialog opens.
    g_offered.clear();
    PfSetModalHook(ReadOfferedType, nullptr);
    SendMessageA(v.hwnd, WM_COMMAND, IVCMD_SAVEWATERMARK, 0);
    PfSetModalHook(nullptr, nullptr);
    const int expected = depth > 8 ? IMGTYPE_PNG : IMGTYPE_GIF;
    EXPECT_EQ(g_offered, kqImage_GetImageTypeName(expected, IMGTYPE_NAME_FILTERALL)) << depth;
  }
}

}  // namespace

}  // namespace view_store_test
