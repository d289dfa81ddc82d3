// OVM_FILLSELECTEDCELLS: the images of a list of files (and of the files of listed folders,
// one level deep) put into the selected cells one after another.
#include <stdio.h>
#include <string.h>

#include <string>

#include "commands.h"
#include "core.h"
#include "dispatch.h"
#include "folder.h"
#include "paint_internal.h"

// The question of dialog 10044 for an occupied cell: 10, 11, 12 or IDCANCEL.
int AskReplaceCell(HWND window, int cell) {
  char before[64] = "", after[256] = "", text[400];
  LoadStringA(ThumbgridModule(), 10017, before, sizeof before);
  LoadStringA(ThumbgridModule(), 10018, after, sizeof after);
  snprintf(text, sizeof text, "%s %d %s", before, cell + 1, after);
  return CommandDialogBox(window, 10044, text, nullptr, MB_ICONEXCLAMATION, 10002);
}

namespace {

using ovpaint::Send;

struct Filling {
  HWND window;
  bool protect;
  bool ask;
  int position = 0;  // in the selection
  bool stopped = false;
};

int SelectedCell(const OverviewControl* c, int position) {
  return position < c->selection.count ? c->selection.items[position] : -1;
}

void ShowCell(HWND window, int cell) {
  if (!(GetWindowLongPtrA(window, GWL_STYLE) & 0x4000)) Send(window, OVM_SCROLLTOITEM, cell, 0x30);
  Send(window, OVM_SETFOCUSITEM, cell, 0x110001);
}

bool Occupied(HWND window, int cell) {
  const auto* item = reinterpret_cast<const OverviewItem*>(Send(window, OVM_GETITEMRECORD, cell));
  return item && item->path;
}

// Moves the position to the next cell the image may take; false when none is left or the
// user cancelled.
bool ChooseCell(OverviewControl* c, Filling& f) {
  for (;;) {
    const int cell = SelectedCell(c, f.position);
    if (cell < 0) return false;
    if (!f.protect || !Occupied(f.window, cell)) return true;
    if (!f.ask) {
      ++f.position;
      continue;
    }
    ShowCell(f.window, cell);
    switch (AskReplaceCell(f.window, cell)) {
      case 10:
        return true;
      case 11:
        f.protect = false;
        return true;
      case 12:
        ++f.position;
        continue;
      default:
        return false;
    }
  }
}

// Puts the images of one file into the next cells; false ends the message.
bool FillFile(OverviewControl* c, Filling& f, LPCSTR path) {
  ReportProgress(f.window, PROGRESS_OP_ADDTHUMBS, PROGRESS_STEP, f.position, c->selection.count);
  if (CancelStops(f.window, CancelRule::kAsk)) return false;
  const int type = FileTypeAsked(c, f.window, path, OVM_GETFILEIMAGETYPE);
  if (type < 0) return false;
  if (type == 0 || !Send(f.window, OVM_ISTYPEACCEPTED, type)) return true;
  BY_HANDLE_FILE_INFORMATION fileInfo{};
  // One image into the next cell that the choice gives; false ends the message.
  auto fill = [&](int itemType, int index, int paramCount, const int* params) {
    ReportProgress(f.window, PROGRESS_OP_ADDTHUMBS, PROGRESS_STEP, f.position, c->selection.count);
    if (CancelStops(f.window, CancelRule::kAsk)) return false;
    // Every image, not only a file's first, passes the choice: a protected cell stays.
    if (!ChooseCell(c, f)) return false;
    const int cell = SelectedCell(c, f.position++);
    ShowCell(f.window, cell);
    kqImageOV_UpdateWindow(f.window);
    OverviewItemInfo info{};
    info.size = OVERVIEWITEMINFO_SIZE;
    info.mask = ITEMMASK_PATH | ITEMMASK_IMAGEREF | ITEMMASK_FILEINFO;
    info.path = const_cast<LPSTR>(path);
    info.imageType = itemType;
    info.imageIndex = index;
    info.fileInfo = fileInfo;
    info.readParamCount = static_cast<DWORD>(paramCount);
    for (int k = 0; k < paramCount; ++k) info.readParams[k] = params[k];
    Send(f.window, OVM_UPDATEITEM, cell, reinterpret_cast<LPARAM>(&info));
    return true;
  };
  if (IsIconResource(type)) {
    kqImageOV_GetFileInformationByHandle(path, type, nullptr, &fileInfo);
    int number = 0;
    return WalkIconImages(path, type, c->imagesPerFile,
                          [&](int itemType, int n, const int* params) {
                            return fill(itemType, number++, n, params);
                          });
  }
  const int take = LimitImages(OpenImageCount(f.window, path, type, &fileInfo), c->imagesPerFile);
  for (int i = 0; i < take; ++i)
    if (!fill(type, i, 0, nullptr)) return false;
  return true;
}

// A folder's own files (sub-folders passed over); false ends the message.
bool FillFolder(OverviewControl* c, Filling& f, const std::string& folder) {
  WIN32_FIND_DATAA found;
  HANDLE find = FindFirstFileA((folder + "\\*.*").c_str(), &found);
  if (find == INVALID_HANDLE_VALUE) return true;
  bool goOn = true;
  do {
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
    goOn = FillFile(c, f, (folder + "\\" + found.cFileName).c_str());
  } while (goOn && FindNextFileA(find, &found));
  FindClose(find);
  return goOn;
}

LRESULT OnFillSelectedCells(OverviewControl* c, HWND window, UINT, WPARAM wParam, LPARAM lParam) {
  const int count = LOWORD(wParam);
  auto* paths = reinterpret_cast<LPSTR*>(lParam);
  if (count <= 0 || !paths || c->selection.count <= 0) return 0;
  Filling f{window, ((wParam >> 16) & 0xF) != 0, ((wParam >> 20) & 1) != 0};
  Send(window, OVM_UPDATESCROLLBARS);
  ReportProgress(window, PROGRESS_OP_ADDTHUMBS, PROGRESS_BEGIN, 0, c->selection.count);
  for (int i = 0; i < count; ++i) {
    c = LiveControl(window);
    if (!c || !c->items || SelectedCell(c, f.position) < 0) break;
    if (!paths[i]) continue;
    const DWORD attributes = GetFileAttributesA(paths[i]);
    if (attributes == INVALID_FILE_ATTRIBUTES) continue;
    const bool goOn = (attributes & FILE_ATTRIBUTE_DIRECTORY) ? FillFolder(c, f, paths[i])
                                                              : FillFile(c, f, paths[i]);
    if (!goOn) break;
  }
  ReportProgress(window, PROGRESS_OP_ADDTHUMBS, PROGRESS_END);
  ShowCommandCursor(window, 10001);
  return 1;
}

const OvRegister kCellfillHandlers{{OVM_FILLSELECTEDCELLS, &OnFillSelectedCells}};

}  // namespace
