#pragma once
// The program's numbered strings: messages, captions, labels and the key and
// section names that live in the string table.
#include <string>

namespace orv {

// The text of a string; "" for a number the table does not hold.
const char* StringById(int number);
bool HasString(int number);
// The string used as a printf format with the given arguments, as the
// program's progress and message texts are made.
std::string FormatStringById(int number, ...);

}  // namespace orv
