// The path change and add position dialogs, driven through the layer's modal hook.
#include <gtest/gtest.h>

#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <string>

#include "child_process.h"
#include "item_model.h"
#include "modal_support.h"
#include "uikit.h"

namespace pathchange_test {  // one unity batch may hold several test files

namespace {

using ovtest::ItemModel;

// Runs the path change, add position and add method dialogs modally and plays the user from inside
// them. RunDialog installs a modal hook, opens the dialog on the control and returns its result;
// the hook calls the test's drive function, which types, reads fields back and normally ends the
// dialog with IDOK or IDCANCEL, as the modal call would not return otherwise. Where there is
// nothing to choose, the dialog ends by itself and drive is empty. Tests then check the request
// record or the items' paths.
LPARAM Ptr(const void* p) { return reinterpret_cast<LPARAM>(p); }

// Runs a dialog of the control's module; drive(dialog) runs once the dialog is up.
INT_PTR RunDialog(HWND control, int id, DLGPROC proc, void* record,
                  const std::function<void(HWND)>& drive) {
  // The hook takes a plain function pointer, so the lambda captures nothing and reaches drive
  // through the user pointer. That pointer stays valid because the dialog call returns before
  // drive goes away.
  PfSetModalHook(
      [](HWND dialog, int kind, void* user) {
        if (kind == PF_MODAL_DIALOG) (*static_cast<const std::function<void(HWND)>*>(user))(dialog);
      },
      const_cast<std::function<void(HWND)>*>(&drive));
  const INT_PTR result =
      DialogBoxParamA(LiveControl(control)->resourceInstance, MAKEINTRESOURCEA(id), control, proc,
                      reinterpret_cast<LPARAM>(record));
  // Removed at once, so that no later dialog calls into a drive function that is gone.
  PfSetModalHook(nullptr, nullptr);
  return result;
}

// Replaces an item's path together with the fields derived from it. The path must contain a
// backslash, since the name starts behind the last one: "E:\three.jpg" gives nameOffset 3.
// pathLength includes the terminator, and name points into path, so it has to be set anew with
// each new buffer.
void SetPath(HWND control, OverviewItem* item, const char* path) {
  kqFree(item->path);
  const int n = static_cast<int>(strlen(path)) + 1;
  ASSERT_TRUE(kqAlloc(control, n, &item->path));
  memcpy(item->path, path, n);
  item->pathLength = static_cast<DWORD>(n);
  item->nameOffset = static_cast<DWORD>(strrchr(path, '\\') + 1 - path);
  item->name = item->path + item->nameOffset;
}

using pftest::DlgItemText;

// Setting the text of an edit box sends the dialog a change notification, so its list and buttons
// react as they do to typing.
void Type(HWND dialog, int id, const char* text) { SetDlgItemTextA(dialog, id, text); }

std::string Cell(HWND dialog, int row, int column) {
  // The buffer starts zeroed, so a cell without text reads as an empty string.
  char text[300] = {};
  LVITEMA item{};
  item.iSubItem = column;
  item.pszText = text;
  item.cchTextMax = sizeof text;
  SendDlgItemMessageA(dialog, 256, LVM_GETITEMTEXTA, row, Ptr(&item));
  return text;
}

INT_PTR ChangePaths(ItemModel& model, const std::function<void(HWND)>& drive) {
  kqSendMsg(model.window(), OVM_SELECTALL, 1, 0);
  PathChangeData data{};
  data.size = PATHCHANGEDATA_SIZE;
  data.control = model.window();
  return RunDialog(model.window(), 10019, kqImageOverView_ChangePathDlg, &data, drive);
}

TEST(OverviewPathChange, OneFolderInTwoCasesMovesAsOneRow) {
  ItemModel model(3, 3);
  OverviewItem** items = model.control()->items;
  // In Shift-JIS the second byte of this folder's character equals the backslash code, so under
  // that code page a byte-by-byte search would split the folder there.
  SetPath(model.window(), items[0], "D:\\Pics\\表\\one.jpg");
  SetPath(model.window(), items[1], "D:\\pics\\表\\two.jpg");
  SetPath(model.window(), items[2], "E:\\three.jpg");
  const INT_PTR result = ChangePaths(model, [](HWND d) {
    ASSERT_EQ(SendDlgItemMessageA(d, 256, LVM_GETITEMCOUNT, 0, 0), 2);
    // Column 0 is the current folder, 1 the new one and 2 the number of items. Folders differing
    // only in case share a row, shown in the first item's spelling.
    EXPECT_EQ(Cell(d, 0, 0), "D:\\Pics\\表\\");
    EXPECT_EQ(Cell(d, 0, 2), "2");
    EXPECT_EQ(Cell(d, 1, 0), "E:\\");
    EXPECT_EQ(Cell(d, 1, 2), "1");
    EXPECT_EQ(DlgItemText(d, 260), "D");
    EXPECT_EQ(DlgItemText(d, 261), "\\Pics\\表\\");
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(d, IDOK)));
    // The drive letter comes from box 260 and the closing backslash is added by the dialog.
    Type(d, 261, "\\Neu");
    EXPECT_EQ(Cell(d, 0, 1), "D:\\Neu\\");
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(d, IDOK)));
    Type(d, 261, "\\PICS\\表");  // the current folder typed back
    // The same folder in other case and without its last backslash counts as no change, so the
    // target is cleared and OK is disabled again.
    EXPECT_EQ(Cell(d, 0, 1), "");
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(d, IDOK)));
    Type(d, 260, "F");
    Type(d, 261, "\\New\\");
    SendMessageA(d, WM_COMMAND, IDOK, 0);
  });
  EXPECT_EQ(result, IDOK);
  EXPECT_STREQ(items[0]->path, "F:\\New\\one.jpg");
  EXPECT_STREQ(items[0]->name, "one.jpg");
  // "F:\New\one.jpg" has 14 characters; the terminator makes 15.
  EXPECT_EQ(items[0]->pathLength, 15u);
  EXPECT_STREQ(items[1]->path, "F:\\New\\two.jpg");
  EXPECT_STREQ(items[2]->path, "E:\\three.jpg");
  EXPECT_EQ(kqSendMsg(model.window(), OVM_GETMODIFIED, 0, 0), 1);
}

TEST(OverviewPathChange, NetworkFoldersAndBareDriveLetters) {
  // A drive of the case's own, away from the current folder (which would be that drive's
  // current folder) and from the later cases' files.
  struct Drive {
    std::string folder = pftest::TestDataFolder() + "/drive_g";
    ~Drive() {
      // Runs on a failed assertion too. The drive is declared before the model and therefore
      // outlives it.
      PfSetDrive('G', nullptr);
      rmdir(folder.c_str());
    }
  } drive;
  ASSERT_EQ(mkdir(drive.folder.c_str(), 0700), 0);
  ASSERT_TRUE(PfSetDrive('G', drive.folder.c_str()));
  ItemModel model(2, 2);
  OverviewItem** items = model.control()->items;
  SetPath(model.window(), items[0], "\\\\server\\share\\x.jpg");
  SetPath(model.window(), items[1], "\\\\server\\share\\y.jpg");
  const INT_PTR result = ChangePaths(model, [](HWND d) {
    // A network path has no drive letter, so the drive box is empty and read-only.
    EXPECT_EQ(DlgItemText(d, 260), "");
    EXPECT_TRUE(GetWindowLongA(GetDlgItem(d, 260), GWL_STYLE) & ES_READONLY);
    EXPECT_EQ(DlgItemText(d, 261), "\\\\server\\share\\");
    SendDlgItemMessageA(d, 260, EM_SETREADONLY, FALSE, 0);
    Type(d, 261, "");
    Type(d, 260, "G");  // a drive letter alone: that drive's current folder
    EXPECT_EQ(Cell(d, 0, 1), "G:\\");
    SendMessageA(d, WM_COMMAND, IDOK, 0);
  });
  EXPECT_EQ(result, IDOK);
  EXPECT_STREQ(items[0]->path, "G:\\x.jpg");
  EXPECT_STREQ(items[1]->path, "G:\\y.jpg");
}

// A worker reads item paths under the image mutex, as the thumbnail builder does, while the
// dialog moves them; under the tsan preset this shows no race.
TEST(OverviewPathChange, PathsMoveWhileAWorkerReadsThem) {
  ItemModel model(40, 2);
  OverviewControl* c = model.control();
  // All 40 items share one folder, so a single row moves them all.
  for (int i = 0; i < 40; ++i) SetPath(model.window(), c->items[i], "D:\\old\\name.jpg");
  struct Reader {
    HWND window;
    OverviewControl* control;
    std::atomic<bool> stop{false};
    std::atomic<long> reads{0};
    static DWORD WINAPI Run(LPVOID self) {
      auto* r = static_cast<Reader*>(self);
      for (int i = 0; !r->stop; i = (i + 1) % 40) {
        // The lock is taken anew for each read and released at the end of each pass, which lets
        // the dialog in between. The path is touched only if the lock was obtained.
        ControlLock image(r->window, OVMUTEX_IMAGE);
        if (image && strlen(r->control->items[i]->path) > 0) ++r->reads;
      }
      return 0;
    }
  } reader{model.window(), c};
  HANDLE thread = CreateThread(nullptr, 0, &Reader::Run, &reader, 0, nullptr);
  const INT_PTR result = ChangePaths(model, [&](HWND d) {
    // Waits until the worker is really reading, so that the move overlaps with reads; the limit of
    // 5000 rounds keeps a stalled worker from hanging the test.
    for (int k = 0; reader.reads < 10 && k < 5000; ++k) Sleep(1);
    Type(d, 260, "E");
    Type(d, 261, "\\new\\");
    SendMessageA(d, WM_COMMAND, IDOK, 0);
  });
  reader.stop = true;
  // reader and the model must outlive the thread. Once it has ended, the paths can be compared
  // without the lock.
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
  EXPECT_EQ(result, IDOK);
  for (int i = 0; i < 40; ++i) EXPECT_STREQ(c->items[i]->path, "E:\\new\\name.jpg") << i;
}

TEST(OverviewPathChange, NoFolderEndsAtOnce) {
  ItemModel model(1, 1);
  kqFree(model.control()->items[0]->path);
  // Cleared after the free, so that neither the dialog nor the teardown meets a dangling pointer.
  model.control()->items[0]->path = nullptr;
  EXPECT_EQ(ChangePaths(model, [](HWND) {}), IDCANCEL);
}

TEST(OverviewAddPosition, EndBoxAndTypedNumbers) {
  ItemModel model(10, 2);
  kqSendMsg(model.window(), OVM_SETFOCUSITEM, 4, 1);
  AddItemsRequest r{ADDITEMSREQUEST_SIZE, model.window(), 1, 1, 0, -1, DUPCHECK_NAME, 0};
  const INT_PTR result =
      RunDialog(model.window(), 10049, kqImageOverView_AddPosDlg, &r, [&](HWND d) {
        EXPECT_EQ(IsDlgButtonChecked(d, 260), BST_CHECKED);
        // The focus item 4 is offered as number 5, since the box counts from 1 and the record from
        // 0.
        EXPECT_EQ(DlgItemText(d, 262), "5");
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(d, 262)));
        CheckDlgButton(d, 260, BST_UNCHECKED);
        // CheckDlgButton changes the tick without notifying the dialog, so the click is sent by
        // hand.
        SendMessageA(d, WM_COMMAND, MAKEWPARAM(260, BN_CLICKED), Ptr(GetDlgItem(d, 260)));
        EXPECT_TRUE(IsWindowEnabled(GetDlgItem(d, 262)));
        struct {
          const char* typed;
          int position;
        } cases[] = {{"1", 0}, {"0", 0}, {"7", 6}, {"99999999999999", INT_MAX - 1}, {"3", 2}};
        // The record follows each change of the text, before OK. Typed 7 becomes 6, 0 is held at
        // 0, and a number too large is cut to INT_MAX before 1 is taken off. The last case, 3,
        // leaves the 2 checked after OK.
        for (const auto& c : cases) {
          Type(d, 262, c.typed);
          EXPECT_EQ(r.position, c.position) << c.typed;
        }
        SendMessageA(d, WM_COMMAND, IDOK, 0);
      });
  EXPECT_EQ(result, IDOK);
  EXPECT_EQ(r.position, 2);
  // A position inside the list opens with the number; a locked position ignores changes.
  r.position = 8;
  r.locked = 2;
  RunDialog(model.window(), 10049, kqImageOverView_AddPosDlg, &r, [&](HWND d) {
    EXPECT_EQ(IsDlgButtonChecked(d, 260), BST_UNCHECKED);
    EXPECT_EQ(DlgItemText(d, 262), "9");
    Type(d, 262, "2");
    // Unlocked, typing 2 would have set the position to 1.
    EXPECT_EQ(r.position, 8);
    SendMessageA(d, WM_COMMAND, IDCANCEL, 0);
  });
}

TEST(OverviewAddMethod, ChoicesAndLockedGroups) {
  ItemModel model(3, 1);
  AddItemsRequest r{
      ADDITEMSREQUEST_SIZE, model.window(), 0, 0, 0, -1, DUPCHECK_PATH | DUPCHECK_ASK, 0};
  EXPECT_EQ(RunDialog(model.window(), 10030, kqImageOverView_AddMethodDlg, &r,
                      [&](HWND d) {
                        EXPECT_EQ(IsDlgButtonChecked(d, 256), BST_CHECKED);
                        EXPECT_EQ(IsDlgButtonChecked(d, 271), BST_CHECKED);
                        EXPECT_EQ(IsDlgButtonChecked(d, 280), BST_CHECKED);
                        // Checking radio buttons this way sends no notification, so the dialog has
                        // to read the choices when IDOK arrives.
                        CheckRadioButton(d, 256, 257, 257);
                        CheckRadioButton(d, 270, 272, 272);
                        CheckRadioButton(d, 280, 281, 281);
                        SendMessageA(d, WM_COMMAND, IDOK, 0);
                      }),
            IDOK);
  EXPECT_EQ(r.method, 1);
  EXPECT_EQ(r.duplicateOption, DWORD{DUPCHECK_NONE});
  r.locked = 7;  // nothing left to choose
  EXPECT_EQ(RunDialog(model.window(), 10030, kqImageOverView_AddMethodDlg, &r, [](HWND) {}), IDOK);
}

}  // namespace

}  // namespace pathchange_test
