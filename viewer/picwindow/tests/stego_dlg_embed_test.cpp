// The embed dialog and kqStego_EmbedUI driven as a person would: the password must be
// confirmed before OK, the 8-bit format switches method 2 to the colour-map rows, the list's
// confirmation counts with "つ" below ten, the ratio of a picture without bit data is "-", and
// an embedding through the dialog reads back with its password and shows its report.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "dib_images.h"
#include "modal_support.h"
#include "picwindow_view.h"
#include "picwindow_watermark.h"
#include "stego_support.h"
#include "windows.h"

namespace stego_dlg_embed_test {  // one unity batch may hold several test files

namespace {

using stegotest::Item;
using stegotest::List;

struct Picture {
  BITMAPINFOHEADER* header = nullptr;
  BYTE* bits = nullptr;
  Picture(int width, int height, int bitCount) {
    dibtest::AllocDib(width, height, bitCount, &header, &bits);
    uint32_t seed = 11;
    const size_t size = size_t(DIB_GetLineLength(header, 0)) * size_t(height);
    for (size_t i = 0; i < size; ++i) bits[i] = BYTE((seed = seed * 1664525u + 1013904223u) >> 24);
  }
  ~Picture() { DIB_Free(header, bits); }
};

// The embed dialog answered by `answer`, the report (the dialog with field 288) by `report`,
// boxes by `box` (recorded).
struct Hook {
  std::function<void(HWND)> answer, report;
  std::function<int(const std::string&)> box;
  std::vector<std::string> boxes;
  int depth = 0;
  static std::string Texts(HWND window) {
    std::string all;
    EnumChildWindows(
        window,
        [](HWND child, LPARAM out) -> BOOL {
          char t[1000] = {};
          GetWindowTextA(child, t, sizeof t);
          *(std::string*)out += std::string(t) + "|";
          return TRUE;
        },
        (LPARAM)&all);
    return all;
  }
  static void CALLBACK Call(HWND window, int kind, void* self) {
    auto* h = static_cast<Hook*>(self);
    if (kind != PF_MODAL_MESSAGEBOX && GetDlgItem(window, 288)) {
      if (h->report) h->report(window);
      SendDlgItemMessageA(window, IDOK, BM_CLICK, 0, 0);
      return;
    }
    if (kind != PF_MODAL_MESSAGEBOX && GetDlgItem(window, 285)) {
      ++h->depth;
      h->answer(window);
      --h->depth;
      return;
    }
    const std::string text = Texts(window);
    h->boxes.push_back(text);
    int id = h->box ? h->box(text) : IDOK;
    if (!GetDlgItem(window, id)) id = GetDlgItem(window, IDOK) ? IDOK : IDYES;
    SendDlgItemMessageA(window, id, BM_CLICK, 0, 0);
  }
  Hook() { PfSetModalHook(&Call, this); }
  ~Hook() { PfSetModalHook(nullptr, nullptr); }
};

using pftest::DlgItemText;
void Click(HWND dialog, int id) { SendDlgItemMessageA(dialog, id, BM_CLICK, 0, 0); }
void Choose(HWND dialog, int id, int row) {
  SendDlgItemMessageA(dialog, id, CB_SETCURSEL, (WPARAM)row, 0);
  SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), (LPARAM)GetDlgItem(dialog, id));
}
int Value(HWND dialog, int id) {
  const LRESULT row = SendDlgItemMessageA(dialog, id, CB_GETCURSEL, 0, 0);
  return (int)SendDlgItemMessageA(dialog, id, CB_GETITEMDATA, (WPARAM)row, 0);
}

INT_PTR RunDialog(EmbedDialogParam* p) {
  LoadLibraryA("controlkit");  // kqListBox
  return DialogBoxParamA(ViewModule(), MAKEINTRESOURCE(IDD_STEGOEMBED), nullptr, EmbedDlgProc,
                         (LPARAM)p);
}

std::vector<Item> Numbered(int n) {
  std::vector<Item> items;
  for (int i = 0; i < n; ++i)
    items.push_back({0, STEGO_ITEM_FILE, "f" + std::to_string(i) + ".txt", "", "x"});
  return items;
}

TEST(StegoEmbedDialog, FormatMethodRowsCountsAndTheRatioWithoutBitData) {
  Picture p(64, 48, 24);
  for (int count : {3, 12}) {
    List list(Numbered(count));
    for (int i = 0; i < list.h.count; ++i) list.h.items[i].spare = 1;
    EmbedDialogParam param{sizeof(EmbedDialogParam)};
    param.header = p.header;
    param.bits = p.bits;
    param.method = 2;
    param.cipher = 5;
    param.list = list.h;
    list.h = StegoFileHeader{};
    Hook hook;
    int method = 0, rows = 0, cipherRow = -1;
    hook.answer = [&](HWND d) {
      cipherRow = (int)SendDlgItemMessageA(d, 283, CB_GETCURSEL, 0, 0);
      Choose(d, 284, 1);  // 8 bits
      method = Value(d, 285);
      rows = (int)SendDlgItemMessageA(d, 285, CB_GETCOUNT, 0, 0);
      Click(d, IDOK);
    };
    hook.box = [](const std::string& text) {
      return text.find("錯乱画像に以下の") != std::string::npos ? IDCANCEL : IDYES;
    };
    hook.answer = [&, inner = hook.answer](HWND d) {
      inner(d);
      Click(d, IDCANCEL);  // the confirmation was refused: still open
    };
    EXPECT_EQ(RunDialog(&param), IDCANCEL);
    EXPECT_EQ(method, 87);
    EXPECT_EQ(rows, 7);
    EXPECT_EQ(cipherRow, 1);  // cipher 5 is taken as CAST-128
    EXPECT_EQ(param.cipher, 2);
    ASSERT_EQ(hook.boxes.size(), 1u);
    const std::string expected = "錯乱画像に以下の" + std::to_string(count) +
                                 (count < 10 ? "つ" : "") + "の透かしデータが埋め込まれます。\n";
    EXPECT_NE(hook.boxes[0].find(expected), std::string::npos) << hook.boxes[0];
    kqStego_FreeFileHeader(&param.list);
  }
  Picture tiny(1, 1, 4);
  EmbedDialogParam param{sizeof(EmbedDialogParam)};
  param.header = tiny.header;
  param.bits = tiny.bits;
  param.method = 43;
  Hook hook;
  std::string ratio, size;
  hook.answer = [&](HWND d) {
    ratio = DlgItemText(d, 274);
    size = DlgItemText(d, 258);
    Click(d, IDCANCEL);
  };
  EXPECT_EQ(RunDialog(&param), IDCANCEL);
  EXPECT_EQ(ratio, "-");
  EXPECT_EQ(size, "0.01KB (8ﾊﾞｲﾄ)");
}

TEST(StegoEmbedDialog, EmbedUIConfirmsThePasswordEmbedsAndReports) {
  Picture p(160, 120, 24);
  List offered({Item{6, STEGO_ITEM_TEXT, "memo.txt", "c", "hidden words, hidden words"},
                Item{0, STEGO_ITEM_FILE, "a.bin", "", std::string(100, '\x5C')}});
  BYTE* stream = nullptr;
  DWORD length = kqStego_AddEmbedData(&offered.h, 0, 0, &stream, nullptr);
  Hook hook;
  bool okBeforeConfirm = true, okAfterConfirm = false, confirmEmptied = false;
  std::string reported;
  hook.answer = [&](HWND d) {
    Choose(d, 282, 1);
    SetDlgItemTextA(d, 280, "pw");
    SetDlgItemTextA(d, 281, "pw");
    SetDlgItemTextA(d, 280, "pw2");  // typing again empties the confirmation
    confirmEmptied = DlgItemText(d, 281).empty();
    okBeforeConfirm = IsWindowEnabled(GetDlgItem(d, IDOK)) != 0;
    SetDlgItemTextA(d, 281, "pw2");
    okAfterConfirm = IsWindowEnabled(GetDlgItem(d, IDOK)) != 0;
    Click(d, IDOK);
  };
  hook.report = [&](HWND r) { reported = DlgItemText(r, 256); };
  ASSERT_EQ(kqStego_EmbedUI(nullptr, &p.header, &p.bits, 0, nullptr, nullptr, &stream, &length), 1);
  EXPECT_TRUE(confirmEmptied);
  EXPECT_FALSE(okBeforeConfirm);
  EXPECT_TRUE(okAfterConfirm);
  EXPECT_EQ(reported, "全ての透かし情報が埋め込まれました");
  ASSERT_NE(stream, nullptr);
  List back;
  EXPECT_EQ(kqStego_GetFileHeaderFromDIB(p.header, p.bits, 3, "pw2", &back.h), 1);
  EXPECT_EQ(back.Items(), offered.Items());
  List wrong;
  EXPECT_EQ(kqStego_GetFileHeaderFromDIB(p.header, p.bits, 2, "pw", &wrong.h), 0);
  kqFree(stream);

  // Cancel: 2 and the picture as it was.
  const std::string pixels((const char*)p.bits, size_t(DIB_GetLineLength(p.header, 0)) * 120);
  Hook cancel;
  cancel.answer = [](HWND d) { Click(d, IDCANCEL); };
  EXPECT_EQ(kqStego_EmbedUI(nullptr, &p.header, &p.bits, 3, "pw2", nullptr, nullptr, nullptr), 2);
  EXPECT_EQ(std::string((const char*)p.bits, pixels.size()), pixels);
}

}  // namespace

// A view made with another module than the library's (as the watermark viewer's starter makes
// its frame with its own): the embed command still shows its report.
TEST(StegoEmbedDialog, TheViewsEmbedCommandReportsWhenTheViewsModuleHoldsNoReport) {
  HMODULE other = LoadLibraryA("controlkit");
  ASSERT_NE(other, nullptr);
  HWND view = CreateWindowExA(0, IMAGEVIEW_CLASS, "", WS_CHILD, 0, 0, 200, 150, GetDesktopWindow(),
                              nullptr, other, nullptr);
  ASSERT_NE(view, nullptr);
  dibtest::Dib d(160, 120, 24);
  dibtest::PaintRamps(d);
  DibImage pair{d.header, d.bits};
  ASSERT_EQ(SendMessageA(view, IVM_SETDIB, 0, LPARAM(&pair)), 1);
  SendMessageA(view, IVM_LOADIMAGE, 0, 0);  // the shown picture, as a paint makes it
  ASSERT_NE(ViewGetState(view)->picture.header, nullptr);
  Hook hook;
  hook.answer = [](HWND dialog) {
    Choose(dialog, 282, 1);
    SetDlgItemTextA(dialog, 280, "pw");
    SetDlgItemTextA(dialog, 281, "pw");
    Click(dialog, IDOK);  // nothing selected: the empty watermark is confirmed
  };
  std::string reported;
  hook.report = [&](HWND r) { reported = DlgItemText(r, 256); };
  SendMessageA(view, WM_COMMAND, IVCMD_EMBED, 0);
  EXPECT_EQ(reported, "空の透かしが情報が埋め込まれました");
  DestroyWindow(view);
}

}  // namespace stego_dlg_embed_test
