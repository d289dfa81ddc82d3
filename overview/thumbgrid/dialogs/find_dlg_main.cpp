// The find dialog: a modeless dialog over one overview control whose tab pages compose a find
// condition; its buttons run the control's find operations on that condition.
#include <string.h>

#include <vector>

#include "appcore.h"
#include "commands.h"
#include "core.h"
#include "find_dlg.h"
#include "propsheet.h"
#include "uikit.h"

namespace {

constexpr int kTabs = 300, kTitle = 260, kCase = 261;
// Command treats kFindAll to kPrevious as one id range, so 10 to 13 must stay contiguous and hold
// nothing but the search buttons.
constexpr int kFindAll = 10, kFindTop = 11, kNext = 12, kPrevious = 13, kNew = 20, kProperties = 21;

enum Mode { kNormal, kIconAlbum, kFolder };

struct PageForm {
  const char* tab;
  int templateId, pickerTemplateId;  // 0: no picker form
  FindPageKind kind;
};

// A row's index is also its tab index and its index into pages, focus and blocks of DialogState.
// CreatePages states the row counts by hand, and those arrays hold four, so a new row means
// changing both.
const PageForm kNormalPages[] = {{"ﾌｧｲﾙ情報", 10014, 0, kFindFilePage},
                                 {"ﾌｫﾄ情報", 10015, 10047, kFindPhotoPage},
                                 {"ｷｰﾜｰﾄﾞ", 10016, 0, kFindKeywordPage},
                                 {"ﾘﾝｸ", 10017, 0, kFindLinkPage}};
const PageForm kIconPages[] = {{"ﾌｧｲﾙ情報", 10014, 0, kFindFilePage},
                               {"ｷｰﾜｰﾄﾞ", 10016, 0, kFindKeywordPage},
                               {"ﾘﾝｸ", 10017, 0, kFindLinkPage}};
const PageForm kFolderPages[] = {{"ﾌｧｲﾙ情報", 10039, 0, kFindFilePage},
                                 {"日付", 10040, 10048, kFindDatePage}};

// Allocated in Init, reached through DWLP_USER and freed in Destroy. The blocks point back into
// this struct, at the condition and the focus slots, so it must not be moved or copied while pages
// exist.
struct DialogState {
  FindDialogParam param;  // its condition is the working copy
  int mode;
  int pageCount;
  HWND pages[4];
  HWND focus[4];
  FindDialogPage blocks[4];
  int current;  // the tab shown
  // The control's selection unit as last reported; searching is offered only while it is 0.
  int selUnit;
  // Set while Refresh fills the title controls, so that Command does not take their change
  // notifications for user input.
  int busy;
};

// This is a plain index, not a page kind, so it can mean another page in another mode. CreatePages
// resets it when it is too large: 3 from the normal set becomes 0 in the folder set of two.
int g_lastTab = 0;  // the tab shown when the last find dialog closed

// Null until Init has stored the state and again once Destroy has cleared it; the dialog procedure
// then ignores the message.
DialogState* StateOf(HWND dialog) {
  return reinterpret_cast<DialogState*>(GetWindowLongPtrA(dialog, DWLP_USER));
}

FindCondition* Working(DialogState* s) { return &s->param.condition; }

void ToPages(DialogState* s, UINT message, WPARAM wParam, LPARAM lParam) {
  for (int i = 0; i < s->pageCount; ++i)
    if (s->pages[i]) SendMessageA(s->pages[i], message, wParam, lParam);
}

// The control runs a search with exactly the working condition.
bool ControlRunsCondition(DialogState* s) {
  FindCondition active{};
  active.size = FINDCONDITION_SIZE;
  if (!kqSendMsg(s->param.control, OVM_GETFINDCONDITION, 0, reinterpret_cast<LPARAM>(&active)))
    return false;
  // Compare before the free below, which releases the texts of the fetched condition. Flags count
  // too, so ticking the case box after a search makes this false until the next search.
  const bool same = FindConditionsEqual(active, *Working(s));
  kqSendMsg(s->param.control, OVM_FREEFINDCONDITION, 0, reinterpret_cast<LPARAM>(&active));
  return same;
}

void UpdateButtons(HWND dialog, DialogState* s) {
  const bool any = !FindConditionEmpty(*Working(s));
  const bool search = any && s->selUnit == 0;
  // Next and Previous continue the control's own search, so they need a focus item to step from
  // and a control condition equal to the one on screen. The costly fetch and compare comes last
  // and is skipped when an earlier test fails.
  const bool step =
      search && kqSendMsg(s->param.control, OVM_GETFOCUSITEM, 0, 0) >= 0 && ControlRunsCondition(s);
  EnableWindow(GetDlgItem(dialog, kNew), any);
  EnableWindow(GetDlgItem(dialog, kFindAll), search);
  EnableWindow(GetDlgItem(dialog, kFindTop), search);
  EnableWindow(GetDlgItem(dialog, kNext), step);
  EnableWindow(GetDlgItem(dialog, kPrevious), step);
}

// `first` marks the call from Init: it adds the blank list entry and leaves the pages alone. Later
// calls also put ranges in order and pass `reset` on to the pages.
void Refresh(HWND dialog, DialogState* s, bool first, LPARAM reset) {
  FindCondition* c = Working(s);
  s->busy = 1;
  if (HWND title = GetDlgItem(dialog, kTitle)) {
    // Choosing the blank entry clears the title criterion, since ReplaceFindKey turns empty text
    // into no text.
    if (first) SendMessageA(title, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(""));
    ShowFindKey(title, c->titleKey);
    CheckDlgButton(dialog, kCase, c->flags & FINDFLAG_CASE ? BST_CHECKED : BST_UNCHECKED);
  }
  s->busy = 0;
  if (!first) {
    // Must come before the pages are refreshed so that they show the ordered values: image numbers
    // 50 to 10 appear as 10 to 50.
    NormaliseFindCondition(c);
    ToPages(s, OVDLG_REFRESH, 0, reset);
  }
}

// The found list becomes the selection, one single-item range per item, the last notifying.
void SelectFound(HWND control, int count) {
  std::vector<INT> found(static_cast<size_t>(count));
  // The returned count replaces the expected one, so the loop below covers only entries that were
  // really filled in.
  count = static_cast<int>(kqSendMsg(control, OVM_GETFOUNDITEMS, static_cast<WPARAM>(count),
                                     reinterpret_cast<LPARAM>(found.data())));
  if (count <= 0) {
    kqSendMsg(control, OVM_SELECTALL, MAKELONG(0, 1), 0);
    return;
  }
  for (int i = 0; i < count; ++i) {
    // Of equal neighbours only the last is selected: for 3, 7, 7 the first 7 is skipped. The final
    // entry has no successor and is never skipped, so the notifying call always goes out.
    if (i + 1 < count && found[i] == found[i + 1]) continue;
    SelectRange range{found[i], 0, i == 0 ? 0 : 1};
    kqSendMsg(control, OVM_SETANCHOR, static_cast<WPARAM>(found[i]), 0);
    kqSendMsg(control, OVM_SELECTRANGE, reinterpret_cast<WPARAM>(&range),
              MAKELONG(1, i + 1 == count ? 1 : 0));
  }
  // The early return above guarantees count > 0, so this index is valid.
  const int last = found[count - 1];
  kqSendMsg(control, OVM_SCROLLTOITEM, static_cast<WPARAM>(last), 0x30);
  kqSendMsg(control, OVM_SETFOCUSITEM, static_cast<WPARAM>(last), 0x110001);
}

// Both branches run on to the common end, which restores the cursor, closes the progress report
// and tells the album owner. An early return added here would leave PROGRESS_BEGIN without its
// end.
void Search(HWND dialog, DialogState* s, int button) {
  HWND control = s->param.control;
  const LPARAM condition = reinterpret_cast<LPARAM>(Working(s));
  ReportProgress(control, PROGRESS_OP_FIND, PROGRESS_BEGIN);
  ShowCommandCursor(control, 10003);
  if (button == kFindAll) {
    const int n = static_cast<int>(kqSendMsg(control, OVM_FINDALL, 0, condition));
    if (n <= 0)
      kqSendMsg(control, OVM_SELECTALL, MAKELONG(0, 1), 0);
    else
      SelectFound(control, n);
  } else {
    // OVM_FINDSTART hands over the condition and OVM_FINDNEXT carries none, so this order is
    // required.
    kqSendMsg(control, OVM_FINDSTART, static_cast<WPARAM>(-1), condition);
    const int found = static_cast<int>(kqSendMsg(control, OVM_FINDNEXT, 0, 0));
    // Item 0 is a valid hit; only a negative result means nothing was found.
    if (found < 0)
      kqSendMsg(control, OVM_SELECTALL, MAKELONG(0, 1), 0);
    else
      ShowFoundItem(control, found);
  }
  ShowCommandCursor(control, 10001);
  ReportProgress(control, PROGRESS_OP_FIND, PROGRESS_END);
  NotifyAlbumOwner(control, OVN_FINDDONE, dialog);
  // The control may now run the working condition, which is what can enable Next and Previous.
  UpdateButtons(dialog, s);
}

// "新しい条件": the texts and criteria go, the flags (case, keyword and date kind) stay.
void NewCondition(HWND dialog, DialogState* s) {
  FindCondition* c = Working(s);
  // Saved first because the whole struct is overwritten below.
  const DWORD flags = c->flags;
  // The texts must be freed before the assignment, which would otherwise drop the only pointers to
  // them.
  kqSendMsg(s->param.control, OVM_FREEFINDCONDITION, 0, reinterpret_cast<LPARAM>(c));
  *c = FindCondition{};
  c->size = FINDCONDITION_SIZE;
  c->flags = flags;
  kqSendMsg(s->param.control, OVM_FINDRESET, 0, 0);
  // The pages first get a refresh with reset 1; Refresh then updates the title controls and sends
  // the pages a second one with 0.
  ToPages(s, OVDLG_REFRESH, 0, 1);
  Refresh(dialog, s, false, 0);
  UpdateButtons(dialog, s);
}

void Command(HWND dialog, DialogState* s, int id, int code, HWND from) {
  const bool search = id >= kFindAll && id <= kPrevious;
  // Brings reversed ranges into order, on screen as well, before the condition is used.
  if (search || id == kNew) Refresh(dialog, s, false, 0);
  switch (id) {
    case kFindAll:
    case kFindTop:
      Search(dialog, s, id);
      return;
    case kNext:
    case kPrevious:
      // The control's own command does the step; UpdateButtons allows it only while both
      // conditions agree.
      SendMessageA(s->param.control, WM_COMMAND, id == kNext ? IDM_FINDNEXT : IDM_FINDPREV, 0);
      UpdateButtons(dialog, s);
      return;
    case kNew:
      NewCondition(dialog, s);
      return;
    case kProperties:
      SendMessageA(s->param.control, WM_COMMAND, IDM_PROPERTIES, 0);
      return;
    case IDCANCEL:
      // Closing only hides the dialog, so its condition and current tab survive until WM_DESTROY.
      ShowWindow(dialog, SW_HIDE);
      return;
  }
  // Tested after the buttons, because only the title and case controls are written by Refresh.
  if (s->busy) return;
  if (id == kTitle && (code == 0 || code == CBN_SELCHANGE || code == CBN_EDITCHANGE)) {
    // At CBN_SELCHANGE a combo's edit field still holds the old text, so ComboText is told when
    // the change came from the list. npos sets no length limit.
    ReplaceFindKey(&Working(s)->titleKey, ComboText(from, code == CBN_SELCHANGE),
                   std::string::npos);
  } else if (id == kCase) {
    if (IsDlgButtonChecked(dialog, kCase))
      Working(s)->flags |= FINDFLAG_CASE;
    else
      Working(s)->flags &= ~FINDFLAG_CASE;
  } else {
    return;
  }
  UpdateButtons(dialog, s);
}

std::vector<HWND> Pages(const DialogState* s) { return {s->pages, s->pages + s->pageCount}; }

// TCN_SELCHANGING arrives before the switch, while `current` still names the page being left, so
// its focus is saved in the right slot. TCN_SELCHANGE then shows the new page and gets `current`
// by address to update it.
void Notify(DialogState* s, const NMHDR* note) {
  if (!note || note->idFrom != kTabs) return;
  if (note->code == TCN_SELCHANGING) {
    RememberTabFocus(note->hwndFrom, s->pages[s->current], &s->focus[s->current]);
  } else if (note->code == TCN_SELCHANGE) {
    SelectTabPage(note->hwndFrom, Pages(s), {s->focus, s->focus + s->pageCount}, &s->current);
  }
}

Mode ModeOf(HWND control) {
  if (GetWindowLongA(control, GWL_STYLE) & OVS_FOLDER) return kFolder;
  // Loading a module that is already in the process yields the same handle, so equality shows that
  // the control takes its resources from it. FreeLibrary only gives back the reference taken here;
  // if loading fails, the mode is kNormal.
  HMODULE icons = LoadLibraryA("iconshelf");
  const bool iconAlbum = icons && reinterpret_cast<HMODULE>(
                                      kqSendMsg(control, OVM_GETRESOURCEINSTANCE, 0, 0)) == icons;
  if (icons) FreeLibrary(icons);
  return iconAlbum ? kIconAlbum : kNormal;
}

void CreatePages(HWND dialog, DialogState* s) {
  const PageForm* forms = s->mode == kFolder      ? kFolderPages
                          : s->mode == kIconAlbum ? kIconPages
                                                  : kNormalPages;
  s->pageCount = s->mode == kFolder ? 2 : s->mode == kIconAlbum ? 3 : 4;
  WNDCLASSA info;
  // The lookup succeeds only if the date picker class is registered; otherwise the pages use their
  // edit field templates.
  const bool pickers = GetClassInfoA(nullptr, DATETIMEPICK_CLASSA, &info) != FALSE;
  // The page templates come from the control's resource module, which need not be the one holding
  // this code.
  auto instance =
      reinterpret_cast<HINSTANCE>(kqSendMsg(s->param.control, OVM_GETRESOURCEINSTANCE, 0, 0));
  HWND tabs = GetDlgItem(dialog, kTabs);
  SetWindowLongA(tabs, GWL_STYLE, GetWindowLongA(tabs, GWL_STYLE) | 0x8000);
  for (int i = 0; i < s->pageCount; ++i) {
    const PageForm& form = forms[i];
    TCITEMA tab{};
    tab.mask = TCIF_TEXT;
    tab.pszText = const_cast<LPSTR>(form.tab);
    SendMessageA(tabs, TCM_INSERTITEMA, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&tab));
    FindDialogPage& block = s->blocks[i];
    block.condition = Working(s);
    block.focus = &s->focus[i];
    block.kind = form.kind;
    block.pickers = pickers && form.pickerTemplateId;
    block.control = s->param.control;
    const int id = block.pickers ? form.pickerTemplateId : form.templateId;
    // The page receives WM_INITDIALOG before this call returns, so its block must be complete by
    // now, while pages[i] is still null.
    s->pages[i] = CreateDialogParamA(instance, MAKEINTRESOURCEA(id), dialog, FindPageProc,
                                     reinterpret_cast<LPARAM>(&block));
  }
  if (g_lastTab >= s->pageCount) g_lastTab = 0;
  s->current = g_lastTab;
  PlaceTabPages(dialog, tabs, Pages(s), s->current);
}

INT_PTR Init(HWND dialog, const FindDialogParam* param) {
  DialogState* s = nullptr;
  if (!param || !kqAlloc(dialog, sizeof(DialogState), &s)) {
    // No state is stored yet, so the WM_DESTROY this causes finds a null StateOf and frees
    // nothing.
    DestroyWindow(dialog);
    return FALSE;
  }
  *s = DialogState{};
  // A shallow copy: the text pointers now belong to this dialog, and Destroy has them freed.
  s->param = *param;
  s->param.reserved = 0;
  // Stored before the pages are created, so that messages they send to the dialog already find the
  // state.
  SetWindowLongPtrA(dialog, DWLP_USER, reinterpret_cast<LONG_PTR>(s));
  HWND control = s->param.control;
  s->selUnit = static_cast<int>(kqSendMsg(control, OVM_GRID_GETSELUNIT, 0, 0));
  HWND album = reinterpret_cast<HWND>(kqSendMsg(control, OVM_GETALBUMWINDOW, 0, 0));
  kqLayoutWindow(dialog, album ? album : control, KQLAYOUT_RIGHT, 0);
  s->mode = ModeOf(control);
  CreatePages(dialog, s);
  Refresh(dialog, s, true, 0);
  s->param.tab = s->current;
  HWND first = s->mode == kFolder ? GetDlgItem(s->pages[0], 256) : GetDlgItem(dialog, kTitle);
  SetFocus(first);
  UpdateButtons(dialog, s);
  // FALSE keeps the dialog manager from moving the focus that was just set.
  return FALSE;
}

// Order matters: the pages go first because their blocks point into the state, then the texts are
// freed through the control. DWLP_USER is cleared before the state is freed, so a late message
// sees null and not a dangling pointer.
void Destroy(HWND dialog, DialogState* s) {
  for (int i = 0; i < s->pageCount; ++i)
    if (s->pages[i]) DestroyWindow(s->pages[i]);
  g_lastTab = s->current;
  SendMessageA(s->param.control, WM_PARENTNOTIFY, MAKELONG(WM_DESTROY, kqGetWindowID(dialog)),
               reinterpret_cast<LPARAM>(dialog));
  kqSendMsg(s->param.control, OVM_FREEFINDCONDITION, 0, reinterpret_cast<LPARAM>(Working(s)));
  SetWindowLongPtrA(dialog, DWLP_USER, 0);
  kqFree(s);
}

}  // namespace

void ShowFindHelp(HWND window, LPARAM helpInfo) {
  const auto* info = reinterpret_cast<const HELPINFO*>(helpInfo);
  LPCSTR file = IPI_GetHelpTopic();
  if (info && info->dwContextId && file && *file)
    WinHelpA(window, file, HELP_CONTEXTPOPUP, info->dwContextId);
}

PF_EXTERN_C PF_API INT_PTR kqImageOverView_FindDlg(HWND dialog, UINT message, WPARAM wParam,
                                                   LPARAM lParam) try {
  if (message == WM_INITDIALOG)
    return Init(dialog, reinterpret_cast<const FindDialogParam*>(lParam));
  // Handled before the state lookup because help needs no state.
  if (message == WM_HELP) {  // also the pages' help
    ShowFindHelp(dialog, lParam);
    return TRUE;
  }
  DialogState* s = StateOf(dialog);
  if (!s) return FALSE;
  if (message == WM_MOUSEWHEEL || message == RegisteredMessageId(RM_WHEEL)) {
    HWND focus = GetFocus();
    if (focus && focus != dialog) SendMessageA(focus, message, wParam, lParam);
    return TRUE;
  }
  switch (message) {
    case OVDLG_REFRESH:
      Refresh(dialog, s, wParam == 1, lParam);
      return TRUE;
    case OVDLG_UPDATEBUTTONS:
      UpdateButtons(dialog, s);
      return TRUE;
    case OVM_SETFOCUSITEM:
      // Without a focus item there is nothing to step from. When Next is already enabled and an
      // item has the focus, the buttons are left as they are, which saves a condition compare on
      // every focus move.
      if (kqSendMsg(s->param.control, OVM_GETFOCUSITEM, 0, 0) < 0) {
        EnableWindow(GetDlgItem(dialog, kNext), FALSE);
        EnableWindow(GetDlgItem(dialog, kPrevious), FALSE);
      }
      if (!IsWindowEnabled(GetDlgItem(dialog, kNext))) UpdateButtons(dialog, s);
      return TRUE;
    case OVM_GRID_SETSELUNIT: {
      const int unit = static_cast<int>(kqSendMsg(s->param.control, OVM_GRID_GETSELUNIT, 0, 0));
      // Only zero against nonzero matters to the buttons: a change from 1 to 2 updates nothing,
      // one from 0 to 1 disables the searches.
      const bool changed = (unit != 0) != (s->selUnit != 0);
      s->selUnit = unit;
      if (changed) UpdateButtons(dialog, s);
      return TRUE;
    }
    case WM_ACTIVATE:
      if (LOWORD(wParam) == WA_ACTIVE || LOWORD(wParam) == WA_CLICKACTIVE) {
        ToPages(s, OVDLG_RELOADTYPES, 0, 0);
        kqImageOV_SetHook(1);
      } else {
        kqImageOV_SetHook(0);
      }
      // FALSE lets the default dialog handling of activation run too, which saves and restores the
      // focused control.
      return FALSE;
    case WM_COMMAND:
      Command(dialog, s, LOWORD(wParam), HIWORD(wParam), reinterpret_cast<HWND>(lParam));
      return TRUE;
    case WM_NOTIFY:
      Notify(s, reinterpret_cast<const NMHDR*>(lParam));
      // TRUE only says the message was handled; the answer to TCN_SELCHANGING would be
      // DWLP_MSGRESULT, which is not set here.
      return TRUE;
    case WM_DESTROY:
      Destroy(dialog, s);
      return TRUE;
  }
  return FALSE;
}
PF_BOUNDARY(FALSE)
