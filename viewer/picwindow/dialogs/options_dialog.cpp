// The viewer options dialog (10001; 10002 for a watermark view, with file-type associations
// and the splash picture) and the version dialog (10008).
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <commdlg.h>

#include <string>

#include "appcore.h"
#include "basekit.h"
#include "dialogrecords.h"
#include "overview_thumb.h"
#include "picwindow_dialogs.h"
#include "pixcore.h"
#include "uikit.h"

namespace {

// Runs the options dialog and the version dialog for a view window. At WM_INITDIALOG the options
// procedure allocates an OptionsState, keeps it in DWLP_USER until WM_DESTROY, and fills the
// controls from the view, the system parameters and the registry. Colour and picture choices go
// into the caller's ViewerOptionsParam at once. OK then reads the remaining controls, stores file
// types and splash settings itself, and leaves options, zoom limits and colours in the record for
// the caller to apply. One procedure serves both templates, so code for the extra controls must
// cope with their absence.
enum Item {
  kNearest = 256,
  kSmooth = 257,
  kLimitX = 260,
  kLimitY = 261,
  kFit = 265,
  kFilter = 270,
  kFilterGroup = 300,
  kTypes = 280,
  kSplashThumb = 281,
  kNoSplash = 282,
  kChoose = 283,
  kDefaultSplash = 284,
  // First of three consecutive button ids; the distance from it is the index into the record's
  // colors and brushes.
  kColorFirst = 290,
  kSwatchFirst = 293,
  kTypesGroup = 310,
  kTypesLabel = 311,
};

// Both the size of the type arrays and the limit passed to the library, so the two cannot
// disagree.
constexpr int kMaxTypes = 30;
// Used in two files: the application's ini file holds the splash settings under it,
// hidestarter.ini the previous owners of file extensions.
const char* const kSection = "IVCTLENV";
#ifndef IMC_CLOSESTATUSWINDOW
#define IMC_CLOSESTATUSWINDOW 0x0021
#endif

// Process-wide choices of the dialog.
COLORREF gCustomColors[16] = {0x000000, 0x404040, 0x808080, 0xFFFFFF, 0x0000FF, 0x000080,
                              0x00FF00, 0x008000, 0xFF0000, 0x800000, 0xFFFF00, 0x808000,
                              0xFF00FF, 0x800080, 0x00FFFF, 0x008080};

// The dialog's own state beside the caller's record.
struct OptionsState {
  // Belongs to the caller; deleting the state leaves it alone, so it can be read after the dialog
  // has closed.
  ViewerOptionsParam* param;
  std::string appName;    // file-name part of the application's module path
  std::string shownPath;  // what the splash thumbnail shows
};

// Only the pointer to the name part is wanted, hence the null buffer of size 0. When the call sets
// no pointer, the path comes back whole.
std::string FileNamePart(const std::string& path) {
  LPSTR name = nullptr;
  kqGetFullPathName(path.c_str(), nullptr, 0, nullptr, &name);
  return name ? name : path;
}

// Two spare NULs leave room for kqModifyFolder to lengthen the text in place, and the final resize
// cuts off what stays unused. Callers append "Sys\" directly to the result, so it has to end in a
// separator.
std::string AsFolder(const char* path) {
  std::string folder = std::string(path) + std::string(2, '\0');
  if (!kqModifyFolder(&folder[0], 1) && folder[0] == '\0')
    folder[0] = '\\';  // empty: a lone separator
  folder.resize(strlen(folder.c_str()));
  return folder;
}

// The buffer starts zeroed, so a parameter that yields no text comes back as an empty string.
std::string SystemText(int type) {
  char text[VIEWPARAM_MAXTEXT + 1] = {};
  kqImageView_GetSystemParameters(type, sizeof text, text);
  return text;
}

// The comparison ignores case and avoids loading the same picture twice. As shownPath starts
// empty, an empty path is never sent to the thumbnail.
void ShowSplash(HWND dialog, OptionsState* s, const std::string& path) {
  if (lstrcmpiA(s->shownPath.c_str(), path.c_str()) == 0) return;
  s->shownPath = path;
  thumb::ShowFile(GetDlgItem(dialog, kSplashThumb), path);
}

// Always returns false, so that callers can report and fail in one statement. A code of 0 would
// give the box no error to describe and becomes ERROR_WRITE_FAULT.
bool ReportFailure(HWND dialog, DWORD code) {
  char caption[256] = {};
  GetWindowTextA(dialog, caption, sizeof caption);
  kqErrorMessageBox(dialog, code ? code : ERROR_WRITE_FAULT, caption, MB_OK | MB_ICONSTOP, nullptr);
  return false;
}

// The extension of the path's file-name part, with its dot ("" when it has none).
std::string Extension(const std::string& path) {
  // Searching the name part alone keeps dots in folder names out: "C:\v1.2\logo" gives "" and
  // "C:\v1.2\logo.bmp" gives ".bmp".
  const std::string name = FileNamePart(path);
  const size_t dot = name.rfind('.');
  return dot == std::string::npos ? std::string() : name.substr(dot);
}

// The array must have room for kMaxTypes entries. The result can be used as a loop bound directly,
// but needs a check before it is passed on as a count.
int WritableTypes(int* types) {
  return kqImage_GetImageTypeListEx(IMGTYPELIST_RASTER, kMaxTypes, types);
}

// A null new name makes the call a query. The string is prefilled with NULs, so when nothing is
// written the result is empty and matches no application name.
std::string RegisteredTo(const char* extension, DWORD size) {
  std::string value(size, '\0');
  DWORD length = size;
  kqImage_RegFileType(extension, nullptr, value.data(), &length);
  value.resize(strlen(value.c_str()));
  return value;
}

// Lists the image types and selects those already registered to this application; only a type's
// first extension decides that. Without permission to associate, the list, its group and its label
// are disabled and the list stays empty.
void FillTypes(HWND dialog, OptionsState* s) {
  HWND list = GetDlgItem(dialog, kTypes);
  const BOOL enable = s->param->associations;
  for (int id : {kTypes, kTypesGroup, kTypesLabel}) EnableWindow(GetDlgItem(dialog, id), enable);
  if (!list || !enable) return;
  int types[kMaxTypes];
  const int count = WritableTypes(types);
  for (int i = 0; i < count; ++i) {
    const int row = kqImage_AddImageTypeListBox(list, types[i], IMGTYPE_NAME_FILTERALL);
    ExpandedImageType ext{};
    if (kqImage_ExpandImageType(types[i], 0, &ext) && ext.count > 0 &&
        lstrcmpiA(RegisteredTo(ext.texts[0], 128).c_str(), s->appName.c_str()) == 0)
      SendMessageA(list, LB_SETSEL, TRUE, row);
    kqImage_FreeExpandImageType(&ext);
  }
}

BOOL Init(HWND dialog, ViewerOptionsParam* p) {
  if (p == nullptr) {
    EndDialog(dialog, IDCANCEL);
    return TRUE;
  }
  // The dialog owns this from here on. Until DWLP_USER is set the procedure answers other messages
  // with FALSE.
  auto* s = new OptionsState{p, {}, {}};
  SetWindowLongPtrA(dialog, DWLP_USER, (LONG_PTR)s);
  kqLayoutWindow(dialog, GetParent(dialog), 5, 0);
  // Clears what an earlier run may have left in the record, so that OK without a new picture
  // leaves the splash file unchanged.
  p->splashChoice = 0;
  p->splashFile[0] = 0;
  char module[MAX_PATH] = {};
  if (GetModuleFileNameA(IPI_GetAppInstance(), module, sizeof module) && module[0]) {
    s->appName = FileNamePart(module);
    HKEY key = nullptr;
    // Serves as a test of write access: the key is closed again at once, and only success switches
    // the associations on. On failure the flag keeps the caller's value.
    if (RegCreateKeyExA(HKEY_CLASSES_ROOT, s->appName.c_str(), 0, const_cast<LPSTR>(""),
                        REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &key,
                        nullptr) == ERROR_SUCCESS) {
      RegCloseKey(key);
      p->associations = 1;
    }
  }
  for (int i = 0; i < 3; ++i) {
    // The brushes are created when a swatch is first painted; they must start null, because a
    // non-null one is used and later deleted.
    p->colors[i] = (COLORREF)SendMessageA(p->view, IVM_GETCOLOR, i, 0);
    p->brushes[i] = nullptr;
  }
  const DWORD options = (DWORD)SendMessageA(p->view, IVM_GETOPTIONS, 0, 0);
  const int zoom = options & IVOPT_SMOOTHZOOM ? kSmooth : kNearest;
  CheckRadioButton(dialog, kNearest, kSmooth, zoom);
  SIZE limit{};
  SendMessageA(p->view, IVM_GETZOOMLIMIT, 0, (LPARAM)&limit);
  char text[32];
  snprintf(text, sizeof text, "%ld", (long)limit.cx);
  SetDlgItemTextA(dialog, kLimitX, text);
  snprintf(text, sizeof text, "%ld", (long)limit.cy);
  SetDlgItemTextA(dialog, kLimitY, text);
  // Restricts typing to four characters, that is up to 9999. EM_LIMITTEXT does not shorten text
  // already set, so a larger current limit still shows in full.
  SendDlgItemMessageA(dialog, kLimitX, EM_LIMITTEXT, 4, 0);
  SendDlgItemMessageA(dialog, kLimitY, EM_LIMITTEXT, 4, 0);
  CheckDlgButton(dialog, kFit, options & IVOPT_SHRINKTOFIT ? BST_CHECKED : BST_UNCHECKED);
  // The option bit and the box have opposite senses: IVOPT_NOFILTER set means the box is clear.
  CheckDlgButton(dialog, kFilter, options & IVOPT_NOFILTER ? BST_UNCHECKED : BST_CHECKED);
  // A disabled box keeps its check mark, so Ok reads the same state back and the view's filter bit
  // survives.
  if (!(GetWindowLongPtrA(p->view, GWL_STYLE) & IVS_MULTI)) {
    EnableWindow(GetDlgItem(dialog, kFilterGroup), FALSE);
    EnableWindow(GetDlgItem(dialog, kFilter), FALSE);
  }
  FillTypes(dialog, s);
  if (HWND thumbnail = GetDlgItem(dialog, kSplashThumb)) {
    thumb::Prepare(thumbnail, p->view, 0x102D0);
    const std::string splash = SystemText(VIEWPARAM_SPLASHFILE);
    if (!splash.empty()) ShowSplash(dialog, s, splash);
  }
  // Inverted as well: the box says that no splash is shown, so it is checked when the parameter is
  // 0.
  CheckDlgButton(dialog, kNoSplash,
                 kqImageView_GetSystemParameters(VIEWPARAM_SPLASHENABLED, 0, nullptr) == 0
                     ? BST_CHECKED
                     : BST_UNCHECKED);
  // Since the focus is set here, the function returns FALSE; TRUE would let the dialog manager
  // move it to the first tab stop.
  SetFocus(GetDlgItem(dialog, zoom));
  return FALSE;
}

void ChooseColour(HWND dialog, OptionsState* s, int index) {
  CHOOSECOLORA cc{};
  cc.lStructSize = sizeof cc;
  cc.hwndOwner = dialog;
  cc.rgbResult = s->param->colors[index];
  cc.lpCustColors = gCustomColors;
  cc.Flags = CC_RGBINIT;
  if (!ChooseColorA(&cc)) return;
  s->param->colors[index] = cc.rgbResult;
  // WM_CTLCOLORSTATIC reuses an existing brush, so the old one has to go or the swatch would keep
  // its former colour. The invalidation then triggers the repaint that creates the new brush.
  if (s->param->brushes[index]) DeleteObject(s->param->brushes[index]);
  s->param->brushes[index] = nullptr;
  InvalidateRect(GetDlgItem(dialog, kSwatchFirst + index), nullptr, TRUE);
}

// The picture chooser's memory for the process: the filter index, the name and the open
// dialog's option word (its preview on).
INT gChooserFilter = 0;
char gChooserName[261] = {};
DWORD gChooserOptions = IMAGEFILE_PREVIEW | IMAGEFILE_PREVIEWON;

void ChoosePicture(HWND dialog, OptionsState* s) {
  int types[kMaxTypes];
  const int count = WritableTypes(types);
  char title[261] = {};
  ImageFileRequest request{};
  request.size = 76;
  request.owner = dialog;
  request.typeCount = count < 0 ? 0 : count;
  request.types = types;
  request.filterIndex = gChooserFilter;
  // The remembered name is the request's own buffer, so the chosen path lands there directly and
  // is offered again next time.
  request.file = gChooserName;
  request.fileSize = sizeof gChooserName;
  request.fileTitle = title;
  request.fileTitleSize = sizeof title;
  request.flags = 0x8180C;
  request.ownFlags = gChooserOptions;
  // The picture dialogs sit above the viewer: their open dialog is reached as a sibling.
  using OpenProc = int (*)(ImageFileRequest*);
  const auto open =
      reinterpret_cast<OpenProc>(PfFindSiblingProc("picdialogs", "kqImage_GetOpenFileName"));
  // A missing library or procedure is treated like a cancelled dialog.
  const int chosen = open != nullptr ? open(&request) : 0;
  // Saved before the result is tested, so a changed preview setting is kept even after a cancel.
  gChooserOptions = request.ownFlags;
  if (!chosen) return;
  gChooserFilter = request.filterIndex;
  // Only marks the choice and previews it; the file is copied when OK reaches ApplySplash.
  s->param->splashChoice = 2;
  snprintf(s->param->splashFile, sizeof s->param->splashFile, "%s", gChooserName);
  ShowSplash(dialog, s, gChooserName);
}

// Selects the picture in the install folder's Sys folder. Choice 1 makes ApplySplash store this
// path as it is, without a copy.
void DefaultPicture(HWND dialog, OptionsState* s) {
  const std::string path =
      AsFolder(SystemText(VIEWPARAM_INSTALLPATH).c_str()) + "Sys\\" + "hidesplash";
  s->param->splashChoice = 1;
  snprintf(s->param->splashFile, sizeof s->param->splashFile, "%s", path.c_str());
  ShowSplash(dialog, s, path);
}

// Associates or releases every extension of every listed type.
bool ApplyTypes(HWND dialog, OptionsState* s) {
  HWND list = GetDlgItem(dialog, kTypes);
  if (!list || !s->param->associations || s->appName.empty()) return true;
  LPCSTR ini = IPI_GetIniFile();
  const int rows = (int)SendMessageA(list, LB_GETCOUNT, 0, 0);
  for (int row = 0; row < rows; ++row) {
    // LB_GETSEL returns a negative value on error, so the test is for greater than 0 and not
    // merely for non-zero.
    const bool selected = SendMessageA(list, LB_GETSEL, row, 0) > 0;
    ExpandedImageType ext{};
    kqImage_ExpandImageType(kqImage_GetImageTypeListBox(list, row), 1, &ext);
    for (int i = 0; i < ext.count; ++i) {
      const char* extension = ext.texts[i];
      const std::string current = RegisteredTo(extension, 261);
      // An extension counts as ours when it is registered to any of the three fixed names or to
      // this module, compared without case.
      bool ours = false;
      for (const char* name :
           {"hideapp.EXE", "hideapp2.EXE", "hidestarter.EXE", s->appName.c_str()})
        ours = ours || lstrcmpiA(current.c_str(), name) == 0;
      bool done = true;
      // The previous owner is saved before the new registration; if saving fails, && leaves the
      // extension untouched. For example, one held by "OtherApp" is noted under its name in
      // hidestarter.ini, and deselecting the type later registers "OtherApp" again. Without a
      // noted owner an empty name is registered. Where selection and ownership already agree,
      // nothing is written.
      if (selected && !ours && ini != nullptr) {
        done =
            WritePrivateProfileStringA(kSection, extension, current.c_str(), "hidestarter.ini") &&
            kqImage_RegFileType(extension, s->appName.c_str(), nullptr, nullptr);
      } else if (!selected && ours) {
        char kept[261] = {};
        GetPrivateProfileStringA(kSection, extension, "", kept, sizeof kept, "hidestarter.ini");
        done = kqImage_RegFileType(extension, kept, nullptr, nullptr) != 0;
      }
      if (!done) {
        // Read before the list is freed, as that call could replace the error code. The loop stops
        // at the first failure, and extensions already changed stay changed.
        const DWORD code = GetLastError();
        kqImage_FreeExpandImageType(&ext);
        return ReportFailure(dialog, code);
      }
    }
    kqImage_FreeExpandImageType(&ext);
  }
  return true;
}

// The splash settings; a failed copy or write keeps the previous splash file.
bool ApplySplash(HWND dialog, OptionsState* s) {
  if (!GetDlgItem(dialog, kSplashThumb)) return true;
  LPCSTR ini = IPI_GetIniFile();
  const bool disabled = IsDlgButtonChecked(dialog, kNoSplash) == BST_CHECKED;
  // The ini file is written first, so a failed write also leaves the running setting as it was.
  // Without an ini file only the running setting changes.
  if (ini != nullptr &&
      !WritePrivateProfileStringA(kSection, "EnableSplash", disabled ? "0" : "1", ini))
    return ReportFailure(dialog, GetLastError());
  kqImageView_SetSystemParameters(VIEWPARAM_SPLASHENABLED, disabled ? 0 : 1, nullptr);
  ViewerOptionsParam* p = s->param;
  std::string splash = p->splashFile;
  if (p->splashChoice == 2) {
    // Two file names take turns, so the copy never overwrites the splash in use. If the current
    // name is "hideusersplash1.bmp", its first 15 characters match kFirst and a chosen "logo.png"
    // is copied to "hideusersplash2.png"; any other current name leads to "hideusersplash1".
    const char* kFirst = "hideusersplash1";
    const std::string current = FileNamePart(SystemText(VIEWPARAM_SPLASHFILE));
    const bool first = lstrcmpiA(current.substr(0, strlen(kFirst)).c_str(), kFirst) != 0;
    splash = AsFolder(SystemText(VIEWPARAM_INSTALLPATH).c_str()) + "Sys\\" +
             (first ? kFirst : "hideusersplash2") + Extension(p->splashFile);
    // SystemText reads the path back through a buffer of VIEWPARAM_MAXTEXT characters plus the
    // NUL, so a longer one is refused before anything is copied.
    if (splash.size() > VIEWPARAM_MAXTEXT) return ReportFailure(dialog, ERROR_FILENAME_EXCED_RANGE);
    if (!CopyFileA(p->splashFile, splash.c_str(), FALSE))
      return ReportFailure(dialog, GetLastError());
    // From here the record names the copy and no longer the file the user picked.
    snprintf(p->splashFile, sizeof p->splashFile, "%s", splash.c_str());
  }
  if (p->splashChoice == 1 || p->splashChoice == 2) {
    if (ini != nullptr && !WritePrivateProfileStringA(kSection, "SplashFile", splash.c_str(), ini))
      return ReportFailure(dialog, GetLastError());
    kqImageView_SetSystemParameters(VIEWPARAM_SPLASHFILE, 0, splash.c_str());
  }
  return true;
}

void Ok(HWND dialog, OptionsState* s) {
  ViewerOptionsParam* p = s->param;
  // Starts from the view's present options and clears just the three bits this dialog controls, so
  // the others pass through unchanged.
  DWORD options = (DWORD)SendMessageA(p->view, IVM_GETOPTIONS, 0, 0) &
                  ~(DWORD)(IVOPT_NOFILTER | IVOPT_SMOOTHZOOM | IVOPT_SHRINKTOFIT);
  if (IsDlgButtonChecked(dialog, kSmooth) == BST_CHECKED) options |= IVOPT_SMOOTHZOOM;
  if (IsDlgButtonChecked(dialog, kFit) == BST_CHECKED) options |= IVOPT_SHRINKTOFIT;
  // The existence test matters because IsDlgButtonChecked gives 0 for a missing control, which
  // would read as "no filter".
  if (GetDlgItem(dialog, kFilter) && IsDlgButtonChecked(dialog, kFilter) != BST_CHECKED)
    options |= IVOPT_NOFILTER;
  char text[21] = {};
  GetDlgItemTextA(dialog, kLimitX, text, sizeof text);
  // The field accepts any characters, and atol stops at the first that does not fit: "12ab" gives
  // 12, empty text gives 0.
  p->limitWidth = (INT)atol(text);
  GetDlgItemTextA(dialog, kLimitY, text, sizeof text);
  p->limitHeight = (INT)atol(text);
  p->options = options;
  SendMessageA(dialog, WM_IME_CONTROL, IMC_CLOSESTATUSWINDOW, 0);
  // Both results are dropped: each function shows its own error, the second runs even if the first
  // failed, and the dialog still ends with IDOK.
  ApplyTypes(dialog, s);
  ApplySplash(dialog, s);
  EndDialog(dialog, IDOK);
}

}  // namespace

INT_PTR CALLBACK ViewOptionsDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) return Init(dialog, (ViewerOptionsParam*)lParam);
  auto* s = (OptionsState*)GetWindowLongPtrA(dialog, DWLP_USER);
  // Covers messages that arrive before WM_INITDIALOG or after WM_DESTROY, and a dialog started
  // without a record.
  if (s == nullptr) return FALSE;
  ViewerOptionsParam* p = s->param;
  switch (message) {
    case WM_COMMAND: {
      const int item = LOWORD(wParam);
      switch (item) {
        case kNearest:
        case kSmooth:
          CheckRadioButton(dialog, kNearest, kSmooth, item);
          return TRUE;
        case kColorFirst:
        case kColorFirst + 1:
        case kColorFirst + 2:
          ChooseColour(dialog, s, item - kColorFirst);
          return TRUE;
        case kChoose:
          ChoosePicture(dialog, s);
          return TRUE;
        case kDefaultSplash:
          DefaultPicture(dialog, s);
          return TRUE;
        case IDOK:
          Ok(dialog, s);
          return TRUE;
        case IDCANCEL:
          // Colours and a splash choice already stand in the record and are not undone, so the
          // caller must check the dialog's result before using it.
          EndDialog(dialog, IDCANCEL);
          return TRUE;
      }
      return FALSE;
    }
    case WM_CTLCOLORSTATIC: {
      const int id = GetDlgCtrlID((HWND)lParam);
      if (id < kSwatchFirst || id > kSwatchFirst + 2) return FALSE;
      const int i = id - kSwatchFirst;
      // The system paints with the brush after this procedure returns, so it is kept in the record
      // and not deleted here.
      if (!p->brushes[i]) p->brushes[i] = CreateSolidBrush(p->colors[i]);
      SetBkColor((HDC)wParam, p->colors[i]);
      return (INT_PTR)p->brushes[i];
    }
    case WM_DRAWITEM:
      return kqOwnerDrawItem(dialog, message, lParam, nullptr);
    case WM_DESTROY:
      // Runs before the modal call returns, so the caller finds null brushes in the record.
      // DWLP_USER is cleared before the delete, so later messages meet the null check and not a
      // freed state.
      for (HBRUSH& brush : p->brushes) {
        if (brush) DeleteObject(brush);
        brush = nullptr;
      }
      SetWindowLongPtrA(dialog, DWLP_USER, 0);
      delete s;
      return FALSE;
  }
  return FALSE;
}

INT_PTR CALLBACK ViewVersionDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    const auto* p = (const VersionParam*)lParam;
    if (p == nullptr) {
      EndDialog(dialog, IDCANCEL);
      return TRUE;
    }
    kqLayoutWindow(dialog, GetParent(dialog), 5, 0);
    HWND thumbnail = GetDlgItem(dialog, 256);
    thumb::Prepare(thumbnail, p->owner, 0x10210);
    // Prefers the bitmap resource the caller names and falls back to the current splash file when
    // there is no module or no such resource.
    HRSRC found = p->module ? FindResourceA(p->module, p->bitmap, RT_BITMAP) : nullptr;
    const auto* header =
        found ? (const BITMAPINFOHEADER*)LockResource(LoadResource(p->module, found)) : nullptr;
    if (header != nullptr) {
      int entries = 0, entrySize = 0;
      DIB_GetColorTable(header, &entries, &entrySize);
      // A bitmap resource has no file header, so the pixels follow the info header and colour
      // table: a 40-byte header with 256 four-byte entries puts them at offset 1064.
      const BYTE* bits = (const BYTE*)header + header->biSize + entries * entrySize;
      thumb::ShowDib(thumbnail, header, bits, 0);
    } else {
      thumb::ShowFile(thumbnail, SystemText(VIEWPARAM_SPLASHFILE));
    }
    return TRUE;
  }
  if (message != WM_COMMAND) return FALSE;
  const int item = LOWORD(wParam);
  if (item == 10 || item == 11) {
    char caption[257] = {};
    GetDlgItemTextA(dialog, item, caption, sizeof caption);
    // Opens the button's own caption, so the text on display and the target are the same string.
    if (caption[0]) ShellExecuteA(dialog, "open", caption, nullptr, nullptr, SW_SHOWNORMAL);
    return TRUE;
  }
  if (item == IDOK || item == IDCANCEL) {
    EndDialog(dialog, item);
    return TRUE;
  }
  return FALSE;
}
