// The view: the contract of the view control's folder with the rest of the library. The
// control's record (ViewControlState, private to this library: picwindow.h is the public
// contract) and the core's services (notifications, layout, rendering, selection). The load
// sequence is described where it starts, in view_load.cpp.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "picwindow.h"
#include "store_state.h"

// A temporary file of the control ("THV" in the temporary folder, no sharing) as a
// file-backed MemFile; closed and deleted when the holder goes.
struct ViewTempFile {
  std::string name;
  MemFile* file = nullptr;
  ViewTempFile() = default;
  ViewTempFile(const ViewTempFile&) = delete;
  ViewTempFile& operator=(const ViewTempFile&) = delete;
  ~ViewTempFile() { Close(); }
  bool Create();  // false when the file cannot be made (nothing held then)
  void Close();   // closes and deletes the file; nothing when none is held
};

// Where the shown picture stands in the load sequence (view_load.cpp): named and still to be
// read from its file, read (the stored picture is current), or rendered for the screen.
enum ViewLoadState : int { kLoadToRead = 0, kLoadRead = 1, kLoadRendered = 2 };

// The view control's record, hung on window slot 0 from WM_CREATE to WM_DESTROY. Texts are
// strings (an empty file name means none); owned pictures are freed through IVM_FREEIMAGE.
struct ViewControlState {
  DWORD kind = 0;
  HWND notifyWindow = nullptr;  // 0 = the parent
  HWND frameWindow = nullptr;
  int notifyId = 0;
  int silent = 0;
  WORD displayDepth = 0;  // of the last render; 0 = none yet
  WORD colorTableSize = 0;
  std::vector<RGBQUAD> colorTable;  // 256 entries once it exists
  WORD whiteIndex = 0;
  WORD blackIndex = 0;
  HPALETTE palette = nullptr;
  int paletteOwned = 0;
  int cubePalette = 0;
  int bitCount = 0;      // as the reader reported it
  int readDepth = 0;     // bits per pixel of the picture the last read gave (0: none)
  DibImage picture{};    // as shown: orientation and display filter applied
  DibImage alphaMask{};  // 8-bit mask, may be null
  DibImage zoomed{};     // at the zoomed size (may be the picture)
  DibImage screen{};     // what is painted (may be the zoomed picture or the picture)
  SIZE zoomLimit{};
  SIZE zoomedSize{};
  POINT scroll{};  // -1, -1 = centre at the next layout
  SIZE visible{};
  SIZE target{};
  POINT origin{};
  int lineStep = 0;
  POINT zoom{};  // 16.16 fixed point per axis
  DWORD options = 0;
  std::string fileName;
  int layoutValid = 0;
  BY_HANDLE_FILE_INFORMATION fileInfo{};
  int imageIndex = 0;
  int readParamCount = 0;
  int readParams[3] = {};
  int fileType = 0;
  int readType = 0;
  int listCount = 0;
  int listPosition = 0;
  int filter = 0;
  int angle = 0;
  int mirror = 0;
  HWND tooltip = nullptr;
  int tooltipActive = 0;
  HMODULE resourceModule = nullptr;
  POINT renderZoom{};
  SIZE renderTarget{};
  int builtFilter = 0;
  int builtAngle = 0;
  int builtMirror = 0;
  COLORREF builtForeground = 0;
  ViewLoadState loadState = kLoadToRead;
  SIZE pictureSize{};
  int tool = 0;
  RECT selection{};  // picture pixels, right and bottom exclusive; all 0 = none
  POINT dragAnchor{};
  POINT dragPoint{};
  UINT scrollTimer = 0;
  int lastPopupCommand = 0;
  int tracking = 0;
  POINT dragWindowPos{};
  RECT frameRect{};                  // selection frame in screen-picture pixels
  std::vector<BYTE> frameStrips[4];  // pixels under the left, top, right, bottom edges
  UINT frameTimer = 0;
  WORD dashPhase = 0;
  int lockFlags = 0;
  DibImage locked{};
  std::shared_ptr<void> printSettings;  // made by the print command with its own deleter
  HWND propertiesDialog = nullptr;
  void* ownerData = nullptr;
  std::string nameCopy;
  HWND progressWindow = nullptr;
  COLORREF progressColor = 0;
  COLORREF foregroundColor = 0;
  COLORREF backgroundColor = 0;
  WORD frameHidden = 0;
  WORD pictureCurrent = 0;
  int modified = 0;
  int embedResult = 0;
  StegoEmbedParam stego{};          // watermark settings (list and password owned)
  StegoFileHeader preparedItems{};  // owned
  DWORD payloadLength = 0;
  BYTE* payload = nullptr;  // owned
  int embeddableSize = 0;
  ViewTempFile storeFiles[2];
  MemFile* currentStore = nullptr;  // one of the two store files
  std::string mutexName;            // "KQPICWINDOW" + window handle in decimal
  HANDLE mutex = nullptr;
  int undoAvailable = 0;
  int undoState[3] = {};         // angle, mirror, stores swapped
  MemFile* undoStore = nullptr;  // the other store file
  // The current store is owed `picture`: a picture read from a file and shown as read is stored
  // only when it is about to change or go, or when the store is read (ViewSettleStore).
  int storeOwed = 0;
  int rebuildForced = 0;
  ViewTempFile overlayFile;
  DibImage overlay{};
  DWORD overlayFlags = 0;  // OVERLAY_*
  int loading = 0;
  int keepView = 0;
  HWND reportDialog = nullptr;

  bool watermarkClass = false;  // created as kqImageWaterMarkView

  // The store worker (thread, its wait, undo bookkeeping). Declared last so that it is
  // destroyed first: its destructor stops and joins the worker before the store files and
  // the rest of the record go.
  StoreState store;
};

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
