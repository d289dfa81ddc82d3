// The grid window's commands: the frame around them, the deletion of cells and of whole rows
// or columns (with or without their image files) and the enable rules of its commands.
#include <stdio.h>

#include <vector>

#include "commands.h"
#include "core.h"
#include "gridwindow.h"
#include "paint_internal.h"
#include "uikit.h"

using namespace gridwin;
using ovpaint::ItemAt;

namespace {

// What the deletion question answered.
enum class Deletion { kNone, kThumbnails, kWithFiles };

bool HasFile(const OverviewItem* item) {
  if (!item || !item->path || !*item->path) return false;
  CHAR path[MAX_PATH];
  lstrcpynA(path, item->path, MAX_PATH);
  return kqFileExist(path) == 1;
}

// The question of a deletion: `what` is the text after the count for IDM_DELETE and
// IDM_DELETEWITHFILES, `whatFiles` that of IDM_DELETEFILES; `dialog` the box of IDM_DELETE.
Deletion Ask(OverviewControl* c, HWND window, UINT id, const CommandBuffers& buffers, UINT lead,
             int count, UINT what, UINT whatFiles, int dialog) {
  char part[256];
  LPSTR text = buffers.first();
  LoadText(c, lead, text, CommandBuffers::kSize);
  snprintf(part, sizeof part, "%d", count);
  lstrcatA(text, part);
  LoadText(c, id == IDM_DELETEFILES ? whatFiles : what, part, sizeof part);
  lstrcatA(text, part);
  LPSTR caption = buffers.second();
  LoadText(c, 10100, caption, CommandBuffers::kSize);
  switch (id) {
    case IDM_DELETE:
      switch (CommandDialogBox(window, dialog, text, nullptr, 0, 10001)) {
        case 10:
          return Deletion::kThumbnails;
        case 11:
          return Deletion::kWithFiles;
        default:
          return Deletion::kNone;
      }
    case IDM_DELETEWITHFILES:
      return CommandBox(window, text, caption, MB_YESNO | MB_ICONEXCLAMATION, 10003) == IDYES
                 ? Deletion::kThumbnails
                 : Deletion::kNone;
    default:
      return CommandBox(window, text, caption, MB_YESNO | MB_ICONEXCLAMATION, 10001) == IDYES
                 ? Deletion::kWithFiles
                 : Deletion::kNone;
  }
}

// The selection's image files to the trash through the shell. True when the shell succeeded,
// or when it stopped part-way after some of the files had gone (their cells are stale then).
bool DeleteSelectedFiles(OverviewControl* c, HWND window) {
  std::vector<int> existing;
  for (int k = 0; k < c->selection.count; ++k)
    if (HasFile(ItemAt(c, c->selection.items[k]))) existing.push_back(c->selection.items[k]);
  HGLOBAL block = BuildSelectedFileDrop(FALSE, window);
  if (!block) return false;
  const void* drop = GlobalLock(block);
  const LPCSTR names = static_cast<const char*>(drop) + static_cast<const DROPFILES*>(drop)->pFiles;
  const int deleted =
      kqSHDeleteFile(CommandAlbumWindow(window), 0, names, FOF_ALLOWUNDO | FOF_FILESONLY);
  GlobalUnlock(block);
  GlobalFree(block);
  if (deleted) return true;
  for (int index : existing)
    if (!HasFile(ItemAt(c, index))) return true;
  return false;
}

// Empties one cell; false (after the alarm) when that failed.
bool EmptyCell(HWND window, int index) {
  OverviewItemInfo info{};
  info.size = OVERVIEWITEMINFO_SIZE;
  info.mask = ITEMMASK_RESET;
  if (Self(window, OVM_UPDATEITEM, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&info)))
    return true;
  kqAlarm(0);
  return false;
}

// Cell deletion: every selected cell is emptied; with files, every selected cell whose file is
// gone after the shell's deletion (a cell whose file survived keeps its thumbnail). False when
// nothing was asked or the question was declined.
bool DeleteCells(OverviewControl* c, HWND window, UINT id) {
  CommandBuffers buffers(window);
  if (!buffers) return false;
  const Deletion answer =
      Ask(c, window, id, buffers, 10502, c->selection.count, 10505, 10508, 10102);
  if (answer == Deletion::kNone) return false;
  std::vector<int> selected;
  if (c->selection.items && c->selection.count > 0)
    selected.assign(c->selection.items, c->selection.items + c->selection.count);
  if (answer == Deletion::kThumbnails) {
    for (int index : selected)
      if (!EmptyCell(window, index)) break;
  } else {
    if (!DeleteSelectedFiles(c, window)) return false;
    std::vector<int> gone;
    for (int index : selected)
      if (!HasFile(ItemAt(c, index))) gone.push_back(index);
    const INT quiet = c->errorMode;
    c->errorMode = 1;
    for (auto it = gone.rbegin(); it != gone.rend(); ++it) {
      if (!EmptyCell(window, *it)) break;
      kqImageOV_UpdateWindow(window);
    }
    c->errorMode = quiet;
  }
  return true;
}

// Line deletion (selection unit 1 rows, 2 columns).
bool DeleteLines(OverviewControl* c, HWND window, UINT id) {
  const bool rows = c->gridSelUnit == 1;
  const UINT deleteLines = rows ? OVM_GRID_DELETEROWS : OVM_GRID_DELETECOLUMNS;
  const std::vector<int> lines = SelectedLines(window, rows);
  if (lines.empty()) return false;
  CommandBuffers buffers(window);
  if (!buffers) return false;
  const Deletion answer =
      Ask(c, window, id, buffers, rows ? 10500 : 10501, static_cast<int>(lines.size()),
          rows ? 10503 : 10504, rows ? 10506 : 10507, rows ? 10100 : 10101);
  if (answer == Deletion::kNone) return false;
  if (answer == Deletion::kThumbnails) {
    if (c->selection.count >= c->itemCount) {
      Self(window, OVM_DELETEITEMS, static_cast<WPARAM>(-1), 0);
      return true;
    }
    for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
      if (!Self(window, deleteLines, static_cast<WPARAM>(*it), 1)) {
        kqAlarm(0);
        return true;
      }
    }
    return true;
  }
  if (!DeleteSelectedFiles(c, window)) return false;
  const Dimensions d = DimensionsOf(window);
  const int across = rows ? d.columns : d.rows;
  const INT quiet = c->errorMode;
  c->errorMode = 1;
  for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
    std::vector<int> emptied;
    bool keeps = false;
    for (int i = 0; i < across; ++i) {
      const int index = rows ? CellIndex(window, i, *it) : CellIndex(window, *it, i);
      if (HasFile(ItemAt(c, index)))
        keeps = true;
      else
        emptied.push_back(index);
    }
    bool done = true;
    if (!keeps) {
      done = Self(window, deleteLines, static_cast<WPARAM>(*it), 1) != 0;
      if (!done) kqAlarm(0);
    } else {
      for (int index : emptied)
        if (!(done = EmptyCell(window, index))) break;
    }
    kqImageOV_UpdateWindow(window);
    if (!done) break;
  }
  c->errorMode = quiet;
  return true;
}

void Delete(OverviewControl* c, HWND window, UINT id) {
  if (Self(window, OVM_GETBROWSEONLY) || c->selection.count <= 0) return;
  const bool asked = c->gridSelUnit == 0 ? DeleteCells(c, window, id) : DeleteLines(c, window, id);
  if (!asked || !LiveControl(window)) return;
  Self(window, OVM_SETMODIFIED, 1, 1);
  kqImageOV_UpdateWindow(window);
}

bool GridOwnCommand(UINT id) {
  return id == IDM_DELETE || id == IDM_DELETEWITHFILES || id == IDM_DELETEFILES ||
         (id >= IDM_GRID_SELECTCELLS && id <= IDM_GRID_INSERTCOLUMNS) ||
         (id >= IDM_MOVEHERE && id <= IDM_COPYTONEXTSPREAD);
}

// The enable rule of one of the grid's own commands, -1 for any other id.
int Rule(OverviewControl* c, HWND window, UINT id) {
  if (id >= IDM_GRID_SELECTCELLS && id <= IDM_GRID_SELECTCOLUMNS) return 1;
  if (id == IDM_GRID_SETSIZE) return !Self(window, OVM_GETBROWSEONLY);
  if (id >= IDM_GRID_SETROWS && id <= IDM_GRID_INSERTCOLUMNS)
    return !Self(window, OVM_GETBROWSEONLY) && Self(window, OVM_GETITEMCOUNT) != 0;
  if (id >= IDM_MOVEHERE && id <= IDM_COPYTONEXTSPREAD) return TransferEnabled(c, window, id);
  return -1;
}

}  // namespace

namespace gridwin {

LRESULT GridCommand(OverviewControl* c, HWND window, WPARAM w, LPARAM l) {
  if (TransferBusy() || Self(window, OVM_GETBUSY)) return 0;
  const UINT id = LOWORD(w);
  if (!GridOwnCommand(id)) return kqImageOverView(window, WM_COMMAND, w, l);
  const LRESULT savedMode = Self(window, OVM_SETERRORMODE, 0);
  if (id == IDM_DELETE || id == IDM_DELETEWITHFILES || id == IDM_DELETEFILES)
    Delete(c, window, id);
  else if (id <= IDM_GRID_SELECTCOLUMNS && id >= IDM_GRID_SELECTCELLS)
    Self(window, OVM_GRID_SETSELUNIT, id - IDM_GRID_SELECTCELLS);
  else if (id >= IDM_GRID_SETSIZE && id <= IDM_GRID_SETCOLUMNS)
    RunSizeCommand(c, window, id);
  else if (id >= IDM_GRID_INSERTROWS && id <= IDM_GRID_INSERTCOLUMNS)
    RunInsertCommand(c, window, id);
  else
    RunTransfer(c, window, id);
  if (!LiveControl(window)) return 0;
  Self(window, OVM_SETERRORMODE, static_cast<WPARAM>(savedMode));
  HWND album = CommandAlbumWindow(window);
  OverviewNotify n{{window, id, OVN_COMMAND}, {}};
  kqImageOverView_SendOwner(album, WM_NOTIFY, static_cast<WPARAM>(kqGetWindowID(album)),
                            reinterpret_cast<LPARAM>(&n));
  return 0;
}

LRESULT QueryCommand(OverviewControl* c, HWND window, WPARAM w, LPARAM menu) {
  const UINT id = static_cast<UINT>(w);
  int enabled = Rule(c, window, id);
  if (enabled < 0) return kqImageOverView(window, OVM_QUERYCOMMAND, w, menu);
  if (Self(window, OVM_GETBUSY)) enabled = 0;
  if (menu)
    EnableMenuItem(reinterpret_cast<HMENU>(menu), id,
                   MF_BYCOMMAND | (enabled ? MF_ENABLED : MF_DISABLED | MF_GRAYED));
  return enabled;
}

}  // namespace gridwin
