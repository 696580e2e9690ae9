#pragma once
// Cut, copy and paste of shapes, paths and their groups through the system
// clipboard, as one chunked stream under the format "RJFFORMAT":
//   100 a selected live shape, 101 a selected live path (their used sizes),
//   102 a group (299 bytes) that a selected path belongs to,
//   103 after its group: the group's selected live members, then 0.
// Shapes first, then paths, each in list order, then the groups in list order.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "base/services.h"
#include "edit/edit_state.h"
#include "model/document.h"

namespace orv {

inline constexpr std::string_view kClipboardFormat = "RJFFORMAT";
// A stream must stay below 64 KB.
inline constexpr size_t kClipboardLimit = 65536;
inline constexpr int kClipboardMemoryMessage = 856;

// The size of the stream the selection would make; 0 when there is nothing
// to copy.
size_t ClipboardStreamSize(const ObjectLists& lists);
// The stream itself.
std::vector<uint8_t> WriteClipboardStream(const ObjectLists& lists);

// What a paste brought in.
struct PasteResult {
  uint32_t shapes = 0;
  uint32_t paths = 0;
  uint32_t groups = 0;
  // Reading stopped at a damaged chunk, a chunk cut short or a lack of
  // memory; what came before it was pasted.
  bool stoppedEarly = false;
  uint32_t Records() const { return shapes + paths; }
};

// Appends the records of a stream to the lists (they keep the flags they were
// copied with, plus new) and gives the pasted paths and groups their new
// handles. Bytes from anywhere are safe: every chunk is checked against what
// remains and against its kind, and a handle that names nothing of the
// document is dropped.
PasteResult PasteStream(ObjectLists& lists, std::span<const uint8_t> bytes);

// Whether the clipboard holds a stream (the Paste entry).
bool ClipboardHasData(Services& services);

// Copy and cut of the selection, without commit or edit ending: false when
// nothing is selected, and with message 856 when the stream would reach
// 64 KB; nothing is changed then. Paste is enabled on success.
bool CopyToClipboard(Document& doc, EditState& shell, Services& services);
bool CutToClipboard(Document& doc, EditState& shell, Services& services);
// Pastes the clipboard's stream; false when there is none or it held nothing
// whole.
bool PasteFromClipboard(Document& doc, Services& services);

// The commands (107, 108, 131): commit, the operation, the edit ending. A
// command that cannot do anything (nothing selected, a stream too large, an
// empty clipboard) leaves the document and Undo as they were.
bool CopyCommand(Document& doc, EditState& shell, Services& services);
bool CutCommand(Document& doc, EditState& shell, Services& services);
bool PasteCommand(Document& doc, EditState& shell, Services& services);

}  // namespace orv
