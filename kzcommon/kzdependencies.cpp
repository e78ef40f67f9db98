#include "kzdependencies.h"

#include <algorithm>
#include <sstream>

KZDependenciesBase::~KZDependenciesBase() = default;

std::string KZDependenciesBase::describe(bool full) const
{
    std::ostringstream out;
    describe(out, full);
    return out.str();
}

KZDependenciesBase::VertexList KZDependenciesBase::topo_sort(size_t vertices, const EdgeList& edges) const
{
    // Ordered successor sets: an edge given twice counts once, and successors
    // are searched in ascending number.
    std::vector<std::set<size_t>> successors(vertices);
    for (const auto& [from, to] : edges)
    {
        successors[from].insert(to);
    }

    enum Mark
    {
        UNREACHED,
        ON_PATH, // started, not finished
        FINISHED
    };
    std::vector<Mark> marks(vertices, UNREACHED);
    VertexList finished;
    finished.reserve(vertices);
    // The current search path, each vertex with its next successor to try.
    std::vector<std::pair<size_t, std::set<size_t>::const_iterator>> path;

    for (size_t root = 0; root < vertices; ++root)
    {
        if (marks[root] != UNREACHED) continue;
        marks[root] = ON_PATH;
        path.emplace_back(root, successors[root].begin());
        while (!path.empty())
        {
            auto& [vertex, next] = path.back();
            if (next == successors[vertex].end())
            {
                marks[vertex] = FINISHED;
                finished.push_back(vertex);
                path.pop_back();
                continue;
            }
            const size_t successor = *next++;
            if (marks[successor] == ON_PATH)
            {
                KZ_THROW(Cycle("KZDependencies cycle: The graph must be a DAG.\n" + describe(false)));
            }
            if (marks[successor] == UNREACHED)
            {
                marks[successor] = ON_PATH;
                path.emplace_back(successor, successors[successor].begin());
            }
        }
    }
    std::reverse(finished.begin(), finished.end());
    return finished;
}
