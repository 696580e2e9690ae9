#include "settings/router_table.h"

#include <string>
#include <string_view>
#include <tuple>

#include "base/ini_file.h"

namespace orv {
namespace {

// A scanf-style reader of one line's fields: numbers skip leading blanks,
// the commas between them must follow at once.
class FieldReader {
 public:
  explicit FieldReader(std::string_view text) : text_(text) {}
  bool Int(int& value) { return Separator() && ScanInt(text_, value); }
  bool Decimal(double& value) { return Separator() && ScanDecimal(text_, value); }
  int count = 0;

 private:
  bool Separator() {
    if (count++ == 0) return true;
    if (text_.empty() || text_.front() != ',') return false;
    text_.remove_prefix(1);
    return true;
  }
  std::string_view text_;
};

// The fields of the router format "%d,%lf,%lf,%lf,%d,%d,%lf,%lf" read so far.
struct RouterLine {
  int fieldsRead = 0;
  double step = 0, bedLength = 0, bedHeight = 0, maxFeed = 0, maxPlunge = 0;
  int type = 0, kind = 0;
};

RouterLine ParseRouterLine(std::string_view value) {
  RouterLine line;
  FieldReader reader(value);
  int unused = 0;
  bool ok = reader.Int(unused) && reader.Decimal(line.step) && reader.Decimal(line.bedLength) &&
            reader.Decimal(line.bedHeight) && reader.Int(line.type) && reader.Int(line.kind) &&
            reader.Decimal(line.maxFeed) && reader.Decimal(line.maxPlunge);
  line.fieldsRead = ok ? 8 : reader.count - 1;
  return line;
}

}  // namespace

bool HasSpeedLimits(const RouterEntry& router) { return router.maxFeed > 0 && router.maxPlunge > 0; }

RouterTable ReadRouterTable(const IniFile& zeb) {
  RouterTable table;
  int namesChars = 0;
  int position = -1;
  for (const auto& [name, value] : zeb.Entries("plotters")) {
    ++position;
    RouterLine line = ParseRouterLine(value);
    if (line.fieldsRead < 6 || line.kind != kRouterKindRouter) continue;
    // Both limits cut the list: nothing after the first router that does not fit.
    if (static_cast<int>(table.entries.size()) >= kMaxAcceptedRouters) break;
    int needed = static_cast<int>(name.size()) + 1;
    if (namesChars + needed > kRouterNamesChars) break;
    namesChars += needed;

    RouterEntry entry;
    entry.name = name;
    entry.routerStep = line.step;
    entry.bedLength = line.bedLength;
    entry.bedHeight = line.bedHeight;
    // Stored as 16 bits in job files.
    entry.routerType = static_cast<int16_t>(line.type);
    entry.routerKind = static_cast<int16_t>(line.kind);
    entry.maxFeed = line.maxFeed;
    entry.maxPlunge = line.maxPlunge;
    entry.linePosition = position;
    for (const auto& [field, what, limit] : {std::tuple{7, "maximum feed speed", entry.maxFeed},
                                             std::tuple{8, "maximum plunge speed", entry.maxPlunge}}) {
      if (limit > 0) continue;
      table.problems.push_back("Router " + name + " in [plotters]: field " + std::to_string(field) +
                               ", the " + what + ", is " +
                               (line.fieldsRead < field ? "missing" : "not above 0"));
    }
    table.entries.push_back(std::move(entry));
  }

  std::string plotter = zeb.ReadString("zebinfo", "plotter", "", 127);
  if (plotter.empty()) return table;
  for (size_t i = 0; i < table.entries.size(); ++i) {
    if (table.entries[i].name == plotter) {
      table.current = static_cast<int>(i);
      break;
    }
  }
  return table;
}

}  // namespace orv
