// The drawing processes that draw the pictures on Linux: a drawing over its
// time or memory budget is stopped and reported as such while the next one
// draws; a long drawing holds up no other; what Graphviz leaks stays out of
// the program; and a drawing process holds nothing of the program's.
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <set>
#include <string>
#include <thread>

#include "diagram/diagram.h"

namespace vintrel::diagram {
namespace {

using namespace std::chrono_literals;

// `tables` tables "t<i>", each with an id and one column per foreign key
// it has, and `keys` foreign keys spread over them towards other tables (a
// fixed pseudo-random choice): a schema dot lays out for a long time.
Schema DenselyLinked(int tables, int keys) {
  Schema s;
  for (int t = 0; t < tables; ++t) s.tables.push_back({"t" + std::to_string(t), {{"id", "int", true, false}}, ""});
  unsigned state = 7;
  for (int k = 0; k < keys; ++k) {
    state = state * 1103515245u + 12345u;
    int from = k % tables, to = static_cast<int>((state >> 8) % static_cast<unsigned>(tables - 1));
    if (to >= from) ++to;
    std::string column = "ref_" + std::to_string(k);
    s.tables[from].columns.push_back({column, "int", false, true});
    s.foreignKeys.push_back({"fk" + std::to_string(k), s.tables[from].name, {column}, s.tables[to].name, {"id"}});
  }
  return s;
}

// A chain of `n` small tables, drawn in a moment.
Schema Chain(int n) {
  Schema s;
  for (int i = 0; i < n; ++i) {
    s.tables.push_back({"c" + std::to_string(i), {{"id", "int", true, false}, {"prev", "int", false, true}}, ""});
    if (i > 0) s.foreignKeys.push_back({"", s.tables[i].name, {"prev"}, s.tables[i - 1].name, {"id"}});
  }
  return s;
}

std::size_t Count(const std::string& text, std::string_view what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// The drawing is a whole picture of `n` boxes in a chain.
void ExpectChain(const Picture& p, int n) {
  EXPECT_EQ(Count(p.svg, "class=\"node\""), static_cast<std::size_t>(n));
  EXPECT_EQ(Count(p.svg, "class=\"edge\""), static_cast<std::size_t>(n - 1));
  EXPECT_EQ(p.png.substr(0, 8), "\x89PNG\r\n\x1a\n");
}

// How a Draw ended: "ok", "time", "memory", or the DiagramError's text.
std::string Outcome(const Schema& s, const DrawOptions& options) {
  try {
    Draw(s, options);
    return "ok";
  } catch (const DrawingOverBudget& e) {
    return e.limit == DrawingOverBudget::Limit::Time ? "time" : "memory";
  } catch (const DiagramError& e) {
    return e.what();
  }
}

// The resident memory of this process, in KB, as /proc/self/status gives it.
long ResidentKb() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.starts_with("VmRSS:")) return std::stol(line.substr(6));
  return -1;
}

// The drawing processes of this program: its children named "vintrel-draw".
std::vector<int> DrawingProcessIds() {
  std::vector<int> ids;
  DIR* proc = opendir("/proc");
  while (dirent* e = proc ? readdir(proc) : nullptr) {
    int pid = std::atoi(e->d_name);
    if (pid <= 0) continue;
    std::ifstream stat("/proc/" + std::string(e->d_name) + "/stat");
    std::string line;
    std::getline(stat, line);
    // "pid (comm) state ppid ..."
    std::size_t close = line.rfind(')');
    if (close == std::string::npos || line.find("(vintrel-draw)") == std::string::npos) continue;
    int ppid = std::atoi(line.c_str() + close + 4);
    if (ppid == getpid()) ids.push_back(pid);
  }
  if (proc) closedir(proc);
  return ids;
}

TEST(DrawingProcess, DrawingOverItsTimeIsStoppedAndTheNextOneDraws) {
  // 60 tables with 600 keys take dot most of a minute.
  DrawOptions options;
  options.budget.time = 1s;
  EXPECT_EQ(Outcome(DenselyLinked(60, 600), options), "time");
  ExpectChain(Draw(Chain(5), options), 5);
}

TEST(DrawingProcess, DrawingOverItsMemoryIsStoppedAndTheNextOneDraws) {
  DrawOptions options;
  options.budget.memoryBytes = 8 << 20;
  EXPECT_EQ(Outcome(DenselyLinked(60, 600), options), "memory");
  ExpectChain(Draw(Chain(5)), 5);
}

// Two threads keep drawing small diagrams while a third waits on a drawing
// that runs until its budget ends it: they finish first. The long drawing's
// layout takes many minutes (far beyond its budget on any machine).
TEST(DrawingProcess, LongDrawingHoldsUpNoOtherDrawing) {
  std::atomic<int> finished{0};
  int longFinishedAs = 0;
  std::string longOutcome;
  std::thread slow([&] {
    DrawOptions options;
    options.budget.time = 15s;
    longOutcome = Outcome(DenselyLinked(120, 1200), options);
    longFinishedAs = ++finished;
  });
  std::vector<int> quickFinishedAs(2, 0);
  std::vector<std::thread> quick;
  for (int t = 0; t < 2; ++t) {
    quick.emplace_back([&, t] {
      for (int round = 0; round < 5; ++round) ExpectChain(Draw(Chain(3 + t + round)), 3 + t + round);
      quickFinishedAs[t] = ++finished;
    });
  }
  for (auto& q : quick) q.join();
  slow.join();
  EXPECT_EQ(longOutcome, "time");
  EXPECT_EQ(longFinishedAs, 3);
  EXPECT_EQ(std::set<int>(quickFinishedAs.begin(), quickFinishedAs.end()), (std::set<int>{1, 2}));
}

// Graphviz leaks about a kilobyte a box with every drawing (6 MB over
// these drawings when they were made in the program): in drawing processes
// none of it is the program's.
TEST(DrawingProcess, ProgramMemoryDoesNotGrowWithDrawings) {
  Schema s = Chain(25);
  DrawOptions svgOnly{.svg = true, .png = false};
  for (int i = 0; i < 3; ++i) Draw(s, svgOnly);  // Graphviz loaded, the drawing process started
  long before = ResidentKb();
  for (int i = 0; i < 250; ++i) Draw(s, svgOnly);
  long after = ResidentKb();
  EXPECT_LT(after - before, 2048) << before << " KB before, " << after << " KB after";
}

// A drawing process holds none of the program's descriptors (a connection
// it held would stay open after the program closed it): only standard
// input, output and error and its socket.
TEST(DrawingProcess, HoldsNoDescriptorOfTheProgram) {
  int pipeEnds[2];
  ASSERT_EQ(pipe(pipeEnds), 0);  // without close-on-exec, as a careless library opens them
  Draw(Chain(2));
  std::vector<int> ids = DrawingProcessIds();
  ASSERT_FALSE(ids.empty());
  for (int pid : ids) {
    std::set<std::string> fds;
    std::string dir = "/proc/" + std::to_string(pid) + "/fd";
    DIR* d = opendir(dir.c_str());
    ASSERT_TRUE(d) << dir;
    while (dirent* e = readdir(d))
      if (e->d_name[0] != '.') fds.insert(e->d_name);
    closedir(d);
    EXPECT_EQ(fds, (std::set<std::string>{"0", "1", "2", "3"})) << pid;
  }
  close(pipeEnds[0]);
  close(pipeEnds[1]);
}

}  // namespace
}  // namespace vintrel::diagram
