// Page 106 "ｻﾑﾈｲﾙﾃﾞｻﾞｲﾝ" of the design sheets: the frame picture behind every thumbnail, the
// cell and foreground rectangles, the image size and fit, the default filter and the edges.
#include <commctrl.h>
#include <string.h>

#include <algorithm>

#include "appcore.h"
#include "design_dialogs.h"
#include "thumbgrid.h"
#include "uikit.h"

namespace {

struct FilmPageState {
  DesignPageParam page;
  INT reloading;
};

FilmPageState* State(HWND page) {
  return reinterpret_cast<FilmPageState*>(GetWindowLongPtrA(page, DWLP_USER));
}

FrameDesign& Design(FilmPageState* s) { return s->page.param->design; }

struct Preset {
  INT cx, cy;
  RECT fgnd;
  DWORD set, clear;
};
const Preset kPresets[4] = {{78, 98, {3, 13, 75, 85}, 0x4 | 0x100, 0x10},
                            {98, 78, {13, 3, 85, 75}, 0x4 | 0x100 | 0x10, 0},
                            {96, 120, {3, 15, 93, 105}, 0x4, 0x100 | 0x10},
                            {120, 96, {15, 3, 105, 93}, 0x4 | 0x10, 0x100}};
const char* const kPresetNames[4] = {"横型の標準フィルム(小)", "縦型の標準フィルム(小)",
                                     "横型の標準フィルム(大)", "縦型の標準フィルム(大)"};

struct Filter {
  const char* text;
  INT code;
};
const Filter kFilters[20] = {{"(ﾌｨﾙﾀｰ効果なし)", 0}, {"ﾓﾉｸﾛ", 1},        {"冷たいﾓﾉｸﾛ", 2},
                             {"暖かいﾓﾉｸﾛ", 3},      {"ｾﾋﾟｱ", 4},        {"ﾓﾉﾄｰﾝﾚｯﾄﾞ", 5},
                             {"ﾓﾉﾄｰﾝｸﾞﾘｰﾝ", 6},      {"ﾓﾉﾄｰﾝﾌﾞﾙｰ", 7},   {"ﾓﾉﾄｰﾝｼｱﾝ", 8},
                             {"ﾓﾉﾄｰﾝﾏｾﾞﾝﾀﾞ", 9},     {"ﾓﾉﾄｰﾝｲｴﾛｰ", 10},  {"ｱｰﾄｶﾗｰﾊﾟﾝｸ", 20},
                             {"ｱｰﾄｶﾗｰﾒﾀﾙ", 21},      {"ｱｰﾄｶﾗｰｱｰｽ", 22},  {"ｴﾝﾎﾞｽ", 12},
                             {"ｴﾝﾎﾞｽｺﾞｰﾙﾄﾞ", 13},    {"ｴﾝﾎﾞｽｼﾙﾊﾞｰ", 14}, {"ｴﾝﾎﾞｽｺｯﾊﾟｰ", 15},
                             {"ｶﾝﾊﾞｽ(滑らか)", 25},  {"ｶﾝﾊﾞｽ(粗い)", 26}};

// Drawing styles 290-296: the bits 0x10, 0x20, 0x100, 0x200 of ItemStyle.
const DWORD kDrawBits[7] = {0, 0x10, 0x100, 0x10 | 0x20, 0x100 | 0x20, 0x100 | 0x200, 0x10 | 0x200};
constexpr DWORD kDrawMask = 0x10 | 0x20 | 0x100 | 0x200;

int DrawButton(DWORD style) {
  DWORD bits = style & kDrawMask;
  for (int i = 1; i < 7; ++i)
    if (bits == kDrawBits[i]) return IDC_FILM_DRAWFLAT + i;
  return IDC_FILM_DRAWFLAT;
}

void StartTimer(HWND page) { SetTimer(page, 1, 300, nullptr); }

void Changed(HWND page) {
  kqSendOwner(page, DSM_CHECKCHANGED, 0, 0);
  StartTimer(page);
}

void ShowSizes(HWND page, const OverviewDesign& look) {
  ShowNumber(page, IDC_FILM_WIDTH, look.frameWidth);
  ShowNumber(page, IDC_FILM_HEIGHT, look.frameHeight);
  ShowNumber(page, IDC_FILM_FOREX, look.frameImageRect.left);
  ShowNumber(page, IDC_FILM_FOREY, look.frameImageRect.top);
  ShowNumber(page, IDC_FILM_FOREWIDTH, look.frameImageRect.right - look.frameImageRect.left);
  ShowNumber(page, IDC_FILM_FOREHEIGHT, look.frameImageRect.bottom - look.frameImageRect.top);
  ShowNumber(page, IDC_FILM_THUMBWIDTH, look.thumbWidth);
  ShowNumber(page, IDC_FILM_THUMBHEIGHT, look.thumbHeight);
}

void EnableEdges(HWND page, const OverviewDesign& look) {
  bool builtIn = look.frameKind == 1;
  DWORD v = look.viewFlags;
  bool raised = (v & 0x10) || (v & 0x100);
  EnableItem(page, IDC_FILM_BACKEDGE, !builtIn && raised && !(v & 0x200));
  EnableItem(page, IDC_FILM_FOREEDGE, !builtIn && raised && !(v & 0x20));
}

void EnableGroups(HWND page, const OverviewDesign& look) {
  BOOL enable = look.frameKind != 1;
  static const int kIds[] = {IDC_FILM_FOREGROUP,
                             IDC_FILM_DRAWGROUP,
                             IDC_FILM_WIDTH,
                             IDC_FILM_HEIGHT,
                             262,
                             263 /* no control of this template */,
                             IDC_FILM_WIDTHSPIN,
                             IDC_FILM_HEIGHTSPIN,
                             IDC_FILM_FOREXSPIN,
                             IDC_FILM_FOREYSPIN,
                             IDC_FILM_FOREWIDTHSPIN,
                             IDC_FILM_FOREHEIGHTSPIN};
  for (int id : kIds) EnableItem(page, id, enable);
  for (int id = IDC_FILM_FOREX; id <= IDC_FILM_FOREHEIGHTLABEL; ++id) EnableItem(page, id, enable);
  for (int id = IDC_FILM_DRAWFLAT; id <= IDC_FILM_DRAWSUNKENFORE; ++id)
    EnableItem(page, id, enable);
  EnableEdges(page, look);
}

void ShowDrawStyle(HWND page, const OverviewDesign& look) {
  CheckRadioButton(page, IDC_FILM_DRAWFLAT, IDC_FILM_DRAWSUNKENFORE, DrawButton(look.viewFlags));
  CheckDlgButton(page, IDC_FILM_BACKEDGE, (look.viewFlags & 0x2000) ? BST_CHECKED : BST_UNCHECKED);
  CheckDlgButton(page, IDC_FILM_FOREEDGE, (look.viewFlags & 0x4000) ? BST_CHECKED : BST_UNCHECKED);
  EnableEdges(page, look);
}

void ShowFit(HWND page, DWORD viewFlags) {
  int id = !(viewFlags & 0x80)          ? IDC_FILM_NOSTRETCH
           : (viewFlags & 0xC0) == 0xC0 ? IDC_FILM_KEEPASPECT
                                        : IDC_FILM_STRETCH;
  CheckRadioButton(page, IDC_FILM_NOSTRETCH, IDC_FILM_STRETCH, id);
}

int PresetEntry(const FrameDesign& d) {
  bool vertical = (d.Style & 0x4) ? (d.Style & 0x10) != 0 : (d.Style & 0x1) != 0;
  bool small = (d.Style & 0x100) != 0;
  return vertical ? (small ? 2 : 4) : (small ? 1 : 3);
}

void Reload(HWND page, FilmPageState* s, bool first) {
  s->reloading = 1;
  FrameDesign& d = Design(s);
  OverviewDesign& look = d.design;
  HWND combo = GetDlgItem(page, IDC_PAGE_PICTURE);
  ClearBoxStrings(combo, 1);
  SendMessageA(combo, CB_ADDSTRING, 0, (LPARAM) "(なし)");
  for (const char* name : kPresetNames) SendMessageA(combo, CB_ADDSTRING, 0, (LPARAM)name);
  INT all[64];
  int count = std::clamp(kqImage_GetImageTypeList(64, all), 0, 64);
  int current =
      FillPictureBox(combo, 5, &s->page.pictures->frame, look.frameKind == 0 ? look.frameFile : "",
                     d.ItemImagePath, all, count);
  int chosen = look.frameKind == 2 ? 0 : look.frameKind == 1 ? PresetEntry(d) : current;
  SendMessageA(combo, CB_SETCURSEL, chosen < 0 ? 0 : chosen, 0);
  SendMessageA(page, WM_COMMAND, MAKEWPARAM(IDC_PAGE_PICTURE, 0), (LPARAM)combo);
  ShowSizes(page, look);
  ShowFit(page, look.viewFlags);
  HWND filters = GetDlgItem(page, IDC_FILM_FILTER);
  SendMessageA(filters, CB_RESETCONTENT, 0, 0);
  int filter = 0;
  for (int i = 0; i < 20; ++i) {
    SendMessageA(filters, CB_ADDSTRING, 0, (LPARAM)kFilters[i].text);
    if (kFilters[i].code == d.Filter) filter = i;
  }
  SendMessageA(filters, CB_SETCURSEL, filter, 0);
  SendMessageA(page, WM_COMMAND, MAKEWPARAM(IDC_FILM_FILTER, 0), (LPARAM)filters);
  ShowDrawStyle(page, look);
  EnableGroups(page, look);
  if (first && s->page.focusSlot) *s->page.focusSlot = combo;
  SendMessageA(page, WM_TIMER, 1, 0);
}

void ChooseFramePicture(HWND page, FilmPageState* s) {
  FrameDesign& d = Design(s);
  OverviewDesign& look = d.design;
  PreviewPicture* frame = &s->page.pictures->frame;
  HWND combo = GetDlgItem(page, IDC_PAGE_PICTURE);
  int index = static_cast<int>(SendMessageA(combo, CB_GETCURSEL, 0, 0));
  frame->selected[0] = 0;
  if (index <= 0) {
    look.frameKind = 2;
    look.frameFile[0] = 0;
  } else if (index <= 4) {
    const Preset& p = kPresets[index - 1];
    look.frameKind = 1;
    look.frameFile[0] = 0;
    look.frameWidth = p.cx;
    look.frameHeight = p.cy;
    look.frameImageRect = p.fgnd;
    d.Style = (d.Style | p.set) & ~p.clear;
  } else {
    look.frameKind = 0;
    TakePictureEntry(combo, index, frame, look.frameFile, d.ItemImagePath);
  }
  EnableItem(page, IDC_FILM_APPLYIMAGESIZE, index >= 5);
  HWND preview = GetDlgItem(page, IDC_PAGE_PREVIEW);
  OverviewDesign shown = {};
  shown.size = OVERVIEWDESIGN_SIZE;
  SendMessageA(preview, OVM_GETDESIGN, 0, (LPARAM)&shown);
  DWORD previewStyle = static_cast<DWORD>(GetWindowLongA(preview, GWL_STYLE)) & 0x115;
  if (previewStyle == (d.Style & 0x115) && shown.viewFlags == look.viewFlags &&
      shown.frameKind == look.frameKind && shown.imageAreaColor == look.imageAreaColor &&
      shown.cellColor == look.cellColor && lstrcmpiA(shown.frameFile, frame->selected) == 0)
    return;
  ShowSizes(page, look);
  EnableGroups(page, look);
  Changed(page);
}

void BrowseFramePicture(HWND page, FilmPageState* s) {
  static INT filterIndex = 0;
  FrameDesign& d = Design(s);
  HWND combo = GetDlgItem(page, IDC_PAGE_PICTURE);
  int index = static_cast<int>(SendMessageA(combo, CB_GETCURSEL, 0, 0));
  char name[MAX_PATH + 1], folder[MAX_PATH + 1];
  BrowseStart(combo, index, 5, &s->page.pictures->frame, d.ItemImagePath, d.sysFolder, name,
              folder);
  if (!AskDesignPicture(page, d, "フィルム背景の選択", &filterIndex, name, sizeof name, folder))
    return;
  int added = AddFileEntry(combo, 1, name, d.ItemImagePath);
  if (added < 0) return;
  SendMessageA(combo, CB_SETCURSEL, added, 0);
  SendMessageA(page, WM_COMMAND, MAKEWPARAM(IDC_PAGE_PICTURE, 0), (LPARAM)combo);
}

// The number edits (values that do not fit are put back into the edit, which comes again).
void Number(HWND page, FilmPageState* s, int id) {
  OverviewDesign& look = Design(s).design;
  RECT& r = look.frameImageRect;
  int value = 0;
  if (!ReadNumber(page, id, &value)) return;
  bool free = s->reloading != 0;
  switch (id) {
    case IDC_FILM_WIDTH:
    case IDC_FILM_HEIGHT: {
      INT& field = id == IDC_FILM_WIDTH ? look.frameWidth : look.frameHeight;
      if (value <= 0 || value == field) return;
      field = value;
      break;
    }
    case IDC_FILM_FOREX:
    case IDC_FILM_FOREY: {
      bool x = id == IDC_FILM_FOREX;
      LONG& low = x ? r.left : r.top;
      LONG& high = x ? r.right : r.bottom;
      INT limit = x ? look.frameWidth : look.frameHeight;
      if (value < 0 || value == low) return;
      if (!free && value > limit) {
        ShowNumber(page, id, limit);
        return;
      }
      high = value + (high - low);
      low = value;
      break;
    }
    case IDC_FILM_FOREWIDTH:
    case IDC_FILM_FOREHEIGHT: {
      bool x = id == IDC_FILM_FOREWIDTH;
      LONG& low = x ? r.left : r.top;
      LONG& high = x ? r.right : r.bottom;
      INT limit = x ? look.frameWidth : look.frameHeight;
      if (value <= 0 || value == high - low) return;
      if (!free && low + value > limit) {
        ShowNumber(page, id, limit - low);
        return;
      }
      high = low + value;
      INT other = x ? look.thumbHeight : look.thumbWidth;
      INT size = !free && other > value ? other : value;
      look.thumbWidth = look.thumbHeight = size;
      break;
    }
    case IDC_FILM_THUMBWIDTH:
    case IDC_FILM_THUMBHEIGHT: {
      INT& field = id == IDC_FILM_THUMBWIDTH ? look.thumbWidth : look.thumbHeight;
      if (value <= 0 || value == field) return;
      INT limit = 2 * std::min(look.frameWidth, look.frameHeight);
      if (!free && value > limit) {
        ShowNumber(page, id, limit);
        return;
      }
      field = value;
      break;
    }
    default:
      return;
  }
  Changed(page);
}

void SetFit(HWND page, FilmPageState* s, int id) {
  DWORD& v = Design(s).design.viewFlags;
  DWORD bits = id == IDC_FILM_NOSTRETCH ? 0 : id == IDC_FILM_KEEPASPECT ? 0xC0 : 0x80;
  if (id == IDC_FILM_NOSTRETCH && !(v & 0x80)) return;
  if ((v & 0xC0) == bits) return;
  v = (v & ~0xC0u) | bits;
  ShowFit(page, v);
  Changed(page);
}

void SetDrawStyle(HWND page, FilmPageState* s, int id) {
  OverviewDesign& look = Design(s).design;
  DWORD bits = kDrawBits[id - IDC_FILM_DRAWFLAT];
  if ((look.viewFlags & kDrawMask) == bits) return;
  look.viewFlags = (look.viewFlags & ~kDrawMask) | bits;
  ShowDrawStyle(page, look);
  Changed(page);
}

void ApplyImageSize(HWND page, FilmPageState* s) {
  OverviewDesign& look = Design(s).design;
  BITMAPINFOHEADER header = {};
  header.biWidth = header.biHeight = 1000;
  if (!SendDlgItemMessageA(page, IDC_PAGE_PREVIEW, OVM_GETFRAMEPICTUREHEADER, 0, (LPARAM)&header))
    return;
  if (header.biWidth == look.frameWidth && header.biHeight == look.frameHeight) return;
  look.frameWidth = header.biWidth;
  look.frameHeight = std::abs(header.biHeight);
  ShowSizes(page, look);
  Changed(page);
}

void ApplyForegroundSize(HWND page, FilmPageState* s) {
  OverviewDesign& look = Design(s).design;
  INT w = look.frameImageRect.right - look.frameImageRect.left;
  INT h = look.frameImageRect.bottom - look.frameImageRect.top;
  if (w == look.thumbWidth && h == look.thumbHeight) return;
  look.thumbWidth = w;
  look.thumbHeight = h;
  ShowNumber(page, IDC_FILM_THUMBWIDTH, w);
  ShowNumber(page, IDC_FILM_THUMBHEIGHT, h);
  Changed(page);
}

void UpdateRanges(HWND page, FilmPageState* s) {
  HWND preview = GetDlgItem(page, IDC_PAGE_PREVIEW);
  OverviewDesign& look = Design(s).design;
  INT frameW = 1000, frameH = 1000;
  RECT image = {0, 0, 1000, 1000};
  bool control = ReadControlFrame(preview, &frameW, &frameH, &image) != 0;
  INT maxW = 1000, maxH = 1000;
  bool known = true;
  if (control && look.frameKind == 1) {
    maxW = frameW;
    maxH = frameH;
  } else if (control && look.frameKind == 0) {
    BITMAPINFOHEADER header = {};
    header.biWidth = header.biHeight = 1000;
    known = SendMessageA(preview, OVM_GETFRAMEPICTUREHEADER, 0, (LPARAM)&header) != 0;
    if (known) {
      maxW = header.biWidth;
      maxH = std::abs(header.biHeight);
    }
  }
  INT imageMax = std::max(image.right - image.left, image.bottom - image.top);
  // Minimum in the low word: these up-downs count downward.
  auto reversed = [&](int id, int low, int high) {
    SendDlgItemMessageA(page, id, UDM_SETRANGE, 0, MAKELPARAM(low, high));
  };
  if (known) {
    reversed(IDC_FILM_WIDTHSPIN, 16, maxW);
    reversed(IDC_FILM_HEIGHTSPIN, 16, maxH);
  }
  reversed(IDC_FILM_FOREXSPIN, 0, frameW);
  reversed(IDC_FILM_FOREYSPIN, 0, frameH);
  reversed(IDC_FILM_FOREWIDTHSPIN, 16, frameW);
  reversed(IDC_FILM_FOREHEIGHTSPIN, 16, frameH);
  reversed(IDC_FILM_THUMBWIDTHSPIN, 16, imageMax);
  reversed(IDC_FILM_THUMBHEIGHTSPIN, 16, imageMax);
  if (s->reloading) {
    s->reloading = 0;
    return;
  }
  if (!known) return;
  look.frameWidth = std::min(look.frameWidth, maxW);
  look.frameHeight = std::min(look.frameHeight, maxH);
  RECT& r = look.frameImageRect;
  r.left = std::min<LONG>(r.left, maxW);
  r.top = std::min<LONG>(r.top, maxH);
  if (r.right - r.left > maxW) r.right = r.left + maxW;
  if (r.bottom - r.top > maxH) r.bottom = r.top + maxH;
  ShowSizes(page, look);
}

void PreviewTimer(HWND page, FilmPageState* s) {
  HWND preview = GetDlgItem(page, IDC_PAGE_PREVIEW);
  if (SendMessageA(preview, OVM_GETDRAGMODE, 0, 0)) return;
  KillTimer(page, 1);
  FrameDesign& d = Design(s);
  const OverviewDesign& look = d.design;
  OverviewDesign shown = {};
  shown.size = OVERVIEWDESIGN_SIZE;
  SendMessageA(preview, OVM_GETDESIGN, 0, (LPARAM)&shown);
  INT filter = static_cast<INT>(SendMessageA(preview, OVM_GETFILTER, 0, 0));
  DWORD style = static_cast<DWORD>(GetWindowLongA(preview, GWL_STYLE)) & 0x115;
  char* backName = nullptr;
  char* frameName = nullptr;
  kqSendMessage(page, DSM_GETPICTURENAMES, (WPARAM)&backName, (LPARAM)&frameName);
  char shownBack[MAX_PATH + 1] = "";
  if (SendMessageA(preview, OVM_GETBACKPICTURE, 0, 0) < (LRESULT)sizeof shownBack)
    SendMessageA(preview, OVM_GETBACKPICTURE, 0, (LPARAM)shownBack);
  bool same = style == (d.Style & 0x115) && filter == d.Filter &&
              (shown.viewFlags & 0xFFFF) == (look.viewFlags & 0xFFFF) &&
              shown.frameKind == look.frameKind && shown.frameWidth == look.frameWidth &&
              shown.frameHeight == look.frameHeight && shown.thumbWidth == look.thumbWidth &&
              shown.thumbHeight == look.thumbHeight &&
              EqualRect(&shown.frameImageRect, &look.frameImageRect) &&
              shown.imageAreaColor == look.imageAreaColor && shown.cellColor == look.cellColor &&
              shown.backColor == look.backColor &&
              lstrcmpiA(shown.frameFile, frameName ? frameName : "") == 0 &&
              lstrcmpiA(shownBack, backName ? backName : "") == 0;
  if (same) {
    s->reloading = 0;
    return;
  }
  SendMessageA(page, DPM_REFRESHPREVIEW, 0, 0);
  HWND designPage = nullptr;
  kqSendOwner(page, DSM_GETPAGE, DESIGNPAGE_DESIGN, (LPARAM)&designPage);
  if (designPage) kqSendMessage(designPage, DPM_REFRESHPREVIEW, 0, 0);
}

void ForegroundDragged(HWND page, FilmPageState* s, const RECT* rect) {
  OverviewDesign& look = Design(s).design;
  if (!rect || EqualRect(rect, &look.frameImageRect)) return;
  look.frameImageRect = *rect;
  look.thumbWidth = rect->right - rect->left;
  look.thumbHeight = rect->bottom - rect->top;
  ShowSizes(page, look);
  Changed(page);
}

void DesignCorrected(HWND page, FilmPageState* s, const OverviewDesign* in) {
  if (!in) return;
  OverviewDesign& look = Design(s).design;
  look.frameKind = in->frameKind;
  memcpy(look.frameFile, in->frameFile, sizeof look.frameFile);
  look.frameFile[sizeof look.frameFile - 1] = 0;
  look.frameWidth = in->frameWidth;
  look.frameHeight = in->frameHeight;
  look.frameImageRect = in->frameImageRect;
  look.thumbWidth = in->thumbWidth;
  look.thumbHeight = in->thumbHeight;
  look.cellColor = in->cellColor;
  SendMessageA(page, DPM_UPDATERANGES, 0, 0);
  SendMessageA(page, DPM_REFRESHPREVIEW, 0, 0);
  kqSendOwner(page, DSM_CHECKCHANGED, 0, 0);
}

// The preview's extension: a rubber band on the cell's frame picture selects the foreground
// rectangle; the preview never selects; corrections of its design reach the page.
LRESULT CALLBACK FilmPreviewProc(HWND preview, UINT message, WPARAM wParam, LPARAM lParam) {
  HWND page = GetParent(preview);
  FilmPageState* s = State(page);
  auto* c = reinterpret_cast<OverviewControl*>(GetWindowLongPtrA(preview, 0));
  if (!s || !c) return kqImageOverView(preview, message, wParam, lParam);
  bool builtIn = Design(s).design.frameKind == 1;
  switch (message) {
    case WM_MOUSEMOVE:
      if (!builtIn) break;
      SetCursor(LoadCursorA(nullptr, IDC_ARROW));
      return 0;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN: {
      if (!(c->styleCopy & 0x400)) SetFocus(preview);
      if (SendMessageA(preview, OVM_GETDRAGMODE, 0, 0)) {
        SendMessageA(preview, OVM_SETDRAGMODE, 0, 1);
        return 0;
      }
      if (builtIn || SendMessageA(preview, OVM_GETITEMCOUNT, 0, 0) <= 0) return 0;
      POINT client = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}, view = client;
      SendMessageA(preview, OVM_CLIENTTOVIEW, 1, (LPARAM)&view);
      RECT area = {}, cell = {};
      SendMessageA(preview, OVM_GETVIEWRECT, 0, (LPARAM)&area);
      SendMessageA(preview, OVM_GETCELLRECT, 0, (LPARAM)&cell);
      SendMessageA(preview, OVM_SETDRAGMODE, 2, 1);
      c->dragValues[0] = client.x;
      c->dragValues[1] = client.y;
      c->mouse.buttonDown = view;
      c->dragFlags = LOWORD(wParam);
      c->mouse.lastHitItem = PtInRect(&area, client) && PtInRect(&cell, view) ? 0 : -1;
      c->mouse.lastMouse = client;
      c->dragValues[2] = view.x;
      c->dragValues[3] = view.y;
      UpdateWindow(preview);
      return 0;
    }
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
      SendMessageA(preview, OVM_SETDRAGMODE, 0, 1);
      return 0;
    case OVM_SELECTRANGE:
      return 0;
    case OVM_GETCURSOR: {
      int id = static_cast<int>(wParam);
      if (id < 10001 || id > 10016) return 0;
      if (id == 10001 || id == 10002 || id == 10004 || id == 10005)
        return reinterpret_cast<LRESULT>(LoadCursorA(c->resourceInstance, MAKEINTRESOURCE(10016)));
      break;
    }
    case OVM_DRAWDRAGFRAME: {
      auto* band = reinterpret_cast<const RECT*>(lParam);
      RECT cell = {}, clipped;
      if (!band) return 0;
      SendMessageA(preview, OVM_GETCELLRECT, 0, (LPARAM)&cell);
      SendMessageA(preview, OVM_VIEWTOCLIENT, 2, (LPARAM)&cell);
      if (!IntersectRect(&clipped, band, &cell) || clipped.right <= clipped.left ||
          clipped.bottom <= clipped.top)
        return 0;
      kqImageOverView(preview, message, wParam, (LPARAM)&clipped);
      RECT relative = clipped;
      OffsetRect(&relative, -cell.left, -cell.top);
      SendMessageA(page, DPM_SETFGNDRECT, (WPARAM)&relative, 0);
      return 1;
    }
    case OVM_SETDESIGN: {
      LRESULT answer = kqImageOverView(preview, message, wParam, lParam);
      OverviewDesign look = {};
      look.size = OVERVIEWDESIGN_SIZE;
      kqImageOverView(preview, OVM_GETDESIGN, 0, (LPARAM)&look);
      BITMAPINFOHEADER header = {};
      header.biWidth = header.biHeight = 1000;
      if (kqImageOverView(preview, OVM_GETFRAMEPICTUREHEADER, 0, (LPARAM)&header)) {
        look.frameWidth = std::min<INT>(look.frameWidth, header.biWidth);
        look.frameHeight = std::min<INT>(look.frameHeight, std::abs(header.biHeight));
      }
      if (look.frameWidth != c->frameWidth || look.frameHeight != c->frameHeight)
        SendMessageA(page, OVM_SETDESIGN, 0, (LPARAM)&look);
      return answer;
    }
    case OVM_UPDATEDISPLAYINFO: {
      LRESULT answer = kqImageOverView(preview, message, wParam, lParam);
      if (answer == 2) SendMessageA(page, DPM_UPDATERANGES, 0, 0);
      return answer;
    }
  }
  return kqImageOverView(preview, message, wParam, lParam);
}

INT_PTR Command(HWND page, FilmPageState* s, int id, int code) {
  OverviewDesign& look = Design(s).design;
  switch (id) {
    case IDC_PAGE_PICTURE:
      if (code == 0 || code == CBN_SELCHANGE) ChooseFramePicture(page, s);
      return TRUE;
    case IDC_FILM_COLOR: {
      COLORREF colour = look.cellColor;
      if (ChooseDesignColor(page, &colour)) {
        look.cellColor = colour;
        Changed(page);
      }
      return TRUE;
    }
    case IDC_FILM_BROWSE:
      BrowseFramePicture(page, s);
      return TRUE;
    case IDC_FILM_WIDTH:
    case IDC_FILM_HEIGHT:
    case IDC_FILM_FOREX:
    case IDC_FILM_FOREY:
    case IDC_FILM_FOREWIDTH:
    case IDC_FILM_FOREHEIGHT:
    case IDC_FILM_THUMBWIDTH:
    case IDC_FILM_THUMBHEIGHT:
      Number(page, s, id);
      return TRUE;
    case IDC_FILM_APPLYIMAGESIZE:
      ApplyImageSize(page, s);
      return TRUE;
    case IDC_FILM_APPLYFORESIZE:
      ApplyForegroundSize(page, s);
      return TRUE;
    case IDC_FILM_NOSTRETCH:
    case IDC_FILM_KEEPASPECT:
    case IDC_FILM_STRETCH:
      SetFit(page, s, id);
      return TRUE;
    case IDC_FILM_FILTER:
      if (code == 0 || code == CBN_SELCHANGE) {
        int index =
            static_cast<int>(SendDlgItemMessageA(page, IDC_FILM_FILTER, CB_GETCURSEL, 0, 0));
        if (index >= 0 && index < 20 && kFilters[index].code != Design(s).Filter) {
          Design(s).Filter = kFilters[index].code;
          Changed(page);
        }
      }
      return TRUE;
    case IDC_FILM_BACKEDGE:
    case IDC_FILM_FOREEDGE: {
      DWORD bit = id == IDC_FILM_BACKEDGE ? 0x2000 : 0x4000;
      bool on = IsDlgButtonChecked(page, id) == BST_CHECKED;
      look.viewFlags = on ? look.viewFlags | bit : look.viewFlags & ~bit;
      Changed(page);
      return TRUE;
    }
  }
  if (id >= IDC_FILM_DRAWFLAT && id <= IDC_FILM_DRAWSUNKENFORE) {
    SetDrawStyle(page, s, id);
    return TRUE;
  }
  return FALSE;
}

INT_PTR Init(HWND page, LPARAM lParam) {
  auto* s = static_cast<FilmPageState*>(OpenDesignPage(page, lParam, sizeof(FilmPageState)));
  if (!s) return FALSE;
  const DesignPageParam* param = &s->page;
  static const int kEdits[] = {IDC_FILM_WIDTH,      IDC_FILM_HEIGHT,     IDC_FILM_FOREX,
                               IDC_FILM_FOREY,      IDC_FILM_FOREWIDTH,  IDC_FILM_FOREHEIGHT,
                               IDC_FILM_THUMBWIDTH, IDC_FILM_THUMBHEIGHT};
  for (int id : kEdits) {
    SendDlgItemMessageA(page, id, EM_LIMITTEXT, 4, 0);
    SendDlgItemMessageA(page, id + IDC_SPIN_OFFSET, UDM_SETRANGE, 0, MAKELPARAM(0, 1000));
  }
  HWND preview = GetDlgItem(page, IDC_PAGE_PREVIEW);
  PreparePreview(preview, param->param->owner);
  s->reloading = 1;
  SendMessageA(page, DPM_REFRESHPREVIEW, 0, 0);
  SendMessageA(preview, OVM_SETITEMCOUNT, 1, 0);
  SetSampleItem(preview, &param->param->design, 0x6C);
  kqImageOV_Subclass(preview, FilmPreviewProc);
  return FinishDesignPage(page, param);
}

}  // namespace

PF_EXTERN_C PF_API INT_PTR CALLBACK kqImageOverViewSDI_FilmDesignDlg(HWND page, UINT message,
                                                                     WPARAM wParam,
                                                                     LPARAM lParam) try {
  if (message == WM_INITDIALOG) return Init(page, lParam);
  if (message == WM_HELP) return kqImageOverViewSDI_InitDesignDlg(page, message, wParam, lParam);
  FilmPageState* s = State(page);
  if (!s) return FALSE;
  switch (message) {
    case DSM_RELOADPAGES:
      Reload(page, s, wParam == 1);
      return 0;
    case DSM_GETPICTURENAMES:
      if (wParam) *reinterpret_cast<char**>(wParam) = s->page.pictures->back.selected;
      if (lParam) *reinterpret_cast<char**>(lParam) = s->page.pictures->frame.selected;
      return 0;
    case DPM_REFRESHPREVIEW:
      RefreshDesignPreview(page, GetDlgItem(page, IDC_PAGE_PREVIEW), &Design(s));
      if (s->reloading) SendMessageA(page, DPM_UPDATERANGES, 0, 0);
      return 0;
    case DPM_SETFGNDRECT:
      ForegroundDragged(page, s, reinterpret_cast<const RECT*>(wParam));
      return 0;
    case DPM_UPDATERANGES:
      UpdateRanges(page, s);
      return 0;
    case OVM_SETDESIGN:
      DesignCorrected(page, s, reinterpret_cast<const OverviewDesign*>(lParam));
      return 0;
    case WM_TIMER:
      if (wParam == 1) PreviewTimer(page, s);
      return TRUE;
    case WM_COMMAND:
      return Command(page, s, LOWORD(wParam), HIWORD(wParam));
    case WM_NOTIFY: {
      auto* header = reinterpret_cast<NMHDR*>(lParam);
      if (RefusePreviewMenu(page, header)) return TRUE;
      if (header->code == (UINT)TTN_NEEDTEXTA &&
          reinterpret_cast<HWND>(header->idFrom) == GetDlgItem(page, IDC_PAGE_PREVIEW)) {
        auto* text = reinterpret_cast<NMTTDISPINFOA*>(lParam);
        text->lpszText = Design(s).design.frameKind == 1
                             ? const_cast<LPSTR>("")
                             : const_cast<LPSTR>("ﾏｳｽﾄﾞﾗｯｸﾞで前景範囲が選択できます");
        SetWindowLongPtrA(page, DWLP_MSGRESULT, 1);
        return TRUE;
      }
      return FALSE;
    }
    case WM_DESTROY:
      KillTimer(page, 1);
      CloseDesignPage(page, s);
      return FALSE;
  }
  return FALSE;
}
PF_BOUNDARY(FALSE)
