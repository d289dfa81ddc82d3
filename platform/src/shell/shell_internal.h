// Shared machinery of the shell area: building and decoding item-ID lists, and the link
// file reader and writer. Not part of the layer's public interface.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "platform/byteorder.h"
#include "platform/com.h"
#include "platform/shellapi.h"
#include "platform/types.h"

namespace pf::shell {

// The names of a dropped-file list as a text/uri-list: file URIs of the Linux paths,
// percent-encoded, each followed by CR LF (dragdrop.cpp). Empty for a bad or empty block.
std::string UriListOfDrop(HDROP drop);

// ---- little-endian fields of item-ID lists and link files ----------------------------------
inline GUID GetGuid(const uint8_t* p) {
  GUID g;
  g.Data1 = PfReadLE32(p);
  g.Data2 = static_cast<WORD>(PfReadLE16(p + 4));
  g.Data3 = static_cast<WORD>(PfReadLE16(p + 6));
  std::memcpy(g.Data4, p + 8, 8);
  return g;
}
// Appended to a byte buffer (a std::vector<uint8_t> or a std::string).
template <class Buf>
void Put16(Buf& b, unsigned v) {
  b.push_back(static_cast<typename Buf::value_type>(v & 0xFF));
  b.push_back(static_cast<typename Buf::value_type>((v >> 8) & 0xFF));
}
template <class Buf>
void Put32(Buf& b, uint32_t v) {
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}
template <class Buf>
void PutGuid(Buf& b, const GUID& g) {
  Put32(b, g.Data1);
  Put16(b, g.Data2);
  Put16(b, g.Data3);
  for (uint8_t c : g.Data4) b.push_back(static_cast<typename Buf::value_type>(c));
}

// ---- item-ID lists (bytes of the whole list, terminator included) ---------------------------
using Bytes = std::vector<uint8_t>;

// Public class identifiers of the virtual folders.
extern const GUID kMyComputer, kInternet, kControlPanel, kPrinters, kRecycleBin, kNetwork;

// The empty list (the desktop).
Bytes EmptyIdList();
// A single root item of a virtual folder.
Bytes VirtualFolderIdList(const GUID& clsid);
// The list of an absolute suite path "X:\a\b" (Shift-JIS): My Computer, the drive, one file
// entry per component with the file's details where it exists. A missing last component is a
// file unless lastIsFolder. Empty on a path that is not "X:\..." or too long for the format.
Bytes IdListFromPath(std::string_view suitePath, bool lastIsFolder = false);
// Size in bytes of an in-memory list including its terminator, walking at most `cap` bytes;
// 0 when an item's cb is 1 or no terminator lies within the cap.
size_t IdListLength(const uint8_t* pidl, size_t cap);
// Decodes a list of `size` bytes (never read beyond it) into a suite path; false for the
// desktop (empty list), virtual folders, items it does not understand and malformed lists.
bool PathFromIdList(const uint8_t* data, size_t size, std::string& path);

// ---- link files --------------------------------------------------------------------------
// What a link file holds that this layer reads and writes. Strings are kept as UTF-16 as in
// the file (ANSI strings of a file are converted from Shift-JIS when read), so that writing
// and reading again gives the same fields.
struct LinkData {
  DWORD fileAttributes = 0;
  FILETIME creationTime{}, accessTime{}, writeTime{};
  DWORD fileSize = 0;
  int32_t iconIndex = 0;
  DWORD showCommand = 1;  // SW_SHOWNORMAL
  WORD hotKey = 0;
  Bytes idList;                  // empty: none
  std::u16string localBasePath;  // LinkInfo: local base path and common path suffix
  std::u16string commonPathSuffix;
  bool hasLocalPath = false;
  std::u16string description, relativePath, workingDir, arguments, iconLocation;
  std::u16string envTarget;  // EnvironmentVariableDataBlock target; empty: none

  bool operator==(const LinkData& o) const;
};

// Largest link file read (links are a few hundred bytes).
constexpr size_t kMaxLinkFile = 1u << 20;

// Parses a whole link file; false on any inconsistency (sizes, counts, offsets).
bool ParseLink(std::string_view bytes, LinkData& out);
// The file bytes of a link.
std::string SerializeLink(const LinkData& link);
// The path a link points at in the suite's form: the ID list's path when it decodes, else the
// LinkInfo's local base path + suffix, else the environment block's text (Shift-JIS).
std::string LinkTargetPath(const LinkData& link);

// UTF-16 <-> Shift-JIS through the layer's code-page functions (lossy: '?' / U+30FB).
std::u16string SjisToUtf16(std::string_view s);
std::string Utf16ToSjis(std::u16string_view s, bool* lossy = nullptr);

// A new link object asked for riid (CoCreateInstance of CLSID_ShellLink).
HRESULT CreateShellLink(REFIID riid, void** ppv);
// Link objects alive in the process (tests).
int LiveShellLinks();

// ---- file operations (fileop.cpp, transfer.cpp, progress.cpp) ----------------------------
// An item of an operation's list.
struct Item {
  std::string path;     // absolute Linux path (UTF-8)
  std::string display;  // the name shown to the user (Shift-JIS)
};
// The pattern with its "%s" replaced by arg.
std::string Format(const char* pattern, const std::string& arg);
// The folder of a Linux path ("/" for a top-level name).
std::string Parent(const std::string& path);
// The last component of a suite name (Shift-JIS, '\' or '/').
std::string SuiteLastComponent(const std::string& name);
// Expands one name of a list (wildcards in its last component; FOF_FILESONLY: files only)
// into items. 0, or the error for that name.
DWORD Expand(const std::string& name, bool filesOnly, std::vector<Item>& items);
// Deletes the item for good (a folder with its contents; links are never followed). 0 or
// errno.
int DeleteForGood(const std::string& path);
// The names in a Linux folder, without "." and ".." (progress.cpp). False with errno set.
bool ListFolder(const std::string& folder, std::vector<std::string>& names);
// Adds the items (the item itself and all it holds, links not followed) and the bytes of
// its regular files to the counts.
void CountTree(const std::string& path, uint64_t& items, uint64_t& bytes);
// FO_COPY, FO_MOVE and FO_RENAME (transfer.cpp).
int Transfer(SHFILEOPSTRUCTA* op);

// The progress window of a long operation (progress.cpp): shown (unless FOF_SILENT) when the
// work counts at least kProgressItems items or kProgressBytes bytes, as a "#32770" window
// with the current name (not with FOF_SIMPLEPROGRESS), a progress bar and Cancel; its owner
// is disabled meanwhile and the automation hook gets it as PF_MODAL_DIALOG.
constexpr uint64_t kProgressItems = 50;
constexpr uint64_t kProgressBytes = 32u << 20;
constexpr uint64_t kItemWork = 4096;
class Progress {
 public:
  Progress(HWND owner, FILEOP_FLAGS flags, LPCSTR title, const char* defaultTitle, uint64_t items,
           uint64_t bytes);
  ~Progress();
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;
  // Work advanced by `items` items and `bytes` bytes, now at `display`: the window updates
  // and its messages are handled. False once the user pressed Cancel.
  bool Step(const std::string& display, uint64_t items, uint64_t bytes);
  bool Cancelled() const { return cancelled_; }

 private:
  HWND dlg_ = nullptr;
  HWND owner_ = nullptr;
  bool ownerWasEnabled_ = false;
  bool simple_ = false;
  bool cancelled_ = false;
  uint64_t total_ = 0, done_ = 0;  // work: bytes, and kItemWork for each item
};

// ---- desktop entries (execute.cpp) --------------------------------------------------------
struct DesktopEntry {
  std::string id;                  // file name, "viewer.desktop"
  std::string name;                // Name=
  std::string nameJa;              // Name[ja]=, the name the suite's Japanese menus show
  std::string exec;                // Exec=
  std::vector<std::string> types;  // MimeType=
};
// Reads the [Desktop Entry] group's Name, Name[ja], Exec and MimeType from a file's text; false
// when it has no Exec.
bool ParseDesktopEntry(std::string_view text, DesktopEntry& entry);
// Exec's arguments: blanks separate, double quotes group (with \" \` \$ \\ escapes), the file
// codes %f %F %u %U become `file` (one argument; left out when empty), %% a '%', other codes
// go.
std::vector<std::string> ExecArguments(const std::string& exec, const std::string& file);

// The length of the checked DROPFILES block at `p` (its header, names and final zeros), 0 when
// the `size` bytes hold no valid block.
size_t DropBlockLength(const void* p, size_t size);

}  // namespace pf::shell
