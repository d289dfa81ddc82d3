// appframe: the small application object and window wrappers of the album shelf and the folder
// gallery. Their windows are plain windows made by the suite's libraries; the wrappers subclass
// them after they exist so that thumbnails of any overview control of the process can be dragged
// out to other programs as a file list (CF_HDROP).
//
//   OverViewApp app(StartUp);              // one per program
//   return app.Run(instance, previous, commandLine, showCommand);
//
// Run: InitInstance (both pools emptied, the start-up called, OLE initialised, the main window
// attached and made main), one message loop (appcore's IPI_IsDialogMessage first), ExitInstance
// (IPI_Exit, every wrapper deleted, OLE ended). When the main window is destroyed and no other
// frame is attached the loop is ended with a quit message, so the windows finish their
// destruction and their workers are joined before the exit path runs. A failed InitInstance also
// runs ExitInstance and Run answers its code.
//
// Single-threaded: every call runs on the thread that runs the program's windows.
#pragma once

#include <memory>
#include <vector>

#include "platform/window.h"

namespace appframe {

class OverViewApp;

// A window subclassed by a wrapper: its messages reach WindowProc, which passes what it does
// not handle to the window's previous procedure with Default.
class WindowWrapper {
 public:
  WindowWrapper() = default;
  WindowWrapper(const WindowWrapper&) = delete;
  WindowWrapper& operator=(const WindowWrapper&) = delete;
  virtual ~WindowWrapper();

  // Subclasses the window (a wrapper holds one window at a time); false for a null window or
  // one another wrapper holds.
  bool Subclass(HWND window);
  // Gives the window its previous procedure back when it still has this wrapper's.
  void Unsubclass();
  HWND Window() const { return window_; }

 protected:
  virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT Default(UINT message, WPARAM wParam, LPARAM lParam);

 private:
  static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  HWND window_ = nullptr;
  WNDPROC previous_ = nullptr;
};

// Wraps one overview control: a mouse move that the control turns into a file drag starts an
// OLE drag of its DROPFILES block (copy and link).
class ImageOverView : public WindowWrapper {
 public:
  explicit ImageOverView(int cookie) : cookie_(cookie) {}
  // The 32-bit value handed to the control in OVN_REGISTERMAIN's cookie field (non-zero).
  int Cookie() const { return cookie_; }
  // The control's last answer to OVM_DROPONWINDOW: 0 at the start of a drag, 1 continue,
  // 2 the items are over an overview control of this process.
  int DragState() const { return dragState_; }

 protected:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  class DropSource;
  LRESULT OnMouseMove(WPARAM wParam, LPARAM lParam);
  int cookie_;
  int dragState_ = 0;
};

// Wraps one frame-like window (the shelf's main window, an album frame, the gallery window)
// and the overview control it names with SDM_GETCONTROL (and the control's linked view).
class ImageOverViewSDI : public WindowWrapper {
 public:
  explicit ImageOverViewSDI(OverViewApp* app) : app_(app) {}
  bool Attach(HWND frame);
  void Release();  // the frame and both views unsubclassed
  ImageOverView& View() { return view_; }
  ImageOverView& LinkedView() { return linkedView_; }

 protected:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  LRESULT OnNotify(WPARAM wParam, LPARAM lParam);
  void OnDestroy();
  ImageOverView view_{0};
  ImageOverView linkedView_{0};
  OverViewApp* app_;
};

class OverViewApp {
 public:
  // The program's start-up: creates the main window and answers it, or 0 to end the program.
  using StartUp = HWND (*)(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine,
                           int showCommand);
  explicit OverViewApp(StartUp startUp) : startUp_(startUp) {}
  OverViewApp(const OverViewApp&) = delete;
  OverViewApp& operator=(const OverViewApp&) = delete;
  ~OverViewApp();

  int Run(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int showCommand);
  BOOL InitInstance(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int showCommand);
  int ExitInstance(int code);

  ImageOverViewSDI* AttachFrame(HWND window);
  void DetachFrame(ImageOverViewSDI* wrapper);
  ImageOverView* AttachView(HWND window);
  void DetachView(ImageOverView* wrapper);
  ImageOverView* FindView(int cookie) const;
  void MakeMain(ImageOverViewSDI* wrapper);

  ImageOverViewSDI* MainWrapper() const { return main_; }
  int FrameCount() const { return frameCount_; }
  int ViewCount() const { return viewCount_; }

 private:
  friend class ImageOverViewSDI;
  void EndMainLoop();  // the last frame went with the main window

  StartUp startUp_;
  std::vector<std::unique_ptr<ImageOverViewSDI>> framePool_;  // the first frameCount_ attached
  int frameCount_ = 0;
  std::vector<std::unique_ptr<ImageOverView>> viewPool_;  // the first viewCount_ attached
  int viewCount_ = 0;
  int nextCookie_ = 1;
  ImageOverViewSDI* main_ = nullptr;
  bool oleInitialized_ = false;  // by InitInstance; ExitInstance ends it
};

// The message box text shown when OLE cannot be initialised.
extern const char kOleFailedText[];

}  // namespace appframe
