#include "settings/run_name.h"

namespace orv {

namespace {

// A run's kind as messages name it.
const char* RunKindName(int kind) {
  switch (kind) {
    case tp::KIND_ENGRAVE:
      return "engraving";
    case tp::KIND_MALE:
      return "male cut";
    case tp::KIND_FEMALE:
      return "female cut";
    case tp::KIND_CLEANOUT:
      return "cleanout";
    case tp::KIND_DRILL:
      return "drilling";
    default:
      return "run";
  }
}

}  // namespace

std::string NameOfRun(const ToolpathParams& p, const DisplayUnits& du) {
  const char* kind = RunKindName(p.Kind());
  const ToolEntry t = p.BasicTool();
  std::string tool = "no tool";
  if (!t.description.empty())
    tool = t.description;
  else if (t.size > 0)
    tool = "a " + FormatFixed3(LengthToDisplay(t.size, du)) + " tool";
  return std::string(kind) + " with " + tool;
}

}  // namespace orv
