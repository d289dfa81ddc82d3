#pragma once

#include "internet_seam.h"

namespace basekit {
// The seam in force: a test's, else the process's internet functions, else failing stubs.
const InternetSeam& Internet();
}  // namespace basekit
