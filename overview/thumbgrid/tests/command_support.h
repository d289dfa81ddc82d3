// Helpers of the command checks: a host window that records the notifications it gets, and a
// recorder subclassed over a control that notes every private message the commands send and
// answers the ones a test chooses (the album and item messages of other parts of the system).
//
//   cmdtest::Host host;                          // parent window, records WM_NOTIFY codes
//   ovtest::ItemModel model(10, 10, true, IMGTYPE_JPEG, WS_CHILD, host.window());
//   cmdtest::Recorder rec(model.window());
//   rec.Answer(OVM_OPENALBUM, 1);
//   kqSendMsg(model.window(), WM_COMMAND, IDM_OPENALBUM, 0);
//   EXPECT_EQ(rec.Of(OVM_OPENALBUM).size(), 1u);
#pragma once

#include <windows.h>

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>

#include "core.h"
#include "thumbgrid.h"

namespace cmdtest {

struct Sent {
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  DWORD thread;  // the sender's
};

// A top-level window whose WM_NOTIFY headers (code and id) are kept.
class Host {
 public:
  Host() {
    WNDCLASSA wc{};
    wc.lpfnWndProc = Proc;
    wc.lpszClassName = "OvCommandHost";
    RegisterClassA(&wc);
    window_ = CreateWindowExA(0, "OvCommandHost", "ホスト", WS_OVERLAPPEDWINDOW, 0, 0, 1024, 768,
                              nullptr, nullptr, nullptr, nullptr);
    Hosts()[window_] = this;
  }
  ~Host() {
    Hosts().erase(window_);
    DestroyWindow(window_);
  }
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;
  HWND window() const { return window_; }
  // The notification codes received, with the id field of each header.
  std::vector<std::pair<UINT, UINT_PTR>> notes;
  int Count(UINT code) const {
    int n = 0;
    for (const auto& note : notes) n += note.first == code;
    return n;
  }

 private:
  static std::unordered_map<HWND, Host*>& Hosts() {
    static std::unordered_map<HWND, Host*> hosts;
    return hosts;
  }
  static LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NOTIFY && lParam) {
      auto it = Hosts().find(window);
      const auto* header = reinterpret_cast<const NMHDR*>(lParam);
      if (it != Hosts().end()) it->second->notes.emplace_back(header->code, header->idFrom);
      return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
  }
  HWND window_;
};

// Subclasses the control (after any item model): records the private messages (0x6E00-0x6FFF)
// and the registered ones, and answers those given with Answer or Handle; the others go on to the
// previous procedure.
class Recorder {
 public:
  explicit Recorder(HWND window) : window_(window) {
    {
      std::lock_guard<std::mutex> guard(Lock());
      Recorders()[window] = this;
    }
    previous_ = kqImageOV_Subclass(window, &Proc);
  }
  ~Recorder() {
    if (IsWindow(window_) && LiveControl(window_)) kqImageOV_Subclass(window_, previous_);
    std::lock_guard<std::mutex> guard(Lock());
    Recorders().erase(window_);
  }
  Recorder(const Recorder&) = delete;
  Recorder& operator=(const Recorder&) = delete;

  void Answer(UINT message, LRESULT value) {
    handlers_[message] = [value](WPARAM, LPARAM) { return value; };
  }
  void Handle(UINT message, std::function<LRESULT(WPARAM, LPARAM)> handler) {
    handlers_[message] = std::move(handler);
  }
  std::vector<Sent> Of(UINT message) const {
    std::lock_guard<std::mutex> guard(Lock());
    std::vector<Sent> out;
    for (const Sent& s : sent_)
      if (s.message == message) out.push_back(s);
    return out;
  }
  // Everything recorded, in order.
  std::vector<Sent> All() const {
    std::lock_guard<std::mutex> guard(Lock());
    return sent_;
  }
  void Clear() {
    std::lock_guard<std::mutex> guard(Lock());
    sent_.clear();
  }

 private:
  std::vector<Sent> sent_;  // under Lock(): workers send too
  static std::mutex& Lock() {
    static std::mutex lock;
    return lock;
  }
  static std::unordered_map<HWND, Recorder*>& Recorders() {
    static std::unordered_map<HWND, Recorder*> recorders;
    return recorders;
  }
  static LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    Recorder* r = nullptr;
    {
      std::lock_guard<std::mutex> guard(Lock());
      auto it = Recorders().find(window);
      if (it != Recorders().end()) r = it->second;
    }
    if (!r) return kqImageOverView(window, message, wParam, lParam);
    if ((message >= 0x6E00 && message < 0x7000) || message >= 0xC000) {
      std::lock_guard<std::mutex> guard(Lock());
      r->sent_.push_back({message, wParam, lParam, GetCurrentThreadId()});
    }
    auto h = r->handlers_.find(message);
    if (h != r->handlers_.end()) return h->second(wParam, lParam);
    return r->previous_(window, message, wParam, lParam);
  }
  HWND window_;
  WNDPROC previous_ = nullptr;
  std::map<UINT, std::function<LRESULT(WPARAM, LPARAM)>> handlers_;
};

// Runs a command as the commands themselves do.
inline void Command(HWND window, UINT id) { kqSendMsg(window, WM_COMMAND, id, 0); }

}  // namespace cmdtest
