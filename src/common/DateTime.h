// Date-time values: days since 30 December 1899, the fraction the time of day.
#pragma once

#include <cstdint>

using TDateTime = double;

struct TDateTimeParts {
  int Year = 1899, Month = 12, Day = 30;
  int Hour = 0, Minute = 0, Second = 0, Millisecond = 0;
};

// Whether the parts are a real date and time of day.
bool IsValidDateTime(const TDateTimeParts& parts);
// The value of valid parts (0 for invalid ones).
TDateTime EncodeDateTime(const TDateTimeParts& parts);
// The parts of a value (rounded to the millisecond); year 0 for a value
// outside the years 1 to 9999.
TDateTimeParts DecodeDateTime(TDateTime value);
