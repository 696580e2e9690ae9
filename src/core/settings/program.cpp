#include "settings/program.h"

namespace orv {

Program::Program(ConfigPaths configPaths, ProgramMode programMode, MeasureOverride measureOverride)
    : paths(std::move(configPaths)),
      zeb(paths.zebIni),
      prog(paths.programIni),
      mode(programMode),
      measure(measureOverride) {}

bool Program::WriteProgramString(const std::string& section, const std::string& key,
                                 const std::string& value) {
  if (!settingsWritable) return true;
  return prog.WriteString(section, key, value);
}

}  // namespace orv
