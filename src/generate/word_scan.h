// Finds which of a fixed list of ASCII words occur in a text, as searching
// the text lower-cased by toLowerUnicode would, in one pass that checks
// sixteen bytes at a time where the processor allows.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace skill {

// How a WordFinder searches: sixteen bytes at a time with the processor's
// byte-shuffle instructions (SSSE3) when it has them, or one byte at a time
// as every build can. Both find the same words; the choice is open so that
// tests can check the portable scan on any machine.
enum class WordScan { Fastest, Portable };

class WordFinder {
 public:
  // `words`: lower-case ASCII, each at least four bytes long, at most 256.
  explicit WordFinder(std::vector<std::string> words);

  const std::vector<std::string>& words() const { return words_; }
  // Where the word's four-byte fingerprint starts: its rarest four bytes.
  size_t printAt(size_t word) const { return printAt_[word]; }

  // Per word, in the order of words(): whether it occurs in `text` once
  // that is lower-cased. The text is read once, twice when it holds the
  // Kelvin sign or the capital I with a dot, which lower-case into ASCII.
  std::vector<char> find(std::string_view text,
                         WordScan scan = WordScan::Fastest) const;

 private:
  std::vector<std::string> words_;
  std::vector<size_t> printAt_;
};

}  // namespace skill
