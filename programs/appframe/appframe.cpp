/*
 * Runs a Win32 GUI program around window wrappers that subclass existing windows and turn drags
 * begun in a control into OLE file drags. Run starts up, pumps messages and cleans up; each
 * message for a wrapped window reaches Procedure, which finds the wrapper through a window
 * property and calls its WindowProc. Frame wrappers handle registration notices and their own
 * destruction, view wrappers handle mouse moves. OverViewApp owns both kinds in pools whose first
 * entries, up to a count, are active and whose rest are spares for reuse. OLE must be initialized
 * before a drag can run.
 */
#include "appframe.h"

#include <cstring>
#include <string>

#include "albumwindow.h"
#include "platform/clipboard.h"
#include "platform/dialogs.h"
#include "platform/memory.h"
#include "platform/modules.h"
#include "platform/ole.h"
#include "thumbgrid.h"

namespace appframe {

const char kOleFailedText[] =
    "OLE の初期化に失敗しました。OLE ﾗｲﾌﾞﾗﾘが正しいﾊﾞｰｼﾞｮﾝのものか確認してください。";

namespace {

const char kWrapperProp[] = "appframe.wrapper";

// A function of appcore looked up by name; null when the library or the function is missing.
template <typename Proc>
Proc AppCoreProc(const char* name) {
  // Each Proc type gets its own static, so the library may be loaded once per type; the repeated
  // loads only raise its reference count.
  static HMODULE appcore = LoadLibraryA("appcore");  // stays loaded for the process
  if (appcore == nullptr) return nullptr;
  Proc proc = nullptr;
  FARPROC found = GetProcAddress(appcore, name);
  static_assert(sizeof proc == sizeof found);
  // Copies the bits because the two function pointer types differ; the assertion above guarantees
  // that they have the same size.
  std::memcpy(&proc, &found, sizeof proc);
  return proc;
}

// The program's name as the message box caption: its file name without the extension.
std::string ProgramName() {
  char path[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, path, sizeof path);
  const char* part = path;  // after the last separator, stepping by characters
  // In double-byte code pages such as 932 the second byte of a character can equal a backslash, so
  // stepping by bytes could split the name in the wrong place.
  for (const char* p = path; *p; p = CharNextA(p))
    if (*p == '\\' || *p == '/') part = p + 1;
  std::string name = part;
  // Only the last dot counts: "C:\apps\my.viewer.exe" gives "my.viewer". A name without a dot
  // stays whole.
  if (size_t dot = name.rfind('.'); dot != std::string::npos) name.erase(dot);
  return name;
}

// The data object of one drag: it owns the control's DROPFILES block and hands out copies of it
// as CF_HDROP in global memory.
class FileDropData : public IDataObject {
 public:
  explicit FileDropData(HGLOBAL block) : block_(block) {}
  ~FileDropData() { GlobalFree(block_); }
  FileDropData(const FileDropData&) = delete;
  FileDropData& operator=(const FileDropData&) = delete;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    *ppv = riid == IID_IUnknown || riid == IID_IDataObject ? this : nullptr;
    return *ppv ? S_OK : E_NOINTERFACE;
  }
  // Lives on the stack of the drag: reference counts are not needed.
  ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  // Each call makes a fresh copy, so a receiver can free its medium while block_ stays valid for
  // further requests during the same drag.
  HRESULT STDMETHODCALLTYPE GetData(FORMATETC* format, STGMEDIUM* medium) override {
    if (QueryGetData(format) != S_OK) return DV_E_FORMATETC;
    const SIZE_T size = GlobalSize(block_);
    HGLOBAL copy = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, size);
    const void* from = GlobalLock(block_);
    void* to = copy ? GlobalLock(copy) : nullptr;
    if (from && to) std::memcpy(to, from, size);
    if (from) GlobalUnlock(block_);
    if (to) GlobalUnlock(copy);
    // Reached when either the allocation or a lock failed; the copy has not been handed over yet,
    // so it must be freed here.
    if (!from || !to) {
      GlobalFree(copy);
      return E_OUTOFMEMORY;
    }
    medium->tymed = TYMED_HGLOBAL;
    medium->hGlobal = copy;
    // A null pUnkForRelease makes the receiver the owner of the copy, which ReleaseStgMedium then
    // frees.
    medium->pUnkForRelease = nullptr;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE QueryGetData(FORMATETC* format) override {
    if (format == nullptr || format->cfFormat != CF_HDROP) return DV_E_FORMATETC;
    // tymed is a bit mask: a request for TYMED_HGLOBAL together with TYMED_ISTREAM is accepted,
    // one for TYMED_ISTREAM alone is not.
    return format->tymed & TYMED_HGLOBAL ? S_OK : DV_E_TYMED;
  }
  HRESULT STDMETHODCALLTYPE GetCanonicalFormatEtc(FORMATETC*, FORMATETC* out) override {
    if (out) out->ptd = nullptr;
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE SetData(FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE EnumFormatEtc(DWORD, IEnumFORMATETC**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override {
    return OLE_E_ADVISENOTSUPPORTED;
  }
  HRESULT STDMETHODCALLTYPE DUnadvise(DWORD) override { return OLE_E_ADVISENOTSUPPORTED; }
  HRESULT STDMETHODCALLTYPE EnumDAdvise(IEnumSTATDATA**) override {
    return OLE_E_ADVISENOTSUPPORTED;
  }

 private:
  HGLOBAL block_;
};

}  // namespace

// ---- WindowWrapper ------------------------------------------------------------------------------

WindowWrapper::~WindowWrapper() { Unsubclass(); }

// Fails for a null window, for a wrapper that already holds a window and for a window that already
// has a wrapper. The property stores this object's address, so a wrapper must not move in memory
// while attached; the pools therefore hold pointers, not objects.
bool WindowWrapper::Subclass(HWND window) {
  if (window == nullptr || window_ != nullptr || GetPropA(window, kWrapperProp) != nullptr)
    return false;
  // The property comes before the procedure: without it, Procedure would pass messages to
  // DefWindowProcA instead of the wrapper.
  if (!SetPropA(window, kWrapperProp, static_cast<HANDLE>(this))) return false;
  window_ = window;
  previous_ = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrA(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&Procedure)));
  return true;
}

void WindowWrapper::Unsubclass() {
  if (window_ == nullptr) return;
  if (IsWindow(window_)) {
    // Puts the old procedure back only while Procedure is still the installed one; otherwise a
    // subclass added later by someone else would be cut out.
    if (GetWindowLongPtrA(window_, GWLP_WNDPROC) == reinterpret_cast<LONG_PTR>(&Procedure))
      SetWindowLongPtrA(window_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previous_));
    RemovePropA(window_, kWrapperProp);
  }
  window_ = nullptr;
  previous_ = nullptr;
}

LRESULT WindowWrapper::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  return Default(message, wParam, lParam);
}

// Valid only while attached, since Unsubclass clears previous_. CallWindowProcA is needed because
// the value from SetWindowLongPtrA may be a special handle rather than a callable address.
LRESULT WindowWrapper::Default(UINT message, WPARAM wParam, LPARAM lParam) {
  return CallWindowProcA(previous_, window_, message, wParam, lParam);
}

LRESULT CALLBACK WindowWrapper::Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* self = static_cast<WindowWrapper*>(GetPropA(window, kWrapperProp));
  if (self == nullptr) return DefWindowProcA(window, message, wParam, lParam);
  // Overrides of WindowProc never see WM_NCDESTROY, so cleanup in a derived class has to hang on
  // an earlier message such as WM_DESTROY.
  if (message != WM_NCDESTROY) return self->WindowProc(message, wParam, lParam);
  // The window's last message: its own procedure runs, then the wrapper lets go of it.
  WNDPROC previous = self->previous_;
  // Clears previous_, which is why it was copied first.
  self->Unsubclass();
  return CallWindowProcA(previous, window, message, wParam, lParam);
}

// ---- ImageOverView ------------------------------------------------------------------------------

// The drop source of a view: the base behaviour (Escape cancels, releasing the left button
// drops) as long as the control answers 1 to OVM_DROPONWINDOW.
class ImageOverView::DropSource : public IDropSource {
 public:
  // Resets the state so that a 2 left by an earlier drag cannot be taken for the result of this
  // one.
  explicit DropSource(ImageOverView* owner) : owner_(owner) { owner_->dragState_ = 0; }
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    *ppv = riid == IID_IUnknown || riid == IID_IDropSource ? this : nullptr;
    return *ppv ? S_OK : E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  HRESULT STDMETHODCALLTYPE QueryContinueDrag(BOOL escape, DWORD keys) override {
    // The answer is kept in the view because OnMouseMove reads it after the drag. With 1 the drag
    // goes on while the left button is held and drops on its release; with 2, or another value,
    // the OLE drag is cancelled.
    owner_->dragState_ = static_cast<int>(
        SendMessageA(owner_->Window(), OVM_DROPONWINDOW, static_cast<WPARAM>(escape), keys));
    if (owner_->dragState_ != 1 || escape) return DRAGDROP_S_CANCEL;
    return keys & MK_LBUTTON ? S_OK : DRAGDROP_S_DROP;
  }
  HRESULT STDMETHODCALLTYPE GiveFeedback(DWORD) override { return DRAGDROP_S_USEDEFAULTCURSORS; }

 private:
  ImageOverView* owner_;
};

LRESULT ImageOverView::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_MOUSEMOVE) return OnMouseMove(wParam, lParam);
  return Default(message, wParam, lParam);
}

// Asks the control on every mouse move whether a file drag begins; a null block means no, and the
// move takes its normal path.
LRESULT ImageOverView::OnMouseMove(WPARAM wParam, LPARAM lParam) {
  HWND control = Window();
  auto block = reinterpret_cast<HGLOBAL>(SendMessageA(control, OVM_BEGINDRAGFILES, wParam, lParam));
  if (block != nullptr) {
    // Takes over the block and frees it at the end of this scope. DoDragDrop returns only when the
    // drag is over, so both objects can live on the stack.
    FileDropData data(block);
    DropSource source(this);
    DWORD effect = DROPEFFECT_NONE;
    DoDragDrop(&data, &source, DROPEFFECT_COPY | DROPEFFECT_LINK, &effect);
    // The drag runs its own message loop, in which the control may be destroyed; the wrapper has
    // then let go and Default would have no procedure to call.
    if (!IsWindow(control)) return 0;
    if (dragState_ == 2)
      SetCapture(control);  // the drag goes on inside the process
    else
      SendMessageA(control, OVM_SETDRAGMODE, 0, 0);
  }
  return Default(WM_MOUSEMOVE, wParam, lParam);
}

// ---- ImageOverViewSDI ---------------------------------------------------------------------------

bool ImageOverViewSDI::Attach(HWND frame) {
  // A wrapper reused from the pool may still hold its former windows, and Subclass would refuse
  // it.
  Release();
  if (!Subclass(frame)) return false;
  auto control = reinterpret_cast<HWND>(SendMessageA(frame, SDM_GETCONTROL, 0, 0));
  HWND linked =
      control ? reinterpret_cast<HWND>(SendMessageA(control, OVM_GETLINKEDVIEW, 0, 0)) : nullptr;
  if (linked == control) linked = nullptr;
  // Subclass refuses null, so a missing control or linked view is skipped and gets no style
  // message; the frame still counts as attached.
  for (auto [view, window] : {std::pair{&view_, control}, std::pair{&linkedView_, linked}})
    if (view->Subclass(window)) SendMessageA(window, OVM_SETEXSTYLE, 0x30000, 0);
  return true;
}

void ImageOverViewSDI::Release() {
  view_.Unsubclass();
  linkedView_.Unsubclass();
  Unsubclass();
}

LRESULT ImageOverViewSDI::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_NOTIFY:
      return OnNotify(wParam, lParam);
    case WM_DESTROY:
      OnDestroy();
      // OnDestroy has already forwarded the message, so passing it to Default here would deliver
      // it twice.
      return 0;
    default:
      return Default(message, wParam, lParam);
  }
}

// A nonzero data[0] registers the sending window and returns its cookie in data[1], or 0 if it
// could not be wrapped. A zero data[0] detaches the view whose cookie is in data[1]; an unknown
// cookie changes nothing.
LRESULT ImageOverViewSDI::OnNotify(WPARAM wParam, LPARAM lParam) {
  auto* note = reinterpret_cast<OverviewNotify*>(lParam);
  if (note == nullptr || note->hdr.code != OVN_REGISTERMAIN)
    return Default(WM_NOTIFY, wParam, lParam);
  if (note->data[0] != 0) {
    ImageOverView* view = app_->AttachView(note->hdr.hwndFrom);
    note->data[1] = view ? view->Cookie() : 0;
  } else {
    app_->DetachView(app_->FindView(note->data[1]));
  }
  return 0;
}

void ImageOverViewSDI::OnDestroy() {
  OverViewApp* app = app_;
  // Read before MakeMain can name another frame as main.
  const bool wasMain = app->MainWrapper() == this;
  app->DetachFrame(this);
  // The detached frame has moved behind the active ones, so entry 0 is another live frame: with A
  // and B open and A main, closing A makes B main.
  if (wasMain && app->FrameCount() > 0) app->MakeMain(app->framePool_[0].get());
  // Still works after DetachFrame, which leaves the wrapper subclassed; it lets go at
  // WM_NCDESTROY.
  Default(WM_DESTROY, 0, 0);
  if (wasMain && app->FrameCount() == 0) app->EndMainLoop();
}

// ---- OverViewApp --------------------------------------------------------------------------------

OverViewApp::~OverViewApp() = default;

int OverViewApp::Run(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int showCommand) {
  // A failed start also goes through ExitInstance, so whatever was set up before the failure is
  // released.
  if (!InitInstance(instance, previous, commandLine, showCommand)) return ExitInstance(0);
  using IsDialogMessageProc = BOOL (*)(MSG*);
  auto isDialogMessage = AppCoreProc<IsDialogMessageProc>("IPI_IsDialogMessage");
  MSG msg{};
  // Stops at 0 for WM_QUIT and also at -1 for an error, which a plain truth test would treat as a
  // message.
  while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
    if (isDialogMessage && isDialogMessage(&msg)) continue;
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
  return ExitInstance(static_cast<int>(msg.wParam));
}

BOOL OverViewApp::InitInstance(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine,
                               int showCommand) {
  framePool_.clear();
  frameCount_ = 0;
  viewPool_.clear();
  viewCount_ = 0;
  main_ = nullptr;
  HWND mainWindow = startUp_(instance, previous, commandLine, showCommand);
  if (mainWindow == nullptr) return FALSE;
  // S_FALSE, meaning OLE was already initialized on this thread, passes as success and needs a
  // matching OleUninitialize as well.
  if (FAILED(OleInitialize(nullptr))) {
    MessageBoxA(nullptr, kOleFailedText, ProgramName().c_str(), MB_OK);
    return FALSE;
  }
  oleInitialized_ = true;
  MakeMain(AttachFrame(mainWindow));
  return TRUE;
}

int OverViewApp::ExitInstance(int code) {
  using ExitProc = void (*)();
  if (auto exit = AppCoreProc<ExitProc>("IPI_Exit")) exit();
  // Destroying the wrappers unsubclasses windows that still exist, so no window keeps a pointer to
  // a dead wrapper.
  framePool_.clear();
  frameCount_ = 0;
  viewPool_.clear();
  viewCount_ = 0;
  main_ = nullptr;
  if (oleInitialized_) OleUninitialize();
  oleInitialized_ = false;
  return code;
}

// Takes the first spare wrapper or creates one when there is none. If attaching fails the count
// stays as it was, and the wrapper remains a spare for the next call.
ImageOverViewSDI* OverViewApp::AttachFrame(HWND window) {
  if (window == nullptr) return nullptr;
  if (frameCount_ == static_cast<int>(framePool_.size()))
    framePool_.push_back(std::make_unique<ImageOverViewSDI>(this));
  ImageOverViewSDI* wrapper = framePool_[frameCount_].get();
  if (!wrapper->Attach(window)) return nullptr;
  ++frameCount_;
  return wrapper;
}

// Moves the wrapper behind the active entries and keeps the order of the others: A, B, C with
// count 3 becomes B, C, A with count 2 when A is detached. The object survives, which OnDestroy
// relies on, as it runs inside that wrapper.
void OverViewApp::DetachFrame(ImageOverViewSDI* wrapper) {
  for (int i = 0; i < frameCount_; ++i) {
    if (framePool_[i].get() != wrapper) continue;
    auto held = std::move(framePool_[i]);
    framePool_.erase(framePool_.begin() + i);
    framePool_.push_back(std::move(held));
    --frameCount_;
    return;
  }
}

// The cookie belongs to the wrapper, not to the window, so a reused wrapper brings its old cookie
// to the new window.
ImageOverView* OverViewApp::AttachView(HWND window) {
  if (window == nullptr) return nullptr;
  if (viewCount_ == static_cast<int>(viewPool_.size()))
    viewPool_.push_back(std::make_unique<ImageOverView>(nextCookie_++));
  ImageOverView* wrapper = viewPool_[viewCount_].get();
  // DetachView leaves a wrapper on its window; without this call Subclass would refuse to reuse
  // it.
  wrapper->Unsubclass();
  if (!wrapper->Subclass(window)) return nullptr;
  SendMessageA(window, OVM_SETEXSTYLE, 0x30000, 0);
  ++viewCount_;
  return wrapper;
}

void OverViewApp::DetachView(ImageOverView* wrapper) {
  for (int i = 0; i < viewCount_; ++i) {
    if (viewPool_[i].get() != wrapper) continue;
    // Moved out first because erasing the entry would otherwise destroy the wrapper.
    auto held = std::move(viewPool_[i]);
    viewPool_.erase(viewPool_.begin() + i);
    viewPool_.push_back(std::move(held));
    --viewCount_;
    return;
  }
}

// Searches active entries only, so the cookie of a detached view finds nothing until its wrapper
// is reused.
ImageOverView* OverViewApp::FindView(int cookie) const {
  for (int i = 0; i < viewCount_; ++i)
    if (viewPool_[i]->Cookie() == cookie) return viewPool_[i].get();
  return nullptr;
}

// Accepts null, as when AttachFrame fails in InitInstance; the library is then given a null
// window.
void OverViewApp::MakeMain(ImageOverViewSDI* wrapper) {
  main_ = wrapper;
  using SetMainWindowProc = HWND (*)(HWND);
  if (auto setMain = AppCoreProc<SetMainWindowProc>("IPI_SetMainWindow"))
    setMain(wrapper ? wrapper->Window() : nullptr);
}

void OverViewApp::EndMainLoop() {
  main_ = nullptr;
  // The loop ends; the windows finish their destruction before ExitInstance runs.
  PostQuitMessage(0);
}

}  // namespace appframe
