#include "vantorel/context/context.h"

#include <algorithm>

#include "icon.h"
#include "updater_key.h"

namespace vnt::context {
namespace {

// Drawn wherever the page has not painted yet; the launch background of the light theme.
constexpr Rgba kLaunchBackground{22, 27, 36, 255};

// Cannot resolve: a build without a real release server never reaches the network.
constexpr std::string_view kUpdateEndpoint =
    "https://releases.vantorel.invalid/releases/stable/latest.json";

WindowRecord main_window() {
  WindowRecord w;
  w.label = "main";
  w.url = "index.html";
  w.title = "Vantorel";
  w.width = 1440;
  w.height = 900;
  w.min_width = 760;
  w.min_height = 560;
  w.center = false;
  w.create = false;  // a template: the shell builds it hidden and reveals it
  w.visible = false;
  w.resizable = true;
  w.maximizable = true;
  w.minimizable = true;
  w.closable = true;
  w.decorations = true;
  w.always_on_top = false;
  w.skip_taskbar = false;
  w.background_color = kLaunchBackground;
  w.title_bar_style = TitleBarStyle::overlay;
  w.hidden_title = true;
  w.accept_first_mouse = true;
  return w;
}

WindowRecord splash_window() {
  WindowRecord w;
  w.label = "splashscreen";
  w.url = "splash.html";
  w.title = "Vantorel";
  w.width = 520;
  w.height = 320;
  w.center = true;
  w.create = true;
  w.visible = true;
  w.resizable = false;
  w.maximizable = false;
  w.minimizable = false;
  w.closable = false;
  w.decorations = false;
  w.always_on_top = true;
  w.skip_taskbar = true;
  w.background_color = kLaunchBackground;
  w.title_bar_style = TitleBarStyle::visible;
  w.hidden_title = false;
  w.accept_first_mouse = false;
  return w;
}

// The schemes this shell serves and calls: its own secure scheme for pages and assets; IPC goes
// through the web view's script-message handler and needs no source.
SecurityPolicy stored_policy() {
  return {
      {"base-uri", "'self'"},
      {"connect-src", "'self'"},
      {"default-src", "'self'"},
      {"font-src", "'self' data:"},
      {"form-action", "'none'"},
      {"frame-ancestors", "'none'"},
      {"img-src", "'self' blob: data:"},
      {"media-src", "'self' blob:"},
      {"object-src", "'none'"},
      {"style-src", "'self' 'unsafe-inline'"},
  };
}

Capability main_capability() {
  return {
      .identifier = "main",
      .windows = {"main"},
      .commands = {"plugin:app|version", "plugin:dialog|open", "plugin:event|listen",
                   "plugin:event|unlisten", "plugin:window|start_dragging",
                   "plugin:window|toggle_maximize"},
      .local_pages_only = true,
  };
}

}  // namespace

std::string policy_text(const SecurityPolicy& policy) {
  std::string out;
  for (const auto& [name, sources] : policy) {
    if (!out.empty()) out += "; ";
    out += name;
    out += ' ';
    out += sources;
  }
  return out;
}

Expected<bool, std::string> Capability::allows(std::string_view window_label,
                                               std::string_view command) const {
  const bool window_listed =
      std::find(windows.begin(), windows.end(), window_label) != windows.end();
  const bool command_listed =
      std::find(commands.begin(), commands.end(), command) != commands.end();
  if (window_listed && command_listed) return true;
  return unexpected("Command " + std::string(command) + " not allowed by ACL");
}

const WindowRecord* ApplicationContext::window(std::string_view label) const {
  for (const WindowRecord& record : windows)
    if (record.label == label) return &record;
  return nullptr;
}

ApplicationContext generated_context(const AssetTable& assets) {
  ApplicationContext context;
  context.identity = {
      .product_name = "Vantorel",
      .version = "0.1.18",
      .semantic_version = {0, 1, 18},
      .identifier = "dev.vantorel.desktop",
      .package_name = "vantorel-desktop",
      .package_description = "Vantorel desktop shell",
      .authors = "",
  };
  context.windows = {main_window(), splash_window()};
  context.security_policy = stored_policy();
  context.capability = main_capability();
  context.updater = {.endpoints = {std::string(kUpdateEndpoint)},
                     .pubkey = std::string(kUpdaterPublicKey)};
  // The icon rendered with the pages when the table carries one; the plain tile otherwise.
  const auto rendered = assets.window_icon_rgba();
  context.default_window_icon = {
      kIconWidth, kIconHeight,
      rendered.size() == kIconWidth * kIconHeight * 4 ? rendered : window_icon_rgba()};
  context.assets = &assets;
  return context;
}

}  // namespace vnt::context
