// The host's own bytes attached to a control and to each item: kept, handed out and marked
// modified when written; never interpreted.
#include <string.h>

#include "core.h"
#include "dispatch.h"
#include "uikit.h"

namespace {

// Resizes a block to the low word of `size`, keeping what fits; a failure leaves no block.
LRESULT Resize(HWND window, WPARAM size, DWORD* blockSize, BYTE** block) {
  int bytes = LOWORD(size);
  if (!kqRealloc(window, bytes, block)) {
    kqFree(*block);
    *block = nullptr;
    *blockSize = 0;
    return 0;
  }
  *blockSize = static_cast<DWORD>(bytes);
  return 1;
}

// The bytes MAKELONG(offset, length) names inside a block of `size` (0 = none).
int RangeLength(int size, WPARAM range, int* offset) {
  *offset = LOWORD(range);
  int length = HIWORD(range);
  if (length == 0 || *offset + length > size) length = size - *offset;
  return length > 0 ? length : 0;
}

LRESULT MarkModified(HWND window, LRESULT answer) {
  if (answer > 0) kqSendMsg(window, OVM_SETMODIFIED, 1, 0);
  return answer;
}

// Item messages run under the frame-buffer and image mutexes (a worker may send them).
struct ItemAccess {
  ControlLock frameBuffer;
  ControlLock image;
  OverviewItem* item = nullptr;
  ItemAccess(OverviewControl* c, HWND window, WPARAM index)
      : frameBuffer(window, OVMUTEX_FRAMEBUFFER), image(window, OVMUTEX_IMAGE) {
    if (!frameBuffer || !image) return;
    if (static_cast<int>(index) >= 0 && static_cast<int>(index) < c->itemCount)
      item = c->items[index];
  }
};

LRESULT HandleUserDataMessages(OverviewControl* c, HWND window, UINT message, WPARAM wParam,
                               LPARAM lParam) {
  switch (message) {
    case OVM_SETUSERDATASIZE: {
      DWORD size = 0;
      LRESULT answer = Resize(window, wParam, &size, &c->userData);
      c->userDataSize = static_cast<INT>(size);
      return answer;
    }
    case OVM_GETUSERDATASIZE:
      return c->userDataSize;
    case OVM_WRITEUSERDATA:
    case OVM_READUSERDATA: {
      int offset;
      int length = RangeLength(c->userDataSize, wParam, &offset);
      if (length <= 0 || !c->userData || !lParam) return 0;
      BYTE* bytes = reinterpret_cast<BYTE*>(lParam);
      if (message == OVM_READUSERDATA) {
        memcpy(bytes, c->userData + offset, length);
        return length;
      }
      memcpy(c->userData + offset, bytes, length);
      return MarkModified(window, length);
    }
    case OVM_GETUSERDATA:
      return reinterpret_cast<LRESULT>(c->userData);
    default:
      break;
  }
  LRESULT answer = 0;
  {
    ItemAccess access(c, window, wParam);
    OverviewItem* item = access.item;
    if (!item) return 0;
    switch (message) {
      case OVM_SETITEMDATASIZE:
        return Resize(window, lParam, &item->userDataSize, &item->userData);
      case OVM_GETITEMDATASIZE:
        return item->userDataSize;
      case OVM_WRITEITEMDATA:
        if (item->userData && lParam)
          memcpy(item->userData, reinterpret_cast<BYTE*>(lParam), item->userDataSize);
        answer = item->userDataSize;
        break;
      case OVM_READITEMDATA:
        if (item->userData && lParam)
          memcpy(reinterpret_cast<BYTE*>(lParam), item->userData, item->userDataSize);
        return item->userDataSize;
      default:  // OVM_GETITEMDATA
        return reinterpret_cast<LRESULT>(item->userData);
    }
  }
  // Marked after the mutexes are given back: the mark may notify the owner's thread.
  kqSendMsg(window, OVM_SETMODIFIED, 1, 0);
  return answer;
}

const OvRegister kUserdataHandlers{
    {OVM_SETUSERDATASIZE, &HandleUserDataMessages}, {OVM_GETUSERDATASIZE, &HandleUserDataMessages},
    {OVM_WRITEUSERDATA, &HandleUserDataMessages},   {OVM_READUSERDATA, &HandleUserDataMessages},
    {OVM_SETITEMDATASIZE, &HandleUserDataMessages}, {OVM_GETITEMDATASIZE, &HandleUserDataMessages},
    {OVM_WRITEITEMDATA, &HandleUserDataMessages},   {OVM_READITEMDATA, &HandleUserDataMessages},
    {OVM_GETUSERDATA, &HandleUserDataMessages},     {OVM_GETITEMDATA, &HandleUserDataMessages}};

}  // namespace
