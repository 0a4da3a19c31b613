#pragma once

// What the band editors below the EQ graph share: their text look and how an edit's difference is
// measured for the linked channels.

namespace eqparamshared {

constexpr const char *kWhiteTextStyle = "color:white;background:transparent;";
constexpr const char *kFontFamily = "Microsoft YaHei";

// The differences only travel to the log of linked channels; one taken from a record that held no
// number means nothing, so it is sent as no change.
float difference(float now, float before);

} // namespace eqparamshared
