// Message boxes: default answers recorded without a hook, answers given through the hook
// (button clicks, Enter, Esc), the box's contents and its owner.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "modal_support.h"
#include "windows.h"

namespace msgbox_test {  // one unity batch may hold several test files

namespace {

// The hook passes only a window handle and a kind, so each test puts its answer here as a lambda.
// It runs while MessageBoxA is still on the stack, so it can capture the test's locals by
// reference.
std::function<void(HWND)> g_answer;
int g_kind = 0;

void CALLBACK AnswerHook(HWND hwnd, int kind, void*) {
  g_kind = kind;
  if (g_answer) g_answer(hwnd);
}

LRESULT CALLBACK OwnerProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  return DefWindowProcA(h, m, w, l);
}

class MessageBoxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    pftest::TakeModalRecords();  // none left from earlier tests
    g_answer = nullptr;
    g_kind = 0;
  }
  // The hook is removed so that a later test expecting default answers gets them. The lambda is
  // dropped because it refers to locals of a test that has ended.
  void TearDown() override {
    PfSetModalHook(nullptr, nullptr);
    g_answer = nullptr;
  }
  // Taking the records also empties the list: the loop in DefaultAnswerWithoutHook finds exactly
  // one after each box.
  std::vector<PfModalRecord> Records() { return pftest::TakeModalRecords(); }
};

// With no hook the box is answered by its default button, which MB_DEFBUTTONn picks by position.
// In MB_ABORTRETRYIGNORE | MB_DEFBUTTON2 the second button is Retry, so the result is IDRETRY.
TEST_F(MessageBoxTest, DefaultAnswerWithoutHook) {
  struct Case {
    UINT type;
    int expected;
  } cases[] = {
      {MB_OK, IDOK},
      {MB_OKCANCEL, IDOK},
      {MB_OKCANCEL | MB_DEFBUTTON2, IDCANCEL},
      {MB_YESNO | MB_ICONQUESTION, IDYES},
      {MB_YESNO | MB_DEFBUTTON2, IDNO},
      {MB_YESNOCANCEL | MB_DEFBUTTON3, IDCANCEL},
      {MB_RETRYCANCEL | MB_ICONEXCLAMATION, IDRETRY},
      {MB_ABORTRETRYIGNORE | MB_DEFBUTTON2, IDRETRY},
      {MB_ABORTRETRYIGNORE | MB_DEFBUTTON3, IDIGNORE},
      {MB_YESNO | MB_DEFBUTTON3, IDYES},  // no third button: the first one
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MessageBoxA(nullptr, "保存しますか?", "確認", c.type), c.expected) << c.type;
    auto rec = Records();
    // An ASSERT, because rec[0] below must not be read from an empty vector.
    ASSERT_EQ(rec.size(), 1u) << c.type;
    EXPECT_EQ(rec[0].kind, PF_MODAL_MESSAGEBOX);
    EXPECT_EQ(rec[0].result, c.expected);
    EXPECT_STREQ(rec[0].title, "確認");
  }
  // A null caption is the platform's "エラー".
  EXPECT_EQ(MessageBoxA(nullptr, "失敗しました", nullptr, MB_OK | MB_ICONSTOP), IDOK);
  auto rec = Records();
  ASSERT_EQ(rec.size(), 1u);
  EXPECT_STREQ(rec[0].title, "エラー");
}

TEST_F(MessageBoxTest, HookClicksAButton) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = OwnerProc;
  wc.lpszClassName = "MsgBoxTestOwner";
  RegisterClassA(&wc);
  HWND owner = CreateWindowExA(0, "MsgBoxTestOwner", "owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0,
                               0, 300, 200, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(owner, nullptr);
  std::string text, caption, yes, no, cancel, cls;
  bool ownerDisabled = false;
  HWND focus = nullptr, box = nullptr, noButton = nullptr;
  // The box exists only while MessageBoxA runs, so everything is read into locals here and
  // compared after the call returns.
  g_answer = [&](HWND hwnd) {
    box = hwnd;
    char buf[128];
    // The message text is the child with ID 0xFFFF; the buttons are found by the value they
    // return.
    GetDlgItemTextA(hwnd, 0xFFFF, buf, sizeof buf);
    text = buf;
    GetWindowTextA(hwnd, buf, sizeof buf);
    caption = buf;
    GetDlgItemTextA(hwnd, IDYES, buf, sizeof buf);
    yes = buf;
    GetDlgItemTextA(hwnd, IDNO, buf, sizeof buf);
    no = buf;
    GetDlgItemTextA(hwnd, IDCANCEL, buf, sizeof buf);
    cancel = buf;
    GetClassNameA(hwnd, buf, sizeof buf);
    cls = buf;
    // The owner's state and the focus have to be read before the click below, which ends the box
    // and enables the owner again.
    ownerDisabled = !IsWindowEnabled(owner);
    focus = GetFocus();
    noButton = GetDlgItem(hwnd, IDNO);
    SendDlgItemMessageA(hwnd, IDNO, BM_CLICK, 0, 0);
  };
  PfSetModalHook(AnswerHook, nullptr);
  // The second of Yes, No and Cancel is No, so the same button is expected to hold the focus and
  // to give the result.
  EXPECT_EQ(MessageBoxA(owner, "変更を保存しますか?", "画像", MB_YESNOCANCEL | MB_DEFBUTTON2),
            IDNO);
  EXPECT_EQ(g_kind, PF_MODAL_MESSAGEBOX);
  EXPECT_EQ(text, "変更を保存しますか?");
  EXPECT_EQ(caption, "画像");
  EXPECT_EQ(yes, "はい(&Y)");
  EXPECT_EQ(no, "いいえ(&N)");
  EXPECT_EQ(cancel, "キャンセル");
  // "#32770" is the class name of standard dialog windows.
  EXPECT_EQ(cls, "#32770");
  EXPECT_TRUE(ownerDisabled);
  EXPECT_EQ(focus, noButton);  // the default button has the focus
  EXPECT_FALSE(IsWindow(box));
  EXPECT_TRUE(IsWindowEnabled(owner));
  // Only default answers are recorded; a box answered through the hook adds nothing.
  EXPECT_TRUE(Records().empty());
  DestroyWindow(owner);
}

// The hook posts a key to the focused button (the box's loop handles it), or hands several
// keys, one after the other, to the box's keyboard navigation.
TEST_F(MessageBoxTest, HookAnswersWithKeys) {
  struct Case {
    UINT type;
    std::vector<WPARAM> keys;
    int expected;
  } cases[] = {
      {MB_OKCANCEL | MB_DEFBUTTON2, {VK_RETURN}, IDCANCEL},
      {MB_YESNO | MB_DEFBUTTON2, {VK_RETURN}, IDNO},
      {MB_OKCANCEL, {VK_ESCAPE}, IDCANCEL},
      {MB_OK, {VK_ESCAPE}, IDOK},                        // Esc closes an OK-only box with IDOK
      {MB_YESNO, {VK_ESCAPE, VK_TAB, VK_RETURN}, IDNO},  // Esc does nothing without Cancel
      {MB_RETRYCANCEL, {VK_TAB, VK_RETURN}, IDCANCEL},
      {MB_ABORTRETRYIGNORE, {VK_TAB, VK_TAB, VK_TAB, VK_RETURN}, IDABORT},  // Tab wraps
  };
  // For the Abort, Retry, Ignore row, three Tabs move the focus Abort, Retry, Ignore, Abort, and
  // Enter then returns IDABORT. For MB_YESNO, Esc is ignored, Tab moves from Yes to No and Enter
  // returns IDNO.
  for (const Case& c : cases) {
    g_answer = [&](HWND box) {
      // A posted key is handled only after the hook has returned and the box's loop fetches it.
      // The longer sequences are passed on directly, so each key acts on the focus the one before
      // it left.
      if (c.keys.size() == 1) {
        PostMessageA(GetFocus(), WM_KEYDOWN, c.keys[0], 0);
        return;
      }
      for (WPARAM k : c.keys) pftest::DialogKey(box, k);
    };
    PfSetModalHook(AnswerHook, nullptr);
    EXPECT_EQ(MessageBoxA(nullptr, "本文", "題", c.type), c.expected) << c.type;
  }
  EXPECT_TRUE(Records().empty());
}

// No hook is set here, so the valid call takes the default answer: the second button of Retry and
// Cancel.
TEST_F(MessageBoxTest, IndirectAndBadSize) {
  MSGBOXPARAMSA p{};
  p.cbSize = sizeof p;
  p.lpszText = "続行しますか?";
  p.lpszCaption = "確認";
  p.dwStyle = MB_RETRYCANCEL | MB_DEFBUTTON2;
  EXPECT_EQ(MessageBoxIndirectA(&p), IDCANCEL);
  // This also empties the list, so the last check shows that the rejected calls recorded nothing.
  EXPECT_EQ(Records().size(), 1u);
  // A size that does not match the structure makes the call fail with 0, which is no button's ID.
  p.cbSize = 12;
  EXPECT_EQ(MessageBoxIndirectA(&p), 0);
  EXPECT_EQ(MessageBoxIndirectA(nullptr), 0);
  EXPECT_TRUE(Records().empty());
  EXPECT_TRUE(MessageBeep(MB_ICONASTERISK));
}

TEST_F(MessageBoxTest, LongTextAndManyLinesStayInsideTheBox) {
  std::string text;
  for (int i = 0; i < 40; ++i) text += "長い行のテキストです。長い行のテキストです。\r\n";
  RECT textRect{}, client{};
  g_answer = [&](HWND hwnd) {
    // GetWindowRect gives screen coordinates; both corners are converted to the box's client area
    // so that they can be compared with its client rectangle.
    GetWindowRect(GetDlgItem(hwnd, 0xFFFF), &textRect);
    POINT tl{textRect.left, textRect.top}, br{textRect.right, textRect.bottom};
    ScreenToClient(hwnd, &tl);
    ScreenToClient(hwnd, &br);
    textRect = {tl.x, tl.y, br.x, br.y};
    GetClientRect(hwnd, &client);
    EndDialog(hwnd, IDOK);
  };
  PfSetModalHook(AnswerHook, nullptr);
  EXPECT_EQ(MessageBoxA(nullptr, text.c_str(), "長文", MB_OK), IDOK);
  EXPECT_GE(textRect.left, 0);
  EXPECT_LE(textRect.right, client.right);
  EXPECT_LE(textRect.bottom, client.bottom);
  // Forty lines of at least 8 pixels need more than 320, so a text squeezed into a few lines fails
  // here.
  EXPECT_GT(textRect.bottom - textRect.top, 40 * 8);
}

}  // namespace

// MB_ICONHAND shows the red stop icon in the box's icon static; a box without an icon has none.
TEST_F(MessageBoxTest, IconHandIsDrawnInTheBox) {
  // Both start at values that fail the checks: redPixels stays -1 if nothing was captured, and
  // hasIconWithoutStyle turns false only when the hook has looked for the icon and found none.
  int redPixels = -1;
  bool hasIconWithoutStyle = true;
  g_answer = [&](HWND hwnd) {
    HWND icon = GetDlgItem(hwnd, 20);
    if (icon) {
      // Paints the box and its children at once, so that the icon does not depend on a paint
      // message still waiting.
      RedrawWindow(hwnd, nullptr, nullptr,
                   RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
      RECT r;
      GetClientRect(icon, &r);
      // The rectangle is mapped as two points, from the icon's coordinates to the box's, which
      // index the captured pixels below.
      MapWindowPoints(icon, hwnd, reinterpret_cast<POINT*>(&r), 2);
      HGLOBAL dib = PfCaptureWindow(hwnd, TRUE);
      if (dib) {
        auto* bih = static_cast<const BITMAPINFOHEADER*>(GlobalLock(dib));
        const BYTE* bits = reinterpret_cast<const BYTE*>(bih) + bih->biSize;
        // Rows of 3-byte pixels are padded to a multiple of 4: a width of 301 gives 903 bytes and
        // a stride of 904.
        int w = bih->biWidth, h = bih->biHeight, stride = (w * 3 + 3) & ~3;
        redPixels = 0;
        // Clamping to the image keeps the reads inside the bitmap even if the icon reaches past
        // its edge.
        for (int y = std::max<LONG>(r.top, 0); y < std::min<LONG>(r.bottom, h); ++y)
          for (int x = std::max<LONG>(r.left, 0); x < std::min<LONG>(r.right, w); ++x) {
            const BYTE* p = bits + size_t(h - 1 - y) * stride + x * 3;  // bottom-up, blue first
            if (p[2] >= 192 && p[1] <= 64 && p[0] <= 64) ++redPixels;
          }
        GlobalUnlock(dib);
        GlobalFree(dib);
      }
    } else {
      hasIconWithoutStyle = false;
    }
    // Clicked with or without an icon, since the box stays open until something ends it.
    SendDlgItemMessageA(hwnd, IDOK, BM_CLICK, 0, 0);
  };
  PfSetModalHook(AnswerHook, nullptr);
  EXPECT_EQ(MessageBoxA(nullptr, "失敗しました", "画像", MB_OK | MB_ICONHAND), IDOK);
  EXPECT_GT(redPixels, 100) << redPixels;
  EXPECT_EQ(MessageBoxA(nullptr, "完了しました", "画像", MB_OK), IDOK);
  EXPECT_FALSE(hasIconWithoutStyle);
}

}  // namespace msgbox_test
