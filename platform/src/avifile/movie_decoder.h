// Video frames of a movie decoded with FFmpeg, shared by the AVI file service and the movie
// adapters (which compile this file into themselves). A Movie opens a container from a Linux
// path or from a byte source, restricted to the demuxers it is given (no other protocol, no
// referenced file is ever opened), and hands out frame n (0-based, display order) of one of its
// video streams as 24-bit BGR rows. Lengths are in frames: the container's frame count when it
// states one, else counted once by reading the stream's packets. One Movie serves one thread at
// a time; distinct Movies are independent. FFmpeg's libraries are opened on first use (their
// logging silenced); without them no movie opens.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

struct AVFormatContext;
struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct SwsContext;
struct AVIOContext;

namespace pfmovie __attribute__((visibility("hidden"))) {

  // The bytes of a container: Read answers the bytes read (0 at the end, -1 on failure), Seek
  // moves to an offset from the start, Size answers the total or -1 when unknown.
  class ByteSource {
   public:
    virtual ~ByteSource() = default;
    virtual int Read(uint8_t* buffer, int size) = 0;
    virtual bool Seek(int64_t offset) = 0;
    virtual int64_t Size() = 0;
  };

  // What a video stream states about itself.
  struct StreamFacts {
    uint32_t codecTag = 0;
    int width = 0, height = 0;
    int timeBaseNum = 0, timeBaseDen = 0;  // seconds per tick
    std::string title;
  };

  // Called with the decoded frame's size; answers where the top row goes and the distance from
  // one row to the next (negative for bottom-up images), or null to give up.
  using RowTarget = std::function<uint8_t*(int width, int height, ptrdiff_t* stride)>;

  class Movie {
   public:
    // `formats`: the FFmpeg demuxer names allowed, comma-separated. Null when the container
    // cannot be opened or holds no decodable video stream.
    static std::unique_ptr<Movie> OpenPath(const std::string& linuxPath, const char* formats);
    // Whether FFmpeg's libraries are there (opened by this call when they were not yet).
    static bool Available();
    static std::unique_ptr<Movie> OpenSource(std::unique_ptr<ByteSource> source,
                                             const char* formats);
    ~Movie();
    Movie(const Movie&) = delete;
    Movie& operator=(const Movie&) = delete;

    int VideoStreams() const { return static_cast<int>(streams_.size()); }
    // Facts of video stream v (0-based among the video streams).
    StreamFacts Facts(int v) const;
    // Frames of video stream v, or -1 when it cannot be told.
    int64_t Length(int v);
    // Decodes frame n of video stream v into the rows `target` names: 1; 0 when the stream
    // has no frame n; -1 when there is no stream v, or the frame cannot be decoded or stored.
    int ReadFrame(int v, int64_t n, const RowTarget& target);

   private:
    struct Stream {
      int index = 0;  // in the container
      AVCodecContext* decoder = nullptr;
      int64_t length = -2;   // -2 until known
      bool indexed = false;  // the container lists every frame with its key flag
      // Without an index: the first frame's time and the frame rate, when both are known, place
      // frame n at a time the demuxer can seek to.
      int64_t start = 0;
      int frameRateNum = 0, frameRateDen = 0;
    };
    Movie() = default;
    bool Init(const char* formats, const char* url);
    bool OpenDecoder(Stream& s);
    // Moves the demuxer to key frame `frame` of the stream (or at least to a key frame before
    // it, found by Locate), or to the start (0) of a stream without an index.
    bool Rewind(Stream& s, int64_t frame);
    // Makes stream s the one the decoder follows from a new demuxer position, `next` being the
    // display number of its next output frame.
    void Follow(Stream& s, int64_t next);
    // Moves the demuxer by time to `back` frames before frame n of a stream with a frame rate
    // and no index; the first frame decoded then tells where it is (see Place).
    bool SeekTime(Stream& s, int64_t n, int64_t back);
    // The display number of a decoded frame from its time, or -1 when it has none.
    int64_t FrameAt(const Stream& s, const AVFrame* frame) const;
    int64_t KeyFrameAtOrBefore(const Stream& s, int64_t n) const;
    // Sets the display number from the decoding time of the key frame packet the demuxer
    // gave first after a seek; false when the index has no key frame at that time.
    bool Locate(const Stream& s, int64_t dts);
    bool Convert(const AVFrame* frame, const RowTarget& target);
    static int ReadSource(void* opaque, uint8_t* buffer, int size);
    static int64_t SeekSource(void* opaque, int64_t offset, int whence);

    std::unique_ptr<ByteSource> source_;
    int64_t sourcePosition_ = 0;
    AVIOContext* customIo_ = nullptr;
    AVFormatContext* format_ = nullptr;
    AVPacket* packet_ = nullptr;
    AVFrame* frame_ = nullptr;
    SwsContext* scaler_ = nullptr;
    // The converter's rows (see Convert), kept for the next frame.
    uint8_t* rows_ = nullptr;
    size_t rowsBytes_ = 0;
    std::vector<Stream> streams_;
    // The stream whose decoder follows the demuxer's position (-1: none), the display number of
    // its next output frame, whether nothing was read since opening, and whether the decoder was
    // drained at the end.
    int active_ = -1;
    int64_t next_ = 0;
    bool fresh_ = true;
    bool drained_ = false;
    bool locating_ = false;      // after a seek: the first packet's place is not known yet
    bool placing_ = false;       // after a seek by time: the first frame's place is not known yet
    bool placedByTime_ = false;  // the frames counted on from a place told by time
    int64_t back_ = 0;           // frames before the wanted one that the last seek by time aimed at
  };

}  // namespace )
