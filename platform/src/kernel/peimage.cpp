// PE32 and PE32+ files as data: their headers, the three-level resource tree (types, names,
// languages) and a new resource section built from a list of resources. All fields are read
// and written little-endian, field by field, with every offset checked against the bytes.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <set>

#include "kernel/codepage_internal.h"
#include "kernel/peimage.h"
#include "platform/byteorder.h"

namespace pf {
namespace {

// The size is compared with what is left after `at`, not added to it, so a huge offset or length
// from the file cannot wrap round and pass.
bool Fits(std::string_view b, size_t at, size_t size) {
  return at <= b.size() && size <= b.size() - at;
}

// Writes the low 16 bits of `v`, low byte first, and drops the rest; Put32 relies on that when it
// passes its whole value. The caller must have sized `b` already.
void Put16(std::string& b, size_t at, uint32_t v) {
  b[at] = static_cast<char>(v);
  b[at + 1] = static_cast<char>(v >> 8);
}

void Put32(std::string& b, size_t at, uint32_t v) {
  Put16(b, at, v);
  Put16(b, at + 2, v >> 16);
}

constexpr uint16_t kPe32 = 0x10B, kPe32Plus = 0x20B;
// The high bit has two uses: in an entry's name field it marks a text's offset instead of a
// number, in its target field a further directory instead of a data entry.
constexpr uint32_t kSubdirectory = 0x80000000u;
constexpr size_t kResourceDirectoryIndex = 2;

char16_t FoldAscii(char16_t c) { return c >= u'a' && c <= u'z' ? c - u'a' + u'A' : c; }

// Texts before numbers; texts by their ASCII-folded code units; numbers rising.
bool NameLess(const PeName& a, const PeName& b) {
  if (a.isInt != b.isInt) return !a.isInt;
  if (a.isInt) return a.id < b.id;
  return std::lexicographical_compare(
      a.text.begin(), a.text.end(), b.text.begin(), b.text.end(),
      [](char16_t x, char16_t y) { return FoldAscii(x) < FoldAscii(y); });
}

// The resource tree's reader over the bytes of the resource section from the directory on.
struct TreeReader {
  // The whole file is kept beside `tree` because data entries hold RVAs, while all other positions
  // in the tree count from the root directory.
  std::string_view file;
  const PeImage& image;
  std::string_view tree;  // from the root directory to the end of its section's bytes
  // Offsets of the directories already entered, shared by the whole walk. It ends loops and also
  // keeps a directory that several entries point to from being read again.
  std::set<uint32_t> seen;
  std::vector<PeResource> out;

  bool Name(uint32_t field, PeName& name) const {
    // A number leaves the text of an earlier sibling in `name`, so `isInt` has to be tested before
    // `text` is used.
    if (!(field & kSubdirectory)) {
      name.isInt = true;
      name.id = static_cast<WORD>(field);
      return true;
    }
    size_t at = field & ~kSubdirectory;
    if (!Fits(tree, at, 2)) return false;
    size_t length = PfReadLE16(tree.data() + at);
    // The stored length counts UTF-16 units, not bytes, and no terminator follows the text.
    if (!Fits(tree, at + 2, length * 2)) return false;
    name.isInt = false;
    name.text.resize(length);
    for (size_t i = 0; i < length; ++i)
      name.text[i] = static_cast<char16_t>(PfReadLE16(tree.data() + at + 2 + 2 * i));
    return true;
  }

  // Directory at `at` of level 0 (types), 1 (names) or 2 (languages).
  void Directory(uint32_t at, int level, PeResource& path) {
    if (!seen.insert(at).second || !Fits(tree, at, 16)) return;  // a loop, or outside
    size_t count =
        static_cast<size_t>(PfReadLE16(tree.data() + at + 12)) + PfReadLE16(tree.data() + at + 14);
    for (size_t i = 0; i < count; ++i) {
      size_t entry = at + 16 + 8 * i;
      if (!Fits(tree, entry, 8)) return;
      uint32_t nameField = PfReadLE32(tree.data() + entry),
               target = PfReadLE32(tree.data() + entry + 4);
      bool subdirectory = (target & kSubdirectory) != 0;
      target &= ~kSubdirectory;
      if (level < 2) {
        // One `path` serves the whole walk: each entry overwrites its level's part before
        // descending. An entry that is skipped here does not stop its siblings.
        if (!subdirectory || !Name(nameField, level == 0 ? path.type : path.name)) continue;
        Directory(target, level + 1, path);
      } else if (!subdirectory && Fits(tree, target, 16)) {
        uint32_t rva = PfReadLE32(tree.data() + target),
                 size = PfReadLE32(tree.data() + target + 4);
        // The data's place is an RVA and may lie in another section than the tree, so it is looked
        // up through the section table.
        size_t offset = PeFileOffset(file, image, rva, size);
        if (offset == SIZE_MAX) continue;
        PeResource r = path;
        r.language = static_cast<WORD>(nameField);
        r.offset = offset;
        r.size = size;
        out.push_back(std::move(r));
      }
    }
  }
};

// The writer's tree: types, their names, their languages, each level sorted.
struct Lang {
  WORD id;
  const std::string* data;
};
struct NameNode {
  PeName name;
  std::vector<Lang> langs;
};
struct TypeNode {
  PeName type;
  std::vector<NameNode> names;
};

// Rounds up to a multiple of `a`, which must not be zero: 13 with 8 gives 20 / 8 * 8 = 16, and 16
// stays 16.
size_t Align(size_t v, size_t a) { return (v + a - 1) / a * a; }

}  // namespace

// The headers are gathered in a local image and moved to `out` at the very end, so a failed parse
// leaves the caller's image as it was.
bool ParsePeImage(std::string_view b, PeImage& out) {
  if (!Fits(b, 0, 64) || b[0] != 'M' || b[1] != 'Z') return false;
  size_t pe = PfReadLE32(b.data() + 60);
  if (!Fits(b, pe, 24) || b.substr(pe, 4) != std::string_view("PE\0\0", 4)) return false;
  size_t sections = PfReadLE16(b.data() + pe + 6), optionalSize = PfReadLE16(b.data() + pe + 20);
  size_t opt = pe + 24;
  if (!Fits(b, opt, optionalSize) || optionalSize < 2) return false;
  uint16_t magic = PfReadLE16(b.data() + opt);
  // The directory count sits 16 bytes further on in PE32+, whose header has wider fields. Zero
  // stands for an unknown magic and is refused below; the size test there also covers the
  // alignment fields at 32 and 36.
  size_t dirCountAt = magic == kPe32 ? 92 : magic == kPe32Plus ? 108 : 0;
  if (!dirCountAt || optionalSize < dirCountAt + 4) return false;
  PeImage img;
  img.optional = opt;
  img.sectionAlignment = PfReadLE32(b.data() + opt + 32);
  img.fileAlignment = PfReadLE32(b.data() + opt + 36);
  size_t dirs = PfReadLE32(b.data() + dirCountAt + opt);
  size_t entry = opt + dirCountAt + 4 + 8 * kResourceDirectoryIndex;
  // The entry must lie inside the optional header, whose size the file chooses. In PE32 it starts
  // at 92 + 4 + 16 = 112, so the header needs 120 bytes. Otherwise the parse still succeeds, with
  // the resource fields left at zero.
  if (dirs > kResourceDirectoryIndex && entry + 8 <= opt + optionalSize) {
    img.resourceEntry = entry;
    img.resourceRva = PfReadLE32(b.data() + entry);
    img.resourceSize = PfReadLE32(b.data() + entry + 4);
  }
  size_t table = opt + optionalSize;
  if (!Fits(b, table, sections * 40)) return false;
  for (size_t i = 0; i < sections; ++i) {
    size_t h = table + 40 * i;
    img.sections.push_back({PfReadLE32(b.data() + h + 8), PfReadLE32(b.data() + h + 12),
                            PfReadLE32(b.data() + h + 16), PfReadLE32(b.data() + h + 20), h});
  }
  out = std::move(img);
  return true;
}

size_t PeFileOffset(std::string_view file, const PeImage& image, uint32_t rva, uint32_t size) {
  for (auto& s : image.sections) {
    // The raw size is the limit, not the virtual size, since memory beyond it has no bytes in the
    // file. With rva 0x1000, raw size 0x200 and raw offset 0x400, address 0x1010 maps to 0x410; a
    // size of 0x1F0 just fits there, 0x1F1 gives SIZE_MAX.
    if (rva < s.rva || rva - s.rva >= s.rawSize) continue;
    uint64_t offset = static_cast<uint64_t>(s.rawOffset) + (rva - s.rva);
    if (static_cast<uint64_t>(rva - s.rva) + size > s.rawSize || offset > file.size() ||
        size > file.size() - offset)
      return SIZE_MAX;
    return static_cast<size_t>(offset);
  }
  return SIZE_MAX;
}

std::vector<PeResource> ReadPeResources(std::string_view file, const PeImage& image) {
  if (!image.resourceRva) return {};
  size_t root = PeFileOffset(file, image, image.resourceRva, 16);
  if (root == SIZE_MAX) return {};
  // The tree may use every byte of its section from the root on.
  size_t end = root;
  for (auto& s : image.sections)
    if (root >= s.rawOffset && root - s.rawOffset < s.rawSize)
      end = std::min<size_t>(file.size(), static_cast<size_t>(s.rawOffset) + s.rawSize);
  TreeReader reader{file, image, file.substr(root, end - root), {}, {}};
  PeResource path;
  reader.Directory(0, 0, path);
  return std::move(reader.out);
}

PeName PeNameFromA(LPCSTR s) {
  PeName n;
  // This test comes before any read through `s`, because a small number passed as a pointer must
  // not be dereferenced. Null therefore becomes the number 0.
  if (IS_INTRESOURCE(s)) {
    n.id = static_cast<WORD>(reinterpret_cast<uintptr_t>(s));
    return n;
  }
  // "#123" becomes the number 123, while "#", "#12x" and "#70000" fall through and stay texts with
  // their '#'.
  if (s[0] == '#' && s[1]) {
    char* end = nullptr;
    unsigned long v = strtoul(s + 1, &end, 10);
    if (*end == '\0' && v <= 0xFFFF) {
      n.id = static_cast<WORD>(v);
      return n;
    }
  }
  n.isInt = false;
  SjisDecode(s, n.text, false);
  return n;
}

std::string PeNameToA(const PeName& name) {
  std::string s;
  SjisEncode(name.text, s, false, '?');
  return s;
}

bool SamePeName(const PeName& a, const PeName& b) {
  if (a.isInt != b.isInt) return false;
  if (a.isInt) return a.id == b.id;
  // The lengths are compared first because std::equal reads as many units of `b` as `a` has.
  return a.text.size() == b.text.size() &&
         std::equal(a.text.begin(), a.text.end(), b.text.begin(),
                    [](char16_t x, char16_t y) { return FoldAscii(x) == FoldAscii(y); });
}

std::string BuildResourceSection(std::vector<PeEntry> entries, uint32_t rva) {
  // Sorting puts equal types and names side by side, which the grouping below needs. Entries equal
  // in all three keys keep their given order, and each is written.
  std::stable_sort(entries.begin(), entries.end(), [](const PeEntry& a, const PeEntry& b) {
    if (NameLess(a.type, b.type) || NameLess(b.type, a.type)) return NameLess(a.type, b.type);
    if (NameLess(a.name, b.name) || NameLess(b.name, a.name)) return NameLess(a.name, b.name);
    return a.language < b.language;
  });
  std::vector<TypeNode> types;
  size_t nameCount = 0;
  for (auto& e : entries) {
    if (types.empty() || !SamePeName(types.back().type, e.type)) types.push_back({e.type, {}});
    auto& names = types.back().names;
    if (names.empty() || !SamePeName(names.back().name, e.name)) {
      names.push_back({e.name, {}});
      ++nameCount;
    }
    // The tree points into `entries`, so the vector must not change until the data has been copied
    // out.
    names.back().langs.push_back({e.language, &e.data});
  }
  // Layout: every directory with its entries (breadth first), the names' texts, the data
  // entries, then the data, each block aligned to 8 bytes.
  size_t leaves = entries.size();
  // Each directory takes 16 bytes and each entry 8. One resource alone needs root, type and name
  // directories with one entry each: 16 * 3 + 8 * 3 = 72.
  size_t dirBytes = 16 * (1 + types.size() + nameCount) + 8 * (types.size() + nameCount + leaves);
  size_t textBytes = 0;
  for (auto& t : types) {
    if (!t.type.isInt) textBytes += 2 + 2 * t.type.text.size();
    for (auto& n : t.names)
      if (!n.name.isInt) textBytes += 2 + 2 * n.name.text.size();
  }
  size_t dataEntries = Align(dirBytes + textBytes, 8);
  size_t data = dataEntries + 16 * leaves;
  size_t total = data;
  // This must step exactly as `nextData` does below, or the data would overrun the buffer. From
  // 112, blocks of 5 and 3 bytes end at 117 and, after alignment to 120, at 123.
  for (auto& e : entries) total = Align(total, 8) + e.data.size();
  std::string out(total, '\0');

  // One cursor for each region of the layout; each only moves forward through the space counted
  // above.
  size_t nextDir = 0, nextText = dirBytes, nextLeaf = dataEntries, nextData = data;
  auto directory = [&](size_t named, size_t ids) {
    size_t at = nextDir;
    Put16(out, at + 12, static_cast<uint32_t>(named));
    Put16(out, at + 14, static_cast<uint32_t>(ids));
    nextDir += 16 + 8 * (named + ids);
    return at + 16;
  };
  auto nameField = [&](const PeName& n) -> uint32_t {
    if (n.isInt) return n.id;
    size_t at = nextText;
    Put16(out, at, static_cast<uint32_t>(n.text.size()));
    for (size_t i = 0; i < n.text.size(); ++i) Put16(out, at + 2 + 2 * i, n.text[i]);
    nextText += 2 + 2 * n.text.size();
    return kSubdirectory | static_cast<uint32_t>(at);
  };
  // Directories are written level by level, so each level's children follow in order.
  size_t namedTypes = static_cast<size_t>(
      std::count_if(types.begin(), types.end(), [](const TypeNode& t) { return !t.type.isInt; }));
  size_t rootEntries = directory(namedTypes, types.size() - namedTypes);
  std::vector<size_t> nameDirEntries;
  for (size_t i = 0; i < types.size(); ++i) {
    auto& t = types[i];
    Put32(out, rootEntries + 8 * i, nameField(t.type));
    // `nextDir` has to be read before `directory` is called, as that call claims this very
    // position and moves the cursor on.
    Put32(out, rootEntries + 8 * i + 4, kSubdirectory | static_cast<uint32_t>(nextDir));
    size_t named = static_cast<size_t>(std::count_if(
        t.names.begin(), t.names.end(), [](const NameNode& n) { return !n.name.isInt; }));
    nameDirEntries.push_back(directory(named, t.names.size() - named));
  }
  for (size_t i = 0; i < types.size(); ++i) {
    for (size_t j = 0; j < types[i].names.size(); ++j) {
      auto& n = types[i].names[j];
      size_t at = nameDirEntries[i] + 8 * j;
      Put32(out, at, nameField(n.name));
      Put32(out, at + 4, kSubdirectory | static_cast<uint32_t>(nextDir));
      size_t langEntries = directory(0, n.langs.size());
      for (size_t k = 0; k < n.langs.size(); ++k) {
        Put32(out, langEntries + 8 * k, n.langs[k].id);
        // With the high bit clear, the target is read as a data entry and not as a directory.
        Put32(out, langEntries + 8 * k + 4, static_cast<uint32_t>(nextLeaf));
        const std::string& bytes = *n.langs[k].data;
        nextData = Align(nextData, 8);
        // Only this field is an RVA, hence the added `rva`; the other offsets count from the
        // section's start.
        Put32(out, nextLeaf, rva + static_cast<uint32_t>(nextData));
        Put32(out, nextLeaf + 4, static_cast<uint32_t>(bytes.size()));
        out.replace(nextData, bytes.size(), bytes);
        nextData += bytes.size();
        nextLeaf += 16;
      }
    }
  }
  return out;
}

uint32_t PeChecksum(std::string_view file, const PeImage& image) {
  size_t field = image.optional + 64;
  uint64_t sum = 0;
  for (size_t i = 0; i < file.size(); i += 2) {
    if (i == field || i == field + 2) continue;
    uint32_t word = static_cast<unsigned char>(file[i]);
    if (i + 1 < file.size())
      word |= static_cast<uint32_t>(static_cast<unsigned char>(file[i + 1])) << 8;
    sum += word;
    // The carry is folded back into the low 16 bits: 0xFFFF + 2 = 0x10001 becomes 1 + 1 = 2.
    sum = (sum & 0xFFFF) + (sum >> 16);
  }
  sum = (sum & 0xFFFF) + (sum >> 16);
  // The file's length is added after the folding, so the result can exceed 16 bits.
  return static_cast<uint32_t>(sum + file.size());
}

}  // namespace pf
