// The commands that hand the album to other parts of the system: IDM_SLIDESHOW,
// IDM_SLIDESHOWSETTINGS, IDM_SCREENSAVER, IDM_WALLPAPER, IDM_PRINT, IDM_DEMOLOCK and
// IDM_DEMOUNLOCK.
#include <string.h>

#include <algorithm>

#include "commands.h"
#include "core.h"
#include "export.h"
#include "pixcore.h"
#include "saverdlg.h"
#include "slidedlg.h"
#include "uikit.h"

namespace {

// The built-in screen-saver album, used when the control's ini names none.
constexpr char kDefaultScreenSaverFile[] = "C:\\kqImage\\ScreenSaver.ial";

// Read from the window each time; SlideShow and ScreenSaver use it to choose between the
// screen-saver run and the ordinary one.
bool ScreenSaverStyle(HWND window) { return GetWindowLongA(window, GWL_STYLE) & 0x1000; }

// Posted rather than sent, so the running command returns before the window handles WM_CLOSE.
// Callers that ran a dialog or show must pass a freshly looked-up record.
void CloseWhenAsked(OverviewControl* c, HWND window) {
  if (c->slideShowFlags & 1) PostMessageA(window, WM_CLOSE, 0, 0);
}

// Loads the settings into the control's record and hands them to the show of the slidereel module.
// In a screen-saver run the album named in the ini is opened first, and a failure to open it or to
// start the show ends the message loop.
LRESULT SlideShow(OverviewControl* c, HWND window, WPARAM, LPARAM) {
  using Show = HWND (*)(HWND, int, int, HWND, int, int, LPCSTR, SlideSound*);
  auto show = reinterpret_cast<Show>(PfFindSiblingProc("slidereel", "kqImageSlideShow"));
  if (!show) return 0;
  const bool saver = ScreenSaverStyle(window);
  // 0 is the ordinary show, 1 the screen saver and 3 the screen saver inside a preview parent;
  // slide type 1 turns 0 into 4 further down.
  int mode = saver ? (c->previewParent ? 3 : 1) : 0;
  if (saver) {
    if (!c->iniPath || !c->iniPath[0]) return 0;
    char album[MAX_PATH] = {};
    GetPrivateProfileStringA("OVCTLSCR", "ScreenSaverFile", kDefaultScreenSaverFile, album,
                             sizeof album, c->iniPath);
    // Error mode and read-only style are set before the album opens, so they already hold while it
    // loads. The command frame puts the error mode back, but not the style.
    kqSendMsg(window, OVM_SETERRORMODE, 1, 0);
    SetWindowLongA(window, GWL_STYLE, GetWindowLongA(window, GWL_STYLE) | OVS_READONLY);
    if (!kqSendMsg(window, OVM_OPENALBUM, 0, reinterpret_cast<LPARAM>(album))) {
      PostQuitMessage(0);
      return 0;
    }
  }
  char sound[MAX_PATH] = {};
  // The wParam 1 selects the screen saver's sound program here and its settings below; a zero
  // answer makes the show receive null instead of the empty buffer.
  const bool hasSound =
      kqSendMsg(window, OVM_GETSOUNDPROGRAM, saver ? 1 : 0, reinterpret_cast<LPARAM>(sound)) != 0;
  // The earlier settings are released before the load fills the same record, since their lists
  // would otherwise be lost. The size is set between the two calls, ahead of the load.
  kqSendMsg(window, OVM_FREESLIDESHOW, 0, reinterpret_cast<LPARAM>(&c->slideShow));
  c->slideShow.size = SLIDESHOWSETTINGS_SIZE;
  kqSendMsg(window, OVM_LOADSLIDESHOW, saver ? 1 : 0, reinterpret_cast<LPARAM>(&c->slideShow));
  SlideShowSettings* settings = &c->slideShow;
  // Only borrows the track or file list of the control's settings record, so that record must not
  // be released while the list is in use.
  SlideSound music{static_cast<DWORD>(settings->slideCtl), settings->soundType, 0, nullptr};
  if (settings->soundType == SLIDESOUND_CDAUDIO) {
    music.count = settings->trackCount;
    music.items = settings->tracks;
  } else if (settings->soundType == SLIDESOUND_FILES) {
    music.count = settings->soundFileCount;
    music.items = settings->soundFiles;
  } else {
    // Other sound types carry no list, so type 0 goes with the zero count and null items set
    // above.
    music.type = 0;
  }
  // A screen saver ignores the slide type, so its mode stays 1 or 3.
  if (saver)
    settings->slideType = 0;
  else if (settings->slideType == 1)
    mode = 4;
  HWND running = show(window, 10, mode, c->previewParent, settings->showType, settings->showTime,
                      hasSound ? sound : nullptr, &music);
  // A window means the show is running, and nothing is closed here. Without one the screen saver
  // quits, and an ordinary control closes if it was asked to and still exists.
  if (running) return 0;
  if (saver)
    PostQuitMessage(0);
  else if ((c = LiveControl(window)))
    CloseWhenAsked(c, window);
  return 0;
}

LRESULT SlideShowSettingsDialog(OverviewControl* c, HWND window, WPARAM, LPARAM) {
  SlideShowDialogData init{};
  init.common.size = SLIDESHOWDIALOGDATA_SIZE;
  init.common.control = window;
  // Taken before the dialog runs; the same bit selects the dialog and later makes CloseWhenAsked
  // act.
  const bool closing = c->slideShowFlags & 1;
  const INT_PTR answer =
      RunOverviewDialog(window, closing ? 10029 : 10026, "kqImageOverView_SlideShowDlg", &init);
  // Answer 10 starts the show as a full command, with its own frame and notification. SlideShow
  // then handles the closing itself, so it is not done here as well.
  if (answer == 10)
    RunCommand(window, IDM_SLIDESHOW);
  else if ((c = LiveControl(window)))
    CloseWhenAsked(c, window);
  return 0;
}

LRESULT ScreenSaver(OverviewControl* c, HWND window, WPARAM, LPARAM) {
  ScreenSaverDialogData init{};
  init.common.size = SCREENSAVERDIALOGDATA_SIZE;
  init.common.control = window;
  // In a screen-saver run this command shows dialog 10028 and then ends the message loop, whatever
  // the answer was.
  if (ScreenSaverStyle(window)) {
    RunOverviewDialog(window, 10028, "kqImageOverView_ScreenSaverDlg", &init);
    PostQuitMessage(0);
    return 0;
  }
  // No does not cancel: the dialog still opens, with the changes unsaved. On Yes the save runs
  // synchronously, so it has finished before the dialog appears.
  if (kqSendMsg(window, OVM_GETMODIFIED, 0, 0) &&
      kqMessageBox(window,
                   "ﾃﾞｰﾀが更新されています。\nﾌｧｲﾙに保存してからｽｸﾘｰﾝｾｰﾊﾞｰの作成を行いますか？",
                   "ｽｸﾘｰﾝｾｰﾊﾞｰの作成の確認", 0x34, nullptr, nullptr) == IDYES)
    RunCommand(window, IDM_SAVEALBUM);
  RunOverviewDialog(window, 10027, "kqImageOverView_ScreenSaverDlg", &init);
  if ((c = LiveControl(window))) CloseWhenAsked(c, window);
  return 0;
}

LRESULT Wallpaper(OverviewControl* c, HWND window, WPARAM, LPARAM) {
  if (PopupsLocked(c) || c->itemCount <= 0) return 0;
  // The Windows 9x family from minor version 10 on (Windows 98) has the short dialog.
  const DWORD version = GetVersion();
  // GetVersion sets the top bit on the 9x family and keeps the minor version in the high byte of
  // the low word. Windows 95 (4.0) gets the full dialog, Windows 98 (4.10) and Me (4.90) the short
  // one.
  const bool short9x = (version & 0x80000000) && HIBYTE(LOWORD(version)) >= 10;
  // Static, so what the dialog leaves in the other fields lasts for the process; the fields below
  // are set anew each time, as another control may be calling.
  static WallpaperSettings init{};
  init.size = WALLPAPERSETTINGS_SIZE;
  init.control = window;
  init.imageKind = 1;
  init.fullDialog = short9x ? 0 : 1;
  RunOverviewDialog(window, short9x ? 10033 : 10022, "kqImageOverView_WallpaperDlg", &init);
  return 0;
}

// Fills the control's lasting print request from the target item and runs the print dialog. Item
// fields are rewritten on every call, while margins, copies and folder get their defaults only
// once and then keep what the last dialog left.
LRESULT Print(OverviewControl* c, HWND window, WPARAM, LPARAM) {
  const int target = static_cast<int>(kqSendMsg(window, OVM_GETTARGETITEM, 0, 0));
  if (target < 0) return 0;
  auto* item = reinterpret_cast<OverviewItem*>(kqSendMsg(window, OVM_GETITEMRECORD, target, 0));
  if (!item || !item->path) return 0;
  // The request lives in the record's spare block from the first print to the control's end,
  // with room for the copy of the item's path after it.
  auto* request = reinterpret_cast<ImagePrintRequest*>(c->sparePointer);
  if (!request) {
    // The extra MAX_PATH bytes hold the path that starts right behind the structure, at request +
    // 1.
    if (!kqAlloc(window, sizeof(ImagePrintRequest) + MAX_PATH, &request)) return 0;
    c->sparePointer = reinterpret_cast<BYTE*>(request);
    request->size = IMAGEPRINTREQUEST_SIZE;
    request->owner = CommandAlbumWindow(window);
    request->flags = 17;
    request->margins = RECT{1000, 1000, 1000, 1000};
    request->copies = 1;
    ReadCommandKey("SaveItemPath", "", request->fileFolder, sizeof request->fileFolder);
  }
  LPSTR path = reinterpret_cast<LPSTR>(request + 1);
  // Cuts the path to 259 characters and a terminator, the room reserved behind the request.
  lstrcpynA(path, item->path, MAX_PATH);
  request->fileName = path;
  request->imageType = item->imageType;
  request->readType = item->containerType;
  // 0xFFFF in the record is not a usable index, so the first image is asked for instead.
  request->imageIndex = item->imageIndex == 0xFFFF ? 0 : item->imageIndex;
  // A negative answer is raised to 0.
  request->filter =
      std::max<int>(0, static_cast<int>(kqSendMsg(window, OVM_GETITEMFILTER, target, 1)));
  request->paramCount = static_cast<INT>(item->readParamCount);
  // Copies by the size of the request's array, so the item's array must be at least as large.
  memcpy(request->params, item->readParams, sizeof request->params);
  request->sourceKind = 0;
  request->sourceBitCount = 0;
  request->selection = nullptr;
  request->palette = c->palette;
  request->sourceHeader = request->sourceBits = nullptr;
  using PrintDlg = int (*)(ImagePrintRequest*);
  auto print = reinterpret_cast<PrintDlg>(PictureDialogsProc("kqImage_PrintDlg"));
  if (print && print(request)) {
    char folder[MAX_PATH];
    FolderOfPath(request->fileFolder, folder);
    // Only a successful print stores the folder and releases the returned picture. The pointers
    // are cleared because the request is used again by the next print.
    WriteCommandKey("SaveItemPath", folder);
    DIB_Free(static_cast<BITMAPINFOHEADER*>(request->printHeader),
             static_cast<BYTE*>(request->printBits));
    request->printHeader = request->printBits = nullptr;
  }
  return 0;
}

LRESULT DemoLock(OverviewControl* c, HWND window, WPARAM, LPARAM) {
  // A control with a linked view cannot be locked, and a second lock is ignored while one is on.
  if (c->linkedView || c->demoLock.flags) return 0;
  // The layout and size are shared with the dialog procedure: 4 + 4 + 12 + 4 = 24 with 4-byte
  // handles. The password has room for 11 characters and a terminator.
  struct {
    DWORD size;
    HWND control;
    CHAR password[12];
    DWORD flags;
  } init{24, window, {}, 0};
  if (RunOverviewDialog(window, 10031, "kqImageOverView_DemoLockDlg", &init) != IDOK) return 0;
  // The low word switches the lock on and the high word carries the dialog's options. An empty
  // password is stored as none, so DemoUnlock will not ask for one.
  kqSendMsg(window, OVM_SETDEMOLOCK, MAKELONG(1, init.flags),
            reinterpret_cast<LPARAM>(init.password));
  return 0;
}

// Asks for a password only when one is stored. The comparison itself is made by the
// OVM_SETDEMOLOCK handler, which refuses a wrong one and leaves the lock on.
LRESULT DemoUnlock(OverviewControl* c, HWND window, WPARAM, LPARAM) {
  if (!c->demoLock.flags) return 0;
  // The lock reports the password's length only with a buffer to copy it into.
  char stored[256];
  // Goes in as the buffer's size and comes back as the password's length, or 0 when none is stored
  // or it does not fit.
  int length = sizeof stored;
  const LRESULT state = kqSendMsg(window, OVM_GETDEMOLOCK, reinterpret_cast<WPARAM>(&length),
                                  reinterpret_cast<LPARAM>(stored));
  memset(stored, 0, sizeof stored);
  // Unlocking stores the option word too, so the current options are handed back unchanged.
  const WORD flags = HIWORD(state);
  if (length <= 0) {
    kqSendMsg(window, OVM_SETDEMOLOCK, MAKELONG(0, flags), 0);
    return 0;
  }
  struct {
    DWORD size;
    HWND control;
    CHAR password[12];
  } init{20, window, {}};
  if (RunOverviewDialog(window, 10032, "kqImageOverView_DemoUnlockDlg", &init) != IDOK) return 0;
  kqSendMsg(window, OVM_SETDEMOLOCK, MAKELONG(0, flags), reinterpret_cast<LPARAM>(init.password));
  return 0;
}

// The ids become known when this object is built at load time; RunCommand reaches SlideShow
// through this table as well.
const OvCommandRegister kSlideshowCommands{{IDM_SLIDESHOW, &SlideShow},
                                  {IDM_SLIDESHOWSETTINGS, &SlideShowSettingsDialog},
                                  {IDM_SCREENSAVER, &ScreenSaver},
                                  {IDM_WALLPAPER, &Wallpaper},
                                  {IDM_PRINT, &Print},
                                  {IDM_DEMOLOCK, &DemoLock},
                                  {IDM_DEMOUNLOCK, &DemoUnlock}};

}  // namespace
