// thumbgrid: the thumbnail overview control. A window class whose methods are private
// messages (0x6E00-0x6FFF), its per-window record, the process-wide default look, the item
// record, and the exported functions that hosts, workers and the album side call.
//
// Every control keeps its record in window long 0 (a pointer-sized slot). Workers reach a
// control with kqSendMsg, which runs the handler on the worker's own thread; handlers that a
// worker may reach take the control's named mutexes (frame-buffer before image).
#pragma once

#include <windows.h>

#include <atomic>

#include "platform/commctrl.h"

#include "basekit.h"
#include "formatrouter.h"
#include "geometry_state.h"
#include "paint_state.h"
#include "pixcore.h"
#include "viewrecords.h"

// ---- Window classes and tags --------------------------------------------------------------------
#define OVERVIEW_CLASS "kqImageOverView"
#define ALBUM_CLASS "kqImageAlbum"
#define METRICS_CLASS "kqImageMetrics"
#define OVTOOLBAR_CLASS "kqImageOV_Toolbar"
#define OVPREVIEW_CLASS "kqImageOverView_Preview"

#define IPIWND_OVERVIEW 256           // tag of a control record; answer of IPI_IsWindow
#define IPIWND_ALBUMFRAME 0x10000100  // IPI_IsWindow answer of an album frame window
#define OVERVIEW_ITEM_TAG 240         // tag of a live OverviewItem

// Mutex kinds of kqImageOV_OpenMutex and OVM_OPENMUTEX.
#define OVMUTEX_IMAGE 1
#define OVMUTEX_ITEM 2
#define OVMUTEX_PROCESS 3
#define OVMUTEX_FRAMEBUFFER 4
#define OVMUTEX_ALBUM 5

// Progress messages (IPI_Progress: wParam a kind, lParam a ProgressState*).
#define PROGRESS_OP_READALBUM 100
#define PROGRESS_OP_WRITEALBUM 101
#define PROGRESS_OP_ADDTHUMBS 102
#define PROGRESS_OP_COPYTHUMBS 103
#define PROGRESS_OP_MOVETHUMBS 104
#define PROGRESS_OP_UPDATETHUMBS 105
#define PROGRESS_OP_FILTER 106
#define PROGRESS_OP_SORT 110
#define PROGRESS_OP_FIND 111
#define PROGRESS_OP_CREATEIMAGE 120

#define DUPCHECK_NAME 0x01
#define DUPCHECK_ASK 0x10

// Style bits of the control (low word of the window style, copied into styleCopy).
#define OVS_COLUMNMAJOR 0x0001
#define OVS_AUTOPERLINE 0x0002
#define OVS_KINDFROMBIT 0x0004
#define OVS_KIND1 0x0010
#define OVS_FOLDER 0x0040
#define OVS_READONLY 0x0080
#define OVS_SMALLFRAMES 0x0100
#define OVS_NOPAINT 0x1000
#define OVS_REPAINTBIT 0x4000
#define OVS_REGISTERMAIN 0x8000

// ---- Private messages of the overview control (and of the album page and grid windows) ------
#define OVM_SETSETTINGS 0x6E00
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
#define OVM_SETFRAMESIZE 0x6E0F
#define OVM_GETFRAMESIZE 0x6E10
#define OVM_SETFRAMEIMAGERECT 0x6E11
#define OVM_GETFRAMEIMAGERECT 0x6E12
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
#define OVM_CLIENTTOVIEW 0x6EC2
#define OVM_NORMALIZERECT 0x6EC3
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
#define OVM_GETNEIGHBOUR 0x6EE9
#define OVM_SETPALETTE 0x6EF0
#define OVM_GETPALETTE 0x6EF1
#define OVM_BUILDCOLORTABLE 0x6EF2
#define OVM_REDRAWITEM 0x6EF3
#define OVM_SETITEMSTATE 0x6EF4
#define OVM_GETITEMSTATE 0x6EF5
#define OVM_UPDATESCROLLBARS 0x6EF6
#define OVM_INVALIDATEVIEW 0x6EF7
#define OVM_ISDIALOGMESSAGE 0x6EF8
#define OVM_QUERYCOMMAND 0x6EF9
#define OVM_SETDBLCLKCMD 0x6EFA
#define OVM_GETDBLCLKCMD 0x6EFB
#define OVM_SETDEMOLOCK 0x6EFC
#define OVM_GETDEMOLOCK 0x6EFD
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
#define OVM_WORKSTATEBROADCAST 0x6FD5

// ---- Notification codes (WM_NOTIFY to the owner) --------------------------------------------
#define OVN_FOCUSCHANGED 0x6E01
#define OVN_SELCHANGED 0x6E02
#define OVN_OPENITEM 0x6E03
#define OVN_STATECHANGED 0x6E04
#define OVN_CONTEXTMENU 0x6E05
#define OVN_MENUCOMMAND 0x6E06
#define OVN_COMMAND 0x6E07
#define OVN_COUNTCHANGED 0x6E08
#define OVN_FINDDONE 0x6E09
#define OVN_BUSYCHANGED 0x6E0A
#define OVN_REGISTERMAIN 0x6E10
#define OVN_QUERYDRAG 0x6EFF

// ---- Broadcast to the modeless dialogs ------------------------------------------------------
#define OVB_BUSYSTATE 0x6FD5

// ---- Toolbar window messages ----------------------------------------------------------------
#define OVTB_ATTACH 0x6F50
#define OVTB_UPDATEBUTTONS 0x6F51

// ---- Messages of the attached progress window -----------------------------------------------
#define PRGM_SETBUSY 0x8001
#define PRGM_SETCOLOR 0x8002
#define PRGM_RUNTASK 0x8006
#define PRGM_GETSTATE 0x8007

// ---- Command ids (WM_COMMAND) ---------------------------------------------------------------
#define IDM_OPENALBUM 1001
#define IDM_SAVEALBUM 1002
#define IDM_SAVEALBUMAS 1003
#define IDM_OPENITEM 1004
#define IDM_CLEARALBUM 1005
#define IDM_ADDIMAGEFILES 1006
#define IDM_REPLACEITEM 1007
#define IDM_REFRESHTHUMBS 1008
#define IDM_DELETE 1009
#define IDM_COPYTHUMB 1010
#define IDM_REDO 1011
#define IDM_CHANGEPATH 1012
#define IDM_EXPORTTHUMBS 1013
#define IDM_THUMBSIZE 1014
#define IDM_FIND 1015
#define IDM_FINDNEXT 1016
#define IDM_FINDPREV 1017
#define IDM_SORT 1018
#define IDM_ITEMLIST 1019
#define IDM_EXPLORE 1020
#define IDM_TWAINSELECT 1021
#define IDM_TWAININPUT 1022
#define IDM_SLIDESHOW 1023
#define IDM_VIEWITEM 1024
#define IDM_SLIDESHOWSETTINGS 1025
#define IDM_SCREENSAVER 1026
#define IDM_ALBUM_SHOWVIEW 1027
#define IDM_ADDCAMERAFILES 1028
#define IDM_SHELLFIND 1029
#define IDM_FILTER 1030
#define IDM_ALBUM_PREVSPREAD 1031
#define IDM_ALBUM_NEXTSPREAD 1032
#define IDM_ALBUM_BACK3 1033
#define IDM_ALBUM_FORWARD3 1034
#define IDM_ALBUM_FIRSTSPREAD 1035
#define IDM_ALBUM_LASTSPREAD 1036
#define IDM_ABOUT 1037
#define IDM_VIEWITEMALT 1038
#define IDM_VIEWSLIDES 1039
#define IDM_PRINT 1040
#define IDM_EXTRACTWATERMARK 1042
#define IDM_SELECTALL 1050
#define IDM_PROPERTIES 1051
#define IDM_MOVEHERE 1052
#define IDM_MOVETOEND 1053
#define IDM_MOVETONEXTSPREAD 1054
#define IDM_COPYHERE 1055
#define IDM_COPYTOEND 1056
#define IDM_COPYTONEXTSPREAD 1057
#define IDM_DELETEWITHFILES 1058
#define IDM_DELETEFILES 1059
#define IDM_OPENLINK 1060
#define IDM_WALLPAPER 1061
#define IDM_PASTE 1062
#define IDM_COPYFILES 1063
#define IDM_DEMOLOCK 1064
#define IDM_DEMOUNLOCK 1065
#define IDM_SORTBYNAME 1066
#define IDM_SORTBYSIZE 1067
#define IDM_SORTBYDATE 1068
#define IDM_SORTBYTYPE 1069
#define IDM_REFRESH 1070
#define IDM_DROPADDTOEND 1090
#define IDM_DROPADDHERE 1091
#define IDM_DROPADDTONEXTSPREAD 1092
#define IDM_COPYTOFOLDER 1093
#define IDM_MOVETOFOLDER 1094

// ---- OverviewItemInfo mask bits -------------------------------------------------------------
#define ITEMMASK_RESET 0x1
#define ITEMMASK_TEXT 0x2
#define ITEMMASK_PATH 0x4
#define ITEMMASK_IMAGEREF 0x8
#define ITEMMASK_DIB 0x10
#define ITEMMASK_DEFERRED 0x20
#define ITEMMASK_FILEINFO 0x40

// ---- Records ------------------------------------------------------------------------------------
// Size fields are version tags: they keep the documented values whatever the 64-bit layout.
#define OVERVIEWSETTINGS_SIZE 1600
#define OVERVIEWDESIGN_SIZE 620
#define FRAMEPICTURE_SIZE 40
#define OVERVIEWCOLORS_SIZE 24
#define INFOAREALAYOUT_SIZE 24
#define SAVEOPTIONS_SIZE 16
#define ITEMALPHABLOCK_SIZE 24
#define ITEMIMAGEEXT_SIZE 16
#define OVERVIEWITEMINFO_SIZE 112
#define SLIDESHOWSETTINGS_SIZE 168

typedef struct FrameDefaults {
  INT frameKind;  // 0 file, 1 built-in, 2 none
  CHAR frameFile[MAX_PATH];
  INT frameWidth, frameHeight;
  RECT imageRect;  // relative to the frame's top-left corner
  INT thumbWidth, thumbHeight;
} FrameDefaults;

typedef struct SpacingDefaults {
  INT gapX, gapY;
  RECT margins;
} SpacingDefaults;

// The process-wide default look, created with the first control.
typedef struct OverviewSettings {
  DWORD size;  // OVERVIEWSETTINGS_SIZE
  DWORD viewFlags;
  INT cellsPerLineRow;  // row-major order
  INT cellsPerLineCol;  // column-major order
  FrameDefaults frames[4];
  SpacingDefaults spacing[4];
  COLORREF imageAreaColor;
  COLORREF cellColor;
  COLORREF attachedColor;
  COLORREF selFrameColor;
  INT selFrameWidth;
  CHAR backPictureFile[MAX_PATH];
  INT spare;
  COLORREF backColor;
  DWORD layoutFlags;  // copies only: 0x1 column-major, 0x10 layout kind 1, 0x100 small frames
  INT* cellsPerLineInForce;
  FrameDefaults* framesInForce;
  SpacingDefaults* spacingInForce;
} OverviewSettings;

// A whole look in one record (the album frames' design records and files).
typedef struct OverviewDesign {
  DWORD size;  // OVERVIEWDESIGN_SIZE
  DWORD viewFlags;
  INT cellsPerLine;
  INT frameKind;
  CHAR frameFile[MAX_PATH];
  INT frameWidth, frameHeight;
  RECT frameImageRect;
  INT thumbWidth, thumbHeight;
  INT gapX, gapY;
  RECT margins;
  DWORD imageAreaColor, cellColor, attachedColor, selFrameColor, selFrameWidth;
  CHAR backPictureFile[MAX_PATH];
  INT designExtra;
  DWORD backColor;
} OverviewDesign;

typedef struct FramePicture {
  DWORD size;  // FRAMEPICTURE_SIZE
  INT kind;    // 0 file, 1 built-in, 2 none
  INT nameLength;
  LPSTR name;
  INT frameWidth, frameHeight;
  RECT imageRect;
} FramePicture;

typedef struct OverviewColors {
  DWORD size;  // OVERVIEWCOLORS_SIZE
  COLORREF imageAreaColor;
  COLORREF cellColor;
  COLORREF attachedColor;
  COLORREF selFrameColor;
  DWORD selFrameWidth;
} OverviewColors;

typedef struct InfoAreaLayout {
  DWORD size;  // INFOAREALAYOUT_SIZE
  INT gap;
  INT top;
  INT width;   // 0 = no info area
  INT height;  // 0 = derived from the frame height
  INT bottomMargin;
} InfoAreaLayout;

// The host's save options (the control's host data).
typedef struct SaveOptions {
  DWORD size;  // SAVEOPTIONS_SIZE
  WORD bmpFormat;
  WORD bmpCompression;
  BYTE jpegQuality;
  BYTE jpegSmoothing;
  BYTE jpegOptimize;
  BYTE jpegProgressive;
  INT pngInterlace;
} SaveOptions;

// NMHDR with up to four code-specific fields, sent to the album window's owner.
typedef struct OverviewNotify {
  NMHDR hdr;
  INT data[4];
} OverviewNotify;

// The slide-show settings record and its ini section OVCTLSLIDESHOW (OVM_LOADSLIDESHOW fills
// it; the lists, buffers and GDI objects it owns are released by OVM_FREESLIDESHOW).
typedef struct SlideShowSettings {
  DWORD size;    // SLIDESHOWSETTINGS_SIZE
  INT slideCtl;  // SLIDECTL_* in bits 0-1; bit 0 also repeats the sound
  INT showTime;  // milliseconds per picture
  INT showType;
  WORD soundType;  // 0 none, SLIDESOUND_CDAUDIO, SLIDESOUND_FILES
  WORD slideType;  // 1 presentation (arrow keys), 0 timed
  INT trackCount;
  INT* tracks;  // 0-based positions in the disc's track list
  INT soundFileCount;
  LPSTR* soundFiles;  // each a 261-byte buffer
  INT filterOn;
  INT showTimeTo, showTimeFrom;
  INT itemFrom, itemTo;  // -1 first/last item; itemFrom -2 the selected items
  SHORT textType;        // SLIDETEXT_*
  SHORT keyNum;          // keyword 0-4 of SLIDETEXT_KEYWORD
  HFONT font;
  HPEN pen;
  HBRUSH brush;
  COLORREF textColor;
  INT penWidth;
  INT textLayout;
  DWORD textParam;
  SHORT marginX, marginY, marginTextX, marginTextY;
  LOGFONTA logFont;
  BYTE isFrameOutline, isFrameInside;
  COLORREF framePenColor, frameBrushColor;
} SlideShowSettings;

// An icon or cursor item's own data.
typedef struct ItemImageExt {
  DWORD kind;  // 40 icon, 41 cursor, 42 animated icon, 43 animated cursor
  WORD hotX, hotY;
  DWORD dataSize;
  BYTE* data;
} ItemImageExt;

// An item's alpha picture with its GIF frame rectangle.
typedef struct ItemAlphaBlock {
  DWORD size;  // ITEMALPHABLOCK_SIZE
  SHORT screenWidth, screenHeight;
  SHORT left, top, width, height;
  DWORD storedSize;
  BITMAPINFOHEADER* alphaDib;  // one block: header, colour table and bits
} ItemAlphaBlock;

// One item of a control.
typedef struct OverviewItem {
  DWORD tag;  // OVERVIEW_ITEM_TAG
  DWORD userDataSize;
  BYTE* userData;
  DWORD titleLength;  // counts the terminator; 0 = none
  LPSTR title;
  DWORD pathLength;
  LPSTR path;
  DWORD nameOffset;
  LPSTR name;
  WORD imageType;
  WORD containerType;
  WORD imageIndex;
  WORD thumbBits;  // 0 = no stored image
  DWORD storedOffset;
  DWORD storedSize;  // 0 = none
  INT imageWidth, imageHeight;
  WORD photographerLength, placeLength, memoLength;
  WORD keywordLengths[5];
  LPSTR photographer, place, memo;
  LPSTR keywords[5];
  WORD shotYear;
  BYTE shotMonth, shotDay, shotHour, shotMinute, shotSecond, shotHundredths;
  BY_HANDLE_FILE_INFORMATION fileInfo;
  DWORD extSize;
  ItemImageExt* ext;
  DWORD linkLength;
  LPSTR linkPath;
  INT filter;  // 0 = the control's filter
  SHORT rotation;
  SHORT flip;
  DWORD readParamCount;
  INT readParams[3];
  INT backColor;    // -1 = the control's image-area colour
  INT hiddenFlags;  // 0 none, -1 not tested
  ItemAlphaBlock alpha;
  BITMAPINFOHEADER* thumb;  // the thumbnail while it is loaded
  BYTE* thumbBitsPtr;
  BYTE paintFlags[2];  // [0] cell valid, [1] focus shown
  BYTE selected;
  BYTE needsRead;
  BYTE slotPainted;
  BYTE drawState[2];
  BYTE storedInAlbum;
  BYTE drawState2;
  BYTE unused;
  WORD state;
  INT lookupPos;  // -1 = not in the name index
  RECT thumbRect, labelRect, infoRect;
  struct OverviewItem* pendingCopy;
  INT shownIndex;
  DWORD albumOffset, albumSize;
  WORD albumBits;
  WORD thumbFilter;
  HWND itemViewer;
} OverviewItem;

// A caller's description of an item (OVM_SETITEM, OVM_INSERTITEM, OVM_UPDATEITEM).
typedef struct OverviewItemInfo {
  DWORD size;  // OVERVIEWITEMINFO_SIZE
  DWORD mask;  // ITEMMASK_*
  DWORD typeCheck;
  LPSTR title;
  LPSTR path;
  INT imageType;
  INT imageIndex;
  BY_HANDLE_FILE_INFORMATION fileInfo;
  BITMAPINFOHEADER* dibHeader;
  BYTE* dibBits;
  DWORD dibIsPicture;
  DWORD readParamCount;
  INT readParams[3];
  INT hiddenFlags;
} OverviewItemInfo;

// The record of OVM_GETITEM.
typedef struct OverviewItemQuery {
  DWORD size;
  DWORD titleBufferSize;
  LPSTR titleBuffer;
  DWORD pathBufferSize;
  LPSTR pathBuffer;
  DWORD imageType;
  SHORT imageIndex;
  SHORT thumbBits;
  INT imageWidth, imageHeight;
  BY_HANDLE_FILE_INFORMATION fileInfo;
  DWORD readParamCount;
  INT readParams[3];
  INT hiddenFlags;
} OverviewItemQuery;

// lParam of OVM_GETITEMPATH.
typedef struct ItemTextRequest {
  INT index;  // < 0 = the target item
  INT bufferSize;
  LPSTR buffer;
} ItemTextRequest;

// lParam of OVM_READITEMIMAGE.
typedef struct ItemImageRequest {
  MemFile* file;
  INT imageType;
  INT readType;  // 0 = the image type
  INT imageIndex;
  INT* paramCount;
  INT* params;
  INT* thumbSize;  // INT[2], or null for the full image
  DWORD options;
  INT* fullSize;  // INT[2] out, or null
  INT readerOption;
  COLORREF background;  // -1 = the control's image-area colour
  DWORD* extSize;
  ItemImageExt** ext;
  DibImage image;
  INT* hiddenFlags;
  ItemAlphaBlock* alpha;
} ItemImageRequest;

// Geometry records: a cell's column and row; a range of cells (both ends inclusive); what
// lies under a point; one info line of a cell.
typedef struct CellPos {
  INT column;
  INT row;
} CellPos;

typedef struct CellRange {
  INT firstColumn, firstRow;
  INT lastColumn, lastRow;
} CellRange;

typedef struct HitTestInfo {
  INT index;  // -1 = none
  RECT rect;  // the part, client coordinates
  WORD part;
  WORD detail;
} HitTestInfo;

typedef struct InfoLine {
  INT code;  // bit 0x100 selects the caption column
  RECT rect;
} InfoLine;

// Selection records (OVM_SELECTRANGE; OVM_SEARCHSORTED, OVM_SELECTROWS, OVM_SELECTCOLUMNS).
typedef struct SelectRange {
  INT endIndex;
  INT byRectangle;
  INT keep;
} SelectRange;

typedef struct SortedList {
  INT count;
  INT* items;  // ascending
  INT third;   // OVM_SEARCHSORTED: the insert position (out); rows and columns: keep flag (in)
} SortedList;

// lParam of OVM_UPDATEBKCACHE.
typedef struct PaintCacheRequest {
  INT count;
  INT first;
  HDC dc;  // 0 = the window's DC
} PaintCacheRequest;

// A control's named mutex.
typedef struct OverviewMutex {
  CHAR name[32];
  HANDLE handle;
} OverviewMutex;

// A string kept with its length (the length counts the terminator; 0 = none).
typedef struct OverviewText {
  INT length;
  LPSTR text;
} OverviewText;

// The selection: a sorted array of item indices.
typedef struct OverviewSelection {
  INT capacity;  // grown by 50
  INT count;
  INT* items;
  INT anchor;  // -1 = none
} OverviewSelection;

// The cell bitmap cache (one DC and bitmap per cell, or slots of one shared bitmap).
typedef struct CellBitmapCache {
  INT count;
  INT first;
  INT rows, columns;
  INT oneBitmap;
  HDC* cellDCs;
  HBITMAP* cellBitmaps;
  HDC sharedDC;
  HBITMAP sharedBitmap;
  INT slotCount;
  INT freeSlotCount;
  INT* slotTable;
  INT* freeSlots;
} CellBitmapCache;

// The control's scratch buffers (OVM_GETBUFFER).
#define OVERVIEW_BUFFER_SLOTS 10

// The look values of the last full check of the cell cache, and the copies taken at creation.
typedef struct LookSnapshot {
  DWORD viewFlags;
  INT cellsPerLine;
  INT frameWidth, frameHeight;
  INT cellWidth, cellHeight;
  RECT frameImageRect;
  LPSTR framePicturePath;  // a private copy, or the markers 0 = none and -1 = built-in
  COLORREF imageAreaColor;
  COLORREF cellColor;
  COLORREF selFrameColor;
  INT selFrameWidth;
  INT infoWidth, infoHeight;
  INT infoValues[4];
  DWORD labelContent;
} LookSnapshot;

// Sizes the geometry derives from the look (cell size, label line, info area).
typedef struct CellMetrics {
  INT cellWidth, cellHeight;
  INT frameWidth, frameHeight;
  WORD labelGapAbove, labelGapBelow;
  INT labelWidth, labelHeight;
  INT infoValues[4];
} CellMetrics;

// Mouse and drag state.
typedef struct MouseState {
  POINT buttonDown;
  POINT lastMouse;
  UINT_PTR timers[2];
  INT lastHitItem;  // -1 = none
} MouseState;

// Find and name look-up state.
typedef struct FindState {
  WORD key;
  WORD caseFlag;
  void* condition;
  void* lookup;
  INT foundPosition;  // -1 = none
  INT values[4];
} FindState;

// Folder mode and the two workers: the stop, pause and position values are read and written
// by the workers and the control's thread at once.
typedef struct WorkerState {
  LPSTR folder;
  std::atomic<INT> folderStop;
  std::atomic<INT> folderRestart;
  std::atomic<INT> folderWaiting;
  std::atomic<INT> builderStop;
  std::atomic<INT> builderPause;  // 0 run, 1 pause asked, 2 paused
  std::atomic<INT> builderPosition;
  std::atomic<INT> builderIdle;
  std::atomic<INT> rebuildPending;  // OVM_REBUILDTHUMBNAILS refused during a thumbnail operation
  LPSTR pattern;
  INT lastDropCommand;
  LPSTR strings[2];
} WorkerState;

// Demonstration lock.
typedef struct DemoLockState {
  WORD flags;
  WORD value;
  HWND savedWindow;
  HWND savedOwner;
  DWORD savedStyle, savedExStyle;
  RECT savedRect;
  LPSTR password;
  LPSTR companion;
} DemoLockState;

// State of the core that the record only points at (workers' wake-up, lock bookkeeping).
struct OverviewCore;

// One record per control, pointed to by window long 0.
typedef struct OverviewControl {
  DWORD tag;  // IPIWND_OVERVIEW
  INT displayDepth;
  INT screenWidth, screenHeight;
  CHAR albumPath[MAX_PATH];
  MemFile* albumFile;
  CHAR streamPath[MAX_PATH];
  MemFile* streamFile;
  INT errorMode;
  INT fileVersionCount;
  WORD* fileVersions;
  INT albumValue;
  INT storedImageType;
  DWORD styleCopy;
  DWORD viewFlags;
  INT userDataSize;
  BYTE* userData;
  OverviewText albumMemo;
  OverviewText backPictureName;
  RECT margins;
  std::atomic<INT> itemCount;
  OverviewItem** items;
  OverviewText framePictureName;  // text -1 = built-in picture, null = none
  INT layoutKind;
  INT thumbWidth, thumbHeight;
  INT frameWidth, frameHeight;
  RECT frameImageRect;
  INT gapX, gapY;
  INT pictureSourceX, pictureSourceY;
  INT cellsPerLineRow, cellsPerLineCol;
  INT focusItem;
  INT spare29;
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
  INT scrollFlags;
  INT originX, originY;
  INT cellsPerLineInForce;
  OverviewSelection selection;
  INT cacheLimit, cacheFloor, keepLimit;
  INT keptCount;
  INT cacheCapacity, cacheRowsFit, cacheColumnsFit;
  INT cellsThatFit;
  INT cacheDepth;
  WORD forceRedraw;
  CellBitmapCache cellCache;
  INT maxItemCount;
  DibImage backPicture8;
  DibImage framePicture8;
  HPALETTE palette;
  INT paletteFromApp;
  INT cubePalette;
  INT topLeftItem;
  std::atomic<INT> progressItem;
  WORD escapeMode;
  std::atomic<WORD> cancelFlag;
  INT spare50;
  INT acceptedTypeCount;
  INT* acceptedTypes;
  INT* acceptedTypesSorted;
  INT viewStateValid;
  HWND tooltip;
  INT tooltipCount, tooltipCapacity;
  INT* tooltipItems;
  INT visibleCapacity, visibleCount;
  INT* visibleItems;
  INT modified;
  WORD frameFromSubstitute;
  WORD paintSuppressed;
  LookSnapshot savedLook;
  LookSnapshot lookSnapshot;
  std::atomic<INT> busy;
  INT imagesPerFile;
  WORD contentMode;
  WORD albumTypeOffset;
  BYTE* ownSaveOptions;   // SaveOptions, made on the first OVM_SETSAVEOPTIONS for this control
  DWORD labelContent[2];  // [0] tooltip text, [1] label line
  WORD labelGapAbove, labelGapBelow;
  CellMetrics metrics;
  INT infoArea[6];
  INT labelLineHeight;
  HFONT labelFont;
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
  INT insertPos, lastInsertPos;
  HINSTANCE resourceInstance;
  HWND broadcast[5];
  HWND linkedViewer;
  INT viewerItem;
  ViewImageInfo viewerRequest;
  SlideShowSettings slideShow;
  HWND previewParent;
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
  double zoomX, zoomY;
  INT creationResult;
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
BOOL kqImageOV_InvalidateRect(HWND window, const RECT* rect, BOOL erase);
BOOL kqImageOV_UpdateWindow(HWND window);
BOOL DestroyChildWindow(HWND control, HWND child);
HANDLE kqImageOV_OpenMutex(HWND window, int kind);
BOOL kqImageOV_CloseMutex(HWND window, HANDLE mutex);
WNDPROC kqImageOV_Subclass(HWND window, WNDPROC procedure);

// Painting.
int kqImageOV_Paint(HWND window, HDC dc, const RECT* rect);

// Owner, viewer and window functions.
int NotifyLinkedViewer(HWND control, int index);
int SendItemToViewer(HWND control, int index);
BOOL PeekControlMessage(HWND window, MSG* msg, UINT first, UINT last, UINT remove);
LRESULT kqImageOverView_SendSDI(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT kqImageOverView_SendOwner(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
HWND kqImageOverView_GetOwner(HWND window);
HWND kqImageOverView_GetOverlappedWindow(HWND window);
HGLOBAL BuildSelectedFileDrop(BOOL wide, HWND control);
int kqImageOverView_GetImageType(LPCSTR fileName, MemFile* file, int mode, SYSTEMTIME* date);
BOOL ReportUnknownMessage(UINT type);
int kqImageOV_SelectFile(HWND owner, DWORD flags, int typeCount, int* types, int filterIndex,
                         LPSTR file);

// Item image stream and save parameters.
int WriteItemImageToStream(HWND control, MemFile* stream, int type, int append,
                           BITMAPINFOHEADER* header, BYTE* bits, INT* size, INT* offset);
int kqImageOV_InitFileParam(int type, SaveOptions* options, FileParam* param);
PF_END_DECLS

// --- ovcmd ---
// The drag between two controls of the process (OVM_GETDRAGINFO of the dragging control).
typedef struct DragInfo {
  HWND source;    // the dragging control
  HWND target;    // the window under the cursor (the control itself until the cursor leaves it)
  INT position;   // the drop position: an item index in the target, or -1
  INT x, y;       // where the button went down (client coordinates of the source)
  INT keys;       // the MK_* keys of that press
  INT command;    // the drag menu's default command
} DragInfo;
#define DUPCHECK_PATH 0x02
// --- ovinput ---
#define IDM_CANCEL 65535  // the Cancel item of the drop menus; reads as -1
PF_BEGIN_DECLS
// Menus of the control: loaded owner-drawn with the process's two picture lists, released,
// and tracked for a control (the chosen command, -1 for Cancel, 0 for none).
HMENU kqImageOV_LoadMenu(HWND control, HINSTANCE instance, LPCSTR name);
LRESULT kqImageOV_SetMenuOwnerDraw(HWND control, HMENU menu);
BOOL kqImageOV_DestroyMenu(HMENU menu);
int kqImageOV_TrackPopupMenu(HMENU menu, int x, int y, HWND control);
// Thread hooks that offer keyboard messages to the modeless dialogs of every control.
int kqImageOV_SetHook(int install);
int kqImageOV_IsDialogMessage(MSG* msg);
PF_END_DECLS

// --- albfile ---
// Album files: the versions, the reader's answers, the option flags, the content modes and the
// in-memory forms of the file's records (pointers where the file has memory slots).
#define ALBVER_ALF 0x0001
#define ALBVER_MAL 0x1001
#define ALBVER_IAL 0x1111

#define ALBCHK_ACCEPT 0
#define ALBCHK_READONLY 2
#define ALBCHK_FOREIGN 3

#define ALBFLAG_FOLDERPATHS 0x01
#define ALBFLAG_NOITEMFILTERS 0x02
#define ALBFLAG_SUBFOLDERS 0x10
#define ALBFLAG_TYPEEX 0x20

#define OVMODE_ALBUM 900
#define OVMODE_ICONALBUM 901
#define OVMODE_GRIDALBUM 902

// Progress kinds of kqImageOV_Read and kqImageOV_Write.
#define PROGRESS_OP_READ 1
#define PROGRESS_OP_WRITE 2

#define ALBUMFILEHEADER_SIZE 300
#define ALBUMITEMRECORD_SIZE 192
#define ALBUMITEMEXRECORD_SIZE 56

// The album header. frameName is (LPSTR)-1 for the built-in frame picture.
typedef struct AlbumFileHeader {
  CHAR magic[6];  // "ALBHDR"
  WORD version;
  DWORD picture1Type, picture2Type;
  DWORD picture1Offset, picture1Size;
  DWORD picture2Offset, picture2Size;
  DWORD itemImageBase;
  DWORD emptySlots;
  DWORD itemImageType;
  DWORD style;
  DWORD viewFlags;
  DWORD userDataSize;
  BYTE* userData;
  DWORD memoSize;
  BYTE* memo;
  DWORD backNameSize;
  LPSTR backName;
  RECT margins;
  DWORD itemCount;
  OverviewItem** items;
  DWORD frameNameSize;
  LPSTR frameName;
  DWORD layoutKind;
  INT thumbWidth, thumbHeight;
  INT frameWidth, frameHeight;
  RECT frameImageRect;
  INT gapX, gapY;
  INT pictureSourceX, pictureSourceY;
  INT cellsPerLineRow, cellsPerLineCol;
  INT focusItem;
  DWORD colorTableCount;  // entries of 4 bytes
  BYTE* colorTable;
  COLORREF imageAreaColor;
  COLORREF cellColor;
  COLORREF backColor;
  COLORREF attachedColor;
  COLORREF selFrameColor;
  DWORD selFrameWidth;
  DibImage picture1, picture2;
  INT designExtra;
  WORD driveCount;
  BYTE driveTypes[26];
  WORD optionFlags;  // ALBFLAG_*
  WORD folderSize;
  LPSTR folder;
  DWORD filter;
  DWORD firstItemOffset;
  DWORD firstExOffset;  // 0 = no extension records
  BYTE transparent[4];  // picture 1 flag and index, picture 2 flag and index
} AlbumFileHeader;

// An item's extension record (the item record itself is the leading part of OverviewItem,
// from tag, which holds the record size, to flip).
typedef struct AlbumItemExRecord {
  DWORD totalSize;
  DWORD readParamCount;
  INT readParams[3];
  INT backColor;
  INT itemValue;
  DWORD recordSize;
  ItemAlphaBlock alpha;
} AlbumItemExRecord;

PF_BEGIN_DECLS
// Album file pieces over a MemFile: > 0 success, 0 not an album or unusable, -1 file error.
int kqImageOV_CheckFormat(MemFile* file);
int kqImageOV_ReadFileHeader(MemFile* file, int load, AlbumFileHeader* header);
DWORD kqImageOV_GetFileSize(AlbumFileHeader* header);
int kqImageOV_WriteFileHeader(MemFile* file, AlbumFileHeader* header);
int kqImageOV_ReadItemHeader(MemFile* file, int load, OverviewItem* record);
int kqImageOV_WriteItemHeader(MemFile* file, const OverviewItem* record);
int kqImageOV_ReadItemHeaderEx(MemFile* file, int load, AlbumItemExRecord* record);
int kqImageOV_WriteItemHeaderEx(MemFile* file, AlbumItemExRecord* record);
int kqImageOV_Read(HWND progress, WORD steps, DWORD* counter, MemFile* file, int type, int flags,
                   DWORD position, BITMAPINFOHEADER** header, BYTE** bits);
int kqImageOV_Write(HWND progress, WORD steps, DWORD* counter, MemFile* file, int type,
                    int bitCount, DWORD position, const BITMAPINFOHEADER* header,
                    const BYTE* bits);
int kqImageOV_GetItemCount(MemFile* file);
int kqImageOV_ReadItemImage(HWND window, MemFile* file, int index, int flags,
                            DibResolution* resolution, BITMAPINFOHEADER** header, BYTE** bits);
PF_END_DECLS

// --- albitems ---
// Item pictures: reading an item's picture from an open source (a memory file, or the module
// of types 200 and 201), its icon data and alpha block, and its picture for export.
PF_BEGIN_DECLS
int kqImageOV_GetFileInformationByHandle(LPCSTR path, int imageType, MemFile* file,
                                         BY_HANDLE_FILE_INFORMATION* info);
int kqImageOV_ReadImage(HWND window, void* file, int imageType, int readType, int imageIndex,
                        int readFlags, DibResolution* readerOption, FileParam* fileParam,
                        COLORREF backColor, BITMAPINFOHEADER** outHeader, BYTE** outBits,
                        DWORD* outExtSize, ItemImageExt** outExt);
int kqImageOV_ReadImageEx(HWND window, void* file, int imageType, int readType, int imageIndex,
                          INT* paramCount, INT* params, int readFlags, DibResolution* readerOption,
                          FileParam* fileParam, COLORREF backColor, BITMAPINFOHEADER** outHeader,
                          BYTE** outBits, DWORD* outExtSize, ItemImageExt** outExt);
int kqImageOV_GetItemImage(OverviewItem* item, int targetType, int option,
                           BITMAPINFOHEADER** outHeader, BYTE** outBits, INT* outTransparent);
int kqImageOverView_FreeImageExt(ItemImageExt** ext);
int kqImageOverView_FreeAlpha(ItemAlphaBlock* block);
int kqImageOverView_OperateAlpha(int mirrorBits, int angle, ItemAlphaBlock* block);
int kqImageOverView_GetAlphaDIB(ItemAlphaBlock* block, BITMAPINFOHEADER** outDib, BYTE** outBits);
PF_END_DECLS

// --- ovexport ---
#define THUMBEXPORTSETTINGS_SIZE 356
#define IMAGEFILEDIALOGREQUEST_SIZE 60  // the size field of ImageFileDialogRequest (commands.h)


#define THUMBPICKREQUEST_SIZE 76
// OVM_FILLSELECTEDCELLS under the name the commands use: replaces the selected items' thumbnails
// by the listed files (wParam MAKELONG(count, duplicate option), lParam the paths).
#define OVM_SCANFOLDER 0x6E52

// The request of the file pick dialog with thumbnails (kqImageOV_GetOpenFileName).
typedef struct ThumbPickRequest {
  DWORD size;  // THUMBPICKREQUEST_SIZE
  HWND owner;
  HINSTANCE instance;
  INT typeCount;
  INT* types;
  INT filterIndex;  // 0 all types, n the n-th; in and out
  DWORD flags;
  INT dialogTemplate;  // 0 = built-in
  LPCSTR pattern;
  LPSTR folder;  // in and out
  INT folderSize;
  INT copyMode;  // -1 add at a position, 0 no copy, 1 copy keeping names, 2 names from dates
  LPSTR copyFolder;
  INT copyFolderSize;
  LPCSTR title;
  INT insertPos;  // in and out; -1 = at the end
  DWORD duplicateOption;
  INT fileCount;
  LPSTR* files;
} ThumbPickRequest;

// lParam of OVM_ADDFILESEXASYNC (wParam the destination folder).
typedef struct AddCopyRequest {
  WORD datedName;
  WORD copyMode;
  LPSTR namePart;
  INT count;
  LPSTR* paths;
} AddCopyRequest;

// The process-wide settings of the thumbnail export (dialog 10020).
typedef struct ThumbExportSettings {
  DWORD size;  // THUMBEXPORTSETTINGS_SIZE
  HWND control;
  CHAR prefix[65];
  CHAR folder[261];  // with a trailing separator after the dialog
  INT serialKind;    // 0 the item's number as shown, 1 the position in the selection
  INT base;
  INT alignment;  // 0 right-aligned with leading zeros, 1 left-aligned
  INT digits;
  INT imageType;
} ThumbExportSettings;

#define IMAGEPRINTREQUEST_SIZE 504
#define SLIDESOUND_CDAUDIO 1
#define SLIDESOUND_FILES 2

// The background sound of a slide show (kqImageSlideShow).
typedef struct SlideSound {
  DWORD flags;  // bit 0 repeat
  INT type;     // SLIDESOUND_*, 0 none
  INT count;
  void* items;  // INT track numbers or LPSTR paths
} SlideSound;

// The request of the print dialog (kqImage_PrintDlg).
typedef struct ImagePrintRequest {
  DWORD size;  // IMAGEPRINTREQUEST_SIZE
  HWND owner;
  HGLOBAL devMode, devNames;
  DWORD flags;
  POINT paperSize;
  RECT minMargins;
  RECT margins;  // hundredths of a millimetre
  WORD copies;
  INT mirror, angle;
  LPCSTR fileName;
  INT imageType, readType, imageIndex;
  INT paramCount;
  INT params[3];
  INT filter;
  BY_HANDLE_FILE_INFORMATION fileInfo;
  WORD sourceKind, sourceBitCount;
  void* sourceHeader;
  void* sourceBits;
  const RECT* selection;
  HPALETTE palette;
  CHAR fileFolder[264];
  RECT printArea;
  POINT printPos;
  SIZE imageSize, printSize;
  HDC printerDC;
  POINT clippedPos;
  void* printHeader;  // a picture the dialog may leave behind
  void* printBits;
} ImagePrintRequest;

// --- a8page ---
PF_BEGIN_DECLS
// The album page window's message procedure (class kqImageAlbum).
LRESULT kqImageAlbum(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
PF_END_DECLS
// --- a8cmd ---
// Options of the demonstration lock (OVM_SETDEMOLOCK's high word).
#define DEMOLOCK_NODELETE 0x0001
#define DEMOLOCK_NOEDIT 0x00FF
#define DEMOLOCK_NOPOPUP 0x0100
#define DEMOLOCK_NOMENU 0xFF00
// --- a8find ---
// Find (OVM_FINDSTART ... OVM_FREEFINDCONDITION) and the name index (OVM_BUILDLOOKUP ...).
#define FINDCONDITION_SIZE 76
#define FINDFLAG_CASE 0x001
#define FINDFLAG_KEYWORDBYNUMBER 0x010
#define FINDFLAG_KEYWORDOR 0x020
#define FINDFLAG_CREATED 0x100
#define FINDFLAG_WRITTEN 0x200

#define LOOKUPKEY_FOLDER 1
#define LOOKUPKEY_FILENAME 2
#define LOOKUPKEY_PATH 3

// What to find. Null texts are no condition; keys hold "*", "?" and "\" (next one literally)
// and match anywhere in the item's text.
typedef struct FindCondition {
  DWORD size;  // FINDCONDITION_SIZE
  DWORD flags;  // FINDFLAG_*
  LPSTR titleKey;
  LPSTR folderKey;
  LPSTR fileNameKey;
  WORD imageType;      // 0 = any
  WORD containerType;  // 0 = any
  WORD minNumber, maxNumber;  // image numbers from 1; 0 = no bound
  WORD colorDepth;  // 0 = any
  WORD unused;
  LPSTR photographerKey;
  LPSTR placeKey;
  LPSTR memoKey;
  WORD fromYear, toYear;  // 0 = none
  signed char fromMonth, toMonth, fromDay, toDay;  // <= 0 = none
  LPSTR keywordKeys[5];
  LPSTR linkKey;
} FindCondition;

// OVM_ADDFILES: wParam bits 16-19 the duplicate test, bit 20 DUPCHECK_ASK, bits 24-31 open albums.
#define DUPCHECK_NONE 0x00
#define ADDFILES_OPENALBUMS 0xFF000000

// lParam of OVM_ADDFILESNOW (wParam the destination folder).
typedef struct AddConvertRequest {
  WORD datedName;
  WORD copyMode;
  LPSTR namePart;
  INT imageType;   // 0 = the file's own type
  INT bitCount;    // 0 as read, 24
  INT resizeMode;  // 0 none, 1 scale by 16.16 factors, 2 to a width and height
  INT* resize;     // INT[2]
  INT count;
  LPSTR* paths;
} AddConvertRequest;

// --- a8folder ---
// The folder thread of a folder-mode control: read a folder afresh (value: bits of the
// OVM_ADDFOLDER wParam, option its follow flag) or bring the listing up to date, with a new
// list of accepted image types when count is not 0.
PF_BEGIN_DECLS
int kqImageOverView_BrowseFolder(HWND window, int value, LPCSTR folder, int option);
int kqImageOverView_BrowseFolderUpdate(HWND window, int count, INT* types, int value);
PF_END_DECLS

// --- d10lists ---
// End conditions in bits 0-1 of SlideShowSettings.slideCtl.
#define SLIDECTL_ENDWITHSOUND 0
#define SLIDECTL_ENDWITHIMAGES 1
#define SLIDECTL_REPEAT 3
// Captions of SlideShowSettings.textType (any negative value: none).
#define SLIDETEXT_NONE (-1)
#define SLIDETEXT_FILENAME 0
#define SLIDETEXT_TITLE 1
#define SLIDETEXT_LINK 2
#define SLIDETEXT_MEMO 3
#define SLIDETEXT_KEYWORD 4
#define SLIDETEXT_PATH 5
// The record of the path change dialog (template 10019): the caller sets size and control.
#define PATHCHANGEDATA_SIZE 40
typedef struct PathChangeData {
  DWORD size;
  HWND control;
  INT folderCount;
  LPSTR* folders;  // distinct folders with their trailing backslash, sorted
  INT* folderItemCounts;
  BYTE* folderChanged;  // 1: the row has a new folder
  INT currentRow;       // -1 none
  INT updating;         // 1 while the dialog writes its edit fields
  INT selCount;
  INT* selItems;  // -1 once the item was moved
} PathChangeData;
// The record of the add position (10049) and add method (10030) dialogs.
#define ADDITEMSREQUEST_SIZE 32
typedef struct AddItemsRequest {
  DWORD size;
  HWND control;
  INT centre;
  DWORD locked;  // bit 0 method, bit 1 position, bit 2 duplicate choices
  INT method;    // 0 pick files, 1 scan a folder
  INT position;  // insert before this index; -1 at the end
  DWORD duplicateOption;
  INT updating;
} AddItemsRequest;
PF_BEGIN_DECLS
// The dialog procedures of the path change, add position and add method dialogs.
INT_PTR CALLBACK kqImageOverView_ChangePathDlg(HWND dialog, UINT message, WPARAM wParam,
                                               LPARAM lParam);
INT_PTR CALLBACK kqImageOverView_AddPosDlg(HWND dialog, UINT message, WPARAM wParam,
                                           LPARAM lParam);
INT_PTR CALLBACK kqImageOverView_AddMethodDlg(HWND dialog, UINT message, WPARAM wParam,
                                              LPARAM lParam);
// The thumbnail list dialog (template 10023, modeless).
INT_PTR CALLBACK kqImageOverView_ItemListDlg(HWND dialog, UINT message, WPARAM wParam,
                                             LPARAM lParam);
PF_END_DECLS

// --- d10find ---
// Sort keys: the ids of the sort dialog's radio buttons (and of the quick sorts).
#define SORTKEY_PATHNAME 256
#define SORTKEY_PATH 257
#define SORTKEY_NAME 258
#define SORTKEY_EXT 259
#define SORTKEY_DRIVE 260
#define SORTKEY_CREATED 261
#define SORTKEY_MODIFIED 262
#define SORTKEY_SIZE 263
#define SORTKEY_AREA 270
#define SORTKEY_HEIGHT 271
#define SORTKEY_WIDTH 272
#define SORTKEY_BITS 273
#define SORTKEY_IMAGENUMBER 274
#define SORTKEY_FORMAT 275
#define SORTKEY_FILETYPE 276
#define SORTKEY_SHOTDATE 280
#define SORTKEY_PHOTOGRAPHER 281
#define SORTKEY_PLACE 282
#define SORTKEY_TITLE 290
#define SORTKEY_LINK 292
#define SORTKEY_KEYWORD1 300
#define SORTKEY_KEYWORD5 304

// Private messages of the find and sort dialogs.
#define OVDLG_REFRESH 0x6FC0  // wParam 1 = the first fill
#define OVDLG_UPDATEBUTTONS 0x6FC4
#define OVDLG_RELOADTYPES 0x6FE2  // the find dialog's file page: the image types afresh

PF_BEGIN_DECLS
// Negative, 0 or positive as item a is before, equal to or after item b in ascending order of
// `key`; a null item has no texts and zero values.
int CompareItemsBySortKey(HWND window, int key, const OverviewItem* a, const OverviewItem* b);
INT_PTR kqImageOverView_SortDlg(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR kqImageOverView_FindDlg(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
PF_END_DECLS

// --- d10sheet ---
// The property sheet: its request, page descriptors, page kinds and page protocol.
#define PPM_SHOWITEM 0x6FC0
#define PPM_QUERYMODIFIED 0x6FC2
#define PPM_UPDATEBUTTONS 0x6FC3
#define PPM_CHANGED 0x6FC4
#define PPM_INITDONE 0x6FC5
#define PPM_GETWORKITEM 0x6FC6
#define PPM_GETEDITCOPY 0x6FC7
#define PPM_MAKEEDITCOPY 0x6FC8
#define PPM_DROPEDITCOPY 0x6FC9
#define PPM_TRIMEDITCOPY 0x6FCA
#define PPM_GETPAGERECORD 0x6FCC
#define PPM_GETPAGEINDEX 0x6FCD
#define PPM_GETPAGEWINDOW 0x6FCE
#define PPM_GETPAGES 0x6FCF
#define PPM_GETHOOKDATA 0x6FD0
#define PPM_FILLLISTS 0x6FD1
#define PPM_FOCUSSLOT 0x6FD2
#define PPM_SETCOUNT 0x6FD3

#define PROPPAGE_ALBUM 0
#define PROPPAGE_THUMBNAIL 1
#define PROPPAGE_FILE 10
#define PROPPAGE_PHOTO 11
#define PROPPAGE_KEYWORDS 12
#define PROPPAGE_LINK 13

typedef LRESULT (*PageHookProc)(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

typedef struct PropertyPageDesc {
  INT kind;          // PROPPAGE_*, 100-199 caller's sub-page, 200 and above caller's top page
  LPCSTR tabText;    // null = the kind's default
  HINSTANCE module;  // 0 = the sheet's resource instance
  DWORD templateId;  // 0 = the kind's default
  PageHookProc hook;
  DWORD hookData;
} PropertyPageDesc;

typedef struct PropertySheetRequest {
  DWORD size;
  HWND control;
  HINSTANCE instance;  // 0 = the control's resource instance
  DWORD templateId;    // 0 = 10035 in folder mode, else 10006
  PageHookProc hook;
  INT pageCount;  // 0 = the default list
  PropertyPageDesc* pages;
  INT firstPage;  // below 0 = the page current when the last sheet closed
  DWORD hookData;
} PropertySheetRequest;

PF_BEGIN_DECLS
HWND kqImageOV_OpenProperty(PropertySheetRequest* request);
LRESULT kqImageOverView_PropertyMsg(HWND window, UINT message, WPARAM index, LPARAM lParam);
PF_END_DECLS

// --- d10pick ---
// The toolbar window's attach message under its documented name (wParam the control).
#define OVTB_SETCONTROL OVTB_ATTACH
// Private message of the file pick dialog: refreshes its status bar (wParam low word the
// message part's string, byte 2 repaint at once, byte 3 the parts; lParam the strings' module).
#define FILEPICK_SETSTATUS 0x6FD4

// The record of the demonstration lock dialog (10031); the unlock dialog (10032) uses the
// first three fields (size 20).
typedef struct DemoLockRequest {
  DWORD size;  // 24, or 20 for the unlock dialog
  HWND control;
  CHAR password[12];
  DWORD options;
} DemoLockRequest;

PF_BEGIN_DECLS
LRESULT CALLBACK kqImageOV_Toolbar(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
int kqImageOV_GetOpenFileName(ThumbPickRequest* request);
INT_PTR CALLBACK kqImageOV_TempDlgProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK kqImageOverView_DemoLockDlg(HWND window, UINT message, WPARAM wParam,
                                             LPARAM lParam);
INT_PTR CALLBACK kqImageOverView_DemoUnlockDlg(HWND window, UINT message, WPARAM wParam,
                                               LPARAM lParam);
PF_END_DECLS

// --- d10wall ---
// WM_USER's lParam for the picture preview window (OVPREVIEW_CLASS): the window keeps a copy.
typedef struct PreviewPictureParam {
  HWND control;  // the overview control whose palette the picture uses
  INT mode;      // 0 centred, 1 tiled, 2 stretched, 3 aligned by `alignment`, else at x, y
  UINT alignment;
  INT x, y;                   // window pixels for the placed mode
  INT enteredX, enteredY;     // as the user entered them; 0 centres that coordinate
  BITMAPINFOHEADER** header;  // the caller's picture; the window may replace it (8-bit copy)
  BYTE** bits;
  HPALETTE palette;  // selected on palette displays; 0 none
} PreviewPictureParam;

// Placements of the wallpaper dialog.
#define WALLPAPER_CENTER 0
#define WALLPAPER_TILE 1
#define WALLPAPER_STRETCH 2
#define WALLPAPER_ALIGNED 3
#define WALLPAPER_POSITION 4

#define WALLPAPERSETTINGS_SIZE 68

// The wallpaper dialog's record (templates 10022 and 10033), one per process.
typedef struct WallpaperSettings {
  DWORD size;  // WALLPAPERSETTINGS_SIZE
  HWND control;
  INT mode;        // WALLPAPER_*
  UINT alignment;  // 5, 9, 6 or 10 for WALLPAPER_ALIGNED
  INT x, y;        // WALLPAPER_POSITION
  INT imageKind;   // 0 collage of the selected thumbnails, 1 the real picture
  INT fullDialog;  // 1 template 10022, 0 template 10033
  HWND previewWindow;
  LPSTR collageFile;  // temporary bitmap files, owned (kqAlloc); null until made
  LPSTR imageFile;
  INT updating;
  INT styleValueExists;
  INT targetItem;
  BITMAPINFOHEADER* previewHeader;  // the preview picture, scaled to the preview window
  BYTE* previewBits;
  INT previewKind;
} WallpaperSettings;

PF_BEGIN_DECLS
LRESULT CALLBACK kqImageOverView_Preview(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK kqImageOverView_WallpaperDlg(HWND dialog, UINT message, WPARAM wParam,
                                              LPARAM lParam);
PF_END_DECLS

// --- d10grid ---
// The grid window (class kqImageMetrics): its commands, the requests of its size and insert
// dialogs and its exported procedures.
#define IDM_GRID_SELECTCELLS 1100
#define IDM_GRID_SELECTROWS 1101
#define IDM_GRID_SELECTCOLUMNS 1102
#define IDM_GRID_SETSIZE 1103
#define IDM_GRID_SETROWS 1104
#define IDM_GRID_SETCOLUMNS 1105
#define IDM_GRID_INSERTROWS 1106
#define IDM_GRID_INSERTCOLUMNS 1107

#define GRIDSIZEREQUEST_SIZE 16
#define GRIDINSERTREQUEST_SIZE 20

typedef struct GridSizeRequest {
  DWORD size;  // GRIDSIZEREQUEST_SIZE
  HWND grid;
  INT columns;  // 0 = keep
  INT rows;     // 0 = keep
} GridSizeRequest;

typedef struct GridInsertRequest {
  DWORD size;  // GRIDINSERTREQUEST_SIZE
  HWND grid;
  INT kind;      // 1 rows, 0 columns
  INT position;  // the line before which the new lines go, -1 = after the last
  INT count;
} GridInsertRequest;

PF_BEGIN_DECLS
LRESULT kqImageMetrics(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR kqImageMetrics_SizeDlg(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR kqImageMetrics_InsertDlg(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
PF_END_DECLS
