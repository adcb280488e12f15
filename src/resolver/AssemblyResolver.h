// Makes the component modules loadable from this library's own directory when the runtime's own
// search misses them.
#pragma once

namespace Orvix::Resolver {

class AssemblyResolver {
  public:
    // Subscribes the handler to the current application domain's AssemblyResolve event, once
    // more for every resolver constructed; starts the runtime if it is not running yet.
    AssemblyResolver();
    // Leaves the subscription in place: the handler keeps no state, so any number of
    // subscriptions answer alike.
    ~AssemblyResolver() = default;
};

}  // namespace Orvix::Resolver
