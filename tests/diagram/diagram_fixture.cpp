// Shared pieces of the diagram tests (see diagram_fixture.h).
#include "diagram_fixture.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <atomic>

#include "support.h"

namespace vintrel::diagram::fixture {

namespace fs = std::filesystem;

namespace {

// status stays -1 when Wait gives no status or the child did not exit normally.
struct Output {
  int status = -1;
  std::string out, err;
};

Output Run(const std::vector<std::string>& argv) {
  vintrel::test::Process p(argv, ".");
  auto status = p.Wait(std::chrono::seconds(120));
  Output o;
  // A child killed by a signal or still running after two minutes yields -1, which ParsedOrFailure
  // reports with the child's stderr.
  o.status = status && WIFEXITED(*status) ? WEXITSTATUS(*status) : -1;
  o.out = p.Stdout();
  o.err = p.Stderr();
  return o;
}

// Failures are recorded as non-fatal test failures and turned into an empty object. Callers then
// find none of the keys they expect and fail on their own assertions.
Json ParsedOrFailure(const Output& o, const std::string& what) {
  EXPECT_EQ(o.status, 0) << what << ": " << o.err;
  if (o.status != 0) return Json::object();
  try {
    return Json::parse(o.out);
  } catch (const std::exception& e) {
    ADD_FAILURE() << what << " printed no JSON: " << o.out << o.err;
    return Json::object();
  }
}

// One atomic counter for the process keeps names distinct across calls and threads, so files
// written into the same dir never share a name.
std::string Unique(const char* stem) {
  static std::atomic<int> n{0};
  return std::string(stem) + std::to_string(n++);
}

}  // namespace

Json ProbePicture(const Picture& picture, const fs::path& dir) {
  std::string name = Unique("picture");
  auto written = [&](const std::string& content, const char* extension) -> std::string {
    // A format the picture lacks is passed to the probe as "-" instead of a path.
    if (content.empty()) return "-";
    fs::path file = dir / (name + extension);
    vintrel::test::WriteFile(file, content);
    return file.string();
  };
  std::string svg = written(picture.svg, ".svg");
  std::string png = written(picture.png, ".png");
  return ParsedOrFailure(Run({"/usr/bin/python3", DIAGRAM_TEST_DIR "/diagram_probe.py", svg, png}), "diagram_probe.py");
}

std::map<std::string, Json> NodesByName(const Json& probe) {
  std::map<std::string, Json> nodes;
  for (const auto& node : probe["svg"]["nodes"]) {
    EXPECT_FALSE(node.empty());
    if (!node.empty()) {
      // A second node with the same first text fails the test and is not stored; the first one is
      // kept.
      EXPECT_TRUE(nodes.emplace(node[0].get<std::string>(), node).second) << node.dump();
    }
  }
  return nodes;
}

Json CheckMermaid(const std::string& text, const fs::path& dir) {
  fs::path file = dir / (Unique("diagram") + ".mmd");
  vintrel::test::WriteFile(file, text);
  return ParsedOrFailure(
      Run({"node", DIAGRAM_TEST_DIR "/mermaid_check.mjs", file.string(), VINTREL_SOURCE_ROOT "/web"}),
      "mermaid_check.mjs (is the mermaid package installed? scripts/setup.sh installs it in web/)");
}

}  // namespace vintrel::diagram::fixture
