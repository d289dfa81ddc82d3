// The same bytes read from a disk file and from memory give one answer: every reader of ICO,
// CUR, icon-library and animated files over a seeded table of mutations of the fuzz corpora's
// fixture files (fields set to offsets past the end, bytes changed, files cut short), each
// read from a disk file, from a memory buffer and from a growable memory block; results,
// pictures and the position left behind are compared.
#include <gtest/gtest.h>

#include <dirent.h>
#include <stdio.h>

#include <algorithm>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "icon_support.h"
#include "scratch_folder.h"

namespace disk_memory_test {  // one unity batch may hold several test files

using namespace icontest;

namespace {

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::vector<std::string> Corpus(const std::string& folder) {
  std::vector<std::string> files;
  if (DIR* dir = opendir(folder.c_str())) {
    while (dirent* e = readdir(dir))
      if (e->d_name[0] != '.') files.push_back(folder + "/" + e->d_name);
    closedir(dir);
  }
  std::sort(files.begin(), files.end());
  return files;
}

// A picture as bytes: header, colour table and rows.
std::string Picture(const BITMAPINFOHEADER* h, const BYTE* bits) {
  if (h == nullptr) return "none";
  int count = 0, entry = 0;
  const BYTE* table = DIB_GetColorTable(h, &count, &entry);
  std::string s(reinterpret_cast<const char*>(h), 40);
  if (table != nullptr) s.append(reinterpret_cast<const char*>(table), size_t(count) * entry);
  const size_t rows = size_t((h->biBitCount * int64_t(h->biWidth) + 31) / 32 * 4) *
                      size_t(h->biHeight < 0 ? -int64_t(h->biHeight) : h->biHeight);
  if (bits != nullptr) s.append(reinterpret_cast<const char*>(bits), rows);
  return s;
}

std::string Mask(const BITMAPINFOHEADER* colour, const BYTE* mask) {
  if (colour == nullptr || mask == nullptr) return "none";
  const size_t rows = size_t(colour->biHeight < 0 ? -int64_t(colour->biHeight) : colour->biHeight);
  return std::string(reinterpret_cast<const char*>(mask),
                     size_t((colour->biWidth + 31) / 32 * 4) * rows);
}

// What each reader of the kind answers over the file (positioned at 0): one line per call
// with its result, the pictures it gave and the position it left.
std::vector<std::string> Walk(MemFile* f, const std::string& kind) {
  std::vector<std::string> log;
  auto at = [&] {
    DWORD p = 0xFFFFFFFF;
    kqGetFilePosMem(f, &p);
    return " @" + std::to_string(p);
  };
  if (kind == "ico_read") {
    const int count = ICO_GetImageCount(f);
    log.push_back("count " + std::to_string(count) + at());
    for (int image = -1; image <= count && image < 6; ++image) {
      kqSetFilePosMem(f, 0);
      BITMAPINFOHEADER *ch = nullptr, *mh = nullptr;
      BYTE *cb = nullptr, *mb = nullptr;
      DibResolution res{};
      IconFileParam param{};
      const int r = ICO_ReadDIB(nullptr, f, image, 0, 0, &res, &param, &ch, &cb, &mh, &mb);
      log.push_back("dib " + std::to_string(image) + " " + std::to_string(r) + at() + " " +
                    Picture(ch, cb) + Picture(mh, mb));
      DIB_Free(ch, cb);
      DIB_Free(mh, mb);
      kqSetFilePosMem(f, 0);
      IconImage icon{};
      const int raw = ICO_ReadICO(nullptr, f, image, &icon);
      log.push_back("ico " + std::to_string(image) + " " + std::to_string(raw) + at() + " " +
                    (raw > 0 ? std::string(reinterpret_cast<const char*>(icon.header), raw) : ""));
      if (raw > 0) kqFree(icon.header);
    }
  } else if (kind == "icl_read") {
    for (int type : {14, 12}) {
      const int groups = ICL_GetResourceCount(f, type);
      log.push_back("groups " + std::to_string(groups) + at());
      for (int g = 0; g <= groups && g < 4; ++g) {
        const int images = ICL_GetResImageCount(f, type, g);
        log.push_back("images " + std::to_string(images) + at());
        for (int m = 0; m <= images && m < 3; ++m) {
          BITMAPINFOHEADER* ch = nullptr;
          BYTE *cb = nullptr, *mb = nullptr;
          const int r = ICL_ReadResDIB(nullptr, f, type, g, m, 0, nullptr, nullptr, &ch, &cb, &mb);
          log.push_back("dib " + std::to_string(r) + at() + " " + Picture(ch, cb) + Mask(ch, mb));
          DIB_Free(ch, cb);
          DIB_Free(nullptr, mb);
          IconImage icon{};
          const int raw = ICL_ReadResICO(nullptr, f, type, g, m, nullptr, &icon);
          log.push_back(
              "ico " + std::to_string(raw) + at() + " " +
              (raw > 0 ? std::string(reinterpret_cast<const char*>(icon.header), raw) : ""));
          if (raw > 0) kqFree(icon.header);
        }
      }
    }
  } else {
    const int steps = ANI_GetStepCount(f);
    log.push_back("steps " + std::to_string(steps) + at());
    for (int s = 0; s <= steps && s < 4; ++s) {
      const int images = ANI_GetStepImageCount(f, s);
      log.push_back("images " + std::to_string(images) + at());
      for (int m = 0; m <= images && m < 3; ++m) {
        BITMAPINFOHEADER* ch = nullptr;
        BYTE *cb = nullptr, *mb = nullptr;
        const int r = ANI_ReadDIB(nullptr, f, s, m, 0, nullptr, nullptr, &ch, &cb, &mb);
        log.push_back("dib " + std::to_string(r) + at() + " " + Picture(ch, cb) + Mask(ch, mb));
        DIB_Free(ch, cb);
        DIB_Free(nullptr, mb);
      }
    }
  }
  return log;
}

// A mutation of `bytes`: one to three changes, each a 32-bit or 16-bit field set to an offset
// around or past the end (or a far one), a byte changed, or the file cut short.
std::string Mutate(std::string bytes, std::mt19937* random) {
  auto pick = [&](uint32_t n) { return n == 0 ? 0 : uint32_t((*random)() % n); };
  const int changes = 1 + int(pick(3));
  for (int i = 0; i < changes && bytes.size() > 4; ++i) {
    const uint32_t size = uint32_t(bytes.size());
    const uint32_t values[] = {size - 1,   size,        size + 1,    size + 4096, 2 * size,
                               0x7FFFFFFF, 0x80000000u, 0xFFFFFFF0u, 0xFFFFFFFFu, pick(size)};
    const uint32_t value = values[pick(std::size(values))];
    const uint32_t offset = pick(size - 3);
    switch (pick(4)) {
      case 0:
        for (int b = 0; b < 4; ++b) bytes[offset + b] = char(value >> (8 * b));
        break;
      case 1:
        bytes[offset] = char(value);
        bytes[offset + 1] = char(value >> 8);
        break;
      case 2:
        bytes[offset] = char(pick(256));
        break;
      default:
        bytes.resize(std::max<size_t>(6, pick(size)));
        break;
    }
  }
  return bytes;
}

TEST(IconDiskAndMemory, TheSameBytesGiveOneAnswer) {
  pftest::ScratchFolder scratch("iconreads");
  std::mt19937 random(20611);
  int files = 0, differing = 0;
  for (const char* kind : {"ico_read", "icl_read", "ani_read"}) {
    const std::vector<std::string> fixtures = Corpus(std::string(FUZZ_CORPUS) + "/" + kind);
    ASSERT_FALSE(fixtures.empty()) << kind;
    for (const std::string& fixture : fixtures) {
      const std::string original = Slurp(fixture);
      for (int n = 0; n < 80; ++n, ++files) {
        const std::string bytes = n == 0 ? original : Mutate(original, &random);
        SCOPED_TRACE(fixture + " mutation " + std::to_string(n));
        const std::string path = scratch.L("file.bin");
        FILE* out = fopen(path.c_str(), "wb");
        ASSERT_NE(out, nullptr);
        ASSERT_EQ(fwrite(bytes.data(), 1, bytes.size(), out), bytes.size());
        ASSERT_EQ(fclose(out), 0);
        const HANDLE handle = CreateFileA(scratch.S("file.bin").c_str(), GENERIC_READ,
                                          FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(handle, INVALID_HANDLE_VALUE);
        MemFile* disk = kqAllocFileMem(MEMFILE_HANDLE, handle, 0);
        const std::vector<std::string> fromDisk = Walk(disk, kind);
        kqFreeFileMem(disk);
        CloseHandle(handle);

        std::string copy = bytes;
        void* view = copy.data();
        MemFile* buffer = kqAllocFileMem(MEMFILE_BUFFER, &view, DWORD(copy.size()));
        const std::vector<std::string> fromBuffer = Walk(buffer, kind);
        kqFreeFileMem(buffer);
        suitetest::MemoryFile block(bytes);
        const std::vector<std::string> fromBlock = Walk(block, kind);

        if (fromDisk != fromBuffer || fromBuffer != fromBlock) {
          // The first few differing files in detail.
          if (++differing <= 5) {
            for (size_t i = 0; i < std::min(fromDisk.size(), fromBuffer.size()); ++i)
              if (fromDisk[i] != fromBuffer[i])
                ADD_FAILURE() << "call " << i << ": disk " << fromDisk[i].substr(0, 60)
                              << ", memory " << fromBuffer[i].substr(0, 60);
            if (fromDisk.size() != fromBuffer.size()) ADD_FAILURE() << "calls differ";
            if (fromBuffer != fromBlock) ADD_FAILURE() << "buffer and block differ";
          }
        }
      }
    }
  }
  EXPECT_EQ(differing, 0) << "of " << files << " files";
  EXPECT_GE(files, 600);
}

}  // namespace

}  // namespace disk_memory_test
