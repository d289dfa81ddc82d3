// In-process servers: the registrar, self-registration through regsvr32, class ids and ProgIDs,
// activation, aggregation and unloading, and IDispatch served from a member table (the test
// server of support/test_server.cpp).
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "platform/typelib.h"
#include "test_server.h"
#include "windows.h"

namespace com_server_test {  // one unity batch may hold several test files

namespace {

// Every key and value under HKEY_CLASSES_ROOT as "path" and "path|name=data" lines.
void Dump(HKEY key, const std::string& path, std::set<std::string>* out) {
  if (!path.empty()) out->insert(path);
  char name[512];
  BYTE data[1024];
  for (DWORD i = 0;; ++i) {
    DWORD nameSize = sizeof name, dataSize = sizeof data, type = 0;
    if (RegEnumValueA(key, i, name, &nameSize, nullptr, &type, data, &dataSize) != ERROR_SUCCESS)
      break;
    std::string value = type == REG_SZ ? std::string(reinterpret_cast<char*>(data))
                                       : "dword:" + std::to_string(*reinterpret_cast<DWORD*>(data));
    out->insert(path + "|" + name + "=" + value);
  }
  for (DWORD i = 0; RegEnumKeyA(key, i, name, sizeof name) == ERROR_SUCCESS; ++i) {
    HKEY child = nullptr;
    ASSERT_EQ(RegOpenKeyExA(key, name, 0, KEY_READ, &child), ERROR_SUCCESS);
    Dump(child, path.empty() ? name : path + "\\" + name, out);
    RegCloseKey(child);
  }
}

std::set<std::string> Classes() {
  std::set<std::string> out;
  Dump(HKEY_CLASSES_ROOT, "", &out);
  return out;
}

std::string BinFolder() {
  char buf[4096];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  std::string exe(buf, n > 0 ? n : 0);
  return exe.substr(0, exe.rfind('/'));
}

int RunTool(const std::string& commandLine) {
  int status = std::system((BinFolder() + "/" + commandLine + " >/dev/null 2>&1").c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string ServerPath() {
  HMODULE h = LoadLibraryA("pftestserver");
  char path[MAX_PATH] = {};
  GetModuleFileNameA(h, path, sizeof path);
  FreeLibrary(h);
  return path;
}

HRESULT CallServer(const char* entry) {
  HMODULE h = LoadLibraryA("pftestserver");
  auto fn = reinterpret_cast<LPFNREGISTERSERVER>(GetProcAddress(h, entry));
  HRESULT hr = fn ? fn() : E_FAIL;
  FreeLibrary(h);
  return hr;
}

std::u16string Text(BSTR b) { return std::u16string(b ? b : u"", SysStringLen(b)); }

TEST(Registrar, RegistersAndRemovesAScript) {
  // A stale value below the ForceRemove key goes at registration; other classes stay.
  ASSERT_EQ(RegSetValueA(HKEY_CLASSES_ROOT, "CLSID\\{0}\\Stale", REG_SZ, "x", 1), ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueA(HKEY_CLASSES_ROOT, "CLSID\\Other", REG_SZ, "kept", 4), ERROR_SUCCESS);
  const char* script = R"(HKCR {
    Pf.Test = s 'it''s' { CLSID = s '{0}' }
    NoRemove CLSID {
      ForceRemove {0} = s 'Test %%1' {
        InprocServer32 = s '%MODULE%' { val ThreadingModel = s 'both'  val Count = d '0x10' }
        ForceRemove 'Programmable'
      }
    }
  })";
  const PfRegistrarReplacement table[] = {{"MODULE", "C:\\lib\\x.so"}, {nullptr, nullptr}};
  std::set<std::string> before = Classes();
  ASSERT_EQ(PfRegistrarRunScript(script, table, TRUE), S_OK);
  std::set<std::string> expected = {"CLSID",
                                    "CLSID\\Other",
                                    "CLSID\\Other|=kept",
                                    "CLSID\\{0}",
                                    "CLSID\\{0}|=Test %1",
                                    "CLSID\\{0}\\InprocServer32",
                                    "CLSID\\{0}\\InprocServer32|=C:\\lib\\x.so",
                                    "CLSID\\{0}\\InprocServer32|ThreadingModel=both",
                                    "CLSID\\{0}\\InprocServer32|Count=dword:16",
                                    "CLSID\\{0}\\Programmable",
                                    "Pf.Test",
                                    "Pf.Test|=it's",
                                    "Pf.Test\\CLSID",
                                    "Pf.Test\\CLSID|={0}"};
  EXPECT_EQ(Classes(), expected);
  ASSERT_EQ(PfRegistrarRunScript(script, table, FALSE), S_OK);
  EXPECT_EQ(Classes(), (std::set<std::string>{"CLSID", "CLSID\\Other", "CLSID\\Other|=kept"}));

  const char* broken[] = {
      "HKCR { A = s 'x' ",         // no closing brace
      "HKCR { A = s '%NOPE%' }",   // unknown replacement
      "HKCR { A = q 'x' }",        // unknown value type
      "HKCR { val A = s 'x' }",    // a value outside any key
      "HKXX { A }",                // unknown root
      "HKCR { A = s 'unclosed }",  // unclosed quote
      "HKCR { A = d 'twelve' }",   // no number
  };
  before = Classes();
  for (const char* s : broken) {
    SCOPED_TRACE(s);
    EXPECT_EQ(PfRegistrarRunScript(s, table, TRUE), E_INVALIDARG);
  }
  EXPECT_EQ(Classes(), before);  // nothing written
}

TEST(ComServer, RegsvrWritesTheScriptAndTypeLibEntriesAndRemovesThem) {
  std::set<std::string> before = Classes();
  ASSERT_EQ(RunTool("regsvr32 pftestserver"), 0);
  std::string module = ServerPath(), folder = module.substr(0, module.rfind('\\'));
  const std::string cls = "CLSID\\{8F7C1E20-5B3A-4C61-9D2E-0A1B2C3D4E01}";
  const std::string lib = "TypeLib\\{8F7C1E20-5B3A-4C61-9D2E-0A1B2C3D4E03}";
  const std::string itf = "Interface\\{8F7C1E20-5B3A-4C61-9D2E-0A1B2C3D4E02}";
  const std::string marshaler = "{00020424-0000-0000-C000-000000000046}";
  std::set<std::string> expected = {"PfTest.Calc.1",
                                    "PfTest.Calc.1|=PfTest Calc",
                                    "PfTest.Calc.1\\CLSID",
                                    "PfTest.Calc.1\\CLSID|={8F7C1E20-5B3A-4C61-9D2E-0A1B2C3D4E01}",
                                    "PfTest.Calc",
                                    "PfTest.Calc|=PfTest Calc",
                                    "PfTest.Calc\\CurVer",
                                    "PfTest.Calc\\CurVer|=PfTest.Calc.1",
                                    "CLSID",
                                    cls,
                                    cls + "|=PfTest Calc",
                                    cls + "\\ProgID",
                                    cls + "\\ProgID|=PfTest.Calc.1",
                                    cls + "\\VersionIndependentProgID",
                                    cls + "\\VersionIndependentProgID|=PfTest.Calc",
                                    cls + "\\Programmable",
                                    cls + "\\InprocServer32",
                                    cls + "\\InprocServer32|=" + module,
                                    cls + "\\InprocServer32|ThreadingModel=both",
                                    cls + "\\TypeLib",
                                    cls + "\\TypeLib|={8F7C1E20-5B3A-4C61-9D2E-0A1B2C3D4E03}",
                                    "TypeLib",
                                    lib,
                                    lib + "\\1.0",
                                    lib + "\\1.0|=PfTestLib 1.0",
                                    lib + "\\1.0\\FLAGS",
                                    lib + "\\1.0\\FLAGS|=0",
                                    lib + "\\1.0\\409",
                                    lib + "\\1.0\\409\\win32",
                                    lib + "\\1.0\\409\\win32|=" + module,
                                    lib + "\\1.0\\HELPDIR",
                                    lib + "\\1.0\\HELPDIR|=" + folder,
                                    "Interface",
                                    itf,
                                    itf + "|=IPfTestCalc",
                                    itf + "\\ProxyStubClsid",
                                    itf + "\\ProxyStubClsid|=" + marshaler,
                                    itf + "\\ProxyStubClsid32",
                                    itf + "\\ProxyStubClsid32|=" + marshaler,
                                    itf + "\\TypeLib",
                                    itf + "\\TypeLib|={8F7C1E20-5B3A-4C61-9D2E-0A1B2C3D4E03}",
                                    itf + "\\TypeLib|Version=1.0"};
  std::set<std::string> added;
  for (const auto& e : Classes())
    if (!before.count(e)) added.insert(e);
  if (before.count("CLSID")) expected.erase("CLSID");
  EXPECT_EQ(added, expected);

  ASSERT_EQ(RunTool("regsvr32 -u pftestserver"), 0);
  std::set<std::string> after = Classes();
  after.erase("CLSID");
  before.erase("CLSID");
  EXPECT_EQ(after, before);
  HKEY key = nullptr;
  EXPECT_EQ(RegOpenKeyExA(HKEY_CLASSES_ROOT, "CLSID", 0, KEY_READ, &key), ERROR_SUCCESS);
  RegCloseKey(key);

  // A Linux path relative to the current folder, as a person types it beside the build.
  const std::string relative =
      "cd " + BinFolder() + "/.. && bin/regsvr32 -s bin/libpftestserver.so >/dev/null 2>&1";
  EXPECT_EQ(WEXITSTATUS(std::system(relative.c_str())), 0);
  EXPECT_EQ(RunTool("regsvr32 -u pftestserver"), 0);

  EXPECT_EQ(RunTool("regsvr32 nosuchserver"), 3);
  EXPECT_EQ(RunTool("regsvr32 pftestmodule"), 4);  // loads, but has no DllRegisterServer
  EXPECT_EQ(RunTool("regsvr32"), 1);
}

class Server : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(CoInitialize(nullptr), S_OK);
    ASSERT_EQ(CallServer("DllRegisterServer"), S_OK);
  }
  void TearDown() override {
    CallServer("DllUnregisterServer");
    CoFreeUnusedLibraries();
    CoUninitialize();
  }
};

TEST_F(Server, ClassIdsAndProgIds) {
  CLSID clsid;
  EXPECT_EQ(CLSIDFromProgID(u"pftest.calc", &clsid), S_OK);  // through CurVer
  EXPECT_EQ(clsid, kClsidTestCalc);
  EXPECT_EQ(CLSIDFromProgID(u"PfTest.Calc.1", &clsid), S_OK);
  EXPECT_EQ(clsid, kClsidTestCalc);
  EXPECT_EQ(CLSIDFromProgID(u"PfTest.None", &clsid), REGDB_E_CLASSNOTREG);
  EXPECT_EQ(CLSIDFromString(u"{8f7c1e20-5b3a-4c61-9d2e-0a1b2c3d4e01}", &clsid), S_OK);
  EXPECT_EQ(clsid, kClsidTestCalc);
  EXPECT_EQ(CLSIDFromString(u"PfTest.Calc", &clsid), S_OK);
  EXPECT_EQ(clsid, kClsidTestCalc);
  for (const char16_t* bad : {u"{8f7c1e20-5b3a-4c61-9d2e-0a1b2c3d4e0}", u"{8f7c1e20x5b3a}",
                              u"{8F7C1E20-5B3A-4C61-9D2E-0A1B2C3D4E0G}", u"nothing"}) {
    EXPECT_EQ(CLSIDFromString(bad, &clsid), CO_E_CLASSSTRING);
    EXPECT_EQ(clsid, GUID_NULL);
  }
  OLECHAR text[39];
  EXPECT_EQ(StringFromGUID2(kClsidTestCalc, text, 38), 0);
  EXPECT_EQ(StringFromGUID2(kClsidTestCalc, text, 39), 39);
  EXPECT_EQ(std::u16string(text), u"{8F7C1E20-5B3A-4C61-9D2E-0A1B2C3D4E01}");
  LPOLESTR progId = nullptr;
  ASSERT_EQ(ProgIDFromCLSID(kClsidTestCalc, &progId), S_OK);
  EXPECT_EQ(std::u16string(progId), u"PfTest.Calc.1");
  CoTaskMemFree(progId);
  EXPECT_EQ(ProgIDFromCLSID(kLibidTest, &progId), REGDB_E_CLASSNOTREG);
}

TEST_F(Server, ActivationErrors) {
  IUnknown* unk = nullptr;
  EXPECT_EQ(CoCreateInstance(kLibidTest, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                             reinterpret_cast<void**>(&unk)),
            REGDB_E_CLASSNOTREG);
  EXPECT_EQ(CoCreateInstance(kClsidTestCalc, nullptr, CLSCTX_LOCAL_SERVER, IID_IUnknown,
                             reinterpret_cast<void**>(&unk)),
            REGDB_E_CLASSNOTREG);
  EXPECT_EQ(CoCreateInstance(kClsidTestCalc, nullptr, CLSCTX_INPROC_SERVER, IID_IClassFactory,
                             reinterpret_cast<void**>(&unk)),
            E_NOINTERFACE);
  EXPECT_EQ(unk, nullptr);
  const char* fake = "CLSID\\{8F7C1E20-5B3A-4C61-9D2E-0A1B2C3D4E09}\\InprocServer32";
  const CLSID fakeId = {
      0x8F7C1E20, 0x5B3A, 0x4C61, {0x9D, 0x2E, 0x0A, 0x1B, 0x2C, 0x3D, 0x4E, 0x09}};
  ASSERT_EQ(RegSetValueA(HKEY_CLASSES_ROOT, fake, REG_SZ, "nosuchserver", 12), ERROR_SUCCESS);
  EXPECT_EQ(CoGetClassObject(fakeId, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                             reinterpret_cast<void**>(&unk)),
            CO_E_DLLNOTFOUND);
  ASSERT_EQ(RegSetValueA(HKEY_CLASSES_ROOT, fake, REG_SZ, "pftestmodule", 12), ERROR_SUCCESS);
  EXPECT_EQ(CoGetClassObject(fakeId, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                             reinterpret_cast<void**>(&unk)),
            CO_E_ERRORINDLL);
  RegDeleteTreeA(HKEY_CLASSES_ROOT, "CLSID\\{8F7C1E20-5B3A-4C61-9D2E-0A1B2C3D4E09}");
  CoUninitialize();
  EXPECT_EQ(CoCreateInstance(kClsidTestCalc, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                             reinterpret_cast<void**>(&unk)),
            CO_E_NOTINITIALIZED);
  ASSERT_EQ(CoInitialize(nullptr), S_OK);
}

// An outer object that aggregates the calculator and counts its own references.
struct Outer final : IUnknown {
  ULONG refs = 1;
  IUnknown* inner = nullptr;
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    if (riid == IID_IUnknown) return *ppv = this, ++refs, S_OK;
    return inner->QueryInterface(riid, ppv);
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
  ULONG STDMETHODCALLTYPE Release() override { return --refs; }
};

TEST_F(Server, AggregationAndUnloading) {
  Outer outer;
  EXPECT_EQ(CoCreateInstance(kClsidTestCalc, &outer, CLSCTX_INPROC_SERVER, IID_IDispatch,
                             reinterpret_cast<void**>(&outer.inner)),
            CLASS_E_NOAGGREGATION);
  ASSERT_EQ(CoCreateInstance(kClsidTestCalc, &outer, CLSCTX_INPROC_SERVER, IID_IUnknown,
                             reinterpret_cast<void**>(&outer.inner)),
            S_OK);
  IDispatch* disp = nullptr;
  ASSERT_EQ(outer.QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&disp)), S_OK);
  EXPECT_EQ(outer.refs, 2u);  // the inner object's interfaces count on the outer object
  IUnknown* identity = nullptr;
  ASSERT_EQ(disp->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity)), S_OK);
  EXPECT_EQ(identity, static_cast<IUnknown*>(&outer));
  identity->Release();
  disp->Release();
  EXPECT_EQ(outer.refs, 1u);

  CoFreeUnusedLibraries();  // an object is alive: the server stays
  EXPECT_NE(GetModuleHandleA("pftestserver"), nullptr);
  outer.inner->Release();
  CoFreeUnusedLibraries();
  EXPECT_EQ(GetModuleHandleA("pftestserver"), nullptr);
}

// A late-bound call: arguments in call order (reversed into rgvarg), named ones after.
struct Call {
  IDispatch* disp;
  std::vector<VARIANT> args;
  std::vector<DISPID> named;
  UINT argErr = 12345;
  HRESULT Run(DISPID id, WORD flags, VARIANT* result) {
    std::vector<VARIANT> rg(args.rbegin(), args.rend());
    DISPPARAMS dp = {rg.data(), named.data(), static_cast<UINT>(rg.size()),
                     static_cast<UINT>(named.size())};
    if (!named.empty()) {  // named arguments come first in rgvarg, in the given order
      std::vector<VARIANT> ordered(args.end() - named.size(), args.end());
      std::vector<VARIANT> positional(args.begin(), args.end() - named.size());
      rg.assign(ordered.begin(), ordered.end());
      rg.insert(rg.end(), positional.rbegin(), positional.rend());
      dp.rgvarg = rg.data();
    }
    VariantInit(result);
    return disp->Invoke(id, GUID_NULL, 0, flags, &dp, result, nullptr, &argErr);
  }
};

VARIANT L(LONG v) {
  VARIANT x;
  VariantInit(&x);
  x.vt = VT_I4;
  x.lVal = v;
  return x;
}
VARIANT S(const char16_t* s) {
  VARIANT x;
  VariantInit(&x);
  x.vt = VT_BSTR;
  x.bstrVal = SysAllocString(s);
  return x;
}
VARIANT Missing() {
  VARIANT x;
  VariantInit(&x);
  x.vt = VT_ERROR;
  x.scode = DISP_E_PARAMNOTFOUND;
  return x;
}
VARIANT B(bool v) {
  VARIANT x;
  VariantInit(&x);
  x.vt = VT_BOOL;
  x.boolVal = v ? VARIANT_TRUE : VARIANT_FALSE;
  return x;
}

TEST_F(Server, LateBoundCallsThroughTheMemberTable) {
  IDispatch* disp = nullptr;
  CLSID clsid;
  ASSERT_EQ(CLSIDFromProgID(u"PfTest.Calc", &clsid), S_OK);
  ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch,
                             reinterpret_cast<void**>(&disp)),
            S_OK);
  LPOLESTR names[] = {const_cast<LPOLESTR>(u"dEsCrIbE"), const_cast<LPOLESTR>(u"EXTRA"),
                      const_cast<LPOLESTR>(u"text"), const_cast<LPOLESTR>(u"nope")};
  DISPID ids[4];
  EXPECT_EQ(disp->GetIDsOfNames(GUID_NULL, names, 3, 0, ids), S_OK);
  EXPECT_EQ(ids[0], 4);
  EXPECT_EQ(ids[1], 2);
  EXPECT_EQ(ids[2], 1);
  EXPECT_EQ(disp->GetIDsOfNames(GUID_NULL, names + 3, 1, 0, ids), DISP_E_UNKNOWNNAME);
  EXPECT_EQ(ids[0], DISPID_UNKNOWN);

  struct Case {
    const char* name;
    DISPID id;
    WORD flags;
    std::vector<VARIANT> args;
    std::vector<DISPID> named;
    HRESULT hr;
    const char16_t* result;  // the result as text (VT_BSTR conversion); null: VT_EMPTY
    int argErr;              // the argument a failure names; -1: none
  };
  const WORD kMethod = DISPATCH_METHOD, kGet = DISPATCH_PROPERTYGET | DISPATCH_METHOD;
  std::vector<Case> cases = {
      {"Add defaults c", 1, kMethod, {L(1), L(2)}, {}, S_OK, u"13", -1},
      {"Add all", 1, kMethod, {L(1), L(2), L(3)}, {}, S_OK, u"6", -1},
      {"Add text for a long", 1, kMethod, {S(u"3"), L(4)}, {}, S_OK, u"17", -1},
      {"Add missing marker", 1, kMethod, {L(1), L(2), Missing()}, {}, S_OK, u"13", -1},
      {"Add empty optional", 1, kMethod, {L(1), L(2), VARIANT{}}, {}, S_OK, u"13", -1},
      {"Add not a number", 1, kMethod, {S(u"x"), L(4)}, {}, DISP_E_TYPEMISMATCH, nullptr, 1},
      {"Add too few", 1, kMethod, {L(1)}, {}, DISP_E_PARAMNOTOPTIONAL, nullptr, -1},
      {"Add required marker",
       1,
       kMethod,
       {Missing(), L(1)},
       {},
       DISP_E_PARAMNOTOPTIONAL,
       nullptr,
       1},
      {"Add too many", 1, kMethod, {L(1), L(2), L(3), L(4)}, {}, DISP_E_BADPARAMCOUNT, nullptr, -1},
      {"Add overflow", 1, kMethod, {S(u"99999999999"), L(4)}, {}, DISP_E_OVERFLOW, nullptr, 1},
      {"Add as a put",
       1,
       DISPATCH_PROPERTYPUT,
       {L(1), L(2)},
       {},
       DISP_E_MEMBERNOTFOUND,
       nullptr,
       -1},
      {"unknown id", 99, kMethod, {}, {}, DISP_E_MEMBERNOTFOUND, nullptr, -1},
      {"Describe defaults", 4, kMethod, {B(true)}, {}, S_OK, u"T|dflt|10:missing", -1},
      {"Describe all", 4, kMethod, {B(false), S(u"abc"), L(5)}, {}, S_OK, u"F|abc|03", -1},
      {"Describe named extra", 4, kMethod, {S(u"1"), L(7)}, {2}, S_OK, u"T|dflt|03", -1},
      {"Describe named twice", 4, kMethod, {B(true), L(7)}, {0}, DISP_E_PARAMNOTFOUND, nullptr, 0},
      {"Name put", 2, DISPATCH_PROPERTYPUT, {S(u"名前")}, {DISPID_PROPERTYPUT}, S_OK, nullptr, -1},
      {"Name get", 2, kGet, {}, {}, S_OK, u"名前", -1},
      {"Name as a method", 2, kMethod, {}, {}, DISP_E_MEMBERNOTFOUND, nullptr, -1},
      {"Item put",
       3,
       DISPATCH_PROPERTYPUT,
       {L(1), S(u"one")},
       {DISPID_PROPERTYPUT},
       S_OK,
       nullptr,
       -1},
      {"Item get", 3, kGet, {L(1)}, {}, S_OK, u"one", -1},
      {"Item outside", 3, kGet, {L(9)}, {}, S_FALSE, nullptr, -1},
      {"Twice by value", 6, kMethod, {L(21)}, {}, DISP_E_TYPEMISMATCH, nullptr, -1},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    Call call{disp, c.args, c.named};
    VARIANT result;
    EXPECT_EQ(call.Run(c.id, c.flags, &result), c.hr);
    if (c.argErr >= 0) {
      EXPECT_EQ(call.argErr, static_cast<UINT>(c.argErr));
    }
    if (c.result) {
      VARIANT text;
      VariantInit(&text);
      ASSERT_EQ(VariantChangeType(&text, &result, 0, VT_BSTR), S_OK);
      EXPECT_EQ(Text(text.bstrVal), std::u16string(c.result));
      VariantClear(&text);
    } else {
      EXPECT_EQ(result.vt, VT_EMPTY);
    }
    VariantClear(&result);
    for (auto& a : c.args) VariantClear(&a);
  }

  // References: a variable passed by reference, a byte array back.
  LONG value = 21;
  VARIANT ref;
  VariantInit(&ref);
  ref.vt = VT_BYREF | VT_I4;
  ref.plVal = &value;
  Call twice{disp, {ref}, {}};
  VARIANT result;
  ASSERT_EQ(twice.Run(6, DISPATCH_METHOD, &result), S_OK);
  EXPECT_EQ(value, 42);
  VARIANT held = S(u"held");
  VARIANT refVariant;
  VariantInit(&refVariant);
  refVariant.vt = VT_BYREF | VT_VARIANT;
  refVariant.pvarVal = &held;
  Call put{disp, {L(0), refVariant}, {DISPID_PROPERTYPUT}};
  ASSERT_EQ(put.Run(3, DISPATCH_PROPERTYPUT, &result), S_OK);
  Call get{disp, {L(0)}, {}};
  ASSERT_EQ(get.Run(3, DISPATCH_PROPERTYGET, &result), S_OK);
  ASSERT_EQ(result.vt, VT_BSTR);
  EXPECT_EQ(Text(result.bstrVal), u"held");
  EXPECT_NE(result.bstrVal, held.bstrVal);  // the object kept its own copy
  VariantClear(&result);
  VariantClear(&held);
  // A reference to an array reaches a VARIANT parameter as the array itself.
  SAFEARRAY* array = SafeArrayCreateVector(VT_UI1, 0, 2);
  VARIANT refArray;
  VariantInit(&refArray);
  refArray.vt = VT_BYREF | VT_ARRAY | VT_UI1;
  refArray.pparray = &array;
  Call putArray{disp, {L(2), refArray}, {DISPID_PROPERTYPUT}};
  ASSERT_EQ(putArray.Run(3, DISPATCH_PROPERTYPUT, &result), S_OK);
  Call getArray{disp, {L(2)}, {}};
  ASSERT_EQ(getArray.Run(3, DISPATCH_PROPERTYGET, &result), S_OK);
  EXPECT_EQ(result.vt, VT_ARRAY | VT_UI1);
  VariantClear(&result);
  SafeArrayDestroy(array);
  Call bytes{disp, {L(3)}, {}};
  ASSERT_EQ(bytes.Run(5, DISPATCH_METHOD, &result), S_OK);
  ASSERT_EQ(result.vt, VT_ARRAY | VT_UI1);
  ASSERT_EQ(result.parray->rgsabound[0].cElements, 3u);
  EXPECT_EQ(static_cast<BYTE*>(result.parray->pvData)[2], 2);
  VariantClear(&result);
  // Without a result variant the member's result is freed (ASan: no leak).
  DISPPARAMS none = {nullptr, nullptr, 0, 0};
  EXPECT_EQ(disp->Invoke(2, GUID_NULL, 0, DISPATCH_PROPERTYGET, &none, nullptr, nullptr, nullptr),
            S_OK);
  disp->Release();
}

TEST_F(Server, TypeInfoDescribesTheTable) {
  IDispatch* disp = nullptr;
  ASSERT_EQ(CoCreateInstance(kClsidTestCalc, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch,
                             reinterpret_cast<void**>(&disp)),
            S_OK);
  ITypeInfo* ti = nullptr;
  ASSERT_EQ(disp->GetTypeInfo(0, 0, &ti), S_OK);
  TYPEATTR* attr = nullptr;
  ASSERT_EQ(ti->GetTypeAttr(&attr), S_OK);
  EXPECT_EQ(attr->guid, kIidTestCalc);
  EXPECT_EQ(attr->typekind, TKIND_DISPATCH);
  EXPECT_EQ(attr->cFuncs, 8);
  EXPECT_TRUE(attr->wTypeFlags & TYPEFLAG_FDUAL);
  ti->ReleaseTypeAttr(attr);

  FUNCDESC* fd = nullptr;
  ASSERT_EQ(ti->GetFuncDesc(0, &fd), S_OK);  // Add
  EXPECT_EQ(fd->memid, 1);
  EXPECT_EQ(fd->invkind, INVOKE_FUNC);
  EXPECT_EQ(fd->funckind, FUNC_DISPATCH);
  EXPECT_EQ(fd->cParams, 3);
  EXPECT_EQ(fd->cParamsOpt, 1);
  EXPECT_EQ(fd->elemdescFunc.tdesc.vt, VT_I4);
  const PARAMDESC& c = fd->lprgelemdescParam[2].paramdesc;
  EXPECT_EQ(c.wParamFlags, PARAMFLAG_FIN | PARAMFLAG_FOPT | PARAMFLAG_FHASDEFAULT);
  ASSERT_NE(c.pparamdescex, nullptr);
  EXPECT_EQ(c.pparamdescex->varDefaultValue.lVal, 10);
  ti->ReleaseFuncDesc(fd);
  ASSERT_EQ(ti->GetFuncDesc(6, &fd), S_OK);  // Bytes: a byte array back
  EXPECT_EQ(fd->elemdescFunc.tdesc.vt, VT_SAFEARRAY);
  EXPECT_EQ(fd->elemdescFunc.tdesc.lptdesc->vt, VT_UI1);
  ti->ReleaseFuncDesc(fd);
  ASSERT_EQ(ti->GetFuncDesc(7, &fd), S_OK);  // Twice: a pointer parameter
  EXPECT_EQ(fd->lprgelemdescParam[0].tdesc.vt, VT_PTR);
  EXPECT_EQ(fd->lprgelemdescParam[0].tdesc.lptdesc->vt, VT_I4);
  ti->ReleaseFuncDesc(fd);
  EXPECT_EQ(ti->GetFuncDesc(8, &fd), TYPE_E_ELEMENTNOTFOUND);

  BSTR names[6] = {};
  UINT count = 0;
  ASSERT_EQ(ti->GetNames(1, names, 6, &count), S_OK);
  ASSERT_EQ(count, 4u);
  EXPECT_EQ(Text(names[0]), u"Add");
  EXPECT_EQ(Text(names[3]), u"c");
  for (UINT i = 0; i < count; ++i) SysFreeString(names[i]);
  BSTR name = nullptr, doc = nullptr;
  ASSERT_EQ(ti->GetDocumentation(1, &name, &doc, nullptr, nullptr), S_OK);
  EXPECT_EQ(Text(name), u"Add");
  EXPECT_EQ(Text(doc), u"足し算。");  // the table's Shift-JIS text
  SysFreeString(name);
  SysFreeString(doc);
  ASSERT_EQ(ti->GetDocumentation(MEMBERID_NIL, &name, nullptr, nullptr, nullptr), S_OK);
  EXPECT_EQ(Text(name), u"IPfTestCalc");
  SysFreeString(name);
  EXPECT_EQ(ti->GetDocumentation(77, &name, nullptr, nullptr, nullptr), TYPE_E_ELEMENTNOTFOUND);
  EXPECT_EQ(ti->GetRefTypeOfImplType(0, nullptr), E_NOTIMPL);
  ti->Release();
  disp->Release();
}

// A library table as an ITypeLib: its interfaces (whose type information names the library
// again) and its enumerations, whose constants a script reads by name.
TEST(TypeLib, InterfacesAndEnumerationsOfATable) {
  static const GUID kLib = {0x1234, 0x5678, 0x9ABC, {1, 2, 3, 4, 5, 6, 7, 8}};
  static const GUID kItf = {0x4321, 0x8765, 0xCBA9, {8, 7, 6, 5, 4, 3, 2, 1}};
  static const PfDispInterface kItfTable = {"IThing", &kItf, "IThing Interface", 0, nullptr};
  static const PfDispInterface* const kItfs[] = {&kItfTable};
  static const PfDispConstant kColours[] = {
      {"pfRed", 1, "赤"}, {"PFGREEN", 2, nullptr}, {"pfBlue", -4, "青"}};
  static const PfDispEnum kEnums[] = {{"PfColour", "色", 3, kColours},
                                      {"PfNothing", nullptr, 0, nullptr}};
  static const PfDispTypeLib kTable = {"ThingLib", &kLib, 2, 1, 0x411, "ThingLib 2.1", 1, kItfs};
  ITypeLib* lib = nullptr;
  ASSERT_EQ(PfCreateDispTypeLib(&kTable, 2, kEnums, 0, nullptr, &lib), S_OK);
  ITypeLib* again = nullptr;
  ASSERT_EQ(PfCreateDispTypeLib(&kTable, 2, kEnums, 0, nullptr, &again), S_OK);
  EXPECT_EQ(again, lib);  // one object per table
  again->Release();
  EXPECT_EQ(PfCreateDispTypeLib(nullptr, 0, nullptr, 0, nullptr, &again), E_INVALIDARG);
  EXPECT_EQ(PfCreateDispTypeLib(&kTable, 1, nullptr, 0, nullptr, &again), E_INVALIDARG);

  ASSERT_EQ(lib->GetTypeInfoCount(), 3u);
  TYPEKIND kinds[3] = {};
  for (UINT i = 0; i < 3; ++i) ASSERT_EQ(lib->GetTypeInfoType(i, &kinds[i]), S_OK);
  EXPECT_EQ(kinds[0], TKIND_DISPATCH);
  EXPECT_EQ(kinds[1], TKIND_ENUM);
  EXPECT_EQ(kinds[2], TKIND_ENUM);
  EXPECT_EQ(lib->GetTypeInfoType(3, &kinds[0]), TYPE_E_ELEMENTNOTFOUND);
  TLIBATTR* la = nullptr;
  ASSERT_EQ(lib->GetLibAttr(&la), S_OK);
  EXPECT_EQ(la->guid, kLib);
  EXPECT_EQ(la->lcid, 0x411u);
  EXPECT_EQ(la->wMajorVerNum, 2);
  EXPECT_EQ(la->wMinorVerNum, 1);
  lib->ReleaseTLibAttr(la);
  BSTR name = nullptr, doc = nullptr;
  ASSERT_EQ(lib->GetDocumentation(-1, &name, &doc, nullptr, nullptr), S_OK);
  EXPECT_EQ(Text(name), u"ThingLib");
  EXPECT_EQ(Text(doc), u"ThingLib 2.1");
  SysFreeString(name);
  SysFreeString(doc);
  ASSERT_EQ(lib->GetDocumentation(1, &name, &doc, nullptr, nullptr), S_OK);
  EXPECT_EQ(Text(name), u"PfColour");
  EXPECT_EQ(Text(doc), u"色");
  SysFreeString(name);
  SysFreeString(doc);
  EXPECT_EQ(lib->GetDocumentation(3, &name, nullptr, nullptr, nullptr), TYPE_E_ELEMENTNOTFOUND);

  // The interface: found by its id, the same object as by index, and it names its library.
  ITypeInfo* itf = nullptr;
  ITypeInfo* byIndex = nullptr;
  ASSERT_EQ(lib->GetTypeInfoOfGuid(kItf, &itf), S_OK);
  ASSERT_EQ(lib->GetTypeInfo(0, &byIndex), S_OK);
  EXPECT_EQ(itf, byIndex);
  byIndex->Release();
  EXPECT_EQ(lib->GetTypeInfoOfGuid(kLib, &byIndex), TYPE_E_ELEMENTNOTFOUND);
  ITypeLib* container = nullptr;
  UINT index = 99;
  ASSERT_EQ(itf->GetContainingTypeLib(&container, &index), S_OK);
  EXPECT_EQ(container, lib);
  EXPECT_EQ(index, 0u);
  container->Release();
  ITypeInfo* alone = nullptr;  // the table's information outside a library knows none
  ASSERT_EQ(PfCreateDispTypeInfo(&kItfTable, &alone), S_OK);
  EXPECT_NE(alone, itf);
  EXPECT_EQ(alone->GetContainingTypeLib(&container, &index), E_NOTIMPL);
  alone->Release();
  itf->Release();

  // The enumeration: its constants with values, names and help, found by name without case.
  ITypeInfo* colours = nullptr;
  ASSERT_EQ(lib->GetTypeInfo(1, &colours), S_OK);
  TYPEATTR* ta = nullptr;
  ASSERT_EQ(colours->GetTypeAttr(&ta), S_OK);
  EXPECT_EQ(ta->typekind, TKIND_ENUM);
  EXPECT_EQ(ta->cVars, 3);
  EXPECT_EQ(ta->cFuncs, 0);
  colours->ReleaseTypeAttr(ta);
  const struct {
    const char16_t* name;
    LONG value;
    const char16_t* help;
  } kWanted[] = {{u"pfRed", 1, u"赤"}, {u"PFGREEN", 2, u""}, {u"pfBlue", -4, u"青"}};
  for (UINT i = 0; i < 3; ++i) {
    VARDESC* vd = nullptr;
    ASSERT_EQ(colours->GetVarDesc(i, &vd), S_OK);
    EXPECT_EQ(vd->varkind, VAR_CONST);
    ASSERT_NE(vd->lpvarValue, nullptr);
    EXPECT_EQ(vd->lpvarValue->vt, VT_I4);
    EXPECT_EQ(vd->lpvarValue->lVal, kWanted[i].value);
    BSTR names[2] = {};
    UINT count = 0;
    ASSERT_EQ(colours->GetNames(vd->memid, names, 2, &count), S_OK);
    ASSERT_EQ(count, 1u);
    EXPECT_EQ(Text(names[0]), kWanted[i].name);
    SysFreeString(names[0]);
    ASSERT_EQ(colours->GetDocumentation(vd->memid, nullptr, &doc, nullptr, nullptr), S_OK);
    EXPECT_EQ(Text(doc), kWanted[i].help);
    SysFreeString(doc);
    MEMBERID found = 0;
    OLECHAR upper[16] = {};
    for (int k = 0; kWanted[i].name[k]; ++k)
      upper[k] = kWanted[i].name[k] >= u'a' ? kWanted[i].name[k] - 32 : kWanted[i].name[k];
    LPOLESTR one[] = {upper};
    ASSERT_EQ(colours->GetIDsOfNames(one, 1, &found), S_OK);
    EXPECT_EQ(found, vd->memid);
    colours->ReleaseVarDesc(vd);
  }
  VARDESC* vd = nullptr;
  EXPECT_EQ(colours->GetVarDesc(3, &vd), TYPE_E_ELEMENTNOTFOUND);
  OLECHAR unknown[] = u"pfPurple";
  LPOLESTR one[] = {unknown};
  MEMBERID found = 0;
  EXPECT_EQ(colours->GetIDsOfNames(one, 1, &found), DISP_E_UNKNOWNNAME);
  ASSERT_EQ(colours->GetContainingTypeLib(&container, &index), S_OK);
  EXPECT_EQ(container, lib);
  EXPECT_EQ(index, 1u);
  container->Release();
  colours->Release();
  ITypeInfo* nothing = nullptr;
  ASSERT_EQ(lib->GetTypeInfo(2, &nothing), S_OK);
  ASSERT_EQ(nothing->GetTypeAttr(&ta), S_OK);
  EXPECT_EQ(ta->cVars, 0);
  nothing->ReleaseTypeAttr(ta);
  nothing->Release();
  EXPECT_EQ(lib->GetTypeInfo(3, &nothing), TYPE_E_ELEMENTNOTFOUND);
  EXPECT_EQ(lib->Release(), 0u);
}

// A table's classes follow its interfaces and enumerations: each is found by its id, names its
// library, and gives its interfaces (the first the default) as the library's type information.
TEST(TypeLib, ClassesOfATableAndTheirInterfaces) {
  static const GUID kLib = {0x2234, 0x5678, 0x9ABC, {1, 2, 3, 4, 5, 6, 7, 8}};
  static const GUID kItfA = {0x5321, 0x8765, 0xCBA9, {8, 7, 6, 5, 4, 3, 2, 1}};
  static const GUID kItfB = {0x6321, 0x8765, 0xCBA9, {8, 7, 6, 5, 4, 3, 2, 1}};
  static const CLSID kOne = {0x7321, 0x8765, 0xCBA9, {8, 7, 6, 5, 4, 3, 2, 1}};
  static const CLSID kTwo = {0x8321, 0x8765, 0xCBA9, {8, 7, 6, 5, 4, 3, 2, 1}};
  static const PfDispInterface kA = {"IA", &kItfA, "IA Interface", 0, nullptr};
  static const PfDispInterface kB = {"IB", &kItfB, "IB Interface", 0, nullptr};
  static const PfDispInterface kStranger = {"IC", &kItfB, nullptr, 0, nullptr};
  static const PfDispInterface* const kItfs[] = {&kA, &kB};
  static const PfDispInterface* const kOneImplements[] = {&kB};
  static const PfDispInterface* const kTwoImplements[] = {&kA, &kB};
  static const PfDispInterface* const kWrong[] = {&kStranger};
  static const PfDispConstant kConstants[] = {{"pfOne", 1, nullptr}};
  static const PfDispEnum kEnums[] = {{"PfNumbers", nullptr, 1, kConstants}};
  static const PfDispClass kClasses[] = {
      {"One", &kOne, "One Class", TYPEFLAG_FCANCREATE, 1, kOneImplements},
      {"Two", &kTwo, nullptr, 0, 2, kTwoImplements}};
  static const PfDispClass kBadClasses[] = {{"Bad", &kOne, nullptr, 0, 1, kWrong}};
  static const PfDispTypeLib kTable = {"ClassLib", &kLib, 1, 0, 0x409, "ClassLib 1.0", 2, kItfs};
  ITypeLib* lib = nullptr;
  EXPECT_EQ(PfCreateDispTypeLib(&kTable, 1, kEnums, 1, kBadClasses, &lib), E_INVALIDARG);
  EXPECT_EQ(PfCreateDispTypeLib(&kTable, 1, kEnums, 1, nullptr, &lib), E_INVALIDARG);
  ASSERT_EQ(PfCreateDispTypeLib(&kTable, 1, kEnums, 2, kClasses, &lib), S_OK);
  ASSERT_EQ(lib->GetTypeInfoCount(), 5u);
  const TYPEKIND kKinds[] = {TKIND_DISPATCH, TKIND_DISPATCH, TKIND_ENUM, TKIND_COCLASS,
                             TKIND_COCLASS};
  for (UINT i = 0; i < 5; ++i) {
    TYPEKIND kind{};
    ASSERT_EQ(lib->GetTypeInfoType(i, &kind), S_OK);
    EXPECT_EQ(kind, kKinds[i]) << i;
  }
  BSTR name = nullptr, doc = nullptr;
  ASSERT_EQ(lib->GetDocumentation(4, &name, &doc, nullptr, nullptr), S_OK);
  EXPECT_EQ(Text(name), u"Two");
  EXPECT_EQ(Text(doc), u"");
  SysFreeString(name);
  SysFreeString(doc);
  EXPECT_EQ(lib->GetDocumentation(5, &name, nullptr, nullptr, nullptr), TYPE_E_ELEMENTNOTFOUND);

  const struct {
    const CLSID* clsid;
    UINT index;
    WORD flags;
    std::vector<const GUID*> interfaces;
  } kWanted[] = {{&kOne, 3, TYPEFLAG_FCANCREATE, {&kItfB}}, {&kTwo, 4, 0, {&kItfA, &kItfB}}};
  for (const auto& w : kWanted) {
    SCOPED_TRACE(w.index);
    ITypeInfo* c = nullptr;
    ASSERT_EQ(lib->GetTypeInfoOfGuid(*w.clsid, &c), S_OK);
    TYPEATTR* ta = nullptr;
    ASSERT_EQ(c->GetTypeAttr(&ta), S_OK);
    EXPECT_EQ(ta->typekind, TKIND_COCLASS);
    EXPECT_EQ(ta->guid, *w.clsid);
    EXPECT_EQ(ta->wTypeFlags, w.flags);
    EXPECT_EQ(ta->cFuncs, 0);
    ASSERT_EQ(size_t{ta->cImplTypes}, w.interfaces.size());
    c->ReleaseTypeAttr(ta);
    ITypeLib* container = nullptr;
    UINT index = 99;
    ASSERT_EQ(c->GetContainingTypeLib(&container, &index), S_OK);
    EXPECT_EQ(container, lib);
    EXPECT_EQ(index, w.index);
    container->Release();
    for (UINT k = 0; k < w.interfaces.size(); ++k) {
      INT flags = -1;
      ASSERT_EQ(c->GetImplTypeFlags(k, &flags), S_OK);
      EXPECT_EQ(flags, k == 0 ? IMPLTYPEFLAG_FDEFAULT : 0);
      HREFTYPE ref = 0;
      ASSERT_EQ(c->GetRefTypeOfImplType(k, &ref), S_OK);
      ITypeInfo* itf = nullptr;
      ASSERT_EQ(c->GetRefTypeInfo(ref, &itf), S_OK);
      ITypeInfo* same = nullptr;  // the library's own information of the interface
      ASSERT_EQ(lib->GetTypeInfoOfGuid(*w.interfaces[k], &same), S_OK);
      EXPECT_EQ(itf, same);
      same->Release();
      itf->Release();
    }
    HREFTYPE ref = 0;
    INT flags = 0;
    EXPECT_EQ(c->GetRefTypeOfImplType(static_cast<UINT>(w.interfaces.size()), &ref),
              TYPE_E_ELEMENTNOTFOUND);
    EXPECT_EQ(c->GetImplTypeFlags(static_cast<UINT>(w.interfaces.size()), &flags),
              TYPE_E_ELEMENTNOTFOUND);
    ITypeInfo* none = nullptr;
    EXPECT_EQ(c->GetRefTypeInfo(2, &none), TYPE_E_ELEMENTNOTFOUND);  // the enumeration's index
    EXPECT_EQ(none, nullptr);
    FUNCDESC* fd = nullptr;
    EXPECT_EQ(c->GetFuncDesc(0, &fd), TYPE_E_ELEMENTNOTFOUND);
    c->Release();
  }
  EXPECT_EQ(lib->Release(), 0u);
}

}  // namespace

}  // namespace com_server_test
