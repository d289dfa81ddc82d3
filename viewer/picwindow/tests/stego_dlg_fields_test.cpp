// The watermark dialogs' field writers on a live dialog: file names split into name and label,
// the item list's rows, selections, caret and focus, and item files saved and opened through
// the file dialogs as a person would.
#include <gtest/gtest.h>

#include <string>

#include <commdlg.h>

#include "appcore.h"
#include "picwindow_dialogs.h"
#include "picwindow_view.h"
#include "stego_support.h"
#include "windows.h"

namespace stego_dlg_fields_test {  // one unity batch may hold several test files

namespace {

using pftest::ScratchFolder;
using stegotest::Item;
using stegotest::List;

// Counts the notifications for control 300 with code 0 in a property of the dialog window.
// GetPropA gives null before the first one, so the count starts at 0. The whole wParam is
// compared, so a WM_COMMAND from the same control with another code is not counted.
INT_PTR CALLBACK Recorder(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  if (message == WM_COMMAND && wParam == MAKEWPARAM(300, 0))
    SetPropA(dialog, "notified", (HANDLE)((INT_PTR)GetPropA(dialog, "notified") + 1));
  return FALSE;
}

// Hosts the field writers on a real dialog borrowed from the resize template, whose fields 258 and
// 259 serve as name and label. `dialog` must stay declared before `list`, because members are
// initialised in that order and the list needs its parent.
struct Dialog {
  HWND dialog =
      CreateDialogParamA(ViewModule(), MAKEINTRESOURCE(IDD_VIEWRESIZE), nullptr, Recorder, 0);
  // For a child window the menu argument carries the control id, here 300, the id Recorder
  // watches. LBS_MULTIPLESEL lets rows be selected independently of each other and of the caret.
  HWND list = CreateWindowExA(0, "LISTBOX", "", WS_CHILD | LBS_MULTIPLESEL, 0, 0, 100, 100, dialog,
                              (HMENU)300, nullptr, nullptr);
  // Destroys the list as well, as it is a child of the dialog.
  ~Dialog() { DestroyWindow(dialog); }
  std::string Text(int id) const {
    char text[300] = {};
    GetDlgItemTextA(dialog, id, text, sizeof text);
    return text;
  }
  int Notified() const { return (int)(INT_PTR)GetPropA(dialog, "notified"); }
};

// Answers each common dialog by typing `path` and pressing OK.
struct FileAnswer {
  std::string path;
  static void CALLBACK Call(HWND window, int kind, void* self) {
    auto* a = static_cast<FileAnswer*>(self);
    if (kind == PF_MODAL_MESSAGEBOX) return;
    // edt1 is the file name field of the common dialogs; a full path typed there overrides the
    // folder the dialog shows.
    SetDlgItemTextA(window, edt1, a->path.c_str());
    SendDlgItemMessageA(window, IDOK, BM_CLICK, 0, 0);
  }
  // `path` is filled before the registration, and the object must stay in place while registered
  // because the hook keeps its address.
  explicit FileAnswer(std::string p) : path(std::move(p)) { PfSetModalHook(&Call, this); }
  ~FileAnswer() { PfSetModalHook(nullptr, nullptr); }
};

TEST(StegoDialogFields, FileNamesSplitIntoNameAndLabel) {
  Dialog d;
  // Asked from the image code rather than spelled out, and held in a string so that the pointer in
  // the table stays valid.
  const std::string jpeg = kqImage_GetImageTypeName(IMGTYPE_JPEG, IMGTYPE_NAME_EXT);
  // A name is cut at its last dot, so "a.b.dat" gives "a.b" and ".dat". A name without a dot takes
  // its label from the type, as "link" takes ".lnk", or gets an empty one for a plain file. With
  // no name at all, only the text type sets a label.
  struct {
    const char* name;
    INT type;
    const char* base;
    const char* label;
  } cases[] = {
      {"memo.txt", STEGO_ITEM_TEXT, "memo", ".txt"},
      {"photo", IMGTYPE_JPEG, "photo", jpeg.c_str()},
      {"a.b.dat", STEGO_ITEM_FILE, "a.b", ".dat"},
      {"readme", STEGO_ITEM_FILE, "readme", ""},
      {"link", STEGO_ITEM_SHORTCUT, "link", ".lnk"},
      {"mail.eml", STEGO_ITEM_MAIL, "mail", ".eml"},
      // A trail byte 0x2E ('.' is never one) and 0x5C inside a double-byte character.
      {"\x95\x5C.txt", STEGO_ITEM_FILE, "\x95\x5C", ".txt"},
      {nullptr, STEGO_ITEM_FILE, "", "kept"},
      {nullptr, IMGTYPE_JPEG, "", "kept"},
      {nullptr, STEGO_ITEM_TEXT, "", ".txt"},
  };
  for (const auto& c : cases) {
    // Reset for each case, which tells a label left alone ("kept") from one that was cleared ("").
    SetDlgItemTextA(d.dialog, 259, "kept");
    SetDlgItemFileName(d.dialog, 258, 259, c.name, c.type);
    EXPECT_EQ(d.Text(258), c.base) << (c.name ? c.name : "(none)");
    EXPECT_EQ(d.Text(259), c.label) << (c.name ? c.name : "(none)");
  }
  // The count limits the text although the string goes on: 3 of "abcdef" gives "abc".
  SetDlgItemCountedText(d.dialog, 258, 3, "abcdef");
  EXPECT_EQ(d.Text(258), "abc");
}

TEST(StegoDialogFields, ItemListRowsSelectionsCaretAndFocus) {
  Dialog d;
  List list({Item{0, STEGO_ITEM_FILE, "a.txt", "", "1"}, Item{0, STEGO_ITEM_FILE, "a.txt", "", "2"},
             Item{0, STEGO_ITEM_TEXT, "note", "", "3"}});
  // A nonzero `spare` marks the item as selected; row 1 must come up selected and row 0 must not.
  list.h.items[1].spare = 1;
  // Puts the focus elsewhere first, so that its move to the list can be seen.
  SetFocus(GetDlgItem(d.dialog, 258));
  // The 2 is the row that receives the caret, which is independent of the selected row 1.
  FillStegoItemList(d.dialog, 300, 2, &list.h);
  ASSERT_EQ(SendMessageA(d.list, LB_GETCOUNT, 0, 0), 3);
  char row[64] = {};
  SendMessageA(d.list, LB_GETTEXT, 1, (LPARAM)row);
  // The second "a.txt" gets a number before its extension, so two items of the same name stay
  // distinguishable.
  EXPECT_STREQ(row, "a_1.txt");
  EXPECT_EQ(SendMessageA(d.list, LB_GETSEL, 0, 0), 0);
  // Greater than zero rather than nonzero, because LB_GETSEL answers a bad row with LB_ERR, which
  // is -1.
  EXPECT_GT(SendMessageA(d.list, LB_GETSEL, 1, 0), 0);
  EXPECT_EQ(SendMessageA(d.list, LB_GETCARETINDEX, 0, 0), 2);
  EXPECT_EQ(d.Notified(), 1);
  EXPECT_EQ(GetFocus(), d.list);

  // An emptied list: no rows, still notified, the focus stays where it was.
  HWND edit = GetDlgItem(d.dialog, 258);
  SetFocus(edit);
  StegoFileHeader empty{};
  FillStegoItemList(d.dialog, 300, 0, &empty);
  EXPECT_EQ(SendMessageA(d.list, LB_GETCOUNT, 0, 0), 0);
  // The count runs on from the first fill, so 2 means exactly one more notification.
  EXPECT_EQ(d.Notified(), 2);
  EXPECT_EQ(GetFocus(), edit);
}

TEST(StegoDialogFields, ItemFilesSavedAndOpenedThroughTheDialogs) {
  ScratchFolder folder;
  List list({Item{6, STEGO_ITEM_TEXT, "memo.txt", "c", "hello hello hello"}});
  const std::string stream = stegotest::Stream(&list.h);
  {
    // The inner block ends the hook's registration before the next FileAnswer makes its own.
    FileAnswer answer(folder.S("items.emb"));
    EXPECT_EQ(SaveEmbFile(nullptr, (DWORD)stream.size(), stream.data()), 1);
  }
  EXPECT_EQ(folder.Read("items.emb"), stream);
  {
    // The empty list's stream is its 8 bytes.
    List none;
    const std::string empty = stegotest::Stream(&none.h);
    EXPECT_EQ(empty.size(), 8u);
    FileAnswer answer(folder.S("empty.emb"));
    EXPECT_EQ(SaveEmbFile(nullptr, (DWORD)empty.size(), empty.data()), 1);
    EXPECT_EQ(folder.Read("empty.emb"), empty);
  }
  EXPECT_EQ(SaveEmbFile(nullptr, 0, nullptr), 0);
  {
    // Opens the file saved by the first block, so the order of the blocks matters.
    FileAnswer answer(folder.S("items.emb"));
    char path[MAX_PATH];
    BYTE* bytes = nullptr;
    DWORD length = 0;
    ASSERT_EQ(OpenEmbFile(nullptr, path, &bytes, &length), 1);
    // Built with the length, since the stream is binary and may contain zero bytes. The ASSERT
    // above keeps this from running on a null buffer.
    EXPECT_EQ(std::string((const char*)bytes, length), stream);
    EXPECT_EQ(std::string(path), folder.S("items.emb"));
    // The buffer passes to the caller, who releases it with kqFree.
    kqFree(bytes);
  }
  char path[MAX_PATH];
  BYTE* bytes = nullptr;
  DWORD length = 0;
  EXPECT_EQ(OpenEmbFile(nullptr, path, &bytes, &length), 0);  // no hook: cancelled
  EXPECT_EQ(bytes, nullptr);
}

}  // namespace

}  // namespace stego_dlg_fields_test
