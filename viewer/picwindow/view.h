// Internal services of the view control's core (record, notifications, layout, rendering,
// selection) for the other parts of the library.
#pragma once

#include "picwindow.h"

// The messages of the kqImageProgress window that the control uses.
#define PRGM_SETCOLOR 0x8002
#define PRGM_RUNTASK 0x8006
#define PRGM_GETSTATE 0x8007
#define PRGM_STATE_RUNNING 2

// The task handed to the progress window with PRGM_RUNTASK.
struct ViewReadTask {
  DWORD reserved;  // 0
  int(CALLBACK* callback)(HWND, UINT, void*, void*);
  HWND window;
  UINT message;
  void* first;   // address of the variable that receives the DIB header
  void* second;  // address of the variable that receives the DIB bits
  int result;    // the callback's answer once the message returns
};

// This library's module (class instance, resources).
HMODULE ViewModule();

// The registered "IPI_Progress" (0 before the first control of the process).
UINT ViewProgressMessage();

// Whether the control has the preview style (IVS_FITWINDOW).
bool ViewIsPreview(HWND hwnd);

// Width and height of a picture (0, 0 for none).
SIZE ViewDibSize(const BITMAPINFOHEADER* header);

// The preview's target size (the area, or the picture fitted into it keeping its aspect
// ratio) and, with a picture, the zoom factors that give it.
void ViewFitTarget(ViewControlState* state, HWND hwnd);

// The depth of the shown picture's file for its title and properties: IVM_GETIMAGESIZE's answer,
// or the depth of the picture read when a reader answered 1 for a deeper picture.
int ViewFileDepth(HWND hwnd);
// The same for a record whose reader answered `answer`.
int ViewFileDepth(const ViewControlState& s, int answer);

// The record of a view control window, or null.
ViewControlState* ViewGetState(HWND hwnd);

// WM_NOTIFY with {control, control id, code} to the control's parent, wParam the control id.
LRESULT ViewNotifyParent(HWND hwnd, UINT code);

// The frames register "IPI_IsWindow" and "MSWHEEL_ROLLMSG" and tell the controls their
// numbers; until then (a process without a frame) a control answers neither.
void ViewSetFrameMessages(UINT isWindowMessage, UINT wheelRollMessage);
UINT ViewIsWindowMessage();
UINT ViewWheelRollMessage();

// Sends IPI_Progress {state} of `kind` to the control itself (it forwards it to the owner).
void ViewReportProgress(HWND hwnd, int kind, int state);

// The zoom of the render: a 24-bit picture of `target` size from `source`, filtered when it
// is smaller in both directions, else DIB_Zoom with the control's interpolation option;
// progress is reported as PROGRESS_OP_REDUCE or PROGRESS_OP_ZOOM. False when it fails (out
// then holds nothing).
bool ViewZoomPicture(HWND hwnd, const ViewControlState& state, const DibImage& source, SIZE target,
                     DibImage* out);

// An angle brought into 0..359 and cut down to a multiple of 90.
int ViewNormalizeAngle(int angle);

// Inflates a zlib-packed DIB from the start of `packed` into one block (header, colour table,
// bits) after checking the block against the header's sizes; false (nothing kept) for a
// short, lying or unreadable block. The block is freed with ViewFreeDib.
bool ViewUnpackDib(MemFile* packed, DibImage* out);

// The area a preview fills: its window rectangle with WS_THICKFRAME, else its client area.
SIZE ViewFitArea(HWND hwnd);

// Maps a rectangle of a picture from one orientation {mirror, angle} to another; `picture` is
// the size of the picture as built at `builtAngle`.
void ViewTransformRect(SIZE picture, int builtAngle, int fromMirror, int fromAngle, int toMirror,
                       int toAngle, RECT* rect);

// Frees a picture the record owns (DIB_Free of both parts) and clears the pair.
void ViewFreeDib(DibImage* image);

// Stores the shown picture when the current store is owed it (`storeOwed`): called before
// the picture changes in place or is freed, and before the store is read or swapped.
void ViewSettleStore(ViewControlState* s);

// The image lists of the menu icons, made by the first control of the process: 0 = list A
// (kqImage_CreateImageList(1002)), 1 = list B (kqImage_CreateImageList(0)).
HIMAGELIST ViewMenuImageList(int which);
