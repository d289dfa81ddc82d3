// links: thumbgrid formatrouter pixcore basekit
//
// Programs sharing albums and settings, in the manner of a randomized history check: two to
// five worker processes, each with an overview control of its own, run a schedule of operations
// drawn from a seed on the same files (albums opened, saved in place and under other names, new
// and closed; plain and threaded adds with saves racing the add; reads of the albums in a
// read-only control; profile writes, the control's slide-show settings, a design save's write of
// two sections in one replacement of the ini; the temporaries' sweep; a temporary kept by name).
// Meanwhile the test stops workers (SIGSTOP for a few seconds, now and then while one is in a
// design write: between its read of the ini and its replacement, or under the file's hold while
// it puts the new file in place) and kills them (SIGKILL; a new worker takes the place). Every
// worker writes a history: each operation's start, answer, error and end. Afterwards a checker
// reads the histories and the files and names every fault by its class:
//
//   album does not open          an album on disk (or read during the run) cannot be opened
//   damaged thumbnail            an album's thumbnail is not its picture's (or cannot be read)
//   save failed but replaced     an album that a save answering failure wrote is at the name
//   superseded album on disk     an album at the end whose save a later successful save follows
//   saved album deleted          a name that a save answered success for is gone
//   held album replaced          a save answered success while another control held the album
//   setting lost                 a profile value written with success is not there at the end
//   setting failed but written   a value whose write answered failure is there
//   kept temp swept              a temporary kept by name was removed while its program lived
//   waited behind stopped        an operation on files or settings (not one that works on
//                                pictures) took longer than 3 s while another worker stood
//                                stopped (the threshold is generous: no machine load trips it)
//
// The short run in the test command lasts a few seconds with a schedule from the commit's seed
// (GoogleTest's random seed, which the build sets from the commit); SHAREDFILES_SEED,
// SHAREDFILES_SCHEDULES, SHAREDFILES_SECONDS and SHAREDFILES_WORKERS make the long runs
// ("Tests of programs sharing files" in docs/developing.md).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "child_process.h"
#include "folder.h"
#include "formatrouter.h"
#include "message_pump.h"
#include "pixcore.h"
#include "scoped_env.h"
#include "scratch_folder.h"
#include "suite_paths.h"
#include "thumbgrid.h"
#include "wait_until.h"

namespace sharedfiles_test {  // one unity batch may hold several test files

namespace {

constexpr int kPictures = 10;
constexpr int kMaxItems = 16;
constexpr const char* kAlbums[] = {"A.alb", "B.alb", "C.alb"};
constexpr int kAlbumCount = 3;
constexpr int kProfileKeys = 6;
constexpr long long kWaitLimitMs = 3000;  // an operation longer than this behind a stopped one

long long Now() { return pftest::MonotonicMs(); }

// What a worker is doing, in the shared status page (the test reads it to stop a worker in the
// middle of a design write: its read, edit and replacement of the shared ini).
enum Doing : int { kIdle = 0, kOther = 1, kDesignWrite = 2 };

// ---------------------------------------------------------------------------------------------
// The pictures: one colour over a size of its own each, so that a thumbnail shows by colour and
// proportions which picture it is.

int PictureWidth(int j) { return 200 + 22 * j; }
constexpr int kPictureHeight = 150;
void PictureColour(int j, BYTE bgr[3]) {
  bgr[0] = static_cast<BYTE>(40 + j * 97 % 200);
  bgr[1] = static_cast<BYTE>(230 - j * 53 % 200);
  bgr[2] = static_cast<BYTE>(20 + j * 151 % 220);
}
std::string PictureName(int j) {
  char name[16];
  snprintf(name, sizeof name, "p%02d.jpg", j);
  return name;
}

bool WritePicture(const std::string& path, int j) {
  BITMAPINFOHEADER t{};
  t.biSize = 40;
  t.biWidth = PictureWidth(j);
  t.biHeight = kPictureHeight;
  t.biPlanes = 1;
  t.biBitCount = 24;
  BITMAPINFOHEADER* header = nullptr;
  BYTE* bits = nullptr;
  if (DIB_Alloc(&t, 0, &header, &bits) <= 0) return false;
  BYTE colour[3];
  PictureColour(j, colour);
  const int stride = (t.biWidth * 3 + 3) & ~3;
  for (int y = 0; y < t.biHeight; ++y)
    for (int x = 0; x < t.biWidth; ++x)
      memcpy(bits + static_cast<size_t>(y) * stride + 3 * x, colour, 3);
  HANDLE file = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  int written = 0;
  if (file != INVALID_HANDLE_VALUE) {
    MemFile* mf = kqAllocFileMem(MEMFILE_HANDLE, file, 0);
    written = mf ? DIB_WriteFile(nullptr, mf, IMGTYPE_JPEG, 24, nullptr, nullptr, header, bits) : 0;
    kqFreeFileMem(mf);
    CloseHandle(file);
  }
  DIB_Free(header, bits);
  return written > 0;
}

// Whether a thumbnail shows picture j: its proportions (to a pixel) and its colour at 8 x 8
// points (a mean difference of at most 24 per channel).
bool ShowsPicture(const DibImage& thumb, int j) {
  const BITMAPINFOHEADER* h = thumb.header;
  if (!h || !thumb.bits || (h->biBitCount != 24 && h->biBitCount != 32)) return false;
  const long tw = h->biWidth, th = labs(h->biHeight), pw = PictureWidth(j), ph = kPictureHeight;
  if (tw <= 0 || th <= 0 || labs(tw * ph - th * pw) > std::max(pw, ph)) return false;
  BYTE colour[3];
  PictureColour(j, colour);
  const int bytes = h->biBitCount / 8;
  const long stride = ((tw * h->biBitCount + 31) / 32) * 4;
  long sum = 0;
  for (int v = 0; v < 8; ++v)
    for (int u = 0; u < 8; ++u) {
      const BYTE* p =
          thumb.bits + ((2 * v + 1) * th / 16) * stride + ((2 * u + 1) * tw / 16) * bytes;
      for (int k = 0; k < 3; ++k) sum += abs(p[k] - colour[k]);
    }
  return sum <= 24L * 8 * 8 * 3;
}

// The picture an item's path names (-1 for another file).
int PictureOf(const std::string& path) {
  const size_t slash = path.find_last_of("\\/");
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  int j = -1;
  char rest = 0;
  if (sscanf(name.c_str(), "p%d.jp%c", &j, &rest) != 2 || j < 0 || j >= kPictures) return -1;
  return j;
}

LRESULT Send(HWND w, UINT m, WPARAM a = 0, LPARAM b = 0) { return kqSendMsg(w, m, a, b); }
LRESULT SendPath(HWND w, UINT m, const std::string& path, WPARAM a = 0) {
  return kqSendMsg(w, m, a, reinterpret_cast<LPARAM>(path.c_str()));
}

HWND NewControl(DWORD style) {
  HWND w = CreateWindowExA(0, OVERVIEW_CLASS, "", WS_OVERLAPPEDWINDOW | style, 0, 0, 400, 300,
                           nullptr, nullptr, nullptr, nullptr);
  if (w) Send(w, OVM_SETERRORMODE, 1);
  return w;
}

std::string Memo(HWND w) {
  const LRESULT n = Send(w, OVM_GETALBUMMEMO);
  if (n <= 0) return "-";
  std::string memo(static_cast<size_t>(n), '\0');
  Send(w, OVM_GETALBUMMEMO, 0, reinterpret_cast<LPARAM>(memo.data()));
  memo.resize(strnlen(memo.c_str(), memo.size()));
  return memo.empty() ? "-" : memo;
}

// What a read of an album found: whether it opened (and the error when not), its memo (the
// tag of the save that wrote it), its item count and how many thumbnails are not their
// pictures'.
struct ReadResult {
  bool opened = false, empty = false;
  DWORD error = 0;
  std::string memo = "-";
  int items = 0, bad = 0;
  std::string firstBad;
};

ReadResult ReadAlbum(const std::string& path) {
  ReadResult r;
  HWND w = NewControl(OVS_READONLY);
  if (!w) {
    r.error = GetLastError();
    return r;
  }
  SetLastError(ERROR_SUCCESS);
  r.opened = SendPath(w, OVM_OPENALBUM, path) == 1;
  r.error = GetLastError();
  if (!r.opened) {
    // A new album's file is empty until its first save: nothing to open.
    HANDLE f = CreateFileA(path.c_str(), GENERIC_READ,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, 0, nullptr);
    if (f != INVALID_HANDLE_VALUE) {
      r.empty = GetFileSize(f, nullptr) == 0;
      CloseHandle(f);
    }
  }
  if (r.opened) {
    r.memo = Memo(w);
    r.items = static_cast<int>(Send(w, OVM_GETITEMCOUNT));
    for (int k = 0; k < r.items; ++k) {
      char buffer[MAX_PATH] = "";
      ItemTextRequest request{k, MAX_PATH, buffer};
      Send(w, OVM_GETITEMPATH, 0, reinterpret_cast<LPARAM>(&request));
      const int j = PictureOf(buffer);
      const LRESULT loaded = Send(w, OVM_LOADITEMTHUMB, k);
      DibImage thumb{};
      const bool got = Send(w, OVM_GETITEMTHUMB, k, reinterpret_cast<LPARAM>(&thumb)) == 1;
      const bool good = j >= 0 && got && ShowsPicture(thumb, j);
      Send(w, OVM_FREEITEMTHUMB, k);
      // An item that was being added when its album was saved may be kept without a stored
      // image (and without its file name): a place for it, not another picture's.
      if (!got && loaded == 2 && (j >= 0 || !buffer[0])) continue;
      if (!good && r.bad++ == 0)
        r.firstBad = "item" + std::to_string(k) + "=p" + std::to_string(j) +
                     (got ? ",other" : ",none") + ",load" + std::to_string(loaded);
    }
  }
  DestroyWindow(w);
  return r;
}

// ---------------------------------------------------------------------------------------------
// The worker: one process running operations from its own seed until its end time, writing
// "B <seq> <op> <name> <value> <ms>" before and "E <seq> <answer> <error> <ms> <held> <extra>"
// after each one (a B without its E: the process died in it), and "Q <ms>" at its end.

struct Worker {
  int index = 0, incarnation = 0;
  bool race = false;  // the album race's mix of operations instead of every kind
  std::mt19937 rng;
  std::string root;  // the shared folder, suite form
  std::string temp;  // the layer's temporary folder, suite form
  long long end = 0;
  FILE* log = nullptr;
  int* status = nullptr;
  HWND control = nullptr;
  int seq = 0;
  std::vector<std::pair<std::string, std::string>> kept;  // temporaries kept by name, and tags

  int Pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); }
  std::string Tag() {
    return "w" + std::to_string(index) + "." + std::to_string(incarnation) + "." +
           std::to_string(seq);
  }
  std::string Full(const std::string& name) const { return root + "\\" + name; }
  std::string Held() const {
    char path[MAX_PATH] = "";
    if (Send(control, OVM_GETALBUMPATH) <= 0 ||
        Send(control, OVM_GETALBUMPATH, 0, reinterpret_cast<LPARAM>(path)) <= 0)
      return "-";
    const std::string full = path;
    return full.rfind(root + "\\", 0) == 0 ? full.substr(root.size() + 1) : "?";
  }

  // Each operation numbers itself first: its tag names it.
  std::string Next() {
    ++seq;
    return Tag();
  }
  void Begin(const char* op, const std::string& name, const std::string& value) {
    status[index] = kOther;
    fprintf(log, "B %d %s %s %s %lld\n", seq, op, name.c_str(), value.c_str(), Now());
    fflush(log);
  }
  void End(long long answer, DWORD error, const std::string& extra = "-") {
    fprintf(log, "E %d %lld %lu %lld %s %s\n", seq, answer, static_cast<unsigned long>(error),
            Now(), Held().c_str(), extra.c_str());
    fflush(log);
    status[index] = kIdle;
  }

  void Save(const std::string& name) {  // name empty: in place
    const std::string held = Held();
    const std::string target = name.empty() ? held : name;
    if (target == "-" || target == "?") return;
    const std::string tag = Next() + "s";
    Begin("save", target, tag);
    Send(control, OVM_SETALBUMMEMO, tag.size() + 1, reinterpret_cast<LPARAM>(tag.c_str()));
    SetLastError(ERROR_SUCCESS);
    const LRESULT r =
        name.empty() ? Send(control, OVM_SAVEALBUM) : SendPath(control, OVM_SAVEALBUM, Full(name));
    End(r, GetLastError());
  }

  std::vector<std::string> PicturePaths(int n) {
    std::vector<std::string> paths;
    for (int k = 0; k < n; ++k) paths.push_back(Full(PictureName(Pick(kPictures))));
    return paths;
  }

  void Add(bool threaded) {
    const int count = static_cast<int>(Send(control, OVM_GETITEMCOUNT));
    const std::vector<std::string> paths = PicturePaths(threaded ? 3 + Pick(4) : 1 + Pick(3));
    std::vector<LPSTR> list;
    for (const std::string& p : paths) list.push_back(const_cast<LPSTR>(p.c_str()));
    const LPARAM files = reinterpret_cast<LPARAM>(list.data());
    Next();
    if (!threaded) {
      Begin("add", "-", std::to_string(paths.size()));
      SetLastError(ERROR_SUCCESS);
      const LRESULT r = Send(control, OVM_ADDFILES, list.size(), files);
      End(r, GetLastError());
      return;
    }
    Begin("addasync", "-", std::to_string(paths.size()));
    Send(control, OVM_SETINSERTPOS, Pick(count + 1));
    SetLastError(ERROR_SUCCESS);
    const LRESULT r = Send(control, OVM_ADDFILESASYNC, list.size(), files);
    const DWORD error = GetLastError();
    End(r, error);
    // Saves while the add runs, as a person saving during the add does.
    const int saves = 1 + Pick(4);
    for (int k = 0; k < saves; ++k) {
      pftest::Pump();
      Save(Pick(3) == 0 ? kAlbums[Pick(kAlbumCount)] : "");
    }
    Next();
    Begin("addwait", "-", "-");
    const long long limit = Now() + 60000;
    while (FolderThreadRuns(control) && Now() < limit) {
      pftest::Pump();
      const timespec pause = {0, 500000};
      nanosleep(&pause, nullptr);
    }
    End(!FolderThreadRuns(control), 0);
  }

  void Open(const std::string& name) {
    Next();
    Begin("open", name, "-");
    SetLastError(ERROR_SUCCESS);
    const LRESULT r = SendPath(control, OVM_OPENALBUM, Full(name));
    const DWORD error = GetLastError();
    End(r, error, r == 1 ? Memo(control) : "-");
  }

  void NewAlbum(const std::string& name) {
    Next();
    Begin("new", name, "-");
    SetLastError(ERROR_SUCCESS);
    const LRESULT r = SendPath(control, OVM_NEWALBUM, Full(name));
    End(r, GetLastError());
  }

  void Close() {
    Next();
    Begin("close", Held(), "-");
    SetLastError(ERROR_SUCCESS);
    const LRESULT r = Send(control, OVM_NEWALBUM);
    End(r, GetLastError());
  }

  void Read(const std::string& name) {
    Next();
    Begin("read", name, "-");
    const ReadResult r = ReadAlbum(Full(name));
    End(r.opened  ? 1
        : r.empty ? 2
                  : 0,
        r.error,
        r.memo + ":" + std::to_string(r.items) + ":" + std::to_string(r.bad) + ":" +
            (r.firstBad.empty() ? "-" : r.firstBad));
  }

  void ProfileWrite() {
    const std::string section = "w" + std::to_string(index);
    const std::string key = "k" + std::to_string(Pick(kProfileKeys));
    Next();
    Begin("prof", "shared.ini:" + section + "/" + key, Tag());
    SetLastError(ERROR_SUCCESS);
    const BOOL r = WritePrivateProfileStringA(section.c_str(), key.c_str(), Tag().c_str(),
                                              Full("shared.ini").c_str());
    End(r, GetLastError());
  }

  // A design save's write: two sections of the shared ini put in place in one whole-file
  // edit (PfWriteProfileSections, as the frame's design save writes GLOBALPARAMS and DESIGN),
  // read, edited and replaced again if another writer changed the file meanwhile.
  void DesignWrite() {
    const std::string params = "params" + std::to_string(index);
    const std::string section = "design" + std::to_string(index);
    Next();
    // Checked by its last key: the write is one replacement, all of it or nothing.
    Begin("design", "shared.ini:" + section + "/Mark", Tag());
    const std::string paramLines = "Tag=" + Tag() + '\0' + "Kind=design" + '\0';
    const std::string designLines = "Tag=" + Tag() + '\0' + "Mark=" + Tag() + '\0';
    const PFPROFILESECTION sections[] = {{params.c_str(), paramLines.c_str()},
                                         {section.c_str(), designLines.c_str()}};
    SetLastError(ERROR_SUCCESS);
    status[index] = kDesignWrite;
    const BOOL r = PfWriteProfileSections(Full("shared.ini").c_str(), sections, 2);
    const DWORD error = GetLastError();
    status[index] = kOther;
    End(r, error);
  }

  // The control's slide-show settings in the shared ini (every worker writes the same keys).
  void SlideShowWrite() {
    Next();
    const int value = 100000 * (index + 1) + 1000 * incarnation + seq + 1;
    Begin("slide", "w" + std::to_string(index) + ".ini:OVCTLSLIDESHOW/ShowTime",
          std::to_string(value));
    SlideShowSettings s{};
    s.size = SLIDESHOWSETTINGS_SIZE;
    s.showTime = value;
    SetLastError(ERROR_SUCCESS);
    const LRESULT r = Send(control, OVM_SAVESLIDESHOW, 1, reinterpret_cast<LPARAM>(&s));
    End(r, GetLastError());
  }

  void Sweep() {
    Next();
    Begin("sweep", "-", "-");
    SetLastError(ERROR_SUCCESS);
    const UINT a = PfRemoveStaleTemporaries(temp.c_str(), "THV");
    const UINT b = PfRemoveStaleTemporaries(root.c_str(), nullptr);
    End(a + b, GetLastError());
  }

  // A picture kept in the temporary folder by name (written and closed, read again later), as
  // the gallery's wallpaper dialog keeps its picture.
  void Keep() {
    char name[MAX_PATH] = "";
    Next();
    Begin("keep", "-", Tag());
    SetLastError(ERROR_SUCCESS);
    BOOL r = GetTempFileNameA(temp.c_str(), "THV", 0, name) != 0;
    if (r) {
      HANDLE f = CreateFileA(name, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
      DWORD written = 0;
      const std::string tag = Tag();
      r = f != INVALID_HANDLE_VALUE &&
          WriteFile(f, tag.data(), static_cast<DWORD>(tag.size()), &written, nullptr) &&
          written == tag.size();
      if (f != INVALID_HANDLE_VALUE) CloseHandle(f);
      if (r) kept.push_back({name, tag});
    }
    End(r, GetLastError(), name[0] ? name : "-");
  }

  void Reread() {
    const auto [name, tag] = kept.front();
    kept.erase(kept.begin());
    Next();
    Begin("reread", name, tag);
    HANDLE f = CreateFileA(name.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                           nullptr);
    const DWORD error = GetLastError();
    char bytes[64] = "";
    DWORD read = 0;
    const bool same = f != INVALID_HANDLE_VALUE &&
                      ReadFile(f, bytes, sizeof bytes, &read, nullptr) &&
                      std::string(bytes, read) == tag;
    if (f != INVALID_HANDLE_VALUE) CloseHandle(f);
    End(same, same ? 0 : error);
    DeleteFileA(name.c_str());
  }

  // The album race: a small album under one name that half of the workers open and close
  // again (now and then saving it in place between), and the other half save under that name
  // from a control that shows no album (closing it again after), as fast as they go.
  void RaceStep() {
    const std::string album = kAlbums[0];
    if (index % 2 == 0) {
      Open(album);
      if (Pick(4) == 0) Save("");
      if (Pick(8) == 0) Read(album);
      return Close();
    }
    if (Held() != "-") Close();
    if (Send(control, OVM_GETITEMCOUNT) < 3) Add(false);
    Save(album);
    return Close();
  }

  void Step() {
    if (race) return RaceStep();
    const int count = static_cast<int>(Send(control, OVM_GETITEMCOUNT));
    const bool held = Held() != "-";
    const std::string album = kAlbums[Pick(kAlbumCount)];
    switch (Pick(15)) {
      case 0:
      case 1:
        return Open(album);
      case 2:
      case 3:
        return held ? Save("") : Save(album);
      case 4:
        return Save(album);
      case 5:
        return count < kMaxItems ? Add(false) : Close();
      case 6:
        return count < kMaxItems ? Add(true) : Close();
      case 7:
        return Pick(2) ? Close() : NewAlbum(album);
      case 8:
      case 9:
        return Read(album);
      case 10:
        return ProfileWrite();
      case 11:
        return DesignWrite();
      case 12:
        return SlideShowWrite();
      case 13:
        return Sweep();
      default:
        return kept.empty() || Pick(2) ? Keep() : Reread();
    }
  }
};

// args: index, incarnation, seed, shared folder (suite form and Linux form), end time (the
// monotonic clock's milliseconds), the test's process id.
PF_CHILD(sharedfiles_worker) {
  prctl(PR_SET_PDEATHSIG, SIGKILL);  // never outlive the test, stopped or not
  if (args.size() < 8 || getppid() != static_cast<pid_t>(atol(args[6].c_str()))) return 2;
  Worker w;
  w.index = atoi(args[0].c_str());
  w.incarnation = atoi(args[1].c_str());
  w.rng.seed(static_cast<unsigned>(strtoul(args[2].c_str(), nullptr, 10) * 7919u +
                                   static_cast<unsigned>(w.index) * 131u +
                                   static_cast<unsigned>(w.incarnation)));
  w.root = args[3];
  w.race = args[7] == "race";
  w.end = atoll(args[5].c_str());
  char temp[MAX_PATH] = "";
  GetTempPathA(sizeof temp, temp);
  w.temp = temp;
  if (!w.temp.empty() && w.temp.back() == '\\') w.temp.pop_back();
  const std::string history = args[4] + "/w" + args[0] + "." + args[1] + ".log";
  w.log = fopen(history.c_str(), "w");
  const int page = open((args[4] + "/status").c_str(), O_RDWR);
  void* map =
      page >= 0 ? mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_SHARED, page, 0) : MAP_FAILED;
  if (!w.log || map == MAP_FAILED) return 3;
  w.status = static_cast<int*>(map);
  w.control = NewControl(0);
  if (!w.control) return 4;
  Send(w.control, OVM_SETINIFILE, 1,
       reinterpret_cast<LPARAM>(w.Full("w" + args[0] + ".ini").c_str()));
  while (Now() < w.end) w.Step();
  fprintf(w.log, "Q %lld\n", Now());
  fflush(w.log);
  DestroyWindow(w.control);
  w.status[w.index] = kIdle;
  fclose(w.log);
  return 0;
}

// ---------------------------------------------------------------------------------------------
// The histories and the checker.

struct Op {
  int worker = 0, incarnation = 0, seq = 0;
  std::string op, name, value;
  long long start = 0, end = -1;  // end -1: no answer (the worker died in it)
  long long answer = 0;
  unsigned long error = 0;
  std::string held = "-", extra = "-";
  bool answered() const { return end >= 0; }
  bool succeeded() const { return answered() && answer == 1; }
  std::string Who() const {
    return "w" + std::to_string(worker) + "." + std::to_string(incarnation) + "#" +
           std::to_string(seq) + " " + op + " " + name;
  }
};

struct Incarnation {
  int worker = 0, incarnation = 0;
  long long ended = -1;  // killed or quit
  std::vector<Op> ops;
};

struct Interval {
  int worker;
  long long from, to;
};

std::vector<Op> ReadHistory(const std::string& path, int worker, int incarnation, long long* quit) {
  std::vector<Op> ops;
  FILE* f = fopen(path.c_str(), "r");
  if (!f) return ops;
  char line[1024];
  while (fgets(line, sizeof line, f)) {
    std::istringstream in(line);
    std::string kind;
    in >> kind;
    if (kind == "B") {
      Op o;
      o.worker = worker;
      o.incarnation = incarnation;
      in >> o.seq >> o.op >> o.name >> o.value >> o.start;
      if (in) ops.push_back(o);
    } else if (kind == "E") {
      int seq = 0;
      Op e;
      in >> seq >> e.answer >> e.error >> e.end >> e.held >> e.extra;
      if (in && !ops.empty() && ops.back().seq == seq && ops.back().end < 0) {
        Op& o = ops.back();
        o.answer = e.answer;
        o.error = e.error;
        o.end = e.end;
        o.held = e.held;
        o.extra = e.extra;
      }
    } else if (kind == "Q") {
      in >> *quit;
    }
  }
  fclose(f);
  return ops;
}

// The faults found, by class, with a few examples each.
struct Faults {
  std::map<std::string, int> counts;
  std::map<std::string, std::vector<std::string>> examples;
  void Add(const std::string& kind, const std::string& what) {
    ++counts[kind];
    if (examples[kind].size() < 3) examples[kind].push_back(what);
  }
  std::string Text() const {
    std::string text;
    for (const auto& [kind, n] : counts) {
      text += "  " + kind + ": " + std::to_string(n) + "\n";
      for (const std::string& e : examples.at(kind)) text += "      " + e + "\n";
    }
    return text;
  }
};

struct Measures {
  long long longestBehindStopped = 0;
  int behindStopped = 0;
  std::string nemesis;
  std::map<std::string, int> faults;
  std::map<std::string, std::pair<long long, long long>> time;  // by kind: count, ms in all
  int ops = 0, saves = 0, savesFailed = 0, reads = 0, designWrites = 0, kills = 0, stops = 0;
};

// The histories indexed for the checks (pointers into the incarnations' operations).
struct History {
  const std::vector<Incarnation>* incarnations = nullptr;
  std::vector<const Op*> all;
  std::map<std::string, const Op*> saveByTag;
  std::map<std::string, std::vector<const Op*>> savesOf;  // by album name
  const std::vector<const Op*>& SavesOf(const std::string& name) const {
    static const std::vector<const Op*> none;
    const auto found = savesOf.find(name);
    return found == savesOf.end() ? none : found->second;
  }
  const Op* SaveByTag(const std::string& tag) const {
    const auto found = saveByTag.find(tag);
    return found == saveByTag.end() ? nullptr : found->second;
  }
};

History Index(const std::vector<Incarnation>& incarnations, Measures* m) {
  History h;
  h.incarnations = &incarnations;
  for (const Incarnation& inc : incarnations)
    for (const Op& o : inc.ops) h.all.push_back(&o);
  m->ops = static_cast<int>(h.all.size());
  for (const Op* o : h.all)
    if (o->answered()) {
      m->time[o->op].first += 1;
      m->time[o->op].second += o->end - o->start;
    }
  for (const Op* o : h.all) {
    if (o->op == "save") {
      h.saveByTag[o->value] = o;
      h.savesOf[o->name].push_back(o);
      ++m->saves;
      if (o->answered() && o->answer != 1) ++m->savesFailed;
    }
    if (o->op == "read") ++m->reads;
    if (o->op == "design") ++m->designWrites;
  }
  return h;
}

// What a read during the run that opened its album saw ("<memo>:<items>:<bad>:<first bad>").
struct ReadSeen {
  std::string memo, items, bad, first;
};

ReadSeen Seen(const Op& read) {
  ReadSeen seen;
  std::istringstream parts(read.extra);
  std::getline(parts, seen.memo, ':');
  std::getline(parts, seen.items, ':');
  std::getline(parts, seen.bad, ':');
  std::getline(parts, seen.first, ':');
  return seen;
}

// Reads during the run: answer 1 opened the album, 2 found a new album's empty file.
bool ReadOpened(const Op& o) { return o.op == "read" && o.answered() && o.answer == 1; }
bool ReadRefused(const Op& o) {
  return o.op == "read" && o.answered() && o.answer != 1 && o.answer != 2;
}

// An album at the end of the run, read once for every check.
struct AlbumAtEnd {
  std::string name;
  bool exists = false, empty = false;
  ReadResult read;           // of one that exists and is not empty
  const Op* save = nullptr;  // the save whose album it is, of one that opened
  bool opened() const { return exists && !empty && read.opened; }
};

std::vector<AlbumAtEnd> AlbumsAtEnd(const History& h, const pftest::ScratchFolder& folder) {
  std::vector<AlbumAtEnd> albums;
  for (const char* name : kAlbums) {
    AlbumAtEnd a;
    a.name = name;
    struct stat st {};
    a.exists = stat(folder.L(name).c_str(), &st) == 0;
    a.empty = a.exists && st.st_size == 0;  // a new album's empty file
    if (a.exists && !a.empty) a.read = ReadAlbum(folder.S(name));
    if (a.opened()) a.save = h.SaveByTag(a.read.memo);
    albums.push_back(a);
  }
  return albums;
}

// album does not open: a read during the run failed other than for a missing file or a
// refused share, or an album at the end does not open or holds no save's album.
void AlbumDoesNotOpen(const History& h, const std::vector<AlbumAtEnd>& albums, Faults* faults) {
  for (const Op* o : h.all)
    if (ReadRefused(*o) && o->error != ERROR_FILE_NOT_FOUND &&
        o->error != ERROR_SHARING_VIOLATION && o->error != ERROR_ACCESS_DENIED)
      faults->Add("album does not open", o->Who() + ": error " + std::to_string(o->error));
  for (const AlbumAtEnd& a : albums) {
    if (!a.exists || a.empty) continue;
    if (!a.read.opened)
      faults->Add("album does not open",
                  a.name + " at the end: error " + std::to_string(a.read.error));
    else if (!a.save)
      faults->Add("album does not open",
                  a.name + " at the end holds no save's album (" + a.read.memo + ")");
  }
}

// damaged thumbnail: an album read during the run or at the end shows a thumbnail that is not
// its picture's.
void DamagedThumbnail(const History& h, const std::vector<AlbumAtEnd>& albums, Faults* faults) {
  for (const Op* o : h.all) {
    if (!ReadOpened(*o)) continue;
    const ReadSeen seen = Seen(*o);
    if (seen.bad != "0")
      faults->Add("damaged thumbnail", o->Who() + ": " + seen.bad + " of " + seen.items +
                                           " thumbnails, first " + seen.first + " (album " +
                                           seen.memo + ")");
  }
  for (const AlbumAtEnd& a : albums)
    if (a.opened() && a.read.bad)
      faults->Add("damaged thumbnail", a.name + " at the end: " + std::to_string(a.read.bad) +
                                           " of " + std::to_string(a.read.items) + ", first " +
                                           a.read.firstBad + " (album " + a.read.memo + ")");
}

// save failed but replaced: an album read during the run or at the end was written by a save
// that answered failure.
void SaveFailedButReplaced(const History& h, const std::vector<AlbumAtEnd>& albums,
                           Faults* faults) {
  for (const Op* o : h.all) {
    if (!ReadOpened(*o)) continue;
    const Op* save = h.SaveByTag(Seen(*o).memo);
    if (save && save->answered() && save->answer != 1)
      faults->Add("save failed but replaced", o->Who() + " found the album of " + save->Who() +
                                                  " (answered " + std::to_string(save->answer) +
                                                  ", error " + std::to_string(save->error) + ")");
  }
  for (const AlbumAtEnd& a : albums)
    if (a.save && a.save->answered() && a.save->answer != 1)
      faults->Add("save failed but replaced", a.name + " at the end is the album of " +
                                                  a.save->Who() + ", which answered " +
                                                  std::to_string(a.save->answer));
}

// superseded album on disk: an album at the end is the work of a save that a later successful
// save follows.
void SupersededAlbumOnDisk(const History& h, const std::vector<AlbumAtEnd>& albums,
                           Faults* faults) {
  for (const AlbumAtEnd& a : albums) {
    if (!a.save) continue;
    for (const Op* later : h.SavesOf(a.name))
      if (later->succeeded() && a.save->end >= 0 && later->start > a.save->end) {
        faults->Add("superseded album on disk", a.name + " at the end is the album of " +
                                                    a.save->Who() + ", though " + later->Who() +
                                                    " answered success after it");
        break;
      }
  }
}

// saved album deleted: a read during the run, or the end, finds no file at a name that a save
// answered success for.
void SavedAlbumDeleted(const History& h, const std::vector<AlbumAtEnd>& albums, Faults* faults) {
  for (const Op* o : h.all) {
    if (!ReadRefused(*o) || o->error != ERROR_FILE_NOT_FOUND) continue;
    for (const Op* s : h.SavesOf(o->name))
      if (s->succeeded() && s->end < o->start) {
        faults->Add("saved album deleted",
                    o->Who() + " found no file after " + s->Who() + " answered success");
        break;
      }
  }
  for (const AlbumAtEnd& a : albums) {
    if (a.exists) continue;
    const std::vector<const Op*>& saves = h.SavesOf(a.name);
    if (std::any_of(saves.begin(), saves.end(), [](const Op* s) { return s->succeeded(); }))
      faults->Add("saved album deleted", a.name + " is gone at the end");
  }
}

// held album replaced: a control that holds an album (after an open, a new album or a save
// under a name, until its next operation that may let it go, or its end) refuses every other
// saver of that name.
void HeldAlbumReplaced(const History& h, Faults* faults) {
  for (const Incarnation& inc : *h.incarnations) {
    for (size_t k = 0; k < inc.ops.size(); ++k) {
      const Op& held = inc.ops[k];
      if (!held.answered() || held.held == "-" || held.held == "?") continue;
      if (k > 0 && inc.ops[k - 1].answered() && inc.ops[k - 1].held == held.held) continue;
      long long until = inc.ended >= 0 ? inc.ended : LLONG_MAX;
      for (size_t n = k + 1; n < inc.ops.size(); ++n) {
        const Op& next = inc.ops[n];
        if (next.op == "read" || next.op == "prof" || next.op == "design" || next.op == "slide" ||
            next.op == "sweep" || next.op == "keep" || next.op == "reread")
          continue;
        if (!next.answered() || next.held != held.held) {
          until = next.start;
          break;
        }
      }
      // What the holder opened: the tag of a save that ended before the other save began
      // shows that it took the file before that save's rename.
      const std::string opened = held.op == "open" ? held.extra : "";
      for (const Op* t : h.SavesOf(held.held)) {
        if (t->worker == held.worker || !t->succeeded() || until <= t->end) continue;
        bool holding = held.end < t->start;
        if (!holding && held.op == "open" && held.start < t->end) {
          const Op* seen = h.SaveByTag(opened);
          holding = opened != "-" && seen && seen->end >= 0 && seen->end < t->start;
        }
        if (holding)
          faults->Add("held album replaced", t->Who() + " answered success while " + held.Who() +
                                                 " held it (since " + std::to_string(held.end) +
                                                 ", save " + std::to_string(t->start) + "-" +
                                                 std::to_string(t->end) + ")");
      }
    }
  }
}

// setting lost, setting failed but written: at the end a key holds its last successful write,
// or a write after it that did not answer; a failed write's value never.
void SettingLostOrFailedButWritten(const History& h, const pftest::ScratchFolder& folder,
                                   Faults* faults) {
  std::map<std::string, std::vector<const Op*>> writesOf;
  for (const Op* o : h.all)
    if (o->op == "prof" || o->op == "design" || o->op == "slide") writesOf[o->name].push_back(o);
  for (auto& [key, writes] : writesOf) {
    std::sort(writes.begin(), writes.end(),
              [](const Op* a, const Op* b) { return a->start < b->start; });
    const size_t colon = key.find(':'), slash = key.find('/');  // "<ini>:<section>/<key>"
    const std::string ini = folder.S(key.substr(0, colon));
    char value[256] = "";
    GetPrivateProfileStringA(key.substr(colon + 1, slash - colon - 1).c_str(),
                             key.substr(slash + 1).c_str(), "-", value, sizeof value, ini.c_str());
    const Op* found = nullptr;
    for (const Op* w : writes)
      if (w->value == value) found = w;
    // The candidates: successful writes that no successful write started after their end
    // follows, and unanswered writes that began after every such one ended.
    std::vector<const Op*> candidates;
    for (const Op* w : writes) {
      if (w->answered() && w->answer != 1) continue;
      bool superseded = false;
      for (const Op* u : writes)
        superseded = superseded || (u->succeeded() && w->end >= 0 && u->start > w->end);
      if (!superseded) candidates.push_back(w);
    }
    bool anySucceeded = false;
    for (const Op* w : writes) anySucceeded = anySucceeded || w->succeeded();
    if (found && found->answered() && found->answer != 1) {
      faults->Add("setting failed but written",
                  key + " = " + value + " from " + found->Who() + ", which answered failure");
    } else if (anySucceeded &&
               std::find(candidates.begin(), candidates.end(), found) == candidates.end()) {
      const Op* last = nullptr;
      for (const Op* w : writes)
        if (w->succeeded()) last = w;
      faults->Add("setting lost", key + " = " + value + ", though " + last->Who() + " wrote " +
                                      last->value + " with success");
    }
  }
}

// kept temp swept: a temporary kept by name is there while its program lives.
void KeptTempSwept(const History& h, Faults* faults) {
  for (const Op* o : h.all)
    if (o->op == "reread" && o->answered() && o->answer != 1)
      faults->Add("kept temp swept", o->Who() + " (error " + std::to_string(o->error) + ")");
}

// waited behind stopped: no operation waits long behind another worker that stands stopped;
// its own stops aside. Counted are the operations whose time is waiting on files and locks that
// others hold, not those whose time is their own work on pictures (reads and adds), which a
// loaded machine stretches.
void WaitedBehindStopped(const History& h, const std::vector<Interval>& stops, Faults* faults,
                         Measures* m) {
  const std::set<std::string> waiting = {"open",   "save",  "new",   "close", "prof",
                                         "design", "slide", "sweep", "keep",  "reread"};
  for (const Op* o : h.all) {
    if (!o->answered() || !waiting.count(o->op)) continue;
    bool selfStopped = false;
    long long behind = 0;
    for (const Interval& s : stops) {
      if (s.from >= o->end || s.to <= o->start) continue;
      if (s.worker == o->worker) {
        selfStopped = true;
        continue;
      }
      behind = std::max(behind, o->end - std::max(o->start, s.from));
    }
    if (selfStopped || behind == 0) continue;
    ++m->behindStopped;
    m->longestBehindStopped = std::max(m->longestBehindStopped, o->end - o->start);
    if (o->end - o->start > kWaitLimitMs) {
      char text[32];
      snprintf(text, sizeof text, "%.1f s", (o->end - o->start) / 1000.0);
      faults->Add("waited behind stopped", o->Who() + " took " + text + " (answered " +
                                               std::to_string(o->answer) + ", error " +
                                               std::to_string(o->error) + ")");
    }
  }
}

void Check(const std::vector<Incarnation>& incarnations, const std::vector<Interval>& stops,
           const pftest::ScratchFolder& folder, Faults* faults, Measures* m) {
  const History h = Index(incarnations, m);
  const std::vector<AlbumAtEnd> albums = AlbumsAtEnd(h, folder);
  AlbumDoesNotOpen(h, albums, faults);
  DamagedThumbnail(h, albums, faults);
  SaveFailedButReplaced(h, albums, faults);
  SupersededAlbumOnDisk(h, albums, faults);
  SavedAlbumDeleted(h, albums, faults);
  HeldAlbumReplaced(h, faults);
  SettingLostOrFailedButWritten(h, folder, faults);
  KeptTempSwept(h, faults);
  WaitedBehindStopped(h, stops, faults, m);
}

// ---------------------------------------------------------------------------------------------
// One schedule: the workers, the stops and kills, the check.

struct Schedule {
  unsigned seed = 1;
  int workers = 3;
  long long seconds = 6;
  bool shortRun = true;
  bool race = false;  // the album race's mix
};

// A stop or a kill at a time of the schedule (ms after its start).
struct Nemesis {
  long long at;
  bool kill;
  int worker;
  long long stopMs;
  bool targeted;  // wait (up to 3 s) for the worker to be in a design write
};

std::vector<Nemesis> Plan(const Schedule& s) {
  std::mt19937 rng(s.seed * 2654435761u + 17);
  auto pick = [&rng](long long lo, long long hi) {
    return std::uniform_int_distribution<long long>(lo, hi)(rng);
  };
  std::vector<Nemesis> plan;
  const long long span = s.seconds * 1000;
  if (s.shortRun) {
    // A stop in a design write, a kill, a plain stop: the short run's budget holds one of each.
    const int held = static_cast<int>(pick(0, s.workers - 1));
    const int killed = (held + 1 + static_cast<int>(pick(0, s.workers - 2))) % s.workers;
    plan.push_back({pick(500, 1200), false, held, 5500, true});
    plan.push_back({pick(2000, 3000), true, killed, 0, false});
    plan.push_back({pick(span - 2600, span - 2000), false, killed, 1500, false});
    return plan;
  }
  for (long long t = pick(300, 1000); t < span - 1500; t += pick(400, 1500)) {
    const int kind = static_cast<int>(pick(0, 9));
    plan.push_back(
        {t, kind < 3, static_cast<int>(pick(0, s.workers - 1)), pick(1000, 5500), kind >= 6});
  }
  return plan;
}

std::string RunSchedule(const Schedule& s, Measures* m) {
  pftest::ScratchFolder folder("shared");
  const std::string root = folder.S("");
  const std::string suiteRoot = root.substr(0, root.size() - 1);
  for (int j = 0; j < kPictures; ++j)
    if (!WritePicture(folder.S(PictureName(j)), j)) return "cannot write the pictures";
  {
    const int page = open(folder.L("status").c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
    if (page < 0 || ftruncate(page, 4096) != 0) return "no status page";
    close(page);
  }
  const int page = open(folder.L("status").c_str(), O_RDWR);
  void* map = mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_SHARED, page, 0);
  close(page);
  if (map == MAP_FAILED) return "no status page";
  volatile int* status = static_cast<volatile int*>(map);

  const long long start = Now();
  const long long end = start + s.seconds * 1000;
  std::vector<std::unique_ptr<pftest::ChildProcess>> running(s.workers);
  std::vector<int> incarnation(s.workers, 0);
  std::vector<Incarnation> incarnations;
  std::vector<long long> stoppedUntil(s.workers, -1);
  std::vector<Interval> stops;
  auto startWorker = [&](int w) {
    // Every other worker has a data folder of its own (another user, a container): the files
    // they share keep their rules whatever data folder each writer has.
    std::optional<pftest::ScopedEnv> data;
    if (w % 2) {
      const std::string own = pftest::TestTempFolder() + "/sharedfiles-data" + std::to_string(w);
      mkdir(own.c_str(), 0700);
      data.emplace("IMAGESUITE_DATA", own);
    }
    running[w] = std::make_unique<pftest::ChildProcess>(pftest::ChildProcess::Start(
        "sharedfiles_worker",
        {std::to_string(w), std::to_string(incarnation[w]), std::to_string(s.seed), suiteRoot,
         folder.LinuxRoot(), std::to_string(end), std::to_string(getpid()),
         s.race ? "race" : "all"}));
    Incarnation inc;
    inc.worker = w;
    inc.incarnation = incarnation[w];
    incarnations.push_back(inc);
  };
  std::vector<long long> stoppedAt(s.workers, 0);
  for (int w = 0; w < s.workers; ++w) startWorker(w);

  const std::vector<Nemesis> plan = Plan(s);
  size_t next = 0;
  const timespec pause = {0, 1000000};
  // Stops end when they are due, also after the schedule's end.
  auto anyStopped = [&] {
    return std::any_of(stoppedUntil.begin(), stoppedUntil.end(),
                       [](long long t) { return t >= 0; });
  };
  while (Now() < end || anyStopped()) {
    for (int w = 0; w < s.workers; ++w)
      if (stoppedUntil[w] >= 0 && Now() >= stoppedUntil[w]) {
        kill(running[w]->pid(), SIGCONT);
        stops.push_back({w, stoppedAt[w], Now()});
        stoppedUntil[w] = -1;
      }
    if (next < plan.size() && Now() < end && Now() - start >= plan[next].at) {
      const Nemesis& n = plan[next++];
      const int w = n.worker;
      if (n.kill) {
        if (stoppedUntil[w] >= 0) {
          stops.push_back({w, stoppedAt[w], Now()});
          stoppedUntil[w] = -1;
        }
        running[w]->Kill();
        const long long killed = Now();
        running[w]->Wait();
        for (Incarnation& inc : incarnations)
          if (inc.worker == w && inc.incarnation == incarnation[w]) inc.ended = killed;
        status[w] = kIdle;
        ++m->kills;
        m->nemesis += " kill w" + std::to_string(w) + " at " + std::to_string(killed - start) + ";";
        ++incarnation[w];
        startWorker(w);
      } else if (stoppedUntil[w] < 0) {
        if (n.targeted) {
          const long long limit = Now() + 3000;
          while (status[w] != kDesignWrite && Now() < limit) {
            const timespec shortPause = {0, 50000};
            nanosleep(&shortPause, nullptr);
          }
        }
        const bool inDesignWrite = status[w] == kDesignWrite;
        kill(running[w]->pid(), SIGSTOP);
        stoppedAt[w] = Now();
        m->nemesis += " stop w" + std::to_string(w) + (inDesignWrite ? " in a design write" : "") +
                      " " + std::to_string(n.stopMs) + " ms at " +
                      std::to_string(stoppedAt[w] - start) + ";";
        stoppedUntil[w] = stoppedAt[w] + n.stopMs;
        ++m->stops;
      }
    }
    nanosleep(&pause, nullptr);
  }
  for (int w = 0; w < s.workers; ++w)
    if (stoppedUntil[w] >= 0) {
      kill(running[w]->pid(), SIGCONT);
      stops.push_back({w, stoppedAt[w], Now()});
      stoppedUntil[w] = -1;
    }
  // The workers end by themselves after their last operation; one that does not within a
  // minute is stuck, and the run fails.
  std::string stuck;
  for (int w = 0; w < s.workers; ++w) {
    const pid_t pid = running[w]->pid();
    const long long limit = Now() + 60000;
    siginfo_t info{};
    while (Now() < limit) {
      info.si_pid = 0;
      if (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0 ||
          info.si_pid == pid)
        break;
      nanosleep(&pause, nullptr);
    }
    if (info.si_pid != pid) stuck += " w" + std::to_string(w);
    const long long quit = Now();
    const int code = running[w]->Wait();  // kills one that is stuck
    if (code != 0) stuck += " w" + std::to_string(w) + " ended with " + std::to_string(code);
    for (Incarnation& inc : incarnations)
      if (inc.worker == w && inc.incarnation == incarnation[w]) inc.ended = quit;
  }
  munmap(map, 4096);

  for (Incarnation& inc : incarnations) {
    long long quit = -1;
    inc.ops = ReadHistory(
        folder.L("w" + std::to_string(inc.worker) + "." + std::to_string(inc.incarnation) + ".log"),
        inc.worker, inc.incarnation, &quit);
    if (quit >= 0) inc.ended = quit;
  }
  Faults faults;
  Check(incarnations, stops, folder, &faults, m);
  m->faults = faults.counts;
  // SHAREDFILES_KEEP=<folder>: the histories, inis and albums of a schedule with faults are
  // copied to <folder>/<seed> for a closer look.
  const char* keep = getenv("SHAREDFILES_KEEP");
  if (keep && *keep && !faults.counts.empty()) {
    std::error_code error;
    const std::filesystem::path to = std::filesystem::path(keep) / std::to_string(s.seed);
    std::filesystem::create_directories(to, error);
    for (const auto& entry : std::filesystem::directory_iterator(folder.LinuxRoot(), error)) {
      const std::string ext = entry.path().extension().string();
      if (ext == ".log" || ext == ".ini" || ext == ".alb")
        std::filesystem::copy_file(entry.path(), to / entry.path().filename(),
                                   std::filesystem::copy_options::overwrite_existing, error);
    }
  }
  std::string report;
  if (!stuck.empty()) report += "  workers that did not end:" + stuck + "\n";
  report += faults.Text();
  return report;
}

unsigned EnvNumber(const char* name, unsigned fallback) {
  const char* text = getenv(name);
  return text && *text ? static_cast<unsigned>(strtoul(text, nullptr, 10)) : fallback;
}

// A few seconds of a schedule from the commit's seed; the long runs take their counts from the
// environment.
TEST(SharedFiles, RandomSchedulesKeepEveryAnswer) {
  const unsigned commitSeed =
      static_cast<unsigned>(testing::UnitTest::GetInstance()->random_seed());
  Schedule s;
  s.seed = EnvNumber("SHAREDFILES_SEED", commitSeed ? commitSeed : 61216);
  const unsigned schedules = EnvNumber("SHAREDFILES_SCHEDULES", 1);
  s.seconds = EnvNumber("SHAREDFILES_SECONDS", 7);
  s.workers = static_cast<int>(EnvNumber("SHAREDFILES_WORKERS", 3));
  s.shortRun = getenv("SHAREDFILES_SCHEDULES") == nullptr;
  std::map<std::string, int> classes;
  for (unsigned k = 0; k < schedules; ++k, ++s.seed) {
    // Every third schedule of a long run is the album race (SHAREDFILES_MIX: race or all).
    const char* mix = getenv("SHAREDFILES_MIX");
    s.race = mix && *mix ? strcmp(mix, "race") == 0 : !s.shortRun && s.seed % 3 == 2;
    Measures m;
    const std::string report = RunSchedule(s, &m);
    char line[512];
    snprintf(line, sizeof line,
             "schedule %u%s: %d workers, %lld s, %d operations (%d saves, %d answered failure; %d "
             "reads; %d design writes), %d stops, %d kills; %d operations overlapped another's "
             "stop, the longest %.1f s",
             s.seed, s.race ? " (album race)" : "", s.workers, s.seconds, m.ops, m.saves,
             m.savesFailed, m.reads, m.designWrites, m.stops, m.kills, m.behindStopped,
             m.longestBehindStopped / 1000.0);
    printf("%s\n ", line);
    printf("%s\n ", m.nemesis.c_str());
    for (const auto& [op, t] : m.time)
      printf(" %s %lld x %.1f ms;", op.c_str(), t.first, static_cast<double>(t.second) / t.first);
    printf("\n%s", report.c_str());
    fflush(stdout);
    for (const auto& [kind, n] : m.faults) classes[kind] += n;
    if (!report.empty())
      ADD_FAILURE() << line << "\n"
                    << report << "replay: SHAREDFILES_SEED=" << s.seed
                    << (s.shortRun ? ""
                                   : " SHAREDFILES_SCHEDULES=1 SHAREDFILES_SECONDS=" +
                                         std::to_string(s.seconds))
                    << " SHAREDFILES_WORKERS=" << s.workers << " build/test/bin/sharedfiles_test";
  }
  if (schedules > 1) {
    printf("%u schedules:", schedules);
    for (const auto& [kind, n] : classes) printf(" %s %d;", kind.c_str(), n);
    printf("%s\n", classes.empty() ? " no faults" : "");
  }
}

}  // namespace

}  // namespace sharedfiles_test
