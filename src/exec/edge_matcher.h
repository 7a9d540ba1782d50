// EdgeMatcher: the edges an expand follows from one node: a direction and an optional list of
// edge type ids (any of them matches). Types are resolved at planning time; a listed type no
// edge ever carried is dropped, and a list left empty by that matches nothing; a list naming
// every type the store knows is planned as any type. Both directions visit a self-loop once.
#pragma once

#include <algorithm>
#include <vector>

#include "storage/read_view.h"

namespace korvane::exec {

struct EdgeMatcher {
    Direction direction = Direction::Outgoing;
    bool any_type = true;
    std::vector<uint32_t> types;

    // f(EdgeId, neighbour NodeId) for each matching edge, in adjacency order.
    // Both directions meet a self-loop once, not once per direction.
    template <typename F>
    void for_each(const ReadView& view, NodeId node, F&& f) const {
        if (direction == Direction::Both) {
            for_each_in(view, node, Direction::Outgoing, f);
            for_each_in(view, node, Direction::Incoming, [&](EdgeId edge, NodeId neighbour) {
                if (neighbour != node) f(edge, neighbour);
            });
            return;
        }
        for_each_in(view, node, direction, f);
    }

private:
    template <typename F>
    void for_each_in(const ReadView& view, NodeId node, Direction way, F&& f) const {
        if (any_type) {
            view.for_each_edge(node, way, f);
            return;
        }
        if (types.empty()) return;
        view.for_each_edge(node, way, [&](EdgeId edge, NodeId neighbour) {
            const EdgeSlot* slot = view.edge(edge);
            if (slot && std::find(types.begin(), types.end(), slot->type_id) != types.end()) {
                f(edge, neighbour);
            }
        });
    }
};

}  // namespace korvane::exec
