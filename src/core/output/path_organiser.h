#pragma once
// The cutting order of a region's paths.
//
// For the output pipeline: WriteRegion hands over its candidates (a
// zero-terminated handle block in PathList order) and writes the paths in
// the order of the block it gets back. The organiser also works on the
// records: it sets their link fields and work counters, keeps each path's
// tool row in bits 7-15 of the word at byte 34, clears OF_NEW, and reverses
// the clean lines it enters from their far end (so a path's first node is
// always where the router goes down).
//
// The order, in short: all paths of one tool before the next tool (the tool
// with the most paths ready goes first), always the nearest ready path next
// (measured from where the last one ended), paths released during the work
// before those ready from the start, finish passes after their rough passes,
// clean lines after their outline, and a path cut to the job's full depth
// held back until the paths inside it are done, whichever run made them. The rules are explained at
// the top of path_organiser.cpp.
#include "model/document.h"
#include "settings/tool_table.h"

namespace orv {

// A new zero-terminated handle block of the candidates in output order; 0
// when it cannot be allocated. The candidate block stays the caller's. Every
// candidate that names a path record appears exactly once.
ObjectHandle OrganisePaths(Document& doc, const ToolTable& tools, ObjectHandle candidates);

}  // namespace orv
