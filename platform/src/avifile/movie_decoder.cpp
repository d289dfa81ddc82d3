// Movie frames over FFmpeg (see movie_decoder.h), whose libraries are opened with the first
// movie (see kernel/lazy_library.h).
#include "movie_decoder.h"

#include <climits>
#include <cstdio>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/log.h>
#include <libavutil/mem.h>
#include <libavutil/macros.h>
#include <libswscale/swscale.h>
}

#include "../kernel/lazy_library.h"
#include "platform/memory.h"

#define PF_FFMPEG_FUNCTIONS(X)                                                                     \
  X(av_log_set_level)                                                                              \
  X(av_malloc) X(av_free) X(av_freep) X(av_strdup) X(av_dict_set) X(av_dict_get) X(av_dict_free)   \
      X(av_rescale_q) X(av_frame_alloc) X(av_frame_unref) X(av_frame_free) X(av_packet_alloc)      \
          X(av_packet_unref) X(av_packet_free) X(avformat_alloc_context) X(avformat_open_input)    \
              X(avformat_find_stream_info) X(avformat_close_input)                                 \
                  X(avformat_index_get_entries_count) X(avformat_index_get_entry) X(av_read_frame) \
                      X(av_seek_frame) X(avio_alloc_context) X(avio_context_free)                  \
                          X(avcodec_find_decoder) X(avcodec_alloc_context3)                        \
                              X(avcodec_parameters_to_context) X(avcodec_open2)                    \
                                  X(avcodec_send_packet) X(avcodec_receive_frame)                  \
                                      X(avcodec_flush_buffers) X(avcodec_free_context)             \
                                          X(sws_getCachedContext) X(sws_scale) X(sws_freeContext)

namespace pfmovie {
namespace {

constexpr int kIoBufferSize = 32 * 1024;
// Room after each converted row: more than the converter writes past a row's end (up to 16
// pixels' worth).
constexpr size_t kRowSlack = 128;
// Without an index, frames up to this far ahead are decoded rather than sought by time.
constexpr int64_t kDecodeAhead = 16;

PF_FFMPEG_FUNCTIONS(PF_LAZY_POINTER)

// FFmpeg's libraries, opened once (with their logging silenced); false when one is missing.
bool Loaded() {
  static const bool loaded = [] {
    pf::lazy::Library lib("movies", {"libavformat.so." AV_STRINGIFY(LIBAVFORMAT_VERSION_MAJOR),
                                     "libavcodec.so." AV_STRINGIFY(LIBAVCODEC_VERSION_MAJOR),
                                     "libswscale.so." AV_STRINGIFY(LIBSWSCALE_VERSION_MAJOR),
                                     "libavutil.so." AV_STRINGIFY(LIBAVUTIL_VERSION_MAJOR)});
    if (!(PF_FFMPEG_FUNCTIONS(PF_LAZY_BIND) lib.Complete())) return false;
    av_log_set_level(AV_LOG_QUIET);
    return true;
  }();
  return loaded;
}

}  // namespace

bool Movie::Available() { return Loaded(); }

std::unique_ptr<Movie> Movie::OpenPath(const std::string& linuxPath, const char* formats) {
  if (!Loaded()) return nullptr;
  std::unique_ptr<Movie> movie(new Movie);
  // The "file:" prefix keeps a colon in the name from reading as a protocol.
  if (!movie->Init(formats, ("file:" + linuxPath).c_str())) return nullptr;
  return movie;
}

std::unique_ptr<Movie> Movie::OpenSource(std::unique_ptr<ByteSource> source, const char* formats) {
  if (!Loaded()) return nullptr;
  std::unique_ptr<Movie> movie(new Movie);
  movie->source_ = std::move(source);
  if (!movie->Init(formats, nullptr)) return nullptr;
  return movie;
}

bool Movie::Init(const char* formats, const char* url) {
  format_ = avformat_alloc_context();
  packet_ = av_packet_alloc();
  frame_ = av_frame_alloc();
  if (!format_ || !packet_ || !frame_) return false;
  format_->format_whitelist = av_strdup(formats);
  if (source_) {
    auto* buffer = static_cast<uint8_t*>(av_malloc(kIoBufferSize));
    if (!buffer) return false;
    format_->pb =
        avio_alloc_context(buffer, kIoBufferSize, 0, this, ReadSource, nullptr, SeekSource);
    if (!format_->pb) {
      av_free(buffer);
      return false;
    }
    format_->flags |= AVFMT_FLAG_CUSTOM_IO;
    customIo_ = format_->pb;
  }
  // Nothing but the named file is opened: no other protocol, no file a container refers to.
  AVDictionary* options = nullptr;
  av_dict_set(&options, "protocol_whitelist", "file", 0);
  const int opened = avformat_open_input(&format_, url ? url : "", nullptr, &options);
  av_dict_free(&options);
  if (opened < 0) return false;  // FFmpeg freed the context
  if (avformat_find_stream_info(format_, nullptr) < 0) return false;
  for (unsigned i = 0; i < format_->nb_streams; ++i) {
    const AVStream* st = format_->streams[i];
    if (st->codecpar->codec_type != AVMEDIA_TYPE_VIDEO) continue;
    if (st->disposition & AV_DISPOSITION_ATTACHED_PIC) continue;
    Stream s;
    s.index = static_cast<int>(i);
    if (st->nb_frames > 0) {
      s.length = st->nb_frames;
      s.indexed = avformat_index_get_entries_count(st) == st->nb_frames;
    }
    if (!s.indexed && st->start_time != AV_NOPTS_VALUE && st->avg_frame_rate.num > 0 &&
        st->avg_frame_rate.den > 0) {
      s.start = st->start_time;
      s.frameRateNum = st->avg_frame_rate.num;
      s.frameRateDen = st->avg_frame_rate.den;
    }
    streams_.push_back(s);
  }
  return !streams_.empty();
}

int Movie::ReadSource(void* opaque, uint8_t* buffer, int size) {
  auto* m = static_cast<Movie*>(opaque);
  const int n = m->source_->Read(buffer, size);
  if (n < 0) return AVERROR(EIO);
  if (n == 0) return AVERROR_EOF;
  m->sourcePosition_ += n;
  return n;
}

int64_t Movie::SeekSource(void* opaque, int64_t offset, int whence) {
  auto* m = static_cast<Movie*>(opaque);
  if (whence & AVSEEK_SIZE) return m->source_->Size();
  int64_t to = offset;
  switch (whence & ~AVSEEK_FORCE) {
    case SEEK_SET:
      break;
    case SEEK_CUR:
      to += m->sourcePosition_;
      break;
    case SEEK_END: {
      const int64_t size = m->source_->Size();
      if (size < 0) return -1;
      to += size;
      break;
    }
    default:
      return -1;
  }
  if (to < 0 || !m->source_->Seek(to)) return -1;
  m->sourcePosition_ = to;
  return to;
}

Movie::~Movie() {
  for (Stream& s : streams_) avcodec_free_context(&s.decoder);
  sws_freeContext(scaler_);
  if (rows_) GlobalFree(rows_);
  av_frame_free(&frame_);
  av_packet_free(&packet_);
  avformat_close_input(&format_);
  if (customIo_) {
    av_freep(&customIo_->buffer);
    avio_context_free(&customIo_);
  }
}

StreamFacts Movie::Facts(int v) const {
  StreamFacts f;
  if (v < 0 || v >= VideoStreams()) return f;
  const AVStream* st = format_->streams[streams_[v].index];
  f.codecTag = st->codecpar->codec_tag;
  f.width = st->codecpar->width;
  f.height = st->codecpar->height;
  f.timeBaseNum = st->time_base.num;
  f.timeBaseDen = st->time_base.den;
  if (const AVDictionaryEntry* e = av_dict_get(st->metadata, "title", nullptr, 0))
    f.title = e->value;
  return f;
}

int64_t Movie::Length(int v) {
  if (v < 0 || v >= VideoStreams()) return -1;
  Stream& s = streams_[v];
  if (s.length != -2) return s.length;
  // No count stated: read every packet of the stream once.
  if (!Rewind(s, 0)) return s.length = -1;
  int64_t count = 0;
  while (av_read_frame(format_, packet_) >= 0) {
    if (packet_->stream_index == s.index) ++count;
    av_packet_unref(packet_);
  }
  active_ = -1;  // the demuxer is at the end
  return s.length = count;
}

int64_t Movie::KeyFrameAtOrBefore(const Stream& s, int64_t n) const {
  AVStream* st = format_->streams[s.index];
  for (int64_t i = n; i > 0; --i) {
    const AVIndexEntry* e = avformat_index_get_entry(st, static_cast<int>(i));
    if (e && (e->flags & AVINDEX_KEYFRAME)) return i;
  }
  return 0;
}

bool Movie::Rewind(Stream& s, int64_t frame) {
  const bool seek = !(fresh_ && frame == 0);
  if (seek) {
    int r;
    if (s.indexed) {
      const AVIndexEntry* e =
          avformat_index_get_entry(format_->streams[s.index], static_cast<int>(frame));
      if (!e) return false;
      r = av_seek_frame(format_, s.index, e->timestamp, AVSEEK_FLAG_BACKWARD);
    } else {
      if (frame != 0) return false;
      r = av_seek_frame(format_, -1, 0, AVSEEK_FLAG_BYTE);
    }
    if (r < 0) return false;
  }
  Follow(s, frame);
  locating_ = seek && s.indexed;
  return true;
}

bool Movie::SeekTime(Stream& s, int64_t n, int64_t back) {
  const AVStream* st = format_->streams[s.index];
  const int64_t at =
      s.start + av_rescale_q(n - back, AVRational{s.frameRateDen, s.frameRateNum}, st->time_base);
  if (av_seek_frame(format_, s.index, at, AVSEEK_FLAG_BACKWARD) < 0) return false;
  Follow(s, n - back);
  placing_ = true;
  back_ = back;
  return true;
}

void Movie::Follow(Stream& s, int64_t next) {
  fresh_ = false;
  locating_ = placing_ = placedByTime_ = false;
  if (s.decoder) avcodec_flush_buffers(s.decoder);
  active_ = static_cast<int>(&s - streams_.data());
  next_ = next;
  drained_ = false;
}

int64_t Movie::FrameAt(const Stream& s, const AVFrame* frame) const {
  const int64_t t = frame->best_effort_timestamp;
  if (t == AV_NOPTS_VALUE || t < s.start) return -1;
  return av_rescale_q(t - s.start, format_->streams[s.index]->time_base,
                      AVRational{s.frameRateDen, s.frameRateNum});
}

bool Movie::Locate(const Stream& s, int64_t dts) {
  AVStream* st = format_->streams[s.index];
  const int count = avformat_index_get_entries_count(st);
  for (int i = 0; i < count; ++i) {
    const AVIndexEntry* e = avformat_index_get_entry(st, i);
    if (e->timestamp == dts) {
      if (!(e->flags & AVINDEX_KEYFRAME)) return false;
      next_ = i;
      locating_ = false;
      return true;
    }
  }
  return false;
}

bool Movie::OpenDecoder(Stream& s) {
  if (s.decoder) return true;
  const AVStream* st = format_->streams[s.index];
  const AVCodec* codec = avcodec_find_decoder(st->codecpar->codec_id);
  if (!codec) return false;
  // A context that failed to open is freed at once: only an opened decoder is ever kept.
  s.decoder = avcodec_alloc_context3(codec);
  if (!s.decoder) return false;
  bool opened = avcodec_parameters_to_context(s.decoder, st->codecpar) >= 0;
  if (opened) {
    s.decoder->thread_count = 1;
    opened = avcodec_open2(s.decoder, codec, nullptr) >= 0;
  }
  if (!opened) avcodec_free_context(&s.decoder);
  return opened;
}

int Movie::ReadFrame(int v, int64_t n, const RowTarget& target) {
  if (v < 0 || v >= VideoStreams()) return -1;
  Stream& s = streams_[v];
  if (n < 0 || (s.length >= 0 && n >= s.length)) return 0;
  if (!OpenDecoder(s)) return -1;
  if (s.indexed) {
    const int64_t key = KeyFrameAtOrBefore(s, n);
    if ((active_ != v || drained_ || n < next_ || key > next_) && !Rewind(s, key)) return -1;
  } else if (active_ != v || drained_ || n < next_ ||
             (s.frameRateNum && n - next_ > kDecodeAhead)) {
    const bool timed = s.frameRateNum && n > kDecodeAhead && SeekTime(s, n, 0);
    if (!timed && !Rewind(s, 0)) return -1;
  }
  bool flushing = false;
  // A seek by time that landed past frame n, or on frames without a time, or on a frame whose
  // time disagrees: aim further back, at last decode from the start.
  const auto retreat = [&](bool fromStart) {
    const int64_t back = 2 * back_ + kDecodeAhead;
    flushing = false;
    return fromStart || back >= n || !SeekTime(s, n, back) ? Rewind(s, 0) : true;
  };
  for (;;) {
    const int got = avcodec_receive_frame(s.decoder, frame_);
    if (got == 0) {
      if (placing_ || (placedByTime_ && next_ == n)) {
        const int64_t at = FrameAt(s, frame_);
        const bool off = placing_ ? at < 0 || at > n : at >= 0 && at != n;
        if (off) {
          av_frame_unref(frame_);
          if (!retreat(!placing_ || at < 0)) return -1;
          continue;
        }
        if (placing_) next_ = at;
        placing_ = false;
        placedByTime_ = true;
      }
      const bool wanted = next_++ == n;
      const bool ok = wanted && Convert(frame_, target);
      av_frame_unref(frame_);
      if (wanted) return ok ? 1 : -1;
      continue;
    }
    if (got != AVERROR(EAGAIN) || flushing) {
      if (placing_) {  // the end came before any frame
        if (!retreat(false)) return -1;
        continue;
      }
      drained_ = true;
      return got == AVERROR_EOF ? 0 : -1;  // the end came first, or the decoder cannot go on
    }
    if (av_read_frame(format_, packet_) < 0) {
      flushing = true;
      avcodec_send_packet(s.decoder, nullptr);
      continue;
    }
    if (packet_->stream_index == s.index) {
      // After a seek the demuxer may land on an earlier key frame than the one asked for
      // (some seek by presentation time): its first packet tells where it is.
      if (locating_ && !Locate(s, packet_->dts)) {
        av_packet_unref(packet_);
        active_ = -1;
        return -1;
      }
      // A packet the decoder refuses is skipped; the next one may decode.
      avcodec_send_packet(s.decoder, packet_);
    }
    av_packet_unref(packet_);
  }
}

bool Movie::Convert(const AVFrame* frame, const RowTarget& target) {
  const int w = frame->width, h = frame->height;
  if (w <= 0 || h <= 0) return false;
  scaler_ = sws_getCachedContext(scaler_, w, h, static_cast<AVPixelFormat>(frame->format), w, h,
                                 AV_PIX_FMT_BGR24, SWS_BICUBIC, nullptr, nullptr, nullptr);
  if (!scaler_) return false;
  ptrdiff_t stride = 0;
  uint8_t* top = target(w, h, &stride);
  if (!top) return false;
  // The converter writes whole blocks of pixels, past a row's end unless its width is a
  // multiple of the block: it writes into rows of the movie's own, each with room to spare,
  // and only the picture's bytes go on to the target's rows.
  const size_t row = static_cast<size_t>(w) * 3;
  const size_t pitch = (row + kRowSlack + 63) & ~size_t{63};
  if (pitch > static_cast<size_t>(INT_MAX)) return false;
  const size_t bytes = pitch * static_cast<size_t>(h) + kRowSlack;
  if (bytes > rowsBytes_) {
    if (rows_) GlobalFree(rows_);
    rows_ = static_cast<uint8_t*>(GlobalAlloc(GMEM_FIXED, bytes));
    rowsBytes_ = rows_ ? bytes : 0;
    if (!rows_) return false;
  }
  uint8_t* planes[4] = {rows_, nullptr, nullptr, nullptr};
  int strides[4] = {static_cast<int>(pitch), 0, 0, 0};
  if (sws_scale(scaler_, frame->data, frame->linesize, 0, h, planes, strides) != h) return false;
  for (int y = 0; y < h; ++y) std::memcpy(top + y * stride, rows_ + y * pitch, row);
  return true;
}

}  // namespace pfmovie
