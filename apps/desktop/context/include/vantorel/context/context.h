// The built-in, read-only description of the desktop application: identity, the two window
// records, the content security policy, the one capability, the updater settings, the default
// window icon and the embedded user-interface assets. Built once at start-up, never changed.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "vantorel/base/expected.h"
#include "vantorel/context/asset_table.h"
#include "vantorel/context/policy.h"

namespace vnt::context {

struct SemanticVersion {
  int major = 0;
  int minor = 0;
  int patch = 0;
};

struct Identity {
  std::string product_name;
  std::string version;
  SemanticVersion semantic_version;
  std::string identifier;
  std::string package_name;
  std::string package_description;
  std::string authors;
};

struct Rgba {
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;
  std::uint8_t alpha = 255;
  friend bool operator==(const Rgba&, const Rgba&) = default;
};

enum class TitleBarStyle { visible, transparent, overlay };
enum class ScrollBarStyle { default_style, fluent_overlay };

struct Position {
  double x = 0;
  double y = 0;
};

// Every window key of the desktop framework; `std::nullopt` is "not set".
struct WindowRecord {
  std::string label;
  std::string url;  // application page, resolved against the embedded assets
  std::string title;
  double width = 800;
  double height = 600;
  std::optional<double> min_width;
  std::optional<double> min_height;
  std::optional<double> max_width;
  std::optional<double> max_height;
  std::optional<double> x;
  std::optional<double> y;
  bool center = false;
  bool create = true;
  bool visible = true;
  bool focus = true;
  bool focusable = true;
  bool resizable = true;
  bool maximizable = true;
  bool minimizable = true;
  bool closable = true;
  bool decorations = true;
  bool always_on_top = false;
  bool skip_taskbar = false;
  bool shadow = true;
  Rgba background_color;
  bool drag_drop_enabled = true;
  TitleBarStyle title_bar_style = TitleBarStyle::visible;
  bool hidden_title = false;
  bool accept_first_mouse = false;
  bool allow_link_preview = true;
  bool general_autofill_enabled = true;
  bool fullscreen = false;
  bool maximized = false;
  bool transparent = false;
  bool always_on_bottom = false;
  bool visible_on_all_workspaces = false;
  bool content_protected = false;
  bool incognito = false;
  bool zoom_hotkeys_enabled = false;
  bool browser_extensions_enabled = false;
  bool use_https_scheme = false;
  bool disable_input_accessory_view = false;
  bool javascript_enabled = true;  // page scripting
  ScrollBarStyle scroll_bar_style = ScrollBarStyle::default_style;
  std::optional<std::string> theme;
  std::optional<bool> devtools;
  std::optional<std::string> background_throttling;
  std::optional<bool> prevent_overflow;
  std::optional<std::string> user_agent;
  std::optional<std::string> proxy_url;
  std::optional<std::string> parent;
  std::optional<std::string> window_classname;
  std::optional<std::string> additional_browser_args;
  std::optional<std::string> window_effects;
  std::optional<Position> traffic_light_position;
  std::optional<std::string> tabbing_identifier;
  std::optional<std::string> data_directory;
  std::optional<std::string> data_store_identifier;
};

struct Capability {
  std::string identifier;
  std::vector<std::string> windows;   // labels the capability applies to
  std::vector<std::string> commands;  // framework commands it allows
  bool local_pages_only = true;       // no remote origin

  // Whether the window may invoke the framework command; the refusal is the text the page
  // receives: "Command {name} not allowed by ACL".
  Expected<bool, std::string> allows(std::string_view window_label, std::string_view command) const;
};

struct UpdaterSettings {
  std::vector<std::string> endpoints;
  std::string pubkey;  // Base64 of a minisign public-key file (comment line and key line)
};

struct Icon {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::span<const std::uint8_t> rgba;  // width * height * 4 bytes, static storage
};

struct ApplicationContext {
  Identity identity;
  std::vector<WindowRecord> windows;  // "main", then "splashscreen"
  SecurityPolicy security_policy;
  Capability capability;
  UpdaterSettings updater;
  Icon default_window_icon;
  const AssetTable* assets = nullptr;  // the table handed to `generated_context`

  // The record with that label, or none.
  const WindowRecord* window(std::string_view label) const;
};

inline constexpr std::string_view kMainWindow = "main";
inline constexpr std::string_view kSplashWindow = "splashscreen";

// The context with every record above; `assets` must outlive it.
ApplicationContext generated_context(const AssetTable& assets);

}  // namespace vnt::context

#include "vantorel/context/serve.h"
