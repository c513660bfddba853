// The word filter: each word is found by a fingerprint of four of its bytes,
// looked for sixteen bytes at a time (SSSE3) or one byte at a time, and
// compared whole only where a fingerprint may end.
#include "generate/word_scan.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>

#if defined(__x86_64__) || defined(__i386__)
#include <tmmintrin.h>
#define SKILL_HAVE_SSSE3_SCAN 1
#endif

#include "core/utf8.h"

namespace skill {
namespace {

// Each word is found by a fingerprint of four of its bytes: the filters
// below flag the places where a fingerprint may end, and only there is the
// whole word compared.
constexpr size_t kPrint = 4;

// The four bytes of `word` least likely to occur in a script, judged by a
// rough order of byte frequency in scripts: "document.evaluate" is looked
// for by "valu", since "docu" would stop at every "document".
size_t rarestPrintAt(std::string_view word) {
  constexpr std::string_view kByFrequency = "etaoinsrlcdupmhfg.(bywvk_:xqjz";
  const auto rarity = [&](char c) {
    const size_t at = kByFrequency.find(c);
    return at == std::string_view::npos ? kByFrequency.size() : at;
  };
  size_t best = 0;
  size_t bestRarity = 0;
  for (size_t at = 0; at + kPrint <= word.size(); ++at) {
    size_t sum = 0;
    for (size_t k = 0; k < kPrint; ++k) {
      sum += rarity(word[at + k]);
    }
    if (sum > bestRarity) {
      best = at;
      bestRarity = sum;
    }
  }
  return best;
}

constexpr char lowerAscii(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c;
}

// True when `word` (lower-case) occurs in `text` at `at`, ignoring ASCII
// case.
bool wordAt(std::string_view text, size_t at, std::string_view word) {
  if (at > text.size() || text.size() - at < word.size()) {
    return false;
  }
  for (size_t k = 0; k < word.size(); ++k) {
    if (lowerAscii(text[at + k]) != word[k]) {
      return false;
    }
  }
  return true;
}

// The words not yet found, in eight groups, and for each group the bytes
// that its fingerprints have at each of their four places, in either case.
// A byte passes place k for a group when its low and its high half each
// occur there: Lo[k][c & 15] & Hi[k][c >> 4] has the group's bit. Halves
// of different words of a group combine, so other bytes pass too; the
// comparison that follows is exact. Where four bytes in a row pass places
// 0 to 3, a fingerprint of the group may end.
class WordHunt {
 public:
  WordHunt(const WordFinder& words, std::vector<char>& present)
      : words_(words), present_(present) {
    regroup();
  }

  bool done() const { return left_ == 0; }

  // Compares the words of the groups in `groups` whose fingerprint would
  // end at `end`; true when one of them is found there. The groups stay
  // as they are until regroup(), so one call may find several words.
  bool testAt(std::string_view text, size_t end, unsigned groups) {
    const std::vector<std::string>& words = words_.words();
    bool found = false;
    while (groups != 0) {
      const unsigned g = static_cast<unsigned>(__builtin_ctz(groups));
      groups &= groups - 1;
      for (const uint8_t w : groups_[g]) {
        const size_t back = words_.printAt(w) + kPrint - 1;
        if (!present_[w] && end >= back && wordAt(text, end - back, words[w])) {
          present_[w] = true;
          --left_;
          found = true;
        }
      }
    }
    return found;
  }

  // Forms the groups again from the words still missing. Words whose
  // fingerprints sort together share a group, so that a group admits few
  // bytes beyond its own.
  void regroup() {
    const std::vector<std::string>& words = words_.words();
    std::vector<uint8_t> missing;
    for (size_t w = 0; w < words.size(); ++w) {
      if (!present_[w]) {
        missing.push_back(static_cast<uint8_t>(w));
      }
    }
    const auto print = [&](uint8_t w) {
      return std::string_view(words[w]).substr(words_.printAt(w), kPrint);
    };
    std::sort(missing.begin(), missing.end(),
              [&](uint8_t a, uint8_t b) { return print(a) < print(b); });
    left_ = missing.size();
    for (auto& group : groups_) {
      group.clear();
    }
    std::memset(Lo, 0, sizeof Lo);
    std::memset(Hi, 0, sizeof Hi);
    for (size_t i = 0; i < missing.size(); ++i) {
      const size_t g = i * kGroups / missing.size();
      groups_[g].push_back(missing[i]);
      const auto bit = static_cast<uint8_t>(1u << g);
      for (size_t k = 0; k < kPrint; ++k) {
        const auto c = static_cast<uint8_t>(print(missing[i])[k]);
        Lo[k][c & 0xF] |= bit;
        Hi[k][c >> 4] |= bit;
        // An upper-case letter differs from its lower case in the high
        // half only.
        if (c >= 'a' && c <= 'z') {
          Hi[k][(c - ('a' - 'A')) >> 4] |= bit;
        }
      }
    }
    for (unsigned b = 0; b < 256; ++b) {
      uint32_t places = 0;
      for (size_t k = 0; k < kPrint; ++k) {
        places |= static_cast<uint32_t>(Lo[k][b & 0xF] & Hi[k][b >> 4])
                  << (8 * k);
      }
      Places[b] = places;
    }
  }

  static constexpr size_t kGroups = 8;
  alignas(16) uint8_t Lo[kPrint][16];
  alignas(16) uint8_t Hi[kPrint][16];
  // Per byte: the groups it passes at place k, in bits 8k to 8k+7.
  std::array<uint32_t, 256> Places;

 private:
  const WordFinder& words_;
  std::vector<char>& present_;
  size_t left_ = 0;
  std::array<std::vector<uint8_t>, kGroups> groups_;  // word indexes
};

// The only characters outside ASCII whose lower-case form is ASCII: the
// Kelvin sign (k) and the capital I with a dot above (i). A script holding
// one is lower-cased and searched again.
constexpr std::string_view kKelvin = "\xE2\x84\xAA";
constexpr std::string_view kDottedI = "\xC4\xB0";

bool asciiLoweringAt(std::string_view text, size_t at) {
  const std::string_view rest = text.substr(at);
  return rest.substr(0, kKelvin.size()) == kKelvin ||
         rest.substr(0, kDottedI.size()) == kDottedI;
}

enum class LoweringCheck { Stop, Off };
enum class ScanEnd { Finished, NeedsLowering };

// One byte at a time: `state` keeps, in its bytes 0 to 2, the groups whose
// fingerprints the last bytes could have begun (one, two, three places
// matched); the next byte extends them, and byte 3 holds the groups matched
// at all four places.
ScanEnd scanPortable(std::string_view text, LoweringCheck check,
                     WordHunt& hunt) {
  if (check == LoweringCheck::Stop &&
      (text.find(kKelvin) != std::string_view::npos ||
       text.find(kDottedI) != std::string_view::npos)) {
    return ScanEnd::NeedsLowering;
  }
  uint32_t state = 0;
  for (size_t end = 0; end < text.size() && !hunt.done(); ++end) {
    state =
        ((state << 8) | 0xFF) & hunt.Places[static_cast<uint8_t>(text[end])];
    if ((state >> 24) != 0 && hunt.testAt(text, end, state >> 24)) {
      hunt.regroup();
      // Partial matches were counted in the old groups: assume them all.
      state = 0x00FFFFFF;
    }
  }
  return ScanEnd::Finished;
}

#ifdef SKILL_HAVE_SSSE3_SCAN
// The block of 16 bytes at `at`, padded with zero bytes past the end of
// `text`; no fingerprint holds a zero byte.
__attribute__((target("ssse3"))) __m128i blockAt(std::string_view text,
                                                 size_t at) {
  if (text.size() - at >= 16) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + at));
  }
  alignas(16) char last[16] = {};
  std::memcpy(last, text.data() + at, text.size() - at);
  return _mm_load_si128(reinterpret_cast<const __m128i*>(last));
}

// True when the block `raw` at `at`, which holds bytes from 0x80 up, begins
// one of the two characters that lower-case into ASCII.
__attribute__((target("ssse3"), noinline)) bool loweringInBlock(
    std::string_view text, size_t at, __m128i raw) {
  unsigned leads = static_cast<unsigned>(_mm_movemask_epi8(
      _mm_or_si128(_mm_cmpeq_epi8(raw, _mm_set1_epi8('\xE2')),
                   _mm_cmpeq_epi8(raw, _mm_set1_epi8('\xC4')))));
  while (leads != 0) {
    if (asciiLoweringAt(text, at + static_cast<size_t>(__builtin_ctz(leads)))) {
      return true;
    }
    leads &= leads - 1;
  }
  return false;
}

// Tests the places of the block at `at` whose bits are set in `flagged`,
// each for the groups in its byte of `ends`; true when a word was found.
// Kept out of the scanning loop, which it would crowd out of registers.
__attribute__((target("ssse3"), noinline)) bool testBlock(std::string_view text,
                                                          size_t at,
                                                          __m128i ends,
                                                          unsigned flagged,
                                                          WordHunt& hunt) {
  alignas(16) uint8_t groups[16];
  _mm_store_si128(reinterpret_cast<__m128i*>(groups), ends);
  bool found = false;
  while (flagged != 0) {
    const unsigned j = static_cast<unsigned>(__builtin_ctz(flagged));
    flagged &= flagged - 1;
    found |= hunt.testAt(text, at + j, groups[j]);
  }
  return found;
}

// The same filter sixteen places at a time (the "Teddy" method): a byte
// shuffle looks up the groups of sixteen low and high halves at once, and
// the lookups of places 0 to 2 are shifted in from the previous block, so
// that a fingerprint across two blocks is seen.
__attribute__((target("ssse3"))) ScanEnd scanSsse3(std::string_view text,
                                                   LoweringCheck check,
                                                   WordHunt& hunt) {
  const size_t n = text.size();
  const auto table = [](const uint8_t* t) {
    return _mm_load_si128(reinterpret_cast<const __m128i*>(t));
  };
  __m128i before0 = _mm_setzero_si128();
  __m128i before1 = before0;
  __m128i before2 = before0;
  size_t i = 0;
  while (i < n) {
    const __m128i lo0 = table(hunt.Lo[0]);
    const __m128i lo1 = table(hunt.Lo[1]);
    const __m128i lo2 = table(hunt.Lo[2]);
    const __m128i lo3 = table(hunt.Lo[3]);
    const __m128i hi0 = table(hunt.Hi[0]);
    const __m128i hi1 = table(hunt.Hi[1]);
    const __m128i hi2 = table(hunt.Hi[2]);
    const __m128i hi3 = table(hunt.Hi[3]);
    const __m128i lowHalf = _mm_set1_epi8(0x0F);
    bool found = false;
    for (; i < n; i += 16) {
      const __m128i raw = blockAt(text, i);
      if (check == LoweringCheck::Stop && _mm_movemask_epi8(raw) != 0 &&
          loweringInBlock(text, i, raw)) {
        return ScanEnd::NeedsLowering;
      }
      const __m128i low = _mm_and_si128(raw, lowHalf);
      const __m128i high = _mm_and_si128(_mm_srli_epi16(raw, 4), lowHalf);
      const __m128i at0 = _mm_and_si128(_mm_shuffle_epi8(lo0, low),
                                        _mm_shuffle_epi8(hi0, high));
      const __m128i at1 = _mm_and_si128(_mm_shuffle_epi8(lo1, low),
                                        _mm_shuffle_epi8(hi1, high));
      const __m128i at2 = _mm_and_si128(_mm_shuffle_epi8(lo2, low),
                                        _mm_shuffle_epi8(hi2, high));
      const __m128i at3 = _mm_and_si128(_mm_shuffle_epi8(lo3, low),
                                        _mm_shuffle_epi8(hi3, high));
      const __m128i ends =
          _mm_and_si128(_mm_and_si128(at3, _mm_alignr_epi8(at2, before2, 15)),
                        _mm_and_si128(_mm_alignr_epi8(at1, before1, 14),
                                      _mm_alignr_epi8(at0, before0, 13)));
      before0 = at0;
      before1 = at1;
      before2 = at2;
      const unsigned flagged = static_cast<unsigned>(_mm_movemask_epi8(
                                   _mm_cmpeq_epi8(ends, _mm_setzero_si128()))) ^
                               0xFFFF;
      if (flagged != 0 && testBlock(text, i, ends, flagged, hunt)) {
        found = true;
        i += 16;
        break;
      }
    }
    if (!found || hunt.done()) {
      break;
    }
    hunt.regroup();
    // Partial matches were computed with the old groups: assume them all.
    before0 = before1 = before2 = _mm_set1_epi8('\xFF');
  }
  return ScanEnd::Finished;
}

bool hasSsse3() {
  static const bool has = __builtin_cpu_supports("ssse3");
  return has;
}
#endif

ScanEnd scanWords(std::string_view text, LoweringCheck check, WordScan scan,
                  WordHunt& hunt) {
#ifdef SKILL_HAVE_SSSE3_SCAN
  if (scan == WordScan::Fastest && hasSsse3()) {
    return scanSsse3(text, check, hunt);
  }
#else
  (void)scan;
#endif
  return scanPortable(text, check, hunt);
}

}  // namespace

WordFinder::WordFinder(std::vector<std::string> words)
    : words_(std::move(words)) {
  for (const std::string& word : words_) {
    printAt_.push_back(rarestPrintAt(word));
  }
}

std::vector<char> WordFinder::find(std::string_view text, WordScan scan) const {
  std::vector<char> present(words_.size(), 0);
  WordHunt hunt(*this, present);
  // Matching without regard to ASCII case finds what lower-casing the whole
  // text would, unless the text holds one of the two characters that
  // lower-case into ASCII letters. Words found before one of them turns up
  // are found in the lower-cased text too.
  if (scanWords(text, LoweringCheck::Stop, scan, hunt) ==
      ScanEnd::NeedsLowering) {
    const std::string lowered = toLowerUnicode(text);
    scanWords(lowered, LoweringCheck::Off, scan, hunt);
  }
  return present;
}

}  // namespace skill
