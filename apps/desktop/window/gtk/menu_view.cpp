// Draws the menu model as a GtkMenuBar; mnemonics are added here, never in the model.
#include "front_end.h"

namespace vnt::window::gtk {
namespace {

using OnItem = std::function<void(std::string_view)>;

// Data for one item's "activate" handler. The id is a copy, so the menu model may be gone by the
// time the item is chosen; the callback is shared by the items of one bar.
struct ItemAction {
  std::shared_ptr<OnItem> on_item;
  std::string id;
};

void add_entries(GtkMenuShell* shell, const std::vector<MenuEntry>& entries,
                 GtkAccelGroup* accelerators, const std::shared_ptr<OnItem>& on_item, bool top);

// Builds the widget for one entry and, through add_entries, whatever lies below it. The widget
// comes back with a floating reference, which the shell it is appended to takes over.
GtkWidget* view_of(const MenuEntry& entry, GtkAccelGroup* accelerators,
                   const std::shared_ptr<OnItem>& on_item, bool top) {
  if (std::holds_alternative<MenuSeparator>(entry)) return gtk_separator_menu_item_new();
  if (const auto* submenu = std::get_if<Submenu>(&entry)) {
    // Only submenus directly on the bar get a mnemonic: "Help" becomes "_Help". Deeper labels show
    // an underscore as it is.
    GtkWidget* item = top ? gtk_menu_item_new_with_mnemonic(mnemonic_label(submenu->text).c_str())
                          : gtk_menu_item_new_with_label(submenu->text.c_str());
    GtkWidget* menu = gtk_menu_new();
    gtk_menu_set_accel_group(GTK_MENU(menu), accelerators);
    add_entries(GTK_MENU_SHELL(menu), submenu->entries, accelerators, on_item, false);
    gtk_menu_item_set_submenu(GTK_MENU_ITEM(item), menu);
    return item;
  }
  const auto& model = std::get<MenuItem>(entry);
  GtkWidget* item = gtk_menu_item_new_with_label(model.text.c_str());
  gtk_widget_set_sensitive(item, model.enabled);
  if (model.accelerator) {
    guint key = 0;
    GdkModifierType modifiers{};
    gtk_accelerator_parse(model.accelerator->c_str(), &key, &modifiers);
    // GTK sets the key to 0 when the accelerator text cannot be parsed; the item then has no
    // shortcut but can still be chosen.
    if (key != 0)
      gtk_widget_add_accelerator(item, "activate", accelerators, key, modifiers, GTK_ACCEL_VISIBLE);
  }
  g_signal_connect_data(item, "activate", as_callback([](GtkMenuItem*, gpointer data) {
                          auto* action = static_cast<ItemAction*>(data);
                          (*action->on_item)(action->id);
                        }),
                        new ItemAction{on_item, model.id},
                        +[](gpointer data, GClosure*) { delete static_cast<ItemAction*>(data); },
                        GConnectFlags(0));
  return item;
}

void add_entries(GtkMenuShell* shell, const std::vector<MenuEntry>& entries,
                 GtkAccelGroup* accelerators, const std::shared_ptr<OnItem>& on_item, bool top) {
  for (const MenuEntry& entry : entries)
    gtk_menu_shell_append(shell, view_of(entry, accelerators, on_item, top));
}

}  // namespace

// The shortcuts respond only once the caller has attached the accelerator group to a window.
GtkWidget* menu_bar_view(const Menu& menu, GtkAccelGroup* accelerators, OnItem on_item) {
  GtkWidget* bar = gtk_menu_bar_new();
  add_entries(GTK_MENU_SHELL(bar), menu.entries, accelerators,
              std::make_shared<OnItem>(std::move(on_item)), true);
  return bar;
}

}  // namespace vnt::window::gtk
