// The decoded-image cache is not part of the router yet: emptying it does nothing.
#include "formatrouter_internal.h"

void formatrouter::EmptyImageCache() {}
