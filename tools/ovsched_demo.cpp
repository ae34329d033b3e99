// Lays out the demo program folder that "make run" starts the scheduler in: the
// executable, a Documents folder, an empty Backups folder and one job file, due at the
// next minute, that archives Documents into Backups. Prints what will happen.
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "directory/Directory.h"
#include "sched/Sched_main.h"
#include "platform/Files.h"
#include "rtl/DateTime.h"
#include "support/JobFile.h"

namespace fs = std::filesystem;

namespace {

// Quotes a word for the scheduler's command line, which is split as a shell splits it.
std::string Quoted(const std::string& word) {
  std::string quoted = "'";
  for (char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

bool Write(const fs::path& path, const std::string& text) {
  return platform::WriteWholeFile(path.string(), text);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: ovsched_demo DEMO-FOLDER SCHEDULER-EXECUTABLE\n");
    return 2;
  }
  const fs::path dir = fs::absolute(argv[1]);
  std::error_code error;
  fs::remove_all(dir, error);
  fs::create_directories(dir / "Backup Jobs");
  fs::create_directories(dir / "Documents" / "Letters");
  fs::create_directories(dir / "Backups");
  fs::copy_file(argv[2], dir / "ovsched", error);
  if (error) {
    std::fprintf(stderr, "ovsched_demo: cannot copy %s: %s\n", argv[2], error.message().c_str());
    return 1;
  }
  // The icon its desktop notifications show, when the build put one beside the program.
  fs::copy_file(fs::path(argv[2]).parent_path() / "ovsched.ico", dir / "ovsched.ico", error);
  Write(dir / "Documents" / "notes.txt", "Things to keep safe.\n");
  Write(dir / "Documents" / "Letters" / "to-bank.txt", "Dear bank,\n");

  // The job falls due at the start of the next minute, written in the regional format the
  // scheduler reads.
  LoadRegionalSettings();
  UseSchedulerDateSettings();
  const TDateTime now = Now();
  const TDateTime due = std::floor(now * 1440 + 1) / 1440;
  const std::string time = FormatDateTime("hh:nn", due);

  const std::string archive = (dir / "Backups" / "Documents.tar.gz").string();
  const std::string cmd =
      "tar -czf " + Quoted(archive) + " -C " + Quoted(dir.string()) + " Documents";
  const std::vector<std::string> settings = {
      "[Job]",
      "version=3",
      "name=Documents",
      "description=Daily archive of the demo Documents folder",
      "source=" + (dir / "Documents").string(),
      "destination=" + (dir / "Backups").string(),
      "include=*",
      "exclude=",
      "compression=gzip",
      "encryption=none",
      "keep_versions=7",
      "verify=1",
      "notify=0",
      "last_result=",
      "last_size=0",
      "created=" + DateTimeToStr(now),
      "modified=" + DateTimeToStr(now),
      "[Schedule]",
      "mode=daily",
      "missed=skip",
      "wake=0",
      "[Record]",
  };
  const std::string record = ScheduleRecord({{"name", "Documents"},
                                             {"do_schedule", "1"},
                                             {"days", "1111111"},
                                             {"time", time},
                                             {"cmd", cmd}});
  if (!WriteJobFile((dir / "Backup Jobs" / "Documents.ovj").string(), settings, record)) {
    std::fprintf(stderr, "ovsched_demo: cannot write the job file\n");
    return 1;
  }

  const std::string shown = argv[1];
  std::printf(
      "Demo program folder: %s, with one job in \"%s/Backup Jobs/Documents.ovj\".\n"
      "At %s the scheduler archives %s/Documents into %s/Backups/Documents.tar.gz and\n"
      "records the run in %s/ovsched.dat. Reports appear here; Ctrl-C stops the scheduler.\n",
      shown.c_str(), shown.c_str(), time.c_str(), shown.c_str(), shown.c_str(), shown.c_str());
  return 0;
}
