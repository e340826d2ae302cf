/*
 * Builds the application menu as plain data and reacts to its About entry. The default menu goes
 * through build_app_menu(), which places About at the top of Help, and a click on it comes back by
 * id to on_app_menu_event(), which emits an `app-menu` event.
 */
#include "vantorel/window/menu.h"

namespace vnt::window {

// Recurses when an entry is itself a Submenu; the order of entries counts.
bool operator==(const Submenu& a, const Submenu& b) {
  return a.text == b.text && a.entries == b.entries;
}

Menu default_app_menu() {
  auto item = [](std::string id, std::string text, std::optional<std::string> accelerator) {
    return MenuEntry(MenuItem{std::move(id), std::move(text), true, std::move(accelerator)});
  };
  Menu menu;
  menu.entries.push_back(Submenu{"File", {item("menu:close-window", "Close Window", "<Control>w"),
                                          MenuSeparator{}, item("menu:quit", "Quit", "<Control>q")}});
  menu.entries.push_back(Submenu{"Edit",
                                 {item("menu:undo", "Undo", "<Control>z"),
                                  item("menu:redo", "Redo", "<Control><Shift>z"), MenuSeparator{},
                                  item("menu:cut", "Cut", "<Control>x"),
                                  item("menu:copy", "Copy", "<Control>c"),
                                  item("menu:paste", "Paste", "<Control>v"),
                                  item("menu:select-all", "Select All", "<Control>a")}});
  menu.entries.push_back(Submenu{"Window",
                                 {item("menu:minimize", "Minimize", std::nullopt),
                                  item("menu:maximize", "Maximize", std::nullopt), MenuSeparator{},
                                  item("menu:close-window", "Close Window", std::nullopt)}});
  // Empty here, but build_app_menu() looks it up by this exact text to place About.
  menu.entries.push_back(Submenu{"Help", {}});
  return menu;
}

// Replaces the first entry of the first top-level Help, or fills an empty one: [A, B] becomes
// [About, B]. Running it again changes nothing, and a menu without Help comes back as it was.
Menu build_app_menu(Menu menu) {
  const MenuItem about{std::string(kAboutMenuId), std::string(kAboutMenuText), true, std::nullopt};
  for (MenuEntry& entry : menu.entries) {
    auto* submenu = std::get_if<Submenu>(&entry);
    if (!submenu || submenu->text != "Help") continue;
    if (!submenu->entries.empty()) submenu->entries.erase(submenu->entries.begin());
    submenu->entries.insert(submenu->entries.begin(), about);
    break;
  }
  return menu;
}

// The leading underscore marks the first character as the mnemonic, and doubled ones show as
// literal underscores: "a_b" becomes "_a__b".
std::string mnemonic_label(std::string_view text) {
  std::string out = "_";
  for (char c : text) {
    out += c;
    if (c == '_') out += '_';
  }
  return out;
}

void on_app_menu_event(shell::EventEmitter& app, std::string_view id) {
  if (id != kAboutMenuId) return;
  (void)app.emit("", "app-menu", "\"about\"");
}

}  // namespace vnt::window
