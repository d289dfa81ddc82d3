// URL, BASE64 and Quoted-Printable codings; Japanese code conversions. Checked against RFC 4648
// vectors, glibc's iconv (every JIS X 0208 character) and Python's base64 and quopri.
#include "basekit.h"

#include <uikit.h>

#include <gtest/gtest.h>

#include <iconv.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "python_oracle.h"
#include "test_support.h"

namespace codings_test {  // one unity batch may hold several test files

using basekit_test::Take;

namespace {

// Copies by count instead of stopping at a zero byte, so binary results compare whole. The block
// behind p must hold at least n bytes. A null result reads as "<null>", and kqFree takes p on both
// paths, so callers must not touch p afterwards.
std::string TakeBytes(char* p, int n) {
  std::string s = p ? std::string(p, static_cast<size_t>(n)) : "<null>";
  kqFree(p);
  return s;
}

// Runs a decoder that reports its length through *n, then takes the result.
template <typename F>
std::string Decoded(F f) {
  int n = 0;
  // The decoder has to run in a statement of its own: inside the TakeBytes argument list, n could
  // be read before f had written it, because the order in which arguments are evaluated is not
  // fixed.
  char* p = f(&n);
  return TakeBytes(p, n);
}

// A fixed seed gives the same bytes on every run, so a mismatch can be reproduced. Zero bytes can
// occur, which is why callers pass the length along with the data.
std::string RandomBytes(size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::string s(n, '\0');
  for (auto& c : s) c = static_cast<char>(rng() & 0xFF);
  return s;
}

// ---- URL ---------------------------------------------------------------------------------

TEST(Url, WorkedCases) {
  EXPECT_EQ(Take(kqEncode_URL("a b&c", -1)), "a+b%26c");
  EXPECT_EQ(Take(kqDecode_URL("a+b%26c", -1)), "a b&c");
  // The file name form decodes %26 but keeps '+', where the URL form turns it into a space.
  EXPECT_EQ(Take(kqDecode_FileName("a+b%26c", -1)), "a+b&c");
  // A missing second digit counts as 0: the 4 becomes the high half of the byte, giving 0x40.
  EXPECT_EQ(TakeBytes(kqDecode_URL("%4", -1), 1), "\x40");
  // Two characters that are not hex digits are still consumed as an escape and give a zero byte,
  // after which 'q' is copied. A C string comparison would stop at that zero, so the bytes are
  // checked one by one.
  char* z = kqDecode_URL("%zzq", -1);
  ASSERT_NE(z, nullptr);
  EXPECT_EQ(z[0], '\0');
  EXPECT_EQ(z[1], 'q');
  kqFree(z);
  // The literal has to be Shift-JIS in memory, where this character is the two bytes 95 5C. Both
  // are escaped, including the second one, which is also the code of a backslash.
  EXPECT_EQ(Take(kqEncode_URL("表", -1)), "%95%5C");
  std::string all;
  for (int c = 0; c < 256; ++c) all += static_cast<char>(c);
  // The text holds a zero byte at its start, so the encoder needs the explicit size; with -1 it
  // would see an empty string. The encoded form can be decoded with -1 again, and the result is
  // compared over all 256 bytes.
  char* enc = kqEncode_URL(all.data(), static_cast<int>(all.size()));
  ASSERT_NE(enc, nullptr);
  char* dec = kqDecode_URL(enc, -1);
  EXPECT_EQ(std::string(dec, 256), all);
  kqFree(enc);
  kqFree(dec);
  EXPECT_EQ(kqEncode_URL(nullptr, -1), nullptr);
}

// Each call writes as many whole units as fit, then moves src and left on, so the next call
// continues where this one stopped. The count of -1 given at the start has turned into a real
// count of 2 after the first call.
TEST(Url, StepwiseStopsBeforeAnEscapeThatDoesNotFit) {
  LPCSTR src = "ab&c";
  int left = -1;
  char dst[5];
  // On entry cap is the room including the terminator, on return the number of characters written.
  // Here "ab%26" plus a terminator would need 6 bytes of 5, so only "ab" goes out.
  int cap = sizeof dst;
  ASSERT_EQ(kqEncode2_URL(&src, &left, dst, &cap), 1);
  EXPECT_EQ(cap, 2);
  EXPECT_STREQ(dst, "ab");
  EXPECT_EQ(left, 2);
  // The last call left 2 in cap, so the room must be set again before each step. "%26c" and its
  // terminator then fill the 5 bytes exactly.
  cap = sizeof dst;
  ASSERT_EQ(kqEncode2_URL(&src, &left, dst, &cap), 1);
  EXPECT_STREQ(dst, "%26c");
  EXPECT_EQ(left, 0);
  EXPECT_EQ(kqEncode2_URL(nullptr, &left, dst, &cap), 0);
}

// ---- BASE64 ------------------------------------------------------------------------------

TEST(Base64, Rfc4648Vectors) {
  // The inputs cover one, two and three bytes in the last group. For "f", 0x66 is 01100110: the
  // first six bits give 25, 'Z', the other two padded with zeros give 32, 'g', and two '=' fill
  // the group.
  struct Case {
    const char *in, *out;
  } cases[] = {{"f", "Zg=="},        {"fo", "Zm8="},        {"foo", "Zm9v"},
               {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}};
  for (const Case& c : cases) {
    // The encoder closes even a single short line with CR LF, while the decoder below is given the
    // bare text and accepts it without a line end.
    EXPECT_EQ(
        Take(kqEncode_BASE64(nullptr, nullptr, 76, c.in, static_cast<int>(std::strlen(c.in)))),
        std::string(c.out) + "\r\n");
    EXPECT_EQ(Decoded([&](int* n_) { return kqDecode_BASE64(nullptr, nullptr, c.out, -1, n_); }),
              c.in);
  }
  // No input gives an empty string with no line end at all; a null source gives a null result, so
  // callers can tell the two apart.
  EXPECT_EQ(Take(kqEncode_BASE64(nullptr, nullptr, 76, "", 0)), "");
  EXPECT_EQ(kqEncode_BASE64(nullptr, nullptr, 76, nullptr, 3), nullptr);
}

TEST(Base64, LinesPrefixAndSuffix) {
  std::string data(100, 'x');
  // 16-byte prefix, "?=" suffix, line length 76: 42 bytes (56 characters) a line.
  const char* prefix = "=?ISO-2022-JP?B?";
  ASSERT_EQ(std::strlen(prefix), 16u);
  // The line length covers prefix, text and suffix but not the CR LF: 76 - 16 - 2 leaves 58, cut
  // down to 56 so that groups of four stay whole. The 100 bytes thus take three lines, of 42, 42
  // and 16 bytes.
  std::string enc = Take(kqEncode_BASE64(prefix, "?=", 76, data.data(), 100));
  size_t first = enc.find("\r\n");
  EXPECT_EQ(first, 16u + 56u + 2u);
  // The length query has to agree with the encoder to the byte, line ends included and terminator
  // excluded.
  EXPECT_EQ(kqGetLength2_BASE64(prefix, "?=", 76, data.data(), 100), static_cast<int>(enc.size()));
  EXPECT_EQ(Decoded([&](int* n_) { return kqDecode_BASE64(prefix, "?=", enc.c_str(), -1, n_); }),
            data);
  // A line of 3 characters cannot hold one group of four, so the query answers -1. A negative data
  // length is refused the same way here, since binary data has no terminator to measure by, while
  // zero bytes simply need no room.
  EXPECT_EQ(kqGetLength2_BASE64(nullptr, nullptr, 3, "x", 1), -1);
  EXPECT_EQ(kqGetLength2_BASE64(nullptr, nullptr, 76, "x", 0), 0);
  EXPECT_EQ(kqGetLength2_BASE64(nullptr, nullptr, 76, "x", -1), -1);
}

TEST(Base64, InvalidCharacter) {
  // The odd start value shows that a failed decode resets the length to 0 and does not leave the
  // caller's old number.
  int n = 7;
  EXPECT_EQ(kqDecode_BASE64(nullptr, nullptr, "Zm9v*Zm9v", -1, &n), nullptr);
  EXPECT_EQ(n, 0);
  LPCSTR src = "Zm9vZm9v\r\nZ*";
  int left = -1;
  char out[32];
  int cap = sizeof out;
  // The step form reports the bad character with 0 but keeps what came before it: the first line
  // has already been written and cap tells its 6 bytes. The allocating form above gives nothing
  // back.
  EXPECT_EQ(kqDecode2_BASE64(nullptr, nullptr, &src, &left, out, &cap), 0);
  EXPECT_EQ(std::string(out, static_cast<size_t>(cap)), "foofoo");
}

TEST(Base64, AgreesWithPython) {
  // At 57 bytes a line, 5000 bytes make 87 full lines and a rest of 41, which is 13 groups and 2
  // bytes, so the comparison covers full lines, a short last line and one '=' of padding.
  std::string data = RandomBytes(5000, 7);
  std::string enc = Take(kqEncode_BASE64(nullptr, nullptr, 76, data.data(), 5000));
  std::vector<std::optional<std::string>> answers;
  if (!suitetest::PythonTable("import base64\ndef answer(data): return base64.encodebytes(data)",
                              {data}, &answers))
    GTEST_SKIP() << "python3 not available";
  ASSERT_TRUE(answers[0]);
  const std::string& py = *answers[0];
  // Python ends lines with LF and writes 76 characters a line; ours are CR LF.
  std::string ours;
  for (char c : enc)
    if (c != '\r') ours += c;
  EXPECT_EQ(ours, py);
  // Python's text has bare LF line ends, so this also shows that the decoder does not insist on CR
  // LF.
  EXPECT_EQ(Decoded([&](int* n_) { return kqDecode_BASE64(nullptr, nullptr, py.c_str(), -1, n_); }),
            data);
}

TEST(Base64, StepwiseWritesWholeLines) {
  std::string data(10, 'a');
  LPCSTR src = data.data();
  int left = 10;
  char out[64];
  // The array is larger than this on purpose: the limit must come from cap. Two lines would need 6
  // + 6 + 1 = 13 bytes, more than 10, so three bytes of input are taken and 7 stay.
  int cap = 10;  // one line of 4 bytes needs 4 + 2 + 1 (terminator): only one fits
  ASSERT_EQ(kqEncode2_BASE64(nullptr, nullptr, 4, &src, &left, out, &cap), 1);
  EXPECT_EQ(std::string(out, static_cast<size_t>(cap)), "YWFh\r\n");
  EXPECT_EQ(left, 7);
  EXPECT_EQ(kqEncode2_BASE64(nullptr, nullptr, 3, &src, &left, out, &cap), 0);
}

TEST(Base64, FileForms) {
  std::string data = RandomBytes(3000, 3);
  BYTE* in = reinterpret_cast<BYTE*>(data.data());
  // A buffer file works on the address of a pointer to the bytes. Those bytes belong to the
  // string, so data must not be resized while the file is in use.
  MemFile* fin = kqAllocFileMem(MEMFILE_BUFFER, &in, static_cast<DWORD>(data.size()));
  BYTE* encBlock = nullptr;
  // A growable file may start from a null pointer. The file stores its block in encBlock as it is
  // written, so the caller's pointer is valid only after the last write.
  MemFile* fenc = kqAllocFileMem(MEMFILE_GLOBAL, &encBlock, 0);
  // The query must leave fin ready to be read from the start, because the encoder below follows
  // without a seek and still has to produce exactly len bytes.
  int len = kqGetLength_BASE64(nullptr, nullptr, 76, fin);
  EXPECT_EQ(kqEncodeFile_BASE64(nullptr, nullptr, 76, fin, fenc), 1);
  EXPECT_EQ(static_cast<int>(kqGetFileSizeMem(fenc, nullptr)), len);
  // Encoding left the position at the end of fenc. Without this seek the decoder would find
  // nothing to read.
  kqSetFilePosMem(fenc, 0);
  BYTE* decBlock = nullptr;
  MemFile* fdec = kqAllocFileMem(MEMFILE_GLOBAL, &decBlock, 0);
  EXPECT_EQ(kqDecodeFile_BASE64(nullptr, nullptr, fenc, fdec), 1);
  ASSERT_EQ(kqGetFileSizeMem(fdec, nullptr), data.size());
  EXPECT_EQ(std::memcmp(decBlock, data.data(), data.size()), 0);
  // An empty input writes nothing.
  BYTE* none = reinterpret_cast<BYTE*>(data.data());
  MemFile* fempty = kqAllocFileMem(MEMFILE_BUFFER, &none, 0);
  EXPECT_EQ(kqEncodeFile_BASE64(nullptr, nullptr, 76, fempty, fdec), 1);
  EXPECT_EQ(kqGetFileSizeMem(fdec, nullptr), data.size());
  EXPECT_EQ(kqEncodeFile_BASE64(nullptr, nullptr, 76, nullptr, fdec), 0);
  // Freeing a file releases only the file object. The growable blocks stay with the caller and are
  // freed separately afterwards; the buffer files point into the string and have no block to free.
  kqFreeFileMem(fin);
  kqFreeFileMem(fempty);
  kqFreeFileMem(fenc);
  kqFreeFileMem(fdec);
  kqFree(encBlock);
  kqFree(decBlock);
}

// ---- Quoted-Printable --------------------------------------------------------------------

TEST(QuotedPrintable, WorkedCase) {
  // '=' is 0x3D and becomes =3D, while the CR LF of the text stays a real line break. The last
  // line has no line end in the input, so it gets a soft break, "=" and CR LF, which the decoder
  // drops again.
  std::string enc = Take(kqEncode_QuotedPrintable(nullptr, nullptr, 76, "a=b\r\nc", 6));
  EXPECT_EQ(enc, "a=3Db\r\nc=\r\n");
  EXPECT_EQ(Decoded([&](int* n_) {
              return kqDecode_QuotedPrintable(nullptr, nullptr, enc.c_str(), -1, n_);
            }),
            "a=b\r\nc");
}

TEST(QuotedPrintable, LongLinesAndTrailingBlanks) {
  // The 200 letters force soft breaks, and the blank and the tab each stand right before a line
  // end, where they have to be written as escapes.
  std::string text(200, 'x');
  text += " \r\nend\t\r\n";
  std::string enc = Take(
      kqEncode_QuotedPrintable(nullptr, nullptr, 76, text.data(), static_cast<int>(text.size())));
  size_t start = 0;
  while (start < enc.size()) {
    size_t end = enc.find("\r\n", start);
    // This has to stop the test: with npos, end + 2 would wrap round to 1 and the loop would go
    // over the same text again without end.
    ASSERT_NE(end, std::string::npos);
    // The limit of 76 includes the '=' of a soft break but not the CR LF.
    EXPECT_LE(end - start, 76u);
    EXPECT_NE(enc[end - 1], ' ');
    EXPECT_NE(enc[end - 1], '\t');
    start = end + 2;
  }
  EXPECT_NE(enc.find("=20\r\n"), std::string::npos);
  EXPECT_NE(enc.find("end=09\r\n"), std::string::npos);
  EXPECT_EQ(kqGetLength2_QuotedPrintable(nullptr, nullptr, 76, text.data(),
                                         static_cast<int>(text.size())),
            static_cast<int>(enc.size()));
  EXPECT_EQ(Decoded([&](int* n_) {
              return kqDecode_QuotedPrintable(nullptr, nullptr, enc.c_str(), -1, n_);
            }),
            text);
}

TEST(QuotedPrintable, UnderscoreOnlyInWords) {
  EXPECT_EQ(
      Decoded([&](int* n_) { return kqDecode_QuotedPrintable(nullptr, nullptr, "a_b", -1, n_); }),
      "a_b");
  // With a prefix and suffix the text is read as an encoded word, where '_' stands for a space.
  // Without them, as above, it is an ordinary character.
  EXPECT_EQ(Decoded([&](int* n_) {
              return kqDecode_QuotedPrintable("=?x?Q?", "?=", "=?x?Q?a_b?=", -1, n_);
            }),
            "a b");
  // A soft break may end in LF, CR or CR LF; all three vanish. The cut escape "=4" at the end is
  // kept as text, unlike the URL decoder's "%4", which yields a byte.
  EXPECT_EQ(Decoded([&](int* n_) {
              return kqDecode_QuotedPrintable(nullptr, nullptr, "a=\nb=\rc=\r\nd=4", -1, n_);
            }),
            "abcd=4");
}

TEST(QuotedPrintable, AgreesWithPython) {
  std::string data = RandomBytes(3000, 11);
  // Lone CR and LF bytes are line breaks to the encoder (written as CR LF): none here.
  for (auto& c : data)
    if (c == '\r' || c == '\n') c = 'x';
  // The last pair goes in at 2910, well inside the 3000 bytes, so each replacement swaps two bytes
  // for two and the length does not change.
  for (size_t i = 0; i < data.size(); i += 97) data.replace(i, 2, "\r\n");
  // None of these positions falls on a CR or LF placed above; the closest is 1360, right after the
  // pair at 1358. Other step sizes could overwrite half of a pair and leave a lone CR or LF, which
  // the encoder would write as CR LF.
  for (size_t i = 50; i < data.size(); i += 131) data[i] = ' ';
  std::string enc = Take(
      kqEncode_QuotedPrintable(nullptr, nullptr, 76, data.data(), static_cast<int>(data.size())));
  // And Python's own encoding decodes to the same bytes here (LF line ends become CR LF in
  // hard line breaks, so compare a text without line breaks).
  std::string flat = RandomBytes(2000, 12);
  for (auto& c : flat)
    if (c == '\r' || c == '\n') c = 'x';
  // One Python run: "d" + bytes decodes, "e" + bytes encodes.
  std::vector<std::optional<std::string>> answers;
  if (!suitetest::PythonTable("import quopri\n"
                              "def answer(data):\n"
                              "  if data[:1] == b'd': return quopri.decodestring(data[1:])\n"
                              "  return quopri.encodestring(data[1:])\n",
                              {"d" + enc, "e" + flat}, &answers))
    GTEST_SKIP() << "python3 not available";
  ASSERT_TRUE(answers[0] && answers[1]);
  EXPECT_EQ(*answers[0], data);
  const std::string& pyEnc = *answers[1];
  // Python breaks long lines with "=" and a bare LF, so this also exercises the decoder's handling
  // of soft breaks that lack the CR.
  EXPECT_EQ(Decoded([&](int* n) {
              return kqDecode_QuotedPrintable(nullptr, nullptr, pyEnc.data(),
                                              static_cast<int>(pyEnc.size()), n);
            }),
            flat);
}

TEST(QuotedPrintable, StepwiseAndFiles) {
  std::string text = "line one\r\nline two is a bit longer\r\n";
  LPCSTR src = text.data();
  int left = static_cast<int>(text.size());
  char out[16];
  int cap = sizeof out;
  // The second line is longer than 20 characters and would need a soft break. Only 6 of the 16
  // bytes are left after "line one" and its CR LF, so the call stops at the line boundary.
  ASSERT_EQ(kqEncode2_QuotedPrintable(nullptr, nullptr, 20, &src, &left, out, &cap), 1);
  EXPECT_EQ(std::string(out, static_cast<size_t>(cap)), "line one\r\n");
  // Line length 3 is refused: an escape takes three characters and the '=' of a soft break a
  // fourth.
  EXPECT_EQ(kqEncode2_QuotedPrintable(nullptr, nullptr, 3, &src, &left, out, &cap), 0);
  BYTE* in = reinterpret_cast<BYTE*>(text.data());
  MemFile* fin = kqAllocFileMem(MEMFILE_BUFFER, &in, static_cast<DWORD>(text.size()));
  BYTE* block = nullptr;
  MemFile* fout = kqAllocFileMem(MEMFILE_GLOBAL, &block, 0);
  int len = kqGetLength_QuotedPrintable(nullptr, nullptr, 20, fin);
  EXPECT_EQ(kqEncodeFile_QuotedPrintable(nullptr, nullptr, 20, fin, fout), 1);
  EXPECT_EQ(static_cast<int>(kqGetFileSizeMem(fout, nullptr)), len);
  kqSetFilePosMem(fout, 0);
  BYTE* back = nullptr;
  MemFile* fback = kqAllocFileMem(MEMFILE_GLOBAL, &back, 0);
  EXPECT_EQ(kqDecodeFile_QuotedPrintable(nullptr, nullptr, fout, fback), 1);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(back), kqGetFileSizeMem(fback, nullptr)), text);
  kqFreeFileMem(fin);
  kqFreeFileMem(fout);
  kqFreeFileMem(fback);
  kqFree(block);
  kqFree(back);
}

// ---- Japanese code conversions -----------------------------------------------------------

// One glibc converter, opened once for a whole table of strings; each conversion starts from
// the initial shift state and ends with the closing escape.
class Iconv {
 public:
  // iconv_open does not throw; for an unknown pair of names it returns the value kept in kNone,
  // and each later conversion then reports ok as false. An object must not be copied, since both
  // copies would close the same descriptor.
  Iconv(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
  ~Iconv() {
    if (cd_ != kNone) iconv_close(cd_);
  }
  std::string operator()(const std::string& in, bool& ok) {
    ok = false;
    if (cd_ == kNone) return std::string();
    // Null arguments put the converter back into its initial state, so a string that failed
    // halfway cannot affect the next one.
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    // The worst case is a single two-byte character going to JIS: 3 + 2 + 3 = 8 bytes with both
    // escapes, four times its input. The extra 16 leaves room for very short strings.
    std::string out(in.size() * 4 + 16, '\0');
    char* ip = const_cast<char*>(in.data());
    size_t il = in.size();
    char* op = out.data();
    size_t ol = out.size();
    size_t r = iconv(cd_, &ip, &il, &op, &ol);
    // The call without input writes what the converter still holds back, for JIS the closing ESC (
    // B. It is skipped after an error, so that r keeps the failure.
    if (r != static_cast<size_t>(-1)) r = iconv(cd_, nullptr, nullptr, &op, &ol);
    ok = r != static_cast<size_t>(-1) && il == 0;
    // iconv counts ol down as it writes, so the difference is the number of bytes produced.
    out.resize(out.size() - ol);
    return out;
  }

 private:
  // The cast from an integer to the descriptor type is not a constant expression, hence inline
  // const and not constexpr.
  static inline const iconv_t kNone = reinterpret_cast<iconv_t>(-1);
  iconv_t cd_;
};

TEST(Jis, WorkedCases) {
  int ascii = 0;
  EXPECT_EQ(Take(kqEncode_JIS("abc", -1, &ascii)), "abc");
  EXPECT_EQ(ascii, 1);
  EXPECT_EQ(Take(kqEncode_JIS("\x82\xA0\x41", -1, &ascii)), "\x1B$B\x24\x22\x1B(BA");
  EXPECT_EQ(ascii, 0);
  EXPECT_EQ(Take(kqDecode_JIS("\x1B$B\x24\x22\x1B(BA", -1)), "\x82\xA0\x41");
  // Lead 0x88 is 7 above 0x81, which gives 0x21 + 2 * 7 = 0x2F. A trail byte from 0x9F up belongs
  // to the next row, so the row is 0x30, and 0x9F - 0x7E gives the cell 0x21.
  EXPECT_EQ(Take(kqEncode_JIS("\x88\x9F", -1, nullptr)), "\x1B$B\x30\x21\x1B(B");
  EXPECT_EQ(Take(kqEncode_JIS("\xB1", -1, nullptr)), "\x1B(I\x31\x1B(B");
  EXPECT_EQ(Take(kqEncode_EUC("\xB1", -1, nullptr)), "\x8E\xB1");
  EXPECT_EQ(Take(kqDecode_JIS("\x1B(I\x31\x1B(B", -1)), "\xB1");
  EXPECT_EQ(Take(kqDecode_EUC("\x8E\xB1", -1)), "\xB1");
  // ESC ( J selects JIS-Roman, where these two codes are printed as a yen sign and an overline.
  // The decoder passes the bytes on unchanged.
  EXPECT_EQ(Take(kqDecode_JIS("\x1B(Ja\\~\x1B(B", -1)), "a\\~");
  // ESC $ @ (JIS C 6226-1978) is taken as ESC $ B.
  EXPECT_EQ(Take(kqDecode_JIS("\x1B$@\x24\x22\x1B(B", -1)), "\x82\xA0");
  // A lone lead byte at the end is not read past.
  EXPECT_EQ(Take(kqEncode_JIS("a\x82", 2, nullptr)), "a");
  EXPECT_EQ(Take(kqEncode_EUC("a\x82", 2, nullptr)), "a");
  EXPECT_EQ(Take(kqDecode_EUC("a\xA4", 2)), "a");
}

TEST(Jis, EveryJisX0208CharacterAgreesWithIconv) {
  Iconv eucToSjis("SHIFT_JIS", "EUC-JP"), sjisToJis("ISO-2022-JP", "SHIFT_JIS");
  Iconv sjisToEuc("EUC-JP", "SHIFT_JIS");
  int checked = 0;
  for (int row = 1; row <= 94; ++row) {
    for (int cell = 1; cell <= 94; ++cell) {
      // EUC-JP is row and cell with 0xA0 added, so it can be built without a table: row 16, cell 1
      // is B0 A1, and iconv turns it into Shift-JIS 88 9F. That value then serves as input for the
      // functions under test.
      std::string euc = {static_cast<char>(row + 0xA0), static_cast<char>(cell + 0xA0)};
      bool ok = false;
      std::string sjis = eucToSjis(euc, ok);
      if (!ok) continue;  // not assigned in JIS X 0208
      std::string jis = sjisToJis(sjis, ok);
      ASSERT_TRUE(ok);
      int ascii = 1;
      ASSERT_EQ(Take(kqEncode_JIS(sjis.data(), 2, &ascii)), jis) << row << "-" << cell;
      EXPECT_EQ(ascii, 0);
      ASSERT_EQ(Take(kqEncode_EUC(sjis.data(), 2, nullptr)), euc) << row << "-" << cell;
      ASSERT_EQ(Take(kqDecode_JIS(jis.data(), static_cast<int>(jis.size()))), sjis);
      ASSERT_EQ(Take(kqDecode_EUC(euc.data(), 2)), sjis);
      ++checked;
    }
  }
  // The loop skips whatever iconv rejects, so a converter that failed to open would skip all 8836
  // cells and check nothing. This count makes that case fail.
  EXPECT_GT(checked, 6800);
  for (int b = 0xA1; b <= 0xDF; ++b) {
    std::string k(1, static_cast<char>(b));
    bool ok = false;
    std::string euc = sjisToEuc(k, ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(Take(kqEncode_EUC(k.data(), 1, nullptr)), euc);
    EXPECT_EQ(Take(kqDecode_EUC(euc.data(), 2)), k);
    std::string jis = Take(kqEncode_JIS(k.data(), 1, nullptr));
    // The expected bytes are put together by hand because ISO-2022-JP has no half-width katakana
    // set for iconv to use.
    EXPECT_EQ(jis, std::string("\x1B(I") + static_cast<char>(b & 0x7F) + "\x1B(B");
    EXPECT_EQ(Take(kqDecode_JIS(jis.data(), static_cast<int>(jis.size()))), k);
  }
}

TEST(Jis, StepwiseClosingEscapeInTheNextCall) {
  LPCSTR src = "\x82\xA0";
  int left = 2, mode = 0;
  char out[6];
  int cap = 6;  // escape (3) + pair (2) + terminator: no room for the closing escape
  ASSERT_EQ(kqEncode2_JIS(&src, &left, out, &cap, &mode, nullptr), 1);
  EXPECT_EQ(std::string(out, static_cast<size_t>(cap)), "\x1B$B\x24\x22");
  // No input is left, yet mode is still 1, so the text is not finished. A caller has to go on
  // calling until mode is 0 as well, or the closing escape is lost.
  EXPECT_EQ(left, 0);
  EXPECT_EQ(mode, 1);
  cap = sizeof out;
  ASSERT_EQ(kqEncode2_JIS(&src, &left, out, &cap, &mode, nullptr), 1);
  EXPECT_EQ(std::string(out, static_cast<size_t>(cap)), "\x1B(B");
  EXPECT_EQ(mode, 0);
}

TEST(Jis, GetChar) {
  LPCSTR src = "\x1B$B\x24\x22";
  int left = 5, mode = 0, len = 0;
  char unit[4];
  // An escape counts as a unit of its own, three bytes long, and only changes mode. The next two
  // bytes are then taken together as one character because mode is 1.
  ASSERT_EQ(kqGetChar_JIS(&src, &left, unit, &len, &mode), 1);
  EXPECT_EQ(len, 3);
  EXPECT_EQ(mode, 1);
  ASSERT_EQ(kqGetChar_JIS(&src, &left, unit, &len, &mode), 1);
  EXPECT_EQ(std::string(unit, 2), "\x24\x22");
  EXPECT_EQ(kqGetChar_JIS(&src, &left, unit, &len, &mode), 0);
  LPCSTR s2 = "表a\x82";
  int l2 = -1;
  EXPECT_EQ(kqGetChar_SJIS(&s2, &l2, unit, &len), 1);
  EXPECT_EQ(len, 2);
  EXPECT_EQ(kqGetChar_SJIS(&s2, &l2, unit, &len), 1);
  EXPECT_EQ(len, 1);
  // The length is now counted: the lone lead byte is part of a unit (0), and nothing past it
  // is read.
  EXPECT_EQ(kqGetChar_SJIS(&s2, &l2, unit, &len), 0);
  EXPECT_EQ(len, 1);
  // How the length was given matters: a first call with -1 hands the lone lead byte over as a
  // whole unit of one byte, while a counted length reports it as incomplete with 0.
  LPCSTR s4 = "\x82";
  int l4 = -1;
  EXPECT_EQ(kqGetChar_SJIS(&s4, &l4, unit, &len), 1);  // a lead byte before the terminator
  EXPECT_EQ(len, 1);
  LPCSTR s3 = "\xA4";
  int l3 = 1;
  EXPECT_EQ(kqGetChar_EUC(&s3, &l3, unit, &len), 0);  // half a pair
  EXPECT_EQ(len, 1);
}

TEST(Jis, FileForms) {
  // The text mixes two-byte characters, half-width katakana and ASCII, so the encoder has to
  // switch between all three sets and back.
  std::string text = "漢字とｶﾅ and ASCII";
  BYTE* in = reinterpret_cast<BYTE*>(text.data());
  MemFile* fin = kqAllocFileMem(MEMFILE_BUFFER, &in, static_cast<DWORD>(text.size()));
  BYTE* block = nullptr;
  MemFile* fjis = kqAllocFileMem(MEMFILE_GLOBAL, &block, 0);
  int ascii = 1;
  EXPECT_EQ(kqEncodeFile_JIS(fin, fjis, &ascii), 1);
  EXPECT_EQ(ascii, 0);
  kqSetFilePosMem(fjis, 0);
  BYTE* back = nullptr;
  MemFile* fback = kqAllocFileMem(MEMFILE_GLOBAL, &back, 0);
  EXPECT_EQ(kqDecodeFile_JIS(fjis, fback), 1);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(back), kqGetFileSizeMem(fback, nullptr)), text);
  // An unknown escape is an error in the file form.
  std::string bad = "ab\x1B$Zcd";
  BYTE* pb = reinterpret_cast<BYTE*>(bad.data());
  MemFile* fbad = kqAllocFileMem(MEMFILE_BUFFER, &pb, static_cast<DWORD>(bad.size()));
  // fback is not rewound, so the decoded "ab" lands behind the text already there, which the next
  // comparison relies on.
  EXPECT_EQ(kqDecodeFile_JIS(fbad, fback), 0);
  // The text before it is still written, and the whole input is taken.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(back), kqGetFileSizeMem(fback, nullptr)),
            text + "ab");
  DWORD badPos = 0;
  EXPECT_TRUE(kqGetFilePosMem(fbad, &badPos));
  EXPECT_EQ(badPos, bad.size());
  // EUC-JP round trip through files.
  kqSetFilePosMem(fin, 0);
  BYTE* eb = nullptr;
  MemFile* feuc = kqAllocFileMem(MEMFILE_GLOBAL, &eb, 0);
  EXPECT_EQ(kqEncodeFile_EUC(fin, feuc, nullptr), 1);
  kqSetFilePosMem(feuc, 0);
  BYTE* eback = nullptr;
  MemFile* feback = kqAllocFileMem(MEMFILE_GLOBAL, &eback, 0);
  EXPECT_EQ(kqDecodeFile_EUC(feuc, feback), 1);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(eback), kqGetFileSizeMem(feback, nullptr)), text);
  // A lead byte without its trail byte at the end of a file.
  std::string cut = "a\x88";
  BYTE* pc = reinterpret_cast<BYTE*>(cut.data());
  MemFile* fcut = kqAllocFileMem(MEMFILE_BUFFER, &pc, 2);
  BYTE* cb = nullptr;
  MemFile* fcb = kqAllocFileMem(MEMFILE_GLOBAL, &cb, 0);
  // The file form reports the half character as an error and still writes the 'a' before it. The
  // memory form drops such a byte without any report.
  EXPECT_EQ(kqEncodeFile_JIS(fcut, fcb, nullptr), 0);
  EXPECT_EQ(kqGetFileSizeMem(fcb, nullptr), 1u);
  for (MemFile* f : {fin, fjis, fback, fbad, feuc, feback, fcut, fcb}) kqFreeFileMem(f);
  for (BYTE* b : {block, back, eb, eback, cb}) kqFree(b);
}

}  // namespace

}  // namespace codings_test
