// What the watermark view class kqImageWaterMarkView adds to the view control: the version
// command and files dropped on it (embedded as watermark items, shown here, or opened in new
// windows).
#include <windows.h>

#include <string>
#include <vector>

#include "picsource.h"
#include "picwindow_dialogs.h"
#include "picwindow_stego.h"
#include "picwindow_view.h"
#include "uikit.h"
#include "view_dispatch.h"

namespace {

constexpr int kMaxNewWindows = 10;
constexpr UINT kAskDiscardEdits = 331;

// The message is sent, not posted, so the info on the stack and the name it points to need to live
// only until this call returns.
void OpenIn(HWND window, LPCSTR name) {
  ViewImageInfo info{};
  info.size = VIEWIMAGEINFO_SIZE;
  info.fileName = const_cast<LPSTR>(name);
  SendMessageA(window, IVM_OPENIMAGE, 0, reinterpret_cast<LPARAM>(&info));
}

// The dropped names; a name longer than a path can be is skipped, never cut.
std::vector<std::string> DroppedNames(HDROP drop) {
  std::vector<std::string> names;
  // The index 0xFFFFFFFF asks for the number of files instead of a name.
  const UINT count = DragQueryFileA(drop, 0xFFFFFFFF, nullptr, 0);
  for (UINT i = 0; i < count; ++i) {
    const UINT length = DragQueryFileA(drop, i, nullptr, 0);
    if (length == 0 || length > MAX_PATH) continue;
    std::string name(length + 1, '\0');
    // The call needs room for the closing null but returns the length without it. A name of 12
    // characters gets a buffer of 13 and is cut back to 12, so no null stays inside the string.
    name.resize(DragQueryFileA(drop, i, name.data(), length + 1));
    names.push_back(std::move(name));
  }
  return names;
}

void ShowHere(ViewControlState* s, HWND hwnd, const std::string& name) {
  // The question comes up only for a modified picture in a view that has a frame window; any
  // answer but Yes keeps the picture.
  if (s->frameWindow && s->modified) {
    char text[256] = {}, title[301] = {};
    LoadStringA(s->resourceModule, kAskDiscardEdits, text, sizeof text);
    GetWindowTextA(s->frameWindow, title, sizeof title);
    if (kqMessageBox(hwnd, text, title, MB_YESNO | MB_ICONEXCLAMATION, nullptr, nullptr) != IDYES)
      return;
  }
  OpenIn(hwnd, name.c_str());
}

// Opens one window per file through the frame: the command comes first, then the frame is asked
// for the new viewer's handle. Only windows that got a handle count towards the limit, so skipped
// files don't use it up.
void OpenNewWindows(ViewControlState* s, const std::vector<std::string>& names) {
  int opened = 0;
  for (const std::string& name : names) {
    if (opened == kMaxNewWindows) break;
    // Checked before the command, so that a file of no known type leaves no empty window behind.
    if (kqImage_GetFileType(name.c_str(), nullptr, 0, nullptr) == 0) continue;
    SendMessageA(s->frameWindow, WM_COMMAND, IVCMD_NEWWINDOW, 0);
    auto frame = reinterpret_cast<HWND>(SendMessageA(s->frameWindow, IVM_GETNEWVIEWER, 0, 0));
    if (!frame) continue;
    OpenIn(frame, name.c_str());
    SetForegroundWindow(frame);
    ++opened;
  }
}

// Packs all files into one block, asks for the password, then embeds the block. The list is freed
// right after packing, while the block and the password are freed at the end on both paths,
// embedded or not.
void EmbedFiles(ViewControlState* s, HWND hwnd, const std::vector<std::string>& names) {
  if (!s->picture.header) return;
  StegoFileHeader list{};
  for (const std::string& name : names) {
    StegoItemSource source{1, name.c_str()};
    kqStego_AddFileInfo(-1, 6, name.c_str(), 0, 0, 0, 0, &source, &list);
  }
  BYTE* packed = nullptr;
  DWORD length = kqStego_AddEmbedData(&list, 0, 0, &packed, nullptr);
  kqStego_FreeFileHeader(&list);
  DWORD value = 0;
  LPSTR password = nullptr;
  if (length != 0 &&
      kqStego_GetPassWordUI(hwnd, 1, s->picture.header, s->picture.bits, &value, &password) == 1) {
    ViewSettleStore(s);  // the embedding changes the picture in place
    kqStego_EmbedUI(hwnd, &s->picture.header, &s->picture.bits, value, password, 0, &packed,
                    &length);
  }
  kqFree(password);
  kqFree(packed);
}

LRESULT OnDropFiles(ViewControlState* s, HWND hwnd, UINT, WPARAM wParam, LPARAM) {
  auto drop = reinterpret_cast<HDROP>(wParam);
  // A nonzero progress state refuses the drop, but the handle must still be released.
  if (s->progressWindow && SendMessageA(s->progressWindow, PRGM_GETSTATE, 0, 0) != 0) {
    DragFinish(drop);
    return 0;
  }
  SetForegroundWindow(hwnd);
  if (HWND parent = GetParent(hwnd)) UpdateWindow(parent);
  const std::vector<std::string> names = DroppedNames(drop);
  // The names are copies by now, so the drop handle can go before the dialog opens.
  DragFinish(drop);
  if (names.empty()) return 0;
  DropChoiceParam* param = ViewDropParam();
  param->size = DROPCHOICEPARAM_SIZE;
  param->view = hwnd;
  param->firstName = names[0].c_str();
  const INT_PTR answer = DialogBoxParamA(s->resourceModule, MAKEINTRESOURCEA(IDD_VIEWDROP), hwnd,
                                         ViewDropDialogProc, reinterpret_cast<LPARAM>(param));
  // The parameter block outlives this call and the names don't, so the pointer is cleared.
  param->firstName = nullptr;
  if (answer != IDOK) return 0;
  switch (param->choice) {
    case 1:
      ShowHere(s, hwnd, names[0]);
      break;
    case 2:
      OpenNewWindows(s, names);
      break;
    default:
      EmbedFiles(s, hwnd, names);
      break;
  }
  return 0;
}

LRESULT OnCommand(ViewControlState* s, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  // The low word holds the command id; other commands go on to the common handler.
  if (LOWORD(wParam) != IVCMD_VERSION) return IvCommonMessage(s, hwnd, message, wParam, lParam);
  VersionParam param{hwnd, s->resourceModule, MAKEINTRESOURCEA(1001)};
  DialogBoxParamA(s->resourceModule, MAKEINTRESOURCEA(IDD_VIEWVERSION), hwnd, ViewVersionDialogProc,
                  reinterpret_cast<LPARAM>(&param));
  return 0;
}

const IvRegisterWaterMark kHandlers{
    {WM_COMMAND, &OnCommand},
    {WM_DROPFILES, &OnDropFiles},
};

}  // namespace
