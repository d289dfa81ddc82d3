// Saving an album (OVM_SAVEALBUM): the free-space check, the album written through the
// platform's atomic replacement of the file (a temporary beside it, synced, renamed over it, the
// folder synced), and the control taking the saved album: it keeps the file it wrote open and
// reads its stored images from there, whatever another writer puts at the name afterwards.
// The item table and the stored places stay as they were from the first record written until
// the control has taken the saved places (adds and listings on other threads wait). A failed
// save leaves the old album as it was, on disk and open in the control, and sets the last
// error; its box says why (the program that holds the file, where it can be told; the album
// file rewritten in place by another program since the control took it, whose stored images
// are gone). A folder view that shows no album writes one without taking it.
#include <ctype.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "album.h"
#include "albumdoc.h"
#include "core.h"
#include "dispatch.h"
#include "platform/file_holders.h"
#include "uikit.h"

namespace {

using namespace albumdoc;

// How each album file a control took was then, by the file (device and number): its size and
// write time. A rename keeps them, a rewrite in place (`cp other.alb album.alb`) does not.
// The mutex is taken last: nothing else is locked while it is held.
struct NotedFiles {
  std::mutex lock;
  std::map<std::pair<ULONGLONG, ULONGLONG>, std::pair<ULONGLONG, ULONGLONG>> files;
};
NotedFiles& Noted() {
  static NotedFiles* noted = new NotedFiles;
  return *noted;
}

bool StampOf(MemFile* file, PFFILESTAMP* stamp) {
  return file && kqGetFileTypeMem(file) == MEMFILE_HANDLE &&
         PfGetFileStamp(kqGetFileHandleMem(file), stamp);
}

// The note of a file the control lets go for one it saved (each save is a new file: the notes
// stay as many as the albums the controls hold, not as the saves made).
void ForgetAlbumFile(MemFile* file) {
  PFFILESTAMP stamp{};
  if (!StampOf(file, &stamp)) return;
  NotedFiles& noted = Noted();
  std::lock_guard<std::mutex> hold(noted.lock);
  noted.files.erase({stamp.device, stamp.index});
}

// Whether another program has rewritten the album file the control holds since the control
// took it, while stored images of the items lie in it: those are gone, and nothing can be
// saved from them. Unknown (a file taken without a note) counts as unchanged. Called with the
// frame-buffer and image mutexes held (the item table stays as it is).
bool StoredImagesRewritten(const OverviewControl* c) {
  bool stored = false;
  for (int i = 0; i < c->itemCount && !stored; ++i)
    stored = c->items[i] && c->items[i]->storedInAlbum;
  PFFILESTAMP now{};
  if (!stored || !StampOf(c->albumFile, &now)) return false;
  NotedFiles& noted = Noted();
  std::lock_guard<std::mutex> hold(noted.lock);
  const auto found = noted.files.find({now.device, now.index});
  return found != noted.files.end() && found->second != std::make_pair(now.size, now.written);
}

// The program that keeps the file at `path` from being replaced, as a line of a box, or ""
// when it cannot be told.
std::string HolderLine(const std::string& path) {
  char holder[256];
  if (!PfGetFileHolderName(path.c_str(), holder, sizeof holder)) return std::string();
  return std::string("使用中のアプリケーション: ") + holder;
}

// The last error of a refused save in words, for the box that says the save failed ("" for a
// save the user called off: the box asking it has said why).
std::string Reason(DWORD error, const std::string& target) {
  switch (error) {
    case ERROR_CANCELLED:
      return std::string();
    case ERROR_SHARING_VIOLATION: {
      const std::string holder = HolderLine(target);
      return "ファイルが他のアプリケーションで使用中です。" + (holder.empty() ? "" : "\n" + holder);
    }
    case ERROR_FILE_INVALID:
      return "ファイルは開かれた後に他のアプリケーションで変更されています。";
    case ERROR_INVALID_DATA:
      return "アルバムに保存されている画像が読み込めませんでした。";
    default: {
      char message[256];
      kqGetErrorMessage(error, 0, sizeof message, message);
      return message;
    }
  }
}

// The reason as the failed save's box's second line, or "".
std::string Because(DWORD error, const std::string& target) {
  const std::string reason = Reason(error, target);
  return reason.empty() ? reason : "\n" + reason;
}

std::string Kb(uint64_t bytes) { return std::to_string(bytes / 1024); }

// Free space on the file system of the path's folder against the needed size (64-bit
// counts); the messages name the path's drive. A failed check sets the last error (a full
// disk is ERROR_DISK_FULL, a user's abort ERROR_CANCELLED).
bool CheckFreeSpace(OverviewControl* c, HWND hwnd, const std::string& path, uint64_t needed,
                    uint64_t margin) {
  if (path.compare(0, 2, "\\\\") == 0) return true;
  std::string drive = path.substr(0, 3);
  if (!drive.empty()) drive[0] = static_cast<char>(toupper(static_cast<unsigned char>(drive[0])));
  const std::string folder = FolderOf(path);
  for (;;) {
    ULARGE_INTEGER available{};
    if (!GetDiskFreeSpaceExA(folder.c_str(), &available, nullptr, nullptr)) return false;
    uint64_t free = available.QuadPart;
    if (Quiet(c)) {
      if (free >= needed) return true;
      SetLastError(ERROR_DISK_FULL);
      return false;
    }
    std::string sizes = "\n\nﾃﾞｨｽｸｽﾍﾟｰｽ: " + Kb(free) + "KB  ﾌｧｲﾙｻｲｽﾞ: " + Kb(needed) + "KB";
    std::string name = drive.substr(0, 2);
    if (free < needed) {
      if (Box(hwnd, name + "  ドライブの容量が不足しています。空きスペースを作って下さい。" + sizes,
              "書き込みエラー: " + path, MB_RETRYCANCEL | MB_ICONEXCLAMATION) == IDRETRY)
        continue;
      SetLastError(ERROR_DISK_FULL);
      return false;
    }
    if (free >= needed + margin) return true;
    int answer = Box(
        hwnd,
        name + "  ドライブの容量が少なくてファイルが作成できないかもしれません。続行しますか？" +
            sizes,
        "ディスク容量の確認: " + path, MB_ABORTRETRYIGNORE | MB_ICONQUESTION);
    if (answer == IDRETRY) continue;
    if (answer == IDIGNORE) return true;
    SetLastError(ERROR_CANCELLED);
    return false;
  }
}

// What one save's writer needs, and what became of it.
struct SaveWrite {
  OverviewControl* c;
  HWND hwnd;
  bool adopting;  // the control is to take the saved album
  bool ran = false;
  RecordsReadBack places{};
};

// The album written into the replacement's temporary, its records read back as they are
// written when the control is to take it: whatever could fail is done before the temporary
// is renamed over the album, so a failed save never has replaced it.
BOOL CALLBACK WriteSavedAlbum(HANDLE file, LPVOID context) {
  auto* w = static_cast<SaveWrite*>(context);
  w->ran = true;
  MemFile* out = kqAllocFileMem(MEMFILE_HANDLE, file, 0);
  if (!out) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
  SetLastError(ERROR_SUCCESS);
  const int written = WriteAlbumAsItIs(w->c, w->hwnd, out, w->adopting ? &w->places : nullptr);
  DWORD error = GetLastError();
  kqFreeFileMem(out);
  if (written == 0) return TRUE;
  // A file error keeps the write's own error; an incomplete album (a stored image that could
  // not be read back whole) or one whose records do not read back has none of its own.
  SetLastError(written < 0 && error != ERROR_SUCCESS ? error : DWORD(ERROR_INVALID_DATA));
  return FALSE;
}

// The control takes the album it saved (called under the frame-buffer and image mutexes, held
// since the album was written): `kept`, the file just put at `target`, becomes its album file,
// and every stored image now lies there where the saved records put it, one after another in
// item order from the image area's base. Nothing here can fail but the file's own record: then
// the control keeps the album it had (still open, its places unchanged, which still read) and
// `kept` is closed. The album file replaced goes to *old for the caller to close once the
// mutexes are released.
void TakeSavedAlbum(OverviewControl* c, const std::string& target, HANDLE kept,
                    const RecordsReadBack& places, MemFile** old, std::string* oldPath) {
  MemFile* saved = kqAllocFileMem(MEMFILE_HANDLE, kept, 0);
  if (!saved) {
    CloseHandle(kept);
    return;
  }
  *old = c->albumFile;
  *oldPath = c->albumPath;
  c->albumFile = saved;
  ForgetAlbumFile(*old);
  NoteAlbumFile(saved);
  snprintf(c->albumPath, sizeof c->albumPath, "%s", target.c_str());
  DWORD offset = 0;
  for (int i = 0; i < c->itemCount; ++i) {
    OverviewItem* item = c->items[i];
    if (!item) continue;
    item->storedOffset = offset;
    offset += item->storedSize;
    item->storedInAlbum = 1;
  }
  c->albumValue = static_cast<INT>(places.imageBase);
  if (c->streamFile && kqSetFilePosMem(c->streamFile, 0) == 1) kqSetEndOfFileMem(c->streamFile);
}

// The album written over `target` through the platform's replacement (a name that is a
// symbolic link keeps being one: the file it names is replaced) and, with `adopt`, taken by
// the control. The control's own hold on its album does not keep the album from being
// replaced; another holder's does. The item table and the stored places do not change from
// the first record written until the control has taken the new places: the frame-buffer and
// image mutexes are held over the write, the rename and the taking, and released for the
// boxes. A file that cannot be made or replaced (another holder has it) is retried while the
// user chooses retry. On failure the target is as it was and the last error says why.
bool WriteReplacing(OverviewControl* c, HWND hwnd, const std::string& target, bool adopt,
                    bool sameFile, bool inPlace) {
  {
    AlbumWriteCount writing;
    BuildMissingThumbnails(c, hwnd);
  }
  for (;;) {
    SaveWrite write{c, hwnd, adopt};
    MemFile* old = nullptr;
    std::string oldPath;
    bool replaced = false;
    {
      ControlLock frameBuffer(hwnd, OVMUTEX_FRAMEBUFFER);
      ControlLock image(hwnd, OVMUTEX_IMAGE);
      if (!frameBuffer || !image) {
        SetLastError(ERROR_BUSY);
        return false;
      }
      // Stored images that another program has overwritten in place cannot be saved again.
      if (StoredImagesRewritten(c)) {
        SetLastError(ERROR_FILE_INVALID);
        return false;
      }
      const HANDLE own = c->albumFile && kqGetFileTypeMem(c->albumFile) == MEMFILE_HANDLE
                             ? kqGetFileHandleMem(c->albumFile)
                             : nullptr;
      HANDLE kept = nullptr;
      // A save in place writes over the file the control holds, never over another that an
      // outside program put at the name meanwhile (ERROR_FILE_INVALID: the box says so); a
      // save under a name chosen replaces what is there.
      const DWORD flags = PFREPLACE_USERFILE | (inPlace && own ? PFREPLACE_INPLACE : 0);
      replaced = PfReplaceFileStream(target.c_str(), &WriteSavedAlbum, &write, flags, own,
                                     adopt ? &kept : nullptr);
      if (replaced && adopt) TakeSavedAlbum(c, target, kept, write.places, &old, &oldPath);
    }
    if (replaced) {
      if (adopt) {
        // The file replaced by the save goes as it is; another (a new album never saved) is
        // deleted when it is empty.
        if (sameFile)
          CloseFile(old);
        else
          CloseAlbumFile(old, oldPath);
        StateChanged(hwnd);
      }
      return true;
    }
    const DWORD error = GetLastError();
    bool retry = false;
    if (error == ERROR_SHARING_VIOLATION && !Quiet(c)) {
      // The box of the sharing violation, naming the program that holds the file when it can.
      char message[256];
      kqGetErrorMessage(error, 0, sizeof message, message);
      const std::string holder = HolderLine(target);
      const std::string text = message + (holder.empty() ? "" : "\n\n" + holder);
      retry = Box(hwnd, text, "書き込みエラー: " + target, MB_RETRYCANCEL | MB_ICONSTOP) == IDRETRY;
    } else if (!write.ran) {
      retry = RetryBox(c, hwnd, "書き込みエラー: ", target.c_str());
    }
    SetLastError(error);
    if (!retry) return false;
  }
}

LRESULT OnSaveAlbum(OverviewControl* c, HWND hwnd, UINT, WPARAM, LPARAM lParam) {
  const char* given = reinterpret_cast<const char*>(lParam);
  std::string target = given ? FullPath(given) : std::string(c->albumPath);
  if (target.empty()) return 0;
  if (!FitsAlbumPath(target)) {
    // A name the control could not hold whole is never written under a cut one.
    SetLastError(ERROR_FILENAME_EXCED_RANGE);
    RetryBox(c, hwnd, "書き込みエラー: ", target.c_str());  // retrying cannot help
    SetLastError(ERROR_FILENAME_EXCED_RANGE);
    return 0;
  }
  DWORD needed = static_cast<DWORD>(kqSendMsg(hwnd, OVM_GETALBUMFILESIZE, 0, 0));
  if (needed == 0) return 0;
  INT keptModified = c->modified;
  kqFree(c->readPointer);
  c->readPointer = nullptr;
  std::string folder = FolderOf(target);
  if (c->readFlags & ALBFLAG_FOLDERPATHS) {
    LPSTR copy = nullptr;
    if (kqAlloc(nullptr, static_cast<int>(folder.size()) + 1, &copy)) {
      memcpy(copy, folder.c_str(), folder.size() + 1);
      c->readPointer = copy;
    }
  }
  bool sameFile = c->albumPath[0] && strcasecmp(target.c_str(), c->albumPath) == 0;
  // A read-only control keeps its album when it saves elsewhere; a folder view that shows no
  // album keeps showing its folder (it never holds an album it does not show).
  const bool showsFolder = (c->styleCopy & OVS_FOLDER) && !c->albumPath[0];
  const bool keepOld = (!sameFile && ReadOnly(hwnd)) || showsFolder;
  const bool room = CheckFreeSpace(c, hwnd, target, needed, 1024);
  bool ok = room && WriteReplacing(c, hwnd, target, !keepOld, sameFile, sameFile && !given);
  // The writing itself ran out of space (a failed check has already said so).
  const bool diskFull = room && !ok && GetLastError() == ERROR_DISK_FULL;
  kqFree(c->readPointer);
  c->readPointer = nullptr;
  if (!ok) {
    const DWORD error = GetLastError();
    if (!Quiet(c) && diskFull)
      Box(hwnd,
          target.substr(0, 2) + "  ドライブの容量が不足しています。空きスペースを作って下さい。",
          "書き込みエラー: " + target, MB_OK | MB_ICONEXCLAMATION);
    else if (!Quiet(c))
      Box(hwnd,
          c->albumFile
              ? "ファイルの保存ができませんでした。" + Because(error, target)
              : "致命的なファイル保存エラーです。\n￥ \n編集中のウィンドウをクローズしてください。",
          "ファイル保存エラー: " + target, MB_OK | MB_ICONEXCLAMATION);
    kqSendMsg(hwnd, OVM_SETMODIFIED, keptModified, 0);
    SetLastError(error);
    return 0;
  }
  return 1;
}

const OvRegister kAlbumsaveHandlers{{OVM_SAVEALBUM, &OnSaveAlbum}};

}  // namespace

void albumdoc::NoteAlbumFile(MemFile* file) {
  PFFILESTAMP stamp{};
  if (!StampOf(file, &stamp)) return;
  NotedFiles& noted = Noted();
  std::lock_guard<std::mutex> hold(noted.lock);
  noted.files[{stamp.device, stamp.index}] = {stamp.size, stamp.written};
}

// Removes the partial albums that interrupted saves of earlier versions left in an album's
// folder: files of their temporary names that begin like an album, or are empty (killed before
// their first bytes), and that no live writer holds (such a writer kept its temporary open,
// denying reads to others, until it was renamed over the album). The platform's replacement
// clears its own temporaries.
void albumdoc::RemoveStaleTemporaries(const std::string& folder) {
  if (folder.empty()) return;
  PfRemoveStaleTemporaries(folder.c_str(), nullptr);  // and those of the platform's writers
  WIN32_FIND_DATAA found;
  HANDLE find = FindFirstFileA((folder + "THV*.tmp").c_str(), &found);
  if (find == INVALID_HANDLE_VALUE) return;
  do {
    if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ||
        !PfIsTempFileName(found.cFileName, "THV"))
      continue;
    const std::string path = folder + found.cFileName;
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) continue;  // a live writer holds it
    char head[6] = {};
    DWORD got = 0;
    const bool read = ReadFile(file, head, sizeof head, &got, nullptr);
    const bool album = read && got == sizeof head && memcmp(head, "ALBHDR", sizeof head) == 0;
    const bool empty = read && got == 0;
    CloseHandle(file);
    // No writer takes an existing name again (they created new ones), so it stays stale.
    if (album || empty) DeleteFileA(path.c_str());
  } while (FindNextFileA(find, &found));
  FindClose(find);
}
