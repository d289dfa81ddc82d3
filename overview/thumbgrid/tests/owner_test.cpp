// Owner, viewer and window functions.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "item_model.h"
#include "message_pump.h"
#include "platform/dialogs.h"
#include "platform/shellapi.h"

namespace owner_test {  // one unity batch may hold several test files

namespace {

// Checks how a thumbnail control talks to the windows around it: a linked viewer, viewers held by
// single items, its owner and its own message queue. A recorder window plays viewer and frame; its
// procedure stores the messages of interest in g_seen and answers 42, which shows both that a
// message arrived and that its result came back. The tests share g_seen and g_isWindowAnswer, so a
// test that counts entries clears the list first, and the one that changes the answer sets it back
// to 0.
constexpr UINT kOpenImage = 0x7103;
constexpr UINT kSetOwnerData = 0x7121;

struct Seen {
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  std::string path;  // the file name of an open-image request when it was received
};
std::vector<Seen> g_seen;
// Reply to the IPI_IsWindow query. IPIWND_ALBUMFRAME lets the recorder pass for an album frame, 0
// does not.
LRESULT g_isWindowAnswer = 0;

LRESULT CALLBACK RecorderProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // The query is answered before anything is recorded, so it never adds to the counts the tests
  // check.
  if (message == RegisterWindowMessageA("IPI_IsWindow")) return g_isWindowAnswer;
  if (message == kOpenImage || message == kSetOwnerData || message == WM_USER + 9 ||
      message == WM_NOTIFY) {
    Seen seen{message, wParam, lParam, ""};
    // lParam is sure to point to a valid request only while the message is being handled, so the
    // name is copied now.
    if (message == kOpenImage) seen.path = reinterpret_cast<ViewImageInfo*>(lParam)->fileName;
    g_seen.push_back(seen);
    return 42;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

HWND CreateRecorder(DWORD style = WS_OVERLAPPEDWINDOW, HWND parent = nullptr) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = RecorderProc;
  wc.lpszClassName = "OvOwnerRecorder";
  // From the second call on this fails because the class exists already; the window is then
  // created from the first registration.
  RegisterClassA(&wc);
  return CreateWindowExA(0, "OvOwnerRecorder", "", style, 0, 0, 800, 600, parent, nullptr, nullptr,
                         nullptr);
}

TEST(OverviewOwner, ShowsTheNewestItemInTheLinkedViewer) {
  ovtest::ItemModel model(10);
  OverviewControl* c = model.control();
  HWND viewer = CreateRecorder();
  c->linkedViewer = viewer;
  c->items[9]->flip = 1;
  c->items[9]->rotation = -90;
  EXPECT_EQ(NotifyLinkedViewer(model.window(), 4), 1);
  EXPECT_EQ(NotifyLinkedViewer(model.window(), 15), 1);  // beyond the last: the last
  EXPECT_EQ(c->viewerItem, 9);
  // The request is posted, not sent, so it is taken straight from the queue and never reaches
  // RecorderProc. Two calls must leave just one request, the one for item 9.
  MSG msg;
  std::vector<MSG> queued;
  while (PeekMessageA(&msg, viewer, kOpenImage, kOpenImage, PM_REMOVE)) queued.push_back(msg);
  ASSERT_EQ(queued.size(), 1u);
  const auto* request = reinterpret_cast<ViewImageInfo*>(queued[0].lParam);
  // The request lives in the control and not on the stack of the call, because a posted message is
  // read after the call has returned.
  EXPECT_EQ(request, &c->viewerRequest);
  EXPECT_EQ(request->size, 124u);
  EXPECT_EQ(request->listCount, 10);
  EXPECT_EQ(request->listPosition, 9);
  EXPECT_EQ(request->mirror, 1);
  EXPECT_EQ(request->angle, -90);
  EXPECT_EQ(request->fileType, IMGTYPE_JPEG);
  EXPECT_EQ(std::string(request->fileName), model.file(9));
  // Without items the linked viewer is closed.
  ovtest::ItemModel empty(0);
  empty.control()->linkedViewer = viewer;
  EXPECT_EQ(NotifyLinkedViewer(empty.window(), 0), 0);
  EXPECT_FALSE(IsWindow(viewer));
  // Both controls still hold the handle of the destroyed window; it is cleared before the models
  // are torn down.
  empty.control()->linkedViewer = nullptr;
  c->linkedViewer = nullptr;
}

TEST(OverviewOwner, SendsAnItemToItsOwnViewer) {
  ovtest::ItemModel model(3);
  HWND viewer = CreateRecorder();
  EXPECT_EQ(SendItemToViewer(model.window(), 1), 0);  // no viewer of its own
  model.control()->items[1]->itemViewer = viewer;
  g_seen.clear();
  EXPECT_EQ(SendItemToViewer(model.window(), 1), 1);
  ASSERT_EQ(g_seen.size(), 2u);
  // Order matters here: the viewer gets the item as its owner data before it is asked to open the
  // file.
  EXPECT_EQ(g_seen[0].message, kSetOwnerData);
  EXPECT_EQ(g_seen[0].lParam, reinterpret_cast<LPARAM>(model.control()->items[1]));
  EXPECT_EQ(g_seen[1].message, kOpenImage);
  EXPECT_EQ(g_seen[1].path, model.file(1));
  model.control()->items[1]->itemViewer = nullptr;
  DestroyWindow(viewer);
}

// The dropped-file list of the selection: one name per path, existing files only.
std::vector<std::string> DropNames(HGLOBAL block, bool wide) {
  // Reads names until an empty one, the extra terminator that closes the list. The block stays the
  // caller's to free.
  std::vector<std::string> names;
  auto* header = static_cast<DROPFILES*>(GlobalLock(block));
  // 20 is the size of DROPFILES (4 + 8 + 4 + 4), so the names start right behind the header.
  EXPECT_EQ(header->pFiles, 20u);
  EXPECT_EQ(header->fWide, wide ? TRUE : FALSE);
  BYTE* at = reinterpret_cast<BYTE*>(header) + header->pFiles;
  for (;;) {
    std::string name;
    if (wide) {
      auto* w = reinterpret_cast<WCHAR*>(at);
      if (!*w) break;
      int n = 0;
      while (w[n]) ++n;
      char text[MAX_PATH * 2];
      // With n given instead of -1 the terminator is not converted, so length counts the name's
      // bytes alone.
      int length = WideCharToMultiByte(GetOEMCP(), 0, w, n, text, sizeof text, nullptr, nullptr);
      name.assign(text, length);
      // Steps over the name and its terminator in bytes: a name of 3 characters takes 2 * 4 = 8.
      at += 2 * (n + 1);
    } else {
      if (!*at) break;
      name = reinterpret_cast<char*>(at);
      at += name.size() + 1;
    }
    names.push_back(name);
  }
  GlobalUnlock(block);
  return names;
}

TEST(OverviewOwner, ListsEachSelectedFileOnce) {
  ovtest::ItemModel model(20);
  OverviewControl* c = model.control();
  EXPECT_EQ(BuildSelectedFileDrop(FALSE, model.window()), nullptr);  // nothing selected
  int selected[] = {0, 1, 10};  // items 0 and 10 show the same file
  // The control borrows this local array, so the selection must be emptied again before the test
  // ends.
  c->selection.items = selected;
  c->selection.count = 3;
  for (bool wide : {false, true}) {
    HGLOBAL block = BuildSelectedFileDrop(wide, model.window());
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(DropNames(block, wide), (std::vector<std::string>{model.file(0), model.file(1)}));
    GlobalFree(block);
  }
  // The selection stays the same, but the file is gone: existence is checked when the list is
  // built.
  DeleteFileA(model.file(1).c_str());
  HGLOBAL block = BuildSelectedFileDrop(FALSE, model.window());
  EXPECT_EQ(DropNames(block, false), (std::vector<std::string>{model.file(0)}));
  GlobalFree(block);
  c->selection.items = nullptr;
  c->selection.count = 0;
}

INT_PTR CALLBACK DialogProc(HWND, UINT message, WPARAM, LPARAM) {
  return message == WM_NOTIFY ? 1234 : 0;
}

TEST(OverviewOwner, FindsOwnersAndFramesAndSendsToThem) {
  HWND frame = CreateRecorder();
  HWND control = CreateWindowExA(0, OVERVIEW_CLASS, "", WS_CHILD, 0, 0, 100, 100, frame, nullptr,
                                 nullptr, nullptr);
  EXPECT_EQ(kqImageOverView_GetOwner(control), frame);
  EXPECT_EQ(kqImageOverView_GetOverlappedWindow(control), frame);
  g_seen.clear();
  NMHDR hdr{control, 0, OVN_COMMAND};
  EXPECT_EQ(kqImageOverView_SendOwner(control, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&hdr)), 42);
  // SendSDI goes to an album frame owner, else to the window itself.
  g_isWindowAnswer = IPIWND_ALBUMFRAME;
  EXPECT_EQ(kqImageOverView_SendSDI(control, WM_USER + 9, 1, 2), 42);
  g_isWindowAnswer = 0;
  EXPECT_EQ(kqImageOverView_SendSDI(control, WM_USER + 9, 1, 2), 0);
  // The notification and the first SendSDI make two; the second SendSDI stayed with the control
  // and never reached the frame.
  EXPECT_EQ(g_seen.size(), 2u);
  // A control in demonstration-lock mode lives as a popup: its saved owner stands in.
  HWND popup = CreateWindowExA(0, OVERVIEW_CLASS, "", WS_POPUP, 0, 0, 100, 100, nullptr, nullptr,
                               nullptr, nullptr);
  EXPECT_EQ(kqImageOverView_GetOwner(popup), nullptr);
  LiveControl(popup)->demoLock.flags = 1;
  LiveControl(popup)->demoLock.savedOwner = frame;
  EXPECT_EQ(kqImageOverView_GetOwner(popup), frame);
  EXPECT_EQ(kqImageOverView_GetOverlappedWindow(popup), frame);
  DestroyWindow(popup);
  // A dialog owner's own procedure answers.
  HWND dialog = CreateWindowExA(0, "#32770", "", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr,
                                nullptr, nullptr, nullptr);
  ASSERT_NE(dialog, nullptr);
  SetWindowLongPtrA(dialog, DWLP_DLGPROC, reinterpret_cast<LONG_PTR>(&DialogProc));
  HWND inDialog = CreateWindowExA(0, OVERVIEW_CLASS, "", WS_CHILD, 0, 0, 10, 10, dialog, nullptr,
                                  nullptr, nullptr);
  // A dialog window normally turns a non-zero WM_NOTIFY result into its DWLP_MSGRESULT value, so
  // 1234 comes back only if the dialog procedure's own return value is used.
  EXPECT_EQ(kqImageOverView_SendOwner(inDialog, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&hdr)),
            1234);
  // Destroying a parent destroys its children, so inDialog and control need no call of their own.
  DestroyWindow(dialog);
  DestroyWindow(frame);
}

TEST(OverviewOwner, PeeksAtTheControlsQueueAndAsksTheImageType) {
  ovtest::ItemModel model(1);
  HWND window = model.window();
  pftest::Pump();
  PostMessageA(window, WM_KEYDOWN, VK_ESCAPE, 0);
  MSG msg;
  // PM_NOREMOVE leaves the key message queued, so the next call still finds it; after PM_REMOVE
  // the third finds nothing.
  EXPECT_TRUE(PeekControlMessage(window, &msg, WM_KEYDOWN, WM_KEYUP, PM_NOREMOVE));
  EXPECT_EQ(msg.wParam, static_cast<WPARAM>(VK_ESCAPE));
  EXPECT_TRUE(PeekControlMessage(window, &msg, WM_KEYDOWN, WM_KEYUP, PM_REMOVE));
  EXPECT_FALSE(PeekControlMessage(window, &msg, WM_KEYDOWN, WM_KEYUP, PM_NOREMOVE));
  EXPECT_EQ(kqImageOverView_GetImageType(model.file(0).c_str(), nullptr, 0, nullptr), IMGTYPE_JPEG);
  EXPECT_TRUE(ReportUnknownMessage(0));
}

}  // namespace

}  // namespace owner_test
