// The settings file as text, read and changed as the Win32 profile functions do.
//
// Reading:
//   - Lines end with LF or CRLF. A UTF-8 byte order mark at the start is skipped. The bytes are
//     UTF-8; ill-formed ones read as U+FFFD (see platform/rtl_utf8.cpp).
//   - Blanks are spaces and tabs. A line that is blank, or whose first non-blank character is
//     ";" (a comment), holds nothing.
//   - A line whose first non-blank character is "[" and that has a "]" after it starts a
//     section; its name is what lies between the "[" and the last "]", trimmed of blanks.
//     Lines before the first section belong to none and are never found.
//   - Any other line with an "=" is a key: the name before the first "=" and the value after
//     it, both trimmed of blanks; then, when the value has 2 or more characters and both ends
//     are the same quote (' or "), the two quotes are removed. A line without "=" is no key.
//   - Section and key names match without regard to ASCII case. When a section name or a key
//     in a section appears more than once, the first is the one found and changed; a later
//     section of the same name is never looked at.
// Writing keeps every line that it does not change byte for byte (comments, odd lines,
// ill-formed UTF-8 and the byte order mark included):
//   - A key found is rewritten in place: the line keeps its bytes up to and including the "="
//     and gets the new value after it.
//   - A new key goes into its section after the last line there that is a key or a line
//     without "=" (so after the section's content and before the blank lines and comments
//     that end it), or right after the section's line when there is none.
//   - A new section goes at the end of the file, after a blank line when the file does not
//     already end with one.
//   - New lines end as the file's first line does; in a file with no line end yet, CRLF (as
//     Windows writes them). A last line without a line end gets one when a line is added
//     after it.
//   - A value is written up to its first CR, LF or NUL, which a line cannot hold.
// Where the Win32 functions (as Wine has them) differ: they rewrite the whole file in their own
// form on a write (CRLF, no blanks around "=", no blank lines, new keys after a section's
// trailing comments), take a lone CR for a line end, read keys before the first section under
// the empty section name, and write a value's line breaks into the file.
//
// Each read or write is one scan of the text, without a copy of it: time and memory stay
// linear in the size of the file whatever bytes it holds.
#include "platform/posix/ini_document.h"

#include <algorithm>

#include "platform/rtl.h"

namespace platform::ini::detail {
namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";

// Whether `c` is a blank: a space or a tab.
bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// `text` without its leading and trailing blanks.
std::string_view Trim(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

// `text` without a pair of matching quotes around it.
std::string_view Unquote(std::string_view text) {
  if (text.size() >= 2 && (text.front() == '"' || text.front() == '\'') &&
      text.back() == text.front()) {
    return text.substr(1, text.size() - 2);
  }
  return text;
}

// ASCII upper case of one UTF-16 unit.
char16_t Upper(char16_t c) { return c >= u'a' && c <= u'z' ? char16_t(c - (u'a' - u'A')) : c; }

// Whether the name stored as `raw` (UTF-8) is `wanted`, without regard to ASCII case.
bool SameName(std::string_view raw, std::u16string_view wanted) {
  auto same = [](char16_t x, char16_t y) { return Upper(x) == Upper(y); };
  bool ascii = std::all_of(raw.begin(), raw.end(),
                           [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  if (ascii) {  // the usual case, without decoding
    return raw.size() == wanted.size() &&
           std::equal(raw.begin(), raw.end(), wanted.begin(),
                      [&](char x, char16_t y) { return same(static_cast<char16_t>(x), y); });
  }
  if (raw.size() > 3 * wanted.size() + 3) return false;  // too long to decode to `wanted`
  std::u16string name = rtl::FromUtf8(raw);
  return std::equal(name.begin(), name.end(), wanted.begin(), wanted.end(), same);
}

// The name of a section line, or nothing when `content` does not start a section.
std::optional<std::string_view> SectionName(std::string_view content) {
  content = Trim(content);
  if (content.empty() || content.front() != '[') return std::nullopt;
  std::size_t close = content.rfind(']');
  if (close == std::string_view::npos) return std::nullopt;
  return Trim(content.substr(1, close - 1));
}

// Whether `content` is a key line: neither a comment nor a section, and has an "=".
bool IsKeyLine(std::string_view content) {
  std::string_view trimmed = Trim(content);
  return !trimmed.empty() && trimmed.front() != ';' && !SectionName(trimmed) &&
         trimmed.find('=') != std::string_view::npos;
}

// Whether `content` holds something: neither blank nor a comment.
bool HoldsSomething(std::string_view content) {
  std::string_view trimmed = Trim(content);
  return !trimmed.empty() && trimmed.front() != ';';
}

// Whether the last line of `text`, which ends with a line end, is blank.
bool EndsWithBlankLine(std::string_view text) {
  text.remove_suffix(1);
  if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
  std::size_t lf = text.rfind('\n');
  return Trim(lf == std::string_view::npos ? text : text.substr(lf + 1)).empty();
}

// `text` up to its first CR, LF or NUL.
std::u16string_view OneLine(std::u16string_view text) {
  return text.substr(0, std::min(text.find_first_of(std::u16string_view(u"\r\n\0", 3)),
                                 text.size()));
}

// UTF-8 bytes of a UTF-16 text.
std::string Encode(std::u16string_view text) { return rtl::ToUtf8(std::u16string(text)); }

}  // namespace

Document Document::Parse(std::string_view bytes) {
  Document document;
  if (bytes.substr(0, kBom.size()) == kBom) {
    document.bom_ = true;
    bytes.remove_prefix(kBom.size());
  }
  document.text_ = std::string(bytes);
  if (std::size_t lf = bytes.find('\n'); lf != std::string_view::npos) {
    document.newline_ = lf > 0 && bytes[lf - 1] == '\r' ? "\r\n" : "\n";
  }
  return document;
}

Document::Line Document::LineAt(std::size_t begin) const {
  std::size_t lf = text_.find('\n', begin);
  if (lf == std::string::npos) return {begin, text_.size(), text_.size()};
  std::size_t end = lf > begin && text_[lf - 1] == '\r' ? lf - 1 : lf;
  return {begin, end, lf + 1};
}

std::optional<Document::Line> Document::FindSection(std::u16string_view section) const {
  std::string_view text = text_;
  for (std::size_t at = 0; at < text.size();) {
    Line line = LineAt(at);
    std::optional<std::string_view> name =
        SectionName(text.substr(line.begin, line.end - line.begin));
    if (name && SameName(*name, section)) return line;
    at = line.next;
  }
  return std::nullopt;
}

std::optional<Document::Line> Document::FindKey(const Line& header,
                                                std::u16string_view key) const {
  std::string_view text = text_;
  for (std::size_t at = header.next; at < text.size();) {
    Line line = LineAt(at);
    std::string_view content = text.substr(line.begin, line.end - line.begin);
    if (SectionName(content)) break;
    if (IsKeyLine(content) && SameName(Trim(content.substr(0, content.find('='))), key)) {
      return line;
    }
    at = line.next;
  }
  return std::nullopt;
}

std::size_t Document::EndOfContent(const Line& header) const {
  std::string_view text = text_;
  std::size_t end = header.next;
  for (std::size_t at = header.next; at < text.size();) {
    Line line = LineAt(at);
    std::string_view content = text.substr(line.begin, line.end - line.begin);
    if (SectionName(content)) break;
    if (HoldsSomething(content)) end = line.next;
    at = line.next;
  }
  return end;
}

std::optional<std::u16string> Document::Find(std::u16string_view section,
                                             std::u16string_view key) const {
  std::optional<Line> header = FindSection(section);
  if (!header) return std::nullopt;
  std::optional<Line> line = FindKey(*header, key);
  if (!line) return std::nullopt;
  std::string_view content = std::string_view(text_).substr(line->begin, line->end - line->begin);
  return rtl::FromUtf8(Unquote(Trim(content.substr(content.find('=') + 1))));
}

void Document::EndLastLine() {
  if (text_.empty() || text_.back() == '\n') return;
  // A last line that ends in a lone CR keeps it as its own byte: a bare LF after it would make
  // the two one line end and change what the line reads.
  text_ += text_.back() == '\r' ? std::string("\r\n") : newline_;
}

void Document::InsertLine(std::size_t at, const std::string& line) {
  if (at == text_.size()) {
    EndLastLine();
    at = text_.size();
  }
  text_.insert(at, line + newline_);
}

void Document::Set(std::u16string_view section, std::u16string_view key,
                   std::u16string_view value) {
  std::string bytes = Encode(OneLine(value));
  std::optional<Line> header = FindSection(section);
  if (!header) {
    if (!text_.empty()) {
      EndLastLine();
      if (!EndsWithBlankLine(text_)) text_ += newline_;
    }
    InsertLine(text_.size(), "[" + Encode(section) + "]");
    InsertLine(text_.size(), Encode(key) + "=" + bytes);
    return;
  }
  if (std::optional<Line> found = FindKey(*header, key)) {
    std::size_t valueStart = text_.find('=', found->begin) + 1;
    text_.replace(valueStart, found->end - valueStart, bytes);
    return;
  }
  InsertLine(EndOfContent(*header), Encode(key) + "=" + bytes);
}

std::string Document::Serialize() const {
  std::string bytes;
  bytes.reserve((bom_ ? kBom.size() : 0) + text_.size());
  if (bom_) bytes += kBom;
  bytes += text_;
  return bytes;
}

}  // namespace platform::ini::detail
