// WatermarkMenuExtension and its class factory.
#include "hideshell.h"

#include <string.h>

#include <atomic>
#include <new>

#include "platform/classobject.h"

#include "appcore.h"
#include "formatrouter.h"
#include "picwindow_stego.h"
#include "pixcore.h"
#include "process.h"

// Adds an item to the shell's context menu and runs the extract dialog on the chosen picture.
// DllGetClassObject leads to CreateExtension, which makes an Extension. Its file_ is filled by
// Load, or by QueryContextMenu from the data object that Initialize kept; InvokeCommand works on
// file_, so one of these has to run first. g_objects counts the live Extensions, is handed to the
// class object as well, and decides in DllCanUnloadNow whether the library may go.
const CLSID CLSID_WatermarkMenuExtension = {
    0x58D3F1B6, 0x0A2E, 0x4C97, {0xA4, 0x1D, 0x92, 0xE7, 0xB6, 0xC3, 0xF8, 0x05}};

namespace {

constexpr char kItemText[] = "透かしの抽出(ｶｸﾚﾝﾎﾞ)...";
constexpr char kHelpText[] = "拡張メニュー";
constexpr char kViewerProgram[] = "hidestarter.exe";
constexpr UINT kCommand = 1;  // the offset of the item; 0 and 2 are the separators
constexpr int kPathBytes = 261;
constexpr int kMaxTypes = 30;

std::atomic<LONG> g_objects{0};

// The address of a static object inside this library identifies its module, so no handle has to be
// saved when the library is loaded.
HMODULE ThisModule() {
  static const char anchor = 0;
  return PfModuleFromAddress(&anchor);
}

class Extension final : public IPersistFile, public IShellExtInit, public IContextMenu {
 public:
  Extension() {
    hidesetup::Prepare(ThisModule(), &folders_);
    ++g_objects;
  }
  ~Extension() {
    if (data_ != nullptr) data_->Release();
    IPI_Exit();
    --g_objects;
  }

  // ---- IUnknown (one count for the three interfaces) ----
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    if (ppv == nullptr) return E_POINTER;
    *ppv = nullptr;
    // Extension has three IUnknown bases, so each cast must name one. IID_IUnknown is answered
    // with the IShellExtInit pointer whichever interface is asked, as COM compares these pointers
    // to tell objects apart.
    if (riid == IID_IPersistFile)
      *ppv = static_cast<IPersistFile*>(this);
    else if (riid == IID_IShellExtInit || riid == IID_IUnknown)
      *ppv = static_cast<IShellExtInit*>(this);
    else if (riid == IID_IContextMenu)
      *ppv = static_cast<IContextMenu*>(this);
    else
      return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++count_; }
  ULONG STDMETHODCALLTYPE Release() override {
    // The new count is kept in a local, because count_ no longer exists after "delete this".
    const ULONG left = --count_;
    if (left == 0) delete this;
    return left;
  }

  // ---- IPersistFile ----
  HRESULT STDMETHODCALLTYPE GetClassID(CLSID*) override { return E_FAIL; }
  HRESULT STDMETHODCALLTYPE IsDirty() override { return S_FALSE; }
  HRESULT STDMETHODCALLTYPE Load(LPCOLESTR name, DWORD) override {
    file_[0] = '\0';
    // The length -1 converts the terminating zero too. A path that does not fit in the 260 bytes
    // offered makes the call return 0, and file_ is then emptied rather than left half written.
    if (name != nullptr &&
        WideCharToMultiByte(CP_ACP, 0, name, -1, file_, kPathBytes - 1, nullptr, nullptr) == 0)
      file_[0] = '\0';
    file_[kPathBytes - 1] = '\0';
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Save(LPCOLESTR, BOOL) override { return E_FAIL; }
  HRESULT STDMETHODCALLTYPE SaveCompleted(LPCOLESTR) override { return E_FAIL; }
  HRESULT STDMETHODCALLTYPE GetCurFile(LPOLESTR*) override { return E_FAIL; }

  // ---- IShellExtInit ----
  HRESULT STDMETHODCALLTYPE Initialize(LPCITEMIDLIST, IDataObject* data, HKEY) override {
    if (data_ != nullptr) data_->Release();
    data_ = data;
    if (data_ != nullptr) data_->AddRef();
    return S_OK;
  }

  // ---- IContextMenu ----
  HRESULT STDMETHODCALLTYPE QueryContextMenu(HMENU menu, UINT index, UINT first, UINT,
                                             UINT flags) override {
    const UINT low = flags & 0xF;
    if ((low & CMF_VERBSONLY) != 0) return S_OK;
    // CMF_EXPLORE (4) outweighs CMF_DEFAULTONLY (1): flags of 5 still add the item, flags of 1 do
    // not.
    if ((low & CMF_EXPLORE) == 0 && (low & CMF_DEFAULTONLY) != 0) return S_OK;
    // FirstFile also fills file_, so the checks below and a later InvokeCommand see the path it
    // found.
    if (data_ == nullptr || FirstFile() <= 0) return S_OK;
    const DWORD attributes = GetFileAttributesA(file_);
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
      return S_OK;
    const int type = DIB_GetFileType(file_);
    int types[kMaxTypes];
    const int count = kqImage_GetSaveImageTypeList(0, nullptr, 0, 0, kMaxTypes, types);
    bool writable = false;
    // A type of 0 never matches, whatever the list holds.
    for (int i = 0; i < count; ++i) writable = writable || (type != 0 && types[i] == type);
    if (!writable) return S_OK;
    InsertMenuA(menu, index, MF_BYPOSITION | MF_SEPARATOR, first, nullptr);
    InsertMenuA(menu, index + 1, MF_BYPOSITION | MF_STRING, first + kCommand, kItemText);
    InsertMenuA(menu, index + 2, MF_BYPOSITION | MF_SEPARATOR, first + 2, nullptr);
    // The code part tells the shell how many identifiers were used: the largest offset, 2, plus
    // one. The next handler's identifiers start after them.
    return MAKE_HRESULT(SEVERITY_SUCCESS, 0, 3);
  }

  HRESULT STDMETHODCALLTYPE InvokeCommand(CMINVOKECOMMANDINFO* info) override {
    // lpVerb is either a string pointer or a small number. IS_INTRESOURCE has to come before the
    // comparison, or the low word of a string's address could pass for the command.
    if (info == nullptr || !IS_INTRESOURCE(info->lpVerb) ||
        LOWORD(reinterpret_cast<UINT_PTR>(info->lpVerb)) != kCommand)
      return E_INVALIDARG;
    BITMAPINFOHEADER* header = nullptr;
    void* bits = nullptr;
    // Only a result of 1 opens the dialog; the method answers S_OK in either case.
    if (kqStego_ReadFile(nullptr, file_, 0, 0, 0, &header, &bits) == 1)
      kqStego_ExtractUI(nullptr, kViewerProgram, header, bits, 0, nullptr, nullptr, nullptr);
    DIB_Free(header, static_cast<BYTE*>(bits));
    return S_OK;
  }

  // The help text in the width asked for; a buffer it and its zero do not fit get nothing.
  HRESULT STDMETHODCALLTYPE GetCommandString(UINT_PTR command, UINT type, UINT*, CHAR* name,
                                             UINT size) override {
    if (command != kCommand || (type != GCS_HELPTEXTA && type != GCS_HELPTEXTW) || name == nullptr)
      return S_OK;
    if (type == GCS_HELPTEXTA) {
      if (size < sizeof kHelpText) return E_INVALIDARG;
      memcpy(name, kHelpText, sizeof kHelpText);
      return S_OK;
    }
    // The length -1 makes need include the zero. Both need and size count wide characters here,
    // not bytes.
    const int need = MultiByteToWideChar(CP_ACP, 0, kHelpText, -1, nullptr, 0);
    if (need <= 0 || size < static_cast<UINT>(need)) return E_INVALIDARG;
    MultiByteToWideChar(CP_ACP, 0, kHelpText, -1, reinterpret_cast<LPWSTR>(name), need);
    return S_OK;
  }

 private:
  // The first file of the data object's list into file_: the number of files listed.
  int FirstFile() {
    IEnumFORMATETC* formats = nullptr;
    if (FAILED(data_->EnumFormatEtc(DATADIR_GET, &formats)) || formats == nullptr) return 0;
    int count = 0;
    FORMATETC format;
    while (formats->Next(1, &format, nullptr) == S_OK) {
      if (format.cfFormat != CF_HDROP) continue;
      FORMATETC wanted = {CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
      STGMEDIUM medium{};
      // A format that is listed but cannot be fetched does not end the search; the next one is
      // tried.
      if (FAILED(data_->GetData(&wanted, &medium))) continue;
      if (medium.tymed == TYMED_HGLOBAL) {
        file_[0] = '\0';
        const HDROP drop = static_cast<HDROP>(medium.hGlobal);
        count = static_cast<int>(DragQueryFileA(drop, 0xFFFFFFFF, nullptr, 0));
        if (count > 0) DragQueryFileA(drop, 0, file_, kPathBytes);
      }
      // drop is the medium's own handle, so the count and the path must be taken before this
      // release.
      ReleaseStgMedium(&medium);
      break;
    }
    formats->Release();
    return count;
  }

  // Starts at zero, so whoever creates the object must take the first reference, as
  // CreateExtension does.
  std::atomic<ULONG> count_{0};
  IDataObject* data_ = nullptr;
  char file_[kPathBytes] = {};
  hidesetup::Folders folders_{};
};

HRESULT CreateExtension(IUnknown* outer, REFIID riid, void** ppv) {
  if (outer != nullptr) return CLASS_E_NOAGGREGATION;
  auto* object = new (std::nothrow) Extension();
  if (object == nullptr) return E_OUTOFMEMORY;
  // This reference keeps the object alive during QueryInterface. If the interface is refused, the
  // Release below brings the count to zero and deletes the object; otherwise the caller's
  // reference remains.
  object->AddRef();
  const HRESULT hr = object->QueryInterface(riid, ppv);
  object->Release();
  return hr;
}

}  // namespace

PF_EXTERN_C PF_API HRESULT DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv) try {
  if (ppv == nullptr) return E_POINTER;
  *ppv = nullptr;
  if (rclsid != CLSID_WatermarkMenuExtension) return CLASS_E_CLASSNOTAVAILABLE;
  return pf::GetClassObject(&CreateExtension, g_objects, riid, ppv);
}
PF_BOUNDARY(E_UNEXPECTED)

PF_EXTERN_C PF_API HRESULT DllCanUnloadNow(void) { return g_objects == 0 ? S_OK : S_FALSE; }
