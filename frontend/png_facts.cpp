// The text, aspect and file a PNG of KORVITUS carries.
#include "frontend/png_facts.h"
#include "frontend/float_text.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numeric>

// Letter case carries meaning in PNG chunk names: the small k marks a chunk that decoders may
// skip, the small p a private one, and the capital D one that an editor unaware of it must not
// copy after changing the image.
const char pid_chunk_name[5] = "kpID";
const char korvitus_version[] = "2.1";

namespace png_key {
// PNG limits a text keyword to 79 characters, without leading, trailing or doubled spaces; a new
// key has to keep to that.
const char machine[] = "KORVITUS machine";
const char x_range[] = "KORVITUS x range";
const char y_range[] = "KORVITUS y range";
const char image_colors[] = "KORVITUS image colors";
const char level_colors[] = "KORVITUS level colors";
const char contours[] = "KORVITUS contours";
const char max_iter[] = "KORVITUS max_iter";
const char complete[] = "KORVITUS complete";
const char state[] = "KORVITUS state";
const char file[] = "KORVITUS file";
}  // namespace png_key

namespace {

// The shortest text that reads back as the same float.
std::string number(float v) { return float_shortest(v); }

// Joins with single spaces and none at the end: 3, 5, 9 become "3 5 9". A count of zero or less
// gives an empty string.
std::string list(const int* v, int n) {
  std::string out;
  for (int k = 0; k < n; k++) {
    if (k) out += ' ';
    out += std::to_string(v[k]);
  }
  return out;
}

// The short form for programs to read; machine_words gives the same choice in prose, so a new
// machine kind needs a case in both, or it passes for the PC.
const char* machine_word(machine_kind k) {
  switch (k) {
    case MACHINE_Z100: return "z100";
    case MACHINE_CLONE: return "clone";
    case MACHINE_MONO: return "mono";
    default: return "pc";
  }
}

const char* machine_words(machine_kind k) {
  switch (k) {
    case MACHINE_Z100: return "a Zenith Z-100 with colour video";
    case MACHINE_CLONE: return "a PC compatible with colour graphics";
    case MACHINE_MONO: return "an IBM PC with a monochrome adapter";
    default: return "an IBM PC with colour graphics";
  }
}

std::string description(const screen_note& n) {
  if (n.picture == PICTURE_NONE) return "The KORVITUS screen, with no picture on it.";
  // The count sets how many elements of level_color and contour are read, so it is held to 0 to
  // 16: a note saying 20 lists 16 colours, and a negative one lists none.
  const int bands = n.image_colors < 0 ? 0 : n.image_colors > 16 ? 16 : n.image_colors;
  std::string d = "The Mandelbrot set from x = " + number(n.x_min) + " to " + number(n.x_max) +
                  " and y = " + number(n.y_min) + " to " + number(n.y_max) + ", in " + std::to_string(bands) +
                  " colour bands (colours " + list(n.level_color, bands) + ")";
  // Bands have one border fewer than their number: 4 bands are split at 3 iteration counts, and a
  // single band has no split to tell.
  if (bands > 1) d += " split at " + list(n.contour, bands - 1) + " iterations";
  d += ", at most " + std::to_string(n.max_iter) + " iterations a point: ";
  switch (n.picture) {
    case PICTURE_COMPUTING: d += "the picture as it is being drawn."; break;
    case PICTURE_COMPLETE: d += "the complete picture."; break;
    case PICTURE_INTERRUPTED: d += "a picture stopped before it was complete, which its file resumes."; break;
    case PICTURE_PARTIAL: d += "what a damaged picture data file holds up to the damage."; break;
    // PICTURE_UNSAVED ends up here.
    default: d += "a picture that no picture data file draws as it is."; break;
  }
  return d;
}

// The picture's own file: the one it is being saved in, or the one that
// draws it.
bool names_its_file(const screen_note& n) {
  // An unsaved or partial picture gets neither a title nor a file entry, even if the note holds a
  // name.
  return !n.file_name.empty() &&
         (n.picture == PICTURE_COMPUTING || n.picture == PICTURE_COMPLETE || n.picture == PICTURE_INTERRUPTED);
}

}  // namespace

const char* picture_state_word(screen_picture p) {
  switch (p) {
    case PICTURE_COMPUTING: return "computing";
    case PICTURE_COMPLETE: return "complete";
    case PICTURE_INTERRUPTED: return "interrupted";
    case PICTURE_UNSAVED: return "unsaved";
    case PICTURE_PARTIAL: return "partial";
    default: return "none";
  }
}

// Gives the pixel density ratio, in lowest terms, that shows the image at 4:3. For 640 by 200, px
// is 1920 and py is 800; their divisor 160 leaves 12 to 5, pixels that are taller than wide.
void png_aspect_4_3(int width, int height, uint32_t& x, uint32_t& y) {
  // A pixel is 4 / width wide and 3 / height high; pixels per unit go
  // inversely.
  const long long px = 3LL * width, py = 4LL * height;
  // The divisor is zero only when width and height are both zero; the ratio is then 0 to 0 instead
  // of a division by zero.
  const long long g = std::gcd(px, py);
  x = g ? static_cast<uint32_t>(px / g) : 0;
  y = g ? static_cast<uint32_t>(py / g) : 0;
}

// SOURCE_DATE_EPOCH, the usual variable for reproducible output, fixes the time so that repeated
// runs can give the same text.
std::time_t png_creation_time() {
  if (const char* e = std::getenv("SOURCE_DATE_EPOCH"); e && *e) {
    long long v = 0;
    const auto r = std::from_chars(e, e + std::strlen(e), v);
    // The whole value must be a number from 0 up; "12x", "-5" or one too large for the type falls
    // back to the clock.
    if (r.ec == std::errc() && *r.ptr == 0 && v >= 0) return static_cast<std::time_t>(v);
  }
  return std::time(nullptr);
}

// The month names are spelled out here because those of strftime follow the locale. Time 0 gives
// "1 Jan 1970 00:00:00 +0000"; the fixed offset is right because gmtime_r breaks the time down in
// UTC.
std::string png_time_text(std::time_t when) {
  static const char* const months[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  std::tm t{};
  gmtime_r(&when, &t);
  char buf[40];
  std::snprintf(buf, sizeof buf, "%d %s %d %02d:%02d:%02d +0000", t.tm_mday, months[t.tm_mon % 12], t.tm_year + 1900,
                t.tm_hour, t.tm_min, t.tm_sec);
  return buf;
}

// Builds the entries in a fixed order: first the general ones, which any screen gets apart from
// the title, then the exact parameters of a picture.
std::vector<png_text_entry> picture_text(const screen_note& n, machine_kind kind, const std::string& software,
                                         std::time_t when) {
  std::vector<png_text_entry> t;
  if (names_its_file(n)) t.push_back({"Title", "KORVITUS picture " + n.file_name});
  t.push_back({"Software", software});
  t.push_back({"Source", std::string("KORVITUS on ") + machine_words(kind) + ", emulated"});
  t.push_back({"Creation Time", png_time_text(when)});
  t.push_back({"Description", description(n)});
  t.push_back({png_key::machine, machine_word(kind)});
  t.push_back({png_key::state, picture_state_word(n.picture)});
  // Without a picture the ranges and colours mean nothing, so the entries stop after the state
  // "none".
  if (n.picture == PICTURE_NONE) return t;
  const int bands = n.image_colors < 0 ? 0 : n.image_colors > 16 ? 16 : n.image_colors;
  t.push_back({png_key::x_range, number(n.x_min) + " " + number(n.x_max)});
  t.push_back({png_key::y_range, number(n.y_min) + " " + number(n.y_max)});
  // The count is written as the note has it, while the two lists after it use the limited number
  // of bands.
  t.push_back({png_key::image_colors, std::to_string(n.image_colors)});
  t.push_back({png_key::level_colors, list(n.level_color, bands)});
  t.push_back({png_key::contours, list(n.contour, bands > 0 ? bands - 1 : 0)});
  t.push_back({png_key::max_iter, std::to_string(n.max_iter)});
  t.push_back({png_key::complete, n.picture == PICTURE_COMPLETE ? "yes" : "no"});
  if (names_its_file(n)) t.push_back({png_key::file, n.file_name});
  return t;
}

// Takes the note, machine, software name and time as arguments, so the result depends on nothing
// else; screen_extras fills them in from the running machine.
png_extras picture_extras(const screen_image& img, const screen_note& note, machine_kind kind,
                          const std::string& software, std::time_t when) {
  png_extras e;
  e.text = picture_text(note, kind, software, when);
  png_aspect_4_3(img.width, img.height, e.aspect_x, e.aspect_y);
  // The file's bytes go in only once the picture is complete or interrupted. While it is still
  // being computed, the text may name the file but the data is left out.
  if (!note.file.empty() && (note.picture == PICTURE_COMPLETE || note.picture == PICTURE_INTERRUPTED)) {
    e.has_file = true;
    e.file = note.file;
  }
  return e;
}

// Reads the machine's note at the moment of the call, so call it right after capturing the image,
// as outputs_screen does, to keep text and pixels in step.
png_extras screen_extras(const screen_image& img) {
  return picture_extras(img, *machine_screen_note(), machine_type, std::string("KORVITUS ") + korvitus_version,
                        png_creation_time());
}
