// The in-place editor: one text of an item edited over its label or info line (title, photo
// texts, shooting date, the link's name, or the file's name, folder or full path — the last
// three rename or move the file on disk).
#include <stdio.h>
#include <string.h>

#include <new>
#include <string>

#include "dates.h"
#include "basekit.h"
#include "cmdstate.h"
#include "commands.h"
#include "core.h"
#include "dispatch.h"
#include "editor.h"
#include "paint.h"
#include "paint_internal.h"
#include "uikit.h"

namespace {

constexpr int kEditorId = 0x100;
constexpr DWORD kCommitting = 0x1;
constexpr DWORD kPicker = 0x10;
constexpr size_t kMaxPath = 260;

// Kept in the editor child's user data while the editor lives.
struct EditorState {
  HitTestInfo target;
  DWORD flags;
};

enum TextCode {
  kFolder = 4,
  kFullPath = 5,
  kFileName = 6,
  kLinkName = 7,
  kTitle = 9,
  kDate = 10,
  kPlace = 11,
  kPhotographer = 12,
  kMemo = 13,
};

using ovpaint::Send;

EditorState* StateOf(HWND editor) {
  return editor ? reinterpret_cast<EditorState*>(GetWindowLongPtrA(editor, GWLP_USERDATA))
                : nullptr;
}

int CodeOf(const HitTestInfo& hit) { return hit.detail & ~0x100; }
bool FileCode(int code) { return code == kFolder || code == kFullPath || code == kFileName; }

// The item an edit works on: the linked view's for an album window (the index maps through
// the current spread), else the control's own.
struct Target {
  HWND view;
  int index;
  OverviewItem* item;
};

Target FindTarget(OverviewControl* c, HWND w, const HitTestInfo& hit) {
  Target t{w, hit.index, nullptr};
  if (c->linkedView) {
    t.view = c->linkedView;
    t.index = static_cast<int>(
        Send(w, OVM_ALBUM_SPREADTOITEM, static_cast<WPARAM>(hit.index), static_cast<LPARAM>(-1)));
  }
  if (t.index >= 0)
    t.item = reinterpret_cast<OverviewItem*>(Send(t.view, OVM_GETITEMRECORD, t.index));
  return t;
}

// The class procedure of `className`, fetched each time (the class may be replaced).
LRESULT CallClassProc(LPCSTR className, HWND w, UINT message, WPARAM wp, LPARAM lp) {
  WNDCLASSA wc{};
  if (!GetClassInfoA(nullptr, className, &wc) || !wc.lpfnWndProc)
    return DefWindowProcA(w, message, wp, lp);
  return CallWindowProcA(wc.lpfnWndProc, w, message, wp, lp);
}

// Esc abandons, Enter commits (not in the memo, whose Edit wants its Enter).
bool EditorKey(HWND w, UINT message, WPARAM wp, bool enterCommits) {
  if (message != WM_KEYDOWN) return false;
  if (wp == VK_ESCAPE) {
    kqSendOwner(w, OVM_EDITITEMTEXT, 2, 0);
    return true;
  }
  if (wp == VK_RETURN && enterCommits) {
    kqSendOwner(w, OVM_EDITITEMTEXT, 1, 0);
    return true;
  }
  return false;
}

LRESULT CALLBACK EditEditorProc(HWND w, UINT message, WPARAM wp, LPARAM lp) {
  const bool wantsReturn = (GetWindowLongA(w, GWL_STYLE) & ES_WANTRETURN) != 0;
  if (EditorKey(w, message, wp, !wantsReturn)) return 0;
  return CallClassProc("Edit", w, message, wp, lp);
}

LRESULT CALLBACK DateEditorProc(HWND w, UINT message, WPARAM wp, LPARAM lp) {
  if (EditorKey(w, message, wp, true)) return 0;
  return CallClassProc(DATETIMEPICK_CLASSA, w, message, wp, lp);
}

bool PickerAvailable() {
  WNDCLASSA wc{};
  return GetClassInfoA(nullptr, DATETIMEPICK_CLASSA, &wc) != FALSE;
}

SYSTEMTIME ItemDate(const OverviewItem* item) {
  SYSTEMTIME t{};
  t.wYear = item->shotYear;
  t.wMonth = item->shotMonth;
  t.wDay = item->shotDay;
  t.wHour = item->shotHour;
  t.wMinute = item->shotMinute;
  t.wSecond = item->shotSecond;
  t.wMilliseconds = static_cast<WORD>(item->shotHundredths * 10);
  return t;
}

void SetItemDate(OverviewItem* item, const SYSTEMTIME& t) {
  item->shotYear = t.wYear;
  item->shotMonth = static_cast<BYTE>(t.wMonth);
  item->shotDay = static_cast<BYTE>(t.wDay);
  item->shotHour = static_cast<BYTE>(t.wHour);
  item->shotMinute = static_cast<BYTE>(t.wMinute);
  item->shotSecond = static_cast<BYTE>(t.wSecond);
}

// The field and length a text code edits, for the codes whose text replaces a field.
struct TextField {
  LPSTR* text;
  DWORD* length32;
  WORD* length16;
};

bool FieldOf(OverviewItem* item, int code, TextField* f) {
  *f = TextField{};
  switch (code) {
    case kLinkName:
      *f = {&item->linkPath, &item->linkLength, nullptr};
      return true;
    case kTitle:
      *f = {&item->title, &item->titleLength, nullptr};
      return true;
    case kPlace:
      *f = {&item->place, nullptr, &item->placeLength};
      return true;
    case kPhotographer:
      *f = {&item->photographer, nullptr, &item->photographerLength};
      return true;
    case kMemo:
      *f = {&item->memo, nullptr, &item->memoLength};
      return true;
    default:
      return false;
  }
}

// The file part of a path (after its last separator).
LPCSTR FilePart(LPCSTR path) {
  LPSTR name = nullptr;
  kqGetFullPathName(path, nullptr, 0, nullptr, &name);
  return name ? name : path;
}

// The text the editor starts with; false for a code that cannot be edited.
bool StartingText(const OverviewItem* item, int code, bool picker, std::string* text) {
  auto field = [](LPCSTR s) { return std::string(s ? s : ""); };
  switch (code) {
    case kFolder: {
      std::string folder(item->path ? item->path : "", item->path ? item->nameOffset : 0);
      folder.push_back('\0');
      kqModifyFolder(folder.data(), 2);
      *text = folder.c_str();
      return true;
    }
    case kFullPath:
      *text = field(item->path);
      return true;
    case kFileName:
      *text = field(item->name);
      return true;
    case kLinkName:
      *text = item->linkPath ? FilePart(item->linkPath) : "";
      return true;
    case kTitle:
      *text = field(item->title);
      return true;
    case kDate: {
      if (picker) return true;
      char date[32];
      snprintf(date, sizeof date, "%d/%d/%d", item->shotYear, item->shotMonth, item->shotDay);
      *text = date;
      return true;
    }
    case kPlace:
      *text = field(item->place);
      return true;
    case kPhotographer:
      *text = field(item->photographer);
      return true;
    case kMemo:
      *text = field(item->memo);
      return true;
    default:
      return false;
  }
}

HWND CreatePicker(OverviewControl* c, HWND w, const RECT& r, const OverviewItem* item) {
  HWND picker = CreateWindowExA(0, DATETIMEPICK_CLASSA, "",
                                WS_CHILD | WS_VISIBLE | DTS_LONGDATEFORMAT | DTS_RIGHTALIGN,
                                r.left - 2, r.top - 2, r.right - r.left + 4, r.bottom - r.top + 4,
                                w, reinterpret_cast<HMENU>(kEditorId), nullptr, nullptr);
  if (!picker) return nullptr;
  SendMessageA(picker, DTM_SETFORMATA, 0, reinterpret_cast<LPARAM>("yyy'/'M'/'d' 'H':'m':'s"));
  SYSTEMTIME date = ItemDate(item);
  date.wMilliseconds = 0;
  SendMessageA(picker, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&date));
  SendMessageA(picker, WM_SETFONT, reinterpret_cast<WPARAM>(c->labelFont), 0);
  SetFocus(picker);
  SetWindowLongPtrA(picker, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&DateEditorProc));
  return picker;
}

HWND CreateEdit(OverviewControl* c, HWND w, const RECT& r, int code, const std::string& text) {
  DWORD style = WS_CHILD | WS_VISIBLE | WS_BORDER | ES_AUTOHSCROLL;
  if (code == kMemo) style |= ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN;
  HWND edit =
      CreateWindowExA(0, "Edit", text.c_str(), style, r.left, r.top, r.right - r.left,
                      r.bottom - r.top, w, reinterpret_cast<HMENU>(kEditorId), nullptr, nullptr);
  if (!edit) return nullptr;
  SetWindowLongPtrA(edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&EditEditorProc));
  SendMessageA(edit, WM_SETFONT, reinterpret_cast<WPARAM>(c->labelFont), 0);
  SendMessageA(edit, EM_SETSEL, 0, -1);
  SetFocus(edit);
  return edit;
}

LRESULT Open(OverviewControl* c, HWND w, const HitTestInfo* hit) {
  if (Send(w, OVM_GETWORKERTHREAD, 2)) return 0;
  if (EditorState* s = StateOf(c->editor)) s->flags &= ~kCommitting;
  Send(w, OVM_EDITITEMTEXT, 2);
  if (!hit || (c->styleCopy & 0x80) || hit->index < 0 || hit->index >= c->itemCount ||
      (hit->part != 3 && hit->part != 4))
    return 0;
  const Target t = FindTarget(c, w, *hit);
  if (!t.item) return 0;
  const int code = CodeOf(*hit);
  const OverviewControl* view = LiveControl(t.view);
  if (FileCode(code) && ((view && view->contentMode == OVMODE_ICONALBUM) ||
                         t.item->containerType == 200 || t.item->containerType == 201))
    return 0;
  const bool picker = code == kDate && PickerAvailable();
  std::string text;
  if (!StartingText(t.item, code, picker, &text)) return 0;
  auto* state = new (std::nothrow) EditorState{*hit, picker ? kPicker : 0};
  if (!state) return 0;
  HWND editor =
      picker ? CreatePicker(c, w, hit->rect, t.item) : CreateEdit(c, w, hit->rect, code, text);
  if (!editor) {
    delete state;
    return 0;
  }
  SetWindowLongPtrA(editor, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(state));
  c->editor = editor;
  return 1;
}

std::string EditorText(HWND editor) {
  std::string text(static_cast<size_t>(GetWindowTextLengthA(editor)) + 1, '\0');
  text.resize(
      static_cast<size_t>(GetWindowTextA(editor, text.data(), static_cast<int>(text.size()))));
  return text;
}

int RenameBox(OverviewControl* c, HWND w, int textId) {
  char text[128] = "", caption[64] = "";
  LoadStringA(c->resourceInstance, static_cast<UINT>(textId), text, sizeof text);
  LoadStringA(c->resourceInstance, 10115, caption, sizeof caption);
  return CommandBox(w, text, caption, MB_OK | MB_ICONEXCLAMATION);
}

// Gives the item's file the path the text names; true when the file moved. An existing target
// is refused: nothing is ever replaced by an edit.
bool RenameItemFile(OverviewControl* c, HWND w, const Target& t, int code,
                    const std::string& text) {
  const std::string oldPath = t.item->path ? t.item->path : "";
  std::string newPath;
  if (code == kFileName) {
    newPath = oldPath.substr(0, t.item->nameOffset) + text;
  } else if (code == kFolder) {
    std::string folder = text + '\0';
    folder.resize(folder.size() + 1);
    kqModifyFolder(folder.data(), 1);
    newPath = std::string(folder.c_str()) + (t.item->name ? t.item->name : "");
  } else {
    newPath = text;
  }
  if (newPath.size() > kMaxPath) {
    RenameBox(c, w, 10034);
    return false;
  }
  std::string from = oldPath + '\0', to = newPath + '\0';
  if (kqFileExist(from.data()) != 1 || kqFileExist(to.data()) != 0) return false;
  from.push_back('\0');
  to.push_back('\0');
  SHFILEOPSTRUCTA op{};
  op.hwnd = w;
  op.wFunc = FO_RENAME;
  op.pFrom = from.c_str();
  op.pTo = to.c_str();
  op.fFlags = FOF_SILENT | FOF_ALLOWUNDO | FOF_FILESONLY;
  if (SHFileOperationA(&op) != 0 || op.fAnyOperationsAborted || kqFileExist(from.data()) != 0 ||
      kqFileExist(to.data()) != 1)
    return false;
  ChangeFileRecord change{0, FO_RENAME, from.data(), to.data()};
  Send(t.view, OVM_CHANGEFILE, 0, reinterpret_cast<LPARAM>(&change));
  return true;
}

// Replaces a text field with `text` (empty: no text); false without memory.
bool ReplaceField(const TextField& f, const std::string& text) {
  LPSTR copy = text.empty() ? nullptr : CopyControlText(text.c_str());
  if (!text.empty() && !copy) return false;
  const int length = text.empty() ? 0 : static_cast<int>(text.size()) + 1;
  kqFree(*f.text);
  *f.text = copy;
  if (f.length32) *f.length32 = static_cast<DWORD>(length);
  if (f.length16) *f.length16 = static_cast<WORD>(length);
  return true;
}

// Writes the edit into the item (a picked or typed date, a file renamed, a text field
// replaced): true when the item changed.
bool Apply(OverviewControl* c, HWND w, HWND editor, const EditorState& s, const Target& t) {
  const int code = CodeOf(s.target);
  if ((s.flags & kPicker) && code == kDate) {
    SYSTEMTIME picked{};
    if (SendMessageA(editor, DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&picked)) != GDT_VALID)
      return false;
    ControlLock lock(t.view, OVMUTEX_FRAMEBUFFER);
    if (!lock) return false;
    SetItemDate(t.item, picked);
    return true;
  }
  std::string text = EditorText(editor);
  if (FileCode(code)) {
    if (text.empty()) {
      RenameBox(c, w, 10033);
      return false;
    }
    return RenameItemFile(c, w, t, code, text);
  }
  ControlLock lock(t.view, OVMUTEX_FRAMEBUFFER);
  if (!lock) return false;
  if (code == kDate) {
    // The calendar's reading of a typed date (two-digit years completed, fields kept where
    // the text gives none), starting from the item's date and time.
    SYSTEMTIME date = ItemDate(t.item);
    if (kqGetDateFromText(text.data(), 0, &date)) {
      SetItemDate(t.item, date);
      t.item->shotHundredths = static_cast<BYTE>(date.wMilliseconds / 10);
    }
    return true;
  }
  TextField field;
  if (!FieldOf(t.item, code, &field)) return false;
  if (code == kLinkName && !text.empty() && t.item->linkPath)
    text = std::string(static_cast<LPCSTR>(t.item->linkPath), FilePart(t.item->linkPath)) + text;
  return ReplaceField(field, text);
}

// A commit that changed the item closes the editor (1); so does one that cannot change
// anything (read-only, no item left: 0); otherwise the editor keeps the focus for a correction.
LRESULT Commit(OverviewControl* c, HWND w) {
  HWND editor = c->editor;
  EditorState* s = StateOf(editor);
  if (!s) return 0;
  s->flags |= kCommitting;
  bool changed = false, close = true;
  if (!(c->styleCopy & 0x80)) {
    const Target t = FindTarget(c, w, s->target);
    if (t.item) {
      changed = Apply(c, w, editor, *s, t);
      close = changed;
    }
    if (changed) {
      Send(t.view, OVM_SETMODIFIED, 1);
      Send(t.view, OVM_RESETITEMTHUMB, static_cast<WPARAM>(t.index));
    }
  }
  // A box of the commit runs a message loop: the editor may have gone meanwhile.
  if (c->editor != editor) return changed ? 1 : 0;
  s->flags &= ~kCommitting;
  if (close)
    Send(w, OVM_EDITITEMTEXT, 2);
  else
    SetFocus(editor);
  return changed ? 1 : 0;
}

LRESULT Close(OverviewControl* c, HWND w) {
  HWND editor = c->editor;
  if (!editor) return 0;
  EditorState* s = StateOf(editor);
  if (s && (s->flags & kCommitting)) return 0;
  c->editor = nullptr;
  SetWindowLongPtrA(editor, GWLP_USERDATA, 0);
  delete s;
  DestroyChildWindow(w, editor);
  return 1;
}

LRESULT OnEditItemText(OverviewControl* c, HWND w, UINT, WPARAM wp, LPARAM lp) {
  switch (LOWORD(wp)) {
    case 0:
      return Open(c, w, reinterpret_cast<const HitTestInfo*>(lp));
    case 1:
      return c->editor ? Commit(c, w) : 0;
    default:
      return Close(c, w);
  }
}

const OvRegister kEditorHandlers{{OVM_EDITITEMTEXT, &OnEditItemText}};

}  // namespace

bool EditingFilePath(const OverviewControl* control) {
  const EditorState* s = StateOf(control->editor);
  return s && FileCode(CodeOf(s->target));
}
