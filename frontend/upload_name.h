// Which files the web page takes into the DOS directory: picture data
// files and the configuration, under names DOS takes.
#pragma once
#include <string>

// The DOS name (in capitals) for a file the visitor chose, or false with
// the reason the page shows.
bool upload_dos_name(const std::string& given, std::string& dos_name, std::string& why);
