#pragma once
// The drawing of a document as an SVG picture, as the art window shows it:
// shapes in the "Source" colour, tool paths in the colours of their types,
// the material box while "Use Material" is on, and the cutlines of a
// paneled job. Coordinates are those of the job on the router (the layout's
// job matrix), in thousandths of an inch, y up.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace orv {

struct Document;
struct Program;

// The colour a record of this type is drawn with: the "Colors" setting of
// its key when the settings have one, else the program's own default.
// Packed red | green << 8 | blue << 16.
uint32_t RenderColourOf(const Program& program, uint8_t type);
// The same for one colour slot of the settings (kColourSelect, ...).
uint32_t RenderSlotColour(const Program& program, size_t slot);
uint32_t RenderCutlineColour();

// Whether a record is drawn at all: not deleted, visible, and the material
// box only while "Use Material" is on. False for bytes too short to be one.
bool RecordIsDrawn(std::span<const uint8_t> record, const Document& doc);

// The whole SVG document. Curves stay cubic Béziers; every record is one
// <path> carrying its type in data-type; cutlines are <line class="cutline">.
std::string RenderSvg(const Document& doc, const Program& program);

}  // namespace orv
