/*
 * Pins down the records generated_context builds: identity, windows, policy, capability, updater
 * and icon. Each test reads the same kind of fixture, a context made from an empty asset table, so
 * these values come from the code and not from any asset. Serving is not exercised here.
 */
#include "vantorel/context/context.h"

#include <gtest/gtest.h>

#include <array>
#include <tuple>

namespace vnt::context {
namespace {

// GoogleTest builds a new fixture for each test, so no test sees a context changed by another.
class ContextRecordsTest : public ::testing::Test {
 protected:
  // Declared before the context, which keeps a pointer to it: members are built in this order and
  // destroyed in reverse.
  AssetTable empty_{{}, {}, {}, {}};
  ApplicationContext context_ = generated_context(empty_);
};

// The version exists twice, as text and as three numbers, and both must be raised together; this
// test fails when only one of them changes.
TEST_F(ContextRecordsTest, IdentityNamesTheProductAndItsVersion) {
  const Identity& id = context_.identity;
  EXPECT_EQ(id.product_name, "Vantorel");
  EXPECT_EQ(id.version, "0.1.18");
  EXPECT_EQ(std::tie(id.semantic_version.major, id.semantic_version.minor,
                     id.semantic_version.patch),
            std::make_tuple(0, 1, 18));
  EXPECT_EQ(id.package_name, "vantorel-desktop");
  EXPECT_FALSE(id.identifier.empty());
  EXPECT_FALSE(id.package_description.empty());
  EXPECT_EQ(id.authors, "");
}

// Order matters as well as content: main is expected at index 0 and the splash window at index 1.
TEST_F(ContextRecordsTest, MainThenSplashWithEveryKeyAsConfigured) {
  // An ASSERT, because the references below would be invalid with fewer than two records.
  ASSERT_EQ(context_.windows.size(), 2u);
  const WindowRecord& main = context_.windows[0];
  const WindowRecord& splash = context_.windows[1];
  // Compares addresses: window() returns a pointer into the context's own list, not to a copy, and
  // null for an unknown label.
  EXPECT_EQ(context_.window("main"), &main);
  EXPECT_EQ(context_.window("splashscreen"), &splash);
  EXPECT_EQ(context_.window("other"), nullptr);

  struct Row {
    const char* key;
    bool main, splash;
    // A pointer to member lets one table drive both windows; the key is only text for the failure
    // message.
    bool WindowRecord::*member;
  };
  // Some of these fields, such as focus, shadow and fullscreen, are set by neither window
  // function. Their rows check the defaults of WindowRecord, so a changed default shows up here.
  const Row rows[] = {
      {"center", false, true, &WindowRecord::center},
      {"create", false, true, &WindowRecord::create},
      {"visible", false, true, &WindowRecord::visible},
      {"focus", true, true, &WindowRecord::focus},
      {"focusable", true, true, &WindowRecord::focusable},
      {"resizable", true, false, &WindowRecord::resizable},
      {"maximizable", true, false, &WindowRecord::maximizable},
      {"minimizable", true, false, &WindowRecord::minimizable},
      {"closable", true, false, &WindowRecord::closable},
      {"decorations", true, false, &WindowRecord::decorations},
      {"alwaysOnTop", false, true, &WindowRecord::always_on_top},
      {"skipTaskbar", false, true, &WindowRecord::skip_taskbar},
      {"shadow", true, true, &WindowRecord::shadow},
      {"dragDropEnabled", true, true, &WindowRecord::drag_drop_enabled},
      {"hiddenTitle", true, false, &WindowRecord::hidden_title},
      {"acceptFirstMouse", true, false, &WindowRecord::accept_first_mouse},
      {"allowLinkPreview", true, true, &WindowRecord::allow_link_preview},
      {"generalAutofillEnabled", true, true, &WindowRecord::general_autofill_enabled},
      {"fullscreen", false, false, &WindowRecord::fullscreen},
      {"maximized", false, false, &WindowRecord::maximized},
      {"transparent", false, false, &WindowRecord::transparent},
      {"alwaysOnBottom", false, false, &WindowRecord::always_on_bottom},
      {"visibleOnAllWorkspaces", false, false, &WindowRecord::visible_on_all_workspaces},
      {"contentProtected", false, false, &WindowRecord::content_protected},
      {"incognito", false, false, &WindowRecord::incognito},
      {"zoomHotkeysEnabled", false, false, &WindowRecord::zoom_hotkeys_enabled},
      {"browserExtensionsEnabled", false, false, &WindowRecord::browser_extensions_enabled},
      {"useHttpsScheme", false, false, &WindowRecord::use_https_scheme},
      {"disableInputAccessoryView", false, false, &WindowRecord::disable_input_accessory_view},
      {"page scripting", true, true, &WindowRecord::javascript_enabled},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(main.*row.member, row.main) << "main " << row.key;
    EXPECT_EQ(splash.*row.member, row.splash) << "splashscreen " << row.key;
  }

  EXPECT_EQ(std::tie(main.label, main.url, main.title),
            std::make_tuple("main", "index.html", "Vantorel"));
  EXPECT_EQ(std::tie(splash.label, splash.url, splash.title),
            std::make_tuple("splashscreen", "splash.html", "Vantorel"));
  EXPECT_EQ(std::tie(main.width, main.height), std::make_tuple(1440.0, 900.0));
  EXPECT_EQ(std::tie(splash.width, splash.height), std::make_tuple(520.0, 320.0));
  EXPECT_EQ(main.min_width, 760.0);
  EXPECT_EQ(main.min_height, 560.0);
  // Only the main window has a minimum size.
  EXPECT_FALSE(splash.min_width || splash.min_height);
  // What the two windows share: no maximum size and no position, the same background, and the
  // optional settings left unset.
  for (const WindowRecord* w : {&main, &splash}) {
    EXPECT_FALSE(w->max_width || w->max_height || w->x || w->y) << w->label;
    EXPECT_EQ(w->background_color, (Rgba{22, 27, 36, 255})) << w->label;
    EXPECT_EQ(w->scroll_bar_style, ScrollBarStyle::default_style) << w->label;
    EXPECT_FALSE(w->theme || w->devtools || w->background_throttling || w->prevent_overflow ||
                 w->user_agent || w->proxy_url || w->parent || w->window_classname ||
                 w->additional_browser_args || w->window_effects || w->traffic_light_position ||
                 w->tabbing_identifier || w->data_directory || w->data_store_identifier)
        << w->label;
  }
  EXPECT_EQ(main.title_bar_style, TitleBarStyle::overlay);
  EXPECT_EQ(splash.title_bar_style, TitleBarStyle::visible);
}

// Compares the whole map, so an added directive fails as surely as a changed or missing one. A new
// source in the stored policy has to be entered here too.
TEST_F(ContextRecordsTest, PolicyHoldsExactlyTheSchemesThisShellServes) {
  const SecurityPolicy expected = {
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
  EXPECT_EQ(context_.security_policy, expected);
  // The separator stands between directives only, with none after the last.
  EXPECT_EQ(policy_text({{"a", "'self'"}, {"b", "'none'"}}), "a 'self'; b 'none'");
}

// Both the window and the command must be listed. The cases break each condition alone and both at
// once, and "Main" shows that labels are compared with case.
TEST_F(ContextRecordsTest, CapabilityAllowsSixCommandsToMainOnly) {
  const Capability& cap = context_.capability;
  EXPECT_EQ(cap.identifier, "main");
  EXPECT_EQ(cap.commands.size(), 6u);
  EXPECT_TRUE(cap.local_pages_only);
  struct Case {
    const char* window;
    const char* command;
    bool allowed;
  };
  // The first six rows are the full list of granted commands; the size check above catches a
  // seventh that no row mentions.
  const Case cases[] = {
      {"main", "plugin:app|version", true},
      {"main", "plugin:dialog|open", true},
      {"main", "plugin:event|listen", true},
      {"main", "plugin:event|unlisten", true},
      {"main", "plugin:window|start_dragging", true},
      {"main", "plugin:window|toggle_maximize", true},
      {"splashscreen", "plugin:app|version", false},
      {"splashscreen", "plugin:event|listen", false},
      {"main", "plugin:window|set_title", false},
      {"splashscreen", "plugin:window|set_title", false},
      {"main", "plugin:updater|check", false},
      {"Main", "plugin:app|version", false},
  };
  for (const Case& c : cases) {
    auto answer = cap.allows(c.window, c.command);
    EXPECT_EQ(answer.has_value(), c.allowed) << c.window << " " << c.command;
    // The refusal text names the command but not the window, and it is the same whichever of the
    // two was not listed.
    if (!answer) {
      EXPECT_EQ(answer.error(), "Command " + std::string(c.command) + " not allowed by ACL");
    }
  }
}

// Checks the shape of the key and not its value, since the key may differ from build to build.
TEST_F(ContextRecordsTest, UpdaterPointsAtAnUnresolvableHostWithTheBuildsTestKey) {
  // Must hold before the first endpoint is read.
  ASSERT_EQ(context_.updater.endpoints.size(), 1u);
  const std::string& endpoint = context_.updater.endpoints[0];
  EXPECT_TRUE(endpoint.starts_with("https://")) << endpoint;
  EXPECT_TRUE(endpoint.ends_with(".invalid/releases/stable/latest.json")) << endpoint;
  // The key file, in base64: minisign writes the key id in its comment without leading zeros,
  // so a build's key file is 110 to 113 bytes long.
  EXPECT_GE(context_.updater.pubkey.size(), 148u);
  // Base64 turns each started group of 3 bytes into 4 characters: 110 bytes make 37 groups, or 148
  // characters, and 113 bytes make 38 groups, or 152.
  EXPECT_LE(context_.updater.pubkey.size(), 152u);
  // Holds only for padded Base64 without line breaks or a trailing newline.
  EXPECT_EQ(context_.updater.pubkey.size() % 4, 0u);
  // Base64 of "untrusted comment: ".
  EXPECT_TRUE(context_.updater.pubkey.starts_with("dW50cnVzdGVkIGNvbW1lbnQ6"));
}

// The empty table carries no rendered icon of the right size, so this sees the drawn tile.
TEST_F(ContextRecordsTest, WindowIconIsRawRgbaOf256Square) {
  const Icon& icon = context_.default_window_icon;
  EXPECT_EQ(icon.width, 256u);
  EXPECT_EQ(icon.height, 256u);
  // 256 * 256 * 4 bytes; asserted because the lines below index into the span.
  ASSERT_EQ(icon.rgba.size(), 262144u);
  EXPECT_EQ(icon.rgba[3], 0u) << "the corner lies outside the rounded tile";
  // Byte offset of pixel (128, 128): 32896 pixels of 4 bytes give 131584, and adding 3 reaches its
  // alpha.
  const std::size_t centre = (128 * 256 + 128) * 4;
  EXPECT_EQ(icon.rgba[centre + 3], 255u);
  // The context refers to the caller's table itself, so that table has to outlive it.
  EXPECT_EQ(context_.assets, &empty_);
}

}  // namespace
}  // namespace vnt::context
