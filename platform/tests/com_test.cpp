// COM basics: initialisation rules per thread, object creation, reference counting and the
// task allocator.
#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "shell/shell_internal.h"
#include "windows.h"

namespace com_test {  // one unity batch may hold several test files

namespace {

// Runs fn on a new thread (a thread with no COM state) and waits for it.
template <class F>
void OnFreshThread(F fn) {
  std::thread t(fn);
  // Joining before returning keeps by-reference captures valid while fn runs and makes its writes
  // visible to the caller. A joinable std::thread that is destroyed instead would terminate the
  // process.
  t.join();
}

// The result comes back as a void pointer, so a caller that passes the address of a typed pointer
// must ask for the riid matching that type.
HRESULT CreateLink(void** out, REFIID riid = IID_IShellLinkA) {
  return CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, riid, out);
}

// The steps share one thread and run in table order, so each expected value depends on the count
// left by the steps before it. S_OK brings the count to 1 and S_FALSE to 2, the two refused calls
// add nothing, and the two uninits bring it back to 0. Reordering or removing a step changes what
// later ones should expect.
TEST(ComInit, CountsPerThreadAndApartmentKind) {
  OnFreshThread([] {
    struct Step {
      const char* what;
      // A plain function pointer is enough because the lambdas capture nothing; the steps affect
      // each other only through the thread's COM state.
      HRESULT (*call)();
      HRESULT expected;
    } steps[] = {
        {"create before init",
         [] {
           // p can stay unset because only the HRESULT is compared and nothing reads the pointer.
           void* p;
           return CreateLink(&p);
         },
         CO_E_NOTINITIALIZED},
        {"first init", [] { return CoInitialize(nullptr); }, S_OK},
        {"second init", [] { return CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); }, S_FALSE},
        {"other kind", [] { return CoInitializeEx(nullptr, COINIT_MULTITHREADED); },
         RPC_E_CHANGED_MODE},
        {"reserved pointer",
         [] {
           // x only supplies a non-null address for the reserved argument.
           int x;
           return CoInitialize(&x);
         },
         E_INVALIDARG},
        {"uninit once",
         [] {
           // CoUninitialize returns nothing, so S_OK merely fills the table's result; the creation
           // step that follows shows the effect.
           CoUninitialize();
           return S_OK;
         },
         S_OK},
        {"still initialised",
         [] {
           void* p = nullptr;
           HRESULT hr = CreateLink(&p);
           // The object is released here so that none is left when the next step drops the count
           // to zero.
           if (p) static_cast<IUnknown*>(p)->Release();
           return hr;
         },
         S_OK},
        {"uninit twice",
         [] {
           // This balances the init that answered S_FALSE: that answer is a success and counts
           // like S_OK.
           CoUninitialize();
           return S_OK;
         },
         S_OK},
        {"create after uninit",
         [] {
           void* p;
           return CreateLink(&p);
         },
         CO_E_NOTINITIALIZED},
        {"extra uninit is harmless",
         [] {
           // The count is already zero and has to stay there, since the next step expects S_OK,
           // the answer to a first initialisation.
           CoUninitialize();
           return S_OK;
         },
         S_OK},
        {"multithreaded now", [] { return CoInitializeEx(nullptr, COINIT_MULTITHREADED); }, S_OK},
        {"apartment refused", [] { return CoInitialize(nullptr); }, RPC_E_CHANGED_MODE},
        {"multithreaded again", [] { return CoInitializeEx(nullptr, COINIT_MULTITHREADED); },
         S_FALSE},
    };
    for (const auto& s : steps) EXPECT_EQ(s.call(), s.expected) << s.what;
    // Two calls balance the S_OK and S_FALSE multithreaded inits; the refused apartment init
    // between them needs none.
    CoUninitialize();
    CoUninitialize();
  });
}

TEST(ComInit, OtherThreadIsNotInitialised) {
  OnFreshThread([] {
    // A failing ASSERT inside the lambda leaves only the lambda, not the whole test body.
    ASSERT_EQ(CoInitialize(nullptr), S_OK);
    HRESULT other = S_OK;
    // The non-null start value proves that the failed call writes null; starting from nullptr, the
    // later check would pass even if the pointer were left alone.
    void* fromOther = reinterpret_cast<void*>(1);
    // The outer thread stays initialised while the inner one runs, so success here would mean that
    // the state leaked between threads.
    OnFreshThread([&] { other = CreateLink(&fromOther); });
    EXPECT_EQ(other, CO_E_NOTINITIALIZED);
    EXPECT_EQ(fromOther, nullptr);
    CoUninitialize();
  });
}

TEST(ComCreate, RulesAndInterfaces) {
  OnFreshThread([] {
    ASSERT_EQ(CoInitialize(nullptr), S_OK);
    const GUID unknownClass = {0x12345678, 0x1234, 0x1234, {1, 2, 3, 4, 5, 6, 7, 8}};
    IUnknown* outer = nullptr;
    // A live object serves as the outer unknown of the aggregation case. It is created before the
    // baseline count is read, so it is part of that baseline and must live until the count is
    // compared again.
    ASSERT_EQ(CreateLink(reinterpret_cast<void**>(&outer), IID_IUnknown), S_OK);
    struct Case {
      const char* what;
      const CLSID* clsid;
      IUnknown* outer;
      DWORD context;
      const IID* iid;
      HRESULT expected;
    } cases[] = {
        {"link", &CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, &IID_IShellLinkA, S_OK},
        {"all contexts", &CLSID_ShellLink, nullptr, CLSCTX_ALL, &IID_IPersistFile, S_OK},
        {"unknown", &CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, &IID_IUnknown, S_OK},
        {"persist", &CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, &IID_IPersist, S_OK},
        {"aggregation", &CLSID_ShellLink, outer, CLSCTX_INPROC_SERVER, &IID_IUnknown,
         CLASS_E_NOAGGREGATION},
        {"local server only", &CLSID_ShellLink, nullptr, CLSCTX_LOCAL_SERVER, &IID_IUnknown,
         REGDB_E_CLASSNOTREG},
        {"unknown class", &unknownClass, nullptr, CLSCTX_ALL, &IID_IUnknown, REGDB_E_CLASSNOTREG},
        {"missing interface", &CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, &IID_IMalloc,
         E_NOINTERFACE},
    };
    const int before = pf::shell::LiveShellLinks();
    for (const auto& c : cases) {
      // Each case starts from a non-null marker, so a failed creation has to clear the pointer
      // itself.
      void* p = reinterpret_cast<void*>(1);
      EXPECT_EQ(CoCreateInstance(*c.clsid, c.outer, c.context, *c.iid, &p), c.expected) << c.what;
      if (SUCCEEDED(c.expected)) {
        ASSERT_NE(p, nullptr) << c.what;
        // Every COM interface begins with the IUnknown methods, so one cast fits all the cases. A
        // result of 0 shows that creation handed out exactly one reference.
        EXPECT_EQ(static_cast<IUnknown*>(p)->Release(), 0u) << c.what;
      } else {
        EXPECT_EQ(p, nullptr) << c.what;
      }
    }
    EXPECT_EQ(pf::shell::LiveShellLinks(), before);  // failed creations leave nothing behind
    EXPECT_EQ(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_ALL, IID_IUnknown, nullptr),
              E_POINTER);
    // The last object goes before CoUninitialize, while COM is still up on this thread.
    outer->Release();
    CoUninitialize();
  });
}

TEST(ComCreate, OneCountForBothInterfacesAndIdentity) {
  // This runs on the test runner's own thread, not a fresh one, so S_FALSE from an earlier
  // initialisation is accepted too.
  ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
  const int before = pf::shell::LiveShellLinks();
  IShellLinkA* link = nullptr;
  ASSERT_EQ(CreateLink(reinterpret_cast<void**>(&link)), S_OK);
  EXPECT_EQ(pf::shell::LiveShellLinks(), before + 1);
  IPersistFile* file = nullptr;
  ASSERT_EQ(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)), S_OK);
  IUnknown* u1 = nullptr;
  IUnknown* u2 = nullptr;
  // COM identity is defined by the IUnknown pointer: link and file may differ in address, but
  // asking either for IUnknown must give the same one.
  ASSERT_EQ(link->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&u1)), S_OK);
  ASSERT_EQ(file->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&u2)), S_OK);
  EXPECT_EQ(u1, u2);  // one identity
  IShellLinkA* back = nullptr;
  ASSERT_EQ(file->QueryInterface(IID_IShellLinkA, reinterpret_cast<void**>(&back)), S_OK);
  EXPECT_EQ(back, link);
  void* none = reinterpret_cast<void*>(1);
  EXPECT_EQ(file->QueryInterface(IID_IClassFactory, &none), E_NOINTERFACE);
  EXPECT_EQ(none, nullptr);
  CLSID clsid;
  EXPECT_EQ(file->GetClassID(&clsid), S_OK);
  EXPECT_TRUE(IsEqualCLSID(clsid, CLSID_ShellLink));
  // Count: link 1, file 1, u1 1, u2 1, back 1.
  EXPECT_EQ(back->Release(), 4u);
  EXPECT_EQ(u2->Release(), 3u);
  EXPECT_EQ(u1->Release(), 2u);
  // link goes before file, so the object has to survive on the reference of its second interface
  // alone, and the live count drops only with the last release.
  EXPECT_EQ(link->Release(), 1u);
  EXPECT_EQ(pf::shell::LiveShellLinks(), before + 1);
  EXPECT_EQ(file->Release(), 0u);
  EXPECT_EQ(pf::shell::LiveShellLinks(), before);
  CoUninitialize();
}

TEST(ComGuids, WellKnownValues) {
  struct Case {
    const GUID* guid;
    DWORD data1;
    WORD data2;
  } cases[] = {{&IID_IUnknown, 0x00000000, 0},     {&IID_IClassFactory, 0x00000001, 0},
               {&IID_IMalloc, 0x00000002, 0},      {&IID_IPersist, 0x0000010C, 0},
               {&IID_IPersistFile, 0x0000010B, 0}, {&IID_IShellLinkA, 0x000214EE, 0},
               {&CLSID_ShellLink, 0x00021401, 0}};
  // All seven identifiers share these last eight bytes and a zero Data3, so the table lists only
  // Data1 and Data2.
  const BYTE tail[8] = {0xC0, 0, 0, 0, 0, 0, 0, 0x46};
  for (const auto& c : cases) {
    EXPECT_EQ(c.guid->Data1, c.data1);
    EXPECT_EQ(c.guid->Data2, c.data2);
    EXPECT_EQ(c.guid->Data3, 0);
    EXPECT_EQ(std::memcmp(c.guid->Data4, tail, 8), 0);
  }
  EXPECT_TRUE(IsEqualIID(IID_IPersist, IID_IPersist));
  // These two differ only in Data1, 0x10C against 0x10B, so a comparison that skipped that field
  // would fail here.
  EXPECT_FALSE(IsEqualIID(IID_IPersist, IID_IPersistFile));
  EXPECT_TRUE(IID_IMalloc == IID_IMalloc);
  EXPECT_TRUE(IID_IMalloc != IID_IUnknown);
}

TEST(ComAllocator, SizesOwnershipAndReallocation) {
  IMalloc* m = nullptr;
  ASSERT_EQ(CoGetMalloc(MEMCTX_TASK, &m), S_OK);
  IMalloc* shell = nullptr;
  ASSERT_EQ(SHGetMalloc(&shell), S_OK);
  EXPECT_EQ(m, shell);  // the one task allocator
  IMalloc* other = reinterpret_cast<IMalloc*>(1);
  EXPECT_EQ(CoGetMalloc(0, &other), E_INVALIDARG);
  EXPECT_EQ(other, nullptr);
  EXPECT_EQ(CoGetMalloc(MEMCTX_TASK, nullptr), E_INVALIDARG);

  auto* p = static_cast<char*>(m->Alloc(10));
  ASSERT_NE(p, nullptr);
  // Nine digits and the terminator fill the ten bytes exactly, which lets the string check after
  // Realloc prove that the contents were kept.
  std::memcpy(p, "012345678", 10);
  EXPECT_EQ(m->GetSize(p), 10u);
  EXPECT_EQ(m->DidAlloc(p), 1);
  int local = 0;
  // DidAlloc has three answers: 1 for its own block, 0 for a foreign address and -1 for null.
  EXPECT_EQ(m->DidAlloc(&local), 0);
  EXPECT_EQ(m->DidAlloc(nullptr), -1);
  EXPECT_EQ(m->GetSize(nullptr), static_cast<SIZE_T>(-1));
  EXPECT_EQ(m->GetSize(&local), static_cast<SIZE_T>(-1));

  // Growing may move the block, so p is replaced by the result and the old address must not be
  // used again.
  p = static_cast<char*>(m->Realloc(p, 4000));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(m->GetSize(p), 4000u);
  EXPECT_STREQ(p, "012345678");
  p = static_cast<char*>(CoTaskMemRealloc(p, 3));  // the functions share the allocator
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(m->GetSize(p), 3u);
  // After this p is kept only to ask whether its address still counts as allocated.
  EXPECT_EQ(m->Realloc(p, 0), nullptr);  // frees
  EXPECT_EQ(m->DidAlloc(p), 0);

  // Unlike Realloc to zero, allocating zero bytes yields a real block that has to be freed.
  void* zero = CoTaskMemAlloc(0);
  ASSERT_NE(zero, nullptr);
  EXPECT_EQ(m->GetSize(zero), 0u);
  m->Free(zero);
  void* fresh = CoTaskMemRealloc(nullptr, 7);
  EXPECT_EQ(m->GetSize(fresh), 7u);
  CoTaskMemFree(fresh);
  CoTaskMemFree(nullptr);
  m->Free(&local);  // not ours: ignored
  m->HeapMinimize();

  IUnknown* u = nullptr;
  ASSERT_EQ(m->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&u)), S_OK);
  EXPECT_EQ(u, static_cast<IUnknown*>(m));
  m->AddRef();
  m->Release();
  // The first Release undoes the AddRef and this one gives back the reference from CoGetMalloc; u
  // and shell then return theirs.
  m->Release();
  u->Release();
  shell->Release();
  void* again = m->Alloc(1);  // the static object still works
  EXPECT_EQ(m->DidAlloc(again), 1);
  m->Free(again);
}

TEST(ComAllocator, ThreadsShareIt) {
  void* blocks[4] = {};
  std::thread workers[4];
  for (int i = 0; i < 4; ++i)
    workers[i] = std::thread([&blocks, i] {
      // Sizes run from 16 to 215 bytes, and each block is freed at once, so the four threads keep
      // entering the allocator together.
      for (int k = 0; k < 200; ++k) CoTaskMemFree(CoTaskMemAlloc(16 + k));
      // Each worker writes only its own slot, so the array needs no lock, and the sizes 32 to 35
      // tell the blocks apart.
      blocks[i] = CoTaskMemAlloc(32 + i);
    });
  // The slots may be read only after every worker has finished.
  for (auto& t : workers) t.join();
  IMalloc* m = nullptr;
  ASSERT_EQ(CoGetMalloc(MEMCTX_TASK, &m), S_OK);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(m->GetSize(blocks[i]), static_cast<SIZE_T>(32 + i));
    // The block was allocated on another thread, so this also covers freeing across threads.
    CoTaskMemFree(blocks[i]);
  }
}

}  // namespace

}  // namespace com_test
