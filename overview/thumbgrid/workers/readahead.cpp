// Thumbnail read-ahead: the helper threads, their job queue and the builder's jobs.
#include "readahead.h"

#include <sched.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "appcore.h"
#include "core.h"
#include "folder.h"
#include "paint_internal.h"
#include "picsource.h"

// Reads thumbnails ahead of the thumbnail builder on helper threads. Prepare has Plan collect the
// waiting items from the builder's position on, match them with the jobs it already holds and
// queue the new ones; helpers take them from a shared queue, and Prepare waits for the current
// item's job to end. Take then hands over the result, or nothing, and the builder reads the item
// itself. The pool's lock guards the queue and the job states. A job no longer wanted is dropped
// while queued, but kept in left_ while it runs.
struct ThumbReadJob {
  enum State { kQueued, kRunning, kDone, kDropped };
  HWND window = nullptr;
  const OverviewItem* item = nullptr;  // which item it is for; never read by a helper
  ThumbReadInput input;
  std::unique_ptr<ThumbRead> result = std::make_unique<ThumbRead>();
  State state = kQueued;  // under the pool's lock
};

namespace {

// A scan for waiting items looks this far past the builder's position.
constexpr int kScanLimit = 256;

// 0 means that no count was set and the number of processors applies.
std::atomic<int> g_threadsSet{0};

// The affinity mask comes first, so a process bound to 2 of 16 processors gets 2. The online count
// is the fallback, and 1 the last resort.
int Processors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) return CPU_COUNT(&set);
  const long online = sysconf(_SC_NPROCESSORS_ONLN);
  return online > 0 ? static_cast<int>(online) : 1;
}

// The helpers of the process: started as they are first needed and never ended (they wait for
// work); at most ThumbReadThreads() of them read at a time.
struct Pool {
  std::mutex lock;
  std::condition_variable work;  // a job was queued or a read slot freed
  std::condition_variable done;  // a job ended
  std::deque<std::shared_ptr<ThumbReadJob>> queue;
  // Helpers started so far; it never falls, even when a smaller thread count is set later. The
  // surplus helpers then just wait.
  int threads = 0;
  int reading = 0;
};

Pool& ThePool() {
  static Pool* pool = new Pool;  // outlives every control; its threads end with the process
  return *pool;
}

// Runs on a helper without the pool's lock, which is allowed because a running job's input and
// result are left alone by the other threads until its state is kDone. When the file cannot be
// opened, `opened` stays false and Take will not hand the result out.
void Read(ThumbReadJob& job) {
  ThumbRead& r = *job.result;
  const ThumbReadInput& in = job.input;
  void* source = nullptr;
  if (!OpenForThumb(in.path.c_str(), in.itemType, &r.date, &r.type, &r.container, &source)) return;
  r.opened = true;
  memcpy(r.params, in.params, sizeof r.params);
  INT paramCount = in.paramCount;
  INT thumbSize[2] = {in.thumbSize[0], in.thumbSize[1]};
  ItemImageRequest request{};
  request.file = static_cast<MemFile*>(source);
  request.imageType = r.type;
  request.readType = r.container;
  request.imageIndex = in.imageIndex;
  request.paramCount = &paramCount;
  request.params = r.params;
  request.thumbSize = in.iconAlbum ? nullptr : thumbSize;
  request.options = in.options;
  request.fullSize = r.fullSize;
  request.background = in.areaColor;
  request.extSize = &r.extSize;
  request.ext = &r.ext;
  request.hiddenFlags = &r.hiddenFlags;
  request.alpha = in.iconAlbum ? nullptr : &r.alpha;
  r.read = kqSendMsg(job.window, OVM_READITEMIMAGE, 0, reinterpret_cast<LPARAM>(&request));
  // The source must be closed as the type it was opened with. For an icon resource file that is
  // the container, since r.type then holds the type of the item.
  kqImage_Close(source, r.container ? r.container : r.type);
  r.image = request.image;
}

void Helper(Pool* pool) {
  std::unique_lock<std::mutex> guard(pool->lock);
  for (;;) {
    pool->work.wait(guard,
                    [pool] { return !pool->queue.empty() && pool->reading < ThumbReadThreads(); });
    std::shared_ptr<ThumbReadJob> job = std::move(pool->queue.front());
    pool->queue.pop_front();
    // Dropped jobs are not searched for in the queue; they stay there until a helper pops them
    // here and goes on to the next.
    if (job->state != ThumbReadJob::kQueued) continue;
    job->state = ThumbReadJob::kRunning;
    ++pool->reading;
    guard.unlock();
    Read(*job);
    guard.lock();
    job->state = ThumbReadJob::kDone;
    --pool->reading;
    // All waiters are woken because several read-aheads may wait on this one condition, each for a
    // different job.
    pool->done.notify_all();
    pool->work.notify_one();
  }
}

// Under the pool's lock: enough helpers for the jobs queued, up to the thread count.
void StartHelpers(Pool& pool) {
  // With 4 threads allowed, 1 helper that is reading and 2 jobs queued, the loop starts 2 more and
  // stops at 3.
  const int wanted = ThumbReadThreads();
  while (pool.threads < wanted &&
         pool.threads < static_cast<int>(pool.queue.size()) + pool.reading) {
    try {
      std::thread(&Helper, &pool).detach();
    } catch (const std::system_error&) {
      // A failed start is not an error: the helpers that exist share the work, and Plan handles
      // the case of none.
      break;
    }
    ++pool.threads;
  }
}

// The innermost read-ahead living on this thread. Take finds its jobs through it, so it must be
// called on the thread that built the object.
thread_local ThumbReadAhead* t_readAhead = nullptr;

}  // namespace

// Releases the buffers of a result that was never taken, once the last holder of its job lets go.
ThumbRead::~ThumbRead() {
  ovpaint::FreeDib(&image);
  kqImageOverView_FreeImageExt(&ext);
  kqFree(alpha.alphaDib);
}

// Reads the item's fields and its path, so Plan calls it while it holds the item locks.
ThumbReadInput ThumbReadInputOf(const OverviewControl* c, const OverviewItem* item) {
  ThumbReadInput in;
  in.path = item->path ? item->path : "";
  in.itemType = item->imageType;
  in.imageIndex = item->imageIndex;
  in.paramCount = static_cast<INT>(item->readParamCount);
  memcpy(in.params, item->readParams, sizeof in.params);
  in.thumbSize[0] = c->thumbWidth;
  in.thumbSize[1] = c->thumbHeight;
  in.iconAlbum = c->contentMode == 901;
  in.options = c->styleCopy & 0x0800 ? 2 : 0;
  in.areaColor = c->imageAreaColor;
  in.movieParam = c->movieParam;
  return in;
}

bool OpenForThumb(LPCSTR path, int itemType, SYSTEMTIME* date, int* type, int* container,
                  void** source) {
  const int fileType = kqImageOverView_GetImageType(path, nullptr, 0, date);
  *type = fileType;
  *container = 0;
  // For an icon resource file the item's own type becomes the type and the file's type the
  // container: a file of type 44 with item type 41 gives type 41, container 44. With any other
  // item type, a file of type 44 is opened as an ordinary one with container 0.
  if (fileType == 200 || fileType == 201 ||
      (fileType == 44 && (itemType == 40 || itemType == 41))) {
    *container = fileType;
    *type = itemType ? itemType : 40;
  }
  int error = 0;
  return fileType > 0 && kqImage_ReadOpen(path, fileType, nullptr, source, &error) > 0;
}

ThumbReadAhead::ThumbReadAhead(HWND window, OverviewControl* control)
    : window_(window), control_(control), outer_(t_readAhead) {
  t_readAhead = this;
}

ThumbReadAhead::~ThumbReadAhead() {
  t_readAhead = outer_;
  Pool& pool = ThePool();
  std::unique_lock<std::mutex> guard(pool.lock);
  // Queued jobs are dropped first, so that the wait below covers only reads already under way.
  for (auto* list : {&jobs_, &left_})
    for (auto& job : *list)
      if (job && job->state == ThumbReadJob::kQueued) job->state = ThumbReadJob::kDropped;
  // A running read sends to the control, which must outlive it.
  auto running = [this] {
    for (auto* list : {&jobs_, &left_})
      for (auto& job : *list)
        if (job && job->state == ThumbReadJob::kRunning) return true;
    return false;
  };
  pool.done.wait(guard, [&] { return !running(); });
}

std::shared_ptr<ThumbReadJob> ThumbReadAhead::Plan(int index, VisibleTest visible) {
  struct Wanted {
    const OverviewItem* item;
    int index;
    ThumbReadInput input;
  };
  // Two jobs per thread keep the helpers supplied while the builder takes results: 4 threads give
  // a depth of 8, one thread gives 2.
  const int depth = std::max(2, 2 * ThumbReadThreads());
  std::vector<Wanted> wanted;
  {
    // Held only for the scan. The visibility test and the pool's lock come after the release, and
    // from then on the item pointers are compared but not followed.
    ovpaint::CacheAndItemLocks lock(window_);
    OverviewControl* c = control_;
    if (lock && c->items && !c->linkedView) {
      const int end = std::min<int>(c->itemCount, index + kScanLimit);
      for (int i = std::max(index, 0); i < end && static_cast<int>(wanted.size()) < depth; ++i) {
        const OverviewItem* item = c->items[i];
        if (item && item->path && item->storedSize == 0 && item->needsRead)
          wanted.push_back({item, i, ThumbReadInputOf(c, item)});
      }
    }
  }
  // The item at `index` stays even when it is not visible, because the builder is about to handle
  // it.
  if (visible)
    std::erase_if(wanted,
                  [&](const Wanted& w) { return w.index != index && !visible(window_, w.index); });

  // Everything that allocates comes first, so that a failure leaves the jobs as they were. A
  // job's item and input never change; only its state needs the pool's lock.
  std::vector<std::shared_ptr<ThumbReadJob>> kept, fresh;
  kept.reserve(wanted.size());
  left_.reserve(left_.size() + jobs_.size());
  for (Wanted& w : wanted) {
    // The input must match as well as the item: after a change of the thumbnail size, for example,
    // the old job no longer fits and a new one is made.
    auto same = std::find_if(jobs_.begin(), jobs_.end(), [&](const auto& job) {
      return job && job->item == w.item && job->input == w.input;
    });
    if (same != jobs_.end()) {
      kept.push_back(*same);
      continue;
    }
    auto job = std::make_shared<ThumbReadJob>();
    job->window = window_;
    job->item = w.item;
    job->input = std::move(w.input);
    kept.push_back(job);
    fresh.push_back(std::move(job));
  }

  Pool& pool = ThePool();
  std::lock_guard<std::mutex> guard(pool.lock);
  try {
    for (const auto& job : fresh) pool.queue.push_back(job);
  } catch (...) {
    // Some of these jobs may already be in the queue; marked as dropped, they are skipped by the
    // helpers.
    for (const auto& job : fresh) job->state = ThumbReadJob::kDropped;
    throw;
  }
  for (auto& job : jobs_) {
    if (!job || std::find(kept.begin(), kept.end(), job) != kept.end()) continue;
    if (job->state == ThumbReadJob::kQueued) job->state = ThumbReadJob::kDropped;
    // Cannot throw, as left_ was given room for all of jobs_ above.
    if (job->state == ThumbReadJob::kRunning) left_.push_back(job);
  }
  std::erase_if(left_, [](const auto& job) { return job->state != ThumbReadJob::kRunning; });
  jobs_ = std::move(kept);
  const bool queued = !fresh.empty();
  if (queued) {
    StartHelpers(pool);
    pool.work.notify_all();
  }
  if (pool.threads == 0) {  // no helper could be started: the builder reads as before
    for (auto& job : jobs_)
      if (job->state == ThumbReadJob::kQueued) job->state = ThumbReadJob::kDropped;
    jobs_.clear();
    return nullptr;
  }
  // `kept` follows the order of `wanted`, so the front job belongs to `index` exactly when the
  // front wanted item does.
  if (wanted.empty() || wanted.front().index != index) return nullptr;
  return jobs_.front();
}

bool ThumbReadAhead::Prepare(int index, VisibleTest visible) try {
  // Read before the first Plan, so that an item listed during the scan still changes the number
  // and causes another one.
  unsigned long long generation = WorkGeneration(control_);
  const std::shared_ptr<ThumbReadJob> first = Plan(index, visible);
  if (!first) return !WorkerStopAsked(control_);
  Pool& pool = ThePool();
  for (;;) {
    {
      std::unique_lock<std::mutex> guard(pool.lock);
      // kDropped ends the wait too: a later Plan may have dropped this job, and Take then finds no
      // result for it.
      if (first->state != ThumbReadJob::kQueued && first->state != ThumbReadJob::kRunning) break;
      if (WorkerStopAsked(control_)) return false;
      // The short limit lets the loop notice a stop or new items, neither of which signals this
      // condition.
      pool.done.wait_for(guard, std::chrono::milliseconds(10));
    }
    // Items listed meanwhile (a folder read wakes the builder for each) join the read-ahead
    // at once rather than after this one.
    const unsigned long long now = WorkGeneration(control_);
    if (now != generation) {
      generation = now;
      Plan(index, visible);
    }
  }
  return !WorkerStopAsked(control_);
} catch (const std::bad_alloc&) {
  return !WorkerStopAsked(control_);  // the item is read by the builder as before
}

std::unique_ptr<ThumbRead> ThumbReadAhead::Take(const OverviewItem* item,
                                                const ThumbReadInput& input) {
  ThumbReadAhead* self = t_readAhead;
  if (!self) return nullptr;
  std::lock_guard<std::mutex> guard(ThePool().lock);
  for (auto& job : self->jobs_) {
    if (!job || job->item != item) continue;
    std::unique_ptr<ThumbRead> result;
    // A result made from an older input is refused, as is that of a file that did not open.
    if (job->state == ThumbReadJob::kDone && job->input == input && job->result->opened)
      result = std::move(job->result);
    else if (job->state == ThumbReadJob::kQueued)
      job->state = ThumbReadJob::kDropped;
    // Its read still sends to the control, so the job moves to left_, where the destructor waits
    // for it.
    if (job->state == ThumbReadJob::kRunning) self->left_.push_back(std::move(job));
    // The slot is emptied rather than erased, which is why the other loops over jobs_ test for
    // null.
    job = nullptr;
    return result;
  }
  return nullptr;
}

void SetThumbReadThreads(int count) {
  g_threadsSet = std::max(count, 0);
  std::lock_guard<std::mutex> guard(ThePool().lock);
  // Notifying under the lock ensures that a helper which has just tested the old count is already
  // waiting and gets the wake-up. A higher count wakes existing helpers only; more are started
  // when Plan next queues jobs.
  ThePool().work.notify_all();
}

int ThumbReadThreads() {
  static const int processors = Processors();
  const int set = g_threadsSet;
  return set > 0 ? set : processors;
}
