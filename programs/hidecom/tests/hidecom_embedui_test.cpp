// EmbedUI through the script host with the embed dialog, its confirmation, the password dialog
// and the report answered by the modal hook: OK embeds the chosen items into the object's
// picture; Cancel answers FALSE and leaves picture and lists as they were; a picture whose
// hidden data carries a password asks for it first and offers its items.
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "child_process.h"
#include "dispscript.h"
#include "modal_support.h"

namespace hidecom_embedui_test {  // one unity batch may hold several test files

namespace {

std::string Suite(const std::string& linuxPath) {
  char path[MAX_PATH];
  return PfFromLinuxPath(linuxPath.c_str(), path, sizeof path) ? path : "";
}

std::string Texts(HWND window) {
  std::string all;
  EnumChildWindows(
      window,
      [](HWND child, LPARAM out) -> BOOL {
        char t[1000] = {};
        GetWindowTextA(child, t, sizeof t);
        *reinterpret_cast<std::string*>(out) += std::string(t) + "|";
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&all));
  return all;
}

using pftest::DlgItemText;

void Click(HWND dialog, int id) { SendDlgItemMessageA(dialog, id, BM_CLICK, 0, 0); }

// Every modal the member opens, told apart by its controls: the embed dialog (its method box
// 285), the report (288), the password dialog (edit 256 and the caption), and boxes (the rest).
// Each is answered before the hook returns, so that no modal is left open without a display.
struct Dialogs {
  std::string password;        // typed into the password dialog
  std::string newPassword;     // typed into the embed dialog's two fields ("" leaves them)
  bool cancelEmbed = false;    // Cancel instead of OK in the embed dialog
  bool refuseConfirm = false;  // the confirmation box answered with Cancel
  int embedDialogs = 0, reports = 0, passwordDialogs = 0, depth = 0, deepest = 0;
  std::string selected, reported, embedCaption;
  std::vector<std::string> boxes, boxCaptions;

  static void CALLBACK Call(HWND window, int kind, void* self) {
    auto* d = static_cast<Dialogs*>(self);
    ++d->depth;
    d->deepest = std::max(d->deepest, d->depth);
    d->Answer(window, kind);
    --d->depth;
  }
  void Answer(HWND window, int kind) {
    char caption[200] = {};
    GetWindowTextA(window, caption, sizeof caption);
    if (kind == PF_MODAL_DIALOG && GetDlgItem(window, 288) != nullptr) {
      ++reports;
      reported = DlgItemText(window, 256);
      Click(window, IDOK);
    } else if (kind == PF_MODAL_DIALOG && GetDlgItem(window, 285) != nullptr) {
      ++embedDialogs;
      embedCaption = caption;
      selected = DlgItemText(window, 257);
      if (cancelEmbed) {
        Click(window, IDCANCEL);
        return;
      }
      if (!newPassword.empty()) {
        SendDlgItemMessageA(window, 282, CB_SETCURSEL, 1, 0);  // password with digest
        SendMessageA(window, WM_COMMAND, MAKEWPARAM(282, CBN_SELCHANGE),
                     reinterpret_cast<LPARAM>(GetDlgItem(window, 282)));
        SetDlgItemTextA(window, 280, newPassword.c_str());
        SetDlgItemTextA(window, 281, newPassword.c_str());
      }
      Click(window, IDOK);
      // A refused confirmation leaves the dialog open: it is then cancelled.
      if (refuseConfirm) Click(window, IDCANCEL);
    } else if (kind == PF_MODAL_DIALOG && strcmp(caption, "ﾊﾟｽﾜｰﾄﾞの入力") == 0) {
      ++passwordDialogs;
      SetDlgItemTextA(window, 256, password.c_str());
      Click(window, IDOK);
    } else {
      boxes.push_back(Texts(window));
      boxCaptions.push_back(caption);
      const int id = refuseConfirm && GetDlgItem(window, IDCANCEL) != nullptr ? IDCANCEL
                     : GetDlgItem(window, IDYES) != nullptr                   ? IDYES
                                                                              : IDOK;
      Click(window, id);
    }
  }
  explicit Dialogs() { PfSetModalHook(&Call, this); }
  ~Dialogs() { PfSetModalHook(nullptr, nullptr); }
};

class EmbedUI : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
    HMODULE module = LoadLibraryA("hidecom");
    ASSERT_NE(module, nullptr);
    auto reg = reinterpret_cast<HRESULT (*)()>(GetProcAddress(module, "DllRegisterServer"));
    ASSERT_NE(reg, nullptr);
    ASSERT_EQ(reg(), S_OK);
    FreeLibrary(module);
    dir_ = pftest::TestDataFolder() + "/hidecom_embedui" + std::to_string(getpid());
    system(("mkdir -p '" + dir_ + "'").c_str());
    // A 200 x 150 24-bit BMP with texture.
    const int width = 200, height = 150, stride = width * 3;
    std::string bmp(54 + stride * height, '\0');
    auto put = [&](size_t at, uint32_t value, int bytes) {
      for (int i = 0; i < bytes; ++i) bmp[at + i] = static_cast<char>(value >> (8 * i));
    };
    bmp[0] = 'B';
    bmp[1] = 'M';
    put(2, static_cast<uint32_t>(bmp.size()), 4);
    put(10, 54, 4);
    put(14, 40, 4);
    put(18, width, 4);
    put(22, height, 4);
    put(26, 1, 2);
    put(28, 24, 2);
    uint32_t seed = 3;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        seed = seed * 1664525u + 1013904223u;
        const size_t at = 54 + size_t(y) * stride + size_t(x) * 3;
        bmp[at] = static_cast<char>(x * 5);
        bmp[at + 1] = static_cast<char>(y * 3 + (seed >> 26));
        bmp[at + 2] = static_cast<char>(x ^ y);
      }
    FILE* f = fopen((dir_ + "/in.bmp").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fwrite(bmp.data(), 1, bmp.size(), f);
    fclose(f);
  }
  static void TearDownTestSuite() { CoUninitialize(); }

  std::string Run(dispscript::Host& host, std::string script) {
    for (size_t at; (at = script.find("%D")) != std::string::npos;)
      script.replace(at, 2, Suite(dir_));
    return host.Run(script);
  }

  static std::string dir_;
};
std::string EmbedUI::dir_;

// OK with a new password: the object's picture carries the offered items, readable with that
// password only, also after a trip through a file. Each modal was seen once.
TEST_F(EmbedUI, OkEmbedsTheOfferedItemsIntoThePicture) {
  dispscript::Host host;
  Dialogs dialogs;
  dialogs.newPassword = "secret";
  ASSERT_EQ(Run(host, R"(
s = create "hidecom.Stegano"
ok = s.ReadImageFile("%D\in.bmp")
assert ok == -1
c = s.EmbedContents
i = c.AddItem(1, "the first item", "", "one.txt")
i = c.AddItem(1, "the second item", "a note", "two.txt")
offered = c.FormatContents
ok = s.EmbedUI(0, 0)
assert hr == 0
assert ok == -1
n = c.ItemCount
assert n == 2
e = s.IsEmbeded
assert e != 0
ok = s.Extract("wrong")
assert ok == 0
ok = s.Extract("secret")
assert ok == -1
x = s.ExtractContents
back = x.FormatContents
assert back == offered
ok = s.WriteImageFile("%D\embedded.bmp")
assert ok == -1
t = create "hidecom.Stegano"
ok = t.ReadImageFile("%D\embedded.bmp")
ok = t.Extract("secret")
assert ok == -1
y = t.ExtractContents
f = y.ItemComment(1)
assert f == "a note"
f = y.ItemFilename(0)
assert f == "one.txt"
)"),
            "");
  EXPECT_EQ(dialogs.embedDialogs, 1);
  EXPECT_EQ(dialogs.reports, 1);
  EXPECT_EQ(dialogs.passwordDialogs, 0);
  EXPECT_EQ(dialogs.selected, "2");
  EXPECT_EQ(dialogs.reported, "全ての透かし情報が埋め込まれました");
  ASSERT_EQ(dialogs.boxes.size(), 1u);  // the confirmation, inside the embed dialog's turn
  EXPECT_NE(dialogs.boxes[0].find("錯乱画像に以下の2つの透かしデータが埋め込まれます。"),
            std::string::npos)
      << dialogs.boxes[0];
  // The box is a dialog of the same kind and caption as the embed dialog, opened inside the
  // embed dialog's turn: a hook that knew the embed dialog by its caption alone would take it
  // for a second embed dialog.
  EXPECT_EQ(dialogs.boxCaptions[0], dialogs.embedCaption);
  EXPECT_EQ(dialogs.deepest, 2);
}

// Cancel in the embed dialog, and a refused confirmation followed by Cancel: FALSE with S_OK,
// no report, the picture's bits, the lists and the probe as before.
TEST_F(EmbedUI, CancelAnswersFalseAndLeavesTheObjectAsItWas) {
  for (const bool refuse : {false, true}) {
    SCOPED_TRACE(refuse ? "confirmation refused" : "cancelled");
    dispscript::Host host;
    Dialogs dialogs;
    dialogs.cancelEmbed = !refuse;
    dialogs.refuseConfirm = refuse;
    dialogs.newPassword = "secret";
    ASSERT_EQ(Run(host, R"(
s = create "hidecom.Stegano"
ok = s.ReadImageFile("%D\in.bmp")
c = s.EmbedContents
i = c.AddItem(1, "kept out", "", "one.txt")
before = s.BitmapBits
info = s.BitmapInfo
list = c.FormatContents
ok = s.EmbedUI(0)
assert hr == 0
assert ok == 0
after = s.BitmapBits
assert after == before
again = s.BitmapInfo
assert again == info
now = c.FormatContents
assert now == list
e = s.IsEmbeded
assert e == 0
x = s.ExtractContents
n = x.ItemCount
assert n == 0
)"),
              "");
    EXPECT_EQ(dialogs.embedDialogs, 1);
    EXPECT_EQ(dialogs.reports, 0);
    EXPECT_EQ(dialogs.boxes.size(), refuse ? 1u : 0u);
  }
}

// A picture carrying items under a password: the password dialog comes first; the embed
// dialog then offers the picture's items (selected) before the object's (not selected), with
// the password filled in, and OK embeds the picture's items again under it. A cancelled
// password dialog ends the member with FALSE before any embed dialog.
TEST_F(EmbedUI, HiddenItemsUnderAPasswordAreAskedForAndKept) {
  dispscript::Host host;
  ASSERT_EQ(Run(host, R"(
m = create "hidecom.Stegano"
ok = m.ReadImageFile("%D\in.bmp")
c = m.EmbedContents
i = c.AddItem(1, "hidden before", "", "old.txt")
ok = m.Embed(0, 0, "old")
assert ok == -1
ok = m.WriteImageFile("%D\marked.bmp")
assert ok == -1
)"),
            "");
  {
    Dialogs dialogs;
    dialogs.password = "old";
    ASSERT_EQ(Run(host, R"(
s = create "hidecom.Stegano"
ok = s.ReadImageFile("%D\marked.bmp")
d = s.EmbedContents
i = d.AddItem(1, "offered now", "", "new.txt")
ok = s.EmbedUI(0)
assert ok == -1
ok = s.Extract("old")
assert ok == -1
x = s.ExtractContents
n = x.ItemCount
assert n == 1
f = x.ItemFilename(0)
assert f == "old.txt"
)"),
              "");
    EXPECT_EQ(dialogs.passwordDialogs, 1);
    EXPECT_EQ(dialogs.embedDialogs, 1);
    EXPECT_EQ(dialogs.selected, "1");
    EXPECT_EQ(dialogs.reports, 1);
  }
  // The password dialog cancelled (an empty text cannot be confirmed: Cancel is clicked).
  struct CancelPassword {
    int embedDialogs = 0, others = 0;
    static void CALLBACK Call(HWND window, int kind, void* self) {
      auto* c = static_cast<CancelPassword*>(self);
      if (GetDlgItem(window, 285) != nullptr)
        ++c->embedDialogs;
      else
        ++c->others;
      Click(window, IDCANCEL);
      (void)kind;
    }
  } cancel;
  PfSetModalHook(&CancelPassword::Call, &cancel);
  const std::string result = Run(host, R"(
ok = s.EmbedUI(0, -1)
assert hr == 0
assert ok == 0
)");
  PfSetModalHook(nullptr, nullptr);
  EXPECT_EQ(result, "");
  EXPECT_EQ(cancel.embedDialogs, 0);
  EXPECT_EQ(cancel.others, 1);
}

}  // namespace

}  // namespace hidecom_embedui_test
