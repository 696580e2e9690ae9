#include "app/menu_table.h"

namespace orv {

const std::vector<Menu>& MenuBar() {
  static const std::vector<Menu> menus = {
      {"&File",
       {{130, "&Open...", ""},
        {142, "&Save", ""},
        {143, "Save&As...", ""},
        {0, "", ""},
        {133, "&Output...", "F12"}}},
      {"&Edit",
       {{149, "&Undo\tCtrl+Z", "Ctrl+Z; Alt+Backspace"},
        {0, "", ""},
        {108, "Cu&t\tCtrl+X", "Ctrl+X; Shift+Del"},
        {107, "&Copy\tCtrl+C", "Ctrl+C; Ctrl+Ins"},
        {131, "Paste &Back", "Shift+Ins"},
        {105, "&Delete\tDel", "Del"},
        {0, "", ""},
        {145, "Select &All\tF2", "F2"},
        {140, "&Reverse Select\tF4", "F4"},
        {138, "&Redraw\tF7", "F7"}}},
      {"&ToolPaths",
       {{113, "&Engrave...\tE", "E"},
        {124, "&Male...\tM", "M"},
        {114, "&Female...\tF", "F"},
        {104, "&Cleanout...\tC", "C"},
        {110, "&Drill...\tD", "D"}}},
      {"&Setup", {{154, "&Use Material", ""}, {155, "Material &Size...", ""}}},
      {"&Help", {{118, "&Index", ""}, {0, "", ""}, {101, "&About Orvane...", ""}}},
  };
  return menus;
}

const std::vector<MenuEntry>& ExtraKeys() {
  static const std::vector<MenuEntry> keys = {
      {501, "", "F3"}, {502, "", "P"}, {503, "", "Ctrl+N"}, {505, "", "Z"}, {506, "", "N"},
  };
  return keys;
}

bool FollowsMenuState(int command) {
  switch (command) {
    case 104:
    case 105:
    case 107:
    case 108:
    case 110:
    case 113:
    case 114:
    case 121:
    case 124:
    case 131:
    case 133:
    case 139:
    case 140:
    case 142:
    case 144:
    case 145:
    case 149:
    case 152:
    case 154:
    case 155:
      return true;
    default:
      return false;
  }
}

}  // namespace orv
