// The byte budget: a counter under a mutex, and a condition variable that
// wakes waiting reservations whenever bytes are given back.
#include "core/byte_budget.h"

#include <utility>

namespace skill {

ByteReservation::ByteReservation(ByteReservation&& other) noexcept
    : budget_(std::move(other.budget_)), bytes_(other.bytes_) {
  // Zeroed so the moved-from reservation's destructor gives nothing back twice.
  other.bytes_ = 0;
}

ByteReservation& ByteReservation::operator=(ByteReservation&& other) noexcept {
  if (this != &other) {
    // Bytes this one already held go back before it takes over the other's.
    release();
    budget_ = std::move(other.budget_);
    bytes_ = other.bytes_;
    other.bytes_ = 0;
  }
  return *this;
}

ByteReservation::~ByteReservation() { release(); }

void ByteReservation::release() {
  if (budget_ && bytes_ > 0) {
    budget_->giveBack(bytes_);
  }
  budget_.reset();
  bytes_ = 0;
}

std::shared_ptr<ByteBudget> ByteBudget::create(size_t capacity,
                                               std::chrono::milliseconds wait) {
  return std::shared_ptr<ByteBudget>(new ByteBudget(capacity, wait));
}

std::optional<ByteReservation> ByteBudget::reserve(size_t bytes,
                                                   size_t callerHolds) {
  std::unique_lock<std::mutex> lock(mutex_);
  const auto fits = [&] {
    // The subtraction runs only when held_ is at most capacity_, so it cannot wrap; with capacity
    // 100 and 30 held, 70 bytes fit and 71 wait.
    return held_ <= callerHolds ||
           (held_ <= capacity_ && bytes <= capacity_ - held_);
  };
  // The predicate is rechecked on each wake-up; false means it still failed when wait_ ran out.
  if (!freed_.wait_for(lock, wait_, fits)) {
    return std::nullopt;
  }
  held_ += bytes;
  return ByteReservation(shared_from_this(), bytes);
}

void ByteBudget::giveBack(size_t bytes) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    held_ -= bytes;
  }
  // Every waiter is woken, since freed bytes may let several smaller requests fit.
  freed_.notify_all();
}

}  // namespace skill
