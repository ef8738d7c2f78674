/*
 * Picks each query's answer by falling through three sources, raw bytes, queued counts and the
 * standing counts, and only the last of them moves by the step.
 */
#include "script.h"

#include "answer.h"

namespace boxsim {

void Script::SetCounts(std::int64_t ra, std::int64_t dec) {
  ra_ = ra;
  dec_ = dec;
  // A step has to be set after the counts, or it is lost here.
  dRa_ = 0;
  dDec_ = 0;
}

void Script::SetStep(std::int64_t dRa, std::int64_t dDec) {
  dRa_ = dRa;
  dDec_ = dDec;
}

void Script::QueueCounts(std::int64_t ra, std::int64_t dec) {
  queued_.emplace_back(ra, dec);
}

void Script::QueueRaw(std::string bytes) {
  raw_.push_back(std::move(bytes));
}

std::string Script::NextAnswer(char separator, const std::string& lineEnd) {
  if (!raw_.empty()) {
    std::string bytes = std::move(raw_.front());
    raw_.pop_front();
    return bytes;
  }
  if (!queued_.empty()) {
    const auto [ra, dec] = queued_.front();
    queued_.pop_front();
    return PositionAnswer(ra, dec, separator, lineEnd);
  }
  // Formatted before stepping, so counts of 100 with a step of 10 answer 100 first, then 110.
  std::string answer = PositionAnswer(ra_, dec_, separator, lineEnd);
  ra_ += dRa_;
  dec_ += dDec_;
  return answer;
}

}  // namespace boxsim
