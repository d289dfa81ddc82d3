// Ini files through the private-profile functions: a frame design's worth of keys read from a
// large file (the keys after a long section of other settings), and the key and section names
// of files with tens of thousands of them listed.
#include <benchmark/benchmark.h>
#include <ftw.h>
#include <stdlib.h>
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// A private folder (removed at exit) and the suite's name for a file in it.
std::string Folder() {
  static std::string suite = [] {
    char dir[] = "/tmp/profile_benchXXXXXX";
    if (!mkdtemp(dir)) return std::string();
    static const std::string made = dir;
    std::atexit([] {
      nftw(
          made.c_str(),
          [](const char* name, const struct stat*, int, struct FTW*) { return remove(name); }, 16,
          FTW_DEPTH | FTW_PHYS);
    });
    char buf[4096];
    DWORD n = PfFromLinuxPath(dir, buf, sizeof buf);
    return std::string(buf, n);
  }();
  return suite;
}

std::string LinuxName(const std::string& suite) {
  char buf[4096];
  DWORD n = PfToLinuxPath(suite.c_str(), buf, sizeof buf);
  return std::string(buf, n);
}

void WriteFile(const std::string& suite, const std::string& bytes) {
  if (FILE* f = std::fopen(LinuxName(suite).c_str(), "wb")) {
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
}

constexpr int kDesignKeys = 40;

// About `mib` MiB of settings in [History], then [DESIGN] with its keys.
std::string LargeIni(int mib) {
  std::string text = "[History]\r\n";
  char line[96];
  for (int i = 0; text.size() < size_t(mib) << 20; ++i) {
    std::snprintf(line, sizeof line, "Item%07d=C:\\Pictures\\folder%04d\\picture%07d.jpg\r\n", i,
                  i % 1000, i);
    text += line;
  }
  text += "\r\n[DESIGN]\r\n";
  for (int i = 0; i < kDesignKeys; ++i) {
    std::snprintf(line, sizeof line, "Key%02d=%d\r\n", i, i * 7);
    text += line;
  }
  return text;
}

// The reads of one design: every key of [DESIGN] and one that is missing.
void BM_ReadDesignKeysFromLargeIni(benchmark::State& state) {
  const std::string file = Folder() + "\\design" + std::to_string(state.range(0)) + ".ini";
  WriteFile(file, LargeIni(int(state.range(0))));
  char key[32];
  for (auto _ : state) {
    long sum = 0;
    for (int i = 0; i < kDesignKeys; ++i) {
      std::snprintf(key, sizeof key, "Key%02d", i);
      sum += long(GetPrivateProfileIntA("DESIGN", key, -1, file.c_str()));
    }
    sum += long(GetPrivateProfileIntA("DESIGN", "Missing", 0, file.c_str()));
    if (sum != 7L * kDesignKeys * (kDesignKeys - 1) / 2) state.SkipWithError("wrong values");
  }
}
BENCHMARK(BM_ReadDesignKeysFromLargeIni)->Arg(4)->Arg(31)->Unit(benchmark::kMillisecond);

// One section with `n` keys; the whole list of their names.
void BM_ListKeyNames(benchmark::State& state) {
  const int n = int(state.range(0));
  const std::string file = Folder() + "\\keys" + std::to_string(n) + ".ini";
  std::string text = "[Keys]\r\n";
  char line[64];
  for (int i = 0; i < n; ++i) {
    std::snprintf(line, sizeof line, "Name%06d=%d\r\n", i, i);
    text += line;
  }
  WriteFile(file, text);
  std::vector<char> buffer(size_t(n) * 12 + 2);
  for (auto _ : state) {
    DWORD got = GetPrivateProfileStringA("Keys", nullptr, "", buffer.data(), DWORD(buffer.size()),
                                         file.c_str());
    if (got != DWORD(n) * 11) state.SkipWithError("wrong list");
  }
}
BENCHMARK(BM_ListKeyNames)->Arg(40000)->Arg(80000)->Unit(benchmark::kMillisecond);

// `n` sections of one key each; the list of their names.
void BM_ListSectionNames(benchmark::State& state) {
  const int n = int(state.range(0));
  const std::string file = Folder() + "\\sections" + std::to_string(n) + ".ini";
  std::string text;
  char line[64];
  for (int i = 0; i < n; ++i) {
    std::snprintf(line, sizeof line, "[Part%06d]\r\nk=1\r\n", i);
    text += line;
  }
  WriteFile(file, text);
  std::vector<char> buffer(size_t(n) * 12 + 2);
  for (auto _ : state) {
    DWORD got = GetPrivateProfileSectionNamesA(buffer.data(), DWORD(buffer.size()), file.c_str());
    if (got != DWORD(n) * 11) state.SkipWithError("wrong list");
  }
}
BENCHMARK(BM_ListSectionNames)->Arg(40000)->Arg(80000)->Unit(benchmark::kMillisecond);

// A folder of `n` other files, made once per size.
std::string CrowdedFolder(int n) {
  const std::string folder = Folder() + "\\crowd" + std::to_string(n);
  if (CreateDirectoryA(folder.c_str(), nullptr))
    for (int i = 0; i < n; ++i) WriteFile(folder + "\\other" + std::to_string(i) + ".jpg", "x");
  return folder;
}

// A new file written through the layer's replacement, and a key written into an ini, in a
// folder that `n` other files share: what a write costs does not depend on how many there are.
void BM_ReplaceInCrowdedFolder(benchmark::State& state) {
  const std::string file = CrowdedFolder(int(state.range(0))) + "\\picture.bmp";
  const std::string bytes(4096, 'b');
  for (auto _ : state)
    if (!PfReplaceFileContents(file.c_str(), bytes.data(), DWORD(bytes.size()), TRUE))
      state.SkipWithError("replacement failed");
}
BENCHMARK(BM_ReplaceInCrowdedFolder)->Arg(100)->Arg(20000)->Unit(benchmark::kMicrosecond);

void BM_IniWriteInCrowdedFolder(benchmark::State& state) {
  const std::string file = CrowdedFolder(int(state.range(0))) + "\\design.ini";
  int n = 0;
  for (auto _ : state)
    if (!WritePrivateProfileStringA("DESIGN", "Key", std::to_string(++n).c_str(), file.c_str()))
      state.SkipWithError("write failed");
}
BENCHMARK(BM_IniWriteInCrowdedFolder)->Arg(100)->Arg(20000)->Unit(benchmark::kMicrosecond);

// A file at a name the folder does not have yet (the name looked up without case first), and
// deleted again, beside `n` other files: a new file costs the same however many there are.
void BM_NewFileInCrowdedFolder(benchmark::State& state) {
  const std::string folder = CrowdedFolder(int(state.range(0)));
  const std::string bytes(4096, 'b');
  int n = 0;
  for (auto _ : state) {
    const std::string file = folder + "\\Export" + std::to_string(++n) + ".BMP";
    if (!PfReplaceFileContents(file.c_str(), bytes.data(), DWORD(bytes.size()), TRUE) ||
        !DeleteFileA(file.c_str()))
      state.SkipWithError("new file failed");
  }
}
BENCHMARK(BM_NewFileInCrowdedFolder)->Arg(1000)->Arg(20000)->Unit(benchmark::kMicrosecond);

// A thousand names kept with GetTempFileNameA in a folder where `kept` are kept already (the
// first thousand and the tenth of ten thousand): each name costs the same.
void BM_KeepTempNames(benchmark::State& state) {
  const std::string folder = Folder() + "\\temp" + std::to_string(state.range(0));
  CreateDirectoryA(folder.c_str(), nullptr);
  char name[MAX_PATH];
  std::vector<std::string> before;
  for (int i = 0; i < int(state.range(0)); ++i)
    if (GetTempFileNameA(folder.c_str(), "THV", 0, name)) before.push_back(name);
  std::vector<std::string> made;
  for (auto _ : state) {
    for (int i = 0; i < 1000; ++i)
      if (GetTempFileNameA(folder.c_str(), "THV", 0, name))
        made.push_back(name);
      else
        state.SkipWithError("no name");
    state.PauseTiming();
    for (const std::string& m : made) DeleteFileA(m.c_str());
    made.clear();
    state.ResumeTiming();
  }
  for (const std::string& b : before) DeleteFileA(b.c_str());
}
BENCHMARK(BM_KeepTempNames)->Arg(0)->Arg(9000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
