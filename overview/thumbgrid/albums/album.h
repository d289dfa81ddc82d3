// The album file's records as bytes (little-endian, field by field) and the pieces the album
// documents share: freeing what the readers allocate and the checks on outside lengths.
#pragma once

#include <stdint.h>

#include "thumbgrid.h"

// The header's 300 bytes. Decoding clears every memory slot but keeps the frame picture's
// built-in marker; encoding stores 0 in every slot (-1 for the built-in frame picture) and in
// the reserved bytes.
void DecodeAlbumHeader(const BYTE* raw, AlbumFileHeader* header);
void EncodeAlbumHeader(const AlbumFileHeader& header, BYTE* raw);
// The header as written: the item count less the empty slots, the empty-slot count 0.
void EncodeWrittenHeader(const AlbumFileHeader& header, BYTE* raw);

// An item record of `size` bytes (the size field first) converted to the 192-byte form: false
// for a size the format does not know. The record part of `item` (tag to flip) is replaced; the
// 44- and 52-byte forms also give their folder and file name lengths (else 0).
bool IsAlbumRecordSize(DWORD size);
void DecodeAlbumItemRecord(DWORD size, const BYTE* raw, OverviewItem* item, DWORD* folderLength,
                           DWORD* nameLength);
void EncodeAlbumItemRecord(const OverviewItem& item, BYTE* raw);

// The extension record: `count` bytes from offset 4 on (52 for a full record).
void DecodeAlbumExRecord(const BYTE* raw, DWORD count, AlbumItemExRecord* record);
void EncodeAlbumExRecord(const AlbumItemExRecord& record, BYTE* raw);

// Clears the record part of an item (tag to flip) without freeing anything.
void ClearAlbumItemRecord(OverviewItem* item);
// Frees what kqImageOV_ReadItemHeader allocated (texts, user data, the image extension and
// its data) and clears the record part.
void FreeAlbumItemRecord(OverviewItem* item);
// Frees what kqImageOV_ReadFileHeader allocated (blocks, names, pictures) and clears the slots;
// the item table is the caller's.
void FreeAlbumHeader(AlbumFileHeader* header);

// Bytes from the position to the end of the file, or UINT64_MAX when the size is unknown.
uint64_t AlbumBytesLeft(MemFile* file);
// Largest block a reader allocates from a length found in a file.
constexpr uint64_t kAlbumMaxBlock = 0x40000000;
// A packed DIB of `size` bytes whose header and layout fit in it.
bool IsPackedDibOfSize(const BITMAPINFOHEADER* dib, DWORD size);
