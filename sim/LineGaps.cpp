#include "LineGaps.h"

#include <algorithm>

namespace kalvento::sim {
namespace {

// A gap longer than this is a line nobody used, not a host's turn; each gap
// is held within it so that sums of made-up instants cannot overflow.
constexpr std::chrono::hours kLongestGap{1};

std::chrono::nanoseconds Gap(Instant from, Instant to) {
  if (to <= from) return std::chrono::nanoseconds::zero();
  if (to - from > kLongestGap) return kLongestGap;
  return std::chrono::duration_cast<std::chrono::nanoseconds>(to - from);
}

}  // namespace

void LineGaps::ReplySent(Instant due, Instant sent) {
  replySent_ = sent;
  replyDue_ = due;
  requestStarted_.reset();
}

void LineGaps::RequestByte(Instant at) {
  if (replySent_ && !requestStarted_) requestStarted_ = at;
}

void LineGaps::Request(int command) {
  if (lastCommand_ != 0 && replySent_ && requestStarted_) {
    Pair& pair = pairs_[{lastCommand_, command}];
    pair.after = lastCommand_;
    pair.before = command;
    ++pair.count;
    pair.host += Gap(*replySent_, *requestStarted_);
    pair.late += Gap(replyDue_, *replySent_);
  }
  lastCommand_ = command;
  replySent_.reset();
  requestStarted_.reset();
}

void LineGaps::Forget() {
  replySent_.reset();
  requestStarted_.reset();
  lastCommand_ = 0;
}

void LineGaps::CountFrom(Instant now) {
  if (!replySent_ || requestStarted_) return;
  replySent_ = std::max(*replySent_, now);
  replyDue_ = std::max(replyDue_, now);
}

std::vector<LineGaps::Pair> LineGaps::Pairs() const {
  std::vector<Pair> all;
  all.reserve(pairs_.size());
  for (const auto& [key, pair] : pairs_) all.push_back(pair);
  return all;
}

}  // namespace kalvento::sim
