// A budget of bytes that concurrent work reserves before it holds large
// buffers, so that many large requests at once queue or are refused instead
// of exhausting the machine's memory.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>

namespace skill {

class ByteBudget;

// Bytes held from a budget; given back when destroyed. An empty one holds
// nothing.
class ByteReservation {
 public:
  ByteReservation() = default;
  ByteReservation(ByteReservation&& other) noexcept;
  ByteReservation& operator=(ByteReservation&& other) noexcept;
  ByteReservation(const ByteReservation&) = delete;
  ByteReservation& operator=(const ByteReservation&) = delete;
  ~ByteReservation();

  size_t bytes() const { return bytes_; }

 private:
  friend class ByteBudget;
  ByteReservation(std::shared_ptr<ByteBudget> budget, size_t bytes)
      : budget_(std::move(budget)), bytes_(bytes) {}
  void release();

  std::shared_ptr<ByteBudget> budget_;
  size_t bytes_ = 0;
};

class ByteBudget : public std::enable_shared_from_this<ByteBudget> {
 public:
  // Made through create() so that reservations can keep it alive. `wait`
  // is how long a reservation waits for others to give bytes back.
  static std::shared_ptr<ByteBudget> create(size_t capacity,
                                            std::chrono::milliseconds wait);

  // Reserves `bytes`, waiting for others to give theirs back; nullopt when
  // they did not in time. `callerHolds` is what the caller has reserved
  // already: once only that is held, any request is granted, so that work
  // larger than the whole capacity runs alone rather than never.
  std::optional<ByteReservation> reserve(size_t bytes, size_t callerHolds = 0);

 private:
  ByteBudget(size_t capacity, std::chrono::milliseconds wait)
      : capacity_(capacity), wait_(wait) {}
  friend class ByteReservation;
  void giveBack(size_t bytes);

  const size_t capacity_;
  const std::chrono::milliseconds wait_;
  std::mutex mutex_;
  std::condition_variable freed_;
  size_t held_ = 0;
};

}  // namespace skill
