// The dialogs: the viewer's modeless properties dialog (10000) and the modal resize (10006),
// drop (10007), version (10008) and options (10001, 10002 for a watermark view) dialogs.
// Callers fill the parameter records, run the dialog on this library's templates with the
// procedure named here and read the records back.
#pragma once

#include "picwindow.h"

#define IDD_VIEWPROPERTIES 10000
#define IDD_VIEWOPTIONS 10001
#define IDD_WATERMARKOPTIONS 10002
#define IDD_VIEWRESIZE 10006
#define IDD_VIEWDROP 10007
#define IDD_VIEWVERSION 10008

// Size tags of the records.
#define VIEWPROPERTIESPARAM_SIZE 16
#define RESIZEPARAM_SIZE 40
#define DROPCHOICEPARAM_SIZE 16
#define VIEWEROPTIONSPARAM_SIZE 316

// Creation parameter of the properties dialog (CreateDialogParam, owned by the control).
struct ViewPropertiesParam {
  DWORD size;  // VIEWPROPERTIESPARAM_SIZE
  HWND view;
};

// The resize dialog's record; one per process (ViewResizeParam), so that the aspect and
// method choices persist from one resize to the next.
struct ResizeParam {
  DWORD size;               // RESIZEPARAM_SIZE
  INT width, height;        // the picture's size
  INT newWidth, newHeight;  // proposal in, choice out
  INT keepAspect;           // 1 = one edit recomputes the other
  INT method;               // 0 nearest neighbour, 1 bilinear
  INT limitWidth, limitHeight;
  INT busy;  // 1 while the dialog rewrites its edits
};

// The drop dialog's record; one per process (ViewDropParam).
struct DropChoiceParam {
  DWORD size;  // DROPCHOICEPARAM_SIZE
  HWND view;
  INT choice;        // 0 embed as watermark data, 1 show here, 2 open new windows
  LPCSTR firstName;  // the first dropped name
};

struct VersionParam {
  HWND owner;  // the view control
  HINSTANCE module;
  LPCSTR bitmap;  // resource name of the picture shown (1001)
};

// The options dialog's record.
struct ViewerOptionsParam {
  DWORD size;  // VIEWEROPTIONSPARAM_SIZE
  HWND view;
  DWORD options;  // out: option bits with the dialog's choices
  INT limitWidth, limitHeight;
  COLORREF colors[3];  // foreground, background, progress (in and out)
  HBRUSH brushes[3];   // the swatches' brushes
  INT splashChoice;    // 0 unchanged, 1 default picture, 2 a chosen picture
  char splashFile[264];
  INT associations;  // 1 when file types can be associated
};

ResizeParam* ViewResizeParam();
DropChoiceParam* ViewDropParam();

INT_PTR CALLBACK ViewPropertiesDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK ViewResizeDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK ViewDropDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK ViewVersionDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK ViewOptionsDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
