/*
 * Turns one line of text into a call on the Box and its result into one reply line. Execute()
 * splits the line, finds the first word in a table, checks the number of arguments and runs the
 * entry's function. The helpers convert words to values and throw BadArgument on bad ones, which
 * Execute() turns into an "err" reply. Nothing here is changed by a command: the state is in the
 * Box, whose own mutex orders calls from several threads.
 */
#include "control.h"

#include <charconv>
#include <cstdint>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "hex.h"

namespace boxsim {

namespace {

using Words = std::vector<std::string>;

// A bad argument: its message becomes the "err" reply.
struct BadArgument : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The blank-separated words of a line.
Words Split(std::string_view line) {
  // Runs of blanks give no empty words, and trailing blanks are dropped by the `end > i` test:
  // "raw  51 " gives "raw" and "51". A blank line gives an empty list, which Execute() tests for
  // before it reads words[0].
  Words words;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    std::size_t end = i;
    while (end < line.size() && line[end] != ' ' && line[end] != '\t') ++end;
    if (end > i) words.emplace_back(line.substr(i, end - i));
    i = end;
  }
  return words;
}

// A whole decimal integer between `low` and `high`.
std::int64_t Integer(const std::string& word, std::int64_t low, std::int64_t high) {
  std::int64_t value = 0;
  const char* end = word.data() + word.size();
  const auto [ptr, ec] = std::from_chars(word.data(), end, value);
  // from_chars takes no leading blank or "+", and reports a value too large for 64 bits in `ec`.
  // Comparing `ptr` with `end` refuses trailing characters, as in "12x", and also an empty word.
  if (ec != std::errc() || ptr != end || value < low || value > high) {
    throw BadArgument("bad number '" + word + "'");
  }
  return value;
}

// A count or count step.
std::int64_t Count(const std::string& word) {
  // 2^40 is far beyond the six characters of an answer, so a test can reach the clamping in
  // FormatCount. It is also far below the 64-bit limit: about 8 million of the largest steps fit
  // before a sum could overflow.
  constexpr std::int64_t kLimit = std::int64_t{1} << 40;
  return Integer(word, -kLimit, kLimit);
}

// A non-negative number of milliseconds or bytes.
int Amount(const std::string& word) {
  // The upper bound is the largest int, so the cast loses nothing.
  return static_cast<int>(Integer(word, 0, std::numeric_limits<int>::max()));
}

// "on" or "off".
bool OnOff(const std::string& word) {
  if (word == "on") return true;
  if (word == "off") return false;
  throw BadArgument("expected on or off, not '" + word + "'");
}

// "none", "cr" or "crlf": the line end after a count answer.
std::string LineEnd(const std::string& word) {
  if (auto lineEnd = LineEndNamed(word)) return *lineEnd;
  throw BadArgument("expected none, cr or crlf, not '" + word + "'");
}

// The bytes of the hex words from `first` on.
std::string HexBytes(const Words& words, std::size_t first) {
  std::string text;
  // The words are joined before decoding, so blanks may fall anywhere, even inside a byte: "5 1"
  // decodes like "51". When there are no words from `first` on, the result is an empty string, not
  // an error.
  for (std::size_t i = first; i < words.size(); ++i) text += words[i];
  const auto bytes = hex::Decode(text);
  if (!bytes) throw BadArgument("bad hex '" + text + "'");
  return *bytes;
}

// The reply choice named by `word`.
InitReply InitChoice(const std::string& word) {
  if (word == "R") return InitReply::kAck;
  if (word == "r") return InitReply::kLowerAck;
  if (word == "N") return InitReply::kNak;
  if (word == "none") return InitReply::kNone;
  if (word == "more") return InitReply::kMore;
  throw BadArgument("expected R, r, N, none or more, not '" + word + "'");
}

// "ok", or "ok" and a value.
std::string Ok(const std::string& value = "") {
  // An empty value gives a bare "ok" without a trailing blank, as for "path" while the device is
  // gone.
  return value.empty() ? "ok" : "ok " + value;
}

// One command: its name, how many arguments it takes, and what it does.
struct Entry {
  const char* name;
  std::size_t minArgs;
  std::size_t maxArgs;  // SIZE_MAX for a list of hex words
  // A plain function pointer, so the lambdas in the table must capture nothing. The words passed
  // include the command name at index 0, while minArgs and maxArgs do not count it.
  std::string (*run)(Controller&, const Words&);
};

constexpr std::size_t kAny = std::numeric_limits<std::size_t>::max();

const Entry kCommands[] = {
    {"counts", 2, 2,
     [](Controller& c, const Words& w) {
       // Both words are converted before the setter is called, so a bad second number leaves the
       // counts unchanged.
       c.box().SetCounts(Count(w[1]), Count(w[2]));
       return Ok();
     }},
    {"step", 2, 2,
     [](Controller& c, const Words& w) {
       c.box().SetStep(Count(w[1]), Count(w[2]));
       return Ok();
     }},
    {"queue", 2, 2,
     [](Controller& c, const Words& w) {
       c.box().QueueCounts(Count(w[1]), Count(w[2]));
       return Ok();
     }},
    {"raw", 0, kAny,
     [](Controller& c, const Words& w) {
       // With no hex words this queues an empty answer for one query.
       c.box().QueueRaw(HexBytes(w, 1));
       return Ok();
     }},
    {"sep", 1, 1,
     [](Controller& c, const Words& w) {
       const std::string byte = HexBytes(w, 1);
       // The argument count only ensures one word; "2c" is one byte, but "2c20" is two and is
       // refused here.
       if (byte.size() != 1) throw BadArgument("expected one byte in hex");
       c.box().SetSeparator(byte[0]);
       return Ok();
     }},
    {"end", 1, 1,
     [](Controller& c, const Words& w) {
       c.box().SetLineEnd(LineEnd(w[1]));
       return Ok();
     }},
    {"echo", 1, 1,
     [](Controller& c, const Words& w) {
       c.box().SetEchoInit(OnOff(w[1]));
       return Ok();
     }},
    {"silent", 1, 1,
     [](Controller& c, const Words& w) {
       c.box().SetSilent(OnOff(w[1]));
       return Ok();
     }},
    {"gap", 1, 3,
     [](Controller& c, const Words& w) {
       // "gap 50" delays each byte from byte 1 on, and "gap 50 3 once" delays byte 3 alone. A
       // fourth word can only be "once", so its presence serves as the flag in the call below.
       const int from = w.size() > 2 ? Amount(w[2]) : 1;
       if (w.size() > 3 && w[3] != "once") throw BadArgument("expected once, not '" + w[3] + "'");
       c.box().SetGap(std::chrono::milliseconds(Amount(w[1])), from, w.size() > 3);
       return Ok();
     }},
    {"delay", 1, 1,
     [](Controller& c, const Words& w) {
       c.box().SetDelay(std::chrono::milliseconds(Amount(w[1])));
       return Ok();
     }},
    {"init", 1, kAny,
     [](Controller& c, const Words& w) {
       const InitReply reply = InitChoice(w[1]);
       // Index 2 is the first word after the choice. "init more" without bytes passes an empty
       // string, for which InitReplyBytes puts in kDefaultInitExtra.
       if (reply != InitReply::kMore && w.size() > 2) throw BadArgument("bytes only after more");
       c.box().SetInitReply(reply, HexBytes(w, 2));
       return Ok();
     }},
    {"hangup", 1, 1,
     [](Controller& c, const Words& w) {
       c.box().HangUpAfter(Amount(w[1]));
       return Ok();
     }},
    {"flood", 1, kAny,
     [](Controller& c, const Words& w) {
       const bool on = OnOff(w[1]);
       // "flood off" goes on with an empty pattern, which replaces the one set before.
       if (!on && w.size() > 2) throw BadArgument("bytes only after on");
       c.box().SetFlood(on, HexBytes(w, 2));
       return Ok();
     }},
    {"pace", 1, 1,
     [](Controller& c, const Words& w) {
       c.box().SetPaced(OnOff(w[1]));
       return Ok();
     }},
    {"disappear", 0, 0,
     [](Controller& c, const Words&) {
       c.box().Disappear();
       return Ok();
     }},
    {"reappear", 0, 0,
     [](Controller& c, const Words&) {
       c.box().Reappear();
       return Ok();
     }},
    {"path", 0, 0, [](Controller& c, const Words&) { return Ok(c.box().devicePath()); }},
    {"received", 0, 0,
     [](Controller& c, const Words&) { return Ok(hex::Encode(c.box().Received())); }},
    {"commands", 0, 0,
     [](Controller& c, const Words&) {
       std::string list;
       for (const auto& command : c.box().Commands()) {
         // Hex text holds no blanks, so one blank separates the commands clearly: "Q" and then
         // "R\r" give "ok 51 520d".
         if (!list.empty()) list += ' ';
         list += hex::Encode(command);
       }
       return Ok(list);
     }},
    {"clear", 0, 0,
     [](Controller& c, const Words&) {
       c.box().ClearReceived();
       return Ok();
     }},
    {"stats", 0, 0,
     [](Controller& c, const Words&) {
       const Stats s = c.box().GetStats();
       return Ok("queries=" + std::to_string(s.queries) + " inits=" + std::to_string(s.inits) +
                 " interleaved=" + (s.interleaved ? "1" : "0"));
     }},
    {"reset", 0, 0,
     [](Controller& c, const Words&) {
       c.box().Reset();
       // Must follow Reset(), which replaces all settings and with them the pacing.
       c.box().SetPaced(c.pacedByDefault());
       return Ok();
     }},
    {"quit", 0, 0, [](Controller&, const Words&) { return Ok(); }},
};

}  // namespace

Controller::Reply Controller::Execute(std::string_view line) {
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
  // The line end was stripped above because Split breaks only at blanks and tabs; "quit\r" would
  // otherwise match no entry.
  const Words words = Split(line);
  if (words.empty()) return {"err empty line"};
  for (const Entry& entry : kCommands) {
    // The match is exact and case-sensitive. Once a name matches, each path below returns, so the
    // loop runs to its end only for an unknown command.
    if (words[0] != entry.name) continue;
    const std::size_t args = words.size() - 1;
    // This check is what lets the table's functions index their required words without testing the
    // size; only optional ones are tested there.
    if (args < entry.minArgs || args > entry.maxArgs) {
      return {"err wrong number of arguments to " + words[0]};
    }
    try {
      // The quit flag comes from the name alone; the entry for "quit" just supplies the "ok".
      return {entry.run(*this, words), words[0] == "quit"};
    } catch (const BadArgument& error) {
      // BadArgument derives from std::exception, so its handler has to stand first for its message
      // to go out without the "failed:" prefix.
      return {std::string("err ") + error.what()};
    } catch (const std::exception& error) {
      // Catches failures of the Box itself, such as a std::system_error when "reappear" cannot
      // open a new line, so the client still gets a reply.
      return {std::string("err ") + words[0] + " failed: " + error.what()};
    }
  }
  return {"err unknown command " + words[0]};
}

}  // namespace boxsim
