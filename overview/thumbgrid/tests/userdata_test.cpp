// The host's bytes attached to a control and to its items.
#include <gtest/gtest.h>

#include <array>

#include "item_model.h"

namespace userdata_test {  // one unity batch may hold several test files

namespace {

// A 16-byte block is filled with 1 to 16 and then driven by a table of writes and reads. The cases
// run in order on the same block, so each read is compared with what the writes before it left
// there, taken straight from the control's own memory.
TEST(OverviewUserData, CutsControlReadsAndWritesToTheBlock) {
  ovtest::ItemModel model(3);
  HWND window = model.window();
  EXPECT_EQ(kqSendMsg(window, OVM_SETUSERDATASIZE, 0x12345, 0), 1);
  // Only the low word of the size counts: 0x12345 is stored as 0x2345.
  EXPECT_EQ(kqSendMsg(window, OVM_GETUSERDATASIZE, 0, 0), 0x2345);
  EXPECT_EQ(kqSendMsg(window, OVM_SETUSERDATASIZE, 16, 0), 1);
  std::array<BYTE, 16> source;
  for (int i = 0; i < 16; ++i) source[i] = static_cast<BYTE>(i + 1);
  struct Case {
    UINT message;
    WORD offset, length;
    LRESULT answer;
  } cases[] = {
      {OVM_WRITEUSERDATA, 0, 0, 16}, {OVM_WRITEUSERDATA, 10, 0, 6}, {OVM_WRITEUSERDATA, 10, 20, 6},
      {OVM_WRITEUSERDATA, 16, 1, 0}, {OVM_READUSERDATA, 20, 4, 0},  {OVM_READUSERDATA, 4, 4, 4},
      {OVM_READUSERDATA, 12, 0, 4},  {OVM_READUSERDATA, 0, 16, 16},
  };
  // A length of 0 means up to the end of the block, so offset 10 gives 16 - 10 = 6 bytes. A length
  // of 20 from there is cut to the same 6, and an offset at or past 16 moves nothing.
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << k.message << " " << k.offset << " " << k.length);
    // Cleared for each case, so that the flag seen below comes from this one message.
    model.control()->modified = 0;
    std::array<BYTE, 16> buffer{};
    BYTE* bytes = k.message == OVM_WRITEUSERDATA ? source.data() : buffer.data();
    EXPECT_EQ(
        kqSendMsg(window, k.message, MAKELONG(k.offset, k.length), reinterpret_cast<LPARAM>(bytes)),
        k.answer);
    if (k.message == OVM_WRITEUSERDATA) {
      // A write that copies no byte must leave the control unmodified, hence the comparison with a
      // bool.
      EXPECT_EQ(model.control()->modified, k.answer > 0);
    } else if (k.answer > 0) {
      EXPECT_EQ(0, memcmp(buffer.data(), model.control()->userData + k.offset, k.answer));
    }
  }
  // The write at offset 10 copied the source's first six bytes there.
  EXPECT_EQ(model.control()->userData[10], 1);
  auto* block = reinterpret_cast<BYTE*>(kqSendMsg(window, OVM_GETUSERDATA, 0, 0));
  EXPECT_EQ(block, model.control()->userData);
  // Growing keeps what fits; size 0 frees.
  EXPECT_EQ(kqSendMsg(window, OVM_SETUSERDATASIZE, 32, 0), 1);
  EXPECT_EQ(model.control()->userData[10], 1);
  EXPECT_EQ(kqSendMsg(window, OVM_SETUSERDATASIZE, 0, 0), 1);
  EXPECT_EQ(kqSendMsg(window, OVM_GETUSERDATA, 0, 0), 0);
  // With the block freed, a write has no room at all and answers 0.
  EXPECT_EQ(kqSendMsg(window, OVM_WRITEUSERDATA, 0, reinterpret_cast<LPARAM>(source.data())), 0);
}

TEST(OverviewUserData, CopiesWholeItemBlocksOfExistingItemsOnly) {
  ovtest::ItemModel model(3);
  HWND window = model.window();
  EXPECT_EQ(kqSendMsg(window, OVM_SETITEMDATASIZE, 3, 0x10008), 0);  // index = count
  EXPECT_EQ(kqSendMsg(window, OVM_SETITEMDATASIZE, -1, 8), 0);
  EXPECT_EQ(kqSendMsg(window, OVM_SETITEMDATASIZE, 1, 0x10008), 1);  // the low word counts
  EXPECT_EQ(kqSendMsg(window, OVM_GETITEMDATASIZE, 1, 0), 8);
  BYTE in[8] = {9, 8, 7, 6, 5, 4, 3, 2}, out[8] = {};
  model.control()->modified = 0;
  EXPECT_EQ(kqSendMsg(window, OVM_WRITEITEMDATA, 1, reinterpret_cast<LPARAM>(in)), 8);
  EXPECT_EQ(model.control()->modified, 1);
  EXPECT_EQ(kqSendMsg(window, OVM_READITEMDATA, 1, reinterpret_cast<LPARAM>(out)), 8);
  EXPECT_EQ(0, memcmp(in, out, 8));
  EXPECT_EQ(kqSendMsg(window, OVM_GETITEMDATA, 1, 0),
            reinterpret_cast<LRESULT>(model.control()->items[1]->userData));
  // Item 0 was never given a block, so both its address and a read of it answer 0.
  EXPECT_EQ(kqSendMsg(window, OVM_GETITEMDATA, 0, 0), 0);
  EXPECT_EQ(kqSendMsg(window, OVM_READITEMDATA, 0, reinterpret_cast<LPARAM>(out)), 0);
  EXPECT_EQ(kqSendMsg(window, OVM_SETITEMDATASIZE, 1, 0), 1);
  EXPECT_EQ(model.control()->items[1]->userData, nullptr);
  EXPECT_EQ(kqSendMsg(window, 0x6E9A, 0, 0), 0);  // beeps
}

}  // namespace

}  // namespace userdata_test
