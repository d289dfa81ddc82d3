// scratchrun as the extract dialog starts it: data goes to the desktop's "open" (a recording
// stand-in of xdg-open on PATH), programs, scripts and shortcuts are refused, and only suite
// programs named by their bare names are started.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "child_process.h"
#include "scratch_folder.h"

namespace scratchrun_test {  // one unity batch may hold several test files

namespace {

std::string BinFolder() { return std::filesystem::read_symlink("/proc/self/exe").parent_path(); }

// Gives the folder a bin/ of stand-in programs: the desktop opener writes the path it was
// given into `opened`.
void AddOpener(const pftest::ScratchFolder& box) {
  box.MakeFolder("bin");
  std::ofstream(box.L("bin/xdg-open"))
      << "#!/bin/sh\nprintf '%s' \"$1\" > " << box.L("opened.tmp") << " && mv "
      << box.L("opened.tmp") << " " << box.L("opened") << "\n";
  chmod(box.L("bin/xdg-open").c_str(), 0755);
}

// scratchrun's exit status for these arguments, run with the folder's bin/ on PATH.
int RunScratchrun(const pftest::ScratchFolder& box, const std::vector<std::string>& args) {
  std::string command =
      "PATH='" + box.L("bin") + "':/usr/bin:/bin '" + BinFolder() + "/scratchrun'";
  for (const std::string& a : args) command += " '" + a + "'";
  const int status = system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// What the stand-in opener received (waits for the detached opener to finish).
std::string Opened(const pftest::ScratchFolder& box) {
  for (int i = 0; i < 500 && !box.Has("opened"); ++i) usleep(10000);
  return box.Read("opened");
}

}  // namespace

TEST(Scratchrun, DataIsOpenedAndExecutableContentRefused) {
  pftest::ScratchFolder box("scratch");
  AddOpener(box);
  box.Write("photo.jpg", "\xFF\xD8\xFF\xE0 picture");
  EXPECT_EQ(RunScratchrun(box, {box.S("photo.jpg")}), 0);
  EXPECT_EQ(Opened(box), box.L("photo.jpg"));

  const struct {
    const char* name;
    std::string bytes;
  } refused[] = {
      {"elf.jpg",
       "\x7F"
       "ELF\x02\x01\x01"},
      {"run.bat", "echo"},
      {"go.lnk", "L\0\0\0"},
      {"s.txt", "#!/bin/sh\n"},
      {"x.desktop", "[Desktop Entry]"},
  };
  for (const auto& r : refused) {
    box.Write(r.name, r.bytes);
    EXPECT_EQ(RunScratchrun(box, {box.S(r.name)}), 1) << r.name;
  }
  EXPECT_EQ(RunScratchrun(box, {box.S("missing.jpg")}), 1);
  EXPECT_EQ(RunScratchrun(box, {}), 1);
}

TEST(Scratchrun, OnlySuiteProgramsByBareNameAreStarted) {
  pftest::ScratchFolder box("scratch");
  AddOpener(box);
  box.Write("photo.jpg", "\xFF\xD8\xFF");
  for (const char* program : {"/bin/sh", "sh", "..\\sh", "C:\\bin\\sh.exe", "xdg-open", ""})
    EXPECT_EQ(RunScratchrun(box, {program, box.S("photo.jpg")}), 1) << program;
}

}  // namespace scratchrun_test
