// Shared pieces of the diagram tests: the independent readers that judge a
// diagram (Python's XML parser and a PNG decoder, the mermaid package's
// parser in Node) and a writer of temporary files.
#pragma once

#include <filesystem>
#include <map>
#include <string>

#include "core/json.h"
#include "diagram/diagram.h"

namespace vintrel::diagram::fixture {

// What diagram_probe.py reads from the picture: "svg" (nodes with their
// texts, edges, links) and "png" (width, height, inked share) for the
// formats the picture holds. Files are written below `dir`. Fails the
// current test when the reader fails.
Json ProbePicture(const Picture& picture, const std::filesystem::path& dir);

// The texts of each node of a probed SVG by the first of them (the table's
// name): Graphviz writes nodes in an order of its own.
std::map<std::string, Json> NodesByName(const Json& probe);

// What mermaid_check.mjs reads from `text` ("ok", "entities",
// "relationships", or "error"). Fails the current test when Node or the
// mermaid package cannot be run.
Json CheckMermaid(const std::string& text, const std::filesystem::path& dir);

}  // namespace vintrel::diagram::fixture
