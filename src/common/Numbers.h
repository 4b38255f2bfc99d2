// Number and colour texts, independent of the user's locale.
#pragma once

#include <cstdint>
#include <string>

std::string IntToText(int64_t value);
// With decimals > 0: fixed-point with exactly that many decimals; with 0: the
// shortest general form of up to 15 significant digits. "." separates.
std::string FloatText(int decimals, double value);
// Parses with "." as separator, then with ","; whether either worked.
bool TryTextToFloat(const std::string& text, double& value);
// TryTextToFloat or EConvertError "'text' is not a valid floating point value".
double TextToFloat(const std::string& text);
// Halves away from zero.
int64_t RoundHalfAway(double value);
// For 0xAABBGGRR: "rgba(r,g,b,a/255)".
std::string RgbaText(uint32_t colour);
// For 0x00BBGGRR: "#RRGGBB" in upper case.
std::string HexColourText(uint32_t colour);
