// The property sheet host: kqImageOV_OpenProperty, the sheet window with its top pages on a
// tab control, the page protocol as the sheet answers it, and the generic page procedure
// (caller's pages and the default of every built-in page).
#include <limits.h>
#include <string.h>

#include <mutex>
#include <new>
#include <set>
#include <vector>

#include "appcore.h"
#include "basekit.h"
#include "core.h"
#include "input.h"
#include "propsheet.h"
#include "uikit.h"

namespace {

// Across sheets of the process: the top page and the thumbnail page's sub-page that were
// current when the last sheet closed.
int g_rememberedTopPage = -1;
// Starts at the first sub-page, while the -1 of the top page counts as no choice and lets Build
// pick one.
int g_rememberedSubPage = 0;

// The windows whose DWLP_USER data is a sheet or page record.
std::mutex g_recordsLock;
// Callers hold g_recordsLock while they use the set. As a local static it is built on first use.
std::set<HWND>& RecordWindows() {
  static std::set<HWND> windows;
  return windows;
}
// A window is entered after its DWLP_USER is set and taken out before that is cleared, so
// PageRecordOf does not read the user data of a window that has no record.
void NoteRecordWindow(HWND window, bool live) {
  std::lock_guard<std::mutex> guard(g_recordsLock);
  if (live)
    RecordWindows().insert(window);
  else
    RecordWindows().erase(window);
}

// PageRecordOf returns this as a PageRecord for the sheet window, and the state and hook are read
// through that type, so the leading fields must lie as they do in PageRecord. The vectors run in
// parallel, indexed by top tab. Pages hold pointers into focus and subPage, so these must not be
// resized once the pages exist.
struct SheetRecord {
  PropertySheetState* state;
  HWND sheet;
  PageHookProc hook;
  DWORD hookData;
  std::vector<HWND> pages;
  std::vector<HWND> focus;
  std::vector<int> subPage;
  std::vector<int> kinds;
  HWND focusWindow;
};

// Pages share the sheet's state but are not state->sheet, so only the sheet window itself passes
// the test before the cast.
SheetRecord* SheetOf(HWND sheet) {
  PageRecord* any = PageRecordOf(sheet);
  return any && any->state->sheet == sheet ? reinterpret_cast<SheetRecord*>(any) : nullptr;
}

// Callers' kinds are split by range: 100 to 199 are sub-pages of the thumbnail page and 200
// upwards are top pages. Kind 150 is thus a sub-page and kind 200 a top page.
bool IsTopKind(int kind) {
  return kind == PROPPAGE_ALBUM || kind == PROPPAGE_THUMBNAIL || kind >= 200;
}
bool IsSubKind(int kind) {
  return (kind >= PROPPAGE_FILE && kind <= PROPPAGE_LINK) || (kind >= 100 && kind < 200);
}
bool IsCallerKind(int kind) { return kind >= 100; }

const char* DefaultTabText(int kind) {
  switch (kind) {
    case PROPPAGE_ALBUM:
      return "ｱﾙﾊﾞﾑ情報";
    case PROPPAGE_THUMBNAIL:
      return "ｻﾑﾈｲﾙ情報";
    case PROPPAGE_FILE:
      return "ﾌｧｲﾙ情報";
    case PROPPAGE_PHOTO:
      return "ﾌｫﾄ情報";
    case PROPPAGE_KEYWORDS:
      return "ｷｰﾜｰﾄﾞ";
    case PROPPAGE_LINK:
      return "ﾘﾝｸ";
    default:
      return "ｶｽﾀﾏｲｽﾞ情報";
  }
}

// Gives 0 for callers' kinds, which Resolve accepts only with a template of their own.
DWORD DefaultTemplate(int kind) {
  switch (kind) {
    case PROPPAGE_ALBUM:
      return 10007;
    case PROPPAGE_THUMBNAIL:
      return 10008;
    case PROPPAGE_FILE:
      return 10009;
    case PROPPAGE_PHOTO: {
      WNDCLASSA wc{};
      // The template depends on whether the date picker class is registered, because a dialog
      // normally fails to be created when a control's class is unknown.
      return GetClassInfoA(nullptr, DATETIMEPICK_CLASSA, &wc) ? 10046 : 10010;
    }
    case PROPPAGE_KEYWORDS:
      return 10011;
    case PROPPAGE_LINK:
      return 10012;
    default:
      return 0;
  }
}

// Kinds without a procedure of their own, callers' pages among them, run on GenericPageProc and
// act through their hook.
DLGPROC PageProcOf(int kind) {
  switch (kind) {
    case PROPPAGE_ALBUM:
      return AlbumPageProc;
    case PROPPAGE_THUMBNAIL:
      return ThumbnailPageProc;
    case PROPPAGE_FILE:
      return FilePageProc;
    case PROPPAGE_PHOTO:
      return PhotoPageProc;
    case PROPPAGE_KEYWORDS:
      return KeywordPageProc;
    case PROPPAGE_LINK:
      return LinkPageProc;
    default:
      return GenericPageProc;
  }
}

// The descriptor with its defaults filled in; false when it is dropped.
bool Resolve(const PropertyPageDesc& in, HINSTANCE instance, PropertyPageDesc* out) {
  *out = in;
  // A caller's page has no defaults to fall back on, so it is dropped unless module, template and
  // hook are all given.
  if (IsCallerKind(in.kind)) return in.module && in.templateId && in.hook;
  if (!IsTopKind(in.kind) && !IsSubKind(in.kind)) return false;
  if (!out->module) out->module = instance;
  if (!out->templateId) out->templateId = DefaultTemplate(in.kind);
  return true;
}

// The default page list of the control.
std::vector<PropertyPageDesc> DefaultPages(HWND control) {
  // A template of 0 and the null module are filled in later by Resolve.
  auto desc = [](int kind, DWORD templ = 0, PageHookProc hook = nullptr) {
    return PropertyPageDesc{kind, nullptr, nullptr, templ, hook, 0};
  };
  // A folder control gets two pages with their own templates and a path hook, and no album page.
  if (kqSendMsg(control, OVM_TESTSTYLE, OVS_FOLDER, 0))
    return {desc(PROPPAGE_THUMBNAIL, 10036, FolderPathHook), desc(PROPPAGE_FILE, 10037)};
  // An icon album gets the usual list without the photo page.
  if (kqSendMsg(control, OVM_GETMODE, 0, 0) == OVMODE_ICONALBUM)
    return {desc(PROPPAGE_ALBUM), desc(PROPPAGE_THUMBNAIL), desc(PROPPAGE_FILE),
            desc(PROPPAGE_KEYWORDS), desc(PROPPAGE_LINK)};
  return {desc(PROPPAGE_ALBUM), desc(PROPPAGE_THUMBNAIL), desc(PROPPAGE_FILE),
          desc(PROPPAGE_PHOTO), desc(PROPPAGE_KEYWORDS),  desc(PROPPAGE_LINK)};
}

HINSTANCE ResourceInstanceOf(HWND control) {
  // The control's answer comes first, then the instance stored in it, and the module itself last.
  if (auto answered =
          reinterpret_cast<HINSTANCE>(kqSendMsg(control, OVM_GETRESOURCEINSTANCE, 0, 0)))
    return answered;
  OverviewControl* c = LiveControl(control);
  return c && c->resourceInstance ? c->resourceInstance : ThumbgridModule();
}

void UpdateReadOnly(PropertySheetState* state) {
  // Read-only needs the style set and bit 0 of the extended style clear. It is worked out again at
  // each show and list fill, so a change takes effect while the sheet is open.
  state->readOnly = kqSendMsg(state->control, OVM_TESTSTYLE, OVS_READONLY, 0) &&
                    !(kqSendMsg(state->control, OVM_GETEXSTYLE, 0, 0) & 1);
}

// Without a hook the answer is 0, which callers take as "go on with the default".
LRESULT SheetHook(SheetRecord* s, UINT message, WPARAM wParam, LPARAM lParam) {
  return s->hook ? s->hook(s->sheet, message, wParam, lParam) : 0;
}

void ToPages(SheetRecord* s, UINT message, WPARAM wParam, LPARAM lParam) {
  // An entry is null if its dialog could not be created, or has not been created yet.
  for (HWND page : s->pages)
    if (page) SendMessageA(page, message, wParam, lParam);
}

}  // namespace

void PlaceTabPages(HWND parent, HWND tabs, const std::vector<HWND>& pages, int current) {
  RECT area{};
  GetWindowRect(tabs, &area);
  // The window rectangle is in screen coordinates and the pages are placed in the parent's.
  // Passing 2 points converts both corners.
  MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&area), 2);
  SendMessageA(tabs, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&area));
  // The pages lie over the tab control's body, directly above it in the z-order, and the tab
  // control leaves them out when it paints (a focus or selection change repaints it whole).
  SetWindowLongA(tabs, GWL_STYLE, GetWindowLongA(tabs, GWL_STYLE) | WS_CLIPSIBLINGS);
  for (size_t i = 0; i < pages.size(); ++i) {
    if (!pages[i]) continue;
    // Lets dialog keyboard navigation step into the page's controls.
    SetWindowLongA(pages[i], GWL_EXSTYLE,
                   GetWindowLongA(pages[i], GWL_EXSTYLE) | WS_EX_CONTROLPARENT);
    // Inserting behind the window just above the tabs puts the page directly over them. It is read
    // anew for each page, because the page placed last becomes that neighbour. When the neighbour
    // is the page itself, the order is already right and is left alone.
    HWND above = GetWindow(tabs, GW_HWNDPREV);
    SetWindowPos(pages[i], above ? above : HWND_TOP, area.left, area.top, area.right - area.left,
                 area.bottom - area.top, SWP_NOACTIVATE | (above == pages[i] ? SWP_NOZORDER : 0));
    ShowWindow(pages[i], static_cast<int>(i) == current ? SW_SHOW : SW_HIDE);
  }
  SendMessageA(tabs, TCM_SETCURSEL, static_cast<WPARAM>(current), 0);
}

namespace {

// Passes the item to the pages only if something changed. A hook that answers nonzero takes over
// fully, and currentItem is then not updated.
void ShowItemOnSheet(SheetRecord* s, WPARAM index) {
  PropertySheetState* state = s->state;
  UpdateReadOnly(state);
  if (SheetHook(s, PPM_SHOWITEM, index, 0)) return;
  auto* item = reinterpret_cast<OverviewItem*>(
      kqImageOverView_PropertyMsg(s->sheet, PPM_GETWORKITEM, index, 0));
  const int wanted = static_cast<int>(index);
  // Both marks must match. An item whose shownIndex was reset to -1 is shown again even if it is
  // the current one.
  if (item && item->shownIndex == wanted && state->currentItem == wanted) return;
  state->currentItem = wanted;
  ToPages(s, PPM_SHOWITEM, index, 0);
}

// Sets up the state, the page list and the pages, and then runs the opening messages. False comes
// only from the failed allocation, before a record is attached to the window.
bool Build(HWND sheet, const PropertySheetRequest* request) {
  auto* state = new (std::nothrow) PropertySheetState{};
  auto* s = new (std::nothrow) SheetRecord{};
  if (!state || !s) {
    delete state;
    delete s;
    return false;
  }
  HWND control = request->control;
  s->state = state;
  s->sheet = sheet;
  state->control = control;
  state->resourceInstance = ResourceInstanceOf(control);
  state->sheet = sheet;
  state->currentPage = request->firstPage < 0 ? g_rememberedTopPage : request->firstPage;
  state->currentItem = -1;
  state->folder = kqSendMsg(control, OVM_TESTSTYLE, OVS_FOLDER, 0) != 0;
  UpdateReadOnly(state);
  // Attached before any page is created, since pages reach the state and send messages to the
  // sheet during their own set-up.
  SetWindowLongPtrA(sheet, DWLP_USER, reinterpret_cast<LONG_PTR>(s));
  NoteRecordWindow(sheet, true);

  std::vector<PropertyPageDesc> list =
      request->pageCount > 0 && request->pages
          ? std::vector<PropertyPageDesc>(request->pages, request->pages + request->pageCount)
          : DefaultPages(control);
  std::vector<PropertyPageDesc> top, sub;
  PropertyPageDesc resolved{};
  for (const auto& d : list)
    if (IsTopKind(d.kind) && Resolve(d, state->resourceInstance, &resolved))
      top.push_back(resolved);
  // Sub-pages live on the thumbnail page, so without it they are left out.
  bool hasThumbnail = false;
  for (const auto& d : top) hasThumbnail |= d.kind == PROPPAGE_THUMBNAIL;
  if (hasThumbnail)
    for (const auto& d : list)
      if (IsSubKind(d.kind) && Resolve(d, state->resourceInstance, &resolved))
        sub.push_back(resolved);

  kqLayoutWindow(sheet, reinterpret_cast<HWND>(kqSendMsg(control, OVM_GETALBUMWINDOW, 0, 0)), 2, 0);

  const int count = static_cast<int>(kqSendMsg(control, OVM_GETITEMCOUNT, 0, 0));
  const int focusItem = static_cast<int>(kqSendMsg(control, OVM_GETFOCUSITEM, 0, 0));
  const int pages = static_cast<int>(top.size());
  auto indexOf = [&](int kind) {
    for (int i = 0; i < pages; ++i)
      if (top[i].kind == kind) return i;
    return -1;
  };
  const bool valid = state->currentPage >= 0 && state->currentPage < pages;
  // With no focused item the thumbnail page has nothing to show, so the album page is taken
  // instead. Where the wanted kind is absent, indexOf gives -1 and the first page is used.
  if (focusItem < 0) {
    if (!valid || top[state->currentPage].kind == PROPPAGE_THUMBNAIL)
      state->currentPage = indexOf(PROPPAGE_ALBUM);
  } else if (!valid) {
    state->currentPage = indexOf(PROPPAGE_THUMBNAIL);
  }
  if (state->currentPage < 0) state->currentPage = 0;
  // Keeps the item within the list: focus 7 of 5 items becomes 4, focus -1 of 5 becomes 0, and an
  // empty list gives -1.
  int current = focusItem;
  if (current >= count) current = count - 1;
  if (current < 0 && count > 0) current = 0;
  state->currentItem = current;

  // Sized before the loop because PageInit takes the addresses of the elements.
  s->pages.assign(pages, nullptr);
  s->focus.assign(pages, nullptr);
  s->subPage.assign(pages, g_rememberedSubPage);
  s->kinds.resize(pages);
  HWND tabs = GetDlgItem(sheet, 10256);
  // Holds PageMayEdit false while the controls are filled, so the changes this causes are not
  // taken for the user's edits.
  state->refreshing = 1;
  for (int i = 0; i < pages; ++i) {
    s->kinds[i] = top[i].kind;
    TCITEMA tab{};
    tab.mask = TCIF_TEXT;
    tab.pszText = const_cast<LPSTR>(top[i].tabText ? top[i].tabText : DefaultTabText(top[i].kind));
    SendMessageA(tabs, TCM_INSERTITEMA, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&tab));
    // Lives on the stack together with the sub list it points to. That is enough for
    // WM_INITDIALOG, which runs inside CreateDialogParamA, but a page must not keep these
    // pointers.
    PageInit init{state,
                  top[i].kind,
                  top[i].hook,
                  top[i].hookData,
                  &s->focus[i],
                  &s->subPage[i],
                  static_cast<int>(sub.size()),
                  sub.data()};
    s->pages[i] = CreateDialogParamA(top[i].module, MAKEINTRESOURCEA(top[i].templateId), sheet,
                                     PageProcOf(top[i].kind), reinterpret_cast<LPARAM>(&init));
  }
  PlaceTabPages(sheet, tabs, s->pages, state->currentPage);

  // Installed once the pages stand, so the sheet's hook sees none of the messages they sent while
  // being created. WM_INITDIALOG is the first it gets.
  s->hook = request->hook;
  s->hookData = request->hookData;
  SheetHook(s, WM_INITDIALOG, 0, static_cast<LPARAM>(s->hookData));

  // The pages learn the count and fill their lists before an item is shown.
  SendMessageA(sheet, PPM_SETCOUNT, static_cast<WPARAM>(count), 0);
  SendMessageA(sheet, PPM_FILLLISTS, 0, 0);
  SendMessageA(sheet, PPM_SHOWITEM, static_cast<WPARAM>(current), 0);
  // Both buttons start disabled; PPM_UPDATEBUTTONS enables them when a page reports a change.
  EnableWindow(GetDlgItem(sheet, 10010), FALSE);
  EnableWindow(GetDlgItem(sheet, IDOK), FALSE);
  state->refreshing = 0;
  // The comparison guards an empty page list, where currentPage is 0 but focus has no element.
  s->focusWindow = state->currentPage < pages ? s->focus[state->currentPage] : nullptr;
  // Passes the address, so the hook can replace the window before the focus is set.
  SendMessageA(sheet, PPM_FOCUSSLOT, reinterpret_cast<WPARAM>(&s->focusWindow), 0);
  SetFocus(s->focusWindow ? s->focusWindow : tabs);
  SendMessageA(sheet, PPM_INITDONE, 0, 0);
  return true;
}

LRESULT SheetNotify(SheetRecord* s, NMHDR* note) {
  if (!note || note->idFrom != 10256) return 0;
  PropertySheetState* state = s->state;
  // Comes before the switch, while currentPage still names the page being left, so its focus can
  // be stored in the right slot.
  if (note->code == TCN_SELCHANGING) {
    const int i = state->currentPage;
    HWND focus = GetFocus();
    if (i >= 0 && i < static_cast<int>(s->pages.size()))
      RememberTabFocus(note->hwndFrom, s->pages[i], &s->focus[i]);
    if (focus && focus != note->hwndFrom) s->focusWindow = focus;
  } else if (note->code == TCN_SELCHANGE) {
    SelectTabPage(note->hwndFrom, s->pages, s->focus, &state->currentPage);
  }
  return 0;
}

// Runs on WM_DESTROY. The hook is told first, while the pages still exist. The records stay until
// WM_NCDESTROY, because the pages use the shared state while they are destroyed.
void Destroy(SheetRecord* s) {
  PropertySheetState* state = s->state;
  SheetHook(s, WM_DESTROY, 0, 0);
  for (size_t i = 0; i < s->pages.size(); ++i) {
    if (s->kinds[i] == PROPPAGE_THUMBNAIL) g_rememberedSubPage = s->subPage[i];
    if (s->pages[i]) DestroyWindow(s->pages[i]);
  }
  g_rememberedTopPage = state->currentPage;
  // Copies not applied by now are dropped, which is what makes Cancel abandon the edits.
  if (!kqSendMsg(state->control, OVM_TESTSTYLE, OVS_READONLY, 0))
    DiscardPendingEdits(state->control);
  // The control may already be gone when the sheet closes along with it.
  if (IsWindow(state->control))
    SendMessageA(state->control, WM_PARENTNOTIFY, MAKEWPARAM(WM_DESTROY, GetDlgCtrlID(s->sheet)),
                 reinterpret_cast<LPARAM>(s->sheet));
}

// The control's re-sent messages.
bool FollowControl(SheetRecord* s, UINT message, WPARAM wParam) {
  HWND sheet = s->sheet;
  PropertySheetState* state = s->state;
  // True means the message was the control's and SheetProc is done with it.
  switch (message) {
    case OVM_NEWALBUM:
    case OVM_OPENALBUM:
      SendMessageA(sheet, PPM_FILLLISTS, 0, 0);
      SendMessageA(sheet, PPM_SHOWITEM, static_cast<WPARAM>(state->currentItem), 0);
      InvalidateRect(sheet, nullptr, TRUE);
      SendMessageA(sheet, PPM_UPDATEBUTTONS, 0, 0);
      return true;
    case OVM_SETITEMCOUNT: {
      const int count = static_cast<int>(kqSendMsg(state->control, OVM_GETITEMCOUNT, 0, 0));
      SendMessageA(sheet, PPM_SETCOUNT, static_cast<WPARAM>(count), 0);
      // Moves back to the last item if the current one fell away: item 7 with 5 left becomes 4,
      // and an emptied list gives -1.
      SendMessageA(
          sheet, PPM_SHOWITEM,
          static_cast<WPARAM>(state->currentItem < count - 1 ? state->currentItem : count - 1), 0);
      SendMessageA(sheet, PPM_CHANGED, 0, 0);
      return true;
    }
    case OVM_UPDATEITEM:
    case OVM_RESETITEMTHUMB:
      // Other items do not change the view, but they can still affect the buttons.
      if (static_cast<int>(wParam) == state->currentItem || state->currentItem < 0)
        SendMessageA(sheet, PPM_SHOWITEM, wParam, 0);
      SendMessageA(sheet, PPM_CHANGED, 0, 0);
      return true;
    case OVM_MOVEITEM:
      // The position stays the same while another item may now lie there.
      SendMessageA(sheet, PPM_SHOWITEM, static_cast<WPARAM>(state->currentItem), 0);
      SendMessageA(sheet, PPM_CHANGED, 0, 0);
      return true;
    case OVM_SETFOCUSITEM:
      // Asks the control which item has the focus instead of relying on the message's parameter.
      SendMessageA(sheet, PPM_SHOWITEM,
                   static_cast<WPARAM>(kqSendMsg(state->control, OVM_GETFOCUSITEM, 0, 0)), 0);
      return true;
    case OVB_BUSYSTATE:
      SendMessageA(sheet, PPM_CHANGED, 0, 0);
      return true;
    default:
      return false;
  }
}

// A page record of the sheet's pages found by kind (top pages, then their sub-pages).
HWND FindPage(SheetRecord* s, int kind) {
  for (size_t i = 0; i < s->pages.size(); ++i)
    if (s->pages[i] && s->kinds[i] == kind) return s->pages[i];
  for (HWND top : s->pages) {
    if (!top) continue;
    int count = 0;
    HWND* subs = nullptr;
    // A page without sub-pages answers with a count of 0 and null, as the generic page does, so
    // the loop is skipped.
    SendMessageA(top, PPM_GETPAGES, reinterpret_cast<WPARAM>(&count),
                 reinterpret_cast<LPARAM>(&subs));
    for (int i = 0; i < count && subs; ++i)
      if (PageRecord* r = PageRecordOf(subs[i]); r && r->kind == kind) return subs[i];
  }
  return nullptr;
}

LRESULT SheetMessage(SheetRecord* s, UINT message, WPARAM wParam, LPARAM lParam) {
  HWND sheet = s->sheet;
  PropertySheetState* state = s->state;
  switch (message) {
    case PPM_SHOWITEM:
      ShowItemOnSheet(s, wParam);
      return 1;
    case PPM_QUERYMODIFIED: {
      if (SheetHook(s, message, wParam, lParam)) return 1;
      int* result = reinterpret_cast<int*>(wParam);
      *result = 0;
      // Once one page has set the result, the others are not asked.
      for (HWND page : s->pages)
        if (page && !*result) SendMessageA(page, PPM_QUERYMODIFIED, wParam, 0);
      return 1;
    }
    case PPM_UPDATEBUTTONS: {
      if (SheetHook(s, message, wParam, lParam)) return 1;
      int modified = 0;
      // Sent through the sheet itself rather than straight to the pages, so a hook can answer the
      // question.
      SendMessageA(sheet, PPM_QUERYMODIFIED, reinterpret_cast<WPARAM>(&modified), 0);
      EnableWindow(GetDlgItem(sheet, 10010), modified == 1);
      EnableWindow(GetDlgItem(sheet, IDOK), modified == 1);
      ToPages(s, PPM_UPDATEBUTTONS, 0, 0);
      return 1;
    }
    case PPM_CHANGED:
      SendMessageA(sheet, PPM_UPDATEBUTTONS, 0, 0);
      return 1;
    case PPM_GETPAGERECORD:
    case PPM_GETPAGEWINDOW: {
      HWND page = FindPage(s, static_cast<int>(wParam));
      if (message == PPM_GETPAGEWINDOW)
        *reinterpret_cast<HWND*>(lParam) = page;
      else
        *reinterpret_cast<PageRecord**>(lParam) = page ? PageRecordOf(page) : nullptr;
      return 1;
    }
    case PPM_GETPAGEINDEX: {
      // Searches only the top tabs; -1 stands for a page that is absent or could not be created.
      int found = -1;
      for (size_t i = 0; i < s->kinds.size() && found < 0; ++i)
        if (s->pages[i] && s->kinds[i] == static_cast<int>(wParam)) found = static_cast<int>(i);
      *reinterpret_cast<int*>(lParam) = found;
      return 1;
    }
    case PPM_GETPAGES:
      *reinterpret_cast<int*>(wParam) = static_cast<int>(s->pages.size());
      *reinterpret_cast<HWND**>(lParam) = s->pages.data();
      return 1;
    case PPM_FILLLISTS: {
      UpdateReadOnly(state);
      // The old value is put back rather than 0, because Build sends this message while it still
      // holds refreshing at 1.
      const SHORT old = state->refreshing;
      state->refreshing = 1;
      if (!SheetHook(s, message, wParam, lParam)) ToPages(s, message, wParam, lParam);
      state->refreshing = old;
      return 1;
    }
    case PPM_SETCOUNT:
      if (SheetHook(s, message, wParam, lParam)) return 1;
      state->itemCount = static_cast<int>(wParam);
      ToPages(s, message, wParam, lParam);
      return 1;
    case PPM_INITDONE:
    case PPM_FOCUSSLOT:
      // The hook's answer is not used: these two messages only inform it.
      SheetHook(s, message, wParam, lParam);
      return 1;
    default:
      return 0;
  }
}

LRESULT SheetCommand(SheetRecord* s, WPARAM wParam, LPARAM lParam) {
  HWND sheet = s->sheet;
  if (SheetHook(s, WM_COMMAND, wParam, lParam)) return 1;
  const int id = LOWORD(wParam);
  if (id == IDOK || id == 10010) {
    // The pages see the button before the copies are written, so they can still act on it.
    for (HWND page : s->pages)
      if (page) SendMessageA(page, WM_COMMAND, wParam, lParam);
    // An abandoned apply leaves the sheet open, also for OK. DestroyWindow frees the sheet's
    // record through WM_NCDESTROY, so s must not be used after it.
    if (ApplyPendingEdits(sheet) && id == IDOK) DestroyWindow(sheet);
    return 1;
  }
  if (id == IDCANCEL) {
    DestroyWindow(sheet);
    return 1;
  }
  return 0;
}

LRESULT Wheel(SheetRecord* s, UINT message, WPARAM wParam, LPARAM lParam) {
  HWND target = s->state->wheelTarget;
  // WM_MOUSEWHEEL gets no fallback to the focus window: it goes there first and rises to the
  // parent when unhandled, so sending it back would go round in circles. The sheet is excluded as
  // a target for the same reason.
  if (!target && message != WM_MOUSEWHEEL) target = GetFocus();
  if (target && target != s->sheet) SendMessageA(target, message, wParam, lParam);
  return 1;
}

INT_PTR CALLBACK SheetProc(HWND sheet, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    if (!lParam || !Build(sheet, reinterpret_cast<const PropertySheetRequest*>(lParam)))
      DestroyWindow(sheet);
    // FALSE keeps the dialog manager from moving the focus that Build has set.
    return FALSE;
  }
  SheetRecord* s = SheetOf(sheet);
  // Some messages arrive before WM_INITDIALOG, when no record is attached yet.
  if (!s) return FALSE;
  // The last message of the window, so the state and the record can be freed here.
  if (message == WM_NCDESTROY) {
    NoteRecordWindow(sheet, false);
    SetWindowLongPtrA(sheet, DWLP_USER, 0);
    delete s->state;
    delete s;
    return FALSE;
  }
  // The registered number is known only at run time and cannot be a case label.
  if (message == RegisteredMessageId(RM_WHEEL) || message == WM_MOUSEWHEEL) {
    SetWindowLongPtrA(sheet, DWLP_MSGRESULT, Wheel(s, message, wParam, lParam));
    return TRUE;
  }
  if (FollowControl(s, message, wParam)) return TRUE;
  LRESULT result = 0;
  switch (message) {
    case WM_ACTIVATE:
      kqImageOV_SetHook(LOWORD(wParam) == WA_ACTIVE || LOWORD(wParam) == WA_CLICKACTIVE);
      return FALSE;
    case WM_COMMAND:
      return SheetCommand(s, wParam, lParam) ? TRUE : FALSE;
    case WM_NOTIFY:
      if (SheetHook(s, message, wParam, lParam)) return TRUE;
      SheetNotify(s, reinterpret_cast<NMHDR*>(lParam));
      return TRUE;
    case WM_DESTROY:
      Destroy(s);
      return FALSE;
    case WM_HELP:
      return GenericPageProc(sheet, message, wParam, lParam);
    default:
      // Relies on PPM_SHOWITEM being the lowest and PPM_SETCOUNT the highest number of the page
      // protocol.
      if (message < PPM_SHOWITEM || message > PPM_SETCOUNT) return FALSE;
      result = SheetMessage(s, message, wParam, lParam);
      // A dialog procedure's return value only says that the message was handled; the sender
      // receives what is stored in DWLP_MSGRESULT.
      SetWindowLongPtrA(sheet, DWLP_MSGRESULT, result);
      return TRUE;
  }
}

// ---- Generic page procedure -------------------------------------------------------------------

struct GenericPage {
  PageRecord base;
};

void ShowGeneric(PageRecord* r, WPARAM index) {
  auto* item = reinterpret_cast<OverviewItem*>(
      kqImageOverView_PropertyMsg(r->page, PPM_GETWORKITEM, index, 0));
  // Skips the hook only if both the item and this page already stand at the index.
  if (item && item->shownIndex == static_cast<int>(index) &&
      r->itemIndex == static_cast<int>(index))
    return;
  r->itemIndex = static_cast<int>(index);
  // Keeps PageMayEdit false while the hook fills the controls.
  r->showing = 1;
  CallPageHook(r, PPM_SHOWITEM, index, 0);
  r->showing = 0;
}

// The hook may handle the request. Otherwise the help window opens only with a context number and
// a non-empty help file name.
LRESULT Help(PageRecord* r, HWND window, LPARAM lParam) {
  if (r && CallPageHook(r, WM_HELP, 0, lParam)) return 1;
  auto* info = reinterpret_cast<HELPINFO*>(lParam);
  LPCSTR file = IPI_GetHelpTopic();
  if (info && info->dwContextId && file && *file)
    WinHelpA(window, file, HELP_CONTEXTPOPUP, info->dwContextId);
  return 1;
}

}  // namespace

const char* DefaultTabTextOf(int kind) { return DefaultTabText(kind); }
DLGPROC PageProcOfKind(int kind) { return PageProcOf(kind); }

// Stores the page's direct child rather than the focused window itself: for the edit field inside
// a combo box that is the combo box. The slot keeps its old value when the focus lies outside the
// page.
void RememberTabFocus(HWND tabs, HWND page, HWND* slot) {
  HWND focus = GetFocus();
  if (focus && page && IsChild(page, focus)) {
    HWND direct = focus;
    while (GetParent(direct) && GetParent(direct) != page) direct = GetParent(direct);
    *slot = direct;
  }
  // While an arrow key is down the tabs take the focus, as the user may be stepping through them.
  if ((GetKeyState(VK_LEFT) & 0x8000) || (GetKeyState(VK_RIGHT) & 0x8000)) SetFocus(tabs);
}

void SelectTabPage(HWND tabs, const std::vector<HWND>& pages, const std::vector<HWND>& focus,
                   int* current) {
  const int chosen = static_cast<int>(SendMessageA(tabs, TCM_GETCURSEL, 0, 0));
  // With no valid selection the current page and its visibility stay as they are.
  if (chosen < 0 || chosen >= static_cast<int>(pages.size())) return;
  *current = chosen;
  for (size_t i = 0; i < pages.size(); ++i)
    if (pages[i]) ShowWindow(pages[i], static_cast<int>(i) == chosen ? SW_SHOW : SW_HIDE);
  // The remembered control may have been destroyed since, and the list may be shorter than the
  // pages.
  if (chosen < static_cast<int>(focus.size()) && focus[chosen] && IsWindow(focus[chosen]))
    SetFocus(focus[chosen]);
}

// Cuts to at most maxBytes without splitting a two-byte character. Two such characters cut at 3
// bytes leave 2. A lead byte at the very end of the text counts as a single byte.
std::string CutOnCharBoundary(const std::string& text, size_t maxBytes) {
  size_t end = 0;
  while (end < text.size()) {
    const size_t step =
        IsDBCSLeadByte(static_cast<BYTE>(text[end])) && end + 1 < text.size() ? 2 : 1;
    if (end + step > maxBytes) break;
    end += step;
  }
  return text.substr(0, end);
}

// Reads an optional sign and digits, stops at the first other character and limits the result to
// the int range. "-12ab" gives -12, "2147483648" gives INT_MAX, and a text without digits gives 0.
long long ParseDecimal(const char* text) {
  while (*text == ' ' || *text == '\t') ++text;
  const bool negative = *text == '-';
  if (*text == '-' || *text == '+') ++text;
  long long value = 0;
  for (; *text >= '0' && *text <= '9'; ++text) {
    value = value * 10 + (*text - '0');
    if (value > INT_MAX) {
      // Pinned just above INT_MAX with the remaining digits skipped, so a long number cannot
      // overflow value.
      value = static_cast<long long>(INT_MAX) + 1;
      while (*text >= '0' && *text <= '9') ++text;
      break;
    }
  }
  if (negative) return value > INT_MAX ? INT_MIN : -value;
  return value > INT_MAX ? INT_MAX : value;
}

// With selected set it reads the chosen list row, because the edit field still holds the old text
// while CBN_SELCHANGE is handled. Otherwise it reads the window text. No selection gives an empty
// string.
std::string ComboText(HWND combo, bool selected) {
  std::string text;
  if (selected) {
    const LRESULT index = SendMessageA(combo, CB_GETCURSEL, 0, 0);
    const LRESULT length =
        index == CB_ERR ? CB_ERR : SendMessageA(combo, CB_GETLBTEXTLEN, index, 0);
    if (length == CB_ERR) return text;
    text.resize(static_cast<size_t>(length) + 1);
    SendMessageA(combo, CB_GETLBTEXT, index, reinterpret_cast<LPARAM>(text.data()));
  } else {
    text.resize(static_cast<size_t>(GetWindowTextLengthA(combo)) + 1);
    GetWindowTextA(combo, text.data(), static_cast<int>(text.size()));
  }
  // The buffer had room for the NUL; this trims the string to the text actually received.
  text.resize(strlen(text.c_str()));
  return text;
}

// Null for a window not in the set, so any window may be asked. The record lives only as long as
// its window.
PageRecord* PageRecordOf(HWND window) {
  {
    std::lock_guard<std::mutex> guard(g_recordsLock);
    if (!RecordWindows().count(window)) return nullptr;
  }
  return reinterpret_cast<PageRecord*>(GetWindowLongPtrA(window, DWLP_USER));
}

PropertySheetState* SheetStateOf(HWND window) {
  PageRecord* r = PageRecordOf(window);
  return r ? r->state : nullptr;
}

// The size may exceed PageRecord for pages that keep more data behind it. The block is raw zeroed
// memory on which no constructor runs. On failure the page is destroyed and the caller must return
// at once.
PageRecord* MakePageRecord(HWND page, LPARAM init, size_t size) {
  const auto* in = reinterpret_cast<const PageInit*>(init);
  void* block = in ? ::operator new(size, std::nothrow) : nullptr;
  if (!block) {
    DestroyWindow(page);
    return nullptr;
  }
  memset(block, 0, size);
  auto* r = static_cast<PageRecord*>(block);
  r->state = in->state;
  r->page = page;
  r->hookData = in->hookData;
  r->kind = in->kind;
  r->focusSlot = in->focusSlot;
  r->itemIndex = -1;
  SetWindowLongPtrA(page, DWLP_USER, reinterpret_cast<LONG_PTR>(r));
  NoteRecordWindow(page, true);
  return r;  // the hook is installed after the page's own set-up
}

// Closes a page's set-up in a fixed order. PPM_INITDONE goes out before the hook is installed, so
// the hook's first message is WM_INITDIALOG. The slot is written after that, and with slotMessage
// set the sheet's hook can still change it before the focus moves.
void FinishPageInit(PageRecord* r, LPARAM init, HWND focus, bool slotMessage) {
  SendMessageA(r->page, PPM_INITDONE, 0, 0);
  r->hook = reinterpret_cast<const PageInit*>(init)->hook;
  CallPageHook(r, WM_INITDIALOG, 0, static_cast<LPARAM>(r->hookData));
  if (r->focusSlot) *r->focusSlot = focus;
  if (slotMessage)
    SendMessageA(r->state->sheet, PPM_FOCUSSLOT, reinterpret_cast<WPARAM>(r->focusSlot), 0);
  if (r->focusSlot && *r->focusSlot) SetFocus(*r->focusSlot);
}

LRESULT CallPageHook(PageRecord* r, UINT message, WPARAM wParam, LPARAM lParam) {
  return r && r->hook ? r->hook(r->page, message, wParam, lParam) : 0;
}

// Tells a user's change from a notification caused by the program filling the controls.
bool PageMayEdit(const PageRecord* r) { return !r->showing && !r->state->refreshing; }

void SetPageFocus(PageRecord* r, HWND control) {
  if (r->focusSlot) *r->focusSlot = control;
}

void ShowText(HWND page, int id, LPCSTR text) {
  if (HWND control = GetDlgItem(page, id)) kqSetWindowText(control, text ? text : "");
}

// Shows one of two controls by read-only state. Both receive the text, so a later switch finds it
// in place; either control may be missing from the template.
void ShowEditPair(HWND page, int editId, int readOnlyId, bool readOnly, bool enabled, LPCSTR text) {
  HWND edit = GetDlgItem(page, editId), shown = GetDlgItem(page, readOnlyId);
  if (shown) {
    ShowWindow(shown, readOnly ? SW_SHOW : SW_HIDE);
    EnableWindow(shown, enabled);
    SendMessageA(shown, EM_SETREADONLY, TRUE, 0);
  }
  if (edit) {
    ShowWindow(edit, readOnly ? SW_HIDE : SW_SHOW);
    EnableWindow(edit, enabled);
  }
  ShowText(page, editId, text);
  ShowText(page, readOnlyId, text);
}

INT_PTR CALLBACK GenericPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
  PageRecord* r = PageRecordOf(page);
  // Stores the result for the sender and reports the message as handled.
  auto answer = [&](LRESULT value) {
    SetWindowLongPtrA(page, DWLP_MSGRESULT, value);
    return TRUE;
  };
  if (message == WM_INITDIALOG) {
    if (r) return FALSE;  // a built-in page's own set-up ran already
    const auto* in = reinterpret_cast<const PageInit*>(lParam);
    r = MakePageRecord(page, lParam, sizeof(PageRecord));
    if (!r) return FALSE;
    // The item is set before the hook is installed, so the hook receives WM_INITDIALOG before any
    // PPM_SHOWITEM.
    SendMessageA(page, PPM_SHOWITEM, static_cast<WPARAM>(r->state->currentItem), 0);
    if (r->focusSlot) *r->focusSlot = GetDlgItem(page, 256);
    SendMessageA(r->state->sheet, PPM_FOCUSSLOT, reinterpret_cast<WPARAM>(r->focusSlot), 0);
    if (r->focusSlot && *r->focusSlot) SetFocus(*r->focusSlot);
    SendMessageA(page, PPM_INITDONE, 0, 0);
    r->hook = in->hook;
    CallPageHook(r, WM_INITDIALOG, 0, static_cast<LPARAM>(r->hookData));
    return FALSE;
  }
  if (!r) return FALSE;
  switch (message) {
    case WM_NCDESTROY:
      // Taken out of the set first, so the record cannot be found while it is being freed. The raw
      // delete matches the allocation in MakePageRecord.
      NoteRecordWindow(page, false);
      SetWindowLongPtrA(page, DWLP_USER, 0);
      ::operator delete(r);
      return FALSE;
    case WM_HELP:
      return answer(Help(r, page, lParam));
    case WM_COMMAND: {
      const LRESULT result = CallPageHook(r, message, wParam, lParam);
      const int id = LOWORD(wParam);
      // Each command except these three may mean an edit, so the sheet is asked to update its
      // buttons.
      if (id != IDOK && id != 10010 && id != 10090)
        SendMessageA(r->state->sheet, PPM_CHANGED, 0, 0);
      return answer(result);
    }
    case PPM_SHOWITEM:
      ShowGeneric(r, wParam);
      return answer(1);
    case PPM_CHANGED:
    case PPM_GETPAGERECORD:
    case PPM_GETPAGEWINDOW:
      return answer(SendMessageA(r->state->sheet, message, wParam, lParam));
    case PPM_GETPAGES:
      if (wParam) *reinterpret_cast<int*>(wParam) = 0;
      if (lParam) *reinterpret_cast<HWND**>(lParam) = nullptr;
      return answer(1);
    case PPM_GETHOOKDATA:
      // Hands out the address, so the hook can also change its value.
      if (lParam) *reinterpret_cast<DWORD**>(lParam) = &r->hookData;
      return answer(1);
    case WM_DESTROY:
      CallPageHook(r, message, wParam, lParam);
      return FALSE;
    default:
      // What the hook leaves (0) is the dialog's default: painting, erasing, colours.
      if (const LRESULT result = CallPageHook(r, message, wParam, lParam)) return answer(result);
      return FALSE;
  }
}

// Opens the sheet modeless and returns its window. The request is read while CreateDialogParamA
// runs, so it need not outlive the call.
PF_EXTERN_C PF_API HWND kqImageOV_OpenProperty(PropertySheetRequest* request) try {
  if (!request) return nullptr;
  HWND control = request->control;
  // A caller's instance serves the sheet's template only; Build looks up the instance for the page
  // templates from the control.
  HINSTANCE instance = request->instance ? request->instance : ResourceInstanceOf(control);
  DWORD templ = request->templateId;
  if (!templ) templ = kqSendMsg(control, OVM_TESTSTYLE, OVS_FOLDER, 0) ? 10035 : 10006;
  HWND owner = reinterpret_cast<HWND>(kqSendMsg(control, OVM_GETALBUMWINDOW, 0, 0));
  return CreateDialogParamA(instance, MAKEINTRESOURCEA(templ), owner, SheetProc,
                            reinterpret_cast<LPARAM>(request));
}
PF_BOUNDARY(nullptr)
