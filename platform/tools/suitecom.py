"""Automation objects of the image suite for Python scripts.

An object is created by its ProgID and used late-bound through its IDispatch, as any script
language uses it: members are looked up by name (GetIDsOfNames, letter case ignored) and called
through Invoke. The layer's COM runs in this process: the server is loaded from the registration
that `regsvr32` wrote into the user's data folder ($IMAGESUITE_DATA, else
$XDG_DATA_HOME/imagesuite, else ~/.local/share/imagesuite).

    import suitecom
    stegano = suitecom.Dispatch("hidecom.Stegano")
    stegano.ReadImageFile("cover.png")            # a method
    contents = stegano.EmbedContents              # a property
    contents.ItemComment[0] = "a note"            # an indexed property put
    c = suitecom.constants(stegano)               # the library's enumerations by name
    stegano.Embed(c.stgRgbAuto, 0, "password")

Values: None (left out / empty), bool, int (32-bit), float, str, bytes (a byte array),
objects of this module and `Missing` (an optional argument left out in the middle).
Results come back as the same kinds; byte arrays as bytes. A failed call raises ComError with
the HRESULT. File names are the suite's: absolute Linux paths and paths relative to the
current folder work as they are (their characters must have a Shift-JIS form).

The layer is libplatform.so in the folder above this file (the suite's install folder), or in
$IMAGESUITE_LIBDIR.
"""

import ctypes
import os
import struct
import threading

__all__ = ["Dispatch", "constants", "ComError", "Missing"]

_HERE = os.path.dirname(os.path.abspath(__file__))
_LIBDIR = os.environ.get("IMAGESUITE_LIBDIR") or os.path.dirname(_HERE)

HRESULT = ctypes.c_int32
VT_EMPTY, VT_I4, VT_R8, VT_BSTR, VT_DISPATCH, VT_ERROR, VT_BOOL = 0, 3, 5, 8, 9, 10, 11
VT_VARIANT, VT_UNKNOWN, VT_UI1, VT_ARRAY = 12, 13, 17, 0x2000
DISPATCH_METHOD, DISPATCH_PROPERTYGET, DISPATCH_PROPERTYPUT = 1, 2, 4
DISPID_PROPERTYPUT = -3
DISP_E_PARAMNOTFOUND = -2147352572  # 0x80020004
DISP_E_EXCEPTION = -2147352567  # 0x80020009
INVOKE_FUNC, INVOKE_PROPERTYGET, INVOKE_PROPERTYPUT = 1, 2, 4
TKIND_ENUM = 0
VAR_CONST = 2
_INTEGERS = {2: "h", 3: "i", 16: "b", 17: "B", 18: "H", 19: "I", 20: "q", 21: "Q", 22: "i", 23: "I"}


class GUID(ctypes.Structure):
    _fields_ = [("Data1", ctypes.c_uint32), ("Data2", ctypes.c_uint16),
                ("Data3", ctypes.c_uint16), ("Data4", ctypes.c_uint8 * 8)]


class _Value(ctypes.Union):
    _fields_ = [("llVal", ctypes.c_int64), ("lVal", ctypes.c_int32), ("iVal", ctypes.c_int16),
                ("bVal", ctypes.c_uint8), ("dblVal", ctypes.c_double),
                ("fltVal", ctypes.c_float), ("ptr", ctypes.c_void_p),
                ("pad", ctypes.c_uint8 * 16)]


class VARIANT(ctypes.Structure):
    _fields_ = [("vt", ctypes.c_uint16), ("r1", ctypes.c_uint16), ("r2", ctypes.c_uint16),
                ("r3", ctypes.c_uint16), ("v", _Value)]


class DISPPARAMS(ctypes.Structure):
    _fields_ = [("rgvarg", ctypes.POINTER(VARIANT)), ("rgdispidNamedArgs",
                                                      ctypes.POINTER(ctypes.c_int32)),
                ("cArgs", ctypes.c_uint), ("cNamedArgs", ctypes.c_uint)]


class EXCEPINFO(ctypes.Structure):
    _fields_ = [("wCode", ctypes.c_uint16), ("wReserved", ctypes.c_uint16),
                ("bstrSource", ctypes.c_void_p), ("bstrDescription", ctypes.c_void_p),
                ("bstrHelpFile", ctypes.c_void_p), ("dwHelpContext", ctypes.c_uint32),
                ("pvReserved", ctypes.c_void_p), ("pfnDeferredFillIn", ctypes.c_void_p),
                ("scode", ctypes.c_int32)]


class TYPEDESC(ctypes.Structure):
    _fields_ = [("ptr", ctypes.c_void_p), ("vt", ctypes.c_uint16)]


class ELEMDESC(ctypes.Structure):
    _fields_ = [("tdesc", TYPEDESC), ("ptr", ctypes.c_void_p), ("flags", ctypes.c_uint16)]


class TYPEATTR(ctypes.Structure):
    _fields_ = [("guid", GUID), ("lcid", ctypes.c_uint32), ("dwReserved", ctypes.c_uint32),
                ("memidConstructor", ctypes.c_int32), ("memidDestructor", ctypes.c_int32),
                ("lpstrSchema", ctypes.c_void_p), ("cbSizeInstance", ctypes.c_uint32),
                ("typekind", ctypes.c_int), ("cFuncs", ctypes.c_uint16),
                ("cVars", ctypes.c_uint16), ("cImplTypes", ctypes.c_uint16),
                ("cbSizeVft", ctypes.c_uint16), ("cbAlignment", ctypes.c_uint16),
                ("wTypeFlags", ctypes.c_uint16), ("wMajorVerNum", ctypes.c_uint16),
                ("wMinorVerNum", ctypes.c_uint16), ("tdescAlias", TYPEDESC),
                ("idl", ctypes.c_void_p), ("idlFlags", ctypes.c_uint16)]


class FUNCDESC(ctypes.Structure):
    _fields_ = [("memid", ctypes.c_int32), ("lprgscode", ctypes.c_void_p),
                ("lprgelemdescParam", ctypes.POINTER(ELEMDESC)), ("funckind", ctypes.c_int),
                ("invkind", ctypes.c_int), ("callconv", ctypes.c_int),
                ("cParams", ctypes.c_int16), ("cParamsOpt", ctypes.c_int16),
                ("oVft", ctypes.c_int16), ("cScodes", ctypes.c_int16),
                ("elemdescFunc", ELEMDESC), ("wFuncFlags", ctypes.c_uint16)]


class VARDESC(ctypes.Structure):
    _fields_ = [("memid", ctypes.c_int32), ("lpstrSchema", ctypes.c_void_p),
                ("lpvarValue", ctypes.POINTER(VARIANT)), ("elemdescVar", ELEMDESC),
                ("wVarFlags", ctypes.c_uint16), ("varkind", ctypes.c_int)]


class ComError(Exception):
    """A failed call: `hresult` is the HRESULT (a negative int), `text` what the server said."""

    def __init__(self, hresult, what, text=""):
        self.hresult = hresult
        self.text = text
        detail = f": {text}" if text else ""
        super().__init__(f"{what} failed with 0x{hresult & 0xFFFFFFFF:08X}{detail}")


class _MissingType:
    def __repr__(self):
        return "Missing"


Missing = _MissingType()

_layer = None
_lock = threading.Lock()
_initialised = threading.local()


def _api():
    """The layer, loaded and described once; COM initialised on the calling thread."""
    global _layer
    with _lock:
        if _layer is None:
            lib = ctypes.CDLL(os.path.join(_LIBDIR, "libplatform.so"))
            sig = {
                "CoInitialize": (HRESULT, [ctypes.c_void_p]),
                "CLSIDFromProgID": (HRESULT, [ctypes.c_void_p, ctypes.POINTER(GUID)]),
                "CoCreateInstance": (HRESULT, [ctypes.POINTER(GUID), ctypes.c_void_p,
                                               ctypes.c_uint32, ctypes.POINTER(GUID),
                                               ctypes.POINTER(ctypes.c_void_p)]),
                "SysAllocStringLen": (ctypes.c_void_p, [ctypes.c_void_p, ctypes.c_uint]),
                "SysStringLen": (ctypes.c_uint, [ctypes.c_void_p]),
                "SysFreeString": (None, [ctypes.c_void_p]),
                "VariantClear": (HRESULT, [ctypes.POINTER(VARIANT)]),
                "SafeArrayCreateVector": (ctypes.c_void_p, [ctypes.c_uint16, ctypes.c_int32,
                                                            ctypes.c_uint32]),
                "SafeArrayAccessData": (HRESULT, [ctypes.c_void_p,
                                                  ctypes.POINTER(ctypes.c_void_p)]),
                "SafeArrayUnaccessData": (HRESULT, [ctypes.c_void_p]),
                "SafeArrayGetDim": (ctypes.c_uint, [ctypes.c_void_p]),
                "SafeArrayGetLBound": (HRESULT, [ctypes.c_void_p, ctypes.c_uint,
                                                 ctypes.POINTER(ctypes.c_int32)]),
                "SafeArrayGetUBound": (HRESULT, [ctypes.c_void_p, ctypes.c_uint,
                                                 ctypes.POINTER(ctypes.c_int32)]),
                "SafeArrayGetVartype": (HRESULT, [ctypes.c_void_p,
                                                  ctypes.POINTER(ctypes.c_uint16)]),
            }
            for name, (restype, argtypes) in sig.items():
                fn = getattr(lib, name)
                fn.restype, fn.argtypes = restype, argtypes
            _layer = lib
    if not getattr(_initialised, "done", False):
        hr = _layer.CoInitialize(None)
        if hr < 0:
            raise ComError(hr, "CoInitialize")
        _initialised.done = True
    return _layer


def _iid(name):
    return GUID.in_dll(_api(), name)


def _call(ptr, index, restype, argtypes, *args):
    """Calls entry `index` of the interface's function table with the interface first."""
    table = ctypes.cast(ptr, ctypes.POINTER(ctypes.POINTER(ctypes.c_void_p)))[0]
    fn = ctypes.CFUNCTYPE(restype, ctypes.c_void_p, *argtypes)(table[index])
    return fn(ptr, *args)


def _add_ref(ptr):
    return _call(ptr, 1, ctypes.c_uint32, [])


def _release(ptr):
    return _call(ptr, 2, ctypes.c_uint32, [])


def _utf16(text):
    data = text.encode("utf-16-le")
    return ctypes.create_string_buffer(data + b"\0\0", len(data) + 2), len(data) // 2


def _bstr(text):
    buf, n = _utf16(text)
    b = _api().SysAllocStringLen(buf, n)
    if not b:
        raise MemoryError("no memory for a text")
    return b


def _text(bstr):
    if not bstr:
        return ""
    n = _api().SysStringLen(bstr)
    return ctypes.string_at(bstr, 2 * n).decode("utf-16-le", errors="replace")


def _to_variant(value, out):
    """Fills `out` with a value the variant owns (VariantClear frees it)."""
    api = _api()
    out.vt = VT_EMPTY
    if value is None:
        return
    if value is Missing:
        out.vt, out.v.lVal = VT_ERROR, DISP_E_PARAMNOTFOUND
    elif isinstance(value, bool):
        out.vt, out.v.iVal = VT_BOOL, -1 if value else 0
    elif isinstance(value, int):
        if not -2**31 <= value < 2**31:
            raise OverflowError(f"{value} does not fit 32 bits")
        out.vt, out.v.lVal = VT_I4, value
    elif isinstance(value, float):
        out.vt, out.v.dblVal = VT_R8, value
    elif isinstance(value, str):
        out.v.ptr = _bstr(value)
        out.vt = VT_BSTR
    elif isinstance(value, (bytes, bytearray, memoryview)):
        data = bytes(value)
        array = api.SafeArrayCreateVector(VT_UI1, 0, len(data))
        if not array:
            raise MemoryError("no memory for a byte array")
        if data:
            where = ctypes.c_void_p()
            api.SafeArrayAccessData(array, ctypes.byref(where))
            ctypes.memmove(where, data, len(data))
            api.SafeArrayUnaccessData(array)
        out.v.ptr = array
        out.vt = VT_ARRAY | VT_UI1
    elif isinstance(value, Object):
        _add_ref(value._ptr)
        out.vt, out.v.ptr = VT_DISPATCH, value._ptr
    else:
        raise TypeError(f"no automation form for {type(value).__name__}")


def _array(array, vt):
    api = _api()
    if not array:
        return b"" if vt == VT_UI1 else []
    if api.SafeArrayGetDim(array) != 1:
        raise TypeError("arrays of more than one dimension are not read here")
    low, high = ctypes.c_int32(), ctypes.c_int32()
    api.SafeArrayGetLBound(array, 1, ctypes.byref(low))
    api.SafeArrayGetUBound(array, 1, ctypes.byref(high))
    count = max(0, high.value - low.value + 1)
    where = ctypes.c_void_p()
    hr = api.SafeArrayAccessData(array, ctypes.byref(where))
    if hr < 0:
        raise ComError(hr, "SafeArrayAccessData")
    try:
        if vt == VT_UI1:
            return ctypes.string_at(where, count) if count else b""
        if vt == VT_VARIANT:
            items = ctypes.cast(where, ctypes.POINTER(VARIANT))
            return [_from_variant(items[i]) for i in range(count)]
        if vt == VT_BSTR:
            items = ctypes.cast(where, ctypes.POINTER(ctypes.c_void_p))
            return [_text(items[i]) for i in range(count)]
        if vt in _INTEGERS:
            size = struct.calcsize(_INTEGERS[vt])
            raw = ctypes.string_at(where, count * size)
            return list(memoryview(raw).cast(_INTEGERS[vt]))
        raise TypeError(f"arrays of variant type {vt} are not read here")
    finally:
        api.SafeArrayUnaccessData(array)


def _from_variant(v):
    """The Python value of a variant (the variant keeps what it owns)."""
    vt = v.vt
    if vt in (VT_EMPTY, 1):
        return None
    if vt & VT_ARRAY:
        return _array(v.v.ptr, vt & 0xFFF)
    if vt == VT_BOOL:
        return v.v.iVal != 0
    if vt in _INTEGERS:
        raw = ctypes.string_at(ctypes.addressof(v.v), struct.calcsize(_INTEGERS[vt]))
        return memoryview(raw).cast(_INTEGERS[vt])[0]
    if vt == VT_R8:
        return v.v.dblVal
    if vt == 4:
        return float(v.v.fltVal)
    if vt == VT_BSTR:
        return _text(v.v.ptr)
    if vt == VT_ERROR:
        return v.v.lVal
    if vt in (VT_DISPATCH, VT_UNKNOWN):
        if not v.v.ptr:
            return None
        if vt == VT_DISPATCH:
            _add_ref(v.v.ptr)
            return Object(v.v.ptr)
        return Object(_query_dispatch(v.v.ptr))
    raise TypeError(f"values of variant type {vt} are not read here")


def _query_dispatch(unknown):
    out = ctypes.c_void_p()
    iid = _iid("IID_IDispatch")
    hr = _call(unknown, 0, HRESULT, [ctypes.POINTER(GUID), ctypes.POINTER(ctypes.c_void_p)],
               ctypes.byref(iid), ctypes.byref(out))
    if hr < 0:
        raise ComError(hr, "QueryInterface(IDispatch)")
    return out.value


_kinds_by_type = {}


def _member_kinds(ptr):
    """name (lower case) -> (invoke kinds, parameters of the get form), from the object's type
    information (read once per interface)."""
    kinds = {}
    info = ctypes.c_void_p()
    if _call(ptr, 4, HRESULT, [ctypes.c_uint, ctypes.c_uint32, ctypes.POINTER(ctypes.c_void_p)],
             0, 0, ctypes.byref(info)) < 0 or not info.value:
        return kinds
    try:
        attr = ctypes.POINTER(TYPEATTR)()
        if _call(info, 3, HRESULT, [ctypes.POINTER(ctypes.POINTER(TYPEATTR))],
                 ctypes.byref(attr)) < 0:
            return kinds
        funcs = attr.contents.cFuncs
        key = bytes(attr.contents.guid)
        _call(info, 19, None, [ctypes.POINTER(TYPEATTR)], attr)
        if key in _kinds_by_type:
            return _kinds_by_type[key]
        for i in range(funcs):
            fd = ctypes.POINTER(FUNCDESC)()
            if _call(info, 5, HRESULT, [ctypes.c_uint, ctypes.POINTER(ctypes.POINTER(FUNCDESC))],
                     i, ctypes.byref(fd)) < 0:
                continue
            memid, invkind, params = fd.contents.memid, fd.contents.invkind, fd.contents.cParams
            _call(info, 20, None, [ctypes.POINTER(FUNCDESC)], fd)
            name = ctypes.c_void_p()
            if _call(info, 12, HRESULT, [ctypes.c_int32, ctypes.POINTER(ctypes.c_void_p),
                                         ctypes.c_void_p, ctypes.c_void_p, ctypes.c_void_p],
                     memid, ctypes.byref(name), None, None, None) < 0:
                continue
            name_key = _text(name.value).lower()
            _api().SysFreeString(name.value)
            kind, get_params = kinds.get(name_key, (0, 0))
            if invkind == INVOKE_PROPERTYGET:
                get_params = params
            kinds[name_key] = (kind | invkind, get_params)
        _kinds_by_type[key] = kinds
    finally:
        _release(info)
    return kinds


class Object:
    """An automation object; attributes are its members, looked up by name."""

    def __init__(self, dispatch_pointer):
        object.__setattr__(self, "_ptr", dispatch_pointer)
        object.__setattr__(self, "_ids", {})

    def __del__(self):
        ptr = self.__dict__.get("_ptr")
        if ptr and _layer is not None:
            _release(ptr)
            object.__setattr__(self, "_ptr", None)

    def _kinds(self):
        if "_kind_table" not in self.__dict__:
            object.__setattr__(self, "_kind_table", _member_kinds(self._ptr))
        return self._kind_table

    def _id(self, name):
        ids = self._ids
        if name not in ids:
            buf, _ = _utf16(name)
            names = (ctypes.c_void_p * 1)(ctypes.addressof(buf))
            dispid = ctypes.c_int32()
            null = GUID()
            hr = _call(self._ptr, 5, HRESULT, [ctypes.POINTER(GUID), ctypes.c_void_p,
                                               ctypes.c_uint, ctypes.c_uint32,
                                               ctypes.POINTER(ctypes.c_int32)],
                       ctypes.byref(null), names, 1, 0, ctypes.byref(dispid))
            if hr < 0:
                raise AttributeError(f"no member {name!r} ({ComError(hr, 'GetIDsOfNames')})")
            ids[name] = dispid.value
        return ids[name]

    def _invoke(self, name, flags, args, put=False):
        dispid = self._id(name)
        count = len(args)
        variants = (VARIANT * max(count, 1))()
        try:
            for i, value in enumerate(args):  # last argument first
                _to_variant(value, variants[count - 1 - i])
            params = DISPPARAMS(variants if count else None, None, count, 0)
            named = ctypes.c_int32(DISPID_PROPERTYPUT)
            if put:
                params.rgdispidNamedArgs = ctypes.pointer(named)
                params.cNamedArgs = 1
            result = VARIANT()
            info = EXCEPINFO()
            argerr = ctypes.c_uint(0)
            null = GUID()
            hr = _call(self._ptr, 6, HRESULT,
                       [ctypes.c_int32, ctypes.POINTER(GUID), ctypes.c_uint32, ctypes.c_uint16,
                        ctypes.POINTER(DISPPARAMS), ctypes.POINTER(VARIANT),
                        ctypes.POINTER(EXCEPINFO), ctypes.POINTER(ctypes.c_uint)],
                       dispid, ctypes.byref(null), 0, flags, ctypes.byref(params),
                       ctypes.byref(result), ctypes.byref(info), ctypes.byref(argerr))
        finally:
            for i in range(count):
                _api().VariantClear(ctypes.byref(variants[i]))
        if hr < 0:
            text = ""
            if hr == DISP_E_EXCEPTION:
                text = _text(info.bstrDescription)
            for b in (info.bstrSource, info.bstrDescription, info.bstrHelpFile):
                if b:
                    _api().SysFreeString(b)
            where = f"{name} (argument {count - argerr.value})" if hr in (
                -2147352571, -2147352566) else name  # type mismatch, overflow
            raise ComError(hr, where, text)
        try:
            return _from_variant(result)
        finally:
            _api().VariantClear(ctypes.byref(result))

    def __getattr__(self, name):
        if name.startswith("__"):
            raise AttributeError(name)
        self._id(name)
        kind, get_params = self._kinds().get(name.lower(), (INVOKE_FUNC, 0))
        if kind & INVOKE_PROPERTYGET and get_params == 0:
            return self._invoke(name, DISPATCH_PROPERTYGET | DISPATCH_METHOD, ())
        if kind & INVOKE_PROPERTYGET:
            return _Indexed(self, name)
        return _Method(self, name)

    def __setattr__(self, name, value):
        self._invoke(name, DISPATCH_PROPERTYPUT, (value,), put=True)

    def __repr__(self):
        return f"<suitecom.Object at 0x{self._ptr or 0:x}>"


class _Method:
    def __init__(self, owner, name):
        self._owner, self._name = owner, name

    def __call__(self, *args):
        return self._owner._invoke(self._name, DISPATCH_METHOD | DISPATCH_PROPERTYGET, args)


class _Indexed(_Method):
    """An indexed property: prop(i) or prop[i] reads, prop[i] = v writes."""

    def __getitem__(self, index):
        return self(*(index if isinstance(index, tuple) else (index,)))

    def __setitem__(self, index, value):
        args = (index if isinstance(index, tuple) else (index,)) + (value,)
        self._owner._invoke(self._name, DISPATCH_PROPERTYPUT, args, put=True)


def Dispatch(progid):
    """A new object of the class registered under `progid` (e.g. "hidecom.Stegano")."""
    api = _api()
    clsid = GUID()
    name, _ = _utf16(progid)  # (OLECHAR is UTF-16, not Python's 4-byte wchar_t)
    hr = api.CLSIDFromProgID(name, ctypes.byref(clsid))
    if hr < 0:
        raise ComError(hr, f"CLSIDFromProgID({progid!r}): is the server registered?")
    out = ctypes.c_void_p()
    iid = _iid("IID_IDispatch")
    hr = api.CoCreateInstance(ctypes.byref(clsid), None, 1, ctypes.byref(iid), ctypes.byref(out))
    if hr < 0:
        raise ComError(hr, f"CoCreateInstance({progid!r})")
    return Object(out.value)


class Constants:
    """The constants of a library's enumerations; names are looked up without case."""

    def __init__(self, values, enums):
        object.__setattr__(self, "_values", values)
        object.__setattr__(self, "enumerations", enums)

    def __getattr__(self, name):
        try:
            return self._values[name.lower()][1]
        except KeyError:
            raise AttributeError(f"no constant {name!r}") from None

    def __setattr__(self, name, value):
        raise AttributeError("constants are read-only")

    def __dir__(self):
        return sorted(name for name, _ in self._values.values())


def constants(obj):
    """The enumerations of the type library `obj`'s type information belongs to."""
    info = ctypes.c_void_p()
    hr = _call(obj._ptr, 4, HRESULT, [ctypes.c_uint, ctypes.c_uint32,
                                      ctypes.POINTER(ctypes.c_void_p)], 0, 0, ctypes.byref(info))
    if hr < 0:
        raise ComError(hr, "GetTypeInfo")
    lib = ctypes.c_void_p()
    index = ctypes.c_uint()
    hr = _call(info, 18, HRESULT, [ctypes.POINTER(ctypes.c_void_p), ctypes.POINTER(ctypes.c_uint)],
               ctypes.byref(lib), ctypes.byref(index))
    _release(info)
    if hr < 0:
        raise ComError(hr, "GetContainingTypeLib")
    values, enums = {}, {}
    api = _api()
    try:
        for i in range(_call(lib, 3, ctypes.c_uint, [])):
            kind = ctypes.c_int()
            if _call(lib, 5, HRESULT, [ctypes.c_uint, ctypes.POINTER(ctypes.c_int)], i,
                     ctypes.byref(kind)) < 0 or kind.value != TKIND_ENUM:
                continue
            name = ctypes.c_void_p()
            _call(lib, 9, HRESULT, [ctypes.c_int, ctypes.POINTER(ctypes.c_void_p),
                                    ctypes.c_void_p, ctypes.c_void_p, ctypes.c_void_p],
                  i, ctypes.byref(name), None, None, None)
            enum_name = _text(name.value)
            api.SysFreeString(name.value)
            members = enums.setdefault(enum_name, {})
            einfo = ctypes.c_void_p()
            if _call(lib, 4, HRESULT, [ctypes.c_uint, ctypes.POINTER(ctypes.c_void_p)], i,
                     ctypes.byref(einfo)) < 0:
                continue
            try:
                attr = ctypes.POINTER(TYPEATTR)()
                _call(einfo, 3, HRESULT, [ctypes.POINTER(ctypes.POINTER(TYPEATTR))],
                      ctypes.byref(attr))
                count = attr.contents.cVars
                _call(einfo, 19, None, [ctypes.POINTER(TYPEATTR)], attr)
                for k in range(count):
                    vd = ctypes.POINTER(VARDESC)()
                    if _call(einfo, 6, HRESULT, [ctypes.c_uint,
                                                 ctypes.POINTER(ctypes.POINTER(VARDESC))],
                             k, ctypes.byref(vd)) < 0:
                        continue
                    memid = vd.contents.memid
                    value = (_from_variant(vd.contents.lpvarValue.contents)
                             if vd.contents.varkind == VAR_CONST else None)
                    _call(einfo, 21, None, [ctypes.POINTER(VARDESC)], vd)
                    _call(einfo, 12, HRESULT, [ctypes.c_int32, ctypes.POINTER(ctypes.c_void_p),
                                               ctypes.c_void_p, ctypes.c_void_p,
                                               ctypes.c_void_p],
                          memid, ctypes.byref(name), None, None, None)
                    constant = _text(name.value)
                    api.SysFreeString(name.value)
                    members[constant] = value
                    values[constant.lower()] = (constant, value)
            finally:
                _release(einfo)
    finally:
        _release(lib)
    return Constants(values, enums)
