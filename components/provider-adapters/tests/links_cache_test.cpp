// Repository links and the response cache.
#include <string>
#include <vector>

#include "provider_fixture.h"

namespace vnt::provider_adapters {
namespace {

using testing::ProviderStoreTest;
using testing::sample_connection;

// A stored link refers to a repository and a connection, so two of each exist before a test body
// runs. With two of each, a test can remove one parent and see that the links of the other stay.
class LinksTest : public ProviderStoreTest {
 protected:
  // The base SetUp opens the database that the following calls write to, so it has to run first.
  void SetUp() override {
    ProviderStoreTest::SetUp();
    add_repository("repo-1");
    add_repository("repo-2");
    ASSERT_DONE(store_.save_local_connection(sample_connection("pa-1", "one")));
    ASSERT_DONE(store_.save_local_connection(sample_connection("pa-2", "two")));
  }

  // Writes each link as remote>connection in the order of the listing, so one comparison checks
  // both the order and the connection a remote points to. A failed read is reported and gives an
  // empty list.
  std::vector<std::string> remotes_of(std::string_view repository) {
    auto links = store_.repository_links(repository);
    EXPECT_OK(links);
    std::vector<std::string> out;
    if (links)
      for (const RepositoryProviderLink& l : *links) out.push_back(l.remote_name + ">" + l.connection_id);
    return out;
  }
};

TEST_F(LinksTest, OneLinkPerRemoteListedByRemoteName) {
  RepositoryProviderLink first = link_of("repo-1", "origin", "pa-1", "2026-01-01T00:00:00Z");
  first.web_url = "https://github.com/owner/project";
  ASSERT_DONE(store_.upsert_repository_link(first));
  // Same repository and remote as before, but another connection and time and no web address. An
  // update that merged fields would keep the old address and fail the comparison of whole records
  // below.
  RepositoryProviderLink again = link_of("repo-1", "origin", "pa-2", "2026-02-02T00:00:00Z");
  again.namespace_ = "Other";
  ASSERT_DONE(store_.upsert_repository_link(again));
  ASSERT_DONE(store_.upsert_repository_link(link_of("repo-1", "upstream", "pa-1")));
  // Stored after origin and upstream yet listed first, since Z is 0x5A and o is 0x6F; the listing
  // therefore does not follow insertion.
  ASSERT_DONE(store_.upsert_repository_link(link_of("repo-1", "Zed", "pa-1")));
  ASSERT_DONE(store_.upsert_repository_link(link_of("repo-2", "origin", "pa-1")));

  auto links = store_.repository_links("repo-1");
  ASSERT_OK(links);
  ASSERT_EQ(links->size(), 3u);
  // Byte order: capitals first.
  EXPECT_EQ(remotes_of("repo-1"),
            (std::vector<std::string>{"Zed>pa-1", "origin>pa-2", "upstream>pa-1"}));
  // The second link replaced the first whole, web address included.
  EXPECT_EQ((*links)[1], again);
  EXPECT_EQ(remotes_of("repo-none"), std::vector<std::string>{});

  // The second call finds the link already gone and the third names a repository that is not
  // stored. Both succeed, so a caller may repeat an unlink.
  ASSERT_DONE(store_.unlink_repository("repo-1", "upstream"));
  ASSERT_DONE(store_.unlink_repository("repo-1", "upstream"));
  ASSERT_DONE(store_.unlink_repository("repo-none", "origin"));
  EXPECT_EQ(remotes_of("repo-1"), (std::vector<std::string>{"Zed>pa-1", "origin>pa-2"}));
}

TEST_F(LinksTest, LinksNeedTheirRepositoryAndConnectionAndGoWithThem) {
  struct Case {
    const char* name;
    RepositoryProviderLink link;
  };
  // Each row has one missing parent while the other exists, so the foreign key failure has a
  // single cause.
  const std::vector<Case> refused = {
      {"unknown repository", link_of("repo-none", "origin", "pa-1")},
      {"unknown connection", link_of("repo-1", "origin", "pa-none")},
  };
  for (const Case& c : refused) {
    auto linked = store_.upsert_repository_link(c.link);
    ASSERT_FALSE(linked) << c.name;
    EXPECT_EQ(linked.error().code, "VNT-STORE-0001") << c.name;
    EXPECT_EQ(linked.error().what_happened,
              "cannot link provider repository: FOREIGN KEY constraint failed")
        << c.name;
  }
  EXPECT_EQ(rows("SELECT COUNT(*) FROM repository_provider_links"), std::vector<std::string>{"0"});

  ASSERT_DONE(store_.upsert_repository_link(link_of("repo-1", "origin", "pa-1")));
  ASSERT_DONE(store_.upsert_repository_link(link_of("repo-2", "origin", "pa-1")));
  ASSERT_DONE(store_.upsert_repository_link(link_of("repo-2", "upstream", "pa-2")));
  // Deleting the repository row by plain SQL takes its link along through the schema. Deleting
  // pa-1 then removes origin of repo-2 and leaves upstream, which hangs on pa-2.
  sql("DELETE FROM repositories WHERE id = 'repo-1'");
  EXPECT_EQ(remotes_of("repo-1"), std::vector<std::string>{});
  ASSERT_DONE(store_.delete_connection("pa-1"));
  EXPECT_EQ(remotes_of("repo-2"), (std::vector<std::string>{"upstream>pa-2"}));
}

TEST_F(LinksTest, ABadLinkRowFailsTheListing) {
  ASSERT_DONE(store_.upsert_repository_link(link_of("repo-1", "origin", "pa-1")));
  // x'41' is the byte of the letter A, but SQLite keeps it as a blob even in a text column. The
  // reader checks the stored type, and one such row fails the listing instead of being skipped.
  sql("UPDATE repository_provider_links SET namespace = x'41'");
  auto links = store_.repository_links("repo-1");
  ASSERT_FALSE(links);
  EXPECT_EQ(links.error().what_happened,
            "bad provider link row: column 4 (namespace) holds a blob, not a text");
}

// Uses the base fixture because cache keys need no repository: prs:repo-1 is stored although no
// such repository row exists.
TEST_F(ProviderStoreTest, ACacheWriteReplacesTheWholeEntry) {
  // The outer result tells whether the read worked and the inner optional whether an entry exists,
  // so a miss is a success holding nothing.
  auto none = store_.cached_response("prs:repo-1");
  ASSERT_OK(none);
  EXPECT_FALSE(*none);

  const std::string before = now_utc_text();
  ASSERT_DONE(store_.store_cached_response("prs:repo-1", std::string("W/\"e1\""), "[1]"));
  ASSERT_DONE(store_.store_cached_response("prs:repo-2", std::nullopt, "{}"));
  auto first = store_.cached_response("prs:repo-1");
  ASSERT_OK(first);
  ASSERT_TRUE(*first);
  EXPECT_EQ((*first)->etag, std::optional<std::string>("W/\"e1\""));
  EXPECT_EQ((*first)->payload_json, "[1]");
  EXPECT_GE((*first)->cached_at, before);
  EXPECT_LE((*first)->cached_at, now_utc_text());

  // Without an entity tag the stored one goes; the payload is kept byte for byte.
  ASSERT_DONE(store_.store_cached_response("prs:repo-1", std::nullopt, " [ 2 ,3 ] "));
  auto second = store_.cached_response("prs:repo-1");
  ASSERT_OK(second);
  ASSERT_TRUE(*second);
  EXPECT_FALSE((*second)->etag);
  EXPECT_EQ((*second)->payload_json, " [ 2 ,3 ] ");
  EXPECT_EQ(rows("SELECT cache_key, payload_json FROM provider_cache ORDER BY 1"),
            (std::vector<std::string>{"prs:repo-1| [ 2 ,3 ] ", "prs:repo-2|{}"}));

  // The trigger fires on UPDATE alone, so this relies on prs:repo-1 being present from above.
  // Overwriting it ends in an update, and the text of the abort reaches the error message.
  sql("CREATE TRIGGER refuse BEFORE UPDATE ON provider_cache "
      "BEGIN SELECT RAISE(ABORT, 'refused by test'); END");
  auto refused = store_.store_cached_response("prs:repo-1", std::nullopt, "[]");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().what_happened, "cannot write cache: refused by test");
}

}  // namespace
}  // namespace vnt::provider_adapters
