#include "core/cpu_features.h"

#include <memory>

namespace orbex {

uint32_t CpuFeatures = 0;

namespace {

// The listener list is built, newest first, but never walked again: each
// unit calls its own listener once, right after adding it.
struct ListenerNode {
    CpuFeatureListener listener;
    std::unique_ptr<ListenerNode> next;
};
std::unique_ptr<ListenerNode> listeners;

}  // namespace

bool AddCpuFeatureListener(CpuFeatureListener listener) {
    listeners = std::make_unique<ListenerNode>(ListenerNode{listener, std::move(listeners)});
    return true;
}

void ResetCpuFeatureListeners() {
    // Unlinked one by one: a long list must not recurse in its destructor.
    while (listeners) listeners = std::move(listeners->next);
}

}  // namespace orbex
