// HTTP date formatting and parsing for Last-Modified and conditional
// requests.
#include "http/http_date.h"

#include <cstdio>
#include <cstring>
#include <ctime>

namespace skill {
namespace {

constexpr const char* kDayNames[] = {"Sun", "Mon", "Tue", "Wed",
                                     "Thu", "Fri", "Sat"};
constexpr const char* kMonthNames[] = {"Jan", "Feb", "Mar", "Apr",
                                       "May", "Jun", "Jul", "Aug",
                                       "Sep", "Oct", "Nov", "Dec"};

}  // namespace

// gmtime_r splits the seconds in UTC, so 0 gives "Thu, 01 Jan 1970 00:00:00 GMT"; the % 7 and % 12
// keep both table indexes in range.
std::string formatHttpDate(int64_t t) {
  const time_t secs = static_cast<time_t>(t);
  struct tm tm {};
  gmtime_r(&secs, &tm);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%s, %02d %s %04d %02d:%02d:%02d GMT",
                kDayNames[tm.tm_wday % 7], tm.tm_mday,
                kMonthNames[tm.tm_mon % 12], tm.tm_year + 1900, tm.tm_hour,
                tm.tm_min, tm.tm_sec);
  return buf;
}

// Each format must use the whole string: %n records the bytes consumed, and any trailing text
// makes the comparison with s.size() fail.
bool parseHttpDate(std::string_view text, int64_t* t) {
  const std::string s(text);
  char day[16] = {};
  char month[4] = {};
  struct tm tm {};
  int n = 0;
  int year = 0;
  // IMF-fixdate, RFC 850 (two-digit year) and asctime, in order of use.
  bool ok =
      std::sscanf(s.c_str(), "%3[A-Za-z], %2d %3[A-Za-z] %4d %2d:%2d:%2d GMT%n",
                  day, &tm.tm_mday, month, &year, &tm.tm_hour, &tm.tm_min,
                  &tm.tm_sec, &n) == 7 &&
      static_cast<size_t>(n) == s.size();
  if (!ok) {
    // Reset so that a count left by the previous attempt cannot count as a match.
    n = 0;
    ok = std::sscanf(s.c_str(),
                     "%9[A-Za-z], %2d-%3[A-Za-z]-%2d %2d:%2d:%2d GMT%n", day,
                     &tm.tm_mday, month, &year, &tm.tm_hour, &tm.tm_min,
                     &tm.tm_sec, &n) == 7 &&
         static_cast<size_t>(n) == s.size();
    // Two-digit years are windowed: 94 becomes 1994 and 05 becomes 2005.
    year += year < 69 ? 2000 : 1900;
  }
  if (!ok) {
    n = 0;
    ok = std::sscanf(s.c_str(), "%3[A-Za-z] %3[A-Za-z] %2d %2d:%2d:%2d %4d%n",
                     day, month, &tm.tm_mday, &tm.tm_hour, &tm.tm_min,
                     &tm.tm_sec, &year, &n) == 7 &&
         static_cast<size_t>(n) == s.size();
  }
  if (!ok) {
    return false;
  }
  // The month must match a table name exactly, so "jan" or "JAN" is rejected.
  tm.tm_mon = -1;
  for (int i = 0; i < 12; ++i) {
    if (std::strcmp(month, kMonthNames[i]) == 0) {
      tm.tm_mon = i;
    }
  }
  // A seconds value of 60 is accepted as a leap second.
  if (tm.tm_mon < 0 || tm.tm_mday < 1 || tm.tm_mday > 31 || tm.tm_hour > 23 ||
      tm.tm_min > 59 || tm.tm_sec > 60) {
    return false;
  }
  // timegm reads the fields as UTC; the parsed day name is never checked.
  tm.tm_year = year - 1900;
  *t = static_cast<int64_t>(timegm(&tm));
  return true;
}

}  // namespace skill
