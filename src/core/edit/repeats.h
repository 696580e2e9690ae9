#pragma once
// Step and repeat (command 139): the selected shapes, with the tool paths
// selected with them, copied into a grid of x by y copies. The step between
// copies is a gap between the copies' boxes or a distance between their
// origins. The Repeats dialog's model lives here; a front end binds its
// controls to it by their ids.
#include <array>
#include <functional>
#include <optional>
#include <string>

#include "edit/edit_state.h"
#include "edit/repeat_settings.h"
#include "geometry/transform.h"
#include "model/document.h"
#include "settings/display_units.h"
#include "settings/program.h"

namespace orv {

class Services;
struct ObjectLists;

inline constexpr int kRepeatsDialog = 7011;  // also the help context
inline constexpr int kTooManyShapesMessage = 2013;
// At most this many records may come out of one repeat.
inline constexpr uint32_t kMaxRepeatRecords = 999;

// Reads section "RepeatInfo" of the program settings ("xvaluem"/"yvaluem"
// in metric display); missing keys give gap mode, diagonal on, 1 x 1, 0.1.
RepeatSettings ReadRepeatSettings(const Program& program);
// Writes the six keys; values as decimal inches.
bool WriteRepeatSettings(Program& program, const RepeatSettings& settings);

// The number of selected live records of both lists.
uint32_t CountLiveSelected(const ObjectLists& lists);

// The box of the selected live records of both lists, world units; false
// when there is none.
bool SelectionBoxOf(const ObjectLists& lists, WorldBox& box);

// Commits and makes the copies, then deletes the selection they replace and
// ends the edit. False, with nothing done, when nothing is selected, a count
// is 0, or the copies would pass 999 records.
bool RepeatSelection(Document& doc, EditState& shell, Services& services, const RepeatSettings& settings);

}  // namespace orv
