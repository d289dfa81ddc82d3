// A small script host for automation servers, as a script language reaches them: objects are
// created by ProgID and used only through IDispatch (GetIDsOfNames, then Invoke), never
// through a server's own header.
//
// One statement a line; "#" starts a comment line.
//   x = create "hidecom.Stegano"      an object by ProgID (CoCreateInstance, IID_IDispatch)
//   n = x.Member(arg, ...)            a call (DISPATCH_METHOD | DISPATCH_PROPERTYGET)
//   c = x.Member                      a property get (or a call without arguments)
//   x.Member(arg, ...) := value       a property put (DISPID_PROPERTYPUT)
//   x.Member(arg, ...)                a call whose result is dropped
//   assert a == b / assert a != b     compares two values
//   save value "path"                 writes a byte array to a file
// Values: "text" (UTF-8, \" and \\ escapes), integers, variables, `file "path"` (the file's
// bytes as an array of VT_UI1), `missing` (an optional argument left out), `empty`, and
// a member call or property get as above. An omitted argument may also be left empty
// between commas. Every Invoke's HRESULT is kept in the variable `hr` (an integer), the
// argument index of a failed one in `argerr` (a failed call is no script error: its value is
// empty), and the thread's last error just after it (cleared before it) in `lasterror`, as a
// script's LastDllError. Comparisons: arrays by their bytes, texts by their characters, other
// values as 64-bit integers.
#pragma once

#include <ctype.h>
#include <stdio.h>
#include <string.h>

#include <map>
#include <string>
#include <vector>

#include <windows.h>

#include "platform/oleauto.h"

namespace dispscript {

class Host {
 public:
  Host() = default;
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;
  ~Host() {
    for (auto& [name, value] : vars_) VariantClear(&value);
  }

  // Runs the script: "" when every line ran and every assert held, else the first failure
  // ("line N: ...").
  std::string Run(const std::string& script) {
    size_t start = 0;
    int number = 0;
    while (start <= script.size()) {
      size_t end = script.find('\n', start);
      if (end == std::string::npos) end = script.size();
      ++number;
      line_ = script.substr(start, end - start);
      at_ = 0;
      error_.clear();
      Statement();
      if (!error_.empty())
        return "line " + std::to_string(number) + ": " + error_ + " in `" + line_ + "`";
      start = end + 1;
    }
    return "";
  }

  // A variable's value (VT_EMPTY when unknown); the host keeps ownership.
  const VARIANT& Var(const std::string& name) { return vars_[name]; }
  void SetText(const std::string& name, const std::string& utf8) {
    VARIANT v = Text(utf8);
    Assign(name, &v);
  }
  // A variable's bytes (an array of VT_UI1), empty otherwise.
  std::vector<BYTE> Bytes(const std::string& name) { return BytesOf(vars_[name]); }

 private:
  static VARIANT Text(const std::string& utf8) {
    VARIANT v;
    VariantInit(&v);
    const int n =
        MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    v.vt = VT_BSTR;
    v.bstrVal = SysAllocStringLen(nullptr, static_cast<UINT>(n));
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), v.bstrVal, n);
    return v;
  }
  static VARIANT Int(LONGLONG value) {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_I4;
    v.lVal = static_cast<LONG>(value);
    return v;
  }
  static std::vector<BYTE> BytesOf(const VARIANT& v) {
    const SAFEARRAY* a = (v.vt & VT_ARRAY) ? ((v.vt & VT_BYREF) ? *v.pparray : v.parray) : nullptr;
    if (a == nullptr) return {};
    const BYTE* p = static_cast<const BYTE*>(a->pvData);
    return std::vector<BYTE>(p, p + a->rgsabound[0].cElements * a->cbElements);
  }
  void Assign(const std::string& name, VARIANT* value) {
    VariantClear(&vars_[name]);
    vars_[name] = *value;
  }

  // ---- lexing ----
  void Space() {
    while (at_ < line_.size() && (line_[at_] == ' ' || line_[at_] == '\t' || line_[at_] == '\r'))
      ++at_;
  }
  bool Peek(const char* token) {
    Space();
    return line_.compare(at_, strlen(token), token) == 0;
  }
  bool Take(const char* token) {
    if (!Peek(token)) return false;
    at_ += strlen(token);
    return true;
  }
  std::string Word() {
    Space();
    const size_t from = at_;
    while (at_ < line_.size() &&
           (isalnum(static_cast<unsigned char>(line_[at_])) || line_[at_] == '_'))
      ++at_;
    return line_.substr(from, at_ - from);
  }
  bool Quoted(std::string* out) {
    if (!Take("\"")) return false;
    out->clear();
    while (at_ < line_.size() && line_[at_] != '"') {
      if (line_[at_] == '\\' && at_ + 1 < line_.size() &&
          (line_[at_ + 1] == '"' || line_[at_ + 1] == '\\'))
        ++at_;  // \" and \\; any other backslash stands for itself
      *out += line_[at_++];
    }
    if (at_ >= line_.size()) return Fail("unterminated text");
    ++at_;
    return true;
  }
  bool Fail(const std::string& what) {
    if (error_.empty()) error_ = what;
    return false;
  }

  // ---- statements ----
  void Statement() {
    Space();
    if (at_ >= line_.size() || line_[at_] == '#') return;
    const size_t start = at_;
    const std::string first = Word();
    if (first == "assert") return Assert();
    if (first == "save") return Save();
    if (!first.empty() && Take("=") && !Peek("=")) {
      VARIANT v;
      if (Value(&v)) Assign(first, &v);
      return End();
    }
    at_ = start;
    VARIANT v;
    if (Value(&v, true)) VariantClear(&v);
    End();
  }
  void End() {
    Space();
    if (error_.empty() && at_ < line_.size()) Fail("unexpected text");
  }
  void Assert() {
    VARIANT a, b;
    if (!Value(&a)) return;
    const bool equal = Take("==");
    if (!equal && !Take("!=")) {
      VariantClear(&a);
      Fail("== or != expected");
      return;
    }
    if (!Value(&b)) {
      VariantClear(&a);
      return;
    }
    if (Same(a, b) != equal)
      Fail("assertion failed: " + Show(a) + (equal ? " != " : " == ") + Show(b));
    VariantClear(&a);
    VariantClear(&b);
    End();
  }
  void Save() {
    VARIANT v;
    std::string path;
    if (!Value(&v)) return;
    if (!Quoted(&path)) {
      VariantClear(&v);
      Fail("file name expected");
      return;
    }
    const std::vector<BYTE> bytes = BytesOf(v);
    VariantClear(&v);
    FILE* f = fopen(path.c_str(), "wb");
    if (f == nullptr) return (void)Fail("cannot write " + path);
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
    End();
  }

  static bool IsText(const VARIANT& v) { return v.vt == VT_BSTR; }
  static std::string Utf8(BSTR s) {
    const int n = WideCharToMultiByte(CP_UTF8, 0, s, static_cast<int>(SysStringLen(s)), nullptr, 0,
                                      nullptr, nullptr);
    std::string out(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, s, static_cast<int>(SysStringLen(s)), out.data(), n, nullptr,
                        nullptr);
    return out;
  }
  static bool Number(const VARIANT& v, LONGLONG* out) {
    switch (v.vt) {
      case VT_I2:
        *out = v.iVal;
        return true;
      case VT_BOOL:
        *out = v.boolVal;
        return true;
      case VT_I4:
      case VT_INT:
      case VT_ERROR:
        *out = v.lVal;
        return true;
      case VT_UI1:
        *out = v.bVal;
        return true;
      case VT_UI4:
      case VT_UINT:
        *out = v.ulVal;
        return true;
      case VT_I8:
        *out = v.llVal;
        return true;
      case VT_EMPTY:
        *out = 0;
        return true;
      default:
        return false;
    }
  }
  static std::string Show(const VARIANT& v) {
    LONGLONG n;
    if (IsText(v)) return "\"" + Utf8(v.bstrVal) + "\"";
    if (v.vt & VT_ARRAY) return "array of " + std::to_string(BytesOf(v).size()) + " bytes";
    if (Number(v, &n)) return std::to_string(n);
    return "variant of type " + std::to_string(v.vt);
  }
  static bool Same(const VARIANT& a, const VARIANT& b) {
    if ((a.vt & VT_ARRAY) || (b.vt & VT_ARRAY)) return BytesOf(a) == BytesOf(b);
    if (IsText(a) || IsText(b))
      return IsText(a) && IsText(b) && SysStringLen(a.bstrVal) == SysStringLen(b.bstrVal) &&
             memcmp(a.bstrVal, b.bstrVal, 2 * SysStringLen(a.bstrVal)) == 0;
    LONGLONG x, y;
    if (Number(a, &x) && Number(b, &y)) return x == y;
    if (a.vt == VT_DISPATCH && b.vt == VT_DISPATCH) return a.pdispVal == b.pdispVal;
    return false;
  }

  // ---- values ----
  bool Value(VARIANT* out, bool statement = false) {
    VariantInit(out);
    std::string text;
    Space();
    if (Peek("\"")) {
      if (!Quoted(&text)) return false;
      *out = Text(text);
      return true;
    }
    if (at_ < line_.size() &&
        (isdigit(static_cast<unsigned char>(line_[at_])) || line_[at_] == '-')) {
      size_t used = 0;
      const LONGLONG n = std::stoll(line_.substr(at_), &used);
      at_ += used;
      *out = Int(n);
      return true;
    }
    const std::string word = Word();
    if (word.empty()) return Fail("value expected");
    if (word == "create") {
      if (!Quoted(&text)) return Fail("ProgID expected");
      return Create(text, out);
    }
    if (word == "file") {
      if (!Quoted(&text)) return Fail("file name expected");
      return ReadFile(text, out);
    }
    if (word == "missing") {
      out->vt = VT_ERROR;
      out->scode = DISP_E_PARAMNOTFOUND;
      return true;
    }
    if (word == "empty") return true;
    if (!Take(".")) {
      if (vars_.count(word) == 0) return Fail("unknown variable " + word);
      return SUCCEEDED(VariantCopy(out, &vars_[word])) || Fail("cannot copy " + word);
    }
    return Member(word, out, statement);
  }

  bool Create(const std::string& progId, VARIANT* out) {
    VARIANT id = Text(progId);
    CLSID clsid;
    HRESULT hr = CLSIDFromProgID(id.bstrVal, &clsid);
    VariantClear(&id);
    IDispatch* object = nullptr;
    if (SUCCEEDED(hr))
      hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch,
                            reinterpret_cast<void**>(&object));
    SetHr(hr, 0);
    if (FAILED(hr)) return Fail("cannot create " + progId + ": " + Hex(hr));
    out->vt = VT_DISPATCH;
    out->pdispVal = object;
    return true;
  }

  bool ReadFile(const std::string& path, VARIANT* out) {
    FILE* f = fopen(path.c_str(), "rb");
    if (f == nullptr) return Fail("cannot read " + path);
    std::vector<BYTE> bytes;
    BYTE chunk[65536];
    size_t n;
    while ((n = fread(chunk, 1, sizeof chunk, f)) > 0) bytes.insert(bytes.end(), chunk, chunk + n);
    fclose(f);
    SAFEARRAY* a = SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(bytes.size()));
    if (a == nullptr) return Fail("no memory");
    if (!bytes.empty()) memcpy(a->pvData, bytes.data(), bytes.size());
    out->vt = VT_ARRAY | VT_UI1;
    out->parray = a;
    return true;
  }

  static std::string Hex(HRESULT hr) {
    char text[16];
    snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(hr));
    return text;
  }
  void SetHr(HRESULT hr, UINT argErr) {
    VARIANT v = Int(hr);
    Assign("hr", &v);
    v = Int(argErr);
    Assign("argerr", &v);
  }

  // object.Member[(args)] [:= value]
  bool Member(const std::string& objectName, VARIANT* out, bool statement) {
    const std::string name = Word();
    if (name.empty()) return Fail("member name expected");
    auto found = vars_.find(objectName);
    if (found == vars_.end() || found->second.vt != VT_DISPATCH ||
        found->second.pdispVal == nullptr)
      return Fail(objectName + " is no object");
    IDispatch* object = found->second.pdispVal;
    std::vector<VARIANT> args;  // in call order
    auto clear = [&] {
      for (VARIANT& a : args) VariantClear(&a);
    };
    if (Take("(")) {
      if (!Take(")")) {
        do {
          VARIANT a;
          VariantInit(&a);
          if (Peek(",") || Peek(")")) {
            a.vt = VT_ERROR;
            a.scode = DISP_E_PARAMNOTFOUND;
          } else if (!Value(&a)) {
            clear();
            return false;
          }
          args.push_back(a);
        } while (Take(","));
        if (!Take(")")) {
          clear();
          return Fail(") expected");
        }
      }
    }
    WORD flags = DISPATCH_METHOD | DISPATCH_PROPERTYGET;
    DISPID putId = DISPID_PROPERTYPUT;
    bool put = false;
    if (statement && Take(":=")) {
      VARIANT value;
      if (!Value(&value)) {
        clear();
        return false;
      }
      args.push_back(value);
      flags = DISPATCH_PROPERTYPUT;
      put = true;
    }
    std::vector<WCHAR> wide(name.begin(), name.end());
    wide.push_back(0);
    LPOLESTR names[1] = {wide.data()};
    DISPID id = 0;
    HRESULT hr = object->GetIDsOfNames(GUID_NULL, names, 1, 0, &id);
    if (FAILED(hr)) {  // kept in `hr`; the script asserts what it expects
      clear();
      SetHr(hr, 0);
      return true;
    }
    std::vector<VARIANT> reversed(args.rbegin(), args.rend());
    DISPPARAMS params = {reversed.data(), put ? &putId : nullptr,
                         static_cast<UINT>(reversed.size()), put ? 1u : 0u};
    EXCEPINFO exception{};
    UINT argErr = 0;
    // The object stays alive through the call even when the call replaces its variable.
    object->AddRef();
    SetLastError(ERROR_SUCCESS);
    hr = object->Invoke(id, GUID_NULL, 0, flags, &params, put ? nullptr : out, &exception, &argErr);
    const DWORD lastError = GetLastError();
    object->Release();
    clear();
    SetHr(hr, argErr);
    VARIANT v = Int(static_cast<LONG>(lastError));
    Assign("lasterror", &v);
    return true;
  }

  std::map<std::string, VARIANT> vars_;
  std::string line_, error_;
  size_t at_ = 0;
};

}  // namespace dispscript
