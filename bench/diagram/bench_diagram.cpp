// Diagram benchmark: Graphviz layout and rendering of entity-relationship
// diagrams of a generated schema shaped like the document benchmark's (each
// table with a key and one or two foreign keys to other tables).
//
//   bench_diagram [tables=1000] [outdir]
//
// Prints, for the whole schema at several sizes up to `tables`, the time of
// one dot layout with its SVG and with its PNG, and the sizes; then, for
// schemas of a given number of foreign keys spread over a given number of
// tables (each key towards an earlier table, or in every direction), the
// time of one layout with its SVG, stopped at a budget of
// BENCH_DIAGRAM_BUDGET seconds (default 120); then the time
// of drawing every table's neighbourhood (SVG and PNG from one layout each,
// the PNG at 144 and at 96 dpi; PNG alone at 96 and 72 dpi; and SVG alone)
// and of writing the Mermaid text; then the peak resident memory of the
// program and of the largest drawing process that has ended. With `outdir`
// the whole-schema pictures are written there to look at. The whole-schema
// bounds (kWholeSchemaMaxTables, kWholeSchemaMaxForeignKeys) come from these
// figures. The drawings are made in drawing processes (diagram.h), so the
// times include handing the work over and back.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "diagram/diagram.h"

using namespace vintrel::diagram;
using Clock = std::chrono::steady_clock;

namespace {

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// `n` tables "biz_table_0000".., each with an id key and foreign keys to one
// or two earlier tables (a fixed pseudo-random choice), as the columns
// "<target>_id".
Schema Generate(int n) {
  Schema s;
  unsigned state = 16;
  auto next = [&] { return state = state * 1103515245u + 12345u; };
  char name[32];
  for (int t = 0; t < n; ++t) {
    std::snprintf(name, sizeof name, "biz_table_%04d", t);
    Table table{name, {{"id", "bigint(20) unsigned", true, false}}, ""};
    int keys = t == 0 ? 0 : 1 + static_cast<int>((next() >> 16) % 2);
    for (int k = 0; k < keys; ++k) {
      std::string target = s.tables[(next() >> 8) % t].name;
      std::string column = target + "_id_" + std::to_string(k);
      table.columns.push_back({column, "bigint(20) unsigned", false, true});
      s.foreignKeys.push_back({"fk_" + std::string(name) + "_" + std::to_string(k), name, {column}, target, {"id"}});
    }
    s.tables.push_back(std::move(table));
  }
  return s;
}

// The first `n` tables with their foreign keys (which point only at
// earlier tables, and names sort as their numbers).
Schema FirstTables(const Schema& all, int n) {
  Schema s;
  s.tables.assign(all.tables.begin(), all.tables.begin() + n);
  for (const auto& fk : all.foreignKeys)
    if (fk.fromTable <= s.tables.back().name) s.foreignKeys.push_back(fk);
  return s;
}

// `tables` tables, each with an id, and `keys` foreign keys spread over them
// round-robin, each towards another table (a fixed pseudo-random choice):
// with `towardsEarlier` only towards a table before it, as child tables
// refer to parents, otherwise in every direction.
Schema DenselyLinked(int tables, int keys, bool towardsEarlier) {
  Schema s;
  char name[32];
  for (int t = 0; t < tables; ++t) {
    std::snprintf(name, sizeof name, "biz_table_%04d", t);
    s.tables.push_back({name, {{"id", "bigint(20) unsigned", true, false}}, ""});
  }
  unsigned state = 7;
  for (int k = 0; k < keys; ++k) {
    state = state * 1103515245u + 12345u;
    int from = k % tables, to = static_cast<int>((state >> 8) % static_cast<unsigned>(tables - 1));
    if (to >= from) ++to;
    if (towardsEarlier) {
      from = 1 + k % (tables - 1);
      to = static_cast<int>((state >> 8) % static_cast<unsigned>(from));
    }
    std::string column = "ref_" + std::to_string(k);
    s.tables[from].columns.push_back({column, "bigint(20) unsigned", false, true});
    s.foreignKeys.push_back({"fk_" + std::to_string(k), s.tables[from].name, {column}, s.tables[to].name, {"id"}});
  }
  return s;
}

long PeakRssMb(int who) {
  rusage u{};
  getrusage(who, &u);
  return u.ru_maxrss / 1024;
}

}  // namespace

int main(int argc, char** argv) {
  int tables = argc > 1 ? std::atoi(argv[1]) : 1000;
  std::string outdir = argc > 2 ? argv[2] : "";
  Schema all = Generate(tables);

  std::printf("%-28s %8s %10s %12s %12s\n", "whole schema", "tables", "seconds", "svg bytes", "png pixels");
  for (int n : {100, 300, 1000}) {
    if (n > tables) break;
    Schema s = FirstTables(all, n);
    DrawOptions svgOnly{true, false};
    auto start = Clock::now();
    Picture svg = Draw(s, svgOnly);
    double svgSeconds = Seconds(Clock::now() - start);
    DrawOptions pngOnly{false, true};
    start = Clock::now();
    Picture png = Draw(s, pngOnly);
    double pngSeconds = Seconds(Clock::now() - start);
    std::printf("%-28s %8d %10.3f %12zu %12s\n", "layout + SVG", n, svgSeconds, svg.svg.size(), "");
    std::printf("%-28s %8d %10.3f %12s %12lld\n", "layout + PNG", n, pngSeconds, "",
                static_cast<long long>(png.pngWidth) * png.pngHeight);
    if (!outdir.empty()) {
      std::ofstream(outdir + "/whole-" + std::to_string(n) + ".svg") << svg.svg;
      std::ofstream(outdir + "/whole-" + std::to_string(n) + ".png", std::ios::binary) << png.png;
    }
  }

  const char* budgetText = std::getenv("BENCH_DIAGRAM_BUDGET");
  DrawOptions dense{true, false};
  dense.budget.time = std::chrono::seconds(budgetText ? std::atoi(budgetText) : 120);
  std::printf("\n%-28s %8s %8s %10s\n", "linked, layout + SVG", "tables", "keys", "seconds");
  struct Size {
    int tables, keys;
    bool towardsEarlier;
  };
  for (Size size : {Size{300, 450, true}, Size{300, 900, true}, Size{60, 150, false}, Size{60, 300, false},
                    Size{60, 600, false}, Size{200, 300, false}, Size{200, 400, false}, Size{300, 450, false}}) {
    auto start = Clock::now();
    std::string outcome;
    try {
      Draw(DenselyLinked(size.tables, size.keys, size.towardsEarlier), dense);
    } catch (const DrawingOverBudget& e) {
      outcome = std::string("  (") + e.what() + ")";
    }
    std::printf("%-28s %8d %8d %10.3f%s\n", size.towardsEarlier ? "  keys towards earlier" : "  keys in every direction",
                size.tables, size.keys, Seconds(Clock::now() - start), outcome.c_str());
    std::fflush(stdout);
  }
  std::printf("\n");

  for (double dpi : {144.0, 96.0}) {
    DrawOptions options;
    options.pngDpi = dpi;
    auto start = Clock::now();
    std::size_t bytes = 0;
    for (const auto& t : all.tables) {
      Picture p = Draw(Neighbourhood(all, t.name), options);
      bytes += p.svg.size() + p.png.size();
    }
    double seconds = Seconds(Clock::now() - start);
    std::printf("%-28s %8d %10.3f %12zu  (%.2f ms a table, PNG at %.0f dpi)\n", "every neighbourhood SVG+PNG",
                tables, seconds, bytes, seconds * 1000 / tables, dpi);
  }
  for (double dpi : {96.0, 72.0}) {
    DrawOptions pngOnly{.svg = false, .png = true, .pngDpi = dpi};
    auto start = Clock::now();
    std::size_t bytes = 0;
    for (const auto& t : all.tables) bytes += Draw(Neighbourhood(all, t.name), pngOnly).png.size();
    double seconds = Seconds(Clock::now() - start);
    std::printf("%-28s %8d %10.3f %12zu  (%.2f ms a table, at %.0f dpi%s)\n", "every neighbourhood PNG", tables,
                seconds, bytes, seconds * 1000 / tables, dpi, dpi == 96 ? ", as the Word export draws them" : "");
  }
  {
    DrawOptions svgOnly{true, false};
    auto start = Clock::now();
    for (const auto& t : all.tables) Draw(Neighbourhood(all, t.name), svgOnly);
    double seconds = Seconds(Clock::now() - start);
    std::printf("%-28s %8d %10.3f %12s  (%.2f ms a table)\n", "every neighbourhood SVG", tables, seconds, "",
                seconds * 1000 / tables);
  }

  auto start = Clock::now();
  std::size_t mermaid = MermaidErDiagram(all).size();
  for (const auto& t : all.tables) mermaid += MermaidErDiagram(Neighbourhood(all, t.name)).size();
  std::printf("%-28s %8d %10.3f %12zu\n", "Mermaid whole + per table", tables, Seconds(Clock::now() - start), mermaid);
  std::printf("peak resident memory: %ld MB, of the largest drawing process ended: %ld MB\n",
              PeakRssMb(RUSAGE_SELF), PeakRssMb(RUSAGE_CHILDREN));
  return 0;
}
