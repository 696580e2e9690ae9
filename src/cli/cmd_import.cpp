// `import FILE -o OUT.plt`: a drawing from outside (SVG, or one of our own
// design files) rewritten as our design file. The file is read as Open reads
// it and written as Save Plot File writes shapes, so what `info OUT.plt`
// shows is what Open shows for FILE.
#include <ostream>
#include <string>
#include <vector>

#include "app/document_open.h"
#include "app/save.h"
#include "base/file_kind.h"
#include "base/services.h"
#include "base/string_table.h"
#include "cli_services.h"
#include "commands.h"
#include "files/design_file.h"
#include "files/design_import.h"
#include "model/document.h"
#include "model/object_lists.h"

namespace orv::cli {

namespace {
constexpr int kCannotOpenFile = 806;
constexpr int kNoMemory = 811;
constexpr int kWriteError = 843;
constexpr int kEmptyDesign = 2014;
constexpr MessageStyle kErrorBox{Buttons::kOk, Icon::kHand, false};
}  // namespace

int RunImport(const GlobalOptions& global, const ImportOptions& opts, std::ostream& out, std::ostream& err) {
  CliServices services(err, ShowsProgress(global));
  auto fail = [&](int number, const std::string& text, const std::string& details = {}) {
    services.messageBuffer = text;
    ShowMessage(services, 0, -number, kErrorBox, details);
    return kExitFailed;
  };

  Document doc;
  ResetObjectLists(doc.lists);
  DesignRecordSink sink(doc, [&](std::string_view text) { services.ShowStatus(text); });
  std::vector<std::string> warnings;
  SvgReadOptions svg = global.read;
  svg.strokeOutlines = opts.strokes == "outline";
  const int read = EnumerateDesignFile(
      doc.lists.heap, opts.file, [&](ObjectHandle h) { return sink(h); }, &warnings, svg);
  services.ClearStatus();
  // The reader's notes end the output; before a failure they say its cause.
  auto showNotes = [&] {
    if (warnings.empty()) return;
    std::string text;
    for (const std::string& w : warnings) text += w + "\n";
    ShowText(services, StringById(kProgramNameString), text, {Buttons::kOk, Icon::kExclamation, false});
  };
  if (read != kDesignOk) showNotes();
  if (read == kDesignCannotOpen)
    return fail(kCannotOpenFile, std::string(StringById(kCannotOpenFile)) + opts.file);
  if (read == kDesignNoMemory) return fail(kNoMemory, std::string(StringById(kNoMemory)) + "\n" + opts.file);
  if (read != kDesignOk) {
    std::string text = std::string(StringById(kNotValidFileMessage)) + "\n" + opts.file;
    if (read == kDesignNotRegularFile) text += "\n" + NotARegularFileReason(opts.file);
    return fail(kNotValidFileMessage, text);
  }

  uint16_t written = 0;
  std::string failure;
  if (!WritePlotRecords(doc.lists, opts.output, false, written, &failure)) {
    showNotes();
    if (CountLive(doc.lists.heap, doc.lists.design.block) == 0)
      return fail(kEmptyDesign, std::string(StringById(kEmptyDesign)) + "\n" + opts.file);
    if (!failure.empty()) return fail(kWriteError, StringById(kWriteError), failure);
    return fail(kWriteError, std::string(StringById(kWriteError)) + "\n" + opts.output);
  }
  out << written << (written == 1 ? " shape" : " shapes") << " written to " << opts.output << std::endl;
  showNotes();
  return kExitOk;
}

}  // namespace orv::cli
