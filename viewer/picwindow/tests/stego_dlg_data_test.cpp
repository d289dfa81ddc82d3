// The data dialogs reached from the embed dialog as a person would: a text item added at the
// end through the data-source and text dialogs (its typed name gets ".txt", the name and
// comment edits hold at most 65,535 bytes), and a shortcut of type 10002 whose changed target
// is stored as type 10001.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "dib_images.h"
#include "picwindow_view.h"
#include "picwindow_watermark.h"
#include "stego_support.h"
#include "windows.h"

namespace stego_dlg_data_test {  // one unity batch may hold several test files

namespace {

using stegotest::Item;
using stegotest::List;

// Routes each modal window to the answer for its kind: the embed dialog (method list 285), the
// data-source dialog (radio 272), an item dialog (label 300); boxes get OK or Yes.
struct Hook {
  std::function<void(HWND)> embed, source, item;
  static void CALLBACK Call(HWND window, int kind, void* self) {
    auto* h = static_cast<Hook*>(self);
    if (kind != PF_MODAL_MESSAGEBOX && GetDlgItem(window, 285)) return h->embed(window);
    if (kind != PF_MODAL_MESSAGEBOX && GetDlgItem(window, 272)) return h->source(window);
    if (kind != PF_MODAL_MESSAGEBOX && GetDlgItem(window, 300) && GetDlgItem(window, 262))
      return h->item(window);
    SendDlgItemMessageA(window, GetDlgItem(window, IDOK) ? IDOK : IDYES, BM_CLICK, 0, 0);
  }
  Hook() { PfSetModalHook(&Call, this); }
  ~Hook() { PfSetModalHook(nullptr, nullptr); }
};

void Click(HWND dialog, int id) { SendDlgItemMessageA(dialog, id, BM_CLICK, 0, 0); }

struct EmbedRun {
  BITMAPINFOHEADER* header = nullptr;
  BYTE* bits = nullptr;
  EmbedDialogParam p{sizeof(EmbedDialogParam)};
  explicit EmbedRun(const std::vector<Item>& items) {
    dibtest::AllocDib(64, 48, 24, &header, &bits);
    p.instance = ViewModule();
    p.header = header;
    p.bits = bits;
    p.method = -1;
    List list(items);
    for (int i = 0; i < list.h.count; ++i) list.h.items[i].spare = 1;
    p.list = list.h;
    list.h = StegoFileHeader{};
  }
  ~EmbedRun() {
    kqStego_FreeFileHeader(&p.list);
    kqFree(p.newPassword);
    DIB_Free(header, bits);
  }
  INT_PTR Run() {
    LoadLibraryA("controlkit");  // kqListBox
    return DialogBoxParamA(ViewModule(), MAKEINTRESOURCE(IDD_STEGOEMBED), nullptr, EmbedDlgProc,
                           (LPARAM)&p);
  }
};

TEST(StegoDataDialogs, ATextItemIsAddedAtTheEndWithItsTypedName) {
  EmbedRun run(
      {Item{0, STEGO_ITEM_FILE, "a.bin", "", "A"}, Item{0, STEGO_ITEM_FILE, "b.bin", "", "B"}});
  Hook hook;
  LRESULT nameLimit = 0, commentLimit = 0;
  bool okWithoutData = true;
  hook.embed = [](HWND d) {
    Click(d, 10);
    Click(d, IDOK);
  };
  hook.source = [](HWND d) {
    Click(d, 257);  // text
    Click(d, 272);  // at the end
    Click(d, IDOK);
  };
  hook.item = [&](HWND d) {
    nameLimit = SendDlgItemMessageA(d, 257, EM_GETLIMITTEXT, 0, 0);
    commentLimit = SendDlgItemMessageA(d, 258, EM_GETLIMITTEXT, 0, 0);
    okWithoutData = IsWindowEnabled(GetDlgItem(d, IDOK)) != 0;
    SetDlgItemTextA(d, 256, "hello text");
    SetDlgItemTextA(d, 257, "memo");
    SetDlgItemTextA(d, 258, "a note");
    Click(d, IDOK);
  };
  ASSERT_EQ(run.Run(), IDOK);
  EXPECT_EQ(nameLimit, 65535);
  EXPECT_EQ(commentLimit, 65535);
  EXPECT_FALSE(okWithoutData);
  ASSERT_EQ(run.p.list.count, 3);
  const Item added = stegotest::FromInfo(run.p.list.items[2]);
  EXPECT_EQ(added, (Item{6, STEGO_ITEM_TEXT, "memo.txt", "a note", "hello text", ""}));
  EXPECT_EQ(stegotest::FromInfo(run.p.list.items[0]).name, "a.bin");
}

TEST(StegoDataDialogs, AChangedShortcutTargetIsStoredAsTypeTenThousandOne) {
  EmbedRun run({Item{0, STEGO_ITEM_SHORTCUT2, "l.lnk", "", "C:\\a.txt"}});
  Hook hook;
  std::string shownTarget;
  hook.embed = [](HWND d) {
    Click(d, 11);
    Click(d, IDOK);
  };
  hook.item = [&](HWND d) {
    char text[100] = {};
    GetDlgItemTextA(d, 256, text, sizeof text);
    shownTarget = text;
    SetDlgItemTextA(d, 256, "C:\\b.txt");
    Click(d, IDOK);
  };
  ASSERT_EQ(run.Run(), IDOK);
  EXPECT_EQ(shownTarget, "C:\\a.txt");
  ASSERT_EQ(run.p.list.count, 1);
  EXPECT_EQ(run.p.list.items[0].type, (DWORD)STEGO_ITEM_SHORTCUT);
  EXPECT_EQ(stegotest::FromInfo(run.p.list.items[0]).data, "C:\\b.txt");
}

}  // namespace

}  // namespace stego_dlg_data_test
