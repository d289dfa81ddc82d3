// The folder buttons of the file page of the property sheet and of the find dialog's file page,
// each pressed in a process of its own that has loaded no other dialog: the folder browser must
// be found where it lives, not because some other dialog loaded its library first.
#include <gtest/gtest.h>
#include <dlfcn.h>
#include <sys/stat.h>

#include <string>

#include "child_process.h"
#include "command_support.h"
#include "commands.h"
#include "item_model.h"
#include "modal_support.h"
#include "propsheet.h"
#include "thumbgrid.h"

namespace folder_buttons_test {  // one unity batch may hold several test files

namespace {

constexpr int kFindSlot = 1;

// The folder the browser is answered with (its suite path), made under the data folder.
std::string ChosenFolder() {
  const std::string folder = pftest::TestDataFolder() + "/chosen";
  mkdir(folder.c_str(), 0700);
  char suite[MAX_PATH];
  return PfFromLinuxPath(folder.c_str(), suite, sizeof suite) ? suite : "";
}

// Answers the folder browser: selects the folder and presses OK.
struct Browser {
  std::string folder;
  int shown = 0;
  static void CALLBACK Answer(HWND frame, int kind, void* self) {
    auto* b = static_cast<Browser*>(self);
    if (kind != PF_MODAL_COMMONDIALOG) return;
    ++b->shown;
    SendMessageA(frame, BFFM_SETSELECTIONA, TRUE, reinterpret_cast<LPARAM>(b->folder.c_str()));
    SendDlgItemMessageA(frame, IDOK, BM_CLICK, 0, 0);
  }
};

using pftest::DlgItemText;

void Click(HWND window, int id) {
  SendMessageA(window, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
               reinterpret_cast<LPARAM>(GetDlgItem(window, id)));
}

// Exit codes of the children: 0 the folder came back into the field, 2 the process had the
// browser already (the check proves nothing), 3 no browser was shown, 4 the field is wrong.
int Finish(const Browser& browser, const std::string& field) {
  if (browser.shown != 1) return 3;
  return field.rfind(browser.folder, 0) == 0 ? 0 : 4;
}

PF_CHILD(file_page_folder_button) {
  if (dlsym(RTLD_DEFAULT, "kqFolderBrowse")) return 2;
  ovtest::ItemModel model(2);
  PropertySheetRequest request{};
  request.size = 36;
  request.control = model.window();
  request.firstPage = -1;
  HWND sheet = kqImageOV_OpenProperty(&request);
  HWND page = nullptr;
  SendMessageA(sheet, PPM_GETPAGEWINDOW, PROPPAGE_FILE, reinterpret_cast<LPARAM>(&page));
  if (!page) return 5;
  Browser browser{ChosenFolder()};
  PfSetModalHook(&Browser::Answer, &browser);
  Click(page, 10405);
  PfSetModalHook(nullptr, nullptr);
  const int result = Finish(browser, DlgItemText(page, 10270));
  DestroyWindow(sheet);
  return result;
}

PF_CHILD(find_dialog_folder_button) {
  if (dlsym(RTLD_DEFAULT, "kqFolderBrowse")) return 2;
  cmdtest::Host host;
  ovtest::ItemModel model(2, 10, true, IMGTYPE_JPEG, WS_CHILD | WS_VISIBLE, host.window());
  cmdtest::Command(model.window(), IDM_FIND);
  HWND dialog = model.control()->broadcast[kFindSlot];
  // The file page: the one with the folder field 257 and its button 258.
  HWND page = nullptr;
  for (HWND w = GetWindow(dialog, GW_CHILD); w && !page; w = GetWindow(w, GW_HWNDNEXT))
    if (GetDlgItem(w, 257) && GetDlgItem(w, 258) && GetDlgItem(w, 263)) page = w;
  if (!page) return 5;
  Browser browser{ChosenFolder()};
  PfSetModalHook(&Browser::Answer, &browser);
  Click(page, 258);
  PfSetModalHook(nullptr, nullptr);
  const int result = Finish(browser, DlgItemText(page, 257));
  DestroyWindow(dialog);
  return result;
}

TEST(FolderButtons, FindTheBrowserInAProcessThatLoadedNoOtherDialog) {
  for (const char* child : {"file_page_folder_button", "find_dialog_folder_button"})
    EXPECT_EQ(pftest::ChildProcess::Start(child).Wait(), 0) << child;
}

}  // namespace

}  // namespace folder_buttons_test
