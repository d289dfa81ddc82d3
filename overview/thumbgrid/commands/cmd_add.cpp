// The commands that bring pictures in: IDM_ADDIMAGEFILES, IDM_REPLACEITEM, IDM_ADDCAMERAFILES,
// IDM_TWAININPUT and IDM_PASTE.
#include <stdio.h>
#include <string.h>
#include <strings.h>

#include <string>
#include <vector>

#include "appcore.h"
#include "basekit.h"
#include "commands.h"
#include "core.h"
#include "dialogrecords.h"
#include "export.h"
#include "formatrouter.h"
#include "input.h"
#include "pixcore.h"
#include "uikit.h"

namespace {

// Brings pictures into the control from file dialogs, the scanner or the clipboard. The pick
// commands share one course: refuse if busy or read-only, build a request around local buffers,
// run the dialog, remember the choices, then post the names to the control by message and free
// them. Scans are checked as packed bitmaps, saved to a file and added by that name. Pasting
// either adds dropped names to an album or copies the files into the viewed folder. Filter and
// camera choices last for the process, while folders and the camera copy choice also go to the ini
// file.
constexpr int kMaxTypes = 30;
constexpr int kPathSize = 261;

// Per-process values the commands keep between calls.
int g_addFilterIndex = 0;
// Kept apart from the add command's index, so each of the two dialogs reopens on its own last
// filter.
int g_replaceFilterIndex = 0;
int g_cameraType = IMGTYPE_JPEG;  // the last chosen camera file type
int g_cameraCopyChoice = 2;       // 1 keep the names, 2 names from the file dates

// The control's accepted image types (at most 30).
int AcceptedTypes(HWND window, int* types) {
  // The array must have room for kMaxTypes entries, since that is the capacity told to the
  // control.
  return static_cast<int>(
      kqSendMsg(window, OVM_GETIMAGETYPES, kMaxTypes, reinterpret_cast<LPARAM>(types)));
}

// The refusals of the three pick commands: read-only, or the folder thread runs.
bool AddRefused(HWND window) {
  // Read-only refuses silently; a running registration is explained in a box.
  if (GetWindowLongA(window, GWL_STYLE) & OVS_READONLY) return true;
  if (!kqSendMsg(window, OVM_GETWORKERTHREAD, 2, 0)) return false;
  CommandBox(window, "サムネイル登録中です。\n登録処理中は、サムネイル登録できません。", nullptr,
             0x30);
  return true;
}

void WithSeparator(LPSTR folder) { kqModifyFolder(folder, 1); }

// Takes over the array and its names. The dialog library's own release function is preferred;
// without it each name is freed before the array that holds the pointers.
void FreeFileNames(int count, LPSTR* files) {
  FileNameList list{0, 0, count, files};
  using Proc = void (*)(FileNameList*);
  if (auto free = reinterpret_cast<Proc>(PictureDialogsProc("kqImage_FreeFileName")))
    free(&list);
  else {
    for (int i = 0; i < count; ++i) kqFree(files[i]);
    kqFree(files);
  }
}

// The file pick dialog (kqImageOV_GetOpenFileName of the dialogs): 0 when missing.
int RunPickDialog(ThumbPickRequest* request) {
  using Proc = int (*)(ThumbPickRequest*);
  auto pick = reinterpret_cast<Proc>(DialogsProc("kqImageOV_GetOpenFileName"));
  return pick ? pick(request) : 0;
}

// The request keeps pointers to the caller's type array and folder buffer, so both must outlive
// the dialog. The folder buffer is in and out and must hold kPathSize bytes. Copy mode and insert
// position start at -1, and the duplicate option starts from the control's setting.
ThumbPickRequest PickRequest(OverviewControl* c, HWND window, int typeCount, int* types,
                             LPSTR folder) {
  ThumbPickRequest r{};
  r.size = THUMBPICKREQUEST_SIZE;
  r.owner = CommandAlbumWindow(window);
  r.instance = c->resourceInstance;
  r.typeCount = typeCount;
  r.types = types;
  r.flags = 2560;
  r.pattern = c->workers.pattern;
  r.folder = folder;
  r.folderSize = kPathSize;
  r.copyMode = -1;
  r.insertPos = -1;
  r.duplicateOption = static_cast<DWORD>(kqSendMsg(window, OVM_GETDUPCHECK, 0, 0));
  return r;
}

LRESULT AddImageFiles(OverviewControl* c, HWND window, WPARAM, LPARAM) {
  if (AddRefused(window)) return 0;
  char folder[kPathSize] = {};
  ReadCommandKey("AddItemPath", "", folder, kPathSize);
  // The stored folder ends with a separator; it is taken off for the dialog and put back before
  // the key is written.
  kqModifyFolder(folder, 0);
  kqImageOV_InvalidateRect(window, nullptr, TRUE);
  int types[kMaxTypes];
  ThumbPickRequest r = PickRequest(c, window, AcceptedTypes(window, types), types, folder);
  r.filterIndex = g_addFilterIndex;
  r.title =
      kqSendMsg(window, OVM_GETMODE, 0, 0) == IMGTYPE_ALBUM_IAL ? "アイコンの登録" : "ｻﾑﾈｲﾙの登録";
  // This message with 1 is paired with the one with 2 right after the dialog. The second comes
  // before the cancel test, so leaving the dialog either way completes the pair.
  kqSendMsg(window, OVM_STOPWORKERS, 1, 0);
  const int ok = RunPickDialog(&r);
  kqSendMsg(window, OVM_STOPWORKERS, 2, 0);
  if (!ok) return 0;
  g_addFilterIndex = r.filterIndex;
  WithSeparator(folder);
  WriteCommandKey("AddItemPath", folder);
  // The insert position is set first because the add message carries only the count, the duplicate
  // option and the names.
  kqSendMsg(window, OVM_SETINSERTPOS, static_cast<WPARAM>(r.insertPos), 0);
  // The low word is the file count and the high word the duplicate option; the names stay this
  // command's to free.
  kqSendMsg(window, OVM_ADDFILESASYNC, MAKELONG(r.fileCount, r.duplicateOption),
            reinterpret_cast<LPARAM>(r.files));
  FreeFileNames(r.fileCount, r.files);
  return 0;
}

// Follows the add command's course but hands the names to the selected cells, so no insert
// position is set.
LRESULT ReplaceItem(OverviewControl* c, HWND window, WPARAM, LPARAM) {
  if (AddRefused(window)) return 0;
  char folder[kPathSize] = {};
  ReadCommandKey("AddItemPath", "", folder, kPathSize);
  kqModifyFolder(folder, 0);
  kqImageOV_InvalidateRect(window, nullptr, TRUE);
  int types[kMaxTypes];
  ThumbPickRequest r = PickRequest(c, window, AcceptedTypes(window, types), types, folder);
  // In this album mode the dialog keeps the control's duplicate option and the registering title;
  // in the others the option is fixed below.
  const bool folderMode = kqSendMsg(window, OVM_GETMODE, 0, 0) == IMGTYPE_ALBUM_MAL;
  r.filterIndex = g_replaceFilterIndex;
  r.dialogTemplate = 10043;
  r.title = folderMode ? "ｻﾑﾈｲﾙの登録" : "ｻﾑﾈｲﾙの変更";
  if (!folderMode) r.duplicateOption = 0x11;  // by name, asking
  if (!RunPickDialog(&r)) return 0;
  g_replaceFilterIndex = r.filterIndex;
  WithSeparator(folder);
  WriteCommandKey("AddItemPath", folder);
  kqSendMsg(window, OVM_FILLSELECTEDCELLS, MAKELONG(r.fileCount, r.duplicateOption),
            reinterpret_cast<LPARAM>(r.files));
  FreeFileNames(r.fileCount, r.files);
  return 0;
}

bool RootAccessible(const char* root) {
  // A drive letter can exist with no medium in it; asking for the root's attributes fails then,
  // which tells an empty card reader from a usable one.
  return GetFileAttributesA(root) != INVALID_FILE_ATTRIBUTES;
}

// The camera folder on a drive that is there: kept when it names an existing folder on a known
// and accessible drive (else that drive's root), else the first accessible removable drive or
// the last RAM disk, else the first fixed drive's letter put in.
void ChooseCameraFolder(LPSTR folder) {
  // Bit 0 stands for A:, bit 1 for B: and so on, so n = 4 gives the root "E:\".
  const DWORD drives = GetLogicalDrives();
  for (int n = 0; n < 32; ++n) {
    if (!(drives & (1u << n))) continue;
    char root[4] = {static_cast<char>('A' + n), ':', '\\', 0};
    // Compares only the three root characters, without regard to case, so "e:\DCIM" matches "E:\".
    // The access test stands last, so only the matching drive is touched.
    if (GetDriveTypeA(root) > DRIVE_NO_ROOT_DIR && strncasecmp(folder, root, 3) == 0 &&
        RootAccessible(root)) {
      // The drive is usable but the folder is gone or is not a folder, so the choice falls back to
      // the root.
      if (kqFileExist(folder) != 2) strcpy(folder, root);
      return;
    }
  }
  // Reached only when the stored folder's drive is absent or not accessible.
  char fixed = 0, chosen[4] = {};
  for (int n = 0; n < 32; ++n) {
    if (!(drives & (1u << n))) continue;
    char root[4] = {static_cast<char>('A' + n), ':', '\\', 0};
    const UINT type = GetDriveTypeA(root);
    if (type == DRIVE_FIXED && !fixed) fixed = root[0];
    if (type == DRIVE_REMOVABLE && !chosen[0] && RootAccessible(root)) strcpy(chosen, root);
    // Has no test for an earlier choice, so a RAM disk replaces a removable drive. With a card in
    // E: and a RAM disk R:, the result is "R:\".
    if (type == DRIVE_RAMDISK && RootAccessible(root)) strcpy(chosen, root);
  }
  if (chosen[0]) {
    strcpy(folder, chosen);
    return;
  }
  const char letter = fixed ? fixed : 'C';
  // Only the letter is swapped when there is a path to keep: "E:\DCIM" becomes "C:\DCIM" with C:
  // as the first fixed drive. Two characters or fewer cannot hold a root, so it is written whole.
  if (strlen(folder) > 2)
    folder[0] = letter;
  else
    snprintf(folder, kPathSize, "%c:\\", letter);
}

// Works with two folders: the camera folder the dialog browses and the destination for copies,
// which shares its ini key with the add command.
LRESULT AddCameraFiles(OverviewControl* c, HWND window, WPARAM, LPARAM) {
  if (AddRefused(window)) return 0;
  char destination[kPathSize] = {}, camera[kPathSize] = {}, flag[kPathSize] = "2";
  ReadCommandKey("AddItemPath", "", destination, kPathSize);
  if (!destination[0]) GetCurrentDirectoryA(kPathSize, destination);
  ReadCommandKey("JpegFilesPath", "", camera, kPathSize);
  ReadCommandKey("JpegFilesCopyFlag", "2", flag, kPathSize);
  // Any other text in the ini leaves the choice already held by this process.
  if (!strcmp(flag, "1") || !strcmp(flag, "2")) g_cameraCopyChoice = flag[0] - '0';
  ChooseCameraFolder(camera);
  const char root[4] = {camera[0], ':', '\\', 0};
  int types[kMaxTypes];
  const int count = AcceptedTypes(window, types);
  ThumbPickRequest r = PickRequest(c, window, count, types, camera);
  // Pictures already on a fixed disk start as registered in place, mode 0; from other drives the
  // last copy choice is offered.
  r.copyMode = GetDriveTypeA(root) == DRIVE_FIXED ? 0 : g_cameraCopyChoice;
  r.copyFolder = destination;
  r.copyFolderSize = kPathSize;
  r.title = "ﾃﾞｼﾞｶﾒﾌｧｲﾙのｻﾑﾈｲﾙ登録";
  // Filter indexes count from 1. If the remembered type is third in the list the index becomes 3;
  // if it is not in the list the first filter stays.
  r.filterIndex = 1;
  for (int i = 0; i < count; ++i)
    if (types[i] == g_cameraType) r.filterIndex = i + 1;
  kqImageOV_InvalidateRect(window, nullptr, TRUE);
  kqSendMsg(window, OVM_STOPWORKERS, 1, 0);
  const int ok = RunPickDialog(&r);
  kqSendMsg(window, OVM_STOPWORKERS, 2, 0);
  if (!ok) return 0;
  // The index comes back from the dialog, so it is checked before it is used on the array; outside
  // the list the remembered type becomes 0, and a later call falls back to the first filter unless
  // 0 is listed.
  g_cameraType = r.filterIndex > 0 && r.filterIndex <= count ? types[r.filterIndex - 1] : 0;
  // Mode 0 is not stored, so registering in place once does not lose the choice between the two
  // ways of copying.
  if (r.copyMode) g_cameraCopyChoice = r.copyMode;
  WithSeparator(camera);
  WithSeparator(destination);
  WriteCommandKey("JpegFilesPath", camera);
  WriteCommandKey("AddItemPath", destination);
  snprintf(flag, sizeof flag, "%d", g_cameraCopyChoice);
  WriteCommandKey("JpegFilesCopyFlag", flag);
  kqSendMsg(window, OVM_SETINSERTPOS, static_cast<WPARAM>(r.insertPos), 0);
  if (r.copyMode) {
    // The first field is 1 for names made from file dates (choice 2) and 0 for kept names (choice
    // 1).
    AddCopyRequest copy{static_cast<WORD>(g_cameraCopyChoice == 2 ? 1 : 0), 0, nullptr, r.fileCount,
                        r.files};
    // The destination travels in wParam and the file list inside the request; the plain add below
    // packs its count and duplicate option there instead.
    kqSendMsg(window, OVM_ADDFILESEXASYNC, reinterpret_cast<WPARAM>(destination),
              reinterpret_cast<LPARAM>(&copy));
  } else {
    kqSendMsg(window, OVM_ADDFILESASYNC, MAKELONG(r.fileCount, r.duplicateOption),
              reinterpret_cast<LPARAM>(r.files));
  }
  FreeFileNames(r.fileCount, r.files);
  return 0;
}

// The scanner library's acquisition (bound by name): a block with a packed DIB, or null.
HGLOBAL Acquire(HWND owner, HWND* scanner) {
  using Proc = HGLOBAL (*)(HWND, DWORD, HWND*);
  // Without the library the result is null, which ends the caller's scan loop at once.
  auto acquire = reinterpret_cast<Proc>(PfFindSiblingProc("scankit", "ScanKit_Acquire"));
  return acquire ? acquire(owner, 0, scanner) : nullptr;
}

// One scanned picture saved and added.
void SaveScan(HWND window, const BITMAPINFOHEADER* header, const BYTE* bits, LPSTR file,
              int* lastType) {
  int accepted[kMaxTypes], types[kMaxTypes];
  const int acceptedCount = AcceptedTypes(window, accepted);
  // Narrows the accepted types by the scan's bit depth; with none left the picture is dropped
  // before a dialog appears.
  const int count = kqImage_GetSaveImageTypeList(acceptedCount, accepted, 0, header->biBitCount,
                                                 kMaxTypes, types);
  if (count <= 0) return;
  char folder[kPathSize] = {}, title[256] = {};
  ReadCommandKey("SaveItemPath", "", folder, kPathSize);
  ImageFileDialogRequest r{};
  r.size = IMAGEFILEDIALOGREQUEST_SIZE;
  r.owner = CommandAlbumWindow(window);
  r.typeCount = count;
  r.types = types;
  r.filterIndex = 1;
  for (int i = 0; i < count; ++i)
    if (types[i] == *lastType) r.filterIndex = i + 1;
  // The buffer belongs to the scan loop, so the name chosen for one picture is still there when
  // the dialog opens for the next.
  r.file = file;
  r.fileSize = kPathSize;
  r.title = title;
  r.titleSize = sizeof title;
  r.initialFolder = folder[0] ? folder : nullptr;
  r.dialogTitle = "イメージの保存";
  r.flags = 0x8480E;
  // A cancelled dialog or a filter index outside the list drops this scan without ending the loop.
  if (!RunSaveFileDialog(&r) || r.filterIndex < 1 || r.filterIndex > count) return;
  char chosenFolder[MAX_PATH];
  FolderOfPath(file, chosenFolder);
  WriteCommandKey("SaveItemPath", chosenFolder);
  *lastType = types[r.filterIndex - 1];
  FileParam param{};
  InitSaveParam(window, *lastType, &param);
  // Only a result of at least 1 goes on to be added. The style 0x35 has the Retry and Cancel
  // buttons that the write loop reacts to.
  if (WriteImageFile(window, nullptr, file, *lastType, &param, header, bits, 0x35) < 1) return;
  LPSTR paths[1] = {file};
  kqSendMsg(window, OVM_ADDFILES, MAKELONG(1, kqSendMsg(window, OVM_GETDUPCHECK, 0, 0)),
            reinterpret_cast<LPARAM>(paths));
}

LRESULT TwainInput(OverviewControl*, HWND window, WPARAM, LPARAM) {
  CommandBuffers buffers(window);
  if (!buffers) return 0;
  char file[kPathSize] = {};
  int lastType = 0;
  HWND scanner = nullptr;
  // Keeps acquiring until the library returns no block, so several pictures can be taken in one
  // command.
  for (;;) {
    // Null on the first pass; afterwards the scanner window from the last acquisition is brought
    // forward if it still exists.
    if (scanner && IsWindow(scanner)) SetForegroundWindow(scanner);
    HGLOBAL block = Acquire(window, &scanner);
    if (HWND top = kqImageOverView_GetOverlappedWindow(window)) SetForegroundWindow(top);
    if (!block) break;
    if (const void* dib = GlobalLock(block)) {
      std::vector<BYTE> info;
      // The bits point into the locked block and the header into info, so the save must finish
      // before the unlock. A block that fails the checks is skipped and scanning goes on.
      if (const BYTE* bits = ScanBlockBits(dib, GlobalSize(block), &info))
        SaveScan(window, reinterpret_cast<const BITMAPINFOHEADER*>(info.data()), bits, file,
                 &lastType);
      GlobalUnlock(block);
    }
    // The block becomes this loop's property and is freed on each pass, saved or not.
    GlobalFree(block);
  }
  return 0;
}

// The file names of a dropped-file list (CF_HDROP), at most 260 bytes each.
std::vector<std::string> DroppedNames(HDROP drop) {
  std::vector<std::string> names;
  // The index 0xFFFFFFFF asks for the number of files instead of a name.
  const UINT count = DragQueryFileA(drop, 0xFFFFFFFF, nullptr, 0);
  for (UINT i = 0; i < count; ++i) {
    char name[kPathSize] = {};
    if (DragQueryFileA(drop, i, name, kPathSize)) names.emplace_back(name);
  }
  return names;
}

void PasteIntoAlbum(OverviewControl* c, HWND window) {
  int insert = -1;
  DWORD duplicate = static_cast<DWORD>(kqSendMsg(window, OVM_GETDUPCHECK, 0, 0));
  const int items = static_cast<int>(kqSendMsg(window, OVM_GETITEMCOUNT, 0, 0));
  // The position is asked for only when there are items to place between and the album is not of
  // this mode; otherwise -1 and the control's duplicate option are used.
  if (c->itemCount > 0 && kqSendMsg(window, OVM_GETMODE, 0, 0) != IMGTYPE_ALBUM_MAL) {
    AddItemsRequest position{
        ADDITEMSREQUEST_SIZE, window, 1, items == 0 ? 7u : 1u, 0, -1, duplicate, 0};
    if (RunOverviewDialog(window, 10049, "kqImageOverView_AddPosDlg", &position) != IDOK) return;
    insert = position.position;
    duplicate = position.duplicateOption;
  }
  // Opened after the position dialog, so the clipboard is not held while the user decides.
  if (!OpenClipboard(window)) return;
  std::vector<std::string> names;
  if (HANDLE drop = GetClipboardData(CF_HDROP)) names = DroppedNames(static_cast<HDROP>(drop));
  LPSTR* paths = nullptr;
  int count = 0;
  if (!names.empty() && kqAlloc(window, static_cast<int>(names.size() * sizeof(LPSTR)), &paths))
    for (const std::string& name : names) {
      // Stops at the first failed allocation; count covers only filled entries, so a shortened
      // list is still consistent.
      if (!kqAlloc(window, kPathSize, &paths[count])) break;
      lstrcpynA(paths[count++], name.c_str(), kPathSize);
    }
  if (paths) {
    kqFree(c->pendingDrops);
    // The list is held by the control while the add message runs, not just by this function's
    // locals.
    c->pendingDrops = paths;
    c->pendingDropCount = count;
    kqSendMsg(window, OVM_SETINSERTPOS, static_cast<WPARAM>(insert), 0);
    kqSendMsg(window, c->addMessage, MAKELONG(count, duplicate), reinterpret_cast<LPARAM>(paths));
    // Handling the message can end the control, so it is looked up again and its fields are
    // touched only if it is still live.
    if ((c = LiveControl(window))) {
      for (int i = 0; i < c->pendingDropCount; ++i) kqFree(c->pendingDrops[i]);
      kqFree(c->pendingDrops);
      c->pendingDrops = nullptr;
      c->pendingDropCount = 0;
    }
  }
  CloseClipboard();
}

void PasteIntoFolder(OverviewControl* c, HWND window) {
  if (!OpenClipboard(window)) return;
  HANDLE drop = GetClipboardData(CF_HDROP);
  const std::vector<std::string> names =
      drop ? DroppedNames(static_cast<HDROP>(drop)) : std::vector<std::string>{};
  if (!names.empty()) {
    std::string list;
    bool fromViewed = true;
    // Builds the shell's list form, each name ended by a zero and the list by one more: "a", 0,
    // "b", 0, 0.
    for (const std::string& name : names) {
      list += name;
      list += '\0';
      // Stays true only while every name so far lies in the viewed folder; one file from elsewhere
      // clears it for the rest.
      fromViewed = fromViewed && ovinput::FileLiesInFolder(name.c_str(), c->workers.folder);
    }
    list += '\0';
    const std::string to = std::string(c->workers.folder) + '\0';  // a list of one, ended twice
    SHFILEOPSTRUCTA op{};
    op.hwnd = CommandAlbumWindow(window);
    op.wFunc = FO_COPY;
    op.pFrom = list.c_str();
    op.pTo = to.c_str();
    // Copying files onto their own folder would collide with themselves, so in that case the shell
    // is told to make new names. For other sources a collision is left to the shell's usual
    // question.
    op.fFlags = FOF_FILESONLY | FOF_ALLOWUNDO | (fromViewed ? FOF_RENAMEONCOLLISION : 0);
    SHFileOperationA(&op);
    using Browse = int (*)(HWND, int, LPCSTR, int);
    if (auto browse = reinterpret_cast<Browse>(DialogsProc("kqImageOverView_BrowseFolder")))
      browse(window, 1, nullptr, 0);
  }
  CloseClipboard();
}

LRESULT Paste(OverviewControl* c, HWND window, WPARAM, LPARAM) {
  // A folder view takes copies of the files, an album only their names; a folder view with no
  // folder set ignores the command.
  if (c->styleCopy & OVS_FOLDER) {
    if (c->workers.folder && c->workers.folder[0]) PasteIntoFolder(c, window);
  } else {
    PasteIntoAlbum(c, window);
  }
  return 0;
}

// Built during static initialisation, which ties each command id to its handler.
const OvCommandRegister kCmdAddCommands{{IDM_ADDIMAGEFILES, &AddImageFiles},
                                  {IDM_REPLACEITEM, &ReplaceItem},
                                  {IDM_ADDCAMERAFILES, &AddCameraFiles},
                                  {IDM_TWAININPUT, &TwainInput},
                                  {IDM_PASTE, &Paste}};

}  // namespace

// Checks a packed bitmap step by step before its sizes are used, and returns a pointer into the
// block, valid only as long as the block is. On success info receives the header and colour table
// in one uniform layout; on failure it is left untouched.
const BYTE* ScanBlockBits(const void* block, size_t size, std::vector<BYTE>* info) {
  BITMAPINFOHEADER normal{}, *header = &normal;
  if (!block || size < sizeof(DWORD)) return nullptr;
  const auto* h = static_cast<const BITMAPINFOHEADER*>(block);
  DWORD headerSize;
  // Only the first four bytes are known to be there at this point, so the header size is read
  // alone.
  memcpy(&headerSize, block, sizeof headerSize);
  // Accepts the 12-byte core header or anything from 40 bytes up; sizes between fit neither
  // layout.
  if (headerSize != sizeof(BITMAPCOREHEADER) && headerSize < sizeof(BITMAPINFOHEADER))
    return nullptr;
  if (headerSize > size || DIB_GetHeader(h, header) <= 0) return nullptr;
  // A negative height is allowed, as it marks a bitmap stored from the top row down.
  if (header->biWidth <= 0 || header->biHeight == 0 || header->biPlanes != 1) return nullptr;
  switch (header->biBitCount) {
    case 1:
    case 4:
    case 8:
    case 16:
    case 24:
    case 32:
      break;
    default:
      return nullptr;
  }
  if (header->biCompression != BI_RGB && header->biCompression != BI_BITFIELDS) return nullptr;
  int count = 0, entrySize = 0;
  const BYTE* table = DIB_GetColorTable(h, &count, &entrySize);
  // The offset where the pixels begin. A 40-byte header with 256 entries of 4 bytes gives 40 +
  // 1024 = 1064; without a table it is the header size.
  const size_t tableEnd =
      (table ? static_cast<size_t>(table - static_cast<const BYTE*>(block)) : headerSize) +
      static_cast<size_t>(count) * entrySize;
  // A row too long to lay out gives a line length of 0, which would let any height pass.
  const int line = DIB_GetLineLength(header, 0);
  if (line <= 0) return nullptr;
  // Widened to 64 bits so that neither the product nor the absolute value of the smallest height
  // can overflow.
  const uint64_t rows = static_cast<uint64_t>(line) *
                        static_cast<uint64_t>(std::abs(static_cast<int64_t>(header->biHeight)));
  // The first test must precede the subtraction, which would wrap if the table ran past the block.
  // With 300-byte lines, 50 rows and pixels at 40, the block needs at least 15040 bytes.
  if (tableEnd > size || rows > size - tableEnd) return nullptr;
  // The normalised header followed by the table as RGBQUADs.
  info->assign(sizeof normal + 4 * static_cast<size_t>(count), 0);
  memcpy(info->data(), &normal, sizeof normal);
  // Three colour bytes are copied from each entry, which suits 3-byte and 4-byte tables alike; the
  // fourth byte stays 0 from the assign.
  for (int i = 0; i < count; ++i)
    memcpy(info->data() + sizeof normal + 4 * i, table + i * entrySize, 3);
  return static_cast<const BYTE*>(block) + tableEnd;
}
