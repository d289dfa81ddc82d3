// Owner-drawn menu items with a picture column, and owner-drawn list and combo boxes.
#include <cstring>
#include <mutex>
#include <set>

#include <commctrl.h>

#include "msgbox_internal.h"
#include "uikit.h"

namespace {

// Every live record, so that item data of another kind is never taken for one.
std::mutex g_recordLock;
// Built on first use. Callers must hold g_recordLock for as long as they use the set.
std::set<const void*>& Records() {
  static std::set<const void*> records;
  return records;
}

// Compares only the address and does not read through it, so foreign item data is harmless here.
// The lock ends with the call, so it guards the set and not the record: the caller must see to it
// that the record is not freed while in use.
MenuOwnerDraw* AsRecord(ULONG_PTR data) {
  if (data == 0) return nullptr;
  std::lock_guard<std::mutex> lock(g_recordLock);
  auto* p = reinterpret_cast<MenuOwnerDraw*>(data);
  return Records().count(p) != 0 ? p : nullptr;
}

// With a null list it returns false and leaves cx and cy alone, so sizes the caller put there
// beforehand stay in force.
bool IconSize(HIMAGELIST list, int* cx, int* cy) {
  return list != nullptr && ImageList_GetIconSize(list, cx, cy);
}

void DrawListImage(HIMAGELIST list, int index, HDC dc, int x, int y, UINT style) {
  if (list != nullptr) ImageList_Draw(list, index, dc, x, y, style);
}

// Creates a new font on each call, which the caller must deselect and then delete. On null the
// callers go on with the font already in the DC.
HFONT MenuFont() {
  NONCLIENTMETRICSA m;
  std::memset(&m, 0, sizeof m);
  m.cbSize = sizeof m;
  if (!SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, sizeof m, &m, 0)) return nullptr;
  return CreateFontIndirectA(&m.lfMenuFont);
}

// Measures one line in the font now selected in `dc`, so the caller selects its font first.
// DT_NOPREFIX is not given, so the ampersand that marks a mnemonic adds no width.
SIZE TextExtent(HDC dc, LPCSTR text) {
  RECT r = {0, 0, 0, 0};
  DrawTextA(dc, text, -1, &r, DT_SINGLELINE | DT_CALCRECT);
  SIZE s = {r.right - r.left, r.bottom - r.top};
  return s;
}

// Answers WM_MEASUREITEM for one menu item. A 16 x 16 picture and a text 50 wide and 13 high give
// a width of 50 + 16 + 6 = 72 and a height of at least 16 + 3 = 19.
int MeasureMenuItem(HWND owner, MEASUREITEMSTRUCT* mis) {
  MenuOwnerDraw* rec = AsRecord(mis->itemData);
  if (rec == nullptr) {
    // Reached also for items that kqDeleteMenuItemOwnerDraw has reset: they are still owner-drawn
    // but have item data 0, and so take up no room.
    mis->itemWidth = 0;
    mis->itemHeight = 0;
    return 0;
  }
  HDC dc = GetDC(owner);
  if (dc == nullptr) return 0;
  HFONT font = MenuFont();
  HGDIOBJ old = font != nullptr ? SelectObject(dc, font) : nullptr;
  SIZE s = TextExtent(dc, rec->text);
  if (font != nullptr) {
    SelectObject(dc, old);
    DeleteObject(font);
  }
  ReleaseDC(owner, dc);
  // The 6 and the 4 have to agree with textLeft in DrawMenuItem, which starts the text imageWidth
  // + 6 or 4 pixels from the left edge.
  mis->itemWidth = static_cast<UINT>(s.cx + (rec->imageWidth != 0 ? rec->imageWidth + 6 : 4));
  // The height passed in acts as a lower limit; picture and text can only raise it.
  UINT height = mis->itemHeight;
  if (static_cast<UINT>(rec->imageHeight + 3) > height)
    height = static_cast<UINT>(rec->imageHeight + 3);
  if (static_cast<UINT>(s.cy) > height) height = static_cast<UINT>(s.cy);
  mis->itemHeight = height;
  return 1;
}

void DrawPicture(HDC dc, const MenuOwnerDraw* rec, int x, int y, int w, int h) {
  if (rec->icon != nullptr) return;  // icons are not drawn by this layer yet
  (void)w;
  (void)h;
  DrawListImage(rec->imageList, rec->imageIndex, dc, x, y, ILD_TRANSPARENT);
}

// Paints one item from its record: the picture, then the background of the text column, the text
// and the focus rectangle. The DC is handed back with its former font, colours and background
// mode.
int DrawMenuItem(DRAWITEMSTRUCT* dis) {
  MenuOwnerDraw* rec = AsRecord(dis->itemData);
  if (rec == nullptr) return 0;
  HDC dc = dis->hDC;
  const RECT& it = dis->rcItem;
  int L = it.left, T = it.top, R = it.right, B = it.bottom;
  int w = rec->imageWidth, h = rec->imageHeight;
  // Centres the picture: an item 22 high with a picture 16 high gives 3.
  int dy = (B - T - h) / 2;
  bool selected = (dis->itemState & ODS_SELECTED) != 0;
  bool grayed = (dis->itemState & ODS_GRAYED) != 0;
  bool isDefault = (dis->itemState & ODS_DEFAULT) != 0;
  bool hasPicture = rec->imageList != nullptr || rec->icon != nullptr;

  HFONT font = MenuFont();
  HGDIOBJ oldFont = font != nullptr ? SelectObject(dc, font) : nullptr;

  // 1. The picture and its frame.
  if (hasPicture) {
    // One pixel wider than the picture on each side. For a 16 x 16 picture at L + 2 this is an 18
    // x 18 box starting at L + 1.
    RECT frame = {L + 1, T + dy - 1, L + w + 3, T + dy + h + 1};
    if (!grayed && !selected) {
      HBRUSH menu = CreateSolidBrush(GetSysColor(COLOR_MENU));
      FillRect(dc, &frame, menu);
      DeleteObject(menu);
      DrawPicture(dc, rec, L + 2, T + dy, w, h);
    } else if (!grayed) {
      DrawEdge(dc, &frame, BDR_RAISEDINNER, BF_RECT | BF_SOFT);
      DrawPicture(dc, rec, L + 2, T + dy, w, h);
    } else {
      HDC mem = CreateCompatibleDC(dc);
      HDC screen = GetDC(nullptr);
      // Made compatible with the screen, since a new memory DC holds a monochrome bitmap and would
      // yield another monochrome one.
      HBITMAP bm = CreateCompatibleBitmap(screen, w + 2, h + 2);
      ReleaseDC(nullptr, screen);
      if (mem != nullptr && bm != nullptr) {
        HGDIOBJ oldBm = SelectObject(mem, bm);
        RECT all = {0, 0, w + 2, h + 2};
        FillRect(mem, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        // Offset 1, 1 in the bitmap, which itself goes to L + 1, T + dy - 1, so a greyed picture
        // lands on the same pixels as a normal one.
        DrawPicture(mem, rec, 1, 1, w, h);
        // The bitmap has to leave the memory DC before DrawStateA uses it, because a bitmap can be
        // selected into only one DC at a time. It also has to be out before DeleteObject below.
        SelectObject(mem, oldBm);
        DrawStateA(dc, nullptr, nullptr, reinterpret_cast<LPARAM>(bm), 0, L + 1, T + dy - 1, w + 2,
                   h + 2, DST_BITMAP | DSS_DISABLED);
      }
      if (bm != nullptr) DeleteObject(bm);
      if (mem != nullptr) DeleteDC(mem);
    }
  }

  // 2, 3. Text column and background.
  int textLeft = L + 4 + (w != 0 ? w + 2 : 0);
  COLORREF back = GetSysColor(selected ? COLOR_HIGHLIGHT : COLOR_MENU);
  HBRUSH brush = CreateSolidBrush(back);
  // With a picture the fill starts at the text column, so that the highlight does not paint over
  // the picture drawn before. Without one it covers the item from L + 2 on.
  RECT fill = {hasPicture ? textLeft : L + 2, T, R, B};
  FillRect(dc, &fill, brush);
  DeleteObject(brush);
  int oldMode = SetBkMode(dc, TRANSPARENT);

  // 4. The text's extent at the text column, centred vertically.
  SIZE s = TextExtent(dc, rec->text);
  // For an item 22 high and a text 13 high the text starts at T + 4. The focus rectangle reuses
  // this extent.
  RECT extent = {textLeft, T + (B - T - s.cy) / 2, textLeft + s.cx, T + (B - T - s.cy) / 2 + s.cy};

  // 5. Colours and drawing.
  COLORREF textColour;
  if (grayed && !selected) {
    textColour = GetSysColor(COLOR_MENUTEXT);
  } else if (grayed) {
    textColour = GetSysColor(COLOR_GRAYTEXT);
  } else if (selected) {
    textColour = GetSysColor(COLOR_HIGHLIGHTTEXT);
  } else {
    textColour = GetSysColor(COLOR_MENUTEXT);
  }
  COLORREF oldText = SetTextColor(dc, textColour);
  COLORREF oldBack = SetBkColor(dc, back);
  RECT column = {textLeft, T, R, B};
  // A greyed item gets the system's disabled look only while it is not selected. When selected it
  // is drawn as plain text in COLOR_GRAYTEXT on the highlight colour.
  if (grayed && !selected) {
    DrawStateA(dc, nullptr, nullptr, reinterpret_cast<LPARAM>(rec->text), 0, extent.left,
               extent.top, s.cx, s.cy, DST_PREFIXTEXT | DSS_DISABLED);
  } else if (!grayed && !selected && isDefault) {
    DrawStateA(dc, nullptr, nullptr, reinterpret_cast<LPARAM>(rec->text), 0, extent.left,
               extent.top, s.cx, s.cy, DST_PREFIXTEXT);
  } else {
    DrawTextA(dc, rec->text, -1, &column, DT_SINGLELINE | DT_VCENTER);
  }

  // 6. The focus rectangle.
  if (dis->itemState & ODS_FOCUS) {
    SetTextColor(dc, RGB(0, 0, 0));
    SetBkColor(dc, RGB(255, 255, 255));
    DrawFocusRect(dc, &extent);
  }
  SetTextColor(dc, oldText);
  SetBkColor(dc, oldBack);
  SetBkMode(dc, oldMode);
  if (font != nullptr) {
    // The font must be out of the DC before it is deleted.
    SelectObject(dc, oldFont);
    DeleteObject(font);
  }
  return 1;
}

// Reads the fields `mask` names of an item.
bool ReadItem(HMENU menu, UINT item, BOOL byPosition, UINT mask, MENUITEMINFOA* mii) {
  // Fields that `mask` does not name stay 0 or null, so callers can test them without reading
  // stale values.
  std::memset(mii, 0, sizeof *mii);
  mii->cbSize = sizeof *mii;
  mii->fMask = mask;
  return GetMenuItemInfoA(menu, item, byPosition, mii) != FALSE;
}

// Makes an item owner-drawn with `data` as its item data, and `command` as its identifier
// when that is not 0. The item keeps `text` (when not null) as its string, which the menu's
// keyboard mnemonics are found in.
BOOL WriteOwnerDrawItem(HMENU menu, UINT item, BOOL byPosition, ULONG_PTR data, UINT command,
                        LPCSTR text = nullptr) {
  MENUITEMINFOA set;
  std::memset(&set, 0, sizeof set);
  set.cbSize = sizeof set;
  // Without a command MIIM_ID is left out, so the item keeps its identifier and the 0 in wID is
  // ignored.
  set.fMask = MIIM_TYPE | MIIM_DATA | (command != 0 ? MIIM_ID : 0);
  set.fType = MFT_OWNERDRAW;
  set.dwItemData = data;
  set.wID = command;
  if (!SetMenuItemInfoA(menu, item, byPosition, &set)) return FALSE;
  if (text == nullptr) return TRUE;
  MENUITEMINFOA str;
  std::memset(&str, 0, sizeof str);
  str.cbSize = sizeof str;
  // MIIM_STRING cannot be combined with MIIM_TYPE, which is why the string needs a call of its
  // own. This one leaves type and item data as set above.
  str.fMask = MIIM_STRING;
  str.dwTypeData = const_cast<LPSTR>(text);
  return SetMenuItemInfoA(menu, item, byPosition, &str);
}

// Calls visit(menu, position, item) for every item of the menu and of its submenus, in order,
// that is neither a submenu nor a separator.
template <class Visit>
void WalkMenu(HMENU menu, const Visit& visit) {
  // GetMenuItemCount gives -1 for an invalid menu, which ends the loop at once.
  for (int pos = 0; pos < GetMenuItemCount(menu); ++pos) {
    MENUITEMINFOA mii;
    // Read before visit is called, so `mii` shows the item as it was even when visit rewrites it.
    if (!ReadItem(menu, static_cast<UINT>(pos), TRUE,
                  MIIM_STATE | MIIM_FTYPE | MIIM_SUBMENU | MIIM_ID | MIIM_DATA, &mii))
      continue;
    if (mii.hSubMenu != nullptr) {
      WalkMenu(mii.hSubMenu, visit);
      continue;
    }
    if (mii.fType & MFT_SEPARATOR) continue;
    visit(menu, static_cast<UINT>(pos), mii);
  }
}

}  // namespace

PF_EXTERN_C PF_API MenuOwnerDraw* kqAllocMenuOwnerDraw(HIMAGELIST list, int index, LPCSTR text,
                                                       const SIZE* size) try {
  MenuOwnerDraw* rec = nullptr;
  // `icon` and `reserved` are not set in this function although kqFreeMenuOwnerDraw tests both, so
  // the record depends on kqAlloc delivering zeroed memory.
  if (!kqAlloc(nullptr, sizeof(MenuOwnerDraw), &rec)) return nullptr;
  // Keeps rec->text from being null, which measuring and drawing count on.
  if (text == nullptr) text = "";
  int len = static_cast<int>(std::strlen(text));
  if (!kqAlloc(nullptr, len + 1, &rec->text)) {
    kqFree(rec);
    return nullptr;
  }
  std::memcpy(rec->text, text, static_cast<size_t>(len) + 1);
  rec->imageList = list;
  rec->imageIndex = index;
  // 16 x 16 applies when neither a list nor a size is given, or when the list cannot tell its
  // size. A list takes precedence over `size`.
  int cx = 16, cy = 16;
  if (list != nullptr) {
    if (!IconSize(list, &cx, &cy)) cx = cy = 16;
  } else if (size != nullptr) {
    // Only the low 16 bits count, read as a signed number, to match the short fields of the
    // record.
    cx = static_cast<short>(size->cx & 0xFFFF);
    cy = static_cast<short>(size->cy & 0xFFFF);
  }
  rec->imageWidth = static_cast<short>(cx);
  rec->imageHeight = static_cast<short>(cy);
  std::lock_guard<std::mutex> lock(g_recordLock);
  // Registered last, when the fields above are filled in, so AsRecord does not give out a
  // half-built record.
  Records().insert(rec);
  return rec;
}
PF_BOUNDARY(nullptr)

PF_EXTERN_C PF_API int kqFreeMenuOwnerDraw(MenuOwnerDraw* rec) try {
  if (rec == nullptr) return kqFree(nullptr);
  {
    // The address leaves the set before the memory is released; otherwise AsRecord could accept a
    // freed record, or a foreign block later placed at the same address.
    std::lock_guard<std::mutex> lock(g_recordLock);
    Records().erase(rec);
  }
  if (rec->text != nullptr) kqFree(rec->text);
  if (rec->reserved != nullptr) kqFree(rec->reserved);
  // The record owns its icon and its text. The image list is not destroyed and remains the
  // caller's.
  if (rec->icon != nullptr) DestroyIcon(rec->icon);
  return kqFree(rec);
}
PF_BOUNDARY(0)

PF_EXTERN_C PF_API BOOL kqSetMenuItemOwnerDraw(HMENU menu, UINT item, UINT byPos,
                                               const MenuOwnerDrawDesc* desc,
                                               const SIZE* size) try {
  BOOL byPosition = (byPos & MF_BYPOSITION) != 0;
  MENUITEMINFOA mii;
  if (!ReadItem(menu, item, byPosition, MIIM_DATA, &mii)) return FALSE;
  // Null for item data that is not one of these records; such data is replaced but not freed.
  MenuOwnerDraw* old = AsRecord(mii.dwItemData);
  char present[129] = {0};
  LPCSTR text;
  // The text comes from the description, else from the item's earlier record, else from the menu
  // itself.
  if (desc != nullptr && desc->text != nullptr) {
    text = desc->text;
  } else if (old != nullptr) {
    text = old->text;
  } else {
    GetMenuStringA(menu, item, present, 128, byPosition ? MF_BYPOSITION : MF_BYCOMMAND);
    text = present;
  }
  // Copies the text, which may belong to `old`; therefore `old` can be freed only after this call.
  MenuOwnerDraw* rec = kqAllocMenuOwnerDraw(desc != nullptr ? desc->imageList : nullptr,
                                            desc != nullptr ? desc->imageIndex : 0, text, size);
  if (rec == nullptr) return FALSE;
  // 0 tells WriteOwnerDrawItem to keep the item's present identifier.
  rec->command = desc != nullptr ? desc->command : 0;
  BOOL done = WriteOwnerDrawItem(menu, item, byPosition, reinterpret_cast<ULONG_PTR>(rec),
                                 rec->command, rec->text);
  // On success the replaced record goes, on failure the new one. `old` may be null, which
  // kqFreeMenuOwnerDraw accepts.
  kqFreeMenuOwnerDraw(done ? old : rec);
  return done;
}
PF_BOUNDARY(FALSE)

PF_EXTERN_C PF_API int kqDeleteMenuItemOwnerDraw(HMENU menu, UINT item, UINT byPos) try {
  BOOL byPosition = (byPos & MF_BYPOSITION) != 0;
  MENUITEMINFOA mii;
  if (!ReadItem(menu, item, byPosition, MIIM_DATA, &mii)) return 0;
  MenuOwnerDraw* rec = AsRecord(mii.dwItemData);
  if (rec != nullptr) {
    // Clears the item data before the record is freed, so the menu is not left pointing at
    // released memory. The item itself stays owner-drawn.
    WriteOwnerDrawItem(menu, item, byPosition, 0, 0);
    kqFreeMenuOwnerDraw(rec);
  }
  // An item without a record also counts as success.
  return 1;
}
PF_BOUNDARY(0)

PF_EXTERN_C PF_API int kqSetMenuOwnerDraw(HMENU menu, int count, const MenuOwnerDrawDesc* table,
                                          const SIZE* size) try {
  if (menu == nullptr) return 0;
  int result = 0;
  bool any = false;
  WalkMenu(menu, [&](HMENU owner, UINT pos, const MENUITEMINFOA& mii) {
    const MenuOwnerDrawDesc* entry = nullptr;
    // The first entry with the item's identifier wins. A null table matches nothing, so items
    // without item data are then converted with their own texts.
    for (int i = 0; table != nullptr && i < count; ++i) {
      if (table[i].command == mii.wID) {
        entry = &table[i];
        break;
      }
    }
    // Item data already there, whether a record or something foreign, is replaced only if the
    // table names the item.
    if (entry == nullptr && mii.dwItemData != 0) return;
    // Keeps the item's identifier, and the null text makes kqSetMenuItemOwnerDraw take over the
    // text already there.
    MenuOwnerDrawDesc own = {nullptr, 0, mii.wID, nullptr};
    // Addressed by position, so two items with the same identifier are each handled. The result
    // kept is that of the last item.
    result =
        kqSetMenuItemOwnerDraw(owner, pos, MF_BYPOSITION, entry != nullptr ? entry : &own, size);
    any = true;
  });
  return any ? result : 0;
}
PF_BOUNDARY(0)

PF_EXTERN_C PF_API int kqDeleteMenuOwnerDraw(HMENU menu) try {
  if (menu == nullptr) return 0;
  int result = 0;
  bool any = false;
  WalkMenu(menu, [&](HMENU owner, UINT pos, const MENUITEMINFOA&) {
    // As in kqSetMenuOwnerDraw, the last item visited decides the result; a menu without such
    // items gives 0.
    result = kqDeleteMenuItemOwnerDraw(owner, pos, MF_BYPOSITION);
    any = true;
  });
  return any ? result : 0;
}
PF_BOUNDARY(0)

PF_EXTERN_C PF_API int kqDrawMenuItem(HWND owner, UINT message, LPARAM lParam) try {
  if (lParam == 0) return 0;
  if (message == WM_MEASUREITEM) {
    auto* mis = reinterpret_cast<MEASUREITEMSTRUCT*>(lParam);
    // Controls send the same message, so 0 tells the caller that it is not about a menu.
    if (mis->CtlType != ODT_MENU) return 0;
    return MeasureMenuItem(owner, mis);
  }
  if (message == WM_DRAWITEM) {
    auto* dis = reinterpret_cast<DRAWITEMSTRUCT*>(lParam);
    if (dis->CtlType != ODT_MENU) return 0;
    return DrawMenuItem(dis);
  }
  return 0;
}
PF_BOUNDARY(0)

namespace {

// Check-box icon 101 + 2 x disabled + selected of uikit (an empty or ticked box, grey for a
// disabled list box) at 16 x 16.
void DrawCheckBox(HDC dc, int x, int y, bool disabled, bool selected) {
  int id = KQ_CHECKBOX_ICON + 2 * (disabled ? 1 : 0) + (selected ? 1 : 0);
  // Loaded without LR_SHARED, so this is a private copy that must be destroyed after drawing.
  HICON icon =
      static_cast<HICON>(LoadImageA(UikitModule(), MAKEINTRESOURCE(id), IMAGE_ICON, 16, 16, 0));
  if (icon == nullptr) return;
  DrawIconEx(dc, x, y, icon, 16, 16, 0, nullptr, DI_NORMAL);
  DestroyIcon(icon);
}

int MeasureListItem(HWND dialog, MEASUREITEMSTRUCT* mis) {
  if (mis->CtlType != ODT_LISTBOX && mis->CtlType != ODT_COMBOBOX) return 0;
  HWND control = GetDlgItem(dialog, static_cast<int>(mis->CtlID));
  HDC dc = GetDC(control);
  if (dc == nullptr) return 1;
  TEXTMETRICA tm;
  std::memset(&tm, 0, sizeof tm);
  GetTextMetricsA(dc, &tm);
  ReleaseDC(control, dc);
  // The height goes to the control by message; mis->itemHeight is not written. Returning 1 reports
  // the message as handled.
  SendMessageA(control, mis->CtlType == ODT_LISTBOX ? LB_SETITEMHEIGHT : CB_SETITEMHEIGHT,
               mis->itemID, tm.tmHeight);
  return 1;
}

// Draws one item as picture or check box, text band, text and focus rectangle. Combo boxes need an
// image list; a list box without one shows check boxes instead.
int DrawListItem(DRAWITEMSTRUCT* dis, const OwnerDrawImages* images) {
  HDC dc = dis->hDC;
  HWND control = dis->hwndItem;
  const RECT& it = dis->rcItem;
  int L = it.left, T = it.top, R = it.right, B = it.bottom;
  HIMAGELIST list = images != nullptr ? images->imageList : nullptr;
  int first = images != nullptr ? images->first : 0;
  bool disabled = (dis->itemState & ODS_DISABLED) != 0;
  bool highlighted = false;
  bool combo = dis->CtlType == ODT_COMBOBOX;
  int index = static_cast<int>(dis->itemID);
  int textLeft;
  if (combo) {
    if (list == nullptr) return 0;
    int w = 16, h = 16;
    IconSize(list, &w, &h);
    // An open list passes the item's own index. For the selection field, or an index of -1, the
    // current selection is asked for instead.
    if (index != -1 && !(dis->itemState & ODS_COMBOBOXEDIT)) {
      highlighted = (dis->itemState & (ODS_SELECTED | ODS_FOCUS)) != 0;
    } else {
      index = static_cast<int>(SendMessageA(control, CB_GETCURSEL, 0, 0));
      highlighted = (dis->itemState & ODS_FOCUS) != 0;
    }
    // Item n uses image first + n: with first = 3, item 2 shows image 5. With nothing selected the
    // index is negative and no picture is drawn.
    if (index >= 0) DrawListImage(list, first + index, dc, L + 2, T + (B - T - h) / 2, ILD_NORMAL);
    textLeft = L + 4 + w;
  } else {
    // An empty list box sends -1 when it gets the focus, and there is no item to draw.
    if (index == -1) return 0;
    if (list != nullptr) {
      int w = 16, h = 16;
      IconSize(list, &w, &h);
      DrawListImage(list, first + index, dc, L + 2, T + (B - T - h) / 2, ILD_NORMAL);
      highlighted = (dis->itemState & ODS_SELECTED) != 0;
      textLeft = L + 4 + w;
    } else {
      // Here the selection shows as the tick, so the highlight is free to mark the current item:
      // the one with the focus, or the one LB_GETCURSEL names while the focus is elsewhere.
      bool listDisabled = disabled || !IsWindowEnabled(control);
      DrawCheckBox(dc, L, T + (B - T - 16) / 2, listDisabled, (dis->itemState & ODS_SELECTED) != 0);
      // Carried on to the text colour below, so box and text turn grey together.
      disabled = listDisabled;
      if (GetFocus() == control) {
        highlighted = (dis->itemState & ODS_FOCUS) != 0;
      } else {
        highlighted = SendMessageA(control, LB_GETCURSEL, 0, 0) == index;
      }
      textLeft = L + 16;
    }
  }

  // The item's text.
  int len = -1;
  if (index >= 0) {
    len = static_cast<int>(SendMessageA(control, combo ? CB_GETLBTEXTLEN : LB_GETTEXTLEN,
                                        static_cast<WPARAM>(index), 0));
  }
  char* text = nullptr;
  // With no text to fetch, nothing is written to the one-byte buffer, so the empty string depends
  // on kqAlloc delivering zeroed memory. Failure returns before the DC has been changed.
  if (!kqAlloc(control, (len > 0 ? len : 0) + 1, &text)) return 0;
  if (len > 0) {
    SendMessageA(control, combo ? CB_GETLBTEXT : LB_GETTEXT, static_cast<WPARAM>(index),
                 reinterpret_cast<LPARAM>(text));
  }
  int oldMode = SetBkMode(dc, TRANSPARENT);
  SIZE s = TextExtent(dc, text);
  int top = T + (B - T - s.cy) / 2;
  // The highlight covers the text's height plus one pixel above and below, not the whole item. An
  // item 20 high with text 13 high gives T + 2 to T + 17.
  RECT band = {textLeft - 1, top - 1, R, top + s.cy + 1};
  COLORREF back = GetSysColor(highlighted ? COLOR_HIGHLIGHT : COLOR_WINDOW);
  HBRUSH brush = CreateSolidBrush(back);
  FillRect(dc, &band, brush);
  DeleteObject(brush);
  COLORREF fore;
  // The highlight takes precedence over the disabled grey.
  if (highlighted) {
    fore = GetSysColor(COLOR_HIGHLIGHTTEXT);
  } else if (disabled) {
    fore = RGB(0x88, 0x88, 0x88);
  } else {
    fore = GetSysColor(COLOR_WINDOWTEXT);
  }
  COLORREF oldText = SetTextColor(dc, fore);
  COLORREF oldBack = SetBkColor(dc, back);
  RECT column = {textLeft, T, R, B};
  DrawTextA(dc, text, -1, &column, DT_SINGLELINE | DT_VCENTER);
  // A combo box frames the highlighted item; a list box frames the focused one, whether
  // highlighted or not.
  if ((combo && highlighted) || (!combo && (dis->itemState & ODS_FOCUS))) DrawFocusRect(dc, &band);
  SetTextColor(dc, oldText);
  SetBkColor(dc, oldBack);
  SetBkMode(dc, oldMode);
  kqFree(text);
  return 1;
}

}  // namespace

PF_EXTERN_C PF_API int kqOwnerDrawItem(HWND dialog, UINT message, LPARAM lParam,
                                       const OwnerDrawImages* images) try {
  if (lParam == 0) return 0;
  if (message == WM_MEASUREITEM) {
    return MeasureListItem(dialog, reinterpret_cast<MEASUREITEMSTRUCT*>(lParam));
  }
  if (message == WM_DRAWITEM) {
    auto* dis = reinterpret_cast<DRAWITEMSTRUCT*>(lParam);
    // Menu items share these messages and get 0 here; kqDrawMenuItem deals with them.
    // MeasureListItem makes the same test itself.
    if (dis->CtlType != ODT_LISTBOX && dis->CtlType != ODT_COMBOBOX) return 0;
    return DrawListItem(dis, images);
  }
  return 0;
}
PF_BOUNDARY(0)
