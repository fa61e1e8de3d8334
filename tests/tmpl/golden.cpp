// Loading of golden files; see golden.h for the format.
#include "golden.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace vintrel::tmpl::testing {

namespace fs = std::filesystem;

namespace {

// Drops one line break (LF or CR LF) at the end of s.
std::string DropFinalNewline(std::string s) {
  // A trailing "\r" is dropped even when no "\n" preceded it, so both "ok\r\n" and "ok\r" become
  // "ok".
  if (!s.empty() && s.back() == '\n') s.pop_back();
  if (!s.empty() && s.back() == '\r') s.pop_back();
  return s;
}

}  // namespace

std::vector<GoldenFile> LoadGoldenFiles() {
  std::vector<GoldenFile> files;
  // Directory order is unspecified, so the files are sorted by name before returning.
  for (const auto& entry : fs::directory_iterator(fs::path(TMPL_TEST_SOURCE_DIR) / "golden")) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::string text(std::istreambuf_iterator<char>(in), {});
    const std::string data_mark = "\n==== data\n";
    const std::string out_mark = "\n----\n";
    std::size_t d = text.find(data_mark);
    // The output mark is searched for only after the data mark, so a "----" line inside the
    // template is not taken for it.
    std::size_t o = text.find(out_mark, d == std::string::npos ? 0 : d);
    if (d == std::string::npos || o == std::string::npos)
      throw std::runtime_error("malformed golden file " + entry.path().string());
    GoldenFile g;
    g.name = entry.path().filename().string();
    // The template excludes the newline that starts the data mark, and the data runs from after
    // that mark up to the newline that starts the output mark.
    g.tmpl = text.substr(0, d);
    g.data = text.substr(d + data_mark.size(), o - d - data_mark.size());
    g.want = DropFinalNewline(text.substr(o + out_mark.size()));
    // Mode and reference agreement are read only from ".text." and ".noref." in the file name.
    g.mode = g.name.find(".text.") != std::string::npos ? Mode::Text : Mode::Html;
    g.reference = g.name.find(".noref.") == std::string::npos;
    files.push_back(std::move(g));
  }
  std::sort(files.begin(), files.end(), [](const GoldenFile& a, const GoldenFile& b) { return a.name < b.name; });
  return files;
}

}  // namespace vintrel::tmpl::testing
