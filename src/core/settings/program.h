#pragma once
// The program's own state beside any document: its configuration files, the
// settings read from them and the tool table. Lower layers take this, or the
// part of it they need, instead of the whole session.
#include <string>

#include "base/config_dir.h"
#include "base/ini_file.h"
#include "settings/settings.h"
#include "settings/tool_table.h"

namespace orv {

struct Program {
  Program(ConfigPaths configPaths, ProgramMode programMode, MeasureOverride measureOverride);

  ConfigPaths paths;
  IniFile zeb;
  IniFile prog;
  ProgramMode mode;
  MeasureOverride measure;
  ProgramSettings settings;
  // Commands that only look (info, render) leave the settings files alone.
  bool settingsWritable = true;
  // The tool table, re-read from the settings whenever a dialog that offers
  // it opens.
  ToolTable tools;

  // Writes a key of the program's settings file unless settings are read-only.
  bool WriteProgramString(const std::string& section, const std::string& key, const std::string& value);
};

}  // namespace orv
