#pragma once
// The tools an opened job brings, added to the program's tool table.
namespace orv {

struct Session;

// The message a job brings when the table has no room for its tools.
inline constexpr int kToolListFullMessage = 2041;

// Reads the table, then adds the basic tool of every group of the open job
// (and its finish tool where the finish cut is on) that the table lacks,
// trimming the descriptions in the records. Message 2041 for every tool that
// does not fit; false then, with nothing written. A record whose tool size is
// not a positive number names no tool and adds none.
bool MergeJobTools(Session& session);

}  // namespace orv
