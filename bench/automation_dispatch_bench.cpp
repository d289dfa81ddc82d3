// links: hidecom netkit picwindow appcore jpegcodec picsource pixcore basekit uikit
// The automation server's late binding against its direct calls: ItemCount through Invoke
// and through the interface, and ItemData of a 1 MB item against a plain 1 MB copy.
#include <benchmark/benchmark.h>
#include <string.h>

#include <string>
#include <vector>

#include <windows.h>

#include "hidecom.h"

namespace {

constexpr size_t kMegabyte = 1 << 20;

// A contents object holding one text item of `size` bytes.
ISteganoContents* ContentsWith(size_t size) {
  // COM is initialised once, by the first benchmark that gets here. SUCCEEDED also accepts
  // S_FALSE, the answer when it was initialised already.
  static const bool ready = SUCCEEDED(CoInitialize(nullptr));
  IClassFactory* factory = nullptr;
  ISteganoContents* contents = nullptr;
  // The class factory comes straight from the linked server, so the benchmark needs no
  // registration.
  if (!ready || FAILED(DllGetClassObject(CLSID_SteganoContents, IID_IClassFactory,
                                         reinterpret_cast<void**>(&factory))))
    return nullptr;
  factory->CreateInstance(nullptr, IID_ISteganoContents, reinterpret_cast<void**>(&contents));
  // The factory is released whether or not the object was made; a failure shows as contents still
  // being null. On success the caller owns the one reference and must release it.
  factory->Release();
  if (contents == nullptr) return nullptr;
  const std::vector<OLECHAR> text(size, 'x');
  BSTR data = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
  LONG index = -1;
  contents->AddItem(stgText, data, nullptr, nullptr, &index);
  SysFreeString(data);
  return contents;
}

void BM_ItemCountDirect(benchmark::State& state) {
  ISteganoContents* contents = ContentsWith(16);
  LONG count = 0;
  for (auto _ : state) {
    contents->get_ItemCount(&count);
    benchmark::DoNotOptimize(count);
  }
  contents->Release();
}
BENCHMARK(BM_ItemCountDirect);

void BM_ItemCountLateBound(benchmark::State& state) {
  ISteganoContents* contents = ContentsWith(16);
  // A writable array because LPOLESTR is not const. The mixed case relies on the lookup ignoring
  // case.
  OLECHAR name[] = {'i', 't', 'E', 'M', 'c', 'O', 'U', 'N', 'T', 0};
  LPOLESTR names[] = {name};
  DISPID id = 0;
  // The name is resolved before the loop, so the loop times Invoke alone.
  contents->GetIDsOfNames(GUID_NULL, names, 1, 0, &id);
  DISPPARAMS none = {nullptr, nullptr, 0, 0};
  for (auto _ : state) {
    VARIANT result;
    VariantInit(&result);
    contents->Invoke(id, GUID_NULL, 0, DISPATCH_PROPERTYGET, &none, &result, nullptr, nullptr);
    benchmark::DoNotOptimize(result.lVal);
  }
  contents->Release();
}
BENCHMARK(BM_ItemCountLateBound);

void BM_ItemData1MBLateBound(benchmark::State& state) {
  ISteganoContents* contents = ContentsWith(kMegabyte);
  VARIANT index;
  VariantInit(&index);
  index.vt = VT_I4;
  index.lVal = 0;
  DISPPARAMS params = {&index, nullptr, 1, 0};
  for (auto _ : state) {
    VARIANT result;
    VariantInit(&result);
    // The id is written as a number without a lookup, so it must stay the one the server gives
    // ItemData.
    contents->Invoke(4, GUID_NULL, 0, DISPATCH_PROPERTYGET, &params, &result, nullptr, nullptr);
    benchmark::DoNotOptimize(result.parray);
    // Frees the returned array; without it every pass would leak about 1 MB. The release is part
    // of the measured time.
    VariantClear(&result);
  }
  // Reported as bytes so that the throughput can be set against that of BM_Copy1MB.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kMegabyte));
  contents->Release();
}
BENCHMARK(BM_ItemData1MBLateBound);

// The baseline creates and destroys its array inside the loop, since the late-bound call also pays
// for a new array on every pass. The difference is then the cost of the dispatch and the server's
// own work.
void BM_Copy1MB(benchmark::State& state) {
  const std::vector<char> source(kMegabyte, 'x');
  for (auto _ : state) {
    SAFEARRAY* copy = SafeArrayCreateVector(VT_UI1, 0, kMegabyte);
    memcpy(copy->pvData, source.data(), kMegabyte);
    benchmark::DoNotOptimize(copy->pvData);
    SafeArrayDestroy(copy);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kMegabyte));
}
BENCHMARK(BM_Copy1MB);

}  // namespace

BENCHMARK_MAIN();
