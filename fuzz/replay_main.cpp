// Runs a libFuzzer target over every file of the folders (or files) named on its command
// line, so the test flavour replays the corpus under the sanitizers.
#include <dirent.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

static int RunFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  return 1;
}

int main(int argc, char** argv) {
  int count = 0;
  LLVMFuzzerTestOneInput(nullptr, 0);
  for (int i = 1; i < argc; ++i) {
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
