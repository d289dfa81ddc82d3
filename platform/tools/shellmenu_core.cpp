// The shellmenu tool's work: the file-list data object, the handlers of the registry, their
// menus, commands and help texts, and the handler registration.
#include <unistd.h>

#include <windows.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "shellmenu.h"

namespace {

// Loads shell context-menu handlers and lists or invokes their entries, or writes and removes
// their registration. ShellMenuRun brackets Run with COM set-up and tear-down; Run parses the
// arguments into Options and gives each class id to a Handler, which initialises the object with a
// FileList and collects its entries in a popup menu. Every menu id is first + offset, while the
// handler's own methods are given the bare offset. Register and RegisteredHandlers meet at this
// key, a path relative to HKEY_CLASSES_ROOT: the one stores the class id as the default value that
// the other reads.
const char kHandlers[] = "*\\shellex\\ContextMenuHandlers";

std::string Utf8FromWide(const WCHAR* text, int length) {
  int n = WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
  std::string out(n > 0 ? n : 0, '\0');
  if (n > 0) WideCharToMultiByte(CP_UTF8, 0, text, length, out.data(), n, nullptr, nullptr);
  return out;
}

std::string Utf8FromAnsi(const char* text) {
  // With length -1 the count includes the ending zero, so 1 means an empty text and 0 a failure;
  // both give an empty string. "abc" gives 4, and n - 1 below keeps the zero out of the result.
  int n = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
  if (n <= 1) return {};
  std::u16string wide(n, u'\0');
  MultiByteToWideChar(CP_ACP, 0, text, -1, wide.data(), n);
  return Utf8FromWide(wide.data(), n - 1);
}

// A suite path for a Linux path (absolute or relative to the current folder) or a suite path.
bool SuitePath(const char* arg, std::string* out) {
  std::string path(arg);
  // A colon as the second character marks a suite path, which is passed on unchanged.
  bool suite = path.size() >= 2 && path[1] == ':';
  if (!suite && path[0] != '/') {
    char cwd[4096];
    if (!getcwd(cwd, sizeof cwd)) return false;
    path = std::string(cwd) + "/" + path;
  }
  if (suite) return *out = path, true;
  char buf[MAX_PATH * 4];
  DWORD n = PfFromLinuxPath(path.c_str(), buf, sizeof buf);
  // A result that does not fit the buffer counts as a failure, so a cut path is never returned.
  if (n == 0 || n >= sizeof buf) return false;
  out->assign(buf, n);
  return true;
}

bool ParseClsid(const char* text, CLSID* clsid) {
  std::u16string wide(text, text + std::strlen(text));
  // CLSIDFromString also takes program ids; the brace test limits the input to written-out class
  // ids.
  return text[0] == '{' && CLSIDFromString(wide.c_str(), clsid) == S_OK;
}

std::string ClsidText(REFCLSID clsid) {
  WCHAR buf[40];
  int n = StringFromGUID2(clsid, buf, 40);
  // The returned count includes the ending zero: 39 for a class id, of which 38 characters are
  // kept.
  return std::string(buf, buf + (n > 0 ? n - 1 : 0));
}

// ---- the data object: the files as CF_HDROP ----

FORMATETC DropFormat() { return {CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL}; }

// Enumerates exactly one format, DropFormat(), so the whole position is pos_: 0 before it, 1 after
// it.
class FormatEnum final : public IEnumFORMATETC {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    if (riid != IID_IUnknown && riid != IID_IEnumFORMATETC) return *ppv = nullptr, E_NOINTERFACE;
    *ppv = static_cast<IEnumFORMATETC*>(this);
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override {
    // The count is kept in a local because the object, refs_ included, is gone after the delete.
    ULONG n = --refs_;
    if (n == 0) delete this;
    return n;
  }
  HRESULT STDMETHODCALLTYPE Next(ULONG celt, FORMATETC* rgelt, ULONG* fetched) override {
    ULONG n = 0;
    if (celt > 0 && rgelt && pos_ == 0) rgelt[n++] = DropFormat(), pos_ = 1;
    if (fetched) *fetched = n;
    // S_OK means that all the requested formats were delivered: asking for 2 at the start stores
    // one, sets the count to 1 and returns S_FALSE.
    return n == celt ? S_OK : S_FALSE;
  }
  HRESULT STDMETHODCALLTYPE Skip(ULONG celt) override {
    if (celt == 0) return S_OK;
    // Only skipping one format from the start stays within the list; any larger skip ends at the
    // end too, but answers S_FALSE.
    bool ok = pos_ == 0 && celt == 1;
    pos_ = 1;
    return ok ? S_OK : S_FALSE;
  }
  HRESULT STDMETHODCALLTYPE Reset() override { return pos_ = 0, S_OK; }
  HRESULT STDMETHODCALLTYPE Clone(IEnumFORMATETC** out) override {
    if (!out) return E_POINTER;
    auto* copy = new FormatEnum;
    // The copy goes on from the same position but has a reference count of its own, starting at 1
    // for the caller.
    copy->pos_ = pos_;
    *out = copy;
    return S_OK;
  }

 private:
  // Starts at 1: the creator owns the first reference and gives it up with Release, never with
  // delete.
  std::atomic<ULONG> refs_{1};
  int pos_ = 0;
};

// A read-only data object around one prebuilt CF_HDROP block. The block is complete after the
// constructor and does not change, so each GetData is a plain copy of it.
class FileList final : public IDataObject {
 public:
  explicit FileList(const std::vector<std::string>& files) {
    // Space for the header comes first and the names are appended behind it, each with its zero,
    // then one more zero to end the list. For the single file "C:\a" that is 20 + 5 + 1 = 26
    // bytes.
    block_.resize(sizeof(DROPFILES));
    for (const std::string& f : files)
      block_.insert(block_.end(), f.c_str(), f.c_str() + f.size() + 1);
    block_.push_back('\0');
    // The first field is the offset of the names, directly after the header; the last one, FALSE,
    // says that they are ANSI, not wide. The header is copied in last, once the vector has stopped
    // growing.
    DROPFILES header = {sizeof(DROPFILES), {0, 0}, FALSE, FALSE};
    std::memcpy(block_.data(), &header, sizeof header);
  }
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    if (riid != IID_IUnknown && riid != IID_IDataObject) return *ppv = nullptr, E_NOINTERFACE;
    *ppv = static_cast<IDataObject*>(this);
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override {
    ULONG n = --refs_;
    if (n == 0) delete this;
    return n;
  }
  // A new global block with the list each time; the receiver frees it (ReleaseStgMedium).
  HRESULT STDMETHODCALLTYPE GetData(FORMATETC* fe, STGMEDIUM* medium) override {
    if (!fe || !medium) return E_INVALIDARG;
    // The same test answers both calls, so GetData delivers exactly what QueryGetData accepts.
    if (HRESULT hr = QueryGetData(fe); hr != S_OK) return hr;
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, block_.size());
    void* p = h ? GlobalLock(h) : nullptr;
    if (!p) {
      if (h) GlobalFree(h);
      return E_OUTOFMEMORY;
    }
    std::memcpy(p, block_.data(), block_.size());
    GlobalUnlock(h);
    medium->tymed = TYMED_HGLOBAL;
    medium->hGlobal = h;
    // No release object is named, which leaves the receiver to free the block itself.
    medium->pUnkForRelease = nullptr;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE QueryGetData(FORMATETC* fe) override {
    if (!fe) return E_INVALIDARG;
    if (fe->cfFormat != CF_HDROP || fe->dwAspect != DVASPECT_CONTENT) return DV_E_FORMATETC;
    // tymed is a set of bits: a caller offering TYMED_HGLOBAL together with TYMED_ISTREAM is
    // accepted and gets the global block.
    return (fe->tymed & TYMED_HGLOBAL) ? S_OK : DV_E_TYMED;
  }
  HRESULT STDMETHODCALLTYPE GetCanonicalFormatEtc(FORMATETC*, FORMATETC* out) override {
    if (out) out->ptd = nullptr;
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE SetData(FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE EnumFormatEtc(DWORD direction, IEnumFORMATETC** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    // Only the reading direction has a format to list, as SetData is not implemented.
    if (direction != DATADIR_GET) return E_NOTIMPL;
    *out = new FormatEnum;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override {
    return OLE_E_ADVISENOTSUPPORTED;
  }
  HRESULT STDMETHODCALLTYPE DUnadvise(DWORD) override { return OLE_E_ADVISENOTSUPPORTED; }
  HRESULT STDMETHODCALLTYPE EnumDAdvise(IEnumSTATDATA**) override {
    return OLE_E_ADVISENOTSUPPORTED;
  }

 private:
  std::atomic<ULONG> refs_{1};
  std::vector<char> block_;
};

// ---- handlers ----

struct Options {
  UINT flags = CMF_NORMAL;
  UINT first = 1;
  std::vector<std::string> files;
};

// A handler created, initialised with the files and asked for its entries.
struct Handler {
  IContextMenu* menu = nullptr;
  HMENU hmenu = nullptr;
  // Stays a failure until QueryContextMenu has answered. Load's result says only whether the
  // handler could be made and asked; callers must look here for what it replied.
  HRESULT answer = E_FAIL;
  ~Handler() {
    // The handler goes before the menu it added entries to. Either member may still be null after
    // a Load that stopped early.
    if (menu) menu->Release();
    if (hmenu) DestroyMenu(hmenu);
  }
  bool Load(REFCLSID clsid, const Options& o) {
    IShellExtInit* init = nullptr;
    if (FAILED(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IShellExtInit,
                                reinterpret_cast<void**>(&init))))
      return false;
    auto* data = new FileList(o.files);
    HRESULT hr = init->Initialize(nullptr, data, nullptr);
    // Drops the creator's reference; a handler that wants the files later has to hold its own.
    data->Release();
    if (SUCCEEDED(hr)) hr = init->QueryInterface(IID_IContextMenu, reinterpret_cast<void**>(&menu));
    init->Release();
    if (FAILED(hr) || !(hmenu = CreatePopupMenu())) return false;
    // The handler inserts from position 0 and may use ids from o.first to 0x7FFF. A failed answer
    // is kept, not turned into false, so that List can print it.
    answer = menu->QueryContextMenu(hmenu, 0, o.first, 0x7FFF, o.flags);
    return true;
  }
  // Whether an entry with the id first + offset was added.
  bool Has(const Options& o, UINT offset) const {
    int n = GetMenuItemCount(hmenu);
    for (int i = 0; i < n; ++i)
      if (GetMenuItemID(hmenu, i) == o.first + offset) return true;
    return false;
  }
  std::string Help(UINT offset, bool wide) const {
    // One buffer serves both forms: MAX_PATH wide characters also hold MAX_PATH ANSI ones.
    WCHAR buf[MAX_PATH] = {};
    UINT type = wide ? GCS_HELPTEXTW : GCS_HELPTEXTA;
    if (menu->GetCommandString(offset, type, nullptr, reinterpret_cast<CHAR*>(buf), MAX_PATH) !=
        S_OK)
      return {};
    if (wide) {
      // The handler fills the buffer, so an ending zero is forced before the text is measured; the
      // ANSI branch does the same at its own last byte.
      buf[MAX_PATH - 1] = 0;
      int n = 0;
      while (buf[n]) ++n;
      return Utf8FromWide(buf, n);
    }
    reinterpret_cast<char*>(buf)[MAX_PATH - 1] = 0;
    return Utf8FromAnsi(reinterpret_cast<char*>(buf));
  }
  void List(const std::string& id, const Options& o, FILE* out) const {
    std::fprintf(out, "%s\tresult\t0x%08X\n", id.c_str(), static_cast<unsigned>(answer));
    int n = GetMenuItemCount(hmenu);
    for (int i = 0; i < n; ++i) {
      // Set up anew for each entry, because GetMenuItemInfoA writes the text length back into cch;
      // a kept value would shorten the room for the next text.
      char text[512] = {};
      MENUITEMINFOA mi = {};
      mi.cbSize = sizeof mi;
      mi.fMask = MIIM_ID | MIIM_FTYPE | MIIM_STRING;
      mi.dwTypeData = text;
      mi.cch = sizeof text;
      if (!GetMenuItemInfoA(hmenu, i, TRUE, &mi)) continue;
      // Turns the menu id back into the handler's offset: with first 1, id 4 is printed as 3, the
      // number that --invoke takes.
      UINT offset = mi.wID - o.first;
      if (mi.fType & MFT_SEPARATOR) {
        std::fprintf(out, "%s\t%u\tseparator\n", id.c_str(), offset);
        continue;
      }
      std::fprintf(out, "%s\t%u\tstring\t%s\t%s\t%s\n", id.c_str(), offset,
                   Utf8FromAnsi(text).c_str(), Help(offset, false).c_str(),
                   Help(offset, true).c_str());
    }
  }
};

// The class ids of the registered handlers, in name order.
std::vector<CLSID> RegisteredHandlers() {
  std::vector<CLSID> ids;
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_CLASSES_ROOT, kHandlers, 0, KEY_READ, &key) != ERROR_SUCCESS) return ids;
  char name[256];
  for (DWORD i = 0; RegEnumKeyA(key, i, name, sizeof name) == ERROR_SUCCESS; ++i) {
    char value[256] = {};
    LONG size = sizeof value;
    CLSID clsid;
    // The default value wins if it is a class id; otherwise the key's own name is tried. A key
    // where neither is one is skipped without a message.
    if (RegQueryValueA(key, name, value, &size) == ERROR_SUCCESS && ParseClsid(value, &clsid))
      ids.push_back(clsid);
    else if (ParseClsid(name, &clsid))
      ids.push_back(clsid);
  }
  RegCloseKey(key);
  return ids;
}

bool SetDefault(const std::string& key, const std::string& value) {
  // RegSetValueA creates the subkey when it is missing, so Register needs no separate step to make
  // its keys.
  return RegSetValueA(HKEY_CLASSES_ROOT, key.c_str(), REG_SZ, value.c_str(),
                      static_cast<DWORD>(value.size())) == ERROR_SUCCESS;
}

int Register(const CLSID& clsid, const char* moduleArg, const char* name) {
  std::string module(moduleArg);
  // Only a module with a slash is converted; a bare name or a path with backslashes is stored as
  // given.
  if (module.find('/') != std::string::npos && !SuitePath(moduleArg, &module)) return 2;
  std::string id = ClsidText(clsid), cls = "CLSID\\" + id;
  HKEY key = nullptr;
  // The steps stop at the first failure, and the handler key comes last, so a handler is not
  // listed before its class is fully written. Keys written before a failure stay.
  bool ok = SetDefault(cls, name) && SetDefault(cls + "\\InprocServer32", module) &&
            RegOpenKeyExA(HKEY_CLASSES_ROOT, (cls + "\\InprocServer32").c_str(), 0, KEY_ALL_ACCESS,
                          &key) == ERROR_SUCCESS &&
            RegSetValueExA(key, "ThreadingModel", 0, REG_SZ,
                           reinterpret_cast<const BYTE*>("Apartment"), 10) == ERROR_SUCCESS &&
            SetDefault(std::string(kHandlers) + "\\" + name, id);
  if (key) RegCloseKey(key);
  return ok ? 0 : 1;
}

void PruneIfEmpty(const char* path) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_CLASSES_ROOT, path, 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) return;
  DWORD keys = 0, values = 0;
  // Both counts must be zero, and a failed query counts as not empty, so a key still used by
  // something else is kept.
  bool empty = RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, &keys, nullptr, nullptr, &values,
                                nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS &&
               keys == 0 && values == 0;
  RegCloseKey(key);
  if (empty) RegDeleteKeyA(HKEY_CLASSES_ROOT, path);
}

int Unregister(const CLSID& clsid, const char* name) {
  RegDeleteTreeA(HKEY_CLASSES_ROOT, ("CLSID\\" + ClsidText(clsid)).c_str());
  RegDeleteTreeA(HKEY_CLASSES_ROOT, (std::string(kHandlers) + "\\" + name).c_str());
  // Innermost first: a parent can only become empty once its child is gone. Failed deletions are
  // not reported, so removing an absent handler also gives 0.
  for (const char* path : {kHandlers, "*\\shellex", "*"}) PruneIfEmpty(path);
  return 0;
}

int Usage() {
  std::fprintf(stderr,
               "usage: shellmenu [--flags N] [--first N] [--list] FILE...\n"
               "       shellmenu [--flags N] [--first N] --invoke CLSID OFFSET FILE...\n"
               "       shellmenu --register CLSID MODULE NAME\n"
               "       shellmenu --unregister CLSID NAME\n");
  return 2;
}

int Run(int argc, char** argv, FILE* out) {
  Options o;
  const char* invokeClass = nullptr;
  UINT invokeOffset = 0;
  CLSID clsid;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    bool more = i + 1 < argc;
    // The count must match exactly; with too few or too many arguments the switch falls through to
    // the "--" test below and ends in the usage text.
    if (a == "--register" && argc - i == 4)
      return ParseClsid(argv[i + 1], &clsid) ? Register(clsid, argv[i + 2], argv[i + 3]) : Usage();
    if (a == "--unregister" && argc - i == 3)
      return ParseClsid(argv[i + 1], &clsid) ? Unregister(clsid, argv[i + 2]) : Usage();
    if ((a == "--flags" || a == "--first") && more) {
      char* end = nullptr;
      // Base 0 accepts decimal, 0x and octal forms, so 0x10 and 16 are the same; trailing
      // characters such as in "16x" are refused.
      unsigned long v = std::strtoul(argv[++i], &end, 0);
      if (*end) return Usage();
      (a == "--flags" ? o.flags : o.first) = static_cast<UINT>(v);
    } else if (a == "--invoke" && i + 2 < argc) {
      invokeClass = argv[++i];
      char* end = nullptr;
      invokeOffset = static_cast<UINT>(std::strtoul(argv[++i], &end, 0));
      if (*end) return Usage();
    } else if (a == "--list") {
    } else if (a.rfind("--", 0) == 0) {
      return Usage();
    } else {
      std::string path;
      if (!SuitePath(argv[i], &path)) return 2;
      o.files.push_back(path);
    }
  }
  // Checked after the loop, since options and files may come in any order.
  if (o.files.empty()) return Usage();
  if (invokeClass) {
    if (!ParseClsid(invokeClass, &clsid)) return Usage();
    Handler h;
    if (!h.Load(clsid, o)) return 2;
    // The entry must exist before its command is run, so an offset the handler did not add ends
    // here with 1.
    if (FAILED(h.answer) || !h.Has(o, invokeOffset)) return 1;
    CMINVOKECOMMANDINFO info = {};
    info.cbSize = sizeof info;
    // The verb is the offset, not the menu id: with first 1 and offset 2 the entry has id 3, but
    // the handler is given 2.
    info.lpVerb = MAKEINTRESOURCEA(invokeOffset);
    info.nShow = SW_SHOWNORMAL;
    return SUCCEEDED(h.menu->InvokeCommand(&info)) ? 0 : 1;
  }
  int status = 0;
  for (const CLSID& id : RegisteredHandlers()) {
    // Made inside the loop, so each handler and its menu are released before the next one is
    // created.
    Handler h;
    if (!h.Load(id, o)) {
      std::fprintf(stderr, "shellmenu: %s: cannot create the handler\n", ClsidText(id).c_str());
      // One handler that cannot be made does not stop the others; the final status still reports
      // it.
      status = 2;
      continue;
    }
    h.List(ClsidText(id), o, out);
  }
  return status;
}

}  // namespace

// The names are copied into the object's block, so the vector need not outlive the call.
IDataObject* ShellMenuFileList(const std::vector<std::string>& files) {
  return new FileList(files);
}

int ShellMenuRun(int argc, char** argv, FILE* out) {
  HRESULT hr = CoInitialize(nullptr);
  int status = Run(argc, argv, out);
  // By now Run has returned and its Handler objects are destroyed, so their modules can be
  // unloaded while COM is still up.
  CoFreeUnusedLibraries();
  // Only a successful CoInitialize is balanced, which includes S_FALSE for a thread already
  // initialised; after a failure there is nothing to undo.
  if (SUCCEEDED(hr)) CoUninitialize();
  std::fflush(out);
  return status;
}
