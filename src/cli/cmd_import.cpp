// `import FILE -o OUT.plt`: a drawing from outside (SVG, or one of our own
// design files) rewritten as our design file. The records are those the
// design-file reader delivers, so what Open would show is what is written.
#include <ostream>
#include <string>
#include <vector>

#include "cli_services.h"
#include "commands.h"
#include "model/design_header.h"
#include "model/document_open.h"
#include "platform/design_file.h"
#include "shell/services.h"
#include "shell/string_table.h"

namespace orv::cli {

namespace {
constexpr int kWriteError = 843;
}

int RunImport(const GlobalOptions& global, const ImportOptions& opts, std::ostream& out, std::ostream& err) {
  CliServices services(err, ShowsProgress(global));
  HandleHeap heap;
  PlotFileWriter writer;
  auto writeError = [&] {
    writer.Abandon();
    services.messageBuffer = std::string(StringById(kWriteError)) + "\n" + opts.output;
    ShowMessage(services, 0, -kWriteError, {Buttons::kOk, Icon::kHand, false});
    return kExitFailed;
  };
  if (writer.Create(opts.output) != kDesignOk) return writeError();

  std::vector<uint8_t> header;
  uint32_t shapes = 0;
  int written = kDesignOk;
  std::vector<std::string> warnings;
  const int read = EnumerateDesignFile(
      heap, opts.file,
      [&](ObjectHandle h) {
        const std::span<const uint8_t> b = heap.Bytes(h);
        if (!b.empty() && b[0] == 0) {
          header.assign(b.begin(), b.end());  // the header block stays the reader's
          return true;
        }
        written = writer.Append(heap, h);
        heap.Free(h);
        if (written != kDesignOk) return false;
        ++shapes;
        return true;
      },
      &warnings);

  if (!warnings.empty()) {
    std::string text;
    for (const std::string& w : warnings) text += w + "\n";
    ShowText(services, StringById(kProgramNameString), text, {Buttons::kOk, Icon::kExclamation, false});
  }
  if (read != kDesignOk && written == kDesignOk) {
    writer.Abandon();
    services.messageBuffer = std::string(StringById(kNotValidFileMessage)) + "\n" + opts.file;
    ShowMessage(services, 0, -kNotValidFileMessage, {Buttons::kOk, Icon::kHand, false});
    return kExitFailed;
  }
  // The header carries the count and box of what was read; written last.
  if (written == kDesignOk) {
    const ObjectHandle h = heap.Alloc(header.size());
    if (h) {
      std::copy(header.begin(), header.end(), heap.Data(h));
      written = writer.Append(heap, h);
      heap.Free(h);
    } else {
      written = kDesignNoMemory;
    }
  }
  if (written == kDesignOk) written = writer.Finish();
  if (written != kDesignOk) return writeError();
  out << shapes << (shapes == 1 ? " shape" : " shapes") << " written to " << opts.output << "\n";
  return kExitOk;
}

}  // namespace orv::cli
