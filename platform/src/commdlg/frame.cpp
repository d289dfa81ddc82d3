// The frame of the common dialogs: running a dialog as a common dialog, the hook child,
// the extended error and the automation query.
#include <algorithm>
#include <map>
#include <mutex>

#include "commdlg/commdlg_internal.h"
#include "user/dialogs_internal.h"

namespace pf::cdlg {
namespace {

// Runs common dialogs modally and gives the dialog code shared helpers for errors, templates, hook
// children, item text, paths and pictures. RunFrame creates the window, records its kind while the
// modal loop runs and then drops the entry, so PfGetCommonDialogKind can answer for a running
// dialog. The error code is kept per thread: SetError writes it and CommDlgExtendedError reads it
// on the same thread. RunFrame doesn't clear it, so the entry point has to reset it first.
thread_local DWORD tError = 0;

std::mutex gKindsLock;
std::map<HWND, int>& Kinds() {
  static std::map<HWND, int> kinds;
  return kinds;
}

// The procedure of an empty hook child: the hook does everything.
const PF_DLGTEMPLATE kEmptyChild = {
    DS_CONTROL | DS_SETFONT | WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS,
    0,
    0,
    0,
    0,
    0,
    nullptr,
    nullptr,
    nullptr,
    9,
    "ＭＳ Ｐゴシック",
    nullptr,
    0};

}  // namespace

void SetError(DWORD code) { tError = code; }

void Attach(HWND dlg, void* state) { SetPropA(dlg, "PfCommonDialog", state); }

bool CheckSize(DWORD size, DWORD size32, size_t native) {
  if (size == size32 || size == native) return true;
  SetError(CDERR_STRUCTSIZE);
  return false;
}

INT_PTR RunFrame(const PF_DLGTEMPLATE& t, HWND owner, int kind, DLGPROC proc, LPARAM param,
                 HINSTANCE instance) {
  HWND top = pf::dlg::ModalOwner(owner);
  HWND dlg = pf::dlg::CreateIndirect(instance, &t, top, proc, param, true);
  if (!dlg) {
    // A code set during creation is more specific and is kept; the general one is used only when
    // there is none.
    if (!tError) SetError(CDERR_DIALOGFAILURE);
    return -1;
  }
  {
    // The lock must be released before the modal loop: a second dialog opened from this one takes
    // the same non-recursive mutex on this thread.
    std::lock_guard<std::mutex> lock(gKindsLock);
    Kinds()[dlg] = kind;
  }
  INT_PTR r = pf::dlg::RunModal(dlg, top, PF_MODAL_COMMONDIALOG, IDCANCEL);
  std::lock_guard<std::mutex> lock(gKindsLock);
  // Windows can reuse handle values, so an entry left behind could give a later window this
  // dialog's kind.
  Kinds().erase(dlg);
  return r;
}

const PF_DLGTEMPLATE* HookTemplate(HINSTANCE inst, LPCSTR name, const void* handle, bool byHandle) {
  if (byHandle) {
    if (!handle) SetError(CDERR_NOTEMPLATE);
    return static_cast<const PF_DLGTEMPLATE*>(handle);
  }
  HRSRC res = FindResourceA(inst, name, RT_DIALOG);
  // The resource is used in place as a PF_DLGTEMPLATE, so any other size counts as not found.
  if (!res || SizeofResource(inst, res) != sizeof(PF_DLGTEMPLATE)) {
    SetError(name ? CDERR_FINDRESFAILURE : CDERR_NOTEMPLATE);
    return nullptr;
  }
  return static_cast<const PF_DLGTEMPLATE*>(LockResource(LoadResource(inst, res)));
}

HWND CreateHookChild(HWND frame, HINSTANCE inst, const PF_DLGTEMPLATE* t, LPOFNHOOKPROC hook,
                     LPARAM param) {
  // The styles and position are changed on a copy, which leaves the caller's template as it was.
  PF_DLGTEMPLATE child = t ? *t : kEmptyChild;
  child.style = (child.style & ~(WS_POPUP | WS_CAPTION | DS_MODALFRAME | WS_SYSMENU)) | WS_CHILD |
                DS_CONTROL | WS_CLIPSIBLINGS;
  child.x = child.y = 0;
  HWND h = CreateDialogIndirectParamA(inst, &child, frame, reinterpret_cast<DLGPROC>(hook), param);
  if (h) ShowWindow(h, SW_SHOWNA);
  return h;
}

LRESULT NotifyHook(HWND hookDlg, HWND frame, NMHDR* hdr, UINT code) {
  if (!hookDlg) return 0;
  hdr->hwndFrom = frame;
  hdr->idFrom = 0;
  hdr->code = code;
  // Cleared first so that a hook that sets no result yields 0 and not the value of an earlier
  // message.
  SetWindowLongPtrA(hookDlg, DWLP_MSGRESULT, 0);
  SendMessageA(hookDlg, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(hdr));
  // The hook may destroy its own window while handling the message.
  return IsWindow(hookDlg) ? GetWindowLongPtrA(hookDlg, DWLP_MSGRESULT) : 0;
}

// Returns the size needed with the terminator, whether or not it copied. For "abc" a size of 3
// copies nothing and 4 copies all; both return 4.
LRESULT CopyOut(const std::string& s, WPARAM size, LPARAM buf) {
  if (buf && s.size() < size)
    std::copy(s.c_str(), s.c_str() + s.size() + 1, reinterpret_cast<char*>(buf));
  return static_cast<LRESULT>(s.size() + 1);
}

std::string ItemText(HWND dlg, int id) {
  HWND h = GetDlgItem(dlg, id);
  if (!h) return {};
  std::string s(static_cast<size_t>(GetWindowTextLengthA(h)) + 1, '\0');
  s.resize(static_cast<size_t>(GetWindowTextA(h, s.data(), static_cast<int>(s.size()))));
  return s;
}

// Gives the index just past the last separator: 7 for "C:\dir\a.txt", 2 for "C:a.txt", 0 without
// one.
size_t NameOffset(const std::string& p) {
  size_t off = 0;
  for (size_t i = 0; i < p.size(); ++i) {
    // A double-byte character's second byte can equal a backslash, so both bytes are skipped
    // together.
    if (IsDBCSLeadByte(static_cast<BYTE>(p[i])) && i + 1 < p.size()) {
      ++i;
      continue;
    }
    if (p[i] == '\\' || p[i] == '/' || (i == 1 && p[i] == ':')) off = i + 1;
  }
  return off;
}

HIMAGELIST SmallPictures() {
  HIMAGELIST il = ImageList_Create(16, 16, ILC_COLOR32 | ILC_MASK, 4, 0);
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  const COLORREF fills[] = {RGB(240, 200, 80), RGB(255, 255, 255), RGB(192, 192, 192),
                            RGB(0, 128, 128)};
  for (int kind = 0; kind < kPictureCount; ++kind) {
    HBITMAP bmp = CreateCompatibleBitmap(screen, 16, 16);
    HGDIOBJ old = SelectObject(dc, bmp);
    RECT all = {0, 0, 16, 16};
    HBRUSH back = CreateSolidBrush(RGB(255, 0, 255));
    FillRect(dc, &all, back);
    DeleteObject(back);
    HBRUSH fill = CreateSolidBrush(fills[kind]);
    HGDIOBJ oldBrush = SelectObject(dc, fill);
    switch (kind) {
      case kFolderPicture:
        Rectangle(dc, 1, 4, 15, 14);
        Rectangle(dc, 1, 2, 7, 5);
        break;
      case kFilePicture:
        Rectangle(dc, 3, 1, 13, 15);
        break;
      case kDrivePicture:
        Rectangle(dc, 1, 5, 15, 12);
        break;
      default:  // the desktop and virtual folders: a screen
        Rectangle(dc, 1, 2, 15, 11);
        Rectangle(dc, 5, 11, 11, 14);
        break;
    }
    SelectObject(dc, oldBrush);
    DeleteObject(fill);
    // The bitmap must be out of the DC before the image list reads it and before it is deleted.
    SelectObject(dc, old);
    ImageList_AddMasked(il, bmp, RGB(255, 0, 255));
    DeleteObject(bmp);
  }
  DeleteDC(dc);
  ReleaseDC(nullptr, screen);
  return il;
}

void ShiftChildren(HWND dlg, HWND except, int dx, int dy) {
  for (HWND c = GetWindow(dlg, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
    if (c == except) continue;
    RECT r;
    GetWindowRect(c, &r);
    MapWindowPoints(nullptr, dlg, reinterpret_cast<POINT*>(&r), 2);
    // Keeping the Z order also keeps the sibling chain that the loop is walking.
    SetWindowPos(c, nullptr, r.left + dx, r.top + dy, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
}

}  // namespace pf::cdlg

PF_EXTERN_C PF_API int PfGetCommonDialogKind(HWND hwnd) try {
  std::lock_guard<std::mutex> lock(pf::cdlg::gKindsLock);
  auto it = pf::cdlg::Kinds().find(hwnd);
  return it == pf::cdlg::Kinds().end() ? 0 : it->second;
}
PF_BOUNDARY(0)

PF_EXTERN_C PF_API DWORD CommDlgExtendedError(void) { return pf::cdlg::tError; }
