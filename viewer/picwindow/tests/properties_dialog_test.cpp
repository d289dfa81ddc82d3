// The properties dialog of a view control: a picture given in memory (no file fields, the
// bit count from the picture), the watermark state without hidden data, the thumbnail made
// from the picture, the field writers, and the end told to the control.
#include <gtest/gtest.h>

#include <string>

#include "dib_images.h"
#include "modal_support.h"
#include "overview_standin.h"
#include "overview_thumb.h"
#include "picwindow.h"
#include "picwindow_dialogs.h"
#include "picwindow_view.h"
#include "stego_items.h"
#include "windows.h"

namespace properties_dialog_test {  // one unity batch may hold several test files

namespace {

struct Thumb {
  int items = 0;
  DWORD mask = 0, isPicture = 99, viewFlags = 0;
  const BITMAPINFOHEADER* header = nullptr;
  LPARAM label = 0;
};
Thumb gThumb;

// Records the dialog's requests in gThumb and answers 1 to each OVM message handled here;
// everything else gets default handling.
LRESULT CALLBACK Overview(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    // Only size is filled in, so the other members stay as the caller had them.
    case OVM_GETDESIGN:
      ((OverviewDesign*)lParam)->size = OVERVIEWDESIGN_SIZE;
      return 1;
    case OVM_SETDESIGN:
      gThumb.viewFlags = ((const OverviewDesign*)lParam)->viewFlags;
      return 1;
    case OVM_SETLABELCONTENT:
      gThumb.label = lParam;
      return 1;
    // The header is kept as a bare pointer for an address comparison and is never read through
    // here.
    case OVM_UPDATEITEM: {
      const auto* info = (const OverviewItemInfo*)lParam;
      ++gThumb.items;
      gThumb.mask = info->mask;
      gThumb.header = info->dibHeader;
      gThumb.isPicture = info->dibIsPicture;
      return 1;
    }
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

// Handles no message, so the dialog is just a host for the control that the field writers fill.
INT_PTR CALLBACK PlainDialog(HWND, UINT, WPARAM, LPARAM) { return FALSE; }

using pftest::DlgItemText;

TEST(PropertiesDialog, PictureInMemoryShowsWhatThePictureTells) {
  // Must exist before the dialog is created, since a window is bound to its class at creation, and
  // must outlive it, since a class with open windows cannot be unregistered.
  viewtest::OverviewStandIn standIn(Overview);
  ASSERT_TRUE(standIn.registered());
  HWND view = CreateWindowExA(0, IMAGEVIEW_CLASS, "", WS_CHILD, 0, 0, 200, 100, GetDesktopWindow(),
                              nullptr, nullptr, nullptr);
  dibtest::Dib picture{30, 20, 24};
  picture.Fill(200, 200, 200);  // grey: the picture needs only 8 bits
  DibImage pair{picture.header, picture.bits};
  ASSERT_EQ(SendMessageA(view, IVM_SETDIB, 0, (LPARAM)&pair), 1);
  ASSERT_GT(SendMessageA(view, IVM_GETIMAGESIZE, 0, 0), 0);  // the picture is built
  ViewPropertiesParam param{VIEWPROPERTIESPARAM_SIZE, view};
  // The record is global, so it is cleared before the dialog can send anything.
  gThumb = Thumb{};
  // Modeless, so the call returns and the test can inspect the open dialog; param lives on the
  // stack and stays valid until the dialog is gone.
  HWND dialog = CreateDialogParamA(ViewModule(), MAKEINTRESOURCE(IDD_VIEWPROPERTIES), view,
                                   ViewPropertiesDialogProc, (LPARAM)&param);
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(DlgItemText(dialog, 261), "縦= 20ﾋﾟｸｾﾙ, 横= 30ﾋﾟｸｾﾙ");
  int needed = 0;
  const ViewControlState* s = ViewGetState(view);
  DIB_GetAdjustBitCount(s->picture.header, s->picture.bits, &needed);
  EXPECT_EQ(DlgItemText(dialog, 262), std::to_string(needed) + " ﾋﾞｯﾄ");
  for (int id : {256, 263, 270, 271, 272}) {
    EXPECT_EQ(DlgItemText(dialog, id), "") << id;
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dialog, id))) << id;
  }
  EXPECT_EQ(DlgItemText(dialog, 280), "埋め込まれていません");
  EXPECT_EQ(SendDlgItemMessageA(dialog, 283, CB_GETCOUNT, 0, 0), 0);
  // The thumbnail is made from the control's picture.
  EXPECT_EQ(gThumb.viewFlags, 0x2D0u);
  EXPECT_EQ(gThumb.label, 0x20000);
  EXPECT_EQ(gThumb.mask, DWORD(ITEMMASK_DIB));
  // Equal addresses show that the item refers to the control's own picture, not to a copy.
  EXPECT_EQ(gThumb.header, s->picture.header);
  EXPECT_EQ(gThumb.isPicture, 1u);
  // A refresh after the next build reads the control again.
  const int before = gThumb.items;
  SendMessageA(dialog, IVM_OPENIMAGE, 0, 0);
  EXPECT_EQ(gThumb.items, before + 1);
  // The click is sent, not posted, so the dialog has already handled it when the next line runs.
  SendDlgItemMessageA(dialog, IDOK, BM_CLICK, 0, 0);
  EXPECT_FALSE(IsWindow(dialog));
  DestroyWindow(view);
}

TEST(PropertiesDialog, FieldWritersAndTheItemCombo) {
  HWND dialog =
      CreateDialogParamA(ViewModule(), MAKEINTRESOURCE(IDD_VIEWRESIZE), nullptr, PlainDialog, 0);
  ASSERT_NE(dialog, nullptr);
  struct {
    INT size;
    const char* text;
  } sizes[] = {
      {0, "0KB (0ﾊﾞｲﾄ)"},
      {1536, "1.5KB (1,536ﾊﾞｲﾄ)"},
      {1048575, "1024KB (1,048,575ﾊﾞｲﾄ)"},
      {1048576, "1MB (1,048,576ﾊﾞｲﾄ)"},
      {123456789, "117.74MB (123,456,789ﾊﾞｲﾄ)"},
  };
  // The unit changes at 1,048,576: one byte less is still shown in KB, rounded to 1024.
  // 123,456,789 / 1,048,576 is about 117.738, shown as 117.74.
  for (const auto& c : sizes) {
    SetDlgItemByteSize(dialog, 258, c.size);
    EXPECT_EQ(DlgItemText(dialog, 258), c.text);
  }
  struct {
    const char* name;
    INT type;
    const char* text;
  } kinds[] = {{"memo.txt", 0, "txtﾌｧｲﾙ"},  {"readme", 0, "ﾌｧｲﾙ"},   {nullptr, 10000, "ﾃｷｽﾄ"},
               {nullptr, 10002, "ｼｮｰﾄｶｯﾄ"}, {nullptr, 10003, "ﾒｰﾙ"}, {nullptr, 9999, "不明"}};
  // With a name, the text comes from its extension, or is the bare word if it has none; with a
  // null name the type number decides.
  for (const auto& c : kinds) {
    SetDlgItemItemKind(dialog, 258, c.name, c.type);
    EXPECT_EQ(DlgItemText(dialog, 258), c.text) << c.type;
  }
  const std::pair<INT, const char*> levels[] = {
      {0, "無圧縮"}, {1, "圧縮(速度優先)"}, {6, "圧縮(ﾃﾞﾌｫﾙﾄ)"}, {9, "圧縮(効率優先)"}, {3, ""}};
  // Level 3 comes after level 9 on the same control, so the empty result also proves that the
  // earlier text is cleared.
  for (const auto& [level, text] : levels) {
    SetDlgItemCompression(dialog, 258, level);
    EXPECT_EQ(DlgItemText(dialog, 258), text);
  }
  SetDlgItemNumber(dialog, 258, -42);
  EXPECT_EQ(DlgItemText(dialog, 258), "-42");
  DestroyWindow(dialog);
}

}  // namespace

}  // namespace properties_dialog_test
