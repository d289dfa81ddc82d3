// The commands' question boxes show the library's own icons (10001 thumbnails and files
// deleted, 10002 a name met twice or a thumbnail replaced, 10003 thumbnails deleted), in the
// custom form of the box and in the standard one alike.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "command_support.h"
#include "platform/automation.h"
#include "commands.h"
#include "core.h"
#include "item_model.h"

namespace box_icons_test {  // one unity batch may hold several test files

namespace {

// The colour bits of an icon (empty without one).
std::vector<BYTE> IconBits(HICON icon) {
  ICONINFO info{};
  if (!icon || !GetIconInfo(icon, &info)) return {};
  std::vector<BYTE> bits;
  BITMAP bm{};
  if (info.hbmColor && GetObjectA(info.hbmColor, sizeof bm, &bm)) {
    bits.resize(size_t(bm.bmWidthBytes) * bm.bmHeight);
    bits.resize(size_t(GetBitmapBits(info.hbmColor, LONG(bits.size()), bits.data())));
  }
  if (info.hbmColor) DeleteObject(info.hbmColor);
  if (info.hbmMask) DeleteObject(info.hbmMask);
  return bits;
}

// What the box showed in its icon control 257: whether it is shown, its icon's size and bits.
struct Seen {
  bool visible = false;
  int width = 0, height = 0;
  std::vector<BYTE> bits;
};
std::vector<Seen> g_seen;

void CALLBACK LookAtTheIcon(HWND box, int kind, void*) {
  if (kind != PF_MODAL_MESSAGEBOX && kind != PF_MODAL_DIALOG) return;
  Seen seen;
  HWND control = GetDlgItem(box, 257);
  seen.visible = control && IsWindowVisible(control);
  auto icon = reinterpret_cast<HICON>(SendMessageA(control, STM_GETICON, 0, 0));
  ICONINFO info{};
  if (icon && GetIconInfo(icon, &info)) {
    BITMAP bm{};
    GetObjectA(info.hbmColor ? info.hbmColor : info.hbmMask, sizeof bm, &bm);
    seen.width = bm.bmWidth;
    seen.height = info.hbmColor ? bm.bmHeight : bm.bmHeight / 2;
    if (info.hbmColor) DeleteObject(info.hbmColor);
    if (info.hbmMask) DeleteObject(info.hbmMask);
  }
  seen.bits = IconBits(icon);
  g_seen.push_back(seen);
  for (int id : {IDCANCEL, IDNO, IDOK})
    if (HWND button = GetDlgItem(box, id)) {
      SendMessageA(box, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(button));
      return;
    }
}

TEST(CommandBoxes, ShowTheLibrarysIcons) {
  for (int id : {10001, 10002, 10003})
    EXPECT_NE(LoadIconA(ThumbgridModule(), MAKEINTRESOURCEA(id)), nullptr) << id;

  cmdtest::Host host;
  ovtest::ItemModel model(2, 2, true, IMGTYPE_JPEG, WS_CHILD, host.window());
  g_seen.clear();
  PfSetModalHook(LookAtTheIcon, nullptr);
  CommandDialogBox(model.window(), 10001, "選択されている 2個のサムネイルを削除します。",
                   "サムネイル削除の確認", 0, 10001);
  CommandDialogBox(model.window(), 10005, "ファイル 'a.jpg' は既に存在します。", "ファイル名の重複",
                   0x30, 10002);
  CommandBox(model.window(), "選択されている 2個のサムネイルを削除します。", "サムネイル削除の確認",
             0x34, 10003);
  PfSetModalHook(nullptr, nullptr);
  ASSERT_EQ(g_seen.size(), 3u);
  const int icons[] = {10001, 10002, 10003};
  for (size_t i = 0; i < g_seen.size(); ++i) {
    EXPECT_TRUE(g_seen[i].visible) << i;
    EXPECT_EQ(g_seen[i].width, 32) << i;
    EXPECT_EQ(g_seen[i].height, 32) << i;
    const std::vector<BYTE> own =
        IconBits(LoadIconA(ThumbgridModule(), MAKEINTRESOURCEA(icons[i])));
    EXPECT_FALSE(own.empty()) << icons[i];
    EXPECT_EQ(g_seen[i].bits, own) << icons[i];
  }
}

}  // namespace

}  // namespace box_icons_test
