// The extract dialog driven as a person would: the open action needs only a selection, saving
// confirms the folder and creates it two levels deep, asks before writing an item without data
// and before overwriting, warns about executable content, and keeps hostile names inside the
// target folder.
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "picwindow_view.h"
#include "picwindow_watermark.h"
#include "stego_support.h"
#include "windows.h"

namespace stego_dlg_extract_test {  // one unity batch may hold several test files

namespace {

using pftest::ScratchFolder;
using stegotest::Item;
using stegotest::List;

// Answers the extract dialog with `answer`, every box with the next queued button (IDYES when
// the queue is empty), recording the boxes' texts.
struct Hook {
  std::function<void(HWND)> answer;
  std::deque<int> replies;
  std::vector<std::string> boxes;
  // Nonzero while `answer` runs. A modal window that opens in that time counts as a box, even when
  // its kind is not a message box.
  int depth = 0;
  static void CALLBACK Call(HWND window, int kind, void* self) {
    auto* h = static_cast<Hook*>(self);
    if (kind == PF_MODAL_MESSAGEBOX || h->depth > 0) {
      std::string all;
      // Joins the texts of all child windows with "|", button captions included, so a search in a
      // recorded box matches any of its controls.
      EnumChildWindows(
          window,
          [](HWND child, LPARAM out) -> BOOL {
            char t[600] = {};
            GetWindowTextA(child, t, sizeof t);
            *(std::string*)out += std::string(t) + "|";
            return TRUE;
          },
          (LPARAM)&all);
      // Recorded before the click below, because the click closes the box and its texts are gone
      // afterwards.
      h->boxes.push_back(all);
      int id = IDYES;
      if (!h->replies.empty()) id = h->replies.front(), h->replies.pop_front();
      // A reply the box has no button for falls back to Cancel, then to OK. With an empty queue, a
      // box that has neither IDYES nor IDCANCEL is closed with IDOK; a queued reply is used up
      // even when it did not fit.
      if (!GetDlgItem(window, id)) id = GetDlgItem(window, IDCANCEL) ? IDCANCEL : IDOK;
      SendDlgItemMessageA(window, id, BM_CLICK, 0, 0);
      return;
    }
    // `answer` clicks the dialog's buttons synchronously, so the boxes those clicks raise re-enter
    // Call before it returns. The raised depth sends them to the branch above instead of running
    // `answer` again.
    ++h->depth;
    h->answer(window);
    --h->depth;
  }
  // Registers this object's address, so a Hook has to stay where it was built until its destructor
  // takes the registration back.
  Hook(std::function<void(HWND)> a, std::deque<int> r) : answer(std::move(a)), replies(r) {
    PfSetModalHook(&Call, this);
  }
  ~Hook() { PfSetModalHook(nullptr, nullptr); }
};

// BM_CLICK is sent, not posted: the dialog has handled the click, nested boxes included, when this
// returns, and a test can read the new state on its next line.
void Click(HWND dialog, int id) { SendDlgItemMessageA(dialog, id, BM_CLICK, 0, 0); }
bool Enabled(HWND dialog, int id) { return IsWindowEnabled(GetDlgItem(dialog, id)) != 0; }

struct DialogRun {
  ExtractDialogParam param{sizeof(ExtractDialogParam)};
  INT_PTR result = 0;
  std::vector<std::string> boxes;
  // Runs the whole dialog inside the constructor. Once a DialogRun exists the dialog is closed,
  // and `param`, `result` and `boxes` hold its outcome.
  DialogRun(List& list, int action, const std::string& folder, std::function<void(HWND)> answer,
            std::deque<int> replies = {}) {
    // Loaded before the dialog is created, since a dialog template that names an unregistered
    // window class cannot be opened.
    LoadLibraryA("controlkit");  // kqListBox
    param.action = action;
    // Copies the header structure but not the items it points to, so `list` must outlive the
    // dialog.
    param.list = list.h;
    // Cuts a folder that is too long to the buffer size less one and still terminates it.
    lstrcpynA(param.folder, folder.c_str(), sizeof param.folder);
    Hook hook(std::move(answer), std::move(replies));
    result = DialogBoxParamA(ViewModule(), MAKEINTRESOURCE(IDD_STEGOEXTRACT), nullptr,
                             ExtractDlgProc, (LPARAM)&param);
    // Copied out here because the hook, a local, dies with the constructor.
    boxes = hook.boxes;
  }
  // The selection array belongs to the run and is released here, so a DialogRun must not be
  // copied: two copies would free the same array.
  ~DialogRun() { kqFree(param.selected); }
  std::vector<int> Selected() const {
    return std::vector<int>(param.selected, param.selected + param.selectedCount);
  }
};

bool Has(const std::vector<std::string>& boxes, const std::string& text) {
  for (const auto& b : boxes)
    if (b.find(text) != std::string::npos) return true;
  return false;
}

TEST(StegoExtractDialog, OpenNeedsOnlyASelection) {
  List list(
      {Item{0, STEGO_ITEM_FILE, "a.txt", "note", "A"}, Item{6, STEGO_ITEM_TEXT, "t", "", "T"}});
  // Each flag starts at the opposite of the value expected below, so a dialog that never opened
  // fails the test instead of passing it.
  bool folderOff = false, okAll = false, okNone = true, selectAllOff = false;
  std::string count, comment;
  DialogRun run(list, EXTRACT_OPEN, "", [&](HWND d) {
    folderOff = !Enabled(d, 280) && !Enabled(d, 30) && !Enabled(d, 310);
    okAll = Enabled(d, IDOK);
    // Everything is selected at the start, which is why OK is enabled while button 20 has nothing
    // left to do and is off.
    selectAllOff = !Enabled(d, 20);
    char text[100] = {};
    GetDlgItemTextA(d, 257, text, sizeof text);
    count = text;
    GetDlgItemTextA(d, 259, text, sizeof text);
    comment = text;
    // Button 21 clears the selection; OK must follow it and go off.
    Click(d, 21);
    okNone = Enabled(d, IDOK);
    SendDlgItemMessageA(d, 256, LB_SETSEL, TRUE, 1);
    // A list box sends no LBN_SELCHANGE for a selection set by message, so the test sends it by
    // hand. Without it the dialog would not learn that row 1 is selected.
    SendMessageA(d, WM_COMMAND, MAKEWPARAM(256, LBN_SELCHANGE), 0);
    Click(d, IDOK);
  });
  EXPECT_EQ(run.result, IDOK);
  EXPECT_TRUE(folderOff);
  EXPECT_TRUE(okAll);
  EXPECT_FALSE(okNone);
  EXPECT_TRUE(selectAllOff);
  EXPECT_EQ(count, "2");
  EXPECT_EQ(comment, "note");
  EXPECT_EQ(run.Selected(), std::vector<int>{1});
  EXPECT_TRUE(run.boxes.empty());
}

TEST(StegoExtractDialog, SavingCreatesTheFolderAndAsksAboutEmptyItemsAndOverwriting) {
  ScratchFolder folder;
  const std::string target = folder.S("x\\y");
  {
    List list({Item{0, STEGO_ITEM_FILE, "a.txt", "", "A"},
               Item{0, STEGO_ITEM_FILE, "e.txt", "", ""},
               Item{0, STEGO_ITEM_FILE, "b.txt", "", "B"}});
    // No replies are queued, so every box is answered with Yes, including the question about
    // writing the empty e.txt.
    DialogRun run(list, EXTRACT_SAVE, target, [](HWND d) { Click(d, IDOK); });
    EXPECT_EQ(run.result, IDOK);
    ASSERT_EQ(run.boxes.size(), 3u);  // folder, creation, empty item
    EXPECT_TRUE(Has(run.boxes, "選択された3つの透かしデータを\n" + target));
    EXPECT_TRUE(Has(run.boxes, "このフォルダーは存在しません。"));
    EXPECT_TRUE(Has(run.boxes, "e.txtのファイルデータがありません。"));
    EXPECT_EQ(std::string(run.param.folder), target);
  }
  EXPECT_EQ(folder.Read("x/y/a.txt"), "A");
  EXPECT_EQ(folder.Read("x/y/e.txt"), "");
  EXPECT_EQ(folder.Read("x/y/b.txt"), "B");
  {
    // Again into the same folder: a.txt kept (No), the empty item skipped, b.txt replaced.
    List list({Item{0, STEGO_ITEM_FILE, "a.txt", "", "A2"},
               Item{0, STEGO_ITEM_FILE, "e.txt", "", ""},
               Item{0, STEGO_ITEM_FILE, "b.txt", "", "B2"}});
    // The folder exists by now, so no creation question comes and the replies fall on: the folder
    // (Yes), overwriting a.txt (No), the empty e.txt (No), overwriting b.txt (Yes). The No for
    // e.txt also spares its overwrite question, which makes four boxes. The trailing backslash
    // checks that such a folder is accepted too.
    DialogRun run(list, EXTRACT_SAVEOPEN, target + "\\", [](HWND d) { Click(d, IDOK); },
                  {IDYES, IDNO, IDNO, IDYES});
    EXPECT_EQ(run.result, IDOK);
    EXPECT_EQ(run.boxes.size(), 4u);
    EXPECT_TRUE(Has(run.boxes, "このファイルは既に存在します。"));
  }
  EXPECT_EQ(folder.Read("x/y/a.txt"), "A");
  EXPECT_EQ(folder.Read("x/y/b.txt"), "B2");
}

TEST(StegoExtractDialog, ExecutablesAreWarnedAboutAndHostileNamesStayInside) {
  ScratchFolder folder;
  // The literal is split after \x7F because a hex escape takes every hex digit that follows, and
  // the E of ELF would be read as part of it.
  List list({Item{0, STEGO_ITEM_FILE, "run.ZiP", "", "PK"},
             Item{0, STEGO_ITEM_FILE, "photo.jpg", "",
                  "\x7F"
                  "ELF...."},
             Item{0, STEGO_ITEM_FILE, "..\\..\\evil.txt", "", "E"},
             Item{0, STEGO_ITEM_FILE, "/etc/x", "", "X"}});
  bool stillOpen = false;
  {
    // No to the first warning: nothing written, the dialog stays open; then Cancel.
    DialogRun run(list, EXTRACT_SAVE, folder.S("t"),
                  [&](HWND d) {
                    // Returns with the dialog still open, since No to the warning abandons the
                    // save but not the dialog. The same `answer` can therefore go on to look at it
                    // and cancel.
                    Click(d, IDOK);
                    stillOpen = IsWindowVisible(d) != 0;
                    Click(d, IDCANCEL);
                  },
                  {IDNO});
    EXPECT_EQ(run.result, IDCANCEL);
    EXPECT_TRUE(stillOpen);
    // One box only: the warning for the first item comes before the folder questions, and its No
    // ends the attempt before the other items are reached.
    ASSERT_EQ(run.boxes.size(), 1u);
    EXPECT_TRUE(Has(run.boxes, "このファイルは実行ファイルです。"));
    EXPECT_TRUE(Has(run.boxes, "run.ZiP"));
    EXPECT_EQ(run.param.selectedCount, 0);
  }
  // Not even the folder "t" was created.
  EXPECT_EQ(folder.Names(), std::vector<std::string>{});
  {
    DialogRun run(list, EXTRACT_SAVE, folder.S("t"), [&](HWND d) { Click(d, IDOK); });
    EXPECT_EQ(run.result, IDOK);
    EXPECT_TRUE(Has(run.boxes, "photo.jpg"));  // ELF data under a picture's name
  }
  // "..\..\evil.txt" taken literally would leave "t"; nothing else may appear beside it.
  EXPECT_EQ(folder.Names(), std::vector<std::string>{"t"});
  std::vector<std::string> written;
  for (const auto& e : std::filesystem::directory_iterator(folder.L("t"))) {
    written.push_back(e.path().filename().string());
    // Masks the three execute bits and expects none of them: mode 0644, for example, gives 0,
    // while 0755 would leave 0111. This holds for run.ZiP and photo.jpg as well, although both
    // were confirmed.
    EXPECT_EQ(std::filesystem::status(e.path()).permissions() &
                  (std::filesystem::perms::owner_exec | std::filesystem::perms::group_exec |
                   std::filesystem::perms::others_exec),
              std::filesystem::perms::none);
  }
  // Directory iteration has no defined order, so the names are sorted before the comparison.
  std::sort(written.begin(), written.end());
  // Only the last part of each hostile name survives: "/etc/x" is written as "x".
  EXPECT_EQ(written, (std::vector<std::string>{"evil.txt", "photo.jpg", "run.ZiP", "x"}));
}

}  // namespace

}  // namespace stego_dlg_extract_test
