/*
 * Fetches the material height and length from one ini section; the metric flag selects the key
 * pair, while the defaults stay the same.
 */
#include "settings/material_size.h"

#include "base/ini_file.h"
#include "base/string_table.h"

namespace orv {

void ReadMaterialSize(const IniFile& prog, bool metric, double& heightInches, double& lengthInches) {
  const char* section = StringById(kMaterialSizeSection);
  heightInches = prog.ReadDouble(section, metric ? "HeightM" : "Height", 24.0);
  lengthInches = prog.ReadDouble(section, metric ? "LengthM" : "Length", 36.0);
}

}  // namespace orv
