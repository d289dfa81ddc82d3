// The clipboard as the X selection and drag and drop with other programs, under Xvfb: xclip
// reads and writes text, PNG (decoded and made by Pillow) and uri-lists, also above the INCR
// step; a GTK program drops files onto a window and receives them from DoDragDrop. The
// conversions' bounds are checked on their own first.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "display/selection.h"
#include "display/transfer.h"
#include "display/x11_internal.h"
#include "message_pump.h"
#include "windows.h"
#include "xvfb.h"

namespace selection_test {  // one unity batch may hold several test files

namespace {

using pftest::PumpMessagesUntil;

std::string Utf8(const char8_t* s) { return reinterpret_cast<const char*>(s); }

std::string Shell(const std::string& cmd) {
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return out;
  char buf[65536];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  return out;
}

// The tests' temporary folder without a final slash.
std::string TempFolder() {
  std::string d = testing::TempDir();
  while (d.size() > 1 && d.back() == '/') d.pop_back();
  return d;
}

std::string TempFile(const std::string& name, const std::string& bytes) {
  std::string path = testing::TempDir() + "/" + name;
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

// ---- conversions ---------------------------------------------------------------------------

TEST(Transfer, TextBecomesShiftJisOrIsRefused) {
  struct Case {
    std::string utf8;
    bool ok;
    std::string sjis;  // literals are Shift-JIS at run time
  } cases[] = {
      {Utf8(u8"漢字かな\nabc"), true, "漢字かな\r\nabc"},
      {"a\r\nb\nc", true, "a\r\nb\r\nc"},       // line ends become CR LF
      {Utf8(u8"ｶﾀｶﾅ"), true, "ｶﾀｶﾅ"},           // half-width kana: single bytes
      {Utf8(u8"emoji \U0001F600"), false, ""},  // no Shift-JIS form: refused, never "?"
      {Utf8(u8"한국어"), false, ""},
      {"bad \xC3(", false, ""},  // not UTF-8
  };
  for (const Case& c : cases) {
    std::string out;
    EXPECT_EQ(pfx::SjisFromUtf8(c.utf8, &out), c.ok) << c.utf8;
    if (c.ok) {
      EXPECT_EQ(out, c.sjis) << c.utf8;
    }
  }
  std::string back;
  ASSERT_TRUE(pfx::Utf8FromSjis("漢字\r\nx", &back));
  EXPECT_EQ(back, Utf8(u8"漢字\nx"));
}

TEST(Transfer, OnlyLocalFileUrisBecomePaths) {
  char host[256] = {};
  gethostname(host, sizeof host - 1);
  std::string list =
      "# a comment\r\n"
      "file:///tmp/a%20b.jpg\r\n"
      "file://localhost/tmp/%E5%86%99%E7%9C%9F.png\r\n" +
      std::string("file://") + host + "/tmp/own\n" +
      "file://elsewhere.example/tmp/remote\r\n"
      "http://example.org/x.jpg\r\n"
      "file:///tmp/zero%00byte\r\n"
      "file:///tmp/cut%2\r\n"
      "file:relative\r\n"
      "FILE:/tmp/plain\r\n" +
      // Raw UTF-8, not percent-encoded, as some programs send it: in a URI and as a plain path.
      Utf8(u8"file:///tmp/生 の 名前.jpg\r\n/tmp/素の パス.png\r\nrelative/path");
  std::vector<std::string> paths;
  ASSERT_TRUE(pfx::PathsFromUriList(list, &paths));
  EXPECT_EQ(paths, (std::vector<std::string>{"/tmp/a b.jpg", Utf8(u8"/tmp/写真.png"), "/tmp/own",
                                             "/tmp/plain", Utf8(u8"/tmp/生 の 名前.jpg"),
                                             Utf8(u8"/tmp/素の パス.png")}));
  EXPECT_FALSE(pfx::PathsFromUriList("http://example.org/\r\nfile://far/x\r\n", &paths));
  // The list is bounded.
  std::string many;
  for (size_t i = 0; i < pfx::kMaxFiles + 10; ++i) many += "file:///tmp/f\n";
  ASSERT_TRUE(pfx::PathsFromUriList(many, &paths));
  EXPECT_EQ(paths.size(), pfx::kMaxFiles);
}

TEST(Transfer, PicturesAreDecodedWithinBounds) {
  std::vector<uint8_t> dib;
  EXPECT_FALSE(pfx::DibFromPng("not a png", &dib));
  EXPECT_FALSE(pfx::DibFromBmp("BM short", &dib));
  // A PNG header declaring 20000 x 20000 pixels is refused before anything is allocated.
  std::string png = Shell(
      "/usr/bin/python3 -c \"import sys,io;from PIL import Image;"
      "b=io.BytesIO();Image.new('RGB',(1,1)).save(b,'PNG');"
      "sys.stdout.buffer.write(b.getvalue())\"");
  ASSERT_GT(png.size(), 33u);
  std::string huge = png;
  // IHDR width and height (big-endian) at 16 and 20; the header CRC is not what is refused.
  const unsigned char dims[8] = {0, 0, 0x4E, 0x20, 0, 0, 0x4E, 0x20};
  memcpy(huge.data() + 16, dims, 8);
  EXPECT_FALSE(pfx::DibFromPng(huge, &dib));
  ASSERT_TRUE(pfx::DibFromPng(png, &dib));
  BITMAPINFOHEADER h;
  memcpy(&h, dib.data(), sizeof h);
  EXPECT_EQ(h.biWidth, 1);
  EXPECT_EQ(h.biHeight, 1);
  EXPECT_EQ(h.biBitCount, 24);
}

// ---- the clipboard as CLIPBOARD ------------------------------------------------------------

class SelectionTest : public testing::Test {
 protected:
  void SetUp() override {
    auto& x = pftest::Xvfb::Get();
    ASSERT_TRUE(x.ok()) << "Xvfb did not start";
    if (Shell("command -v xclip").empty()) GTEST_SKIP() << "xclip not installed";
    window_ = CreateWindowExA(0, "STATIC", "clipboard", WS_OVERLAPPED, 0, 0, 100, 100, nullptr,
                              nullptr, nullptr, nullptr);
    ASSERT_NE(window_, nullptr);
    ASSERT_NE(pfx::display(), nullptr) << "the layer did not open the display";
  }
  void TearDown() override {
    // Taking the selection back ends the xclip that served it.
    Put(CF_TEXT, std::string("end\0", 4));
    DestroyWindow(window_);
  }
  void Put(UINT format, const std::string& bytes) {
    ASSERT_TRUE(OpenClipboard(window_));
    EmptyClipboard();
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
    memcpy(GlobalLock(h), bytes.data(), bytes.size());
    GlobalUnlock(h);
    EXPECT_TRUE(SetClipboardData(format, h));
    CloseClipboard();
  }
  // The clipboard's `format` as bytes (empty when it has none), after xclip took CLIPBOARD.
  std::string Get(UINT format) {
    std::string out;
    if (!OpenClipboard(window_)) return out;
    if (HANDLE h = GetClipboardData(format)) {
      out.assign(static_cast<const char*>(GlobalLock(h)), GlobalSize(h));
      GlobalUnlock(h);
    }
    CloseClipboard();
    return out;
  }
  // xclip owns CLIPBOARD with `file` as `type` (it serves from the background).
  void Offer(const std::string& type, const std::string& file) {
    Display* d = pfx::display();
    Atom clipboard = XInternAtom(d, "CLIPBOARD", False);
    Window before = XGetSelectionOwner(d, clipboard);
    std::string started = Shell("xclip -selection clipboard -t '" + type + "' -i '" + file +
                                "' >/dev/null 2>&1; echo done");
    ASSERT_EQ(started, "done\n");
    ASSERT_TRUE(PumpMessagesUntil([&] {
      Window w = XGetSelectionOwner(d, clipboard);
      return w != None && w != before && w != pfx::selection_window();
    }));
  }
  HWND window_ = nullptr;
};

// Pixels of a packed 24-bit bottom-up DIB as RGB rows top down (Pillow's order).
std::string RgbOfDib(const std::string& dib) {
  BITMAPINFOHEADER h;
  memcpy(&h, dib.data(), sizeof h);
  size_t stride = (size_t(h.biWidth) * 3 + 3) & ~size_t(3);
  std::string rgb;
  for (int y = h.biHeight - 1; y >= 0; --y)
    for (int x = 0; x < h.biWidth; ++x) {
      const char* p = dib.data() + sizeof h + size_t(y) * stride + size_t(x) * 3;
      rgb += {p[2], p[1], p[0]};
    }
  return rgb;
}

// A picture of noise made by Pillow: its PNG file and its RGB bytes.
void Noise(int w, int h, const std::string& png, std::string* rgb) {
  *rgb = Shell(
      "/usr/bin/python3 -c \"import sys,random;from PIL import Image;random.seed(7);"
      "im=Image.frombytes('RGB',(" +
      std::to_string(w) + "," + std::to_string(h) +
      "),bytes(random.randrange(256) for _ in range(" + std::to_string(w * h * 3) +
      ")));im.save('" + png + "');sys.stdout.buffer.write(im.tobytes())\"");
}

}  // namespace

TEST_F(SelectionTest, TextGoesBothWaysAlsoInIncrSteps) {
  // Out: xclip reads the suite's Shift-JIS text as UTF-8 with LF line ends.
  std::string big(600 * 1024, 'x');  // above the 256 KiB step: INCR
  for (size_t i = 0; i < big.size(); i += 61) big[i] = '\n';
  for (const std::string& text : {std::string("漢字テキスト\r\n2行目"), big}) {
    Put(CF_TEXT, text + '\0');
    std::string want = text == big ? big : Utf8(u8"漢字テキスト\n2行目");
    std::string got = Shell("xclip -selection clipboard -t UTF8_STRING -o");
    EXPECT_EQ(got.size(), want.size());
    EXPECT_TRUE(got == want);
    EXPECT_TRUE(
        Shell("xclip -selection clipboard -t TARGETS -o").find("text/plain;charset=utf-8") !=
        std::string::npos);
  }
  // In: xclip's UTF-8 arrives as CF_TEXT (INCR from xclip above its own step).
  std::string bigIn(900 * 1024, 'y');
  for (const std::string& text : {Utf8(u8"かな\nカナ"), bigIn}) {
    Offer("UTF8_STRING", TempFile("text_in", text));
    std::string want = text == bigIn ? bigIn : std::string("かな\r\nカナ");
    std::string got = Get(CF_TEXT);
    EXPECT_EQ(got.size(), want.size() + 1);
    EXPECT_TRUE(got == want + '\0');
  }
  // Text without a Shift-JIS form is refused: no CF_TEXT at all.
  Offer("UTF8_STRING", TempFile("emoji", Utf8(u8"smile \U0001F600")));
  EXPECT_FALSE(IsClipboardFormatAvailable(CF_TEXT));
}

TEST_F(SelectionTest, PicturesGoAsPngBothWays) {
  // In: Pillow's PNG, read back through CF_DIB, pixel for pixel.
  for (auto [w, h] : {std::pair{7, 5}, std::pair{300, 400}}) {  // the second one above a step
    std::string png = testing::TempDir() + "/in.png", rgb;
    Noise(w, h, png, &rgb);
    ASSERT_EQ(rgb.size(), size_t(w * h * 3));
    Offer("image/png", png);
    std::string dib = Get(CF_DIB);
    ASSERT_GE(dib.size(), sizeof(BITMAPINFOHEADER));
    EXPECT_TRUE(RgbOfDib(dib) == rgb) << w;
  }
  // Out: the suite's DIB as PNG, decoded by Pillow.
  std::string dib = Get(CF_DIB);  // the 300 x 400 noise, now offered again by the suite
  ASSERT_FALSE(dib.empty());
  Put(CF_DIB, dib);
  std::string out = testing::TempDir() + "/out.png";
  Shell("xclip -selection clipboard -t image/png -o > '" + out + "'");
  std::string rgb = Shell(
      "/usr/bin/python3 -c \"import sys;from PIL import Image;"
      "im=Image.open('" +
      out +
      "');sys.stdout.buffer.write("
      "im.mode.encode()+b' '+im.convert('RGB').tobytes())\"");
  EXPECT_TRUE(rgb == "RGB " + RgbOfDib(dib));
  EXPECT_TRUE(Shell("xclip -selection clipboard -t image/bmp -o").substr(0, 2) == "BM");
}

TEST_F(SelectionTest, FilesGoAsUriLists) {
  std::string dir = TempFolder() + "/sel files";
  Shell("mkdir -p '" + dir + "' && touch '" + dir + "/a.jpg' '" + dir + "/" + Utf8(u8"写真") +
        ".png'");
  // In: a uri-list becomes CF_HDROP with the suite's names (an alias for what Shift-JIS lacks).
  std::string list = "file://" + dir + "/a.jpg\r\nfile://" + dir + "/%E5%86%99%E7%9C%9F.png\r\n";
  for (size_t i = 0; i < list.size(); ++i)
    if (list[i] == ' ') list.replace(i, 1, "%20");
  Offer("text/uri-list", TempFile("list", list));
  ASSERT_TRUE(IsClipboardFormatAvailable(CF_HDROP));
  ASSERT_TRUE(OpenClipboard(window_));
  HDROP drop = static_cast<HDROP>(GetClipboardData(CF_HDROP));
  ASSERT_EQ(DragQueryFileA(drop, 0xFFFFFFFF, nullptr, 0), 2u);
  char name[MAX_PATH], want[MAX_PATH];
  DragQueryFileA(drop, 0, name, sizeof name);
  PfFromLinuxPath((dir + "/a.jpg").c_str(), want, sizeof want);
  EXPECT_STREQ(name, want);
  DragQueryFileA(drop, 1, name, sizeof name);
  PfFromLinuxPath((dir + "/" + Utf8(u8"写真") + ".png").c_str(), want, sizeof want);
  EXPECT_STREQ(name, want);
  // Out: the same block offered by the suite reads back as file URIs.
  SIZE_T size = GlobalSize(drop);
  std::string bytes(static_cast<const char*>(GlobalLock(drop)), size);
  GlobalUnlock(drop);
  CloseClipboard();
  Put(CF_HDROP, bytes);
  std::string out = Shell("xclip -selection clipboard -t text/uri-list -o");
  std::string expect = list;
  EXPECT_EQ(out, expect);
  std::string gnome = Shell("xclip -selection clipboard -t x-special/gnome-copied-files -o");
  EXPECT_EQ(gnome.substr(0, 5), "copy\n");
}

// ---- drag and drop with a GTK program ------------------------------------------------------

namespace {

const char kGtkScript[] = R"(
import sys, gi
gi.require_version('Gtk', '3.0')
from gi.repository import Gtk, Gdk, GLib
mode, x, y = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
win = Gtk.Window(type=Gtk.WindowType.POPUP)
win.move(x, y)
win.set_default_size(120, 120)
box = Gtk.EventBox()
win.add(box)
targets = [Gtk.TargetEntry.new('text/uri-list', 0, 0)]
uris = sys.argv[4:]
lifetime = 20000
if mode == 'source':
    box.drag_source_set(Gdk.ModifierType.BUTTON1_MASK, targets, Gdk.DragAction.COPY)
    box.connect('drag-data-get', lambda w, ctx, data, info, t: data.set_uris(uris))
    box.connect('drag-end', lambda w, ctx: GLib.timeout_add(300, Gtk.main_quit))
else:  # a drop target that prints what it receives, living the milliseconds given
    lifetime = int(sys.argv[4])
    box.drag_dest_set(Gtk.DestDefaults.ALL, targets, Gdk.DragAction.COPY | Gdk.DragAction.LINK)
    def received(w, ctx, x, y, data, info, t):
        for uri in data.get_uris():
            print(uri, flush=True)
        GLib.timeout_add(300, Gtk.main_quit)
    box.connect('drag-data-received', received)
win.show_all()
def ready():
    print('ready', flush=True)
    return False
GLib.timeout_add(300, ready)
GLib.timeout_add(lifetime, Gtk.main_quit)
Gtk.main()
)";

std::vector<std::string> g_dropped;  // Linux paths of the names of WM_DROPFILES

LRESULT CALLBACK DropTargetProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_DROPFILES) {
    HDROP drop = reinterpret_cast<HDROP>(w);
    UINT n = DragQueryFileA(drop, 0xFFFFFFFF, nullptr, 0);
    for (UINT i = 0; i < n; ++i) {
      char name[MAX_PATH], path[4096];
      DragQueryFileA(drop, i, name, sizeof name);
      PfToLinuxPath(name, path, sizeof path);
      g_dropped.push_back(path);
    }
    DragFinish(drop);
    return 0;
  }
  return DefWindowProcA(h, m, w, l);
}

// The GTK helper, started in the background; its output is read from a pipe.
struct Gtk {
  FILE* out = nullptr;
  bool Start(const std::string& args) {
    std::string script = TempFile("gtk_dnd.py", kGtkScript);
    out = popen(("/usr/bin/python3 '" + script + "' " + args + " 2>/dev/null").c_str(), "r");
    char line[4096];
    return out && fgets(line, sizeof line, out) && std::string(line) == "ready\n";
  }
  std::string Rest() {
    std::string s;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, out)) > 0) s.append(buf, n);
    pclose(out);
    out = nullptr;
    return s;
  }
};

bool HaveGtk() {
  return Shell(
             "/usr/bin/python3 -c \"import gi;gi.require_version('Gtk','3.0');"
             "from gi.repository import Gtk;print('ok')\" 2>/dev/null") == "ok\n" &&
         !Shell("command -v xdotool").empty();
}

}  // namespace

TEST(Xdnd, GtkDropsFilesOntoAWindowThatAcceptsThem) {
  ASSERT_TRUE(pftest::Xvfb::Get().ok());
  if (!HaveGtk()) GTEST_SKIP() << "python3-gi with GTK 3 or xdotool missing";
  WNDCLASSA wc{};
  wc.lpfnWndProc = DropTargetProc;
  wc.lpszClassName = "XdndTarget";
  RegisterClassA(&wc);
  HWND target = CreateWindowExA(WS_EX_ACCEPTFILES, "XdndTarget", "target", WS_POPUP | WS_VISIBLE,
                                100, 100, 200, 200, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(target, nullptr);
  UpdateWindow(target);
  PumpMessagesUntil([] { return false; }, 300);
  std::string dir = TempFolder();
  Gtk gtk;
  ASSERT_TRUE(gtk.Start("source 500 100 'file://" + dir + "/a%20b.jpg' 'file://" + dir +
                        "/%E5%86%99.png' 'http://example.org/skipped'"));
  g_dropped.clear();
  Shell(
      "xdotool mousemove 560 160 mousedown 1 sleep 0.2 mousemove 540 170 sleep 0.2 "
      "mousemove 400 180 sleep 0.2 mousemove 200 200 sleep 0.3 mousemove 205 205 sleep 0.3 "
      "mouseup 1 &");
  EXPECT_TRUE(PumpMessagesUntil([] { return !g_dropped.empty(); }, 10000));
  EXPECT_EQ(g_dropped,
            (std::vector<std::string>{dir + "/a b.jpg", dir + "/" + Utf8(u8"写") + ".png"}));
  gtk.Rest();
  DestroyWindow(target);
}

namespace {

// What DoDragDrop drags: a list of names (CF_HDROP), and a person's drop source (the left
// button held, Escape cancels).
class FileData : public IDataObject {
 public:
  explicit FileData(std::vector<std::string> names) : names_(std::move(names)) {}
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    *ppv = riid == IID_IUnknown || riid == IID_IDataObject ? this : nullptr;
    return *ppv ? S_OK : E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  HRESULT STDMETHODCALLTYPE GetData(FORMATETC* f, STGMEDIUM* m) override {
    if (QueryGetData(f) != S_OK) return DV_E_FORMATETC;
    DROPFILES head{sizeof(DROPFILES), {0, 0}, FALSE, FALSE};
    std::string bytes(reinterpret_cast<const char*>(&head), sizeof head);
    for (auto& n : names_) bytes += n + '\0';
    bytes += '\0';
    m->tymed = TYMED_HGLOBAL;
    m->hGlobal = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
    memcpy(GlobalLock(m->hGlobal), bytes.data(), bytes.size());
    GlobalUnlock(m->hGlobal);
    m->pUnkForRelease = nullptr;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE QueryGetData(FORMATETC* f) override {
    return f->cfFormat == CF_HDROP && (f->tymed & TYMED_HGLOBAL) ? S_OK : DV_E_FORMATETC;
  }
  HRESULT STDMETHODCALLTYPE GetCanonicalFormatEtc(FORMATETC*, FORMATETC*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE SetData(FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE EnumFormatEtc(DWORD, IEnumFORMATETC**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override {
    return OLE_E_ADVISENOTSUPPORTED;
  }
  HRESULT STDMETHODCALLTYPE DUnadvise(DWORD) override { return OLE_E_ADVISENOTSUPPORTED; }
  HRESULT STDMETHODCALLTYPE EnumDAdvise(IEnumSTATDATA**) override {
    return OLE_E_ADVISENOTSUPPORTED;
  }

 private:
  std::vector<std::string> names_;
};

class ButtonSource : public IDropSource {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    *ppv = riid == IID_IUnknown || riid == IID_IDropSource ? this : nullptr;
    return *ppv ? S_OK : E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  HRESULT STDMETHODCALLTYPE QueryContinueDrag(BOOL escape, DWORD keys) override {
    if (escape) return DRAGDROP_S_CANCEL;
    return keys & MK_LBUTTON ? S_OK : DRAGDROP_S_DROP;
  }
  HRESULT STDMETHODCALLTYPE GiveFeedback(DWORD) override { return DRAGDROP_S_USEDEFAULTCURSORS; }
};

std::vector<std::string> g_dragged;  // the suite's names DoDragDrop drags
struct DragResult {
  bool done = false;
  HRESULT hr = E_FAIL;
  DWORD effect = DROPEFFECT_NONE;
} g_drag;

// A window that starts DoDragDrop when the left button goes down on it, as a person drags
// thumbnails out of a list.
LRESULT CALLBACK DragSourceProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  constexpr UINT_PTR kWatchdog = 1;  // a drag that gets no input is ended by Escape
  if (m == WM_LBUTTONDOWN) {
    FileData data(g_dragged);
    ButtonSource source;
    DWORD effect = DROPEFFECT_NONE;
    SetTimer(h, kWatchdog, 12000, nullptr);
    g_drag.hr = DoDragDrop(&data, &source, DROPEFFECT_COPY | DROPEFFECT_LINK, &effect);
    KillTimer(h, kWatchdog);
    g_drag.effect = effect;
    g_drag.done = true;
    return 0;
  }
  if (m == WM_TIMER && w == kWatchdog) PfInjectKey(VK_ESCAPE, TRUE, 0);
  return DefWindowProcA(h, m, w, l);
}

// xdotool's pointer path through screen points, the button held from the first to the last.
void DragThrough(const std::vector<POINT>& path) {
  std::string cmd = "xdotool";
  for (size_t i = 0; i < path.size(); ++i) {
    cmd += " mousemove " + std::to_string(path[i].x) + " " + std::to_string(path[i].y);
    cmd += i == 0 ? " mousedown 1 sleep 0.3" : " sleep 0.3";
  }
  Shell(cmd + " mouseup 1");
}

}  // namespace

// DoDragDrop for a person at the display: the pointer leaves the suite's window for a GTK
// drop target, which receives the names as file URIs; then a drag goes out over the GTK
// window and back onto a suite window that accepts files, where WM_DROPFILES arrives.
TEST(Xdnd, DoDragDropDragsFilesToAGtkWindowAndBack) {
  ASSERT_TRUE(pftest::Xvfb::Get().ok());
  if (!HaveGtk()) GTEST_SKIP() << "python3-gi with GTK 3 or xdotool missing";
  WNDCLASSA wc{};
  wc.lpfnWndProc = DragSourceProc;
  wc.lpszClassName = "XdndSource";
  RegisterClassA(&wc);
  wc.lpfnWndProc = DropTargetProc;
  wc.lpszClassName = "XdndTarget";
  RegisterClassA(&wc);
  HWND from = CreateWindowExA(0, "XdndSource", "from", WS_POPUP | WS_VISIBLE, 100, 100, 200, 200,
                              nullptr, nullptr, nullptr, nullptr);
  HWND to = CreateWindowExA(WS_EX_ACCEPTFILES, "XdndTarget", "to", WS_POPUP | WS_VISIBLE, 100, 500,
                            200, 150, nullptr, nullptr, nullptr, nullptr);
  ASSERT_TRUE(from && to);
  PumpMessagesUntil([] { return false; }, 300);
  std::string dir = TempFolder();
  std::vector<std::string> paths = {dir + "/a b.jpg", dir + "/" + Utf8(u8"写") + ".png"};
  g_dragged.clear();
  for (auto& p : paths) {
    TempFile(p.substr(dir.size() + 1), "x");
    char name[MAX_PATH];
    ASSERT_GT(PfFromLinuxPath(p.c_str(), name, sizeof name), 0u);
    g_dragged.push_back(name);
  }

  Gtk gtk;
  ASSERT_TRUE(gtk.Start("target 500 100 15000"));
  g_drag = DragResult{};
  std::thread drag([] {
    DragThrough({{200, 200}, {250, 210}, {400, 200}, {550, 150}, {560, 160}});
  });
  EXPECT_TRUE(PumpMessagesUntil([] { return g_drag.done; }, 15000));
  drag.join();
  EXPECT_EQ(g_drag.hr, DRAGDROP_S_DROP);
  EXPECT_EQ(g_drag.effect, DWORD(DROPEFFECT_COPY));
  EXPECT_EQ(gtk.Rest(), "file://" + dir + "/a%20b.jpg\nfile://" + dir + "/%E5%86%99.png\n");

  // Out over the GTK window and back: the suite's own drop.
  ASSERT_TRUE(gtk.Start("target 500 100 4000"));
  g_drag = DragResult{};
  g_dropped.clear();
  drag = std::thread([] {
    DragThrough({{200, 200}, {400, 200}, {560, 160}, {400, 400}, {200, 560}, {205, 565}});
  });
  EXPECT_TRUE(PumpMessagesUntil([] { return g_drag.done; }, 15000));
  drag.join();
  EXPECT_EQ(g_drag.hr, DRAGDROP_S_DROP);
  EXPECT_TRUE(PumpMessagesUntil([] { return !g_dropped.empty(); }));
  EXPECT_EQ(g_dropped, paths);
  EXPECT_EQ(gtk.Rest(), "") << "the GTK window received nothing";
  DestroyWindow(from);
  DestroyWindow(to);
}

}  // namespace selection_test
