#pragma once
// Text for the model tool's reports: JSON strings, numbers and hex codes.
#include <string>
#include <string_view>

// A JSON string literal with its quotes; quotes, backslashes and control characters escaped.
// The input is UTF-8 and passes through unchanged otherwise.
std::string JsonQuoted(std::string_view utf8);

// A float that reads back to the same value ("%.9g"). In JSON, which has no NaN or infinity,
// those become null; in text they read nan, inf and -inf.
std::string JsonNumber(float value);
std::string TextNumber(float value);

// "0x" and the value in upper-case hex with at least digits digits ("0x8000FFFF", "0x100C").
std::string HexCode(unsigned value, int digits);
