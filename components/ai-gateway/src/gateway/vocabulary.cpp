#include <array>

#include "vantorel/ai-gateway/ai-gateway.h"
#include "vantorel/ai-gateway/ai_gateway_json.h"

namespace vnt::ai_gateway {

std::string_view provider_text(ProviderKind kind) {
  return json::Enum<ProviderKind>::texts[static_cast<std::size_t>(kind)];
}

std::string_view data_class_stored_text(DataClass data_class) {
  static constexpr std::array<std::string_view, 4> kStored = {"class-0", "class-1", "class-2",
                                                              "class-3"};
  return kStored[static_cast<std::size_t>(data_class)];
}

}  // namespace vnt::ai_gateway
