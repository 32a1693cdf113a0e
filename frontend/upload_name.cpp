// A visitor's file enters the directory under its name in capitals, as the
// program itself names its files; a name DOS would refuse is refused here.
#include "frontend/upload_name.h"
#include "machine/dos_files.h"

bool upload_dos_name(const std::string& given, std::string& dos_name, std::string& why) {
  std::string upper = given;
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  if (upper.find('\0') != std::string::npos || !dos_valid_name(upper.c_str())) {
    why = "'" + given + "' is not a DOS file name (up to 8 letters or digits, a dot, up to 3 more)";
    return false;
  }
  const size_t dot = upper.rfind('.');
  if (upper != "KORVITUS.CFG" && (dot == std::string::npos || upper.substr(dot) != ".PID")) {
    why = "'" + given + "' is neither a picture data file (.PID) nor KORVITUS.CFG";
    return false;
  }
  dos_name = upper;
  return true;
}
