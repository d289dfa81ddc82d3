// Shared pieces of the watermark container's tests: item lists built from plain values, their
// text form for the Python reader and writer of tests/support/stego_formats.py, and a folder of
// files in both path forms.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "picwindow_stego.h"
#include "child_process.h"
#include "scratch_folder.h"
#include "python_oracle.h"
#include "uikit.h"

namespace stegotest {

// One item as plain values.
struct Item {
  int level = 0;
  DWORD type = STEGO_ITEM_FILE;
  std::string name, comment, data, user;
  bool operator==(const Item&) const = default;
};

inline std::string Text(const char* p) { return p ? p : ""; }

inline Item FromInfo(const StegoFileInfo& info) {
  return {info.level,
          info.type,
          Text(info.name),
          Text(info.comment),
          std::string((const char*)info.data, info.data ? info.dataLength : 0),
          std::string((const char*)info.userData, info.userData ? info.userDataLength : 0)};
}

// A list that frees itself.
struct List {
  StegoFileHeader h{};
  List() = default;
  explicit List(const std::vector<Item>& items) {
    for (const Item& i : items) Add(i);
  }
  ~List() { kqStego_FreeFileHeader(&h); }
  List(const List&) = delete;
  List& operator=(const List&) = delete;
  // Appends an item whose record holds exactly these values (the name rule is bypassed).
  void Add(const Item& i) {
    StegoFileInfo info{};
    info.level = i.level;
    info.type = i.type;
    auto copy = [](const std::string& s, bool text, void** out) {
      *out = nullptr;
      if (s.empty()) return;
      ASSERT_TRUE(kqAlloc(nullptr, int(s.size() + (text ? 1 : 0)), out));
      memcpy(*out, s.data(), s.size());
    };
    copy(i.name, true, (void**)&info.name);
    copy(i.comment, true, (void**)&info.comment);
    copy(i.data, false, &info.data);
    copy(i.user, false, &info.userData);
    info.dataLength = DWORD(i.data.size());
    info.userDataLength = DWORD(i.user.size());
    ASSERT_EQ(kqStego_AddFileInfo1(-1, &info, &h), 1);
  }
  std::vector<Item> Items() const {
    std::vector<Item> out;
    for (int i = 0; i < h.count; ++i) out.push_back(FromInfo(h.items[i]));
    return out;
  }
  std::string Name(int index) const {
    LPSTR name = nullptr;
    EXPECT_EQ(kqStego_GetFileName(index, &h, nullptr, &name), 1);
    std::string out = Text(name);
    kqFree(name);
    return out;
  }
};

// The stream of a list (empty when the writer failed).
inline std::string Stream(StegoFileHeader* list, DWORD limit = 0, INT* count = nullptr) {
  BYTE* bytes = nullptr;
  const DWORD n = kqStego_AddEmbedData(list, limit, 0, &bytes, count);
  std::string out = int(n) > 0 ? std::string((const char*)bytes, n) : "";
  kqFree(bytes);
  return out;
}

// ---- The Python reader and writer -------------------------------------------------------------
inline std::string Hex(const std::string& s) {
  if (s.empty()) return "-";
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (unsigned char c : s) out += {digits[c >> 4], digits[c & 15]};
  return out;
}

inline std::string Lines(const std::vector<Item>& items) {
  std::string out;
  for (const Item& i : items)
    out += std::to_string(i.level) + " " + std::to_string(i.type) + " " + Hex(i.name) + " " +
           Hex(i.comment) + " " + Hex(i.data) + " " + Hex(i.user) + "\n";
  return out;
}

inline std::string FormatsScript() {
  return std::string("exec(open('") + IMAGEFILES_DIR + "/../../support/stego_formats.py').read())";
}

// Python's answers to "P"/"W"/"O" requests (see stego_formats.py); false without python3.
inline bool AskPython(const std::vector<std::string>& requests,
                      std::vector<std::optional<std::string>>* answers) {
  return suitetest::PythonTable(FormatsScript(), requests, answers);
}

}  // namespace stegotest
