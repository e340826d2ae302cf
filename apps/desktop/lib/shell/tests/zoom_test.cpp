// The zoom command over a real core: the range check, the main window looked up and zoomed
// before anything is stored, the web view's refusal, and the stored "appearance"/"uiScale".
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <mutex>
#include <string>
#include <vector>

#include "shell_fixture.h"

namespace vnt::shell {
namespace {

using testing::call;
using testing::parsed;

// A main window that records the factors it was given and answers as told.
class FakeWindow final : public MainWindow {
 public:
  // The factor is recorded before the answer is given, so a zoom that is told to fail still
  // appears in factors(). The lock is there because a command may be answered on a thread other
  // than the test's.
  ZoomResult set_zoom(double factor) override {
    std::lock_guard lock(mutex_);
    factors_.push_back(factor);
    return answer_;
  }
  void answer(ZoomResult result) {
    std::lock_guard lock(mutex_);
    answer_ = std::move(result);
  }
  // Hands out a copy taken under the lock. A reference such as factors().back() is therefore valid
  // only within the statement that makes it.
  std::vector<double> factors() const {
    std::lock_guard lock(mutex_);
    return factors_;
  }

 private:
  mutable std::mutex mutex_;
  // Tests that never call answer() rely on the default-constructed result counting as a successful
  // zoom.
  ZoomResult answer_;
  std::vector<double> factors_;
};

class ZoomTest : public testing::ShellTest {
 protected:
  // Takes the arguments as JSON text, so a case can send number forms such as 100.0 exactly as
  // written. Blocks until the command has answered.
  CommandReply zoom(std::string_view arguments) {
    return call(*shell_.dispatcher, "ui_set_zoom", parsed(arguments));
  }

  // The stored value and its source, as the settings list shows them.
  std::pair<std::string, std::string> stored_scale() {
    // Reads through the settings_get command instead of the database, so the tests compare what a
    // reader of the settings would get, including the source.
    CommandReply settings = call(*shell_.dispatcher, "settings_get");
    json::Value groups = parsed(settings.json);
    for (const json::Value& group : groups.as_array()) {
      if (group.find("id")->as_string() != "appearance") continue;
      for (const json::Value& entry : group.find("entries")->as_array()) {
        if (entry.find("key")->as_string() == "uiScale")
          return {entry.find("value")->as_string(), entry.find("source")->as_string()};
      }
    }
    // Reached when no group lists the entry. The pair cannot be mistaken for a stored percent.
    return {"<none>", "<none>"};
  }

  // Falls back to the whole reply when there is no such member, so a failed comparison prints what
  // actually came back, for example "null" after an unexpected success.
  std::string what_happened(const CommandReply& reply) {
    json::Value envelope = parsed(reply.json);
    const json::Value* text = envelope.is_object() ? envelope.find("whatHappened") : nullptr;
    return text ? text->as_string() : reply.json;
  }

  std::shared_ptr<FakeWindow> window_ = std::make_shared<FakeWindow>();
};

TEST_F(ZoomTest, ZoomsTheMainWindowThenStoresThePercent) {
  shell_.state->manage_main_window(window_);
  const auto before = stored_scale();
  struct Case {
    const char* arguments;
    double factor;
    const char* stored;
  };
  // 80 and 200 are the two ends of the accepted range, both included. The window gets the percent
  // divided by 100, so 125 becomes 1.25, while the setting keeps the percent as text.
  const Case cases[] = {{R"({"percent":80})", 0.8, "80"},
                        {R"({"percent":200})", 2.0, "200"},
                        {R"({"percent":125})", 1.25, "125"},
                        {R"({"percent":100})", 1.0, "100"}};
  // If the source were already "global" here, finding "global" after the first case would not show
  // that the command had stored anything.
  ASSERT_NE(before.second, "global");
  for (const Case& c : cases) {
    EXPECT_EQ(zoom(c.arguments), CommandReply::success("null")) << c.arguments;
    EXPECT_DOUBLE_EQ(window_->factors().back(), c.factor) << c.arguments;
    EXPECT_EQ(stored_scale(), std::make_pair(std::string(c.stored), std::string("global")))
        << c.arguments;
  }
}

TEST_F(ZoomTest, RefusalsChangeNeitherTheWindowNorTheSetting) {
  shell_.state->manage_main_window(window_);
  // Stores a value that none of the refused cases uses, so any write by one of them would show up
  // in the final check.
  ASSERT_EQ(zoom(R"({"percent":150})"), CommandReply::success("null"));
  // The count is kept as well as the value, because a repeated zoom to the same factor would be
  // invisible in the last factor alone.
  const std::size_t zooms = window_->factors().size();
  struct Case {
    const char* arguments;
    std::string text;
  };
  // 79 and 201 are the nearest whole percents outside the range. 0 is a valid unsigned number, so
  // it passes the argument reader and is refused by the range check, with a different text from
  // the arguments below.
  const Case cases[] = {
      {R"({"percent":79})", "interface scale 79% is outside the supported range 80\u2013200%"},
      {R"({"percent":201})", "interface scale 201% is outside the supported range 80\u2013200%"},
      {R"({"percent":0})", "interface scale 0% is outside the supported range 80\u2013200%"},
  };
  for (const Case& c : cases) {
    CommandReply reply = zoom(c.arguments);
    EXPECT_FALSE(reply.ok) << c.arguments;
    EXPECT_TRUE(reply.json.find("VNT-OPERATION-0002") != std::string::npos) << reply.json;
    EXPECT_EQ(what_happened(reply), c.text) << c.arguments;
  }
  // The argument reader refuses these before any check of the range.
  for (const char* arguments : {R"({"percent":112.5})", R"({"percent":100.0})", R"({"percent":-1})",
                                R"({"percent":4294967296})", R"({"percent":"110"})", "{}"}) {
    // 100.0 is refused although its value is whole, and 4294967296 is 2^32, one more than a 32-bit
    // unsigned number can hold. The empty object covers the missing argument.
    CommandReply reply = zoom(arguments);
    EXPECT_FALSE(reply.ok) << arguments;
    // The helper gives an empty string for any reply that is not a rejected input, so another kind
    // of error fails this prefix check too.
    EXPECT_TRUE(testing::refused_argument_text(reply.json)
                    .starts_with("invalid args `percent` for command `ui_set_zoom`"))
        << arguments << " " << reply.json;
  }
  EXPECT_EQ(window_->factors().size(), zooms);
  EXPECT_EQ(stored_scale().first, "150");
}

TEST_F(ZoomTest, WithoutAMainWindowNothingIsStored) {
  // No window has been handed to the shell at this point, so the first call exercises the lookup
  // finding nothing at all.
  const auto before = stored_scale();
  CommandReply reply = zoom(R"({"percent":110})");
  ASSERT_FALSE(reply.ok);
  EXPECT_EQ(what_happened(reply), "the main window is unavailable");
  EXPECT_TRUE(reply.json.starts_with(R"({"code":"VNT-OPERATION-0002")")) << reply.json;

  // A window registered but not (or no longer) open answers the same.
  shell_.state->manage_main_window(window_);
  window_->answer({MainWindow::Zoom::no_window, {}});
  EXPECT_EQ(what_happened(zoom(R"({"percent":110})")), "the main window is unavailable");
  // Compared once at the end, which covers both the call without a window and the call with a
  // closed one.
  EXPECT_EQ(stored_scale(), before);
}

TEST_F(ZoomTest, TheWebViewsRefusalIsReportedAndNothingIsStored) {
  shell_.state->manage_main_window(window_);
  const auto before = stored_scale();
  // The second member is the window's own reason. It must reach the page unchanged, after the
  // command's fixed prefix.
  window_->answer({MainWindow::Zoom::refused, "the zoom level stayed at 1.0"});
  CommandReply reply = zoom(R"({"percent":175})");
  ASSERT_FALSE(reply.ok);
  json::Value envelope = parsed(reply.json);
  // The lookups below dereference their result directly, so the test has to stop here if the reply
  // is not an object.
  ASSERT_TRUE(envelope.is_object()) << reply.json;
  EXPECT_EQ(envelope.find("code")->as_string(), "VNT-OPERATION-0002");
  EXPECT_EQ(envelope.find("summary")->as_string(), "The interface scale could not be changed.");
  EXPECT_EQ(envelope.find("whatHappened")->as_string(),
            "The webview refused the zoom level: the zoom level stayed at 1.0");
  EXPECT_EQ(envelope.find("whatRemainsSafe")->as_string(),
            "Nothing about your repositories or settings changed.");
  EXPECT_EQ(envelope.find("recommendedAction")->as_string(),
            "Try again, or restart Vantorel if the window stops responding to zoom.");
  EXPECT_EQ(stored_scale(), before);
}

TEST_F(ZoomTest, APolicyLockKeepsTheStoredValueButNotTheWindowsZoom) {
  shell_.state->manage_main_window(window_);
  sqlite3* db = nullptr;
  // A second connection to the database the shell already uses. sqlite3_open would create a
  // missing file, but the insert below would then fail for want of the table, so a wrong path does
  // not go unnoticed.
  ASSERT_EQ(sqlite3_open((dir_ / "data" / "vantorel" / "app.db").c_str(), &db), SQLITE_OK);
  // The policy is itself a row of the settings table, whose JSON value names the locked group and
  // key. It is added after the shell has started, so the command has to see it without a restart.
  const char* lock = R"sql(INSERT INTO settings (group_id, key, value, source) VALUES
      ('cloud-policy', 'doc',
       '{"lockedSettings":[{"groupId":"appearance","key":"uiScale","value":"150"}]}', 'global'))sql";
  EXPECT_EQ(sqlite3_exec(db, lock, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
  sqlite3_close(db);
  // Read after the lock is in place, so that any effect of the lock on the listed value or source
  // is in both readings and only the command could make them differ.
  const auto before = stored_scale();

  CommandReply reply = zoom(R"({"percent":110})");
  ASSERT_FALSE(reply.ok);
  EXPECT_TRUE(reply.json.starts_with(R"({"code":"VNT-POLICY-0001")")) << reply.json;
  // Calling back() on an empty vector is undefined, so the test stops here if the window was never
  // asked.
  ASSERT_FALSE(window_->factors().empty());
  // The zoom comes before the store and is not undone when the store is refused: 110 percent
  // leaves the window at 1.1 while the setting stays as it was.
  EXPECT_DOUBLE_EQ(window_->factors().back(), 1.1);
  EXPECT_EQ(stored_scale(), before);
}

}  // namespace
}  // namespace vnt::shell
