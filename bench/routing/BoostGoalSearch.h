#pragma once
// Boost.Graph's shortest-path searches stopped when the goal comes up: the outside
// reference beside which the routers' point-to-point benchmarks run.

#include <boost/graph/adjacency_list.hpp>
#include <boost/graph/dijkstra_shortest_paths.hpp>
#include <cstdint>
#include <functional>
#include <vector>

namespace BenchRouting {

using BoostGraph = boost::adjacency_list<boost::vecS, boost::vecS, boost::directedS, boost::no_property,
                                         boost::property<boost::edge_weight_t, uint64_t>>;

struct FoundGoal {};

// Ends a Dijkstra (Base boost::default_dijkstra_visitor) or A* search (boost::default_astar_visitor)
// by throwing FoundGoal when the goal is examined.
template <class Base>
class GoalVisitor : public Base {
public:
    explicit GoalVisitor(size_t goal) : iGoal(goal) {}
    void examine_vertex(size_t v, const BoostGraph&) const {
        if (v == iGoal) throw FoundGoal();
    }

private:
    size_t iGoal;
};

// Dijkstra from a until b comes up; distance and previous hold a value per vertex.
inline void BoostDijkstraToGoal(const BoostGraph& graph, size_t a, size_t b, std::vector<uint64_t>& distance,
                                std::vector<size_t>& previous) {
    try {
        boost::dijkstra_shortest_paths(graph, a,
                                       boost::visitor(GoalVisitor<boost::default_dijkstra_visitor>(b))
                                           .distance_map(distance.data())
                                           .predecessor_map(previous.data())
                                           .distance_inf(UINT64_MAX)
                                           .distance_compare(std::less<uint64_t>()));
    } catch (const FoundGoal&) {
    }
}

}  // namespace BenchRouting
