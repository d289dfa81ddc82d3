// The version dialogs 108 (overview frame) and 256 (album frame): a picture from the caller's
// resources (or the splash file) in an overview control, and a button opening its own text.
#include <string.h>

#include "design_dialogs.h"
#include "pixcore.h"
#include "thumbgrid.h"
#include "uikit.h"

namespace {

// Shows one picture in the dialog's overview control. The caller's bitmap resource is used when it
// is found and holds at least a whole header; otherwise the splash file named in the owner frame's
// design data is used. When neither source is available, the function returns without setting an
// item.
void ShowPicture(HWND dialog, const VersionDialogParam* param) {
  HWND view = GetDlgItem(dialog, IDC_VERSION_PICTURE);
  PreparePreview(view, param->owner);
  ShowOnePicture(view, 0x10210, 0);
  OverviewItemInfo info = {};
  info.size = OVERVIEWITEMINFO_SIZE;
  HRSRC found = param->bitmap ? FindResourceA(param->instance, param->bitmap, RT_BITMAP) : nullptr;
  HGLOBAL loaded = found ? LoadResource(param->instance, found) : nullptr;
  auto* header = loaded ? static_cast<BITMAPINFOHEADER*>(LockResource(loaded)) : nullptr;
  // Declared outside the branches because info.path points into it until OVM_SETITEM has been
  // sent.
  char path[MAX_PATH + 1];
  if (header && SizeofResource(param->instance, found) >= sizeof(BITMAPINFOHEADER)) {
    int count = 0, entrySize = 0;
    DIB_GetColorTable(header, &count, &entrySize);
    info.mask = ITEMMASK_DIB;
    info.dibHeader = header;
    // In a packed DIB the pixels follow the header and the color table: a 40-byte header with 256
    // entries of 4 bytes puts them at offset 1064.
    info.dibBits = reinterpret_cast<BYTE*>(header) + header->biSize + count * entrySize;
  } else {
    auto* design =
        reinterpret_cast<const FrameDesign*>(kqSendMessage(param->owner, SDM_GETDESIGNDATA, 0, 0));
    if (!design || !JoinPath(path, sizeof path, design->sysFolder, design->SplashFile)) return;
    info.mask = 0x4C;
    info.path = path;
  }
  SendMessageA(view, OVM_SETITEM, 0, (LPARAM)&info);
}

}  // namespace

PF_EXTERN_C PF_API INT_PTR CALLBACK kqImageOverViewSDI_VersionDlg(HWND dialog, UINT message,
                                                                  WPARAM wParam,
                                                                  LPARAM lParam) try {
  switch (message) {
    case WM_INITDIALOG: {
      auto* param = reinterpret_cast<const VersionDialogParam*>(lParam);
      // Without the parameter there is neither a picture nor an owner to ask for one, so the
      // dialog ends as cancelled.
      if (!param) {
        EndDialog(dialog, IDCANCEL);
        return TRUE;
      }
      kqLayoutWindow(dialog, GetParent(dialog), 5, 0);
      ShowPicture(dialog, param);
      return TRUE;
    }
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case IDOK:
        case IDCANCEL:
          EndDialog(dialog, LOWORD(wParam));
          return TRUE;
        case IDC_VERSION_LINK:
        case IDC_VERSION_URL: {
          // A longer text is cut to 256 bytes, and an empty one opens nothing.
          char text[257] = "";
          GetDlgItemTextA(dialog, LOWORD(wParam), text, sizeof text);
          if (text[0]) ShellExecuteA(dialog, "open", text, nullptr, nullptr, SW_SHOWNORMAL);
          return TRUE;
        }
      }
      return FALSE;
  }
  return FALSE;
}
PF_BOUNDARY(FALSE)
