// The class object of the layer's own that in-process servers hand out from DllGetClassObject.
//
// Where the code is: src/com/classfactory.cpp.
#pragma once

#include <atomic>

#include "platform/com.h"

// Creates an object of one class: aggregated under outer when it is not null, else asked riid.
typedef HRESULT (*PfCreateObjectProc)(IUnknown* outer, REFIID riid, void** ppv);

namespace pf {
// What an in-process server's DllGetClassObject answers: a new class object asked riid
// (IUnknown or IClassFactory, else E_NOINTERFACE with no class object left behind), whose
// CreateInstance calls create. The class object counts itself, and each LockServer(TRUE) until
// its LockServer(FALSE), in objects, the count the server's DllCanUnloadNow reads. Its code is
// the layer's, so it stays valid whichever server module is unloaded first.
PF_API HRESULT GetClassObject(PfCreateObjectProc create, std::atomic<LONG>& objects, REFIID riid,
                              void** ppv);
}  // namespace pf
