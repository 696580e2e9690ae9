#pragma once
// The editing tests' document seen in an art window of 1000 x 1000 pixels
// that shows logical units 0..1000 both ways: one pixel a logical unit, and
// with the layout's view matrix left as the identity one logical unit a
// world unit.
#include <gtest/gtest.h>

#include "core/edit/edit_fixture.h"
#include "views/art_view.h"
#include "views/move_transform.h"

namespace orv::testing {

class ArtTest : public EditTest {
 protected:
  void SetUp() override {
    EditTest::SetUp();
    view.view = {0, 0, 1000, 1000};
    view.viewportWidth = view.viewportHeight = 1000;
  }

  // The pixel that shows a logical point (y grows downwards on the screen).
  static PixelPoint Px(int x, int y) { return {x, 1000 - y}; }

  // What a paint leaves behind: every record painted, none waiting to be
  // drawn again.
  void Paint() {
    for (uint16_t kind : {kDesignList, kPathList})
      for (ObjectHandle h : List(kind)) {
        Rec(h).Set(OF_PAINTED);
        Rec(h).Clear(OF_REDRAW | OF_ERASE);
      }
  }

  // A path of `type` over a square, made from `source` in `group`.
  ObjectHandle TypedPath(uint8_t type, ObjectHandle source, ObjectHandle group, double x, double y,
                         double side = 1000, bool selected = false) {
    const ObjectHandle p = Square(kPathList, x, y, side, selected, type);
    Rec(p).SetSource(source);
    Rec(p).SetGroup(group);
    return p;
  }

  Handles Selected(uint16_t kind) {
    Handles out;
    for (ObjectHandle h : Live(kind))
      if (Has(h, OF_SELECTED)) out.push_back(h);
    return out;
  }

  ArtView view;
};

}  // namespace orv::testing
