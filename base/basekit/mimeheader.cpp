// MIME header words (RFC 2047), whole message texts with a transfer encoding, and lists of
// mail addresses.
#include "basekit.h"
#include "codings_internal.h"
#include "text_internal.h"

#include <uikit.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

using basekit::NewText;

namespace {

// Turns Shift-JIS text into encoded header words and message bodies and back, and joins or splits
// address lists. For encoding, Convert changes the whole text first; kqEncode_HeaderText then
// calls kqEncodeRow_HeaderText row by row, and the source pointer, the remaining count and the JIS
// mode carry the position from one row to the next. For decoding, the header is unfolded, cut at
// the word marks and passed word by word to DecodeWord; what cannot be decoded stays as written.
// The address functions build on the header functions. Returned strings belong to the caller, who
// releases them with kqFree.
enum Charset { kNone = -1, kJis = 0, kSjis = 1, kEuc = 2, kAscii = 3, kUtf8 = 4 };

// Names a caller may give for encoding, and the label written into encoded words.
Charset EncodeCharset(LPCSTR name) {
  // Case does not matter. An unknown name gives kNone, which is not yet an error: the text
  // functions then pass the bytes through unconverted, while encoded header words need a real set
  // and are refused.
  if (lstrcmpiA(name, "iso-2022-jp") == 0 || lstrcmpiA(name, "JIS") == 0) return kJis;
  if (lstrcmpiA(name, "MS932") == 0 || lstrcmpiA(name, "Shift-JIS") == 0) return kSjis;
  if (lstrcmpiA(name, "EUC") == 0 || lstrcmpiA(name, "euc-jp") == 0) return kEuc;
  return kNone;
}

const char* Label(Charset c) {
  // Callers turn kNone away before they ask for a label, and EncodeCharset gives neither kAscii
  // nor kUtf8, so the default case stands for kSjis alone.
  switch (c) {
    case kJis:
      return "ISO-2022-JP";
    case kEuc:
      return "EUC-JP";
    default:
      return "Shift_JIS";
  }
}

// Labels accepted when decoding: the registered names and their usual aliases.
Charset DecodeCharset(const std::string& label) {
  // ASCII and UTF-8 can be decoded but not chosen for encoding, so they appear here and not in
  // EncodeCharset. An unknown label gives kNone, and the word then stays in the text as written.
  static const struct {
    const char* name;
    Charset cs;
  } kNames[] = {
      {"iso-2022-jp", kJis},  {"csiso2022jp", kJis},
      {"jis", kJis},          {"euc-jp", kEuc},
      {"euc", kEuc},          {"eucjp", kEuc},
      {"x-euc-jp", kEuc},     {"cseucpkdfmtjapanese", kEuc},
      {"shift_jis", kSjis},   {"shift-jis", kSjis},
      {"sjis", kSjis},        {"x-sjis", kSjis},
      {"ms_kanji", kSjis},    {"csshiftjis", kSjis},
      {"ms932", kSjis},       {"cp932", kSjis},
      {"windows-31j", kSjis}, {"us-ascii", kAscii},
      {"ascii", kAscii},      {"utf-8", kUtf8},
      {"utf8", kUtf8},
  };
  for (const auto& n : kNames)
    if (lstrcmpiA(label.c_str(), n.name) == 0) return n.cs;
  return kNone;
}

// Converts Shift-JIS text for a character set; `plain` tells whether it is all ASCII.
bool Convert(Charset cs, const char* text, int length, std::string& out, bool& plain) {
  // A negative length means that the text runs up to its NUL.
  size_t n = length < 0 ? std::strlen(text) : static_cast<size_t>(length);
  if (cs == kJis || cs == kEuc) {
    int ascii = 1;
    char* r = cs == kJis ? kqEncode_JIS(text, static_cast<int>(n), &ascii)
                         : kqEncode_EUC(text, static_cast<int>(n), &ascii);
    if (r == nullptr) return false;
    // The result is taken up to its first NUL, and the converter's block is released at once, so
    // callers only ever hold the std::string.
    out = r;
    kqFree(r);
    plain = ascii != 0;
    return true;
  }
  // Shift-JIS and unknown sets need no conversion, as the text is Shift-JIS already; only the
  // ASCII test remains to be done.
  out.assign(text, n);
  plain = kqIsAscii(out.data(), static_cast<int>(out.size())) != 0;
  return true;
}

// ---- the Q encoding of header words (RFC 2047 section 4.2, phrase rules) ----------------

bool QSafe(unsigned char c) {
  // '=', '?' and '_' stay out of the set: '=' starts an escape, '?' separates the fields of a word
  // and '_' stands for a space, so each of them must be escaped to survive decoding.
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '!' ||
         c == '*' || c == '+' || c == '-' || c == '/';
}

// Must agree with QEncode, because rows are filled by this count: 'A' or a space takes 1 position,
// while the byte 0x83 takes 3 as "=83".
size_t QCost(unsigned char c) { return (QSafe(c) || c == ' ') ? 1 : 3; }

void QEncode(const std::string& bytes, std::string& out) {
  for (unsigned char c : bytes) {
    if (c == ' ') {
      // A raw space would end the encoded word for a reader, so '_' takes its place at the same
      // cost of one position.
      out += '_';
    } else if (QSafe(c)) {
      out += static_cast<char>(c);
    } else {
      out += '=';
      out += basekit::kHexDigits[c >> 4];
      out += basekit::kHexDigits[c & 15];
    }
  }
}

// Takes one unit of the converted text for the character set.
int TakeUnit(Charset cs, LPCSTR* src, int* left, char* unit, int* unitLen, int* mode) {
  // JIS alone needs the mode, since its escapes decide how the bytes after them are read; for the
  // other two sets `mode` stays untouched.
  if (cs == kJis) return kqGetChar_JIS(src, left, unit, unitLen, mode);
  if (cs == kEuc) return kqGetChar_EUC(src, left, unit, unitLen);
  return kqGetChar_SJIS(src, left, unit, unitLen);
}

// Tells a mode switch from a character. The length is tested first, so JisEscapeMode looks at
// three bytes that were really filled in.
bool IsEscape(const char* unit, int len) {
  return len == 3 && basekit::JisEscapeMode(reinterpret_cast<const unsigned char*>(unit)) >= 0;
}

}  // namespace

// Writes one encoded word with its CR LF into `row` and moves the source on; the caller repeats
// this until `remaining` is 0. `row` must hold lineLength + 3 bytes: the line, CR LF and a NUL. A
// return of 0 covers bad arguments, an empty source and a line too short for one character, and
// leaves `source` and `remaining` as they were.
PF_EXTERN_C PF_API int kqEncodeRow_HeaderText(LPCSTR transfer, LPCSTR charset, LPCSTR* source,
                                              int* remaining, int lineLength, LPSTR row,
                                              int* jisMode) try {
  if (transfer == nullptr || charset == nullptr || source == nullptr || *source == nullptr ||
      remaining == nullptr || row == nullptr || jisMode == nullptr || lineLength <= 0 ||
      *remaining < -1)
    return 0;
  // The zero fill also ends the string, as the copy at the end brings no NUL with it.
  std::memset(row, 0, static_cast<size_t>(lineLength) + 3);
  const bool b64 = lstrcmpiA(transfer, "base64") == 0;
  if (!b64 && lstrcmpiA(transfer, "quoted-printable") != 0) return 0;
  const Charset cs = EncodeCharset(charset);
  if (cs == kNone) return 0;
  int left = *remaining < 0 ? static_cast<int>(std::strlen(*source)) : *remaining;
  if (left == 0) return 0;
  const std::string prefix = std::string("=?") + Label(cs) + (b64 ? "?B?" : "?Q?");
  const std::string suffix = "?=";
  // With 76 columns and ISO-2022-JP in BASE64, the prefix takes 16 columns and the suffix 2, which
  // leaves 58.
  const int64_t room = static_cast<int64_t>(lineLength) - static_cast<int64_t>(prefix.size()) -
                       static_cast<int64_t>(suffix.size());
  if (room <= 0) return 0;
  // Four BASE64 characters carry three bytes and a partial group is padded to four, so only whole
  // groups count: 58 / 4 * 3 = 42 bytes.
  const int64_t b64Payload = room / 4 * 3;

  // Size of a byte run in the row's encoding: bytes for BASE64, positions for Q.
  auto cost = [&](const char* p, size_t n) {
    if (b64) return static_cast<int64_t>(n);
    int64_t c = 0;
    for (size_t i = 0; i < n; ++i)
      c += static_cast<int64_t>(QCost(static_cast<unsigned char>(p[i])));
    return c;
  };
  const int64_t limit = b64 ? b64Payload : room;

  // Gather whole units while the row still fits; a JIS row is made self-contained.
  LPCSTR src = *source;
  // Progress is kept in local copies; the caller's `source` and `remaining` are written once the
  // row is complete.
  int srcLeft = left;
  int mode = *jisMode;
  std::string body;
  std::string lead;
  if (cs == kJis && mode != 0) {
    // Opens with the escape of the mode it continues in, unless its first unit is one.
    char unit[4];
    int ulen = 0, m = mode;
    LPCSTR s2 = src;
    int l2 = srcLeft;
    // Peeks through copies, so the unit is still there for the loop below to take.
    kqGetChar_JIS(&s2, &l2, unit, &ulen, &m);
    if (!IsEscape(unit, ulen)) lead = basekit::JisEscape(mode);
  }
  int taken = 0;
  int64_t used = cost(lead.data(), lead.size());
  // The return to ASCII, ESC ( B, costs 3 bytes in BASE64 but 7 positions in Q: three for ESC,
  // three for '(' and one for 'B'.
  const int64_t closing = cost(basekit::JisEscape(0), 3);
  for (;;) {
    if (srcLeft == 0) break;
    char unit[4];
    int ulen = 0, m = mode;
    LPCSTR s2 = src;
    int l2 = srcLeft;
    // Whole units are taken because each encoded word is decoded on its own: a two-byte character
    // cut across two rows would be lost in both.
    TakeUnit(cs, &s2, &l2, unit, &ulen, &m);
    int64_t next = used + cost(unit, static_cast<size_t>(ulen));
    // Room for the closing escape stays reserved while the mode after this unit is not ASCII. With
    // a limit of 42 bytes, a row at 37 still takes a two-byte character (39 + 3 = 42), but the
    // next one is refused (41 + 3 = 44).
    if (next + ((cs == kJis && m != 0) ? closing : 0) > limit) break;
    body.append(unit, static_cast<size_t>(ulen));
    used = next;
    src = s2;
    srcLeft = l2;
    mode = m;
    ++taken;
  }
  if (taken == 0) return 0;  // not even the first character fits
  std::string bytes = lead + body;
  if (cs == kJis) {
    // The row is closed even in the middle of Japanese text; the mode handed back through jisMode
    // lets the next row reopen with the right escape.
    if (mode != 0) {
      // A closing ESC ( B that follows in the source belongs to this row.
      if (srcLeft >= 3 &&
          basekit::JisEscapeMode(reinterpret_cast<const unsigned char*>(src)) == 0) {
        // Skipped rather than copied, since the closing escape is appended below anyway; left in
        // the source, it would open the next row.
        src += 3;
        srcLeft -= 3;
        *jisMode = 0;
      } else {
        *jisMode = mode;
      }
      bytes += basekit::JisEscape(0);
    } else {
      *jisMode = 0;
    }
  }
  std::string line;
  if (b64) {
    char* enc = kqEncode_BASE64(prefix.c_str(), suffix.c_str(), lineLength, bytes.data(),
                                static_cast<int>(bytes.size()));
    if (enc == nullptr) return 0;
    line = enc;
    kqFree(enc);
  } else {
    line = prefix;
    QEncode(bytes, line);
    line += suffix;
    // Each row ends in CR LF, which the length check below allows for beyond lineLength.
    line += "\r\n";
  }
  // Guards the copy: at most lineLength + 2 bytes are written, so the last byte of `row` stays
  // zero.
  if (line.size() > static_cast<size_t>(lineLength) + 2) return 0;
  std::memcpy(row, line.data(), line.size());
  *source = src;
  *remaining = srcLeft;
  return 1;
}
// Supplies the handler that the function-level try needs; its argument is the value the function
// also returns for failure.
PF_BOUNDARY(0)

namespace {

// Estimates the size of the Q form, to be compared with BASE64. `frame` is prefix plus suffix, and
// each row adds 2 for CR LF. With 76 columns and a frame of 16, a cost of 100 needs (100 + 59) /
// 60 = 2 rows, so 100 + 2 * 18 = 136. Fold tabs and the space lost by keeping characters whole are
// not counted.
int64_t QWordsLength(const std::string& bytes, size_t frame, int lineLength) {
  int64_t cost = 0;
  for (unsigned char c : bytes) cost += static_cast<int64_t>(QCost(c));
  int64_t room = static_cast<int64_t>(lineLength) - static_cast<int64_t>(frame);
  // No room for even one position: the largest value makes BASE64 win the comparison if that has a
  // length at all.
  if (room <= 0) return INT64_MAX;
  int64_t rows = (cost + room - 1) / room;
  return cost + rows * (static_cast<int64_t>(frame) + 2);
}

}  // namespace

// With a null `transfer`, plain ASCII comes back unencoded and other text gets the shorter
// encoding; a named `transfer` encodes ASCII too. Rows are joined by CR LF and a tab, without a
// line end after the last one. Null is returned for a line break in the text, an unknown encoding
// or a line too short to hold a character.
PF_EXTERN_C PF_API LPSTR kqEncode_HeaderText(LPCSTR text, int length, int lineLength,
                                             LPCSTR charset, LPCSTR transfer) try {
  if (text == nullptr || charset == nullptr || lineLength < 0 || length < -1) return nullptr;
  if (lineLength == 0) lineLength = 76;
  if (transfer != nullptr && lstrcmpiA(transfer, "base64") != 0 &&
      lstrcmpiA(transfer, "quoted-printable") != 0)
    return nullptr;
  size_t n = length < 0 ? std::strlen(text) : static_cast<size_t>(length);
  // A line break in a header value would start a header of its own: refused.
  for (size_t i = 0; i < n; ++i)
    if (text[i] == '\r' || text[i] == '\n') return nullptr;
  const Charset cs = EncodeCharset(charset);
  std::string converted;
  bool plain = true;
  if (!Convert(cs, text, static_cast<int>(n), converted, plain)) return nullptr;
  if (transfer == nullptr) {
    // Comes before the character set is checked, so an unknown name does no harm as long as the
    // text is all ASCII.
    if (plain) return NewText(converted);
    if (cs == kNone) return nullptr;
    const std::string label = Label(cs);
    const std::string bp = "=?" + label + "?B?", qp = "=?" + label + "?Q?";
    int b = kqGetLength2_BASE64(bp.c_str(), "?=", lineLength, converted.data(),
                                static_cast<int>(converted.size()));
    int64_t q = QWordsLength(converted, qp.size() + 2, lineLength);
    // A negative `b` means that BASE64 has no usable length; on a tie quoted-printable is taken.
    transfer = (b >= 0 && b < q) ? "base64" : "quoted-printable";
  }
  if (cs == kNone) return nullptr;
  std::string result;
  // Sized for the widest row, the first; the later ones are one column narrower and need less.
  std::vector<char> row(static_cast<size_t>(lineLength) + 3);
  // `src` points into `converted`, which therefore must not change until the loop is done.
  LPCSTR src = converted.c_str();
  int left = static_cast<int>(converted.size());
  int mode = 0;
  bool first = true;
  while (left > 0) {
    // Rows after the first are folded behind a tab, which their line length includes.
    int width = first ? lineLength : lineLength - 1;
    // One failed row fails the whole header, so a shortened value is never returned.
    if (!kqEncodeRow_HeaderText(transfer, charset, &src, &left, width, row.data(), &mode)) {
      return nullptr;
    }
    if (!first) result += '\t';
    result += row.data();
    first = false;
  }
  // The caller ends the header line itself, as kqEncode_MailAddress does, so the last row's CR LF
  // is cut off.
  if (result.size() >= 2 && result.compare(result.size() - 2, 2, "\r\n") == 0)
    result.resize(result.size() - 2);
  return NewText(result);
}
PF_BOUNDARY(nullptr)

namespace {

// Decodes one encoded word; false when it is not one this library can decode.
bool DecodeWord(const std::string& word, std::string& out) {
  // The minimum length keeps the two marks from sharing characters: "=?=" would otherwise pass
  // both tests. `out` is changed only on success, which lets the caller append the raw word after
  // a false.
  if (word.size() <= 4 || word.compare(0, 2, "=?") != 0 ||
      word.compare(word.size() - 2, 2, "?=") != 0)
    return false;
  size_t q1 = word.find('?', 2);
  // Ensures that word[q1 + 1] and word[q1 + 2] can be read below; "=?x?=" has q1 = 3 and 5
  // characters and is turned away here.
  if (q1 == std::string::npos || q1 + 2 >= word.size()) return false;
  std::string label = word.substr(2, q1 - 2);
  size_t star = label.find('*');  // RFC 2231 language suffix
  if (star != std::string::npos) label.resize(star);
  Charset cs = DecodeCharset(label);
  if (cs == kNone) return false;
  const char enc = word[q1 + 1];
  const bool isB = enc == 'B' || enc == 'b', isQ = enc == 'Q' || enc == 'q';
  std::string bytes;
  // In "=?UTF-8?Q?A?=" q1 is 7, the letter stands at 8 and its '?' at 9. The prefix is then the
  // first 10 characters, and the text between prefix and suffix is "A".
  if ((isB || isQ) && word[q1 + 2] == '?' && q1 + 3 <= word.size() - 2) {
    std::string prefix = word.substr(0, q1 + 3);
    int len = 0;
    char* r = isB ? kqDecode_BASE64(prefix.c_str(), "?=", word.c_str(),
                                    static_cast<int>(word.size()), &len)
                  : kqDecode_QuotedPrintable(prefix.c_str(), "?=", word.c_str(),
                                             static_cast<int>(word.size()), &len);
    if (r == nullptr) return false;
    bytes.assign(r, static_cast<size_t>(len));
    kqFree(r);
  } else {
    // Without a B or Q field, everything between the charset's '?' and the closing "?=" counts as
    // raw bytes in that set: "=?ascii?abc?=" gives "abc".
    bytes = word.substr(q1 + 1, word.size() - 2 - (q1 + 1));
  }
  char* conv = nullptr;
  switch (cs) {
    case kJis:
      conv = kqDecode_JIS(bytes.data(), static_cast<int>(bytes.size()));
      break;
    case kEuc:
      conv = kqDecode_EUC(bytes.data(), static_cast<int>(bytes.size()));
      break;
    case kUtf8: {
      // UTF-8 reaches Shift-JIS by way of UTF-16, with each step called first for the size and
      // then for the data. An empty word gives size 0, skips the later calls and adds nothing.
      int wn =
          MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
      std::u16string w(static_cast<size_t>(wn), u'\0');
      if (wn > 0)
        MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()), w.data(), wn);
      int mn = wn > 0 ? WideCharToMultiByte(932, 0, w.data(), wn, nullptr, 0, nullptr, nullptr) : 0;
      std::string m(static_cast<size_t>(mn), '\0');
      if (mn > 0) WideCharToMultiByte(932, 0, w.data(), wn, m.data(), mn, nullptr, nullptr);
      out += m;
      return true;
    }
    default:
      // ASCII and Shift-JIS bytes already are in the library's own text form.
      out += bytes;
      return true;
  }
  if (conv == nullptr) return false;
  out += conv;
  kqFree(conv);
  return true;
}

// More than 4 characters are needed, so that something stands between the two marks.
bool IsWord(const char* p, int len) {
  return len > 4 && p[0] == '=' && p[1] == '?' && p[len - 2] == '?' && p[len - 1] == '=';
}

// An empty piece counts as blank too.
bool IsBlank(const char* p, int len) {
  for (int i = 0; i < len; ++i)
    if (p[i] != ' ' && p[i] != '\t') return false;
  return true;
}

}  // namespace

PF_EXTERN_C PF_API LPSTR kqDecode_HeaderText(LPCSTR text, int length) try {
  if (text == nullptr || length < -1) return nullptr;
  // Unfolding removes the line breaks only; the blanks after them stay.
  TextList lines{};
  // A value folded as CR LF and a tab keeps the tab, which is dropped later if it stands between
  // two encoded words.
  if (!kqText_Line(text, length, &lines)) return nullptr;
  std::string joined;
  for (int i = 0; i < lines.count; ++i)
    joined.append(lines.pieces[i]->text, static_cast<size_t>(lines.pieces[i]->length));
  kqText_Free(&lines);
  TextList pieces{};
  // Splitting also gives 0 when there is nothing to split, so an empty header has to be told apart
  // from a failure here.
  if (!kqText_Split2(joined.c_str(), static_cast<int>(joined.size()), "=?", "?=", &pieces))
    return joined.empty() ? NewText(std::string()) : nullptr;
  std::string out;
  for (int i = 0; i < pieces.count; ++i) {
    const char* p = pieces.pieces[i]->text;
    int len = pieces.pieces[i]->length;
    // Blanks between two adjacent encoded words are dropped.
    if (IsBlank(p, len) && i > 0 && i + 1 < pieces.count &&
        IsWord(pieces.pieces[i - 1]->text, pieces.pieces[i - 1]->length) &&
        IsWord(pieces.pieces[i + 1]->text, pieces.pieces[i + 1]->length))
      continue;
    std::string piece(p, static_cast<size_t>(len));
    // DecodeWord appends to `out` itself; the raw piece is added for ordinary text and for words
    // it turns down.
    if (!IsWord(p, len) || !DecodeWord(piece, out)) out += piece;
  }
  kqText_Free(&pieces);
  return NewText(out);
}
PF_BOUNDARY(nullptr)

PF_EXTERN_C PF_API LPSTR kqEncode_Text(LPCSTR text, int length, int lineLength, LPCSTR charset,
                                       LPCSTR transfer, LPCSTR* usedTransfer) try {
  // A null `transfer` leaves the choice to this function, so the caller must pass `usedTransfer`
  // to learn which encoding to declare.
  if (text == nullptr || charset == nullptr || lineLength < 0 || length < -1 ||
      (transfer == nullptr && usedTransfer == nullptr))
    return nullptr;
  if (lineLength == 0) lineLength = 76;
  // The order must match kNames below, which is indexed by these values.
  enum { k7, kB, kQ, k8 } which;
  if (transfer == nullptr) {
    // Provisional: it stands if the text proves to be plain, and is replaced after the conversion
    // if not.
    which = k7;
  } else if (lstrcmpiA(transfer, "base64") == 0) {
    which = kB;
  } else if (lstrcmpiA(transfer, "quoted-printable") == 0) {
    which = kQ;
  } else if (lstrcmpiA(transfer, "7bit") == 0) {
    which = k7;
  } else if (lstrcmpiA(transfer, "8bit") == 0) {
    which = k8;
  } else {
    return nullptr;
  }
  std::string converted;
  bool plain = true;
  // An unknown character set is accepted here and leaves the text unconverted, since no label has
  // to be written into the result.
  if (!Convert(EncodeCharset(charset), text, length, converted, plain)) return nullptr;
  const int n = static_cast<int>(converted.size());
  if (transfer == nullptr && !plain) {
    int b = kqGetLength2_BASE64(nullptr, nullptr, lineLength, converted.data(), n);
    int q = kqGetLength2_QuotedPrintable(nullptr, nullptr, lineLength, converted.data(), n);
    // BASE64 is taken when it has a length and is strictly shorter, or when quoted-printable has
    // none.
    which = (b >= 0 && (q < 0 || b < q)) ? kB : kQ;
  }
  static const char* const kNames[] = {"7bit", "base64", "quoted-printable", "8bit"};
  // Points to a static string that must not be freed. It is set before the encoder runs, so it can
  // be filled in even when the result is null.
  if (usedTransfer) *usedTransfer = kNames[which];
  if (which == kB) return kqEncode_BASE64(nullptr, nullptr, lineLength, converted.data(), n);
  if (which == kQ)
    return kqEncode_QuotedPrintable(nullptr, nullptr, lineLength, converted.data(), n);
  return NewText(converted);
}
PF_BOUNDARY(nullptr)

PF_EXTERN_C PF_API LPSTR kqDecode_Text(LPCSTR text, int length, LPCSTR charset,
                                       LPCSTR transfer) try {
  if (text == nullptr || charset == nullptr || length < -1) return nullptr;
  size_t n = length < 0 ? std::strlen(text) : static_cast<size_t>(length);
  std::string bytes;
  // A missing transfer encoding is treated like "7bit" and "8bit": the bytes are taken as they
  // are.
  if (transfer == nullptr || lstrcmpiA(transfer, "7bit") == 0 || lstrcmpiA(transfer, "8bit") == 0) {
    bytes.assign(text, n);
  } else if (lstrcmpiA(transfer, "base64") == 0 || lstrcmpiA(transfer, "quoted-printable") == 0) {
    int len = 0;
    char* r = lstrcmpiA(transfer, "base64") == 0
                  ? kqDecode_BASE64(nullptr, nullptr, text, static_cast<int>(n), &len)
                  : kqDecode_QuotedPrintable(nullptr, nullptr, text, static_cast<int>(n), &len);
    if (r == nullptr) return nullptr;
    bytes.assign(r, static_cast<size_t>(len));
    kqFree(r);
  } else {
    return nullptr;
  }
  // Uses the short list of names for encoding, not the aliases DecodeCharset knows. Any name other
  // than those for JIS and EUC leaves the bytes unchanged.
  Charset cs = EncodeCharset(charset);
  if (cs == kJis) return kqDecode_JIS(bytes.data(), static_cast<int>(bytes.size()));
  if (cs == kEuc) return kqDecode_EUC(bytes.data(), static_cast<int>(bytes.size()));
  return NewText(bytes);
}
PF_BOUNDARY(nullptr)

PF_EXTERN_C PF_API int kqFree_MailAddress(MailAddressList* list) try {
  if (list == nullptr) return 1;
  if (list->addresses != nullptr) {
    for (int i = 0; i < list->count; ++i) kqFree(list->addresses[i]);
    kqFree(list->addresses);
  }
  // Resetting the list makes a second call harmless; the MailAddressList itself remains the
  // caller's.
  list->count = 0;
  list->addresses = nullptr;
  return 1;
}
PF_BOUNDARY(0)

PF_EXTERN_C PF_API LPSTR kqEncode_MailAddress(const MailAddressList* list, LPCSTR charset,
                                              LPCSTR transfer) try {
  if (list == nullptr || charset == nullptr || list->count < 0 ||
      (list->count > 0 && list->addresses == nullptr))
    return nullptr;
  std::string out;
  for (int i = 0; i < list->count; ++i) {
    const char* address = list->addresses[i];
    // Null and empty entries are passed over and leave no stray comma.
    if (address == nullptr || address[0] == '\0') continue;
    // The large line length keeps an address on one row unless it is extremely long, so folding
    // normally happens between addresses.
    char* enc = kqEncode_HeaderText(address, -1, 65536, charset, transfer);
    // One address that cannot be encoded fails the whole list: no recipient is dropped.
    if (enc == nullptr) return nullptr;
    // The separator goes in front of each address but the first: "A" and "B" give A, a comma, CR
    // LF, a tab, B and the final CR LF. An empty list gives CR LF alone.
    if (!out.empty()) out += ",\r\n\t";
    out += enc;
    kqFree(enc);
  }
  out += "\r\n";
  return NewText(out);
}
PF_BOUNDARY(nullptr)

PF_EXTERN_C PF_API int kqDecode_MailAddress(LPCSTR text, int length, MailAddressList* list) try {
  if (list == nullptr) return 0;
  // Old contents are overwritten, not released, so a list in use must go through
  // kqFree_MailAddress first.
  list->count = 0;
  list->addresses = nullptr;
  // Null text is an empty list unless a positive length claims that there is something to read.
  if (text == nullptr) return length > 0 ? 0 : 1;
  if (length == 0) return 1;
  char* decoded = kqDecode_HeaderText(text, length);
  if (decoded == nullptr) return 0;
  TextList pieces{};
  LPCSTR delimiters[] = {",", ";"};
  // The pieces are copied into the list below, so both `pieces` and `decoded` can be released
  // before returning.
  if (!kqText_Split(decoded, -1, 2, delimiters, &pieces)) {
    kqFree(decoded);
    return 0;
  }
  kqText_Trim(&pieces);
  bool ok = true;
  if (pieces.count > 0 &&
      !kqAlloc(nullptr, pieces.count * static_cast<int>(sizeof(char*)), &list->addresses))
    ok = false;
  for (int i = 0; ok && i < pieces.count; ++i) {
    char* a = nullptr;
    if (!kqAlloc(nullptr, pieces.pieces[i]->length + 1, &a)) {
      ok = false;
      break;
    }
    std::memcpy(a, pieces.pieces[i]->text, static_cast<size_t>(pieces.pieces[i]->length));
    // The count rises only after the string is filled in, so the cleanup below frees exactly the
    // addresses stored so far.
    list->addresses[list->count++] = a;
  }
  kqText_Free(&pieces);
  kqFree(decoded);
  if (!ok) {
    kqFree_MailAddress(list);
    return 0;
  }
  return 1;
}
PF_BOUNDARY(0)
