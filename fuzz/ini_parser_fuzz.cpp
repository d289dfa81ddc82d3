// links: platform
// The ini-file parser behind the private-profile functions: any bytes parse, serialise back
// stably, answer every query, and edits with names taken from the file do what they say.
// The read functions also run over the same bytes as a file.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "../platform/src/kernel/ini_parser.h"
#include "../platform/src/kernel/paths_internal.h"
#include "windows.h"
#include "temp_folder.h"

namespace {

// Aborting is what makes a broken rule count as a crash for the fuzzer; the message on stderr
// tells which rule it was.
void Check(bool ok, const char* what) {
  if (!ok) {
    fprintf(stderr, "ini_parser_fuzz: %s\n", what);
    abort();
  }
}

// The lambda runs on the first call only, so one file is made per process and each later input
// overwrites it.
std::string TempFile() {
  static std::string path = [] {
    // mkstemp writes the chosen name over the X's in place, so it needs this writable buffer.
    std::string pattern = fuzztemp::Pattern("ini_parser_fuzz_XXXXXX");
    char* tmpl = pattern.data();
    int fd = mkstemp(tmpl);
    if (fd >= 0) close(fd);
    static std::string made = tmpl;
    // The handler can capture nothing, hence the static string; registering it after that string
    // is built makes it run before the string is destroyed.
    atexit([] { unlink(made.c_str()); });
    return made;
  }();
  return path;
}

void ReadThroughTheFunctions(const uint8_t* data, size_t size,
                             const std::vector<std::string>& sections) {
  std::string path = TempFile();
  // Without O_TRUNC a short input would keep the tail of a longer one before it.
  int fd = open(path.c_str(), O_WRONLY | O_TRUNC);
  if (fd < 0) return;
  bool ok = write(fd, data, size) == static_cast<ssize_t>(size);
  close(fd);
  if (!ok) return;
  std::string suite = pf::ToSuitePath(path);
  char buf[64];
  // With n = 1 only the terminator fits, so r must be 0; the largest n must not exceed the size of
  // buf.
  for (DWORD n : {1u, 2u, 7u, 64u}) {
    DWORD r = GetPrivateProfileSectionNamesA(buf, n, suite.c_str());
    Check(r < n, "section names length");
    if (!sections.empty()) {
      r = GetPrivateProfileSectionA(sections[0].c_str(), buf, n, suite.c_str());
      Check(r < n, "section length");
      r = GetPrivateProfileStringA(sections[0].c_str(), nullptr, "d", buf, n, suite.c_str());
      Check(r < n, "key names length");
      r = GetPrivateProfileStringA(sections[0].c_str(), "key", "d", buf, n, suite.c_str());
      // The length test comes first, so buf[r] is read only inside the buffer.
      Check(r < n && buf[r] == '\0', "value length");
    }
  }
  if (!sections.empty()) {
    GetPrivateProfileIntA(sections[0].c_str(), "key", 3, suite.c_str());
    unsigned char rec[4];
    GetPrivateProfileStructA(sections[0].c_str(), "key", rec, sizeof rec, suite.c_str());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 16)) return 0;
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  pf::ini::Document doc = pf::ini::Parse(bytes);
  std::string once = pf::ini::Serialize(doc);
  // The second text is compared with the first, not with the input, so the first pass may
  // normalise the bytes.
  Check(pf::ini::Serialize(pf::ini::Parse(once)) == once, "serialising is not stable");

  std::vector<std::string> sections = pf::ini::SectionNames(doc);
  for (auto& s : sections) {
    size_t header;
    Check(pf::ini::FindSection(doc, s, header), "listed section not found");
    std::vector<std::string> keys, entries;
    Check(pf::ini::KeyNames(doc, s, keys), "key names of a listed section");
    Check(pf::ini::SectionEntries(doc, s, entries), "entries of a listed section");
    for (auto& k : keys) {
      std::string v;
      Check(pf::ini::FindValue(doc, s, k, v), "listed key not found");
    }
  }

  // Edits with the file's own names.
  if (!sections.empty() && pf::ini::ValidSectionName(sections[0])) {
    const std::string& s = sections[0];
    std::vector<std::string> keys;
    pf::ini::KeyNames(doc, s, keys);
    // An empty section gets a new key and any other has its last listed key overwritten, so both
    // paths of SetValue are reached.
    std::string key = keys.empty() ? "NewKey" : keys.back();
    if (pf::ini::ValidKeyName(key)) {
      // The edits work on copies, so the section replacement below starts again from the parsed
      // input.
      pf::ini::Document edited = doc;
      pf::ini::SetValue(edited, s, key, "fuzz value");
      // Going through text and back proves that the edit survives in the written file, not just in
      // memory.
      pf::ini::Document reread = pf::ini::Parse(pf::ini::Serialize(edited));
      std::string v;
      Check(pf::ini::FindValue(reread, s, key, v) && v == "fuzz value", "value not written");
      pf::ini::DeleteKey(reread, s, key);
      Check(!pf::ini::FindValue(pf::ini::Parse(pf::ini::Serialize(reread)), s, key, v),
            "key not deleted");
    }
    pf::ini::Document edited = doc;
    pf::ini::ReplaceSection(edited, s, {"a=1", "b=2"});
    std::vector<std::string> entries;
    pf::ini::SectionEntries(pf::ini::Parse(pf::ini::Serialize(edited)), s, entries);
    // The comparison is exact: old entries, extra ones or another order fail.
    Check(entries == std::vector<std::string>({"a=1", "b=2"}), "section not replaced");
    pf::ini::DeleteSection(edited, s);
    size_t header;
    Check(!pf::ini::FindSection(pf::ini::Parse(pf::ini::Serialize(edited)), s, header),
          "section not deleted");
  }
  // The parser's section names are used to query the file, which holds the same unedited bytes.
  ReadThroughTheFunctions(data, size, sections);
  return 0;
}
