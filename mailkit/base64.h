#pragma once

#include <string>
#include <string_view>

// Standard base64 (RFC 4648 alphabet, "=" padding), without line breaks.
std::string Base64(std::string_view bytes);
