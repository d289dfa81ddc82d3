// The shared API handler of the frames' messages 0x6E00-0x6FFF: the SDM_* messages, the
// frame's own command rules, its scratch buffers, and everything else passed to its control.
#include <cstdio>
#include <cstring>
#include <string>

#include "appcore.h"
#include "basekit.h"
#include "frame_text.h"
#include "module_folder.h"
#include "uikit.h"

#include "frame_host.h"
#include "frame_internal.h"

namespace albumwindow {
namespace {

// Accepts null, so callers can pass the result of Record directly. A null control then runs
// through LinkedView and ToControl as a null view or the answer 0.
HWND Control(const FrameWindowData* data) { return data ? data->control : nullptr; }

LRESULT ToControl(const FrameWindowData* data, UINT message, WPARAM wParam, LPARAM lParam) {
  HWND control = Control(data);
  return control ? kqSendMsg(control, message, wParam, lParam) : 0;
}

using framehost::FolderThreadRuns;

// The answer of the frame's own rules for a command; `passed` set when the control answered.
LRESULT QueryRule(HWND window, const FrameWindowData* data, HWND view, int id, LPARAM lParam,
                  bool* passed) {
  // The rules are tried from the particular to the general, and the first that fits answers. Only
  // an id that no rule claims reaches the view, and passed tells QueryCommand to hand that answer
  // on unchanged.
  const FrameDesign* design = DesignOf(window);
  if (framehost::AlwaysEnabled(id) || id == FRAMECMD_NEWDESIGN) return 1;
  switch (id) {
    case FRAMECMD_SAVECLOSE:
      return !FolderThreadRuns(view) && framehost::Saveable(view);
    case FRAMECMD_SAVEALLCLOSE: {
      std::vector<HWND> views;
      // A frame without a record or control contributes a null view to the list, so AnySaveable
      // has to cope with such entries.
      for (HWND frame : Frames()) views.push_back(LinkedView(Control(Record(frame))));
      return framehost::AnySaveable(views);
    }
    case FRAMECMD_COPYMOVE:
      return kqSendMsg(view, OVM_GETSELITEMS, 0, 0) != 0;
    default:
      break;
  }
  // The range covers the separator id and one id for each open frame: with 3 frames that is
  // FRAMECMD_WINDOWSEP to FRAMECMD_WINDOWSEP + 3. It is tested before the plug-in ids, which are
  // open at the upper end.
  if (id >= FRAMECMD_WINDOWSEP && id <= FRAMECMD_WINDOWSEP + State().frameCount) return 1;
  if (id >= FRAME_PLUGIN_FIRSTID) return framehost::PlugInCommandState(design, window, view, id);
  *passed = true;
  (void)data;
  return kqSendMsg(view, OVM_QUERYCOMMAND, WPARAM(id), lParam);
}

LRESULT QueryCommand(HWND window, const FrameWindowData* data, WPARAM wParam, LPARAM lParam) {
  HWND view = LinkedView(Control(data));
  // Without a linked view every command is answered with 0, even those that QueryRule would always
  // enable.
  if (view == nullptr) return 0;
  bool passed = false;
  LRESULT answer = QueryRule(window, data, view, int(wParam), lParam, &passed);
  if (passed) return answer;
  // Only answers from the frame's own rules pass through here, where the view's busy state is
  // taken into account.
  return framehost::FinishCommandQuery(answer, kqSendMsg(view, OVM_GETBUSY, 0, 0) != 0, wParam,
                                       lParam);
}

// Ten scratch blocks per frame, owned by the frame record. A block only grows: after a request for
// 100 bytes, one for 60 returns the same block and one for 200 enlarges it. Enlarging may move it,
// so a pointer from an earlier call must not be used after a later request for the same slot. A
// minimum of 0 frees the slot.
LRESULT GetBuffer(FrameWindowData* data, WPARAM slot, LPARAM minimum) {
  if (data == nullptr || slot >= 10) return 0;
  if (minimum == 0) {
    kqFree(data->buffers[slot]);
    data->buffers[slot] = nullptr;
    data->bufferSizes[slot] = 0;
    return 0;
  }
  if (DWORD(minimum) > data->bufferSizes[slot]) {
    // On failure the recorded size stays as it was, so it does not claim more than the slot holds.
    if (!kqRealloc(nullptr, int(minimum), &data->buffers[slot])) return 0;
    data->bufferSizes[slot] = DWORD(minimum);
  }
  return reinterpret_cast<LRESULT>(data->buffers[slot]);
}

// Copies `text` as SDM_GETTITLE hands texts out.
LRESULT HandOut(const std::string& text, WPARAM wParam, LPARAM lParam) {
  auto* buffer = reinterpret_cast<LPSTR>(lParam);
  // Without a buffer the answer is the size to allocate, including the terminating zero; with one
  // it is the number of bytes copied, without it. For "abc" that is 4 and then 3.
  if (buffer == nullptr) return LRESULT(text.size() + 1);
  UINT size = LOWORD(wParam);
  if (size == 0) return 0;
  // The whole stated size is cleared, so the buffer must really be that large. At most size - 1
  // bytes are then copied, and the last zero ends the text.
  std::memset(buffer, 0, size);
  size_t n = CutLength(text, size - 1);
  std::memcpy(buffer, text.data(), n);
  return LRESULT(n);
}

LRESULT SetDesign(HWND window, const FrameWindowData* data, WPARAM wParam, LPARAM lParam) {
  auto* given = reinterpret_cast<const FrameDesign*>(lParam);
  FrameDesign* live = DesignOf(window);
  if (given == nullptr || given->size != FRAMEDESIGN_SIZE || live == nullptr) return 0;
  // The caller may pass the live record itself, and then there is nothing to copy. Otherwise only
  // the part before FRAMEDESIGN_TAIL_OFFSET is taken over, and the members behind it keep the
  // frame's own values.
  if (given != live) std::memmove(live, given, FRAMEDESIGN_TAIL_OFFSET);
  for (LPSTR path : {live->ImagePath, live->ItemImagePath}) {
    char full[FRAME_PATH_SIZE];
    DWORD n = GetFullPathNameA(path, sizeof full, full, nullptr);
    // A path that cannot be resolved or does not fit stays as given. The n + 1 takes the
    // terminating zero along.
    if (n > 0 && n < sizeof full) std::memcpy(path, full, n + 1);
  }
  live->design.size = OVERVIEWDESIGN_SIZE;
  OverviewSettings settings{};
  settings.size = OVERVIEWSETTINGS_SIZE;
  settings.viewFlags = live->design.viewFlags;
  settings.cellsPerLineRow = settings.cellsPerLineCol = live->design.cellsPerLine;
  // The copies below take whole runs of neighbouring members, starting at frameKind and gapX.
  // These checks stop the build when one of the target structures changes size; the order of the
  // members has to be kept by hand.
  static_assert(sizeof(FrameDefaults) == 296 && sizeof(SpacingDefaults) == 24);
  // The control has four sets of frame and spacing settings, and the one design is given to each
  // of them.
  for (int i = 0; i < 4; ++i) {
    std::memcpy(&settings.frames[i], &live->design.frameKind, sizeof(FrameDefaults));
    std::memcpy(&settings.spacing[i], &live->design.gapX, sizeof(SpacingDefaults));
  }
  // The run from imageAreaColor up to and including backColor, which is why the size of the last
  // member is added to the difference of the offsets.
  constexpr size_t kColourBlock = offsetof(OverviewDesign, backColor) + sizeof(DWORD) -
                                  offsetof(OverviewDesign, imageAreaColor);
  static_assert(kColourBlock == 288);
  std::memcpy(&settings.imageAreaColor, &live->design.imageAreaColor, kColourBlock);
  LRESULT answer = ToControl(data, OVM_SETSETTINGS, 0, reinterpret_cast<LPARAM>(&settings));
  // A design that was to be kept and could not be written answers 0 (the last error says why).
  if (wParam != 0 && answer != 0 && live->iniFile != nullptr &&
      !WriteDesign(window, live, live->iniFile))
    return 0;
  return answer;
}

LRESULT GetDesign(HWND window, WPARAM wParam, LPARAM lParam) {
  auto* out = reinterpret_cast<FrameDesign*>(lParam);
  if (out == nullptr) return 0;
  // The caller has to fill in the size first. A wrong one is answered with 0 and the size member
  // is set to 0 as well.
  if (out->size != FRAMEDESIGN_SIZE) {
    out->size = 0;
    return 0;
  }
  const FrameDesign* live = DesignOf(window);
  if (live == nullptr) return 0;
  if (wParam == 0) {
    if (out != live) std::memcpy(out, live, sizeof *out);
    return 1;
  }
  // Reading from the ini file needs these two members in the record beforehand, so they are taken
  // from the live design. What else the caller prepared, such as the album type in ApplyNewDesign,
  // is still there when ReadDesign starts.
  out->installFolder = live->installFolder;
  out->hostKind = live->hostKind;
  return ReadDesign(window, out, live->iniFile);
}

// Placement of a new frame without a frame of its mode to follow.
RECT DefaultPlacement(const FrameDesign* design, bool album) {
  // The RECT is used as position and size, not as two corners; NewWindow passes right and bottom
  // on as width and height. Missing ini entries keep these start values.
  RECT r{CW_USEDEFAULT, CW_USEDEFAULT, 600, 500};  // left, top, width, height
  if (design == nullptr || design->iniFile == nullptr) return r;
  LPCSTR section = album ? "OVALBPOS" : "OVSDIPOS";
  LPCSTR ini = design->iniFile;
  r.left = int(GetPrivateProfileIntA(section, "SDIPos.x", r.left, ini));
  r.top = int(GetPrivateProfileIntA(section, "SDIPos.y", r.top, ini));
  r.right = int(GetPrivateProfileIntA(section, "SDIPos.cx", r.right, ini));
  r.bottom = int(GetPrivateProfileIntA(section, "SDIPos.cy", r.bottom, ini));
  // Album frames use the stored values as they are. The limits below apply to the other kind only.
  if (album) return r;
  if (r.right < 0) r.right = 600;
  if (r.bottom < 0) r.bottom = 500;
  const int maxW = GetSystemMetrics(SM_CXMAXIMIZED), maxH = GetSystemMetrics(SM_CYMAXIMIZED);
  r.right = std::min<LONG>(r.right, maxW);
  r.bottom = std::min<LONG>(r.bottom, maxH);
  // Moves the frame back onto the screen: with maxW 1936, a left of 1500 and a width of 800 it
  // starts at 1136. CW_USEDEFAULT is a marker and not a position, so it is left out of the sum.
  if (r.left != CW_USEDEFAULT && r.left + r.right > maxW)
    r.left = std::max<LONG>(0, maxW - r.right);
  if (r.top != CW_USEDEFAULT && r.top + r.bottom > maxH) r.top = std::max<LONG>(0, maxH - r.bottom);
  return r;
}

LRESULT NewWindow(HWND window, const FrameWindowData* data, WPARAM wParam, LPARAM lParam) {
  ProcessState& s = State();
  // Cleared first, so that SDM_GETLASTWINDOW answers null and not an older frame when the creation
  // is refused or fails.
  s.lastWindow = nullptr;
  const FrameDesign* design = DesignOf(window);
  // A limit of 0 means no limit. The check comes before anything is loaded, so a refusal leaves
  // nothing to release.
  if (design && design->MaxInstance != 0 && s.frameCount >= design->MaxInstance) {
    ShowLimitMessage(window, design->MaxInstance);
    return 0;
  }
  const LONG receiverStyle = GetWindowLongA(window, GWL_STYLE);
  DWORD mode;
  std::string title;
  // With wParam 0 the new frame is of the same kind as the receiver and takes over its title
  // suffix. Otherwise the low word of lParam gives the kind, and the title is a resource text cut
  // to 30 bytes at most.
  if (wParam == 0) {
    mode = receiverStyle & FRAME_ALBUM_STYLE;
    title = data && data->titleSuffix ? data->titleSuffix : "";
  } else {
    mode = LOWORD(lParam);
    title = LoadText(Module(), (mode & FRAME_ALBUM_STYLE) ? 101 : 100);
    title.resize(CutLength(title, 30));
  }
  const bool album = (mode & FRAME_ALBUM_STYLE) != 0;
  RECT place{};
  bool found = false;
  // The first frame of the same kind sets the place: the new one has the same size and is shifted
  // by the border plus the caption height. With a border of 4 and a caption of 23, a frame at 100
  // gives 127.
  for (HWND other : EnumFrames(0x01010001)) {
    if (bool(GetWindowLongA(other, GWL_STYLE) & FRAME_ALBUM_STYLE) != album) continue;
    RECT w;
    GetWindowRect(other, &w);
    const int step = GetSystemMetrics(SM_CYCAPTION);
    place = {w.left + GetSystemMetrics(SM_CXFRAME) + step,
             w.top + GetSystemMetrics(SM_CYFRAME) + step, w.right - w.left, w.bottom - w.top};
    found = true;
    break;
  }
  if (!found) place = DefaultPlacement(design, album);
  HINSTANCE instance = reinterpret_cast<HINSTANCE>(GetWindowLongPtrA(window, GWLP_HINSTANCE));
  // A null menu makes CreateWindowExA use the menu of the window class, so only album frames load
  // one here.
  HMENU menu = album ? LoadMenuA(Module(), FRAME_MENU_ALBUM) : nullptr;
  DWORD style = (DWORD(receiverStyle) & WS_OVERLAPPEDWINDOW) | WS_CLIPCHILDREN |
                (design ? design->Style : 0) | mode;
  HWND created = CreateWindowExA(s.frameExStyle & WS_EX_ACCEPTFILES, FRAME_CLASS, title.c_str(),
                                 style, place.left, place.top, place.right, place.bottom, nullptr,
                                 menu, instance, nullptr);
  // A window destroys its menu, but only once it exists. If the creation failed, the menu still
  // belongs to this function.
  if (created == nullptr && menu != nullptr) DestroyMenu(menu);
  s.lastWindow = created;
  return reinterpret_cast<LRESULT>(created);
}

std::string Text(HINSTANCE instance, int id) { return LoadText(instance, UINT(id)); }

LRESULT SetStatus(HWND window, FrameWindowData* data, WPARAM wParam, LPARAM lParam) {
  HWND control = Control(data);
  if (control == nullptr) return 0;
  HWND bar = data->statusBar;
  // wParam holds three things: the text id in the low word, a redraw flag in bits 16 to 23, and in
  // the top byte the parts to update. A top byte of 0 means all parts, so 0x010107D0 sets only the
  // text part to id 2000 and redraws at once.
  UINT mask = (wParam >> 24) & 0xFF;
  if (mask == 0) mask = 0xFF;
  char number[16];
  if ((mask & 8) && (GetWindowLongA(window, GWL_STYLE) & FRAME_ALBUM_STYLE)) {
    // The spread number counts from 0 and is shown from 1.
    std::string page = "Page " + std::to_string(kqSendMsg(control, OVM_ALBUM_GETSPREAD, 0, 0) + 1);
    SendMessageA(bar, SB_SETTEXTA, 3 | SBT_NOBORDERS, reinterpret_cast<LPARAM>(page.c_str()));
  }
  if (mask & 2) {
    int count = int(kqSendMsg(control, OVM_GETITEMCOUNT, 0, 0));
    kqLongToChar(1, &count, 1, 5, number);
    std::string text = Text(Module(), 102) + number;
    SendMessageA(bar, SB_SETTEXTA, 1, reinterpret_cast<LPARAM>(text.c_str()));
  }
  // While a progress display is running, this part of the bar is left to it.
  if ((mask & 4) && data->progressDepth == 0) {
    int count = int(kqSendMsg(control, OVM_GETSELITEMS, 0, 0));
    kqLongToChar(1, &count, 1, 5, number);
    std::string text = Text(Module(), 103) + number;
    SendMessageA(bar, SB_SETTEXTA, 2, reinterpret_cast<LPARAM>(text.c_str()));
  }
  if (mask & 1) {
    const int id = LOWORD(wParam);
    const FrameDesign* design = DesignOf(window);
    std::string text;
    // Id 2000 is the idle text. It shows the number of found items after a search, text 1999 when
    // the control holds items, and text 2000 itself when it is empty.
    if (id == 2000 && data->findShown) {
      text = std::to_string(kqSendMsg(control, OVM_GETFOUNDITEMS, 0, 0)) + Text(Module(), 104);
    } else if (design && id >= 12000 && UINT(id - 12000) < design->plugInHost.count) {
      // Ids from 12000 belong to the plug-ins, one for each entry: with a count of 3 these are
      // 12000 to 12002. The host function is asked for the id less 2000, so 12001 becomes 10001.
      // Without that function the buffer stays empty.
      char buffer[256] = {};
      if (design->PlugInMenu_LoadString)
        design->PlugInMenu_LoadString(const_cast<PlugInMenuHost*>(&design->plugInHost), id - 2000,
                                      buffer, sizeof buffer);
      text = buffer;
    } else {
      HINSTANCE instance = lParam ? reinterpret_cast<HINSTANCE>(lParam) : Module();
      bool idle = id == 2000 && kqSendMsg(control, OVM_GETITEMCOUNT, 0, 0) > 0;
      text = Text(instance, idle ? 1999 : id);
    }
    // An empty text leaves the previous one standing instead of blanking the part.
    if (!text.empty())
      SendMessageA(bar, SB_SETTEXTA, 0 | SBT_NOBORDERS, reinterpret_cast<LPARAM>(text.c_str()));
  }
  if ((wParam >> 16) & 0xFF) UpdateWindow(bar);
  return 1;
}

LRESULT UpdateToolbar(HWND window, const FrameWindowData* data) {
  if (data == nullptr || data->toolbar == nullptr) return 1;
  const int count = int(SendMessageA(data->toolbar, TB_BUTTONCOUNT, 0, 0));
  HWND view = LinkedView(data->control);
  const LRESULT unit = view ? kqSendMsg(view, OVM_GRID_GETSELUNIT, 0, 0) : -1;
  for (int i = 0; i < count; ++i) {
    TBBUTTON b{};
    if (!SendMessageA(data->toolbar, TB_GETBUTTON, i, reinterpret_cast<LPARAM>(&b))) continue;
    if (b.fsStyle & TBSTYLE_SEP) continue;
    // Asks the frame by message, so the buttons follow the same rules as QueryCommand. A negative
    // answer leaves the button's state alone.
    LRESULT answer = SendMessageA(window, OVM_QUERYCOMMAND, WPARAM(b.idCommand), 0);
    if (answer >= 0) SendMessageA(data->toolbar, TB_ENABLEBUTTON, b.idCommand, answer != 0);
    // The three buttons act as a group for the selection unit: unit 1 checks 1101 and unchecks
    // 1100 and 1102. Without a view the unit is -1 and none is checked.
    if (b.idCommand >= 1100 && b.idCommand <= 1102)
      SendMessageA(data->toolbar, TB_CHECKBUTTON, b.idCommand, unit == b.idCommand - 1100);
  }
  return 1;
}

LRESULT GetInstallPath(WPARAM wParam, LPARAM lParam) {
  auto* buffer = reinterpret_cast<LPSTR>(lParam);
  if (buffer == nullptr) return 0;
  buffer[0] = '\0';
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, reinterpret_cast<LPCSTR>(wParam), 0, KEY_READ, &key) !=
      ERROR_SUCCESS)
    return 0;
  char value[1024] = {};
  // One byte is held back because a registry text need not be stored with its terminating zero;
  // the cleared buffer then supplies it.
  DWORD size = sizeof value - 1, type = 0;
  if (RegQueryValueExA(key, "Path", nullptr, &type, reinterpret_cast<BYTE*>(value), &size) !=
      ERROR_SUCCESS)
    value[0] = '\0';
  RegCloseKey(key);
  // A value that cannot be held with its backslash is refused like an empty one.
  std::string path = WithBackslash(value);
  // The answer 1 is given only for a path from the registry. The fallback below fills the buffer
  // too but answers 0, so the caller can tell the two apart. The buffer must hold FRAME_PATH_SIZE
  // bytes.
  if (value[0] != '\0' && CopyWhole(buffer, FRAME_PATH_SIZE, path)) return 1;
  // Without a registered folder the program's own folder is its install folder (never the
  // current folder, which is wherever the program was started from).
  const std::string own = basekit::ModuleFolder(nullptr);
  if (own.empty() || !CopyWhole(buffer, FRAME_PATH_SIZE, WithBackslash(own))) buffer[0] = '\0';
  return 0;
}

LRESULT SetMenuImages(HWND window) {
  ProcessState& s = State();
  // The album frames' own pictures: save (not save as), replace item and the grid's selections.
  static const int kFirst[][2] = {{2, IDM_SAVEALBUM},
                                  {20, IDM_REPLACEITEM},
                                  {40, IDM_GRID_SELECTCELLS},
                                  {41, IDM_GRID_SELECTROWS},
                                  {42, IDM_GRID_SELECTCOLUMNS}};
  return framehost::SetHostMenuPictures(window, s.menuImages, kFirst, std::size(kFirst),
                                        s.menuImages2, nullptr, 0);
}

LRESULT RegisterMessages() {
  ProcessState& s = State();
  // Windows gives every program that registers the same text the same number, so these texts are a
  // shared agreement and must not be altered. The numbers hold only for the session and are
  // therefore fetched at run time.
  s.msgIsWindow = RegisterWindowMessageA("IPI_IsWindow");
  s.msgProgress = RegisterWindowMessageA("IPI_Progress");
  s.msgChangeFile = RegisterWindowMessageA("IPI_ChangeFile");
  s.msgMoveFiles = RegisterWindowMessageA("IPI_MoveFiles");
  s.msgDProgress = RegisterWindowMessageA("IPD_Progress");
  s.msgGetOLECode = RegisterWindowMessageA("IPI_GetOLECode");
  s.msgWheel = RegisterWindowMessageA("MSWHEEL_ROLLMSG");
  return 1;
}

}  // namespace

HWND LinkedView(HWND control) {
  return control ? reinterpret_cast<HWND>(kqSendMsg(control, OVM_GETLINKEDVIEW, 0, 0)) : nullptr;
}

bool AlbumModified(HWND control) {
  HWND view = LinkedView(control);
  // The linked view holds the modified state; a control without one is asked itself. The test of
  // control comes first, as LinkedView also answers null for a null control.
  return control && kqSendMsg(view ? view : control, OVM_GETMODIFIED, 0, 0) != 0;
}

std::string FrameTitle(HWND frame) {
  HWND control = Control(Record(frame));
  if (control == nullptr) return {};
  std::string title;
  // Called first without a buffer to learn the length, then with room for one byte more. The text
  // is cut at its zero afterwards, so a shorter second answer does no harm.
  LRESULT n = kqSendMsg(control, OVM_GETALBUMPATH, 0, 0);
  if (n > 0) {
    title.assign(size_t(n) + 1, '\0');
    kqSendMsg(control, OVM_GETALBUMPATH, 0, reinterpret_cast<LPARAM>(title.data()));
    title.resize(std::strlen(title.c_str()));
  }
  if (title.empty()) title = "名称未設定";
  // An album frame's control is the album page: the album, and with it the read-only style, is
  // the view's behind it (which the path and the modified state come from as well).
  HWND view = LinkedView(control);
  // Read-only takes precedence: such an album does not show the mark for changes, even if the view
  // reports some.
  if (GetWindowLongA(view ? view : control, GWL_STYLE) & OVS_READONLY)
    title += " (読み込み専用)";
  else if (AlbumModified(control))
    title += " (更新)";
  return title;
}

void RefreshTitle(HWND frame, const FrameWindowData* data) {
  char title[300] = {};
  // The title is fetched by message, with the buffer size in the low word of wParam. The suffix is
  // added only afterwards, so it is not cut with a long title. data must not be null here.
  SendMessageA(frame, SDM_GETTITLE, sizeof title, reinterpret_cast<LPARAM>(title));
  std::string text = std::string(title) + (data->titleSuffix ? data->titleSuffix : "");
  SetWindowTextA(frame, text.c_str());
}

void ShowStatus(HWND frame, int id) {
  // Updates only the text part and redraws it at once; counts and page number stay as they are.
  SendMessageA(frame, SDM_SETSTATUS, WPARAM(LOWORD(id)) | (1u << 16) | (1u << 24), 0);
}

LRESULT ApiHandler(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  ProcessState& s = State();
  // The messages of this first switch work without a frame record, because they concern the
  // process or the design. They must stay above the Record test, which answers 0 for a window that
  // has none.
  switch (message) {
    case SDM_GETWINDOWDATA:
      return reinterpret_cast<LRESULT>(WindowData(window));
    case SDM_GETDESIGNDATA:
      return reinterpret_cast<LRESULT>(&s.design);
    case SDM_GETFOLDERNAMES:
      return framehost::FolderNames(lParam);
    case SDM_REGISTERMESSAGES:
      return RegisterMessages();
    case SDM_GETLASTWINDOW:
      return reinterpret_cast<LRESULT>(s.lastWindow);
    case SDM_GETINSTALLPATH:
      return GetInstallPath(wParam, lParam);
    case SDM_SETINITFILENAME: {
      auto* name = reinterpret_cast<LPCSTR>(lParam);
      return name != nullptr && CopyWhole(s.initFileName, sizeof s.initFileName, name);
    }
    case SDM_GETINITFILENAME:
      return HandOut(s.initFileName, wParam, lParam);
    case SDM_ENUMWINDOWS: {
      std::vector<HWND> list = EnumFrames(wParam);
      // The array must have room for all frames that match. A caller can ask with lParam 0 first,
      // which only returns their number.
      if (lParam != 0) std::copy(list.begin(), list.end(), reinterpret_cast<HWND*>(lParam));
      return LRESULT(list.size());
    }
    case SDM_GETDESIGN:
      return GetDesign(window, wParam, lParam);
    case OVM_ISDIALOGMESSAGE:
      // Offers the message to the control of each frame in turn and stops at the first that
      // handled it.
      for (HWND frame : Frames()) {
        HWND control = reinterpret_cast<HWND>(SendMessageA(frame, SDM_GETCONTROL, 0, 0));
        LRESULT answer = control ? kqSendMsg(control, message, wParam, lParam) : 0;
        if (answer != 0) return answer;
      }
      return 0;
    default:
      break;
  }
  FrameWindowData* data = Record(window);
  if (data == nullptr) return 0;
  switch (message) {
    case SDM_SETDESIGN:
      return SetDesign(window, data, wParam, lParam);
    case SDM_NEWWINDOW:
      return NewWindow(window, data, wParam, lParam);
    case SDM_GETTITLE:
      return data->control ? HandOut(FrameTitle(window), wParam, lParam) : 0;
    case SDM_GETCONTROL:
      return reinterpret_cast<LRESULT>(data->control);
    case SDM_SETSTATUS:
      return SetStatus(window, data, wParam, lParam);
    case SDM_UPDATETOOLBAR:
      return UpdateToolbar(window, data);
    case SDM_SETMENUIMAGES:
      return SetMenuImages(window);
    case OVM_QUERYCOMMAND:
      return QueryCommand(window, data, wParam, lParam);
    case OVM_GETBUFFER:
      return GetBuffer(data, wParam, lParam);
    case OVM_SETAPPINSTANCE:
      // The instance is kept for the process and also passed on, so that the control learns it
      // too.
      s.appInstance = reinterpret_cast<HINSTANCE>(lParam);
      return ToControl(data, message, wParam, lParam);
    default:
      return ToControl(data, message, wParam, lParam);
  }
}

}  // namespace albumwindow
