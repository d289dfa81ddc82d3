// The slide-show settings dialog (10026, and 10029 without OK) and its sound controls, CD
// track-list watch and display-time track bar, which the screen-saver dialog shares.
#include "slidedlg.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "appcore.h"
#include "core.h"
#include "exportdlg.h"
#include "platform/commdlg.h"
#include "platform/mci.h"
#include "uikit.h"

namespace {

// Edits one SlideShowSettings record through dialog controls, for the slide-show dialog itself and
// for other dialogs that call the shared functions. Init has the control load the record and shows
// it; Command and SlideSoundCommand then change the record as buttons are pressed, and the OK and
// start buttons send it back to be saved. The time bar is the exception: it is read just before
// saving. A one-second timer recounts the pictures and compares the CD with the track list.
// WM_DESTROY stops the timer and hands the record to the control to free.
constexpr int kPresentation = 250, kAllPictures = 256, kSelectedPictures = 257;
constexpr int kShowType = 260, kEndImages = 280, kEndSound = 281, kEndRepeat = 282;
constexpr int kStart = 10;
constexpr UINT_PTR kCdTimer = 1;

std::string ResourceText(HWND dialog, UINT id) {
  char text[256] = {};
  LoadStringA(kqGetInstance(dialog), id, text, sizeof text);
  return text;
}

bool Checked(HWND dialog, int id) { return IsDlgButtonChecked(dialog, id) == BST_CHECKED; }

void Enable(HWND dialog, int id, bool on) { EnableWindow(GetDlgItem(dialog, id), on); }

// The end-condition radios from slideCtl (none checked for the unused value 2).
void ShowEndRadios(HWND dialog, const SlideShowSettings* s) {
  const int end = s->slideCtl & 3;
  CheckDlgButton(dialog, kEndImages, end == 1 ? BST_CHECKED : BST_UNCHECKED);
  CheckDlgButton(dialog, kEndSound, end == 0 ? BST_CHECKED : BST_UNCHECKED);
  CheckDlgButton(dialog, kEndRepeat, end == 3 ? BST_CHECKED : BST_UNCHECKED);
}

// The tracks become the positions of the selected rows; an empty list plays every track.
void TakeTracks(HWND dialog, SlideShowSettings* s) {
  HWND list = GetDlgItem(dialog, kSlideTracks);
  const int count = static_cast<int>(SendMessageA(list, LB_GETSELCOUNT, 0, 0));
  // Cleared before anything can fail, so a failed allocation leaves "every track" and not a count
  // that disagrees with the array.
  s->trackCount = 0;
  if (count <= 0) return;
  if (!kqRealloc(nullptr, count * static_cast<int>(sizeof(INT)), &s->tracks)) return;
  s->trackCount = static_cast<INT>(
      SendMessageA(list, LB_GETSELITEMS, count, reinterpret_cast<LPARAM>(s->tracks)));
  // LB_GETSELITEMS answers a negative value on error, which must not stay as a count.
  if (s->trackCount < 0) s->trackCount = 0;
}

// The open-file dialog's filter from a resource text whose last character separates the parts.
std::string FilterFromText(std::string text) {
  if (text.empty()) return std::string(2, '\0');
  const char separator = text.back();
  for (size_t i = 0; i < text.size(); ++i) {
    // The second byte of a double-byte character can equal the separator, so both bytes are passed
    // over.
    if (IsDBCSLeadByte(static_cast<BYTE>(text[i])) && i + 1 < text.size()) {
      ++i;
      continue;
    }
    if (text[i] == separator) text[i] = '\0';
  }
  return text + '\0';
}

// Asks for a file and inserts its path before the selected row, or at the end when no file row is
// selected. The array and the list box change at the same index, because RemoveSoundFile uses the
// row number as the array index.
void AddSoundFile(HWND dialog, SlideDialogCommon* d) {
  SlideShowSettings* s = &d->settings;
  // The pattern in the file name field makes the dialog open with WAVE files listed.
  char ini[MAX_PATH] = {}, folder[MAX_PATH] = {}, file[MAX_PATH] = "*.WAV";
  const bool haveIni = SlideApplicationIni(d->control, ini);
  if (haveIni) GetPrivateProfileStringA("OVCTLENV", "WavePath", "", folder, sizeof folder, ini);
  const std::string filter = FilterFromText(ResourceText(dialog, 10201));
  OPENFILENAMEA ofn{};
  ofn.lStructSize = 76;
  ofn.hwndOwner = dialog;
  ofn.lpstrFilter = filter.c_str();
  ofn.nFilterIndex = 1;
  ofn.lpstrFile = file;
  ofn.nMaxFile = sizeof file;
  ofn.lpstrInitialDir = folder;
  ofn.lpstrTitle = "WAVEﾌｧｲﾙの選択";
  ofn.Flags =
      OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR | OFN_HIDEREADONLY;
  if (!GetOpenFileNameA(&ofn)) return;
  if (haveIni) {
    lstrcpynA(folder, file, sizeof folder);
    // Cuts the path where the file name starts: "C:\SND\A.WAV" has offset 7 and leaves "C:\SND\".
    if (ofn.nFileOffset > 0 && ofn.nFileOffset < sizeof folder) folder[ofn.nFileOffset] = 0;
    kqModifyFolder(folder, 0);
    WriteSettingsOrTell(dialog, ini, [&] {
      return WritePrivateProfileStringA("OVCTLENV", "WavePath", folder, ini) != FALSE;
    });
  }
  HWND list = GetDlgItem(dialog, kSlideFiles);
  int at = static_cast<int>(SendMessageA(list, LB_GETCURSEL, 0, 0));
  // Covers no selection (-1) as well as the empty last row, whose index equals soundFileCount;
  // both append.
  if (at < 0 || at >= s->soundFileCount) at = s->soundFileCount;
  LPSTR* files = nullptr;
  LPSTR path = nullptr;
  // Both blocks are obtained before the settings are touched, so a failure leaves the old list
  // whole.
  if (!kqAlloc(nullptr, (s->soundFileCount + 1) * static_cast<int>(sizeof(LPSTR)), &files) ||
      !kqAlloc(nullptr, MAX_PATH + 1, &path)) {
    kqFree(files);
    return;
  }
  lstrcpynA(path, file, MAX_PATH + 1);
  // With two files and at = 1 the result is old 0, the new path, old 1; j advances only when an
  // old entry is copied.
  for (int i = 0, j = 0; i <= s->soundFileCount; ++i)
    files[i] = i == at ? path : s->soundFiles[j++];
  // Frees the old pointer array alone; the path strings now belong to the new one.
  kqFree(s->soundFiles);
  s->soundFiles = files;
  ++s->soundFileCount;
  SendMessageA(list, LB_INSERTSTRING, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(path));
  UpdateSlideSoundEnabling(dialog, s);
}

void RemoveSoundFile(HWND dialog, SlideShowSettings* s) {
  HWND list = GetDlgItem(dialog, kSlideFiles);
  const int at = static_cast<int>(SendMessageA(list, LB_GETCURSEL, 0, 0));
  // The empty last row stands for no file and cannot be removed.
  if (at < 0 || at >= s->soundFileCount) return;
  kqFree(s->soundFiles[at]);
  // Closes the gap without reallocating: of three files with at = 1, one pointer moves down. The
  // block stays larger than the count needs.
  memmove(s->soundFiles + at, s->soundFiles + at + 1, (s->soundFileCount - at - 1) * sizeof(LPSTR));
  --s->soundFileCount;
  SendMessageA(list, LB_DELETESTRING, static_cast<WPARAM>(at), 0);
  UpdateSlideSoundEnabling(dialog, s);
}

// ---- The slide-show dialog's own parts ---------------------------------------------------------

SlideShowDialogData* DataOf(HWND dialog) {
  return reinterpret_cast<SlideShowDialogData*>(GetWindowLongPtrA(dialog, DWLP_USER));
}

// The show has pictures: the selected items for itemFrom -2, else every item.
void UpdateStart(HWND dialog, const SlideDialogCommon* d) {
  const LRESULT count = d->settings.itemFrom == -2 ? kqSendMsg(d->control, OVM_GETSELITEMS, 0, 0)
                                                   : kqSendMsg(d->control, OVM_GETITEMCOUNT, 0, 0);
  Enable(dialog, kStart, count > 0);
}

// Loads the settings, corrects combinations the dialog does not allow, then fills the controls.
// The corrections come before the controls that show them.
BOOL Init(HWND dialog, SlideShowDialogData* data) {
  SlideDialogCommon* d = &data->common;
  SlideShowSettings* s = &d->settings;
  d->reserved[0] = d->reserved[1] = 0;
  d->cdMessageShown = 0;
  s->size = SLIDESHOWSETTINGS_SIZE;
  kqSendMsg(d->control, OVM_LOADSLIDESHOW, 0, reinterpret_cast<LPARAM>(s));
  // A hidden control that is its own album window offers no choice of selected items, so a stored
  // -2 falls back to all items.
  if (!IsWindowVisible(d->control) &&
      reinterpret_cast<HWND>(kqSendMsg(d->control, OVM_GETALBUMWINDOW, 0, 0)) == d->control) {
    Enable(dialog, kSelectedPictures, false);
    if (s->itemFrom == -2) s->itemFrom = -1;
  }
  kqLayoutWindow(dialog, GetParent(dialog), KQLAYOUT_HCENTER | KQLAYOUT_VCENTER, 0);
  CheckDlgButton(dialog, kPresentation, s->slideType == 1 ? BST_CHECKED : BST_UNCHECKED);
  // A presentation cannot end with the sound. This must precede the sound test below, which would
  // otherwise switch the CD on for a presentation that had end condition 0.
  if (s->slideType == 1 && (s->slideCtl & 3) == 0) s->slideCtl |= 1;
  Enable(dialog, kEndSound, s->slideType != 1);
  const int pictures = s->itemFrom == -2 ? kSelectedPictures : kAllPictures;
  CheckRadioButton(dialog, kAllPictures, kSelectedPictures, pictures);
  s->showType = 0;
  SendDlgItemMessageA(dialog, kShowType, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("ﾃﾞﾌｫﾙﾄ"));
  SendDlgItemMessageA(dialog, kShowType, CB_SETCURSEL, 0, 0);
  InitSlideTimeBar(dialog, s);
  ShowEndRadios(dialog, s);
  // An end condition that waits for music gets a sound source when none was stored.
  if (!(s->slideCtl & 1) && s->soundType == 0) s->soundType = SLIDESOUND_CDAUDIO;
  ShowSlideSoundChoice(dialog, s);
  SetTimer(dialog, kCdTimer, 1000, nullptr);
  // Makes the first CD check come at once instead of after a second, yet after this function has
  // returned, so a message box cannot hold up the initialisation.
  PostMessageA(dialog, WM_TIMER, kCdTimer, 0);
  FillSlideSoundFiles(dialog, s);
  UpdateSlideSoundEnabling(dialog, s);
  UpdateStart(dialog, d);
  SetFocus(GetDlgItem(dialog, pictures));
  // FALSE keeps the focus set above; TRUE would let the system move it to its default control.
  return FALSE;
}

// The id alone selects the action, without the notification code, so the handlers read the present
// state from the controls and may run more than once for one action.
void Command(HWND dialog, SlideShowDialogData* data, int id) {
  SlideDialogCommon* d = &data->common;
  SlideShowSettings* s = &d->settings;
  switch (id) {
    case kPresentation:
      s->slideType = Checked(dialog, kPresentation) ? 1 : 0;
      Enable(dialog, kEndSound, s->slideType != 1);
      if (s->slideType == 1 && (s->slideCtl & 3) == 0) {
        s->slideCtl |= 1;
        ShowEndRadios(dialog, s);
      }
      return;
    case kAllPictures:
    case kSelectedPictures:
      s->itemFrom = id == kAllPictures ? -1 : -2;
      if (id == kAllPictures) s->itemTo = -1;
      CheckRadioButton(dialog, kAllPictures, kSelectedPictures, id);
      UpdateStart(dialog, d);
      return;
    case kEndImages:
      s->slideCtl = (s->slideCtl & ~3) | 1;
      ShowEndRadios(dialog, s);
      return;
    case kEndSound:
      s->slideCtl &= ~3;
      // Ending with the sound needs a sound, so it is switched on from whichever radio is checked,
      // even though the radios were disabled.
      if (s->soundType == 0) {
        s->soundType = Checked(dialog, kSlideCd) ? SLIDESOUND_CDAUDIO : SLIDESOUND_FILES;
        CheckDlgButton(dialog, kSlideSoundOn, BST_CHECKED);
        UpdateSlideSoundEnabling(dialog, s);
      }
      ShowEndRadios(dialog, s);
      return;
    case kEndRepeat:
      s->slideCtl |= 3;
      ShowEndRadios(dialog, s);
      return;
    case kStart:
      // The button's state can be up to a second old, so the pictures are counted again before the
      // show is allowed to start.
      UpdateStart(dialog, d);
      if (!IsWindowEnabled(GetDlgItem(dialog, kStart))) return;
      [[fallthrough]];
    case IDOK:
      // Must come before the save, because moving the bar does not update showTime.
      TakeSlideTime(dialog, s);
      // Told when they cannot be kept, the show still starts with these settings.
      WriteSettingsOrTell(dialog, IPI_GetIniFile(), [&] {
        return kqSendMsg(d->control, OVM_SAVESLIDESHOW, 0, reinterpret_cast<LPARAM>(s)) != 0;
      });
      // The id tells the caller whether the start button or OK closed the dialog.
      EndDialog(dialog, id);
      return;
    case IDCANCEL:
      EndDialog(dialog, IDCANCEL);
      return;
    default:
      // Switching the sound off can change the end condition in slideCtl, so the radios are shown
      // again; the other sound commands leave slideCtl alone.
      if (SlideSoundCommand(dialog, d, id) && id == kSlideSoundOn) ShowEndRadios(dialog, s);
      return;
  }
}

}  // namespace

// `path` must hold MAX_PATH bytes. The first call passes no buffer and asks for the length; the
// second fills the buffer only when that length fits. On a refused length `path` stays empty.
bool SlideApplicationIni(HWND control, LPSTR path) {
  path[0] = 0;
  return kqSendMsg(control, OVM_GETINIFILE, 0, 0) <= MAX_PATH &&
         kqSendMsg(control, OVM_GETINIFILE, 0, reinterpret_cast<LPARAM>(path)) > 0 && path[0];
}

// The bar counts in steps of 100 units of showTime. With showTimeTo 60000 the upper end is 600 and
// a tick falls every 30 positions, which keeps about twenty ticks for longer ranges too. The range
// is set before the position, because the bar limits a position to its present range.
void InitSlideTimeBar(HWND dialog, const SlideShowSettings* s) {
  HWND bar = GetDlgItem(dialog, kSlideTimeBar);
  SendMessageA(bar, TBM_SETRANGE, TRUE, MAKELONG(s->showTimeFrom / 100, s->showTimeTo / 100));
  SendMessageA(bar, TBM_SETPAGESIZE, 0, 10);
  SendMessageA(bar, TBM_SETTICFREQ, static_cast<WPARAM>(s->showTimeTo / 2000), 0);
  SendMessageA(bar, TBM_SETPOS, TRUE, s->showTime / 100);
}

// Steps back to showTime with a floor of 100. Anything finer than a step is lost: 2550 was shown
// as 25 and returns as 2500.
void TakeSlideTime(HWND dialog, SlideShowSettings* s) {
  const LRESULT position = SendDlgItemMessageA(dialog, kSlideTimeBar, TBM_GETPOS, 0, 0);
  s->showTime = static_cast<INT>(position < 1 ? 1 : position) * 100;
}

void ShowSlideSoundChoice(HWND dialog, const SlideShowSettings* s) {
  CheckDlgButton(dialog, kSlideSoundOn, s->soundType ? BST_CHECKED : BST_UNCHECKED);
  CheckDlgButton(dialog, kSlideFilterOn, s->filterOn ? BST_CHECKED : BST_UNCHECKED);
  // With the sound off the CD radio is still checked, so that switching the sound on finds a
  // choice to read.
  CheckDlgButton(dialog, kSlideCd, s->soundType != SLIDESOUND_FILES ? BST_CHECKED : BST_UNCHECKED);
  CheckDlgButton(dialog, kSlideWave,
                 s->soundType == SLIDESOUND_FILES ? BST_CHECKED : BST_UNCHECKED);
}

// A null path still gets a row, which keeps row numbers equal to array indexes. The extra empty
// row at the end can be selected to append a file.
void FillSlideSoundFiles(HWND dialog, const SlideShowSettings* s) {
  HWND list = GetDlgItem(dialog, kSlideFiles);
  SendMessageA(list, LB_RESETCONTENT, 0, 0);
  for (int i = 0; s->soundFiles && i < s->soundFileCount; ++i)
    SendMessageA(list, LB_ADDSTRING, 0,
                 reinterpret_cast<LPARAM>(s->soundFiles[i] ? s->soundFiles[i] : ""));
  SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(""));
}

// Call after any change to soundType, the file list or the number of track rows, since the buttons
// depend on all three. With soundType 0 all these controls are disabled.
void UpdateSlideSoundEnabling(HWND dialog, const SlideShowSettings* s) {
  const bool cd = s->soundType == SLIDESOUND_CDAUDIO, files = s->soundType == SLIDESOUND_FILES;
  Enable(dialog, kSlideCd, s->soundType != 0);
  Enable(dialog, kSlideWave, s->soundType != 0);
  Enable(dialog, kSlideTracks, cd);
  Enable(dialog, kSlideFiles, files);
  Enable(dialog, kSlideAddFile, files);
  Enable(dialog, kSlideAllTracks,
         cd && SendDlgItemMessageA(dialog, kSlideTracks, LB_GETCOUNT, 0, 0) > 0);
  const LRESULT row = SendDlgItemMessageA(dialog, kSlideFiles, LB_GETCURSEL, 0, 0);
  Enable(dialog, kSlideRemoveFile, files && row >= 0 && row < s->soundFileCount);
}

// Opens the CD device just for this check and closes it again on each path that opened it. Without
// a usable disc the rows and the chosen tracks are left as they were.
void WatchSlideCd(HWND dialog, SlideDialogCommon* d, bool mayShowMessage) {
  char reply[60] = {};
  const bool busy = mciSendStringA("open cdaudio", reply, sizeof reply, nullptr) != 0;
  long tracks = 0;
  if (!busy) {
    if (mciSendStringA("status cdaudio number of tracks", reply, sizeof reply, nullptr) == 0)
      tracks = strtol(reply, nullptr, 10);
    if (tracks < 1) mciSendStringA("close cdaudio", reply, sizeof reply, nullptr);
  }
  if (busy || tracks < 1) {
    if (mayShowMessage && !d->cdMessageShown && d->settings.soundType == SLIDESOUND_CDAUDIO) {
      // Set before the box appears, so that a timer tick handled while it is open does not show a
      // second one.
      d->cdMessageShown = 1;
      kqMessageBox(dialog, ResourceText(dialog, busy ? 10023 : 10024).c_str(),
                   ResourceText(dialog, 10110).c_str(), MB_ICONEXCLAMATION, nullptr, nullptr);
    }
    return;
  }
  mciSendStringA("set cdaudio time format TMSF", reply, sizeof reply, nullptr);
  HWND list = GetDlgItem(dialog, kSlideTracks);
  std::vector<std::string> rows;
  // The list is refilled only when it differs from the disc; otherwise each tick would disturb the
  // user's selection and scrolling.
  bool stale = SendMessageA(list, LB_GETCOUNT, 0, 0) != tracks;
  for (long i = 1; i <= tracks; ++i) {
    char command[64], length[60] = {}, row[96];
    snprintf(command, sizeof command, "status cdaudio length track %ld", i);
    // A track whose length cannot be read still gets a row, such as "Track 03 ()", so rows and
    // tracks keep step.
    if (mciSendStringA(command, length, sizeof length, nullptr) != 0) length[0] = 0;
    snprintf(row, sizeof row, "Track %02ld (%s)", i, length);
    rows.emplace_back(row);
    // The remaining rows are still built after a difference is found, because the refill needs
    // them all.
    if (stale) continue;
    char shown[96] = {};
    // LB_GETTEXT takes no buffer size, so the length is checked first; a text too long for the
    // buffer cannot be one of these rows.
    if (SendMessageA(list, LB_GETTEXTLEN, i - 1, 0) >= static_cast<LRESULT>(sizeof shown)) {
      stale = true;
      continue;
    }
    SendMessageA(list, LB_GETTEXT, i - 1, reinterpret_cast<LPARAM>(shown));
    stale = lstrcmpiA(shown, row) != 0;
  }
  if (stale) {
    SendMessageA(list, LB_RESETCONTENT, 0, 0);
    for (const std::string& row : rows)
      SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(row.c_str()));
    const SlideShowSettings* s = &d->settings;
    // Selects the stored tracks again and skips those the disc lacks: {0, 4, 11} on a ten-track
    // disc selects rows 0 and 4.
    for (int i = 0; s->tracks && i < s->trackCount; ++i)
      if (s->tracks[i] >= 0 && s->tracks[i] < tracks)
        SendMessageA(list, LB_SETSEL, TRUE, s->tracks[i]);
  }
  mciSendStringA("close cdaudio", reply, sizeof reply, nullptr);
  // The button for all tracks depends on the row count, which has just changed.
  if (stale) UpdateSlideSoundEnabling(dialog, &d->settings);
}

// True when the id was one of the sound controls. Cases that break get the enabling refreshed
// below; those that return early do not affect it or have already refreshed it.
bool SlideSoundCommand(HWND dialog, SlideDialogCommon* d, int id) {
  SlideShowSettings* s = &d->settings;
  switch (id) {
    case kSlideSoundOn:
      s->soundType = Checked(dialog, kSlideSoundOn)
                         ? (Checked(dialog, kSlideCd) ? SLIDESOUND_CDAUDIO : SLIDESOUND_FILES)
                         : 0;
      // An end condition that waits for the music needs music.
      if (s->soundType == 0 && !(s->slideCtl & 1)) s->slideCtl |= 1;
      break;
    case kSlideFilterOn:
      s->filterOn = Checked(dialog, kSlideFilterOn) ? 1 : 0;
      return true;
    case kSlideCd:
    case kSlideWave:
      s->soundType = id == kSlideCd ? SLIDESOUND_CDAUDIO : SLIDESOUND_FILES;
      CheckDlgButton(dialog, id == kSlideCd ? kSlideWave : kSlideCd, BST_UNCHECKED);
      CheckDlgButton(dialog, id, BST_CHECKED);
      break;
    case kSlideAllTracks:
      // Index -1 clears the selection of all rows; TakeTracks then finds none and stores the empty
      // list that plays every track.
      SendDlgItemMessageA(dialog, kSlideTracks, LB_SETSEL, FALSE, -1);
      [[fallthrough]];
    case kSlideTracks:
      TakeTracks(dialog, s);
      return true;
    case kSlideFiles:
      // Selecting a row changes no setting, but the remove button depends on which row is
      // selected.
      break;
    case kSlideAddFile:
      AddSoundFile(dialog, d);
      return true;
    case kSlideRemoveFile:
      RemoveSoundFile(dialog, s);
      return true;
    default:
      return false;
  }
  UpdateSlideSoundEnabling(dialog, s);
  return true;
}

PF_EXTERN_C PF_API INT_PTR CALLBACK kqImageOverView_SlideShowDlg(HWND dialog, UINT message,
                                                                 WPARAM wp, LPARAM lp) {
  if (ForwardDialogWheel(dialog, message, wp, lp)) return TRUE;
  if (message == WM_INITDIALOG) {
    SetWindowLongPtrA(dialog, DWLP_USER, lp);
    // The caller passes its record as the creation parameter. It is stored, not copied, so it must
    // outlive the dialog.
    return Init(dialog, reinterpret_cast<SlideShowDialogData*>(lp));
  }
  SlideShowDialogData* data = DataOf(dialog);
  if (!data) return FALSE;
  switch (message) {
    case WM_TIMER:
      if (wp != kCdTimer) return FALSE;
      UpdateStart(dialog, &data->common);
      WatchSlideCd(dialog, &data->common, true);
      return TRUE;
    case WM_COMMAND:
      Command(dialog, data, LOWORD(wp));
      return TRUE;
    case WM_DESTROY:
      KillTimer(dialog, kCdTimer);
      kqSendMsg(data->common.control, OVM_FREESLIDESHOW, 0,
                reinterpret_cast<LPARAM>(&data->common.settings));
      // Messages arriving after this find no record and are left unhandled.
      SetWindowLongPtrA(dialog, DWLP_USER, 0);
      return TRUE;
    default:
      return FALSE;
  }
}
