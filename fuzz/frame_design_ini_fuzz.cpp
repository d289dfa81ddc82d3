// links: albumwindow thumbgrid platform
// The frames' design record from an ini file of any bytes: every text field of the record ends
// inside its field, the offered image types stay within the full list, and the folders end with
// a backslash or are empty. The record saved back into a copy of the same bytes gives the file
// the profile functions make of them when the record's sections and keys are written with them
// (or is refused as they refuse it, the file left as it was).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "albumwindow.h"

namespace {

void Check(bool ok, const char* what) {
  if (!ok) {
    fprintf(stderr, "frame_design_ini_fuzz: %s\n", what);
    abort();
  }
}

bool Ended(const char* field, size_t size) { return memchr(field, 0, size) != nullptr; }

// A window that serves the frames' API for itself (the folder names).
HWND Host() {
  static HWND host = [] {
    WNDCLASSA wc{};
    wc.lpfnWndProc = [](HWND w, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
      if (m >= 0x6FD0 && m <= 0x6FFF && m != SDM_GETWINDOWDATA)
        return kqImageOverViewSDI(w, m, wp, lp);
      return m == SDM_GETWINDOWDATA ? 0 : DefWindowProcA(w, m, wp, lp);
    };
    wc.lpszClassName = "FrameDesignIniFuzzHost";
    RegisterClassA(&wc);
    return CreateWindowExA(0, wc.lpszClassName, "", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr,
                           nullptr);
  }();
  return host;
}

void Put(const std::string& path, const uint8_t* data, size_t size) {
  HANDLE f = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (f == INVALID_HANDLE_VALUE) return;
  DWORD written = 0;
  WriteFile(f, data, DWORD(size), &written, nullptr);
  CloseHandle(f);
}

// The file's bytes, read at its size in one read (the files here are the target's own, small).
std::string Bytes(const std::string& path) {
  HANDLE f =
      CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (f == INVALID_HANDLE_VALUE) return {};
  DWORD size = GetFileSize(f, nullptr), got = 0;
  if (size == INVALID_FILE_SIZE) size = 0;
  std::string out(size, '\0');
  if (size && !ReadFile(f, out.data(), size, &got, nullptr)) got = 0;
  out.resize(got);
  CloseHandle(f);
  return out;
}

// The record written into `file` with the profile functions, as the lines of `clean` (a save
// into no file) give it: each section's number keys as the section, then its text keys one by
// one.
bool WriteByProfile(const std::string& clean, const std::string& file) {
  std::string section, list;
  std::vector<std::string> texts;
  const auto flush = [&] {
    if (section.empty()) return true;
    list += '\0';
    if (!WritePrivateProfileSectionA(section.c_str(), list.c_str(), file.c_str())) return false;
    for (const std::string& line : texts) {
      const size_t eq = line.find('=');
      if (!WritePrivateProfileStringA(section.c_str(), line.substr(0, eq).c_str(),
                                      line.c_str() + eq + 1, file.c_str()))
        return false;
    }
    list.clear();
    texts.clear();
    return true;
  };
  for (size_t at = 0; at < clean.size();) {
    size_t end = clean.find("\r\n", at);
    if (end == std::string::npos) end = clean.size();
    const std::string line = clean.substr(at, end - at);
    at = end + 2;
    if (line.empty()) continue;
    if (line[0] == '[') {
      if (!flush()) return false;
      section = line.substr(1, line.size() - 2);
      continue;
    }
    const std::string key = line.substr(0, line.find('='));
    bool text = false;
    for (const char* name : {"ImagePath", "ItemImagePath", "OVSysPath", "DesignPath", "SplashFile",
                             "szItemBkImg", "szBkImg"})
      text = text || key == name;
    if (text)
      texts.push_back(line);
    else
      list += line + '\0';
  }
  return flush();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1 << 16)) return 0;
  char temp[MAX_PATH] = {};
  GetTempPathA(sizeof temp, temp);
  const std::string ini = std::string(temp) + "frame_design_ini_fuzz.INI";
  HANDLE f = CreateFileA(ini.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (f == INVALID_HANDLE_VALUE) return 0;
  DWORD written = 0;
  WriteFile(f, data, DWORD(size), &written, nullptr);
  CloseHandle(f);

  static std::string install = std::string(temp) + "install\\";
  FrameDesign d{};
  d.albumType = 900;
  d.installFolder = install.data();
  Check(albumwindow::ReadDesign(Host(), &d, ini.c_str()) == 1, "the record was not read");
  Check(d.size == FRAMEDESIGN_SIZE && d.design.size == OVERVIEWDESIGN_SIZE, "size tags");
  Check(d.typeCount >= 0 && d.typeCount <= 17, "offered types outside the full list");
  for (const char* field :
       {d.ImagePath, d.ItemImagePath, d.DesignPath, d.sysFolder, d.plugFolder, d.SplashFile}) {
    Check(Ended(field, FRAME_PATH_SIZE), "a path field without its end");
    if (field != d.SplashFile)
      Check(field[0] == 0 || field[strlen(field) - 1] == '\\', "a folder without a backslash");
  }
  Check(Ended(d.design.frameFile, MAX_PATH) && Ended(d.design.backPictureFile, MAX_PATH),
        "a picture name without its end");

  const std::string clean = std::string(temp) + "frame_design_ini_fuzz_clean.INI";
  const std::string saved = std::string(temp) + "frame_design_ini_fuzz_saved.INI";
  const std::string expected = std::string(temp) + "frame_design_ini_fuzz_expected.INI";
  DeleteFileA(clean.c_str());
  Put(saved, data, size);
  Put(expected, data, size);
  const std::string before = Bytes(saved);
  Check(before.size() == size, "the copy was not made");
  if (albumwindow::WriteDesign(nullptr, &d, clean.c_str()) == 0) {
    // A text with a line break: the file is left as it was.
    Check(GetLastError() == ERROR_INVALID_PARAMETER, "a clean save failed");
    Check(albumwindow::WriteDesign(nullptr, &d, saved.c_str()) == 0, "a refused record saved");
    Check(Bytes(saved) == before, "a refused save changed the file");
    return 0;
  }
  Check(albumwindow::WriteDesign(nullptr, &d, saved.c_str()) == 1, "the save failed");
  Check(WriteByProfile(Bytes(clean), expected), "the profile writes failed");
  Check(Bytes(saved) == Bytes(expected), "the save differs from the profile writes");
  return 0;
}
