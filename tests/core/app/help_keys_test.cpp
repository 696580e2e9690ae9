// F1, Shift+F1 and Escape in the main window, by interaction state.
#include "app/help_keys.h"

#include <gtest/gtest.h>

#include <vector>

#include "app/session.h"
#include "support/recording_services.h"

namespace orv {
namespace {

struct HelpKeyCase {
  int state;
  bool helpMode;
  HelpKey key;
  bool taken;
  bool helpModeAfter;
  std::vector<int> topics;  // what the help was asked to show
};

TEST(HelpKeysTest, KeysByState) {
  const HelpKeyCase cases[] = {
      {state::kSelect, false, HelpKey::kF1, true, false, {0}},
      {state::kZoom, false, HelpKey::kF1, true, false, {0}},
      {state::kMove, false, HelpKey::kF1, true, false, {0}},
      {state::kSelect, false, HelpKey::kShiftF1, true, true, {}},
      {state::kMove, false, HelpKey::kShiftF1, true, true, {}},
      // Outside the select states the keys are not the help's.
      {state::kBeforeFirstDocument, false, HelpKey::kF1, false, false, {}},
      {state::kPlacingCutlines, false, HelpKey::kShiftF1, false, false, {}},
      {state::kMovingCutline, false, HelpKey::kF1, false, false, {}},
      {state::kAfterQuickPlot, false, HelpKey::kShiftF1, false, false, {}},
      // Escape leaves help mode, in any state, and is left alone outside it.
      {state::kSelect, true, HelpKey::kEscape, true, false, {}},
      {state::kPlacingCutlines, true, HelpKey::kEscape, true, false, {}},
      {state::kSelect, false, HelpKey::kEscape, false, false, {}},
  };
  for (const HelpKeyCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << "state " << c.state << " key " << static_cast<int>(c.key));
    orv::testing::RecordingServices services;
    Session s(services, ConfigPathsFor("/nonexistent-orvane-help-keys"));
    s.shell.interaction.state = c.state;
    s.shell.interaction.helpMode = c.helpMode;
    std::vector<int> topics;
    CommandHooks hooks;
    hooks.ui.showHelp = [&](int topic) { topics.push_back(topic); };
    EXPECT_EQ(PressHelpKey(s, hooks, c.key), c.taken);
    EXPECT_EQ(s.shell.interaction.helpMode, c.helpModeAfter);
    EXPECT_EQ(topics, c.topics);
  }
}

}  // namespace
}  // namespace orv
