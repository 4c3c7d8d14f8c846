// The glyphs of the copy button (hob_copy_button in hob_widgets.h): what it shows before a copy
// and, for 1.6 s after one, the check mark that confirms it. Tests find the button by them.
#pragma once

// U+E09E, the copy icon.
inline constexpr const char* kHobCopyGlyph = "\xEE\x82\x9E";
// U+E06C, the check mark of a copy that happened.
inline constexpr const char* kHobCheckGlyph = "\xEE\x81\xAC";
