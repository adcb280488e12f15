// A device's GenICam description, any text: what the connection learns of it, and the category
// tree, come out without crashing, overflowing the stack or hanging, and keep to their bounds.
#include <arv.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>

#include "backends/aravis/DescriptionGraph.h"

namespace {

ArvGcFeatureNode* Lookup(ArvGc* genicam, const char* name) {
    ArvGcNode* node = arv_gc_get_node(genicam, name);
    return node != nullptr && ARV_IS_GC_FEATURE_NODE(node) != FALSE ? ARV_GC_FEATURE_NODE(node)
                                                                    : nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    ArvGc* genicam = arv_gc_new(nullptr, data, size);
    if (genicam == nullptr) {
        return 0;
    }
    const Orvix::Detail::DescriptionGraph graph(genicam);
    const auto tree =
        Orvix::Detail::CategoryTree([genicam](const char* name) { return Lookup(genicam, name); });
    std::set<ArvGcFeatureNode*> listed;
    for (const Orvix::Detail::TreeEntry& entry : tree) {
        // Each node once, no deeper than the bound.
        std::size_t depth = 1;
        for (char c : entry.category) {
            depth += c == '/' ? 1 : 0;
        }
        if (!listed.insert(entry.node).second || depth > Orvix::Detail::kMaxCategoryDepth ||
            (entry.cut && depth != Orvix::Detail::kMaxCategoryDepth)) {
            std::abort();
        }
        const char* name = arv_gc_feature_node_get_name(entry.node);
        if (name == nullptr) {
            continue;
        }
        const std::string* why = graph.Refusal(ARV_GC_NODE(entry.node));
        if (why != nullptr && why->find(name) == std::string::npos) {
            std::abort();
        }
        (void)graph.Users(name);
        // A chain of values ends, or comes back round.
        std::set<std::string> seen{name};
        for (const std::string* through = graph.ValueOf(name); through != nullptr;
             through = graph.ValueOf(*through)) {
            if (!seen.insert(*through).second) {
                break;
            }
        }
    }
    g_object_unref(genicam);
    return 0;
}
