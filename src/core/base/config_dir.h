#pragma once
// Where the program finds its two settings files, "zeb.ini" and its own.
#include <string>

namespace orv {

// "--config DIR" when given, else $ORVANE_CONFIG_DIR, else
// $XDG_CONFIG_HOME/orvane (an absolute one only), else ~/.config/orvane.
// Empty variables count as unset. Empty when no home directory is known.
std::string ResolveConfigDir(const std::string& cliDir);

// $HOME, else the account's home directory; empty when neither is known.
std::string HomeDirectory();

struct ConfigPaths {
  std::string dir;
  std::string zebIni;      // the settings shared with the maker's other products
  std::string programIni;  // the program's own: program name + ".ini"
};
ConfigPaths ConfigPathsFor(const std::string& dir);

}  // namespace orv
