// The watermark item stream (FormatContents): items of an 8-byte head {u16 0, u16 level,
// u32 N} and N bytes of record, stored or zlib-packed, all little-endian.
#include <string.h>
#include <zlib.h>

#include <algorithm>
#include <string>

#include "picwindow_stego.h"
#include "platform/byteorder.h"
#include "stego_internal.h"
#include "stego_testing.h"
#include "uikit.h"

namespace {

// The most bytes one kqStego_GetFileHeader call may inflate, over all its packed records together,
// so that a small stream cannot expand without bound: 256 << 20 is 268,435,456 bytes.
constexpr size_t kDefaultBudget = size_t{256} << 20;
size_t g_budget = kDefaultBudget;

void PutU16(std::string& out, unsigned value) {
  out += (char)(value & 0xFF);
  out += (char)((value >> 8) & 0xFF);
}

void PutU32(std::string& out, DWORD value) {
  for (int shift = 0; shift < 32; shift += 8) out += (char)((value >> shift) & 0xFF);
}

// The length of an item's record.
size_t RecordBytes(const StegoFileInfo& item) {
  // The 16 fixed bytes are the type (4), the data length (4), the name and comment lengths (2
  // each) and the user data length (4). A 5-byte name with 10 bytes of data and nothing else makes
  // 31. The fields counted must stay the same as those AppendRecord writes.
  const size_t name = item.name ? strlen(item.name) : 0;
  const size_t comment = item.comment ? strlen(item.comment) : 0;
  return 16 + (item.data ? (size_t)item.dataLength : 0) + name + comment +
         (item.userData ? (size_t)item.userDataLength : 0);
}

// Appends the record of one item (type, data, name, comment, user data) to `record`; false
// when the name or comment is too long for its 16-bit length.
bool AppendRecord(const StegoFileInfo& item, std::string& record) {
  const size_t name = item.name ? strlen(item.name) : 0;
  const size_t comment = item.comment ? strlen(item.comment) : 0;
  // Checked before anything is appended, since PutU16 would keep only the low 16 bits of a longer
  // length.
  if (name > STEGO_MAX_TEXT || comment > STEGO_MAX_TEXT) return false;
  // A null pointer counts as length 0 whatever the length field says, so the written length
  // matches the bytes that follow it.
  const DWORD data = item.data ? item.dataLength : 0;
  const DWORD user = item.userData ? item.userDataLength : 0;
  record.reserve(record.size() + 16 + (size_t)data + name + comment + user);
  PutU32(record, item.type);
  PutU32(record, data);
  record.append((const char*)item.data, data);
  PutU16(record, (unsigned)name);
  record.append(item.name ? item.name : "", name);
  PutU16(record, (unsigned)comment);
  record.append(item.comment ? item.comment : "", comment);
  PutU32(record, user);
  record.append((const char*)item.userData, user);
  return true;
}

// Appends the zlib form of `record` at `level` (outside 0-9: zlib's default) to `out`.
// 1 done, -1 out of memory or failed.
int Deflate(const std::string& record, int level, std::string& out) {
  if (level < 0 || level > 9) level = Z_DEFAULT_COMPRESSION;
  // compress2 takes the room available in `size` and puts the packed length there, so `out` is
  // grown to zlib's worst case first and cut back afterwards; on failure it returns to its old
  // length.
  uLongf size = compressBound((uLong)record.size());
  const size_t start = out.size();
  out.resize(start + size);
  const int z = compress2((Bytef*)&out[start], &size, (const Bytef*)record.data(),
                          (uLong)record.size(), level);
  out.resize(z == Z_OK ? start + size : start);
  return z == Z_OK ? 1 : -1;
}

// Reads `record` into `item` field by field: 1 done, 0 when a field does not fit or the fields
// do not add up to the record's length, -1 out of memory.
int ParseRecord(const std::string& record, StegoFileInfo& item) {
  const BYTE* p = (const BYTE*)record.data();
  const size_t size = record.size();
  size_t at = 0;
  auto take = [&](size_t n, const BYTE** field) {
    // `at` never passes `size`, so the subtraction cannot wrap, while at + n could for a huge
    // length read from the stream.
    if (n > size - at) return false;
    *field = p + at;
    at += n;
    return true;
  };
  const BYTE* f = nullptr;
  if (!take(8, &f)) return 0;
  const DWORD type = PfReadLE32(f);
  const DWORD dataLength = PfReadLE32(f + 4);
  const BYTE* data = nullptr;
  if (!take(dataLength, &data) || !take(2, &f)) return 0;
  const size_t nameLength = PfReadLE16(f);
  const BYTE* name = nullptr;
  if (!take(nameLength, &name) || !take(2, &f)) return 0;
  const size_t commentLength = PfReadLE16(f);
  const BYTE* comment = nullptr;
  if (!take(commentLength, &comment) || !take(4, &f)) return 0;
  const DWORD userLength = PfReadLE32(f);
  const BYTE* user = nullptr;
  // The last field must end exactly at the record's end; left-over bytes make the record invalid.
  if (!take(userLength, &user) || at != size) return 0;
  auto text = [](const BYTE* bytes, size_t n, LPSTR* out) {
    return n == 0 || (kqAlloc(nullptr, (int)n + 1, out) && memcpy(*out, bytes, n));
  };
  item.type = type;
  // On failure some blocks may already hang on `item`; the caller frees them with
  // kqStego_FreeFileInfo. Empty fields allocate nothing and keep their null pointers.
  if (!text(name, nameLength, &item.name) || !text(comment, commentLength, &item.comment) ||
      !stego::ToBlock(data, dataLength, &item.data) ||
      !stego::ToBlock(user, userLength, &item.userData))
    return -1;
  item.dataLength = dataLength;
  item.userDataLength = userLength;
  return 1;
}

}  // namespace

namespace stego {

size_t UnpackBudget() { return g_budget; }

// Appends the inflated bytes to `out`: 1 when the zlib stream ended, 2 when the budget was used up
// first, 0 for bad or truncated data, -1 when zlib cannot start or runs out of memory. What was
// inflated before a stop stays in `out`.
int InflateBounded(const BYTE* in, size_t length, size_t budget, std::string& out) {
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return -1;
  z.next_in = const_cast<Bytef*>(in);
  z.avail_in = (uInt)length;
  const size_t start = out.size();
  constexpr size_t kChunk = 64 * 1024;
  int status = Z_OK;
  int result = 1;
  while (status != Z_STREAM_END) {
    if (out.size() - start >= budget) {
      result = 2;
      break;
    }
    // The check above leaves at least one byte of room. With a budget of 100,000 the rounds offer
    // 65,536 and then 34,464 bytes if each is filled.
    const size_t room = std::min(kChunk, budget - (out.size() - start));
    const size_t at = out.size();
    out.resize(at + room);
    z.next_out = (Bytef*)&out[at];
    z.avail_out = (uInt)room;
    status = inflate(&z, Z_NO_FLUSH);
    // avail_out is the part of the room that inflate left unused.
    out.resize(at + room - z.avail_out);
    if (status == Z_BUF_ERROR && z.avail_in == 0) status = Z_DATA_ERROR;  // cut short
    if (status != Z_OK && status != Z_STREAM_END) {
      result = status == Z_MEM_ERROR ? -1 : 0;
      break;
    }
  }
  inflateEnd(&z);
  return result;
}

}  // namespace stego

PF_EXTERN_C PF_API void StegoTest_SetUnpackBudget(size_t bytes) {
  // Zero restores the default budget.
  g_budget = bytes ? bytes : kDefaultBudget;
}

// Appends the list's items to the first `offset` bytes of *stream and replaces that block with a
// new one, returning the total length. With offset 0 the old *stream is neither read nor freed. A
// non-zero limit caps the total length: writing stops before the first item that would pass it,
// and *count tells how many went in. Returns 0 when refused and (DWORD)-1 on failure; past the
// argument check, both free the old block and null *stream.
PF_EXTERN_C PF_API DWORD kqStego_AddEmbedData(StegoFileHeader* list, DWORD limit, DWORD offset,
                                              BYTE** stream, INT* count) try {
  if (count) *count = 0;
  if (!stream || (offset != 0 && !*stream) || (limit != 0 && limit < 8)) return 0;
  std::string out;
  if (offset != 0) out.assign((const char*)*stream, offset);
  int written = 0;
  int failure = 0;  // -1 out of memory or not compressed; 0 with an empty `out`: refused
  if (offset == 0 && (!list || list->count == 0)) {
    // An empty list is one head of zeros; kqStego_GetFileHeader skips it because its N is 0.
    out.assign(8, '\0');
  } else if (list) {
    // Room for every item at once (a stored record's bytes, or the most zlib makes of one), so
    // that the stream is not copied again as it grows.
    size_t room = out.size();
    for (int i = 0; i < list->count; ++i)
      room += 8 + compressBound((uLong)std::min<size_t>(RecordBytes(list->items[i]), 0xFFFFFFFFu));
    out.reserve(room);
    std::string record;
    for (int i = 0; i < list->count && failure == 0; ++i) {
      StegoFileInfo& item = list->items[i];
      const size_t start = out.size();
      PutU16(out, 0);
      // A level of -1 is stored as 65535, which still counts as packed when read and still selects
      // zlib's default when written again.
      PutU16(out, (unsigned)item.level & 0xFFFF);
      // Holds the place of N, which is known only after the record is written.
      PutU32(out, 0);
      if (item.level == 0) {  // stored: the record goes straight into the stream
        if (!AppendRecord(item, out)) {
          // Clearing also drops the earlier stream bytes; an empty `out` is what marks the refusal
          // below.
          out.clear();
          break;
        }
      } else {
        record.clear();
        if (!AppendRecord(item, record)) {
          out.clear();
          break;
        }
        failure = Deflate(record, item.level, out) == 1 ? 0 : -1;
      }
      if (failure) break;
      const size_t n = out.size() - start - 8;
      if (n > 0xFFFFFFFFu - 8 || out.size() > 0xFFFFFFFFu) {
        failure = -1;
        break;
      }
      for (int b = 0; b < 4; ++b) out[start + 4 + b] = (char)((n >> (8 * b)) & 0xFF);
      // Set before the limit check, so the item that does not fit gets its size too.
      // kqStego_AdjustFileHeader calls this function just for these sizes.
      item.serialisedSize = (DWORD)n;
      if (limit != 0 && out.size() > limit) {
        out.resize(start);
        break;
      }
      ++written;
    }
  }
  if (failure != 0 || out.empty()) {
    if (offset != 0) kqFree(*stream);
    *stream = nullptr;
    return failure != 0 ? (DWORD)failure : 0;
  }
  BYTE* block = nullptr;
  // ToBlock refuses more than 0x7FFFFFFF bytes, so a returned length stays positive when callers
  // cast it to int.
  if (!stego::ToBlock(out.data(), out.size(), (void**)&block)) {
    if (offset != 0) kqFree(*stream);
    *stream = nullptr;
    return (DWORD)-1;
  }
  if (offset != 0) kqFree(*stream);
  *stream = block;
  if (count) *count = written;
  return (DWORD)out.size();
} catch (...) {
  if (stream) {
    if (offset != 0) kqFree(*stream);
    *stream = nullptr;
  }
  return (DWORD)-1;
}

PF_EXTERN_C PF_API int kqStego_GetFileHeader(const void* stream, DWORD length,
                                             StegoFileHeader* list) try {
  if (list) *list = StegoFileHeader{};
  if (!stream || !list || length < 8) return 0;
  const BYTE* p = (const BYTE*)stream;
  // Items gather here and reach *list only when the result is 1 or 2.
  StegoFileHeader read{};
  size_t at = 0;
  size_t unpacked = 0;  // bytes inflated so far, against the budget
  int result = 1;
  std::string record;
  while (at < length) {
    if (length - at < 8) {
      result = 0;
      break;
    }
    const unsigned level = PfReadLE16(p + at + 2);
    const DWORD n = PfReadLE32(p + at + 4);
    at += 8;
    if (n > length - at) {
      result = 2;
      break;
    }
    if (n == 0) continue;
    record.clear();
    if (level == 0) {
      record.assign((const char*)p + at, n);
    } else {
      // Each packed record gets only what earlier ones left of the budget; stored records use none
      // of it.
      const int z = stego::InflateBounded(p + at, n, stego::UnpackBudget() - unpacked, record);
      unpacked += record.size();
      if (z != 1) {
        result = z;
        break;
      }
    }
    at += n;
    StegoFileInfo item{};
    item.level = (INT)level;
    item.serialisedSize = n;
    const int parsed = ParseRecord(record, item);
    // On success kqStego_AddFileInfo1 takes over the item's blocks and clears `item`; otherwise
    // they still belong to `item` and are freed here.
    if (parsed != 1 || kqStego_AddFileInfo1(-1, &item, &read) != 1) {
      kqStego_FreeFileInfo(&item);
      result = parsed == 0 ? 2 : -1;
      break;
    }
  }
  if (result < 1)
    kqStego_FreeFileHeader(&read);
  else
    *list = read;
  return result;
}
PF_BOUNDARY(-1)
