// What the box answers to each query: fixed or stepping counts, queued counts, raw answers.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <utility>

namespace boxsim {

class Script {
 public:
  // Answers the counts (ra, dec) from now on, and stops stepping.
  void SetCounts(std::int64_t ra, std::int64_t dec);
  // Adds (dRa, dDec) to the counts after each query they answer.
  void SetStep(std::int64_t dRa, std::int64_t dDec);
  // Answers (ra, dec) once, ahead of the fixed counts; queued counts answer in order.
  void QueueCounts(std::int64_t ra, std::int64_t dec);
  // Sends `bytes` as they are for one query, ahead of any counts; raw answers go in order.
  void QueueRaw(std::string bytes);
  // The counts the next query answers when no raw answer or queued counts wait.
  std::pair<std::int64_t, std::int64_t> Counts() const { return {ra_, dec_}; }

  // The answer to one query, taking what it uses from the queues or stepping the counts.
  std::string NextAnswer(char separator, const std::string& lineEnd);

 private:
  std::int64_t ra_ = 0;
  std::int64_t dec_ = 0;
  std::int64_t dRa_ = 0;
  std::int64_t dDec_ = 0;
  std::deque<std::pair<std::int64_t, std::int64_t>> queued_;
  std::deque<std::string> raw_;
};

}  // namespace boxsim
