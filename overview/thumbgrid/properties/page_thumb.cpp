// The thumbnail page of the property sheet: the shown item's preview, number and title, the
// sub-pages on a second tab control, "元に戻す", the drop-down histories of every page and the
// watermark button.
#include <limits.h>
#include <string.h>

#include <new>
#include <string>
#include <vector>

#include "basekit.h"
#include "core.h"
#include "pixcore.h"
#include "propsheet.h"
#include "uikit.h"

namespace {

struct ThumbPage {
  PageRecord base;
  int* rememberedSubPage;
  std::vector<HWND> subPages;
  std::vector<HWND> subFocus;
  std::vector<int> subKinds;
  int shown;  // -1
  BYTE showing;
  HWND tooltip;
};

ThumbPage* ThumbOf(HWND page) {
  PageRecord* r = PageRecordOf(page);
  return r && r->kind == PROPPAGE_THUMBNAIL ? reinterpret_cast<ThumbPage*>(r) : nullptr;
}

// A page of a given kind, found through the sheet.
HWND PageOfKind(PropertySheetState* state, int kind) {
  HWND page = nullptr;
  SendMessageA(state->sheet, PPM_GETPAGEWINDOW, static_cast<WPARAM>(kind),
               reinterpret_cast<LPARAM>(&page));
  return page;
}

// The ten history boxes and how many entries each takes.
struct History {
  int kind;
  int id;
  int limit;
};
constexpr History kHistories[] = {
    {PROPPAGE_THUMBNAIL, 10261, 100}, {PROPPAGE_FILE, 10270, 100},
    {PROPPAGE_PHOTO, 10260, 50},      {PROPPAGE_PHOTO, 10261, 50},
    {PROPPAGE_LINK, 10256, 100},      {PROPPAGE_KEYWORDS, 10256, 50},
    {PROPPAGE_KEYWORDS, 10257, 50},   {PROPPAGE_KEYWORDS, 10258, 50},
    {PROPPAGE_KEYWORDS, 10259, 50},   {PROPPAGE_KEYWORDS, 10260, 50},
};

HWND HistoryBox(ThumbPage* t, const History& h) {
  HWND page = h.kind == PROPPAGE_THUMBNAIL ? t->base.page : PageOfKind(t->base.state, h.kind);
  return page ? GetDlgItem(page, h.id) : nullptr;
}

bool AddUnique(HWND box, const char* text) {
  if (!box || !text || !*text) return false;
  if (SendMessageA(box, CB_FINDSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(text)) !=
      CB_ERR)
    return false;
  SendMessageA(box, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
  return true;
}

// The value an item gives to history box n.
std::string HistoryValue(const OverviewItem* item, int n) {
  auto text = [](const char* t) { return std::string(t ? t : ""); };
  switch (n) {
    case 0:
      return text(item->title);
    case 1: {
      if (!item->path || !item->name) return "";
      const size_t length = static_cast<size_t>(item->name - item->path);
      return CutOnCharBoundary(std::string(item->path, length), 260);
    }
    case 2:
      return text(item->place);
    case 3:
      return text(item->photographer);
    case 4:
      return text(item->linkPath);
    default:
      return text(item->keywords[n - 5]);
  }
}

void FillLists(ThumbPage* t) {
  if (CallPageHook(&t->base, PPM_FILLLISTS, 0, 0)) return;
  HWND boxes[10];
  for (int n = 0; n < 10; ++n) {
    boxes[n] = HistoryBox(t, kHistories[n]);
    if (!boxes[n]) continue;
    // Emptying the list keeps the text the box shows.
    const std::string shown = ComboText(boxes[n], false);
    SendMessageA(boxes[n], CB_RESETCONTENT, 0, 0);
    SendMessageA(boxes[n], CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(""));
    SetWindowTextA(boxes[n], shown.c_str());
  }
  if (!t->base.state->readOnly) {
    OverviewControl* c = LiveControl(t->base.state->control);
    int added[10] = {};
    for (int i = 0; c && i < c->itemCount; ++i) {
      const OverviewItem* item = c->items[i];
      for (int n = 0; item && n < 10; ++n)
        if (boxes[n] && added[n] < kHistories[n].limit &&
            AddUnique(boxes[n], HistoryValue(item, n).c_str()))
          ++added[n];
    }
  }
  for (HWND sub : t->subPages)
    if (sub) SendMessageA(sub, PPM_FILLLISTS, 0, 0);
}

void SetRange(ThumbPage* t, int count) {
  // Upper end 1, lower end the count: the up arrow goes to the smaller number.
  SendDlgItemMessageA(t->base.page, 10360, UDM_SETRANGE32, static_cast<WPARAM>(count), 1);
}

OverviewItem* WorkItem(PageRecord* r, int index) {
  return reinterpret_cast<OverviewItem*>(
      kqImageOverView_PropertyMsg(r->page, PPM_GETWORKITEM, static_cast<WPARAM>(index), 0));
}

// The preview's only item: a copy of the item's thumbnail, taken under the image mutex.
void ShowPreview(ThumbPage* t, int index) {
  HWND preview = GetDlgItem(t->base.page, 10300);
  if (!preview) return;
  OverviewItemInfo info{};
  info.size = OVERVIEWITEMINFO_SIZE;
  info.mask = ITEMMASK_DIB;
  info.dibIsPicture = 1;
  CopyItemThumb(t->base.state->control, index, &info.dibHeader, &info.dibBits);
  kqSendMsg(preview, OVM_UPDATEITEM, 0, reinterpret_cast<LPARAM>(&info));
  if (info.dibHeader) DIB_Free(info.dibHeader, info.dibBits);
}

void ShowItem(ThumbPage* t, WPARAM wParam) {
  PropertySheetState* state = t->base.state;
  HWND page = t->base.page;
  HWND control = state->control;
  const int index = static_cast<int>(wParam);
  const int count = static_cast<int>(kqSendMsg(control, OVM_GETITEMCOUNT, 0, 0));
  if (count != state->itemCount) {
    SetRange(t, count);
    state->itemCount = count;
  }
  OverviewItem* item = WorkItem(&t->base, index);
  OverviewControl* c = LiveControl(control);
  OverviewItem* record = c && index >= 0 && index < c->itemCount ? c->items[index] : nullptr;
  if (record && record->shownIndex == index && t->shown == index) return;
  t->shown = index;
  t->base.itemIndex = index;
  const SHORT old = state->refreshing;
  state->refreshing = 1;
  if (CallPageHook(&t->base, PPM_SHOWITEM, wParam, 0)) {
    state->refreshing = old;
    return;
  }
  if (!state->readOnly) {
    for (const History& h : kHistories) {
      HWND box = HistoryBox(t, h);
      char text[264] = {};
      if (box && GetWindowTextA(box, text, sizeof text) > 0) AddUnique(box, text);
    }
  }
  state->refreshing = old;
  for (HWND sub : t->subPages)
    if (sub) SendMessageA(sub, PPM_SHOWITEM, wParam, 0);
  if (record) record->shownIndex = index;

  t->showing = t->base.showing = 1;
  const LRESULT mode = kqSendMsg(control, OVM_SETERRORMODE, 1, 0);
  const LRESULT loaded = kqSendMsg(control, OVM_LOADITEMTHUMB, wParam, 0);
  kqSendMsg(control, OVM_SETERRORMODE, static_cast<WPARAM>(mode), 0);
  if (record && (loaded == 0 || (loaded != 1 && kqSendMsg(control, OVM_GETWORKERTHREAD, 2, 0))))
    record->shownIndex = -1;
  item = WorkItem(&t->base, index);
  ShowEditPair(page, 10261, 11261, state->readOnly, item != nullptr, item ? item->title : "");
  EnableWindow(GetDlgItem(page, 10401), item != nullptr);
  char number[16];
  wsprintfA(number, "%d", index + 1);
  ShowText(page, 10260, number);
  ShowPreview(t, index);
  t->showing = t->base.showing = 0;
  EnableWindow(GetDlgItem(page, 10090), record && record->pendingCopy);
  EnableWindow(GetDlgItem(page, 10270), item && item->hiddenFlags != 0 && item->hiddenFlags != -1);
}

void PreparePreview(ThumbPage* t) {
  HWND preview = GetDlgItem(t->base.page, 10300);
  if (!preview) return;
  HWND control = t->base.state->control;
  if (LRESULT palette = kqSendMsg(control, OVM_GETPALETTE, 0, 0))
    kqSendMsg(preview, OVM_SETPALETTE, 0, palette);
  kqSendMsg(preview, OVM_SETMAXITEMS, 1, 0);
  OverviewDesign d{};
  d.size = OVERVIEWDESIGN_SIZE;
  kqSendMsg(preview, OVM_GETDESIGN, 0, reinterpret_cast<LPARAM>(&d));
  RECT area{};
  GetClientRect(preview, &area);
  d.viewFlags = 0x210;
  d.frameKind = 2;
  d.frameFile[0] = '\0';
  d.frameWidth = d.thumbWidth = area.right;
  d.frameHeight = d.thumbHeight = area.bottom;
  d.frameImageRect = RECT{0, 0, area.right, area.bottom};
  d.gapX = d.gapY = 0;
  d.margins = RECT{};
  d.cellColor = GetSysColor(COLOR_BTNFACE);
  d.backPictureFile[0] = '\0';
  kqSendMsg(preview, OVM_SETDESIGN, 0, reinterpret_cast<LPARAM>(&d));
  kqSendMsg(preview, OVM_ENABLEESCAPE, 0, 0);
  kqSendMsg(preview, OVM_SETITEMCOUNT, 1, 0);
  kqSendMsg(preview, OVM_SETLABELCONTENT, 0, 0x20000);
}

void AddTool(HWND tooltip, HWND page, int id, const char* text) {
  TOOLINFOA tool{};
  tool.cbSize = sizeof tool;
  tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
  tool.hwnd = page;
  tool.uId = reinterpret_cast<UINT_PTR>(GetDlgItem(page, id));
  tool.lpszText = const_cast<LPSTR>(text);
  SendMessageA(tooltip, TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&tool));
}

void Create(HWND page, LPARAM init) {
  SendDlgItemMessageA(page, 10261, CB_LIMITTEXT, 256, 0);
  auto* r = MakePageRecord(page, init, sizeof(ThumbPage));
  if (!r) return;
  const PageRecord base = *r;
  auto* t = new (r) ThumbPage{base, nullptr, {}, {}, {}, -1, 0, nullptr};
  const auto* in = reinterpret_cast<const PageInit*>(init);
  PropertySheetState* state = t->base.state;
  t->rememberedSubPage = in->rememberedSubPage;

  t->tooltip = CreateWindowExA(0, TOOLTIPS_CLASSA, nullptr, TTS_ALWAYSTIP, 0, 0, 0, 0, page,
                               nullptr, nullptr, nullptr);
  if (t->tooltip) {
    SendMessageA(t->tooltip, TTM_SETDELAYTIME, TTDT_INITIAL, 300);
    SendMessageA(t->tooltip, TTM_SETDELAYTIME, TTDT_AUTOPOP, 10000);
    AddTool(t->tooltip, page, 10270, "実ｲﾒｰｼﾞから透かしを抽出します");
    AddTool(t->tooltip, page, 10090, "このｱｲﾃﾑの変更を破棄します");
  }
  if (HICON icon = LoadIconA(state->resourceInstance, MAKEINTRESOURCEA(1001)))
    SendDlgItemMessageA(page, 10270, BM_SETIMAGE, IMAGE_ICON, reinterpret_cast<LPARAM>(icon));
  state->wheelTarget = GetDlgItem(page, 10260);

  HWND tabs = GetDlgItem(page, 10256);
  std::vector<PropertyPageDesc> subs(in->subPages, in->subPages + in->subPageCount);
  // The focus slots must not move while the sub-pages keep pointers to them.
  t->subFocus.reserve(subs.size());
  for (size_t i = 0; i < subs.size(); ++i) {
    t->subFocus.push_back(nullptr);
    PageInit subInit{
        state, subs[i].kind, subs[i].hook, subs[i].hookData, &t->subFocus.back(), nullptr,
        0,     nullptr};
    HWND sub = CreateDialogParamA(subs[i].module, MAKEINTRESOURCEA(subs[i].templateId), page,
                                  PageProcOfKind(subs[i].kind), reinterpret_cast<LPARAM>(&subInit));
    if (!sub) {
      t->subFocus.pop_back();
      continue;
    }
    TCITEMA tab{};
    tab.mask = TCIF_TEXT;
    tab.pszText =
        const_cast<LPSTR>(subs[i].tabText ? subs[i].tabText : DefaultTabTextOf(subs[i].kind));
    SendMessageA(tabs, TCM_INSERTITEMA, t->subPages.size(), reinterpret_cast<LPARAM>(&tab));
    t->subPages.push_back(sub);
    t->subKinds.push_back(subs[i].kind);
  }
  int& remembered = *t->rememberedSubPage;
  if (remembered < 0 || remembered >= static_cast<int>(t->subPages.size())) remembered = 0;
  PreparePreview(t);

  EnableWindow(GetDlgItem(page, 10090), FALSE);
  SendMessageA(page, PPM_SHOWITEM, static_cast<WPARAM>(state->currentItem), 0);
  PlaceTabPages(page, tabs, t->subPages, remembered);
  FinishPageInit(&t->base, init, GetDlgItem(page, 10260), true);
}

void NumberEdited(ThumbPage* t, int code) {
  HWND page = t->base.page;
  if (code == EN_SETFOCUS) SetPageFocus(&t->base, GetDlgItem(page, 10260));
  if ((code != EN_CHANGE && code != EN_UPDATE && code != 0) || !PageMayEdit(&t->base) || t->showing)
    return;
  char text[20] = {};
  GetDlgItemTextA(page, 10260, text, sizeof text);
  const long long value = ParseDecimal(text);
  if (value < 1 || value == t->shown + 1) return;
  const int index = value - 1 > INT_MAX ? INT_MAX : static_cast<int>(value - 1);
  SendMessageA(page, PPM_SHOWITEM, static_cast<WPARAM>(index), 0);
  InvalidateRect(page, nullptr, TRUE);
  HWND control = t->base.state->control;
  if (index >= kqSendMsg(control, OVM_GETITEMCOUNT, 0, 0)) return;
  kqSendMsg(control, OVM_SCROLLTOITEM, static_cast<WPARAM>(index), 0x30);
  kqSendMsg(control, OVM_SETFOCUSITEM, static_cast<WPARAM>(index), 1);
}

void TitleEdited(ThumbPage* t, int code) {
  HWND page = t->base.page;
  if (code == CBN_SETFOCUS) SetPageFocus(&t->base, GetDlgItem(page, 10261));
  if (code != CBN_EDITCHANGE && code != CBN_SELCHANGE && code != 0) return;
  const std::string title = ComboText(GetDlgItem(page, 10261), code == CBN_SELCHANGE);
  RecordEdit(
      &t->base, t->shown,
      [&](const OverviewItem* item) { return title != (item->title ? item->title : ""); },
      [&](OverviewItem* copy) { ReplaceText(&copy->title, &copy->titleLength, title); });
}

void Undo(ThumbPage* t, WPARAM wParam, LPARAM lParam) {
  HWND page = t->base.page;
  OverviewControl* c = LiveControl(t->base.state->control);
  if (c && t->shown >= 0 && t->shown < c->itemCount) c->items[t->shown]->shownIndex = -1;
  kqImageOverView_PropertyMsg(page, PPM_DROPEDITCOPY, static_cast<WPARAM>(t->shown), 0);
  const int shown = t->shown;
  t->shown = -1;
  SendMessageA(page, PPM_SHOWITEM, static_cast<WPARAM>(shown), 0);
  for (HWND sub : t->subPages)
    if (sub) SendMessageA(sub, WM_COMMAND, wParam, lParam);
  SendMessageA(t->base.state->sheet, PPM_CHANGED, 0, 0);
}

LRESULT Command(ThumbPage* t, WPARAM wParam, LPARAM lParam) {
  HWND page = t->base.page;
  const int id = LOWORD(wParam), code = HIWORD(wParam);
  if (GenericPageProc(page, WM_COMMAND, wParam, lParam) && GetWindowLongPtrA(page, DWLP_MSGRESULT))
    return 1;
  switch (id) {
    case IDOK:
    case 10010:
      for (HWND sub : t->subPages)
        if (sub) SendMessageA(sub, WM_COMMAND, wParam, lParam);
      break;
    case 10090:
      Undo(t, wParam, lParam);
      break;
    case 10260:
      NumberEdited(t, code);
      break;
    case 10261:
      TitleEdited(t, code);
      break;
    case 11261:
      if (code == EN_SETFOCUS) SetPageFocus(&t->base, GetDlgItem(page, 11261));
      break;
    case 10270:
      if (code == BN_CLICKED)
        SendMessageA(t->base.state->control, WM_COMMAND, IDM_EXTRACTWATERMARK, 0);
      break;
  }
  return 0;
}

LRESULT Notify(ThumbPage* t, NMHDR* note) {
  if (CallPageHook(&t->base, WM_NOTIFY, note ? note->idFrom : 0, reinterpret_cast<LPARAM>(note)))
    return 1;
  if (!note) return 0;
  if (note->idFrom == 10256) {
    int current = static_cast<int>(SendMessageA(note->hwndFrom, TCM_GETCURSEL, 0, 0));
    if (note->code == TCN_SELCHANGING && current >= 0 &&
        current < static_cast<int>(t->subPages.size()))
      RememberTabFocus(note->hwndFrom, t->subPages[current], &t->subFocus[current]);
    else if (note->code == TCN_SELCHANGE)
      SelectTabPage(note->hwndFrom, t->subPages, t->subFocus, t->rememberedSubPage);
    return 0;
  }
  if (note->code == TTN_GETDISPINFOA && note->idFrom == 10300) {
    auto* info = reinterpret_cast<NMTTDISPINFOA*>(note);
    OverviewItem* item = WorkItem(&t->base, t->shown);
    const std::string name =
        CutOnCharBoundary(item && item->name ? item->name : "", sizeof info->szText - 1);
    strcpy(info->szText, name.c_str());
    info->lpszText = info->szText;
    return 1;
  }
  if (note->code == OVN_CONTEXTMENU && note->idFrom == 10300) return 1;
  return 0;
}

bool AnyPending(HWND control) {
  OverviewControl* c = LiveControl(control);
  for (int i = 0; c && i < c->itemCount; ++i)
    if (c->items[i] && c->items[i]->pendingCopy) return true;
  return false;
}

}  // namespace

INT_PTR CALLBACK ThumbnailPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    Create(page, lParam);
    return FALSE;
  }
  ThumbPage* t = ThumbOf(page);
  if (!t) return FALSE;
  auto answer = [&](LRESULT value) {
    SetWindowLongPtrA(page, DWLP_MSGRESULT, value);
    return TRUE;
  };
  switch (message) {
    case PPM_SHOWITEM:
      ShowItem(t, wParam);
      return answer(1);
    case PPM_QUERYMODIFIED:
      if (CallPageHook(&t->base, message, wParam, lParam)) return answer(1);
      if (AnyPending(t->base.state->control)) {
        *reinterpret_cast<int*>(wParam) = 1;
        return answer(1);
      }
      for (HWND sub : t->subPages)
        if (sub && !*reinterpret_cast<int*>(wParam)) SendMessageA(sub, message, wParam, 0);
      return answer(1);
    case PPM_UPDATEBUTTONS:
      if (CallPageHook(&t->base, message, wParam, lParam)) return answer(1);
      EnableWindow(GetDlgItem(page, 10090),
                   kqImageOverView_PropertyMsg(page, PPM_GETEDITCOPY, static_cast<WPARAM>(t->shown),
                                               0) != 0);
      for (HWND sub : t->subPages)
        if (sub) SendMessageA(sub, message, wParam, lParam);
      return answer(1);
    case PPM_FILLLISTS:
      FillLists(t);
      return answer(1);
    case PPM_SETCOUNT:
      if (CallPageHook(&t->base, message, wParam, lParam)) return answer(1);
      SetRange(t, static_cast<int>(wParam));
      for (HWND sub : t->subPages)
        if (sub) SendMessageA(sub, message, wParam, lParam);
      return answer(1);
    case PPM_GETPAGEINDEX: {
      int found = -1;
      for (size_t i = 0; i < t->subKinds.size() && found < 0; ++i)
        if (t->subKinds[i] == static_cast<int>(wParam)) found = static_cast<int>(i);
      *reinterpret_cast<int*>(lParam) = found;
      return answer(1);
    }
    case PPM_GETPAGES:
      *reinterpret_cast<int*>(wParam) = static_cast<int>(t->subPages.size());
      *reinterpret_cast<HWND**>(lParam) = t->subPages.data();
      return answer(1);
    case WM_COMMAND:
      return answer(Command(t, wParam, lParam));
    case WM_NOTIFY:
      return answer(Notify(t, reinterpret_cast<NMHDR*>(lParam)));
    case WM_DESTROY:
      CallPageHook(&t->base, message, wParam, lParam);
      for (HWND sub : t->subPages) DestroyWindow(sub);
      t->subPages.clear();
      if (t->base.state->wheelTarget && IsChild(page, t->base.state->wheelTarget))
        t->base.state->wheelTarget = nullptr;
      t->~ThumbPage();
      return FALSE;
    default:
      return GenericPageProc(page, message, wParam, lParam);
  }
}

// The page shows its first item before its hook is installed, and an item already shown is not
// shown again: when installed (WM_INITDIALOG) the hook names the item the page shows.
LRESULT FolderPathHook(HWND page, UINT message, WPARAM wParam, LPARAM) {
  if (message != PPM_SHOWITEM && message != WM_INITDIALOG) return 0;
  PropertySheetState* state = SheetStateOf(page);
  OverviewControl* c = state ? LiveControl(state->control) : nullptr;
  const PageRecord* record = PageRecordOf(page);
  const int index = message == PPM_SHOWITEM ? static_cast<int>(wParam)
                    : record                ? record->itemIndex
                                            : -1;
  const OverviewItem* item = c && index >= 0 && index < c->itemCount ? c->items[index] : nullptr;
  ShowText(page, 256, item && item->path ? item->path : "");
  return 0;
}
