// What a managed exception raised by a component looks like at the host's call: its full type
// name, its whole message as UTF-8, what it wraps, and a what() that keeps all of it.
#include <string>

#include "DialogTesting.h"
#include "OrvixGUI.h"

namespace {

// One row holds the fault to arm and three expectations, each spelled out in full. In the rows,
// what is typeName, a colon, a space and hostMessage, except in EmbeddedNul, where the NUL appears
// in what as a backslash and a zero.
struct TranslationCase {
    // Becomes the last part of the test's name, so it must be unique among the rows and hold no
    // spaces or punctuation.
    const char* name;
    const char* kind;
    // UTF-16, so a row can carry a lone surrogate. For the wrapped and typeinit kinds this text is
    // expected on the inner exception, after the arrow, not on the outer one.
    std::u16string message;
    std::string typeName;
    // A row with a NUL needs the explicit length: 6 + 1 + 5 = 12 for "before\0after". Without it
    // the string would end at "before".
    std::string hostMessage;
    std::string what;
    // GoogleTest finds this by argument-dependent lookup and prints the row's name instead of its
    // raw bytes.
    friend void PrintTo(const TranslationCase& c, std::ostream* os) { *os << c.name; }
};

class ExceptionTranslation : public OrvixTest::DialogTest,
                             public testing::WithParamInterface<TranslationCase> {};

TEST_P(ExceptionTranslation, ReachesTheHostWhole) {
    const auto& c = GetParam();
    Orvix::CameraControlDlg dialog;
    // Armed once the dialog exists and outside the try block, so that only an exception from Hide
    // is examined. The method named here has to match the call below.
    OrvixProbe::ArmFaultWith("CameraControlDialog.Hide", c.kind, c.message);
    try {
        dialog.Hide();
        // Reached only if Hide returns normally. An exception of another type passes the handler
        // by and fails the test too.
        FAIL() << "no exception";
    } catch (const Orvix::ManagedException& e) {
        EXPECT_EQ(e.TypeName(), c.typeName);
        EXPECT_EQ(e.Message(), c.hostMessage);
        // A C string ends at its first NUL: a raw one would cut the text to "before", so that row
        // expects the visible escape.
        EXPECT_EQ(std::string(e.what()), c.what);
    }
}

// A std::string rather than a literal, so that + can join it to the literals in the wrapped row.
const std::string kInvocation = "Exception has been thrown by the target of an invocation.";

INSTANTIATE_TEST_SUITE_P(
    Faults, ExceptionTranslation,
    testing::Values(
        TranslationCase{"Plain", "plain", u"plain text", "System.InvalidOperationException",
                        "plain text", "System.InvalidOperationException: plain text"},
        // U+00E9 and U+20AC in two and three UTF-8 bytes, U+1F600 from a surrogate pair.
        TranslationCase{"SurrogatePair", "plain", u"\u00e9\u20ac\U0001F600",
                        "System.InvalidOperationException", "\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80",
                        "System.InvalidOperationException: \xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80"},
        // A lone surrogate cannot be encoded and becomes U+FFFD; the text around it stays.
        TranslationCase{"LoneSurrogate", "plain", std::u16string(u"a") + char16_t(0xD800) + u"b",
                        "System.InvalidOperationException",
                        "a\xef\xbf\xbd"
                        "b",
                        "System.InvalidOperationException: a\xef\xbf\xbd"
                        "b"},
        TranslationCase{"EmbeddedNul", "plain", std::u16string(u"before\0after", 12),
                        "System.InvalidOperationException", std::string("before\0after", 12),
                        "System.InvalidOperationException: before\\0after"},
        TranslationCase{"EmptyMessage", "plain", u"", "System.InvalidOperationException", "",
                        "System.InvalidOperationException: "},
        TranslationCase{"NestedType", "nested", u"inside",
                        "OrvixManaged.Gui.ComponentFaults+NestedFault", "inside",
                        "OrvixManaged.Gui.ComponentFaults+NestedFault: inside"},
        TranslationCase{"GenericType", "generic", u"typed",
                        "OrvixManaged.Gui.GenericFault`1[System.Int32]", "typed",
                        "OrvixManaged.Gui.GenericFault`1[System.Int32]: typed"},
        TranslationCase{"WrappedByAnInvocation", "wrapped", u"the cause",
                        "System.Reflection.TargetInvocationException",
                        kInvocation + " ---> System.InvalidOperationException: the cause",
                        "System.Reflection.TargetInvocationException: " + kInvocation +
                            " ---> System.InvalidOperationException: the cause"},
        TranslationCase{
            "WrappedByATypeInitializer", "typeinit", u"bad setting",
            "System.TypeInitializationException",
            "The type initializer for 'OrvixManaged.Gui.Broken' threw an exception. ---> "
            "System.ArgumentException: bad setting",
            "System.TypeInitializationException: The type initializer for "
            "'OrvixManaged.Gui.Broken' threw an exception. ---> System.ArgumentException: bad "
            "setting"},
        TranslationCase{"UnreadableMessage", "unreadable", u"",
                        "OrvixManaged.Gui.ComponentFaults+UnreadableFault",
                        "(the message could not be read: System.NotSupportedException)",
                        "OrvixManaged.Gui.ComponentFaults+UnreadableFault: (the message could not "
                        "be read: System.NotSupportedException)"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
