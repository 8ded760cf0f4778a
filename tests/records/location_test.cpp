#include "records/location.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>

#include "records/outbox.h"
#include "records/record_samples.h"
#include "support/temp_dir.h"

namespace {

class RecordsLocation : public ::testing::Test {
 protected:
  void SetUp() override { unsetenv(records::kRecordsVariable); }
  void TearDown() override { unsetenv(records::kRecordsVariable); }
  testing_support::TempDir dir;
};

}  // namespace

TEST_F(RecordsLocation, option_then_variable_then_station_file_then_runs_sqlite) {
  EXPECT_EQ(records::resolve_location("").url, "runs.sqlite");
  testing_support::TempDir::write("ffsload.conf",
                                  "# station 7\nrecords = /srv/line1.sqlite\nrecordsx = no\n");
  EXPECT_EQ(records::resolve_location("").url, "/srv/line1.sqlite");
  EXPECT_EQ(records::resolve_location("").source, "ffsload.conf");
  setenv(records::kRecordsVariable, "postgresql://db.factory/line", 1);
  EXPECT_EQ(records::resolve_location("").url, "postgresql://db.factory/line");
  EXPECT_EQ(records::resolve_location("mine.sqlite").url, "mine.sqlite");
  EXPECT_EQ(records::resolve_location("mine.sqlite").source, "--records");
}

TEST_F(RecordsLocation, a_password_in_a_station_file_others_can_read_is_warned_of) {
  testing_support::TempDir::write("ffsload.conf",
                                  "records = postgresql://line:secret@db.factory/line\n");
  chmod("ffsload.conf", 0644);
  auto location = records::resolve_location("");
  ASSERT_EQ(location.warnings.size(), 1u);
  EXPECT_NE(location.warnings[0].find("chmod 600"), std::string::npos);
  EXPECT_EQ(location.warnings[0].find("secret"), std::string::npos);
  chmod("ffsload.conf", 0600);
  EXPECT_TRUE(records::resolve_location("").warnings.empty());
  // Without a password in it (~/.pgpass has it) the file may be read by all.
  testing_support::TempDir::write("ffsload.conf", "records = postgresql://line@db.factory/line\n");
  chmod("ffsload.conf", 0644);
  EXPECT_TRUE(records::resolve_location("").warnings.empty());
}

TEST_F(RecordsLocation, a_shown_url_never_holds_its_password) {
  EXPECT_EQ(records::shown_location("postgresql://ffs:s3cret@db.factory:5433/line"),
            "postgresql://ffs:***@db.factory:5433/line");
  EXPECT_EQ(records::shown_location("postgres://ffs@db/line?sslmode=require&password=s3cret"),
            "postgres://ffs@db/line?sslmode=require&password=***");
  EXPECT_EQ(records::shown_location("postgresql://ffs:s3cret@[::1/line"),
            "postgresql://ffs:***@[::1/line");
  EXPECT_EQ(records::shown_location("postgresql://db.factory/line"),
            "postgresql://db.factory/line");
  EXPECT_EQ(records::shown_location("/srv/a:b@c.sqlite"), "/srv/a:b@c.sqlite");

  // Malformed URLs: the client library quotes what it cannot read, and the
  // message says why without the password, encoded or not.
  for (const std::string url :
       {"postgresql://ffs:pa%zzword@db/line", "postgresql://ffs:line%41secret@[::1/line",
        "postgresql://ffs:line-secret@db:port/line"}) {
    const bool malformed = url.find("port/") == std::string::npos;
    const auto kept = records::keep_record(url, "outbox.sqlite",
                                           testing_support::sample_record("1", "aa", "green"));
    EXPECT_FALSE(kept.stored);
    EXPECT_EQ(kept.error.find("malformed") != std::string::npos, malformed) << kept.error;
    for (const char* secret : {"pa%zz", "zzword", "secret", "%41", "lineA"}) {
      EXPECT_EQ(kept.error.find(secret), std::string::npos) << kept.error;
    }
    if (malformed) {
      EXPECT_NE(kept.error.find("***"), std::string::npos) << kept.error;
    }
  }
  EXPECT_EQ(records::without_password("bad \"line%41secret\" and lineAsecret",
                                      "postgresql://u:line%41secret@h/d"),
            "bad \"***\" and ***");
}
