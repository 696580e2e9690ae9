#include "params/tool_table.h"

#include "shell/session.h"

namespace orv {

bool MergeJobTools(Session& /*session*/) {
  // A design brings no groups, so there is nothing to merge yet.
  return true;
}

}  // namespace orv
