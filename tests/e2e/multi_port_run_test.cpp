// Three handsets, each with its own IMEI, loaded at once from one station
// folder: each keeps its own IMEI, on ports that share PC names.
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "support/e2e_support.h"
#include "support/temp_dir.h"

namespace stdfs = std::filesystem;

TEST(MultiPortRun, three_ports_at_once_each_handset_keeps_its_own_imei) {
  char name[] = "/tmp/ffsload-e2e-ports-XXXXXX";
  ASSERT_NE(mkdtemp(name), nullptr);
  const stdfs::path work = name;
  const stdfs::path station = work / "station";
  stdfs::copy(e2e::examples_dir() + "/station", station, stdfs::copy_options::recursive);

  const std::vector<int> ports = {3, 4, 5};
  std::vector<std::unique_ptr<e2e::SimProcess>> sims;
  std::ofstream comports(station / "comports");
  for (int port : ports) {
    const stdfs::path handset = work / ("handset" + std::to_string(port));
    stdfs::create_directories(handset);
    std::ofstream(handset / "IMEI") << "3579000" << port;
    sims.push_back(std::make_unique<e2e::SimProcess>());
    ASSERT_TRUE(sims.back()->start({"--load", handset.string(), "--dump",
                                    (work / ("flash" + std::to_string(port))).string()}));
    comports << port << " " << sims.back()->device() << "\n";
  }
  comports.close();

  auto result =
      e2e::run_ffsload({"run", "--ports", "3-5", "--script", "main.tms"}, station.string());
  for (auto& sim : sims) EXPECT_EQ(sim->stop(), 0) << sim->errors();
  EXPECT_EQ(result.exit_code, 0) << result.err;
  for (int port : ports) {
    const std::string expected = "3579000" + std::to_string(port);
    std::ifstream on_handset(work / ("flash" + std::to_string(port)) / "IMEI");
    std::string imei((std::istreambuf_iterator<char>(on_handset)), {});
    EXPECT_EQ(imei, expected) << "port " << port;
    std::ifstream backup(station / "ports" / std::to_string(port) / "IMEI");
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(backup)), {}), expected);
    EXPECT_NE(result.out.find("[" + std::to_string(port) + "] fwr IMEI IMEI , 8bytes => 0 (1)"),
              std::string::npos)
        << result.out;
  }
  EXPECT_FALSE(stdfs::exists(station / "IMEI"));  // nothing of a port's lands in the station
  stdfs::remove_all(work);
}

TEST(MultiPortRun, ports_write_only_their_own_files_and_keep_records_in_the_stations_outbox) {
  char name[] = "/tmp/ffsload-e2e-ports-XXXXXX";
  ASSERT_NE(mkdtemp(name), nullptr);
  const stdfs::path work = name;
  const stdfs::path station = work / "station";
  stdfs::create_directories(station / "data");
  stdfs::create_directories(station / "IMEIbackup");  // a folder: mirrored, not skipped
  std::ofstream(station / "t.tms") << "tms 1\nfrd IMEI data/id.rd\n";
  std::ofstream(station / "data" / "id.rd") << "station";

  const std::vector<int> ports = {3, 4};
  std::vector<std::unique_ptr<e2e::SimProcess>> sims;
  std::ofstream comports(station / "comports");
  for (int port : ports) {
    const stdfs::path handset = work / ("handset" + std::to_string(port));
    stdfs::create_directories(handset);
    std::ofstream(handset / "IMEI") << "3579000" << port;
    sims.push_back(std::make_unique<e2e::SimProcess>());
    ASSERT_TRUE(sims.back()->start({"--load", handset.string()}));
    comports << port << " " << sims.back()->device() << "\n";
  }
  comports.close();
  auto read = [](const stdfs::path& path) {
    std::ifstream in(path);
    return std::string((std::istreambuf_iterator<char>(in)), {});
  };

  const std::vector<std::string> single{"run", "--port", "3", "--script", "t.tms"};
  EXPECT_EQ(e2e::run_ffsload(single, station.string()).exit_code, 0);  // into runs.sqlite
  std::ofstream(station / "data" / "id.rd") << "station";

  // The records server is away: its URL, password and all, is never shown.
  setenv("FFSLOAD_RECORDS", "postgresql://ffs:s3cret@127.0.0.1:1/line", 1);
  auto result = e2e::run_ffsload({"run", "--ports", "3,4", "--script", "t.tms"}, station.string());
  unsetenv("FFSLOAD_RECORDS");
  EXPECT_EQ(result.exit_code, 0) << result.err;
  EXPECT_EQ(result.err.find("s3cret"), std::string::npos) << result.err;
  EXPECT_EQ(read(station / "data" / "id.rd"), "station");
  for (int port : ports) {
    EXPECT_EQ(read(station / "ports" / std::to_string(port) / "data" / "id.rd"),
              "3579000" + std::to_string(port));
    EXPECT_FALSE(stdfs::exists(station / "ports" / std::to_string(port) / "runs-outbox.sqlite"));
  }
  EXPECT_TRUE(stdfs::exists(station / "runs-outbox.sqlite"));

  // A single run of the station sends what every port kept; the report says
  // what still waits before that.
  const auto waiting = e2e::run_ffsload({"report"}, station.string());
  EXPECT_NE(waiting.err.find("2 record(s) wait in runs-outbox.sqlite"), std::string::npos)
      << waiting.err;
  setenv("FFSLOAD_RECORDS", "postgresql://ffs:s3cret@127.0.0.1:1/line", 1);
  EXPECT_EQ(e2e::run_ffsload(single, station.string()).exit_code, 0);
  unsetenv("FFSLOAD_RECORDS");
  result = e2e::run_ffsload(single, station.string());
  for (auto& sim : sims) EXPECT_EQ(sim->stop(), 0) << sim->errors();
  EXPECT_NE(result.err.find("3 record(s) kept in runs-outbox.sqlite are now stored"),
            std::string::npos)
      << result.err;
  const auto report = e2e::run_ffsload({"report", "--csv"}, station.string());
  EXPECT_NE(report.out.find(",,5,"), std::string::npos) << report.out << report.err;
  stdfs::remove_all(work);
}

TEST(MultiPortRun, a_port_whose_folder_cannot_be_made_has_no_run_and_the_others_go_on) {
  testing_support::TempDir dir;
  const stdfs::path station = dir.path();
  stdfs::create_directories(station / "ports");
  std::ofstream(station / "t.tms") << "tms 1\n";
  std::ofstream(station / "ports" / "4") << "a file where port 4's folder belongs";
  e2e::SimProcess sim;
  ASSERT_TRUE(sim.start({}));
  std::ofstream(station / "comports") << "3 " << sim.device() << "\n4 " << sim.device() << "\n";

  auto result =
      e2e::run_ffsload({"run", "--ports", "3-4", "--script", "t.tms"}, station.string());
  EXPECT_EQ(result.exit_code, 1) << result.err;
  EXPECT_NE(result.out.find("[3] tms 1  => 0 (1)"), std::string::npos) << result.out;
  EXPECT_NE(result.err.find("[4] Error: cannot start the port's run: cannot make"),
            std::string::npos)
      << result.err;
  EXPECT_NE(result.err.find("ffsload: port 3: green"), std::string::npos) << result.err;
  EXPECT_NE(result.err.find("ffsload: port 4: no run"), std::string::npos) << result.err;
}
