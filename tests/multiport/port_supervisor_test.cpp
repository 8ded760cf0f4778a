// The supervisor of per-port children, against fake children (shell
// one-liners) that succeed, fail, crash, hang or print without line ends.
#include "multiport/port_supervisor.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>

#include "multiport/multi_port_run.h"
#include "records/location.h"
#include "station/run_journal.h"

namespace {

struct Watch {
  std::map<int, std::vector<std::string>> lines;
  std::map<int, multiport::ChildEnd> ends;
  multiport::PortSupervisor supervisor{
      [this](int port, bool, const std::string& line) { lines[port].push_back(line); },
      [this](int port, const multiport::ChildEnd& end) { ends[port] = end; }};

  void start(int port, const std::string& shell) {
    std::string error;
    ASSERT_TRUE(supervisor.start(port, "/bin/sh", {"-c", shell}, "", &error)) << error;
  }
  void run_out(int limit_ms = 10'000) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limit_ms);
    while (supervisor.running_count() > 0 && std::chrono::steady_clock::now() < deadline) {
      supervisor.poll_once(50);
    }
  }
};

}  // namespace

TEST(PortSupervisor, each_child_ends_on_its_own_and_a_bad_one_harms_no_other) {
  Watch w;
  w.supervisor.set_silence_limit_ms(1500);
  w.start(1, "echo one; echo two; exit 0");
  w.start(2, "echo red; exit 1");
  w.start(3, "echo boom; kill -SEGV $$");
  w.start(4, "echo waiting; sleep 30");
  w.start(5, "printf 'no line end'; exit 0");
  w.run_out();
  EXPECT_EQ(w.supervisor.running_count(), 0u);
  EXPECT_EQ(w.lines[1], (std::vector<std::string>{"one", "two"}));
  EXPECT_EQ(w.ends[1].exit_code, 0);
  EXPECT_EQ(w.ends[2].exit_code, 1);
  EXPECT_EQ(w.ends[3].signal_number, SIGSEGV);
  EXPECT_NE(multiport::describe_end(w.ends[3]).find("crashed"), std::string::npos);
  EXPECT_TRUE(w.ends[4].hung);
  EXPECT_EQ(w.lines[5], std::vector<std::string>{"no line end"});
  std::string error;
  EXPECT_TRUE(w.supervisor.start(3, "/bin/sh", {"-c", "exit 0"}, "", &error)) << error;
  w.run_out();
  EXPECT_EQ(w.ends[3].exit_code, 0);  // a port starts a new child after a crash
}

TEST(PortSupervisor, a_child_waiting_for_the_operator_is_not_taken_for_hung) {
  Watch w;
  w.supervisor.set_silence_limit_ms(200);
  w.start(1, "read line; echo got $line");
  w.supervisor.watch_silence(1, false);
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
  while (std::chrono::steady_clock::now() < until) w.supervisor.poll_once(50);
  EXPECT_TRUE(w.supervisor.running(1));
  EXPECT_TRUE(w.supervisor.send(1, "go\n"));
  w.run_out();
  EXPECT_EQ(w.lines[1], std::vector<std::string>{"got go"});
}

TEST(PortList, ranges_and_lists_within_one_to_eight_each_port_once) {
  std::string error;
  EXPECT_EQ(multiport::parse_port_list("1,2,5-8", &error), (std::vector<int>{1, 2, 5, 6, 7, 8}));
  for (const char* bad : {"0", "9", "1,1", "3-2", "1-3,2", "", "a", "1,,2", "-3", "12"}) {
    EXPECT_FALSE(multiport::parse_port_list(bad, &error)) << bad;
  }
}

TEST(PortSupervisor, the_station_records_reach_children_by_environment_never_by_argument) {
  const char* url = "postgresql://ffs:s3cret@db.factory/line";
  setenv(records::kRecordsVariable, url, 1);
  const auto environment = multiport::station_records_environment("");
  unsetenv(records::kRecordsVariable);
  ASSERT_EQ(environment.size(), 2u);
  EXPECT_EQ(environment[0], (std::pair<std::string, std::string>{records::kRecordsVariable, url}));
  EXPECT_EQ(environment[1].first, records::kOutboxVariable);
  EXPECT_TRUE(environment[1].second.starts_with("/")) << environment[1].second;

  Watch w;
  w.supervisor.set_child_environment(environment);
  // What "ps" would show of the child, and what it finds in its environment.
  w.start(1, "tr '\\0' ' ' < /proc/$$/cmdline; echo; echo \"$FFSLOAD_RECORDS\"");
  w.run_out();
  ASSERT_EQ(w.lines[1].size(), 2u);
  EXPECT_EQ(w.lines[1][0].find("s3cret"), std::string::npos) << w.lines[1][0];
  EXPECT_EQ(w.lines[1][1], url);
  EXPECT_EQ(getenv(records::kRecordsVariable), nullptr);  // the supervisor's own is untouched
}

TEST(PortSupervisor, a_child_copied_from_this_process_runs_alone_and_never_unwinds_into_it) {
  const pid_t parent = getpid();
  const std::string folder = std::filesystem::temp_directory_path().string();
  const std::string marker = folder + "/ffsload-unwound-" + std::to_string(parent);
  std::filesystem::remove(marker);
  // Would mark the file if a child's exception unwound into this frame:
  // the supervisor's destructor, in the same place, would end the other ports.
  struct Sentinel {
    pid_t parent;
    std::string marker;
    ~Sentinel() {
      if (getpid() != parent) std::ofstream(marker) << "unwound\n";
    }
  } sentinel{parent, marker};
  int held[2];
  ASSERT_EQ(pipe(held), 0);  // a file of this process's, as another port's pipe is

  Watch w;
  w.supervisor.set_child_environment({{"FFSLOAD_TEST_VALUE", "seen"}});
  std::string error;
  ASSERT_TRUE(w.supervisor.start_function(
      1,
      [&] {
        std::printf("%s %s %s\n", std::filesystem::current_path().c_str(),
                    getenv("FFSLOAD_TEST_VALUE"),
                    fcntl(held[1], F_GETFD) == -1 ? "closed" : "open");
        return 3;
      },
      folder, &error))
      << error;
  ASSERT_TRUE(w.supervisor.start_function(
      2, []() -> int { throw std::runtime_error("the port's run broke"); }, "", &error))
      << error;
  w.run_out();
  ASSERT_EQ(w.lines[1].size(), 1u);
  EXPECT_EQ(w.lines[1][0], std::filesystem::canonical(folder).string() + " seen closed");
  EXPECT_EQ(w.ends[1].exit_code, 3);
  EXPECT_EQ(w.lines[2], std::vector<std::string>{"ffsload: the port's run broke"});
  EXPECT_NE(w.ends[2].exit_code, 0);
  EXPECT_FALSE(std::filesystem::exists(marker));
  EXPECT_EQ(getenv("FFSLOAD_TEST_VALUE"), nullptr);
  close(held[0]);
  close(held[1]);
}

TEST(PortSupervisor, a_ports_child_is_told_its_station_folder_and_front_end) {
  // A port's run works in ports/N; its journal stays in the station folder,
  // where every front end's run on the port finds the same pending IMEIs.
  const auto environment = multiport::port_child_environment("", "station", "grid");
  const auto value = [&](const std::string& name) {
    for (const auto& [key, v] : environment) {
      if (key == name) return v;
    }
    return std::string("(unset)");
  };
  EXPECT_EQ(value(station::kStationFolderVariable),
            (std::filesystem::current_path() / "station").string());
  EXPECT_EQ(value(station::kFrontEndVariable), "grid");
  EXPECT_NE(value(records::kRecordsVariable), "(unset)");
}
