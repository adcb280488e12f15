// The camera library's feature tree and settings load beside Aravis doing the same directly, each
// against a fake GigE Vision camera of its own in this process (a device has one controller at a
// time), with Aravis's own description. The whole run must happen in a private network namespace
// with only loopback (scripts/bench starts it in one).
#include <arv.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <cfloat>
#include <cstdio>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "CaseTable.h"
#include "OrvixCamera.h"

namespace {

using namespace OrvixBench;

// Times the library against plain Aravis calls on the same two jobs: walking a camera's whole
// feature tree and loading a settings file. The entry point starts two fakes, opens one through
// the library and the other directly, and has the library save the settings file that both sides
// then load. The connections and the file's path sit in one Rig on main's stack, which the
// benchmarks reach through a global pointer, so it must be set before they run. The result table
// decides the exit status: 0 when met, 1 when not, and 2 when a camera could not be set up.
constexpr const char* kLibraryFake = "127.0.0.4";
constexpr const char* kBaselineFake = "127.0.0.5";

struct Rig {
    std::unique_ptr<Orvix::Camera> camera;
    ArvCamera* direct = nullptr;
    std::string settings;
};
Rig* g_rig = nullptr;

// Aravis may return null for a text a node lacks, and building a std::string from null is
// undefined, so null becomes an empty string.
const char* Text(const char* text) { return text != nullptr ? text : ""; }

// What the library tells of one node, asked of Aravis directly: the same questions, kept as the
// library keeps them.
struct Node {
    std::string name, displayName, description, unit;
    int visibility = 0;
    bool available = false;
    bool locked = false;
    int access = 0;
    double minimum = 0, maximum = 0, increment = 0;
    std::vector<std::pair<std::string, bool>> entries;
};

// Visits the tree depth first and records a node before its children. The set of names seen keeps
// a feature listed under two categories from being recorded twice, and ends the recursion should
// categories refer to each other.
void Walk(ArvGc* genicam, const char* name, std::set<std::string>& seen, std::vector<Node>& tree) {
    ArvGcNode* node = arv_gc_get_node(genicam, name);
    // The insertion comes last in the condition, so a name enters the set only once it is known to
    // be a feature node.
    if (node == nullptr || ARV_IS_GC_FEATURE_NODE(node) == FALSE || !seen.insert(name).second) {
        return;
    }
    auto* feature = ARV_GC_FEATURE_NODE(node);
    if (arv_gc_feature_node_is_implemented(feature, nullptr) == FALSE) {
        return;
    }
    Node n;
    n.name = Text(arv_gc_feature_node_get_name(feature));
    n.displayName = Text(arv_gc_feature_node_get_display_name(feature));
    n.description = Text(arv_gc_feature_node_get_description(feature));
    // The tooltip stands in only when the description is missing or empty.
    if (n.description.empty()) {
        n.description = Text(arv_gc_feature_node_get_tooltip(feature));
    }
    n.visibility = arv_gc_feature_node_get_visibility(feature);
    n.available = arv_gc_feature_node_is_available(feature, nullptr) != FALSE;
    n.locked = arv_gc_feature_node_is_locked(feature, nullptr) != FALSE;
    n.access = arv_gc_feature_node_get_actual_access_mode(feature);
    // An Aravis enumeration also answers as an integer, so it is excluded here; otherwise it would
    // be given a range and never reach the branch that lists its entries.
    if (ARV_IS_GC_INTEGER(node) != FALSE && ARV_IS_GC_ENUMERATION(node) == FALSE) {
        ArvGcInteger* integer = ARV_GC_INTEGER(node);
        n.minimum = static_cast<double>(arv_gc_integer_get_min(integer, nullptr));
        n.maximum = static_cast<double>(arv_gc_integer_get_max(integer, nullptr));
        n.increment = static_cast<double>(arv_gc_integer_get_inc(integer, nullptr));
        n.unit = Text(arv_gc_integer_get_unit(integer));
        // Node has no field for the representation, but the question is still asked, and its
        // result kept alive, so that its cost is counted.
        benchmark::DoNotOptimize(arv_gc_integer_get_representation(integer));
    } else if (ARV_IS_GC_FLOAT(node) != FALSE) {
        ArvGcFloat* real = ARV_GC_FLOAT(node);
        n.minimum = arv_gc_float_get_min(real, nullptr);
        n.maximum = arv_gc_float_get_max(real, nullptr);
        n.increment = arv_gc_float_get_inc(real, nullptr);
        n.unit = Text(arv_gc_float_get_unit(real));
        benchmark::DoNotOptimize(arv_gc_float_get_representation(real));
    } else if (ARV_IS_GC_ENUMERATION(node) != FALSE) {
        // The list belongs to the node, so it is walked without being freed.
        for (const GSList* it = arv_gc_enumeration_get_entries(ARV_GC_ENUMERATION(node));
             it != nullptr; it = it->next) {
            auto* entry = ARV_GC_FEATURE_NODE(it->data);
            // An entry counts as usable only when it is both implemented and available; the second
            // question is not asked when the first fails.
            n.entries.emplace_back(Text(arv_gc_feature_node_get_name(entry)),
                                   arv_gc_feature_node_is_implemented(entry, nullptr) != FALSE &&
                                       arv_gc_feature_node_is_available(entry, nullptr) != FALSE);
        }
    }
    // The record is moved into the tree here, so the code below looks at the Aravis node and no
    // longer at n.
    tree.push_back(std::move(n));
    if (ARV_IS_GC_CATEGORY(node) != FALSE) {
        for (const GSList* it = arv_gc_category_get_features(ARV_GC_CATEGORY(node)); it != nullptr;
             it = it->next) {
            Walk(genicam, static_cast<const char*>(it->data), seen, tree);
        }
    }
}

void BM_Tree_Library(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(g_rig->camera->ListFeatures());
    }
}
void BM_Tree_Aravis(benchmark::State& state) {
    ArvGc* genicam = arv_device_get_genicam(arv_camera_get_device(g_rig->direct));
    for (auto _ : state) {
        // Both containers start empty in each iteration: with a set kept from the last pass, the
        // walk would stop at Root and time nothing.
        std::vector<Node> tree;
        std::set<std::string> seen;
        Walk(genicam, "Root", seen, tree);
        benchmark::DoNotOptimize(tree);
    }
}

void BM_LoadSettings_Library(benchmark::State& state) {
    for (auto _ : state) {
        const Orvix::SettingsReport report = g_rig->camera->LoadSettings(g_rig->settings);
        if (!report.Ok()) {
            state.SkipWithError("the settings did not load as saved");
        }
    }
}
// The same file's lines written by name as text with Aravis's own conversion, in the file's
// order (Aravis orders nothing), then every value read back as text.
void BM_LoadSettings_Aravis(benchmark::State& state) {
    ArvGc* genicam = arv_device_get_genicam(arv_camera_get_device(g_rig->direct));
    for (auto _ : state) {
        // The file is opened and parsed inside the timed loop, because reading it is part of a
        // load.
        std::ifstream in(g_rig->settings);
        std::vector<std::pair<std::string, std::string>> lines;
        for (std::string line; std::getline(in, line);) {
            // The split is at the first " = ", so a value may contain the same characters. For
            // "Width = 1280" the position is 5, the name is the first five characters and the
            // value starts at 8.
            const auto equals = line.find(" = ");
            if (line.empty() || line[0] == '#' || equals == std::string::npos) {
                continue;
            }
            std::string value = line.substr(equals + 3);
            // A quoted value loses its first and last characters: a five-character "abc" with its
            // quotes gives the three between them.
            if (value.size() >= 2 && value.front() == '"') {
                value = value.substr(1, value.size() - 2);
            }
            lines.emplace_back(line.substr(0, equals), value);
        }
        for (const auto& [name, value] : lines) {
            ArvGcNode* node = arv_gc_get_node(genicam, name.c_str());
            GError* error = nullptr;
            arv_gc_feature_node_set_value_from_string(ARV_GC_FEATURE_NODE(node), value.c_str(),
                                                      &error);
            if (error != nullptr) {
                // The message is handed on before g_clear_error frees it.
                state.SkipWithError(error->message);
                g_clear_error(&error);
            }
        }
        // Reading back waits until every line is written, so the values reflect the whole file and
        // not a half-loaded state.
        for (const auto& [name, value] : lines) {
            ArvGcNode* node = arv_gc_get_node(genicam, name.c_str());
            benchmark::DoNotOptimize(
                arv_gc_feature_node_get_value_as_string(ARV_GC_FEATURE_NODE(node), nullptr));
        }
    }
}

std::vector<Case> RegisterCases() {
    for (auto* bench :
         {benchmark::RegisterBenchmark("BM_Tree_Library", BM_Tree_Library),
          benchmark::RegisterBenchmark("BM_Tree_Aravis", BM_Tree_Aravis),
          benchmark::RegisterBenchmark("BM_LoadSettings_Library", BM_LoadSettings_Library),
          benchmark::RegisterBenchmark("BM_LoadSettings_Aravis", BM_LoadSettings_Aravis)}) {
        // One unit for all four keeps the two sides of a pair directly comparable.
        bench->Unit(benchmark::kMicrosecond);
    }
    return {
        {"feature tree of the fake's description",
         {"BM_Tree_Library", ""},
         {"BM_Tree_Aravis", ""},
         1.2},
        {"full settings load, read back",
         {"BM_LoadSettings_Library", ""},
         {"BM_LoadSettings_Aravis", ""},
         1.05},
    };
}

}  // namespace

int main(int argc, char** argv) {
    // This has to come before any fake is made, since the fakes and connections use the network; a
    // nonzero status ends the run at once.
    if (const int status = OrvixBench::StartOnLoopbackOnly(&argc, argv); status != 0) {
        return status;
    }
    std::vector<ArvGvFakeCamera*> fakes;
    for (const char* address : {kLibraryFake, kBaselineFake}) {
        fakes.push_back(arv_gv_fake_camera_new(address, address));
    }
    Rig rig;
    rig.camera = OrvixBench::CameraAt(kLibraryFake);
    if (!rig.camera) {
        return 2;
    }
    rig.camera->Open();
    GError* error = nullptr;
    rig.direct = arv_camera_new(kBaselineFake, &error);
    if (rig.direct == nullptr) {
        std::fprintf(stderr, "cannot open %s: %s\n", kBaselineFake, error->message);
        return 2;
    }
    // Set up as the library sets up its own connection.
    ArvDevice* device = arv_camera_get_device(rig.direct);
    arv_device_set_range_check_policy(device, ARV_RANGE_CHECK_POLICY_ENABLE);
    arv_device_set_access_check_policy(device, ARV_ACCESS_CHECK_POLICY_ENABLE);
    // The process id in the name keeps two runs at the same time from overwriting each other's
    // file.
    rig.settings = "/tmp/orvix-bench-settings-" + std::to_string(getpid()) + ".txt";
    rig.camera->SaveSettings(rig.settings);
    g_rig = &rig;

    const std::vector<Case> cases = RegisterCases();
    TableReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const bool met = reporter.PrintTable(cases, {});
    benchmark::Shutdown();
    std::remove(rig.settings.c_str());
    // Both connections are dropped before the fakes they talk to are released.
    rig.camera.reset();
    g_object_unref(rig.direct);
    for (ArvGvFakeCamera* fake : fakes) {
        g_object_unref(fake);
    }
    return met ? 0 : 1;
}
