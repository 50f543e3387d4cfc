#pragma once
// The worker threads of a framework: one answers asynchronous finds, the other plans
// routes, each on a framework copy of its own, made on the first request of its kind and
// stopped when the framework goes (the routing worker first).

namespace OrvalisCore {

class CFindWorker {
public:
    virtual ~CFindWorker() = default;
};

class CRouteWorker {
public:
    virtual ~CRouteWorker() = default;
};

}  // namespace OrvalisCore
