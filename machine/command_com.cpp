// The machine's own command interpreter, C:\COMMAND.COM: it knows "/c dir
// PATTERN" and lists the matching files of the current directory in the
// manner of DOS DIR.
#include "machine/command_com.h"

#include <dirent.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>
#include "machine/dos_console.h"

namespace {

constexpr unsigned long long dos_count_max = 0xFFFFFFFFull;

void out(const std::string& s) {
  for (char c : s) {
    if (c == '\n') dos_write_char('\r');
    dos_write_char(static_cast<uint8_t>(c));
  }
}

// A name as DOS stores it: 8 + 3 upper-case characters, blank-padded.
bool dos_form(const std::string& host, std::string& name, std::string& ext) {
  size_t dot = host.find('.');
  name = host.substr(0, dot);
  ext = dot == std::string::npos ? "" : host.substr(dot + 1);
  if (name.empty() || name.size() > 8 || ext.size() > 3 || ext.find('.') != std::string::npos) return false;
  for (std::string* part : {&name, &ext})
    for (char& c : *part) {
      unsigned char u = c;
      if (u <= ' ' || u >= 127 || std::strchr("\"*+,/:;<=>?[\\]|", u)) return false;
      c = static_cast<char>(std::toupper(u));
    }
  return true;
}

// "*" fills the rest of its part with "?", as DOS expands it.
std::string expand(const std::string& part, size_t width) {
  std::string r;
  for (char c : part) {
    if (c == '*') {
      while (r.size() < width) r += '?';
      break;
    }
    r += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  r.resize(std::max(r.size(), width), ' ');
  r.resize(width);
  return r;
}

bool matches(const std::string& pattern, const std::string& value) {
  for (size_t i = 0; i < pattern.size(); ++i)
    if (pattern[i] != '?' && pattern[i] != value[i]) return false;
  return true;
}

void dir(std::string pattern) {
  if (pattern.empty()) pattern = "*.*";
  size_t dot = pattern.find('.');
  std::string pname = expand(pattern.substr(0, dot), 8);
  std::string pext = expand(dot == std::string::npos ? "" : pattern.substr(dot + 1), 3);

  struct entry {
    std::string name, ext;
    unsigned long long size;
    time_t mtime;
  };
  std::vector<entry> found;
  if (DIR* d = opendir(".")) {
    while (dirent* e = readdir(d)) {
      std::string name, ext;
      struct stat st;
      if (!dos_form(e->d_name, name, ext) || stat(e->d_name, &st) != 0 || !S_ISREG(st.st_mode)) continue;
      std::string n8 = name, e3 = ext;
      n8.resize(8, ' ');
      e3.resize(3, ' ');
      if (matches(pname, n8) && matches(pext, e3))
        found.push_back({n8, e3, static_cast<unsigned long long>(st.st_size), st.st_mtime});
    }
    closedir(d);
  }
  std::sort(found.begin(), found.end(), [](const entry& a, const entry& b) { return a.name + a.ext < b.name + b.ext; });

  out("\n Volume in drive C has no label\n Directory of  C:\\\n\n");
  if (found.empty()) {
    out("File not found\n");
    return;
  }
  // Every line is 39 characters, one short of the 40-column screen, so that
  // the teletype does not wrap it into a blank line of its own; sizes and
  // the free space are held to the 32 bits that DOS counts them in, which
  // fit their 10 places.
  char line[80];
  for (const entry& e : found) {
    struct tm t;
    localtime_r(&e.mtime, &t);
    int hour = t.tm_hour % 12 == 0 ? 12 : t.tm_hour % 12;
    std::snprintf(line, sizeof line, "%s %s %10llu %2d-%02d-%02d %2d:%02d%c\n", e.name.c_str(), e.ext.c_str(),
                  std::min(e.size, dos_count_max), t.tm_mon + 1, t.tm_mday, t.tm_year % 100, hour, t.tm_min,
                  t.tm_hour < 12 ? 'a' : 'p');
    out(line);
  }
  unsigned long long free_bytes = 0;
  struct statvfs vfs;
  if (statvfs(".", &vfs) == 0) free_bytes = static_cast<unsigned long long>(vfs.f_bavail) * vfs.f_frsize;
  std::snprintf(line, sizeof line, "%9zu File(s)%11llu bytes free\n", found.size(),
                std::min(free_bytes, dos_count_max));
  out(line);
}

}  // namespace

void command_com_run(const char* tail) {
  std::string t(tail);
  size_t i = t.find_first_not_of(' ');
  if (i == std::string::npos || t.compare(i, 2, "/c") != 0) {
    if (i == std::string::npos || t.compare(i, 2, "/C") != 0) return;  // an interactive shell: nothing to do here
  }
  t = t.substr(i + 2);
  i = t.find_first_not_of(' ');
  if (i == std::string::npos) return;
  t = t.substr(i);
  std::string verb = t.substr(0, 3);
  for (char& c : verb) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (verb == "DIR" && (t.size() == 3 || t[3] == ' ')) {
    std::string arg = t.substr(3);
    size_t a = arg.find_first_not_of(' ');
    arg = a == std::string::npos ? "" : arg.substr(a, arg.find(' ', a) - a);
    dir(arg);
    return;
  }
  out("Bad command or file name\n");
}
