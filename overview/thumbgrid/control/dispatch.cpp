// The dispatcher: routes each message to the handler registered for it, answers what nobody
// handles, and re-sends the state-changing messages to the control's modeless dialogs.
#include "dispatch.h"

#include <stdio.h>
#include <stdlib.h>

#include <array>
#include <vector>

#include "core.h"
#include "uikit.h"

namespace {

constexpr UINT kPrivateFirst = 0x6E00;
constexpr UINT kPrivateEnd = 0x7000;
// Private messages from here on belong to the album page and grid windows.
constexpr UINT kControlEnd = 0x6F80;

struct Registry {
  std::array<OvHandler, WM_USER> standard{};
  std::array<OvHandler, kPrivateEnd - kPrivateFirst> priv{};
  std::vector<std::pair<UINT, OvHandler>> other;

  OvHandler* Slot(UINT message) {
    if (message < WM_USER) return &standard[message];
    if (message >= kPrivateFirst && message < kPrivateEnd) return &priv[message - kPrivateFirst];
    return nullptr;
  }
};

Registry& TheRegistry() {
  static Registry registry;
  return registry;
}

// The messages re-sent unchanged to the broadcast windows after their handler ran.
bool IsBroadcast(UINT message) {
  switch (message) {
    case OVM_SETALBUMMEMO:
    case OVM_NEWALBUM:
    case OVM_OPENALBUM:
    case OVM_ADDFILES:
    case OVM_ADDFILESEX:
    case OVM_ADDFOLDER:
    case OVM_READFOLDERITEMS:
    case OVM_SETITEMCOUNT:
    case OVM_INSERTITEM:
    case OVM_UPDATEITEM:
    case OVM_DELETEITEMS:
    case OVM_MOVEITEM:
    case OVM_SETFOCUSITEM:
    case OVM_SELECTRANGE:
    case OVM_RESETITEMTHUMB:
      return true;
    default:
      return false;
  }
}

}  // namespace

OvRegister::OvRegister(std::initializer_list<std::pair<UINT, OvHandler>> handlers) {
  Registry& registry = TheRegistry();
  for (const auto& [message, handler] : handlers) {
    OvHandler* slot = registry.Slot(message);
    bool taken = false;
    if (slot) {
      taken = *slot != nullptr;
      if (!taken) *slot = handler;
    } else {
      for (const auto& entry : registry.other) taken = taken || entry.first == message;
      if (!taken) registry.other.emplace_back(message, handler);
    }
    if (taken) {
      fprintf(stderr, "thumbgrid: message 0x%X registered twice\n", message);
      abort();
    }
  }
}

OvHandler FindHandler(UINT message) {
  Registry& registry = TheRegistry();
  if (OvHandler* slot = registry.Slot(message)) return *slot;
  for (const auto& entry : registry.other)
    if (entry.first == message) return entry.second;
  return nullptr;
}

PF_EXTERN_C PF_API LRESULT kqImageOverView(HWND window, UINT message, WPARAM wParam,
                                           LPARAM lParam) {
  UINT routed = message & 0xFFFF;
  OverviewControl* control = LiveControl(window);
  bool controlMessage = routed >= kPrivateFirst && routed < kControlEnd;
  if (!control) {
    // Without a record a private message is answered at once (a stop for the cancel poll);
    // everything but WM_CREATE goes to the default procedure.
    if (controlMessage) return routed == OVM_GETCANCEL ? 2 : 0;
    if (message != WM_CREATE) return DefWindowProcA(window, message, wParam, lParam);
  }
  LRESULT result;
  if (OvHandler handler = FindHandler(routed)) {
    result = handler(control, window, message, wParam, lParam);
  } else if (controlMessage) {
    kqAlarm(0);
    result = 0;
  } else {
    result = HandleDefaultMessages(control, window, message, wParam, lParam);
  }
  if (IsBroadcast(message)) kqImageOV_BroadCastMessage(window, message, wParam, lParam);
  return result;
}

PF_EXTERN_C PF_API int kqImageOV_BroadCastMessage(HWND window, UINT message, WPARAM wParam,
                                                  LPARAM lParam) {
  OverviewControl* control = LiveControl(window);
  if (!control) return 0;
  for (HWND target : control->broadcast)
    if (target) {
      CheckNoMutexHeldForSend(target);
      SendMessageA(target, message, wParam, lParam);
    }
  return 1;
}
