#pragma once
// The path-organiser library's link pass: before a region is cut, every path
// that lies inside another closed path of the list gets, in its link field,
// the handle of the smallest such path; every other listed path gets link 0.
// Which run made either does not matter: a mounting hole drilled in one run
// lies inside the outline cut in another just as a letter's counter lies
// inside the letter. The organiser then holds an enclosing path back until
// what lies inside it is cut, so holes and inner pieces go before the piece
// around them comes loose, and clean lines follow their outline (the caller
// lists a cleanout run's paths on their own for that).
//
// "Inside" means: the path's box lies within the other's box and none of its
// nodes is outside the other's contour (a point on the contour counts as
// inside). Among paths of equal area the later one in the list encloses the
// earlier, so identical contours never link to each other in a circle.
#include "base/handle_heap.h"

namespace orv {

// `list` is a zero-terminated handle block of path records; only the link
// fields of the records it names change. A record whose nodes cannot be read
// gets link 0 and encloses nothing; a handle that names no record is passed
// over.
void OrganiseLibrary(HandleHeap& heap, ObjectHandle list);

}  // namespace orv
