// Special folders and shortcut files through the platform's shell and COM objects.
#include "uikit.h"

PF_EXTERN_C PF_API int kqSHGetPathFromIDList(HWND window, int csidl, LPSTR path) {
  IMalloc* malloc = nullptr;
  HRESULT hr = SHGetMalloc(&malloc);
  if (FAILED(hr)) return hr;
  LPITEMIDLIST location = nullptr;
  hr = SHGetSpecialFolderLocation(window, csidl, &location);
  if (FAILED(hr)) {
    malloc->Release();
    return hr;
  }
  int written = SHGetPathFromIDListA(location, path) ? 1 : 0;
  malloc->Free(location);
  malloc->Release();
  return written;
}

PF_EXTERN_C PF_API HRESULT kqCoCreateShortCut(LPCSTR target, LPCSTR linkFile) {
  IShellLinkA* link = nullptr;
  HRESULT hr = CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                                reinterpret_cast<void**>(&link));
  if (FAILED(hr)) return hr;
  hr = link->SetPath(target);
  if (SUCCEEDED(hr)) {
    IPersistFile* file = nullptr;
    hr = link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file));
    if (SUCCEEDED(hr)) {
      // The name must fit the shell's 260 characters: a longer one is refused rather than cut
      // to a different file.
      WCHAR name[MAX_PATH + 1];
      if (linkFile == nullptr) {
        hr = E_INVALIDARG;
      } else if (MultiByteToWideChar(CP_ACP, 0, linkFile, -1, name, MAX_PATH + 1) == 0) {
        hr = GetLastError() == ERROR_INSUFFICIENT_BUFFER
                 ? HRESULT_FROM_WIN32(ERROR_FILENAME_EXCED_RANGE)
                 : HRESULT_FROM_WIN32(GetLastError());
      } else {
        hr = file->Save(name, TRUE);
      }
      file->Release();
    }
  }
  link->Release();
  return hr;
}
