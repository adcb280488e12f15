// orvix-camera doctor on fake cameras in the private namespace: a camera that streams, one that
// another controller holds, one on another subnet, and loopback's MTU made small; then the
// fixes it prints, run as printed.
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "CameraLookup.h"
#include "GvcpResponder.h"
#include "OrvixCamera.h"
#include "ToolFixture.h"

namespace {

using OrvixToolTest::Json;
using OrvixToolTest::ToolOnFakes;
using OrvixToolTest::ToolResult;

// Loopback's MTU, put back however the test ends.
class LoopbackMtu {
  public:
    // m_set keeps whether the command went through, so the destructor puts back an MTU only when
    // one was changed.
    explicit LoopbackMtu(int mtu) { m_set = Set(mtu); }
    ~LoopbackMtu() {
        if (m_set) {
            // The value put back is fixed, not the one found at the start: it is the 65536 bytes
            // that the first scene and the text test expect of lo.
            Set(65536);
        }
    }
    // A copy would put the MTU back when the first of the two went, while the other still stood
    // for the small one.
    LoopbackMtu(const LoopbackMtu&) = delete;
    LoopbackMtu& operator=(const LoopbackMtu&) = delete;
    bool IsSet() const { return m_set; }

  private:
    static bool Set(int mtu) {
        // The command goes through the shell, and status 0 is the one answer taken as success. A
        // missing ip or a lack of rights therefore shows as IsSet() being false, which the tests
        // look at before they rely on the MTU.
        return std::system(("ip link set dev lo mtu " + std::to_string(mtu)).c_str()) == 0;
    }
    bool m_set = false;
};

// A check of the doctor's JSON by its scope, name and id.
const Json* Find(const Json& doctor, const std::string& name, const std::string& check) {
    // The first match wins. The pointer leads into the given document, so that Json has to outlive
    // it; a check that is absent gives null, which callers assert on before they read it.
    for (const Json& c : doctor["checks"].items) {
        if (c["name"].text == name && c["check"].text == check) {
            return &c;
        }
    }
    return nullptr;
}

// The two texts treat "" differently: an empty detail would match any detail, while an empty fix
// demands that the tool offers none.
struct Expect {
    const char* name;   // the interface or camera, "" for the host
    const char* check;  // its id
    const char* verdict;
    const char* detail;  // text the detail holds
    const char* fix;     // text the fix holds; "" for an empty fix
};

// The ASSERT inside returns from this function alone. A check that is absent skips the rest of its
// scene's list, but the calling test goes on to its next scene.
void ExpectChecks(const Json& doctor, const std::vector<Expect>& expected,
                  const std::string& label) {
    for (const Expect& e : expected) {
        SCOPED_TRACE(label + ": " + e.name + " " + e.check);
        const Json* check = Find(doctor, e.name, e.check);
        ASSERT_NE(check, nullptr);
        EXPECT_EQ((*check)["verdict"].text, e.verdict) << (*check)["detail"].text;
        EXPECT_NE((*check)["detail"].text.find(e.detail), std::string::npos)
            << (*check)["detail"].text;
        // An empty text is found in every string, so a search would pass whatever fix was printed;
        // the empty case needs an exact comparison.
        if (e.fix[0] == '\0') {
            EXPECT_EQ((*check)["fix"].text, "");
        } else {
            EXPECT_NE((*check)["fix"].text.find(e.fix), std::string::npos) << (*check)["fix"].text;
        }
    }
}

// One run of the doctor: the scene, the arguments, then the exit status, the overall verdict and
// the checks wanted. The scene returns shared_ptr<void> so that a camera, an MTU guard, a
// responder or nothing at all can be held in the same way.
struct Scenario {
    const char* label;
    // Sets the scene up; what it returns lives until the doctor has run.
    std::function<std::shared_ptr<void>(ToolOnFakes&)> scene;
    std::vector<std::string> arguments;
    int status;
    const char* verdict;
    std::vector<Expect> checks;
};

// Scenes that hold what they made.
std::shared_ptr<void> Holding(std::unique_ptr<Orvix::Camera> camera) {
    // The shared pointer takes over the camera from the unique one. Its deleter casts back to
    // Orvix::Camera because deleting through a void pointer would not run the destructor, and the
    // camera would stay held for the scenes that follow.
    return std::shared_ptr<void>(camera.release(),
                                 [](void* c) { delete static_cast<Orvix::Camera*>(c); });
}

class Doctor : public ToolOnFakes {};

// Runs the scenes one after another against the same fake, then checks the exit status, the
// overall verdict, the shape of the JSON and the listed checks.
TEST_F(Doctor, EachSceneGetsItsVerdicts) {
    // The table also fixes how checks add up. A cannot-check leaves the overall verdict at "ok" in
    // the first scene, a warn makes it "warn" but still exits with 0, and a fail makes it "fail"
    // and exits with 1.
    const std::vector<Scenario> scenarios{
        {"a free camera on loopback",
         [](ToolOnFakes&) { return nullptr; },
         {"doctor", "--json"},
         0,
         "ok",
         {{"lo", "interface-up", "ok", "up, with a link", ""},
          {"lo", "mtu", "ok", "65536 bytes", ""},
          {"lo", "rp-filter", "ok", "off", ""},
          {"lo", "link-speed", "cannot-check", "lo reports no speed (loopback has no link speed)",
           ""},
          {"ORVX-DOC", "subnet", "ok", "127.0.0.2 is on lo's subnet (127.0.0.0/8)", ""},
          {"ORVX-DOC", "in-use", "ok", "no other application", ""},
          {"ORVX-DOC", "packet-size", "ok", "frames arrive in the device's 1400-byte packets", ""},
          {"ORVX-DOC", "stream", "ok",
           "0 incomplete, 0 lost for want of a buffer, 0 packets "
           "resent, 0 missing",
           ""}}},
        {"a camera another controller holds",
         [](ToolOnFakes&) {
             // The test opens the camera itself, so the tool meets a device whose control is
             // taken. The handle has to stay open until the tool has finished, hence its move into
             // the returned pointer.
             auto holder = OrvixTest::FakeBySerial("ORVX-DOC");
             holder->Open();
             return Holding(std::move(holder));
         },
         {"doctor", "ORVX-DOC", "--json"},
         1,
         "fail",
         {{"ORVX-DOC", "in-use", "fail", "another application", "close the application"},
          {"ORVX-DOC", "packet-size", "cannot-check", "another application controls it", ""},
          {"ORVX-DOC", "stream", "cannot-check", "another application controls it", ""},
          // Its rate is read without control all the same.
          {"lo", "link-speed", "cannot-check", "the cameras on it send 55.3 Mbit/s", ""}}},
        {"loopback's MTU made small",
         [](ToolOnFakes&) { return std::make_shared<LoopbackMtu>(1300); },
         {"doctor", "ORVX-DOC", "--json"},
         0,
         "warn",
         {{"lo", "mtu", "warn", "1300 bytes, below Ethernet's 1500", "ip link set dev lo mtu 1500"},
          {"ORVX-DOC", "packet-size", "warn", "exceed lo's MTU of 1300",
           "orvix-camera set ORVX-DOC GevSCPSPacketSize=1300"},
          {"ORVX-DOC", "stream", "ok", "0 incomplete", ""}}},
        {"a camera on another subnet",
         [](ToolOnFakes&) {
             return std::make_shared<OrvixCameraTest::GvcpResponder>("127.0.0.11", "192.168.5.10",
                                                                     "255.255.255.0", "ORVX-NET");
         },
         {"doctor", "ORVX-NET", "--json"},
         1,
         "fail",
         {{"ORVX-NET", "subnet", "fail", "192.168.5.10 is not on lo's subnet (127.0.0.0/8)",
           "orvix-camera force-ip 02:00:4f:52:56:58 127.0.0.11 --mask 255.0.0.0 (until it "
           "restarts"},
          {"ORVX-NET", "in-use", "cannot-check", "another subnet", ""},
          {"ORVX-NET", "stream", "cannot-check", "it cannot be opened: other subnet", ""}}},
    };
    // This fake serves all the scenes. The first one names no camera on its command line, yet
    // expects checks for ORVX-DOC.
    ASSERT_NE(Fake("127.0.0.2", "ORVX-DOC"), nullptr);
    for (const Scenario& s : scenarios) {
        SCOPED_TRACE(s.label);
        ToolResult result;
        {
            // The inner block ends the scene before the results are judged: the MTU is back and
            // the camera closed by then, even if an assertion leaves the test early. The result is
            // declared outside so that it survives.
            const std::shared_ptr<void> scene = s.scene(*this);
            // The cast from void checks nothing, so the label decides the type: a scene with "MTU"
            // in its label has to return a LoopbackMtu. The test of the label comes first, so the
            // cast is not reached for the others.
            if (std::string(s.label).find("MTU") != std::string::npos &&
                !std::static_pointer_cast<LoopbackMtu>(scene)->IsSet()) {
                ADD_FAILURE() << "loopback's MTU cannot be set here";
                // Without the small MTU the figures of 1300 could not appear, so the tool is not
                // run; the scene is still released on the way out of the block.
                continue;
            }
            result = Tool(s.arguments);
        }
        EXPECT_EQ(result.status, s.status) << result.err << result.out;
        const Json doctor = Parsed(result);
        // Keys come in the document's order, so this pins the order as well as the names. It is an
        // ASSERT because looking up an absent member throws.
        ASSERT_EQ(doctor.Keys(), (std::vector<std::string>{"verdict", "checks"}));
        EXPECT_EQ(doctor["verdict"].text, s.verdict);
        for (const Json& check : doctor["checks"].items) {
            EXPECT_EQ(check.Keys(), (std::vector<std::string>{"scope", "name", "check", "title",
                                                              "verdict", "detail", "fix"}));
        }
        // The host's checks carry an empty name. This one is asked for by presence alone, with no
        // verdict expected.
        ASSERT_NE(Find(doctor, "", "rmem-max"), nullptr);
        ExpectChecks(doctor, s.checks, s.label);
    }
}

// The fix's command, as the line gives it before its note in brackets.
std::vector<std::string> FixCommand(const std::string& fix) {
    std::vector<std::string> words;
    std::string word;
    for (const char c : fix.substr(0, fix.find(" ("))) {
        if (c == ' ') {
            words.push_back(word);
            word.clear();
        } else {
            word += c;
        }
    }
    // The last word has no space after it to push it. This also means that the list holds at least
    // one word, so front() and erase are valid even for an empty fix.
    words.push_back(word);
    EXPECT_EQ(words.front(), "orvix-camera") << fix;
    // Tool takes the arguments without the program's name, as the other calls here show.
    words.erase(words.begin());
    return words;
}

// Follows each fix through the tool itself: doctor, the command it printed, then doctor again,
// with the same check expected to turn "ok".
TEST_F(Doctor, ItsFixesRunAsPrintedAndClearTheirChecks) {
    ASSERT_NE(Fake("127.0.0.2", "ORVX-FIX"), nullptr);
    const OrvixCameraTest::GvcpResponder elsewhere("127.0.0.11", "192.168.5.10", "255.255.255.0",
                                                   "ORVX-AWAY");
    ASSERT_TRUE(elsewhere.Running());
    // The MTU stays at 1300 through the whole loop. The packet-size check therefore has to clear
    // because the camera's packets shrink to fit, not because the link has grown.
    const LoopbackMtu small(1300);
    ASSERT_TRUE(small.IsSet());
    struct Case {
        const char* camera;
        const char* check;
        const char* after;  // the check's verdict once the fix ran
    };
    for (const Case& c :
         {Case{"ORVX-FIX", "packet-size", "ok"}, Case{"ORVX-AWAY", "subnet", "ok"}}) {
        SCOPED_TRACE(c.camera);
        const Json before = Parsed(Tool({"doctor", c.camera, "--json"}));
        // The pointer leads into `before`, which lives to the end of the turn; further down it is
        // aimed at the second document.
        const Json* check = Find(before, c.camera, c.check);
        ASSERT_NE(check, nullptr);
        // A check that was "ok" from the start would make the last expectation pass without any
        // fix, and would have no command to run.
        ASSERT_NE((*check)["verdict"].text, "ok");
        const ToolResult fixed = Tool(FixCommand((*check)["fix"].text));
        EXPECT_EQ(fixed.status, 0) << (*check)["fix"].text << "\n" << fixed.err;
        // A fresh run of the tool reads the state again, so the change has to have stayed in the
        // camera after the fixing command ended.
        const Json after = Parsed(Tool({"doctor", c.camera, "--json"}));
        check = Find(after, c.camera, c.check);
        ASSERT_NE(check, nullptr);
        EXPECT_EQ((*check)["verdict"].text, c.after) << (*check)["detail"].text;
    }
}

TEST_F(Doctor, TextLinesAndWhatItCannotCheck) {
    ASSERT_NE(Fake("127.0.0.2", "ORVX-TXT"), nullptr);
    const ToolResult text = Tool({"doctor", "ORVX-TXT"});
    EXPECT_EQ(text.status, 0) << text.err;
    // In the text form the verdict is padded to the width of "cannot check", which is written here
    // with a space and in the JSON with a hyphen. The newline before "overall: " asks for it at
    // the start of a line.
    for (const char* line :
         {"ok           interface lo: MTU: 65536 bytes", "ok           camera ORVX-TXT: subnet: ",
          "cannot check interface lo: link speed: lo reports no speed", "\noverall: "}) {
        EXPECT_NE(text.out.find(line), std::string::npos) << line << "\n" << text.out;
    }
    // Not a terminal: no progress.
    EXPECT_EQ(text.out.find('\r'), std::string::npos);

    struct Case {
        std::vector<std::string> arguments;
        std::vector<std::string> environment;
        int status;
        const char* said;
    };
    // A camera that can't be checked for its transport is no failure and exits with 0; a name that
    // no camera answers to exits with 1.
    const Case cases[] = {
        {{"doctor", "21030001"},
         {"ORVIX_SIMULATED_CAMERAS=1"},
         0,
         "cannot check camera 21030001: transport: a simulated camera"},
        {{"doctor", "nobody"}, {}, 1, ""},
    };
    for (const Case& c : cases) {
        const ToolResult result = Tool(c.arguments, c.environment);
        EXPECT_EQ(result.status, c.status) << c.arguments[1] << result.err;
        // An empty text is found in any output, so the case of the unknown name rests on its exit
        // status.
        EXPECT_NE(result.out.find(c.said), std::string::npos) << result.out;
    }
}

}  // namespace
