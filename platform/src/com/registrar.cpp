// The registrar: registration scripts (keys, default values and named values, with
// NoRemove / ForceRemove and %NAME% replacements) run against the registry.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "com/com_internal.h"

namespace {

// Turns a script into tokens, the tokens into a tree of roots, keys and values, and walks that
// tree to write or delete registry entries. Tokenize also fills in the replacements, Parser builds
// the tree by recursive descent, and Register or Unregister follows it. The registry is not
// touched until the whole script has parsed, so a malformed script changes nothing. A failed write
// stops registration but leaves earlier entries in place, while removal ignores failures.
enum : int { kNoRemove = 1, kForceRemove = 2 };

struct Value {
  std::string name;  // empty: the key's default value
  bool dword = false;
  // Text in both cases; for a dword it is a number that Assignment has checked and SetValue parses
  // again.
  std::string data;
};

struct Key {
  std::string name;
  int flags = 0;
  std::vector<Value> values;
  std::vector<Key> keys;
};

struct Root {
  HKEY hkey;
  std::vector<Key> keys;
};

struct Token {
  std::string text;
  // A quoted token is plain data: a quoted brace or keyword can serve as a key name and has no
  // effect on the structure.
  bool quoted = false;
  bool Is(const char* word) const { return !quoted && text == word; }
  bool IsWord(const char* word) const {  // keywords ignore case
    return !quoted && text.size() == std::strlen(word) &&
           strncasecmp(text.c_str(), word, text.size()) == 0;
  }
};

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Replaces %NAME% from the table; false for an unknown name or an unclosed %.
bool Replace(const std::string& in, const PfRegistrarReplacement* table, std::string* out) {
  out->clear();
  for (size_t i = 0; i < in.size(); ++i) {
    if (in[i] != '%') {
      out->push_back(in[i]);
      continue;
    }
    size_t end = in.find('%', i + 1);
    if (end == std::string::npos) return false;
    std::string name = in.substr(i + 1, end - i - 1);
    // Continues after the closing %. The inserted value is not scanned again, so a % inside it
    // stays literal.
    i = end;
    // A doubled percent sign stands for one: 100%% gives 100%.
    if (name.empty()) {
      out->push_back('%');
      continue;
    }
    // The table ends at the entry with a null name, and a null table knows no names.
    const PfRegistrarReplacement* r = table;
    while (r && r->name && strcasecmp(r->name, name.c_str()) != 0) ++r;
    if (!r || !r->name) return false;
    out->append(r->value ? r->value : "");
  }
  return true;
}

// Unquoted text ends only at a blank, so braces and = must stand apart: "Key {" gives two tokens,
// "Key{" gives one. Replacement runs on each finished token, so a value with blanks or quotes in
// it, such as a path, cannot split the token.
bool Tokenize(const char* s, const PfRegistrarReplacement* table, std::vector<Token>* tokens) {
  size_t i = 0, n = std::strlen(s);
  while (true) {
    while (i < n && IsBlank(s[i])) ++i;
    if (i >= n) return true;
    Token t;
    std::string raw;
    if (s[i] == '\'') {
      t.quoted = true;
      for (++i;; ++i) {
        if (i >= n) return false;  // unclosed
        if (s[i] == '\'') {
          // A doubled quote inside quoted text is one literal quote: 'it''s' gives it's.
          if (i + 1 < n && s[i + 1] == '\'') {
            raw.push_back('\'');
            ++i;
            continue;
          }
          ++i;
          break;
        }
        raw.push_back(s[i]);
      }
    } else {
      while (i < n && !IsBlank(s[i])) raw.push_back(s[i++]);
    }
    if (!Replace(raw, table, &t.text)) return false;
    tokens->push_back(std::move(t));
  }
}

// Keeps its place in pos_ alone. The token list is held by reference and must outlive the parser
// unchanged, since Next returns pointers into it.
class Parser {
 public:
  explicit Parser(const std::vector<Token>& tokens) : t_(tokens) {}

  bool Script(std::vector<Root>* roots) {
    while (pos_ < t_.size()) {
      Root root{RootKey(t_[pos_++]), {}};
      if (!root.hkey || !Take("{")) return false;
      // Body needs a key to fill, so a temporary one collects the root's children. Values directly
      // under a root are refused, as Root has no place for them.
      Key holder;
      if (!Body(&holder) || !holder.values.empty()) return false;
      root.keys = std::move(holder.keys);
      roots->push_back(std::move(root));
    }
    return true;
  }

 private:
  static HKEY RootKey(const Token& t) {
    if (t.IsWord("HKCR") || t.IsWord("HKEY_CLASSES_ROOT")) return HKEY_CLASSES_ROOT;
    if (t.IsWord("HKCU") || t.IsWord("HKEY_CURRENT_USER")) return HKEY_CURRENT_USER;
    if (t.IsWord("HKLM") || t.IsWord("HKEY_LOCAL_MACHINE")) return HKEY_LOCAL_MACHINE;
    return nullptr;
  }
  const Token* Next() { return pos_ < t_.size() ? &t_[pos_++] : nullptr; }
  bool Peek(const char* word) const { return pos_ < t_.size() && t_[pos_].Is(word); }
  bool Take(const char* word) {
    if (!Peek(word)) return false;
    ++pos_;
    return true;
  }
  // "= s 'text'" or "= d 'number'".
  bool Assignment(Value* v) {
    const Token* type = Next();
    const Token* data = Next();
    if (!type || !data || !(type->IsWord("s") || type->IsWord("d"))) return false;
    v->dword = type->IsWord("d");
    v->data = data->text;
    if (v->dword) {
      char* end = nullptr;
      // Base 0 reads 16, 0x10 and 020 as the same number. The parse must end at the terminator, so
      // 16x is refused.
      std::strtoul(v->data.c_str(), &end, 0);
      if (v->data.empty() || *end) return false;
    }
    return true;
  }
  // Keys and values up to the closing brace.
  bool Body(Key* parent) {
    while (const Token* t = Next()) {
      // Each call consumes its own closing brace; the opening one was already taken by Script or
      // by the recursive call below.
      if (t->Is("}")) return true;
      if (t->Is("{") || t->Is("=")) return false;
      if (t->IsWord("val")) {
        Value v;
        const Token* name = Next();
        if (!name || !Take("=") || !Assignment(&v)) return false;
        v.name = name->text;
        parent->values.push_back(std::move(v));
        continue;
      }
      Key key;
      // The flags may come in either order and add up.
      for (; t && (t->IsWord("NoRemove") || t->IsWord("ForceRemove")); t = Next())
        key.flags |= t->IsWord("NoRemove") ? kNoRemove : kForceRemove;
      // An empty name, which a replacement can produce, would stand for the parent key itself.
      if (!t || t->Is("{") || t->Is("}") || t->Is("=") || t->text.empty()) return false;
      key.name = t->text;
      // The default value and the block are both optional, but the value must come first: Key = s
      // 'text' { ... }.
      if (Take("=")) {
        Value v;
        if (!Assignment(&v)) return false;
        key.values.push_back(std::move(v));
      }
      if (Take("{") && !Body(&key)) return false;
      parent->keys.push_back(std::move(key));
    }
    return false;  // no closing brace
  }

  const std::vector<Token>& t_;
  size_t pos_ = 0;
};

LONG SetValue(HKEY key, const Value& v) {
  if (v.dword) {
    DWORD d = static_cast<DWORD>(std::strtoul(v.data.c_str(), nullptr, 0));
    return RegSetValueExA(key, v.name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&d),
                          sizeof d);
  }
  // The size of REG_SZ data includes the terminating zero.
  return RegSetValueExA(key, v.name.c_str(), 0, REG_SZ,
                        reinterpret_cast<const BYTE*>(v.data.c_str()),
                        static_cast<DWORD>(v.data.size() + 1));
}

bool Register(HKEY parent, const Key& k) {
  // Clears the old tree so that no earlier values or subkeys survive. The result is ignored
  // because the key may not exist yet.
  if (k.flags & kForceRemove) RegDeleteTreeA(parent, k.name.c_str());
  HKEY key = nullptr;
  // Opens the key if it is already there, so without ForceRemove its values that the script does
  // not set are kept.
  if (RegCreateKeyExA(parent, k.name.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                      nullptr) != ERROR_SUCCESS)
    return false;
  bool ok = true;
  // After the first failure && skips the remaining writes, yet control still reaches RegCloseKey.
  for (const Value& v : k.values) ok = ok && SetValue(key, v) == ERROR_SUCCESS;
  for (const Key& child : k.keys) ok = ok && Register(key, child);
  RegCloseKey(key);
  return ok;
}

void Unregister(HKEY parent, const Key& k) {
  // Without NoRemove the whole tree goes, including subkeys the script does not name. With it the
  // key stays, and the walk goes down to remove what the script lists below it.
  if (!(k.flags & kNoRemove)) {
    RegDeleteTreeA(parent, k.name.c_str());
    return;
  }
  HKEY key = nullptr;
  if (RegOpenKeyExA(parent, k.name.c_str(), 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) return;
  // Only named values are deleted; the default value of a kept key stays.
  for (const Value& v : k.values)
    if (!v.name.empty()) RegDeleteValueA(key, v.name.c_str());
  for (const Key& child : k.keys) Unregister(key, child);
  RegCloseKey(key);
}

}  // namespace

PF_EXTERN_C PF_API HRESULT PfRegistrarRunScript(LPCSTR script,
                                                const PfRegistrarReplacement* replacements,
                                                BOOL fRegister) try {
  if (!script) return E_INVALIDARG;
  std::vector<Token> tokens;
  std::vector<Root> roots;
  if (!Tokenize(script, replacements, &tokens) || !Parser(tokens).Script(&roots))
    return E_INVALIDARG;
  for (const Root& root : roots)
    for (const Key& k : root.keys) {
      if (!fRegister)
        Unregister(root.hkey, k);
      else if (!Register(root.hkey, k))
        return REGDB_E_WRITEREGDB;
    }
  return S_OK;
}
PF_BOUNDARY_STATUS(E_OUTOFMEMORY, E_UNEXPECTED)

PF_EXTERN_C PF_API HRESULT PfUpdateRegistryFromResource(HMODULE hModule, UINT nResId,
                                                        BOOL fRegister) try {
  HRSRC res = FindResourceA(hModule, MAKEINTRESOURCEA(nResId), "REGISTRY");
  const void* data = res ? LockResource(LoadResource(hModule, res)) : nullptr;
  if (!data) return E_INVALIDARG;
  // The resource need not end in a zero, so its size bounds the copy before strlen runs on it.
  std::string script(static_cast<const char*>(data), SizeofResource(hModule, res));
  script.resize(std::strlen(script.c_str()));  // up to a zero the resource may end with
  char module[MAX_PATH + 1];
  DWORD n = GetModuleFileNameA(hModule, module, sizeof module);
  // A result as large as the buffer means that the path was cut off.
  if (n == 0 || n >= sizeof module) return E_FAIL;
  // Lets the script write %MODULE% for the module's path; the null entry ends the table for
  // Replace.
  const PfRegistrarReplacement table[] = {{"MODULE", module}, {nullptr, nullptr}};
  return PfRegistrarRunScript(script.c_str(), table, fRegister);
}
PF_BOUNDARY_STATUS(E_OUTOFMEMORY, E_UNEXPECTED)
