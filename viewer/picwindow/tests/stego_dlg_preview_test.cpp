// The embed dialog's preview: the selected items embedded into the picture in a preview frame
// at the first click, the same frame reused at the next, the report shown over the dialog, an
// over-capacity warning that goes on, and the frame gone with the dialog.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "dib_images.h"
#include "picwindow_view.h"
#include "picwindow_watermark.h"
#include "stego_support.h"
#include "windows.h"

namespace stego_dlg_preview_test {  // one unity batch may hold several test files

namespace {

using stegotest::Item;
using stegotest::List;

// The embed dialog (list 285) answered by `embed`, the report (field 288) read and closed,
// message boxes recorded and answered with OK.
struct Hook {
  std::function<void(HWND)> embed;
  std::vector<std::string> reports, boxes;
  std::vector<int> reportedCounts;
  static void CALLBACK Call(HWND window, int kind, void* self) {
    auto* h = static_cast<Hook*>(self);
    char text[1000] = {};
    if (kind != PF_MODAL_MESSAGEBOX && GetDlgItem(window, 288)) {
      GetDlgItemTextA(window, 256, text, sizeof text);
      h->reports.push_back(text);
      h->reportedCounts.push_back((int)GetDlgItemInt(window, 282, nullptr, FALSE));
    } else if (kind != PF_MODAL_MESSAGEBOX && GetDlgItem(window, 285)) {
      return h->embed(window);
    } else {
      EnumChildWindows(
          window,
          [](HWND child, LPARAM out) -> BOOL {
            char t[1000] = {};
            GetWindowTextA(child, t, sizeof t);
            *(std::string*)out += std::string(t) + "|";
            return TRUE;
          },
          (LPARAM)&h->boxes.emplace_back());
    }
    SendDlgItemMessageA(window, IDOK, BM_CLICK, 0, 0);
  }
  Hook() { PfSetModalHook(&Call, this); }
  ~Hook() { PfSetModalHook(nullptr, nullptr); }
};

void Click(HWND dialog, int id) { SendDlgItemMessageA(dialog, id, BM_CLICK, 0, 0); }

TEST(StegoEmbedPreview, ThePreviewEmbedsTheSelectedItemsInOneFrameAndReports) {
  struct Case {
    int width, height;
    bool warned;
  };
  for (const Case c : {Case{160, 120, false}, Case{16, 16, true}}) {
    SCOPED_TRACE(c.width);
    dibtest::Dib d(c.width, c.height, 24);
    dibtest::PaintRamps(d);
    HWND view = CreateWindowExA(0, IMAGEVIEW_CLASS, "", WS_CHILD, 0, 0, 200, 150,
                                GetDesktopWindow(), nullptr, nullptr, nullptr);
    List list({Item{0, STEGO_ITEM_TEXT, "memo.txt", "", std::string(c.warned ? 4000 : 40, 'w')},
               Item{0, STEGO_ITEM_FILE, "a.bin", "", "A"},
               Item{0, STEGO_ITEM_FILE, "b.bin", "", "B"}});
    ASSERT_EQ(kqStego_AdjustFileHeader(&list.h), 1);
    list.h.items[0].spare = list.h.items[1].spare = 1;  // b.bin stays out
    EmbedDialogParam p{sizeof(EmbedDialogParam)};
    p.view = view;
    p.instance = ViewModule();
    p.header = d.header;
    p.bits = d.bits;
    p.method = -1;
    p.list = list.h;
    list.h = StegoFileHeader{};
    Hook hook;
    HWND first = nullptr, second = nullptr, slotAfter = (HWND)1;
    bool visible = false;
    hook.embed = [&](HWND dialog) {
      Click(dialog, 30);
      first = p.previewFrame;
      visible = first && IsWindowVisible(first);
      Click(dialog, 30);
      second = p.previewFrame;
      Click(dialog, IDCANCEL);
    };
    LoadLibraryA("controlkit");  // kqListBox
    EXPECT_EQ(DialogBoxParamA(ViewModule(), MAKEINTRESOURCE(IDD_STEGOEMBED), nullptr, EmbedDlgProc,
                              (LPARAM)&p),
              IDCANCEL);
    slotAfter = p.previewFrame;
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(visible);
    EXPECT_EQ(second, first);
    EXPECT_FALSE(IsWindow(first));
    EXPECT_EQ(slotAfter, nullptr);
    ASSERT_EQ(hook.reports.size(), 2u);
    ASSERT_EQ(hook.boxes.size(), c.warned ? 2u : 0u);
    if (c.warned) {
      EXPECT_NE(hook.boxes[0].find("データが埋め込み可能なサイズを超えているため、"
                                   "埋め込めないデータがあります。"),
                std::string::npos);
    } else {
      EXPECT_EQ(hook.reports[0], "全ての透かし情報が埋め込まれました");
      EXPECT_EQ(hook.reportedCounts[0], 2);
    }
    EXPECT_EQ(p.list.count, 3);  // cancelled: the list as it was
    kqStego_FreeFileHeader(&p.list);
    DestroyWindow(view);
  }
}

}  // namespace

}  // namespace stego_dlg_preview_test
