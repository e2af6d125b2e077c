#include "App/Lists/ListDiff.h"

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <vector>

namespace murvane::ListDiff {

namespace {

// Furthest-reaching x on each diagonal k = x - y, stored at k + offset; -1 where none is reached.
using Frontier = std::vector<qsizetype>;

struct Step {
    qsizetype fromDiagonal;
    qsizetype x; // where the step lands, before the diagonal run that follows it
};

// The step onto diagonal k in this round: down from k + 1 (an insertion) or right from k - 1
// (a removal), whichever reaches further and stays inside the n × m grid. Forward search and
// backtracking both ask here, so they agree.
std::optional<Step> stepOnto(const Frontier &previous, qsizetype offset, qsizetype k, qsizetype n, qsizetype m)
{
    const auto inGrid = [&](qsizetype x) { return x <= n && x - k >= 0 && x - k <= m; };
    std::optional<Step> best;
    if (const qsizetype down = previous[std::size_t(k + 1 + offset)]; down >= 0 && inGrid(down))
        best = Step{k + 1, down};
    if (const qsizetype fromRight = previous[std::size_t(k - 1 + offset)]; fromRight >= 0 && inGrid(fromRight + 1)) {
        if (!best || fromRight + 1 > best->x)
            best = Step{k - 1, fromRight + 1};
    }
    return best;
}

// A single edit of the script, at the grid point it starts from.
struct Edit {
    qsizetype x;
    qsizetype y;
    bool insertion;
};

// The edits of a shortest script for the middle part, in order; none when it needs more than limit.
std::optional<std::vector<Edit>> shortestScript(qsizetype n, qsizetype m, qsizetype limit,
                                                const std::function<bool(qsizetype, qsizetype)> &same)
{
    const qsizetype offset = limit + 1;
    std::vector<Frontier> rounds;
    Frontier frontier(std::size_t(2 * offset + 1), -1);

    const auto slide = [&](qsizetype x, qsizetype k) {
        while (x < n && x - k < m && same(x, x - k))
            ++x;
        return x;
    };

    frontier[std::size_t(offset)] = slide(0, 0);
    rounds.push_back(frontier);
    qsizetype found = frontier[std::size_t(offset)] >= n && n == m ? 0 : -1;
    for (qsizetype d = 1; found < 0 && d <= limit; ++d) {
        const Frontier previous = rounds.back();
        for (qsizetype k = -d; k <= d; k += 2) {
            const std::optional<Step> step = stepOnto(previous, offset, k, n, m);
            frontier[std::size_t(k + offset)] = step ? slide(step->x, k) : -1;
            if (step && frontier[std::size_t(k + offset)] == n && n - k == m)
                found = d;
        }
        rounds.push_back(frontier);
    }
    if (found < 0)
        return std::nullopt;

    std::vector<Edit> edits;
    qsizetype x = n;
    qsizetype y = m;
    for (qsizetype d = found; d > 0; --d) {
        const qsizetype k = x - y;
        const Step step = *stepOnto(rounds[std::size_t(d - 1)], offset, k, n, m);
        const qsizetype fromX = rounds[std::size_t(d - 1)][std::size_t(step.fromDiagonal + offset)];
        const qsizetype fromY = fromX - step.fromDiagonal;
        edits.push_back({fromX, fromY, step.fromDiagonal == k + 1});
        x = fromX;
        y = fromY;
    }
    std::reverse(edits.begin(), edits.end());
    return edits;
}

} // namespace

QList<Hunk> hunks(qsizetype oldSize, qsizetype newSize, const std::function<bool(qsizetype, qsizetype)> &same,
                  qsizetype maxEdits)
{
    const qsizetype shorter = std::min(oldSize, newSize);
    qsizetype head = 0;
    while (head < shorter && same(head, head))
        ++head;
    qsizetype tail = 0;
    while (tail < shorter - head && same(oldSize - 1 - tail, newSize - 1 - tail))
        ++tail;
    const qsizetype n = oldSize - head - tail;
    const qsizetype m = newSize - head - tail;
    if (n == 0 && m == 0)
        return {};
    const Hunk whole{head, n, head, m};
    // No script is shorter than the difference in length: past the limit, skip the search.
    if (n == 0 || m == 0 || std::abs(n - m) > maxEdits)
        return {whole};

    const auto script = shortestScript(n, m, std::min(maxEdits, n + m),
                                       [&](qsizetype i, qsizetype j) { return same(head + i, head + j); });
    if (!script)
        return {whole};

    // Edits that follow one another without an equal row between them form one hunk.
    QList<Hunk> result;
    qsizetype x = -1;
    qsizetype y = -1;
    for (const Edit &edit : *script) {
        if (result.isEmpty() || edit.x != x || edit.y != y)
            result.append(Hunk{head + edit.x, 0, head + edit.y, 0});
        Hunk &hunk = result.last();
        if (edit.insertion)
            ++hunk.newCount;
        else
            ++hunk.oldCount;
        x = edit.x + (edit.insertion ? 0 : 1);
        y = edit.y + (edit.insertion ? 1 : 0);
    }
    return result;
}

} // namespace murvane::ListDiff
