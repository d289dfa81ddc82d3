// The style tree's state, shared by the tree dialog and its node pages.
#pragma once

#include "design_dialogs.h"

#define TREE_MAX_PAGES 10

typedef struct TreePage {
  HWND window;
  INT node, child;
  HTREEITEM item;
} TreePage;

typedef struct TreeState {
  DesignDialogParam* param;
  HWND* focusSlot;
  INT mode;  // 2 settings dialog 113; 0, 1 the design sheets' style page
  INT count;
  TreePage pages[TREE_MAX_PAGES];
  INT shown;
  INT loading;  // set while the pages are filled: their notifications are ignored
  HWND focus;   // dialog 113's focus window
} TreeState;

// The tree state of a tree dialog, and of the tree dialog holding a node page.
TreeState* TreeOf(HWND dialog);
TreeState* TreeOfNode(HWND page);
// A node page's change: DSM_CHECKCHANGED to the tree unless it is being filled.
void NodeChanged(HWND page);
// The node page 116 (no export).
INT_PTR CALLBACK ThumbNodeDlgProc(HWND, UINT, WPARAM, LPARAM);
