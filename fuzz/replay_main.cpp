// Runs the libFuzzer target named first on its command line over every file of the folders (or
// files) named after it, so the test flavour replays the corpus under the sanitizers.
#include <dirent.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "replay_targets.h"

static int (*RunTarget)(const uint8_t* data, size_t size);

static int RunFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  RunTarget(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  return 1;
}

int main(int argc, char** argv) {
  for (size_t t = 0; argc > 1 && t < kFuzzReplayTargetCount; ++t)
    if (std::string(argv[1]) == kFuzzReplayTargets[t].name) RunTarget = kFuzzReplayTargets[t].run;
  if (RunTarget == nullptr) {
    fprintf(stderr, "usage: %s target [folder or file ...]; targets:", argv[0]);
    for (size_t t = 0; t < kFuzzReplayTargetCount; ++t)
      fprintf(stderr, " %s", kFuzzReplayTargets[t].name);
    fprintf(stderr, "\n");
    return 2;
  }
  int count = 0;
  RunTarget(nullptr, 0);
  for (int i = 2; i < argc; ++i) {
    struct stat st;
    if (stat(argv[i], &st) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      if (DIR* d = opendir(argv[i])) {
        while (dirent* e = readdir(d))
          if (e->d_name[0] != '.') count += RunFile(std::string(argv[i]) + "/" + e->d_name);
        closedir(d);
      }
    } else {
      count += RunFile(argv[i]);
    }
  }
  printf("replayed %d inputs\n", count);
  return 0;
}
