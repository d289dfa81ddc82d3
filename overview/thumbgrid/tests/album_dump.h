// Test helpers for album files: the independent generator's albums (golden_albums.py), a field
// dump of an album read through the exported readers (the same lines the generator's parser
// prints) and a match of expected lines against it.
#pragma once

#include <stdio.h>
#include <stdlib.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "thumbgrid.h"
#include "uikit.h"
#include "child_process.h"

namespace albumtest {

// Two directions meet in Mismatches, which compares expected lines with a dump word by word.
// GoldenAlbums supplies album bytes with their expected lines, and DumpBytes wraps such bytes in a
// memory file so that Dump can print what the exported readers return. PythonParse goes the other
// way and hands album bytes to the script's own parser. Both script calls use a path relative to
// the working directory, which must therefore be the one holding tests. Failures come back as an
// empty map, an empty string or a line in the dump, so callers have to check for them.
inline std::string Python() {
  return access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
}

// A file that cannot be opened gives an empty string, the same as an empty file.
inline std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The generator's albums: name -> (bytes, expected lines). Empty when python3 is missing.
inline std::map<std::string, std::pair<std::string, std::string>> GoldenAlbums() {
  // Filled once per process, so later calls skip the script; after a failed run it is still empty
  // and the next call tries again.
  static std::map<std::string, std::pair<std::string, std::string>> albums;
  if (!albums.empty()) return albums;
  std::string folderPattern = pftest::TempPattern("golden-albums-XXXXXX");
  char* folder = folderPattern.data();
  if (!mkdtemp(folder)) return albums;
  std::string cmd = Python() + " tests/golden_albums.py make " + folder;
  if (system(cmd.c_str()) != 0) return albums;
  for (const char* name : {"v0_empty", "old_records", "extensions", "pictures", "cdrom",
                           "folderpaths", "unknown_size"}) {
    std::string base = std::string(folder) + "/" + name;
    albums[name] = {ReadAll(base + ".alb"), ReadAll(base + ".txt")};
    remove((base + ".alb").c_str());
    remove((base + ".txt").c_str());
  }
  // rmdir removes only an empty folder, so the loop above deletes each pair of files first.
  rmdir(folder);
  return albums;
}

// The generator's parse of album bytes (the writer's output); empty on failure.
inline std::string PythonParse(const std::string& bytes) {
  std::string namePattern = pftest::TempPattern("album-parse-XXXXXX");
  char* name = namePattern.data();
  int fd = mkstemp(name);
  if (fd < 0) return "";
  // A short write counts as failure, which keeps the parser from running on a truncated album.
  bool ok = write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  close(fd);
  std::string out;
  if (ok) {
    std::string cmd = Python() + " tests/golden_albums.py parse " + name;
    if (FILE* p = popen(cmd.c_str(), "r")) {
      char buffer[4096];
      size_t n;
      while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
      // The exit status is known only here, after the output was read, so the partial output of a
      // failed script is dropped now.
      if (pclose(p) != 0) out.clear();
    }
  }
  remove(name);
  return out;
}

// High nibble first: the byte 0x4F gives "4f". Null data gives an empty string whatever the size
// says.
inline std::string Hex(const void* data, DWORD size) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (DWORD i = 0; data && i < size; ++i) {
    BYTE b = static_cast<const BYTE*>(data)[i];
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}

// A null text and an empty one print alike, so a dump cannot tell them apart.
inline std::string Text(LPCSTR text) { return text ? text : ""; }

// The field dump of the album at the file's position, read with loading.
inline std::string Dump(MemFile* file) {
  std::ostringstream out;
  // The record readers move the file position; the image loop at the end needs it back here.
  DWORD start = 0;
  kqGetFilePosMem(file, &start);
  AlbumFileHeader h{};
  int answer = kqImageOV_ReadFileHeader(file, 1, &h);
  if (answer < 1) return "header " + std::to_string(answer) + "\n";
  // Version 0 is printed as 1, so expected lines say version=1 for both.
  out << "header version=" << (h.version ? h.version : 1) << " count=" << h.itemCount
      << " itemtype=" << h.itemImageType << " p1=" << h.picture1Offset << "," << h.picture1Size
      << " p2=" << h.picture2Offset << "," << h.picture2Size << " base=" << h.itemImageBase
      << " first=" << h.firstItemOffset << " firstex=" << h.firstExOffset
      << " perline=" << h.cellsPerLineRow << "," << h.cellsPerLineCol << " frame=" << h.frameWidth
      << "," << h.frameHeight << " gap=" << h.gapX << "," << h.gapY << " options=" << h.optionFlags
      << "\n";
  // The frame name can be the marker -1 instead of a pointer; it must be tested before the name is
  // printed or freed.
  bool builtIn = h.frameName == reinterpret_cast<LPSTR>(-1);
  out << "blocks user=" << Hex(h.userData, h.userDataSize) << " memo=" << Hex(h.memo, h.memoSize)
      << " back=" << Text(h.backName) << " frame=" << (builtIn ? "BUILTIN" : Text(h.frameName))
      << " folder=" << Text(h.folder) << "\n";
  if (h.picture1.header)
    out << "picture1 " << h.picture1.header->biWidth << "x" << h.picture1.header->biHeight << "\n";
  if (h.picture2.header)
    out << "picture2 " << h.picture2.header->biWidth << "x" << h.picture2.header->biHeight << "\n";
  // Stays below the item count when a record fails, and the extension and image loops then do not
  // run.
  DWORD read = 0;
  for (; read < h.itemCount; ++read) {
    OverviewItem r{};
    answer = kqImageOV_ReadItemHeader(file, 1, &r);
    if (answer < 1) {
      out << "unreadable " << read << "\n";
      break;
    }
    out << "item " << read << " path=" << Text(r.path) << " len=" << r.pathLength
        << " name=" << r.nameOffset << " title=" << Text(r.title)
        << " user=" << Hex(r.userData, r.userDataSize) << " type=" << r.imageType << ","
        << r.containerType << "," << r.imageIndex << " stored=" << r.storedOffset << ","
        << r.storedSize << " kw=";
    for (int k = 0; k < 5; ++k) out << (k ? "|" : "") << Text(r.keywords[k]);
    out << " ext=";
    if (r.ext)
      out << r.ext->kind << "," << r.ext->hotX << "," << r.ext->hotY << "," << r.ext->dataSize
          << "," << Hex(r.ext->data, r.ext->dataSize);
    else
      out << "none";
    out << " link=" << Text(r.linkPath) << " filter=" << r.filter << " rot=" << r.rotation << ","
        << r.flip << "\n";
    // The name points into the path block, which is why it is compared by address here and not
    // freed below.
    if (r.name != (r.path ? r.path + r.nameOffset : nullptr)) out << "badname " << read << "\n";
    kqFree(r.userData), kqFree(r.title), kqFree(r.path), kqFree(r.photographer), kqFree(r.place);
    kqFree(r.memo), kqFree(r.linkPath);
    for (LPSTR k : r.keywords) kqFree(k);
    // The data block goes before the record that holds its pointer.
    if (r.ext) kqFree(r.ext->data);
    kqFree(r.ext);
  }
  for (DWORD k = 0; read == h.itemCount && h.firstExOffset && k < h.itemCount; ++k) {
    AlbumItemExRecord ex{};
    if (kqImageOV_ReadItemHeaderEx(file, 1, &ex) < 1) {
      out << "unreadable ex " << k << "\n";
      break;
    }
    out << "ex " << k << " params=" << ex.readParamCount << ":" << ex.readParams[0] << ","
        << ex.readParams[1] << "," << ex.readParams[2] << " back=" << ex.backColor
        << " value=" << ex.itemValue << " mask=" << ex.alpha.storedSize << "\n";
    kqFree(ex.alpha.alphaDib);
  }
  kqSetFilePosMem(file, start);
  for (DWORD k = 0; read == h.itemCount && k < h.itemCount; ++k) {
    // Both are reset for each image, so a failed read does not hand DIB_Free the pointers of the
    // image before.
    BITMAPINFOHEADER* header = nullptr;
    BYTE* bits = nullptr;
    // An unreadable image prints nothing; it shows up only as an expected image line without a
    // match.
    if (kqImageOV_ReadItemImage(nullptr, file, static_cast<int>(k), 0, nullptr, &header, &bits) > 0)
      out << "image " << k << " " << header->biWidth << "x" << header->biHeight << "\n";
    DIB_Free(header, bits);
  }
  kqFree(h.userData), kqFree(h.memo), kqFree(h.backName), kqFree(h.colorTable), kqFree(h.folder);
  if (!builtIn) kqFree(h.frameName);
  DIB_Free(h.picture1.header, h.picture1.bits);
  DIB_Free(h.picture2.header, h.picture2.bits);
  return out.str();
}

inline std::string DumpBytes(const std::string& bytes) {
  // The memory file is given the address of this pointer, so the variable and the bytes must last
  // until the file is freed below.
  BYTE* block = reinterpret_cast<BYTE*>(const_cast<char*>(bytes.data()));
  MemFile* file = kqAllocFileMem(MEMFILE_BUFFER, &block, static_cast<DWORD>(bytes.size()));
  std::string out = file ? Dump(file) : "no file\n";
  kqFreeFileMem(file);
  return out;
}

// Values with spaces split too: "title=My trip" becomes "title=My" and "trip".
inline std::vector<std::string> Words(const std::string& line) {
  std::vector<std::string> words;
  std::istringstream in(line);
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

// Every expected line must match a dump line with the same lead (its first word, and the
// second for items and extension records) that holds all of the expected line's words.
inline std::string Mismatches(const std::string& expected, const std::string& dump) {
  std::string missing;
  std::istringstream lines(expected);
  // Only expected lines are walked, so a dump line that nothing expects, such as "badname 0", is
  // not reported.
  for (std::string line; std::getline(lines, line);) {
    std::vector<std::string> want = Words(line);
    if (want.empty()) continue;
    // "item 3 ..." is compared only with the dump's item 3, while "header ..." needs just its
    // first word to agree.
    size_t lead = want[0] == "item" || want[0] == "ex" ? 2 : 1;
    bool found = false;
    std::istringstream dumpLines(dump);
    for (std::string got; !found && std::getline(dumpLines, got);) {
      std::vector<std::string> have = Words(got);
      if (have.size() < lead || !std::equal(want.begin(), want.begin() + lead, have.begin()))
        continue;
      // As a set, word order and repeats do not count and extra dump words are allowed: "ex 0
      // back=5" matches "ex 0 params=0:0,0,0 back=5 value=0 mask=0".
      std::set<std::string> set(have.begin(), have.end());
      found = true;
      // One absent word clears the flag, and the search goes on with the next dump line of the
      // same lead.
      for (const std::string& w : want) found = found && set.count(w);
    }
    if (!found) missing += line + "\n";
  }
  return missing;
}

}  // namespace albumtest
