// The property sheet over a control of three items: pending copies (what they own, trim,
// drop, discard), the pages as a person uses them (typing, "元に戻す", OK), the apply step's
// refusals, and the album page's texts.
#include <gtest/gtest.h>
#include <windows.h>

#include <commctrl.h>

#include <set>
#include <string>
#include <vector>

#include "album_dump.h"
#include "item_model.h"
#include "items.h"
#include "modal_support.h"
#include "propsheet.h"
#include "thumbgrid.h"

namespace propsheet_test {  // one unity batch may hold several test files

namespace {

PropertySheetRequest Request(HWND control, int firstPage) {
  // Everything not set here stays zero. A page count of 0 with no page list gives the default
  // pages.
  PropertySheetRequest request{};
  request.size = 36;
  request.control = control;
  request.firstPage = firstPage;
  return request;
}

struct Sheet {
  explicit Sheet(HWND control, int firstPage = -1) : Sheet(Request(control, firstPage)) {}
  // The request is a by-value parameter whose address is passed on; it is gone when the
  // constructor returns.
  explicit Sheet(PropertySheetRequest request) { window = kqImageOV_OpenProperty(&request); }
  ~Sheet() {
    // OK, Cancel or a test may have destroyed the sheet already, so only a living window is
    // destroyed.
    if (IsWindow(window)) DestroyWindow(window);
  }
  HWND Page(int kind) const {
    // Stays null when the sheet has no such page, which the tests use to check that a page is
    // absent.
    HWND page = nullptr;
    SendMessageA(window, PPM_GETPAGEWINDOW, static_cast<WPARAM>(kind),
                 reinterpret_cast<LPARAM>(&page));
    return page;
  }
  // Returns the pending copy of an item, or null when it has none. Undoing, applying or trimming
  // can release the copy, so fetch it again after each action instead of keeping the pointer.
  OverviewItem* Copy(int index) const {
    return reinterpret_cast<OverviewItem*>(
        kqImageOverView_PropertyMsg(window, PPM_GETEDITCOPY, static_cast<WPARAM>(index), 0));
  }
  bool Enabled(int id) const { return IsWindowEnabled(GetDlgItem(window, id)) != FALSE; }
  HWND window = nullptr;
};

// Types `text` into a combo box or edit of a page as the user would (the edit's change).
void Type(HWND page, int id, const char* text) {
  HWND control = GetDlgItem(page, id);
  // A fatal assertion leaves only this helper; the calling test goes on.
  ASSERT_NE(control, nullptr) << id;
  SetWindowTextA(control, text);
  char name[32] = {};
  GetClassNameA(control, name, sizeof name);
  // The pages mix combo boxes and edits, whose change codes differ. The notification is sent by
  // hand because setting a combo box's text from a program does not raise CBN_EDITCHANGE.
  const WORD code = lstrcmpiA(name, "COMBOBOX") == 0 ? CBN_EDITCHANGE : EN_CHANGE;
  SendMessageA(page, WM_COMMAND, MAKEWPARAM(id, code), reinterpret_cast<LPARAM>(control));
}

void Click(HWND window, int id) {
  // The command goes straight to the window rather than through the button, so it arrives even
  // when the button is disabled. Tests that care about that check the enabled state separately.
  SendMessageA(window, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
               reinterpret_cast<LPARAM>(GetDlgItem(window, id)));
}

using pftest::DlgItemText;

// Lets a null text compare like an empty one; where the difference matters, the tests compare the
// pointer with nullptr.
std::string Str(const char* text) { return text ? text : ""; }

TEST(PropertySheet, OpensOnTheFocusItemWithEveryDefaultPage) {
  ovtest::ItemModel model(3);
  // Item indices count from 0 and the number field from 1, so focus index 1 appears as "2" and
  // shows "item 2".
  kqSendMsg(model.window(), OVM_SETFOCUSITEM, 1, 0);
  Sheet sheet(model.window(), 1);
  ASSERT_NE(sheet.window, nullptr);
  for (int kind : {PROPPAGE_ALBUM, PROPPAGE_THUMBNAIL, PROPPAGE_FILE, PROPPAGE_PHOTO,
                   PROPPAGE_KEYWORDS, PROPPAGE_LINK})
    EXPECT_NE(sheet.Page(kind), nullptr) << kind;
  EXPECT_EQ(DlgItemText(sheet.Page(PROPPAGE_THUMBNAIL), 10260), "2");
  EXPECT_EQ(DlgItemText(sheet.Page(PROPPAGE_THUMBNAIL), 10261), "item 2");
  EXPECT_EQ(DlgItemText(sheet.Page(PROPPAGE_ALBUM), 10257), "3");
  HWND file = sheet.Page(PROPPAGE_FILE);
  EXPECT_EQ(DlgItemText(file, 10261), "縦= 300ﾋﾟｸｾﾙ, 横= 400ﾋﾟｸｾﾙ");
  // The image number is also shown from 1: stored index 0 reads "1".
  EXPECT_EQ(DlgItemText(file, 10272), "1");
  // The thumbnail's size is read from the item under the image mutex.
  EXPECT_EQ(DlgItemText(file, 10263).rfind("縦= ", 0), 0u);
  // No file information: empty and disabled.
  EXPECT_EQ(DlgItemText(file, 10273), "");
  EXPECT_FALSE(IsWindowEnabled(GetDlgItem(file, 10273)));
  // With nothing pending, neither OK nor the update button 10010 can be used.
  EXPECT_FALSE(sheet.Enabled(IDOK));
  EXPECT_FALSE(sheet.Enabled(10010));
}

// The folder gallery's sheet (folder mode): the thumbnail page names the picture's path and
// number, the file page its facts; the next item shown names its own path.
TEST(PropertySheet, FolderModeShowsTheSelectedPicture) {
  ovtest::ItemModel model(3);
  HWND w = model.window();
  // The style is set before the sheet opens, as it decides which pages are created: the album page
  // is missing in folder mode.
  SetWindowLongA(w, GWL_STYLE, GetWindowLongA(w, GWL_STYLE) | OVS_FOLDER);
  kqSendMsg(w, OVM_SETFOCUSITEM, 1, 0);
  Sheet sheet(w, 0);
  ASSERT_NE(sheet.window, nullptr);
  HWND thumb = sheet.Page(PROPPAGE_THUMBNAIL);
  HWND file = sheet.Page(PROPPAGE_FILE);
  ASSERT_NE(thumb, nullptr);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(sheet.Page(PROPPAGE_ALBUM), nullptr);
  EXPECT_EQ(DlgItemText(thumb, 10260), "2");
  EXPECT_EQ(DlgItemText(thumb, 256), Str(model.control()->items[1]->path));
  EXPECT_EQ(DlgItemText(file, 10261), "縦= 300ﾋﾟｸｾﾙ, 横= 400ﾋﾟｸｾﾙ");
  EXPECT_NE(DlgItemText(file, 10260), "");
  // The number field moves the sheet to another item here too, so the path must change to that of
  // index 2.
  Type(thumb, 10260, "3");
  EXPECT_EQ(DlgItemText(thumb, 10260), "3");
  EXPECT_EQ(DlgItemText(thumb, 256), Str(model.control()->items[2]->path));
}

// The number of colours a window shows.
int ColoursShown(HWND window) {
  HGLOBAL g = PfCaptureWindow(window, TRUE);
  // -1 fails every "more than one colour" check, so a failed capture is not taken for a painted
  // control.
  if (!g) return -1;
  const auto* h = static_cast<const BITMAPINFOHEADER*>(GlobalLock(g));
  // The pixels are read as 24-bit rows directly behind the header. The row order does not matter,
  // because only the set of colours counts.
  const BYTE* bits = reinterpret_cast<const BYTE*>(h + 1);
  const int stride = (h->biWidth * 3 + 3) & ~3;
  std::set<int> seen;
  for (int y = 0; y < std::abs(h->biHeight); ++y)
    for (int x = 0; x < h->biWidth; ++x) {
      const BYTE* p = bits + y * stride + 3 * x;
      // The three bytes are packed into one integer, so the set counts whole colours. A blank
      // control gives 1, and text needs at least 2.
      seen.insert(p[0] | p[1] << 8 | p[2] << 16);
    }
  GlobalUnlock(g);
  GlobalFree(g);
  return static_cast<int>(seen.size());
}

// The folder-mode sheet paints its pages: the page's hook leaves WM_PAINT and the rest of the
// dialog's defaults alone, so the queue empties and the page's labels show their text.
TEST(PropertySheet, FolderModePagesPaint) {
  ovtest::ItemModel model(3);
  HWND w = model.window();
  SetWindowLongA(w, GWL_STYLE, GetWindowLongA(w, GWL_STYLE) | OVS_FOLDER);
  kqSendMsg(w, OVM_SETFOCUSITEM, 1, 0);
  Sheet sheet(w, 0);
  ASSERT_NE(sheet.window, nullptr);
  ShowWindow(sheet.window, SW_SHOW);
  MSG m;
  int dispatched = 0;
  // Windows keeps producing WM_PAINT for a window that is never validated, so PeekMessage would
  // never run dry. The limit turns such an endless loop into a failure.
  while (dispatched < 1000 && PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
    DispatchMessageA(&m);
    ++dispatched;
  }
  EXPECT_LT(dispatched, 1000) << "a window never validated";
  HWND thumb = sheet.Page(PROPPAGE_THUMBNAIL), file = sheet.Page(PROPPAGE_FILE);
  ASSERT_NE(thumb, nullptr);
  ASSERT_NE(file, nullptr);
  EXPECT_GT(ColoursShown(GetDlgItem(thumb, 10400)), 1);  // the number's label
  EXPECT_GT(ColoursShown(GetDlgItem(file, 10261)), 1);   // the picture's size
  // The watermark button carries the control's icon 1001.
  EXPECT_NE(SendDlgItemMessageA(thumb, 10270, BM_GETIMAGE, IMAGE_ICON, 0), 0);
}

TEST(PropertySheet, PendingCopyOwnsItsTextsAndSharesNoThumbnail) {
  ovtest::ItemModel model(3);
  OverviewItem* item = model.control()->items[0];
  // An icon item: the copy gets its own extension block over the item's icon data.
  kqAlloc(nullptr, sizeof(ItemImageExt), &item->ext);
  item->extSize = sizeof(ItemImageExt);
  // The icon data hangs on the extension block through a pointer, so copying the block alone does
  // not duplicate it.
  kqAlloc(nullptr, 16, &item->ext->data);
  item->ext->dataSize = 16;
  Sheet sheet(model.window(), 1);
  ASSERT_NE(sheet.window, nullptr);
  // The item is asked to load its thumbnail first, so the copy's null thumb below is not merely
  // the item's own missing one.
  kqSendMsg(model.window(), OVM_LOADITEMTHUMB, 0, 0);
  auto* copy = reinterpret_cast<OverviewItem*>(
      kqImageOverView_PropertyMsg(sheet.window, PPM_MAKEEDITCOPY, 0, 0));
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(item->pendingCopy, copy);
  EXPECT_NE(copy->title, item->title);
  EXPECT_STREQ(copy->title, item->title);
  EXPECT_NE(copy->path, item->path);
  // name points into the text of path. The copy needs a pointer into its own path at the same
  // offset, or it would refer to the item's text.
  EXPECT_EQ(copy->name - copy->path, item->name - item->path);
  EXPECT_NE(copy->ext, item->ext);
  // The block is the copy's own but the data pointer is shared, so dropping the copy must leave
  // the data to the item.
  EXPECT_EQ(copy->ext->data, item->ext->data);
  EXPECT_EQ(copy->thumb, nullptr);
  // The working item is the copy, refreshed from the item, still without a thumbnail.
  item->imageWidth = 640;
  auto* work = reinterpret_cast<OverviewItem*>(
      kqImageOverView_PropertyMsg(sheet.window, PPM_GETWORKITEM, 0, 0));
  EXPECT_EQ(work, copy);
  EXPECT_EQ(work->imageWidth, 640);
  EXPECT_EQ(work->thumb, nullptr);
  // Nothing differs: trimming drops it.
  EXPECT_EQ(kqImageOverView_PropertyMsg(sheet.window, PPM_TRIMEDITCOPY, 0, 0), 1);
  // The old value of copy must not be used from here on; the next request makes another copy.
  EXPECT_EQ(item->pendingCopy, nullptr);
  // A changed copy stays; the control is destroyed with it (the sheet first).
  copy = reinterpret_cast<OverviewItem*>(
      kqImageOverView_PropertyMsg(sheet.window, PPM_MAKEEDITCOPY, 0, 0));
  // One differing field in the extension block is enough to keep the copy through trimming.
  copy->ext->hotX = 3;
  kqImageOverView_PropertyMsg(sheet.window, PPM_TRIMEDITCOPY, 0, 0);
  EXPECT_EQ(item->pendingCopy, copy);
  // An index beyond the three items gives 0, and so does asking a window that is not a property
  // sheet.
  EXPECT_EQ(kqImageOverView_PropertyMsg(sheet.window, PPM_GETEDITCOPY, 7, 0), 0);
  EXPECT_EQ(kqImageOverView_PropertyMsg(model.window(), PPM_GETWORKITEM, 0, 0), 0);
}

TEST(PropertySheet, ClosingDropsEveryPendingCopy) {
  ovtest::ItemModel model(3);
  {
    Sheet sheet(model.window(), 1);
    for (int i = 0; i < 3; ++i)
      kqImageOverView_PropertyMsg(sheet.window, PPM_MAKEEDITCOPY, static_cast<WPARAM>(i), 0);
    // Cancel destroys the sheet by itself, so the destructor at the end of this scope finds no
    // window.
    SendMessageA(sheet.window, WM_COMMAND, IDCANCEL, 0);
    EXPECT_FALSE(IsWindow(sheet.window));
  }
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(model.control()->items[i]->pendingCopy, nullptr);
    // Closing also resets shownIndex, so no item still counts as shown by a sheet that is gone.
    EXPECT_EQ(model.control()->items[i]->shownIndex, -1);
  }
}

TEST(PropertySheet, TitleAndKeywordsTypedThenUndoneThenApplied) {
  ovtest::ItemModel model(3);
  Sheet sheet(model.window(), 1);
  HWND thumbs = sheet.Page(PROPPAGE_THUMBNAIL), keywords = sheet.Page(PROPPAGE_KEYWORDS);
  ASSERT_TRUE(thumbs && keywords);
  Type(thumbs, 10261, "夕焼けの海");
  Type(keywords, 10256, "海");
  // In Shift-JIS the second bytes of these two characters are 5C and 7C, the codes of a backslash
  // and a vertical bar. Code that scans single bytes would mistake them for separators.
  Type(keywords, 10257, "表ポ");
  ASSERT_NE(sheet.Copy(0), nullptr);
  EXPECT_TRUE(sheet.Enabled(IDOK));
  EXPECT_TRUE(IsWindowEnabled(GetDlgItem(thumbs, 10090)));
  // "元に戻す" restores both and disables itself and OK.
  Click(thumbs, 10090);
  // Undo drops the whole copy, so it takes back the edits of the keywords page as well as the
  // title.
  EXPECT_EQ(sheet.Copy(0), nullptr);
  EXPECT_EQ(DlgItemText(thumbs, 10261), "item 1");
  EXPECT_EQ(DlgItemText(keywords, 10256), "");
  EXPECT_FALSE(IsWindowEnabled(GetDlgItem(thumbs, 10090)));
  EXPECT_FALSE(sheet.Enabled(IDOK));
  // A title typed back to its old text leaves no copy.
  Type(thumbs, 10261, "item 1x");
  Type(thumbs, 10261, "item 1");
  EXPECT_EQ(sheet.Copy(0), nullptr);
  EXPECT_FALSE(sheet.Enabled(IDOK));

  Type(thumbs, 10261, "夕焼けの海");
  Type(keywords, 10256, "海");
  // Applying moves the copy's texts into the item and releases the copy, without closing the
  // sheet.
  Click(sheet.window, 10010);  // "更新(&A)": applied, the sheet stays
  ASSERT_TRUE(IsWindow(sheet.window));
  const OverviewItem* item = model.control()->items[0];
  EXPECT_EQ(Str(item->title), "夕焼けの海");
  EXPECT_EQ(Str(item->keywords[0]), "海");
  // The length counts bytes including the terminator: one double-byte character and a zero make 3.
  EXPECT_EQ(item->keywordLengths[0], 3);
  EXPECT_EQ(item->pendingCopy, nullptr);
  // The neighbouring item shows that only the edited one was written.
  EXPECT_EQ(Str(model.control()->items[1]->title), "item 2");
  Type(thumbs, 10261, "");
  Click(sheet.window, IDOK);
  EXPECT_FALSE(IsWindow(sheet.window));
  // An empty title is stored as a null pointer with length 0, not as an empty string of length 1.
  EXPECT_EQ(model.control()->items[0]->title, nullptr);
  EXPECT_EQ(model.control()->items[0]->titleLength, 0u);
}

TEST(PropertySheet, NumberFieldMovesTheSheetToAnotherItem) {
  ovtest::ItemModel model(3);
  Sheet sheet(model.window(), 1);
  HWND thumbs = sheet.Page(PROPPAGE_THUMBNAIL);
  Type(thumbs, 10260, "3");
  EXPECT_EQ(DlgItemText(thumbs, 10261), "item 3");
  // Moving to number 3 also moves the control's focus to index 2, so sheet and control stay
  // together.
  EXPECT_EQ(kqSendMsg(model.window(), OVM_GETFOCUSITEM, 0, 0), 2);
  // The range is reversed: the up arrow goes to the smaller number.
  int low = 0, high = 0;
  SendDlgItemMessageA(thumbs, 10360, UDM_GETRANGE32, reinterpret_cast<WPARAM>(&low),
                      reinterpret_cast<LPARAM>(&high));
  EXPECT_EQ(low, 3);
  EXPECT_EQ(high, 1);
  // Up goes from 3 to 2 because the range runs from 3 down to 1.
  SendDlgItemMessageA(thumbs, 10260, WM_KEYDOWN, VK_UP, 0);
  EXPECT_EQ(DlgItemText(thumbs, 10260), "2");
  EXPECT_EQ(DlgItemText(thumbs, 10261), "item 2");
  Type(thumbs, 10260, "3");
  // Zero and negative numbers leave the shown item alone, as does the number already shown; the
  // title must stay that of item 3.
  for (const char* ignored : {"0", "-4", "3"}) {
    Type(thumbs, 10260, ignored);
    EXPECT_EQ(DlgItemText(thumbs, 10261), "item 3") << ignored;
  }
  // The value does not fit in 32 bits. The page goes blank rather than wrapping round to some
  // existing item.
  Type(thumbs, 10260, "99999999999999999999");  // beyond the count: no item
  EXPECT_EQ(DlgItemText(thumbs, 10261), "");
}

// Collects the texts of a modal box's controls, then closes it.
struct BoxTexts {
  std::vector<std::string> texts;
  int boxes = 0;
  static void CALLBACK Hook(HWND box, int, void* user) {
    // The hook is a static function, so the object travels through the user pointer. It must
    // outlive the time the hook is installed.
    auto* self = static_cast<BoxTexts*>(user);
    ++self->boxes;
    for (HWND child = GetWindow(box, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
      char text[512] = {};
      GetWindowTextA(child, text, sizeof text);
      self->texts.push_back(text);
    }
    // Pressing OK ends the box's modal loop. Without it the click that opened the box would never
    // return.
    SendDlgItemMessageA(box, IDOK, BM_CLICK, 0, 0);
  }
  bool Any(const std::string& ending) const {
    // Matches the end of a text, since the message has other words before the count. The size test
    // comes first because the unsigned subtraction would wrap for a shorter text.
    for (const auto& t : texts)
      if (t.size() >= ending.size() &&
          t.compare(t.size() - ending.size(), ending.size(), ending) == 0)
        return true;
    return false;
  }
};

HWND CurrentSubPage(const Sheet& sheet) {
  HWND thumbs = sheet.Page(PROPPAGE_THUMBNAIL);
  int count = 0;
  HWND* subs = nullptr;
  // The page fills in the number of sub-pages and a pointer to its list of windows. The list is
  // only read here, not freed.
  SendMessageA(thumbs, PPM_GETPAGES, reinterpret_cast<WPARAM>(&count),
               reinterpret_cast<LPARAM>(&subs));
  // Tab position and list index go together. With no selection the tab control answers -1, which
  // the range check turns into null.
  const int current = static_cast<int>(SendDlgItemMessageA(thumbs, 10256, TCM_GETCURSEL, 0, 0));
  return current >= 0 && current < count ? subs[current] : nullptr;
}

TEST(PropertySheet, MissingFolderKeepsTheCopyAndSelectsTheFilePage) {
  ovtest::ItemModel model(3);
  Sheet sheet(model.window(), 1);
  HWND file = sheet.Page(PROPPAGE_FILE);
  ASSERT_NE(file, nullptr);
  Type(file, 10270, "C:\\no such folder here\\");
  ASSERT_NE(sheet.Copy(0), nullptr);
  EXPECT_EQ(Str(sheet.Copy(0)->path).rfind("C:\\no such folder here\\", 0), 0u);
  BoxTexts box;
  // The hook is installed only around the click, so message boxes in other steps are not answered
  // by it.
  PfSetModalHook(&BoxTexts::Hook, &box);
  Click(sheet.window, IDOK);
  PfSetModalHook(nullptr, nullptr);
  // A refused apply leaves the sheet open with the copy intact, so the typed folder can be
  // corrected.
  ASSERT_TRUE(IsWindow(sheet.window));
  EXPECT_NE(sheet.Copy(0), nullptr);
  EXPECT_EQ(CurrentSubPage(sheet), file);
  HWND folder = GetDlgItem(file, 10270);
  // The focus of a drop-down combo box lies in its inner edit, so a child of the folder field
  // counts as well.
  EXPECT_TRUE(GetFocus() == folder || IsChild(folder, GetFocus()));
}

TEST(PropertySheet, ImageNumberBeyondTheFileNamesTheCount) {
  ovtest::ItemModel model(3);
  Sheet sheet(model.window(), 1);
  HWND file = sheet.Page(PROPPAGE_FILE);
  Type(file, 10272, "5");
  ASSERT_NE(sheet.Copy(0), nullptr);
  // Typed numbers count from 1 and the stored index from 0, so 5 becomes 4, beyond the single
  // image of the file.
  EXPECT_EQ(sheet.Copy(0)->imageIndex, 4);
  BoxTexts box;
  PfSetModalHook(&BoxTexts::Hook, &box);
  Click(sheet.window, IDOK);
  PfSetModalHook(nullptr, nullptr);
  EXPECT_EQ(box.boxes, 1);
  EXPECT_TRUE(box.Any("イメージ数 = 1"));
  EXPECT_TRUE(IsWindow(sheet.window));
  EXPECT_EQ(GetFocus(), GetDlgItem(file, 10272));
  // Typing 0 or below stores image number 0.
  Type(file, 10272, "-3");
  // Index 0 is what the item already has, so nothing differs any more and the copy disappears.
  EXPECT_EQ(sheet.Copy(0), nullptr);
}

TEST(PropertySheet, AlbumNameIsAppliedAsTheMemo) {
  ovtest::ItemModel model(3);
  Sheet sheet(model.window(), 0);
  HWND album = sheet.Page(PROPPAGE_ALBUM);
  Type(album, 10256, "旅行 2005");
  EXPECT_TRUE(sheet.Enabled(IDOK));
  Click(sheet.window, 10010);
  char memo[32] = {};
  // Without a buffer the message returns the size needed: two double-byte characters, a space,
  // four digits and the terminator make 4 + 1 + 4 + 1 = 10.
  EXPECT_EQ(kqSendMsg(model.window(), OVM_GETALBUMMEMO, 0, 0), 10);
  kqSendMsg(model.window(), OVM_GETALBUMMEMO, 0, reinterpret_cast<LPARAM>(memo));
  EXPECT_STREQ(memo, "旅行 2005");
  EXPECT_FALSE(sheet.Enabled(IDOK));
  Type(album, 10256, "");
  Click(sheet.window, 10010);
  // An empty name removes the memo altogether: the size is 0, not 1 for a lone terminator.
  EXPECT_EQ(kqSendMsg(model.window(), OVM_GETALBUMMEMO, 0, 0), 0);
}

TEST(PropertySheet, FollowsTheControlFromItsSlot) {
  ovtest::ItemModel model(3);
  kqSendMsg(model.window(), WM_COMMAND, IDM_PROPERTIES, 0);
  // A sheet opened by the menu command registers in the control's first broadcast slot, which is
  // how focus and count changes reach it.
  HWND sheet = model.control()->broadcast[0];
  ASSERT_NE(sheet, nullptr);
  HWND thumbs = nullptr;
  SendMessageA(sheet, PPM_GETPAGEWINDOW, PROPPAGE_THUMBNAIL, reinterpret_cast<LPARAM>(&thumbs));
  ASSERT_NE(thumbs, nullptr);
  kqSendMsg(model.window(), OVM_SETFOCUSITEM, 2, 0);
  EXPECT_EQ(DlgItemText(thumbs, 10261), "item 3");
  // The count drops below the shown item: the new last item is shown.
  kqSendMsg(model.window(), OVM_SETITEMCOUNT, 2, 0);
  EXPECT_EQ(DlgItemText(thumbs, 10261), "item 2");
  EXPECT_EQ(DlgItemText(thumbs, 10260), "2");
  DestroyWindow(sheet);
  // The sheet clears its slot while being destroyed, or the control would go on sending to a dead
  // window.
  EXPECT_EQ(model.control()->broadcast[0], nullptr);
}

TEST(PropertySheet, PhotoDateFromThePickerAndFromTheFileTime) {
  ovtest::ItemModel model(3);
  OverviewItem* item = model.control()->items[0];
  // The third member is the day of the week, left at 0; the date is 4 March 2005, 10:20:30.450.
  SYSTEMTIME when{2005, 3, 0, 4, 10, 20, 30, 450};
  FILETIME local{};
  SystemTimeToFileTime(&when, &local);
  // File times are kept in UTC, so the local time is converted before storing. The page has to
  // convert back for the expected day and hour to come out.
  LocalFileTimeToFileTime(&local, &item->fileInfo.ftCreationTime);
  Sheet sheet(model.window(), 1);
  HWND photo = sheet.Page(PROPPAGE_PHOTO);
  ASSERT_NE(photo, nullptr);
  NMDATETIMECHANGE change{};
  // The picker's notification is built by hand, with the window, identifier and code the page uses
  // to recognise it.
  change.nmhdr = {GetDlgItem(photo, 10256), 10256, DTN_DATETIMECHANGE};
  change.dwFlags = GDT_VALID;
  change.st = SYSTEMTIME{1999, 12, 0, 31, 23, 59, 58, 0};
  SendMessageA(photo, WM_NOTIFY, 10256, reinterpret_cast<LPARAM>(&change));
  ASSERT_NE(sheet.Copy(0), nullptr);
  EXPECT_EQ(sheet.Copy(0)->shotYear, 1999);
  EXPECT_EQ(sheet.Copy(0)->shotSecond, 58);
  // The picker writes into the pending copy only; the item stays undated until the apply.
  EXPECT_EQ(item->shotYear, 0);
  // "作成日時" writes the creation time (with hundredths) into the copy.
  Click(photo, 10270);
  ASSERT_NE(sheet.Copy(0), nullptr);
  EXPECT_EQ(sheet.Copy(0)->shotYear, 2005);
  EXPECT_EQ(sheet.Copy(0)->shotDay, 4);
  // 450 milliseconds are 45 hundredths.
  EXPECT_EQ(sheet.Copy(0)->shotHundredths, 45);
  // The picker shows the date and time in the page's format.
  char shown[64] = "";
  GetDlgItemTextA(photo, 10256, shown, sizeof shown);
  EXPECT_STREQ(shown, "2005年3月4日10時20分30秒");
  // Equal to the second with nothing else pending: no copy is left.
  Click(sheet.Page(PROPPAGE_THUMBNAIL), 10090);
  // The item gets the same date but not the 45 hundredths. Since the comparison goes down to whole
  // seconds, the button must leave no copy.
  item->shotYear = 2005, item->shotMonth = 3, item->shotDay = 4;
  item->shotHour = 10, item->shotMinute = 20, item->shotSecond = 30;
  Click(photo, 10270);
  EXPECT_EQ(sheet.Copy(0), nullptr);
}

// The applied fields as the independent parser reads them from the saved album.
TEST(PropertySheet, AppliedFieldsReachTheSavedAlbum) {
  ovtest::ItemModel model(3);
  kqSendMsg(model.window(), OVM_SETERRORMODE, 1, 0);
  Sheet sheet(model.window(), 1);
  HWND thumbs = sheet.Page(PROPPAGE_THUMBNAIL), keywords = sheet.Page(PROPPAGE_KEYWORDS);
  HWND link = sheet.Page(PROPPAGE_LINK);
  Type(thumbs, 10261, "Sunset");
  Type(keywords, 10256, "sea");
  Type(keywords, 10258, "sky");
  Type(link, 10256, "http://example.com/a.htm");
  Click(sheet.window, IDOK);
  ASSERT_FALSE(IsWindow(sheet.window));
  char temp[MAX_PATH];
  GetTempPathA(sizeof temp, temp);
  // The process id keeps test runs going on at the same time from writing the same file.
  const std::string path = std::string(temp) + "propsheet" + std::to_string(getpid()) + ".alb";
  ASSERT_EQ(kqSendMsg(model.window(), OVM_SAVEALBUM, 0, reinterpret_cast<LPARAM>(path.c_str())), 1);
  char linuxPath[MAX_PATH];
  // The album is saved under a Windows path, while the helper that reads it back needs the host's
  // path.
  PfToLinuxPath(path.c_str(), linuxPath, sizeof linuxPath);
  const std::string parsed = albumtest::PythonParse(albumtest::ReadAll(linuxPath));
  // Deleted before the result is checked, so a parse failure leaves no file behind.
  DeleteFileA(path.c_str());
  ASSERT_FALSE(parsed.empty());
  // The five keyword slots are joined by bars. Slots 0 and 2 were typed, so "sea||sky||" shows
  // that the empty slot between them keeps its place and the later keyword does not move up.
  EXPECT_EQ(
      albumtest::Mismatches("item 0 title=Sunset kw=sea||sky|| link=http://example.com/a.htm\n"
                            "item 1 title=item 2 kw=|||| link=\n",
                            parsed),
      "")
      << parsed;
}

LRESULT CallerHook(HWND, UINT, WPARAM, LPARAM) { return 0; }

TEST(PropertySheet, CallerSubPagesWithoutAThumbnailPageAreDropped) {
  ovtest::ItemModel model(3);
  PropertyPageDesc pages[] = {{100, nullptr, GetModuleHandleA(nullptr), 29009, &CallerHook, 0},
                              {150, "x", GetModuleHandleA(nullptr), 29009, &CallerHook, 0},
                              {7, nullptr, nullptr, 0, nullptr, 0}};  // not a kind: dropped
  PropertySheetRequest request = Request(model.window(), -1);
  request.pageCount = 3;
  request.pages = pages;
  Sheet sheet(request);
  ASSERT_NE(sheet.window, nullptr);
  // Starts at -1, so the expected 0 proves that the sheet really wrote the count.
  int count = -1;
  HWND* list = nullptr;
  SendMessageA(sheet.window, PPM_GETPAGES, reinterpret_cast<WPARAM>(&count),
               reinterpret_cast<LPARAM>(&list));
  EXPECT_EQ(count, 0);
  EXPECT_EQ(sheet.Page(100), nullptr);
}

// Links and tooltip texts are cut on a character boundary, never inside a double-byte character.
TEST(PropertySheet, LinkAndTooltipCutsKeepCharactersWhole) {
  ovtest::ItemModel model(3);
  // The name has 78 single-byte characters before a double-byte one. A tooltip buffer of 80 bytes
  // has room for 79 and the terminator, which would split that character, so the text has to end
  // after 78.
  const std::string name = std::string(78, 'a') + "あ.jpg";
  SetItemPath(model.control()->items[0], ("C:\\" + name).c_str(), name.size() + 3);
  Sheet sheet(model.window(), 1);
  HWND link = sheet.Page(PROPPAGE_LINK), thumbs = sheet.Page(PROPPAGE_THUMBNAIL);
  // 259 single-byte characters and one double-byte one make 261 bytes. The link keeps the 259, and
  // the stored length of 260 counts the terminator.
  Type(link, 10256, (std::string(259, 'b') + "表").c_str());
  ASSERT_NE(sheet.Copy(0), nullptr);
  EXPECT_EQ(Str(sheet.Copy(0)->linkPath), std::string(259, 'b'));
  EXPECT_EQ(sheet.Copy(0)->linkLength, 260u);
  NMTTDISPINFOA tip{};
  tip.hdr = {GetDlgItem(thumbs, 10300), 10300, TTN_GETDISPINFOA};
  EXPECT_EQ(SendMessageA(thumbs, WM_NOTIFY, 10300, reinterpret_cast<LPARAM>(&tip)), 1);
  EXPECT_EQ(Str(tip.lpszText), std::string(78, 'a'));
}

TEST(PropertySheet, SizeFormat) {
  const struct {
    DWORD bytes;
    const char* text;
  } cases[] = {{1536, "1.5KB (1,536ﾊﾞｲﾄ)"},
               {2048, "2KB (2,048ﾊﾞｲﾄ)"},
               {0, "0KB (0ﾊﾞｲﾄ)"},
               {1048576, "1MB (1,048,576ﾊﾞｲﾄ)"},
               {4294967295u, "4096MB (4,294,967,295ﾊﾞｲﾄ)"}};
  // 1536 / 1024 gives 1.5, while whole results show no decimals. The largest DWORD is 4095.999 MB
  // and rounds to 4096MB, as megabytes are the biggest unit used here.
  for (const auto& c : cases) {
    char text[64] = {};
    FormatByteSize(c.bytes, text);
    EXPECT_STREQ(text, c.text) << c.bytes;
  }
}

TEST(PropertySheet, CutsKeepDoubleByteCharactersWhole) {
  // Three bytes would end on the lead byte of the last character, so the cut falls back to two;
  // four bytes hold it whole.
  EXPECT_EQ(CutOnCharBoundary("ab表", 3), "ab");
  EXPECT_EQ(CutOnCharBoundary("ab表", 4), "ab表");
  EXPECT_EQ(CutOnCharBoundary(std::string(259, 'a') + "表", 260), std::string(259, 'a'));
  EXPECT_EQ(ParseDecimal("99999999999999999999"), 2147483647);
  // Out-of-range numbers stop at the limits of int instead of wrapping. The lower limit is written
  // as a subtraction because 2147483648 is not an int literal.
  EXPECT_EQ(ParseDecimal("-99999999999999999999"), -2147483647 - 1);
  // Leading blanks are skipped and reading stops at the first character that is not a digit.
  EXPECT_EQ(ParseDecimal(" 42x"), 42);
}

}  // namespace

namespace {

// A caller's file page with the hot-spot area (control 10410 marks it).
const PF_DLGITEM kHotSpotItems[] = {
    {"COMBOBOX", CBS_DROPDOWN | WS_VISIBLE, 0, 0, 0, 100, 60, 10270, ""},
    {"EDIT", ES_READONLY, 0, 0, 0, 100, 12, 10276, ""},
    {"EDIT", ES_READONLY | WS_VISIBLE, 0, 0, 14, 100, 12, 10271, ""},
    {"EDIT", WS_VISIBLE, 0, 0, 28, 40, 12, 10272, ""},
    {"STATIC", WS_VISIBLE, 0, 0, 40, 40, 10, 10263, ""},
    {"STATIC", WS_VISIBLE, 0, 0, 50, 40, 10, 10410, ""},
    {"STATIC", WS_VISIBLE, 0, 0, 60, 40, 10, 10280, ""},
    {"STATIC", WS_VISIBLE, 0, 0, 70, 40, 10, 10281, ""},
    {"EDIT", WS_VISIBLE, 0, 50, 60, 40, 12, 10282, ""},
    {"EDIT", WS_VISIBLE, 0, 50, 74, 40, 12, 10283, ""},
    {UPDOWN_CLASSA, WS_VISIBLE, 0, 90, 60, 10, 12, 10284, ""},
    {UPDOWN_CLASSA, WS_VISIBLE, 0, 90, 74, 10, 12, 10285, ""},
};
// DS_CONTROL and WS_CHILD let the dialog be embedded as a page inside the sheet instead of opening
// as a window of its own.
const PF_DLGTEMPLATE kHotSpotPage =
    PF_DIALOG_TEMPLATE(DS_CONTROL | WS_CHILD, 200, 100, "", 9, "ＭＳ Ｐゴシック", kHotSpotItems);
const PF_RESOURCE_ENTRY kSheetTestResources[] = {
    PF_DIALOG_RESOURCE(MAKEINTRESOURCE(29009), kHotSpotPage)};
PF_RESOURCE_TABLE(kSheetTestResources);

TEST(PropertySheet, HotSpotEditsAreClampedToThePicture) {
  ovtest::ItemModel model(3);
  OverviewItem* item = model.control()->items[0];
  kqAlloc(nullptr, sizeof(ItemImageExt), &item->ext);
  item->extSize = sizeof(ItemImageExt);
  item->ext->kind = 41;
  // Hot-spot coordinates count from 0, so a 32 x 24 picture allows 0 to 31 across and 0 to 23
  // down.
  item->imageWidth = 32;
  item->imageHeight = 24;
  PropertyPageDesc pages[] = {
      {PROPPAGE_THUMBNAIL, nullptr, nullptr, 0, nullptr, 0},
      {PROPPAGE_FILE, nullptr, GetModuleHandleA(nullptr), 29009, nullptr, 0}};
  PropertySheetRequest request = Request(model.window(), -1);
  request.pageCount = 2;
  request.pages = pages;
  Sheet sheet(request);
  ASSERT_NE(sheet.window, nullptr);
  EXPECT_EQ(sheet.Page(PROPPAGE_ALBUM), nullptr);
  HWND file = sheet.Page(PROPPAGE_FILE);
  ASSERT_NE(file, nullptr);
  // The rows build on each other, because the pending copy lives on between them: x stays 31 from
  // the first row while y is typed. Each row therefore lists both coordinates as they stand after
  // its input.
  const struct {
    int id;
    const char* typed;
    int x, y;
  } cases[] = {{10282, "70000", 31, 0},
               {10283, "-5", 31, 0},
               {10283, "23", 31, 23},
               {10283, "65559", 31, 23},
               {10282, "7", 7, 23}};
  for (const auto& c : cases) {
    Type(file, c.id, c.typed);
    // Fetched anew for each row, since every change may drop or replace the copy.
    OverviewItem* copy = sheet.Copy(0);
    ASSERT_NE(copy, nullptr) << c.typed;
    EXPECT_EQ(copy->ext->hotX, c.x) << c.typed;
    EXPECT_EQ(copy->ext->hotY, c.y) << c.typed;
  }
  EXPECT_EQ(item->ext->hotX, 0);  // the item keeps its own until the apply
  EXPECT_EQ(item->ext->hotY, 0);
}

TEST(PropertySheet, ReadOnlyControlShowsTextsInTheReadOnlyEdits) {
  ovtest::ItemModel model(3, 10, true, IMGTYPE_JPEG, WS_OVERLAPPEDWINDOW | OVS_READONLY);
  model.control()->items[0]->linkPath = ovtest::CopyText("http://example.com/");
  // The length includes the terminator: 19 characters and a zero.
  model.control()->items[0]->linkLength = 20;
  Sheet sheet(model.window(), 1);
  HWND thumbs = sheet.Page(PROPPAGE_THUMBNAIL), link = sheet.Page(PROPPAGE_LINK);
  EXPECT_TRUE(IsWindowVisible(GetDlgItem(thumbs, 11261)) || !IsWindowVisible(thumbs));
  // The style bit is tested instead of IsWindowVisible, which would also be false merely because
  // the page itself is hidden.
  EXPECT_FALSE(GetWindowLongA(GetDlgItem(thumbs, 10261), GWL_STYLE) & WS_VISIBLE);
  // The read-only twin of a field has its identifier raised by 1000, so 11261 shows the title in
  // place of 10261.
  EXPECT_EQ(DlgItemText(thumbs, 11261), "item 1");
  EXPECT_EQ(DlgItemText(link, 10258), "http://example.com/");
  EXPECT_FALSE(IsWindowEnabled(GetDlgItem(link, 10257)));
  // The histories hold only the empty entry.
  EXPECT_EQ(SendDlgItemMessageA(thumbs, 10261, CB_GETCOUNT, 0, 0), 1);
}

}  // namespace

namespace {

// `inner` (screen coordinates) lies wholly inside the client area of `outer`.
::testing::AssertionResult Inside(HWND outer, RECT inner) {
  RECT client{};
  GetClientRect(outer, &client);
  // Mapping to a null window gives screen coordinates; the rectangle is passed as two points, its
  // top-left and bottom-right corners.
  MapWindowPoints(outer, nullptr, reinterpret_cast<POINT*>(&client), 2);
  // Right and bottom edges are exclusive, so a control that ends exactly at the client edge still
  // lies inside.
  if (inner.left >= client.left && inner.top >= client.top && inner.right <= client.right &&
      inner.bottom <= client.bottom)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "(" << inner.left - client.left << ", " << inner.top - client.top << ") - ("
         << inner.right - client.left << ", " << inner.bottom - client.top << ") outside "
         << client.right - client.left << " x " << client.bottom - client.top;
}

// Nothing of a page is cut off: every control of every page lies inside its page, the
// sub-pages inside the thumbnail page and the pages inside the sheet, above its buttons (the
// file page's rows down to its times), in an album and in folder mode.
TEST(PropertySheet, EveryControlOfThePagesIsShownWhole) {
  for (bool folder : {false, true}) {
    SCOPED_TRACE(folder ? "folder mode" : "album");
    ovtest::ItemModel model(3);
    HWND w = model.window();
    if (folder) SetWindowLongA(w, GWL_STYLE, GetWindowLongA(w, GWL_STYLE) | OVS_FOLDER);
    Sheet sheet(w, 0);
    ASSERT_NE(sheet.window, nullptr);
    RECT button{};
    // The lowest allowed edge of the pages is the top of the button row, measured at Cancel in
    // folder mode and at OK in an album.
    GetWindowRect(GetDlgItem(sheet.window, folder ? IDCANCEL : IDOK), &button);
    for (int kind : {PROPPAGE_ALBUM, PROPPAGE_THUMBNAIL, PROPPAGE_FILE, PROPPAGE_PHOTO,
                     PROPPAGE_KEYWORDS, PROPPAGE_LINK}) {
      HWND page = sheet.Page(kind);
      // Folder mode has no album page, so missing pages are passed over here rather than reported.
      if (!page) continue;
      RECT r{};
      GetWindowRect(page, &r);
      // The parent is the sheet for a main page and the thumbnail page for a sub-page, so one
      // check covers both levels.
      EXPECT_TRUE(Inside(GetParent(page), r)) << "page " << kind;
      EXPECT_LE(r.bottom, button.top) << "page " << kind;
      for (HWND c = GetWindow(page, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
        // The control's own style bit is tested because pages behind the current tab are hidden,
        // and IsWindowVisible would leave out all their controls.
        if (!(GetWindowLongA(c, GWL_STYLE) & WS_VISIBLE)) continue;
        char cls[32] = {};
        GetClassNameA(c, cls, sizeof cls);
        GetWindowRect(c, &r);
        if (lstrcmpiA(cls, "COMBOBOX") == 0) r.bottom = r.top + 12;  // the closed box
        EXPECT_TRUE(Inside(page, r)) << "page " << kind << ", control " << GetDlgCtrlID(c);
      }
    }
  }
}

}  // namespace

}  // namespace propsheet_test
