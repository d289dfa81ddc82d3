// Automation: BSTR strings, VARIANTs with their conversions, SAFEARRAYs, IDispatch and the type
// information that describes it.
//
// BSTR: a UTF-16 text (or any bytes) after a 4-byte byte-length prefix, ended by a zero
// character that the length does not count; the pointer points past the prefix. A null BSTR
// is the empty string for every reader here.
//
// VARIANT: 24 bytes (a VARTYPE, three reserved words and a 16-byte union). The conversions
// know the integer types, VT_R4/VT_R8, VT_BOOL, VT_BSTR, VT_ERROR, VT_DISPATCH, VT_UNKNOWN,
// VT_EMPTY and VT_NULL, VT_BYREF of these and VT_ARRAY; VT_CY, VT_DATE, VT_DECIMAL and records
// are not built (DISP_E_BADVARTYPE). Text conversions are locale-neutral ("." decimals,
// "True"/"False" with VARIANT_ALPHABOOL, else "-1"/"0"), whatever LCID is given.
//
// SAFEARRAY: the descriptor with its bounds (rgsabound in reverse order of the dimensions, as
// on the platform), its element type kept before the descriptor (FADF_HAVEVARTYPE), the data
// in one block. BSTR, VARIANT, VT_UNKNOWN and VT_DISPATCH elements are owned: destroyed,
// copied and released with the array.
//
// IDispatch from a declarative member table (the layer's own, no binary type library): a
// server describes each dual interface once as a PfDispInterface (members with dispatch id,
// kind, parameters and help string, and per member a thunk that calls the interface's own
// method, pf::DispThunk<&IFoo::Method> below). PfCreateDispTypeInfo gives an ITypeInfo over
// the table whose GetIDsOfNames (names compared without case) and Invoke serve the object's
// IDispatch. Invoke follows the platform: arguments in reverse order, named arguments only
// DISPID_PROPERTYPUT for puts, VT_BYREF arguments dereferenced, each in-argument converted
// to its parameter's type by VariantChangeType (DISP_E_TYPEMISMATCH / DISP_E_OVERFLOW with
// *puArgErr the argument's index in rgvarg), an optional argument left out (or VT_EMPTY, or
// VT_ERROR DISP_E_PARAMNOTFOUND) takes its default, DISP_E_PARAMNOTOPTIONAL for a missing
// required one, DISP_E_BADPARAMCOUNT for too many, DISP_E_MEMBERNOTFOUND for an unknown id
// or a kind the member lacks. Enumeration parameters are described as VT_I4.
//
// Type libraries: PfRegisterDispTypeLib writes, under HKEY_CLASSES_ROOT, the entries the
// platform writes for a type library; there is no binary type library file:
//     TypeLib\{libid}\<major>.<minor> (hex)    default: the help string (else the name)
//         ...\FLAGS                           default: "0"
//         ...\<lcid, hex>\win32               default: the module path
//         ...\HELPDIR                         default: the module's folder
//     Interface\{iid}                         default: the interface name
//         ...\ProxyStubClsid, ProxyStubClsid32   default: {00020424-0000-0000-C000-000000000046}
//         ...\TypeLib                         default: {libid}; "Version": "<major>.<minor>"
// LoadTypeLib and ITypeLib are not built.
//
// Where the code is (src/com/): bstr.cpp, variant.cpp, safearray.cpp, dispatch.cpp
// (the type information and Invoke), typelib.cpp (type-library registration).
#pragma once

#ifdef __cplusplus
#include <type_traits>
#include <utility>
#endif

#include "platform/com.h"
#include "platform/types.h"

typedef OLECHAR* BSTR;
typedef BSTR* LPBSTR;
typedef SHORT VARIANT_BOOL;
typedef USHORT VARTYPE;
typedef LONG DISPID;
typedef DISPID MEMBERID;
typedef DWORD HREFTYPE;

#define VARIANT_TRUE ((VARIANT_BOOL)-1)
#define VARIANT_FALSE ((VARIANT_BOOL)0)

// ---- variant types -------------------------------------------------------------------------
enum VARENUM {
  VT_EMPTY = 0,
  VT_NULL = 1,
  VT_I2 = 2,
  VT_I4 = 3,
  VT_R4 = 4,
  VT_R8 = 5,
  VT_CY = 6,
  VT_DATE = 7,
  VT_BSTR = 8,
  VT_DISPATCH = 9,
  VT_ERROR = 10,
  VT_BOOL = 11,
  VT_VARIANT = 12,
  VT_UNKNOWN = 13,
  VT_DECIMAL = 14,
  VT_I1 = 16,
  VT_UI1 = 17,
  VT_UI2 = 18,
  VT_UI4 = 19,
  VT_I8 = 20,
  VT_UI8 = 21,
  VT_INT = 22,
  VT_UINT = 23,
  VT_VOID = 24,
  VT_HRESULT = 25,
  VT_PTR = 26,
  VT_SAFEARRAY = 27,
  VT_CARRAY = 28,
  VT_USERDEFINED = 29,
  VT_LPSTR = 30,
  VT_LPWSTR = 31,
  VT_RECORD = 36,
  VT_ARRAY = 0x2000,
  VT_BYREF = 0x4000,
  VT_RESERVED = 0x8000,
  VT_ILLEGAL = 0xffff,
  VT_ILLEGALMASKED = 0x0fff,
  VT_TYPEMASK = 0x0fff
};

// VariantChangeType(Ex) flags.
#define VARIANT_NOVALUEPROP 0x01
#define VARIANT_ALPHABOOL 0x02
#define VARIANT_NOUSEROVERRIDE 0x04
#define VARIANT_LOCALBOOL 0x10

// ---- results -------------------------------------------------------------------------------
#define DISP_E_UNKNOWNINTERFACE ((HRESULT)0x80020001L)
#define DISP_E_MEMBERNOTFOUND ((HRESULT)0x80020003L)
#define DISP_E_PARAMNOTFOUND ((HRESULT)0x80020004L)
#define DISP_E_TYPEMISMATCH ((HRESULT)0x80020005L)
#define DISP_E_UNKNOWNNAME ((HRESULT)0x80020006L)
#define DISP_E_NONAMEDARGS ((HRESULT)0x80020007L)
#define DISP_E_BADVARTYPE ((HRESULT)0x80020008L)
#define DISP_E_EXCEPTION ((HRESULT)0x80020009L)
#define DISP_E_OVERFLOW ((HRESULT)0x8002000AL)
#define DISP_E_BADINDEX ((HRESULT)0x8002000BL)
#define DISP_E_UNKNOWNLCID ((HRESULT)0x8002000CL)
#define DISP_E_ARRAYISLOCKED ((HRESULT)0x8002000DL)
#define DISP_E_BADPARAMCOUNT ((HRESULT)0x8002000EL)
#define DISP_E_PARAMNOTOPTIONAL ((HRESULT)0x8002000FL)
#define DISP_E_BADCALLEE ((HRESULT)0x80020010L)
#define DISP_E_NOTACOLLECTION ((HRESULT)0x80020011L)
#define TYPE_E_REGISTRYACCESS ((HRESULT)0x8002801CL)
#define TYPE_E_LIBNOTREGISTERED ((HRESULT)0x8002801DL)
#define TYPE_E_ELEMENTNOTFOUND ((HRESULT)0x8002802BL)

// ---- records -------------------------------------------------------------------------------
struct IDispatch;
struct ITypeInfo;
struct ITypeLib;
struct ITypeComp;
struct IRecordInfo;  // records are not built

typedef struct tagSAFEARRAYBOUND {
  ULONG cElements;
  LONG lLbound;
} SAFEARRAYBOUND, *LPSAFEARRAYBOUND;

typedef struct tagSAFEARRAY {
  USHORT cDims;
  USHORT fFeatures;
  ULONG cbElements;
  ULONG cLocks;
  PVOID pvData;
  SAFEARRAYBOUND rgsabound[1];
} SAFEARRAY, *LPSAFEARRAY;

#define FADF_AUTO 0x0001
#define FADF_STATIC 0x0002
#define FADF_EMBEDDED 0x0004
#define FADF_FIXEDSIZE 0x0010
#define FADF_RECORD 0x0020
#define FADF_HAVEIID 0x0040
#define FADF_HAVEVARTYPE 0x0080
#define FADF_BSTR 0x0100
#define FADF_UNKNOWN 0x0200
#define FADF_DISPATCH 0x0400
#define FADF_VARIANT 0x0800

typedef struct tagVARIANT VARIANT;
typedef VARIANT VARIANTARG;
typedef VARIANT* LPVARIANT;
typedef VARIANT* LPVARIANTARG;

struct tagVARIANT {
  VARTYPE vt;
  WORD wReserved1;
  WORD wReserved2;
  WORD wReserved3;
  union {
    LONGLONG llVal;
    LONG lVal;
    BYTE bVal;
    SHORT iVal;
    FLOAT fltVal;
    double dblVal;
    VARIANT_BOOL boolVal;
    SCODE scode;
    BSTR bstrVal;
    IUnknown* punkVal;
    IDispatch* pdispVal;
    SAFEARRAY* parray;
    BYTE* pbVal;
    SHORT* piVal;
    LONG* plVal;
    LONGLONG* pllVal;
    FLOAT* pfltVal;
    double* pdblVal;
    VARIANT_BOOL* pboolVal;
    SCODE* pscode;
    BSTR* pbstrVal;
    IUnknown** ppunkVal;
    IDispatch** ppdispVal;
    SAFEARRAY** pparray;
    VARIANT* pvarVal;
    PVOID byref;
    CHAR cVal;
    USHORT uiVal;
    ULONG ulVal;
    ULONGLONG ullVal;
    INT intVal;
    UINT uintVal;
    CHAR* pcVal;
    USHORT* puiVal;
    ULONG* pulVal;
    ULONGLONG* pullVal;
    INT* pintVal;
    UINT* puintVal;
    struct {
      PVOID pvRecord;
      IRecordInfo* pRecInfo;
    };
  };
};

#if defined(__cplusplus) && defined(__LP64__)
static_assert(sizeof(VARIANT) == 24, "VARIANT");
static_assert(sizeof(SAFEARRAY) == 32, "SAFEARRAY");
#endif

#define V_VT(v) ((v)->vt)
#define V_ISBYREF(v) (V_VT(v) & VT_BYREF)
#define V_ISARRAY(v) (V_VT(v) & VT_ARRAY)
#define V_I4(v) ((v)->lVal)
#define V_BOOL(v) ((v)->boolVal)
#define V_BSTR(v) ((v)->bstrVal)
#define V_ARRAY(v) ((v)->parray)
#define V_DISPATCH(v) ((v)->pdispVal)
#define V_UNKNOWN(v) ((v)->punkVal)

// ---- dispatch ------------------------------------------------------------------------------
#define DISPID_UNKNOWN (-1)
#define DISPID_VALUE 0
#define DISPID_PROPERTYPUT (-3)
#define DISPID_NEWENUM (-4)
#define DISPID_EVALUATE (-5)
#define DISPID_CONSTRUCTOR (-6)
#define DISPID_DESTRUCTOR (-7)
#define MEMBERID_NIL DISPID_UNKNOWN

#define DISPATCH_METHOD 0x1
#define DISPATCH_PROPERTYGET 0x2
#define DISPATCH_PROPERTYPUT 0x4
#define DISPATCH_PROPERTYPUTREF 0x8

typedef struct tagDISPPARAMS {
  VARIANTARG* rgvarg;         // arguments, last first
  DISPID* rgdispidNamedArgs;  // ids of the first cNamedArgs of rgvarg
  UINT cArgs;
  UINT cNamedArgs;
} DISPPARAMS;

typedef struct tagEXCEPINFO {
  WORD wCode;
  WORD wReserved;
  BSTR bstrSource;
  BSTR bstrDescription;
  BSTR bstrHelpFile;
  DWORD dwHelpContext;
  PVOID pvReserved;
  HRESULT(STDMETHODCALLTYPE* pfnDeferredFillIn)(struct tagEXCEPINFO*);
  SCODE scode;
} EXCEPINFO, *LPEXCEPINFO;

// ---- type information ----------------------------------------------------------------------
typedef enum tagTYPEKIND {
  TKIND_ENUM = 0,
  TKIND_RECORD,
  TKIND_MODULE,
  TKIND_INTERFACE,
  TKIND_DISPATCH,
  TKIND_COCLASS,
  TKIND_ALIAS,
  TKIND_UNION,
  TKIND_MAX
} TYPEKIND;

typedef enum tagFUNCKIND {
  FUNC_VIRTUAL = 0,
  FUNC_PUREVIRTUAL,
  FUNC_NONVIRTUAL,
  FUNC_STATIC,
  FUNC_DISPATCH
} FUNCKIND;

typedef enum tagINVOKEKIND {
  INVOKE_FUNC = 1,
  INVOKE_PROPERTYGET = 2,
  INVOKE_PROPERTYPUT = 4,
  INVOKE_PROPERTYPUTREF = 8
} INVOKEKIND;

typedef enum tagCALLCONV {
  CC_FASTCALL = 0,
  CC_CDECL = 1,
  CC_MSCPASCAL = 2,
  CC_PASCAL = 2,
  CC_MACPASCAL = 3,
  CC_STDCALL = 4,
  CC_FPFASTCALL = 5,
  CC_SYSCALL = 6,
  CC_MPWCDECL = 7,
  CC_MPWPASCAL = 8,
  CC_MAX = 9
} CALLCONV;

#define TYPEFLAG_FAPPOBJECT 0x1
#define TYPEFLAG_FCANCREATE 0x2
#define TYPEFLAG_FLICENSED 0x4
#define TYPEFLAG_FPREDECLID 0x8
#define TYPEFLAG_FHIDDEN 0x10
#define TYPEFLAG_FCONTROL 0x20
#define TYPEFLAG_FDUAL 0x40
#define TYPEFLAG_FNONEXTENSIBLE 0x80
#define TYPEFLAG_FOLEAUTOMATION 0x100
#define TYPEFLAG_FRESTRICTED 0x200
#define TYPEFLAG_FAGGREGATABLE 0x400
#define TYPEFLAG_FREPLACEABLE 0x800
#define TYPEFLAG_FDISPATCHABLE 0x1000

#define PARAMFLAG_NONE 0x00
#define PARAMFLAG_FIN 0x01
#define PARAMFLAG_FOUT 0x02
#define PARAMFLAG_FLCID 0x04
#define PARAMFLAG_FRETVAL 0x08
#define PARAMFLAG_FOPT 0x10
#define PARAMFLAG_FHASDEFAULT 0x20
#define PARAMFLAG_FHASCUSTDATA 0x40

typedef struct tagTYPEDESC {
  union {
    struct tagTYPEDESC* lptdesc;  // VT_PTR, VT_SAFEARRAY: the pointed-to / element type
    struct tagARRAYDESC* lpadesc;
    HREFTYPE hreftype;
  };
  VARTYPE vt;
} TYPEDESC;

typedef struct tagIDLDESC {
  ULONG_PTR dwReserved;
  USHORT wIDLFlags;
} IDLDESC;

typedef struct tagPARAMDESCEX {
  ULONG cBytes;
  VARIANTARG varDefaultValue;
} PARAMDESCEX, *LPPARAMDESCEX;

typedef struct tagPARAMDESC {
  LPPARAMDESCEX pparamdescex;  // with PARAMFLAG_FHASDEFAULT
  USHORT wParamFlags;
} PARAMDESC;

typedef struct tagELEMDESC {
  TYPEDESC tdesc;
  union {
    IDLDESC idldesc;
    PARAMDESC paramdesc;
  };
} ELEMDESC;

typedef struct tagTYPEATTR {
  GUID guid;
  LCID lcid;
  DWORD dwReserved;
  MEMBERID memidConstructor;
  MEMBERID memidDestructor;
  LPOLESTR lpstrSchema;
  ULONG cbSizeInstance;
  TYPEKIND typekind;
  WORD cFuncs;
  WORD cVars;
  WORD cImplTypes;
  WORD cbSizeVft;
  WORD cbAlignment;
  WORD wTypeFlags;
  WORD wMajorVerNum;
  WORD wMinorVerNum;
  TYPEDESC tdescAlias;
  IDLDESC idldescType;
} TYPEATTR, *LPTYPEATTR;

typedef struct tagFUNCDESC {
  MEMBERID memid;
  SCODE* lprgscode;
  ELEMDESC* lprgelemdescParam;
  FUNCKIND funckind;
  INVOKEKIND invkind;
  CALLCONV callconv;
  SHORT cParams;
  SHORT cParamsOpt;
  SHORT oVft;
  SHORT cScodes;
  ELEMDESC elemdescFunc;
  WORD wFuncFlags;
} FUNCDESC, *LPFUNCDESC;

typedef struct tagVARDESC VARDESC;  // variables are not described here

// ---- interfaces ----------------------------------------------------------------------------
struct IDispatch : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* pctinfo) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT iTInfo, LCID lcid, ITypeInfo** ppTInfo) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID riid, LPOLESTR* rgszNames, UINT cNames,
                                                  LCID lcid, DISPID* rgDispId) = 0;
  virtual HRESULT STDMETHODCALLTYPE Invoke(DISPID dispIdMember, REFIID riid, LCID lcid, WORD wFlags,
                                           DISPPARAMS* pDispParams, VARIANT* pVarResult,
                                           EXCEPINFO* pExcepInfo, UINT* puArgErr) = 0;
};
typedef IDispatch* LPDISPATCH;

struct ITypeInfo : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE GetTypeAttr(TYPEATTR** ppTypeAttr) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetTypeComp(ITypeComp** ppTComp) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetFuncDesc(UINT index, FUNCDESC** ppFuncDesc) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetVarDesc(UINT index, VARDESC** ppVarDesc) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetNames(MEMBERID memid, BSTR* rgBstrNames, UINT cMaxNames,
                                             UINT* pcNames) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetRefTypeOfImplType(UINT index, HREFTYPE* pRefType) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetImplTypeFlags(UINT index, INT* pImplTypeFlags) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetIDsOfNames(LPOLESTR* rgszNames, UINT cNames,
                                                  MEMBERID* pMemId) = 0;
  virtual HRESULT STDMETHODCALLTYPE Invoke(PVOID pvInstance, MEMBERID memid, WORD wFlags,
                                           DISPPARAMS* pDispParams, VARIANT* pVarResult,
                                           EXCEPINFO* pExcepInfo, UINT* puArgErr) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetDocumentation(MEMBERID memid, BSTR* pBstrName,
                                                     BSTR* pBstrDocString, DWORD* pdwHelpContext,
                                                     BSTR* pBstrHelpFile) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetDllEntry(MEMBERID memid, INVOKEKIND invKind,
                                                BSTR* pBstrDllName, BSTR* pBstrName,
                                                WORD* pwOrdinal) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetRefTypeInfo(HREFTYPE hRefType, ITypeInfo** ppTInfo) = 0;
  virtual HRESULT STDMETHODCALLTYPE AddressOfMember(MEMBERID memid, INVOKEKIND invKind,
                                                    PVOID* ppv) = 0;
  virtual HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* pUnkOuter, REFIID riid,
                                                   PVOID* ppvObj) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetMops(MEMBERID memid, BSTR* pBstrMops) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetContainingTypeLib(ITypeLib** ppTLib, UINT* pIndex) = 0;
  virtual void STDMETHODCALLTYPE ReleaseTypeAttr(TYPEATTR* pTypeAttr) = 0;
  virtual void STDMETHODCALLTYPE ReleaseFuncDesc(FUNCDESC* pFuncDesc) = 0;
  virtual void STDMETHODCALLTYPE ReleaseVarDesc(VARDESC* pVarDesc) = 0;
};
typedef ITypeInfo* LPTYPEINFO;

// ---- the declarative member table (the layer's own) ----------------------------------------
// A member's thunk calls the interface's method on `self` (the interface pointer handed to
// ITypeInfo::Invoke) with args[i] for parameter i, in declaration order: an in-parameter
// already of its declared type (VT_VARIANT: the caller's argument, dereferenced; a left-out
// optional VARIANT without default is VT_ERROR DISP_E_PARAMNOTFOUND), an out-parameter
// (the retval too) as VT_BYREF | its type pointing at the storage the method fills.
typedef HRESULT (*PfDispThunk)(void* self, VARIANT* args);

typedef struct PfDispParam {
  const char* name;         // ASCII; null for the value of a put
  VARTYPE vt;               // VT_I4 (also enumerations), VT_BOOL, VT_BSTR, VT_VARIANT, VT_DISPATCH,
                            // VT_ARRAY | VT_UI1, ...; an out-parameter names the pointed-to type
  USHORT flags;             // PARAMFLAG_FIN / FOUT / FRETVAL / FOPT / FHASDEFAULT
  LONG defaultInt;          // the default of an integer or Boolean parameter (FHASDEFAULT)
  const char* defaultText;  // the default of a BSTR parameter (FHASDEFAULT), ANSI code page
} PfDispParam;

typedef struct PfDispMember {
  const char* name;  // ASCII
  DISPID dispid;
  WORD invkind;  // INVOKE_FUNC, INVOKE_PROPERTYGET or INVOKE_PROPERTYPUT
  WORD cParams;
  const PfDispParam* params;  // declaration order; the retval last
  const char* help;           // ANSI code page (Shift-JIS)
  PfDispThunk call;
} PfDispMember;

typedef struct PfDispInterface {
  const char* name;  // ASCII
  const IID* iid;
  const char* help;  // ANSI code page
  UINT cMembers;     // members in vtable order (each get directly before its put)
  const PfDispMember* members;
} PfDispInterface;

typedef struct PfDispTypeLib {
  const char* name;  // ASCII
  const GUID* libid;
  WORD wMajorVerNum;
  WORD wMinorVerNum;
  LCID lcid;
  const char* help;  // ANSI code page
  UINT cInterfaces;
  const PfDispInterface* const* interfaces;
} PfDispTypeLib;

PF_BEGIN_DECLS
PF_API extern const IID IID_IDispatch;  // {00020400-0000-0000-C000-000000000046}
PF_API extern const IID IID_ITypeInfo;  // {00020401-0000-0000-C000-000000000046}
PF_API extern const IID IID_ITypeLib;   // {00020402-0000-0000-C000-000000000046}
// The automation marshaler {00020424-0000-0000-C000-000000000046} (ProxyStubClsid32 of duals).
PF_API extern const CLSID CLSID_PSOAInterface;

// ---- BSTR ----
// A new BSTR of the zero-ended text (null for a null text or no memory).
PF_API BSTR SysAllocString(const OLECHAR* psz);
// A new BSTR of ui characters from pch (zeros inside are kept); pch null: uninitialised text
// (zero-filled here). Null when out of memory or the length overflows.
PF_API BSTR SysAllocStringLen(const OLECHAR* pch, UINT ui);
// A new BSTR of len bytes (its SysStringLen is len / 2), two zero bytes after them.
PF_API BSTR SysAllocStringByteLen(LPCSTR psz, UINT len);
// Replaces *pbstr by a new BSTR of the text (frees the old one); FALSE (old kept) on failure.
PF_API INT SysReAllocString(BSTR* pbstr, const OLECHAR* psz);
PF_API INT SysReAllocStringLen(BSTR* pbstr, const OLECHAR* psz, UINT len);
PF_API void SysFreeString(BSTR bstrString);  // null is ignored
PF_API UINT SysStringLen(BSTR pbstr);        // characters; 0 for null
PF_API UINT SysStringByteLen(BSTR bstr);     // bytes; 0 for null

// ---- VARIANT ----
PF_API void VariantInit(VARIANTARG* pvarg);  // VT_EMPTY
// Frees what the variant owns (BSTR, array, interface reference; nothing for VT_BYREF) and
// leaves VT_EMPTY. DISP_E_BADVARTYPE (untouched) for a type not built here,
// DISP_E_ARRAYISLOCKED for a locked array.
PF_API HRESULT VariantClear(VARIANTARG* pvarg);
// Clears the destination, then copies (a new BSTR, a copy of the array, an added reference;
// VT_BYREF copies the pointer).
PF_API HRESULT VariantCopy(VARIANTARG* pvargDest, const VARIANTARG* pvargSrc);
// Converts pvarSrc (VT_BYREF dereferenced) to vt into pvargDest (which may be pvarSrc).
// DISP_E_TYPEMISMATCH when no conversion exists or a text is no number, DISP_E_OVERFLOW when
// the value does not fit, DISP_E_BADVARTYPE for a type not built; on failure the destination
// is unchanged. Reals round half to even. An object converts through its DISPID_VALUE
// property get (not with VARIANT_NOVALUEPROP); VT_UNKNOWN <-> VT_DISPATCH through
// QueryInterface. An array converts only to its own type (a copy).
PF_API HRESULT VariantChangeType(VARIANTARG* pvargDest, const VARIANTARG* pvarSrc, USHORT wFlags,
                                 VARTYPE vt);
PF_API HRESULT VariantChangeTypeEx(VARIANTARG* pvargDest, const VARIANTARG* pvarSrc, LCID lcid,
                                   USHORT wFlags, VARTYPE vt);

// ---- SAFEARRAY ----
// A new array of vt elements (zeroed) with cDims dimensions, rgsabound leftmost first. Null for
// an element type not built, cDims 0, or no memory.
PF_API SAFEARRAY* SafeArrayCreate(VARTYPE vt, UINT cDims, SAFEARRAYBOUND* rgsabound);
PF_API SAFEARRAY* SafeArrayCreateVector(VARTYPE vt, LONG lLbound, ULONG cElements);
// Frees the elements it owns and the array. S_OK for null; DISP_E_ARRAYISLOCKED while locked.
PF_API HRESULT SafeArrayDestroy(SAFEARRAY* psa);
// Locks the array (cLocks + 1) and gives its data; UnaccessData unlocks (E_UNEXPECTED when
// not locked). E_INVALIDARG for null.
PF_API HRESULT SafeArrayAccessData(SAFEARRAY* psa, void** ppvData);
PF_API HRESULT SafeArrayUnaccessData(SAFEARRAY* psa);
PF_API UINT SafeArrayGetDim(SAFEARRAY* psa);       // 0 for null
PF_API UINT SafeArrayGetElemsize(SAFEARRAY* psa);  // 0 for null
// Bounds of dimension nDim (1 = leftmost); DISP_E_BADINDEX outside 1..cDims.
PF_API HRESULT SafeArrayGetLBound(SAFEARRAY* psa, UINT nDim, LONG* plLbound);
PF_API HRESULT SafeArrayGetUBound(SAFEARRAY* psa, UINT nDim, LONG* plUbound);
// The element type (E_INVALIDARG when the array does not record one).
PF_API HRESULT SafeArrayGetVartype(SAFEARRAY* psa, VARTYPE* pvt);
// A deep copy (*ppsaOut null for a null source).
PF_API HRESULT SafeArrayCopy(SAFEARRAY* psa, SAFEARRAY** ppsaOut);

// ---- dispatch from a member table ----
// An ITypeInfo (TKIND_DISPATCH, dual) over the table, which must stay valid while any type
// information of it lives; one object per table, shared, each call adds a reference. Its
// GetTypeAttr, GetFuncDesc (FUNC_DISPATCH), GetNames, GetDocumentation (help context 0, no
// help file), GetIDsOfNames and Invoke read the table; the others answer E_NOTIMPL.
PF_API HRESULT PfCreateDispTypeInfo(const PfDispInterface* iface, ITypeInfo** ppTInfo);
// Writes / removes the registry entries of a type library and its interfaces (above); the
// remove also drops the TypeLib and Interface keys when they are left empty.
// modulePath: the server's module (GetModuleFileNameA form).
PF_API HRESULT PfRegisterDispTypeLib(const PfDispTypeLib* lib, LPCSTR modulePath);
PF_API HRESULT PfUnRegisterDispTypeLib(const PfDispTypeLib* lib);
PF_END_DECLS

#ifdef __cplusplus
// The thunk of a member: pf::DispThunk<&IFoo::get_Bar> calls self->get_Bar(args...) with each
// argument taken from its VARIANT by the method's own parameter type (pointers, BSTR and
// interfaces included, from the union's pointer, VARIANT by value, 2-byte integers from iVal,
// other integers and enumerations from lVal).
namespace pf {
template <class T>
T DispArg(VARIANT& v) {
  if constexpr (std::is_pointer_v<T>)
    return static_cast<T>(v.byref);
  else if constexpr (std::is_same_v<T, VARIANT>)
    return v;
  else if constexpr (sizeof(T) == 2)
    return static_cast<T>(v.iVal);
  else
    return static_cast<T>(v.lVal);
}

template <auto Method>
struct DispThunkOf;
template <class C, class... A, HRESULT (STDMETHODCALLTYPE C::*Method)(A...)>
struct DispThunkOf<Method> {
  static HRESULT Call(void* self, VARIANT* args) {
    return CallWith(static_cast<C*>(self), args, std::index_sequence_for<A...>{});
  }
  template <size_t... I>
  static HRESULT CallWith(C* self, VARIANT* args, std::index_sequence<I...>) {
    return (self->*Method)(DispArg<A>(args[I])...);
  }
};
template <auto Method>
inline constexpr PfDispThunk DispThunk = &DispThunkOf<Method>::Call;
}  // namespace pf
#endif
