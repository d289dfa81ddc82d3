// SHBrowseForFolderA driven through the automation hook: the callback's sequence, selection
// by path and by list, OK for virtual folders, the sorted tree, and a caller that rebuilds
// the dialog from its callback (procedure replaced, buttons destroyed, WM_INITDIALOG again).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <string>
#include <vector>

#include "commctrl.h"
#include "commdlg.h"
#include "test_folder.h"
#include "windows.h"

namespace shell_browse_test {  // one unity batch may hold several test files

namespace {

using Driver = std::function<void(HWND)>;
// Run hands over the address of its Driver as user, so the test's lambda gets the live dialog
// while SHBrowseForFolderA is still waiting for a result.
void CALLBACK Drive(HWND hwnd, int kind, void* user) {
  EXPECT_EQ(kind, PF_MODAL_COMMONDIALOG);
  EXPECT_EQ(PfGetCommonDialogKind(hwnd), PF_COMMONDLG_BROWSEFOLDER);
  (*static_cast<Driver*>(user))(hwnd);
}

struct Events {
  std::vector<std::string> seen;
  std::string select;  // selected by path at the first BFFM_INITIALIZED
  bool restyle = false;
};

// A list without a file system path becomes "(none)", so a virtual folder leaves a readable entry
// in Events::seen.
std::string PathOf(LPCITEMIDLIST list) {
  char path[MAX_PATH] = "";
  return SHGetPathFromIDListA(list, path) ? path : "(none)";
}

// Null until the callback has replaced the dialog procedure; a test that sets restyle must clear
// it first.
DLGPROC gShellProc;
INT_PTR CALLBACK GalleryProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  return gShellProc(h, m, w, l);  // the old procedure serves everything it is passed
}

// The dialog passes BROWSEINFOA::lParam back as data, which is how the fixture's Events are
// reached.
int CALLBACK Callback(HWND dlg, UINT msg, LPARAM lp, LPARAM data) {
  auto& ev = *reinterpret_cast<Events*>(data);
  if (msg == BFFM_INITIALIZED) {
    ev.seen.push_back("INITIALIZED");
    // The rebuild causes a second BFFM_INITIALIZED. Without the check on gShellProc that one would
    // store GalleryProc as the old procedure, and GalleryProc would then call itself without end.
    if (ev.restyle && !gShellProc) {
      gShellProc = reinterpret_cast<DLGPROC>(GetWindowLongPtrA(dlg, DWLP_DLGPROC));
      SetWindowLongPtrA(dlg, DWLP_DLGPROC, reinterpret_cast<LONG_PTR>(GalleryProc));
      // From here on the dialog has to work with DWLP_USER overwritten, including the later
      // WM_INITDIALOG and the result.
      SetWindowLongPtrA(dlg, DWLP_USER, 0x55);  // the caller's own slot
      ShowWindow(GetDlgItem(dlg, 14146), SW_HIDE);
      ShowWindow(GetDlgItem(dlg, 14147), SW_HIDE);
      DestroyWindow(GetDlgItem(dlg, IDOK));
      DestroyWindow(GetDlgItem(dlg, IDCANCEL));
    }
    // TRUE says that lParam is a path string. It is sent on each BFFM_INITIALIZED, so a rebuilt
    // dialog comes back to the same folder.
    SendMessageA(dlg, BFFM_SETSELECTIONA, TRUE, reinterpret_cast<LPARAM>(ev.select.c_str()));
    SendMessageA(dlg, BFFM_SETSTATUSTEXTA, 0, reinterpret_cast<LPARAM>("status"));
  } else if (msg == BFFM_SELCHANGED) {
    ev.seen.push_back("SELCHANGED " + PathOf(reinterpret_cast<LPCITEMIDLIST>(lp)));
  }
  return 0;
}

// Returns the texts of the direct children in tree order. The expand comes first so that children
// inserted on expansion are there for the walk.
std::vector<std::string> ChildTexts(HWND tree, HTREEITEM parent) {
  std::vector<std::string> out;
  SendMessageA(tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(parent));
  auto item = reinterpret_cast<HTREEITEM>(
      SendMessageA(tree, TVM_GETNEXTITEM, TVGN_CHILD, reinterpret_cast<LPARAM>(parent)));
  for (; item; item = reinterpret_cast<HTREEITEM>(SendMessageA(tree, TVM_GETNEXTITEM, TVGN_NEXT,
                                                               reinterpret_cast<LPARAM>(item)))) {
    char text[MAX_PATH];
    TVITEMA it{};
    it.mask = TVIF_TEXT | TVIF_HANDLE;
    it.hItem = item;
    it.pszText = text;
    it.cchTextMax = sizeof text;
    SendMessageA(tree, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&it));
    out.push_back(text);
  }
  return out;
}

class BrowseTest : public pftest::FolderTest {
 protected:
  void SetUp() override {
    MakeFolder("browse");
    // mkdir makes one level at a time, so "sub" must come first. The creation order b, A, c
    // differs from the sorted order the test expects.
    for (const char* f : {"sub", "sub/b", "sub/A", "sub/c"}) mkdir(L(f).c_str(), 0700);
    bi_.pszDisplayName = name_;
    bi_.lpszTitle = "フォルダを選択";
    // BIF_RETURNONLYFSDIRS is what greys OK for a virtual folder; BIF_STATUSTEXT asks for the
    // status line.
    bi_.ulFlags = BIF_RETURNONLYFSDIRS | BIF_STATUSTEXT;
    bi_.lpfn = Callback;
    bi_.lParam = reinterpret_cast<LPARAM>(&ev_);
    ev_.select = S("sub");
  }
  // The hook holds a pointer to the parameter d, so it is removed before d goes out of scope. The
  // caller frees the returned list with CoTaskMemFree.
  LPITEMIDLIST Run(Driver d) {
    PfSetModalHook(Drive, &d);
    LPITEMIDLIST r = SHBrowseForFolderA(&bi_);
    PfSetModalHook(nullptr, nullptr);
    return r;
  }
  char name_[MAX_PATH] = {};
  BROWSEINFOA bi_{};
  Events ev_;
};

TEST_F(BrowseTest, SequenceSelectionAndResult) {
  std::vector<std::string> kids;
  bool okForVirtual = true, okForFolder = false;
  LPITEMIDLIST r = Run([&](HWND dlg) {
    HWND tree = GetDlgItem(dlg, 14145);
    // "status" from the callback has six characters. name_ is only borrowed here; the dialog later
    // writes the display name "A" into it.
    EXPECT_EQ(GetDlgItemTextA(dlg, 14147, name_, MAX_PATH), 6);
    okForFolder = IsWindowEnabled(GetDlgItem(dlg, IDOK));
    auto sel = reinterpret_cast<HTREEITEM>(SendMessageA(tree, TVM_GETNEXTITEM, TVGN_CARET, 0));
    kids = ChildTexts(tree, sel);
    // My Computer has no path: OK goes grey; selecting by list returns to the folder.
    LPITEMIDLIST computer = nullptr;
    SHGetSpecialFolderLocation(nullptr, CSIDL_DRIVES, &computer);
    // FALSE says that lParam is an item list, not a path.
    SendMessageA(dlg, BFFM_SETSELECTIONA, FALSE, reinterpret_cast<LPARAM>(computer));
    okForVirtual = IsWindowEnabled(GetDlgItem(dlg, IDOK));
    CoTaskMemFree(computer);
    SendMessageA(dlg, BFFM_SETSELECTIONA, TRUE, reinterpret_cast<LPARAM>(S("sub\\A").c_str()));
    SendDlgItemMessageA(dlg, IDOK, BM_CLICK, 0, 0);
  });
  ASSERT_TRUE(r);
  EXPECT_EQ(PathOf(r), S("sub\\A"));
  EXPECT_STREQ(name_, "A");
  CoTaskMemFree(r);
  EXPECT_TRUE(okForFolder);
  EXPECT_FALSE(okForVirtual);
  EXPECT_EQ(kids, (std::vector<std::string>{"A", "b", "c"}));
  // The sequence is INITIALIZED, sub, (none), sub\A. Checking the last entry through back() leaves
  // room for further selection events in between.
  ASSERT_GE(ev_.seen.size(), 4u);
  EXPECT_EQ(ev_.seen[0], "INITIALIZED");
  EXPECT_EQ(ev_.seen[1], "SELCHANGED " + S("sub"));
  EXPECT_EQ(ev_.seen[2], "SELCHANGED (none)");
  EXPECT_EQ(ev_.seen.back(), "SELCHANGED " + S("sub\\A"));
}

TEST_F(BrowseTest, CancelGivesNull) {
  EXPECT_EQ(Run([](HWND dlg) { SendDlgItemMessageA(dlg, IDCANCEL, BM_CLICK, 0, 0); }), nullptr);
  bi_.lpfn = nullptr;
  // Run has already taken the hook away, so this call is made with neither hook nor callback.
  EXPECT_EQ(SHBrowseForFolderA(&bi_), nullptr);  // no hook: cancelled at once
}

TEST_F(BrowseTest, CallerRebuildsTheDialog) {
  ev_.restyle = true;
  gShellProc = nullptr;
  bool buttonsGone = false, textsHidden = false;
  LPITEMIDLIST r = Run([&](HWND dlg) {
    buttonsGone = !GetDlgItem(dlg, IDOK) && !GetDlgItem(dlg, IDCANCEL);
    textsHidden =
        !IsWindowVisible(GetDlgItem(dlg, 14146)) && !IsWindowVisible(GetDlgItem(dlg, 14147));
    HWND tree = GetDlgItem(dlg, 14145);
    // Deleting TVI_ROOT empties the tree, so the count checked below can only come from the second
    // WM_INITDIALOG.
    SendMessageA(tree, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(TVI_ROOT));
    // The message passes through GalleryProc to the old procedure and leads to the second
    // "INITIALIZED" counted at the end.
    SendMessageA(dlg, WM_INITDIALOG, 0, 0);  // the rebuild: the tree comes back
    EXPECT_GT(SendMessageA(tree, TVM_GETCOUNT, 0, 0), 3);
    // The OK button is destroyed, so the dialog is ended directly; the result must still be the
    // selected folder.
    EndDialog(dlg, 1);
  });
  ASSERT_TRUE(r);
  EXPECT_EQ(PathOf(r), S("sub"));
  CoTaskMemFree(r);
  EXPECT_TRUE(buttonsGone);
  EXPECT_TRUE(textsHidden);
  EXPECT_EQ(std::count(ev_.seen.begin(), ev_.seen.end(), "INITIALIZED"), 2);
}

}  // namespace

}  // namespace shell_browse_test
