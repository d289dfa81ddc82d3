// Help: context help ids (a window property), the WM_HELP that DefWindowProcA makes of
// WM_KEYF1, and WinHelpA over the HTML document beside the help file.
#include <dirent.h>

#include <cstring>
#include <string>
#include <thread>

#include "kernel/codepage_internal.h"
#include "kernel/files_internal.h"
#include "kernel/paths_internal.h"
#include "kernel/process_internal.h"
#include "user/winsys.h"
#include "windows.h"

namespace {

constexpr const char* kHelpIdProperty = "PfContextHelpId";
constexpr const char* kMissingCaption = "ヘルプ";
constexpr const char* kMissingText = "ヘルプ ファイル '%s' が見つかりません。";
constexpr const char* kNotOpenedText =
    "ヘルプ ページを開けませんでした。ブラウザで次のファイルを開いてください。\n\n%s";

// A document xdg-open could not show (no browser, no handler) is reported by a message box on
// the thread that asked: a message-only window of that thread takes the waiter's notice.
constexpr UINT kNotOpened = WM_APP + 0x3F1;

LRESULT CALLBACK NoticeProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg != kNotOpened) return DefWindowProcA(hwnd, msg, wp, lp);
  auto* text = reinterpret_cast<std::string*>(lp);
  HWND owner = reinterpret_cast<HWND>(wp);
  MessageBoxA(IsWindow(owner) ? owner : nullptr, text->c_str(), kMissingCaption,
              MB_OK | MB_ICONEXCLAMATION);
  delete text;
  return 0;
}

HWND NoticeWindow() {
  thread_local HWND notice = nullptr;
  if (notice && IsWindow(notice)) return notice;
  static const bool registered = [] {
    WNDCLASSA wc{};
    wc.lpfnWndProc = NoticeProc;
    wc.lpszClassName = "PfHelpNotice";
    return RegisterClassA(&wc) != 0;
  }();
  (void)registered;
  notice = CreateWindowExA(0, "PfHelpNotice", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr,
                           nullptr);
  return notice;
}

std::string NotOpenedText(const std::string& document) {
  std::string text = kNotOpenedText;
  text.replace(text.find("%s"), 2, pf::Utf8ToSjisLossy(document));
  return text;
}

// The HTML document of a help file: its folder's entry named <base>.html or <base>.htm,
// compared without case. Empty when there is none.
std::string HelpDocument(const std::string& helpFile) {
  std::string path;
  if (!pf::ResolvePath(helpFile.c_str(), path)) return "";
  std::string folder = path.substr(0, path.rfind('/'));
  if (folder.empty()) folder = "/";
  std::string base = pf::BaseName(path);
  if (size_t dot = base.rfind('.'); dot != std::string::npos && dot > 0) base.resize(dot);
  DIR* d = opendir(folder.c_str());
  if (!d) return "";
  std::string found;
  for (const char* ext : {".html", ".htm"}) {
    const std::string want = pf::SjisFoldCase(pf::Utf8ToSjisLossy(base + ext));
    rewinddir(d);
    while (dirent* e = readdir(d)) {
      if (pf::SjisFoldCase(pf::Utf8ToSjisLossy(e->d_name)) == want) {
        found = (folder == "/" ? "" : folder) + "/" + e->d_name;
        break;
      }
    }
    if (!found.empty()) break;
  }
  closedir(d);
  return found;
}

// A file URL of a Linux path: bytes outside the unreserved set and '/' as %XX.
std::string FileUrl(const std::string& path) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out = "file://";
  for (unsigned char c : path) {
    if (std::isalnum(c) || std::strchr("-._~/", c)) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

}  // namespace

namespace pf::win {

LRESULT SendHelpForKey(HWND hwnd) {
  HELPINFO info{};
  info.cbSize = sizeof info;
  info.iContextType = HELPINFO_WINDOW;
  info.iCtrlId = GetDlgCtrlID(hwnd);
  info.hItemHandle = reinterpret_cast<HANDLE>(hwnd);
  info.dwContextId = GetWindowContextHelpId(hwnd);
  GetCursorPos(&info.MousePos);
  return SendMessageA(hwnd, WM_HELP, 0, reinterpret_cast<LPARAM>(&info));
}

}  // namespace pf::win

PF_EXTERN_C PF_API BOOL SetWindowContextHelpId(HWND hwnd, DWORD dwContextHelpId) try {
  if (!IsWindow(hwnd)) return pf::Fail(ERROR_INVALID_WINDOW_HANDLE);
  if (dwContextHelpId == 0) {
    RemovePropA(hwnd, kHelpIdProperty);
    return TRUE;
  }
  return SetPropA(hwnd, kHelpIdProperty, reinterpret_cast<HANDLE>(uintptr_t{dwContextHelpId}));
}
PF_BOUNDARY(FALSE)

PF_EXTERN_C PF_API DWORD GetWindowContextHelpId(HWND hwnd) try {
  return static_cast<DWORD>(reinterpret_cast<uintptr_t>(GetPropA(hwnd, kHelpIdProperty)));
}
PF_BOUNDARY(0)

PF_EXTERN_C PF_API BOOL WinHelpA(HWND hWndMain, LPCSTR lpszHelp, UINT uCommand,
                                 ULONG_PTR dwData) try {
  if (uCommand == HELP_QUIT) return TRUE;
  bool anchor = uCommand == HELP_CONTEXT || uCommand == HELP_CONTEXTPOPUP;
  if (!anchor && uCommand != HELP_FORCEFILE && uCommand != HELP_CONTENTS && uCommand != HELP_FINDER)
    return pf::Fail(ERROR_INVALID_PARAMETER);
  if (!lpszHelp || !*lpszHelp) return pf::Fail(ERROR_INVALID_PARAMETER);
  std::string document = HelpDocument(lpszHelp);
  if (document.empty()) {
    std::string text = kMissingText;
    text.replace(text.find("%s"), 2, lpszHelp);
    MessageBoxA(hWndMain, text.c_str(), kMissingCaption, MB_OK | MB_ICONEXCLAMATION);
    return pf::Fail(ERROR_FILE_NOT_FOUND);
  }
  std::string url = FileUrl(document);
  if (anchor) url += "#" + std::to_string(static_cast<DWORD>(dwData));
  HANDLE opener = pf::StartProcess({"xdg-open", {"xdg-open", url}, "", nullptr});
  if (!opener) {
    MessageBoxA(hWndMain, NotOpenedText(document).c_str(), kMissingCaption,
                MB_OK | MB_ICONEXCLAMATION);
    return pf::Fail(ERROR_FILE_NOT_FOUND);
  }
  // xdg-open may stay until the browser it started ends: its answer is awaited aside, and a
  // failure comes back to this thread as a message box.
  HWND notice = NoticeWindow();
  std::thread([opener, notice, hWndMain, text = NotOpenedText(document)] {
    WaitForSingleObject(opener, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(opener, &code);
    CloseHandle(opener);
    if (code == 0 || !notice) return;
    auto* copy = new std::string(text);
    if (!PostMessageA(notice, kNotOpened, reinterpret_cast<WPARAM>(hWndMain),
                      reinterpret_cast<LPARAM>(copy)))
      delete copy;
  }).detach();
  return TRUE;
}
PF_BOUNDARY(FALSE)
