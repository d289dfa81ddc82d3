// links: platform
// Desktop entries (the applications the open-with chooser and FindExecutableA read): any bytes
// parse; the Exec line splits into arguments, each document code giving the document's path
// as one whole argument.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "../platform/src/shell/shell_internal.h"

namespace {

void Check(bool ok, const char* what) {
  if (!ok) {
    fprintf(stderr, "desktop_entry_fuzz: %s\n", what);
    abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 16)) return 0;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  pf::shell::DesktopEntry e;
  if (!pf::shell::ParseDesktopEntry(text, e)) return 0;
  Check(!e.exec.empty(), "an entry without Exec was accepted");
  const std::string file = "/tmp/a \"b\" c";
  auto plain = pf::shell::ExecArguments(e.exec, "");
  auto with = pf::shell::ExecArguments(e.exec, file);
  Check(plain.size() <= e.exec.size(), "more arguments than characters");
  size_t bytes = 0;
  for (const auto& a : plain) bytes += a.size();
  Check(bytes <= e.exec.size(), "arguments longer than the line");
  Check(with.size() >= plain.size(), "the document removed arguments");
  return 0;
}
