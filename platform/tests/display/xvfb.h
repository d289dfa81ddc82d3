// An X server of the test's own: Xvfb on a free display (it picks the number itself and
// reports it through -displayfd), started once per test process, optionally with the
// openbox window manager, both ended with the process. DISPLAY is set to it before the layer
// opens its first window, so the layer's display backend connects there.
//
//   pftest::Xvfb::Get().StartManager(true);   // openbox, until StopManager() or the end
//   HWND w = CreateWindowExA(...);             // an X window on the test's server
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "wait_until.h"

namespace pftest {

class Xvfb {
 public:
  static Xvfb& Get() {
    static Xvfb server;
    return server;
  }
  bool ok() const { return display_ != nullptr; }
  const std::string& name() const { return name_; }
  Display* connection() const { return display_; }

  // Starts openbox and waits until it manages the screen and answers requests. openbox
  // announces itself (the supporting window, the work area) before its event loop runs, and
  // a window mapped in between waits unmanaged until some later event reaches openbox: so
  // ready means that it answered a request, asked again until it does.
  bool StartManager() {
    if (manager_ > 0) return true;
    manager_ = Spawn({"openbox", "--sm-disable"}, -1);
    return manager_ > 0 &&
           WaitUntil(
               [&] { return RootHas("_NET_SUPPORTING_WM_CHECK") && RootHas("_NET_WORKAREA"); },
               "openbox", 20000) &&
           ManagerAnswers();
  }

  // _NET_REQUEST_FRAME_EXTENTS about a window of the test's own, repeated every 100 ms (each
  // request is an event that wakes the manager) until the manager sets _NET_FRAME_EXTENTS.
  bool ManagerAnswers() {
    Window root = DefaultRootWindow(display_);
    Window probe = XCreateSimpleWindow(display_, root, 0, 0, 1, 1, 0, 0, 0);
    Atom extents = XInternAtom(display_, "_NET_FRAME_EXTENTS", False);
    long long asked = 0;
    bool answered = WaitUntil(
        [&] {
          if (Has(probe, extents)) return true;
          if (MonotonicMs() - asked >= 100) {
            asked = MonotonicMs();
            XEvent e{};
            e.xclient.type = ClientMessage;
            e.xclient.window = probe;
            e.xclient.message_type = XInternAtom(display_, "_NET_REQUEST_FRAME_EXTENTS", False);
            e.xclient.format = 32;
            XSendEvent(display_, root, False, SubstructureRedirectMask | SubstructureNotifyMask,
                       &e);
            XFlush(display_);
          }
          return false;
        },
        "openbox's answer", 20000);
    XDestroyWindow(display_, probe);
    XSync(display_, False);
    return answered;
  }

  bool RootHas(const char* property) {
    return Has(DefaultRootWindow(display_), XInternAtom(display_, property, False));
  }

  bool Has(Window w, Atom property) {
    Atom type;
    int format;
    unsigned long n = 0, after;
    unsigned char* data = nullptr;
    bool has = XGetWindowProperty(display_, w, property, 0, 1, False, AnyPropertyType, &type,
                                  &format, &n, &after, &data) == Success &&
               n >= 1;
    if (data) XFree(data);
    return has;
  }

  ~Xvfb() {
    for (pid_t p : {manager_, server_})
      if (p > 0) {
        kill(p, SIGTERM);
        waitpid(p, nullptr, 0);
      }
  }

 private:
  Xvfb() {
    int fds[2];
    if (pipe(fds) != 0) return;
    fcntl(fds[0], F_SETFD, FD_CLOEXEC);
    server_ = Spawn({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "1280x1024x24",
                     "-nolisten", "tcp", "-noreset"},
                    fds[1]);
    close(fds[1]);
    std::string number;
    char c;
    while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (number.empty()) return;
    name_ = ":" + number;
    setenv("DISPLAY", name_.c_str(), 1);
    setenv("IMAGESUITE_DISPLAY", "x11", 1);
    display_ = XOpenDisplay(name_.c_str());
  }

  // Starts a program that ends with the test process (keeping `keepFd` open in it).
  static pid_t Spawn(const std::vector<std::string>& args, int keepFd) {
    pid_t parent = getpid();
    pid_t pid = fork();
    if (pid != 0) return pid;
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != parent) _exit(1);
    int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    dup2(null, 2);
    (void)keepFd;
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
  }

  std::string name_;
  Display* display_ = nullptr;
  pid_t server_ = -1, manager_ = -1;
};

}  // namespace pftest
