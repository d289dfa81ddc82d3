// Shell links: the link file reader and writer (Shell Link Binary File Format) and the link
// object behind CLSID_ShellLink (IShellLinkA + IPersistFile).

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>

#include "kernel/codepage_internal.h"
#include "shell/shell_internal.h"

// Reads and writes shell link files and serves them as a COM object. ParseLink turns a file's
// bytes into a LinkData and SerializeLink does the reverse, in the same order of parts: header, ID
// list, LinkInfo, counted strings, extra blocks. ShellLink keeps one LinkData that its setters
// change in memory; Load replaces it from a file and Save writes it out. LinkTargetPath picks the
// target from up to three stored forms, which SetPath and SetIDList renew together through
// ClearTarget. Text is Shift-JIS in the IShellLinkA methods and UTF-16 in the LinkData.
PF_EXTERN_C PF_API const IID IID_IShellLinkA = {
    0x000214EE, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
PF_EXTERN_C PF_API const CLSID CLSID_ShellLink = {
    0x00021401, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

namespace pf::shell {
namespace {

// ---- file layout ----------------------------------------------------------------------------
constexpr uint32_t kHeaderSize = 0x4C;
// Bits of the header's flags field. Each tells the reader that an optional part is present, since
// the parts themselves carry no tag.
constexpr uint32_t kHasLinkTargetIDList = 0x00000001;
constexpr uint32_t kHasLinkInfo = 0x00000002;
constexpr uint32_t kHasName = 0x00000004;
constexpr uint32_t kHasRelativePath = 0x00000008;
constexpr uint32_t kHasWorkingDir = 0x00000010;
constexpr uint32_t kHasArguments = 0x00000020;
constexpr uint32_t kHasIconLocation = 0x00000040;
constexpr uint32_t kIsUnicode = 0x00000080;
constexpr uint32_t kHasExpString = 0x00000200;
// These two belong to the flags inside LinkInfo, not to the header's.
constexpr uint32_t kVolumeIDAndLocalBasePath = 0x1;
constexpr uint32_t kCommonNetworkRelativeLink = 0x2;
constexpr uint32_t kEnvironmentBlockSignature = 0xA0000001;
// The whole block: 8 bytes of size and signature, 260 of ANSI text and 520 of UTF-16 text make
// 788, which is 0x314.
constexpr uint32_t kEnvironmentBlockSize = 0x314;
constexpr size_t kEnvAnsiSize = 260;
constexpr size_t kEnvUnicodeSize = 520;

// Overwrites four bytes that must already be in the buffer; used for a size that is known only
// once the rest has been appended.
void Set32(std::string& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}
void PutFileTime(std::string& b, const FILETIME& t) {
  Put32(b, t.dwLowDateTime);
  Put32(b, t.dwHighDateTime);
}
FILETIME ReadFileTime(const uint8_t* p) { return FILETIME{PfReadLE32(p), PfReadLE32(p + 4)}; }
bool SameTime(const FILETIME& a, const FILETIME& b) {
  return a.dwLowDateTime == b.dwLowDateTime && a.dwHighDateTime == b.dwHighDateTime;
}

// A NUL-terminated ANSI string at `off` inside [0, n).
bool AnsiAt(const uint8_t* p, size_t n, size_t off, std::string& out) {
  // Tested first, because n - off would wrap around for an offset past the end.
  if (off >= n) return false;
  const void* nul = std::memchr(p + off, 0, n - off);
  if (!nul) return false;
  out.assign(reinterpret_cast<const char*>(p + off), static_cast<const uint8_t*>(nul) - (p + off));
  return true;
}
// A NUL-terminated UTF-16 string at `off` inside [0, n).
bool UnicodeAt(const uint8_t* p, size_t n, size_t off, std::u16string& out) {
  out.clear();
  // Reads byte by byte through PfReadLE16, so the string may start at an odd offset. Running out
  // of bytes before a terminator is a failure, even when one odd byte is left.
  for (size_t i = off; i + 2 <= n; i += 2) {
    char16_t c = static_cast<char16_t>(PfReadLE16(p + i));
    if (c == 0) return true;
    out += c;
  }
  return false;
}

// LinkInfo of `n` bytes (n already checked against the file).
bool ParseLinkInfo(const uint8_t* p, size_t n, LinkData& out) {
  if (n < 0x1C) return false;
  uint32_t header = PfReadLE32(p + 4);
  // A header of 0x1C bytes ends before the two Unicode offsets; one of 0x24 or more has them.
  // Sizes between the two are refused because they would cut the offsets apart.
  if (header != 0x1C && (header < 0x24 || header > n)) return false;
  uint32_t flags = PfReadLE32(p + 8);
  uint32_t volumeOff = PfReadLE32(p + 0x0C), baseOff = PfReadLE32(p + 0x10);
  uint32_t networkOff = PfReadLE32(p + 0x14), suffixOff = PfReadLE32(p + 0x18);
  uint32_t baseUniOff = header >= 0x24 ? PfReadLE32(p + 0x1C) : 0;
  uint32_t suffixUniOff = header >= 0x24 ? PfReadLE32(p + 0x20) : 0;
  // An offset counts from the start of LinkInfo and must point behind its header. The callers
  // below test this before computing n - off, which keeps that subtraction from wrapping.
  auto inside = [&](uint32_t off) { return off >= header && off < n; };
  if (flags & kVolumeIDAndLocalBasePath) {
    if (!inside(volumeOff) || n - volumeOff < 0x10) return false;
    uint32_t volumeSize = PfReadLE32(p + volumeOff);
    if (volumeSize < 0x10 || volumeSize > n - volumeOff) return false;
    std::string ansi;
    // The ANSI base path must be valid even when a Unicode one follows and is used in its place.
    if (!inside(baseOff) || !AnsiAt(p, n, baseOff, ansi)) return false;
    std::u16string base;
    // The Unicode form wins where present, as it has not been through a code page.
    if (baseUniOff) {
      if (!inside(baseUniOff) || !UnicodeAt(p, n, baseUniOff, base)) return false;
    } else {
      base = SjisToUtf16(ansi);
    }
    std::u16string suffix;
    if (suffixUniOff) {
      if (!inside(suffixUniOff) || !UnicodeAt(p, n, suffixUniOff, suffix)) return false;
    } else if (suffixOff) {
      std::string s;
      if (!inside(suffixOff) || !AnsiAt(p, n, suffixOff, s)) return false;
      suffix = SjisToUtf16(s);
    }
    // Set only after both strings have been read, so a failure above leaves no half-filled path.
    out.hasLocalPath = true;
    out.localBasePath = std::move(base);
    out.commonPathSuffix = std::move(suffix);
  }
  // The network part is checked for size but not kept. A LinkInfo with nothing else therefore
  // parses, yet leaves hasLocalPath false.
  if (flags & kCommonNetworkRelativeLink) {
    if (!inside(networkOff) || n - networkOff < 0x14) return false;
    uint32_t size = PfReadLE32(p + networkOff);
    if (size < 0x14 || size > n - networkOff) return false;
  }
  return true;
}

// Lays out header, VolumeID, ANSI base and suffix, then both again in UTF-16. The offsets are
// computed up front and must match the appends below. For the base "C:\a" and no suffix: base at
// 0x35, suffix at 0x3A, Unicode base at 0x3B, Unicode suffix at 0x45, 0x47 bytes in all.
std::string BuildLinkInfo(const LinkData& link) {
  std::string base = Utf16ToSjis(link.localBasePath);
  std::string suffix = Utf16ToSjis(link.commonPathSuffix);
  std::string b;
  Put32(b, 0);  // size, set at the end
  // A header of this size tells the reader that the two Unicode offsets are there.
  Put32(b, 0x24);
  Put32(b, kVolumeIDAndLocalBasePath);
  const uint32_t volumeOff = 0x24, volumeSize = 0x11;
  const uint32_t baseOff = volumeOff + volumeSize;
  const uint32_t suffixOff = baseOff + static_cast<uint32_t>(base.size()) + 1;
  const uint32_t baseUniOff = suffixOff + static_cast<uint32_t>(suffix.size()) + 1;
  const uint32_t suffixUniOff =
      baseUniOff + 2 * (static_cast<uint32_t>(link.localBasePath.size()) + 1);
  Put32(b, volumeOff);
  Put32(b, baseOff);
  Put32(b, 0);  // no network link
  Put32(b, suffixOff);
  Put32(b, baseUniOff);
  Put32(b, suffixUniOff);
  // VolumeID: fixed drive, serial 0, empty label.
  Put32(b, volumeSize);
  Put32(b, DRIVE_FIXED);
  Put32(b, 0);
  // Offset of the label within the VolumeID, just behind its four fields; the single NUL that
  // follows brings the part to 0x11 bytes.
  Put32(b, 0x10);
  b += '\0';
  b += base;
  b += '\0';
  b += suffix;
  b += '\0';
  for (char16_t c : link.localBasePath) Put16(b, c);
  Put16(b, 0);
  for (char16_t c : link.commonPathSuffix) Put16(b, c);
  Put16(b, 0);
  // The size counts its own four bytes, as ParseLink expects when it skips the part.
  Set32(b, 0, static_cast<uint32_t>(b.size()));
  return b;
}

// The last component of a suite path (DBCS-aware).
std::string LastComponent(const std::string& path) {
  size_t start = 0;
  for (size_t i = 0; i < path.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(path[i]);
    // The second byte of a Shift-JIS character can be 0x5C, the code of the backslash (表 is 95
    // 5C). Skipping the pair keeps such a character from splitting the name.
    if (IsSjisLead(c) && i + 1 < path.size()) {
      ++i;
    } else if (c == '\\' || c == '/') {
      start = i + 1;
    }
  }
  // A path that ends in a separator gives an empty name.
  return path.substr(start);
}

}  // namespace

// Compares the fields one by one; a new field of LinkData has to be added here too, or differences
// in it go unnoticed.
bool LinkData::operator==(const LinkData& o) const {
  return fileAttributes == o.fileAttributes && SameTime(creationTime, o.creationTime) &&
         SameTime(accessTime, o.accessTime) && SameTime(writeTime, o.writeTime) &&
         fileSize == o.fileSize && iconIndex == o.iconIndex && showCommand == o.showCommand &&
         hotKey == o.hotKey && idList == o.idList && hasLocalPath == o.hasLocalPath &&
         localBasePath == o.localBasePath && commonPathSuffix == o.commonPathSuffix &&
         description == o.description && relativePath == o.relativePath &&
         workingDir == o.workingDir && arguments == o.arguments && iconLocation == o.iconLocation &&
         envTarget == o.envTarget;
}

// Everything is collected in a local LinkData, and out changes only on success. While parsing, off
// stays at or below n, and sizes from the file are compared with n - off rather than added to off,
// so a huge size cannot wrap past the check.
bool ParseLink(std::string_view bytes, LinkData& out) {
  const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
  const size_t n = bytes.size();
  if (n < kHeaderSize || n > kMaxLinkFile || PfReadLE32(p) != kHeaderSize) return false;
  if (!IsEqualCLSID(GetGuid(p + 4), CLSID_ShellLink)) return false;
  LinkData link;
  const uint32_t flags = PfReadLE32(p + 0x14);
  link.fileAttributes = PfReadLE32(p + 0x18);
  link.creationTime = ReadFileTime(p + 0x1C);
  link.accessTime = ReadFileTime(p + 0x24);
  link.writeTime = ReadFileTime(p + 0x2C);
  link.fileSize = PfReadLE32(p + 0x34);
  link.iconIndex = static_cast<int32_t>(PfReadLE32(p + 0x38));
  link.showCommand = PfReadLE32(p + 0x3C);
  link.hotKey = static_cast<WORD>(PfReadLE16(p + 0x40));
  size_t off = kHeaderSize;

  if (flags & kHasLinkTargetIDList) {
    if (n - off < 2) return false;
    size_t size = PfReadLE16(p + off);
    off += 2;
    if (size > n - off) return false;
    // The list may end before its declared size. What lies behind the terminator is dropped here,
    // while off still moves by the declared size to reach the next part.
    size_t length = IdListLength(p + off, size);
    if (length == 0) return false;
    link.idList.assign(p + off, p + off + length);
    off += size;
  }
  if (flags & kHasLinkInfo) {
    if (n - off < 4) return false;
    size_t size = PfReadLE32(p + off);
    // ParseLinkInfo refuses anything under 0x1C bytes, so a size of zero fails here as well.
    if (size > n - off || !ParseLinkInfo(p + off, size, link)) return false;
    off += size;
  }
  const bool unicode = (flags & kIsUnicode) != 0;
  // The strings stand in the file in exactly this order with nothing to name them, so the order of
  // the entries must not change.
  const std::pair<uint32_t, std::u16string*> strings[] = {{kHasName, &link.description},
                                                          {kHasRelativePath, &link.relativePath},
                                                          {kHasWorkingDir, &link.workingDir},
                                                          {kHasArguments, &link.arguments},
                                                          {kHasIconLocation, &link.iconLocation}};
  for (const auto& [flag, field] : strings) {
    if (!(flags & flag)) continue;
    if (n - off < 2) return false;
    size_t count = PfReadLE16(p + off);
    off += 2;
    // The count is in characters of the file's form: 5 means 10 bytes in a Unicode file and 5
    // bytes in an ANSI one, where a double-byte character counts as two.
    size_t bytesNeeded = unicode ? 2 * count : count;
    if (bytesNeeded > n - off) return false;
    if (unicode) {
      field->resize(count);
      for (size_t i = 0; i < count; ++i)
        (*field)[i] = static_cast<char16_t>(PfReadLE16(p + off + 2 * i));
    } else {
      *field = SjisToUtf16(std::string_view(reinterpret_cast<const char*>(p + off), count));
    }
    off += bytesNeeded;
  }
  // Extra data blocks up to the terminal block (a file that ends right after a block is
  // taken as complete).
  while (off < n) {
    if (n - off < 4) return false;
    uint32_t size = PfReadLE32(p + off);
    // Anything after the terminal block is ignored. Sizes from 4 to 7 are an error, as such a
    // block could not hold its signature.
    if (size < 4) break;  // terminal block
    if (size < 8 || size > n - off) return false;
    if (PfReadLE32(p + off + 4) == kEnvironmentBlockSignature) {
      if (size != kEnvironmentBlockSize) return false;
      // Without its header flag the block is checked for size but its text is not used.
      if (flags & kHasExpString) {
        const uint8_t* block = p + off + 8;
        std::u16string target;
        // The text may fill all 260 units without a terminator, so the field's end stops the loop
        // too.
        for (size_t i = 0; i + 2 <= kEnvUnicodeSize; i += 2) {
          char16_t c = static_cast<char16_t>(PfReadLE16(block + kEnvAnsiSize + i));
          if (c == 0) break;
          target += c;
        }
        // Some text may be in the ANSI half alone; it is used when the Unicode half is empty.
        if (target.empty()) {
          const void* nul = std::memchr(block, 0, kEnvAnsiSize);
          size_t len = nul ? static_cast<const uint8_t*>(nul) - block : kEnvAnsiSize;
          target = SjisToUtf16(std::string_view(reinterpret_cast<const char*>(block), len));
        }
        link.envTarget = std::move(target);
      }
    }
    // Blocks with other signatures are passed over and are lost when the link is saved again.
    off += size;
  }
  out = std::move(link);
  return true;
}

// Writes the Unicode form whatever the link was loaded from. The tests that set the flags must
// agree with the tests that write the parts below, because a reader finds each part by its flag
// alone.
std::string SerializeLink(const LinkData& link) {
  uint32_t flags = kIsUnicode;
  if (!link.idList.empty()) flags |= kHasLinkTargetIDList;
  if (link.hasLocalPath) flags |= kHasLinkInfo;
  if (!link.description.empty()) flags |= kHasName;
  if (!link.relativePath.empty()) flags |= kHasRelativePath;
  if (!link.workingDir.empty()) flags |= kHasWorkingDir;
  if (!link.arguments.empty()) flags |= kHasArguments;
  if (!link.iconLocation.empty()) flags |= kHasIconLocation;
  if (!link.envTarget.empty()) flags |= kHasExpString;
  std::string b;
  Put32(b, kHeaderSize);
  PutGuid(b, CLSID_ShellLink);
  Put32(b, flags);
  Put32(b, link.fileAttributes);
  PutFileTime(b, link.creationTime);
  PutFileTime(b, link.accessTime);
  PutFileTime(b, link.writeTime);
  Put32(b, link.fileSize);
  Put32(b, static_cast<uint32_t>(link.iconIndex));
  Put32(b, link.showCommand);
  Put16(b, link.hotKey);
  // Ten zero bytes fill the header: 66 bytes stand before them, and 76 is the 0x4C announced at
  // the start.
  Put16(b, 0);
  Put32(b, 0);
  Put32(b, 0);
  if (!link.idList.empty()) {
    Put16(b, static_cast<unsigned>(link.idList.size()));
    b.append(reinterpret_cast<const char*>(link.idList.data()), link.idList.size());
  }
  if (link.hasLocalPath) b += BuildLinkInfo(link);
  for (const std::u16string* s : {&link.description, &link.relativePath, &link.workingDir,
                                  &link.arguments, &link.iconLocation}) {
    // Skipped without even a zero count, since the matching flag is not set either.
    if (s->empty()) continue;
    Put16(b, static_cast<unsigned>(s->size()));
    for (char16_t c : *s) Put16(b, c);
  }
  if (!link.envTarget.empty()) {
    std::u16string target = link.envTarget.substr(0, kEnvUnicodeSize / 2);
    std::string ansi = Utf16ToSjis(target);
    // Cut the ANSI form on a character boundary, leaving room for its NUL.
    ansi.resize(SjisCutLength(ansi, kEnvAnsiSize - 1));
    Put32(b, kEnvironmentBlockSize);
    Put32(b, kEnvironmentBlockSignature);
    b += ansi;
    b.append(kEnvAnsiSize - ansi.size(), '\0');
    for (char16_t c : target) Put16(b, c);
    // Both halves are padded to their fixed size: a target of 3 characters takes 6 bytes here and
    // 514 zeros. ParseLink refuses a block of any other length.
    b.append(kEnvUnicodeSize - 2 * target.size(), '\0');
  }
  Put32(b, 0);  // terminal block
  return b;
}

std::string LinkTargetPath(const LinkData& link) {
  std::string path;
  // A list that stands for a virtual folder does not decode, and the next form is tried.
  if (!link.idList.empty() && PathFromIdList(link.idList.data(), link.idList.size(), path))
    return path;
  if (link.hasLocalPath) {
    std::u16string full = link.localBasePath;
    // The base "C:\data" with the suffix "a.txt" gives "C:\data\a.txt". The test runs on UTF-16,
    // where a backslash cannot be half of another character.
    if (!link.commonPathSuffix.empty() && !full.empty() && full.back() != u'\\') full += u'\\';
    full += link.commonPathSuffix;
    return Utf16ToSjis(full);
  }
  return Utf16ToSjis(link.envTarget);
}

// ---- the link object ------------------------------------------------------------------------
namespace {

// Copies at most cch - 1 bytes and a NUL.
void CopyOut(const std::string& s, LPSTR buffer, int cch) {
  // Needs cch of at least 1, which the callers ensure; zero would wrap to a huge count.
  size_t n = std::min(s.size(), static_cast<size_t>(cch) - 1);
  std::memcpy(buffer, s.data(), n);
  buffer[n] = '\0';
}

bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// A drive path ("X:..."), a rooted or a relative path; not a URL, a UNC name, another scheme
// ("mailto:") or text with characters no file name can hold.
bool IsFilePath(const std::string& s) {
  if (s.empty() || s.find("://") != std::string::npos) return false;
  if (s.size() >= 2 && (s[0] == '\\' || s[0] == '/') && (s[1] == '\\' || s[1] == '/')) return false;
  // The colon of a drive is legal in that one place, so the scan starts behind it. In "mailto:x"
  // the second character is no colon, so the scan meets the later one and refuses the text.
  bool drive = s.size() >= 2 && IsLetter(s[0]) && s[1] == ':';
  for (size_t i = drive ? 2 : 0; i < s.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    // A second byte can equal a forbidden character such as '|' (0x7C) and must not be tested
    // alone.
    if (IsSjisLead(c) && i + 1 < s.size()) {
      ++i;
      continue;
    }
    if (c < 0x20 || std::strchr(":<>|\"*?", c)) return false;
  }
  return true;
}

std::atomic<int> g_liveLinks{0};

// One LinkData stands behind both interfaces. The object is created with one reference and deletes
// itself in the Release that drops the last one, so it must live on the heap.
class ShellLink final : public IShellLinkA, public IPersistFile {
 public:
  ShellLink() { ++g_liveLinks; }
  ~ShellLink() { --g_liveLinks; }

  // ---- IUnknown
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    // Both bases contain an IUnknown. COM compares that pointer to tell objects apart, so requests
    // for it have to be answered through the same base.
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IShellLinkA)) {
      *ppv = static_cast<IShellLinkA*>(this);
    } else if (IsEqualIID(riid, IID_IPersistFile) || IsEqualIID(riid, IID_IPersist)) {
      *ppv = static_cast<IPersistFile*>(this);
    } else {
      *ppv = nullptr;
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override {
    // The count is taken into a local because the members are gone after the delete.
    ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }

  // ---- IShellLinkA
  HRESULT STDMETHODCALLTYPE GetPath(LPSTR pszFile, int cch, WIN32_FIND_DATAA* pfd,
                                    DWORD fFlags) override {
    if (!pszFile || cch <= 0) return E_INVALIDARG;
    std::string path = LinkTargetPath(link_);
    CopyOut(path, pszFile, cch);
    if (pfd) {
      // Clearing first leaves the fields a link has no data for, such as the high half of the
      // size, at zero.
      std::memset(pfd, 0, sizeof *pfd);
      pfd->dwFileAttributes = link_.fileAttributes;
      pfd->ftCreationTime = link_.creationTime;
      pfd->ftLastAccessTime = link_.accessTime;
      pfd->ftLastWriteTime = link_.writeTime;
      pfd->nFileSizeLow = link_.fileSize;
      CopyOut(LastComponent(path), pfd->cFileName, MAX_PATH);
    }
    // A link without a target still fills the buffer, with an empty string.
    return path.empty() ? S_FALSE : S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetIDList(LPITEMIDLIST* ppidl) override {
    if (!ppidl) return E_INVALIDARG;
    *ppidl = nullptr;
    if (link_.idList.empty()) return S_FALSE;
    // The caller gets its own copy and frees it with CoTaskMemFree.
    void* mem = CoTaskMemAlloc(link_.idList.size());
    if (!mem) return E_OUTOFMEMORY;
    std::memcpy(mem, link_.idList.data(), link_.idList.size());
    *ppidl = static_cast<LPITEMIDLIST>(mem);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetIDList(LPCITEMIDLIST pidl) override {
    if (!pidl) return E_INVALIDARG;
    const auto* bytes = reinterpret_cast<const uint8_t*>(pidl);
    // The cap matches the 16-bit size that goes before the list in a file.
    size_t n = IdListLength(bytes, 0xFFFF);
    if (n == 0) return E_INVALIDARG;
    Bytes list(bytes, bytes + n);
    std::string path;
    // A list that names a path gets the LinkInfo path and file details as well; for other lists,
    // such as a virtual folder's, the list alone is the target.
    if (PathFromIdList(list.data(), list.size(), path)) {
      SetPathTarget(path, std::move(list));
    } else {
      ClearTarget();
      link_.idList = std::move(list);
    }
    dirty_ = true;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetDescription(LPSTR pszName, int cch) override {
    return GetString(link_.description, pszName, cch);
  }
  HRESULT STDMETHODCALLTYPE SetDescription(LPCSTR pszName) override {
    return SetString(link_.description, pszName);
  }
  HRESULT STDMETHODCALLTYPE GetWorkingDirectory(LPSTR pszDir, int cch) override {
    return GetString(link_.workingDir, pszDir, cch);
  }
  HRESULT STDMETHODCALLTYPE SetWorkingDirectory(LPCSTR pszDir) override {
    return SetString(link_.workingDir, pszDir);
  }
  HRESULT STDMETHODCALLTYPE GetArguments(LPSTR pszArgs, int cch) override {
    return GetString(link_.arguments, pszArgs, cch);
  }
  HRESULT STDMETHODCALLTYPE SetArguments(LPCSTR pszArgs) override {
    return SetString(link_.arguments, pszArgs);
  }
  HRESULT STDMETHODCALLTYPE GetHotkey(WORD* pwHotkey) override {
    if (!pwHotkey) return E_INVALIDARG;
    *pwHotkey = link_.hotKey;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetHotkey(WORD wHotkey) override {
    link_.hotKey = wHotkey;
    dirty_ = true;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetShowCmd(int* piShowCmd) override {
    if (!piShowCmd) return E_INVALIDARG;
    *piShowCmd = static_cast<int>(link_.showCommand);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetShowCmd(int iShowCmd) override {
    link_.showCommand = static_cast<DWORD>(iShowCmd);
    dirty_ = true;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetIconLocation(LPSTR pszIconPath, int cch, int* piIcon) override {
    if (!piIcon) return E_INVALIDARG;
    HRESULT hr = GetString(link_.iconLocation, pszIconPath, cch);
    // The index is written only along with the path, so a failed call leaves the caller's value
    // alone.
    if (SUCCEEDED(hr)) *piIcon = link_.iconIndex;
    return hr;
  }
  HRESULT STDMETHODCALLTYPE SetIconLocation(LPCSTR pszIconPath, int iIcon) override {
    HRESULT hr = SetString(link_.iconLocation, pszIconPath);
    if (SUCCEEDED(hr)) link_.iconIndex = iIcon;
    return hr;
  }
  // A relative path that came with a loaded file stays in link_ and is written back by Save.
  HRESULT STDMETHODCALLTYPE SetRelativePath(LPCSTR, DWORD) override { return E_NOTIMPL; }
  // Looks whether the target exists, without searching for a moved one or showing a window.
  // Targets that are not file paths, such as virtual folders or plain text, count as resolved.
  HRESULT STDMETHODCALLTYPE Resolve(HWND, DWORD) override {
    std::string path;
    bool isPath =
        (!link_.idList.empty() && PathFromIdList(link_.idList.data(), link_.idList.size(), path)) ||
        link_.hasLocalPath;
    if (!isPath) return S_OK;
    path = LinkTargetPath(link_);
    // A missing target is an ordinary answer here, so the thread's last error is put back.
    DWORD saved = GetLastError();
    bool exists = GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
    SetLastError(saved);
    return exists ? S_OK : S_FALSE;
  }
  // Takes a file path or other text such as a URL. A path is made absolute and stored as an ID
  // list with LinkInfo; whatever does not fit that form is kept as written in the environment
  // block's text.
  HRESULT STDMETHODCALLTYPE SetPath(LPCSTR pszFile) override {
    if (!pszFile) return E_INVALIDARG;
    std::string text = pszFile;
    if (text.size() > MAX_PATH - 1) return E_INVALIDARG;
    if (IsFilePath(text)) {
      char full[MAX_PATH];
      DWORD saved = GetLastError();
      DWORD n = GetFullPathNameA(text.c_str(), sizeof full, full, nullptr);
      SetLastError(saved);
      // When the buffer is too small, GetFullPathNameA returns the size it needs, so a result that
      // large is a failure too.
      if (n == 0 || n >= sizeof full) return E_INVALIDARG;
      // Clearing bit 0x20 makes a letter upper case: 'c' is 0x63 and becomes 0x43, 'C'.
      if (IsLetter(full[0])) full[0] = static_cast<char>(full[0] & ~0x20);
      Bytes list = IdListFromPath(full);
      if (!list.empty()) {
        SetPathTarget(full, std::move(list));
        dirty_ = true;
        return S_OK;
      }
    }
    ClearTarget();
    link_.envTarget = SjisToUtf16(text);
    dirty_ = true;
    return S_OK;
  }

  // ---- IPersistFile
  HRESULT STDMETHODCALLTYPE GetClassID(CLSID* pClassID) override {
    if (!pClassID) return E_POINTER;
    *pClassID = CLSID_ShellLink;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE IsDirty() override { return dirty_ ? S_OK : S_FALSE; }
  HRESULT STDMETHODCALLTYPE Load(LPCOLESTR pszFileName, DWORD) override {
    if (!pszFileName) return E_INVALIDARG;
    std::u16string name(pszFileName);
    bool lossy = false;
    std::string path = Utf16ToSjis(name, &lossy);
    if (lossy) return HRESULT_FROM_WIN32(ERROR_INVALID_NAME);  // no such suite path
    HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return HRESULT_FROM_WIN32(GetLastError());
    LARGE_INTEGER size;
    std::string bytes;
    bool ok = GetFileSizeEx(h, &size) && size.QuadPart >= 0 &&
              static_cast<ULONGLONG>(size.QuadPart) <= kMaxLinkFile;
    if (ok) {
      bytes.resize(static_cast<size_t>(size.QuadPart));
      size_t done = 0;
      while (ok && done < bytes.size()) {
        DWORD got = 0;
        // A read may deliver less than asked, so the loop goes on. Zero bytes before the expected
        // end means the file has shrunk, and it ends the loop as a failure.
        ok = ReadFile(h, bytes.data() + done, static_cast<DWORD>(bytes.size() - done), &got,
                      nullptr) &&
             got > 0;
        done += got;
      }
    }
    CloseHandle(h);
    LinkData link;
    if (!ok || !ParseLink(bytes, link)) return E_FAIL;
    // Nothing in the object changes before this point, so a failed Load keeps the old link and its
    // file name.
    link_ = std::move(link);
    curFile_ = std::move(name);
    hasCurFile_ = true;
    dirty_ = false;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Save(LPCOLESTR pszFileName, BOOL fRemember) override {
    std::u16string name;
    if (!pszFileName) {
      if (!hasCurFile_) return E_INVALIDARG;
      name = curFile_;
      // Saving to the current file makes the object clean whatever the caller passed.
      fRemember = TRUE;
    } else {
      name = pszFileName;
    }
    bool lossy = false;
    std::string path = Utf16ToSjis(name, &lossy);
    if (path.empty()) return E_INVALIDARG;
    if (lossy) return HRESULT_FROM_WIN32(ERROR_INVALID_NAME);  // not a name the suite can use
    HRESULT hr = WriteFileAtomically(path, SerializeLink(link_));
    if (FAILED(hr)) return hr;
    // A copy saved without fRemember leaves the current file and the dirty state as they were.
    if (fRemember) {
      curFile_ = std::move(name);
      hasCurFile_ = true;
      dirty_ = false;
    }
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SaveCompleted(LPCOLESTR) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE GetCurFile(LPOLESTR* ppszFileName) override {
    if (!ppszFileName) return E_POINTER;
    *ppszFileName = nullptr;
    // With no current file the caller gets this pattern together with S_FALSE.
    std::u16string name = hasCurFile_ ? curFile_ : u"*.lnk";  // the default prompt
    auto* mem = static_cast<LPOLESTR>(CoTaskMemAlloc((name.size() + 1) * sizeof(OLECHAR)));
    if (!mem) return E_OUTOFMEMORY;
    std::memcpy(mem, name.c_str(), (name.size() + 1) * sizeof(OLECHAR));
    *ppszFileName = mem;
    return hasCurFile_ ? S_OK : S_FALSE;
  }

 private:
  static HRESULT GetString(const std::u16string& s, LPSTR buffer, int cch) {
    if (!buffer || cch <= 0) return E_INVALIDARG;
    CopyOut(Utf16ToSjis(s), buffer, cch);
    return S_OK;
  }
  // A null text clears the field. The length is checked after conversion, in the UTF-16 units that
  // the file counts.
  HRESULT SetString(std::u16string& field, LPCSTR text) {
    std::u16string s = text ? SjisToUtf16(text) : std::u16string();
    if (s.size() > 0xFFFF) return E_INVALIDARG;  // the file's count is 16 bits
    field = std::move(s);
    dirty_ = true;
    return S_OK;
  }
  // Drops the target and the details read from it. Description, arguments, working folder, icon,
  // hot key and show command belong to the link and stay.
  void ClearTarget() {
    link_.idList.clear();
    link_.hasLocalPath = false;
    link_.localBasePath.clear();
    link_.commonPathSuffix.clear();
    link_.envTarget.clear();
    link_.fileAttributes = 0;
    link_.creationTime = link_.accessTime = link_.writeTime = FILETIME{};
    link_.fileSize = 0;
  }
  // A file-system target: its list, the LinkInfo path and the file's details.
  void SetPathTarget(const std::string& path, Bytes list) {
    ClearTarget();
    link_.idList = std::move(list);
    link_.hasLocalPath = true;
    link_.localBasePath = SjisToUtf16(path);
    WIN32_FILE_ATTRIBUTE_DATA info;
    DWORD saved = GetLastError();
    // The target need not exist: on failure the details stay at the zeros ClearTarget left, and
    // the link still holds its path.
    if (GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &info)) {
      link_.fileAttributes = info.dwFileAttributes;
      link_.creationTime = info.ftCreationTime;
      link_.accessTime = info.ftLastAccessTime;
      link_.writeTime = info.ftLastWriteTime;
      link_.fileSize = info.nFileSizeLow;
    }
    SetLastError(saved);
  }
  // The whole file is replaced atomically, so that an existing link stays intact when writing
  // fails; it keeps its mode.
  static HRESULT WriteFileAtomically(const std::string& path, const std::string& bytes) {
    char full[2 * MAX_PATH];
    LPSTR part = nullptr;
    DWORD n = GetFullPathNameA(path.c_str(), sizeof full, full, &part);
    // A missing part means that the path names a folder, as with a trailing backslash, so there is
    // no file to write.
    if (n == 0 || n >= sizeof full || !part || !*part)
      return HRESULT_FROM_WIN32(n == 0 ? GetLastError() : DWORD(ERROR_INVALID_NAME));
    if (!PfReplaceFileContents(full, bytes.data(), static_cast<DWORD>(bytes.size()), TRUE))
      return HRESULT_FROM_WIN32(GetLastError());
    return S_OK;
  }

  std::atomic<ULONG> refs_{1};
  LinkData link_;
  // Has meaning only while hasCurFile_ is set, by Load or by a remembered Save.
  std::u16string curFile_;
  bool hasCurFile_ = false;
  bool dirty_ = false;
};

}  // namespace

HRESULT CreateShellLink(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  auto* link = new (std::nothrow) ShellLink;
  if (!link) return E_OUTOFMEMORY;
  HRESULT hr = link->QueryInterface(riid, ppv);
  // Gives up the creator's reference. After a successful query the caller holds the only one left;
  // after a failed query this destroys the object, and *ppv is null.
  link->Release();
  return hr;
}

int LiveShellLinks() { return g_liveLinks.load(); }

}  // namespace pf::shell
