// The broker's record of the secrets it handled (`held_secrets` in the facade).
#pragma once

#include <string_view>

namespace vnt::broker {

void remember_secret(std::string_view secret);

}  // namespace vnt::broker
