// The settings dialog 113 and the style tree (pages 111/112 of the design sheets): a tree of
// node pages over the frame-wide part of the design.
#include <commctrl.h>
#include <string.h>

#include "design_dialogs.h"
#include "settings_tree.h"
#include "thumbgrid.h"
#include "uikit.h"

namespace {

// Runs a tree of node pages that edit one design record, either as the whole settings dialog (mode
// 2) or as a page inside another dialog. A TreeState kept in the window's DWLP_USER slot ties the
// parts together and is freed on WM_DESTROY. The first reload creates the pages and the tree, and
// later ones refill the existing pages. Node pages report edits through NodeChanged, which stays
// silent while the loading flag is set. The settings dialog does its own start-up and buttons and
// passes other messages to the style page's procedure.
struct NodeEntry {
  const char* title;
  int dialog;
  DLGPROC proc;
  int node, child;
};

// The node table (DSM_GETNODES): five nodes in the settings dialog, four on the style page.
int BuildNodes(const TreeState* t, NodeEntry* nodes) {
  // Folder frames have no check page. The longest list, image frame and mode 2, has eight entries,
  // so TREE_MAX_PAGES must be at least that.
  bool folders = BrowsesFolders(t->param->owner);
  int n = 0;
  nodes[n++] = {"ﾌｯﾀｰ､ﾂｰﾙﾋﾝﾄ", IDD_NODE_LABELS, kqImageOverViewSDI_StyleNodeDlg, 0, 0};
  nodes[n++] = {"ｻﾑﾈｲﾙ", IDD_NODE_THUMBS, ThumbNodeDlgProc, 1, 0};
  nodes[n++] = {"ｲﾒｰｼﾞﾌｧｲﾙ", IDD_NODE_FILETYPES, kqImageOverViewSDI_FileTypeNodeDlg, 1, 1};
  if (!folders) nodes[n++] = {"ﾁｪｯｸ", IDD_NODE_CHECK, kqImageOverViewSDI_ItemLeaf1Dlg, 1, 2};
  // The child number closes the gap left by the check page, so the pair (1, 2) means the check
  // page in an image frame but the save page in a folder frame.
  nodes[n++] = {"保存ｵﾌﾟｼｮﾝ", IDD_NODE_SAVE, kqImageOverViewSDI_SaveNodeDlg, 1, folders ? 2 : 3};
  bool windowPage = t->mode == 1 || folders;
  nodes[n++] = {"ﾕｰｻﾞｰｲﾝﾀｰﾌｪｲｽ", windowPage ? IDD_NODE_UI_WINDOW : IDD_NODE_UI,
                kqImageOverViewSDI_UINodeDlg, 2, 0};
  nodes[n++] = {"ﾊﾟﾌｫｰﾏﾝｽ", IDD_NODE_PERFORMANCE, kqImageOverViewSDI_PerformNodeDlg, 3, 0};
  if (t->mode == 2)
    nodes[n++] = {"ｽﾌﾟﾗｯｼｭｲﾒｰｼﾞ", IDD_NODE_SPLASH, kqImageOverViewSDI_SplashNodeDlg, 4, 0};
  return n;
}

HINSTANCE Resources(HWND owner) {
  auto* data = reinterpret_cast<FrameWindowData*>(kqSendMessage(owner, SDM_GETWINDOWDATA, 0, 0));
  if (data && data->resources) return data->resources;
  return albumwindow::Module();
}

void BuildTree(HWND dialog, TreeState* t) {
  NodeEntry nodes[TREE_MAX_PAGES];
  int count = BuildNodes(t, nodes);
  HWND tree = GetDlgItem(dialog, IDC_TREE);
  HWND holder = GetDlgItem(dialog, IDC_TREE_PAGEHOLDER);
  ShowWindow(holder, SW_HIDE);
  RECT place;
  GetWindowRect(holder, &place);
  // The holder's rectangle comes in screen coordinates. Mapping it as two points gives the
  // dialog's client coordinates, which child pages need.
  MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&place), 2);
  HINSTANCE resources = Resources(t->param->owner);
  HTREEITEM root = nullptr, parent = nullptr;
  t->loading = 1;
  for (int i = 0; i < count; ++i) {
    TreePage& entry = t->pages[t->count];
    entry.node = nodes[i].node;
    entry.child = nodes[i].child;
    // A page that could not be created keeps its tree item with a null window, so every later use
    // of the window is tested.
    entry.window =
        CreateDialogParamA(resources, MAKEINTRESOURCE(nodes[i].dialog), dialog, nodes[i].proc, 0);
    if (entry.window)
      SetWindowPos(entry.window, nullptr, place.left, place.top, 0, 0,
                   SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    TVINSERTSTRUCTA insert = {};
    // Child 0 entries hang under the first item, and higher child numbers hang under the latest
    // child 0 entry. So (1, 1) lands below (1, 0), which makes the order of the node table matter.
    insert.hParent = i == 0 ? TVI_ROOT : entry.child ? parent : root;
    insert.hInsertAfter = TVI_LAST;
    insert.item.mask = TVIF_TEXT | TVIF_PARAM;
    insert.item.pszText = const_cast<LPSTR>(nodes[i].title);
    // The item carries its index in t->pages, and SelectionChanged uses that to find the page
    // again.
    insert.item.lParam = t->count;
    entry.item =
        reinterpret_cast<HTREEITEM>(SendMessageA(tree, TVM_INSERTITEMA, 0, (LPARAM)&insert));
    if (i == 0) root = entry.item;
    if (entry.child == 0) parent = entry.item;
    ++t->count;
  }
  // Expanding has to wait until the children are inserted, since an item without children does not
  // expand.
  for (int i = 0; i < t->count; ++i)
    if (t->pages[i].child == 0)
      SendMessageA(tree, TVM_EXPAND, TVE_EXPAND, (LPARAM)t->pages[i].item);
  // If no page matches the remembered pair, for instance because this frame lacks it, the first
  // page is shown.
  int shown = 0;
  for (int i = 0; i < t->count; ++i)
    if (t->pages[i].node == t->param->remembered1 && t->pages[i].child == t->param->remembered2)
      shown = i;
  for (int i = 0; i < t->count; ++i)
    if (t->pages[i].window) ShowWindow(t->pages[i].window, i == shown ? SW_SHOW : SW_HIDE);
  // Set before the caret moves: the selection notice then finds its index equal to t->shown and
  // returns without touching the remembered pair.
  t->shown = shown;
  SendMessageA(tree, TVM_SELECTITEM, TVGN_CARET, (LPARAM)t->pages[shown].item);
  t->loading = 0;
}

// A value of true for first builds the tree if there are no pages yet. Each page is then told to
// refill its controls from the design, with loading set so that the resulting notifications do not
// count as edits.
void Refresh(HWND dialog, TreeState* t, bool first) {
  if (first && t->count == 0) BuildTree(dialog, t);
  t->loading = 1;
  for (int i = 0; i < t->count; ++i)
    if (t->pages[i].window) kqSendMessage(t->pages[i].window, DSM_RELOADPAGES, first, 0);
  t->loading = 0;
  if (first && t->focusSlot) *t->focusSlot = GetDlgItem(dialog, IDC_TREE);
}

void SelectionChanged(TreeState* t, const NMTREEVIEWA* change) {
  int index = static_cast<int>(change->itemNew.lParam);
  // The range test also protects the page lookup below, and a notice for the page already shown is
  // ignored.
  if (index < 0 || index >= t->count || index == t->shown) return;
  if (t->pages[t->shown].window) ShowWindow(t->pages[t->shown].window, SW_HIDE);
  if (t->pages[index].window) ShowWindow(t->pages[index].window, SW_SHOW);
  t->shown = index;
  // Written to the caller's record, so a later tree opened with the same record starts on this
  // page.
  t->param->remembered1 = t->pages[index].node;
  t->param->remembered2 = t->pages[index].child;
}

}  // namespace

TreeState* TreeOf(HWND dialog) {
  return reinterpret_cast<TreeState*>(GetWindowLongPtrA(dialog, DWLP_USER));
}

// Works because node pages are created as direct children of the tree dialog.
TreeState* TreeOfNode(HWND page) { return TreeOf(GetParent(page)); }

void NodeChanged(HWND page) {
  TreeState* t = TreeOfNode(page);
  if (!t || t->loading) return;
  kqSendMessage(GetParent(page), DSM_CHECKCHANGED, 0, 0);
}

PF_EXTERN_C PF_API INT_PTR CALLBACK kqImageOverViewSDI_StyleDlgEx(HWND dialog, UINT message,
                                                                  WPARAM wParam,
                                                                  LPARAM lParam) try {
  if (message == WM_INITDIALOG) {
    auto* param = reinterpret_cast<DesignPageParam*>(lParam);
    TreeState* t = nullptr;
    // Without a record or memory there is nothing to run the page on, so the window removes
    // itself.
    if (!param || !kqAlloc(nullptr, sizeof(TreeState), &t)) {
      DestroyWindow(dialog);
      return FALSE;
    }
    t->param = param->param;
    t->focusSlot = param->focusSlot;
    t->mode = param->mode;
    // Must come before the reload, which re-enters this procedure and looks the state up in this
    // slot.
    SetWindowLongPtrA(dialog, DWLP_USER, reinterpret_cast<LONG_PTR>(t));
    SendMessageA(dialog, DSM_RELOADPAGES, 1, 0);
    // The slot was filled by the first reload. Returning FALSE afterwards keeps the dialog manager
    // from moving the focus elsewhere.
    if (t->focusSlot && *t->focusSlot) SetFocus(*t->focusSlot);
    return FALSE;
  }
  if (message == WM_HELP) {
    ShowContextHelp(reinterpret_cast<const HELPINFO*>(lParam));
    return TRUE;
  }
  TreeState* t = TreeOf(dialog);
  if (!t) return FALSE;
  switch (message) {
    case DSM_RELOADPAGES:
      Refresh(dialog, t, wParam == 1);
      return 0;
    case DSM_CHECKCHANGED:
      // The style page passes the change on to its owner. The settings dialog has no use for it,
      // as its edits wait in the record until OK.
      if (t->mode != 2) kqSendOwner(dialog, DSM_CHECKCHANGED, 0, 0);
      return 0;
    case WM_NOTIFY: {
      auto* header = reinterpret_cast<const NMHDR*>(lParam);
      if (header->idFrom == IDC_TREE && header->code == (UINT)TVN_SELCHANGEDA)
        SelectionChanged(t, reinterpret_cast<const NMTREEVIEWA*>(lParam));
      return FALSE;
    }
    case WM_DESTROY:
      kqFree(t);
      SetWindowLongPtrA(dialog, DWLP_USER, 0);
      return FALSE;
  }
  return FALSE;
}
PF_BOUNDARY(FALSE)

PF_EXTERN_C PF_API INT_PTR CALLBACK kqImageOverViewSDI_InitParamsDlgEx(HWND dialog, UINT message,
                                                                       WPARAM wParam,
                                                                       LPARAM lParam) try {
  if (message == WM_INITDIALOG) {
    auto* param = reinterpret_cast<DesignDialogParam*>(lParam);
    TreeState* t = nullptr;
    if (!param || !kqAlloc(nullptr, sizeof(TreeState), &t)) {
      EndDialog(dialog, IDCANCEL);
      return TRUE;
    }
    t->param = param;
    // Here the focus slot is the state's own field, whereas the style page gets one from its
    // caller.
    t->focusSlot = &t->focus;
    t->mode = 2;
    SetWindowLongPtrA(dialog, DWLP_USER, reinterpret_cast<LONG_PTR>(t));
    param->design.size = FRAMEDESIGN_SIZE;
    // The record has to be filled from the owner before the reload, because the pages read their
    // controls from it.
    kqSendMessage(param->owner, SDM_GETDESIGN, 0, (LPARAM)&param->design);
    kqLayoutWindow(dialog, GetParent(dialog), 5, 0);
    SendMessageA(dialog, DSM_RELOADPAGES, 1, 0);
    if (t->focus) SetFocus(t->focus);
    return FALSE;
  }
  INT_PTR wheel = 0;
  if (ForwardWheel(dialog, message, wParam, lParam, &wheel)) return wheel;
  TreeState* t = TreeOf(dialog);
  if (t && message == WM_COMMAND) {
    switch (LOWORD(wParam)) {
      case IDOK:
        // The dialog stays open when ApplySettings returns false, with the edits still in the
        // record.
        if (ApplySettings(t->param->owner, &t->param->design)) EndDialog(dialog, IDOK);
        return TRUE;
      case IDCANCEL:
        EndDialog(dialog, IDCANCEL);
        return TRUE;
      case IDC_INSTALLDEFAULTS:
        ReadInstallSettings(t->param->owner, &t->param->design);
        // Sent with 0, so the existing pages are refilled without building the tree or changing
        // the focus slot.
        SendMessageA(dialog, DSM_RELOADPAGES, 0, 0);
        return TRUE;
    }
  }
  return kqImageOverViewSDI_StyleDlgEx(dialog, message, wParam, lParam);
}
PF_BOUNDARY(FALSE)
