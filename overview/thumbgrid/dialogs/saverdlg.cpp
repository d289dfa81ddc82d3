// The screen-saver dialog: the creation form (10027) copies the host program into the Windows
// folder as a screen saver, the settings form (10028) edits a screen saver's own ini; both show
// a live preview that a copy of the program draws as a child of the preview window.
#include "saverdlg.h"

#include <commdlg.h>
#include <stdio.h>
#include <string.h>

#include <string>

#include "basekit.h"
#include "commands.h"
#include "core.h"
#include "dialogrecords.h"
#include "exportdlg.h"
#include "uikit.h"

namespace {

// Runs the screen-saver dialog around a preview in a separate process. Init and Prepare collect
// the paths, a temporary ini and the settings; each change then only arms the preview timer, whose
// tick lets RefreshPreview compare the form with what the running preview was started with and, if
// needed, stop it and start another. A second timer watches that process. OK goes through Save and
// then Close, Cancel straight to Close, and WM_DESTROY releases what was made. The
// ScreenSaverDialogData behind DWLP_USER is shared by all these steps.
constexpr int kMonitor = 300, kPreviewOn = 301, kAlbumEdit = 256, kAlbumBrowse = 257;
constexpr int kShowType = 260;
// The watch timer keeps ticking; the preview timer is killed by the first tick that RefreshPreview
// handles, so it works as a one-shot delay.
constexpr UINT_PTR kWatchTimer = 1, kPreviewTimer = 2;
constexpr char kSection[] = "OVCTLSCR";

using SoundCopy = int (*)(const SlideSound*, SlideSound*);
using SoundFree = int (*)(SlideSound*);

// The album-choice dialog's filter index, kept for the process.
int g_albumFilterIndex = 0;

ScreenSaverDialogData* DataOf(HWND dialog) {
  return reinterpret_cast<ScreenSaverDialogData*>(GetWindowLongPtrA(dialog, DWLP_USER));
}

// The black rectangle that Init creates inside the monitor picture has the same id as the picture,
// hence the two nested lookups.
HWND PreviewWindow(HWND dialog) { return GetDlgItem(GetDlgItem(dialog, kMonitor), kMonitor); }

// The preview program puts its window in here. Null means that it has not got that far yet, has
// ended, or was not started.
HWND PreviewChild(HWND dialog) {
  HWND preview = PreviewWindow(dialog);
  return preview ? GetWindow(preview, GW_CHILD) : nullptr;
}

bool Running(HANDLE process) {
  DWORD code = 0;
  return process && GetExitCodeProcess(process, &code) && code == STILL_ACTIVE;
}

std::string ResourceText(HWND dialog, UINT id) {
  char text[256] = {};
  LoadStringA(kqGetInstance(dialog), id, text, sizeof text);
  return text;
}

// The ini a message's choice names (0 the application's, 1 the control's own): "" when none.
std::string ControlIni(HWND control, int choice) {
  char path[MAX_PATH] = {};
  // The first call passes no buffer and only asks for the length; a path that would not fit counts
  // as no ini.
  if (kqSendMsg(control, OVM_GETINIFILE, choice, 0) > MAX_PATH) return "";
  kqSendMsg(control, OVM_GETINIFILE, choice, reinterpret_cast<LPARAM>(path));
  return path;
}

// The form flag doubles as the choice: 0 on the creation form reads the application's ini, 1 on
// the settings form the control's own.
std::string FormIni(const ScreenSaverDialogData* d) {
  return ControlIni(d->common.control, d->settingsForm);
}

std::string ReadKey(const std::string& ini, LPCSTR section, LPCSTR key, LPCSTR fallback) {
  char value[MAX_PATH] = {};
  GetPrivateProfileStringA(section, key, fallback, value, sizeof value, ini.c_str());
  return value;
}

// The face name is compared as a string, so leftover bytes behind its terminator do not count as a
// difference.
bool SameFont(const LOGFONTA& a, const LOGFONTA& b) {
  return a.lfHeight == b.lfHeight && a.lfWidth == b.lfWidth && a.lfEscapement == b.lfEscapement &&
         a.lfOrientation == b.lfOrientation && a.lfWeight == b.lfWeight &&
         a.lfItalic == b.lfItalic && a.lfUnderline == b.lfUnderline &&
         a.lfStrikeOut == b.lfStrikeOut && a.lfCharSet == b.lfCharSet &&
         a.lfOutPrecision == b.lfOutPrecision && a.lfClipPrecision == b.lfClipPrecision &&
         a.lfQuality == b.lfQuality && a.lfPitchAndFamily == b.lfPitchAndFamily &&
         strncmp(a.lfFaceName, b.lfFaceName, LF_FACESIZE) == 0;
}

// The settings the preview shows differ from those it runs with (field by field).
bool ShownSettingsDiffer(const SlideShowSettings& a, const SlideShowSettings& b) {
  // The keyword number counts only while the text type is keyword. Sound is left to SoundDiffers,
  // because its lists need comparing by content.
  return a.textType != b.textType || (a.textType == SLIDETEXT_KEYWORD && a.keyNum != b.keyNum) ||
         a.textColor != b.textColor || a.penWidth != b.penWidth || a.textLayout != b.textLayout ||
         a.textParam != b.textParam || a.marginX != b.marginX || a.marginY != b.marginY ||
         a.marginTextX != b.marginTextX || a.marginTextY != b.marginTextY ||
         !SameFont(a.logFont, b.logFont) || a.isFrameOutline != b.isFrameOutline ||
         a.isFrameInside != b.isFrameInside || a.framePenColor != b.framePenColor ||
         a.frameBrushColor != b.frameBrushColor || a.showType != b.showType ||
         a.showTime != b.showTime || a.filterOn != b.filterOn;
}

// Compares type, then count, then the items in order, so tracks 2, 5 differ from 5, 2. The equal
// counts keep the loop inside both lists, and a missing list with a count above zero counts as
// different. File names are compared without regard to case.
bool SoundDiffers(const SlideShowSettings& s, const SlideSound& running) {
  if (s.soundType != running.type) return true;
  if (s.soundType == SLIDESOUND_CDAUDIO) {
    if (s.trackCount != running.count) return true;
    const auto* tracks = static_cast<const INT*>(running.items);
    for (int i = 0; i < s.trackCount; ++i)
      if (!s.tracks || !tracks || s.tracks[i] != tracks[i]) return true;
  } else if (s.soundType == SLIDESOUND_FILES) {
    if (s.soundFileCount != running.count) return true;
    const auto* files = static_cast<LPSTR const*>(running.items);
    for (int i = 0; i < s.soundFileCount; ++i)
      if (!s.soundFiles || !files || lstrcmpiA(s.soundFiles[i], files[i]) != 0) return true;
  }
  return false;
}

// The result only borrows the lists of the settings: it must not be released, nor used after they
// are gone.
SlideSound SoundOf(const SlideShowSettings& s) {
  SlideSound sound{static_cast<DWORD>(s.slideCtl), s.soundType, 0, nullptr};
  if (s.soundType == SLIDESOUND_CDAUDIO) {
    sound.count = s.trackCount;
    sound.items = s.tracks;
  } else if (s.soundType == SLIDESOUND_FILES) {
    sound.count = s.soundFileCount;
    sound.items = s.soundFiles;
  }
  return sound;
}

// The running preview asked to close, or ended, and forgotten (before a new one starts, and
// when the dialog ends).
void StopPreview(HWND dialog, ScreenSaverDialogData* d, bool freeCopies) {
  // A preview that has its window is asked to close and cleans up by itself; one that runs without
  // a window cannot receive the message and is ended by force. The post does not wait, so the
  // process may live on a little after its handle is closed.
  if (HWND child = PreviewChild(dialog))
    PostMessageA(child, WM_CLOSE, 0, 0);
  else if (Running(d->previewProcess))
    TerminateProcess(d->previewProcess, 0);
  if (d->previewProcess) CloseHandle(d->previewProcess);
  d->previewProcess = nullptr;
  // Losing the activation keeps the album and sound copies; a refresh and the end of the dialog
  // drop them.
  if (!freeCopies) return;
  kqFree(d->previewAlbum);
  d->previewAlbum = nullptr;
  if (auto release =
          reinterpret_cast<SoundFree>(GetProcAddress(d->slideLibrary, "kqImageSlideSoundFree")))
    release(&d->previewSound);
  d->previewSound = SlideSound{};
}

void StartPreview(HWND dialog, ScreenSaverDialogData* d, SoundCopy copy) {
  const SlideShowSettings& s = d->common.settings;
  // The preview reads what it shows from its own ini: without it there is no preview.
  if (!WritePrivateProfileStringA(kSection, "ScreenSaverFile", d->albumPath, d->tempIni)) return;
  char sound[MAX_PATH] = {};
  // Having no sound program is no obstacle; only a failed write of an existing one stops the
  // start.
  if (kqSendMsg(d->common.control, OVM_GETSOUNDPROGRAM, d->settingsForm,
                reinterpret_cast<LPARAM>(sound)) > 0 &&
      sound[0] && !WritePrivateProfileStringA("OVCTLENV", "SoundPgm", sound, d->tempIni))
    return;
  if (!SaveSlideShowSettings(d->tempIni, &s)) return;
  // Gives a line such as "C:\TEMP\PROG.SCR" /kq 1234 "C:\TEMP\THV1A2B.INI", where 1234 is the
  // handle of the preview window in decimal.
  const std::string command = QuoteCommandArgument(d->screenSaverPath) + " /kq " +
                              std::to_string(reinterpret_cast<UINT_PTR>(PreviewWindow(dialog))) +
                              " " + QuoteCommandArgument(d->tempIni);
  std::string line = command;
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  if (!CreateProcessA(d->screenSaverPath, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &startup, &info))
    return;
  // The thread handle is not needed. The process handle is kept for Running and StopPreview, which
  // closes it unless Watch has done so before.
  CloseHandle(info.hThread);
  d->previewProcess = info.hProcess;
  const size_t n = strlen(d->albumPath) + 1;
  // When this fails, previewAlbum stays null, which the next refresh takes as a change.
  if (kqAlloc(dialog, static_cast<int>(n), &d->previewAlbum))
    memcpy(d->previewAlbum, d->albumPath, n);
  // Copies the structure only, so its sound lists are still those of the form. The separate copy
  // in previewSound is what lets SoundDiffers notice a later edit.
  d->previewSettings = s;
  const SlideSound wanted = SoundOf(s);
  copy(&wanted, &d->previewSound);
  // Setting a timer with an id in use replaces it, so the program gets five seconds to start
  // before Watch looks at it.
  SetTimer(dialog, kWatchTimer, 5000, nullptr);
}

void RefreshPreview(HWND dialog, ScreenSaverDialogData* d) {
  // Windows timers repeat; without this the refresh would run again at each interval.
  KillTimer(dialog, kPreviewTimer);
  auto copy = reinterpret_cast<SoundCopy>(GetProcAddress(d->slideLibrary, "kqImageSlideSoundCopy"));
  // Both functions are checked before anything is touched, since a copy that could not be released
  // must not be made.
  if (!copy || !GetProcAddress(d->slideLibrary, "kqImageSlideSoundFree")) return;
  d->previewOn = IsDlgButtonChecked(dialog, kPreviewOn) == BST_CHECKED;
  const bool changed =
      d->previewOn && (ShownSettingsDiffer(d->common.settings, d->previewSettings) ||
                       !d->previewAlbum || lstrcmpiA(d->albumPath, d->previewAlbum) != 0 ||
                       SoundDiffers(d->common.settings, d->previewSound));
  // An unchanged preview is left alone only while it is alive; one that has ended by itself is
  // started again. With the box cleared the code goes on to stop it and starts nothing.
  if (d->previewOn && !changed && d->previewProcess &&
      (PreviewChild(dialog) || Running(d->previewProcess)))
    return;
  StopPreview(dialog, d, true);
  if (d->previewOn && d->albumPath[0]) StartPreview(dialog, d, copy);
}

void Watch(HWND dialog, ScreenSaverDialogData* d) {
  if (d->previewProcess) {
    if (!Running(d->previewProcess)) {
      CloseHandle(d->previewProcess);
      d->previewProcess = nullptr;
    } else if (!PreviewChild(dialog)) {
      // Leaves the five-second interval of StartPreview in force, so the next look comes after
      // another five seconds.
      return;  // still starting
    }
  }
  // Back to one look per second, once the preview is up or there is none.
  SetTimer(dialog, kWatchTimer, 1000, nullptr);
  WatchSlideCd(dialog, &d->common, d->previewProcess == nullptr);
}

// Each call starts the countdown anew, so quick changes end in one refresh: with 500 ms, changes
// at 0, 300 and 600 lead to a single one at 1100.
void RestartPreview(HWND dialog, UINT ms) { SetTimer(dialog, kPreviewTimer, ms, nullptr); }

std::string SaverName() {
  char name[128] = {};
  // A null module name means the program of this process, so string 1 comes from the host and not
  // from this library.
  LoadStringA(GetModuleHandleA(nullptr), 1, name, sizeof name);
  return name;
}

std::string InstalledSaverPath() {
  char windows[MAX_PATH] = {};
  GetWindowsDirectoryA(windows, sizeof windows);
  return std::string(windows) + "\\" + SaverName() + ".SCR";
}

// The start of the dialog: the slide-show library, the title of the form, the program and the
// screen-saver copy, the album, the preview setting, the temporary ini and the slide-show
// settings. False ends the dialog with IDCANCEL.
bool Prepare(HWND dialog, ScreenSaverDialogData* d, std::string* program) {
  // Loaded first because the dialog procedure uses this handle as its sign that the dialog is set
  // up: if it is missing, WM_DESTROY skips Destroy, and at this point there is nothing to clean
  // up. Any later failure leaves the handle set, so Destroy still removes the temporary files.
  d->slideLibrary = LoadLibraryA("slidereel");
  if (!d->slideLibrary) return false;
  d->settingsForm = (GetWindowLongA(d->common.control, GWL_STYLE) & 0x1000) ? 1 : 0;
  const std::string name = SaverName();
  SetWindowTextA(
      dialog, (d->settingsForm ? name + "の設定" : "ｽｸﾘｰﾝｾｰﾊﾞｰ(" + name + ")" + "の作成").c_str());
  char path[MAX_PATH + 1] = {};
  if (kqSendMsg(d->common.control, OVM_GETAPPMODULEPATH, 0, 0) > MAX_PATH ||
      kqSendMsg(d->common.control, OVM_GETAPPMODULEPATH, 0, reinterpret_cast<LPARAM>(path)) <= 0)
    return false;
  *program = path;
  char temp[MAX_PATH] = {};
  if (!GetTempPathA(sizeof temp, temp)) return false;
  const std::string own = ControlIni(d->common.control, 1);
  std::string saver, album;
  if (d->settingsForm) {
    // The settings form previews with the installed screen saver itself, not with a copy, which is
    // why Destroy must not delete this path.
    saver = InstalledSaverPath();
    if (own.empty()) return false;
    album = ReadKey(own, kSection, "ScreenSaverFile", "");
  } else {
    // GetTempPathA returns the folder with a closing backslash, so the name can follow directly.
    saver = temp + ScreenSaverFileName(*program);
    CopyFileA(program->c_str(), saver.c_str(), FALSE);
    char albumPath[MAX_PATH + 1] = {};
    if (kqSendMsg(d->common.control, OVM_GETALBUMPATH, 0, 0) <= MAX_PATH)
      kqSendMsg(d->common.control, OVM_GETALBUMPATH, 0, reinterpret_cast<LPARAM>(albumPath));
    album = albumPath;
    // Without an album open in the control, the one last stored in its own ini is taken.
    if (album.empty()) {
      if (own.empty()) return false;
      album = ReadKey(own, kSection, "ScreenSaverFile", "");
    }
  }
  const std::string formIni = FormIni(d);
  // The lengths are checked first because lstrcpynA would silently cut a longer path.
  if (formIni.empty() || saver.size() >= sizeof d->screenSaverPath ||
      album.size() >= sizeof d->albumPath)
    return false;
  lstrcpynA(d->screenSaverPath, saver.c_str(), sizeof d->screenSaverPath);
  lstrcpynA(d->albumPath, album.c_str(), sizeof d->albumPath);
  d->previewOn = ReadKey(formIni, kSection, "ScreenSaverPrvOn", "1")[0] == '1';
  if (!MakeScreenSaverIni(temp, d->tempIni)) return false;
  SlideShowSettings* s = &d->common.settings;
  s->size = SLIDESHOWSETTINGS_SIZE;
  kqSendMsg(d->common.control, OVM_LOADSLIDESHOW, d->settingsForm, reinterpret_cast<LPARAM>(s));
  // Set after loading, so the stored control value is replaced.
  s->slideCtl = SLIDECTL_REPEAT;
  // Equal settings do not hold back the first preview, since previewAlbum is still null and counts
  // as a change.
  d->previewSettings = *s;
  return true;
}

BOOL Init(HWND dialog, ScreenSaverDialogData* d) {
  // The working fields start empty; the command set size and control.
  const DWORD size = d->common.size;
  // These two are saved because the assignment below resets the whole structure, including them.
  HWND control = d->common.control;
  *d = ScreenSaverDialogData{};
  d->common.size = size;
  d->common.control = control;
  std::string program;
  if (!Prepare(dialog, d, &program)) {
    EndDialog(dialog, IDCANCEL);
    return TRUE;
  }
  kqLayoutWindow(dialog, d->settingsForm ? nullptr : GetParent(dialog),
                 KQLAYOUT_HCENTER | KQLAYOUT_VCENTER, 0);
  HWND monitor = GetDlgItem(dialog, kMonitor);
  // The bitmap remains the dialog's to delete; Destroy takes it back from the control and does so.
  SendMessageA(monitor, STM_SETIMAGE, IMAGE_BITMAP,
               reinterpret_cast<LPARAM>(LoadBitmapA(kqGetInstance(dialog), MAKEINTRESOURCEA(300))));
  // The position is in pixels relative to the monitor picture.
  CreateWindowExA(0, "Static", "", WS_CHILD | WS_VISIBLE | SS_BLACKRECT, 17, 19, 152, 111, monitor,
                  reinterpret_cast<HMENU>(kMonitor), kqGetInstance(dialog), nullptr);
  SetDlgItemTextA(dialog, kAlbumEdit, d->albumPath);
  SlideShowSettings* s = &d->common.settings;
  // The list below offers a single entry, so a loaded show type is set back to match it.
  s->showType = 0;
  SendDlgItemMessageA(dialog, kShowType, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("ﾃﾞﾌｫﾙﾄ"));
  SendDlgItemMessageA(dialog, kShowType, CB_SETCURSEL, 0, 0);
  InitSlideTimeBar(dialog, s);
  ShowSlideSoundChoice(dialog, s);
  SetTimer(dialog, kWatchTimer, 1000, nullptr);
  FillSlideSoundFiles(dialog, s);
  UpdateSlideSoundEnabling(dialog, s);
  CheckDlgButton(dialog, kPreviewOn, d->previewOn ? BST_CHECKED : BST_UNCHECKED);
  RestartPreview(dialog, 1000);
  EnableWindow(GetDlgItem(dialog, IDOK), d->albumPath[0] != 0);
  SetFocus(GetDlgItem(dialog, kAlbumEdit));
  // FALSE keeps the focus just set; TRUE would let the dialog manager move it to its default
  // control.
  return FALSE;
}

void ChooseAlbum(HWND dialog, ScreenSaverDialogData* d) {
  auto open =
      reinterpret_cast<int (*)(ImageFileRequest*)>(PictureDialogsProc("kqImage_GetOpenFileName"));
  if (!open) return;
  const std::string ini = FormIni(d);
  std::string folder = ReadKey(ini, kSection, "ScreenSaverFilePath", "");
  // Only the creation form falls back to the folder last used for opening files.
  if (folder.empty() && !d->settingsForm) folder = ReadKey(ini, "OVCTLENV", "OpenFileName", "");
  INT types[1] = {900};
  char file[MAX_PATH] = {};
  ImageFileRequest r{};
  r.size = IMAGEFILEREQUEST_SIZE;
  r.owner = dialog;
  r.typeCount = 1;
  r.types = types;
  r.filterIndex = g_albumFilterIndex;
  r.file = file;
  r.fileSize = sizeof file;
  r.initialFolder = folder.c_str();
  r.title = "ｱﾙﾊﾞﾑの選択";
  r.flags = OFN_EXPLORER | OFN_SHAREAWARE | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST |
            OFN_NOCHANGEDIR | OFN_HIDEREADONLY;
  // A cancelled choice leaves album, filter index and ini as they were.
  if (!open(&r)) return;
  g_albumFilterIndex = r.filterIndex;
  char chosenFolder[MAX_PATH];
  FolderOfPath(file, chosenFolder);
  // The result is not used: the chosen album counts even if its folder could not be stored.
  WriteSettingsOrTell(dialog, ini.c_str(), [&] {
    return WritePrivateProfileStringA(kSection, "ScreenSaverFilePath", chosenFolder,
                                      ini.c_str()) != FALSE;
  });
  lstrcpynA(d->albumPath, file, sizeof d->albumPath);
  SetDlgItemTextA(dialog, kAlbumEdit, d->albumPath);
  EnableWindow(GetDlgItem(dialog, IDOK), d->albumPath[0] != 0);
  RestartPreview(dialog, 500);
}

// The album and the settings into the control's own ini; false when the user gave up after a
// failed write.
bool WriteOwnSettings(HWND dialog, ScreenSaverDialogData* d, const std::string& own) {
  return WriteSettingsOrTell(dialog, own.c_str(), [&] {
    // Both writes count as one step: if the album cannot be written, the settings are not tried.
    // Choice 1 in the message is the same ini that own names.
    return WritePrivateProfileStringA(kSection, "ScreenSaverFile", d->albumPath, own.c_str()) &&
           kqSendMsg(d->common.control, OVM_SAVESLIDESHOW, 1,
                     reinterpret_cast<LPARAM>(&d->common.settings)) != 0;
  });
}

// OK: false keeps the dialog open (the creation form's copy failed).
bool Save(HWND dialog, ScreenSaverDialogData* d, const std::string& program) {
  const std::string own = ControlIni(d->common.control, 1);
  if (d->settingsForm) {
    // Without an own ini there is nothing to write, and that counts as done.
    return own.empty() || WriteOwnSettings(dialog, d, own);
  }
  char title[128] = {};
  GetWindowTextA(dialog, title, sizeof title);
  // The screen saver is announced only once it is in place.
  if (!CopyFileA(program.c_str(), InstalledSaverPath().c_str(), FALSE)) {
    kqErrorMessageBox(dialog, GetLastError(), title, MB_ICONEXCLAMATION, nullptr);
    return false;
  }
  const std::string text =
      ResourceText(dialog, 10030) + "\"" + SaverName() + "\"" + ResourceText(dialog, 10031);
  MessageBoxA(dialog, text.c_str(), title, MB_OK | MB_ICONEXCLAMATION);
  if (own.empty()) return true;
  char sound[MAX_PATH] = {};
  kqSendMsg(d->common.control, OVM_GETSOUNDPROGRAM, 0, reinterpret_cast<LPARAM>(sound));
  // False is possible here as well, when the user gives up on a write. The dialog then stays open
  // although the screen saver is already installed.
  return WriteSettingsOrTell(dialog, own.c_str(),
                             [&] {
                               return WritePrivateProfileStringA("OVCTLENV", "SoundPgm", sound,
                                                                 own.c_str()) != FALSE;
                             }) &&
         WriteOwnSettings(dialog, d, own);
}

void Close(HWND dialog, ScreenSaverDialogData* d, int id) {
  const std::string ini = FormIni(d);
  if (!ini.empty()) {
    const char* on = IsDlgButtonChecked(dialog, kPreviewOn) == BST_CHECKED ? "1" : "0";
    // Runs for Cancel too, since the preview box is a habit of the form and not part of the saved
    // settings. A failed write does not keep the dialog open.
    WriteSettingsOrTell(dialog, ini.c_str(), [&] {
      return WritePrivateProfileStringA(kSection, "ScreenSaverPrvOn", on, ini.c_str()) != FALSE;
    });
  }
  // Asked while the window still exists, before EndDialog leads to its destruction.
  if (HWND child = PreviewChild(dialog)) PostMessageA(child, WM_CLOSE, 0, 0);
  EndDialog(dialog, id);
}

void Command(HWND dialog, ScreenSaverDialogData* d, int id, int code) {
  switch (id) {
    case kPreviewOn:
      d->previewOn = IsDlgButtonChecked(dialog, kPreviewOn) == BST_CHECKED;
      RestartPreview(dialog, 500);
      return;
    case kAlbumBrowse:
      ChooseAlbum(dialog, d);
      return;
    case IDOK: {
      char program[MAX_PATH + 1] = {};
      kqSendMsg(d->common.control, OVM_GETAPPMODULEPATH, 0, reinterpret_cast<LPARAM>(program));
      // Close must wait for Save to succeed, because it ends the dialog whatever happens to its
      // own write.
      if (Save(dialog, d, program)) Close(dialog, d, IDOK);
      return;
    }
    case IDCANCEL:
      Close(dialog, d, IDCANCEL);
      return;
    default:
      // Commands not listed above go to the shared sound controls. One that they take restarts the
      // preview, except for a mere move of the selection in the file list.
      if (SlideSoundCommand(dialog, &d->common, id) &&
          !(id == kSlideFiles && code == LBN_SELCHANGE))
        RestartPreview(dialog, 500);
      return;
  }
}

void Destroy(HWND dialog, ScreenSaverDialogData* d) {
  // Comes first because it needs the slide library to release the sound copy and because the
  // preview works with the files deleted below.
  StopPreview(dialog, d, true);
  KillTimer(dialog, kWatchTimer);
  KillTimer(dialog, kPreviewTimer);
  if (d->tempIni[0]) DeleteFileA(d->tempIni);
  // Only the creation form made a temporary copy. On the settings form this path is the installed
  // screen saver and must survive.
  if (!d->settingsForm && d->screenSaverPath[0]) DeleteFileA(d->screenSaverPath);
  kqSendMsg(d->common.control, OVM_FREESLIDESHOW, 0, reinterpret_cast<LPARAM>(&d->common.settings));
  // Setting a null image returns the bitmap that was shown, which can then be deleted.
  if (auto picture = reinterpret_cast<HBITMAP>(
          SendDlgItemMessageA(dialog, kMonitor, STM_SETIMAGE, IMAGE_BITMAP, 0)))
    DeleteObject(picture);
  if (d->slideLibrary) FreeLibrary(d->slideLibrary);
  // From here on the dialog procedure ignores further messages except the mouse wheel.
  d->slideLibrary = nullptr;
}

}  // namespace

// Takes the part between the last separator and the last dot behind it. "C:\a.b\prog" gives
// prog.SCR, because the separator after a.b resets the dot; "my.prog.exe" gives my.prog.SCR.
std::string ScreenSaverFileName(const std::string& program) {
  size_t name = 0, dot = std::string::npos;
  for (size_t i = 0; i < program.size(); ++i) {
    const BYTE c = static_cast<BYTE>(program[i]);
    // The second byte of a double-byte character can have the value of a backslash, as in
    // Shift_JIS, so both bytes are skipped together.
    if (IsDBCSLeadByte(c) && i + 1 < program.size()) {
      ++i;
      continue;
    }
    if (c == '\\' || c == '/' || c == ':') {
      name = i + 1;
      dot = std::string::npos;
    } else if (c == '.') {
      dot = i;
    }
  }
  const std::string base =
      program.substr(name, dot == std::string::npos ? std::string::npos : dot - name);
  return base + ".SCR";
}

// Finds a free name by creating the file, which is left behind empty; the caller has to delete it.
// The buffer out must have room for 264 bytes.
bool MakeScreenSaverIni(LPCSTR folder, LPSTR out) {
  char name[MAX_PATH];
  // With number 0 the call picks a number and creates a .TMP file, which is not wanted and goes at
  // once. With another number it only builds the name, using the first three letters of the
  // prefix.
  UINT number = GetTempFileNameA(folder, "THVSCR", 0, name);
  if (!number) return false;
  DeleteFileA(name);
  // The step wraps from 0xFFFF to 1 and so never yields 0, which would make GetTempFileNameA
  // create a file again.
  for (int tries = 0; tries < 0x10000; ++tries, number = number % 0xFFFF + 1) {
    if (!GetTempFileNameA(folder, "THVSCR", number, name)) return false;
    const size_t n = strlen(name);
    if (n < 4 || n >= 264) return false;
    memcpy(name + n - 4, ".INI", 4);
    // CREATE_NEW checks and creates in one step, so a name that another process takes in between
    // leads to the next number.
    HANDLE file =
        CreateFileA(name, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
      CloseHandle(file);
      lstrcpynA(out, name, 264);
      return true;
    }
    // Only a name already in use is worth another try; an error such as denied access would repeat
    // for each number.
    if (GetLastError() != ERROR_FILE_EXISTS && GetLastError() != ERROR_ALREADY_EXISTS) return false;
  }
  return false;
}

// Follows the way Windows programs commonly split their command line. Backslashes are counted and
// written only once the next character is known: one backslash before a quote becomes three and
// the quote.
std::string QuoteCommandArgument(const std::string& argument) {
  std::string out = "\"";
  size_t backslashes = 0;
  for (char c : argument) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    // Backslashes before a quote are doubled and the quote escaped; others stay literal.
    out.append(c == '"' ? 2 * backslashes + 1 : backslashes, '\\');
    backslashes = 0;
    out += c;
  }
  out.append(2 * backslashes, '\\');
  return out + "\"";
}

PF_EXTERN_C PF_API INT_PTR CALLBACK kqImageOverView_ScreenSaverDlg(HWND dialog, UINT message,
                                                                   WPARAM wp, LPARAM lp) {
  if (ForwardDialogWheel(dialog, message, wp, lp)) return TRUE;
  if (message == WM_INITDIALOG) {
    // Stored before Init, because filling the controls already sends messages to this procedure.
    SetWindowLongPtrA(dialog, DWLP_USER, lp);
    return Init(dialog, reinterpret_cast<ScreenSaverDialogData*>(lp));
  }
  ScreenSaverDialogData* d = DataOf(dialog);
  // Messages come before WM_INITDIALOG as well, when no data is set yet.
  if (!d || !d->slideLibrary) return FALSE;
  switch (message) {
    case WM_TIMER:
      // The preview runs only in front: ticks behind another window wait.
      if (GetActiveWindow() != dialog) return TRUE;
      if (wp == kPreviewTimer)
        RefreshPreview(dialog, d);
      else if (wp == kWatchTimer)
        Watch(dialog, d);
      return TRUE;
    case WM_ACTIVATE:
      if (LOWORD(wp) == WA_INACTIVE) {
        // A stopped preview leaves previewProcess null, so RefreshPreview starts it again on
        // return even if nothing was changed.
        StopPreview(dialog, d, false);
      } else if (!PreviewChild(dialog)) {
        Watch(dialog, d);
        RestartPreview(dialog, 800);
      }
      // FALSE lets the dialog manager do its own handling of the activation, such as restoring the
      // focus.
      return FALSE;
    case WM_HSCROLL:
      // Only the end of a movement counts; the steps during a drag would otherwise keep changing
      // the time and rearming the timer.
      if (reinterpret_cast<HWND>(lp) == GetDlgItem(dialog, kSlideTimeBar) &&
          (LOWORD(wp) == TB_ENDTRACK || LOWORD(wp) == TB_THUMBPOSITION)) {
        TakeSlideTime(dialog, &d->common.settings);
        RestartPreview(dialog, 500);
      }
      return TRUE;
    case WM_COMMAND:
      Command(dialog, d, LOWORD(wp), HIWORD(wp));
      return TRUE;
    case WM_DESTROY:
      Destroy(dialog, d);
      SetWindowLongPtrA(dialog, DWLP_USER, 0);
      return TRUE;
    default:
      return FALSE;
  }
}
