#pragma once
// The one pair of angle factors: degrees to radians (the float nearest pi / 180) and radians
// to degrees (the float nearest 180 / pi). Every degree conversion uses these.

constexpr float kDeg2Rad = 0.017453292f;
constexpr float kRad2Deg = 57.29578f;
