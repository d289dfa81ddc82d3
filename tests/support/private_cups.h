// A cupsd of the test's own with one queue, shared by the tests that print through CUPS.
//
//   pftest::PrivateCups cups;
//   ASSERT_EQ(cups.Start(), "");              // empty when running, else why not
//   setenv("CUPS_SERVER", cups.socket.c_str(), 1);
//   ... print to "testq" ...; the job's PDF arrives at cups.Job()
#pragma once

#include <signal.h>
#include <spawn.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include "child_process.h"

extern char** environ;

namespace pftest {

// Standard output of a shell command; `status` gets its exit status.
inline std::string CupsShell(const std::string& cmd, int* status = nullptr) {
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  const int st = pclose(p);
  if (status) *status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return out;
}

inline bool CupsExists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

// A cupsd of the test's own: configuration, spool, a Unix socket and one queue ("testq",
// A4 and Letter with imageable areas, 300 dpi, PDF passed through) whose device is a file,
// all in a fresh folder; the machine's CUPS is never asked.
class PrivateCups {
 public:
  ~PrivateCups() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
    if (!dir_.empty()) CupsShell("rm -rf '" + dir_ + "'");
  }
  std::string Start() {  // empty when running, else why not
    std::string tmplPattern = pftest::TempPattern("suite-cups-XXXXXX");
    char* tmpl = tmplPattern.data();
    if (!mkdtemp(tmpl)) return "no folder";
    dir_ = tmpl;
    chmod(dir_.c_str(), 0755);  // the filter runs as the server's user
    for (const char* sub : {"/root", "/spool", "/cache", "/state", "/log", "/tmp", "/out", "/bin"})
      mkdir((dir_ + sub).c_str(), 0777);
    for (const char* sub : {"/spool", "/tmp", "/out"}) chmod((dir_ + sub).c_str(), 0777);
    socket = dir_ + "/cups.sock";
    std::ofstream(dir_ + "/root/cupsd.conf")
        << "Listen " << socket << "\nLogLevel warn\nBrowsing No\nServerName localhost\n"
        << "DefaultAuthType None\n<Location />\n  Order allow,deny\n  Allow all\n</Location>\n";
    std::ofstream files(dir_ + "/root/cups-files.conf");
    files << "ServerRoot " << dir_ << "/root\nRequestRoot " << dir_ << "/spool\nCacheDir " << dir_
          << "/cache\nStateDir " << dir_ << "/state\nTempDir " << dir_ << "/tmp\nErrorLog " << dir_
          << "/log/error_log\nAccessLog " << dir_ << "/log/access_log\nPageLog " << dir_
          << "/log/page_log\nPrintcap " << dir_
          << "/printcap\nFileDevice Yes\nSandboxing Relaxed\n";
    if (getuid() == 0) files << "User lp\nGroup lp\n";  // cupsd runs no filter as root
    files.close();
    std::ofstream(dir_ + "/bin/passpdf") << "#!/bin/sh\nexec cat \"${6:--}\"\n";
    chmod((dir_ + "/bin/passpdf").c_str(), 0755);
    std::ofstream(dir_ + "/test.ppd")
        << "*PPD-Adobe: \"4.3\"\n*FormatVersion: \"4.3\"\n*FileVersion: \"1.0\"\n"
        << "*LanguageVersion: English\n*LanguageEncoding: ISOLatin1\n*PCFileName: \"T.PPD\"\n"
        << "*Manufacturer: \"Test\"\n*Product: \"(Test)\"\n*ModelName: \"Test\"\n"
        << "*ShortNickName: \"Test\"\n*NickName: \"Test\"\n*PSVersion: \"(3010.000) 0\"\n"
        << "*LanguageLevel: \"3\"\n*ColorDevice: True\n*DefaultColorSpace: RGB\n"
        << "*FileSystem: False\n*Throughput: \"1\"\n*LandscapeOrientation: Plus90\n"
        << "*TTRasterizer: Type42\n*cupsFilter2: \"application/pdf application/vnd.cups-pdf 0 "
        << dir_ << "/bin/passpdf\"\n"
        << "*OpenUI *PageSize: PickOne\n*OrderDependency: 10 AnySetup *PageSize\n"
        << "*DefaultPageSize: A4\n*PageSize A4/A4: \"<</PageSize[595 842]>>setpagedevice\"\n"
        << "*PageSize Letter/Letter: \"<</PageSize[612 792]>>setpagedevice\"\n"
        << "*CloseUI: *PageSize\n*OpenUI *PageRegion: PickOne\n"
        << "*OrderDependency: 10 AnySetup *PageRegion\n*DefaultPageRegion: A4\n"
        << "*PageRegion A4/A4: \"<</PageSize[595 842]>>setpagedevice\"\n"
        << "*PageRegion Letter/Letter: \"<</PageSize[612 792]>>setpagedevice\"\n"
        << "*CloseUI: *PageRegion\n*DefaultImageableArea: A4\n"
        << "*ImageableArea A4/A4: \"14.17 28.35 581 813.6\"\n"
        << "*ImageableArea Letter/Letter: \"18 36 594 756\"\n*DefaultPaperDimension: A4\n"
        << "*PaperDimension A4/A4: \"595 842\"\n*PaperDimension Letter/Letter: \"612 792\"\n"
        << "*OpenUI *Resolution: PickOne\n*OrderDependency: 10 AnySetup *Resolution\n"
        << "*DefaultResolution: 300dpi\n*Resolution 300dpi/300 dpi: \"\"\n*CloseUI: *Resolution\n";
    std::string conf = dir_ + "/root/cupsd.conf", files2 = dir_ + "/root/cups-files.conf";
    const char* argv[] = {"cupsd", "-f", "-c", conf.c_str(), "-s", files2.c_str(), nullptr};
    if (posix_spawnp(&pid_, "cupsd", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) {
      pid_ = -1;
      return "cupsd is not installed";
    }
    // Generous on a loaded machine: up to 60 s for the server to listen.
    for (int i = 0; i < 1200 && !CupsExists(socket); ++i) usleep(50000);
    if (!CupsExists(socket))
      return "cupsd did not listen: " + CupsShell("cat '" + dir_ + "/log/error_log'");
    int st = -1;
    std::string err =
        CupsShell("CUPS_SERVER='" + socket + "' lpadmin -p testq -E -v 'file://" + dir_ +
                      "/out/job.pdf' -P '" + dir_ + "/test.ppd' -D 'Test queue' 2>&1" +
                      " && CUPS_SERVER='" + socket + "' lpadmin -d testq 2>&1",
                  &st);
    return st == 0 ? "" : "lpadmin failed: " + err;
  }
  std::string Job() const { return dir_ + "/out/job.pdf"; }
  std::string socket;

 private:
  std::string dir_;
  pid_t pid_ = -1;
};

}  // namespace pftest
