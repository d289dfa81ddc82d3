// The view control's classes and record: kinds by class, style and creation record, the
// accessors, the registered messages, unknown messages of the private range, the ini
// settings and the store files that live as long as the control.
#include <gtest/gtest.h>

#include <string>

#include "appcore.h"
#include "picwindow.h"
#include "picwindow_view.h"
#include "windows.h"

namespace view_control_test {  // one unity batch may hold several test files

namespace {

// The parent is the desktop because a WS_CHILD window needs one. The record travels as the
// creation parameter, and with a null param the control has only its class and style to go by. The
// caller destroys the window.
HWND MakeView(const char* cls, DWORD style, const ViewerCreateParam* param = nullptr) {
  return CreateWindowExA(0, cls, "", WS_CHILD | style, 0, 0, 300, 200, GetDesktopWindow(), nullptr,
                         nullptr, const_cast<ViewerCreateParam*>(param));
}

TEST(ViewControl, KindFollowsRecordClassAndStyle) {
  ViewerCreateParam preview{VIEWERCREATEPARAM_SIZE, nullptr, 7, CTLKIND_WMPREVIEW, nullptr};
  // Each row adds a stronger source. IVS_MULTI matters for the image class, the watermark class
  // outranks that style, and the kind in the creation record outranks both, as the last row shows.
  const struct {
    const char* cls;
    DWORD style;
    const ViewerCreateParam* param;
    LRESULT kind;
  } cases[] = {
      {IMAGEVIEW_CLASS, 0, nullptr, CTLKIND_SINGLE},
      {IMAGEVIEW_CLASS, IVS_MULTI, nullptr, CTLKIND_MULTI},
      {WATERMARKVIEW_CLASS, 0, nullptr, CTLKIND_WATERMARK},
      {WATERMARKVIEW_CLASS, IVS_MULTI, nullptr, CTLKIND_WATERMARK},
      {IMAGEVIEW_CLASS, IVS_MULTI, &preview, CTLKIND_WMPREVIEW},
  };
  for (const auto& c : cases) {
    HWND view = MakeView(c.cls, c.style, c.param);
    ASSERT_NE(view, nullptr) << c.cls;
    EXPECT_EQ(SendMessageA(view, IVM_GETKIND, 0, 0), c.kind) << c.cls << " " << c.style;
    DestroyWindow(view);
  }
}

TEST(ViewControl, CreationRecordNamesTheNotificationWindow) {
  HWND owner =
      CreateWindowExA(0, "STATIC", "", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  ViewerCreateParam param{VIEWERCREATEPARAM_SIZE, owner, 42, 0, nullptr};
  HWND view = MakeView(IMAGEVIEW_CLASS, 0, &param);
  int id = 0;
  // One message gives two answers: the window as the result and the id through the pointer. The id
  // starts at 0, so 42 can only have come from the control.
  EXPECT_EQ(
      reinterpret_cast<HWND>(SendMessageA(view, IVM_GETNOTIFY, 0, reinterpret_cast<LPARAM>(&id))),
      owner);
  EXPECT_EQ(id, 42);
  DestroyWindow(view);
  DestroyWindow(owner);
}

TEST(ViewControl, AccessorsKeepTheirValues) {
  HWND view = MakeView(IMAGEVIEW_CLASS, 0);
  // The setter answers the previous value, so the first call shows that a new control is not
  // silent and the second that the 1 was kept.
  EXPECT_EQ(SendMessageA(view, IVM_SETSILENT, 1, 0), 0);
  EXPECT_EQ(SendMessageA(view, IVM_SETSILENT, 0, 0), 1);
  SIZE limit{};
  EXPECT_EQ(SendMessageA(view, IVM_GETZOOMLIMIT, 0, reinterpret_cast<LPARAM>(&limit)), 1);
  EXPECT_EQ(limit.cx, 2000);
  EXPECT_EQ(limit.cy, 2000);
  // Without a SIZE to fill, the message answers 0 instead of 1.
  EXPECT_EQ(SendMessageA(view, IVM_GETZOOMLIMIT, 0, 0), 0);
  EXPECT_EQ(SendMessageA(view, IVM_GETCOLOR, 2, 0), 0xFF0000);
  // Setting a colour also answers the old one, here the system's window colour, before index 1
  // holds the new value.
  EXPECT_EQ(SendMessageA(view, IVM_SETCOLOR, 1, 0x123456), LRESULT(GetSysColor(COLOR_WINDOW)));
  EXPECT_EQ(SendMessageA(view, IVM_GETCOLOR, 1, 0), 0x123456);
  EXPECT_EQ(SendMessageA(view, IVM_GETCOLOR, 9, 0), 0);
  int data = 5;
  // This setter answers 1, not the previous value. The control hands back the same pointer, so the
  // data must outlive its use; here it is a local of the test.
  EXPECT_EQ(SendMessageA(view, IVM_SETOWNERDATA, 0, reinterpret_cast<LPARAM>(&data)), 1);
  EXPECT_EQ(SendMessageA(view, IVM_GETOWNERDATA, 0, 0), reinterpret_cast<LRESULT>(&data));
  EXPECT_EQ(SendMessageA(view, IVM_SETMODIFIED, 1, 0), 0);
  EXPECT_EQ(SendMessageA(view, IVM_GETMODIFIED, 0, 0), 1);
  DestroyWindow(view);
}

TEST(ViewControl, OnlyAMultiControlKeepsTheNoFilterOption) {
  for (DWORD style : {DWORD{0}, DWORD{IVS_MULTI}}) {
    HWND view = MakeView(IMAGEVIEW_CLASS, style);
    // 7 sets the three lowest bits. A control without IVS_MULTI drops bit 0, so it reads back 6.
    SendMessageA(view, IVM_SETOPTIONS, 7, 0);
    EXPECT_EQ(SendMessageA(view, IVM_GETOPTIONS, 0, 0), style ? 7 : 6);
    DestroyWindow(view);
  }
}

TEST(ViewControl, IniOptionKeepsNoFilterOnlyForMultiControls) {
  char folder[MAX_PATH];
  GetTempPathA(sizeof folder, folder);
  // GetTempPathA ends the folder with a backslash, so the name can be appended directly. The full
  // path matters, since the profile functions look for a bare name in the Windows directory.
  std::string ini = std::string(folder) + "viewcontrol_test.ini";
  WritePrivateProfileStringA("IVCTLENV", "Option", "7", ini.c_str());
  WritePrivateProfileStringA("IVCTLENV", "Limit.cx", "640", ini.c_str());
  ASSERT_EQ(IPI_SetIniFile(ini.c_str()), 1);
  for (DWORD style : {DWORD{0}, DWORD{IVS_MULTI}}) {
    HWND view = MakeView(IMAGEVIEW_CLASS, style);
    // The ini value 7 yields only bit 0, and only for a multi control. The same 7 sent with
    // IVM_SETOPTIONS would read back as 7 or 6.
    EXPECT_EQ(SendMessageA(view, IVM_GETOPTIONS, 0, 0), style ? 1 : 0);
    SIZE limit{};
    SendMessageA(view, IVM_GETZOOMLIMIT, 0, reinterpret_cast<LPARAM>(&limit));
    // Only Limit.cx is in the file, so the height keeps its default of 2000.
    EXPECT_EQ(limit.cx, 640);
    EXPECT_EQ(limit.cy, 2000);
    DestroyWindow(view);
  }
  // The ini setting belongs to no single window, so it is replaced before the file goes and later
  // tests do not inherit it.
  IPI_SetIniFile("");
  DeleteFileA(ini.c_str());
}

TEST(ViewControl, UnknownPrivateMessagesAnswerZero) {
  HWND view = MakeView(IMAGEVIEW_CLASS, 0);
  // These numbers lie between WM_USER and WM_APP, the range private to a window class. Both
  // parameters are 1, so the zero answer does not come from empty arguments.
  for (UINT message : {0x711Fu, 0x7127u, 0x7161u, 0x72FFu})
    EXPECT_EQ(SendMessageA(view, message, 1, 1), 0) << std::hex << message;
  DestroyWindow(view);
}

TEST(ViewControl, RegisteredMessagesAnswerOleCodeAndKind) {
  HWND view = MakeView(WATERMARKVIEW_CLASS, 0);
  EXPECT_EQ(SendMessageA(view, RegisterWindowMessageA("IPI_GetOLECode"), 0, 0), 15);
  // RegisterWindowMessageA gives the same number for the same string, so sender and control need
  // no shared constant. This number is handed over with ViewSetFrameMessages before it is sent.
  UINT isWindow = RegisterWindowMessageA("IPI_IsWindow");
  ViewSetFrameMessages(isWindow, RegisterWindowMessageA("MSWHEEL_ROLLMSG"));
  EXPECT_EQ(SendMessageA(view, isWindow, 0, 0), CTLKIND_WATERMARK);
  ViewSetFrameMessages(0, 0);
  DestroyWindow(view);
}

TEST(ViewControl, StoreFilesLiveAsLongAsTheControl) {
  HWND view = MakeView(IMAGEVIEW_CLASS, 0);
  ViewControlState* s = ViewGetState(view);
  ASSERT_NE(s, nullptr);
  // The names are copied because the state belongs to the control and must not be read after
  // DestroyWindow.
  std::string names[2] = {s->storeFiles[0].name, s->storeFiles[1].name};
  for (const auto& name : names) {
    EXPECT_NE(name.find("THV"), std::string::npos) << name;
    EXPECT_NE(GetFileAttributesA(name.c_str()), INVALID_FILE_ATTRIBUTES) << name;
  }
  EXPECT_EQ(s->currentStore, s->storeFiles[0].file);
  EXPECT_EQ(s->undoStore, s->storeFiles[1].file);
  // The handle is appended in decimal, so a window 0x1234 would give "KQPICWINDOW4660" and each
  // live control has its own name.
  EXPECT_EQ(s->mutexName, "KQPICWINDOW" + std::to_string(reinterpret_cast<UINT_PTR>(view)));
  DestroyWindow(view);
  for (const auto& name : names)
    EXPECT_EQ(GetFileAttributesA(name.c_str()), INVALID_FILE_ATTRIBUTES) << name;
}

}  // namespace

}  // namespace view_control_test
