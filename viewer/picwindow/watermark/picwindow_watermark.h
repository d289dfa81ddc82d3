// The watermark dialogs' contract, shared by them and the view's watermark commands: dialog ids and
// records, the password proof, and the folders they remember in the process's ini file.
#pragma once

#include <string>
#include <vector>

#include "picwindow.h"
#include "stego_items.h"

// The password dialog and its edit.
#define IDD_STEGOPASSWORD 10010
#define IDC_STEGO_PASSWORD 256

// The password dialog's parameter record (PASSWORDDIALOGPARAM_SIZE in the 32-bit form).
#define PASSWORDDIALOGPARAM_SIZE 24
typedef struct PasswordDialogParam {
  DWORD size;
  HWND view;
  BITMAPINFOHEADER* header;
  void* bits;
  DWORD passwordLength;  // out
  LPSTR password;        // out: kqAlloc block, NUL-terminated
} PasswordDialogParam;

// The extract dialog, its actions and its parameter record.
#define IDD_STEGOEXTRACT 10004
#define EXTRACT_OPEN 0
#define EXTRACT_SAVE 1
#define EXTRACT_SAVEOPEN 2
typedef struct ExtractDialogParam {
  DWORD size;
  HWND view;                  // receives the progress of the saving, or null
  INT action;                 // EXTRACT_*, in and out
  StegoFileHeader list;       // the dialog sets the selected flags (spare)
  char folder[MAX_PATH + 1];  // target folder without trailing backslash, in and out
  INT selectedCount;          // out
  INT* selected;              // out: kqAlloc array of the selected indices in list order
} ExtractDialogParam;

// The embed dialog, the embed report and the embed dialog's parameter record.
#define IDD_STEGOEMBED 10003
#define IDD_STEGOREPORT 10005
typedef struct EmbedDialogParam {
  DWORD size;
  HWND view;
  HINSTANCE instance;
  BITMAPINFOHEADER* header;
  void* bits;
  DWORD currentPasswordLength;
  LPSTR currentPassword;  // not owned
  INT method;             // in and out
  INT capacity;
  INT passwordMode;  // in and out
  DWORD newPasswordLength;
  LPSTR newPassword;     // out: kqAlloc block
  INT cipher;            // in and out
  StegoFileHeader list;  // in: the offered items; out: the selected ones
  INT caret;
  HFONT figureFont;
  HWND previewFrame;
} EmbedDialogParam;

// The data dialogs: where new items come from, the item dialogs and the pick from found items.
#define IDD_STEGOADDSOURCE 10012
#define IDD_STEGOADDFILE 10013
#define IDD_STEGOADDSHORTCUT 10014
#define IDD_STEGOADDTEXT 10015
#define IDD_STEGOADDFOUND 10016
#define IDD_STEGOCHANGEFILE 10017
#define IDD_STEGOCHANGESHORTCUT 10018
#define IDD_STEGOCHANGETEXT 10019
#define DATASOURCE_FILE 0
#define DATASOURCE_TEXT 1
#define DATASOURCE_SHORTCUT 2
#define DATASOURCE_PICTURE 3
#define DATASOURCE_IMAGEFILE 4
#define DATASOURCE_ITEMFILE 5
#define INSERT_AT_FOCUS 0
#define INSERT_AT_HEAD 1
#define INSERT_AT_TAIL 2
typedef struct AddDataSourceParam {
  DWORD size;
  BITMAPINFOHEADER* header;
  void* bits;
  INT source;  // DATASOURCE_*
  HWND listWindow;
  INT position;  // INSERT_AT_*
} AddDataSourceParam;
typedef struct ItemDialogParam {
  DWORD size;
  StegoFileInfo item;  // in: the item; out on IDOK: the edited item
  StegoFileInfo work;
} ItemDialogParam;
typedef struct AddWatermarkDataParam {
  DWORD size;
  StegoFileHeader list;  // in: the items found; out on IDOK: the chosen ones
} AddWatermarkDataParam;

// The create dialog: edits the list a view control keeps for its next embedding.
#define IDD_STEGOCREATE 10011
typedef struct CreateDataDialogParam {
  DWORD size;
  HWND view;
  HINSTANCE instance;
  BITMAPINFOHEADER* header;
  void* bits;
  StegoFileHeader list;  // in: the list to edit; out on IDOK: the edited list
  StegoFileHeader work;
  INT caret;
} CreateDataDialogParam;

PF_BEGIN_DECLS
INT_PTR CALLBACK CreateWatermarkDataDlgProc(HWND dialog, UINT message, WPARAM wParam,
                                            LPARAM lParam);
INT_PTR CALLBACK AddDataSourceDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK FileItemDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK TextItemDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK ShortcutItemDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK AddWatermarkDataDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
// New items from the chosen source into `out` (the caller owns them): 1 delivered, else 0.
int AddDataFromSource(HWND dialog, INT source, HINSTANCE instance, HWND view,
                      BITMAPINFOHEADER* header, void* bits, DWORD passwordLength, LPCSTR password,
                      StegoFileHeader* out);
// A deep copy with its serialised size: 1, else 0 after "透かしデータが不正です。".
int CopyItemForEdit(HWND dialog, const StegoFileInfo* source, StegoFileInfo* target);
INT_PTR CALLBACK EmbedDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK EmbedReportDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
// Ends with IDOK (after writing the selected items when the action saves) or IDCANCEL.
INT_PTR CALLBACK ExtractDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
// 1 when the picture's hidden data opens with the password (the view's frame is taken out of
// the pixels around the trial and progress is reported to it).
BOOL VerifyPasswordInView(HWND window, BITMAPINFOHEADER* header, void* bits, DWORD passwordLength,
                          LPCSTR password);
INT_PTR CALLBACK StegoPasswordDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
PF_END_DECLS

namespace stegodlg {

// The ini file's text at section/key (at most 260 bytes), empty without an ini file.
std::string IniText(const char* section, const char* key);

// Writes the folder of `path` (its full path cut before the file-name part, with the
// separator) to IVCTLENV `key` when the process has an ini file; false (the error as the last
// error) when it could not be written.
bool RememberFolder(const char* key, const char* path);

// The item list dialogs' shared steps on list control `listId`, whose rows mirror `list`.
// Add: the data-source dialog on `remembered` (its choices kept for the process), then the
// items delivered inserted selected, in their order, at the chosen position, which becomes
// the caret. The password is the picture's, or none.
void AddListItems(HWND dialog, int listId, StegoFileHeader* list, INT* caret,
                  AddDataSourceParam* remembered, HINSTANCE instance, HWND view,
                  BITMAPINFOHEADER* header, void* bits, DWORD passwordLength, LPCSTR password);
// Change: the caret item edited in the dialog of its type; a mail item goes to the text dialog
// when `mailAsText`, else to the file dialog.
void ChangeListItem(HWND dialog, int listId, StegoFileHeader* list, INT caret, HINSTANCE instance,
                    bool mailAsText);
// The caret item's fields 259..264 and labels firstLabel..firstLabel + 5 (disabled, fields
// empty, without a caret).
void ShowCaretItem(HWND dialog, const StegoFileHeader& list, int caret, int firstLabel);
// The embed dialog's preview (button 30) of the selected items, whose embed size is `total`,
// with `password` in password mode.
void PreviewEmbed(HWND dialog, EmbedDialogParam* p, long long total, const std::string& password);
// The display name of item `index` (its type into `type` when given).
std::string ItemName(const StegoFileHeader& list, int index, INT* type = nullptr);
// The display names of every item, made at once (a loop over items takes them from here rather
// than item by item, which would name the items before each one again).
std::vector<std::string> ItemNames(const StegoFileHeader& list);

}  // namespace stegodlg
