// The text of a settings file, with the profile functions' rules for finding and changing
// values (posix back end; the rules are at the top of ini_document.cpp).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace platform::ini::detail {

class Document {
 public:
  // The text of `bytes`, whatever they hold (it never fails).
  static Document Parse(std::string_view bytes);

  // The value of `key` in `section`, or nothing when the file has no such key.
  std::optional<std::u16string> Find(std::u16string_view section, std::u16string_view key) const;

  // Sets `key` of `section` to `value`, adding the key or the section when missing.
  void Set(std::u16string_view section, std::u16string_view key, std::u16string_view value);

  // The bytes of the file as it now reads.
  std::string Serialize() const;

 private:
  // One line of text_: its content is [begin, end), without the line end; the next line
  // starts at `next` (text_.size() after the last line).
  struct Line {
    std::size_t begin;
    std::size_t end;
    std::size_t next;
  };

  Line LineAt(std::size_t begin) const;
  std::optional<Line> FindSection(std::u16string_view section) const;
  std::optional<Line> FindKey(const Line& header, std::u16string_view key) const;
  std::size_t EndOfContent(const Line& header) const;
  // Gives the last line of the text its line end, when it has none.
  void EndLastLine();
  void InsertLine(std::size_t at, const std::string& line);

  bool bom_ = false;
  std::string newline_ = "\r\n";  // the line end that new lines get
  std::string text_;              // the file without its byte order mark
};

}  // namespace platform::ini::detail
