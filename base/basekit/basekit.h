// Base services: the memory file (one byte-stream interface over a file handle, a growable
// allocator block, a read-only caller buffer or an internet handle), thin wrappers over file
// handles with the same result convention, and a byte exchange.
#pragma once

#include <windows.h>

// Kinds of memory file.
#define MEMFILE_HANDLE 0
#define MEMFILE_GLOBAL 1
#define MEMFILE_BUFFER 2
#define MEMFILE_INTERNET 3

// Slack reserved behind the end whenever a growable block grows.
#define MEMFILE_GROWTH 512

// One open memory file. Callers treat it as opaque.
typedef struct MemFile {
  DWORD kind;      // MEMFILE_*
  void* source;    // file or internet handle; for the memory kinds the address of the
                   // caller's pointer variable that holds the block
  DWORD size;      // memory kinds: content bytes
  DWORD position;  // memory kinds: offset of the next byte
  DWORD capacity;  // memory kinds: bytes available in the block
} MemFile;

PF_BEGIN_DECLS
// Memory files. Transfers return 1 (all moved), 0 (fewer) or -1 (failure); positions and
// sizes are 0xFFFFFFFF on failure; the others 1 or 0. Failures set the platform's last error.
MemFile* kqAllocFileMem(DWORD kind, void* source, DWORD size);
void* kqFreeFileMem(MemFile* file);
int kqGetFilePosMem(MemFile* file, DWORD* position);
int kqSetFilePosMem(MemFile* file, DWORD position);
DWORD kqSetFilePointerMem(MemFile* file, LONG distance, PLONG distanceHigh, DWORD method);
DWORD kqGetFileSizeMem(MemFile* file, LPDWORD sizeHigh);
int kqSetEndOfFileMem(MemFile* file);
int kqReadFileMem(MemFile* file, LPVOID buffer, DWORD count, LPDWORD read, LPOVERLAPPED ovl);
int kqWriteFileMem(MemFile* file, LPCVOID buffer, DWORD count, LPDWORD written, LPOVERLAPPED ovl);
HANDLE kqGetFileHandleMem(MemFile* file);
int kqGetFileTypeMem(MemFile* file);
int kqGetFileTimeMem(MemFile* file, LPFILETIME creation, LPFILETIME lastAccess,
                     LPFILETIME lastWrite);
int kqGetFileInformationByHandleMem(MemFile* file, LPBY_HANDLE_FILE_INFORMATION information);

// File handles with the memory file's result convention.
int kqGetFilePos(HANDLE file, DWORD* position);
int kqSetFilePos(HANDLE file, DWORD position);
int kqReadFile(HANDLE file, LPVOID buffer, DWORD count, LPDWORD read, LPOVERLAPPED ovl);
int kqWriteFile(HANDLE file, LPCVOID buffer, DWORD count, LPDWORD written, LPOVERLAPPED ovl);

// Exchanges `count` bytes between two places (nothing for a count of 0 or less).
void kqSwap(int count, void* a, void* b);
PF_END_DECLS

// =============================================================================================
// Shift-JIS text, numbers and text splitting.
//
// Lead bytes are 0x81-0x9F and 0xE0-0xFF; a lead byte followed by the terminator or by the
// end of a given length counts as a single byte, so no routine steps past the text.
// =============================================================================================

// One piece of a split text: it points into the caller's text and is not terminated.
typedef struct TextPiece {
  LPCSTR text;
  int length;
} TextPiece;

// The pieces of a split text. The pointer array grows 256 entries at a time; every piece is
// its own allocator block. The caller's text must outlive the list.
typedef struct TextList {
  int count;
  TextPiece** pieces;
} TextList;

PF_BEGIN_DECLS
// -1 for a negative index; 0 single-byte character, 1 lead byte, 2 second byte.
int kqCheckDBCS(LPCSTR text, int index);
// Half-width text to full-width; output holds 2 * count + 1 bytes. Returns the bytes written.
int kqSBCStoDBCS(LPCSTR source, int count, LPSTR output);
// Integers into fields: mode 1 space-padded, 2 zero-padded (right-aligned, a longer text keeps
// its last `width` characters), 3 `width` spaces then the text. 1; 0 for a width above 4096.
int kqLongToChar(int count, const int* values, int mode, int width, LPSTR output);
// Doubles as kqLongToChar with |decimals| digits after the point (rounded half away from zero;
// negative decimals trim trailing zeros). Values below 1e-20 or rounding to zero are set to 0.0
// in the caller's array. 0 when a number's text would pass 198 bytes (nothing written).
int kqDoubleToChar(int count, double* values, int mode, int width, int decimals, LPSTR output);
// Values separated by runs of spaces and commas; returns the number stored.
int kqCharToLong(LPCSTR text, int maximum, int* results);
int kqCharToDouble(LPCSTR text, int maximum, double* results);
// Decimal or hexadecimal text (a letter A-F or an x makes it hexadecimal; a trailing l/L is
// ignored) to a 32-bit value; 0 for anything else.
LONG kqHexCharToLong(LPCSTR text);
// Lower-case hexadecimal; bytes 0: bare digits, else "0x" and 2 * bytes digits. 1; 0 (empty
// output) when the value needs more digits than the field has.
int kqLongToHexChar(LONG value, LPSTR output, int bytes);
// Light and dark edge colours of a face colour: mode 0 (a light, b dark), 1 (a dark, b light),
// other (a dark).
int kqQueryShadowthickness(COLORREF colour, int mode, COLORREF* a, COLORREF* b);
// First character whose first byte equals ch (as a signed char), stepping with CharNextA.
LPSTR kqStrChr(LPCSTR text, int ch);
// Splits at any of the delimiters (first match in array order wins). 1, or 0 (list empty) for
// a null text or list, an empty delimiter or no memory.
int kqText_Split(LPCSTR text, int length, int count, LPCSTR* delimiters, TextList* list);
// Cuts a text into runs outside and units from `open` to `close` inclusive (empty pieces are
// never added; "?=" right after "?Q" or "?B" does not close). 1 or 0.
int kqText_Split2(LPCSTR text, int length, LPCSTR open, LPCSTR close, TextList* list);
// kqText_Split at "\r\n", "\r" and "\n".
int kqText_Line(LPCSTR text, int length, TextList* list);
// Strips leading and trailing spaces and tabs of every piece. 1; 0 for null.
int kqText_Trim(TextList* list);
// Frees every piece and the array and zeroes the record (null allowed). 1.
int kqText_Free(TextList* list);
// 1 when no byte has its top bit set (a null text counts as plain).
int kqIsAscii(LPCSTR text, int length);
PF_END_DECLS

// =============================================================================================
// Paths, files and file search.
//
// Invalid arguments set ERROR_INVALID_PARAMETER. Paths are handled in dynamic strings (no
// MAX_PATH cut). Removal and search never enter a symbolic link to a folder: removal deletes
// the link itself, search lists it without descending; a folder already being searched is not
// entered again.
// =============================================================================================

// Callback of kqSearchFile: non-zero stops the search. Path and record change per entry.
typedef int (*SearchFileProc)(LPCSTR path, WIN32_FIND_DATAA* findData, LPARAM user);
// Callback of kqSearchFileEx, with the entry's level.
typedef int (*SearchFileExProc)(LPCSTR path, WIN32_FIND_DATAA* findData, int level, LPARAM user);

// Full paths of files found by kqCreateFileNameBuff; zero it before the first call.
typedef struct FileNameBuff {
  int count;
  char** names;
} FileNameBuff;

PF_BEGIN_DECLS
// Length 0: *namePart = the name, or the path's last component (0 returned). Else the
// GetFullPathNameA result for path (+ '\' + name) with *namePart at its last component.
DWORD kqGetFullPathName(LPCSTR path, LPCSTR name, int length, LPSTR buffer, LPSTR* namePart);
DWORD kqGetShortPathName(LPCSTR longPath, LPSTR buffer, DWORD size);
// The path rebuilt from the names found on disk; 0 when a component is missing or the buffer
// is too small (buffer untouched).
DWORD kqGetLongPathName(LPCSTR path, LPSTR buffer, DWORD size);
// 0 nothing, 1 file, 2 folder. A trailing backslash is ignored (a bare drive is its root).
// The string is not modified.
int kqFileExist(LPSTR path);
// Deletes the files a path or pattern names (recurse: folders with their contents too).
// 1 done, -1 nothing found or a deletion failed, 0 bad argument.
int kqRemoveFile(LPCSTR pattern, int recurse);
// Creates a folder and the folders above it. 1 created or already there, -1 failed, 0 bad
// argument.
int kqCreateDirectory(LPCSTR templateFolder, LPCSTR path, LPSECURITY_ATTRIBUTES attributes);
// CopyFileA overwriting, a read-only target included.
int kqCopyFile(LPCSTR existing, LPSTR newFile);
int kqGetFileTime(LPCSTR path, LPFILETIME creation, LPFILETIME lastAccess, LPFILETIME lastWrite);
// Sets the times of a file, read-only or not; its attributes are put back afterwards.
int kqSetFileTime(LPCSTR path, const FILETIME* creation, const FILETIME* lastAccess,
                  const FILETIME* lastWrite);
// Calls proc for every entry (depth 0: the pattern's folder only, n: n levels below, -1: all).
// 1 finished, 2 stopped by the callback, -1 nothing found, 0 bad argument or path.
int kqSearchFile(LPCSTR pattern, int depth, SearchFileProc proc, LPARAM user);
int kqSearchFileEx(LPCSTR pattern, int depth, int level, SearchFileExProc proc, LPARAM user);
// Appends the full paths of all files below a pattern (maximum 0: no limit). The result of
// the search; 2 when the limit was reached or memory ran out.
int kqCreateFileNameBuff(LPCSTR pattern, int maximum, FileNameBuff* record);
int kqFreeFileNameBuff(FileNameBuff* record);
// Mode 0 remove the trailing '\' (a bare drive gets one), 1 add, 2 remove. 1 when changed.
int kqModifyFolder(LPSTR path, int mode);
PF_END_DECLS

// =============================================================================================
// CSV texts, wildcard search, version code and system environment.
// =============================================================================================

// A table read by kqReadCSVFile: rows of `columns` cells, each a zero-terminated allocator
// block or null when it received no field. kqFreeCSVBuff releases it.
typedef struct CSVBuff {
  int columns;
  int rows;
  char*** table;
  void* extra;  // left null by the reader; released by kqFreeCSVBuff when set
} CSVBuff;

PF_BEGIN_DECLS
// Reads a comma- or tab-separated text from the file's position to its end. 0 read; -1 on a
// failure (the record keeps what was built; free it with kqFreeCSVBuff).
int kqReadCSVFile(MemFile* file, int columns, CSVBuff* csv);
int kqFreeCSVBuff(CSVBuff* csv);
// Compiles a key: '?' -> 1, a run of '*' -> 2, '\' takes the next character literally.
int kqSearchKeyTransWild(LPCSTR key, LPSTR output);
// 1 when the compiled key matches somewhere in the text (caseSensitive 0: ASCII case ignored).
int kqSearch(LPCSTR text, LPCSTR key, int caseSensitive);
// Platform in the high word (1 Win32s, 2 Windows 95 family, 3 NT), version in the low word;
// 0xFFFFFFFF when the version cannot be read.
DWORD kqGetVersion(void);
// A system-wide variable (HKLM ...\Session Manager\Environment) with %NAME% references
// expanded from the process environment. Returns the full length; the buffer takes what fits
// in whole characters.
DWORD kqGetSystemEnvironmentVariable(LPCSTR name, LPSTR buffer, DWORD size);
PF_END_DECLS

// =============================================================================================
// URL, BASE64 and Quoted-Printable codings.
//
// Stepwise forms: *source / *sourceLength (-1: up to the terminator, for text inputs) are moved
// past what was consumed; *destLength is the capacity in and the bytes written out. Text
// outputs keep one byte for a terminator; decoded bytes use the whole capacity. 1 success (also
// when the destination filled up), 0 a null pointer or invalid input. One-call forms return an
// allocator block (free with kqFree) or null. Memory-file forms code from the input's position
// to its end: 0 null file, 1 done (also for an empty input), -1 read failure, or the failing
// write result.
//
// The URL and file-name decoders give back any byte, NUL, '\', '/' and ".." included: their
// output is not a safe file name. A caller that makes a path of it must first reduce it to one
// path component (no separators, drive prefix, "..", or control bytes).
//
// BASE64 and Quoted-Printable lines are prefix + payload + suffix + CR LF. Quoted-Printable
// needs a payload room (line length less prefix and suffix) of at least 4; a space or tab
// before a line break is written as =20 or =09. "_" decodes as a space only when a prefix is
// given (an encoded word of a header); bodies keep their underscores.
// =============================================================================================

PF_BEGIN_DECLS
LPSTR kqEncode_URL(LPCSTR text, int length);
LPSTR kqDecode_URL(LPCSTR text, int length);
LPSTR kqDecode_FileName(LPCSTR text, int length);
int kqEncode2_URL(LPCSTR* source, int* sourceLength, LPSTR dest, int* destLength);
int kqDecode2_URL(LPCSTR* source, int* sourceLength, LPSTR dest, int* destLength);
int kqDecode2_FileName(LPCSTR* source, int* sourceLength, LPSTR dest, int* destLength);

LPSTR kqEncode_BASE64(LPCSTR prefix, LPCSTR suffix, int lineLength, LPCSTR data, int length);
// The decoded bytes (not terminated) and their count; null with 0 on invalid input.
LPSTR kqDecode_BASE64(LPCSTR prefix, LPCSTR suffix, LPCSTR text, int length, int* decodedLength);
int kqEncode2_BASE64(LPCSTR prefix, LPCSTR suffix, int lineLength, LPCSTR* source,
                     int* sourceLength, LPSTR dest, int* destLength);
int kqDecode2_BASE64(LPCSTR prefix, LPCSTR suffix, LPCSTR* source, int* sourceLength, LPSTR dest,
                     int* destLength);
int kqEncodeFile_BASE64(LPCSTR prefix, LPCSTR suffix, int lineLength, MemFile* in, MemFile* out);
int kqDecodeFile_BASE64(LPCSTR prefix, LPCSTR suffix, MemFile* in, MemFile* out);
// Encoded length without terminator; -1 for a null file or no payload room.
int kqGetLength_BASE64(LPCSTR prefix, LPCSTR suffix, int lineLength, MemFile* in);
int kqGetLength2_BASE64(LPCSTR prefix, LPCSTR suffix, int lineLength, LPCSTR data, int length);

LPSTR kqEncode_QuotedPrintable(LPCSTR prefix, LPCSTR suffix, int lineLength, LPCSTR data,
                               int length);
LPSTR kqDecode_QuotedPrintable(LPCSTR prefix, LPCSTR suffix, LPCSTR text, int length,
                               int* decodedLength);
int kqEncode2_QuotedPrintable(LPCSTR prefix, LPCSTR suffix, int lineLength, LPCSTR* source,
                              int* sourceLength, LPSTR dest, int* destLength);
int kqDecode2_QuotedPrintable(LPCSTR prefix, LPCSTR suffix, LPCSTR* source, int* sourceLength,
                              LPSTR dest, int* destLength);
int kqEncodeFile_QuotedPrintable(LPCSTR prefix, LPCSTR suffix, int lineLength, MemFile* in,
                                 MemFile* out);
int kqDecodeFile_QuotedPrintable(LPCSTR prefix, LPCSTR suffix, MemFile* in, MemFile* out);
int kqGetLength_QuotedPrintable(LPCSTR prefix, LPCSTR suffix, int lineLength, MemFile* in);
int kqGetLength2_QuotedPrintable(LPCSTR prefix, LPCSTR suffix, int lineLength, LPCSTR data,
                                 int length);
PF_END_DECLS

// =============================================================================================
// Japanese code conversions: Shift-JIS to and from ISO-2022-JP (JIS) and EUC-JP.
//
// Stepwise, one-call and memory-file forms follow the contract of the codings above. The JIS
// mode (0 ASCII, 1 kanji, 2 half-width katakana, 3 JIS-Roman) is kept by the caller between
// stepwise calls. Decoders take ESC $ @ like ESC $ B. A lead byte whose trail byte is missing
// at the end of the input is dropped (the file encoders report 0 for it); no form reads past
// the given length. The ASCII flag, when given, is set to 1 and cleared by any non-ASCII
// character.
// =============================================================================================

PF_BEGIN_DECLS
LPSTR kqEncode_JIS(LPCSTR text, int length, int* ascii);
LPSTR kqDecode_JIS(LPCSTR text, int length);
int kqEncode2_JIS(LPCSTR* source, int* sourceLength, LPSTR dest, int* destLength, int* mode,
                  int* ascii);
int kqDecode2_JIS(LPCSTR* source, int* sourceLength, LPSTR dest, int* destLength, int* mode);
int kqEncodeFile_JIS(MemFile* in, MemFile* out, int* ascii);
// 0 for an unrecognised escape sequence (what came before it is written).
int kqDecodeFile_JIS(MemFile* in, MemFile* out);
// Takes one unit (an escape sequence of 3 bytes, a kanji pair in mode 1, else one byte).
// 1 a whole unit; 0 empty text, null pointer, or only part of a unit left (that part taken).
int kqGetChar_JIS(LPCSTR* source, int* sourceLength, LPSTR dest, int* unitLength, int* mode);
LPSTR kqEncode_EUC(LPCSTR text, int length, int* ascii);
LPSTR kqDecode_EUC(LPCSTR text, int length);
int kqEncode2_EUC(LPCSTR* source, int* sourceLength, LPSTR dest, int* destLength, int* ascii);
int kqDecode2_EUC(LPCSTR* source, int* sourceLength, LPSTR dest, int* destLength);
int kqEncodeFile_EUC(MemFile* in, MemFile* out, int* ascii);
int kqDecodeFile_EUC(MemFile* in, MemFile* out);
int kqGetChar_EUC(LPCSTR* source, int* sourceLength, LPSTR dest, int* unitLength);
int kqGetChar_SJIS(LPCSTR* source, int* sourceLength, LPSTR dest, int* unitLength);
PF_END_DECLS

// =============================================================================================
// MIME body encoding and decoding in blocks.
//
// The coding is named: "MS932", "SJIS", "Shift-JIS" (pass-through), "base64",
// "quoted-printable", "EUC"/"euc-jp" (EUC-JP), anything else ISO-2022-JP. In line mode each
// encoded block is one mail line. Quoted-Printable writes a blank before a line break as an
// escape; its decoder takes "=" CR LF, "=" CR and "=" LF as soft line breaks and keeps "_".
// The JIS decoder accepts ESC $ @. Truncated units (a lead byte or pair cut off, a BASE64
// group cut short) are invalid input (result 0).
// =============================================================================================

// Delivers the next input byte into *byte and returns non-zero, or returns 0 at the end.
typedef int (*MimeReadProc)(void* context, BYTE* byte);

// State of a block encoder (kqCreateEncodeParam) or decoder (kqCreateDecodeParam).
typedef struct EncodeParam {
  int kind;           // 0 Shift-JIS, 1 BASE64, 2 Quoted-Printable, 3 JIS, 4 EUC-JP
  int blockSize;      // capacity of the block buffer
  BYTE* block;        // the caller's block buffer
  int continuous;     // encoder: 0 line mode; decoder: internal look-ahead
  MimeReadProc read;  // input callback
  void* context;      // its context
  int end;            // the callback reported the end of the input
  BYTE pending[4];    // units held back for the next block
  int pendingCount;
  int jisMode;  // current JIS mode
  int last;     // set to 1 by kqCreateEncodeParam
} EncodeParam;
typedef EncodeParam DecodeParam;

PF_BEGIN_DECLS
// Reads one byte of a memory file (context): 1 when one byte was read, else 0.
int kqReadFileMemCallBack(void* file, BYTE* byte);
int kqCreateEncodeParam(LPCSTR name, int continuous, int blockSize, BYTE* block, MimeReadProc read,
                        void* context, EncodeParam* param);
// 1 a block, more may follow; 2 the last block (BASE64: the input ended, nothing produced);
// 0 nothing produced, a unit that cannot fit, or invalid input.
int kqGetEncodeBuff(EncodeParam* param, int* length, BYTE** block);
int kqCreateDecodeParam(LPCSTR name, int blockSize, BYTE* block, MimeReadProc read, void* context,
                        DecodeParam* param);
// 1 a block (it may be the last); 2 the input ended; 0 invalid input or a unit too large.
int kqGetDecodeBuff(DecodeParam* param, int* length, BYTE** block);
PF_END_DECLS

// =============================================================================================
// MIME header words and mail addresses.
//
// Character sets for encoding: "iso-2022-jp"/"JIS" (converted to JIS), "MS932"/"Shift-JIS"
// (as is), "EUC"/"euc-jp" (converted to EUC-JP); words are labelled with the registered names
// ISO-2022-JP, Shift_JIS and EUC-JP. Decoding accepts those names and their usual aliases
// (iso-2022-jp, jis, euc-jp, euc, eucjp, x-euc-jp, shift_jis, shift-jis, sjis, x-sjis,
// ms_kanji, ms932, cp932, windows-31j, us-ascii, ascii, utf-8); words in other character sets
// stay as written. "Q" words are made by a header-word encoder (space as "_"; "?", "_", "=" and
// every character outside letters, digits and !*+-/ escaped). Header texts with CR or LF are
// refused (null), so text placed in a header cannot start another header. Decoding unfolds by
// removing line breaks only and drops blanks only between two adjacent encoded words.
// =============================================================================================

// A list of mail addresses: count and an array of zero-terminated texts (allocator blocks).
typedef struct MailAddressList {
  int count;
  char** addresses;
} MailAddressList;

PF_BEGIN_DECLS
// A whole text converted to the character set and transfer-encoded ("base64",
// "quoted-printable", "7bit", "8bit"; null: 7bit when plain, else the shorter of the two).
// *usedTransfer receives the name used.
LPSTR kqEncode_Text(LPCSTR text, int length, int lineLength, LPCSTR charset, LPCSTR transfer,
                    LPCSTR* usedTransfer);
LPSTR kqDecode_Text(LPCSTR text, int length, LPCSTR charset, LPCSTR transfer);
// A header value as folded encoded words (plain text without a transfer name stays as is).
LPSTR kqEncode_HeaderText(LPCSTR text, int length, int lineLength, LPCSTR charset, LPCSTR transfer);
LPSTR kqDecode_HeaderText(LPCSTR text, int length);
// All non-empty addresses encoded, joined by "," CR LF TAB, ending in CR LF; null when one
// address cannot be encoded.
LPSTR kqEncode_MailAddress(const MailAddressList* list, LPCSTR charset, LPCSTR transfer);
int kqDecode_MailAddress(LPCSTR text, int length, MailAddressList* list);
int kqFree_MailAddress(MailAddressList* list);
// One encoded-word row (at most lineLength characters and CR LF) from the front of the
// converted source; row holds lineLength + 3 bytes. 1 a row, 0 at the end or on failure.
int kqEncodeRow_HeaderText(LPCSTR transfer, LPCSTR charset, LPCSTR* source, int* remaining,
                           int lineLength, LPSTR row, int* jisMode);
PF_END_DECLS
