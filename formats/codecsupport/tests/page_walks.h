// The walks the tests of the readers that keep page places (GIF, TIFF) take through files of
// many pages: each page read through a new handle on the disk file, as the viewer pages, must
// equal the page read alone from a memory copy of the bytes (which keeps no place). The
// reader under test is given as a function that reads page n of a memory file and tells its
// answer as text.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "basekit.h"
#include "image_files.h"
#include "pixcore.h"
#include "scratch_folder.h"

namespace pagewalk {

// Page n of a memory file as text: the reader's result and all it handed out.
using ReadPage = std::string (*)(MemFile* file, int page);

// A reader's result and image as text: the result, the header, the colour table and the rows.
inline std::string DibText(int result, const BITMAPINFOHEADER* h, const BYTE* bits) {
  std::string s = std::to_string(result);
  if (h == nullptr) return s;
  int count = 0, entry = 0;
  const BYTE* table = DIB_GetColorTable(h, &count, &entry);
  s.append(reinterpret_cast<const char*>(h), sizeof *h);
  if (table != nullptr) s.append(reinterpret_cast<const char*>(table), size_t(count) * entry);
  return s.append(reinterpret_cast<const char*>(bits),
                  size_t((h->biBitCount * h->biWidth + 31) / 32 * 4) * size_t(h->biHeight));
}

// Page n of the memory file and the position the read left it at.
inline std::string Answer(ReadPage read, MemFile* file, int page) {
  const std::string s = read(file, page);
  DWORD position = 1;
  kqGetFilePosMem(file, &position);
  return s + " @" + std::to_string(position);
}

// Page n of the folder's file, through a new handle.
inline std::string FromDisk(ReadPage read, const pftest::ScratchFolder& folder,
                            const std::string& name, int page) {
  const HANDLE handle = CreateFileA(folder.S(name).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                    OPEN_EXISTING, 0, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return "no file";
  MemFile* file = kqAllocFileMem(MEMFILE_HANDLE, handle, 0);
  const std::string s = Answer(read, file, page);
  kqFreeFileMem(file);
  CloseHandle(handle);
  return s;
}

// Page n of the bytes read alone, from memory.
inline std::string Alone(ReadPage read, const std::string& bytes, int page) {
  suitetest::MemoryFile file(bytes);
  return Answer(read, file, page);
}

// Whether two answers are the same (the start of each in the message when not).
inline testing::AssertionResult Same(const std::string& disk, const std::string& alone) {
  if (disk == alone) return testing::AssertionSuccess();
  return testing::AssertionFailure() << "disk " << testing::PrintToString(disk.substr(0, 48))
                                     << ", alone " << testing::PrintToString(alone.substr(0, 48));
}

// Writes the folder's file, rewriting it in place when it exists.
inline void Write(const pftest::ScratchFolder& folder, const std::string& name,
                  const std::string& bytes) {
  FILE* out = fopen(folder.L(name).c_str(), "r+b");
  if (out == nullptr) out = fopen(folder.L(name).c_str(), "wb");
  ASSERT_NE(out, nullptr);
  ASSERT_EQ(fwrite(bytes.data(), 1, bytes.size(), out), bytes.size());
  ASSERT_EQ(fclose(out), 0);
}

// A file and the bytes it is rewritten with in place (the same size).
struct Rewrite {
  const char* name;
  std::string bytes;
  std::string rewritten;
};

// For each case, the file `<name><ending>` and then its rewritten bytes: pages 0 to 63 (past
// the last page) in turn, then in an order shuffled by a generator of `seed` (one for all the
// cases); afterwards two files `a<ending>` and `b<ending>` read page by page in turns (pages 0
// to 51).
inline void EveryPageInTurn(ReadPage read, const pftest::ScratchFolder& folder,
                            const std::string& ending, const std::vector<Rewrite>& cases,
                            unsigned seed, const std::string& a, const std::string& b) {
  std::mt19937 random(seed);
  for (const Rewrite& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(c.bytes.size(), c.rewritten.size());
    const std::string name = c.name + ending;
    for (const std::string* bytes : {&c.bytes, &c.rewritten}) {
      Write(folder, name, *bytes);
      const int pages = 64;
      for (int n = 0; n < pages; ++n)
        ASSERT_TRUE(Same(FromDisk(read, folder, name, n), Alone(read, *bytes, n))) << n;
      std::vector<int> order(pages);
      for (int n = 0; n < pages; ++n) order[size_t(n)] = n;
      std::shuffle(order.begin(), order.end(), random);
      for (int n : order)
        ASSERT_TRUE(Same(FromDisk(read, folder, name, n), Alone(read, *bytes, n))) << n;
    }
  }
  Write(folder, "a" + ending, a);
  Write(folder, "b" + ending, b);
  for (int n = 0; n < 52; ++n) {
    ASSERT_TRUE(Same(FromDisk(read, folder, "a" + ending, n), Alone(read, a, n))) << n;
    ASSERT_TRUE(Same(FromDisk(read, folder, "b" + ending, n), Alone(read, b, n))) << n;
  }
}

// Four threads that page through the files `0<ending>` and `1<ending>` at once, three rounds
// of pages 0 to 51, each thread taking the two in turn: the count of pages that differ from
// the page read alone.
inline int WrongPagesOfThreads(ReadPage read, const pftest::ScratchFolder& folder,
                               const std::string& ending, const std::string (&files)[2]) {
  for (int f = 0; f < 2; ++f) Write(folder, std::to_string(f) + ending, files[f]);
  std::vector<std::string> alone[2];
  for (int f = 0; f < 2; ++f)
    for (int n = 0; n < 52; ++n) alone[f].push_back(Alone(read, files[f], n));
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i)
    threads.emplace_back([&, i] {
      for (int round = 0; round < 3; ++round)
        for (int n = 0; n < 52; ++n) {
          const int f = (i + n) % 2;
          if (FromDisk(read, folder, std::to_string(f) + ending, n) != alone[f][size_t(n)]) ++wrong;
        }
    });
  for (std::thread& t : threads) t.join();
  return wrong.load();
}

// The file `old` rewritten in place as `rewritten` (the same size), keeping its file number and
// its write time (as `cp new A; touch -r old A` does), is paged as the new file: read from the
// first page after the old file was paged, and page 2 read first.
inline void RewrittenInPlace(ReadPage read, const pftest::ScratchFolder& folder,
                             const std::string& extension, const std::string& old,
                             const std::string& rewritten) {
  ASSERT_EQ(old.size(), rewritten.size());
  ASSERT_NE(Alone(read, old, 2), Alone(read, rewritten, 2));
  for (const bool fromFirst : {true, false}) {
    SCOPED_TRACE(fromFirst ? "paged from the first page" : "page 2 first");
    const std::string name = (fromFirst ? "a" : "b") + extension;
    Write(folder, name, old);
    for (int n = 0; n < 4; ++n)
      ASSERT_TRUE(Same(FromDisk(read, folder, name, n), Alone(read, old, n))) << n;
    struct stat before {};
    ASSERT_EQ(stat(folder.L(name).c_str(), &before), 0);
    Write(folder, name, rewritten);
    const timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(utimensat(AT_FDCWD, folder.L(name).c_str(), times, 0), 0);
    struct stat after {};
    ASSERT_EQ(stat(folder.L(name).c_str(), &after), 0);
    ASSERT_EQ(after.st_ino, before.st_ino);
    ASSERT_EQ(after.st_size, before.st_size);
    ASSERT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    ASSERT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    if (!fromFirst) {
      ASSERT_TRUE(Same(FromDisk(read, folder, name, 2), Alone(read, rewritten, 2)));
    }
    for (int n = 0; n < 6; ++n)
      ASSERT_TRUE(Same(FromDisk(read, folder, name, n), Alone(read, rewritten, n))) << n;
  }
}

}  // namespace pagewalk
