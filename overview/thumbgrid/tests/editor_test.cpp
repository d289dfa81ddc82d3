// The in-place editor: renaming a file through its name, refusing a taken name, the text
// fields, the date through the picker and through a plain Edit, and the keys that end it.
#include <gtest/gtest.h>

#include <string>

#include "command_support.h"
#include "item_model.h"
#include "modal_support.h"
#include "platform/automation.h"

namespace editor_test {  // one unity batch may hold several test files

namespace {

LRESULT Send(HWND w, UINT message, WPARAM wp = 0, LPARAM lp = 0) {
  return kqSendMsg(w, message, wp, lp);
}

std::string Text(HWND w) {
  char text[512] = "";
  GetWindowTextA(w, text, sizeof text);
  return text;
}

// Files by the platform's paths (the temporary folder is a drive path).
std::string ReadAll(const std::string& path) {
  HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return "(missing)";
  char bytes[64];
  DWORD read = 0;
  ReadFile(file, bytes, sizeof bytes, &read, nullptr);
  CloseHandle(file);
  return std::string(bytes, read);
}

void Write(const std::string& path, const std::string& bytes) {
  HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  DWORD written = 0;
  WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  CloseHandle(file);
}

bool Exists(const std::string& path) {
  return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// A control of three items in a temporary folder: items 0 and 2 show a.jpg, item 1 c.jpg.
struct Editing {
  Editing() : model(3, 3, true, IMGTYPE_JPEG, WS_CHILD | WS_VISIBLE, host.window()) {
    char temp[MAX_PATH];
    GetTempPathA(sizeof temp, temp);
    folder = std::string(temp) + "ovedit" + std::to_string(GetCurrentProcessId());
    CreateDirectoryA(folder.c_str(), nullptr);
    Write(In("a.jpg"), "picture a");
    Write(In("c.jpg"), "picture c");
    SetPath(0, "a.jpg");
    SetPath(1, "c.jpg");
    SetPath(2, "a.jpg");
    Send(w(), OVM_SETMODIFIED, 0);
  }
  ~Editing() { kqRemoveFile(folder.c_str(), 1); }
  std::string In(const std::string& name) const { return folder + "\\" + name; }
  HWND w() const { return model.window(); }
  OverviewItem* item(int i) const { return model.control()->items[i]; }
  void SetPath(int i, const std::string& name) {
    const std::string path = In(name);
    OverviewItem* it = item(i);
    kqFree(it->path);
    it->path = ovtest::CopyText(path);
    it->pathLength = static_cast<DWORD>(path.size() + 1);
    it->nameOffset = static_cast<DWORD>(path.size() - name.size());
    it->name = it->path + it->nameOffset;
  }
  // Opens the editor for a text code of an item's label.
  LRESULT Open(int index, WORD code) {
    HitTestInfo hit{index, RECT{10, 10, 150, 30}, 3, code};
    return Send(w(), OVM_EDITITEMTEXT, 0, reinterpret_cast<LPARAM>(&hit));
  }
  HWND editor() const { return model.control()->editor; }
  cmdtest::Host host;
  ovtest::ItemModel model;
  std::string folder;
};

TEST(OverviewEditor, RenamingAFileMovesItAndEveryItemOfThatPathFollows) {
  Editing e;
  ASSERT_EQ(e.Open(0, 6), 1);
  ASSERT_NE(e.editor(), nullptr);
  EXPECT_EQ(Text(e.editor()), "a.jpg");
  SetWindowTextA(e.editor(), "b.jpg");
  EXPECT_EQ(Send(e.w(), OVM_EDITITEMTEXT, 1), 1);
  EXPECT_EQ(e.editor(), nullptr);
  EXPECT_FALSE(Exists(e.In("a.jpg")));
  EXPECT_EQ(ReadAll(e.In("b.jpg")), "picture a");
  const std::string moved = e.In("b.jpg");
  EXPECT_STREQ(e.item(0)->path, moved.c_str());
  EXPECT_STREQ(e.item(2)->path, moved.c_str());
  EXPECT_STREQ(e.item(0)->name, "b.jpg");
  EXPECT_STREQ(e.item(1)->name, "c.jpg");
  EXPECT_EQ(Send(e.w(), OVM_GETMODIFIED), 1);
}

TEST(OverviewEditor, ARenameOntoAnExistingFileIsRefusedAndBothFilesStay) {
  Editing e;
  ASSERT_EQ(e.Open(0, 6), 1);
  SetWindowTextA(e.editor(), "c.jpg");
  EXPECT_EQ(Send(e.w(), OVM_EDITITEMTEXT, 1), 0);
  EXPECT_NE(e.editor(), nullptr);  // open for a correction
  EXPECT_EQ(ReadAll(e.In("a.jpg")), "picture a");
  EXPECT_EQ(ReadAll(e.In("c.jpg")), "picture c");
  EXPECT_STREQ(e.item(0)->name, "a.jpg");
  // The full path (code 5) and the folder (code 4) are refused the same way.
  Send(e.w(), OVM_EDITITEMTEXT, 2);
  ASSERT_EQ(e.Open(0, 5), 1);
  SetWindowTextA(e.editor(), e.In("c.jpg").c_str());
  EXPECT_EQ(Send(e.w(), OVM_EDITITEMTEXT, 1), 0);
  EXPECT_EQ(ReadAll(e.In("c.jpg")), "picture c");
  Send(e.w(), OVM_EDITITEMTEXT, 2);
  CreateDirectoryA(e.In("sub").c_str(), nullptr);
  Write(e.In("sub\\a.jpg"), "other a");
  ASSERT_EQ(e.Open(0, 4), 1);
  EXPECT_EQ(Text(e.editor()), e.folder);
  SetWindowTextA(e.editor(), e.In("sub").c_str());
  EXPECT_EQ(Send(e.w(), OVM_EDITITEMTEXT, 1), 0);
  EXPECT_EQ(ReadAll(e.In("a.jpg")), "picture a");
  EXPECT_EQ(ReadAll(e.In("sub\\a.jpg")), "other a");
  Send(e.w(), OVM_EDITITEMTEXT, 2);
  EXPECT_EQ(e.editor(), nullptr);
}

TEST(OverviewEditor, AnEmptyOrOverlongFileNameAsksForAnother) {
  Editing e;
  pftest::TakeModalRecords();
  ASSERT_EQ(e.Open(0, 6), 1);
  SetWindowTextA(e.editor(), "");
  EXPECT_EQ(Send(e.w(), OVM_EDITITEMTEXT, 1), 0);
  SetWindowTextA(e.editor(), std::string(300, 'x').c_str());
  EXPECT_EQ(Send(e.w(), OVM_EDITITEMTEXT, 1), 0);
  PfModalRecord records[4];
  ASSERT_EQ(PfGetModalRecords(records, 4), 2);
  EXPECT_STREQ(records[0].title, "ファイル名の変更");
  EXPECT_STREQ(records[1].title, "ファイル名の変更");
  EXPECT_NE(e.editor(), nullptr);
  EXPECT_EQ(ReadAll(e.In("a.jpg")), "picture a");
}

TEST(OverviewEditor, TextFieldsAreReplacedOrCleared) {
  Editing e;
  struct Row {
    WORD code;
    const char* text;
    LPSTR OverviewItem::*field;
  };
  const Row rows[] = {{9, "題名", &OverviewItem::title},
                      {11, "場所", &OverviewItem::place},
                      {12, "撮影者", &OverviewItem::photographer},
                      {13, "一行目\r\n二行目", &OverviewItem::memo}};
  for (const Row& row : rows) {
    ASSERT_EQ(e.Open(1, row.code), 1) << row.code;
    SetWindowTextA(e.editor(), row.text);
    EXPECT_EQ(Send(e.w(), OVM_EDITITEMTEXT, 1), 1) << row.code;
    EXPECT_STREQ(e.item(1)->*row.field, row.text);
  }
  EXPECT_EQ(e.item(1)->titleLength, strlen("題名") + 1);
  EXPECT_EQ(e.item(1)->memoLength, strlen("一行目\r\n二行目") + 1);
  EXPECT_EQ(Send(e.w(), OVM_GETMODIFIED), 1);
  // An empty text clears the field.
  ASSERT_EQ(e.Open(1, 9), 1);
  EXPECT_EQ(Text(e.editor()), "題名");
  SetWindowTextA(e.editor(), "");
  EXPECT_EQ(Send(e.w(), OVM_EDITITEMTEXT, 1), 1);
  EXPECT_EQ(e.item(1)->title, nullptr);
  EXPECT_EQ(e.item(1)->titleLength, 0u);
  // Non-editable codes, read-only controls and a running folder thread open nothing.
  EXPECT_EQ(e.Open(1, 8), 0);
  EXPECT_EQ(e.Open(1, 14), 0);
  EXPECT_EQ(e.Open(5, 9), 0);
  HitTestInfo cell{1, RECT{0, 0, 10, 10}, 2, 9};
  EXPECT_EQ(Send(e.w(), OVM_EDITITEMTEXT, 0, reinterpret_cast<LPARAM>(&cell)), 0);
  e.item(1)->containerType = 200;
  EXPECT_EQ(e.Open(1, 6), 0);
  EXPECT_EQ(e.Open(1, 9), 1);
  e.item(1)->containerType = 0;
  cmdtest::Recorder rec(e.w());
  rec.Handle(OVM_GETWORKERTHREAD, [](WPARAM wp, LPARAM) -> LRESULT { return wp == 2; });
  EXPECT_EQ(e.Open(1, 9), 0);
  EXPECT_NE(e.editor(), nullptr);  // the open editor stays while the thread runs
  Send(e.w(), OVM_EDITITEMTEXT, 2);
}

TEST(OverviewEditor, KeysEndTheEditor) {
  Editing e;
  const LPSTR title = e.item(1)->title;
  ASSERT_EQ(e.Open(1, 9), 1);
  SetWindowTextA(e.editor(), "捨てる");
  SendMessageA(e.editor(), WM_KEYDOWN, VK_ESCAPE, 0);
  EXPECT_EQ(e.editor(), nullptr);
  EXPECT_EQ(e.item(1)->title, title);
  ASSERT_EQ(e.Open(1, 9), 1);
  SetWindowTextA(e.editor(), "残す");
  SendMessageA(e.editor(), WM_KEYDOWN, VK_RETURN, 0);
  EXPECT_EQ(e.editor(), nullptr);
  EXPECT_STREQ(e.item(1)->title, "残す");
  // The memo's Enter is a new line.
  ASSERT_EQ(e.Open(1, 13), 1);
  EXPECT_NE(GetWindowLongA(e.editor(), GWL_STYLE) & ES_WANTRETURN, 0);
  SendMessageA(e.editor(), WM_KEYDOWN, VK_RETURN, 0);
  EXPECT_NE(e.editor(), nullptr);
  Send(e.w(), OVM_EDITITEMTEXT, 2);
}

TEST(OverviewEditor, AClickElsewhereCommitsATitleButAbandonsARename) {
  Editing e;
  ShowWindow(e.host.window(), SW_SHOW);
  const LPARAM away = MAKELPARAM(5, 600);  // below the cells
  ASSERT_EQ(e.Open(1, 9), 1);
  SetWindowTextA(e.editor(), "押して確定");
  SendMessageA(e.w(), WM_LBUTTONDOWN, MK_LBUTTON, away);
  SendMessageA(e.w(), WM_LBUTTONUP, 0, away);
  EXPECT_EQ(e.editor(), nullptr);
  EXPECT_STREQ(e.item(1)->title, "押して確定");
  ASSERT_EQ(e.Open(0, 6), 1);
  SetFocus(e.editor());
  SetWindowTextA(e.editor(), "b.jpg");
  SendMessageA(e.w(), WM_LBUTTONDOWN, MK_LBUTTON, away);
  SendMessageA(e.w(), WM_LBUTTONUP, 0, away);
  EXPECT_EQ(e.editor(), nullptr);  // the focus left it
  EXPECT_EQ(ReadAll(e.In("a.jpg")), "picture a");
  EXPECT_FALSE(Exists(e.In("b.jpg")));
}

void SetDate(OverviewItem* item) {
  item->shotYear = 2003;
  item->shotMonth = 7;
  item->shotDay = 15;
  item->shotHour = 12;
  item->shotMinute = 34;
  item->shotSecond = 56;
  item->shotHundredths = 78;
}

TEST(OverviewEditor, TheDateThroughThePicker) {
  Editing e;
  SetDate(e.item(1));
  ASSERT_EQ(e.Open(1, 10), 1);
  char name[64] = "";
  GetClassNameA(e.editor(), name, sizeof name);
  ASSERT_STREQ(name, DATETIMEPICK_CLASSA);
  SYSTEMTIME shown{};
  ASSERT_EQ(SendMessageA(e.editor(), DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&shown)),
            GDT_VALID);
  EXPECT_EQ(shown.wYear, 2003);
  EXPECT_EQ(shown.wDay, 15);
  EXPECT_EQ(shown.wSecond, 56);
  SYSTEMTIME picked{2004, 2, 0, 29, 10, 20, 30, 0};
  SendMessageA(e.editor(), DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&picked));
  SendMessageA(e.editor(), WM_KEYDOWN, VK_RETURN, 0);
  EXPECT_EQ(e.editor(), nullptr);
  const OverviewItem* it = e.item(1);
  EXPECT_EQ(it->shotYear, 2004);
  EXPECT_EQ(it->shotMonth, 2);
  EXPECT_EQ(it->shotDay, 29);
  EXPECT_EQ(it->shotHour, 10);
  EXPECT_EQ(it->shotMinute, 20);
  EXPECT_EQ(it->shotSecond, 30);
  EXPECT_EQ(it->shotHundredths, 78);  // kept
}

// Without the picker class the date is typed into an Edit.
TEST(OverviewEditor, TheDateThroughAnEdit) {
  WNDCLASSA picker{};
  ASSERT_TRUE(GetClassInfoA(nullptr, DATETIMEPICK_CLASSA, &picker));
  ASSERT_TRUE(UnregisterClassA(DATETIMEPICK_CLASSA, picker.hInstance));
  {
    Editing e;
    SetDate(e.item(1));
    ASSERT_EQ(e.Open(1, 10), 1);
    EXPECT_EQ(Text(e.editor()), "2003/7/15");
    SetWindowTextA(e.editor(), "kein Datum");
    EXPECT_EQ(Send(e.w(), OVM_EDITITEMTEXT, 1), 1);  // closes, the date as it was
    EXPECT_EQ(e.editor(), nullptr);
    EXPECT_EQ(e.item(1)->shotYear, 2003);
    EXPECT_EQ(e.item(1)->shotDay, 15);
    // The text is read as the calendar reads dates: year, month, day, years completed against
    // the item's own year; the time stays the item's.
    const struct {
      const char* typed;
      WORD year;
      BYTE month, day;
    } cases[] = {
        {"2004/2/29", 2003, 2, 28},  // no year after the item's (2003): February 2003's last day
        {"99/3/31", 1999, 3, 31},    // a two-digit year: the last one not after the item's
        {"1998/2/30", 1998, 2, 28},  // a day beyond the month: its last day
        {"5", 1995, 2, 28},          // one number: the year alone, in the item's decade (1998)
    };
    const OverviewItem* it = e.item(1);
    for (const auto& c : cases) {
      SCOPED_TRACE(c.typed);
      ASSERT_EQ(e.Open(1, 10), 1);
      SetWindowTextA(e.editor(), c.typed);
      EXPECT_EQ(Send(e.w(), OVM_EDITITEMTEXT, 1), 1);
      EXPECT_EQ(it->shotYear, c.year);
      EXPECT_EQ(it->shotMonth, c.month);
      EXPECT_EQ(it->shotDay, c.day);
      EXPECT_EQ(it->shotHour, 12);
      EXPECT_EQ(it->shotMinute, 34);
      EXPECT_EQ(it->shotSecond, 56);
    }
  }
  picker.style |= CS_GLOBALCLASS;
  picker.lpszClassName = DATETIMEPICK_CLASSA;
  picker.lpszMenuName = nullptr;
  ASSERT_TRUE(RegisterClassA(&picker));
}

}  // namespace

}  // namespace editor_test
