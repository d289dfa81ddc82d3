// Album documents: what the album messages share between the file that makes, opens, reads
// and writes albums (albumdoc.cpp) and the file that saves them (albumsave.cpp).
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "core.h"
#include "thumbgrid.h"

namespace albumdoc {

// Quiet mode: no message box, failures show only in results and the last error.
bool Quiet(const OverviewControl* c);
// A message box owned by the album's window.
int Box(HWND hwnd, const std::string& text, const std::string& caption, UINT type);
// The stop box with retry and cancel of a failed open, create or delete, with the last
// error's text: true for retry (never in quiet mode).
bool RetryBox(OverviewControl* c, HWND hwnd, const char* caption, const char* path);
void StateChanged(HWND hwnd);
bool ReadOnly(HWND hwnd);

MemFile* OpenFile(const char* path, DWORD access, DWORD share, DWORD disposition, DWORD flags);
void CloseFile(MemFile*& file);
// Closes the control's album file; one left empty (a new album never saved) is deleted
// while its path still names that file.
void CloseAlbumFile(OverviewControl* c);
void CloseAlbumFile(MemFile*& file, const std::string& path);
// The control stops showing an album (a folder view about to list a folder): its album file
// is closed as CloseAlbumFile closes it and it has no album path; the owner is told.
void CloseShownAlbum(OverviewControl* c, HWND hwnd);

// The full path of a path, however long (the path itself when it has none).
std::string FullPath(const char* path);
// Whether a full path fits the control's album path whole.
bool FitsAlbumPath(const std::string& full);
// The folder part of a path, with its backslash.
std::string FolderOf(const std::string& path);

// Counts an album write in progress for its scope (the control's pump dispatches nothing then).
struct AlbumWriteCount {
  AlbumWriteCount() { ++AlbumsWriting(); }
  ~AlbumWriteCount() { --AlbumsWriting(); }
  AlbumWriteCount(const AlbumWriteCount&) = delete;
  AlbumWriteCount& operator=(const AlbumWriteCount&) = delete;
};

// The album writer (OVM_WRITEALBUM): 0 written, 1 incomplete, -1 file error. It builds the
// stored images that items lack, then writes as WriteAlbumAsItIs.
int WriteAlbum(OverviewControl* c, HWND hwnd, MemFile* file);
// Builds the stored image of every item that has none (each by OVM_BUILDITEMTHUMB).
void BuildMissingThumbnails(OverviewControl* c, HWND hwnd);
// What a save reads back from the records it wrote: where the stored images begin.
struct RecordsReadBack {
  DWORD imageBase = 0;
};
// The album written at the file's position as the items are: header, records and stored
// images all from one view of the items (the frame-buffer and image mutexes are held from the
// first byte to the last). 0 written, 1 incomplete, -1 file error; any failure stops at once.
// With `readBack` the records are read back as they are written (before they reach the
// file): each item record must give the place the writer gave it (the images one after
// another in item order from the base) and each extension record every field as written, its
// mask taken by the reader, else the write is incomplete.
int WriteAlbumAsItIs(OverviewControl* c, HWND hwnd, MemFile* file,
                     RecordsReadBack* readBack = nullptr);
// Notes how the album file a control takes is now (its size and write time), so that a save
// can tell whether another program has rewritten it in place since (albumsave.cpp). Null, a
// file in memory or one whose state cannot be had notes nothing.
void NoteAlbumFile(MemFile* file);
// Removes what interrupted saves left in an album's folder (albumsave.cpp).
void RemoveStaleTemporaries(const std::string& folder);

}  // namespace albumdoc
