// ShellExecuteA, FindExecutableA, ExtractAssociatedIconA and the open-with chooser. Programs
// of the suite start directly; everything else is handed to the desktop's `xdg-open`, whose
// associations `xdg-mime` reports (found on a thread of the layer's own and kept for windows
// that must not wait: PfFindExecutableNoWait). Desktop entries are read from
// $XDG_DATA_HOME/applications and $XDG_DATA_DIRS/applications (defaults ~/.local/share,
// /usr/local/share:/usr/share).
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "kernel/codepage_internal.h"
#include "kernel/file_io.h"
#include "kernel/files_internal.h"
#include "kernel/handles_internal.h"
#include "kernel/paths_internal.h"
#include "kernel/process_internal.h"
#include "platform/associations.h"
#include "shell/shell_internal.h"
#include "windows.h"

namespace pf::shell {

bool ParseDesktopEntry(std::string_view text, DesktopEntry& e) {
  bool inMain = false;
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(at, end - at);
    at = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!line.empty() && line[0] == '[') {
      inMain = line == "[Desktop Entry]";
      continue;
    }
    size_t eq = line.find('=');
    if (!inMain || eq == std::string_view::npos) continue;
    std::string_view key = line.substr(0, eq), value = line.substr(eq + 1);
    while (!key.empty() && key.back() == ' ') key.remove_suffix(1);
    while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
    if (key == "Name") e.name = value;
    if (key == "Name[ja]") e.nameJa = value;
    if (key == "Exec") e.exec = value;
    if (key == "MimeType") {
      for (size_t p = 0; p < value.size();) {
        size_t semi = value.find(';', p);
        if (semi == std::string_view::npos) semi = value.size();
        if (semi > p) e.types.emplace_back(value.substr(p, semi - p));
        p = semi + 1;
      }
    }
  }
  return !e.exec.empty();
}

std::vector<std::string> ExecArguments(const std::string& exec, const std::string& file) {
  std::vector<std::string> args;
  std::string cur;
  bool any = false, quoted = false;
  for (size_t i = 0; i < exec.size(); ++i) {
    char c = exec[i];
    if (quoted) {
      if (c == '\\' && i + 1 < exec.size()) {
        cur += exec[++i];
      } else if (c == '"') {
        quoted = false;
      } else {
        cur += c;
      }
    } else if (c == '"') {
      quoted = any = true;
    } else if (c == ' ' || c == '\t') {
      if (any) args.push_back(cur);
      cur.clear();
      any = false;
    } else if (c == '%' && i + 1 < exec.size()) {
      char code = exec[++i];
      if (code == '%') {
        cur += '%';
        any = true;
      } else if (std::strchr("fFuU", code) && !file.empty()) {
        cur += file;
        any = true;
      }
    } else {
      cur += c;
      any = true;
    }
  }
  if (any) args.push_back(cur);
  return args;
}

}  // namespace pf::shell

namespace {

using pf::shell::DesktopEntry;
using pf::shell::ExecArguments;
using pf::shell::ParseDesktopEntry;

constexpr const char* kChooserTitle = "ファイルを開くアプリケーションの選択";
constexpr int kChooserList = 100;
// The largest desktop entry read.
constexpr size_t kMaxDesktopEntry = 1u << 20;

HINSTANCE Result(INT_PTR code) { return reinterpret_cast<HINSTANCE>(code); }
constexpr INT_PTR kDone = 42;

std::string Lower(std::string s) {
  for (auto& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return s;
}

bool StartsWithNoCase(const std::string& s, const char* prefix) {
  return Lower(s.substr(0, std::strlen(prefix))) == prefix;
}

bool IsUrl(const std::string& s) {
  for (const char* scheme : {"http://", "https://", "ftp://", "mailto:"})
    if (StartsWithNoCase(s, scheme)) return true;
  return false;
}

// Would the file run if a desktop opened it? Execute permission, or its name or first bytes
// (PfWouldRun).
bool WouldRun(const std::string& path) {
  if (PfWouldRun(pf::BaseName(path).c_str(), nullptr, 0)) return true;
  struct stat st;
  if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  if (st.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) return true;
  int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  char head[4] = {};
  ssize_t n = read(fd, head, sizeof head);
  close(fd);
  return n > 0 && PfWouldRun(nullptr, head, static_cast<DWORD>(n));
}

// The Linux path of a document named relative to lpDirectory (when it has no folder part).
bool DocumentPath(const std::string& file, LPCSTR directory, std::string& out) {
  std::string name = file;
  bool bare = file.find_first_of("\\/:") == std::string::npos;
  if (bare && directory && *directory) name = std::string(directory) + "\\" + file;
  return pf::ResolvePath(name.c_str(), out);
}

INT_PTR MissingCode(const std::string& path) {
  return pf::MissingError(path) == ERROR_FILE_NOT_FOUND ? SE_ERR_FNF : SE_ERR_PNF;
}

INT_PTR OpenWithDesktop(const std::string& target) {
  return pf::StartDetached("xdg-open", {"xdg-open", target}) == 0 ? kDone : SE_ERR_NOASSOC;
}

// ---- the desktop's file search -------------------------------------------------------------

// Whether an executable of that name lies in a folder of PATH.
bool OnPath(const std::string& program) {
  const char* p = getenv("PATH");
  std::stringstream ss(p ? p : "");
  for (std::string dir; std::getline(ss, dir, ':');)
    if (!dir.empty() && access((dir + "/" + program).c_str(), X_OK) == 0) return true;
  return false;
}

// The search tools of the common desktops and how each is given the folder to search in.
struct SearchTool {
  const char* program;
  const char* option;  // prefix of the folder's argument; null: the folder alone
};
constexpr SearchTool kSearchTools[] = {{"catfish", "--path="},
                                       {"gnome-search-tool", "--path="},
                                       {"mate-search-tool", "--path="},
                                       {"kfind", nullptr}};

// The box of a "find" with neither a search tool nor a file manager.
constexpr char kNoSearchText[] =
    "ファイルを検索するプログラムが見つかりませんでした。\n"
    "検索ツール (catfish など) かファイルマネージャーをインストールしてください。";
constexpr char kNoSearchCaption[] = "ファイルの検索";

std::vector<DesktopEntry> EntriesFor(const std::string& type);

// "find": the folder in the first search tool on PATH, else in the file manager (xdg-open with
// an application for folders); with neither, a message box says so (owned by `owner`).
INT_PTR FindFiles(HWND owner, LPCSTR file, LPCSTR directory) {
  std::string folder;
  if (file && *file) {
    if (!pf::ResolvePath(file, folder)) return SE_ERR_PNF;
  } else if (directory && *directory) {
    if (!pf::ResolvePath(directory, folder)) return SE_ERR_PNF;
  } else {
    const char* home = getenv("HOME");
    folder = home && *home == '/' ? home : "/";
  }
  struct stat st;
  if (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return SE_ERR_PNF;
  for (const SearchTool& tool : kSearchTools) {
    if (!OnPath(tool.program)) continue;
    const std::string argument = tool.option ? tool.option + folder : folder;
    if (pf::StartDetached(tool.program, {tool.program, argument}) == 0) return kDone;
  }
  // xdg-open hands a folder to an application whose desktop entry names the folders' type;
  // without one it has nothing to search with.
  if (!OnPath("xdg-open") || EntriesFor("inode/directory").empty()) {
    MessageBoxA(owner, kNoSearchText, kNoSearchCaption, MB_OK | MB_ICONEXCLAMATION);
    return SE_ERR_NOASSOC;
  }
  return OpenWithDesktop(folder);
}

// ---- desktop entries ---------------------------------------------------------------------

std::vector<std::string> ApplicationFolders() {
  std::vector<std::string> out;
  const char* home = getenv("XDG_DATA_HOME");
  if (home && home[0] == '/')
    out.push_back(std::string(home) + "/applications");
  else if (const char* h = getenv("HOME"))
    out.push_back(std::string(h) + "/.local/share/applications");
  const char* dirs = getenv("XDG_DATA_DIRS");
  std::string list = dirs && *dirs ? dirs : "/usr/local/share:/usr/share";
  std::stringstream ss(list);
  for (std::string d; std::getline(ss, d, ':');)
    if (!d.empty() && d[0] == '/') out.push_back(d + "/applications");
  return out;
}

bool ReadEntry(const std::string& path, DesktopEntry& e) {
  std::string text;
  return pf::ReadRegularFile(path, kMaxDesktopEntry, text) == 0 && ParseDesktopEntry(text, e);
}

bool FindEntry(const std::string& id, DesktopEntry& e) {
  if (id.empty() || id.find('/') != std::string::npos) return false;
  for (const auto& folder : ApplicationFolders()) {
    e = DesktopEntry{id, "", "", {}};
    if (ReadEntry(folder + "/" + id, e)) return true;
  }
  return false;
}

// Every application naming the type, each id once (the first folder wins).
std::vector<DesktopEntry> EntriesFor(const std::string& type) {
  std::vector<DesktopEntry> out;
  std::vector<std::string> seen;
  for (const auto& folder : ApplicationFolders()) {
    DIR* d = opendir(folder.c_str());
    if (!d) continue;
    while (dirent* de = readdir(d)) {
      std::string id = de->d_name;
      if (id.size() < 9 || id.compare(id.size() - 8, 8, ".desktop") != 0) continue;
      bool dup = false;
      for (auto& s : seen) dup = dup || s == id;
      if (dup) continue;
      seen.push_back(id);
      DesktopEntry e{id, "", "", {}};
      if (!ReadEntry(folder + "/" + id, e)) continue;
      for (auto& t : e.types)
        if (t == type) {
          out.push_back(e);
          break;
        }
    }
    closedir(d);
  }
  return out;
}

// The document's type, as `xdg-mime query filetype` answers it; empty when unknown.
std::string FileType(const std::string& path) {
  std::string out;
  if (pf::RunCaptured("xdg-mime", {"xdg-mime", "query", "filetype", path}, out) != 0) return "";
  while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
  size_t semi = out.find(';');  // "text/plain; charset=us-ascii"
  return semi == std::string::npos ? out : out.substr(0, semi);
}

// The program file of an Exec line's first word: absolute, or found in $PATH.
std::string ProgramOf(const std::string& word) {
  if (word.find('/') != std::string::npos) return word;
  const char* path = getenv("PATH");
  std::stringstream ss(path ? path : "/usr/bin:/bin");
  for (std::string d; std::getline(ss, d, ':');) {
    std::string p = d + "/" + word;
    if (!d.empty() && access(p.c_str(), X_OK) == 0) return p;
  }
  return "";
}

// ---- associations ------------------------------------------------------------------------

// The document's own path when it is a suite program that runs, else "".
std::string SuiteProgramItself(const std::string& path, const struct stat& st) {
  return pf::IsSuiteProgram(path) && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0
             ? path
             : std::string();
}

// The name a person knows a desktop entry by, in Shift-JIS: its Japanese name, else its name;
// "" when neither has a Shift-JIS form.
std::string ShownName(const DesktopEntry& e) {
  for (const std::string* name : {&e.nameJa, &e.name}) {
    std::string sjis;
    if (!name->empty() && pf::Utf8ToSjis(*name, sjis)) return sjis;
  }
  return "";
}

// The program of the desktop entry `xdg-mime` names as the default for the document's type
// (Linux path) and the entry's name (ShownName), or "". Starts helper programs: never on a
// window's thread while it answers.
std::string AssociatedProgram(const std::string& path, std::string* name = nullptr) {
  std::string type = FileType(path), id;
  if (type.empty() || pf::RunCaptured("xdg-mime", {"xdg-mime", "query", "default", type}, id) != 0)
    return "";
  while (!id.empty() && (id.back() == '\n' || id.back() == ' ')) id.pop_back();
  DesktopEntry e;
  if (!FindEntry(id, e)) return "";
  auto args = ExecArguments(e.exec, "");
  if (args.empty()) return "";
  if (name) *name = ShownName(e);
  return ProgramOf(args[0]);
}

void CopyProgram(const std::string& program, LPSTR out) {
  std::string suite = pf::ToSuitePath(program);
  size_t n = pf::SjisCutLength(suite, MAX_PATH - 1);
  std::memcpy(out, suite.data(), n);
  out[n] = '\0';
}

enum class Lookup { kKnown, kNone, kPending };

// What the desktop's associations say of the documents asked about, found on a thread of its
// own and kept: the answers of every document with the same extension (without one: of the
// same path) are one. They are forgotten when the desktop's association files change (a few
// stats each time), or the variables that find them.
class AssociationCache {
 public:
  Lookup Answer(const std::string& path, std::string& program, std::string* name = nullptr) {
    std::string stamp = Stamp();
    std::lock_guard<std::mutex> g(lock_);
    if (stamp != stamp_) {
      stamp_ = std::move(stamp);
      answers_.clear();
      ++generation_;
    }
    auto [it, fresh] = answers_.try_emplace(KeyOf(path), Entry{});
    if (fresh) {
      queue_.push_back({it->first, path, generation_});
      if (!working_) {
        try {
          std::thread([this] { Work(); }).detach();
        } catch (...) {  // no thread: asked again next time
          queue_.pop_back();
          answers_.erase(it);
          throw;
        }
        working_ = true;
      }
    }
    if (it->second.pending) return Lookup::kPending;
    program = it->second.program;
    if (name) *name = it->second.name;
    return program.empty() ? Lookup::kNone : Lookup::kKnown;
  }

 private:
  struct Entry {
    bool pending = true;
    std::string program, name;
  };
  struct Request {
    std::string key, path;
    unsigned generation;
  };

  static std::string KeyOf(const std::string& path) {
    std::string base = pf::BaseName(path);
    size_t dot = base.rfind('.');
    if (dot == std::string::npos || dot == 0) return "/" + path;
    return Lower(base.substr(dot));
  }

  // The association files' names, sizes and change times, and the variables naming them.
  static std::string Stamp() {
    std::string stamp;
    auto variable = [&](const char* name) {
      const char* v = getenv(name);
      stamp += v ? v : "\x01";
      stamp += '\n';
    };
    for (const char* name : {"HOME", "PATH", "XDG_CONFIG_HOME", "XDG_CONFIG_DIRS", "XDG_DATA_HOME",
                             "XDG_DATA_DIRS", "XDG_CURRENT_DESKTOP"})
      variable(name);
    auto file = [&](const std::string& p) {
      struct stat st;
      if (stat(p.c_str(), &st) != 0) return;
      stamp += p + ' ' + std::to_string(st.st_ino) + ' ' + std::to_string(st.st_size) + ' ' +
               std::to_string(st.st_mtim.tv_sec) + '.' + std::to_string(st.st_mtim.tv_nsec) + '\n';
    };
    std::vector<std::string> names{"mimeapps.list"};
    if (const char* desktops = getenv("XDG_CURRENT_DESKTOP")) {
      std::stringstream ss(desktops);
      for (std::string d; std::getline(ss, d, ':');)
        if (!d.empty() && d.find('/') == std::string::npos)
          names.push_back(Lower(d) + "-mimeapps.list");
    }
    std::vector<std::string> configs;
    const char* configHome = getenv("XDG_CONFIG_HOME");
    if (configHome && configHome[0] == '/')
      configs.push_back(configHome);
    else if (const char* h = getenv("HOME"))
      configs.push_back(std::string(h) + "/.config");
    const char* configDirs = getenv("XDG_CONFIG_DIRS");
    std::stringstream ss(configDirs && *configDirs ? configDirs : "/etc/xdg");
    for (std::string d; std::getline(ss, d, ':');)
      if (!d.empty() && d[0] == '/') configs.push_back(d);
    for (const auto& folder : configs)
      for (const auto& name : names) file(folder + "/" + name);
    for (const auto& folder : ApplicationFolders()) {
      file(folder);  // a desktop entry added or removed
      for (const auto& name : names) file(folder + "/" + name);
      for (const char* name : {"defaults.list", "mimeinfo.cache"}) file(folder + "/" + name);
    }
    return stamp;
  }

  void Work() {
    std::unique_lock<std::mutex> g(lock_);
    while (!queue_.empty()) {
      Request r = std::move(queue_.front());
      queue_.pop_front();
      g.unlock();
      std::string program, name;
      try {
        program = AssociatedProgram(r.path, &name);
      } catch (...) {  // no memory: answered as no program
      }
      g.lock();
      auto it = answers_.find(r.key);
      if (r.generation == generation_ && it != answers_.end())
        it->second = Entry{false, std::move(program), std::move(name)};
    }
    working_ = false;
  }

  std::mutex lock_;
  std::string stamp_;
  unsigned generation_ = 0;
  std::map<std::string, Entry> answers_;
  std::deque<Request> queue_;
  bool working_ = false;
};

// Never destroyed: its thread may still run when the process ends.
AssociationCache& Associations() {
  static auto* cache = new AssociationCache;
  return *cache;
}

// ---- the chooser dialog ------------------------------------------------------------------

struct Chooser {
  const std::vector<DesktopEntry>* entries;
  int chosen = -1;
};

INT_PTR CALLBACK ChooserProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_INITDIALOG) {
    SetWindowLongPtrA(hwnd, DWLP_USER, lParam);
    auto* c = reinterpret_cast<Chooser*>(lParam);
    for (const auto& e : *c->entries) {
      std::string label = ShownName(e);
      if (label.empty()) label = pf::Utf8ToSjisLossy(e.name.empty() ? e.id : e.name);
      SendDlgItemMessageA(hwnd, kChooserList, LB_ADDSTRING, 0,
                          reinterpret_cast<LPARAM>(label.c_str()));
    }
    SendDlgItemMessageA(hwnd, kChooserList, LB_SETCURSEL, 0, 0);
    return TRUE;
  }
  if (msg == WM_COMMAND && (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL)) {
    auto* c = reinterpret_cast<Chooser*>(GetWindowLongPtrA(hwnd, DWLP_USER));
    if (LOWORD(wParam) == IDOK)
      c->chosen = static_cast<int>(SendDlgItemMessageA(hwnd, kChooserList, LB_GETCURSEL, 0, 0));
    EndDialog(hwnd, LOWORD(wParam));
    return TRUE;
  }
  return FALSE;
}

const PF_DLGITEM kChooserItems[] = {
    {"LISTBOX", LBS_NOTIFY | WS_BORDER | WS_VSCROLL | WS_TABSTOP | WS_VISIBLE, 0, 7, 7, 186, 90,
     kChooserList, ""},
    {"BUTTON", BS_DEFPUSHBUTTON | WS_TABSTOP | WS_VISIBLE, 0, 88, 102, 50, 14, IDOK, "OK"},
    {"BUTTON", BS_PUSHBUTTON | WS_TABSTOP | WS_VISIBLE, 0, 143, 102, 50, 14, IDCANCEL,
     "キャンセル"},
};
const PF_DLGTEMPLATE kChooser =
    PF_DIALOG_TEMPLATE(DS_MODALFRAME | DS_SETFONT | WS_POPUP | WS_CAPTION | WS_SYSMENU, 200, 123,
                       kChooserTitle, 9, "ＭＳ Ｐゴシック", kChooserItems);

}  // namespace

PF_EXTERN_C PF_API HINSTANCE ShellExecuteA(HWND hwnd, LPCSTR lpOperation, LPCSTR lpFile,
                                           LPCSTR lpParameters, LPCSTR lpDirectory, INT) try {
  const std::string verb = lpOperation ? Lower(lpOperation) : "";
  if (verb == "find") return Result(FindFiles(hwnd, lpFile, lpDirectory));
  if (!lpFile || !*lpFile) return Result(SE_ERR_FNF);
  const std::string file = lpFile;
  if (!verb.empty() && verb != "open" && verb != "explore") return Result(SE_ERR_NOASSOC);
  if (verb != "explore" && IsUrl(file)) return Result(OpenWithDesktop(file));

  std::string program =
      file.find_first_of("\\/:") == std::string::npos ? pf::FindSuiteProgram(file) : std::string();
  std::string path;
  if (program.empty()) {
    if (!DocumentPath(file, lpDirectory, path)) return Result(SE_ERR_PNF);
    struct stat st;
    bool found = stat(path.c_str(), &st) == 0;
    // A suite program named with ".exe" is the binary without it (as CreateProcess finds it).
    if (!found && file.size() > 4 && Lower(file.substr(file.size() - 4)) == ".exe") {
      std::string bare;
      if (DocumentPath(file.substr(0, file.size() - 4), lpDirectory, bare) &&
          pf::IsSuiteProgram(bare) && stat(bare.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
        path = bare;
        found = true;
      }
    }
    if (verb == "explore")
      return Result(found && S_ISDIR(st.st_mode) ? OpenWithDesktop(path) : SE_ERR_PNF);
    if (!found) return Result(MissingCode(path));
    if (S_ISDIR(st.st_mode)) return Result(OpenWithDesktop(path));
    if (pf::IsSuiteProgram(path) && access(path.c_str(), X_OK) == 0)
      program = path;
    else if (WouldRun(path))
      return Result(SE_ERR_ACCESSDENIED);
    else
      return Result(OpenWithDesktop(path));
  } else if (verb == "explore") {
    return Result(SE_ERR_PNF);
  }

  pf::StartRequest r;
  r.program = program;
  std::string params;
  if (lpParameters && !pf::SjisToUtf8(lpParameters, params)) return Result(SE_ERR_FNF);
  // The parameters are arguments after the program; a dummy first token keeps them from
  // being read by the program-name rule.
  r.argv = pf::SplitCommandLine("x " + params);
  r.argv[0] = pf::SjisToUtf8Lossy(file);
  if (lpDirectory && *lpDirectory) {
    struct stat st;
    if (!pf::ResolvePath(lpDirectory, r.folder) || stat(r.folder.c_str(), &st) != 0 ||
        !S_ISDIR(st.st_mode))
      return Result(SE_ERR_PNF);
  }
  HANDLE h = pf::StartProcess(r);
  if (!h) return Result(GetLastError() == ERROR_ACCESS_DENIED ? SE_ERR_ACCESSDENIED : SE_ERR_FNF);
  pf::CloseHandleEntry(h);
  return Result(kDone);
}
PF_BOUNDARY(Result(SE_ERR_OOM))

PF_EXTERN_C PF_API HINSTANCE FindExecutableA(LPCSTR lpFile, LPCSTR lpDirectory,
                                             LPSTR lpResult) try {
  if (!lpFile || !lpResult) return Result(SE_ERR_FNF);
  lpResult[0] = '\0';
  std::string path;
  if (!DocumentPath(lpFile, lpDirectory, path)) return Result(SE_ERR_PNF);
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return Result(MissingCode(path));
  std::string program = SuiteProgramItself(path, st);
  if (program.empty()) program = AssociatedProgram(path);
  if (program.empty()) return Result(SE_ERR_NOASSOC);
  CopyProgram(program, lpResult);
  return Result(kDone);
}
PF_BOUNDARY(Result(SE_ERR_OOM))

PF_EXTERN_C PF_API BOOL PfFindExecutableNoWait(LPCSTR lpFile, LPSTR lpResult) try {
  return PfFindProgramNoWait(lpFile, lpResult, nullptr, 0);
}
PF_BOUNDARY(FALSE)

PF_EXTERN_C PF_API BOOL PfFindProgramNoWait(LPCSTR lpFile, LPSTR lpResult, LPSTR lpName,
                                            DWORD nNameSize) try {
  if (!lpFile || !lpResult || (nNameSize && !lpName)) return pf::Fail(ERROR_INVALID_PARAMETER);
  lpResult[0] = '\0';
  if (nNameSize) lpName[0] = '\0';
  std::string path;
  struct stat st;
  if (!pf::ResolvePath(lpFile, path) || stat(path.c_str(), &st) != 0)
    return pf::Fail(ERROR_FILE_NOT_FOUND);
  std::string program = SuiteProgramItself(path, st), name;
  if (program.empty()) {
    switch (Associations().Answer(path, program, &name)) {
      case Lookup::kPending:
        return pf::Fail(ERROR_IO_PENDING);
      case Lookup::kNone:
        return pf::Fail(ERROR_NO_ASSOCIATION);
      case Lookup::kKnown:
        break;
    }
  }
  CopyProgram(program, lpResult);
  if (nNameSize && name.size() < nNameSize) std::memcpy(lpName, name.c_str(), name.size() + 1);
  return TRUE;
}
PF_BOUNDARY(FALSE)

PF_EXTERN_C PF_API HICON ExtractAssociatedIconA(HINSTANCE, LPSTR, WORD* piIcon) try {
  if (piIcon) *piIcon = 0;
  return LoadIconA(nullptr, IDI_APPLICATION);
}
PF_BOUNDARY(nullptr)

PF_EXTERN_C PF_API BOOL PfOpenWithChooser(HWND hwnd, LPCSTR lpFile) try {
  std::string path;
  struct stat st;
  if (!lpFile || !pf::ResolvePath(lpFile, path) || stat(path.c_str(), &st) != 0)
    return pf::Fail(ERROR_FILE_NOT_FOUND);
  std::vector<DesktopEntry> entries = EntriesFor(FileType(path));
  if (entries.empty()) return pf::Fail(ERROR_NO_ASSOCIATION);
  Chooser c{&entries};
  if (DialogBoxIndirectParamA(nullptr, &kChooser, hwnd, ChooserProc,
                              reinterpret_cast<LPARAM>(&c)) != IDOK ||
      c.chosen < 0 || c.chosen >= static_cast<int>(entries.size()))
    return FALSE;
  auto args = ExecArguments(entries[static_cast<size_t>(c.chosen)].exec, path);
  if (args.empty()) return pf::Fail(ERROR_NO_ASSOCIATION);
  HANDLE h = pf::StartProcess({args[0], args, "", nullptr});
  if (!h) return FALSE;
  pf::CloseHandleEntry(h);
  return TRUE;
}
PF_BOUNDARY(FALSE)

PF_EXTERN_C PF_API BOOL PfWouldRun(LPCSTR name, LPCVOID head, DWORD length) {
  static const char* const kExtensions[] = {
      ".exe", ".com", ".pif", ".zip", ".bat", ".cmd",      ".wsf",    ".scr", ".lnk",
      ".url", ".vbs", ".vbe", ".js",  ".jse", ".wsh",      ".hta",    ".msi", ".msp",
      ".reg", ".cpl", ".inf", ".ps1", ".jar", ".sh",       ".bash",   ".run", ".bin",
      ".rb",  ".py",  ".pl",  ".deb", ".rpm", ".appimage", ".desktop"};
  if (name) {
    std::string lower = Lower(name);
    for (const char* ext : kExtensions) {
      size_t n = std::strlen(ext);
      if (lower.size() >= n && lower.compare(lower.size() - n, n, ext) == 0) return TRUE;
    }
  }
  const char* bytes = static_cast<const char*>(head);
  auto startsWith = [&](const char* magic, DWORD n) {
    return bytes && length >= n && std::memcmp(bytes, magic, n) == 0;
  };
  return startsWith(
             "\x7F"
             "ELF",
             4) ||
         startsWith("MZ", 2) || startsWith("#!", 2);
}
