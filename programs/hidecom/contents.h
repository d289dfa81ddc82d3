// SteganoContents: one watermark item list behind ISteganoContents. Its members are serialised
// by a mutex, so that clients of several threads may share an object.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "bindings.h"
#include "server.h"

namespace hidecom {

class Contents final : public Dual<ISteganoContents, Contents> {
 public:
  explicit Contents(IUnknown* outer);
  ~Contents() override;

  HRESULT STDMETHODCALLTYPE get_FormatContents(VARIANT* pVal) override;
  HRESULT STDMETHODCALLTYPE put_FormatContents(VARIANT newVal) override;
  HRESULT STDMETHODCALLTYPE get_ItemCount(LONG* pVal) override;
  HRESULT STDMETHODCALLTYPE get_ItemType(LONG Index, StgContentsType* pVal) override;
  HRESULT STDMETHODCALLTYPE get_ItemData(LONG Index, SAFEARRAY** pData) override;
  HRESULT STDMETHODCALLTYPE get_ItemComment(LONG Index, BSTR* pVal) override;
  HRESULT STDMETHODCALLTYPE put_ItemComment(LONG Index, BSTR newVal) override;
  HRESULT STDMETHODCALLTYPE get_ItemFilename(LONG Index, BSTR* pVal) override;
  HRESULT STDMETHODCALLTYPE put_ItemFilename(LONG Index, BSTR newVal) override;
  HRESULT STDMETHODCALLTYPE get_ItemCompression(LONG Index, StgCompress* pVal) override;
  HRESULT STDMETHODCALLTYPE put_ItemCompression(LONG Index, StgCompress newVal) override;
  HRESULT STDMETHODCALLTYPE get_ItemUserData(LONG Index, VARIANT* pVal) override;
  HRESULT STDMETHODCALLTYPE put_ItemUserData(LONG Index, VARIANT newVal) override;
  HRESULT STDMETHODCALLTYPE ResetContents(VARIANT_BOOL* lRetVal) override;
  HRESULT STDMETHODCALLTYPE GetFormatContents(LONG MaxSize, SAFEARRAY** pFormat) override;
  HRESULT STDMETHODCALLTYPE AddItem(StgContentsType Type, BSTR Data, BSTR Comment,
                                    BSTR ExtractFilename, LONG* Index) override;
  HRESULT STDMETHODCALLTYPE DeleteItem(LONG Index, VARIANT_BOOL* lRetVal) override;
  HRESULT STDMETHODCALLTYPE ReadEMBFile(BSTR strFilename, VARIANT_BOOL* lRetVal) override;
  HRESULT STDMETHODCALLTYPE WriteEMBFile(BSTR strFilename, VARIANT_BOOL* lRetVal) override;
  HRESULT STDMETHODCALLTYPE AddFormatContents(VARIANT FormatContents,
                                              VARIANT_BOOL* lRetVal) override;
  HRESULT STDMETHODCALLTYPE SaveItem(LONG Index, BSTR strPath, VARIANT_BOOL* lRetVal) override;

  // For the owning Stegano, without the byte arrays between: GetFormatContents (MaxSize) as a
  // kqAlloc block (freed by the caller; 0 bytes and null when nothing was written), and
  // FormatContents (put) of a stream.
  DWORD FormatStream(LONG maxSize, BYTE** stream);
  HRESULT PutFormatStream(const BYTE* data, DWORD length);

 private:
  StegoFileInfo* Item(LONG index);  // null outside 0..count-1
  // The list written without a limit into a kqAlloc block (freed by the caller): its length.
  DWORD Write(BYTE** stream);
  // Frees the list and parses the bytes into it: the parser's result.
  int Parse(const BYTE* data, DWORD length);
  // The extraction name of an item (index in range), from the names of the whole list, made
  // once after each change of the list or of a name: listing n items costs about n names.
  bool Name(LONG index, std::string* name);

  std::mutex mutex_;
  StegoFileHeader list_{};
  std::vector<std::string> names_;  // the list's extraction names; empty: to be made
  StegoBindings b_;
};

}  // namespace hidecom
