// The viewer windows: the image view control (window classes kqImageView and
// kqImageWaterMarkView), driven by its private messages IVM_* (0x7100-0x72FF) and reporting
// with WM_NOTIFY codes IVN_*; the viewer frames (kqImageViewSDI, kqImageWaterMarkViewSDI)
// that hold one control each and answer the frame messages 0x7140-0x714A; the process-wide
// list of frames and the viewers' system parameters.
//
// Records that callers fill carry a size field whose value is a version tag (the *_SIZE
// constants), checked by the receiver; it is not sizeof on this 64-bit build.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include "basekit.h"  // MemFile
#include "pixcore.h"  // DibImage
#include "viewrecords.h"

// ---- Window classes ------------------------------------------------------------------------
#define IMAGEVIEW_CLASS "kqImageView"
#define WATERMARKVIEW_CLASS "kqImageWaterMarkView"
#define IMAGEVIEWSDI_CLASS "kqImageViewSDI"
#define WATERMARKVIEWSDI_CLASS "kqImageWaterMarkViewSDI"

// ---- View control: style bits (low word of the window style) ---------------------------------
#define IVS_MULTI 0x1      // multi-image control: kind CTLKIND_MULTI unless the record names one
#define IVS_FITWINDOW 0x2  // preview: the picture is fitted into the window
#define IVS_STRETCH 0x4    // with IVS_FITWINDOW: fill the window, aspect ratio not kept
#define IVS_SAVESTYLE 0x8  // read by the save command only

// Control kinds (IVM_GETKIND, IPI_IsWindow).
#define CTLKIND_SINGLE 512
#define CTLKIND_MULTI 768
#define CTLKIND_WATERMARK 1024
#define CTLKIND_WMPREVIEW 1280

// Option bits (IVM_SETOPTIONS, ini key "Option").
#define IVOPT_NOFILTER 0x1
#define IVOPT_COPYMODE 0x2  // chooses between the copy command's two ways
#define IVOPT_SMOOTHZOOM 0x10
#define IVOPT_SHRINKTOFIT 0x20

// Mouse tools (IVM_SETTOOL).
#define IVTOOL_HAND 1
#define IVTOOL_ZOOM 2
#define IVTOOL_ZOOMIN 3
#define IVTOOL_ZOOMOUT 4
#define IVTOOL_SELECT 5
#define IVTOOL_MOVEWINDOW 10

// ---- View control messages -----------------------------------------------------------------
#define IVM_FIRST 0x7100  // the range of the control's (and the frames') private messages
#define IVM_LAST 0x72FF
#define IVM_SETSILENT 0x7100
#define IVM_SETNOTIFY 0x7101
#define IVM_GETNOTIFY 0x7102
#define IVM_OPENIMAGE 0x7103
#define IVM_GETIMAGEINFO 0x7104
#define IVM_GETIMAGESIZE 0x7105
#define IVM_SETFILTER 0x7106
#define IVM_GETFILTER 0x7107
#define IVM_IMAGETOCLIENT 0x7108
#define IVM_CLIENTTOIMAGE 0x7109
#define IVM_ZOOMEDTOCLIENT 0x710A
#define IVM_CLIENTTOZOOMED 0x710B
#define IVM_SETSCROLLPOS 0x710C
#define IVM_GETSCROLLPOS 0x710D
#define IVM_SCROLLBY 0x710E
#define IVM_SETZOOM 0x710F
#define IVM_GETZOOM 0x7110
#define IVM_UPDATE 0x7111
#define IVM_SETPALETTE 0x7112
#define IVM_GETPALETTE 0x7113
#define IVM_UPDATEPALETTEINFO 0x7114
#define IVM_GETCOMMANDSTATE 0x7115
#define IVM_SETTOOL 0x7116
#define IVM_GETTOOL 0x7117
#define IVM_SETSELECTION 0x7118
#define IVM_GETSELECTION 0x7119
#define IVM_ENABLETOOLTIP 0x711A
#define IVM_SETOPTIONS 0x711B
#define IVM_GETOPTIONS 0x711C
#define IVM_SETZOOMLIMIT 0x711D
#define IVM_GETZOOMLIMIT 0x711E
#define IVM_SETOWNERDATA 0x7121
#define IVM_GETOWNERDATA 0x7122
#define IVM_SETDIB 0x7123
#define IVM_GETDIB 0x7124
#define IVM_LOCKRENDER 0x7125
#define IVM_COPYRENDER 0x7126
#define IVM_SETROTATION 0x7128
#define IVM_GETROTATION 0x7129
#define IVM_SETMIRROR 0x712A
#define IVM_GETMIRROR 0x712B
#define IVM_TRANSFORMRECT 0x712C
#define IVM_SETPROGRESSWND 0x712D
#define IVM_GETPROGRESSWND 0x712E
#define IVM_SETCOLOR 0x712F
#define IVM_GETCOLOR 0x7130
#define IVM_SETITEMCOUNT 0x7131
#define IVM_SETMODIFIED 0x7132
#define IVM_GETMODIFIED 0x7133
#define IVM_SETSTEGOPARAM 0x7134
#define IVM_FREESTEGOPARAM 0x7135
#define IVM_RECALCLAYOUT 0x7150
#define IVM_LOADIMAGE 0x7151
#define IVM_RENDER 0x7152
#define IVM_ENDTRACKING 0x7153
#define IVM_SHOWSELFRAME 0x7154
#define IVM_HIDESELFRAME 0x7155
#define IVM_ANIMATESELFRAME 0x7156
#define IVM_FITWINDOW 0x7157
#define IVM_SETFRAMEWND 0x7158
#define IVM_FREEIMAGE 0x7159
#define IVM_SAVEUNDO 0x715A
#define IVM_SETUNDOSTATE 0x715B
#define IVM_CLEARUNDO 0x715C
#define IVM_GETFRAMEWND 0x715D
#define IVM_GETKIND 0x715E
#define IVM_GETSTEGOREPORT 0x715F
#define IVM_SETREPORTDLG 0x7160
#define IVM_BEGINOVERLAY 0x7200
#define IVM_GETOVERLAY 0x7201
#define IVM_OVERLAYCHANGED 0x7202
#define IVM_ENDOVERLAY 0x7203

// Frame messages (a frame passes every other message of 0x7100-0x72FF to its control).
#define IVM_UPDATETITLE 0x7140
#define IVM_GETVIEWWND 0x7141
#define IVM_UPDATESTATUS 0x7142
#define IVM_UPDATETOOLBAR 0x7143
#define IVM_ENUMVIEWERS 0x7144
#define IVM_SETFILENAME 0x7145
#define IVM_SETMENUICONS 0x7146
#define IVM_NEWVIEWER 0x7147
#define IVM_GETNEWVIEWER 0x7148
#define IVM_GETFILENAME 0x7149
#define IVM_DELETEMENUICONS 0x714A

// ---- Notifications (WM_NOTIFY codes) -----------------------------------------------------------
// 0x7100-0x7103 go to the notification window (the parent when none) with wParam = the
// notification id; 0x7105-0x710B to the parent with wParam = the control id.
#define IVN_NAVIGATE 0x7100
#define IVN_PRINTBEGIN 0x7101
#define IVN_PRINTEND 0x7102
#define IVN_INITFILEPARAM 0x7103
#define IVN_SIZECHANGED 0x7105
#define IVN_IMAGECHANGED 0x7106
#define IVN_TRACKEND 0x7107
#define IVN_STYLECHANGED 0x7108
#define IVN_SELCHANGED 0x7109
#define IVN_CURSORPOS 0x710A  // two i32 follow the header: the mouse in picture pixels
#define IVN_FILTERCHANGED 0x710B

// IVN_CURSORPOS: the header and the mouse position in picture pixels.
typedef struct NMIVCURSORPOS {
  NMHDR hdr;
  LONG x, y;
} NMIVCURSORPOS;

// ---- Commands (WM_COMMAND low word)
// --------------------------------------------------------------
// The view control's and its frames' commands, 1 to 71 and the ranges below. They are named
// IVCMD_* so that a source may include the overview control's commands (IDM_*, numbered 1001
// on) beside them: the two sets share no name.
#define IVCMD_OPEN 1
#define IVCMD_SAVE 2
#define IVCMD_SAVEWATERMARK 3
#define IVCMD_CLOSE 4
#define IVCMD_CLOSEALL 5
#define IVCMD_TOOL_HAND 10
#define IVCMD_TOOL_ZOOM 11
#define IVCMD_TOOL_ZOOMIN 12
#define IVCMD_TOOL_ZOOMOUT 13
#define IVCMD_ROTATELEFT 14
#define IVCMD_ROTATERIGHT 15
#define IVCMD_MIRRORHORZ 16
#define IVCMD_MIRRORVERT 17
#define IVCMD_RESETORIENTATION 18
#define IVCMD_PROPERTIES 19
#define IVCMD_TOOL_SELECT 20
#define IVCMD_SELECTALL 21
#define IVCMD_SELECTNONE 22
#define IVCMD_COPY 23
#define IVCMD_NAV_UP 24  // 24-31: navigation, the keys Up, Down, PgUp, PgDn, Home, End, Left, Right
#define IVCMD_NAV_DOWN 25
#define IVCMD_NAV_PAGEUP 26
#define IVCMD_NAV_PAGEDOWN 27
#define IVCMD_NAV_HOME 28
#define IVCMD_NAV_END 29
#define IVCMD_NAV_LEFT 30
#define IVCMD_NAV_RIGHT 31
#define IVCMD_PRINT 32
#define IVCMD_ZOOMFAST 33
#define IVCMD_ZOOMSMOOTH 34
#define IVCMD_OPTIONS 35
#define IVCMD_CASCADE 36
#define IVCMD_STACK 37
#define IVCMD_SIDEBYSIDE 38
#define IVCMD_MINIMIZEALL 39
#define IVCMD_RESTOREALL 40
#define IVCMD_NEXTWINDOW 41
#define IVCMD_PREVWINDOW 42
#define IVCMD_ZOOM1 43
#define IVCMD_ZOOM2 44
#define IVCMD_ZOOM3 45
#define IVCMD_ZOOM4 46
#define IVCMD_ZOOMHALF 47
#define IVCMD_ZOOMQUARTER 48
#define IVCMD_ZOOMEIGHTH 49
#define IVCMD_MAXIMIZE 50
#define IVCMD_KEEPASPECT 51
#define IVCMD_FITTOWINDOW 52
#define IVCMD_EMBED 53
#define IVCMD_EXTRACT 54
#define IVCMD_DISCARDEMBED 55
#define IVCMD_CROP 56
#define IVCMD_RESIZE 57
#define IVCMD_UNDO 58
#define IVCMD_NEWWINDOW 59
#define IVCMD_CREATEWATERMARK 60
#define IVCMD_VERSION 70
#define IVCMD_HELPINDEX 71
#define IVCMD_FILTERCOMBO 100
#define IVCMD_WINDOWFIRST 151    // 151 + i activates frame i
#define IVCMD_PLUGINFIRST 10000  // plug-in commands
#define IVCMD_POPUPCANCEL 65535  // "ｷｬﾝｾﾙ" of the popup menus

// ---- Progress kinds the viewer reports with IPI_Progress --------------------------------------
#define PROGRESS_OP_READ 1
#define PROGRESS_OP_WRITE 2
#define PROGRESS_OP_ZOOM 3    // enlarging (or mixed) zoom of a render or resize
#define PROGRESS_OP_REDUCE 4  // reduction in both directions
#define PROGRESS_OP_EMBED 13
#define PROGRESS_OP_EXTRACT 14
#define PROGRESS_OP_EMBEDSIZE 15

// ---- Records
// -------------------------------------------------------------------------------------
#define VIEWERCREATEPARAM_SIZE 20
#define STEGOEMBEDREPORT_SIZE 40
#define STEGOEMBEDPARAM_SIZE 36

// Frame kinds (IPI_IsWindow of a frame, IVM_GETKIND sent to a frame).
#define IPIWND_VIEWER 0x10000200
#define IPIWND_MULTIVIEWER 0x10000300
#define IPIWND_WATERMARKVIEWER 0x10000400
#define IPIWND_WATERMARKPREVIEW 0x10000500

// Kind bits of kqImageViewer_GetNewRect and IVM_ENUMVIEWERS.
#define VIEWKIND_SINGLE 1
#define VIEWKIND_MULTI 2
#define VIEWKIND_WATERMARK 4

// Flags of kqImageViewer_GetWindowList.
#define VIEWLIST_TOPDOWN 1
#define VIEWLIST_BOTTOMUP 2
#define VIEWLIST_SINGLE 0x10
#define VIEWLIST_MULTI 0x20
#define VIEWLIST_WATERMARK 0x40
#define VIEWLIST_SKIPICONIC 0x100

// The creation record of frames and view controls (creation parameter of CreateWindowEx).
typedef struct ViewerCreateParam {
  DWORD size;         // VIEWERCREATEPARAM_SIZE
  HWND notifyWindow;  // receives the control's notifications; the frame's owner
  INT notifyId;
  DWORD kind;         // IPIWND_* for a frame, CTLKIND_* for a control; 0 = by class and style
  HWND* previewSlot;  // IPIWND_WATERMARKPREVIEW only: cleared when that frame is destroyed
} ViewerCreateParam;

// System parameters (kqImageView_Get/SetSystemParameters).
#define VIEWPARAM_INSTALLPATH 1
#define VIEWPARAM_PLUGINPATH 2
#define VIEWPARAM_SPLASHFILE 5
#define VIEWPARAM_RUNNING 6
#define VIEWPARAM_SPLASHENABLED 7
#define VIEWPARAM_MAXTEXT 260  // longest text parameter, without the terminator

// ---- Watermark records the view control keeps -----------------------------------------------
struct StegoFileInfo;  // one watermark item (40 bytes in its list)

// A watermark item list: count items in one kqAlloc block; a zeroed list is empty.
typedef struct StegoFileHeader {
  INT count;
  struct StegoFileInfo* items;
} StegoFileHeader;

// Watermark settings handed to IVM_SETSTEGOPARAM; the control owns list and password after.
typedef struct StegoEmbedParam {
  DWORD size;  // STEGOEMBEDPARAM_SIZE
  INT method;  // hiding method or -1
  INT passwordMode;
  DWORD passwordLength;
  LPSTR password;  // kqAlloc block
  INT cipher;
  INT embedded;
  StegoFileHeader list;
} StegoEmbedParam;

// Embed results.
#define VIEWEMBED_ALL 1
#define VIEWEMBED_EMPTY 2
#define VIEWEMBED_PARTIAL 3
#define VIEWEMBED_NOROOM 4

// The answer of IVM_GETSTEGOREPORT.
typedef struct StegoEmbedReport {
  DWORD size;  // STEGOEMBEDREPORT_SIZE, set by the control
  INT result;
  BITMAPINFOHEADER* header;
  BYTE* bits;
  INT method;
  INT capacity;
  DWORD dataLength;
  void* data;
  StegoFileHeader list;  // not written by the control
} StegoEmbedReport;

// Overlay flags.
#define OVERLAY_HANDEDOUT 1
#define OVERLAY_SHOWN 2
#define OVERLAY_CHANGED 4
#define OVERLAY_REBUILD 8

// ---- Exported functions ------------------------------------------------------------------------
PF_BEGIN_DECLS
// Window procedures of the view control classes and of the frame classes.
LRESULT CALLBACK kqImageView(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK kqImageWaterMarkView(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK kqImageViewSDI(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK kqImageWaterMarkViewSDI(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// Frames and preview controls.
HWND kqImageViewer(HWND parent, HWND owner, int notifyId, LPCSTR title, int x, int y, int cx,
                   int cy);
HWND kqImageMultiViewer(HWND parent, HWND owner, int notifyId, LPCSTR title, int x, int y, int cx,
                        int cy);
HWND kqImageWaterMarkViewer(HWND parent, HWND owner, int notifyId, LPCSTR title, int x, int y,
                            int cx, int cy);
HWND kqImagePreview(HWND parent, DWORD style, int id, int x, int y, int cx, int cy);
int kqImageViewer_GetWindowList(HWND owner, UINT flags, int max, HWND* list);
int kqImageViewer_GetNewRect(HWND owner, UINT kindBits, RECT* rect);
int kqImageView_GetSystemParameters(int type, int size, LPSTR buffer);
int kqImageView_SetSystemParameters(int type, int value, LPCSTR text);

// Picture loading: the read task's callback and the split of a picture into 24 bits and mask.
int CALLBACK ViewReadCallback(HWND hwnd, UINT message, void* headerVar, void* bitsVar);
// The owner-drawn icons of the viewer's commands on a menu: kqSetMenuOwnerDraw's answer, 0 for
// no menu.
int SetViewMenuIcons(HMENU menu);
// SplitAlphaChannel: the picture is only read. Every out pair given is first set to null. A
// picture not of 24 bits gets a 24-bit copy in (*header24, *bits24); a 24-bit one gets none
// (use the picture itself). A 1-, 4-, 8- or 32-bit picture with an alpha channel gets its
// 8-bit mask in (*maskHeader, *maskBits); others get none. What is made is the caller's, freed
// with DIB_Free. 1 done; 0 for a null picture or a failed allocation or conversion, with every
// out pair null and nothing left to free. A null out pair asks for nothing of its kind.
int SplitAlphaChannel(const BITMAPINFOHEADER* header, const BYTE* bits, BITMAPINFOHEADER** header24,
                      BYTE** bits24, BITMAPINFOHEADER** maskHeader, BYTE** maskBits);
PF_END_DECLS
