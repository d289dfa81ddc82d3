// The viewer plug-in as the viewer frames meet it: installed in the plug-in folder, bound by
// the frames' plug-in host, its commands run from the frame's menu ids against a real view
// control, the dialogs answered through the modal hook.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <commctrl.h>

#include "addonmenu.h"
#include "appcore.h"
#include "child_process.h"
#include "loopback_server.h"
#include "picsource.h"
#include "picwindow.h"
#include "picwindow_frames.h"
#include "pixfilters.h"
#include "pixops.h"
#include "suite_paths.h"
#include "viewerextras.h"

namespace viewerextras_test {  // one unity batch may hold several test files

namespace {

constexpr int kW = 6, kH = 4;
constexpr int kStride = (kW * 3 + 3) & ~3;

// A small colourful 24-bit picture.
struct Picture {
  BITMAPINFOHEADER header{sizeof(BITMAPINFOHEADER), kW, kH, 1, 24, BI_RGB};
  std::vector<BYTE> bits = std::vector<BYTE>(kStride * kH);
  Picture() {
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        BYTE* p = &bits[y * kStride + 3 * x];
        p[0] = BYTE(40 * x), p[1] = BYTE(60 * y + 10), p[2] = BYTE(200 - 30 * x);
      }
  }
};

// The pixel bytes of a 24-bit picture, rows without padding.
std::vector<BYTE> Pixels(const BITMAPINFOHEADER* h, const BYTE* bits) {
  std::vector<BYTE> out;
  const int stride = (h->biWidth * 3 + 3) & ~3;
  for (int y = 0; y < h->biHeight; ++y)
    out.insert(out.end(), bits + y * stride, bits + y * stride + 3 * h->biWidth);
  return out;
}

// What an effect makes of the test picture, worked out on a copy of our own.
std::vector<BYTE> Expected(int effect, int brightness = 0, int contrast = 0) {
  Picture p;
  BITMAPINFOHEADER* header = nullptr;
  BYTE* bits = nullptr;
  if (DIB_Alloc(&p.header, 0, &header, &bits) <= 0) return {};
  std::memcpy(bits, p.bits.data(), p.bits.size());
  if (effect != 0)
    DIB_EffectFilter(effect, &header, &bits);
  else
    DIB_BrightConCorrect(nullptr, brightness, contrast, header, bits);
  std::vector<BYTE> out = Pixels(header, bits);
  DIB_Free(header, bits);
  return out;
}

// What the view control heard from the plug-in: every IVM_OVERLAYCHANGED and IVM_ENDOVERLAY
// argument, the overlay's pixels at each reported change, and at the end.
struct Heard {
  std::vector<WPARAM> changed, ended;
  std::vector<std::vector<BYTE>> shown;
  std::vector<BYTE> atEnd;
  DibImage* overlay = nullptr;
  WNDPROC original = nullptr;
};
Heard* g_heard = nullptr;
HWND g_view = nullptr;  // the frame's view control

// The view control's picture as it shows it now.
std::vector<BYTE> ShownPixels() {
  DibImage d{};
  if (SendMessageA(g_view, IVM_GETDIB, 1, reinterpret_cast<LPARAM>(&d)) != 1) return {};
  std::vector<BYTE> out = Pixels(d.header, d.bits);
  DIB_Free(d.header, d.bits);
  return out;
}

LRESULT CALLBACK Listening(HWND view, UINT message, WPARAM wParam, LPARAM lParam) {
  Heard& h = *g_heard;
  if (message == IVM_OVERLAYCHANGED) {
    h.changed.push_back(wParam);
    if (wParam == 0 && h.overlay) h.shown.push_back(Pixels(h.overlay->header, h.overlay->bits));
  } else if (message == IVM_ENDOVERLAY) {
    h.ended.push_back(wParam);
    if (h.overlay) h.atEnd = Pixels(h.overlay->header, h.overlay->bits);
  }
  const LRESULT answer = CallWindowProcA(h.original, view, message, wParam, lParam);
  if (message == IVM_GETOVERLAY) h.overlay = reinterpret_cast<DibImage*>(answer);
  return answer;
}

// Commands of the plug-in in the frame's menu: category 0 from 10000, category 1 after it.
constexpr int kMonotone = 10000, kBrightCon = 10004, kOpenUrl = 10005;

// Actions run by the modal hook on each dialog or message box as it comes up.
using Step = void (*)(HWND window, int kind);
std::vector<Step> g_steps;
std::vector<std::string> g_boxes;  // captions of message boxes, answered with OK

void CALLBACK Answer(HWND window, int kind, void*) {
  if (kind == PF_MODAL_MESSAGEBOX) {
    char caption[600] = {};
    GetWindowTextA(window, caption, sizeof caption);
    g_boxes.push_back(caption);
    SendDlgItemMessageA(window, IDOK, BM_CLICK, 0, 0);
    return;
  }
  ASSERT_FALSE(g_steps.empty());
  Step step = g_steps.front();
  g_steps.erase(g_steps.begin());
  step(window, kind);
}

bool OkEnabled(HWND dialog) { return IsWindowEnabled(GetDlgItem(dialog, IDOK)); }

void SelectEntry(HWND dialog, int row) {
  HWND list = GetDlgItem(dialog, IDC_VIEWEREXTRAS_LIST);
  SendMessageA(list, LB_SETCURSEL, row, 0);
  SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDC_VIEWEREXTRAS_LIST, LBN_SELCHANGE),
               reinterpret_cast<LPARAM>(list));
}

void MoveBars(HWND dialog, int brightness, int contrast) {
  SendDlgItemMessageA(dialog, IDC_VIEWEREXTRAS_BRIGHTNESS, TBM_SETPOS, TRUE, brightness);
  SendDlgItemMessageA(dialog, IDC_VIEWEREXTRAS_CONTRAST, TBM_SETPOS, TRUE, contrast);
  SendMessageA(dialog, WM_HSCROLL, TB_ENDTRACK,
               reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDC_VIEWEREXTRAS_BRIGHTNESS)));
}

void Click(HWND dialog, int id) { SendDlgItemMessageA(dialog, id, BM_CLICK, 0, 0); }

class ViewerPlugIn : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    LoadLibraryA("controlkit");  // kqListBox
    kqImageView_SetSystemParameters(VIEWPARAM_PLUGINPATH, 0,
                                    SuitePath(VIEWEREXTRAS_PLUGIN_DIR).c_str());
  }
  void SetUp() override {
    frame_ = kqImageViewer(nullptr, nullptr, 1, "f", 0, 0, 600, 400);
    ASSERT_NE(frame_, nullptr);
    view_ = reinterpret_cast<HWND>(SendMessageA(frame_, IVM_GETVIEWWND, 0, 0));
    heard_.original =
        reinterpret_cast<WNDPROC>(SetWindowLongPtrA(view_, GWLP_WNDPROC, LONG_PTR(&Listening)));
    g_heard = &heard_;
    g_view = view_;
    g_boxes.clear();
    PfSetModalHook(Answer, nullptr);
  }
  void TearDown() override {
    PfSetModalHook(nullptr, nullptr);
    EXPECT_TRUE(g_steps.empty());
    g_steps.clear();
    DestroyWindow(frame_);
    g_heard = nullptr;
    g_view = nullptr;
  }
  void Show() {
    ViewImageInfo info{};
    info.size = VIEWIMAGEINFO_SIZE;
    info.sourceKind = VIEWSOURCE_DIB;
    info.source = &picture_.header;
    info.sourceBits = picture_.bits.data();
    ASSERT_EQ(SendMessageA(frame_, IVM_OPENIMAGE, 0, reinterpret_cast<LPARAM>(&info)), 1);
    SendMessageA(frame_, IVM_RENDER, 0, 0);  // as the first paint does
  }
  LRESULT Run(int command) { return SendMessageA(frame_, WM_COMMAND, command, 0); }

  Picture picture_;
  HWND frame_ = nullptr, view_ = nullptr;
  Heard heard_;
};

TEST_F(ViewerPlugIn, TwoCategoriesForTheViewerFramesOnly) {
  const PlugInMenuHost& host = frame::Globals().host;
  ASSERT_EQ(host.count, 6u);  // five filters and the URL command
  for (UINT i = 0; i < host.count; ++i) {
    EXPECT_EQ(host.entries[i].commandId, 10000 + i);
    EXPECT_EQ(host.entries[i].category, i < 5 ? 0 : 1);
  }
  char text[256];
  for (int kind : {PLGHOST_ALBUMFRAME, PLGHOST_EXPLORER, 2, 5}) {
    EXPECT_EQ(PLGMENU_GetCategoryCount(kind, 1400), 0) << kind;
    EXPECT_EQ(PLGMENU_GetProcCount(kind, 1400, 0), 0) << kind;
    EXPECT_EQ(PLGMENU_GetMenuText(kind, 1400, 0, 0, sizeof text, text), 0) << kind;
  }
  for (int kind : {PLGHOST_VIEWER, PLGHOST_WATERMARKVIEWER}) {
    EXPECT_EQ(PLGMENU_GetProcCount(kind, 1000, 0), 5);
    EXPECT_EQ(PLGMENU_GetProcCount(kind, 1000, 1), 1);
    EXPECT_EQ(PLGMENU_GetProcCount(kind, 1000, 2), 0);
  }
  // An album frame's host over the same folder gets nothing.
  PlugInMenuHost album{};
  ASSERT_EQ(PlugInMenu_Initialize(&album, PLGHOST_ALBUMFRAME, 1400,
                                  SuitePath(VIEWEREXTRAS_PLUGIN_DIR).c_str(), 10000),
            1);
  EXPECT_EQ(album.count, 0u);
  PlugInMenu_Release(&album);

  // Menu and status texts from the plug-in's own resources.
  struct Row {
    int category, proc;
    const char *menu, *status;
  } rows[] = {{0, 0, "ﾓﾉﾄｰﾝ...", "ﾓﾉｸﾛ効果を施します"},
              {0, 3, "ｶﾝﾊﾞｽ...", "ｶﾝﾊﾞｽ効果ｰを施します"},
              {0, 4, "明るさ・ｺﾝﾄﾗｽﾄ...", ""},
              {1, 0, "URLから開く...", "URLのｲﾒｰｼﾞﾌｧｲﾙを開きます"},
              {1, 1, "", ""}};
  for (const Row& r : rows) {
    text[0] = 0;
    EXPECT_EQ(PLGMENU_GetMenuText(3, 1000, r.category, r.proc, sizeof text, text), 1);
    EXPECT_STREQ(text, r.menu);
    std::strcpy(text, "x");
    EXPECT_EQ(PLGMENU_LoadString(3, 1000, r.category, r.proc, sizeof text, text), 1);
    EXPECT_STREQ(text, r.status);
  }
}

TEST_F(ViewerPlugIn, FiltersAreEnabledOnlyWithAPicture) {
  frame::FrameGlobals& g = frame::Globals();
  EXPECT_EQ(g.plugIsEnabled(&g.host, frame_, kMonotone, 0), 0);
  EXPECT_EQ(g.plugIsEnabled(&g.host, frame_, kOpenUrl, 0), 1);
  // Without a picture the overlay cannot start: the dialog ends at once.
  g_steps.push_back([](HWND, int) { ADD_FAILURE() << "no dialog should run"; });
  EXPECT_EQ(Run(kMonotone), 1);
  g_steps.clear();
  EXPECT_TRUE(heard_.ended.empty());
  Show();
  EXPECT_EQ(g.plugIsEnabled(&g.host, frame_, kMonotone, 0), 1);
}

TEST_F(ViewerPlugIn, MonotoneListPreviewsEachToneAndCancelDiscards) {
  Show();
  g_steps.push_back([](HWND dialog, int) {
    EXPECT_EQ(IsDlgButtonChecked(dialog, IDC_VIEWEREXTRAS_PREVIEW), BST_CHECKED);
    EXPECT_FALSE(OkEnabled(dialog));
    EXPECT_EQ(SendDlgItemMessageA(dialog, IDC_VIEWEREXTRAS_LIST, LB_GETCOUNT, 0, 0), 10);
    // The view shows each tone as it is chosen; without the preview, the picture.
    const Picture original;
    const std::vector<BYTE> plain = Pixels(&original.header, original.bits.data());
    EXPECT_EQ(ShownPixels(), plain);
    for (int row = 0; row < 10; ++row) {
      SelectEntry(dialog, row);
      EXPECT_EQ(ShownPixels(), Expected(EFFECT_GRAY + row)) << row;
    }
    EXPECT_TRUE(OkEnabled(dialog));
    Click(dialog, IDC_VIEWEREXTRAS_PREVIEW);
    EXPECT_EQ(ShownPixels(), plain);
    Click(dialog, IDC_VIEWEREXTRAS_PREVIEW);
    EXPECT_EQ(ShownPixels(), Expected(EFFECT_TONE_YELLOW));
    // As a person chooses: a click on "ｾﾋﾟｱ", then the up arrow.
    HWND list = GetDlgItem(dialog, IDC_VIEWEREXTRAS_LIST);
    RECT row{};
    SendMessageA(list, LB_GETITEMRECT, 3, reinterpret_cast<LPARAM>(&row));
    const LPARAM at = MAKELPARAM((row.left + row.right) / 2, (row.top + row.bottom) / 2);
    SendMessageA(list, WM_LBUTTONDOWN, MK_LBUTTON, at);
    SendMessageA(list, WM_LBUTTONUP, 0, at);
    EXPECT_EQ(ShownPixels(), Expected(EFFECT_SEPIA));
    SendMessageA(list, WM_KEYDOWN, VK_UP, 0);
    EXPECT_EQ(ShownPixels(), Expected(EFFECT_HOTBLACK));
    Click(dialog, IDCANCEL);
  });
  EXPECT_EQ(Run(kMonotone), 1);
  EXPECT_EQ(ShownPixels(), Pixels(&picture_.header, picture_.bits.data()));
  std::vector<WPARAM> changed(10, 0);
  changed.insert(changed.end(), {1, 0, 0, 0});
  EXPECT_EQ(heard_.changed, changed);
  ASSERT_EQ(heard_.shown.size(), 13u);
  const Picture original;
  for (int code = EFFECT_GRAY; code <= EFFECT_TONE_YELLOW; ++code) {
    EXPECT_EQ(heard_.shown[code - 1], Expected(code)) << code;
    EXPECT_NE(heard_.shown[code - 1], Pixels(&original.header, original.bits.data())) << code;
  }
  // The first tone gives grey everywhere.
  for (size_t i = 0; i < heard_.shown[0].size(); i += 3)
    EXPECT_TRUE(heard_.shown[0][i] == heard_.shown[0][i + 1] &&
                heard_.shown[0][i] == heard_.shown[0][i + 2]);
  EXPECT_EQ(heard_.ended, std::vector<WPARAM>{2});
}

// The rows of each list dialog as "text=code", read back from the dialog.
std::vector<std::string> g_rows;

TEST_F(ViewerPlugIn, ListDialogsOfferTheirEffects) {
  Show();
  const std::vector<std::string> expected[] = {
      {"ﾓﾉｸﾛ=1", "冷たいﾓﾉｸﾛ=2", "暖かいﾓﾉｸﾛ=3", "ｾﾋﾟｱ=4", "ﾓﾉﾄｰﾝﾚｯﾄﾞ=5", "ﾓﾉﾄｰﾝｸﾞﾘｰﾝ=6",
       "ﾓﾉﾄｰﾝﾌﾞﾙｰ=7", "ﾓﾉﾄｰﾝｼｱﾝ=8", "ﾓﾉﾄｰﾝﾏｾﾞﾝﾀﾞ=9", "ﾓﾉﾄｰﾝｲｴﾛｰ=10"},
      {"ｱｰﾄｶﾗｰﾊﾟﾝｸ=20", "ｱｰﾄｶﾗｰﾒﾀﾙ=21", "ｱｰﾄｶﾗｰｱｰｽ=22"},
      {"ｴﾝﾎﾞｽ=12", "ｴﾝﾎﾞｽｺﾞｰﾙﾄﾞ=13", "ｴﾝﾎﾞｽｼﾙﾊﾞｰ=14", "ｴﾝﾎﾞｽｺｯﾊﾟｰ=15"},
      {"ｶﾝﾊﾞｽ(滑らか)=25", "ｶﾝﾊﾞｽ(粗い)=26"},
  };
  for (int proc = 0; proc < 4; ++proc) {
    g_rows.clear();
    g_steps.push_back([](HWND dialog, int) {
      HWND list = GetDlgItem(dialog, IDC_VIEWEREXTRAS_LIST);
      const int count = int(SendMessageA(list, LB_GETCOUNT, 0, 0));
      for (int row = 0; row < count; ++row) {
        char text[100] = {};
        SendMessageA(list, LB_GETTEXT, row, reinterpret_cast<LPARAM>(text));
        g_rows.push_back(std::string(text) + "=" +
                         std::to_string(SendMessageA(list, LB_GETITEMDATA, row, 0)));
      }
      Click(dialog, IDCANCEL);
    });
    EXPECT_EQ(Run(kMonotone + proc), 1);
    EXPECT_EQ(g_rows, expected[proc]) << proc;
  }
}

TEST_F(ViewerPlugIn, EmbossOkMergesTheChosenEffect) {
  Show();
  g_steps.push_back([](HWND dialog, int) {
    SelectEntry(dialog, 2);  // silver
    Click(dialog, IDOK);
  });
  EXPECT_EQ(Run(10002), 1);
  EXPECT_EQ(heard_.ended, std::vector<WPARAM>{1});
  EXPECT_EQ(heard_.atEnd, Expected(EFFECT_EMBOSS_SILVER));
  EXPECT_NE(heard_.atEnd, Pixels(&picture_.header, picture_.bits.data()));
  EXPECT_EQ(SendMessageA(frame_, IVM_GETMODIFIED, 0, 0), 1);
}

TEST_F(ViewerPlugIn, BrightnessAndContrast) {
  Show();
  // Both at 0 keep OK disabled and show the picture unchanged; a bar away from 0 previews.
  g_steps.push_back([](HWND dialog, int) {
    EXPECT_FALSE(OkEnabled(dialog));
    EXPECT_EQ(SendDlgItemMessageA(dialog, IDC_VIEWEREXTRAS_BRIGHTNESS, TBM_GETRANGEMIN, 0, 0),
              -100);
    EXPECT_EQ(SendDlgItemMessageA(dialog, IDC_VIEWEREXTRAS_CONTRAST, TBM_GETRANGEMAX, 0, 0), 100);
    MoveBars(dialog, 0, 0);
    EXPECT_FALSE(OkEnabled(dialog));
    MoveBars(dialog, 30, -20);
    EXPECT_TRUE(OkEnabled(dialog));
    EXPECT_EQ(ShownPixels(), Expected(0, 30, -20));
    MoveBars(dialog, 0, 0);
    EXPECT_FALSE(OkEnabled(dialog));
    const Picture original;
    EXPECT_EQ(ShownPixels(), Pixels(&original.header, original.bits.data()));
    Click(dialog, IDCANCEL);
  });
  Run(kBrightCon);
  EXPECT_EQ(heard_.changed, (std::vector<WPARAM>{1, 0, 1}));
  ASSERT_EQ(heard_.shown.size(), 1u);
  EXPECT_EQ(heard_.shown[0], Expected(0, 30, -20));
  EXPECT_EQ(heard_.ended, std::vector<WPARAM>{2});

  // Preview off: nothing until OK applies the correction once; the flag is kept.
  heard_.changed.clear(), heard_.shown.clear(), heard_.ended.clear();
  g_steps.push_back([](HWND dialog, int) {
    Click(dialog, IDC_VIEWEREXTRAS_PREVIEW);
    MoveBars(dialog, -40, 50);
    Click(dialog, IDOK);
  });
  g_steps.push_back([](HWND dialog, int) {
    EXPECT_EQ(IsDlgButtonChecked(dialog, IDC_VIEWEREXTRAS_PREVIEW), BST_UNCHECKED);
    Click(dialog, IDC_VIEWEREXTRAS_PREVIEW);  // on again for the rest of the process
    Click(dialog, IDCANCEL);
  });
  Run(kBrightCon);
  EXPECT_EQ(heard_.changed, (std::vector<WPARAM>{1, 0}));
  ASSERT_EQ(heard_.shown.size(), 1u);
  EXPECT_EQ(heard_.shown[0], Expected(0, -40, 50));
  EXPECT_EQ(heard_.ended, std::vector<WPARAM>{1});
  heard_.ended.clear();
  Run(kBrightCon);
  EXPECT_EQ(heard_.ended, std::vector<WPARAM>{2});
}

// A 24-bit BMP of w x h pixels, all one colour.
void WriteBmp(const std::string& path, int w, int h) {
  const int stride = (w * 3 + 3) & ~3;
  const DWORD size = 54 + stride * h;
  std::vector<BYTE> f(size);
  f[0] = 'B', f[1] = 'M';
  std::memcpy(&f[2], &size, 4);
  f[10] = 54;
  BITMAPINFOHEADER bi{sizeof bi, w, h, 1, 24, BI_RGB};
  std::memcpy(&f[14], &bi, sizeof bi);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) f[54 + y * stride + 3 * x] = 200;
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<char*>(f.data()), size);
}

std::string g_url;

TEST_F(ViewerPlugIn, OpensAPictureFromALoopbackUrl) {
  const std::string folder = pftest::TestDataFolder();
  WriteBmp(folder + "/served.bmp", 7, 5);
  suitetest::LoopbackServer http("http", folder);
  if (!http.Started()) GTEST_SKIP() << "python3 cannot serve";
  g_url = http.Url("/served.bmp");

  // First visit: "http://"; a ".txt" URL is refused and the dialog stays; the box is unticked.
  g_steps.push_back([](HWND dialog, int) {
    char text[600] = {};
    GetDlgItemTextA(dialog, IDC_VIEWEREXTRAS_URL, text, sizeof text);
    EXPECT_STREQ(text, "http://");
    EXPECT_EQ(IsDlgButtonChecked(dialog, IDC_VIEWEREXTRAS_NOCACHE), BST_CHECKED);
    SetDlgItemTextA(dialog, IDC_VIEWEREXTRAS_URL, "http://127.0.0.1:1/notes.txt");
    Click(dialog, IDOK);
    EXPECT_TRUE(IsWindow(dialog));
    SetDlgItemTextA(dialog, IDC_VIEWEREXTRAS_URL, "");
    EXPECT_FALSE(OkEnabled(dialog));
    SetDlgItemTextA(dialog, IDC_VIEWEREXTRAS_URL, g_url.c_str());
    EXPECT_TRUE(OkEnabled(dialog));
    Click(dialog, IDC_VIEWEREXTRAS_NOCACHE);
    Click(dialog, IDOK);
  });
  EXPECT_EQ(Run(kOpenUrl), 1);
  EXPECT_EQ(g_boxes, std::vector<std::string>{"http://127.0.0.1:1/notes.txt"});
  EXPECT_EQ(kqImage_SetOpenUrlParams(PICSOURCE_OPENURL_DEFAULT, 0), VIEWEREXTRAS_URLFLAGS);
  SIZE size{};
  EXPECT_EQ(SendMessageA(frame_, IVM_GETIMAGESIZE, reinterpret_cast<WPARAM>(&size), 0), 24);
  EXPECT_EQ(size.cx, 7);
  EXPECT_EQ(size.cy, 5);

  // The dialog remembers both; ticked again the no-cache bit is added; Cancel opens nothing.
  g_steps.push_back([](HWND dialog, int) {
    char text[600] = {};
    GetDlgItemTextA(dialog, IDC_VIEWEREXTRAS_URL, text, sizeof text);
    EXPECT_EQ(text, g_url);
    EXPECT_EQ(IsDlgButtonChecked(dialog, IDC_VIEWEREXTRAS_NOCACHE), BST_UNCHECKED);
    Click(dialog, IDC_VIEWEREXTRAS_NOCACHE);
    Click(dialog, IDOK);
  });
  Run(kOpenUrl);
  EXPECT_EQ(kqImage_SetOpenUrlParams(PICSOURCE_OPENURL_DEFAULT, 0),
            VIEWEREXTRAS_URLFLAGS | VIEWEREXTRAS_URLNOCACHE);
  g_steps.push_back([](HWND dialog, int) { Click(dialog, IDCANCEL); });
  Run(kOpenUrl);
  EXPECT_EQ(kqImage_SetOpenUrlParams(PICSOURCE_OPENURL_DEFAULT, 0), PICSOURCE_OPENURL_DEFAULT);
}

}  // namespace

}  // namespace viewerextras_test
