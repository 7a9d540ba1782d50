#include "algo/centrality.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>

namespace korvane::algo {

namespace {

// Sources handed to a thread at a time, and the least work (edge visits) worth a second thread.
constexpr size_t kSourceBlock = 64;
constexpr size_t kWorkPerThread = 20'000'000;
// Brandes' searches run in separate arrays that are only added at the end, so a thread pays
// for itself sooner (about a millisecond of searching).
constexpr size_t kBrandesWorkPerThread = 2'000'000;

size_t thread_count_for(size_t work, size_t work_per_thread = kWorkPerThread) {
    size_t hardware = std::max(1u, std::thread::hardware_concurrency());
    return std::clamp<size_t>(work / work_per_thread, 1, hardware);
}

// Runs worker on `count` threads, the calling thread being one of them.
template <typename Worker>
void run_on_threads(Worker& worker, size_t count) {
    std::vector<std::jthread> helpers;
    for (size_t i = 1; i < count; ++i) helpers.emplace_back(worker);
    worker();
}

template <typename T>
NodeValues<T> in_node_order(const GraphSnapshot& g, const std::vector<T>& values) {
    NodeValues<T> result(g.node_count());
    for (Index i = 0; i < g.node_count(); ++i) result[i] = {g.node(i), values[i]};
    return result;
}

// Breadth-first search from s: number of nodes reached besides s and the sum of their hop
// distances. `depth` must be all -1 on entry and is left so.
std::pair<uint64_t, uint64_t> reach_and_distance_sum(const GraphSnapshot& g, Index s,
                                                     std::vector<int32_t>& depth,
                                                     std::vector<Index>& queue) {
    queue.clear();
    queue.push_back(s);
    depth[s] = 0;
    uint64_t sum = 0;
    for (size_t head = 0; head < queue.size(); ++head) {
        Index u = queue[head];
        for (Index v : g.out(u)) {
            if (depth[v] >= 0) continue;
            depth[v] = depth[u] + 1;
            sum += static_cast<uint64_t>(depth[v]);
            queue.push_back(v);
        }
    }
    for (Index u : queue) depth[u] = -1;
    return {queue.size() - 1, sum};
}

// Brandes' per-source state, reset only where the last search touched it.
struct BrandesState {
    explicit BrandesState(size_t n) : sigma(n, 0.0), delta(n, 0.0), depth(n, -1) {}
    std::vector<double> sigma;
    std::vector<double> delta;
    std::vector<int32_t> depth;
    std::vector<Index> order;  // BFS order; read backwards it is the stack
};

// Adds the dependencies of source s to score. Predecessors are found through the reverse
// CSR: the in-edges of w from nodes one hop closer, one per parallel edge.
void accumulate_from(const GraphSnapshot& g, Index s, BrandesState& st,
                     std::vector<double>& score) {
    st.order.clear();
    st.order.push_back(s);
    st.sigma[s] = 1.0;
    st.depth[s] = 0;
    for (size_t head = 0; head < st.order.size(); ++head) {
        Index v = st.order[head];
        int32_t next_depth = st.depth[v] + 1;
        for (Index w : g.out(v)) {
            if (st.depth[w] < 0) {
                st.depth[w] = next_depth;
                st.order.push_back(w);
            }
            if (st.depth[w] == next_depth) st.sigma[w] += st.sigma[v];
        }
    }
    for (size_t i = st.order.size(); i-- > 1;) {
        Index w = st.order[i];
        int32_t previous_depth = st.depth[w] - 1;
        double coefficient = st.delta[w] + 1.0;
        for (Index v : g.in(w)) {
            if (st.depth[v] == previous_depth) {
                st.delta[v] += coefficient * (st.sigma[v] / st.sigma[w]);
            }
        }
        score[w] += st.delta[w];
    }
    for (Index u : st.order) {
        st.sigma[u] = 0.0;
        st.delta[u] = 0.0;
        st.depth[u] = -1;
    }
}

}  // namespace

DegreeCentralityResult degree_centrality(const GraphSource& source) {
    auto snapshot = GraphSnapshot::of(source);
    const GraphSnapshot& g = *snapshot;
    const size_t n = g.node_count();
    std::vector<uint64_t> in(n, 0), out(n, 0), total(n, 0);
    for (Index u = 0; u < n; ++u) {
        out[u] = g.out_degree(u);
        for (Index v : g.out(u)) ++in[v];
    }
    for (Index u = 0; u < n; ++u) total[u] = in[u] + out[u];
    return {in_node_order(g, in), in_node_order(g, out), in_node_order(g, total)};
}

NodeValues<double> degree_centrality_normalized(const GraphSource& source) {
    NodeValues<uint64_t> total = degree_centrality(source).total_degree;
    const size_t n = total.size();
    NodeValues<double> result(n);
    for (size_t i = 0; i < n; ++i) {
        double score = n > 1 ? static_cast<double>(total[i].second) / static_cast<double>(n - 1)
                             : 0.0;
        result[i] = {total[i].first, score};
    }
    return result;
}

// Each node's score depends on its own search only, so the searches are spread over a few
// threads without changing any result.
NodeValues<double> closeness_centrality(const GraphSource& source, bool wf_improved) {
    auto snapshot = GraphSnapshot::of(source);
    const GraphSnapshot& g = *snapshot;
    const size_t n = g.node_count();
    std::vector<double> score(n, 0.0);
    if (n <= 1) return in_node_order(g, score);
    std::atomic<size_t> next_block{0};
    auto worker = [&] {
        std::vector<int32_t> depth(n, -1);
        std::vector<Index> queue;
        for (size_t block; (block = next_block.fetch_add(kSourceBlock)) < n;) {
            for (size_t s = block; s < std::min(n, block + kSourceBlock); ++s) {
                auto [reached, sum] = reach_and_distance_sum(g, static_cast<Index>(s), depth, queue);
                if (reached == 0 || sum == 0) continue;
                double r = static_cast<double>(reached);
                double closeness = r / static_cast<double>(sum);
                score[s] = wf_improved ? (r / static_cast<double>(n - 1)) * closeness : closeness;
            }
        }
    };
    run_on_threads(worker, thread_count_for(n * (g.edge_count() + n)));
    return in_node_order(g, score);
}

// Each thread sums its own sources' dependencies; the sources are dealt out in fixed blocks
// (block b to thread b mod count) and the partial sums added in thread order, so a run's
// result does not depend on how the threads were scheduled.
NodeValues<double> betweenness_centrality(const GraphSource& source, bool normalized,
                                          size_t threads) {
    auto snapshot = GraphSnapshot::of(source, /*with_reverse=*/true);
    const GraphSnapshot& g = *snapshot;
    const size_t n = g.node_count();
    std::vector<double> score(n, 0.0);
    if (n < 3) return in_node_order(g, score);
    // Each search walks the edges twice (forward, then back over the in-lists).
    const size_t work = 2 * n * (g.edge_count() + n);
    const size_t count =
        std::min(n, threads != 0 ? threads : thread_count_for(work, kBrandesWorkPerThread));
    std::vector<std::vector<double>> partial(count);
    auto sum_sources = [&](size_t part) {
        BrandesState state(n);
        std::vector<double> sums(n, 0.0);
        for (size_t block = part * kSourceBlock; block < n; block += count * kSourceBlock) {
            for (size_t s = block; s < std::min(n, block + kSourceBlock); ++s) {
                accumulate_from(g, static_cast<Index>(s), state, sums);
            }
        }
        partial[part] = std::move(sums);
    };
    {
        std::vector<std::jthread> helpers;
        for (size_t part = 1; part < count; ++part) helpers.emplace_back(sum_sources, part);
        sum_sources(0);
    }
    for (const auto& sums : partial) {
        for (size_t i = 0; i < n; ++i) score[i] += sums[i];
    }
    if (normalized) {
        double scale = 2.0 / static_cast<double>(uint64_t{n - 1} * uint64_t{n - 2});
        for (double& x : score) x *= scale;
    }
    return in_node_order(g, score);
}

// Pull form of the power iteration: next[t] gathers the shares of its in-neighbours in
// ascending source order, the same additions in the same order as pushing from each source.
NodeValues<double> pagerank(const GraphSource& source, double damping, uint64_t max_iterations,
                            double tolerance) {
    auto snapshot = GraphSnapshot::of(source, /*with_reverse=*/true);
    const GraphSnapshot& g = *snapshot;
    const size_t n = g.node_count();
    if (n == 0) return {};
    const double count = static_cast<double>(n);
    std::vector<Index> dangling;
    for (Index j = 0; j < n; ++j) {
        if (g.out_degree(j) == 0) dangling.push_back(j);
    }
    std::vector<double> rank(n, 1.0 / count), next(n), share(n, 0.0);
    for (uint64_t iteration = 0; iteration < max_iterations; ++iteration) {
        double dangling_sum = 0.0;
        for (Index d : dangling) dangling_sum += rank[d];
        double base = (1.0 - damping) / count + (damping * dangling_sum) / count;
        for (Index j = 0; j < n; ++j) {
            size_t c = g.out_degree(j);
            if (c > 0) share[j] = (damping * rank[j]) / static_cast<double>(c);
        }
        double diff = 0.0;
        for (Index t = 0; t < n; ++t) {
            double value = base;
            for (Index j : g.in(t)) value += share[j];
            next[t] = value;
            double change = std::fabs(rank[t] - value);
            if (change > diff) diff = change;  // a NaN change is ignored
        }
        std::swap(rank, next);
        if (diff < tolerance) break;
    }
    return in_node_order(g, rank);
}

}  // namespace korvane::algo
