// The demonstration lock: passwords, the full-screen transformation and its undoing, the
// read-only style of the no-edit option and reading the lock back.
#include <gtest/gtest.h>

#include <string>

#include "command_support.h"
#include "item_model.h"

namespace demolock_test {  // one unity batch may hold several test files

namespace {

// The low word switches the lock on or off and the high word carries the options. The answer is 1
// when the request was accepted and 0 when it was refused.
LRESULT Lock(HWND w, WORD on, WORD options, const char* password) {
  return kqSendMsg(w, OVM_SETDEMOLOCK, MAKELONG(on, options), reinterpret_cast<LPARAM>(password));
}

RECT RectInParent(HWND w) {
  RECT r{};
  kqGetWindowRect(w, &r);
  return r;
}

bool Same(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// A control placed inside a visible frame window.
struct Framed {
  // Frame and control get different titles so that a test can tell whose title the locked window
  // shows. The explicit position gives the unlock a placement to restore.
  Framed() : model(3, 3, true, IMGTYPE_JPEG, WS_CHILD | WS_VISIBLE, host.window()) {
    ShowWindow(host.window(), SW_SHOW);
    SetWindowTextA(host.window(), "ﾌﾚｰﾑ");
    SetWindowTextA(w(), "ｺﾝﾄﾛｰﾙ");
    SetWindowPos(w(), nullptr, 10, 20, 300, 200, SWP_NOZORDER);
  }
  HWND w() const { return model.window(); }
  // Must stay declared before the model: members are built in this order, and the model's
  // constructor needs the host's window as its parent.
  cmdtest::Host host;
  ovtest::ItemModel model;
};

TEST(OverviewDemoLock, LockingCoversTheScreenAndUnlockingRestoresThePlacement) {
  Framed f;
  // Styles and placement are read before locking, as the lock changes them and the unlock has to
  // bring back these values.
  const LONG style = GetWindowLongA(f.w(), GWL_STYLE);
  const LONG exStyle = GetWindowLongA(f.w(), GWL_EXSTYLE);
  const RECT before = RectInParent(f.w());
  // An empty password counts as none, which is why the unlock further down succeeds with a null
  // one.
  ASSERT_EQ(Lock(f.w(), 1, 0, ""), 1);
  EXPECT_EQ(kqSendMsg(f.w(), OVM_GETDEMOLOCK, 0, 0), MAKELONG(1, 0));
  RECT screen{};
  GetWindowRect(f.w(), &screen);
  EXPECT_TRUE(
      Same(screen, RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)}));
  const LONG locked = GetWindowLongA(f.w(), GWL_STYLE);
  EXPECT_FALSE(locked & WS_CHILD);
  EXPECT_TRUE(locked & WS_POPUP);
  EXPECT_TRUE(GetWindowLongA(f.w(), GWL_EXSTYLE) & WS_EX_TOPMOST);
  // For a popup GetParent answers the owner, so null means that the frame is not kept as owner
  // either.
  EXPECT_EQ(GetParent(f.w()), nullptr);
  EXPECT_FALSE(IsWindowVisible(f.host.window()));
  char title[64] = "";
  GetWindowTextA(f.w(), title, sizeof title);
  // While locked, the control carries the title of the frame it came from; its own returns on
  // unlocking.
  EXPECT_STREQ(title, "ﾌﾚｰﾑ");
  // Locking again (a change of options) does not move the window again.
  ASSERT_EQ(Lock(f.w(), 1, DEMOLOCK_NODELETE, nullptr), 1);
  EXPECT_EQ(kqSendMsg(f.w(), OVM_GETDEMOLOCK, 0, 0), MAKELONG(1, DEMOLOCK_NODELETE));
  // Unlocking without a password works when none was set.
  ASSERT_EQ(Lock(f.w(), 0, 0, nullptr), 1);
  EXPECT_EQ(GetParent(f.w()), f.host.window());
  EXPECT_TRUE(Same(RectInParent(f.w()), before));
  // The visible bit is left out of this comparison; all other style bits must return exactly.
  EXPECT_EQ(GetWindowLongA(f.w(), GWL_STYLE) & ~WS_VISIBLE, style & ~WS_VISIBLE);
  EXPECT_EQ(GetWindowLongA(f.w(), GWL_EXSTYLE), exStyle);
  EXPECT_TRUE(IsWindowVisible(f.host.window()));
  GetWindowTextA(f.w(), title, sizeof title);
  EXPECT_STREQ(title, "ｺﾝﾄﾛｰﾙ");
  EXPECT_EQ(kqSendMsg(f.w(), OVM_GETDEMOLOCK, 0, 0), 0);
}

TEST(OverviewDemoLock, AWrongOrMissingPasswordLeavesTheLockOn) {
  Framed f;
  ASSERT_EQ(Lock(f.w(), 1, DEMOLOCK_NOPOPUP, "Secret"), 1);
  struct Try {
    const char* password;
    WORD on, options;
  };
  // The password must match in case and in full length, so neither a prefix nor a longer text
  // passes. The last two rows keep the lock on and only ask for other options, which needs the
  // password just the same.
  const Try refused[] = {{nullptr, 0, 0},
                         {"", 0, 0},
                         {"secret", 0, 0},
                         {"Secret!", 0, 0},
                         {"Secre", 0, 0},
                         {nullptr, 1, DEMOLOCK_NOMENU},
                         {"wrong", 1, DEMOLOCK_NOEDIT}};
  for (const Try& t : refused) {
    EXPECT_EQ(Lock(f.w(), t.on, t.options, t.password), 0) << (t.password ? t.password : "null");
    // A refused request must change nothing: the options still read as first set, and the window
    // stays without a parent.
    EXPECT_EQ(kqSendMsg(f.w(), OVM_GETDEMOLOCK, 0, 0), MAKELONG(1, DEMOLOCK_NOPOPUP));
    EXPECT_EQ(GetParent(f.w()), nullptr);
  }
  // Reading the password: a buffer one byte too small reports length 0.
  char buffer[16] = "";
  // The size goes in as the room in the buffer and comes back as the length of the password.
  // "Secret" needs 7 bytes with its terminator, so 6 are too few.
  int size = 6;
  EXPECT_EQ(kqSendMsg(f.w(), OVM_GETDEMOLOCK, reinterpret_cast<WPARAM>(&size),
                      reinterpret_cast<LPARAM>(buffer)),
            MAKELONG(1, DEMOLOCK_NOPOPUP));
  EXPECT_EQ(size, 0);
  EXPECT_STREQ(buffer, "");
  size = 7;
  kqSendMsg(f.w(), OVM_GETDEMOLOCK, reinterpret_cast<WPARAM>(&size),
            reinterpret_cast<LPARAM>(buffer));
  EXPECT_EQ(size, 6);
  EXPECT_STREQ(buffer, "Secret");
  // The size would be enough here, so the 0 comes from the missing buffer alone.
  size = 7;
  kqSendMsg(f.w(), OVM_GETDEMOLOCK, reinterpret_cast<WPARAM>(&size), 0);
  EXPECT_EQ(size, 0);
  EXPECT_EQ(Lock(f.w(), 0, 0, "Secret"), 1);
  EXPECT_EQ(GetParent(f.w()), f.host.window());
  // With 16 bytes of room, a length of 0 cannot mean that the buffer was too small.
  size = 16;
  kqSendMsg(f.w(), OVM_GETDEMOLOCK, reinterpret_cast<WPARAM>(&size),
            reinterpret_cast<LPARAM>(buffer));
  EXPECT_EQ(size, 0);  // the password is gone with the lock
}

TEST(OverviewDemoLock, NoEditMakesTheControlReadOnlyWhileLocked) {
  Framed f;
  // The bit has to be clear at the start, or the later checks could not show that the lock sets
  // and clears it.
  ASSERT_EQ(GetWindowLongA(f.w(), GWL_STYLE) & 0x80, 0);
  ASSERT_EQ(Lock(f.w(), 1, DEMOLOCK_NOEDIT, nullptr), 1);
  EXPECT_NE(GetWindowLongA(f.w(), GWL_STYLE) & 0x80, 0);
  EXPECT_EQ(kqSendMsg(f.w(), OVM_QUERYCOMMAND, IDM_DELETE, 0), 0);
  // New options replace the old ones instead of adding to them, so a lock without the no-edit
  // option clears the bit while the control stays locked.
  ASSERT_EQ(Lock(f.w(), 1, DEMOLOCK_NOPOPUP, nullptr), 1);
  EXPECT_EQ(GetWindowLongA(f.w(), GWL_STYLE) & 0x80, 0);
  // Sets the bit once more to test the other way out, unlocking directly from the no-edit state.
  ASSERT_EQ(Lock(f.w(), 1, DEMOLOCK_NOEDIT, nullptr), 1);
  ASSERT_EQ(Lock(f.w(), 0, 0, nullptr), 1);
  EXPECT_EQ(GetWindowLongA(f.w(), GWL_STYLE) & 0x80, 0);
}

}  // namespace

}  // namespace demolock_test
