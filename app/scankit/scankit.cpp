// The scanner library over SANE. Each batch (from its first acquisition to the 0 that ends it)
// initialises SANE, opens the source and closes both at its end, so a batch sees the scanners
// present when it starts. Whether a scanner is present is found once on a thread of its own
// (SANE's discovery probes the network and takes seconds) and kept; until it has ended a scanner
// is offered. Choosing a source and acquiring, which discover anyway, bring the kept answer up to
// date.
#include "scankit.h"

#include <sane/sane.h>
#include <sane/saneopts.h>
#include <strings.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "scanframe.h"

namespace {

struct Session {
  std::mutex lock;
  std::string source;  // the chosen device; empty = the first listed
  bool initialised = false;
  SANE_Handle device = nullptr;
  bool feeder = false;
  int pages = 0;
};

Session& TheSession() {
  static Session session;
  return session;
}

// Whether a scanner is present as last found: -1 before the first discovery has ended.
std::atomic<int> g_present{-1};
std::once_flag g_discovery;

// The first device SANE lists (SANE initialised), or "".
std::string FirstDevice() {
  const SANE_Device** list = nullptr;
  if (sane_get_devices(&list, SANE_FALSE) != SANE_STATUS_GOOD || !list || !list[0]) return {};
  return list[0]->name ? list[0]->name : "";
}

// True when the device's scan source is a document feeder (more pages per batch).
bool IsFeeder(SANE_Handle device) {
  for (SANE_Int i = 1;; ++i) {
    const SANE_Option_Descriptor* option = sane_get_option_descriptor(device, i);
    if (!option) return false;
    if (!option->name || strcasecmp(option->name, SANE_NAME_SCAN_SOURCE) != 0) continue;
    if (option->type != SANE_TYPE_STRING || option->size <= 0 || option->size > 4096) return false;
    std::vector<char> value(static_cast<size_t>(option->size) + 1, 0);
    if (sane_control_option(device, i, SANE_ACTION_GET_VALUE, value.data(), nullptr) !=
        SANE_STATUS_GOOD)
      return false;
    return strcasestr(value.data(), "adf") || strcasestr(value.data(), "feeder");
  }
}

void EndBatch(Session& s) {
  if (s.device) {
    sane_cancel(s.device);
    sane_close(s.device);
  }
  s.device = nullptr;
  if (s.initialised) sane_exit();
  s.initialised = false;
  s.pages = 0;
}

bool StartBatch(Session& s) {
  SANE_Int version = 0;
  if (sane_init(&version, nullptr) != SANE_STATUS_GOOD) return false;
  s.initialised = true;
  std::string name = s.source.empty() ? FirstDevice() : s.source;
  if (name.empty() || sane_open(name.c_str(), &s.device) != SANE_STATUS_GOOD) {
    s.device = nullptr;
    return false;
  }
  s.feeder = IsFeeder(s.device);
  return true;
}

// Reads one frame's lines to the end: false on an error or a frame above the size limit.
bool ReadFrame(SANE_Handle device, const SANE_Parameters& p, std::vector<unsigned char>* data) {
  data->clear();
  if (p.lines > 0) data->reserve(static_cast<size_t>(p.bytes_per_line) * p.lines);
  unsigned char chunk[65536];
  for (;;) {
    SANE_Int got = 0;
    SANE_Status status = sane_read(device, chunk, sizeof chunk, &got);
    if (status == SANE_STATUS_EOF) return true;
    if (status != SANE_STATUS_GOOD || got < 0) return false;
    if (data->size() + static_cast<size_t>(got) > scankit::kMaxFrameBytes) return false;
    data->insert(data->end(), chunk, chunk + got);
  }
}

// One page: a single grey or RGB frame, or the red, green and blue frames of a three-pass
// scan merged into one RGB frame. Null when it cannot be had.
HGLOBAL ScanPage(SANE_Handle device) {
  std::vector<unsigned char> data, merged;
  scankit::FrameFormat format{};
  for (int frame = 0;; ++frame) {
    if (frame > 0 && sane_start(device) != SANE_STATUS_GOOD) return nullptr;
    SANE_Parameters p{};
    if (sane_get_parameters(device, &p) != SANE_STATUS_GOOD || !ReadFrame(device, p, &data))
      return nullptr;
    if (p.bytes_per_line <= 0) return nullptr;
    const int lines = static_cast<int>(data.size() / static_cast<size_t>(p.bytes_per_line));
    const int plane = p.format == SANE_FRAME_RED ? 0 : p.format == SANE_FRAME_GREEN ? 1 : 2;
    if (p.format == SANE_FRAME_GRAY || p.format == SANE_FRAME_RGB) {
      format = {p.format == SANE_FRAME_RGB, p.depth, p.pixels_per_line, p.bytes_per_line, lines};
      return scankit::PackFrame(format, data.data(), data.size());
    }
    if (p.format > SANE_FRAME_BLUE || p.depth != 8) return nullptr;
    // A plane of a three-pass scan goes into its place of the interleaved frame.
    if (frame == 0) {
      format = {true, 8, p.pixels_per_line, 3 * p.pixels_per_line, lines};
      merged.assign(static_cast<size_t>(format.bytesPerLine) * lines, 0);
    }
    if (p.pixels_per_line != format.pixelsPerLine) return nullptr;
    const int rows = std::min(lines, format.lines);
    for (int y = 0; y < rows; ++y)
      for (int x = 0; x < format.pixelsPerLine; ++x)
        merged[static_cast<size_t>(y) * format.bytesPerLine + 3 * x + plane] =
            data[static_cast<size_t>(y) * p.bytes_per_line + x];
    if (p.last_frame) return scankit::PackFrame(format, merged.data(), merged.size());
  }
}

// The first discovery, on a thread of its own (a batch or a source choice running meanwhile
// has the session's lock and answers first).
void Discover() {
  Session& s = TheSession();
  std::lock_guard<std::mutex> guard(s.lock);
  if (g_present.load() >= 0) return;
  if (s.initialised) {  // a batch runs on an open device
    g_present = 1;
    return;
  }
  SANE_Int version = 0;
  if (sane_init(&version, nullptr) != SANE_STATUS_GOOD) {
    g_present = 0;
    return;
  }
  g_present = FirstDevice().empty() ? 0 : 1;
  sane_exit();
}

}  // namespace

// Never waits for SANE: the answer found so far. While the first discovery runs (seconds after
// the start, as SANE probes the network) a scanner is offered: choosing the source or acquiring
// waits for that discovery and discovers anyway, and the answer follows what they find.
PF_EXTERN_C PF_API int ScanKit_IsAvailable(void) try {
  std::call_once(g_discovery, [] { std::thread(Discover).detach(); });
  return g_present.load() != 0 ? 1 : 0;
}
PF_BOUNDARY(0)

PF_EXTERN_C PF_API int ScanKit_SelectSource(HWND) try {
  Session& s = TheSession();
  std::lock_guard<std::mutex> guard(s.lock);
  EndBatch(s);
  SANE_Int version = 0;
  if (sane_init(&version, nullptr) != SANE_STATUS_GOOD) return 0;
  s.source = FirstDevice();
  sane_exit();
  g_present = s.source.empty() ? 0 : 1;
  return s.source.empty() ? 0 : 1;
}
PF_BOUNDARY(0)

PF_EXTERN_C PF_API HGLOBAL ScanKit_Acquire(HWND, DWORD, HWND* window) try {
  if (window) *window = nullptr;
  Session& s = TheSession();
  std::lock_guard<std::mutex> guard(s.lock);
  // A flatbed batch is one page; a feeder's goes on until it reports no more documents.
  if (s.initialised && (s.pages > 0 && !s.feeder)) {
    EndBatch(s);
    return nullptr;
  }
  if (!s.initialised) {
    const bool started = StartBatch(s);
    g_present = started ? 1 : 0;
    if (!started) {
      EndBatch(s);
      return nullptr;
    }
  }
  HGLOBAL page = sane_start(s.device) == SANE_STATUS_GOOD ? ScanPage(s.device) : nullptr;
  if (!page) {
    EndBatch(s);
    return nullptr;
  }
  ++s.pages;
  return page;
}
PF_BOUNDARY(nullptr)
