#pragma once
// The program's own job files (.RJF).
#include <string>

namespace orv {

struct Session;

// A job file starts with the word 0 and a version below 3.
bool IsJobFile(const std::string& path);

// Reads a job into the session's document. Returns 0 on success or the
// number of the message that says why not.
int ReadJob(Session& session, const std::string& path);

}  // namespace orv
