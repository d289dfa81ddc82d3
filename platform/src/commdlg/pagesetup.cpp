// Page setup: paper, source, orientation and margins over the printer table, the sample
// page drawn to scale with the paint hook's messages, and the printer setup of button 1026.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "commdlg/commdlg_internal.h"

namespace pf::cdlg {
namespace {

// Runs the page setup dialog on a PageSetup that lives on the stack of PageSetupDlgA for the whole
// modal run. The entry point checks the caller's record, loads printer and device data, settles
// units and margins, and runs the frame. Init fills the controls and subclasses the sample, whose
// painting reads the same state. Combo and radio changes go into the device record and trigger a
// repaint, while the margin edits are read on OK. After OK the results are written to the caller's
// record and its two global memory blocks.
constexpr UINT kRepaint = WM_APP + 3;                      // the paper changed: redraw the sample
// ShowMargins and ReadMargins index this in step with their own arrays of values, so all three
// orders must change together. It differs from the tab order of the template, where right comes
// before top.
constexpr int kMarginEdits[4] = {edt4, edt5, edt6, edt7};  // left, top, right, bottom

// Template 259: the standard controls of page setup.
const PF_DLGITEM kItems[] = {
    {"STATIC", WS_VISIBLE, 0, 80, 8, 80, 80, rct1, nullptr},
    {"STATIC", SS_BLACKRECT | WS_VISIBLE, 0, 160, 12, 4, 80, rct2, nullptr},
    {"STATIC", SS_BLACKRECT | WS_VISIBLE, 0, 84, 88, 80, 4, rct3, nullptr},
    {"BUTTON", BS_GROUPBOX | WS_VISIBLE, 0, 8, 100, 224, 46, grp2, "用紙"},
    {"STATIC", SS_LEFT | WS_VISIBLE, 0, 16, 114, 36, 8, stc2, "サイズ(&Z):"},
    {"COMBOBOX", CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP | WS_VISIBLE | WS_GROUP, 0, 64, 112,
     160, 160, cmb2, nullptr},
    {"STATIC", SS_LEFT | WS_VISIBLE, 0, 16, 130, 36, 8, stc3, "給紙方法(&S):"},
    {"COMBOBOX", CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP | WS_VISIBLE | WS_GROUP, 0, 64, 128,
     160, 160, cmb3, nullptr},
    {"BUTTON", BS_GROUPBOX | WS_VISIBLE, 0, 8, 150, 64, 46, grp1, "印刷の向き"},
    {"BUTTON", BS_AUTORADIOBUTTON | WS_TABSTOP | WS_VISIBLE | WS_GROUP, 0, 14, 162, 52, 10, rad1,
     "縦(&O)"},
    {"BUTTON", BS_AUTORADIOBUTTON | WS_VISIBLE, 0, 14, 178, 52, 10, rad2, "横(&A)"},
    {"BUTTON", BS_GROUPBOX | WS_VISIBLE, 0, 80, 150, 152, 46, grp4, "余白 (mm)"},
    {"STATIC", SS_LEFT | WS_VISIBLE, 0, 88, 164, 24, 8, stc15, "左(&L):"},
    {"EDIT", ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP | WS_VISIBLE | WS_GROUP, 0, 114, 162, 36, 12,
     edt4, ""},
    {"STATIC", SS_LEFT | WS_VISIBLE, 0, 160, 164, 24, 8, stc17, "右(&R):"},
    {"EDIT", ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP | WS_VISIBLE, 0, 186, 162, 36, 12, edt6, ""},
    {"STATIC", SS_LEFT | WS_VISIBLE, 0, 88, 180, 24, 8, stc16, "上(&T):"},
    {"EDIT", ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP | WS_VISIBLE, 0, 114, 178, 36, 12, edt5, ""},
    {"STATIC", SS_LEFT | WS_VISIBLE, 0, 160, 180, 24, 8, stc18, "下(&B):"},
    {"EDIT", ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP | WS_VISIBLE, 0, 186, 178, 36, 12, edt7, ""},
    {"BUTTON", BS_DEFPUSHBUTTON | WS_TABSTOP | WS_VISIBLE | WS_GROUP, 0, 48, 204, 50, 14, IDOK,
     "OK"},
    {"BUTTON", BS_PUSHBUTTON | WS_TABSTOP | WS_VISIBLE, 0, 102, 204, 50, 14, IDCANCEL,
     "キャンセル"},
    {"BUTTON", BS_PUSHBUTTON | WS_TABSTOP | WS_VISIBLE, 0, 156, 204, 68, 14, psh3,
     "プリンタ(&P)..."},
    {"BUTTON", BS_PUSHBUTTON | WS_TABSTOP, 0, 228, 204, 50, 14, pshHelp, "ヘルプ(&H)"},
};
const PF_DLGTEMPLATE kDialog =
    PF_DIALOG_TEMPLATE(DS_MODALFRAME | DS_SETFONT | WS_POPUP | WS_CAPTION | WS_SYSMENU, 240, 224,
                       "ページ設定", 9, "ＭＳ Ｐゴシック", kItems);

// The printer setup: printer, paper, source, orientation.
const PF_DLGITEM kSetupItems[] = {
    {"STATIC", SS_LEFT | WS_VISIBLE, 0, 8, 10, 40, 8, stc1, "プリンタ名(&N):"},
    {"COMBOBOX", CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP | WS_VISIBLE, 0, 52, 8, 150, 100, cmb4,
     nullptr},
    {"STATIC", SS_LEFT | WS_VISIBLE, 0, 8, 30, 40, 8, stc2, "サイズ(&Z):"},
    {"COMBOBOX", CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP | WS_VISIBLE, 0, 52, 28, 150, 160, cmb2,
     nullptr},
    {"STATIC", SS_LEFT | WS_VISIBLE, 0, 8, 48, 40, 8, stc3, "給紙方法(&S):"},
    {"COMBOBOX", CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP | WS_VISIBLE, 0, 52, 46, 150, 100, cmb3,
     nullptr},
    {"BUTTON", BS_AUTORADIOBUTTON | WS_TABSTOP | WS_VISIBLE | WS_GROUP, 0, 52, 66, 50, 10, rad1,
     "縦(&O)"},
    {"BUTTON", BS_AUTORADIOBUTTON | WS_VISIBLE, 0, 110, 66, 50, 10, rad2, "横(&A)"},
    {"BUTTON", BS_DEFPUSHBUTTON | WS_TABSTOP | WS_VISIBLE | WS_GROUP, 0, 98, 84, 50, 14, IDOK,
     "OK"},
    {"BUTTON", BS_PUSHBUTTON | WS_TABSTOP | WS_VISIBLE, 0, 152, 84, 50, 14, IDCANCEL, "キャンセル"},
};
const PF_DLGTEMPLATE kSetup =
    PF_DIALOG_TEMPLATE(DS_MODALFRAME | DS_SETFONT | WS_POPUP | WS_CAPTION | WS_SYSMENU, 210, 104,
                       "プリンタの設定", 9, "ＭＳ Ｐゴシック", kSetupItems);

// ---- the device record ---------------------------------------------------------------------
// Lists the printer's papers and sources in combos 1137 / 1138 and selects the record's.
void FillPaperCombos(HWND dlg, const Printer& p, const DEVMODEA& dm) {
  auto fill = [dlg](int id, auto const& entries, short current) {
    HWND c = GetDlgItem(dlg, id);
    // A caller's template may leave the combo out.
    if (!c) return;
    SendMessageA(c, CB_RESETCONTENT, 0, 0);
    for (auto const& [value, name] : entries) {
      LRESULT i = SendMessageA(c, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
      // The item data carries the paper or source id, which lets Chosen return an id without
      // knowing the list position.
      SendMessageA(c, CB_SETITEMDATA, static_cast<WPARAM>(i), value);
      // When no entry matches, nothing is selected, and Chosen then falls back to the value
      // already in the record.
      if (value == current) SendMessageA(c, CB_SETCURSEL, static_cast<WPARAM>(i), 0);
    }
  };
  std::vector<std::pair<short, const char*>> papers;
  // The pairs borrow the name pointers from the printer's list, which has to stay unchanged until
  // the combos are filled.
  for (const Paper& paper : p.papers) papers.emplace_back(paper.id, paper.name.c_str());
  fill(cmb2, papers, dm.dmPaperSize);
  fill(cmb3, p.sources, dm.dmDefaultSource);
  CheckRadioButton(dlg, rad1, rad2, dm.dmOrientation == DMORIENT_LANDSCAPE ? rad2 : rad1);
}

// CB_GETCURSEL gives a negative value when nothing is selected; the fallback then keeps the
// setting the caller passed in.
short Chosen(HWND dlg, int id, short fallback) {
  LRESULT i = SendDlgItemMessageA(dlg, id, CB_GETCURSEL, 0, 0);
  return i < 0 ? fallback
               : static_cast<short>(
                     SendDlgItemMessageA(dlg, id, CB_GETITEMDATA, static_cast<WPARAM>(i), 0));
}

void ReadPaperCombos(HWND dlg, DEVMODEA& dm) {
  dm.dmPaperSize = Chosen(dlg, cmb2, dm.dmPaperSize);
  dm.dmDefaultSource = Chosen(dlg, cmb3, dm.dmDefaultSource);
  dm.dmOrientation = IsDlgButtonChecked(dlg, rad2) ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT;
}

struct SetupState {
  // The printer's full name is kept here because dmDeviceName in the record has a fixed length.
  std::string printer;
  DEVMODEA dm;
};

INT_PTR CALLBACK SetupProc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
  auto* s = Attached<SetupState>(dlg);
  if (msg == WM_INITDIALOG) {
    s = reinterpret_cast<SetupState*>(lp);
    Attach(dlg, s);
    for (const Printer& p : Printers()) {
      LRESULT i =
          SendDlgItemMessageA(dlg, cmb4, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(p.name.c_str()));
      if (p.name == s->printer)
        SendDlgItemMessageA(dlg, cmb4, CB_SETCURSEL, static_cast<WPARAM>(i), 0);
    }
    // The result is dereferenced unchecked, so the state must name a printer that is in the list.
    FillPaperCombos(dlg, *FindPrinter(s->printer.c_str()), s->dm);
    return TRUE;
  }
  if (!s || msg != WM_COMMAND) return FALSE;
  if (LOWORD(wp) == cmb4 && HIWORD(wp) == CBN_SELCHANGE) {
    LRESULT i = SendDlgItemMessageA(dlg, cmb4, CB_GETCURSEL, 0, 0);
    // The combo is filled in the order of Printers() and has no sort style, so its index is also
    // the index into that list.
    if (i >= 0 && static_cast<size_t>(i) < Printers().size()) {
      const Printer& p = Printers()[static_cast<size_t>(i)];
      // The current choices are read before the refill clears the combos, so paper and orientation
      // carry over to the new printer where possible.
      ReadPaperCombos(dlg, s->dm);
      // A paper the new printer lacks is replaced by its first one; the printer's paper list must
      // not be empty.
      if (!FindPaper(p, s->dm.dmPaperSize)) s->dm.dmPaperSize = p.papers.front().id;
      s->printer = p.name;
      FillPaperCombos(dlg, p, s->dm);
    }
    return TRUE;
  }
  if (LOWORD(wp) == IDOK) {
    ReadPaperCombos(dlg, s->dm);
    // lstrcpynA cuts the name to CCHDEVICENAME - 1 characters and always terminates it.
    lstrcpynA(reinterpret_cast<char*>(s->dm.dmDeviceName), s->printer.c_str(), CCHDEVICENAME);
  }
  if (LOWORD(wp) == IDOK || LOWORD(wp) == IDCANCEL) EndDialog(dlg, LOWORD(wp));
  return TRUE;
}

// ---- page setup ----------------------------------------------------------------------------
struct PageSetup {
  // The caller's record, not owned; its flags and hook pointers are consulted throughout the
  // dialog's life.
  PAGESETUPDLGA* psd;
  std::string printer;
  DEVMODEA dm;
  bool metric;             // hundredths of a millimetre, else thousandths of an inch
  RECT minMargin, margin;  // in the record's unit
  HWND dlg = nullptr;
  // The sample control's procedure before subclassing, to which SampleProc passes what it doesn't
  // paint itself.
  WNDPROC sampleProc = nullptr;
};

// 2540 hundredths of a millimetre make an inch, and the added 1270 is half of that, to round to
// nearest. An A4 width of 21000 gives 21001270 / 2540 = 8268 thousandths.
int FromHmm(const PageSetup& s, int hmm) { return s.metric ? hmm : (hmm * 1000 + 1270) / 2540; }

// The paper's size in the record's unit, turned with the orientation.
POINT PaperSize(const PageSetup& s) {
  const Printer* p = FindPrinter(s.printer.c_str());
  const Paper* paper = p ? print::PaperOf(*p, s.dm) : nullptr;
  // When the printer or paper is unknown, the second paper of the first printer stands in, so that
  // list needs at least two entries.
  if (!paper) paper = &Printers().front().papers[1];
  POINT pt = {FromHmm(s, paper->width), FromHmm(s, paper->height)};
  // Paper sizes are listed upright, so landscape only swaps the sides: 21000 by 29700 becomes
  // 29700 by 21000.
  if (s.dm.dmOrientation == DMORIENT_LANDSCAPE) std::swap(pt.x, pt.y);
  return pt;
}

PageSetup* Of(HWND dlg) { return Attached<PageSetup>(dlg); }

void ShowMargins(PageSetup& s) {
  const LONG values[4] = {s.margin.left, s.margin.top, s.margin.right, s.margin.bottom};
  for (int i = 0; i < 4; ++i) {
    char text[32];
    std::snprintf(text, sizeof text, s.metric ? "%.1f" : "%.2f",
                  values[i] / (s.metric ? 100.0 : 1000.0));
    // Trailing zeros are cut, then a bare point. 2500 in metric prints as "25.0", becomes "25."
    // and ends as "25". Since the format always writes decimals, the point stops the loop before
    // it reaches zeros of the whole part: 10000 ends as "100".
    char* end = text + std::strlen(text);
    while (end[-1] == '0') *--end = 0;
    if (end[-1] == '.') end[-1] = 0;
    SetDlgItemTextA(s.dlg, kMarginEdits[i], text);
  }
}

// The edits' margins, each at least the minimum.
void ReadMargins(PageSetup& s) {
  LONG* values[4] = {&s.margin.left, &s.margin.top, &s.margin.right, &s.margin.bottom};
  const LONG mins[4] = {s.minMargin.left, s.minMargin.top, s.minMargin.right, s.minMargin.bottom};
  for (int i = 0; i < 4; ++i) {
    // A margin whose edit is missing from a caller's template keeps its starting value.
    if (!GetDlgItem(s.dlg, kMarginEdits[i])) continue;
    // Text that isn't a number reads as 0 and so ends up at the minimum. Otherwise the value is
    // scaled to the record's unit and rounded: "12.7" in metric gives 1270, "1.25" in inches gives
    // 1250.
    double v = std::strtod(ItemText(s.dlg, kMarginEdits[i]).c_str(), nullptr);
    *values[i] = std::max(mins[i], static_cast<LONG>(v * (s.metric ? 100 : 1000) + 0.5));
  }
}

void UpdateRecord(PageSetup& s) {
  s.psd->ptPaperSize = PaperSize(s);
  s.psd->rtMinMargin = s.minMargin;
  s.psd->rtMargin = s.margin;
}

// Draws the sample page to scale, asking the paint hook before each part.
void PaintSample(PageSetup& s, HWND sample, HDC dc) {
  PAGESETUPDLGA& psd = *s.psd;
  if (psd.Flags & PSD_DISABLEPAGEPAINTING) return;
  LPPAGEPAINTHOOK hook = (psd.Flags & PSD_ENABLEPAGEPAINTHOOK) ? psd.lpfnPagePaintHook : nullptr;
  RECT area;
  GetClientRect(sample, &area);
  // The hook receives the caller's record, so it has to be current before the first hook call.
  UpdateRecord(s);
  POINT paper = PaperSize(s);
  // The smaller ratio makes the whole sheet fit. In a 200 by 200 pixel area, 21000 by 29700 is
  // scaled by 200 / 29700 to 141 by 200 pixels, and the centring then moves it 29 pixels right.
  double scale = std::min(static_cast<double>(area.right) / paper.x,
                          static_cast<double>(area.bottom) / paper.y);
  auto px = [scale](LONG v) { return static_cast<LONG>(v * scale + 0.5); };
  RECT page = {0, 0, px(paper.x), px(paper.y)};
  OffsetRect(&page, (area.right - page.right) / 2, (area.bottom - page.bottom) / 2);
  auto inset = [&](const RECT& m) {
    return RECT{page.left + px(m.left), page.top + px(m.top), page.right - px(m.right),
                page.bottom - px(m.bottom)};
  };
  WORD kind = s.dm.dmOrientation == DMORIENT_LANDSCAPE ? 0x0003 : 0x0007;
  // A nonzero answer to this first message stops the drawing of the whole sample.
  if (hook && hook(s.dlg, WM_PSD_PAGESETUPDLG, MAKELONG(s.dm.dmPaperSize, kind),
                   reinterpret_cast<LPARAM>(&psd)))
    return;
  // The order follows the paint messages, which are numbered consecutively from
  // WM_PSD_FULLPAGERECT, so the index selects the message. Only entries 0 and 3 have drawing of
  // their own; the others exist for the hook.
  RECT parts[6] = {page,
                   inset(s.minMargin),
                   inset(s.margin),
                   inset(s.margin),
                   {page.right - (page.right - page.left) / 6, page.top, page.right,
                    page.top + (page.right - page.left) / 6},
                   page};
  for (UINT i = 0; i < 6; ++i) {
    // The hook gets a pointer to this copy. If it changes the rectangle and returns zero, the
    // default drawing uses the changed one, while the other parts are unaffected.
    RECT r = parts[i];
    if (hook && hook(s.dlg, WM_PSD_FULLPAGERECT + i, reinterpret_cast<WPARAM>(dc),
                     reinterpret_cast<LPARAM>(&r)))
      continue;
    if (i == 0) {  // the sheet
      HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(WHITE_BRUSH));
      Rectangle(dc, r.left, r.top, r.right, r.bottom);
      SelectObject(dc, oldBrush);
    } else if (i == 3) {  // the text: grey lines inside the margins
      HBRUSH grey = CreateSolidBrush(RGB(160, 160, 160));
      // Each line is two pixels high with a gap of two, and the condition drops a last line that
      // wouldn't fit in full.
      for (LONG y = r.top + 1; y + 1 < r.bottom; y += 4) {
        RECT line = {r.left, y, r.right, y + 2};
        FillRect(dc, &line, grey);
      }
      DeleteObject(grey);
    }
  }
}

LRESULT CALLBACK SampleProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  // The state is looked up through the parent, so the sample must be a direct child of the dialog.
  PageSetup* s = Of(GetParent(h));
  if (s && msg == WM_PAINT) {
    PAINTSTRUCT ps;
    // BeginPaint and EndPaint run even if page painting is disabled, because they validate the
    // window; otherwise WM_PAINT would keep coming.
    HDC dc = BeginPaint(h, &ps);
    PaintSample(*s, h, dc);
    EndPaint(h, &ps);
    return 0;
  }
  return s ? CallWindowProcA(s->sampleProc, h, msg, wp, lp) : DefWindowProcA(h, msg, wp, lp);
}

void Init(PageSetup& s) {
  PAGESETUPDLGA& psd = *s.psd;
  HWND dlg = s.dlg;
  FillPaperCombos(dlg, *FindPrinter(s.printer.c_str()), s.dm);
  // The sample may be missing from a caller's template; sampleProc then stays null and SampleProc
  // is never installed.
  if (HWND sample = GetDlgItem(dlg, rct1))
    s.sampleProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(sample, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(SampleProc)));
  SetDlgItemTextA(dlg, grp4, s.metric ? "余白 (mm)" : "余白 (インチ)");
  ShowMargins(s);
  const std::pair<DWORD, std::vector<int>> disabled[] = {
      {PSD_DISABLEMARGINS, {edt4, edt5, edt6, edt7}},
      {PSD_DISABLEORIENTATION, {rad1, rad2}},
      {PSD_DISABLEPAPER, {cmb2, cmb3}},
      {PSD_DISABLEPRINTER, {psh3}}};
  for (auto const& [flag, ids] : disabled)
    if (psd.Flags & flag)
      for (int id : ids) EnableWindow(GetDlgItem(dlg, id), FALSE);
  // The template creates the help button hidden, so it appears only with this flag.
  if (psd.Flags & PSD_SHOWHELP) ShowWindow(GetDlgItem(dlg, pshHelp), SW_SHOWNA);
}

void Repaint(PageSetup& s) {
  // Painting takes paper and orientation from the record and not from the controls, so the record
  // is updated before the sample is invalidated.
  ReadPaperCombos(s.dlg, s.dm);
  InvalidateRect(GetDlgItem(s.dlg, rct1), nullptr, TRUE);
}

INT_PTR CALLBACK PageSetupProc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
  PageSetup* sp = Of(dlg);
  // The first WM_INITDIALOG attaches the state. Messages that arrive before it find no state and
  // are left to the default handling.
  if (msg == WM_INITDIALOG && !sp) {
    sp = reinterpret_cast<PageSetup*>(lp);
    sp->dlg = dlg;
    Attach(dlg, sp);
    Init(*sp);
    // The hook runs after Init, so it sees filled controls and can override them. Its lParam is
    // the caller's record, not the internal state.
    if (sp->psd->Flags & PSD_ENABLEPAGESETUPHOOK)
      return static_cast<INT_PTR>(
          sp->psd->lpfnPageSetupHook(dlg, msg, wp, reinterpret_cast<LPARAM>(sp->psd)));
    return TRUE;
  }
  if (!sp) return FALSE;
  PageSetup& s = *sp;
  // The hook sees later messages first, and a nonzero result ends the handling here. That includes
  // IDOK, in which case neither the margins are read nor the dialog closed.
  if ((s.psd->Flags & PSD_ENABLEPAGESETUPHOOK) && s.psd->lpfnPageSetupHook(dlg, msg, wp, lp))
    return TRUE;
  if (msg != WM_COMMAND) return FALSE;
  switch (LOWORD(wp)) {
    case cmb2:
    case cmb3:
      if (HIWORD(wp) == CBN_SELCHANGE) Repaint(s);
      return TRUE;
    case rad1:
    case rad2:
      Repaint(s);
      return TRUE;
    case psh3: {
      ReadPaperCombos(dlg, s.dm);
      // The printer setup works on a copy, so its changes are dropped unless it ends with IDOK.
      SetupState setup{s.printer, s.dm};
      if (RunFrame(kSetup, dlg, PF_COMMONDLG_PRINTSETUP, SetupProc,
                   reinterpret_cast<LPARAM>(&setup)) == IDOK) {
        s.printer = setup.printer;
        s.dm = setup.dm;
        // A different printer can offer other papers and sources, so the lists are rebuilt before
        // Repaint reads the selections back.
        FillPaperCombos(dlg, *FindPrinter(s.printer.c_str()), s.dm);
        Repaint(s);
      }
      return TRUE;
    }
    case IDOK:
      // The controls are read before the dialog is ended, as PageSetupDlgA works only from the
      // state afterwards.
      ReadPaperCombos(dlg, s.dm);
      ReadMargins(s);
      EndDialog(dlg, IDOK);
      return TRUE;
    case IDCANCEL:
      EndDialog(dlg, IDCANCEL);
      return TRUE;
    case pshHelp:
      // RegisterWindowMessageA gives the same number for the same string, so an owner that
      // registered HELPMSGSTRINGA recognises the message.
      if (s.psd->hwndOwner)
        SendMessageA(s.psd->hwndOwner, RegisterWindowMessageA(HELPMSGSTRINGA),
                     reinterpret_cast<WPARAM>(dlg), reinterpret_cast<LPARAM>(s.psd));
      return TRUE;
  }
  return FALSE;
}

// Writes `bytes` into *h, made (moveable) when null or too small.
bool Store(HGLOBAL* h, const void* bytes, size_t size) {
  if (!*h) {
    *h = GlobalAlloc(GMEM_MOVEABLE, size);
  } else if (GlobalSize(*h) < size) {
    HGLOBAL grown = GlobalReAlloc(*h, size, GMEM_MOVEABLE);
    // A failed reallocation leaves the old block valid, so the handle is kept; the size test below
    // then makes the call return false.
    if (grown) *h = grown;
  }
  void* p = *h && GlobalSize(*h) >= size ? GlobalLock(*h) : nullptr;
  if (!p) return false;
  std::memcpy(p, bytes, size);
  GlobalUnlock(*h);
  return true;
}

bool StoreDevices(PageSetup& s) {
  const Printer& p = *FindPrinter(s.printer.c_str());
  DEVMODEA chosen = s.dm;  // the paper's size and the printer's rules filled in
  print::MergeDevMode(p, &chosen, s.dm);
  // Room for the header comes first, as the offsets are known only once the strings are appended;
  // the header is copied over it at the end. With the 8-byte header and a driver name of 8
  // characters, the driver starts at 8 and the device at 8 + 8 + 1 = 17.
  std::string names(sizeof(DEVNAMES), '\0');
  DEVNAMES dn{};
  dn.wDriverOffset = static_cast<WORD>(names.size());
  names += std::string(p.driver) + '\0';
  dn.wDeviceOffset = static_cast<WORD>(names.size());
  names += std::string(p.name) + '\0';
  dn.wOutputOffset = static_cast<WORD>(names.size());
  names += std::string(p.port) + '\0';
  // The test compares addresses, so p has to refer to the entry in the list and not to a copy; the
  // first printer counts as the default.
  dn.wDefault = &p == &Printers().front() ? DN_DEFAULTPRN : 0;
  std::memcpy(names.data(), &dn, sizeof dn);
  if (Store(&s.psd->hDevMode, &s.dm, sizeof s.dm) &&
      Store(&s.psd->hDevNames, names.data(), names.size()))
    return true;
  SetError(CDERR_MEMALLOCFAILURE);
  return false;
}

// The printer and device record the call starts from: the record's, else the default.
void LoadDevices(PageSetup& s) {
  s.printer = print::ReadSettings(s.psd->hDevMode, s.psd->hDevNames, s.dm).name;
}

}  // namespace
}  // namespace pf::cdlg

PF_EXTERN_C PF_API BOOL PageSetupDlgA(LPPAGESETUPDLGA lppsd) try {
  using namespace pf::cdlg;
  // Cleared on entry so that CommDlgExtendedError reports on this call and RunFrame can tell
  // whether a code was set.
  SetError(0);
  if (!lppsd) {
    SetError(CDERR_INITIALIZATION);
    return FALSE;
  }
  PAGESETUPDLGA& psd = *lppsd;
  if (!CheckSize(psd.lStructSize, 84, sizeof(PAGESETUPDLGA))) return FALSE;
  // Hooks that are enabled but null are refused here, which is why the dialog code calls both
  // pointers without testing them.
  if (((psd.Flags & PSD_ENABLEPAGESETUPHOOK) && !psd.lpfnPageSetupHook) ||
      ((psd.Flags & PSD_ENABLEPAGEPAINTHOOK) && !psd.lpfnPagePaintHook)) {
    SetError(CDERR_NOHOOK);
    return FALSE;
  }
  // The list is refreshed before any printer is looked up, since the code below holds references
  // into it.
  pf::print::RefreshPrinters();
  PageSetup s{lppsd};
  s.metric = !(psd.Flags & PSD_INTHOUSANDTHSOFINCHES);
  // Exactly one unit flag is left set in the caller's record, so hooks and caller can tell the
  // unit. Inches win if both were given, and metric applies if neither was.
  psd.Flags = (psd.Flags & ~(PSD_INTHOUSANDTHSOFINCHES | PSD_INHUNDREDTHSOFMILLIMETERS)) |
              (s.metric ? PSD_INHUNDREDTHSOFMILLIMETERS : PSD_INTHOUSANDTHSOFINCHES);
  // Returns the default printer's data without showing a dialog. Both handles must be null on
  // entry.
  if (psd.Flags & PSD_RETURNDEFAULT) {
    if (psd.hDevMode || psd.hDevNames) {
      SetError(PDERR_RETDEFFAILURE);
      return FALSE;
    }
    LoadDevices(s);
    return StoreDevices(s);
  }
  LoadDevices(s);
  const Printer& printer = *FindPrinter(s.printer.c_str());
  // The printer's own minimums are in hundredths of a millimetre and need converting; those of the
  // caller are already in the record's unit.
  s.minMargin =
      (psd.Flags & PSD_MINMARGINS)
          ? psd.rtMinMargin
          : RECT{FromHmm(s, printer.minMargin.left), FromHmm(s, printer.minMargin.top),
                 FromHmm(s, printer.minMargin.right), FromHmm(s, printer.minMargin.bottom)};
  // 25 mm or 1 inch, depending on the unit.
  int dflt = s.metric ? 2500 : 1000;
  s.margin = (psd.Flags & PSD_MARGINS) ? psd.rtMargin : RECT{dflt, dflt, dflt, dflt};
  const PF_DLGTEMPLATE* t = &kDialog;
  // A caller's template by name is created in its module: its controls' pictures are its.
  HINSTANCE instance = nullptr;
  if (psd.Flags & PSD_ENABLEPAGESETUPTEMPLATE) instance = psd.hInstance;
  if (psd.Flags & (PSD_ENABLEPAGESETUPTEMPLATE | PSD_ENABLEPAGESETUPTEMPLATEHANDLE)) {
    // If both template flags are set, the handle wins. HookTemplate has already set the error when
    // it returns null.
    t = HookTemplate(psd.hInstance, psd.lpPageSetupTemplateName, psd.hPageSetupTemplate,
                     (psd.Flags & PSD_ENABLEPAGESETUPTEMPLATEHANDLE) != 0);
    if (!t) return FALSE;
  }
  INT_PTR r = RunFrame(*t, psd.hwndOwner, PF_COMMONDLG_PAGESETUP, PageSetupProc,
                       reinterpret_cast<LPARAM>(&s), instance);
  // Both a cancelled dialog and the -1 of a failed creation end here, before the final margins and
  // memory blocks are written.
  if (r != IDOK) return FALSE;
  UpdateRecord(s);
  return StoreDevices(s);
}
PF_BOUNDARY(FALSE)
