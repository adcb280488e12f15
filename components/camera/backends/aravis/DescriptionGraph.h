// What a GenICam description refers to, learned once from its document without asking Aravis to
// evaluate anything: the nodes Aravis must not be asked about, who depends on whom, and the
// category tree. A device's description is the device's to write: none of it may crash or hang
// the host, so every walk here is iterative and bounded.
#pragma once

#include <arv.h>

#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace Orvix::Detail {

// A description's text as C++ text: empty for none, and without the blanks around it.
const char* Text(const char* text);
std::string_view Trimmed(std::string_view text);

// Real descriptions nest categories a handful of levels deep; a category this deep is listed, but
// what it holds is left out (and the category says so), so that the rest of the tree stays usable.
inline constexpr std::size_t kMaxCategoryDepth = 64;
// Aravis evaluates a node by recursing through the nodes it refers to, several stack frames a
// step; real chains are a few nodes long. A node whose references run longer is refused.
inline constexpr std::size_t kMaxReferenceDepth = 256;

class DescriptionGraph {
  public:
    explicit DescriptionGraph(ArvGc* genicam);

    // Why Aravis must not be asked about the node, naming it: it is on a reference cycle, refers
    // to one, or refers through too long a chain. Null when it may be asked.
    const std::string* Refusal(ArvGcNode* node) const;
    const std::string* Refusal(const char* name) const;
    std::size_t Refused() const { return m_refusals.size(); }

    // The feature nodes whose value, bounds, availability or lock the description computes from
    // the named node; a category's list and a selector's are no dependency.
    const std::vector<ArvGcFeatureNode*>* Users(std::string_view name) const;
    // The node the named one writes its value through, or null.
    const std::string* ValueOf(std::string_view name) const;

  private:
    ArvGc* m_genicam;
    std::unordered_map<ArvGcNode*, std::string> m_refusals;
    std::map<std::string, std::vector<ArvGcFeatureNode*>, std::less<>> m_users;
    std::map<std::string, std::string, std::less<>> m_valueOf;
};

// A feature of the category tree below Root and the categories above it ("Root/Sub").
struct TreeEntry {
    ArvGcFeatureNode* node;
    std::string category;
    // A category at kMaxCategoryDepth whose features were left out.
    bool cut;
};

// The tree below Root in the description's order, each node once (a category listed twice, or
// within itself, is walked the first time). `lookup` gives the node of a name to list, or null
// to leave it out.
std::vector<TreeEntry> CategoryTree(const std::function<ArvGcFeatureNode*(const char*)>& lookup);

}  // namespace Orvix::Detail
