// The modeless image properties dialog (10000) of a view control: a thumbnail, the file's
// name, format, size, colour depth, image number, file size and times, and the state of the
// hidden watermark data with its items. It reads the control's record at every refresh and
// changes nothing in it.
#include <stdio.h>
#include <stdlib.h>

#include <commctrl.h>

#include <string>

#include "appcore.h"
#include "basekit.h"
#include "overview_thumb.h"
#include "picwindow_dialogs.h"
#include "picwindow_frames.h"
#include "picwindow_stego.h"
#include "picwindow_view.h"
#include "stego_items.h"
#include "uikit.h"

namespace {

// Fills a modeless dialog from the state of one view control and keeps it current. Init allocates
// a record, stores it in DWLP_USER and sends the dialog its own kRefresh message. Refresh then
// reads the view's state anew and passes it to the thumbnail, ShowFile and ShowWatermark.
// ShowWatermark also parses the hidden items into the record, where ShowItem later looks up the
// row chosen in the combo. WM_DESTROY ends the record's life, and messages that arrive without a
// record are left to the default handling.
enum Item {
  kThumb = 300,
  kName = 256,
  kFormatLabel = 400,
  kFormat = 260,
  kSize = 261,
  kBits = 262,
  kNumber = 263,
  kFileSize = 270,
  kCreated = 271,
  kWritten = 272,
  kState = 280,
  kEmbedded = 281,
  kCount = 282,
  kItems = 283,
  kComment = 284,
  kKind = 285,
  kLength = 286,
  kLevel = 287,
  kItemSize = 288,
  kExtract = 10,
};
// The dialog reuses the view's message number for its own refresh and ignores both message
// parameters.
constexpr UINT kRefresh = IVM_OPENIMAGE;
constexpr LPARAM kLabelWithoutNumber = 0x20000;

// The dialog's record (DWLP_USER).
struct PropertiesRecord {
  DWORD size;
  HWND view;
  // Owned by this record: ShowWatermark frees it before each refill and WM_DESTROY frees it last.
  // The rows of the kItems combo are indexes into it.
  StegoFileHeader items;  // read from the picture at the last refresh
};

void Enable(HWND dialog, int id, bool on) { EnableWindow(GetDlgItem(dialog, id), on); }

void SetText(HWND dialog, int id, const std::string& text) {
  SetDlgItemTextA(dialog, id, text.c_str());
}

// Gives an empty text when either conversion fails. The numbers are not padded, so five past nine
// and three seconds reads 9:5:3.
std::string LocalTime(const FILETIME& time) {
  FILETIME local;
  SYSTEMTIME st;
  if (!FileTimeToLocalFileTime(&time, &local) || !FileTimeToSystemTime(&local, &st)) return "";
  char text[64];
  snprintf(text, sizeof text, "%d年%d月%d日 %d:%d:%d", st.wYear, st.wMonth, st.wDay, st.wHour,
           st.wMinute, st.wSecond);
  return text;
}

// A record counts as filled as soon as one of its bytes is not zero, so a zeroed structure means
// that no file information was obtained.
bool HasFileInformation(const BY_HANDLE_FILE_INFORMATION& info) {
  const BYTE* p = reinterpret_cast<const BYTE*>(&info);
  for (size_t i = 0; i < sizeof info; ++i)
    if (p[i]) return true;
  return false;
}

void ShowFile(HWND dialog, HWND view, const ViewControlState& s) {
  // The name and the picture are tested separately, since either can be there without the other.
  const bool named = !s.fileName.empty();
  const BITMAPINFOHEADER* h = s.picture.header;
  SetText(dialog, kName, s.fileName);
  Enable(dialog, kName, named);
  LPCSTR format = s.fileType ? kqImage_GetImageTypeName(s.fileType, 0) : nullptr;
  SetText(dialog, kFormat, format ? format : "");
  Enable(dialog, kFormat, s.fileType != 0);
  Enable(dialog, kFormatLabel, s.fileType != 0);
  char text[128] = "";
  // A top-down DIB has a negative biHeight, hence abs. The height comes first: biWidth 640 with
  // biHeight -480 shows 480, then 640.
  if (h)
    snprintf(text, sizeof text, "縦= %dﾋﾟｸｾﾙ, 横= %dﾋﾟｸｾﾙ", abs((int)h->biHeight), (int)h->biWidth);
  SetText(dialog, kSize, text);
  Enable(dialog, kSize, h != nullptr);
  // A named file with a known bitCount shows the depth of the file; otherwise the DIB in memory is
  // asked. With neither, bits stays 0 and the field is emptied and disabled.
  int bits = 0;
  if (named && s.bitCount)
    bits = ViewFileDepth(view);
  else if (h)
    DIB_GetAdjustBitCount(h, s.picture.bits, &bits);
  // The buffer still holds the size text and must be emptied, because the Enable call below judges
  // by its first character.
  text[0] = 0;
  if (bits) snprintf(text, sizeof text, "%d ﾋﾞｯﾄ", bits);
  SetText(dialog, kBits, text);
  Enable(dialog, kBits, text[0] != 0);
  text[0] = 0;
  // imageIndex counts from 0, so the first image is shown as 1.
  if (named) snprintf(text, sizeof text, "%d", s.imageIndex + 1);
  SetText(dialog, kNumber, text);
  Enable(dialog, kNumber, named);
  const bool info = named && HasFileInformation(s.fileInfo);
  // The casts give the braced list a single element type, which the range loop needs.
  for (int id : {407, 408, 409, int(kFileSize), int(kCreated), int(kWritten)})
    Enable(dialog, id, info);
  if (info) {
    SetDlgItemByteSize(dialog, kFileSize, (INT)s.fileInfo.nFileSizeLow);
    SetText(dialog, kCreated, LocalTime(s.fileInfo.ftCreationTime));
    SetText(dialog, kWritten, LocalTime(s.fileInfo.ftLastWriteTime));
  } else {
    for (int id : {kFileSize, kCreated, kWritten}) SetText(dialog, id, "");
  }
}

// kItems is left out because it is a combo box, which the callers fill or disable themselves.
void MarkWatermarkFields(HWND dialog, const char* text) {
  for (int id : {kEmbedded, kCount, kComment, kKind, kLength, kLevel, kItemSize})
    SetText(dialog, id, text);
}

void ShowWatermark(HWND dialog, PropertiesRecord* r, const ViewControlState& s) {
  kqStego_FreeFileHeader(&r->items);
  INT flags = 0;
  bool ran = false;
  // Without a picture the check is not made: ran stays false and flags stays 0, which ends in the
  // "not embedded" branch.
  if (s.picture.header)
    ran = IsEmbeddedInView(r->view, s.picture.header, s.picture.bits, &flags) == 1;
  // Relies on the ids from kEmbedded to kItemSize being consecutive (281 to 288). The range
  // includes the kItems combo, so the branches below must disable it again where it has nothing to
  // offer.
  for (int id = kEmbedded; id <= kItemSize; ++id) {
    Enable(dialog, id, ran);
    SetText(dialog, id, "");
  }
  for (int id = 421; id <= 428; ++id) Enable(dialog, id, ran);
  Enable(dialog, kExtract, ran);
  // The order of the tests decides: bit 1 says that data is there, then bit 4 (wrong decoder
  // version) wins over bit 2 (password). So flags 7 reports the version, 3 the password, and 1
  // goes on to the extraction.
  if (!ran || !(flags & 1)) {
    SetText(dialog, kState, "埋め込まれていません");
    FillStegoItemCombo(dialog, kItems, nullptr);
  } else if (flags & 4) {
    SetText(dialog, kState, "ﾃﾞｺｰﾀﾞｰのﾊﾞｰｼﾞｮﾝが違います");
    FillStegoItemCombo(dialog, kItems, nullptr);
  } else if (flags & 2) {
    SetText(dialog, kState, "ﾊﾟｽﾜｰﾄﾞ有りで埋め込まれています");
    FillStegoItemCombo(dialog, kItems, nullptr);
    Enable(dialog, kItems, false);
    MarkWatermarkFields(dialog, "不明");
  } else {
    SetText(dialog, kState, "ﾊﾟｽﾜｰﾄﾞ無しで埋め込まれています");
    BYTE* data = nullptr;
    const int length = ExtractInView(r->view, s.picture.header, s.picture.bits, 0, nullptr, &data);
    // Zero and negative lengths both count as a failed extraction.
    if (length > 0) {
      kqStego_GetFileHeader(data, (DWORD)length, &r->items);
      SetDlgItemByteSize(dialog, kEmbedded, length);
      SetDlgItemNumber(dialog, kCount, r->items.count);
      FillStegoItemCombo(dialog, kItems, &r->items);
    } else {
      FillStegoItemCombo(dialog, kItems, nullptr);
      Enable(dialog, kItems, false);
      MarkWatermarkFields(dialog, "抽出ｴﾗｰ");
    }
    kqFree(data);
  }
}

void Refresh(HWND dialog, PropertiesRecord* r) {
  const ViewControlState* s = ViewGetState(r->view);
  // A view without a state leaves the fields as they were.
  if (s == nullptr) return;
  thumb::ShowDib(GetDlgItem(dialog, kThumb), s->picture.header, s->picture.bits, 1);
  ShowFile(dialog, r->view, *s);
  ShowWatermark(dialog, r, *s);
}

void ShowItem(HWND dialog, PropertiesRecord* r) {
  const int row = (int)SendDlgItemMessageA(dialog, kItems, CB_GETCURSEL, 0, 0);
  // CB_GETCURSEL gives -1 when nothing is selected, and the row is also checked against the parsed
  // items before it is used as an index.
  if (row < 0 || row >= r->items.count) return;
  const StegoFileInfo& item = r->items.items[row];
  SetText(dialog, kComment, item.comment ? item.comment : "");
  INT type = 0;
  LPSTR name = nullptr;
  kqStego_GetFileName(row, &r->items, &type, &name);
  SetDlgItemItemKind(dialog, kKind, name, type);
  // The name belongs to this function and is needed only until the kind has been shown.
  kqFree(name);
  SetDlgItemByteSize(dialog, kLength, (INT)item.dataLength);
  SetDlgItemByteSize(dialog, kItemSize, kqStego_GetEmbedSizeFromFileInfo(&item));
  SetDlgItemCompression(dialog, kLevel, item.level);
}

void SetHook(int install) {
  using SetHookProc = int (*)(int);
  // The function is looked up at each call; when it cannot be found, nothing happens.
  if (auto set = (SetHookProc)PfFindSiblingProc("thumbgrid", "kqImageOV_SetHook")) set(install);
}

BOOL Init(HWND dialog, const ViewPropertiesParam* param) {
  PropertiesRecord* r = nullptr;
  if (param == nullptr || !kqAlloc(nullptr, sizeof(PropertiesRecord), &r)) {
    // DWLP_USER is still 0 here, so the WM_DESTROY this raises returns early and neither notifies
    // the view nor frees anything.
    DestroyWindow(dialog);
    return TRUE;
  }
  r->size = param->size;
  r->view = param->view;
  // Must come before the kRefresh below, as the dialog procedure drops messages while the slot is
  // empty.
  SetWindowLongPtrA(dialog, DWLP_USER, (LONG_PTR)r);
  kqLayoutWindow(dialog, r->view, 2, 0);
  HWND thumbnail = GetDlgItem(dialog, kThumb);
  thumb::Prepare(thumbnail, r->view, 0x2D0);
  SendMessageA(thumbnail, OVM_SETLABELCONTENT, 0, kLabelWithoutNumber);
  SendMessageA(dialog, kRefresh, 0, 0);
  SetFocus(GetDlgItem(dialog, IDOK));
  IPI_AddModelessDialog(dialog);
  // FALSE keeps the dialog manager from replacing the focus just set on the OK button.
  return FALSE;
}

}  // namespace

INT_PTR CALLBACK ViewPropertiesDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) return Init(dialog, (const ViewPropertiesParam*)lParam);
  auto* r = (PropertiesRecord*)GetWindowLongPtrA(dialog, DWLP_USER);
  if (r == nullptr) return FALSE;
  switch (message) {
    case kRefresh:
      Refresh(dialog, r);
      return TRUE;
    case WM_COMMAND: {
      const int id = LOWORD(wParam), code = HIWORD(wParam);
      // Code 0 lets a plain WM_COMMAND with this id show the item without a real combo
      // notification.
      if (id == kItems && (code == 0 || code == CBN_SELCHANGE || code == CBN_EDITCHANGE)) {
        ShowItem(dialog, r);
      } else if (id == kExtract) {
        if (const ViewControlState* s = ViewGetState(r->view))
          kqStego_ExtractUI(r->view, nullptr, s->picture.header, s->picture.bits, 0, 0, 0, 0);
      } else if (id == IDOK || id == IDCANCEL) {
        // A modeless dialog is closed with DestroyWindow; EndDialog is for modal ones.
        DestroyWindow(dialog);
      }
      return TRUE;
    }
    case WM_NOTIFY: {
      const auto* hdr = (const NMHDR*)lParam;
      if (hdr->idFrom != kThumb) return FALSE;
      if (hdr->code == TTN_NEEDTEXTA) {
        auto* tip = (NMTTDISPINFOA*)lParam;
        const ViewControlState* s = ViewGetState(r->view);
        LPSTR namePart = nullptr;
        if (s) kqGetFullPathName(s->fileName.c_str(), nullptr, 0, nullptr, &namePart);
        frame::CopyText(tip->szText, sizeof tip->szText, namePart ? namePart : "");
        // Points into the notification structure itself, so the text outlives this call.
        tip->lpszText = tip->szText;
        return TRUE;
      }
      if (hdr->code == OVN_CONTEXTMENU) {
        // TRUE from a dialog procedure only says that the message was handled; the sender receives
        // the value stored in DWLP_MSGRESULT.
        SetWindowLongPtrA(dialog, DWLP_MSGRESULT, 1);
        return TRUE;
      }
      return FALSE;
    }
    case WM_ACTIVATE:
      // The hook is on only while this dialog is the active window; each deactivation calls it
      // with 0.
      SetHook(LOWORD(wParam) == WA_ACTIVE || LOWORD(wParam) == WA_CLICKACTIVE);
      return FALSE;
    case WM_DESTROY:
      IPI_DeleteModelessDialog(dialog);
      // The view is told while the record and the window handle still exist. Then the items go
      // before the record that holds them, and the slot is cleared so that later messages such as
      // WM_NCDESTROY find no record.
      SendMessageA(r->view, WM_PARENTNOTIFY, MAKEWPARAM(WM_DESTROY, GetDlgCtrlID(dialog)),
                   (LPARAM)dialog);
      kqStego_FreeFileHeader(&r->items);
      SetWindowLongPtrA(dialog, DWLP_USER, 0);
      kqFree(r);
      return FALSE;
  }
  return FALSE;
}
