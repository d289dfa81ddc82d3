// Owner-drawn menu items: records, measuring and the drawn pixels.
#include <gtest/gtest.h>

#include <commctrl.h>

#include <cstring>
#include <string>
#include <vector>

#include "test_window.h"
#include "uikit.h"

namespace ownerdraw_test {  // one unity batch may hold several test files

namespace {

// Routes the two owner-draw messages to the code under test. An item it does not accept (result 0)
// falls through to the default handling. This path is used when a real popup menu is tracked; the
// other tests call kqDrawMenuItem directly.
LRESULT CALLBACK MenuOwnerProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  if (m == WM_MEASUREITEM || m == WM_DRAWITEM) {
    if (kqDrawMenuItem(w, m, lp)) return TRUE;
  }
  return DefWindowProcA(w, m, wp, lp);
}

class OwnerDrawMenus : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterTestClass("UikitMenuOwner", MenuOwnerProc);
    owner_ = CreateWindowExA(0, "UikitMenuOwner", "", WS_POPUP | WS_VISIBLE, 0, 0, 300, 200,
                             nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(owner_, nullptr);
    // Taken after the window exists, so the comparison in TearDown covers just what the test body
    // allocates. A test must therefore release its records before it ends.
    blocks_ = kqGetMemoryHandleCount();
  }
  void TearDown() override {
    DestroyWindow(owner_);
    EXPECT_EQ(kqGetMemoryHandleCount(), blocks_);  // every record released
  }
  // The width of a text in the menu font, measured independently of the code under test.
  int MenuTextWidth(const char* text) {
    NONCLIENTMETRICSA m;
    std::memset(&m, 0, sizeof m);
    // The structure's size has to be set before the call, which uses it to tell which layout it
    // was given.
    m.cbSize = sizeof m;
    EXPECT_TRUE(SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, sizeof m, &m, 0));
    HFONT f = CreateFontIndirectA(&m.lfMenuFont);
    HDC dc = GetDC(owner_);
    HGDIOBJ old = SelectObject(dc, f);
    SIZE s;
    GetTextExtentPoint32A(dc, text, static_cast<int>(std::strlen(text)), &s);
    // The font must be out of the device context before it is deleted, as GDI does not delete a
    // font that is still selected.
    SelectObject(dc, old);
    ReleaseDC(owner_, dc);
    DeleteObject(f);
    return s.cx;
  }
  // Finds the item by position, not by identifier. An item without data yields null, which the
  // tests use to see that a record was taken off.
  MenuOwnerDraw* RecordOf(HMENU menu, UINT pos) {
    MENUITEMINFOA mii;
    std::memset(&mii, 0, sizeof mii);
    mii.cbSize = sizeof mii;
    mii.fMask = MIIM_DATA | MIIM_FTYPE;
    EXPECT_TRUE(GetMenuItemInfoA(menu, pos, TRUE, &mii));
    return reinterpret_cast<MenuOwnerDraw*>(mii.dwItemData);
  }
  HWND owner_ = nullptr;
  int blocks_ = 0;
};

TEST_F(OwnerDrawMenus, WholeMenuWalkAndRelease) {
  HMENU menu = CreatePopupMenu();
  HMENU sub = CreatePopupMenu();
  AppendMenuA(menu, MF_STRING, 10, "開く(&O)");
  AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
  AppendMenuA(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(sub), "その他");
  AppendMenuA(sub, MF_STRING, 20, "コピー");
  AppendMenuA(sub, MF_STRING, 21, "貼り付け");
  // Both entries name command 20, with different pictures and texts, so the result shows which one
  // is taken. Commands 10 and 21 have no entry and keep the text of the menu item.
  const MenuOwnerDrawDesc table[] = {{nullptr, 3, 20, "複写(&C)"}, {nullptr, 4, 20, "二番目"}};
  EXPECT_NE(kqSetMenuOwnerDraw(menu, 2, table, nullptr), 0);
  EXPECT_EQ(GetMenuState(menu, 0, MF_BYPOSITION) & MF_OWNERDRAW, static_cast<UINT>(MF_OWNERDRAW));
  EXPECT_EQ(GetMenuState(menu, 1, MF_BYPOSITION) & MF_OWNERDRAW, 0u);  // separator
  EXPECT_EQ(GetMenuState(menu, 2, MF_BYPOSITION) & MF_OWNERDRAW, 0u);  // popup entry
  MenuOwnerDraw* open = RecordOf(menu, 0);
  ASSERT_NE(open, nullptr);
  EXPECT_STREQ(open->text, "開く(&O)");
  // Without a size argument the picture measures 16 x 16.
  EXPECT_EQ(open->imageWidth, 16);
  EXPECT_EQ(open->imageHeight, 16);
  EXPECT_EQ(GetMenuItemID(menu, 0), 10u);
  MenuOwnerDraw* copy = RecordOf(sub, 0);
  ASSERT_NE(copy, nullptr);
  EXPECT_STREQ(copy->text, "複写(&C)");  // the first matching entry
  EXPECT_EQ(copy->imageIndex, 3);
  EXPECT_STREQ(RecordOf(sub, 1)->text, "貼り付け");
  // A second walk leaves items that already carry data alone.
  kqSetMenuOwnerDraw(menu, 0, nullptr, nullptr);
  // Comparing the pointer, not the content, shows that the record was kept and not rebuilt with
  // equal values.
  EXPECT_EQ(RecordOf(menu, 0), open);
  EXPECT_NE(kqDeleteMenuOwnerDraw(menu), 0);
  EXPECT_EQ(RecordOf(menu, 0), nullptr);
  // The release goes down into the submenu too, as the setting did.
  EXPECT_EQ(RecordOf(sub, 1), nullptr);
  EXPECT_EQ(kqSetMenuOwnerDraw(nullptr, 0, nullptr, nullptr), 0);
  EXPECT_EQ(kqDeleteMenuOwnerDraw(nullptr), 0);
  // Also destroys the submenu, which is attached to this menu.
  DestroyMenu(menu);
}

TEST_F(OwnerDrawMenus, SettingTwiceFreesTheFirstRecordAndKeepsItsText) {
  HMENU menu = CreatePopupMenu();
  AppendMenuA(menu, MF_STRING, 7, "印刷");
  MenuOwnerDrawDesc first = {nullptr, 1, 0, "印刷(&P)..."};
  ASSERT_TRUE(kqSetMenuItemOwnerDraw(menu, 7, 0, &first, nullptr));
  int live = kqGetMemoryHandleCount();
  // A null text means the text of the earlier record stays, and the identifier 9 renames the
  // command. That is why the item is addressed by position here and by command 9 when it is
  // deleted below.
  MenuOwnerDrawDesc second = {nullptr, 2, 9, nullptr};
  SIZE size = {24, 20};
  ASSERT_TRUE(kqSetMenuItemOwnerDraw(menu, 0, MF_BYPOSITION, &second, &size));
  EXPECT_EQ(kqGetMemoryHandleCount(), live);  // the old record and its text went away
  MenuOwnerDraw* rec = RecordOf(menu, 0);
  EXPECT_STREQ(rec->text, "印刷(&P)...");
  EXPECT_EQ(rec->imageIndex, 2);
  EXPECT_EQ(rec->imageWidth, 24);
  EXPECT_EQ(rec->imageHeight, 20);
  EXPECT_EQ(GetMenuItemID(menu, 0), 9u);
  EXPECT_EQ(kqDeleteMenuItemOwnerDraw(menu, 9, 0), 1);
  EXPECT_EQ(kqDeleteMenuItemOwnerDraw(menu, 5, MF_BYPOSITION), 0);  // no such item
  DestroyMenu(menu);
}

TEST_F(OwnerDrawMenus, MeasureAddsThePictureColumn) {
  MenuOwnerDraw* rec = kqAllocMenuOwnerDraw(nullptr, 0, "ファイルを開く", nullptr);
  ASSERT_NE(rec, nullptr);
  // The fields after the type are control, item, width, height and data, so this request proposes
  // a height of 2. The record's 16-pixel picture needs more, and the height is raised to at least
  // 19.
  MEASUREITEMSTRUCT mis = {ODT_MENU, 0, 5, 0, 2, reinterpret_cast<ULONG_PTR>(rec)};
  EXPECT_EQ(kqDrawMenuItem(owner_, WM_MEASUREITEM, reinterpret_cast<LPARAM>(&mis)), 1);
  // 22 is the offset at which the text is drawn when the record has the default 16-pixel picture
  // size; a text 90 pixels wide gives an item 112 wide.
  EXPECT_EQ(static_cast<int>(mis.itemWidth), MenuTextWidth("ファイルを開く") + 22);
  EXPECT_GE(mis.itemHeight, 19u);
  SIZE none = {0, 0};
  MenuOwnerDraw* bare = kqAllocMenuOwnerDraw(nullptr, 0, nullptr, &none);
  MEASUREITEMSTRUCT m2 = {ODT_MENU, 0, 5, 0, 30, reinterpret_cast<ULONG_PTR>(bare)};
  EXPECT_EQ(kqDrawMenuItem(owner_, WM_MEASUREITEM, reinterpret_cast<LPARAM>(&m2)), 1);
  EXPECT_EQ(m2.itemWidth, 4u);    // no column: text width 0 + 4
  EXPECT_EQ(m2.itemHeight, 30u);  // the proposed height is kept when larger
  // Data that is not a record answers 0 x 0.
  char other[8] = "x";
  // The proposed 9 x 9 makes sure the zeros below are written by the call and are not left over
  // from the request.
  MEASUREITEMSTRUCT m3 = {ODT_MENU, 0, 5, 9, 9, reinterpret_cast<ULONG_PTR>(other)};
  EXPECT_EQ(kqDrawMenuItem(owner_, WM_MEASUREITEM, reinterpret_cast<LPARAM>(&m3)), 0);
  EXPECT_EQ(m3.itemWidth, 0u);
  EXPECT_EQ(m3.itemHeight, 0u);
  // These records were never attached to a menu, so no menu walk would release them; the test has
  // to free them, with 0 as the result for success.
  EXPECT_EQ(kqFreeMenuOwnerDraw(rec), 0);
  EXPECT_EQ(kqFreeMenuOwnerDraw(bare), 0);
}

// Draws the record's item at (0, 0, 200, 20) of the owner's client area and captures it.
Shot DrawItem(HWND owner, MenuOwnerDraw* rec, UINT state) {
  HDC dc = GetDC(owner);
  RECT all = {0, 0, 300, 200};
  // Clears what an earlier drawing left and gives untouched pixels a known colour, so a test can
  // tell where the item's painting begins and ends.
  FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  DRAWITEMSTRUCT dis;
  std::memset(&dis, 0, sizeof dis);
  dis.CtlType = ODT_MENU;
  dis.itemAction = ODA_DRAWENTIRE;
  dis.itemState = state;
  dis.hDC = dc;
  dis.rcItem = RECT{0, 0, 200, 20};
  dis.itemData = reinterpret_cast<ULONG_PTR>(rec);
  EXPECT_EQ(kqDrawMenuItem(owner, WM_DRAWITEM, reinterpret_cast<LPARAM>(&dis)), 1);
  // The drawing context is handed back before the capture reads the window.
  ReleaseDC(owner, dc);
  return Capture(owner);
}

// Looks for one exact colour in rows 0 to 19, the height of the drawn item. x0 is included and x1
// is not, so neighbouring ranges such as 2 to 22 and 22 onwards do not overlap.
bool Has(const Shot& s, COLORREF c, int x0, int x1) {
  for (int y = 0; y < 20; ++y)
    for (int x = x0; x < x1; ++x)
      if (s.At(x, y) == c) return true;
  return false;
}

TEST_F(OwnerDrawMenus, DrawnPixelsFollowTheState) {
  MenuOwnerDraw* rec = kqAllocMenuOwnerDraw(nullptr, 0, "保存", nullptr);
  const COLORREF highlight = GetSysColor(COLOR_HIGHLIGHT);
  const COLORREF menu = GetSysColor(COLOR_MENU);
  int textWidth = MenuTextWidth("保存");

  Shot sel = DrawItem(owner_, rec, ODS_SELECTED);
  ASSERT_GT(sel.width, 0);
  EXPECT_EQ(sel.At(1, 10), RGB(255, 255, 255));  // left of the band: untouched
  EXPECT_EQ(sel.At(2, 0), highlight);            // no picture: the band starts at L + 2
  EXPECT_EQ(sel.At(199, 19), highlight);
  EXPECT_EQ(sel.At(200, 10), RGB(255, 255, 255));
  EXPECT_FALSE(Has(sel, GetSysColor(COLOR_HIGHLIGHTTEXT), 2, 22));  // text starts at L + 22
  EXPECT_TRUE(Has(sel, GetSysColor(COLOR_HIGHLIGHTTEXT), 22, 22 + textWidth));

  Shot normal = DrawItem(owner_, rec, 0);
  EXPECT_EQ(normal.At(2, 0), menu);
  EXPECT_TRUE(Has(normal, GetSysColor(COLOR_MENUTEXT), 22, 22 + textWidth));

  // On the selection band a greyed text is drawn plainly in the grey text colour, while without
  // selection it is embossed, as checked next.
  Shot graySel = DrawItem(owner_, rec, ODS_SELECTED | ODS_GRAYED);
  EXPECT_EQ(graySel.At(2, 0), highlight);
  EXPECT_TRUE(Has(graySel, GetSysColor(COLOR_GRAYTEXT), 22, 22 + textWidth));

  Shot gray = DrawItem(owner_, rec, ODS_GRAYED);  // embossed: highlight and shadow strokes
  EXPECT_EQ(gray.At(2, 0), menu);
  // Reaches one column further than the shadow check below, because the light strokes of an
  // embossed text lie one pixel to the right of the dark ones.
  EXPECT_TRUE(Has(gray, GetSysColor(COLOR_3DHILIGHT), 22, 23 + textWidth));
  EXPECT_TRUE(Has(gray, GetSysColor(COLOR_3DSHADOW), 22, 22 + textWidth));
  kqFreeMenuOwnerDraw(rec);
}

TEST_F(OwnerDrawMenus, PictureOfTheImageListIsDrawn) {
  // A 16 x 16 red square in a magenta frame, the magenta masked out.
  HIMAGELIST list = ImageList_Create(16, 16, ILC_COLOR24 | ILC_MASK, 1, 1);
  ASSERT_NE(list, nullptr);
  HDC dc = CreateCompatibleDC(nullptr);
  BITMAPINFO bi;
  std::memset(&bi, 0, sizeof bi);
  // The negative height makes the rows run from the top down, so pixel i lies in row i / 16 and
  // column i % 16.
  bi.bmiHeader = {sizeof bi.bmiHeader, 16, -16, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  void* bits = nullptr;
  HBITMAP bmp = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  // The first two rows and the first two columns become magenta: i = 33 is row 2, column 1 and
  // magenta, i = 34 is row 2, column 2 and red. The pixels are stored as 0xRRGGBB, the reverse of
  // a COLORREF, so red is 0xFF0000 here.
  for (int i = 0; i < 256; ++i)
    static_cast<DWORD*>(bits)[i] = (i % 16 < 2 || i / 16 < 2) ? 0xFF00FF : 0xFF0000;
  // The list keeps its own copy of the picture, so the bitmap can be deleted right after. The
  // result is the index of the new picture, 0 in an empty list.
  ASSERT_EQ(ImageList_AddMasked(list, bmp, RGB(255, 0, 255)), 0);
  DeleteObject(bmp);
  DeleteDC(dc);
  MenuOwnerDraw* rec = kqAllocMenuOwnerDraw(list, 0, "保存", nullptr);
  Shot shot = DrawItem(owner_, rec, 0);
  EXPECT_TRUE(Has(shot, RGB(255, 0, 0), 0, 22));
  EXPECT_FALSE(Has(shot, RGB(255, 0, 255), 0, 22));  // the masked frame is not drawn
  kqFreeMenuOwnerDraw(rec);
  ImageList_Destroy(list);
}

HWND g_menuWindow = nullptr;
Shot g_menuShot;
// Captures before choosing, since the choice ends the menu. Command 31 is the second item, so the
// result cannot be mistaken for a default first entry.
void CALLBACK CaptureAndChoose(HWND hwnd, int kind, void*) {
  if (kind != PF_MODAL_POPUPMENU) return;
  g_menuWindow = hwnd;
  g_menuShot = Capture(hwnd);
  PfChooseMenuItem(hwnd, 31);
}

TEST_F(OwnerDrawMenus, APopupMenuIsMeasuredAndPaintedThroughTheOwner) {
  HMENU menu = CreatePopupMenu();
  AppendMenuA(menu, MF_STRING, 30, "元に戻す");
  AppendMenuA(menu, MF_STRING, 31, "やり直し");
  // With no table the records take their texts from the menu items themselves.
  kqSetMenuOwnerDraw(menu, 0, nullptr, nullptr);
  PfSetModalHook(CaptureAndChoose, nullptr);
  // While the menu is tracked, its measure and draw messages go to owner_, whose window procedure
  // passes them on. The width and colours checked below therefore come from the whole path and not
  // from a direct call.
  EXPECT_EQ(kqTrackPopupMenu(menu, 40, 40, owner_), 31);
  PfSetModalHook(nullptr, nullptr);
  ASSERT_GT(g_menuShot.width, 0);
  EXPECT_GE(g_menuShot.width, MenuTextWidth("元に戻す") + 22);
  EXPECT_TRUE(Has(g_menuShot, GetSysColor(COLOR_MENUTEXT), 22, g_menuShot.width));
  EXPECT_TRUE(Has(g_menuShot, GetSysColor(COLOR_MENU), 2, g_menuShot.width));
  // The records must be released while the menu still exists, because they are reached through its
  // items.
  kqDeleteMenuOwnerDraw(menu);
  DestroyMenu(menu);
}

}  // namespace

namespace {

// Leaves the requests that the controls send by themselves to the default handling; the tests call
// kqOwnerDrawItem with structures of their own.
LRESULT CALLBACK ListParentProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  return DefWindowProcA(w, m, wp, lp);
}

class OwnerDrawLists : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterTestClass("UikitListParent", ListParentProc);
    parent_ = CreateWindowExA(0, "UikitListParent", "", WS_POPUP | WS_VISIBLE, 0, 0, 300, 200,
                              nullptr, nullptr, nullptr, nullptr);
    // The list keeps its strings, so the drawing code can fetch an item's text from the control by
    // index.
    list_ = CreateWindowExA(0, "LISTBOX", "",
                            WS_CHILD | WS_VISIBLE | LBS_HASSTRINGS | LBS_OWNERDRAWFIXED, 0, 0, 200,
                            100, parent_, reinterpret_cast<HMENU>(300), nullptr, nullptr);
    ASSERT_NE(list_, nullptr);
    SendMessageA(list_, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("一番目"));
    SendMessageA(list_, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("二番目"));
  }
  void TearDown() override { DestroyWindow(parent_); }
  // Builds a draw request for the given control but paints into the parent's client area, which is
  // then captured into shot_. The result of kqOwnerDrawItem is returned. Item -1 becomes the
  // identifier 0xFFFFFFFF, which Windows uses for a list without items.
  int Draw(UINT type, HWND control, int item, UINT state, const OwnerDrawImages* images) {
    HDC dc = GetDC(parent_);
    RECT all = {0, 0, 300, 200};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    DRAWITEMSTRUCT dis;
    std::memset(&dis, 0, sizeof dis);
    dis.CtlType = type;
    dis.CtlID = 300;
    dis.itemID = static_cast<UINT>(item);
    dis.itemAction = ODA_DRAWENTIRE;
    dis.itemState = state;
    dis.hwndItem = control;
    dis.hDC = dc;
    dis.rcItem = RECT{0, 0, 200, 20};
    int r = kqOwnerDrawItem(parent_, WM_DRAWITEM, reinterpret_cast<LPARAM>(&dis), images);
    ReleaseDC(parent_, dc);
    shot_ = Capture(parent_);
    return r;
  }
  HWND parent_ = nullptr, list_ = nullptr;
  Shot shot_;
};

TEST_F(OwnerDrawLists, ListBoxWithoutPicturesShowsCheckBoxes) {
  int before = kqGetMemoryHandleCount();
  EXPECT_EQ(Draw(ODT_LISTBOX, list_, -1, 0, nullptr), 0);
  EXPECT_EQ(Draw(ODT_LISTBOX, list_, 0, 0, nullptr), 1);
  Shot unchecked = shot_;
  EXPECT_TRUE(Has(unchecked, GetSysColor(COLOR_WINDOWTEXT), 16, 200));  // the text
  EXPECT_FALSE(Has(unchecked, GetSysColor(COLOR_HIGHLIGHT), 0, 200));
  SendMessageA(list_, LB_SETCURSEL, 1, 0);
  EXPECT_EQ(Draw(ODT_LISTBOX, list_, 1, ODS_SELECTED, nullptr), 1);
  Shot checked = shot_;
  EXPECT_TRUE(Has(checked, GetSysColor(COLOR_HIGHLIGHT), 16, 200));  // current selection
  // The ticked box differs from the empty one inside the 16-pixel column.
  bool differs = false;
  // The two items have different texts, so the comparison stays inside the picture column, where a
  // difference can only come from the box.
  for (int y = 2; y < 18 && !differs; ++y)
    for (int x = 2; x < 14; ++x)
      if (checked.At(x, y) != unchecked.At(x, y)) differs = true;
  EXPECT_TRUE(differs);
  EXPECT_EQ(kqGetMemoryHandleCount(), before);
}

// Check-box icons 101 to 104 as the list box draws them: the box's inside (pixels 4 to 11 of
// the 16 x 16 icon at the item's left edge, centred in the 20-pixel item) holds the black tick
// of a selected item, the grey tick of a selected item of a disabled list, and no tick else.
TEST_F(OwnerDrawLists, CheckBoxIconsShowTheTick) {
  const COLORREF black = RGB(0, 0, 0), grey = RGB(128, 128, 128);
  const COLORREF white = RGB(255, 255, 255), silver = RGB(192, 192, 192);
  struct Case {
    const char* what;
    UINT state;
    bool disableList;
    // 0xFFFFFFFF works as the mark for no tick because RGB() leaves the top byte 0 and cannot
    // produce it. No expected colour equals it, so a stray pixel is counted under others.
    COLORREF inside, tick;  // tick: 0xFFFFFFFF for none
  } cases[] = {
      {"101 empty", 0, false, white, 0xFFFFFFFF},
      {"102 ticked", ODS_SELECTED, false, white, black},
      {"103 empty, disabled item", ODS_DISABLED, false, silver, 0xFFFFFFFF},
      {"104 ticked, disabled list", ODS_SELECTED, true, silver, grey},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The third case is disabled through the item's state and the fourth through the window
    // itself; either one must give the silver inside.
    EnableWindow(list_, c.disableList ? FALSE : TRUE);
    ASSERT_EQ(Draw(ODT_LISTBOX, list_, 0, c.state, nullptr), 1);
    int ticks = 0, others = 0;
    // The 16-pixel icon is centred in the 20-pixel item and so starts at row 2; its inside, pixels
    // 4 to 11, covers rows 6 to 13. That makes 64 pixels, each either tick, inside colour or a
    // failure.
    for (int y = 2 + 4; y < 2 + 12; ++y)
      for (int x = 4; x < 12; ++x) {
        COLORREF p = shot_.At(x, y);
        if (p == c.tick)
          ++ticks;
        else if (p != c.inside)
          ++others;
      }
    if (c.tick == 0xFFFFFFFF) {
      EXPECT_EQ(others, 0);  // nothing but the inside colour: no tick at all
    } else {
      EXPECT_GE(ticks, 8);
      EXPECT_EQ(others, 0);
    }
    EXPECT_EQ(shot_.At(2, 2 + 2), grey);             // the box's outer ring
    EXPECT_EQ(shot_.At(3, 2 + 3), black);            // and its inner ring, for every state
    EXPECT_EQ(shot_.At(1, 10), RGB(255, 255, 255));  // left of the box: transparent
  }
  EnableWindow(list_, TRUE);
}

// Unlike the list box, a combo box has no check boxes to fall back on: without an image list the
// call answers 0 and leaves the white background alone, even for a selected item. The same holds
// for a missing structure and for one whose list is null.
TEST_F(OwnerDrawLists, ComboBoxWithoutImageListDrawsNothing) {
  HWND combo = CreateWindowExA(
      0, "COMBOBOX", "",
      WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED | CBS_HASSTRINGS, 0, 0, 200,
      100, parent_, reinterpret_cast<HMENU>(301), nullptr, nullptr);
  ASSERT_NE(combo, nullptr);
  SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("項目"));
  EXPECT_EQ(Draw(ODT_COMBOBOX, combo, 0, ODS_SELECTED, nullptr), 0);
  OwnerDrawImages noList = {16, 0, 0, nullptr};
  EXPECT_EQ(Draw(ODT_COMBOBOX, combo, 0, ODS_SELECTED, &noList), 0);
  EXPECT_FALSE(Has(shot_, GetSysColor(COLOR_HIGHLIGHT), 0, 200));
  EXPECT_EQ(Draw(ODT_BUTTON, combo, 0, 0, nullptr), 0);
}

TEST_F(OwnerDrawLists, MeasureSetsTheItemHeightFromTheFont) {
  // The request names the control by its identifier, 300, and the height is set on that list box
  // directly, so it is read back with LB_GETITEMHEIGHT.
  MEASUREITEMSTRUCT mis = {ODT_LISTBOX, 300, 0, 0, 0, 0};
  EXPECT_EQ(kqOwnerDrawItem(parent_, WM_MEASUREITEM, reinterpret_cast<LPARAM>(&mis), nullptr), 1);
  EXPECT_EQ(mis.itemHeight, 0u);  // the request itself is not changed
  HDC dc = GetDC(list_);
  TEXTMETRICA tm;
  GetTextMetricsA(dc, &tm);
  ReleaseDC(list_, dc);
  EXPECT_EQ(SendMessageA(list_, LB_GETITEMHEIGHT, 0, 0), tm.tmHeight);
  // Menu requests are turned down here; kqDrawMenuItem is the function that handles them.
  MEASUREITEMSTRUCT menu = {ODT_MENU, 0, 0, 0, 0, 0};
  EXPECT_EQ(kqOwnerDrawItem(parent_, WM_MEASUREITEM, reinterpret_cast<LPARAM>(&menu), nullptr), 0);
}

}  // namespace

}  // namespace ownerdraw_test
