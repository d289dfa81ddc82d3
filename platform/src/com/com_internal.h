// Helpers shared by the COM and automation sources.
#pragma once

#include <windows.h>

#include <string>

namespace pf::com {

// The braced upper-case text of a GUID ("{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}").
std::string GuidText(const GUID& guid);
// Parses the braced form (hex digits of either case); false for anything else.
bool ParseGuid(const std::string& text, GUID* guid);
// ANSI code page text <-> UTF-16; a BSTR from ANSI text (null for no memory).
std::u16string WideFromAnsi(const std::string& text);
std::string AnsiFromWide(const OLECHAR* text, size_t length);
BSTR BstrFromAnsi(const char* text);
// A key's default value (REG_SZ) under HKEY_CLASSES_ROOT; false when missing or empty.
bool ReadClassesValue(const std::string& subKey, std::string* value);
// Whether the calling thread has initialised COM (com.cpp).
bool IsComInitialized();
// Size of an array element of type vt; 0 for a type that arrays do not hold here.
UINT ElementSize(VARTYPE vt);
// The shared type information of a member table (dispatch.cpp); with a library (its
// reference kept) it answers GetContainingTypeLib with the library and `index`.
HRESULT InterfaceTypeInfo(const PfDispInterface* iface, ITypeLib* lib, UINT index,
                          ITypeInfo** ppTInfo);

}  // namespace pf::com
