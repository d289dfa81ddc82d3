// The watermark dialogs' remaining field writers (counted texts, file names split into name and
// extension, the item list) and the watermark item file's save and open dialogs.
#include <commdlg.h>
#include <string.h>

#include <string>
#include <vector>

#include "appcore.h"
#include "basekit.h"
#include "picwindow_stego.h"
#include "picwindow_watermark.h"
#include "stego_internal.h"
#include "uikit.h"

namespace {

// Fills dialog controls from item data and moves item files between disk and memory.
// FillStegoItemList rebuilds a list box and notifies the dialog, which is how the owning dialog
// learns of a changed list. SaveEmbFile and OpenEmbFile both go through ChooseItemFile, which
// starts in the last used folder and remembers the new one after a successful choice.
constexpr char kFolderKey[] = "SaveEmbedFilePath";
// The explicit zero at the end and the literal's own terminator form the double zero that closes a
// filter list.
constexpr char kFilter[] = "埋め込みﾌｧｲﾙ(*.EMB)\0*.EMB\0";

// Runs the item file's save or open dialog; the chosen path in `file` (MAX_PATH bytes).
bool ChooseItemFile(HWND dialog, bool save, char* file) {
  std::string folder = stegodlg::IniText("IVCTLENV", kFolderKey);
  kqModifyFolder(folder.data(), 2);
  // kqModifyFolder may have shortened the text in place, so the string's length is set back to
  // match it.
  folder.resize(strlen(folder.c_str()));
  OPENFILENAMEA request{};
  request.lStructSize = sizeof request;
  request.hwndOwner = dialog;
  request.lpstrFilter = kFilter;
  request.nFilterIndex = 1;
  // The buffer is also read as the initial file name, so it must hold a terminated string on
  // entry; both callers pass it empty.
  request.lpstrFile = file;
  request.nMaxFile = MAX_PATH;
  request.lpstrInitialDir = folder.empty() ? nullptr : folder.c_str();
  request.lpstrTitle = save ? "埋め込みﾌｧｲﾙの保存" : "埋め込みﾌｧｲﾙの選択";
  request.lpstrDefExt = save ? "emb" : nullptr;
  request.Flags = OFN_EXPLORER | OFN_SHAREAWARE | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR |
                  OFN_HIDEREADONLY | (save ? OFN_OVERWRITEPROMPT : OFN_FILEMUSTEXIST);
  // Cancel and a dialog error both give false, and the remembered folder stays unchanged.
  if (!(save ? GetSaveFileNameA(&request) : GetOpenFileNameA(&request))) return false;
  stegodlg::RememberFolder(kFolderKey, file);
  return true;
}

}  // namespace

PF_EXTERN_C PF_API void SetDlgItemCountedText(HWND dialog, int id, DWORD length,
                                              const void* bytes) try {
  // The bytes need no terminator because the length bounds the copy; null bytes give an empty
  // text. A zero byte inside ends what is shown.
  const std::string text((const char*)bytes, bytes ? length : 0);
  kqSetWindowText(GetDlgItem(dialog, id), text.c_str());
}
PF_BOUNDARY_VOID

PF_EXTERN_C PF_API void SetDlgItemFileName(HWND dialog, int nameId, int extensionId, LPCSTR name,
                                           INT type) try {
  std::string base, extension;
  const char* dot = name && *name ? stego::LastDot(name) : nullptr;
  // The dot goes with the extension: "pic.jpg" gives "pic" and ".jpg". A name without a dot stays
  // whole and the type supplies the extension.
  if (dot) {
    base.assign(name, (size_t)(dot - name));
    extension = dot;
  } else {
    if (name) base = name;
    LPCSTR typeExtension = kqImage_GetImageTypeName(type, IMGTYPE_NAME_EXT);
    if (typeExtension) extension = typeExtension;
  }
  // Shortcut, mail and text items show a fixed extension whatever the name says: a text item
  // "note.dat" appears as "note" and ".txt". For other types a null name leaves the extension
  // field untouched.
  const char* label = type == STEGO_ITEM_SHORTCUT || type == STEGO_ITEM_SHORTCUT2 ? ".lnk"
                      : type == STEGO_ITEM_MAIL                                   ? ".eml"
                      : type == STEGO_ITEM_TEXT                                   ? ".txt"
                      : name ? extension.c_str()
                             : nullptr;
  if (label) kqSetWindowText(GetDlgItem(dialog, extensionId), label);
  kqSetWindowText(GetDlgItem(dialog, nameId), base.c_str());
}
PF_BOUNDARY_VOID

PF_EXTERN_C PF_API void FillStegoItemList(HWND dialog, int id, INT caret,
                                          const StegoFileHeader* list) try {
  HWND box = GetDlgItem(dialog, id);
  SendMessageA(box, LB_RESETCONTENT, 0, 0);
  const int count = list ? list->count : 0;
  // ExtractionNames takes the last index wanted, so an empty list must not reach it with -1.
  const std::vector<std::string> names =
      count > 0 ? stego::ExtractionNames(*list, count - 1) : std::vector<std::string>();
  for (int i = 0; i < count; ++i) {
    const LRESULT row = SendMessageA(box, LB_ADDSTRING, 0, (LPARAM)names[(size_t)i].c_str());
    SendMessageA(box, LB_SETSEL, list->items[i].spare != 0, row);
  }
  if (caret >= 0 && count > 0) SendMessageA(box, LB_SETCARETINDEX, (WPARAM)caret, 0);
  // Filling by program raises no selection notification, so the dialog is told with code 0. Its
  // handler runs before this function returns.
  SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, 0), (LPARAM)box);
  // A caller that wants the focus elsewhere has to set it after this call.
  if (count > 0) SetFocus(box);
}
PF_BOUNDARY_VOID

PF_EXTERN_C PF_API int SaveEmbFile(HWND dialog, DWORD length, const void* stream) try {
  if (!stream) return 0;
  char file[MAX_PATH] = {};
  if (!ChooseItemFile(dialog, true, file)) return 0;
  // Returns 1 when the file is written; giving up after an error returns 0, just like cancelling
  // the dialog.
  while (StegoWriteItemFile(file, length, stream) != 1)
    if (kqErrorMessageBox(dialog, GetLastError(), file, 0x15, nullptr) != IDRETRY) return 0;
  return 1;
}
PF_BOUNDARY(0)

PF_EXTERN_C PF_API int OpenEmbFile(HWND dialog, LPSTR path, BYTE** bytes, DWORD* length) try {
  if (bytes) *bytes = nullptr;
  if (length) *length = 0;
  // path must have room for MAX_PATH bytes, the size ChooseItemFile passes to the dialog.
  if (!path || !bytes || !length) return 0;
  *path = '\0';
  if (!ChooseItemFile(dialog, false, path)) return 0;
  return StegoReadItemFile(path, bytes, length);
}
PF_BOUNDARY(-1)
