/*
 * Turns a GenICam description into a directed graph of what evaluating a node leads to, and
 * derives from it a refusal message for nodes that sit on a reference cycle, lead to one, or start
 * too long a chain. The constructor does the work once: Collect walks the document and fills the
 * graph together with the maps of users and pValue targets, then Refusals analyses the finished
 * graph. The query methods afterwards only look up those results and answer null when there is
 * nothing to report. CategoryTree is independent of the graph and flattens the category hierarchy
 * through a caller-supplied lookup.
 */
#include "backends/aravis/DescriptionGraph.h"

#include <algorithm>
#include <set>
#include <utility>

namespace Orvix::Detail {

// Lets a C string that may be null go straight into std::string or std::string_view, neither of
// which may be built from null.
const char* Text(const char* text) { return text != nullptr ? text : ""; }

// The result is a view into the caller's characters, so it must not outlive them. For "  A1 " the
// first kept index is 2 and the last is 3, giving length 2; blank text gives an empty view.
std::string_view Trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

namespace {

std::string NameOf(ArvGcNode* node) {
    return ARV_IS_GC_FEATURE_NODE(node) != FALSE
               ? std::string(Text(arv_gc_feature_node_get_name(ARV_GC_FEATURE_NODE(node))))
               : std::string(Text(arv_dom_node_get_node_name(ARV_DOM_NODE(node))));
}

// Whether Aravis follows the pointer when it evaluates the node that holds it: a category's list,
// a selector's selected features and an invalidator's change count are only read.
bool Evaluated(ArvGcPropertyNode* property) {
    const ArvGcPropertyNodeType type = arv_gc_property_node_get_node_type(property);
    // Relies on the order of the enumeration: the property types that hold a literal come before
    // this marker and the pointer types after it.
    return type > ARV_GC_PROPERTY_NODE_TYPE_P_UNKNONW &&
           type != ARV_GC_PROPERTY_NODE_TYPE_P_FEATURE &&
           type != ARV_GC_PROPERTY_NODE_TYPE_P_SELECTED &&
           type != ARV_GC_PROPERTY_NODE_TYPE_P_INVALIDATOR;
}

// At most this many names of a cycle in a message.
constexpr std::size_t kNamesShown = 8;

// Holds the graph while it is built: a node's vertex number is its position in m_nodes, and
// m_edges has the same length, with the outgoing references of that vertex at the same position.
// The nodes are borrowed from the document.
class Builder {
  public:
    explicit Builder(ArvGc* genicam) : m_genicam(genicam) {}

    // Every feature node of the document, each with what its evaluation follows.
    void Collect(std::map<std::string, std::vector<ArvGcFeatureNode*>, std::less<>>& users,
                 std::map<std::string, std::string, std::less<>>& valueOf) {
        ArvDomElement* root = arv_dom_document_get_document_element(ARV_DOM_DOCUMENT(m_genicam));
        if (root == nullptr) {
            return;
        }
        // An element, the feature node it lies within (-1 for none), and whether that one lies
        // within no other.
        struct Pending {
            ArvDomNode* element;
            int owner;
            bool topLevel;
        };
        // An explicit stack replaces recursion, so the nesting depth of a description cannot
        // exhaust the call stack.
        std::vector<Pending> pending;
        const auto children = [&pending](ArvDomNode* parent, int owner, bool topLevel) {
            const std::size_t first = pending.size();
            for (ArvDomNode* child = arv_dom_node_get_first_child(parent); child != nullptr;
                 child = arv_dom_node_get_next_sibling(child)) {
                pending.push_back({child, owner, topLevel});
            }
            // Only the newly added children are reversed. The stack pops from the back, so
            // children A, B, C are stored as C, B, A and visited in document order.
            std::reverse(pending.begin() + static_cast<std::ptrdiff_t>(first), pending.end());
        };
        children(ARV_DOM_NODE(root), -1, true);
        while (!pending.empty()) {
            const Pending current = pending.back();
            pending.pop_back();
            ArvDomNode* element = current.element;
            if (ARV_IS_GC_FEATURE_NODE(element) != FALSE) {
                // The node may already have a number, because an earlier pointer to it can reach
                // Vertex before the walk does.
                const int self = Vertex(ARV_GC_NODE(element));
                if (current.owner >= 0) {
                    ArvGcNode* owner = m_nodes[static_cast<std::size_t>(current.owner)];
                    // A structure's entry is read through its register; an enumeration's value
                    // is checked against its entries' availability.
                    if (ARV_IS_GC_STRUCT_ENTRY_NODE(element) != FALSE) {
                        // The edge runs against the nesting here, from the inner entry to the
                        // enclosing register; for an enumeration it runs with it.
                        m_edges[static_cast<std::size_t>(self)].push_back(current.owner);
                    } else if (ARV_IS_GC_ENUMERATION(owner) != FALSE) {
                        m_edges[static_cast<std::size_t>(current.owner)].push_back(self);
                    }
                }
                // A feature node nested in another one passes on false, which keeps its properties
                // out of the users and pValue maps while their edges are still recorded.
                children(element, self, current.owner < 0);
            } else if (current.owner < 0) {
                // A group of nodes, or what Aravis made of an unknown element.
                children(element, -1, true);
            } else if (ARV_IS_GC_PROPERTY_NODE(element) != FALSE) {
                Link(ARV_GC_PROPERTY_NODE(element), current.owner, current.topLevel, users,
                     valueOf);
            }
        }
    }

    // Tarjan's strongly connected components, with an explicit stack; components come out
    // with what they refer to first, so that one pass settles each from its successors.
    std::unordered_map<ArvGcNode*, std::string> Refusals() {
        // Collect must have finished by now: the arrays below are sized once and indexed by vertex
        // number.
        const std::size_t count = m_nodes.size();
        std::vector<int> index(count, -1);
        std::vector<int> low(count, 0);
        std::vector<int> component(count, -1);
        std::vector<bool> onStack(count, false);
        std::vector<int> stack;
        struct Frame {
            int vertex;
            std::size_t next;
        };
        std::vector<Frame> frames;
        std::vector<std::vector<int>> members;
        int counter = 0;
        for (std::size_t start = 0; start < count; ++start) {
            if (index[start] >= 0) {
                continue;
            }
            const auto enter = [&](int v) {
                // low starts at the vertex's own visiting number and drops when a path leads back
                // to an earlier vertex that is still on the stack.
                index[v] = low[v] = counter++;
                stack.push_back(v);
                onStack[v] = true;
                frames.push_back({v, 0});
            };
            enter(static_cast<int>(start));
            while (!frames.empty()) {
                const int v = frames.back().vertex;
                if (frames.back().next < m_edges[v].size()) {
                    // The position is advanced before entering w, since enter may reallocate
                    // frames; on return to v the scan resumes at the following edge.
                    const int w = m_edges[v][frames.back().next++];
                    if (index[w] < 0) {
                        // A visited vertex that has left the stack belongs to a completed
                        // component, so it must not lower low[v].
                        enter(w);
                    } else if (onStack[w]) {
                        low[v] = std::min(low[v], index[w]);
                    }
                    continue;
                }
                frames.pop_back();
                if (!frames.empty()) {
                    const int parent = frames.back().vertex;
                    // Stands in for the return from a recursive call: what the child could reach,
                    // its parent can reach too.
                    low[parent] = std::min(low[parent], low[v]);
                }
                // Nothing below v reached anything older, so v and all that lies above it on the
                // stack form one component. With A -> B -> C -> B, the component {B, C} closes
                // first and {A} after it.
                if (low[v] == index[v]) {
                    const int id = static_cast<int>(members.size());
                    members.emplace_back();
                    int w = -1;
                    do {
                        w = stack.back();
                        stack.pop_back();
                        onStack[w] = false;
                        component[w] = id;
                        members.back().push_back(w);
                    } while (w != v);
                }
            }
        }

        // Per component: the cycle it is on or refers to (-1 for none), and the longest chain
        // of references from it.
        const std::size_t components = members.size();
        std::vector<int> cycleOf(components, -1);
        std::vector<std::size_t> height(components, 1);
        std::vector<std::string> cycleText(components);
        for (std::size_t c = 0; c < components; ++c) {
            const int v = members[c].front();
            // A single vertex can still be a cycle if it refers to itself; the edge scan below
            // catches that case.
            bool cyclic = members[c].size() > 1;
            for (int member : members[c]) {
                for (int w : m_edges[member]) {
                    const int other = component[w];
                    if (other == static_cast<int>(c)) {
                        cyclic = true;
                    } else {
                        // The first cycle found among the references is kept for the message.
                        // Since components are numbered successors first, the values of other are
                        // already final.
                        if (cycleOf[other] >= 0 && cycleOf[c] < 0) {
                            cycleOf[c] = cycleOf[other];
                        }
                        // Height counts nodes, the starting one included: in A -> B -> C, C has 1,
                        // B has 2 and A has 3.
                        height[c] = std::max(height[c], height[other] + 1);
                    }
                }
            }
            if (cyclic) {
                // Overrides a cycle inherited from a reference, so members of a cycle are reported
                // with their own.
                cycleOf[c] = static_cast<int>(c);
                cycleText[c] = CycleThrough(v, component);
            }
        }

        std::unordered_map<ArvGcNode*, std::string> refusals;
        for (std::size_t v = 0; v < count; ++v) {
            const auto c = static_cast<std::size_t>(component[v]);
            const std::string name = NameOf(m_nodes[v]);
            // Cycles are tested before length because height treats a whole component as one step
            // and so says little about a chain that enters a cycle.
            if (cycleOf[c] == static_cast<int>(c)) {
                refusals.emplace(
                    m_nodes[v],
                    name + " refers back to itself, on the reference cycle " + cycleText[c]);
            } else if (cycleOf[c] >= 0) {
                refusals.emplace(m_nodes[v], name + " refers to the reference cycle " +
                                                 cycleText[static_cast<std::size_t>(cycleOf[c])]);
            } else if (height[c] > kMaxReferenceDepth) {
                refusals.emplace(m_nodes[v], name + " refers through a chain of more than " +
                                                 std::to_string(kMaxReferenceDepth) + " nodes");
            }
        }
        return refusals;
    }

  private:
    // Numbers a node on first sight and returns the same number afterwards. m_nodes and m_edges
    // must grow together here, or the numbers would no longer match both.
    int Vertex(ArvGcNode* node) {
        const auto [found, added] = m_index.emplace(node, static_cast<int>(m_nodes.size()));
        if (added) {
            m_nodes.push_back(node);
            m_edges.emplace_back();
        }
        return found->second;
    }

    void Link(ArvGcPropertyNode* property, int owner, bool topLevel,
              std::map<std::string, std::vector<ArvGcFeatureNode*>, std::less<>>& users,
              std::map<std::string, std::string, std::less<>>& valueOf) {
        ArvGcNode* target = arv_gc_property_node_get_linked_node(property);
        if (target != nullptr && Evaluated(property)) {
            // Vertex may grow m_edges and move its contents, so the number is obtained before
            // m_edges[owner] is referenced.
            const int to = Vertex(target);
            m_edges[owner].push_back(to);
        }
        // Edges are recorded for nested nodes and categories as well; the name maps below are not.
        if (!topLevel || ARV_IS_GC_CATEGORY(m_nodes[owner]) != FALSE) {
            return;
        }
        const std::string_view tag = Text(arv_dom_node_get_node_name(ARV_DOM_NODE(property)));
        ArvDomNode* text = arv_dom_node_get_first_child(ARV_DOM_NODE(property));
        if (text == nullptr || tag.size() < 2 || tag[0] != 'p' || tag == "pFeature" ||
            tag == "pSelected" || tag == "pPort") {
            return;
        }
        auto* user = ARV_GC_FEATURE_NODE(m_nodes[owner]);
        // An unresolved pointer is still filed under the name written in the document, so users of
        // a missing node can be found. A user that points to the same name twice is listed twice.
        const std::string name =
            target != nullptr ? NameOf(target)
                              : std::string(Trimmed(Text(arv_dom_node_get_node_value(text))));
        users[name].push_back(user);
        const char* userName = arv_gc_feature_node_get_name(user);
        if (tag == "pValue" && userName != nullptr) {
            // emplace keeps the first pValue seen for a user name; later ones do not replace it.
            valueOf.emplace(userName, name);
        }
    }

    // The shortest way from `start` back to itself within its component, "A -> B -> A".
    std::string CycleThrough(int start, const std::vector<int>& component) const {
        std::unordered_map<int, int> from;
        std::vector<int> queue{start};
        int last = -1;
        for (std::size_t i = 0; i < queue.size() && last < 0; ++i) {
            const int v = queue[i];
            for (int w : m_edges[v]) {
                if (component[w] != component[start]) {
                    continue;
                }
                if (w == start) {
                    last = v;
                    break;
                }
                if (from.emplace(w, v).second) {
                    queue.push_back(w);
                }
            }
        }
        std::vector<int> path{start};
        // Walks back from the last vertex, so the middle comes out reversed. For A -> B -> C -> A
        // the path is A, C, B, A until the reversal below; a self-reference skips the loop and
        // gives A -> A.
        for (int v = last; v >= 0 && v != start; v = from.at(v)) {
            path.push_back(v);
        }
        path.push_back(start);
        std::reverse(path.begin() + 1, path.end() - 1);
        std::string text;
        for (std::size_t i = 0; i < path.size(); ++i) {
            // The path holds the start twice. A cycle of 8 nodes makes 9 entries and is printed
            // whole; one of 12 shows 8 names, then "... (12 nodes)" and the start again.
            if (i == kNamesShown && path.size() > kNamesShown + 1) {
                text += " -> ... (" + std::to_string(path.size() - 1) + " nodes) -> " +
                        NameOf(m_nodes[start]);
                break;
            }
            text += (i == 0 ? "" : " -> ") + NameOf(m_nodes[path[i]]);
        }
        return text;
    }

    ArvGc* m_genicam;
    std::unordered_map<ArvGcNode*, int> m_index;
    std::vector<ArvGcNode*> m_nodes;
    std::vector<std::vector<int>> m_edges;
};

}  // namespace

// A null document leaves the maps empty, so the queries answer null.
DescriptionGraph::DescriptionGraph(ArvGc* genicam) : m_genicam(genicam) {
    if (genicam == nullptr) {
        return;
    }
    Builder builder(genicam);
    builder.Collect(m_users, m_valueOf);
    m_refusals = builder.Refusals();
}

// The returned pointer refers to a string inside the map and is valid only as long as this object
// keeps it.
const std::string* DescriptionGraph::Refusal(ArvGcNode* node) const {
    const auto found = m_refusals.find(node);
    return found == m_refusals.end() ? nullptr : &found->second;
}

const std::string* DescriptionGraph::Refusal(const char* name) const {
    // With no refusals at all, the node lookup is skipped. An unknown name also yields null, so
    // null does not prove that the node exists.
    if (m_genicam == nullptr || m_refusals.empty()) {
        return nullptr;
    }
    ArvGcNode* node = arv_gc_get_node(m_genicam, name);
    return node != nullptr ? Refusal(node) : nullptr;
}

const std::vector<ArvGcFeatureNode*>* DescriptionGraph::Users(std::string_view name) const {
    const auto found = m_users.find(name);
    return found == m_users.end() ? nullptr : &found->second;
}

const std::string* DescriptionGraph::ValueOf(std::string_view name) const {
    const auto found = m_valueOf.find(name);
    return found == m_valueOf.end() ? nullptr : &found->second;
}

// Lists the features below Root in depth-first order, each with its category path. The result is
// empty if the lookup finds no Root or if Root is not a category.
std::vector<TreeEntry> CategoryTree(const std::function<ArvGcFeatureNode*(const char*)>& lookup) {
    std::vector<TreeEntry> tree;
    std::set<std::string, std::less<>> seen;
    // (name, the categories above it, how deep it is: Root is 0)
    struct Pending {
        const char* name;
        std::string path;
        std::size_t depth;
    };
    std::vector<Pending> pending{{"Root", "", 0}};
    while (!pending.empty()) {
        Pending current = std::move(pending.back());
        pending.pop_back();
        ArvGcFeatureNode* node = lookup(current.name);
        // A name is taken once, at its first position in the walk. This also ends the walk when
        // categories contain each other.
        if (node == nullptr || !seen.insert(current.name).second) {
            continue;
        }
        const bool category = ARV_IS_GC_CATEGORY(node) != FALSE;
        // A category at the depth limit is still listed, flagged as cut, but its features are not
        // followed.
        const bool cut = category && current.depth >= kMaxCategoryDepth;
        if (current.depth > 0) {
            tree.push_back({node, current.path, cut});
        }
        if (!category || cut) {
            continue;
        }
        // Root's own path is empty, so its direct features get "Root", and those of a category X
        // below it get "Root/X".
        const std::string inner =
            current.path.empty() ? std::string(current.name) : current.path + "/" + current.name;
        const std::size_t first = pending.size();
        for (const GSList* it = arv_gc_category_get_features(ARV_GC_CATEGORY(node)); it != nullptr;
             it = it->next) {
            pending.push_back({static_cast<const char*>(it->data), inner, current.depth + 1});
        }
        // Popped last first: the description's order.
        std::reverse(pending.begin() + static_cast<std::ptrdiff_t>(first), pending.end());
    }
    return tree;
}

}  // namespace Orvix::Detail
