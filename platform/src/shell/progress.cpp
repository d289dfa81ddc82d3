// The progress window of the shell's file operations.
#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "commctrl.h"
#include "shell/shell_internal.h"
#include "user/automation_internal.h"
#include "windows.h"

namespace {

// Measures the work of a file operation by walking the Linux tree, and shows its advance in a
// modeless dialog that the operation itself keeps alive. The constructor turns item and byte
// counts, as CountTree adds them up, into a total; each Step adds to done_, moves the bar and
// handles waiting messages. Cancel comes back through shared state: the dialog procedure sets the
// object's cancelled_ by the pointer in DWLP_USER, and Step returns the result.
constexpr int kNameText = 100;
constexpr int kBar = 101;
constexpr int kBarRange = 1000;

INT_PTR CALLBACK ProgressProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_INITDIALOG) {
    SetWindowLongPtrA(hwnd, DWLP_USER, lParam);
    return TRUE;
  }
  if (msg == WM_COMMAND && LOWORD(wParam) == IDCANCEL) {
    *reinterpret_cast<bool*>(GetWindowLongPtrA(hwnd, DWLP_USER)) = true;
    // The window stays until the Progress object is destroyed; the greyed button shows that the
    // press was taken.
    EnableWindow(GetDlgItem(hwnd, IDCANCEL), FALSE);
    return TRUE;
  }
  return FALSE;
}

const PF_DLGITEM kItems[] = {
    {"STATIC", SS_LEFT | SS_NOPREFIX | WS_VISIBLE, 0, 7, 7, 246, 8, kNameText, ""},
    {PROGRESS_CLASSA, WS_BORDER | WS_VISIBLE, 0, 7, 20, 246, 10, kBar, ""},
    {"BUTTON", BS_PUSHBUTTON | WS_TABSTOP | WS_VISIBLE, 0, 203, 36, 50, 14, IDCANCEL, "キャンセル"},
};

}  // namespace

namespace pf::shell {

bool ListFolder(const std::string& folder, std::vector<std::string>& names) {
  DIR* d = opendir(folder.c_str());
  if (!d) return false;
  // readdir returns null both at the end and on an error; only errno tells them apart.
  errno = 0;
  while (dirent* e = readdir(d))
    if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
      names.emplace_back(e->d_name);
  // closedir may change errno, so the value from readdir is kept across it.
  const int e = errno;
  closedir(d);
  errno = e;
  return e == 0;
}

void CountTree(const std::string& path, uint64_t& items, uint64_t& bytes) {
  struct stat st;
  // lstat makes a link count as one item, so a link to a parent folder cannot cause endless
  // recursion.
  if (lstat(path.c_str(), &st) != 0) return;
  ++items;
  if (S_ISREG(st.st_mode)) bytes += static_cast<uint64_t>(st.st_size);
  if (!S_ISDIR(st.st_mode)) return;
  std::vector<std::string> names;
  if (ListFolder(path, names))
    for (const auto& n : names) CountTree(path == "/" ? "/" + n : path + "/" + n, items, bytes);
}

Progress::Progress(HWND owner, FILEOP_FLAGS flags, LPCSTR title, const char* defaultTitle,
                   uint64_t items, uint64_t bytes)
    : simple_((flags & FOF_SIMPLEPROGRESS) != 0), total_(items * kItemWork + bytes) {
  if ((flags & FOF_SILENT) || (items < kProgressItems && bytes < kProgressBytes)) return;
  const char* caption = simple_ && title ? title : defaultTitle;
  const PF_DLGTEMPLATE t =
      PF_DIALOG_TEMPLATE(DS_MODALFRAME | DS_SETFONT | WS_POPUP | WS_CAPTION | WS_VISIBLE, 260, 57,
                         caption, 9, "ＭＳ Ｐゴシック", kItems);
  owner_ = owner && IsWindow(owner) ? GetAncestor(owner, GA_ROOT) : nullptr;
  // The dialog holds the address of cancelled_, so the object must stay in place while the window
  // lives.
  dlg_ = CreateDialogIndirectParamA(nullptr, &t, owner_, ProgressProc,
                                    reinterpret_cast<LPARAM>(&cancelled_));
  if (!dlg_) return;
  SendDlgItemMessageA(dlg_, kBar, PBM_SETRANGE32, 0, kBarRange);
  // EnableWindow returns nonzero when the window was already disabled, hence the negation.
  if (owner_) ownerWasEnabled_ = !EnableWindow(owner_, FALSE);
  pf::RunModalHook(dlg_, PF_MODAL_DIALOG);
}

Progress::~Progress() {
  if (!dlg_) return;
  // The owner is enabled before the dialog goes, or Windows would activate some other window.
  if (owner_ && ownerWasEnabled_) EnableWindow(owner_, TRUE);
  DestroyWindow(dlg_);
}

bool Progress::Step(const std::string& display, uint64_t items, uint64_t bytes) {
  done_ += items * kItemWork + bytes;
  if (!dlg_) return !cancelled_;
  if (!simple_) SetDlgItemTextA(dlg_, kNameText, display.c_str());
  // With 100 items and 1,000,000 bytes the total is 1,409,600, and 704,800 done gives 500. The
  // clamp holds the bar at 1000 when more work turns up than was counted.
  const uint64_t pos = total_ ? std::min(done_, total_) * kBarRange / total_ : 0;
  SendDlgItemMessageA(dlg_, kBar, PBM_SETPOS, static_cast<WPARAM>(pos), 0);
  MSG m;
  while (!cancelled_ && PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
    // Leaving the loop matters: the reposted WM_QUIT would be fetched again without end.
    if (m.message == WM_QUIT) {  // for the caller's loop
      PostQuitMessage(static_cast<int>(m.wParam));
      break;
    }
    if (!IsDialogMessageA(dlg_, &m)) {
      TranslateMessage(&m);
      DispatchMessageA(&m);
    }
  }
  return !cancelled_;
}

}  // namespace pf::shell
