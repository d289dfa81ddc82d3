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
#include <sstream>
#include <string>

#include "child_process.h"
#include "scratch_folder.h"

namespace scratchrun_test {  // one unity batch may hold several test files

namespace {

std::string BinFolder() { return std::filesystem::read_symlink("/proc/self/exe").parent_path(); }

// A scratch folder with a bin/ of stand-in programs.
struct Sandbox : pftest::ScratchFolder {
  std::string root = LinuxRoot();
  Sandbox() : ScratchFolder("scratch") {
    std::filesystem::create_directory(root + "/bin");
    // The stand-in desktop opener writes the path it was given.
    std::ofstream(root + "/bin/xdg-open")
        << "#!/bin/sh\nprintf '%s' \"$1\" > " << root << "/opened.tmp && mv " << root
        << "/opened.tmp " << root << "/opened\n";
    chmod((root + "/bin/xdg-open").c_str(), 0755);
  }
  std::string Suite(const std::string& name) const { return S(name); }
  // scratchrun's exit status for these arguments.
  int Run(const std::vector<std::string>& args) const {
    std::string command = "PATH='" + root + "/bin':/usr/bin:/bin '" + BinFolder() + "/scratchrun'";
    for (const std::string& a : args) command += " '" + a + "'";
    const int status = system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  // What the stand-in opener received (waits for the detached opener to finish).
  std::string Opened() const {
    for (int i = 0; i < 500 && !std::filesystem::exists(root + "/opened"); ++i) usleep(10000);
    std::ifstream in(root + "/opened");
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
};

}  // namespace

TEST(Scratchrun, DataIsOpenedAndExecutableContentRefused) {
  Sandbox box;
  box.Write("photo.jpg", "\xFF\xD8\xFF\xE0 picture");
  EXPECT_EQ(box.Run({box.Suite("photo.jpg")}), 0);
  EXPECT_EQ(box.Opened(), box.root + "/photo.jpg");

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
    EXPECT_EQ(box.Run({box.Suite(r.name)}), 1) << r.name;
  }
  EXPECT_EQ(box.Run({box.Suite("missing.jpg")}), 1);
  EXPECT_EQ(box.Run({}), 1);
}

TEST(Scratchrun, OnlySuiteProgramsByBareNameAreStarted) {
  Sandbox box;
  box.Write("photo.jpg", "\xFF\xD8\xFF");
  for (const char* program : {"/bin/sh", "sh", "..\\sh", "C:\\bin\\sh.exe", "xdg-open", ""})
    EXPECT_EQ(box.Run({program, box.Suite("photo.jpg")}), 1) << program;
}

}  // namespace scratchrun_test
