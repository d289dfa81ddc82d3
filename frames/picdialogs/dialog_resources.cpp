// The templates of the image open and save dialogs: 256 (one preview slot right of the file
// list) and 257 (a strip of slots under it). The dialogs reach them by loading this library
// by its own name.
#include <windows.h>

#include <commdlg.h>

#include "picdialogs.h"

namespace {

constexpr DWORD kChildDialog = 0x54000444;  // child, visible, clip siblings, control, 3-D look
constexpr DWORD kCheck = BS_AUTOCHECKBOX | WS_TABSTOP | WS_VISIBLE;
const char* const kFont = "ＭＳ ゴシック";

const PF_DLGITEM kOneSlotItems[] = {
    {"STATIC", WS_VISIBLE, 0, 0, 0, 239, 128, stc32, ""},
    {"kqImageOverView", 0x50000EC0, 0, 239, 23, 70, 80, IDC_IMAGEFILE_PREVIEW, ""},
    {"BUTTON", kCheck, 0, 245, 108, 60, 10, IDC_IMAGEFILE_PREVIEWON, "プレビュー"},
};
const PF_DLGITEM kStripItems[] = {
    {"STATIC", WS_VISIBLE, 0, 0, 0, 239, 31, stc32, ""},
    {"kqImageOverView", 0x50000FC5, 0, 8, 35, 198, 86, IDC_IMAGEFILE_PREVIEW, ""},
    {"BUTTON", kCheck, 0, 17, 120, 60, 10, IDC_IMAGEFILE_PREVIEWON, "プレビュー"},
};
const PF_DLGTEMPLATE kOneSlot =
    PF_DIALOG_TEMPLATE(kChildDialog, 313, 128, "", 9, kFont, kOneSlotItems);
const PF_DLGTEMPLATE kStrip = PF_DIALOG_TEMPLATE(kChildDialog, 239, 138, "", 9, kFont, kStripItems);

const PF_RESOURCE_ENTRY kResources[] = {
    PF_DIALOG_RESOURCE(MAKEINTRESOURCE(IDD_IMAGEFILE_ONESLOT), kOneSlot),
    PF_DIALOG_RESOURCE(MAKEINTRESOURCE(IDD_IMAGEFILE_STRIP), kStrip),
};

}  // namespace

PF_RESOURCE_TABLE(kResources);
