// Dropped-file lists (good and damaged blocks, names cut at character boundaries, ANSI and
// wide lists) and OLE drag and drop driven by injected input under the modal hook.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "message_pump.h"
#include "windows.h"

namespace dragdrop_test {  // one unity batch may hold several test files

namespace {

// A DROPFILES block: the header, then `list` (the names with their zeros, as bytes).
HGLOBAL Block(const std::string& list, BOOL wide = FALSE, DWORD offset = 20, POINT pt = {5, 6},
              BOOL nc = FALSE) {
  DROPFILES head{offset, pt, nc, wide};
  std::string bytes(reinterpret_cast<const char*>(&head), sizeof head);
  bytes += list;
  HGLOBAL g = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
  memcpy(GlobalLock(g), bytes.data(), bytes.size());
  GlobalUnlock(g);
  return g;
}

std::string Utf16Bytes(const std::u16string& s) {
  return std::string(reinterpret_cast<const char*>(s.data()), s.size() * 2);
}

// A literal with its inner zeros.
#define LIST(s) std::string(s, sizeof(s) - 1)
#define WLIST(s) std::u16string(s, sizeof(s) / 2 - 1)

HDROP AsDrop(HGLOBAL g) { return reinterpret_cast<HDROP>(g); }

std::string Name(HDROP d, UINT i, UINT cch = 260) {
  std::string buf(cch + 1, '#');
  UINT n = DragQueryFileA(d, i, buf.data(), cch);
  EXPECT_EQ(buf[n], '\0');
  return buf.substr(0, n);
}

TEST(DroppedFiles, ListsAreReadByTheirRules) {
  HDROP ansi = AsDrop(Block(LIST("C:\\写真\\花.jpg\0C:\\a b\\c.bmp\0\0")));
  EXPECT_EQ(DragQueryFileA(ansi, 0xFFFFFFFF, nullptr, 0), 2u);
  EXPECT_EQ(DragQueryFileA(ansi, 0, nullptr, 0), 14u);  // bytes of the Shift-JIS name
  EXPECT_EQ(Name(ansi, 0), "C:\\写真\\花.jpg");
  EXPECT_EQ(Name(ansi, 1), "C:\\a b\\c.bmp");
  EXPECT_EQ(DragQueryFileA(ansi, 2, nullptr, 0), 0u);
  // At most cch - 1 bytes, never half a character: "C:\写" is 5 bytes.
  EXPECT_EQ(Name(ansi, 0, 6), "C:\\写");
  EXPECT_EQ(Name(ansi, 0, 5), "C:\\");
  EXPECT_EQ(Name(ansi, 0, 1), "");
  WCHAR w[32];
  EXPECT_EQ(DragQueryFileW(ansi, 0, w, 32), 11u);
  EXPECT_EQ(std::u16string(w), u"C:\\写真\\花.jpg");
  POINT pt{};
  EXPECT_TRUE(DragQueryPoint(ansi, &pt));
  EXPECT_EQ(pt.x, 5);
  EXPECT_EQ(pt.y, 6);
  DragFinish(ansi);
  // A finished block is gone: it counts no files.
  EXPECT_EQ(DragQueryFileA(ansi, 0xFFFFFFFF, nullptr, 0), 0u);

  // Wide lists convert to Shift-JIS; a cut keeps surrogate pairs whole.
  HDROP wide =
      AsDrop(Block(Utf16Bytes(WLIST(u"D:\\写真.png\0E:\\x😀\0\0")), TRUE, 20, {1, 2}, TRUE));
  EXPECT_EQ(DragQueryFileA(wide, 0xFFFFFFFF, nullptr, 0), 2u);
  EXPECT_EQ(Name(wide, 0), "D:\\写真.png");
  EXPECT_EQ(DragQueryFileW(wide, 1, w, 6), 4u);  // "E:\x" and not half of the emoji
  EXPECT_EQ(DragQueryFileW(wide, 1, w, 7), 6u);
  EXPECT_FALSE(DragQueryPoint(wide, &pt));  // outside the client area
  DragFinish(wide);

  // Damaged blocks count no files and read nothing.
  struct {
    const char* what;
    HGLOBAL block;
  } bad[] = {
      {"no final zero", Block(LIST("C:\\a.jpg\0C:\\b"))},
      {"list offset past the end", Block(LIST("C:\\a.jpg\0\0"), FALSE, 400)},
      {"list offset inside the header", Block(LIST("C:\\a.jpg\0\0"), FALSE, 8)},
      {"wide list ending in half a unit", Block(LIST("a\0\0"), TRUE)},
      {"shorter than the header", GlobalAlloc(GMEM_MOVEABLE, 12)},
  };
  for (auto& b : bad) {
    HDROP d = AsDrop(b.block);
    EXPECT_EQ(DragQueryFileA(d, 0xFFFFFFFF, nullptr, 0), 0u) << b.what;
    char buf[8] = "x";
    EXPECT_EQ(DragQueryFileA(d, 0, buf, sizeof buf), 0u) << b.what;
    EXPECT_FALSE(DragQueryPoint(d, &pt)) << b.what;
    DragFinish(d);
  }
  HDROP empty = AsDrop(Block(LIST("\0\0")));
  EXPECT_EQ(DragQueryFileA(empty, 0xFFFFFFFF, nullptr, 0), 0u);
  EXPECT_TRUE(DragQueryPoint(empty, &pt));  // a sound block that lists nothing
  DragFinish(empty);
  EXPECT_FALSE(IsWindowUnicode(GetDesktopWindow()));
}

// ---- OLE drag and drop ------------------------------------------------------------------------

class FileData : public IDataObject {
 public:
  explicit FileData(std::string list) : list_(std::move(list)) {}
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    if (riid == IID_IUnknown || riid == IID_IDataObject) {
      *ppv = this;
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  HRESULT STDMETHODCALLTYPE GetData(FORMATETC* f, STGMEDIUM* m) override {
    if (QueryGetData(f) != S_OK) return DV_E_FORMATETC;
    m->tymed = TYMED_HGLOBAL;
    m->hGlobal = Block(list_, FALSE, 20, {0, 0});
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
  std::string list_;
};

// The usual source: Escape cancels, releasing the button drops.
class Source : public IDropSource {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    *ppv = riid == IID_IUnknown || riid == IID_IDropSource ? this : nullptr;
    return *ppv ? S_OK : E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  HRESULT STDMETHODCALLTYPE QueryContinueDrag(BOOL escape, DWORD keys) override {
    asked.push_back(keys);
    if (escape) return DRAGDROP_S_CANCEL;
    return keys & MK_LBUTTON ? S_OK : DRAGDROP_S_DROP;
  }
  HRESULT STDMETHODCALLTYPE GiveFeedback(DWORD effect) override {
    effects.push_back(effect);
    return DRAGDROP_S_USEDEFAULTCURSORS;
  }
  std::vector<DWORD> asked, effects;
};

std::vector<std::pair<HWND, std::string>> g_drops;  // receiver and the block's bytes

LRESULT CALLBACK DropProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_DROPFILES) {
    HGLOBAL g = reinterpret_cast<HGLOBAL>(w);
    g_drops.emplace_back(h, std::string(static_cast<const char*>(GlobalLock(g)), GlobalSize(g)));
    GlobalUnlock(g);
    DragFinish(reinterpret_cast<HDROP>(w));
    return 0;
  }
  return DefWindowProcA(h, m, w, l);
}

// What the hook does once the drag loop runs: a list of steps (move to a window's client
// point, release the button, press Escape).
struct Step {
  enum { kMove, kRelease, kEscape } kind;
  HWND hwnd;
  POINT pt;
};
std::vector<Step> g_steps;
HWND g_loopWindow = nullptr;

void CALLBACK Drive(HWND hwnd, int kind, void*) {
  if (kind != PF_MODAL_DRAGDROP) return;
  g_loopWindow = hwnd;
  for (const Step& s : g_steps) {
    if (s.kind == Step::kMove) {
      POINT p = s.pt;
      ClientToScreen(s.hwnd, &p);
      PfInjectMouseMove(p.x, p.y, 0);
    } else if (s.kind == Step::kRelease) {
      PfInjectMouseButton(VK_LBUTTON, FALSE, 0);
    } else {
      PfInjectKey(VK_ESCAPE, TRUE, 0);
      PfInjectKey(VK_ESCAPE, FALSE, 0);
    }
  }
}

class DragDropTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WNDCLASSA wc{};
    wc.lpfnWndProc = DropProc;
    wc.lpszClassName = "DragDropTestWindow";
    RegisterClassA(&wc);
    ASSERT_TRUE(SUCCEEDED(OleInitialize(nullptr)));
    // A file-accepting frame with a plain child, and a window that takes no files.
    frame_ = CreateWindowExA(0, "DragDropTestWindow", "", WS_POPUP | WS_VISIBLE, 100, 100, 300, 200,
                             nullptr, nullptr, nullptr, nullptr);
    child_ = CreateWindowExA(0, "DragDropTestWindow", "", WS_CHILD | WS_VISIBLE, 50, 40, 100, 80,
                             frame_, nullptr, nullptr, nullptr);
    plain_ = CreateWindowExA(0, "DragDropTestWindow", "", WS_POPUP | WS_VISIBLE, 500, 100, 100, 100,
                             nullptr, nullptr, nullptr, nullptr);
    DragAcceptFiles(frame_, TRUE);
    EXPECT_TRUE(GetWindowLongA(frame_, GWL_EXSTYLE) & WS_EX_ACCEPTFILES);
    SetForegroundWindow(frame_);
    SetFocus(frame_);
    g_drops.clear();
    PfSetModalHook(Drive, nullptr);
  }
  void TearDown() override {
    PfSetModalHook(nullptr, nullptr);
    PfInjectMouseButton(VK_LBUTTON, FALSE, 0);
    pftest::Pump();
    DestroyWindow(plain_);
    DestroyWindow(frame_);
    OleUninitialize();
  }
  // Presses the left button over the frame (as a drag starts), then runs the drag.
  HRESULT Drag(std::vector<Step> steps, DWORD ok, DWORD* effect) {
    POINT p{10, 10};
    ClientToScreen(frame_, &p);
    PfInjectMouseMove(p.x, p.y, 0);
    PfInjectMouseButton(VK_LBUTTON, TRUE, 0);
    pftest::Pump();
    g_steps = std::move(steps);
    HRESULT hr = DoDragDrop(&data_, &source_, ok, effect);
    pftest::Pump();
    return hr;
  }
  FileData data_{LIST("C:\\写真\\花.jpg\0C:\\b.bmp\0\0")};
  Source source_;
  HWND frame_ = nullptr, child_ = nullptr, plain_ = nullptr;
};

TEST_F(DragDropTest, ReleaseOverAnAcceptingAncestorDeliversTheList) {
  DWORD effect = 99;
  HRESULT hr = Drag({{Step::kMove, plain_, {5, 5}},
                     {Step::kMove, child_, {30, 20}},
                     {Step::kRelease, nullptr, {}}},
                    DROPEFFECT_COPY | DROPEFFECT_LINK, &effect);
  EXPECT_EQ(hr, DRAGDROP_S_DROP);
  EXPECT_EQ(effect, DWORD(DROPEFFECT_COPY));
  EXPECT_NE(g_loopWindow, nullptr);
  EXPECT_FALSE(IsWindow(g_loopWindow));
  // Over the plain window nothing takes the files; over the child its frame does.
  EXPECT_EQ(source_.effects, (std::vector<DWORD>{DROPEFFECT_NONE, DROPEFFECT_COPY}));
  EXPECT_EQ(source_.asked, (std::vector<DWORD>{MK_LBUTTON, MK_LBUTTON, 0}));
  EXPECT_EQ(GetCursor(), LoadCursorA(nullptr, IDC_ARROW));
  ASSERT_EQ(g_drops.size(), 1u);
  EXPECT_EQ(g_drops[0].first, frame_);
  const std::string& b = g_drops[0].second;
  ASSERT_EQ(b.size(), 20u + 25u);
  DROPFILES head;
  memcpy(&head, b.data(), sizeof head);
  EXPECT_EQ(head.pFiles, 20u);
  EXPECT_EQ(head.pt.x, 50 + 30);  // the child's point in the frame's client area
  EXPECT_EQ(head.pt.y, 40 + 20);
  EXPECT_EQ(head.fNC, FALSE);
  EXPECT_EQ(head.fWide, FALSE);
  EXPECT_EQ(b.substr(20), LIST("C:\\写真\\花.jpg\0C:\\b.bmp\0\0"));
}

TEST_F(DragDropTest, EscapeOrNoTargetCancels) {
  DWORD effect = 99;
  EXPECT_EQ(Drag({{Step::kMove, child_, {30, 20}}, {Step::kEscape, nullptr, {}}}, DROPEFFECT_COPY,
                 &effect),
            DRAGDROP_S_CANCEL);
  EXPECT_EQ(effect, DWORD(DROPEFFECT_NONE));
  EXPECT_EQ(GetCapture(), nullptr);
  effect = 99;
  EXPECT_EQ(Drag({{Step::kMove, plain_, {5, 5}}, {Step::kRelease, nullptr, {}}}, DROPEFFECT_COPY,
                 &effect),
            DRAGDROP_S_CANCEL);
  EXPECT_EQ(effect, DWORD(DROPEFFECT_NONE));
  EXPECT_EQ(GetCursor(), LoadCursorA(nullptr, IDC_NO));
  // Only a move is allowed: the frame still takes the files.
  EXPECT_EQ(Drag({{Step::kMove, frame_, {1, 1}}, {Step::kRelease, nullptr, {}}}, DROPEFFECT_MOVE,
                 &effect),
            DRAGDROP_S_DROP);
  EXPECT_EQ(effect, DWORD(DROPEFFECT_MOVE));
  EXPECT_EQ(g_drops.size(), 1u);
  // Without a hook the loop ends at once and is recorded.
  PfSetModalHook(nullptr, nullptr);
  PfGetModalRecords(nullptr, 0);
  PfModalRecord records[4];
  PfGetModalRecords(records, 4);
  EXPECT_EQ(DoDragDrop(&data_, &source_, DROPEFFECT_COPY, &effect), DRAGDROP_S_CANCEL);
  ASSERT_EQ(PfGetModalRecords(records, 4), 1);
  EXPECT_EQ(records[0].kind, PF_MODAL_DRAGDROP);
  EXPECT_EQ(DoDragDrop(nullptr, &source_, DROPEFFECT_COPY, &effect), E_INVALIDARG);
}

class Counted : public IUnknown {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
  ULONG STDMETHODCALLTYPE Release() override { return --refs; }
  ULONG refs = 1;
};

TEST(StgMedium, ReleaseFreesOrHandsBack) {
  STGMEDIUM m{};
  m.tymed = TYMED_HGLOBAL;
  m.hGlobal = GlobalAlloc(GMEM_MOVEABLE, 8);
  HGLOBAL g = m.hGlobal;
  ReleaseStgMedium(&m);
  EXPECT_EQ(GlobalFlags(g), UINT(GMEM_INVALID_HANDLE));
  EXPECT_EQ(m.tymed, DWORD(TYMED_NULL));
  // With an owner the memory stays its own: only the owner is released.
  Counted owner;
  m.tymed = TYMED_HGLOBAL;
  m.hGlobal = g = GlobalAlloc(GMEM_MOVEABLE, 8);
  m.pUnkForRelease = &owner;
  ReleaseStgMedium(&m);
  EXPECT_NE(GlobalFlags(g), UINT(GMEM_INVALID_HANDLE));
  EXPECT_EQ(owner.refs, 0u);
  GlobalFree(g);
  m.tymed = TYMED_GDI;
  m.hBitmap = CreateBitmap(2, 2, 1, 32, nullptr);
  HBITMAP bm = m.hBitmap;
  ReleaseStgMedium(&m);
  EXPECT_EQ(GetObjectType(bm), 0u);
}

}  // namespace

}  // namespace dragdrop_test
#undef LIST
#undef WLIST
