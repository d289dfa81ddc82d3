/*
 * Sets up a host window from its design and answers the command and menu questions the hosts
 * share. LoadDesign drives the start: it has the window fill the design, hands it to BindPlugIns
 * and TellViewer, then writes the OVCTLENV keys through SetEnv and SetRealEnv. The design carries
 * the state onwards, as PlugInCommandState works from the function pointers and host record
 * BindPlugIns prepared. The view rules keep nothing and ask the view by message on each call;
 * FinishCommandQuery turns a rule's answer into the menu item's state. LoadDesign and
 * SetDesignOrTell use the thread's last error to tell why a write failed.
 */
#include "frame_host.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <vector>

#include "appcore.h"
#include "basekit.h"
#include "frame_text.h"
#include "thumbgrid_commands.h"
#include "uikit.h"

namespace framehost {
namespace {

// Writes `value` into OVCTLENV's key when the key is empty (or always); false when the write
// failed.
bool SetEnv(LPCSTR key, const std::string& value, bool always, LPCSTR ini) {
  char current[MAX_PATH] = {};
  GetPrivateProfileStringA("OVCTLENV", key, "", current, sizeof current, ini);
  // A key that needs no write counts as success; only a failed write gives false.
  return !(always || current[0] == '\0') ||
         WritePrivateProfileStringA("OVCTLENV", key, value.c_str(), ini);
}

// Where a file or folder really is, as people are shown it: the install folder's writable parts
// (ALBUM, IMAGE...) live in the user's data folder. The trailing backslash is kept; any other
// path stays as it is.
std::string RealFolder(const std::string& folder) {
  // The path goes to its Linux form, is compared with the data folder there, and comes back as a
  // Windows path only when it lies inside.
  std::vector<char> linux(4096), data(4096);
  char suite[MAX_PATH];
  const DWORD n = PfToLinuxPath(folder.c_str(), linux.data(), DWORD(linux.size()));
  const DWORD d = PfGetDataFolder(data.data(), DWORD(data.size()));
  // A length of 0 or one that fills the buffer means there is no usable path. The '/' test makes
  // the match end at a whole folder name: with the data folder /home/u/app, /home/u/app/ALBUM
  // matches but /home/u/app2/ALBUM does not, and neither does the data folder itself.
  if (n == 0 || n >= linux.size() || d == 0 || d >= data.size() ||
      std::strncmp(linux.data(), data.data(), d) != 0 || linux[d] != '/')
    return folder;
  const DWORD m = PfFromLinuxPath(linux.data(), suite, sizeof suite);
  // One character is kept free for the backslash added below: with MAX_PATH at 260, at most 258
  // characters pass, so 259 and the terminator still fit the MAX_PATH buffers these keys are read
  // into.
  if (m == 0 || m >= sizeof suite - 1) return folder;
  std::string real(suite, m);
  if (albumwindow::EndsWithBackslash(folder) && !albumwindow::EndsWithBackslash(real)) real += '\\';
  return real;
}

// A path key of OVCTLENV (`fallback` when empty) holds where its file or folder really is; one
// written before names the install folder's copy.
bool SetRealEnv(LPCSTR key, const std::string& fallback, LPCSTR ini) {
  char current[MAX_PATH] = {};
  GetPrivateProfileStringA("OVCTLENV", key, "", current, sizeof current, ini);
  const std::string real = RealFolder(current[0] ? std::string(current) : fallback);
  // An existing value is converted too, not just the fallback, and the ini is written only when
  // the conversion changed something.
  return real == current || WritePrivateProfileStringA("OVCTLENV", key, real.c_str(), ini);
}

}  // namespace

void SweepTemporaryFiles() {
  char folder[MAX_PATH] = {};
  if (GetTempPathA(sizeof folder, folder) == 0) return;
  PfRemoveStaleTemporaries(folder, "THV");
}

void CreateFolder(const std::string& path) {
  std::string folder = path;
  // A path that is only a backslash becomes empty here and creates nothing.
  if (albumwindow::EndsWithBackslash(folder)) folder.pop_back();
  if (!folder.empty()) kqCreateDirectory(nullptr, folder.c_str(), nullptr);
}

bool LoadDesign(HWND window, FrameDesign& d, bool helpPathSecond) {
  // Taken before the message below gets the whole record to fill. The folder is copied, but the
  // ini name is only a pointer, so its text must stay alive until the last key is written.
  const std::string install = d.installFolder;
  LPCSTR ini = d.iniFile;
  // Has to come first: the folders created below and the SplashFile and ImagePath used for the
  // keys are read from the filled design.
  SendMessageA(window, SDM_GETDESIGN, 1, reinterpret_cast<LPARAM>(&d));
  BindPlugIns(d);
  TellViewer(d);
  for (LPCSTR folder : {d.ImagePath, d.ItemImagePath, d.DesignPath}) CreateFolder(folder);
  // Every key is tried; the first failure's error stays.
  bool written = true;
  DWORD error = ERROR_SUCCESS;
  auto keep = [&](bool ok) {
    // Read straight after the failed write, before another call can replace it; `written` is still
    // true only at the first failure.
    if (!ok && written) error = GetLastError();
    written = written && ok;
  };
  keep(SetEnv("InstallPath", install, true, ini));
  if (helpPathSecond) keep(SetEnv("HelpPath", install + "HELP\\", true, ini));
  keep(SetRealEnv("OpenFileName", install + "ALBUM\\", ini));
  keep(SetRealEnv("SaveFilePath", install + "ALBUM\\", ini));
  keep(SetRealEnv("AddItemPath", d.ImagePath, ini));
  keep(SetRealEnv("SaveItemPath", d.ImagePath, ini));
  if (!helpPathSecond) keep(SetEnv("HelpPath", install + "HELP\\", true, ini));
  keep(SetEnv("Splash", install + "SYS\\" + d.SplashFile, false, ini));
  // The writes after a failure may have changed the last error, so the kept one is put back; after
  // full success this is ERROR_SUCCESS.
  SetLastError(error);
  return written;
}

void BindPlugIns(FrameDesign& d) {
  // This pointer doubles as the mark that the lookup is done. If the library or this function is
  // not found it stays null, and the next call looks again.
  if (d.PlugInMenu_Initialize == nullptr) {
    HMODULE lib = LoadLibraryA("addonmenu");
    if (lib == nullptr) return;
    // A missing function leaves its pointer null, so each one needs its own test before use, as in
    // PlugInCommandState.
    auto find = [lib](LPCSTR name) { return GetProcAddress(lib, name); };
    d.PlugInMenu_Initialize =
        reinterpret_cast<PlugInMenu_InitializeProc>(find("PlugInMenu_Initialize"));
    d.PlugInMenu_Release = reinterpret_cast<PlugInMenu_ReleaseProc>(find("PlugInMenu_Release"));
    d.PlugInMenu_AppendMenu =
        reinterpret_cast<PlugInMenu_AppendMenuProc>(find("PlugInMenu_AppendMenu"));
    d.PlugInMenu_LoadString =
        reinterpret_cast<PlugInMenu_LoadStringProc>(find("PlugInMenu_LoadString"));
    d.PlugInMenu_IsEnabled =
        reinterpret_cast<PlugInMenu_IsEnabledProc>(find("PlugInMenu_IsEnabled"));
    d.PlugInMenu_Execute = reinterpret_cast<PlugInMenu_ExecuteProc>(find("PlugInMenu_Execute"));
  }
  // Outside the lookup on purpose: the host record is prepared on every call, even when the
  // pointers were found earlier.
  if (d.PlugInMenu_Initialize)
    d.PlugInMenu_Initialize(&d.plugInHost, d.hostKind, FRAME_PLUGIN_NUMBER, d.plugFolder,
                            FRAME_PLUGIN_FIRSTID);
}

void TellViewer(const FrameDesign& d) {
  HMODULE viewer = LoadLibraryA("picwindow");
  if (viewer == nullptr) return;
  using SetParams = int (*)(int, int, LPCSTR);
  // Without the library or this function the folders are simply not passed on, and the caller gets
  // no sign of it.
  auto set = reinterpret_cast<SetParams>(GetProcAddress(viewer, "kqImageView_SetSystemParameters"));
  if (set == nullptr) return;
  set(1, 0, d.sysFolder);
  set(2, 0, d.plugFolder);
}

namespace {

// The menu pictures both hosts give their commands: (picture index, command id) of the first
// image list, then of the second.
constexpr int kSharedFirst[][2] = {{0, FRAMECMD_NEWWINDOW},
                                   {1, IDM_OPENALBUM},
                                   {3, FRAMECMD_SAVEALLCLOSE},
                                   {4, FRAMECMD_EMPTYALBUM},
                                   {5, IDM_FIND},
                                   {6, IDM_FINDNEXT},
                                   {7, IDM_FINDPREV},
                                   {8, IDM_DELETE},
                                   {8, IDM_DELETEWITHFILES},
                                   {8, IDM_DELETEFILES},
                                   {9, FRAMECMD_CASCADE},
                                   {10, FRAMECMD_TILEVERT},
                                   {11, FRAMECMD_TILEHORZ},
                                   {12, FRAMECMD_NEXTWINDOW},
                                   {13, FRAMECMD_PREVWINDOW},
                                   {14, IDM_EXPLORE},
                                   {15, IDM_REFRESHTHUMBS},
                                   {16, IDM_SELECTALL},
                                   {32, IDM_TWAININPUT},
                                   {17, IDM_ADDCAMERAFILES},
                                   {18, FRAMECMD_CLOSE},
                                   {43, FRAMECMD_SAVECLOSE},
                                   {19, FRAMECMD_CLOSEALL},
                                   {20, IDM_ADDIMAGEFILES},
                                   {21, IDM_SLIDESHOW},
                                   {22, FRAMECMD_ALBUMSHELF},
                                   {23, IDM_ALBUM_SHOWVIEW},
                                   {37, IDM_DEMOLOCK},
                                   {24, IDM_ALBUM_PREVSPREAD},
                                   {25, IDM_ALBUM_NEXTSPREAD},
                                   {26, IDM_ALBUM_BACK3},
                                   {27, IDM_ALBUM_FORWARD3},
                                   {28, IDM_ALBUM_FIRSTSPREAD},
                                   {29, IDM_ALBUM_LASTSPREAD},
                                   {30, IDM_SHELLFIND},
                                   {31, FRAMECMD_VERSION},
                                   {35, IDM_WALLPAPER},
                                   {36, IDM_VIEWITEM},
                                   {39, IDM_VIEWSLIDES},
                                   {46, IDM_EXTRACTWATERMARK},
                                   {38, FRAMECMD_SETTINGS}};
// These indexes count in the second list: 3 is the redo picture here, but belongs to
// FRAMECMD_SAVEALLCLOSE in kSharedFirst.
constexpr int kSharedSecond[][2] = {
    {3, IDM_REDO}, {1, IDM_COPYFILES}, {2, IDM_PASTE}, {10, IDM_PROPERTIES}, {14, IDM_PRINT}};

void AddRows(std::vector<MenuOwnerDrawDesc>& table, HIMAGELIST list, const int (*rows)[2],
             size_t count) {
  // Appends, so shared and own rows can be gathered in one table; a count of 0 adds nothing.
  for (size_t i = 0; i < count; ++i) table.push_back({list, rows[i][0], UINT(rows[i][1]), nullptr});
}

}  // namespace

int SetHostMenuPictures(HWND window, HIMAGELIST& first, const int (*ownFirst)[2], size_t firstCount,
                        HIMAGELIST& second, const int (*ownSecond)[2], size_t secondCount) {
  HMENU menu = GetMenu(window);
  if (menu == nullptr) return 0;
  // The lists are the caller's variables, passed by reference, so later calls reuse them; one that
  // could not be made stays null and is tried again next time.
  if (first == nullptr) first = kqImage_CreateImageList(1000);
  if (second == nullptr) second = kqImage_CreateImageList(0);
  SIZE icon{16, 16};
  int cx = 16, cy = 16;
  // The first list's picture size serves both calls below; 16 x 16 stands when it cannot be read.
  if (first && ImageList_GetIconSize(first, &cx, &cy)) icon = {cx, cy};
  std::vector<MenuOwnerDrawDesc> table;
  AddRows(table, first, kSharedFirst, std::size(kSharedFirst));
  AddRows(table, first, ownFirst, firstCount);
  kqSetMenuOwnerDraw(menu, int(table.size()), table.data(), &icon);
  // Emptied so that the second call carries only rows of the second list.
  table.clear();
  AddRows(table, second, kSharedSecond, std::size(kSharedSecond));
  AddRows(table, second, ownSecond, secondCount);
  return kqSetMenuOwnerDraw(menu, int(table.size()), table.data(), &icon);
}

LRESULT FolderNames(LPARAM lParam) {
  auto* names = reinterpret_cast<FrameFolderNames*>(lParam);
  // The caller must fill in `size` beforehand; it is checked before anything is written.
  if (names == nullptr || names->size < FRAMEFOLDERNAMES_MINSIZE) return 0;
  // Copied as one block of 8 x 12 = 96 bytes, so the order is part of the answer and a name may
  // have at most 11 characters before its terminator.
  static const char kNames[8][12] = {"SYS",  "ALBUM",  "IMAGE", "ITEMIMAGE",
                                     "HELP", "DESIGN", "PLUG",  "splashkit"};
  std::memcpy(names->names, kNames, sizeof kNames);
  return 1;
}

bool FolderThreadRuns(HWND view) { return kqSendMsg(view, OVM_GETWORKERTHREAD, 2, 0) != 0; }

bool Saveable(HWND view) {
  if (GetWindowLongA(view, GWL_STYLE) & OVS_READONLY) return false;
  // Either is enough: a new album without a path counts once it has items, and one with a path
  // counts even when emptied.
  return kqSendMsg(view, OVM_GETALBUMPATH, 0, 0) > 0 || kqSendMsg(view, OVM_GETITEMCOUNT, 0, 0) > 0;
}

bool AnySaveable(const std::vector<HWND>& views) {
  bool any = false;
  for (HWND view : views) {
    if (view == nullptr) continue;
    // The loop cannot stop at the first saveable view, because a later busy one still turns the
    // answer to false. An empty list also gives false.
    if (FolderThreadRuns(view)) return false;
    any = any || Saveable(view);
  }
  return any;
}

LRESULT PlugInCommandState(const FrameDesign* d, HWND window, HWND view, int id) {
  // The unsigned cast checks both ends at once: an id one below FRAME_PLUGIN_FIRSTID becomes
  // 0xFFFFFFFF and fails, while a count of 3 lets offsets 0 to 2 through.
  if (d == nullptr || d->PlugInMenu_IsEnabled == nullptr ||
      UINT(id - FRAME_PLUGIN_FIRSTID) >= d->plugInHost.count)
    return 0;
  return d->PlugInMenu_IsEnabled(const_cast<PlugInMenuHost*>(&d->plugInHost), window, id,
                                 FolderThreadRuns(view) ? 1 : 0);
}

bool AlwaysEnabled(int id) {
  static const int kAlways[] = {FRAMECMD_NEWWINDOW,     FRAMECMD_CLOSE,       FRAMECMD_CLOSEALL,
                                FRAMECMD_WINDOWFIRST,   FRAMECMD_CASCADE,     FRAMECMD_TILEVERT,
                                FRAMECMD_TILEHORZ,      FRAMECMD_MINIMIZEALL, FRAMECMD_RESTOREALL,
                                FRAMECMD_NEXTWINDOW,    FRAMECMD_PREVWINDOW,  FRAMECMD_DESIGN,
                                FRAMECMD_HELP,          FRAMECMD_SETTINGS,    FRAMECMD_ALBUMSHELF,
                                FRAMECMD_FOLDERGALLERY, FRAMECMD_VERSION};
  // False only means that the id is not listed; the caller must then settle its state by another
  // rule.
  return std::find(std::begin(kAlways), std::end(kAlways), id) != std::end(kAlways);
}

LRESULT FinishCommandQuery(LRESULT answer, bool busy, WPARAM id, LPARAM menu) {
  // The order matters: an answer of -1 becomes 1 first, and a busy control then still makes it 0.
  if (answer < 0) answer = 1;
  if (busy) answer = 0;
  // Other answers, such as 2, are returned as they are and leave the menu item untouched.
  if (menu != 0 && (answer == 0 || answer == 1))
    EnableMenuItem(reinterpret_cast<HMENU>(menu), UINT(id),
                   MF_BYCOMMAND | (answer ? MF_ENABLED : MF_GRAYED | MF_DISABLED));
  return answer;
}

void TakeParameters(FrameDesign& to, const FrameDesign& from) {
  // Only the bits of 0x4820 come from `from`: 0x4003 with a source of 0x0820 gives 0x0823.
  to.Style = (to.Style & ~0x4820u) | (from.Style & 0x4820u);
  to.DupCheck = from.DupCheck;
  to.MaxInstance = from.MaxInstance;
  to.typeCount = from.typeCount;
  // The whole array is copied whatever typeCount says, so count and entries stay a pair.
  std::memcpy(to.types, from.types, sizeof to.types);
  to.ImageCount = from.ImageCount;
  to.DblClkCmd = from.DblClkCmd;
  to.FooterType = from.FooterType;
  to.HintType = from.HintType;
  to.FileMode = from.FileMode;
  to.MaxDIB = from.MaxDIB;
  to.MoviePos = from.MoviePos;
  to.UIMode = from.UIMode;
  to.saveOptions = from.saveOptions;
  std::memcpy(to.SplashFile, from.SplashFile, sizeof to.SplashFile);
  // Same merge for bits 16 and 17: 0x10005 with a source of 0x20008 gives 0x20005.
  to.design.viewFlags = (to.design.viewFlags & ~0x30000u) | (from.design.viewFlags & 0x30000u);
}

bool SetDesignOrTell(HWND dialog, HWND owner, FrameDesign* design) {
  for (;;) {
    // Cleared before every try, or an error left from earlier would make a plain refusal look like
    // a failed write.
    SetLastError(ERROR_SUCCESS);
    if (kqSendMessage(owner, SDM_SETDESIGN, 1, reinterpret_cast<LPARAM>(design))) return true;
    DWORD error = GetLastError();
    if (error == ERROR_SUCCESS) return false;  // refused, not a write that failed
    const std::string caption =
        std::string("書き込みエラー: ") + (design->iniFile ? design->iniFile : "");
    // Retry sends the whole design again; any other answer gives up with false.
    if (kqErrorMessageBox(dialog, error, caption.c_str(), MB_RETRYCANCEL | MB_ICONEXCLAMATION,
                          nullptr) != IDRETRY)
      return false;
  }
}

}  // namespace framehost
