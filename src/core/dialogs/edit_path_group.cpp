#include "dialogs/edit_path_group.h"

#include "edit/edit_state.h"
#include "model/document.h"
#include "settings/program.h"
#include "toolpaths/generation.h"

namespace orv {

ParamDialogResult EditPathGroup(Document& doc, EditState& edit, Services& services, Program& program,
                                ObjectHandle path, const ParamDialogRunner& runDialog) {
  const ObjectHandle group = HighlightGroupOfPath(doc, edit, path);
  if (!group) return ParamDialogResult::kCancel;
  std::optional<ParameterDialog> dialog = ParameterDialog::OpenCurrent(doc, services, program, group);
  if (!dialog) {
    RefreshGenerationMenus(doc, edit);
    return ParamDialogResult::kCancel;
  }
  const ParamDialogOutcome outcome = runDialog(*dialog);
  switch (outcome.result) {
    case ParamDialogResult::kGenerate:
      // A runner that ends with Generate but no parameters leaves a clean record.
      RegenerateGroup(doc, edit, services, program.settings, group,
                      outcome.params.value_or(ToolpathParams{}));
      break;
    case ParamDialogResult::kDelete:
      DeleteGroupPaths(doc, edit, group);
      break;
    default:
      UnhighlightGroup(doc, edit, group);
      break;
  }
  return outcome.result;
}

}  // namespace orv
