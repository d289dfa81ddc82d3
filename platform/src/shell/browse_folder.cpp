// The folder browser (SHBrowseForFolderA): a tree of the desktop, the home folder and the
// drives, filled as folders are expanded.
#include <algorithm>
#include <cstring>
#include <memory>

#include "commdlg/commdlg_internal.h"
#include "kernel/files_internal.h"
#include "kernel/paths_internal.h"
#include "shell/shell_internal.h"

namespace pf::shell {
namespace {

constexpr int kTree = 14145, kTitle = 14146, kStatus = 14147;

// The status line is created without WS_VISIBLE; BrowseProc shows it only when the caller set
// BIF_STATUSTEXT.
const PF_DLGITEM kItems[] = {
    {"STATIC", SS_LEFT | WS_VISIBLE, 0, 7, 4, 198, 20, kTitle, ""},
    {"STATIC", SS_LEFT | SS_NOPREFIX, 0, 7, 24, 198, 8, kStatus, ""},
    {WC_TREEVIEWA,
     TVS_HASBUTTONS | TVS_HASLINES | TVS_SHOWSELALWAYS | WS_BORDER | WS_TABSTOP | WS_VISIBLE, 0, 7,
     34, 198, 130, kTree, nullptr},
    {"BUTTON", BS_DEFPUSHBUTTON | WS_TABSTOP | WS_VISIBLE, 0, 96, 170, 50, 14, IDOK, "OK"},
    {"BUTTON", BS_PUSHBUTTON | WS_TABSTOP | WS_VISIBLE, 0, 155, 170, 50, 14, IDCANCEL,
     "キャンセル"},
};
const PF_DLGTEMPLATE kDialog =
    PF_DIALOG_TEMPLATE(DS_MODALFRAME | DS_SETFONT | WS_POPUP | WS_CAPTION | WS_SYSMENU, 212, 190,
                       "フォルダの参照", 9, "ＭＳ Ｐゴシック", kItems);

// What one tree item stands for. The item's lParam points at its Node, so a Node must live as long
// as the item does.
struct Node {
  Bytes list;        // the item's ID list
  std::string path;  // its suite path; empty for a virtual folder
  // Set at the first Fill, so expanding or searching the folder again adds no second set of
  // children; its contents are not read again until Build starts over.
  bool filled = false;
};

// The state of one call. It lives on the stack of SHBrowseForFolderA and is attached to the
// dialog, so it outlasts the window and `chosen` can still be read after the dialog has closed.
struct Browser {
  BROWSEINFOA* bi;
  HWND dlg = nullptr, tree = nullptr;
  HIMAGELIST pictures = nullptr;
  // Held through unique_ptr so that a Node keeps its address when the vector grows; the tree's
  // items hold those addresses.
  std::vector<std::unique_ptr<Node>> nodes;
  bool quiet = false;  // selection changes are not reported
  // Whether a selection has reached Selected since Initialise cleared this.
  bool reported = false;
  // Points into `nodes`; set at WM_DESTROY, null when nothing was selected.
  Node* chosen = nullptr;
};

Browser* Of(HWND dlg) { return cdlg::Attached<Browser>(dlg); }

// Null for a null item or when the tree does not know the item, so callers can pass on the result
// of Next unchecked.
Node* NodeOf(Browser& b, HTREEITEM item) {
  TVITEMA it{};
  it.mask = TVIF_PARAM | TVIF_HANDLE;
  it.hItem = item;
  if (!item || !SendMessageA(b.tree, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&it)))
    return nullptr;
  return reinterpret_cast<Node*>(it.lParam);
}

// `children` only decides whether the item gets an expand button. Folders get one without being
// looked into, and Fill takes it away again if nothing turns up.
HTREEITEM Insert(Browser& b, HTREEITEM parent, const std::string& text, Bytes list,
                 std::string path, int picture, bool children) {
  b.nodes.push_back(std::make_unique<Node>(Node{std::move(list), std::move(path)}));
  TVINSERTSTRUCTA ins{};
  ins.hParent = parent;
  ins.hInsertAfter = TVI_LAST;
  ins.item.mask = TVIF_TEXT | TVIF_PARAM | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_CHILDREN;
  ins.item.pszText = const_cast<char*>(text.c_str());
  ins.item.iImage = ins.item.iSelectedImage = picture;
  ins.item.cChildren = children ? 1 : 0;
  ins.item.lParam = reinterpret_cast<LPARAM>(b.nodes.back().get());
  return reinterpret_cast<HTREEITEM>(
      SendMessageA(b.tree, TVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&ins)));
}

// Avoids a doubled separator: "C:\" and "Temp" give "C:\Temp", and "C:\Temp" and "a" give
// "C:\Temp\a".
std::string Child(const std::string& folder, const std::string& name) {
  return EndsWithSeparator(folder.c_str()) ? folder + name : folder + "\\" + name;
}

// Adds the subfolders of a folder item, sorted without regard to case.
void Fill(Browser& b, HTREEITEM item) {
  Node* node = NodeOf(b, item);
  // A virtual folder has no path to search; its children were put in by Build.
  if (!node || node->filled || node->path.empty()) return;
  node->filled = true;
  std::vector<std::string> names;
  WIN32_FIND_DATAA fd;
  HANDLE h = FindFirstFileA(Child(node->path, "*").c_str(), &fd);
  if (h != INVALID_HANDLE_VALUE) {
    do {
      std::string n = fd.cFileName;
      // Files, hidden folders and the entries for the folder itself and its parent are left out.
      if ((fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && n != "." && n != ".." &&
          !(fd.dwFileAttributes & FILE_ATTRIBUTE_HIDDEN))
        names.push_back(std::move(n));
    } while (FindNextFileA(h, &fd));
    FindClose(h);
  }
  std::sort(names.begin(), names.end(), [](const std::string& x, const std::string& y) {
    return lstrcmpiA(x.c_str(), y.c_str()) < 0;
  });
  for (auto& n : names) {
    std::string path = Child(node->path, n);
    Insert(b, item, n, IdListFromPath(path, true), path, cdlg::kFolderPicture, true);
  }
  // Also reached when the folder could not be read. With TVIF_CHILDREN as the mask and cChildren
  // zero, the item loses its expand button.
  if (names.empty()) {
    TVITEMA it{};
    it.mask = TVIF_CHILDREN | TVIF_HANDLE;
    it.hItem = item;
    SendMessageA(b.tree, TVM_SETITEMA, 0, reinterpret_cast<LPARAM>(&it));
  }
}

void Callback(Browser& b, UINT msg, LPARAM lp) {
  if (b.bi->lpfn) b.bi->lpfn(b.dlg, msg, lp, b.bi->lParam);
}

// `how` is a TVGN_ code; for TVGN_ROOT the item may be null.
HTREEITEM Next(Browser& b, HTREEITEM item, UINT how) {
  return reinterpret_cast<HTREEITEM>(
      SendMessageA(b.tree, TVM_GETNEXTITEM, how, reinterpret_cast<LPARAM>(item)));
}

// The roots: the caller's folder alone, or the desktop with the home folder and My Computer
// with the drives.
void Build(Browser& b) {
  // Emptying the tree and selecting the first item change the selection; while this is set,
  // Selected passes none of that on to the caller.
  b.quiet = true;
  // The items go before the nodes, because their lParams point at them.
  SendMessageA(b.tree, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(TVI_ROOT));
  b.nodes.clear();
  char path[MAX_PATH];
  const BROWSEINFOA& bi = *b.bi;
  // The size in bytes with the two-byte terminator, so a list of more than 2 bytes names something
  // below the desktop.
  size_t rootSize =
      bi.pidlRoot ? IdListLength(reinterpret_cast<const uint8_t*>(bi.pidlRoot), 0x10000) : 0;
  HTREEITEM first;
  if (rootSize > 2 && SHGetPathFromIDListA(bi.pidlRoot, path)) {
    const uint8_t* p = reinterpret_cast<const uint8_t*>(bi.pidlRoot);
    std::string name = path + cdlg::NameOffset(path);
    // A path with nothing after its name offset is shown whole.
    first = Insert(b, TVI_ROOT, name.empty() ? path : name, Bytes(p, p + rootSize), path,
                   cdlg::kFolderPicture, true);
  } else {
    std::string desktop =
        SHGetPathFromIDListA(reinterpret_cast<LPCITEMIDLIST>(EmptyIdList().data()), path) ? path
                                                                                          : "";
    first =
        Insert(b, TVI_ROOT, "デスクトップ", EmptyIdList(), desktop, cdlg::kScreenPicture, false);
    char home[MAX_PATH];
    const char* linuxHome = getenv("HOME");
    // Without HOME, or when it has no suite path that fits the buffer, the tree simply lacks this
    // item.
    if (linuxHome && PfFromLinuxPath(linuxHome, home, sizeof home)) {
      std::string h = home;
      Insert(b, first, h.substr(cdlg::NameOffset(h)), IdListFromPath(h, true), h,
             cdlg::kFolderPicture, true);
    }
    // The empty path marks the item as virtual: Fill leaves it alone and FindPath recognises it by
    // that.
    HTREEITEM computer = Insert(b, first, "マイ コンピュータ", VirtualFolderIdList(kMyComputer), "",
                                cdlg::kScreenPicture, false);
    DWORD drives = GetLogicalDrives();
    for (int i = 0; i < 26; ++i) {
      // Bit 0 is drive A. A mask of 4 has only bit 2 set, so i = 2 gives the path "C:\" and the
      // label "C:".
      if (!(drives >> i & 1)) continue;
      std::string root = {static_cast<char>('A' + i), ':', '\\'};
      Insert(b, computer, root.substr(0, 2), IdListFromPath(root, true), root, cdlg::kDrivePicture,
             true);
    }
    SendMessageA(b.tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(first));
    SendMessageA(b.tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(computer));
  }
  SendMessageA(b.tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(first));
  b.quiet = false;
}

// Fills the parent first, so a folder that was never expanded can be searched too. With `byPath`
// the whole path is compared, as for drives ("C:\"); otherwise only its last component, so "temp"
// finds "C:\Temp". Case does not matter.
HTREEITEM FindChild(Browser& b, HTREEITEM parent, const std::string& name, bool byPath) {
  Fill(b, parent);
  for (HTREEITEM c = Next(b, parent, TVGN_CHILD); c; c = Next(b, c, TVGN_NEXT)) {
    Node* n = NodeOf(b, c);
    if (!n) continue;
    std::string key = n->path;
    if (!byPath) key = key.substr(cdlg::NameOffset(key));
    if (lstrcmpiA(key.c_str(), name.c_str()) == 0) return c;
  }
  return nullptr;
}

// The item of a suite path: a drive under My Computer, then one folder per component.
HTREEITEM FindPath(Browser& b, const std::string& raw) {
  char full[MAX_PATH];
  DWORD n = GetFullPathNameA(raw.c_str(), sizeof full, full, nullptr);
  // A result as large as the buffer or larger means the full path did not fit.
  if (!n || n >= sizeof full) return nullptr;
  std::string path(full, n);
  HTREEITEM root = Next(b, nullptr, TVGN_ROOT);
  Node* rn = NodeOf(b, root);
  if (!rn) return nullptr;
  std::string base = rn->path;
  HTREEITEM at = root;
  if (!b.bi->pidlRoot || base.empty()) {  // the desktop: through the drives
    HTREEITEM computer = nullptr;
    for (HTREEITEM c = Next(b, root, TVGN_CHILD); c; c = Next(b, c, TVGN_NEXT))
      if (NodeOf(b, c)->path.empty()) computer = c;
    if (!computer || path.size() < 3) return nullptr;
    // For "C:\Temp\a" this looks for the drive "C:\", which leaves "Temp" and "a" to be walked
    // below.
    at = FindChild(b, computer, path.substr(0, 3), true);
    base = path.substr(0, 3);
  }
  // Under a root chosen by the caller, a path that does not begin with the root's own path is not
  // in the tree.
  if (!at || path.size() < base.size() ||
      lstrcmpiA(path.substr(0, base.size()).c_str(), base.c_str()))
    return nullptr;
  for (std::string& part : SplitSjisPath(path.substr(base.size()), false)) {
    at = FindChild(b, at, part, false);
    if (!at) return nullptr;
  }
  return at;
}

// A list with a file system path is found by that path, which fills folders on the way. Others are
// compared byte for byte with the items already there; the empty list takes this way too and
// matches the desktop at once.
HTREEITEM FindList(Browser& b, LPCITEMIDLIST list) {
  char path[MAX_PATH];
  if (SHGetPathFromIDListA(list, path) &&
      IdListLength(reinterpret_cast<const uint8_t*>(list), 0x10000) > 2)
    return FindPath(b, path);
  size_t size = IdListLength(reinterpret_cast<const uint8_t*>(list), 0x10000);
  std::vector<HTREEITEM> todo = {Next(b, nullptr, TVGN_ROOT)};
  while (!todo.empty()) {  // the desktop and the virtual folders, which are near the top
    HTREEITEM it = todo.back();
    todo.pop_back();
    if (!it) continue;
    Node* n = NodeOf(b, it);
    if (n && n->list.size() == size && std::memcmp(n->list.data(), list, size) == 0) return it;
    for (HTREEITEM c = Next(b, it, TVGN_CHILD); c; c = Next(b, c, TVGN_NEXT))
      if (NodeOf(b, c) && NodeOf(b, c)->path.empty()) todo.push_back(c);
    // A list of 2 bytes is only the terminator, which is the desktop: its children are searched
    // whether or not they have a path.
    if (n && n->list.size() == 2) {
      for (HTREEITEM c = Next(b, it, TVGN_CHILD); c; c = Next(b, c, TVGN_NEXT)) todo.push_back(c);
    }
  }
  return nullptr;
}

void Selected(Browser& b, HTREEITEM item) {
  Node* n = NodeOf(b, item);
  if (!n || b.quiet) return;
  // With BIF_RETURNONLYFSDIRS, OK is greyed for items without a path, such as My Computer. This
  // comes before the callback, so a BFFM_ENABLEOK sent from there has the last word.
  if (HWND ok = GetDlgItem(b.dlg, IDOK))
    EnableWindow(ok, !(b.bi->ulFlags & BIF_RETURNONLYFSDIRS) || !n->path.empty());
  b.reported = true;
  // The list still belongs to the node; the callback gets a pointer that holds only until the tree
  // is rebuilt.
  Callback(b, BFFM_SELCHANGED, reinterpret_cast<LPARAM>(n->list.data()));
}

// The caller may choose a folder while handling BFFM_INITIALIZED. That selection is then reported
// through TVN_SELCHANGED and sets `reported`; only if none was does the item selected by Build get
// reported here, so the caller hears of a starting selection either way.
void Initialise(Browser& b) {
  b.tree = GetDlgItem(b.dlg, kTree);
  Build(b);
  b.reported = false;
  Callback(b, BFFM_INITIALIZED, 0);
  if (!b.reported)
    Selected(b, reinterpret_cast<HTREEITEM>(SendMessageA(b.tree, TVM_GETNEXTITEM, TVGN_CARET, 0)));
}

INT_PTR CALLBACK BrowseProc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
  Browser* bp = Of(dlg);
  if (msg == WM_INITDIALOG) {
    if (!bp) {  // the first time; later ones rebuild the tree
      bp = reinterpret_cast<Browser*>(lp);
      bp->dlg = dlg;
      cdlg::Attach(dlg, bp);
      SetDlgItemTextA(dlg, kTitle, bp->bi->lpszTitle ? bp->bi->lpszTitle : "");
      if (bp->bi->ulFlags & BIF_STATUSTEXT) ShowWindow(GetDlgItem(dlg, kStatus), SW_SHOWNA);
      bp->pictures = cdlg::SmallPictures();
      SendMessageA(GetDlgItem(dlg, kTree), TVM_SETIMAGELIST, TVSIL_NORMAL,
                   reinterpret_cast<LPARAM>(bp->pictures));
    }
    Initialise(*bp);
    return TRUE;
  }
  if (!bp) return FALSE;
  Browser& b = *bp;
  switch (msg) {
    case WM_NOTIFY: {
      auto* nm = reinterpret_cast<NMTREEVIEWA*>(lp);
      if (nm->hdr.idFrom != kTree) return FALSE;
      // The subfolders are inserted before the item opens; returning FALSE lets the expansion go
      // on.
      if (nm->hdr.code == TVN_ITEMEXPANDINGA) Fill(b, nm->itemNew.hItem);
      if (nm->hdr.code == TVN_SELCHANGEDA) Selected(b, nm->itemNew.hItem);
      return FALSE;
    }
    case WM_COMMAND:
      if (LOWORD(wp) == IDOK || LOWORD(wp) == IDCANCEL) {
        EndDialog(dlg, LOWORD(wp));
        return TRUE;
      }
      return FALSE;
    // A nonzero wParam means lParam is a path, zero means it is an ID list. If the item is not
    // found, the selection stays as it was.
    case BFFM_SETSELECTIONA: {
      HTREEITEM item = wp ? FindPath(b, reinterpret_cast<LPCSTR>(lp))
                          : FindList(b, reinterpret_cast<LPCITEMIDLIST>(lp));
      if (item) {
        for (HTREEITEM p = Next(b, item, TVGN_PARENT); p; p = Next(b, p, TVGN_PARENT))
          SendMessageA(b.tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(p));
        // Unlike in Build, `quiet` is off here, so the change is reported to the caller's
        // callback.
        SendMessageA(b.tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(item));
        SendMessageA(b.tree, TVM_ENSUREVISIBLE, 0, reinterpret_cast<LPARAM>(item));
      }
      return TRUE;
    }
    case BFFM_ENABLEOK:
      if (HWND ok = GetDlgItem(dlg, IDOK)) EnableWindow(ok, lp != 0);
      return TRUE;
    case BFFM_SETSTATUSTEXTA:
      SetDlgItemTextA(dlg, kStatus, reinterpret_cast<LPCSTR>(lp));
      return TRUE;
    // The dialog gets this message before its child windows are destroyed, so the tree can still
    // be asked for its selection. It runs for Cancel as well; the button is looked at in
    // SHBrowseForFolderA.
    case WM_DESTROY: {
      b.chosen = b.tree && IsWindow(b.tree)
                     ? NodeOf(b, reinterpret_cast<HTREEITEM>(
                                     SendMessageA(b.tree, TVM_GETNEXTITEM, TVGN_CARET, 0)))
                     : nullptr;
      if (b.chosen && b.bi->pszDisplayName) {
        TVITEMA it{};
        it.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_HANDLE;
        it.hItem =
            reinterpret_cast<HTREEITEM>(SendMessageA(b.tree, TVM_GETNEXTITEM, TVGN_CARET, 0));
        // The tree writes the item's text straight into the caller's buffer, which must hold
        // MAX_PATH bytes.
        it.pszText = b.bi->pszDisplayName;
        it.cchTextMax = MAX_PATH;
        SendMessageA(b.tree, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&it));
        b.bi->iImage = it.iImage;
      }
      return FALSE;
    }
  }
  return FALSE;
}

}  // namespace
}  // namespace pf::shell

// Returns a list the caller must release with CoTaskMemFree, or null on Cancel, with nothing
// selected, or when memory runs out.
PF_EXTERN_C PF_API LPITEMIDLIST SHBrowseForFolderA(LPBROWSEINFOA lpbi) try {
  if (!lpbi) return nullptr;
  pf::shell::Browser b{lpbi};
  INT_PTR r = pf::cdlg::RunFrame(pf::shell::kDialog, lpbi->hwndOwner, PF_COMMONDLG_BROWSEFOLDER,
                                 pf::shell::BrowseProc, reinterpret_cast<LPARAM>(&b));
  // The tree does not own its image list, so it is destroyed here, once the dialog is done with
  // it.
  ImageList_Destroy(b.pictures);
  if (r != IDOK || !b.chosen) return nullptr;
  // A copy is needed because the nodes are destroyed with `b` on return.
  void* out = CoTaskMemAlloc(b.chosen->list.size());
  if (out) std::memcpy(out, b.chosen->list.data(), b.chosen->list.size());
  return static_cast<LPITEMIDLIST>(out);
}
PF_BOUNDARY(nullptr)
