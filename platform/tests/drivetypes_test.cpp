// Drive types of the drive table: given in $IMAGESUITE_DRIVES or with PfSetDriveType.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "platform/files.h"
#include "platform/layer.h"
#include "test_folder.h"

namespace drivetypes_test {  // one unity batch may hold several test files

namespace {

// Both tests map drive letters onto the fixture's folder, through the environment table or
// PfSetDrive, and read the types back with GetDriveTypeA. The mappings outlive a test, so TearDown
// undoes both routes.
class DriveTypes : public pftest::FolderTest {
 protected:
  void SetUp() override { MakeFolder("drives"); }
  void TearDown() override {
    // The variable goes first, so that nothing read after the reset can bring its entries back.
    unsetenv("IMAGESUITE_DRIVES");
    PfResetEnvironmentCache();
    for (char letter : {'P', 'Q', 'R', 'S'}) PfSetDrive(letter, nullptr);
  }
};

TEST_F(DriveTypes, TheEnvironmentGivesTypesAfterTheLetter) {
  std::string table = "P=" + linux_ + ";Q:cdrom=" + linux_ + ";R:removable=" + linux_ +
                      ";S:ramdisk=" + linux_ + ";T:floppy=" + linux_;
  setenv("IMAGESUITE_DRIVES", table.c_str(), 1);
  // setenv bypasses the layer, so what it has cached of the variable must be dropped before the
  // lookups.
  PfResetEnvironmentCache();
  EXPECT_EQ(GetDriveTypeA("P:\\"), UINT(DRIVE_FIXED));
  EXPECT_EQ(GetDriveTypeA("q:\\"), UINT(DRIVE_CDROM));
  EXPECT_EQ(GetDriveTypeA("R:"), UINT(DRIVE_REMOVABLE));
  EXPECT_EQ(GetDriveTypeA("S:\\"), UINT(DRIVE_RAMDISK));
  EXPECT_EQ(GetDriveTypeA("T:\\"), UINT(DRIVE_NO_ROOT_DIR));  // an unknown type maps nothing
  char path[MAX_PATH];
  // The type after the letter is no part of the path: Q:\x becomes the folder plus "/x".
  ASSERT_GT(PfToLinuxPath("Q:\\x", path, sizeof path), 0u);
  EXPECT_EQ(std::string(path), linux_ + "/x");
}

TEST_F(DriveTypes, SetDriveTypeChangesOnlyMappedLetters) {
  ASSERT_TRUE(PfSetDrive('P', linux_.c_str()));
  EXPECT_TRUE(PfSetDriveType('p', DRIVE_CDROM));
  EXPECT_EQ(GetDriveTypeA("P:\\"), UINT(DRIVE_CDROM));
  EXPECT_TRUE(PfSetDriveType('P', DRIVE_FIXED));
  EXPECT_EQ(GetDriveTypeA("P:\\"), UINT(DRIVE_FIXED));
  EXPECT_TRUE(PfSetDriveType('P', DRIVE_RAMDISK));
  // P is a RAM disk at this point, so the fixed type below can only come from the new mapping.
  ASSERT_TRUE(PfSetDrive('P', linux_.c_str()));  // mapped again: fixed
  EXPECT_EQ(GetDriveTypeA("P:\\"), UINT(DRIVE_FIXED));
  EXPECT_FALSE(PfSetDriveType('Q', DRIVE_CDROM));  // not mapped
  // P is mapped here, so it is the type that is refused; in the next line it is the letter.
  EXPECT_FALSE(PfSetDriveType('P', DRIVE_REMOTE));
  EXPECT_FALSE(PfSetDriveType('1', DRIVE_CDROM));
}

}  // namespace

}  // namespace drivetypes_test
