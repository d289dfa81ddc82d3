// The folder thread: folder reads started by the browse functions, the pending request that
// replaces a running read, and the long-command worker of the threaded adds. Both kinds share
// the record's workerThread; a finished thread is joined and closed on the control's thread
// when it handles the OVM_BROWSEFOLDER the thread posted last.
#include <memory>
#include <utility>

#include "albumdoc.h"
#include "appcore.h"
#include "core.h"
#include "dispatch.h"
#include "folder.h"

namespace {

void SetPriority(HANDLE thread, int priority) {
  if (thread) SetThreadPriority(thread, priority);
}

// The end of every folder thread: the control's thread is told to join it (and to start the
// request that waits, if any).
void FinishFolderThread(OverviewControl* c, HWND window) {
  FolderState& f = FolderStateOf(c);
  {
    std::lock_guard<std::mutex> guard(f.lock);
    f.finished = c->workerThread.load();
  }
  PostMessageA(window, OVM_BROWSEFOLDER, 0, 0);
}

struct FolderJob {
  HWND window;
  OverviewControl* control;
  FolderRequest request;
};

unsigned WINAPI FolderThread(void* argument) {
  std::unique_ptr<FolderJob> job(static_cast<FolderJob*>(argument));
  OverviewControl* c = job->control;
  const FolderRequest& r = job->request;
  bool run = true;
  if (c->thumbJobFlag) {
    c->workers.folderWaiting = 1;
    run = WorkerSleep(c, 500);
    c->workers.folderWaiting = 0;
  }
  if (run && r.isFolder) {
    kqSendMsg(job->window, OVM_ADDFOLDER, MAKELONG(r.value, r.option),
              reinterpret_cast<LPARAM>(r.path.c_str()));
  } else if (run) {
    const WPARAM wParam = (static_cast<WPARAM>(r.value) << 16) | (r.types.size() & 0xFFFF);
    kqSendMsg(job->window, OVM_READFOLDERITEMS, wParam,
              reinterpret_cast<LPARAM>(r.types.empty() ? nullptr : r.types.data()));
  }
  SetPriority(c->builderThread, THREAD_PRIORITY_ABOVE_NORMAL);
  if (r.isFolder && c->toolbar) PostMessageA(c->toolbar, OVTB_UPDATEBUTTONS, 0, 0);
  FinishFolderThread(c, job->window);
  return 0;
}

// Starts the request on a new folder thread, or, while one runs, makes it the pending request
// and asks the running one to end early.
int StartOrQueue(HWND window, FolderRequest request) {
  OverviewControl* c = LiveControl(window);
  if (!c || !(c->styleCopy & OVS_FOLDER) || !c->imageMutex.handle) return 0;
  FolderState& f = FolderStateOf(c);
  std::lock_guard<std::mutex> guard(f.lock);
  if (c->workerThread) {
    f.pending = std::move(request);
    c->workers.folderRestart = 1;
    return 1;
  }
  c->workers.folderRestart = 0;
  c->workers.folderStop = 0;
  f.pending.reset();
  auto* job = new FolderJob{window, c, std::move(request)};
  HANDLE thread =
      reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, &FolderThread, job, 0, nullptr));
  if (!thread) {
    delete job;
    return 0;
  }
  c->workerThread = thread;
  SetPriority(c->builderThread, THREAD_PRIORITY_LOWEST);
  SetPriority(thread, THREAD_PRIORITY_HIGHEST);
  return 1;
}

// OVM_BROWSEFOLDER: joins a folder thread that has finished and starts the pending request.
LRESULT OnBrowseFolder(OverviewControl* c, HWND window, UINT, WPARAM, LPARAM) {
  ReapFolderThread(c);
  FolderState& f = FolderStateOf(c);
  std::optional<FolderRequest> next;
  {
    std::lock_guard<std::mutex> guard(f.lock);
    if (!c->workerThread) next.swap(f.pending);
  }
  if (next) StartOrQueue(window, std::move(*next));
  return 0;
}

// ---- The long-command worker ------------------------------------------------------------------

// The deep copy a threaded add hands to its thread.
struct LongCommand {
  HWND window;
  OverviewControl* control;
  UINT message;  // the synchronous form
  WPARAM wParam;
  std::string folder;
  std::vector<std::string> paths;
  std::vector<LPSTR> pathPointers;
  AddCopyRequest copy{};        // OVM_ADDFILESEX
  AddConvertRequest convert{};  // OVM_ADDFILESNOW
  INT resize[2]{};
  std::string namePart;
  INT insertPos = -1;  // the control's insert position when the add started
};

// The long command this thread runs, while it runs.
thread_local const LongCommand* t_running = nullptr;

UINT SyncForm(UINT message) {
  switch (message) {
    case OVM_ADDFILES:
    case OVM_ADDFILESASYNC:
      return OVM_ADDFILES;
    case OVM_ADDFILESEX:
    case OVM_ADDFILESEXASYNC:
      return OVM_ADDFILESEX;
    case OVM_ADDFILESNOW:
    case OVM_ADDFILESNOWASYNC:
      return OVM_ADDFILESNOW;
    default:
      return 0;
  }
}

// Copies the non-empty paths of a list.
void CopyPaths(LongCommand* job, int count, LPSTR* paths) {
  for (int i = 0; paths && i < count; ++i)
    if (paths[i] && paths[i][0]) job->paths.emplace_back(paths[i]);
  for (std::string& path : job->paths) job->pathPointers.push_back(path.data());
}

unsigned WINAPI LongCommandThread(void* argument) {
  std::unique_ptr<LongCommand> job(static_cast<LongCommand*>(argument));
  if (!WorkerStopAsked(job->control)) {
    LPARAM lParam = reinterpret_cast<LPARAM>(job->pathPointers.data());
    WPARAM wParam = job->wParam;
    if (job->message != OVM_ADDFILES) {
      wParam = reinterpret_cast<WPARAM>(job->folder.c_str());
      lParam = job->message == OVM_ADDFILESEX ? reinterpret_cast<LPARAM>(&job->copy)
                                              : reinterpret_cast<LPARAM>(&job->convert);
    }
    t_running = job.get();
    kqSendMsg(job->window, job->message, wParam, lParam);
    t_running = nullptr;
  }
  if (job->control->toolbar) PostMessageA(job->control->toolbar, OVTB_UPDATEBUTTONS, 0, 0);
  FinishFolderThread(job->control, job->window);
  return 0;
}

const OvRegister kFolderthreadHandlers{{OVM_BROWSEFOLDER, &OnBrowseFolder}};

}  // namespace

int StartLongCommandThread(HWND window, UINT message, WPARAM wParam, LPARAM lParam) try {
  OverviewControl* c = LiveControl(window);
  const UINT sync = SyncForm(message);
  if (!c || !sync || !c->imageMutex.handle) return 0;
  auto job = std::make_unique<LongCommand>();
  job->window = window;
  job->control = c;
  job->message = sync;
  if (sync == OVM_ADDFILES) {
    CopyPaths(job.get(), LOWORD(wParam), reinterpret_cast<LPSTR*>(lParam));
    job->wParam = MAKELONG(job->paths.size(), HIWORD(wParam));
  } else {
    if (!wParam || !lParam) return 0;
    job->folder = reinterpret_cast<LPCSTR>(wParam);
    // The request is copied with its name part, paths and sizes, which the caller may free.
    auto keep = [&job](auto request, auto* copy) {
      *copy = *request;
      if (request->namePart) job->namePart = request->namePart;
      CopyPaths(job.get(), request->count, request->paths);
      copy->namePart = request->namePart ? job->namePart.data() : nullptr;
      copy->count = static_cast<INT>(job->paths.size());
      copy->paths = job->pathPointers.data();
    };
    if (sync == OVM_ADDFILESEX) {
      keep(reinterpret_cast<const AddCopyRequest*>(lParam), &job->copy);
    } else {
      const auto* request = reinterpret_cast<const AddConvertRequest*>(lParam);
      keep(request, &job->convert);
      if (request->resize) {
        job->resize[0] = request->resize[0];
        job->resize[1] = request->resize[1];
        job->convert.resize = job->resize;
      }
    }
  }
  FolderState& f = FolderStateOf(c);
  std::lock_guard<std::mutex> guard(f.lock);
  if (c->workerThread) return 0;
  c->workers.folderRestart = 0;
  c->workers.folderStop = 0;
  // The add takes the insert position here, on the control's thread: the control's own may
  // be set again for the next add while this one runs.
  job->insertPos = std::exchange(c->insertPos, -1);
  HANDLE thread = reinterpret_cast<HANDLE>(
      _beginthreadex(nullptr, 0, &LongCommandThread, job.get(), 0, nullptr));
  if (!thread) {
    c->insertPos = job->insertPos;
    return 0;
  }
  job.release();
  c->workerThread = thread;
  SetPriority(thread, THREAD_PRIORITY_HIGHEST);
  return 1;
} catch (const std::bad_alloc&) {
  return 0;
}

bool LongCommandInsertPos(const OverviewControl* c, int* position) {
  if (!t_running || t_running->control != c) return false;
  *position = t_running->insertPos;
  return true;
}

bool FolderThreadRuns(HWND window) {
  const OverviewControl* c = LiveControl(window);
  return c && c->workerThread;
}

PF_EXTERN_C PF_API int kqImageOverView_BrowseFolder(HWND window, int value, LPCSTR folder,
                                                    int option) try {
  // A folder listed afresh replaces the album a folder view showed: the view no longer holds
  // that album's file.
  OverviewControl* c = LiveControl(window);
  if (c && value == 0 && (c->styleCopy & OVS_FOLDER) && OnControlThread(c))
    albumdoc::CloseShownAlbum(c, window);
  return StartOrQueue(window, FolderRequest{true, folder ? folder : "", {}, value, option});
}
PF_BOUNDARY(0)

PF_EXTERN_C PF_API int kqImageOverView_BrowseFolderUpdate(HWND window, int count, INT* types,
                                                          int value) try {
  FolderRequest request{false, {}, {}, value, 0};
  if (count > 0 && types) request.types.assign(types, types + count);
  return StartOrQueue(window, std::move(request));
}
PF_BOUNDARY(0)
