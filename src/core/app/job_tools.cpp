#include "app/job_tools.h"

#include <cmath>
#include <string>

#include "app/session.h"
#include "base/bytes.h"
#include "base/services.h"
#include "model/object_lists.h"
#include "settings/tool_table.h"
#include "settings/toolpath_params.h"

namespace orv {

namespace {

// Trims a record's description field in the record and returns it.
std::string TrimDescriptionInRecord(uint8_t* field) {
  const std::string trimmed = TrimTrailingBlanks(DescriptionAt(field));
  StoreDescription(field, trimmed);
  return trimmed;
}

}  // namespace

bool MergeJobTools(Session& s) {
  ReadToolTable(s.prog, s.tools);
  ObjectLists& lists = s.doc.lists;
  bool failed = false;
  // Adds one tool unless the table has it; false when it does not fit.
  auto merge = [&](const std::string& description, double size) {
    if (!std::isfinite(size) || size <= 0) return true;  // no tool named
    if (FindTool(s.tools, description, size)) return true;
    if (s.tools.count >= kToolAddLimit) {
      ShowMessage(s.services, 0, kToolListFullMessage, MessageStyle{Buttons::kOk, Icon::kHand, false});
      return false;
    }
    return s.tools.Append({description, size});
  };
  for (uint32_t i = 0; i < lists.group.count; ++i) {
    const ObjectHandle h = lists.At(kGroupList, i);
    if (lists.heap.Size(h) < tp::kRecordSize) continue;
    uint8_t* rec = lists.heap.Data(h);
    const std::string basic = TrimDescriptionInRecord(rec + tp::kBasicToolDesc);
    if (!merge(basic, LoadF64(rec + tp::kBasicToolSize))) failed = true;
    if (LoadI16(rec + tp::kFinishCut) != 0) {
      const std::string finish = TrimDescriptionInRecord(rec + tp::kFinishToolDesc);
      if (!merge(finish, LoadF64(rec + tp::kFinishToolSize))) failed = true;
    }
  }
  if (failed) return false;
  // A table that cannot be saved still serves this run; the job opens.
  if (s.settingsWritable) WriteToolTable(s.prog, s.tools.entries.data(), s.tools.count);
  return true;
}

}  // namespace orv
