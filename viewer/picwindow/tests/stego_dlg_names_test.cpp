// The carrier picture's save and open dialogs driven as a person would: what they offer (a web
// picture's bare name, the preselected type, the remembered folder and name), what they hand
// back, and the ini folders they remember.
#include <gtest/gtest.h>

#include <commdlg.h>

#include <functional>
#include <string>

#include "appcore.h"
#include "modal_support.h"
#include "overview_standin.h"
#include "stego_support.h"
#include "windows.h"

namespace stego_dlg_names_test {  // one unity batch may hold several test files

namespace {

using pftest::ScratchFolder;

// Runs `answer` on each common dialog.
struct Hook {
  std::function<void(HWND)> answer;
  static void CALLBACK Call(HWND window, int kind, void* self) {
    if (kind == PF_MODAL_COMMONDIALOG) static_cast<Hook*>(self)->answer(window);
  }
  explicit Hook(std::function<void(HWND)> a) : answer(std::move(a)) { PfSetModalHook(&Call, this); }
  ~Hook() { PfSetModalHook(nullptr, nullptr); }
};

using pftest::DlgItemText;

std::string SelectedType(HWND dialog) {
  char text[300] = {};
  const LRESULT row = SendDlgItemMessageA(dialog, cmb1, CB_GETCURSEL, 0, 0);
  SendDlgItemMessageA(dialog, cmb1, CB_GETLBTEXT, (WPARAM)row, (LPARAM)text);
  return text;
}

void Choose(HWND dialog, const std::string& name) {
  SetDlgItemTextA(dialog, edt1, name.c_str());
  SendDlgItemMessageA(dialog, IDOK, BM_CLICK, 0, 0);
}

std::string Ini(const std::string& ini, const char* section, const char* key) {
  char text[300] = {};
  GetPrivateProfileStringA(section, key, "", text, sizeof text, ini.c_str());
  return text;
}

struct IniFile {
  std::string path;
  explicit IniFile(const ScratchFolder& folder) : path(folder.S("stego.ini")) {
    IPI_SetIniFile(path.c_str());
  }
  ~IniFile() { IPI_SetIniFile(""); }
};

TEST(StegoNameDialogs, SaveOffersTheBareNameAndTheRightTypeAndRemembersTheFolder) {
  ScratchFolder folder;
  IniFile ini(folder);
  const std::string bmp = kqImage_GetImageTypeName(IMGTYPE_BITMAP, IMGTYPE_NAME_FILTER);
  const std::string png = kqImage_GetImageTypeName(IMGTYPE_PNG, IMGTYPE_NAME_FILTER);
  LPSTR name = nullptr;
  int type = -5;
  {
    // A web picture is offered under its bare name, its type from the name; cancel gives 2.
    std::string offered, selected;
    Hook hook([&](HWND d) {
      offered = DlgItemText(d, edt1);
      selected = SelectedType(d);
      SendDlgItemMessageA(d, IDCANCEL, BM_CLICK, 0, 0);
    });
    EXPECT_EQ(kqStego_GetSaveFileNameUI(nullptr, "HTTPS://example.org/dir/pic.bmp", 0, 24, 0, &name,
                                        &type),
              2);
    EXPECT_EQ(offered, "pic.bmp");
    EXPECT_EQ(selected, bmp);
    EXPECT_EQ(name, nullptr);
    EXPECT_EQ(type, 0);
    EXPECT_EQ(Ini(ini.path, "IVCTLENV", "SavePath"), "");
  }
  {
    // A GIF for a 24-bit picture is not writable: PNG is preselected, the name lost ".gif".
    std::string offered, selected;
    Hook hook([&](HWND d) {
      offered = DlgItemText(d, edt1);
      selected = SelectedType(d);
      Choose(d, offered);
    });
    const std::string given = folder.S("sub.dir\\x.gif");
    CreateDirectoryA(folder.S("sub.dir").c_str(), nullptr);
    ASSERT_EQ(kqStego_GetSaveFileNameUI(nullptr, given.c_str(), IMGTYPE_GIF, 24, 1, &name, &type),
              1);
    EXPECT_EQ(selected, png);
    EXPECT_EQ(offered.find(".gif"), std::string::npos) << offered;
    EXPECT_EQ(std::string(name), folder.S("sub.dir\\x.png"));
    EXPECT_EQ(type, IMGTYPE_PNG);
    kqFree(name);
    EXPECT_EQ(Ini(ini.path, "IVCTLENV", "SaveWaterMarkPath"), folder.S("sub.dir\\"));
    EXPECT_EQ(Ini(ini.path, "IVCTLENV", "SavePath"), "");
  }
  {
    // The next call without a name opens in that folder and offers the name without ".png".
    std::string offered;
    Hook hook([&](HWND d) {
      offered = DlgItemText(d, edt1);
      Choose(d, "again.png");
    });
    ASSERT_EQ(kqStego_GetSaveFileNameUI(nullptr, nullptr, 0, 24, 0, &name, nullptr), 1);
    EXPECT_EQ(offered.rfind("x", 0), 0u) << offered;
    EXPECT_EQ(offered.find(".gif"), std::string::npos);
    EXPECT_EQ(std::string(name), folder.S("sub.dir\\again.png"));
    kqFree(name);
    EXPECT_EQ(Ini(ini.path, "IVCTLENV", "SavePath"), folder.S("sub.dir\\"));
  }
  EXPECT_EQ(kqStego_GetSaveFileNameUI(nullptr, "x.bmp", 0, 24, 0, nullptr, nullptr), -1);
  EXPECT_EQ(kqStego_GetSaveFileNameUI(nullptr, "x.unknown", 0, 24, 0, &name, nullptr), -1);
}

TEST(StegoNameDialogs, OpenStartsInTheRememberedFolderAndTellsTheType) {
  viewtest::OverviewStandIn preview;
  ScratchFolder folder;
  IniFile ini(folder);
  folder.Write("pic.png", "not really a png");
  WritePrivateProfileStringA("IVCTLENV", "SaveWaterMarkPath", folder.S("").c_str(),
                             ini.path.c_str());
  LPSTR name = nullptr;
  int type = 0;
  {
    Hook hook([&](HWND d) { Choose(d, "pic.png"); });
    ASSERT_EQ(kqStego_GetOpenFileNameUI(nullptr, nullptr, 0, &name, &type), 1);
  }
  EXPECT_EQ(std::string(name), folder.S("pic.png"));
  EXPECT_EQ(type, IMGTYPE_PNG);
  kqFree(name);
  EXPECT_EQ(Ini(ini.path, "IVCTLENV", "SavePath"), folder.S(""));
  {
    Hook hook([&](HWND d) { SendDlgItemMessageA(d, IDCANCEL, BM_CLICK, 0, 0); });
    EXPECT_EQ(kqStego_GetOpenFileNameUI(nullptr, nullptr, 1, &name, &type), 2);
    EXPECT_EQ(name, nullptr);
    EXPECT_EQ(type, 0);
  }
}

}  // namespace

}  // namespace stego_dlg_names_test
