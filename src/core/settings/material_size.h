#pragma once
// The material size of "Use Material".

namespace orv {

class IniFile;

inline constexpr int kMaterialSizeSection = 857;  // "MaterialSize"

// Reads "Height"/"Length" (or "HeightM"/"LengthM" in metric display), in
// inches, defaults 24 and 36.
void ReadMaterialSize(const IniFile& prog, bool metric, double& heightInches, double& lengthInches);

}  // namespace orv
