// The image open and save dialogs answered through the modal hook as a person would: typing
// a name, choosing a type, selecting files in the list and pressing OK or Cancel.
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/stat.h>

#include <functional>
#include <string>
#include <vector>

#include "child_process.h"
#include "message_pump.h"
#include "modal_support.h"
#include "picdialogs.h"
#include "thumbgrid.h"

namespace imagefiledlg_test {  // one unity batch may hold several test files

namespace {

using Answer = std::function<void(HWND frame)>;

// Drives the real open and save dialogs from inside their modal loop and checks what they hand
// back. RunDialog installs a hook that passes the dialog's frame window to a callback, which
// types, selects and presses buttons; the call returns when the dialog has ended, and the test
// then inspects the request. A Request owns the buffers its structure points to, and the tests
// share one folder of small pictures. The preview tests also read the thumbnail control's own
// records, pumping messages until its delayed work shows.
void CALLBACK RunAnswer(HWND frame, int, void* user) { (*static_cast<Answer*>(user))(frame); }

// The hook gets the address of the local answer, so it is removed before that object goes out of
// scope. An answer has to press OK or Cancel itself to end the dialog.
int RunDialog(bool save, ImageFileRequest* r, Answer answer) {
  PfSetModalHook(RunAnswer, &answer);
  const int result = save ? kqImage_GetSaveFileName(r) : kqImage_GetOpenFileName(r);
  PfSetModalHook(nullptr, nullptr);
  return result;
}

using pftest::DlgItemText;

// BM_CLICK makes the button notify its parent as a mouse click does, and the send returns after
// the dialog has handled it.
void Press(HWND frame, int id) { SendDlgItemMessageA(frame, id, BM_CLICK, 0, 0); }

// Chooses entry `index` of the type combo as a person would.
void ChooseType(HWND frame, int index) {
  HWND combo = GetDlgItem(frame, cmb1);
  SendMessageA(combo, CB_SETCURSEL, index, 0);
  // CB_SETCURSEL does not notify the parent, so the change is announced by hand.
  SendMessageA(frame, WM_COMMAND, MAKEWPARAM(cmb1, CBN_SELCHANGE), reinterpret_cast<LPARAM>(combo));
}

// A folder of the test with three small pictures a.bmp, b.bmp, c.bmp.
const std::string& PictureFolder() {
  // Kept for the whole run: requests hold a pointer into this string as their initial folder, and
  // later calls skip writing the files again.
  static std::string suite;
  if (!suite.empty()) return suite;
  const std::string folder = pftest::TestDataFolder() + "/pictures";
  mkdir(folder.c_str(), 0700);
  // A 2 x 2 24-bit BMP.
  const unsigned char bmp[] = {'B', 'M', 70, 0, 0,   0, 0, 0, 0, 0, 54, 0,   0, 0, 40, 0, 0,  0,
                               2,   0,   0,  0, 2,   0, 0, 0, 1, 0, 24, 0,   0, 0, 0,  0, 16, 0,
                               0,   0,   0,  0, 0,   0, 0, 0, 0, 0, 0,  0,   0, 0, 0,  0, 0,  0,
                               255, 0,   0,  0, 255, 0, 0, 0, 0, 0, 0,  255, 0, 0, 0,  0};
  for (const char* name : {"a.bmp", "b.bmp", "c.bmp"})
    if (FILE* f = fopen((folder + "/" + name).c_str(), "wb")) {
      fwrite(bmp, 1, sizeof bmp, f);
      fclose(f);
    }
  char path[MAX_PATH];
  suite = PfFromLinuxPath(folder.c_str(), path, sizeof path) ? path : "";
  return suite;
}

// The structure points into this object's own vector and file buffer, so a copy would still refer
// to the original's. Pass it by reference.
struct Request {
  std::vector<INT> types;
  char file[MAX_PATH] = "";
  ImageFileRequest r{};
  // fileSize may be smaller than the real buffer, to act as a caller with little room. filterIndex
  // counts the types from 1; in the open dialog 0 stands for all formats.
  Request(std::vector<INT> t, INT filterIndex, const char* name = "", DWORD fileSize = MAX_PATH)
      : types(std::move(t)) {
    snprintf(file, sizeof file, "%s", name);
    r.size = IMAGEFILEREQUEST_SIZE;
    r.typeCount = static_cast<INT>(types.size());
    r.types = types.data();
    r.filterIndex = filterIndex;
    r.file = file;
    r.fileSize = fileSize;
    r.initialFolder = PictureFolder().c_str();
  }
};

// A path without a backslash is returned whole. Searching for the plain byte is enough for the
// ASCII file names used here.
std::string NamePart(const char* path) {
  const char* slash = strrchr(path, '\\');
  return slash ? slash + 1 : path;
}

TEST(SaveDialog, FixesTheExtensionToTheChosenType) {
  struct Case {
    const char* what;
    const char* initial;  // the request's name
    // In the last row 3 bytes hold just "ab" and its NUL, so ".jpg" cannot be added and the name
    // stays as it is.
    DWORD fileSize;
    const char* typed;  // null: keep what the dialog shows
    const char* defaultExtension;
    DWORD flags;
    DWORD ownFlags;
    const char* shown;  // the name edit when the dialog opens
    // Empty means that the row presses Cancel and checks nothing but the name shown at the start.
    const char* saved;  // the chosen file's name
  } cases[] = {
      {.what = "JPEG chosen: a png name becomes jpg",
       .initial = "",
       .fileSize = MAX_PATH,
       .typed = "photo.png",
       .shown = "",
       .saved = "photo.jpg"},
      {.what = "with the preview template",
       .initial = "",
       .fileSize = MAX_PATH,
       .typed = "photo.png",
       .ownFlags = IMAGEFILE_PREVIEW,
       .shown = "",
       .saved = "photo.jpg"},
      {.what = "a name without extension gets it",
       .initial = "",
       .fileSize = MAX_PATH,
       .typed = "photo",
       .shown = "",
       .saved = "photo.jpg"},
      {.what = "a default extension leaves the text",
       .initial = "",
       .fileSize = MAX_PATH,
       .typed = "photo.png",
       .defaultExtension = "png",
       .shown = "",
       .saved = "photo.png"},
      {.what = "the initial name is fixed before",
       .initial = "photo.bmp",
       .fileSize = MAX_PATH,
       .shown = "photo.jpg",
       .saved = "photo.jpg"},
      {.what = "an initial name without room stays",
       .initial = "ab",
       .fileSize = 3,
       .shown = "ab",
       .saved = ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Filter index 2 picks the second type, JPEG, so the corrected names end in jpg.
    Request q({IMGTYPE_PNG, IMGTYPE_JPEG}, 2, c.initial, c.fileSize);
    q.r.defaultExtension = c.defaultExtension;
    q.r.flags = c.flags;
    q.r.ownFlags = c.ownFlags;
    std::string shown;
    const int chosen = RunDialog(true, &q.r, [&](HWND frame) {
      // Read before anything is typed, because this is the name the dialog itself prepared.
      shown = DlgItemText(frame, edt1);
      if (c.typed) SetDlgItemTextA(frame, edt1, c.typed);
      Press(frame, c.saved[0] ? IDOK : IDCANCEL);
    });
    EXPECT_EQ(shown, c.shown);
    if (!c.saved[0]) continue;
    ASSERT_EQ(chosen, 1);
    EXPECT_EQ(NamePart(q.file), c.saved);
    EXPECT_EQ(q.r.filterIndex, 2);
  }
}

TEST(SaveDialog, ChangingTheTypeFixesTheNameAtOnce) {
  // The second pass allows several files; the name edit must then be left alone, as the
  // expectation below shows.
  for (DWORD flags : {0u, static_cast<DWORD>(OFN_ALLOWMULTISELECT)}) {
    Request q({IMGTYPE_PNG, IMGTYPE_JPEG, IMGTYPE_BITMAP}, 1);
    q.r.flags = flags;
    std::string after;
    RunDialog(true, &q.r, [&](HWND frame) {
      SetDlgItemTextA(frame, edt1, "photo.png");
      // The save dialog's combo has no entry for all formats, so position 2 is the third type,
      // BITMAP, and comes back as filter index 3. It is reported even though the dialog is
      // cancelled.
      ChooseType(frame, 2);
      after = DlgItemText(frame, edt1);
      Press(frame, IDCANCEL);
    });
    EXPECT_EQ(after, flags ? "photo.png" : "photo.bmp");
    EXPECT_EQ(q.r.filterIndex, 3);
  }
}

TEST(OpenDialog, TypesWithoutNamesLeaveTheListAndTheFilterTogether) {
  // 9999 is a type without a name. It must vanish from the caller's array too, with JPEG moving up
  // to position 1, or combo positions and types would no longer agree.
  Request q({IMGTYPE_PNG, 9999, IMGTYPE_JPEG}, 0);
  q.r.ownFlags = IMAGEFILE_PREVIEW;
  int entries = 0;
  std::string after;
  RunDialog(false, &q.r, [&](HWND frame) {
    entries = static_cast<int>(SendDlgItemMessageA(frame, cmb1, CB_GETCOUNT, 0, 0));
    SetDlgItemTextA(frame, edt1, "x.png");
    ChooseType(frame, 2);  // all formats, PNG, JPEG
    after = DlgItemText(frame, edt1);
    Press(frame, IDCANCEL);
  });
  EXPECT_EQ(q.r.typeCount, 2);
  EXPECT_EQ(q.types[0], IMGTYPE_PNG);
  EXPECT_EQ(q.types[1], IMGTYPE_JPEG);
  // Two remaining types plus the leading entry for all formats. That entry is position 0, so JPEG
  // at position 2 is also filter index 2.
  EXPECT_EQ(entries, 3);
  EXPECT_EQ(after, "x.jpg");
  EXPECT_EQ(q.r.filterIndex, 2);

  // A single type gets no extra entry for all formats, and the filter index 3, beyond the list,
  // comes back as 0.
  Request one({IMGTYPE_PNG}, 3);
  RunDialog(false, &one.r, [&](HWND frame) {
    entries = static_cast<int>(SendDlgItemMessageA(frame, cmb1, CB_GETCOUNT, 0, 0));
    Press(frame, IDCANCEL);
  });
  EXPECT_EQ(entries, 1);
  EXPECT_EQ(one.r.filterIndex, 0);

  // With no usable type the call must answer 0 without showing a dialog. Should one open after
  // all, the answer records a failure and cancels it so that the test can go on.
  Request none({9999, 9998}, 0), empty({}, 0);
  const Answer unexpected = [](HWND frame) {
    ADD_FAILURE() << "a dialog opened";
    Press(frame, IDCANCEL);
  };
  EXPECT_EQ(RunDialog(false, &none.r, unexpected), 0);
  EXPECT_EQ(RunDialog(true, &none.r, unexpected), 0);
  EXPECT_EQ(RunDialog(false, &empty.r, unexpected), 0);
}

// The hook dialog: the frame's child holding the preview control.
HWND PreviewOf(HWND frame) {
  HWND found = nullptr;
  // EnumChildWindows visits nested children as well, while GetDlgItem looks at direct children
  // only, so each window is tried as the possible parent. Returning FALSE stops the walk at the
  // first hit.
  EnumChildWindows(
      frame,
      [](HWND child, LPARAM out) -> BOOL {
        HWND preview = GetDlgItem(child, IDC_IMAGEFILE_PREVIEW);
        if (preview) *reinterpret_cast<HWND*>(out) = preview;
        return preview == nullptr;
      },
      reinterpret_cast<LPARAM>(&found));
  return found;
}

// The preview's slots: the item record and the path of each (under the item mutex).
std::vector<std::pair<const OverviewItem*, std::string>> Slots(HWND preview) {
  std::vector<std::pair<const OverviewItem*, std::string>> slots;
  auto mutex = reinterpret_cast<HANDLE>(SendMessageA(preview, OVM_OPENMUTEX, OVMUTEX_ITEM, 0));
  const auto* c = reinterpret_cast<const OverviewControl*>(GetWindowLongPtrA(preview, 0));
  for (int i = 0; c && i < c->itemCount; ++i) {
    const OverviewItem* item = c->items[i];
    // A slot without an item or path gives an empty name. The path is copied while the mutex is
    // held; the record's address is kept just for comparing identity.
    slots.emplace_back(item, item && item->path ? NamePart(item->path) : "");
  }
  SendMessageA(preview, OVM_CLOSEMUTEX, reinterpret_cast<WPARAM>(mutex), 0);
  return slots;
}

void Select(HWND frame, std::initializer_list<int> rows) {
  HWND list = GetDlgItem(frame, lst1);
  LVITEMA none{};
  none.stateMask = LVIS_SELECTED;
  // Index -1 addresses all rows, and the mask with a zero state clears their selection first.
  SendMessageA(list, LVM_SETITEMSTATE, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&none));
  for (int row : rows) {
    LVITEMA item{};
    item.stateMask = item.state = LVIS_SELECTED;
    SendMessageA(list, LVM_SETITEMSTATE, row, reinterpret_cast<LPARAM>(&item));
  }
}

TEST(OpenDialog, PreviewFollowsTheSelectionAndKeepsBuiltThumbnails) {
  Request q({IMGTYPE_BITMAP, IMGTYPE_JPEG}, 0);
  q.r.flags = OFN_ALLOWMULTISELECT;
  q.r.ownFlags = IMAGEFILE_PREVIEW | IMAGEFILE_PREVIEWON;
  RunDialog(false, &q.r, [&](HWND frame) {
    HWND preview = PreviewOf(frame);
    ASSERT_NE(preview, nullptr);
    // Remembered because the number of slots must not change with the selection.
    const size_t slotCount = Slots(preview).size();
    ASSERT_GE(slotCount, 2u);
    Select(frame, {0, 1});                    // a.bmp, b.bmp
    // Selecting just starts a delay; the slots are filled by a timer that needs the message loop,
    // which the wait below runs.
    EXPECT_EQ(Slots(preview)[0].second, "");  // not before the timer
    ASSERT_TRUE(pftest::PumpMessagesUntil([&] { return Slots(preview)[1].second == "b.bmp"; }));
    EXPECT_EQ(Slots(preview)[0].second, "a.bmp");
    const OverviewItem* b = Slots(preview)[1].first;

    Select(frame, {1, 2});  // b.bmp, c.bmp: b moves to the first slot, a goes
    ASSERT_TRUE(pftest::PumpMessagesUntil([&] { return Slots(preview)[1].second == "c.bmp"; }));
    const auto slots = Slots(preview);
    EXPECT_EQ(slots[0].second, "b.bmp");
    // Comparing addresses shows that the thumbnail was moved and not built anew, which equal names
    // alone would not prove.
    EXPECT_EQ(slots[0].first, b);  // the same record, not read again
    EXPECT_EQ(slots.size(), slotCount);
    for (size_t i = 2; i < slots.size(); ++i) EXPECT_EQ(slots[i].second, "");

    // CheckDlgButton changes the box without notifying, so the WM_COMMAND that a click would cause
    // is sent to the dialog that holds the preview.
    CheckDlgButton(GetParent(preview), IDC_IMAGEFILE_PREVIEWON, BST_UNCHECKED);
    SendMessageA(GetParent(preview), WM_COMMAND, IDC_IMAGEFILE_PREVIEWON, 0);
    Press(frame, IDCANCEL);
  });
  EXPECT_EQ(q.r.ownFlags, static_cast<DWORD>(IMAGEFILE_PREVIEW));  // the box's last state
}

}  // namespace

namespace {

// Gives an empty string while the control reports no album, as the buffer starts empty.
std::string AlbumPathOf(HWND control) {
  char path[MAX_PATH] = "";
  SendMessageA(control, OVM_GETALBUMPATH, 0, reinterpret_cast<LPARAM>(path));
  return NamePart(path);
}

TEST(OpenDialog, AlbumPreviewOpensAnAlbumAndShowsAPictureAgain) {
  ASSERT_NE(LoadLibraryA("thumbgrid"), nullptr);
  // A temporary window to which nothing is added saves the album file that the dialog will
  // preview.
  HWND maker = CreateWindowExA(0, OVERVIEW_CLASS, "", WS_OVERLAPPEDWINDOW, 0, 0, 400, 300, nullptr,
                               nullptr, nullptr, nullptr);
  SendMessageA(maker, OVM_SETERRORMODE, 1, 0);
  // The file stays in the shared folder. It sorts after the three bitmaps, so rows 0 to 2 still
  // mean the same pictures for other tests.
  const std::string album = PictureFolder() + "\\x.alf";
  ASSERT_EQ(SendMessageA(maker, OVM_SAVEALBUM, 0, reinterpret_cast<LPARAM>(album.c_str())), 1);
  DestroyWindow(maker);

  Request q({IMGTYPE_BITMAP, 900}, 0);
  q.r.ownFlags = IMAGEFILE_PREVIEW | IMAGEFILE_PREVIEWON | IMAGEFILE_ALBUMPREVIEW;
  RunDialog(false, &q.r, [&](HWND frame) {
    HWND preview = PreviewOf(frame);
    ASSERT_NE(preview, nullptr);
    // Kept for comparison: opening an album must not alter the preview control's window style.
    const LONG style = GetWindowLongA(preview, GWL_STYLE);
    Select(frame, {3});  // a.bmp, b.bmp, c.bmp, x.alf
    EXPECT_TRUE(pftest::PumpMessagesUntil([&] { return AlbumPathOf(preview) == "x.alf"; }));
    EXPECT_EQ(GetWindowLongA(preview, GWL_STYLE), style);
    // Going back to a picture must leave the album view, which shows when the first slot names
    // a.bmp again.
    Select(frame, {0});
    EXPECT_TRUE(pftest::PumpMessagesUntil([&] {
      const auto slots = Slots(preview);
      return !slots.empty() && slots[0].second == "a.bmp";
    }));
    Press(frame, IDCANCEL);
  });
}

}  // namespace

}  // namespace imagefiledlg_test
