// The property sheet's shared records and the procedures of its windows: the sheet, the
// generic page procedure (the default of every page), the built-in pages and the pending
// edits that they share.
#pragma once

#include <windows.h>

#include <commctrl.h>

#include <string>
#include <vector>

#include <string.h>

#include "thumbgrid.h"
#include "uikit.h"

// Shared by the sheet and all its pages.
struct PropertySheetState {
  HWND control;
  HINSTANCE resourceInstance;
  HWND sheet;
  int currentPage;
  int currentItem;  // -1 = none
  int itemCount;    // last told to the pages
  BYTE readOnly;
  BYTE folder;
  SHORT refreshing;
  HWND wheelTarget;
};

// The first fields of every page's record (its DWLP_USER data).
struct PageRecord {
  PropertySheetState* state;
  HWND page;
  PageHookProc hook;
  DWORD hookData;
  int kind;
  HWND* focusSlot;
  int itemIndex;  // -1 = none
  BYTE showing;
};

// lParam of a page's WM_INITDIALOG. The thumbnail page also gets its sub-pages.
struct PageInit {
  PropertySheetState* state;
  int kind;
  PageHookProc hook;
  DWORD hookData;
  HWND* focusSlot;
  int* rememberedSubPage;
  int subPageCount;
  const PropertyPageDesc* subPages;
};

// The record of a page or the sheet (both lead with the state pointer); null for others.
PageRecord* PageRecordOf(HWND window);
PropertySheetState* SheetStateOf(HWND window);

// Sets up a built-in page's common record (item index -1) from its init record; null (and
// the page destroyed) without one or without memory. `size` is the page's whole record.
PageRecord* MakePageRecord(HWND page, LPARAM init, size_t size);
// After a built-in page's own set-up: PPM_INITDONE, the hook installed and called with
// WM_INITDIALOG, `focus` made the page's focus control (with PPM_FOCUSSLOT when `slotMessage`)
// and focused.
void FinishPageInit(PageRecord* record, LPARAM init, HWND focus, bool slotMessage);
// The hook of the page called when there is one (0 otherwise).
LRESULT CallPageHook(PageRecord* record, UINT message, WPARAM wParam, LPARAM lParam);
// The pending-copy rule's gate: true while the page may record a change (neither showing nor
// refreshing).
bool PageMayEdit(const PageRecord* record);
// The page's focus control becomes `control`.
void SetPageFocus(PageRecord* record, HWND control);
// A text the pages show: via kqSetWindowText (left alone when equal).
void ShowText(HWND page, int id, LPCSTR text);
// Shows a read-only edit or its editing twin: in read-only mode `readOnlyId` shown and
// `editId` hidden, else the reverse; both enabled when `enabled`, both show `text`.
void ShowEditPair(HWND page, int editId, int readOnlyId, bool readOnly, bool enabled, LPCSTR text);
// The size format of the album and file pages: "1.5KB (1,536ﾊﾞｲﾄ)"; `out` holds 64 bytes.
void FormatByteSize(DWORD bytes, char* out);
// A file time in local time as "%d年%d月%d日 %d:%d:%d" (with `clock`) or "%d年%d月%d日";
// `out` holds 64 bytes.
void FormatLocalFileTime(const FILETIME& time, bool clock, char* out);
// Every dialog-procedure default of the pages and the sheet.
INT_PTR CALLBACK GenericPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);

// ---- Shared by the pages --------------------------------------------------------------------
// The default tab text and the page procedure of a page kind.
const char* DefaultTabTextOf(int kind);
DLGPROC PageProcOfKind(int kind);
// Moves pages onto the display area of a tab control, selects `current` and shows only it.
void PlaceTabPages(HWND parent, HWND tabs, const std::vector<HWND>& pages, int current);
// Before a tab change: the control with the focus on `page` (or the sub-page holding it) is
// remembered in *slot; while Left or Right is held the tab control keeps the focus.
void RememberTabFocus(HWND tabs, HWND page, HWND* slot);
// After a tab change: the chosen page shown, the others hidden, the focus on its remembered
// control; *current becomes the chosen index.
void SelectTabPage(HWND tabs, const std::vector<HWND>& pages, const std::vector<HWND>& focus,
                   int* current);
// At most `maxBytes` of a Shift-JIS text, never splitting a double-byte character.
std::string CutOnCharBoundary(const std::string& text, size_t maxBytes);
// A typed decimal number (leading blanks and a sign allowed, stops at the first non-digit),
// saturated to the range of a 32-bit int.
long long ParseDecimal(const char* text);
// The open-file dialog of a link: filter from string 10200 of `resources`, starting at the
// full path of `current`; true with the chosen path in `file` (MAX_PATH + 1 bytes).
bool PickLinkFile(HWND owner, HINSTANCE resources, LPCSTR current, char* file);
// A combo box's edit text, or with `selected` its selected list entry.
std::string ComboText(HWND combo, bool selected);
// Replaces an item text by `text` (its length with the NUL; an empty text leaves none).
template <class Length>
bool ReplaceText(LPSTR* field, Length* length, const std::string& text) {
  LPSTR copy = nullptr;
  if (!text.empty() && !kqAlloc(nullptr, static_cast<int>(text.size()) + 1, &copy)) return false;
  if (copy) memcpy(copy, text.c_str(), text.size() + 1);
  kqFree(*field);
  *field = copy;
  *length = static_cast<Length>(copy ? text.size() + 1 : 0);
  return true;
}
// Two item texts equal (absent equals empty only when both are absent or empty).
inline bool SameItemText(const char* text, const std::string& value) {
  return value == (text ? text : "");
}

// The built-in pages.
INT_PTR CALLBACK AlbumPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK ThumbnailPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK FilePageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK PhotoPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK KeywordPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK LinkPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
// The hook of the default folder-mode thumbnail page: control 256 shows the item's path.
LRESULT FolderPathHook(HWND page, UINT message, WPARAM wParam, LPARAM lParam);

// ---- Pending edits ----------------------------------------------------------------------------
// Frees a pending copy: its own texts, user data and extension block; the icon data and the
// item's thumbnail it never owns. Null is ignored.
void FreePendingCopy(OverviewItem* copy);
// The memo copy of the album page (length with the NUL, 0 = none) for the apply step.
bool AlbumPageMemo(HWND albumPage, DWORD* length, const char** bytes);
// The apply step of OK and "更新(&A)": false when it was abandoned at an item.
bool ApplyPendingEdits(HWND sheet);
// Every item of the control loses its pending copy and is marked as not shown.
void DiscardPendingEdits(HWND control);
// The item's thumbnail header size read under the control's image mutex (false without one).
bool ItemThumbSize(HWND control, int index, int* width, int* height);
// The item's thumbnail copied under the image mutex (the caller frees it with DIB_Free);
// false without one.
bool CopyItemThumb(HWND control, int index, BITMAPINFOHEADER** header, BYTE** bits);
// The pending-copy rule for a change computed by `differs(item)` and applied by
// `set(target)`: returns true when a change was recorded or trimmed.
template <class Differs, class Set>
bool RecordEdit(PageRecord* record, int index, Differs differs, Set set) {
  if (!PageMayEdit(record)) return false;
  HWND page = record->page;
  auto* copy = reinterpret_cast<OverviewItem*>(
      kqImageOverView_PropertyMsg(page, PPM_GETEDITCOPY, static_cast<WPARAM>(index), 0));
  if (copy) {
    set(copy);
    kqImageOverView_PropertyMsg(page, PPM_TRIMEDITCOPY, static_cast<WPARAM>(index), 0);
  } else {
    auto* item = reinterpret_cast<OverviewItem*>(
        kqImageOverView_PropertyMsg(page, PPM_GETWORKITEM, static_cast<WPARAM>(index), 0));
    if (!item || !differs(item)) return false;
    copy = reinterpret_cast<OverviewItem*>(
        kqImageOverView_PropertyMsg(page, PPM_MAKEEDITCOPY, static_cast<WPARAM>(index), 0));
    if (!copy) return false;
    set(copy);
  }
  SendMessageA(record->state->sheet, PPM_CHANGED, 0, 0);
  return true;
}
