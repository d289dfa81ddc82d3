// The create dialog driven as a person would: its buttons follow the rows chosen, delete asks
// with "つ" below ten items only and deletes the selected rows, delete all asks first, added
// items go in at the focus row selected, a mail item is changed in the text dialog and keeps
// its type, OK hands the edited list over and Cancel keeps the old one.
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

namespace stego_dlg_create_test {  // one unity batch may hold several test files

namespace {

using stegotest::Item;
using stegotest::List;

// Routes each modal window: the create dialog (button 14), the data-source dialog (radio
// 272), an item dialog (label 300); boxes are recorded and answered by `box` (OK or Yes by
// default).
struct Hook {
  // A test sets just the handlers for the windows it expects. Calling an unset std::function
  // throws, so a dialog without a handler cannot pass unnoticed.
  std::function<void(HWND)> create, source, item;
  std::function<int(const std::string&)> box;
  std::vector<std::string> boxes;
  // Joins the text of all child windows in enumeration order, with "|" after each, empty ones
  // included. The mark lets a test pin the end of a message: finding "f2.txt|" proves that nothing
  // follows that name in its control. A text over 999 bytes is cut by the buffer.
  static std::string Texts(HWND window) {
    std::string all;
    EnumChildWindows(
        window,
        [](HWND child, LPARAM out) -> BOOL {
          char t[1000] = {};
          GetWindowTextA(child, t, sizeof t);
          *(std::string*)out += std::string(t) + "|";
          // TRUE keeps the enumeration going; FALSE would stop it after the first child.
          return TRUE;
        },
        (LPARAM)&all);
    return all;
  }
  // Tells the dialogs apart by control ids that exist in one and not in the others. The kind is
  // tested first so that a message box is never taken for a dialog because of an id. Whatever
  // matches no dialog is recorded and answered as a box.
  static void CALLBACK Call(HWND window, int kind, void* self) {
    auto* h = static_cast<Hook*>(self);
    if (kind != PF_MODAL_MESSAGEBOX && GetDlgItem(window, 14)) return h->create(window);
    if (kind != PF_MODAL_MESSAGEBOX && GetDlgItem(window, 272)) return h->source(window);
    if (kind != PF_MODAL_MESSAGEBOX && GetDlgItem(window, 300) && GetDlgItem(window, 262))
      return h->item(window);
    const std::string text = Texts(window);
    h->boxes.push_back(text);
    int id = h->box ? h->box(text) : IDOK;
    // The wanted button may not exist in this box. With the default IDOK, a Yes/No box has no OK
    // button, so the id becomes IDYES and the question is confirmed; a wanted IDNO in a box that
    // has just OK becomes IDOK. Without this the click would reach no button and the box would
    // stay open.
    if (!GetDlgItem(window, id)) id = GetDlgItem(window, IDOK) ? IDOK : IDYES;
    SendDlgItemMessageA(window, id, BM_CLICK, 0, 0);
  }
  // The hook is one global slot holding this object's address. A Hook must therefore stay where it
  // was built, and two must not be alive together: the destructor clears the slot and does not put
  // an earlier hook back.
  Hook() { PfSetModalHook(&Call, this); }
  ~Hook() { PfSetModalHook(nullptr, nullptr); }
};

void Click(HWND dialog, int id) { SendDlgItemMessageA(dialog, id, BM_CLICK, 0, 0); }
bool Enabled(HWND dialog, int id) { return IsWindowEnabled(GetDlgItem(dialog, id)) != 0; }
using pftest::DlgItemText;
// A list box sends no LBN_SELCHANGE for a selection made by message, so the notification is sent
// by hand. Without it the dialog would not learn of the change and its buttons would keep their
// old state.
void Select(HWND dialog, int row, bool on) {
  SendDlgItemMessageA(dialog, 256, LB_SETSEL, on, row);
  SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(256, LBN_SELCHANGE), (LPARAM)GetDlgItem(dialog, 256));
}
// Moves the focus row and leaves the selection alone. The two are separate in a multiple-selection
// list, and the tests rely on that: adding and changing go by the focus row, deleting by the
// selected rows.
void Caret(HWND dialog, int row) {
  SendDlgItemMessageA(dialog, 256, LB_SETCARETINDEX, row, 0);
  SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(256, LBN_SELCHANGE), (LPARAM)GetDlgItem(dialog, 256));
}

// The names differ by index, f0.txt, f1.txt and so on, so a comparison shows which rows were left
// and in what order. Zero gives an empty list.
std::vector<Item> Numbered(int n) {
  std::vector<Item> items;
  for (int i = 0; i < n; ++i)
    items.push_back({0, STEGO_ITEM_FILE, "f" + std::to_string(i) + ".txt", "", "x"});
  return items;
}

// One run of the create dialog on a list; the record frees what it holds afterwards.
struct CreateRun {
  // The first member takes the structure's size and the rest start empty, so the dialog has no
  // picture unless a test sets header and bits.
  CreateDataDialogParam p{sizeof(CreateDataDialogParam)};
  explicit CreateRun(const std::vector<Item>& items) {
    List list(items);
    p.instance = ViewModule();
    p.list = list.h;
    // The items now belong to p.list. Clearing the local header keeps List from releasing them as
    // well when it goes out of scope.
    list.h = StegoFileHeader{};
  }
  ~CreateRun() { kqStego_FreeFileHeader(&p.list); }
  // Blocks until the dialog ends, so the installed Hook has to close it. The result is the id the
  // dialog ended with, IDOK or IDCANCEL in these tests.
  INT_PTR Run() {
    LoadLibraryA("controlkit");  // kqListBox
    return DialogBoxParamA(ViewModule(), MAKEINTRESOURCE(IDD_STEGOCREATE), nullptr,
                           CreateWatermarkDataDlgProc, (LPARAM)&p);
  }
  // Reads the record and not the list box, so edits show up here once the dialog has handed them
  // over.
  std::vector<Item> Items() const {
    std::vector<Item> out;
    for (int i = 0; i < p.list.count; ++i) out.push_back(stegotest::FromInfo(p.list.items[i]));
    return out;
  }
};

TEST(StegoCreateDialog, ButtonsFollowTheRowsAndCancelKeepsTheList) {
  struct Case {
    int count;
    bool deselectAll;
    // expected enabled: change 11, delete 12, save 13, delete all 14, select all 20, none 21
    bool b11, b12, b13, b14, b20, b21;
  };
  // The rows start out all selected, which is why "select all" is disabled in the first case. With
  // nothing selected just delete and "select none" go grey; change and save stay enabled as long
  // as there is a row. An empty list disables all six.
  const Case cases[] = {
      {3, false, true, true, true, true, false, true},
      {3, true, true, false, true, true, true, false},
      {0, false, false, false, false, false, false, false},
  };
  for (const Case& c : cases) {
    CreateRun run(Numbered(c.count));
    Hook hook;
    // The states are copied out while the dialog is open, because its controls no longer exist
    // once Run returns.
    bool b11 = false, b12 = false, b13 = false, b14 = false, b20 = false, b21 = false, b10 = false;
    std::string count, size;
    hook.create = [&](HWND d) {
      if (c.deselectAll) Click(d, 21);
      b10 = Enabled(d, 10), b11 = Enabled(d, 11), b12 = Enabled(d, 12), b13 = Enabled(d, 13);
      b14 = Enabled(d, 14), b20 = Enabled(d, 20), b21 = Enabled(d, 21);
      count = DlgItemText(d, 257);
      size = DlgItemText(d, 258);
      Click(d, 14);  // delete all, confirmed, then cancelled: the list stays
      Click(d, IDCANCEL);
    };
    EXPECT_EQ(run.Run(), IDCANCEL);
    SCOPED_TRACE(c.count);
    SCOPED_TRACE(c.deselectAll);
    EXPECT_TRUE(b10);
    EXPECT_EQ(b11, c.b11);
    EXPECT_EQ(b12, c.b12);
    EXPECT_EQ(b13, c.b13);
    EXPECT_EQ(b14, c.b14);
    EXPECT_EQ(b20, c.b20);
    EXPECT_EQ(b21, c.b21);
    EXPECT_EQ(count, std::to_string(c.count));
    // An empty list still counts 8 bytes: 8 / 1024 = 0.0078, shown as 0.01KB.
    if (c.count == 0) {
      EXPECT_EQ(size, "0.01KB (8ﾊﾞｲﾄ)");
    }
    EXPECT_EQ(run.Items(), Numbered(c.count));
  }
}

TEST(StegoCreateDialog, DeleteAsksWithTheCountAndNamesThenOkHandsTheListOver) {
  struct Case {
    int count, keep;  // rows, of which the last `keep` are deselected
    const char* asked;
  };
  // Five rows less 2 kept gives 3, below ten, so "つ" follows the number; 12 less 1 gives 11,
  // without it. The first text ends in "|", so f2.txt must be the last name. The second stops
  // after f1.txt and leaves open how the longer list of names goes on.
  const Case cases[] = {{5, 2, "以下の3つのデータが削除されます。\nf0.txt\nf1.txt\nf2.txt|"},
                        {12, 1, "以下の11のデータが削除されます。\nf0.txt\nf1.txt"}};
  for (const Case& c : cases) {
    CreateRun run(Numbered(c.count));
    Hook hook;
    hook.create = [&](HWND d) {
      // Deselecting is enough because the dialog opens with all rows selected. For 5 and 2 this
      // clears rows 3 and 4, and rows 0 to 2 are deleted.
      for (int row = c.count - c.keep; row < c.count; ++row) Select(d, row, false);
      Click(d, 12);
      Click(d, IDOK);
    };
    ASSERT_EQ(run.Run(), IDOK);
    // Exactly one box also means that OK asks nothing further. The assertion protects the index
    // below.
    ASSERT_EQ(hook.boxes.size(), 1u);
    EXPECT_NE(hook.boxes[0].find(c.asked), std::string::npos) << hook.boxes[0];
    std::vector<Item> kept = Numbered(c.count);
    kept.erase(kept.begin(), kept.end() - c.keep);
    EXPECT_EQ(run.Items(), kept);
  }
  // Delete all: No keeps the rows, Yes empties the list, and OK hands the empty list over.
  CreateRun run(Numbered(4));
  Hook hook;
  // Captured by reference, so the create handler can change the answer between its two clicks.
  int answer = IDNO;
  hook.box = [&](const std::string&) { return answer; };
  int afterNo = -1;
  hook.create = [&](HWND d) {
    Click(d, 14);
    // The click returns after the nested box has been answered and closed, so the count already
    // reflects the No.
    afterNo = (int)SendDlgItemMessageA(d, 256, LB_GETCOUNT, 0, 0);
    answer = IDYES;
    Click(d, 14);
    Click(d, IDOK);
  };
  ASSERT_EQ(run.Run(), IDOK);
  EXPECT_EQ(afterNo, 4);
  ASSERT_EQ(hook.boxes.size(), 2u);
  EXPECT_NE(hook.boxes[0].find("すべてのデータが削除されます。\nよろしいですか？"),
            std::string::npos);
  EXPECT_EQ(run.p.list.count, 0);
}

TEST(StegoCreateDialog, AnAddedItemGoesInAtTheFocusRowSelected) {
  CreateRun run(Numbered(4));
  Hook hook;
  int caret = -1, selected = -1;
  hook.create = [&](HWND d) {
    Caret(d, 2);
    Click(d, 10);
    // In a multiple-selection list LB_GETCURSEL gives the row with the focus, selected or not.
    caret = (int)SendDlgItemMessageA(d, 256, LB_GETCURSEL, 0, 0);
    selected = (int)SendDlgItemMessageA(d, 256, LB_GETSEL, 2, 0);
    Click(d, IDOK);
  };
  hook.source = [](HWND d) {
    Click(d, 257);  // text
    Click(d, 270);  // at the focus row
    Click(d, IDOK);
  };
  hook.item = [](HWND d) {
    SetDlgItemTextA(d, 256, "typed words");
    Click(d, IDOK);
  };
  ASSERT_EQ(run.Run(), IDOK);
  EXPECT_EQ(caret, 2);
  // LB_GETSEL gives a positive value for a selected row, 0 for an unselected one and -1 on error,
  // so both failures are caught.
  EXPECT_GT(selected, 0);
  std::vector<Item> expected = Numbered(4);
  // The new item takes row 2 and pushes the old one down: f0, f1, new, f2, f3. Its name is empty
  // because the handler typed none.
  expected.insert(expected.begin() + 2, Item{6, STEGO_ITEM_TEXT, "", "", "typed words", ""});
  EXPECT_EQ(run.Items(), expected);
}

TEST(StegoCreateDialog, ThreeItemsFromThePictureGoInAtTheFocusRowInTheirOrder) {
  const std::vector<Item> hidden = {{0, STEGO_ITEM_TEXT, "h0.txt", "", "zero"},
                                    {6, STEGO_ITEM_FILE, "h1.bin", "c", "one"},
                                    {0, STEGO_ITEM_FILE, "h2.bin", "", "two"}};
  dibtest::Dib d(160, 120, 24);
  dibtest::PaintRamps(d);
  List marks(hidden);
  const std::string payload = stegotest::Stream(&marks.h);
  int method = STEGO_METHOD_AUTO;
  ASSERT_EQ(kqStego_Embed(&d.header, &d.bits, payload.data(), DWORD(payload.size()), 0, 0, nullptr,
                          0, &method, 1),
            1);
  CreateRun run(Numbered(4));
  // Taken after kqStego_Embed, which receives both pointers by address. The record just borrows
  // them: d outlives the run, and ~CreateRun frees the list alone.
  run.p.header = d.header;
  run.p.bits = d.bits;
  Hook hook;
  int caret = -1, selected = -1;
  hook.create = [&](HWND dialog) {
    Caret(dialog, 2);
    Click(dialog, 10);
    caret = (int)SendDlgItemMessageA(dialog, 256, LB_GETCURSEL, 0, 0);
    selected = (int)SendDlgItemMessageA(dialog, 256, LB_GETSELCOUNT, 0, 0);
    Click(dialog, IDOK);
  };
  hook.source = [](HWND dialog) {
    Click(dialog, 259);  // the picture being edited
    Click(dialog, 270);  // at the focus row
    Click(dialog, IDOK);
  };
  hook.item = [](HWND found) { Click(found, IDOK); };  // every found item, as offered
  ASSERT_EQ(run.Run(), IDOK);
  EXPECT_EQ(caret, 2);
  // The 4 rows selected at the start plus the 3 added ones.
  EXPECT_EQ(selected, 7);
  std::vector<Item> expected = Numbered(4);
  expected.insert(expected.begin() + 2, hidden.begin(), hidden.end());
  EXPECT_EQ(run.Items(), expected);
}

TEST(StegoCreateDialog, AMailItemIsChangedInTheTextDialogAndKeepsItsType) {
  CreateRun run({Item{0, STEGO_ITEM_FILE, "a.bin", "", "A"},
                 Item{0, STEGO_ITEM_MAIL, "m.txt", "", "Subject: hi"}});
  Hook hook;
  std::string caption, shown;
  hook.create = [](HWND d) {
    // Both rows are selected at this point, so the focus row decides that the mail item is changed
    // and not a.bin.
    Caret(d, 1);
    Click(d, 11);
    Click(d, IDOK);
  };
  hook.item = [&](HWND d) {
    char text[100] = {};
    GetWindowTextA(d, text, sizeof text);
    caption = text;
    shown = DlgItemText(d, 256);
    SetDlgItemTextA(d, 256, "Subject: changed");
    Click(d, IDOK);
  };
  ASSERT_EQ(run.Run(), IDOK);
  EXPECT_EQ(caption, "ﾃｷｽﾄの変更");
  EXPECT_EQ(shown, "Subject: hi");
  ASSERT_EQ(run.p.list.count, 2);
  EXPECT_EQ(run.p.list.items[1].type, (DWORD)STEGO_ITEM_MAIL);
  EXPECT_EQ(stegotest::FromInfo(run.p.list.items[1]).data, "Subject: changed");
}

TEST(StegoCreateDialog, AMissingRecordEndsWithCancel) {
  Hook hook;
  // This handler does not close the dialog, so the procedure has to end it by itself before the
  // hook is reached.
  hook.create = [](HWND) { ADD_FAILURE() << "opened without a record"; };
  LoadLibraryA("controlkit");
  EXPECT_EQ(DialogBoxParamA(ViewModule(), MAKEINTRESOURCE(IDD_STEGOCREATE), nullptr,
                            CreateWatermarkDataDlgProc, 0),
            IDCANCEL);
}

}  // namespace

// The view control's create command opens the dialog on the list kept for the next embedding:
// OK keeps the edited list, Cancel leaves it as it was.
TEST(StegoCreateDialog, TheViewCommandKeepsTheEditedListForTheNextEmbedding) {
  HWND view = CreateWindowExA(0, IMAGEVIEW_CLASS, "", WS_CHILD, 0, 0, 200, 150, GetDesktopWindow(),
                              nullptr, nullptr, nullptr);
  dibtest::Dib d(160, 120, 24);
  dibtest::PaintRamps(d);
  DibImage pair{d.header, d.bits};
  ASSERT_EQ(SendMessageA(view, IVM_SETDIB, 0, LPARAM(&pair)), 1);
  // The state is read again after each command below, so the view must not be destroyed before the
  // last check.
  const ViewControlState* s = ViewGetState(view);
  Hook hook;
  hook.source = [](HWND d) {
    Click(d, 257);  // text
    Click(d, IDOK);
  };
  hook.item = [](HWND d) {
    SetDlgItemTextA(d, 256, "kept words");
    Click(d, IDOK);
  };
  std::vector<std::string> shownCounts;
  int closeWith = IDOK;
  bool add = true;
  hook.create = [&](HWND d) {
    shownCounts.push_back(DlgItemText(d, 257));
    if (add)
      Click(d, 10);
    else
      Click(d, 14);  // delete all, confirmed
    Click(d, closeWith);
  };
  SendMessageA(view, WM_COMMAND, IVCMD_CREATEWATERMARK, 0);
  const std::vector<Item> kept = {Item{6, STEGO_ITEM_TEXT, "", "", "kept words", ""}};
  List copy;
  // The view keeps its own list; the comparison works on a copy that the local List can release.
  ASSERT_EQ(kqStego_CopyFileHeader(&s->preparedItems, &copy.h), 1);
  EXPECT_EQ(copy.Items(), kept);
  add = false;
  closeWith = IDCANCEL;
  SendMessageA(view, WM_COMMAND, IVCMD_CREATEWATERMARK, 0);
  EXPECT_EQ(s->preparedItems.count, 1);
  closeWith = IDOK;
  SendMessageA(view, WM_COMMAND, IVCMD_CREATEWATERMARK, 0);
  EXPECT_EQ(s->preparedItems.count, 0);
  // One entry for each opening: empty at first, 1 after the added item was kept, and still 1 after
  // the cancelled delete all.
  EXPECT_EQ(shownCounts, (std::vector<std::string>{"0", "1", "1"}));
  DestroyWindow(view);
}

namespace {

// Handles no message, so the dialogs below show the labels and sizes of their templates, with no
// initialisation by their real procedures.
INT_PTR CALLBACK Plain(HWND, UINT, WPARAM, LPARAM) { return FALSE; }

// Every push button of the watermark dialogs shows its whole label: the text (without its
// mnemonic mark) is no wider than the button inside its frame.
TEST(StegoDialogLayout, EveryPushButtonLabelFitsItsButton) {
  const int dialogs[] = {IDD_STEGOEMBED,         IDD_STEGOCREATE,     IDD_STEGOEXTRACT,
                         IDD_STEGOREPORT,        IDD_STEGOPASSWORD,   IDD_STEGOADDSOURCE,
                         IDD_STEGOADDFILE,       IDD_STEGOADDTEXT,    IDD_STEGOADDSHORTCUT,
                         IDD_STEGOADDFOUND,      IDD_STEGOCHANGEFILE, IDD_STEGOCHANGETEXT,
                         IDD_STEGOCHANGESHORTCUT};
  LoadLibraryA("controlkit");  // the list box class of the item lists
  int buttons = 0;
  for (int id : dialogs) {
    HWND dialog = CreateDialogParamA(ViewModule(), MAKEINTRESOURCE(id), nullptr, Plain, 0);
    ASSERT_NE(dialog, nullptr) << id;
    for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
      char cls[32] = {}, text[256] = {};
      GetClassNameA(child, cls, sizeof cls);
      // The button type sits in the low style bits. Masking them lets check boxes, radio buttons
      // and group boxes be skipped, as they share the BUTTON class.
      const LONG type = GetWindowLongA(child, GWL_STYLE) & BS_TYPEMASK;
      if (lstrcmpiA(cls, "BUTTON") != 0 || (type != BS_PUSHBUTTON && type != BS_DEFPUSHBUTTON))
        continue;
      GetWindowTextA(child, text, sizeof text);
      std::string label;
      // Drops a single "&" and keeps one of a pair: "&OK" becomes "OK" and "A&&B" becomes "A&B".
      for (const char* p = text; *p; ++p)
        if (*p != '&' || p[1] == '&') label += *p;
      HDC dc = GetDC(child);
      // A fresh device context holds the system font, so the button's own font is selected before
      // measuring. The old one goes back before the context is released.
      HGDIOBJ old = SelectObject(dc, (HFONT)SendMessageA(child, WM_GETFONT, 0, 0));
      SIZE extent{};
      GetTextExtentPoint32A(dc, label.c_str(), (int)label.size(), &extent);
      SelectObject(dc, old);
      ReleaseDC(child, dc);
      RECT client{};
      GetClientRect(child, &client);
      // Leaves 2 pixels for the frame on either side: a button 75 pixels wide takes a label of up
      // to 71.
      EXPECT_LE(extent.cx, client.right - 4)
          << "dialog " << id << ": " << text << " (" << client.right << " pixels wide)";
      ++buttons;
    }
    DestroyWindow(dialog);
  }
  // Guards against an empty pass: if the filter above matched no buttons, the width check would
  // never run.
  EXPECT_GT(buttons, 20);
}

}  // namespace

}  // namespace stego_dlg_create_test
