// Per-control state of the geometry, selection and scrolling code that the documented record
// does not hold.
#pragma once

struct GeometryState {};
