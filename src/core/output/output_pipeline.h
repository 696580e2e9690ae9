#pragma once
// The output pipeline: the laid-out job becomes the blocks and records of a
// router file. The job start, then the body (once, or once as the repeated
// body followed by the list of repeats, or panel by panel with a pull
// message between them), then the move to the end position and the end.
// Each region of the job takes the paths that overlap it, in the organiser's
// order, and writes for each its tool, speeds and passes of growing depth.
#include <cstdint>
#include <string>

#include "model/object_record.h"
#include "files/router_file.h"
#include "dialogs/parameter_dialogs.h"
#include "settings/toolpath_params.h"
#include "geometry/transform.h"
#include "geometry/segment_clipper.h"

namespace orv {

class Services;
struct Document;
struct ProgramSettings;
struct Session;

inline constexpr int kProgressFormat = 812;        // "Object: %d of %d"
inline constexpr int kPanelProgressFormat = 818;   // "Object: %d of %d   Panel: %d"
inline constexpr int kJobStartText = 2015;         // "Job Start. Load Material"
inline constexpr int kInPlaceRepeatText = 853;     // "%3d of %3d done.Start for next"
inline constexpr double kFlattenTolerance = 50.0;  // router units
inline constexpr int32_t kMaxRelativeStep = 32767;

// What one router group's file is written for.
struct RouterJobOptions {
  double routerStepInches = 0.001;  // moves of the job snap to it
  RouterLimits limits;              // the speeds are percent of these
};

// The depth a path is cut to, inches.
double PathDepth(uint8_t type, const ToolpathParams& params);

// The passes of one path: depths in router units, the last one the full depth.
struct PassPlan {
  int32_t total = 0;
  int32_t per = 0;
  int32_t passes = 1;
  int32_t DepthOf(int32_t pass) const { return pass + 1 >= passes ? total : (pass + 1) * per; }
};
// plotMode: the job was started with Plot; allPasses: "Plot All Passes".
// A path with a depth and no depth per pass gets no depth at all.
PassPlan MakePassPlan(uint8_t type, const ToolpathParams& params, bool plotMode, bool allPasses);

inline constexpr int kNoDepthPerPassMessage = 2051;
// Before a job is sent: false, after naming the run in message 2051, when a
// live path has a depth and its run no depth per pass (old jobs can hold
// such runs; Generate no longer makes them). A plot without all passes
// needs no depth per pass.
bool CheckDepthsPerPass(Document& doc, Services& services, const ProgramSettings& settings);

// Percent of the router's maximum. plotAtMax: plot mode with "Plot at
// Maximum speed". A router without a maximum runs at its own maximum.
int16_t SpeedPercent(double speedInchesPerMinute, double maximum, bool plotAtMax);

// Writes every block of the job after the header (the caller has written
// it). A write the user gives up throws FileAbandoned.
void WriteRouterJob(Session& session, RouterFileWriter& writer, const RouterJobOptions& options);

// The state of one WriteRouterJob run; exposed so that its steps can be
// named and checked one by one.
class OutputPipeline {
 public:
  OutputPipeline(Session& session, RouterFileWriter& writer, const RouterJobOptions& options);

  void WriteRouterJob();
  // Neighbour bits: 1, 2 a column band before, after; 4, 8 a row band
  // before, after. Region and offset in router units.
  void WriteRegion(unsigned neighbours, double xmin, double ymin, double xmax, double ymax, double dx,
                   double dy);
  void WritePath(ObjectHandle path, const ToolpathParams& params, const Matrix& pathMatrix);
  // With panels, in place of plain moves and cuts: clipped at the window.
  void EmitClippedSegment(PointXY from, PointXY to, bool firstPoint);

  struct Region {
    double xmin = 0, ymin = 0, xmax = 0, ymax = 0;
  };
  const Region& LastRegion() const { return last_; }

 private:
  struct Remembered {
    std::string toolDescription;
    double toolSize = -1.0;
    int feed = -1;
    int plunge = -1;
  };

  void WriteStart();
  void WriteRepeats();
  void WritePanels();
  void WriteFinish();
  void WriteToolAndSpeeds(uint8_t type, const ToolpathParams& params);
  void Cut(PointXY from, PointXY to);
  void MoveTo(PointXY p);
  void CutTo(PointXY p);
  int32_t Snap(double valueRouter) const;
  // Width and height (router units) of the repeated job with "Use Material".
  bool MaterialJobSize(double& width, double& height) const;

  Session& s_;
  RouterFileWriter& w_;
  RouterJobOptions options_;
  Matrix outputMatrix_{};
  ClipWindow clip_;
  Region last_;
  Remembered remembered_;
  bool repeats_ = false;
  bool panels_ = false;
  bool plotMode_ = false;
  int panel_ = 1;
  int progressFormat_ = kProgressFormat;
  // Where the router is after the last record written, router units: a
  // relative cut is measured from there, so the small truncations of many
  // steps never add up.
  int32_t atX_ = 0, atY_ = 0;
};

}  // namespace orv
