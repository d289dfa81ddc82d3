// The viewer plug-in: two menu categories for the viewer frames (host kinds PLGHOST_VIEWER and
// PLGHOST_WATERMARKVIEWER) of the plug-in menu host: five picture filters previewed live in
// the viewer's overlay (category 0) and opening a picture from a URL (category 1). Installed
// in the plug-in folder as viewerextras.dll; its dialogs and texts are its own resources.
#pragma once

#include <windows.h>

// Dialogs: the filters (the list box 256 holds the entries, item data = effect code) and the
// URL command.
#define IDD_VIEWEREXTRAS_MONOTONE 256
#define IDD_VIEWEREXTRAS_ARTCOLOR 257
#define IDD_VIEWEREXTRAS_EMBOSS 258
#define IDD_VIEWEREXTRAS_CANVAS 259
#define IDD_VIEWEREXTRAS_URL 260
#define IDD_VIEWEREXTRAS_BRIGHTCON 261

#define IDC_VIEWEREXTRAS_LIST 256        // filter entries (kqListBox)
#define IDC_VIEWEREXTRAS_URL 256         // the URL edit of dialog 260
#define IDC_VIEWEREXTRAS_PREVIEW 257     // "ﾌﾟﾚﾋﾞｭｰを表示" of the filter dialogs
#define IDC_VIEWEREXTRAS_NOCACHE 257     // "ｷｬｯｼｭを使用しない" of dialog 260
#define IDC_VIEWEREXTRAS_BRIGHTNESS 260  // track bars of dialog 261, -100 ... 100
#define IDC_VIEWEREXTRAS_CONTRAST 261

// The URL-opening flags of an open from the URL dialog; with the cache box ticked the
// no-cache bit is added.
#define VIEWEREXTRAS_URLFLAGS 0x40000010u
#define VIEWEREXTRAS_URLNOCACHE 0x80000000u

PF_BEGIN_DECLS
// The PLGMENU_ protocol of the plug-in menu host; every function answers 0 for a host kind
// other than 3 and 4.
// 2; also opens the image source's internet session (agent "viewerextras").
int PLGMENU_GetCategoryCount(int kind, int number);
// 5 for category 0, 1 for category 1, else 0.
int PLGMENU_GetProcCount(int kind, int number, int category);
// 0: no pictures.
int PLGMENU_GetImageList(int kind, int number, int category, int proc, HIMAGELIST* list,
                         int* index);
// 1 with the command's menu text in buffer (category 1 with another proc: 1 without text).
int PLGMENU_GetMenuText(int kind, int number, int category, int proc, int size, LPSTR buffer);
// 1 with the status text of string 10000 * (category + 1) + proc (empty when there is none).
int PLGMENU_LoadString(int kind, int number, int category, int proc, int size, LPSTR buffer);
// Category 0: 1 while the host window shows a picture; category 1: 1.
LRESULT PLGMENU_IsEnabled(int kind, int number, int category, int proc, HWND host, LPARAM data);
// Runs the command's dialog, owned by the host window: 1 (also when cancelled).
LRESULT PLGMENU_Execute(int kind, int number, int category, int proc, HWND host);
// 0.
int PLGMENU_DestroyImageList(HIMAGELIST list);
// Closes the image source's internet session.
int PLGMENU_Release(int kind, int number);
PF_END_DECLS
