#pragma once
// The parameter file beside a document ("PRM"): the job's routing
// parameters, its panel division and the operator's instructions. Reading it
// lays the job out, since the stored bands are taken against that layout.
#include <string>

#include "model/document.h"
#include "settings/program.h"

namespace orv {

class Services;

inline constexpr size_t kMaxInstructionChars = 511;
inline constexpr int kReadingParamsString = 832;
inline constexpr int kSavingParamsString = 836;

// The parameter file of a document: its path with the last three characters
// replaced by "PRM".
std::string ParameterFilePath(const std::string& documentPath);

// Fills the routing parameters of the open document from its parameter file
// (when useFile) or from the defaults, then lays the job out.
void ReadRoutingParams(Document& doc, const Program& program, Services& services,
                       const std::string& documentPath, bool useFile);
// Rewrites the document's parameter file. A failure leaves the previous file
// as it was and gives false, with its "path: reason" in `failure`.
bool WriteRoutingParams(const Document& doc, Services& services, const std::string& documentPath,
                        std::string* failure = nullptr);

// Step of opening a document: reads the parameter file when it exists,
// otherwise takes the defaults.
void LoadRoutingParamsFor(Document& doc, const Program& program, Services& services,
                          const std::string& documentPath);

// The instruction text as the file keeps it on one line, and back.
std::string InstructionsToFile(const std::string& text);
std::string InstructionsFromFile(const std::string& stored);

}  // namespace orv
