// Album documents: a control's album file created, opened, read and written, its memo and its
// list of accepted file versions. Reading stages the whole album before the control changes.
// Saving is in albumsave.cpp.
#include <ctype.h>
#include <stdio.h>
#include <string.h>
#include <strings.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

#include <string>
#include <utility>
#include <vector>

#include "album.h"
#include "albumdoc.h"
#include "platform/filecopy.h"
#include "core.h"
#include "dispatch.h"
#include "geometry.h"
#include "items.h"
#include "layout_limits.h"
#include "uikit.h"

namespace albumdoc {
namespace {

HWND AlbumOwner(HWND hwnd) {
  HWND album = reinterpret_cast<HWND>(kqSendMsg(hwnd, OVM_GETALBUMWINDOW, 0, 0));
  return album ? album : hwnd;
}

}  // namespace

bool Quiet(const OverviewControl* c) { return c->errorMode != 0; }

void StateChanged(HWND hwnd) { thumbgrid::NotifyOwner(hwnd, OVN_STATECHANGED); }

bool RetryBox(OverviewControl* c, HWND hwnd, const char* caption, const char* path) {
  const DWORD error = GetLastError();  // before the owner is asked for
  if (Quiet(c)) return false;
  std::string text = std::string(caption) + path;
  if (error == ERROR_FILENAME_EXCED_RANGE) {
    // The title cannot show such a name whole: the text names it (retrying cannot help).
    char message[256];
    kqGetErrorMessage(error, 0, sizeof message, message);
    Box(hwnd, std::string(message) + "\n\n" + path, text, MB_OK | MB_ICONSTOP);
    return false;
  }
  return kqErrorMessageBox(AlbumOwner(hwnd), error, text.c_str(), MB_RETRYCANCEL | MB_ICONSTOP,
                           nullptr) == IDRETRY;
}

int Box(HWND hwnd, const std::string& text, const std::string& caption, UINT type) {
  return MessageBoxA(AlbumOwner(hwnd), text.c_str(), caption.c_str(), type);
}

MemFile* OpenFile(const char* path, DWORD access, DWORD share, DWORD disposition, DWORD flags) {
  HANDLE handle = CreateFileA(path, access, share, nullptr, disposition, flags, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return nullptr;
  MemFile* file = kqAllocFileMem(MEMFILE_HANDLE, handle, 0);
  if (!file) CloseHandle(handle);
  return file;
}

void CloseFile(MemFile*& file) {
  if (!file) return;
  HANDLE handle = kqGetFileHandleMem(file);
  kqFreeFileMem(file);
  if (handle && handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
  file = nullptr;
}

void CloseAlbumFile(MemFile*& file, const std::string& path) {
  if (!file) return;
  // An empty file is deleted while still held, and only while its name names it: another
  // writer's file put at the name meanwhile stays, and none can come between.
  if (kqGetFileSizeMem(file, nullptr) == 0 && !path.empty())
    PfDeleteHeldFile(path.c_str(), kqGetFileHandleMem(file));
  CloseFile(file);
}

void CloseAlbumFile(OverviewControl* c) { CloseAlbumFile(c->albumFile, c->albumPath); }

namespace {

// The control's album file closed (as CloseAlbumFile) or set, under the image mutex: the
// thumbnail builder reads through it.
void CloseAlbumFileLocked(OverviewControl* c, HWND hwnd) {
  ControlLock lock(hwnd, OVMUTEX_IMAGE);
  CloseAlbumFile(c);
}
void SetAlbumFile(OverviewControl* c, HWND hwnd, MemFile* file) {
  ControlLock lock(hwnd, OVMUTEX_IMAGE);
  c->albumFile = file;
  NoteAlbumFile(file);
}

}  // namespace

void CloseShownAlbum(OverviewControl* c, HWND hwnd) {
  if (!c->albumFile && !c->albumPath[0]) return;
  CloseAlbumFileLocked(c, hwnd);
  c->albumPath[0] = 0;
  StateChanged(hwnd);
}

std::string FullPath(const char* path) {
  char full[MAX_PATH];
  DWORD n = GetFullPathNameA(path, sizeof full, full, nullptr);
  if (n && n < sizeof full) return full;
  std::string longer(n, '\0');
  const DWORD m = n ? GetFullPathNameA(path, n, &longer[0], nullptr) : 0;
  if (m == 0 || m >= n) return path;
  longer.resize(m);
  return longer;
}

bool FitsAlbumPath(const std::string& full) {
  return full.size() < sizeof(OverviewControl::albumPath);
}

std::string FolderOf(const std::string& path) {
  LPSTR name = nullptr;
  kqGetFullPathName(path.c_str(), nullptr, 0, nullptr, &name);
  return name ? path.substr(0, static_cast<size_t>(name - path.c_str())) : std::string();
}

bool ReadOnly(HWND hwnd) { return (GetWindowLongA(hwnd, GWL_STYLE) & OVS_READONLY) != 0; }

}  // namespace albumdoc

namespace {

using namespace albumdoc;

const LPSTR kBuiltIn = reinterpret_cast<LPSTR>(-1);

// What a step of reading or writing the album's records came to.
enum class AlbumStep { kDone, kIncomplete, kFileError };

// An album record function's answer (above 0 done, 0 incomplete, below 0 a file error).
AlbumStep StepOf(int answer) {
  return answer > 0   ? AlbumStep::kDone
         : answer < 0 ? AlbumStep::kFileError
                      : AlbumStep::kIncomplete;
}

// The step as the album reader and writer answer it: 0 done (ALBCHK_ACCEPT for a read),
// 1 incomplete, -1 a file error.
int AlbumResult(AlbumStep step) {
  switch (step) {
    case AlbumStep::kDone:
      return 0;
    case AlbumStep::kIncomplete:
      return 1;
    case AlbumStep::kFileError:
      break;
  }
  return -1;
}

DWORD FileSize(MemFile* file) { return file ? kqGetFileSizeMem(file, nullptr) : 0; }

void SetStyleBits(HWND hwnd, OverviewControl* c, DWORD keep, DWORD bits) {
  DWORD style = static_cast<DWORD>(GetWindowLongA(hwnd, GWL_STYLE));
  style = (style & keep) | bits;
  SetWindowLongA(hwnd, GWL_STYLE, static_cast<LONG>(style));
  c->styleCopy = style & 0xFFFF;
}

// ---- version check ------------------------------------------------------------------------

WORD WrittenVersion(const OverviewControl* c) {
  if (c->fileVersionCount > 0 && c->fileVersions) return c->fileVersions[c->fileVersionCount - 1];
  if (c->contentMode == OVMODE_ALBUM) return ALBVER_ALF;
  return c->contentMode == OVMODE_GRIDALBUM ? ALBVER_MAL : ALBVER_IAL;
}

int VersionCheck(const OverviewControl* c, HWND hwnd, WORD version) {
  if (c->fileVersionCount > 0 && c->fileVersions) {
    for (int k = 0; k < c->fileVersionCount; ++k)
      if (c->fileVersions[k] == version) return ALBCHK_ACCEPT;
    return ALBCHK_FOREIGN;
  }
  if (c->contentMode == OVMODE_ALBUM)
    return !(version & 0xF000) || ReadOnly(hwnd) ? ALBCHK_ACCEPT : ALBCHK_READONLY;
  WORD wanted = c->contentMode == OVMODE_GRIDALBUM ? ALBVER_MAL : ALBVER_IAL;
  return version == wanted ? ALBCHK_ACCEPT : ALBCHK_FOREIGN;
}

// Layout values the look messages refuse would leave the geometry without a pitch; values
// past the layout's bound (a damaged header) would overflow its arithmetic.
bool UsableLayout(const AlbumFileHeader& h) {
  using thumbgrid::LayoutOffsetFits;
  using thumbgrid::LayoutSizeFits;
  const RECT& m = h.margins;
  const RECT& image = h.frameImageRect;
  return h.cellsPerLineRow >= 1 && h.cellsPerLineCol >= 1 && LayoutSizeFits(h.frameWidth, 1) &&
         LayoutSizeFits(h.frameHeight, 1) && LayoutSizeFits(h.gapX, 0) &&
         LayoutSizeFits(h.gapY, 0) && LayoutSizeFits(h.thumbWidth, 1) &&
         LayoutSizeFits(h.thumbHeight, 1) && LayoutOffsetFits(m.left) && LayoutOffsetFits(m.top) &&
         LayoutOffsetFits(m.right) && LayoutOffsetFits(m.bottom) && LayoutOffsetFits(image.left) &&
         LayoutOffsetFits(image.top) && LayoutOffsetFits(image.right) &&
         LayoutOffsetFits(image.bottom);
}

// ---- CD-ROM move and path rebasing ----------------------------------------------------------

struct DriveMove {
  char from = 0, to = 0;
};

DriveMove CdromMove(const AlbumFileHeader& h, const OverviewControl* c) {
  DriveMove move;
  for (int i = 0; i < 26 && i < h.driveCount; ++i) {
    if (h.driveTypes[i] != DRIVE_CDROM) continue;
    if (c->driveTypes[i] == DRIVE_CDROM) return move;
    for (int j = 0; j < 26; ++j)
      if (c->driveTypes[j] == DRIVE_CDROM) return DriveMove{char('A' + i), char('A' + j)};
    return move;
  }
  return move;
}

void ApplyMove(const DriveMove& move, LPSTR path) {
  if (move.from && path && path[0] && path[1] == ':' && (path[0] & ~0x20) == move.from)
    path[0] = move.to;
}

// The components between backslashes, found by characters (a second byte 0x5C is no
// separator).
std::vector<std::string> Pieces(const std::string& path) {
  std::vector<std::string> pieces;
  const char* start = path.c_str();
  for (const char* at; (at = kqStrChr(start, '\\')) != nullptr; start = at + 1)
    pieces.emplace_back(start, at);
  pieces.emplace_back(start);
  return pieces;
}

// The item path moved from the album's old folder to its new one; empty when it stays.
std::string Rebased(const std::string& oldFolder, const std::string& newFolder,
                    const std::string& path, DWORD drives) {
  if (oldFolder.size() < 2 || newFolder.size() < 2 || path.size() < 2) return "";
  char itemLetter = static_cast<char>(path[0] & ~0x20);
  char oldLetter = static_cast<char>(oldFolder[0] & ~0x20);
  if (itemLetter != oldLetter) {
    int moved = itemLetter + ((newFolder[0] & ~0x20) - oldLetter);
    if (moved < 'A' || moved > 'Z' || !(drives & (1u << (moved - 'A')))) return "";
    return std::string(1, static_cast<char>(moved)) + path.substr(1);
  }
  std::vector<std::string> o = Pieces(oldFolder.substr(0, oldFolder.size() - 1));
  std::vector<std::string> p = Pieces(path);
  std::vector<std::string> n = Pieces(newFolder.substr(0, newFolder.size() - 1));
  size_t common = 0;
  while (common < o.size() && common + 1 < p.size() &&
         strcasecmp(o[common].c_str(), p[common].c_str()) == 0)
    ++common;
  size_t up = o.size() - common;
  if (up > n.size()) return "";
  std::string out;
  for (size_t k = 0; k < n.size() - up; ++k) out += n[k] + "\\";
  for (size_t k = common; k < p.size(); ++k) out += p[k] + (k + 1 < p.size() ? "\\" : "");
  return FullPath(out.c_str());
}

// ---- reading ------------------------------------------------------------------------------

void FreeText(OverviewText* t) {
  if (t->text != kBuiltIn) kqFree(t->text);
  *t = OverviewText{};
}

void TakeText(OverviewText* t, LPSTR text, DWORD length) {
  FreeText(t);
  t->text = text;
  t->length = text && text != kBuiltIn ? static_cast<INT>(length) : 0;
}

void ReplacePicture(OverviewControl* c, DibImage* picture, DibImage* copy, DibImage taken) {
  if (!c->sharedPictures) {
    DIB_Free(picture->header, picture->bits);
    thumbgrid::ReleasePaletteCopy(c, copy);
  }
  *picture = taken;
}

// The look of the header put into the control; the header's blocks and pictures now belong
// to the control.
void TakeLook(OverviewControl* c, HWND hwnd, AlbumFileHeader* h) {
  c->storedImageType = static_cast<INT>(h->itemImageType);
  SetStyleBits(hwnd, c, 0xFFFF0000 | 0x7EE8, h->style & 0x8117);
  c->viewFlags = (c->viewFlags & 0xFFFF0000) | (h->viewFlags & 0xFFFF);
  kqFree(c->userData);
  c->userData = h->userData;
  c->userDataSize = h->userData ? static_cast<INT>(h->userDataSize) : 0;
  TakeText(&c->albumMemo, reinterpret_cast<LPSTR>(h->memo), h->memoSize);
  TakeText(&c->backPictureName, h->backName, h->backNameSize);
  TakeText(&c->framePictureName, h->frameName, h->frameNameSize);
  thumbgrid::StoreShared(c->margins, h->margins);
  c->layoutKind = static_cast<INT>(h->layoutKind);
  c->thumbWidth = h->thumbWidth, c->thumbHeight = h->thumbHeight;
  c->frameWidth = h->frameWidth, c->frameHeight = h->frameHeight;
  thumbgrid::StoreShared(c->frameImageRect, h->frameImageRect);
  thumbgrid::SetGaps(c, h->gapX, h->gapY);
  c->pictureSourceX = h->pictureSourceX, c->pictureSourceY = h->pictureSourceY;
  c->cellsPerLineRow = h->cellsPerLineRow, c->cellsPerLineCol = h->cellsPerLineCol;
  c->imageAreaColor = h->imageAreaColor;
  c->cellColor = h->cellColor;
  c->backColor = h->backColor;
  c->attachedColor = h->attachedColor;
  c->selFrameColor = h->selFrameColor;
  c->selFrameWidth = h->selFrameWidth;
  ReplacePicture(c, &c->backPicture, &c->backPicture8, h->picture1);
  ReplacePicture(c, &c->framePicture, &c->framePicture8, h->picture2);
  c->sharedPictures = 0;
  c->designExtra = h->designExtra;
  c->albumValue = static_cast<INT>(h->itemImageBase);
  c->itemFilter = static_cast<INT>(h->filter);
  memcpy(c->readBytes, h->transparent, 4);
  c->focusItem = -1;
  c->selection.anchor = -1;
  c->originX = c->originY = 0;
  kqFree(h->colorTable);
  h->userData = h->memo = h->colorTable = nullptr;
  h->backName = h->frameName = nullptr;
  h->picture1 = h->picture2 = DibImage{};
}

struct Staged {
  std::vector<OverviewItem*> items;
  ~Staged() { Clear(); }
  void Clear() {
    for (OverviewItem* item : items) FreeItemRecord(item);
    items.clear();
  }
};

// A copy of an album's bytes from its start (the file's position) to its first stored image,
// read with one call and read back as a memory file: header, blocks, pictures and records
// then cost no system call each. No copy (file() null) for memory kinds or a header that names
// no usable area; the file's position is left at the album's start. The copy is a global block
// read into as it is (no clearing first): a large one is the allocator's huge-page mapping,
// whose first touch costs one page fault per 2 MiB instead of one per 4 KiB.
class RecordArea {
 public:
  explicit RecordArea(MemFile* file) {
    if (kqGetFileTypeMem(file) != MEMFILE_HANDLE || kqGetFilePosMem(file, &start_) != 1) return;
    BYTE header[ALBUMFILEHEADER_SIZE];
    DWORD read = 0;
    if (kqReadFileMem(file, header, ALBUMFILEHEADER_SIZE, &read, nullptr) == 1) {
      AlbumFileHeader h{};
      DecodeAlbumHeader(header, &h);
      uint64_t size = h.itemImageBase;
      uint64_t rest = AlbumBytesLeft(file);
      if (size >= ALBUMFILEHEADER_SIZE && size - ALBUMFILEHEADER_SIZE > rest)
        size = ALBUMFILEHEADER_SIZE + rest;
      if (size >= ALBUMFILEHEADER_SIZE && size <= kAlbumMaxBlock &&
          (bytes_ = static_cast<BYTE*>(GlobalAlloc(GMEM_FIXED, static_cast<SIZE_T>(size))))) {
        memcpy(bytes_, header, ALBUMFILEHEADER_SIZE);
        DWORD tail = static_cast<DWORD>(size) - ALBUMFILEHEADER_SIZE;
        if (kqReadFileMem(file, bytes_ + ALBUMFILEHEADER_SIZE, tail, &read, nullptr) == 1) {
          block_ = bytes_;
          memory_ = kqAllocFileMem(MEMFILE_BUFFER, &block_, static_cast<DWORD>(size));
        }
      }
    }
    kqSetFilePosMem(file, start_);
  }
  ~RecordArea() {
    kqFreeFileMem(memory_);
    if (bytes_) GlobalFree(bytes_);
  }
  RecordArea(const RecordArea&) = delete;
  RecordArea& operator=(const RecordArea&) = delete;

  MemFile* file() const { return memory_; }
  // Puts the real file's position where reading it directly would have left it.
  bool Follow(MemFile* file) const {
    DWORD end = 0;
    return kqGetFilePosMem(memory_, &end) == 1 && kqSetFilePosMem(file, start_ + end) == 1;
  }

 private:
  DWORD start_ = 0;
  BYTE* bytes_ = nullptr;
  BYTE* block_ = nullptr;
  MemFile* memory_ = nullptr;
};

// Reads every item record (and the extension records) into new records; stops at the first
// unreadable one. False only when memory runs out before anything could be read.
bool ReadItems(MemFile* file, const AlbumFileHeader& h, const DriveMove& move, Staged* staged,
               bool* partial) {
  for (DWORD k = 0; k < h.itemCount; ++k) {
    OverviewItem* item = NewItemRecord();
    if (!item) return false;
    staged->items.push_back(item);
    if (kqImageOV_ReadItemHeader(file, 1, item) < 1) {
      staged->items.pop_back();
      FreeItemRecord(item);
      *partial = true;
      return true;
    }
    item->tag = OVERVIEW_ITEM_TAG;
    item->storedInAlbum = 1;
    item->backColor = -1;
    if (item->ext && item->containerType == 0 && item->imageType == 42) item->imageType = 43;
    ApplyMove(move, item->path);
  }
  if (!h.firstExOffset) return true;
  for (OverviewItem* item : staged->items) {
    AlbumItemExRecord ex{};
    if (kqImageOV_ReadItemHeaderEx(file, 1, &ex) < 1) {
      *partial = true;
      return true;
    }
    item->readParamCount = ex.readParamCount;
    memcpy(item->readParams, ex.readParams, sizeof item->readParams);
    item->backColor = ex.backColor;
    item->hiddenFlags = ex.itemValue;
    kqFree(item->alpha.alphaDib);
    item->alpha = ex.alpha;
  }
  return true;
}

// True when every stored image the records name lies inside the album's bytes (from `start`,
// the album's first byte, to the end of the file). An album cut short or whose records do not
// match its header fails this, however whole its records are.
bool StoredImagesInside(MemFile* file, DWORD start, const AlbumFileHeader& h,
                        const Staged& staged) {
  DWORD high = 0;
  DWORD low = kqGetFileSizeMem(file, &high);
  if (low == 0xFFFFFFFF) return true;  // a size not known: the images are read as they come
  const uint64_t size = static_cast<uint64_t>(high) << 32 | low;
  for (const OverviewItem* item : staged.items) {
    if (!item->storedSize) continue;
    uint64_t end = uint64_t{start} + h.itemImageBase + item->storedOffset + item->storedSize;
    if (end > size) return false;
  }
  return true;
}

void RebaseItems(OverviewControl* c, const AlbumFileHeader& h, const DriveMove& move,
                 Staged* staged) {
  if (!(h.optionFlags & ALBFLAG_FOLDERPATHS) || !h.folder || !h.folder[0] || !c->albumPath[0])
    return;
  ApplyMove(move, h.folder);
  std::string newFolder = FolderOf(FullPath(c->albumPath));
  DWORD drives = GetLogicalDrives();
  for (OverviewItem* item : staged->items) {
    if (!item->path) continue;
    std::string moved = Rebased(h.folder, newFolder, item->path, drives);
    if (!moved.empty()) SetItemPath(item, moved.c_str(), moved.size());
  }
}

void Progress(HWND hwnd, int kind, int state, int current, int total) {
  ProgressState progress{state, current, total};
  kqSendMsg(hwnd, RegisteredMessageId(RM_PROGRESS), kind, reinterpret_cast<LPARAM>(&progress));
}

// The header and every record read into `h` and `staged`: ALBCHK_ACCEPT, else the reader's
// result with nothing left allocated.
int StageAlbum(OverviewControl* c, HWND hwnd, MemFile* file, bool skipCheck, AlbumFileHeader* h,
               DriveMove* move, Staged* staged, bool* partial) {
  *partial = false;
  AlbumStep step = StepOf(kqImageOV_CheckFormat(file));
  if (step == AlbumStep::kDone) step = StepOf(kqImageOV_ReadFileHeader(file, 1, h));
  if (step != AlbumStep::kDone) return AlbumResult(step);
  int check = skipCheck ? ALBCHK_ACCEPT : VersionCheck(c, hwnd, h->version ? h->version : 1);
  if (check == ALBCHK_ACCEPT && !UsableLayout(*h)) check = 1;
  *move = CdromMove(*h, c);
  if (check == ALBCHK_ACCEPT && !ReadItems(file, *h, *move, staged, partial)) check = 1;
  if (check != ALBCHK_ACCEPT) {
    staged->Clear();
    FreeAlbumHeader(h);
  }
  return check;
}

// Staging from a copy of the record area when there is one. Only a whole, accepted read of the
// copy stands (it reads the same bytes as the file); anything else is staged again from the
// file itself, so every damaged album is judged from the file as before.
int StageBuffered(OverviewControl* c, HWND hwnd, MemFile* file, bool skipCheck, AlbumFileHeader* h,
                  DriveMove* move, Staged* staged, bool* partial) {
  {
    RecordArea area(file);
    if (area.file()) {
      int check = StageAlbum(c, hwnd, area.file(), skipCheck, h, move, staged, partial);
      if (check == ALBCHK_ACCEPT && !*partial && area.Follow(file)) return check;
      if (check == ALBCHK_ACCEPT) {
        staged->Clear();
        FreeAlbumHeader(h);
      }
    }
  }
  return StageAlbum(c, hwnd, file, skipCheck, h, move, staged, partial);
}

// The album reader: 0 read (partial when a record could not be read), 1 not an album or
// unusable, ALBCHK_READONLY, ALBCHK_FOREIGN, -1 file error. Nothing of the control changes
// unless the result is 0.
int ReadAlbum(OverviewControl* c, HWND hwnd, MemFile* file, bool skipCheck, bool* partial) {
  *partial = false;
  if (!file) return -1;
  AlbumFileHeader h{};
  DriveMove move;
  Staged staged;
  DWORD start = 0;
  kqGetFilePosMem(file, &start);
  int check = StageBuffered(c, hwnd, file, skipCheck, &h, &move, &staged, partial);
  if (check != ALBCHK_ACCEPT) return check;
  if (!StoredImagesInside(file, start, h, staged)) *partial = true;
  RebaseItems(c, h, move, &staged);

  // Everything was read: the control takes the album.
  kqSendMsg(hwnd, OVM_DELETEITEMS, static_cast<WPARAM>(-1), 0);
  TakeLook(c, hwnd, &h);
  kqSendMsg(hwnd, OVM_RESETLOOKUP, 0, 0);
  kqSendMsg(hwnd, OVM_RECALCLAYOUT, 0, 0);
  kqSendMsg(hwnd, OVM_UPDATEITEMSPERLINE, 0, 0);
  kqSendMsg(hwnd, OVM_INVALIDATEVIEW, 0, 0);
  int count = static_cast<int>(staged.items.size());
  bool shown = false;
  if (count > 0) {
    Progress(hwnd, PROGRESS_OP_READALBUM, PROGRESS_BEGIN, 0, count);
    if (InsertItemTable(hwnd, 0, staged.items.data(), count)) {
      staged.items.clear();
      shown = true;
    } else {
      *partial = true;
    }
    Progress(hwnd, PROGRESS_OP_READALBUM, PROGRESS_END, count, count);
  }
  if (*partial) SetStyleBits(hwnd, c, 0xFFFFFFFF, OVS_READONLY);
  if (shown) {
    kqSendMsg(hwnd, OVM_LOADFRAMEPICTURE, 0, 0);
    kqSendMsg(hwnd, OVM_UPDATESCROLLBARS, 0, 0);
    kqSendMsg(hwnd, OVM_ENSUREVISIBLE, 0, 0);
    if (OnControlThread(c)) kqImageOV_InvalidateRect(hwnd, nullptr, FALSE);
  }
  kqFree(h.folder);
  kqSendMsg(hwnd, OVM_SETMODIFIED, 0, 0);
  return 0;
}

// The message box of a failed read (not in quiet mode); true when the user accepts the offer
// to open read-only.
bool ReportRead(OverviewControl* c, HWND hwnd, int result, const char* path) {
  if (Quiet(c)) return false;
  std::string caption = std::string("読み込みエラー: ") + path;
  switch (result) {
    case ALBCHK_READONLY:
      return Box(hwnd,
                 "アルバムファイルのバージョンが違います。\n読み取り専用モードでオープンしますか？",
                 caption, MB_OKCANCEL | MB_ICONEXCLAMATION) == IDOK;
    case ALBCHK_FOREIGN:
      Box(hwnd,
          "アルバムファイルのバージョンが違います。\n作成したアプリケーションでオープンして下さい"
          "。",
          caption, MB_OK | MB_ICONEXCLAMATION);
      return false;
    case 1:
      Box(hwnd, "アルバムファイルではありません。\nファイルの読み込みができませんでした。", caption,
          MB_OK | MB_ICONEXCLAMATION);
      return false;
    default:
      Box(hwnd, "", caption, MB_OK | MB_ICONEXCLAMATION);
      return false;
  }
}

// An album read only in part opens read-only; the user is told.
void ReportPartial(OverviewControl* c, HWND hwnd, const char* path) {
  if (!Quiet(c))
    Box(hwnd, "ファイルの読み込みができませんでした。", std::string("読み込みエラー: ") + path,
        MB_OK | MB_ICONEXCLAMATION);
}

LRESULT OnReadAlbum(OverviewControl* c, HWND hwnd, UINT, WPARAM wParam, LPARAM lParam) {
  bool partial = false;
  return ReadAlbum(c, hwnd, reinterpret_cast<MemFile*>(lParam), wParam != 0, &partial);
}

// ---- writing ------------------------------------------------------------------------------

AlbumFileHeader BuildHeader(OverviewControl* c, HWND hwnd, WORD version) {
  AlbumFileHeader h{};
  memcpy(h.magic, "ALBHDR", 6);
  h.version = version;
  h.itemImageType = static_cast<DWORD>(c->storedImageType);
  h.style = static_cast<DWORD>(GetWindowLongA(hwnd, GWL_STYLE)) & 0xFFFF;
  h.viewFlags = c->viewFlags & 0xFFFF;
  h.userData = c->userData;
  h.userDataSize = c->userData ? static_cast<DWORD>(c->userDataSize) : 0;
  h.memo = reinterpret_cast<BYTE*>(c->albumMemo.text);
  h.memoSize = c->albumMemo.text ? static_cast<DWORD>(c->albumMemo.length) : 0;
  h.backName = c->backPictureName.text;
  h.backNameSize = h.backName ? static_cast<DWORD>(c->backPictureName.length) : 0;
  h.margins = c->margins;
  h.itemCount = static_cast<DWORD>(c->itemCount);
  h.items = c->items;
  for (int k = 0; k < c->itemCount; ++k) h.emptySlots += c->items[k] ? 0 : 1;
  h.frameName = c->framePictureName.text;
  h.frameNameSize =
      h.frameName && h.frameName != kBuiltIn ? static_cast<DWORD>(c->framePictureName.length) : 0;
  h.layoutKind = static_cast<DWORD>(c->layoutKind);
  h.thumbWidth = c->thumbWidth, h.thumbHeight = c->thumbHeight;
  h.frameWidth = c->frameWidth, h.frameHeight = c->frameHeight;
  h.frameImageRect = c->frameImageRect;
  h.gapX = c->gapX, h.gapY = c->gapY;
  h.pictureSourceX = c->pictureSourceX, h.pictureSourceY = c->pictureSourceY;
  h.cellsPerLineRow = c->cellsPerLineRow, h.cellsPerLineCol = c->cellsPerLineCol;
  h.focusItem = c->focusItem;
  h.colorTable = c->colorTable;
  h.colorTableCount = c->colorTable ? static_cast<DWORD>(c->colorTableCount) : 0;
  h.imageAreaColor = c->imageAreaColor;
  h.cellColor = c->cellColor;
  h.backColor = c->backColor;
  h.attachedColor = c->attachedColor;
  h.selFrameColor = c->selFrameColor;
  h.selFrameWidth = c->selFrameWidth;
  h.picture1 = c->backPicture;
  h.picture2 = c->framePicture;
  h.designExtra = c->designExtra;
  h.driveCount = 26;
  memcpy(h.driveTypes, c->driveTypes, 26);
  h.optionFlags = c->readFlags;
  LPSTR folder = static_cast<LPSTR>(c->readPointer);
  if ((c->readFlags & ALBFLAG_FOLDERPATHS) && folder) {
    h.folder = folder;
    h.folderSize = static_cast<WORD>(strlen(folder) + 1);
  }
  h.filter = static_cast<DWORD>(c->itemFilter);
  memcpy(h.transparent, c->readBytes, 4);
  return h;
}

constexpr size_t kPendingBlock = 1 << 20;
// The largest run of stored images copied from file to file at once.
constexpr uint64_t kRunBlock = 8 << 20;

// The output waiting to be written (written once it reaches kPendingBlock): a global block
// filled by copies and reads, never cleared. Its first block is 2 MiB, one of the allocator's
// huge-page mappings, whose first touch costs one page fault instead of one per 4 KiB.
class Pending {
 public:
  Pending() = default;
  Pending(const Pending&) = delete;
  Pending& operator=(const Pending&) = delete;
  ~Pending() {
    if (data_) GlobalFree(data_);
  }
  const BYTE* data() const { return data_; }
  size_t size() const { return size_; }
  void clear() { size_ = 0; }
  // `n` more bytes at the end of the output, to be filled by the caller; null when there is
  // no memory for them.
  BYTE* Extend(size_t n) {
    if (n > capacity_ - size_) {
      const size_t want = std::max({size_ + n, capacity_ * 2, 2 * kPendingBlock});
      auto* grown = static_cast<BYTE*>(GlobalAlloc(GMEM_FIXED, want));
      if (!grown) return nullptr;
      if (size_) memcpy(grown, data_, size_);
      if (data_) GlobalFree(data_);
      data_ = grown;
      capacity_ = want;
    }
    BYTE* at = data_ + size_;
    size_ += n;
    return at;
  }

 private:
  BYTE* data_ = nullptr;
  size_t size_ = 0, capacity_ = 0;
};

// Appends `size` bytes at `position` of a file to the output waiting to be written.
int Append(MemFile* from, DWORD position, DWORD size, Pending* pending) {
  if (kqSetFilePosMem(from, position) != 1) return -1;
  BYTE* at = pending->Extend(size);
  if (!at) return 0;
  DWORD moved = 0;
  return kqReadFileMem(from, at, size, &moved, nullptr);
}

int WriteAll(MemFile* to, const BYTE* bytes, size_t count) {
  DWORD written = 0;
  return count == 0 || kqWriteFileMem(to, bytes, static_cast<DWORD>(count), &written, nullptr) == 1
             ? 1
             : -1;
}

// Writes the waiting output once it reaches the block size (or always, `all`).
int Flush(MemFile* to, Pending* pending, bool all) {
  if (!all && pending->size() < kPendingBlock) return 1;
  int answer = WriteAll(to, pending->data(), pending->size());
  pending->clear();
  return answer;
}

// Stored images copied from the album file through a block read ahead: images saved in
// order lie one after another, so one read serves many. Each image still reads whole or
// gives the result its own read would have given.
class AlbumImages {
 public:
  int Append(MemFile* from, DWORD position, DWORD size, Pending* pending) {
    if (position < start_ || uint64_t{position} + size > uint64_t{start_} + ahead_.size()) {
      constexpr DWORD kAhead = 2 << 20;
      ahead_.clear();
      if (kqSetFilePosMem(from, position) != 1) return -1;
      const DWORD want = size > kAhead ? size : kAhead;
      // The block is read into as it is: no clearing of megabytes before every read.
      if (want > capacity_) {
        buffer_.reset(static_cast<BYTE*>(GlobalAlloc(GMEM_FIXED, want)));
        if (!buffer_) {
          capacity_ = 0;
          return 0;
        }
        capacity_ = want;
      }
      DWORD got = 0;
      int answer = kqReadFileMem(from, buffer_.get(), want, &got, nullptr);
      ahead_ = Span{buffer_.get(), answer < 0 ? 0 : got};
      start_ = position;
      if (answer < 0) return -1;
      if (got < size) return 0;
    }
    BYTE* at = pending->Extend(size);
    if (!at) return 0;
    if (size) memcpy(at, ahead_.data() + (position - start_), size);
    return 1;
  }

 private:
  struct Span {
    const BYTE* bytes = nullptr;
    DWORD length = 0;
    const BYTE* data() const { return bytes; }
    size_t size() const { return length; }
    void clear() { length = 0; }
  };
  struct Free {
    void operator()(BYTE* p) const { GlobalFree(p); }
  };
  DWORD start_ = 0;
  std::unique_ptr<BYTE, Free> buffer_;
  DWORD capacity_ = 0;
  Span ahead_;
};

// One stored image added to the output: from the album file or from the stream, under the
// image mutex (every seek and read of either holds it: the thumbnail builder reads both).
int CopyStoredImage(OverviewControl* c, HWND hwnd, const OverviewItem& item, AlbumImages* album,
                    Pending* pending) {
  ControlLock lock(hwnd, OVMUTEX_IMAGE);
  if (!lock) return 0;
  if (item.storedInAlbum) {
    if (!c->albumFile) return 0;
    uint64_t at = uint64_t{static_cast<DWORD>(c->albumValue)} + item.storedOffset;
    return at > 0xFFFFFFFF
               ? 0
               : album->Append(c->albumFile, static_cast<DWORD>(at), item.storedSize, pending);
  }
  if (!c->streamFile) return 0;
  return Append(c->streamFile, item.storedOffset, item.storedSize, pending);
}

// The records on their way to the file: put together in a block of memory that goes to the
// file each time it holds kPendingBlock bytes at the end of a record, so that they take about
// one block of memory however many items there are, and the file still sees large writes.
// With a read-back, the records of a block are read back through the album reader before the
// block goes, while they are still in the cache: each must end where the writer ended it; an
// item record must give the place the writer gave it (then the places need no second pass over
// the file), an extension record every field as it was written, its mask read as a reader
// reads it.
class RecordSink {
 public:
  RecordSink(MemFile* file, DWORD p0, RecordsReadBack* readBack)
      : file_(file), p0_(p0), readBack_(readBack) {
    memory_ = kqAllocFileMem(MEMFILE_GLOBAL, &block_, 0);
    // The block is made once at about its greatest size: grown step by step it would be
    // copied into fresh memory many times.
    if (memory_ && kqSetFilePosMem(memory_, kPendingBlock + kPendingBlock / 8) == 1)
      kqSetFilePosMem(memory_, 0);
  }
  ~RecordSink() {
    kqFreeFileMem(memory_);
    kqFree(block_);
  }
  RecordSink(const RecordSink&) = delete;
  RecordSink& operator=(const RecordSink&) = delete;

  MemFile* file() const { return file_; }
  MemFile* memory() const { return memory_; }
  RecordsReadBack* readBack() const { return readBack_; }
  // Where the next byte goes in the block, and in the file.
  DWORD Held() const {
    DWORD at = 0;
    kqGetFilePosMem(memory_, &at);
    return at;
  }
  DWORD Position() const { return p0_ + handed_ + Held(); }
  // The item record that starts at `start` in the block, just written with its place.
  void ItemRecord(DWORD start, DWORD offset, DWORD size) {
    if (readBack_) written_.push_back({start, Held(), offset, size});
  }
  // The extension record that starts at `start` in the block, just written as `record`.
  void ExRecord(DWORD start, const AlbumItemExRecord& record) {
    if (!readBack_) return;
    WrittenEx ex{start, Held(), {}};
    EncodeAlbumExRecord(record, ex.raw);
    writtenEx_.push_back(ex);
  }
  // After a record: the block goes to the file once it is full (`all`: whatever it holds).
  // Incomplete when the records do not read back.
  AlbumStep Hand(bool all) {
    const DWORD held = Held();
    if (!all && held < kPendingBlock) return AlbumStep::kDone;
    if (readBack_ && !ReadBack(held)) return AlbumStep::kIncomplete;
    if (WriteAll(file_, block_, held) != 1) return AlbumStep::kFileError;
    handed_ += held;
    return kqSetFilePosMem(memory_, 0) == 1 ? AlbumStep::kDone : AlbumStep::kFileError;
  }

 private:
  struct Written {
    DWORD start, end, offset, size;
  };
  struct WrittenEx {
    DWORD start, end;
    BYTE raw[ALBUMITEMEXRECORD_SIZE];  // the record's fields as written
  };

  bool ReadBack(DWORD held) {
    BYTE* view = block_;
    MemFile* memory = held ? kqAllocFileMem(MEMFILE_BUFFER, &view, held) : nullptr;
    bool ok = held == 0 || memory != nullptr;
    OverviewItem record{};
    for (const Written& w : written_) {
      DWORD end = 0;
      ok = ok && kqSetFilePosMem(memory, w.start) == 1 &&
           kqImageOV_ReadItemHeader(memory, 0, &record) == 1 &&
           kqGetFilePosMem(memory, &end) == 1 && end == w.end && record.storedOffset == w.offset &&
           record.storedSize == w.size;
    }
    for (const WrittenEx& w : writtenEx_) {
      AlbumItemExRecord ex{};
      DWORD end = 0;
      BYTE raw[ALBUMITEMEXRECORD_SIZE];
      ok = ok && kqSetFilePosMem(memory, w.start) == 1 &&
           kqImageOV_ReadItemHeaderEx(memory, 1, &ex) == 1 && kqGetFilePosMem(memory, &end) == 1 &&
           end == w.end;
      if (ok) {
        EncodeAlbumExRecord(ex, raw);
        ok = memcmp(raw, w.raw, sizeof raw) == 0;
      }
      kqFree(ex.alpha.alphaDib);
    }
    kqFreeFileMem(memory);
    written_.clear();
    writtenEx_.clear();
    return ok;
  }

  MemFile* file_;
  DWORD p0_;
  RecordsReadBack* readBack_;
  BYTE* block_ = nullptr;
  MemFile* memory_ = nullptr;
  DWORD handed_ = 0;
  std::vector<Written> written_;
  std::vector<WrittenEx> writtenEx_;
};

// The album up to its stored images (header, blocks, pictures, item and extension records)
// written through the sink, which starts at the album's position; incomplete also when the
// records do not read back.
AlbumStep WriteRecords(OverviewControl* c, HWND hwnd, RecordSink* sink) {
  MemFile* file = sink->memory();
  const DWORD p0 = sink->Position();
  AlbumFileHeader h = BuildHeader(c, hwnd, WrittenVersion(c));
  if (kqImageOV_GetFileSize(&h) == 0) return AlbumStep::kIncomplete;
  AlbumStep step = StepOf(kqImageOV_WriteFileHeader(file, &h));
  if (step != AlbumStep::kDone) return step;
  const DWORD first = sink->Position();
  DWORD offset = 0;
  for (int k = 0; k < c->itemCount; ++k) {
    if (!c->items[k]) continue;
    OverviewItem record = *c->items[k];
    record.tag = ALBUMITEMRECORD_SIZE;
    record.storedOffset = offset;
    offset += record.storedSize;
    if (c->readFlags & ALBFLAG_NOITEMFILTERS) record.filter = 0;
    const DWORD start = sink->Held();
    const int answer = kqImageOV_WriteItemHeader(file, &record);
    if (answer == 1) sink->ItemRecord(start, record.storedOffset, record.storedSize);
    step = answer == 1 ? sink->Hand(false) : StepOf(answer);
    if (step != AlbumStep::kDone) return step;
  }
  const DWORD firstEx = sink->Position();
  for (int k = 0; k < c->itemCount; ++k) {
    const OverviewItem* item = c->items[k];
    if (!item) continue;
    AlbumItemExRecord ex{};
    ex.readParamCount = item->readParamCount;
    memcpy(ex.readParams, item->readParams, sizeof ex.readParams);
    ex.backColor = item->backColor;
    ex.itemValue = item->hiddenFlags;
    ex.alpha = item->alpha;
    const DWORD start = sink->Held();
    const int answer = kqImageOV_WriteItemHeaderEx(file, &ex);
    if (answer == 1) sink->ExRecord(start, ex);
    step = answer == 1 ? sink->Hand(false) : StepOf(answer);
    if (step != AlbumStep::kDone) return step;
  }
  const DWORD base = sink->Position();
  step = sink->Hand(true);
  if (step != AlbumStep::kDone) return step;
  const bool moved = first - p0 != h.firstItemOffset || firstEx - p0 != h.firstExOffset ||
                     base - p0 != h.itemImageBase;
  h.firstItemOffset = first - p0;
  h.firstExOffset = firstEx - p0;
  h.itemImageBase = base - p0;
  BYTE raw[ALBUMFILEHEADER_SIZE];
  EncodeWrittenHeader(h, raw);
  if (moved) {
    MemFile* out = sink->file();
    DWORD written = 0;
    if (kqSetFilePosMem(out, p0) != 1 ||
        kqWriteFileMem(out, raw, sizeof raw, &written, nullptr) != 1 ||
        kqSetFilePosMem(out, base) != 1)
      return AlbumStep::kFileError;
  }
  if (RecordsReadBack* readBack = sink->readBack()) {
    // What a reader takes from the header as written: where the records and images lie.
    AlbumFileHeader back{};
    DecodeAlbumHeader(raw, &back);
    if (memcmp(raw, "ALBHDR", 6) != 0 || back.itemImageBase != h.itemImageBase ||
        back.firstItemOffset != h.firstItemOffset)
      return AlbumStep::kIncomplete;
    readBack->imageBase = back.itemImageBase;
  }
  return AlbumStep::kDone;
}

}  // namespace

void albumdoc::BuildMissingThumbnails(OverviewControl* c, HWND hwnd) {
  // The items without a stored image are found under the mutexes (an add or a listing on
  // another thread changes the table meanwhile); each is built by its index afterwards, which
  // builds nothing for an item that has one by then.
  std::vector<int> missing;
  {
    ControlLock frameBuffer(hwnd, OVMUTEX_FRAMEBUFFER);
    ControlLock image(hwnd, OVMUTEX_IMAGE);
    if (!frameBuffer || !image) return;
    for (int k = 0; k < c->itemCount; ++k)
      if (c->items[k] && c->items[k]->storedSize == 0) missing.push_back(k);
  }
  for (int k : missing) kqSendMsg(hwnd, OVM_BUILDITEMTHUMB, k, 0);
}

int albumdoc::WriteAlbum(OverviewControl* c, HWND hwnd, MemFile* file) {
  if (!file) return -1;
  AlbumWriteCount writing;
  BuildMissingThumbnails(c, hwnd);
  return WriteAlbumAsItIs(c, hwnd, file);
}

// The records are put together in memory a block at a time and the stored images gathered in
// large blocks, so the file sees a few large writes. Both are taken from one view of the
// items: the item table, the items' fields and their stored places change only under the
// frame-buffer or the image mutex (adds, listings and the thumbnail builder run on other
// threads), and both are held from the header to the last image.
int albumdoc::WriteAlbumAsItIs(OverviewControl* c, HWND hwnd, MemFile* file,
                               RecordsReadBack* readBack) {
  if (!file) return -1;
  AlbumWriteCount writing;
  DWORD p0 = 0;
  if (kqGetFilePosMem(file, &p0) != 1) return -1;
  ControlLock frameBuffer(hwnd, OVMUTEX_FRAMEBUFFER);
  ControlLock image(hwnd, OVMUTEX_IMAGE);
  if (!frameBuffer || !image) return 1;
  int result = -1;
  DWORD error = ERROR_SUCCESS;
  {
    RecordSink sink(file, p0, readBack);
    if (sink.memory()) result = AlbumResult(WriteRecords(c, hwnd, &sink));
    error = GetLastError();  // why the write failed; freeing the block clears it
  }
  if (result != 0) {
    SetLastError(error);
    return result;
  }
  Progress(hwnd, PROGRESS_OP_WRITEALBUM, PROGRESS_BEGIN, 0, c->itemCount);
  AlbumImages album;
  Pending pending;
  // Between two files the images that lie one after another in the album file are copied as
  // one run, file to file by the kernel, once the run ends (the output waiting in memory
  // first); a run that comes up short is an incomplete album, as a short image read is.
  const bool direct = c->albumFile && kqGetFileTypeMem(c->albumFile) == MEMFILE_HANDLE &&
                      kqGetFileTypeMem(file) == MEMFILE_HANDLE;
  uint64_t runStart = 0, runLength = 0;
  auto copyRun = [&]() -> int {
    if (runLength == 0) return 1;
    const DWORD length = static_cast<DWORD>(runLength);
    runLength = 0;
    if (Flush(file, &pending, true) != 1) return -1;
    DWORD copied = 0;
    if (!PfCopyFileBytes(kqGetFileHandleMem(c->albumFile), runStart, length,
                         kqGetFileHandleMem(file), &copied))
      return -1;
    return copied == length ? 1 : 0;
  };
  for (int k = 0; k < c->itemCount && result == 0; ++k) {
    const OverviewItem* item = c->items[k];
    if (!item || item->storedSize == 0) continue;
    Progress(hwnd, PROGRESS_OP_WRITEALBUM, PROGRESS_STEP, k + 1, c->itemCount);
    int answer;
    if (direct && item->storedInAlbum) {
      const uint64_t at = uint64_t{static_cast<DWORD>(c->albumValue)} + item->storedOffset;
      if (at > 0xFFFFFFFF) {
        answer = 0;
      } else if (runLength != 0 && at == runStart + runLength &&
                 runLength + item->storedSize <= kRunBlock) {
        runLength += item->storedSize;
        answer = 1;
      } else {
        answer = copyRun();
        runStart = at;
        runLength = item->storedSize;
      }
    } else {
      answer = copyRun();
      if (answer == 1) answer = CopyStoredImage(c, hwnd, *item, &album, &pending);
      if (answer == 1) answer = Flush(file, &pending, false);
    }
    if (answer != 1) result = answer < 0 ? -1 : 1;
  }
  if (result == 0) {
    const int answer = copyRun();
    if (answer != 1) result = answer < 0 ? -1 : 1;
  }
  if (result == 0 && Flush(file, &pending, true) != 1) result = -1;
  Progress(hwnd, PROGRESS_OP_WRITEALBUM, PROGRESS_END, c->itemCount, c->itemCount);
  if (result == 0) kqSendMsg(hwnd, OVM_SETMODIFIED, 0, 0);
  return result;
}

namespace {

LRESULT OnWriteAlbum(OverviewControl* c, HWND hwnd, UINT, WPARAM, LPARAM lParam) {
  return WriteAlbum(c, hwnd, reinterpret_cast<MemFile*>(lParam));
}

LRESULT OnGetAlbumFileSize(OverviewControl* c, HWND hwnd, UINT, WPARAM, LPARAM) {
  // The header counts the item table's empty slots: read under the table's mutexes.
  ControlLock frameBuffer(hwnd, OVMUTEX_FRAMEBUFFER);
  ControlLock image(hwnd, OVMUTEX_IMAGE);
  if (!frameBuffer || !image) return 0;
  AlbumFileHeader h = BuildHeader(c, hwnd, 0);
  return kqImageOV_GetFileSize(&h);
}

}  // namespace

namespace {

// ---- new, open, memory --------------------------------------------------------------------

LRESULT OnNewAlbum(OverviewControl* c, HWND hwnd, UINT, WPARAM wParam, LPARAM lParam) {
  const char* path = reinterpret_cast<const char*>(lParam);
  if (path && !path[0]) path = nullptr;
  const std::string full = path ? FullPath(path) : std::string();
  MemFile* file = nullptr;
  while (path) {
    if (!FitsAlbumPath(full)) {
      // A name the control could not hold whole is never opened under a cut one.
      SetLastError(ERROR_FILENAME_EXCED_RANGE);
    } else if (ReadOnly(hwnd)) {
      file = OpenFile(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING,
                      FILE_ATTRIBUTE_NORMAL);
      if (file && FileSize(file) == 0) CloseFile(file);
    } else {
      file = OpenFile(path, GENERIC_READ, FILE_SHARE_READ, CREATE_NEW, FILE_ATTRIBUTE_NORMAL);
    }
    if (file) break;
    if (!RetryBox(c, hwnd, "オープンエラー: ", path)) return 0;
  }
  kqSendMsg(hwnd, OVM_DELETEITEMS, static_cast<WPARAM>(-1), 0);
  CloseAlbumFileLocked(c, hwnd);
  c->storedImageType = IMGTYPE_JPEG;
  SetStyleBits(hwnd, c, ~static_cast<DWORD>(OVS_READONLY), 0);
  SetAlbumFile(c, hwnd, file);
  snprintf(c->albumPath, sizeof c->albumPath, "%s", full.c_str());
  if (wParam) {
    OverviewSettings s{};
    s.size = OVERVIEWSETTINGS_SIZE;
    if (kqSendMsg(hwnd, OVM_GETSETTINGS, 0, reinterpret_cast<LPARAM>(&s))) {
      const FrameDefaults& f = s.framesInForce ? *s.framesInForce : s.frames[0];
      const SpacingDefaults& g = s.spacingInForce ? *s.spacingInForce : s.spacing[0];
      kqSendMsg(hwnd, OVM_SETITEMSPERLINE,
                s.cellsPerLineInForce ? *s.cellsPerLineInForce : s.cellsPerLineRow, 0);
      CHAR name[MAX_PATH];
      memcpy(name, f.frameFile, sizeof name);
      FramePicture frame{
          FRAMEPICTURE_SIZE, f.frameKind, static_cast<INT>(strlen(name) + 1), name, f.frameWidth,
          f.frameHeight,     f.imageRect};
      kqSendMsg(hwnd, OVM_SETFRAMEPICTURE, 0, reinterpret_cast<LPARAM>(&frame));
      INT thumb[2] = {f.thumbWidth, f.thumbHeight};
      kqSendMsg(hwnd, OVM_SETTHUMBSIZE, 0, reinterpret_cast<LPARAM>(thumb));
      INT gap[2] = {g.gapX, g.gapY};
      kqSendMsg(hwnd, OVM_SETCELLGAP, 0, reinterpret_cast<LPARAM>(gap));
      kqSendMsg(hwnd, OVM_SETMARGINS, 0, reinterpret_cast<LPARAM>(&g.margins));
      kqSendMsg(hwnd, OVM_SETBACKPICTURE, 0,
                reinterpret_cast<LPARAM>(s.backPictureFile[0] ? s.backPictureFile : nullptr));
      kqSendMsg(hwnd, OVM_SETBACKCOLOR, 0, s.backColor);
      OverviewColors colours{OVERVIEWCOLORS_SIZE, s.imageAreaColor,
                             s.cellColor,         s.attachedColor,
                             s.selFrameColor,     static_cast<DWORD>(s.selFrameWidth)};
      kqSendMsg(hwnd, OVM_SETCOLORS, 0, reinterpret_cast<LPARAM>(&colours));
      kqSendMsg(hwnd, OVM_SETVIEWFLAGS, s.viewFlags, 0);
      kqSendMsg(hwnd, OVM_LOADFRAMEPICTURE, 0, 0);
    }
  }
  StateChanged(hwnd);
  return 1;
}

LRESULT OnOpenAlbum(OverviewControl* c, HWND hwnd, UINT, WPARAM wParam, LPARAM lParam) {
  const char* given = reinterpret_cast<const char*>(lParam);
  if (!given || !given[0]) return 0;
  std::string path = given;
  char longPath[MAX_PATH];
  if (GetFileAttributesA(given) != INVALID_FILE_ATTRIBUTES &&
      kqGetLongPathName(given, longPath, sizeof longPath))
    path = longPath;
  const std::string full = FullPath(path.c_str());
  LRESULT result = 0;
  for (;;) {
    MemFile* file = nullptr;
    for (;;) {
      if (!FitsAlbumPath(full))
        // A name the control could not hold whole is never opened under a cut one.
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
      else if (ReadOnly(hwnd))
        file = OpenFile(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL);
      else
        file = OpenFile(path.c_str(), GENERIC_READ, FILE_SHARE_READ, OPEN_ALWAYS,
                        FILE_ATTRIBUTE_NORMAL);
      if (file || !RetryBox(c, hwnd, "オープンエラー: ", path.c_str())) break;
    }
    if (!file) break;
    if (FileSize(file) == 0) {
      if (ReadOnly(hwnd)) {
        CloseFile(file);
        break;
      }
      CloseAlbumFile(file, path);  // only the empty file it opened
      result = kqSendMsg(hwnd, OVM_NEWALBUM, 0, reinterpret_cast<LPARAM>(path.c_str()));
      break;
    }
    MemFile* old = c->albumFile;
    std::string oldPath = c->albumPath;
    SetAlbumFile(c, hwnd, nullptr);
    snprintf(c->albumPath, sizeof c->albumPath, "%s", full.c_str());
    bool partial = false;
    int read = ReadAlbum(c, hwnd, file, wParam != 0, &partial);
    SetAlbumFile(c, hwnd, old);
    snprintf(c->albumPath, sizeof c->albumPath, "%s", oldPath.c_str());
    if (read == 0) {
      CloseAlbumFileLocked(c, hwnd);
      SetAlbumFile(c, hwnd, file);
      snprintf(c->albumPath, sizeof c->albumPath, "%s", full.c_str());
      if (!ReadOnly(hwnd)) RemoveStaleTemporaries(FolderOf(full));
      StateChanged(hwnd);
      if (partial) ReportPartial(c, hwnd, full.c_str());
      result = 1;
      break;
    }
    CloseFile(file);
    if (!ReportRead(c, hwnd, read, full.c_str()) || read != ALBCHK_READONLY) break;
    SetStyleBits(hwnd, c, 0xFFFFFFFF, OVS_READONLY);  // and open again, read-only
  }
  return result;
}

LRESULT OnOpenAlbumMemory(OverviewControl* c, HWND hwnd, UINT, WPARAM wParam, LPARAM lParam) {
  BYTE* block = reinterpret_cast<BYTE*>(lParam);
  if (!block || !wParam || wParam > 0xFFFFFFFF) return 0;
  MemFile* file = kqAllocFileMem(MEMFILE_BUFFER, &block, static_cast<DWORD>(wParam));
  if (!file) return 0;
  MemFile* old = c->albumFile;
  std::string oldPath = c->albumPath;
  SetAlbumFile(c, hwnd, nullptr);
  c->albumPath[0] = 0;
  bool partial = false;
  int read = ReadAlbum(c, hwnd, file, true, &partial);
  SetAlbumFile(c, hwnd, old);
  snprintf(c->albumPath, sizeof c->albumPath, "%s", oldPath.c_str());
  kqFreeFileMem(file);
  if (read != 0) {
    ReportRead(c, hwnd, read == ALBCHK_READONLY ? 1 : read, "");
    return 0;
  }
  CloseAlbumFileLocked(c, hwnd);
  c->albumPath[0] = 0;
  StateChanged(hwnd);
  if (partial) ReportPartial(c, hwnd, "");
  return 1;
}

// ---- path, memo and versions --------------------------------------------------------------

LRESULT OnGetAlbumPath(OverviewControl* c, HWND, UINT, WPARAM, LPARAM lParam) {
  if (!c->albumPath[0]) return 0;
  size_t length = strlen(c->albumPath);
  if (lParam) memcpy(reinterpret_cast<char*>(lParam), c->albumPath, length + 1);
  return static_cast<LRESULT>(length + 1);
}

LRESULT OnSetAlbumMemo(OverviewControl* c, HWND hwnd, UINT, WPARAM wParam, LPARAM lParam) {
  int count = static_cast<int>(wParam);
  if (count < 0 || (count > 0 && !lParam)) return 0;
  LPSTR copy = nullptr;
  if (count > 0) {
    if (!kqAlloc(nullptr, count, &copy)) return 0;
    memcpy(copy, reinterpret_cast<const void*>(lParam), count);
  }
  FreeText(&c->albumMemo);
  c->albumMemo = OverviewText{count, copy};
  kqSendMsg(hwnd, OVM_SETMODIFIED, 1, 0);
  StateChanged(hwnd);
  return 1;
}

LRESULT OnGetAlbumMemo(OverviewControl* c, HWND, UINT, WPARAM, LPARAM lParam) {
  if (!c->albumMemo.text) return 0;
  if (lParam) memcpy(reinterpret_cast<void*>(lParam), c->albumMemo.text, c->albumMemo.length);
  return c->albumMemo.length;
}

LRESULT OnSetFileVersions(OverviewControl* c, HWND, UINT, WPARAM wParam, LPARAM lParam) {
  int count = LOWORD(wParam);
  if (count > 0 && !lParam) return 0;
  WORD* copy = nullptr;
  if (count > 0) {
    if (!kqAlloc(nullptr, count * static_cast<int>(sizeof(WORD)), &copy)) return 0;
    memcpy(copy, reinterpret_cast<const WORD*>(lParam), count * sizeof(WORD));
  }
  kqFree(c->fileVersions);
  c->fileVersions = copy;
  c->fileVersionCount = count;
  return 1;
}

LRESULT OnGetFileVersions(OverviewControl* c, HWND, UINT, WPARAM wParam, LPARAM lParam) {
  WORD own = WrittenVersion(c);
  const WORD* list = c->fileVersionCount > 0 ? c->fileVersions : &own;
  int count = c->fileVersionCount > 0 ? c->fileVersionCount : 1;
  WORD* out = reinterpret_cast<WORD*>(lParam);
  if (!out) return count;
  int n = std::min(static_cast<int>(wParam), count);
  if (n <= 0) return 0;
  memcpy(out, list, n * sizeof(WORD));
  return n;
}

const OvRegister kAlbumdocHandlers{{OVM_NEWALBUM, &OnNewAlbum},
                                   {OVM_GETALBUMPATH, &OnGetAlbumPath},
                                   {OVM_OPENALBUM, &OnOpenAlbum},
                                   {OVM_GETALBUMFILESIZE, &OnGetAlbumFileSize},
                                   {OVM_READALBUM, &OnReadAlbum},
                                   {OVM_WRITEALBUM, &OnWriteAlbum},
                                   {OVM_OPENALBUMMEMORY, &OnOpenAlbumMemory},
                                   {OVM_SETALBUMMEMO, &OnSetAlbumMemo},
                                   {OVM_GETALBUMMEMO, &OnGetAlbumMemo},
                                   {OVM_SETFILEVERSIONS, &OnSetFileVersions},
                                   {OVM_GETFILEVERSIONS, &OnGetFileVersions}};

}  // namespace
