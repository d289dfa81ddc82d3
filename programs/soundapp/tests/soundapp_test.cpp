// soundapp against FFmpeg's own decoding: the PCM it plays for sound files and for the tracks
// of a CUE/BIN image, its end without "/REPEAT" and its repetition with it. No sound server is
// reachable here, so it keeps time silently.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <string>

#include "suite_paths.h"
#include "wait_until.h"
#include "windows.h"
#include "child_process.h"

namespace soundapp_test {  // one unity batch may hold several test files

namespace {

// A file that cannot be opened gives an empty string instead of an error, so a comparison of two
// results needs a check that the expected one is not empty.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A fatal assertion returns only from this function: the test that called it records the failure
// and still runs on to its next line.
void Shell(const std::string& command) { ASSERT_EQ(system(command.c_str()), 0) << command; }

class SoundAppTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string folderPattern = pftest::TempPattern("soundapp_XXXXXX");
    // mkdtemp writes the unique letters over the XXXXXX of its argument, so it needs the string's
    // own writable buffer; root_ copies the finished name afterwards.
    char* folder = folderPattern.data();
    ASSERT_TRUE(mkdtemp(folder));
    root_ = folder;
    // "表" in UTF-8: its Shift-JIS form ends in 0x5C, a backslash byte.
    dir_ = root_ + "/with blank \xe8\xa1\xa8";
    suiteDir_ = SuitePath(root_) + "\\with blank 表";
    ASSERT_EQ(mkdir(dir_.c_str(), 0700), 0);
    pcm_ = root_ + "/played.pcm";
    // These variables must be set before Start: it passes no environment block, so soundapp
    // inherits the one the test process has at that moment.
    setenv("SOUNDAPP_PCM_OUT", pcm_.c_str(), 1);
    setenv("PULSE_SERVER", ("unix:" + root_ + "/no-server").c_str(), 1);
  }
  void TearDown() override {
    unsetenv("SOUNDAPP_PCM_OUT");
    // Only the CD test sets this one. Clearing it for every test keeps a later soundapp from
    // inheriting an image whose folder is gone.
    unsetenv("SOUNDAPP_CD_DEVICE");
    unsetenv("PULSE_SERVER");
    system(("rm -rf '" + root_ + "'").c_str());
  }

  // Starts soundapp with the arguments (already quoted) and returns its process.
  HANDLE Start(const std::string& arguments) {
    // The line lives in a local string because CreateProcessA takes a modifiable buffer for the
    // command line.
    std::string line = "soundapp.EXE " + arguments;
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessA("soundapp.EXE", line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process))
      return nullptr;
    // Only the process handle goes back to the caller, who has to close it; nullptr means that the
    // process did not start.
    CloseHandle(process.hThread);
    return process.hProcess;
  }
  // Runs soundapp to its end: its exit code.
  DWORD RunToEnd(const std::string& arguments) {
    HANDLE p = Start(arguments);
    EXPECT_TRUE(p);
    // 99 is neither of the exit codes the tests expect (0 and 1), so a failed start cannot pass
    // for an answer.
    if (!p) return 99;
    EXPECT_EQ(WaitForSingleObject(p, 25000), WAIT_OBJECT_0);
    DWORD code = 0;
    GetExitCodeProcess(p, &code);
    CloseHandle(p);
    return code;
  }

  std::string root_, dir_, suiteDir_, pcm_;
};

// The two files differ in rate and channels (22050 Hz mono, 44100 Hz stereo), and the expected
// bytes are each file's samples in its own format, one after the other. Resampling, remixing or a
// gap between the files would change the size or the bytes.
TEST_F(SoundAppTest, FilesPlayAsFfmpegDecodesThemAndTheProgramEnds) {
  const std::string wav = dir_ + "/a tone.wav", ogg = dir_ + "/\xe8\xa1\xa8.ogg";
  Shell(
      "ffmpeg -v error -f lavfi -i 'sine=frequency=440:duration=0.4:sample_rate=22050' -ac 1 "
      "-c:a pcm_s16le -y '" +
      wav + "'");
  Shell(
      "ffmpeg -v error -f lavfi -i 'sine=frequency=660:duration=0.4:sample_rate=44100' -ac 2 "
      "-c:a libvorbis -y '" +
      ogg + "'");
  Shell("ffmpeg -v error -i '" + wav + "' -f s16le -y '" + root_ + "/a.raw'");
  Shell("ffmpeg -v error -i '" + ogg + "' -f s16le -y '" + root_ + "/b.raw'");
  EXPECT_EQ(RunToEnd("/FILE \"" + suiteDir_ + "\\a tone.wav\" \"" + suiteDir_ + "\\表.ogg\""), 0u);
  const std::string played = ReadAll(pcm_);
  const std::string expected = ReadAll(root_ + "/a.raw") + ReadAll(root_ + "/b.raw");
  // Without this, two missing files would compare as equal empty strings.
  ASSERT_GT(expected.size(), 0u);
  EXPECT_EQ(played.size(), expected.size());
  EXPECT_TRUE(played == expected);
}

TEST_F(SoundAppTest, TracksOfACueBinImagePlayTheirBytes) {
  // Five tracks of 0.2 s each (whole sectors), each its own tone.
  std::string bin, cue = "FILE \"disc.bin\" BINARY\n";
  // Six entries so that the index is the track number; entry 0 stays empty.
  std::string tracks[6];
  for (int t = 1; t <= 5; ++t) {
    const std::string raw = root_ + "/t" + std::to_string(t) + ".raw";
    Shell("ffmpeg -v error -f lavfi -i 'sine=frequency=" + std::to_string(200 * t) +
          ":duration=0.2:sample_rate=44100' -ac 2 -f s16le -y '" + raw + "'");
    tracks[t] = ReadAll(raw);
    // Rounds up to whole 2352-byte sectors. A track of 0.2 s has 8820 frames of 4 bytes, 35280
    // bytes, which is 15 sectors already; one byte more would be padded to 16.
    tracks[t].resize((tracks[t].size() + 2351) / 2352 * 2352, '\0');
    // The track's first sector, written as minutes, seconds and frames at 75 sectors a second:
    // track 5 starts after 4 x 15 = 60 sectors, so its index is 00:00:60.
    const size_t frame = bin.size() / 2352;
    char index[64];
    snprintf(index, sizeof index, "  TRACK %02d AUDIO\n    INDEX 01 %02zu:%02zu:%02zu\n", t,
             frame / 75 / 60, frame / 75 % 60, frame % 75);
    cue += index;
    bin += tracks[t];
  }
  // Both streams are temporaries, closed at the end of their statements, so the files are complete
  // before soundapp starts.
  std::ofstream(root_ + "/disc.bin", std::ios::binary) << bin;
  std::ofstream(root_ + "/disc.cue") << cue;
  setenv("SOUNDAPP_CD_DEVICE", (root_ + "/disc.cue").c_str(), 1);
  // Tracks 2 and 5 are not neighbours: the expected size leaves no room for tracks 3 and 4, so the
  // numbers have to act as a list and not as a range.
  EXPECT_EQ(RunToEnd("/CD 2 5"), 0u);
  const std::string played = ReadAll(pcm_);
  EXPECT_EQ(played.size(), tracks[2].size() + tracks[5].size());
  EXPECT_TRUE(played == tracks[2] + tracks[5]);
}

TEST_F(SoundAppTest, RepeatPlaysTheListAgainUntilEnded) {
  const std::string wav = dir_ + "/short.wav";
  Shell(
      "ffmpeg -v error -f lavfi -i 'sine=frequency=440:duration=0.1:sample_rate=8000' -ac 1 "
      "-c:a pcm_s16le -y '" +
      wav + "'");
  HANDLE p = Start("/FILE /REPEAT \"" + suiteDir_ + "\\short.wav\"");
  ASSERT_TRUE(p);
  struct stat st {};
  // One pass is 0.1 s at 8000 Hz, 800 samples of 2 bytes or 1600 bytes; 4800 bytes can only come
  // from repeating the file.
  EXPECT_TRUE(pftest::WaitUntil(
      [&] { return stat(pcm_.c_str(), &st) == 0 && st.st_size >= 3 * 1600; }, "three passes"));
  DWORD code = 0;
  EXPECT_TRUE(GetExitCodeProcess(p, &code));
  EXPECT_EQ(code, static_cast<DWORD>(STILL_ACTIVE));
  // The program would go on repeating, so it is ended here and waited for before TearDown removes
  // the folder it writes to.
  TerminateProcess(p, 0);
  WaitForSingleObject(p, 5000);
  CloseHandle(p);
}

// Three kinds of bad call: no arguments, an unknown mode, and a known mode with a file that does
// not exist.
TEST_F(SoundAppTest, BadArgumentsEndWithStatusOne) {
  EXPECT_EQ(RunToEnd(""), 1u);
  EXPECT_EQ(RunToEnd("/TAPE x"), 1u);
  EXPECT_EQ(RunToEnd("/FILE \"" + suiteDir_ + "\\missing.wav\""), 1u);
}

}  // namespace

}  // namespace soundapp_test
