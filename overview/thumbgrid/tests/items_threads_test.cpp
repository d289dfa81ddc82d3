// A worker sets items with paths through kqSendMsg (each read, reduced and stored in the
// stream) while the control's thread paints and reads the stored thumbnails back. Under the
// tsan preset this shows no race and no inverted lock order.
#include <gtest/gtest.h>

#include <atomic>

#include "item_model.h"
#include "message_pump.h"

namespace items_threads_test {  // one unity batch may hold several test files

namespace {

struct Setter {
  ovtest::ItemModel* model;
  std::atomic<int> done{0};
  std::atomic<int> made{0};

  static DWORD WINAPI Run(LPVOID self) {
    auto* s = static_cast<Setter*>(self);
    HWND window = s->model->window();
    for (int i = 0; i < 60; ++i) {
      std::string path = s->model->file(i % 10);
      OverviewItemInfo info{};
      info.size = OVERVIEWITEMINFO_SIZE;
      info.mask = ITEMMASK_PATH | ITEMMASK_TEXT;
      info.path = path.data();
      info.title = path.data();
      s->made += static_cast<int>(
          kqSendMsg(window, OVM_SETITEM, i % s->model->count(), reinterpret_cast<LPARAM>(&info)));
      ++s->done;
    }
    return 0;
  }
};

TEST(ItemThreads, AWorkerSetsItemsWhileTheControlPaintsAndReadsBack) {
  ovtest::ItemModel model(24, 10, true, IMGTYPE_JPEG, WS_OVERLAPPEDWINDOW | WS_VISIBLE);
  HWND window = model.window();
  OverviewControl* c = model.control();
  c->errorMode = 1;
  Setter setter{&model};
  HANDLE thread = CreateThread(nullptr, 0, &Setter::Run, &setter, 0, nullptr);
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, 1024, 768);
  HGDIOBJ old = SelectObject(memory, bitmap);
  int step = 0, copies = 0;
  EXPECT_TRUE(pftest::PumpMessagesUntil([&] {
    kqImageOV_Paint(window, memory, nullptr);
    const int index = step++ % model.count();
    DibImage copy{};
    if (kqSendMsg(window, OVM_RELOADITEMIMAGE, index, reinterpret_cast<LPARAM>(&copy)) == 1) {
      ++copies;
      DIB_Free(copy.header, copy.bits);
    }
    OverviewItemQuery q{};
    q.size = sizeof q;
    kqSendMsg(window, OVM_GETITEM, index, reinterpret_cast<LPARAM>(&q));
    return setter.done == 60 && copies >= 10;
  }));
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
  EXPECT_EQ(setter.made, 60);
  for (int i = 0; i < model.count(); ++i) EXPECT_EQ(kqSendMsg(window, OVM_GETITEMSTATUS, i, 0), 3);
  SelectObject(memory, old);
  DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
}

}  // namespace

}  // namespace items_threads_test
