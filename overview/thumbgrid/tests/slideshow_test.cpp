// Slide show, screen saver, printing and the demonstration lock through their commands, with
// stand-ins of the slide-show library and the print dialog found by name.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "command_support.h"
#include "item_model.h"
#include "modal_support.h"

namespace slideshow_test {  // one unity batch may hold several test files

namespace {

struct ShowCall {
  int mode;
  HWND preview;
  int second, first;
};
std::vector<ShowCall> g_shows;
HWND g_showWindow = nullptr;  // what the stand-in answers

std::vector<RECT> g_printMargins;  // the margins each print started with

}  // namespace

extern "C" __attribute__((visibility("default"))) HWND kqImageSlideShow(HWND, int, int mode,
                                                                        HWND preview, int second,
                                                                        int first, LPCSTR,
                                                                        SlideSound*) {
  g_shows.push_back({mode, preview, second, first});
  return g_showWindow;
}

extern "C" __attribute__((visibility("default"))) int kqImage_PrintDlg(ImagePrintRequest* request) {
  g_printMargins.push_back(request->margins);
  request->margins = RECT{500, 600, 700, 800};
  return 1;
}

namespace {

bool ClosePosted(HWND window) {
  MSG msg;
  return PeekMessageA(&msg, window, WM_CLOSE, WM_CLOSE, PM_REMOVE) != 0;
}

TEST(SlideShowCommands, ScreenSaverPreviewOpensTheAlbumReadOnly) {
  ovtest::ItemModel model(2);
  HWND w = model.window();
  OverviewControl* c = model.control();
  cmdtest::Recorder recorder(w);
  std::vector<std::pair<std::string, bool>> opened;  // album, read-only at that moment
  recorder.Handle(OVM_OPENALBUM, [&](WPARAM, LPARAM l) {
    opened.emplace_back(reinterpret_cast<LPCSTR>(l),
                        (GetWindowLongA(w, GWL_STYLE) & OVS_READONLY) != 0);
    return LRESULT{1};
  });
  recorder.Answer(OVM_LOADSLIDESHOW, 1);
  recorder.Answer(OVM_FREESLIDESHOW, 1);
  SetWindowLongA(w, GWL_STYLE, GetWindowLongA(w, GWL_STYLE) | 0x1000);
  c->iniPath = ovtest::CopyText("C:\\no-such-folder\\saver.ini");
  c->previewParent = w;
  g_shows.clear();
  g_showWindow = w;
  cmdtest::Command(w, IDM_SLIDESHOW);
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0].first, "C:\\kqImage\\ScreenSaver.ial");  // the built-in default
  EXPECT_TRUE(opened[0].second);
  ASSERT_EQ(g_shows.size(), 1u);
  EXPECT_EQ(g_shows[0].mode, 3);
  EXPECT_EQ(g_shows[0].preview, w);
  c->previewParent = nullptr;
}

TEST(SlideShowCommands, ClosingFlagClosesAfterCancelledSettingsOrAFailedShow) {
  ovtest::ItemModel model(2);
  HWND w = model.window();
  cmdtest::Recorder recorder(w);
  recorder.Answer(OVM_LOADSLIDESHOW, 1);
  recorder.Answer(OVM_FREESLIDESHOW, 1);
  model.control()->slideShowFlags = 1;
  while (ClosePosted(w)) {
  }
  pftest::TakeModalRecords();
  cmdtest::Command(w, IDM_SLIDESHOWSETTINGS);  // the short form, ended at once: as cancelled
  PfModalRecord records[4];
  ASSERT_EQ(PfGetModalRecords(records, 4), 1);
  EXPECT_STREQ(records[0].title, "ｽﾗｲﾄﾞｼｮｰ");
  EXPECT_TRUE(ClosePosted(w));
  g_shows.clear();
  g_showWindow = nullptr;
  cmdtest::Command(w, IDM_SLIDESHOW);
  ASSERT_EQ(g_shows.size(), 1u);
  EXPECT_EQ(g_shows[0].mode, 0);
  EXPECT_TRUE(ClosePosted(w));
  model.control()->slideShowFlags = 0;
}

TEST(SlideShowCommands, UnlockWithoutPasswordAsksNothing) {
  ovtest::ItemModel model(1);
  HWND w = model.window();
  ASSERT_EQ(kqSendMsg(w, OVM_SETDEMOLOCK, MAKELONG(1, 0x00FF), 0), 1);
  pftest::TakeModalRecords();
  cmdtest::Command(w, IDM_DEMOUNLOCK);
  EXPECT_EQ(kqSendMsg(w, OVM_GETDEMOLOCK, 0, 0), MAKELONG(0, 0x00FF));  // off, options kept
  EXPECT_EQ(PfGetModalRecords(nullptr, 0), 0);
  // With a password the unlock dialog must confirm it: without its dialog the lock stays.
  ASSERT_EQ(kqSendMsg(w, OVM_SETDEMOLOCK, MAKELONG(1, 0x0100), reinterpret_cast<LPARAM>("pw")), 1);
  cmdtest::Command(w, IDM_DEMOUNLOCK);
  EXPECT_EQ(kqSendMsg(w, OVM_GETDEMOLOCK, 0, 0), MAKELONG(1, 0x0100));
  // Locking is refused while a lock is active.
  cmdtest::Recorder recorder(w);
  cmdtest::Command(w, IDM_DEMOLOCK);
  EXPECT_TRUE(recorder.Of(OVM_SETDEMOLOCK).empty());
  EXPECT_EQ(kqSendMsg(w, OVM_SETDEMOLOCK, MAKELONG(0, 0x0100), reinterpret_cast<LPARAM>("pw")), 1);
  // Without its dialog nothing is set.
  cmdtest::Command(w, IDM_DEMOLOCK);
  EXPECT_EQ(recorder.Of(OVM_SETDEMOLOCK).size(), 1u);
  EXPECT_EQ(LOWORD(kqSendMsg(w, OVM_GETDEMOLOCK, 0, 0)), 0);
}

TEST(SlideShowCommands, SecondPrintStartsWithWhatTheFirstLeft) {
  ovtest::ItemModel model(3);
  HWND w = model.window();
  cmdtest::Recorder recorder(w);
  recorder.Answer(OVM_GETTARGETITEM, 1);
  g_printMargins.clear();
  cmdtest::Command(w, IDM_PRINT);
  cmdtest::Command(w, IDM_PRINT);
  ASSERT_EQ(g_printMargins.size(), 2u);
  EXPECT_EQ(g_printMargins[0].left, 1000);
  EXPECT_EQ(g_printMargins[0].bottom, 1000);
  EXPECT_EQ(g_printMargins[1].left, 500);
  EXPECT_EQ(g_printMargins[1].bottom, 800);
  const auto* request = reinterpret_cast<ImagePrintRequest*>(model.control()->sparePointer);
  ASSERT_NE(request, nullptr);
  EXPECT_STREQ(request->fileName, model.control()->items[1]->path);
  EXPECT_EQ(request->flags, 17u);
}

// A control that keeps its own save format (the gallery and the album window set one at start)
// prints with a request of its own: neither record overwrites the other.
TEST(SlideShowCommands, PrintAndTheControlsOwnSaveFormatKeepApart) {
  ovtest::ItemModel model(3);
  HWND w = model.window();
  SaveOptions own{SAVEOPTIONS_SIZE, 2, 1, 77, 5, 1, 0, 1};
  ASSERT_EQ(kqSendMsg(w, OVM_SETSAVEOPTIONS, 0, reinterpret_cast<LPARAM>(&own)), 1);
  cmdtest::Recorder recorder(w);
  recorder.Answer(OVM_GETTARGETITEM, 2);
  g_printMargins.clear();
  cmdtest::Command(w, IDM_PRINT);
  cmdtest::Command(w, IDM_PRINT);
  ASSERT_EQ(g_printMargins.size(), 2u);
  EXPECT_EQ(g_printMargins[0].left, 1000);
  EXPECT_EQ(g_printMargins[1].left, 500);
  const auto* request = reinterpret_cast<ImagePrintRequest*>(model.control()->sparePointer);
  ASSERT_NE(request, nullptr);
  EXPECT_EQ(request->size, static_cast<DWORD>(IMAGEPRINTREQUEST_SIZE));
  EXPECT_STREQ(request->fileName, model.control()->items[2]->path);
  SaveOptions back{SAVEOPTIONS_SIZE};
  ASSERT_EQ(kqSendMsg(w, OVM_GETSAVEOPTIONS, 0, reinterpret_cast<LPARAM>(&back)), 1);
  EXPECT_EQ(back.bmpFormat, 2);
  EXPECT_EQ(back.jpegQuality, 77);
  EXPECT_EQ(back.pngInterlace, 1);
  // Setting the format again leaves the print request as it was.
  own.jpegQuality = 60;
  ASSERT_EQ(kqSendMsg(w, OVM_SETSAVEOPTIONS, 0, reinterpret_cast<LPARAM>(&own)), 1);
  EXPECT_EQ(request->size, static_cast<DWORD>(IMAGEPRINTREQUEST_SIZE));
  EXPECT_EQ(request->margins.bottom, 800);
}

}  // namespace

}  // namespace slideshow_test
