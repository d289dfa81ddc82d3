// CSV texts from memory files, wildcard search keys, the platform version code and
// system-wide environment variables.
#include "basekit.h"
#include "codings_internal.h"
#include "text_internal.h"

#include <uikit.h>

#include <climits>
#include <cstring>
#include <string>

using basekit::CharLen;
using basekit::IsLead;

namespace {

bool IsControl(BYTE c) { return c < 0x20 || c == 0x7F; }

// Appends one field at the next cell of the table; a new row starts at column 0.
bool PlaceCell(CSVBuff* csv, int& column, const std::string& field) {
  // A row comes into being with its first cell, so a text that yields no cells leaves rows at 0.
  // With three columns, the fourth field finds column back at 0 and opens the second row.
  if (column == 0) {
    if (!basekit::RoomForOne(&csv->table, csv->rows, sizeof(char**))) return false;
    char** row = nullptr;
    if (!kqAlloc(nullptr, csv->columns * static_cast<int>(sizeof(char*)), &row)) return false;
    csv->table[csv->rows++] = row;
  }
  if (field.size() >= static_cast<size_t>(INT_MAX)) return false;
  char* cell = nullptr;
  if (!kqAlloc(nullptr, static_cast<int>(field.size()) + 1, &cell)) return false;
  std::memcpy(cell, field.c_str(), field.size() + 1);
  csv->table[csv->rows - 1][column] = cell;
  // Rows are cut by this count and not by line ends: with three columns, "a,b\r\nc" becomes the
  // single row a, b, c.
  if (++column == csv->columns) column = 0;
  return true;
}

// Drops trailing delimiters and control bytes, then blanks, then double quotes.
void TrimField(std::string& f) {
  // The order of the three passes matters. For x followed by a quote and a blank, the blank goes
  // first and then the quote, leaving x. For x, blank, quote, the quote goes last, so the blank
  // before it stays.
  while (!f.empty()) {
    BYTE c = static_cast<BYTE>(f.back());
    if (c == ',' || c == '\t' || IsControl(c))
      f.pop_back();
    else
      break;
  }
  while (!f.empty() && f.back() == ' ') f.pop_back();
  while (!f.empty() && f.back() == '"') f.pop_back();
}

}  // namespace

PF_EXTERN_C PF_API int kqReadCSVFile(MemFile* file, int columns, CSVBuff* csv) try {
  if (csv == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return -1;
  }
  // Clearing comes before the other checks, so a call refused for its file or column count still
  // leaves an empty buffer that kqFreeCSVBuff accepts.
  std::memset(csv, 0, sizeof *csv);
  // The upper limit keeps the row size that PlaceCell computes, columns times the pointer size,
  // within an int; with 8-byte pointers the largest accepted count is 268435455.
  if (file == nullptr || columns <= 0 || columns > INT_MAX / static_cast<int>(sizeof(char*))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return -1;
  }
  DWORD count = 0;
  if (!basekit::RestLength(file, count)) return -1;
  if (count > static_cast<DWORD>(INT_MAX) - 1) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return -1;
  }
  char* text = nullptr;
  if (count != 0 && !kqAlloc(nullptr, static_cast<int>(count) + 1, &text)) return -1;
  DWORD got = 0;
  if (count != 0 && kqReadFileMem(file, text, count, &got, nullptr) < 0) {
    kqFree(text);
    return -1;
  }
  csv->columns = columns;
  // The scan is bounded by the bytes really read, which may be fewer than the count asked for.
  const size_t n = got;
  int column = 0;
  bool ok = true;
  size_t i = 0;
  std::string field;
  field.reserve(256);
  while (ok && i < n) {
    BYTE c = static_cast<BYTE>(text[i]);
    size_t len = CharLen(text, i, n);
    const bool last = i + len >= n;
    // Blanks and quotes before a field are skipped without making a cell. Quotes do not shield a
    // delimiter either: a quoted "a,b" gives the two cells a and b.
    if (c == ' ' || c == '"') {
      i += len;
      continue;
    }
    // A delimiter seen here had no field text before it, so it stands for an empty cell: "a,,b"
    // gives a, an empty cell and b.
    if (c == ',' || c == '\t' || c == '\r') {
      ok = PlaceCell(csv, column, std::string());
      i += len;
      continue;
    }
    if (len == 1 && IsControl(c)) {
      // A control byte that ends the text adds an empty cell, except for a line feed. A final
      // "\r\n" therefore adds nothing after the field that its carriage return closed.
      if (last && c != '\n') ok = PlaceCell(csv, column, std::string());
      i += len;
      continue;
    }
    // A field: up to a comma, tab or carriage return (dropped) or the end of the text.
    field.clear();
    // The delimiter is consumed together with its field; left in place, it would make the main
    // loop add an empty cell after every field. A line feed is no delimiter here and stays inside
    // the field.
    while (i < n) {
      BYTE d = static_cast<BYTE>(text[i]);
      if (d == ',' || d == '\t' || d == '\r') {
        ++i;
        break;
      }
      size_t l = CharLen(text, i, n);
      field.append(text + i, l);
      i += l;
    }
    TrimField(field);
    ok = PlaceCell(csv, column, field);
  }
  kqFree(text);
  // On failure the rows built so far stay in the buffer, and the caller releases them with
  // kqFreeCSVBuff.
  return ok ? 0 : -1;
}
PF_BOUNDARY(-1)

PF_EXTERN_C PF_API int kqFreeCSVBuff(CSVBuff* csv) try {
  if (csv == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (csv->table != nullptr) {
    for (int r = 0; r < csv->rows; ++r) {
      char** row = csv->table[r];
      if (row == nullptr) break;
      for (int c = 0; c < csv->columns; ++c) kqFree(row[c]);
      kqFree(row);
    }
    kqFree(csv->table);
  }
  kqFree(csv->extra);
  // Zeroing the pointers and counts leaves nothing for a second call on the same buffer to free.
  std::memset(csv, 0, sizeof *csv);
  return 1;
}
PF_BOUNDARY(0)

// ---- wildcard search --------------------------------------------------------------------

PF_EXTERN_C PF_API int kqSearchKeyTransWild(LPCSTR key, LPSTR output) try {
  // No branch writes more bytes than it reads, so an output of strlen(key) + 1 bytes is enough.
  // The key a\*b? becomes a, *, b and the code 1.
  if (key == nullptr || key[0] == '\0' || output == nullptr) return 0;
  const size_t n = std::strlen(key);
  size_t o = 0;
  bool lastStar = false;
  for (size_t i = 0; i < n;) {
    BYTE c = static_cast<BYTE>(key[i]);
    size_t len = CharLen(key, i, n);
    // Double-byte characters are handled before the special ones, because a Shift-JIS trail byte
    // can have the value of a backslash and must not start an escape.
    if (len == 2) {
      output[o++] = key[i];
      output[o++] = key[i + 1];
      lastStar = false;
    } else if (c == '\\') {
      if (i + 1 >= n) break;  // a backslash at the very end is dropped
      size_t l = CharLen(key, i + 1, n);
      std::memcpy(output + o, key + i + 1, l);
      o += l;
      len += l;
      lastStar = false;
    } else if (c == '?') {
      // The codes 1 (one character) and 2 (a run of characters) are what Contains looks for; an
      // escaped ? or * keeps its own byte and is compared literally.
      output[o++] = 1;
      lastStar = false;
    } else if (c == '*') {
      if (!lastStar) output[o++] = 2;
      lastStar = true;
    } else {
      output[o++] = key[i];
      lastStar = false;
    }
    i += len;
  }
  output[o] = '\0';
  return 1;
}
PF_BOUNDARY(0)

namespace {

// Whether the compiled key matches somewhere in the text, key positions starting at character
// starts. A star tries the rest of the key first and then swallows one character; the whole
// search is one glob match of "*key*" with a single backtracking point, linear per star.
bool Contains(const std::string& text, const std::string& key) {
  const size_t tn = text.size(), km = key.size();
  const char* t = text.c_str();
  size_t ti = 0, ki = 0;
  // Starting both at 0 acts as a star in front of the key. For text "aab" and key "ab", the
  // mismatch at the second a moves starT to 1, and the retry from there matches.
  size_t starK = 0, starT = 0;  // resume point: key after the last star, text where it began
  for (;;) {
    // A used-up key is a match whatever text remains, which acts as a star behind the key.
    if (ki == km) return true;
    bool matched = false;
    if (ti < tn) {
      BYTE kc = static_cast<BYTE>(key[ki]);
      if (kc == 2) {
        starK = ki + 1;
        starT = ti;
        ++ki;
        continue;
      }
      if (kc == 1) {
        ti += CharLen(t, ti, tn);
        ++ki;
        continue;
      }
      size_t kl = (IsLead(kc) && ki + 1 < km) ? 2 : 1;
      if (ti + kl <= tn && std::memcmp(t + ti, key.data() + ki, kl) == 0) {
        ti += kl;
        ki += kl;
        matched = true;
      }
    } else {
      while (ki < km && key[ki] == 2) ++ki;
      if (ki == km) return true;
    }
    if (matched) continue;
    if (starT >= tn) return false;
    // The retry point moves by a whole character, so that no attempt starts at the trail byte of a
    // double-byte character.
    starT += CharLen(t, starT, tn);
    ti = starT;
    ki = starK;
  }
}

}  // namespace

PF_EXTERN_C PF_API int kqSearch(LPCSTR text, LPCSTR key, int caseSensitive) try {
  if (text == nullptr || key == nullptr || text[0] == '\0' || key[0] == '\0') return 0;
  // CharLowerA changes its argument in place, so the work is done on copies. Wildcards count only
  // in a key that went through kqSearchKeyTransWild; a raw * is compared as an ordinary character.
  std::string t = text, k = key;
  if (caseSensitive == 0) {
    CharLowerA(t.data());
    CharLowerA(k.data());
  }
  return Contains(t, k) ? 1 : 0;
}
PF_BOUNDARY(0)

// ---- version and system environment -----------------------------------------------------

PF_EXTERN_C PF_API DWORD kqGetVersion(void) try {
  OSVERSIONINFOA vi;
  std::memset(&vi, 0, sizeof vi);
  vi.dwOSVersionInfoSize = sizeof vi;
  if (!GetVersionExA(&vi)) return 0xFFFFFFFFu;
  DWORD platform = 0, version = 0;
  switch (vi.dwPlatformId) {
    case VER_PLATFORM_WIN32s:
      platform = 1;
      version = 1;
      break;
    case VER_PLATFORM_WIN32_WINDOWS:
      platform = 2;
      version = vi.dwMinorVersion == 0    ? 2
                : vi.dwMinorVersion == 10 ? 3
                : vi.dwMinorVersion == 90 ? 4
                                          : 0;
      break;
    case VER_PLATFORM_WIN32_NT:
      platform = 3;
      if (vi.dwMajorVersion == 3)
        version = 10;
      else if (vi.dwMajorVersion == 4)
        version = 11;
      else if (vi.dwMajorVersion == 5 && vi.dwMinorVersion == 0)
        version = 12;
      else if (vi.dwMajorVersion == 5 && vi.dwMinorVersion == 1)
        version = 13;
      break;
    default:
      break;
  }
  // The platform is in the high word and the version in the low one: NT 5.1 gives 0x3000D. A
  // release without a case above keeps version 0, so NT 6 gives 0x30000.
  return (platform << 16) | version;
}
PF_BOUNDARY(0)

namespace {

constexpr DWORD kMaxSystemValue = 4096;

std::string ProcessVariable(const std::string& name) {
  // The size query counts the terminator and the successful read does not: for "abc", need is 4
  // and got is 3. If got reaches need, the value grew between the calls and is given up as empty.
  DWORD need = GetEnvironmentVariableA(name.c_str(), nullptr, 0);
  if (need == 0) return std::string();
  std::string value(need, '\0');
  DWORD got = GetEnvironmentVariableA(name.c_str(), value.data(), need);
  if (got == 0 || got >= need) return std::string();
  value.resize(got);
  return value;
}

}  // namespace

PF_EXTERN_C PF_API DWORD kqGetSystemEnvironmentVariable(LPCSTR name, LPSTR buffer, DWORD size) try {
  if (name == nullptr || (buffer == nullptr && size > 0)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  DWORD version = kqGetVersion();
  if (version == 0xFFFFFFFFu) return 0;
  DWORD platform = version >> 16;
  // On platforms 1 and 2 the process's own variable is returned, and the registry is not
  // consulted.
  if (platform == 1 || platform == 2) return GetEnvironmentVariableA(name, buffer, size);
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE,
                    "SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment", 0, KEY_READ,
                    &key) != ERROR_SUCCESS)
    return 0;
  char* block = nullptr;
  if (!kqAlloc(nullptr, kMaxSystemValue + 1, &block)) {
    RegCloseKey(key);
    return 0;
  }
  // A value longer than this makes the query fail, and the function then returns 0 instead of a
  // shortened value.
  DWORD type = 0, bytes = kMaxSystemValue;
  LONG rc = RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(block), &bytes);
  RegCloseKey(key);
  if (rc != ERROR_SUCCESS) {
    kqFree(block);
    return 0;
  }
  block[kMaxSystemValue] = '\0';
  std::string value;
  for (const char* p = block; *p != '\0';) {
    if (*p != '%') {
      size_t len = CharLen(p, 0, 2);
      value.append(p, len);
      p += len;
      continue;
    }
    const char* close = std::strchr(p + 1, '%');
    if (close == nullptr) break;  // an unclosed reference adds nothing
    std::string ref(p + 1, static_cast<size_t>(close - p - 1));
    // A reference to an unset variable, or an empty one written as two percent signs, adds nothing
    // to the value.
    if (!ref.empty()) value += ProcessVariable(ref);
    p = close + 1;
  }
  kqFree(block);
  if (size > 0) {
    // Only whole characters are copied, so the buffer never ends in half a character.
    size_t copy = basekit::CutAtCharBoundary(value.c_str(), value.size(), size - 1);
    std::memcpy(buffer, value.data(), copy);
    buffer[copy] = '\0';
  }
  // The full expanded length is returned even when the copy was cut: a 10-byte ASCII value with
  // size 4 copies 3 bytes and returns 10. A result of size or more therefore tells the caller to
  // retry with a larger buffer.
  return static_cast<DWORD>(value.size());
}
PF_BOUNDARY(0)
