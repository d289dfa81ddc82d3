// OLE drag and drop within the process: the data object and drop source interfaces, their
// records (FORMATETC, STGMEDIUM), OleInitialize and DoDragDrop.
//
// DoDragDrop runs a modal loop with the mouse captured and hands it to the automation hook as
// PF_MODAL_DRAGDROP (automation.h); without a hook (and without a display) it ends at once with
// DRAGDROP_S_CANCEL and is recorded. Each mouse or key message of the loop asks the source's
// QueryContinueDrag (escape pressed: a WM_KEYDOWN of VK_ESCAPE seen by the loop; key state:
// MK_LBUTTON/RBUTTON/MBUTTON of the message, MK_SHIFT, MK_CONTROL, MK_ALT) and then its
// GiveFeedback with the effect at the mouse; DRAGDROP_S_USEDEFAULTCURSORS shows IDC_ARROW over
// a target and IDC_NO elsewhere. The only drop targets are windows that accept dropped files
// (WS_EX_ACCEPTFILES, DragAcceptFiles), the window under the mouse or its nearest such
// ancestor, and only when the data object gives CF_HDROP in global memory: the effect is the
// first of DROPEFFECT_COPY, MOVE, LINK that dwOKEffects allows. A drop posts the target a
// WM_DROPFILES with a new block (the data object's DROPFILES list, its point in the target's
// client area, fNC set outside it), which the receiver owns (DragFinish). A drop with no
// target or no allowed effect ends as DRAGDROP_S_CANCEL, as does a WM_QUIT, which is posted
// again. RegisterDragDrop (IDropTarget) is not built.
//
// Where the code is: src/shell/dragdrop.cpp.
#pragma once

#include "platform/com.h"
#include "platform/types.h"

typedef WORD CLIPFORMAT;

#define DVASPECT_CONTENT 1
#define DVASPECT_THUMBNAIL 2
#define DVASPECT_ICON 4
#define DVASPECT_DOCPRINT 8

#define TYMED_NULL 0
#define TYMED_HGLOBAL 1
#define TYMED_FILE 2
#define TYMED_ISTREAM 4
#define TYMED_ISTORAGE 8
#define TYMED_GDI 16

#define DATADIR_GET 1
#define DATADIR_SET 2

#define DROPEFFECT_NONE 0
#define DROPEFFECT_COPY 1
#define DROPEFFECT_MOVE 2
#define DROPEFFECT_LINK 4
#define DROPEFFECT_SCROLL 0x80000000

#define DRAGDROP_S_DROP ((HRESULT)0x00040100L)
#define DRAGDROP_S_CANCEL ((HRESULT)0x00040101L)
#define DRAGDROP_S_USEDEFAULTCURSORS ((HRESULT)0x00040102L)
#define DV_E_FORMATETC ((HRESULT)0x80040064L)
#define DV_E_TYMED ((HRESULT)0x80040069L)
#define OLE_E_ADVISENOTSUPPORTED ((HRESULT)0x80040003L)

#ifndef MK_ALT
#define MK_ALT 0x0020
#endif

typedef struct tagDVTARGETDEVICE DVTARGETDEVICE;  // not used here: always null

typedef struct tagFORMATETC {
  CLIPFORMAT cfFormat;
  DVTARGETDEVICE* ptd;
  DWORD dwAspect;
  LONG lindex;
  DWORD tymed;
} FORMATETC, *LPFORMATETC;

struct IStream;   // not built: STGMEDIUM only carries the pointer
struct IStorage;  // likewise

typedef struct tagSTGMEDIUM {
  DWORD tymed;
  union {
    HBITMAP hBitmap;
    HGLOBAL hGlobal;
    LPOLESTR lpszFileName;
    IStream* pstm;
    IStorage* pstg;
  };
  IUnknown* pUnkForRelease;
} STGMEDIUM, *LPSTGMEDIUM;

#if defined(__cplusplus) && defined(__LP64__)
static_assert(sizeof(FORMATETC) == 32, "FORMATETC");
static_assert(sizeof(STGMEDIUM) == 24, "STGMEDIUM");
#endif

struct IAdviseSink;    // advise connections are not built
struct IEnumSTATDATA;  // likewise

struct IEnumFORMATETC : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Next(ULONG celt, FORMATETC* rgelt, ULONG* pceltFetched) = 0;
  virtual HRESULT STDMETHODCALLTYPE Skip(ULONG celt) = 0;
  virtual HRESULT STDMETHODCALLTYPE Reset() = 0;
  virtual HRESULT STDMETHODCALLTYPE Clone(IEnumFORMATETC** ppenum) = 0;
};
typedef IEnumFORMATETC* LPENUMFORMATETC;

struct IDataObject : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE GetData(FORMATETC* pformatetcIn, STGMEDIUM* pmedium) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetDataHere(FORMATETC* pformatetc, STGMEDIUM* pmedium) = 0;
  virtual HRESULT STDMETHODCALLTYPE QueryGetData(FORMATETC* pformatetc) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetCanonicalFormatEtc(FORMATETC* pformatectIn,
                                                          FORMATETC* pformatetcOut) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetData(FORMATETC* pformatetc, STGMEDIUM* pmedium,
                                            BOOL fRelease) = 0;
  virtual HRESULT STDMETHODCALLTYPE EnumFormatEtc(DWORD dwDirection,
                                                  IEnumFORMATETC** ppenumFormatEtc) = 0;
  virtual HRESULT STDMETHODCALLTYPE DAdvise(FORMATETC* pformatetc, DWORD advf,
                                            IAdviseSink* pAdvSink, DWORD* pdwConnection) = 0;
  virtual HRESULT STDMETHODCALLTYPE DUnadvise(DWORD dwConnection) = 0;
  virtual HRESULT STDMETHODCALLTYPE EnumDAdvise(IEnumSTATDATA** ppenumAdvise) = 0;
};
typedef IDataObject* LPDATAOBJECT;

struct IDropSource : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE QueryContinueDrag(BOOL fEscapePressed, DWORD grfKeyState) = 0;
  virtual HRESULT STDMETHODCALLTYPE GiveFeedback(DWORD dwEffect) = 0;
};
typedef IDropSource* LPDROPSOURCE;

PF_BEGIN_DECLS
PF_API extern const IID IID_IDataObject;     // {0000010E-0000-0000-C000-000000000046}
PF_API extern const IID IID_IDropSource;     // {00000121-0000-0000-C000-000000000046}
PF_API extern const IID IID_IEnumFORMATETC;  // {00000103-0000-0000-C000-000000000046}

// CoInitializeEx(pvReserved, COINIT_APARTMENTTHREADED) and its results; OleUninitialize ends it.
PF_API HRESULT OleInitialize(LPVOID pvReserved);
PF_API void OleUninitialize(void);
// The drag loop described above. E_INVALIDARG for a null argument or no allowed effect.
PF_API HRESULT DoDragDrop(LPDATAOBJECT pDataObj, LPDROPSOURCE pDropSource, DWORD dwOKEffects,
                          LPDWORD pdwEffect);
// Frees the medium: with pUnkForRelease only the file name (TYMED_FILE) or the stream or
// storage is released, then pUnkForRelease; without, global memory is freed, GDI objects
// deleted, a file deleted and its name freed (CoTaskMemFree). tymed becomes TYMED_NULL.
PF_API void ReleaseStgMedium(LPSTGMEDIUM pmedium);
PF_END_DECLS
