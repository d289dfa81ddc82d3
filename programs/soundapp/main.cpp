// soundapp: the outside sound program of the slide show.
//
//   soundapp /FILE [/REPEAT] path ...     plays sound files (FFmpeg)
//   soundapp /CD [/REPEAT] track ...      plays audio-CD tracks (libcdio-paranoia)
//
// The arguments come split by the platform's command-line rules (the platform hands a program
// its arguments in UTF-8); paths are the suite's and are opened through the platform's files. Sound
// goes to PulseAudio (simple API); without a sound server the program keeps time silently, so it
// still ends when the music would. With
// "/REPEAT" the list plays until the program is ended, otherwise it exits after the last item.
// SOUNDAPP_CD_DEVICE names the CD device (or a CUE/BIN image) instead of the default drive;
// SOUNDAPP_PCM_OUT names a file that receives every sample played as raw PCM (16-bit
// little-endian, interleaved). Exit status 0 when the list was played, 1 on bad arguments.
#include <windows.h>

#include <string.h>
#include <time.h>

#include <memory>
#include <string>
#include <vector>

extern "C" {
#include <cdio/cdio.h>
#include <cdio/logging.h>
#include <cdio/paranoia/cdda.h>
#include <cdio/paranoia/paranoia.h>
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <pulse/error.h>
#include <pulse/simple.h>
}

namespace {

// Where the samples go: the sound server or the clock, and the optional PCM copy.
class Output {
 public:
  Output() {
    if (const char* path = getenv("SOUNDAPP_PCM_OUT"); path && *path) copy_ = fopen(path, "wb");
  }
  ~Output() {
    Close();
    if (copy_) fclose(copy_);
  }
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;

  // Starts a stream of the format (closing one of another format).
  void Open(int rate, int channels) {
    if (rate == rate_ && channels == channels_) return;
    Close();
    rate_ = rate;
    channels_ = channels;
    pa_sample_spec spec{PA_SAMPLE_S16LE, static_cast<uint32_t>(rate),
                        static_cast<uint8_t>(channels)};
    pulse_ = pa_simple_new(nullptr, "soundapp", PA_STREAM_PLAYBACK, nullptr, "slide show", &spec,
                           nullptr, nullptr, nullptr);
    clock_gettime(CLOCK_MONOTONIC, &start_);
    frames_ = 0;
  }

  // Plays interleaved 16-bit samples.
  void Write(const void* data, size_t bytes) {
    if (!bytes || !rate_) return;
    if (copy_) {
      fwrite(data, 1, bytes, copy_);
      fflush(copy_);
    }
    if (pulse_ && pa_simple_write(pulse_, data, bytes, nullptr) < 0) {
      pa_simple_free(pulse_);
      pulse_ = nullptr;
    }
    frames_ += bytes / (2 * channels_);
    if (!pulse_) KeepTime();
  }

 private:
  void Close() {
    if (pulse_) {
      pa_simple_drain(pulse_, nullptr);
      pa_simple_free(pulse_);
    }
    pulse_ = nullptr;
    rate_ = channels_ = 0;
  }
  // Without a server: sleeps until the samples written so far would have been heard.
  void KeepTime() {
    const long double due = static_cast<long double>(frames_) / rate_;
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    const long double spent = (now.tv_sec - start_.tv_sec) + (now.tv_nsec - start_.tv_nsec) / 1e9L;
    if (due <= spent) return;
    const long double wait = due - spent;
    timespec t{static_cast<time_t>(wait),
               static_cast<long>((wait - static_cast<time_t>(wait)) * 1e9L)};
    nanosleep(&t, nullptr);
  }

  FILE* copy_ = nullptr;
  pa_simple* pulse_ = nullptr;
  int rate_ = 0, channels_ = 0;
  timespec start_{};
  uint64_t frames_ = 0;
};

// ---- sound files ------------------------------------------------------------------------------
int ReadPacket(void* opaque, uint8_t* buffer, int size) {
  DWORD got = 0;
  if (!ReadFile(static_cast<HANDLE>(opaque), buffer, static_cast<DWORD>(size), &got, nullptr))
    return AVERROR(EIO);
  return got ? static_cast<int>(got) : AVERROR_EOF;
}

int64_t SeekFile(void* opaque, int64_t offset, int whence) {
  HANDLE file = static_cast<HANDLE>(opaque);
  LARGE_INTEGER to, now;
  if (whence == AVSEEK_SIZE) return GetFileSizeEx(file, &to) ? to.QuadPart : -1;
  to.QuadPart = offset;
  const DWORD method = whence == SEEK_CUR   ? FILE_CURRENT
                       : whence == SEEK_END ? FILE_END
                                            : FILE_BEGIN;
  return SetFilePointerEx(file, to, &now, method) ? now.QuadPart : -1;
}

struct FileDecoder {
  HANDLE file = INVALID_HANDLE_VALUE;
  AVIOContext* io = nullptr;
  AVFormatContext* format = nullptr;
  AVCodecContext* codec = nullptr;
  SwrContext* swr = nullptr;
  AVPacket* packet = nullptr;
  AVFrame* frame = nullptr;
  ~FileDecoder() {
    av_frame_free(&frame);
    av_packet_free(&packet);
    swr_free(&swr);
    avcodec_free_context(&codec);
    avformat_close_input(&format);
    if (io) av_freep(&io->buffer);
    avio_context_free(&io);
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
  }
};

// Converts one decoded frame to interleaved 16-bit samples and plays them.
bool PlayFrame(FileDecoder& d, Output& out, std::vector<uint8_t>& buffer) {
  const int channels = d.codec->ch_layout.nb_channels;
  const int room = swr_get_out_samples(d.swr, d.frame->nb_samples);
  if (room < 0) return false;
  buffer.resize(static_cast<size_t>(room) * channels * 2);
  uint8_t* planes[1] = {buffer.data()};
  const int n =
      swr_convert(d.swr, planes, room, const_cast<const uint8_t**>(d.frame->extended_data),
                  d.frame->nb_samples);
  if (n < 0) return false;
  out.Write(buffer.data(), static_cast<size_t>(n) * channels * 2);
  return true;
}

// Decodes the whole file into the output. False when it cannot be read.
bool PlayFile(const char* path, Output& out) {
  FileDecoder d;
  d.file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
  if (d.file == INVALID_HANDLE_VALUE) return false;
  constexpr int kBuffer = 64 * 1024;
  auto* buffer = static_cast<uint8_t*>(av_malloc(kBuffer));
  if (!buffer) return false;
  d.io = avio_alloc_context(buffer, kBuffer, 0, d.file, ReadPacket, nullptr, SeekFile);
  if (!d.io) {
    av_free(buffer);
    return false;
  }
  d.format = avformat_alloc_context();
  if (!d.format) return false;
  d.format->pb = d.io;
  d.format->flags |= AVFMT_FLAG_CUSTOM_IO;
  if (avformat_open_input(&d.format, nullptr, nullptr, nullptr) < 0) return false;
  if (avformat_find_stream_info(d.format, nullptr) < 0) return false;
  const AVCodec* decoder = nullptr;
  const int stream = av_find_best_stream(d.format, AVMEDIA_TYPE_AUDIO, -1, -1, &decoder, 0);
  if (stream < 0 || !decoder) return false;
  d.codec = avcodec_alloc_context3(decoder);
  if (!d.codec || avcodec_parameters_to_context(d.codec, d.format->streams[stream]->codecpar) < 0 ||
      avcodec_open2(d.codec, decoder, nullptr) < 0)
    return false;
  if (swr_alloc_set_opts2(&d.swr, &d.codec->ch_layout, AV_SAMPLE_FMT_S16, d.codec->sample_rate,
                          &d.codec->ch_layout, d.codec->sample_fmt, d.codec->sample_rate, 0,
                          nullptr) < 0 ||
      swr_init(d.swr) < 0)
    return false;
  d.packet = av_packet_alloc();
  d.frame = av_frame_alloc();
  if (!d.packet || !d.frame) return false;
  out.Open(d.codec->sample_rate, d.codec->ch_layout.nb_channels);
  std::vector<uint8_t> samples;
  bool flushing = false;
  for (;;) {
    if (!flushing) {
      const int r = av_read_frame(d.format, d.packet);
      if (r < 0) {
        flushing = true;
        avcodec_send_packet(d.codec, nullptr);
      } else {
        const bool ours = d.packet->stream_index == stream;
        if (ours && avcodec_send_packet(d.codec, d.packet) < 0) {
          av_packet_unref(d.packet);
          continue;
        }
        av_packet_unref(d.packet);
        if (!ours) continue;
      }
    }
    int r;
    while ((r = avcodec_receive_frame(d.codec, d.frame)) >= 0) {
      PlayFrame(d, out, samples);
      av_frame_unref(d.frame);
    }
    if (r == AVERROR_EOF || (flushing && r == AVERROR(EAGAIN))) break;
  }
  return true;
}

// ---- audio CD --------------------------------------------------------------------------------
struct Disc {
  CdIo_t* cdio = nullptr;
  cdrom_drive_t* drive = nullptr;
  cdrom_paranoia_t* paranoia = nullptr;
  ~Disc() {
    if (paranoia) cdio_paranoia_free(paranoia);
    if (drive) cdio_cddap_close_no_free_cdio(drive);
    if (cdio) cdio_destroy(cdio);
  }
  bool Open() {
    const char* device = getenv("SOUNDAPP_CD_DEVICE");
    cdio = cdio_open(device && *device ? device : nullptr, DRIVER_UNKNOWN);
    if (!cdio) return false;
    drive = cdio_cddap_identify_cdio(cdio, CDDA_MESSAGE_FORGETIT, nullptr);
    if (!drive || cdio_cddap_open(drive) != 0) return false;
    paranoia = cdio_paranoia_init(drive);
    if (!paranoia) return false;
    cdio_paranoia_modeset(paranoia, PARANOIA_MODE_FULL ^ PARANOIA_MODE_NEVERSKIP);
    return true;
  }
};

// Plays one track of the disc. False when the track does not exist.
bool PlayTrack(Disc& disc, int track, Output& out) {
  if (track < 1 || track > cdio_cddap_tracks(disc.drive) ||
      !cdio_cddap_track_audiop(disc.drive, static_cast<track_t>(track)))
    return false;
  const lsn_t first = cdio_cddap_track_firstsector(disc.drive, static_cast<track_t>(track));
  const lsn_t last = cdio_cddap_track_lastsector(disc.drive, static_cast<track_t>(track));
  if (first < 0 || last < first) return false;
  out.Open(44100, 2);
  cdio_paranoia_seek(disc.paranoia, first, SEEK_SET);
  for (lsn_t sector = first; sector <= last; ++sector) {
    const int16_t* samples = cdio_paranoia_read(disc.paranoia, nullptr);
    if (!samples) return false;
    out.Write(samples, CDIO_CD_FRAMESIZE_RAW);
  }
  return true;
}

// An argument as the suite's Shift-JIS text.
std::string SuiteText(const char* utf8) {
  const int wide = MultiByteToWideChar(CP_UTF8, 0, utf8, -1, nullptr, 0);
  if (wide <= 0) return utf8;
  std::u16string w(static_cast<size_t>(wide), u'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8, -1, w.data(), wide);
  const int n = WideCharToMultiByte(932, 0, w.data(), -1, nullptr, 0, nullptr, nullptr);
  if (n <= 0) return utf8;
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(932, 0, w.data(), -1, out.data(), n, nullptr, nullptr);
  out.resize(static_cast<size_t>(n) - 1);
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  av_log_set_level(AV_LOG_QUIET);
  cdio_loglevel_default = CDIO_LOG_ERROR;
  int i = 1;
  if (i >= argc) return 1;
  const bool cd = lstrcmpiA(argv[i], "/CD") == 0;
  if (!cd && lstrcmpiA(argv[i], "/FILE") != 0) return 1;
  ++i;
  bool repeat = false;
  if (i < argc && lstrcmpiA(argv[i], "/REPEAT") == 0) {
    repeat = true;
    ++i;
  }
  std::vector<std::string> items;
  for (; i < argc; ++i) items.push_back(SuiteText(argv[i]));
  if (items.empty()) return 1;
  Output out;
  std::unique_ptr<Disc> disc;
  if (cd) {
    disc = std::make_unique<Disc>();
    if (!disc->Open()) return 1;
  }
  do {
    bool played = false;
    for (const std::string& item : items)
      played |= cd ? PlayTrack(*disc, atoi(item.c_str()), out) : PlayFile(item.c_str(), out);
    if (!played) return 1;  // nothing playable: repeating would only spin
  } while (repeat);
  return 0;
}
