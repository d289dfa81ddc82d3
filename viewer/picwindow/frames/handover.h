// The starter's hand-over of file names through the named mapping "kqImageViewInitFile".
#pragma once

#include <stddef.h>

#include <string>
#include <vector>

namespace frame {

// The names of the text in view[0, size) (up to its terminator, or the whole view without
// one); the text's bytes are zeroed afterwards.
std::vector<std::string> TakeHandOver(char* view, size_t size);

// Opens the mapping, takes its names (TakeHandOver over the view's region) and closes it;
// empty when there is no mapping.
std::vector<std::string> ReadHandOverMapping();

}  // namespace frame
