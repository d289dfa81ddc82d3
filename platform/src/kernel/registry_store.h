// The registry's tree and its file format (internal). The file is ASCII text:
//
//   IMAGESUITE-REGISTRY 1
//   K "HKEY_CURRENT_USER\Software\Maker" 01DA1234567890AB     a key and its last write time
//   V "Path" 1 "C:%5CProgram%20Files%00"                      a value of that key: name, type,
//                                                              data
//
// Inside quotes every byte below 0x20, from 0x7F up, and '%', '"', '\' is written %XX, so
// Shift-JIS names and binary data survive as bytes and '\' only ever separates key names.
// An empty value name is the key's default value. Keys come before their values and their
// sub-keys; a key line also creates the keys above it.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/types.h"

namespace pf::reg {

struct Value {
  std::string name;  // as first set
  DWORD type = 0;
  std::string data;
};

struct Key {
  std::string name;                                      // as created
  uint64_t lastWrite = 0;                                // FILETIME, 100 ns since 1601
  std::map<std::string, std::unique_ptr<Key>> children;  // by folded name
  std::vector<Value> values;                             // in the order first set
};

enum Root { kLocalMachine, kCurrentUser, kUsers, kRootCount };
extern const char* const kRootNames[kRootCount];

struct Store {
  Key roots[kRootCount];
};

// Limits: the longest key name, value name, value data and file the registry keeps, and the
// deepest key.
constexpr size_t kMaxKeyName = 255;
constexpr size_t kMaxValueName = 16383;
constexpr size_t kMaxValueData = 16u << 20;
constexpr size_t kMaxFileSize = 256u << 20;
constexpr size_t kMaxDepth = 512;

// Reads a registry file. Lines that do not parse are skipped; returns false when the first
// line is not the format's header (the store is then empty).
bool ParseStore(std::string_view bytes, Store& store);
std::string SerializeStore(const Store& store);

// Comparison form of a key or value name (ASCII letters folded, never in a DBCS char).
std::string FoldName(std::string_view name);

}  // namespace pf::reg
