// Type libraries of member-table servers: a server's library (its dual interfaces, oleauto.h)
// with its enumerations and classes, served as an ITypeLib, so that a script that holds one
// object finds the library's constants by name (ITypeInfo::GetContainingTypeLib, then the
// enumerations' type information) and an object browser finds the classes. Not pulled in by
// windows.h: a server or a test includes it.
//
// Where the code is (src/com/): typelibrary.cpp (the library, its enumerations and classes),
// dispatch.cpp (the interfaces' type information, which names its library).
#pragma once

#include "platform/oleauto.h"

typedef enum tagVARKIND { VAR_PERINSTANCE = 0, VAR_STATIC, VAR_CONST, VAR_DISPATCH } VARKIND;

// A variable of a type (VARDESC of oleauto.h); an enumeration's constants are VAR_CONST with
// their value.
struct tagVARDESC {
  MEMBERID memid;
  LPOLESTR lpstrSchema;
  union {
    ULONG oInst;
    VARIANT* lpvarValue;  // VAR_CONST
  };
  ELEMDESC elemdescVar;
  WORD wVarFlags;
  VARKIND varkind;
};
typedef VARDESC* LPVARDESC;

typedef enum tagSYSKIND { SYS_WIN16 = 0, SYS_WIN32, SYS_MAC, SYS_WIN64 } SYSKIND;

typedef struct tagTLIBATTR {
  GUID guid;
  LCID lcid;
  SYSKIND syskind;
  WORD wMajorVerNum;
  WORD wMinorVerNum;
  WORD wLibFlags;
} TLIBATTR, *LPTLIBATTR;

struct ITypeLib : public IUnknown {
  virtual UINT STDMETHODCALLTYPE GetTypeInfoCount() = 0;
  virtual HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, ITypeInfo** ppTInfo) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetTypeInfoType(UINT index, TYPEKIND* pTKind) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetTypeInfoOfGuid(REFGUID guid, ITypeInfo** ppTinfo) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetLibAttr(TLIBATTR** ppTLibAttr) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetTypeComp(ITypeComp** ppTComp) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetDocumentation(INT index, BSTR* pBstrName,
                                                     BSTR* pBstrDocString, DWORD* pdwHelpContext,
                                                     BSTR* pBstrHelpFile) = 0;
  virtual HRESULT STDMETHODCALLTYPE IsName(LPOLESTR szNameBuf, ULONG lHashVal, BOOL* pfName) = 0;
  virtual HRESULT STDMETHODCALLTYPE FindName(LPOLESTR szNameBuf, ULONG lHashVal,
                                             ITypeInfo** ppTInfo, MEMBERID* rgMemId,
                                             USHORT* pcFound) = 0;
  virtual void STDMETHODCALLTYPE ReleaseTLibAttr(TLIBATTR* pTLibAttr) = 0;
};
typedef ITypeLib* LPTYPELIB;

// An enumeration of a library: named integer constants (type int).
typedef struct PfDispConstant {
  const char* name;  // ASCII; scripts compare names without case
  LONG value;
  const char* help;  // ANSI code page; null for none
} PfDispConstant;

typedef struct PfDispEnum {
  const char* name;  // ASCII
  const char* help;  // ANSI code page; null for none
  UINT cConstants;
  const PfDispConstant* constants;
} PfDispEnum;

#define IMPLTYPEFLAG_FDEFAULT 0x1
#define IMPLTYPEFLAG_FSOURCE 0x2
#define IMPLTYPEFLAG_FRESTRICTED 0x4
#define IMPLTYPEFLAG_FDEFAULTVTABLE 0x8

// A class of a library: the interfaces it implements are interfaces of the library's table,
// the first one its default.
typedef struct PfDispClass {
  const char* name;  // ASCII
  const CLSID* clsid;
  const char* help;  // ANSI code page; null for none
  WORD wTypeFlags;   // TYPEFLAG_FCANCREATE for a class that clients create
  UINT cInterfaces;
  const PfDispInterface* const* interfaces;
} PfDispClass;

PF_BEGIN_DECLS
// An ITypeLib over a library table, its enumerations and its classes (all valid while any
// object of the library lives; one object per table, shared, each call adds a reference; a
// later call with other enumerations or classes for the same table gets the same object). Its
// types are the interfaces, then the enumerations, then the classes, in table order:
// GetTypeInfoCount, GetTypeInfo, GetTypeInfoType, GetTypeInfoOfGuid (interfaces and classes by
// their ids), GetLibAttr (SYS_WIN32, flags 0) and GetDocumentation (-1: the library) read the
// tables; GetTypeComp, IsName and FindName answer E_NOTIMPL. A class whose interface is not one of
// the table's is refused (E_INVALIDARG). An interface's type information from here serves it as
// PfCreateDispTypeInfo's does and also answers GetContainingTypeLib (PfCreateDispTypeInfo's
// alone answers E_NOTIMPL). An enumeration's (TKIND_ENUM) gives its constants through
// GetTypeAttr (cVars), GetVarDesc (VAR_CONST with a VT_I4 value; memid 0x40000000 + the
// constant's index), GetNames, GetIDsOfNames (without case), GetDocumentation and
// GetContainingTypeLib. A class's (TKIND_COCLASS) gives its id and type flags through
// GetTypeAttr (cImplTypes its interfaces), its interfaces through GetRefTypeOfImplType and
// GetRefTypeInfo (the library's type information of the interface), GetImplTypeFlags
// (IMPLTYPEFLAG_FDEFAULT for the first, 0 for the others), GetDocumentation (MEMBERID_NIL) and
// GetContainingTypeLib; it has no members, and CreateInstance answers E_NOTIMPL.
PF_API HRESULT PfCreateDispTypeLib(const PfDispTypeLib* lib, UINT cEnums, const PfDispEnum* enums,
                                   UINT cClasses, const PfDispClass* classes, ITypeLib** ppTLib);
PF_END_DECLS
