// The application menu as plain data, so its rules hold without a display; the GTK front end
// only draws it. Texts carry no mnemonics here: the view adds them.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "vantorel/shell/shell.h"

namespace vnt::window {

struct MenuItem {
  std::string id;  // what activating it reports, e.g. "menu:about"
  std::string text;
  bool enabled = true;
  std::optional<std::string> accelerator;  // GTK accelerator syntax, e.g. "<Control>q"
  friend bool operator==(const MenuItem&, const MenuItem&) = default;
};

struct MenuSeparator {
  friend bool operator==(const MenuSeparator&, const MenuSeparator&) = default;
};

struct Submenu;
using MenuEntry = std::variant<MenuItem, MenuSeparator, Submenu>;

struct Submenu {
  std::string text;
  std::vector<MenuEntry> entries;
  friend bool operator==(const Submenu&, const Submenu&);
};

struct Menu {
  std::vector<MenuEntry> entries;  // top level, left to right
  friend bool operator==(const Menu&, const Menu&) = default;
};

inline constexpr std::string_view kAboutMenuId = "menu:about";
inline constexpr std::string_view kAboutMenuText = "About Vantorel";

// The platform's default menu here: File, Edit, Window and an empty Help.
Menu default_app_menu();

// The first submenu whose text is exactly "Help" loses its entry at position 0 (if any) and
// gets the "About Vantorel" entry there; the walk stops at it. Without such a submenu the
// menu comes back unchanged.
Menu build_app_menu(Menu default_menu);

// The GTK label of a menu text: underscores doubled so they stay literal, then "_" before
// the first character, which becomes the mnemonic ("Help" -> "_Help").
std::string mnemonic_label(std::string_view text);

// Emits "app-menu" with the payload "about" to every window for "menu:about"; every other id
// is left to the default entries. A failed emit is dropped.
void on_app_menu_event(shell::EventEmitter& app, std::string_view id);

}  // namespace vnt::window
