// CD audio command strings against test drives: the slide-show dialogs' sequences, refused
// strings, short buffers.
#include <gtest/gtest.h>

#include <string>

#include "windows.h"

namespace mci_test {  // one unity batch may hold several test files

namespace {

struct Reply {
  MCIERROR err;
  std::string text;
};
// The buffer starts full of 'x', so the text has to come from the reply. With a size of 0 nothing
// is read from it and the text is empty.
Reply Send(const char* cmd, UINT size = 60) {
  char buf[256];
  memset(buf, 'x', sizeof buf);
  MCIERROR err = mciSendStringA(cmd, buf, size, nullptr);
  return {err, size ? std::string(buf) : std::string()};
}

class Mci : public ::testing::Test {
 protected:
  // Runs after a failed assertion too, so one test's drive never reaches the next.
  void TearDown() override { PfSetTestCdDrive(PF_CD_KERNEL, 0, nullptr); }
};

// Lengths are given in frames, 75 to the second: 4:13.40 is 253 * 75 + 40 = 19015 and must read
// back as "04:13:40".
TEST_F(Mci, TrackListSequenceAndStop) {
  // 4:13.40 and 0:02.00 and 61:00.74
  const DWORD lengths[] = {(4 * 60 + 13) * 75 + 40, 2 * 75, (61 * 60) * 75 + 74};
  PfSetTestCdDrive(PF_CD_DISC, 3, lengths);
  EXPECT_EQ(Send("open cdaudio").err, 0u);
  Reply n = Send("status cdaudio number of tracks");
  EXPECT_EQ(n.err, 0u);
  EXPECT_EQ(n.text, "3");
  EXPECT_EQ(Send("set cdaudio time format TMSF").err, 0u);
  const char* expected[] = {"04:13:40", "00:02:00", "61:00:74"};
  for (int i = 1; i <= 3; ++i) {
    // The upper case and the double space are deliberate: neither may matter to the parser.
    Reply r = Send(("STATUS  cdaudio length track " + std::to_string(i)).c_str());
    EXPECT_EQ(r.err, 0u);
    EXPECT_EQ(r.text, expected[i - 1]);
  }
  EXPECT_EQ(Send("status cdaudio length track 4").err, DWORD(MCIERR_OUTOFRANGE));
  EXPECT_EQ(Send("close cdaudio").err, 0u);
  // The slide show's end: open, stop, close.
  EXPECT_EQ(Send("open cdaudio").err, 0u);
  EXPECT_EQ(Send("stop cdaudio").err, 0u);
  EXPECT_EQ(Send("close cdaudio").err, 0u);
}

TEST_F(Mci, NoDriveNoDiscAndStrangers) {
  PfSetTestCdDrive(PF_CD_NONE, 0, nullptr);
  EXPECT_NE(Send("open cdaudio").err, 0u);  // taken as a busy drive
  PfSetTestCdDrive(PF_CD_NO_DISC, 0, nullptr);
  // Opening works without a disc; only the question about tracks fails.
  EXPECT_EQ(Send("open cdaudio").err, 0u);
  EXPECT_NE(Send("status cdaudio number of tracks").err, 0u);
  EXPECT_EQ(Send("close cdaudio").err, 0u);
  for (const char* cmd : {"play cdaudio", "open waveaudio", "status cdaudio mode",
                          "open cdaudio alias x", "", "delete c:\\x"})
    EXPECT_EQ(Send(cmd).err, DWORD(MCIERR_UNRECOGNIZED_COMMAND)) << cmd;
  EXPECT_EQ(mciSendStringA(nullptr, nullptr, 0, nullptr), DWORD(MCIERR_UNRECOGNIZED_COMMAND));
  char text[128];
  EXPECT_TRUE(mciGetErrorStringA(MCIERR_UNRECOGNIZED_COMMAND, text, sizeof text));
  EXPECT_GT(strlen(text), 0u);
  // A code that is not known yields FALSE instead of some general text.
  EXPECT_FALSE(mciGetErrorStringA(12345, text, sizeof text));
}

TEST_F(Mci, RepliesNeverPassTheGivenLength) {
  const DWORD lengths[] = {75};
  PfSetTestCdDrive(PF_CD_DISC, 1, lengths);
  char buf[16];
  memset(buf, 'x', sizeof buf);
  EXPECT_EQ(mciSendStringA("status cdaudio length track 1", buf, 8, nullptr),
            DWORD(MCIERR_PARAM_OVERFLOW));  // "00:01:00" needs 9 bytes
  // On overflow the reply is cut to an empty string, and the byte just past the given length stays
  // untouched.
  EXPECT_EQ(buf[0], '\0');
  EXPECT_EQ(buf[8], 'x');
  EXPECT_EQ(mciSendStringA("status cdaudio length track 1", buf, 9, nullptr), 0u);
  EXPECT_STREQ(buf, "00:01:00");
  // A caller that wants no reply may pass no buffer at all, and this does not count as an
  // overflow.
  EXPECT_EQ(mciSendStringA("status cdaudio number of tracks", nullptr, 0, nullptr), 0u);
}

}  // namespace

}  // namespace mci_test
