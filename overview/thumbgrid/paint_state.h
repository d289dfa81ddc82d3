// Per-control state of the look, cache and painting code that the documented record does not
// hold.
#pragma once

struct PaintState {};
