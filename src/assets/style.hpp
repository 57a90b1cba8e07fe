// The style sheet of every window: the bytes of assets/style/larkspur.css, CRLF line ends and
// all, as `larkspur::assets::kStyleSheet` (a std::string_view over static storage).
#pragma once

#include "assets/style_sheet_text.hpp"
