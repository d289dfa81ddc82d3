// Loading: files read lazily through the progress window, open requests that only rebuild,
// angles of open requests, the image information and its name buffer, the tooltip text, files
// that do not open or cannot be read (the retry and read-error boxes, no re-read), packed
// pictures checked against their header, the Photo CD resolution chosen from the screen, and
// captures of the painted control compared with Pillow (zoom 2 without smoothing; shrink to
// fit against BOX).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <sstream>

#include "appcore.h"
#include "python_oracle.h"
#include "uikit.h"
#include <fcntl.h>
#include <linux/capability.h>
#include <sys/syscall.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include "child_process.h"
#include "picwindow_store.h"
#include "platform/automation.h"
#include "view_commands.h"
#include "view_dispatch.h"
#include "view_support.h"

namespace view_load_test {  // one unity batch may hold several test files

namespace {

using dibtest::Dib;
using viewtest::Host;

class ViewLoad : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { LoadLibraryA("controlkit"); }
  void SetUp() override {
    static int n = 0;
    folder_ = pftest::TestDataFolder() + "/viewload" + std::to_string(++n);
    ASSERT_EQ(mkdir(folder_.c_str(), 0700), 0);
  }
  // A file of the test's folder (the layer takes Linux paths as names too).
  std::string L(const std::string& name) const { return folder_ + "/" + name; }
  std::string S(const std::string& name) const { return L(name); }
  void Write(const std::string& name, const std::string& bytes) {
    std::ofstream(L(name), std::ios::binary) << bytes;
  }
  // Files made by Pillow: one python process answers every name (bytes of the file) that no
  // earlier case of the process asked for; the bytes of every spec are kept for the next case.
  bool MakeWithPillow(const std::vector<std::string>& specs) {
    static std::map<std::string, std::string> made;
    std::vector<std::string> missing;
    for (const std::string& spec : specs)
      if (!made.count(spec) && std::find(missing.begin(), missing.end(), spec) == missing.end())
        missing.push_back(spec);
    const std::string code =
        "import io, subprocess, tempfile, os\n"
        "import numpy as np\n"
        "from PIL import Image\n"
        "def answer(data):\n"
        "    kind, w, h = data.decode().split()\n"
        "    w, h = int(w), int(h)\n"
        "    y, x = np.mgrid[0:h, 0:w]\n"
        "    rgb = np.dstack([x * 255 // max(w - 1, 1), y * 255 // max(h - 1, 1),\n"
        "                     (x * 7 + y * 13) % 256]).astype('uint8')\n"
        "    im = Image.fromarray(rgb)\n"
        "    b = io.BytesIO()\n"
        "    if kind == 'bmp8':\n"
        "        im.quantize(256).save(b, 'BMP')\n"
        "    elif kind == 'bmp24':\n"
        "        im.save(b, 'BMP')\n"
        "    elif kind == 'png24':\n"
        "        im.save(b, 'PNG')\n"
        "    elif kind == 'pnggrey':\n"
        "        im.convert('L').save(b, 'PNG')\n"
        "    elif kind == 'pngrgba':\n"
        "        a = Image.fromarray(((x + y) % 256).astype('uint8'))\n"
        "        Image.merge('RGBA', (*im.split(), a)).save(b, 'PNG')\n"
        "    elif kind == 'jpg24':\n"
        "        im.save(b, 'JPEG', quality=90)\n"
        "    elif kind == 'tif24':\n"
        "        im.save(b, 'TIFF')\n"
        "    elif kind == 'pcd':\n"
        "        t = tempfile.mkdtemp()\n"
        "        im.save(t + '/x.ppm')\n"
        "        subprocess.run(['convert', t + '/x.ppm', t + '/x.pcd'], check=True)\n"
        "        return open(t + '/x.pcd', 'rb').read()\n"
        "    return b.getvalue()\n";
    if (!missing.empty()) {
      std::vector<std::optional<std::string>> answers;
      if (!suitetest::PythonTable(code, missing, &answers)) return false;
      for (size_t i = 0; i < missing.size(); ++i) {
        if (!answers[i]) return false;
        made[missing[i]] = *answers[i];
      }
    }
    for (size_t i = 0; i < specs.size(); ++i) {
      std::istringstream in(specs[i]);
      std::string kind;
      in >> kind;
      Write(kind + "_" + std::to_string(i) + FileExtension(kind), made.at(specs[i]));
    }
    return true;
  }
  static std::string FileExtension(const std::string& kind) {
    if (kind.rfind("png", 0) == 0) return ".png";
    if (kind.rfind("tif", 0) == 0) return ".tif";
    if (kind.rfind("jpg", 0) == 0) return ".jpg";
    return kind == "pcd" ? ".pcd" : ".bmp";
  }
  std::string folder_;
};

int ModalCount() {
  PfModalRecord records[8];
  return PfGetModalRecords(records, 8);
}

TEST_F(ViewLoad, FileIsReadAtTheFirstRenderAndRebuiltFromTheStore) {
  if (!MakeWithPillow({"bmp8 640 480"})) GTEST_SKIP() << "python3 with Pillow and numpy needed";
  ModalCount();  // (boxes of earlier cases)
  Host host(1024, 768);
  host.Open(S("bmp8_0.bmp"));
  EXPECT_EQ(host.State()->loadState, kLoadToRead);
  ASSERT_EQ(host.Send(IVM_RENDER), 1);
  SIZE size{}, zoomed{};
  EXPECT_EQ(host.Send(IVM_GETIMAGESIZE, reinterpret_cast<WPARAM>(&size),
                      reinterpret_cast<LPARAM>(&zoomed)),
            8);
  EXPECT_EQ(size.cx, 640);
  EXPECT_EQ(size.cy, 480);
  EXPECT_NE(host.State()->fileInfo.nFileSizeLow, 0u);

  // The same file in other letters, same type and image, keep picture, another angle: the
  // file is not read again (it is gone) and the stored picture is turned.
  ASSERT_EQ(DeleteFileA(S("bmp8_0.bmp").c_str()), TRUE);
  std::string other = S("bmp8_0.bmp");
  for (size_t i = other.size() - 10; i < other.size(); ++i) other[i] = char(toupper(other[i]));
  ViewImageInfo info{};
  info.size = VIEWIMAGEINFO_SIZE;
  info.fileName = other.data();
  info.fileType = host.State()->fileType;
  info.angle = -90;
  ASSERT_EQ(host.Send(IVM_OPENIMAGE, MAKEWPARAM(0, 1), reinterpret_cast<LPARAM>(&info)), 1);
  ASSERT_EQ(host.Send(IVM_RENDER), 1);
  EXPECT_EQ(host.Send(IVM_GETROTATION), 270);
  EXPECT_EQ(host.State()->pictureSize.cx, 480);
  EXPECT_EQ(host.State()->pictureSize.cy, 640);
  EXPECT_EQ(ModalCount(), 0);
}

// A picture shown as read is stored for undo only when it is about to change or go, or when
// the store is read, so the first paint never waits for that copy; what is stored then is the
// picture as read, without the selection frame drawn over it and before a change.
TEST_F(ViewLoad, APictureShownAsReadIsStoredWhenItChangesOrTheStoreIsRead) {
  if (!MakeWithPillow({"bmp24 64 48", "bmp24 64 48"}))
    GTEST_SKIP() << "python3 with Pillow and numpy needed";
  auto bytesOf = [](const DibImage& d) {
    const size_t size = size_t(pixview::RowBytes(d.header->biBitCount, d.header->biWidth)) *
                        size_t(std::abs(d.header->biHeight));
    return std::string(reinterpret_cast<const char*>(d.bits), size);
  };
  auto stored = [](const Host& host) {  // the store's size once its thread has ended
    IvCall(host.State(), host.view, IVX_WAITSTORE, 0, 0);
    return kqGetFileSizeMem(host.State()->currentStore, nullptr);
  };
  const struct {
    const char* name;
    std::function<void(const Host&)> change;
  } cases[] = {
      {"a selection frame drawn",
       [](const Host& host) {
         RECT r{4, 4, 40, 30};
         host.Send(IVM_SETSELECTION, 0, reinterpret_cast<LPARAM>(&r));
         host.Send(IVM_SHOWSELFRAME);
         host.Send(IVM_ANIMATESELFRAME);  // the dashes drawn into the screen picture
       }},
      {"a mirror",
       [](const Host& host) {
         host.Send(IVM_SETMIRROR, 1);
         host.Send(IVM_RENDER);
       }},
      {"nothing (the store read)", [](const Host&) {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Host host(300, 200);
    host.Open(S("bmp24_0.bmp"));
    ASSERT_EQ(host.Send(IVM_RENDER), 1);
    EXPECT_EQ(stored(host), 0u);  // painted, nothing copied yet
    const std::string asRead = bytesOf(host.State()->picture);
    c.change(host);
    DibImage copy{};
    ASSERT_EQ(host.Send(IVM_GETDIB, 0, reinterpret_cast<LPARAM>(&copy)), 1);
    EXPECT_NE(stored(host), 0u);
    EXPECT_TRUE(bytesOf(copy) == asRead);
    ViewFreeDib(&copy);
  }
  // An edit keeps the picture as read for undo.
  Host host(300, 200);
  host.Open(S("bmp24_1.bmp"));
  ASSERT_EQ(host.Send(IVM_RENDER), 1);
  const std::string asRead = bytesOf(host.State()->picture);
  Dib other(32, 16, 24);
  DibImage replacement{other.header, other.bits};
  ViewReplacePicture(host.State(), host.view, &replacement);
  ASSERT_EQ(host.Send(IVM_RENDER), 1);
  EXPECT_EQ(host.State()->picture.header->biWidth, 32);
  host.Send(WM_COMMAND, IVCMD_UNDO);
  ASSERT_EQ(host.Send(IVM_RENDER), 1);
  ASSERT_EQ(host.State()->picture.header->biWidth, 64);
  EXPECT_TRUE(bytesOf(host.State()->picture) == asRead);
}

TEST_F(ViewLoad, UnreadableFileShowsOneBoxAndIsNotReadAgain) {
  Write("broken.bmp", "BM this is not a picture at all, only some bytes");
  ModalCount();
  Host host(300, 200);
  host.Open(S("broken.bmp"));
  EXPECT_EQ(host.Send(IVM_RENDER), 0);
  EXPECT_EQ(host.Send(IVM_RENDER), 0);
  PfModalRecord records[4];
  int n = PfGetModalRecords(records, 4);
  ASSERT_EQ(n, 1);
  EXPECT_EQ(std::string(records[0].title), "読み込みエラー: " + S("broken.bmp"));
  EXPECT_EQ(host.State()->bitCount, 0);

  Host silent(300, 200);
  silent.Send(IVM_SETSILENT, 1);
  silent.Open(S("broken.bmp"));
  EXPECT_EQ(silent.Send(IVM_RENDER), 0);
  EXPECT_EQ(ModalCount(), 0);
}

std::string NameOf(const Host& host) {
  char name[MAX_PATH] = {};
  ViewImageInfo info{};
  info.size = VIEWIMAGEINFO_SIZE;
  info.fileName = name;
  host.Send(IVM_GETIMAGEINFO, sizeof name, reinterpret_cast<LPARAM>(&info));
  return name;
}

// A file that cannot be read (cut short, or not what its name says), opened over a picture
// shown: the read-error box names it, and the control keeps the name but no picture (bit count
// 0), current, so that further paints do not read it again; a new open request
// of the same name reads it again.
TEST_F(ViewLoad, AFileThatCannotBeReadLeavesTheControlWithoutAPicture) {
  if (!MakeWithPillow({"bmp8 64 48", "jpg24 320 240"}))
    GTEST_SKIP() << "python3 with Pillow and numpy needed";
  std::ifstream in(L("jpg24_1.jpg"), std::ios::binary);
  const std::string jpeg((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  Write("truncated_half.jpg", jpeg.substr(0, jpeg.size() / 2));
  Write("broken.bmp", "BM this is not a picture at all, only some bytes");
  for (const char* failing : {"truncated_half.jpg", "broken.bmp"}) {
    SCOPED_TRACE(failing);
    ModalCount();
    Host host(300, 200);
    host.Open(S("bmp8_0.bmp"));
    ASSERT_EQ(host.Send(IVM_RENDER), 1);
    host.Open(S(failing));
    host.Send(IVM_RENDER);
    host.Send(IVM_RENDER);
    PfModalRecord records[4];
    ASSERT_EQ(PfGetModalRecords(records, 4), 1);
    EXPECT_EQ(std::string(records[0].title), "読み込みエラー: " + S(failing));
    EXPECT_EQ(NameOf(host), S(failing));
    SIZE size{1, 1};
    EXPECT_EQ(host.Send(IVM_GETIMAGESIZE, reinterpret_cast<WPARAM>(&size)), 0);
    EXPECT_EQ(size.cx, 0);
    EXPECT_EQ(size.cy, 0);
    EXPECT_EQ(host.State()->picture.header, nullptr);
    EXPECT_EQ(host.State()->bitCount, 0);
    EXPECT_EQ(host.State()->pictureCurrent, 1);
    EXPECT_EQ(host.State()->loadState, kLoadRead);
    EXPECT_EQ(ModalCount(), 0);
    host.Open(S(failing));
    host.Send(IVM_RENDER);
    EXPECT_EQ(ModalCount(), 1);
  }
}

// An open request over a picture shown, for nothing that can be read: an empty name, or a name
// whose type no reader knows. Neither is read nor told (no box), and neither leaves the picture
// shown before: the control holds no picture and no screen picture, and answers depth 0.
TEST_F(ViewLoad, AnOpenRequestForNothingReadableLeavesNoPictureAndNoBox) {
  if (!MakeWithPillow({"bmp24 64 48"})) GTEST_SKIP() << "python3 with Pillow and numpy needed";
  Write("notes.xyz", "plain text, no picture");
  for (const std::string& name : {std::string(), L("notes.xyz")}) {
    SCOPED_TRACE("name \"" + name + "\"");
    ModalCount();
    Host host(300, 200);
    host.Open(S("bmp24_0.bmp"));
    ASSERT_EQ(host.Send(IVM_RENDER), 1);
    ASSERT_NE(host.State()->screen.header, nullptr);
    host.Open(name);
    host.Send(IVM_RENDER);
    EXPECT_EQ(ModalCount(), 0);
    EXPECT_EQ(host.State()->picture.header, nullptr);
    EXPECT_EQ(host.State()->screen.header, nullptr);
    EXPECT_EQ(host.Send(IVM_GETIMAGESIZE), 0);
    EXPECT_EQ(host.State()->bitCount, 0);
    EXPECT_EQ(NameOf(host), name);
  }
}

// The depth asked for right after an open request (as a frame asks it for its title) is the new
// file's, read then, never that of the picture shown before; a file that cannot be read answers
// 0, after its box.
TEST_F(ViewLoad, TheDepthAskedAfterAnOpenRequestIsTheNewFiles) {
  if (!MakeWithPillow({"bmp24 64 48", "bmp8 64 48"}))
    GTEST_SKIP() << "python3 with Pillow and numpy needed";
  Write("broken.bmp", "BM this is not a picture at all, only some bytes");
  ModalCount();
  Host host(300, 200);
  host.Open(S("bmp24_0.bmp"));
  ASSERT_EQ(host.Send(IVM_RENDER), 1);
  host.Open(S("bmp8_1.bmp"));
  EXPECT_EQ(host.Send(IVM_GETIMAGESIZE), 8);
  EXPECT_EQ(ModalCount(), 0);
  host.Open(S("broken.bmp"));
  EXPECT_EQ(host.Send(IVM_GETIMAGESIZE), 0);
  EXPECT_EQ(ModalCount(), 1);
  EXPECT_EQ(host.State()->picture.header, nullptr);
  host.Send(IVM_RENDER);
  EXPECT_EQ(ModalCount(), 0);  // read once
}

// Reading without the power to pass over file permissions (a root run keeps it otherwise), on
// the calling thread only, for the life of the object.
class WithoutPermissionOverride {
 public:
  WithoutPermissionOverride() {
    header_.version = _LINUX_CAPABILITY_VERSION_3;
    if (syscall(SYS_capget, &header_, saved_) != 0) return;
    __user_cap_data_struct dropped[2] = {saved_[0], saved_[1]};
    dropped[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
    active_ = syscall(SYS_capset, &header_, dropped) == 0;
  }
  ~WithoutPermissionOverride() {
    if (active_) syscall(SYS_capset, &header_, saved_);
  }

 private:
  __user_cap_header_struct header_{};
  __user_cap_data_struct saved_[2] = {};
  bool active_ = false;
};

// The boxes a read shows, each answered by the next of `answers` (a button id; 0: the default
// button, as Enter does), with their captions, texts, buttons and icons kept.
struct BoxAnswers {
  struct Box {
    std::string caption, texts;
    std::vector<int> buttons;
    int defaultButton = 0;
    HICON icon = nullptr;
  };
  std::vector<int> answers;
  std::function<void(size_t)> before;  // run before box i is answered
  std::vector<Box> boxes;
  static BOOL CALLBACK Collect(HWND child, LPARAM self) {
    Box& box = reinterpret_cast<BoxAnswers*>(self)->boxes.back();
    char text[512] = {};
    GetWindowTextA(child, text, sizeof text);
    char cls[32] = {};
    GetClassNameA(child, cls, sizeof cls);
    if (lstrcmpiA(cls, "Button") == 0)
      box.buttons.push_back(GetDlgCtrlID(child));
    else
      box.texts += std::string(text) + "|";
    return TRUE;
  }
  static void CALLBACK Answer(HWND window, int kind, void* self) {
    auto* a = static_cast<BoxAnswers*>(self);
    if (kind != PF_MODAL_MESSAGEBOX && kind != PF_MODAL_DIALOG) return;
    a->boxes.emplace_back();
    Box& box = a->boxes.back();
    char caption[512] = {};
    GetWindowTextA(window, caption, sizeof caption);
    box.caption = caption;
    EnumChildWindows(window, &Collect, reinterpret_cast<LPARAM>(a));
    const LRESULT def = SendMessageA(window, DM_GETDEFID, 0, 0);
    box.defaultButton = HIWORD(def) == DC_HASDEFID ? LOWORD(def) : 0;
    box.icon = reinterpret_cast<HICON>(SendDlgItemMessageA(window, 257, STM_GETICON, 0, 0));
    const size_t i = a->boxes.size() - 1;
    if (a->before) a->before(i);
    int id = i < a->answers.size() ? a->answers[i] : IDCANCEL;
    if (id == 0) id = box.defaultButton;
    if (!GetDlgItem(window, id)) id = IDOK;
    SendDlgItemMessageA(window, id, BM_CLICK, 0, 0);
  }
};

// A file that does not open: the retry box (caption "読み込みエラー: " and the name, the
// cause's text, Retry and Cancel with Retry the default, the stop icon). Retry opens again;
// Cancel gives up, and the read-error box (exclamation icon, OK) follows. A file that opens
// at the retry is read and shown without another box.
TEST_F(ViewLoad, AFileThatDoesNotOpenShowsTheRetryBoxThenTheReadErrorBox) {
  if (!MakeWithPillow({"bmp8 64 48"})) GTEST_SKIP() << "python3 with Pillow and numpy needed";
  std::ifstream in(L("bmp8_0.bmp"), std::ios::binary);
  const std::string bmp((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const HICON stop = LoadIconA(GetModuleHandleA("uikit"), MAKEINTRESOURCE(1));
  const HICON exclamation = LoadIconA(nullptr, IDI_EXCLAMATION);
  ASSERT_NE(stop, nullptr);
  const std::string missing = S("missing.bmp");
  const std::string caption = "読み込みエラー: " + missing;
  const std::string notFound = "ファイルが見つかりません。\nファイル名をチェックして下さい。|";
  const std::string readFailed = "ファイルが読み込めませんでした。|";
  {  // Enter (Retry) twice, then Cancel: three retry boxes, then the read-error box.
    SCOPED_TRACE("gone");
    ModalCount();
    BoxAnswers answers;
    answers.answers = {0, 0, IDCANCEL, 0};
    Host host(300, 200);
    host.Open(missing);
    PfSetModalHook(&BoxAnswers::Answer, &answers);
    host.Send(IVM_RENDER);
    host.Send(IVM_RENDER);
    PfSetModalHook(nullptr, nullptr);
    ASSERT_EQ(answers.boxes.size(), 4u);
    for (size_t i = 0; i < 3; ++i) {
      SCOPED_TRACE(i);
      const BoxAnswers::Box& box = answers.boxes[i];
      EXPECT_EQ(box.caption, caption);
      EXPECT_NE(box.texts.find(notFound), std::string::npos) << box.texts;
      EXPECT_EQ(box.buttons, (std::vector<int>{IDRETRY, IDCANCEL}));
      EXPECT_EQ(box.defaultButton, IDRETRY);
      EXPECT_EQ(box.icon, stop);
    }
    const BoxAnswers::Box& last = answers.boxes[3];
    EXPECT_EQ(last.caption, caption);
    EXPECT_NE(last.texts.find(readFailed), std::string::npos) << last.texts;
    EXPECT_EQ(last.buttons, std::vector<int>{IDOK});
    EXPECT_EQ(last.icon, exclamation);
    EXPECT_EQ(NameOf(host), missing);
    EXPECT_EQ(host.Send(IVM_GETIMAGESIZE), 0);
    EXPECT_EQ(host.State()->pictureCurrent, 1);
    EXPECT_EQ(ModalCount(), 0);
  }
  {  // The file put in place while the box is up: Retry reads it.
    SCOPED_TRACE("put back");
    BoxAnswers answers;
    answers.answers = {IDRETRY};
    answers.before = [&](size_t) { Write("missing.bmp", bmp); };
    Host host(300, 200);
    host.Open(missing);
    PfSetModalHook(&BoxAnswers::Answer, &answers);
    EXPECT_EQ(host.Send(IVM_RENDER), 1);
    PfSetModalHook(nullptr, nullptr);
    ASSERT_EQ(answers.boxes.size(), 1u);
    EXPECT_EQ(answers.boxes[0].caption, caption);
    SIZE size{};
    EXPECT_EQ(host.Send(IVM_GETIMAGESIZE, reinterpret_cast<WPARAM>(&size)), 8);
    EXPECT_EQ(size.cx, 64);
    EXPECT_EQ(size.cy, 48);
    ASSERT_EQ(DeleteFileA(missing.c_str()), TRUE);
  }
  {  // Silent: no box, and no picture.
    Host silent(300, 200);
    silent.Send(IVM_SETSILENT, 1);
    silent.Open(missing);
    silent.Send(IVM_RENDER);
    EXPECT_EQ(ModalCount(), 0);
    EXPECT_EQ(silent.Send(IVM_GETIMAGESIZE), 0);
  }
}

// A file the user may not read: the retry box tells the cause; Cancel gives up, and the
// read-error box follows.
TEST_F(ViewLoad, AFileThatMayNotBeReadShowsTheCause) {
  if (!MakeWithPillow({"bmp8 64 48"})) GTEST_SKIP() << "python3 with Pillow and numpy needed";
  ASSERT_EQ(chmod(L("bmp8_0.bmp").c_str(), 0), 0);
  ModalCount();
  BoxAnswers answers;
  answers.answers = {IDCANCEL, IDOK};
  Host host(300, 200);
  host.Open(S("bmp8_0.bmp"));
  {
    WithoutPermissionOverride reader;
    PfSetModalHook(&BoxAnswers::Answer, &answers);
    host.Send(IVM_RENDER);
    host.Send(IVM_RENDER);
    PfSetModalHook(nullptr, nullptr);
  }
  chmod(L("bmp8_0.bmp").c_str(), 0600);
  ASSERT_EQ(answers.boxes.size(), 2u);
  EXPECT_NE(answers.boxes[0].texts.find("アクセスが拒否されました。"), std::string::npos)
      << answers.boxes[0].texts;
  EXPECT_NE(answers.boxes[1].texts.find("ファイルが読み込めませんでした。"), std::string::npos)
      << answers.boxes[1].texts;
  EXPECT_EQ(host.Send(IVM_GETIMAGESIZE), 0);
}

// A folder, a device and a FIFO named as the picture: each is refused with the read-error box
// once, without being read (bytes waiting in the FIFO stay there).
TEST_F(ViewLoad, NamesOtherThanRegularFilesAreRefusedUnread) {
  ASSERT_EQ(mkdir(L("folder.bmp").c_str(), 0700), 0);
  ASSERT_EQ(mkfifo(L("fifo.bmp").c_str(), 0600), 0);
  const int writer = open(L("fifo.bmp").c_str(), O_RDWR | O_NONBLOCK);
  ASSERT_GE(writer, 0);
  ASSERT_EQ(write(writer, "BM", 2), 2);
  for (const std::string& name : {L("folder.bmp"), std::string("/dev/zero"), L("fifo.bmp")}) {
    SCOPED_TRACE(name);
    ModalCount();
    Host host(300, 200);
    host.Open(name);
    EXPECT_EQ(host.Send(IVM_RENDER), 0);
    EXPECT_EQ(host.Send(IVM_RENDER), 0);
    PfModalRecord records[4];
    ASSERT_EQ(PfGetModalRecords(records, 4), 1);
    EXPECT_EQ(std::string(records[0].title), "読み込みエラー: " + name);
    EXPECT_EQ(host.State()->bitCount, 0);
  }
  int waiting = 0;
  ASSERT_EQ(ioctl(writer, FIONREAD, &waiting), 0);
  EXPECT_EQ(waiting, 2);
  close(writer);
}

TEST_F(ViewLoad, ImageInfoCopiesTheNameIntoTheCallersBuffer) {
  Host host(300, 200);
  host.Open("C:\\abcdefghi");  // 12 characters, never read
  ViewImageInfo info{};
  info.size = VIEWIMAGEINFO_SIZE;
  char buffer[8];
  std::memset(buffer, 'x', sizeof buffer);
  info.fileName = buffer;
  EXPECT_EQ(host.Send(IVM_GETIMAGEINFO, 5, reinterpret_cast<LPARAM>(&info)), 5);
  EXPECT_EQ(std::string(buffer), "C:\\a");
  EXPECT_EQ(buffer[5], 'x');
  EXPECT_EQ(host.Send(IVM_GETIMAGEINFO, 0, 0), 13);
  info.size = 120;
  EXPECT_EQ(host.Send(IVM_GETIMAGEINFO, 5, reinterpret_cast<LPARAM>(&info)), 0);
  EXPECT_EQ(host.Send(IVM_OPENIMAGE, 0, reinterpret_cast<LPARAM>(&info)), 0);
}

TEST_F(ViewLoad, OpenRequestAnglesAreNormalised) {
  Host host(300, 200);
  Dib dib(20, 10, 24);
  for (auto [given, kept] : {std::pair{-90, 270}, {450, 90}, {135, 90}, {-720, 0}}) {
    host.Show(dib, given);
    EXPECT_EQ(host.Send(IVM_GETROTATION), kept) << given;
  }
}

TEST_F(ViewLoad, TooltipNamesFileTypeSizeDepthAndImage) {
  if (!MakeWithPillow({"bmp8 640 480"})) GTEST_SKIP() << "python3 with Pillow and numpy needed";
  Host host(700, 500);
  host.Open(S("bmp8_0.bmp"));
  host.Send(IVM_RENDER);
  NMTTDISPINFOA info{};
  info.hdr = {host.State()->tooltip, 0, TTN_GETDISPINFOA};
  host.Send(WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&info));
  LPCSTR type = kqImage_GetImageTypeName(IMGTYPE_BITMAP, IMGTYPE_NAME_SHORT);
  EXPECT_EQ(std::string(info.lpszText),
            "bmp8_0.bmp(" + std::string(type ? type : "") + ",640x480,8ﾋﾞｯﾄ,No=1)");
}

// The depth shown (the title's, the properties', the tooltip's) is that of the picture read:
// the PNG and TIFF readers answer it as the bitmap reader does.
TEST_F(ViewLoad, PngAndTiffShowTheDepthOfThePictureRead) {
  const std::vector<std::string> specs = {"png24 40 30", "pnggrey 40 30", "pngrgba 40 30",
                                          "tif24 40 30", "bmp8 40 30"};
  if (!MakeWithPillow(specs)) GTEST_SKIP() << "python3 with Pillow and numpy needed";
  const int depths[] = {24, 8, 32, 24, 8};
  for (size_t i = 0; i < specs.size(); ++i) {
    const std::string kind = specs[i].substr(0, specs[i].find(' '));
    const std::string name = kind + "_" + std::to_string(i) + FileExtension(kind);
    SCOPED_TRACE(name);
    Host host(300, 200);
    host.Open(S(name));
    host.Send(IVM_RENDER);
    EXPECT_EQ(host.Send(IVM_GETIMAGESIZE), depths[i]);
    EXPECT_EQ(ViewFileDepth(host.view), depths[i]);
    NMTTDISPINFOA info{};
    info.hdr = {host.State()->tooltip, 0, TTN_GETDISPINFOA};
    host.Send(WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&info));
    EXPECT_NE(std::string(info.lpszText).find(",40x30," + std::to_string(depths[i]) + "ﾋﾞｯﾄ,"),
              std::string::npos)
        << info.lpszText;
  }
}

TEST_F(ViewLoad, LongTooltipIsCutOnACharacterBoundary) {
  Host host(300, 200);
  Dib dib(20, 10, 24);
  std::string name = "C:\\";
  for (int i = 0; i < 40; ++i) name += "画";  // 80 bytes of double-byte characters
  ViewImageInfo info{};
  info.size = VIEWIMAGEINFO_SIZE;
  info.fileName = name.data();
  info.sourceKind = VIEWSOURCE_DIB;
  info.source = dib.header;
  info.sourceBits = dib.bits;
  ASSERT_EQ(host.Send(IVM_OPENIMAGE, 0, reinterpret_cast<LPARAM>(&info)), 1);
  ASSERT_EQ(host.Send(IVM_RENDER), 1);
  NMTTDISPINFOA tip{};
  tip.hdr = {host.State()->tooltip, 0, TTN_GETDISPINFOA};
  host.Send(WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&tip));
  EXPECT_EQ(std::string(tip.lpszText), name.substr(3, 78));
}

TEST_F(ViewLoad, PackedPicturesAreCheckedAgainstTheirHeader) {
  Dib dib(16, 8, 24);
  int length = DIB_GetAllocLength(dib.header, 0);
  std::string packed(reinterpret_cast<const char*>(dib.header), 40);
  packed.append(reinterpret_cast<const char*>(dib.bits), length - 40);
  const struct {
    std::string block;
    bool ok;
  } cases[] = {
      {packed, true},
      {packed.substr(0, packed.size() - 1), false},                       // short
      {packed.substr(0, 30), false},                                      // no whole header
      {std::string(packed).replace(4, 4, "\xff\xff\x00\x00", 4), false},  // lying width
      {std::string(packed).replace(14, 2, "\x07\x00", 2), false},         // odd depth
  };
  for (const auto& c : cases) {
    std::string zipped(compressBound(uLong(c.block.size())), '\0');
    uLongf zippedSize = uLongf(zipped.size());
    ASSERT_EQ(compress(reinterpret_cast<Bytef*>(zipped.data()), &zippedSize,
                       reinterpret_cast<const Bytef*>(c.block.data()), uLong(c.block.size())),
              Z_OK);
    BITMAPINFOHEADER* header = nullptr;
    BYTE* bits = nullptr;
    EXPECT_EQ(picstore::ReadPackedBytes(reinterpret_cast<const BYTE*>(zipped.data()), zippedSize,
                                        &header, &bits),
              c.ok)
        << c.block.size();
    if (header) DIB_Free(header, bits);
  }
  // Through IVM_SETDIB 1: a zlib stream of the short block gives 0 and keeps nothing.
  Host host(100, 100);
  for (bool whole : {false, true}) {
    std::string block = whole ? packed : packed.substr(0, packed.size() - 10);
    BYTE* data = reinterpret_cast<BYTE*>(block.data());
    MemFile* source = kqAllocFileMem(MEMFILE_BUFFER, &data, static_cast<DWORD>(block.size()));
    BYTE* zipped = nullptr;
    MemFile* stream = kqAllocFileMem(MEMFILE_GLOBAL, &zipped, 0);
    ASSERT_EQ(ZLIB_Compress(nullptr, source, stream, 1), 1);
    EXPECT_EQ(host.Send(IVM_SETDIB, 1, reinterpret_cast<LPARAM>(stream)), whole ? 1 : 0);
    EXPECT_EQ(host.State()->loadState, whole ? kLoadRead : kLoadToRead);
    kqFreeFileMem(source);
    kqFreeFileMem(stream);
    kqFree(zipped);
  }
}

TEST_F(ViewLoad, PhotoCdResolutionFollowsTheScreen) {
  if (!MakeWithPillow({"pcd 768 512"})) GTEST_SKIP() << "Pillow, numpy or ImageMagick missing";
  // 1024 x 768 reads Base (768 wide), 640 x 480 Base/4, 2048 x 1536 4Base.
  const struct {
    int screenW, screenH;
    LONG width;
  } cases[] = {{1024, 768, 768}, {640, 480, 384}, {2048, 1536, 1536}};
  for (const auto& c : cases) {
    ASSERT_TRUE(PfSetScreen(c.screenW, c.screenH, 24, FALSE));
    {
      Host host(300, 200);
      host.Open(S("pcd_0.pcd"));
      ASSERT_EQ(host.Send(IVM_RENDER), 1) << c.screenW;
      EXPECT_EQ(host.State()->pictureSize.cx, c.width) << c.screenW;
    }
  }
  PfSetScreen(1024, 768, 24, FALSE);
}

// Compares a capture with Pillow's composition: the file resized (filter), the visible part
// placed at the origin, the background colour elsewhere. The answer: mismatching channel
// values (NEAREST) or the PSNR in dB.
std::optional<std::string> CompareWithPillow(const std::string& file, const Host& host,
                                             const std::vector<BYTE>& shot,
                                             const std::string& filter) {
  const ViewControlState* s = host.State();
  std::ostringstream head;
  head << filter << " " << s->zoomedSize.cx << " " << s->zoomedSize.cy << " " << s->origin.x << " "
       << s->origin.y << " " << s->scroll.x << " " << s->scroll.y << " " << s->visible.cx << " "
       << s->visible.cy << " " << (s->backgroundColor & 0xFFFFFF) << " " << file.size() << "\n";
  std::string input = head.str() + file + viewtest::AsBmpFile(shot);
  const std::string code =
      "import io\n"
      "import numpy as np\n"
      "from PIL import Image\n"
      "def answer(data):\n"
      "    line, rest = data.split(b'\\n', 1)\n"
      "    f, zw, zh, ox, oy, sx, sy, vw, vh, bg, n = line.decode().split()\n"
      "    zw, zh, ox, oy, sx, sy, vw, vh, bg, n = map(int, (zw, zh, ox, oy, sx, sy, vw, vh, bg, "
      "n))\n"
      "    src = Image.open(io.BytesIO(rest[:n])).convert('RGB')\n"
      "    shot = np.asarray(Image.open(io.BytesIO(rest[n:])).convert('RGB')).astype(int)\n"
      "    box = None\n"
      "    if f == 'NEAREST':\n"
      "        # The geometry library's nearest neighbour aligns corners (source index\n"
      "        # round(i * w / zw)): Pillow's box is moved by that half-step phase.\n"
      "        ax, ay = 0.5 - 0.5 * src.width / zw, 0.5 - 0.5 * src.height / zh\n"
      "        box = (ax, ay, src.width + ax, src.height + ay)\n"
      "        src = Image.fromarray(np.pad(np.asarray(src), ((0, 1), (0, 1), (0, 0)), 'edge'))\n"
      "    z = src.resize((zw, zh), getattr(Image, f), box=box)\n"
      "    want = np.empty_like(shot)\n"
      "    want[:, :] = [bg & 255, (bg >> 8) & 255, bg >> 16]\n"
      "    want[oy:oy + vh, ox:ox + vw] = np.asarray(z)[sy:sy + vh, sx:sx + vw]\n"
      "    if f == 'NEAREST':\n"
      "        return str(int((want != shot).sum())).encode()\n"
      "    part = (slice(oy, oy + vh), slice(ox, ox + vw))\n"
      "    mse = ((want[part] - shot[part]) ** 2).mean()\n"
      "    return ('%.2f' % (99.0 if mse == 0 else 10 * np.log10(255 ** 2 / mse))).encode()\n";
  std::vector<std::optional<std::string>> answers;
  if (!suitetest::PythonTable(code, {input}, &answers)) return std::nullopt;
  return answers[0];
}

TEST_F(ViewLoad, ZoomTwoWithoutSmoothingEqualsPillowNearest) {
  if (!MakeWithPillow({"bmp8 640 480"})) GTEST_SKIP() << "python3 with Pillow and numpy needed";
  std::ifstream in(L("bmp8_0.bmp"), std::ios::binary);
  std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  Host host(1024, 768);
  host.Open(S("bmp8_0.bmp"));
  ASSERT_EQ(host.Send(IVM_RENDER), 1);
  host.SetZoom(0x20000, 0x20000);
  ASSERT_EQ(host.State()->zoomedSize.cx, 1280);
  POINT page{0, 0};
  for (int step = 0; step < 2; ++step) {
    std::vector<BYTE> shot = host.Capture();
    ASSERT_FALSE(shot.empty());
    auto answer = CompareWithPillow(file, host, shot, "NEAREST");
    ASSERT_TRUE(answer.has_value()) << "python3 with Pillow and numpy needed";
    EXPECT_EQ(*answer, "0") << "scroll " << host.Scroll().x << "," << host.Scroll().y;
    host.Send(WM_VSCROLL, SB_PAGEDOWN);  // a page down repaints from the same screen picture
    page = host.Scroll();
  }
  EXPECT_GT(page.y, 0);
}

TEST_F(ViewLoad, ShrinkToFitReachesThirtyDecibelsAgainstPillowBox) {
  if (!MakeWithPillow({"bmp24 1600 1200"})) GTEST_SKIP() << "python3 with Pillow and numpy needed";
  std::ifstream in(L("bmp24_0.bmp"), std::ios::binary);
  std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  Host host(800, 800);
  host.Send(IVM_SETOPTIONS, IVOPT_SHRINKTOFIT);
  host.Open(S("bmp24_0.bmp"));
  std::vector<BYTE> shot = host.Capture();
  EXPECT_EQ(host.State()->zoomedSize.cx, 800);
  EXPECT_EQ(host.State()->zoomedSize.cy, 600);
  auto answer = CompareWithPillow(file, host, shot, "BOX");
  ASSERT_TRUE(answer.has_value()) << "python3 with Pillow and numpy needed";
  EXPECT_GE(std::stod(*answer), 30.0);
}

}  // namespace

}  // namespace view_load_test
