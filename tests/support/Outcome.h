// How a call ended, for tests that expect it to work or to fail in one way: by the camera
// interface's error types and the standard ones they derive from, with the message.
#pragma once

#include <exception>
#include <functional>
#include <ostream>
#include <stdexcept>
#include <string>

#include "OrvixCamera.h"

namespace OrvixTest {

// Most specific first: the library's own errors and std::out_of_range, std::invalid_argument and
// std::length_error all derive from std::logic_error.
enum class Outcome {
    Works,
    OutOfRange,
    InvalidArgument,
    LengthError,
    FeatureMissing,
    LogicError,
    DeviceLost,
    RuntimeError,
    OtherError,
};

inline const char* NameOf(Outcome outcome) {
    switch (outcome) {
        case Outcome::Works:
            return "works";
        case Outcome::OutOfRange:
            return "std::out_of_range";
        case Outcome::InvalidArgument:
            return "std::invalid_argument";
        case Outcome::LengthError:
            return "std::length_error";
        case Outcome::FeatureMissing:
            return "FeatureMissing";
        case Outcome::LogicError:
            return "std::logic_error";
        case Outcome::DeviceLost:
            return "DeviceLost";
        case Outcome::RuntimeError:
            return "std::runtime_error";
        case Outcome::OtherError:
            break;
    }
    return "another exception";
}

// For Google Test's messages.
inline void PrintTo(Outcome outcome, std::ostream* out) { *out << NameOf(outcome); }

// Whether the call threw a std::logic_error of any kind.
inline bool IsLogicError(Outcome outcome) {
    switch (outcome) {
        case Outcome::OutOfRange:
        case Outcome::InvalidArgument:
        case Outcome::LengthError:
        case Outcome::FeatureMissing:
        case Outcome::LogicError:
            return true;
        default:
            return false;
    }
}

struct Result {
    Outcome outcome = Outcome::Works;
    std::string what;     // the exception's message
    std::string feature;  // the feature a FeatureMissing names
};

inline Result Attempt(const std::function<void()>& call) {
    try {
        call();
        return {};
    } catch (const Orvix::FeatureMissing& e) {
        return {Outcome::FeatureMissing, e.what(), e.Feature()};
    } catch (const std::out_of_range& e) {
        return {Outcome::OutOfRange, e.what(), {}};
    } catch (const std::invalid_argument& e) {
        return {Outcome::InvalidArgument, e.what(), {}};
    } catch (const std::length_error& e) {
        return {Outcome::LengthError, e.what(), {}};
    } catch (const std::logic_error& e) {
        return {Outcome::LogicError, e.what(), {}};
    } catch (const Orvix::DeviceLost& e) {
        return {Outcome::DeviceLost, e.what(), {}};
    } catch (const std::runtime_error& e) {
        return {Outcome::RuntimeError, e.what(), {}};
    } catch (const std::exception& e) {
        return {Outcome::OtherError, e.what(), {}};
    }
}

inline Outcome OutcomeOf(const std::function<void()>& call) { return Attempt(call).outcome; }

}  // namespace OrvixTest
