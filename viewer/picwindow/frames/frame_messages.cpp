// The viewer frames' message interface (0x7100-0x72FF): title, status line, toolbar state,
// enumeration, name text, menu icons, new frames; every other message of the range goes on to
// the view control.
#include <stdio.h>
#include <string.h>

#include <commctrl.h>

#include "appcore.h"
#include "basekit.h"
#include "picwindow_frames.h"
#include "picwindow_view.h"
#include "uikit.h"

namespace frame {
namespace {

// Image format and algorithm of the preview frame's title, by embedding method.
void MethodTexts(int method, std::string& format, std::string& algorithm) {
  // Indexed by the offset from the first method of a range: 41 gives "2" and 43 gives "8", while
  // 81 gives "2" and 87 gives "128". The range tests below keep the index inside the table.
  static const char* const kColours[] = {"2", "4", "8", "16", "32", "64", "128"};
  const char* kFull = "ﾌﾙｶﾗｰ(24ﾋﾞｯﾄ)";
  // A method that matches no branch leaves both strings untouched, so ImagePart, which passes
  // empty ones, shows empty brackets.
  if (method == -1) {
    format = kFull;
    algorithm = "自動選択";
  } else if (method == 2) {
    format = kFull;
    algorithm = "画素の複雑さによる埋め込み";
  } else if (method >= 11 && method <= 18) {
    format = kFull;
    // The bit count is the method less 10: 11 reads as 1 bit, 13 as 3 and 18 as 8.
    algorithm = "最下位ﾋﾞｯﾄへの埋め込み(" + std::to_string(method - 10) + "ﾋﾞｯﾄ)";
  } else if (method >= 41 && method <= 43) {
    format = "ｲﾝﾃﾞｯｸｽｶﾗｰ(4ﾋﾞｯﾄ)";
    algorithm = std::string(kColours[method - 41]) + "色ｶﾗｰﾏｯﾌﾟ埋め込み";
  } else if (method >= 81 && method <= 87) {
    format = "ｲﾝﾃﾞｯｸｽｶﾗｰ(8ﾋﾞｯﾄ)";
    algorithm = std::string(kColours[method - 81]) + "色ｶﾗｰﾏｯﾌﾟ埋め込み";
  }
}

// The image part of the title.
std::string ImagePart(FrameData* data) {
  if (data->kind == IPIWND_WATERMARKPREVIEW) {
    StegoEmbedReport report{};
    report.size = STEGOEMBEDREPORT_SIZE;
    SendMessageA(data->view, IVM_GETSTEGOREPORT, 0, (LPARAM)&report);
    std::string format, algorithm;
    MethodTexts(report.method, format, algorithm);
    return "画像形式: [" + format + "],  ｱﾙｺﾞﾘｽﾞﾑ: [" + algorithm + "]";
  }
  ViewImageInfo info{};
  info.size = VIEWIMAGEINFO_SIZE;
  // The name is fetched in two passes. This first call carries no buffer and yields the length;
  // the second passes a buffer of that length. A result of 0 or less at either pass leaves the
  // text empty.
  const int length = (int)SendMessageA(data->view, IVM_GETIMAGEINFO, 0, (LPARAM)&info);
  std::string text;
  if (length > 0) {
    std::string name(length, '\0');
    // Start again from a cleared record, so that no field of the first answer survives into the
    // second.
    info = ViewImageInfo{};
    info.size = VIEWIMAGEINFO_SIZE;
    info.fileName = name.data();
    if (SendMessageA(data->view, IVM_GETIMAGEINFO, length, (LPARAM)&info) > 0) {
      // Cut the string at its terminator; otherwise the padding zeros would stand between the name
      // and the bracket and end the title early.
      name.resize(strlen(name.c_str()));
      const int bits = ViewFileDepth(data->view);
      text = name + "(" + std::to_string(bits) + "ﾋﾞｯﾄ";
      // The index counts from 0 and the title from 1: index 2 shows ",No=3". Index 0 adds nothing,
      // so a file's first image has no number.
      if (info.imageIndex > 0) text += ",No=" + std::to_string(info.imageIndex + 1);
      text += ")";
    }
  }
  if (text.empty()) text = "未設定";
  if (SendMessageA(data->view, IVM_GETMODIFIED, 0, 0)) text += " (更新)";
  return text;
}

// Ids below 10000 are answered by the view control, the rest by the plug-in menu. Without a view
// the answer is -1, which is neither of the two states (0 and 1) that callers apply to a button or
// item.
LRESULT CommandState(HWND frame, FrameData* data, WPARAM wParam, LPARAM lParam) {
  const UINT id = (UINT)wParam;
  if (id < 10000)
    return data->view ? SendMessageA(data->view, IVM_GETCOMMANDSTATE, wParam, lParam) : -1;
  FrameGlobals& g = Globals();
  LRESULT answer = 0;
  // Ids below 10000 have already returned, so the subtraction cannot wrap. With a count of 3, the
  // ids 10000 to 10002 are asked of the plug-in and 10003 answers 0.
  if (id - 10000 < g.host.count && g.plugIsEnabled != nullptr)
    answer = LOWORD(g.plugIsEnabled(&g.host, frame, (int)id, 0));
  // With a menu handle in lParam the item is also enabled or greyed here; with 0 the state is just
  // reported. An answer other than 0 or 1 leaves the item alone.
  if (lParam != 0 && (answer == 0 || answer == 1))
    EnableMenuItem((HMENU)lParam, id, MF_BYCOMMAND | (answer ? MF_ENABLED : MF_GRAYED));
  return answer;
}

// Help texts are numbered 2000 above their command. Plug-in commands begin at 10000, so their
// texts begin at 12000: text id 12003 asks the plug-in for the string of command 10003. Other ids
// come from the given module, or the frame's own when it is null.
std::string StatusText(HWND frame, FrameData* data, UINT id, HMODULE module) {
  FrameGlobals& g = Globals();
  if (id >= 12000 && id - 12000 < g.host.count) {
    char text[256] = {};
    if (g.plugLoadString) g.plugLoadString(&g.host, (int)id - 2000, text, sizeof text);
    return text;
  }
  return LoadText(module ? module : data->module, id);
}

// Sets part 0 to the text of the id, then refreshes the other figures whatever the id was. The
// result is 1 only when a text was really set; an empty text leaves the former one standing.
LRESULT UpdateStatus(HWND frame, FrameData* data, UINT id, HMODULE module) {
  // 2000 means "idle": the id is replaced by one that suits the present state. While an operation
  // is running the call ends here, so its progress text is not overwritten.
  if (id == 2000) {
    if (data->progressNesting > 0) return 0;
    // A pending statusId goes before the tool's text, and its owner must reset it to 0 to let the
    // tool's text return, as OnNotify does.
    if (data->statusId != 0) {
      id = 2000 + data->statusId;
    } else if (SendMessageA(data->view, IVM_GETIMAGESIZE, 0, 0) <= 0) {
      id = 3000;
    } else {
      // A tool not listed here keeps id 2000, the plain ready text.
      switch (SendMessageA(data->view, IVM_GETTOOL, 0, 0)) {
        case IVTOOL_HAND:
          id = 2010;
          break;
        case IVTOOL_ZOOM:
          id = 2011;
          break;
        case IVTOOL_ZOOMIN:
          id = 2012;
          break;
        case IVTOOL_ZOOMOUT:
          id = 2013;
          break;
        case IVTOOL_SELECT:
          id = 2020;
          break;
      }
    }
  }
  LRESULT result = 0;
  const std::string text = StatusText(frame, data, id, module);
  if (!text.empty() && data->status) {
    SendMessageA(data->status, SB_SETTEXTA, 0 | SBT_NOBORDERS, (LPARAM)text.c_str());
    result = 1;
  }
  // Parts 1, 2 and 4 are filled here; part 3, the cursor position, is written by OnNotify. Only
  // the multi viewer has a list position to show.
  if (data->status) {
    char number[32];
    if (data->kind == IPIWND_MULTIVIEWER) {
      ViewImageInfo info{};
      info.size = VIEWIMAGEINFO_SIZE;
      SendMessageA(data->view, IVM_GETIMAGEINFO, 0, (LPARAM)&info);
      const int position = info.listPosition + 1;
      kqLongToChar(1, &position, 3, 0, number);
      SendMessageA(data->status, SB_SETTEXTA, 1,
                   (LPARAM)(LoadText(data->module, 300) + number).c_str());
    }
    LONG factors[2] = {0x10000, 0x10000};  // the control answers both factors through lParam
    SendMessageA(data->view, IVM_GETZOOM, 0, (LPARAM)factors);
    // The factor is 16.16 fixed point: 0x10000 is 1.0 and 0x18000 is 1.5. The starting value of
    // 0x10000 stands if the control writes nothing.
    double zoom = factors[0] / 65536.0;
    kqDoubleToChar(1, &zoom, 3, 0, -2, number);
    SendMessageA(data->status, SB_SETTEXTA, 2,
                 (LPARAM)(LoadText(data->module, 301) + number).c_str());
    // Cleared first, so a selection the control does not fill in reads as (0,0).
    RECT sel{};
    SendMessageA(data->view, IVM_GETSELECTION, 0, (LPARAM)&sel);
    char size[64];
    snprintf(size, sizeof size, "(%ld,%ld)", (long)(sel.right - sel.left),
             (long)(sel.bottom - sel.top));
    SendMessageA(data->status, SB_SETTEXTA, 4,
                 (LPARAM)(LoadText(data->module, 302) + size).c_str());
    UpdateWindow(data->status);
  }
  SendMessageA(frame, IVM_UPDATETOOLBAR, 0, 0);
  return result;
}

// Checks the button of the frame's current tool and enables or greys the others by their command
// state. The check follows data->tool, not the view's tool, so a tool the view holds only for a
// while does not move it.
LRESULT UpdateToolbar(HWND frame, FrameData* data) {
  if (!data->toolbar) return 0;
  const int count = (int)SendMessageA(data->toolbar, TB_BUTTONCOUNT, 0, 0);
  for (int i = 0; i < count; ++i) {
    TBBUTTON b{};
    if (!SendMessageA(data->toolbar, TB_GETBUTTON, i, (LPARAM)&b) || (b.fsStyle & TBSTYLE_SEP))
      continue;
    int checkedBy = 0;
    switch (b.idCommand) {
      case IVCMD_TOOL_HAND:
        checkedBy = IVTOOL_HAND;
        break;
      case IVCMD_TOOL_ZOOM:
        checkedBy = IVTOOL_ZOOM;
        break;
      case IVCMD_TOOL_ZOOMIN:
        checkedBy = IVTOOL_ZOOMIN;
        break;
      case IVCMD_TOOL_ZOOMOUT:
        checkedBy = IVTOOL_ZOOMOUT;
        break;
      case IVCMD_TOOL_SELECT:
        checkedBy = IVTOOL_SELECT;
        break;
    }
    // checkedBy stays 0 for buttons that are not tools, and the test for 0 keeps those unchecked
    // whatever data->tool holds.
    SendMessageA(data->toolbar, TB_CHECKBUTTON, b.idCommand,
                 checkedBy != 0 && checkedBy == data->tool);
    const LRESULT state = SendMessageA(frame, IVM_GETCOMMANDSTATE, b.idCommand, 0);
    if (state == 0 || state == 1) SendMessageA(data->toolbar, TB_ENABLEBUTTON, b.idCommand, state);
  }
  return 1;
}

// The request packs three things into wParam: flags in the low word, "skip minimised" in bits 16
// to 23, and the kind bits in the top byte, which move to bit 4 upward. A top byte of 0x02 becomes
// flag 0x20. A list, when given, must have room for as many handles as there are frames, since
// that number is passed as its capacity.
LRESULT EnumViewers(HWND frame, FrameData* data, WPARAM wParam, HWND* list) {
  HWND owner = (HWND)SendMessageA(data->view, IVM_GETNOTIFY, 0, 0);
  DWORD flags = LOWORD(wParam) | (((wParam >> 24) & 0xFF) << 4);
  if ((wParam >> 16) & 0xFF) flags |= VIEWLIST_SKIPICONIC;
  const int count = list ? (int)Globals().frames.size() : 0;
  return kqImageViewer_GetWindowList(owner, flags, count, list);
}

int ReadIni(LPCSTR ini, LPCSTR key, int fallback) {
  return (int)GetPrivateProfileIntA("OVCTLVIEWERPOS", key, fallback, ini);
}

// Opens another frame of the same class, style and name. No creation parameter is passed, so
// OnCreate takes the kind from style bit 0x1. The handle also stays in newViewer for
// IVM_GETNEWVIEWER; it is cleared first, so a failure answers null.
HWND NewViewer(HWND frame, FrameData* data) {
  FrameGlobals& g = Globals();
  g.newViewer = nullptr;
  // Bit 0x8 is what makes UpdateTitle add the watermark mark, so it must not pass to the new
  // frame, nor must a disabled state.
  const DWORD style = (DWORD)GetWindowLongPtrA(frame, GWL_STYLE) & ~(DWORD)(WS_DISABLED | 0x8);
  const DWORD exStyle = (DWORD)GetWindowLongPtrA(frame, GWL_EXSTYLE) & ~(DWORD)WS_EX_TOOLWINDOW;
  std::vector<HWND> frames(g.frames.size());
  int x, y, cx, cy;
  // Request 0x00010001 is order flag 1 with minimised frames skipped and no kind bits. The first
  // frame found gives the size, and the new one is shifted right and down from it so both captions
  // stay visible.
  if (EnumViewers(frame, data, 0x00010001, frames.data()) > 0) {
    RECT r;
    GetWindowRect(frames[0], &r);
    x = r.left + GetSystemMetrics(SM_CXFRAME) + GetSystemMetrics(SM_CYCAPTION);
    y = r.top + GetSystemMetrics(SM_CYFRAME) + GetSystemMetrics(SM_CYCAPTION);
    cx = r.right - r.left;
    cy = r.bottom - r.top;
  } else {
    const int maxW = GetSystemMetrics(SM_CXMAXIMIZED), maxH = GetSystemMetrics(SM_CYMAXIMIZED);
    // Sixty percent of the maximised size, rounded down: 1936 x 1056 gives 1161 x 633.
    const int defW = maxW * 60 / 100, defH = maxH * 60 / 100;
    x = y = CW_USEDEFAULT;
    cx = defW;
    cy = defH;
    if (LPCSTR ini = IPI_GetIniFile()) {
      x = ReadIni(ini, "ViewerPos.x", CW_USEDEFAULT);
      y = ReadIni(ini, "ViewerPos.y", CW_USEDEFAULT);
      cx = ReadIni(ini, "ViewerPos.cx", defW);
      cy = ReadIni(ini, "ViewerPos.cy", defH);
      if (cx < 0) cx = defW;
      if (cy < 0) cy = defH;
      // Limit the size before the position: only then is maxW - cx never negative. With maxW 1936,
      // cx 1161 and a stored x of 1500, the right edge would be 2661, so x becomes 775.
      if (cx > maxW) cx = maxW;
      if (cy > maxH) cy = maxH;
      // CW_USEDEFAULT is the lowest int; without this test the clamp below would turn it into 0.
      if (x != CW_USEDEFAULT) {
        if (x + cx > maxW) x = maxW - cx;
        if (x < 0) x = 0;
      }
      if (y != CW_USEDEFAULT) {
        if (y + cy > maxH) y = maxH - cy;
        if (y < 0) y = 0;
      }
    }
  }
  char cls[64] = {};
  if (GetClassNameA(frame, cls, sizeof cls) == 0) return nullptr;
  g.newViewer =
      CreateWindowExA(exStyle, cls, data->name.c_str(), style, x, y, cx, cy, nullptr, nullptr,
                      (HINSTANCE)GetWindowLongPtrA(frame, GWLP_HINSTANCE), nullptr);
  return g.newViewer;
}

}  // namespace

// Copies as much as fits, always terminated, and returns the bytes copied without the terminator.
// The cut never splits a double-byte character: with size 4 and one single-byte plus two
// double-byte characters, 3 bytes are copied. A null buffer or a size of 0 or less gives 0.
int CopyText(char* buffer, int size, const std::string& text) {
  if (buffer == nullptr || size <= 0) return 0;
  memset(buffer, 0, size);
  int n = 0;
  const int limit = size - 1;
  while (n < (int)text.size()) {
    const int step = IsDBCSLeadByte((BYTE)text[n]) && n + 1 < (int)text.size() ? 2 : 1;
    if (n + step > limit) break;
    n += step;
  }
  memcpy(buffer, text.data(), n);
  return n;
}

void UpdateTitle(HWND frame, FrameData* data) {
  std::string title = ImagePart(data) + data->name;
  if (GetWindowLongPtrA(frame, GWL_STYLE) & 0x8) title += "(透かしﾃﾞｰﾀ)";
  SetWindowTextA(frame, title.c_str());
}

// Asks for the frames of this frame's kind, in the given order, by packing a request as
// EnumViewers unpacks it. The list is first sized for every frame, then cut to the number
// answered. A kind without a bit gives an empty list.
std::vector<HWND> FramesOfOwnKind(HWND frame, FrameData* data, int order, bool skipIconic) {
  const WPARAM request =
      (WPARAM)order | (skipIconic ? 0x10000 : 0) | ((WPARAM)KindBit(data->kind) << 24);
  std::vector<HWND> list(Globals().frames.size());
  if (KindBit(data->kind) == 0 || list.empty()) return {};
  list.resize(FrameApi(frame, data, IVM_ENUMVIEWERS, request, (LPARAM)list.data()));
  return list;
}

// The two text requests share a pattern: with a null buffer they return the size needed including
// the terminator, otherwise they copy into a buffer whose size is the low word of wParam. The
// preview frame's title is the exception and answers 0 to a null buffer.
LRESULT FrameApi(HWND frame, FrameData* data, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case IVM_GETCOMMANDSTATE:
      return CommandState(frame, data, wParam, lParam);
    case IVM_UPDATETITLE: {
      char* buffer = (char*)lParam;
      if (data->kind == IPIWND_WATERMARKPREVIEW && buffer == nullptr) return 0;
      const std::string text = ImagePart(data);
      if (buffer == nullptr) return (LRESULT)text.size() + 1;
      return CopyText(buffer, LOWORD(wParam), text);
    }
    case IVM_GETVIEWWND:
      return (LRESULT)data->view;
    case IVM_UPDATESTATUS:
      return UpdateStatus(frame, data, LOWORD(wParam), (HMODULE)lParam);
    case IVM_UPDATETOOLBAR:
      return UpdateToolbar(frame, data);
    case IVM_ENUMVIEWERS:
      return EnumViewers(frame, data, wParam, (HWND*)lParam);
    case IVM_SETFILENAME:
      // A null name clears the stored one; the title is rebuilt either way.
      data->name = lParam ? (const char*)lParam : "";
      UpdateTitle(frame, data);
      return 1;
    case IVM_SETMENUICONS:
      return SetViewMenuIcons(GetMenu(frame));
    case IVM_NEWVIEWER:
      return (LRESULT)NewViewer(frame, data);
    case IVM_GETNEWVIEWER:
      return (LRESULT)Globals().newViewer;
    case IVM_GETFILENAME:
      if (lParam == 0) return (LRESULT)data->name.size() + 1;
      return CopyText((char*)lParam, LOWORD(wParam), data->name);
    case IVM_DELETEMENUICONS:
      return kqDeleteMenuOwnerDraw(GetMenu(frame));
    case IVM_GETKIND:
      return data->kind;
  }
  return data->view ? SendMessageA(data->view, message, wParam, lParam) : 0;
}

}  // namespace frame
