// hidecom: the watermark automation server. Two creatable classes, Stegano (IStegano) and
// SteganoContents (ISteganoContents), both dual interfaces served from the layer's declarative
// member tables, reached through CoCreateInstance("hidecom.Stegano") once the server is
// registered (DllRegisterServer, or `regsvr32 hidecom`).
#pragma once

#include <windows.h>

#include "platform/oleauto.h"

// Fixed as int: a script hands any 32-bit value in their place, which the members refuse.
typedef enum StgContentsType : int { stgFile = 0, stgText = 1, stgShortcut = 2 } StgContentsType;
// AddItem gives new items the level stgCompress. The numbers themselves are kept in the item's
// level field, so changing one here changes what is handed to the engine.
typedef enum StgCompress : int {
  stgCompressNone = 0,
  stgCompressSpeedy = 1,
  stgCompress = 6,
  stgCompressEffecient = 9
} StgCompress;
// Scripts pass these as plain numbers, so a value has to keep its meaning once clients use it. The
// gaps are part of the numbering: 3, 5, 6 and 7 have no name.
typedef enum StgAlgorithm : int {
  stgRgbAuto = 0,
  stgRgbLsb = 1,
  stgRgbConjyu = 2,
  stgIndex4 = 4,
  stgIndex8 = 8
} StgAlgorithm;
// The password mode and cipher of the hidden stream; their values are the engine's own.
typedef LONG StgPassword;
typedef LONG StgSecurity;
#ifndef stgPasswordNone
// The guard tests this one name for all five, so a header that defines stgPasswordNone earlier has
// to supply the other four as well.
#define stgPasswordNone 0
#define stgPasswordMD5 1
#define stgSecurityNone 0
#define stgSecurityIDEA 1
#define stgSecurityCAST 2
#endif
// The values combine as bits: 1 is set in every value but stgEmbedNone, 2 adds the password and 4
// the NotVersion mark, so 7 is 1 + 2 + 4. Testing value & 2 finds both password cases.
typedef enum StgEmbed : int {
  stgEmbedNone = 0,
  stgEmbed = 1,
  stgEmbedPassword = 3,
  stgEmbedNotVersion = 5,
  stgEmbedPasswordNotVersion = 7
} StgEmbed;

// The order of declaration is the vtable layout that early-bound clients are compiled against:
// after the seven slots of IUnknown and IDispatch, get_FormatContents is the eighth. Moving,
// inserting or retyping a member breaks them, so a changed interface needs a new IID. Refusals
// come back as S_FALSE, which SUCCEEDED() accepts; callers should compare with S_OK.
struct ISteganoContents : public IDispatch {
  virtual HRESULT STDMETHODCALLTYPE get_FormatContents(VARIANT* pVal) = 0;
  // Replaces the whole list, where AddFormatContents below adds to it.
  virtual HRESULT STDMETHODCALLTYPE put_FormatContents(VARIANT newVal) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_ItemCount(LONG* pVal) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_ItemType(LONG Index, StgContentsType* pVal) = 0;
  // The array is a fresh copy that the caller destroys; changing it does not touch the item.
  virtual HRESULT STDMETHODCALLTYPE get_ItemData(LONG Index, SAFEARRAY** pData) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_ItemComment(LONG Index, BSTR* pVal) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_ItemComment(LONG Index, BSTR newVal) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_ItemFilename(LONG Index, BSTR* pVal) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_ItemFilename(LONG Index, BSTR newVal) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_ItemCompression(LONG Index, StgCompress* pVal) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_ItemCompression(LONG Index, StgCompress newVal) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_ItemUserData(LONG Index, VARIANT* pVal) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_ItemUserData(LONG Index, VARIANT newVal) = 0;
  virtual HRESULT STDMETHODCALLTYPE ResetContents(VARIANT_BOOL* lRetVal) = 0;
  // S_OK does not promise an array: pFormat is null when no stream could be made within MaxSize.
  virtual HRESULT STDMETHODCALLTYPE GetFormatContents(LONG MaxSize, SAFEARRAY** pFormat) = 0;
  // Index is set to -1 before the arguments are checked, so it holds a valid position only after
  // S_OK.
  virtual HRESULT STDMETHODCALLTYPE AddItem(StgContentsType Type, BSTR Data, BSTR Comment,
                                            BSTR ExtractFilename, LONG* Index) = 0;
  // VARIANT_TRUE is -1, so a C++ caller should test lRetVal against VARIANT_FALSE, not against
  // TRUE, which is 1.
  virtual HRESULT STDMETHODCALLTYPE DeleteItem(LONG Index, VARIANT_BOOL* lRetVal) = 0;
  virtual HRESULT STDMETHODCALLTYPE ReadEMBFile(BSTR strFilename, VARIANT_BOOL* lRetVal) = 0;
  virtual HRESULT STDMETHODCALLTYPE WriteEMBFile(BSTR strFilename, VARIANT_BOOL* lRetVal) = 0;
  virtual HRESULT STDMETHODCALLTYPE AddFormatContents(VARIANT FormatContents,
                                                      VARIANT_BOOL* lRetVal) = 0;
  virtual HRESULT STDMETHODCALLTYPE SaveItem(LONG Index, BSTR strPath, VARIANT_BOOL* lRetVal) = 0;
};

// The vtable rule of ISteganoContents holds here too: the order and signatures are fixed for
// compiled clients.
struct IStegano : public IDispatch {
  // By COM rules the returned pointer carries a reference of its own, which the caller releases.
  virtual HRESULT STDMETHODCALLTYPE get_EmbedContents(ISteganoContents** pVal) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_ExtractContents(ISteganoContents** pVal) = 0;
  // The caller owns the returned variant and frees it with VariantClear; one passed in by value
  // stays the caller's.
  virtual HRESULT STDMETHODCALLTYPE get_BitmapInfo(VARIANT* pVal) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_BitmapInfo(VARIANT newVal) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_BitmapBits(VARIANT* pVal) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_BitmapBits(VARIANT newVal) = 0;
  // A property with arguments: scripts write it like a call, and the last parameter becomes its
  // value.
  virtual HRESULT STDMETHODCALLTYPE get_MaxEmbedSize(StgAlgorithm Algo, LONG MapBitsCount,
                                                     StgPassword UsePassword, LONG* pVal) = 0;
  virtual HRESULT STDMETHODCALLTYPE ReadImageFile(BSTR strFilename, VARIANT_BOOL* lRetVal) = 0;
  virtual HRESULT STDMETHODCALLTYPE WriteImageFile(BSTR strFilename, VARIANT_BOOL* lRetVal) = 0;
  virtual HRESULT STDMETHODCALLTYPE Embed(StgAlgorithm Algo, LONG MapBitsCount, BSTR strPassword,
                                          StgSecurity Security, VARIANT FormatContents,
                                          VARIANT_BOOL ParityCheck, VARIANT_BOOL* lRetVal) = 0;
  virtual HRESULT STDMETHODCALLTYPE IsEmbeded(StgEmbed* lRetVal) = 0;
  virtual HRESULT STDMETHODCALLTYPE Extract(BSTR strPassword, VARIANT BitmapInfo,
                                            VARIANT BitmapBits, VARIANT_BOOL* lRetVal) = 0;
  // The window handle travels as a LONG because automation has no handle type. Windows keeps
  // handles within 32 significant bits, so the value survives in a 64-bit process when it is
  // sign-extended back.
  virtual HRESULT STDMETHODCALLTYPE EmbedUI(LONG hwndParent, VARIANT_BOOL PasswordCheck,
                                            VARIANT_BOOL* lRetVal) = 0;
  virtual HRESULT STDMETHODCALLTYPE ExtractUI(LONG hwndParent, BSTR strPassword,
                                              VARIANT_BOOL* lRetVal) = 0;
  virtual HRESULT STDMETHODCALLTYPE ReadEMBFile(BSTR strFilename, SAFEARRAY** pFormatContents) = 0;
  virtual HRESULT STDMETHODCALLTYPE WriteEMBFile(BSTR strFilename, VARIANT FormatContents,
                                                 VARIANT_BOOL* lRetVal) = 0;
  // The returned string belongs to the caller, who frees it with SysFreeString.
  virtual HRESULT STDMETHODCALLTYPE OpenImageFileUI(LONG hwndParent, BSTR strPath,
                                                    BSTR* pRetVal) = 0;
  virtual HRESULT STDMETHODCALLTYPE SaveImageFileUI(LONG hwndParent, BSTR strFilename,
                                                    BSTR* pRetVal) = 0;
  virtual HRESULT STDMETHODCALLTYPE IE_ReadImageFromCache(BSTR strURL, VARIANT_BOOL* lRetVal) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_MaxEmbedSizeAsLossyImageFile(StgAlgorithm Algo,
                                                                     LONG MapBitsCount,
                                                                     StgPassword UsePassword,
                                                                     LONG* pVal) = 0;
  virtual HRESULT STDMETHODCALLTYPE EmbedLossyImageFileUI(LONG hwndParent, BSTR strFilename,
                                                          StgAlgorithm Algo, LONG MapBitsCount,
                                                          BSTR strPassword, StgSecurity Security,
                                                          VARIANT FormatContents,
                                                          BSTR* pRetVal) = 0;
  virtual HRESULT STDMETHODCALLTYPE EmbedLossyImageFile(BSTR strFilename, StgAlgorithm Algo,
                                                        LONG MapBitsCount, BSTR strPassword,
                                                        StgSecurity Security,
                                                        VARIANT FormatContents,
                                                        VARIANT_BOOL ParityCheck,
                                                        VARIANT_BOOL* lRetVal) = 0;
};

PF_BEGIN_DECLS
extern const GUID LIBID_hidecomLib;
// Compiled clients and registry entries hold these identifiers by value, so a changed one cuts
// them off from the server.
extern const IID IID_IStegano;
extern const IID IID_ISteganoContents;
extern const CLSID CLSID_Stegano;
extern const CLSID CLSID_SteganoContents;

// COM finds these four entry points by their exported names, so the names and signatures are
// fixed. This one hands out the class factory for a CLSID.
HRESULT DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv);
// S_OK lets COM unload the library, so it may be returned only while no object or lock is
// outstanding.
HRESULT DllCanUnloadNow(void);
// Called by regsvr32, and DllUnregisterServer by regsvr32 /u. Registering for the whole machine
// needs administrator rights.
HRESULT DllRegisterServer(void);
HRESULT DllUnregisterServer(void);
PF_END_DECLS
