// Image checks, row tables and the IPD_Progress protocol shared by the zoom functions.
#include <windows.h>

#include "geometry_internal.h"
#include "pixutil.h"

namespace pixgeometry {

SHORT ProgressRange() {
  // The router's default number of steps (PROGRESS_RANGE_DEFAULT).
  constexpr SHORT kDefaultRange = 50;
  using RangeProc = SHORT (*)(void);
  static const auto range =
      reinterpret_cast<RangeProc>(PfFindSiblingProc("formatrouter", "DIB_GetProgressRange"));
  return range != nullptr ? range() : kDefaultRange;
}

bool HeaderOk(const BITMAPINFOHEADER* header, std::initializer_list<int> depths) {
  if (header == nullptr) return false;
  bool depthOk = false;
  for (int d : depths) depthOk = depthOk || header->biBitCount == d;
  return depthOk && header->biWidth > 0 && header->biHeight > 0;
}

RowTable::~RowTable() {
  if (rows_ != nullptr) DIB_FreeMatrixRow(rows_);
}

bool RowTable::Make(const BITMAPINFOHEADER* header, const BYTE* bits) {
  rows_ = reinterpret_cast<BYTE**>(DIB_MatrixRow(header->biHeight));
  if (rows_ == nullptr) return false;
  DIB_SetRowPtr(static_cast<UINT>(header->biWidth), header->biHeight, header->biBitCount,
                const_cast<BYTE*>(bits), rows_);
  return true;
}

bool Progress::Register(HWND hwnd) {
  hwnd_ = hwnd;
  if (hwnd == nullptr) return true;
  message_ = RegisterWindowMessageA(IPD_PROGRESS_NAME);
  return message_ != 0;
}

LRESULT Progress::Send(int current) {
  return SendMessageA(hwnd_, message_, PROGRESS_OP_GEOMETRY,
                      MAKELPARAM(static_cast<WORD>(current), static_cast<WORD>(total_)));
}

bool Progress::Open(int rows) {
  Count(rows, ProgressRange());
  return SendOpening(total_);
}

void Progress::Count(int rows, int range) {
  // The step rule: S rows per message, T messages in all. The range is a signed 16-bit
  // value; the step is kept in an int so that a tall destination with a small range cannot
  // wrap it.
  step_ = rows / range;
  if (step_ == 0) {
    total_ = rows;
    step_ = 1;
  } else {
    total_ = rows / step_;
    if (static_cast<int64_t>(step_) * total_ < rows) ++total_;
  }
  current_ = 0;
  rowCounter_ = 0;
}

bool Progress::SendOpening(int total) {
  if (hwnd_ == nullptr) return true;
  if (SendMessageA(hwnd_, message_, PROGRESS_OP_GEOMETRY,
                   MAKELPARAM(0, static_cast<WORD>(total))) != 0) {
    return false;
  }
  opened_ = true;
  return true;
}

bool Progress::Row() {
  if (hwnd_ == nullptr) return true;
  if (++rowCounter_ != step_) return true;
  rowCounter_ = 0;
  ++current_;
  return Send(current_) == 0;
}

void Progress::Close() {
  if (!opened_) return;
  opened_ = false;
  if (current_ < total_) {
    current_ = total_;
    Send(total_);
  }
}

}  // namespace pixgeometry
