// Password entry driven as a person would: pictures without hidden data, with foreign or
// unprotected data, and with a password that is first mistyped, then typed right or cancelled.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "dib_images.h"
#include "picwindow_watermark.h"
#include "stego_support.h"
#include "windows.h"

namespace stego_dlg_password_test {  // one unity batch may hold several test files

namespace {

using stegotest::Item;
using stegotest::List;

// A 24-bit picture, optionally carrying one text item (with the password when given) or data
// under a foreign payload name.
struct Picture {
  BITMAPINFOHEADER* header = nullptr;
  BYTE* bits = nullptr;
  explicit Picture(const char* password = nullptr, bool embed = true) {
    // A 24-bit row of 96 pixels takes 288 bytes and needs no padding, which makes 23040 bytes for
    // the 80 rows.
    dibtest::AllocDib(96, 80, 24, &header, &bits);
    uint32_t seed = 7;
    const size_t size = size_t(DIB_GetLineLength(header, 0)) * 80;
    // Noise from a fixed seed, the same in every run. The 32-bit product wraps on purpose and the
    // top byte is used: the first seed becomes 7 * 1664525 + 1013904223 = 1025555898, whose top
    // byte is 61.
    for (size_t i = 0; i < size; ++i) bits[i] = BYTE((seed = seed * 1664525u + 1013904223u) >> 24);
    if (!embed) return;
    List list({Item{6, STEGO_ITEM_TEXT, "memo.txt", "", "hidden", ""}});
    const std::string stream = stegotest::Stream(&list.h);
    int method = 13;
    // The picture is passed by address, so the destructor frees whatever pair the members hold
    // after the call. The password length leaves out the terminator. EXPECT is used because the
    // ASSERT macros return from the function and cannot stand in a constructor.
    EXPECT_EQ(kqStego_Embed(&header, &bits, stream.data(), DWORD(stream.size()), password ? 1 : 0,
                            password ? DWORD(strlen(password)) : 0, password, 2, &method, 1),
              1);
  }
  // The picture owns its memory and must not be copied, which is why the table of cases below
  // holds pointers.
  ~Picture() { DIB_Free(header, bits); }
};

// Every box's caption and texts; the password dialog answered by `answer`.
struct Hook {
  std::function<void(HWND)> answer;
  std::vector<std::string> boxes;
  // `dialogs` counts the password dialogs handed to `answer`; `depth` is nonzero while one is
  // being answered.
  int dialogs = 0, depth = 0;
  static void CALLBACK Call(HWND window, int kind, void* self) {
    auto* h = static_cast<Hook*>(self);
    // Without an `answer` any modal window is recorded as a box, so a password dialog that should
    // not have opened shows up in the box count.
    if (kind == PF_MODAL_MESSAGEBOX || h->depth > 0 || !h->answer) {
      char text[400] = {};
      // The caption comes first, then each child's text after a "|", so a title can be searched
      // for like a message.
      GetWindowTextA(window, text, sizeof text);
      std::string all = text;
      EnumChildWindows(
          window,
          [](HWND child, LPARAM out) -> BOOL {
            char t[400] = {};
            GetWindowTextA(child, t, sizeof t);
            *(std::string*)out += std::string("|") + t;
            return TRUE;
          },
          (LPARAM)&all);
      h->boxes.push_back(all);
      SendDlgItemMessageA(window, IDOK, BM_CLICK, 0, 0);
      return;
    }
    ++h->dialogs;
    // The OK click inside `answer` may raise an error box before it returns; the depth marks that
    // box as nested.
    ++h->depth;
    h->answer(window);
    --h->depth;
  }
  explicit Hook(std::function<void(HWND)> a = nullptr) : answer(std::move(a)) {
    PfSetModalHook(&Call, this);
  }
  ~Hook() { PfSetModalHook(nullptr, nullptr); }
};

bool Has(const std::vector<std::string>& boxes, const char* text) {
  for (const auto& b : boxes)
    if (b.find(text) != std::string::npos) return true;
  return false;
}

TEST(StegoPassword, PicturesWithoutProtectedDataNeedNoDialog) {
  Picture plain(nullptr, false);
  Picture open(nullptr);
  Picture foreign(nullptr, false);
  StegoContext context{};
  // The foreign payload is built with the lower-level calls because they take a payload name,
  // which kqStego_Embed does not. The context has to be initialised for the same method before use
  // and released with DIB_ExitStego after it.
  ASSERT_EQ(DIB_InitializeStego(13, foreign.header, foreign.bits, &context), 1);
  ASSERT_EQ(DIB_Steganography(nullptr, 13, 0, 4, (const BYTE*)"data", 0, 0, nullptr, 0, "OTHER.TAG",
                              &context, foreign.header, foreign.bits),
            1);
  DIB_ExitStego(13, &context);
  const struct {
    const Picture* picture;
    // `allowNoData` decides the outcome for pictures without usable data: 0 gives a box and -1, 1
    // gives silence and 1. Unprotected data of our own succeeds even with 0.
    int allowNoData, result;
    const char* box;
  } cases[] = {
      {&plain, 0, -1, "透かしデータが埋め込まれていません。"},
      {&plain, 1, 1, nullptr},
      {&foreign, 0, -1, "より新しいエンコーダーで作成された"},
      {&foreign, 1, 1, nullptr},
      {&open, 0, 1, nullptr},
  };
  for (const auto& c : cases) {
    Hook hook;
    // Marker values: 77 must survive, while the pointer 1, which is never followed, must be
    // replaced by null.
    DWORD length = 77;
    LPSTR password = (LPSTR)1;
    EXPECT_EQ(kqStego_GetPassWordUI(nullptr, c.allowNoData, c.picture->header, c.picture->bits,
                                    &length, &password),
              c.result);
    EXPECT_EQ(length, 77u);  // written only with an entered password
    EXPECT_EQ(password, nullptr);
    EXPECT_EQ(hook.boxes.size(), c.box ? 1u : 0u);
    if (c.box) {
      EXPECT_TRUE(Has(hook.boxes, c.box)) << hook.boxes[0];
    }
    EXPECT_TRUE(!c.box || Has(hook.boxes, "透かしの抽出"));
  }
  LPSTR password = nullptr;
  // A null picture header and a null place for the password are both refused with -1.
  EXPECT_EQ(kqStego_GetPassWordUI(nullptr, 1, nullptr, plain.bits, nullptr, &password), -1);
  EXPECT_EQ(kqStego_GetPassWordUI(nullptr, 1, plain.header, plain.bits, nullptr, nullptr), -1);
}

TEST(StegoPassword, AWrongPasswordIsRefusedInsideTheDialogAndTheRightOneHandedBack) {
  Picture p("secret");
  // All three start false and are expected true, so they prove that the dialog really ran.
  bool okDisabledEmpty = false, okEnabledTyped = false, stillOpen = false;
  std::string afterWrong = "x";
  Hook hook([&](HWND dialog) {
    okDisabledEmpty = !IsWindowEnabled(GetDlgItem(dialog, IDOK));
    // Setting an edit field's text makes it send EN_CHANGE, so the dialog updates its OK button at
    // once and needs no notification by hand.
    SetDlgItemTextA(dialog, 256, "wrong");
    okEnabledTyped = IsWindowEnabled(GetDlgItem(dialog, IDOK)) != 0;
    // The error box opens and is closed by the hook within this call. The dialog is back in
    // control afterwards and can be examined.
    SendDlgItemMessageA(dialog, IDOK, BM_CLICK, 0, 0);
    char text[64] = {};
    GetDlgItemTextA(dialog, 256, text, sizeof text);
    // Starts as "x", so the empty text expected below shows that the dialog cleared the field
    // after the wrong password.
    afterWrong = text;
    stillOpen = IsWindow(dialog) && IsWindowVisible(dialog);
    SetDlgItemTextA(dialog, 256, "secret");
    SendDlgItemMessageA(dialog, IDOK, BM_CLICK, 0, 0);
  });
  DWORD length = 0;
  LPSTR password = nullptr;
  EXPECT_EQ(kqStego_GetPassWordUI(nullptr, 0, p.header, p.bits, &length, &password), 1);
  // Two attempts but one dialog: the retry happens inside it, not by opening it again.
  EXPECT_EQ(hook.dialogs, 1);
  EXPECT_TRUE(okDisabledEmpty);
  EXPECT_TRUE(okEnabledTyped);
  EXPECT_EQ(afterWrong, "");
  EXPECT_TRUE(stillOpen);
  ASSERT_EQ(hook.boxes.size(), 1u);
  EXPECT_TRUE(Has(hook.boxes, "ﾊﾟｽﾜｰﾄﾞが間違っています。"));
  EXPECT_TRUE(Has(hook.boxes, "ﾊﾟｽﾜｰﾄﾞｴﾗｰ"));
  ASSERT_NE(password, nullptr);
  // The length is 6, without the terminator, which is checked separately at index 6. The buffer
  // belongs to the caller and is freed here.
  EXPECT_EQ(std::string(password, length), "secret");
  EXPECT_EQ(password[length], '\0');
  kqFree(password);
  EXPECT_TRUE(VerifyPasswordInView(nullptr, p.header, p.bits, 6, "secret"));
  // The first five letters of the right password are not enough; a matching beginning must be
  // refused.
  EXPECT_FALSE(VerifyPasswordInView(nullptr, p.header, p.bits, 5, "secre"));
}

TEST(StegoPassword, CancelGivesTwoAndNoPassword) {
  Picture p("secret");
  Hook hook([&](HWND dialog) {
    // The right password is typed before Cancel, so the result 2 and the null pointer show that
    // typed text is dropped, however valid.
    SetDlgItemTextA(dialog, 256, "secret");
    SendDlgItemMessageA(dialog, IDCANCEL, BM_CLICK, 0, 0);
  });
  DWORD length = 0;
  LPSTR password = nullptr;
  EXPECT_EQ(kqStego_GetPassWordUI(nullptr, 1, p.header, p.bits, &length, &password), 2);
  EXPECT_EQ(length, 0u);
  EXPECT_EQ(password, nullptr);
  // Cancelling does not check the typed text, so no error box may appear.
  EXPECT_TRUE(hook.boxes.empty());
}

}  // namespace

}  // namespace stego_dlg_password_test
