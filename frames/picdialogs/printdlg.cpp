// kqImage_PrintDlg: the page-setup dialog with template 259, whose sample page shows the
// picture in a live preview that the user places, sizes, turns and mirrors; on 印刷 the
// preview's geometry becomes printer pixels for the printing stage.
#include <math.h>
#include <stdio.h>
#include <string.h>

#include <commctrl.h>
#include <commdlg.h>

#include "appcore.h"
#include "basekit.h"
#include "picwindow.h"
#include "pixcore.h"
#include "pixops.h"
#include "print_internal.h"
#include "printdlg_internal.h"
#include "uikit.h"

namespace {

// Runs the system page-setup dialog with its own template and adds a preview window to the sample
// page. kqImage_PrintDlg keeps all state in one PrintDialogData on its stack; SetupHook attaches
// it to the dialog as a window property and puts PrintDialogProc in front of the dialog's own
// procedure. PaintHook then creates the preview, sizes the margin window and starts the first
// layout, and MarginProc reports changes in the preview back to the dialog. Gather turns windows,
// paper and printer into one geometry that the fields, the replacing and the final check share.
// Printing starts after the dialog has closed.
const char kMarginClass[] = "PageSetupMargin";
// The property is set in SetupHook and removed in WM_DESTROY; between the two, Data finds the
// dialog's state under this name.
const char kDataProp[] = "kqPrintDialogData";
// The registered message that carries the wheel on systems without WM_MOUSEWHEEL; the dialog
// procedure treats both alike.
const char kWheelMessage[] = "MSWHEEL_ROLLMSG";

// Dialog messages of the print dialog procedure.
constexpr UINT kUpdateFields = 0x8000;
// Sent by PaintHook whenever the margin rectangle is reported; laidOut lets the first one through.
constexpr UINT kFirstLayout = 0x8001;
constexpr UINT_PTR kRetryTimer = 1;

// Lives on the stack of kqImage_PrintDlg, which outlasts the modal dialog, so the hooks and the
// dialog procedure can hold a plain pointer to it.
struct PrintDialogData {
  // Read while the dialog is open as well: Gather takes paper size and margins from it, PrinterDC
  // the DEVMODE.
  PAGESETUPDLGA psd{};
  // A working copy of the request, so that a cancelled dialog leaves the caller's picture and
  // print settings alone.
  PrintRequest work{};
  // The window over the area inside the margins. Its client corner is the origin of the preview's
  // position.
  HWND margin = nullptr;
  HWND preview = nullptr;
  // Made when the selection is first shown and kept for the next time. Freed in WM_DESTROY after a
  // cancel, otherwise by kqImage_PrintDlg once the printing is done.
  BITMAPINFOHEADER* selHeader = nullptr;  // the selected part, upright and unmirrored
  BYTE* selBits = nullptr;
  // Set at the first attempt even if it fails; from then on retry and the timer carry on.
  bool laidOut = false;
  bool retry = false;
  // Cached by PrinterDC and dropped when the printer button may have changed the printer. After 印刷
  // it goes on to the printing stage in the request.
  HDC dc = nullptr;
  // Tells WM_DESTROY to leave the printer DC and the selection DIB alive for the printing stage.
  bool accepted = false;
  // BM_SETIMAGE does not hand the bitmaps over to the buttons, so they stay owned here until
  // WM_DESTROY.
  HBITMAP bitmaps[4] = {};
  SIZE page{};  // the sample page's paper rectangle in pixels
};

// The replaced dialog procedure, one print dialog per process.
DLGPROC g_previousProc = nullptr;

// Null before SetupHook has attached the state and after WM_DESTROY has removed it; the callers
// test for that.
PrintDialogData* Data(HWND dialog) {
  return static_cast<PrintDialogData*>(GetPropA(dialog, kDataProp));
}

// The printer DC of the page-setup settings, made on demand; null when none can be made.
HDC PrinterDC(PrintDialogData* d, HWND dialog) {
  // Without a DEVMODE there is nothing to make a DC from yet; a later call tries again.
  if (d->dc || !d->psd.hDevMode) return d->dc;
  auto* mode = static_cast<DEVMODEA*>(GlobalLock(d->psd.hDevMode));
  if (!mode) return nullptr;
  d->dc = CreateDCA("WINSPOOL", reinterpret_cast<LPCSTR>(mode->dmDeviceName), nullptr, mode);
  // The name is shown together with a new DC, so the label follows a change of printer.
  if (d->dc)
    SetDlgItemTextA(dialog, IDC_PRINT_PRINTERNAME, reinterpret_cast<LPCSTR>(mode->dmDeviceName));
  GlobalUnlock(d->psd.hDevMode);
  return d->dc;
}

// What the measurement reads from the dialog, the preview and the printer.
bool Gather(PrintDialogData* d, HWND dialog, PrintGeometry* g) {
  // Nothing can be measured before there are a DC for the resolution and a preview for the
  // position. The geometry is then left unfilled, so callers must not use it.
  HDC dc = PrinterDC(d, dialog);
  if (!dc || !d->preview) return false;
  // Paper units in one inch. kqImage_PrintDlg asks for hundredths of a millimetre, so a width of
  // 21000 gives 21000 / 2540 = 8.27 inches.
  const double unit = (d->psd.Flags & PSD_INHUNDREDTHSOFMILLIMETERS) ? 2540.0 : 1000.0;
  g->paperW = d->psd.ptPaperSize.x / unit;
  g->paperH = d->psd.ptPaperSize.y / unit;
  // The whole sheet in sample pixels; set against the paper size in inches it gives the scale of
  // the sample page.
  g->sampleW = d->page.cx;
  g->sampleH = d->page.cy;
  g->dpiX = GetDeviceCaps(dc, LOGPIXELSX);
  g->dpiY = GetDeviceCaps(dc, LOGPIXELSY);
  SIZE image{};
  SendMessageA(d->preview, IVM_GETIMAGESIZE, reinterpret_cast<WPARAM>(&image), 0);
  g->imageW = image.cx;
  g->imageH = image.cy;
  // The picture is measured as the preview's client area shows it, inside the resizing frame:
  // fitted keeping its ratio, or stretched over the whole client area.
  RECT client;
  GetClientRect(d->preview, &client);
  g->keepAspect = !(GetWindowLongA(d->preview, GWL_STYLE) & IVS_STRETCH);
  const SIZE area{client.right, client.bottom};
  const SIZE shown = g->keepAspect ? FitPicture(area, image.cx, image.cy) : area;
  g->shownW = shown.cx;
  g->shownH = shown.cy;
  // The client corner of the preview in the coordinates of the margin window. It turns negative
  // when the picture is moved out past the left or top margin.
  POINT at{0, 0};
  MapWindowPoints(d->preview, d->margin, &at, 1);
  g->x = at.x;
  g->y = at.y;
  GetClientRect(d->margin, &client);
  g->marginW = client.right;
  g->marginH = client.bottom;
  // The paper less both margins, in millimetres: (21000 - 2000 - 2000) * 25.4 / 2540 = 170.
  g->printableMmW =
      (d->psd.ptPaperSize.x - d->psd.rtMargin.left - d->psd.rtMargin.right) * 25.4 / unit;
  g->printableMmH =
      (d->psd.ptPaperSize.y - d->psd.rtMargin.top - d->psd.rtMargin.bottom) * 25.4 / unit;
  return true;
}

// Places the preview's client area, where the picture shows, at (x, y) with the size w x h;
// the resizing frame lies around it.
void PlacePreview(PrintDialogData* d, int x, int y, int w, int h) {
  // The wanted client rectangle is grown by the frame and the window moved by the same amount.
  // With a frame of 4 pixels, 100 x 50 at (0, 0) becomes a window of 108 x 58 at (-4, -4), so
  // Gather reads back the position and size given here.
  RECT r{x, y, x + w, y + h};
  AdjustWindowRectEx(&r, static_cast<DWORD>(GetWindowLongA(d->preview, GWL_STYLE)), FALSE,
                     static_cast<DWORD>(GetWindowLongA(d->preview, GWL_EXSTYLE)));
  MoveWindow(d->preview, r.left, r.top, r.right - r.left, r.bottom - r.top, TRUE);
}

// Measures the preview afresh and writes size and position into the fields. When the measuring
// fails, the fields keep their old texts and 印刷 is disabled until a later call succeeds.
void ShowFields(PrintDialogData* d, HWND dialog) {
  PrintGeometry g;
  PrintPixels px{};
  PrintMeasure mm{};
  const bool ok = Gather(d, dialog, &g) && MeasurePixels(g, &px) && MeasureMillimetres(g, &mm);
  EnableWindow(GetDlgItem(dialog, IDOK), ok);
  if (!ok) return;
  const int units[2] = {IDC_PRINT_WIDTHUNIT, IDC_PRINT_HEIGHTUNIT};
  const int edits[2] = {IDC_PRINT_WIDTH, IDC_PRINT_HEIGHT};
  const double pixels[2] = {static_cast<double>(px.width), static_cast<double>(px.height)};
  const double millimetres[2] = {mm.width, mm.height};
  for (int i = 0; i < 2; ++i) {
    char text[64];
    // Index 0 is the pixel entry, which SetupHook adds first; the other entry is the metric one.
    if (SendDlgItemMessageA(dialog, units[i], CB_GETCURSEL, 0, 0) == 0) {
      snprintf(text, sizeof text, "%d", static_cast<int>(pixels[i]));
    } else {
      double v = millimetres[i];
      kqDoubleToChar(1, &v, 3, 0, 3, text);
    }
    SetDlgItemTextA(dialog, edits[i], text);
  }
  const double pos[2] = {mm.x, mm.y};
  const int posEdits[2] = {IDC_PRINT_LEFT, IDC_PRINT_TOP};
  for (int i = 0; i < 2; ++i) {
    char text[64];
    double v = pos[i];
    kqDoubleToChar(1, &v, 3, 0, 3, text);
    strcat(text, (d->psd.Flags & PSD_INHUNDREDTHSOFMILLIMETERS) ? "mm" : "ｲﾝﾁ");
    SetDlgItemTextA(dialog, posEdits[i], text);
  }
}

// Lays the preview out at the picture's pixel size, where it is or (the first layout) at the
// margin corner; false when no printer DC can be had.
bool PixelSize(PrintDialogData* d, HWND dialog, bool atCorner = false) {
  PrintGeometry g;
  SIZE s;
  if (!Gather(d, dialog, &g) || !PixelSizePreview(g, &s)) return false;
  // The position read by Gather is dropped for the first layout, since the preview has not been
  // placed yet.
  if (atCorner) g.x = g.y = 0;
  PlacePreview(d, g.x, g.y, s.cx, s.cy);
  return true;
}

// Covers the whole margin area. With the aspect ratio kept, the picture is fitted inside that
// area, which Gather allows for when it measures.
void LargestSize(PrintDialogData* d) {
  RECT client;
  GetClientRect(d->margin, &client);
  PlacePreview(d, 0, 0, client.right, client.bottom);
}

// The preview's open request for the request's picture.
void OpenPicture(PrintDialogData* d) {
  const PrintRequest& r = d->work;
  ViewImageInfo info{};
  info.size = VIEWIMAGEINFO_SIZE;
  info.imageIndex = r.imageIndex;
  info.readParamCount = r.paramCount;
  // The full array is copied whatever the count says; the count travels separately.
  memcpy(info.readParams, r.params, sizeof info.readParams);
  info.fileType = r.imageType;
  info.readType = r.readType;
  info.filter = r.filter;
  info.fileName = r.fileName;
  memcpy(&info.fileInfo, r.fileInfo, sizeof info.fileInfo);
  // The kind is shifted by one so that a source of kind 0 differs from the 0 that stands when
  // there is no source in memory and the file name is what counts.
  if (r.sourceHeader) {
    info.sourceKind = r.sourceKind + 1;
    info.source = r.sourceHeader;
    info.sourceBits = r.sourceBits;
    info.bitCount = r.sourceBitCount;
  }
  SendMessageA(d->preview, IVM_OPENIMAGE, 0, reinterpret_cast<LPARAM>(&info));
}

// The preview holds the current turn and mirroring, so they are read back from it before they are
// needed: for the selection, after the turn buttons and on acceptance.
void TakeOrientation(PrintDialogData* d) {
  d->work.angle = static_cast<INT>(SendMessageA(d->preview, IVM_GETROTATION, 0, 0));
  d->work.mirror = static_cast<INT>(SendMessageA(d->preview, IVM_GETMIRROR, 0, 0));
}

// Shows the selected part alone (upright, unmirrored) or the whole picture again.
void ShowSelection(PrintDialogData* d, bool on) {
  // Must come before the picture is reopened, because the old orientation is put back from the
  // request afterwards.
  TakeOrientation(d);
  if (!on) {
    OpenPicture(d);
    SendMessageA(d->preview, IVM_SETMIRROR, d->work.mirror, 0);
    SendMessageA(d->preview, IVM_SETROTATION, d->work.angle, 0);
    if (d->work.selection) {
      // The request's rectangle refers to the upright picture, while the preview is already
      // mirrored and turned here. A copy is converted, so the caller's rectangle stays as it is.
      RECT sel = *d->work.selection;
      INT turn[4] = {0, 0, d->work.mirror, d->work.angle};
      SendMessageA(d->preview, IVM_TRANSFORMRECT, reinterpret_cast<WPARAM>(turn),
                   reinterpret_cast<LPARAM>(&sel));
      SendMessageA(d->preview, IVM_SETSELECTION, 0, reinterpret_cast<LPARAM>(&sel));
    }
    return;
  }
  // The copy from the preview comes out mirrored and turned. It is brought upright in the reverse
  // order of applying: first turned back, then mirrored once more, since mirroring twice cancels
  // out.
  if (!d->selHeader) {
    BITMAPINFOHEADER* h = nullptr;
    BYTE* b = nullptr;
    SendMessageA(d->preview, IVM_COPYRENDER, reinterpret_cast<WPARAM>(&h),
                 reinterpret_cast<LPARAM>(&b));
    if (!h) return;
    BITMAPINFOHEADER* t = nullptr;
    BYTE* tb = nullptr;
    // The operation takes the angle in the high word. For an angle of 90, -90 as a DWORD shifted
    // by 16 gives 0xFFA60000. Shifting the unsigned value avoids a left shift of a negative
    // number.
    if (kqImage_Operation(DIBOP_ROTATE, static_cast<LONG>(static_cast<DWORD>(-d->work.angle) << 16),
                          h, b, &t, &tb) == 1) {
      // The old DIB is freed only when the operation has delivered a new one; any other answer
      // keeps h and b in use.
      DIB_Free(h, b);
      h = t;
      b = tb;
    }
    if (kqImage_Operation(DIBOP_MIRROR, d->work.mirror, h, b, &t, &tb) == 1) {
      DIB_Free(h, b);
      h = t;
      b = tb;
    }
    d->selHeader = h;
    d->selBits = b;
  }
  // The old rectangle belongs to the whole picture and would not fit the cut-out part, so it is
  // cleared first.
  SendMessageA(d->preview, IVM_SETSELECTION, 0, 0);
  void* pair[2] = {d->selHeader, d->selBits};
  SendMessageA(d->preview, IVM_SETDIB, 0, reinterpret_cast<LPARAM>(pair));
  InvalidateRect(d->preview, nullptr, TRUE);
}

// Copies the state of the box into the flag. This works for a click, where the box has already
// flipped, and for the WM_COMMAND that MarginProc sends after setting the box itself.
void SetFlag(PrintDialogData* d, HWND dialog, int id, DWORD flag) {
  if (IsDlgButtonChecked(dialog, id) == BST_CHECKED)
    d->work.flags |= flag;
  else
    d->work.flags &= ~flag;
}

// The copies can be edited when the printer's DEVMODE marks its copies field as used and the
// output does not go to a file. Without a DEVMODE the field stays disabled.
void EnableCopies(PrintDialogData* d, HWND dialog) {
  bool copies = false;
  if (auto* mode =
          d->psd.hDevMode ? static_cast<DEVMODEA*>(GlobalLock(d->psd.hDevMode)) : nullptr) {
    copies = (mode->dmFields & DM_COPIES) != 0;
    GlobalUnlock(d->psd.hDevMode);
  }
  const bool on = copies && !(d->work.flags & PRINTREQ_TOFILE);
  EnableWindow(GetDlgItem(dialog, IDC_PRINT_COPIES), on);
  EnableWindow(GetDlgItem(dialog, IDC_PRINT_COPIESUPDOWN), on);
}

// 印刷: the geometry in printer pixels, checked with the layout; false keeps the dialog.
bool Accept(PrintDialogData* d, HWND dialog) {
  PrintGeometry g;
  PrintPixels px{};
  HDC dc = PrinterDC(d, dialog);
  // Gather fails without a DC, so the device queries below are reached with a valid one.
  if (!Gather(d, dialog, &g) || !MeasurePixels(g, &px)) return false;
  PrintRequest& r = d->work;
  // Printer coordinates start at the corner of the printable area and not at the paper edge, which
  // is why the physical offsets go into the calculation along with paper and margins.
  r.printArea = PrintAreaOf(g.dpiX, g.dpiY, d->psd.ptPaperSize, d->psd.rtMargin,
                            GetDeviceCaps(dc, PHYSICALOFFSETX), GetDeviceCaps(dc, PHYSICALOFFSETY));
  // From the margin corner to page coordinates: an area starting at 100 and a picture 50 pixels to
  // its right give 150.
  r.printPos = {r.printArea.left + px.x, r.printArea.top + px.y};
  r.imageSize = {g.imageW, g.imageH};
  r.printSize = {px.width, px.height};
  TakeOrientation(d);
  // Without a source and with just the clipped position wanted, the layout does geometry alone. It
  // answers 0 when the picture lies wholly outside the printable area, and the dialog then stays
  // open.
  PrintLayoutOut out{&r.clippedPos, nullptr, nullptr, nullptr, nullptr, nullptr};
  return PrintLayout(nullptr, FALSE, 0, &r.printArea, &r.printPos, &r.imageSize, &r.printSize,
                     nullptr, nullptr, &out) != 0;
}

// Places the preview again after the paper or printer changed, from the printer-pixel
// geometry measured before.
void Replace(PrintDialogData* d, HWND dialog, const PrintPixels& before, bool measured) {
  PrintGeometry g;
  POINT place;
  SIZE shown;
  if (measured && Gather(d, dialog, &g) && PlaceFromPixels(g, before, &place, &shown))
    PlacePreview(d, place.x, place.y, shown.cx, shown.cy);
}

// Stands in front of the page-setup dialog's procedure. Messages handled here alone return TRUE;
// those the system dialog must see as well are passed on, before or after the own work depending
// on whether the old or the new state is needed.
INT_PTR CALLBACK PrintDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  PrintDialogData* d = Data(dialog);
  // Messages such as WM_NCDESTROY still arrive after WM_DESTROY has removed the property; they go
  // straight through.
  if (!d) return g_previousProc ? g_previousProc(dialog, message, wParam, lParam) : FALSE;
  INT_PTR handled = TRUE;
  switch (message) {
    case kUpdateFields:
      ShowFields(d, dialog);
      break;
    case kFirstLayout:
      if (!d->laidOut) {
        // Set before the layout, so that later repaints of the sample page leave the user's
        // placing alone.
        d->laidOut = true;
        if (PixelSize(d, dialog, true)) {
          ShowFields(d, dialog);
        } else {
          // The printer may not be known yet; the timer tries again every 100 milliseconds.
          d->retry = true;
          SetTimer(dialog, kRetryTimer, 100, nullptr);
        }
      }
      break;
    case WM_TIMER:
      if (wParam == kRetryTimer && PixelSize(d, dialog, true)) {
        KillTimer(dialog, kRetryTimer);
        d->retry = false;
        ShowFields(d, dialog);
      }
      break;
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case IDC_PRINT_WIDTHUNIT:
        case IDC_PRINT_HEIGHTUNIT:
          ShowFields(d, dialog);
          break;
        case IDC_PRINT_KEEPASPECT:
          SetFlag(d, dialog, IDC_PRINT_KEEPASPECT, PRINTREQ_KEEPASPECT);
          // The preview changes its own style to match the box. In the other direction, MarginProc
          // sends this same command when the style was changed in the preview.
          SendMessageA(d->preview, WM_COMMAND,
                       (d->work.flags & PRINTREQ_KEEPASPECT) ? IVCMD_KEEPASPECT : IVCMD_FITTOWINDOW,
                       0);
          break;
        case IDC_PRINT_HIGHQUALITY:
          SetFlag(d, dialog, IDC_PRINT_HIGHQUALITY, PRINTREQ_HIGHQUALITY);
          break;
        case IDC_PRINT_SELECTION:
          SetFlag(d, dialog, IDC_PRINT_SELECTION, PRINTREQ_SELECTION);
          ShowSelection(d, (d->work.flags & PRINTREQ_SELECTION) != 0);
          break;
        case IDC_PRINT_PIXELSIZE:
          PixelSize(d, dialog);
          ShowFields(d, dialog);
          break;
        case IDC_PRINT_LARGEST:
          LargestSize(d);
          ShowFields(d, dialog);
          break;
        case IDC_PRINT_TURNLEFT:
        case IDC_PRINT_TURNRIGHT:
        case IDC_PRINT_MIRRORH:
        case IDC_PRINT_MIRRORV:
          // The four buttons and the four preview commands run in the same order, so the distance
          // from the first button picks the command: the third button sends IVCMD_ROTATELEFT + 2.
          SendMessageA(d->preview, WM_COMMAND,
                       IVCMD_ROTATELEFT + (LOWORD(wParam) - IDC_PRINT_TURNLEFT), 0);
          TakeOrientation(d);
          ShowFields(d, dialog);
          break;
        case IDC_PRINT_TOFILE:
          // Flipped rather than read: SetupHook set the box from this flag, and from then on both
          // change with every click.
          d->work.flags ^= PRINTREQ_TOFILE;
          EnableCopies(d, dialog);
          break;
        case IDC_PRINT_COPIES: {
          // An empty field reads as 0 and counts as one copy. The edit takes two digits, so the
          // value fits the WORD.
          const UINT n = GetDlgItemInt(dialog, IDC_PRINT_COPIES, nullptr, FALSE);
          d->work.copies = static_cast<WORD>(n ? n : 1);
          break;
        }
        case psh3:
        case cmb2: {
          // Opening or closing the paper list changes nothing yet, so such notifications are just
          // passed on.
          if (LOWORD(wParam) == cmb2 && HIWORD(wParam) != CBN_SELCHANGE) {
            handled = g_previousProc(dialog, message, wParam, lParam);
            break;
          }
          PrintGeometry g;
          PrintPixels before{};
          // Must be measured before the system dialog handles the command, since that changes
          // paper and resolution. In printer pixels the old geometry can be carried over to the
          // new sample page.
          const bool measured = Gather(d, dialog, &g) && MeasurePixels(g, &before);
          handled = g_previousProc(dialog, message, wParam, lParam);
          // The printer may be another one now. The next Gather makes a new DC from the updated
          // DEVMODE.
          if (LOWORD(wParam) == psh3 && d->dc) {
            DeleteDC(d->dc);
            d->dc = nullptr;
          }
          // Paints the sample page at once, so that PaintHook reports the new paper and margin
          // rectangles before Replace measures against them.
          UpdateWindow(GetDlgItem(dialog, rct1));
          Replace(d, dialog, before, measured);
          ShowFields(d, dialog);
          break;
        }
        case IDOK:
          // The check has to run while the preview still exists; the system dialog closes on the
          // message passed on below.
          if (!Accept(d, dialog)) {
            kqAlarm(0);
            break;
          }
          d->accepted = true;
          handled = g_previousProc(dialog, message, wParam, lParam);
          break;
        case IDCANCEL:
          // While the mouse is held in the preview, Esc ends that action and not the dialog.
          if (GetCapture() == d->preview && d->preview) {
            SendMessageA(d->preview, WM_KEYDOWN, VK_ESCAPE, 0);
            break;
          }
          handled = g_previousProc(dialog, message, wParam, lParam);
          break;
        default:
          handled = g_previousProc(dialog, message, wParam, lParam);
      }
      break;
    case WM_HELP: {
      const auto* info = reinterpret_cast<const HELPINFO*>(lParam);
      const DWORD id = PrintHelpId(info->iCtrlId);
      if (id && IPI_GetHelpTopic())
        WinHelpA(static_cast<HWND>(info->hItemHandle), IPI_GetHelpTopic(), HELP_CONTEXTPOPUP, id);
      break;
    }
    case WM_CONTEXTMENU:
      break;
    case WM_MOUSEWHEEL:
      SendMessageA(GetFocus(), message, wParam, lParam);
      break;
    case WM_DESTROY:
      for (HBITMAP& b : d->bitmaps) {
        DeleteObject(b);
        b = nullptr;
      }
      // After 印刷 both are still needed: kqImage_PrintDlg passes them to the printing stage and
      // frees the selection itself.
      if (!d->accepted) {
        if (d->dc) DeleteDC(d->dc);
        d->dc = nullptr;
        DIB_Free(d->selHeader, d->selBits);
        d->selHeader = nullptr;
        d->selBits = nullptr;
      }
      KillTimer(dialog, kRetryTimer);
      // From here on Data returns null, and the messages that follow go to the system dialog's
      // procedure.
      RemovePropA(dialog, kDataProp);
      handled = g_previousProc(dialog, message, wParam, lParam);
      break;
    default:
      // The number of a registered message is known at run time only, so it cannot be a case
      // label.
      if (message == RegisterWindowMessageA(kWheelMessage)) {
        SendMessageA(GetFocus(), message, wParam, lParam);
        break;
      }
      handled = g_previousProc(dialog, message, wParam, lParam);
  }
  // As soon as a DEVMODE has turned up during any other message, the waiting first layout is made
  // without waiting for the next timer tick.
  if (message != WM_DESTROY && d->retry && !d->dc && d->psd.hDevMode) {
    d->retry = false;
    KillTimer(dialog, kRetryTimer);
    if (PixelSize(d, dialog, true)) ShowFields(d, dialog);
  }
  return handled;
}

// Draws the printable area as a white, framed sheet and receives the notifications of the preview,
// its child, which it turns into messages for the dialog.
LRESULT CALLBACK MarginProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(window, &ps);
      RECT r;
      GetClientRect(window, &r);
      FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
      FrameRect(dc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
      EndPaint(window, &ps);
      return 0;
    }
    case WM_NOTIFY: {
      const auto* n = reinterpret_cast<const NMHDR*>(lParam);
      // Two levels up: the margin window sits in the sample page rct1, which sits in the dialog.
      HWND dialog = GetParent(GetParent(window));
      if (n->idFrom == IDC_PRINT_PREVIEW &&
          (n->code == IVN_SIZECHANGED || n->code == IVN_IMAGECHANGED)) {
        SendMessageA(dialog, kUpdateFields, 0, 0);
      } else if (n->code == IVN_STYLECHANGED) {
        // The style was changed in the preview itself, so the box is set to match and the command
        // is sent as if it had been clicked, which brings the request's flag into line.
        const bool keep = !(GetWindowLongA(n->hwndFrom, GWL_STYLE) & IVS_STRETCH);
        CheckDlgButton(dialog, IDC_PRINT_KEEPASPECT, keep ? BST_CHECKED : BST_UNCHECKED);
        SendMessageA(dialog, WM_COMMAND, IDC_PRINT_KEEPASPECT, 0);
      }
      return 0;
    }
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

// Makes the margin window and the preview in it once; false when there is no preview.
bool MakePreview(PrintDialogData* d, HWND dialog) {
  if (d->preview) return true;
  HWND sample = GetDlgItem(dialog, rct1);
  HINSTANCE instance = reinterpret_cast<HINSTANCE>(GetWindowLongPtrA(dialog, GWLP_HINSTANCE));
  WNDCLASSA wc{};
  // The class stays registered after the dialog closes, so a second dialog finds it and skips
  // this.
  if (!GetClassInfoA(instance, kMarginClass, &wc)) {
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = MarginProc;
    wc.hInstance = instance;
    wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    wc.lpszClassName = kMarginClass;
    RegisterClassA(&wc);
  }
  // Created without a size; PaintHook gives it one when the margin rectangle is reported.
  d->margin =
      CreateWindowExA(WS_EX_TRANSPARENT, kMarginClass, "", WS_CHILD | WS_VISIBLE, 0, 0, 0, 0,
                      sample, reinterpret_cast<HMENU>(IDC_PRINT_PREVIEW), instance, nullptr);
  // The preview is looked up by name at run time. If the module or the function is missing, the
  // result is false and PaintHook closes the dialog as cancelled.
  HMODULE viewer = LoadLibraryA("picwindow");
  using PreviewProc = HWND (*)(HWND, DWORD, int, int, int, int, int);
  auto make =
      viewer ? reinterpret_cast<PreviewProc>(GetProcAddress(viewer, "kqImagePreview")) : nullptr;
  const DWORD style = (d->work.flags & PRINTREQ_KEEPASPECT) ? 0x10040000 : 0x10040004;
  d->preview = make ? make(d->margin, style, IDC_PRINT_PREVIEW, 0, 0, 0, 0) : nullptr;
  if (!d->preview) return false;
  if (d->work.palette)
    SendMessageA(d->preview, IVM_SETPALETTE, 0, reinterpret_cast<LPARAM>(d->work.palette));
  OpenPicture(d);
  // Set while the picture is still upright, so the rectangle goes in unconverted; the mirroring
  // and the turn follow.
  if (d->work.selection)
    SendMessageA(d->preview, IVM_SETSELECTION, 0, reinterpret_cast<LPARAM>(d->work.selection));
  SendMessageA(d->preview, IVM_SETMIRROR, d->work.mirror, 0);
  SendMessageA(d->preview, IVM_SETROTATION, d->work.angle, 0);
  CheckDlgButton(dialog, IDC_PRINT_SELECTION,
                 (d->work.flags & PRINTREQ_SELECTION) ? BST_CHECKED : BST_UNCHECKED);
  // Comes last, because it reads the orientation back from the preview and copies the selected
  // part out of it.
  if (d->work.flags & PRINTREQ_SELECTION) ShowSelection(d, true);
  return true;
}

// Called at each step of drawing the sample page. For the first messages 0 lets the drawing go on;
// for the margin and text rectangles 1 says that the hook has dealt with them, which keeps the
// dialog's own margin lines and sample text away from the preview.
UINT_PTR CALLBACK PaintHook(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  PrintDialogData* d = Data(dialog);
  if (!d) return 0;
  switch (message) {
    case WM_PSD_PAGESETUPDLG:
      if (!MakePreview(d, dialog)) EndDialog(dialog, IDCANCEL);
      return 0;
    case WM_PSD_FULLPAGERECT: {
      const auto* r = reinterpret_cast<const RECT*>(lParam);
      d->page = {r->right - r->left, r->bottom - r->top};
      return 0;
    }
    case WM_PSD_MARGINRECT: {
      const auto* r = reinterpret_cast<const RECT*>(lParam);
      // Margins larger than the paper give a reversed rectangle; the window then keeps its last
      // size.
      if (r->right >= r->left && r->bottom >= r->top)
        MoveWindow(d->margin, r->left, r->top, r->right - r->left, r->bottom - r->top, TRUE);
      // The first point where both the sheet size and the margin window are known, which the
      // layout needs.
      SendMessageA(dialog, kFirstLayout, 0, 0);
      return 1;
    }
    case WM_PSD_GREEKTEXTRECT:
      return 1;
  }
  // The sample page is being redrawn underneath, so the preview is marked for painting too.
  if (d->preview) InvalidateRect(d->preview, nullptr, FALSE);
  return 0;
}

UINT_PTR CALLBACK SetupHook(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message != WM_INITDIALOG) return 0;
  auto* psd = reinterpret_cast<PAGESETUPDLGA*>(lParam);
  auto* d = reinterpret_cast<PrintDialogData*>(psd->lCustData);
  // Attached before the procedure is replaced, since PrintDialogProc relies on it to do more than
  // pass messages on.
  SetPropA(dialog, kDataProp, d);
  SetFocus(GetDlgItem(dialog, cmb2));
  SetPrintHelpIds(dialog);
  g_previousProc = reinterpret_cast<DLGPROC>(
      SetWindowLongPtrA(dialog, DWLP_DLGPROC, reinterpret_cast<LONG_PTR>(PrintDialogProc)));
  PrintRequest& r = d->work;
  CheckDlgButton(dialog, IDC_PRINT_KEEPASPECT, (r.flags & PRINTREQ_KEEPASPECT) ? BST_CHECKED : 0);
  CheckDlgButton(dialog, IDC_PRINT_HIGHQUALITY, (r.flags & PRINTREQ_HIGHQUALITY) ? BST_CHECKED : 0);
  // Without a rectangle there is nothing to select, so the flag is cleared as well and the later
  // steps do not ask for the selected part.
  if (!r.selection) {
    r.flags &= ~PRINTREQ_SELECTION;
    EnableWindow(GetDlgItem(dialog, IDC_PRINT_SELECTION), FALSE);
  }
  for (int i = 0; i < 4; ++i) {
    d->bitmaps[i] = LoadBitmapA(psd->hInstance, MAKEINTRESOURCE(IDB_PRINT_TURNLEFT + i));
    SendDlgItemMessageA(dialog, IDC_PRINT_TURNLEFT + i, BM_SETIMAGE, IMAGE_BITMAP,
                        reinterpret_cast<LPARAM>(d->bitmaps[i]));
  }
  const bool metric = (psd->Flags & PSD_INHUNDREDTHSOFMILLIMETERS) != 0;
  // The order is relied on: ShowFields takes index 0 as pixels.
  for (int id : {IDC_PRINT_WIDTHUNIT, IDC_PRINT_HEIGHTUNIT}) {
    SendDlgItemMessageA(dialog, id, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("pixel"));
    SendDlgItemMessageA(dialog, id, CB_ADDSTRING, 0,
                        reinterpret_cast<LPARAM>(metric ? "mm" : "inch"));
    SendDlgItemMessageA(dialog, id, CB_SETCURSEL, 0, 0);
  }
  SendDlgItemMessageA(dialog, IDC_PRINT_COPIES, EM_LIMITTEXT, 2, 0);
  // The low word is the upper limit and the high word the lower, so the range is 1 to 99, in
  // keeping with the two digits allowed above.
  SendDlgItemMessageA(dialog, IDC_PRINT_COPIESUPDOWN, UDM_SETRANGE, 0, MAKELONG(99, 1));
  SetDlgItemInt(dialog, IDC_PRINT_COPIES, r.copies, FALSE);
  CheckDlgButton(dialog, IDC_PRINT_TOFILE, (r.flags & PRINTREQ_TOFILE) ? BST_CHECKED : 0);
  EnableCopies(d, dialog);
  return 0;
}

}  // namespace

// Returns 0 for a null request, a cancelled dialog or failed printing, otherwise the answer of the
// printing stage. The printer handles in the request can change even on a cancel, so the caller
// must go on with those and not with saved copies.
PF_EXTERN_C PF_API int kqImage_PrintDlg(PrintRequest* request) try {
  if (!request) return 0;
  PrintDialogData data;
  data.work = *request;
  RegisterWindowMessageA(kWheelMessage);
  PAGESETUPDLGA& psd = data.psd;
  psd.lStructSize = sizeof psd;
  psd.hwndOwner = request->owner;
  psd.hDevMode = request->devMode;
  psd.hDevNames = request->devNames;
  if (!psd.hDevMode) {  // the default printer, so that the preview has a printer at once
    PAGESETUPDLGA defaults{};
    defaults.lStructSize = sizeof defaults;
    // Returns the default printer without showing a dialog; this needs both handles null, as they
    // are in the fresh structure.
    defaults.Flags = PSD_RETURNDEFAULT;
    if (PageSetupDlgA(&defaults)) {
      psd.hDevMode = defaults.hDevMode;
      // The names passed in are replaced along with the DEVMODE so that the two match; the new
      // handle reaches the caller on both ways out.
      GlobalFree(psd.hDevNames);
      psd.hDevNames = defaults.hDevNames;
    }
  }
  psd.rtMargin = request->margins;
  // PSD_MARGINS makes the dialog start from the request's margins, which are read in hundredths of
  // a millimetre because of the unit flag beside it.
  psd.Flags = PSD_MARGINS | PSD_INHUNDREDTHSOFMILLIMETERS | PSD_ENABLEPAGESETUPHOOK |
              PSD_ENABLEPAGESETUPTEMPLATE | PSD_ENABLEPAGEPAINTHOOK;
  // Gives the module that holds the template and the bitmaps, and keeps it loaded while the dialog
  // runs.
  HMODULE self = LoadLibraryA("picdialogs");
  psd.hInstance = self;
  psd.lpPageSetupTemplateName = MAKEINTRESOURCE(IDD_PRINT);
  psd.lCustData = reinterpret_cast<LPARAM>(&data);
  psd.lpfnPageSetupHook = SetupHook;
  psd.lpfnPagePaintHook = PaintHook;
  const BOOL chosen = PageSetupDlgA(&psd);
  if (self) FreeLibrary(self);
  if (request->owner) UpdateWindow(kqGetOverlappedWindow(request->owner));
  PrintRequest& w = data.work;
  w.devMode = psd.hDevMode;
  w.devNames = psd.hDevNames;
  if (!chosen) {
    // The dialog may have replaced the handles before it was cancelled, so the current ones go
    // back.
    request->devMode = psd.hDevMode;
    request->devNames = psd.hDevNames;
    return 0;
  }
  w.paperSize = psd.ptPaperSize;
  w.minMargins = psd.rtMinMargin;
  w.margins = psd.rtMargin;
  w.printerDC = data.dc;
  const WORD kind = w.sourceKind;
  void* header = w.sourceHeader;
  void* bits = w.sourceBits;
  // The printing stage gets the upright selection in place of the picture. If the part could not
  // be copied, the original source stays in force.
  if ((w.flags & PRINTREQ_SELECTION) && data.selHeader) {
    w.sourceKind = 0;
    w.sourceHeader = data.selHeader;
    w.sourceBits = data.selBits;
  }
  const int result = PrintImage(&w);
  // Put back before the request is returned: the selection DIB is freed next, and the caller must
  // get its own source pointers.
  w.sourceKind = kind;
  w.sourceHeader = header;
  w.sourceBits = bits;
  DIB_Free(data.selHeader, data.selBits);
  *request = w;
  return result;
}
PF_BOUNDARY(0)
