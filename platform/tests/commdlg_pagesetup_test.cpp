// PageSetupDlgA driven through the automation hook: the printer table's paper sizes against
// ISO 216 and the US sizes, the sample's paint hook messages in order and to scale, minimum
// margins, the device records made and updated, and the printer setup of button 1026.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "commdlg.h"
#include "windows.h"

namespace commdlg_pagesetup_test {  // one unity batch may hold several test files

namespace {

using Driver = std::function<void(HWND)>;
void CALLBACK Drive(HWND hwnd, int, void* user) { (*static_cast<Driver*>(user))(hwnd); }

// The hook stays set for the whole call, so the driver also runs for a dialog opened from within
// the first one. It is cleared before d goes out of scope.
BOOL ShowPageSetup(PAGESETUPDLGA& psd, Driver d) {
  PfSetModalHook(Drive, &d);
  BOOL r = PageSetupDlgA(&psd);
  PfSetModalHook(nullptr, nullptr);
  return r;
}

// Picks a combo box entry by its item data, so the tests depend neither on the order nor on the
// text of the list.
void ChooseData(HWND dlg, int id, LRESULT data) {
  HWND c = GetDlgItem(dlg, id);
  for (LRESULT i = 0, n = SendMessageA(c, CB_GETCOUNT, 0, 0); i < n; ++i) {
    if (SendMessageA(c, CB_GETITEMDATA, i, 0) == data) {
      SendMessageA(c, CB_SETCURSEL, i, 0);
      // CB_SETCURSEL sends no notification by itself, so the selection change is reported to the
      // dialog by hand as a user's choice would be.
      SendMessageA(dlg, WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), reinterpret_cast<LPARAM>(c));
      return;
    }
  }
  ADD_FAILURE() << "no entry " << data;
}

// The caller owns both handles after the dialog returns. Clearing them lets the same structure be
// passed again without pointing at freed memory.
void FreeDevices(PAGESETUPDLGA& psd) {
  GlobalFree(psd.hDevMode);
  GlobalFree(psd.hDevNames);
  psd.hDevMode = psd.hDevNames = nullptr;
}

TEST(PageSetup, PaperSizesAreTheStandardOnes) {
  // ISO 216: A0 is 1 m², sides in the ratio √2; each next size halves the longer side
  // (rounded down to the millimetre). B sizes: the geometric means of neighbouring A sizes.
  auto a = [](int n) {
    // For A4 the width is 1000 / 2^(9/4) = 210.22 and the height 1000 / 2^(7/4) = 297.30, giving
    // 21000 by 29700. The 0.2 added before rounding down is too small to lift a tested size: the
    // 148.65 of A5 becomes 148.85 and stays 148.
    double w = 1000.0 / std::pow(2.0, (2 * n + 1) / 4.0),
           h = 1000.0 / std::pow(2.0, (2 * n - 1) / 4.0);
    return POINT{static_cast<LONG>(std::floor(w + 0.2)) * 100,
                 static_cast<LONG>(std::floor(h + 0.2)) * 100};
  };
  auto b = [](int n) {
    // B4 gives 250 by 353.55, so 25000 by 35300 after rounding down.
    double w = 1000.0 / std::pow(2.0, n / 2.0), h = 1000.0 / std::pow(2.0, (n - 1) / 2.0);
    return POINT{static_cast<LONG>(std::floor(w + 0.2)) * 100,
                 static_cast<LONG>(std::floor(h + 0.2)) * 100};
  };
  auto inch = [](double w, double h) {  // US sizes, in hundredths of a millimetre
    // Rounding to the nearest unit absorbs floating-point error; 7.25 inches, for example, become
    // 18415.
    return POINT{static_cast<LONG>(std::lround(w * 2540)),
                 static_cast<LONG>(std::lround(h * 2540))};
  };
  const std::pair<short, POINT> cases[] = {{DMPAPER_A3, a(3)},
                                           {DMPAPER_A4, a(4)},
                                           {DMPAPER_A5, a(5)},
                                           {DMPAPER_A6, a(6)},
                                           {DMPAPER_ISO_B4, b(4)},
                                           {DMPAPER_ENV_B5, b(5)},
                                           {DMPAPER_LETTER, inch(8.5, 11)},
                                           {DMPAPER_LEGAL, inch(8.5, 14)},
                                           {DMPAPER_TABLOID, inch(11, 17)},
                                           {DMPAPER_EXECUTIVE, inch(7.25, 10.5)}};
  // The formulas are checked against literal sizes first, since they supply the expected values
  // for the dialog below.
  EXPECT_EQ(a(4).x, 21000);
  EXPECT_EQ(a(4).y, 29700);
  EXPECT_EQ(inch(8.5, 11).x, 21590);
  EXPECT_EQ(inch(8.5, 11).y, 27940);
  for (auto [id, size] : cases) {
    SCOPED_TRACE(id);
    PAGESETUPDLGA psd{};
    psd.lStructSize = 84;
    psd.Flags = PSD_INHUNDREDTHSOFMILLIMETERS;
    // The init-capture copies id because a structured binding cannot be captured directly in
    // C++17.
    ASSERT_TRUE(ShowPageSetup(psd, [id = id](HWND dlg) {
      ChooseData(dlg, cmb2, id);
      SendDlgItemMessageA(dlg, IDOK, BM_CLICK, 0, 0);
    }));
    EXPECT_EQ(psd.ptPaperSize.x, size.x);
    EXPECT_EQ(psd.ptPaperSize.y, size.y);
    // The structure starts zeroed in each round, so this handle was made by the dialog. It has to
    // be locked to get a pointer and unlocked before it is freed.
    auto* dm = static_cast<DEVMODEA*>(GlobalLock(psd.hDevMode));
    EXPECT_EQ(dm->dmPaperSize, id);
    GlobalUnlock(psd.hDevMode);
    FreeDevices(psd);
  }
}

struct Painted {
  UINT msg;
  RECT r;
};
// Global because the paint hook is a plain function without a user pointer of its own.
std::vector<Painted> gPainted;
UINT_PTR CALLBACK PaintHook(HWND, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_PSD_PAGESETUPDLG) {
    // The low word carries the paper size, which is A4 here as the test chooses no other.
    EXPECT_EQ(LOWORD(wp), DMPAPER_A4);
    EXPECT_EQ(reinterpret_cast<PAGESETUPDLGA*>(lp)->lCustData, 5);
    gPainted.push_back({msg, {}});
  } else if (msg >= WM_PSD_FULLPAGERECT && msg <= WM_PSD_YAFULLPAGERECT) {
    // The rectangle is copied, since lp is only good for the duration of the message.
    gPainted.push_back({msg, *reinterpret_cast<RECT*>(lp)});
  }
  // FALSE lets the dialog draw each part itself and go on to the next message; TRUE would cut the
  // sequence short.
  return FALSE;
}

TEST(PageSetup, PaintHookSeesTheSampleToScale) {
  gPainted.clear();
  PAGESETUPDLGA psd{};
  psd.lStructSize = sizeof psd;
  psd.Flags = PSD_ENABLEPAGEPAINTHOOK | PSD_MARGINS | PSD_INHUNDREDTHSOFMILLIMETERS;
  psd.lpfnPagePaintHook = PaintHook;
  psd.lCustData = 5;
  psd.rtMargin = {2000, 3000, 1000, 1500};
  ASSERT_TRUE(ShowPageSetup(psd, [](HWND dlg) {
    HWND sample = GetDlgItem(dlg, rct1);
    // Drops whatever earlier painting recorded, so that the forced repaint below leaves exactly
    // one full sequence. UpdateWindow paints before it returns, hence before OK closes the dialog.
    gPainted.clear();
    InvalidateRect(sample, nullptr, TRUE);
    UpdateWindow(sample);
    SendDlgItemMessageA(dlg, IDOK, BM_CLICK, 0, 0);
  }));
  FreeDevices(psd);
  ASSERT_EQ(gPainted.size(), 7u);
  // The seven messages have consecutive numbers, so the index is also the offset from the first: 1
  // is the full page, 3 the margins and 4 the text.
  for (UINT i = 0; i < 7; ++i) EXPECT_EQ(gPainted[i].msg, WM_PSD_PAGESETUPDLG + i);
  RECT page = gPainted[1].r, margin = gPainted[3].r;
  // Pixels per hundredth of a millimetre, taken from the A4 width. One pixel is then 1 / scale,
  // the tolerance used for the margins: a page 210 pixels wide gives 0.01, so a margin may be off
  // by 100, or 1 mm.
  double scale = (page.right - page.left) / 21000.0;
  // The height gets 2 percent, about 6 mm, because both page sides are rounded to whole pixels.
  EXPECT_NEAR((page.bottom - page.top) / scale, 29700, 29700 * 0.02);
  EXPECT_NEAR((margin.left - page.left) / scale, 2000, 1 / scale);
  EXPECT_NEAR((margin.top - page.top) / scale, 3000, 1 / scale);
  EXPECT_NEAR((page.right - margin.right) / scale, 1000, 1 / scale);
  EXPECT_NEAR((page.bottom - margin.bottom) / scale, 1500, 1 / scale);
  EXPECT_EQ(memcmp(&gPainted[4].r, &margin, sizeof margin), 0);  // the text fills the margins
}

// A page-setup hook that keeps its data in DWLP_USER and replaces the dialog's procedure,
// calling the old one for what it does not handle.
DLGPROC gOldProc;
int gOkThroughReplaced;
INT_PTR CALLBACK ReplacedProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  // Counts and then forwards, so the dialog still handles OK itself and closes.
  if (m == WM_COMMAND && LOWORD(w) == IDOK) ++gOkThroughReplaced;
  return gOldProc(h, m, w, l);
}
UINT_PTR CALLBACK SetupHook(HWND dlg, UINT msg, WPARAM, LPARAM lp) {
  if (msg != WM_INITDIALOG) return FALSE;
  SetWindowLongPtrA(dlg, DWLP_USER, reinterpret_cast<PAGESETUPDLGA*>(lp)->lCustData);
  // The old procedure must be read before it is overwritten; otherwise ReplacedProc would forward
  // to itself without end.
  gOldProc = reinterpret_cast<DLGPROC>(GetWindowLongPtrA(dlg, DWLP_DLGPROC));
  SetWindowLongPtrA(dlg, DWLP_DLGPROC, reinterpret_cast<LONG_PTR>(ReplacedProc));
  SetFocus(GetDlgItem(dlg, cmb2));
  return FALSE;
}

TEST(PageSetup, HookReplacingTheProcedure) {
  PAGESETUPDLGA psd{};
  psd.lStructSize = 84;
  psd.Flags = PSD_ENABLEPAGESETUPHOOK | PSD_INHUNDREDTHSOFMILLIMETERS;
  psd.lpfnPageSetupHook = SetupHook;
  psd.lCustData = 0x1234;
  gOkThroughReplaced = 0;
  ASSERT_TRUE(ShowPageSetup(psd, [](HWND dlg) {
    // The value set by the hook has to survive the rest of the initialisation, so the dialog may
    // not use DWLP_USER for its own data.
    EXPECT_EQ(GetWindowLongPtrA(dlg, DWLP_USER), 0x1234);
    ChooseData(dlg, cmb2, DMPAPER_A5);
    SendDlgItemMessageA(dlg, IDOK, BM_CLICK, 0, 0);
  }));
  // Only the click on OK counts; the WM_COMMAND sent by ChooseData carries the id cmb2.
  EXPECT_EQ(gOkThroughReplaced, 1);
  EXPECT_EQ(psd.ptPaperSize.x, 14800);
  FreeDevices(psd);
}

TEST(PageSetup, MarginsDevicesAndPrinterSetup) {
  PAGESETUPDLGA psd{};
  psd.lStructSize = 84;
  psd.Flags = PSD_MINMARGINS | PSD_MARGINS | PSD_INTHOUSANDTHSOFINCHES;
  psd.rtMinMargin = {500, 500, 500, 500};
  psd.rtMargin = {1000, 1000, 1000, 1000};
  int setupKind = 0;
  ASSERT_TRUE(ShowPageSetup(psd, [&](HWND dlg) {
    // The driver runs twice. The click on psh3 further down opens the printer setup, which enters
    // this branch while the outer run is still waiting inside that click.
    if (PfGetCommonDialogKind(dlg) == PF_COMMONDLG_PRINTSETUP) {
      setupKind = PF_COMMONDLG_PRINTSETUP;
      ChooseData(dlg, cmb2, DMPAPER_LETTER);
      SendDlgItemMessageA(dlg, rad2, BM_CLICK, 0, 0);
      SendDlgItemMessageA(dlg, IDOK, BM_CLICK, 0, 0);
      return;
    }
    // In thousandths of an inch this is 100, which has to be raised to the minimum of 500, while
    // the 1.25 below is above it and comes back as 1250.
    SetDlgItemTextA(dlg, edt4, "0.1");  // below the minimum
    SetDlgItemTextA(dlg, edt5, "1.25");
    SendDlgItemMessageA(dlg, psh3, BM_CLICK, 0, 0);
    // The landscape choice made in the printer setup must have reached the page setup by the time
    // the click returns.
    EXPECT_EQ(IsDlgButtonChecked(dlg, rad2), BST_CHECKED);
    SendDlgItemMessageA(dlg, IDOK, BM_CLICK, 0, 0);
  }));
  EXPECT_EQ(setupKind, PF_COMMONDLG_PRINTSETUP);
  EXPECT_EQ(psd.rtMargin.left, 500);
  EXPECT_EQ(psd.rtMargin.top, 1250);
  EXPECT_EQ(psd.ptPaperSize.x, 11000);  // Letter, landscape, thousandths of an inch
  EXPECT_EQ(psd.ptPaperSize.y, 8500);
  ASSERT_TRUE(psd.hDevMode && psd.hDevNames);
  auto* dm = static_cast<DEVMODEA*>(GlobalLock(psd.hDevMode));
  EXPECT_EQ(dm->dmOrientation, DMORIENT_LANDSCAPE);
  EXPECT_STREQ(reinterpret_cast<char*>(dm->dmDeviceName), "PDF");
  GlobalUnlock(psd.hDevMode);
  auto* dn = static_cast<DEVNAMES*>(GlobalLock(psd.hDevNames));
  // The offset counts characters from the start of the record, which are single bytes in the ANSI
  // version, so it can be added to a char pointer.
  EXPECT_STREQ(reinterpret_cast<char*>(dn) + dn->wDeviceOffset, "PDF");
  EXPECT_EQ(dn->wDefault, DN_DEFAULTPRN);
  GlobalUnlock(psd.hDevNames);
  // The records given back are read and updated in place.
  HGLOBAL mode = psd.hDevMode;
  // psd now carries the handles from the first run, so landscape has to be preselected from the
  // device record rather than chosen again.
  ASSERT_TRUE(ShowPageSetup(psd, [](HWND dlg) {
    EXPECT_EQ(IsDlgButtonChecked(dlg, rad2), BST_CHECKED);
    SendDlgItemMessageA(dlg, IDOK, BM_CLICK, 0, 0);
  }));
  // The same handle means that no second record was allocated, and one FreeDevices call still
  // covers everything.
  EXPECT_EQ(psd.hDevMode, mode);
  FreeDevices(psd);
  // Only the size is changed, so the refusal and its error code come from that field.
  psd.lStructSize = 88;
  EXPECT_FALSE(PageSetupDlgA(&psd));
  EXPECT_EQ(CommDlgExtendedError(), static_cast<DWORD>(CDERR_STRUCTSIZE));
}

}  // namespace

}  // namespace commdlg_pagesetup_test
