// The open and save dialogs (Explorer style): the frame of the layer's controls, the file
// list, typed names, the hook dialog and its notifications, the CDM_* messages.
#include <algorithm>
#include <cstring>
#include <memory>

#include "commdlg/commdlg_internal.h"
#include "kernel/codepage_internal.h"
#include "kernel/files_internal.h"
#include "shell/shell_internal.h"

namespace pf::cdlg {
namespace {

// Runs the open and save dialogs and fills the caller's OPENFILENAMEA with the result. Run checks
// the record and passes a FileDialog to the modal frame; FrameProc sets up the controls, creates
// the hook child and lays out both before sending the first notifications. A change of folder goes
// through EnterFolder, which refills the combo and the list, and `entries` mirrors the list's rows
// by index. OK leads to Accept, which enters a folder, applies a typed pattern, or checks the
// names, writes the result and lets the hook refuse it.
constexpr int kUpCommand = 0xA001;  // the toolbar's "up one folder"
// The record's 32-bit size, which CheckSize accepts besides this build's own.
constexpr DWORD kSize32 = 76;

// The frame. The hook's template (placeholder stc32) decides where these controls go.
const PF_DLGITEM kFrameItems[] = {
    {"STATIC", SS_LEFT | WS_VISIBLE, 0, 7, 6, 50, 8, stc4, "ファイルの場所(&I):"},
    {"COMBOBOX", CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP | WS_VISIBLE, 0, 60, 4, 150, 100, cmb2,
     nullptr},
    {WC_LISTVIEWA, LVS_LIST | LVS_SHOWSELALWAYS | WS_BORDER | WS_TABSTOP | WS_VISIBLE, 0, 7, 22,
     266, 90, lst1, nullptr},
    {"STATIC", SS_LEFT | WS_VISIBLE, 0, 7, 118, 50, 8, stc3, "ファイル名(&N):"},
    {"EDIT", ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP | WS_VISIBLE, 0, 60, 116, 150, 12, edt1, ""},
    {"STATIC", SS_LEFT | WS_VISIBLE, 0, 7, 134, 50, 8, stc2, "ファイルの種類(&T):"},
    {"COMBOBOX", CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP | WS_VISIBLE, 0, 60, 132, 150, 100,
     cmb1, nullptr},
    {"BUTTON", BS_AUTOCHECKBOX | WS_TABSTOP | WS_VISIBLE, 0, 60, 148, 150, 10, chx1,
     "読み取り専用ファイルとして開く(&R)"},
    {"BUTTON", BS_DEFPUSHBUTTON | WS_TABSTOP | WS_VISIBLE, 0, 218, 115, 55, 14, IDOK, "開く(&O)"},
    {"BUTTON", BS_PUSHBUTTON | WS_TABSTOP | WS_VISIBLE, 0, 218, 131, 55, 14, IDCANCEL,
     "キャンセル"},
    {"BUTTON", BS_PUSHBUTTON | WS_TABSTOP, 0, 218, 147, 55, 14, pshHelp, "ヘルプ(&H)"},
};
// The caption is null because InitFrame chooses it by the caller's title and the mode.
const PF_DLGTEMPLATE kFrame = PF_DIALOG_TEMPLATE(
    DS_MODALFRAME | DS_SETFONT | WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN, 280, 164,
    nullptr, 9, "ＭＳ Ｐゴシック", kFrameItems);

// One entry of the type combo: the text shown and its ';'-separated patterns.
struct Filter {
  std::string text, patterns;
};

// The state of one dialog. Run owns it for as long as the modal frame runs, and window procedures
// reach it through Of.
struct FileDialog {
  OPENFILENAMEA* ofn;
  bool save;
  std::vector<Filter> filters;
  std::string folder;        // the current folder, suite form ("C:\" or "C:\a" without '\')
  std::string typedPattern;  // a wildcard typed into the name edit, until the type changes
  std::string defExt;
  // Row i of the list view is entries[i]; a selection is read by that index, so the two must be
  // filled in the same order.
  std::vector<std::pair<std::string, bool>> entries;  // the list's rows: name, is a folder
  // `hook` stays null when the caller asks for neither a hook nor a template.
  HWND frame = nullptr, hook = nullptr, list = nullptr;
  HIMAGELIST pictures = nullptr;
  // The list view's own procedure, which ListProc calls for each message it handles.
  WNDPROC listProc = nullptr;
  bool ready = false;    // CDN_INITDONE sent
  bool filling = false;  // the list is being refilled
  bool failed = false;   // ended with an extended error
};

// Byte offset of the last '.' of the name at `from`, npos when none.
size_t DotOffset(const std::string& p, size_t from) {
  // For "a.tar.gz" searched from 0 the result is 5. `from` must be the start of a character, or
  // the stepping over double-byte characters gets out of phase.
  size_t dot = std::string::npos;
  for (size_t i = from; i < p.size(); ++i) {
    if (IsDBCSLeadByte(static_cast<BYTE>(p[i])) && i + 1 < p.size()) {
      ++i;
      continue;
    }
    if (p[i] == '.') dot = i;
  }
  return dot;
}

// A root already ends in a separator: "C:\" and "a" give "C:\a", while "C:\a" and "b" get one
// inserted.
std::string Join(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  return EndsWithSeparator(folder.c_str()) ? folder + name : folder + "\\" + name;
}

// A typed name made absolute against the current folder and normalised.
std::string Resolve(const std::string& folder, std::string name) {
  // Replacing byte by byte leaves double-byte characters whole, because no Shift-JIS second byte
  // is 0x2F.
  std::replace(name.begin(), name.end(), '/', '\\');
  // A drive letter counts as absolute even without a separator after it; GetFullPathNameA then
  // uses that drive's current folder.
  bool absolute = (name.size() > 1 && name[1] == ':') || (!name.empty() && name[0] == '\\');
  std::string joined = absolute ? name : Join(folder, name);
  if (!absolute && !folder.empty() && name.empty()) joined = folder;
  char full[MAX_PATH * 2];
  // This removes "." and ".." parts: "..\b" typed in "C:\a" becomes "C:\b". With an empty folder,
  // a relative name is taken from the process's current directory.
  DWORD n = GetFullPathNameA(joined.c_str(), sizeof full, full, nullptr);
  // On failure, or when the result does not fit, the joined text is returned without being
  // normalised.
  if (n == 0 || n >= sizeof full) return joined;
  std::string r(full, n);
  // The last character, not the last byte: a second byte 0x5C of a double-byte one stays.
  if (r.size() > 3 && *CharPrevA(r.c_str(), r.c_str() + r.size()) == '\\') r.pop_back();
  return r;
}

// A path that does not exist, or whose attributes cannot be read, counts as no folder.
bool IsFolder(const std::string& path) {
  DWORD a = GetFileAttributesA(path.c_str());
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

// Both characters lie below 0x40, where no Shift-JIS second byte falls, so a plain byte search
// finds real wildcards.
bool HasWildcard(const std::string& s) { return s.find_first_of("*?") != std::string::npos; }

// Reads pairs of NUL-terminated strings up to an empty text: "Text\0*.txt\0\0" yields one filter.
// A null pointer yields none.
std::vector<Filter> ParseFilters(LPCSTR p) {
  std::vector<Filter> out;
  while (p && *p) {
    Filter f{p, {}};
    p += f.text.size() + 1;
    f.patterns = p;
    p += f.patterns.size() + 1;
    out.push_back(std::move(f));
    // An empty pattern means the list's closing NUL was just consumed, so `p` may already be past
    // the end and must not be read again.
    if (out.back().patterns.empty()) break;
  }
  return out;
}

// True when `name` matches one of the ';'-separated patterns (no case).
bool Matches(const std::string& patterns, const std::string& name) {
  // Both the name and each pattern are folded, which makes the comparison ignore case.
  std::string folded = SjisFoldCase(name);
  size_t start = 0;
  // The loop ends because the last piece sets `start` to size + 1. "*.bmp; *.jpg" is tried as
  // "*.bmp" and then, trimmed, as "*.jpg".
  while (start <= patterns.size()) {
    size_t end = patterns.find(';', start);
    if (end == std::string::npos) end = patterns.size();
    std::string one = patterns.substr(start, end - start);
    // When a piece is all spaces, find_first_not_of returns npos and the whole piece is erased;
    // empty pieces match nothing.
    one.erase(0, one.find_first_not_of(' '));
    one.erase(one.find_last_not_of(' ') + 1);
    if (!one.empty() && MatchPattern(SjisFoldCase(one), folded)) return true;
    start = end + 1;
  }
  return false;
}

FileDialog* Of(HWND frame) { return Attached<FileDialog>(frame); }

// Sends a notification whose NMHDR begins an OFNOTIFYA, so the hook can cast the pointer and reach
// the caller's record. Accept uses the returned answer to CDN_FILEOK.
LRESULT Notify(FileDialog& d, UINT code) {
  OFNOTIFYA n{};
  n.lpOFN = d.ofn;
  return NotifyHook(d.hook, d.frame, &n.hdr, code);
}

// A typed wildcard outranks the chosen type. nFilterIndex counts from 1, so index 1 reads
// filters[0]; an index outside the list falls back to "*.*".
std::string CurrentPatterns(const FileDialog& d) {
  if (!d.typedPattern.empty()) return d.typedPattern;
  DWORD i = d.ofn->nFilterIndex;
  if (i >= 1 && i <= d.filters.size()) return d.filters[i - 1].patterns;
  return "*.*";
}

// Rereads the current folder. `filling` makes FrameProc ignore the item changes that emptying and
// refilling the list cause, which would otherwise count as the user's selection.
void FillList(FileDialog& d) {
  d.filling = true;
  SendMessageA(d.list, WM_SETREDRAW, FALSE, 0);
  SendMessageA(d.list, LVM_DELETEALLITEMS, 0, 0);
  std::vector<std::string> folders, files;
  std::string patterns = CurrentPatterns(d);
  WIN32_FIND_DATAA fd;
  HANDLE h = FindFirstFileA(Join(d.folder, "*").c_str(), &fd);
  // A folder that cannot be read simply leaves the list empty.
  if (h != INVALID_HANDLE_VALUE) {
    do {
      std::string name = fd.cFileName;
      if (name == "." || name == "..") continue;
      if ((fd.dwFileAttributes & FILE_ATTRIBUTE_HIDDEN) && !(d.ofn->Flags & OFN_FORCESHOWHIDDEN))
        continue;
      // Folders are listed whatever the patterns say, so that the user can still move through
      // them.
      if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        folders.push_back(std::move(name));
      else if (Matches(patterns, name))
        files.push_back(std::move(name));
    } while (FindNextFileA(h, &fd));
    FindClose(h);
  }
  auto noCase = [](const std::string& a, const std::string& b) {
    return lstrcmpiA(a.c_str(), b.c_str()) < 0;
  };
  std::sort(folders.begin(), folders.end(), noCase);
  std::sort(files.begin(), files.end(), noCase);
  // The folders come first and then the files, each group sorted without regard to case.
  d.entries.clear();
  for (auto& name : folders) d.entries.emplace_back(std::move(name), true);
  for (auto& name : files) d.entries.emplace_back(std::move(name), false);
  LVITEMA item{};
  item.mask = LVIF_TEXT | LVIF_IMAGE;
  for (auto& [name, isFolder] : d.entries) {
    item.pszText = name.data();
    // 0 and 1 are kFolderPicture and kFilePicture, the first two images of SmallPictures.
    item.iImage = isFolder ? 0 : 1;
    SendMessageA(d.list, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item));
    // iItem rises with each insertion, which keeps the row number equal to the index in `entries`.
    ++item.iItem;
  }
  SendMessageA(d.list, WM_SETREDRAW, TRUE, 0);
  InvalidateRect(d.list, nullptr, TRUE);
  d.filling = false;
}

// The look-in combo: the folders from the drive's root down to the current one, then the
// other drives.
void FillFolderCombo(FileDialog& d) {
  HWND combo = GetDlgItem(d.frame, cmb2);
  SendMessageA(combo, CB_RESETCONTENT, 0, 0);
  std::string path;
  // Each separator ends one level. "C:\a\b" adds "C:\" at index 2, "C:\a" at index 4 and the whole
  // path at index 6, the end of the string.
  for (size_t i = 0; i <= d.folder.size(); ++i) {
    if (i == d.folder.size() || (d.folder[i] == '\\' && i > 2)) {
      path = d.folder.substr(0, i);
      SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(path.c_str()));
    } else if (i == 2 && d.folder[i] == '\\') {
      path = d.folder.substr(0, 3);
      SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(path.c_str()));
      // For a root the end of the string would add the same entry a second time.
      if (d.folder.size() == 3) break;
    }
    // The second byte of a Shift-JIS character can be 0x5C, so it is skipped and not taken for a
    // separator.
    if (i < d.folder.size() && IsDBCSLeadByte(static_cast<BYTE>(d.folder[i]))) ++i;
  }
  // The current folder is the last entry so far. Its index must be taken before the drives are
  // added behind it.
  int current = static_cast<int>(SendMessageA(combo, CB_GETCOUNT, 0, 0)) - 1;
  DWORD drives = GetLogicalDrives();
  for (int i = 0; i < 26; ++i) {
    char root[4] = {static_cast<char>('A' + i), ':', '\\', 0};
    // Clearing bit 0x20 turns a lower-case drive letter into upper case; the current drive is left
    // out because its root is already listed.
    if ((drives >> i & 1) && (d.folder.empty() || (d.folder[0] & ~0x20) != root[0]))
      SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(root));
  }
  // Selecting by message does not raise CBN_SELCHANGE, so this does not lead back into
  // EnterFolder.
  SendMessageA(combo, CB_SETCURSEL, static_cast<WPARAM>(current), 0);
}

// Changes nothing and returns false when `path` is not a folder. `folder` must be set before the
// two fills, as both read it.
bool EnterFolder(FileDialog& d, const std::string& path) {
  if (!IsFolder(path)) return false;
  d.folder = path;
  FillFolderCombo(d);
  FillList(d);
  // The first call comes from InitFrame, before the hook dialog exists; FrameProc sends that
  // notification itself later.
  if (d.ready) Notify(d, CDN_FOLDERCHANGE);
  return true;
}

// "C:\a\b" gives "C:\a", and "C:\a" gives "C:\" with its separator kept. A root is its own parent,
// so "up" there just reloads it.
std::string ParentOf(const std::string& folder) {
  size_t off = NameOffset(folder);
  if (folder.size() <= 3 || off == 0) return folder;
  std::string p = folder.substr(0, off);
  if (p.size() > 3) p.pop_back();
  return p;
}

// Names of the selected files, in list order.
std::vector<std::string> SelectedFiles(const FileDialog& d, bool* folderOnly = nullptr,
                                       std::string* firstFolder = nullptr) {
  std::vector<std::string> names;
  int i = -1;
  bool anyFolder = false;
  // Starting from -1 makes the search begin at the first row. The bounds test stops it if the list
  // view and `entries` do not agree.
  while ((i = static_cast<int>(
              SendMessageA(d.list, LVM_GETNEXTITEM, static_cast<WPARAM>(i), LVNI_SELECTED))) >= 0 &&
         static_cast<size_t>(i) < d.entries.size()) {
    auto& [name, isFolder] = d.entries[static_cast<size_t>(i)];
    // Folders are never returned as names; the caller learns of the first one through
    // `firstFolder`.
    if (isFolder) {
      if (!anyFolder && firstFolder) *firstFolder = name;
      anyFolder = true;
    } else {
      names.push_back(name);
    }
  }
  // True only when a folder is selected and no file is.
  if (folderOnly) *folderOnly = anyFolder && names.empty();
  return names;
}

void SelectionChanged(FileDialog& d) {
  std::vector<std::string> names = SelectedFiles(d);
  // With no file selected, the name edit keeps what the user typed.
  if (!names.empty()) {
    std::string text;
    if (names.size() == 1) {
      text = names[0];
    } else {
      // Several names are written as "a.txt" "b.txt", each in quotes, which is the form TypedNames
      // takes apart.
      for (auto& n : names) text += (text.empty() ? "\"" : " \"") + n + "\"";
    }
    SetDlgItemTextA(d.frame, edt1, text.c_str());
  }
  Notify(d, CDN_SELCHANGE);
}

// The typed names: quoted names of a multi-selection, else the whole text as one name.
std::vector<std::string> TypedNames(const std::string& text, bool multi) {
  std::vector<std::string> names;
  // Quotes are parsed only for a multi-selection dialog and a text that starts with one; otherwise
  // spaces and quotes belong to the single name.
  if (multi && !text.empty() && text[0] == '"') {
    size_t i = 0;
    while ((i = text.find('"', i)) != std::string::npos) {
      size_t end = text.find('"', i + 1);
      // A missing closing quote lets the last name run to the end of the text.
      if (end == std::string::npos) end = text.size();
      if (end > i + 1) names.push_back(text.substr(i + 1, end - i - 1));
      i = end + 1;
      if (i >= text.size()) break;
    }
  } else {
    names.push_back(text);
  }
  return names;
}

int Ask(FileDialog& d, const std::string& path, const char* what, UINT type) {
  std::string text = path + "\n" + what;
  char caption[256] = {};
  GetWindowTextA(d.frame, caption, sizeof caption);
  return MessageBoxA(d.frame, text.c_str(), caption, type);
}

// Checks one chosen path against the flags; false (after telling the user) keeps the dialog.
bool Acceptable(FileDialog& d, const std::string& path) {
  // The checks run in a fixed order and stop at the first refusal, so the user sees one message at
  // a time per path.
  DWORD flags = d.ofn->Flags;
  DWORD attr = GetFileAttributesA(path.c_str());
  bool exists = attr != INVALID_FILE_ATTRIBUTES;
  std::string folder = path.substr(0, NameOffset(path));
  // The separator is dropped except from a root: "C:\a\b.txt" tests "C:\a", while "C:\b.txt" tests
  // "C:\".
  if ((flags & OFN_PATHMUSTEXIST) &&
      !IsFolder(folder.size() > 3 ? folder.substr(0, folder.size() - 1) : folder)) {
    Ask(d, path, "パスが存在しません。\nパスを確認してください。", MB_OK | MB_ICONEXCLAMATION);
    return false;
  }
  if (!d.save && (flags & OFN_FILEMUSTEXIST) && !exists) {
    Ask(d, path, "ファイルが見つかりません。\nファイル名を確認してください。",
        MB_OK | MB_ICONEXCLAMATION);
    return false;
  }
  // This question is reached with a missing file only when OFN_FILEMUSTEXIST is not set, since the
  // check above refuses first.
  if (!d.save && (flags & OFN_CREATEPROMPT) && !exists &&
      Ask(d, path, "このファイルは存在しません。\n作成しますか?", MB_YESNO | MB_ICONQUESTION) !=
          IDYES)
    return false;
  if ((flags & OFN_NOREADONLYRETURN) && exists && (attr & FILE_ATTRIBUTE_READONLY)) {
    Ask(d, path, "このファイルは読み取り専用です。\n別の名前を使ってください。",
        MB_OK | MB_ICONEXCLAMATION);
    return false;
  }
  // For saving, only an answer of Yes lets an existing file be chosen.
  if (d.save && (flags & OFN_OVERWRITEPROMPT) && exists &&
      Ask(d, path, "このファイルは既に存在します。\n上書きしますか?",
          MB_YESNO | MB_ICONEXCLAMATION) != IDYES)
    return false;
  return true;
}

// Writes the result into the record; false (FNERR_BUFFERTOOSMALL set) when it does not fit.
bool WriteResult(FileDialog& d, const std::string& folder, const std::vector<std::string>& names,
                 const std::string& single) {
  OPENFILENAMEA& o = *d.ofn;
  std::string out;
  WORD offset, ext;
  // Several names are stored as the folder and the names, each followed by a NUL, and the string's
  // own terminator closes the list. "C:\a" with a.txt and b.txt takes 5 + 6 + 6 + 1 = 18 bytes,
  // and nFileOffset is 5.
  if (names.size() > 1) {
    out = folder;
    out += '\0';
    for (auto& n : names) {
      out += n;
      out += '\0';
    }
    offset = static_cast<WORD>(folder.size() + 1);
    ext = 0;
  } else {
    out = single;
    offset = static_cast<WORD>(NameOffset(single));
    size_t dot = DotOffset(single, offset);
    // The extension offset of "C:\a\b.txt" is 7. A name without a dot points at the terminator,
    // and a name ending in a dot gives 0.
    if (dot == std::string::npos)
      ext = static_cast<WORD>(single.size());
    else
      ext = dot + 1 == single.size() ? 0 : static_cast<WORD>(dot + 1);
  }
  // The terminator counts too: a result of exactly nMaxFile bytes including it still fits.
  if (out.size() + 1 > o.nMaxFile) {
    // The needed size goes into the first two bytes of the buffer, capped at 65535, which is why
    // the buffer must have at least two.
    if (o.lpstrFile && o.nMaxFile >= 2) {
      WORD need = static_cast<WORD>(std::min<size_t>(out.size() + 1, 0xFFFF));
      std::memcpy(o.lpstrFile, &need, sizeof need);
    }
    SetError(FNERR_BUFFERTOOSMALL);
    return false;
  }
  // The length is given explicitly because a multi-selection contains NULs at which a string copy
  // would stop.
  std::memcpy(o.lpstrFile, out.c_str(), out.size() + 1);
  o.nFileOffset = offset;
  o.nFileExtension = ext;
  if (o.lpstrFileTitle && o.nMaxFileTitle > 0) {
    std::string title = names.size() > 1 ? names[0] : single.substr(offset);
    // The title holds the first name of a multi-selection and is cut off to fit its buffer, unlike
    // the path.
    lstrcpynA(o.lpstrFileTitle, title.c_str(), static_cast<int>(o.nMaxFileTitle));
  }
  // OFN_READONLY was also an input for the check box, so both flags are cleared before they report
  // the outcome.
  o.Flags &= ~(OFN_READONLY | OFN_EXTENSIONDIFFERENT);
  // A hidden check box does not count, even if the caller's flags had ticked it.
  if (IsWindowVisible(GetDlgItem(d.frame, chx1)) && IsDlgButtonChecked(d.frame, chx1))
    o.Flags |= OFN_READONLY;
  // Compared without regard to case; a name without an extension compares as an empty one and
  // therefore sets the flag too.
  if (!d.defExt.empty() && names.size() <= 1 &&
      lstrcmpiA(single.c_str() + (ext ? ext : single.size()), d.defExt.c_str()) != 0)
    o.Flags |= OFN_EXTENSIONDIFFERENT;
  return true;
}

// The name with the default extension when it has none (open: only when it is missing
// as typed).
std::string WithDefExt(const FileDialog& d, const std::string& path) {
  // A dot anywhere in the name counts as an extension: with "txt", "notes" becomes "notes.txt" but
  // "notes.v2" stays. The dot is added here, so `defExt` is held without one.
  if (d.defExt.empty() || DotOffset(path, NameOffset(path)) != std::string::npos) return path;
  if (!d.save && GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES) return path;
  return path + "." + d.defExt;
}

void End(FileDialog& d, INT_PTR r) {
  // The process's current directory follows the dialog's folder after OK, unless OFN_NOCHANGEDIR
  // is set; Cancel leaves it alone.
  if (!(d.ofn->Flags & OFN_NOCHANGEDIR) && r == IDOK) SetCurrentDirectoryA(d.folder.c_str());
  EndDialog(d.frame, r);
}

// OK: the typed text or the selection.
void Accept(FileDialog& d) {
  // Spaces around the text are dropped before it is judged, so a text of only spaces counts as
  // empty.
  std::string text = ItemText(d.frame, edt1);
  text.erase(0, text.find_first_not_of(' '));
  text.erase(text.find_last_not_of(' ') + 1);
  // With no text, OK enters the first selected folder if no file is selected, and otherwise does
  // nothing.
  if (text.empty()) {
    bool folderOnly = false;
    std::string folder;
    SelectedFiles(d, &folderOnly, &folder);
    if (folderOnly) EnterFolder(d, Join(d.folder, folder));
    return;
  }
  bool multi = (d.ofn->Flags & OFN_ALLOWMULTISELECT) != 0;
  std::vector<std::string> names = TypedNames(text, multi);
  // A single name is tried as a pattern, then as a folder and last as a file; the first two keep
  // the dialog open.
  if (names.size() == 1) {
    std::string path = Resolve(d.folder, names[0]);
    if (HasWildcard(names[0])) {  // a pattern: its folder is entered, the list filtered
      // "sub\*.txt" typed in "C:\a" resolves to "C:\a\sub\*.txt", which splits into the folder
      // "C:\a\sub" and the pattern "*.txt".
      std::string folder = path.substr(0, NameOffset(path));
      if (folder.size() > 3) folder.pop_back();
      if (!folder.empty() && IsFolder(folder)) {
        // The pattern must be set before EnterFolder, because refilling the list reads it.
        d.typedPattern = path.substr(NameOffset(path));
        EnterFolder(d, folder);
        SetDlgItemTextA(d.frame, edt1, d.typedPattern.c_str());
      }
      return;
    }
    if (IsFolder(path)) {
      EnterFolder(d, path);
      SetDlgItemTextA(d.frame, edt1, "");
      return;
    }
    // The extension is added before the checks, so that existence and overwriting are tested on
    // the path that will be returned.
    path = WithDefExt(d, path);
    if (!Acceptable(d, path)) return;
    // An empty list makes WriteResult use the full path instead of the folder-and-names form.
    names.clear();
    if (!WriteResult(d, d.folder, names, path)) {
      // WriteResult has set the extended error. Ending with IDCANCEL makes the call return FALSE
      // and leaves the current directory unchanged.
      d.failed = true;
      End(d, IDCANCEL);
      return;
    }
  } else {
    // All names are checked before anything is written. They go into the record as typed, without
    // a default extension.
    for (auto& n : names) {
      if (!Acceptable(d, Resolve(d.folder, n))) return;
    }
    if (!WriteResult(d, d.folder, names, {})) {
      d.failed = true;
      End(d, IDCANCEL);
      return;
    }
  }
  d.ofn->nFilterIndex =
      static_cast<DWORD>(SendDlgItemMessageA(d.frame, cmb1, CB_GETCURSEL, 0, 0) + 1);
  // The record is complete at this point, so the hook can examine it; a nonzero answer keeps the
  // dialog open.
  if (Notify(d, CDN_FILEOK)) return;
  End(d, IDOK);
}

// The frame's controls take their place in the hook's template: inside the placeholder
// stc32, or above the template's controls when it has none.
void Layout(FileDialog& d) {
  // This local does not hide the namespace in `std::max` below, since lookup of a name before `::`
  // ignores variables.
  RECT std;
  GetClientRect(d.frame, &std);
  int dx = 0, dy = 0, w = std.right, h = std.bottom;
  if (d.hook) {
    RECT child;
    GetClientRect(d.hook, &child);
    if (HWND place = GetDlgItem(d.hook, stc32)) {
      RECT r;
      GetWindowRect(place, &r);
      // GetWindowRect answers in screen coordinates; the shift needs them relative to the hook
      // dialog.
      MapWindowPoints(nullptr, d.hook, reinterpret_cast<POINT*>(&r), 2);
      dx = r.left;
      dy = r.top;
      // The frame must hold both the template and the shifted controls. With a placeholder at y =
      // 40, standard controls 246 high and a template 300 high, the height is max(300, 286) = 300.
      w = std::max<int>(child.right, dx + std.right);
      h = std::max<int>(child.bottom, dy + std.bottom);
    } else {
      // Without a placeholder the template's controls move down by the height of the standard
      // ones, and the heights add up.
      ShiftChildren(d.hook, nullptr, 0, std.bottom);
      w = std::max<int>(child.right, std.right);
      h = std.bottom + child.bottom;
    }
    // The hook dialog is excluded because it fills the client area from (0, 0).
    if (dx || dy) ShiftChildren(d.frame, d.hook, dx, dy);
    // It goes to the bottom of the Z order, or it would cover the frame's own controls.
    SetWindowPos(d.hook, HWND_BOTTOM, 0, 0, w, h, SWP_NOACTIVATE);
  }
  RECT win, client;
  GetWindowRect(d.frame, &win);
  GetClientRect(d.frame, &client);
  // Window size is the client size wanted plus the borders and caption, measured as window minus
  // client.
  SetWindowPos(d.frame, nullptr, 0, 0, w + (win.right - win.left - client.right),
               h + (win.bottom - win.top - client.bottom), SWP_NOMOVE | SWP_NOZORDER);
}

// The file list: a double click enters a folder or chooses a file, as OK does.
LRESULT CALLBACK ListProc(HWND list, UINT msg, WPARAM wp, LPARAM lp) {
  FileDialog* d = Of(GetParent(list));
  if (!d) return DefWindowProcA(list, msg, wp, lp);
  // The list's own procedure runs first, so the selection is up to date when the double click is
  // judged.
  LRESULT r = CallWindowProcA(d->listProc, list, msg, wp, lp);
  if (msg == WM_LBUTTONDBLCLK && SendMessageA(list, LVM_GETSELECTEDCOUNT, 0, 0) > 0) {
    bool folderOnly = false;
    std::string folder;
    SelectedFiles(*d, &folderOnly, &folder);
    if (folderOnly) {
      EnterFolder(*d, Join(d->folder, folder));
    } else {
      // Taking the way of the OK button applies the same checks; Accept reads the name that
      // SelectionChanged put into the edit.
      SendMessageA(d->frame, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                   reinterpret_cast<LPARAM>(GetDlgItem(d->frame, IDOK)));
    }
  }
  return r;
}

// Prepares the controls before any hook dialog exists. Attach comes first, because the list
// procedure and the notifications raised below look the state up.
void InitFrame(FileDialog& d) {
  OPENFILENAMEA& o = *d.ofn;
  Attach(d.frame, &d);
  d.list = GetDlgItem(d.frame, lst1);
  // The template's list allows several rows, so the single-selection style is added when the
  // caller did not ask for more.
  if (!(o.Flags & OFN_ALLOWMULTISELECT))
    SetWindowLongPtrA(d.list, GWL_STYLE, GetWindowLongPtrA(d.list, GWL_STYLE) | LVS_SINGLESEL);
  d.listProc = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrA(d.list, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(ListProc)));
  d.pictures = SmallPictures();
  SendMessageA(d.list, LVM_SETIMAGELIST, LVSIL_SMALL, reinterpret_cast<LPARAM>(d.pictures));
  SetWindowTextA(d.frame, o.lpstrTitle ? o.lpstrTitle
                          : d.save     ? "名前を付けて保存"
                                       : "ファイルを開く");
  if (d.save) SetDlgItemTextA(d.frame, IDOK, "保存(&S)");
  // The read-only box makes no sense for saving and is hidden there; WriteResult ignores it when
  // it is not visible.
  if (d.save || (o.Flags & OFN_HIDEREADONLY)) ShowWindow(GetDlgItem(d.frame, chx1), SW_HIDE);
  CheckDlgButton(d.frame, chx1, (o.Flags & OFN_READONLY) ? BST_CHECKED : BST_UNCHECKED);
  if (o.Flags & OFN_SHOWHELP) ShowWindow(GetDlgItem(d.frame, pshHelp), SW_SHOWNA);
  // The toolbar: up one folder.
  RECT r = {214, 4, 273, 18};
  MapDialogRect(d.frame, &r);
  HWND tb = CreateWindowExA(0, TOOLBARCLASSNAMEA, nullptr,
                            WS_CHILD | WS_VISIBLE | CCS_NORESIZE | CCS_NOPARENTALIGN |
                                CCS_NODIVIDER | TBSTYLE_FLAT | TBSTYLE_TOOLTIPS,
                            r.left, r.top, r.right - r.left, r.bottom - r.top, d.frame,
                            reinterpret_cast<HMENU>(ctl1), nullptr, nullptr);
  // The toolbar must know the button structure's size before buttons are added.
  SendMessageA(tb, TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON), 0);
  TBADDBITMAP bm = {HINST_COMMCTRL, IDB_STD_SMALL_COLOR};
  SendMessageA(tb, TB_ADDBITMAP, 15, reinterpret_cast<LPARAM>(&bm));
  TBBUTTON up{};
  up.iBitmap = STD_FILEOPEN;
  up.idCommand = kUpCommand;
  up.fsState = TBSTATE_ENABLED;
  SendMessageA(tb, TB_ADDBUTTONSA, 1, reinterpret_cast<LPARAM>(&up));
  // Types.
  HWND types = GetDlgItem(d.frame, cmb1);
  for (auto& f : d.filters)
    SendMessageA(types, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(f.text.c_str()));
  // An index outside the filters becomes 1, so the record, the combo and the list start from the
  // same type. The combo itself counts from 0.
  if (o.nFilterIndex < 1 || o.nFilterIndex > d.filters.size()) o.nFilterIndex = 1;
  SendMessageA(types, CB_SETCURSEL, o.nFilterIndex - 1, 0);
  // The first folder: the one in lpstrFile, else lpstrInitialDir, else the current one.
  std::string file = o.lpstrFile ? o.lpstrFile : "";
  std::string start;
  size_t off = NameOffset(file);
  if (off > 0) {
    std::string dir = Resolve("", file.substr(0, off));
    // The folder is split off only if it exists; otherwise the whole given text stays in the name
    // edit.
    if (IsFolder(dir)) {
      start = dir;
      file = file.substr(off);
    }
  }
  if (start.empty() && o.lpstrInitialDir && *o.lpstrInitialDir &&
      IsFolder(Resolve("", o.lpstrInitialDir)))
    start = Resolve("", o.lpstrInitialDir);
  if (start.empty()) start = Resolve("", ".");
  if (HasWildcard(file)) d.typedPattern = file;  // an initial pattern filters the list
  SetDlgItemTextA(d.frame, edt1, file.c_str());
  // This comes last because filling the list needs the filter index, the typed pattern and the
  // list itself.
  EnterFolder(d, start);
}

INT_PTR CALLBACK FrameProc(HWND frame, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_INITDIALOG) {
    auto& d = *reinterpret_cast<FileDialog*>(lp);
    d.frame = frame;
    InitFrame(d);
    OPENFILENAMEA& o = *d.ofn;
    if (o.Flags & (OFN_ENABLEHOOK | OFN_ENABLETEMPLATE | OFN_ENABLETEMPLATEHANDLE)) {
      const PF_DLGTEMPLATE* t = nullptr;
      if (o.Flags & (OFN_ENABLETEMPLATE | OFN_ENABLETEMPLATEHANDLE)) {
        // hInstance serves two purposes: the module that holds the named template or, with
        // OFN_ENABLETEMPLATEHANDLE, the template in memory.
        t = HookTemplate(o.hInstance, o.lpTemplateName, o.hInstance,
                         (o.Flags & OFN_ENABLETEMPLATEHANDLE) != 0);
        if (!t) {
          d.failed = true;
          EndDialog(frame, IDCANCEL);
          return TRUE;
        }
      }
      // With a template handle, hInstance is no module and must not be passed on as one.
      HINSTANCE inst = (o.Flags & OFN_ENABLETEMPLATE) ? o.hInstance : nullptr;
      d.hook = CreateHookChild(frame, inst, t, (o.Flags & OFN_ENABLEHOOK) ? o.lpfnHook : nullptr,
                               reinterpret_cast<LPARAM>(&o));
      if (!d.hook) {
        SetError(CDERR_DIALOGFAILURE);
        d.failed = true;
        EndDialog(frame, IDCANCEL);
        return TRUE;
      }
    }
    // Only now are the hook dialog's size and placeholder known.
    Layout(d);
    // The name field takes the focus with the given name selected: typing replaces it.
    SendDlgItemMessageA(frame, edt1, EM_SETSEL, 0, -1);
    SetFocus(GetDlgItem(frame, edt1));
    // Set before the notifications go out, so that a folder change made from within the hook is
    // reported too. CDN_INITDONE comes first, followed by the folder change that EnterFolder
    // withheld.
    d.ready = true;
    Notify(d, CDN_INITDONE);
    Notify(d, CDN_FOLDERCHANGE);
    // FALSE keeps the dialog manager from moving the focus set above.
    return FALSE;
  }
  FileDialog* dp = Of(frame);
  if (!dp) return FALSE;
  FileDialog& d = *dp;
  // A dialog procedure's return value only says that the message was handled; the sender's result
  // has to go through DWLP_MSGRESULT.
  auto answer = [frame](LRESULT r) {
    SetWindowLongPtrA(frame, DWLP_MSGRESULT, r);
    return TRUE;
  };
  switch (msg) {
    case WM_COMMAND:
      switch (LOWORD(wp)) {
        case IDOK:
          Accept(d);
          return TRUE;
        case IDCANCEL:
          EndDialog(frame, IDCANCEL);
          return TRUE;
        case pshHelp:
          Notify(d, CDN_HELP);
          if (d.ofn->hwndOwner)
            SendMessageA(d.ofn->hwndOwner, RegisterWindowMessageA(HELPMSGSTRINGA),
                         reinterpret_cast<WPARAM>(frame), reinterpret_cast<LPARAM>(d.ofn));
          return TRUE;
        case kUpCommand:
          EnterFolder(d, ParentOf(d.folder));
          return TRUE;
        case cmb1:
          if (HIWORD(wp) == CBN_SELCHANGE) {
            d.ofn->nFilterIndex =
                static_cast<DWORD>(SendDlgItemMessageA(frame, cmb1, CB_GETCURSEL, 0, 0) + 1);
            // A typed wildcard would otherwise go on overriding the type just chosen.
            d.typedPattern.clear();
            FillList(d);
            Notify(d, CDN_TYPECHANGE);
          }
          return TRUE;
        case cmb2:
          if (HIWORD(wp) == CBN_SELCHANGE) {
            int i = static_cast<int>(SendDlgItemMessageA(frame, cmb2, CB_GETCURSEL, 0, 0));
            char path[MAX_PATH] = {};
            // The text is fetched only if it fits with its terminator; otherwise `path` stays
            // empty and EnterFolder refuses it.
            if (i >= 0 && SendDlgItemMessageA(frame, cmb2, CB_GETLBTEXTLEN, i, 0) < MAX_PATH)
              SendDlgItemMessageA(frame, cmb2, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(path));
            // When the chosen entry cannot be entered, refilling the combo selects the current
            // folder again.
            if (!EnterFolder(d, path)) FillFolderCombo(d);
          }
          return TRUE;
      }
      return FALSE;
    case WM_NOTIFY: {
      auto* hdr = reinterpret_cast<NMHDR*>(lp);
      if (hdr->idFrom == lst1 && hdr->code == LVN_ITEMCHANGED && !d.filling) {
        auto* nm = reinterpret_cast<NMLISTVIEW*>(lp);
        // The XOR leaves the bits that changed, so a mere move of the focus between rows is
        // ignored.
        if ((nm->uNewState ^ nm->uOldState) & LVIS_SELECTED) SelectionChanged(d);
      }
      return FALSE;
    }
    case CDM_GETSPEC:
      return answer(CopyOut(ItemText(frame, edt1), wp, lp));
    case CDM_GETFILEPATH: {
      std::string typed = ItemText(frame, edt1);
      // With nothing typed, the current folder itself is the answer.
      return answer(CopyOut(typed.empty() ? d.folder : Resolve(d.folder, typed), wp, lp));
    }
    case CDM_GETFOLDERPATH:
      return answer(CopyOut(d.folder, wp, lp));
    case CDM_GETFOLDERIDLIST: {
      shell::Bytes list = shell::IdListFromPath(d.folder, true);
      if (list.empty()) return answer(-1);
      // The list is copied only when the buffer is large enough, but its size is returned either
      // way, so a caller can ask first.
      if (lp && wp >= list.size())
        std::memcpy(reinterpret_cast<void*>(lp), list.data(), list.size());
      return answer(static_cast<LRESULT>(list.size()));
    }
    case CDM_SETCONTROLTEXT:
      return answer(SetDlgItemTextA(frame, static_cast<int>(wp), reinterpret_cast<LPCSTR>(lp)));
    case CDM_HIDECONTROL:
      ShowWindow(GetDlgItem(frame, static_cast<int>(wp)), SW_HIDE);
      return answer(0);
    case CDM_SETDEFEXT:
      // A null pointer removes the default extension. The text is copied, so the sender may free
      // it afterwards.
      d.defExt = lp ? reinterpret_cast<LPCSTR>(lp) : "";
      return answer(0);
    case WM_DESTROY:
      ImageList_Destroy(d.pictures);
      return FALSE;
  }
  return FALSE;
}

BOOL Run(LPOPENFILENAMEA ofn, bool save) {
  SetError(0);
  if (!ofn) {
    SetError(CDERR_INITIALIZATION);
    return FALSE;
  }
  // CheckSize must pass before other members are read, since the tag tells whether the record has
  // a layout known here.
  if (!CheckSize(ofn->lStructSize, kSize32, sizeof(OPENFILENAMEA))) return FALSE;
  // The buffer is required because it receives the result, even when no initial name is given.
  if (!ofn->lpstrFile || ofn->nMaxFile == 0) {
    SetError(CDERR_INITIALIZATION);
    return FALSE;
  }
  if ((ofn->Flags & OFN_ENABLEHOOK) && !ofn->lpfnHook) {
    SetError(CDERR_NOHOOK);
    return FALSE;
  }
  auto d = std::make_unique<FileDialog>();
  d->ofn = ofn;
  d->save = save;
  d->filters = ParseFilters(ofn->lpstrFilter);
  if (ofn->lpstrDefExt) d->defExt = ofn->lpstrDefExt;
  INT_PTR r = RunFrame(kFrame, ofn->hwndOwner, save ? PF_COMMONDLG_SAVE : PF_COMMONDLG_OPEN,
                       FrameProc, reinterpret_cast<LPARAM>(d.get()));
  // Cancel returns FALSE with the error still 0 from the start of the call, which is how a caller
  // tells it from a failure.
  return r == IDOK && !d->failed;
}

}  // namespace
}  // namespace pf::cdlg

PF_EXTERN_C PF_API BOOL GetOpenFileNameA(LPOPENFILENAMEA lpofn) try {
  return pf::cdlg::Run(lpofn, false);
}
PF_BOUNDARY(FALSE)

PF_EXTERN_C PF_API BOOL GetSaveFileNameA(LPOPENFILENAMEA lpofn) try {
  // In save mode the overwrite question applies, while the must-exist and create-prompt checks are
  // skipped.
  return pf::cdlg::Run(lpofn, true);
}
PF_BOUNDARY(FALSE)
