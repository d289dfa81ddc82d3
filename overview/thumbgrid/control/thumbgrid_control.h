// The control core: the window classes and tags, the style bits, the kinds of the control's
// named mutexes, the private messages that are the methods of every control (and of the album
// page and grid windows), the notifications to the owner, and the per-control record that every
// area's state hangs from; the dispatcher, cross-thread calls, redraw, named mutexes, and the
// owner, viewer and window functions.
#pragma once

#include <windows.h>

#include <atomic>

#include "platform/commctrl.h"

#include "basekit.h"
#include "commands/thumbgrid_commands.h"
#include "find/thumbgrid_find.h"
#include "formatrouter.h"
#include "input/thumbgrid_input.h"
#include "items/thumbgrid_items.h"
#include "layout/thumbgrid_layout.h"
#include "painting/thumbgrid_painting.h"
#include "pixcore.h"
#include "viewrecords.h"
#include "workers/thumbgrid_workers.h"

// ---- Window classes and tags --------------------------------------------------------------------
#define OVERVIEW_CLASS "kqImageOverView"
#define ALBUM_CLASS "kqImageAlbum"
#define METRICS_CLASS "kqImageMetrics"
#define OVTOOLBAR_CLASS "kqImageOV_Toolbar"
#define OVPREVIEW_CLASS "kqImageOverView_Preview"

// This value is stored in the first field of OverviewControl, so a record can be told apart by its
// first DWORD.
#define IPIWND_OVERVIEW 256           // tag of a control record; answer of IPI_IsWindow
#define IPIWND_ALBUMFRAME 0x10000100  // IPI_IsWindow answer of an album frame window
#define OVERVIEW_ITEM_TAG 240         // tag of a live OverviewItem

// Mutex kinds of kqImageOV_OpenMutex and OVM_OPENMUTEX.
#define OVMUTEX_IMAGE 1
// The record keeps a handle for each kind: imageMutex, itemMutex, processMutex, frameBufferMutex
// and albumMutex. The window message code takes the image kind to swap the album file, to build a
// tip from an item and to clear an item's viewer.
#define OVMUTEX_ITEM 2
#define OVMUTEX_PROCESS 3
#define OVMUTEX_FRAMEBUFFER 4
#define OVMUTEX_ALBUM 5

// Style bits of the control (low word of the window style, copied into styleCopy).
#define OVS_COLUMNMAJOR 0x0001
#define OVS_AUTOPERLINE 0x0002
// Chooses where the layout kind comes from: with this bit the kind is OVS_KIND1, without it the
// kind follows OVS_COLUMNMAJOR. Style 0x0014 gives kind 1, 0x0005 gives kind 0 and 0x0001 gives
// kind 1.
#define OVS_KINDFROMBIT 0x0004
// Counts only together with OVS_KINDFROMBIT; without that bit LayoutKind does not look at it.
#define OVS_KIND1 0x0010
#define OVS_FOLDER 0x0040
// Flipping this bit while an album is open makes WM_STYLECHANGING reopen the file with the other
// access. The handler may put the bit back in the new style, so a caller must read the style again
// to learn the result.
#define OVS_READONLY 0x0080
// Selects the other geometry of the built-in frame picture. A change of this bit sets the frame
// size and image rectangle anew, but only while the built-in picture is in use.
#define OVS_SMALLFRAMES 0x0100
// A slide show run by a control with this bit ignores the stored item range and play-once setting
// and runs through all items. The end of the show then does not close the control.
#define OVS_NOPAINT 0x1000
// Switching this bit either way invalidates the whole window.
#define OVS_REPAINTBIT 0x4000
#define OVS_REGISTERMAIN 0x8000

// ---- Private messages of the overview control (and of the album page and grid windows) ------
#define OVM_SETSETTINGS 0x6E00
// These numbers lie between WM_USER and 0x7FFF, where a message has meaning only for its own
// window class. Another class may use the same number for something else, so send them only to
// windows known to answer them. Windows does not carry pointers in such messages across processes.
#define OVM_GETSETTINGS 0x6E01
#define OVM_SETDESIGN 0x6E02
#define OVM_GETDESIGN 0x6E03
#define OVM_SETITEMSPERLINE 0x6E04
#define OVM_GETITEMSPERLINE 0x6E05
#define OVM_SETITEMSPERLINEH 0x6E06
#define OVM_GETITEMSPERLINEH 0x6E07
#define OVM_SETITEMSPERLINEV 0x6E08
#define OVM_GETITEMSPERLINEV 0x6E09
#define OVM_SETVIEWFLAGS 0x6E0A
#define OVM_GETVIEWFLAGS 0x6E0B
#define OVM_GETLAYOUTKIND 0x6E0C
#define OVM_SETFRAMEPICTURE 0x6E0D
#define OVM_GETFRAMEPICTURE 0x6E0E
// lParam points to two INTs, width then height. The style change code sends it together with
// OVM_SETFRAMEIMAGERECT, so that the frame and its image area stay matched.
#define OVM_SETFRAMESIZE 0x6E0F
#define OVM_GETFRAMESIZE 0x6E10
#define OVM_SETFRAMEIMAGERECT 0x6E11
#define OVM_GETFRAMEIMAGERECT 0x6E12
// lParam points to two INTs, the horizontal gap then the vertical one.
#define OVM_SETCELLGAP 0x6E13
#define OVM_GETCELLGAP 0x6E14
#define OVM_SETCOLORS 0x6E15
#define OVM_GETCOLORS 0x6E16
#define OVM_SETTHUMBSIZE 0x6E17
#define OVM_GETTHUMBSIZE 0x6E18
#define OVM_SETBACKPICTURE 0x6E19
#define OVM_GETBACKPICTURE 0x6E1A
#define OVM_SETMARGINS 0x6E1B
#define OVM_GETMARGINS 0x6E1C
#define OVM_SETBACKCOLOR 0x6E1D
#define OVM_GETBACKCOLOR 0x6E1E
#define OVM_GETFRAMEPICTUREHEADER 0x6E1F
#define OVM_GETBACKPICTUREHEADER 0x6E20
#define OVM_SETLABELCONTENT 0x6E21
#define OVM_GETLABELCONTENT 0x6E22
#define OVM_SETINFOAREA 0x6E23
#define OVM_SETFILTER 0x6E24
#define OVM_GETFILTER 0x6E25
#define OVM_TESTSTYLE 0x6E26
#define OVM_SETEXSTYLE 0x6E27
#define OVM_GETEXSTYLE 0x6E28
#define OVM_SETCACHELIMIT 0x6E29
#define OVM_GETCACHELIMIT 0x6E2A
#define OVM_SETMOVIEPARAM 0x6E2B
#define OVM_GETMOVIEPARAM 0x6E2C
#define OVM_SETERRORMODE 0x6E30
#define OVM_SETALBUMMEMO 0x6E31
#define OVM_GETALBUMMEMO 0x6E32
#define OVM_NEWALBUM 0x6E33
#define OVM_GETALBUMPATH 0x6E34
#define OVM_OPENALBUM 0x6E35
#define OVM_SAVEALBUM 0x6E36
#define OVM_GETALBUMFILESIZE 0x6E37
#define OVM_READALBUM 0x6E38
#define OVM_WRITEALBUM 0x6E39
#define OVM_OPENITEM 0x6E3A
#define OVM_GETTARGETITEM 0x6E3B
#define OVM_SETINSERTPOS 0x6E3C
#define OVM_GETADDRESULT 0x6E3D
#define OVM_ADDFILES 0x6E3E
#define OVM_SETFILEVERSIONS 0x6E3F
#define OVM_GETFILEVERSIONS 0x6E40
#define OVM_SETIMAGETYPES 0x6E41
#define OVM_GETIMAGETYPES 0x6E42
#define OVM_SETDUPCHECK 0x6E43
#define OVM_GETDUPCHECK 0x6E44
#define OVM_SETIMAGESPERFILE 0x6E45
#define OVM_GETIMAGESPERFILE 0x6E46
#define OVM_CHECKESCAPE 0x6E47
#define OVM_GETCANCEL 0x6E48
#define OVM_RESETCANCEL 0x6E49
#define OVM_SETREADFLAGS 0x6E4A
#define OVM_GETREADFLAGS 0x6E4B
#define OVM_ADDFILESEX 0x6E4C
#define OVM_READITEMIMAGE 0x6E4D
#define OVM_ADDFOLDER 0x6E4E
#define OVM_BROWSEFOLDER 0x6E4F
#define OVM_READFOLDERITEMS 0x6E50
#define OVM_GETMODE 0x6E51
#define OVM_FILLSELECTEDCELLS 0x6E52
#define OVM_SETFOLDERPATTERN 0x6E53
#define OVM_ISTYPEACCEPTED 0x6E54
#define OVM_SETALBUMTYPEOFFSET 0x6E55
#define OVM_ADDFILESNOW 0x6E56
#define OVM_GETFOLDERPATTERN 0x6E57
// lParam points to an ItemTextRequest holding the item index, the buffer size and the buffer. The
// slide show code clears the buffer first and takes an empty result as "no path".
#define OVM_GETITEMPATH 0x6E58
#define OVM_GETFOLDERPATH 0x6E59
#define OVM_ADDFILESASYNC 0x6E5B
#define OVM_ADDFILESEXASYNC 0x6E5C
#define OVM_ADDFILESNOWASYNC 0x6E5D
#define OVM_SETSAVEOPTIONS 0x6E5E
#define OVM_GETSAVEOPTIONS 0x6E5F
#define OVM_SETITEMCOUNT 0x6E60
#define OVM_GETITEMCOUNT 0x6E61
#define OVM_GETITEMSTATUS 0x6E62
#define OVM_ENABLEESCAPE 0x6E63
#define OVM_SETITEM 0x6E64
#define OVM_GETITEM 0x6E65
#define OVM_GETITEMIMAGEHEADER 0x6E66
#define OVM_COPYITEMTHUMB 0x6E67
#define OVM_INSERTITEM 0x6E68
#define OVM_UPDATEITEM 0x6E69
#define OVM_DELETEITEMS 0x6E6A
#define OVM_MOVEITEM 0x6E6B
#define OVM_CANMOVEITEM 0x6E6C
#define OVM_SWAPITEMS 0x6E6D
#define OVM_GETFILEIMAGETYPE 0x6E6E
#define OVM_SETMODIFIED 0x6E70
#define OVM_GETMODIFIED 0x6E71
#define OVM_GETDRAGINFO 0x6E72
#define OVM_REFRESHITEM 0x6E73
#define OVM_SETITEMFILTER 0x6E74
// wParam is the item index. The slide show code takes a negative answer as no filter and passes 0
// on.
#define OVM_GETITEMFILTER 0x6E75
#define OVM_GETFILEIMAGETYPEEX 0x6E76
#define OVM_GETBROWSEONLY 0x6E77
#define OVM_RELOADSPREAD 0x6E78
#define OVM_GETIMAGECOUNT 0x6E79
#define OVM_SETITEMROTATION 0x6E7A
#define OVM_GETITEMROTATION 0x6E7B
#define OVM_SETITEMFLIP 0x6E7C
#define OVM_GETITEMFLIP 0x6E7D
#define OVM_REBUILDTHUMBNAILS 0x6E7E
#define OVM_FINDSTART 0x6E80
#define OVM_FINDNEXT 0x6E81
#define OVM_FINDPREV 0x6E82
#define OVM_FINDALL 0x6E83
#define OVM_GETFOUNDITEMS 0x6E84
#define OVM_SETFINDCONDITION 0x6E85
#define OVM_GETFINDCONDITION 0x6E86
#define OVM_FREEFINDCONDITION 0x6E87
#define OVM_FINDRESET 0x6E88
#define OVM_BUILDLOOKUP 0x6E89
#define OVM_LOOKUPNAME 0x6E8A
#define OVM_GETLOOKUPRESULT 0x6E8B
#define OVM_RESETLOOKUP 0x6E8C
#define OVM_SETUSERDATASIZE 0x6E90
#define OVM_GETUSERDATASIZE 0x6E91
#define OVM_WRITEUSERDATA 0x6E92
#define OVM_READUSERDATA 0x6E93
#define OVM_SETITEMDATASIZE 0x6E94
#define OVM_GETITEMDATASIZE 0x6E95
#define OVM_WRITEITEMDATA 0x6E96
#define OVM_READITEMDATA 0x6E97
#define OVM_GETUSERDATA 0x6E98
#define OVM_GETITEMDATA 0x6E99
#define OVM_SETFOCUSITEM 0x6EA0
#define OVM_GETFOCUSITEM 0x6EA1
#define OVM_ENSUREVISIBLE 0x6EA2
#define OVM_SCROLLBY 0x6EA3
#define OVM_SCROLLTOITEM 0x6EA4
#define OVM_MOVEFOCUS 0x6EA5
#define OVM_MOVEFOCUSTOEDGE 0x6EA6
#define OVM_SELECTITEM 0x6EA7
#define OVM_ISSELECTED 0x6EA8
#define OVM_SELECTALL 0x6EA9
#define OVM_SETANCHOR 0x6EAA
#define OVM_GETANCHOR 0x6EAB
#define OVM_SELECTRANGE 0x6EAC
#define OVM_GETSELITEMS 0x6EAD
#define OVM_SEARCHSORTED 0x6EAE
#define OVM_GETSELCOUNT 0x6EAF
#define OVM_GETFOCUSROW 0x6EB0
#define OVM_GETFOCUSCOLUMN 0x6EB1
#define OVM_SELECTROWS 0x6EB2
#define OVM_SELECTCOLUMNS 0x6EB3
#define OVM_GETSELROWS 0x6EB4
#define OVM_GETSELCOLUMNS 0x6EB5
#define OVM_GETVIEWRECT 0x6EC0
#define OVM_VIEWTOCLIENT 0x6EC1
// The points are converted in place: the style change code passes a POINT in client coordinates
// and hands the same POINT to OVM_HITTEST afterwards.
#define OVM_CLIENTTOVIEW 0x6EC2
#define OVM_NORMALIZERECT 0x6EC3
// The answer is an item index that must be checked before use, since the point may hit no item.
// OnStyleChanged tests it against 0 and itemCount.
#define OVM_HITTEST 0x6EC4
#define OVM_ROWFROMY 0x6EC5
#define OVM_COLUMNFROMX 0x6EC6
#define OVM_GETCELLRECT 0x6EC7
#define OVM_GETIMAGEAREARECT 0x6EC8
#define OVM_GETTHUMBRECT 0x6EC9
#define OVM_ITEMSTOUCHINGRECT 0x6ECA
#define OVM_ITEMSINSIDERECT 0x6ECB
#define OVM_IMAGESTOUCHINGRECT 0x6ECC
#define OVM_IMAGESINSIDERECT 0x6ECD
#define OVM_THUMBSTOUCHINGRECT 0x6ECE
#define OVM_THUMBSINSIDERECT 0x6ECF
#define OVM_GETROWCOUNT 0x6ED0
#define OVM_GETCOLUMNCOUNT 0x6ED1
#define OVM_GETLASTROW 0x6ED2
#define OVM_GETLASTCOLUMN 0x6ED3
#define OVM_CELLTOINDEX 0x6ED4
#define OVM_INDEXTOCELL 0x6ED5
#define OVM_GETITEMSINCELLS 0x6ED6
#define OVM_GETVIEWEXTENT 0x6ED7
#define OVM_CELLSTOUCHINGRECT 0x6ED8
#define OVM_CELLSINSIDERECT 0x6ED9
#define OVM_IMAGECELLSTOUCHINGRECT 0x6EDA
#define OVM_IMAGECELLSINSIDERECT 0x6EDB
#define OVM_THUMBCELLSTOUCHINGRECT 0x6EDC
#define OVM_THUMBCELLSINSIDERECT 0x6EDD
#define OVM_CLIPCELLRANGE 0x6EDE
#define OVM_INTERSECTRECT 0x6EDF
#define OVM_CLIPTOEXTENT 0x6EE0
#define OVM_GETCELLFRAMERECT 0x6EE1
#define OVM_GETLABELRECT 0x6EE2
#define OVM_GETINFORECT 0x6EE3
#define OVM_GETDRAWNLABELRECT 0x6EE4
#define OVM_GETDRAWNINFORECT 0x6EE5
#define OVM_GETWINDOWVIEWRECT 0x6EE6
#define OVM_HITTESTEX 0x6EE7
#define OVM_GETINFOLINERECT 0x6EE8
// wParam is the item to start from. The low word of lParam is the arrow key and the high word
// holds flags; Navigate puts 0x100 there, plus 1 when the arrow runs along a line of cells.
#define OVM_GETNEIGHBOUR 0x6EE9
#define OVM_SETPALETTE 0x6EF0
#define OVM_GETPALETTE 0x6EF1
#define OVM_BUILDCOLORTABLE 0x6EF2
#define OVM_REDRAWITEM 0x6EF3
#define OVM_SETITEMSTATE 0x6EF4
#define OVM_GETITEMSTATE 0x6EF5
// Sent after the origin has changed. OnStyleChanged posts it instead, so that it is handled after
// the style change has returned.
#define OVM_UPDATESCROLLBARS 0x6EF6
#define OVM_INVALIDATEVIEW 0x6EF7
#define OVM_ISDIALOGMESSAGE 0x6EF8
#define OVM_QUERYCOMMAND 0x6EF9
#define OVM_SETDBLCLKCMD 0x6EFA
#define OVM_GETDBLCLKCMD 0x6EFB
#define OVM_SETDEMOLOCK 0x6EFC
#define OVM_GETDEMOLOCK 0x6EFD
// wParam 2 ends an edit in progress. It is sent before sizing and scrolling and when the control
// turns read-only, and only while the record's editor window is set.
#define OVM_EDITITEMTEXT 0x6EFE
#define OVM_LOADCONTEXTMENU 0x6EFF
#define OVM_SETCHILDTITLE 0x6F01
#define OVM_GETCHILDWINDOW 0x6F02
#define OVM_SETATTACHEDWINDOW 0x6F03
#define OVM_GETATTACHEDWINDOW 0x6F04
#define OVM_SETUSERVALUE 0x6F05
#define OVM_GETUSERVALUE 0x6F06
#define OVM_ISITEMVISIBLE 0x6F07
#define OVM_ADDVIEWERWINDOW 0x6F08
#define OVM_REMOVEVIEWERWINDOW 0x6F09
#define OVM_CLOSEVIEWERS 0x6F0A
#define OVM_SETRESOURCEINSTANCE 0x6F10
#define OVM_GETRESOURCEINSTANCE 0x6F11
#define OVM_SETINIFILE 0x6F12
#define OVM_GETINIFILE 0x6F13
#define OVM_SETSOUNDPROGRAM 0x6F14
#define OVM_GETSOUNDPROGRAM 0x6F15
#define OVM_SAVESLIDESHOW 0x6F16
#define OVM_LOADSLIDESHOW 0x6F17
#define OVM_FREESLIDESHOW 0x6F18
#define OVM_SETPREVIEWPARENT 0x6F19
#define OVM_SETAPPINSTANCE 0x6F1A
#define OVM_GETAPPINSTANCE 0x6F1B
#define OVM_SETSLIDESHOWFLAGS 0x6F1C
#define OVM_GETAPPMODULEPATH 0x6F1D
#define OVM_OPENALBUMMEMORY 0x6F20
#define OVM_UPDATEITEMSPERLINE 0x6F30
#define OVM_SHOWSCROLLBARS 0x6F31
#define OVM_GETCELLBITMAPAT 0x6F32
#define OVM_GETCELLBITMAP 0x6F33
#define OVM_UPDATEDISPLAYINFO 0x6F34
#define OVM_UPDATEBKCACHE 0x6F35
#define OVM_DRAWITEM 0x6F36
#define OVM_LOADITEMTHUMB 0x6F37
// The answer is the OverviewItem pointer itself and may be null, so callers test it before reading
// a field.
#define OVM_GETITEMRECORD 0x6F38
#define OVM_GETITEMTHUMB 0x6F39
#define OVM_FREEITEM 0x6F3A
#define OVM_FREEITEMTHUMB 0x6F3B
#define OVM_SETDROPMARK 0x6F3C
#define OVM_GETDROPMARK 0x6F3D
#define OVM_SETDRAGMODE 0x6F3E
#define OVM_GETDRAGMODE 0x6F3F
#define OVM_HITTESTDROP 0x6F40
#define OVM_GETCURSOR 0x6F41
#define OVM_GETBUFFER 0x6F42
#define OVM_DRAWDRAGFRAME 0x6F43
#define OVM_LOADFRAMEPICTURE 0x6F44
#define OVM_PUMPMESSAGES 0x6F45
#define OVM_SETBUSY 0x6F46
#define OVM_GETBUSY 0x6F47
#define OVM_COPYITEMFROM 0x6F48
#define OVM_RESETITEMTHUMB 0x6F49
#define OVM_SETMAXITEMS 0x6F4A
#define OVM_RELOADITEMIMAGE 0x6F4B
#define OVM_RECALCLAYOUT 0x6F4C
#define OVM_PAINTBACKGROUND 0x6F4D
#define OVM_DRAWLABEL 0x6F4E
#define OVM_DRAWINFO 0x6F4F
#define OVM_GETITEMNUMBER 0x6F50
#define OVM_GETLINKEDVIEW 0x6F51
// Answers null when the control has no album window; callers then use the control itself as the
// window whose owner is addressed.
#define OVM_GETALBUMWINDOW 0x6F52
#define OVM_MAPITEMTOALBUM 0x6F53
#define OVM_GETITEMFULLIMAGE 0x6F54
#define OVM_STOREITEMFULLIMAGE 0x6F55
#define OVM_SETIMAGELISTS 0x6F56
#define OVM_CHANGEFILE 0x6F57
#define OVM_BUILDITEMTHUMB 0x6F58
#define OVM_BEGINDRAGFILES 0x6F59
#define OVM_DROPONWINDOW 0x6F5A
#define OVM_STOPWORKERS 0x6F5B
#define OVM_GETWORKERTHREAD 0x6F5C
#define OVM_OPENMUTEX 0x6F5D
#define OVM_CLOSEMUTEX 0x6F5E
#define OVM_FLUSHPAINT 0x6F60
#define OVM_ATTACHTO 0x6F61
#define OVM_GETESCAPEMODE 0x6F62
#define OVM_DESTROYCHILD 0x6F63
#define OVM_ALBUM_SETVIEW 0x6F80
#define OVM_ALBUM_OPEN 0x6F81
#define OVM_ALBUM_GETITEMSPERSPREAD 0x6F82
#define OVM_ALBUM_GETPAGESPERSPREAD 0x6F83
#define OVM_ALBUM_GETITEMSPERPAGE 0x6F84
#define OVM_ALBUM_GETROWS 0x6F85
#define OVM_ALBUM_GETCOLUMNS 0x6F86
#define OVM_ALBUM_GETSPREADCOUNT 0x6F87
#define OVM_ALBUM_GETSPREADITEMCOUNT 0x6F88
#define OVM_ALBUM_GETSPREADPAGECOUNT 0x6F89
#define OVM_ALBUM_GETPAGEITEMCOUNT 0x6F8A
#define OVM_ALBUM_GETPAGECOUNT 0x6F8D
#define OVM_ALBUM_SETSPREAD 0x6F8F
#define OVM_ALBUM_GETSPREAD 0x6F90
#define OVM_ALBUM_GETPICTURESIZE 0x6F91
#define OVM_ALBUM_GETVIEWITEMCOUNT 0x6F92
#define OVM_ALBUM_ITEMTOSPREAD 0x6F93
#define OVM_ALBUM_SPREADTOITEM 0x6F94
#define OVM_ALBUM_SETZOOM 0x6F95
#define OVM_GRID_SETSELUNIT 0x6FA0
#define OVM_GRID_GETSELUNIT 0x6FA1
#define OVM_GRID_SETMAXSIZE 0x6FA2
#define OVM_GRID_GETMAXSIZE 0x6FA3
#define OVM_GRID_SETSIZE 0x6FA4
#define OVM_GRID_GETSIZE 0x6FA5
#define OVM_GRID_INSERTROWS 0x6FA6
#define OVM_GRID_INSERTCOLUMNS 0x6FA7
#define OVM_GRID_DELETEROWS 0x6FA8
#define OVM_GRID_DELETECOLUMNS 0x6FA9
#define OVM_GRID_MOVEROW 0x6FAA
#define OVM_GRID_MOVECOLUMN 0x6FAB
#define OVM_GRID_SWAPROWS 0x6FAC
#define OVM_GRID_SWAPCOLUMNS 0x6FAD
#define OVM_GRID_COPYROW 0x6FAE
#define OVM_GRID_COPYCOLUMN 0x6FAF
// Has the same value as OVB_BUSYSTATE, the broadcast to the modeless dialogs. Change both
// together.
#define OVM_WORKSTATEBROADCAST 0x6FD5

// ---- Notification codes (WM_NOTIFY to the owner) --------------------------------------------
#define OVN_FOCUSCHANGED 0x6E01
// The codes travel in NMHDR.code, not as window messages, so they may share numbers with the OVM_
// messages: 0x6E02 is also OVM_SETDESIGN.
#define OVN_SELCHANGED 0x6E02
#define OVN_OPENITEM 0x6E03
// Sent at the end of a style change, once the frame, gaps, cells per line and origin have been set
// for the new style.
#define OVN_STATECHANGED 0x6E04
#define OVN_CONTEXTMENU 0x6E05
#define OVN_MENUCOMMAND 0x6E06
#define OVN_COMMAND 0x6E07
#define OVN_COUNTCHANGED 0x6E08
#define OVN_FINDDONE 0x6E09
#define OVN_BUSYCHANGED 0x6E0A
#define OVN_REGISTERMAIN 0x6E10
// A question whose answer counts. The control itself answers 2 when bit 0x20000 of exStyle is set,
// otherwise 1 on the Windows 9x family and 0 on NT.
#define OVN_QUERYDRAG 0x6EFF

// ---- Broadcast to the modeless dialogs ------------------------------------------------------
#define OVB_BUSYSTATE 0x6FD5

// NMHDR with up to four code-specific fields, sent to the album window's owner.
typedef struct OverviewNotify {
  // Must stay the first member: WM_NOTIFY hands the receiver an NMHDR pointer, which it casts to
  // this type once it knows the code.
  NMHDR hdr;
  INT data[4];
} OverviewNotify;

// A control's named mutex.
typedef struct OverviewMutex {
  // Room for 31 characters and the terminator.
  CHAR name[32];
  HANDLE handle;
} OverviewMutex;

// A string kept with its length (the length counts the terminator; 0 = none).
typedef struct OverviewText {
  INT length;
  LPSTR text;
} OverviewText;

// The control's scratch buffers (OVM_GETBUFFER).
#define OVERVIEW_BUFFER_SLOTS 10

// State of the core that the record only points at (workers' wake-up, lock bookkeeping).
struct OverviewCore;

// One record per control, pointed to by window long 0.
typedef struct OverviewControl {
  // The record holds atomics and members with their own destructors, so it must be constructed and
  // destroyed as a C++ object, not cleared or copied as raw bytes.
  DWORD tag;  // IPIWND_OVERVIEW
  // Bits per pixel of the display. At 8 or less, a palette change by another window makes the
  // control repaint.
  INT displayDepth;
  INT screenWidth, screenHeight;
  CHAR albumPath[MAX_PATH];
  // The open hold on the album file, null when there is none. The thumbnail builder reads through
  // it under the image mutex, so replace it only while holding that mutex.
  MemFile* albumFile;
  CHAR streamPath[MAX_PATH];
  MemFile* streamFile;
  INT errorMode;
  INT fileVersionCount;
  WORD* fileVersions;
  INT albumValue;
  INT storedImageType;
  // Holds only the low word. During WM_STYLECHANGED it still has the old bits, which are compared
  // with the new ones to find what changed, so it must not be updated earlier.
  std::atomic<DWORD> styleCopy;  // written by the control's thread, read by the workers too
  // Bit 0x10000 leaves the tooltips empty.
  DWORD viewFlags;
  INT userDataSize;
  BYTE* userData;
  OverviewText albumMemo;
  OverviewText backPictureName;
  RECT margins;
  std::atomic<INT> itemCount;
  // The first itemCount slots are in use, but a slot may be null and must be tested. Hold the
  // image mutex while reading an item's texts or changing its viewer.
  OverviewItem** items;
  // The built-in mark is a pointer value, not a string: compare it with kBuiltInPicture before
  // using the text, as reading through it would fault.
  OverviewText framePictureName;  // text -1 = built-in picture, null = none
  // 0 or 1, worked out by LayoutKind from the style. A frame without a picture is turned to be no
  // wider than high for kind 1 and no higher than wide for kind 0.
  INT layoutKind;
  INT thumbWidth, thumbHeight;
  INT frameWidth, frameHeight;
  RECT frameImageRect;
  INT gapX, gapY;
  INT pictureSourceX, pictureSourceY;
  INT cellsPerLineRow, cellsPerLineCol;
  INT focusItem;
  INT spare29;
  // With four bytes to an RGBQUAD, the table takes 1024 bytes.
  BYTE* colorTable;  // 256 RGBQUAD
  INT colorTableCount;
  COLORREF imageAreaColor;
  COLORREF cellColor;
  COLORREF backColor;
  COLORREF attachedColor;
  COLORREF selFrameColor;
  DWORD selFrameWidth;
  DibImage backPicture;
  DibImage framePicture;
  INT designExtra;
  WORD driveCount;
  BYTE driveTypes[26];
  WORD readFlags;
  WORD readFlags2;
  void* readPointer;
  INT itemFilter;
  BYTE readBytes[4];
  INT readValue;
  // Bits 0x4 (horizontal) and 0x2 (vertical) make a dragged scroll box count from one page further
  // on: the scroll code adds the page size to the position.
  INT scrollFlags;
  // The view position in unzoomed units. After a change the view state must be marked stale, or
  // later geometry would work from the old position.
  INT originX, originY;
  // The cells per line now used by the layout. Page Up and Page Down in a linked viewer move by
  // this many items.
  INT cellsPerLineInForce;
  OverviewSelection selection;
  INT cacheLimit, cacheFloor, keepLimit;
  INT keptCount;
  INT cacheCapacity, cacheRowsFit, cacheColumnsFit;
  INT cellsThatFit;
  INT cacheDepth;
  // Set on any change in the low style word, so that cached cells are not shown with the old look.
  WORD forceRedraw;
  CellBitmapCache cellCache;
  INT maxItemCount;
  DibImage backPicture8;
  // The palette version of framePicture. It must be released when the built-in frame changes, or
  // the old picture would go on being drawn.
  DibImage framePicture8;
  HPALETTE palette;
  INT paletteFromApp;
  INT cubePalette;
  // The item at the top left corner, noted before a style change and scrolled back to that corner
  // afterwards. It may be outside the item range.
  INT topLeftItem;
  std::atomic<INT> progressItem;
  WORD escapeMode;
  std::atomic<WORD> cancelFlag;
  INT spare50;
  INT acceptedTypeCount;
  INT* acceptedTypes;
  INT* acceptedTypesSorted;
  // Cleared whenever the size or origin changes; the scroll code calls EnsureViewState before it
  // relies on the view rectangle.
  INT viewStateValid;
  HWND tooltip;
  INT tooltipCount, tooltipCapacity;
  // Maps a tooltip's tool id to an item index. With {7, 8, 9}, tool id 1 stands for item 8; ids
  // from tooltipCount up and entries outside the item range are refused.
  INT* tooltipItems;
  INT visibleCapacity, visibleCount;
  INT* visibleItems;
  std::atomic<INT> modified;  // set by adds on other threads too
  WORD frameFromSubstitute;
  WORD paintSuppressed;
  LookSnapshot savedLook;
  LookSnapshot lookSnapshot;
  std::atomic<INT> busy;
  INT imagesPerFile;
  WORD contentMode;
  WORD albumTypeOffset;
  BYTE* ownSaveOptions;   // SaveOptions, made on the first OVM_SETSAVEOPTIONS for this control
  // The low word selects the text and a high word of 1 puts the item number in front. For the
  // tooltip, 0x00010001 gives the number, a point, a space and the title.
  DWORD labelContent[2];  // [0] tooltip text, [1] label line
  WORD labelGapAbove, labelGapBelow;
  CellMetrics metrics;
  INT infoArea[6];
  INT labelLineHeight;
  // Only the handle given by WM_SETFONT is kept, so the sender must keep the font alive while the
  // control uses it.
  HFONT labelFont;
  // Non-null while an item text is being edited.
  HWND editor;
  MouseState mouse;
  WORD dragMode;
  BYTE dragFlagBytes[2];
  WORD dragFlags;
  INT dragStep;
  INT dragValues[6];
  WORD dropMark, dropMarkSpare;
  WORD dragCommands[2];
  INT dblClkCommand;
  INT mouseValues[5];
  BYTE* buffers[OVERVIEW_BUFFER_SLOTS];
  INT bufferSizes[OVERVIEW_BUFFER_SLOTS];
  WorkerState workers;
  DWORD creatingThread;
  OverviewMutex itemMutex;
  std::atomic<HANDLE> workerThread;
  OverviewMutex imageMutex;
  std::atomic<HANDLE> builderThread;
  // Unlike the other mutexes it is kept as a bare handle, without a name beside it.
  HANDLE processMutex;
  OverviewMutex frameBufferMutex;
  OverviewMutex albumMutex;
  INT spare88;
  RECT pendingRedraw;
  HWND toolbar;
  BYTE quickSortDirections[4];
  INT currentSortKey;  // the sort dialog's key; 0 = never sorted there
  FindState find;
  UINT addMessage;
  WORD duplicateOption;
  std::atomic<WORD> thumbJobFlag;  // written by the workers, read by the control's thread
  INT pendingDropCount;
  LPSTR* pendingDrops;
  INT insertPos;                  // the control's thread only
  std::atomic<INT> lastInsertPos;  // written by an add on the long-command worker
  HINSTANCE resourceInstance;
  // Modeless dialogs, with null for a free slot. WM_PARENTNOTIFY clears a slot when its window is
  // destroyed, so there may be gaps between used slots.
  HWND broadcast[5];
  HWND linkedViewer;
  // The item the linked viewer shows, -1 once that viewer has been destroyed. Paging from -1 does
  // nothing.
  INT viewerItem;
  ViewImageInfo viewerRequest;
  SlideShowSettings slideShow;
  HWND previewParent;
  // Bit 0 closes the control when its slide show has been closed, unless OVS_NOPAINT is set.
  INT slideShowFlags;
  LPSTR iniPath;
  HINSTANCE appInstance;
  HWND linkedView;
  HWND albumWindow;
  WORD albumPageFlags;
  WORD sharedPictures;
  LPSTR secondStreamPath;
  MemFile* secondStream;
  INT gridSelUnit;
  DWORD exStyle;
  // Non-zero flags turn on the lock: WM_CLOSE goes to its saved window, and the input method's
  // status window is kept closed.
  DemoLockState demoLock;
  INT registrationValue;
  void* dragData[2];
  LPSTR childTitles[5];
  HWND attachedWindow;
  DWORD movieParam;
  INT userValue;
  BYTE* sparePointer;
  std::atomic<WNDPROC> msgProc;
  WNDPROC savedMsgProc;
  INT singleViewerCount;
  HWND* singleViewers;
  INT multiViewerCount;
  HWND* multiViewers;
  // Must not be 0, because the scroll code divides the scroll box position by it.
  double zoomX, zoomY;
  INT creationResult;
  // Also holds the current slide with its path and caption strings, so that the pointers handed to
  // the slide show stay valid after the notification returns.
  GeometryState geom;  // the geometry's own state (destroyed with the record)
  PaintState paint;    // the painting's own state (destroyed with the record)
  OverviewCore* core;  // workers' wake-up and lock bookkeeping
} OverviewControl;

// ---- Exported functions -------------------------------------------------------------------------
PF_BEGIN_DECLS
// The dispatcher and initial message procedure of every control.
LRESULT kqImageOverView(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
int kqImageOV_BroadCastMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Cross-thread calls, redraw and named mutexes.
LRESULT kqSendMsg(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// A null rect stands for the whole window.
BOOL kqImageOV_InvalidateRect(HWND window, const RECT* rect, BOOL erase);
BOOL kqImageOV_UpdateWindow(HWND window);
BOOL DestroyChildWindow(HWND control, HWND child);
HANDLE kqImageOV_OpenMutex(HWND window, int kind);
BOOL kqImageOV_CloseMutex(HWND window, HANDLE mutex);
WNDPROC kqImageOV_Subclass(HWND window, WNDPROC procedure);

// Owner, viewer and window functions.
int NotifyLinkedViewer(HWND control, int index);
int SendItemToViewer(HWND control, int index);
BOOL PeekControlMessage(HWND window, MSG* msg, UINT first, UINT last, UINT remove);
LRESULT kqImageOverView_SendSDI(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Returns the owner's answer. For a tip request, non-zero means that the owner has dealt with it
// and no text is built here.
LRESULT kqImageOverView_SendOwner(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
HWND kqImageOverView_GetOwner(HWND window);
HWND kqImageOverView_GetOverlappedWindow(HWND window);
HGLOBAL BuildSelectedFileDrop(BOOL wide, HWND control);
int kqImageOverView_GetImageType(LPCSTR fileName, MemFile* file, int mode, SYSTEMTIME* date);
BOOL ReportUnknownMessage(UINT type);
int kqImageOV_SelectFile(HWND owner, DWORD flags, int typeCount, int* types, int filterIndex,
                         LPSTR file);
PF_END_DECLS
