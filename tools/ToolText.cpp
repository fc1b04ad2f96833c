/*
 * Turns strings, floats and codes into report text and keeps no state between calls. JsonNumber
 * deals with the values JSON cannot hold and passes finite ones to TextNumber, so both print the
 * same digits.
 */
#include "tools/ToolText.h"

#include <cmath>
#include <cstdint>
#include <cstdio>

std::string JsonQuoted(std::string_view utf8) {
  std::string out = "\"";
  for (const char c : utf8) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          char escaped[8];
          std::snprintf(escaped, sizeof escaped, "\\u%04X", static_cast<unsigned>(c));
          out += escaped;
        } else {
          out.push_back(c);
        }
    }
  }
  out.push_back('"');
  return out;
}

std::string TextNumber(float value) {
  if (std::isnan(value)) return "nan";
  if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.9g", static_cast<double>(value));
  return buffer;
}

std::string JsonNumber(float value) {
  if (!std::isfinite(value)) return "null";
  return TextNumber(value);
}

std::string HexCode(unsigned value, int digits) {
  char buffer[16];
  // The star takes digits as the minimum width: 0x1F with 4 digits gives 0x001F.
  std::snprintf(buffer, sizeof buffer, "0x%0*X", digits, value);
  return buffer;
}
