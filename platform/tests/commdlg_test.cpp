// The open and save dialogs driven as a person would through the automation hook: typed
// names, folders, wildcards, multi-selection, filters, default extension, the flags' checks,
// the hook dialog from a template with its notifications and CDM_* messages.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "commdlg.h"
#include "modal_support.h"
#include "test_folder.h"
#include "windows.h"

namespace commdlg_test {  // one unity batch may hold several test files

namespace {

using Driver = std::function<void(HWND, int)>;

// The user pointer is the address of the Driver that WithDriver holds, so the cast must name
// exactly that type.
void CALLBACK Drive(HWND hwnd, int kind, void* user) { (*static_cast<Driver*>(user))(hwnd, kind); }

// Runs `call` with `driver` answering every modal.
template <class F>
auto WithDriver(Driver driver, F call) {
  // The hook gets the address of the by-value parameter, which lives until this function returns.
  // That is long enough because the dialog functions run their whole modal loop inside call().
  PfSetModalHook(Drive, &driver);
  auto r = call();
  // The hook is cleared before returning because driver dies here and a later modal would call
  // through a dangling pointer. SizeTagsAndTheDefaultAnswer also depends on no hook being left
  // installed.
  PfSetModalHook(nullptr, nullptr);
  return r;
}

// Replaces the whole name field and presses OK, so successive calls do not add up. OK need not
// close the dialog: a folder name enters it, a wildcard refilters the list, and a failed check
// raises a message box before this returns.
void Type(HWND frame, const char* text) {
  SetDlgItemTextA(frame, edt1, text);
  SendDlgItemMessageA(frame, IDOK, BM_CLICK, 0, 0);
}

int ListCount(HWND frame) {
  return static_cast<int>(SendDlgItemMessageA(frame, lst1, LVM_GETITEMCOUNT, 0, 0));
}

class FileDialogTest : public pftest::FolderTest {
 protected:
  // The files are chosen for the list counts below: the first filter shows sub, a.bmp and b.BMP (3
  // rows), the second sub and c.txt (2 rows), while noext matches neither. Adding a file here
  // changes those numbers.
  void SetUp() override {
    MakeFolder("filedlg");
    for (const char* f : {"a.bmp", "b.BMP", "c.txt", "sub/d.bmp", "noext"}) {
      // fopen does not create folders, so sub must exist before sub/d.bmp is written. Just one
      // name holds a slash, so mkdir runs once.
      if (std::string(f).find('/') != std::string::npos) mkdir(L("sub").c_str(), 0700);
      FILE* fp = fopen(L(f).c_str(), "w");
      fclose(fp);
    }
    ofn_.lStructSize = 76;
    // Pairs of label and pattern, each ended by a NUL. The literal's own terminator supplies the
    // extra NUL that ends the list. The upper-case *.TXT must still match c.txt.
    ofn_.lpstrFilter = "Bitmaps\0*.bmp;*.dib\0Text\0*.TXT\0All\0*.*\0";
    ofn_.nFilterIndex = 1;
    // This buffer carries the initial name in and the chosen path out, so a test that opens
    // several dialogs must reset it when the initial name matters.
    ofn_.lpstrFile = file_;
    ofn_.nMaxFile = sizeof file_;
    ofn_.lpstrInitialDir = suite_.c_str();
    ofn_.Flags = OFN_EXPLORER | OFN_NOCHANGEDIR;
  }
  char file_[512] = {};
  OPENFILENAMEA ofn_{};
};

// Each case runs one dialog to completion. Entries before the last one must leave it open: "sub"
// enters the folder, then "d.bmp" is accepted from there and gives sub\d.bmp.
TEST_F(FileDialogTest, TypedNamesGiveTheirFields) {
  struct Case {
    bool save;
    DWORD flags;
    const char* defExt;
    std::vector<const char*> typed;  // each typed, then OK
    const char* file;                // relative to the folder; '|' stands for NUL
    int offset, extension;  // name: after the folder and its '\\'; extension: in the name (-1: 0)
  };
  // An extension of 5 for "noext" points at the terminating NUL, whereas a trailing dot gives 0.
  // The default extension is added to "new", but not to "new.txt", nor to "noext", which exists
  // under that very name.
  const Case cases[] = {
      {false, 0, nullptr, {"a.bmp"}, "a.bmp", 0, 2},
      {false, 0, nullptr, {"A.BMP"}, "A.BMP", 0, 2},
      {false, 0, nullptr, {"noext"}, "noext", 0, 5},
      {false, 0, nullptr, {"dot."}, "dot.", 0, -1},
      {true, 0, "bmp", {"new"}, "new.bmp", 0, 4},
      {true, 0, "bmp", {"new.txt"}, "new.txt", 0, 4},
      {false, 0, "bmp", {"noext"}, "noext", 0, 5},
      {false, 0, nullptr, {"sub", "d.bmp"}, "sub\\d.bmp", 4, 2},
      {false, 0, nullptr, {"sub\\..\\c.txt"}, "c.txt", 0, 2},
      {false, 0, nullptr, {"*.txt", "c.txt"}, "c.txt", 0, 2},
      {false, OFN_ALLOWMULTISELECT, nullptr, {"\"a.bmp\" \"c.txt\""}, "|a.bmp|c.txt||", 0, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.typed.front()));
    // Filling with 'x' makes the dialog write its own terminators, since leftover zeros could
    // otherwise hide a missing one. The zero in the first byte then means no initial name.
    std::fill(std::begin(file_), std::end(file_), 'x');
    file_[0] = 0;
    // The flags are rebuilt for each case because the dialog also writes results into this field,
    // as ReadOnlyBox shows with OFN_READONLY.
    ofn_.Flags = OFN_EXPLORER | OFN_NOCHANGEDIR | c.flags;
    ofn_.lpstrDefExt = c.defExt;
    BOOL ok = WithDriver(
        [&](HWND frame, int kind) {
          // A failing ASSERT leaves only this lambda, not the test, so the names below would not
          // be typed.
          ASSERT_EQ(kind, PF_MODAL_COMMONDIALOG);
          EXPECT_EQ(PfGetCommonDialogKind(frame), c.save ? PF_COMMONDLG_SAVE : PF_COMMONDLG_OPEN);
          for (const char* t : c.typed) Type(frame, t);
        },
        [&] { return c.save ? GetSaveFileNameA(&ofn_) : GetOpenFileNameA(&ofn_); });
    ASSERT_TRUE(ok) << CommDlgExtendedError();
    std::string want = c.file;
    bool multi = want[0] == '|';
    std::replace(want.begin(), want.end(), '|', '\0');
    // A multiple selection holds NULs inside, so it is copied by length, including the two that
    // end it. A single name is read up to its first NUL.
    std::string got = multi ? std::string(file_, suite_.size() + want.size()) : std::string(file_);
    EXPECT_EQ(got, multi ? suite_ + want : suite_ + "\\" + want);
    // One character follows the folder in both forms, a backslash or a NUL. With a folder of 20
    // characters the base is 21, so sub\d.bmp has its name at 25 and its extension at 27.
    int base = static_cast<int>(suite_.size()) + 1;
    EXPECT_EQ(ofn_.nFileOffset, base + c.offset);
    EXPECT_EQ(ofn_.nFileExtension, c.extension < 0 ? 0 : base + c.offset + c.extension);
  }
}

// The name field has the focus with the given name selected, so that typing replaces it.
TEST_F(FileDialogTest, TheGivenNameIsSelectedForTyping) {
  for (bool save : {false, true}) {
    SCOPED_TRACE(save);
    strcpy(file_, "old.bmp");
    HWND focus = nullptr;
    // The starting values differ from the expected 0 and 7, so an EM_GETSEL that writes nothing
    // fails the test. The 7 is the length of "old.bmp".
    DWORD from = 1, to = 0;
    WithDriver(
        [&](HWND frame, int) {
          focus = GetFocus();
          SendDlgItemMessageA(frame, edt1, EM_GETSEL, reinterpret_cast<WPARAM>(&from),
                              reinterpret_cast<LPARAM>(&to));
          EXPECT_EQ(focus, GetDlgItem(frame, edt1));
          SendDlgItemMessageA(frame, IDCANCEL, BM_CLICK, 0, 0);
        },
        [&] { return save ? GetSaveFileNameA(&ofn_) : GetOpenFileNameA(&ofn_); });
    EXPECT_EQ(from, 0u);
    EXPECT_EQ(to, 7u);
  }
}

TEST_F(FileDialogTest, FiltersWildcardsAndTypeChoice) {
  std::vector<int> counts;
  ofn_.nFilterIndex = 0;  // out of range: the first type
  BOOL ok = WithDriver(
      [&](HWND frame, int) {
        counts.push_back(ListCount(frame));  // sub, a.bmp, b.BMP
        // CB_SETCURSEL sends no notification, so the CBN_SELCHANGE a user's choice would cause is
        // sent by hand. Without it the list would keep the old filter.
        SendDlgItemMessageA(frame, cmb1, CB_SETCURSEL, 1, 0);
        SendMessageA(frame, WM_COMMAND, MAKEWPARAM(cmb1, CBN_SELCHANGE),
                     reinterpret_cast<LPARAM>(GetDlgItem(frame, cmb1)));
        counts.push_back(ListCount(frame));  // sub, c.txt
        Type(frame, "*.bmp");
        counts.push_back(ListCount(frame));  // sub, a.bmp, b.BMP
        Type(frame, "b.bmp");
      },
      [&] { return GetOpenFileNameA(&ofn_); });
  ASSERT_TRUE(ok);
  EXPECT_EQ(counts, (std::vector<int>{3, 2, 3}));
  // Row 1 of the combo box comes back as index 2, because filter indexes count from one. The typed
  // *.bmp changed the list but not the chosen type.
  EXPECT_EQ(ofn_.nFilterIndex, 2u);
  // A pattern given as the initial name filters the list until the type changes.
  strcpy(file_, "*.TXT");
  // The first dialog left 2 here, the text filter, which would show the same two rows by itself.
  // Starting from the bitmap filter, which shows three, proves that the initial pattern is what
  // filters.
  ofn_.nFilterIndex = 1;
  ok = WithDriver(
      [&](HWND frame, int) {
        counts = {ListCount(frame)};  // sub, c.txt
        Type(frame, "c.txt");
      },
      [&] { return GetOpenFileNameA(&ofn_); });
  ASSERT_TRUE(ok);
  EXPECT_EQ(counts, (std::vector<int>{2}));
}

void DoubleClickRow(HWND frame, int row) {
  HWND list = GetDlgItem(frame, lst1);
  // LVM_GETITEMRECT reads the wanted part of the item from the left member, and zero asks for its
  // full bounds. The rectangle must therefore be cleared before the call.
  RECT r{};
  SendMessageA(list, LVM_GETITEMRECT, row, reinterpret_cast<LPARAM>(&r));
  SendMessageA(list, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(r.left + 2, (r.top + r.bottom) / 2));
}

TEST_F(FileDialogTest, DoubleClicksEnterFoldersAndChooseFiles) {
  int inSub = 0;
  BOOL ok = WithDriver(
      [&](HWND frame, int) {
        DoubleClickRow(frame, 0);  // "sub": folders come first
        inSub = ListCount(frame);
        // The look-in combo: the folders down to the current one; choosing one enters it.
        HWND combo = GetDlgItem(frame, cmb2);
        LRESULT cur = SendMessageA(combo, CB_GETCURSEL, 0, 0);
        char text[MAX_PATH] = "";
        SendMessageA(combo, CB_GETLBTEXT, cur, reinterpret_cast<LPARAM>(text));
        EXPECT_EQ(std::string(text), S("sub"));
        // The combo box lists the folders down to the current one, so the entry just before it is
        // the parent.
        SendMessageA(combo, CB_SETCURSEL, cur - 1, 0);
        SendMessageA(frame, WM_COMMAND, MAKEWPARAM(cmb2, CBN_SELCHANGE),
                     reinterpret_cast<LPARAM>(combo));
        EXPECT_EQ(ListCount(frame), 3);  // sub, a.bmp, b.BMP
        DoubleClickRow(frame, 0);        // "sub" again
        DoubleClickRow(frame, 0);        // "d.bmp"
      },
      [&] { return GetOpenFileNameA(&ofn_); });
  ASSERT_TRUE(ok);
  EXPECT_EQ(inSub, 1);
  EXPECT_EQ(std::string(file_), S("sub\\d.bmp"));
}

// The driver is re-entered here: Type presses OK on the frame, the message box opens inside that
// click, and a nested call answers it. Only then does the outer call go on.
TEST_F(FileDialogTest, ChecksAskThroughMessageBoxes) {
  struct Case {
    bool save;
    DWORD flags;
    const char* typed;
    int answer;  // the message box's answer
    BOOL result;
  };
  const Case cases[] = {
      {false, OFN_FILEMUSTEXIST, "missing.bmp", IDOK, FALSE},
      {false, OFN_PATHMUSTEXIST, "nowhere\\x.bmp", IDOK, FALSE},
      {true, OFN_OVERWRITEPROMPT, "a.bmp", IDNO, FALSE},
      {true, OFN_OVERWRITEPROMPT, "a.bmp", IDYES, TRUE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    ofn_.Flags = OFN_EXPLORER | OFN_NOCHANGEDIR | c.flags;
    int boxes = 0;
    BOOL ok = WithDriver(
        [&](HWND w, int kind) {
          if (kind == PF_MODAL_MESSAGEBOX) {
            ++boxes;
            SendDlgItemMessageA(w, c.answer, BM_CLICK, 0, 0);
            return;
          }
          Type(w, c.typed);
          // A refused name leaves the file dialog open, so it has to be cancelled or the call
          // would not return. That is also why the extended error stays 0: the user cancelled,
          // nothing failed.
          if (!c.result) SendDlgItemMessageA(w, IDCANCEL, BM_CLICK, 0, 0);
        },
        [&] { return c.save ? GetSaveFileNameA(&ofn_) : GetOpenFileNameA(&ofn_); });
    EXPECT_EQ(ok, c.result);
    EXPECT_EQ(boxes, 1);
    EXPECT_EQ(CommDlgExtendedError(), 0u);
  }
}

TEST_F(FileDialogTest, ShortBufferGivesTheSizeNeeded) {
  ofn_.nMaxFile = 8;
  BOOL ok =
      WithDriver([](HWND f, int) { Type(f, "a.bmp"); }, [&] { return GetOpenFileNameA(&ofn_); });
  EXPECT_FALSE(ok);
  EXPECT_EQ(CommDlgExtendedError(), static_cast<DWORD>(FNERR_BUFFERTOOSMALL));
  WORD need;
  memcpy(&need, file_, 2);
  // The size counts the folder, a backslash, the five characters of a.bmp and the NUL. It comes
  // back as a WORD in the first two bytes of the buffer.
  EXPECT_EQ(need, suite_.size() + 7);
}

TEST_F(FileDialogTest, ReadOnlyBox) {
  for (DWORD hide : {0u, static_cast<DWORD>(OFN_HIDEREADONLY)}) {
    ofn_.Flags = OFN_EXPLORER | OFN_NOCHANGEDIR | hide;
    BOOL ok = WithDriver(
        [&](HWND frame, int) {
          EXPECT_EQ(IsWindowVisible(GetDlgItem(frame, chx1)), !hide);
          // The box is checked even while hidden, to show that a hidden box does not set
          // OFN_READONLY.
          CheckDlgButton(frame, chx1, BST_CHECKED);
          Type(frame, "a.bmp");
        },
        [&] { return GetOpenFileNameA(&ofn_); });
    ASSERT_TRUE(ok);
    EXPECT_EQ((ofn_.Flags & OFN_READONLY) != 0, !hide);
  }
}

TEST_F(FileDialogTest, SizeTagsAndTheDefaultAnswer) {
  ofn_.lStructSize = 77;
  EXPECT_FALSE(GetOpenFileNameA(&ofn_));
  EXPECT_EQ(CommDlgExtendedError(), static_cast<DWORD>(CDERR_STRUCTSIZE));
  ofn_.lStructSize = sizeof(OPENFILENAMEA);
  // Drops records left by earlier modals, so that the single record counted below belongs to the
  // next call.
  pftest::TakeModalRecords();
  EXPECT_FALSE(GetOpenFileNameA(&ofn_));  // no hook: cancelled at once
  EXPECT_EQ(CommDlgExtendedError(), 0u);
  auto records = pftest::TakeModalRecords();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].kind, PF_MODAL_COMMONDIALOG);
}

// The hook of a templated dialog: its notifications in order, the CDM_* answers, a FILEOK
// veto, and a frame procedure replaced by the hook that still sees OK.
std::vector<std::string> gEvents;
// Filled in at CDN_INITDONE before the replacement is installed, so ReplacedFrameProc has a
// procedure to forward to from its first message.
DLGPROC gOldFrameProc;
INT_PTR CALLBACK ReplacedFrameProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_COMMAND && LOWORD(w) == IDOK) gEvents.push_back("frame IDOK");
  return gOldFrameProc(h, m, w, l);
}
// How many CDN_FILEOK notifications Hook still refuses. Starting at 1, the first test 1 > 0 vetoes
// and the second, 0 > 0, accepts.
int gVetoes;
// Runs for the child dialog made from the template. The file dialog itself is its parent, so the
// CDM_* messages and the replaced procedure go to the frame, not to dlg.
UINT_PTR CALLBACK Hook(HWND dlg, UINT msg, WPARAM, LPARAM lp) {
  if (msg == WM_INITDIALOG) {
    gEvents.push_back(std::string("init ") +
                      (reinterpret_cast<OPENFILENAMEA*>(lp)->lCustData == 42 ? "record" : "?"));
    return TRUE;
  }
  if (msg != WM_NOTIFY) return FALSE;
  auto* n = reinterpret_cast<OFNOTIFYA*>(lp);
  HWND frame = GetParent(dlg);
  char buf[MAX_PATH];
  switch (n->hdr.code) {
    case CDN_INITDONE:
      gEvents.push_back("INITDONE");
      gOldFrameProc = reinterpret_cast<DLGPROC>(GetWindowLongPtrA(frame, DWLP_DLGPROC));
      SetWindowLongPtrA(frame, DWLP_DLGPROC, reinterpret_cast<LONG_PTR>(ReplacedFrameProc));
      SendMessageA(frame, CDM_HIDECONTROL, chx1, 0);
      break;
    case CDN_FOLDERCHANGE:
      SendMessageA(frame, CDM_GETFOLDERPATH, sizeof buf, reinterpret_cast<LPARAM>(buf));
      gEvents.push_back(std::string("FOLDERCHANGE ") + buf);
      break;
    case CDN_SELCHANGE:
      SendMessageA(frame, CDM_GETSPEC, sizeof buf, reinterpret_cast<LPARAM>(buf));
      gEvents.push_back(std::string("SELCHANGE ") + buf);
      break;
    case CDN_FILEOK:
      gEvents.push_back(std::string("FILEOK ") + n->lpOFN->lpstrFile);
      // A dialog procedure hands back a notification's result through DWLP_MSGRESULT, and it
      // counts only when the procedure returns TRUE. A nonzero value keeps the file dialog open.
      SetWindowLongPtrA(dlg, DWLP_MSGRESULT, gVetoes-- > 0);
      return TRUE;
  }
  return FALSE;
}

// The stc32 item reserves the area for the standard controls, 164 units high. The check box starts
// at 170, below it, which is why the test expects the file list to end above the bottom of the
// hook dialog.
const PF_DLGITEM kHookItems[] = {
    {"STATIC", SS_LEFT | WS_VISIBLE, 0, 0, 0, 280, 164, stc32, ""},
    {"BUTTON", BS_AUTOCHECKBOX | WS_VISIBLE, 0, 7, 170, 100, 10, 257, "preview"},
};
const PF_DLGTEMPLATE kHookTemplate = PF_DIALOG_TEMPLATE(
    DS_CONTROL | WS_CHILD | DS_SETFONT, 300, 190, nullptr, 9, "ＭＳ Ｐゴシック", kHookItems);

TEST_F(FileDialogTest, HookFromTemplateSeesTheMessageSequence) {
  gEvents.clear();
  gVetoes = 1;
  ofn_.Flags |= OFN_ENABLEHOOK | OFN_ENABLETEMPLATEHANDLE;
  // With OFN_ENABLETEMPLATEHANDLE this member carries the template itself instead of a module. The
  // cast removes const only because the handle type has none.
  ofn_.hInstance = reinterpret_cast<HINSTANCE>(const_cast<PF_DLGTEMPLATE*>(&kHookTemplate));
  ofn_.lpfnHook = Hook;
  ofn_.lCustData = 42;
  int nameSize = 0;
  BOOL ok = WithDriver(
      [&](HWND frame, int) {
        HWND hook = FindWindowExA(frame, nullptr, "#32770", nullptr);
        ASSERT_TRUE(hook);
        EXPECT_TRUE(GetDlgItem(hook, 257));
        EXPECT_FALSE(IsWindowVisible(GetDlgItem(frame, chx1)));
        RECT lr, hr;
        GetWindowRect(GetDlgItem(frame, lst1), &lr);
        GetWindowRect(hook, &hr);
        EXPECT_LT(lr.bottom, hr.bottom);
        HWND list = GetDlgItem(frame, lst1);
        LVITEMA it{};
        it.stateMask = it.state = LVIS_SELECTED;
        // Row 0 is the folder sub, so a.bmp is row 1. Selecting it fires the SELCHANGE event and
        // supplies the name that OK later uses.
        SendMessageA(list, LVM_SETITEMSTATE, 1, reinterpret_cast<LPARAM>(&it));  // a.bmp
        // With no buffer the message returns the size needed, 6 for "a.bmp" and its NUL.
        nameSize = static_cast<int>(SendMessageA(frame, CDM_GETSPEC, 0, 0));
        char path[MAX_PATH] = "";
        SendMessageA(frame, CDM_GETFILEPATH, sizeof path, reinterpret_cast<LPARAM>(path));
        EXPECT_EQ(std::string(path), S("a.bmp"));
        EXPECT_EQ(SendMessageA(frame, CDM_GETFILEPATH, 4, reinterpret_cast<LPARAM>(path)),
                  static_cast<LRESULT>(S("a.bmp").size() + 1));  // too small: the size needed
        SendMessageA(frame, CDM_SETCONTROLTEXT, IDOK, reinterpret_cast<LPARAM>("選択"));
        // The text length counts bytes: two double-byte characters make 4.
        EXPECT_EQ(GetDlgItemTextA(frame, IDOK, path, sizeof path), 4);
        SendDlgItemMessageA(frame, IDOK, BM_CLICK, 0, 0);  // vetoed
        SendDlgItemMessageA(frame, IDOK, BM_CLICK, 0, 0);
      },
      [&] { return GetOpenFileNameA(&ofn_); });
  ASSERT_TRUE(ok) << CommDlgExtendedError();
  EXPECT_EQ(nameSize, 6);
  std::string path = suite_ + "\\a.bmp";
  // Each OK click logs "frame IDOK" before FILEOK, because the replaced procedure records the
  // command and then forwards it. The pair appears twice, once for the vetoed click and once for
  // the accepted one.
  EXPECT_EQ(gEvents, (std::vector<std::string>{"init record", "INITDONE", "FOLDERCHANGE " + suite_,
                                               "SELCHANGE a.bmp", "frame IDOK", "FILEOK " + path,
                                               "frame IDOK", "FILEOK " + path}));
}

}  // namespace

}  // namespace commdlg_test
