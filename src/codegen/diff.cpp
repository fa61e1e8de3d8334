// Myers' line difference in linear space and its unified-diff text (see diff.h).
#include "codegen/diff.h"

#include <algorithm>
#include <cstddef>
#include <unordered_map>
#include <vector>

namespace vintrel::codegen {

namespace {

using Idx = std::ptrdiff_t;

// The lines of `text`, each with its line feed; the last one may lack it.
std::vector<std::string_view> SplitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    end = end == std::string_view::npos ? text.size() : end + 1;
    lines.push_back(text.substr(start, end - start));
    start = end;
  }
  return lines;
}

// The search for a shortest edit script between two lists of line numbers
// (equal lines share a number). It marks the lines the script removes from
// `a` and adds from `b`; the unmarked lines of both, in order, are the common
// subsequence.
class Search {
 public:
  Search(const std::vector<int>& a, const std::vector<int>& b, std::vector<char>& removed, std::vector<char>& added)
      : a_(a), b_(b), removed_(removed), added_(added) {
    Idx max = (static_cast<Idx>(a.size() + b.size()) + 1) / 2 + 1;
    forward_.assign(2 * max + 2, -1);
    backward_.assign(2 * max + 2, -1);
    // Past this many edits on one split the search takes the furthest point
    // reached instead of the best: about the square root of the size, and
    // never fewer than a thousand edits.
    Idx size = static_cast<Idx>(a.size() + b.size());
    limit_ = 1;
    for (Idx s = size; s > 0; s >>= 2) limit_ <<= 1;
    limit_ = std::max<Idx>(limit_, 1024);
  }

  // Marks the edits turning a[a0, a1) into b[b0, b1).
  void Compare(Idx a0, Idx a1, Idx b0, Idx b1) {
    while (a0 < a1 && b0 < b1 && a_[a0] == b_[b0]) ++a0, ++b0;
    while (a0 < a1 && b0 < b1 && a_[a1 - 1] == b_[b1 - 1]) --a1, --b1;
    if (a0 == a1 || b0 == b1) {
      std::fill(removed_.begin() + a0, removed_.begin() + a1, 1);
      std::fill(added_.begin() + b0, added_.begin() + b1, 1);
      return;
    }
    auto [x, y] = Split(a0, a1, b0, b1);
    if ((x == 0 && y == 0) || (x == a1 - a0 && y == b1 - b0)) {
      // No split that makes both halves smaller: everything here changed.
      std::fill(removed_.begin() + a0, removed_.begin() + a1, 1);
      std::fill(added_.begin() + b0, added_.begin() + b1, 1);
      return;
    }
    Compare(a0, a0 + x, b0, b0 + y);
    Compare(a0 + x, a1, b0 + y, b1);
  }

 private:
  struct Point {
    Idx x, y;
  };

  // A point (relative to a0, b0) on a shortest path through the middle of
  // the edit graph: the end of the forward path where it meets the backward
  // one. Both ranges are non-empty and differ at both ends.
  Point Split(Idx a0, Idx a1, Idx b0, Idx b1) {
    const Idx n = a1 - a0, m = b1 - b0;
    const Idx delta = n - m;
    const bool front = (delta & 1) != 0;  // odd: the forward search finds the meeting
    const Idx maxD = (n + m + 1) / 2;
    const Idx off = maxD + 1;
    std::fill(forward_.begin(), forward_.begin() + 2 * off + 1, -1);
    std::fill(backward_.begin(), backward_.begin() + 2 * off + 1, -1);
    forward_[off + 1] = 0;
    backward_[off + 1] = 0;
    // Diagonals that left the graph are not walked again.
    Idx fStart = 0, fEnd = 0, bStart = 0, bEnd = 0;
    for (Idx d = 0; d <= maxD; ++d) {
      for (Idx k = -d + fStart; k <= d - fEnd; k += 2) {
        Idx x = (k == -d || (k != d && forward_[off + k - 1] < forward_[off + k + 1])) ? forward_[off + k + 1]
                                                                                     : forward_[off + k - 1] + 1;
        Idx y = x - k;
        while (x < n && y < m && a_[a0 + x] == b_[b0 + y]) ++x, ++y;
        forward_[off + k] = x;
        if (x > n) {
          fEnd += 2;
        } else if (y > m) {
          fStart += 2;
        } else if (front) {
          Idx kb = off + delta - k;
          if (kb >= 0 && kb < 2 * off + 1 && backward_[kb] != -1 && x >= n - backward_[kb]) return {x, y};
        }
      }
      for (Idx k = -d + bStart; k <= d - bEnd; k += 2) {
        Idx x = (k == -d || (k != d && backward_[off + k - 1] < backward_[off + k + 1])) ? backward_[off + k + 1]
                                                                                       : backward_[off + k - 1] + 1;
        Idx y = x - k;
        while (x < n && y < m && a_[a1 - 1 - x] == b_[b1 - 1 - y]) ++x, ++y;
        backward_[off + k] = x;
        if (x > n) {
          bEnd += 2;
        } else if (y > m) {
          bStart += 2;
        } else if (!front) {
          Idx kf = off + delta - k;
          if (kf >= 0 && kf < 2 * off + 1 && forward_[kf] != -1) {
            Idx fx = forward_[kf];
            Idx fy = fx - (kf - off);
            if (fx >= n - x) return {fx, fy};
          }
        }
      }
      if (d >= limit_) return Furthest(d, off, n, m);
    }
    return {0, 0};  // not reached: the paths meet by d = maxD
  }

  // The point of the forward search furthest from the start after `d` edits.
  Point Furthest(Idx d, Idx off, Idx n, Idx m) const {
    Point best{0, 0};
    for (Idx k = -d; k <= d; k += 2) {
      Idx x = forward_[off + k];
      Idx y = x - k;
      if (x < 0 || x > n || y < 0 || y > m) continue;
      if (x + y > best.x + best.y) best = {x, y};
    }
    return best;
  }

  const std::vector<int>& a_;
  const std::vector<int>& b_;
  std::vector<char>& removed_;
  std::vector<char>& added_;
  std::vector<Idx> forward_, backward_;
  Idx limit_ = 0;
};

// One line of the script: ' ' kept, '-' removed, '+' added, with the
// positions in both texts where it stands.
struct Edit {
  char op;
  Idx a;
  Idx b;
};

// Marks the lines of `before` removed and of `after` added by a short script.
void MarkChanges(const std::vector<std::string_view>& before, const std::vector<std::string_view>& after,
                 std::vector<char>& removed, std::vector<char>& added) {
  std::unordered_map<std::string_view, int> ids;
  std::vector<int> countA, countB;
  auto idOf = [&](std::string_view line) {
    auto [it, fresh] = ids.emplace(line, static_cast<int>(ids.size()));
    if (fresh) countA.push_back(0), countB.push_back(0);
    return it->second;
  };
  std::vector<int> idA, idB;
  idA.reserve(before.size());
  idB.reserve(after.size());
  for (auto line : before) ++countA[idA.emplace_back(idOf(line))];
  for (auto line : after) ++countB[idB.emplace_back(idOf(line))];

  // A line without a partner on the other side is changed in every script.
  std::vector<int> a, b;
  std::vector<Idx> fromA, fromB;
  for (std::size_t i = 0; i < idA.size(); ++i) {
    if (countB[idA[i]] == 0) removed[i] = 1;
    else a.push_back(idA[i]), fromA.push_back(static_cast<Idx>(i));
  }
  for (std::size_t j = 0; j < idB.size(); ++j) {
    if (countA[idB[j]] == 0) added[j] = 1;
    else b.push_back(idB[j]), fromB.push_back(static_cast<Idx>(j));
  }
  std::vector<char> removedHere(a.size(), 0), addedHere(b.size(), 0);
  Search(a, b, removedHere, addedHere).Compare(0, static_cast<Idx>(a.size()), 0, static_cast<Idx>(b.size()));
  for (std::size_t i = 0; i < a.size(); ++i)
    if (removedHere[i]) removed[fromA[i]] = 1;
  for (std::size_t j = 0; j < b.size(); ++j)
    if (addedHere[j]) added[fromB[j]] = 1;
}

// The script in reading order: within each change, removals before additions.
std::vector<Edit> Script(const std::vector<char>& removed, const std::vector<char>& added) {
  std::vector<Edit> edits;
  Idx i = 0, j = 0;
  const Idx n = static_cast<Idx>(removed.size()), m = static_cast<Idx>(added.size());
  while (i < n || j < m) {
    while (i < n && removed[i]) edits.push_back({'-', i++, j});
    while (j < m && added[j]) edits.push_back({'+', i, j++});
    if (i < n && j < m) edits.push_back({' ', i++, j++});
  }
  return edits;
}

// "l,s" of a hunk header; "l" alone for one line, the line before for none.
std::string Range(Idx first, Idx count) {
  if (count == 1) return std::to_string(first + 1);
  return std::to_string(count == 0 ? first : first + 1) + "," + std::to_string(count);
}

void AppendLine(std::string& out, char op, std::string_view line) {
  out += op;
  out.append(line);
  if (line.empty() || line.back() != '\n') out += "\n\\ No newline at end of file\n";
}

}  // namespace

std::string UnifiedDiff(std::string_view before, std::string_view after, std::string_view beforeName,
                        std::string_view afterName, int context) {
  if (before == after) return "";
  const Idx ctx = std::max(context, 0);
  auto a = SplitLines(before);
  auto b = SplitLines(after);
  std::vector<char> removed(a.size(), 0), added(b.size(), 0);
  MarkChanges(a, b, removed, added);
  std::vector<Edit> edits = Script(removed, added);

  std::string out;
  out.append("--- ").append(beforeName).append("\n+++ ").append(afterName).append("\n");
  const Idx n = static_cast<Idx>(edits.size());
  Idx k = 0;
  while (k < n) {
    Idx change = k;
    while (change < n && edits[change].op == ' ') ++change;
    if (change == n) break;
    Idx start = std::max(k, change - ctx);
    Idx end;
    for (;;) {
      Idx afterChange = change;
      while (afterChange < n && edits[afterChange].op != ' ') ++afterChange;
      Idx next = afterChange;
      while (next < n && edits[next].op == ' ') ++next;
      if (next < n && next - afterChange <= 2 * ctx) {
        change = next;
        continue;
      }
      end = std::min(n, afterChange + ctx);
      break;
    }
    Idx countA = 0, countB = 0;
    for (Idx e = start; e < end; ++e) {
      if (edits[e].op != '+') ++countA;
      if (edits[e].op != '-') ++countB;
    }
    out += "@@ -" + Range(edits[start].a, countA) + " +" + Range(edits[start].b, countB) + " @@\n";
    for (Idx e = start; e < end; ++e)
      AppendLine(out, edits[e].op, edits[e].op == '+' ? b[edits[e].b] : a[edits[e].a]);
    k = end;
  }
  return out;
}

}  // namespace vintrel::codegen
