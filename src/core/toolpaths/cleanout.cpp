#include "toolpaths/cleanout.h"

namespace orv {

int GenerateCleanout(Session&, bool) { return 0; }

}  // namespace orv
