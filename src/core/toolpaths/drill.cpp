#include "toolpaths/drill.h"

namespace orv {

int GenerateDrill(Session&, bool) { return 0; }

}  // namespace orv
