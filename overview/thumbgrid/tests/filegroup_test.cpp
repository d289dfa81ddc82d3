// File-group settings: accepted types, type offset, quiet mode, the Esc probe and the
// save-format records.
#include <gtest/gtest.h>

#include <vector>

#include "core.h"

namespace filegroup_test {  // one unity batch may hold several test files

namespace {

// The window is made by the member initializer and destroyed with the struct, so each test starts
// with fresh settings.
struct Control {
  HWND window = CreateWindowExA(0, OVERVIEW_CLASS, "", WS_OVERLAPPEDWINDOW, 0, 0, 300, 200, nullptr,
                                nullptr, nullptr, nullptr);
  ~Control() { DestroyWindow(window); }
  LRESULT Send(UINT message, WPARAM w = 0, LPARAM l = 0) {
    return kqSendMsg(window, message, w, l);
  }
};

TEST(FileGroup, AcceptedTypesAreSetComparedAndSearched) {
  Control c;
  ASSERT_TRUE(c.window);
  // Deliberately unsorted: the getter must return the caller's order (6, 1), while the search uses
  // a separate sorted copy.
  INT types[] = {6, 1, 3};
  EXPECT_EQ(c.Send(OVM_SETIMAGETYPES, 3, reinterpret_cast<LPARAM>(types)), 1);
  EXPECT_EQ(c.Send(OVM_ISTYPEACCEPTED, 3), 1);  // makes the sorted copy
  INT* sorted = LiveControl(c.window)->acceptedTypesSorted;
  EXPECT_EQ(c.Send(OVM_SETIMAGETYPES, 3, reinterpret_cast<LPARAM>(types)), 1);
  EXPECT_EQ(LiveControl(c.window)->acceptedTypesSorted, sorted);  // the same list keeps it
  for (INT type : {1, 3, 6}) EXPECT_EQ(c.Send(OVM_ISTYPEACCEPTED, type), 1) << type;
  for (INT type : {0, 2, 5, 7}) EXPECT_EQ(c.Send(OVM_ISTYPEACCEPTED, type), 0) << type;
  INT out[2] = {};
  // Without a buffer the answer is the number of types, 3; with room for two it is the number
  // copied.
  EXPECT_EQ(c.Send(OVM_GETIMAGETYPES, 0, 0), 3);
  EXPECT_EQ(c.Send(OVM_GETIMAGETYPES, 2, reinterpret_cast<LPARAM>(out)), 2);
  EXPECT_EQ(out[0], 6);
  EXPECT_EQ(out[1], 1);
  // A count without a list and a negative count are refused, but a count of 0 needs no list and
  // clears the types. After that no type is accepted.
  EXPECT_EQ(c.Send(OVM_SETIMAGETYPES, 2, 0), 0);
  EXPECT_EQ(c.Send(OVM_SETIMAGETYPES, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(types)), 0);
  EXPECT_EQ(c.Send(OVM_SETIMAGETYPES, 0, 0), 1);
  for (INT type : {1, 3, 6}) EXPECT_EQ(c.Send(OVM_ISTYPEACCEPTED, type), 0) << type;
}

TEST(FileGroup, SimpleSettingsAndTheTypeOffset) {
  Control c;
  EXPECT_EQ(c.Send(OVM_GETMODE), OVMODE_ALBUM);
  // The setter returns the value before the call. 1000 answers 0, then 0 answers 1000 without
  // replacing it, so 5 still answers 1000.
  EXPECT_EQ(c.Send(OVM_SETALBUMTYPEOFFSET, 1000), 0);
  EXPECT_EQ(c.Send(OVM_SETALBUMTYPEOFFSET, 0), 1000);  // 0 is not stored
  EXPECT_EQ(c.Send(OVM_SETALBUMTYPEOFFSET, 5), 1000);
  // The bit 0x10000 is not kept: 0x10011 reads back as 0x11.
  EXPECT_EQ(c.Send(OVM_SETDUPCHECK, 0x10011), 0);
  EXPECT_EQ(c.Send(OVM_GETDUPCHECK), 0x11);
  EXPECT_EQ(c.Send(OVM_SETIMAGESPERFILE, 7), 1);
  EXPECT_EQ(c.Send(OVM_GETIMAGESPERFILE), 7);
  EXPECT_EQ(c.Send(OVM_SETREADFLAGS, ALBFLAG_FOLDERPATHS | ALBFLAG_TYPEEX), 1);
  EXPECT_EQ(c.Send(OVM_GETREADFLAGS), ALBFLAG_FOLDERPATHS | ALBFLAG_TYPEEX);
  EXPECT_EQ(c.Send(OVM_SETERRORMODE, 1), 0);
  EXPECT_EQ(c.Send(OVM_SETERRORMODE, 1), 1);
  EXPECT_EQ(c.Send(OVM_SETERRORMODE, 0), 1);
  // The mode is written straight into the record. In this mode the offset is only reported: 9
  // answers 5, and the next call still answers 5.
  LiveControl(c.window)->contentMode = OVMODE_ICONALBUM;
  EXPECT_EQ(c.Send(OVM_SETALBUMTYPEOFFSET, 9), 5);
  EXPECT_EQ(c.Send(OVM_SETALBUMTYPEOFFSET, 0), 5);
}

TEST(FileGroup, EscapeIsReportedOnceAndOtherKeysStayQueued) {
  Control c;
  PostMessageA(c.window, WM_KEYDOWN, VK_ESCAPE, 0);
  EXPECT_EQ(c.Send(OVM_CHECKESCAPE), 1);
  // Reading the cancel flag clears it, hence 1 and then 0.
  EXPECT_EQ(c.Send(OVM_GETCANCEL), 1);
  EXPECT_EQ(c.Send(OVM_GETCANCEL), 0);
  MSG msg;
  // The probe has taken the Esc message out of the queue, whereas the 'A' below must still be
  // there afterwards.
  EXPECT_FALSE(PeekMessageA(&msg, c.window, WM_KEYDOWN, WM_KEYUP, PM_NOREMOVE));
  PostMessageA(c.window, WM_KEYDOWN, 'A', 0);
  EXPECT_EQ(c.Send(OVM_CHECKESCAPE), 0);
  ASSERT_TRUE(PeekMessageA(&msg, c.window, WM_KEYDOWN, WM_KEYUP, PM_REMOVE));
  EXPECT_EQ(msg.wParam, WPARAM('A'));
}

TEST(FileGroup, SaveOptionsExchangeOnlyWhatTheSizeSays) {
  Control c;
  SaveOptions process{SAVEOPTIONS_SIZE};
  // With wParam 1 the process-wide record is meant, with 0 the control's own. The size has to be
  // set before either call.
  ASSERT_EQ(c.Send(OVM_GETSAVEOPTIONS, 1, reinterpret_cast<LPARAM>(&process)), 1);
  SaveOptions own = process;
  own.jpegQuality = 33;
  EXPECT_EQ(c.Send(OVM_SETSAVEOPTIONS, 0, reinterpret_cast<LPARAM>(&own)), 1);
  SaveOptions out{SAVEOPTIONS_SIZE};
  EXPECT_EQ(c.Send(OVM_GETSAVEOPTIONS, 0, reinterpret_cast<LPARAM>(&out)), 1);
  EXPECT_EQ(out.jpegQuality, 33);
  EXPECT_EQ(c.Send(OVM_GETSAVEOPTIONS, 1, reinterpret_cast<LPARAM>(&out)), 1);
  EXPECT_EQ(out.jpegQuality, process.jpegQuality);  // the process-wide record is untouched
  for (DWORD size : {0u, 3u, 17u, 0xFFFFFFFFu}) {
    // The same bad size is used for writing and reading, and both must refuse it.
    own.size = size;
    EXPECT_EQ(c.Send(OVM_SETSAVEOPTIONS, 0, reinterpret_cast<LPARAM>(&own)), 0) << size;
    EXPECT_EQ(c.Send(OVM_GETSAVEOPTIONS, 0, reinterpret_cast<LPARAM>(&own)), 0) << size;
  }
  // Eight bytes cover the size field and bmpFormat, four bytes each. So 77 is taken, while the
  // quality of 1 lies beyond them and the stored 33 stays.
  SaveOptions part{8, 77, 78};
  part.jpegQuality = 1;
  EXPECT_EQ(c.Send(OVM_SETSAVEOPTIONS, 0, reinterpret_cast<LPARAM>(&part)), 1);
  // Read back with the full size in `out`, so the fields that were not sent can be checked as
  // well.
  EXPECT_EQ(c.Send(OVM_GETSAVEOPTIONS, 0, reinterpret_cast<LPARAM>(&out)), 1);
  EXPECT_EQ(out.bmpFormat, 77);
  EXPECT_EQ(out.jpegQuality, 33);  // beyond the 8 bytes: kept
  EXPECT_EQ(c.Send(OVM_SETSAVEOPTIONS, 0, 0), 0);
}

}  // namespace

}  // namespace filegroup_test
