// Stegano: one cover picture and two item lists behind IStegano.
#pragma once

#include <string>
#include <vector>

#include "bindings.h"
#include "appcore.h"
#include "process.h"
#include "server.h"

namespace hidecom {

class Stegano final : public Dual<IStegano, Stegano> {
 public:
  explicit Stegano(IUnknown* outer);
  ~Stegano() override;

  HRESULT STDMETHODCALLTYPE get_EmbedContents(ISteganoContents** pVal) override;
  HRESULT STDMETHODCALLTYPE get_ExtractContents(ISteganoContents** pVal) override;
  HRESULT STDMETHODCALLTYPE get_BitmapInfo(VARIANT* pVal) override;
  HRESULT STDMETHODCALLTYPE put_BitmapInfo(VARIANT newVal) override;
  HRESULT STDMETHODCALLTYPE get_BitmapBits(VARIANT* pVal) override;
  HRESULT STDMETHODCALLTYPE put_BitmapBits(VARIANT newVal) override;
  HRESULT STDMETHODCALLTYPE get_MaxEmbedSize(StgAlgorithm Algo, LONG MapBitsCount,
                                             StgPassword UsePassword, LONG* pVal) override;
  HRESULT STDMETHODCALLTYPE ReadImageFile(BSTR strFilename, VARIANT_BOOL* lRetVal) override;
  HRESULT STDMETHODCALLTYPE WriteImageFile(BSTR strFilename, VARIANT_BOOL* lRetVal) override;
  HRESULT STDMETHODCALLTYPE Embed(StgAlgorithm Algo, LONG MapBitsCount, BSTR strPassword,
                                  StgSecurity Security, VARIANT FormatContents,
                                  VARIANT_BOOL ParityCheck, VARIANT_BOOL* lRetVal) override;
  HRESULT STDMETHODCALLTYPE IsEmbeded(StgEmbed* lRetVal) override;
  HRESULT STDMETHODCALLTYPE Extract(BSTR strPassword, VARIANT BitmapInfo, VARIANT BitmapBits,
                                    VARIANT_BOOL* lRetVal) override;
  HRESULT STDMETHODCALLTYPE EmbedUI(LONG hwndParent, VARIANT_BOOL PasswordCheck,
                                    VARIANT_BOOL* lRetVal) override;
  HRESULT STDMETHODCALLTYPE ExtractUI(LONG hwndParent, BSTR strPassword,
                                      VARIANT_BOOL* lRetVal) override;
  HRESULT STDMETHODCALLTYPE ReadEMBFile(BSTR strFilename, SAFEARRAY** pFormatContents) override;
  HRESULT STDMETHODCALLTYPE WriteEMBFile(BSTR strFilename, VARIANT FormatContents,
                                         VARIANT_BOOL* lRetVal) override;
  HRESULT STDMETHODCALLTYPE OpenImageFileUI(LONG hwndParent, BSTR strPath, BSTR* pRetVal) override;
  HRESULT STDMETHODCALLTYPE SaveImageFileUI(LONG hwndParent, BSTR strFilename,
                                            BSTR* pRetVal) override;
  HRESULT STDMETHODCALLTYPE IE_ReadImageFromCache(BSTR strURL, VARIANT_BOOL* lRetVal) override;
  HRESULT STDMETHODCALLTYPE get_MaxEmbedSizeAsLossyImageFile(StgAlgorithm Algo, LONG MapBitsCount,
                                                             StgPassword UsePassword,
                                                             LONG* pVal) override;
  HRESULT STDMETHODCALLTYPE EmbedLossyImageFileUI(LONG hwndParent, BSTR strFilename,
                                                  StgAlgorithm Algo, LONG MapBitsCount,
                                                  BSTR strPassword, StgSecurity Security,
                                                  VARIANT FormatContents, BSTR* pRetVal) override;
  HRESULT STDMETHODCALLTYPE EmbedLossyImageFile(BSTR strFilename, StgAlgorithm Algo,
                                                LONG MapBitsCount, BSTR strPassword,
                                                StgSecurity Security, VARIANT FormatContents,
                                                VARIANT_BOOL ParityCheck,
                                                VARIANT_BOOL* lRetVal) override;

  // A picture as the members see it: header, bits and how many bytes the bits hold.
  struct Picture {
    BITMAPINFOHEADER* header = nullptr;
    BYTE* bits = nullptr;
    size_t bitsLength = 0;
    // Header and bits present and the bits hold every row the header names.
    bool Complete() const;
  };

 private:
  struct Cache {
    LONG value = 0;
    LONG algorithm = -1;
    int method = -1;
    int password = 0;
  };
  Picture Current() const;
  Picture Shown() const;
  void FreeResult();
  void ClearCaches();
  void Reset();
  // The capacity members: `measure` gives the capacity of the current image for a method (in:
  // the requested one, out: the one used), or a negative value when it cannot be measured.
  template <class Measure>
  HRESULT Capacity(Cache* cache, StgAlgorithm algorithm, LONG planes, StgPassword password,
                   LONG* out, Measure measure);
  int LossyCapacity(int password, int* method);
  // The stream Embed hides, cut to the capacity, into a kqAlloc block: the embed contents'
  // own stream when `contents` is missing or empty, else the byte array (a list of files cut
  // to the files that fit when it is longer than the capacity).
  HRESULT Stream(const VARIANT& contents, LONG capacity, BYTE** stream, DWORD* length);
  // The result image as a copy of the current one at `bitCount` (0: the current one's).
  bool MakeResult(int bitCount);
  bool ReadImage(const std::string& name);
  bool WriteImage(const std::string& name);
  // Writes `p`, the result of the last Embed, as a JPEG file with its stream in the container.
  bool WriteCarried(const std::string& name, const Picture& p);
  // Puts the stream into the extract contents: S_OK when they took it.
  HRESULT PutExtracted(const BYTE* stream, DWORD length);

  BITMAPINFOHEADER* readHeader_ = nullptr;
  BYTE* readBits_ = nullptr;
  BYTE* scriptHeader_ = nullptr;
  size_t scriptHeaderSize_ = 0;
  int headerSource_ = 0;
  BYTE* scriptBits_ = nullptr;
  size_t scriptBitsSize_ = 0;
  int bitsSource_ = 0;
  BITMAPINFOHEADER* resultHeader_ = nullptr;
  BYTE* resultBits_ = nullptr;
  // What the last Embed hid in the result: the stream, the method it settled on, the
  // password and the cipher.
  struct Carried {
    std::vector<BYTE> stream;
    int method = 0;
    std::string password;
    LONG security = 0;
  } carried_;
  Cache cache_, lossyCache_;
  ISteganoContents* embedContents_ = nullptr;
  ISteganoContents* extractContents_ = nullptr;
  hidesetup::Folders folders_{};
  StegoBindings b_;
};

// The engine method for the automation arguments, or false when they are rejected.
bool EngineMethod(LONG algorithm, LONG planes, int* method);
// The colour-table region that BitmapInfo carries behind the 40-byte header.
size_t TableRegion(int bitCount);

}  // namespace hidecom
