#include "DateTime.h"

#include <cmath>

namespace {

constexpr bool IsLeapYear(int year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

constexpr int DaysInMonth(int year, int month) {
  constexpr int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeapYear(year) ? 29 : days[month - 1];
}

// Days from 0001-01-01 to the date (proleptic Gregorian).
constexpr int64_t DayNumber(int year, int month, int day) {
  int64_t y = year - 1;
  int64_t n = y * 365 + y / 4 - y / 100 + y / 400;
  for (int m = 1; m < month; ++m) n += DaysInMonth(year, m);
  return n + day - 1;
}

// Known at compile time, so that other files' start-up code may use dates.
constexpr int64_t DayNumberOfEpoch = DayNumber(1899, 12, 30);
// The values of 0001-01-01 and of the day after 9999-12-31.
constexpr double FirstValue = static_cast<double>(DayNumber(1, 1, 1) - DayNumberOfEpoch);
constexpr double EndValue = static_cast<double>(DayNumber(10000, 1, 1) - DayNumberOfEpoch);

}  // namespace

bool IsValidDateTime(const TDateTimeParts& p) {
  return p.Year >= 1 && p.Year <= 9999 && p.Month >= 1 && p.Month <= 12 && p.Day >= 1 &&
         p.Day <= DaysInMonth(p.Year, p.Month) && p.Hour >= 0 && p.Hour < 24 && p.Minute >= 0 && p.Minute < 60 &&
         p.Second >= 0 && p.Second < 60 && p.Millisecond >= 0 && p.Millisecond < 1000;
}

TDateTime EncodeDateTime(const TDateTimeParts& p) {
  if (!IsValidDateTime(p)) return 0;
  const double days = static_cast<double>(DayNumber(p.Year, p.Month, p.Day) - DayNumberOfEpoch);
  const double time = (p.Hour * 3600000.0 + p.Minute * 60000.0 + p.Second * 1000.0 + p.Millisecond) / 86400000.0;
  // Before the epoch the fraction still counts forwards from midnight.
  return days >= 0 ? days + time : days - time;
}

TDateTimeParts DecodeDateTime(TDateTime value) {
  // Outside the years 1 to 9999 (or not a number) there is no date: the
  // parts then have year 0, which no check takes for valid.
  if (!(value > FirstValue - 1 && value < EndValue)) return TDateTimeParts{0, 1, 1, 0, 0, 0, 0};
  double days = std::trunc(value);
  int64_t ms = std::llround(std::fabs(value - days) * 86400000.0);
  if (ms >= 86400000) {
    ms -= 86400000;
    days += value >= 0 ? 1 : -1;
  }
  int64_t n = static_cast<int64_t>(days) + DayNumberOfEpoch;
  TDateTimeParts p;
  // Civil date from the day number.
  int year = static_cast<int>(n / 365.2425) + 1;
  while (DayNumber(year, 1, 1) > n) --year;
  while (DayNumber(year + 1, 1, 1) <= n) ++year;
  int64_t rest = n - DayNumber(year, 1, 1);
  int month = 1;
  while (rest >= DaysInMonth(year, month)) rest -= DaysInMonth(year, month++);
  p.Year = year;
  p.Month = month;
  p.Day = static_cast<int>(rest) + 1;
  p.Hour = static_cast<int>(ms / 3600000);
  p.Minute = static_cast<int>(ms / 60000 % 60);
  p.Second = static_cast<int>(ms / 1000 % 60);
  p.Millisecond = static_cast<int>(ms % 1000);
  return p;
}
