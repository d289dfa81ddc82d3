// The design and settings dialogs of the album frames: the two design sheets (101, 102) with
// their pages (103 design, 106 thumbnail, 107 backing sheet, 111/112 style tree), the flat
// style pages (104, 105), the settings dialogs (110, 113) with the tree's node pages
// (114-122), the version dialogs (108, 256) and the copy/move dialog (109).
//
// Records and private messages shared by these dialogs. Every page reaches its sheet with
// kqSendOwner and the sheet reaches its pages with kqSendMessage (dialog procedures answer
// directly). The records' size fields are version tags.
#pragma once

#include <windows.h>

#include "albumwindow.h"
#include "picdialogs.h"

// Sheet messages.
#define DSM_RELOADPAGES 0x6F30
#define DSM_GETPAGE 0x6F31
#define DSM_REFRESHPICTURES 0x6F33
#define DSM_GETPICTURENAMES 0x6F34
#define DSM_PICTURESFROMHEADER 0x6F35
#define DSM_LOADDESIGNFILE 0x6F36
#define DSM_SAVEDESIGNFILE 0x6F37
#define DSM_GETNODES 0x6F38
#define DSM_CHECKCHANGED 0x6FC4

// Page messages.
#define DPM_REFRESHPREVIEW 0x6FE0
#define DPM_SETFGNDRECT 0x6FE1
#define DPM_UPDATERANGES 0x6FE2
#define DPM_ADDFILE 0x6FE3

// Page kinds of DSM_GETPAGE.
#define DESIGNPAGE_DESIGN 0
#define DESIGNPAGE_STYLE 1
#define DESIGNPAGE_ALBUM 2
#define DESIGNPAGE_FILM 3

// Dialog resources.
#define IDD_NEWDESIGN 101
#define IDD_CURRENTDESIGN 102
#define IDD_DESIGNPAGE 103
#define IDD_STYLEPAGE 104
#define IDD_STYLEPAGE_INHERITED 105
#define IDD_FILMPAGE 106
#define IDD_ALBUMPAGE 107
#define IDD_VERSION 108
#define IDD_COPYMOVE 109
#define IDD_PARAMS 110
#define IDD_STYLETREE 111
#define IDD_STYLETREE_WINDOW 112
#define IDD_SETTINGS 113
#define IDD_NODE_LABELS 114
#define IDD_NODE_FILETYPES 115
#define IDD_NODE_THUMBS 116
#define IDD_NODE_CHECK 117
#define IDD_NODE_UI 118
#define IDD_NODE_UI_WINDOW 119
#define IDD_NODE_PERFORMANCE 120
#define IDD_NODE_SPLASH 121
#define IDD_NODE_SAVE 122
#define IDD_VERSION_ALBUM 256

// ---- Control ids -----------------------------------------------------------------------------
// An edit box's up-down control is the edit's id + IDC_SPIN_OFFSET.
#define IDC_SPIN_OFFSET 100

// The sheets (101, 102), the settings dialogs (110, 113) and the style tree (111, 112).
#define IDC_SHEET_APPLY 10       // 102: "更新(&A)"
#define IDC_INSTALLDEFAULTS 11   // 101, 102, 110, 113: the settings of the installation
#define IDC_SHEET_TABS 256       // 101, 102: the tab control of the pages
#define IDC_TREE 256             // 111-113: the tree of node pages
#define IDC_TREE_PAGEHOLDER 300  // 111-113: the place of the chosen node's page
#define IDC_SETTINGS_ICON 1000   // 113

// The design, backing-sheet and thumbnail pages (103, 107, 106) alike.
#define IDC_PAGE_PICTURE 256  // the picture list (back picture, frame picture)
#define IDC_PAGE_PREVIEW 300  // the overview control that shows the design

// The design page (103).
#define IDC_DESIGN_OPENFILE 12
#define IDC_DESIGN_SAVEFILE 13
#define IDC_DESIGN_BROWSE 257  // "台紙 :": another back picture
#define IDC_DESIGN_BACKCOLOR 258
#define IDC_DESIGN_SELCOLOR 260  // 260-262: the colour buttons, 263-265 their swatches
#define IDC_DESIGN_PROGRESSCOLOR 261
#define IDC_DESIGN_IMAGEAREACOLOR 262
#define IDC_DESIGN_SELSWATCH 263
#define IDC_DESIGN_PROGRESSSWATCH 264
#define IDC_DESIGN_IMAGEAREASWATCH 265
#define IDC_DESIGN_SELWIDTH 267
#define IDC_DESIGN_SELWIDTHSPIN 367
#define IDC_DESIGN_FILES 270  // the design files of the installation
#define IDC_DESIGN_NOTE 500
#define IDC_DESIGN_NOTEICON 501

// The backing-sheet page (107).
#define IDC_ALBUM_COLOR 257
#define IDC_ALBUM_BROWSE 258
#define IDC_ALBUM_MARGINLEFT 260  // 260-263: the margins, 360-363 their up-downs
#define IDC_ALBUM_MARGINRIGHT 261
#define IDC_ALBUM_MARGINTOP 262
#define IDC_ALBUM_MARGINBOTTOM 263
#define IDC_ALBUM_MARGINLEFTSPIN 360
#define IDC_ALBUM_MARGINRIGHTSPIN 361
#define IDC_ALBUM_MARGINTOPSPIN 362
#define IDC_ALBUM_MARGINBOTTOMSPIN 363
#define IDC_ALBUM_HORIZONTAL 270
#define IDC_ALBUM_VERTICAL 271
#define IDC_ALBUM_AUTOGAPS 272
#define IDC_ALBUM_FITWINDOW 280
#define IDC_ALBUM_PERLINELABEL 281
#define IDC_ALBUM_PERLINE 282
#define IDC_ALBUM_PERLINESPIN 382
#define IDC_ALBUM_GAPX 290
#define IDC_ALBUM_GAPY 291
#define IDC_ALBUM_GAPXSPIN 390
#define IDC_ALBUM_GAPYSPIN 391
#define IDC_ALBUM_PERLINEGROUP 304

// The thumbnail page (106).
#define IDC_FILM_COLOR 257
#define IDC_FILM_BROWSE 258
#define IDC_FILM_WIDTH 259
#define IDC_FILM_HEIGHT 260
#define IDC_FILM_APPLYIMAGESIZE 261
#define IDC_FILM_WIDTHSPIN 359
#define IDC_FILM_HEIGHTSPIN 360
#define IDC_FILM_FOREX 270  // 270-273: the foreground, 274-277 their labels, 370-373 up-downs
#define IDC_FILM_FOREY 271
#define IDC_FILM_FOREWIDTH 272
#define IDC_FILM_FOREHEIGHT 273
#define IDC_FILM_FOREXLABEL 274
#define IDC_FILM_FOREYLABEL 275
#define IDC_FILM_FOREWIDTHLABEL 276
#define IDC_FILM_FOREHEIGHTLABEL 277
#define IDC_FILM_FOREXSPIN 370
#define IDC_FILM_FOREYSPIN 371
#define IDC_FILM_FOREWIDTHSPIN 372
#define IDC_FILM_FOREHEIGHTSPIN 373
#define IDC_FILM_THUMBWIDTH 280
#define IDC_FILM_THUMBHEIGHT 281
#define IDC_FILM_THUMBWIDTHSPIN 380
#define IDC_FILM_THUMBHEIGHTSPIN 381
#define IDC_FILM_APPLYFORESIZE 282
#define IDC_FILM_NOSTRETCH 283
#define IDC_FILM_KEEPASPECT 284
#define IDC_FILM_STRETCH 285
#define IDC_FILM_FILTER 286
#define IDC_FILM_DRAWFLAT 290  // 290-296: the drawing styles, in the order of the radio buttons
#define IDC_FILM_DRAWRAISEDBACKSUNKENFORE 291
#define IDC_FILM_DRAWSUNKENBACKRAISEDFORE 292
#define IDC_FILM_DRAWRAISEDBACK 293
#define IDC_FILM_DRAWSUNKENBACK 294
#define IDC_FILM_DRAWRAISEDFORE 295
#define IDC_FILM_DRAWSUNKENFORE 296
#define IDC_FILM_BACKEDGE 297
#define IDC_FILM_FOREEDGE 298
#define IDC_FILM_BACKGROUP 301
#define IDC_FILM_FOREGROUP 302
#define IDC_FILM_IMAGEGROUP 303
#define IDC_FILM_DRAWGROUP 304

// The duplicate check: the style pages (104, 105, 110) and the check node (117).
#define IDC_DUP_NAME 256
#define IDC_DUP_PATH 257
#define IDC_DUP_NONE 258
#define IDC_DUP_ACTIONGROUP 310
#define IDC_DUP_ASK 311
#define IDC_DUP_SKIP 312

// Shared by the style pages and the node pages that show them.
#define IDC_ALBUMLIMIT_NONE 270  // 270-273: "開けるｱﾙﾊﾞﾑの数" (104, 110, 118)
#define IDC_ALBUMLIMIT_LABEL 271
#define IDC_ALBUMLIMIT 272
#define IDC_ALBUMLIMIT_SPIN 273
#define IDC_DBLCLKCMD 280      // the command of a double click (104, 105, 110, 118, 119)
#define IDC_RELATIVEPATHS 320  // thumbnail paths relative to the album (104, 105, 110, 114, 122)

// The style pages (104, 105, 110).
#define IDC_STYLE_TYPELIST 200        // the image-type list, where the dialog has one
#define IDC_STYLE_SELECTALLTYPES 201  // selects every type of that list
#define IDC_STYLE_ACTUALSIZE 259
#define IDC_STYLE_WRAPFOCUS 260
#define IDC_STYLE_FIRSTIMAGE 261
#define IDC_STYLE_FOOTER 290
#define IDC_STYLE_FOOTERFIRST 291  // 291-295: file name, title, link, memo, keyword
#define IDC_STYLE_FOOTERTITLE 292
#define IDC_STYLE_FOOTERLINK 293
#define IDC_STYLE_FOOTERMEMO 294
#define IDC_STYLE_FOOTERLAST 295
#define IDC_STYLE_HINT 300
#define IDC_STYLE_HINTFIRST 301  // 301-305: as the footer's
#define IDC_STYLE_HINTTITLE 302
#define IDC_STYLE_HINTLINK 303
#define IDC_STYLE_HINTMEMO 304
#define IDC_STYLE_HINTLAST 305

// The node pages: labels (114), image files (115), thumbnails (116), user interface (118,
// 119), performance (120), splash picture (121), save options (122).
#define IDC_LABELS_FOOTER 290  // 290-292 the footer, 300-302 the tool tip
#define IDC_LABELS_FOOTERKIND 291
#define IDC_LABELS_FOOTERNUMBER 292
#define IDC_LABELS_HINT 300
#define IDC_LABELS_HINTKIND 301
#define IDC_LABELS_HINTNUMBER 302
#define IDC_TYPES_LIST 256
#define IDC_TYPES_SELECTALL 257
#define IDC_TYPES_SUBFOLDERS 258
#define IDC_TYPES_BYEXTENSION 259
#define IDC_THUMBS_ALLIMAGES 256
#define IDC_THUMBS_ACTUALSIZE 257
#define IDC_THUMBS_MOVIEPOS 260
#define IDC_UI_WRAPFOCUS 260
#define IDC_UI_AUTOSCROLL 261
#define IDC_PERF_VISIBLEONLY 256
#define IDC_PERF_KEEPCOUNT 257
#define IDC_PERF_COUNT 260
#define IDC_PERF_COUNTSPIN 261
#define IDC_SPLASH_HIDE 256
#define IDC_SPLASH_CHANGE 257
#define IDC_SPLASH_DEFAULT 258
#define IDC_SPLASH_PREVIEW 300
#define IDC_SAVE_BMPCOMPRESSION 256  // only in a template that has it
#define IDC_SAVE_PROGRESSIVE 260
#define IDC_SAVE_JPEGQUALITY 261
#define IDC_SAVE_INTERLACE 270

// The version dialogs (108, 256) and the copy/move dialog (109).
#define IDC_VERSION_LINK 10  // a second address button, in a template that has one
#define IDC_VERSION_URL 11
#define IDC_VERSION_PICTURE 256
#define IDC_COPYMOVE_MOVE 10
#define IDC_COPYMOVE_ALBUMS 256
#define IDC_COPYMOVE_ATEND 260
#define IDC_COPYMOVE_POSITIONLABEL 261
#define IDC_COPYMOVE_POSITION 262
#define IDC_COPYMOVE_POSITIONSPIN 263
#define IDC_COPYMOVE_POSITIONGROUP 301

#define TEMP_PREFIX "THV"

// One preview picture of a sheet: the temporary BMP copy and the names around it.
typedef struct PreviewPicture {
  MemFile* temp;       // read-only handle on the temporary copy, or null
  CHAR tempName[261];  // the temporary copy, empty when none
  CHAR selected[261];  // the file the picture is read from
  CHAR current[261];   // the design's picture path when the design page last loaded
} PreviewPicture;

// The back picture ("台紙") first, then the frame picture ("ｻﾑﾈｲﾙ背景").
typedef struct PreviewPictures {
  PreviewPicture back;
  PreviewPicture frame;
} PreviewPictures;

// The creation parameter of one page.
typedef struct DesignPageParam {
  DesignDialogParam* param;
  HWND* focusSlot;
  INT mode;  // 0 new-album sheet, 1 window sheet, 2 settings dialogs
  PreviewPictures* pictures;
} DesignPageParam;

// The node pages of the style tree (114, 115, 117, 118/119, 120, 121, 122).
PF_BEGIN_DECLS
PF_API INT_PTR CALLBACK kqImageOverViewSDI_StyleNodeDlg(HWND, UINT, WPARAM, LPARAM);
PF_API INT_PTR CALLBACK kqImageOverViewSDI_FileTypeNodeDlg(HWND, UINT, WPARAM, LPARAM);
PF_API INT_PTR CALLBACK kqImageOverViewSDI_ItemLeaf1Dlg(HWND, UINT, WPARAM, LPARAM);
PF_API INT_PTR CALLBACK kqImageOverViewSDI_UINodeDlg(HWND, UINT, WPARAM, LPARAM);
PF_API INT_PTR CALLBACK kqImageOverViewSDI_PerformNodeDlg(HWND, UINT, WPARAM, LPARAM);
PF_API INT_PTR CALLBACK kqImageOverViewSDI_SplashNodeDlg(HWND, UINT, WPARAM, LPARAM);
PF_API INT_PTR CALLBACK kqImageOverViewSDI_SaveNodeDlg(HWND, UINT, WPARAM, LPARAM);
PF_END_DECLS

namespace albumwindow {
// The copy/move dialog (109): 1 copy, 10 move, 2 cancel.
INT_PTR CALLBACK CopyMoveDlgProc(HWND, UINT, WPARAM, LPARAM);
}  // namespace albumwindow

// ---- Helpers shared by the design dialogs (design_common.cpp) ------------------------------

// Runs picdialogs' kqImage_GetOpenFileName (save 0) or kqImage_GetSaveFileName (save 1), bound
// by name; 0 when it is missing or the user cancelled.
int RunImageFileDialog(ImageFileRequest* request, int save);

// The colour dialog over the design pages' 16 shared custom colours; 1 when chosen.
int ChooseDesignColor(HWND owner, COLORREF* colour);

// Reads a control's text (at most 10 characters) as a decimal number: 1 with *value, 0 when
// the text holds no number.
int ReadNumber(HWND page, int id, int* value);
void ShowNumber(HWND page, int id, int value);
void SetUpDownRange(HWND page, int id, int low, int high);

// a + b into out (size bytes); 0 (out emptied) when it does not fit.
int JoinPath(LPSTR out, size_t size, LPCSTR a, LPCSTR b);
// The file name part of a path.
LPCSTR FileNamePart(LPCSTR path);

// Frees the kqAlloc'ed item data of a combo box (combo 1) or list box (combo 0) and empties it.
void ClearBoxStrings(HWND box, int combo);
// Fills a picture combo box after its first `fixed` entries: the design's picture (designName,
// full path into picture->current, item data the temporary copy or the path), then the files
// of `folder` matching the image types below 100 (types, count). Answers the entry of the
// design's picture, or -1 when there is none.
int FillPictureBox(HWND combo, int fixed, PreviewPicture* picture, LPCSTR designName, LPCSTR folder,
                   const int* types, int typeCount);
// The choice rule of a picture entry at index >= first listed: sets picture->selected and the
// design's name (260 bytes) from the entry.
void TakePictureEntry(HWND combo, int index, PreviewPicture* picture, LPSTR designName,
                      LPCSTR folder);
// DPM_ADDFILE: finds or adds `file` in a combo box (combo 1) or list box against `folder`.
int AddFileEntry(HWND box, int combo, LPCSTR file, LPCSTR folder);
// The initial folder and name of a browse from entry `index` (fixed entries below `first`).
void BrowseStart(HWND combo, int index, int first, const PreviewPicture* picture, LPCSTR folder,
                 LPCSTR sysFolder, LPSTR name, LPSTR initialFolder);

// The sheet's page of `kind` (DESIGNPAGE_*), or null.
HWND PageOfKind(HWND page, int kind);

// What the design pages 103, 106 and 107 do alike. Their state records start with the page's
// DesignPageParam and live in DWLP_USER from WM_INITDIALOG to WM_DESTROY.
// The start of WM_INITDIALOG: a zero-filled state of `size` bytes beginning with a copy of the
// page's parameter (lParam), kept in DWLP_USER; null, with the page destroyed, without a
// parameter or memory.
void* OpenDesignPage(HWND page, LPARAM lParam, int size);
// The end of WM_INITDIALOG: the pages loaded as on first showing, the remembered focus set.
INT_PTR FinishDesignPage(HWND page, const DesignPageParam* param);
// WM_NOTIFY from the preview (item 300): its context menu is refused. TRUE when it was that.
BOOL RefusePreviewMenu(HWND page, const NMHDR* header);
// The end of WM_DESTROY: the picture list (item 256) emptied and the state freed and forgotten.
void CloseDesignPage(HWND page, void* state);
// The picture open dialog of the design pages (the design's image types); 1 chosen into `name`,
// the filter index kept for the next time.
int AskDesignPicture(HWND page, const FrameDesign& d, LPCSTR title, INT* filterIndex, LPSTR name,
                     DWORD nameSize, LPCSTR folder);
// The back picture's browse button of pages 103 and 107: the chosen file goes into this page's
// list and the page of `otherKind`, and is selected here.
void BrowseBackPicture(HWND page, const FrameDesign& d, const PreviewPicture* back, int otherKind);

// The owner frame's palette and no Esc polling for a preview control.
void PreparePreview(HWND preview, HWND owner);
// Gives the overview control `view` the look of one picture that fills it: the view flags given,
// no frame picture, gaps and margins 0, button-face cells, one slot and at most one item
// (`cellsPerLine` 0 keeps the control's count).
void ShowOnePicture(HWND view, DWORD viewFlags, int cellsPerLine);
// Page 103's and 106's preview rebuild (DPM_REFRESHPREVIEW).
void RefreshDesignPreview(HWND page, HWND preview, const FrameDesign* design);
// Sets the sample item (sysFolder + SplashFile) into slot 0 of a preview.
void SetSampleItem(HWND preview, const FrameDesign* design, DWORD mask);

// The overview control of a frame (OVM_GETLINKEDVIEW through the frame), or 0.
HWND LinkedView(HWND frame);
// WM_HELP of every design dialog: a context popup of the process's help topic.
void ShowContextHelp(const HELPINFO* info);
// The wheel messages go to the focus window unless that is the dialog; 1 when handled.
int ForwardWheel(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam, INT_PTR* answer);
// Sets a control's enabled state.
void EnableItem(HWND dialog, int id, BOOL enable);

// The picture temporary copies (design_pictures.cpp).
void ClearPictureCopy(PreviewPicture* picture);
// Writes a DIB as a fresh temporary BMP copy kept open read-only; 1 when written.
int WritePictureCopy(PreviewPicture* picture, const BITMAPINFOHEADER* header, const BYTE* bits);
// Copies the control's back (0) or frame (1) picture under its frame-buffer and item mutexes;
// 1 with a kqAlloc'ed header and bits (free with kqFree both) and the picture's name.
// The control's cell frame size and image rectangle, read under the same mutexes; 0 without a
// control.
int ReadControlFrame(HWND view, INT* width, INT* height, RECT* imageRect);
int CopyControlPicture(HWND view, int which, BITMAPINFOHEADER** header, BYTE** bits, LPSTR name,
                       size_t nameSize);

// ---- Design files (design_files.cpp) --------------------------------------------------------

// Reads a design file's header with its blocks and pictures from an open file: 1, or 0 when it
// is no album, cannot be read or names a picture of 260 bytes or more (nothing kept then).
int ReadDesignHeader(MemFile* file, AlbumFileHeader* header);
// Frees the blocks ReadDesignHeader allocated.
void FreeDesignHeader(AlbumFileHeader* header);
// Takes a design file's look into a design record (albumMode: the owner's OVM_GETMODE).
void AdoptDesignHeader(const AlbumFileHeader* header, FrameDesign* design, int albumMode);

// ---- Controls shared by the style page and the settings tree (settings_controls.cpp) --------

// True when the frame's linked view is the folder-browsing control (style 0x40).
bool BrowsesFolders(HWND frame);
// Duplicate check radios 256-258 and action radios 311/312 with group 310.
void ShowDupCheck(HWND dialog, DWORD dupCheck);
// Applies a click of 256-258 or 311/312; true when handled.
bool DupCheckCommand(HWND dialog, int id, DWORD* dupCheck);
// The double-click list 280 ("ﾘﾝｸ" left out when hideLink) with the entry of `command`.
void FillDblClkList(HWND dialog, bool hideLink, INT command);
INT DblClkFromList(HWND dialog, bool hideLink);
// The album limit: 270 "制限しない", 271 label, 272 edit, 273 up-down.
void ShowMaxInstance(HWND dialog, INT maxInstance);
INT MaxInstanceFromControls(HWND dialog);
// A check box as a bit of a field.
void SetBit(DWORD* field, DWORD bit, bool on);
void CheckBit(HWND dialog, int id, DWORD field, DWORD bit);
// The design delivered in the SYS folder read into the settings part of a record.
void ReadInstallSettings(HWND owner, FrameDesign* design);
// The settings OK of dialogs 110 and 113: ini record updated and written, every frame updated.
// False (nothing written) when the frame list cannot be copied.
bool ApplySettings(HWND owner, const FrameDesign* edited);
