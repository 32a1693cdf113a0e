// KORVITUS.DOC, the manual the title screen sends every user to: a text
// for an 80-column screen and the DOS TYPE command, with every message the
// program can show explained in its chapter of messages.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "testkit.h"

namespace {

// Every fixed text the program shows a user, as the code writes it; a
// printf conversion stands for what is filled in. A message that the code
// puts together from two texts (the form's " *** ERROR : " and its reason,
// the display report's "ERROR: " and its text) is listed whole.
const char* const message_catalogue[] = {
    // the alert, the fatal stop, and the allocation that can fail
    "\nTYPE ANY KEY TO CONTINUE:",
    "\nFATAL ERROR - ",
    "\nmemory shortage",
    // the engine's fatal stops
    "PAIR ELEMENTS EXHAUSTED",
    "inserting duplicate",
    "not resolution multiple",
    // the files
    "\nerror openning file",
    "file format not original or rev. 1",
    "\nfile damaged at byte %ld: %s",
    "\nerror writing file",
    "\nerror writing %s, old file kept",
    "\nerror replacing %s, picture kept in %s",
    // the parameter form
    "\nShould be %f, wrong hardware or file?",
    " *** ERROR : impossible x range",
    " *** ERROR : x range too fine for file",
    " *** ERROR : colors<2",
    " *** ERROR : colors>16",
    " *** ERROR : color<0",
    " *** ERROR : color>%d",
    "Loading from %s\n",
    "\nEnter new value: ",
    "Save to disk also? (Y/N):",
    "Saving...",
    // the zoom box
    "box too small: file keeps 6 decimals",
    // the name dialog
    "directory of PIcture Data files\n",
    "couldn't run COMSPEC=%s",
    "Present file name is '%s'\n",
    " To use same name just type <return>\n\n",
    "New name (no extension) : ",
    "'.' not allowed.",
    "'%c' not allowed.",
    "character %d not allowed.",
    "8 characters at most.",
    // the flows of an image
    "Saving copy to file.\n",
    "Loading setup data from file",
    "searching for peak\n",
    // the main menu
    "\nSelect Option:",
    // the display drivers
    "\n\nERROR: unrecognized computer",
    "\n\nERROR: IBM PC, can't set CGA mode 4",
    "\n\nERROR: scr_setup() not first",
    "\n\nERROR: 2nd setup",
    "\n\nERROR: table lengths",
};

// What "file damaged at byte N: " says is wrong with a picture file that a
// load refuses (the reasons of the file check).
const char* const damage_reasons[] = {
    "file ends early",
    "file ends in the parameter block",
    "file ends in its text part",
    "nothing after the parameter block (as in KORVITUS.CFG)",
    "parameter line %d is not a number",
    "impossible x range",
    "image colors %d not within 2 to 16",
    "color %d of level %d not within 0 to %d",
    "no ^Z word after the warning line",
    "peak (%d, %d) off the screen",
    "peak level %d not within 0 to %d",
    "image ends before the pass of block size %d",
    "block size %d where %d belongs",
    "block size %d after the last pass",
    "block color %d not within 0 to %d",
    "block (%d, %d) off the screen",
    "block (%d, %d) off the grid of block size %d",
    "peak block word %d is no block of size %d on the screen",
    "%s: levels %d and %d not within 0 to %d",
    "%s: pair (%d, %d)-(%d, %d) off the screen",
    "%s: pair (%d, %d)-(%d, %d) with a level beside the screen",
    "%s: (%d, %d) and (%d, %d) are not neighbouring blocks",
    "%s: pair (%d, %d)-(%d, %d) twice",
    "more than %ld pairs",
};

// Texts that go out through the same calls and are not messages: the title
// screen, layout, and the diagnostics that nothing in the program calls.
const char* const not_messages[] = {
    "KORVITUS: a program for exploring and displaying the Mandelbrot set.\n",
    "Version 2.1, for the IBM PC with colour graphics and the Zenith Z-100.\n",
    "This program may be copied and given away freely, as long as it is\n",
    "passed on whole, with its documentation, and no charge is made for it.\n",
    "Pictures made with it belong to whoever makes them.\n",
    "Read file KORVITUS.DOC for more information.\n",
    "%s Menu.\n\n",
    " *** ERROR : %s",
    "\n\nERROR: ",
    "\n%s : slow_data : ",
    "val=%4x,width=%2d,mask=%4x,timer=%2d",
    "%s\n",
    "%s%d(%d %d:%d %d %d,%d %d %d)----\n",
    "  %d(%d %d:%d %d %d,%d %d %d)----\n",
    "PLFREE:\n",
    "*%c",
    "%d lost nodes",
    // the unmended tracer, a switch of the engine's tests
    "pass does not end",
};

// The calls through which the program writes its texts.
const char* const output_calls[] = {"con_puts", "con_printf", "form_fail", "scr_error", "scr_fatal", "damaged"};
const char* const program_dirs[] = {"shell", "engine", "files", "view", "display"};

std::string read_doc() { return read_file(source_path("KORVITUS.DOC")); }

// The doc's lines without their CR LF.
std::vector<std::string> doc_lines(const std::string& doc) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < doc.size()) {
    size_t end = doc.find("\r\n", start);
    if (end == std::string::npos) end = doc.size();
    lines.push_back(doc.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

// A text as it stands on one line: line ends and runs of blanks become
// one blank, and none is left at either end.
std::string squeeze(const std::string& text) {
  std::string out;
  for (char c : text) {
    bool blank = c == ' ' || c == '\n' || c == '\r' || c == '\t';
    if (blank) {
      if (!out.empty() && out.back() != ' ') out += ' ';
    } else {
      out += c;
    }
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

// A pattern for the message as the user sees it: each conversion matches
// an example of what fills it in.
std::string message_pattern(const std::string& message) {
  const std::string text = squeeze(message);
  std::string re;
  for (size_t i = 0; i < text.size(); i++) {
    char c = text[i];
    if (c == '%' && i + 1 < text.size()) {
      // Flags, width, precision and length say nothing about the text.
      size_t k = text.find_first_not_of("-+ #0123456789.hlLzjt", i + 1);
      if (k == std::string::npos) k = text.size() - 1;
      i = k;
      const char conv = text[k];
      if (conv == 'd' || conv == 'i' || conv == 'u')
        re += "-?[0-9]+";
      else if (conv == 'x')
        re += "[0-9a-f]+";
      else if (conv == 'f')
        re += "-?[0-9]+\\.[0-9]{6}";
      else if (conv == 's')
        re += "[^ ]+";
      else if (conv == 'c')
        re += "[^ ]";
      else
        re += std::string("\\") + conv;
      continue;
    }
    if (std::string("\\^$.|?*+()[]{}").find(c) != std::string::npos) re += '\\';
    re += c;
  }
  return re;
}

size_t indent_of(const std::string& line) { return line.find_first_not_of(' '); }

// The lines of chapter `number`, from its heading to the next one.
std::vector<std::string> chapter(const std::vector<std::string>& lines, int number) {
  const std::string head = std::to_string(number) + ".  ";
  const std::string next = std::to_string(number + 1) + ".  ";
  std::vector<std::string> out;
  bool inside = false;
  for (size_t i = 0; i + 1 < lines.size(); i++) {
    // A heading is a line at the left margin underlined with '='.
    bool heading = !lines[i].empty() && lines[i][0] != ' ' && lines[i + 1].starts_with("===");
    if (heading && lines[i].starts_with(head))
      inside = true;
    else if (heading && lines[i].starts_with(next))
      break;
    if (inside) out.push_back(lines[i]);
  }
  return out;
}

// The number of the chapter whose heading contains `title`.
int chapter_titled(const std::vector<std::string>& lines, const std::string& title) {
  for (size_t i = 0; i + 1 < lines.size(); i++)
    if (lines[i + 1].starts_with("===") && lines[i].find(title) != std::string::npos)
      return std::atoi(lines[i].c_str());
  return 0;
}

// A message is explained when a line of the chapter begins with it and
// text indented deeper follows (after any further messages that share
// that explanation, at the same indentation).
bool explained(const std::vector<std::string>& lines, const std::string& message) {
  const std::regex starts("^ *" + message_pattern(message) + "( .*)?$");
  for (size_t i = 0; i < lines.size(); i++) {
    if (!std::regex_match(lines[i], starts)) continue;
    size_t indent = indent_of(lines[i]);
    size_t j = i + 1;
    while (j < lines.size() && !lines[j].empty() && indent_of(lines[j]) == indent) j++;
    if (j < lines.size() && !lines[j].empty() && indent_of(lines[j]) > indent) return true;
  }
  return false;
}

// The source text with its comments blanked out, literals kept.
std::string strip_comments(const std::string& src) {
  std::string out = src;
  for (size_t p = 0; p < out.size(); p++) {
    char c = out[p];
    if (c == '"' || c == '\'') {
      for (p++; p < out.size() && out[p] != c; p++)
        if (out[p] == '\\') p++;
    } else if (out.compare(p, 2, "//") == 0) {
      for (; p < out.size() && out[p] != '\n'; p++) out[p] = ' ';
    } else if (out.compare(p, 2, "/*") == 0) {
      size_t end = out.find("*/", p + 2);
      end = end == std::string::npos ? out.size() : end + 2;
      for (; p < end; p++)
        if (out[p] != '\n') out[p] = ' ';
      p--;
    }
  }
  return out;
}

// The string literals in the arguments of every output call of a source
// text, adjacent literals joined. Comments and character literals are
// passed over.
std::vector<std::string> output_literals(const std::string& source) {
  const std::string src = strip_comments(source);
  std::vector<std::string> found;
  for (const char* call : output_calls) {
    const std::regex at(std::string("\\b") + call + "\\s*\\(");
    for (auto m = std::sregex_iterator(src.begin(), src.end(), at); m != std::sregex_iterator(); ++m) {
      size_t p = static_cast<size_t>(m->position() + m->length());
      // A declaration or definition has a type where a message would be.
      if (src.compare(p, 6, "const ") == 0 || src.compare(p, 1, ")") == 0) continue;
      int depth = 1;
      std::string literal;
      bool in_literal = false, joined = false;
      while (p < src.size() && depth > 0) {
        char c = src[p];
        if (c == '"') {
          p++;
          while (p < src.size() && src[p] != '"') {
            if (src[p] == '\\' && p + 1 < src.size()) {
              char e = src[++p];
              literal += e == 'n' ? '\n' : e == 't' ? '\t' : e == 'r' ? '\r' : e;
            } else {
              literal += src[p];
            }
            p++;
          }
          p++;
          in_literal = true;
          joined = true;
          continue;
        }
        if (c == '\'') {
          p += src[p + 1] == '\\' ? 4 : 3;
          continue;
        }
        if (c != ' ' && c != '\n' && c != '\t' && in_literal && joined) {
          found.push_back(literal);
          literal.clear();
          in_literal = joined = false;
        }
        if (c == '(') depth++;
        if (c == ')') depth--;
        p++;
      }
      if (in_literal) found.push_back(literal);
    }
  }
  return found;
}

TEST(KorvitusDoc, ReadsOnAnEightyColumnScreen) {
  const std::string doc = read_doc();
  ASSERT_FALSE(doc.empty()) << "KORVITUS.DOC is missing from the repository root";
  EXPECT_TRUE(doc.ends_with("\r\n"));
  int line = 1;
  size_t width = 0;
  for (size_t i = 0; i < doc.size(); i++) {
    const unsigned char c = static_cast<unsigned char>(doc[i]);
    if (c == '\r') {
      EXPECT_TRUE(i + 1 < doc.size() && doc[i + 1] == '\n') << "line " << line << ": CR without LF";
      continue;
    }
    if (c == '\n') {
      EXPECT_TRUE(i > 0 && doc[i - 1] == '\r') << "line " << line << ": LF without CR";
      EXPECT_LE(width, 78u) << "line " << line << " is " << width << " characters wide";
      line++;
      width = 0;
      continue;
    }
    // A tab would be shown by some programs at another width.
    EXPECT_TRUE(c >= 32 && c < 127) << "line " << line << ": character " << static_cast<int>(c);
    width++;
  }
  EXPECT_EQ(width, 0u) << "the last line has no line end";
}

TEST(KorvitusDoc, ContentsListsTheChaptersInOrder) {
  const std::vector<std::string> lines = doc_lines(read_doc());
  std::vector<std::string> contents, headings;
  const std::regex entry("^ +([0-9]+)\\.  (.+)$");
  bool in_contents = false;
  for (size_t i = 0; i + 1 < lines.size(); i++) {
    if (lines[i + 1].starts_with("===")) {
      in_contents = lines[i] == "CONTENTS";
      if (!in_contents && !lines[i].empty() && std::isdigit(static_cast<unsigned char>(lines[i][0]))) {
        const std::string& title = lines[i];
        EXPECT_EQ(lines[i + 1].size(), title.size()) << "underline of " << title;
        headings.push_back(title);
      }
      continue;
    }
    std::smatch m;
    if (in_contents && std::regex_match(lines[i], m, entry)) {
      std::string title = m[2];
      std::transform(title.begin(), title.end(), title.begin(), ::toupper);
      contents.push_back(m[1].str() + ".  " + title);
    }
  }
  ASSERT_FALSE(contents.empty());
  EXPECT_EQ(contents, headings);
}

TEST(KorvitusDoc, ExplainsEveryMessage) {
  const std::vector<std::string> lines = doc_lines(read_doc());
  const int number = chapter_titled(lines, "MESSAGES");
  ASSERT_GT(number, 0) << "no chapter of messages";
  const std::vector<std::string> messages = chapter(lines, number);
  for (const char* message : message_catalogue)
    EXPECT_TRUE(explained(messages, message))
        << "chapter " << number << " does not explain \"" << squeeze(message) << "\"";
  for (const char* reason : damage_reasons)
    EXPECT_TRUE(explained(messages, reason))
        << "chapter " << number << " does not explain the damage \"" << reason << "\"";
}

// The catalogue keeps up with the program: every text the program writes
// through its output calls is a message of the catalogue (or part of one),
// or one of the texts that are not messages.
TEST(KorvitusDoc, CatalogueHoldsEveryTextOfTheProgram) {
  std::vector<std::string> catalogue;
  for (const char* m : message_catalogue) catalogue.push_back(squeeze(m));
  for (const char* m : damage_reasons) catalogue.push_back(m);
  int files = 0;
  for (const char* dir : program_dirs) {
    for (const auto& entry : std::filesystem::directory_iterator(source_path(dir))) {
      const std::string path = entry.path().string();
      if (!path.ends_with(".cpp")) continue;
      files++;
      for (const std::string& literal : output_literals(read_file(path))) {
        const std::string text = squeeze(literal);
        if (text.empty()) continue;
        bool known = std::find(std::begin(not_messages), std::end(not_messages), literal) != std::end(not_messages);
        for (const std::string& m : catalogue) known = known || m.find(text) != std::string::npos;
        EXPECT_TRUE(known) << path << " writes \"" << text
                           << "\", which is neither in the message catalogue nor among the"
                              " texts that are not messages";
      }
    }
  }
  EXPECT_GT(files, 10);
}

// The scanner itself, on the forms the program's calls take.
TEST(KorvitusDoc, ScannerFindsTheTextsOfACall) {
  const std::string src =
      "void f() {\n"
      "  con_puts(\"\\nerror \" \"openning file\");  // con_puts(\"no\")\n"
      "  /* scr_error(\"nor this\") */\n"
      "  form_fail(c < 0 ? \"color<0\" : too_high);\n"
      "  con_printf(\"%c)\", ')');\n"
      "  con_puts(text);\n"
      "}\n"
      "void con_puts(const char* s);\n";
  const std::vector<std::string> want = {"\nerror openning file", "%c)", "color<0"};
  std::vector<std::string> got = output_literals(src);
  std::sort(got.begin(), got.end());
  std::vector<std::string> sorted = want;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(got, sorted);
}

TEST(KorvitusDoc, MessagePatternsMatchTheirExamples) {
  struct row {
    const char* message;
    const char* shown;
    bool matches;
  };
  const row rows[] = {
      {"\nShould be %f, wrong hardware or file?", "Should be 4.000000, wrong hardware or file?", true},
      {"\nShould be %f, wrong hardware or file?", "Should be , wrong hardware or file?", false},
      {" *** ERROR : color>%d", "*** ERROR : color>7", true},
      {"'%c' not allowed.", "'*' not allowed.", true},
      {"'.' not allowed.", "'*' not allowed.", false},
      {"couldn't run COMSPEC=%s", "couldn't run COMSPEC=C:\\COMMAND.COM", true},
      {"Save to disk also? (Y/N):", "Save to disk also? (Y/N):", true},
      {"at byte %ld: %2d%%", "at byte 1234: 12%", true},
      {"at byte %ld: %2d%%", "at byte x: 12%", false},
  };
  for (const row& r : rows)
    EXPECT_EQ(std::regex_match(r.shown, std::regex(message_pattern(r.message))), r.matches)
        << r.message << " / " << r.shown;
}

}  // namespace
