// The item order of every sort key, both directions, against Python's sorted() over the same
// items (Shift-JIS bytes, ASCII folding outside double-byte characters, absent texts first).
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "appcore.h"
#include "cmd_rebuild.h"
#include "python_oracle.h"
#include "thumbgrid.h"

namespace sortkey_test {  // one unity batch may hold several test files

namespace {

// Item texts owned by the test.
struct TextItem {
  OverviewItem item{};
  // An unset optional reaches item as a null pointer, an empty string as a pointer to its
  // terminator. The two sort apart, absent before empty, so both have to be expressible.
  std::optional<std::string> path, title, photographer, place, link, keywords[5];
};

// Takes the optional by reference because the pointer leads into the string's own buffer. It holds
// until that string is assigned again, moved or destroyed.
LPSTR Ptr(std::optional<std::string>& s) { return s ? s->data() : nullptr; }

// Points the item's fields at the texts of t, so it has to run after the last text is set and t
// must stay where it is afterwards. nameOffset counts bytes and may not exceed the path's length;
// name then shares the path's buffer. With no path both pointers are null.
void Bind(TextItem* t, size_t nameOffset) {
  OverviewItem& i = t->item;
  i.path = Ptr(t->path);
  i.nameOffset = static_cast<DWORD>(nameOffset);
  i.name = i.path ? i.path + nameOffset : nullptr;
  i.title = Ptr(t->title);
  i.photographer = Ptr(t->photographer);
  i.place = Ptr(t->place);
  i.linkPath = Ptr(t->link);
  for (int k = 0; k < 5; ++k) i.keywords[k] = Ptr(t->keywords[k]);
}

// Python's side: the rules of each key over the fields the C++ side sends.
constexpr char kOracle[] = R"PY(
def lead(s, i): return (0x81 <= s[i] <= 0x9f or 0xe0 <= s[i] <= 0xfc) and i + 1 < len(s)
def chars(s):
    i = 0
    while i < len(s):
        n = 2 if lead(s, i) else 1
        yield i, s[i:i + n]
        i += n
def fold(s): return b''.join(c if len(c) == 2 else c.lower() for _, c in chars(s))
def find(s, ch, nth):
    for i, c in chars(s):
        if c == ch:
            nth -= 1
            if nth == 0: return i
    return -1
def drive(p):
    if p.startswith(b'\\\\'):
        e = find(p, b'\\', 4)
        return p if e < 0 else p[:e]
    e = find(p, b':', 1)
    return p if e < 0 else p[:e + 1]
def ext(name):
    dots = [i for i, c in chars(name) if c == b'.']
    return name[dots[-1] + 1:] if dots else None
U = lambda v: v & 0xffffffff
def answer(data):
    head, *rows = data.split(b'\x02')
    key, descending, offset = (int(x) for x in head.split())
    items = []
    for r in rows:
        f = [None if x == b'\x03' else x for x in r.split(b'\x01')]
        items.append(f)
    def text(f):
        if f[0] == b'0': return None, True
        path, noff = f[1], int(f[2])
        if key == 256: return path, True
        if key == 257: return (None if path is None else path[:noff]), True
        if key == 258: return (None if path is None else path[noff:]), True
        if key == 259: return (None if path is None else ext(path[noff:])), True
        if key == 260: return (None if path is None else drive(path)), True
        if key in (275, 276): return f[int(key - 275) + 3], True
        if key == 292: return f[5], True
        if key == 281: return f[6], False
        if key == 282: return f[7], False
        if key == 290: return f[8], False
        if 300 <= key <= 304: return f[9 + key - 300], False
        raise KeyError(key)
    def number(f):
        if f[0] == b'0': return (0, 0, 0) if key == 280 else 0
        n = [int(x) for x in f[14:]]  # w h size created modified bits index y m d
        if key in (261, 262): return (n[key - 261 + 3] + offset) // 10000
        return {263: U(n[2]), 270: U(n[0] * n[1]), 271: U(n[1]), 272: U(n[0]), 273: n[5],
                274: n[6], 280: (n[7], n[8], n[9])}[key]
    def sortkey(i):
        if key in (261, 262, 263, 270, 271, 272, 273, 274, 280): return number(items[i])
        t, folded = text(items[i])
        return (0, b'') if t is None else (1, fold(t) if folded else t)
    order = sorted(range(len(items)), key=sortkey, reverse=bool(descending))
    return ','.join(map(str, order)).encode()
)PY";

// The byte 0x03 marks an absent text, which keeps it apart from an empty one. None of the test's
// texts contains 0x01, 0x02 or 0x03, so marks and separators cannot be mistaken for content.
std::string Field(const std::optional<std::string>& s) { return s ? *s : "\x03"; }
std::string Field(LPCSTR s) { return s ? s : "\x03"; }

// Writes one item as fields joined by 0x01, in the order the Python side indexes them: 0 presence,
// 1 path, 2 name offset, 3 and 4 type names, 5 link, 6 photographer, 7 place, 8 title, 9 to 13
// keywords, 14 onward the numbers. A change of order here needs the same change in kOracle. An
// absent item is the single field "0".
std::string Row(const TextItem* t) {
  if (!t) return "0";
  const OverviewItem& i = t->item;
  std::string r = "1\x01" + Field(t->path) + "\x01" + std::to_string(i.nameOffset);
  r += "\x01" + Field(kqImage_GetImageTypeName(i.imageType, IMGTYPE_NAME_EXT));
  // A container type of 0 falls back to the image type, so Python receives the resolved name and
  // needs no rule for it.
  r += "\x01" + Field(kqImage_GetImageTypeName(i.containerType ? i.containerType : i.imageType,
                                               IMGTYPE_NAME_EXT));
  for (const auto* s : {&t->link, &t->photographer, &t->place, &t->title, &t->keywords[0],
                        &t->keywords[1], &t->keywords[2], &t->keywords[3], &t->keywords[4]})
    r += "\x01" + Field(*s);
  // The high half is widened before the shift, since shifting a 32-bit value by 32 is undefined.
  auto ticks = [](const FILETIME& f) {
    return std::to_string(static_cast<ULONGLONG>(f.dwHighDateTime) << 32 | f.dwLowDateTime);
  };
  // Numbers go over as plain decimals; wrapping to 32 bits and cutting to milliseconds is left to
  // number() in kOracle.
  for (const std::string& n :
       {std::to_string(i.imageWidth), std::to_string(i.imageHeight),
        std::to_string(i.fileInfo.nFileSizeLow), ticks(i.fileInfo.ftCreationTime),
        ticks(i.fileInfo.ftLastWriteTime), std::to_string(i.thumbBits),
        std::to_string(i.imageIndex), std::to_string(i.shotYear), std::to_string(i.shotMonth),
        std::to_string(i.shotDay)})
    r += "\x01" + n;
  return r;
}

// Splits a 64-bit count of 100-nanosecond units into the two halves of a FILETIME; the first cast
// keeps the low 32 bits.
FILETIME Ticks(ULONGLONG t) { return FILETIME{static_cast<DWORD>(t), static_cast<DWORD>(t >> 32)}; }

// The last entry, 299, is the one the Python side has no rule for. The 26 keys in two directions
// make 52 cases.
const int kKeys[] = {256, 257, 258, 259, 260, 261, 262, 263, 270, 271, 272, 273, 274,
                     275, 276, 280, 281, 282, 290, 292, 300, 301, 302, 303, 304, 299};

// Both sides sort the same 1000 items and the resulting positions are compared as text. Python's
// reverse=True keeps equal items in their original order, so a descending result is not simply the
// ascending one read backwards, and the C++ sort has to be stable in both directions.
TEST(SortKeys, EveryKeyBothDirectionsEqualsPythonSorted) {
  // Few distinct values per field, so that many keys are equal and the order of equal items
  // shows; names hold "表" (0x95 0x5C) and "ポ" (0x83 0x7C), whose trail bytes are "\" and "|".
  const char* folders[] = {"C:\\Pics\\",
                           "c:\\pics\\",
                           "D:\\表\\",
                           "\\\\srv\\share\\a\\",
                           "\\\\SRV\\Share\\b\\",
                           "\\\\srv\\表\\x\\",
                           "\\\\srv\\表x\\",
                           "",
                           "E:ポ\\",
                           "rel\\"};
  // The extension is what follows the last dot: "gz" for "z.tar.gz", "hidden" for ".hidden", none
  // for "noext". Pairs such as "B.JPG" and "b.jpg" must tie once folded.
  const char* names[] = {"a.jpg",  "B.JPG", "b.jpg",   "noext",    "x.表",
                         "ポ.png", "A",     ".hidden", "z.tar.gz", "表.JPG"};
  // Mixed case tells the two kinds of text key apart: title, photographer, place and keywords
  // compare raw bytes, so "B" comes before "a", while the link is folded first.
  const char* texts[] = {"a", "B", "b", "A", "表", "ポ", "", "Zeta", "表ポ", "aB"};
  const int types[] = {0, 3, 5, 6};
  const int count = 1000;
  // Sized once and not grown later, because items and the pointers set by Bind lead into these
  // elements.
  std::vector<TextItem> store(count);
  std::vector<OverviewItem*> items(count);
  FILETIME zero{}, local{};
  FileTimeToLocalFileTime(&zero, &local);
  const ULONGLONG base = 127000000000000000ull;  // the 2000s
  FILETIME probe = Ticks(base), probeLocal{};
  FileTimeToLocalFileTime(&probe, &probeLocal);
  // The shift from UTC to local time in 100-nanosecond units, signed because zones west of UTC
  // give a negative one. Nine hours ahead, for example, is 324000000000. Python adds it to both
  // file times before cutting them to milliseconds.
  const long long offset =
      static_cast<long long>(static_cast<ULONGLONG>(probeLocal.dwHighDateTime) << 32 |
                             probeLocal.dwLowDateTime) -
      static_cast<long long>(base);
  // A fixed seed gives the same items on every run, so a failing case can be repeated.
  unsigned seed = 99;
  // A linear congruential generator giving 0 to n - 1. Unsigned overflow wraps by definition, and
  // the shift drops the lowest bits, which repeat after short periods.
  auto next = [&](unsigned n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % n;
  };
  // Leaves about one text in six absent.
  auto maybe = [&](const char* s) -> std::optional<std::string> {
    if (next(6) == 0) return std::nullopt;
    return std::string(s);
  };
  for (int n = 0; n < count; ++n) {
    TextItem& t = store[n];
    OverviewItem& i = t.item;
    const std::string folder = folders[next(10)];
    // About one item in twenty gets no path; Bind then receives 0 as the name offset.
    if (next(20)) t.path = folder + names[next(10)];
    t.title = maybe(texts[next(10)]);
    t.photographer = maybe(texts[next(10)]);
    t.place = maybe(texts[next(10)]);
    t.link = maybe(folders[next(10)]);
    for (auto& k : t.keywords) k = maybe(texts[next(10)]);
    // Runs after all texts of t are assigned, since a later assignment could free the buffer a
    // field points to.
    Bind(&t, t.path ? folder.size() : 0);
    i.imageType = static_cast<WORD>(types[next(4)]);
    i.containerType = static_cast<WORD>(types[next(4)]);
    i.imageIndex = static_cast<WORD>(next(3));
    i.thumbBits = static_cast<WORD>(next(3) * 8);
    // Sizes beyond 2^31 and areas beyond 2^32 compare as unsigned 32-bit values.
    const int sizes[] = {0, 1, 65536, 70000, -1, 100};
    // 65536 x 65536 is 2^32 and wraps to area 0, tying with pictures of no width; 65536 x 70000
    // wraps to 292552704. A width of -1 counts as 4294967295, the largest.
    i.imageWidth = sizes[next(6)];
    i.imageHeight = sizes[next(6)];
    // Half the sizes are 0 to 4, the others start at 0x80000000. A signed comparison would put the
    // large ones first.
    i.fileInfo.nFileSizeLow = next(2) ? next(5) : 0x80000000u + next(3);
    // Times apart by whole and part milliseconds: ties within one millisecond.
    i.fileInfo.ftCreationTime = Ticks(base + next(8) * 10000 + next(10000));
    // Whole days plus 0, 0.5 or 1 millisecond: the first two tie within a day, the third comes
    // after them.
    i.fileInfo.ftLastWriteTime = Ticks(base + next(4) * 864000000000ull + next(3) * 5000);
    // Half the items have year 0 but may still have a month and day, so the shot date has to
    // compare year, then month, then day.
    i.shotYear = static_cast<WORD>(next(2) ? 0 : 1999 + next(3));
    i.shotMonth = static_cast<BYTE>(next(13));
    i.shotDay = static_cast<BYTE>(next(3) * 15);
    // The item keeps its position as a null pointer, and Row sends "0" for it, so the indexes on
    // both sides still agree.
    items[n] = next(50) ? &i : nullptr;  // a few absent items
  }
  std::vector<std::string> inputs;
  std::vector<std::pair<int, bool>> cases;
  for (int key : kKeys)
    for (bool descending : {false, true}) {
      // The head holds key, direction as 0 or 1, and the time offset, separated by spaces; each
      // item row follows behind a 0x02.
      std::string in =
          std::to_string(key) + " " + std::to_string(descending) + " " + std::to_string(offset);
      for (int n = 0; n < count; ++n) in += "\x02" + Row(items[n] ? &store[n] : nullptr);
      inputs.push_back(in);
      // inputs and cases grow in step: answers[c] belongs to cases[c].
      cases.emplace_back(key, descending);
    }
  std::vector<std::optional<std::string>> answers;
  // Key 299 is no key: Python's KeyError fails that case; every item compares equal instead.
  if (!suitetest::PythonTable(kOracle, inputs, &answers)) GTEST_SKIP() << "python3 not available";
  for (size_t c = 0; c < cases.size(); ++c) {
    const auto [key, descending] = cases[c];
    SCOPED_TRACE(testing::Message()
                 << "key " << key << (descending ? " descending" : " ascending"));
    // The result lists positions in items. Later cases sort the same array again, so the test
    // relies on the call leaving it in place.
    const std::vector<int> order =
        QuickSortOrder(nullptr, items.data(), count, key, !descending, CompareItemsBySortKey);
    // The sort takes each item's key once; comparing pair by pair gives the same order.
    const SortCompare pairwise = [](HWND h, int k, const OverviewItem* a, const OverviewItem* b) {
      // Forwards to the same comparison under a different function address.
      return CompareItemsBySortKey(h, k, a, b);
    };
    EXPECT_EQ(QuickSortOrder(nullptr, items.data(), count, key, !descending, pairwise), order);
    std::string got;
    for (int i : order) got += (got.empty() ? "" : ",") + std::to_string(i);
    // With all items equal, a stable sort returns 0, 1, 2 and so on in either direction.
    if (key == 299) {
      EXPECT_FALSE(answers[c]);
      std::string identity;
      for (int i = 0; i < count; ++i) identity += (i ? "," : "") + std::to_string(i);
      EXPECT_EQ(got, identity);
      continue;
    }
    ASSERT_TRUE(answers[c]);
    EXPECT_EQ(got, *answers[c]);
  }
}

// The cases one by one: which part of a path each text key compares.
TEST(SortKeys, PathPartsAndCase) {
  // The expected value is compared exactly, so for these keys the function has to return -1, 0 or
  // 1 and not just any number of the right sign.
  struct Case {
    int key;
    const char *a, *b;  // full paths (the name after the last backslash)
    int expected;
  };
  // In the "表z" row the drive is the share root up to the fourth backslash character: "\\s\表z"
  // against "\\s\表", the longer one greater, hence 1. Counting the trail byte 0x5C as a backslash
  // would cut both after the lead byte and make them equal.
  const Case cases[] = {
      {SORTKEY_NAME, "C:\\x\\a.jpg", "C:\\x\\B.jpg", -1},  // case-insensitive
      {SORTKEY_NAME, "C:\\x\\B.jpg", "C:\\x\\b.JPG", 0},
      {SORTKEY_EXT, "C:\\x\\noext", "C:\\x\\a.", -1},      // no dot sorts first
      {SORTKEY_EXT, "C:\\x\\a.b.JPG", "C:\\x\\z.jpg", 0},  // the last dot
      {SORTKEY_DRIVE, "\\\\srv\\share\\a\\z.jpg", "\\\\SRV\\Share\\b\\a.jpg", 0},
      {SORTKEY_DRIVE, "\\\\srv\\share\\z.jpg", "\\\\srv\\sharf\\a.jpg", -1},
      {SORTKEY_DRIVE, "C:\\z\\z.jpg", "c:\\a\\a.jpg", 0},
      {SORTKEY_DRIVE, "\\\\s\\表\\z.jpg", "\\\\s\\表\\a.jpg", 0},  // 0x5C trail: not a cut
      {SORTKEY_DRIVE, "\\\\s\\表z\\a.jpg", "\\\\s\\表\\z.jpg", 1},
      {SORTKEY_DRIVE, "rel\\a.jpg", "rel\\b.jpg", -1},  // no mark: the whole path
      {SORTKEY_PATH, "C:\\表\\b.jpg", "c:\\表\\a.jpg", 0},
      {SORTKEY_PATH, "C:\\ポ\\b.jpg", "C:\\ポ\\a\\a.jpg", -1},
      {SORTKEY_PATHNAME, "C:\\ポ\\B.jpg", "c:\\ポ\\b.JPG", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.key << " " << c.a << " " << c.b);
    TextItem a, b;
    a.path = c.a;
    b.path = c.b;
    // A plain byte search is enough here: each path has a backslash and its file name is ASCII, so
    // the last 0x5C byte is the separator before the name.
    Bind(&a, a.path->rfind('\\') + 1);
    Bind(&b, b.path->rfind('\\') + 1);
    // Kept to show that comparing a part of a path, such as the folder or drive, leaves the
    // caller's text unchanged.
    const std::string before = *a.path + *b.path;
    EXPECT_EQ(CompareItemsBySortKey(nullptr, c.key, &a.item, &b.item), c.expected);
    // Swapping the items has to negate the result, otherwise the order would depend on which pairs
    // a sort happens to compare.
    EXPECT_EQ(CompareItemsBySortKey(nullptr, c.key, &b.item, &a.item), -c.expected);
    EXPECT_EQ(*a.path + *b.path, before);
  }
  // By title upper case sorts first (bytes); an untitled item before every titled one.
  TextItem a, b, none;
  a.title = "a";
  b.title = "B";
  for (TextItem* t : {&a, &b, &none}) Bind(t, 0);
  // "a" is 0x61 and "B" is 0x42, so the byte order puts "B" first.
  EXPECT_GT(CompareItemsBySortKey(nullptr, SORTKEY_TITLE, &a.item, &b.item), 0);
  EXPECT_LT(CompareItemsBySortKey(nullptr, SORTKEY_TITLE, &none.item, &b.item), 0);
  // An item without a title and a missing item count as the same absent text.
  EXPECT_EQ(CompareItemsBySortKey(nullptr, SORTKEY_TITLE, &none.item, nullptr), 0);
}

}  // namespace

}  // namespace sortkey_test
