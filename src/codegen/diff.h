// Line differences between two texts, written as a unified diff.
//
// The comparison is Myers' O((N+M)D) algorithm in its linear-space form
// (the middle snake, divide and conquer), so two large files cost memory in
// proportion to their lines, never to the product of their lengths. Lines
// found in only one of the texts are taken out before the search: they are
// changed in every script, and a file rewritten from top to bottom then costs
// no search at all. A search that grows very expensive settles for a good
// split instead of the best one (the script stays correct, maybe longer).
//
// Depends on nothing of ours.
#pragma once

#include <string>
#include <string_view>

namespace vintrel::codegen {

// The unified diff turning `before` into `after`: a "--- beforeName" and a
// "+++ afterName" line, then hunks "@@ -l,s +l,s @@" with `context` unchanged
// lines around each change (hunks closer than twice that are joined). Lines
// are compared with their line feed, and a last line without one is
// followed by "\ No newline at end of file", as patch(1) reads it. Equal
// texts give the empty text.
std::string UnifiedDiff(std::string_view before, std::string_view after, std::string_view beforeName,
                        std::string_view afterName, int context = 3);

}  // namespace vintrel::codegen
