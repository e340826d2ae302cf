/*
 * Checks how build_app_menu rewrites a menu, how mnemonic_label escapes a label and which menu ids
 * on_app_menu_event forwards. The menu tests pass a Menu through build_app_menu and compare the
 * entries by value, so untouched entries are held against the input itself. The event test swaps
 * in an emitter that records its calls.
 */
#include "vantorel/window/menu.h"

#include <gtest/gtest.h>

#include <vector>

namespace vnt::window {
namespace {

const MenuItem kAbout{"menu:about", "About Vantorel", true, std::nullopt};

// The pointer leads into menu, so the menu must outlive it. Submenus nested deeper are not
// searched.
const Submenu* submenu_named(const Menu& menu, std::string_view text) {
  for (const MenuEntry& entry : menu.entries)
    if (auto* sub = std::get_if<Submenu>(&entry); sub && sub->text == text) return sub;
  return nullptr;
}

TEST(WindowMenuTest, DefaultMenuGetsAboutAsTheOnlyHelpEntry) {
  Menu built = build_app_menu(default_app_menu());
  const Submenu* help = submenu_named(built, "Help");
  ASSERT_NE(help, nullptr);
  ASSERT_EQ(help->entries.size(), 1u);
  EXPECT_EQ(std::get<MenuItem>(help->entries[0]), kAbout);
  ASSERT_EQ(built.entries.size(), 4u);
  EXPECT_EQ(std::get<Submenu>(built.entries[0]).text, "File");
}

TEST(WindowMenuTest, HelpRuleReplacesOnlyTheFirstEntryOfTheFirstHelp) {
  const MenuItem docs{"menu:docs", "Docs", true, std::nullopt};
  const MenuItem keys{"menu:keys", "Keys", true, std::nullopt};
  Menu menu;
  menu.entries.push_back(MenuItem{"menu:top", "Help", true, std::nullopt});  // not a submenu
  menu.entries.push_back(Submenu{"help", {docs}});                           // not exactly "Help"
  menu.entries.push_back(Submenu{"Help", {docs, keys}});
  menu.entries.push_back(Submenu{"Help", {docs}});

  Menu built = build_app_menu(menu);
  EXPECT_EQ(built.entries[0], menu.entries[0]);
  EXPECT_EQ(built.entries[1], menu.entries[1]);
  EXPECT_EQ(std::get<Submenu>(built.entries[2]), (Submenu{"Help", {kAbout, keys}}));
  EXPECT_EQ(built.entries[3], menu.entries[3]);
}

TEST(WindowMenuTest, MenuWithoutHelpIsUnchanged) {
  Menu menu = default_app_menu();
  // Drops Help, which this test relies on being the last default entry.
  menu.entries.pop_back();
  EXPECT_EQ(build_app_menu(menu), menu);
}

TEST(WindowMenuTest, MnemonicLabelsKeepUnderscoresLiteral) {
  EXPECT_EQ(mnemonic_label("Help"), "_Help");
  // The first underscore marks the mnemonic and one inside the text is doubled, so Select_All
  // gains two: one in front and one in the middle.
  EXPECT_EQ(mnemonic_label("Select_All"), "_Select__All");
  EXPECT_EQ(mnemonic_label(""), "_");
}

class WindowMenuEmitter final : public shell::EventEmitter {
 public:
  std::optional<std::string> emit(std::string_view target, std::string_view event,
                                  std::string payload) override {
    sent.push_back(std::string(target) + "|" + std::string(event) + "|" + payload);
    return std::string("no window");  // a failure that must be dropped
  }
  std::vector<std::string> sent;
};

TEST(WindowMenuTest, AboutEmitsOneAppMenuEventToEveryWindow) {
  WindowMenuEmitter app;
  on_app_menu_event(app, "menu:about");
  on_app_menu_event(app, "menu:quit");
  // The trailing space makes this a different id, so of the three calls one is recorded. Its empty
  // target leaves nothing before the first bar.
  on_app_menu_event(app, "menu:about ");
  EXPECT_EQ(app.sent, (std::vector<std::string>{"|app-menu|\"about\""}));
}

}  // namespace
}  // namespace vnt::window
