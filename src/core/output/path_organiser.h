#pragma once
// The cutting order of a job's paths.
#include "shell/session.h"

namespace orv {

// A new zero-terminated handle block of the candidates in output order; 0
// when it cannot be allocated. The candidate block stays the caller's.
ObjectHandle OrganisePaths(Session& session, ObjectHandle candidates);

}  // namespace orv
