// Standard window messages: tooltips, style changes, sizing, fonts, dialog code, child
// notifications and the slide order.
#include <gtest/gtest.h>

#include <string>

#include "appcore.h"
#include "view_support.h"

namespace window_messages_test {  // one unity batch may hold several test files

namespace {

using ovtest::ItemModel;
using ovtest::Ptr;
using ovtest::Send;

WNDPROC g_modelProc = nullptr;

// The item number a host answers (index + 1), in front of the model.
LRESULT CALLBACK NumberingProc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == OVM_GETITEMNUMBER) return static_cast<LRESULT>(wp) + 1;
  return g_modelProc(w, msg, wp, lp);
}

std::string Tip(HWND w, int tool) {
  OverviewControl* c = LiveControl(w);
  NMTTDISPINFOA info{};
  info.hdr.hwndFrom = c->tooltip;
  info.hdr.idFrom = static_cast<UINT_PTR>(tool);
  info.hdr.code = TTN_NEEDTEXTA;
  memset(info.szText, 'x', sizeof info.szText);
  SendMessageA(w, WM_NOTIFY, 0, Ptr(&info));
  EXPECT_EQ(info.szText[79], 0);
  return info.szText;
}

struct TipFixture {
  TipFixture() : model(10, 2) {
    w = model.window();
    c = model.control();
    g_modelProc = kqImageOV_Subclass(w, &NumberingProc);
    c->viewStateValid = 0;  // the items came after the creation
    Send(w, OVM_SHOWSCROLLBARS, 0);
  }
  ItemModel model;
  HWND w;
  OverviewControl* c;
};

TEST(OverviewWindowMessages, TooltipTexts) {
  TipFixture f;
  ASSERT_GE(f.c->tooltipCount, 10);
  OverviewItem* item = f.c->items[4];
  std::string type = kqImage_GetImageTypeNameEx(IMGTYPE_JPEG, 0, 0, 0);
  std::string name = item->name;
  // The default content 0x10000: the item number, the name, the type, sizes and number.
  EXPECT_EQ(Tip(f.w, 4), "5. " + name + "[" + type + ",400x300,24ﾋﾞｯﾄ,No.=1]");
  f.c->labelContent[0] = 0;
  // Without an image number and without size information: the name and the type.
  item->imageIndex = 0xFFFF;
  item->thumbBits = 0;
  EXPECT_EQ(Tip(f.w, 4), name + "[" + type + "]");
  // The item number in front.
  f.c->labelContent[0] = 0x10001;
  EXPECT_EQ(Tip(f.w, 4), "5. item 5");
  f.c->labelContent[0] = 0x00006;  // sizes; the high word 0 drops the number
  item->thumbBits = 8;
  item->imageHeight = 0;
  EXPECT_EQ(Tip(f.w, 4), "400x??,8ﾋﾞｯﾄ");
  // Tooltips off, and tools that are not in the map.
  f.c->viewFlags |= 0x10000;
  EXPECT_EQ(Tip(f.w, 4), "");
  f.c->viewFlags &= ~0x10000u;
  EXPECT_EQ(Tip(f.w, 500), "");
}

// Long texts never overflow the block and are cut on a character boundary.
TEST(OverviewWindowMessages, LongTooltipTextsAreCutWhole) {
  TipFixture f;
  OverviewItem* item = f.c->items[9];
  std::string title;
  for (int i = 0; i < 200; ++i) title += "画";  // 400 bytes of double-byte characters
  kqFree(item->title);
  item->title = ovtest::CopyText(title);
  f.c->labelContent[0] = 0x10001;
  std::string tip = Tip(f.w, 9);  // "10. " and 37 characters
  EXPECT_EQ(tip.size(), 78u);
  EXPECT_EQ(tip.substr(0, 4), "10. ");
  EXPECT_EQ(tip.substr(4), title.substr(0, 74));
  // A name near the path limit with every part of the default text stays in its block.
  std::string longName(259, 'n');
  item->name = nullptr;
  kqFree(item->path);
  item->path = ovtest::CopyText("C:\\" + longName);
  item->imageIndex = 65000;
  thumbgrid::TipText text;
  thumbgrid::BuildItemTip(*item, 0, true, &text);
  EXPECT_LE(text.size(), 319u);
  EXPECT_EQ(std::string(text.c_str()).substr(0, 259), longName);
}

TEST(OverviewWindowMessages, SlideOrder) {
  using thumbgrid::SlideIndex;
  using thumbgrid::SlideRange;
  // From 5 to 2 over 8 items wraps over the whole list.
  std::vector<int> shown;
  for (unsigned k = 0; k < 9; ++k)
    shown.push_back(SlideIndex(SlideRange{5, 2, false}, k, 8, nullptr, 0));
  EXPECT_EQ(shown, std::vector<int>({5, 6, 7, 0, 1, 2, 3, 4, 5}));
  // Play once over 2 .. 4: three slides.
  EXPECT_EQ(SlideIndex(SlideRange{2, 4, true}, 2, 8, nullptr, 0), 4);
  EXPECT_EQ(SlideIndex(SlideRange{2, 4, true}, 3, 8, nullptr, 0), -1);
  EXPECT_EQ(SlideIndex(SlideRange{2, 4, false}, 3, 8, nullptr, 0), 2);
  // The selection, the whole list.
  int selected[] = {1, 6};
  EXPECT_EQ(SlideIndex(SlideRange{-2, -1, false}, 3, 8, selected, 2), 6);
  EXPECT_EQ(SlideIndex(SlideRange{-2, -1, true}, 2, 8, selected, 2), -1);
  EXPECT_EQ(SlideIndex(SlideRange{-2, -1, false}, 0, 8, selected, 0), -1);
  EXPECT_EQ(SlideIndex(SlideRange{-1, -1, true}, 7, 8, nullptr, 0), 7);
  EXPECT_EQ(SlideIndex(SlideRange{-1, 20, true}, 8, 8, nullptr, 0), -1);
}

TEST(OverviewWindowMessages, ScrollingSizingFontsAndDialogCode) {
  ItemModel model(100, 2);
  HWND w = model.window();
  OverviewControl* c = model.control();
  EXPECT_EQ(SendMessageA(w, WM_GETDLGCODE, 0, 0), DLGC_WANTARROWS | DLGC_WANTCHARS);
  c->styleCopy |= 0x200;
  EXPECT_NE(SendMessageA(w, WM_GETDLGCODE, 0, 0), DLGC_WANTARROWS | DLGC_WANTCHARS);
  HFONT font = reinterpret_cast<HFONT>(GetStockObject(SYSTEM_FONT));
  c->labelLineHeight = 3;
  SendMessageA(w, WM_SETFONT, reinterpret_cast<WPARAM>(font), 0);
  EXPECT_EQ(SendMessageA(w, WM_GETFONT, 0, 0), reinterpret_cast<LRESULT>(font));
  EXPECT_EQ(c->labelLineHeight, 16);
  // Cells per line follow the width: a narrower window has fewer.
  c->styleCopy |= 0x2;
  SetWindowPos(w, nullptr, 0, 0, 1024, 700, SWP_NOZORDER | SWP_NOMOVE);
  int wide = c->cellsPerLineInForce;
  SetWindowPos(w, nullptr, 0, 0, 500, 700, SWP_NOZORDER | SWP_NOMOVE);
  EXPECT_LT(c->cellsPerLineInForce, wide);
  RECT view;
  Send(w, OVM_GETVIEWRECT, 0, Ptr(&view));
  EXPECT_EQ(c->cellsPerLineInForce, (view.right - view.left) / 96);
  EXPECT_EQ(SendMessageA(w, WM_ERASEBKGND, 0, 0), 0);
}

// A style change to writable reopens the album file without ever creating it, and keeps the
// control read-only (on the file it holds) when the file cannot be had exclusively or its name
// no longer names it.
TEST(OverviewWindowMessages, StyleChangeReopensTheAlbumFile) {
  ItemModel model(4, 1);
  HWND w = model.window();
  OverviewControl* c = model.control();
  char folder[MAX_PATH], path[MAX_PATH];
  GetTempPathA(sizeof folder, folder);
  GetTempFileNameA(folder, "OVA", 0, path);
  HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  strcpy(c->albumPath, path);
  c->albumFile = kqAllocFileMem(MEMFILE_HANDLE, file, 0);
  // Another program writes the album: the writable open fails, the control stays read-only.
  HANDLE writer = CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(writer, INVALID_HANDLE_VALUE);
  STYLESTRUCT ss{WS_OVERLAPPEDWINDOW | 0x80, WS_OVERLAPPEDWINDOW};
  SendMessageA(w, WM_STYLECHANGING, static_cast<WPARAM>(GWL_STYLE), Ptr(&ss));
  EXPECT_EQ(ss.styleNew & 0x80, 0x80u);
  EXPECT_NE(c->albumFile, nullptr);
  CloseHandle(writer);
  // The album file is gone: nothing is created, the control keeps the file it holds and stays
  // read-only.
  HANDLE kept = kqFreeFileMem(c->albumFile);
  CloseHandle(kept);
  c->albumFile = nullptr;
  file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                     nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  c->albumFile = kqAllocFileMem(MEMFILE_HANDLE, file, 0);
  ASSERT_TRUE(DeleteFileA(path));
  ss = STYLESTRUCT{WS_OVERLAPPEDWINDOW | 0x80, WS_OVERLAPPEDWINDOW};
  MemFile* held = c->albumFile;
  SendMessageA(w, WM_STYLECHANGING, static_cast<WPARAM>(GWL_STYLE), Ptr(&ss));
  EXPECT_EQ(c->albumFile, held);
  EXPECT_EQ(ss.styleNew & 0x80, 0x80u);
  EXPECT_EQ(GetFileAttributesA(path), INVALID_FILE_ATTRIBUTES);
}

TEST(OverviewWindowMessages, StyleChangeSwapsTheLayout) {
  ItemModel model(20, 2);
  HWND w = model.window();
  OverviewControl* c = model.control();
  c->framePictureName.text = nullptr;  // no frame picture: the frame turns with the order
  c->frameWidth = 96;
  c->frameHeight = 120;
  c->frameImageRect = RECT{3, 15, 93, 105};
  c->topLeftItem = -1;
  STYLESTRUCT ss{c->styleCopy, c->styleCopy | 0x1};
  SendMessageA(w, WM_STYLECHANGED, static_cast<WPARAM>(GWL_STYLE), Ptr(&ss));
  EXPECT_EQ(c->styleCopy & 0x1, 0x1u);
  EXPECT_EQ(c->layoutKind, 1);
  EXPECT_EQ(Send(w, OVM_GETCOLUMNCOUNT), 4);  // 20 items in columns of 6
}

TEST(OverviewWindowMessages, ChildNotificationsAndQueryDrag) {
  ItemModel model(4, 1);
  HWND w = model.window();
  OverviewControl* c = model.control();
  HWND child = CreateWindowExA(0, "STATIC", "", WS_CHILD, 0, 0, 1, 1, w, nullptr, nullptr, nullptr);
  c->broadcast[2] = child;
  SendMessageA(w, WM_PARENTNOTIFY, MAKELONG(WM_DESTROY, 7), Ptr(child));
  EXPECT_EQ(c->broadcast[2], nullptr);
  c->linkedViewer = child;
  c->viewerItem = 3;
  SendMessageA(w, WM_PARENTNOTIFY, MAKELONG(WM_DESTROY, 7), Ptr(child));
  EXPECT_EQ(c->linkedViewer, nullptr);
  EXPECT_EQ(c->viewerItem, -1);
  c->items[2]->itemViewer = child;
  SendMessageA(w, WM_PARENTNOTIFY, MAKELONG(WM_DESTROY, 101), Ptr(child));
  EXPECT_EQ(c->items[2]->itemViewer, nullptr);
  DestroyWindow(child);
  NMHDR query{w, 0, OVN_QUERYDRAG};
  c->exStyle |= 0x20000;
  EXPECT_EQ(SendMessageA(w, WM_NOTIFY, 0, Ptr(&query)), 2);
}

}  // namespace

namespace {

// A stand-in slide-show window: it records the slides and filters it is handed.
struct SlideWindow {
  SlideWindow() {
    static ATOM atom = [] {
      WNDCLASSA wc{};
      wc.lpfnWndProc = &Proc;
      wc.lpszClassName = "OvGeomTestSlides";
      return RegisterClassA(&wc);
    }();
    (void)atom;
    window = CreateWindowExA(0, "OvGeomTestSlides", "", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr,
                             nullptr);
    SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  }
  ~SlideWindow() { DestroyWindow(window); }
  static LRESULT CALLBACK Proc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
    auto* self = reinterpret_cast<SlideWindow*>(GetWindowLongPtrA(w, GWLP_USERDATA));
    if (self && msg == SSM_SHOWSLIDE) {
      const SlideItem* slide = reinterpret_cast<const SlideItem*>(lp);
      self->paths.push_back(slide ? slide->path : "");
      self->captions.push_back(slide && slide->caption ? slide->caption : "");
      return 0;
    }
    if (self && msg == SSM_SETVALUE) self->filters.push_back(static_cast<int>(wp));
    return DefWindowProcA(w, msg, wp, lp);
  }
  HWND window;
  std::vector<std::string> paths, captions;
  std::vector<int> filters;
};

TEST(OverviewWindowMessages, SlidesAreHandedToTheSlideShow) {
  ItemModel model(8, 8);
  HWND w = model.window();
  OverviewControl* c = model.control();
  c->slideShow.slideCtl = 1;  // play once
  c->slideShow.itemFrom = 6;
  c->slideShow.itemTo = 7;
  c->slideShow.textType = 1;  // the title
  c->slideShow.filterOn = 1;
  model.SetItemFilter(7, 3);
  SlideWindow show;
  for (UINT_PTR k = 0; k < 3; ++k) {
    NMHDR need{show.window, k, SSN_NEEDSLIDE};
    EXPECT_EQ(SendMessageA(w, WM_NOTIFY, 0, Ptr(&need)), k < 2 ? 1 : 0) << k;
  }
  ASSERT_EQ(show.paths.size(), 2u);
  EXPECT_EQ(show.paths[1], model.control()->items[7]->path);
  EXPECT_EQ(show.captions[0], "item 7");
  EXPECT_EQ(show.filters, std::vector<int>({0, 3}));
}

}  // namespace

namespace {

// The linked viewer asks for the next picture; the focus follows.
TEST(OverviewWindowMessages, LinkedViewerNavigation) {
  ItemModel model(20, 2);
  HWND w = model.window();
  OverviewControl* c = model.control();
  ovtest::SetPerLine(w, 4);
  HWND viewer = CreateWindowExA(0, "STATIC", "", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
  c->linkedViewer = viewer;
  c->viewerItem = 3;
  struct Case {
    int key, expected;
  } cases[] = {{VK_RIGHT, 4}, {VK_LEFT, 3}, {VK_NEXT, 7},  {VK_DOWN, 11}, {VK_END, 19},
               {VK_NEXT, 19}, {VK_HOME, 0}, {VK_PRIOR, 0}, {VK_F1, 0}};
  for (const Case& k : cases) {
    NMHDR navigate{viewer, static_cast<UINT_PTR>(k.key), IVN_NAVIGATE};
    SendMessageA(w, WM_NOTIFY, 0, Ptr(&navigate));
    EXPECT_EQ(c->viewerItem, k.expected) << k.key;
    EXPECT_EQ(c->focusItem, k.expected) << k.key;
  }
  c->linkedViewer = nullptr;
  DestroyWindow(viewer);
}

}  // namespace

}  // namespace window_messages_test
