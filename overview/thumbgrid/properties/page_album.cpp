// The album page of the property sheet: the album name (the control's album memo, kept as a
// copy until the sheet applies it), the item count, the album size and the album file's path,
// size and times, refreshed every 300 ms once item 0 was shown.
#include <string.h>

#include <string>

#include "basekit.h"
#include "core.h"
#include "propsheet.h"
#include "uikit.h"

namespace {

// AlbumOf casts a PageRecord pointer straight to this type, so base has to stay the first member.
// memo and memoLength describe one buffer and are changed together in SetMemo.
struct AlbumPage {
  PageRecord base;
  DWORD memoLength;  // with the NUL; 0 = none
  char* memo;
  // Set while Refresh writes the controls, so that NameEdited does not take the page's own text
  // for typing.
  BYTE refreshing;
};

// The kind is checked before the cast, because the record of another page has no memo fields
// behind its base.
AlbumPage* AlbumOf(HWND page) {
  PageRecord* r = PageRecordOf(page);
  return r && r->kind == PROPPAGE_ALBUM ? reinterpret_cast<AlbumPage*>(r) : nullptr;
}

// bytes must not point into a->memo, which is freed first. Pointer and length are cleared before
// the allocation, so a length of 0 or a failed allocation leaves "no memo" and not a stale length.
void SetMemo(AlbumPage* a, const char* bytes, DWORD length) {
  kqFree(a->memo);
  a->memo = nullptr;
  a->memoLength = 0;
  if (!length || !kqAlloc(nullptr, static_cast<int>(length), &a->memo)) return;
  memcpy(a->memo, bytes, length);
  a->memoLength = length;
}

// Asks twice: without a buffer the answer is taken as the length, and the second call fills a
// buffer of just that size.
void ReadMemo(AlbumPage* a, HWND control) {
  const DWORD length = static_cast<DWORD>(kqSendMsg(control, OVM_GETALBUMMEMO, 0, 0));
  std::string bytes(length, '\0');
  if (length) kqSendMsg(control, OVM_GETALBUMMEMO, 0, reinterpret_cast<LPARAM>(bytes.data()));
  SetMemo(a, bytes.data(), length);
}

// Compares the lengths first and fetches the bytes only when both are equal and not 0.
bool MemoModified(AlbumPage* a) {
  HWND control = a->base.state->control;
  const DWORD length = static_cast<DWORD>(kqSendMsg(control, OVM_GETALBUMMEMO, 0, 0));
  if (length != a->memoLength) return true;
  if (!length) return false;
  std::string bytes(length, '\0');
  kqSendMsg(control, OVM_GETALBUMMEMO, 0, reinterpret_cast<LPARAM>(bytes.data()));
  return !a->memo || memcmp(bytes.data(), a->memo, length) != 0;
}

void EnableIds(HWND page, const int* ids, int count, bool on) {
  for (int i = 0; i < count; ++i) EnableWindow(GetDlgItem(page, ids[i]), on);
}

void Refresh(AlbumPage* a) {
  HWND page = a->base.page;
  PropertySheetState* state = a->base.state;
  HWND control = state->control;
  a->refreshing = 1;
  SendDlgItemMessageA(page, 10256, EM_SETREADONLY, state->readOnly, 0);
  // strnlen stops at the NUL or at memoLength, so a memo stored without a NUL is not read past its
  // end.
  const std::string memo = a->memo ? std::string(a->memo, strnlen(a->memo, a->memoLength)) : "";
  ShowText(page, 10256, memo.c_str());
  char text[MAX_PATH + 64];
  wsprintfA(text, "%d", static_cast<int>(kqSendMsg(control, OVM_GETITEMCOUNT, 0, 0)));
  ShowText(page, 10257, text);
  FormatByteSize(static_cast<DWORD>(kqSendMsg(control, OVM_GETALBUMFILESIZE, 0, 0)), text);
  ShowText(page, 10258, text);

  OverviewControl* c = LiveControl(control);
  static const int kPathIds[] = {10260, 10261, 10404, 10405};
  char path[MAX_PATH + 1] = {};
  if (c && c->albumPath[0]) {
    EnableIds(page, kPathIds, 4, true);
    LPSTR name = nullptr;
    // name points into path, behind the last backslash. It is shown first and then cut off in
    // place, which leaves the folder: C:\pics\a.dat gives "a.dat" and "C:\pics\". Without a name
    // part the whole path goes into the name field and the folder field becomes empty.
    if (!GetFullPathNameA(c->albumPath, sizeof path, path, &name) || !name) name = path;
    ShowText(page, 10261, name);
    *name = '\0';
    ShowText(page, 10260, path);
  } else {
    EnableIds(page, kPathIds, 4, false);
    ShowText(page, 10260, "");
    ShowText(page, 10261, "");
  }
  static const int kFileIds[] = {10262, 10263, 10264, 10265, 10406, 10407, 10408, 10409};
  BY_HANDLE_FILE_INFORMATION info{};
  // The file fields need a live control, an open album file and a successful query; if one is
  // missing, they are disabled and blanked.
  const bool open = c && c->albumFile && kqGetFileInformationByHandleMem(c->albumFile, &info);
  EnableIds(page, kFileIds, 8, open);
  if (open) {
    FormatByteSize(info.nFileSizeLow, text);
    ShowText(page, 10262, text);
    FormatLocalFileTime(info.ftCreationTime, true, text);
    ShowText(page, 10263, text);
    FormatLocalFileTime(info.ftLastWriteTime, true, text);
    ShowText(page, 10264, text);
    FormatLocalFileTime(info.ftLastAccessTime, false, text);
    ShowText(page, 10265, text);
  } else {
    for (int id = 10262; id <= 10265; ++id) ShowText(page, id, "");
  }
  a->refreshing = 0;
}

void Create(HWND page, LPARAM init) {
  // 256 characters and the NUL fit into the 260 bytes that NameEdited reads.
  SendDlgItemMessageA(page, 10256, EM_LIMITTEXT, 256, 0);
  SendDlgItemMessageA(page, 10260, EM_LIMITTEXT, 256, 0);
  SendDlgItemMessageA(page, 10261, EM_LIMITTEXT, 256, 0);
  auto* a = reinterpret_cast<AlbumPage*>(MakePageRecord(page, init, sizeof(AlbumPage)));
  if (!a) return;
  // The copy has to be filled before PPM_SHOWITEM, whose handler displays it. The 1 asks for a
  // single refresh and starts no timer.
  ReadMemo(a, a->base.state->control);
  SendMessageA(page, PPM_SHOWITEM, 1, 0);
  FinishPageInit(&a->base, init, GetDlgItem(page, 10256), true);
}

void NameEdited(AlbumPage* a, WPARAM wParam) {
  HWND page = a->base.page;
  const int code = HIWORD(wParam);
  if (code == EN_SETFOCUS) SetPageFocus(&a->base, GetDlgItem(page, 10256));
  if ((code != EN_CHANGE && code != EN_UPDATE && code != 0) || a->refreshing) return;
  char text[260] = {};
  const int length = GetDlgItemTextA(page, 10256, text, sizeof text);
  // The stored length counts the NUL, so "abc" gives 4; an emptied field gives 0, which SetMemo
  // turns into no memo.
  SetMemo(a, text, length > 0 ? static_cast<DWORD>(length) + 1 : 0);
  SendMessageA(a->base.state->sheet, PPM_CHANGED, 0, 0);
}

}  // namespace

void FormatByteSize(DWORD bytes, char* out) {
  // Below 1048576 bytes the value is in units of 1024, from there on in units of 1048576; the unit
  // text further down tests the same limit and must change with it.
  double value = bytes < 1048576 ? bytes / 1024.0 : bytes / 1048576.0;
  char number[200] = {};
  kqDoubleToChar(1, &value, 3, 0, -2, number);
  size_t n = strlen(number);
  if (n && number[n - 1] == '.') number[n - 1] = '\0';
  char digits[16];
  wsprintfA(digits, "%lu", static_cast<unsigned long>(bytes));
  std::string grouped;
  const size_t count = strlen(digits);
  for (size_t i = 0; i < count; ++i) {
    // A comma goes in wherever the number of digits left is a multiple of 3: for 1234567 that is
    // before i = 1 (6 left) and i = 4 (3 left), giving 1,234,567.
    if (i && (count - i) % 3 == 0) grouped += ',';
    grouped += digits[i];
  }
  wsprintfA(out, bytes < 1048576 ? "%sKB (" : "%sMB (", number);
  strcat(out, grouped.c_str());
  strcat(out, "ﾊﾞｲﾄ)");
}

void FormatLocalFileTime(const FILETIME& time, bool clock, char* out) {
  FILETIME local{};
  SYSTEMTIME t{};
  FileTimeToLocalFileTime(&time, &local);
  FileTimeToSystemTime(&local, &t);
  if (clock)
    wsprintfA(out, "%d年%d月%d日 %d:%d:%d", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute,
              t.wSecond);
  else
    wsprintfA(out, "%d年%d月%d日", t.wYear, t.wMonth, t.wDay);
}

// Hands out the page's own buffer, which the next name edit or the page's end frees, so the caller
// must use or copy it at once. Without a memo the result is still true, with length 0 and a null
// pointer.
bool AlbumPageMemo(HWND albumPage, DWORD* length, const char** bytes) {
  AlbumPage* a = AlbumOf(albumPage);
  if (!a) return false;
  *length = a->memoLength;
  *bytes = a->memo;
  return true;
}

INT_PTR CALLBACK AlbumPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    Create(page, lParam);
    return FALSE;
  }
  AlbumPage* a = AlbumOf(page);
  // Messages can arrive before WM_INITDIALOG has made the record.
  if (!a) return FALSE;
  // A dialog procedure passes a result back through DWLP_MSGRESULT, which counts only if TRUE is
  // returned.
  auto answer = [&](LRESULT value) {
    SetWindowLongPtrA(page, DWLP_MSGRESULT, value);
    return TRUE;
  };
  switch (message) {
    case WM_TIMER:
      if (wParam == 1) Refresh(a);
      return TRUE;
    case PPM_SHOWITEM:
      if (wParam)
        Refresh(a);
      else
        SetTimer(page, 1, 300, nullptr);
      return answer(1);
    case PPM_QUERYMODIFIED:
      // Writes only a 1 and leaves the caller's flag alone otherwise. A hook that returns nonzero
      // replaces the comparison.
      if (!CallPageHook(&a->base, message, wParam, lParam) && MemoModified(a))
        *reinterpret_cast<int*>(wParam) = 1;
      return answer(1);
    case WM_COMMAND:
      if (LOWORD(wParam) == 10256 && !CallPageHook(&a->base, message, wParam, lParam)) {
        NameEdited(a, wParam);
        return TRUE;
      }
      return GenericPageProc(page, message, wParam, lParam);
    case WM_DESTROY:
      // The hook runs first, while the memo and the timer still exist.
      CallPageHook(&a->base, message, wParam, lParam);
      KillTimer(page, 1);
      kqFree(a->memo);
      a->memo = nullptr;
      return FALSE;
    default:
      return GenericPageProc(page, message, wParam, lParam);
  }
}
