// A worker drives a control through kqSendMsg (thumbnail builds and read-backs, item
// images written into the stream, redraw requests) while the control's thread scrolls, paints
// and reads the stream back; then the control stops the worker in the middle of an item.
// Under the tsan preset this shows no race, no inverted lock order and no 60-s wait.
#include <gtest/gtest.h>

#include <atomic>

#include "item_model.h"
#include "message_pump.h"

namespace concurrency_test {  // one unity batch may hold several test files

namespace {

using PaintProc = int (*)(HWND, HDC, const RECT*);

struct Builder {
  HWND window;
  OverviewControl* control;
  std::atomic<int> done{0};
  std::atomic<bool> inItem{false};

  static DWORD WINAPI Run(LPVOID self) {
    auto* b = static_cast<Builder*>(self);
    OverviewControl* c = b->control;
    int count = c->itemCount;
    for (int i = 0; BuilderPausePoint(c); i = (i + 1) % count) {
      c->workers.builderPosition = i;
      kqSendMsg(b->window, OVM_BUILDITEMTHUMB, i, 0);
      kqSendMsg(b->window, OVM_LOADITEMTHUMB, i, 1);
      {
        // An item image written into the stream, as the builder stores it.
        ControlLock image(b->window, OVMUTEX_IMAGE);
        if (!image) break;
        b->inItem = true;
        OverviewItem* item = c->items[i];
        DibImage picture = ovtest::MakeTestPicture(90, 68, i % 10);
        INT size = static_cast<INT>(item->storedSize);
        INT offset = static_cast<INT>(item->storedOffset);
        if (WriteItemImageToStream(b->window, c->streamFile, c->storedImageType, 0, picture.header,
                                   picture.bits, &size, &offset)) {
          item->storedOffset = static_cast<DWORD>(offset);
          item->storedSize = static_cast<DWORD>(size);
        }
        DIB_Free(picture.header, picture.bits);
        b->inItem = false;
      }
      RECT cell{(i % 8) * 100, (i / 8 % 6) * 100, (i % 8) * 100 + 90, (i / 8 % 6) * 100 + 90};
      kqImageOV_InvalidateRect(b->window, &cell, FALSE);
      ++b->done;
      if (!WorkerSleep(c, 1)) break;
    }
    return 0;
  }
};

TEST(OverviewConcurrency, AWorkerAndTheControlsThreadShareTheControl) {
  ovtest::ItemModel model(200, 10, true, IMGTYPE_JPEG, WS_OVERLAPPEDWINDOW | WS_VISIBLE);
  HWND window = model.window();
  OverviewControl* c = model.control();
  auto paint =
      reinterpret_cast<PaintProc>(GetProcAddress(LoadLibraryA("thumbgrid"), "kqImageOV_Paint"));
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, 1024, 768);
  HGDIOBJ old = SelectObject(memory, bitmap);
  Builder builder{window, c};
  c->builderThread = CreateThread(nullptr, 0, &Builder::Run, &builder, 0, nullptr);
  int reads = 0;
  int step = 0;
  // The control's thread scrolls, paints and reads item images back while the worker runs.
  EXPECT_TRUE(pftest::PumpMessagesUntil([&] {
    int delta[2] = {0, (step++ % 2) ? 90 : -90};
    kqSendMsg(window, OVM_SCROLLBY, 0, reinterpret_cast<LPARAM>(delta));
    if (paint) paint(window, memory, nullptr);
    {
      ControlLock frameBuffer(window, OVMUTEX_FRAMEBUFFER);
      ControlLock image(window, OVMUTEX_IMAGE);
      OverviewItem* item = c->items[step % c->itemCount];
      BITMAPINFOHEADER* header = nullptr;
      BYTE* bits = nullptr;
      kqSetFilePosMem(c->streamFile, item->storedOffset);
      if (DIB_ReadFile(nullptr, c->streamFile, c->storedImageType, 0, 0, nullptr, nullptr, &header,
                       &bits) > 0) {
        ++reads;
        DIB_Free(header, bits);
      }
    }
    return builder.done >= 60 && reads >= 20;
  }));
  // Stop in the middle of an item: the stop waits for the item, never 60 s.
  ASSERT_TRUE(pftest::PumpMessagesUntil([&] { return builder.inItem.load(); }));
  EXPECT_EQ(kqSendMsg(window, OVM_STOPWORKERS, 0, 0), 1);
  EXPECT_EQ(c->builderThread, nullptr);
  EXPECT_FALSE(builder.inItem);
  SelectObject(memory, old);
  DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
}

}  // namespace

}  // namespace concurrency_test
