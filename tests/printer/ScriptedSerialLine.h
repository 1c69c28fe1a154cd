// ScriptedSerialLine: a serial line that plays back scripted answers, for the
// tests where the exact bytes on the line are the point.
//
// Every write that takes a whole frame arms the next scripted Answer; its
// chunks are then handed out one per read call (a read asking for fewer bytes
// leaves the rest for the next call), an empty chunk is a read that times out,
// and once the chunks run out every read times out, unless the answer babbles
// one byte forever. Purge() drops whatever has not been read yet, as a real
// line does. Writes are recorded and can be made to come back short.
#pragma once

#include <algorithm>
#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

#include "SerialLine.h"

namespace kalvento::testing {

using Bytes = std::vector<std::uint8_t>;

struct Answer {
  std::vector<Bytes> reads;               // one entry per read call
  std::optional<std::uint8_t> endless{};  // then this byte, one per read, forever
};

class ScriptedSerialLine final : public SerialLine {
 public:
  void Script(std::vector<Answer> answers) { answers_.assign(answers.begin(), answers.end()); }
  // The next `count` writes take only half of what they are given.
  void ShortenWrites(int count) { shortWrites_ = count; }
  // Bytes already waiting on the line, as if left over from an earlier exchange.
  void Pending(Bytes bytes) { input_.push_back(std::move(bytes)); }

  const std::vector<Bytes>& Writes() const { return writes_; }
  int Opens() const { return opens_; }
  long Reads() const { return reads_; }

  bool IsOpen() const override { return open_; }
  void Open() override {
    open_ = true;
    ++opens_;
  }
  void Close() override { open_ = false; }
  void Purge() override {
    input_.clear();
    endless_.reset();
  }

  std::size_t Write(const std::uint8_t* bytes, std::size_t size) override {
    writes_.emplace_back(bytes, bytes + size);
    if (shortWrites_ > 0) {
      --shortWrites_;
      return size / 2;
    }
    if (!answers_.empty()) {
      Answer answer = std::move(answers_.front());
      answers_.pop_front();
      input_.insert(input_.end(), answer.reads.begin(), answer.reads.end());
      endless_ = answer.endless;
    }
    return size;
  }

  std::size_t Read(std::uint8_t* buffer, std::size_t size) override {
    ++reads_;
    if (size == 0) return 0;
    if (input_.empty()) {
      if (!endless_) return 0;
      buffer[0] = *endless_;
      return 1;
    }
    Bytes& chunk = input_.front();
    const std::size_t n = std::min(size, chunk.size());
    std::copy_n(chunk.begin(), n, buffer);
    chunk.erase(chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(n));
    if (chunk.empty()) input_.pop_front();
    return n;
  }

 private:
  std::deque<Answer> answers_;
  std::deque<Bytes> input_;
  std::optional<std::uint8_t> endless_;
  std::vector<Bytes> writes_;
  int shortWrites_ = 0;
  int opens_ = 0;
  long reads_ = 0;
  bool open_ = false;
};

}  // namespace kalvento::testing
