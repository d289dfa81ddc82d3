// Stegano: the cover picture's members (files, capacity, embedding, probing, extraction, the
// dialogs and the browser cache).
#include "stegano.h"

#include <string.h>

#include <algorithm>

#include "contents.h"
#include "netkit.h"
#include "url.h"

namespace hidecom {

namespace {

// Holds one cover picture, hides byte streams in it, detects them and takes them out again.
// Current() joins the cover's header and bits, which come from a file or from a script; embedding
// works on a converted copy, the result, which Shown() prefers for saving, probing and extracting.
// The functions in b_ do the pixel and JPEG work and are tested for null before use. Replacing the
// cover drops the result, the remembered stream and the cached capacities together, because they
// describe the old picture.
constexpr char kStreamName[] = "PQ00.00.03";
constexpr char kViewerProgram[] = "hidestarter.exe";

// A kqAlloc block freed at the end of its scope. Freeing it keeps the thread's last error
// (kqFree's unlock clears it), so the error of a failed write before reaches the caller.
struct Block {
  BYTE* p = nullptr;
  ~Block() {
    const DWORD error = GetLastError();
    kqFree(p);
    SetLastError(error);
  }
};

// A Shift-JIS password from an optional BSTR: false when it does not convert.
struct Password {
  std::string text;
  bool ok;
  // A null or empty BSTR gives kNone, so ok stays true and the object stands for "no password"; a
  // failed conversion is kept apart from that, so a mistyped password cannot turn into none.
  explicit Password(BSTR s) : ok(ToAnsi(s, &text) != Text::kBad) {}
  DWORD Length() const { return static_cast<DWORD>(text.size()); }
  LPCSTR Text() const { return text.empty() ? nullptr : text.c_str(); }
  // The same 0 or 1 goes to the capacity query and to the embedding call, so the room is measured
  // for the kind of stream that is then written.
  int Flag() const { return text.empty() ? 0 : 1; }
};

// Rows are padded to 32 bits: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32 = 4 double words,
// so 16 bytes. The 64-bit type matters because 30000 x 30000 pixels of 24 bits already take
// 2,700,000,000 bytes, more than an int holds.
int64_t RowsBytes(const BITMAPINFOHEADER* h) {
  const int64_t stride = (static_cast<int64_t>(h->biBitCount) * h->biWidth + 31) / 32 * 4;
  return stride * h->biHeight * h->biPlanes;
}

// The checks of a header a script hands in: 40 bytes at least, biSize 40, one plane, a
// positive size within the image core's limit and a bit count of 1, 4, 8, 16 or 24.
bool AcceptableHeader(const BYTE* data, ULONG count) {
  // This test comes before the copy because ByteArray also accepts an empty array, whose data
  // pointer may be null.
  if (count < sizeof(BITMAPINFOHEADER)) return false;
  BITMAPINFOHEADER h;
  memcpy(&h, data, sizeof h);
  const int bits = h.biBitCount;
  // A negative height marks a top-down picture in the DIB format; it is refused here, and with it
  // a negative result of RowsBytes that would pass the size limit.
  return h.biSize == sizeof h && h.biPlanes == 1 && h.biWidth > 0 && h.biHeight > 0 &&
         (bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24) &&
         RowsBytes(&h) <= DIBALLOC_MAXBYTES;
}

// A kqAlloc copy of a script header: 40 bytes and the whole table region, zero past the given
// bytes.
BYTE* CopyHeader(const BYTE* data, ULONG count, size_t* size) {
  // The caller must have passed the data through AcceptableHeader: 40 bytes are read here without
  // a look at count, and the bit count decides the size of the block.
  BITMAPINFOHEADER h;
  memcpy(&h, data, sizeof h);
  *size = sizeof h + TableRegion(h.biBitCount);
  BYTE* copy = nullptr;
  if (!kqAlloc(nullptr, static_cast<int>(*size), &copy)) return nullptr;
  // The smaller size wins. A 1-bit header has a region of 40 + 8 = 48 bytes, so of a 60-byte array
  // 48 are kept, while a 44-byte array gives 44 and the last 4 stay as kqAlloc left them. Holding
  // the whole region lets later readers index the full colour table.
  memcpy(copy, data, std::min<size_t>(count, *size));
  return copy;
}

// A cipher of StgSecurity: none, IDEA or CAST-128. The stream's header keeps the cipher as a
// code the reader acts on, so no other value is ever written.
bool KnownSecurity(StgSecurity security) {
  return security == stgSecurityNone || security == stgSecurityIDEA || security == stgSecurityCAST;
}

// The cast through LONG_PTR widens the 32-bit value a script can pass to the size of a handle.
// With 0 the dialog belongs to whatever window is in the foreground.
HWND Owner(LONG window) {
  return window != 0 ? reinterpret_cast<HWND>(static_cast<LONG_PTR>(window))
                     : GetForegroundWindow();
}

}  // namespace

// Packs the algorithm and the plane count into the engine's single method number: stgRgbLsb with 3
// planes gives 13, stgIndex8 with 3 planes gives 83. The plane count is ignored for stgRgbAuto and
// stgRgbConjyu. The number may be written even when the count is out of range, so callers must
// test the return value before using it.
bool EngineMethod(LONG algorithm, LONG planes, int* method) {
  switch (algorithm) {
    case stgRgbAuto:
      *method = STEGO_METHOD_AUTO;
      return true;
    case stgRgbLsb:
      *method = 10 + planes;
      return planes >= 1 && planes <= 8;
    case stgRgbConjyu:
      *method = STEGO_METHOD_BPCS;
      return true;
    case stgIndex4:
      *method = 40 + planes;
      return planes >= 1 && planes <= 3;
    case stgIndex8:
      *method = 80 + planes;
      return planes >= 1 && planes <= 7;
    default:
      return false;
  }
}

// The bytes that follow the 40-byte header: 8 for 1 bit, 64 for 4 bits, 1024 for 8 bits, 131072
// for 16 bits and none for 24.
size_t TableRegion(int bitCount) {
  if (bitCount <= 8) return (size_t{1} << bitCount) * 4;
  return bitCount == 16 ? 0x20000 : 0;
}

bool Stegano::Picture::Complete() const {
  // The engine calls get a header and a pointer to the bits but no length, so this is where the
  // buffer is held against the size the header claims. It matters most when the two halves come
  // from different sources. The null tests must stay first, since the rest reads through header.
  return header != nullptr && bits != nullptr && header->biWidth > 0 && header->biHeight > 0 &&
         header->biPlanes == 1 && RowsBytes(header) <= static_cast<int64_t>(bitsLength);
}

Stegano::Stegano(IUnknown* outer) : Dual(outer, &kSteganoInterface, IID_IStegano) {
  // The address of a function in this binary leads to the server's own module; the main program's
  // module would give the folder of the script host.
  hidesetup::Prepare(PfModuleFromAddress(reinterpret_cast<const void*>(&TableRegion)), &folders_);
  // Both contents objects stand alone, outside any aggregate. CreateObject clears the pointer
  // before it tries, so a failure leaves null, which the members that use it test for.
  CreateObject<Contents>(nullptr, IID_ISteganoContents, reinterpret_cast<void**>(&embedContents_));
  CreateObject<Contents>(nullptr, IID_ISteganoContents,
                         reinterpret_cast<void**>(&extractContents_));
  hidebind::Bind(&b_);
}

Stegano::~Stegano() {
  // The picture blocks are freed while the application core that Prepare initialised is still
  // running; IPI_Exit then balances that IPI_Initialize.
  Reset();
  IPI_Exit();
  // This gives up just the object's own reference: a script that fetched the contents through the
  // property holds another and can go on using them.
  if (embedContents_ != nullptr) embedContents_->Release();
  if (extractContents_ != nullptr) extractContents_->Release();
}

Stegano::Picture Stegano::Current() const {
  Picture p;
  // The header and the bits are chosen separately, so a script may replace one half and keep the
  // other from the file. A script header whose copy failed gives null here and does not fall back
  // to the file's header.
  p.header = headerSource_ == 1 ? reinterpret_cast<BITMAPINFOHEADER*>(scriptHeader_) : readHeader_;
  if (bitsSource_ == 1) {
    p.bits = scriptBits_;
    p.bitsLength = scriptBitsSize_;
  } else if (readHeader_ != nullptr) {
    p.bits = readBits_;
    // The file reader reports no length, so it is worked out from the header that came with the
    // bits. This holds for the file's bits even when the script has supplied another header, and
    // Complete() then compares the two.
    p.bitsLength = static_cast<size_t>(RowsBytes(readHeader_));
  }
  return p;
}

Stegano::Picture Stegano::Shown() const {
  // MakeResult sets resultHeader_ before anything is embedded, so a result can exist although the
  // embedding after it was refused. The returned pointers are borrowed and go stale at the next
  // FreeResult or Reset.
  if (resultHeader_ == nullptr) return Current();
  return {resultHeader_, resultBits_, static_cast<size_t>(RowsBytes(resultHeader_))};
}

void Stegano::FreeResult() {
  DIB_Free(resultHeader_, resultBits_);
  resultHeader_ = nullptr;
  resultBits_ = nullptr;
  // The remembered stream belongs to this result alone; kept any longer, WriteCarried could put it
  // into a file of another picture.
  carried_ = Carried{};
}

// Called whenever the cover's header or bits change, since both capacities were measured on the
// old pixels.
void Stegano::ClearCaches() { cache_ = lossyCache_ = Cache{}; }

// Returns the object to the state without a picture. The pointers are cleared after freeing
// because the next load and the destructor call this again, and the sources go back to 0 so that
// Current() looks at the file's picture.
void Stegano::Reset() {
  DIB_Free(readHeader_, readBits_);
  FreeResult();
  kqFree(scriptHeader_);
  kqFree(scriptBits_);
  readHeader_ = nullptr;
  readBits_ = nullptr;
  scriptHeader_ = scriptBits_ = nullptr;
  scriptHeaderSize_ = scriptBitsSize_ = 0;
  headerSource_ = bitsSource_ = 0;
  ClearCaches();
}

// ---- contents and image properties ----

HRESULT Stegano::get_EmbedContents(ISteganoContents** pVal) {
  if (pVal == nullptr) return E_POINTER;
  *pVal = embedContents_;
  // Without a contents object the property reads as null with S_FALSE; otherwise the caller gets a
  // reference of its own to release.
  if (*pVal == nullptr) return S_FALSE;
  (*pVal)->AddRef();
  return S_OK;
}

HRESULT Stegano::get_ExtractContents(ISteganoContents** pVal) {
  if (pVal == nullptr) return E_POINTER;
  *pVal = extractContents_;
  if (*pVal == nullptr) return S_FALSE;
  (*pVal)->AddRef();
  return S_OK;
}

HRESULT Stegano::get_BitmapInfo(VARIANT* pVal) {
  if (pVal == nullptr) return E_POINTER;
  VariantInit(pVal);
  const BITMAPINFOHEADER* h = resultHeader_ != nullptr ? resultHeader_ : Current().header;
  if (h == nullptr) return S_FALSE;
  // Script headers hold their whole region; the image core's hold 40 bytes and the table of
  // 8 bits and fewer. Bytes beyond what the block holds are given as zero.
  const size_t size = h->biSize + TableRegion(h->biBitCount);
  // The pointer comparison tells a script header from one of the image core. For a 16-bit picture
  // read from a file, size is 40 + 131072 = 131112 but held is 40, so copying size bytes would run
  // past the block.
  const size_t held =
      reinterpret_cast<const BYTE*>(h) == scriptHeader_
          ? scriptHeaderSize_
          : sizeof(BITMAPINFOHEADER) + (h->biBitCount <= 8 ? TableRegion(h->biBitCount) : 0);
  if (!ByteVariant(nullptr, size, pVal)) return E_OUTOFMEMORY;
  memcpy(pVal->parray->pvData, h, std::min(size, held));
  return S_OK;
}

HRESULT Stegano::put_BitmapInfo(VARIANT newVal) {
  const BYTE* data = nullptr;
  ULONG count = 0;
  // Everything is checked before the first change, so a refused header leaves the picture, the
  // result and the caches as they were.
  if (!ByteArray(newVal, &data, &count) || !AcceptableHeader(data, count)) return S_FALSE;
  // From here on the script's header is the source, even if the copy below fails; the picture is
  // then incomplete until a header is set or an image is read.
  headerSource_ = 1;
  kqFree(scriptHeader_);
  ClearCaches();
  FreeResult();
  scriptHeader_ = CopyHeader(data, count, &scriptHeaderSize_);
  if (scriptHeader_ == nullptr) scriptHeaderSize_ = 0;
  return scriptHeader_ != nullptr ? S_OK : S_FALSE;
}

HRESULT Stegano::get_BitmapBits(VARIANT* pVal) {
  if (pVal == nullptr) return E_POINTER;
  VariantInit(pVal);
  const Picture p = Shown();
  // The header is not needed here: script bits can be read back before any header is set, at the
  // length they were given.
  if (p.bits == nullptr) return S_FALSE;
  return ByteVariant(p.bits, p.bitsLength, pVal) ? S_OK : E_OUTOFMEMORY;
}

HRESULT Stegano::put_BitmapBits(VARIANT newVal) {
  const BYTE* data = nullptr;
  ULONG count = 0;
  // The length is not compared with the header, because a script may set the two properties in
  // either order. Complete() makes that comparison when the picture is used.
  if (!ByteArray(newVal, &data, &count) || count > DIBALLOC_MAXBYTES) return S_FALSE;
  bitsSource_ = 1;
  kqFree(scriptBits_);
  // Cleared before the allocation, so that a failure leaves no pointer to the freed block.
  scriptBits_ = nullptr;
  scriptBitsSize_ = 0;
  ClearCaches();
  FreeResult();
  if (!kqAlloc(nullptr, static_cast<int>(count), &scriptBits_)) return S_FALSE;
  if (count > 0) memcpy(scriptBits_, data, count);
  scriptBitsSize_ = count;
  return S_OK;
}

// ---- capacity ----

template <class Measure>
HRESULT Stegano::Capacity(Cache* cache, StgAlgorithm algorithm, LONG planes, StgPassword password,
                          LONG* out, Measure measure) {
  if (out == nullptr) return E_POINTER;
  int method = 0;
  // An algorithm or plane count outside the table reads as -1, while a measurement that fails
  // reads as 0; both return S_FALSE.
  if (!EngineMethod(algorithm, planes, &method)) {
    *out = -1;
    return S_FALSE;
  }
  // A match on the algorithm alone is enough because the entries stored below are of kinds that
  // ignore the plane count. The match on the method serves explicit requests after an automatic
  // one: if the engine settled on 13 for stgRgbAuto, a later stgRgbLsb with 3 planes is answered
  // from the cache. A stored value of 0 is measured again.
  if (cache->password == password && cache->value > 0 &&
      (cache->algorithm == algorithm || cache->method == method)) {
    *out = cache->value;
    return S_OK;
  }
  const int value = measure(password, &method);
  if (value < 0) {
    *out = 0;
    return S_FALSE;
  }
  *out = value;
  // Plane-dependent algorithms are not stored: an entry for stgRgbLsb with 3 planes would also
  // match a request with 4 planes by its algorithm. For stgRgbAuto the stored method is the one
  // measure wrote back, and Embed reads it from there.
  if (algorithm == stgRgbAuto || algorithm == stgRgbConjyu)
    *cache = Cache{value, algorithm, method, password};
  return S_OK;
}

HRESULT Stegano::get_MaxEmbedSize(StgAlgorithm Algo, LONG MapBitsCount, StgPassword UsePassword,
                                  LONG* pVal) {
  // The cover is measured, not the result, because MakeResult starts each embedding from the cover
  // again.
  return Capacity(&cache_, Algo, MapBitsCount, UsePassword, pVal, [&](int password, int* method) {
    const Picture p = Current();
    if (b_.kqStego_GetMaxEmbedSize == nullptr) return -1;
    // An incomplete picture has room for 0 bytes, which is an answer and returns S_OK; the -1
    // above means that nothing could be measured.
    return p.Complete() ? b_.kqStego_GetMaxEmbedSize(p.header, p.bits, password, method) : 0;
  });
}

int Stegano::LossyCapacity(int password, int* method) {
  const Picture p = Current();
  if (!p.Complete() || b_.kqStego_WriteFile == nullptr || b_.kqStego_ReadFile == nullptr ||
      b_.kqStego_GetMaxEmbedSize == nullptr || b_.JPEG_StegoGetCapacity == nullptr)
    return -1;
  char folder[MAX_PATH], name[MAX_PATH];
  const DWORD n = GetTempPathA(sizeof folder, folder);
  // GetTempPathA returns the size it needs when the buffer is too small, hence the upper test.
  // GetTempFileNameA creates the file when its number is 0, so every way out after this line has
  // to pass DeleteFileA.
  if (n == 0 || n >= sizeof folder || !GetTempFileNameA(folder, "THV", 0, name)) return -1;
  int capacity = -1;
  BITMAPINFOHEADER* h = nullptr;
  void* bits = nullptr;
  // JPEG changes the pixels, so the picture is written and read back, and the room is measured in
  // what survives the compression.
  if (b_.kqStego_WriteFile(nullptr, name, IMGTYPE_JPEG, p.header, p.bits, nullptr) == 1 &&
      b_.kqStego_ReadFile(nullptr, name, IMGTYPE_JPEG, 0, 0, &h, &bits) == 1) {
    // This call comes before the container's query because it may replace an automatic method in
    // *method with the one chosen, and that query needs the final number.
    capacity = b_.kqStego_GetMaxEmbedSize(h, static_cast<BYTE*>(bits), password, method);
    HANDLE file = CreateFileA(name, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    MemFile* jpeg =
        file != INVALID_HANDLE_VALUE ? kqAllocFileMem(MEMFILE_HANDLE, file, 0) : nullptr;
    const int carrier = jpeg != nullptr
                            ? b_.JPEG_StegoGetCapacity(jpeg, static_cast<WORD>(*method),
                                                       static_cast<WORD>(password), 1, kStreamName)
                            : -1;
    // The memory file works through the handle, so it is released before the handle is closed.
    if (jpeg != nullptr) kqFreeFileMem(jpeg);
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    // The stream has to fit both places: room for 5000 bytes in the pixels and 3000 in the
    // container gives 3000. If the container cannot be queried, the whole measurement fails.
    capacity = carrier < 0 ? -1 : std::min(capacity, carrier);
  }
  DIB_Free(h, static_cast<BYTE*>(bits));
  DeleteFileA(name);
  return capacity;
}

HRESULT Stegano::get_MaxEmbedSizeAsLossyImageFile(StgAlgorithm Algo, LONG MapBitsCount,
                                                  StgPassword UsePassword, LONG* pVal) {
  return Capacity(&lossyCache_, Algo, MapBitsCount, UsePassword, pVal,
                  [&](int password, int* method) { return LossyCapacity(password, method); });
}

// ---- files ----

bool Stegano::ReadImage(const std::string& name) {
  // The old picture goes first, so a file that cannot be read leaves the object without any
  // picture.
  Reset();
  if (b_.kqStego_ReadFile == nullptr) return false;
  void* bits = nullptr;
  const bool read = b_.kqStego_ReadFile(nullptr, name.c_str(), 0, 0, 0, &readHeader_, &bits) == 1;
  readBits_ = static_cast<BYTE*>(bits);
  // A failed read may have filled one of the two pointers; both are freed and cleared so that no
  // half picture stays behind.
  if (!read) {
    DIB_Free(readHeader_, readBits_);
    readHeader_ = nullptr;
    readBits_ = nullptr;
  }
  return read;
}

bool Stegano::WriteImage(const std::string& name) {
  const Picture p = Shown();
  if (!p.Complete() || b_.kqStego_WriteFile == nullptr) return false;
  int flags = 0;
  // The pixels are probed, not carried_, so a picture read with a stream already in it also goes
  // to WriteCarried and is refused there. A plain JPEG write would lose its stream without a word.
  if (b_.kqImage_GetFileType != nullptr && b_.kqStego_IsEmbeded != nullptr &&
      b_.kqImage_GetFileType(name.c_str(), nullptr, 2, nullptr) == IMGTYPE_JPEG &&
      b_.kqStego_IsEmbeded(p.header, p.bits, &flags) == 1 && (flags & STEGO_FOUND) != 0)
    return WriteCarried(name, p);
  return b_.kqStego_WriteFile(nullptr, name.c_str(), 0, p.header, p.bits, nullptr) == 1;
}

// A JPEG file keeps no hidden data in its pixels: the stream goes into the file's own
// container, as the viewer's save does. Only the stream of this object's last Embed can be
// carried (another picture's stream is not known without its password); a stream the
// container cannot hold, or one not restored whole from the written file, fails the write and
// nothing is written.
bool Stegano::WriteCarried(const std::string& name, const Picture& p) {
  // The header comparison makes sure that the picture is the one the stream was embedded in. The
  // error code is set because the Boolean result tells a caller nothing of the reason.
  if (carried_.stream.empty() || p.header != resultHeader_ || b_.JPEG_StegoWriteDIB == nullptr) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return false;
  }
  // The memory file grows this block through the address it is given. The block outlives
  // kqFreeFileMem and is freed by its own destructor after the file has been replaced.
  Block jpeg;
  MemFile* file = kqAllocFileMem(MEMFILE_GLOBAL, &jpeg.p, 0);
  if (file == nullptr) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return false;
  }
  const std::string& password = carried_.password;
  const int result = b_.JPEG_StegoWriteDIB(
      nullptr, file, nullptr, nullptr, p.header, p.bits, static_cast<WORD>(carried_.method), 0,
      static_cast<DWORD>(carried_.stream.size()), carried_.stream.data(),
      static_cast<WORD>(password.empty() ? 0 : 1), static_cast<DWORD>(password.size()),
      password.empty() ? nullptr : reinterpret_cast<const BYTE*>(password.data()),
      static_cast<WORD>(carried_.security), kStreamName);
  // Read at once, before the calls that measure and free the memory file can change it.
  const DWORD error = GetLastError();
  // The size has to be asked for while the memory file still exists.
  const int size = kqGetFileSizeMem(file, nullptr);
  kqFreeFileMem(file);
  if (result != 1 || size <= 0) {
    // 0: the container holds less than the stream.
    SetLastError(result == 0              ? DWORD(ERROR_INSUFFICIENT_BUFFER)
                 : error != ERROR_SUCCESS ? error
                                          : DWORD(ERROR_WRITE_FAULT));
    return false;
  }
  // The target is touched only now, with the whole JPEG in memory, so the earlier failures leave
  // an existing file as it was.
  return PfReplaceFileContents(name.c_str(), jpeg.p, static_cast<DWORD>(size), TRUE) != FALSE;
}

HRESULT Stegano::ReadImageFile(BSTR strFilename, VARIANT_BOOL* lRetVal) {
  if (lRetVal == nullptr) return E_POINTER;
  *lRetVal = VARIANT_FALSE;
  std::string name;
  // S_FALSE means that the name was empty or did not convert. A file that cannot be read still
  // returns S_OK, with the failure in *lRetVal.
  if (ToAnsi(strFilename, &name) != Text::kText) return S_FALSE;
  *lRetVal = Bool(ReadImage(name));
  return S_OK;
}

HRESULT Stegano::WriteImageFile(BSTR strFilename, VARIANT_BOOL* lRetVal) {
  if (lRetVal == nullptr) return E_POINTER;
  *lRetVal = VARIANT_FALSE;
  std::string name;
  if (ToAnsi(strFilename, &name) != Text::kText) return S_FALSE;
  *lRetVal = Bool(WriteImage(name));
  return S_OK;
}

HRESULT Stegano::ReadEMBFile(BSTR strFilename, SAFEARRAY** pFormatContents) {
  if (pFormatContents == nullptr) return E_POINTER;
  std::string name;
  if (ToAnsi(strFilename, &name) != Text::kText || b_.kqReadFile == nullptr) return S_FALSE;
  *pFormatContents = nullptr;
  HANDLE file = CreateFileA(name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return S_FALSE;
  DWORD high = 0, done = 0;
  const DWORD size = GetFileSize(file, &high);
  // A high part above 0 means 4 GB or more, where the low part misleads: a file of 4 GB and 10
  // bytes reports a size of 10.
  SAFEARRAY* array = high == 0 && size <= DIBALLOC_MAXBYTES ? NewByteArray(nullptr, size) : nullptr;
  const bool read =
      array != nullptr && b_.kqReadFile(file, array->pvData, size, &done, nullptr) == 1;
  CloseHandle(file);
  // A refused size and a failed read share this exit, since SafeArrayDestroy accepts the null
  // array of the first case.
  if (!read) {
    SafeArrayDestroy(array);
    return S_FALSE;
  }
  *pFormatContents = array;
  return S_OK;
}

HRESULT Stegano::WriteEMBFile(BSTR strFilename, VARIANT FormatContents, VARIANT_BOOL* lRetVal) {
  if (lRetVal == nullptr) return E_POINTER;
  *lRetVal = VARIANT_FALSE;
  const BYTE* data = nullptr;
  ULONG count = 0;
  std::string name;
  // The bytes are written as given, with no check that they form a valid contents stream.
  if (!ByteArray(FormatContents, &data, &count) || ToAnsi(strFilename, &name) != Text::kText)
    return S_FALSE;
  *lRetVal = Bool(PfReplaceFileContents(name.c_str(), data, count, TRUE) != FALSE);
  // Unlike WriteImageFile, a failed write also shows in the return value.
  return *lRetVal ? S_OK : S_FALSE;
}

// ---- embedding ----

bool Stegano::MakeResult(int bitCount) {
  // Each embedding starts from the cover again, so the stream of an earlier one is discarded and
  // not added to.
  FreeResult();
  const Picture p = Current();
  // A missing picture returns true with resultHeader_ still null, which keeps it apart from a
  // conversion that failed. Embed tests the pointer for this reason.
  if (!p.Complete()) return true;
  BITMAPINFOHEADER h{};
  h.biSize = sizeof h;
  if (!DIB_GetHeader(p.header, &h)) return false;
  // 0 keeps the cover's own depth; EmbedUI asks for 8 or 24.
  if (bitCount != 0) h.biBitCount = static_cast<WORD>(bitCount);
  BYTE* bits = nullptr;
  if (!DIB_Alloc(&h, 0, &resultHeader_, &bits)) return false;
  resultBits_ = bits;
  if (!DIB_ConvertBuff(p.header, p.bits, resultHeader_, resultBits_)) {
    // Without this, Shown() would offer a result whose pixels were never filled.
    FreeResult();
    return false;
  }
  return true;
}

// Builds the bytes to embed from one of three sources: the embed contents object, the caller's
// array as it is, or the caller's array cut down to fit. The block in *stream belongs to the
// caller, which must kqFree it even after S_FALSE; the callers hold it in a Block.
HRESULT Stegano::Stream(const VARIANT& contents, LONG capacity, BYTE** stream, DWORD* length) {
  *stream = nullptr;
  *length = 0;
  const BYTE* data = nullptr;
  ULONG count = 0;
  const bool array = ByteArray(contents, &data, &count);
  // An empty array counts as an argument left out, so it does not ask for an empty stream.
  if (Missing(contents) || (array && count == 0)) {
    // The embed contents' GetFormatContents (capacity), taken as the stream itself.
    if (embedContents_ == nullptr) return S_FALSE;
    *length = static_cast<Contents*>(embedContents_)->FormatStream(capacity, stream);
    return *length > 0 ? S_OK : S_FALSE;
  }
  if (!array) return S_FALSE;
  // Callers have already turned away a capacity of 0 or less, which the cast would make huge. With
  // a capacity of 1000, an array of 800 bytes is copied unchanged and one of 1200 goes on to be
  // taken apart.
  if (count <= static_cast<ULONG>(capacity)) {
    if (!kqAlloc(nullptr, static_cast<int>(count), stream)) return S_FALSE;
    memcpy(*stream, data, count);
    *length = count;
    return S_OK;
  }
  if (b_.kqStego_GetFileHeader == nullptr || b_.kqStego_AddEmbedData == nullptr) return S_FALSE;
  // Too large as a whole, the array is parsed into its entries and a new stream is built from them
  // under the limit. The list is freed on both ways out, since a failed parse may have filled part
  // of it.
  StegoFileHeader list{};
  if (b_.kqStego_GetFileHeader(data, count, &list) != 1) {
    kqStego_FreeFileHeader(&list);
    return S_FALSE;
  }
  const DWORD limit = static_cast<DWORD>(capacity);
  *length = b_.kqStego_AddEmbedData(&list, limit, 0, stream, nullptr);
  // There were entries but no stream came of them, so a stream without a list is asked for
  // instead. The first call's block is freed before its pointer is overwritten.
  if (*length == 0 && list.count > 0) {
    kqFree(*stream);
    *stream = nullptr;
    *length = b_.kqStego_AddEmbedData(nullptr, limit, 0, stream, nullptr);
  }
  kqStego_FreeFileHeader(&list);
  // The second test catches a negative int stored in the DWORD: -1 becomes 4294967295, which is
  // above 0 but no length.
  return *length > 0 && static_cast<int>(*length) > 0 ? S_OK : S_FALSE;
}

HRESULT Stegano::Embed(StgAlgorithm Algo, LONG MapBitsCount, BSTR strPassword, StgSecurity Security,
                       VARIANT FormatContents, VARIANT_BOOL ParityCheck, VARIANT_BOOL* lRetVal) {
  if (lRetVal == nullptr) return E_POINTER;
  *lRetVal = VARIANT_FALSE;
  // Checked before any work, so a bad cipher code leaves the earlier result in place.
  if (!KnownSecurity(Security)) return E_INVALIDARG;
  int method = 0;
  const Password password(strPassword);
  if (!EngineMethod(Algo, MapBitsCount, &method) || !password.ok || b_.kqStego_Embed == nullptr)
    return S_FALSE;
  // The earlier result is gone from here on, whichever of the later steps fails.
  if (!MakeResult(0)) return S_FALSE;
  LONG capacity = 0;
  get_MaxEmbedSize(Algo, MapBitsCount, static_cast<StgPassword>(password.Flag()), &capacity);
  if (capacity <= 0) return S_FALSE;
  // The query above returned a positive room for stgRgbAuto, so cache_ holds an entry for it with
  // the method the engine settled on. The room is valid for that method, and embedding must use
  // the same one.
  if (Algo == stgRgbAuto) method = cache_.method;
  Block stream;
  DWORD length = 0;
  if (Stream(FormatContents, capacity, &stream.p, &length) != S_OK) return S_FALSE;
  if (resultHeader_ == nullptr) return S_FALSE;
  *lRetVal = Bool(b_.kqStego_Embed(&resultHeader_, &resultBits_, stream.p, length, password.Flag(),
                                   password.Length(), password.Text(), Security, &method,
                                   ParityCheck != 0) == 1);
  // Remembered only after success, for a later save as JPEG: WriteCarried repeats the embedding
  // into the file's container with the same stream, method, password and cipher.
  if (*lRetVal) {
    carried_.stream.assign(stream.p, stream.p + length);
    carried_.method = method;
    carried_.password = password.text;
    carried_.security = Security;
  }
  return S_OK;
}

HRESULT Stegano::EmbedUI(LONG hwndParent, VARIANT_BOOL PasswordCheck, VARIANT_BOOL* lRetVal) {
  if (lRetVal == nullptr) return E_POINTER;
  *lRetVal = VARIANT_FALSE;
  if (b_.kqStego_GetPassWordUI == nullptr || b_.kqStego_IsEmbededEx == nullptr ||
      b_.kqStego_EmbedUI == nullptr || embedContents_ == nullptr)
    return S_FALSE;
  const HWND owner = Owner(hwndParent);
  DWORD passwordLength = 0;
  LPSTR password = nullptr;
  // Holds the address of the pointer, not its value, because the dialog fills the pointer later;
  // the password is then freed on every return below.
  struct Free {
    LPSTR* p;
    ~Free() { kqFree(*p); }
  } freePassword{&password};
  const Picture current = Current();
  // With PasswordCheck 0 no password is asked for and the stream is embedded without one. A
  // cancelled dialog is no error: S_OK with a false result.
  if (PasswordCheck != 0 &&
      b_.kqStego_GetPassWordUI(owner, 1, current.Complete() ? current.header : nullptr,
                               current.Complete() ? current.bits : nullptr, &passwordLength,
                               &password) != 1)
    return S_OK;
  if (password == nullptr) passwordLength = 0;
  StegoInfo info{};
  int flags = 0;
  // The probe has to run before MakeResult, which frees the result that shown may point to; shown
  // and probe must not be used after it. current points to the cover and stays valid.
  const Picture shown = Shown();
  const Picture probe = shown.Complete() ? shown : current;
  if (probe.Complete()) b_.kqStego_IsEmbededEx(probe.header, probe.bits, &info, &flags);
  // A complete cover below 24 bits is converted to 8 bits, so a 4-bit picture becomes an 8-bit
  // one; a 24-bit or incomplete cover asks for 24.
  if (!MakeResult(current.Complete() && current.header->biBitCount < 24 ? 8 : 24)) return S_FALSE;
  VARIANT contents;
  VariantInit(&contents);
  const HRESULT got = embedContents_->get_FormatContents(&contents);
  if (got != S_OK) return got;
  // The contents are moved from the SAFEARRAY into a kqAlloc block because the dialog takes the
  // stream and its length by address, and Block frees whatever pointer is there afterwards.
  Block stream;
  DWORD length = contents.parray->rgsabound[0].cElements;
  const bool copied = kqAlloc(nullptr, static_cast<int>(length), &stream.p);
  if (copied) memcpy(stream.p, contents.parray->pvData, length);
  VariantClear(&contents);
  if (!copied) return S_FALSE;
  *lRetVal = Bool(b_.kqStego_EmbedUI(owner, &resultHeader_, &resultBits_, passwordLength, password,
                                     (flags & STEGO_FOUND) != 0 ? &info : nullptr, &stream.p,
                                     &length) == 1);
  return S_OK;
}

HRESULT Stegano::EmbedLossyImageFile(BSTR strFilename, StgAlgorithm Algo, LONG MapBitsCount,
                                     BSTR strPassword, StgSecurity Security, VARIANT FormatContents,
                                     VARIANT_BOOL ParityCheck, VARIANT_BOOL* lRetVal) {
  if (lRetVal == nullptr) return E_POINTER;
  *lRetVal = VARIANT_FALSE;
  if (!KnownSecurity(Security)) return E_INVALIDARG;
  int method = 0;
  const Password password(strPassword);
  std::string name;
  if (!EngineMethod(Algo, MapBitsCount, &method) || !password.ok ||
      ToAnsi(strFilename, &name) != Text::kText || b_.kqImage_GetFileType == nullptr ||
      b_.JPEG_StegoWriteDIB == nullptr || b_.JPEG_StegoReadDIB == nullptr ||
      b_.kqStego_Extract == nullptr)
    return S_FALSE;
  // The cover is used directly and no result is made, so an earlier result and its remembered
  // stream stay as they are.
  const Picture p = Current();
  // A name that is not a JPEG one and a missing picture are reported through the false result, not
  // the return value.
  if (!p.Complete() || b_.kqImage_GetFileType(name.c_str(), nullptr, 2, nullptr) != IMGTYPE_JPEG)
    return S_OK;
  LONG capacity = 0;
  get_MaxEmbedSizeAsLossyImageFile(Algo, MapBitsCount, static_cast<StgPassword>(password.Flag()),
                                   &capacity);
  if (capacity <= 0) return S_FALSE;
  // As in Embed, but the method was chosen for the pixels after JPEG compression, so it comes from
  // the lossy cache.
  if (Algo == stgRgbAuto) method = lossyCache_.method;
  Block stream;
  DWORD length = 0;
  if (Stream(FormatContents, capacity, &stream.p, &length) != S_OK) return S_FALSE;
  // The file is built and verified in memory and replaces the named one only when complete.
  Block jpeg;
  MemFile* file = kqAllocFileMem(MEMFILE_GLOBAL, &jpeg.p, 0);
  if (file == nullptr) return S_FALSE;
  int result = b_.JPEG_StegoWriteDIB(
      nullptr, file, nullptr, nullptr, p.header, p.bits, static_cast<WORD>(method), 0, length,
      stream.p, static_cast<WORD>(password.Flag()), password.Length(),
      reinterpret_cast<const BYTE*>(password.Text()), static_cast<WORD>(Security), kStreamName);
  // The parity check reads the finished file back from memory, extracts with the same password and
  // compares with what went in.
  if (result > 0 && ParityCheck != 0) {
    // Writing has moved the position, and the reader has to start at the first byte.
    kqSetFilePosMem(file, 0);
    BITMAPINFOHEADER* h = nullptr;
    BYTE* bits = nullptr;
    result = b_.JPEG_StegoReadDIB(nullptr, file, 0, DIBALLOC_FORCE24, nullptr, nullptr, &h, &bits);
    if (result > 0) {
      BYTE* extracted = nullptr;
      const int n = b_.kqStego_Extract(h, bits, password.Length(), password.Text(), &extracted);
      // The lengths are compared first, so memcmp does not run past a shorter extraction. A result
      // of -1 then stops the file from being replaced.
      if (n != static_cast<int>(length) || memcmp(extracted, stream.p, length) != 0) result = -1;
      kqFree(extracted);
    }
    DIB_Free(h, bits);
  }
  const int size = kqGetFileSizeMem(file, nullptr);
  kqFreeFileMem(file);
  *lRetVal = Bool(result > 0 && size > 0 &&
                  PfReplaceFileContents(name.c_str(), jpeg.p, static_cast<DWORD>(size), TRUE));
  return S_OK;
}

// ---- probing and extracting ----

HRESULT Stegano::IsEmbeded(StgEmbed* lRetVal) {
  if (lRetVal == nullptr) return E_POINTER;
  // Stays 0 when there is no complete picture or the probe is not bound. The engine's flags are
  // passed on as they are, so the values of StgEmbed have to match them.
  int flags = 0;
  const Picture p = Shown();
  if (p.Complete() && b_.kqStego_IsEmbeded != nullptr)
    b_.kqStego_IsEmbeded(p.header, p.bits, &flags);
  *lRetVal = static_cast<StgEmbed>(flags);
  return S_OK;
}

HRESULT Stegano::PutExtracted(const BYTE* stream, DWORD length) {
  // The extract contents' FormatContents (put) of the stream.
  if (extractContents_ == nullptr) return S_FALSE;
  return static_cast<Contents*>(extractContents_)->PutFormatStream(stream, length);
}

HRESULT Stegano::Extract(BSTR strPassword, VARIANT BitmapInfo, VARIANT BitmapBits,
                         VARIANT_BOOL* lRetVal) {
  if (lRetVal == nullptr) return E_POINTER;
  *lRetVal = VARIANT_FALSE;
  const Password password(strPassword);
  if (!password.ok || b_.kqStego_Extract == nullptr) return S_FALSE;
  const Picture fallback = resultHeader_ != nullptr ? Shown() : Current();
  // Starts as the object's own picture, and each argument given replaces its own half, so a script
  // may pass bits alone to go with the header held here.
  Picture p = fallback;
  const BYTE* data = nullptr;
  ULONG count = 0;
  // A script's header is checked as BitmapInfo (put) checks it and padded the same way; an
  // integer (an address in the caller's process) is not taken.
  Block header;
  if (!Missing(BitmapInfo)) {
    if (!ByteArray(BitmapInfo, &data, &count)) return S_FALSE;
    // An empty array is treated like an argument left out and keeps the object's half.
    if (count > 0) {
      size_t size = 0;
      if (!AcceptableHeader(data, count) || (header.p = CopyHeader(data, count, &size)) == nullptr)
        return S_FALSE;
      p.header = reinterpret_cast<BITMAPINFOHEADER*>(header.p);
    }
  }
  if (!Missing(BitmapBits)) {
    if (!ByteArray(BitmapBits, &data, &count)) return S_FALSE;
    if (count > 0) {
      // The bits are borrowed from the caller's array for the length of this call and not copied;
      // the cast is there because Picture also serves buffers that are written to.
      p.bits = const_cast<BYTE*>(data);
      p.bitsLength = count;
    }
  }
  // With halves of different origin this is the test that counts: a larger header over the old
  // bits is refused here before the engine reads them.
  if (!p.Complete()) return S_FALSE;
  BYTE* stream = nullptr;
  const int length =
      b_.kqStego_Extract(p.header, p.bits, password.Length(), password.Text(), &stream);
  if (length <= 0 || stream == nullptr) {
    kqFree(stream);
    return S_FALSE;
  }
  const HRESULT hr = PutExtracted(stream, static_cast<DWORD>(length));
  // The stream is freed right after it was handed over, so PutFormatStream must copy whatever it
  // keeps.
  kqFree(stream);
  *lRetVal = Bool(hr == S_OK);
  return hr;
}

HRESULT Stegano::ExtractUI(LONG hwndParent, BSTR strPassword, VARIANT_BOOL* lRetVal) {
  if (lRetVal == nullptr) return E_POINTER;
  *lRetVal = VARIANT_FALSE;
  const Password password(strPassword);
  if (!password.ok || b_.kqStego_ExtractUI == nullptr) return S_FALSE;
  const Picture p = Shown();
  // Having no picture is no error for a dialog member: it returns S_OK with a false result and
  // shows nothing.
  if (!p.Complete()) return S_OK;
  void* stream = nullptr;
  DWORD length = 0;
  if (b_.kqStego_ExtractUI(Owner(hwndParent), kViewerProgram, p.header, p.bits, password.Length(),
                           password.Text(), &stream, &length) != 1) {
    kqFree(stream);
    return S_OK;
  }
  // The dialog can succeed without handing back a stream; the extract contents are then left alone
  // and the result is false.
  const HRESULT hr = stream != nullptr ? PutExtracted(static_cast<BYTE*>(stream), length) : S_FALSE;
  kqFree(stream);
  *lRetVal = Bool(hr == S_OK);
  return hr;
}

// ---- dialog-driven files ----

HRESULT Stegano::OpenImageFileUI(LONG hwndParent, BSTR strPath, BSTR* pRetVal) {
  if (pRetVal == nullptr) return E_POINTER;
  *pRetVal = nullptr;
  std::string initial;
  // An empty path is fine and means no starting name; only text that does not convert is refused.
  if (ToAnsi(strPath, &initial) == Text::kBad || b_.kqStego_GetOpenFileNameUI == nullptr)
    return S_FALSE;
  // A cancelled dialog keeps the present picture, while a chosen file that cannot be read leaves
  // none, as ReadImage clears first. Either way the caller gets an empty string and S_FALSE.
  LPSTR chosen = nullptr;
  bool read = false;
  if (b_.kqStego_GetOpenFileNameUI(Owner(hwndParent), initial.empty() ? nullptr : initial.c_str(),
                                   0, &chosen, nullptr) == 1 &&
      chosen != nullptr)
    read = ReadImage(chosen);
  *pRetVal = FromAnsi(read ? chosen : nullptr);
  kqFree(chosen);
  return read ? S_OK : S_FALSE;
}

HRESULT Stegano::SaveImageFileUI(LONG hwndParent, BSTR strFilename, BSTR* pRetVal) {
  if (pRetVal == nullptr) return E_POINTER;
  *pRetVal = nullptr;
  std::string initial;
  if (ToAnsi(strFilename, &initial) == Text::kBad || b_.kqStego_GetSaveFileNameUI == nullptr)
    return S_FALSE;
  // Without a complete picture the dialog is not shown and the name comes back empty. A name that
  // does come back says what was chosen, not that the write succeeded.
  const Picture p = Shown();
  LPSTR chosen = nullptr;
  // A failed write leaves the chosen file as it was (the write replaces it only when whole).
  if (p.Complete() &&
      b_.kqStego_GetSaveFileNameUI(Owner(hwndParent), initial.empty() ? nullptr : initial.c_str(),
                                   0, p.header->biBitCount, STEGO_SAVETYPES_NOJPEG, &chosen,
                                   nullptr) == 1 &&
      chosen != nullptr)
    WriteImage(chosen);
  *pRetVal = FromAnsi(chosen);
  kqFree(chosen);
  return S_OK;
}

HRESULT Stegano::EmbedLossyImageFileUI(LONG hwndParent, BSTR strFilename, StgAlgorithm Algo,
                                       LONG MapBitsCount, BSTR strPassword, StgSecurity Security,
                                       VARIANT FormatContents, BSTR* pRetVal) {
  if (pRetVal == nullptr) return E_POINTER;
  *pRetVal = nullptr;
  if (!KnownSecurity(Security)) return E_INVALIDARG;
  std::string initial;
  if (ToAnsi(strFilename, &initial) == Text::kBad || b_.kqStego_GetSaveFileNameUI == nullptr)
    return S_FALSE;
  LPSTR chosen = nullptr;
  // Stays S_OK when the user cancels; the empty name then tells the caller so.
  HRESULT hr = S_OK;
  if (b_.kqStego_GetSaveFileNameUI(Owner(hwndParent), initial.empty() ? nullptr : initial.c_str(),
                                   0, 24, STEGO_SAVETYPES_JPEGONLY, &chosen, nullptr) == 1 &&
      chosen != nullptr) {
    // The name goes back to a BSTR because the member called below takes one. If that allocation
    // fails, the null converts as an empty name and the call returns S_FALSE.
    BSTR name = FromAnsi(chosen);
    VARIANT_BOOL done = VARIANT_FALSE;
    // A failed embedding leaves the chosen file as it was (nothing is written then).
    hr = EmbedLossyImageFile(name, Algo, MapBitsCount, strPassword, Security, FormatContents,
                             VARIANT_TRUE, &done);
    SysFreeString(name);
  }
  *pRetVal = FromAnsi(chosen);
  kqFree(chosen);
  return hr;
}

// ---- the browser cache ----

HRESULT Stegano::IE_ReadImageFromCache(BSTR strURL, VARIANT_BOOL* lRetVal) {
  if (lRetVal == nullptr) return E_POINTER;
  *lRetVal = VARIANT_FALSE;
  std::string url, path;
  if (ToAnsi(strURL, &url) != Text::kText) return S_FALSE;
  // A file URL names a local path and is read directly, without the cache; a refused one stops
  // here with the present picture kept.
  switch (hideurl::FileUrlPath(url.c_str(), &path)) {
    case hideurl::FileUrl::kPath:
      *lRetVal = Bool(ReadImage(path));
      return S_OK;
    case hideurl::FileUrl::kRefused:
      return S_FALSE;
    case hideurl::FileUrl::kNotFile:
      break;
  }
  if (b_.kqImage_GetFileType == nullptr || b_.kqImage_ReadFile == nullptr) return S_FALSE;
  const int type = b_.kqImage_GetFileType(url.c_str(), nullptr, 2, nullptr);
  // The type is settled from the URL before Reset, so an address of no known image type does not
  // cost the caller the present picture. After Reset, a failure leaves none.
  if (type <= 0) return S_FALSE;
  Reset();
  const INT_PTR entry = NET_CacheOpen(url.c_str());
  if (entry == -1) return S_FALSE;
  const DWORD size = NET_CacheSize(entry, nullptr);
  Block bytes;
  DWORD count = 0;
  // An entry beyond the image core's limit is refused before any allocation.
  if (size != 0 && size != INVALID_FILE_SIZE && size <= DIBALLOC_MAXBYTES &&
      kqAlloc(nullptr, static_cast<int>(size), &bytes.p) &&
      NET_CacheRead(entry, bytes.p, size, &count) < 0)
    count = 0;
  // The entry is closed before count is looked at, so a failed read does not leave it open.
  NET_CacheClose(entry);
  if (count == 0) return S_FALSE;
  // kqAllocFileMem takes the address of a pointer, so it gets a copy and bytes keeps sole charge
  // of freeing the block. The file's length is the count read, not the size announced.
  void* view = bytes.p;
  MemFile* file = kqAllocFileMem(MEMFILE_BUFFER, &view, count);
  if (file == nullptr) return S_FALSE;
  const bool read = b_.kqImage_ReadFile(nullptr, type, type, file, 0, DIBALLOC_FORCE24, nullptr,
                                        nullptr, 0, &readHeader_, &readBits_) > 0;
  // The memory file lies over the block of bytes, so it is released before that block goes at the
  // end of the scope.
  kqFreeFileMem(file);
  *lRetVal = Bool(read);
  return read ? S_OK : S_FALSE;
}

}  // namespace hidecom
