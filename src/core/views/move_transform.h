#pragma once
// What the move tool does to the selection while it is dragged: turned by an
// angle, mirrored by the factors, carried from the press point to the
// current point. The keys typed during a move change it.
namespace orv {

struct PixelPoint {
  int x = 0, y = 0;
  bool operator==(const PixelPoint&) const = default;
};

struct MoveTransform {
  int angleDegrees = 0;
  int xFactor = 1;  // 1 or -1
  int yFactor = 1;
  PixelPoint press;
  PixelPoint current;
  // Where the mouse was last seen over the art window.
  PixelPoint lastMouse;
};

}  // namespace orv
