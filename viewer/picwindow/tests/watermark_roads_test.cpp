// The view control's watermark roads with the real container: the settings' items hidden in
// the shown picture by the build, IVM_GETDIB flag 2, and the JPEG watermark save read back;
// each with the right password, a wrong one and none.
#include <gtest/gtest.h>
#include <windows.h>

#include <commdlg.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "appcore.h"
#include "dib_images.h"
#include "overview_standin.h"
#include "picwindow_dialogs.h"
#include "picwindow_view.h"
#include "stego_support.h"
#include "tiny_tmpfs.h"
#include "view_commands.h"

namespace watermark_roads_test {  // one unity batch may hold several test files

using stegotest::Item;
using stegotest::List;

namespace {

const std::vector<Item> kItems = {
    {6, STEGO_ITEM_TEXT, "memo.txt", "note", "hidden text through the view", ""},
    {0, STEGO_ITEM_FILE, "a.bin", "", std::string(200, '\x5C'), "u"},
};
constexpr char kPassword[] = "secret";

// A control showing a picture (160 x 120 unless told) with watermark settings of kItems (with or
// without the password), built so that the settings are embedded.
struct MarkedView {
  HWND hwnd = CreateWindowExA(0, IMAGEVIEW_CLASS, "", WS_CHILD, 0, 0, 200, 150, GetDesktopWindow(),
                              nullptr, nullptr, nullptr);
  ViewControlState* s = ViewGetState(hwnd);
  explicit MarkedView(bool withPassword, int width = 160, int height = 120, int method = -1) {
    dibtest::Dib d(width, height, 24);
    dibtest::PaintRamps(d);
    DibImage pair{d.header, d.bits};
    EXPECT_EQ(SendMessageA(hwnd, IVM_SETDIB, 0, LPARAM(&pair)), 1);
    StegoEmbedParam param{STEGOEMBEDPARAM_SIZE, method, withPassword ? 1 : 0, 0, nullptr, 0, 0, {}};
    if (withPassword) {
      param.passwordLength = DWORD(strlen(kPassword));
      param.cipher = 2;
      EXPECT_TRUE(kqAlloc(nullptr, int(sizeof kPassword), &param.password));
      memcpy(param.password, kPassword, sizeof kPassword);
    }
    List list(kItems);
    param.list = list.h;  // handed over: the control owns the list from here
    list.h = StegoFileHeader{};
    EXPECT_EQ(SendMessageA(hwnd, IVM_SETSTEGOPARAM, 0, LPARAM(&param)), 1);
    SendMessageA(hwnd, IVM_RENDER, 0, 0);
  }
  ~MarkedView() { DestroyWindow(hwnd); }
  std::string Payload() const {
    return std::string(reinterpret_cast<const char*>(s->payload), s->payloadLength);
  }
};

// What a reader of the picture finds: the items with this password, or the engine's error.
struct Found {
  int result = 0;
  std::vector<Item> items;
  int error = 0;
};

Found Extract(const BITMAPINFOHEADER* header, const BYTE* bits, const char* password) {
  List list;
  Found f;
  f.result = kqStego_GetFileHeaderFromDIB(header, bits, password ? DWORD(strlen(password)) : 0,
                                          password, &list.h);
  f.error = f.result == 1 ? 0 : DIB_GetLastError();
  f.items = list.Items();
  return f;
}

// Every reader of a picture hidden with or without the password gets back kItems only with
// the right one.
void ExpectItemsOnlyWithThePassword(const BITMAPINFOHEADER* header, const BYTE* bits,
                                    bool withPassword) {
  int flags = 0;
  EXPECT_EQ(kqStego_IsEmbeded(header, bits, &flags), 1);
  EXPECT_EQ(flags, withPassword ? 3 : 1);
  const Found right = Extract(header, bits, withPassword ? kPassword : nullptr);
  EXPECT_EQ(right.result, 1);
  EXPECT_EQ(right.items, kItems);
  if (withPassword) {
    const struct {
      const char* password;
      int error;
    } wrong[] = {{"wrong", DIBERR_BADPASSWORD}, {nullptr, DIBERR_PASSWORDREQUIRED}};
    for (const auto& w : wrong) {
      const Found f = Extract(header, bits, w.password);
      EXPECT_EQ(f.result, 0) << w.error;
      EXPECT_EQ(f.error, w.error);
      EXPECT_TRUE(f.items.empty());
    }
  }
}

TEST(WatermarkRoads, TheBuildHidesTheSettingsItemsInTheShownPicture) {
  for (bool withPassword : {false, true}) {
    SCOPED_TRACE(withPassword ? "with password" : "without password");
    MarkedView v(withPassword);
    ASSERT_NE(v.s->picture.header, nullptr);
    EXPECT_EQ(v.s->embedResult, VIEWEMBED_ALL);
    EXPECT_GT(v.s->embeddableSize, int(v.s->payloadLength));
    ExpectItemsOnlyWithThePassword(v.s->picture.header, v.s->picture.bits, withPassword);

    StegoEmbedReport report{};
    ASSERT_EQ(SendMessageA(v.hwnd, IVM_GETSTEGOREPORT, 0, LPARAM(&report)), 1);
    EXPECT_EQ(report.result, VIEWEMBED_ALL);
    EXPECT_EQ(std::string(static_cast<const char*>(report.data), report.dataLength), v.Payload());
  }
}

TEST(WatermarkRoads, GetDibFlag2HidesThePayloadInTheCopyOnly) {
  for (bool withPassword : {false, true}) {
    SCOPED_TRACE(withPassword ? "with password" : "without password");
    MarkedView v(withPassword);
    DibImage marked{}, plain{};
    ASSERT_EQ(SendMessageA(v.hwnd, IVM_GETDIB, 2, LPARAM(&marked)), 1);
    ASSERT_EQ(SendMessageA(v.hwnd, IVM_GETDIB, 0, LPARAM(&plain)), 1);
    ExpectItemsOnlyWithThePassword(marked.header, marked.bits, withPassword);
    BYTE* payload = nullptr;
    const int length =
        kqStego_Extract(marked.header, marked.bits, withPassword ? DWORD(strlen(kPassword)) : 0,
                        withPassword ? kPassword : nullptr, &payload);
    ASSERT_GT(length, 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(payload), length), v.Payload());
    kqFree(payload);
    int flags = 0;
    EXPECT_EQ(kqStego_IsEmbeded(plain.header, plain.bits, &flags), 0);  // the store is untouched
    ViewFreeDib(&marked);
    ViewFreeDib(&plain);
  }
}

void CALLBACK AnswerYes(HWND window, int, void* asked) {
  ++*static_cast<int*>(asked);
  SendDlgItemMessageA(window, IDYES, BM_CLICK, 0, 0);
}

// Extraction is offered for the picture carrying the items; discarding the settings (after
// Yes) rebuilds the picture without them.
TEST(WatermarkRoads, DiscardingTheSettingsRebuildsAPlainPicture) {
  MarkedView v(false);
  EXPECT_EQ(SendMessageA(v.hwnd, IVM_GETCOMMANDSTATE, IVCMD_EXTRACT, 0), 1);
  EXPECT_EQ(SendMessageA(v.hwnd, IVM_GETCOMMANDSTATE, IVCMD_DISCARDEMBED, 0), 1);
  int asked = 0;
  PfSetModalHook(AnswerYes, &asked);
  SendMessageA(v.hwnd, WM_COMMAND, IVCMD_DISCARDEMBED, 0);
  PfSetModalHook(nullptr, nullptr);
  EXPECT_EQ(asked, 1);
  SendMessageA(v.hwnd, IVM_RENDER, 0, 0);
  int flags = 0;
  EXPECT_EQ(kqStego_IsEmbeded(v.s->picture.header, v.s->picture.bits, &flags), 0);
  EXPECT_EQ(SendMessageA(v.hwnd, IVM_GETCOMMANDSTATE, IVCMD_EXTRACT, 0), 0);
  EXPECT_EQ(SendMessageA(v.hwnd, IVM_GETCOMMANDSTATE, IVCMD_DISCARDEMBED, 0), 0);
  EXPECT_EQ(SendMessageA(v.hwnd, IVM_GETMODIFIED, 0, 0), 0);
}

// The properties dialog reads the shown picture: the items without a password, "unknown"
// fields with one.
TEST(WatermarkRoads, ThePropertiesDialogTellsTheItemsOrThatAPasswordIsNeeded) {
  const struct {
    bool withPassword;
    const char *state, *count;
    LRESULT rows;
  } cases[] = {
      {false, "ﾊﾟｽﾜｰﾄﾞ無しで埋め込まれています", "2", 2},
      {true, "ﾊﾟｽﾜｰﾄﾞ有りで埋め込まれています", "不明", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.count);
    MarkedView v(c.withPassword);
    viewtest::OverviewStandIn thumbnail;
    ViewPropertiesParam param{VIEWPROPERTIESPARAM_SIZE, v.hwnd};
    HWND dialog = CreateDialogParamA(ViewModule(), MAKEINTRESOURCE(IDD_VIEWPROPERTIES), v.hwnd,
                                     ViewPropertiesDialogProc, LPARAM(&param));
    ASSERT_NE(dialog, nullptr);
    auto text = [&](int id) {
      char buffer[300] = {};
      GetDlgItemTextA(dialog, id, buffer, sizeof buffer);
      return std::string(buffer);
    };
    EXPECT_EQ(text(280), c.state);
    EXPECT_EQ(text(282), c.count);
    EXPECT_EQ(SendDlgItemMessageA(dialog, 283, CB_GETCOUNT, 0, 0), c.rows);
    EXPECT_EQ(IsWindowEnabled(GetDlgItem(dialog, 283)), c.rows > 0);
    DestroyWindow(dialog);
  }
}

// ---- The JPEG watermark save ---------------------------------------------------------------
struct SaveAnswer {
  std::string path;
  int dialogs = 0, boxes = 0;
  int reply = IDYES;               // to the question boxes
  std::vector<std::string> texts;  // of the boxes and dialogs other than the save dialog
  std::vector<std::string> whole;  // the same boxes' captions and texts, "|" between them
};

constexpr char kNoRoom[] =
    "埋め込み領域が不足しています。透かしが保存できません。\n透かしを埋め込まずにJPEGﾌｧｲﾙに保存"
    "しますか？";
constexpr char kNotSavedText[] = "ファイルが保存されませんでした。";

// Types the path into the save dialog, picks the JPEG type and confirms; answers Yes to boxes.
// The JPEG and PNG save options that a save asks first (picdialogs' dialogs 270 and 272).
bool IsSaveOptions(HWND window) {
  char title[64] = "";
  GetWindowTextA(window, title, sizeof title);
  return strcmp(title, "JPEG保存ｵﾌﾟｼｮﾝ") == 0 || strcmp(title, "PNG保存ｵﾌﾟｼｮﾝ") == 0;
}

void CALLBACK AnswerJpegSave(HWND window, int kind, void* user) {
  auto* answer = static_cast<SaveAnswer*>(user);
  if (IsSaveOptions(window)) {  // accepted as shown
    SendDlgItemMessageA(window, IDOK, BM_CLICK, 0, 0);
    return;
  }
  if (kind != PF_MODAL_COMMONDIALOG) {
    ++answer->boxes;
    char text[1024] = "";  // the suite's boxes (kqMessageBox) hold their text in control 256
    GetDlgItemTextA(window, 256, text, sizeof text);
    char part[1024] = "";
    GetWindowTextA(window, part, sizeof part);
    std::string whole = part;
    for (HWND child = GetWindow(window, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
      GetWindowTextA(child, part, sizeof part);
      whole += std::string("|") + part;
    }
    answer->whole.push_back(whole);
    answer->texts.push_back(text);
    const int button = GetDlgItem(window, IDYES)      ? answer->reply
                       : GetDlgItem(window, IDCANCEL) ? IDCANCEL
                                                      : IDOK;
    SendDlgItemMessageA(window, button, BM_CLICK, 0, 0);
    return;
  }
  ++answer->dialogs;
  const LRESULT row =
      SendDlgItemMessageA(window, cmb1, CB_FINDSTRINGEXACT, WPARAM(-1),
                          LPARAM(kqImage_GetImageTypeName(IMGTYPE_JPEG, IMGTYPE_NAME_FILTER)));
  SendDlgItemMessageA(window, cmb1, CB_SETCURSEL, WPARAM(row), 0);
  SendMessageA(window, WM_COMMAND, MAKEWPARAM(cmb1, CBN_SELCHANGE),
               LPARAM(GetDlgItem(window, cmb1)));
  SetDlgItemTextA(window, edt1, answer->path.c_str());
  SendDlgItemMessageA(window, IDOK, BM_CLICK, 0, 0);
}

TEST(WatermarkRoads, AJpegSavedWithTheWatermarkReadsBackWithItsItems) {
  pftest::ScratchFolder folder;
  // The automatic method (the lowest bits for this picture) and the complexity method.
  const struct {
    int method;
    bool withPassword;
    const char* file;
  } cases[] = {{-1, false, "n.jpg"}, {-1, true, "p.jpg"}, {STEGO_METHOD_BPCS, false, "c.jpg"}};
  for (const auto& c : cases) {
    const bool withPassword = c.withPassword;
    SCOPED_TRACE(testing::Message() << c.method << (withPassword ? " with password" : ""));
    MarkedView v(withPassword, 480, 360, c.method);  // room for the items in the coefficients
    SaveAnswer answer{folder.S(c.file)};
    PfSetModalHook(AnswerJpegSave, &answer);
    SendMessageA(v.hwnd, WM_COMMAND, IVCMD_SAVEWATERMARK, 0);
    PfSetModalHook(nullptr, nullptr);
    EXPECT_EQ(answer.dialogs, 1);
    EXPECT_EQ(answer.boxes, 0);  // everything fitted and verified: no question, no error

    BITMAPINFOHEADER* header = nullptr;
    void* bits = nullptr;
    ASSERT_EQ(kqStego_ReadFile(nullptr, answer.path.c_str(), IMGTYPE_JPEG, 0, 0, &header, &bits),
              1);
    ExpectItemsOnlyWithThePassword(header, static_cast<BYTE*>(bits), withPassword);
    DIB_Free(header, static_cast<BYTE*>(bits));
    // The control shows the saved file again: read from the file, it carries the items.
    SendMessageA(v.hwnd, IVM_RENDER, 0, 0);
    EXPECT_EQ(v.s->payload, nullptr);
    EXPECT_EQ(SendMessageA(v.hwnd, IVM_GETCOMMANDSTATE, IVCMD_EXTRACT, 0), 1);
    ExpectItemsOnlyWithThePassword(v.s->picture.header, v.s->picture.bits, withPassword);
  }
  if (system("command -v djpeg >/dev/null") == 0) {  // an ordinary JPEG to an outside decoder
    EXPECT_EQ(system(("djpeg " + folder.L("p.jpg") + " >/dev/null").c_str()), 0);
  }
}

// A save into a folder that may not be written (a read-only file system, which refuses root
// too) says why: the box holds the system's text of the error the write met, never the text of
// "no error". The folder is a read-only tmpfs in a mount namespace of its own: the case runs
// itself again inside `unshare -rm` (skipped where user namespaces are not allowed).
TEST(WatermarkRoads, AFailedSaveShowsTheErrorThatStoppedIt) {
  const char* inner = getenv("WATERMARK_READONLY_FOLDER");
  if (!inner) return pftest::RunAgainOnTinyTmpfs("WATERMARK_READONLY_FOLDER", "ro,size=8k");
  char suite[MAX_PATH] = {};
  ASSERT_TRUE(PfFromLinuxPath(inner, suite, sizeof suite));
  dibtest::Dib d(64, 48, 24);
  dibtest::PaintRamps(d);
  HWND view = CreateWindowExA(0, IMAGEVIEW_CLASS, "", WS_CHILD, 0, 0, 200, 150, GetDesktopWindow(),
                              nullptr, nullptr, nullptr);
  DibImage pair{d.header, d.bits};
  ASSERT_EQ(SendMessageA(view, IVM_SETDIB, 0, LPARAM(&pair)), 1);
  SendMessageA(view, IVM_RENDER, 0, 0);
  SaveAnswer answer{std::string(suite) + "\\x.jpg"};
  PfSetModalHook(AnswerJpegSave, &answer);
  SendMessageA(view, WM_COMMAND, IVCMD_SAVE, 0);
  PfSetModalHook(nullptr, nullptr);
  DestroyWindow(view);
  std::string all;
  for (const std::string& t : answer.whole) all += t + "\n";
  EXPECT_EQ(all.find("ErrorCode = 0"), std::string::npos) << all;
  // The error box (Retry/Cancel, cancelled) names the file and gives a known error's text.
  ASSERT_EQ(answer.whole.size(), 1u) << all;
  const std::string& box = answer.whole[0];
  EXPECT_EQ(box.rfind("書き込みエラー: " + answer.path + "|", 0), 0u) << box;
  EXPECT_EQ(box.find("ErrorCode"), std::string::npos) << box;
}

// The check a JPEG save with a watermark makes: the file read back in its stored layout (32 bits)
// holds the hidden data, for the methods of both families (the complexity method reads its
// data only from the 24-bit form of a picture). A good file passes with and without the
// password; the file with bytes of its picture data changed, a payload other than the one
// hidden, or a wrong password fails.
TEST(WatermarkRoads, TheJpegReadBackCheckPassesAGoodFileAndFailsADamagedOne) {
  using WriteProc =
      int (*)(HWND, MemFile*, const DibResolution*, const FileParam*, const BITMAPINFOHEADER*,
              const BYTE*, WORD, DWORD, DWORD, const BYTE*, WORD, DWORD, const BYTE*, WORD, LPCSTR);
  auto write =
      reinterpret_cast<WriteProc>(GetProcAddress(LoadLibraryA("jpegcodec"), "JPEG_StegoWriteDIB"));
  ASSERT_NE(write, nullptr);
  dibtest::Dib d(480, 360, 24);
  dibtest::PaintRamps(d);
  List list(kItems);
  const std::string stream = stegotest::Stream(&list.h);
  const BYTE* payload = reinterpret_cast<const BYTE*>(stream.data());
  for (int method : {STEGO_METHOD_BPCS, 13}) {
    for (bool withPassword : {false, true}) {
      SCOPED_TRACE(testing::Message()
                   << method << (withPassword ? "with password" : "without password"));
      const std::string password = withPassword ? kPassword : "";
      BYTE* block = nullptr;
      MemFile* file = kqAllocFileMem(MEMFILE_GLOBAL, &block, 0);
      ASSERT_NE(file, nullptr);
      ASSERT_GT(write(nullptr, file, nullptr, nullptr, d.header, d.bits, WORD(method), 0,
                      DWORD(stream.size()), payload, WORD(withPassword ? 1 : 0),
                      DWORD(password.size()), reinterpret_cast<const BYTE*>(password.data()),
                      WORD(withPassword ? 2 : 0), "PQ00.00.03"),
                0);
      const DWORD size = kqGetFileSizeMem(file, nullptr);
      EXPECT_TRUE(ViewJpegHoldsWatermark(nullptr, file, payload, stream.size(),
                                         withPassword ? 1 : 0, password));
      std::string other = stream;
      other.back() ^= 1;
      EXPECT_FALSE(ViewJpegHoldsWatermark(nullptr, file,
                                          reinterpret_cast<const BYTE*>(other.data()), other.size(),
                                          withPassword ? 1 : 0, password));
      if (withPassword) {
        EXPECT_FALSE(ViewJpegHoldsWatermark(nullptr, file, payload, stream.size(), 1, "wrong"));
      }
      kqFreeFileMem(file);
      // The same file with a run of its picture data cleared.
      std::string damaged(reinterpret_cast<const char*>(block), size);
      kqFree(block);
      std::fill(damaged.begin() + damaged.size() / 2, damaged.begin() + damaged.size() / 2 + 200,
                '\0');
      BYTE* bytes = reinterpret_cast<BYTE*>(damaged.data());
      MemFile* broken = kqAllocFileMem(MEMFILE_BUFFER, &bytes, DWORD(damaged.size()));
      EXPECT_FALSE(ViewJpegHoldsWatermark(nullptr, broken, payload, stream.size(),
                                          withPassword ? 1 : 0, password));
      kqFreeFileMem(broken);
    }
  }
}

// A JPEG save of a picture that carries items of its own (no settings): unprotected items are
// kept without a question, but they do not fit into this small JPEG's coefficients, which the
// save tells before writing: Yes saves a plain JPEG, No nothing. With a password the user is
// asked first, then the password dialog opens (cancelled here, which stops the save), and No
// saves a plain JPEG.
TEST(WatermarkRoads, AJpegSaveOfAMarkedPictureAsksBeforeKeepingItsItems) {
  pftest::ScratchFolder folder;
  const struct {
    bool withPassword;
    int reply, boxes;
    bool written;
    std::vector<std::string> texts;
  } cases[] = {{false, IDYES, 1, true, {kNoRoom}},
               {false, IDNO, 2, false, {kNoRoom, kNotSavedText}},
               {true, IDYES, 2, false, {}},
               {true, IDNO, 1, true, {}}};
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.withPassword << " " << c.reply);
    dibtest::Dib d(160, 120, 24);
    dibtest::PaintRamps(d);
    List list(kItems);
    const std::string payload = stegotest::Stream(&list.h);
    int method = STEGO_METHOD_AUTO;
    ASSERT_EQ(kqStego_Embed(&d.header, &d.bits, payload.data(), DWORD(payload.size()),
                            c.withPassword ? 1 : 0, c.withPassword ? DWORD(strlen(kPassword)) : 0,
                            c.withPassword ? kPassword : nullptr, 0, &method, 1),
              1);
    HWND view = CreateWindowExA(0, IMAGEVIEW_CLASS, "", WS_CHILD, 0, 0, 200, 150,
                                GetDesktopWindow(), nullptr, nullptr, nullptr);
    DibImage pair{d.header, d.bits};
    ASSERT_EQ(SendMessageA(view, IVM_SETDIB, 0, LPARAM(&pair)), 1);
    SendMessageA(view, IVM_RENDER, 0, 0);
    SaveAnswer answer{folder.S("k" + std::to_string(++n) + ".jpg")};
    answer.reply = c.reply;
    PfSetModalHook(AnswerJpegSave, &answer);
    SendMessageA(view, WM_COMMAND, IVCMD_SAVE, 0);
    PfSetModalHook(nullptr, nullptr);
    DestroyWindow(view);
    EXPECT_EQ(answer.boxes, c.boxes);
    if (!c.texts.empty()) {
      EXPECT_EQ(answer.texts, c.texts);
    }
    BITMAPINFOHEADER* header = nullptr;
    void* bits = nullptr;
    ASSERT_EQ(
        kqStego_ReadFile(nullptr, answer.path.c_str(), IMGTYPE_JPEG, 0, 0, &header, &bits) == 1,
        c.written);
    if (c.written) {
      int flags = 0;
      EXPECT_EQ(kqStego_IsEmbeded(header, static_cast<BYTE*>(bits), &flags), 0);
      DIB_Free(header, static_cast<BYTE*>(bits));
    }
  }
}

// The control's own watermark settings saved as a JPEG too small to hold them: the embed
// dialog counted the room of the shown picture, but the JPEG's coefficients hold less; the
// save says so before writing (Yes: a plain JPEG; No: the not-saved box), never a failed
// write.
TEST(WatermarkRoads, SettingsTooLargeForTheJpegAreToldBeforeTheSave) {
  pftest::ScratchFolder folder;
  const struct {
    int reply;
    bool written;
    std::vector<std::string> texts;
  } cases[] = {{IDYES, true, {kNoRoom}}, {IDNO, false, {kNoRoom, kNotSavedText}}};
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reply);
    MarkedView v(false);
    ASSERT_NE(v.s->payload, nullptr);
    SaveAnswer answer{folder.S("s" + std::to_string(++n) + ".jpg")};
    answer.reply = c.reply;
    PfSetModalHook(AnswerJpegSave, &answer);
    SendMessageA(v.hwnd, WM_COMMAND, IVCMD_SAVEWATERMARK, 0);
    PfSetModalHook(nullptr, nullptr);
    EXPECT_EQ(answer.dialogs, 1);
    EXPECT_EQ(answer.texts, c.texts);
    BITMAPINFOHEADER* header = nullptr;
    void* bits = nullptr;
    ASSERT_EQ(
        kqStego_ReadFile(nullptr, answer.path.c_str(), IMGTYPE_JPEG, 0, 0, &header, &bits) == 1,
        c.written);
    if (c.written) {
      int flags = 0;
      EXPECT_EQ(kqStego_IsEmbeded(header, static_cast<BYTE*>(bits), &flags), 0);
      DIB_Free(header, static_cast<BYTE*>(bits));
    }
  }
}

}  // namespace

}  // namespace watermark_roads_test
