// Shared by the movie codecs' tests: movies made by ffmpeg's test source (once per test
// program, in a folder removed at exit) and frames as ffmpeg itself decodes them.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "adapter_fixtures.h"
#include "child_process.h"

namespace movietest {

// The folder holding the movies (a Linux path): testsrc at 64x48, 10 frames a second, as
// t.avi (MPEG-4 part 2, key frames every 12, 30 frames), t2.avi (two video streams of 10
// frames), t.mov (H.264 with B-frames, 30 frames) and t.mpg (MPEG-1 system stream, 25 frames a
// second, 30 frames), tb.mpg (the same with B-frames and a key frame every 30, 75 frames),
// and pictures of 37x23 made by ImageMagick as t.psd (8 bits a channel)
// and t.pict.
inline const std::string& Movies() {
  static const std::string dir = [] {
    std::string tmplPattern = pftest::TempPattern("movie-fixtures-XXXXXX");
    char* tmpl = tmplPattern.data();
    if (mkdtemp(tmpl) == nullptr) return std::string();
    const std::string d = tmpl;
    static const std::string removeAtExit = "rm -rf " + d;
    atexit([] { (void)!system(removeAtExit.c_str()); });
    const std::string src = "ffmpeg -v error -f lavfi -i testsrc=size=64x48:rate=10:duration=";
    const std::string cmd =
        src + "3 -c:v mpeg4 -g 12 " + d + "/t.avi && " + src + "1 -f lavfi -i " +
        "testsrc=size=32x16:rate=10:duration=1 -map 0 -map 1 -c:v mpeg4 " + d + "/t2.avi && " +
        src + "3 -c:v libx264 -bf 2 -g 12 -pix_fmt yuv420p " + d + "/t.mov && " +
        "ffmpeg -v error -f lavfi -i testsrc=size=64x48:rate=25:duration=1.2 -c:v mpeg1video " +
        "-f mpeg " + d + "/t.mpg && ffmpeg -v error -f lavfi -i " +
        "testsrc=size=64x48:rate=25:duration=3 -c:v mpeg1video -bf 2 -g 30 -f mpeg " + d +
        "/tb.mpg && convert -size 37x23 -seed 1 plasma:fractal -depth 8 " + d +
        "/t.psd && convert -size 37x23 -seed 2 plasma:fractal " + d + "/t.pict";
    return system(cmd.c_str()) == 0 ? d : std::string();
  }();
  return dir;
}

inline std::string Movie(const std::string& name) { return Movies() + "/" + name; }

// Frame n of stream `stream` of the movie as ffmpeg decodes it: rows of red, green, blue from
// the top.
inline std::string FfmpegFrame(const std::string& linuxPath, int n, int stream = 0) {
  return adaptertest::Shell("ffmpeg -v error -threads 1 -i '" + linuxPath +
                            "' -map 0:v:" + std::to_string(stream) + " -vf 'select=eq(n\\," +
                            std::to_string(n) + ")' -frames:v 1 -f rawvideo -pix_fmt rgb24 -");
}

// The picture as ImageMagick decodes it, in the same form.
inline std::string MagickPicture(const std::string& linuxPath) {
  return adaptertest::Shell("convert '" + linuxPath + "[0]' -depth 8 rgb:-");
}

// The same rows from a read image.
inline std::string Rows(const adaptertest::ReadImage& img) {
  std::string out;
  if (!img.header) return out;
  for (int y = 0; y < img.header->biHeight; ++y)
    for (int x = 0; x < img.header->biWidth; ++x) {
      BYTE p[4];
      img.Pixel(x, y, p);
      out += {char(p[0]), char(p[1]), char(p[2])};
    }
  return out;
}

}  // namespace movietest
