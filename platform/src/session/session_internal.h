// Private header of the desktop session: the processes of one user that share window handles,
// registered message ids, a registry of top-level windows and the clipboard, and reach each
// other's windows through a Unix socket per process.
//
// The session folder is $IMAGESUITE_SESSION, else $XDG_RUNTIME_DIR/imagesuite, else
// "session" in the layer's Temp folder; it is created with mode 0700 and refused unless it is
// a folder of the calling user that nobody else may enter. It holds:
//   - "registry": a file mapped by every process: the handle counter, the registered message
//     names (ids from 0xC000), the foreground window, one record per window (but the desktop
//     and message-only windows) and one slot per process, whose byte of the file the process
//     keeps locked while it lives (registry.cpp tells how no process waits on a stopped one);
//   - "clipboard": the formats of the session's clipboard (clipboard_store.cpp);
//   - "<slot>-<generation>.sock": the socket of each process, named by what tells members apart
//     in the session (its process slot and the slot's generation; process ids repeat across PID
//     namespaces); a connection is served only when the peer runs as the same user
//     (SO_PEERCRED).
// A process joins when it first needs the session (its first window, a registered message) and
// leaves when it ends; the records of a process that ended count for nothing from then on, and
// its socket is removed by whoever meets it.
//
// Lock order: the window lock (pf::win::Sys().lock) may be held while the registry's locks are
// taken, never the other way round; no socket is read or written under either lock.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/types.h"

namespace pf {
namespace session {

constexpr size_t kNameSize = 256;
// The registry's tables: processes, window records (one per window but the desktop and
// message-only ones) and registered names. A call that needs one more entry than a table holds
// fails with ERROR_NOT_ENOUGH_MEMORY.
constexpr size_t kMaxMembers = 256;
constexpr size_t kMaxWindowRecords = 4096;
constexpr size_t kMaxNames = 4096;
// Each member keeps byte kFirstSlotByte + its process slot of the registry file locked (a lock
// of an open file description) while it lives.
constexpr off_t kFirstSlotByte = 2;

// What the registry holds of one window.
struct WindowRecord {
  uint32_t handle = 0;
  int32_t pid = 0;
  uint32_t tid = 0;
  uint32_t parent = 0;  // its parent (maybe another process's window); 0: top-level
  uint32_t owner = 0;
  uint32_t style = 0;
  uint32_t exStyle = 0;
  int32_t id = 0;
  RECT rect{};          // screen coordinates
  RECT client{};        // screen coordinates
  double z = 0;         // larger is nearer the top (topmost windows first whatever their z)
  uint64_t member = 0;  // the member that wrote it (filled in by the reader; names its socket)
  char cls[kNameSize] = {};
  char title[kNameSize] = {};  // cut at a character boundary
};

// True when the calling process is (now) part of a session.
bool Joined();
// True when there is a session but every process slot of it is taken: the calls that need the
// session fail (ERROR_NOT_ENOUGH_MEMORY) until a member leaves.
bool NoRoom();
pid_t Self();
// This process as a member (0: none).
uint64_t SelfMember();
const std::string& Folder();
// The socket a member listens on.
std::string SocketPath(uint64_t member);
// A block of fresh window handles (even, below 0x80000000): the first one and the count; false
// outside a session and when the session has handed out every handle.
bool HandleBlock(uint32_t* first, uint32_t* count);
// Session-wide ids for folded names (0xC000..0xFFFF); 0 when missing (or no session), 0 with
// ERROR_NOT_ENOUGH_MEMORY when the table of names is full, and 0 with ERROR_TIMEOUT when a new
// name could not be added because a stopped program (or one this process cannot see) holds the
// lock that adding takes.
ATOM Atom(const std::string& folded, bool add);
std::string AtomName(ATOM atom);
// The z value that puts a window above every other one.
double RaiseZ();
// Claims the record of a window this process is making, before it is made: kNoSession outside
// any session (the window is the process's own), kFull when the session has no room for it
// (or for this process), kHandleTaken when the handle's place in the index is held by a live
// window of another handle (the maker takes another handle).
enum class Reserved { kYes, kNoSession, kFull, kHandleTaken };
Reserved Reserve(uint32_t handle);
// Writes the record of a window of this process that Reserve claimed; removes it.
void Publish(const WindowRecord& record);
void Withdraw(uint32_t handle);
// The record of a live window of another process: one look at the handle's index word and
// its record, whatever the number of windows.
bool Lookup(uint32_t handle, WindowRecord* out);
// The top-level windows of every live process, topmost first; and the windows of other
// processes whose parent is `parent` (its own children when it is another process's window,
// and windows made children of it).
std::vector<WindowRecord> TopLevels();
std::vector<WindowRecord> ChildrenOf(uint32_t parent);
// The session's foreground window (0: none or gone).
uint32_t Foreground();
void SetForeground(uint32_t handle);
// Called when `member` did not answer: removes the sockets of the processes that ended (a
// zombie counts as ended; their records count for nothing already).
void Forget(uint64_t member);

// Where the registry calls the tests' hook (tests stop a process there): holding the lock that
// adds a registered name; with one copy of a window record written, before turning to it.
enum class TestPoint { kNameLocked, kRecordHalfWritten };
void SetTestHook(void (*hook)(TestPoint));

// ---- the session's clipboard (clipboard_store.cpp) ------------------------------------------
// What a process put on its clipboard: its owner window and each format's bytes (global blocks'
// contents; pictures as packed DIBs).
struct ClipboardSnapshot {
  uint32_t owner = 0;
  std::vector<std::pair<UINT, std::string>> formats;
};
constexpr size_t kMaxClipboard = size_t(256) << 20;
constexpr size_t kMaxClipboardFormats = 256;
std::string SerializeClipboard(const ClipboardSnapshot& snap);
// The checked reading of the file's bytes: false for anything malformed.
bool ParseClipboard(std::string_view bytes, ClipboardSnapshot* out);
// Makes `snap` the session's clipboard; its sequence number (0: no session or not written).
uint64_t PublishClipboard(const ClipboardSnapshot& snap);
bool ReadClipboard(ClipboardSnapshot* out);
// The sequence number of the session's clipboard (0 before any); advancing it.
uint64_t ClipboardSequence();
uint64_t BumpClipboardSequence();

// ---- the channel between processes (channel.cpp) ----------------------------------------
enum class Op : uint32_t { kSend = 1, kNotify, kPost, kShow, kSetPos, kForeground };

// One request on the wire: a fixed head and `dataSize` bytes of marshalled data (the
// dropped-file block of WM_DROPFILES, the text of WM_SETTINGCHANGE).
struct Request {
  Op op = Op::kSend;
  uint32_t hwnd = 0;
  uint32_t msg = 0;
  uint32_t flags = 0;    // SMTO_* for sends; SWP_* for SetWindowPos; the show command
  uint32_t timeout = 0;  // milliseconds; INFINITE
  uint64_t wParam = 0;
  int64_t lParam = 0;
  int32_t x = 0, y = 0, cx = 0, cy = 0;
  uint32_t after = 0;  // SetWindowPos's insert-after window
  std::string data;
};
constexpr size_t kMaxData = 1 << 20;
constexpr size_t kHeadSize = 64;  // the fixed head's bytes on the wire
// The wire form, and its checked reading: false for anything malformed.
std::string Encode(const Request& r);
bool DecodeHead(const void* bytes, size_t size, Request* out, uint32_t* dataSize);

struct Reply {
  int64_t result = 0;
  uint32_t ok = 0;
  uint32_t error = 0;  // the receiver's last error when !ok
};

// A fork without exec: the channel's sockets are held still in the parent and closed in the
// child (the registry's handler calls the child's side).
void BeforeFork();
void AfterForkInParent();
void ChannelAfterForkInChild();

// Carries a request to the process `member` and waits for its answer while serving messages
// sent to the calling thread (unless `flags` has SMTO_BLOCK). kNotify answers at once. A
// process that is gone answers 0 at once (and is forgotten); a timeout answers false with
// ERROR_TIMEOUT.
bool Call(uint64_t member, const Request& request, Reply* reply);

// Messages of other processes: what the receiving side of a window lets through. True for the
// integer messages every window takes (WM_NULL, WM_CLOSE, WM_COMMAND, WM_SYSCOMMAND), the
// marshalled ones (WM_DROPFILES, WM_SETTINGCHANGE) and those the window's class allowed.
bool AllowedFromOtherProcess(UINT msg, bool classAllows);

}  // namespace session

namespace win {
// Carries out a request of another process on a window of this one (a serving thread;
// user/window_session.cpp).
session::Reply ServeRequest(pid_t from, session::Request& r);
}  // namespace win
}  // namespace pf
