#pragma once
// The layout of the job on the router bed and the material.

namespace orv {

struct Session;

// Recomputes the job matrix, box and panels after the extents changed.
void RecomputeLayout(Session& session);

}  // namespace orv
