// The watermark calls on a view: the selection frame is taken out around the work on the
// picture the view shows, progress goes to any view, nothing goes to other windows, and an
// embedding that would replace the shown picture is refused.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "stego_support.h"
#include "view_support.h"

namespace stego_view_test {  // one unity batch may hold several test files

namespace {

struct Sent {
  UINT message;
  WPARAM wParam;
  int state;  // progress state, or the frame message's answer
  bool operator==(const Sent&) const = default;
};
std::vector<Sent> g_sent;
WNDPROC g_viewProc = nullptr;
LRESULT g_kind = CTLKIND_WATERMARK;
bool g_frameHidden = false;  // the recording view answers IVM_HIDESELFRAME with "was hidden"

UINT Progress() { return RegisterWindowMessageA("IPI_Progress"); }

void Record(UINT message, WPARAM wParam, LPARAM lParam, LRESULT answer) {
  if (message == Progress())
    g_sent.push_back({message, wParam, ((ProgressState*)lParam)->state});
  else if (message == IVM_HIDESELFRAME)
    g_sent.push_back({message, wParam, int(answer != 0)});
  else if (message == IVM_SHOWSELFRAME || message == IVM_ANIMATESELFRAME)
    g_sent.push_back({message, wParam, 0});
}

// A real view control whose messages are recorded on their way in.
LRESULT CALLBACK RecordingView(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  LRESULT answer = CallWindowProcA(g_viewProc, hwnd, message, wParam, lParam);
  if (message == IVM_HIDESELFRAME && g_frameHidden) answer = 1;
  Record(message, wParam, lParam, answer);
  return answer;
}

// A window of another class that answers IVM_GETKIND like a view.
LRESULT CALLBACK StandIn(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == IVM_GETKIND) return g_kind;
  Record(message, wParam, lParam, 0);
  return DefWindowProcA(hwnd, message, wParam, lParam);
}

struct StandInWindow {
  HWND hwnd;
  StandInWindow() {
    static const ATOM atom = [] {
      WNDCLASSA wc{};
      wc.lpfnWndProc = StandIn;
      wc.lpszClassName = "StegoStandInView";
      return RegisterClassA(&wc);
    }();
    (void)atom;
    hwnd = CreateWindowExA(0, "StegoStandInView", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                           nullptr, nullptr);
  }
  ~StandInWindow() { DestroyWindow(hwnd); }
};

// A picture carrying a stream, shown by a recording view control.
struct ShownPicture {
  viewtest::Host host{64, 48};
  DibImage* picture = nullptr;
  ShownPicture() {
    dibtest::Dib d(64, 48, 24);
    dibtest::PaintRamps(d);
    picture = &host.State()->picture;
    DIB_ConvertBitCount1(d.header, d.bits, 24, &picture->header, &picture->bits);
    int method = 13;
    const std::string data = "payload";
    EXPECT_EQ(kqStego_Embed(&picture->header, &picture->bits, data.data(), DWORD(data.size()), 0, 0,
                            nullptr, 0, &method, 1),
              1);
    g_viewProc = (WNDPROC)SetWindowLongPtrA(host.view, GWLP_WNDPROC, (LONG_PTR)RecordingView);
    g_sent.clear();
  }
  ~ShownPicture() { SetWindowLongPtrA(host.view, GWLP_WNDPROC, (LONG_PTR)g_viewProc); }
};

std::vector<Sent> Around(int kind, bool frame, int hidden) {
  std::vector<Sent> out;
  if (frame) out.push_back({IVM_HIDESELFRAME, 0, hidden});
  if (kind) out.push_back({Progress(), WPARAM(kind), PROGRESS_BEGIN});
  if (kind) out.push_back({Progress(), WPARAM(kind), PROGRESS_END});
  if (frame && !hidden) {
    out.push_back({IVM_SHOWSELFRAME, 0, 0});
    out.push_back({IVM_ANIMATESELFRAME, 1, 0});
  }
  return out;
}

}  // namespace

TEST(StegoView, TheShownPictureLosesItsFrameAroundTheWork) {
  ShownPicture v;
  BYTE* payload = nullptr;
  EXPECT_EQ(ExtractInView(v.host.view, v.picture->header, v.picture->bits, 0, nullptr, &payload),
            7);
  kqFree(payload);
  ASSERT_FALSE(g_sent.empty());
  const int hidden = g_sent[0].state;
  EXPECT_EQ(g_sent, Around(PROGRESS_OP_EXTRACT, true, hidden));

  g_sent.clear();
  int flags = 0;
  EXPECT_EQ(IsEmbeddedInView(v.host.view, v.picture->header, v.picture->bits, &flags), 1);
  EXPECT_EQ(flags, 1);
  EXPECT_EQ(g_sent, Around(0, true, hidden));

  // A frame hidden before the call stays hidden.
  g_frameHidden = true;
  g_sent.clear();
  int method = 13;
  EXPECT_GT(GetMaxEmbedSizeInView(v.host.view, v.picture->header, v.picture->bits, 0, &method), 0);
  EXPECT_EQ(g_sent, Around(PROGRESS_OP_EMBEDSIZE, true, 1));
  g_frameHidden = false;
}

TEST(StegoView, ACopyOrAnotherWindowGetsProgressOnlyAndNoWindowNothing) {
  ShownPicture v;
  BITMAPINFOHEADER* header = nullptr;
  BYTE* bits = nullptr;
  ASSERT_EQ(DIB_ConvertBitCount1(v.picture->header, v.picture->bits, 24, &header, &bits), 1);
  int method = 13;
  EXPECT_EQ(EmbedInView(v.host.view, &header, &bits, "abc", 3, 0, 0, nullptr, 0, &method), 1);
  EXPECT_EQ(g_sent, Around(PROGRESS_OP_EMBED, false, 0));

  StandInWindow standIn;
  for (LRESULT kind : {LRESULT(CTLKIND_WMPREVIEW), LRESULT(0)}) {
    g_kind = kind;
    g_sent.clear();
    StegoFileHeader list{};
    EXPECT_EQ(GetFileHeaderFromDIBInView(standIn.hwnd, header, bits, 0, nullptr, &list), 0)
        << "the picture holds no item stream";
    EXPECT_EQ(g_sent, Around(kind ? PROGRESS_OP_EXTRACT : 0, false, 0)) << kind;
  }
  g_kind = CTLKIND_WATERMARK;
  g_sent.clear();
  int flags = 0;
  EXPECT_EQ(IsEmbeddedInView(nullptr, header, bits, &flags), 1);
  EXPECT_TRUE(g_sent.empty());
  DIB_Free(header, bits);
}

TEST(StegoView, AnEmbeddingThatWouldReplaceTheShownPictureIsRefused) {
  ShownPicture v;
  BITMAPINFOHEADER* header = v.picture->header;
  BYTE* bits = v.picture->bits;
  int method = 87;  // needs an 8-bit picture: the shown 24-bit one would be freed
  EXPECT_EQ(EmbedInView(v.host.view, &v.picture->header, &v.picture->bits, "abc", 3, 0, 0, nullptr,
                        0, &method),
            0);
  EXPECT_TRUE(g_sent.empty());
  method = 2;  // the same bit count: embedded in place
  EXPECT_EQ(EmbedInView(v.host.view, &v.picture->header, &v.picture->bits, "abc", 3, 0, 0, nullptr,
                        0, &method),
            1);
  EXPECT_EQ(v.picture->header, header);
  EXPECT_EQ(v.picture->bits, bits);
}

}  // namespace stego_view_test
