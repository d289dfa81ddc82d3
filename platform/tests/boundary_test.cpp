// Exported C functions end in the boundary macros: no C++ exception leaves them.
#include <gtest/gtest.h>

#include <new>
#include <stdexcept>

#include "windows.h"

namespace boundary_test {  // one unity batch may hold several test files

namespace {

int Throwing(int kind) try {
  if (kind == 1) throw std::bad_alloc();
  if (kind == 2) throw std::runtime_error("broken");
  return 7;
}
PF_BOUNDARY(-1)

int calls = 0;
void ThrowingVoid(int kind) try {
  ++calls;
  if (kind == 1) throw std::bad_alloc();
  if (kind == 2) throw 42;
}
PF_BOUNDARY_VOID

HRESULT ThrowingStatus(int kind) try {
  if (kind == 1) throw std::bad_alloc();
  if (kind == 2) throw std::logic_error("broken");
  return S_OK;
}
PF_BOUNDARY_STATUS(E_OUTOFMEMORY, E_UNEXPECTED)

TEST(Boundary, ExceptionsBecomeTheFailureResultAndTheLastError) {
  calls = 0;  // counts this run's calls (a repeated run counts again)
  struct Case {
    int kind;
    int result;
    DWORD error;
    HRESULT status;
  } cases[] = {
      {0, 7, 12345, S_OK},
      {1, -1, ERROR_NOT_ENOUGH_MEMORY, E_OUTOFMEMORY},
      {2, -1, ERROR_INTERNAL_ERROR, E_UNEXPECTED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    SetLastError(12345);
    EXPECT_EQ(Throwing(c.kind), c.result);
    EXPECT_EQ(GetLastError(), c.error);
    SetLastError(12345);
    ThrowingVoid(c.kind);
    EXPECT_EQ(GetLastError(), c.error);
    EXPECT_EQ(ThrowingStatus(c.kind), c.status);
  }
  EXPECT_EQ(calls, 3);
}

}  // namespace

}  // namespace boundary_test
