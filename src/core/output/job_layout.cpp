#include "output/job_layout.h"

namespace orv {

void RecomputeLayout(Session& /*session*/) {
  // Nothing is laid out yet: the layout has no state of its own so far.
}

}  // namespace orv
