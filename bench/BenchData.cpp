// Generated benchmark inputs: fixed seeds, made once, kept under the build folder.
#include "BenchData.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>

#include "directory/Directory.h"
#include "support/JobFile.h"

namespace fs = std::filesystem;

// The folder is chosen and created on the first call and then kept, so a later change of the
// variable has no effect. Callers append names directly, hence the trailing slash.
std::string BenchDataDir() {
  static const std::string dir = [] {
    const char* env = std::getenv("OVSCHED_BENCH_DATA");
    std::string d = env && *env ? env : OVSCHED_BENCH_DATA_DEFAULT;
    if (d.back() != '/') d += '/';
    fs::create_directories(d);
    return d;
  }();
  return dir;
}

namespace {

// ftruncate sets the length without writing any data, so even a large tree takes little disk space
// and time. A file that cannot be opened is left out.
void MakeFile(const std::string& path, off_t size) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return;
  if (ftruncate(fd, size) != 0) std::perror("ftruncate");
  close(fd);
}

// The marker is written last, so a folder whose generation was cut short lacks it and is made
// anew. It does not record the counts or the seed: after changing those, delete the folder or use
// a new name.
bool Complete(const std::string& dir) {
  return fs::exists(dir + ".complete");
}
void MarkComplete(const std::string& dir) {
  std::ofstream(dir + ".complete") << "done\n";
}

}  // namespace

std::string MakeTree(const std::string& name, int folders, int files) {
  const std::string root = BenchDataDir() + name + "/";
  if (Complete(root)) return root;
  fs::remove_all(root);
  fs::create_directories(root);
  std::mt19937 random(20261216);
  std::uniform_int_distribution<off_t> size(0, 1 << 16);
  // Two levels: top folders, each with an equal share of subfolders; files spread evenly.
  const int top = 50;
  std::vector<std::string> dirs;
  // With fewer than 50 folders asked for, this loop makes them all and the next one does nothing.
  for (int t = 0; t < top && static_cast<int>(dirs.size()) < folders; ++t) {
    dirs.push_back(root + "d" + std::to_string(t) + "/");
    fs::create_directory(dirs.back());
  }
  // Reached only with all 50 top folders in place, so i % top picks one of those: sub0 and sub50
  // both go into d0. 5,000 folders give 4,950 subfolders, 99 in each top folder.
  for (int i = 0; static_cast<int>(dirs.size()) < folders; ++i) {
    dirs.push_back(dirs[static_cast<size_t>(i % top)] + "sub" + std::to_string(i) + "/");
    fs::create_directory(dirs.back());
  }
  // Files go round the folders in turn: 100,000 files in 5,000 folders put 20 in each. At least
  // one folder is needed when files is above zero, as the remainder divides by their number.
  for (int f = 0; f < files; ++f)
    MakeFile(dirs[static_cast<size_t>(f) % dirs.size()] + "file" + std::to_string(f) + ".dat",
             size(random));
  MarkComplete(root);
  return root;
}

std::string MakeFlatFolder(const std::string& name, int files) {
  const std::string dir = BenchDataDir() + name + "/";
  if (Complete(dir)) return dir;
  fs::remove_all(dir);
  fs::create_directories(dir);
  std::mt19937 random(42);
  // Both bounds are included, so sizes run from 0 to 1,048,576 bytes.
  std::uniform_int_distribution<off_t> size(0, 1 << 20);
  for (int f = 0; f < files; ++f)
    MakeFile(dir + "Document " + std::to_string(f) + ".docx", size(random));
  MarkComplete(dir);
  return dir;
}

std::vector<std::string> MakeSkipTestPaths(int count) {
  std::mt19937 random(7);
  static const char* users[] = {"alice", "bob", "carol", "dave"};
  static const char* folders[] = {"Documents",   "Pictures/2024",     "Music/Albums",
                                  "src/project", ".cache/thumbnails", "Downloads",
                                  "Videos",      "work/reports"};
  static const char* names[] = {"report.docx", "IMG_0042.JPG", "track01.flac", "main.cpp",
                                "notes.txt",   "budget.xlsx",  "Makefile",     "index.html",
                                "a",           "README.md"};
  static const char* skipped[] = {"RECYCLER", "NTUSER.DAT", "pagefile.sys", "system32/config/SAM",
                                  "System Volume Information"};
  std::vector<std::string> paths;
  paths.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    std::string path = std::string("/home/") + users[random() % 4] + "/" + folders[random() % 8] +
                       "/" + std::to_string(random() % 1000) + "/";
    // Indexes 0, 100, 200 and so on get a skipped name, so 1,000 paths hold ten. Either branch
    // draws once, which keeps the random sequence in step.
    path += i % 100 == 0 ? skipped[random() % 5] : names[random() % 10];
    paths.push_back(std::move(path));
  }
  return paths;
}

std::vector<std::string> MakeEntryRecords(int count) {
  std::mt19937 random(11);
  std::vector<std::string> records;
  records.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    const bool dir = random() % 5 == 0;
    // The names hold commas, braces and '#' on purpose, so that EscapeField has reserved
    // characters to replace. Left as they are, the comma in a folder's name would split the record
    // in the wrong place.
    const std::string name =
        dir ? "Folder, number " + std::to_string(i)
            : "Scan {" + std::to_string(i) + "} #" + std::to_string(random() % 100) + ".pdf";
    // Each record has eight top-level fields; the commas within times={...} stand inside braces
    // and do not split it. A folder's size is left empty.
    records.push_back("name=" + EscapeField(name) + ",type=" + (dir ? "dir" : "file") +
                      ",size=" + (dir ? std::string() : std::to_string(random() % 10000000)) +
                      ",path=" + EscapeField("/home/alice/Documents/Archive 2024/") +
                      ",last_write=2024-05-17 14:03:22,archive=true,attrib=32,times={" +
                      std::to_string(random()) + ",30343270," + std::to_string(random()) +
                      ",30343271," + std::to_string(random()) + ",30343272,}");
  }
  return records;
}

std::string MakeProgramFolder(const std::string& name, int jobs, int unscheduled) {
  const std::string dir = BenchDataDir() + name + "/";
  if (Complete(dir)) return dir;
  fs::remove_all(dir);
  fs::create_directories(dir + "Backup Jobs");
  // The first `jobs` files are scheduled and the rest are not. The number in each command line
  // keeps the commands distinct, and the idle benchmark builds its store from the same text, so
  // change both together.
  for (int j = 0; j < jobs + unscheduled; ++j) {
    std::vector<std::string> settings;
    for (int line = 1; line <= 22; ++line)
      settings.push_back("setting" + std::to_string(line) + "=value of line " +
                         std::to_string(line) + " of job " + std::to_string(j));
    // Scheduled, but on no day of the week: the due test runs in full and never starts it.
    const std::string record = ScheduleRecord({{"name", "Job " + std::to_string(j)},
                                               {"do_schedule", j < jobs ? "1" : "0"},
                                               {"days", "0000000"},
                                               {"time", "03:00:00"},
                                               {"cmd", "/bin/true job" + std::to_string(j)},
                                               {"compress", "1"},
                                               {"verify", "0"}});
    WriteJobFile(dir + "Backup Jobs/job" + std::to_string(j) + ".ovj", settings, record,
                 {"source=/home/alice/Documents", "target=/media/backup"});
  }
  MarkComplete(dir);
  return dir;
}
