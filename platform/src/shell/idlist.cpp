// Item-ID lists: building them from paths and special folders, decoding them back to paths.
#include <pwd.h>
#include <unistd.h>

#include <windows.h>

#include <cstring>
#include <fstream>

#include "kernel/codepage_internal.h"
#include "kernel/paths_internal.h"
#include "shell/shell_internal.h"

namespace pf::shell {

// PathFromIdList accepts a list as a file-system path only if its first item carries this id, and
// IdListFromPath starts its lists with it.
const GUID kMyComputer = {
    0x20D04FE0, 0x3AEA, 0x1069, {0xA2, 0xD8, 0x08, 0x00, 0x2B, 0x30, 0x30, 0x9D}};
const GUID kInternet = {
    0x871C5380, 0x42A0, 0x1069, {0xA2, 0xEA, 0x08, 0x00, 0x2B, 0x30, 0x30, 0x9D}};
const GUID kControlPanel = {
    0x21EC2020, 0x3AEA, 0x1069, {0xA2, 0xDD, 0x08, 0x00, 0x2B, 0x30, 0x30, 0x9D}};
const GUID kPrinters = {
    0x2227A280, 0x3AEA, 0x1069, {0xA2, 0xDE, 0x08, 0x00, 0x2B, 0x30, 0x30, 0x9D}};
const GUID kRecycleBin = {
    0x645FF040, 0x5081, 0x101B, {0x9F, 0x08, 0x00, 0xAA, 0x00, 0x2F, 0x95, 0x4E}};
const GUID kNetwork = {
    0x208D2C60, 0x3AEA, 0x1069, {0xA2, 0xD7, 0x08, 0x00, 0x2B, 0x30, 0x30, 0x9D}};

namespace {

constexpr uint8_t kRootItem = 0x1F;
constexpr uint8_t kDriveItem = 0x2F;
constexpr uint8_t kFolderItem = 0x31;
constexpr uint8_t kFileItem = 0x32;
constexpr uint32_t kFileEntryExtension = 0xBEEF0004;
// Bound for walking a list whose length the caller does not give. IdListFromPath refuses lists
// above 0xFFFF bytes, so whatever it builds fits inside this.
constexpr size_t kMaxMemoryList = 1u << 16;

// Overwrites two bytes already in the buffer, low byte first: 0x1234 is stored as 34 12. FileEntry
// uses it to fill in sizes it knows only at the end, so `at + 1` must lie inside `b`.
void Set16(Bytes& b, size_t at, unsigned v) {
  b[at] = static_cast<uint8_t>(v);
  b[at + 1] = static_cast<uint8_t>(v >> 8);
}

// The sort index the original shell gives each root item.
uint8_t SortIndex(const GUID& clsid) {
  if (IsEqualGUID(clsid, kMyComputer)) return 0x50;
  if (IsEqualGUID(clsid, kNetwork)) return 0x58;
  if (IsEqualGUID(clsid, kRecycleBin)) return 0x60;
  if (IsEqualGUID(clsid, kInternet)) return 0x68;
  // Whatever is not matched above shares this value, kControlPanel and kPrinters among them.
  return 0x70;
}

// The item's size counts its own two bytes: 2 for the size, 1 for the type, 1 for the sort index
// and 16 for the GUID make 20. The GUID therefore sits at offset 4, where PathFromIdList reads it.
void PutRootItem(Bytes& b, const GUID& clsid) {
  Put16(b, 20);
  b.push_back(kRootItem);
  b.push_back(SortIndex(clsid));
  PutGuid(b, clsid);
}

// FAT date and time of a FILETIME as it is (UTC); zero when out of the FAT range.
void DosDateTime(const FILETIME& ft, WORD& date, WORD& time) {
  date = time = 0;
  // An all-zero FILETIME means no time is known. The outputs are cleared again after a failed
  // conversion so that nothing half-written reaches the item.
  if ((ft.dwLowDateTime | ft.dwHighDateTime) == 0 || !FileTimeToDosDateTime(&ft, &date, &time))
    date = time = 0;
}

// A name that can be one component of a path: no separators, no drive colon, no controls.
bool SafeComponent(std::string_view s) {
  // "." and ".." are refused because a list holding them could name a place outside the folder its
  // items spell out.
  if (s.empty() || s == "." || s == "..") return false;
  for (size_t i = 0; i < s.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    // The trail byte of a two-byte character may have the value of '\' (表 is 95 5C), so it is
    // skipped, not tested as a separator. A lead byte with nothing after it makes the name
    // invalid.
    if (IsSjisLead(c)) {
      if (i + 1 >= s.size()) return false;
      ++i;
      continue;
    }
    if (c < 0x20 || c == '\\' || c == '/' || c == ':') return false;
  }
  return true;
}

// One file-entry item (folder or file) with its version-3 extension block.
Bytes FileEntry(const std::string& name, bool folder, const WIN32_FILE_ATTRIBUTE_DATA* info) {
  // Builds the item front to back: 14 fixed bytes, the Shift-JIS name with its NUL, then the
  // extension block with the UTF-16 name. For "a.txt" the name fills offsets 14 to 19, the block
  // starts at 20 and is 34 bytes long, and the whole item has 54. Returns an empty item when the
  // size does not fit its 16-bit field.
  Bytes item;
  Put16(item, 0);  // cb, set at the end
  item.push_back(folder ? kFolderItem : kFileItem);
  item.push_back(0);
  WORD mDate = 0, mTime = 0, cDate = 0, cTime = 0, aDate = 0, aTime = 0;
  DWORD size = 0, attributes = 0;
  // Without file information the times, size and attributes stay zero, so a path that does not
  // exist still gets a well-formed item.
  if (info) {
    DosDateTime(info->ftLastWriteTime, mDate, mTime);
    DosDateTime(info->ftCreationTime, cDate, cTime);
    DosDateTime(info->ftLastAccessTime, aDate, aTime);
    // The field has 32 bits, so a file of 4 GB or more keeps just the low half of its size.
    size = folder ? 0 : info->nFileSizeLow;
    attributes = info->dwFileAttributes & 0xFFFF;
  }
  Put32(item, size);
  Put16(item, mDate);
  Put16(item, mTime);
  Put16(item, attributes);
  item.insert(item.end(), name.begin(), name.end());
  item.push_back(0);
  // Pads to an even offset for the extension block: "ab.txt" ends at 21, so its block starts at
  // 22.
  if (item.size() % 2) item.push_back(0);
  size_t ext = item.size();
  Put16(item, 0);  // extension size, set below
  Put16(item, 3);  // version
  Put32(item, kFileEntryExtension);
  Put16(item, cDate);
  Put16(item, cTime);
  Put16(item, aDate);
  Put16(item, aTime);
  Put16(item, 0x14);
  Put16(item, 0);  // long string size: no localised name
  for (char16_t c : SjisToUtf16(name)) Put16(item, c);
  Put16(item, 0);
  // The item's last two bytes say where the extension block starts. LongName begins from them, so
  // nothing may be appended after this.
  Put16(item, static_cast<unsigned>(ext));
  if (item.size() > 0xFFFF) return {};
  Set16(item, ext, static_cast<unsigned>(item.size() - ext));
  Set16(item, 0, static_cast<unsigned>(item.size()));
  return item;
}

// The long name of a file-entry item from its 0xBEEF0004 extension block (empty if none).
std::u16string LongName(const uint8_t* item, size_t cb) {
  // Finds the block through the offset in the item's last two bytes and checks each size before
  // reading on, since the item may come from elsewhere. An empty result makes EntryName fall back
  // to the primary name.
  if (cb < 14 + 2 + 8) return {};
  size_t ext = PfReadLE16(item + cb - 2);
  // The block must start after the 14 fixed bytes, and its 8-byte header must end before the
  // trailing offset.
  if (ext < 14 || ext + 8 > cb - 2) return {};
  size_t extSize = PfReadLE16(item + ext);
  unsigned version = PfReadLE16(item + ext + 2);
  if (PfReadLE32(item + ext + 4) != kFileEntryExtension || extSize < 8 || ext + extSize > cb ||
      version < 3)
    return {};
  // The name's position depends on the version: offset 20 in the block for version 3, which
  // FileEntry writes, 38 for version 7, 42 for version 8 and 46 from version 9.
  size_t p = 8 + 4 + 4 + 2;          // creation, access, identifier
  if (version >= 7) p += 2 + 8 + 8;  // file reference and what follows it
  p += 2;                            // long string size
  if (version >= 9) p += 4;
  if (version >= 8) p += 4;
  // extSize is at least 8 here, so this cannot wrap. If the name's position lies beyond the end,
  // the loop does not run and the result is empty.
  size_t end = extSize - 2;  // the block ends with its own offset
  std::u16string name;
  for (; p + 2 <= end; p += 2) {
    char16_t c = static_cast<char16_t>(PfReadLE16(item + ext + p));
    if (c == 0) return name;
    name += c;
  }
  return {};  // not terminated inside the block
}

// The name of a file-entry item in Shift-JIS (long name when it converts, else the primary).
bool EntryName(const uint8_t* item, size_t cb, std::string& out) {
  // 14 fixed bytes and at least one byte of name are needed; the lengths computed below rely on
  // it.
  if (cb < 15) return false;
  std::u16string longName = LongName(item, cb);
  if (!longName.empty()) {
    bool lossy = false;
    std::string s = Utf16ToSjis(longName, &lossy);
    // A long name with characters that Shift-JIS lacks would name a different file once converted,
    // so the primary name is tried instead.
    if (!lossy) {
      out = s;
      return true;
    }
  }
  if (item[2] & 0x04) {  // Unicode primary name
    std::u16string name;
    for (size_t p = 14; p + 2 <= cb; p += 2) {
      char16_t c = static_cast<char16_t>(PfReadLE16(item + p));
      if (c == 0) {
        bool lossy = false;
        out = Utf16ToSjis(name, &lossy);
        // There is no further name to fall back on, so a lossy conversion fails the item.
        return !lossy;
      }
      name += c;
    }
    return false;
  }
  const uint8_t* name = item + 14;
  // The search is limited to the item's own bytes, so a name without its NUL fails and does not
  // run into the next item.
  const void* nul = std::memchr(name, 0, cb - 14);
  if (!nul) return false;
  out.assign(reinterpret_cast<const char*>(name), static_cast<const uint8_t*>(nul) - name);
  return true;
}

// ---- special folders ------------------------------------------------------------------------

std::string Home() {
  // A relative or unset HOME is ignored in favour of the password entry of the effective user, and
  // "/" is the last resort, so the result is an absolute path.
  if (const char* h = getenv("HOME"); h && *h == '/') return h;
  std::vector<char> buf(16384);
  struct passwd pw, *result = nullptr;
  if (getpwuid_r(geteuid(), &pw, buf.data(), buf.size(), &result) == 0 && result &&
      result->pw_dir && *result->pw_dir == '/')
    return result->pw_dir;
  return "/";
}

// Keeps a lone "/", so the root folder does not turn into an empty path.
std::string TrimSlashes(std::string p) {
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  return p;
}

// The folder `key` (e.g. "XDG_DESKTOP_DIR") of the user-dirs.dirs file, else `fallback`.
std::string XdgUserDir(const char* key, const std::string& fallback) {
  // Reads the file as plain KEY=value lines without running a shell. A later usable line for the
  // key replaces an earlier one, as it would in a shell; a missing file or no usable line gives
  // the fallback.
  std::string home = TrimSlashes(Home());
  std::string config;
  if (const char* c = getenv("XDG_CONFIG_HOME"); c && *c == '/')
    config = c;
  else
    config = home + "/.config";
  std::ifstream in(TrimSlashes(config) + "/user-dirs.dirs", std::ios::binary);
  std::string found;
  std::string line;
  size_t lines = 0;
  // The line count bounds the work on a damaged or huge file.
  while (in && std::getline(in, line) && ++lines < 10000) {
    size_t i = line.find_first_not_of(" \t");
    if (i == std::string::npos || line[i] == '#') continue;
    std::string_view rest(line);
    rest.remove_prefix(i);
    size_t klen = std::strlen(key);
    // The '=' must follow the key directly, so a longer key that merely starts with this one does
    // not match.
    if (rest.substr(0, klen) != key || rest.size() <= klen || rest[klen] != '=') continue;
    rest.remove_prefix(klen + 1);
    std::string value;
    if (!rest.empty() && rest[0] == '"') {
      bool closed = false;
      for (size_t j = 1; j < rest.size(); ++j) {
        // Inside quotes a backslash makes the next character literal, so \" does not end the
        // value.
        if (rest[j] == '\\' && j + 1 < rest.size()) {
          value += rest[++j];
        } else if (rest[j] == '"') {
          closed = true;
          break;
        } else {
          value += rest[j];
        }
      }
      // A value whose closing quote is missing is dropped whole, and an earlier match stays in
      // force.
      if (!closed) continue;
    } else {
      value = std::string(rest.substr(0, rest.find_first_of(" \t#")));
    }
    // Accepts $HOME alone or before a slash, and absolute paths. With home /home/u,
    // "$HOME/Desktop" gives /home/u/Desktop, while $HOMEX or a relative value is ignored.
    if (value.compare(0, 5, "$HOME") == 0 && (value.size() == 5 || value[5] == '/'))
      found = home + value.substr(5);
    else if (!value.empty() && value[0] == '/')
      found = value;
  }
  return found.empty() ? fallback : TrimSlashes(found);
}

std::string DesktopFolder() {
  return XdgUserDir("XDG_DESKTOP_DIR", TrimSlashes(Home()) + "/Desktop");
}

// What a CSIDL stands for. `kind` tells which member counts: clsid for kVirtual, suitePath for
// kPath, neither for the others. clsid points at one of the constants above, so it needs no
// freeing.
struct Folder {
  enum Kind { kNone, kDesktop, kVirtual, kPath } kind = kNone;
  const GUID* clsid = nullptr;
  std::string suitePath;
};

std::string Suite(const std::string& linuxPath) { return ToSuitePath(linuxPath); }

std::string WindowsFolder(bool system) {
  char buf[MAX_PATH];
  UINT n = system ? GetSystemDirectoryA(buf, sizeof buf) : GetWindowsDirectoryA(buf, sizeof buf);
  // These calls return 0 on failure and the needed size when the buffer is too small. Both become
  // an empty string, which SpecialFolder turns into kNone.
  return n && n < sizeof buf ? std::string(buf, n) : std::string();
}

// Maps a CSIDL, already stripped of its flag bits, to a folder. The lambdas fill `f` and return a
// copy; an unknown CSIDL leaves it at kNone.
Folder SpecialFolder(int csidl) {
  Folder f;
  auto path = [&f](std::string p) {
    f.kind = p.empty() ? Folder::kNone : Folder::kPath;
    f.suitePath = std::move(p);
    return f;
  };
  auto data = [&](const char* sub) { return path(Suite(DataSubfolder(sub))); };
  auto virt = [&f](const GUID& g) {
    f.kind = Folder::kVirtual;
    f.clsid = &g;
    return f;
  };
  std::string home = TrimSlashes(Home());
  switch (csidl) {
    // The desktop as the root of the namespace, described by an empty list; CSIDL_DESKTOPDIRECTORY
    // below is the folder on disk.
    case CSIDL_DESKTOP:
      f.kind = Folder::kDesktop;
      return f;
    case CSIDL_DESKTOPDIRECTORY:
      return path(Suite(DesktopFolder()));
    case CSIDL_PERSONAL:
      // Falls back to the home folder itself, not to a subfolder as the pictures do.
      return path(Suite(XdgUserDir("XDG_DOCUMENTS_DIR", home)));
    case CSIDL_MYPICTURES:
      return path(Suite(XdgUserDir("XDG_PICTURES_DIR", home + "/Pictures")));
    case CSIDL_PROFILE:
      return path(Suite(home));
    case CSIDL_WINDOWS:
      return path(WindowsFolder(false));
    case CSIDL_SYSTEM:
      return path(WindowsFolder(true));
    case CSIDL_FONTS:
      return data("Windows/Fonts");
    case CSIDL_APPDATA:
      return data("Profile/Application Data");
    case CSIDL_LOCAL_APPDATA:
      return data("Profile/Local Settings/Application Data");
    case CSIDL_COMMON_APPDATA:
      return data("All Users/Application Data");
    case CSIDL_TEMPLATES:
      return data("Profile/Templates");
    case CSIDL_STARTMENU:
      return data("Profile/Start Menu");
    case CSIDL_PROGRAMS:
      return data("Profile/Start Menu/Programs");
    case CSIDL_STARTUP:
      return data("Profile/Start Menu/Programs/Startup");
    case CSIDL_RECENT:
      return data("Profile/Recent");
    case CSIDL_SENDTO:
      return data("Profile/SendTo");
    case CSIDL_FAVORITES:
      return data("Profile/Favorites");
    case CSIDL_COOKIES:
      return data("Profile/Cookies");
    case CSIDL_HISTORY:
      return data("Profile/History");
    case CSIDL_INTERNET_CACHE:
      return data("Profile/Temporary Internet Files");
    case CSIDL_NETHOOD:
      return data("Profile/NetHood");
    case CSIDL_PRINTHOOD:
      return data("Profile/PrintHood");
    case CSIDL_INTERNET:
      return virt(kInternet);
    case CSIDL_CONTROLS:
      return virt(kControlPanel);
    case CSIDL_PRINTERS:
      return virt(kPrinters);
    case CSIDL_BITBUCKET:
      return virt(kRecycleBin);
    case CSIDL_DRIVES:
      return virt(kMyComputer);
    case CSIDL_NETWORK:
      return virt(kNetwork);
    default:
      return f;
  }
}

}  // namespace

// Measures first, then converts. The length is passed explicitly, so the result has no NUL of its
// own. A failure looks the same as empty input.
std::u16string SjisToUtf16(std::string_view s) {
  if (s.empty()) return {};
  int n = MultiByteToWideChar(932, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
  if (n <= 0) return {};
  std::u16string out(static_cast<size_t>(n), u'\0');
  MultiByteToWideChar(932, 0, s.data(), static_cast<int>(s.size()), out.data(), n);
  return out;
}

std::string Utf16ToSjis(std::u16string_view s, bool* lossy) {
  if (lossy) *lossy = false;
  if (s.empty()) return {};
  // Set by the conversion when a character had to be replaced by the default one. That, or a
  // failed conversion, is what `lossy` reports; EntryName depends on it to reject altered names.
  BOOL used = FALSE;
  int n =
      WideCharToMultiByte(932, 0, s.data(), static_cast<int>(s.size()), nullptr, 0, nullptr, &used);
  if (n <= 0) {
    if (lossy) *lossy = true;
    return {};
  }
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(932, 0, s.data(), static_cast<int>(s.size()), out.data(), n, nullptr, &used);
  if (lossy && used) *lossy = true;
  return out;
}

// Just the terminator, a zero size. SHGetPathFromIDListA recognises the desktop by this length of
// 2.
Bytes EmptyIdList() { return Bytes{0, 0}; }

Bytes VirtualFolderIdList(const GUID& clsid) {
  Bytes b;
  PutRootItem(b, clsid);
  Put16(b, 0);
  return b;
}

// Emits the My Computer item, the drive item, one file entry per component and the terminator.
// With no components, "C:\" gives 20 + 25 + 2 = 47 bytes. Returns an empty vector, which is not a
// valid list, when the path has no drive root, a component is unsafe or something grows too large.
Bytes IdListFromPath(std::string_view suitePath, bool lastIsFolder) {
  const std::string_view p = suitePath;
  auto isLetter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
  if (p.size() < 3 || !isLetter(p[0]) || p[1] != ':' || (p[2] != '\\' && p[2] != '/')) return {};
  std::vector<std::string> parts = SplitSjisPath(p.substr(3), false);
  for (auto& part : parts)
    if (!SafeComponent(part)) return {};
  // Clearing bit 0x20 makes an ASCII letter upper case: 'c' (0x63) becomes 'C' (0x43).
  char drive = static_cast<char>(p[0] & ~0x20);
  Bytes out;
  PutRootItem(out, kMyComputer);
  Put16(out, 25);
  out.push_back(kDriveItem);
  const char root[3] = {drive, ':', '\\'};
  out.insert(out.end(), root, root + 3);
  // Fills the drive item up to its stated 25 bytes: 2 for the size, 1 for the type, 3 for the root
  // and 19 zeros.
  out.insert(out.end(), 19, 0);
  std::string partial(root, 3);
  // Probing components that do not exist can change the last error. The caller's value is put back
  // on the ways out below.
  DWORD savedError = GetLastError();
  for (size_t i = 0; i < parts.size(); ++i) {
    // The root already ends in a backslash, so the first component gets none: "C:\a", then
    // "C:\a\b".
    if (i) partial += '\\';
    partial += parts[i];
    WIN32_FILE_ATTRIBUTE_DATA info;
    bool exists = GetFileAttributesExA(partial.c_str(), GetFileExInfoStandard, &info) != FALSE;
    bool last = i + 1 == parts.size();
    // What is on disk decides. For a missing component, one with others below it must be a folder,
    // and for the last one the caller's word is taken.
    bool folder =
        exists ? (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 : (!last || lastIsFolder);
    Bytes item = FileEntry(parts[i], folder, exists ? &info : nullptr);
    if (item.empty()) {
      SetLastError(savedError);
      return {};
    }
    out.insert(out.end(), item.begin(), item.end());
  }
  SetLastError(savedError);
  Put16(out, 0);
  if (out.size() > 0xFFFF) return {};  // a link file's list size is 16 bits
  return out;
}

// Length of a list including its terminator, or 0 for a null pointer or when no terminator turns
// up within `cap` bytes. It checks sizes alone; PathFromIdList checks what the items hold.
size_t IdListLength(const uint8_t* pidl, size_t cap) {
  if (!pidl) return 0;
  size_t off = 0;
  while (off + 2 <= cap) {
    unsigned cb = PfReadLE16(pidl + off);
    if (cb == 0) return off + 2;
    // An item's size includes its own two bytes, so 1 cannot be valid.
    if (cb < 2) return 0;
    off += cb;
  }
  return 0;
}

// Splits the list into items first, then demands My Computer, a drive and file entries in that
// order. `path` is filled only on success and stays empty otherwise.
bool PathFromIdList(const uint8_t* data, size_t size, std::string& path) {
  path.clear();
  std::vector<std::pair<size_t, size_t>> items;  // offset, cb
  size_t off = 0;
  for (;;) {
    if (off + 2 > size) return false;
    size_t cb = PfReadLE16(data + off);
    if (cb == 0) break;
    // The type byte at offset 2 is read from each item later, hence at least 3 bytes. Comparing
    // with what is left keeps the item inside the data.
    if (cb < 3 || cb > size - off) return false;
    items.emplace_back(off, cb);
    off += cb;
  }
  if (items.size() < 2) return false;  // the desktop, a virtual folder or My Computer
  const uint8_t* root = data + items[0].first;
  if (items[0].second < 20 || root[2] != kRootItem || !IsEqualGUID(GetGuid(root + 4), kMyComputer))
    return false;
  const uint8_t* drive = data + items[1].first;
  // Compares the type's class bits and ignores the rest, so drive items with other low bits than
  // kDriveItem pass too.
  if (items[1].second < 5 || (drive[2] & 0x70) != 0x20) return false;
  char letter = static_cast<char>(drive[3] & ~0x20);
  if (letter < 'A' || letter > 'Z' || drive[4] != ':') return false;
  std::string out = {letter, ':', '\\'};
  for (size_t i = 2; i < items.size(); ++i) {
    const uint8_t* item = data + items[i].first;
    std::string name;
    // The mask accepts 0x31 and 0x32 as well as variants such as 0x35, whose 0x04 bit marks a
    // Unicode primary name. SafeComponent keeps a name from a foreign list from adding separators
    // or ".." to the path.
    if ((item[2] & 0x70) != 0x30 || !EntryName(item, items[i].second, name) || !SafeComponent(name))
      return false;
    if (i > 2) out += '\\';
    out += name;
    // Leaves room for the NUL in a MAX_PATH buffer.
    if (out.size() >= MAX_PATH) return false;
  }
  path = std::move(out);
  return true;
}

}  // namespace pf::shell

using namespace pf::shell;

PF_EXTERN_C PF_API HRESULT SHGetMalloc(LPMALLOC* ppMalloc) try {
  // Hands out the COM task allocator, which matches the CoTaskMemAlloc used for the lists returned
  // below, so callers can free them through it.
  return CoGetMalloc(MEMCTX_TASK, ppMalloc);
}
PF_BOUNDARY_STATUS(E_OUTOFMEMORY, E_UNEXPECTED)

PF_EXTERN_C PF_API HRESULT SHGetSpecialFolderLocation(HWND hwndOwner, int nFolder,
                                                      LPITEMIDLIST* ppidl) try {
  if (!ppidl) return E_INVALIDARG;
  *ppidl = nullptr;
  // The flag bits are stripped and otherwise ignored; the rest selects the folder.
  Folder f = SpecialFolder(nFolder & ~CSIDL_FLAG_MASK);
  Bytes list;
  switch (f.kind) {
    case Folder::kNone:
      return E_INVALIDARG;
    case Folder::kDesktop:
      list = EmptyIdList();
      break;
    case Folder::kVirtual:
      list = VirtualFolderIdList(*f.clsid);
      break;
    case Folder::kPath:
      list = IdListFromPath(f.suitePath, true);
      break;
  }
  // Even the desktop's list has two bytes, so empty means the folder's path could not be turned
  // into a list.
  if (list.empty()) return E_FAIL;
  // The caller owns the copy and frees it with the task allocator.
  void* mem = CoTaskMemAlloc(list.size());
  if (!mem) return E_OUTOFMEMORY;
  std::memcpy(mem, list.data(), list.size());
  *ppidl = static_cast<LPITEMIDLIST>(mem);
  return S_OK;
}
PF_BOUNDARY_STATUS(E_OUTOFMEMORY, E_UNEXPECTED)

PF_EXTERN_C PF_API BOOL SHGetPathFromIDListA(LPCITEMIDLIST pidl, LPSTR pszPath) try {
  if (!pszPath) return FALSE;
  // Cleared first, so the buffer holds an empty string on each failure below. The caller must
  // provide MAX_PATH characters.
  pszPath[0] = '\0';
  const auto* bytes = reinterpret_cast<const uint8_t*>(pidl);
  size_t n = IdListLength(bytes, kMaxMemoryList);
  if (n == 0) return FALSE;
  std::string path;
  // The empty list is the desktop, which PathFromIdList rejects for having no items, so its folder
  // on disk is looked up instead.
  if (n == 2)
    path = pf::ToSuitePath(DesktopFolder());
  else if (!PathFromIdList(bytes, n, path))
    return FALSE;
  // Needed for the desktop's path, whose length nothing has checked yet.
  if (path.size() >= MAX_PATH) return FALSE;
  std::memcpy(pszPath, path.c_str(), path.size() + 1);
  return TRUE;
}
PF_BOUNDARY(FALSE)
