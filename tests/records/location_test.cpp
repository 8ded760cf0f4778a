#include "records/location.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>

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
