// Shared between the module, resource and environment areas of the layer (modules.cpp,
// resources.cpp, environment.cpp). Not part of the layer's public interface.
#pragma once

#include <string>

#include "platform/types.h"

namespace pf {

// The identity of a module (its link map): null hModule is the main program. Null (with
// ERROR_INVALID_HANDLE set) for a stale or unknown handle.
const void* ModuleKey(HMODULE hModule);
// The identity of the module whose code or data contains `address`, or null.
const void* ModuleKeyOfAddress(const void* address);

// The process environment, read and written under one lock (UTF-8 names and values).
bool EnvGet(const std::string& name, std::string& value);

}  // namespace pf
