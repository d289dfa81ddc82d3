// The ini-file model behind the private-profile functions: a file is kept as its lines, each
// with what it means (section header, entry, comment, blank), so that an edit changes only
// the lines it must and every other line (comments, unknown lines) is written back as it was.
// Pure functions over bytes: no file access, no locking. Not part of the public interface.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace pf::ini {

enum class LineKind { Blank, Comment, Section, Entry };

struct Line {
  std::string text;  // the line's bytes as in the file, without its line terminator
  LineKind kind = LineKind::Blank;
  std::string name;    // section name or key name, blanks trimmed, as written
  std::string folded;  // `name` folded for comparison (ASCII only, never inside a DBCS char)
  std::string value;   // entry value, blanks trimmed, quotes kept
};

// How the file's bytes hold its text: Shift-JIS as is, or UTF-8 / UTF-16LE after a byte-order
// mark (read into Shift-JIS, written back in the same form with its mark).
enum class Encoding { kAnsi, kUtf8, kUtf16Le };

struct Document {
  std::vector<Line> lines;
  std::string eol = "\r\n";  // the terminator of the file's first line; CRLF for new files
  Encoding encoding = Encoding::kAnsi;
};

// Largest file the profile functions read (bytes); a larger one is refused.
constexpr size_t kMaxFileSize = 32u << 20;

// Splits bytes into lines (LF or CRLF) and classifies each one, after converting a text
// with a UTF-8 or UTF-16LE byte-order mark to Shift-JIS. Never fails.
Document Parse(std::string_view bytes);
// Classifies one line (its text without terminator).
Line MakeLine(std::string text);
// The document's bytes: every line followed by the document's terminator, in its encoding.
std::string Serialize(const Document& doc);

// Trims blanks (space, tab) on both sides.
std::string_view Trim(std::string_view s);
// A value in matching single or double quotes loses them.
std::string StripQuotes(std::string_view value);
// Comparison form of a section or key name: trimmed and ASCII-folded.
std::string Fold(std::string_view name);

// ---- queries (the first section of a name counts; the first entry of a key in it) ----------
// Section names in file order, each name once (case-insensitively).
std::vector<std::string> SectionNames(const Document& doc);
// Index of the first header of the section, or false.
bool FindSection(const Document& doc, std::string_view section, size_t& header);
// Key names of the section in file order, each once; false when the section is missing.
bool KeyNames(const Document& doc, std::string_view section, std::vector<std::string>& out);
// The entry's trimmed value (quotes kept); false when the section or key is missing.
bool FindValue(const Document& doc, std::string_view section, std::string_view key,
               std::string& value);
// The section's entries as "key=value" strings (keys and values trimmed, comments left out);
// false when the section is missing.
bool SectionEntries(const Document& doc, std::string_view section, std::vector<std::string>& out);

// ---- edits (each returns whether the document changed) --------------------------------------
// Names that can be written without changing the meaning of the file: no line breaks, no ']'
// in a section name, no '=' in a key, no key that would read as a comment or header.
bool ValidSectionName(std::string_view section);
bool ValidKeyName(std::string_view key);
bool ValidText(std::string_view text);  // no line breaks
// Replaces the value of the key, or adds the entry after the section's last entry, or adds
// the section at the end of the file.
bool SetValue(Document& doc, std::string_view section, std::string_view key,
              std::string_view value);
// Removes the key's entries from the section.
bool DeleteKey(Document& doc, std::string_view section, std::string_view key);
// Removes every section of that name with all its lines.
bool DeleteSection(Document& doc, std::string_view section);
// Replaces the section's lines by `entries` (one line each), creating the section if needed.
bool ReplaceSection(Document& doc, std::string_view section,
                    const std::vector<std::string>& entries);

}  // namespace pf::ini
