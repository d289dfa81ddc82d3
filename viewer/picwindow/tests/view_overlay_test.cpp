// The overlay a plug-in edits (handed out fresh each time, pasted into the shown picture only
// when it still fits the selection) and the watermark settings' messages.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <string>

#include "dib_images.h"
#include "picwindow.h"
#include "picwindow_view.h"
#include "uikit.h"

namespace view_overlay_test {  // one unity batch may hold several test files

namespace {

struct OverlayView {
  HWND hwnd = CreateWindowExA(0, IMAGEVIEW_CLASS, "", WS_CHILD, 0, 0, 200, 100, GetDesktopWindow(),
                              nullptr, nullptr, nullptr);
  ViewControlState* s = ViewGetState(hwnd);
  dibtest::Dib picture{8, 6, 24};
  OverlayView() {
    picture.Fill(10, 20, 30);
    DibImage pair{picture.header, picture.bits};
    SendMessageA(hwnd, IVM_SETDIB, 0, LPARAM(&pair));
  }
  ~OverlayView() { DestroyWindow(hwnd); }
  DibImage* Overlay() {
    return reinterpret_cast<DibImage*>(SendMessageA(hwnd, IVM_GETOVERLAY, 0, 0));
  }
  // The shown copy's pixel (x, y) as 0xRRGGBB.
  uint32_t Shown(int x, int y) {
    DibImage d{};
    EXPECT_EQ(SendMessageA(hwnd, IVM_GETDIB, 1, LPARAM(&d)), 1);
    dibtest::Dib view(1, 1, 24);
    DIB_Free(view.header, view.bits);
    view.header = d.header;
    view.bits = d.bits;
    return view.Colour(x, y);
  }
};

void Paint(DibImage* d, int r, int g, int b) {
  dibtest::Dib view(1, 1, 24);
  DIB_Free(view.header, view.bits);
  view.header = d->header;
  view.bits = d->bits;
  view.Fill(r, g, b);
  view.header = nullptr;
  view.bits = nullptr;
}

TEST(ViewOverlay, EachHandOutIsAFreshCopyOfTheSelectedPart) {
  OverlayView v;
  ASSERT_EQ(SendMessageA(v.hwnd, IVM_BEGINOVERLAY, 0, 0), 1);
  DibImage* overlay = v.Overlay();
  ASSERT_NE(overlay, nullptr);
  EXPECT_EQ(overlay->header->biWidth, 8);
  EXPECT_EQ(overlay->header->biBitCount, 24);
  Paint(overlay, 200, 0, 0);  // the plug-in edits it
  overlay = v.Overlay();      // and starts its preview again
  dibtest::Dib check(1, 1, 24);
  DIB_Free(check.header, check.bits);
  check.header = overlay->header;
  check.bits = overlay->bits;
  EXPECT_EQ(check.Colour(3, 3), 0x0A141Eu);
  check.header = nullptr;
  check.bits = nullptr;
  EXPECT_EQ(v.s->overlayFlags, DWORD(OVERLAY_HANDEDOUT));
}

TEST(ViewOverlay, ShownOverlayIsPastedOnlyWhileItFitsTheSelection) {
  OverlayView v;
  ASSERT_EQ(SendMessageA(v.hwnd, IVM_BEGINOVERLAY, 0, 0), 1);
  Paint(v.Overlay(), 0, 0, 250);
  SendMessageA(v.hwnd, IVM_OVERLAYCHANGED, 0, 0);  // the plug-in's change is shown
  EXPECT_EQ(v.Shown(2, 2), 0x0000FAu);
  SendMessageA(v.hwnd, IVM_OVERLAYCHANGED, 1, 0);  // the picture unchanged
  EXPECT_EQ(v.Shown(2, 2), 0x0A141Eu);
  SendMessageA(v.hwnd, IVM_OVERLAYCHANGED, 0, 0);
  EXPECT_EQ(v.Shown(2, 2), 0x0000FAu);

  // A plug-in that changed the overlay's depth: taken as 24 bits.
  DibImage* overlay = v.Overlay();
  Paint(overlay, 0, 250, 0);
  ASSERT_GT(DIB_ConvertBitCount(&overlay->header, &overlay->bits, 32), 0);
  v.s->overlayFlags = OVERLAY_SHOWN;
  EXPECT_EQ(v.Shown(2, 2), 0x00FA00u);

  // A plug-in that resized it: nothing is pasted, the picture stays as it was.
  overlay = v.Overlay();
  ViewFreeDib(overlay);
  dibtest::AllocDib(30, 2, 24, &overlay->header, &overlay->bits);
  Paint(overlay, 255, 255, 0);
  v.s->overlayFlags = OVERLAY_SHOWN;
  EXPECT_EQ(v.Shown(2, 0), 0x0A141Eu);

  EXPECT_EQ(SendMessageA(v.hwnd, IVM_ENDOVERLAY, 0, 0), 1);
  EXPECT_EQ(v.s->overlay.header, nullptr);
  EXPECT_EQ(v.s->overlayFile.file, nullptr);
  EXPECT_EQ(v.s->rebuildForced, 1);
  EXPECT_EQ(v.Overlay(), nullptr);
}

// IVM_OVERLAYCHANGED 0 (the overlay changed: show it) and 1 (show the picture unchanged): a
// shown overlay is rebuilt at every report, an unshown one only when it is shown again.
TEST(ViewOverlay, ChangeFlagsAskForARebuildOnlyWhenTheShownStateMoves) {
  OverlayView v;
  const struct {
    WPARAM unchanged;
    bool rebuild;
  } steps[] = {{0, true}, {0, true}, {1, true}, {1, false}, {0, false}};
  for (const auto& step : steps) {
    v.s->overlayFlags &= ~DWORD(OVERLAY_REBUILD);
    EXPECT_EQ(SendMessageA(v.hwnd, IVM_OVERLAYCHANGED, step.unchanged, 0), 1);
    EXPECT_EQ((v.s->overlayFlags & OVERLAY_REBUILD) != 0, step.rebuild) << step.unchanged;
    EXPECT_EQ(v.s->overlayFlags & (OVERLAY_SHOWN | OVERLAY_CHANGED),
              step.unchanged ? DWORD(OVERLAY_CHANGED) : DWORD(OVERLAY_SHOWN));
  }
}

TEST(ViewOverlay, WatermarkSettingsAreOwnedAndReported) {
  OverlayView v;
  EXPECT_EQ(SendMessageA(v.hwnd, IVM_SETSTEGOPARAM, 0, 0), 0);
  StegoEmbedParam param{STEGOEMBEDPARAM_SIZE, 3, 1, 4, nullptr, 2, 0, {}};
  ASSERT_TRUE(kqAlloc(nullptr, 5, &param.password));
  std::memcpy(param.password, "pass", 5);
  ASSERT_EQ(SendMessageA(v.hwnd, IVM_SETSTEGOPARAM, 0, LPARAM(&param)), 1);
  EXPECT_EQ(v.s->stego.embedded, 1);
  EXPECT_EQ(v.s->modified, 1);
  StegoEmbedReport report{};
  EXPECT_EQ(SendMessageA(v.hwnd, IVM_GETSTEGOREPORT, 0, 0), 0);
  ASSERT_EQ(SendMessageA(v.hwnd, IVM_GETSTEGOREPORT, 0, LPARAM(&report)), 1);
  EXPECT_EQ(report.size, DWORD(STEGOEMBEDREPORT_SIZE));
  EXPECT_EQ(report.method, 3);
  EXPECT_EQ(SendMessageA(v.hwnd, IVM_SETREPORTDLG, WPARAM(v.hwnd), 0), 0);
  EXPECT_EQ(SendMessageA(v.hwnd, IVM_SETREPORTDLG, 0, 0), LRESULT(v.hwnd));
  // Freed with the control's own settings: the password goes (ASan sees a leak otherwise).
  ASSERT_EQ(SendMessageA(v.hwnd, IVM_FREESTEGOPARAM, 0, 0), 1);
  EXPECT_EQ(v.s->stego.password, nullptr);
  EXPECT_EQ(v.s->embeddableSize, -1);
}

}  // namespace

}  // namespace view_overlay_test
